// The two fixed blocks the loader and the host read from the module.
#pragma once
#include <array>

#include "types.h"

inline constexpr std::size_t LM_CONFIG_SIZE = 4164;
inline constexpr std::size_t ALGO_SIG_SIZE = 1040 + 12;

extern std::array<unsigned char, LM_CONFIG_SIZE> lm_configuration;
extern const std::array<char, ALGO_SIG_SIZE> algo_signature;
