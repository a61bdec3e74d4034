// The input scan: when the output table does not exist yet, the input is
// read twice to infer its schema.  The first pass finds the largest number
// of fields on a line; the second lets every value move its field's type
// (N, C, D or L), width and decimals.  The schema holds every value the scan
// met: a table created from it never refuses or cuts a value of its input.
#ifndef TABLOAD_SCAN_H
#define TABLOAD_SCAN_H

#include <string_view>

#include "field_list.h"
#include "line_reader.h"

namespace tabload {

enum class ScanStatus { Done, NoMemory, ReadError };

// Reads the input from its start to its end twice and gives the field list
// in fields, one per field of the longest line (empty when the scan fails).
// The listing is printed unless silent.
ScanStatus scan_input(LineReader &input, char delimiter, bool silent, FieldList &fields);

// 0 when the value is a date text: month/day/two-digit year with a one- or
// two-digit month and day, all of them digits, a date that exists in 1900 to
// 1999.  1 otherwise.
int check_date_text(std::string_view value);
// 0 when the six characters MMDDYY are digits and a date of 1900 to 1999.
int check_date_value(std::string_view mmddyy);
// 0 when the value is empty or a number the scan keeps numeric: an optional
// leading '-', digits with at most one '.', at least one digit, and at most
// 15 significant digits (from the first nonzero digit to the last digit).
// 1 otherwise.
int check_number_text(std::string_view value);

}  // namespace tabload

#endif
