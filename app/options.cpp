// The command line: the option table, the option loop, the banner and the
// checks for the two file names.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "db.h"
#include "encodings.h"
#include "exits.h"
#include "getopt.h"
#include "output.h"
#include "reasons.h"
#include "tabdb.h"
#include "tabload.h"

namespace tabload {

namespace {

// What an option does; the switch of the option loop has one case each.
enum class Act : uint8_t {
    Input,
    Output,
    Create,
    Overwrite,
    Append,
    Delimiter,
    Dialect,
    Header,
    Skip,
    Comment,
    Modern,
    Cut,
    DecimalComma,
    Encoding,
    From,
    Replace,
    Commit,
    Silent,
    DryRun,
    Progress,
    Version,
    Help,
    Schema,
    EditFile,
};

// One option: its letter (0: none), its long name (empty: none), the name
// of its argument in the help (empty: it takes none), its help text, and
// whether the names of the encodings follow its help line.  The rows stand
// in the order of the help.
struct OptionRow {
    char letter;
    std::string_view name;
    std::string_view argument;
    std::string_view help;
    Act act;
    bool lists_encodings = false;
};

constexpr OptionRow kOptionRows[] = {
    {'i', "", "infile", "the delimited text file to read; - reads standard input", Act::Input},
    {'o', "", "outfile", "the table to create, or to append to when it exists", Act::Output},
    {0, "create", "", "create the table; refuse an output that exists", Act::Create},
    {0, "overwrite", "", "replace an existing output once the new table is complete", Act::Overwrite},
    {0, "append", "", "append to the table; refuse an output that does not exist", Act::Append},
    {0, "schema", "file",
     "the table's fields, one NAME,TYPE,WIDTH,DECIMALS (or NAME,TYPE) a line, as tabdump -S lists them",
     Act::Schema},
    {'d', "", "char", "the delimiter, a comma by default; \\t is a tab", Act::Delimiter},
    {'D', "", "dialect", "the dialect of the table, 1 to 9 (1: dBASE III, the default)", Act::Dialect},
    {'H', "", "", "the first line holds the field names", Act::Header},
    {0, "skip", "N", "the first N lines of the input are not read", Act::Skip},
    {0, "comment", "C", "a line whose first character is C is not read", Act::Comment},
    {'m', "", "", "modern types; appends to other dBASE-family tables; too-wide text makes memo fields", Act::Modern},
    {0, "cut", "", "a text longer than its field is cut to the width, not refused", Act::Cut},
    {0, "decimal-comma", "", "under -m, 1,50 is a number (with a delimiter other than ,)", Act::DecimalComma},
    {'e', "", "encoding", "the text's encoding, declared in <table>.cpg and the language driver:", Act::Encoding,
     true},
    {0, "from", "encoding", "the input's encoding, converted to -e's", Act::From},
    {0, "replace", "", "with --from, a character -e's encoding lacks becomes ?", Act::Replace},
    {'c', "", "each|end", "commit the table at every write-back (each, the default) or at the close", Act::Commit},
    {'s', "", "", "silent: no banner, no progress, no schema listing", Act::Silent},
    {'n', "dry-run", "", "print the fields the table would get (name,type,width,decimals)", Act::DryRun},
    {0, "progress", "", "progress and a summary on standard error", Act::Progress},
    {'v', "version", "", "print the version line", Act::Version},
    {'h', "help", "", "print this help", Act::Help},
    {'f', "", "edfile", "accepted and ignored", Act::EditFile},
};

// The usage line, which names the options that tabload has always had.
constexpr std::string_view kUsage =
    "Usage: tabload [-v][-h][-s][-H][-m][-d<char>][-D<dialect>][-e<encoding>][-c<each|end>][-f<edfile] "
    "-i<infile> -o<outfile>";
// The help text starts at this column; an option and its argument fit before it.
constexpr size_t kHelpColumn = 18;
constexpr std::string_view kHelpIndent = "  ";

// The option's part of a help line: "-v, --version", "-i infile", "--skip N".
constexpr size_t label_size(const OptionRow &row) {
    size_t size = 0;
    if (row.letter) size += 2;
    if (row.letter && !row.name.empty()) size += 2;
    if (!row.name.empty()) size += 2 + row.name.size();
    if (!row.argument.empty()) size += 1 + row.argument.size();
    return size;
}

// The getopt string of the rows with letters: the letter, and ':' after
// one that takes an argument.
constexpr size_t kOptionStringSize = [] {
    size_t size = 1;
    for (const OptionRow &row : kOptionRows)
        if (row.letter) size += row.argument.empty() ? 1 : 2;
    return size;
}();
constexpr std::array<char, kOptionStringSize> kOptionString = [] {
    std::array<char, kOptionStringSize> letters{};
    size_t at = 0;
    for (const OptionRow &row : kOptionRows) {
        if (!row.letter) continue;
        letters[at++] = row.letter;
        if (!row.argument.empty()) letters[at++] = ':';
    }
    return letters;
}();

constexpr bool table_is_sound() {
    for (size_t i = 0; i < std::size(kOptionRows); ++i) {
        const OptionRow &row = kOptionRows[i];
        if (!row.letter && row.name.empty()) return false;  // nothing names it
        if (kHelpIndent.size() + label_size(row) >= kHelpColumn) return false;
        if (row.letter == ':' || row.letter == '-') return false;
        for (size_t j = 0; j < i; ++j) {
            const OptionRow &other = kOptionRows[j];
            if (other.act == row.act) return false;
            if (row.letter && other.letter == row.letter) return false;
            if (!row.name.empty() && other.name == row.name) return false;
        }
    }
    // Every act has its row.
    for (uint8_t act = 0; act <= uint8_t(Act::EditFile); ++act) {
        bool found = false;
        for (const OptionRow &row : kOptionRows) found = found || uint8_t(row.act) == act;
        if (!found) return false;
    }
    return true;
}
static_assert(table_is_sound(), "every option has one row, one letter or name, and a label that fits the help");

// Every letter the usage line names is an option of the table.
constexpr bool usage_names_options() {
    for (size_t at = kUsage.find("-"); at != std::string_view::npos; at = kUsage.find("-", at + 1)) {
        bool found = false;
        for (const OptionRow &row : kOptionRows) found = found || row.letter == kUsage[at + 1];
        if (!found) return false;
    }
    return true;
}
static_assert(usage_names_options(), "the usage line names only options of the table");

constexpr const char *kBanner[] = {
    "TABLOAD -- delimited text to dBASE table converter, Quillfen",
    "   Version 1.0 (2026), free software under the MIT License",
};
// The two characters that -d takes for a tab.
constexpr std::string_view kTabEscape = "\\t";
constexpr std::string_view kLongPrefix = "--";

// One digit that names a dialect of the library, which is the judge of its
// dialects.
bool dialect_named(const char *text, uint8_t &dialect) {
    DialectLimits limits{};
    if (text[0] < '0' || text[0] > '9' || text[1] != '\0' || dlimits(int16_t(text[0] - '0'), &limits) != 0)
        return false;
    dialect = uint8_t(text[0] - '0');
    return true;
}

// -d: one character (an empty argument is NUL), or the escape of a tab.
void take_delimiter(const char *text, char &delimiter) {
    if (text == kTabEscape) delimiter = '\t';
    else if (std::strlen(text) <= 1) delimiter = text[0];
    else print_line("no delimiter");
}

void write_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

Exit help() {
    print_line(kUsage);
    for (const OptionRow &row : kOptionRows) {
        write_text(kHelpIndent);
        size_t column = kHelpIndent.size() + label_size(row);
        const char letter[2] = {'-', row.letter};
        if (row.letter) write_text({letter, sizeof letter});
        if (row.letter && !row.name.empty()) write_text(", ");
        if (!row.name.empty()) write_text(kLongPrefix), write_text(row.name);
        if (!row.argument.empty()) write_text(" "), write_text(row.argument);
        for (; column < kHelpColumn; ++column) std::putc(' ', stdout);
        print_line(row.help);
        if (!row.lists_encodings) continue;
        for (size_t at = 0; at < kHelpColumn; ++at) std::putc(' ', stdout);
        for (size_t i = 0; i < kEncodings.size(); ++i) {
            if (i > 0) write_text(", ");
            write_text(kEncodings[i].name);
        }
        std::putc('\n', stdout);
    }
    return Exit::Help;
}

// The refusal of an option's argument: "tabload: <option> <what>, not "<text>"".
Exit refuse_option(std::string_view option, std::string_view what, const char *text) {
    Reason why;
    why.text(option).text(" ").text(what);
    if (text) why.text(", not \"").text(text).text("\"");
    why.say();
    return report(Exit::OptionRefused);
}

Exit unknown_encoding(std::string_view option, const char *text) {
    Reason why;
    why.text(option).text(" must name an encoding tabload knows (");
    for (size_t i = 0; i < kEncodings.size(); ++i) why.text(i ? ", " : "").text(kEncodings[i].name);
    why.text("), not \"").text(text).text("\"").say();
    return report(Exit::EncodingSetting);
}

// A count of lines: decimal digits only.
bool line_count(const char *text, int64_t &count) {
    if (!*text) return false;
    int64_t n = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || n > (INT64_MAX - 9) / 10) return false;
        n = n * 10 + (*p - '0');
    }
    count = n;
    return true;
}

