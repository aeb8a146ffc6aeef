// Automatic layout driver: whole charts, composite states and activities,
// one layouter run with its graph file, and the layout records that the
// result reader fills.
#include "chartlib/layout.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blocks.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/geometry.h"
#include "chartlib/item.h"
#include "chartlib/search.h"

extern char **environ;

int layoutmode, junctionmode, labelmode, scalemode, numinternals;
int vcgdebug, tracefunctions, tracetransitions, watchvcgbugs;
int httdebug, htt2debug, htf2debug;

#ifndef WF_VCGLAYOUT_DEFAULT
#define WF_VCGLAYOUT_DEFAULT "wf_vcglayout"
#endif

const char *vcglayouter(void) {
    const char *v = getenv("WF_VCGLAYOUT");
    return v && *v ? v : WF_VCGLAYOUT_DEFAULT;
}

namespace {

const int BASIC_WIDTH = 430, BASIC_HEIGHT = 237;

bool defined(double v) { return v != GFX_UNDEF; }

void setbox(Gfx2Obj *b, double x, double y, double w, double h) {
    b->origin.x = x;
    b->origin.y = y;
    b->extent.x = w;
    b->extent.y = h;
}

// Extremes of the sons' boxes, each starting from 0.
struct Extremes {
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    void add(const Gfx2Obj &b) {
        // A son the result did not place has no box to count.
        if (!defined(b.origin.x) || !defined(b.origin.y) || !defined(b.extent.x) || !defined(b.extent.y)) return;
        if (b.origin.x < minx) minx = b.origin.x;
        if (b.origin.x + b.extent.x > maxx) maxx = b.origin.x + b.extent.x;
        if (b.origin.y < miny) miny = b.origin.y;
        if (b.origin.y + b.extent.y > maxy) maxy = b.origin.y + b.extent.y;
    }
    void give(Gfx2Obj *box, GfxPoint *namepos) const {
        setbox(box, minx - 5, miny - 5, maxx - minx + 10, maxy - miny + 10);
        namepos->x = minx;
        namepos->y = maxy + 3;
    }
};

// A fresh temporary file of a name no other process can take, open for
// writing, its name in *name; null with *named false when no name could be
// made, with *named true when the file could not be opened.
FILE *tmpcreate(std::string *name, bool *named) {
    const char *dir = getenv("TMPDIR");
    std::string tpl = std::string(dir && *dir ? dir : "/tmp") + "/wfvcgXXXXXX";
    int fd = mkstemp(&tpl[0]);
    *named = fd >= 0;
    if (fd < 0) return nullptr;
    *name = tpl;
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        remove(tpl.c_str());
    }
    return f;
}

