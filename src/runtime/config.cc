/*
 * Reads the workflow configuration file into linked records and answers lookups on them. Each
 * public reader fills a CfgReader that says which kinds of block to keep; cfgread opens the file
 * and runs cfgreadfile, which hands the blocks to their block readers. cfgreadline cuts every line
 * into cfgkeyword and cfgvalue, which the block readers share. A kept block goes to the head of
 * its global list, or to workflowinfo. The workflow block must come first in the file, and
 * ThisProcPtr must be set before cfgReadRoles and cfgReadEntities can set ThisRole and ThisEntity.
 */
#include "runtime/config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "chartlib/error.h"
#include "chartlib/lineread.h"
#include "interpreter/dispatch.h"
#include "runtime/cmdynamic.h"
#include "runtime/svb.h"

// WorkflowType, WorkflowID and ThisProc: interpreter/workflow.cc.

WorkflowInfo *workflowinfo;
Proc *proclist;
Role *rolelist;
Entity *entitylist;
Proc *ThisProcPtr;
int ThisRole;
Role *ThisRolePtr;
int ThisEntity;
Entity *ThisEntityPtr;

// The configuration reader's own buffers, apart from the chart reader's.
static std::string cfgkeyword;
static std::string cfgvalue;
static std::string cfgRLBUF;

static const int CFG_VERSION = 2;

// Fatal duplicate of a workflow keyword.
static void cfgfatal(const char *msg)
{
    printf("%s", msg);
    fflush(stdout);
    cmExit(88);
}

// Text without leading digits gives 0, and "12abc" gives 12. The duplicate checks take 0 as not
// set yet, so an id line of 0 does not block a later one.
static int cfgatoi(const std::string &s) { return (int)strtol(s.c_str(), nullptr, 10); }

static bool kwis(const char *word) { return cfgkeyword == word; }

// A comment ("#" first, colon or not) or an empty line.
static bool cfgskipline(void)
{
    size_t p = 0;
    while (p < cfgRLBUF.size() && isspacechar(cfgRLBUF[p]))
        p++;
    return p == cfgRLBUF.size() || cfgRLBUF[p] == '#';
}

// The copy is on the heap and belongs to the record that takes it. Null, from a null text or lack
// of memory, leaves a field looking unset to the duplicate and completeness checks.
char *strmove2(const char *text)
{
    if (!text) {
        errprintf("\nstrmove(NULL) ignored\n");
        return nullptr;
    }
    char *copy = strdup(text);
    if (!copy)
        errprintf("\nstrmove(): out of memory\n");
    return copy;
}

std::string cfgFilePath(const char *directory, const std::string &file)
{
    std::string path = directory ? directory : "";
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + file;
}

FILE *openconfigfile(const char *file, const char *directory)
{
    char name[32];
    // A WorkflowType of 7 gives "WF7.config".
    snprintf(name, sizeof name, "WF%d.config", WorkflowType);
    // A null directory falls back to WFCONFIG; when that is unset too, the file is looked for in
    // the working directory.
    std::string path = cfgFilePath(directory ? directory : getenv("WFCONFIG"), file ? file : name);
    printf("\nLOAD CONFIGURATION FILE %s\n", path.c_str());
    FILE *stream = fopen(path.c_str(), "r");
    if (!stream) {
        int err = errno;
        printf("ERROR 6010 *** [opening %s, error was %d: %s]", path.c_str(), err, strerror(err));
    }
    return stream;
}

void closeconfigfile(FILE *stream)
{
    if (stream)
        fclose(stream);
}

// Each call replaces cfgRLBUF, and a line that was read replaces cfgkeyword and cfgvalue too, so a
// value needed later has to be copied first. At the end of the file and on an error no cut is
// made, and keyword and value keep the previous line's text.
int cfgreadline(FILE *stream)
{
    if (!stream)
        return 1;
    int r = readrawline(stream, cfgRLBUF);
    if (r == 2) {
        int err = errno;
        printf("ERROR 6001 *** [error was %d: %s]", err, strerror(err));
        return 2;
    }
    if (r == 3)
        return 3;
    cutkeywordline(cfgRLBUF, cfgkeyword, cfgvalue);
    return 0;
}

