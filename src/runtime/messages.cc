/*
 * Turns changes of variables into text messages for other processes, applies the updates that
 * arrive, and keeps the partners synchronised. A local change goes into newvalue and sets changed;
 * cmSendUpdates sends it to the subscribers and cmResetVars makes it the lastvalue, so the reset
 * has to come after the send. cmSendSyncMsg tells the partners whether the step had changes, and
 * the synced marks in proclist show whose message has come. Control messages wait in a queue and
 * alter proclist; new processes get their values through cmAddProcs and cmResyncProcs.
 */
#include "runtime/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "interpreter/engine.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "runtime/cm.h"
#include "runtime/cmdynamic.h"
#include "runtime/config.h"
#include "runtime/distrib.h"
#include "runtime/svb.h"

int cmSSN;
cmTextEntry *cmSyncQueued;
cmTextEntry *cmCtrlList;

static const char *pname(const Proc *p) { return p && p->name ? p->name : ""; }

// Processes that take no part in synchronisation or shutdown as partners:
// the master under the workaround flag.
static bool isworkaroundmaster(const Proc *p)
{
    return workflowinfo && workflowinfo->workaround && workflowinfo->master == p->procid;
}

void initcmVar(cmVar *v)
{
    LSNewNode(&v->node);
    // The search trees take kind 0 for a leaf, so a record must keep this value.
    v->kind = 0;
    v->name = nullptr;
    v->dataitem = nullptr;
    v->type = CMV_NONE;
    v->changed = 0;
    v->subscribers = nullptr;
    v->lastvalue.d = 0;
    v->newvalue.d = 0;
}

void initcmActivity(cmActivity *a)
{
    LSNewNode(&a->node);
    a->kind = 0;
    a->name = nullptr;
    a->activity = nullptr;
    a->rolename = nullptr;
}

void initcmVarSubscriber(cmVarSubscriber *s)
{
    s->next = nullptr;
    s->proc = nullptr;
}

// Returns null when memory runs out, after reporting it, so the caller has to check.
cmVarSubscriber *newcmVarSubscriber(void)
{
    cmVarSubscriber *s = static_cast<cmVarSubscriber *>(Malloc("cmmain", sizeof *s, __LINE__));
    if (!s) {
        errprintf("\nnewcmVarproc(): out of memory\n");
        return nullptr;
    }
    initcmVarSubscriber(s);
    return s;
}

// Replaces the text a slot owns; null empties it. The slot must hold null or heap memory, because
// the old text is freed.
void cmSetValueText(char **slot, const char *text)
{
    if (*slot == text)
        return;
    // Copied before the old text is freed, since text may point into it.
    char *copy = text ? strdup(text) : nullptr;
    free(*slot);
    *slot = copy;
}

// Copies a value of the variable's type; texts are copied, never shared.
static void cmcopyvalue(cmVar *var, DataValue *to, const DataValue *from)
{
    switch (var->type) {
    case CMV_STRING: cmSetValueText(&to->s, from->s); break;
    case CMV_INTEGER: to->i = from->i; break;
    case CMV_DOUBLE: to->d = from->d; break;
    case CMV_CONDITION: to->b = from->b; break;
    default: break;
    }
}

// Records a local change; while lm_recmode is set, calls are ignored. A null value marks the
// variable changed and leaves newvalue alone. The counters count calls, so two changes to one
// variable add 2 although only the later value is kept.
void cmChangeCallback(cmVar *var, const DataValue *value)
{
    if (lm_recmode != 0)
        return;
    if (value)
        cmcopyvalue(var, &var->newvalue, value);
    var->changed = 1;
    StepHasChanges++;
    pmLocalUpdates++;
}

// Ends the step for the changed variables: newvalue becomes lastvalue. Once changed is cleared,
// cmSendUpdates no longer sees the variable.
void cmResetVars(void)
{
    for (LSNode *n = LSFirstNode(&cmVarList); LSMoreNodes(n); n = LSNextNode(n)) {
        cmVar *var = static_cast<cmVar *>(LSRecordOf(n));
        if (!var->changed)
            continue;
        var->changed = 0;
        cmcopyvalue(var, &var->lastvalue, &var->newvalue);
    }
}