// Runs the layouter without a shell (a command without "/" is looked up in
// PATH), so that no file or command name is ever read as shell text; true
// when it ran and exited with status 0.
bool runlayouter(const std::string &out, const std::string &in) {
    std::string cmd = vcglayouter();
    char silent[] = "-silent", vcgoutput[] = "-vcgoutput";
    char *argv[] = {&cmd[0], silent, vcgoutput, const_cast<char *>(out.c_str()),
                    const_cast<char *>(in.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, cmd.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes the graph text "\t\tlabel: ..." of one transition.
void translabel(FILE *f, Transition *t) {
    char *text = labelmode ? nullptr : trimtranslabel(t);
    if (text) {
        fprintf(f, "\t\tlabel: \"S%d#%s\"\n", t->number, text);
        Free("free", &text, __LINE__);
    } else {
        fprintf(f, "\t\tlabel: \"S%d#\"\n", t->number);
    }
}

void graphhead(FILE *f, bool statechart) {
    fprintf(f, "graph: {\n");
    fprintf(f, statechart ? "\torientation: bottom_to_top\n" : "\torientation: left_to_right\n");
    fprintf(f, "\tportsharing: no\n\tfstraightphase: yes\n\tmanhattanedges: yes\n\txraster: 8\n"
               "\txlraster: 8\n\tyraster: 30\n\tpriorityphase: no\n\tstraightphase: no\n"
               "\tyspace: 250\n");
    if (!labelmode) fprintf(f, "\tdisplay_edge_labels: yes\n");
}

void edgeends(FILE *f, const char *source, const char *target) {
    fprintf(f, "\tedge: {\n\t\tthickness: 3\n");
    if (source) fprintf(f, "\t\tsourcename: \"%s\"\n", source);
    if (target) fprintf(f, "\t\ttargetname: \"%s\"\n", target);
}

void writegraphS(FILE *f, State *s) {
    graphhead(f, true);
    for (State *son = s->son; son; son = son->next) {
        fprintf(f, "\tnode: {\n\t\ttitle: \"%s\"\n", son->name ? son->name : "");
        if (!scalemode && defined(son->box.extent.x))
            fprintf(f, "\t\twidth: %.0f\n", son->box.extent.x);
        else
            fprintf(f, "\t\twidth: %d\n", BASIC_WIDTH);
        if (!scalemode && defined(son->box.extent.y))
            fprintf(f, "\t\theight: %.0f\n", son->box.extent.y);
        else
            fprintf(f, "\t\theight: %d\n", BASIC_HEIGHT);
        fprintf(f, "\t}\n");
    }
    for (Transition *t = s->scopetrans; t; t = t->nextscope) {
        if (t->type != TT_STATE2STATE) continue;
        State *src = static_cast<State *>(t->source), *dst = static_cast<State *>(t->target);
        edgeends(f, src ? src->name : nullptr, dst ? dst->name : nullptr);
        translabel(f, t);
        fprintf(f, "\t}\n");
    }
    fprintf(f, "}\n");
}

// Name of a data flow's end: an activity or an activity-chart connector.
const char *flowend(void *end, bool activity) {
    if (!end) return nullptr;
    return activity ? static_cast<Activity *>(end)->name : static_cast<ActConnector *>(end)->name;
}

void writegraphA(FILE *f, Activity *a) {
    graphhead(f, false);
    for (Activity *son = a->son; son; son = son->next)
        fprintf(f, "\tnode: {\n\t\ttitle: \"%s\"\n\t}\n", son->name ? son->name : "");
    for (DataFlow *d = a->scopeflows; d; d = d->nextscope) {
        edgeends(f, flowend(d->source, d->type & (DF_ACT2ACT | DF_ACT2CONN)),
                 flowend(d->target, d->type & (DF_ACT2ACT | DF_CONN2ACT)));
        if (labelmode)
            fprintf(f, "\t\tlabel: \"A%d#\"\n", d->number);
        else
            fprintf(f, "\t\tlabel: \"A%d##########################\"\n", d->number);
        fprintf(f, "\t}\n");
    }
    fprintf(f, "}\n");
}

// Steps 1 to 7 of a run: graph file, layouter, result.  who is the run's
// name in its messages.
TmpLayout *runvcg(const char *who, void (*write)(FILE *, void *), void *element) {
    TmpLayout *layout = newtmplayout();
    if (!layout) return nullptr;
    layoutmode = 2;
    std::string in, out;
    bool named;
    FILE *f = tmpcreate(&in, &named);
    if (!f) {
        errprintf(named ? "\n%s(): could't open tmp file\n" : "\n%s(): problem creating tmp filename\n", who);
        freetmplayout(layout);
        return nullptr;
    }
    write(f, element);
    fclose(f);
    FILE *o = tmpcreate(&out, &named);
    if (!o) {
        errprintf("\n%s(): problem creating tmp filename\n", who);
        freetmplayout(layout);
        return nullptr;
    }
    fclose(o);
    // A layouter that failed may have left a partial result: it counts as
    // none.
    if (!runlayouter(out, in)) remove(out.c_str());
    FILE *r = fopen(out.c_str(), "r");
    if (!r) {
        errprintf("\n%s(): couldn't reopen vcg file\n", who);
        freetmplayout(layout);
        return nullptr;
    }
    readvcgresult(layout, r);
    fclose(r);
    remove(out.c_str());
    // The output file exists from the start: a layouter that wrote nothing
    // into it gave no result.
    if (!layout->nodes) {
        errprintf("\n%s(): couldn't reopen vcg file\n", who);
        freetmplayout(layout);
        return nullptr;
    }
    remove(in.c_str());
    return layout;
}

void writeS(FILE *f, void *s) { writegraphS(f, static_cast<State *>(s)); }
void writeA(FILE *f, void *a) { writegraphA(f, static_cast<Activity *>(a)); }

template <class T>
T *sonnamed(T *parent, const char *name) {
    for (T *s = parent->son; s; s = s->next)
        if (s->name && name && strcmp(s->name, name) == 0) return s;
    return nullptr;
}

// After the old arrows are collected: chain walk, new arrows, labels.
void rebuildarrows(TmpLayout *layout, SChart *sc, State *s, AChart *ac, Activity *a) {
    traversetmptrans(layout);
    if (junctionmode == 0)
        leBuildTransitions2(layout, sc, s, ac, a);
    else
        leBuildTransitions(layout, sc, s, ac, a);
    if (labelmode) return;
    if (junctionmode == 0)
        leLayoutLabelsVCG2(layout, sc, ac);
    else
        leLayoutLabelsVCG(layout);
}

}  // namespace

bool isinttitle(const char *title) { return title && strncmp(title, "_int", 4) == 0; }
bool isinternal(const TmpNode *node) { return node->intnum != 0; }

TmpLayout *callvcgS(SChart *chart, State *s) {
    TmpLayout *layout = runvcg("callvcgS", writeS, s);
    if (!layout) return nullptr;
    for (TmpNode *n = layout->nodes; n; n = n->next) {
        if (n->intnum) continue;
        State *son = sonnamed(s, n->name);
        if (!son) {
            errprintf("\ncallvcgS(): state %s not found\n", n->name);
            continue;
        }
        n->state = son;
        if (son->son) {
            scalestate(son, son->box.extent.x / n->width, son->box.extent.y / n->height, 0);
            son->box.origin.x = son->box.origin.y = 0;
            movestate(son, n->x, n->y, 0);
        } else {
            setbox(&son->box, n->x, n->y, n->width, n->height);
            son->namepos.x = n->x + n->width / 10;
            son->namepos.y = n->y + n->height / 2;
        }
    }
    leCollectTransitions(layout, s);
    rebuildarrows(layout, chart, s, nullptr, nullptr);
    return layout;
}

TmpLayout *callvcgA(AChart *chart, Activity *a) {
    TmpLayout *layout = runvcg("callvcgA", writeA, a);
    if (!layout) return nullptr;
    for (TmpNode *n = layout->nodes; n; n = n->next) {
        if (n->intnum) continue;
        Activity *son = sonnamed(a, n->name);
        if (!son) {
            errprintf("\ncallvcgA(): activity %s not found\n", n->name);
            continue;
        }
        n->activity = son;
        if (son->son) {
            scaleactivity(son, son->box.extent.x / n->width, son->box.extent.y / n->height, 0);
            moveactivity(son, n->x, n->y, 0);
        } else {
            setbox(&son->box, n->x, n->y, n->width, n->height);
            son->namepos.x = n->x + n->width / 10;
            son->namepos.y = n->y + n->height / 2;
        }
    }
    leCollectDataFlows(layout, a);
    rebuildarrows(layout, nullptr, nullptr, chart, a);
    return layout;
}

void layoutstate(SChart *chart, State *s) {
    if (!s->son) {
        errprintf("\nlayoutstate(): basic state %s shouldn't be here\n", s->name);
        return;
    }
    if (s->flags & SF_CONTROL) {
        movestate(s, 0, 10, 0);
        scalestate(s, 1 / 8.6, 1 / 7.9, 0);
        s->box.extent.x = BASIC_WIDTH;
        s->box.extent.y = BASIC_HEIGHT;
        return;
    }
    for (State *son = s->son; son; son = son->next) {
        if (son->son)
            layoutstate(chart, son);
        else
            setbox(&son->box, 0, 0, BASIC_WIDTH, BASIC_HEIGHT);
    }
    Extremes e;
    TmpLayout *layout = callvcgS(chart, s);
    if (layout) {
        for (State *son = s->son; son; son = son->next) e.add(son->box);
        freetmplayout(layout);
    }
    e.give(&s->box, &s->namepos);
}

void layoutactivity(AChart *chart, Activity *a) {
    if (!a->son) {
        errprintf("\nlayoutactivity(): basic activity %s shouldn't be here\n", a->name);
        return;
    }
    for (Activity *son = a->son; son; son = son->next)
        if (son->son) layoutactivity(chart, son);
    Extremes e;
    TmpLayout *layout = callvcgA(chart, a);
    if (layout) {
        for (Activity *son = a->son; son; son = son->next) e.add(son->box);
        freetmplayout(layout);
    }
    e.give(&a->box, &a->namepos);
}

namespace {

void diagrambox(Gfx2Obj *diagram, Gfx2Obj *chartbox, const Gfx2Obj &root) {
    setbox(diagram, root.origin.x - 5, root.origin.y - 5, root.extent.x + 10, root.extent.y + 10);
    *chartbox = *diagram;
}

}  // namespace

void layoutschart(SChart *chart) {
    numinternals = connnum + 1;
    State *top = chart->topstate;
    if (!top) {
        errprintf("\nlayoutschart(): missing DIAGRAM state in chart %s\n", chart->name);
        return;
    }
    if (!top->son) {
        errprintf("\nlayoutschart(): chart %s has no states\n", chart->name);
        return;
    }
    layoutstate(chart, top->son);
    diagrambox(&top->box, &chart->box, top->son->box);
}

void layoutachart(AChart *chart) {
    numinternals = actconnnum + 1;
    Activity *top = chart->topact;
    if (!top) {
        errprintf("\nlayoutachart(): missing DIAGRAM state in chart %s\n", chart->name);
        return;
    }
    if (!top->son) {
        errprintf("\nlayoutachart(): chart %s has no activities\n", chart->name);
        return;
    }
    layoutactivity(chart, top->son);
    diagrambox(&top->box, &chart->box, top->son->box);
}

// Layout records.

void maketmpnode(TmpLayout *layout, const char *title, int x, int y, int width, int height,
                 const char *label) {
    if (vcgdebug) errprintf("maketmpnode(%s,%d,%d,%d,%d)\n", title, x, y, width, height);
    bool internal = isinttitle(title);
    if (layoutmode == 1 && !internal) {
        TmpNode *n = newtmpnode();
        if (!n) return;
        n->name = internal_strmove2(title, "maketmpnode");
        n->x = x, n->y = y, n->width = width, n->height = height;
        n->state = search_state(layout->schart, title);
        n->activity = search_activity(layout->achart, title);
        n->next = layout->nodes;
        layout->nodes = n;
        return;
    }
    if (layoutmode != 2 && !internal) return;
    TmpNode *n = newtmpnode();
    if (!n) return;
    n->name = internal_strmove2(title, "maketmpnode");
    n->x = x, n->y = y, n->width = width, n->height = height;
    if (internal) n->intnum = ++numinternals;
    if (label && *label) n->label = internal_strmove2(label, "maketmpnode");
    n->next = layout->nodes;
    layout->nodes = n;
}

TmpTrans *maketmptrans(TmpLayout *layout, const char *label, const char *source, const char *target,
                       int reversed) {
    if (vcgdebug) errprintf("maketmptrans(%s,%s,%s)\n", label, source, target);
    TmpTrans *t = newtmptrans();
    if (!t) return nullptr;
    t->source = searchtmpnode(layout, source);
    if (!t->source) printf("source node %s not found\n", source);
    t->target = searchtmpnode(layout, target);
    if (!t->target) printf("target node %s not found\n", target);
    const char *l = label ? label : "";
    if (layoutmode != 1) {
        t->number = *l ? atoi(l + 1) : 0;
        t->kind = l[0] == 'S' ? 1 : 2;
    } else {
        if (*l) {
            std::string cut = l;
            size_t hash = cut.find('#', 1);
            if (hash != std::string::npos) cut.resize(hash);
            t->number = atoi(cut.c_str() + 1);
            t->labelled = 1;
        }
        t->kind = l[0] == 'S' ? 1 : l[0] == 'A' ? 2 : 0;
    }
    t->reversed = reversed;
    t->next = layout->edges;
    layout->edges = t;
    return t;
}

TmpNode *searchtmpnode(TmpLayout *layout, const char *title) {
    if (!title) return nullptr;
    for (TmpNode *n = layout->nodes; n; n = n->next)
        if (n->name && strcmp(n->name, title) == 0) return n;
    return nullptr;
}

TmpTrans *searchtmptransfrom(TmpLayout *layout, const char *title) {
    if (!title) return nullptr;
    for (TmpTrans *t = layout->edges; t; t = t->next)
        if (t->source && t->source->name && strcmp(t->source->name, title) == 0) return t;
    return nullptr;
}

TmpTrans *searchtmptransto(TmpLayout *layout, const char *title) {
    if (!title) return nullptr;
    for (TmpTrans *t = layout->edges; t; t = t->next)
        if (t->target && t->target->name && strcmp(t->target->name, title) == 0) return t;
    return nullptr;
}

void freetmplayout(TmpLayout *layout) {
    if (!layout) return;
    FreeTmpLayoutData(layout);
    Free("free", &layout, __LINE__);
}

// Result file of the layouter: lines
//   node: "title" x y width height "label"
//   edge: "label" "source" "target" reversed
// with \" \\ and \n escapes in the texts.
namespace {

bool quotedtext(const char **pp, std::string *out) {
    const char *p = *pp;
    while (*p == ' ' || *p == '\t') p++;
    if (*p != '"') return false;
    out->clear();
    for (p++; *p && *p != '"'; p++) {
        if (*p == '\\' && p[1]) {
            p++;
            *out += *p == 'n' ? '\n' : *p;
        } else {
            *out += *p;
        }
    }
    if (*p != '"') return false;
    *pp = p + 1;
    return true;
}

bool integer(const char **pp, int *v) {
    char *end;
    long l = strtol(*pp, &end, 10);
    if (end == *pp || l < -1000000000L || l > 1000000000L) return false;
    *v = static_cast<int>(l);
    *pp = end;
    return true;
}

bool lineend(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    return *p == 0;
}

bool resultline(TmpLayout *layout, const std::string &line) {
    const char *p = line.c_str();
    std::string a, b, c;
    int n[4];
    if (strncmp(p, "node:", 5) == 0) {
        p += 5;
        if (!quotedtext(&p, &a)) return false;
        for (int &v : n)
            if (!integer(&p, &v)) return false;
        if (!quotedtext(&p, &b) || !lineend(p)) return false;
        maketmpnode(layout, a.c_str(), n[0], n[1], n[2], n[3], b.c_str());
        return true;
    }
    if (strncmp(p, "edge:", 5) == 0) {
        p += 5;
        if (!quotedtext(&p, &a) || !quotedtext(&p, &b) || !quotedtext(&p, &c) || !integer(&p, n) ||
            !lineend(p))
            return false;
        maketmptrans(layout, a.c_str(), b.c_str(), c.c_str(), n[0] != 0);
        return true;
    }
    return lineend(p);
}

}  // namespace

int readvcgresult(TmpLayout *layout, FILE *stream) {
    std::string line;
    int records = 0, lineno = 0;
    for (;;) {
        line.clear();
        int ch;
        while ((ch = getc(stream)) != EOF && ch != '\n') line += static_cast<char>(ch);
        if (ch == EOF && line.empty()) return records;
        lineno++;
        if (!resultline(layout, line)) {
            errprintf("\nreadvcgresult(): bad line %d of the layout\n", lineno);
            return -1;
        }
        if (!lineend(line.c_str())) records++;
    }
}
