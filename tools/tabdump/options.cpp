// The command line of tabdump.
#include <cstring>
#include <string>

#include "tabdump.h"

namespace tabdump {

namespace {

bool refuse(std::FILE *err, const char *reason, char letter) {
    if (letter)
        std::fprintf(err, "tabdump: %s -- %c\n%s\n", reason, letter, kUsage);
    else
        std::fprintf(err, "tabdump: %s\n%s\n", reason, kUsage);
    return false;
}

// A delimiter that quoting or line splitting would make ambiguous.
bool usable_delimiter(char c) { return c != '\0' && c != '"' && c != '\r' && c != '\n'; }

bool take_delimiter(const char *value, Options &options, std::FILE *err) {
    if (std::strlen(value) != 1 || !usable_delimiter(value[0]))
        return refuse(err, "the delimiter must be one character other than "
                           "a double quote, CR or LF", 0);
    options.delimiter = value[0];
    return true;
}

// One digit, a dialect code.
bool take_dialect(const char *value, Options &options, std::FILE *err) {
    if (std::strlen(value) != 1 || value[0] < '0' + kDialectFirst || value[0] > '0' + kDialectLast) {
        const std::string reason = "the dialect must be a number from " +
                                   std::to_string(kDialectFirst) + " to " +
                                   std::to_string(kDialectLast) + ", not \"" + value + "\"";
        return refuse(err, reason.c_str(), 0);
    }
    options.dialect = value[0] - '0';
    return true;
}

}  // namespace

bool parse_options(int argc, const char *const *argv, Options &options, std::FILE *err) {
    bool have_path = false;
    bool options_over = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (options_over || arg[0] != '-' || arg[1] == '\0') {
            if (have_path) return refuse(err, "only one table may be named", 0);
            options.path = arg;
            have_path = true;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_over = true;
            continue;
        }
        for (const char *p = arg + 1; *p; ++p) {
            if (*p == 'd' || *p == 'D') {
                // The value is the rest of this argument, or else the next one.
                const char *value = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
                if (!value) return refuse(err, "option requires an argument", *p);
                if (!(*p == 'd' ? take_delimiter : take_dialect)(value, options, err)) return false;
                break;
            }
            switch (*p) {
            case 'H': options.header = true; break;
            case 'a': options.deleted = true; break;
            case 'S': options.schema = true; break;
            case 'y': options.two_digit_years = true; break;
            case 'r': options.raw = true; break;
            default: return refuse(err, "illegal option", *p);
            }
        }
    }
    if (!have_path) return refuse(err, "no table named", 0);
    return true;
}

}  // namespace tabdump
