// drget and drgetrec: a stored record into the current record buffer, and
// on request unpacked into a caller's record image.  drread, the reading
// side that the record writes share, lives here too.
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"drget"};

// Unpacks recbuf into a packed image: the deletion flag, then one slot per
// field in the type's form, each written within its own bytes; dates in the
// format image_date_format names.
int16_t unpack_to_image(const TableControl *t, uint8_t *image) {
    image[0] = t->recbuf[0];
    uint8_t *slot = image + 1;
    const int16_t format = image_date_format();
    for (int16_t i = 0; i < t->fieldcount; ++i) {
        const FieldDesc &field = t->fields[i];
        const size_t size = codec_of(t, i).slot_size(field.width());
        if (fetch_field(t, i, slot, size, false, format) < 0) return relay(kModule, 123);
        slot += size;
    }
    return status_so_far();
}

}  // namespace

// Reads record recno into dest: in direct mode from its place in the file,
// else from its slot of the record cache, loaded for it.  DW_DELETED for a record marked
// deleted.  A record that the file does not hold in full fails with the
// handle layer's short read.
int16_t drread(TableControl *t, uint8_t *dest, int32_t recno) {
    const uint16_t reclen = t->reclen();
    if (t->is(kOpenDirect)) {
        const uint64_t pos = t->record_pos(recno);
        if (recno < 1 || pos > kMaxFilePos) return fail(kModule, 248, DE_POSITION);
        if (hseek(t->handle, uint32_t(pos)) < 0) return relay(kModule, 248);
        if (hread(t->handle, dest, reclen) < 0) return relay(kModule, 252);
    } else {
        uint8_t *slot = nullptr;
        if (cache_slot(t, recno, &slot) < 0) return relay(kModule, 258);
        std::memcpy(dest, slot, reclen);
    }
    t->recno = recno;
    if (dest[0] != kLiveFlag) return warn(DW_DELETED);
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t drgetrec(int16_t table, void *image, int32_t recno) {
    if (dslock(table) < 0) return relay(kModule, 90);
    TableControl *t = current_table();
    // Records that other processes appended become readable; no lock is taken.
    if (t->is(kOpenShared) && dhgetcount(t) < 0) return relay(kModule, 98);
    if (recno < 1 || recno > t->reccount()) return fail(kModule, 103, DE_POSITION);

    const int16_t read = drread(t, t->recbuf, recno);
    if (read < 0) return relay(kModule, 112);
    if (image)
        if (const int16_t rc = unpack_to_image(t, static_cast<uint8_t *>(image)); rc < 0) return rc;
    // Unpacking a date ends in success of its own; the record's warning stays.
    if (read > 0 && status_so_far() == 0) return warn(read);
    return status_so_far();
}
TABDB_EXPORT(drgetrec);

int16_t drget(int16_t table, int32_t recno) { return drgetrec(table, nullptr, recno); }
TABDB_EXPORT(drget);

}  // extern "C"
