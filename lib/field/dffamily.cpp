// The values of the family's types (I, B, Y, T, V, Q, G, P, _NullFlags) and
// of the binary block numbers of Visual FoxPro memo fields, and the one
// place where a put or a get picks the codec of a field: store_field (its
// plain-table path inline in field.h, store_family_field here) and
// fetch_field, which under OPEN_FAMILY also keep the field's bits in
// _NullFlags.
//
// Numbers are stored little-endian whatever the host.  A value a field
// cannot hold is refused with DE_VALUE and the field keeps what it had;
// nothing is wrapped or cut.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dffamily"};

constexpr int64_t kCurrencyScale = 10000;  // Y counts 1/10000s
constexpr int kCurrencyDecimals = 4;
constexpr int32_t kUnixEpochDay = 2440588;  // the Julian day number of 1970-01-01
constexpr uint32_t kDayMillis = 86400000u;
constexpr int kYearMin = 1;
constexpr int kYearMax = 9999;
constexpr unsigned kBitsPerByte = 8;

uint64_t get_le64(const uint8_t *p) { return uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32; }
void put_le64(uint8_t *p, uint64_t v) {
    put_le32(p, uint32_t(v));
    put_le32(p + 4, uint32_t(v >> 32));
}

double read_double(const void *value) {
    double v;
    std::memcpy(&v, value, sizeof v);
    return v;
}
void write_double(void *dest, double v) { std::memcpy(dest, &v, sizeof v); }

// A text within `extent` bytes of the caller's value, without the blanks
// around it, into `out` (at most `room` - 1 characters).  False when it is
// longer than that.
bool take_text(const void *value, size_t extent, char *out, size_t room) {
    const char *text = static_cast<const char *>(value);
    const size_t length = strnlen(text, extent < room ? extent : room);
    if (length >= room) return false;
    size_t first = 0, last = length;
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    std::memcpy(out, text + first, last - first);
    out[last - first] = '\0';
    return true;
}

// A whole text read as a number (blanks around it allowed): false for a
// text with anything else in it.
bool read_number(const char *text, double *value) {
    if (*text == '\0') return false;
    char *end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// The number of a text put: the whole text (blanks around it aside) read
// as a number, 0 for the empty text; anything else is refused at the site.
int16_t text_number(const void *value, size_t extent, double *number, int site) {
    char text[kFamilyTextMax + 1];
    *number = 0;
    if (!take_text(value, extent, text, sizeof text) || (text[0] != '\0' && !read_number(text, number)))
        return fail(kModule, site, DE_VALUE);
    return status_so_far();
}

// A text into a destination of `room` bytes (the documented room when the
// caller is a public get), cut to fit.
void give_text(void *dest, size_t room, const FieldDesc &field, const char *text, size_t length) {
    const size_t most = field.width() > kFamilyTextMax ? field.width() : kFamilyTextMax;
    if (room == kRoomAsDocumented) room = most + 1;
    if (room == 0) return;
    if (length >= room) length = room - 1;
    std::memcpy(dest, text, length);
    static_cast<char *>(dest)[length] = '\0';
}

// ---- Days: Julian day numbers and the civil calendar ----------------------------

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}
void civil_from_days(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool valid_date(int64_t y, unsigned m, unsigned d) {
    if (y < kYearMin || y > kYearMax || m < 1 || m > kMonths || d < 1) return false;
    const unsigned last = kMonthDays[m - 1] + (m == 2 && is_leap_year(int16_t(y)) ? 1 : 0);
    return d <= last;
}

// A stored date-time: its date, or false for a day number outside years 1
// to 9999 or a time past the day.
bool stored_datetime(const uint8_t *at, int64_t *y, unsigned *m, unsigned *d, uint32_t *ms) {
    const int64_t day = int32_t(get_le32(at));
    *ms = get_le32(at + 4);
    civil_from_days(day - kUnixEpochDay, y, m, d);
    return *ms < kDayMillis && valid_date(*y, *m, *d);
}

void put_datetime(uint8_t *at, int64_t y, unsigned m, unsigned d, uint32_t ms) {
    put_le32(at, uint32_t(days_from_civil(y, m, d) + kUnixEpochDay));
    put_le32(at + 4, ms);
}

// Reads "YYYY-MM-DD", then optionally "T" or a blank and "HH:MM:SS" and
// ".mmm" (one to three digits).
bool parse_datetime(const char *text, int64_t *y, unsigned *m, unsigned *d, uint32_t *ms) {
    unsigned year = 0, month = 0, day = 0, h = 0, mi = 0, s = 0, frac = 0;
    int used = 0;
    if (std::sscanf(text, "%4u-%2u-%2u%n", &year, &month, &day, &used) != 3 || used != 10)
        return false;
    const char *rest = text + used;
    if (*rest == 'T' || *rest == ' ') {
        int more = 0;
        if (std::sscanf(rest + 1, "%2u:%2u:%2u%n", &h, &mi, &s, &more) != 3 || more != 8) return false;
        rest += 1 + more;
        if (*rest == '.') {
            int digits = 0;
            ++rest;
            for (; digits < 3 && *rest >= '0' && *rest <= '9'; ++digits, ++rest)
                frac = frac * 10 + unsigned(*rest - '0');
            if (digits == 0) return false;
            for (; digits < 3; ++digits) frac *= 10;
        }
    }
    if (*rest != '\0' || h > 23 || mi > 59 || s > 59 || !valid_date(year, month, day)) return false;
    *y = year;
    *m = month;
    *d = day;
    *ms = ((h * 60 + mi) * 60 + s) * 1000 + frac;
    return true;
}

}  // namespace

