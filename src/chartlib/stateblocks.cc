// Block readers of statecharts: states with their static reactions, arrows
// with their labels, connectors.
#include <cctype>
#include <cstdio>
#include <string>

#include "chartlib/blocks.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/alloc.h"
#include "chartlib/lineread.h"
#include "chartlib/readindex.h"
#include "chartlib/reader.h"
#include "chartlib/insert.h"

namespace {

// Which record field the coordinate lines that follow a key belong to.
enum Coords { CO_NONE, CO_NAMEPOS, CO_BOX, CO_ANDLINE, CO_POINTS, CO_ANGLES, CO_LABELPOS, CO_POSITION };

// The box minima start at +1000000 and the maxima at -1000000, so the first box point replaces all
// four. This works for coordinates smaller than that in magnitude.
const double BOXSTART = 1000000.0;

// Progress through one state block. The done flags turn a repeated key into a failure, coords
// carries the meaning of bare coordinate lines from one line to the next, and waiting tells the
// failure path that the state is already linked into the chart's waiting list.
struct StateRead {
    State *s;
    SChart *chart;
    Coords coords = CO_NONE;
    bool namedone = false, typedone = false, parentdone = false, srdone = false;
    bool waiting = false;
    double minx = BOXSTART, miny = BOXSTART, maxx = -BOXSTART, maxy = -BOXSTART;
    int andpoints = 0;   // points of the separator line being drawn
    GfxPoint andlast{};  // its last point
};

// Returns 0 so that a caller can report the repeated key and fail the block in one return
// statement.
int statedouble(State *s, const char *key) {
    errprintf("\nreadstateblock(%s): double '%s' keyword\n", shown(s->name), key);
    return 0;
}

// Links the state to its parent, or parks it when ri_state does not find the parent; both count as
// success. A DIAGRAM state ignores the line, which works only if its type line came before the
// parent line.
int stateparent(StateRead &r) {
    if (r.parentdone) return statedouble(r.s, "parent");
    r.parentdone = true;
    State *s = r.s;
    if (s->type == ST_DIAGRAM) return 1;
    State *p = ri_state(r.chart, value.c_str());
    if (p) {
        s->parent = p;
        s->depth = p->depth + 1;
        return 1;
    }
    s->parentname = textcopy(value, "readstateblock");
    // The state enters the waiting list in the middle of its block, linked through next. The
    // remaining lines still fill it in there, and a later failure has to take it out again.
    s->next = r.chart->waiting;
    r.chart->waiting = s;
    r.waiting = true;
    return 1;
}

int statesubchart(StateRead &r) {
    State *s = r.s;
    std::string chartname;
    if (!cutsubchart("readstateblock", shown(s->name), "state", r.typedone, &s->flags, chartname)) return 0;
    s->subchartname = textcopy(chartname, "readstateblock");
    if (!buildsubchart("readstateblock", shown(s->name), chartname.c_str(), &s->subchart)) return 0;
    // The type is set last, so a failure to cut the name or to build the subchart leaves it as it
    // was and fails the block.
    s->type = ST_OR;
    return 1;
}

int statebinding(StateRead &r) {
    State *s = r.s;
    return readbinding("readstateblock", shown(s->name), "state", (s->flags & SF_GENERIC) != 0, &s->bindings);
}

// Turns a run of points into separate segments, n points giving n-1 lines. Points A, B, C yield
// A-B and then B-C; each is put in front, so the list ends up as B-C, A-B.
void stateandpoint(StateRead &r, double x, double y) {
    GfxPoint pt{x, y};
    if (r.andpoints++ == 0) {
        r.andlast = pt;
        return;
    }
    GfxAnd *g = newgfxand();
    if (!g) {
        errprintf("\nreadstateblock(%s): can't malloc andline\n", shown(r.s->name));
    } else {
        g->line.start = r.andlast;
        g->line.end = pt;
        g->next = r.s->andlines;
        r.s->andlines = g;
    }
    // Moves on even when the segment could not be allocated, so one missing line does not displace
    // the ones after it.
    r.andlast = pt;
}

int statecoords(StateRead &r) {
    State *s = r.s;
    // Coordinates without a heading before them are reported and skipped, and the block goes on.
    if (r.coords == CO_NONE) {
        errprintf("\nreadstateblock(%s): unexpected decimal values %s encountered\n", shown(s->name),
                  value.c_str());
        return 1;
    }
    double x, y;
    if (!readfloats(&x, &y, value)) return badcoords("readstateblock", shown(s->name), value);
    if (r.coords == CO_NAMEPOS) {
        s->namepos = {x, y};
    } else if (r.coords == CO_BOX) {
        // Keeps the bounding box of the points, so their order does not matter: (50,20) and
        // (10,80) give minima 10, 20 and maxima 50, 80, which stateplace turns into origin (10,20)
        // and extent (40,60).
        if (x < r.minx) r.minx = x;
        if (y < r.miny) r.miny = y;
        if (x > r.maxx) r.maxx = x;
        if (y > r.maxy) r.maxy = y;
    } else {
        stateandpoint(r, x, y);
    }
    return 1;
}

// Places a state whose block was read; 0 when it cannot be placed.
int stateplace(StateRead &r) {
    State *s = r.s;
    s->box.origin = {r.minx, r.miny};
    s->box.extent = {r.maxx - r.minx, r.maxy - r.miny};
    // A state without a known parent cannot be added yet. It stays on the waiting list with its
    // box already set and counts as read.
    if (r.waiting) return 1;
    if (!add_state(r.chart, s)) return 0;
    insertstatesubchart(r.chart, s);
    return 1;
}

// A state that failed its block leaves the waiting list and is released.
int statefailed(StateRead &r) {
    State *s = r.s;
    // Unlinking has to come before the release; otherwise the chart's waiting list would keep a
    // pointer to freed memory.
    if (r.waiting) unwait(&r.chart->waiting, s);
    s->next = nullptr;
    FreeState(s);
    return 0;
}

// Handles one line and picks the coordinate mode for the next. A key resets the mode to CO_NONE
// unless it is a coordinate heading, so points count only under their own heading; coordinate
// lines and lines with an empty key carry the current mode on.
int stateline(StateRead &r, FILE *stream) {
    State *s = r.s;
    const std::string &k = keyword;
    int ok = 1;
    Coords next = CO_NONE;
    if (k == "name") {
        if (r.namedone) return statedouble(s, "name");
        r.namedone = true;
        s->name = textcopy(value, "readstateblock");
    } else if (k == "type") {
        if (r.typedone) return statedouble(s, "type");
        r.typedone = true;
        if (value == "AND") {
            s->type = ST_AND;
        } else if (value == "OR") {
            s->type = ST_OR;
        } else if (value == "DIAGRAM") {
            s->type = ST_DIAGRAM;
            // Depth counting starts here: the direct children of the diagram state get depth 1 in
            // stateparent.
            s->depth = 0;
        } else {
            errprintf("\nreadstateblock(%s): illegal state type\n", shown(s->name));
            ok = 0;
        }
    } else if (k == "parent") {
        ok = stateparent(r);
    } else if (k == "is") {
        ok = statesubchart(r);
    } else if (k == "static reaction") {
        if (r.srdone) return statedouble(s, "static reaction");
        r.srdone = true;
        ok = readstaticreactionblock(s, stream);
    } else if (k == "name position") {
        next = CO_NAMEPOS;
    } else if (k == "graphics coordinates") {
        next = CO_BOX;
    } else if (k == "and line") {
        next = CO_ANDLINE;
        // Restarting the count makes the first point of a second separator a new start instead of
        // joining it to the end of the previous one.
        r.andpoints = 0;
    } else if (k == "path name" || k == "short description") {
    } else if (k == "binding") {
        ok = statebinding(r);
    } else if (coordline(value)) {
        ok = statecoords(r);
        next = r.coords;
    } else if (!k.empty()) {
        // An unknown key does not fail a state, since ok stays 1. readconnectorblock is stricter
        // and gives up on such a key.
        errprintf("\nreadstateblock(%s): unknown keyword '%s' ignored\n", shown(s->name), k.c_str());
        if (s->name)
            errprintf("  [state #%d (%s)]\n", s->number, s->name);
        else
            errprintf("  [state #%d]\n", s->number);
    } else {
        next = r.coords;  // an empty line or a text line: skipped
    }
    r.coords = next;
    return ok;
}

}  // namespace

