// What the file calls did to files, told to a test that models the disk
// under them (the power-cut model of tests/powercut).  Like the fault
// controls, this is for tests only: nothing in the library sets an observer,
// and with none set a report costs the test of one pointer.
#ifndef TABDB_PLATFORM_OBSERVER_H
#define TABDB_PLATFORM_OBSERVER_H

#include <cstddef>
#include <cstdint>

namespace tabdb::plat {

enum class FileOp : uint8_t {
    Created,        // handle fh holds a new, empty file at path (created or cut to 0)
    Opened,         // handle fh holds the existing file at path
    Duplicated,     // handle fh is a new handle of the file of handle `from`
    Wrote,          // count bytes went to the file of fh at offset
    Committed,      // the file's data and length are on stable storage
    NameCommitted,  // the directory entry of the file is on stable storage
    Closed,         // handle fh is gone
};

struct FileEvent {
    FileOp op;
    int16_t fh;
    int16_t from = -1;           // Duplicated
    const char *path = nullptr;  // Created, Opened
    uint64_t offset = 0;         // Wrote
    const void *bytes = nullptr; // Wrote
    size_t count = 0;            // Wrote
};

// The function told of every event once the call has succeeded (nullptr:
// none), with the context given here.
using FileObserver = void (*)(const FileEvent &event, void *context);
void set_file_observer(FileObserver observer, void *context);

// For the platform calls, inline: with no observer a report is one test,
// and the event is not even built.
struct ObserverSlot {
    FileObserver observer;
    void *context;
};
extern ObserverSlot observer_slot;  // set_file_observer's; observer.cpp keeps it

inline bool file_observed() { return observer_slot.observer != nullptr; }
inline void report(const FileEvent &event) {
    if (observer_slot.observer) observer_slot.observer(event, observer_slot.context);
}

}  // namespace tabdb::plat

#endif
