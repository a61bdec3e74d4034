// The input scan: when the output table does not exist yet, the input is
// read once to infer its schema: the largest number of fields on a line,
// and every value moves its field's type (N, C, D or L), width and
// decimals, by the default rules or, under -m, by the modern ones.  Under
// -H the first line names the fields and moves none.  The schema holds
// every value the scan met: a table created from it never refuses or cuts
// a value of its input (under -m, stored by the -m value forms).
#ifndef TABLOAD_SCAN_H
#define TABLOAD_SCAN_H

#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "field_list.h"
#include "progress.h"
#include "record_reader.h"
#include "transcode.h"

namespace tabload {

// QuoteOpen: under -m the input ends inside a quoted field (the reader
// says where it opened).
enum class ScanStatus { Done, NoMemory, ReadError, QuoteOpen };

// How the default rules' scan of a regular file is split: into chunks at
// line ends, scanned at once by a few threads, their results put together
// in the input's order into exactly what one pass gives.  The defaults
// suit the converter; tests ask for tiny chunks.
struct ScanChunking {
    bool enabled = true;
    uint64_t smallest_input = 4u << 20;  // a smaller input is scanned in one pass
    uint64_t chunk_bytes = 0;            // 0: a few chunks a thread
    unsigned threads = 0;                // 0: the machine's, at most kMostScanThreads
};
inline constexpr unsigned kMostScanThreads = 8;

// What the options ask of the scan beyond the default.
struct ScanChoices {
    bool header = false;  // -H: the first record names the fields and is no record
    bool modern = false;  // -m: the modern rules of types and widths
    bool decimal_comma = false;  // -m: 1,50 is a number, as 1.50
    // When set, every value is measured as this converts it (a character
    // it cannot convert counts as the '?' that may stand for it).
    Transcoder *transcoder = nullptr;
    // When set, each field's width before it is clamped to what a
    // FieldSpec holds, for a refusal to name.
    AppArray<int64_t> *widths = nullptr;
    // -m: a character column wider than this becomes a memo field (M),
    // whose values go to the memo file; 0 for none.
    int64_t memo_above = 0;
    // --progress: told of the records the scan reads.
    Progress *progress = nullptr;
    ScanChunking chunking = {};
};

// Reads the input's records from its start to its end and gives the
// field list in fields, one per field of the longest record (the header's
// too under -H; empty when the scan fails).  The listing is printed unless
// silent.  The reader reads as -m does or not; the choices only say which
// rules of types apply.
ScanStatus scan_input(RecordReader &input, bool silent, FieldList &fields);
// The same with the choices; under -m also the line of each field's
// longest value (0: the field has none) in longest_lines, for a refusal
// of the table to name.
ScanStatus scan_input(RecordReader &input, bool silent, const ScanChoices &choices, FieldList &fields,
                      AppArray<int64_t> &longest_lines);

// The listing the scan prints of a field list: one line a field, with its
// name, type, width and decimals.
void print_field_listing(const FieldList &fields);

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
// The same, with where the point is among the digits, after a minus
// (npos: the text has none).
int check_number_text(std::string_view value, size_t &point);

}  // namespace tabload

#endif
