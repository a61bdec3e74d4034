// The calendar the converter's date tests use, and the date forms the
// loader takes besides the library's date format: the ISO forms, and the
// month/day/four-digit year that the library's format would read as a
// two-digit year (1/2/1993 as 1919).
#ifndef TABLOAD_DATES_H
#define TABLOAD_DATES_H

#include <cstdint>
#include <string_view>

namespace tabload {

// Days in the month (1 to 12) of the Gregorian year; 0 for another month.
int month_length(int year, int month);

// A stored date: eight digits, year, month and day, and a NUL.
using StoredDate = char[9];

// When the text is YYYY-MM-DD or YYYYMMDD, exactly, and names a date of the
// Gregorian calendar in the years 1 to 9999: true, with its eight digits in
// stored.
bool iso_date(std::string_view text, StoredDate &stored);
enum class DateForm : uint8_t { Other, Date, NoDate };
// When the text is M/D/YYYY, exactly (a one- or two-digit month and day, a
// four-digit year, all digits): Date, with its eight digits in stored, when
// it names a date of the Gregorian calendar in the years 1 to 9999, and
// NoDate when it does not.  Other for any other text.
DateForm month_day_year_date(std::string_view text, StoredDate &stored);

}  // namespace tabload

#endif
