#include "record_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "alloc.h"

namespace tabload {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

bool line_end(char c) { return c == kLineFeed || c == kCarriageReturn; }

}  // namespace

RecordReader::~RecordReader() {
    app_free(spans_);
    app_free(fields_);
}

RecordReader::Status RecordReader::fail(int error) {
    failed_ = true;
    error_ = error;
    return Status::Error;
}

bool RecordReader::rewind() {
    line_ = 0;
    failed_ = false;
    error_ = 0;
    return lines_.rewind();
}

bool RecordReader::add_span(const Span &span) {
    if (count_ == room_) {
        const size_t want = room_ ? room_ * 2 : 64;
        if (want > SIZE_MAX / sizeof(Span)) return false;
        Span *spans = static_cast<Span *>(app_realloc(spans_, want * sizeof(Span)));
        if (!spans) return false;
        spans_ = spans;
        Field *fields = static_cast<Field *>(app_realloc(fields_, want * sizeof(Field)));
        if (!fields) return false;
        fields_ = fields;
        room_ = want;
    }
    spans_[count_++] = span;
    return true;
}

void RecordReader::make_fields(const char *base, size_t length) {
    const bool nul = length > 0 && std::memchr(base, '\0', length) != nullptr;
    for (size_t f = 0; f < count_; ++f) {
        Span s = spans_[f];
        if (nul) {
            // The library stores a text up to its NUL: the value ends there.
            if (const void *at = std::memchr(base + s.from, '\0', s.size)) {
                s.size = size_t(static_cast<const char *>(at) - (base + s.from));
                s.tail = 0;
                // Inside the quotes a quote is always one of a pair.
                s.pairs = s.quoted ? size_t(std::count(base + s.from, base + s.from + s.size, kQuote)) / 2 : 0;
            } else if (s.tail != 0) {
                if (const void *in_tail = std::memchr(base + s.from + s.size + 1, '\0', s.tail))
                    s.tail = uint32_t(static_cast<const char *>(in_tail) - (base + s.from + s.size + 1));
            }
        }
        fields_[f] = Field{std::string_view(base + s.from, s.size), s.quoted, s.tail, s.pairs};
    }
}

// Called with at least one byte unread.
bool RecordReader::pass_line() {
    std::string_view bytes;
    for (;;) {
        if (!lines_.bytes(2, bytes)) return false;
        // A byte is looked at only with the one after it at hand, or at
        // the end of the file.
        const size_t limit = lines_.ended() ? bytes.size() : bytes.size() - 1;
        size_t at = 0;
        while (at < limit && !line_end(bytes[at])) ++at;
        if (at < limit) {
            const size_t ending = bytes[at] == kCarriageReturn && at + 1 < bytes.size() && bytes[at + 1] == kLineFeed ? 2 : 1;
            lines_.consume(at + ending);
            ++line_;
            return true;
        }
        lines_.consume(at);
        if (lines_.ended()) {
            // The last line, without a line end.
            ++line_;
            return true;
        }
    }
}

bool RecordReader::pass_left_out() {
    while (line_ < skip_) {
        std::string_view bytes;
        if (!lines_.bytes(2, bytes)) return false;
        if (bytes.empty()) return true;
        if (!pass_line()) return false;
    }
    if (!comments_) return true;
    for (;;) {
        std::string_view bytes;
        if (!lines_.bytes(2, bytes)) return false;
        if (bytes.empty() || bytes[0] != comment_) return true;
        if (!pass_line()) return false;
    }
}

