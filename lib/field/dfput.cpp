// dfput, dfputs, dfputno, dfputsno: a caller's value into one field of the
// current record buffer, through the one encoder dfstore and the encoders of
// the field-type table; dfputvals: many values, the table selected once.
// Nothing reaches the file here.
#include <cmath>
#include <cstring>

#include "field/field.h"
#include "field/numtext.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dfput"};

static_assert(kNumberTextMax > kNarrowWidthMax + 1);

// Digits of the largest 32-bit number.
constexpr size_t kBlockDigitsMax = 10;

// Formats the number with the field's width and decimals, as the conversion
// "%<width>.<decimals>lf" does: rounded to the decimals, right-aligned in at
// least the width.  Returns the text's length, or -1 if it did not fit.
int format_number(char (&text)[kNumberTextMax], const FieldDesc &field, double value,
                  double *reads_as = nullptr) {
    return format_fixed(text, sizeof text, value, int(field.width()), int(field.decimals), reads_as);
}

bool all_blank(const char *text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

}  // namespace

// C, and every text put: left-aligned, blank-padded, cut to the width.
int16_t store_text(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                   int16_t) {
    if (place_text(static_cast<const char *>(value), extent, field.width(), at)) return warn(DW_TRUNCATED);
    return status_so_far();
}

// D: the date text read in the caller's format, stored as eight digits
// year-month-day, or blank.  The eight characters stand left-aligned in the
// field; a field wider than 8 (only in files written elsewhere) is padded
// with blanks, a narrower one receives what fits, with DW_TRUNCATED.
int16_t store_date(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                   int16_t format) {
    // No date text has more than 10 characters: 11 tell a text that is too
    // long as well as the whole of it would.
    char text[kDateTextMax + 2];
    const size_t limit = sizeof text - 1 < extent ? sizeof text - 1 : extent;
    const size_t taken = strnlen(static_cast<const char *>(value), limit);
    std::memcpy(text, value, taken);
    text[taken] = '\0';

    const size_t width = field.width();
    if (text[0] != '\0' && all_blank(text)) {
        std::memset(at, kBlank, width);
        return status_so_far();
    }
    int16_t year = 0, month = 0, day = 0;
    const int16_t read = cds2i(&year, &month, &day, text, format);
    if (read == DW_BLANKDATE) {
        std::memset(at, kBlank, width);
        return succeed();
    }
    if (read < 0) return relay(kModule, 395);
    char digits[kDateTextMax + 1];
    if (cdi2s(digits, kStoredDateFormat, year, month, day) < 0) return relay(kModule, 395);

    const size_t length = width < size_t(kStoredDateLength) ? width : size_t(kStoredDateLength);
    std::memcpy(at, digits, length);
    std::memset(at + length, kBlank, width - length);
    if (length < size_t(kStoredDateLength)) return warn(DW_TRUNCATED);
    return status_so_far();
}

// L: the first byte decides; only the field's first byte is written.
int16_t store_logical(const void *value, size_t, const FieldDesc &, uint8_t *at, int16_t) {
    bool truth = false;
    if (!logical_value(*static_cast<const uint8_t *>(value), &truth))
        return fail(kModule, 422, DE_VALUE);
    at[0] = truth ? kLogicalTrue : kLogicalFalse;
    return status_so_far();
}

// M: the block number in decimal, right-aligned in the field ("%10lu" in the
// width of 10 that tables have).  A field too narrow for the digits (only in
// files written elsewhere) refuses the number rather than store another one.
int16_t store_memo(const void *value, size_t, const FieldDesc &field, uint8_t *at, int16_t) {
    uint32_t block;
    std::memcpy(&block, value, sizeof block);
    char digits[kBlockDigitsMax];
    size_t count = 0;
    do {
        digits[kBlockDigitsMax - 1 - count++] = char('0' + block % 10);
        block /= 10;
    } while (block != 0);
    const size_t width = field.width();
    if (count > width) return fail(kModule, 440, DE_VALUE);
    std::memset(at, kBlank, width - count);
    std::memcpy(at + (width - count), digits + (kBlockDigitsMax - count), count);
    return status_so_far();
}

// N and F: the number rounded to the field's decimals and right-aligned in
// its width.  A value whose text reads back above the field's largest value
// is refused, and so is one whose text is wider than the field (a negative
// number with too many digits, or a field whose decimals leave no room):
// storing part of the text would store another number.  An infinity or NaN
// has no decimal text at all.  The field keeps its old text in every case.
int16_t store_number(const void *value, size_t, const FieldDesc &field, uint8_t *at, int16_t) {
    double given;
    std::memcpy(&given, value, sizeof given);
    const size_t width = field.width();
    if (width > kNarrowWidthMax || !std::isfinite(given)) return fail(kModule, 464, DE_VALUE);

    char text[kNumberTextMax];
    double stored = 0;
    int length = format_number(text, field, given, &stored);
    if (length < 0) return fail(kModule, 464, DE_VALUE);
    if (!(field.maxval() >= stored)) return fail(kModule, 464, DE_VALUE);
    const bool rounded = stored != given;
    if (rounded) length = format_number(text, field, stored);
    if (length < 0 || size_t(length) > width) return fail(kModule, 464, DE_VALUE);

    std::memcpy(at, text, width);
    if (rounded) return warn(DW_ROUNDED);
    return status_so_far();
}

