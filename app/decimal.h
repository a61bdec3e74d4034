// Decimal text to double, by one fixed rule and the same in every locale:
// leading white space (space, tab, line feed, vertical tab, form feed,
// carriage return) is skipped, then the longest prefix that forms a decimal
// number is read: an optional sign, digits with an optional point (at least
// one digit), and an optional exponent, one of the letters E, e, D or d with
// an optional sign and at least one digit.  So 1D2 is 100.  Without such a
// prefix (the empty text too) the value is 0; there is no hexadecimal, inf
// or nan.  The conversion rounds correctly.
#ifndef TABLOAD_DECIMAL_H
#define TABLOAD_DECIMAL_H

#include <string_view>

namespace tabload {

double decimal_value(std::string_view text);

}  // namespace tabload

#endif
