// A random image an operator (or the soak) can name on the command line
// instead of a file: BYTES bytes drawn from SEED, in pages of main-area data
// and mostly erased spare areas, with erased pages and erased blocks among
// them, so the free-page and mark checks meet what real images hold.
#pragma once
#include <cstdint>
#include <vector>

namespace nandprog {

std::vector<std::uint8_t> randomImage(std::uint64_t bytes, std::uint32_t seed, std::uint32_t pageBytes,
                                      std::uint32_t mainBytes, std::uint32_t pagesPerBlock);

}  // namespace nandprog
