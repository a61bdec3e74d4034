// The value forms of -m, which the scan reads to choose a column's type and
// the loader to store a value: logical words and numbers written without an
// exponent or a leading zero (dates are in dates.h).  Under -m a value of
// white space only counts as empty, and the white space around a value is
// no part of a date, a logical word or a number.
#ifndef TABLOAD_MODERN_H
#define TABLOAD_MODERN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabdb.h"

namespace tabload {

// Whether the character, upper-cased (a to z only), is one of the logical
// letters (LOGICAL_LETTERS of tabdb.h: T, F, Y and N).
inline bool is_logical_letter(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return std::string_view(LOGICAL_LETTERS).find(c) != std::string_view::npos;
}

// The letter a logical word stores: T for T, Y, TRUE and YES, F for F, N,
// FALSE and NO, in any case; 0 for any other text.
char logical_word(std::string_view text);

// What a refusal of a logical field says it wants: the letters in either
// case, and under -m (modern) the words too, in any case.
std::string_view logical_refusal(bool modern);

// A number as -m writes it: an optional sign, digits with at most one point
// and at least one digit, no exponent, no leading zero before another
// digit (0 and 0.5 are numbers, 007 and 02134 are not), and at most 15
// significant digits (from the first nonzero digit to the last integer
// digit or the last nonzero decimal: zeros that end the decimals add
// decimals, not digits).  Its shape as a number field stores it: a minus,
// at least one integer digit, then the decimals.
struct NumberShape {
    bool negative;
    int64_t integer_digits;  // at least 1: .5 is stored 0.5
    int64_t decimals;        // digits after the point, as written
};
bool modern_number(std::string_view text, NumberShape &shape);

// --decimal-comma: where the one comma of a text with no point stands
// (1,50 and -0,5 are numbers written with a decimal comma), or npos; a
// text with two commas or a point besides has thousands separators, which
// are no number.
size_t decimal_comma_at(std::string_view text);

// The text with its decimal comma made a point, as the number forms read
// it; any other text as it is.  Texts longer than any number are left as
// they are.
class DecimalPoint {
public:
    std::string_view of(std::string_view text);

private:
    char buf_[64];
};

}  // namespace tabload

#endif
