// Identity of the partition that this engine runs, set by the engine
// server's startwf and read by the activity dispatch, the partition runtime
// and the transport.
#pragma once

extern int WorkflowType;  // workflow type
extern int WorkflowID;    // instance number
extern int ThisProc;      // partition number