// A line without a colon, by the cut's rule: the colon is looked for from
// the second character after the leading white space.  End lines are kept.
static bool cfgnocolon(void)
{
    if (!cfgkeyword.empty())
        return false;
    size_t p = 0;
    while (p < cfgRLBUF.size() && isspacechar(cfgRLBUF[p]))
        p++;
    // Once the cut has left the keyword empty, ":abc" is searched from the "a", holds no further
    // colon and is skipped; a line of one character has nothing left to search and is skipped as
    // well.
    return p + 1 >= cfgRLBUF.size() || cfgRLBUF.find(':', p + 1) == std::string::npos;
}

// Next line of a block that counts: comments and lines without a colon are
// skipped; a line with a colon and nothing before it is a keyword line with
// an empty keyword.  0 a line, otherwise cfgreadline's end or error result.
static int cfgblockline(FILE *stream)
{
    for (;;) {
        int r = cfgreadline(stream);
        if (r != 0)
            return r;
        if (cfgskipline() || cfgnocolon())
            continue;
        return 0;
    }
}

// Reads lines up to the one whose keyword is endline, or the end of file.
static void cfgpassover(FILE *stream, const char *endline)
{
    // A read error ends the loop just as the end of the file does, and the caller is not told
    // which of them stopped it.
    while (cfgreadline(stream) == 0)
        if (cfgkeyword == endline)
            return;
}

// Only the first good workflow block of the process is kept: once workflowinfo is set, later
// readings of the file pass the block over and go on with 1. Duplicate entries end the process
// through cfgfatal, whereas an unknown keyword, a missing name or type, a too high version or an
// unfinished block gives 0.
int readworkflowblock(FILE *stream, int skip)
{
    if (skip || workflowinfo) {
        cfgpassover(stream, "end workflow");
        return 1;
    }
    WorkflowInfo *w = static_cast<WorkflowInfo *>(calloc(1, sizeof *w));
    if (!w) {
        fprintf(stderr, "\nreadworkflowblock(): out of memory for workflowptr\n");
        return 0;
    }
    int version = 1;
    bool complete = false, ok = true;
    while (ok && cfgblockline(stream) == 0) {
        if (kwis("end workflow")) {
            complete = true;
            break;
        }
        if (kwis("name")) {
            if (w->name)
                cfgfatal("ERROR 6031 *** \n");
            w->name = strmove2(cfgvalue.c_str());
        } else if (kwis("workaround")) {
            w->workaround = 1;
        } else if (kwis("type")) {
            if (w->type)
                cfgfatal("ERROR 6032 *** \n");
            w->type = cfgatoi(cfgvalue);
        } else if (kwis("rootproc")) {
            errprintf("\nreadworkflowblock(%s): obsolete keyword 'rootproc' ignored\n",
                      w->name ? w->name : "NULL");
        } else if (kwis("version")) {
            if (w->version)
                cfgfatal("ERROR 6036 *** \n");
            w->version = strmove2(cfgvalue.c_str());
        } else if (kwis("author") || kwis("creator") || kwis("partitioned")) {
            char **field = kwis("author") ? &w->author : kwis("creator") ? &w->creator : &w->partitioned;
            if (*field)
                cfgfatal("ERROR 6037 *** \n");
            *field = strmove2(cfgvalue.c_str());
        } else if (kwis("master")) {
            if (w->master)
                cfgfatal("ERROR 6034 *** \n");
            w->master = cfgatoi(cfgvalue);
        } else if (kwis("backup")) {
            if (w->backup)
                cfgfatal("ERROR 6035 *** \n");
            w->backup = cfgatoi(cfgvalue);
        } else if (kwis("configid")) {
            if (w->configid)
                cfgfatal("ERROR 6033 *** \n");
            w->configid = cfgatoi(cfgvalue);
        } else if (kwis("cfgversion")) {
            version = cfgatoi(cfgvalue);
        } else {
            printf("ERROR 6040 *** [keyword was %s]", cfgkeyword.c_str());
            ok = false;
        }
    }
    if (complete) {
        if (!w->name) {
            printf("ERROR 6038 *** \n");
            ok = false;
        }
        if (!w->type) {
            printf("ERROR 6039 *** \n");
            ok = false;
        }
        // With cfgversion 3 this prints version 3, expected 2, and refuses the block; a block
        // without that line counts as version 1 and passes.
        if (version > CFG_VERSION) {
            printf("wrong version %d of config file, expected %d\n", version, CFG_VERSION);
            ok = false;
        }
    }
    if (!complete || !ok) {
        free(w);  // its texts go with the process
        return 0;
    }
    // Set last, so workflowinfo never points at a block that failed its checks.
    workflowinfo = w;
    return 1;
}

