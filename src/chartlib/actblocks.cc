// Block readers of activity charts and module charts: activities with
// their mini-specs, data-flow arrows with their labels, activity-chart
// connectors, modules.  Each block places its record at its end line.
#include <cctype>
#include <cstdio>
#include <string>

#include "chartlib/actchart.h"
#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blocks.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/insert.h"
#include "chartlib/lineread.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

// Takes the next arrow number and leaves the lines to readarrowlines, which gets the chart's arrow
// list, the one kind of arrow expected here, and readactlabelblock as the reader for labels. The
// arrow is not touched here after that call.
int readactarrowblock(Chart *chart, FILE *stream) {
    Arrow *a = newarrow();
    if (!a) {
        errprintf("\nreadactarrowblock(): out of memory\n");
        return 0;
    }
    a->number = actarrownum++;
    progress("<");
    return readarrowlines("readactarrowblock", a, &static_cast<AChart *>(chart)->arrows, AK_DATA_FLOW, "DATA_FLOW",
                          stream, readactlabelblock);
}

// Succeeds only at "end label"; a file that ends earlier gives 0. A block without a name line is
// accepted and leaves the label null. The source and target names serve the messages only.
int readactlabelblock(FILE *stream, Arrow *arrow) {
    labelnum++;
    progress("l");
    const char *src = shownsource(arrow->source), *tgt = showntarget(arrow->target);
    while (rline(stream) == 0) {
        if (look4keyword(value, "end label")) return 1;
        if (value.empty()) {
            errprintf("\nreadactlabelblock(%s->%s): empty input line ignored\n", src, tgt);
            continue;
        }
        // Tested after the empty-line case, so empty lines behind the label are still tolerated
        // while a second line with content fails the block.
        if (arrow->label) {
            errprintf("\nreadactlabelblock(%s->%s): more than one label for arrow!\n", src, tgt);
            return 0;
        }
        // Skips leading blanks only: "  SPEED " is stored as "SPEED ". The cast is needed because
        // isspace is undefined for negative char values.
        size_t p = 0;
        while (p < value.size() && isspace(static_cast<unsigned char>(value[p]))) p++;
        if (p == value.size()) {
            errprintf("\nreadactlabelblock(%s->%s): label line holds no name\n", src, tgt);
            return 0;
        }
        arrow->label = textcopy(value.substr(p), "readactlabelblock");
        if (!arrow->label) {
            errprintf("\nreadactlabelblock(%s->%s): out of memory\n", src, tgt);
            return 0;
        }
    }
    return 0;
}

namespace {

// Drops a connector that is in no chart yet. The link is cleared first, so the free cannot reach
// another connector through it. Returns 0, so that callers can fail in one statement.
int actconnfailed(ActConnector *c) {
    c->next = nullptr;
    FreeActConnector(c);
    return 0;
}

}  // namespace

