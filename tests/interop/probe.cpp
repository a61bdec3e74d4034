// The library's side of the interoperability checks: a small program that
// writes a table described by a plan file through the library's public
// operations, or reads a table through them and prints what it holds as
// JSON, for the interoperability checks (readers.py, writers.py) to hold
// against independent readers and writers.
//
//   probe write PLAN TABLE   plan lines, tab-separated:
//                              T <dialect> <date format> [direct]
//                              L <language driver>   (decimal or 0x hex;
//                                set with dsetlang after the opening)
//                              F <name> <type> <width> <decimals>
//                              R <deleted 0|1> <value>...   (one per field;
//                                a value "\x01" leaves the field unput, a
//                                value "\x02text" puts text with the text put)
//                            values go through the typed puts: C and D as
//                            text, N and F as a decimal text read into a
//                            double, L its first character, M a block number
//   probe dump TABLE MODE    MODE the open mode in decimal or 0x hex
//
// Exit status 0 when every call succeeded (warnings allowed), 1 when one
// failed (the JSON or the error line says which), 2 for a usage error.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tabdb.h"

namespace {

// Both commands go through the same small helpers and make their library calls in a fixed order. A
// write reads the whole plan into memory first, then runs dinit, dcreate and dopen, fills each
// record by single puts before drput stores it, and ends with dclose and dexit. A dump opens an
// existing table, asks drinfo and dfinfo for its layout, then steps through the records until
// drget reports a position past the last one. Its JSON is gathered in memory and printed in one
// piece, so a failure midway leaves an error line and no half-written JSON.
constexpr char kUnput[] = "\x01";
constexpr char kTextPut = '\x02';

// Empty parts are kept, because a column's position carries its meaning: "R", "0", "" and "x"
// joined by tabs come back as four parts. The result has at least one part even for an empty line,
// so callers may read the first without a check.
std::vector<std::string> split_tabs(const std::string &line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

// The result is the exit status for a failed call, so callers can report and leave in one return
// statement.
int fail(const char *what, int16_t rc) {
    std::fprintf(stderr, "probe: %s failed with %d (%s)\n", what, rc, dstrerror(rc));
    return 1;
}

struct Plan {
    // These defaults hold when the plan has no T line.
    int dialect = 1;
    int datefmt = 1;
    bool direct = false;
    int langdriver = -1;  // -1: none set
    std::vector<FieldSpec> fields;
    struct Row {
        bool deleted;
        std::vector<std::string> values;
    };
    std::vector<Row> rows;
};

// Nothing reaches the library until the whole plan is read, so the kinds of line may be mixed in
// any order. A later T or L line replaces an earlier one, while F and R lines add up in file
// order, which fixes the field numbers and the order of the records.
bool read_plan(const char *path, Plan &plan) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> p = split_tabs(line);
        if (p[0] == "T" && p.size() >= 3) {
            plan.dialect = std::atoi(p[1].c_str());
            plan.datefmt = std::atoi(p[2].c_str());
            plan.direct = p.size() > 3 && p[3] == "direct";
        } else if (p[0] == "L" && p.size() == 2) {
            // Base 0 accepts decimal and 0x forms, and takes a leading 0 as octal. The mask keeps
            // the result within 0 to 255, so it can't collide with the -1 for none set: 0x1C9
            // becomes 0xC9, or 201.
            plan.langdriver = int(std::strtoul(p[1].c_str(), nullptr, 0) & 0xFF);
        } else if (p[0] == "F" && p.size() == 5) {
            FieldSpec f{};
            std::snprintf(f.name, sizeof f.name, "%s", p[1].c_str());
            // Going through uint8_t stops a letter above 0x7F from being sign-extended into the
            // high byte. An empty type column yields the string's terminator, hence type 0.
            f.type = uint16_t(uint8_t(p[2][0]));
            f.width = int16_t(std::atoi(p[3].c_str()));
            f.decimals = int16_t(std::atoi(p[4].c_str()));
            plan.fields.push_back(f);
        } else if (p[0] == "R" && p.size() >= 2) {
            // Only the exact text "1" marks the row deleted. A row with no values after the flag
            // is valid and stores a record in which no field was put.
            plan.rows.push_back({p[1] == "1", std::vector<std::string>(p.begin() + 2, p.end())});
        } else {
            std::fprintf(stderr, "probe: bad plan line: %s\n", line.c_str());
            return false;
        }
    }
    return true;
}