// The zeroed memory matters: null texts and 0 ids mean not read yet.
Role *newrole(void) { return static_cast<Role *>(calloc(1, sizeof(Role))); }
Entity *newentity(void) { return static_cast<Entity *>(calloc(1, sizeof(Entity))); }

RoleProc *newroleproc(int procid)
{
    RoleProc *rp = static_cast<RoleProc *>(calloc(1, sizeof(RoleProc)));
    if (rp)
        rp->procid = procid;
    return rp;
}

// Takes over the record without looking for an equal roleid. cfgFindRole searches from the head,
// so of two roles with one id the one added last is found.
void addrole(Role *role)
{
    role->next = rolelist;
    rolelist = role;
}

void cfgAddEntity(Entity *entity)
{
    entity->next = entitylist;
    entitylist = entity;
}

// Fills a new role until its end line, then links it with addrole. A bad line, or the end of the
// file before "end role", leaves ok false: the record is freed, and the result 0 makes cfgreadfile
// stop, so the rest of the block need not be read over.
int readroleblock(FILE *stream, int skip)
{
    if (skip) {
        cfgpassover(stream, "end role");
        return 1;
    }
    Role *r = newrole();
    if (!r)
        return 0;
    bool ok = false;
    while (cfgblockline(stream) == 0) {
        if (kwis("end role")) {
            if (!r->name)
                printf("ERROR 6083 *** [roleid=%d]", r->roleid);
            else if (!r->roleid)
                printf("ERROR 6084 *** [roleid=%d]", r->roleid);
            else
                ok = true;
            break;
        }
        char **text = kwis("name") ? &r->name
                    : kwis("chart") ? &r->chart
                    : kwis("fgfile") ? &r->fgfile
                    : kwis("svbname") ? &r->svbname
                    : kwis("homedir") ? &r->homedir : nullptr;
        if (kwis("roleid")) {
            if (r->roleid) {
                printf("ERROR 6081 *** [roleid=%d]", r->roleid);
                break;
            }
            r->roleid = cfgatoi(cfgvalue);
        } else if (text) {
            if (*text) {
                printf(kwis("name") ? "ERROR 6080 *** [roleid=%d]" : "ERROR 6058 *** [roleid=%d]", r->roleid);
                break;
            }
            *text = strmove2(cfgvalue.c_str());
        } else {
            printf("ERROR 6082 *** [roleid=%d keyword=%s]", r->roleid, cfgkeyword.c_str());
            break;
        }
    }
    if (!ok) {
        free(r);
        return 0;
    }
    addrole(r);
    return 1;
}

int readentityblock(FILE *stream, int skip)
{
    if (skip) {
        cfgpassover(stream, "end entity");
        return 1;
    }
    Entity *e = newentity();
    if (!e)
        return 0;
    bool ok = false;
    while (cfgblockline(stream) == 0) {
        if (kwis("end entity")) {
            if (!e->name)
                printf("ERROR 6083 *** [entityid=%d]", e->entityid);
            else if (!e->entityid)
                printf("ERROR 6084 *** [entityid=%d]", e->entityid);
            else
                ok = true;
            break;
        }
        if (kwis("name")) {
            if (e->name) {
                printf("ERROR 6080 *** [entityid=%d]", e->entityid);
                break;
            }
            e->name = strmove2(cfgvalue.c_str());
        } else if (kwis("entityid")) {
            if (e->entityid) {
                printf("ERROR 6081 *** [entityid=%d]", e->entityid);
                break;
            }
            e->entityid = cfgatoi(cfgvalue);
        } else {
            printf("ERROR 6082 *** [entityid=%d keyword=%s]", e->entityid, cfgkeyword.c_str());
            break;
        }
    }
    if (!ok) {
        free(e);
        return 0;
    }
    cfgAddEntity(e);
    return 1;
}

