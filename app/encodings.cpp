/*
 * Looks encodings up by scanning kEncodings from the top, and builds the path of a file beside the
 * table by cutting the table's path at its extension.
 */
#include "encodings.h"

#include <cstring>

namespace tabload {

namespace {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

constexpr std::string_view kCpgExtension = ".cpg";

}  // namespace

const Encoding *find_encoding(std::string_view name) {
    // An empty name would equal an unused alias slot, so it is turned away before the scan.
    if (name.empty()) return nullptr;
    for (const Encoding &encoding : kEncodings) {
        if (same_name(name, encoding.name)) return &encoding;
        for (std::string_view alias : encoding.aliases)
            if (same_name(name, alias)) return &encoding;
    }
    return nullptr;
}

const Encoding *encoding_of_driver(uint8_t code) {
    // Rows without a code hold 0, so scanning for 0 would return UTF-8.
    if (code == 0) return nullptr;
    for (const Encoding &encoding : kEncodings)
        if (encoding.language_driver == code) return &encoding;
    return nullptr;
}

bool cpg_path(const char *table, PathText &cpg) { return sibling_path(table, kCpgExtension, cpg); }

bool sibling_path(const char *table, std::string_view extension, PathText &cpg) {
    const std::string_view path(table);
    const size_t slash = path.rfind('/');
    const size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot inside a directory name must not cut the path: in "a.d/t" the dot is at 1 and the name
    // at 4, so the stem is all 5 characters.
    const size_t stem = dot != std::string_view::npos && dot > name_at ? dot : path.size();
    // Equality fails too, since the terminating NUL needs a byte.
    if (stem + extension.size() >= sizeof cpg) return false;
    std::memcpy(cpg, table, stem);
    extension.copy(cpg + stem, extension.size());
    cpg[stem + extension.size()] = '\0';
    return true;
}

}  // namespace tabload
