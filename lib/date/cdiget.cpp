// cdiget: today's local date and day of the week, from the platform layer
// (so that tests can fix the date).
#include "platform/platform.h"
#include "runtime/runtime.h"

namespace tabdb {
namespace {
constexpr Module kModule{"cdiget"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t cdiget(int16_t *year, int16_t *month, int16_t *day, int16_t *weekday) {
    if (pending()) return relay(kModule, 80);
    if (!year || !month || !day || !weekday) return fail(kModule, 86, DE_NULLARG);
    plat::today(year, month, day, weekday);
    return succeed();
}
TABDB_EXPORT(cdiget);
