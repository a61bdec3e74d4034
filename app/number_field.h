// Numbers whose stored text would carry more significant digits than a
// double holds (15).  Such a number goes to its field from its decimal text
// instead of through a double: rounded in decimal to the field's decimals
// (a tie away from zero), in the layout the library's number put gives,
// right-aligned in the field's width with the field's decimals and a minus
// for a negative number (one that rounds to zero too, as -0.00).
#ifndef TABLOAD_NUMBER_FIELD_H
#define TABLOAD_NUMBER_FIELD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal.h"

namespace tabload {

// What a double holds unchanged, digit for digit.
inline constexpr int kDoubleDigits = 15;

// Whether the number goes to a field with these decimals from its text:
// more than 15 significant digits (from the first nonzero digit to the last
// digit written), or more than 15 integer digits and decimals together.
// Looks at the digits themselves only for texts of more than 15 digits, or
// whose integer digits may leave no room for the decimals.
bool counts_more_digits(const DecimalText &number, int decimals);

// The same, cheap for the numbers of every day: on the path of every value
// of a number field.
inline bool needs_decimal_text(const DecimalText &number, int decimals) {
    const int64_t written = int64_t(number.int_digits.size() + number.frac_digits.size());
    const int64_t integer_bound = int64_t(number.int_digits.size()) + (number.exponent > 0 ? number.exponent : 0);
    if (written <= kDoubleDigits && integer_bound + decimals <= kDoubleDigits) return false;
    return counts_more_digits(number, decimals);
}

enum class FieldText : uint8_t {
    Exact,     // the text holds the number exactly
    Rounded,   // digits past the decimals were dropped
    TooLarge,  // the number does not fit the width
};

// The number's field text: width characters and a NUL, in out (room for
// width + 1).  After TooLarge, out holds nothing of use.
FieldText field_text(const DecimalText &number, size_t width, int decimals, char *out);

// The field text of a number as written, when that is the text the put of
// its double would store too: no exponent, no more decimals than the
// field's, and (the caller's part) no more digits than needs_decimal_text
// lets through to the double.  Then the digits themselves are the number
// rounded to the decimals, and the double, read back from that text, is
// the double the number read as: the field's text is the digits laid out
// in place, with no conversion either way.  False, out untouched, for any
// other number and for one whose text does not fit the width: the put of
// the double then stores or refuses it as before.
bool written_field_text(const DecimalText &number, size_t width, int decimals, char *out);
// The same text without the NUL, width bytes at out: laid out in its final
// place, a field of the record buffer.
bool lay_out_written(const DecimalText &number, size_t width, int decimals, char *out);
// The most common case of it in one pass over the value's text, before
// the text is taken apart: a value that starts its field text already (a
// minus or none, integer digits with no leading zero but a lone 0, and
// where the field has decimals a point and up to that many), laid out
// right-aligned in width bytes at out with the point and the zeros the
// decimals want; no more digits than written_field_text takes.  False,
// out untouched, for any other value.
bool lay_out_plain(std::string_view value, size_t width, int decimals, char *out);

}  // namespace tabload

#endif
