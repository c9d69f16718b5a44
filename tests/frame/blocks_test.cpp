// The configuration and signature blocks, byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frame/lm_config.h"

namespace {

u32 be32(const unsigned char* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }

TEST(ConfigurationBlock, HasTheLoaderLayout) {
    const unsigned char* b = lm_configuration.data();
    ASSERT_EQ(lm_configuration.size(), 4164u);
    EXPECT_EQ(be32(b + 0x00), 0x2BAD4ADAu);
    EXPECT_EQ(be32(b + 0x04), 4096u);
    EXPECT_EQ(be32(b + 0x08), 270u);
    EXPECT_EQ(be32(b + 0x0C), 0u);
    EXPECT_EQ(be32(b + 0x10), 0u);
    EXPECT_EQ(be32(b + 0x14), static_cast<u32>(reinterpret_cast<std::uintptr_t>(b)));
    for (int i = 0x18; i < 0x24; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 0x24)), "OSE load module");
    for (int i = 0x24 + 15; i < 0x44; ++i) EXPECT_EQ(b[i], 0) << i;
    const std::string text(reinterpret_cast<const char*>(b + 0x44), 270);
    EXPECT_EQ(text, "OSE_LM_IDENTITY=7E3D2A19\n"
                    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                    "OSE_LM_POOL_SIZE=0x8000\n"
                    "OSE_LM_SUPERVISOR_MODE=YES\n"
                    "OSE_LM_MAIN_NAME=7E3D2A19\n"
                    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                    "OSE_LM_MAIN_PRIORITY=20\n");
    for (std::size_t i = 0x44 + 270; i < lm_configuration.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(SignatureBlock, HasTitleAndLinesOfTheStatedForm) {
    ASSERT_EQ(algo_signature.size(), 1052u);
    const char* b = algo_signature.data();
    EXPECT_EQ(std::string(b), "Brenhalt Corporation Algorithm");
    for (int i = 30; i < 40; ++i) EXPECT_EQ(b[i], 0) << i;
    const std::string lines(b + 40);
    ASSERT_LT(lines.size(), 1000u);
    const std::regex form("OS=OSE 4\\.3\\.1\n"
                          "Compiler=[^\n]+\n"
                          "Builddate=(January|February|March|April|May|June|July|August|September|October|"
                          "November|December) [1-9][0-9]? [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n"
                          "Encryption=1\n"
                          "Signature=[0-9A-F]{58}");
    EXPECT_TRUE(std::regex_match(lines, form)) << lines;
    for (std::size_t i = 40 + lines.size(); i < algo_signature.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

}  // namespace
