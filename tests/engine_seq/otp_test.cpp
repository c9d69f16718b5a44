// OTP areas with a device file of the tests' own: this module's device with
// an OTP description (two items in blocks 0 and 1, their data in sectors of
// a second sector group after the 2,048 blocks) and devices whose model has
// an OTP area behind a vendor entry sequence.
#include <gtest/gtest.h>

#include "engine/stdnand.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"
#include "seq_rig.h"
#include "support/capture.h"

using namespace seqtest;
using sim::Step;

namespace {

constexpr u32 OTP_WORDS = 2112;  // one page per item
constexpr u32 OTP_BYTES = OTP_WORDS * 2;
const std::vector<u8> ENTRY = {0x29, 0x17, 0x04, 0x19};

struct OtpFile {
    DEVPARMS parms{};
    DEVPINS pins{};
    DEVSECTORGROUPS groups[3]{};
    StdNandParamsPins params{};
    NAND_OTP_Item items[2]{};
    NAND_OTP_Info otp{};

    OtpFile() {
        parms.AdapterNum = 736;
        parms.MakerId = 0xAD;
        parms.DeviceId = 0xBC;
        parms.BusWidth = 16;
        parms.NumSectors = 2050;
        parms.Supply1Level = 180;
        parms.Supply2Level = 800;
        parms.Supply3Level = 175;
        parms.EraseTimeout = 3000;
        parms.ProgTimeout = 500;
        parms.BBMarkOffset = 0x8000;
        parms.Options = 1;
        for (DEVPIN& p : pins.Pins) p = {DEV_PIN_UNUSED, 0};
        groups[0] = {0, 0, 0x21000, 2048};
        groups[1] = {0, 2048u * 0x21000, OTP_WORDS, 2};
        params = {2048, 2048, 64, 40, 2048, 64, 5, 300, 500, 6, 187, 188, 189, 8, 0, nullptr, 0, 0, 0, {0, 0}};
        items[0] = {2048, 0, 2, 0};
        items[1] = {2049, 1, 5, 0};
        otp.OtpNumItems = 2;
        otp.OtpCmdLen = static_cast<u8>(ENTRY.size());
        for (std::size_t i = 0; i < ENTRY.size(); ++i) otp.OtpCmd[i] = ENTRY[i];
        otp.OtpFlags = OTP_READ_CONFIRM | OTP_PROG_CONFIRM;
        otp.OtpReadConfirmCmd = 0x30;
        otp.OtpProgConfirmCmd = 0x10;
        otp.OtpItems = items;
    }
};

class OtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        seqReset();
        for (int l = 0; l < 4; ++l) prog().lane(l).otpAreaSet(ENTRY);
        prog().host.setValue("Bad block handling type", 0);
        // The window of the OTP sectors: each item's page, its lane byte apart.
        window.resize(2 * OTP_BYTES);
        for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<u8>(i * 7 + 1);
        ose::moduleStateReset();
        alg = StdNand::CreateObj(&file.parms, &file.pins, file.groups, &file.params, &file.otp, nullptr, nullptr,
                                 AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
        ASSERT_NE(alg, nullptr);
        static_cast<SpindrelAlgorithm*>(alg)->ProgApiPtrSet(&prog().host);
        job = std::make_unique<sim::Job>(prog().host, alg);
        ASSERT_FALSE(job->run(Step::Initialize).error);
        ASSERT_FALSE(job->run(Step::PowerUp).error);
        prog().host.BlockEnableSet(BLOCK_OP_PROGRAM, 2048, true);
        prog().host.BlockEnableSet(BLOCK_OP_PROGRAM, 2049, true);
    }
    void TearDown() override {
        job->run(Step::PowerDown);
        job.reset();
        SpindrelAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog().host.buffersOutstanding(), 0u);
    }
    sim::Programmer& prog() { return *rig.prog; }
    ImagePageInfo info(u32 first, u32 count) {
        ImagePageInfo w{};
        w.beg_data_p = window.data();
        w.end_data_p = window.data() + window.size() - 1;
        w.first_blk = first;
        w.num_blks = count;
        w.stream_addr_hi = w.stream_addr_lo = 0xFFFFFFFFu;
        return w;
    }
    std::vector<u8> item(int n) const { return {window.begin() + n * OTP_BYTES, window.begin() + (n + 1) * OTP_BYTES}; }
    static std::vector<u8> page(const std::vector<u8>& data) {
        std::vector<u8> p(PAGE_BYTES, 0xFF);
        std::copy(data.begin(), data.end(), p.begin());
        return p;
    }

    testsupport::DebugCapture dbg;
    Rig rig{sim::FpgaConfig::of(sim::FpgaKind::Accelerated)};
    OtpFile file;
    std::vector<u8> window;
    StdNand* alg = nullptr;
    std::unique_ptr<sim::Job> job;
};

