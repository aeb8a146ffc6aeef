// Outline writers, statistics and global names.
#include "chartlib/outline.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blocks.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/item.h"

namespace {

const char *const kIndent = "     ";  // one level

void indent(int level, FILE *f) {
    for (int i = 0; i < level; i++) fputs(kIndent, f);
}

// Keeps a null pointer from reaching a %s conversion; a missing name prints as nothing.
const char *text(const char *s) { return s ? s : ""; }

const char *rolename(Module *role) { return role && role->name ? role->name : "nobody"; }

// Names from the state up to the ancestor; the ancestor's own name only
// when withancestor is set or the state is the ancestor.  A state outside
// the ancestor's subtree gets its path up to the root rather than a crash.
char *globalname(State *state, State *ancestor, bool withancestor, const char *oommsg) {
    if (!state) return nullptr;
    std::string path = text(state->name);
    State *cur = state;
    // For R.A.B.C with ancestor A, state C gives "B.C", or "A.B.C" when withancestor is set. A
    // null ancestor is never met, so the path runs up to the root.
    while (cur != ancestor && cur->parent) {
        cur = cur->parent;
        if (cur == ancestor && !withancestor) break;
        path = std::string(text(cur->name)) + "." + path;
    }
    // The buffer passes to the caller, who releases it with Free as putglobalname does.
    char *buf = static_cast<char *>(Malloc("build_global_name", path.size() + 1, __LINE__));
    if (!buf) {
        errprintf("%s", oommsg);
        return nullptr;
    }
    memcpy(buf, path.c_str(), path.size() + 1);
    return buf;
}

// The format must hold exactly one %s. The pointer is cast unchecked, so callers may pass only
// ends that are states, which printtrans decides by the arrow's type.
void putglobalname(const char *fmt, void *state, State *scope, FILE *f) {
    char *name = build_global_name2(static_cast<State *>(state), scope);
    fprintf(f, fmt, text(name));
    if (name) Free("build_global_name", &name, __LINE__);
}

// " on %s" and the like, only for a present part.
void putpart(const char *fmt, Item *part, char *(*tostring)(Item *, int), FILE *f) {
    if (!part) return;
    // The converter returns a string that is released here after printing; a null result prints as
    // empty text.
    char *s = tostring(part, 0);
    fprintf(f, fmt, text(s));
    if (s) Free("labels", &s, __LINE__);
}

int writeopen(const char *who, const char *path, FILE **f) {
    *f = path ? fopen(path, "w+") : nullptr;
    if (*f) return 1;
    // errno is saved before the message is printed, since output calls may change it. A null path
    // never reaches fopen and is reported as EINVAL.
    int err = path ? errno : EINVAL;
    errprintf("\n%s(): couldn't open file %s: %s\n", who, text(path), strerror(err));
    return 0;
}

// Closes the file as well, so it has to be the last step of a writer.
void writeitems(Chart *chart, FILE *f) {
    fputs("\n\nData Items:\n", f);
    writedi_rek(chart, f);
    fclose(f);
}

}  // namespace

char *build_global_name(State *state, State *ancestor) {
    return globalname(state, ancestor, true, "\nbuild_global_name_rek(): out of memory for mybuf\n");
}

char *build_global_name2(State *state, State *ancestor) {
    return globalname(state, ancestor, false, "\nbuild_global_name_rek2(): out of memory for mybuf\n");
}

// Writes only the opening line of a state. A basic state ends with a semicolon because it is
// complete; the and and xor forms are closed by the end line from traverse_sc.
void printstate(State *s, int, FILE *f) {
    const char *role = rolename(s->role);
    switch (s->type) {
    case ST_AND:
        fprintf(f, "and %s [%s]\n", text(s->name), role);
        break;
    case ST_OR:
    case ST_DIAGRAM:
        fprintf(f, "xor %s [%s]\n", text(s->name), role);
        break;
    case ST_BASIC:
        fprintf(f, "state %s [%s];\n", text(s->name), role);
        break;
    default:
        fprintf(f, "**INVALID** %s\n", text(s->name));
    }
}

void printtrans(Transition *t, int level, FILE *f) {
    // A type with the OTHERWISE flag is none of the plain ones: no ends, and
    // DEFAULT|OTHERWISE is written.
    if (t->type == TT_DEFAULT) return;
    // Arrows are indented one level deeper than the state that is their scope, in line with its
    // sons.
    indent(level + 1, f);
    fprintf(f, "{%d} ", t->number);
    switch (t->type) {
    case TT_STATE2STATE:
        // Ends are named relative to the arrow's scope: a source B inside A, with A's parent as
        // scope, prints as "A.B".
        putglobalname("from %s", t->source, t->scope, f);
        putglobalname(" to %s", t->target, t->scope, f);
        break;
    case TT_STATE2CONN:
        fputs("###possible problem detected###\n", f);
        break;
    case TT_TERMINATION:
        putglobalname("termination from %s", t->source, t->scope, f);
        break;
    }
    putpart(" on %s", t->event, item2string, f);
    putpart(" [%s] ", t->cond, item2string, f);
    // The whole action list: item2string would print its first action only.
    putpart(" do %s", t->action, action2string, f);
    fputs(";\n", f);
}

