// The trace log: one appended line per failure site while tracing is on.
// The platform opens and closes the file for every line, so each line is in
// the file when the call returns, even if the process ends abruptly
// afterwards.  A line that cannot be written is dropped silently: the trace
// is a debugging aid, and the failure it records keeps its own code.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "runtime/runtime.h"

namespace tabdb {

namespace {

constexpr size_t kTracePathSize = 30;  // 29 characters and the NUL

int16_t traceon = 0;
char tracepath[kTracePathSize] = "";

// A path that does not fit is cut to 29 characters: tracing is a debugging
// aid and a longer path is no reason to fail the caller's operation.
void store_path(const char *path) {
    if (!path) path = "";
    std::strncpy(tracepath, path, kTracePathSize - 1);
    tracepath[kTracePathSize - 1] = '\0';
}

}  // namespace

void trace_site(Module module, int site, int16_t code) {
    if (!traceon) return;
    // A module name, two numbers, two tabs and the newline.
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s\t%d\t%d\n", module.name, site, int(code));
    if (length > 0 && size_t(length) < sizeof line) plat::append(tracepath, line, size_t(length));
}

void trace_off() { traceon = 0; }

}  // namespace tabdb

extern "C" int16_t dtrace(int16_t on, const char *path) {
    tabdb::traceon = on;
    tabdb::store_path(path);
    return tabdb::status_so_far();
}
TABDB_EXPORT(dtrace);
