// Fixed-width names used throughout the module.
#pragma once
#include <cstddef>
#include <cstdint>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::uint64_t u64;
typedef std::int8_t s8;
typedef std::int16_t s16;
typedef std::int32_t s32;
typedef std::int64_t s64;

// An address held in a 32-bit field on the board. Objects of the module are
// passed through such fields (signals, records); on a 64-bit build the field
// must hold a whole pointer, so it widens to the pointer's width.
typedef std::uintptr_t addr_word;

#define MAX_SOCKET_NUM 4
