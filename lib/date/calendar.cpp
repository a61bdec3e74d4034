// The calendar operation of the public interface; the rule itself lives in
// date.h, where the conversions share it.
#include "date/date.h"
#include "include/tabdb.h"
#include "runtime/bind.h"

extern "C" int16_t is_leap_year(int16_t year) { return tabdb::leap_year(year) ? 1 : 0; }
TABDB_EXPORT(is_leap_year);