// Reads lines until "end state". A failing line, a failed placement or the end of the input
// releases the state and returns 0. The chart has to be a statechart because of the unchecked cast
// below.
int readstateblock(Chart *chart, FILE *stream) {
    State *s = newstate();
    if (!s) {
        errprintf("\nreadstateblock(): out of memory\n");
        return 0;
    }
    // The number is used up even when the block fails later, so numbers can have gaps.
    s->number = statenum++;
    progress("S");
    StateRead r;
    r.s = s;
    r.chart = static_cast<SChart *>(chart);
    while (readline(stream, keyword, value) == 0) {
        if (keyword == "end state") {
            if (!stateplace(r)) return statefailed(r);
            // The state just read may be the parent that others wait for. If B names parent A but
            // comes first in the file, B is parked, and the "end state" of A is the moment to
            // retry it.
            if (r.chart->waiting) consumestatelist(r.chart);
            return 1;
        }
        if (!stateline(r, stream)) return statefailed(r);
    }
    return statefailed(r);
}

// An empty block counts as success and leaves srtext untouched. Otherwise the text is stored
// before the conversion, because convertstaticreaction receives nothing but the state.
int readstaticreactionblock(State *state, FILE *stream) {
    reactionnum++;
    progress("R");
    std::string text;
    bool any;
    readtextlines(stream, "end static reaction", '\n', nullptr, nullptr, text, &any);
    if (!any) return 1;
    state->srtext = textcopy(text, "readstaticreactionblock");
    if (!state->srtext) {
        errprintf("\nreadstaticreactionblock(%s): out of memory\n", shown(state->name));
        return 0;
    }
    convertstaticreaction(state);
    return 1;
}

