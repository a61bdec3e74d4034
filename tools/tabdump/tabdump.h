// tabdump: the records of a dBASE table, or its field list, as delimited
// text.  Built on the public tabdb interface only.
#ifndef TABDUMP_H
#define TABDUMP_H

#include <cstdio>
#include <string>
#include <string_view>

namespace tabdump {

// Exit statuses.
constexpr int kStatusOk = 0;
constexpr int kStatusUsage = 1;     // bad command line
constexpr int kStatusTable = 2;     // the library refused the table or a record
constexpr int kStatusOutput = 3;    // standard output could not be written

constexpr char kUsage[] = "Usage: tabdump [-H] [-a] [-d<char>] [-D<dialect>] [-r] [-S] [-y] table.dbf";

// The library's dialect codes.
constexpr int kDialectFirst = 1;
constexpr int kDialectLast = 9;

struct Options {
    bool header = false;           // -H: a first line of field names
    bool deleted = false;          // -a: records marked deleted too
    bool schema = false;           // -S: the field list instead of the records
    bool two_digit_years = false;  // -y: dates as MM/DD/YY instead of YYYY-MM-DD
    bool raw = false;              // -r: every field's stored text as it is (memo block numbers)
    char delimiter = ',';          // -d
    int dialect = 0;               // -D: 1 to 9; 0 lets the table's version byte choose
    std::string path;
};

// Reads the arguments after argv[0].  Options may be grouped (-Ha), -d and -D
// take their value in the same argument or the next, "--" ends the options, and
// options may follow the table's path.  On a bad command line writes the
// reason and the usage line to err and returns false.
bool parse_options(int argc, const char *const *argv, Options &options, std::FILE *err);

// Appends one value to a line of delimited text: as it is, or in double
// quotes with its quotes doubled when it holds the delimiter, a double quote,
// a carriage return or a line feed.
void append_value(std::string &line, std::string_view value, char delimiter);

// The dialect a table is opened in, and what chose it: -D, or else the
// file's first byte, its version byte (-1 when that byte could not be read).
struct DialectChoice {
    int dialect;
    bool forced;
    int version;
};

// Reads the table's version byte and picks the dialect that accepts it:
// -D's when given, 2 for 0x8B, 4 for 0xF5, otherwise 1.
DialectChoice choose_dialect(const Options &options);

// What messages add about the choice, or "" when there is nothing to add:
// for the open, the dialect with the version byte or -D that chose it; for
// later refusals, the dialect -D forced.
std::string open_note(const DialectChoice &choice);
std::string forced_note(const DialectChoice &choice);

// Opens the table shared and read only and writes it to out; messages go to
// err.  Returns the exit status.
int run(const Options &options, std::FILE *out, std::FILE *err);

}  // namespace tabdump

#endif
