// Opening the tables of the other programs of the dBASE family (OPEN_FAMILY),
// and the autoincrement values of Visual FoxPro tables.
//
// Under the bit a header holds its descriptors up to the first block that
// begins with the terminator 0x0D, however long the header is; what follows
// the terminator (the Visual FoxPro backlink area, padding) is neither read
// nor written.  As in the default open, nothing is sized from the header's
// record length before the widths have been added up and found equal to it,
// and every offset, flag and width read from a descriptor is checked before
// the field layer uses it.
#include <cstring>

#include "date/date.h"
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dfamily"};

constexpr uint8_t kTableFlagsLast = 1;
constexpr uint32_t kBlock = sizeof(FieldDesc);
constexpr unsigned kBitsPerByte = 8;

// The header area after the first 32 bytes, read whole and freed on every
// path out.
class HeaderArea {
public:
    ~HeaderArea() {
        if (bytes_) dfree(bytes_);
    }
    int16_t read(TableControl *t, uint32_t size) {
        size_ = size;
        if (dalloc_as(&bytes_, size) < 0) return relay(kModule, 112);
        if (hseek(t->handle, kFirstDescriptor) < 0) return relay(kModule, 114);
        if (hread(t->handle, bytes_, uint16_t(size)) < 0) return relay(kModule, 116);
        return status_so_far();
    }
    const uint8_t *at(uint32_t file_offset) const { return bytes_ + (file_offset - kFirstDescriptor); }
    uint32_t end() const { return kFirstDescriptor + size_; }  // the header length

private:
    uint8_t *bytes_ = nullptr;
    uint32_t size_ = 0;
};

// A dBASE 7 layout: 48-byte descriptors after a 68-byte header, the
// terminator right before the records, and length bytes that add up to the
// record length.
bool is_level7(const TableHeader &h, const HeaderArea &area) {
    if (h.version != kLevel7Version && h.version != kLevel7MemoVersion) return false;
    const uint32_t hdrlen = area.end();
    if (hdrlen < kLevel7Header + 1 || (hdrlen - kLevel7Header - 1) % kLevel7Desc != 0) return false;
    const uint32_t count = (hdrlen - kLevel7Header - 1) / kLevel7Desc;
    if (*area.at(hdrlen - 1) != kHeaderTerminator) return false;
    uint32_t sum = 1;
    for (uint32_t i = 0; i < count; ++i) sum += *area.at(kLevel7Header + i * kLevel7Desc + kLevel7LengthAt);
    return sum == h.reclen();
}

// The number of descriptors before the terminator, or -1 when no block of
// the header begins with one.  A descriptor must lie whole in the header.
int32_t descriptor_count(const HeaderArea &area) {
    for (uint32_t at = kFirstDescriptor, n = 0; at < area.end(); at += kBlock, ++n) {
        if (*area.at(at) == kHeaderTerminator) return int32_t(n);
        if (at + kBlock > area.end()) return -1;
    }
    return -1;
}

bool is_autoinc(const FieldDesc &f, const FieldExtra &x) {
    return f.type == FIELD_INTEGER && (x.flags & kFieldAutoInc) == kFieldAutoInc;
}

// Calls fn(field number, its extras) for each autoincrement field; fn
// returns false to stop.  Returns whether none stopped.
template <typename Fn>
bool each_autoinc(TableControl *t, Fn fn) {
    if (!t->extras) return true;
    for (int i = 0; i < t->fieldcount; ++i)
        if (is_autoinc(t->fields[i], t->extras[i]) && !fn(i, t->extras[i])) return false;
    return true;
}