namespace {

// Progress through one arrow block. The arrow is in no list while it is being read, so a failure
// only has to free it. points and angles count the pairs since their last heading and decide where
// the next pair goes.
struct ArrowRead {
    const char *reader;
    Arrow *a;
    Coords coords = CO_NONE;
    bool typedone = false, sourcedone = false, targetdone = false;
    int points = 0, angles = 0;
};

int arrowdouble(ArrowRead &r, const char *key) {
    errprintf("\n%s(%s->%s): double '%s' keyword\n", r.reader, shownsource(r.a->source),
              showntarget(r.a->target), key);
    return 0;
}

// "source" and "target": the name up to the first blank.
int arrowend(ArrowRead &r, char **field, bool &done, const char *key) {
    if (done) return arrowdouble(r, key);
    done = true;
    // The name must be followed by a blank: "S1 x" stores "S1", while "S1" alone or a value that
    // starts with a blank fails the arrow.
    size_t blank = value.find(' ');
    if (blank == std::string::npos || blank == 0) {
        errprintf("\n%s(%s->%s): '%s' value '%s' needs a name and a blank\n", r.reader, shownsource(r.a->source),
                  showntarget(r.a->target), key, value.c_str());
        return 0;
    }
    *field = textcopy(value.substr(0, blank), r.reader);
    if (!*field) {
        errprintf("\n%s(%s->%s): out of memory\n", r.reader, shownsource(r.a->source), showntarget(r.a->target));
        return 0;
    }
    return 1;
}

int arrowcoords(ArrowRead &r) {
    Arrow *a = r.a;
    if (r.coords == CO_NONE) {
        errprintf("\n%s(%s->%s): unexpected coordinates (%s)\n", r.reader, shownsource(a->source),
                  showntarget(a->target), value.c_str());
        return 1;
    }
    double x, y;
    std::string obj = std::string(shownsource(a->source)) + "->" + showntarget(a->target);
    if (!readfloats(&x, &y, value)) return badcoords(r.reader, obj.c_str(), value);
    GfxPoint pt{x, y};
    // The first point is the start and the second the end. Each further point turns the previous
    // end into a bend point, so A, B, C, D give start A, bends B and C, and end D.
    if (r.coords == CO_POINTS) {
        if (r.points == 0) {
            a->gfx.start = pt;
        } else if (r.points == 1) {
            a->gfx.end = pt;
        } else {
            GfxArrowPt *b = newgfxarrowpt();
            // Without memory the bend is dropped, but the end still advances. New bends go to the
            // tail of the list, because putting them in front would reverse the drawing order.
            if (b) {
                b->pt = a->gfx.end;
                GfxArrowPt **tail = &a->bendpts;
                while (*tail) tail = &(*tail)->next;
                *tail = b;
            }
            a->gfx.end = pt;
        }
        r.points++;
    } else if (r.coords == CO_ANGLES) {
        // There is room for two angle pairs, so the index must stay below 2. A third pair is
        // reported without failing the arrow.
        if (r.angles < 2) {
            a->gfx.angles[r.angles][0] = x;
            a->gfx.angles[r.angles][1] = y;
        } else {
            errprintf("\n%s(%s->%s): too many angles\n", r.reader, shownsource(a->source), showntarget(a->target));
        }
        r.angles++;
    } else {
        a->labelpos = pt;
    }
    return 1;
}

}  // namespace

