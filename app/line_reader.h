// Lines of the input file, read the way a DOS text stream reads them: a
// carriage return directly before a line feed is dropped (a lone one stays
// a character of the line), the byte 26 ends the input, and a NUL byte ends
// the text of its line.  Lines are read whole, whatever their length.  A
// UTF-8 byte-order mark (EF BB BF) at the very start of the input is not
// part of it: every pass skips it.
//
// Lines may be left out before they are handed out: the first lines of
// the input (--skip) and lines that start with a comment character
// (--comment), in every pass; the physical number of the line handed out
// last is kept, so messages name the input's own lines.
//
// The file is read in large blocks; a line is handed out as a view into the
// reader's buffer, valid until the next call.  The buffer grows only to
// hold the longest line, never with the size of the input.
#ifndef TABLOAD_LINE_READER_H
#define TABLOAD_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
    Status next(std::string_view &line) {
        for (;;) {
            const Status status = next_physical(line);
            if (status != Status::Line) return status;
            ++physical_;
            if (physical_ <= skip_ || (comments_ && !line.empty() && line[0] == comment_)) continue;
            return status;
        }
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
    // Leaves out the first `skip` lines of every pass, and every line whose
    // first character is `comment` when `comments` is set.
    void leave_out(int64_t skip, bool comments, char comment) {
        skip_ = skip;
        comments_ = comments;
        comment_ = comment;
    }
    // The physical line number (from 1) of the line handed out last; 0
    // before the first of a pass.
    int64_t line_number() const { return physical_; }
    // Bytes of the file read as lines so far in this pass.
    uint64_t consumed() const { return passed_ + begin_; }

    // Size of the blocks asked of the file.
    static constexpr size_t kBlock = 64 * 1024;

private:
    Status next_physical(std::string_view &line);
    bool fill();  // more bytes behind the unread ones; false on error
    void skip_byte_order_mark();
    Status fail(int error);

    std::FILE *file_;
    char *buf_ = nullptr;
    size_t cap_ = 0;
    size_t begin_ = 0;  // unread bytes are [begin_, end_)
    size_t end_ = 0;
    bool eof_ = false;      // the file has no more bytes
    bool stopped_ = false;  // the byte 26 was met
    bool failed_ = false;
    bool touched_ = false;  // bytes were read since the start
    int error_ = 0;
    int64_t skip_ = 0;
    bool comments_ = false;
    char comment_ = 0;
    int64_t physical_ = 0;  // lines read in this pass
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