// Fills the connector line by line and hands it to the chart only at "end connector". Every other
// way out after the allocation, the end of the file included, frees it through actconnfailed.
int readactconnectorblock(Chart *chart, FILE *stream) {
    AChart *ac = static_cast<AChart *>(chart);
    ActConnector *c = newachartconn();
    if (!c) {
        errprintf("\nreadactconnectorblock(): out of memory\n");
        return 0;
    }
    c->number = actconnnum++;
    progress("o");
    bool namedone = false, typedone = false, position = false;
    while (readline(stream, keyword, value) == 0) {
        const std::string &k = keyword;
        // Coordinates are accepted only in the section opened by "position". The section stays
        // open over coordinate lines and lines without a keyword, and any other keyword closes it
        // because this starts as false on each line.
        bool nextposition = false;
        if (k == "end connector") {
            // Name, type and parent are all required by now, in whatever order they came.
            if (!c->name || !c->type || !c->parent) {
                errprintf("\nProblem!\n");
                return actconnfailed(c);
            }
            return add_achartconn(ac, c) ? 1 : actconnfailed(c);
        }
        if (k == "name") {
            if (namedone) {
                errprintf("\nreadactconnectorblock(%s): double 'name' keyword\n", shown(c->name));
                return actconnfailed(c);
            }
            namedone = true;
            c->name = textcopy(value, "readactconnectorblock");
        } else if (k == "type") {
            if (typedone) {
                errprintf("\nreadactconnectorblock(%s): double 'type' keyword\n", shown(c->name));
                return actconnfailed(c);
            }
            typedone = true;
            // Only the first seven characters are compared, and the whole value is kept as the
            // label: "DIAGRAM A" gives type CN_DIAGRAM and the label "DIAGRAM A". A shorter value
            // simply compares unequal.
            if (value.compare(0, 7, "DIAGRAM") == 0) {
                c->type = CN_DIAGRAM;
                c->diaglabel = textcopy(value, "readactconnectorblock");
            } else if (value == "JUNCTION") {
                c->type = CN_JUNCTION;
            } else {
                errprintf("\nreadactconnectorblock(%s): illegal type '%s'\n", shown(c->name), value.c_str());
                return actconnfailed(c);
            }
        } else if (k == "parent") {
            // The parent must be found at once. Unlike activities, connectors have no waiting list
            // for parents that come later in the file.
            Activity *p = search_activity(ac, value.c_str());
            if (!p) {
                errprintf("\nreadactconnectorblock(%s): parent '%s' not found\n", shown(c->name), value.c_str());
                return actconnfailed(c);
            }
            c->parent = p;
            c->depth = p->depth + 1;
        } else if (k == "position") {
            nextposition = true;
        } else if (coordline(value)) {
            nextposition = position;
            // Coordinates outside the section are reported and skipped; unreadable ones inside it
            // fail the block.
            if (!position) {
                errprintf("\nreadactconnectorblock(%s): unexpected coordinates (%s)\n", shown(c->name),
                          value.c_str());
            } else {
                double x, y;
                if (!readfloats(&x, &y, value)) {
                    badcoords("readactconnectorblock", shown(c->name), value);
                    return actconnfailed(c);
                }
                // Both points get the same value, and a further coordinate line replaces them, so
                // the last one counts.
                c->pos = c->pos2 = {x, y};
            }
        } else if (!k.empty()) {
            errprintf("\nreadactconnectorblock(%s): unknown keyword '%s'\n", shown(c->name), k.c_str());
            return actconnfailed(c);
        } else {
            nextposition = position;
        }
        position = nextposition;
    }
    return actconnfailed(c);
}

