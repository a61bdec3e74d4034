#include "number_field.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"

namespace tabload {

namespace {

// The digits of a number's text as one run, int_digits then frac_digits,
// with the point after the first `point` of them; every position outside
// the run is a zero.
class Digits {
public:
    explicit Digits(const DecimalText &number)
        : int_(number.int_digits),
          frac_(number.frac_digits),
          length_(int64_t(int_.size() + frac_.size())),
          point_(int64_t(int_.size()) + number.exponent) {}

    char at(int64_t i) const {
        if (i < 0 || i >= length_) return '0';
        return size_t(i) < int_.size() ? int_[size_t(i)] : frac_[size_t(i) - int_.size()];
    }
    int64_t length() const { return length_; }
    int64_t point() const { return point_; }
    // The first nonzero digit, or the length when there is none.
    int64_t first_nonzero() const {
        for (int64_t i = 0; i < length_; ++i)
            if (at(i) != '0') return i;
        return length_;
    }
    bool nonzero_from(int64_t from) const {
        for (int64_t i = from < 0 ? 0 : from; i < length_; ++i)
            if (at(i) != '0') return true;
        return false;
    }

private:
    std::string_view int_, frac_;
    int64_t length_;
    int64_t point_;  // digits before the point, the exponent applied
};

}  // namespace

bool counts_more_digits(const DecimalText &number, int decimals) {
    const Digits digits(number);
    const int64_t lead = digits.first_nonzero();
    const int64_t significant = digits.length() - lead;
    const bool zero = lead == digits.length();
    const int64_t integer = !zero && digits.point() > lead ? digits.point() - lead : 0;
    return significant > kDoubleDigits || integer + decimals > kDoubleDigits;
}

FieldText field_text(const DecimalText &number, size_t width, int decimals, char *out) {
    if (decimals < 0) decimals = 0;
    const Digits digits(number);
    const int64_t point = digits.point();
    const int64_t lead = digits.first_nonzero();
    // Integer digits as written: at least the one zero of a fraction (or of
    // a zero, whatever its exponent).
    const bool zero = lead == digits.length();
    const int64_t integer = !zero && point > lead ? point - lead : 1;
    const int64_t length = (number.negative ? 1 : 0) + integer + (decimals > 0 ? 1 + decimals : 0);
    if (length > int64_t(width)) return FieldText::TooLarge;

    const bool rounded = digits.nonzero_from(point + decimals);
    int carry = digits.at(point + decimals) >= '5' ? 1 : 0;

    // From the right: the decimals, the point, the integer digits.
    char *p = out + width;
    *p = '\0';
    auto put = [&](char c) { *--p = c; };
    auto put_digit = [&](char c) {
        int d = (c - '0') + carry;
        carry = d > 9 ? 1 : 0;
        put(char('0' + (carry ? d - 10 : d)));
    };
    for (int64_t i = point + decimals - 1; i >= point; --i) put_digit(digits.at(i));
    if (decimals > 0) put('.');
    for (int64_t i = point - 1; i >= point - integer; --i) put_digit(digits.at(i));
    // A carry out of the first digit is one more digit, and one more
    // character than was counted.
    if (carry) {
        if (length + 1 > int64_t(width)) return FieldText::TooLarge;
        put('1');
    }
    if (number.negative) put('-');
    std::memset(out, ' ', size_t(p - out));
    return rounded ? FieldText::Rounded : FieldText::Exact;
}

bool lay_out_plain(std::string_view value, size_t width, int decimals, char *out) {
    const size_t n = value.size();
    if (n == 0 || n > width || decimals < 0) return false;
    const char *const p = value.data();
    const auto digit = [](char c) { return unsigned(c) - unsigned('0') < 10u; };
    size_t i = p[0] == '-' ? 1 : 0;
    const size_t int_from = i;
    while (i < n && digit(p[i])) ++i;
    const size_t int_digits = i - int_from;
    if (int_digits == 0 || (int_digits > 1 && p[int_from] == '0')) return false;
    const size_t places = size_t(decimals);
    const bool point = i < n;
    size_t frac_digits = 0;
    if (point) {
        // A point stays only where the field has decimals.
        if (p[i] != '.' || places == 0) return false;
        const size_t frac_from = ++i;
        while (i < n && digit(p[i])) ++i;
        if (i != n) return false;
        frac_digits = n - frac_from;
    }
    // No more decimals than the field's, which are padded with zeros;
    // then the digits are within what a double holds (needs_decimal_text)
    // when the integer digits and the field's decimals are.
    if (frac_digits > places || int_digits + places > size_t(kDoubleDigits)) return false;
    const size_t added = (places > 0 && !point ? 1 : 0) + (places - frac_digits);
    if (n + added > width) return false;
    char *at = out + (width - n - added);
    fill_short(out, ' ', width - n - added);
    copy_short(at, p, n);
    at += n;
    if (places > 0 && !point) *at++ = '.';
    fill_short(at, '0', places - frac_digits);
    return true;
}

bool written_field_text(const DecimalText &number, size_t width, int decimals, char *out) {
    if (!lay_out_written(number, width, decimals, out)) return false;
    out[width] = '\0';
    return true;
}

bool lay_out_written(const DecimalText &number, size_t width, int decimals, char *out) {
    if (number.exponent != 0 || decimals < 0 || number.frac_digits.size() > size_t(decimals)) return false;
    std::string_view integer = number.int_digits;
    size_t lead = 0;
    while (lead < integer.size() && integer[lead] == '0') ++lead;
    integer.remove_prefix(lead);
    // At least the one zero of a fraction or of a zero.
    const size_t integer_length = integer.empty() ? 1 : integer.size();
    const size_t places = size_t(decimals);
    const size_t length = (number.negative ? 1 : 0) + integer_length + (places > 0 ? 1 + places : 0);
    if (length > width) return false;

    char *p = out;
    fill_short(p, ' ', width - length);
    p += width - length;
    // A negative zero keeps its minus, as the put of -0.0 does.
    if (number.negative) *p++ = '-';
    if (integer.empty()) *p++ = '0';
    copy_short(p, integer.data(), integer.size());
    p += integer.size();
    if (places > 0) {
        *p++ = '.';
        copy_short(p, number.frac_digits.data(), number.frac_digits.size());
        p += number.frac_digits.size();
        fill_short(p, '0', places - number.frac_digits.size());
        p += places - number.frac_digits.size();
    }
    return true;
}

}  // namespace tabload
