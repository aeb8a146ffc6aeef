// Activity-chart, module-chart and data records: constructors, init and
// release.
#include "chartlib/activity.h"

#include <cstring>

#include "chartlib/records.h"

void initachart(AChart *c) {
    // The memset must come first; after initchart it would wipe what that call and the type
    // assignment have set.
    memset(c, 0, sizeof *c);
    initchart(c);
    c->type = CT_ACTIVITY_CHART;
}

void initactivity(Activity *a) {
    memset(a, 0, sizeof *a);
    // Zero could be read as a real level, so the depth starts at -1 until placement supplies one;
    // consumewaiting writes the parent's depth plus one.
    a->depth = -1;
    initgfx2obj(&a->box);
    initgfxpoint(&a->namepos);
}

void initachartconn(ActConnector *c) {
    memset(c, 0, sizeof *c);
    c->depth = -1;
    initgfxpoint(&c->pos);
    initgfxpoint(&c->pos2);
}

void initdataflow(DataFlow *d) {
    // Clearing both link fields matters: the release functions follow them, so a flow not yet on
    // any list can be freed alone.
    memset(d, 0, sizeof *d);
    initgfx1obj(&d->gfx);
    initgfxpoint(&d->labelpos);
}

void initmchart(MChart *c) {
    memset(c, 0, sizeof *c);
    initchart(c);
    c->type = CT_MODULE_CHART;
}

void initmodule(Module *m) {
    memset(m, 0, sizeof *m);
    m->depth = -1;
    initgfx2obj(&m->box);
    initgfxpoint(&m->namepos);
}

// The value fields are left alone: the interpreter clears them at start.
void initdataitem(Dataitem *d) {
    // There is no memset here, unlike in the other init functions. A field added to Dataitem needs
    // its own line, or it is left untouched.
    d->next = nullptr;
    d->kind = DK_NONE;
    d->name = nullptr;
    d->datatype = 0;
    d->datastruct = 0;
    d->members = nullptr;
    d->definition = nullptr;
    d->value.s = nullptr;  // no text to release before the first write
    d->pvalue.s = nullptr;
    d->changed = 0;
    d->homechart = nullptr;
    d->hooks = nullptr;
}

void initstructitem(StructItem *s) { memset(s, 0, sizeof *s); }
void initsearchpath(SearchPath *s) { memset(s, 0, sizeof *s); }
void initlongident(LongIdent *l) { memset(l, 0, sizeof *l); }
void inittmpnode(TmpNode *n) { memset(n, 0, sizeof *n); }
void inittmptrans(TmpTrans *t) { memset(t, 0, sizeof *t); }
void inittmplayout(TmpLayout *l) { memset(l, 0, sizeof *l); }

// The functions from here to newtmplayout differ only in the init function and the message they
// hand to recnew. Callers have to test for null, as consumeactarrowlist does.
AChart *newachart(void) { return recnew(initachart, "\nnewachart(): out of memory\n", __LINE__); }
Activity *newactivity(void) {
    return recnew(initactivity, "\nnewactivity(): out of memory\n", __LINE__);
}
ActConnector *newachartconn(void) {
    return recnew(initachartconn, "\nnewachartconn(): out of memory\n", __LINE__);
}
DataFlow *newdataflow(void) {
    return recnew(initdataflow, "\nnewdataflow(): out of memory\n", __LINE__);
}
MChart *newmchart(void) { return recnew(initmchart, "\nnewmchart(): out of memory\n", __LINE__); }
Module *newmodule(void) { return recnew(initmodule, "\nnewmodule(): out of memory\n", __LINE__); }
Dataitem *newdataitem(void) {
    return recnew(initdataitem, "\nnewdataitem(): out of memory\n", __LINE__);
}
StructItem *newstructitem(void) {
    return recnew(initstructitem, "\nnewstructitem(): out of memory\n", __LINE__);
}
SearchPath *newsearchpath(void) {
    return recnew(initsearchpath, "\nnewsearchpath(): out of memory\n", __LINE__);
}
LongIdent *newlongident(void) {
    return recnew(initlongident, "\nnewlongident(): out of memory\n", __LINE__);
}
TmpNode *newtmpnode(void) { return recnew(inittmpnode, "\nnewtmpnode(): out of memory\n", __LINE__); }
TmpTrans *newtmptrans(void) {
    return recnew(inittmptrans, "\nnewtmptrans(): out of meomory\n", __LINE__);
}
TmpLayout *newtmplayout(void) {
    return recnew(inittmplayout, "\nnewtmplayout(): out of memory\n", __LINE__);
}

