// Fuzz target: arbitrary bytes as a table file.
//
// The bytes are written to a file and opened in several modes (dialects,
// read only, direct, shared); every record the file can hold is read with
// drget and drgetrec, and every field of it through the four gets, into
// destinations of exactly the size the public header promises, so that the
// sanitizers catch any byte written past them.  A last round appends,
// updates, deletes and recalls records on a copy and reopens it.
//
// Properties checked beyond memory safety:
//   - every status returned equals dgeterr() afterwards;
//   - a record that lies past the end of the file is never read
//     successfully, and the loop never asks for more records than the
//     file's length can hold (plus the first one beyond it);
//   - record 0 is refused;
//   - a text get ends the field's characters with a NUL at position width;
//   - a table that opened and was written still opens afterwards.
//
// Memo files: when the input holds the mark "MEMOFILE", the bytes before
// its last occurrence are the table and the bytes after it the memo file,
// written as both t.dbt and t.fpt so that every version byte finds one.
// Each open mode is tried again with OPEN_MEMO, every memo field of every
// record read with dmlen and with dmget in pieces, and a write round puts
// memo text and reads it back.  A memo read follows no chain of blocks: each
// memo is one span that the library checks against the memo file's length,
// so no memo file can make a read loop, and none can make it read past the
// file: the target checks that no length passes the memo file's size.
// Beyond the checks above:
//   - a memo's length is at most the memo file's size, and dmget gives it
//     whole, piece by piece;
//   - a memo put whose record was appended reads back as the text put.
//
// With TABDB_FUZZ_STATS set in the environment the target prints at exit
// how far the inputs got (opens, records read, field gets), which shows
// that the fuzzer gets past the header checks.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tabdb.h"

