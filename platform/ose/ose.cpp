#include "platform/ose/ose.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct SigHeader {
    PROCESS sender;
    PROCESS owner;
    OSBUFSIZE size;
    std::uint32_t magic;
};
constexpr std::uint32_t kSigMagic = 0x5167A10Cu;
constexpr std::size_t kHeader = (sizeof(SigHeader) + 15) & ~std::size_t(15);

SigHeader* hdr(union SIGNAL* s) { return reinterpret_cast<SigHeader*>(reinterpret_cast<char*>(s) - kHeader); }

struct Process {
    PROCESS pid = 0;
    std::string name;
    std::deque<union SIGNAL*> queue;
    std::condition_variable cv;
    bool module = false;                 // started by moduleStart
    bool waiting = false;                // blocked in receive / stop
    const SIGSELECT* waitSel = nullptr;  // the selection of a blocked receive
    bool inReceive = false;
    bool stopped = false;
    std::thread thread;
};

struct StaticDecl {
    std::string name;
    ose::ProcessEntry entry;
    OSPRIORITY priority;
    OSADDRESS stack;
};

struct Kernel {
    std::mutex mu;
    std::map<PROCESS, std::unique_ptr<Process>> procs;
    PROCESS nextPid = 0x10001;
    bool shuttingDown = false;
    int outstanding = 0;
    std::function<void(const char*)> dbgSink;
    std::mutex dbgMu;
};

Kernel& kernel() {
    static Kernel k;
    return k;
}

std::vector<StaticDecl>& staticDecls() {
    static std::vector<StaticDecl> v;
    return v;
}

std::vector<void (*)()>& stateResets() {
    static std::vector<void (*)()> v;
    return v;
}

thread_local PROCESS t_self = 0;

// Caller holds the lock.
Process& selfLocked() {
    Kernel& k = kernel();
    if (t_self == 0 || !k.procs.count(t_self)) {
        auto p = std::make_unique<Process>();
        p->pid = k.nextPid++;
        p->name = "foreign";
        t_self = p->pid;
        k.procs[p->pid] = std::move(p);
    }
    return *k.procs[t_self];
}

bool accepts(const SIGSELECT* sel, SIGSELECT no) {
    if (!sel || sel[0] == 0) return true;
    for (SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == no) return true;
    return false;
}

void checkKilled(Process& p) {
    if (p.module && kernel().shuttingDown) throw ose::ProcessKilled{};
}

union SIGNAL* receiveImpl(const SIGSELECT* sel, bool timed, OSTIME ms) {
    Kernel& k = kernel();
    std::unique_lock<std::mutex> lock(k.mu);
    Process& p = selfLocked();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        checkKilled(p);
        for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
            if (accepts(sel, *reinterpret_cast<SIGSELECT*>(*it))) {
                union SIGNAL* s = *it;
                p.queue.erase(it);
                hdr(s)->owner = p.pid;
                return s;
            }
        }
        p.waiting = true;
        p.inReceive = true;
        p.waitSel = sel;
        if (timed) {
            if (p.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                p.waiting = false;
                p.inReceive = false;
                for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
                    if (accepts(sel, *reinterpret_cast<SIGSELECT*>(*it))) {
                        union SIGNAL* s = *it;
                        p.queue.erase(it);
                        hdr(s)->owner = p.pid;
                        return s;
                    }
                }
                return nullptr;
            }
        } else {
            p.cv.wait(lock);
        }
        p.waiting = false;
        p.inReceive = false;
    }
}

void freeLocked(union SIGNAL* s) {
    hdr(s)->magic = 0;
    ::operator delete(reinterpret_cast<char*>(s) - kHeader);
    --kernel().outstanding;
}

}  // namespace

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> lock(k.mu);
    OSBUFSIZE body = size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size;
    char* raw = static_cast<char*>(::operator new(kHeader + body));
    std::memset(raw, 0, kHeader + body);
    SigHeader* h = reinterpret_cast<SigHeader*>(raw);
    h->owner = selfLocked().pid;
    h->sender = h->owner;
    h->size = size;
    h->magic = kSigMagic;
    union SIGNAL* s = reinterpret_cast<union SIGNAL*>(raw + kHeader);
    *reinterpret_cast<SIGSELECT*>(s) = signo;
    ++k.outstanding;
    return s;
}

void send(union SIGNAL** sig, PROCESS to) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> lock(k.mu);
    union SIGNAL* s = *sig;
    *sig = nullptr;
    if (!s) return;
    hdr(s)->sender = selfLocked().pid;
    auto it = k.procs.find(to);
    if (it == k.procs.end()) {
        freeLocked(s);  // the receiver is gone: the signal is lost
        return;
    }
    it->second->queue.push_back(s);
    it->second->cv.notify_all();
}

union SIGNAL* receive(const SIGSELECT* sigsel) {
    return receiveImpl(sigsel, false, 0);
}

PROCESS sender(union SIGNAL** sig) { return hdr(*sig)->sender; }

void free_buf(union SIGNAL** sig) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> lock(k.mu);
    if (*sig) freeLocked(*sig);
    *sig = nullptr;
}

