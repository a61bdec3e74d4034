// Decimal texts, by one fixed rule and the same in every locale: an
// optional sign, digits with an optional point (at least one digit), and an
// optional exponent, one of the letters E, e, D or d with an optional sign
// and at least one digit.  So 1D2 is 100; there is no hexadecimal, inf or
// nan.  White space is space, tab, line feed, vertical tab, form feed and
// carriage return.
#ifndef TABLOAD_DECIMAL_H
#define TABLOAD_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabload {

// A decimal number's text taken apart: the value is the digits, the point
// after int_digits, times ten to the exponent.
struct DecimalText {
    bool negative = false;
    std::string_view int_digits;   // before the point, leading zeros kept
    std::string_view frac_digits;  // after it
    int64_t exponent = 0;          // held within +-2^50: beyond, it decides alone
};

// Reads the longest prefix of the text that forms a decimal number, after
// leading white space.  The characters read, white space included; 0 when
// no number starts there.
size_t read_decimal(std::string_view text, DecimalText &number);

// The number's value, rounded correctly.
double decimal_value(const DecimalText &number);

// The value of the longest decimal prefix after leading white space; 0
// without one (the empty text too).
double decimal_value(std::string_view text);

// What a value for a number field holds: nothing but white space (or
// nothing at all), a decimal number with white space around it at most, or
// anything else.  For a number, its parts in number and its value in value;
// the one pass over the text that every value of a number field takes.
enum class NumberKind : uint8_t { Blank, Number, NotANumber };
NumberKind read_number(std::string_view text, DecimalText &number, double &value);
// The same without the value, for a caller that may not need it (then
// decimal_value(number) gives it).
NumberKind read_number(std::string_view text, DecimalText &number);

// The text without the white space around it: empty for a blank text.
std::string_view trim_white(std::string_view text);

}  // namespace tabload

#endif