namespace {

struct Stats {
    long inputs = 0;
    long opens_tried = 0;
    long opens_ok = 0;
    long opens_warned = 0;  // status 7
    long records_read = 0;
    long records_beyond_refused = 0;
    long field_gets_ok = 0;
    long images_read = 0;
    long writes_ok = 0;
    long reopened_after_writes = 0;
    long memo_opens_ok = 0;
    long memos_read = 0;
    long memo_puts_read_back = 0;
};
Stats stats;

std::string workdir;
std::string table_path;
std::string memo_paths[2];

constexpr char kMemoMark[] = "MEMOFILE";
constexpr size_t kMemoMarkLength = sizeof kMemoMark - 1;
constexpr uint32_t kMemoPiece = 97;  // bytes of one dmget, so that texts come in several pieces

constexpr int32_t kMaxRecords = 200;  // records read per open, whatever the count says

// Open modes tried on every input, the write rounds aside.
constexpr uint16_t kReadModes[] = {
    0x0000,
    0x0002,
    0x0004 | OPEN_DIRECT,
    0x0006 | OPEN_READONLY,
    0x0007 | OPEN_SHARED | OPEN_READONLY,
    0x0008,
    0x0009 | OPEN_AUTOLOCK | OPEN_READONLY,
    0x0005 | OPEN_DIRECT | OPEN_READONLY,
    OPEN_FAMILY,
    0x0004 | OPEN_FAMILY | OPEN_DIRECT | OPEN_READONLY,
    0x0002 | OPEN_FAMILY | OPEN_SHARED | OPEN_READONLY,
};
constexpr uint16_t kWriteModes[] = {0x0000, 0x0007 | OPEN_DIRECT, 0x0002 | OPEN_AUTOLOCK, OPEN_FAMILY,
                                    0x0004 | OPEN_FAMILY | OPEN_DIRECT};
// With OPEN_MEMO: a dialect for each memo format's version byte, and the
// family's opening, which takes Visual FoxPro's binary block numbers.
constexpr uint16_t kMemoWriteModes[] = {0x0000, 0x0002 | OPEN_AUTOLOCK, 0x0004 | OPEN_DIRECT, 0x0008,
                                        OPEN_FAMILY};

[[noreturn]] void finding(const char *what, uint16_t mode, long detail) {
    std::fprintf(stderr, "table target: %s (open mode 0x%04x, %ld)\n", what, mode, detail);
    std::abort();
}

void check_status(int16_t rc, const char *op, uint16_t mode) {
    if (rc != dgeterr()) {
        std::fprintf(stderr, "table target: %s returned %d but dgeterr() is %d\n", op, rc, dgeterr());
        finding("status differs from the last-error code", mode, rc);
    }
}

// A pending error blocks everything after it; the target clears it and
// carries on, as a careful caller would.
void clear_error() {
    if (dgeterr() < 0) dseterr(0);
}

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

char type_of(const FieldSpec &f) { return char(f.type & 0xFF); }
uint16_t width_of(const FieldSpec &f) { return uint16_t(f.width); }

// Bytes a typed get writes, by type (the public header's contract; the
// family's types only in a table opened with OPEN_FAMILY).
size_t typed_size(const FieldSpec &f) {
    switch (type_of(f)) {
        case 'D': case 'T': return 11;
        case 'N': case 'F': case 'I': case 'B': case 'Y': return sizeof(double);
        case 'M': case 'G': case 'P': return sizeof(int32_t);
        case 'L': return 1;
        default: return size_t(width_of(f)) + 1;
    }
}

// Slot of a field in a record image.
size_t slot_size(const FieldSpec &f) {
    switch (type_of(f)) {
        case 'C': case 'D': case 'V': case 'Q': case '0': return size_t(width_of(f)) + 1;
        case 'N': case 'F': case 'I': case 'B': case 'Y': return sizeof(double);
        case 'T': return 24;
        case 'M': case 'G': case 'P': return sizeof(uint32_t);
        default: return width_of(f);
    }
}

// Bytes a text get writes at most: width + 1, and under OPEN_FAMILY at
// least FAMILY_TEXT_ROOM.
size_t text_size(const FieldSpec &f, uint16_t mode) {
    const size_t classic = size_t(width_of(f)) + 1;
    return (mode & OPEN_FAMILY) && classic < FAMILY_TEXT_ROOM ? FAMILY_TEXT_ROOM : classic;
}

struct OpenTable {
    int16_t handle = -1;
    RecordInfo info{};
    std::vector<FieldSpec> fields;
};

// Reads the table's description; false when the table gave none.
bool describe(OpenTable &t, uint16_t mode) {
    int16_t rc = drinfo(t.handle, &t.info);
    check_status(rc, "drinfo", mode);
    if (rc < 0) return false;
    if (t.info.fieldcount == 0 && (mode & OPEN_FAMILY)) return true;  // records, no fields
    if (t.info.fieldcount <= 0) return false;
    t.fields.assign(size_t(t.info.fieldcount), FieldSpec{});
    int16_t maxwidth = 0;
    rc = dfinfo(t.handle, &maxwidth, t.fields.data());
    check_status(rc, "dfinfo", mode);
    return rc >= 0;
}

void get_fields(const OpenTable &t, uint16_t mode) {
    for (int16_t i = 0; i < t.info.fieldcount; ++i) {
        const FieldSpec &f = t.fields[size_t(i)];
        uint16_t w = width_of(f);

        std::vector<char> text(text_size(f, mode), '#');
        int16_t rc = dfgetsno(t.handle, i, text.data());
        check_status(rc, "dfgetsno", mode);
        if (rc >= 0) {
            ++stats.field_gets_ok;
            // A classic field's text is its width; a family text get may end
            // sooner, but never past its room.
            if (!(mode & OPEN_FAMILY) && text[w] != '\0')
                finding("text get did not end the field with a NUL", mode, i);
            if (!std::memchr(text.data(), '\0', text.size()))
                finding("text get wrote no NUL within its room", mode, i);
        }
        clear_error();

        std::vector<unsigned char> typed(typed_size(f));
        rc = dfgetno(t.handle, i, typed.data());
        check_status(rc, "dfgetno", mode);
        if (rc >= 0) ++stats.field_gets_ok;
        clear_error();

        // By name: the name may belong to an earlier field of the same name,
        // so the destination is sized for the field the name finds.
        int16_t no = -1;
        rc = dfnam2no(t.handle, &no, f.name);
        check_status(rc, "dfnam2no", mode);
        clear_error();
        if (rc < 0 || no < 0 || no >= t.info.fieldcount) continue;
        const FieldSpec &g = t.fields[size_t(no)];
        std::vector<char> text2(text_size(g, mode));
        rc = dfgets(t.handle, f.name, text2.data());
        check_status(rc, "dfgets", mode);
        if (rc >= 0) ++stats.field_gets_ok;
        clear_error();
        std::vector<unsigned char> typed2(typed_size(g));
        rc = dfget(t.handle, f.name, typed2.data());
        check_status(rc, "dfget", mode);
        if (rc >= 0) ++stats.field_gets_ok;
        clear_error();
    }
}

void read_records(const OpenTable &t, uint16_t mode, const uint8_t *data, size_t size) {
    int16_t rc = drget(t.handle, 0);
    check_status(rc, "drget", mode);
    if (rc >= 0) finding("record 0 was read", mode, 0);
    clear_error();

    int32_t reccount = size >= 8 ? int32_t(le32(data + 4)) : 0;
    uint32_t hdrlen = size >= 10 ? le16(data + 8) : 0;
    uint32_t reclen = uint16_t(t.info.reclen);
    if (reclen == 0) finding("an open table has record length 0", mode, 0);
    int64_t held = size > hdrlen ? int64_t((size - hdrlen) / reclen) : 0;
    int64_t last = std::min<int64_t>({reccount, held + 1, kMaxRecords});

    size_t image_size = 1;
    for (const FieldSpec &f : t.fields) image_size += slot_size(f);

    for (int32_t recno = 1; recno <= last; ++recno) {
        rc = drget(t.handle, recno);
        check_status(rc, "drget", mode);
        if (recno > held) {
            if (rc >= 0) finding("a record past the end of the file was read", mode, recno);
            ++stats.records_beyond_refused;
            clear_error();
            continue;
        }
        if (rc < 0) {
            clear_error();
            continue;
        }
        ++stats.records_read;
        get_fields(t, mode);

        std::vector<unsigned char> image(image_size);
        rc = drgetrec(t.handle, image.data(), recno);
        check_status(rc, "drgetrec", mode);
        if (rc >= 0) ++stats.images_read;
        clear_error();
    }
}

void close_table(OpenTable &t, uint16_t mode) {
    int16_t rc = dclose(t.handle);
    check_status(rc, "dclose", mode);
    clear_error();
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) finding("cannot write the work file", 0, 0);
    if (size && std::fwrite(data, 1, size, f) != size) finding("cannot write the work file", 0, 0);
    std::fclose(f);
}

