// Byte blocks the code tests feed their codes.
#pragma once
#include <random>
#include <vector>

#include "types.h"

namespace codes_test {
using Bytes = std::vector<u8>;
inline Bytes filled(size_t n, u8 v) { return Bytes(n, v); }
// n zero bytes but byte `at`.
inline Bytes withByte(size_t n, size_t at, u8 v) {
    Bytes b(n, 0);
    b[at] = v;
    return b;
}
inline Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (u8& x : b) x = static_cast<u8>(rng());
    return b;
}
}
