// Fuzz target: arbitrary bytes as the converter's input.  Each input is
// converted into a new table (scan, create, load), then appended to that
// table a second time, and the table is opened again; or it is appended to
// a table of every field type that tabload did not make.
//
// The first two bytes may choose how:
//   - 0xFF d: the delimiter is the byte d (-d);
//   - 0xFC x: the delimiter is a tab, named by the two characters \t;
//   - 0xFD n: the table is created and opened in dialect 1 + n % 9 (-D);
//   - 0xFE n: the input is appended to a new, empty table of every type
//     (C, N of several widths and decimals, D, L, and F where the dialect
//     has it) in dialect 1 + n % 9, so that numbers, dates and logical
//     values of any text reach their fields;
//   - 0xFB n: the same, with -e UTF-8, so that texts longer than the C
//     field are cut at a character boundary;
//   - 0xFA n: -H when bit 0 of n is set, -m when bit 1 is, -e UTF-8 when
//     bit 3 is, in dialect 1 + (n >> 4) % 9; created as for 0xFD, or, when
//     bit 2 is set, appended to the table of every type as for 0xFE (whose
//     fields the header may name: NAME, PRICE, RATIO, ID, DAY, OK, RATE).
//   - 0xF9 n: the options that control a load: --cut when bit 0 of n is
//     set, --skip 1 (bit 1), --comment # (bit 2), -m -d; --decimal-comma
//     (bit 3), -e CP1252 --from UTF-8 (bit 4; --replace too with bit 5),
//     --dry-run (bit 6), and the same input again under --overwrite
//     (bit 7).
// The rest is the input text (a UTF-8 byte-order mark at its start is not
// part of it).
//
// Properties checked beyond memory safety:
//   - a new table is made or refused as a whole: status 0, or status 6 from
//     creation with no table file left (a scan, by the default rules or
//     -m's, never sets up a table that then refuses one of the scanned
//     values, but for -m's memo fields, whose dBASE III memo file cannot
//     hold the byte 26);
//   - a completed run leaves a table that opens with status 0 and holds one
//     record per input line (under -H the first line is none), and the
//     append run doubles that count (under -H its header names every field
//     of the table made from it);
//   - an append to the table of every type ends with status 0 and one
//     record per line, or with status 6 at a refused line and one record per
//     line before it, or under -H none when the header names no field;
//   - under -e UTF-8, an input that is valid UTF-8 leaves valid UTF-8 in
//     the C field of the table of every type: no cut splits a character;
//   - the default rules' scan of the input cut into tiny chunks (a few
//     bytes each, one or two threads) gives the field list, the widths and
//     the status of the scan in one pass;
//   - the load on two threads (a worker laying out the records, in
//     batches of a few) gives the status and the table of the load on one;
//   - with the load-control options, a run ends with status 0 and one
//     record per line that is neither skipped nor a comment, or status 6
//     from creation with no table left (or, converting without --replace,
//     at a refused line); a dry run leaves no file; an overwrite leaves
//     the second run's records alone, never the two runs' together.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "load_pipeline.h"
#include "record_reader.h"
#include "scan.h"
#include "tabdb.h"
#include "target_support.h"
#include "tabload.h"