static std::string cmformat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static std::string cmformat(const char *fmt, ...)
{
    va_list ap, ap2;
    va_start(ap, fmt);
    // The first vsnprintf only measures and uses up ap, so the second pass needs its own copy. A
    // formatting error gives n < 0 and an empty text.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        vsnprintf(&out[0], n + 1, fmt, ap2);
    va_end(ap2);
    return out;
}

// The update text by type, or empty for a type outside 1 to 5.
static std::string cmupdatetext(cmVar *var, const DataValue *v)
{
    // An integer Count of 5 in process 3 at cmSSN 12 becomes "Count#5#12#3". A double keeps six
    // decimals, so 0.1234567 travels as 0.123457. An event has no value and sends a fixed 1. Valid
    // types contain at least the separators, so an empty result can only mean a bad type.
    const char *name = var->name ? var->name : "";
    switch (var->type) {
    case CMV_STRING: return cmformat("%s#%s#%d#%d", name, v->s ? v->s : "", cmSSN, ThisProc);
    case CMV_INTEGER: return cmformat("%s#%d#%d#%d", name, v->i, cmSSN, ThisProc);
    case CMV_DOUBLE: return cmformat("%s#%f#%d#%d", name, v->d, cmSSN, ThisProc);
    case CMV_CONDITION: return cmformat("%s#%d#%d#%d", name, v->b ? 1 : 0, cmSSN, ThisProc);
    case CMV_EVENT: return cmformat("%s#1#%d#%d", name, cmSSN, ThisProc);
    default: return std::string();
    }
}

std::string cmMakeUpdateMsg(cmVar *var)
{
    std::string text = cmupdatetext(var, &var->newvalue);
    if (text.empty())
        printf("ERROR 7012 *** [var %s has type %d]", var->name ? var->name : "", var->type);
    return text;
}

std::string cmMakeMsg(cmVar *var, const DataValue *value)
{
    std::string text = cmupdatetext(var, value);
    if (text.empty())
        printf("ERROR 7011 *** [var %s at %p has type %d]", var->name ? var->name : "",
               static_cast<void *>(var), var->type);
    return text;
}

// Sends the new value of the changed variables to their subscribers. A failed send is reported and
// the loop goes on with the next subscriber. The changed marks stay set for cmResetVars to clear.
void cmSendUpdates(void)
{
    for (LSNode *n = LSFirstNode(&cmVarList); LSMoreNodes(n); n = LSNextNode(n)) {
        cmVar *var = static_cast<cmVar *>(LSRecordOf(n));
        if (!var->changed)
            continue;
        if (var->type < CMV_STRING || var->type > CMV_EVENT) {
            printf("ERROR 7012 *** [var %s has type %d]", var->name ? var->name : "", var->type);
            continue;
        }
        for (cmVarSubscriber *s = var->subscribers; s; s = s->next) {
            std::string text = cmMakeUpdateMsg(var);
            if (distrib_sendmsg(text.c_str(), 0, s->proc->procid) != 0)
                printf("ERROR 7070 *** [var %s, target proc %s]", var->name, pname(s->proc));
            pmMsgsSent++;
            pmUpdatesSent++;
        }
    }
}

// Name, value, sequence number and sender of an update.  The name ends at
// the first "#" and the last two fields are the number and the sender, so
// a text value may itself hold "#".  With fewer separators the value runs
// to the next "#" or the end.  False for a text without any "#".
static bool cmsplitupdate(const char *text, std::string &name, std::string &val)
{
    const char *first = strchr(text, '#');
    if (!first)
        return false;
    name.assign(text, first - text);
    const char *rest = first + 1;
    // For "Note#a#b#12#3" the last two separators enclose 12, which leaves "a#b" as the value.
    // "Count#5" has no further separator, so the value is 5.
    const char *last = strrchr(rest, '#');
    const char *beforelast = nullptr;
    if (last)
        for (const char *p = last - 1; p >= rest; p--)
            if (*p == '#') {
                beforelast = p;
                break;
            }
    if (beforelast) {
        val.assign(rest, beforelast - rest);
    } else {
        const char *end = strchr(rest, '#');
        val.assign(rest, end ? end - rest : strlen(rest));
    }
    return true;
}