// The input split at its last memo mark: the table, and the memo file
// (absent without a mark).
struct Split {
    const uint8_t *table;
    size_t table_size;
    const uint8_t *memo;
    size_t memo_size;
    bool has_memo;
};

Split split_input(const uint8_t *data, size_t size) {
    for (size_t at = size >= kMemoMarkLength ? size - kMemoMarkLength + 1 : 0; at-- > 0;)
        if (std::memcmp(data + at, kMemoMark, kMemoMarkLength) == 0)
            return {data, at, data + at + kMemoMarkLength, size - at - kMemoMarkLength, true};
    return {data, size, nullptr, 0, false};
}

void write_input(const Split &in) {
    write_file(table_path, in.table, in.table_size);
    for (const std::string &memo : memo_paths) {
        if (in.has_memo)
            write_file(memo, in.memo, in.memo_size);
        else
            std::remove(memo.c_str());
    }
}

// Every memo field of the record just read: its length, at most the memo
// file's, and its text in pieces that add up to it.
void read_memos(const OpenTable &t, uint16_t mode, size_t memo_size) {
    std::vector<unsigned char> piece(kMemoPiece);
    for (int16_t i = 0; i < t.info.fieldcount; ++i) {
        if (type_of(t.fields[size_t(i)]) != 'M') continue;
        uint32_t length = 0;
        int16_t rc = dmlen(t.handle, i, &length);
        check_status(rc, "dmlen", mode);
        if (rc < 0) {
            clear_error();
            continue;
        }
        if (length > memo_size) finding("a memo is longer than its memo file", mode, long(length));
        uint32_t offset = 0;
        while (offset < length) {
            uint32_t got = 0;
            rc = dmget(t.handle, i, offset, piece.data(), kMemoPiece, &got);
            check_status(rc, "dmget", mode);
            if (rc < 0) break;
            if (got == 0 || got > kMemoPiece) finding("dmget gave a piece of the wrong size", mode, long(got));
            offset += got;
        }
        clear_error();
        if (offset == length) ++stats.memos_read;
    }
}

