// Sub-chart insertion and generic instances.
#include "chartlib/insert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/geometry.h"
#include "chartlib/item.h"
#include "chartlib/readindex.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

// Hangs the contents of a sub-chart into a basic host state or activity, or puts its module in the
// place of the host module. The sub-chart's root stays behind as a shell: its sons, scoped lines
// and connectors pass to the host, which then needs new parents, depths and numbers and a drawing
// fitted to its box. Generic charts are first renamed in place through the host's bindings, with a
// number drawn from this shared counter, and then take the same insertion path. The root keeps its
// son pointer after insertion, so two records lead to the same sons, and the sub-chart must be
// released through the FreeInserted functions.
int _genno = 0;

namespace {

const char kTag[] = "insert";
const char kEmptySChart[] = "insertschart(): insert empty chart\n";
const char kEmptyAChart[] = "insertachart(): insert empty chart\n";
const char kNotType[] = "\n%s(): chart %s is not %s, not inserted into %s\n";

// Keeps a null name from reaching a %s in the error messages.
const char *nameof(const char *name) { return name ? name : "[no name]"; }

// Takes ownership of newtext. Callers compute the new text from the old one in the argument, which
// works because the argument is evaluated before the old text is freed here.
void replacetext(char *&text, char *newtext) {
    if (text) Free(kTag, &text, __LINE__);
    text = newtext;
}

// Rescale rule: fit the sub-chart's reference box R into the host box H,
// keeping its aspect ratio, filling 1/1.2 of H in the tighter dimension,
// centred.  Boxes of zero or negative size (charts read without graphics)
// cannot be fitted and are left as they are.
template <class C>
void rescale(C *sub, const Gfx2Obj &host, Gfx2Obj *(*refbox)(C *), const char *nolayout,
             void (*move)(C *, double, double), void (*scale)(C *, double, double)) {
    // A host without a position is skipped silently, while a sub-chart without layout gets the
    // warning below.
    if (host.origin.x == GFX_UNDEF) return;
    if (!(sub->flags & CF_LAYOUT)) {
        errprintf("%s", nolayout);
        return;
    }
    Gfx2Obj *r = refbox(sub);
    // Written as a negated "greater than zero" test so that a NaN extent is refused too; it also
    // protects the divisions below.
    if (!r || !(r->extent.x > 0.0 && r->extent.y > 0.0 && host.extent.x > 0.0 && host.extent.y > 0.0))
        return;
    double rw = r->extent.x / host.extent.x;
    double rh = r->extent.y / host.extent.y;
    // Scaling divides positions as well as extents, so the reference box goes to the origin first,
    // where dividing leaves it in place.
    move(sub, -r->origin.x, -r->origin.y);
    // The scale functions divide, so a factor above 1 shrinks. With R 60 x 40 at (10, 10) and H
    // 100 x 100 at (200, 100), the ratios are 0.6 and 0.4 and f is 0.72; R becomes 83.3 x 55.6 and
    // ends at (208.3, 122.2).
    double f = 1.2 * std::max(rw, rh);
    scale(sub, f, f);
    // r points into the chart being transformed, so these extents are already the scaled ones.
    move(sub, host.origin.x + (host.extent.x - r->extent.x) / 2,
         host.origin.y + (host.extent.y - r->extent.y) / 2);
}

// The statechart is fitted by its top state's box, the activity chart by the box of the root below
// the top. Neither function checks its pointers: the callers have already returned when the root
// is missing.
Gfx2Obj *srefbox(SChart *c) { return &c->topstate->box; }
Gfx2Obj *arefbox(AChart *c) { return &c->topact->son->box; }

// A connector lies one level below the state that holds it. This reads the states' depths, so it
// must run after they are set.
void connectordepths(State *s) {
    for (; s; s = s->next) {
        for (Connector *c = s->connectors; c; c = c->next) c->depth = s->depth + 1;
        connectordepths(s->son);
    }
}

void setactdepths(Activity *a, int depth) {  // sla_rek
    for (; a; a = a->next) {
        a->depth = depth;
        setactdepths(a->son, depth + 1);
    }
}

// The control statecharts of an inserted activity chart look their names up
// in the chart that now holds their control activities, so that they share
// its variables (and a generic instance reaches its actual parameters).
void relinkcontrol(Activity *a, AChart *from, AChart *to) {
    for (; a; a = a->next) {
        if (a->type == ACT_CONTROL && a->subchart && a->subchart->type == CT_STATECHART) {
            SChart *sc = static_cast<SChart *>(a->subchart);
            // Control charts that look to some other chart keep their link.
            if (sc->ctrlchart == from) sc->ctrlchart = to;
        }
        relinkcontrol(a->son, from, to);
    }
}

// Returns the address of the link that ends the list, or of the head itself when the list is
// empty, so one assignment appends in both cases and appending a null list changes nothing.
template <class T>
T **lastlink(T **head, T *T::*link) {
    while (*head) head = &((*head)->*link);
    return head;
}

bool bindingaccepts(const Binding *b, int kind) { return kind == 0 || b->kind == kind; }

// First binding of the formal name (newest first, so the one that stands
// later in the file) whose kind fits; kind 0 takes any.
char *bindname(Binding *bindings, const char *name, int instance, int kind) {
    // A record without a name stays without one, instead of getting a bare number suffix.
    if (!name) return nullptr;
    for (Binding *b = bindings; b; b = b->next)
        if (b->formal && strcmp(b->formal, name) == 0 && bindingaccepts(b, kind))
            return internal_strmove2(b->actual ? b->actual : "", kTag);
    // An unbound name is local to the instance and gets its number: "S" in instance 3 becomes
    // "S_3". This also makes renaming unrepeatable, since a second pass would give "S_3_3".
    std::string s = std::string(name) + "_" + std::to_string(instance);
    return internal_strmove2(s.c_str(), kTag);
}

void remaplabel(Binding *b, Item *event, Item *cond, Item *action, int n) {
    remapitem(b, event, n);
    remapitem(b, cond, n);
    remapitem(b, action, n);
}

// The labels of the transitions that leave a state's connectors (default
// entries): they belong to the instance as much as those of its states.
void remapconnectors(State *s, Binding *b, int n) {
    for (Connector *c = s->connectors; c; c = c->next)
        for (Transition *t = c->outtrans; t; t = t->nextout) remaplabel(b, t->event, t->cond, t->action, n);
}

// Reaches transitions by their source, a state or a connector, and not through the scope lists, so
// that no label is renamed twice. The siblings of s are included, which is why callers pass the
// first son.
void igsc_rek(State *s, Binding *b, int n) {
    for (; s; s = s->next) {
        replacetext(s->name, bindstate(b, s->name, n));
        for (Transition *t = s->outtrans; t; t = t->nextout) remaplabel(b, t->event, t->cond, t->action, n);
        for (StaticReaction *r = s->statreacts; r; r = r->next) remaplabel(b, r->event, r->cond, r->action, n);
        remapconnectors(s, b, n);
        igsc_rek(s->son, b, n);
    }
}

void igac_rek(Activity *a, Binding *b, int n) {
    for (; a; a = a->next) {
        replacetext(a->name, bindact(b, a->name, n));
        for (DataFlow *d = a->outflows; d; d = d->nextout)
            if (d->label) replacetext(d->label, bindvar(b, d->label, n));
        // The control chart uses the same bindings but draws an instance number of its own. The
        // walk starts at its top state, so the names of the top levels change as well.
        if (a->type == ACT_CONTROL && a->subchart && a->subchart->type == CT_STATECHART)
            igsc_rek(static_cast<SChart *>(a->subchart)->topstate, b, ++_genno);
        igac_rek(a->son, b, n);
    }
}

}  // namespace