// The pointer handed to dfputno must match the field's type: a double, a char, a 32-bit block
// number or a C string. The text marker is tested first, so it works for a field of any type.
// Empty text becomes 0.0 for N and F, a zero byte for L and block 0 for M.
int16_t put_value(int16_t table, int16_t no, char type, const std::string &v) {
    if (!v.empty() && v[0] == kTextPut) return dfputsno(table, no, v.c_str() + 1);
    switch (type) {
        case 'N':
        case 'F': {
            double d = std::strtod(v.c_str(), nullptr);
            return dfputno(table, no, &d);
        }
        case 'L': {
            char c = v.empty() ? '\0' : v[0];
            return dfputno(table, no, &c);
        }
        case 'M': {
            uint32_t block = uint32_t(std::strtoul(v.c_str(), nullptr, 10));
            return dfputno(table, no, &block);
        }
        default:
            return dfputno(table, no, v.c_str());
    }
}

int write_table(const char *planpath, const char *path) {
    Plan plan;
    if (!read_plan(planpath, plan)) return 2;
    int16_t rc = dinit(20, uint16_t(plan.datefmt));
    if (rc != 0) return fail("dinit", rc);
    std::vector<FieldSpec> fields = plan.fields;
    rc = dcreate(path, int16_t(fields.size()), fields.data(), uint16_t(plan.dialect));
    if (rc < 0) return fail("dcreate", rc);
    int16_t table = -1;
    rc = dopen(&table, path, uint16_t(plan.dialect) | (plan.direct ? OPEN_DIRECT : 0));
    if (rc != 0) return fail("dopen", rc);
    // The driver is set once the table number exists and before the first value is put.
    if (plan.langdriver >= 0) {
        rc = dsetlang(table, uint8_t(plan.langdriver));
        if (rc < 0) return fail("dsetlang", rc);
    }
    for (size_t r = 0; r < plan.rows.size(); ++r) {
        const Plan::Row &row = plan.rows[r];
        // The shorter list ends the loop: surplus values are ignored, and fields without a value
        // stay unput.
        for (size_t i = 0; i < row.values.size() && i < fields.size(); ++i) {
            // The whole value must equal the marker; a longer text that merely begins with that
            // byte is put as it stands.
            if (row.values[i] == kUnput) continue;
            rc = put_value(table, int16_t(i), char(fields[i].type), row.values[i]);
            if (rc < 0) {
                std::fprintf(stderr, "probe: record %zu field %zu value \"%s\"\n", r + 1, i, row.values[i].c_str());
                return fail("dfputno", rc);
            }
        }
        // The record number comes back through this variable, and drdelete needs it to mark the
        // record just appended.
        int32_t recno = 0;
        rc = drput(table, &recno, DRPUT_APPEND);
        if (rc < 0) return fail("drput", rc);
        if (row.deleted) {
            rc = drdelete(table, recno);
            if (rc < 0) return fail("drdelete", rc);
        }
    }
    rc = dclose(table);
    if (rc < 0) return fail("dclose", rc);
    rc = dexit();
    if (rc != 0) return fail("dexit", rc);
    return 0;
}

