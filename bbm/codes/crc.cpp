#include "bbm/codes/crc.h"

constinit const Crc CRC32_BZIP2{{32, 0x04C11DB7, false, 0xFFFFFFFF, 0xFFFFFFFF}};
constinit const Crc CRC32_IEEE{{32, 0x04C11DB7, true, 0xFFFFFFFF, 0xFFFFFFFF}};
// The register starts at 1; in the catalogue's unreflected terms that is bit 31.
constinit const Crc CRC32_HCC_EFFS{{32, 0x00011021, true, 0x80000000, 0}};
constinit const Crc CRC16_BTSS{{16, 0x8005, false, 0x4F4E, 0}};
constinit const Crc CRC16_LEXMARK{{16, 0x1021, true, 0xFFFF, 0}};

u32 CrcPalmOne(const u8* data, u32 n) {
    const u8* tail = data + n - 4;
    const u32 last =
        static_cast<u32>(tail[0]) << 24 | static_cast<u32>(tail[1]) << 16 | static_cast<u32>(tail[2]) << 8 | tail[3];
    return CRC32_BZIP2.Compute(data, n - 4) ^ last;
}
