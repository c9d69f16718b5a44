// The host's side of the module's start and handshake: load the module (its
// processes start), hand it the host interface with signal 3, take the
// algorithm from the reply, and destroy it with signal 4.
#pragma once
#include "FlashProgAPI.h"
#include "SpindrelAlgorithm.h"
#include "platform/ose/ose.h"

namespace sim {

class ModuleSession {
public:
    // Loads the module afresh: its data is initialised again and its static
    // processes start (the algorithm is created before any signal).
    ModuleSession();
    // The same, with a step run after the data is initialised and before the
    // processes start (a test's way to set up the board the module finds).
    explicit ModuleSession(void (*beforeStart)());
    // Destroys the algorithm if it is still there, then unloads the module.
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    // Signal 3: the algorithm the module answers with, or null when no answer
    // came within the timeout.
    SpindrelAlgorithm* connect(ProgAPI* api, unsigned timeoutMs = 2000);
    // Signal 4: true when acknowledged within the timeout.
    bool destroy(unsigned timeoutMs = 2000);

    // Sends a bare signal of that number (and size) to the module's process.
    void sendSignal(SIGSELECT no, OSBUFSIZE size = 4, addr_word word = 0);
    // Waits for a signal from the module; its number, or 0 on timeout. The
    // second word (signal 3's obj_p) goes to *word.
    SIGSELECT awaitSignal(unsigned timeoutMs, addr_word* word = nullptr);
    // Waits until the module has handled every signal it can.
    void settle();

    PROCESS modulePid() const { return m_pid; }

private:
    PROCESS m_pid = 0;
    bool m_connected = false;
};

}  // namespace sim