char *bindstate(Binding *b, const char *name, int n) { return bindname(b, name, n, PK_STATE); }
char *bindact(Binding *b, const char *name, int n) { return bindname(b, name, n, PK_ACTIVITY); }
char *bindvar(Binding *b, const char *name, int n) { return bindname(b, name, n, 0); }

// Walks the item and its following siblings, with sons by recursion. The subtype decides which
// kind of binding may match, so a formal name bound both as a state and as an activity resolves
// according to its use.
int remapitem(Binding *b, Item *item, int n) {
    for (; item; item = item->next) {
        switch (item->type) {
        case IT_AND: case IT_OR: case IT_NOT:
            remapitem(b, item->son, n);
            break;
        case IT_BASIC:
            switch (item->subtype) {
            // These names may match a binding of any kind.
            case IST_IDENT: case IST_IN_CON: case IST_TR_EVE: case IST_FS_EVE:
            case IST_CH_EVE: case IST_TR_ACT: case IST_FS_ACT:
                replacetext(item->text, bindvar(b, item->text, n));
                break;
            case IST_ST_ACT: case IST_SP_ACT: case IST_ST_EVE: case IST_SP_EVE:
            case IST_AC_CON: case IST_HG_CON:
                replacetext(item->text, bindact(b, item->text, n));
                break;
            case IST_EX_EVE: case IST_EN_EVE:
                replacetext(item->text, bindstate(b, item->text, n));
                break;
            case IST_LT: case IST_EQ: case IST_GT: case IST_LEQ: case IST_GEQ: case IST_NEQ:
            case IST_ASSIGN: case IST_PLUS: case IST_MINUS: case IST_MULTIPLY: case IST_DIVIDE:
            case IST_NEG: case IST_IF: case IST_IFACTION: case IST_ELSEACTION:
                // The operands hang on the son's chain, which the call walks.
                remapitem(b, item->son, n);
                break;
            // Nothing to rename: these carry no formal name.
            case IST_STRING: case IST_INTEGER: case IST_ENTERING: case IST_EXITING:
                break;
            default:
                errprintf("\nremapitem(): #unknown subtype %d#", item->subtype);
                break;
            }
            break;
        default:
            errprintf("\nremapitem(): *unknown type %d*", item->type);
            break;
        }
    }
    return 0;
}

