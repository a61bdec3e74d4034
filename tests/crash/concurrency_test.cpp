// Several processes append to one shared table with automatic locking while
// readers read it: the table ends with the exact total, every record intact
// and present once, in each writer's order; readers never see a counted
// record that is torn or not yet written, and never see the count go down.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/crash_util.h"
#include "include/tabdb.h"
#include "support/testutil.h"

namespace {

constexpr int kWriters = 8;
constexpr int kReaders = 3;
constexpr int kPerWriter = 1000;

// WRITER N 3, SEQ N 6, PAYLOAD C 30, CHECK N 10: what a record holds is a
// function of (writer, sequence number), so any reader can tell whether a
// record is whole.
std::vector<FieldSpec> fields() {
    std::vector<FieldSpec> f(4);
    auto set = [&](int i, const char *name, char type, int width) {
        std::snprintf(f[size_t(i)].name, sizeof f[size_t(i)].name, "%s", name);
        f[size_t(i)].type = uint16_t(type);
        f[size_t(i)].width = int16_t(width);
        f[size_t(i)].decimals = 0;
    };
    set(0, "WRITER", 'N', 3);
    set(1, "SEQ", 'N', 6);
    set(2, "PAYLOAD", 'C', 30);
    set(3, "CHECK", 'N', 10);
    return f;
}

std::string payload(int writer, int seq) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "w%02d-s%06d-%s", writer, seq, (seq % 2) ? "odd" : "even");
    return buf;
}

double check_of(int writer, int seq) { return double((writer * 7919 + seq * 104729) % 1000000007); }

// Reads the current record's fields; false when they do not belong together.
bool read_record(int16_t t, int *writer, int *seq) {
    double w = -1, s = -1, c = -1;
    char text[31];
    if (dfget(t, "WRITER", &w) < 0 || dfget(t, "SEQ", &s) < 0 || dfget(t, "PAYLOAD", text) < 0 ||
        dfget(t, "CHECK", &c) < 0)
        return false;
    *writer = int(w);
    *seq = int(s);
    std::string p(text);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return *writer >= 0 && *writer < kWriters && *seq >= 1 && *seq <= kPerWriter && p == payload(*writer, *seq) &&
           c == check_of(*writer, *seq);
}

int writer_body(const std::string &path, int writer) {
    if (dinit(20, 0) != 0) return 10;
    int16_t t = -1;
    // Warning 7 is fair while another writer is between its record and its count.
    if (dopen(&t, path.c_str(), OPEN_AUTOLOCK) < 0) return 11;
    long busy = 0;
    dseterr(0);
    for (int seq = 1; seq <= kPerWriter; ++seq) {
        double w = writer, s = seq, c = check_of(writer, seq);
        std::string p = payload(writer, seq);
        if (dfput(t, "WRITER", &w) < 0 || dfput(t, "SEQ", &s) < 0 || dfput(t, "PAYLOAD", p.c_str()) < 0 ||
            dfput(t, "CHECK", &c) < 0)
            return 12;
        int32_t recno = 0;
        // Another writer may hold the count lock at this moment: locks never
        // wait, so the append is tried again.
        int16_t rc;
        int tries = 0;
        while ((rc = drput(t, &recno, DRPUT_APPEND)) == DE_LOCKED && ++tries < 1000000) {
            dseterr(0);
            usleep(50);
        }
        if (rc != 0) {
            std::fprintf(stderr, "writer %d: append %d failed with %d\n", writer, seq, rc);
            return 13;
        }
        busy += tries;
    }
    std::fprintf(stderr, "writer %d: %d appends, %ld met another writer's lock\n", writer, kPerWriter, busy);
    // The close takes the count lock to write the date: it may meet another
    // writer's lock too.
    int16_t rc;
    int tries = 0;
    while ((rc = dclose(t)) == DE_LOCKED && ++tries < 1000000) {
        dseterr(0);
        usleep(50);
    }
    if (rc != 0) {
        std::fprintf(stderr, "writer %d: close failed with %d\n", writer, rc);
        return 14;
    }
    return dexit() == 0 ? 0 : 15;
}

