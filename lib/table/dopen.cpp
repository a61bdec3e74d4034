// dopen and dclose: a table file becomes an open table (a registry slot with
// its TableControl, field table, record buffer and record cache) and back.
//
// Opening never lets a header drive the library outside its memory or the
// file: the descriptor area must hold a field, every field must have a
// width, and the widths must add up to the header's record length before
// any buffer is sized from that length.
#include <array>
#include <cstdlib>
#include <cstring>

#include "date/date.h"
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dopen"};

constexpr uint16_t kModeDialect = 0x00FF;
constexpr int32_t kBlock = sizeof(FieldDesc);  // a descriptor, or the terminator block
static_assert(kBlock == kTerminatorBlockBytes);
constexpr int32_t kMaxHeaderSlack = 2;       // bytes allowed after the last block
constexpr uint8_t kTableFlagsLast = 1;
constexpr uint8_t kSpace = ' ';

// N and F widths are a descriptor's length byte, so this bounds them all.
constexpr int kMaxNumericWidth = UINT8_MAX;

}  // namespace

// The largest value of an N or F field: its width in nines, with a point in
// place of the nine that stands decimals + 1 places from the end.  A
// decimals byte that does not leave room for that puts the point first.
double largest_value(uint8_t width, uint8_t decimals) {
    if (width == 0) return 0;
    std::array<char, kMaxNumericWidth + 1> text;
    std::memset(text.data(), '9', width);
    text[width] = '\0';
    if (decimals > 0) {
        int fraction = decimals < width ? decimals : width - 1;
        text[size_t(width - 1 - fraction)] = '.';
    }
    return std::strtod(text.data(), nullptr);
}

// The file's own case is kept as a mask beside the folded name, for
// callers that show names as the file stores them.
void fold_name(FieldDesc &f) {
    uint16_t lower = 0;
    for (int c = 0; f.name[c]; ++c) {
        if (upper_ascii(f.name[c]) != f.name[c]) lower = uint16_t(lower | (1u << c));
        f.name[c] = upper_ascii(f.name[c]);
    }
    f.set_lower(lower);
}

