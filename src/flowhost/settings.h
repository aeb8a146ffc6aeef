// Settings and command line of the engine server; the only reader of its
// WF_ variables.
#pragma once

// WF_FLOWHOST_PAUSE_MS: the pause before the event loop, in milliseconds.
int fh_startPauseMs(void);

extern const char fh_USAGE[];
// The command line once the ORB has taken its options off: at most one
// argument, the host of the application wrapper servers, which is a word
// that does not begin with "-".
bool fh_argumentsValid(int argc, char **argv);
