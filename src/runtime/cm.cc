/*
 * Runs one workflow partition from configuration to shutdown. cm sets up the process, recovers
 * from the log and enters cmMain, whose passes take in messages, make an interpreter step and send
 * the results. Each pass is one message transaction with one log step inside it: cmintake begins
 * both and leaves them open when it returns true, and cmMain commits them at the end of the pass.
 * cmPhase selects a normal pass or one of the two passes that bring in new processes. The global
 * counters and flags carry state between the intake, the step and the sending.
 */
#include "runtime/cm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "interpreter/engine.h"
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "runtime/cmdynamic.h"
#include "runtime/config.h"
#include "runtime/distrib.h"
#include "runtime/messages.h"

int cmPhase;
cmProcId *cmNewProcs;
int cmDynProcStarted;
Proc *cmPerfMon;
Proc *cmDPM;
Proc *cmHMan;
cmVar *cmExitCondition;
char cmSyncMsg[40];
char cmUnsyncMsg[40];
int cmSyncReceived, cmSyncReceived2, cmSyncSent, cmSyncSent2;
int StepHasChanges;
char cmOutBuf[512];
int cmDebug;

int pmSyncSent, pmUpdatesSent, pmUpdatesReceived, pmAborts, pmMsgsSent, pmMsgsReceived, pmLocalUpdates;
int pmActiveSteps, pmIdleSteps;

static const char *const CM_BANNER = "Communication Manager, release 1.0 (stable), revision 1, 18 Dec 2026\n\n";
// Limits the sleep of an idle pass to 20 x 100 ms = 2 s.
static const int CM_MAXBACKOFF = 20;

void cmTrace(const char *fmt, ...)
{
    if (!cmDebug)
        return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(errstream(), fmt, ap);
    va_end(ap);
    fflush(errstream());
}

void cm(void)
{
    printf("entering cm\n");
    cmTrace("\nConfiguring local process...");
    cfgReadProc(ThisProc, 0);
    printf("configure");
    // The role comes from this record, so the own process has to be read before the roles and
    // entities. Without it cm returns; the later failures end the process instead.
    ThisProcPtr = cfgFindProc(ThisProc);
    if (!ThisProcPtr) {
        errprintf("failed [didn't find myself], aborting\n");
        fflush(errstream());
        return;
    }
    ThisRole = ThisProcPtr->roleid;
    cmTrace("done\n");
    cmTrace("\nConfiguring roles...");
    cfgReadRoles();
    cmTrace("done\n");
    cmTrace("\nConfiguring entities...");
    cfgReadEntities();
    cmTrace("done\n");
    cmTrace("\nInitializing Workflow Engine...");
    if (weiInitWorkflowEngine() != 0) {
        errprintf("failed, exiting\n");
        distrib_shutdown(0);
        cmExit(1);
    }
    errprintf("done\n");
    fflush(errstream());
    lmi_init(cmChart, WorkflowType, WorkflowID, ThisProc);
    // Recovery comes before cmInit, which connects to the partners, and before cmMain, which tests
    // lm_recmode to decide on the first sync message.
    lm_recovery();
    cmTrace("\nConfiguring remote processes...");
    cmInit();
    cmTrace("done\n");
    cmTrace("\nInit finished, now executing partition\n");
    cmMain();
    cmTrace("\nExecution finished, now cleaning up\n");
    cmTrace("\nShutting down communication...");
    distrib_shutdown(0);
    cmTrace("done\n");
    cmTrace("\nExiting Workflow Engine...");
    weiExitWorkflowEngine();
    cmTrace("done\n");
    lm_exit();
    cmExit(0);
}

int cmInit(void)
{
    if (cmReadConfig() != 0) {
        printf("cmReadConfig() failed, aborting\n");
        distrib_shutdown(0);
        cmExit(1);
    }
    // cmReadConfig has read more processes since cm set this pointer, so it is looked up afresh.
    ThisProcPtr = cfgFindProc(ThisProc);
    if (!ThisProcPtr) {
        printf("ERROR 7060 *** [ThisProc=%d]", ThisProc);
        cmExit(88);
    }
    // Where several processes have the same type, the last one in the list is kept. A type that
    // does not occur leaves its pointer as it was, which is why cmPrint tests cmPerfMon.
    for (Proc *p = proclist; p; p = p->next) {
        if (p->type == PT_PERFMON)
            cmPerfMon = p;
        else if (p->type == PT_SYSTEM)
            cmDPM = p;
        else if (p->type == PT_HISTORYMANAGER)
            cmHMan = p;
    }
    cmExitCondition = FindVarByName("WF_EXIT_ACT_DONE");
    return 0;
}

