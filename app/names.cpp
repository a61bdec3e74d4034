/*
 * Header cells are taken in order, trimmed and folded straight into the fixed name arrays of the
 * field list, and fields beyond the last cell get numbered names. Folding can make different
 * headings equal, so make_names_unique belongs after it and settles repeats in a second pass over
 * the list. That pass looks names up in NameIndex, a hash table that stores field numbers and
 * reads the names from the list itself. The list must therefore outlive the index, a name must not
 * change once its field is added, and start must succeed before add or find.
 */
#include "names.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "decimal.h"
#include "line_reader.h"
#include "record_reader.h"
#include "splitter.h"
#include "utf8.h"

namespace tabload {

namespace {

// A name as FieldSpec holds it: at most this many characters and a NUL.
constexpr size_t kNameRoom = sizeof(FieldSpec::name) - 1;

constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr bool is_name_character(char c) { return is_upper(c) || (c >= '0' && c <= '9') || c == '_'; }
// A UTF-8 lead byte and the number of continuation bytes it announces.
constexpr size_t continuations(unsigned char c) { return c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0; }

void set_name(FieldSpec &field, std::string_view name) {
    const size_t length = name.size() < kNameRoom ? name.size() : kNameRoom;
    std::memcpy(field.name, name.data(), length);
    // Clearing the whole rest leaves no trace of a longer earlier name and always ends the name
    // with a NUL.
    std::memset(field.name + length, 0, sizeof field.name - length);
}

uint32_t hash_of(std::string_view name) {
    uint32_t h = 2166136261u;  // FNV-1a
    // The cast keeps a byte above 127 from being sign-extended into the upper bits of the hash
    // where char is signed.
    for (const char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

}  // namespace

void position_name(FieldSpec &field, size_t position) {
    char text[32] = "FLD_";
    const char *end = std::to_chars(text + 4, text + sizeof text, position).ptr;
    set_name(field, std::string_view(text, size_t(end - text)));
}

// For example, " 2nd café " at any position becomes F2ND_CAF_: the digit brings the F, and the two
// bytes of é give one underscore. The F counts towards the 10 characters.
void fold_name(std::string_view value, size_t position, FieldSpec &field) {
    const std::string_view text = trim_white(value);
    if (text.empty()) return position_name(field, position);
    char name[kFoldedNameMax + 1];
    size_t length = 0;
    if (!is_upper(upper(text[0]))) name[length++] = 'F';
    for (size_t i = 0; i < text.size() && length < kFoldedNameMax; ++i) {
        char c = upper(text[i]);
        if (!is_name_character(c)) {
            // A UTF-8 character is one character of the name: its
            // continuation bytes go with its lead byte.
            size_t more = continuations(uint8_t(c));
            while (more-- > 0 && i + 1 < text.size() && is_utf8_continuation(uint8_t(text[i + 1]))) ++i;
            c = '_';
        }
        name[length++] = c;
    }
    set_name(field, std::string_view(name, length));
}

bool fold_header(std::string_view header, char delimiter, FieldList &fields, size_t &cells) {
    Record line;
    line.text = header;
    return fold_header(RecordFields(line, delimiter), fields, cells);
}

bool fold_header(RecordFields header, FieldList &fields, size_t &cells) {
    TextBuffer scratch;
    Field cell;
    cells = 0;
    // The size test comes first, so header values beyond the last field are neither read nor
    // counted.
    for (; cells < fields.size() && header.next(cell); ++cells) {
        std::string_view text = cell.text;
        if (cell.changed()) {
            if (!scratch.reserve(cell.length() + 1)) return false;
            text = copy_changed_field_text(cell, scratch.data());
        }
        // The name is copied into the field here, before the next changed cell reuses scratch.
        fold_name(text, cells, fields[cells]);
    }
    for (size_t i = cells; i < fields.size(); ++i) position_name(fields[i], i);
    return true;
}

bool NameIndex::start(const FieldList &fields) {
    fields_ = &fields;
    // A power of two lets the mask stand in for a remainder, and at least twice the field count
    // keeps half the slots empty, so a probe always ends. 20 fields get 64 slots.
    size_t size = 16;
    while (size < 2 * fields.size()) size *= 2;
    mask_ = size - 1;
    return slots_.allocate(size) && same_.allocate(fields.size());
}

// Gives the slot that holds the name, or the empty slot where it would go; add and find rely on
// both meanings.
size_t NameIndex::slot_of(std::string_view name) const {
    size_t slot = hash_of(name) & mask_;
    while (slots_[slot] != 0 && name_of((*fields_)[slots_[slot] - 1]) != name) slot = (slot + 1) & mask_;
    return slot;
}

// The slot keeps the first field of a name, and later ones are linked at the chain's end. Add a
// field only once: a second time would close its chain into a loop.
void NameIndex::add(size_t f) {
    const size_t slot = slot_of(name_of((*fields_)[f]));
    if (slots_[slot] == 0) {
        slots_[slot] = uint32_t(f + 1);
        return;
    }
    size_t last = slots_[slot] - 1;
    while (same_[last] != 0) last = same_[last] - 1;
    same_[last] = uint32_t(f + 1);
}

size_t NameIndex::find(std::string_view name) const {
    const uint32_t entry = slots_[slot_of(name)];
    return entry == 0 ? kNone : entry - 1;
}

bool make_names_unique(FieldList &fields) {
    NameIndex index;
    // For a field whose name others repeat: the next number to try after it.
    AppArray<uint32_t> next_number;
    if (!index.start(fields) || !next_number.allocate(fields.size())) return false;
    for (size_t f = 0; f < fields.size(); ++f) {
        const size_t holder = index.find(name_of(fields[f]));
        if (holder != NameIndex::kNone) {
            char base[sizeof FieldSpec::name];
            // The base is copied because each attempt below overwrites the field's own name.
            std::memcpy(base, fields[f].name, sizeof base);
            const std::string_view base_name(base, strnlen(base, sizeof base));
            // Numbering resumes where the last repeat of this name stopped, so many equal names
            // don't retry from 2; an untouched entry is 0 and starts at 2.
            uint32_t number = next_number[holder] < 2 ? 2 : next_number[holder];
            for (;; ++number) {
                char suffix[16] = "_";
                const char *end = std::to_chars(suffix + 1, suffix + sizeof suffix, number).ptr;
                const std::string_view tail(suffix, size_t(end - suffix));
                // The suffix is kept whole and the base gives way: ABCDEFGHIJ keeps 8 characters
                // and becomes ABCDEFGH_2.
                const size_t keep = std::min(base_name.size(), kFoldedNameMax - std::min(tail.size(), kFoldedNameMax));
                char name[2 * sizeof FieldSpec::name + sizeof suffix];
                std::memcpy(name, base, keep);
                std::memcpy(name + keep, tail.data(), tail.size());
                set_name(fields[f], std::string_view(name, keep + tail.size()));
                if (index.find(name_of(fields[f])) == NameIndex::kNone) break;
            }
            next_number[holder] = number + 1;
        }
        // Added only under its final name, so later fields are also checked against generated
        // names: A, A, A_2 becomes A, A_2, A_2_2.
        index.add(f);
    }
    return true;
}

}  // namespace tabload