namespace {

bool memo_allowed(const TableControl *t) {
    const Dialect &d = dialect_of(t->dialect);
    return d.memo_needs_f5 ? t->header.version == d.memo_version
                           : (t->header.version & kVersionMemoBit) != 0;
}

// Checks the blocks read after the header and turns them into the field
// table: names and type letters upper-cased, widths, offsets, largest values.
// Stores the computed record length (1 + the sum of the widths).
int16_t dfparse(TableControl *t, int32_t blocks, int32_t *computed) {
    t->maxwidth = 0;
    int32_t offset = 1;
    if (uint8_t(t->fields[blocks - 1].name[0]) == kHeaderTerminator) {
        t->fieldcount = int16_t(blocks - 1);
        t->dialect = terminator_block_dialect();
    }
    // A descriptor area whose only block is the terminator block.
    if (t->fieldcount < 1) return fail(kModule, 648, DE_HDRLEN);

    for (int i = 0; i < t->fieldcount; ++i) {
        FieldDesc &f = t->fields[i];
        if (!std::memchr(f.name, '\0', sizeof f.name)) return fail(kModule, 654, DE_FIELDNAME);
        fold_name(f);
        f.type = uint8_t(upper_ascii(char(f.type)));

        uint32_t width = f.length;
        const FieldType *type = field_type_of(char(f.type));
        if (!type) return fail(kModule, 714, DE_FIELDTYPE);
        if (type->wide) width += 256u * f.decimals;
        if (type->numeric) f.set_maxval(largest_value(f.length, f.decimals));
        if (type->memo) {
            if (!memo_allowed(t))
                return fail(kModule, dialect_of(t->dialect).memo_site, DE_NOTTABLE);
            t->dialect |= kDialectMemo;
        }
        if (width == 0) return fail(kModule, 718, DE_WIDTH);

        f.set_width(uint16_t(width));
        f.set_offset(uint16_t(offset));
        offset += int32_t(width);
        if (width > t->maxwidth) t->maxwidth = uint16_t(width);
        // Widths that pass any header's record length are refused below; stop
        // adding before the running offset can grow without bound.
        if (offset > UINT16_MAX) break;
    }
    *computed = offset;
    return status_so_far();
}

// The record cache and the record buffer, sized from a record length that
// the field table has been checked against.
int16_t make_buffers(TableControl *t) {
    if (!t->is(kOpenDirect) && cache_open(t) < 0) return relay(kModule, 438);
    if (dalloc_as(&t->recbuf, t->reclen()) < 0) return relay(kModule, 442);
    std::memset(t->recbuf, kSpace, t->reclen());
    return 0;
}

// Steps of opening that can fail once the slot is claimed; a failure leaves
// its code in derrno and the caller gives everything back.
int16_t open_file(TableControl *t, const char *path, uint16_t mode) {
    if (hopen(&t->handle, path, mode, &t->openflags) < 0) return relay(kModule, 337);
    t->openflags &= uint8_t(~(kOpenDirect | kOpenAutoLock));
    if (mode & OPEN_DIRECT) t->openflags |= kOpenDirect;
    if ((mode & OPEN_AUTOLOCK) && t->is(kOpenShared)) t->openflags |= kOpenAutoLock;
    t->openflags &= uint8_t(~kOpenNoCommit);
    if (mode & OPEN_NOCOMMIT) t->openflags |= kOpenNoCommit;

    std::memset(&t->header, 0, sizeof t->header);
    if (hread(t->handle, &t->header, sizeof t->header) < 0) return relay(kModule, 354);

    if (t->dialect > kDialectLast) return fail_untraced(DE_BADFUNC);
    if (t->dialect == 0) t->dialect = kDialectFirst;
    const TableHeader &h = t->header;
    if (mode & OPEN_FAMILY) {
        if (dfamily_open(t) < 0) return relay(kModule, 360);
        if (make_buffers(t) < 0) return status_so_far();
        dfamily_blank(t);
        return 0;
    }
    if (!dialect_of(t->dialect).accepts(h.version)) return fail_untraced(DE_NOTTABLE);

    const int32_t hdrlen = h.hdrlen();
    // Unsigned, so never negative: a header length below 32 leaves the
    // remainder of its wrapped difference, and one that passes has no block.
    const uint32_t slack = (uint32_t(hdrlen) - kFirstDescriptor) % uint32_t(kBlock);
    if (slack > uint32_t(kMaxHeaderSlack)) return fail(kModule, 403, DE_HDRLEN);
    if (h.updmonth < 1 || h.updmonth > kMonths || h.updday < 1 || h.updday > kLongestMonth)
        return fail(kModule, 407, DE_HDRDATE);
    if (dialect_of(t->dialect).checks_tableflags && h.tableflags > kTableFlagsLast)
        return fail(kModule, 412, DE_HDRFLAG);

    const int32_t blocks = (hdrlen - int32_t(kFirstDescriptor)) / kBlock;
    if (blocks < 1) return fail(kModule, 417, DE_HDRLEN);  // no descriptor at all
    t->fieldcount = int16_t(blocks);
    const uint32_t area = uint32_t(blocks * kBlock);
    if (dalloc_as(&t->fields, area) < 0) return relay(kModule, 420);
    if (hseek(t->handle, kFirstDescriptor) < 0) return relay(kModule, 429);
    if (hread(t->handle, t->fields, uint16_t(area)) < 0) return relay(kModule, 433);

    // The field table is checked against the record length before anything
    // is sized from that length.
    int32_t computed = 0;
    if (dfparse(t, blocks, &computed) < 0) return relay(kModule, 451);
    if (computed != h.reclen()) return fail(kModule, 455, DE_RECLEN);
    return make_buffers(t);
}

void release_buffers(TableControl *t) {
    if (t->fields) dfree(t->fields);
    if (t->recbuf) dfree(t->recbuf);
    if (t->extras) dfree(t->extras);
    t->fields = nullptr;
    t->recbuf = nullptr;
    t->extras = nullptr;
    cache_free(t);
}

// A failed opening gives back exactly what it took and keeps its code.
int16_t abandon(TableControl *t, int16_t *table) {
    const FirstFailure failure;
    if (t->handle != -1) hclose(t->handle);
    if (t->memo.handle != -1) hclose(t->memo.handle);
    release_buffers(t);
    dunregister(*table);
    if (curtable == t) curtable = nullptr;
    *table = -1;
    return failure.code();
}

// The path is opened whole; the control block keeps what fits of it.
void keep_path(TableControl *t, const char *path) {
    std::strncpy(t->path, path, sizeof t->path - 1);
    t->path[sizeof t->path - 1] = '\0';
}

// A file whose length is none of the three that a table may have (no
// end-of-file marker, one marker byte, the dialect-7 area) gets warning 7.
int16_t check_length(TableControl *t) {
    uint32_t len = 0;
    if (hlen(t->handle, &len) < 0) return relay(kModule, 463);
    const int64_t expected = t->end_pos();
    const int64_t actual = len;
    if (actual != expected && actual != expected + 1 && actual != expected + t->reclen())
        return warn(DW_FILELEN);
    return status_so_far();
}

}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dopen(int16_t *table, const char *path, uint16_t mode) {
    // The first opening of a start registers how dexit closes a table
    // (dinit empties the hooks).
    if (!closehooks[kKindTable]) closehooks[kKindTable] = dclose;
    if (pending()) return relay(kModule, 301);
    if (!table || !path) return fail(kModule, 309, DE_NULLARG);
    succeed();

    void *block = nullptr;
    if (dregister(table, kKindTable, sizeof(TableControl), &block) < 0) return relay(kModule, 315);
    TableControl *t = static_cast<TableControl *>(block);
    *t = TableControl{};
    t->handle = -1;
    t->memo.handle = -1;
    curtable = t;

    if (mode & OPEN_AUTOLOCK) {
        mode |= OPEN_DIRECT | OPEN_SHARED;
        if (mode & OPEN_READONLY) mode &= uint16_t(~OPEN_AUTOLOCK);
    }
    t->dialect = uint8_t(mode & kModeDialect);

    if (open_file(t, path, mode) < 0) return abandon(t, table);
    if ((mode & OPEN_MEMO) && memo_open(t, path, mode) < 0) {
        relay(kModule, 345);
        return abandon(t, table);
    }

    keep_path(t, path);
    t->recno = 0;
    t->lastwrite = 0;
    t->lockstate = kLockNone;
    t->filecount = t->reccount();
    t->uncommitted = false;

    if (status_so_far() == 0) return check_length(t);
    return status_so_far();
}
TABDB_EXPORT(dopen);