// ---- I: a 4-byte signed integer ----------------------------------------------

// A double rounded to the nearest integer (DW_ROUNDED when that changed it);
// one outside the 32 bits, or no finite number, is refused.
int16_t store_integer(const void *value, size_t, const FieldDesc &, uint8_t *at, int16_t) {
    const double given = read_double(value);
    if (!std::isfinite(given)) return fail(kModule, 120, DE_VALUE);
    const double whole = std::round(given);
    if (whole < double(INT32_MIN) || whole > double(INT32_MAX)) return fail(kModule, 122, DE_VALUE);
    put_le32(at, uint32_t(int32_t(whole)));
    if (whole != given) return warn(DW_ROUNDED);
    return status_so_far();
}

int16_t fetch_integer(void *dest, size_t, const FieldDesc &, const uint8_t *at, int16_t) {
    write_double(dest, double(int32_t(get_le32(at))));
    return status_so_far();
}

int16_t store_integer_text(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                           int16_t format) {
    double number = 0;
    if (text_number(value, extent, &number, 135) < 0) return status_so_far();
    return store_integer(&number, sizeof number, field, at, format);
}

int16_t fetch_integer_text(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                           int16_t) {
    char text[kFamilyTextMax + 1];
    const int length = std::snprintf(text, sizeof text, "%d", int(int32_t(get_le32(at))));
    give_text(dest, room, field, text, size_t(length));
    return status_so_far();
}

// ---- B: an 8-byte IEEE double ---------------------------------------------------

int16_t store_double(const void *value, size_t, const FieldDesc &, uint8_t *at, int16_t) {
    const double given = read_double(value);
    if (!std::isfinite(given)) return fail(kModule, 150, DE_VALUE);
    uint64_t bits;
    std::memcpy(&bits, &given, sizeof bits);
    put_le64(at, bits);
    return status_so_far();
}

int16_t fetch_double(void *dest, size_t, const FieldDesc &, const uint8_t *at, int16_t) {
    const uint64_t bits = get_le64(at);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    write_double(dest, v);
    return status_so_far();
}

int16_t store_double_text(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                          int16_t format) {
    double number = 0;
    if (text_number(value, extent, &number, 167) < 0) return status_so_far();
    return store_double(&number, sizeof number, field, at, format);
}

// With the field's decimals when it has some and the text fits, else the
// shortest text that reads back as the same double.
int16_t fetch_double_text(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                          int16_t format) {
    double v = 0;
    fetch_double(&v, sizeof v, field, at, format);
    char text[kFamilyTextMax + 1];
    int length = -1;
    if (field.decimals > 0 && std::isfinite(v)) {
        length = std::snprintf(text, sizeof text, "%.*f", int(field.decimals), v);
        if (length >= int(sizeof text)) length = -1;
    }
    if (length < 0) {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, v);
        length = r.ec == std::errc{} ? int(r.ptr - text) : 0;
    }
    give_text(dest, room, field, text, size_t(length));
    return status_so_far();
}

// ---- Y: currency, an 8-byte count of 1/10000s ------------------------------------

