// Identifier truncation and the identifier list file.
#include "chartlib/truncate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"

int truncatemode = 0;
int truncatelen = 32;
LongIdent *longidents = nullptr;
int longidentnum = 0;

namespace {

const char *const kTag = "truncate";

bool begins(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

bool ends(const std::string &s, const char *suffix) {
    size_t n = strlen(suffix);
    // The length test comes first, since s.size() - n would wrap around for a string shorter than
    // the suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Whether mode 1 keeps a name of this length (extra: the margin names get).
bool shortenough(const char *name, int extra) { return truncatemode == 1 && (int)strlen(name) + extra < truncatelen; }

// A new pair with owned copies, or null (no message: callers name themselves).
LongIdent *makepair(const char *longid, const char *shortid) {
    LongIdent *l = newlongident();
    if (!l) return nullptr;
    l->longid = internal_strmove2(longid, kTag);
    l->shortid = internal_strmove2(shortid, kTag);
    // Both copies are tried before the check, so a pair with only one of them is released as a
    // whole.
    if (!l->longid || !l->shortid) {
        FreeLongIdent(l);
        return nullptr;
    }
    return l;
}

void push(LongIdent **list, LongIdent *l) {
    l->next = *list;
    *list = l;
}

// Records (longid, shortid) in the table; its short identifier, or null
// after oommsg.
char *record(const char *longid, const std::string &shortid, const char *oommsg) {
    LongIdent *l = makepair(longid, shortid.c_str());
    if (!l) {
        // oommsg serves as the format, so it must hold exactly one %s for the long identifier.
        errprintf(oommsg, longid);
        return nullptr;
    }
    push(&longidents, l);
    // The result points into the table's own record: callers copy it and must not free it.
    return l->shortid;
}

// A generated short identifier with the next number and a suffix.
char *generate(const char *longid, const char *suffix, const char *oommsg) {
    // The counter advances first, so numbering starts at IDENT1 and a number is spent even when
    // recording fails.
    std::string s = "IDENT" + std::to_string(++longidentnum) + suffix;
    return record(longid, s, oommsg);
}

// The partner's short name with its suffix swapped, recorded for name.
// When the partner keeps its name, name gets a pair of its own, so that no
// name stays above the limit.
char *pairwith(const char *name, const std::string &partner, char *(*other)(Chart *, const char *, int),
               const char *from, const char *to, const char *oommsg) {
    // The 0 stops the two name functions from calling each other forever. For FOO_S the partner
    // FOO_ACT may get IDENT1_ACT; dropping "ACT" and adding "S" gives IDENT1_S for FOO_S.
    char *p = other(nullptr, partner.c_str(), 0);
    std::string s = p ? p : "";
    if (!p || !ends(s, from)) return generate(name, (std::string("_") + to).c_str(), oommsg);
    s = s.substr(0, s.size() - strlen(from)) + to;
    return record(name, s, oommsg);
}

// Replaces *text by a copy of the short identifier, when there is one.
void replace(char **text, const char *shortid) {
    if (!shortid) return;
    // The copy is made before the old text is freed, so on a failed allocation the name simply
    // stays.
    char *copy = internal_strmove2(shortid, kTag);
    if (!copy) return;
    Free("free", text, __LINE__);
    *text = copy;
}

}  // namespace

char *truncateident(Chart *, const char *ident) {
    if (!ident || begins(ident, "MODULE#") || begins(ident, "CONNECTOR#")) return nullptr;
    if (truncatemode == 0) {
        printf("NULL\n");
        return nullptr;
    }
    // With truncatelen 32 in mode 1, 31 characters stay and 32 are replaced. In mode 2 shortenough
    // is false for every length.
    if (shortenough(ident, 0)) return nullptr;
    // A known identifier gets its recorded short form again, so all its uses in a chart stay
    // consistent.
    if (char *s = searchident(nullptr, ident)) return s;
    return generate(ident, "", "\ntruncateident(%s): out of memory\n");
}

char *truncatestatename(Chart *chart, const char *name, int pair) {
    if (!name) return nullptr;
    if (truncatemode == 0) {
        printf("NULL\n");
        return nullptr;
    }
    // The margin of 2 lowers the limit: with truncatelen 32, names of 29 characters stay and those
    // of 30 are replaced.
    if (shortenough(name, 2) || begins(name, "STATE#")) return nullptr;
    if (char *s = searchident(nullptr, name)) return s;
    const char *oommsg = "\ntruncatestatename(%s): out of memory\n";
    std::string n = name;
    // A state name without "_S" is treated as a plain identifier and gets a short form without a
    // suffix.
    if (!ends(n, "_S")) return truncateident(chart, name);
    if (pair) return pairwith(name, n.substr(0, n.size() - 1) + "ACT", truncateactivityname, "ACT", "S", oommsg);
    return generate(name, "_S", oommsg);
}

char *truncateactivityname(Chart *, const char *name, int pair) {
    if (!name || truncatemode == 0) return nullptr;
    if (shortenough(name, 2) || begins(name, "ACTIVITY#")) return nullptr;
    if (char *s = searchident(nullptr, name)) return s;
    const char *oommsg = "\truncateactivityname(%s): out of memory\n";
    std::string n = name;
    // The partner state name is two characters shorter and may stay under the limit: at 30
    // characters the activity is replaced while its state with 28 is kept. pairwith then generates
    // a separate pair.
    if (pair && ends(n, "_ACT"))
        return pairwith(name, n.substr(0, n.size() - 3) + "S", truncatestatename, "S", "ACT", oommsg);
    return generate(name, "_ACT", oommsg);
}

// Siblings are handled by the loop and operands by recursion into son, which also happens for
// items whose own text is kept.
void truncateitem(Chart *chart, Item *item) {
    for (Item *it = item; it; it = it->next) {
        // Integer and string items hold literal values, not identifiers, so their text must not
        // change.
        if (it->text && it->subtype != IST_INTEGER && it->subtype != IST_STRING) {
            switch (it->subtype) {
            case IST_IN_CON:
            case IST_EN_EVE:
            case IST_EX_EVE:
                // Asking for the pair here and in truncatestate lets a reference and the state
                // itself arrive at the same short name, whichever comes first.
                replace(&it->text, truncatestatename(chart, it->text, 1));
                break;
            case IST_ST_ACT:
            case IST_SP_ACT:
            case IST_ST_EVE:
            case IST_SP_EVE:
            case IST_AC_CON:
            case IST_HG_CON:
                replace(&it->text, truncateactivityname(chart, it->text, 1));
                break;
            default:
                replace(&it->text, truncateident(chart, it->text));
            }
        }
        truncateitem(chart, it->son);
    }
}

void truncatetrans(Chart *chart, Transition *trans) {
    for (Transition *t = trans; t; t = t->nextscope) {
        truncateitem(chart, t->event);
        truncateitem(chart, t->cond);
        truncateitem(chart, t->action);
        // An element that points to itself ends the list; without this test the loop would never
        // finish.
        if (t->nextscope == t) break;
    }
}

void truncateconnector(Chart *chart, Connector *conn) {
    for (Connector *c = conn; c; c = c->next)
        if (c->name) replace(&c->name, truncateident(chart, c->name));
}

void truncatesr(Chart *chart, StaticReaction *sr) {
    for (StaticReaction *r = sr; r; r = r->next) {
        truncateitem(chart, r->event);
        truncateitem(chart, r->cond);
        truncateitem(chart, r->action);
    }
}

void truncatebinding(Chart *chart, Binding *binding) {
    for (Binding *b = binding; b; b = b->next)
        if (b->actual) replace(&b->actual, truncateident(chart, b->actual));
}

void truncatedataitem(Chart *chart, Dataitem *item) {
    for (Dataitem *d = item; d; d = d->next)
        if (d->name) replace(&d->name, truncateident(chart, d->name));
}

// Labels, connectors and bindings are reached through the state that holds them. Recursion follows
// nesting, the loop follows siblings.
void truncatestate(Chart *chart, State *state) {
    for (State *s = state; s; s = s->next) {
        if (s->name) replace(&s->name, truncatestatename(chart, s->name, 1));
        truncatetrans(chart, s->scopetrans);
        truncateconnector(chart, s->connectors);
        truncatesr(chart, s->statreacts);
        truncatebinding(chart, s->bindings);
        truncatestate(chart, s->son);
    }
}

void truncateactivity(Chart *chart, Activity *act) {
    for (Activity *a = act; a; a = a->next) {
        if (a->name) replace(&a->name, truncateactivityname(chart, a->name, 1));
        truncateactivity(chart, a->son);
    }
}

void truncateschart(Chart *chart, SChart *sc) {
    if (!sc) return;
    truncatestate(chart, sc->topstate);
    truncatedataitem(chart, sc->dataitems);
}

void truncateachart(Chart *chart, AChart *ac) {
    if (!ac) return;
    truncateactivity(chart, ac->topact);
    truncatedataitem(chart, ac->dataitems);
}

void ctpliLine(Chart *chart, const char *line) {
    if (!line) return;
    // "IDENT7 = LONG_NAME" is cut at 6: the short part is "IDENT7", and skipping the blanks and
    // "=" leaves "LONG_NAME". The rest of the line counts as the long identifier, including blanks
    // inside it.
    size_t cut = strcspn(line, " =");
    const char *rest = line + cut;
    rest += strspn(rest, " =");
    // A line without a separator, or without a long identifier after it.
    if (!line[cut] || cut == 0 || !*rest) {
        errprintf("\nctPreloadLongIdents(): line format error (new part)\n");
        return;
    }
    std::string shortid(line, cut);
    // The first entry for a long identifier wins; later lines for it are ignored.
    if (searchident(chart, rest)) return;
    // The short identifier is also entered as its own long form, so looking it up yields itself
    // instead of a newly generated name.
    const char *pairs[2][2] = {{rest, shortid.c_str()}, {shortid.c_str(), shortid.c_str()}};
    for (auto &p : pairs) {
        LongIdent *l = makepair(p[0], p[1]);
        if (!l) return;
        push(&longidents, l);
        // Each line that is fully entered moves the counter by two, so after one line a fresh
        // table continues with IDENT3.
        longidentnum++;
        if (!chart) continue;
        // The chart needs separate records, because a record has just one next link and is already
        // in the process-wide table.
        LongIdent *own = makepair(p[0], p[1]);
        if (!own) continue;
        push(&chart->longids, own);
        chart->longidcnt++;
    }
}

void ctPreloadLongIdents(const char *path, Chart *chart) {
    FILE *f = path ? fopen(path, "r") : nullptr;
    if (!f) {
        errprintf("\nctPreloadLongIdents(): can't open %s\n", path ? path : "");
        return;
    }
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        // A length of 1 is normally a bare newline, so blank lines are skipped without a format
        // error.
        if (n <= 1) continue;
        if (line[n - 1] == '\n') line[n - 1] = '\0';
        ctpliLine(chart, line);
    }
    if (ferror(f)) errprintf("\nctPreloadLongIdents(): can't read\n");
    fclose(f);
}
