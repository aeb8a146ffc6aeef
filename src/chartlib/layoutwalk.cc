// Automatic layout after one layouter run: taking the old arrows off the
// laid-out sons, label nodes, and the walk of the segment chains that gives
// every segment its arrow's number and points it from source to target.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/layout.h"

namespace {

// Old arrows of one son: those scoped in the laid-out element (or without a
// scope) are handed back in order; the others, which lead out of it and are
// still owned by an outer scope, stay with the son.
template <class A, class P>
A *takeoff(A **out, P *scope, int *kept) {
    // Each result list keeps the address of the link where its next arrow goes, so arrows are
    // appended in their old order and an empty list needs no special case.
    A *taken = nullptr, **ttail = &taken, *stay = nullptr, **stail = &stay;
    *kept = 0;
    for (A *a = *out, *next; a; a = next) {
        // The successor is read before the link is cleared. Clearing it ends both result lists
        // properly, whichever arrow comes last.
        next = a->nextout;
        a->nextout = nullptr;
        if (a->scope && a->scope != scope) {
            *stail = a;
            stail = &a->nextout;
            ++*kept;
        } else {
            *ttail = a;
            ttail = &a->nextout;
        }
    }
    *out = stay;
    return taken;
}

// Hangs list behind the last arrow of block and returns the new head, or list itself when block is
// empty. Only block is walked, so arrows already gathered from earlier sons are not rescanned.
template <class A>
A *prepend(A *block, A *list) {
    if (!block) return list;
    A *last = block;
    while (last->nextout) last = last->nextout;
    last->nextout = list;
    return block;
}

// Moves the arrows scoped in s from its sons to the layout. Each son's block goes in front of the
// earlier ones: sons A with a1, a2 and B with b1 give b1, a1, a2.
void ct_r(TmpLayout *l, State *s) {
    Transition *list = nullptr;
    for (State *son = s->son; son; son = son->next) {
        int kept;
        list = prepend(takeoff(&son->outtrans, s, &kept), list);
        son->incnt = 0;
        // Arrows that lead out of s are still in outtrans, so the count has to match them rather
        // than drop to zero.
        son->outcnt = kept;
    }
    s->scopetrans = nullptr;
    l->transitions = list;
}

// Works as ct_r does, for data flows; the number of flows that stay is not stored here.
void cf_r(TmpLayout *l, Activity *a) {
    DataFlow *list = nullptr;
    for (Activity *son = a->son; son; son = son->next) {
        int kept;
        list = prepend(takeoff(&son->outflows, a, &kept), list);
    }
    a->scopeflows = nullptr;
    l->dataflows = list;
}

// Walks the links rather than the segments, so the head of the list is removed like any other. A
// segment that is not in the list is neither changed nor freed.
void unlinksegment(TmpLayout *l, TmpTrans *t) {
    for (TmpTrans **pp = &l->edges; *pp; pp = &(*pp)->next)
        if (*pp == t) {
            *pp = t->next;
            t->next = nullptr;
            FreeTmpTrans(t);
            return;
        }
}

// The first character gives the kind and the digits after it the arrow number: "S12" becomes kind
// 1, number 12. An empty label gives kind 2, number 0, without reading past its terminator.
void marklabel(TmpTrans *t, const char *label) {
    t->labelled = 1;
    t->kind = label[0] == 'S' ? 1 : 2;
    t->number = label[0] ? atoi(label + 1) : 0;
}

// Puts the label of each internal node on one adjoining segment, which ttt later uses as the start
// of a walk. Which segment carries it depends on whether the neighbours a and b are real nodes;
// the label node is also moved so that the line through it stays rectangular.
void ttn(TmpLayout *l) {
    for (TmpNode *n = l->nodes; n; n = n->next) {
        if (tracefunctions) printf("\nleTraverseTmpNodes(%s): %s\n", n->name, n->label ? n->label : "NO LABEL");
        if (!isinternal(n) || !n->label) continue;
        TmpTrans *in = searchtmptransto(l, n->name), *out = searchtmptransfrom(l, n->name);
        if (!in) {
            errprintf("\nleTraverseTmpNodes(%s): incoming edge not found\n", n->name);
            continue;
        }
        if (!out) {
            errprintf("\nleTraverseTmpNodes(%s): outgoing edge not found\n", n->name);
            continue;
        }
        TmpNode *a = in->source, *b = out->target;
        if (!a || !b) continue;
        TmpTrans *carrier;
        if (!isinternal(a)) {
            if (isinternal(b)) {
                // Taking b's x makes the piece from n to b vertical. With equal y it is horizontal
                // already, and moving n is not needed.
                if (b->y != n->y) n->x = b->x;
            } else {
                errprintf("\ntraversetmpnodes(%s): immediate arrow with label, possible vcg bug\n", n->name);
            }
            carrier = in;
        } else if (!isinternal(b)) {
            if (a->y != n->y) n->x = a->x;
            // Both neighbours are internal and in line, so n is no bend: the incoming segment goes
            // and the outgoing one runs from a straight to b. The node itself stays in the node
            // list.
            carrier = out;
        } else if (a->x == b->x || a->y == b->y) {
            unlinksegment(l, in);
            out->source = a;
            carrier = out;
        } else {
            TmpNode *m = newtmpnode();
            // Both objects are obtained before anything is linked, so a failed allocation leaves
            // nodes and edges as they were; the label is then not assigned.
            TmpTrans *t = m ? newtmptrans() : nullptr;
            if (!t) {
                if (m) FreeTmpNode(m);
                continue;
            }
            std::string title = "_intle" + std::to_string(++numinternals);
            m->name = internal_strmove2(title.c_str(), "traversetmptrans");
            m->intnum = ++numinternals;
            // Added at the head, the new node lies behind the running loop and is not visited by
            // it.
            m->next = l->nodes;
            l->nodes = m;
            t->source = n;
            t->target = m;
            t->next = in->next;
            in->next = t;
            out->source = m;
            // The path becomes vertical, horizontal, vertical, with n and m as corners, shifted
            // half a label height towards a. With a at (10,100), b at (50,0) and n at (30,60) of
            // height 20, n moves to (10,70) and m lands on (50,70).
            n->x = a->x;
            n->y += a->y >= b->y ? n->height / 2 : -(n->height / 2);
            m->x = b->x;
            m->y = n->y;
            printf("added %s (%d,%d)\n", m->name, m->x, m->y);
            carrier = t;
        }
        marklabel(carrier, n->label);
    }
}

void reach(TmpTrans *t, const TmpTrans *t0) {
    t->visited = 1;
    // A number of 0 means not yet numbered and is replaced silently; only a different number from
    // another label is reported.
    if (t->number && t->number != t0->number)
        errprintf("$$$$$$$Overriding old transition number %d!$$$$$$\n", t->number);
    t->number = t0->number;
    t->kind = t0->kind;
}

void swapends(TmpTrans *t) { std::swap(t->source, t->target); }

void tracewalk(const TmpTrans *t, const char *how) {
    if (!tracetransitions) return;
    errprintf("(%d) %s(%d,%d)-->%s(%d,%d) (%s)\n", t->number, t->source ? t->source->name : "",
           t->source ? t->source->x : 0, t->source ? t->source->y : 0, t->target ? t->target->name : "",
           t->target ? t->target->x : 0, t->target ? t->target->y : 0, how);
}

// The segment other than t that starts (from) or ends (!from) at node.
TmpTrans *otherat(TmpLayout *l, TmpTrans *t, TmpNode *node, bool from) {
    if (!node) return nullptr;
    for (TmpTrans *s = l->edges; s; s = s->next)
        if (s != t && (from ? s->source : s->target) == node) return s;
    return nullptr;
}

int countsegments(TmpLayout *l) {
    int n = 0;
    for (TmpTrans *t = l->edges; t; t = t->next) n++;
    return n;
}

// From every numbered segment not yet visited, walks forward and then backward to the real nodes
// at both ends, handing on number and kind. Segments turned against the walk are swapped, so the
// whole chain points one way.
void ttt(TmpLayout *l) {
    int limit = countsegments(l) + 1;  // a walk never takes more steps: ends a cycle
    for (TmpTrans *t0 = l->edges; t0; t0 = t0->next) {
        if (t0->visited || t0->number == 0) continue;
        if (!t0->target) {
            errprintf("\nleTraverseTmpTrans(): target node not found\n");
            continue;
        }
        std::vector<TmpTrans *> ahead, behind;  // T0 onwards; before T0, nearest first
        bool reversed = false;
        TmpTrans *cur = t0, *last = nullptr;
        for (int steps = 0; cur && steps < limit; steps++) {
            reach(cur, t0);
            // After a change of direction the segments found end where the walk stands; swapping
            // makes their far node the target, from which the next step continues.
            if (reversed) swapends(cur);
            tracewalk(cur, "forward");
            ahead.push_back(cur);
            if (!cur->target || !isinttitle(cur->target->name)) {
                last = cur;
                break;
            }
            // For A->i1, i1->i2, B->i2 with the first as t0, nothing starts at i2, so the
            // direction flips, B->i2 is found and becomes i2->B, and the walk ends at B.
            TmpTrans *next = otherat(l, cur, cur->target, !reversed);
            if (!next) {
                // Switch direction; another segment that ends here.  After a
                // reversed stretch this finds none and the walk ends: a chain
                // turned twice is taken up again from its later segments.
                reversed = !reversed;
                next = searchnexttmptransincycle(l, cur);
            }
            cur = next;
        }
        reversed = false;
        cur = t0;
        TmpTrans *first = nullptr;
        for (int steps = 0; cur && steps < limit; steps++) {
            // The forward walk has already handled t0. Taking it again would put it in both lists,
            // and the final turn would swap it twice, undoing itself.
            if (cur != t0) {
                reach(cur, t0);
                if (reversed) swapends(cur);
                tracewalk(cur, "backward");
                behind.push_back(cur);
            }
            if (!cur->source || !isinttitle(cur->source->name)) {
                first = cur;
                break;
            }
            TmpTrans *next = otherat(l, cur, cur->source, reversed);
            if (!next && !reversed) {
                reversed = true;
                next = searchnexttmptransincycle2(l, cur);
            }
            cur = next;
        }
        // A walk that found no real node, by a dead end or the step limit, leaves its end null.
        // The segments remain visited and numbered but are not turned as a whole.
        if (!first || !last) {
            errprintf("leTraverseTmpTrans(): unconnected segment %s-->%s\n", t0->source ? t0->source->name : "",
                      t0->target->name);
            continue;
        }
        // The flag on the first segment applies to the whole chain, so every segment in both lists
        // is swapped and the flag is cleared.
        if (first->reversed) {
            if (watchvcgbugs)
                errprintf("Swapping %s-->%s...\n", first->source ? first->source->name : "",
                          last->target ? last->target->name : "");
            for (TmpTrans *t : ahead) swapends(t);
            for (TmpTrans *t : behind) swapends(t);
            first->reversed = 0;
            std::swap(first, last);
        }
        if (tracetransitions)
            errprintf("tmptrans matched: %s-->%s\n", first->source ? first->source->name : "",
                   last->target ? last->target->name : "");
    }
}

}  // namespace

