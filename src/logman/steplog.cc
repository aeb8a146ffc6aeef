#include "logman/steplog.h"

int lm_step_has_changes = 1;

// Logging is not in place yet: a step opens and commits nothing.
void lm_begin(void) {}
void lm_commit(void) {}
void lm_abort(void) {}
