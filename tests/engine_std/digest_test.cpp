// The same job leaves the same flash on every build: the native and the
// 32-bit big-endian build must both reproduce these digests of each
// socket's pages (FNV-1a 64 over every non-erased page: its row, then its
// bytes in the dump's layout).
#include <gtest/gtest.h>

#include "std_rig.h"

using namespace stdtest;
using sim::Step;

namespace {

struct DigestCase {
    const char* name;
    std::uint32_t scheme;
    std::uint64_t digest[5];  // index = socket 1..4
};
void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class StdDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(StdDigest, FixedJobLeavesTheseDumps) {
    const DigestCase& c = GetParam();
    perSocketReset();
    Rig rig;
    rig.image(makeImage(rig.geometry(), 10, 7), c.scheme);
    rig.factoryBad(1, {2});
    rig.factoryBad(3, {1, 5});
    rig.factoryBad(4, {3, 1700});
    const auto r = rig.run({Step::Erase, Step::BlankCheck, Step::Program, Step::Verify});
    for (const auto& s : r) {
        ASSERT_FALSE(s.error) << s.error->what();
        ASSERT_EQ(s.lanesFailed, 0) << sim::stepName(s.step);
    }
    // The digests are of a job that did what it should.
    rig.expectImageOnSockets(true, c.scheme == PER_SOCKET_SCHEME_ID);
    for (int s = 1; s <= 4; ++s) {
        const std::uint64_t d = deviceDigest(rig.socket(s));
        EXPECT_EQ(d, c.digest[s]) << "socket " << s << ": 0x" << std::hex << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, StdDigest,
                         ::testing::Values(DigestCase{"skip",
                                                      1,
                                                      {0, 0xd354dd3364434be6ull, 0x03fbfd69ce5db7e5ull,
                                                       0xb357a15aec02a33dull, 0x61a520252fffd5c1ull}},
                                           DigestCase{"perSocket",
                                                      PER_SOCKET_SCHEME_ID,
                                                      {0, 0xd8cd5714ce586ce6ull, 0x99bd877cdefd1c65ull,
                                                       0x7dfba89e29680e3dull, 0x703ba8be67601fc1ull}}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
