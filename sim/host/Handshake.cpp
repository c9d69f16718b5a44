/*
 * Starts the module and talks to its main process by signals. Construction drains old signals,
 * resets the module's data, runs the optional step, starts the processes and looks up the process
 * that later sends go to. Connecting and destroying each send one signal and wait for a reply of
 * the same number; the connected flag they keep tells the destructor whether a destroy is still
 * due.
 */
#include "sim/host/Handshake.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "frame/lm_alg.h"

namespace sim {

namespace {
// A selection list starts with its count; a count of 0 accepts any signal.
const SIGSELECT kAny[] = {0};
}

ModuleSession::ModuleSession() : ModuleSession(nullptr) {}

ModuleSession::ModuleSession(void (*beforeStart)()) {
    // Replies left over from an earlier session are not this one's.
    while (union SIGNAL* s = ose::receive_w_tmo(0, kAny)) free_buf(&s);
    ose::moduleStateReset();
    if (beforeStart) beforeStart();
    ose::moduleStart();
    if (!ose::processFind("lm_alg_main", &m_pid)) throw std::runtime_error("module has no lm_alg_main process");
}

ModuleSession::~ModuleSession() {
    if (m_connected) destroy();
    ose::moduleShutdown();
    while (union SIGNAL* s = ose::receive_w_tmo(0, kAny)) free_buf(&s);
}

void ModuleSession::sendSignal(SIGSELECT no, OSBUFSIZE size, addr_word word) {
    union SIGNAL* s = alloc(size, no);
    // A bare signal has room for its number only, so the word is written only when the size covers
    // it.
    if (size >= sizeof(LmAlgInitSig)) s->init.obj_p = word;
    send(&s, m_pid);
}

SIGSELECT ModuleSession::awaitSignal(unsigned timeoutMs, addr_word* word) {
    union SIGNAL* s = ose::receive_w_tmo(timeoutMs, kAny);
    if (!s) return 0;
    const SIGSELECT no = s->sigNo;
    if (word) *word = no == LMALG_INIT_SIG ? s->init.obj_p : 0;
    free_buf(&s);
    return no;
}

void ModuleSession::settle() {
    // Gives up without notice after 2000 sleeps of at least 1 ms.
    for (int i = 0; i < 2000 && !ose::moduleIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SpindrelAlgorithm* ModuleSession::connect(ProgAPI* api, unsigned timeoutMs) {
    sendSignal(LMALG_INIT_SIG, sizeof(LmAlgInitSig), reinterpret_cast<addr_word>(api));
    addr_word obj = 0;
    // Selecting one number leaves other signals queued for awaitSignal.
    const SIGSELECT sel[] = {1, LMALG_INIT_SIG};
    union SIGNAL* s = ose::receive_w_tmo(timeoutMs, sel);
    if (!s) return nullptr;
    obj = s->init.obj_p;
    free_buf(&s);
    m_connected = true;
    return reinterpret_cast<SpindrelAlgorithm*>(obj);
}

bool ModuleSession::destroy(unsigned timeoutMs) {
    sendSignal(LMALG_DESTROY_SIG, sizeof(LmAlgDestroySig));
    const SIGSELECT sel[] = {1, LMALG_DESTROY_SIG};
    union SIGNAL* s = ose::receive_w_tmo(timeoutMs, sel);
    // On a timeout m_connected stays set, so the destructor asks once more.
    if (!s) return false;
    free_buf(&s);
    m_connected = false;
    return true;
}

}  // namespace sim