// Continues the host's own count: with transcnt at 7 the next transitions get 8 and 9. Connectors
// are reached through their states, so the root must still hold its own when this runs.
void fixtransnum(State *s, SChart *host) {
    for (; s; s = s->next) {
        for (Transition *t = s->outtrans; t; t = t->nextout) t->number = ++host->transcnt;
        // Transitions leaving connectors are renumbered too, so that numbers
        // stay unique in the host chart.
        for (Connector *c = s->connectors; c; c = c->next)
            for (Transition *t = c->outtrans; t; t = t->nextout) t->number = ++host->transcnt;
        fixtransnum(s->son, host);
    }
}

// The name is derived from the number, so both change together: number 12 gives "CONNECTOR#12".
void fixconnnum(State *s, SChart *host) {
    for (; s; s = s->next) {
        for (Connector *c = s->connectors; c; c = c->next) {
            c->number = ++host->conncnt;
            std::string name = "CONNECTOR#" + std::to_string(c->number);
            replacetext(c->name, internal_strmove2(name.c_str(), kTag));
        }
        fixconnnum(s->son, host);
    }
}

// The result is also 0 when the chart was inserted but lacks a default state or default
// transition, so 0 doesn't prove that the host is unchanged.
int insertschart(SChart *sub, SChart *host, State *hs) {
    if (sub->type != CT_STATECHART) {
        errprintf(kNotType, "insertschart", nameof(sub->name), "a statechart", nameof(hs->name));
        return 0;
    }
    // The host's son pointer is overwritten below, so existing sons would be lost.
    if (hs->son) {
        errprintf("\ninsertschart(): can't insert into nonbasic state %s\n", nameof(hs->name));
        return 0;
    }
    State *d = sub->topstate ? sub->topstate->son : nullptr;
    if (!d) {
        errprintf("%s", kEmptySChart);
        return 0;
    }
    sub->hoststate = hs;
    hs->son = d->son;
    // Must come before the scoped transitions are joined. moveschart and scaleschart also
    // transform the transitions of hoststate, set above, so transitions already on both lists
    // would be transformed twice.
    rescale<SChart>(sub, hs->box, srefbox, "\ninsertschart(): warning: couldn't rescale inserted chart, no layout\n",
                    moveschart, scaleschart);

    for (Transition *t = d->scopetrans; t; t = t->nextscope) t->scope = hs;
    *lastlink(&hs->scopetrans, &Transition::nextscope) = d->scopetrans;
    for (Connector *c = d->connectors; c; c = c->next) c->parent = hs;
    *lastlink(&hs->connectors, &Connector::next) = d->connectors;
    for (State *s = d->son; s; s = s->next) s->parent = hs;
    hs->type = d->type;

    // An AND root enters all its sons and has no default entry.  A missing
    // default is reported, but the insertion is completed all the same:
    // stopping here would leave the moved states without their depths and
    // levels, unreachable by name and with wrong scopes.
    int inserted = 1;
    if (d->type != ST_AND) {
        hs->defaultson = d->defaultson;
        if (!d->defaultson) {
            errprintf("\ninsertschart(%s,%s,%s): no default state in from chart\n", nameof(sub->name),
                      nameof(host->name), nameof(hs->name));
            inserted = 0;
        } else {
            hs->defaulttrans = d->defaulttrans;
            if (!d->defaulttrans) {
                errprintf("\ninsertschart(%s,%s,%s): no default transition in from chart\n", nameof(sub->name),
                          nameof(host->name), nameof(hs->name));
                inserted = 0;
            }
        }
    }

    // Levels 0 and 1 hold the sub-chart's DIAGRAM state and root.
    StateLevel *from = sub->statelevels ? sub->statelevels->next : nullptr;
    // The first level taken over is therefore the one holding the root's sons, which land just
    // below the host: with hs at depth 3, level 2 becomes depth 4 and level 3 becomes 5.
    from = from ? from->next : nullptr;
    for (int depth = hs->depth + 1; from; from = from->next, depth++) {
        for (State *s = from->first; s; s = s->nextdepth) s->depth = depth;
        StateLevel *to = getstatelevel(host, depth);
        // Without a host level the states keep their new depth but aren't linked into a level
        // list. The depth still advances, since the loop header counts it.
        if (!to || !from->first) continue;
        State **tail = &to->first;
        State *prev = nullptr;
        while (*tail) {
            prev = *tail;
            tail = &prev->nextdepth;
        }
        *tail = from->first;
        // The lists are linked both ways. prev is null when the host level was empty.
        from->first->prevdepth = prev;
    }
    connectordepths(hs->son);
    // The host's connectors are handled apart because connectordepths would go on to the host's
    // siblings.
    for (Connector *c = hs->connectors; c; c = c->next) c->depth = hs->depth + 1;

    // Numbering starts at the root, whose connectors still hang on it. They were appended at the
    // end of the host's list, so walking the root's chain doesn't touch connectors the host had
    // before.
    fixtransnum(d, host);
    fixconnnum(d, host);
    hs->subchart = sub;
    // Cut last, because the steps above still reach the moved records through the root. Afterwards
    // only the host holds them.
    d->scopetrans = nullptr;
    d->connectors = nullptr;
    return inserted;
}

