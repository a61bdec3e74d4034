// The values of the types that the other programs of the dBASE family
// write (I, B, Y, T, V, Q, G, P, and the binary block numbers of Visual
// FoxPro memo fields): the library's text get gives each as its text, and
// tabdump writes that text as it is.
#include <cstring>

#include "tabdb.h"
#include "tabdump.h"

namespace tabdump {

bool shows_text_get(char type) {
    switch (type) {
    case FIELD_INTEGER:
    case FIELD_DOUBLE:
    case FIELD_CURRENCY:
    case FIELD_DATETIME:
    case FIELD_VARCHAR:
    case FIELD_VARBINARY:
    case FIELD_GENERAL:
    case FIELD_PICTURE:
    case FIELD_MEMO:  // a Visual FoxPro memo field's text is its block number
        return true;
    default:
        return false;
    }
}

std::size_t text_room(std::size_t width) {
    return (width > FAMILY_TEXT_ROOM - 1 ? width : FAMILY_TEXT_ROOM - 1) + 1;
}

int16_t text_get_value(int16_t table, int16_t number, char type, std::vector<char> &buffer,
                       std::string &out) {
    const int16_t status = dfgetsno(table, number, buffer.data());
    if (status < 0) return status;
    std::string_view text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    // The digits of a dBASE memo field stand in blanks.
    if (type == FIELD_MEMO) text = unpadded(type, text);
    out.assign(text);
    if (status == DW_NULL) out.clear();  // a NULL is an empty cell
    return 0;
}

bool is_system_field(int16_t table, int16_t number) {
    uint8_t flags = 0;
    if (dfflags(table, number, &flags) < 0) {
        dseterr(0);
        return false;
    }
    return (flags & FIELDFLAG_SYSTEM) != 0;
}

}  // namespace tabdump