// Checks one descriptor and completes its entries; `offset` is where the
// field starts in the record.  Counts the NULL bits it takes.
int16_t parse_field(TableControl *t, const FamilyVersion &row, int i, uint32_t offset,
                    int16_t *nulls) {
    FieldDesc &f = t->fields[i];
    FieldExtra &x = t->extras[i];
    // The bytes the field table reuses, taken first.
    const uint8_t *desc = reinterpret_cast<const uint8_t *>(&f);
    x = FieldExtra{row.visual ? desc[kDescFlagsAt] : uint8_t(0), false, -1, -1,
                   get_le32(desc + kDescAutoNextAt), desc[kDescAutoStepAt]};
    const uint32_t stored_offset = get_le32(desc + kDescOffsetAt);
    if (!std::memchr(f.name, '\0', sizeof f.name)) return fail(kModule, 140, DE_FIELDNAME);
    fold_name(f);
    f.type = uint8_t(upper_ascii(char(f.type)));

    const FieldType *classic = field_type_of(char(f.type));
    const FamilyType *family = classic ? nullptr : family_type_of(char(f.type));
    if (!classic && !(family && row.visual)) return fail(kModule, 148, DE_FIELDTYPE);

    uint32_t width = f.length;
    if (classic && classic->wide) width += 256u * f.decimals;
    if (width == 0) return fail(kModule, 153, DE_WIDTH);
    if (family && family->width != 0 && width != family->width) return fail(kModule, 155, DE_WIDTH);
    if (classic && classic->numeric) f.set_maxval(largest_value(f.length, f.decimals));
    if ((classic && classic->memo) || (family && family->block)) {
        if (!row.memo) return fail(kModule, 159, DE_NOTTABLE);
        t->dialect |= kDialectMemo;
        x.binary_block = row.visual && width == kVisualMemoWidth;
    }

    if (row.visual) {
        // The offset a Visual FoxPro writer stored must be where the widths
        // before it put the field; 0 is taken as not written.
        if (stored_offset != 0 && stored_offset != offset) return fail(kModule, 167, DE_RECLEN);
        if (x.flags & kFieldNullable) x.nullbit = (*nulls)++;
        if (family && family->nullflags) {
            if (t->nullflags_plus1 != 0) return fail(kModule, 172, DE_FIELDTYPE);
            t->nullflags_plus1 = int16_t(i + 1);
            x.nullbit = -1;
        }
    }
    f.set_width(uint16_t(width));
    f.set_offset(uint16_t(offset));
    if (width > t->maxwidth) t->maxwidth = uint16_t(width);
    return status_so_far();
}

// Gives V and Q fields their bits after the NULL bits, and checks that
// _NullFlags holds them all.  Without _NullFlags no field may be NULL, and
// V and Q values fill their fields.
int16_t assign_bits(TableControl *t, int16_t nulls) {
    int16_t bits = nulls;
    for (int i = 0; i < t->fieldcount; ++i) {
        const FamilyType *family = family_type_of(char(t->fields[i].type));
        if (family && family->varlength) t->extras[i].varbit = bits++;
    }
    if (t->nullflags_plus1 == 0) {
        if (nulls > 0) return fail(kModule, 190, DE_FIELDTYPE);
        for (int i = 0; i < t->fieldcount; ++i) t->extras[i].varbit = -1;
        return status_so_far();
    }
    const FieldDesc &flags = t->fields[t->nullflags_plus1 - 1];
    if (uint32_t(bits) > uint32_t(flags.width()) * kBitsPerByte) return fail(kModule, 197, DE_WIDTH);
    return status_so_far();
}

}  // namespace