int insertachart(AChart *sub, AChart *host, Activity *ha) {
    if (sub->type != CT_ACTIVITY_CHART) {
        errprintf(kNotType, "insertachart", nameof(sub->name), "an activity chart", nameof(ha->name));
        return 0;
    }
    if (ha->son) {
        errprintf("\ninsertachart(): can't insert into nonbasic activity %s\n", nameof(ha->name));
        return 0;
    }
    Activity *d = sub->topact ? sub->topact->son : nullptr;
    if (!d) {
        errprintf("%s", kEmptyAChart);
        return 0;
    }
    sub->hostact = ha;
    ha->son = d->son;
    for (DataFlow *f = d->scopeflows; f; f = f->nextscope) f->scope = ha;
    *lastlink(&ha->scopeflows, &DataFlow::nextscope) = d->scopeflows;
    for (Activity *a = d->son; a; a = a->next) a->parent = ha;
    ha->type = d->type;
    // The emptied root takes the host's own depth, and its sons start one below.
    d->depth = ha->depth;
    setactdepths(d->son, ha->depth + 1);
    for (ActConnector *c = d->connectors; c; c = c->next) c->parent = ha;
    *lastlink(&ha->connectors, &ActConnector::next) = d->connectors;
    // Reaches the moved flows and connectors through the root, so it has to run before the root's
    // lists are cleared below.
    rescale<AChart>(sub, ha->box, arefbox, "\ninsertachart(): warning: couldn't rescale inserted chart, no layout\n",
                    moveachart, scaleachart);
    relinkcontrol(ha->son, sub, host);
    ha->subchart = sub;
    d->scopeflows = nullptr;
    d->connectors = nullptr;
    return 1;
}

// Unlike the other two insertions, this replaces the host module: the sub-chart's root takes over
// its parent and its place among the siblings. The host module leaves the list but isn't released.
int insertmchart(MChart *sub, MChart *host, Module *hm) {
    Module *t = sub->topmod ? sub->topmod->son : nullptr;
    if (!t) {
        errprintf("insertmchart(): insert empty chart\n");
        return 0;
    }
    t->parent = hm->parent;
    t->next = hm->next;
    if (!hm->parent) {
        errprintf("insertmchart(): home module has no parent\n");
        return 0;
    }
    // Walks the links rather than the modules, so replacing the first son needs no special case.
    for (Module **link = &hm->parent->son; *link; link = &(*link)->next) {
        if (*link == hm) {
            *link = t;
            break;
        }
    }
    // The sub-chart becomes the last entry of the host's list, so it must not bring along whatever
    // followed it before.
    sub->next = nullptr;
    *lastlink(&host->subcharts, &Chart::next) = sub;
    return 1;
}