namespace {

// What coordinate lines mean at the moment: unexpected, the place of the name, a corner of the
// box, or, after "path name", to be skipped unread.
enum ActCoords { AC_NONE, AC_NAMEPOS, AC_BOX, AC_IGNORE };
// The minima start at +10000 and the maxima at -10000, so the first corner replaces all four. This
// holds only for coordinates between those limits.
const double ACTBOXSTART = 10000.0;

// State of one activity block between its lines. The flags catch repeated keywords; waiting is
// true while the activity is linked into the chart's waiting list, which decides how it is placed
// or freed.
struct ActRead {
    Activity *a;
    AChart *chart;
    ActCoords coords = AC_NONE;
    bool namedone = false, typedone = false, parentdone = false, impldone = false, termdone = false,
         minidone = false;
    bool waiting = false;
    double minx = ACTBOXSTART, miny = ACTBOXSTART, maxx = -ACTBOXSTART, maxy = -ACTBOXSTART;
};

int actdouble(Activity *a, const char *key) {
    errprintf("\nreadactivityblock(%s): double '%s' keyword\n", shown(a->name), key);
    return 0;
}

// An unknown name gives 0, which the caller takes as illegal, so no ACT_ constant may be 0.
// acttermination follows the same rule.
int acttype(const std::string &v) {
    if (v == "INTERNAL") return ACT_INTERNAL;
    if (v == "CONTROL") return ACT_CONTROL;
    if (v == "DIAGRAM") return ACT_DIAGRAM;
    if (v == "EXTERNAL") return ACT_EXTERNAL;
    if (v == "DATA_STORE") return ACT_DATA_STORE;
    return 0;
}

int acttermination(const std::string &v) {
    if (v == "PROCEDURE_LIKE") return TM_PROCEDURE_LIKE;
    if (v == "REACTIVE_CONTROLLED") return TM_REACTIVE_CONTROLLED;
    if (v == "REACTIVE_SELF" || v == "SELF_TERMINATION") return TM_REACTIVE_SELF;
    return 0;
}

int actparent(ActRead &r) {
    if (r.parentdone) return actdouble(r.a, "parent");
    r.parentdone = true;
    Activity *a = r.a;
    // A diagram activity keeps no parent and its parent line is dropped. This works only if the
    // type line came first, because type is still unset otherwise.
    if (a->type == ACT_DIAGRAM) return 1;
    Activity *p = search_activity(r.chart, value.c_str());
    if (p) {
        a->parent = p;
        a->depth = p->depth + 1;
        return 1;
    }
    // The parent has not been read yet: its name is kept and the activity goes to the head of the
    // waiting list, linked through next. It is therefore reachable from the chart before its block
    // is complete, and a failure must unlink it.
    a->parentname = textcopy(value, "readactivityblock");
    a->next = r.chart->waiting;
    r.chart->waiting = a;
    r.waiting = true;
    return 1;
}

int actsubchart(ActRead &r) {
    Activity *a = r.a;
    std::string chartname;
    if (!cutsubchart("readactivityblock", shown(a->name), "activity", r.typedone, &a->flags, chartname)) return 0;
    a->subchartname = textcopy(chartname, "readactivityblock");
    if (!buildsubchart("readactivityblock", shown(a->name), chartname.c_str(), &a->subchart)) return 0;
    // A control activity's statechart gets links back to this chart and activity. The cast relies
    // on the type stored in the loaded chart, and the test on a type line that came before "is".
    if (a->type == ACT_CONTROL && a->subchart && a->subchart->type == CT_STATECHART) {
        SChart *sc = static_cast<SChart *>(a->subchart);
        sc->ctrlchart = r.chart;
        sc->ctrlactivity = a;
    }
    return 1;
}

int actbinding(ActRead &r) {
    Activity *a = r.a;
    // Uses the generic flag as it stands at this line, so an "is" line that follows cannot change
    // the outcome for this binding.
    return readbinding("readactivityblock", shown(a->name), "activity", (a->flags & SF_GENERIC) != 0,
                       &a->bindings);
}

int actcoords(ActRead &r) {
    Activity *a = r.a;
    if (r.coords == AC_IGNORE) return 1;
    if (r.coords == AC_NONE) {
        errprintf("\nreadactivityblock(%s): unexpected decimal values encountered\n", shown(a->name));
        // Stray coordinates are only reported and do not fail the block; numbers that cannot be
        // read do.
        return 1;
    }
    double x, y;
    if (!readfloats(&x, &y, value)) return badcoords("readactivityblock", shown(a->name), value);
    if (r.coords == AC_NAMEPOS) {
        a->namepos = {x, y};
    } else {
        // The box grows to enclose each corner: (2,3), (8,3), (8,7) and (2,7) end as minimum (2,3)
        // and maximum (8,7), from which actplace makes the origin (2,3) and the extent (6,4).
        if (x < r.minx) r.minx = x;
        if (y < r.miny) r.miny = y;
        if (x > r.maxx) r.maxx = x;
        if (y > r.maxy) r.maxy = y;
    }
    return 1;
}

// Places an activity whose block was read and hands its sub-chart over.
int actplace(ActRead &r) {
    Activity *a = r.a;
    AChart *chart = r.chart;
    a->box.origin = {r.minx, r.miny};
    a->box.extent = {r.maxx - r.minx, r.maxy - r.miny};
    // The box is set before this test, so a waiting activity has it too. Its placement is left to
    // consumeactivitylist, once the parent is known.
    if (r.waiting) return 1;
    return placeactivity(chart, a);
}

int actfailed(ActRead &r) {
    Activity *a = r.a;
    // Unlinked before the free, or the chart's waiting list would keep a pointer to freed memory.
    // Only then may next be cleared, since the list runs through it.
    if (r.waiting) unwait(&r.chart->waiting, a);
    a->next = nullptr;
    FreeActivity(a);
    return 0;
}

// Handles one line of the block and returns 0 when the block must fail. A keyword that opens no
// coordinate section closes the current one, because next starts as AC_NONE.
int actline(ActRead &r, FILE *stream) {
    Activity *a = r.a;
    // This refers to the shared keyword and is no copy. Nested readers such as readactnoteblock
    // overwrite it, so it must not be tested again after they have run.
    const std::string &k = keyword;
    int ok = 1;
    ActCoords next = AC_NONE;
    if (k == "name") {
        if (r.namedone) return actdouble(a, "name");
        r.namedone = true;
        a->name = textcopy(value, "readactivityblock");
    } else if (k == "type") {
        if (r.typedone) return actdouble(a, "type");
        r.typedone = true;
        a->type = acttype(value);
        if (!a->type) {
            errprintf("\nreadactivityblock(%s): illegal activity type\n", shown(a->name));
            ok = 0;
        }
    } else if (k == "parent") {
        ok = actparent(r);
    } else if (k == "implemented by") {
        if (r.impldone) return actdouble(a, "implemented by");
        r.impldone = true;
        a->implementedby = textcopy(value, "readactivityblock");
    } else if (k == "is") {
        ok = actsubchart(r);
    } else if (k == "termination") {
        if (r.termdone) return actdouble(a, "termination");
        r.termdone = true;
        a->termination = acttermination(value);
        if (!a->termination) {
            errprintf("\nreadactivityblock(%s): unknown termination '%s'\n", shown(a->name), value.c_str());
            ok = 0;
        }
    } else if (k == "mini spec") {
        if (r.minidone) return actdouble(a, "mini spec");
        r.minidone = true;
        ok = readminispecblock(a, stream);
    } else if (k == "note") {
        errprintf("\nreadactivityblock(%s): unexpected note found\n", shown(a->name));
        // The note's lines must be consumed even though nothing is stored; otherwise they would be
        // taken for lines of the activity.
        ok = readactnoteblock(r.chart, a, stream);
    } else if (k == "name position") {
        next = AC_NAMEPOS;
    } else if (k == "graphics coordinates") {
        next = AC_BOX;
    } else if (k == "path name") {
        next = AC_IGNORE;
    } else if (k == "short description") {
        // The first description is kept and later ones are dropped without a message, unlike the
        // keywords that go through actdouble.
        if (!a->shortdesc) a->shortdesc = textcopy(value, "readactivityblock");
    } else if (k == "binding") {
        ok = actbinding(r);
    } else if (coordline(value)) {
        ok = actcoords(r);
        // Keeps the section open for the next coordinate line; a box has several.
        next = r.coords;
    } else if (!k.empty()) {
        // An unknown keyword costs only a message here, whereas in a connector block it is fatal.
        errprintf("\nreadactivityblock(%s): unknown keyword '%s' ignored\n", shown(a->name), k.c_str());
    } else {
        next = r.coords;
    }
    // Set last, because actcoords still needs the section that this line belongs to.
    r.coords = next;
    return ok;
}

}  // namespace

