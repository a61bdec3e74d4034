// Cuts one line into its fields by the default quoting rule: the scan
// and the loader both split lines with it (under -m the records
// reader splits records by its own rule, record_reader.h, into the same
// Fields).
//
// A field whose first character is a double quote is read on from there:
// two quotes in a row stand for one quote, and a single quote followed by
// the delimiter or by the end of the line closes the field; its value is
// the text between, the pairs made single.  When the first single quote is
// followed by anything else, or no quote closes the field on its line, the
// field is unquoted after all and ends at the next delimiter, its quotes
// kept as characters.  A delimiter outside a quoted field always ends a
// field; a line with k such delimiters has k + 1 fields, an empty line one
// empty field.  When the delimiter is the quote character itself nothing is
// ever quoted.
#ifndef TABLOAD_SPLITTER_H
#define TABLOAD_SPLITTER_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes.h"

namespace tabload {

inline constexpr char kQuote = '"';

// One field of a line, a view into the line.
struct Field {
    // Unquoted: the whole field.  Quoted: the text between the quotes, its
    // doubled quotes still doubled.
    std::string_view text;
    bool quoted = false;
    // Under -m, the bytes between the closing quote and the delimiter,
    // which the value keeps after the quoted text; they follow the closing
    // quote directly.  Always 0 by the default rule.
    uint32_t tail = 0;
    size_t pairs = 0;  // doubled quotes in text

    // Length of the value: what the pairs leave, and the tail.
    size_t length() const { return text.size() - pairs + tail; }
    // The value is not the text as it stands.
    bool changed() const { return pairs != 0 || tail != 0; }
    std::string_view tail_text() const { return {text.data() + text.size() + 1, tail}; }
};

// Position of the first c at or after `from`, or the line's length.  Eight
// bytes at a time: a byte equal to c is a zero byte of word ^ pattern, and
// the high bits of the zero bytes are exactly those left clear by
// ((t & 0x7F..) + 0x7F..) | t.  Fields are short, so this beats a call.
inline size_t find_byte(std::string_view line, char c, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const size_t n = line.size();
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = kOnes * uint8_t(c);
        // Sixteen bytes a step first: most fields end within one, so that
        // the step's one branch goes the same way field after field (the
        // word of the hit is chosen without a branch).
        for (; from + 2 * sizeof(uint64_t) <= n; from += 2 * sizeof(uint64_t)) {
            uint64_t first, second;
            std::memcpy(&first, line.data() + from, sizeof first);
            std::memcpy(&second, line.data() + from + sizeof first, sizeof second);
            const uint64_t t0 = first ^ pattern, t1 = second ^ pattern;
            const uint64_t hits0 = ~(((t0 & kLow7) + kLow7) | t0) & ~kLow7;
            const uint64_t hits1 = ~(((t1 & kLow7) + kLow7) | t1) & ~kLow7;
            if ((hits0 | hits1) != 0) {
                const size_t in_first = size_t(std::countr_zero(hits0)) / 8;
                const size_t in_second = sizeof first + size_t(std::countr_zero(hits1)) / 8;
                return from + (hits0 != 0 ? in_first : in_second);
            }
        }
        for (; from + sizeof(uint64_t) <= n; from += sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, line.data() + from, sizeof word);
            const uint64_t t = word ^ pattern;
            const uint64_t hits = ~(((t & kLow7) + kLow7) | t) & ~kLow7;
            if (hits != 0) return from + size_t(std::countr_zero(hits)) / 8;
        }
    }
    while (from < n && line[from] != c) ++from;
    return from;
}

// Number of bytes equal to c in the text, eight at a time as find_byte
// looks for them: the high bits of the zero bytes of word ^ pattern, counted.
inline size_t count_byte(std::string_view text, char c) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const size_t n = text.size();
    size_t at = 0, count = 0;
    const uint64_t pattern = kOnes * uint8_t(c);
    for (; at + sizeof(uint64_t) <= n; at += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        const uint64_t t = word ^ pattern;
        // One bit per equal byte, at its byte's bottom: their sum (at most
        // 8) gathers in the top byte.
        const uint64_t ones = (~(((t & kLow7) + kLow7) | t) & ~kLow7) >> 7;
        count += size_t((ones * kOnes) >> 56);
    }
    for (; at < n; ++at) count += text[at] == c ? 1 : 0;
    return count;
}

class Splitter {
public:
    // The delimiter is compared as a byte, so characters 128 to 255 work.
    Splitter(std::string_view line, char delimiter)
        : line_(line), delimiter_(delimiter), quoting_(delimiter != kQuote) {}

    // The next field; false once the line's last field was handed out.  On
    // the path of every value of every pass: inline.
    bool next(Field &field) {
        if (done_) return false;
        const size_t start = pos_;
        if (quoting_ && start < line_.size() && line_[start] == kQuote && quoted_field(start, field))
            return true;
        // Unquoted, or quoted after all not: up to the next delimiter.
        const size_t end = find_byte(line_, delimiter_, start);
        take(start, end, end + 1, field, false, 0);
        return true;
    }

    // A field handed out so far opened a quote that no quote closes on the
    // line (a quoted field that goes on past the line end, read as -m does).
    bool unclosed() const { return unclosed_; }
    // Whether any field of the line does, those not handed out yet too.
    bool any_unclosed() {
        if (unclosed_ || done_) return unclosed_;
        return rest_unclosed();
    }

private:
    bool rest_unclosed();
    // A quoted field starting at the quote at `start`: true with the field
    // when a quote closes it before the delimiter or the end of the line.
    bool quoted_field(size_t start, Field &field);
    // Hands out the field [from, to) and moves on to `resume`, behind the
    // delimiter at `to` (beyond the end: the line is done).
    void take(size_t from, size_t to, size_t resume, Field &field, bool quoted, size_t pairs) {
        field = Field{std::string_view(line_.data() + from, to - from), quoted, 0, pairs};
        if (resume > line_.size()) done_ = true;
        else pos_ = resume;
    }

    std::string_view line_;
    char delimiter_;
    bool quoting_;      // false when the delimiter is the quote itself
    size_t pos_ = 0;    // where the next field starts
    bool done_ = false; // the line's last field was handed out
    bool unclosed_ = false;
};

// Number of fields on the line.
size_t count_fields(std::string_view line, char delimiter);

// The field's value as a NUL-terminated text in out, each pair of quotes
// made one, its tail after it; out must have room for field.length() + 1
// bytes.  Most values are copied as they stand: inline.
std::string_view copy_changed_field_text(const Field &field, char *out);
inline std::string_view copy_field_text(const Field &field, char *out) {
    if (field.changed()) return copy_changed_field_text(field, out);
    const size_t n = field.text.size();
    copy_short(out, field.text.data(), n);
    out[n] = '\0';
    return std::string_view(out, n);
}

}  // namespace tabload

#endif
