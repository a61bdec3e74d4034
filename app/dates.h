// The calendar the converter's date tests use, and the date forms the
// loader and the -m scan read besides the library's date format.
#ifndef TABLOAD_DATES_H
#define TABLOAD_DATES_H

#include <cstdint>
#include <string_view>

namespace tabload {

// Days in the month (1 to 12) of the Gregorian year; 0 for another month.
int month_length(int year, int month);

// A stored date: eight digits, year, month and day, and a NUL.
using StoredDate = char[9];

// Which reads take a date form, as bits.
enum DateUse : uint8_t {
    kDateLoad = 1,         // a D field, besides the library's date format
    kDateModernScan = 2,   // -m: a value that makes a column D
    kDateModernLoad = 4,   // -m: a D field, in place of the library's date format
};

// When the text is exactly one of the date forms the use takes and names a
// date of the Gregorian calendar in the years 1 to 9999: true, with its
// eight digits in stored.
bool read_date(std::string_view text, uint8_t use, StoredDate &stored);

// YYYY-MM-DD or YYYYMMDD: the forms a D field takes besides the library's.
inline bool iso_date(std::string_view text, StoredDate &stored) { return read_date(text, kDateLoad, stored); }

}  // namespace tabload

#endif
