#include "chunked_scan.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "alloc.h"
#include "file_io.h"
#include "line_reader.h"
#include "splitter.h"

namespace tabload {

using namespace scan_rules;

namespace {

constexpr char kLineFeed = '\n';
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr uint64_t kChunksPerThread = 4;  // so that a slow chunk holds no thread idle long
constexpr size_t kLookBlock = 4096;       // read at a time to find a line end
// A chunk's summaries are several columns each, and every chunk keeps its
// own until they are put together: lines wider than this (far beyond what
// a table holds) are left to the one pass, whose memory is one column a
// field.
constexpr size_t kMostChunkColumns = 256;

// What a chunk does to a column, for each type the column can enter it
// with.  Each path is followed from a column of that type and no width.
struct Summary {
    Column numeric;  // entered as N, from a column no value reached
    Column date;     // entered as D
    Column logical;  // entered as L (which never becomes D)
    // numeric's state at its last value that passed the numeric limits:
    // with the real widths before, that value passes too only when the
    // state with them does not pass the limits (the test only grows).
    Column checked;
    int64_t character_width;  // entered as C, which stays C: the largest value length + 1
    bool has_checked;
    // numeric's first non-empty value made it D or L: a column that had a
    // value before takes that value as C instead.
    bool seen_decides;
    bool any;  // a value is not empty
};

constexpr Summary kFreshSummary{kFreshColumn, {kDate, false, 0, 0, 0}, {kLogical, false, 0, 0, 0}, kFreshColumn, 0,
                                false, false, false};

int64_t value_width(const Value &v) { return int64_t(v.text.size()) + 1; }

// A path of a summary takes the value; a C column only grows its width.
[[gnu::always_inline]] inline void follow(Column &c, const Value &v) {
    if (c.type == kCharacter) {
        c.width = std::max(c.width, value_width(v));
        return;
    }
    take_value(c, v);
}

[[gnu::always_inline]] inline void summarize(Summary &s, const Value &v) {
    s.character_width = std::max(s.character_width, value_width(v));
    s.any = s.any || !v.empty();
    Column &n = s.numeric;
    if (n.type == kNumeric) {
        const bool first = !n.seen && !v.empty();
        take_value(n, v);
        if (n.type == kNumeric) {
            if (!v.empty()) {
                s.has_checked = true;
                s.checked = n;
            }
        } else if (first && (n.type == kDate || n.type == kLogical)) {
            s.seen_decides = true;
        }
    } else {
        follow(n, v);
    }
    follow(s.date, v);
    follow(s.logical, v);
}

// The summary says what the chunk does to the column in this state.
bool composes(const Column &c, const Summary &s) {
    if (c.type != kNumeric) return true;
    if (c.seen && s.seen_decides) return false;
    if (!s.has_checked) return true;
    Column at = s.checked;
    at.width = std::max(at.width, c.width);
    at.integer = std::max(at.integer, c.integer);
    at.decimals = std::max(at.decimals, c.decimals);
    return !beyond_numeric_limits(at);
}

// The column after the chunk, when composes() holds.  A date sets the
// decimals to 0 only where they are 0 already: a D column has none, and an
// N column becomes D only while empty values alone have reached it (else
// it becomes C).  So the decimals too are a maximum on every path.
void compose(Column &c, const Summary &s) {
    const bool seen = c.seen || s.any;
    if (c.type == kCharacter) {
        c.width = std::max(c.width, s.character_width);
        c.seen = seen;
        return;
    }
    const Column &path = c.type == kNumeric ? s.numeric : c.type == kDate ? s.date : s.logical;
    c.type = path.type;
    c.width = std::max(c.width, path.width);
    c.integer = std::max(c.integer, path.integer);
    c.decimals = std::max(c.decimals, path.decimals);
    c.seen = seen;
}

// One chunk: where it lies, and what its scan left.  Trivial, so that the
// chunks are a growing array.
struct Chunk {
    uint64_t from, to;  // offsets in the file; from starts a line
    Summary *columns;   // app_alloc'd
    size_t size, room;  // columns: the largest field count of its lines
    bool stopped;       // the input ends in the chunk (the byte 26)
    bool failed;        // memory or a read failed
};

// What the lines of a chunk are taken by: a summary per column, or, for a
// chunk scanned again, the columns themselves.
struct SummarySink {
    Chunk &chunk;
    bool reach(size_t n) {
        return n <= chunk.size ||
               (n <= kMostChunkColumns && grow_elements(chunk.columns, chunk.size, chunk.room, n, kFreshSummary));
    }
    void take(size_t f, const Value &v) { summarize(chunk.columns[f], v); }
    void fields(size_t) {}  // the largest count is the columns'
};

struct DirectSink {
    AppArray<Column> &columns;
    size_t &count;
    bool reach(size_t n) { return n <= columns.size() || columns.grow(n, kFreshColumn); }
    void take(size_t f, const Value &v) { take_value(columns[f], v); }
    void fields(size_t n) { count = std::max(count, n); }
};

// How lines are read: the reader's delimiter and comment lines.
struct Reading {
    char delimiter;
    bool comments;
    char comment;
};

// A line's values, split as the one pass splits them.
template <class Sink>
bool take_line(std::string_view line, char delimiter, TextBuffer &scratch, Sink &sink) {
    Splitter splitter(line, delimiter);
    Field field;
    size_t f = 0;
    for (; splitter.next(field); ++f) {
        if (!sink.reach(f + 1)) return false;
        std::string_view text = field.text;
        if (field.pairs > 0) {
            if (!scratch.reserve(field.length() + 1)) return false;
            text = copy_changed_field_text(field, scratch.data());
        }
        sink.take(f, Value{text, field.quoted});
    }
    sink.fields(f);
    return true;
}

// The lines that start in [from, to) of the file, read by the line
// reader from from on.  stopped: the input ended before to.
template <class Sink>
bool take_chunk(std::FILE *file, uint64_t from, uint64_t to, const Reading &reading, Sink &sink, bool &stopped) {
    stopped = false;
    if (::fseeko(file, off_t(from), SEEK_SET) != 0) return false;
    LineReader lines(file);
    TextBuffer scratch;
    std::string_view line;
    while (from + lines.consumed() < to) {
        const LineReader::Status status = lines.next(line);
        if (status == LineReader::Status::Error) return false;
        if (status == LineReader::Status::End) {
            stopped = true;
            return true;
        }
        if (comment_line(line, reading.comments, reading.comment)) continue;
        if (!take_line(line, reading.delimiter, scratch, sink)) return false;
    }
    stopped = lines.stopped();
    return true;
}

// The offset just past the first line feed at or after at - 1 (at >= 1),
// or end when none comes before it.
bool line_start_from(int fd, uint64_t at, uint64_t end, uint64_t &start) {
    char block[kLookBlock];
    uint64_t pos = at - 1;
    while (pos < end) {
        const ssize_t got = ::pread(fd, block, size_t(std::min<uint64_t>(sizeof block, end - pos)), off_t(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        if (const void *lf = std::memchr(block, kLineFeed, size_t(got))) {
            start = pos + uint64_t(static_cast<const char *>(lf) - block) + 1;
            return true;
        }
        pos += uint64_t(got);
    }
    start = end;
    return true;
}

// A byte-order mark stands at offset at: a line reader started there
// would skip it, as the one pass does only at the start of the input.
bool mark_at(int fd, uint64_t at, bool &mark) {
    unsigned char bytes[sizeof kByteOrderMark];
    ssize_t got;
    do got = ::pread(fd, bytes, sizeof bytes, off_t(at));
    while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    mark = size_t(got) == sizeof bytes && std::memcmp(bytes, kByteOrderMark, sizeof bytes) == 0;
    return true;
}

// The chunks of [from, end), about `each` bytes long, cut where a line
// starts and no byte-order mark does.
bool plan_chunks(int fd, uint64_t from, uint64_t end, uint64_t each, AppArray<Chunk> &chunks) {
    while (from < end) {
        uint64_t to = end;
        if (end - from > each) {
            if (!line_start_from(fd, from + each, end, to)) return false;
            for (bool mark = true; to < end;) {
                if (!mark_at(fd, to, mark)) return false;
                if (!mark) break;
                if (!line_start_from(fd, to + 1, end, to)) return false;
            }
        }
        if (!chunks.grow(chunks.size() + 1, Chunk{from, to, nullptr, 0, 0, false, false})) return false;
        from = to;
    }
    return true;
}

// The files the threads read, each opened anew so that each has a
// position of its own; closed with the scan.
class ChunkFiles {
public:
    ~ChunkFiles() {
        for (unsigned i = 0; i < open_; ++i) std::fclose(files_[i]);
    }
    // Up to n files of the descriptor's file; the number opened.
    unsigned open(int fd, unsigned n) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        for (; open_ < n && open_ < kMostScanThreads; ++open_) {
            std::FILE *file = std::fopen(path, "r");
            if (!file) break;
            // The line reader reads large blocks itself.
            std::setvbuf(file, nullptr, _IONBF, 0);
            files_[open_] = file;
        }
        return open_;
    }
    std::FILE *operator[](unsigned i) const { return files_[i]; }

private:
    std::FILE *files_[kMostScanThreads] = {};
    unsigned open_ = 0;
};

// The chunks not taken yet go to whichever thread asks first.
struct Work {
    Chunk *chunks;
    size_t count;
    Reading reading;
    std::atomic<size_t> next{0};
};

void scan_chunks(Work &work, std::FILE *file) {
    for (;;) {
        const size_t i = work.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= work.count) return;
        Chunk &chunk = work.chunks[i];
        SummarySink sink{chunk};
        chunk.failed = !take_chunk(file, chunk.from, chunk.to, work.reading, sink, chunk.stopped);
    }
}

// The chunks' summaries freed with the scan.
struct FreeSummaries {
    AppArray<Chunk> &chunks;
    ~FreeSummaries() {
        for (size_t i = 0; i < chunks.size(); ++i) app_free(chunks[i].columns);
    }
};

unsigned threads_for(const ScanChunking &chunking) {
    if (chunking.threads > 0) return std::min(chunking.threads, kMostScanThreads);
    const unsigned machine = std::thread::hardware_concurrency();
    return std::clamp(machine, 1u, kMostScanThreads);
}

}  // namespace

Chunked scan_in_chunks(RecordReader &input, bool header, const ScanChunking &chunking, AppArray<Column> &columns,
                       size_t &count) {
    if (!chunking.enabled || input.quoted_lines()) return Chunked::Declined;
    std::FILE *const file = input.file();
    uint64_t size = 0;
    if (!regular_file_size(file, size)) return Chunked::Declined;
    const int fd = ::fileno(file);
    const unsigned threads = threads_for(chunking);
    if (size < chunking.smallest_input || (threads < 2 && chunking.threads == 0)) return Chunked::Declined;

    // The first record as the one pass reads it, the lines left out before
    // it too; the chunks start behind it.  A file read from elsewhere
    // than its start is the one pass's.
    if (!input.rewind() || ::ftello(file) != 0) return Chunked::Declined;
    const Reading reading{input.delimiter(), input.comments(), input.comment()};
    Record record;
    if (input.next<false>(record) != RecordReader::Status::Record) return Chunked::Declined;
    DirectSink direct{columns, count};
    TextBuffer scratch;
    if (header) count = std::max(count, count_fields(record.text, reading.delimiter));
    else if (!take_line(record.text, reading.delimiter, scratch, direct)) return Chunked::Declined;
    const uint64_t first = input.consumed();
    if (input.stopped() || first >= size) return Chunked::Done;
    bool mark = false;
    if (!mark_at(fd, first, mark) || mark) return Chunked::Declined;

    const uint64_t each =
        chunking.chunk_bytes > 0 ? chunking.chunk_bytes : std::max<uint64_t>((size - first) / (threads * kChunksPerThread), 1);
    AppArray<Chunk> chunks;
    FreeSummaries free_summaries{chunks};
    if (!plan_chunks(fd, first, size, each, chunks)) return Chunked::Declined;
    const size_t planned = chunks.size();

    ChunkFiles files;
    const unsigned readers = files.open(fd, threads);
    if (readers == 0 || (readers < 2 && threads >= 2)) return Chunked::Declined;
    Work work{planned > 0 ? &chunks[0] : nullptr, planned, reading};
    std::thread pool[kMostScanThreads];
    unsigned started = 0;
    try {
        for (unsigned i = 1; i < readers; ++i) {
            pool[started] = std::thread(scan_chunks, std::ref(work), files[i]);
            ++started;
        }
    } catch (const std::exception &) {
        // Fewer threads than asked, or none: never a failure of the run.
    }
    if (started == 0 && threads >= 2) return Chunked::Declined;
    scan_chunks(work, files[0]);
    for (unsigned i = 0; i < started; ++i) pool[i].join();

    // In the input's order, up to the chunk the input ends in.
    for (size_t i = 0; i < planned; ++i) {
        const Chunk &chunk = chunks[i];
        if (chunk.failed || !columns.grow(chunk.size, kFreshColumn)) return Chunked::Declined;
        count = std::max(count, chunk.size);
        bool summarized = true;
        for (size_t f = 0; f < chunk.size && summarized; ++f) summarized = composes(columns[f], chunk.columns[f]);
        if (summarized) {
            for (size_t f = 0; f < chunk.size; ++f) compose(columns[f], chunk.columns[f]);
        } else {
            bool stopped = false;
            if (!take_chunk(files[0], chunk.from, chunk.to, reading, direct, stopped)) return Chunked::Declined;
        }
        if (chunk.stopped) break;
    }
    return Chunked::Done;
}

}  // namespace tabload
