// Index tables: the small ids under which the logs name chart entities.
#pragma once

#include <cstdint>

struct State;

// Id of a state, or -1 when the state is not in the table.
int32_t lmi_ptr2sid(State *state);

struct Chart;
// Builds the index tables of the loaded top chart, starts the log manager
// and writes the name dictionary.
void lmi_init(Chart *chart, int32_t wftype, int32_t wfid, int32_t pid);
