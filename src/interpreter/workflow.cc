/*
 * Holds the identity of the running partition, zero until set.
 */
#include "interpreter/workflow.h"

int WorkflowType;
int WorkflowID;
int ThisProc;