namespace {

std::string input_path, table_path, cpg_path;
// The width of the first field of the table of every type, a C field.
constexpr int16_t kNameWidth = 10;
long runs = 0, created = 0, refused = 0, appended = 0, typed_appends = 0, typed_refused = 0, utf8_checked = 0;
long with_header = 0, with_modern = 0, records_across_lines = 0, quotes_open = 0, control_runs = 0,
     control_refused = 0, chunked_scans = 0, pipelined_loads = 0;
// Records the worker of a load on two threads laid out.
int64_t piped_records = 0;

[[noreturn]] void finding(const char *what, long detail) {
    std::fprintf(stderr, "convert target: %s (%ld)\n", what, detail);
    std::abort();
}

int convert(const std::vector<std::string> &options) {
    std::vector<std::string> args = {"tabload", "-s"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-i", input_path, "-o", table_path});
    return run_converter(args);
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Lines as the converter reads them: after a byte-order mark, up to byte
// 26, each ended by a line feed, the last one also by the end of the input.
// Under --skip the first `skip` lines are not counted, nor under --comment
// those that start with `comment`.
long count_lines(const std::string &text, long skip = 0, int comment = -1) {
    const size_t start = text.rfind(kByteOrderMark, 0) == 0 ? sizeof kByteOrderMark - 1 : 0;
    std::string body = text.substr(start);
    body = body.substr(0, body.find('\x1a'));
    long lines = 0, physical = 0;
    for (size_t at = 0; at < body.size();) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        ++physical;
        if (physical > skip && !(comment >= 0 && end > at && body[at] == char(comment))) ++lines;
        at = end + 1;
    }
    return lines;
}

// Records as -m reads them: after a byte-order mark, a single byte 26 at
// the very end aside; a line feed, a carriage return or both end a record
// outside quotes; a field that starts with a quote runs to a quote not
// doubled.  Under --skip the first `skip` physical lines are not read, nor
// under --comment a line that starts with `comment` where a record would
// start.  -1 when the input ends inside a quoted field.
long count_quoted_records(const std::string &text, char delimiter = ',', long skip = 0, int comment = -1) {
    const size_t start = text.rfind(kByteOrderMark, 0) == 0 ? sizeof kByteOrderMark - 1 : 0;
    std::string body = text.substr(start);
    if (!body.empty() && body.back() == '\x1a') body.pop_back();
    size_t i = 0;
    // Past the line end of the line i is on.
    auto pass_line = [&] {
        while (i < body.size() && body[i] != '\n' && body[i] != '\r') ++i;
        if (i < body.size()) i += body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n' ? 2 : 1;
    };
    for (long s = 0; s < skip && i < body.size(); ++s) pass_line();
    long records = 0;
    bool quoted = false, field_start = true, pending = false;
    while (i < body.size()) {
        const char c = body[i];
        if (!pending && comment >= 0 && c == char(comment)) {
            pass_line();
            continue;
        }
        ++i;
        if (quoted) {
            if (c == '"' && i < body.size() && body[i] == '"') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            ++records;
            if (c == '\r' && i < body.size() && body[i] == '\n') ++i;
            field_start = true;
            pending = false;
            continue;
        }
        pending = true;
        quoted = field_start && c == '"';
        field_start = c == delimiter;
    }
    if (quoted) return -1;
    return records + (pending ? 1 : 0);
}

// Well-formed UTF-8: no stray continuation byte, no character cut short,
// no overlong form, nothing beyond U+10FFFF or among the surrogates.
bool valid_utf8(const unsigned char *s, size_t n) {
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t more;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// Every record's first field, a C field, is valid UTF-8.
void check_utf8_names(uint16_t dialect) {
    if (dinit(20, 0) != 0) finding("dinit failed", 0);
    int16_t t = -1;
    if (dopen(&t, table_path.c_str(), uint16_t(dialect | OPEN_READONLY)) != 0) finding("the table does not open", 0);
    char name[kNameWidth + 1];
    for (int32_t n = 1; drget(t, n) >= 0; ++n) {
        if (dfgetsno(t, 0, name) != 0) finding("a name does not read", n);
        if (!valid_utf8(reinterpret_cast<const unsigned char *>(name), std::strlen(name)))
            finding("a cut under -e UTF-8 split a character", n);
    }
    dseterr(0);
    dclose(t);
    dexit();
    ++utf8_checked;
}

long table_count(uint16_t dialect) {
    if (dinit(20, 0) != 0) finding("dinit failed", 0);
    int16_t t = -1;
    int16_t rc = dopen(&t, table_path.c_str(), uint16_t(dialect | OPEN_READONLY));
    if (rc != 0) finding("the converted table does not open cleanly", rc);
    long count = 0;
    for (int32_t n = 1;; ++n) {
        rc = drget(t, n);
        if (rc == DE_POSITION) break;
        if (rc < 0) finding("a converted record does not read", rc);
        count = n;
    }
    dseterr(0);
    dclose(t);
    dexit();
    return count;
}

// A new, empty table with a field of every type tabload loads, in the
// dialect.
void make_typed_table(uint16_t dialect) {
    DialectLimits limits{};
    if (dlimits(int16_t(dialect), &limits) != 0) finding("dlimits refused a dialect", dialect);
    std::vector<FieldSpec> fields;
    auto add = [&](const char *name, int type, int16_t width, int16_t decimals) {
        FieldSpec f{};
        std::snprintf(f.name, sizeof f.name, "%s", name);
        f.type = uint16_t(type);
        f.width = width;
        f.decimals = decimals;
        fields.push_back(f);
    };
    add("NAME", FIELD_CHARACTER, kNameWidth, 0);
    add("PRICE", FIELD_NUMERIC, 8, 2);
    add("RATIO", FIELD_NUMERIC, 19, 15);
    add("ID", FIELD_NUMERIC, 18, 0);
    add("DAY", FIELD_DATE, 8, 0);
    add("OK", FIELD_LOGICAL, 1, 0);
    if (limits.allows_float) add("RATE", FIELD_FLOAT, 20, 18);
    if (dinit(20, 0) != 0) finding("dinit failed", 0);
    const int16_t rc = dcreate(table_path.c_str(), int16_t(fields.size()), fields.data(), dialect);
    if (rc != 0) finding("the table of every type cannot be created", rc);
    dexit();
}

void print_stats() {
    if (std::getenv("TABDB_FUZZ_STATS"))
        std::fprintf(stderr,
                     "convert target stats: runs %ld, tables made %ld, creations refused %ld, appends %ld, "
                     "appends to every type %ld (a line refused in %ld), UTF-8 names checked %ld, "
                     "runs with -H %ld, with -m %ld (records not lines %ld, quoted fields open at the end %ld), "
                     "with the load-control options %ld (refused %ld), scans in chunks compared %ld, "
                     "loads on two threads compared %ld (records laid out by the worker %lld)\n",
                     runs, created, refused, appended, typed_appends, typed_refused, utf8_checked, with_header,
                     with_modern, records_across_lines, quotes_open, control_runs, control_refused, chunked_scans,
                     pipelined_loads, static_cast<long long>(piped_records));
}

// The default rules' scan of the input file, silent, in one pass or in
// chunks of chunk_bytes read by threads; the field list and widths as text.
std::string scan_fields(char delimiter, bool header, bool chunked, uint64_t chunk_bytes, unsigned threads) {
    std::FILE *f = std::fopen(input_path.c_str(), "rb");
    if (!f) finding("cannot read the input", 0);
    tabload::RecordReader reader(f, delimiter, false);
    tabload::ScanChoices choices;
    tabload::AppArray<int64_t> widths, lines;
    tabload::FieldList fields;
    choices.header = header;
    choices.widths = &widths;
    choices.chunking.enabled = chunked;
    choices.chunking.smallest_input = 0;
    choices.chunking.chunk_bytes = chunk_bytes;
    choices.chunking.threads = threads;
    std::string seen = "status " + std::to_string(int(tabload::scan_input(reader, true, choices, fields, lines)));
    std::fclose(f);
    for (size_t i = 0; i < fields.size(); ++i)
        seen += std::string(" ") + fields[i].name + ":" + char(fields[i].type & 0xFF) + std::to_string(fields[i].width) +
                "." + std::to_string(fields[i].decimals) + "/" + std::to_string(widths[i]);
    return seen;
}

// The table file's bytes, the date of its last update (bytes 1 to 3)
// aside; "none" when there is no table.
std::string table_bytes() {
    std::FILE *f = std::fopen(table_path.c_str(), "rb");
    if (!f) return "none";
    std::string bytes;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, got);
    std::fclose(f);
    if (bytes.size() >= 4) bytes.replace(1, 3, "   ");
    return bytes;
}

// The run with the load on one thread and on two, the worker's batches a
// few records each: the same status, the same table.
void check_pipelined_load(const std::vector<std::string> &options, size_t size) {
    tabload::PipelineSettings &settings = tabload::pipeline_settings();
    const tabload::PipelineSettings saved = settings;
    const auto run = [&options] {
        std::remove(table_path.c_str());
        std::remove(cpg_path.c_str());
        const int status = convert(options);
        return std::to_string(status) + ":" + table_bytes();
    };
    settings.enabled = false;
    const std::string alone = run();
    settings.enabled = true;
    settings.smallest_input = 0;
    settings.batch_bytes = 1 + size % 200;
    settings.piped = &piped_records;
    const std::string piped = run();
    settings = saved;
    std::remove(table_path.c_str());
    std::remove(cpg_path.c_str());
    if (alone != piped) finding("the load on two threads differs from the load on one", long(size));
    ++pipelined_loads;
}

void check_chunked_scan(char delimiter, bool header, size_t size) {
    const std::string one_pass = scan_fields(delimiter, header, false, 0, 1);
    if (scan_fields(delimiter, header, true, 1 + size % 7, 1 + unsigned(size % 2)) != one_pass)
        finding("the scan in chunks differs from the scan in one pass", long(size));
    ++chunked_scans;
}

// The records a run of the input makes: one per line, under -m one per
// record, the header none; -1 when -m finds the input ending inside a
// quoted field.
long records_of_lines(const std::string &text, bool header, bool quoted_lines) {
    const long lines = quoted_lines ? count_quoted_records(text) : count_lines(text);
    return header && lines > 0 ? lines - 1 : lines;
}

// The input appended to the table of every type.
int append_typed(uint16_t dialect, std::vector<std::string> options, bool header, bool modern, bool utf8,
                 const std::string &text) {
    make_typed_table(dialect);
    options.push_back("-D" + std::to_string(dialect));
    const int status = convert(options);
    if (utf8 && valid_utf8(reinterpret_cast<const unsigned char *>(text.data()), text.size()))
        check_utf8_names(dialect);
    long lines = records_of_lines(text, header, modern);
    const long count = table_count(dialect);
    ++typed_appends;
    if (lines < 0) {
        // The records before the one cut off are appended, then the run
        // ends with status 6.
        if (status != 6) finding("an input ending inside a quoted field was not refused", status);
        ++typed_refused;
        return 0;
    }
    if (status == 0) {
        if (count != lines) finding("an append to the table of every type lost lines", count - lines);
        return 0;
    }
    if (status != 6) finding("an append to the table of every type ended with a status other than 0 or 6", status);
    if (count >= lines && !(header && count == 0)) finding("a refused line was appended", count - lines);
    ++typed_refused;
    return 0;
}

// Under -m a column too wide for a character field is a memo field, and a
// dBASE III memo cannot hold the byte 26: an input holding one before its
// last byte may have a line refused for it, the records before it appended.
bool memo_may_refuse(const std::string &text) {
    const size_t mark = text.find('\x1a');
    return mark != std::string::npos && mark + 1 < text.size();
}

// The input under the load-control options the bits choose.
int control(uint8_t bits, const std::string &text) {
    ++control_runs;
    std::vector<std::string> options;
    const bool dry = (bits & 64) != 0, overwrite = (bits & 128) != 0;
    const bool converting = (bits & 16) != 0, replacing = converting && (bits & 32) != 0;
    if (bits & 1) options.push_back("--cut");
    if (bits & 2) options.insert(options.end(), {"--skip", "1"});
    if (bits & 4) options.insert(options.end(), {"--comment", "#"});
    if (bits & 8) options.insert(options.end(), {"-m", "-d;", "--decimal-comma"});
    if (converting) options.insert(options.end(), {"-e", "CP1252", "--from", "UTF-8"});
    if (replacing) options.push_back("--replace");
    if (dry) options.push_back("--dry-run");
    const bool modern = (bits & 8) != 0;
    const long skip = (bits & 2) ? 1 : 0;
    const int comment = (bits & 4) ? '#' : -1;
    const long lines = modern ? count_quoted_records(text, ';', skip, comment) : count_lines(text, skip, comment);

    const int status = convert(options);
    const bool exists = access(table_path.c_str(), F_OK) == 0;
    if (lines < 0) {
        // Under -m an input that ends inside a quoted field makes no table.
        if (status != 6 || (exists && !dry)) finding("an input ending inside a quoted field made a table", status);
        ++control_refused;
        return 0;
    }
    if (dry) {
        if (exists || access(cpg_path.c_str(), F_OK) == 0) finding("a dry run wrote a file", status);
        if (status != 0 && status != 6) finding("a dry run ended with a status other than 0 or 6", status);
        return 0;
    }
    if (status == 6 && (!exists || (converting && !replacing) || (modern && memo_may_refuse(text)))) {
        ++control_refused;
        return 0;
    }
    if (status != 0) finding("a controlled run failed", status);
    if (table_count(1) != lines) finding("a controlled run's records differ from its lines", table_count(1) - lines);
    if (!overwrite) return 0;
    options.push_back("--overwrite");
    if (convert(options) != 0) finding("an overwrite of a table made from the same input failed", 0);
    if (table_count(1) != lines) finding("an overwrite did not replace the records", table_count(1) - lines);
    for (const auto &entry : std::filesystem::directory_iterator(workdir))
        if (entry.path().filename().string().rfind(".tabload-", 0) == 0) finding("an overwrite left its directory", 0);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!start_target("tabcv")) finding("mkdtemp failed", 0);
    input_path = workdir + "/in.csv";
    table_path = workdir + "/out.dbf";
    cpg_path = workdir + "/out.cpg";
    std::atexit(print_stats);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ++runs;
    if (size >= 2 && data[0] == 0xF9) {
        const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
        FILE *f = std::fopen(input_path.c_str(), "wb");
        if (!f) finding("cannot write the input", 0);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::remove(table_path.c_str());
        std::remove(cpg_path.c_str());
        return control(data[1], text);
    }
    std::vector<std::string> options;
    uint16_t dialect = 1;
    char delimiter = ',';
    bool typed = false, utf8 = false, header = false, modern = false;
    if (size >= 2 && data[0] >= 0xFA) {
        bool dialect_chosen = true;
        switch (data[0]) {
            case 0xFF:
                dialect_chosen = false;
                options = {"-d", data[1] ? std::string(1, char(data[1])) : std::string()};  // "" makes it NUL
                delimiter = char(data[1]);
                break;
            case 0xFC:
                dialect_chosen = false;
                options = {"-d", "\\t"};
                delimiter = '\t';
                break;
            case 0xFA:
                header = (data[1] & 1) != 0;
                if (header) options.push_back("-H");
                modern = (data[1] & 2) != 0;
                if (modern) options.push_back("-m");
                with_header += header ? 1 : 0;
                with_modern += (data[1] & 2) ? 1 : 0;
                typed = (data[1] & 4) != 0;
                utf8 = (data[1] & 8) != 0;
                dialect = uint16_t(1 + (data[1] >> 4) % 9);
                break;
            default:  // 0xFB, 0xFD, 0xFE
                dialect = uint16_t(1 + data[1] % 9);
                typed = data[0] != 0xFD;
                utf8 = data[0] == 0xFB;
                break;
        }
        if (utf8) options.insert(options.end(), {"-e", "UTF-8"});
        // The table of every type is made in the dialect, and -D added there.
        if (dialect_chosen && !typed) options.push_back("-D" + std::to_string(dialect));
        data += 2;
        size -= 2;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    FILE *f = std::fopen(input_path.c_str(), "wb");
    if (!f) finding("cannot write the input", 0);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove(table_path.c_str());
    std::remove(cpg_path.c_str());
    if (typed) return append_typed(dialect, options, header, modern, utf8, text);
    if (!modern) {
        check_chunked_scan(delimiter, header, size);
        check_pipelined_load(options, size);
    }

    int status = convert(options);
    const bool exists = access(table_path.c_str(), F_OK) == 0;
    // A NUL in the input ends its line's text, never the line.
    long lines = records_of_lines(text, header, modern);
    if (status == 6 && !exists) {
        ++refused;
        if (lines < 0) ++quotes_open;
        return 0;
    }
    if (lines < 0) finding("a table was made from an input ending inside a quoted field", status);
    if (status == 6 && modern && memo_may_refuse(text)) {
        ++refused;
        return 0;
    }
    if (status != 0) finding("the converter failed on its own input", status);
    ++created;
    if (modern && lines != count_lines(text)) ++records_across_lines;

    long count = table_count(dialect);
    if (count != lines) finding("records differ from input lines", count - lines);

    // The same input appended under the table's own fields.
    status = convert(options);
    if (status != 0) finding("appending the same input failed", status);
    ++appended;
    if (table_count(dialect) != 2 * lines) finding("the append did not add one record per line", lines);
    return 0;
}