// Commas and spaces both separate, in any number. "alpha, beta" puts alpha and then beta at the
// head, so the list reads beta, alpha. A further call adds to the same list. Without memory for a
// new node the hosts stored so far remain.
void cfgParseHosts(Proc *proc, const char *value)
{
    const char *p = value;
    while (*p) {
        while (*p == ',' || *p == ' ')
            p++;
        const char *start = p;
        while (*p && *p != ',' && *p != ' ')
            p++;
        if (p == start)
            break;  // empty parts are not stored
        HostName *h = static_cast<HostName *>(calloc(1, sizeof *h));
        if (!h)
            return;
        h->name = strndup(start, p - start);
        h->next = proc->hosts;
        proc->hosts = h;
    }
}

// The codes are all nonzero, because 0 in a process's type stands for no type read. DPM is a
// second spelling of SYSTEM and gives the same code.
static const struct {
    const char *text;
    int code;
} proctypes[] = {
    {"STATIC", PT_STATIC},   {"DYNAMIC", PT_DYNAMIC}, {"SYSTEM", PT_SYSTEM},
    {"DPM", PT_SYSTEM},      {"PERFMON", PT_PERFMON}, {"TUXADMIN", PT_TUXADMIN},
    {"HISTORYMANAGER", PT_HISTORYMANAGER},
};

// One keyword line of a process block; false when it fails the block.
static bool cfgprocline(Proc *p, int wanted)
{
    // Built on each call because it holds the addresses of this process's own fields. A field that
    // is not null has been read before, and dup is the message for that case.
    struct TextKey {
        const char *kw;
        char **field;
        const char *dup;
    } texts[] = {
        {"homedir", &p->homedir, "ERROR 6055 *** [process=%d]"},
        {"filename", &p->filename, "ERROR 6056 *** [process=%d]"},
        {"modname", &p->modname, "ERROR 6057 *** [process=%d]"},
        {"svbname", &p->svbname, "ERROR 6058 *** [process=%d]"},
        {"machinename", &p->machinename, "ERROR 6061 *** [process=%d]"},
        {"location", &p->location, "ERROR 6062 *** [process=%d]"},
        {"orgunit", &p->orgunit, "ERROR 6063 *** [process=%d]"},
        {"htmlfile", &p->htmlfile, "ERROR 6063 *** [process=%d]"},
        {"display", &p->display, "ERROR 6064 *** [process=%d]"},
    };
    for (auto &t : texts) {
        if (!kwis(t.kw))
            continue;
        if (*t.field) {
            printf(t.dup, p->procid);
            return false;
        }
        *t.field = strmove2(cfgvalue.c_str());
        return true;
    }
    if (kwis("name") || kwis("host")) {
        char **field = kwis("name") ? &p->name : &p->host;
        if (*field) {
            fprintf(stderr, "\nreadprocessblock(): double '%s' keyword\n", cfgkeyword.c_str());
            return false;
        }
        *field = strmove2(cfgvalue.c_str());
    } else if (kwis("type")) {
        if (p->type) {
            printf("ERROR 6059 *** [process=%d]", p->procid);
            return false;
        }
        for (auto &t : proctypes)
            if (cfgvalue == t.text)
                p->type = t.code;
        if (!p->type) {
            printf("ERROR 6060 *** [type=%s]", cfgvalue.c_str());
            return false;
        }
    } else if (kwis("procid") || kwis("entityid")) {
        int *field = kwis("procid") ? &p->procid : &p->entityid;
        if (*field) {
            printf("ERROR 6052 *** [process=%d]", p->procid);
            return false;
        }
        if (kwis("procid"))
            printf("\n%s=%s\n", cfgkeyword.c_str(), cfgvalue.c_str());
        *field = cfgatoi(cfgvalue);
    } else if (kwis("role")) {
        if (p->roleid) {
            printf("ERROR 6053 *** [process=%d]", p->procid);
            return false;
        }
        p->roleid = cfgatoi(cfgvalue);
        // Processes are linked to roles only when wanted is 0; cfgreadproc, which asks for one
        // procid, passes the role blocks over, so the role may not be in rolelist. The procid is
        // copied into the role's list here, so the procid line has to stand before the role line.
        if (wanted == 0 && addproc2role(p, p->roleid) == 1) {
            printf("ERROR 6054 *** [procid=%d roleid=%d]", p->procid, p->roleid);
            return false;
        }
    } else if (kwis("hosts")) {
        cfgParseHosts(p, cfgvalue.c_str());
    } else if (strcasecmp(cfgkeyword.c_str(), "workload") == 0) {
        // There is no duplicate test, as readprocessblock has already put in a default; the last
        // line counts.
        p->workload = cfgatoi(cfgvalue);
    } else if (strcasecmp(cfgkeyword.c_str(), "qspid") == 0) {
        p->qspid = cfgatoi(cfgvalue);
    } else {
        printf("ERROR 6065 *** [procid=%d keyword=%s]", p->procid, cfgkeyword.c_str());
        return false;
    }
    return true;
}

