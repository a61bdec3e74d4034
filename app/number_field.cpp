#include "number_field.h"

#include <algorithm>
#include <bit>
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

namespace {

// One bit per byte of the word, in byte order: set for a byte that is no
// digit.  A byte is a digit when its high nibble is 3 and adding 6 keeps
// it so; a carry out of a byte that is no digit can only change the bytes
// after it, and no bit after the first set one is read.
template <class Word>
unsigned nondigit_bits(Word word) {
    constexpr Word kOnes = Word(0x0101010101010101ull);
    constexpr Word kHighNibbles = kOnes * 0xF0, kThrees = kOnes * 0x30, kLow7 = kOnes * 0x7F;
    const Word off = ((word & kHighNibbles) ^ kThrees) | (((word + kOnes * 6) & kHighNibbles) ^ kThrees);
    const Word flags = (((off & kLow7) + kLow7) | off) & ~kLow7;  // the high bit of each nonzero byte
    // The high bits gathered into the top byte, byte i's as bit i.
    return unsigned((uint64_t(flags >> 7) * 0x0102040810204080ull) >> 56) & ((1u << sizeof(Word)) - 1);
}

// Bit i set for byte i of the text that is no digit, for texts of up to 16
// bytes: two overlapping words or half-words, or byte by byte.
unsigned nondigit_mask(const char *p, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 8) {
            uint64_t head, tail;
            std::memcpy(&head, p, 8);
            std::memcpy(&tail, p + n - 8, 8);
            return nondigit_bits(head) | nondigit_bits(tail) << (n - 8);
        }
        if (n >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + n - 4, 4);
            return nondigit_bits(head) | nondigit_bits(tail) << (n - 4);
        }
    }
    unsigned mask = 0;
    for (size_t i = 0; i < n; ++i) mask |= (unsigned(p[i]) - unsigned('0') < 10u ? 0u : 1u) << i;
    return mask;
}

}  // namespace

bool lay_out_plain(std::string_view value, size_t width, int decimals, char *out) {
    const size_t n = value.size();
    // An N or F field is at most 255 wide; a value of more than 16 bytes
    // takes the general road.
    constexpr size_t kWidest = 255;
    if (n == 0 || n > width || n > 16 || width > kWidest || decimals < 0 || size_t(decimals) > kWidest) return false;
    const char *const p = value.data();
    const size_t int_from = p[0] == '-' ? 1 : 0;
    // The bytes that are no digit, after the minus, and one past the end.
    const unsigned others = (nondigit_mask(p, n) & ~((1u << int_from) - 1)) | 1u << n;
    const size_t int_to = size_t(std::countr_zero(others));
    const size_t int_digits = int_to - int_from;
    if (int_digits == 0 || (int_digits > 1 && p[int_from] == '0')) return false;
    const size_t places = size_t(decimals);
    const bool point = int_to < n;
    size_t frac_digits = 0;
    if (point) {
        // A point stays only where the field has decimals; digits follow it
        // to the end.
        if (p[int_to] != '.' || places == 0 || std::countr_zero(others >> (int_to + 1)) != int(n - int_to - 1))
            return false;
        frac_digits = n - int_to - 1;
    }
    // No more decimals than the field's, which are padded with zeros;
    // then the digits are within what a double holds (needs_decimal_text)
    // when the integer digits and the field's decimals are.
    if (frac_digits > places || int_digits + places > size_t(kDoubleDigits)) return false;
    const size_t zeros = places - frac_digits;  // at most 15, as the test above says
    const size_t length = n + (places > 0 && !point ? 1 : 0) + zeros;
    if (length > width) return false;
    const size_t pad = width - length;
    fill_short(out, ' ', pad);
    char *at = out + pad;
    copy_short(at, p, n);
    at += n;
    if (places > 0 && !point) *at++ = '.';
    fill_short(at, '0', zeros & 15);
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
