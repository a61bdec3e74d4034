// Field names: FLD_n by position, or, under -H, from the header line,
// folded to dBASE names and made unique; and an index of a list's names,
// by which the columns of a header find the fields of an open table.
#ifndef TABLOAD_NAMES_H
#define TABLOAD_NAMES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "alloc.h"
#include "field_list.h"
#include "record_reader.h"

namespace tabload {

// A field name from the header is at most this long.
inline constexpr size_t kFoldedNameMax = 10;

// "FLD_" and the position.
void position_name(FieldSpec &field, size_t position);

// The header value folded into a dBASE name: the white space around it
// dropped, letters upper-cased, every other character than A to Z, 0 to 9
// and _ made one _ (a UTF-8 character as a whole, any other byte alone),
// an F before a name that does not start with a letter, cut to 10
// characters; an empty value gives FLD_ and the position.
void fold_name(std::string_view value, size_t position, FieldSpec &field);

// Names every field of the list: field i after value i of the header line
// (its quotes removed as a value's are), FLD_i past the header's values.
// Names are not made unique here.  Gives the number of the header's values
// in cells; false when the memory for a quoted value is not there.
bool fold_header(std::string_view header, char delimiter, FieldList &fields, size_t &cells);
// The same with the header's fields as its reader splits them.
bool fold_header(RecordFields header, FieldList &fields, size_t &cells);

// Where a field's name is found in a list, by a hash of the names; fields
// of one name are kept in their order.
class NameIndex {
public:
    static constexpr size_t kNone = SIZE_MAX;

    // An empty index with room for the names of fields; false when the
    // memory is not there.
    bool start(const FieldList &fields);
    // Field f of the list under its name.
    void add(size_t f);
    // The first field added with this name, or kNone.
    size_t find(std::string_view name) const;
    // The next field added with the name of field f, or kNone.
    size_t next(size_t f) const { return same_[f] == 0 ? kNone : same_[f] - 1; }

private:
    size_t slot_of(std::string_view name) const;

    const FieldList *fields_ = nullptr;
    AppArray<uint32_t> slots_;  // a field + 1; 0: an empty slot
    AppArray<uint32_t> same_;   // the next field + 1 of the same name; 0: none
    size_t mask_ = 0;
};

// A repeated name becomes unique by _2, _3, ... after it, the name cut to
// make room within 10 characters: each field's name differs from every
// name before it.  False when the memory is not there.
bool make_names_unique(FieldList &fields);

// A field's name as a view.
inline std::string_view name_of(const FieldSpec &field) {
    return std::string_view(field.name, strnlen(field.name, sizeof field.name));
}

}  // namespace tabload

#endif