namespace {

// The one encoder behind the four puts, into the record buffer of table t,
// in the field's typed form or, with `text`, as a text put.  Inline in each
// put.  Does not clear derrno on entry, so the warnings of earlier fields
// of a record survive.
[[gnu::always_inline]] inline int16_t dfstore(TableControl *t, const void *value, int16_t fieldno, bool text) {
    if (!value) return fail(kModule, 352, DE_NULLARG);
    return store_field(t, fieldno, value, kRoomAsDocumented, text, datefmt);
}

// dfputvals: one value into the record buffer of t, which dslock selected.
// A text is read within its length; the empty one is the NUL-terminated "",
// so that a field that may be NULL takes NULL from it as from dfputsno.
int16_t store_value(TableControl *t, int16_t table, const FieldValue &v) {
    succeed();  // each put's status is its own
    if (v.fieldno < 0 || v.fieldno >= t->fieldcount) {
        dfver(table, v.fieldno);
        return relay(kModule, 540);
    }
    if (!v.value) return fail(kModule, 352, DE_NULLARG);
    const bool text = v.form == PUT_TEXT;
    if (v.length == 0) {
        const bool empty_text = null_is_text(codec_of(t, v.fieldno), text);
        return store_field(t, v.fieldno, empty_text ? "" : v.value, kRoomAsDocumented, text, datefmt);
    }
    return store_field(t, v.fieldno, v.value, v.length, text, datefmt);
}

}  // namespace

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dfputno(int16_t table, int16_t fieldno, const void *value) {
    TableControl *t = verified_field(table, fieldno);
    if (!t) return relay(kModule, 116);
    return dfstore(t, value, fieldno, false);
}
TABDB_EXPORT(dfputno);

int16_t dfputsno(int16_t table, int16_t fieldno, const char *text) {
    TableControl *t = verified_field(table, fieldno);
    if (!t) return relay(kModule, 170);
    return dfstore(t, text, fieldno, true);
}
TABDB_EXPORT(dfputsno);

// The puts by name need no dfver of their own: a number that dfnam2no finds
// names a field of the table it has just selected, which is all that dfver
// checks, so its refusals (sites 240 and 300) cannot follow a found name.
int16_t dfput(int16_t table, const char *name, const void *value) {
    int16_t fieldno = 0;
    if (dfnam2no(table, &fieldno, name) < 0) return relay(kModule, 236);
    TableControl *t = current_table();
    return dfstore(t, value, fieldno, false);
}
TABDB_EXPORT(dfput);

int16_t dfputs(int16_t table, const char *name, const char *text) {
    int16_t fieldno = 0;
    if (dfnam2no(table, &fieldno, name) < 0) return relay(kModule, 296);
    return dfstore(current_table(), text, fieldno, true);
}
TABDB_EXPORT(dfputs);

int16_t dfputvals(int16_t table, int16_t count, const FieldValue *values, int16_t *statuses) {
    if (!selected_table(table) && dslock(table) < 0) return relay(kModule, 520);
    if (count < 0) return fail(kModule, 524, DE_FIELDNO);
    if (count > 0 && !values) return fail(kModule, 528, DE_NULLARG);
    TableControl *t = current_table();
    int16_t warned = 0;
    for (int16_t i = 0; i < count; ++i) {
        const FieldValue &v = values[i];
        // A text into a table without the family's extras, the most of
        // what a load puts: the text put's bytes, with no call.
        if (!t->extras && v.length != 0 && v.value && v.fieldno >= 0 && v.fieldno < t->fieldcount) {
            const FieldDesc &field = t->fields[v.fieldno];
            if (v.form == PUT_TEXT || field_codec(field.type).store == store_text) {
                succeed();
                const bool cut = place_text(static_cast<const char *>(v.value), v.length, field.width(),
                                            t->recbuf + field.offset());
                if (statuses) statuses[i] = cut ? DW_TRUNCATED : 0;
                if (cut) warned = DW_TRUNCATED;
                continue;
            }
        }
        const int16_t status = store_value(t, table, v);
        if (statuses) statuses[i] = status;
        if (status < 0) return status;  // its sites traced it, as the single put's do
        if (status > 0) warned = status;
    }
    return warned != 0 ? warn(warned) : succeed();
}
TABDB_EXPORT(dfputvals);

}  // extern "C"
