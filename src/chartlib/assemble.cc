// Statechart assembly: states and connectors into the state tree and the
// level lists, waiting states, data items in name order, and the passes
// that finish a statechart.
#include <cstdio>
#include <cstring>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/readindex.h"
#include "chartlib/reader.h"
#include "chartlib/insert.h"

// Builds the state tree of a statechart and, beside it, lists that hold the states or connectors
// of one depth. add_state and add_connector link a record both into its parent's chain and into
// its level list, while states whose parent is not known yet wait until consumestatelist finds it.
// The passes at the end work on the finished tree: they mark leaves as basic and parents of
// control states, and buildchartsize copies the top element's box to a chart of whichever type.
StateLevel *getstatelevel(SChart *chart, int depth) {
    if (!chart->statelevels) {
        if (depth != 0) {
            errprintf("\ngetstatelevel(): statelevelroot undefined while looking for deep level");
            return nullptr;
        }
        StateLevel *root = newstatelevel();
        if (!root) return nullptr;
        root->depth = 0;
        chart->statelevels = root;
        return root;
    }
    StateLevel *l = chart->statelevels, *deepest = l;
    for (; l; l = l->next) {
        if (l->depth == depth) return l;
        deepest = l;
    }
    // Levels are made one by one, so a parent's level has to exist first. With levels 0 and 1
    // present, depth 2 is appended, but depth 3 is refused because 1 < 3 - 1.
    if (deepest->depth < depth - 1 || depth < 0) {
        errprintf("\ngetstatelevel(): can't create more than one level at once [requested %d, found only %d]\n",
                  depth, deepest->depth);
        return nullptr;
    }
    StateLevel *n = newstatelevel();
    if (!n) return nullptr;
    n->depth = depth;
    n->prev = deepest;
    deepest->next = n;
    return n;
}

// Unlike getstatelevel, this fills in every missing level on the way: with no levels yet, depth 2
// creates levels 0, 1 and 2. If an allocation fails, the levels made before it stay linked.
ConnLevel *getconnlevel(SChart *chart, int depth) {
    if (depth < 0) return nullptr;
    ConnLevel **pp = &chart->connlevels, *prev = nullptr;
    for (int d = 0;; d++) {
        if (!*pp) {
            ConnLevel *n = newconnlevel();
            if (!n) return nullptr;
            n->prev = prev;
            *pp = n;
        }
        if (d == depth) return *pp;
        prev = *pp;
        pp = &(*pp)->next;
    }
}

// Links rec into a doubly linked level list right after prev, or at its
// front when prev is null.
template <class T>
static void levelinsert(T **first, T *prev, T *rec) {
    if (prev) {
        rec->nextdepth = prev->nextdepth;
        rec->prevdepth = prev;
        if (prev->nextdepth) prev->nextdepth->prevdepth = rec;
        prev->nextdepth = rec;
    } else {
        rec->nextdepth = *first;
        rec->prevdepth = nullptr;
        if (*first) (*first)->prevdepth = rec;
        *first = rec;
    }
}

// Needs parent and depth set, except for the DIAGRAM state. Each failure returns before the state
// is linked anywhere, so the caller still owns it and must free it.
int add_state(SChart *chart, State *state) {
    if (state->type == ST_DIAGRAM) {
        if (chart->topstate) {
            errprintf("\nadd_state(): more than one DIAGRAM state\n");
            return 0;
        }
        StateLevel *root = getstatelevel(chart, 0);
        if (!root) return 0;
        chart->topstate = state;
        levelinsert(&root->first, static_cast<State *>(nullptr), state);
        state->homechart = chart;
        ri_placestate(chart, state);
        return 1;
    }
    if (!state->parent) {
        printf("!NO PARENT!!!\n");
        return 0;
    }
    StateLevel *level = getstatelevel(chart, state->depth);
    if (!level) return 0;
    State *parent = state->parent;
    // A state from the waiting list still points to the next waiting one here; as the newest son
    // it has to end the chain.
    state->next = nullptr;
    // Sons of one parent stay side by side in the level list, and a first son opens its family at
    // the front. Adding a1 under A, b1 under B, then a2 under A gives b1, a1, a2.
    if (parent->son) {
        State *last = ri_lastson(chart, parent);
        last->next = state;
        levelinsert(&level->first, last, state);
    } else {
        parent->son = state;
        levelinsert(&level->first, static_cast<State *>(nullptr), state);
    }
    state->homechart = chart;
    ri_placestate(chart, state);
    return 1;
}