std::string json_text(const char *s, size_t n) {
    std::string out = "\"";
    for (size_t i = 0; i < n; ++i) {
        // With a signed char, 0xE9 would widen to a negative number and print as ffffffe9.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string json_text(const std::string &s) { return json_text(s.data(), s.size()); }

// The buffer type has to match the field type, as in put_value. The library's code goes back
// through rc, and on a negative one the caller throws the returned text away.
std::string typed_json(int16_t table, int16_t no, const FieldSpec &f, int16_t &rc) {
    char type = char(f.type & 0xFF);
    // Widths are held in a signed 16-bit field; the conversion turns -25536 back into 40000.
    uint16_t width = uint16_t(f.width);
    char buf[64];
    switch (type) {
        case 'N':
        case 'F': {
            double d = 0;
            rc = dfgetno(table, no, &d);
            // Seventeen significant digits let a reader rebuild the very same double; 0.1 prints
            // as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", d);
            return buf;
        }
        case 'M': {
            int32_t block = 0;
            rc = dfgetno(table, no, &block);
            std::snprintf(buf, sizeof buf, "%" PRId32, block);
            return buf;
        }
        case 'L': {
            unsigned char c = 0xFF;  // left unchanged for a byte the get does not know
            rc = dfgetno(table, no, &c);
            // This test comes before the numeric print, which would show the question mark as 63.
            if (c == '?') return "\"?\"";
            if (c == 0xFF) return "null";
            std::snprintf(buf, sizeof buf, "%d", c);
            return buf;
        }
        default: {
            // The spare bytes give room for a typed text longer than the stored width, and for its
            // end: width 8 gets 20 bytes.
            std::vector<char> text(size_t(width) + 12, '\0');
            rc = dfgetno(table, no, text.data());
            return json_text(text.data(), std::strlen(text.data()));
        }
    }
}

int dump_table(const char *path, uint16_t mode) {
    int16_t rc = dinit(20, 0);
    if (rc != 0) return fail("dinit", rc);
    int16_t table = -1;
    int16_t status = dopen(&table, path, mode);
    // A refused open still prints JSON, so the checks can read the code. A positive status is a
    // warning, and goes out with the full dump.
    if (status < 0) {
        std::printf("{\"status\": %d}\n", status);
        return 1;
    }
    RecordInfo info{};
    rc = drinfo(table, &info);
    if (rc < 0) return fail("drinfo", rc);
    // The field count from drinfo sizes this array, so it must be known before dfinfo fills it.
    std::vector<FieldSpec> fields(size_t(info.fieldcount));
    int16_t maxwidth = 0;
    rc = dfinfo(table, &maxwidth, fields.data());
    if (rc < 0) return fail("dfinfo", rc);
    std::ostringstream out;
    out << "{\"status\": " << status << ", \"reclen\": " << uint16_t(info.reclen) << ", \"fields\": [";
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec &f = fields[i];
        out << (i ? ", " : "") << "[" << json_text(f.name) << ", \"" << char(f.type & 0xFF) << "\", "
            << uint16_t(f.width) << ", " << f.decimals << "]";
    }
    out << "], \"records\": [";
    int failed = 0;
    // Record numbers start at 1 and no record count is consulted; DE_POSITION is the normal end,
    // and its error is cleared before the table is closed.
    for (int32_t recno = 1;; ++recno) {
        rc = drget(table, recno);
        if (rc == DE_POSITION) {
            dseterr(0);
            break;
        }
        if (rc < 0) return fail("drget", rc);
        // Deletion is known only from the code drget returned, so it is written out before the
        // field reads overwrite rc.
        out << (recno > 1 ? ", " : "") << "{\"deleted\": " << (rc == DW_DELETED ? "true" : "false")
            << ", \"text\": [";
        for (size_t i = 0; i < fields.size(); ++i) {
            std::vector<char> text(size_t(uint16_t(fields[i].width)) + 1, '\0');
            rc = dfgetsno(table, int16_t(i), text.data());
            if (rc < 0) return fail("dfgetsno", rc);
            out << (i ? ", " : "") << json_text(text.data(), std::strlen(text.data()));
        }
        out << "], \"typed\": [";
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string value = typed_json(table, int16_t(i), fields[i], rc);
            // A typed value that can't be read doesn't end the dump: an error object takes its
            // place, the error is cleared, and the exit status becomes 1 at the end. A failed text
            // read above is fatal instead.
            if (rc < 0) {
                ++failed;
                value = "{\"error\": " + std::to_string(rc) + "}";
                dseterr(0);
            }
            out << (i ? ", " : "") << value;
        }
        out << "]}";
    }
    out << "]}";
    std::printf("%s\n", out.str().c_str());
    rc = dclose(table);
    if (rc < 0) return fail("dclose", rc);
    rc = dexit();
    if (rc != 0) return fail("dexit", rc);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return write_table(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "dump") == 0)
        return dump_table(argv[2], uint16_t(std::strtoul(argv[3], nullptr, 0)));
    std::fprintf(stderr, "usage: probe write PLAN TABLE | probe dump TABLE MODE\n");
    return 2;
}
