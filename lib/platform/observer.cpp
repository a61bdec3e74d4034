// The file observer of the platform calls (see observer.h).
#include "platform/observer.h"

namespace tabdb::plat {

namespace {
FileObserver observer = nullptr;
void *observer_context = nullptr;
}  // namespace

void set_file_observer(FileObserver o, void *context) {
    observer = o;
    observer_context = context;
}

bool file_observed() { return observer != nullptr; }

void report(const FileEvent &event) {
    if (observer) observer(event, observer_context);
}

}  // namespace tabdb::plat
