// A date file that reaches up into the table layer: refused too.
#include "handle/handle.h"
#include "table/table.h"
