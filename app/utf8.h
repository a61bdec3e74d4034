// UTF-8 bytes: how long a character is, and where a text may be cut without
// splitting one.
#ifndef TABLOAD_UTF8_H
#define TABLOAD_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabload {

// A byte that continues a character begun before it (10xxxxxx).
constexpr bool is_utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence a lead byte starts (1 for a byte that starts
// none).
constexpr size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The length to cut the text to, at most `at` (below the text's length):
// back from `at` to the start of the character that byte `at` belongs to,
// so that no character is split.  A character is at most four bytes, so
// the walk stops after three continuation bytes: text that is no UTF-8 is
// cut at `at` or shortly before, never further.
constexpr size_t utf8_cut(std::string_view text, size_t at) {
    for (int back = 0; back < 3 && at > 0 && is_utf8_continuation(uint8_t(text[at])); ++back) --at;
    return at;
}

}  // namespace tabload

#endif
