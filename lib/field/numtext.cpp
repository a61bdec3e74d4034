// The number texts of N and F fields: a double as the fixed-point text
// "%*.*f" writes, and such a text back as the double strtod reads; exact
// integer arithmetic on the common road, to_chars and from_chars elsewhere.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "field/numtext.h"

namespace tabdb {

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

}  // namespace tabdb
