// Process table WFC_Processes and the partition's start-up: reading the
// running partners, static start-up (own row running) and dynamic start-up
// (permission from the dynamic-process manager first).
#pragma once

// Host variables of the table statements.
extern int ESQL_WorkflowType, ESQL_WorkflowID, ESQL_ProcID, ESQL_ThisProc, ESQL_Status;

// 0 done; 4 a partner could not be read; 6 an SQL failure, also one of
// the start-up that follows.
int cmReadConfig(void);
// 0, or 6 after an SQL failure (the own row is then not marked running).
int cmStatStartup(void);
int cmDynStartup(void);
// Marks the own row running; 0, or 6 after an SQL failure.
int dbsrun(void);
void remproc(void);
void dbsquit(void);
int statstartup(void);
int dynstartup(void);

// Ends the process from the engine thread, also while the ORB serves.
[[noreturn]] void cmExit(int status);