// Handles siblings by the loop and sons by recursion. Within a state the order is opening line,
// sons, default entry, arrows scoped there, end line.
void traverse_sc(State *state, int level, FILE *f) {
    for (State *s = state; s; s = s->next) {
        indent(level, f);
        fflush(f);
        printstate(s, level, f);
        if (s->son) traverse_sc(s->son, level + 1, f);
        if (State *d = s->defaultson) {
            // The name is changed in the state itself, not in a copy, so everything that reads it
            // afterwards, including the arrows printed below, sees the underscores.
            for (char *c = d->name; c && *c; c++)
                if (*c == '#') *c = '_';
            indent(level + 1, f);
            fprintf(f, "default %s;\n", text(d->name));
        }
        for (Transition *t = s->scopetrans; t; t = t->nextscope) {
            printtrans(t, level, f);
            // An arrow linked to itself would repeat forever; it is printed once and the list is
            // left. The notice goes to standard output, not into the outline.
            if (t->nextscope == t) {
                printf("LOOP DETECTED!\n");
                break;
            }
        }
        // These are the types for which printstate opened a block, so the two lists of types have
        // to be changed together.
        if (s->type == ST_AND || s->type == ST_OR || s->type == ST_DIAGRAM) {
            indent(level, f);
            fprintf(f, "end %s;\n", text(s->name));
        }
    }
}

void printactivity(Activity *a, int, FILE *f) {
    const char *role = rolename(a->role);
    switch (a->type) {
    case ACT_INTERNAL:
    case ACT_DIAGRAM:
        fprintf(f, "non-basic %s [%s];\n", text(a->name), role);
        break;
    case ACT_CONTROL:
        fprintf(f, "control %s\n", text(a->name));
        break;
    case ACT_EXTERNAL:
        fprintf(f, "external %s\n", text(a->name));
        break;
    case ACT_BASIC:
        fprintf(f, "basic %s [%s];\n", text(a->name), role);
        break;
    case ACT_DATA_STORE:
        fprintf(f, "datastore %s\n", text(a->name));
        break;
    default:
        fputs("\n", f);
    }
}

// Follows the pattern of traverse_sc for activities, but a control activity first shows the states
// of its statechart, then its own sons.
void traverse_ac(Activity *act, int level, FILE *f) {
    for (Activity *a = act; a; a = a->next) {
        indent(level, f);
        fflush(f);
        printactivity(a, level, f);
        if (a->type == ACT_CONTROL && a->subchart && a->subchart->type == CT_STATECHART) {
            // The cast relies on the chart type tested just before. The top state itself is not
            // printed; its sons take its place one level below the control activity.
            State *top = static_cast<SChart *>(a->subchart)->topstate;
            if (top) traverse_sc(top->son, level + 1, f);
        }
        if (a->son) traverse_ac(a->son, level + 1, f);
        // Other types get no end line, though their sons, if there are some, are still written.
        if (a->type == ACT_INTERNAL || a->type == ACT_CONTROL || a->type == ACT_DIAGRAM) {
            indent(level, f);
            fprintf(f, "end %s;\n", text(a->name));
        }
    }
}

void writedilist(Chart *chart, FILE *f) {
    for (Dataitem *d = chart->dataitems; d; d = d->next) fprintf(f, "%s:%s\n", text(chart->name), text(d->name));
}

// Lists a chart's items, then those of its subcharts, before moving to the next sibling; a null
// chart ends the recursion. Siblings of the chart passed in are therefore listed too.
void writedi_rek(Chart *chart, FILE *f) {
    for (Chart *c = chart; c; c = c->next) {
        writedilist(c, f);
        writedi_rek(c->subcharts, f);
    }
}

// Returns 0 when written and 1 when the file could not be opened, the reverse of writeopen's
// result.
int write_sc(SChart *chart, const char *path) {
    FILE *f;
    if (!writeopen("write_sc", path, &f)) return 1;
    traverse_sc(chart->topstate, 0, f);
    writeitems(chart, f);
    return 0;
}

int write_ac(AChart *chart, const char *path) {
    FILE *f;
    if (!writeopen("write_ac", path, &f)) return 1;
    // Statecharts appear inside this outline through their control activities, while the item list
    // that follows goes by the subcharts links instead.
    traverse_ac(chart->topact, 0, f);
    writeitems(chart, f);
    return 0;
}

// Prints the global counters as they stand and counts nothing itself, so the charts must have been
// read before.
void printstat(const char *name) {
    printf("\n\nStatemate Chart Statistics\n");
    printf("==========================\n\n");
    printf("Toplevel-Chart: %s\n\n", text(name));
    printf("Totally %d Module-Charts with %d Modules\n\n", mchartnum, modulenum);
    printf("Totally %d Activity-Charts with %d Activities\n", achartnum, activitynum);
    printf("%d Activities have mini-specs\n", minispecnum);
    printf("%d Arrows and %d Connectors are in Activity-Charts\n", actarrownum, actconnnum);
    printf("\nTotally %d State-Charts with %d States\n", schartnum, statenum);
    printf("%d States have static reactions\n", reactionnum);
    printf("%d Arrows and %d Connectors are in State-Charts\n", arrownum, connnum);
    printf("\nTotally %d Events, %d Conditions and %d Data Items declared\n", eventnum, condnum, dinum);
    printf("\nTotally %d labels in charts\n", labelnum);
    printf("\n%d Activity Occurrences, %d Notes and %d Information Flows ignored\n", occurrencenum, notenum,
           infoflownum);
}
