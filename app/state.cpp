// Converter state shared by the driver, the scan and the loader.
#include "state.h"

namespace tabload {

int16_t app_table = -1;
int16_t app_field_count = 0;
FieldSpec *app_fields = nullptr;

}  // namespace tabload