// The checks of a kept block; all that apply are printed.
static bool cfgcheckproc(const Proc *p)
{
    if (!p->name) {
        printf("ERROR 6066 *** [process=%d]", p->procid);
        return false;
    }
    bool ok = true;
    if (p->procid == 0) {
        printf("ERROR 6067 *** [process=%s]", p->name);
        ok = false;
    }
    if (p->type == 0) {
        printf("ERROR 6068 *** [process=%s]", p->name);
        ok = false;
    }
    // PT_SYSTEM processes, those written as DPM included, may go without a homedir.
    if (!p->homedir && p->type != PT_SYSTEM) {
        printf("ERROR 6069 *** [process=%s]", p->name);
        ok = false;
    }
    if (!p->host && !p->hosts && !p->location && !p->orgunit) {
        printf("ERROR 6070 *** [process=%s]", p->name);
        ok = false;
    }
    return ok;
}

// Reads one block into a new Proc and decides at its end whether to keep it. A block passed over
// gives 1 and the reading goes on; a kept block and a failed one both give 0, so cfgreadproc looks
// in the list to learn which it was.
int readprocessblock(FILE *stream, int wanted, int acceptdynamic)
{
    Proc *p = static_cast<Proc *>(calloc(1, sizeof *p));
    if (!p) {
        fprintf(stderr, "\nreadprocessblock(): out of memory for proc\n");
        return 0;
    }
    // Defaults for blocks without these lines, which overwrite them when present.
    p->qspid = 1;
    p->workload = 50;
    bool ok = false;
    while (cfgblockline(stream) == 0) {
        if (kwis("end process")) {
            ok = true;
            break;
        }
        if (!cfgprocline(p, wanted)) {
            // The rest of the block is read over, so that a block that is
            // passed over leaves the reader at the next block.
            cfgpassover(stream, "end process");
            break;
        }
    }
    // Decided on the fields read so far. With wanted 5 a block for 7 is passed over even when it
    // held an error, and so is one that failed before its procid line, since its procid is still
    // 0.
    bool passover = (wanted != 0 && p->procid != wanted) || (p->type == PT_DYNAMIC && !acceptdynamic);
    // passover is tested first, so cfgcheckproc prints nothing about blocks that are not wanted.
    if (passover || !ok || !cfgcheckproc(p)) {
        free(p);  // its texts and hosts go with the process
        return passover ? 1 : 0;
    }
    printf("add process %d to the proclist", p->procid);
    cfgAddProc(p);
    return 0;
}