// Shared loop for arrow blocks: typevalue is the one accepted type word, kind the value stored for
// it, and label the reader called at a "label" line. It takes over the arrow, which ends up at the
// head of *list or is freed, so a caller must not touch it after a result of 0.
int readarrowlines(const char *reader, Arrow *a, Arrow **list, int kind, const char *typevalue, FILE *stream,
                   int (*label)(FILE *, Arrow *)) {
    ArrowRead r{reader, a};
    while (readline(stream, keyword, value) == 0) {
        const std::string &k = keyword;
        if (k == "end arrow") {
            // An arrow that lacks its type, source or target leaves the loop for the cleanup
            // below. Since kind is tested against 0, 0 cannot serve as an arrow kind.
            if (!a->kind || !a->source || !a->target) break;
            a->next = *list;
            *list = a;
            return 1;
        }
        int ok = 1;
        Coords next = CO_NONE;
        if (k == "type") {
            if (r.typedone) {
                ok = arrowdouble(r, "type");
            } else {
                r.typedone = true;
                if (value == typevalue) {
                    a->kind = kind;
                } else {
                    errprintf("\n%s(%s->%s): unknown type '%s'\n", r.reader, shownsource(a->source),
                              showntarget(a->target), value.c_str());
                    ok = 0;
                }
            }
        } else if (k == "source") {
            ok = arrowend(r, &a->source, r.sourcedone, "source");
        } else if (k == "target") {
            ok = arrowend(r, &a->target, r.targetdone, "target");
        } else if (k == "graphics coordinates") {
            next = CO_POINTS;
            r.points = 0;
        } else if (k == "angles") {
            next = CO_ANGLES;
            r.angles = 0;
        } else if (k == "label position") {
            next = CO_LABELPOS;
        } else if (k == "label") {
            ok = label(stream, a);
        } else if (coordline(value)) {
            ok = arrowcoords(r);
            next = r.coords;
        } else if (!k.empty()) {
            errprintf("\n%s(%s->%s): unknown keyword '%s' ignored\n", r.reader, shownsource(a->source),
                      showntarget(a->target), k.c_str());
        } else {
            next = r.coords;
        }
        if (!ok) break;
        r.coords = next;
    }
    a->next = nullptr;
    FreeArrow(a);
    return 0;
}

int readarrowblock(Chart *chart, FILE *stream) {
    Arrow *a = newarrow();
    if (!a) {
        errprintf("\nreadarrowblock(): out of memory\n");
        return 0;
    }
    a->number = arrownum++;
    progress(">");
    return readarrowlines("readarrowblock", a, &static_cast<SChart *>(chart)->arrows, AK_TRANSITION, "TRANSITION",
                          stream, readlabelblock);
}

// A result of 0 makes readarrowlines free the arrow, so the caller's record does not survive a
// failed label.
int readlabelblock(FILE *stream, Arrow *arrow) {
    labelnum++;
    progress("L");
    std::string text, obj = std::string(shownsource(arrow->source)) + "->" + showntarget(arrow->target);
    bool any;
    if (!readtextlines(stream, "end label", ' ', "\nreadlabelblock(%s): empty input line ignored\n", obj.c_str(),
                       text, &any))
        return 0;
    if (labeldebug) errprintf("\nLabel expected is \n%s\n", text.c_str());
    // Without text the label becomes null and convertarrowlabel is not called, so event, condition
    // and action stay as they were.
    if (any) {
        convertarrowlabel(arrow, text.c_str());
        internal_strmove(&arrow->label, text.c_str(), "readlabelblock");
    } else {
        internal_strmove(&arrow->label, nullptr, "readlabelblock");
    }
    if (labeldebug) {
        char *parts = printlabelparts(arrow->event, arrow->cond, arrow->action);
        errprintf("readarrowblock(): label\n%s\n", parts ? parts : "");
    }
    return 1;
}

