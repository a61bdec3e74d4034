// The test controls of the platform layer: armed faults, use counters and
// the system facts.
#include <sys/resource.h>

#include <array>

#include "platform/dos_errors.h"
#include "platform/fault.h"
#include "platform/seam.h"

namespace tabdb::plat {

namespace {

constexpr int kCalls = static_cast<int>(Call::Count_);
constexpr uint16_t kDefaultVersion = 0x070A;  // 7.10
constexpr int kDefaultHandleTable = 20;
constexpr int kDefaultSystemTotal = 255;

// One slot per call kind, so a kind has at most one fault armed at a time.
struct Arm {
    long at = 0;  // the use number that fails; 0 = not armed
    uint16_t error = 0;
    int short_count = -1;
    bool sticky = false;
};

std::array<Arm, kCalls> arms{};

// 255 entries, or fewer when the process may not hold that many descriptors.
int default_system_total() {
    rlimit lim{};
    // Only the hard limit counts: 100 gives 100, while 1024 or no limit gives 255.
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_max != RLIM_INFINITY &&
        lim.rlim_max < rlim_t(kDefaultSystemTotal))
        return int(lim.rlim_max);
    return kDefaultSystemTotal;
}

Settings defaults() {
    return Settings{kDefaultVersion, true, kDefaultHandleTable, default_system_total(),
                    false, 0, 0, 0, 0};
}

Settings current = defaults();

}  // namespace

SeamUses seam_uses{};

Settings &settings() { return current; }

// Decides whether use n of the call fails; {0, -1} means no fault. A one-shot arm matches only n
// == at, a sticky one every n from at on.
Injected consult_armed(Call call, long n) {
    const int i = static_cast<int>(call);
    Arm &a = arms[i];
    if (a.at == 0 || n < a.at || (n > a.at && !a.sticky)) return {0, -1};
    Injected out{a.error, a.short_count};
    // A short count wins over an error armed with it.
    if (out.short_count >= 0) out.error = 0;
    else if (out.error == 0) out.error = kErrGeneralFailure;  // a fault always fails
    // A one-shot arm is spent here, and the armed count drops with it.
    if (!a.sticky) {
        a = Arm{};
        --seam_uses.armed;
    }
    return out;
}

void fault_arm(Call call, int nth, uint16_t error, int short_count, bool sticky) {
    const int i = static_cast<int>(call);
    if (i < 0 || i >= kCalls || nth < 1) return;
    // Arming a kind again replaces its slot, so it is not counted twice.
    if (arms[i].at == 0) ++seam_uses.armed;
    // The stored number is absolute: after 5 counted uses, nth 2 gives at = 7.
    arms[i] = Arm{seam_uses.uses[size_t(i)] + nth, error, short_count, sticky};
}

// Arms hold absolute use numbers, so they are cleared together with the counters.
void fault_clear() {
    arms.fill(Arm{});
    seam_uses.uses.fill(0);
    seam_uses.armed = 0;
}

void set_call_hook(CallHook h) { seam_uses.hook = h; }

long call_count(Call call) {
    const int i = static_cast<int>(call);
    return i >= 0 && i < kCalls ? seam_uses.uses[size_t(i)] : 0;
}

void set_version(uint16_t major_minor) { current.version = major_minor; }
void set_sharing_installed(bool installed) { current.sharing_installed = installed; }
void set_default_handle_table(int entries) { current.handle_table = entries; }
void set_system_file_total(int entries) { current.system_file_total = entries; }

void set_today(int16_t year, int16_t month, int16_t day, int16_t weekday) {
    current.today_fixed = true;
    current.year = year;
    current.month = month;
    current.day = day;
    current.weekday = weekday;
}

void reset_settings() {
    // defaults() asks getrlimit again, so the limit is restored first.
    restore_descriptor_limit();
    current = defaults();
}

}  // namespace tabdb::plat