int16_t store_currency(const void *value, size_t, const FieldDesc &, uint8_t *at, int16_t) {
    const double given = read_double(value);
    if (!std::isfinite(given)) return fail(kModule, 190, DE_VALUE);
    const double units = std::round(given * double(kCurrencyScale));
    // 2^63 is exact as a double; the range stops below it.
    if (!(units >= -9223372036854775808.0 && units < 9223372036854775808.0))
        return fail(kModule, 194, DE_VALUE);
    put_le64(at, uint64_t(int64_t(units)));
    if (units / double(kCurrencyScale) != given) return warn(DW_ROUNDED);
    return status_so_far();
}

int16_t fetch_currency(void *dest, size_t, const FieldDesc &, const uint8_t *at, int16_t) {
    write_double(dest, double(int64_t(get_le64(at))) / double(kCurrencyScale));
    return status_so_far();
}

// The text read digit by digit, so that a decimal text is stored exactly: a
// sign, digits, a point and decimals; a fifth decimal and beyond round the
// fourth (half away from zero, DW_ROUNDED).
int16_t store_currency_text(const void *value, size_t extent, const FieldDesc &, uint8_t *at,
                            int16_t) {
    char text[kFamilyTextMax + 1];
    if (!take_text(value, extent, text, sizeof text)) return fail(kModule, 210, DE_VALUE);
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    unsigned __int128 units = 0;
    int digits = 0, decimals = 0;
    bool rounded = false, point = false;
    for (; *p; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') return fail(kModule, 222, DE_VALUE);
        ++digits;
        if (point && decimals == kCurrencyDecimals) {
            if (!rounded && *p >= '5') ++units;
            rounded = rounded || *p != '0';
            continue;
        }
        if (point) ++decimals;
        units = units * 10 + unsigned(*p - '0');
        if (units > (unsigned __int128)(1) << 64) return fail(kModule, 230, DE_VALUE);
    }
    if (digits == 0 && text[0] != '\0') return fail(kModule, 232, DE_VALUE);
    for (; decimals < kCurrencyDecimals; ++decimals) units *= 10;
    const unsigned __int128 limit = negative ? (unsigned __int128)(1) << 63
                                             : ((unsigned __int128)(1) << 63) - 1;
    if (units > limit) return fail(kModule, 236, DE_VALUE);
    const uint64_t magnitude = uint64_t(units);
    put_le64(at, negative ? 0 - magnitude : magnitude);
    if (rounded) return warn(DW_ROUNDED);
    return status_so_far();
}

int16_t fetch_currency_text(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                            int16_t) {
    const int64_t units = int64_t(get_le64(at));
    const uint64_t magnitude = units < 0 ? 0 - uint64_t(units) : uint64_t(units);
    char text[kFamilyTextMax + 1];
    const int length = std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "",
                                     (unsigned long long)(magnitude / kCurrencyScale),
                                     (unsigned long long)(magnitude % kCurrencyScale));
    give_text(dest, room, field, text, size_t(length));
    return status_so_far();
}

// ---- T: a Julian day number and milliseconds since midnight ------------------

// The typed forms are those of D: a date text in the caller's format; the
// time is midnight on a put.  Day 0 is the empty date-time.
int16_t store_datetime(const void *value, size_t extent, const FieldDesc &, uint8_t *at,
                       int16_t format) {
    char text[kDateTextMax + 2];
    if (!take_text(value, extent, text, sizeof text)) return fail(kModule, 260, DE_BADDATE);
    if (text[0] == '\0') {
        std::memset(at, 0, 8);
        return status_so_far();
    }
    int16_t year = 0, month = 0, day = 0;
    const int16_t read = cds2i(&year, &month, &day, text, format);
    if (read < 0) return relay(kModule, 267);
    if (read == DW_BLANKDATE) {
        std::memset(at, 0, 8);
        return succeed();
    }
    if (!valid_date(year, unsigned(month), unsigned(day))) return fail(kModule, 272, DE_BADDATE);
    put_datetime(at, year, unsigned(month), unsigned(day), 0);
    return status_so_far();
}

