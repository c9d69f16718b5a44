#include "tools/randimage.h"

#include <algorithm>
#include <random>

namespace nandprog {

std::vector<std::uint8_t> randomImage(std::uint64_t bytes, std::uint32_t seed, std::uint32_t pageBytes,
                                      std::uint32_t mainBytes, std::uint32_t pagesPerBlock) {
    std::vector<std::uint8_t> img(bytes, 0xFF);
    std::mt19937 r(seed);
    const std::uint64_t blockBytes = std::uint64_t(pageBytes) * pagesPerBlock;
    // One image in twenty carries a bad-block mark (a non-erased spare area)
    // somewhere: the engine's mark check must catch it.
    const bool marked = r() % 20 == 0;
    for (std::uint64_t at = 0; at < bytes; at += pageBytes) {
        const std::uint64_t block = at / blockBytes;
        const std::uint32_t kind = static_cast<std::uint32_t>((block * 2654435761u + seed) % 10);
        if (kind == 0) continue;  // an erased block
        const std::uint64_t page = (at % blockBytes) / pageBytes;
        if (kind == 1 && page >= pagesPerBlock / 4) continue;  // erased tail of a block
        if (r() % 16 == 0) continue;                           // an erased page
        const std::uint64_t end = std::min<std::uint64_t>(bytes, at + mainBytes);
        for (std::uint64_t i = at; i < end; ++i) img[i] = static_cast<std::uint8_t>(r());
        if (marked && r() % 64 == 0)
            for (std::uint64_t i = end; i < std::min<std::uint64_t>(bytes, at + pageBytes); ++i)
                img[i] = static_cast<std::uint8_t>(r());
    }
    return img;
}

}  // namespace nandprog