static void cmresetcounters(void)
{
    pmSyncSent = pmUpdatesSent = pmUpdatesReceived = pmAborts = pmMsgsSent = pmMsgsReceived =
        pmLocalUpdates = 0;
}

// The sleep of a pass, n x 100 ms, and the next n.
static void cmbackoff(int *n)
{
    // Sleeps first and counts up afterwards: idle passes starting from n = 1 sleep 100, 200, 300
    // ms and so on, until n stays at 20.
    cmUsleep(*n * 100000UL);
    if (*n < CM_MAXBACKOFF)
        (*n)++;
}

// One intake: messages until none is left, or after a sync or update until
// every partner is synchronised; repeated every 50 ms while a partner has
// not yet reported.  False when a shutdown message ended the loop.
static bool cmintake(std::string &msg, int *n)
{
    for (;;) {
        // Cleared on every attempt, because a repeated intake must not count what an aborted one
        // had seen.
        cmSyncReceived = 0;
        StepHasChanges = 0;
        distrib_ta_begin();
        lm_begin();
        for (;;) {
            if (distrib_readmsg(msg) != 0) {
                printf("ERROR 7170 *** \n");
                // A failed read is treated like an empty queue: the cleared text ends the inner
                // loop.
                msg.clear();
            }
            if (msg.empty())
                break;
            pmMsgsReceived++;
            char kind = msg[0];
            if (kind == '#') {
                cmPrint("\n***** System Shutdown Message received, waiting for system to stabilize......\n");
                // The open transaction has to end here, since cmClearMessages begins one of its
                // own.
                distrib_ta_commit();
                cmClearMessages();
                return false;
            }
            // A sync message also puts the sleep count back to 1, so the next passes come quickly.
            // Reading stops as soon as all partners are synchronised; what is still queued waits
            // for the next pass.
            if (kind == '*') {
                cmHandleSyncMessage(msg.c_str());
                *n = 1;
                if (cmCheckSyncProcs())
                    break;
            } else if (kind == '$') {
                cmAddCtrlMessage(msg.c_str());
            } else if (kind == '%') {
                printf("ERROR 7001 *** \n");
            } else {
                cmConsumeMsg(msg.c_str());
                if (cmCheckSyncProcs())
                    break;
            }
        }
        // No synchronisation is under way, so an empty queue is a complete intake.
        if (!cmsyncunderway())
            return true;
        if (cmCheckSyncProcs()) {
            cmHandleCtrlMsgs();
            cmRequeueSyncs();
            return true;
        }
        // A partner is still missing: the attempt is undone, log step first because it was begun
        // last, and the sleep follows with no transaction open. The sync state is then reset so
        // that the next attempt starts from nothing.
        lm_abort();
        distrib_ta_abort();
        cmUsleep(50000);
        cmClearRequeueSyncs();
        cmResetSyncProcs();
        pmAborts++;
    }
}

