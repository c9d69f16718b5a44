// The algorithm base classes: default operations and destruction by family.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "FlashAlg64.h"
#include "frame/LM_Phapi.h"
#include "sim/host/Host.h"
#include "platform/ose/ose.h"
#include "support/capture.h"
#include "support/rambus.h"

namespace {

DEVPARMS parms = [] {
    DEVPARMS p{};
    p.NumSectors = 2048;
    p.Supply1Level = 180;
    p.Supply2Level = 800;
    p.Supply3Level = 175;
    return p;
}();
DEVSECTORGROUPS groups[2] = {{0, 0, 0x21000, 2048}, {0, 0, 0, 0}};

class AlgorithmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ose::moduleStateReset();
        testsupport::boardCs3();
    }
    sim::Host host;
};

struct DefaultOp {
    const char* name;
    bool flash64;  // reported from FlashAlg64's header (else FlashAlg's)
    u16 line;
    std::function<void(FlashAlg64&, FlashAlg&, ImagePageInfo&)> call;
};

std::ostream& operator<<(std::ostream& os, const DefaultOp& op) {
    return os << (op.flash64 ? "FlashAlg64::" : "FlashAlg::") << op.name;
}

class DefaultOperations : public AlgorithmTest, public ::testing::WithParamInterface<DefaultOp> {};

TEST_P(DefaultOperations, RaiseNotSupportedFromTheirHeaderLine) {
    const DefaultOp& op = GetParam();
    FlashAlg64 a64(&parms, nullptr, groups, nullptr);
    FlashAlg a(&parms, nullptr, nullptr);
    a64.ProgApiPtrSet(&host);
    a.ProgApiPtrSet(&host);
    ImagePageInfo info{};
    try {
        op.call(a64, a, info);
        FAIL() << "returned";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 33u);
        EXPECT_EQ(e.line, op.line);
        EXPECT_EQ(e.file, op.flash64 ? "include\\FlashAlg64.h" : "include\\FlashAlg.h");
        EXPECT_FALSE(e.text.has_value());
    }
}

#define OP64(n, line, expr)                                             \
    DefaultOp {                                                         \
        n, true, line, [](FlashAlg64& x, FlashAlg&, ImagePageInfo& i) { \
            (void)i;                                                    \
            expr;                                                       \
        }                                                               \
    }
#define OPF(n, line, expr)                                                     \
    DefaultOp {                                                                \
        n, false, line, [](FlashAlg64&, FlashAlg& x, ImagePageInfo&) { expr; } \
    }

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultOperations,
    ::testing::Values(
        OPF("PowerUp", 28, x.PowerUp()), OPF("PowerDown", 34, x.PowerDown()), OPF("IDCheck", 40, x.IDCheck()),
        OPF("BlankCheck", 47, x.BlankCheck()), OPF("Erase", 54, x.Erase()), OPF("Program", 61, x.Program()),
        OPF("Protect", 68, x.Protect()), OPF("Verify", 75, x.Verify()), OPF("Read", 82, x.Read()),
        OPF("EraseBlock", 90, x.EraseBlock(0)), OPF("ProgramBlock", 98, x.ProgramBlock(0)),
        OPF("ProtectBlock", 106, x.ProtectBlock(0)), OPF("Function1", 115, x.Function1(nullptr, 0)),
        OPF("Function2", 124, x.Function2(nullptr, 0)), OPF("Function3", 133, x.Function3(nullptr, 0)),
        OPF("Op1", 142, x.Op1(nullptr, 0)), OPF("Op2", 151, x.Op2(nullptr, 0)), OPF("Op3", 160, x.Op3(nullptr, 0)),
        OP64("PowerUp", 27, x.PowerUp()), OP64("PowerDown", 33, x.PowerDown()), OP64("IDCheck", 39, x.IDCheck()),
        OP64("BlankCheck", 46, x.BlankCheck()), OP64("Erase", 53, x.Erase()), OP64("Program", 60, x.Program(i)),
        OP64("Protect", 67, x.Protect()), OP64("Verify", 74, x.Verify(i)), OP64("Read", 81, x.Read(i)),
        OP64("VerifySecProt", 90, x.VerifySecProt()), OP64("ReadSecProt", 96, x.ReadSecProt()),
        OP64("EraseBlock", 108, x.EraseBlock(0)), OP64("ProgramBlock", 116, x.ProgramBlock(0)),
        OP64("ProtectBlock", 124, x.ProtectBlock(0)), OP64("Function1", 133, x.Function1(nullptr, 0)),
        OP64("Function2", 142, x.Function2(nullptr, 0)), OP64("Function3", 151, x.Function3(nullptr, 0)),
        OP64("Op1", 160, x.Op1(nullptr, 0)), OP64("Op2", 169, x.Op2(nullptr, 0)), OP64("Op3", 178, x.Op3(nullptr, 0)),
        // FlashAlg64 keeps FlashAlg's argument-less forms.
        DefaultOp{"KeptProgram", false, 61, [](FlashAlg64& x, FlashAlg&, ImagePageInfo&) { x.FlashAlg::Program(); }},
        DefaultOp{"KeptVerify", false, 75, [](FlashAlg64& x, FlashAlg&, ImagePageInfo&) { x.FlashAlg::Verify(); }},
        DefaultOp{"KeptRead", false, 82, [](FlashAlg64& x, FlashAlg&, ImagePageInfo&) { x.FlashAlg::Read(); }}),
    [](const ::testing::TestParamInfo<DefaultOp>& i) {
        return std::string(i.param.flash64 ? "FlashAlg64_" : "FlashAlg_") + i.param.name + "_" +
               std::to_string(i.index);
    });

