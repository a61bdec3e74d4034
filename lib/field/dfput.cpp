// dfput, dfputs, dfputno, dfputsno: a caller's value into one field of the
// current record buffer, through the one encoder dfstore and the encoders of
// the field-type table.  Nothing reaches the file here.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dfput"};

// Widths of fields other than C are a descriptor's length byte.
constexpr size_t kNarrowWidthMax = UINT8_MAX;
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

// ---- Number texts ---------------------------------------------------------------

namespace {

// A double is sign, 11 exponent bits and 52 fraction bits: the value is
// mantissa * 2^exponent, the mantissa an integer below 2^53.
constexpr int kFractionBits = 52;
constexpr int kExponentBias = 1075;  // 1023, and the 52 fraction bits
constexpr int kSubnormalExponent = 1 - kExponentBias;
constexpr uint64_t kFractionMask = (uint64_t(1) << kFractionBits) - 1;

// Powers of ten as 64-bit integers: 10^19 is the last below 2^64.
constexpr int kScaledDecimalsMax = 19;
constexpr std::array<uint64_t, kScaledDecimalsMax + 1> kPowersOfTen = [] {
    std::array<uint64_t, kScaledDecimalsMax + 1> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// Powers of ten that a double holds exactly: 10^22 is the last.
constexpr int kExactPowerMax = 22;
constexpr std::array<double, kExactPowerMax + 1> kExactPowersOfTen = [] {
    std::array<double, kExactPowerMax + 1> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// Integers up to 2^53 are doubles exactly.
constexpr uint64_t kExactIntegerMax = uint64_t(1) << 53;

using Wide = unsigned __int128;

// |value| * 10^decimals rounded to an integer as printf rounds it: from the
// exact binary value, a tie going to the even neighbour.  False when the
// result does not fit 64 bits (or decimals is beyond 19): the caller then
// takes the general conversion.
bool scaled_magnitude(double value, int decimals, uint64_t *scaled) {
    if (decimals < 0 || decimals > kScaledDecimalsMax) return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int(bits >> kFractionBits) & 0x7FF;
    uint64_t mantissa = bits & kFractionMask;
    int exponent = kSubnormalExponent;
    if (biased != 0) {
        mantissa |= uint64_t(1) << kFractionBits;
        exponent = biased - kExponentBias;
    }
    // Below 2^53 * 10^19 < 2^117: the product is exact in 128 bits.
    const Wide product = Wide(mantissa) * kPowersOfTen[size_t(decimals)];
    if (exponent >= 0) {
        if (exponent >= 64 || (product >> (64 - exponent)) != 0) return false;
        *scaled = uint64_t(product << exponent);
        return true;
    }
    const int shift = -exponent;
    if (shift >= 128) {  // the product is below half of 2^shift: rounds to 0
        *scaled = 0;
        return true;
    }
    const Wide whole = product >> shift;
    const Wide rest = product - (whole << shift);
    const Wide half = Wide(1) << (shift - 1);
    const Wide rounded = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
    if ((rounded >> 64) != 0) return false;
    *scaled = uint64_t(rounded);
    return true;
}

// Copies the digits behind `width - length` blanks, with a NUL; -1 when text
// and NUL do not fit the room.
int right_aligned(char *text, size_t room, const char *digits, size_t length, int width) {
    const size_t pad = width > 0 && size_t(width) > length ? size_t(width) - length : 0;
    if (pad + length >= room) return -1;
    std::memset(text, ' ', pad);
    std::memcpy(text + pad, digits, length);
    text[pad + length] = '\0';
    return int(pad + length);
}

// Two decimal digits at a time, "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = char('0' + i / 10);
        pairs[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}();

// Writes `count` digits of n (leading zeros included) in front of `end`.
char *put_digits(char *end, uint64_t &n, int count) {
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[size_t(n % 100) * 2], 2);
        n /= 100;
    }
    if (count == 1) {
        *--end = char('0' + n % 10);
        n /= 10;
    }
    return end;
}

}  // namespace

// The fast road covers what fields hold (up to 19 decimals, values whose
// scaled magnitude fits 64 bits) with exact integer arithmetic; everything
// else goes through to_chars, which rounds exactly as printf does too.  On
// the fast road the value read back is the scaled integer over the power
// of ten, one correctly rounded division when both are exact doubles.
int format_fixed(char *text, size_t room, double value, int width, int decimals,
                 double *reads_as) {
    uint64_t scaled = 0;
    if (std::isfinite(value) && scaled_magnitude(value, decimals, &scaled)) {
        const bool negative = std::signbit(value);  // printf keeps the sign of -0.00
        if (reads_as && scaled <= kExactIntegerMax) {
            const double magnitude = double(scaled) / kExactPowersOfTen[size_t(decimals)];
            *reads_as = negative ? -magnitude : magnitude;
            reads_as = nullptr;
        }
        // A sign, 20 integer digits, the point and 19 decimals.
        char digits[1 + 20 + 1 + kScaledDecimalsMax];
        char *const end = digits + sizeof digits;
        char *p = put_digits(end, scaled, decimals);
        if (decimals > 0) *--p = '.';
        do p = put_digits(p, scaled, scaled >= 10 ? 2 : 1);
        while (scaled != 0);
        if (negative) *--p = '-';
        const int length = right_aligned(text, room, p, size_t(end - p), width);
        if (reads_as && length >= 0) *reads_as = read_fixed(text, size_t(length));
        return length;
    }
    char digits[kNumberTextMax];
    const auto r = decimals >= 0
        ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals)
        : std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return -1;
    const int length = right_aligned(text, room, digits, size_t(r.ptr - digits), width);
    if (reads_as && length >= 0) *reads_as = read_fixed(text, size_t(length));
    return length;
}

