// The records of the input, the one reader that the scan and the loader
// share, so that each sees the same records with the same line
// numbers.  A record comes with its fields and the physical line it starts
// on.
//
// By default a record is a line of the line reader (line_reader.h), split
// by the splitter's rule (splitter.h) as its fields are asked for.
//
// Under -m a record is one record of delimited text read as spreadsheets
// write it:
//   - a line ends at a line feed, a carriage return and line feed, or a
//     carriage return alone;
//   - a field that starts with a double quote is quoted: two quotes in a
//     row stand for one, and a single quote closes it; until then
//     delimiters and line ends are text of the field, so a record can span
//     lines.  Text between the closing quote and the next delimiter or line
//     end is kept after the quoted text (the field's tail);
//   - a quote anywhere else is a character of its field;
//   - the byte 26 is data, except a single one as the file's very last
//     byte; a NUL ends its value (the library stores text up to a NUL);
//   - an input that ends inside a quoted field gives QuoteOpen.
// With the quote as the delimiter nothing is quoted.
//
// In both readings lines may be left out before the records, in every
// pass: the first physical lines of the input (--skip), and a line that
// starts with the comment character where a record would start (--comment;
// a line inside a quoted field is data).  They count as lines all the
// same, so messages name the input's own lines.
#ifndef TABLOAD_RECORD_READER_H
#define TABLOAD_RECORD_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "line_reader.h"
#include "splitter.h"

namespace tabload {

struct Record {
    // By default the line; under -m the record's bytes without its line
    // end.  No value of the record is longer.
    std::string_view text;
    int64_t line = 0;  // the physical line it starts on, from 1
    // Under -m the fields, already split; null by default.
    const Field *fields = nullptr;
    size_t count = 0;
};

// The fields of a record under -m, one after the other.
class QuotedFields {
public:
    explicit QuotedFields(const Record &record) : fields_(record.fields), left_(record.count) {}
    bool next(Field &field) {
        if (left_ == 0) return false;
        field = *fields_++;
        --left_;
        return true;
    }

private:
    const Field *fields_;
    size_t left_;
};

// The fields of a record of each reading, for the passes over every value,
// which are made once for each (by default the splitter itself, as fast
// as it is).
template <bool kQuoted>
using FieldsOf = std::conditional_t<kQuoted, QuotedFields, Splitter>;
template <bool kQuoted>
FieldsOf<kQuoted> fields_of(const Record &record, char delimiter) {
    if constexpr (kQuoted) return QuotedFields(record);
    else return Splitter(record.text, delimiter);
}

// The fields of a record of either reading, one after the other.
class RecordFields {
public:
    RecordFields(const Record &record, char delimiter)
        : splitter_(record.text, delimiter), quoted_(record), split_(record.fields == nullptr) {}

    bool next(Field &field) { return split_ ? splitter_.next(field) : quoted_.next(field); }
    // By default: whether a field of the line opens a quote that does not
    // close on it, those not asked for yet too.  Never under -m.
    bool any_unclosed() { return split_ && splitter_.any_unclosed(); }

private:
    Splitter splitter_;
    QuotedFields quoted_;
    bool split_;  // by default: the line is split as its fields are asked for
};

// A line left out where a record would start, by --comment.
inline bool comment_line(std::string_view line, bool comments, char comment) {
    return comments && !line.empty() && line[0] == comment;
}

class RecordReader {
public:
    // The first three as the line reader's, so that a line's status is
    // the record's as it is.
    enum class Status { Record, End, Error, QuoteOpen };
    static_assert(int(LineReader::Status::Line) == int(Status::Record) &&
                  int(LineReader::Status::End) == int(Status::End) &&
                  int(LineReader::Status::Error) == int(Status::Error));

    // Reads from the file's current position; does not take ownership.
    // quoted_lines: -m's reading.
    RecordReader(std::FILE *file, char delimiter, bool quoted_lines)
        : lines_(file), delimiter_(delimiter), quoted_lines_(quoted_lines) {}
    ~RecordReader();
    RecordReader(const RecordReader &) = delete;
    RecordReader &operator=(const RecordReader &) = delete;

    // The next record; its views are valid until the next call.  Error
    // when reading failed (or memory for a record's fields ran out); every
    // later call gives it again.
    Status next(Record &record) { return quoted_lines_ ? next_quoted(record) : next_line(record); }
    // The same for a pass made for one reading, on the path of every
    // record: inline.
    template <bool kQuoted>
    Status next(Record &record) {
        if constexpr (kQuoted) return next_quoted(record);
        else return next_line(record);
    }
    // Leaves out the first `skip` physical lines of every pass, and every
    // line whose first character is `comment` where a record starts, when
    // `comments` is set.
    void leave_out(int64_t skip, bool comments, char comment) {
        skip_ = skip;
        comments_ = comments;
        comment_ = comment;
    }
    // Back to the start for another pass; false on failure.
    bool rewind();
    // Bytes of the file read in this pass: those of the records handed
    // out and of the lines left out, a byte-order mark's too.
    uint64_t consumed() const { return lines_.consumed(); }
    // The errno behind Error or a failed rewind (ENOMEM: no room for a
    // record).
    int error() const { return error_ ? error_ : lines_.error(); }
    // The physical line the next record starts on.
    int64_t next_line() const { return line_ + 1; }
    // After QuoteOpen: the line the field opened on, and its text from
    // after the opening quote to the end of the input.
    int64_t open_line() const { return open_line_; }
    std::string_view open_text() const { return open_text_; }

    char delimiter() const { return delimiter_; }
    bool quoted_lines() const { return quoted_lines_; }
    // What leave_out() was told.
    int64_t skip() const { return skip_; }
    bool comments() const { return comments_; }
    char comment() const { return comment_; }
    // By default: the byte 26 ended the input, so no record comes after
    // the one handed out.
    bool stopped() const { return lines_.stopped(); }
    std::FILE *file() const { return lines_.file(); }
    // The number of fields of a record.
    size_t count_fields(const Record &record) const {
        return record.fields ? record.count : tabload::count_fields(record.text, delimiter_);
    }

private:
    Status next_line(Record &record) {
        for (;;) {
            const LineReader::Status status = lines_.next(record.text);
            if (status != LineReader::Status::Line) return Status(status);
            ++line_;
            if (line_ <= skip_ || comment_line(record.text, comments_, comment_)) continue;
            record.line = line_;
            return Status::Record;
        }
    }
    // Where a field of the record being read lies, from the start of the
    // unread bytes: a pass may move them.
    struct Span {
        size_t from;  // the field's text (behind the opening quote)
        size_t size;
        size_t pairs;
        uint32_t tail;
        bool quoted;
    };

    Status next_quoted(Record &record);
    // Under -m, before a record: past the lines left out there; false on
    // a read error.
    bool pass_left_out();
    // Past the line the unread bytes start on, its line end too.
    bool pass_line();
    bool add_span(const Span &span);
    // The fields as views into the record's bytes, each cut at a NUL.
    void make_fields(const char *base, size_t length);
    Status fail(int error);

    LineReader lines_;
    char delimiter_;
    bool quoted_lines_;
    int64_t line_ = 0;  // physical lines before the next record
    int64_t skip_ = 0;
    bool comments_ = false;
    char comment_ = 0;
    Span *spans_ = nullptr;
    Field *fields_ = nullptr;
    size_t count_ = 0;
    size_t room_ = 0;
    int error_ = 0;
    bool failed_ = false;
    int64_t open_line_ = 0;
    std::string_view open_text_;
};

}  // namespace tabload

#endif
