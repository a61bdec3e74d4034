// Text converted from one encoding of the encodings table to another,
// through the C library's iconv: --from's input to -e's table, and
// tabdump -e's table to its output.  Every encoding of the table holds the
// ASCII characters at their ASCII codes, so delimiters, quotes and digits
// are the same bytes on both sides.
#ifndef TABLOAD_TRANSCODE_H
#define TABLOAD_TRANSCODE_H

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "encodings.h"

namespace tabload {

class Transcoder {
public:
    Transcoder() = default;
    ~Transcoder();
    Transcoder(const Transcoder &) = delete;
    Transcoder &operator=(const Transcoder &) = delete;

    // Ready to convert from one encoding to the other; false, with errno,
    // when the C library cannot.
    bool open(const Encoding &from, const Encoding &to);
    bool is_open() const { return to_ != kClosed; }

    enum class Result : uint8_t { Done, Fault, NoMemory };
    // The text converted into out (which holds it NUL-terminated), its view
    // in converted.  A character the target cannot hold, or a byte that is
    // no character of the source, ends the conversion with Fault and its
    // offset in fault_at, or with replace becomes '?' and counts in
    // replaced.
    Result convert(std::string_view text, std::string &out, std::string_view &converted, bool replace,
                   size_t &fault_at, int64_t &replaced);
    // The same, with every character it cannot convert replaced; an empty
    // view when the memory is not there.  Out of line, so that the paths of
    // every value that call it keep their text in registers.
    [[gnu::noinline]] std::string_view replaced(std::string_view text, std::string &out, bool &done);

    // What stands at offset at of a text convert refused: a character of
    // the source (its Unicode code point) or a byte that is none.
    struct Fault {
        bool character;      // false: a byte that is no character of the source
        uint32_t code_point;  // of the character
        uint8_t byte;        // the first byte at the offset
    };
    Fault fault(std::string_view text, size_t at);

    const Encoding *from() const { return from_; }
    const Encoding *to() const { return target_; }

private:
    // Bytes of the source's character that starts the text.
    size_t character_length(const char *text, size_t left) const;

    static inline const iconv_t kClosed = iconv_t(-1);
    iconv_t to_ = kClosed;       // source to target
    iconv_t unicode_ = kClosed;  // source to UTF-32, for a fault's character
    const Encoding *from_ = nullptr;
    const Encoding *target_ = nullptr;
};

}  // namespace tabload

#endif
