#include "line_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "alloc.h"

namespace tabload {

namespace {
constexpr char kEndOfFile = 26;
constexpr char kByteOrderMark[] = {char(0xEF), char(0xBB), char(0xBF)};
}  // namespace

LineReader::LineReader(std::FILE *file) : file_(file) {}

LineReader::~LineReader() { app_free(buf_); }

LineReader::Status LineReader::fail(int error) {
    failed_ = true;
    ready_ = false;
    error_ = error ? error : EIO;
    return Status::Error;
}

bool LineReader::fill() {
    marks_known_ = ready_ = false;  // the bytes move and more come
    // Keep the unread bytes, at the front, and read behind them.
    if (begin_ > 0) {
        passed_ += begin_;
        std::memmove(buf_, buf_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == cap_) {
        const size_t want = cap_ ? cap_ * 2 : kBlock;
        if (want < cap_) {
            error_ = ENOMEM;
            return false;
        }
        char *grown = static_cast<char *>(app_realloc(buf_, want));
        if (!grown) {
            error_ = ENOMEM;
            return false;
        }
        buf_ = grown;
        cap_ = want;
    }
    const bool first = !touched_;
    touched_ = true;
    errno = 0;
    const size_t got = std::fread(buf_ + end_, 1, cap_ - end_, file_);
    end_ += got;
    if (got == 0) {
        if (std::ferror(file_)) {
            error_ = errno ? errno : EIO;
            return false;
        }
        eof_ = true;
        // Once, when the end is first met: the last byte is still unread,
        // as bytes() hands a byte out only with the one after it.
        if (raw_ && end_ > begin_ && buf_[end_ - 1] == kEndOfFile) --end_;
    }
    if (first) skip_byte_order_mark();
    return true;
}

// Once per pass, on the first block: fread returns fewer bytes than a block
// only at the end of the file (or on an error), so a mark is either whole
// in the block or not at the start of the input.
void LineReader::skip_byte_order_mark() {
    if (end_ - begin_ >= sizeof kByteOrderMark &&
        std::memcmp(buf_ + begin_, kByteOrderMark, sizeof kByteOrderMark) == 0)
        begin_ += sizeof kByteOrderMark;
}

size_t LineReader::first_of(char c, size_t from) const {
    const void *found = from < end_ ? std::memchr(buf_ + from, c, end_ - from) : nullptr;
    return found ? size_t(static_cast<const char *>(found) - buf_) : end_;
}

LineReader::Status LineReader::next_slow(std::string_view &line) {
    if (failed_) return Status::Error;
    if (stopped_) return Status::End;
    if (!buf_ && !fill()) return fail(error_);
    size_t scanned = 0;  // bytes past begin_ known to hold no line end
    for (;;) {
        const char *from = buf_ + begin_ + scanned;
        const size_t left = end_ - begin_ - scanned;
        const char *lf = left ? static_cast<const char *>(std::memchr(from, '\n', left)) : nullptr;
        const char *stop = lf ? lf : from + left;
        if (!marks_known_) {
            mark_at_ = first_of(kEndOfFile, begin_);
            nul_at_ = first_of('\0', begin_);
            marks_known_ = true;
        }
        // The mark is never passed over: the input stops there.
        const char *mark = buf_ + mark_at_ < stop ? buf_ + mark_at_ : nullptr;

        const char *text = buf_ + begin_;
        size_t length;
        if (mark) {
            // Nothing after the mark is input; a piece before it on its
            // line is the last line.
            stopped_ = true;
            ready_ = false;
            length = size_t(mark - text);
            if (length == 0) return Status::End;
            begin_ = end_;
        } else if (lf) {
            length = size_t(lf - text);
            begin_ += length + 1;
            if (length > 0 && text[length - 1] == '\r') --length;
        } else if (eof_) {
            length = end_ - begin_;
            if (length == 0) return Status::End;
            begin_ = end_;
        } else {
            scanned = end_ - begin_;
            if (!fill()) return fail(error_);
            continue;
        }
        const size_t at = size_t(text - buf_);
        if (nul_at_ < at) nul_at_ = first_of('\0', at);
        if (nul_at_ < at + length) length = nul_at_ - at;
        line = std::string_view(text, length);
        marks_before_ = mark_at_ < nul_at_ ? mark_at_ : nul_at_;
        set_ready();
        return Status::Line;
    }
}

bool LineReader::bytes(size_t want, std::string_view &unread) {
    raw_ = true;
    while (end_ - begin_ < want && !eof_)
        if (!fill()) {
            failed_ = true;
            ready_ = false;
            if (error_ == 0) error_ = EIO;
            return false;
        }
    unread = std::string_view(buf_ + begin_, end_ - begin_);
    return true;
}

bool LineReader::rewind() {
    if (!file_) return false;
    if (touched_) {
        errno = 0;
        if (std::fseek(file_, 0, SEEK_SET) != 0) {
            error_ = errno ? errno : EIO;
            return false;
        }
    }
    std::clearerr(file_);
    begin_ = end_ = 0;
    passed_ = 0;
    eof_ = stopped_ = failed_ = touched_ = marks_known_ = ready_ = false;
    error_ = 0;
    return true;
}

TextBuffer::~TextBuffer() { app_free(data_); }

bool TextBuffer::reserve(size_t size) {
    if (size <= cap_) return true;
    size_t want = cap_ ? cap_ : 256;
    while (want < size) {
        if (want > SIZE_MAX / 2) {
            want = size;
            break;
        }
        want *= 2;
    }
    char *grown = static_cast<char *>(app_realloc(data_, want));
    if (!grown) return false;
    data_ = grown;
    cap_ = want;
    return true;
}

}  // namespace tabload
