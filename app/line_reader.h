// Lines of the input file, read the way a DOS text stream reads them: a
// carriage return directly before a line feed is dropped (a lone one stays
// a character of the line), the byte 26 ends the input, and a NUL byte ends
// the text of its line.  Lines are read whole, whatever their length.  A
// UTF-8 byte-order mark (EF BB BF) at the very start of the input is not
// part of it: every pass skips it.
//
// The file is read in large blocks; a line is handed out as a view into the
// reader's buffer, valid until the next call.  The buffer grows only to
// hold the longest line, never with the size of the input.  A reader of
// other rules (-m's records, record_reader.h) takes the bytes themselves
// from the same buffer, which then grows to hold the longest record.
#ifndef TABLOAD_LINE_READER_H
#define TABLOAD_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tabload {

class LineReader {
public:
    enum class Status { Line, End, Error };

    // Reads from the file's current position; does not take ownership.
    explicit LineReader(std::FILE *file);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line without its line end.  Error when reading failed (also
    // on every later call); it is never taken for the end of the input.
    // Inline for the common case, a whole line in the buffer before the
    // first byte 26 and NUL, which every line but a block's last is;
    // next_slow() takes the rest.
    Status next(std::string_view &line) {
        if (ready_) {
            const char *text = buf_ + begin_;
            const auto *lf = static_cast<const char *>(std::memchr(text, '\n', end_ - begin_));
            if (lf && size_t(lf - buf_) < marks_before_) {
                size_t length = size_t(lf - text);
                begin_ += length + 1;
                if (length > 0 && text[length - 1] == '\r') --length;
                line = std::string_view(text, length);
                return Status::Line;
            }
        }
        return next_slow(line);
    }
    // Back to the start of the file for another pass (its byte-order mark
    // skipped again).  A file not read yet is not repositioned, so a pipe
    // can be read once.  False on failure.
    bool rewind();
    // The errno of the failure behind Error or a failed rewind: ENOMEM
    // when the buffer could not grow to hold a line.
    int error() const { return error_; }
    // Bytes the reader holds room for: a block, or the longest line.
    size_t capacity() const { return cap_; }
    // Bytes of the file read so far in this pass, as lines or consumed.
    uint64_t consumed() const { return passed_ + begin_; }

    // For a reader with rules of its own (-m's records), in place of next():
    // the bytes not consumed yet, at least want of them unless the file
    // ends first, as a view valid until the next call.  Every byte is data
    // there, the byte 26 and NUL too, except a single byte 26 that is the
    // very last byte of the file, which is dropped.  So a byte looked at
    // only when the one after it was asked for too (or the file ended) is
    // never one that a later read finds to be that last byte.  False on a
    // read error.
    bool bytes(size_t want, std::string_view &unread);
    // The first n of those bytes are read.
    void consume(size_t n) { begin_ += n; }
    // The file has no bytes beyond those handed out.
    bool ended() const { return eof_; }
    // The byte 26 was met: the input ends there, whatever follows it.
    bool stopped() const { return stopped_; }
    // The file read.
    std::FILE *file() const { return file_; }

    // Size of the blocks asked of the file.
    static constexpr size_t kBlock = 64 * 1024;

private:
    Status next_slow(std::string_view &line);
    // Whether next() may take the next line without a look at the rest of
    // the state: the buffer holds bytes, the marks are known, and no
    // failure or byte 26 has ended the reading.
    void set_ready() { ready_ = marks_known_ && !failed_ && !stopped_; }
    bool fill();  // more bytes behind the unread ones; false on error
    void skip_byte_order_mark();
    Status fail(int error);
    // The offset of the first byte c in buf_ at or after from, or end_.
    size_t first_of(char c, size_t from) const;

    std::FILE *file_;
    char *buf_ = nullptr;
    size_t cap_ = 0;
    size_t begin_ = 0;  // unread bytes are [begin_, end_)
    size_t end_ = 0;
    bool eof_ = false;      // the file has no more bytes
    bool stopped_ = false;  // the byte 26 was met
    bool failed_ = false;
    bool touched_ = false;  // bytes were read since the start
    bool raw_ = false;      // read through bytes(): the final byte 26 is dropped there
    // Where the unread bytes hold their first byte 26 and their first NUL
    // (end_: none), found once per block instead of once per line; valid
    // until the buffer changes.  A NUL passed over is looked for again from
    // where the reader stands.
    bool marks_known_ = false;
    size_t mark_at_ = 0;
    size_t nul_at_ = 0;
    // The lower of mark_at_ and nul_at_: a line end before it ends a line
    // that holds neither.
    size_t marks_before_ = 0;
    bool ready_ = false;
    int error_ = 0;
    uint64_t passed_ = 0;   // bytes moved out of the buffer in this pass
};

// A growing text buffer for values that must be copied (a NUL-terminated
// text for the library, a quoted value with its doubled quotes made single).
class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    // Room for size bytes; false when the memory is not there.
    bool reserve(size_t size);
    char *data() { return data_; }

private:
    char *data_ = nullptr;
    size_t cap_ = 0;
};

}  // namespace tabload

#endif
