/*
 * Keeps one status line on standard error current while records are read, and puts a summary in
 * its place at the end. start() has to come first: it sets the clock and finds out whether
 * standard error is a terminal, without which only the summary is written. show() limits how often
 * a line is built, and write() lays it over the previous one. The flag line_showing, shared with
 * end_progress_line(), tells write() whether that previous line is still there to overwrite.
 */
#include "progress.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>

namespace tabload {

namespace {

constexpr int64_t kNanoseconds = 1000000000;
constexpr int64_t kShowEvery = kNanoseconds / 4;  // at most four lines a second
constexpr double kMegabyte = 1e6;

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * kNanoseconds + t.tv_nsec;
}

// A line built in a fixed buffer.
class Line {
public:
    // Text that does not fit is cut off, so a very long table path shortens the line instead of
    // overrunning buf_.
    Line &text(std::string_view text) {
        const size_t n = std::min(text.size(), sizeof buf_ - length_);
        text.copy(buf_ + length_, n);
        length_ += n;
        return *this;
    }
    // With a comma between groups of three digits: 1,000,000.
    Line &count(int64_t n) {
        char digits[24];
        const size_t length = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
        for (size_t i = 0; i < length; ++i) {
            // A comma goes in where the digits left are a multiple of three: 1234 gets it before
            // the 2. The test for a minus keeps -123 from becoming -,123.
            if (i > 0 && digits[i - 1] != '-' && (length - i) % 3 == 0) text(",");
            text(std::string_view(&digits[i], 1));
        }
        return *this;
    }
    Line &decimal(double x) {
        char digits[32];
        const int n = std::snprintf(digits, sizeof digits, "%.1f", x);
        return text(std::string_view(digits, n > 0 ? size_t(n) : 0));
    }
    std::string_view view() const { return std::string_view(buf_, length_); }

private:
    char buf_[4352];  // a path and the words around it
    size_t length_ = 0;
};

// A progress line stands on the terminal, not ended yet.
bool line_showing = false;

}  // namespace

void end_progress_line() {
    if (!line_showing) return;
    std::fputc('\n', stderr);
    line_showing = false;
}

void Progress::start(uint64_t input_size) {
    terminal_ = ::isatty(STDERR_FILENO) == 1;
    input_size_ = input_size;
    started_ns_ = now_ns();
    phase_ns_ = started_ns_;
}

double Progress::elapsed() const { return double(now_ns() - started_ns_) / double(kNanoseconds); }

void Progress::write(std::string_view line, bool end) {
    // After another line broke in, the line is written anew below it.
    if (!line_showing) shown_length_ = 0;
    std::fputc('\r', stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Spaces cover what a longer old line leaves: after 60 characters, a line of 52 gets 8 of
    // them. shown_length_ must keep the old length until this is done.
    for (size_t i = line.size(); i < shown_length_; ++i) std::fputc(' ', stderr);
    shown_length_ = end ? 0 : line.size();
    line_showing = !end;
    if (end) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Progress::show(Phase phase, int64_t records, uint64_t bytes, bool always) {
    const int64_t now = now_ns();
    if (phase != phase_) {
        // A new phase: its first record shows, its rate counts from here.
        phase_ = phase;
        phase_ns_ = now;
        always = true;
    }
    if (!always && shown_ns_ != 0 && now - shown_ns_ < kShowEvery) return;
    shown_ns_ = now;
    // On a phase's first line both times are equal, so seconds is 0 and the rate, which would
    // divide by it, is left out.
    const double seconds = double(now - phase_ns_) / double(kNanoseconds);
    Line line;
    line.text("tabload: ");
    if (phase == Phase::Scan) line.text("scanning: ");
    line.count(records).text(records == 1 ? " record, " : " records, ");
    line.decimal(double(bytes) / kMegabyte).text(" MB");
    if (input_size_ > 0) {
        line.text(" of ").decimal(double(input_size_) / kMegabyte).text(" MB (");
        // Whole percents, rounded down: 3 MB of 8 MB gives 37. Reading past the size given to
        // start() stays at 100.
        line.count(int64_t(bytes >= input_size_ ? 100 : bytes * 100 / input_size_)).text("%)");
    }
    if (seconds > 0) line.text(", ").count(int64_t(double(records) / seconds)).text(" records/s");
    write(line.view(), false);
}

void Progress::finish(int64_t records, uint64_t bytes, std::string_view table) {
    if (terminal_) show(Phase::Load, records, bytes, true);
    Line line;
    line.text("tabload: ").count(records).text(records == 1 ? " record" : " records").text(" appended to ");
    line.text(table).text(" in ").decimal(elapsed()).text(" s");
    if (terminal_) {
        write(line.view(), true);
    } else {
        const std::string_view text = line.view();
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
}

}  // namespace tabload
