// Index tables: the small ids under which the logs name chart entities.
#pragma once

#include <cstdint>

struct State;

// Id of a state, or -1 when the state is not in the table.
int32_t lmi_ptr2sid(State *state);
