// The log manager's calls made by the partition runtime.  Logging is not in
// place yet: they do nothing.
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/steplog.h"

void lm_abort(void) {}
void lm_recovery(void) {}
void lmi_init(Chart *chart, int32_t wftype, int32_t wfid, int32_t pid) {}
