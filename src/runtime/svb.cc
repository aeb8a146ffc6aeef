/*
 * Fills the variable and activity tables, builds a tree by name and one by address over each, and
 * then hangs a subscriber record for each partner process on the variables named in its role's
 * file. The tables must be complete before a file is read, because a name that finds no variable
 * is skipped. Dropping a process walks the same variable list.
 */
#include "runtime/svb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "chartlib/lineread.h"
#include "interpreter/engine.h"
#include "runtime/cmrecords.h"
#include "runtime/config.h"

static const char *const SVB_END = "@@@@";

void cfgMakeStaticSVB(void)
{
    weiInitVars();
    cmNameTree = maketree(&cmVarList, LS_BYNAME);
    cmAdrTree = maketree(&cmVarList, LS_BYADDRESS);
    weiInitActivities();
    cmActivityNameTree = maketree(&cmActivityList, LS_BYNAME);
    cmActivityAdrTree = maketree(&cmActivityList, LS_BYADDRESS);
    for (Proc *p = proclist; p; p = p->next) {
        if (p->procid == ThisProc || p->type == PT_SYSTEM || p->type == PT_PERFMON ||
            p->type == PT_TUXADMIN)
            continue;
        readsvb(p);
    }
}

int readsvb(Proc *proc)
{
    // Under a workaround workflow the master process gets no subscriptions from a file, and the
    // caller sees the same 0 as after a complete read.
    if (workflowinfo && workflowinfo->workaround && workflowinfo->master == proc->procid)
        return 0;
    Role *role = findrole(proc->roleid);
    if (!role) {
        errprintf("\nreadsvb(%s): role unset, can't load svb\n", proc->name ? proc->name : "");
        return 42;
    }
    // A role without a home directory has its file in the working directory.
    std::string path = cfgFilePath(role->homedir, role->svbname ? std::string(role->svbname)
                                                                : std::string(role->name ? role->name : "") + ".svb");
    FILE *f = fopen(path.c_str(), "r");
    if (!f) {
        printf("ERROR 6110 *** [proc=%s filename=%s error=%s]", proc->name ? proc->name : "",
               path.c_str(), strerror(errno));
        return 6110;
    }
    std::string line;
    int r;
    while ((r = readrawline(f, line)) == 0) {
        // Only the first four characters count, so text after the end mark does not matter.
        if (line.compare(0, 4, SVB_END) == 0) {
            fclose(f);
            return 0;
        }
        // The name ends at the first '#': "ABC#1" gives "ABC". Without a '#', find returns npos
        // and substr keeps the whole line.
        std::string name = line.substr(0, line.find('#'));
        cmVar *var = FindVarByName(name.c_str());
        if (!var)
            continue;
        cmVarSubscriber *s = newcmVarSubscriber();
        if (!s)
            continue;
        s->proc = proc;
        s->next = var->subscribers;
        var->subscribers = s;
    }
    if (r == 2) {
        // errno is saved first because printf may change it.
        int err = errno;
        printf("ERROR 6111 *** [file=%s error=%d (%s)]", path.c_str(), err, strerror(err));
        fclose(f);
        return 2;
    }
    fclose(f);
    return 3;
}

int cfgDropSvbItems(int procid)
{
    for (LSNode *n = LSFirstNode(&cmVarList); LSMoreNodes(n); n = LSNextNode(n)) {
        cmVar *var = static_cast<cmVar *>(LSRecordOf(n));
        // sp points at the link itself, so the first subscriber is unlinked the same way as a
        // later one.
        for (cmVarSubscriber **sp = &var->subscribers; *sp; sp = &(*sp)->next) {
            if ((*sp)->proc && (*sp)->proc->procid == procid) {
                cmVarSubscriber *gone = *sp;
                *sp = gone->next;
                Free("cmmain", &gone, __LINE__);
                break;
            }
        }
    }
    return 0;
}
