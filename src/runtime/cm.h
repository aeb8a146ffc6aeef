// Communication manager: the engine thread's program for one workflow
// partition.  cm configures the partition, loads the chart through the
// engine interface, lets the log manager recover, reads the partners from
// the process table and runs cmMain: one transactional message intake, one
// interpreter step and the sending of changed shared variables per pass.
#pragma once

struct Proc;
struct cmVar;
struct Chart;

struct cmProcId {
    cmProcId *next;
    int procid;
};

extern int cmPhase;             // 0 normal, 1 announced processes get values, 2 resend
extern cmProcId *cmNewProcs;    // announced process ids, newest first
extern int cmDynProcStarted;    // a remote role was requested: passes make no step
extern Proc *cmPerfMon;
extern Proc *cmDPM;
extern Proc *cmHMan;
extern cmVar *cmExitCondition;  // "WF_EXIT_ACT_DONE", or null
extern char cmSyncMsg[40];
extern char cmUnsyncMsg[40];
extern int cmSyncReceived, cmSyncReceived2, cmSyncSent, cmSyncSent2;
extern int StepHasChanges;
extern char cmOutBuf[512];
extern int cmDebug;

// Counters, per pass and per loop; counted, reported nowhere.
extern int pmSyncSent, pmUpdatesSent, pmUpdatesReceived, pmAborts, pmMsgsSent, pmMsgsReceived,
    pmLocalUpdates;
extern int pmActiveSteps, pmIdleSteps;

// Returns only when the own process is missing from the configuration.
void cm(void);
int cmInit(void);
void cmMain(void);
void cmClearMessages(void);
void cmPrint(const char *text);
// Progress text on the error stream while cmDebug is set, flushed at once.
void cmTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Sleeps through distrib_sleep; 0.  (The name usleep belongs to the C library.)
int cmUsleep(unsigned long microseconds);
int cmEvaluateActivities(Chart *chart);
