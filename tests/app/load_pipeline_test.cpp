// The load on two threads: with the worker forced on for tiny inputs and
// tiny batches, every run gives exactly what the load on one thread gives
// (the table byte for byte, standard output and error, the exit status),
// whatever the records hold; and the worker itself hands out the records
// in order, laid out or as their text, leaves a record too long for its
// batches in the reader, and ends at a read error where the reader stands
// as one thread reading leaves it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "load_pipeline.h"
#include "record_reader.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using tabload::LoadPipeline;
using tabload::PipelineSettings;
using tabload::Record;
using tabload::RecordReader;

// All a run gives.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<uint8_t> table;  // without its date; empty when there is none

    bool operator==(const Outcome &o) const {
        return status == o.status && out == o.out && err == o.err && table == o.table;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "status " << o.status << "\nout:\n" << o.out << "err:\n" << o.err << "table:\n" << apptest::show(o.table);
}

// A counter the forked run adds its piped records to.
class SharedCount {
public:
    SharedCount() {
        void *at = mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        count_ = at == MAP_FAILED ? nullptr : static_cast<int64_t *>(at);
    }
    ~SharedCount() {
        if (count_) munmap(count_, sizeof(int64_t));
    }
    int64_t *get() const { return count_; }

private:
    int64_t *count_;
};

// The fields of the bench's six-column input, as its scan makes them.
std::vector<FieldSpec> six_fields() {
    return {field("A", 'N', 7), field("B", 'N', 9, 2), field("C", 'D', 8),
            field("D", 'L', 1), field("E", 'C', 12), field("F", 'C', 14)};
}

// Lines whose every value the worker lays out itself: plain and shorter
// numbers, blanks of every type, dates, logical letters, quoted texts with
// doubled quotes, a text exactly as wide as its field.
const std::vector<std::string> kFastLines = {
    "235172,57542.83,6/11/19,Y,Cy Kerr,\"Kerr, Dee\"",
    "-900916,-2982.3,11/28/98,n,Ned Rowe,\"Rowe\"",
    ",,,,,",
    "0,3276,3/26/35,t,Fir Lane 54,\"Ford \"\"Sky\"\"\"",
    "7,.5,,F,,",
    "42,-0.01,1/1/00,y,twelve chars,fourteen chars",
    "  ,  ,,N,a,b",
};

class LoadPipelineTest : public ::testing::Test {
protected:
    // The run of the input with these options into t.dbf, made first
    // with fields, or unless they are given into made.dbf, which the scan
    // makes (a name this process's library never made); on one thread,
    // or with the worker forced on for batches of batch_bytes.
    Outcome run(const std::vector<FieldSpec> &fields, const std::string &text, std::vector<std::string> options,
                bool pipelined, size_t batch_bytes = 1, int64_t *piped = nullptr) {
        const std::string table = dir.file(fields.empty() ? "made.dbf" : "t.dbf");
        std::remove(table.c_str());
        if (!fields.empty()) apptest::make_table(table, fields);
        testutil::write_file(dir.file("in.csv"), text);
        options.insert(options.end(), {"-i", "in.csv", "-o", table});
        const apptest::Run r = apptest::run_in_process(options, dir.path(), [&] {
            PipelineSettings &settings = tabload::pipeline_settings();
            settings.enabled = pipelined;
            settings.smallest_input = 0;
            settings.batch_bytes = batch_bytes;
            settings.piped = piped;
        });
        Outcome o{r.status, r.out, r.err, {}};
        if (testutil::file_exists(table)) o.table = apptest::without_date(testutil::read_file(table));
        return o;
    }

    // The same outcome on one thread and with the worker in batches of
    // several sizes (the smallest hold no record's text); the records laid
    // out by the worker in the largest.
    int64_t expect_same(const std::vector<FieldSpec> &fields, const std::string &text,
                        const std::vector<std::string> &options = {"-s"}) {
        const Outcome expected = run(fields, text, options, false);
        int64_t piped_at_most = 0;
        for (size_t batch_bytes : {1, 60, 200, 1 << 16}) {
            SCOPED_TRACE("batches of " + std::to_string(batch_bytes) + " bytes");
            SharedCount piped;
            EXPECT_EQ(run(fields, text, options, true, batch_bytes, piped.get()), expected);
            piped_at_most = *piped.get();
        }
        return piped_at_most;
    }

