// Test doubles of the logging half and the bridge for the recovery tests,
// and the small index tables they run on.
#pragma once

#include <string>
#include <vector>

// Every bridge call and phase marker, in order: "gen E1", "seti I1 5",
// "enter A1", "notify_exit B", "update" ...
extern std::vector<std::string> rf_calls;
// What lm_load_step reads and lm_tseq_get_max_lsn returns.
extern int rf_saved_step, rf_saved_changes, rf_max_lsn;

// States TOP(0) > A(1) > {A1(2), A2(3)}, TOP > B(4); activities ROOT(0) >
// {ACT1(1), ACT2(2)}; events E1 E2, conditions C1 C2, integer I1, real R1,
// strings S1 S2.  All values 0 and every log manager global at its start.
void rf_build_tables(void);
