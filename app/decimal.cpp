#include "decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tabload {

namespace {

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// An exponent beyond this decides the value by itself (infinity or zero):
// no text that fits in memory has enough digits to bring it back.
constexpr int64_t kExponentCap = int64_t(1) << 50;

// Significant digits kept for the conversion.  A double's halfway points
// have at most 767 significant digits, so the digits past these matter only
// as a sticky nonzero digit, which keeps the rounding right.
constexpr size_t kKeptDigits = 780;

// The fast road: up to 19 digits make an exact 64-bit integer; when it is at
// most 2^53 and the power of ten lies from -22 to 22, both are doubles
// exactly and one multiplication or division rounds correctly, as the
// general conversion does.
constexpr size_t kFastDigits = 19;
constexpr uint64_t kExactIntegerMax = uint64_t(1) << 53;
constexpr int kExactPowerMax = 22;
constexpr std::array<double, kExactPowerMax + 1> kPowersOfTen = [] {
    std::array<double, kExactPowerMax + 1> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// The value of the digits with the power of ten, when the fast road takes
// it; false otherwise.
bool exact_value(std::string_view int_digits, std::string_view frac_digits, int64_t exponent,
                 double *value) {
    if (int_digits.size() + frac_digits.size() > kFastDigits) return false;
    uint64_t digits = 0;
    for (const char c : int_digits) digits = digits * 10 + uint64_t(c - '0');
    for (const char c : frac_digits) digits = digits * 10 + uint64_t(c - '0');
    if (digits == 0) {
        *value = 0.0;
        return true;
    }
    const int64_t power = exponent - int64_t(frac_digits.size());
    if (digits > kExactIntegerMax || power < -kExactPowerMax || power > kExactPowerMax) return false;
    const double whole = double(digits);
    *value = power < 0 ? whole / kPowersOfTen[size_t(-power)] : whole * kPowersOfTen[size_t(power)];
    return true;
}

// The longest decimal prefix after white space; read_decimal's work, inline
// here so that read_number, on the path of every value of a number field,
// makes no call for it.
inline size_t parse_decimal(std::string_view text, DecimalText &number) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    while (p < end && is_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';

    const char *const int_from = p;
    while (p < end && is_digit(*p)) ++p;
    const char *const int_to = p;
    const char *frac_from = p;
    if (p < end && *p == '.') {
        frac_from = ++p;
        while (p < end && is_digit(*p)) ++p;
    }
    if (int_to == int_from && p == frac_from) {
        number = DecimalText{};
        number.negative = negative;
        return 0;
    }
    number.negative = negative;
    number.int_digits = std::string_view(int_from, size_t(int_to - int_from));
    number.frac_digits = std::string_view(frac_from, size_t(p - frac_from));
    number.exponent = 0;

    if (p < end && is_exponent_letter(*p)) {
        const char *q = p + 1;
        bool exp_negative = false;
        if (q < end && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
        if (q < end && is_digit(*q)) {
            int64_t exponent = 0;
            for (; q < end && is_digit(*q); ++q)
                if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
            number.exponent = exp_negative ? -exponent : exponent;
            p = q;
        }
    }
    return size_t(p - begin);
}

// The value when the fast road does not take it: from_chars on the
// significant digits.
double general_value(const DecimalText &number) {
    const bool negative = number.negative;
    std::string_view int_digits = number.int_digits;
    std::string_view frac_digits = number.frac_digits;

    // The significant digits d1 d2 ... and the order k of the magnitude:
    // the value is 0.d1d2... times 10^k.
    const size_t int_lead = int_digits.find_first_not_of('0');
    int64_t order;
    if (int_lead != std::string_view::npos) {
        int_digits.remove_prefix(int_lead);
        order = int64_t(int_digits.size());
    } else {
        const size_t frac_lead = frac_digits.find_first_not_of('0');
        if (frac_lead == std::string_view::npos) return negative ? -0.0 : 0.0;
        int_digits = {};
        frac_digits.remove_prefix(frac_lead);
        order = -int64_t(frac_lead);
    }
    order += number.exponent;
    const double huge = negative ? -HUGE_VAL : HUGE_VAL;
    const double zero = negative ? -0.0 : 0.0;
    if (order > 400) return huge;
    if (order < -400) return zero;

    // "-0.<digits>e<order>", the form from_chars reads.
    char buf[1 + 2 + kKeptDigits + 1 + 1 + 24];
    char *p = buf;
    if (negative) *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    size_t kept = 0;
    bool dropped_nonzero = false;
    for (std::string_view part : {int_digits, frac_digits}) {
        const size_t take = part.size() < kKeptDigits - kept ? part.size() : kKeptDigits - kept;
        if (take > 0) std::memcpy(p, part.data(), take);
        p += take;
        kept += take;
        if (!dropped_nonzero && part.substr(take).find_first_not_of('0') != std::string_view::npos)
            dropped_nonzero = true;
    }
    if (dropped_nonzero) *p++ = '1';
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf, order).ptr;

    double value = 0.0;
    const auto result = std::from_chars(buf, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return order > 0 ? huge : zero;
    return value;
}

inline double value_of(const DecimalText &number) {
    if (double fast = 0.0; exact_value(number.int_digits, number.frac_digits, number.exponent, &fast))
        return number.negative ? -fast : fast;
    return general_value(number);
}

}  // namespace

size_t read_decimal(std::string_view text, DecimalText &number) { return parse_decimal(text, number); }

double decimal_value(const DecimalText &number) { return value_of(number); }

double decimal_value(std::string_view text) {
    DecimalText number;
    return read_decimal(text, number) == 0 ? 0.0 : decimal_value(number);
}

NumberKind read_number(std::string_view text, DecimalText &number, double &value) {
    const NumberKind kind = read_number(text, number);
    if (kind == NumberKind::Number) value = value_of(number);
    return kind;
}

NumberKind read_number(std::string_view text, DecimalText &number) {
    size_t end = parse_decimal(text, number);
    if (end == 0) {
        // No number starts here: blank, or not a number at all.
        for (const char c : text)
            if (!is_space(c)) return NumberKind::NotANumber;
        return NumberKind::Blank;
    }
    while (end < text.size() && is_space(text[end])) ++end;
    if (end != text.size()) return NumberKind::NotANumber;
    return NumberKind::Number;
}

std::string_view trim_white(std::string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && is_space(text[from])) ++from;
    while (to > from && is_space(text[to - 1])) --to;
    return text.substr(from, to - from);
}

}  // namespace tabload
