// Log manager start-up: the mode globals that the rest of the engine reads.
#pragma once

// 0, or the log mode (1, 2, 4) of an unfinished run while it is recovered.
extern int lm_recmode;
// 1 until the index tables and the configuration are in place; the loggers
// ignore every call until then.
extern int lm_initmode;
