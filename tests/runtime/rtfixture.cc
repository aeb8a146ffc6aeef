/*
 * Builds the surroundings in which the runtime tests run: a scratch directory with configuration
 * files, cleared globals, chart and process records made by hand, and a SQLite database. RtDir
 * creates the directory and points the environment at it, and removes it on destruction, so it
 * must outlive the code that reads from it. The record helpers write straight into the globals
 * that rt_resetconfig clears, so the reset has to run before them.
 */
#include <sys/stat.h>
#include "rtfixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "chartlib/activity.h"
#include "chartlib/files.h"
#include "chartlib/reader.h"
#include "interpreter/engine.h"
#include "interpreter/init.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "runtime/cm.h"
#include "runtime/config.h"
#include "runtime/messages.h"
#include "platform/db/esql.h"
#include <gtest/gtest.h>

// A file that cannot be opened gives an empty string, not an error.
std::string rt_readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

RtDir::RtDir()
{
    // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/wfrt.XXXXXX";
    const char *d = mkdtemp(tmpl);
    dir = d ? d : "/nonexistent";
    setenv("WFCONFIG", dir.c_str(), 1);
    // The log manager's files (log, snapshots, lock) go to this directory.
    std::string lmdir = dir + "/lm";
    setenv("LM_CONFIGPATH", lmdir.c_str(), 1);
    // The subdirectory must exist before the write below, since an output stream creates files but
    // no directories.
    mkdir(lmdir.c_str(), 0700);
    write("lm/lm.cfg", "DIRECTORY = " + dir + "\n");
}

RtDir::~RtDir()
{
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
}

void RtDir::write(const std::string &name, const std::string &text) const
{
    std::string t = text;
    // The search restarts at the front after each replacement. It ends because the directory name
    // does not itself contain the mark, which is 6 characters long.
    for (size_t p; (p = t.find("@HOME@")) != std::string::npos;)
        t.replace(p, 6, dir);
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << t;
}

void RtDir::copy(const std::string &fixture, const std::string &name) const
{
    write(name, rt_readfile(std::string(WF_FIXTURES) + "/config/" + fixture));
}

// Records are forgotten, not freed: tests also hang their own local objects into these globals,
// such as a WorkflowInfo on the stack, and freeing those would be invalid.
void rt_resetconfig(void)
{
    workflowinfo = nullptr;
    proclist = nullptr;
    rolelist = nullptr;
    entitylist = nullptr;
    ThisProcPtr = nullptr;
    ThisRolePtr = nullptr;
    ThisEntityPtr = nullptr;
    ThisRole = ThisEntity = 0;
    // The communication manager's state, which a test may leave behind.
    cmPhase = 0;
    cmNewProcs = nullptr;
    cmDynProcStarted = 0;
    cmPerfMon = cmDPM = cmHMan = nullptr;
    cmExitCondition = nullptr;
    cmSyncReceived = cmSyncReceived2 = cmSyncSent = cmSyncSent2 = 0;
    StepHasChanges = 0;
    cmSSN = 0;
    cmSyncQueued = nullptr;
    cmCtrlList = nullptr;
    lm_recmode = 0;
    lm_act_recovery = 0;
    siActivityMode = 4;
    workingdir = nullptr;  // the chart directory of an earlier test
}

Chart *rt_newchart(void)
{
    AChart *a = newachart();
    a->name = internal_strmove2("TEST", "test");
    cmChart = a;
    return a;
}

Dataitem *rt_additem(Chart *chart, const char *name, int kind)
{
    Dataitem *d = newdataitem();
    d->name = internal_strmove2(name, "test");
    d->kind = kind;
    d->homechart = chart;
    if (kind == DK_STRING)
        d->value.s = internal_strmove2("", "test");
    add_dataitem(chart, d);
    return d;
}

// New records go to the front, so adding 3 and then 4 leaves 4 before 3, and code walking proclist
// meets the newest first. Fields not set here are zero from calloc, and the name is copied.
Proc *rt_addproc(int procid, int type, int roleid, const char *name)
{
    Proc *p = static_cast<Proc *>(calloc(1, sizeof(Proc)));
    p->procid = procid;
    p->type = type;
    p->roleid = roleid;
    p->name = strdup(name);
    p->next = proclist;
    proclist = p;
    return p;
}

static std::string dbfile(const RtDir &d) { return d.dir + "/wf.db"; }

void rt_makedb(const RtDir &d, const std::vector<std::pair<int, int>> &rows)
{
    std::string connect = "sqlite3://db=" + dbfile(d) + " timeout=5";
    // Set in the environment too, so that code which connects by itself reaches the same database
    // file.
    setenv("WF_DB_CONNECT", connect.c_str(), 1);
    if (esql_connect(connect, "", "") != 0)
        ADD_FAILURE() << esql_status.message;
    if (esql_exec_script(rt_readfile(std::string(WF_SOURCE_DIR) + "/db/schema.sqlite.sql")) != 0)
        ADD_FAILURE() << esql_status.message;
    for (auto &r : rows)
        esql_exec("insert into WFC_Processes (WorkflowID, WorkflowType, ProcID, Status) values (:a,:b,:c,:d)",
                  {21, 7, r.first, r.second});
    // The rows must be committed before another connection, such as the one in rt_status, can see
    // them.
    esql_commit_release();
}

int rt_status(const RtDir &d, int procid)
{
    // Runs the sqlite3 command-line program, which must be installed. A missing row prints
    // nothing, so the scan below reads no number and the result stays -1.
    std::string cmd = "sqlite3 '" + dbfile(d) +
                      "' 'select Status from WFC_Processes where WorkflowType=7 and WorkflowID=21 and ProcID=" +
                      std::to_string(procid) + "'";
    FILE *p = popen(cmd.c_str(), "r");
    int status = -1;
    if (p) {
        if (fscanf(p, "%d", &status) != 1)
            status = -1;
        pclose(p);
    }
    return status;
}

void rt_copycharts(const RtDir &d)
{
    for (const char *c : {"EXIT_AC", "EXIT_SC", "SALES_AC", "SALES_SC", "SHIP_AC", "SHIP_SC", "sales.svb",
                          "Shipping.svb"})
        d.copy(c, c);
}
