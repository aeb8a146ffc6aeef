// Dispatch of activities that have just started (or stopped), from the
// update phase: worklist commands, wrapper servers, the placeholder, and the
// exit activity that ends the partition.
#pragma once

struct Activity;

// Host of the application wrapper servers, set by the engine server's main
// from its first argument; null: this machine.
extern char *appserver;

// Set by the partition runtime when it keeps processes: true while its
// process list holds one.  Unset (no runtime linked): there is no list, and
// the exit activity ends the process itself.
extern bool (*siHasProcessList)(void);

// Called for every activity after its status was updated.  Non-zero: the
// update walk returns at once.
int siDispatchActivity(Activity *act);
// The placeholder: prints that it was called and does nothing; 42.
int siRegisterJava(Activity *act);