void cmMain(void)
{
    // A dynamic process makes a second interpreter step in its first normal pass, and only there.
    bool extrastep = ThisProcPtr && ThisProcPtr->type == PT_DYNAMIC;
    int n = 1;
    std::string msg;
    StepHasChanges = 1;
    pmActiveSteps = pmIdleSteps = 0;
    // Process 3 gets "*SYNC3_" and "*UNSYNC3_"; the leading '*' is what cmintake recognises as a
    // sync message.
    snprintf(cmSyncMsg, sizeof cmSyncMsg, "*SYNC%d_", ThisProc);
    snprintf(cmUnsyncMsg, sizeof cmUnsyncMsg, "*UNSYNC%d_", ThisProc);
    cmPrint(CM_BANNER);
    snprintf(cmOutBuf, sizeof cmOutBuf, "Workflow Engine Interface ID: %s\nData Transport Interface ID: %s\n\n",
             weiIDString ? weiIDString : "(unset)", dtiIDString ? dtiIDString : "(unset)");
    cmPrint(cmOutBuf);
    snprintf(cmOutBuf, sizeof cmOutBuf, "This is Process %d of Instance %d of Workflow %d\n\n", ThisProc,
             WorkflowID, WorkflowType);
    cmPrint(cmOutBuf);
    // The first sync goes out in its own transaction, before the loop opens one; it is left out
    // when lm_recmode is not 0.
    if (lm_recmode == 0) {
        distrib_ta_begin();
        cmSendSyncMsg();
        distrib_ta_commit();
    }
    for (;;) {
        cmResetSyncProcs();
        cmresetcounters();
        // Saves the last pass's count, so it must come before the reset and before cmintake, which
        // clears it too.
        cmSyncReceived2 = cmSyncReceived;
        cmSyncReceived = 0;
        if (!cmintake(msg, &n))
            return;
        if (cmPhase == 0) {
            if (!cmDynProcStarted) {
                cmResetVars();
                weiMakeStep();
                // Uses the count left by earlier passes. After three idle passes n is 4, so this
                // pass sleeps 400 ms even if its step made changes; only then does n return to 1,
                // and the next pass sleeps 100 ms.
                cmbackoff(&n);
                if (extrastep) {
                    extrastep = false;
                    weiMakeStep();
                }
                if (StepHasChanges) {
                    n = 1;
                    pmActiveSteps++;
                } else {
                    pmIdleSteps++;
                }
                cmSendUpdates();
                // The updates of this step were sent just above, so the shutdown message follows
                // them in the same transaction, and one commit releases both.
                if (cmExitCondition && cmExitCondition->lastvalue.b) {
                    cmSendShutdownMsg();
                    distrib_ta_commit();
                    cmPrint("\nWF_EXIT_S entered, waiting for system to stabilize...\n");
                    cmClearMessages();
                    return;
                }
            } else {
                // Waiting for a requested process: back off like an idle pass.
                cmbackoff(&n);
                pmIdleSteps++;
            }
            // Activity in this pass, received, sent or made by the step, calls for another sync; a
            // quiet pass sends none.
            if (cmSyncReceived || cmSyncSent || StepHasChanges)
                cmSendSyncMsg();
            else
                cmSyncSent2 = 0;
        } else if (cmPhase == 1) {
            if (cmNewProcs)
                cmAddProcs();
            // Phase 1 leads to 2 and 2 back to 0, one pass each with its own sync and commit. No
            // interpreter step is made until phase 0 returns.
            cmPhase = 2;
            cmSendSyncMsg();
            cmDynProcStarted = 0;
        } else {
            if (cmNewProcs)
                cmResyncProcs();
            cmPhase = 0;
            cmSendSyncMsg();
        }
        // The log step was begun inside the message transaction, so it is committed first.
        lm_commit();
        distrib_ta_commit();
    }
}

// Reads and drops messages until the queue is empty or a read fails, then commits so that they
// stay consumed. Callers must have ended their own transaction.
void cmClearMessages(void)
{
    std::string msg;
    distrib_ta_begin();
    for (;;) {
        if (distrib_readmsg(msg) != 0) {
            printf("ERROR 7130 *** \n");
            break;
        }
        if (msg.empty())
            break;
    }
    distrib_ta_commit();
}

void cmPrint(const char *text)
{
    if (!cmPerfMon) {
        fputs(text, stdout);
        return;
    }
    char buf[1024];
    // The monitor receives the text as ">3:text" for process 3, cut to fit the buffer.
    snprintf(buf, sizeof buf, ">%d:%s", ThisProc, text);
    if (distrib_sendmsg(buf, 0, cmPerfMon->procid) != 0)
        printf("ERROR 7160 *** \n");
}

// Optional hooks around every cmUsleep; null means none.
void (*cmSleepBegin)(void);
void (*cmSleepEnd)(void);

int cmUsleep(unsigned long microseconds)
{
    if (cmSleepBegin)
        cmSleepBegin();
    // Whole milliseconds only: 50000 becomes 50, and anything below 1000 becomes 0.
    distrib_sleep((int)(microseconds / 1000));
    if (cmSleepEnd)
        cmSleepEnd();
    return 0;
}

int cmEvaluateActivities(Chart *chart)
{
    if (chart && chart->type == CT_ACTIVITY_CHART) {
        errprintf("\ncmEvaluateActivities(): replaced by the interpreter's activity step, exiting\n");
        cmExit(8);
    }
    errprintf("\ncmEvaluateActivities(): must be an activity chart\n");
    return 0;
}