// What a reader does with each kind of block.
enum { B_KEEP, B_PASS };
// One reader's choice of what to keep, handed unchanged from cfgread to cfgreadfile. A wanted of 0
// means every procid, and an acceptdyn of 0 passes PT_DYNAMIC blocks over.
struct CfgReader {
    int roles, entities;     // B_KEEP or B_PASS
    bool procs;              // false: pass over; true: readprocessblock
    int wanted, acceptdyn;   // for readprocessblock
    bool procreader;         // the error numbers of cfgReadProc
};

// Loops over the blocks while their readers return 1. Every other block has to follow the workflow
// block, and a second workflow block is an error. The end of the file leaves the result at 1,
// while a read error or an unknown block gives 0.
static int cfgreadfile(FILE *stream, const CfgReader &rd)
{
    bool seenworkflow = false;
    int result = 1;
    while (result == 1) {
        int r = cfgreadline(stream);
        if (r == 3)
            break;
        if (r != 0)
            return 0;
        // Only comments and empty lines are dropped here. A line without a colon is not, and
        // unless its keyword opens a block it is refused below.
        if (cfgskipline())
            continue;
        bool isworkflow = kwis("workflow"), isrole = kwis("role"), isentity = kwis("entity"),
             isprocess = kwis("process");
        if (isworkflow) {
            if (seenworkflow) {
                printf(rd.procreader ? "ERROR 6100 *** \n" : "ERROR 6090 *** \n");
                return 0;
            }
            seenworkflow = true;
            result = readworkflowblock(stream, 0);
        } else if (isrole || isentity || isprocess) {
            if (!seenworkflow) {
                printf(rd.procreader && !isentity ? "ERROR 6101 *** \n" : "ERROR 6091 *** \n");
                return 0;
            }
            // The block's opening line is already consumed, so each reader starts with the first
            // line inside the block.
            if (isrole)
                result = readroleblock(stream, rd.roles == B_PASS);
            else if (isentity)
                result = readentityblock(stream, rd.entities == B_PASS);
            else if (rd.procs)
                result = readprocessblock(stream, rd.wanted, rd.acceptdyn);
            else
                cfgpassover(stream, "end process");
        } else {
            printf(rd.procreader ? "ERROR 6102 *** [keyword=%s]" : "ERROR 6092 *** [keyword]%s]",
                   cfgkeyword.c_str());
            return 0;
        }
    }
    return result;
}

static int cfgread(const char *file, const char *directory, const CfgReader &rd)
{
    FILE *stream = openconfigfile(file, directory);
    if (!stream)
        return 1;
    int result = cfgreadfile(stream, rd);
    closeconfigfile(stream);
    return result;
}

// Reads the default file for its roles, then looks up this process's role among them. The process
// record has to be there already, since ThisRole comes from its roleid; with roleid 0 ThisRolePtr
// keeps its earlier value.
int cfgReadRoles(void)
{
    int result = cfgread(nullptr, nullptr, {B_KEEP, B_PASS, false, 0, 0, false});
    if (!ThisProcPtr) {
        errprintf("\ncfgReadRoles(): ThisProcPtr unset, can't set ThisRole\n");
        return result;
    }
    ThisRole = ThisProcPtr->roleid;
    if (ThisRole)
        ThisRolePtr = findrole(ThisRole);
    return result;
}

// The counterpart of cfgReadRoles for entities: role blocks are passed over, and the entityid in
// ThisProcPtr is looked up.
int cfgReadEntities(void)
{
    int result = cfgread(nullptr, nullptr, {B_PASS, B_KEEP, false, 0, 0, false});
    if (!ThisProcPtr) {
        errprintf("\ncfgReadEntities(): ThisProcPtr unset, can't set ThisEntity\n");
        return result;
    }
    ThisEntity = ThisProcPtr->entityid;
    if (ThisEntity)
        ThisEntityPtr = cfgFindEntity(ThisEntity);
    return result;
}

static int cfgreadproc(const char *directory, int procid, int mode)
{
    // The result is not used, because finding the process also gives 0; cfgFindProc below settles
    // whether it is listed.
    cfgread(nullptr, directory, {B_PASS, B_PASS, true, procid, 1, true});
    // For the process's own procid and for mode 1 the answer is 0 even when no block was found.
    if (procid == ThisProc || mode == 1)
        return 0;
    Proc *p = cfgFindProc(procid);
    if (!p)
        return 1;
    if (p->type == PT_SYSTEM || p->type == PT_PERFMON || p->type == PT_TUXADMIN)
        return 0;
    return readsvb(p);
}

