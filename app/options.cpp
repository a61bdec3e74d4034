// The command line: the option loop, the banner and the checks for the two
// file names.
#include <cstring>

#include "exits.h"
#include "getopt.h"
#include "output.h"
#include "tabdb.h"
#include "tabload.h"

namespace tabload {

namespace {

constexpr const char *kOptions = "f:i:o:d:D:Hmsv";
constexpr const char *kUsage = "Usage: tabload [-v][-s][-d<char>][-D<dialect>][-f<edfile] -i<infile> -o<outfile>";
constexpr const char *kBanner[] = {
    "TABLOAD -- delimited text to dBASE table converter, Quillfen",
    "   Version 1.0 (2026), free software under the MIT License",
};

// One digit that names a dialect of the library, which is the judge of its
// dialects.
bool dialect_named(const char *text, uint8_t &dialect) {
    DialectLimits limits{};
    if (text[0] < '0' || text[0] > '9' || text[1] != '\0' || dlimits(int16_t(text[0] - '0'), &limits) != 0)
        return false;
    dialect = uint8_t(text[0] - '0');
    return true;
}

}  // namespace

}  // namespace tabload

using namespace tabload;

int tabload_main(int argc, char **argv) {
    Options options;
    const char *edit_file = nullptr;  // -f is accepted and has no effect
    Getopt parser;
    int c;
    while ((c = parser.next(argc, argv, kOptions)) != -1) {
        switch (c) {
            case 'v':
                return status_of(report(Exit::Version));
            case 'd':
                // At most one character; an empty argument makes it NUL.
                if (std::strlen(parser.optarg) <= 1) options.delimiter = parser.optarg[0];
                else print_line("no delimiter");
                break;
            case 'D':
                if (!dialect_named(parser.optarg, options.dialect))
                    return status_of(report(Exit::DialectSetting, parser.optarg));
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