int16_t dfamily_open(TableControl *t) {
    const TableHeader &h = t->header;
    const uint32_t hdrlen = h.hdrlen();
    if (hdrlen <= kFirstDescriptor) return fail(kModule, 205, DE_HDRLEN);
    HeaderArea area;
    if (area.read(t, hdrlen - kFirstDescriptor) < 0) return relay(kModule, 207);
    if (is_level7(h, area)) return fail(kModule, 209, DE_LEVEL7);

    const FamilyVersion *row = family_version_of(h.version);
    if (!row) return fail_untraced(DE_NOTTABLE);
    if (!dialect_of(t->dialect).accepts(h.version)) t->dialect = row->dialect;
    if (h.updmonth < 1 || h.updmonth > kMonths || h.updday < 1 || h.updday > kLongestMonth)
        return fail(kModule, 215, DE_HDRDATE);
    if (!row->visual && dialect_of(t->dialect).checks_tableflags && h.tableflags > kTableFlagsLast)
        return fail(kModule, 218, DE_HDRFLAG);

    const int32_t count = descriptor_count(area);
    if (count < 0) return fail(kModule, 222, DE_HDRLEN);
    t->fieldcount = int16_t(count);
    // A table without fields still gets one entry, so that no buffer is empty.
    const uint32_t entries = count > 0 ? uint32_t(count) : 1u;
    if (dalloc_as(&t->fields, entries * kBlock) < 0) return relay(kModule, 227);
    if (dalloc_as(&t->extras, entries * sizeof(FieldExtra)) < 0) return relay(kModule, 228);
    std::memset(t->fields, 0, entries * kBlock);
    std::memcpy(t->fields, area.at(kFirstDescriptor), uint32_t(count) * kBlock);

    t->maxwidth = 0;
    uint32_t offset = 1;
    int16_t nulls = 0;
    for (int i = 0; i < count; ++i) {
        if (parse_field(t, *row, i, offset, &nulls) < 0) return relay(kModule, 236);
        offset += t->fields[i].width();
        // Widths past any record length are refused below; stop adding first.
        if (offset > UINT16_MAX) return fail(kModule, 239, DE_RECLEN);
    }
    if (offset != h.reclen()) return fail(kModule, 241, DE_RECLEN);
    if (assign_bits(t, nulls) < 0) return relay(kModule, 242);
    t->openflags |= kOpenFamily;
    return status_so_far();
}

void dfamily_blank(TableControl *t) {
    for (int i = 0; i < t->fieldcount; ++i) {
        const FieldDesc &f = t->fields[i];
        const FamilyType *family = family_type_of(char(f.type));
        const bool binary = t->extras[i].binary_block || (family && f.type != FIELD_VARCHAR);
        if (binary) std::memset(t->recbuf + f.offset(), 0, f.width());
    }
}

int16_t dfamily_autoinc(TableControl *t) {
    // A raise past the largest integer would wrap: the append is refused
    // before any value is taken.
    const bool room = each_autoinc(t, [](int, const FieldExtra &x) {
        return int64_t(int32_t(x.autonext)) + x.autostep <= INT32_MAX;
    });
    if (!room) return fail(kModule, 252, DE_VALUE);
    each_autoinc(t, [t](int i, FieldExtra &x) {
        put_le32(t->recbuf + t->fields[i].offset(), x.autonext);
        x.autonext += x.autostep;
        t->autoinc_pending = true;
        return true;
    });
    return status_so_far();
}

void dfamily_unraise(TableControl *t) {
    each_autoinc(t, [](int, FieldExtra &x) {
        x.autonext -= x.autostep;
        return true;
    });
}

namespace {
// The file position of field i's next autoincrement value.
uint32_t autonext_pos(int i) { return kFirstDescriptor + uint32_t(i) * kBlock + kDescAutoNextAt; }
}  // namespace

int16_t dfamily_read_autoinc(TableControl *t) {
    if (t->autoinc_pending) return status_so_far();  // ours are newer than the file's
    int site = 0;
    each_autoinc(t, [t, &site](int i, FieldExtra &x) {
        uint8_t next[4];
        if (hseek(t->handle, autonext_pos(i)) < 0) site = 280;
        else if (hread(t->handle, next, sizeof next) < 0) site = 282;
        else x.autonext = get_le32(next);
        return site == 0;
    });
    if (site != 0) return relay(kModule, site);
    return status_so_far();
}

int16_t dfamily_write_autoinc(TableControl *t) {
    if (!t->autoinc_pending) return status_so_far();
    int site = 0;
    each_autoinc(t, [t, &site](int i, const FieldExtra &x) {
        uint8_t next[4];
        put_le32(next, x.autonext);
        if (hseek(t->handle, autonext_pos(i)) < 0) site = 270;
        else if (hwrite(t->handle, next, sizeof next) < 0) site = 272;
        else t->uncommitted = true;
        return site == 0;
    });
    if (site != 0) return relay(kModule, site);
    t->autoinc_pending = false;
    return status_so_far();
}

}  // namespace tabdb