    testutil::TempDir dir;
};

std::string lines(const std::vector<std::string> &list, const char *end = "\n") {
    std::string text;
    for (const std::string &line : list) text += line + end;
    return text;
}

// Ten fast lines with line k replaced by other.
std::string with_line(size_t k, const std::string &other) {
    std::vector<std::string> list;
    for (size_t i = 0; i < 10; ++i) list.push_back(i == k ? other : kFastLines[i % kFastLines.size()]);
    return lines(list);
}

TEST_F(LoadPipelineTest, FastRecordsAllGoThroughTheWorker) {
    const std::string text = with_line(99, "");
    for (const auto &options : std::vector<std::vector<std::string>>{{"-s"}, {}}) {
        SCOPED_TRACE(options.empty() ? "not silent" : "silent");
        EXPECT_EQ(expect_same(six_fields(), text, options), 10);
    }
    // The table it makes is the one laid out by hand.
    const Outcome made = run(six_fields(), lines({kFastLines[0], kFastLines[2]}), {"-s"}, true);
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string blank_text(12 + 14, ' ');
    EXPECT_EQ(made.table, apptest::without_date(apptest::table_bytes(
                              six_fields(), {"  235172 57542.8319190611TCy Kerr     Kerr, Dee     ",
                                             "       0     0.00        F" + blank_text})));
}

// A record the worker does not lay out, among fast ones: it is loaded as
// on one thread, so every message and count is the same, and the records
// after it are laid out by the worker again unless the run ends at it.
TEST_F(LoadPipelineTest, ARecordTheWorkerLeavesLoadsAsOnOneThread) {
    enum Kind { Taken, Left, Ends };  // what the worker and the run make of the line
    struct Case {
        const char *what;
        std::string line;
        Kind kind;
    };
    const Case cases[] = {
        {"a date in another form", "1,2,1999-12-31,T,a,b", Taken},
        {"more values than fields", "1,2,1/2/03,T,a,b,c,d", Taken},
        {"a carriage return inside a value", "1,2,1/2/03,T,a\rb,c", Taken},
        {"a text longer than its field", "1,2,1/2/03,T,much too long a text,x", Left},
        {"a number rounded to its field's decimals", "1,2.345,1/2/03,T,a,b", Left},
        {"a number with more digits than a double holds", "1,1.1234567890123456789,1/2/03,T,a,b", Left},
        {"a number in exponent form", "1,1e3,1/2/03,T,a,b", Left},
        {"a quote that does not close on its line", "1,2,1/2/03,T,\"open,b", Left},
        {"fewer values than fields", "1,2", Left},
        {"an empty line", "", Left},
        {"a value that is no number", "1,abc,1/2/03,T,a,b", Ends},
        {"a number too large for its field", "12345678,2,1/2/03,T,a,b", Ends},
        {"a number of more digits too large for its field", "1,1234567.123456789,1/2/03,T,a,b", Ends},
        {"a date that is none", "1,2,13/45/03,T,a,b", Ends},
        {"a logical value that is none", "1,2,1/2/03,X,a,b", Ends},
    };
    for (const Case &c : cases) {
        for (size_t k : {0, 4, 9}) {
            SCOPED_TRACE(std::string(c.what) + " on line " + std::to_string(k + 1));
            const int64_t piped = expect_same(six_fields(), with_line(k, c.line));
            const int64_t expected = c.kind == Taken ? 10 : c.kind == Left ? 9 : int64_t(k);
            EXPECT_EQ(piped, expected);
        }
    }
}

// Records handed over as their text, one line in two: the worker lays
// out the others until such records are too many, then the main thread
// loads the rest alone, and the run is the same.
TEST_F(LoadPipelineTest, RecordsHandedOverOftenAreTheSame) {
    std::vector<std::string> list;
    for (int i = 0; i < 400; ++i) list.push_back(i % 2 ? "1,2.345,1/2/03,T,a,b" : kFastLines[size_t(i / 2) % kFastLines.size()]);
    const int64_t piped = expect_same(six_fields(), lines(list));
    EXPECT_GT(piped, 20);
    EXPECT_LT(piped, 200);
}

