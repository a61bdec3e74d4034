#include "db.h"

#include <cstdio>
#include <string_view>

namespace tabload {

namespace {
constexpr int16_t kHandles = 20;
constexpr uint16_t kInitFlags = 0;  // default date format, handle table as it is
// Exclusive, read and write, cached: no mode bits beside the dialect.
constexpr uint16_t kExclusiveCached = 0;

struct CommitSetting {
    std::string_view name;
    uint16_t bits;
};
constexpr CommitSetting kCommitSettings[] = {
    {"each", 0},
    {"end", OPEN_NOCOMMIT},
};
}  // namespace

int16_t db_init() { return dinit(kHandles, kInitFlags); }

bool db_commit_bits(const char *setting, uint16_t &bits) {
    // Set before the search, so an unknown setting leaves 0 behind along with the false result.
    bits = 0;
    if (!setting) return true;
    for (const CommitSetting &known : kCommitSettings) {
        // The whole text must match, in the same case.
        if (setting != known.name) continue;
        bits = known.bits;
        return true;
    }
    return false;
}

int16_t db_create(const char *path, FieldList &fields, uint8_t dialect, bool memo) {
    return dcreate(path, field_count(fields), fields.data(), uint16_t(dialect | (memo ? CREATE_MEMO : 0)));
}

OpenStep db_open_fields(const char *path, uint8_t dialect, uint16_t commit_bits, bool family,
                        int16_t &table, FieldList &fields, int16_t &status) {
    const uint16_t family_bit = family ? OPEN_FAMILY : 0;
    status = dopen(&table, path, uint16_t(dialect | kExclusiveCached | commit_bits | family_bit));
    if (status != 0) return OpenStep::Open;
    RecordInfo info{};
    if ((status = drinfo(table, &info)) != 0) return OpenStep::Fields;
    if (!fields.allocate(info.fieldcount > 0 ? size_t(info.fieldcount) : 0)) return OpenStep::Memory;
    int16_t maxwidth = 0;
    if ((status = dfinfo(table, &maxwidth, fields.data())) != 0) {
        fields.reset();
        return OpenStep::Fields;
    }
    // The system fields that end a Visual FoxPro field list (_NullFlags)
    // take no column: the puts of the other fields keep them.
    size_t kept = fields.size();
    for (uint8_t flags = 0; kept > 0; --kept) {
        if ((status = dfflags(table, int16_t(kept - 1), &flags)) != 0) {
            fields.reset();
            return OpenStep::Fields;
        }
        if ((flags & FIELDFLAG_SYSTEM) == 0) break;
    }
    fields.shrink(kept);
    return OpenStep::Done;
}

bool db_opens(const char *path, uint16_t mode) {
    dseterr(0);  // the refusal before left its code pending
    int16_t table = -1;
    const int16_t status = dopen(&table, path, uint16_t(mode | OPEN_READONLY));
    dseterr(0);
    if (status >= 0) dclose(table);
    const bool opened = status == 0;  // the load refuses a table that opens with a warning
    dseterr(0);
    return opened;
}

int db_version_byte(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return -1;
    const int byte = std::fgetc(file);
    std::fclose(file);
    return byte == EOF ? -1 : byte;
}

int16_t db_close(int16_t table, int16_t &exit_status) {
    const int16_t status = dclose(table);
    // After a failed close the library keeps running and exit_status keeps the caller's value.
    if (status == 0) exit_status = dexit();
    return status;
}

int16_t db_close_table(int16_t table) {
    dseterr(0);
    return dclose(table);
}

uint8_t db_language(int16_t table) {
    uint8_t code = 0;
    dgetlang(table, &code);
    return code;
}

int16_t db_set_language(int16_t table, uint8_t code) { return dsetlang(table, code); }

int16_t db_put_memo(int16_t table, int16_t number, const char *text, size_t length) {
    // A memo file holds texts up to the 32-bit file positions.
    if (length > UINT32_MAX) return DE_POSITION;
    return dmput(table, number, text, uint32_t(length));
}

}  // namespace tabload