void leCollectTransitions(TmpLayout *layout, State *state) { ct_r(layout, state); }
void leCollectDataFlows(TmpLayout *layout, Activity *activity) { cf_r(layout, activity); }

// The order matters: ttt starts only at segments numbered by ttn, and its step limit must count
// the segments ttn added or removed.
int traversetmptrans(TmpLayout *layout) {
    ttn(layout);
    ttt(layout);
    return 0;
}

// Looks for a second segment whose target is the same node, two arrowheads meeting; the caller
// does the turning.
TmpTrans *searchnexttmptransincycle(TmpLayout *layout, TmpTrans *segment) {
    if (watchvcgbugs)
        printf("Dead-end segment %s-->%s...", segment->source ? segment->source->name : "",
               segment->target ? segment->target->name : "");
    TmpTrans *t = otherat(layout, segment, segment->target, false);
    if (watchvcgbugs) printf(t ? "fixed\n" : "still open - maybe a vcg problem?\n");
    return t;
}

// Mirror case for the backward walk: another segment leaving the same source node.
TmpTrans *searchnexttmptransincycle2(TmpLayout *layout, TmpTrans *segment) {
    if (watchvcgbugs)
        printf("Dead-end segment (backwd) %s-->%s...", segment->source ? segment->source->name : "",
               segment->target ? segment->target->name : "");
    TmpTrans *t = otherat(layout, segment, segment->source, true);
    if (watchvcgbugs) printf(t ? "fixed\n" : "still open - maybe a vcg problem?\n");
    return t;
}
