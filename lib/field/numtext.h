// The number text engine of the N and F puts (numtext.cpp): the bytes of
// "%*.*f" for a double, and the double strtod reads from such a text.
#ifndef TABDB_FIELD_NUMTEXT_H
#define TABDB_FIELD_NUMTEXT_H

#include <cfloat>
#include <cstddef>
#include <cstdint>

namespace tabdb {

// The longest text "%W.Df" makes of a double: a sign, the integer digits of
// the largest double, the point and the decimals, or the width when that is
// more; and the NUL.
constexpr size_t kNumberTextMax = 1 + (DBL_MAX_10_EXP + 1) + 1 + UINT8_MAX + 1;

// The text snprintf(text, room, "%*.*f", width, decimals, value) writes, the
// same bytes: rounded to the decimals from the exact binary value (ties to
// even), right-aligned in at least the width (0 or more).  Returns the length, or -1
// when the text and its NUL do not fit the room.  With reads_as, also the
// value strtod reads back from the text.
int format_fixed(char *text, size_t room, double value, int width, int decimals,
                 double *reads_as = nullptr);
// The value strtod reads from a text of format_fixed (correctly rounded).
double read_fixed(const char *text, size_t length);

}  // namespace tabdb

#endif
