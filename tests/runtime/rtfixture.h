// Shared set-up of the runtime tests: a scratch directory holding the
// workflow configuration "WF<type>.config" made from a fixture (with @HOME@
// replaced by the directory), WFCONFIG pointing at it, and fresh
// configuration globals.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct RtDir {
    std::string dir;
    RtDir();
    ~RtDir();
    // Writes text (with @HOME@ replaced) to dir/name.
    void write(const std::string &name, const std::string &text) const;
    // Copies a fixture of tests/fixtures/config to dir/name.
    void copy(const std::string &fixture, const std::string &name) const;
};

std::string rt_readfile(const std::string &path);
// Forgets every configuration record, the own-process globals and the
// communication manager's state; the interpreter's activity mode back at 4.
void rt_resetconfig(void);

struct Chart;
struct Dataitem;
struct Proc;
// An activity chart without activities, made cmChart.
Chart *rt_newchart(void);
// A data item of that kind added to the chart (sorted by name).
Dataitem *rt_additem(Chart *chart, const char *name, int kind);
// A process record added to proclist.
Proc *rt_addproc(int procid, int type, int roleid, const char *name);

// A SQLite database in the directory made from the schema, with
// WF_DB_CONNECT pointing at it; rows of WFC_Processes (type 7, instance 21)
// as {procid, status}.
void rt_makedb(const RtDir &d, const std::vector<std::pair<int, int>> &rows);
// Status of a row, -1 when there is none (reads on a connection of its own).
int rt_status(const RtDir &d, int procid);
// Copies the chart fixtures of the configuration folder into the directory.
void rt_copycharts(const RtDir &d);
