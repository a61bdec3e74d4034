// --progress: how far the load is, on standard error.  While standard
// error is a terminal, one line is rewritten in place (records, bytes of
// the input read, the percent of it, records per second), at most a few
// times a second, during the scan too ("scanning: "); at the end a
// summary line takes its place.  When it is no terminal, only the summary
// is written.  Standard output, where the run's own messages go, is never
// touched.
#ifndef TABLOAD_PROGRESS_H
#define TABLOAD_PROGRESS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabload {

// Ends the progress line on the terminal, if one is showing, so that a
// line written on standard error after it starts on a line of its own.
void end_progress_line();

class Progress {
public:
    // Starts the clock; input_size is the input's length in bytes (0:
    // not known, so no percent).
    void start(uint64_t input_size);
    // The scan has read records, and bytes of the input.  As record().
    void scanned(int64_t records, uint64_t bytes) {
        if (!terminal_ || (records % kRecordsBetweenLooks != 0 && records != 1)) return;
        show(Phase::Scan, records, bytes, false);
    }
    // A record was appended; bytes of the input are read.  Looks at the
    // clock only every kRecordsBetweenLooks records.
    void record(int64_t records, uint64_t bytes) {
        if (!terminal_ || (records % kRecordsBetweenLooks != 0 && records != 1)) return;
        show(Phase::Load, records, bytes, false);
    }
    // The summary, its time the whole run's: "tabload: 1,000 records
    // appended to t.dbf in 0.2 s".
    void finish(int64_t records, uint64_t bytes, std::string_view table);

    static constexpr int64_t kRecordsBetweenLooks = 256;

private:
    enum class Phase : uint8_t { None, Scan, Load };
    // The line of the scan, or of the load.
    void show(Phase phase, int64_t records, uint64_t bytes, bool always);
    double elapsed() const;
    void write(std::string_view line, bool end);

    bool terminal_ = false;
    uint64_t input_size_ = 0;
    int64_t started_ns_ = 0;
    int64_t phase_ns_ = 0;  // when the scan or the load began, for its rate
    Phase phase_ = Phase::None;  // the phase whose records phase_ns_ counts
    int64_t shown_ns_ = 0;
    size_t shown_length_ = 0;  // of the line on the terminal, to blank what a shorter one leaves
};

}  // namespace tabload

#endif
