// The file observer of the platform calls (see observer.h).
#include "platform/observer.h"

namespace tabdb::plat {

ObserverSlot observer_slot{};

void set_file_observer(FileObserver o, void *context) { observer_slot = ObserverSlot{o, context}; }

}  // namespace tabdb::plat