int16_t fetch_datetime(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                       int16_t format) {
    char *out = static_cast<char *>(dest);
    if (room == kRoomAsDocumented) room = kDateTimeSlot;
    if (get_le32(at) == 0) {
        if (room > 0) out[0] = '\0';
        return status_so_far();
    }
    int64_t y;
    unsigned m, d;
    uint32_t ms;
    if (!stored_datetime(at, &y, &m, &d, &ms)) return fail(kModule, 287, DE_BADDATE);
    char text[kDateTextMax + 1];
    if (cdi2s(text, format, int16_t(y), int16_t(m), int16_t(d)) < 0) return relay(kModule, 289);
    give_text(out, room, field, text, std::strlen(text));
    return status_so_far();
}

int16_t store_datetime_text(const void *value, size_t extent, const FieldDesc &, uint8_t *at,
                            int16_t) {
    char text[kFamilyTextMax + 1];
    if (!take_text(value, extent, text, sizeof text)) return fail(kModule, 297, DE_BADDATE);
    if (text[0] == '\0') {
        std::memset(at, 0, 8);
        return status_so_far();
    }
    int64_t y;
    unsigned m, d;
    uint32_t ms;
    if (!parse_datetime(text, &y, &m, &d, &ms)) return fail(kModule, 305, DE_BADDATE);
    put_datetime(at, y, m, d, ms);
    return status_so_far();
}

// YYYY-MM-DDTHH:MM:SS, and .mmm when the milliseconds are not 0; the empty
// text for day 0.
int16_t fetch_datetime_text(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                            int16_t) {
    char text[kFamilyTextMax + 1];
    int length = 0;
    if (get_le32(at) != 0) {
        int64_t y;
        unsigned m, d;
        uint32_t ms;
        if (!stored_datetime(at, &y, &m, &d, &ms)) return fail(kModule, 318, DE_BADDATE);
        const unsigned secs = ms / 1000;
        length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", int(y), m, d,
                               secs / 3600, secs / 60 % 60, secs % 60);
        if (ms % 1000 != 0)
            length += std::snprintf(text + length, sizeof text - size_t(length), ".%03u", ms % 1000);
    }
    give_text(dest, room, field, text, size_t(length));
    return status_so_far();
}

// ---- G, P and Visual FoxPro M: a 4-byte block number ----------------------------

int16_t store_block(const void *value, size_t, const FieldDesc &, uint8_t *at, int16_t) {
    uint32_t block;
    std::memcpy(&block, value, sizeof block);
    put_le32(at, block);
    return status_so_far();
}

int16_t fetch_block(void *dest, size_t, const FieldDesc &, const uint8_t *at, int16_t) {
    const int32_t block = int32_t(get_le32(at));
    std::memcpy(dest, &block, sizeof block);
    return status_so_far();
}

int16_t store_block_text(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                         int16_t format) {
    char text[kFamilyTextMax + 1];
    if (!take_text(value, extent, text, sizeof text)) return fail(kModule, 345, DE_VALUE);
    uint64_t block = 0;
    const char *end = text + std::strlen(text);
    if (text[0] != '\0') {
        const std::from_chars_result r = std::from_chars(text, end, block);
        if (r.ec != std::errc{} || r.ptr != end || block > UINT32_MAX)
            return fail(kModule, 350, DE_VALUE);
    }
    const uint32_t number = uint32_t(block);
    return store_block(&number, sizeof number, field, at, format);
}

int16_t fetch_block_text(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                         int16_t) {
    char text[kFamilyTextMax + 1];
    const int length = std::snprintf(text, sizeof text, "%u", unsigned(get_le32(at)));
    give_text(dest, room, field, text, size_t(length));
    return status_so_far();
}

// ---- Q and _NullFlags: bytes as they are -------------------------------------

// Q: the bytes up to a NUL, zero-padded; DW_TRUNCATED past the width.
int16_t store_raw(const void *value, size_t extent, const FieldDesc &field, uint8_t *at, int16_t) {
    const char *text = static_cast<const char *>(value);
    const size_t width = field.width();
    const size_t length = strnlen(text, width + 1 < extent ? width + 1 : extent);
    const size_t kept = length > width ? width : length;
    std::memmove(at, text, kept);
    std::memset(at + kept, 0, width - kept);
    if (kept < length) return warn(DW_TRUNCATED);
    return status_so_far();
}

int16_t fetch_raw(void *dest, size_t, const FieldDesc &field, const uint8_t *at, int16_t) {
    std::memcpy(dest, at, field.width());
    static_cast<char *>(dest)[field.width()] = '\0';
    return status_so_far();
}

// ---- The choice of codec, and _NullFlags -----------------------------------------

