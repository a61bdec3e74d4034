/*
 * Two iconv descriptors share one source encoding: one converts to the target, the other to UTF-32
 * so that a refused character can be named. A successful open comes first; convert then stops at a
 * fault or replaces it, and fault takes the same text with the offset convert gave. The converted
 * view points into the caller's buffer and lasts until that changes.
 */
#include "transcode.h"

#include <cerrno>

#include "utf8.h"

namespace tabload {

namespace {

// The Unicode code points of a character, one 32-bit word each, in the
// byte order of this machine.
constexpr const char *kUnicode = "UTF-32LE";
constexpr char kReplacement = '?';

}  // namespace

Transcoder::~Transcoder() {
    if (to_ != kClosed) iconv_close(to_);
    if (unicode_ != kClosed) iconv_close(unicode_);
}

bool Transcoder::open(const Encoding &from, const Encoding &to) {
    const std::string source(from.name), target(to.name);
    to_ = iconv_open(target.c_str(), source.c_str());
    if (to_ == kClosed) return false;
    unicode_ = iconv_open(kUnicode, source.c_str());
    if (unicode_ == kClosed) {
        // Kept because iconv_close may set errno, and the caller reads the reason from it.
        const int error = errno;
        iconv_close(to_);
        // Otherwise is_open would say true and the destructor would close it twice.
        to_ = kClosed;
        errno = error;
        return false;
    }
    from_ = &from;
    target_ = &to;
    return true;
}

size_t Transcoder::character_length(const char *text, size_t left) const {
    if (!from_->utf8) return 1;
    size_t length = utf8_sequence_length(uint8_t(text[0]));
    // A sequence cut off by the end counts as one byte: E2 82 at the end becomes two '?'.
    if (length > left) return 1;
    for (size_t i = 1; i < length; ++i)
        if (!is_utf8_continuation(uint8_t(text[i]))) return 1;
    return length;
}

Transcoder::Result Transcoder::convert(std::string_view text, std::string &out, std::string_view &converted,
                                       bool replace, size_t &fault_at, int64_t &replaced) {
    // Four bytes of output per byte of input hold any of the table's
    // encodings; the loop grows the room anyway.
    size_t used = 0;
    try {
        if (out.size() < text.size() * 4 + 1) out.resize(text.size() * 4 + 1);
    } catch (...) {
        return Result::NoMemory;
    }
    // Back to the initial shift state, whatever an earlier text left behind.
    iconv(to_, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
        char *to = out.data() + used;
        // One byte stays back for the closing NUL.
        size_t to_left = out.size() - 1 - used;
        const size_t done = iconv(to_, &in, &in_left, &to, &to_left);
        used = size_t(to - out.data());
        if (done != size_t(-1)) break;
        // '?' needs room too: with size 5 and used 4 it would take the NUL's byte, and the next
        // to_left would wrap below zero.
        if (errno == E2BIG || (replace && to_left == 0)) {
            try {
                out.resize(out.size() * 2);
            } catch (...) {
                return Result::NoMemory;
            }
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off at the text's end.
        fault_at = size_t(in - text.data());
        if (!replace) return Result::Fault;
        out[used++] = kReplacement;
        ++replaced;
        // At least 1, so the loop always advances.
        const size_t skipped = character_length(in, in_left);
        in += skipped;
        in_left -= skipped;
    }
    out[used] = '\0';
    converted = std::string_view(out.data(), used);
    return Result::Done;
}

std::string_view Transcoder::replaced(std::string_view text, std::string &out, bool &done) {
    std::string_view converted;
    size_t at = 0;
    int64_t count = 0;
    // With replace set, convert never gives Fault, so false means no memory.
    done = convert(text, out, converted, true, at, count) == Result::Done;
    return converted;
}

Transcoder::Fault Transcoder::fault(std::string_view text, size_t at) {
    Fault fault{false, 0, uint8_t(text[at])};
    const size_t length = character_length(text.data() + at, text.size() - at);
    char word[4 * 4];
    char *in = const_cast<char *>(text.data() + at);
    size_t in_left = length;
    char *to = word;
    size_t to_left = sizeof word;
    iconv(unicode_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(unicode_, &in, &in_left, &to, &to_left) == size_t(-1) || to - word < 4) return fault;
    fault.character = true;
    // Lowest byte first: AC 20 00 00 gives 0x20AC.
    fault.code_point = uint32_t(uint8_t(word[0])) | uint32_t(uint8_t(word[1])) << 8 |
                       uint32_t(uint8_t(word[2])) << 16 | uint32_t(uint8_t(word[3])) << 24;
    return fault;
}

}  // namespace tabload
