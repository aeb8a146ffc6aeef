// Settings of the engine server; the only reader of its WF_ variables.
#pragma once

// WF_FLOWHOST_PAUSE_MS: the pause before the event loop, in milliseconds.
int fh_startPauseMs(void);