// Reads up to "end activity", where the activity is placed or left waiting for its parent. Any
// failing line, and a file that ends inside the block, frees it and returns 0.
int readactivityblock(Chart *chart, FILE *stream) {
    Activity *a = newactivity();
    if (!a) {
        errprintf("\nreadactivityblock(): out of memory\n");
        return 0;
    }
    a->number = activitynum++;
    progress("A");
    ActRead r;
    r.a = a;
    r.chart = static_cast<AChart *>(chart);
    while (readline(stream, keyword, value) == 0) {
        if (keyword == "end activity") {
            if (!actplace(r)) return actfailed(r);
            // Tried after each finished block, since the activity just placed may be the parent
            // that others wait for.
            if (r.chart->waiting) consumeactivitylist(r.chart);
            return 1;
        }
        if (!actline(r, stream)) return actfailed(r);
    }
    return actfailed(r);
}

int readminispecblock(Activity *activity, FILE *stream) {
    minispecnum++;
    progress("m");
    std::string text;
    bool any;
    // The lines are gathered into one text with '\n' as the separator given.
    readtextlines(stream, "end mini spec", '\n', nullptr, nullptr, text, &any);
    // An empty mini-spec is valid and leaves the field unset, so it must not run into the
    // out-of-memory test below.
    if (!any) return 1;
    activity->minispec = textcopy(text, "readminispecblock");
    if (!activity->minispec) {
        errprintf("\nreadminispecblock(%s): out of memory\n", shown(activity->name));
        return 0;
    }
    return 1;
}

