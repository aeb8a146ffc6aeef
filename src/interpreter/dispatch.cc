#include "interpreter/dispatch.h"

// Nothing leaves the engine yet: worklist commands, wrapper servers and the
// exit activity come with the dispatch itself.
int siDispatchActivity(Activity *act) { return 0; }
