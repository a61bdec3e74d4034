// A table for the microbenchmarks: created and opened in memory (/dev/shm,
// else the temporary folder), so that what is timed is the library's own
// work and not the disk's.  The library is started and stopped with it.
#ifndef TABLOAD_BENCH_TABLE_H
#define TABLOAD_BENCH_TABLE_H

#include <tabdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

inline FieldSpec field(const char *name, char type, int16_t width, int16_t decimals = 0) {
    FieldSpec f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.type = static_cast<uint16_t>(type);
    f.width = width;
    f.decimals = decimals;
    return f;
}

// The schema the converter gives the 6-column benchmark input: an integer,
// a decimal, a date, a logical and two texts; a 52-byte record.
inline std::vector<FieldSpec> six_fields() {
    return {field("FLD_0", 'N', 7), field("FLD_1", 'N', 9, 2), field("FLD_2", 'D', 8),
            field("FLD_3", 'L', 1), field("FLD_4", 'C', 12), field("FLD_5", 'C', 14)};
}

// Field numbers of six_fields().
constexpr int16_t kInteger = 0;
constexpr int16_t kDecimal = 1;
constexpr int16_t kDate = 2;
constexpr int16_t kLogical = 3;
constexpr int16_t kText = 4;
constexpr int16_t kQuoted = 5;

// n character fields FLD_0 ... FLD_<n-1>.
inline std::vector<FieldSpec> char_fields(int n, int16_t width) {
    std::vector<FieldSpec> fields;
    for (int i = 0; i < n; ++i) {
        fields.push_back(field(("FLD_" + std::to_string(i)).c_str(), 'C', width));
    }
    return fields;
}

class Table {
public:
    // dialect: dcreate's, with its bits (CREATE_MEMO for a memo file).
    explicit Table(std::vector<FieldSpec> fields, uint16_t mode = 0, uint16_t dialect = 1) {
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
        dir_ = std::string(base) + "/tabdb-bench-XXXXXX";
        if (!mkdtemp(dir_.data())) {
            error_ = "mkdtemp failed";
            return;
        }
        path_ = dir_ + "/bench.dbf";
        if (dinit(20, 0) != 0) {
            error_ = "dinit failed";
            return;
        }
        started_ = true;
        int16_t rc = dcreate(path_.c_str(), static_cast<int16_t>(fields.size()), fields.data(), dialect);
        if (rc != 0) {
            error_ = "dcreate failed: " + std::to_string(rc);
            return;
        }
        rc = dopen(&handle_, path_.c_str(), mode);
        if (rc != 0) {
            error_ = "dopen failed: " + std::to_string(rc);
            handle_ = -1;
        }
    }
    ~Table() {
        if (handle_ >= 0) dclose(handle_);
        if (started_) dexit();
        if (!path_.empty()) {
            unlink(path_.c_str());
            for (const char *memo : {"/bench.dbt", "/bench.fpt"}) unlink((dir_ + memo).c_str());
        }
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    bool ok() const { return handle_ >= 0; }
    const std::string &error() const { return error_; }
    int16_t handle() const { return handle_; }

private:
    std::string dir_;
    std::string path_;
    std::string error_;
    bool started_ = false;
    int16_t handle_ = -1;
};

}  // namespace bench

#endif
