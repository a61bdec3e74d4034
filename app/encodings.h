// The text encodings -e declares: the name a table's .cpg file holds, as GIS
// readers look for it beside the table, and the dBASE language driver
// (header byte 29) where dBASE has one.  The converter stores the bytes of
// its input as it reads them whatever the encoding; a declaration only
// tells readers how to decode them.
#ifndef TABLOAD_ENCODINGS_H
#define TABLOAD_ENCODINGS_H

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

namespace tabload {

struct Encoding {
    std::string_view name;                    // as the .cpg holds it and messages say it
    std::array<std::string_view, 2> aliases;  // other spellings -e takes; empty: none
    uint8_t language_driver;                  // header byte 29; 0: dBASE has no code for it
    bool utf8;                                // a cut text ends at a character boundary
};

// Names are matched without regard to case (ASCII letters).
inline constexpr std::array kEncodings = {
    Encoding{"UTF-8", {"UTF8", "65001"}, 0x00, true},
    Encoding{"CP437", {"437", "IBM437"}, 0x01, false},
    Encoding{"CP850", {"850", "IBM850"}, 0x02, false},
    Encoding{"CP852", {"852", "IBM852"}, 0x64, false},
    Encoding{"CP865", {"865", "IBM865"}, 0x08, false},
    Encoding{"CP866", {"866", "IBM866"}, 0x26, false},
    Encoding{"CP1250", {"1250", "WINDOWS-1250"}, 0xC8, false},
    Encoding{"CP1251", {"1251", "WINDOWS-1251"}, 0xC9, false},
    Encoding{"CP1252", {"1252", "WINDOWS-1252"}, 0x03, false},
};

// The encoding a name or alias names; null for none.
const Encoding *find_encoding(std::string_view name);
// The encoding whose language driver is the code; null for 0 and for a
// code no encoding of the table has.
const Encoding *encoding_of_driver(uint8_t code);

// The path of a table's encoding file: the table's path with its extension
// replaced by ".cpg", or ".cpg" appended when its file name has none (a
// name's leading dot starts no extension).  False when it would not fit.
using PathText = char[PATH_MAX];
bool cpg_path(const char *table, PathText &cpg);
// The same with another extension (".dbt").
bool sibling_path(const char *table, std::string_view extension, PathText &path);

}  // namespace tabload

#endif
