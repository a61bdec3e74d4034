// Helpers of the fault sweeps: the sample table and its records, the trace
// file, and where each injected platform failure must show up first.
#ifndef TABDB_TESTS_FAULTS_SWEEP_H
#define TABDB_TESTS_FAULTS_SWEEP_H

#include <cstdint>
#include <string>
#include <vector>

#include "include/tabdb.h"
#include "platform/fault.h"

namespace sweep {

using tabdb::plat::Call;

// ---- The sample table --------------------------------------------------------
//
// NAME C 40, AMOUNT N 10.2, DAY D, OK L, TAG C 4: a 64-byte record, so the
// record cache holds 8 records and a run of appends writes back every 8th.

constexpr int kFields = 5;
constexpr int kRecLen = 64;

std::vector<FieldSpec> sample_fields();

// The values of record i (from 1), in the forms the typed puts take, and the
// 64 bytes the record holds in the file.
struct Row {
    std::string name;
    double amount;
    std::string day;  // in date format 1, mm/dd/yy
    char ok;
    std::string tag;
    bool deleted = false;
};
Row sample_row(int i);
// A second version of record i, as an update writes it.
Row updated_row(int i);
std::string record_bytes(const Row &row);

// Puts the row into the table's record buffer; the first failing status, or
// the last status.
int16_t put_row(int16_t table, const Row &row);

// Creates the sample table with rows 1..count already in it (no faults).
void make_table(const std::string &path, int count);

// ---- Trace ------------------------------------------------------------------

struct TraceLine {
    std::string module;
    int site;
    int code;
};
std::vector<TraceLine> read_trace(const std::string &path);
std::string describe(const std::vector<TraceLine> &lines);

// A trace file with a path short enough for dtrace (29 characters), removed
// at the end.
class TraceFile {
public:
    TraceFile();
    ~TraceFile();
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;
    const std::string &path() const { return path_; }
    void start();  // empties the file and switches tracing on
    std::vector<TraceLine> stop();  // switches tracing off and reads the lines

private:
    std::string path_;
};

// ---- What an injected failure gives ------------------------------------------------

struct Fault {
    Call call;
    uint16_t error;       // DOS error number (0 with a short transfer)
    int short_count;      // >= 0: a short read or write of that many bytes
    const char *label;
};

// The code and innermost trace line that a handle-layer module gives for a
// fault of this kind, or site 0 when that module's failure is untraced (the
// short write).
struct Expected {
    int16_t code;
    const char *module;
    int site;
};

// Every handle-layer (or allocator) module that makes platform calls of the
// fault's kind, each with what it reports.  The innermost trace line must be
// one of these.
std::vector<Expected> expected_for(const Fault &fault);

}  // namespace sweep

#endif
