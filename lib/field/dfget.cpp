// dfget, dfgets, dfgetno, dfgetsno: one field of the current record buffer
// back into a caller's value, through the one decoder dffetch and the
// decoders of the field-type table.  Nothing is read from the file here.
#include <cstdlib>
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dfget"};

bool all_blank(const uint8_t *at, size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (at[i] != kBlank) return false;
    return true;
}

// Copies a text and its NUL into a destination of `room` bytes, cut to fit.
void put_text(char *dest, size_t room, const char *text, size_t length) {
    if (room == 0) return;
    if (length >= room) length = room - 1;
    std::memcpy(dest, text, length);
    dest[length] = '\0';
}

// The blank text of a date in the format: as many blanks as its dates have
// characters.
int16_t put_blank_date(char *dest, size_t room, int16_t format) {
    const DateFormat *f = date_format(format);
    const size_t length = f ? size_t(date_text_length(*f)) : size_t(kStoredDateLength);
    char blanks[kDateTextMax];
    std::memset(blanks, kBlank, sizeof blanks);
    put_text(dest, room, blanks, length < sizeof blanks ? length : sizeof blanks);
    return status_so_far();
}

}  // namespace

// C, and every text get: the W stored characters and a NUL.
int16_t fetch_text(void *dest, size_t, const FieldDesc &field, const uint8_t *at, int16_t) {
    char *out = static_cast<char *>(dest);
    const size_t width = field.width();
    std::memcpy(out, at, width);
    out[width] = '\0';
    return status_so_far();
}

// D: the stored eight digits written in the caller's format.  The first
// eight characters of the field are the date; a field narrower than 8 (only
// in files written elsewhere) holds no readable date unless it is blank.
int16_t fetch_date(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                   int16_t format) {
    char *out = static_cast<char *>(dest);
    const size_t width = field.width();
    if (all_blank(at, width)) return put_blank_date(out, room, format);

    char stored[kStoredDateLength + 1];
    const size_t length = width < size_t(kStoredDateLength) ? width : size_t(kStoredDateLength);
    std::memcpy(stored, at, length);
    stored[length] = '\0';
    int16_t year = 0, month = 0, day = 0;
    const int16_t read = cds2i(&year, &month, &day, stored, kStoredDateFormat);
    if (read < 0) return relay(kModule, 393);
    if (read == DW_BLANKDATE) {
        succeed();  // the blank date is no warning of the get
        return put_blank_date(out, room, format);
    }
    char text[kDateTextMax + 1];
    if (cdi2s(text, format, year, month, day) < 0) return relay(kModule, 393);
    put_text(out, room, text, std::strlen(text));
    return status_so_far();
}

// L: 1 or 0 for the ten known bytes, '?' for a blank field; any other byte
// leaves the destination as it was.
int16_t fetch_logical(void *dest, size_t, const FieldDesc &field, const uint8_t *at, int16_t) {
    uint8_t *out = static_cast<uint8_t *>(dest);
    if (all_blank(at, field.width())) {
        *out = kLogicalBlank;
        return status_so_far();
    }
    bool truth = false;
    if (logical_value(at[0], &truth)) *out = truth ? 1 : 0;
    return status_so_far();
}

// M: the stored digits as a signed 32-bit number: blanks and tabs skipped,
// an optional sign, then digits up to the first other character, all within
// the field's width.  Digits beyond 32 bits wrap, as they always have.
int16_t fetch_memo(void *dest, size_t, const FieldDesc &field, const uint8_t *at, int16_t) {
    const size_t width = field.width();
    size_t i = 0;
    while (i < width && (at[i] == ' ' || at[i] == '\t')) ++i;
    bool negative = false;
    if (i < width && (at[i] == '+' || at[i] == '-')) negative = at[i++] == '-';
    uint32_t number = 0;
    for (; i < width && at[i] >= '0' && at[i] <= '9'; ++i) number = number * 10u + (at[i] - '0');
    if (negative) number = 0u - number;
    const int32_t value = int32_t(number);
    std::memcpy(dest, &value, sizeof value);
    return status_so_far();
}

// N and F: the stored text read as a double.  A blank field, and a field
// whose text does not begin with a number, give 0.0.
int16_t fetch_number(void *dest, size_t, const FieldDesc &field, const uint8_t *at, int16_t) {
    double value = 0.0;
    const size_t width = field.width() <= kNarrowWidthMax ? field.width() : kNarrowWidthMax;
    if (!all_blank(at, width)) {
        char text[kNarrowWidthMax + 1];
        std::memcpy(text, at, width);
        text[width] = '\0';
        char *end = nullptr;
        const double read = std::strtod(text, &end);
        if (end != text) value = read;
    }
    std::memcpy(dest, &value, sizeof value);
    return status_so_far();
}

int16_t dffetch(TableControl *t, void *dest, int16_t fieldno, char type) {
    if (!dest) return fail(kModule, 341, DE_NULLARG);
    return fetch_field(t, fieldno, dest, kRoomAsDocumented, type == kTextCodec.letter, datefmt);
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dfgetno(int16_t table, int16_t fieldno, void *value) {
    TableControl *t = verified_field(table, fieldno);
    if (!t) return relay(kModule, 115);
    return dffetch(t, value, fieldno, char(t->fields[fieldno].type));
}
TABDB_EXPORT(dfgetno);

int16_t dfgetsno(int16_t table, int16_t fieldno, char *text) {
    TableControl *t = verified_field(table, fieldno);
    if (!t) return relay(kModule, 169);
    return dffetch(t, text, fieldno, kTextCodec.letter);
}
TABDB_EXPORT(dfgetsno);

int16_t dfget(int16_t table, const char *name, void *value) {
    int16_t fieldno = 0;
    if (dfnam2no(table, &fieldno, name) < 0) return relay(kModule, 231);
    if (dfver(table, fieldno) < 0) return relay(kModule, 234);
    TableControl *t = current_table();
    return dffetch(t, value, fieldno, char(t->fields[fieldno].type));
}
TABDB_EXPORT(dfget);

int16_t dfgets(int16_t table, const char *name, char *text) {
    int16_t fieldno = 0;
    if (dfnam2no(table, &fieldno, name) < 0) return relay(kModule, 289);
    if (dfver(table, fieldno) < 0) return relay(kModule, 292);
    return dffetch(current_table(), text, fieldno, kTextCodec.letter);
}
TABDB_EXPORT(dfgets);

}  // extern "C"
