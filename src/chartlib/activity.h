// Chart records, activity-chart, module-chart and data side, with the
// search-path, identifier-pair and layout records.  Same rules as chart.h.
#pragma once

#include <cstdint>

#include "chartlib/chart.h"

struct ActConnector;
struct DataFlow;
struct StructItem;

// ActivityType
enum {
    ACT_INTERNAL = 1, ACT_CONTROL = 2, ACT_EXTERNAL = 4, ACT_DIAGRAM = 8,
    ACT_BASIC = 32, ACT_DATA_STORE = 64
};
// Termination
enum { TM_PROCEDURE_LIKE = 1, TM_REACTIVE_CONTROLLED = 2, TM_REACTIVE_SELF = 4 };
// DataFlowType
enum { DF_ACT2ACT = 1, DF_ACT2CONN = 2, DF_CONN2ACT = 4, DF_CONN2CONN = 8 };
// ModuleType
enum { MT_SUBSYSTEM = 2, MT_EXTERNAL = 4, MT_DIAGRAM = 8 };
// ModulePurpose
enum { MP_REGULAR = 1 };
// DataitemKind (ParamKind continues it with 8, 9, 10)
enum {
    DK_NONE = 0, DK_CONDITION = 1, DK_EVENT = 2, DK_INTEGER = 3, DK_REAL = 4,
    DK_STRING = 5, DK_RECORD = 6, DK_INFOFLOW = 7
};
// DataChangeFlags (bits)
enum { DC_CHANGED = 1, DC_BECAME_TRUE = 2, DC_BECAME_FALSE = 4, DC_WRITTEN = 8 };
// Data type and data structure values
enum { DI_SINGLE = 1 };

struct AChart : Chart {
    Activity *topact;     // the DIAGRAM activity; owns the activity tree
    Arrow *arrows;        // owned raw arrows
    Activity *waiting;    // waiting for their parent, via next
    Activity *hostact;    // activity this chart was inserted into
    int flowcnt;
};

struct Activity {
    char *name;
    char *subchartname;
    Activity *son;
    Activity *next;       // sibling; also links the chart's waiting activities
    union {
        Activity *parent;
        char *parentname;  // owned copy while the activity waits for its parent
    };
    int number;
    int type;             // ActivityType
    int depth;            // the DIAGRAM activity keeps -1
    int termination;      // Termination
    char *minispec;
    Chart *subchart;      // owned only for a CONTROL activity
    AChart *homechart;
    DataFlow *outflows;   // via DataFlow::nextout
    DataFlow *scopeflows; // owned, via DataFlow::nextscope
    ActConnector *connectors;  // owned, newest first
    int incnt;
    int outcnt;
    State *state;         // corresponding state (X_ACT -> X_S)
    Activity *ctrlact;    // sub-activity of type CONTROL
    Gfx2Obj box;
    GfxPoint namepos;
    Module *role;
    char *implementedby;
    int flags;            // StateFlags
    Binding *bindings;    // owned
    int status;           // StatusBits
    int pstatus;
    siHook *hooks;        // owned
    siActivityCode *actcode;
    char *shortdesc;
};

struct ActConnector {
    char *name;
    Activity *parent;
    ActConnector *next;
    ActConnector *nextdepth;  // unused in activity charts
    ActConnector *prevdepth;
    int type;   // CN_DIAGRAM or CN_JUNCTION
    int depth;
    int number;
    DataFlow *outflows;
    char *diaglabel;
    GfxPoint pos;
    GfxPoint pos2;
};

struct DataFlow {
    void *source;      // Activity or ActConnector, as type says
    void *target;
    Activity *scope;   // owner
    DataFlow *nextout;
    DataFlow *nextscope;
    char *label;
    Dataitem *dataitem;
    int type;          // DataFlowType
    int number;
    Gfx1Obj gfx;
    GfxPoint labelpos;
    GfxArrowPt *bendpts;  // owned
};