// The option row a whole argument names when the parser is about to read
// it: a long option, "--name" or "--name=value" (the value into value, also
// for an option that takes none, which the loop refuses), or null.
const OptionRow *long_option(const Getopt &parser, int argc, char **argv, const char *&value) {
    value = nullptr;
    if (!parser.at_argument_start() || parser.optind >= argc || !argv[parser.optind]) return nullptr;
    const std::string_view argument = argv[parser.optind];
    if (argument.substr(0, kLongPrefix.size()) != kLongPrefix) return nullptr;
    const std::string_view rest = argument.substr(kLongPrefix.size());
    const size_t equals = rest.find('=');
    const std::string_view name = rest.substr(0, equals);
    for (const OptionRow &row : kOptionRows) {
        if (row.name.empty() || row.name != name) continue;
        if (equals != std::string_view::npos) {
            // --help and --version were only ever whole arguments: with a
            // value they are read letter by letter, as they always were.
            if (row.act == Act::Help || row.act == Act::Version) return nullptr;
            value = argv[parser.optind] + kLongPrefix.size() + equals + 1;
        }
        return &row;
    }
    return nullptr;
}

const OptionRow *row_of_letter(int letter) {
    for (const OptionRow &row : kOptionRows)
        if (row.letter && row.letter == letter) return &row;
    return nullptr;
}

