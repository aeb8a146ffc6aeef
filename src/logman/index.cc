#include "logman/index.h"

// The tables are not built yet, so no state has an id.
int32_t lmi_ptr2sid(State *state) { return -1; }
