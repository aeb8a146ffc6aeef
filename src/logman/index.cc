#include "logman/index.h"

// The tables are not built yet, so no state has an id.
int32_t lmi_ptr2sid(State *state) { return -1; }
void lmi_init(Chart *chart, int32_t wftype, int32_t wfid, int32_t pid) {}