// The options that only go with others, checked once the command line is
// read, before the banner.
Exit check_choices(const Options &options) {
    auto refuse = [](std::string_view what) {
        Reason().text(what).say();
        return report(Exit::OptionRefused);
    };
    if (options.decimal_comma && options.delimiter == ',')
        return refuse("--decimal-comma needs a delimiter other than a comma (-d)");
    if (options.decimal_comma && !options.modern) return refuse("--decimal-comma goes with -m");
    if (options.from && !options.encoding) return refuse("--from needs -e, the encoding of the table");
    if (options.replace && !options.from) return refuse("--replace goes with --from");
    return Exit::Done;
}

// Which of --create, --overwrite and --append was given, for the refusal of
// a second one.
constexpr std::string_view kModeNames[] = {"", "--create", "--overwrite", "--append"};

}  // namespace

}  // namespace tabload

using namespace tabload;

int tabload_main(int argc, char **argv) {
    Options options;
    Getopt parser;
    for (;;) {
        const char *value = nullptr;
        const OptionRow *row = long_option(parser, argc, argv, value);
        std::string_view option;
        if (row) {
            option = argv[parser.optind];
            option = option.substr(0, option.find('='));
            ++parser.optind;
            if (row->argument.empty() && value) return status_of(refuse_option(option, "takes no argument", value));
            if (!row->argument.empty() && !value) {
                if (parser.optind >= argc)
                    return status_of(row->act == Act::Schema ? report(Exit::SchemaOption)
                                                             : refuse_option(option, "needs an argument", nullptr));
                value = argv[parser.optind++];
            }
        } else {
            const int c = parser.next(argc, argv, kOptionString.data());
            if (c == -1) break;
            row = row_of_letter(c);
            if (!row) {
                print_line(kUsage);
                continue;
            }
            value = parser.optarg;
        }
        switch (row->act) {
            case Act::Version:
                return status_of(report(Exit::Version));
            case Act::Help:
                return status_of(help());
            case Act::Delimiter:
                take_delimiter(value, options.delimiter);
                break;
            case Act::Dialect:
                if (!dialect_named(value, options.dialect)) return status_of(report(Exit::DialectSetting, value));
                break;
            case Act::Commit: {
                uint16_t bits = 0;
                if (!db_commit_bits(value, bits)) return status_of(report(Exit::CommitOption, value));
                options.commit = value;
                break;
            }
            case Act::Encoding:
                options.encoding = find_encoding(value);
                if (!options.encoding) return status_of(unknown_encoding("-e", value));
                break;
            case Act::From:
                options.from = find_encoding(value);
                if (!options.from) return status_of(unknown_encoding("--from", value));
                break;
            case Act::EditFile:  // -f is accepted and has no effect
                break;
            case Act::Input:
                options.input = value;
                break;
            case Act::Output:
                options.output = value;
                break;
            case Act::Silent:
                options.silent = true;
                break;
            case Act::Header:
                options.header = true;
                break;
            case Act::Modern:
                options.modern = true;
                break;
            case Act::Create:
            case Act::Overwrite:
            case Act::Append: {
                const OutputMode mode = row->act == Act::Create      ? OutputMode::Create
                                        : row->act == Act::Overwrite ? OutputMode::Overwrite
                                                                     : OutputMode::Append;
                if (options.mode != OutputMode::Either && options.mode != mode) {
                    Reason().text(kModeNames[size_t(options.mode)]).text(" and ").text(kModeNames[size_t(mode)])
                        .text(" cannot both be given").say();
                    return status_of(report(Exit::OptionRefused));
                }
                options.mode = mode;
                break;
            }
            case Act::Skip:
                if (!line_count(value, options.skip)) return status_of(refuse_option(option, "must be a number of lines", value));
                break;
            case Act::Comment:
                if (std::strlen(value) != 1) return status_of(refuse_option(option, "must be one character", value));
                options.comment = value[0];
                options.comments = true;
                break;
            case Act::Cut:
                options.cut = true;
                break;
            case Act::DecimalComma:
                options.decimal_comma = true;
                break;
            case Act::Replace:
                options.replace = true;
                break;
            case Act::DryRun:
                options.dry_run = true;
                break;
            case Act::Progress:
                options.progress = true;
                break;
            case Act::Schema:
                if (!*value) return status_of(report(Exit::SchemaOption));
                options.schema = value;
                break;
        }
    }
    if (const Exit refused = check_choices(options); refused != Exit::Done) return status_of(refused);

    if (!options.silent && !options.dry_run)
        for (const char *line : kBanner) print_line(line);
    if (!options.input) return status_of(report(Exit::NoInputName));
    if (!options.output) return status_of(report(Exit::NoOutputName));
    return run_conversion(options);
}
