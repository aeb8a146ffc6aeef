// Recovery and the end of a run.
#pragma once

// 1 after every recovery until the activity hooks have caught up.
extern int lm_act_recovery;

// Orderly end of a run: removes its log and its run row.
void lm_exit(void);

// Brings the interpreter back to the last committed step of an unfinished run.
void lm_recovery(void);