// Applies an update from another process. Returns 0 when the variable was found, 1 for a text
// without "#", and 2, without a report, for a name that is not in the name tree. Number and sender
// are not checked here.
int cmConsumeMsg(const char *text)
{
    std::string name, val;
    if (!cmsplitupdate(text, name, val)) {
        printf("ERROR 7013 *** [update '%s' without value]", text);
        return 1;
    }
    cmVar *var = FindVarByName(name.c_str());
    if (!var)
        return 2;
    switch (var->type) {
    case CMV_STRING: weiSetString(var, val.c_str()); break;
    case CMV_INTEGER: weiSetInteger(var, (int)strtol(val.c_str(), nullptr, 10)); break;
    case CMV_DOUBLE: weiSetDouble(var, strtod(val.c_str(), nullptr)); break;
    case CMV_CONDITION: weiSetCondition(var, (char)strtol(val.c_str(), nullptr, 10)); break;
    case CMV_EVENT: weiGenerate(var); break;
    default: break;
    }
    // Counts as a change of this step, so the next cmSendSyncMsg announces *SYNC and not *UNSYNC.
    StepHasChanges++;
    pmUpdatesReceived++;
    return 0;
}

bool cmsyncunderway(void)
{
    return cmSyncReceived || cmSyncReceived2 || cmSyncSent || cmSyncSent2;
}

// Opens a new round: raises cmSSN, moves the previous cmSyncSent into cmSyncSent2 and informs the
// partners. In process 3 with cmSSN 7 the text becomes "*SYNC3_8" after a step with changes,
// otherwise "*UNSYNC3_8". Unlike a lost update, a failed send here ends the process through
// cmExit.
void cmSendSyncMsg(void)
{
    cmSSN++;
    snprintf(cmSyncMsg, sizeof cmSyncMsg, "*SYNC%d_%d", ThisProc, cmSSN);
    snprintf(cmUnsyncMsg, sizeof cmUnsyncMsg, "*UNSYNC%d_%d", ThisProc, cmSSN);
    cmSyncSent2 = cmSyncSent;
    cmSyncSent = 0;
    for (Proc *p = proclist; p; p = p->next) {
        if (p->procid == ThisProc || isworkaroundmaster(p) || p->type == PT_PERFMON)
            continue;
        if (StepHasChanges) {
            if (distrib_sendmsg(cmSyncMsg, 0, p->procid) != 0) {
                printf("ERROR 7051 *** [target process is %s]", pname(p));
                fflush(stdout);
                cmExit(88);
            }
            // Set only after a *SYNC went out; without partners, or without changes, it stays 0.
            cmSyncSent = 1;
        } else if (distrib_sendmsg(cmUnsyncMsg, 0, p->procid) != 0) {
            printf("ERROR 7050 *** [target process is %s]", pname(p));
            fflush(stdout);
            cmExit(88);
        }
        pmSyncSent++;
        pmMsgsSent++;
    }
}

static cmTextEntry *cmnewtext(const char *text)
{
    cmTextEntry *e = static_cast<cmTextEntry *>(malloc(sizeof *e));
    if (!e)
        return nullptr;
    e->next = nullptr;
    e->text = strdup(text);
    return e;
}

static void cmappendtext(cmTextEntry **list, const char *text)
{
    cmTextEntry *e = cmnewtext(text);
    if (!e)
        return;
    // Walks the links themselves, so an empty list needs no special case and texts keep their
    // order of arrival.
    while (*list)
        list = &(*list)->next;
    *list = e;
}

// Leaves the list head null, ready for new entries.
static void cmfreetexts(cmTextEntry **list)
{
    while (*list) {
        cmTextEntry *e = *list;
        *list = e->next;
        free(e->text);
        free(e);
    }
}

void cmHandleSyncMessage(const char *text)
{
    int sender;
    if (strncmp(text, "*UNSYNC", 7) == 0) {
        // 7 and 5 are the lengths of the prefixes. atoi stops at the underscore, so "*SYNC3_8"
        // gives sender 3.
        sender = atoi(text + 7);
    } else {
        sender = atoi(text + 5);
        if (!cmsyncunderway()) {
            // Idle: answer in a transaction of its own, then a fresh intake.
            lm_abort();
            // The log's unit lies inside the transaction: it is aborted or committed before the
            // transaction and begun after it. Keep this nesting in the sequence below.
            distrib_ta_abort();
            distrib_ta_begin();
            lm_begin();
            cmSendSyncMsg();
            lm_commit();
            distrib_ta_commit();
            distrib_ta_begin();
            lm_begin();
            cmResetSyncProcs();
            cmUsleep(500000);
            cmSyncReceived = 1;
            // Set by hand, because cmSendSyncMsg leaves it 0 if it sent *UNSYNC. With both flags
            // set, cmsyncunderway holds, and the next *SYNC is booked to its sender instead of
            // being answered again.
            cmSyncSent = 1;
            return;
        }
        cmSyncReceived = 1;
    }
    Proc *p = cfgFindProc(sender);
    if (!p) {
        printf("ERROR 7070 *** [message='%s']", text);
        return;
    }
    // A second message from the same sender belongs to a later round. It is held back until
    // cmRequeueSyncs, so that it does not get lost in the current one.
    if (p->synced)
        cmappendtext(&cmSyncQueued, text);
    else
        p->synced = 1;
}