int insertgenschart(SChart *sub, SChart *host, State *hs) {
    State *root = sub->topstate ? sub->topstate->son : nullptr;
    if (!root) {
        errprintf("%s", kEmptySChart);
        return 0;
    }
    int n = ++_genno;
    // Renaming comes before insertion, while the root still holds its connectors. Afterwards they
    // would be mixed with the host's own, whose labels must not be renamed.
    igsc_rek(root->son, hs->bindings, n);
    remapconnectors(root, hs->bindings, n);  // the root's default entry goes to the host
    insertschart(sub, host, hs);
    // The root stands for the host from now on and gets its own copy of the host's name, since
    // each record frees its text separately.
    replacetext(root->name, internal_strmove2(hs->name, kTag));
    return 0;
}

int insertgenachart(AChart *sub, AChart *host, Activity *ha) {
    Activity *root = sub->topact ? sub->topact->son : nullptr;
    if (!root) {
        errprintf("%s", kEmptyAChart);
        return 0;
    }
    int n = ++_genno;
    igac_rek(root->son, ha->bindings, n);
    insertachart(sub, host, ha);
    replacetext(root->name, internal_strmove2(ha->name, kTag));
    return 0;
}

int insertstatesubchart(SChart *chart, State *s) {
    if (!s->subchart) return 0;
    if (s->subchart->type != CT_STATECHART || !(s->flags & (SF_OFFPAGE | SF_GENERIC))) {
        errprintf("\nreadstateblock(%s): unexpected subchart ignored\n", nameof(s->name));
        return 0;
    }
    SChart *sub = static_cast<SChart *>(s->subchart);
    // Insertion links records behind the reader's lookup index.
    ri_stale(chart);
    // OFFPAGE wins when both flags are set, and GENERIC then stays set. Once its flag is cleared,
    // a state with only one of them must not be passed again: its subchart pointer remains, and a
    // second call would report it as unexpected.
    if (s->flags & SF_OFFPAGE) {
        insertschart(sub, chart, s);
        s->flags &= ~SF_OFFPAGE;
    } else {
        insertgenschart(sub, chart, s);
        s->flags &= ~SF_GENERIC;
    }
    ri_stale(chart);
    return 1;
}

// Renames a chart in place without inserting it. The root is included here, while insertgenschart
// starts at the root's sons. An instance number is used up even when there is nothing to rename.
int remapschart(Binding *b, SChart *chart) {
    int n = ++_genno;
    if (chart && chart->topstate) igsc_rek(chart->topstate->son, b, n);
    return 0;
}

void joindataitems(Chart *chart, Chart *other) {
    for (Dataitem *d = other->dataitems; d; d = d->next) {
        // An item the chart already has wins over one of the same name in the other chart. Items
        // added in this loop count too, so duplicates within the other chart are joined once.
        if (!d->name || search_dataitem(chart, d->name)) continue;
        Dataitem *nd = newdataitem();
        // Out of memory ends the join; the items added so far stay.
        if (!nd) return;
        nd->kind = d->kind;
        // The name is copied so that the other chart's items can be released independently, as
        // movedataitems does.
        nd->name = internal_strmove2(d->name, kTag);
        nd->datatype = d->datatype;
        nd->datastruct = d->datastruct;
        add_dataitem(chart, nd);
    }
}

void deletedataitems(Chart *chart) {
    if (chart->dataitems) FreeDataitem(chart->dataitems);
    chart->dataitems = nullptr;
}

// Copies first and releases afterwards. The two charts must differ: given the same chart twice,
// the join would add nothing and the release would empty it.
void movedataitems(Chart *chart, Chart *other) {
    joindataitems(chart, other);
    deletedataitems(other);
}

// The root's sons belong to the host state since the insertion, so they are cut off before the
// chart is released. Use it only for a chart that was inserted; otherwise its states would be left
// with no owner.
void FreeInsertedSChart(SChart *chart) {
    if (chart->topstate && chart->topstate->son) chart->topstate->son->son = nullptr;
    FreeChart(chart);
}

// The same cut for activities. The root's flows and connectors need none, because insertion
// already cleared those lists.
void FreeInsertedAChart(AChart *chart) {
    if (chart->topact && chart->topact->son) chart->topact->son->son = nullptr;
    FreeChart(chart);
}