extern "C" int16_t dclose(int16_t table) {
    if (dslock(table) < 0) return relay(kModule, 108);
    TableControl *t = current_table();

    if (!t->is(kOpenDirect) && cache_write_back(t) < 0) return relay(kModule, 113);

    // The date and the language driver are the close's header writes; a
    // shared table makes them under the record-count lock.
    const bool dated = t->lastwrite != 0;
    if (dated) {
        if (t->lastwrite == kWroteAppend && !t->is(kOpenDirect)) {
            const uint16_t reclen = t->reclen();
            std::memset(t->recbuf, kEndOfFile, reclen);
            const int64_t end = t->end_pos();
            if (end < t->hdrlen() || uint64_t(end) > kMaxFilePos)
                return fail(kModule, 123, DE_POSITION);
            if (hseek(t->handle, uint32_t(end)) < 0) return relay(kModule, 123);
            if (eof_is_record_area(t->dialect)) {
                if (hwrite(t->handle, t->recbuf, reclen) < 0) return relay(kModule, 128);
            } else if (hwrite(t->handle, t->recbuf, 1) < 0) {
                return relay(kModule, 132);
            }
        }
        t->lastwrite = 0;
        int16_t year, month, day, weekday;
        if (cdiget(&year, &month, &day, &weekday) < 0) return relay(kModule, 140);
        if (t->is(kOpenShared) && lock_count(t) < 0) return relay(kModule, 144);
        t->header.set_date(year, month, day);
        if (hseek(t->handle, kOffsetDate) < 0) return relay(kModule, 153);
        const uint8_t *date = reinterpret_cast<const uint8_t *>(&t->header) + kOffsetDate;
        if (hwrite(t->handle, date, kDateBytes) < 0) return relay(kModule, 157);
    }
    if (t->langpending) {
        if (!dated && t->is(kOpenShared) && lock_count(t) < 0) return relay(kModule, 146);
        if (write_langdriver(t) < 0) return relay(kModule, 158);
    }
    // A memo is on the disk before any record that names it is counted.
    if (memo_commit(t) < 0) return relay(kModule, 160);
    if (commit_deferred(t) < 0) return relay(kModule, 159);

    if (t->lockstate != kLockNone &&
        hlock(t->handle, HLOCK_UNLOCK, t->lockoffset, t->locklength) < 0)
        return relay(kModule, 163);
    if (memo_close(t) < 0) return relay(kModule, 169);
    if (hclose(t->handle) < 0) return relay(kModule, 167);

    release_buffers(t);
    dunregister(table);
    curtable = nullptr;
    return succeed();
}
TABDB_EXPORT(dclose);
