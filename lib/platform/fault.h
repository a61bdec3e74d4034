// Test controls of the platform layer: make the Nth use of a call fail, and
// change the system facts a Linux machine never varies by itself.  Nothing in
// the library calls these; tests and harnesses do.
#ifndef TABDB_PLATFORM_FAULT_H
#define TABDB_PLATFORM_FAULT_H

#include <cstdint>

namespace tabdb::plat {

// The calls that can be failed.  A seek from the end of the file (how the
// handle layer measures a file) counts as Length, not as Seek.
// CommitDirectory is the part of a commit that commits the directory of a
// file this process created; it is counted only when it is due (at that
// file's first commit), after the file's own commit succeeded.
enum class Call : int {
    Open,
    Create,
    Read,
    Write,
    Seek,
    Length,
    Commit,
    CommitDirectory,
    Duplicate,
    Close,
    Lock,
    Alloc,
    DeviceInfo,
    Append,  // an append to a file by path (the trace log's lines)
    ShareWait,  // a wait before an open tries a sharing lock again
    Count_   // number of kinds
};

// Fails the nth use (1-based, counted from this call) of `call` with the DOS
// error `error`.  With short_count >= 0, a read or write instead transfers
// only that many bytes and reports success (a short transfer).  With sticky,
// every use from the nth on fails until fault_clear.  An Alloc fault returns
// no memory.
void fault_arm(Call call, int nth, uint16_t error, int short_count = -1, bool sticky = false);
// Disarms every fault and resets the use counters.
void fault_clear();
// Uses of `call` since the last fault_clear (or start).
long call_count(Call call);

// A function called on every use of every call, once the use is counted and
// before the call does anything (nullptr: none).  `use` is the count that
// call_count would now give.  The crash harness ends the process from it at
// a chosen point of a run; fault_clear leaves it in place.
using CallHook = void (*)(Call call, long use);
void set_call_hook(CallHook hook);

// System facts; reset_settings restores the defaults (version 7.10, sharing
// installed, handle table 20, system total 255, the real date).
void set_version(uint16_t major_minor);
void set_sharing_installed(bool installed);
void set_default_handle_table(int entries);
void set_system_file_total(int entries);
void set_today(int16_t year, int16_t month, int16_t day, int16_t weekday);
void reset_settings();

}  // namespace tabdb::plat

#endif
