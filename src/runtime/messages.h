// Messages between partitions: update texts of shared variables, the
// synchronisation protocol that decides when an intake may commit, control
// messages that announce and remove processes, shutdown texts, and the two
// callbacks through which the engine interface reports local changes.
#pragma once

#include <string>

#include "runtime/cmrecords.h"

struct Proc;

struct cmTextEntry {
    cmTextEntry *next;
    char *text;
};

extern int cmSSN;                 // step sequence number, raised at every sync send
extern cmTextEntry *cmSyncQueued; // sync texts kept for a later cycle
extern cmTextEntry *cmCtrlList;   // queued control texts, oldest first

// value: the item's pending value, null for events.
void cmChangeCallback(cmVar *var, const DataValue *value);
void cmStartActivityCallback(cmActivity *act);
void cmResetVars(void);
void cmSendUpdates(void);
// The update text of the variable with its new value, or with the given
// one; an empty text for a variable of an unknown type.
std::string cmMakeUpdateMsg(cmVar *var);
std::string cmMakeMsg(cmVar *var, const DataValue *value);
// 0 applied, 1 dropped for a text without any "#", 2 unknown variable.
int cmConsumeMsg(const char *text);
// True while a synchronisation cycle runs: any of the four sync flags set.
bool cmsyncunderway(void);
void cmSendSyncMsg(void);
void cmHandleSyncMessage(const char *text);
int cmCheckSyncProcs(void);
void cmResetSyncProcs(void);
void cmRequeueSyncs(void);
void cmClearRequeueSyncs(void);
void cmAddCtrlMessage(const char *text);
void cmHandleCtrlMsgs(void);
void cmHandleCtrlMessage(const char *text);
// 0 added, 8002 not found.
int sys_addproc(int procid, Proc *manager);
void cmAddProcs(void);
void cmResyncProcs(void);
// 0 sent, 1 unknown process.
int cmSendVars(int procid, int mode);
void cmSendShutdownMsg(void);
