/*
 * Reads and updates this partition's view of the process table. cmReadConfig loads the partners in
 * one transaction, starts the message transport and then hands over to the static or dynamic
 * start-up. A dynamic process asks the manager for permission, and its Status column records how
 * far it got: 42 before the request, 43 after it, 1 once running. A restarted process therefore
 * resumes at the right point. The statements bind global host variables, which esqlfill must set
 * first.
 */
#include "runtime/cmdynamic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartlib/error.h"
#include "platform/corba/orb.h"
#include "platform/db/esql.h"
#include "runtime/cm.h"
#include "runtime/config.h"
#include "runtime/dbs.h"
#include "runtime/distrib.h"
#include "runtime/messages.h"
#include "runtime/svb.h"

int ESQL_WorkflowType, ESQL_WorkflowID, ESQL_ProcID, ESQL_ThisProc, ESQL_Status;

// Values of the Status column. The partner query accepts only 1 and 3, so a process in either
// start state is not yet read as a partner.
enum { PS_RUNNING = 1, PS_START_REQUESTED = 42, PS_START_SENT = 43 };

void cmExit(int status) { corba_exitProcess(status); }

// Sets only the identifying variables; ESQL_ProcID and ESQL_Status are left to the function that
// uses them.
static void esqlfill(void)
{
    ESQL_WorkflowType = WorkflowType;
    ESQL_WorkflowID = WorkflowID;
    ESQL_ThisProc = ThisProc;
}

// "no row" and a NULL read into a variable are not failures here.
static bool sqlfailed(void) { return esql_status.code < 0 && esql_status.code != ESQL_NULLFETCH; }

static void sqlreport(int errnum)
{
    // Printed before the rollback, so that the code and message are those of the failed statement.
    // After this call the transaction is gone and callers must not commit.
    printf("ERROR %d *** [code=%ld msg=%s]", errnum, esql_status.code, esql_status.message.c_str());
    dbs_abort();
}

int cmReadConfig(void)
{
    if (newopendbs() != 0) {
        printf("ERROR 8030 *** \n");
        cmExit(88);
    }
    err_fctname = "int cmReadConfig(void)";
    cmTrace("dbs...");
    cfgMakeStaticSVB();
    cmTrace("svb...");
    dbs_begin();
    esqlfill();
    esql_cursor cur;
    esql_open(cur,
              "select ProcID  from WFC_Processes where (((WorkflowID=:b0 and WorkflowType=:b1) and "
              "Status in (1,3)) and ProcID<>:b2)",
              {ESQL_WorkflowID, ESQL_WorkflowType, ESQL_ThisProc});
    if (sqlfailed()) {
        sqlreport(8031);
        return 6;
    }
    for (;;) {
        esql_fetch(cur, {&ESQL_ProcID});
        // The normal end of the loop; sqlfailed does not count a missing row as an error.
        if (esql_status.code == ESQL_NOTFOUND)
            break;
        if (sqlfailed()) {
            sqlreport(8031);
            esql_close(cur);
            return 6;
        }
        if (cfgReadProc(ESQL_ProcID, 0) != 0) {
            printf("readdynamicproc() failed, aborting\n");
            distrib_ta_abort();
            esql_close(cur);
            return 4;
        }
        cmTrace("P%d...", ESQL_ProcID);
    }
    esql_close(cur);
    // Ends the reading transaction, because the start-up functions below begin their own.
    dbs_commit();
    cmTrace("DTI[");
    // Here 0 means failure, unlike distrib_readmsg and distrib_sendmsg, where 0 is success.
    if (distrib_init(ThisProc) == 0) {
        printf("ERROR 7141 *** \n");
        cmExit(88);
    }
    cmTrace("done]");
    Proc *own = cfgFindProc(ThisProc);
    // Not reported here: cmInit looks up the own process again and exits with an error when it is
    // missing.
    if (!own)
        return 0;
    return own->type == PT_DYNAMIC ? cmDynStartup() : cmStatStartup();
}

int cmStatStartup(void)
{
    dbs_begin();
    int r = dbsrun();
    if (r == 0)
        dbs_commit();  // a failed update was rolled back by its report
    return r;
}

// Works in the caller's transaction and leaves the commit to it. A row that does not exist still
// gives 0.
int dbsrun(void)
{
    if (newopendbs() != 0)
        cmExit(8010);
    err_fctname = "int dbsrun(void)";
    esqlfill();
    esql_exec("update WFC_Processes  set Status=1 where ((WorkflowID=:b0 and WorkflowType=:b1) and "
              "ProcID=:b2)",
              {ESQL_WorkflowID, ESQL_WorkflowType, ESQL_ThisProc});
    if (sqlfailed()) {
        sqlreport(8011);
        return 6;
    }
    cmTrace("...dbsrun...");
    return 0;
}

