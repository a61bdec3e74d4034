/*
 * Supplies the fault sweeps with predictable records and with the failures to expect. A row is
 * computed from its record number alone, so the values put through the library and the bytes
 * looked for in the file agree without a stored copy. The trace helpers turn the trace file into
 * module, site and code entries, and expected_for turns an injected fault into the entries that
 * may come first there. Building a table throws on failure, because a sweep without its starting
 * table proves nothing.
 */
#include "faults/sweep.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace sweep {

// The order and widths must match the format in record_bytes: 40 + 10 + 8 + 1 + 4 bytes, plus one
// for the deletion mark, make kRecLen.
std::vector<FieldSpec> sample_fields() {
    std::vector<FieldSpec> f(kFields);
    auto set = [&](int i, const char *name, char type, int width, int decimals) {
        std::snprintf(f[size_t(i)].name, sizeof f[size_t(i)].name, "%s", name);
        f[size_t(i)].type = uint16_t(type);
        f[size_t(i)].width = int16_t(width);
        f[size_t(i)].decimals = int16_t(decimals);
    };
    set(0, "NAME", 'C', 40, 0);
    set(1, "AMOUNT", 'N', 10, 2);
    set(2, "DAY", 'D', 8, 0);
    set(3, "OK", 'L', 1, 0);
    set(4, "TAG", 'C', 4, 0);
    return f;
}

namespace {

// Row 3 with prefix "old" and scale 1.25 gives "old record 00003 xyz", -46.25, "04/04/43", 'T' and
// "o003". Days stop at 28, so the date exists in every month.
Row make_row(int i, const char *prefix, double scale) {
    char name[48], day[16], tag[8];
    std::snprintf(name, sizeof name, "%s record %05d %s", prefix, i, i % 3 ? "abc" : "xyz");
    std::snprintf(day, sizeof day, "%02d/%02d/%02d", 1 + i % 12, 1 + i % 28, 40 + i % 60);
    std::snprintf(tag, sizeof tag, "%c%03d", prefix[0], i % 1000);
    return Row{name, i * scale - 50.0, day, (i % 2) ? 'T' : 'F', tag};
}

}  // namespace

Row sample_row(int i) { return make_row(i, "old", 1.25); }
// Name, amount and tag differ from sample_row(i), while the day and the OK value stay the same.
Row updated_row(int i) { return make_row(i, "new", -0.5); }

std::string record_bytes(const Row &row) {
    char buf[kRecLen + 32];
    int m = 0, d = 0, y = 0;
    std::sscanf(row.day.c_str(), "%d/%d/%d", &m, &d, &y);
    // The day is reordered from mm/dd/yy to 19yymmdd, so "04/04/43" becomes 19430404. The
    // precisions .40 and .4 cut long text, which keeps the later columns in place.
    std::snprintf(buf, sizeof buf, "%c%-40.40s%10.2f19%02d%02d%02d%c%-4.4s", row.deleted ? '*' : ' ',
                  row.name.c_str(), row.amount, y, m, d, row.ok, row.tag.c_str());
    return std::string(buf, kRecLen);
}

// Stops at the first failure, which can leave the record buffer partly filled. The deleted flag is
// not put.
int16_t put_row(int16_t table, const Row &row) {
    int16_t rc = dfput(table, "NAME", row.name.c_str());
    if (rc < 0) return rc;
    if ((rc = dfput(table, "AMOUNT", &row.amount)) < 0) return rc;
    if ((rc = dfput(table, "DAY", row.day.c_str())) < 0) return rc;
    if ((rc = dfput(table, "OK", &row.ok)) < 0) return rc;
    return dfput(table, "TAG", row.tag.c_str());
}

void make_table(const std::string &path, int count) {
    std::vector<FieldSpec> fields = sample_fields();
    if (dcreate(path.c_str(), kFields, fields.data(), 1) < 0) throw std::runtime_error("dcreate failed");
    int16_t t = -1;
    if (dopen(&t, path.c_str(), 0) != 0) throw std::runtime_error("dopen failed");
    for (int i = 1; i <= count; ++i) {
        int32_t recno = 0;
        // Record numbers must run from 1 without gaps, since the sweeps find the expected row by
        // its record number.
        if (put_row(t, sample_row(i)) < 0 || drput(t, &recno, DRPUT_APPEND) < 0 || recno != i)
            throw std::runtime_error("append failed");
    }
    if (dclose(t) < 0) throw std::runtime_error("dclose failed");
}

// The module name ends at the first tab, and the two numbers after it may be separated by any
// white space. A file that cannot be opened gives an empty list.
std::vector<TraceLine> read_trace(const std::string &path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TraceLine t{};
        std::getline(fields, t.module, '\t');
        fields >> t.site >> t.code;
        lines.push_back(t);
    }
    return lines;
}

