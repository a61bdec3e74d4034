// Between the platform calls (files.cpp and its neighbours) and their test controls
// (fault.cpp): what a call asks before doing its real work, and the settings
// it reads.  Only the platform layer includes this.
#ifndef TABDB_PLATFORM_SEAM_H
#define TABDB_PLATFORM_SEAM_H

#include <cstdint>

#include "platform/fault.h"

namespace tabdb::plat {

// What the fault controls decide for one use of a call.
struct Injected {
    uint16_t error;   // non-zero: fail the call with this DOS error
    int short_count;  // >= 0: a read or write transfers at most this many bytes
};

// Counts one use of `call` and says whether it is to fail.  Called first by
// every platform call; cheap when nothing is armed.
Injected consult(Call call);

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
