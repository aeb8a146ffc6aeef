// Dispatch of activities that have just started (or stopped), from the
// update phase.
#pragma once

struct Activity;

// Called for every activity after its status was updated.  Non-zero: the
// update walk returns at once.
int siDispatchActivity(Activity *act);