std::string describe(const std::vector<TraceLine> &lines) {
    std::string out;
    for (const TraceLine &t : lines) out += t.module + " " + std::to_string(t.site) + " " + std::to_string(t.code) + "; ";
    return out.empty() ? "(no trace lines)" : out;
}

// mkstemp creates the file under a unique name of 13 characters. Only the name is kept, so the
// descriptor is closed at once.
TraceFile::TraceFile() {
    char templ[] = "/tmp/trXXXXXX";
    int fd = mkstemp(templ);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    path_ = templ;
}

TraceFile::~TraceFile() { std::remove(path_.c_str()); }

void TraceFile::start() {
    // The temporary stream empties the file and closes it before dtrace is given the path.
    std::ofstream(path_, std::ios::trunc);
    dtrace(1, path_.c_str());
}

std::vector<TraceLine> TraceFile::stop() {
    dtrace(0, path_.c_str());
    return read_trace(path_);
}

namespace {

// Error 33, for example, becomes -16351.
constexpr int16_t platform_code(uint16_t error) { return int16_t(-16384 + error); }

// One row of a handle-layer module's error mapping: DOS error -> code, site.
struct MapRow {
    uint16_t error;  // 0: any other error
    int16_t code;    // 0: -16384 + error
    int site;
};

// Rows are searched in order and the first match wins, so the row with error 0 must come last or
// it would hide those after it.
struct ModuleMap {
    Call call;
    const char *module;
    std::vector<MapRow> rows;
};

// The handle layer's mapping tables, one entry per module and call kind.
const std::vector<ModuleMap> &module_maps() {
    // A call kind may have several entries, as Close has under init and hflush, because different
    // modules make that call.
    static const std::vector<ModuleMap> maps = {
        {Call::Create, "hcreate", {{3, DE_NOPATH, 130}, {4, DE_NOHANDLE, 132}, {5, DE_ACCESS, 134}, {0, 0, 136}}},
        {Call::Open, "init",
         {{2, DE_NOFILE, 1137}, {3, DE_NOPATH, 1139}, {4, DE_NOHANDLE, 1141}, {5, DE_ACCESS, 1143},
          {12, DE_ACCESSMODE, 1145}, {0, 0, 1147}}},
        {Call::Close, "init", {{6, DE_BADHANDLE, 806}, {0, 0, 808}}},
        {Call::Close, "hflush", {{6, DE_BADHANDLE, 118}, {0, 0, 120}}},
        {Call::Read, "hread", {{5, DE_ACCESS, 132}, {6, DE_BADHANDLE, 134}, {0, 0, 136}}},
        {Call::Write, "hwrite", {{5, DE_ACCESS, 125}, {6, DE_BADHANDLE, 127}, {0, 0, 129}}},
        {Call::Seek, "hseek", {{1, DE_BADFUNC, 108}, {6, DE_BADHANDLE, 110}, {0, 0, 112}}},
        {Call::Seek, "htell", {{1, DE_BADFUNC, 111}, {6, DE_BADHANDLE, 113}, {0, 0, 115}}},
        {Call::Length, "hlen", {{1, DE_BADFUNC, 119}, {6, DE_BADHANDLE, 121}, {0, 0, 123}}},
        {Call::Commit, "hflush", {{6, DE_BADHANDLE, 134}, {0, 0, 136}}},
        {Call::Duplicate, "hflush", {{4, DE_NOHANDLE, 102}, {6, DE_BADHANDLE, 104}, {0, 0, 106}}},
        {Call::Lock, "hlock",
         {{1, DE_BADFUNC, 142}, {6, DE_BADHANDLE, 144}, {33, DE_LOCKED, 146}, {36, DE_SHAREBUF, 148}, {0, 0, 150}}},
    };
    return maps;
}

}  // namespace

std::vector<Expected> expected_for(const Fault &fault) {
    if (fault.call == Call::Alloc) return {{DE_NOMEM, "malloc", 78}, {DE_NOMEM, "malloc", 134}};
    // A count of 0 is also a short transfer; only a negative count means a failure with an error
    // number.
    if (fault.short_count >= 0) {
        if (fault.call == Call::Read) return {{DE_SHORTREAD, "hread", 139}};
        if (fault.call == Call::Write) return {{DE_SHORTWRITE, "hwrite", 0}};
    }
    std::vector<Expected> out;
    for (const ModuleMap &m : module_maps()) {
        if (m.call != fault.call) continue;
        for (const MapRow &r : m.rows) {
            // Read error 31 has no row of its own, so the last row applies and gives -16353 at
            // hread 136.
            if (r.error == fault.error || r.error == 0) {
                out.push_back({r.code ? r.code : platform_code(fault.error), m.module, r.site});
                // Leaves only the row loop, so other modules with the same call still add theirs:
                // Close error 6 gives init 806 and hflush 118.
                break;
            }
        }
    }
    return out;
}

}  // namespace sweep