namespace {

// Cuts a DIAGRAM connector's label down to the text between its first two
// single quotes (after the only quote, when there is one).
void diagramlabel(Connector *c) {
    if (!c->diaglabel) return;
    std::string l = c->diaglabel;
    size_t q1 = l.find('\'');
    if (q1 == std::string::npos) return;
    size_t q2 = l.find('\'', q1 + 1);
    // For "DIAGRAM 'A1'" the quotes are at 8 and 11, so 2 characters from position 9 remain: "A1".
    // Without the second quote the rest of the text is taken.
    std::string cut = l.substr(q1 + 1, q2 == std::string::npos ? std::string::npos : q2 - q1 - 1);
    char *old = c->diaglabel;
    c->diaglabel = textcopy(cut, "readconnectorblock");
    Free("free", &old, __LINE__);
}

// Six words must match exactly, DIAGRAM only as a prefix, since its value carries the label behind
// the word. 0 means unknown, and readconnectorblock relies on that.
int conntype(const std::string &v) {
    static const struct {
        const char *word;
        int type;
    } types[] = {{"DEFAULT", CN_DEFAULT},     {"TERMINATION", CN_TERMINATION}, {"JOINT", CN_JOINT},
                 {"CONDITION", CN_CONDITION}, {"JUNCTION", CN_JUNCTION},       {"SELECTION", CN_SELECTION}};
    for (const auto &t : types)
        if (v == t.word) return t.type;
    return v.compare(0, 7, "DIAGRAM") == 0 ? CN_DIAGRAM : 0;
}

int connfailed(Connector *c) {
    c->next = nullptr;
    FreeConnector(c);
    return 0;
}

}  // namespace

// Takes the keys in any order and adds the connector to the chart only at "end connector"; until
// then it belongs to this function, and each failure goes through connfailed to release it.
int readconnectorblock(Chart *chart, FILE *stream) {
    SChart *sc = static_cast<SChart *>(chart);
    Connector *c = newconnector();
    if (!c) {
        errprintf("\nreadconnectorblock(): out of memory\n");
        return 0;
    }
    // Numbers run per chart and start after conncnt; a failed block still uses one up.
    c->number = ++sc->conncnt;
    connnum++;
    progress("o");
    bool namedone = false, typedone = false;
    Coords coords = CO_NONE;
    while (readline(stream, keyword, value) == 0) {
        const std::string &k = keyword;
        Coords next = CO_NONE;
        if (k == "end connector") {
            if (!c->name || !c->type || !c->parent) {
                errprintf("\nProblem!\n");
                return connfailed(c);
            }
            if (c->type == CN_DIAGRAM) diagramlabel(c);
            if (!add_connector(sc, c)) return connfailed(c);
            return 1;
        }
        if (k == "name") {
            if (namedone) {
                errprintf("\nreadconnectorblock(%s): double 'name' keyword\n", shown(c->name));
                return connfailed(c);
            }
            namedone = true;
            c->name = textcopy(value, "readconnectorblock");
        } else if (k == "type") {
            if (typedone) {
                errprintf("\nreadconnectorblock(%s): double 'type' keyword\n", shown(c->name));
                return connfailed(c);
            }
            typedone = true;
            c->type = conntype(value);
            if (!c->type) {
                errprintf("\nreadconnectorblock(): illegal type '%s'\n", value.c_str());
                return connfailed(c);
            }
            // The whole value is kept for now; diagramlabel cuts it down at the end of the block.
            if (c->type == CN_DIAGRAM) c->diaglabel = textcopy(value, "readconnectorblock");
        } else if (k == "parent") {
            State *p = ri_state(sc, value.c_str());
            // Unlike a state, a connector cannot wait for its parent: the parent must be known by
            // the time this line is read.
            if (!p) {
                errprintf("\nreadconnectorblock(%s): parent '%s' not found\n", shown(c->name), value.c_str());
                return connfailed(c);
            }
            c->parent = p;
            c->depth = p->depth + 1;
        } else if (k == "position") {
            next = CO_POSITION;
        } else if (coordline(value)) {
            next = coords;
            // Stray coordinates are only reported, whereas unreadable ones under "position" fail
            // the block.
            if (coords == CO_NONE) {
                errprintf("\nreadconnectorblock(%s): unexpected coordinates (%s)\n", shown(c->name), value.c_str());
            } else {
                double x, y;
                if (!readfloats(&x, &y, value)) {
                    badcoords("readconnectorblock", shown(c->name), value);
                    return connfailed(c);
                }
                // Both positions start out equal; a further coordinate line under the same heading
                // overwrites them.
                c->pos = c->pos2 = {x, y};
            }
        } else if (!k.empty()) {
            errprintf("\nreadconnectorblock(%s): unknown keyword '%s'\n", shown(c->name), k.c_str());
            return connfailed(c);
        } else {
            next = coords;
        }
        coords = next;
    }
    // The input ended before "end connector".
    return connfailed(c);
}