int reader_body(const std::string &path, const std::string &done_flag) {
    if (dinit(20, 0) != 0) return 20;
    int16_t t = -1;
    if (dopen(&t, path.c_str(), OPEN_SHARED | OPEN_READONLY | OPEN_DIRECT) < 0) return 21;
    dseterr(0);
    int32_t last_count = 0;
    long reads = 0;
    for (int pass = 0; pass < 100000; ++pass) {
        const bool finished = access(done_flag.c_str(), F_OK) == 0;
        int16_t rc = dhget(t);
        if (rc < 0) return 22;
        // The count the library now holds: read records until it refuses.
        int32_t n = 1;
        for (;; ++n) {
            rc = drget(t, n);
            if (rc == DE_POSITION) {
                dseterr(0);
                break;
            }
            if (rc < 0) {
                std::fprintf(stderr, "reader: record %d gave %d\n", n, rc);
                return 23;
            }
            int writer = 0, seq = 0;
            if (!read_record(t, &writer, &seq)) {
                std::fprintf(stderr, "reader: record %d is not whole\n", n);
                return 24;
            }
            ++reads;
        }
        if (n - 1 < last_count) {
            std::fprintf(stderr, "reader: the count went down from %d to %d\n", last_count, n - 1);
            return 25;
        }
        last_count = n - 1;
        if (finished) break;
        usleep(1000);
    }
    std::fprintf(stderr, "reader: %ld record reads, last count %d\n", reads, last_count);
    if (dclose(t) != 0) return 26;
    return dexit() == 0 ? 0 : 27;
}

TEST(SharedTable, ConcurrentAutolockAppendsEndWithEveryRecordOnceWhileReadersRead) {
    testutil::TempDir dir{true};
    const std::string path = dir.file("shared.dbf");
    const std::string done = dir.file("writers-done");
    ASSERT_EQ(dinit(20, 0), 0);
    std::vector<FieldSpec> f = fields();
    ASSERT_EQ(dcreate(path.c_str(), int16_t(f.size()), f.data(), 1), 0);

    std::vector<pid_t> readers, writers;
    for (int r = 0; r < kReaders; ++r) readers.push_back(crash::spawn([&] { return reader_body(path, done); }));
    for (int w = 0; w < kWriters; ++w) writers.push_back(crash::spawn([&, w] { return writer_body(path, w); }));
    for (size_t i = 0; i < writers.size(); ++i) {
        crash::ChildEnd end = crash::wait_child(writers[i]);
        EXPECT_TRUE(end.exited && end.status == 0) << "writer " << i << " ended with " << end.status << " signal "
                                                   << end.signal;
    }
    {
        FILE *flag = std::fopen(done.c_str(), "w");
        ASSERT_NE(flag, nullptr);
        std::fclose(flag);
    }
    for (size_t i = 0; i < readers.size(); ++i) {
        crash::ChildEnd end = crash::wait_child(readers[i]);
        EXPECT_TRUE(end.exited && end.status == 0) << "reader " << i << " ended with " << end.status << " signal "
                                                   << end.signal;
    }

    const int total = kWriters * kPerWriter;
    int16_t t = -1;
    ASSERT_EQ(dopen(&t, path.c_str(), OPEN_READONLY), 0);
    testutil::TableFile bytes = testutil::read_table(path);
    EXPECT_EQ(bytes.count, uint32_t(total));
    EXPECT_EQ(bytes.bytes.size(), size_t(bytes.hdrlen) + size_t(total) * bytes.reclen + 1);
    std::set<std::pair<int, int>> seen;
    std::vector<int> last_seq(kWriters, 0);
    for (int n = 1; n <= total; ++n) {
        ASSERT_EQ(drget(t, n), 0) << "record " << n;
        int writer = 0, seq = 0;
        ASSERT_TRUE(read_record(t, &writer, &seq)) << "record " << n << " is not whole";
        EXPECT_TRUE(seen.insert({writer, seq}).second) << "writer " << writer << " seq " << seq << " twice";
        EXPECT_GT(seq, last_seq[size_t(writer)]) << "writer " << writer << " out of order at record " << n;
        last_seq[size_t(writer)] = seq;
    }
    EXPECT_EQ(seen.size(), size_t(total));
    EXPECT_EQ(dclose(t), 0);
    EXPECT_EQ(dexit(), 0);
    std::printf("%d writers x %d appends = %d records, %d readers meanwhile\n", kWriters, kPerWriter, total,
                kReaders);
}

}  // namespace
