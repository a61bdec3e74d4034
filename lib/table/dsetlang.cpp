// dsetlang and dgetlang: the table's language driver, header byte 29, which
// tells readers the code page of the table's text.  The library stores and
// gives text as bytes whatever the byte says; it keeps the byte as opening
// found it.  A byte that dsetlang changes waits in the header copy for the
// next header write, dflush's or dclose's, as the record count waits for
// its write-back; nothing else in the file changes for it.
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dsetlang"};
}

// One byte at its own offset, never the header around it: a table written
// elsewhere keeps every other byte, and two processes sharing a table do
// not undo each other's header writes.  The byte stays pending until the
// write went through, so that a close tried again writes it again.
int16_t write_langdriver(TableControl *t) {
    if (!t->langpending) return status_so_far();
    t->uncommitted = true;  // a failed write may still have changed the byte
    if (hseek(t->handle, kOffsetLangDriver) < 0) return relay(kModule, 140);
    if (hwrite(t->handle, &t->header.langdriver, sizeof t->header.langdriver) < 0)
        return relay(kModule, 144);
    t->langpending = false;
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dsetlang(int16_t table, uint8_t code) {
    if (dslock(table) < 0) return relay(kModule, 61);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, 65, DE_READONLY);
    // The same byte again leaves nothing to write: the file holds it, or it
    // is pending already.
    if (t->header.langdriver != code) {
        t->header.langdriver = code;
        t->langpending = true;
    }
    return status_so_far();
}
TABDB_EXPORT(dsetlang);

extern "C" int16_t dgetlang(int16_t table, uint8_t *code) {
    if (!code) return fail(kModule, 104, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 108);
    *code = current_table()->header.langdriver;
    return status_so_far();
}
TABDB_EXPORT(dgetlang);