TEST_F(LoadPipelineTest, EveryOptionTheWorkerServesGivesTheSameRun) {
    const std::string text = with_line(5, "9,9.999,1/2/03,T,much too long a text,x");
    struct Case {
        const char *what;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"silent", {"-s"}},
        {"not silent", {}},
        {"cut", {"-s", "--cut"}},
        {"lines left out", {"-s", "--skip", "2", "--comment", "0"}},
        {"a header", {"-s", "-H"}},
        {"commit at the end", {"-s", "-c", "end"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expect_same(six_fields(), text, c.options);
        // The table the scan makes.
        expect_same({}, text, c.options);
    }
}

// Another delimiter, and the tables of every dialect the scan makes.
TEST_F(LoadPipelineTest, DelimitersAndDialectsGiveTheSameRun) {
    std::string text = with_line(5, "9,9.999,1/2/03,T,much too long a text,x");
    std::string semicolons = text;
    for (char &c : semicolons)
        if (c == ',') c = ';';
    EXPECT_EQ(expect_same(six_fields(), semicolons, {"-s", "-d", ";"}), 9);
    for (int dialect = 1; dialect <= 9; ++dialect) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        expect_same({}, text, {"-s", "-D", std::to_string(dialect)});
        EXPECT_EQ(run({}, text, {"-s", "-D", std::to_string(dialect)}, true).status, 0);
    }
    EXPECT_EQ(expect_same({}, text), 10) << "the scan makes every value fit";
}

// Where the worker never runs, the result is the one thread's all the same.
TEST_F(LoadPipelineTest, RunsTheWorkerDoesNotServeAreTheSame) {
    const std::string text = with_line(3, "1,2.345,1/2/03,T,much too long a text,x");
    struct Case {
        const char *what;
        std::vector<FieldSpec> fields;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"-m", six_fields(), {"-s", "-m"}},
        {"a header appended by name", {field("F", 'C', 14), field("A", 'N', 7)}, {"-s", "-H"}},
        {"--progress", six_fields(), {"-s", "--progress"}},
        {"--from", six_fields(), {"-s", "-e", "cp1252", "--from", "utf-8"}},
        {"a memo field", {field("A", 'N', 7), field("M", 'M', 10)}, {"-s"}},
        {"a wide logical field", {field("A", 'N', 7), field("L", 'L', 3)}, {"-s"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expect_same(c.fields, text, c.options), 0);
    }
}

TEST_F(LoadPipelineTest, LineEndsAndTheEndOfTheInputAreTheSame) {
    struct Case {
        const char *what;
        std::string text;
        int64_t piped;
    };
    const std::string fast = lines({kFastLines[0], kFastLines[1], kFastLines[3]});
    const Case cases[] = {
        {"an empty input", "", 0},
        {"one line end", "\n", 0},
        {"carriage returns and line feeds", lines({kFastLines[0], kFastLines[1], kFastLines[3]}, "\r\n"), 3},
        {"no line end at the end", fast + kFastLines[4], 4},
        {"the byte 26 between lines", fast + "\x1A" + fast, 3},
        {"the byte 26 in a line", fast + "1,2,1/2/03,T,a\x1A" + "b,c\n" + fast, 3},
        {"a NUL in a line", fast + std::string("1,2,1/2/03,T,a\0b,c\n", 19) + fast, 6},
        {"a byte-order mark", "\xEF\xBB\xBF" + fast, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expect_same(six_fields(), c.text), c.piped);
    }
}