// The records of a table opened with OPEN_MEMO, and their memos.
void read_memo_records(const OpenTable &t, uint16_t mode, size_t memo_size) {
    for (int32_t recno = 1; recno <= kMaxRecords; ++recno) {
        const int16_t rc = drget(t.handle, recno);
        check_status(rc, "drget", mode);
        if (rc < 0) {
            clear_error();
            break;
        }
        read_memos(t, mode, memo_size);
    }
}

// Puts a text into every memo field, appends the record and reads the
// memos back from the appended record.
void memo_write_round(const OpenTable &t, uint16_t mode) {
    static const char kText[] = "memo text written by the fuzz target";
    const uint32_t n = uint32_t(sizeof kText - 1);
    std::vector<bool> put(size_t(t.info.fieldcount), false);
    for (int16_t i = 0; i < t.info.fieldcount; ++i) {
        if (type_of(t.fields[size_t(i)]) != 'M') continue;
        const int16_t rc = dmput(t.handle, i, kText, n);
        check_status(rc, "dmput", mode);
        put[size_t(i)] = rc >= 0;
        clear_error();
    }
    int32_t recno = 0;
    int16_t rc = drput(t.handle, &recno, DRPUT_APPEND);
    check_status(rc, "drput append", mode);
    clear_error();
    if (rc < 0 || recno <= 0) return;
    rc = drget(t.handle, recno);
    check_status(rc, "drget", mode);
    clear_error();
    if (rc < 0) return;
    for (int16_t i = 0; i < t.info.fieldcount; ++i) {
        if (!put[size_t(i)]) continue;
        char back[sizeof kText] = {};
        uint32_t got = 0;
        rc = dmget(t.handle, i, 0, back, n + 1, &got);
        check_status(rc, "dmget", mode);
        if (rc < 0 || got != n || std::memcmp(back, kText, n) != 0)
            finding("a memo put does not read back", mode, rc);
        ++stats.memo_puts_read_back;
    }
}

// Puts a value into every field (typed and as text), appends, updates,
// deletes and recalls.  Returns whether every write succeeded.
bool write_round(const OpenTable &t, uint16_t mode) {
    bool all_ok = true;
    auto note = [&](int16_t rc, const char *op) {
        check_status(rc, op, mode);
        if (rc < 0) {
            all_ok = false;
            clear_error();
        }
    };
    for (int16_t i = 0; i < t.info.fieldcount; ++i) {
        const FieldSpec &f = t.fields[size_t(i)];
        note(dfputsno(t.handle, i, "1"), "dfputsno");
        double number = 1.5;
        uint32_t block = 7;
        char logical = 'T';
        const void *value = "x";
        switch (type_of(f)) {
            case 'N': case 'F': case 'I': case 'B': case 'Y': value = &number; break;
            case 'M': case 'G': case 'P': value = &block; break;
            case 'L': value = &logical; break;
            case 'D': value = "        "; break;
            default: break;
        }
        int16_t rc = dfputno(t.handle, i, value);
        check_status(rc, "dfputno", mode);
        clear_error();  // a value too large for a narrow field is a fair refusal
    }
    int32_t recno = 0;
    note(drput(t.handle, &recno, DRPUT_APPEND), "drput append");
    if (recno > 0) {
        note(drput(t.handle, &recno, DRPUT_UPDATE), "drput update");
        note(drdelete(t.handle, recno), "drdelete");
        note(drrecall(t.handle, recno), "drrecall");
        int16_t rc = drget(t.handle, recno);
        check_status(rc, "drget", mode);
        if (rc < 0) all_ok = false;
        clear_error();
    }
    int16_t rc = dflush(t.handle);
    check_status(rc, "dflush", mode);
    clear_error();
    if (all_ok) ++stats.writes_ok;
    return all_ok;
}

