#include "logman/recovery.h"

int lm_act_recovery = 0;

// Logging is not in place yet: there is no log to remove.
void lm_exit(void) {}