// The sanitizers reserve memory as they go: a limit on the address space
// is no test of the program there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// No room for the worker's thread (its stack is far larger than what the
// address space has left): the load is made on one thread, the same.
TEST_F(LoadPipelineTest, NoThreadForTheWorkerLoadsOnOneThread) {
    if (kSanitized) GTEST_SKIP() << "an address space limit under a sanitizer";
    const std::string text = with_line(5, "1,2.345,1/2/03,T,a,b");
    const Outcome expected = run(six_fields(), text, {"-s"}, false);
    SharedCount piped;
    apptest::make_table(dir.file("t.dbf"), six_fields());
    testutil::write_file(dir.file("in.csv"), text);
    const apptest::Run r = apptest::run_in_process({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(), [&] {
        PipelineSettings &settings = tabload::pipeline_settings();
        settings.smallest_input = 0;
        settings.piped = piped.get();
        // What the process maps now, and 2 MiB more.
        std::FILE *statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(99);
        std::fclose(statm);
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (2u << 20);
        const rlimit room{limit, limit};
        if (setrlimit(RLIMIT_AS, &room) != 0) std::_Exit(98);
    });
    Outcome o{r.status, r.out, r.err, apptest::without_date(testutil::read_file(dir.file("t.dbf")))};
    EXPECT_EQ(o, expected);
    EXPECT_EQ(*piped.get(), 0);
}

// A reading that fails at once: the same message on the same line.
TEST_F(LoadPipelineTest, AReadErrorIsTheSame) {
    apptest::make_table(dir.file("t.dbf"), six_fields());
    const auto before = testutil::read_file(dir.file("t.dbf"));
    for (bool pipelined : {false, true}) {
        const apptest::Run r = apptest::run_in_process({"-s", "-i", "/proc/self/mem", "-o", "t.dbf"}, dir.path(), [&] {
            PipelineSettings &settings = tabload::pipeline_settings();
            settings.enabled = pipelined;
            settings.smallest_input = 0;
        });
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "tabload: cannot read line 1 of /proc/self/mem: Input/output error\n");
        EXPECT_EQ(testutil::read_file(dir.file("t.dbf")), before);
    }
}

// Random inputs of fast values and a few others, compared whole.
TEST_F(LoadPipelineTest, RandomInputsAreTheSame) {
    const std::vector<std::vector<std::string>> values = {
        {"1", "-12", "0", "", " ", "123456", "1234567", "12345678", "x", "1.5", "-0", "007"},
        {"1.25", "-3.5", ".5", "", "0.001", "99999.99", "999999.99", "1e2", "1,5", "-.25", "2.", "12345.678"},
        {"6/11/19", "12/31/99", "", "2/30/01", "1/1/1999", "19990101", "  ", "x", "2/29/00"},
        {"Y", "n", "T", "f", "?", "", "X", "yes", " "},
        {"Cy Kerr", "", "\"Kerr, Dee\"", "\"a \"\"b\"\" c\"", "twelve chars", "thirteen char", "\"open", "a\"b"},
        {"\"Rowe\"", "", "x", "fourteen chars", "fifteen chars!!", "\"\"", "\"q\"x"},
    };
    std::mt19937 random(24);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            // Mostly lines of the first values, which are the fast ones.
            const bool odd = random() % 8 == 0;
            const size_t columns = odd ? random() % 9 : values.size();
            for (size_t c = 0; c < columns; ++c) {
                const auto &pick = values[c % values.size()];
                const size_t n = odd ? pick.size() : 4;
                text += (c ? "," : "") + pick[random() % n];
            }
            text += random() % 10 == 0 ? "\r\n" : "\n";
        }
        expect_same(six_fields(), text);
        expect_same(six_fields(), text, {"--cut"});
    }
}

// The worker alone, on a reader of a file that fails after some bytes.
class FailingFile {
public:
    // A stream of text that fails with EIO once fail_at bytes are read.
    FailingFile(std::string text, size_t fail_at) : text_(std::move(text)), fail_at_(fail_at) {
        cookie_io_functions_t io{};
        io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
            auto &self = *static_cast<FailingFile *>(cookie);
            if (self.at_ >= self.fail_at_) {
                errno = EIO;
                return -1;
            }
            size_t n = std::min({size, self.text_.size() - self.at_, self.fail_at_ - self.at_});
            std::memcpy(buf, self.text_.data() + self.at_, n);
            self.at_ += n;
            return ssize_t(n);
        };
        file_ = fopencookie(this, "r", io);
    }
    ~FailingFile() {
        if (file_) std::fclose(file_);
    }
    std::FILE *get() const { return file_; }