int cfgReadProc(int procid, int mode) { return cfgreadproc(nullptr, procid, mode); }

int readdynamicproc(const char *directory, int procid, int mode)
{
    printf("readdynamicproc(%d,%d)\n", procid, mode);
    return cfgreadproc(directory, procid, mode);
}

// Dynamic processes are accepted here, unlike in readstaticconfig and cfgReadStaticProcs.
int cfgReadConfig(const char *file, const char *directory)
{
    return cfgread(file, directory, {B_KEEP, B_PASS, true, 0, 1, false});
}

int readstaticconfig(const char *file, const char *directory, int nosvb)
{
    int result = cfgread(file, directory, {B_KEEP, B_KEEP, true, 0, 0, false});
    // Done whatever the reading's result, unless nosvb is set.
    if (!nosvb)
        cfgMakeStaticSVB();
    return result;
}

int cfgReadStaticProcs(int nosvb)
{
    int result = cfgread(nullptr, nullptr, {B_KEEP, B_PASS, true, 0, 0, false});
    if (!nosvb)
        cfgMakeStaticSVB();
    return result;
}

Proc *cfgFindProc(int procid)
{
    for (Proc *p = proclist; p; p = p->next)
        if (p->procid == procid)
            return p;
    return nullptr;
}

Proc *findproc(int procid) { return cfgFindProc(procid); }

// Goes by the roleid in the processes, not by the role's procs list, and gives the one added last
// when several share the role.
Proc *cfgFindProc4Role(int roleid)
{
    for (Proc *p = proclist; p; p = p->next)
        if (p->roleid == roleid)
            return p;
    return nullptr;
}

// SYSTEM and DPM processes both match, having one code. 0 can stand for none, since cfgcheckproc
// refuses a procid of 0.
int findDPM(void)
{
    for (Proc *p = proclist; p; p = p->next)
        if (p->type == PT_SYSTEM)
            return p->procid;
    return 0;
}

Role *cfgFindRole(int roleid)
{
    for (Role *r = rolelist; r; r = r->next)
        if (r->roleid == roleid)
            return r;
    return nullptr;
}

Role *findrole(int roleid) { return cfgFindRole(roleid); }

Role *cfgFindRoleByName(const char *name)
{
    if (!name)
        return nullptr;
    for (Role *r = rolelist; r; r = r->next)
        if (r->name && strcasecmp(r->name, name) == 0)
            return r;
    return nullptr;
}

Entity *cfgFindEntity(int entityid)
{
    for (Entity *e = entitylist; e; e = e->next)
        if (e->entityid == entityid)
            return e;
    return nullptr;
}

static bool cfghasprocesses(void) { return proclist != nullptr; }

int cfgAddProc(Proc *proc)
{
    // siHasProcessList gets the function and not a result, so the answer follows proclist as it
    // stands at the time of the call.
    siHasProcessList = cfghasprocesses;
    // When the procid is taken, the list stays unchanged and the new record remains the caller's.
    Proc *old = cfgFindProc(proc->procid);
    if (old) {
        printf("ERROR 6020 *** [existing process=%s, new process=%s]", old->name ? old->name : "",
               proc->name ? proc->name : "");
        return 0;
    }
    int result = proclist ? 2 : 1;
    proc->next = proclist;
    proclist = proc;
    return result;
}

int addproc(Proc *proc) { return cfgAddProc(proc); }

// Stores the procid and not the process, and does not look for an earlier entry: a second call for
// the same pair adds another node. proccount goes up with each node, so it keeps step with the
// length of procs.
int addproc2role(Proc *proc, int roleid)
{
    Role *r = findrole(roleid);
    if (!r)
        return 1;
    RoleProc *rp = newroleproc(proc->procid);
    if (!rp)
        return 103;
    rp->next = r->procs;
    r->procs = rp;
    r->proccount++;
    return 0;
}