TEST_F(OtpTest, ProgramVerifyReadAndBlankCheck) {
    EXPECT_EQ(alg->BlankCheckOTP(), 0u);
    ImagePageInfo w = info(2048, 2);
    ASSERT_EQ(alg->ProgramOTP(w), 0u);
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(prog().lane(l).otpPageRead(0, 2), page(item(0))) << "lane " << l;
        EXPECT_EQ(prog().lane(l).otpPageRead(1, 5), page(item(1))) << "lane " << l;
        EXPECT_TRUE(prog().lane(l).pageErased(0, 2)) << "the main array is not touched";
    }
    EXPECT_EQ(alg->VerifyOTP(w), 0u);
    EXPECT_TRUE(prog().host.failReports().empty());

    // Read delivers what the devices hold, whole 16-bit words in image order.
    const std::vector<u8> written = window;
    std::fill(window.begin(), window.end(), 0);
    EXPECT_EQ(alg->ReadOTP(w), 0u);
    EXPECT_EQ(window, written);
    EXPECT_TRUE(dbg.contains("StdNand::ReadOTP() sector #1\n"));

    // Programmed now: the blank check fails every socket.
    EXPECT_EQ(alg->BlankCheckOTP(), 3u);
    EXPECT_EQ(prog().host.failReports().at(0).op, AlgorithmTypes::BLANK_CHECK);
}

TEST_F(OtpTest, VerifyComparesWholeWords) {
    ImagePageInfo w = info(2048, 1);
    ASSERT_EQ(alg->ProgramOTP(w), 0u);
    // Only the low byte of word 100 differs, on lane 2.
    std::vector<u8> p = prog().lane(2).otpPageRead(0, 2);
    p[201] = static_cast<u8>(p[201] ^ 0x01);
    prog().lane(2).otpPageWriteRaw(0, 2, p);
    EXPECT_EQ(alg->VerifyOTP(w), 0u);
    ASSERT_EQ(prog().host.failReports().size(), 1u);
    EXPECT_EQ(prog().host.failReports()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(prog().host.failReports()[0].lanes, 0x4);
    EXPECT_EQ(prog().host.failReports()[0].address, 100u + (0u << 12 | 2));
}

// Items outside the window, or not selected, are left alone; "Force OTP
// Blank Check" checks an unselected item all the same.
TEST_F(OtpTest, ItemSelection) {
    ImagePageInfo w = info(2049, 1);
    window.assign(OTP_BYTES, 0x11);
    ASSERT_EQ(alg->ProgramOTP(w), 0u);
    EXPECT_TRUE(dbg.contains("StdNand::ProgramOTP() sector #1\n"));
    EXPECT_FALSE(dbg.contains("StdNand::ProgramOTP() sector #0\n"));
    EXPECT_EQ(prog().lane(0).otpPageRead(0, 2), std::vector<u8>(PAGE_BYTES, 0xFF));
    EXPECT_EQ(prog().lane(0).otpPageRead(1, 5), page(window));

    prog().host.BlockEnableSet(BLOCK_OP_PROGRAM, 2049, false);
    EXPECT_EQ(alg->BlankCheckOTP(), 0u) << "the programmed item is not selected";
}

TEST_F(OtpTest, ForcedBlankCheckOfAnUnselectedItem) {
    prog().host.setValue("Force OTP Blank Check", 1);
    job->run(Step::Initialize);
    job->run(Step::PowerUp);
    prog().lane(1).otpPageWriteRaw(1, 5, std::vector<u8>(4, 0x00));
    prog().host.BlockEnableSet(BLOCK_OP_PROGRAM, 2049, false);
    EXPECT_EQ(alg->BlankCheckOTP(), 0u);
    ASSERT_EQ(prog().host.failReports().size(), 1u);
    EXPECT_EQ(prog().host.failReports()[0].lanes, 0x2);
}

// A failed OTP program fails its socket, like a page program.
TEST_F(OtpTest, ProgramFailureFailsTheSocket) {
    sim::NandFaults f;
    f.otpProgramFail = {{1, 5}};
    prog().lane(3).faultsSet(f);
    ImagePageInfo w = info(2048, 2);
    EXPECT_EQ(alg->ProgramOTP(w), 0u);
    ASSERT_EQ(prog().host.failReports().size(), 1u);
    EXPECT_EQ(prog().host.failReports()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(prog().host.failReports()[0].lanes, 0x8);
    EXPECT_EQ(prog().host.failReports()[0].address, 1u << 12 | 5);
}

TEST_F(OtpTest, NoItems) {
    file.otp.OtpNumItems = 0;
    ImagePageInfo w = info(2048, 2);
    EXPECT_EQ(alg->ProgramOTP(w), 0u);
    EXPECT_EQ(alg->VerifyOTP(w), 0u);
    EXPECT_EQ(alg->ReadOTP(w), 0u);
    EXPECT_EQ(alg->BlankCheckOTP(), 0u);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(prog().lane(l).otpPageRead(0, 2), std::vector<u8>(PAGE_BYTES, 0xFF));
}

}  // namespace
