// The kernel services the load module calls: processes, signals, time and
// the board's debug-print service.
//
// Processes are threads. A signal is a buffer whose first word is its
// number; the user defines `union SIGNAL` with its records. A signal
// selection is an array whose first element is the count of the numbers that
// follow; a count of 0 accepts any signal. Signals that a selection does not
// accept stay queued in arrival order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

typedef std::uint32_t SIGSELECT;
typedef std::uint32_t OSBUFSIZE;
typedef std::uint32_t PROCESS;
typedef std::uint32_t OSTIME;
typedef std::uint32_t OSTICK;
typedef std::int32_t OSPRIORITY;
typedef std::uint32_t OSADDRESS;

union SIGNAL;

#define NIL nullptr

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(union SIGNAL** sig, PROCESS to);
union SIGNAL* receive(const SIGSELECT* sigsel);
PROCESS sender(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
void delay(OSTIME milliseconds);
OSTICK get_ticks();
// Microseconds per tick.
OSTICK system_tick();

// The board's debug-print service. Text is dropped while no sink listens.
int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace ose {

typedef void (*ProcessEntry)();

// A process declared statically by the load module; created by the load
// module's start-up after every static initialiser has run.
struct StaticProcess {
    StaticProcess(const char* name, ProcessEntry entry, OSPRIORITY priority, OSADDRESS stack);
};

#define OSE_STATIC_PROCESS(entry, priority, stack) \
    static ::ose::StaticProcess ose_static_process_##entry(#entry, entry, priority, stack)

struct ProcessInfo {
    std::string name;
    OSPRIORITY priority = 0;
    OSADDRESS stack = 0;
    bool running = false;
};

// Load-module start-up: creates and starts every declared static process.
void moduleStart();
// Ends every process the module started: a process blocked in receive, delay
// or stop unwinds (ose::ProcessKilled) and its thread is joined; queued
// signals are released.
void moduleShutdown();
// Whether every process started by moduleStart is now waiting in receive
// (or stopped): the module has done all it can with the signals it has.
bool moduleIdle();
// The process of that name started by moduleStart.
bool processFind(const char* name, PROCESS* pid);
// Information about the declared static processes.
bool staticProcessInfo(const char* name, ProcessInfo* info);

// Thrown inside a module process when the module is shut down.
struct ProcessKilled {};

// The module's data section: reloading a load module initialises its data
// again. Files holding module-lived state register how to put it back.
struct StateReset {
    explicit StateReset(void (*fn)());
};
void moduleStateReset();

// Where debug-print text goes (empty: dropped).
void dbgSinkSet(std::function<void(const char*)> sink);

// Receive with a timeout in milliseconds (for the host side; null on timeout).
union SIGNAL* receive_w_tmo(OSTIME milliseconds, const SIGSELECT* sigsel);

// The number of signal buffers currently allocated and not freed.
int signalsOutstanding();

}  // namespace ose
