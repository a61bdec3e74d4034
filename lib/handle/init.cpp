// init: library start and stop, and the marks of the enlarged handle table
// that hopen and hclose keep.  Stopping closes the registered objects
// through their kinds' close hooks (runtime/registry.cpp) and the library's
// own handles through hclose.
//
// The enlarged handle table.  The process's handle table is the platform's
// (a descriptor limit on Linux); dinit with DINIT_BIGTABLE widens it to
// maxhandles entries, and from then on every handle hopen gives out is
// marked as the library's own, so that dexit can close it.  dexit refuses
// while a handle from 20 up that the library did not open is still open:
// narrowing the table again would strand it.
#include <cstring>

#include "handle/handle.h"
#include "platform/platform.h"
#include "runtime/runtime.h"

namespace tabdb {

uint8_t mode_exclusive = plat::kShareDenyAll;
uint8_t mode_shared = plat::kShareDenyNone;

namespace {

constexpr Module kModule{"init"};

constexpr int16_t kMinHandles = 5;   // handles 0 to 4 are the standard devices
constexpr int kStandardHandles = 5;  // a registry slot per handle beyond them
constexpr int kForeignFrom = 20;     // the DOS default table ends here
constexpr uint8_t kFree = 0xFF;
constexpr uint8_t kInUse = 0x00;
constexpr uint16_t kFirstSharingVersion = 0x0300;  // 3.00

// The installed enlarged table: a byte per handle (kFree or in use) as the
// system saw it when last asked, and the library's marks.
struct BigTable {
    bool installed = false;
    int size = 0;
    int savedsize = 0;  // the process's table before dinit widened it
    uint8_t *handletable = nullptr;
    uint8_t *ownedhandles = nullptr;
};
BigTable big;

bool is_major_3_or_later() { return plat::version() >= kFirstSharingVersion; }

// Reads the system's view of which handles are open into handletable.
void refresh_handletable() {
    for (int h = 0; h < big.size; ++h)
        big.handletable[h] = plat::handle_in_use(int16_t(h)) ? kInUse : kFree;
}

void free_marks() {
    dfree(big.handletable);
    dfree(big.ownedhandles);
    big.handletable = nullptr;
    big.ownedhandles = nullptr;
}

// Puts the process's own table back and forgets the enlarged one.
void uninstall_big_table() {
    plat::set_handle_table_size(big.savedsize);
    free_marks();
    big = BigTable{};
}

// Closes the handles the library opened, through hclose; returns the first
// handle from 20 up that is open but not the library's, or -1.  The scan
// starts at 0, not behind the five standard devices: on this system the
// library's own files may get the numbers 3 and 4, and only handles the
// library marked are closed.
int close_owned_handles() {
    refresh_handletable();
    int foreign = -1;
    for (int h = 0; h < big.size; ++h) {
        if (big.handletable[h] == kFree) continue;
        if (big.ownedhandles[h] == 1) {
            succeed();
            // A refusal is traced by hclose; the handle stays marked.
            if (hclose(int16_t(h)) == 0) big.handletable[h] = kFree;
        } else if (h >= kForeignFrom && foreign < 0) {
            foreign = h;
        }
    }
    return foreign;
}

// Allocates the marks and widens the process's table to `size` entries.
// Handles open now keep their numbers.
int16_t install_big_table(int size) {
    void *table = nullptr;
    void *owned = nullptr;
    if (dalloc(&table, uint32_t(size)) < 0) return relay(kModule, 317);
    if (dalloc(&owned, uint32_t(size)) < 0) {
        dfree(table);
        return relay(kModule, 321);
    }
    const int saved = big.installed ? big.savedsize : plat::handle_table_size();
    if (uint16_t e = plat::set_handle_table_size(size)) {
        dfree(table);
        dfree(owned);
        return fail(kModule, 325, platform_code(e));
    }
    free_marks();  // of an earlier installation, whose owned handles are closed
    big.installed = true;
    big.size = size;
    big.savedsize = saved;
    big.handletable = static_cast<uint8_t *>(table);
    big.ownedhandles = static_cast<uint8_t *>(owned);
    std::memset(big.ownedhandles, 0, size_t(size));
    std::memset(big.handletable, kFree, size_t(size));
    refresh_handletable();
    return 0;
}

// A dinit while an earlier one is still in force: close what the earlier
// one left open (its tables through their hooks, the handles it opened) and
// release its registry.  An enlarged table stays installed while handles
// from 20 up that the library did not open still need it; otherwise the
// process's own table is put back first.
void end_earlier_start() {
    close_registered();
    if (big.installed && close_owned_handles() < 0) uninstall_big_table();
    free_registry();
}

}  // namespace

void mark_owned_handle(int16_t fh, bool owned) {
    if (big.installed && fh >= 0 && fh < big.size) big.ownedhandles[fh] = owned ? 1 : 0;
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dinit(int16_t maxhandles, uint16_t flags) {
    trace_off();
    const uint8_t format = uint8_t(flags & 0xFF);
    datefmt = format >= 1 && format <= kDateFormatCount ? format : 1;
    if (maxhandles < kMinHandles) return fail(kModule, 262, DE_BADHANDLE);

    if (slots || big.installed) end_earlier_start();
    forget_close_hooks();
    opencount = 0;

    // Systems without file sharing know only the compatibility mode.
    const bool sharing_modes = is_major_3_or_later();
    mode_exclusive = sharing_modes ? plat::kShareDenyAll : plat::kShareCompat;
    mode_shared = sharing_modes ? plat::kShareDenyNone : plat::kShareCompat;

    int n;
    const bool was_installed = big.installed;
    if ((flags & DINIT_BIGTABLE) && is_major_3_or_later()) {
        int size = maxhandles;
        if (size > plat::system_file_total()) size = plat::system_file_total();
        if (size > kForeignFrom)
            if (const int16_t rc = install_big_table(size); rc < 0) return rc;
        n = size - kStandardHandles;
    } else {
        n = plat::handle_table_size() - kStandardHandles;
    }

    if (n < 0) n = 0;
    if (open_registry(n) < 0) {
        // Undo this call's widening of the table; one kept from an earlier
        // start stays for the handles that still need it.
        if (big.installed && !was_installed) uninstall_big_table();
        return relay(kModule, 370);
    }
    return succeed();
}
TABDB_EXPORT(dinit);

int16_t dexit(void) {
    close_registered();
    if (big.installed) {
        const int foreign = close_owned_handles();
        if (foreign >= 0) return fail(kModule, 504, DE_FOREIGN);
        uninstall_big_table();
    }
    free_registry();
    return succeed();
}
TABDB_EXPORT(dexit);

}  // extern "C"