private:
    std::string text_;
    size_t fail_at_;
    size_t at_ = 0;
    std::FILE *file_ = nullptr;
};

// Each record's text as its image; a record with an 'x' is not laid out.
bool copy_unless_x(void *, const Record &record, unsigned char *image) {
    if (record.text.find('x') != std::string_view::npos) return false;
    std::memset(image, '.', 8);
    std::memcpy(image, record.text.data(), std::min<size_t>(record.text.size(), 8));
    return true;
}

struct Taken {
    // "image <its bytes> <line>", or "text <the text> <line>", for each.
    std::vector<std::string> records;
    RecordReader::Status status = RecordReader::Status::End;
    std::string left;  // the record left in the reader
    int64_t left_line = 0;
    int64_t next_line = 0;
    int error = 0;
    std::vector<std::string> after;  // the records read after the worker ended
};

Taken take_all(std::FILE *file, size_t batch_bytes, int64_t skip = 0) {
    RecordReader reader(file, ',', false);
    reader.leave_out(skip, true, '#');
    Taken taken;
    LoadPipeline pipeline;
    if (!pipeline.start(reader, 8, batch_bytes, copy_unless_x, nullptr)) {
        ADD_FAILURE() << "no worker";
        return taken;
    }
    for (;;) {
        const LoadPipeline::Batch &batch = pipeline.next();
        for (size_t i = 0; i < batch.count; ++i) {
            const std::string line = " " + std::to_string(batch.entries[i].line);
            if (batch.entries[i].raw) taken.records.push_back("text " + std::string(batch.raw_record(i).text) + line);
            else taken.records.push_back("image " + std::string(reinterpret_cast<const char *>(batch.images + 8 * i), 8) + line);
        }
        const bool last = batch.last;
        taken.status = batch.status;
        if (last && batch.status == RecordReader::Status::Record) {
            taken.left = std::string(batch.record.text);
            taken.left_line = batch.record.line;
        }
        pipeline.done();
        if (last) break;
    }
    pipeline.stop();
    taken.next_line = reader.next_line();
    taken.error = reader.error();
    Record record;
    while (reader.next(record) == RecordReader::Status::Record) taken.after.emplace_back(record.text);
    return taken;
}

std::FILE *file_of(const std::string &text) {
    std::FILE *file = std::tmpfile();
    if (!file) return nullptr;
    std::fputs(text.c_str(), file);
    std::rewind(file);
    return file;
}

TEST(LoadPipelineWorkerTest, HandsOutTheRecordsInOrderLaidOutOrAsTheirText) {
    std::string text;
    std::vector<std::string> expected;
    int64_t line = 0;
    for (int i = 0; i < 80; ++i) {
        if (i % 7 == 3) {
            text += "# comment\n";
            ++line;
        }
        const std::string record = i % 11 == 4 ? "x" + std::to_string(i) : std::to_string(i);
        text += record + "\n";
        if (++line <= 2) continue;  // left out
        expected.push_back(record[0] == 'x' ? "text " + record + " " + std::to_string(line)
                                            : "image " + (record + "........").substr(0, 8) + " " + std::to_string(line));
    }
    for (size_t batch_bytes : {8, 24, 1000}) {
        SCOPED_TRACE("batches of " + std::to_string(batch_bytes) + " bytes");
        std::FILE *file = file_of(text);
        ASSERT_NE(file, nullptr);
        const Taken taken = take_all(file, batch_bytes, 2);
        std::fclose(file);
        EXPECT_EQ(taken.records, expected);
        EXPECT_EQ(taken.status, RecordReader::Status::End);
    }
}