// Returns 1 once nobody in proclist is still awaited. Processes that send no synchronisation are
// marked here as if they had answered. The walk stops at the first one missing; entries behind it
// are marked by a later call.
int cmCheckSyncProcs(void)
{
    for (Proc *p = proclist; p; p = p->next) {
        if (p->procid == ThisProc || isworkaroundmaster(p) || p->type == PT_PERFMON ||
            p->type == PT_TUXADMIN || p->type == PT_HISTORYMANAGER)
            p->synced = 1;
        if (!p->synced)
            return 0;
    }
    return 1;
}

void cmResetSyncProcs(void)
{
    for (Proc *p = proclist; p; p = p->next)
        p->synced = 0;
}

// Sends the held messages to this process itself, in their order of arrival, so they are read
// again like new ones. For that to count as a new round, the synced marks must have been reset
// before they are read.
void cmRequeueSyncs(void)
{
    for (cmTextEntry *e = cmSyncQueued; e; e = e->next)
        if (distrib_sendmsg(e->text, 0, ThisProc) != 0)
            printf("ERROR 7090 *** [msg is '%s']", e->text);
    cmfreetexts(&cmSyncQueued);
}

// Drops the held messages without sending them.
void cmClearRequeueSyncs(void) { cmfreetexts(&cmSyncQueued); }

void cmAddCtrlMessage(const char *text) { cmappendtext(&cmCtrlList, text); }

// Handles the stored messages in order of arrival. The queue is freed only after the walk, because
// the loop still needs the entry's next after the handler returns.
void cmHandleCtrlMsgs(void)
{
    for (cmTextEntry *e = cmCtrlList; e; e = e->next)
        cmHandleCtrlMessage(e->text);
    cmfreetexts(&cmCtrlList);
}

void cmHandleCtrlMessage(const char *text)
{
    const char *body = text[0] == '$' ? text + 1 : text;
    if (strncmp(body, "NEWPROC_", 8) == 0) {
        int procid = atoi(body + 8);
        // A process already waiting in cmNewProcs is not added twice, so it gets its variables
        // once per pass.
        for (cmProcId *e = cmNewProcs; e; e = e->next)
            if (e->procid == procid)
                return;
        cmProcId *e = static_cast<cmProcId *>(malloc(sizeof *e));
        if (!e)
            return;
        e->procid = procid;
        e->next = cmNewProcs;
        cmNewProcs = e;
        sys_addproc(procid, cmDPM);
        cmPhase = 1;
    } else if (strncmp(body, "REMPROC_", 8) == 0) {
        int procid = atoi(body + 8);
        // Walks the links, so the first entry is removed like the others. The record must not be
        // freed: subscriber entries hold pointers to Proc records, and cmSendUpdates reads procid
        // through them.
        for (Proc **pp = &proclist; *pp; pp = &(*pp)->next)
            if ((*pp)->procid == procid) {
                *pp = (*pp)->next;  // the record stays
                break;
            }
        cfgDropSvbItems(procid);
    } else {
        printf("ERROR 7100 *** [msg is '%s']", text);
    }
}

// Reads the process's configuration and looks it up again; the lookup alone decides between 0 and
// 8002.
int sys_addproc(int procid, Proc *manager)
{
    // A text without a number gives procid 0, which would make the reader
    // keep the file's first process block: such a process is not read.
    if (procid != 0)
        cfgReadProc(procid, 0);
    Proc *p = cfgFindProc(procid);
    if (!p) {
        // Without a configured manager the initiator is shown as 0.
        printf("ERROR 8002 *** [initiator=%d newproc=%d]", manager ? manager->procid : 0, procid);
        return 8002;
    }
    // The newcomer has not reported yet, so cmCheckSyncProcs waits for it if it is a partner.
    p->synced = 0;
    distrib_addproc(procid);
    return 0;
}

