#include "rtfixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "chartlib/activity.h"
#include "chartlib/files.h"
#include "chartlib/reader.h"
#include "interpreter/engine.h"
#include "runtime/config.h"

std::string rt_readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

RtDir::RtDir()
{
    char tmpl[] = "/tmp/wfrt.XXXXXX";
    const char *d = mkdtemp(tmpl);
    dir = d ? d : "/nonexistent";
    setenv("WFCONFIG", dir.c_str(), 1);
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
    for (size_t p; (p = t.find("@HOME@")) != std::string::npos;)
        t.replace(p, 6, dir);
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << t;
}

void RtDir::copy(const std::string &fixture, const std::string &name) const
{
    write(name, rt_readfile(std::string(WF_FIXTURES) + "/config/" + fixture));
}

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
