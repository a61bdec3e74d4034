// The command line of tabdump: one table of options, from which the option
// string of the parser, the usage line, the help text and the switch that
// takes each option are all made.  The parser is the converter's own
// (app/getopt), which never permutes; options after the table's path are
// read by starting it again past the path.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "getopt.h"
#include "tabdb.h"
#include "tabdump.h"

namespace tabdump {

namespace {

// take() switches on these without a default, so a new enumerator needs a case there as well as a
// row in kOptionTable.
enum class Action : uint8_t {
    Header,
    Deleted,
    Delimiter,
    Dialect,
    Encoding,
    Schema,
    Raw,
    TwoDigitYears,
    Help,
    Version,
};

// A non-empty value does three jobs: it puts a colon after the letter in the parser's string, and
// names the value in both the usage line and the help.
struct OptionRow {
    char letter;
    std::string_view value;  // the name of the option's value; empty: it takes none
    std::string_view long_name;  // a whole argument that stands for the letter, or empty
    Action action;
    std::string_view help;
};

// Row order is the order of the usage line and the help. Letters must be unique, since row_of
// stops at the first match. A row with a long name must take no value, because parse_options hands
// take() a null value for long names.
constexpr OptionRow kOptionTable[] = {
    {'H', "", "", Action::Header, "a first line of field names (with -S: name,type,width,decimals)"},
    {'a', "", "", Action::Deleted, "the records marked deleted too"},
    {'d', "char", "", Action::Delimiter, "the delimiter, a comma by default; \\t is a tab"},
    {'D', "dialect", "", Action::Dialect, "open the table in this dialect instead of the one its version byte calls for"},
    {'e', "encoding", "", Action::Encoding, "write the text in this encoding, converted from the one the table declares"},
    {'S', "", "", Action::Schema, "the field list instead of the records"},
    {'r', "", "", Action::Raw, "every field's stored text as it is: no NULLs, no date or logical forms"},
    {'y', "", "", Action::TwoDigitYears, "dates as MM/DD/YY instead of YYYY-MM-DD"},
    {'h', "", "--help", Action::Help, "print this help"},
    {'v', "", "--version", Action::Version, "print the version line"},
};

// Two characters, a backslash and a t, as they arrive when the shell leaves them alone.
constexpr std::string_view kTabEscape = "\\t";  // what -d takes for a tab
constexpr std::string_view kVersionLine = "tabdump version 1.0 Quillfen";

// For the table above this gives "Had:D:e:Sryhv", a colon marking each letter that needs a value.
std::string option_string() {
    std::string letters;
    for (const OptionRow &row : kOptionTable) {
        letters.push_back(row.letter);
        if (!row.value.empty()) letters.push_back(':');
    }
    return letters;
}

const OptionRow *row_of(int letter) {
    for (const OptionRow &row : kOptionTable)
        if (row.letter == letter) return &row;
    return nullptr;
}

// Only the whole argument matches, so "--hel" gives null. Rows without a long name are skipped.
const OptionRow *row_of_long(std::string_view argument) {
    for (const OptionRow &row : kOptionTable)
        if (!row.long_name.empty() && row.long_name == argument) return &row;
    return nullptr;
}

// A letter of 0 means the reason concerns no single option, and the "-- x" part is left out.
Parsed refuse(std::FILE *err, const std::string &reason, char letter = 0) {
    if (letter)
        std::fprintf(err, "tabdump: %s -- %c\n%s\n", reason.c_str(), letter, usage().c_str());
    else
        std::fprintf(err, "tabdump: %s\n%s\n", reason.c_str(), usage().c_str());
    return Parsed::Refused;
}

Parsed help(std::FILE *out) {
    std::fprintf(out, "%s\n", usage().c_str());
    for (const OptionRow &row : kOptionTable) {
        std::string left = "  -";
        left.push_back(row.letter);
        if (!row.value.empty()) left.append(" ").append(row.value);
        if (!row.long_name.empty()) left.append(", ").append(row.long_name);
        // Help texts start at column 18, or one blank after a longer left part: "  -v, --version"
        // is 15 characters and gets 3 blanks.
        left.resize(std::max<size_t>(left.size() + 1, 18), ' ');
        // A string_view promises no terminating NUL, so its length goes along as the precision,
        // which printf wants as an int.
        std::fprintf(out, "%s%.*s\n", left.c_str(), int(row.help.size()), row.help.data());
    }
    return Parsed::Done;
}

Parsed version(std::FILE *out) {
    char library[16] = {};
    dversion(library);
    std::fprintf(out, "%.*s (tabdb %s)\n", int(kVersionLine.size()), kVersionLine.data(), library);
    return Parsed::Done;
}

// A delimiter that quoting or line splitting would make ambiguous.
bool usable_delimiter(char c) { return c != '\0' && c != '"' && c != '\r' && c != '\n'; }

// The tab escape is tested first because its two characters would fail the length test. Length is
// counted in bytes, so an empty value or a multi-byte UTF-8 character is refused.
bool take_delimiter(const char *value, Options &options) {
    if (value == kTabEscape) {
        options.delimiter = '\t';
        return true;
    }
    if (std::strlen(value) != 1 || !usable_delimiter(value[0])) return false;
    options.delimiter = value[0];
    return true;
}

// A dialect code of the library: a number, without leading zeros, naming a
// dialect dlimits knows.
bool take_dialect(const char *value, Options &options) {
    const DialectRange range = dialect_range();
    const size_t length = std::strlen(value);
    // atoi alone would accept "+3", " 3" or "3x", so everything but digits is ruled out first.
    // Three digits at most keep the number within 999, far from overflow. "0" passes here and is
    // left to the range test, while "03" does not.
    if (length == 0 || length > 3 || std::strspn(value, "0123456789") != length || (value[0] == '0' && length > 1))
        return false;
    const int code = std::atoi(value);
    if (code < range.first || code > range.last) return false;
    options.dialect = code;
    return true;
}

// Takes one option of the table; Run to go on.
Parsed take(const OptionRow &row, const char *value, Options &options, std::FILE *out, std::FILE *err) {
    switch (row.action) {
    case Action::Header: options.header = true; break;
    case Action::Deleted: options.deleted = true; break;
    case Action::Schema: options.schema = true; break;
    case Action::Raw: options.raw = true; break;
    case Action::TwoDigitYears: options.two_digit_years = true; break;
    case Action::Delimiter:
        if (!take_delimiter(value, options))
            return refuse(err, "the delimiter must be one character other than a double quote, CR or LF "
                               "(\\t for a tab)");
        break;
    case Action::Dialect:
        if (!take_dialect(value, options)) {
            const DialectRange range = dialect_range();
            return refuse(err, "the dialect must be a number from " + std::to_string(range.first) + " to " +
                                   std::to_string(range.last) + ", not \"" + value + "\"");
        }
        break;
    case Action::Encoding:
        // Null in options means "as stored", so an unknown name has to be refused here or the dump
        // would silently go unconverted.
        options.encoding = tabload::find_encoding(value);
        if (!options.encoding) {
            std::string reason = "the encoding must be one of ";
            for (std::size_t i = 0; i < tabload::kEncodings.size(); ++i)
                reason += std::string(i ? ", " : "") + std::string(tabload::kEncodings[i].name);
            return refuse(err, reason + ", not \"" + value + "\"");
        }
        break;
    case Action::Help: return help(out);
    case Action::Version: return version(out);
    }
    return Parsed::Run;
}

}  // namespace

// Gives "Usage: tabdump [-H] [-a] [-d<char>] ... [-v] table.dbf" without a line end, which
// refuse() and help() add.
std::string usage() {
    std::string line = "Usage: tabdump";
    for (const OptionRow &row : kOptionTable) {
        line += " [-";
        line.push_back(row.letter);
        if (!row.value.empty()) line.append("<").append(row.value).append(">");
        line += "]";
    }
    return line.append(" table.dbf");
}

// Options are filled in as arguments are read, so after Done or Refused they may be partly set.
// When an option with a value is repeated, the last one wins.
Parsed parse_options(int argc, const char *const *argv, Options &options, std::FILE *out, std::FILE *err) {
    const std::string letters = option_string();
    char *const *args = const_cast<char *const *>(argv);
    tabload::Getopt parser;
    parser.opterr = 0;  // the refusals are tabdump's own lines, on err
    bool have_path = false;
    bool options_over = false;
    // parser.optind is the one cursor over the arguments: the loop steps it past paths, "--" and
    // long names, and the parser moves it for letters.
    while (parser.optind < argc) {
        const char *arg = argv[parser.optind];
        // Inside a group such as -Ha the remaining letters go straight to the parser; testing the
        // argument again would misread it.
        if (parser.at_argument_start()) {
            // A lone "-" and an empty argument count as paths. After "--" everything does, even
            // "-x.dbf" or a second "--".
            const bool is_path = options_over || arg[0] != '-' || arg[1] == '\0';
            if (!is_path && std::strcmp(arg, "--") == 0) {
                options_over = true;
                ++parser.optind;
                continue;
            }
            if (is_path) {
                if (have_path) return refuse(err, "only one table may be named");
                options.path = arg;
                have_path = true;
                ++parser.optind;
                continue;
            }
            // Long names are looked up before the parser runs, as it would read "--help" as single
            // letters.
            if (const OptionRow *row = row_of_long(arg)) {
                ++parser.optind;
                if (const Parsed taken = take(*row, nullptr, options, out, err); taken != Parsed::Run) return taken;
                continue;
            }
        }
        const int c = parser.next(argc, args, letters.c_str());
        if (c == '?') {
            // A letter found in the table can only have failed for want of its value: a final "-d"
            // gives "option requires an argument -- d", while "-x" gives "illegal option -- x".
            const OptionRow *row = row_of(parser.optopt);
            return refuse(err, row ? "option requires an argument" : "illegal option", char(parser.optopt));
        }
        const OptionRow *row = row_of(c);
        if (!row) return refuse(err, "illegal option", char(c));
        if (const Parsed taken = take(*row, parser.optarg, options, out, err); taken != Parsed::Run) return taken;
    }
    // Checked only after the loop, since the path may come before or after the options; help and
    // version have returned by then and need no table.
    if (!have_path) return refuse(err, "no table named");
    return Parsed::Run;
}

}  // namespace tabdump
