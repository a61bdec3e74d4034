// dcreate: writes a new, empty table file from a field list under a dialect.
// The whole list is checked (and completed in the caller's array) before the
// disk is touched; then the header, the descriptors, the terminator and the
// end-of-file marker are written and the file is closed.
#include <array>
#include <cstring>

#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dcreate"};

constexpr uint16_t kDialectMask = 0x00FF;
constexpr uint32_t kHeaderFixed = sizeof(TableHeader) + sizeof kHeaderTerminator;
constexpr uint32_t kHeaderFixedBlock = sizeof(TableHeader) + kTerminatorBlockBytes;

// Checks one field against the dialect and completes it in place: upper-case
// name and type letter, the fixed widths, decimals 0 where they carry
// nothing.  Adds the width to the running record length.  0 or the failure.
int16_t check_field(FieldSpec &f, const Dialect &d, TableHeader &h, int32_t &reclen) {
    size_t len = strnlen(f.name, sizeof f.name);
    if (len == 0 || len > size_t(kNameMax)) return fail(kModule, 177, DE_FIELDNAME);
    for (size_t i = 0; i < len; ++i) f.name[i] = upper_ascii(f.name[i]);

    const FieldType *type = (f.type >> 8) == 0 ? field_type_of(char(f.type)) : nullptr;
    if (!type) return fail(kModule, 337, DE_FIELDTYPE);
    if (type->wide) {
        if (f.width < 1 || f.width > d.max_c_width) return fail(kModule, d.c_width_site, DE_WIDTH);
        f.decimals = 0;
    } else if (type->fixed_width != 0) {
        f.width = type->fixed_width;
        f.decimals = 0;
        if (type->memo) h.version = d.memo_version;
    } else if (type->numeric) {
        if (type->needs_float && !d.allows_float) return fail(kModule, 213, DE_FIELDTYPE);
        if (f.width < 1) return fail(kModule, 218, DE_WIDTH);
        if (f.width > d.max_n_width) return fail(kModule, d.n_width_site, DE_WIDTH);
        if (f.decimals < 0) return fail(kModule, 233, DE_DECIMALS);
        if (f.decimals > 0 && f.decimals > f.width - 2) return fail(kModule, 236, DE_DECIMALS);
        if (d.decimals_cap >= 0 && f.decimals > d.decimals_cap)
            return fail(kModule, 245, DE_DECIMALS);
    }

    reclen += f.width;
    if (reclen > d.max_reclen) return fail(kModule, d.reclen_site, DE_RECLEN);
    f.type = uint16_t(type->letter);
    return 0;
}

FieldDesc descriptor_of(const FieldSpec &f) {
    FieldDesc fd;
    std::memset(&fd, 0, sizeof fd);
    std::memcpy(fd.name, f.name, strnlen(f.name, kNameMax));
    fd.type = uint8_t(f.type);
    const FieldType *type = field_type_of(char(f.type));
    uint16_t width = uint16_t(f.width);
    fd.length = uint8_t(width);
    fd.decimals = type && type->wide ? uint8_t(width >> 8) : uint8_t(f.decimals);
    return fd;
}

// A write failed: close the file and keep the write's code as the result.
int16_t close_after(int16_t fh, int site) {
    const FirstFailure failure(relay(kModule, site));
    hclose(fh);
    return failure.code();
}

}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dcreate(const char *path, int16_t count, FieldSpec *fields, uint16_t dialect) {
    if (pending()) return relay(kModule, 117);
    if (!path || !fields) return fail(kModule, 123, DE_NULLARG);

    TableHeader h;
    std::memset(&h, 0, sizeof h);
    int32_t reclen = 1;  // the deletion flag

    if (count < 1) return fail(kModule, 132, DE_FIELDNO);
    if (dialect & CREATE_TABLEFLAG) {
        dialect &= uint16_t(~CREATE_TABLEFLAG);
        h.tableflags = 1;
    }
    const bool with_memo = (dialect & CREATE_MEMO) != 0;
    dialect &= uint16_t(~CREATE_MEMO);
    if (dialect < kDialectFirst || dialect > kDialectLast) return fail(kModule, 172, DE_NOTTABLE);
    const Dialect &d = dialect_of(uint8_t(dialect & kDialectMask));
    if (count > d.max_fields) return fail(kModule, d.fields_site, DE_FIELDNO);

    h.version = kVersionPlain;
    for (int i = 0; i < count; ++i)
        if (int16_t rc = check_field(fields[i], d, h, reclen); rc < 0) return rc;

    h.set_reclen(uint16_t(reclen));
    h.set_hdrlen(uint16_t(sizeof(FieldDesc) * uint32_t(count) +
                          (d.terminator_block ? kHeaderFixedBlock : kHeaderFixed)));

    int16_t year, month, day, weekday;
    if (cdiget(&year, &month, &day, &weekday) < 0) return relay(kModule, 374);
    h.set_date(year, month, day);

    int16_t fh = -1;
    if (hcreate(&fh, path) < 0) return relay(kModule, 383);
    if (hwrite(fh, &h, sizeof h) < 0) return close_after(fh, 387);
    succeed();

    for (int i = 0; i < count; ++i) {
        FieldDesc fd = descriptor_of(fields[i]);
        if (hwrite(fh, &fd, sizeof fd) < 0) return close_after(fh, 407);
    }

    if (d.terminator_block) {
        std::array<uint8_t, kTerminatorBlockBytes> block{};
        block[0] = kHeaderTerminator;
        if (hwrite(fh, block.data(), uint16_t(block.size())) < 0) return close_after(fh, 423);
        const uint8_t eof = kEndOfFile;
        if (hwrite(fh, &eof, 1) < 0) return close_after(fh, 426);
    } else {
        const uint8_t tail[2] = {kHeaderTerminator, kEndOfFile};
        if (hwrite(fh, tail, sizeof tail) < 0) return close_after(fh, 416);
    }
    if (hclose(fh) < 0) return status_so_far();  // hclose traces its own failure
    // The memo file follows the table: a table without its memo file is
    // what a failure here leaves, and opening it with OPEN_MEMO says so.
    if (with_memo && h.version != kVersionPlain && memo_create(path, h.version) < 0)
        return relay(kModule, 435);
    return status_so_far();
}
TABDB_EXPORT(dcreate);
