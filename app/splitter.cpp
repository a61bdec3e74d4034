#include "splitter.h"

#include <cstring>

namespace tabload {

namespace {

// Position of the first c at or after from, or the line's length.
size_t find(std::string_view line, char c, size_t from) {
    if (from >= line.size()) return line.size();
    const void *hit = std::memchr(line.data() + from, c, line.size() - from);
    return hit ? size_t(static_cast<const char *>(hit) - line.data()) : line.size();
}

}  // namespace

bool Splitter::next(Field &field) {
    const size_t n = line_.size();
    size_t start = pos_;  // first character of the field
    size_t at = pos_;     // the walk's position
    size_t pairs = 0;
    for (;;) {
        switch (state_) {
            case State::EndOfRecord:
                return false;

            case State::StartOfField:
                start = at = pos_;
                pairs = 0;
                state_ = (at < n && line_[at] == kQuote && delimiter_ != kQuote) ? State::Quoted : State::Unquoted;
                if (state_ == State::Quoted) ++at;
                break;

            case State::Unquoted: {
                const size_t end = find(line_, delimiter_, start);
                field = Field{line_.substr(start, end - start), false, 0};
                if (end == n) {
                    state_ = State::EndOfRecord;
                } else {
                    pos_ = end + 1;
                    state_ = State::StartOfField;
                }
                return true;
            }

            case State::Quoted:
                at = find(line_, kQuote, at);
                // No quote closes the field on its line.
                state_ = at == n ? State::Unquoted : State::QuoteInQuoted;
                break;

            case State::QuoteInQuoted:
                if (at + 1 < n && line_[at + 1] == kQuote) {
                    ++pairs;
                    at += 2;
                    state_ = State::Quoted;
                } else if (at + 1 == n || line_[at + 1] == delimiter_) {
                    field = Field{line_.substr(start + 1, at - start - 1), true, pairs};
                    if (at + 1 == n) {
                        state_ = State::EndOfRecord;
                    } else {
                        pos_ = at + 2;
                        state_ = State::StartOfField;
                    }
                    return true;
                } else {
                    // A single quote inside the field: not a quoted field.
                    state_ = State::Unquoted;
                }
                break;
        }
    }
}

size_t count_fields(std::string_view line, char delimiter) {
    Splitter splitter(line, delimiter);
    Field field;
    size_t count = 0;
    while (splitter.next(field)) ++count;
    return count;
}

}  // namespace tabload
