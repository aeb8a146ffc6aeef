// Activity-chart and module-chart assembly: placement, waiting lists,
// sub-chart hand-over, data flows, leaf marks and the role assignment.
#include "chartlib/actchart.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/insert.h"
#include "chartlib/search.h"

namespace {

// Keeps a null name from reaching a %s conversion. The result is either the argument itself or a
// literal, so it must not be freed.
const char *nameof(const char *name) { return name ? name : "[no name]"; }

template <class T>
void appendson(T *parent, T *rec) {
    // Walking the link field instead of the record makes an empty son list and a filled one the
    // same case. Sons keep the order in which they were placed.
    T **link = &parent->son;
    while (*link) link = &(*link)->next;
    *link = rec;
}

// What the end line of an activity block does with a loaded sub-chart
// (trace: the end line writes its trace line).  Activities placed late
// from the waiting list get the same treatment without the trace, so that
// a late GENERIC instance is also bound to its parameters.
void handoversubchart(AChart *chart, Activity *a, bool trace) {
    Chart *sub = a->subchart;
    if (!sub) return;
    // The control branch comes first and returns: a control activity's chart is linked to the
    // parent and to the chart's list, while the insertions further down are for activity charts.
    if (a->type == ACT_CONTROL) {
        if (a->parent) a->parent->ctrlact = a;
        if (trace)
            printf("added ctrlac pointer (source=%s, target=%s)\n",
                   a->parent && a->parent->name ? a->parent->name : "(unset)", a->name ? a->name : "(unset)");
        // The sub-chart's next pointer is overwritten here, so it must not be on another list at
        // this point.
        sub->next = chart->subcharts;
        chart->subcharts = sub;
        if ((a->flags & SF_GENERIC) && sub->type == CT_STATECHART) {
            remapschart(a->bindings, static_cast<SChart *>(sub));
            // Clearing the flag records that the parameters are bound, so code testing it later
            // does not bind them again.
            a->flags &= ~SF_GENERIC;
        }
        return;
    }
    // This test guards the two static casts below; only past it is the sub-chart known to be an
    // AChart.
    if (sub->type != CT_ACTIVITY_CHART) {
        errprintf("\nreadactivityblock(%s): unexpected subchart ignored\n", nameof(a->name));
        return;
    }
    // If both flags are set, SF_OFFPAGE wins and SF_GENERIC stays set. With neither flag the
    // sub-chart stays attached to the activity and nothing is inserted.
    if (a->flags & SF_OFFPAGE) {
        insertachart(static_cast<AChart *>(sub), chart, a);
        a->flags &= ~SF_OFFPAGE;
    } else if (a->flags & SF_GENERIC) {
        insertgenachart(static_cast<AChart *>(sub), chart, a);
        a->flags &= ~SF_GENERIC;
    }
}

void releasename(char *&name) {
    if (name) Free("free", &name, __LINE__);
    name = nullptr;
}

// The DIAGRAM record becomes the chart's top; any other one is appended
// after its parent's last son.
template <class C, class R>
int addtotree(C *chart, R *rec, R *&top, bool diagram, const char *twodiagrams) {
    if (diagram) {
        // A second DIAGRAM is refused before anything is written, so the first top stays and the
        // caller still owns the record.
        if (top) {
            errprintf("%s", twodiagrams);
            return 0;
        }
        top = rec;
        rec->homechart = chart;
        return 1;
    }
    if (!rec->parent) {
        printf("!NO PARENT!!!\n");
        return 0;
    }
    // A record coming from consumewaiting still points to its former neighbour in the waiting
    // list. Without this reset, appending it would drag the rest of that list into the tree.
    rec->next = nullptr;
    appendson(rec->parent, rec);
    rec->homechart = chart;
    return 1;
}

// One pass over a waiting list: every record whose parent is found now is
// given its parent and depth and placed; the number placed.  A record that
// cannot be placed (its placement wrote why) is released.
template <class C, class R, class P>
int consumewaiting(C *chart, R *&waiting, R *(*find)(C *, const char *), P place,
                   const char *lonely, void (*release)(R *)) {
    // A record placed in this pass can serve as parent for later records of the same pass, but not
    // for earlier ones. If the list holds LEAF, MID, ROOT, each the son of the next, and only
    // ROOT's parent is in the tree, the first pass places ROOT, the second MID and the third LEAF.
    // In the opposite order one pass places all three. A result of 0 means that another pass would
    // bring nothing new.
    int placed = 0;
    R **link = &waiting;
    while (*link) {
        R *rec = *link;
        if (!rec->parentname) {
            errprintf(lonely, nameof(rec->name));
            *link = rec->next;
            // FreeActivity and FreeModule follow the next chain, so the record is cut off first;
            // otherwise the rest of the waiting list would be freed with it.
            rec->next = nullptr;
            release(rec);
            continue;
        }
        R *parent = find(chart, rec->parentname);
        if (!parent) {
            // The record stays on the list and the link moves past it. In the other branches the
            // link stands still, because it already leads to the following record.
            link = &rec->next;
            continue;
        }
        *link = rec->next;
        releasename(rec->parentname);
        // The parent must be set before the placement runs, since addtotree refuses a record
        // without one. A parent at depth 2 gives depth 3.
        rec->parent = parent;
        rec->depth = parent->depth + 1;
        if (!place(chart, rec)) {
            rec->next = nullptr;
            release(rec);
            continue;
        }
        placed++;
    }
    return placed;
}

}  // namespace

