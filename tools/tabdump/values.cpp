// The stored text of a field, read as the dump writes it: its padding, and
// the forms other writers store a NULL in.  GDAL and pyshp fill a NULL
// number with stars, python3-dbf and Perl XBase store a NULL logical as '?',
// and a NULL date is stored as blanks, as zeros, or (XBase) as a 0 at the
// end of blanks; readers of the format (dbfread, GDAL) take them as NULL.
#include "tabdb.h"
#include "tabdump.h"

namespace tabdump {

namespace {

constexpr char kNumberNull = '*';
constexpr char kLogicalNull = '?';

// How each type's stored text is padded, and what its NULLs are made of.
struct TypeRow {
    char type;
    ValueForm form;
    bool trims_leading;          // the text is padded on both sides
    std::string_view null_fill;  // characters a NULL may be made of alone, besides blanks
};
constexpr TypeRow kTypes[] = {
    {FIELD_CHARACTER, ValueForm::Text, false, ""},
    {FIELD_NUMERIC, ValueForm::Number, true, std::string_view(&kNumberNull, 1)},
    {FIELD_FLOAT, ValueForm::Number, true, std::string_view(&kNumberNull, 1)},
    {FIELD_DATE, ValueForm::Date, true, "0"},
    {FIELD_LOGICAL, ValueForm::Logical, true, std::string_view(&kLogicalNull, 1)},
    {FIELD_MEMO, ValueForm::Number, true, ""},  // a block number; blanks: no memo
};
// Any other type letter: its text as a character field's.
constexpr TypeRow kOtherType{'\0', ValueForm::Text, false, ""};

const TypeRow &row_of(char type) {
    for (const TypeRow &row : kTypes)
        if (row.type == type) return row;
    return kOtherType;
}

}  // namespace

ValueForm value_form(char type) { return row_of(type).form; }

std::string_view unpadded(char type, std::string_view stored) {
    if (!row_of(type).trims_leading) {
        const auto last = stored.find_last_not_of(std::string_view{" \0", 2});
        return last == std::string_view::npos ? std::string_view{} : stored.substr(0, last + 1);
    }
    const auto first = stored.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return stored.substr(first, stored.find_last_not_of(' ') - first + 1);
}

bool is_null(char type, std::string_view stored) {
    const TypeRow &row = row_of(type);
    const std::string_view text = unpadded(type, stored);
    if (text.empty()) return row.trims_leading;  // blanks; an empty text is a text
    if (row.null_fill.empty() || text.find_first_not_of(row.null_fill) != std::string_view::npos) return false;
    // A date of zeros fills the field, or is a single 0 after blanks; a
    // date of blanks and zeros in any other way is no NULL (and no date).
    if (row.form == ValueForm::Date) return text.size() == stored.size() || (text == "0" && stored.back() == '0');
    return true;
}

}  // namespace tabdump
