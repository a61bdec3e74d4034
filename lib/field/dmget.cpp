// dmlen and dmget: the text of a memo field of the current record buffer,
// read from the table's memo file: its length, then its bytes, whole or in
// pieces.  The memo's place and length are checked against the memo file
// before a byte of it is read (table/dmemo.cpp).
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dmget"};

// The span of the memo that field fieldno of the record buffer names.
int16_t memo_of_field(TableControl *t, int16_t fieldno, MemoSpan *span) {
    const FieldDesc *field = nullptr;
    if (memo_field(t, fieldno, false, &field) < 0) return status_so_far();
    uint32_t block = 0;
    if (memo_block_of(t->recbuf + field->offset(), field->width(), &block) < 0)
        return relay(kModule, 121);
    if (memo_locate(t, block, span) < 0) return relay(kModule, 123);
    return status_so_far();
}

}  // namespace

int16_t memo_field(TableControl *t, int16_t fieldno, bool text_only, const FieldDesc **field) {
    if (fieldno < 0 || fieldno >= t->fieldcount) return fail(kModule, 104, DE_FIELDNO);
    const FieldDesc &f = t->fields[fieldno];
    // M holds text; Visual FoxPro's G and P hold objects and pictures, read
    // as their bytes.
    const FieldType *type = field_type_of(char(f.type));
    const FamilyType *family = type ? nullptr : family_type_of(char(f.type));
    const bool memo = type ? type->memo : family && family->block && !text_only;
    if (!memo) return fail(kModule, 108, DE_FIELDTYPE);
    if (t->memo.handle == -1) return fail(kModule, 110, DE_BADFUNC);
    *field = &f;
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dmlen(int16_t table, int16_t fieldno, uint32_t *length) {
    if (!length) return fail(kModule, 131, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 133);
    MemoSpan span{};
    if (memo_of_field(current_table(), fieldno, &span) < 0) return relay(kModule, 135);
    *length = span.length;
    return status_so_far();
}
TABDB_EXPORT(dmlen);

int16_t dmget(int16_t table, int16_t fieldno, uint32_t offset, void *buf, uint32_t size,
              uint32_t *got) {
    if (!got || (!buf && size > 0)) return fail(kModule, 143, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 145);
    TableControl *t = current_table();
    MemoSpan span{};
    if (memo_of_field(t, fieldno, &span) < 0) return relay(kModule, 148);
    if (offset > span.length) return fail(kModule, 150, DE_POSITION);
    const uint32_t left = span.length - offset;
    const uint32_t n = size < left ? size : left;
    if (n > 0 && memo_read(t, span.start + offset, static_cast<uint8_t *>(buf), n) < 0)
        return relay(kModule, 154);
    *got = n;
    return status_so_far();
}
TABDB_EXPORT(dmget);

}  // extern "C"
