// The signature block the host's loader reads: a 40-byte zero-padded title,
// then 1,000 bytes of key=value lines joined by single newlines (none after
// the last), zero-padded, then 12 zero bytes. The build supplies the
// compiler, the build date and the signature value.
#include <string_view>

#include "frame/lm_config.h"

#ifndef LM_BUILD_COMPILER
#define LM_BUILD_COMPILER "unknown"
#endif
#ifndef LM_BUILD_DATE
#define LM_BUILD_DATE "January 1 1970 00:00:00"
#endif
#ifndef LM_BUILD_SIGNATURE
#define LM_BUILD_SIGNATURE "0000000000000000000000000000000000000000000000000000000000"
#endif

namespace {
constexpr std::string_view kTitle = "Brenhalt Corporation Algorithm";
constexpr std::string_view kLines = "OS=OSE 4.3.1\n"
                                    "Compiler=" LM_BUILD_COMPILER "\n"
                                    "Builddate=" LM_BUILD_DATE "\n"
                                    "Encryption=1\n"
                                    "Signature=" LM_BUILD_SIGNATURE;

static_assert(kLines.size() <= 1000, "signature lines fit their area");
static_assert(std::string_view(LM_BUILD_SIGNATURE).size() == 58, "the signature is 58 hex digits");

constexpr std::array<char, ALGO_SIG_SIZE> build() {
    std::array<char, ALGO_SIG_SIZE> b{};
    for (std::size_t i = 0; i < kTitle.size(); ++i) b[i] = kTitle[i];
    for (std::size_t i = 0; i < kLines.size(); ++i) b[40 + i] = kLines[i];
    return b;
}
}

__attribute__((section(".algo_sig"), used)) extern const std::array<char, ALGO_SIG_SIZE> algo_signature = build();