int placeactivity(AChart *chart, Activity *a) {
    if (!add_activity(chart, a)) return 0;
    // The hand-over waits until the activity is in the tree, so a refused one changes neither the
    // parent's control pointer nor the chart's sub-chart list.
    handoversubchart(chart, a, true);
    return 1;
}

namespace {

int placelateactivity(AChart *chart, Activity *a) {
    if (!add_activity(chart, a)) return 0;
    handoversubchart(chart, a, false);
    return 1;
}

}  // namespace

int add_activity(AChart *chart, Activity *a) {
    return addtotree(chart, a, chart->topact, a->type == ACT_DIAGRAM,
                     "\nadd_activity(): more than one DIAGRAM activity\n");
}

int consumeactivitylist(AChart *chart) {
    return consumewaiting(chart, chart->waiting, search_activity, placelateactivity,
                          "\nconsumeactivitylist(): lonely activity '%s' without parent - internal problem\n",
                          FreeActivity);
}

int add_achartconn(AChart *chart, ActConnector *c) {
    (void)chart;
    if (!c->parent) {
        errprintf("\nadd_achartconn(): lonely connector '%s'\n", nameof(c->name));
        return 0;
    }
    // New connectors go to the front, so this list runs in reverse order of placing, unlike the
    // sons, which are appended.
    c->next = c->parent->connectors;
    c->parent->connectors = c;
    return 1;
}

namespace {

// At most one of the two pointers is set, because findend looks for a connector only when no
// activity has the name. The scope search starts from owner(): the activity itself, or the parent
// of the connector.
struct FlowEnd {
    Activity *act = nullptr;
    ActConnector *conn = nullptr;
    Activity *owner() const { return act ? act : conn ? conn->parent : nullptr; }
    bool found() const { return act || conn; }
};

FlowEnd findend(AChart *chart, const char *name) {
    FlowEnd e;
    e.act = search_activity(chart, name);
    if (!e.act) e.conn = search_achartconn(chart, name);
    return e;
}

// The arrow's geometry goes to the flow, and its label names the flow's
// data item; the flow's own label text stays empty.
void handoverarrow(AChart *chart, Arrow *ar, DataFlow *f) {
    f->gfx = ar->gfx;
    f->labelpos = ar->labelpos;
    f->bendpts = ar->bendpts;
    // The bend points now belong to the flow and are released with it. Clearing the arrow's
    // pointer keeps the two records from owning the same list.
    ar->bendpts = nullptr;
    if (!ar->label) return;
    f->dataitem = search_dataitem(chart, ar->label);
    if (!f->dataitem) errprintf("\ncomsumeactarrowlist(): dataitem %s not found\n", ar->label);
}

}  // namespace