PROCESS current_process() {
    std::lock_guard<std::mutex> lock(kernel().mu);
    return selfLocked().pid;
}

void stop(PROCESS pid) {
    Kernel& k = kernel();
    std::unique_lock<std::mutex> lock(k.mu);
    Process& self = selfLocked();
    auto it = k.procs.find(pid);
    if (it == k.procs.end()) return;
    it->second->stopped = true;
    if (pid != self.pid) return;
    // A stopped process runs no more; it only leaves when the module goes.
    self.waiting = true;
    for (;;) {
        checkKilled(self);
        self.cv.wait(lock);
    }
}

void delay(OSTIME milliseconds) {
    Kernel& k = kernel();
    std::unique_lock<std::mutex> lock(k.mu);
    Process& self = selfLocked();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        checkKilled(self);
        self.cv.wait_until(lock, deadline);
    }
    checkKilled(self);
}

OSTICK system_tick() { return 1000; }

OSTICK get_ticks() {
    using namespace std::chrono;
    return static_cast<OSTICK>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int dbgprintf(const char* format, ...) {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> lock(k.dbgMu);
    if (!k.dbgSink) return 0;
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    k.dbgSink(buf);
    return n;
}

namespace ose {

StaticProcess::StaticProcess(const char* name, ProcessEntry entry, OSPRIORITY priority, OSADDRESS stack) {
    staticDecls().push_back({name, entry, priority, stack});
}

bool staticProcessInfo(const char* name, ProcessInfo* info) {
    for (const StaticDecl& d : staticDecls()) {
        if (d.name == name) {
            info->name = d.name;
            info->priority = d.priority;
            info->stack = d.stack;
            std::lock_guard<std::mutex> lock(kernel().mu);
            info->running = false;
            for (auto& [pid, p] : kernel().procs)
                if (p->module && p->name == d.name && p->thread.joinable()) info->running = true;
            return true;
        }
    }
    return false;
}

bool processFind(const char* name, PROCESS* pid) {
    std::lock_guard<std::mutex> lock(kernel().mu);
    for (auto& [id, p] : kernel().procs) {
        if (p->module && p->name == name) {
            *pid = id;
            return true;
        }
    }
    return false;
}

void moduleStart() {
    Kernel& k = kernel();
    std::vector<Process*> started;
    {
        std::lock_guard<std::mutex> lock(k.mu);
        k.shuttingDown = false;
        for (const StaticDecl& d : staticDecls()) {
            auto p = std::make_unique<Process>();
            p->pid = k.nextPid++;
            p->name = d.name;
            p->module = true;
            started.push_back(p.get());
            k.procs[p->pid] = std::move(p);
        }
    }
    // Every static initialiser has run (they run before main); start them.
    std::size_t i = 0;
    for (Process* p : started) {
        ProcessEntry entry = staticDecls()[i++].entry;
        PROCESS pid = p->pid;
        p->thread = std::thread([entry, pid] {
            t_self = pid;
            try {
                entry();
            } catch (const ProcessKilled&) {
            } catch (...) {
                // The kernel's error handler: the process ends, the rest of
                // the system goes on.
                dbgprintf("ose: process %u ended by an unhandled error\n", static_cast<unsigned>(pid));
            }
            std::lock_guard<std::mutex> lock(kernel().mu);
            kernel().procs[pid]->waiting = true;
        });
    }
}

void moduleShutdown() {
    Kernel& k = kernel();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(k.mu);
        k.shuttingDown = true;
        for (auto& [pid, p] : k.procs) {
            if (p->module) {
                p->cv.notify_all();
                if (p->thread.joinable()) threads.push_back(std::move(p->thread));
            }
        }
    }
    for (std::thread& t : threads) t.join();
    std::lock_guard<std::mutex> lock(k.mu);
    for (auto it = k.procs.begin(); it != k.procs.end();) {
        if (it->second->module) {
            for (union SIGNAL* s : it->second->queue) freeLocked(s);
            it = k.procs.erase(it);
        } else {
            ++it;
        }
    }
    k.shuttingDown = false;
}

bool moduleIdle() {
    Kernel& k = kernel();
    std::lock_guard<std::mutex> lock(k.mu);
    for (auto& [pid, p] : k.procs) {
        if (!p->module) continue;
        if (!p->waiting) return false;
        if (p->inReceive)
            for (union SIGNAL* s : p->queue)
                if (accepts(p->waitSel, *reinterpret_cast<SIGSELECT*>(s))) return false;
    }
    return true;
}

StateReset::StateReset(void (*fn)()) { stateResets().push_back(fn); }

void moduleStateReset() {
    for (auto fn : stateResets()) fn();
}

void dbgSinkSet(std::function<void(const char*)> sink) {
    std::lock_guard<std::mutex> lock(kernel().dbgMu);
    kernel().dbgSink = std::move(sink);
}

union SIGNAL* receive_w_tmo(OSTIME milliseconds, const SIGSELECT* sigsel) {
    return receiveImpl(sigsel, true, milliseconds);
}

int signalsOutstanding() {
    std::lock_guard<std::mutex> lock(kernel().mu);
    return kernel().outstanding;
}

}  // namespace ose
