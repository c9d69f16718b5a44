// The load module's configuration block and its statically declared process.
//
// lm_configuration, 4,164 bytes, 32-bit words big-endian:
//   0x00 u32   0x2BAD4ADA (configuration block magic)
//   0x04 u32   4096 (capacity of the text area)
//   0x08 u32   length of the text (all lines with their newlines)
//   0x0C u32   0, 0x10 u32 0
//   0x14 u32   the block's own address (filled in at link/load time)
//   0x18       12 zero bytes
//   0x24       char[32] "OSE load module", zero-padded
//   0x44       char[4096] key=value lines, each ending in a newline
#include <array>
#include <string_view>

#include "frame/lm_alg.h"
#include "frame/lm_config.h"

namespace {

constexpr std::string_view kText = "OSE_LM_IDENTITY=7E3D2A19\n"
                                   "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                                   "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                                   "OSE_LM_POOL_SIZE=0x8000\n"
                                   "OSE_LM_SUPERVISOR_MODE=YES\n"
                                   "OSE_LM_MAIN_NAME=7E3D2A19\n"
                                   "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                                   "OSE_LM_MAIN_PRIORITY=20\n";

constexpr void putBe32(std::array<unsigned char, LM_CONFIG_SIZE>& b, std::size_t at, u32 v) {
    b[at] = static_cast<unsigned char>(v >> 24);
    b[at + 1] = static_cast<unsigned char>(v >> 16);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}

constexpr std::array<unsigned char, LM_CONFIG_SIZE> buildConfig() {
    std::array<unsigned char, LM_CONFIG_SIZE> b{};
    putBe32(b, 0x00, 0x2BAD4ADAu);
    putBe32(b, 0x04, 4096);
    putBe32(b, 0x08, static_cast<u32>(kText.size()));
    constexpr std::string_view title = "OSE load module";
    for (std::size_t i = 0; i < title.size(); ++i) b[0x24 + i] = static_cast<unsigned char>(title[i]);
    for (std::size_t i = 0; i < kText.size(); ++i) b[0x44 + i] = static_cast<unsigned char>(kText[i]);
    return b;
}

static_assert(kText.size() == 270, "the configuration text is 270 bytes");

}  // namespace

__attribute__((section(".lmcon"), used)) std::array<unsigned char, LM_CONFIG_SIZE> lm_configuration = buildConfig();

namespace {
// The link fills in the block's own address; here the start-up does.
struct SelfAddress {
    SelfAddress() {
        putBe32(lm_configuration, 0x14, static_cast<u32>(reinterpret_cast<std::uintptr_t>(&lm_configuration)));
    }
} selfAddress;
}

OSE_STATIC_PROCESS(lm_alg_main, 13, 4000);
