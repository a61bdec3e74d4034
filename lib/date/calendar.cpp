// The calendar operations of the public interface; the rule and the month
// lengths live in date.h, where the conversions share them.
#include "date/date.h"
#include "include/tabdb.h"
#include "runtime/bind.h"

extern "C" int16_t is_leap_year(int16_t year) { return tabdb::leap_year(year) ? 1 : 0; }
TABDB_EXPORT(is_leap_year);

extern "C" int16_t days_in_month(int16_t year, int16_t month) {
    if (month < 1 || month > tabdb::kMonths) return 0;
    return int16_t(tabdb::month_length(year, month));
}
TABDB_EXPORT(days_in_month);
