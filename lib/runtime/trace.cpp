// The trace log: one appended line per failure site while tracing is on.
// The file is opened and closed for every line, so each line is on disk when
// the call returns, even if the process ends abruptly afterwards.
#include <cstdarg>
#include <cstdio>
#include <cstring>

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

FILE *open_trace() {
    if (!traceon) return nullptr;
    return std::fopen(tracepath, "a+");
}

}  // namespace

void trace_printf(const char *format, ...) {
    FILE *f = open_trace();
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fclose(f);
}

void trace_write(const void *bytes, unsigned count) {
    FILE *f = open_trace();
    if (!f) return;
    std::fwrite(bytes, 1, count, f);
    std::fclose(f);
}

void trace_site(Module module, int site, int16_t code) {
    if (traceon) trace_printf("%s\t%d\t%d\n", module.name, site, int(code));
}

void trace_off() { traceon = 0; }

}  // namespace tabdb

extern "C" int16_t dtrace(int16_t on, const char *path) {
    tabdb::traceon = on;
    tabdb::store_path(path);
    return tabdb::derrno;
}
TABDB_EXPORT(dtrace);