// Needs an open transaction and host variables already set by esqlfill; the caller commits.
static int setownstatus(int status)
{
    ESQL_Status = status;
    esql_exec("update WFC_Processes  set Status=:b0 where ((WorkflowType=:b1 and WorkflowID=:b2) and "
              "ProcID=:b3)",
              {ESQL_Status, ESQL_WorkflowType, ESQL_WorkflowID, ESQL_ThisProc});
    if (sqlfailed()) {
        sqlreport(8031);
        return 6;
    }
    return 0;
}

// Polls every 100 ms until a message beginning "$GO" arrives, then marks
// the own row running: dbsrun's result.
static int waitforpermission(void)
{
    printf("waiting for answer from DPM");
    fflush(stdout);
    std::string msg;
    // Entered with a transaction open. Each unsuccessful poll aborts it before sleeping and begins
    // a new one, so none is held during the wait, and one is still open for dbsrun when permission
    // arrives.
    for (;;) {
        distrib_readmsg(msg);
        if (msg.compare(0, 3, "$GO") == 0)
            break;
        printf(".");
        fflush(stdout);
        distrib_ta_abort();
        cmUsleep(100000);
        distrib_ta_begin();
    }
    // The number after "$GO" is the last one used: "$GO17" gives 18, and a bare "$GO" gives 1.
    cmSSN = atoi(msg.c_str() + 3) + 1;
    printf("received (SSN=%d)\n", cmSSN);
    return dbsrun();
}

int cmDynStartup(void)
{
    err_fctname = "int cmDynStartup(void)";
    dbs_begin();
    esqlfill();
    ESQL_Status = 0;
    esql_exec("select Status into :b0  from WFC_Processes where ((WorkflowType=:b1 and WorkflowID=:b2) "
              "and ProcID=:b3)",
              {&ESQL_Status, ESQL_WorkflowType, ESQL_WorkflowID, ESQL_ThisProc});
    if (sqlfailed()) {
        sqlreport(8031);
        return 6;
    }
    // A missing row counts as 0 and takes the last branch, like a process already running.
    int status = esql_status.code == ESQL_NOTFOUND ? 0 : ESQL_Status;
    if (status == PS_START_REQUESTED) {
        int dpm = findDPM();
        if (!dpm) {
            printf("ERROR 8034 *** \n");
            distrib_shutdown(0);
            cmExit(1);
        }
        char text[32];
        snprintf(text, sizeof text, "$START%d", ThisProc);
        distrib_sendmsg(text, 0, dpm);
        printf("start message sent to DPM\n");
        if (setownstatus(PS_START_SENT) != 0)
            return 6;
        // Status 43 must be permanent before the wait, whose polls abort their transaction. A new
        // one is begun because waitforpermission expects it.
        dbs_commit();
        dbs_begin();
        if (waitforpermission() != 0)
            return 6;
    } else if (status == PS_START_SENT) {
        // The request went out in an earlier run, so only the waiting is repeated and no second
        // "$START" is sent.
        if (waitforpermission() != 0)
            return 6;
    } else {
        printf("dynamic startup already finished, skipping for recovery\n");
    }
    dbs_commit();
    return 0;
}

// Deletes the own row in a transaction of its own.  The two statements
// differ in the order of their conditions, so their binds differ too.
static void deleteownrow(const char *fctname, const char *sql, bool instancefirst, int failstatus, int errnum)
{
    if (newopendbs() != 0)
        cmExit(failstatus);
    err_fctname = fctname;
    dbs_begin();
    esqlfill();
    // Binds go by position. For instance 7 of type 2, remproc's statement needs 2, 7 and dbsquit's
    // 7, 2; swapped, the delete would miss the own row or hit another workflow's.
    if (instancefirst)
        esql_exec(sql, {ESQL_WorkflowID, ESQL_WorkflowType, ESQL_ThisProc});
    else
        esql_exec(sql, {ESQL_WorkflowType, ESQL_WorkflowID, ESQL_ThisProc});
    // A failure is only printed and rolled back; the caller gets no result. Deleting a row that is
    // already gone counts as success.
    if (sqlfailed())
        sqlreport(errnum);
    else
        dbs_commit();
}

// Does the same as dbsquit, but with its own error number and exit status, which tell the two
// apart.
void remproc(void)
{
    deleteownrow("void remproc(void)",
                 "delete  from WFC_Processes  where ((WorkflowType=:b0 and WorkflowID=:b1) and ProcID=:b2)", false,
                 8020, 8021);
}

void dbsquit(void)
{
    deleteownrow("void dbsquit(void)",
                 "delete  from WFC_Processes  where ((WorkflowID=:b0 and WorkflowType=:b1) and ProcID=:b2)", true,
                 8010, 8041);
}

int statstartup(void) { return 0; }
int dynstartup(void) { return 0; }