// Gives the new processes the values from before the current step. The list is kept, because
// cmResyncProcs needs it again.
void cmAddProcs(void)
{
    for (cmProcId *e = cmNewProcs; e; e = e->next)
        cmSendVars(e->procid, 0);
}

// Sends the values once more, now including changes of the current step, and then empties the
// list. From then on a NEWPROC message for the same process is accepted again.
void cmResyncProcs(void)
{
    for (cmProcId *e = cmNewProcs; e; e = e->next)
        cmSendVars(e->procid, 1);
    while (cmNewProcs) {
        cmProcId *e = cmNewProcs;
        cmNewProcs = e->next;
        free(e);
    }
}

// Sends one process the variables it subscribes to. With last value 4 and a pending change to 5,
// mode 0 sends 4 and mode 1 sends 5; an unchanged variable sends its last value in both modes.
// Returns 1 only for an unknown process; failed sends are just reported.
int cmSendVars(int procid, int mode)
{
    Proc *p = cfgFindProc(procid);
    if (!p) {
        printf("ERROR 7110 *** [target process is %d]", procid);
        return 1;
    }
    for (LSNode *n = LSFirstNode(&cmVarList); LSMoreNodes(n); n = LSNextNode(n)) {
        cmVar *var = static_cast<cmVar *>(LSRecordOf(n));
        // An event has no value to catch up on, and sending it would trigger it at the receiver.
        if (var->type == CMV_EVENT)
            continue;
        bool subscribed = false;
        // Compares record addresses, not numbers, so the subscriber entry must point to the very
        // record that cfgFindProc returns.
        for (cmVarSubscriber *s = var->subscribers; s && !subscribed; s = s->next)
            subscribed = s->proc == p;
        if (!subscribed)
            continue;
        const DataValue *v = mode == 1 && var->changed ? &var->newvalue : &var->lastvalue;
        std::string text = cmMakeMsg(var, v);
        if (text.empty()) {
            printf("ERROR 7112 *** [procid=%d, mode=%d, var=%s]", procid, mode, var->name);
            continue;
        }
        if (distrib_sendmsg(text.c_str(), 0, procid) != 0)
            printf("ERROR 7111 *** [var is %s, target proc is %s]", var->name, pname(p));
        pmMsgsSent++;
    }
    return 0;
}

// Asks the manager cmDPM for a process when an activity's role has none. During recovery nothing
// is requested. A missing or unknown role counts as local, and a role served by this or a
// configured process needs no start. For role 7 the request is "$START7".
void cmStartActivityCallback(cmActivity *act)
{
    if (lm_recmode > 0 || lm_act_recovery == 1)
        return;
    if (!act->rolename) {
        printf("rolename not set, assuming local activity");
        return;
    }
    Role *role = cfgFindRoleByName(act->rolename);
    if (!role) {
        printf("role not found, assuming local activity");
        return;
    }
    if (role->roleid == ThisRole || cfgFindProc4Role(role->roleid))
        return;
    if (cmDPM) {
        std::string text = cmformat("$START%d", role->roleid);
        distrib_sendmsg(text.c_str(), 0, cmDPM->procid);
        cmDynProcStarted = 1;
    } else {
        printf("ERROR 7030 *** [role %d]", role->roleid);
    }
}

// Announces the end of this process to the others. Process 3 of workflow type 2 with id 15 sends
// "##SHUTDOWN3", and a history manager first gets "l2h(2,15)". That text is sent before the skip
// test, so it goes out even if the history manager is this process.
void cmSendShutdownMsg(void)
{
    std::string shutdown = cmformat("##SHUTDOWN%d", ThisProc);
    std::string l2h = cmformat("l2h(%d,%d)", WorkflowType, WorkflowID);
    for (Proc *p = proclist; p; p = p->next) {
        if (p->type == PT_HISTORYMANAGER && distrib_sendmsg(l2h.c_str(), 0, p->procid) != 0)
            printf("ERROR 7121 *** \n");
        if (p->procid == ThisProc || isworkaroundmaster(p))
            continue;
        if (distrib_sendmsg(shutdown.c_str(), 0, p->procid) != 0)
            printf("ERROR 7120 *** [target proc is %s]", pname(p));
    }
}