// Once it has handed over too many records for those it laid out, the
// worker ends at the next one, which stays in the reader: every record is
// still handed out once, in order.
TEST(LoadPipelineWorkerTest, TooManyRecordsHandedOverEndIt) {
    std::string text;
    std::vector<std::string> all;
    for (int i = 0; i < 1000; ++i) {
        all.push_back(i % 3 ? "x" + std::to_string(i) : std::to_string(i));
        text += all.back() + "\n";
    }
    std::FILE *file = file_of(text);
    ASSERT_NE(file, nullptr);
    const Taken taken = take_all(file, 4096);
    std::fclose(file);
    ASSERT_EQ(taken.status, RecordReader::Status::Record);
    EXPECT_LT(taken.records.size(), all.size() / 2);
    std::vector<std::string> seen;
    for (const std::string &record : taken.records) {
        const size_t kind = record.find(' '), line = record.rfind(' ');
        std::string what = record.substr(kind + 1, line - kind - 1);
        if (record.compare(0, kind, "image") == 0) what = what.substr(0, what.find('.'));
        seen.push_back(what);
    }
    EXPECT_EQ(taken.left, all[seen.size()]);
    EXPECT_EQ(taken.left[0], 'x');
    seen.push_back(taken.left);
    seen.insert(seen.end(), taken.after.begin(), taken.after.end());
    EXPECT_EQ(seen, all);
}

TEST(LoadPipelineWorkerTest, ARecordTooLongForABatchIsLeftInTheReader) {
    const std::string text = "1\n2\nx" + std::string(30, 'a') + "\n3\nx4\n";
    for (size_t batch_bytes : {1, 8, 24}) {
        SCOPED_TRACE("batches of " + std::to_string(batch_bytes) + " bytes");
        std::FILE *file = file_of(text);
        ASSERT_NE(file, nullptr);
        const Taken taken = take_all(file, batch_bytes);
        std::fclose(file);
        EXPECT_EQ(taken.records, (std::vector<std::string>{"image 1....... 1", "image 2....... 2"}));
        EXPECT_EQ(taken.status, RecordReader::Status::Record);
        EXPECT_EQ(taken.left, "x" + std::string(30, 'a'));
        EXPECT_EQ(taken.left_line, 3);
        EXPECT_EQ(taken.next_line, 4);
        EXPECT_EQ(taken.after, (std::vector<std::string>{"3", "x4"}));
    }
}

TEST(LoadPipelineWorkerTest, AReadErrorEndsItWhereOneThreadReadingStops) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += std::to_string(i) + ",a\n";
    const size_t fail_at = text.size() / 2;
    // One thread reading.
    FailingFile alone(text, fail_at);
    RecordReader reader(alone.get(), ',', false);
    Record record;
    size_t read = 0;
    RecordReader::Status status;
    while ((status = reader.next(record)) == RecordReader::Status::Record) ++read;
    ASSERT_EQ(status, RecordReader::Status::Error);
    for (size_t batch_bytes : {1, 64, 4096}) {
        SCOPED_TRACE("batches of " + std::to_string(batch_bytes) + " bytes");
        FailingFile file(text, fail_at);
        const Taken taken = take_all(file.get(), batch_bytes);
        EXPECT_EQ(taken.records.size(), read);
        EXPECT_EQ(taken.status, RecordReader::Status::Error);
        EXPECT_EQ(taken.error, EIO);
        EXPECT_EQ(taken.error, reader.error());
        EXPECT_EQ(taken.next_line, reader.next_line());
    }
}

// Stopped while it waits for room, or while it reads: it ends.
TEST(LoadPipelineWorkerTest, StopsWhenAskedWhateverItIsDoing) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line\n";
    for (int taken_batches : {0, 1, 3}) {
        std::FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        std::rewind(file);
        RecordReader reader(file, ',', false);
        LoadPipeline pipeline;
        ASSERT_TRUE(pipeline.start(reader, 8, 16, copy_unless_x, nullptr));
        for (int b = 0; b < taken_batches; ++b) {
            const LoadPipeline::Batch &batch = pipeline.next();
            EXPECT_EQ(batch.count, 2u);
            EXPECT_FALSE(batch.last);
            pipeline.done();
        }
        pipeline.stop();
        // The worker read no further than its batches held.
        EXPECT_LE(reader.next_line() - 1, int64_t(2 * (taken_batches + 4)));
        std::fclose(file);
    }
}

}  // namespace