struct MChart : Chart {
    Module *topmod;    // the DIAGRAM module; owns the module tree
    Module *waiting;   // via next
};

struct Module {
    char *name;
    Module *son;
    Module *next;
    union {
        Module *parent;
        char *parentname;  // owned copy while waiting
    };
    int number;
    int type;      // ModuleType
    int purpose;   // ModulePurpose
    int depth;
    MChart *subchart;
    MChart *homechart;
    AChart *descchart;  // owned ("described by")
    Gfx2Obj box;
    GfxPoint namepos;
};

// Value of a data item: byte 0/1 for conditions and events, 32-bit integer,
// double, or an owned text.
union DataValue {
    char b;
    int32_t i;
    double d;
    char *s;
};

struct Dataitem {
    Dataitem *next;    // list sorted by name
    int kind;          // DataitemKind
    char *name;
    int datatype;
    int datastruct;
    StructItem *members;  // owned (information flows)
    Item *definition;     // owned (conditions)
    DataValue value;      // empty after the constructor; set by the interpreter's init
    DataValue pvalue;     // pending value, empty after the constructor
    int changed;          // DataChangeFlags
    Chart *homechart;
    siHook *hooks;        // owned
};

struct StructItem {
    StructItem *next;
    char *name;
    Dataitem *dataitem;
};

struct SearchPath {
    SearchPath *next;
    char *dir;  // ends with "/"
};

struct LongIdent {
    LongIdent *next;
    char *longid;
    char *shortid;
};

// Layout records of the automatic layout.
struct TmpNode {
    TmpNode *next;
    char *name;
    int x, y, width, height;
    State *state;
    Activity *activity;
    int intnum;
    char *label;
};

struct TmpTrans {
    TmpTrans *next;
    int number;
    TmpNode *source;
    TmpNode *target;
    int kind;  // 1 transition, 2 data flow
    int visited;
    int reversed;
    int labelled;
};

struct TmpLayout {
    TmpNode *nodes;             // owned
    TmpTrans *edges;            // owned
    SChart *schart;
    AChart *achart;
    Transition *transitions;    // owned, via nextout
    DataFlow *dataflows;        // owned, via nextout
};

AChart *newachart(void);
Activity *newactivity(void);
ActConnector *newachartconn(void);
DataFlow *newdataflow(void);
MChart *newmchart(void);
Module *newmodule(void);
Dataitem *newdataitem(void);
StructItem *newstructitem(void);
SearchPath *newsearchpath(void);
LongIdent *newlongident(void);
TmpNode *newtmpnode(void);
TmpTrans *newtmptrans(void);
TmpLayout *newtmplayout(void);

void initachart(AChart *c);
void initactivity(Activity *a);
void initachartconn(ActConnector *c);
void initdataflow(DataFlow *d);
void initmchart(MChart *c);
void initmodule(Module *m);
void initdataitem(Dataitem *d);
void initstructitem(StructItem *s);
void initsearchpath(SearchPath *s);
void initlongident(LongIdent *l);
void inittmpnode(TmpNode *n);
void inittmptrans(TmpTrans *t);
void inittmplayout(TmpLayout *l);

void FreeAChart(AChart *c);  // the activity-chart parts, not the record
void FreeMChart(MChart *c);  // the module-chart parts, not the record
void FreeActivity(Activity *a);
void FreeActConnector(ActConnector *c);
void FreeDataFlow(DataFlow *d);
void FreeModule(Module *m);
void FreeDataitem(Dataitem *d);
void FreeStructItem(StructItem *s);
void FreeLongIdent(LongIdent *l);
void FreeTmpLayoutData(TmpLayout *l);  // the lists, not the record
void FreeTmpNode(TmpNode *n);
void FreeTmpTrans(TmpTrans *t);
void FreeTransitionFOL(Transition *t);
void FreeDataFlowFOL(DataFlow *d);
