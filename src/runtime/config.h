// Workflow configuration reader: the file "WF%d.config" with its workflow,
// role, entity and process blocks, the records built from it and their
// lookups.  Lines are cut by the chart files' keyword-line rules
// (cutkeywordline).  Records live on the plain heap until the process ends;
// every list grows at its head.
#pragma once

#include <cstdio>
#include <string>

// ProcType
enum {
    PT_STATIC = 1, PT_DYNAMIC = 2, PT_SYSTEM = 3, PT_PERFMON = 4, PT_TUXADMIN = 5,
    PT_HISTORYMANAGER = 6
};

struct WorkflowInfo {
    char *name;
    int type;
    char *version;
    char *author;
    int master;      // procid of the master process
    int backup;
    int workaround;  // 1 when the block holds "workaround"
    int configid;
    char *creator;
    char *partitioned;
};

struct RoleProc {
    RoleProc *next;
    int procid;
};

struct Role {
    Role *next;
    char *name;
    int roleid;
    RoleProc *procs;
    int proccount;
    char *chart;
    char *fgfile;
    char *svbname;
    char *homedir;
};

struct Entity {
    Entity *next;
    char *name;
    int entityid;
};

struct HostName {
    HostName *next;
    char *name;
};

struct Proc {
    Proc *next;
    char *name;
    int type;  // ProcType
    int procid;
    int roleid;
    int entityid;
    char *host;
    HostName *hosts;
    char *display;
    char *homedir;
    char *filename;
    char *svbname;
    char *modname;
    int synced;  // used by the communication manager
    int qspid;
    char *machinename;
    char *location;
    char *orgunit;
    char *htmlfile;
    int workload;
};

// Engine globals set by startwf.
extern int WorkflowType;
extern int WorkflowID;
extern int ThisProc;

extern WorkflowInfo *workflowinfo;
extern Proc *proclist;
extern Role *rolelist;
extern Entity *entitylist;
extern Proc *ThisProcPtr;
extern int ThisRole;
extern Role *ThisRolePtr;
extern int ThisEntity;
extern Entity *ThisEntityPtr;

// Readers.  Each opens the file, reads it and closes it; 1 when it cannot
// be opened.  Otherwise cfgReadRoles, cfgReadEntities, cfgReadConfig,
// readstaticconfig and cfgReadStaticProcs give the block loop's result:
// 1 read to the end, 0 stopped (by a failed block, a reader error, a read
// error, or a kept process block, which ends the loop).
int cfgReadRoles(void);
int cfgReadEntities(void);
// 0 own process or mode 1, or the partner and its shared-variable file were
// read; 1 the process is missing; otherwise readsvb's result.
int cfgReadProc(int procid, int mode);
int readdynamicproc(const char *directory, int procid, int mode);
int cfgReadConfig(const char *file, const char *directory);
int readstaticconfig(const char *file, const char *directory, int nosvb);
int cfgReadStaticProcs(int nosvb);

FILE *openconfigfile(const char *file, const char *directory);
// The file in the directory, a "/" added when the directory does not end in
// one; a null or empty directory gives the file alone (the working directory).
std::string cfgFilePath(const char *directory, const std::string &file);
void closeconfigfile(FILE *stream);
// The configuration's own line reader over the shared cut: 0 a line, 1 no
// stream, 2 read error ("ERROR 6001"), 3 end of file.
int cfgreadline(FILE *stream);

// Block readers: 1 go on reading, 0 stop.
int readworkflowblock(FILE *stream, int skip);
int readroleblock(FILE *stream, int skip);
int readentityblock(FILE *stream, int skip);
int readprocessblock(FILE *stream, int wanted, int acceptdynamic);

Proc *cfgFindProc(int procid);
Proc *findproc(int procid);
Proc *cfgFindProc4Role(int roleid);
int findDPM(void);
Role *cfgFindRole(int roleid);
Role *findrole(int roleid);
Role *cfgFindRoleByName(const char *name);
Entity *cfgFindEntity(int entityid);

// 1 the first process, 2 a further one, 0 a procid already listed.
int cfgAddProc(Proc *proc);
int addproc(Proc *proc);
// 0 added, 1 no such role, 103 no memory.
int addproc2role(Proc *proc, int roleid);
void addrole(Role *role);
void cfgAddEntity(Entity *entity);
void cfgParseHosts(Proc *proc, const char *value);
Role *newrole(void);
Entity *newentity(void);
RoleProc *newroleproc(int procid);
char *strmove2(const char *text);
