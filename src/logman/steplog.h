// Step transaction: one interpreter step is one log transaction.
#pragma once

// Result of the last commit: the step (or the late part of the one before)
// changed something.  The interpreter forces it for its first step.
extern int lm_step_has_changes;

void lm_begin(void);
void lm_commit(void);

// Takes the open step back.
void lm_abort(void);
