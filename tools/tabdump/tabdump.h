// tabdump: the records of a dBASE table, or its field list, as delimited
// text.  Built on the public tabdb interface only.
#ifndef TABDUMP_H
#define TABDUMP_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "encodings.h"

namespace tabdump {

// Exit statuses.
constexpr int kStatusOk = 0;
constexpr int kStatusUsage = 1;     // bad command line
constexpr int kStatusTable = 2;     // the library refused the table or a record
constexpr int kStatusOutput = 3;    // standard output could not be written

struct Options {
    bool header = false;           // -H: a first line of field names
    bool deleted = false;          // -a: records marked deleted too
    bool schema = false;           // -S: the field list instead of the records
    bool two_digit_years = false;  // -y: dates as MM/DD/YY instead of YYYY-MM-DD
    bool raw = false;              // -r: every field's stored text, nothing read as NULL or converted
    char delimiter = ',';          // -d
    int dialect = 0;               // -D: a dialect of the library; 0 lets the table's version byte choose
    // -e: the encoding the text is written in, converted from the one the
    // table declares; null: as stored.
    const tabload::Encoding *encoding = nullptr;
    std::string path;
};

// ---- The command line (options.cpp) ----------------------------------------

// The usage line, made from the option table.
std::string usage();

// What the command line asks: a dump, or nothing more (help or the version
// was printed), or it was refused.
enum class Parsed : uint8_t { Run, Done, Refused };

// Reads the arguments after argv[0].  Options may be grouped (-Ha), -d, -D and -e
// take their value in the same argument or the next, "--" ends the options, and
// options may follow the table's path.  -h/--help and --version print on out
// and give Done.  On a bad command line writes the reason and the usage line
// to err and gives Refused.
Parsed parse_options(int argc, const char *const *argv, Options &options, std::FILE *out, std::FILE *err);

// ---- Delimited text (quote.cpp) --------------------------------------------

// Appends one value to a line of delimited text: as it is, or in double
// quotes with its quotes doubled when it holds the delimiter, a double quote,
// a carriage return or a line feed.
void append_value(std::string &line, std::string_view value, char delimiter);

// ---- The dialect (dialect.cpp) ---------------------------------------------

// The dialect codes the library knows, first to last, as dlimits answers.
struct DialectRange {
    int first;
    int last;
};
DialectRange dialect_range();

// The dialect a table is opened in, and what chose it: -D, or else the
// file's first byte, its version byte (-1 when that byte could not be read).
struct DialectChoice {
    int dialect;
    bool forced;
    int version;
};

// Reads the table's version byte and picks the dialect that accepts it:
// -D's when given, else the first dialect whose version bytes (dversions)
// hold it, else 1, whose refusal then says why.
DialectChoice choose_dialect(const Options &options);

// What messages add about the choice, or "" when there is nothing to add:
// for the open, the dialect with the version byte or -D that chose it; for
// later refusals, the dialect -D forced.
std::string open_note(const DialectChoice &choice);
std::string forced_note(const DialectChoice &choice);

// ---- Values (values.cpp) ---------------------------------------------------

// A field as the dump reads it: its number, its name as the file stores it,
// its type letter, width and decimals.
struct Field {
    int16_t number;
    std::string name;
    char type;
    std::size_t width;  // unsigned 16-bit: character fields may be wider than 32767
    int decimals;
};

// What a field's stored text is written as.  Without -r a NULL as other
// writers store it (an N or F field of stars or blanks, a D field of blanks,
// zeros or a blank-padded 0, an L field of '?' or a blank) is an empty
// value; a date is written in the chosen form, a logical as T or F.  With
// -r every field is its stored text, without the blanks that pad it.
enum class ValueForm : uint8_t { Text, Number, Date, Logical };
ValueForm value_form(char type);

// Whether a field's stored text is a NULL as other writers store one, by
// the field's type letter.
bool is_null(char type, std::string_view stored);

// The stored text without its padding: a character field's trailing blanks
// and NUL bytes (some writers pad with NUL), any other field's leading and
// trailing blanks.
std::string_view unpadded(char type, std::string_view stored);

// ---- The family's types (family.cpp) -------------------------------------------

// Whether tabdump shows a field of this type as the library's text get
// gives it; the room a text get needs for a field of this width; a field's
// value through the text get, NULL as an empty text; whether a field is a
// system field (_NullFlags), which the dump leaves out.
bool shows_text_get(char type);
std::size_t text_room(std::size_t width);
int16_t text_get_value(int16_t table, int16_t number, char type, std::vector<char> &buffer,
                       std::string &out);
bool is_system_field(int16_t table, int16_t number);

// ---- The dump (dump.cpp) ---------------------------------------------------

// Opens the table shared and read only, with OPEN_FAMILY so that every
// table of the dBASE family opens, and writes it to out; messages go to
// err.  Returns the exit status.
int run(const Options &options, std::FILE *out, std::FILE *err);

}  // namespace tabdump

#endif