// A text of format_fixed: blanks, an optional minus, digits and an optional
// point and decimals.  When the digits make an integer up to 2^53 and the
// decimals are at most 22, both it and the power of ten are exact doubles
// and one division rounds correctly; every other text goes to from_chars.
double read_fixed(const char *text, size_t length) {
    const char *p = text;
    const char *const end = text + length;
    while (p < end && *p == ' ') ++p;
    const char *const number = p;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    int count = 0;
    int decimals = -1;  // digits after the point, once one was met
    for (; p < end; ++p) {
        if (*p == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (*p < '0' || *p > '9' || count == kScaledDecimalsMax) break;
        digits = digits * 10 + uint64_t(*p - '0');
        ++count;
        if (decimals >= 0) ++decimals;
    }
    if (p == end && count > 0 && digits <= kExactIntegerMax && decimals <= kExactPowerMax) {
        const double magnitude =
            decimals > 0 ? double(digits) / kExactPowersOfTen[size_t(decimals)] : double(digits);
        return negative ? -magnitude : magnitude;
    }
    double value = 0;
    std::from_chars(number, end, value, std::chars_format::fixed);
    return value;
}

// C, and every text put: left-aligned, blank-padded, cut to the width.
int16_t store_text(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                   int16_t) {
    const char *text = static_cast<const char *>(value);
    const size_t width = field.width();
    size_t length = strnlen(text, width + 1 < extent ? width + 1 : extent);
    if (length > width) {
        derrno = DW_TRUNCATED;
        length = width;
    }
    // The text may lie in the record buffer itself: copy before blanking.
    std::memmove(at, text, length);
    std::memset(at + length, kBlank, width - length);
    return derrno;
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
        return derrno;
    }
    int16_t year = 0, month = 0, day = 0;
    const int16_t read = cds2i(&year, &month, &day, text, format);
    if (read == DW_BLANKDATE) {
        std::memset(at, kBlank, width);
        derrno = 0;
        return 0;
    }
    if (read < 0) return relay(kModule, 395);
    char digits[kDateTextMax + 1];
    if (cdi2s(digits, kStoredDateFormat, year, month, day) < 0) return relay(kModule, 395);

    const size_t length = width < size_t(kStoredDateLength) ? width : size_t(kStoredDateLength);
    std::memcpy(at, digits, length);
    std::memset(at + length, kBlank, width - length);
    if (length < size_t(kStoredDateLength)) derrno = DW_TRUNCATED;
    return derrno;
}

// L: the first byte decides; only the field's first byte is written.
int16_t store_logical(const void *value, size_t, const FieldDesc &, uint8_t *at, int16_t) {
    bool truth = false;
    if (!logical_value(*static_cast<const uint8_t *>(value), &truth))
        return fail(kModule, 422, DE_VALUE);
    at[0] = truth ? kLogicalTrue : kLogicalFalse;
    return derrno;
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
    return derrno;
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
    if (rounded) derrno = DW_ROUNDED;
    return derrno;
}

int16_t dfstore(const void *value, int16_t fieldno, char type) {
    if (!value) return fail(kModule, 352, DE_NULLARG);
    const FieldDesc &field = curtable->fields[fieldno];
    return field_codec(uint8_t(type)).store(value, kRoomAsDocumented, field,
                                            curtable->recbuf + field.offset(), datefmt);
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dfputno(int16_t table, int16_t fieldno, const void *value) {
    if (dfver(table, fieldno) < 0) return relay(kModule, 116);
    return dfstore(value, fieldno, char(curtable->fields[fieldno].type));
}
TABDB_EXPORT(dfputno);

int16_t dfputsno(int16_t table, int16_t fieldno, const char *text) {
    if (dfver(table, fieldno) < 0) return relay(kModule, 170);
    return dfstore(text, fieldno, kTextCodec.letter);
}
TABDB_EXPORT(dfputsno);

// The puts by name need no dfver of their own: a number that dfnam2no finds
// names a field of the table it has just selected, which is all that dfver
// checks, so its refusals (sites 240 and 300) cannot follow a found name.
int16_t dfput(int16_t table, const char *name, const void *value) {
    int16_t fieldno = 0;
    if (dfnam2no(table, &fieldno, name) < 0) return relay(kModule, 236);
    return dfstore(value, fieldno, char(curtable->fields[fieldno].type));
}
TABDB_EXPORT(dfput);

int16_t dfputs(int16_t table, const char *name, const char *text) {
    int16_t fieldno = 0;
    if (dfnam2no(table, &fieldno, name) < 0) return relay(kModule, 296);
    return dfstore(text, fieldno, kTextCodec.letter);
}
TABDB_EXPORT(dfputs);

}  // extern "C"
