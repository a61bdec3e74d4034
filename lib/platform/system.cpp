// The system facts: version, file sharing, the process's handle table and
// the system's file total, which handles are open, and today's date.
#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/seam.h"

namespace tabdb::plat {

namespace {

// The limit the process had before the handle table was first enlarged.
bool limit_saved = false;
rlimit saved_limit{};

}  // namespace

uint16_t version() { return settings().version; }

bool sharing_installed() { return settings().sharing_installed; }

int handle_table_size() { return settings().handle_table; }

uint16_t set_handle_table_size(int n) {
    if (n < 1 || n > INT16_MAX + 1) return kErrInvalidFunction;
    if (!limit_saved) {
        if (::getrlimit(RLIMIT_NOFILE, &saved_limit) != 0) return dos_error(errno, Origin::File);
        limit_saved = true;
    }
    rlimit want = saved_limit;
    if (want.rlim_cur != RLIM_INFINITY && want.rlim_cur < rlim_t(n)) {
        if (want.rlim_max != RLIM_INFINITY && want.rlim_max < rlim_t(n)) return kErrTooManyOpen;
        want.rlim_cur = rlim_t(n);
    }
    if (::setrlimit(RLIMIT_NOFILE, &want) != 0) return dos_error(errno, Origin::File);
    // Back at the old limit: nothing is left to restore.
    if (want.rlim_cur == saved_limit.rlim_cur) limit_saved = false;
    settings().handle_table = n;
    return 0;
}

void restore_descriptor_limit() {
    if (!limit_saved) return;
    ::setrlimit(RLIMIT_NOFILE, &saved_limit);
    limit_saved = false;
}

int system_file_total() { return settings().system_file_total; }

bool handle_in_use(int16_t fh) { return fh >= 0 && ::fcntl(fh, F_GETFD) != -1; }

void today(int16_t *year, int16_t *month, int16_t *day, int16_t *weekday) {
    const Settings &s = settings();
    if (s.today_fixed) {
        *year = s.year;
        *month = s.month;
        *day = s.day;
        *weekday = s.weekday;
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    *year = int16_t(local.tm_year + 1900);
    *month = int16_t(local.tm_mon + 1);
    *day = int16_t(local.tm_mday);
    *weekday = int16_t(local.tm_wday);
}

}  // namespace tabdb::plat
