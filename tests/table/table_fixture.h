// The table tests' fixture and helpers: the started library's base on
// 15 March 2024, and a builder that writes table files byte by byte, so that
// each opening rule can be shown with a header made to break it.
#ifndef TABDB_TESTS_TABLE_FIXTURE_H
#define TABDB_TESTS_TABLE_FIXTURE_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/started_test.h"

namespace tabletest {

using testutil::le16;
using testutil::le32;
using testutil::field_spec;
using testutil::trace_line;

// Today, for every test: 15 March 2024 (year byte 124).
constexpr int16_t kYear = 2024, kMonth = 3, kDay = 15, kWeekday = 5;
constexpr uint8_t kYearByte = uint8_t(kYear - 1900);

// One descriptor as a file holds it.
struct Field {
    std::string name;  // up to 11 bytes are written
    char type;
    uint8_t length;
    uint8_t decimals = 0;

    uint32_t width() const {
        char t = type >= 'a' ? char(type - 32) : type;
        return t == 'C' ? length + 256u * decimals : length;
    }
};

// A table file made byte by byte.  Defaults describe a valid, empty dialect-1
// table written today; each test changes what its case needs.
struct Crafted {
    uint8_t version = 0x03;
    uint8_t year = kYearByte, month = uint8_t(kMonth), day = uint8_t(kDay);
    uint32_t reccount = 0;
    int hdrlen = -1;  // -1: 32n + 33, or 32n + 64 with the terminator block
    int reclen = -1;  // -1: 1 + the sum of the widths
    uint8_t flags = 0;
    std::vector<Field> fields;
    bool block = false;  // the 32-byte terminator block of dialect 9
    // What follows the header area: records and end-of-file bytes.
    std::vector<uint8_t> after{0x1A};
    int size = -1;  // -1: as built; else the file is cut to this many bytes

    uint16_t header_length() const {
        if (hdrlen >= 0) return uint16_t(hdrlen);
        return uint16_t(32 * fields.size() + (block ? 64 : 33));
    }
    uint16_t record_length() const {
        if (reclen >= 0) return uint16_t(reclen);
        uint32_t sum = 1;
        for (const Field &f : fields) sum += f.width();
        return uint16_t(sum);
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(32, 0);
        out[0] = version;
        out[1] = year;
        out[2] = month;
        out[3] = day;
        for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(reccount >> (8 * i));
        uint16_t h = header_length(), r = record_length();
        out[8] = uint8_t(h);
        out[9] = uint8_t(h >> 8);
        out[10] = uint8_t(r);
        out[11] = uint8_t(r >> 8);
        out[28] = flags;
        for (const Field &f : fields) {
            std::vector<uint8_t> d(32, 0);
            std::memcpy(d.data(), f.name.data(), std::min<size_t>(f.name.size(), 11));
            d[11] = uint8_t(f.type);
            d[16] = f.length;
            d[17] = f.decimals;
            out.insert(out.end(), d.begin(), d.end());
        }
        if (block) {
            std::vector<uint8_t> b(32, 0);
            b[0] = 0x0D;
            out.insert(out.end(), b.begin(), b.end());
        } else {
            out.push_back(0x0D);
        }
        // A header length beyond the terminator: the gap holds zero bytes.
        if (out.size() < h) out.resize(h, 0);
        out.insert(out.end(), after.begin(), after.end());
        if (size >= 0 && size_t(size) < out.size()) out.resize(size_t(size));
        return out;
    }
};

// n records of the given length, each its deletion flag and then a letter
// that names the record ('A' for record 1, ...).
inline std::vector<uint8_t> records(int n, uint16_t reclen) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(' ');
        out.insert(out.end(), reclen - 1u, uint8_t('A' + i % 26));
    }
    return out;
}

// Another process that opens a file shared and holds a byte range of it
// locked until release() (or the end of the holder's scope).  holding()
// says whether it took the lock.
class RangeHolder {
public:
    RangeHolder(const std::string &path, uint32_t offset, uint32_t length) {
        if (pipe(ready_) != 0 || pipe(go_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dseterr(0);
            int16_t fh = -1;
            uint8_t flags = 0;
            int16_t rc = hopen(&fh, path.c_str(), OPEN_SHARED, &flags);
            if (rc == 0) rc = hlock(fh, HLOCK_LOCK, offset, length);
            char c = rc == 0 ? 'r' : 'x';
            if (::write(ready_[1], &c, 1) != 1) _exit(1);
            if (::read(go_[0], &c, 1) != 1) _exit(1);
            _exit(0);
        }
        char c = 0;
        holding_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 'r';
    }
    ~RangeHolder() {
        release();
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            if (fd >= 0) close(fd);
    }
    RangeHolder(const RangeHolder &) = delete;
    RangeHolder &operator=(const RangeHolder &) = delete;

    bool holding() const { return holding_; }
    // The process ends, and its lock with it.
    void release() {
        if (pid_ <= 0) return;
        const char c = 'g';
        if (::write(go_[1], &c, 1) == 1) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false;
};

class TableTest : public StartedLibraryTest {
protected:
    TableTest() : StartedLibraryTest({kYear, kMonth, kDay, kWeekday}) {}

    void write(const std::string &name, const Crafted &c) const {
        testutil::write_file(path(name), c.bytes());
    }

    // The control block of an open table, which the registry holds as one.
    static tabdb::TableControl *control(int16_t table) {
        tabdb::TableControl *t = StartedLibraryTest::control(table);
        EXPECT_EQ(tabdb::slots[table].kind, tabdb::kKindTable);
        return t;
    }

    // Creates a table from a field list and opens it.
    int16_t create_open(const std::string &name, std::vector<FieldSpec> fields, uint16_t dialect,
                        uint16_t mode) {
        create(name, std::move(fields), dialect);
        return open(name, mode);
    }
};

}  // namespace tabletest

#endif
