// Writing one value of delimited text, quoted when it must be.
#include "tabdump.h"

namespace tabdump {

void append_value(std::string &line, std::string_view value, char delimiter) {
    const bool quote = value.find_first_of(std::string_view{"\"\r\n", 3}) != std::string_view::npos ||
                       value.find(delimiter) != std::string_view::npos;
    if (!quote) {
        line.append(value);
        return;
    }
    line.push_back('"');
    for (char c : value) {
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

}  // namespace tabdump
