// Which dialect tabdump opens a table in.  The library opens a table only in
// a dialect that accepts its version byte, and the version byte of a table
// with memo fields tells which writer made it; so tabdump reads that byte
// first and opens in the first dialect whose version bytes hold it.  The
// dialects and their version bytes are the library's (dversions): 0x8B (dBASE
// IV with memo fields) is dialect 2's alone; 0xF5 (FoxPro with memo fields)
// is taken by dialects 4 and 8, and 4, the first, reads more of those tables,
// as 8 also insists on a table flags byte of 0 or 1 where FoxPro keeps flags
// of its own.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tabdb.h"
#include "tabdump.h"

namespace tabdump {

namespace {

// A byte no dialect takes: dialect 1 refuses it with the library's code.  A
// 32-byte header terminator is found by the open itself, in any dialect.
constexpr int kDefaultDialect = 1;

// The file's first byte, or -1 when the file cannot be read or is empty; the
// open then reports why.
int read_version(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    const int byte = std::fgetc(file);
    std::fclose(file);
    return byte == EOF ? -1 : byte;
}

bool takes_version(int dialect, int version) {
    DialectVersions versions{};
    if (dversions(int16_t(dialect), &versions) != 0) return false;
    for (const uint8_t v : versions.accepted)
        if (v != 0 && v == version) return true;
    return false;
}

std::string hex_byte(int byte) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(byte));
    return text;
}

}  // namespace

DialectRange dialect_range() {
    DialectLimits limits{};
    DialectRange range{0, -1};
    for (int d = 0; d <= INT8_MAX; ++d) {
        if (dlimits(int16_t(d), &limits) != 0) {
            if (range.first > 0) break;
            continue;
        }
        if (range.first == 0) range.first = d;
        range.last = d;
    }
    return range;
}

DialectChoice choose_dialect(const Options &options) {
    DialectChoice choice{kDefaultDialect, options.dialect != 0, read_version(options.path)};
    if (choice.forced) {
        choice.dialect = options.dialect;
        return choice;
    }
    if (choice.version < 0) return choice;
    const DialectRange range = dialect_range();
    for (int d = range.first; d <= range.last; ++d)
        if (takes_version(d, choice.version)) {
            choice.dialect = d;
            break;
        }
    return choice;
}

std::string forced_note(const DialectChoice &choice) {
    return choice.forced ? "dialect " + std::to_string(choice.dialect) + " forced by -D" : "";
}

std::string open_note(const DialectChoice &choice) {
    if (choice.version < 0) return forced_note(choice);
    const std::string version = "version byte " + hex_byte(choice.version);
    if (choice.forced) return forced_note(choice) + "; " + version;
    return "dialect " + std::to_string(choice.dialect) + " for " + version;
}

}  // namespace tabdump