namespace {

struct NullBits {
    uint8_t *bytes = nullptr;  // the _NullFlags field of recbuf, or nullptr
    bool get(int16_t bit) const {
        return bytes && bit >= 0 && (bytes[bit / kBitsPerByte] >> (bit % kBitsPerByte) & 1) != 0;
    }
    void set(int16_t bit, bool on) const {
        if (!bytes || bit < 0) return;
        const uint8_t mask = uint8_t(1u << (bit % kBitsPerByte));
        uint8_t &byte = bytes[bit / kBitsPerByte];
        byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    }
};

NullBits null_bits(const TableControl *t) {
    if (t->nullflags_plus1 == 0) return {};
    return {t->recbuf + t->fields[t->nullflags_plus1 - 1].offset()};
}

// V and Q: the value as given; one shorter than the width ends in its
// length, and the field's bit says so.
int16_t store_varlength(const TableControl *t, int16_t i, StoreFn store, const void *value,
                        size_t extent, uint8_t *at, int16_t format) {
    const FieldDesc &field = t->fields[i];
    const size_t width = field.width();
    const size_t length = strnlen(static_cast<const char *>(value), width + 1 < extent ? width + 1 : extent);
    if (store(value, extent, field, at, format) < 0) return status_so_far();
    const int16_t bit = t->extras[i].varbit;
    const bool shorter = length < width && bit >= 0;
    if (shorter) {
        std::memset(at + length, 0, width - length);
        at[width - 1] = uint8_t(length);
    }
    null_bits(t).set(bit, shorter);
    return status_so_far();
}

}  // namespace

int16_t store_family_field(TableControl *t, int16_t i, const void *value, size_t extent, bool text,
                           int16_t format) {
    const FieldDesc &field = t->fields[i];
    uint8_t *at = t->recbuf + field.offset();
    const FieldExtra &x = t->extras[i];
    if ((x.flags & kFieldSystem) || int(i) + 1 == t->nullflags_plus1)
        return fail(kModule, 420, DE_FIELDTYPE);
    const FieldCodec &codec = codec_of(t, i);
    const NullBits nulls = null_bits(t);
    if (x.nullbit >= 0 && null_is_text(codec, text) && extent > 0 &&
        *static_cast<const char *>(value) == '\0') {
        std::memset(at, codec.empty_fill, field.width());
        nulls.set(x.nullbit, true);
        nulls.set(x.varbit, false);
        return status_so_far();
    }
    const StoreFn store = text ? (codec.store_text ? codec.store_text : store_text) : codec.store;
    const int16_t status = codec.varlength ? store_varlength(t, i, store, value, extent, at, format)
                                           : store(value, extent, field, at, format);
    if (status >= 0) nulls.set(x.nullbit, false);
    return status;
}

int16_t fetch_field(const TableControl *t, int16_t i, void *dest, size_t room, bool text,
                    int16_t format) {
    const FieldDesc &field = t->fields[i];
    const uint8_t *at = t->recbuf + field.offset();
    if (!t->extras) return (text ? kTextCodec : field_codec(field.type)).fetch(dest, room, field, at, format);

    const FieldExtra &x = t->extras[i];
    const FieldCodec &codec = codec_of(t, i);
    const NullBits nulls = null_bits(t);
    if (nulls.get(x.nullbit)) {
        // The type's empty form: the empty text, 0, a blank logical value.
        if (null_is_text(codec, text)) {
            if (room > 0) static_cast<char *>(dest)[0] = '\0';
        } else if (codec.slot_fixed == kNumberSlot) {
            write_double(dest, 0.0);
        } else if (codec.slot_fixed == kMemoSlot) {
            std::memset(dest, 0, kMemoSlot);
        } else {
            *static_cast<uint8_t *>(dest) = kLogicalBlank;
        }
        return warn(DW_NULL);
    }
    const FetchFn fetch = text ? (codec.fetch_text ? codec.fetch_text : fetch_text) : codec.fetch;
    if (codec.varlength && nulls.get(x.varbit)) {
        // A shorter value: its length is in the last byte, below the width.
        FieldDesc shorter = field;
        const uint8_t length = at[field.width() - 1];
        shorter.set_width(length < field.width() ? length : uint16_t(field.width() - 1));
        return fetch(dest, room, shorter, at, format);
    }
    return fetch(dest, room, field, at, format);
}

}  // namespace tabdb