// Makes a single pass and returns how many states it placed. A state listed ahead of its own
// parent is passed over and stays waiting, so another pass is worthwhile as long as the result is
// above 0.
int consumestatelist(SChart *chart) {
    int placed = 0;
    State **pp = &chart->waiting;
    while (State *s = *pp) {
        if (!s->parentname) {
            errprintf("\nconsumestatelist(): lonely state '%s' without parent - internal problem\n", shown(s->name));
            *pp = s->next;
            s->next = nullptr;
            FreeState(s);
            continue;
        }
        State *parent = ri_state(chart, s->parentname);
        if (!parent) {
            // Only a state that stays moves the link pointer; the other branches unlink the state,
            // so *pp already holds the next one.
            pp = &s->next;
            continue;
        }
        *pp = s->next;
        Free("free", &s->parentname, __LINE__);
        s->parent = parent;
        // add_state picks the level from depth, so this must come before the call: under a parent
        // at depth 2 the state goes to level 3.
        s->depth = parent->depth + 1;
        if (!add_state(chart, s)) {  // add_state wrote why
            // The failed state may still point into the waiting list, so the link is cut before it
            // is freed.
            s->next = nullptr;
            FreeState(s);
            continue;
        }
        placed++;
        // As for a state placed at once: a GENERIC sub-chart is instantiated.
        insertstatesubchart(chart, s);
    }
    return placed;
}

int add_connector(SChart *chart, Connector *conn) {
    conn->next = conn->nextdepth = conn->prevdepth = nullptr;
    if (!conn->parent) {
        errprintf("\nadd_connector(): lonely connector '%s'\n", shown(conn->name));
        return 0;
    }
    ConnLevel *level = getconnlevel(chart, conn->depth);
    if (!level) {
        errprintf("\nadd_connector(): connlevel not found\n");
        return 0;
    }
    State *parent = conn->parent;
    if (parent->connectors) {
        Connector *last = ri_lastconn(chart, parent);
        last->next = conn;
        levelinsert(&level->first, last, conn);
    } else {
        parent->connectors = conn;
        levelinsert(&level->first, static_cast<Connector *>(nullptr), conn);
    }
    ri_placeconn(chart, conn);
    return 1;
}

static const char *itemname(Dataitem *d) { return d->name ? d->name : ""; }

// Keeps the list sorted by strcmp and puts an item behind those of equal name, so the earliest
// declared item of a name remains the first one met in a search.
int add_dataitem(Chart *chart, Dataitem *item) {
    bool indexed;
    Dataitem *after = ri_dataitemafter(chart, itemname(item), &indexed);
    if (!indexed) {
        after = nullptr;
        // Fallback walk when the index gives no position: adding B to A, B, C stops with after on
        // the existing B. If after stays null, the item becomes the head.
        for (Dataitem *d = chart->dataitems; d && strcmp(itemname(d), itemname(item)) <= 0; d = d->next) after = d;
    }
    Dataitem **link = after ? &after->next : &chart->dataitems;
    item->next = *link;
    *link = item;
    item->homechart = chart;
    ri_dataitemadded(chart, item);
    return 1;
}

// Run this only after the last state is placed: nothing here takes ST_BASIC back from a leaf that
// gains a son later.
void makebasicstates(SChart *chart) {
    StateLevel *l = chart->statelevels;
    while (l && l->next) l = l->next;
    for (; l; l = l->prev)
        for (State *s = l->first; s; s = s->nextdepth)
            if (!s->son && !s->subchart) {
                s->type = ST_BASIC;
                if (verbose) {
                    errprintf("X");
                    fflush(stdout);
                }
            }
}

// Compares just the first 11 characters, with case: Activity_Ctrl1 matches, ACTIVITY_CTRL does
// not.
static bool ctrlname(const char *name) {
    return name && (strncmp(name, "Activity_Ct", 11) == 0 || strncmp(name, "ACTIVITY_OK", 11) == 0);
}

// Flag 8 on a state with a son named like a control state; a truncated
// son name (IDENT...) is looked at through its long name.
static void ctrlsons(SChart *chart, State *s) {
    for (State *son = s->son; son; son = son->next) {
        if (ctrlname(son->name)) {
            s->flags |= SF_CONTROL;
            return;
        }
        if (son->name && strncmp(son->name, "IDENT", 5) == 0) {
            char *longname = getorigname(chart, son->name);
            if (ctrlname(longname)) s->flags |= SF_CONTROL;
            // The long name belongs to this function once returned, so it is released for each
            // son, matching or not.
            if (longname) Free("free", &longname, __LINE__);
        }
    }
}

void look4ctrlstates(SChart *chart) {
    // A state, then its next sibling's subtree, then its son's subtree.
    std::vector<State *> todo;
    if (chart->topstate) todo.push_back(chart->topstate);
    while (!todo.empty()) {
        State *s = todo.back();
        todo.pop_back();
        ctrlsons(chart, s);
        // The stack returns the last entry first, so the son goes in before the sibling to get the
        // order above.
        if (s->son) todo.push_back(s->son);
        if (s->next) todo.push_back(s->next);
    }
}

void buildchartsize(Chart *chart) {
    switch (chart->type) {
    case CT_STATECHART:
        if (State *t = static_cast<SChart *>(chart)->topstate) chart->box = t->box;
        break;
    case CT_ACTIVITY_CHART:
        if (Activity *t = static_cast<AChart *>(chart)->topact) chart->box = t->box;
        break;
    case CT_MODULE_CHART:
        if (Module *t = static_cast<MChart *>(chart)->topmod) chart->box = t->box;
        break;
    default:
        errprintf("\nbuildchartsize(): unknown type %d\n", chart->type);
    }
}
