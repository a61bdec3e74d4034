// Between the platform calls (files.cpp and its neighbours) and their test controls
// (fault.cpp): what a call asks before doing its real work, and the settings
// it reads.  Only the platform layer includes this.
#ifndef TABDB_PLATFORM_SEAM_H
#define TABDB_PLATFORM_SEAM_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/fault.h"

namespace tabdb::plat {

// What the fault controls decide for one use of a call.
struct Injected {
    uint16_t error;   // non-zero: fail the call with this DOS error
    int short_count;  // >= 0: a read or write transfers at most this many bytes
};

// The use counters and what consult() must know of the armed faults before
// it looks at them: fault.cpp keeps them, consult() below reads them inline,
// so that a call with nothing armed pays an increment and two tests.
struct SeamUses {
    std::array<long, static_cast<size_t>(Call::Count_)> uses;
    CallHook hook;  // set_call_hook's function, or nullptr
    int armed;      // armed entries; 0: no use fails
};
extern SeamUses seam_uses;

// The use numbered `use` of `call`, with faults armed: whether it is to fail.
Injected consult_armed(Call call, long use);

// Counts one use of `call` and says whether it is to fail.  Called first by
// every platform call; cheap when nothing is armed.
inline Injected consult(Call call) {
    const long use = ++seam_uses.uses[static_cast<size_t>(call)];
    if (seam_uses.hook) seam_uses.hook(call, use);
    if (seam_uses.armed == 0) return {0, -1};
    return consult_armed(call, use);
}

// The system facts as the tests set them.
struct Settings {
    uint16_t version;
    bool sharing_installed;
    int handle_table;         // entries of the process's handle table
    int system_file_total;    // file entries of the whole system
    bool today_fixed;
    int16_t year, month, day, weekday;
};

Settings &settings();

// Puts the process's descriptor limit back as it was before the handle table
// was first enlarged (reset_settings uses it).
void restore_descriptor_limit();

}  // namespace tabdb::plat

#endif
