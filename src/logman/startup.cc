#include "logman/startup.h"

int lm_recmode = 0;
int lm_initmode = 1;
