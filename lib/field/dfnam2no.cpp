// dfnam2no, dfno2nam and dfno2stored: field names to field numbers and
// back, the name as the library compares it or as the file stores it.
//
// The lookup runs once per field per record when a caller fills records by
// name, so it compares words, not characters: the caller's name is folded to
// upper case once, eight bytes at a time, into a 16-byte key with a mask of
// the bytes that count (the name and its NUL), and each descriptor is checked with two masked
// 8-byte compares.  The field table holds its names upper-cased since
// opening, so comparing the folded key with them is comparing the letters A
// to Z without case and every other byte as it is; the NUL in the mask
// makes only whole names match.
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dfnam2no"};

constexpr size_t kNameBytes = sizeof(FieldDesc::name);  // 10 characters and the NUL
constexpr size_t kWord = sizeof(uint64_t);
constexpr size_t kKeyBytes = 2 * kWord;
static_assert(kNameBytes <= kKeyBytes && sizeof(FieldDesc) >= kKeyBytes);

struct NameKey {
    uint64_t word[2];
    uint64_t mask[2];
    bool possible;  // false for a name longer than any field name can be
};

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The letters a to z of eight bytes in upper case, every other byte as it
// is: a byte below 0x80 whose low seven bits lie from 'a' to 'z' loses 0x20.
constexpr uint64_t upper_letters(uint64_t w) {
    const uint64_t low7 = w & ~kHighBits;
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit: at least 'a'
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: beyond 'z'
    const uint64_t lower = from_a & ~past_z & ~w & kHighBits;
    return w - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// The low `n` bytes of a word set (n from 0 to 8).
constexpr uint64_t low_bytes(size_t n) { return n >= kWord ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1; }

// The bytes are gathered into the two words in registers: a word loaded
// from bytes just stored one by one would have to wait for them.
NameKey make_key(const char *name) {
    NameKey key{};
    uint64_t low = 0, high = 0;
    size_t length = 0;
    for (; length < kWord && name[length] != '\0'; ++length)
        low |= uint64_t(uint8_t(name[length])) << (8 * length);
    if (length == kWord)
        for (; length < kNameBytes && name[length] != '\0'; ++length)
            high |= uint64_t(uint8_t(name[length])) << (8 * (length - kWord));
    if (length >= kNameBytes) return key;
    key.word[0] = upper_letters(low);
    key.word[1] = upper_letters(high);
    // The name and its NUL count: a longer name does not match.
    const size_t counted = length + 1;
    key.mask[0] = low_bytes(counted);
    key.mask[1] = counted > kWord ? low_bytes(counted - kWord) : 0;
    key.possible = true;
    return key;
}

// The first descriptor whose name equals the key, or the field count.  The
// words are read from the whole 32-byte descriptor; the bytes behind a
// name's NUL are masked out, whatever the file left there.
int16_t find_field(const TableControl *t, const NameKey &key) {
    if (!key.possible) return t->fieldcount;
    for (int16_t i = 0; i < t->fieldcount; ++i) {
        const unsigned char *d = reinterpret_cast<const unsigned char *>(&t->fields[i]);
        uint64_t w;
        std::memcpy(&w, d, kWord);
        if ((w & key.mask[0]) != key.word[0]) continue;
        std::memcpy(&w, d + kWord, kWord);
        if ((w & key.mask[1]) == key.word[1]) return i;
    }
    return t->fieldcount;
}

}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dfnam2no(int16_t table, int16_t *fieldno, const char *name) {
    if (!name || !fieldno) return fail(kModule, 78, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 83);
    const TableControl *t = current_table();
    *fieldno = find_field(t, make_key(name));
    if (*fieldno == t->fieldcount) return fail(kModule, 90, DE_FIELDNAME);
    return status_so_far();
}
TABDB_EXPORT(dfnam2no);

extern "C" int16_t dfno2nam(int16_t table, char *name, int16_t fieldno) {
    if (!name) return fail(kModule, 141, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 146);
    const TableControl *t = current_table();
    if (fieldno < 0 || fieldno >= t->fieldcount) return fail(kModule, 150, DE_FIELDNO);
    const char *stored = t->fields[fieldno].name;
    const size_t length = strnlen(stored, kNameBytes - 1);
    std::memcpy(name, stored, length);
    name[length] = '\0';
    return status_so_far();
}
TABDB_EXPORT(dfno2nam);

// The folded name with the letters the file had in lower case lowered
// again: opening changed a to z alone, and kept which characters it changed.
extern "C" int16_t dfno2stored(int16_t table, char *name, int16_t fieldno) {
    if (!name) return fail(kModule, 161, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 166);
    const TableControl *t = current_table();
    if (fieldno < 0 || fieldno >= t->fieldcount) return fail(kModule, 170, DE_FIELDNO);
    const FieldDesc &field = t->fields[fieldno];
    const size_t length = strnlen(field.name, kNameBytes - 1);
    const uint16_t lower = field.lower();
    for (size_t i = 0; i < length; ++i) {
        const char c = field.name[i];
        name[i] = (lower >> i) & 1u ? char(c - 'A' + 'a') : c;
    }
    name[length] = '\0';
    return status_so_far();
}
TABDB_EXPORT(dfno2stored);