// A resolved arrow becomes a flow on two lists: the outflows of its source and the scopeflows of
// an enclosing activity. Ends are looked up by name, so activities and connectors must be placed
// beforehand. The arrows stay on the chart, and a second call would make the flows again.
int consumeactarrowlist(AChart *chart) {
    for (Arrow *ar = chart->arrows; ar; ar = ar->next) {
        DataFlow *f = newdataflow();
        if (!f) {
            errprintf("\nconsumeactarrowlist(): out of memory for trans\n");
            return 0;
        }
        // The number is taken before the ends are known, so a dropped arrow leaves a gap. With
        // flowcnt at 4 and the second of three arrows unresolved, the kept flows get 5 and 7.
        f->number = ++chart->flowcnt;
        FlowEnd src = findend(chart, ar->source);
        FlowEnd dst = findend(chart, ar->target);
        if (!src.found()) errprintf("\nconsumeactarrowlist(): source '%s' not found\n", nameof(ar->source));
        if (!dst.found()) errprintf("\nconsumeactarrowlist(): target '%s' not found\n", nameof(ar->target));
        if (!src.found() || !dst.found()) {
            // The record would belong to nothing.
            handoverarrow(chart, ar, f);
            // The flow is on no list yet and its nextscope is still null from initdataflow, so
            // this releases just the one record, together with the bend points it has taken over.
            FreeDataFlow(f);
            continue;
        }
        const char *warn = nullptr;
        if (src.act && dst.act) {
            f->type = DF_ACT2ACT;
        } else if (src.act) {
            f->type = DF_ACT2CONN;
            warn = "\nWarning: ACT2CONN dataflow %s-->%s should not be there\n";
        } else if (dst.act) {
            f->type = DF_CONN2ACT;
            warn = "\nWarning: CONN2ACT dataflow %s-->%s should not be there\n";
        } else {
            f->type = DF_CONN2CONN;
            warn = "\nWarning: CONN2CONN dataflow %s-->%s should not be there\n";
        }
        // Both ends are stored as untyped pointers. The flow's type is what tells a reader whether
        // to cast to Activity or ActConnector, so the two must be kept in step.
        f->source = src.act ? static_cast<void *>(src.act) : static_cast<void *>(src.conn);
        f->target = dst.act ? static_cast<void *>(dst.act) : static_cast<void *>(dst.conn);
        DataFlow **out = src.act ? &src.act->outflows : &src.conn->outflows;
        f->nextout = *out;
        *out = f;

        Activity *scope = search_common_ancestor_act(src.owner(), dst.owner());
        // If the ancestor found has no sons, as when a leaf's flow returns to itself and the
        // search yields that leaf, its parent becomes the scope. A missing parent leads into the
        // branch below.
        if (scope && f->type == DF_ACT2ACT && !scope->son) scope = scope->parent;
        if (!scope) {
            handoverarrow(chart, ar, f);
            // A flow between two connectors may lack a scope: it stays on its source's outflows
            // and the loop goes on. Any other type ends the call with 0, leaving later arrows
            // unconverted.
            if (f->type == DF_CONN2CONN) continue;
            errprintf("\nconsumeactarrowlist(): ancestor not found for (%s,%s)\n", nameof(ar->source),
                      nameof(ar->target));
            return 0;
        }
        f->scope = scope;
        f->nextscope = scope->scopeflows;
        scope->scopeflows = f;
        if (warn) errprintf(warn, nameof(ar->source), nameof(ar->target));
        handoverarrow(chart, ar, f);
    }
    return 1;
}

namespace {

void basicwalk(Activity *a) {
    for (; a; a = a->next) {
        // Other types keep their type, and their sons are not visited. Run this only after all
        // sons are placed, or a container that is still empty would be marked as a leaf.
        if (a->type != ACT_INTERNAL && a->type != ACT_DIAGRAM) continue;
        if (a->son)
            basicwalk(a->son);
        else
            a->type = ACT_BASIC;
    }
}

}  // namespace

void makebasicactivities(AChart *chart) { basicwalk(chart->topact); }

int add_module(MChart *chart, Module *m) {
    return addtotree(chart, m, chart->topmod, m->type == MT_DIAGRAM,
                     "\nadd_module(): more than one DIAGRAM module\n");
}

namespace {

// A module placed late also gets its module chart inserted, and its
// describing activity chart joins the module chart's sub-charts.
int placelatemodule(MChart *chart, Module *m) {
    if (!add_module(chart, m)) return 0;
    if (m->subchart) insertmchart(m->subchart, chart, m);
    if (m->descchart) {
        m->descchart->next = chart->subcharts;
        chart->subcharts = m->descchart;
    }
    return 1;
}

}  // namespace

int consumemodulelist(MChart *chart) {
    return consumewaiting(chart, chart->waiting, search_module, placelatemodule,
                          "\nconsumemodulelist(): lonely module '%s' without parent - internal problem\n",
                          FreeModule);
}

