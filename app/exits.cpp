/*
 * Looks up the exit's row for stream and text; a number becomes text first, in a buffer that
 * outlives the call.
 */
#include "exits.h"

#include <cstdio>

#include "output.h"

namespace tabload {

Exit report(Exit exit, std::string_view value) {
    const ExitRow &row = exit_row(exit);
    if (!row.text.empty()) write_line(row.stream == Stream::Err ? stderr : stdout, row.text, value, row.tail);
    return exit;
}

Exit report(Exit exit, int64_t value) {
    NumberText buf;
    return report(exit, number_text(value, buf));
}

}  // namespace tabload
