// The command line: the option loop, the banner and the checks for the two
// file names.
#include <cstdio>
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

constexpr const char *kOptions = "f:i:o:d:D:c:e:Hmshv";
constexpr const char *kUsage =
    "Usage: tabload [-v][-h][-s][-H][-m][-d<char>][-D<dialect>][-e<encoding>][-c<each|end>][-f<edfile] "
    "-i<infile> -o<outfile>";
// What -h and --help print after the usage line: one line per option.  The
// empty line stands for the names of the encodings -e knows.
constexpr std::string_view kEncodingNamesIndent = "                  ";
constexpr std::string_view kHelp[] = {
    "  -i infile       the delimited text file to read; - reads standard input",
    "  -o outfile      the table to create, or to append to when it exists",
    "  -d char         the delimiter, a comma by default; \\t is a tab",
    "  -D dialect      the dialect of the table, 1 to 9 (1: dBASE III, the default)",
    "  -H              the first line holds the field names",
    "  -m              modern type inference and storage",
    "  -e encoding     the text's encoding, declared in <table>.cpg and the language driver:",
    "",
    "  -c each|end     commit the table at every write-back (each, the default) or at the close",
    "  -s              silent: no banner, no progress, no schema listing",
    "  -v, --version   print the version line",
    "  -h, --help      print this help",
    "  -f edfile       accepted and ignored",
    "  --schema file   the table's fields, one NAME,TYPE,WIDTH,DECIMALS (or NAME,TYPE) a line, as tabdump -S lists them",
};
constexpr const char *kBanner[] = {
    "TABLOAD -- delimited text to dBASE table converter, Quillfen",
    "   Version 1.0 (2026), free software under the MIT License",
};
// Whole arguments that stand for an option letter.
struct LongOption {
    std::string_view argument;
    char letter;
};
// --schema takes the next argument as its file; its letter is none of the
// option string's, so it never comes from a group.
constexpr char kSchemaLetter = 1;
constexpr LongOption kLongOptions[] = {
    {"--help", 'h'},
    {"--version", 'v'},
    {"--schema", kSchemaLetter},
};
// The two characters that -d takes for a tab.
constexpr std::string_view kTabEscape = "\\t";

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

Exit help() {
    print_line(kUsage);
    for (std::string_view line : kHelp) {
        if (!line.empty()) {
            print_line(line);
            continue;
        }
        std::fwrite(kEncodingNamesIndent.data(), 1, kEncodingNamesIndent.size(), stdout);
        for (size_t i = 0; i < kEncodings.size(); ++i) {
            if (i > 0) std::fputs(", ", stdout);
            std::fwrite(kEncodings[i].name.data(), 1, kEncodings[i].name.size(), stdout);
        }
        std::putc('\n', stdout);
    }
    return Exit::Help;
}

Exit unknown_encoding(const char *text) {
    Reason why;
    why.text("-e must name an encoding tabload knows (");
    for (size_t i = 0; i < kEncodings.size(); ++i) why.text(i ? ", " : "").text(kEncodings[i].name);
    why.text("), not \"").text(text).text("\"").say();
    return report(Exit::EncodingSetting);
}

// The letter a whole argument stands for when the parser is about to read
// it, or 0.
char long_option(const Getopt &parser, int argc, char **argv) {
    if (!parser.at_argument_start() || parser.optind >= argc || !argv[parser.optind]) return 0;
    for (const LongOption &option : kLongOptions)
        if (argv[parser.optind] == option.argument) return option.letter;
    return 0;
}

}  // namespace

}  // namespace tabload

using namespace tabload;

int tabload_main(int argc, char **argv) {
    Options options;
    const char *edit_file = nullptr;  // -f is accepted and has no effect
    Getopt parser;
    for (;;) {
        int c = long_option(parser, argc, argv);
        if (c) ++parser.optind;
        else if ((c = parser.next(argc, argv, kOptions)) == -1) break;
        switch (c) {
            case kSchemaLetter:
                if (parser.optind >= argc) return status_of(report(Exit::SchemaOption));
                options.schema = argv[parser.optind++];
                break;
            case 'v':
                return status_of(report(Exit::Version));
            case 'h':
                return status_of(help());
            case 'd':
                take_delimiter(parser.optarg, options.delimiter);
                break;
            case 'D':
                if (!dialect_named(parser.optarg, options.dialect))
                    return status_of(report(Exit::DialectSetting, parser.optarg));
                break;
            case 'c': {
                uint16_t bits = 0;
                if (!db_commit_bits(parser.optarg, bits)) return status_of(report(Exit::CommitOption, parser.optarg));
                options.commit = parser.optarg;
                break;
            }
            case 'e':
                options.encoding = find_encoding(parser.optarg);
                if (!options.encoding) return status_of(unknown_encoding(parser.optarg));
                break;
            case 'f':
                edit_file = parser.optarg;
                break;
            case 'i':
                options.input = parser.optarg;
                break;
            case 'o':
                options.output = parser.optarg;
                break;
            case 's':
                options.silent = true;
                break;
            case 'H':
                options.header = true;
                break;
            case 'm':
                options.modern = true;
                break;
            default:
                print_line(kUsage);
                break;
        }
    }
    (void)edit_file;

    if (!options.silent)
        for (const char *line : kBanner) print_line(line);
    if (!options.input) return status_of(report(Exit::NoInputName));
    if (!options.output) return status_of(report(Exit::NoOutputName));
    return run_conversion(options);
}