// Opens the work table in a mode; a failed open must leave no handle.
bool open_checked(OpenTable &t, uint16_t mode, int16_t &rc) {
    rc = dopen(&t.handle, table_path.c_str(), mode);
    check_status(rc, "dopen", mode);
    if (rc >= 0) return true;
    if (t.handle != -1) finding("failed open left a handle", mode, t.handle);
    clear_error();
    return false;
}

void print_stats() {
    if (!std::getenv("TABDB_FUZZ_STATS")) return;
    std::fprintf(stderr,
                 "table target stats: inputs %ld, opens tried %ld, opened %ld (warning 7: %ld), "
                 "records read %ld, reads past the end refused %ld, field gets %ld, images %ld, "
                 "write rounds ok %ld, reopened after writes %ld, memo opens %ld, memos read %ld, "
                 "memo puts read back %ld\n",
                 stats.inputs, stats.opens_tried, stats.opens_ok, stats.opens_warned, stats.records_read,
                 stats.records_beyond_refused, stats.field_gets_ok, stats.images_read, stats.writes_ok,
                 stats.reopened_after_writes, stats.memo_opens_ok, stats.memos_read, stats.memo_puts_read_back);
}

void remove_workdir() {
    std::error_code ec;
    std::filesystem::remove_all(workdir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Memory-backed when there is such a place: every write-back commits.
    const char *base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string templ = dir + "/tabfz-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) finding("mkdtemp failed", 0, 0);
    workdir = buf.data();
    table_path = workdir + "/t.dbf";
    memo_paths[0] = workdir + "/t.dbt";
    memo_paths[1] = workdir + "/t.fpt";
    std::atexit(print_stats);
    std::atexit(remove_workdir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ++stats.inputs;
    const Split in = split_input(data, size);
    write_input(in);
    data = in.table;
    size = in.table_size;
    // The date format in use varies with the input, so the date decoding of
    // every format is reached.
    dseterr(0);
    int16_t rc = dinit(20, uint16_t(1 + size % 15));
    if (rc != 0) finding("dinit failed", 0, rc);

    for (uint16_t mode : kReadModes) {
        ++stats.opens_tried;
        OpenTable t;
        if (!open_checked(t, mode, rc)) continue;
        ++stats.opens_ok;
        if (rc == DW_FILELEN) ++stats.opens_warned;
        if (describe(t, mode)) read_records(t, mode, data, size);
        clear_error();
        close_table(t, mode);
    }

    // The same modes with the memo file.
    for (uint16_t base : kReadModes) {
        const uint16_t mode = uint16_t(base | OPEN_MEMO);
        OpenTable t;
        if (!open_checked(t, mode, rc)) continue;
        ++stats.memo_opens_ok;
        if (describe(t, mode)) read_memo_records(t, mode, in.memo_size);
        clear_error();
        close_table(t, mode);
    }

    for (uint16_t mode : kWriteModes) {
        write_input(in);
        OpenTable t;
        rc = dopen(&t.handle, table_path.c_str(), mode);
        check_status(rc, "dopen", mode);
        if (rc < 0) {
            clear_error();
            continue;
        }
        bool ok = describe(t, mode) && write_round(t, mode);
        clear_error();
        int16_t closed = dclose(t.handle);
        check_status(closed, "dclose", mode);
        clear_error();
        if (!ok || closed < 0) continue;
        OpenTable again;
        rc = dopen(&again.handle, table_path.c_str(), uint16_t(mode & ~OPEN_AUTOLOCK) | OPEN_READONLY);
        check_status(rc, "dopen", mode);
        if (rc < 0) finding("a table that opened and was written no longer opens", mode, rc);
        ++stats.reopened_after_writes;
        close_table(again, mode);
    }

    for (uint16_t base : kMemoWriteModes) {
        const uint16_t mode = uint16_t(base | OPEN_MEMO);
        write_input(in);
        OpenTable t;
        if (!open_checked(t, mode, rc)) continue;
        if (describe(t, mode)) memo_write_round(t, mode);
        clear_error();
        close_table(t, mode);
    }

    dseterr(0);
    rc = dexit();
    if (rc != 0) finding("dexit failed", 0, rc);
    return 0;
}