TEST_F(AlgorithmTest, ConstructionAndTheRecords) {
    testsupport::DebugCapture dbg;
    FlashAlg64 a(&parms, nullptr, groups, nullptr);
    EXPECT_EQ(dbg.all(), "SpindrelAlgorithm Constructed\n");
    EXPECT_EQ(a.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_EQ(a.APITypeGet(), AlgorithmTypes::PROG_API_FLASH);
    EXPECT_EQ(a.GetNumSectors(), 2048u);
    EXPECT_EQ(a.GetDevSectorGroups(), groups);
    EXPECT_EQ(a.GetDevParms64(), nullptr);
    EXPECT_EQ(a.GetDevSectors(), nullptr);

    SpindrelAlgorithm basic(&parms, nullptr);
    EXPECT_EQ(basic.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_BASE);
    EXPECT_EQ(basic.APITypeGet(), AlgorithmTypes::PROG_API_BASIC);
    // A basic interface is not a FlashProgAPI: the board services stay unregistered.
    basic.ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(AlgorithmTest, SpindrelPowerSwitchesTheThreeSuppliesInOrder) {
    SpindrelAlgorithm alg(&parms, nullptr, AlgorithmTypes::ALGO_TYPE_FLASH, AlgorithmTypes::PROG_API_FLASH);
    alg.ProgApiPtrSet(&host);
    alg.PowerUp();
    alg.PowerDown();
    const auto& ev = host.supplyEvents();
    ASSERT_EQ(ev.size(), 6u);
    const int supply[] = {1, 2, 3, 1, 2, 3};
    const u16 level[] = {180, 800, 175, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ev[i].supply, supply[i]);
        EXPECT_EQ(ev[i].level, level[i]);
        EXPECT_TRUE(ev[i].apply);
    }
}

TEST_F(AlgorithmTest, IsSupportedAnswersPagingOnly) {
    FlashAlg64 a(&parms, nullptr, groups, nullptr);
    void* out = &a;
    EXPECT_FALSE(a.IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &out));
    EXPECT_EQ(out, nullptr);
    out = &a;
    EXPECT_TRUE(a.IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(a.IsSupported(AlgorithmTypes::ALG_SUPPORT_VC, nullptr));
}

TEST_F(AlgorithmTest, InitializeReadsTheBusAddresses) {
    FlashAlg64 a(&parms, nullptr, groups, nullptr);
    a.Initialize();  // no host interface yet: nothing happens
    a.ProgApiPtrSet(&host);
    testsupport::DebugCapture dbg;
    a.Initialize();
    EXPECT_EQ(dbg.all(), "SpindrelAlgorithm Initialized\n");
}

// Counts how the object leaves: destroyed, and whether the heap saw it.
struct Tracked : FlashAlg64 {
    static int destroyed;
    static int heapDeletes;
    explicit Tracked(u32 type) : FlashAlg64(&parms, nullptr, groups, nullptr) { m_AlgoType = type; }
    ~Tracked() override { ++destroyed; }
    static void* operator new(std::size_t n) { return ::operator new(n); }
    static void* operator new(std::size_t, void* at) { return at; }
    static void operator delete(void* p) {
        ++heapDeletes;
        ::operator delete(p);
    }
};
int Tracked::destroyed = 0;
int Tracked::heapDeletes = 0;

struct DestructCase {
    u32 type;
    bool pool;
    int destroyed;
    int heapDeletes;
};

class DestructByType : public AlgorithmTest, public ::testing::WithParamInterface<DestructCase> {};

TEST_P(DestructByType, FollowsTheFamilyRule) {
    const DestructCase& c = GetParam();
    Tracked::destroyed = Tracked::heapDeletes = 0;
    Tracked* t;
    if (c.pool) {
        void* mem = theLM_Phapi.AlignedBufGet(sizeof(Tracked));
        t = new (mem) Tracked(c.type | AlgorithmTypes::ALGO_TYPE_POOL_BIT);
    } else {
        t = new Tracked(c.type);
    }
    SpindrelAlgorithm::AlgorithmDestruct(t);
    EXPECT_EQ(Tracked::destroyed, c.destroyed);
    EXPECT_EQ(Tracked::heapDeletes, c.heapDeletes);
    EXPECT_EQ(LM_Phapi::PoolCountGet(), c.pool && c.destroyed == 0 ? 1u : 0u);
    if (c.destroyed == 0) {
        if (c.pool) {
            t->~Tracked();
            theLM_Phapi.AlignedBufFree(t);
        } else {
            delete t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, DestructByType,
    ::testing::Values(DestructCase{5, true, 1, 0},  // pool-placed: released from the pool once, never deleted
                      DestructCase{8, true, 1, 0}, DestructCase{9, true, 1, 0},
                      DestructCase{5, false, 1, 1},  // on the heap: deleted
                      DestructCase{3, false, 1, 1}, DestructCase{4, false, 1, 1}, DestructCase{6, false, 1, 1},
                      DestructCase{7, false, 0, 0}),  // unknown family: left alone
    [](const ::testing::TestParamInfo<DestructCase>& i) {
        return "type" + std::to_string(i.param.type) + (i.param.pool ? "_pool" : "_heap");
    });

TEST_F(AlgorithmTest, NullAlgorithmIsIgnored) { SpindrelAlgorithm::AlgorithmDestruct(nullptr); }

}  // namespace
