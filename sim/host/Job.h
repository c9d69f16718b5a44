// The host's side of a programming job: it calls the algorithm's operations
// in the order the programmer does (Initialize, PowerUp, the ID check, the
// job's operations, PowerDown), lends the image window by window, and keeps
// what happened to each socket.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FlashAlg64.h"
#include "sim/host/Host.h"

namespace sim {

enum class Step { Initialize, PowerUp, IdCheck, Erase, BlankCheck, Program, Verify, Read, PowerDown };
const char* stepName(Step s);

// Host operation codes that CurrentOpGet answers during each step.
enum : u32 {
    HOST_OP_NONE = 0,
    HOST_OP_BLANK = 1,
    HOST_OP_ERASE = 2,
    HOST_OP_ID = 4,
    HOST_OP_VERIFY = 5,
    HOST_OP_READ = 6,
};

struct StepResult {
    Step step;
    bool ran = false;                       // false: no socket was left to run it
    u32 result = 0;                         // the operation's ALG_RESULT_E (0 for void operations)
    std::optional<HostError> error;         // raised through ErrorThrow
    u8 lanesBefore = 0;                     // lanes active when the step began
    u8 lanesFailed = 0;                     // lanes failed during the step
    std::vector<Host::FailReport> reports;  // failure reports made during the step
    std::vector<std::string> log;           // event-log lines posted during the step
    int readSocket = 0;                     // Read: the socket the host read (1 to 4)
    double seconds = 0;                     // time the simulation took

    // A lane passed the step when it was active, was not failed, and the
    // step ended well.
    bool lanePassed(int lane) const;
    bool ok() const { return !error && result == 0; }
};

class Job {
public:
    Job(Host& host, SpindrelAlgorithm* alg);

    // Blocks per image window the host lends (at least 1).
    void windowBlocksSet(u32 blocks) { m_windowBlocks = blocks ? blocks : 1; }
    // Called with the progress of long steps (blocks done, blocks in all).
    void progressSet(std::function<void(Step, u32, u32)> fn) { m_progress = std::move(fn); }
    // Where Read delivers the devices' contents (image offset, bytes).
    void readSinkSet(std::function<void(u64, const u8*, u64)> fn) { m_readSink = std::move(fn); }

    // Bytes of one block in the image and the device's block count, from the
    // algorithm's device records.
    u64 blockBytes() const { return m_blockBytes; }
    u32 deviceBlocks() const { return m_deviceBlocks; }

    StepResult run(Step step);
    // Tells the host the job's kind (whether it programs), as a job that
    // runs these steps begins; runJob does it itself.
    void begin(const std::vector<Step>& steps);
    // Runs the job: Initialize, PowerUp, the ID check, steps, PowerDown. An
    // error in Initialize or PowerUp ends the job before the steps; PowerDown
    // runs whenever PowerUp did. afterInitialize, when set, is called
    // between Initialize and PowerUp.
    std::vector<StepResult> runJob(const std::vector<Step>& steps, const std::function<void()>& afterInitialize = {});

private:
    u32 call(Step step);
    u32 windows(Step step);

    Host& m_host;
    SpindrelAlgorithm* m_alg;
    FlashAlg* m_flash;
    AlgImagePaging* m_paging;
    u32 m_windowBlocks = 16;
    u64 m_blockBytes = 0;
    u32 m_deviceBlocks = 0;
    std::function<void(Step, u32, u32)> m_progress;
    std::function<void(u64, const u8*, u64)> m_readSink;
    bool m_programInJob = false;
};

}  // namespace sim
