// Binding of label identifiers to data items, activities and states.
#include "chartlib/bind.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

namespace {

const char kTag[] = "beMatchItems";

const char *nameof(const char *name) { return name ? name : "[no name]"; }

std::string upper(const char *name) {
    std::string s(name);
    for (char &ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Data items by name while beMatchItems runs: the plain search walks the
// whole sorted list for every identifier, and generic instances declare
// many names.  Each map holds the first item of every name, the one that
// search_dataitem returns; items declared during the run are entered as
// they are added.  A chart with parent charts is searched the plain way.
struct DataIndex {
    Chart *chart = nullptr;
    std::unordered_map<std::string, Dataitem *> first;
    void open(Chart *c) {
        chart = c && !c->parent ? c : nullptr;
        first.clear();
        if (!chart) return;
        for (Dataitem *d = chart->dataitems; d; d = d->next)
            if (d->name) first.emplace(d->name, d);
    }
};

struct BindIndex {
    DataIndex ctrl, own;
};

BindIndex *bindindex = nullptr;

Dataitem *finddataitem(Chart *chart, const char *name) {
    if (bindindex) {
        for (DataIndex *ix : {&bindindex->ctrl, &bindindex->own}) {
            if (ix->chart != chart) continue;
            auto it = ix->first.find(name);
            return it == ix->first.end() ? nullptr : it->second;
        }
    }
    return search_dataitem(chart, name);
}

void dataitemadded(Chart *chart, Dataitem *d) {
    if (!bindindex) return;
    for (DataIndex *ix : {&bindindex->ctrl, &bindindex->own})
        if (ix->chart == chart) ix->first.emplace(d->name, d);  // keeps an earlier item of the name
}

// The control statechart of an embedded activity chart looks in the host
// chart first, then in the chart its control activity was read from, whose
// data items did not move with the activities.
Dataitem *lookupin(SChart *chart, const char *name) {
    Dataitem *d = nullptr;
    if (chart->ctrlchart) d = finddataitem(chart->ctrlchart, name);
    Chart *home = chart->ctrlactivity ? chart->ctrlactivity->homechart : nullptr;
    if (!d && home && home != chart->ctrlchart) d = finddataitem(home, name);
    if (!d) d = finddataitem(chart, name);
    return d;
}

// The exact spelling first, through every chart; declared names carry
// upper case, so a name found nowhere as written finds the item declared
// for an earlier use of another spelling.
Dataitem *lookupdataitem(SChart *chart, const char *name) {
    if (!name) return nullptr;
    Dataitem *d = lookupin(chart, name);
    if (d) return d;
    std::string up = upper(name);
    return up != name ? lookupin(chart, up.c_str()) : nullptr;
}

// The data item of a name; when missing and the kind is known, a new one.
void binddataitem(SChart *chart, Item *item, int kind) {
    if (!item->text) return;
    item->ref = lookupdataitem(chart, item->text);
    if (item->ref) return;
    if (kind == BM_UNKNOWN) {
        errprintf("\nbeMatchItems(): don't know type of dataitem %s\n", item->text);
    } else {
        if (verbose) errprintf("\nMatchItems(): note: dataitem %s added, incomplete specification\n", item->text);
        Dataitem *d = newdataitem();
        if (d && (d->name = internal_strmove2(item->text, kTag)) != nullptr) {
            strtoupper(d->name);
            d->kind = kind;
            Chart *home = chart->ctrlchart ? chart->ctrlchart : chart;
            add_dataitem(home, d);
            dataitemadded(home, d);
            item->ref = d;
        } else if (d) {
            FreeDataitem(d);
        }
    }
    if (!item->ref) errprintf("\nbeMatchItems(): dataitem %s not found\n", item->text);
}

void bindactivityref(SChart *chart, Item *item) {
    if (!chart->ctrlchart || chart->ctrlchart->type != CT_ACTIVITY_CHART) {
        errprintf("\nbeMatchItems(): missing link to parent achart, can't find activity %s\n", item->text);
        return;
    }
    item->ref = search_activity(static_cast<AChart *>(chart->ctrlchart), item->text);
    if (!item->ref) errprintf("\nbeMatchItems(): activity %s not found\n", item->text);
}

void bindstateref(SChart *chart, Item *item) {
    item->ref = item->text ? search_state(chart, item->text) : nullptr;
    if (!item->ref) errprintf("\nbeMatchItems(): state %s not found\n", item->text);
}

// Mode of the left operand of "=" and "/=", from the right operand; -2
// when the left operand is not to be bound at all.
int eqmode(SChart *chart, Item *right) {
    if (!right) return -2;
    switch (right->type) {
    case IT_AND: case IT_OR: case IT_NOT:
        return BM_CONDITION;
    case IT_BASIC:
        break;
    default:
        return -2;
    }
    switch (right->subtype) {
    case IST_STRING: return BM_STRING;
    case IST_INTEGER: return BM_CONDITION;
    case IST_IDENT: {
        Dataitem *d = lookupdataitem(chart, right->text);
        return d ? d->kind : BM_UNKNOWN;
    }
    default: return BM_UNKNOWN;
    }
}

void bindone(SChart *chart, Item *item, int mode);

// Binds an item and, in an action list, the rest of its chain.
void bindchain(SChart *chart, Item *item, int mode) {
    do {
        bindone(chart, item, mode);
        item = item ? item->next : nullptr;
    } while (item && mode == BM_ACTIONS);
}

void bindoperands(SChart *chart, Item *item, int mode) {
    Item *left = item->son;
    if (!left) return;
    bindone(chart, left, mode);
    if (left->next) bindone(chart, left->next, mode);
}

void bindbasic(SChart *chart, Item *item, int mode) {
    switch (item->subtype) {
    case IST_IDENT:
        binddataitem(chart, item, mode == BM_ACTIONS ? DK_EVENT : mode);
        break;
    case IST_TR_EVE: case IST_FS_EVE: case IST_CH_EVE: case IST_TR_ACT: case IST_FS_ACT:
        binddataitem(chart, item, DK_CONDITION);
        break;
    case IST_ST_ACT: case IST_SP_ACT: case IST_ST_EVE: case IST_SP_EVE:
    case IST_AC_CON: case IST_HG_CON:
        bindactivityref(chart, item);
        break;
    case IST_IN_CON: case IST_EX_EVE: case IST_EN_EVE:
        bindstateref(chart, item);
        break;
    case IST_LT: case IST_GT: case IST_LEQ: case IST_GEQ: case IST_ASSIGN:
    case IST_PLUS: case IST_MINUS: case IST_MULTIPLY: case IST_DIVIDE:
        bindoperands(chart, item, BM_VALUE);
        break;
    case IST_NEG:
        if (item->son) bindone(chart, item->son, BM_VALUE);
        break;
    case IST_EQ: case IST_NEQ: {
        Item *left = item->son;
        if (!left) break;
        int m = eqmode(chart, left->next);
        if (m != -2) bindone(chart, left, m);
        if (left->next) bindone(chart, left->next, BM_UNKNOWN);
        break;
    }
    case IST_IF:
        if (item->son) {
            bindone(chart, item->son, BM_CONDITION);
            if (item->son->next) bindchain(chart, item->son->next, BM_ACTIONS);
        }
        break;
    case IST_IFACTION: case IST_ELSEACTION:
        if (item->son) bindchain(chart, item->son, BM_ACTIONS);
        // In an action list the ELSE holder comes with the chain anyway.
        if (item->next && mode != BM_ACTIONS) bindchain(chart, item->next, BM_ACTIONS);
        break;
    case IST_STRING: case IST_INTEGER: case IST_ENTERING: case IST_EXITING:
        break;
    default:
        errprintf("\nbeMatchItems(): unsupported BASIC subtype %d\n", item->subtype);
        break;
    }
}

void bindone(SChart *chart, Item *item, int mode) {
    if (!item) return;
    switch (item->type) {
    case IT_AND: case IT_OR: case IT_NOT: {
        int m = mode == BM_UNKNOWN ? BM_CONDITION : mode;
        for (Item *op = item->son; op; op = op->next) bindone(chart, op, m);
        break;
    }
    case IT_BASIC:
        bindbasic(chart, item, mode);
        break;
    default:
        errprintf("\nbeMatchItems(): unsupported type %d\n", item->type);
        break;
    }
}

void bindlabel(SChart *chart, Item *event, Item *cond, Item *action) {
    if (event) bindchain(chart, event, BM_EVENT);
    if (cond) bindchain(chart, cond, BM_CONDITION);
    if (action) bindchain(chart, action, BM_ACTIONS);
}

}  // namespace

void bemi_rek(Chart *chart, Item *item, int mode) { bindchain(static_cast<SChart *>(chart), item, mode); }

void bemit(Chart *chart, Transition *t) {
    if (t) bindlabel(static_cast<SChart *>(chart), t->event, t->cond, t->action);
}

void bemisr(Chart *chart, StaticReaction *sr) {
    if (sr) bindlabel(static_cast<SChart *>(chart), sr->event, sr->cond, sr->action);
}

// A state, its subtree, then its next siblings.
void bemis(Chart *chart, State *s) {
    for (; s; s = s->next) {
        for (Transition *t = s->scopetrans; t; t = t->nextscope) bemit(chart, t);
        for (StaticReaction *r = s->statreacts; r; r = r->next) bemisr(chart, r);
        bemis(chart, s->son);
    }
}

void beMatchItems(Chart *chart) {
    if (!chart) return;
    if (chart->type != CT_STATECHART) {
        errprintf("\nbeMatchItems(%s): can't handle non-statechart\n", nameof(chart->name));
        return;
    }
    SChart *sc = static_cast<SChart *>(chart);
    BindIndex ix;
    ix.ctrl.open(sc->ctrlchart);
    ix.own.open(sc->ctrlchart == sc ? nullptr : sc);
    BindIndex *outer = bindindex;
    bindindex = &ix;
    bemis(chart, sc->topstate);
    bindindex = outer;
}

void beMatchInfoflowDataItems(Chart *chart) {
    if (!chart) return;
    for (Dataitem *d = chart->dataitems; d; d = d->next) {
        if (d->kind != DK_INFOFLOW) continue;
        for (StructItem *m = d->members; m; m = m->next) {
            m->dataitem = m->name ? search_dataitem(chart, m->name) : nullptr;
            if (!m->dataitem)
                errprintf("\nbeMatchInfoflowDataItems(%s): dataitem %s not found\n",
                          nameof(chart->name), m->name ? m->name : "(null)");
        }
    }
}

namespace {

void scanctrl(Activity *a) {
    for (; a; a = a->next) {
        if (a->type == ACT_CONTROL) {
            if (a->subchart)
                beMatchItems(a->subchart);
            else
                errprintf("\nbeScanAC4Statecharts(%s): missing subchart for control activity\n", nameof(a->name));
        }
        scanctrl(a->son);
    }
}

}  // namespace

// Runs once the activity chart's own data items are all read: the control
// statecharts look their names up there first.
void beScanAC4Statecharts(Chart *chart) {
    if (!chart) return;
    if (chart->type != CT_ACTIVITY_CHART) {
        errprintf("\nbeScanAC4Statecharts(%s): not an activity chart\n", nameof(chart->name));
        return;
    }
    AChart *ac = static_cast<AChart *>(chart);
    if (ac->topact) scanctrl(ac->topact->son);
}
