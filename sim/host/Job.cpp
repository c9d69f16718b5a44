#include "sim/host/Job.h"

#include <algorithm>
#include <chrono>

namespace sim {

const char* stepName(Step s) {
    switch (s) {
    case Step::Initialize: return "initialize";
    case Step::PowerUp: return "power-up";
    case Step::IdCheck: return "id";
    case Step::Erase: return "erase";
    case Step::BlankCheck: return "blank";
    case Step::Program: return "program";
    case Step::Verify: return "verify";
    case Step::Read: return "read";
    case Step::PowerDown: return "power-down";
    }
    return "?";
}

bool StepResult::lanePassed(int lane) const {
    const u8 bit = static_cast<u8>(1u << lane);
    return ran && (lanesBefore & bit) && !(lanesFailed & bit) && ok();
}

Job::Job(Host& host, SpindrelAlgorithm* alg)
    : m_host(host), m_alg(alg), m_flash(dynamic_cast<FlashAlg*>(alg)), m_paging(dynamic_cast<AlgImagePaging*>(alg)) {
    const DEVPARMS* parms = alg->GetDevParms();
    Alg64* a64 = dynamic_cast<Alg64*>(alg);
    const DEVSECTORGROUPS* groups = a64 ? a64->GetDevSectorGroups() : nullptr;
    const u64 bytesPerWord = parms && parms->BusWidth == 8 ? 1 : 2;
    if (groups && groups[0].GroupSectorCount) {
        m_blockBytes = static_cast<u64>(groups[0].GroupSectorSize) * bytesPerWord;
        for (const DEVSECTORGROUPS* g = groups; g->GroupSectorCount && g->GroupSectorSize; ++g)
            m_deviceBlocks += g->GroupSectorCount;
    }
    if (!m_deviceBlocks && parms) m_deviceBlocks = parms->NumSectors;
}

u32 Job::windows(Step step) {
    const u32 total = m_deviceBlocks;
    const BLOCK_OP_E kind = step == Step::Erase ? BLOCK_OP_ERASE : BLOCK_OP_PROGRAM;
    std::vector<u8> buffer;
    u32 result = 0;
    bool first = true;
    for (u32 blk = 0; blk < total && result == 0; blk += m_windowBlocks) {
        const u32 n = std::min(m_windowBlocks, total - blk);
        if (!m_host.lanesActive()) break;
        // Windows holding no selected block are not lent (the first one is:
        // the algorithm's first-operation work runs on it).
        bool any = first;
        for (u32 b = blk; b < blk + n && !any; ++b) any = m_host.blockSelected(kind, b);
        if (!any) continue;
        first = false;
        ImagePageInfo info = m_host.windowFill(buffer, blk * m_blockBytes, n * m_blockBytes, blk, n);
        switch (step) {
        case Step::Program: result = m_paging->Program(info); break;
        case Step::Verify: result = m_paging->Verify(info); break;
        case Step::Read:
            result = m_paging->Read(info);
            if (m_readSink) m_readSink(static_cast<u64>(blk) * m_blockBytes, buffer.data(), buffer.size());
            break;
        default: break;
        }
        if (m_progress) m_progress(step, blk + n, total);
    }
    return result;
}

u32 Job::call(Step step) {
    switch (step) {
    case Step::Initialize: m_alg->Initialize(); return 0;
    case Step::PowerUp: m_alg->PowerUp(); return 0;
    case Step::PowerDown: m_alg->PowerDown(); return 0;
    // The ID check answers 1 when a socket passed, 0 when none is left.
    case Step::IdCheck: return m_flash->IDCheck() ? ALG_RESULT_OK : ALG_RESULT_FAIL;
    case Step::Erase: return m_flash->Erase();
    case Step::BlankCheck: return m_flash->BlankCheck();
    case Step::Program:
    case Step::Verify:
    case Step::Read: return windows(step);
    }
    return 0;
}

StepResult Job::run(Step step) {
    StepResult r;
    r.step = step;
    r.lanesBefore = m_host.lanesActive();
    const bool always = step == Step::Initialize || step == Step::PowerUp || step == Step::PowerDown;
    if (!r.lanesBefore && !always) return r;
    switch (step) {
    case Step::Program: m_host.currentOpSet(HOST_OP_PROGRAM); break;
    case Step::Verify:
        m_host.currentOpSet(m_programInJob ? static_cast<u32>(HOST_OP_PROG_VERIFY) : static_cast<u32>(HOST_OP_VERIFY));
        break;
    case Step::Read: m_host.currentOpSet(HOST_OP_READ); break;
    case Step::Erase: m_host.currentOpSet(HOST_OP_ERASE); break;
    case Step::BlankCheck: m_host.currentOpSet(HOST_OP_BLANK); break;
    case Step::IdCheck: m_host.currentOpSet(HOST_OP_ID); break;
    default: m_host.currentOpSet(HOST_OP_NONE); break;
    }
    const std::size_t reportsBefore = m_host.failReports().size();
    const std::size_t logBefore = m_host.eventLog().size();
    const u8 failedBefore = m_host.lanesFailed();
    const auto t0 = std::chrono::steady_clock::now();
    r.ran = true;
    // A read takes one socket, in single-socket mode for the step: the one
    // the host was told to read, else the first still active.
    const bool chooseRead = step == Step::Read && !m_host.readSocket();
    if (chooseRead) {
        int socket = 0;
        for (int s = 1; s <= 4 && !socket; ++s)
            if (r.lanesBefore & (1u << (4 - s))) socket = s;
        m_host.readSocketSet(socket);
    }
    if (step == Step::Read) r.readSocket = m_host.readSocket();
    try {
        r.result = call(step);
    } catch (const HostError& e) {
        r.error = e;
    }
    if (chooseRead) m_host.readSocketSet(0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.lanesFailed = static_cast<u8>(m_host.lanesFailed() & ~failedBefore);
    const auto& reports = m_host.failReports();
    r.reports.assign(reports.begin() + static_cast<std::ptrdiff_t>(reportsBefore), reports.end());
    const auto& log = m_host.eventLog();
    r.log.assign(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end());
    return r;
}

void Job::begin(const std::vector<Step>& steps) {
    m_programInJob = std::find(steps.begin(), steps.end(), Step::Program) != steps.end();
    m_host.jobTypeSet(m_programInJob ? 1 : 0);
    m_host.socketRegisterSync();
}

std::vector<StepResult> Job::runJob(const std::vector<Step>& steps, const std::function<void()>& afterInitialize) {
    std::vector<StepResult> out;
    begin(steps);
    out.push_back(run(Step::Initialize));
    if (!out.back().ok()) return out;
    if (afterInitialize) afterInitialize();
    out.push_back(run(Step::PowerUp));
    if (out.back().ok()) {
        for (Step s : steps) {
            if (s == Step::Initialize || s == Step::PowerUp || s == Step::PowerDown) continue;
            out.push_back(run(s));
            if (out.back().error) break;  // a raised error ends the job
        }
    }
    out.push_back(run(Step::PowerDown));
    return out;
}

}  // namespace sim