namespace {

void rolewalk(Module *top, Activity *a, Module *fatherrole) {
    for (; a; a = a->next) {
        if (a->role) return;  // matched before: this part of the tree is done
        // A father's role is binding: if it is PUMP and the son names VALVE, the message is
        // written and the son still gets PUMP. The son's own implementedby decides only when the
        // father has no role.
        if (fatherrole) {
            if (a->implementedby) {
                if (!fatherrole->name || strcmp(a->implementedby, fatherrole->name) != 0)
                    errprintf("\nmatchactivities(): Activity %s is implemented by %s, while its father is "
                              "implemented by %s\n",
                              nameof(a->name), a->implementedby, nameof(fatherrole->name));
            } else if (verbose) {
                errprintf("!");
            }
            a->role = fatherrole;
        } else if (a->implementedby) {
            a->role = search_module_down(top, a->implementedby);
            if (!a->role) errprintf("\nmatchactivities(): Module %s not found\n", a->implementedby);
        }
        rolewalk(top, a->son, a->role);
        // The states are matched after the sons because statewalk copies roles from the activities
        // below; earlier, those roles would still be unset.
        if (a->ctrlact) matchactivitystates(a);
    }
}

void modulewalk(Module *m) {
    for (; m; m = m->next) {
        if (m->descchart) matchactivities(m, m->descchart);
        modulewalk(m->son);
    }
}

// A state X_S stands for the activity X_ACT.
std::string pairedactivity(const char *statename) {
    size_t n = statename ? strlen(statename) : 0;
    if (n < 2 || strcmp(statename + n - 2, "_S") != 0) return std::string();
    // Keeping n - 1 characters retains the underscore: LAMP_S has n = 6, the first five characters
    // are LAMP_, and the result is LAMP_ACT.
    return std::string(statename, n - 1) + "ACT";
}

void statewalk(Activity *a, State *s) {
    for (; s; s = s->next) {
        std::string want = pairedactivity(s->name);
        if (!want.empty()) {
            Activity *pa = search_activity_down(a, want.c_str());
            if (pa) {
                pa->state = s;
                s->activity = pa;
                // The activity's role may be null. The state then goes on to the derivation from
                // its sons below, like a state without a paired activity.
                s->role = pa->role;
            } else {
                errprintf("\nmatchactivitystates(): corresponding activity %s not found for state %s\n",
                          want.c_str(), s->name);
            }
        }
        // Sons come first because an OR-state takes over the role of its default son, which must
        // be settled by then. Through nested OR-states a role thus climbs from the innermost one
        // outward.
        statewalk(a, s->son);
        if (s->role) continue;
        if (s->type == ST_OR) {
            if (s->defaultson)
                s->role = s->defaultson->role;
            else
                printf("\nmatchactivitystates(): OR-State without a default state: %s\n", nameof(s->name));
        } else if (s->type == ST_AND) {
            Module *cur = nullptr;
            for (State *son = s->son; son; son = son->next) {
                if (cur && son->role != cur) break;
                cur = son->role;
            }
            s->role = cur;
        }
    }
}

}  // namespace

void matchactivityroles(MChart *chart) {
    if (chart->topmod) modulewalk(chart->topmod->son);
}

void matchactivities(Module *m, AChart *chart) {
    if (chart && chart->topact) rolewalk(m, chart->topact->son, nullptr);
}

void matchactivitystates(Activity *a) {
    Activity *ctrl = a->ctrlact;
    // This guards the cast to SChart below. Without a statechart the states stay unmatched and
    // only the message is written.
    if (!ctrl || !ctrl->subchart || ctrl->subchart->type != CT_STATECHART) {
        errprintf("\nmatchactivitystates(): missing statechart for ctrlac %s\n", ctrl ? nameof(ctrl->name) : "[none]");
        return;
    }
    statewalk(a, static_cast<SChart *>(ctrl->subchart)->topstate);
}

namespace {

// Only the start of the name counts: DESKTOP2 matches, MYDESKTOP does not.
bool formgenpatched(const char *name) {
    return name && (strncmp(name, "DESKTOP", 7) == 0 || strncmp(name, "ACTORS", 6) == 0);
}

void patchwalk(Activity *a) {
    Activity **link = &a->son;
    while (*link) {
        // After a removal the link stays where it is, so two matching neighbours both go. The
        // recursion below sees only the remaining sons, so whatever hangs under a removed activity
        // leaves the tree with it.
        if (formgenpatched((*link)->name))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    for (Activity *s = a->son; s; s = s->next) patchwalk(s);
}

}  // namespace

void beFormgenPatchAC(AChart *chart) {
    if (chart && chart->type == CT_ACTIVITY_CHART && chart->topact) patchwalk(chart->topact);
}