// Releases what hangs on the chart, not the chart record itself. Connectors and scoped flows go
// along with their activities.
void FreeAChart(AChart *c) {
    freechain(c->topact, FreeActivity);
    freechain(c->arrows, FreeArrow);
}

void FreeMChart(MChart *c) { freechain(c->topmod, FreeModule); }

// Releases the record and all its following siblings, then their sons by recursion. To free a
// single activity, set its next to null first, as consumewaiting does.
void FreeActivity(Activity *a) {
    while (a) {
        Activity *next = a->next;
        recfree(a->name, __LINE__);
        recfree(a->subchartname, __LINE__);
        recfree(a->minispec, __LINE__);
        recfree(a->implementedby, __LINE__);
        recfree(a->shortdesc, __LINE__);
        // A flow can be on its source's outflows as well as on a scope's list. Releasing through
        // the scope list alone keeps it from being freed twice.
        freechain(a->scopeflows, FreeDataFlow);
        freechain(a->connectors, FreeActConnector);
        freechain(a->bindings, FreeBinding);
        freechain(a->hooks, FreeHook);
        // Only a control activity owns its statechart; other sub-charts are
        // references into the loaded chart set.
        if (a->type == ACT_CONTROL) freechain(a->subchart, FreeChart);
        freechain(a->son, FreeActivity);
        // The next pointer was saved at the top of the loop because the record cannot be read
        // after this call.
        Free("free", &a, __LINE__);
        a = next;
    }
}

// The outflows are not touched here, since FreeActivity releases flows through their scope.
void FreeActConnector(ActConnector *c) {
    while (c) {
        ActConnector *next = c->next;
        recfree(c->name, __LINE__);
        recfree(c->diaglabel, __LINE__);
        Free("free", &c, __LINE__);
        c = next;
    }
}

namespace {

// The link field is a template argument because a flow carries two chains. It must be the one the
// given list is built on; the other would lead off into unrelated flows.
template <DataFlow *DataFlow::*Link>
void freedataflows(DataFlow *d) {
    while (d) {
        DataFlow *next = d->*Link;
        recfree(d->label, __LINE__);
        freechain(d->bendpts, FreeGfxArrowPt);
        Free("free", &d, __LINE__);
        d = next;
    }
}

}  // namespace

void FreeDataFlow(DataFlow *d) { freedataflows<&DataFlow::nextscope>(d); }
// For lists chained through nextout, such as an activity's outflows. Each flow is released
// completely, so no scope list may still refer to it.
void FreeDataFlowFOL(DataFlow *d) { freedataflows<&DataFlow::nextout>(d); }

// Like FreeActivity, this takes the following siblings too, so a single module must be detached
// first.
void FreeModule(Module *m) {
    while (m) {
        Module *next = m->next;
        recfree(m->name, __LINE__);
        freechain(static_cast<Chart *>(m->descchart), FreeChart);
        freechain(m->son, FreeModule);
        Free("free", &m, __LINE__);
        m = next;
    }
}

void FreeDataitem(Dataitem *d) {
    while (d) {
        Dataitem *next = d->next;
        recfree(d->name, __LINE__);
        freechain(d->hooks, FreeHook);
        // The members are owned by the item, so their names and records go with it.
        freechain(d->members, FreeStructItem);
        Free("free", &d, __LINE__);
        d = next;
    }
}

void FreeStructItem(StructItem *s) {
    while (s) {
        StructItem *next = s->next;
        recfree(s->name, __LINE__);
        Free("free", &s, __LINE__);
        s = next;
    }
}

// Both strings are released separately, so longid and shortid must never share one text.
void FreeLongIdent(LongIdent *l) {
    while (l) {
        LongIdent *next = l->next;
        recfree(l->longid, __LINE__);
        recfree(l->shortid, __LINE__);
        Free("free", &l, __LINE__);
        l = next;
    }
}

// Empties the four lists but leaves the layout record and its pointers to the caller. The flows
// must be chained through nextout, as FreeDataFlowFOL follows that link.
void FreeTmpLayoutData(TmpLayout *l) {
    freechain(l->nodes, FreeTmpNode);
    freechain(l->edges, FreeTmpTrans);
    freechain(l->transitions, FreeTransitionFOL);
    freechain(l->dataflows, FreeDataFlowFOL);
}

void FreeTmpNode(TmpNode *n) {
    while (n) {
        TmpNode *next = n->next;
        recfree(n->name, __LINE__);
        recfree(n->label, __LINE__);
        Free("free", &n, __LINE__);
        n = next;
    }
}

// Only the records themselves are released; whatever a TmpTrans points to stays untouched.
void FreeTmpTrans(TmpTrans *t) {
    while (t) {
        TmpTrans *next = t->next;
        Free("free", &t, __LINE__);
        t = next;
    }
}
