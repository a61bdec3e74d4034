// A table file that reaches sideways into the date layer: refused too.
#include "date/date.h"
#include "handle/handle.h"
