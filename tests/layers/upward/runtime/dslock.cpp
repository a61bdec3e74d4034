// A runtime file that reaches up into the table layer: check_layers.cmake
// must refuse it.
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "table/table.h"
