// Which dialect tabdump opens a table in.  The library opens a table only in
// a dialect that accepts its version byte, and the version byte of a table
// with memo fields tells which writer made it; so tabdump reads that byte
// first and opens in a dialect that takes it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tabdump.h"

namespace tabdump {

namespace {

struct VersionDialect {
    int version;
    int dialect;
};

// Version bytes that dialect 1 refuses.  0x8B (dBASE IV with memo fields)
// is accepted by dialect 2 alone.  0xF5 (FoxPro with memo fields) is
// accepted by dialects 4 and 8; 8 also insists on a table flags byte of 0 or
// 1, where FoxPro keeps flags of its own, so 4 reads more of those tables.
constexpr VersionDialect kVersionDialects[] = {{0x8B, 2}, {0xF5, 4}};

// Every other version byte: dialect 1 reads 0x03 and 0x83, and refuses the
// rest with the library's code.  A 32-byte header terminator is found by the
// open itself, in any dialect.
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

std::string hex_byte(int byte) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(byte));
    return text;
}

}  // namespace

DialectChoice choose_dialect(const Options &options) {
    DialectChoice choice{kDefaultDialect, options.dialect != 0, read_version(options.path)};
    if (choice.forced) {
        choice.dialect = options.dialect;
        return choice;
    }
    for (const VersionDialect &row : kVersionDialects)
        if (row.version == choice.version) choice.dialect = row.dialect;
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