int readactnoteblock(Chart *, Activity *, FILE *stream) {
    while (readline(stream, keyword, value) == 0)
        if (keyword == "end note") break;
    // Also 1 when the file ends inside the note; the block reader then meets the end itself and
    // fails there.
    return 1;
}

namespace {

struct ModRead {
    Module *m;
    MChart *chart;
    bool namedone = false, typedone = false, parentdone = false;
    bool waiting = false;
};

int moddouble(Module *m, const char *key) {
    errprintf("\nreadmoduleblock(%s): double '%s' keyword\n", shown(m->name), key);
    return 0;
}

// The chart name of an "is" or "described by" value: up to its first colon.
int modchartname(Module *m, const char *key, std::string &name) {
    // "ENGINE:X" gives "ENGINE". A second colon stays in the part cut off, and a value without one
    // is left to nocolon.
    size_t colon = value.find(':');
    if (colon == std::string::npos) return nocolon("readmoduleblock", shown(m->name), key, value);
    name = value.substr(0, colon);
    return 1;
}

int modline(ModRead &r) {
    Module *m = r.m;
    const std::string &k = keyword;
    if (k.empty()) return 1;
    if (k == "name") {
        if (r.namedone) return moddouble(m, "name");
        r.namedone = true;
        m->name = textcopy(value, "readmoduleblock");
    } else if (k == "type") {
        // The type itself serves as the mark for a repeated line. That is enough because an
        // illegal type, which leaves 0, ends the block at once. The purpose below works the same
        // way.
        if (m->type) return moddouble(m, "type");
        m->type = value == "DIAGRAM" ? MT_DIAGRAM : value == "EXTERNAL" ? MT_EXTERNAL
                                                : value == "SUBSYSTEM" ? MT_SUBSYSTEM : 0;
        if (!m->type) {
            errprintf("\nreadmoduleblock(%s): illegal module type\n", shown(m->name));
            return 0;
        }
    } else if (k == "purpose type") {
        if (m->purpose) return moddouble(m, "type");
        if (value != "REGULAR") {
            errprintf("\nreadmoduleblock(%s): illegal module purpose '%s'\n", shown(m->name), value.c_str());
            return 0;
        }
        m->purpose = MP_REGULAR;
    } else if (k == "parent") {
        if (r.parentdone) return moddouble(m, "parent");
        r.parentdone = true;
        // As with activities, a diagram has no parent, and the type line must come first for this
        // to take effect.
        if (m->type == MT_DIAGRAM) return 1;
        Module *p = search_module(r.chart, value.c_str());
        if (p) {
            m->parent = p;
            m->depth = p->depth + 1;
        } else {
            // Same scheme as for activities: the name is kept, and the module is linked into the
            // waiting list before its block is complete, so modfailed must unlink it.
            m->parentname = textcopy(value, "readmoduleblock");
            m->next = r.chart->waiting;
            r.chart->waiting = m;
            r.waiting = true;
        }
    } else if (k == "is") {
        std::string name;
        if (!modchartname(m, "is", name)) return 0;
        // An "is" line needs the type before it and is accepted for subsystems only; both tests
        // come before the chart is loaded.
        if (!m->type) {
            errprintf("\nreadmoduleblock(%s): no type for external chart <%s>\n", shown(m->name), name.c_str());
            return 0;
        }
        if (m->type != MT_SUBSYSTEM) {
            errprintf("\nreadmoduleblock(%s): unknown type of external chart <%s>\n", shown(m->name),
                      name.c_str());
            return 0;
        }
        // The chart's name replaces the one from an earlier name line. The old text is freed only
        // after the new one is in place, so name never points to freed memory.
        char *old = m->name;
        m->name = textcopy(name, "readmoduleblock");
        if (old) Free("free", &old, __LINE__);
        Chart *sub;
        if (!buildsubchart("readmoduleblock", shown(m->name), name.c_str(), &sub)) return 0;
        if (sub && sub->type == CT_MODULE_CHART) m->subchart = static_cast<MChart *>(sub);
    } else if (k == "described by") {
        std::string name;
        if (!modchartname(m, "described by", name)) return 0;
        // A missing chart and one that fails to load get the same message.
        Chart *desc = buildchart(name.c_str());
        if (!desc || desc->type != CT_ACTIVITY_CHART) {
            // A chart of the wrong type was still loaded and belongs to nobody else, so it is
            // freed before the block fails.
            if (desc) FreeChart(desc);
            errprintf("\nreadmoduleblock(%s): couldn't load describing activity chart <%s>\n", shown(m->name),
                      name.c_str());
            return 0;
        }
        m->descchart = static_cast<AChart *>(desc);
    } else if (k != "name position" && k != "graphics coordinates" && k != "path name" &&
               k != "short description") {
        // Unknown keywords do not fail the block. The layout and description keywords tested above
        // are skipped without a message, and their coordinate lines are dropped by the
        // empty-keyword return at the top.
        errprintf("\nreadmoduleblock(%s): unknown keyword '%s' ignored\n", shown(m->name), k.c_str());
    }
    return 1;
}

int modfailed(ModRead &r) {
    Module *m = r.m;
    // The module must leave the waiting list before it is freed, and while next still holds its
    // place in that list.
    if (r.waiting) unwait(&r.chart->waiting, m);
    m->next = nullptr;
    FreeModule(m);
    return 0;
}

}  // namespace

int readmoduleblock(Chart *chart, FILE *stream) {
    Module *m = newmodule();
    if (!m) {
        errprintf("\nreadmoduleblock(): out of memory\n");
        return 0;
    }
    m->number = modulenum++;
    progress("M");
    ModRead r;
    r.m = m;
    r.chart = static_cast<MChart *>(chart);
    while (readline(stream, keyword, value) == 0) {
        if (keyword == "end module") {
            // A waiting module is neither added nor has its sub-chart inserted here, as its parent
            // is still unknown; that is left to consumemodulelist.
            if (!r.waiting) {
                if (!add_module(r.chart, m)) return modfailed(r);
                // Done after add_module, so the module is part of the chart when its sub-chart is
                // attached below it.
                if (m->subchart) insertmchart(m->subchart, r.chart, m);
            }
            // Runs after every finished module, because the new one may be a parent others wait
            // for.
            if (r.chart->waiting) consumemodulelist(r.chart);
            return 1;
        }
        if (!modline(r)) return modfailed(r);
    }
    return modfailed(r);
}