// A walk over the unread bytes with one state per kind of place; a byte is
// looked at only with the one after it at hand (or at the end of the
// file), for the final byte 26 and for a carriage return before a line
// feed.
RecordReader::Status RecordReader::next_quoted(Record &record) {
    if (failed_) return Status::Error;
    if ((line_ < skip_ || comments_) && !pass_left_out()) return fail(lines_.error());
    enum class In : uint8_t { Start, Plain, Quoted, Tail };
    const bool quoting = delimiter_ != kQuote;
    std::string_view bytes;
    size_t at = 0;            // the byte looked at, from the start of the unread bytes
    size_t from = 0;          // where the field being read starts
    size_t close = 0;         // a quoted field's closing quote
    size_t pairs = 0;
    int64_t inside = 0;       // line ends inside quoted fields so far
    int64_t opened = 0;       // the line the quoted field being read opened on
    size_t end = 0;           // where the record's bytes end
    size_t line_end_length = 0;  // 0: the input ended there
    In in = In::Start;
    count_ = 0;

    // The byte at i into c: 1, or 0 at the end of the input, -1 when the
    // read failed.
    auto byte = [&](size_t i, char &c) -> int {
        if (i + 1 >= bytes.size() && !lines_.ended() && !lines_.bytes(i + 2, bytes)) return -1;
        if (i >= bytes.size()) return 0;
        c = bytes[i];
        return 1;
    };
    auto save = [&](const Span &span) { return add_span(span); };
    // The field that ends at `to`.
    auto field_to = [&](size_t to) {
        return in == In::Plain ? Span{from, to - from, 0, 0, false}
                               : Span{from + 1, close - from - 1, pairs, uint32_t(to - close - 1), true};
    };
    if (!lines_.bytes(2, bytes)) return fail(lines_.error());

    // The bytes up to where a byte may be looked at without a read: all of
    // them once the file ended, else all but the last.
    auto plain_limit = [&] { return lines_.ended() ? bytes.size() : bytes.size() - (bytes.empty() ? 0 : 1); };
    for (;;) {
        // Runs of bytes that change nothing, skipped at once.
        if (in == In::Plain || in == In::Tail || in == In::Quoted) {
            const char *p = bytes.data();
            const size_t limit = plain_limit();
            if (in == In::Quoted) {
                while (at < limit && p[at] != kQuote && p[at] != kLineFeed && p[at] != kCarriageReturn) ++at;
            } else {
                while (at < limit && p[at] != delimiter_ && p[at] != kLineFeed && p[at] != kCarriageReturn) ++at;
            }
        }
        char c = 0;
        const int got = byte(at, c);
        if (got < 0) return fail(lines_.error());
        if (got == 0) {
            // The end of the input ends the record, or the file.
            if (in == In::Start && at == 0) return Status::End;
            if (in == In::Quoted) {
                open_line_ = opened;
                open_text_ = bytes.substr(from + 1);
                return Status::QuoteOpen;
            }
            end = at;
            line_end_length = 0;
            break;
        }
        if (in == In::Start) {
            from = at;
            if (quoting && c == kQuote) {
                in = In::Quoted;
                pairs = 0;
                opened = line_ + 1 + inside;
                ++at;
                continue;
            }
            in = In::Plain;
        }
        if (in == In::Quoted) {
            if (c == kQuote) {
                char after = 0;
                const int more = byte(at + 1, after);
                if (more < 0) return fail(lines_.error());
                if (more > 0 && after == kQuote) {
                    ++pairs;
                    at += 2;
                    continue;
                }
                close = at++;
                in = In::Tail;
                continue;
            }
            if (c == kLineFeed || (c == kCarriageReturn && (at + 1 >= bytes.size() || bytes[at + 1] != kLineFeed)))
                ++inside;
            ++at;
            continue;
        }
        // Plain text, or the tail after a closing quote.
        const bool ends_record = line_end(c);
        if (!ends_record && c != delimiter_) {
            ++at;
            continue;
        }
        if (in == In::Tail && at - close - 1 > UINT32_MAX) return fail(ENOMEM);
        if (!save(field_to(at))) return fail(ENOMEM);
        if (!ends_record) {
            ++at;
            in = In::Start;
            continue;
        }
        end = at;
        line_end_length = c == kCarriageReturn && at + 1 < bytes.size() && bytes[at + 1] == kLineFeed ? 2 : 1;
        break;
    }
    // The input ended in the last field, or right after a delimiter: an
    // empty last field.
    if (line_end_length == 0) {
        if (in == In::Tail && end - close - 1 > UINT32_MAX) return fail(ENOMEM);
        if (!save(in == In::Start ? Span{end, 0, 0, 0, false} : field_to(end))) return fail(ENOMEM);
    }
    make_fields(bytes.data(), end);
    record.text = bytes.substr(0, end);
    record.fields = fields_;
    record.count = count_;
    record.line = line_ + 1;
    line_ += 1 + inside;
    lines_.consume(end + line_end_length);
    return Status::Record;
}

}  // namespace tabload
