/*
 * Produces the text of a synthetic statechart of a requested size, as input for code that reads
 * chart dumps. genchart writes the header, shuffled data items, a tree of states with eight sons
 * per parent, connectors and finally arrows, counting blocks as it goes; genchartfile stores the
 * result. Names follow from indices, so each section can refer to states written elsewhere without
 * a lookup. Random choices come from one fixed-seed generator, so adding, removing or reordering a
 * draw changes everything drawn after it.
 */
#include "genchart.h"

#include <cstdio>
#include <vector>

namespace {

// A small deterministic generator, so that every run reads the same file.
struct Rand {
    // The start value must not be zero: shifts and exclusive-ors would then yield zero forever.
    unsigned long long s = 88172645463325252ull;
    unsigned next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<unsigned>(s >> 11);
    }
    // Gives 0 to n - 1, and 0 for n below 1, which also avoids a division by zero.
    int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<unsigned>(n)) : 0; }
};

const int SONS = 8;

struct Gen {
    std::string out;
    Rand rnd;
    int events, conds, ints;

    void line(const std::string &s) {
        out += s;
        out += '\n';
    }
    // Places box i on a grid of 100 columns, 50 wide and 40 high. Box 205 has its corners at 250
    // 80 and 290 110, which leaves a gap of 10 to its neighbours.
    void box(int i) {
        int x = (i % 100) * 50, y = (i / 100) * 40;
        line("graphics coordinates :");
        line(std::to_string(x) + " " + std::to_string(y));
        line(std::to_string(x + 40) + " " + std::to_string(y + 30));
    }
    // Gives one of four forms: an event, an event with a condition, an event with a compound
    // condition and an action, or a bare condition with two actions. The first three draws are
    // made even when the chosen form does not use them.
    std::string label() {
        std::string ev = "EV_" + std::to_string(rnd.below(events));
        std::string c = "C_" + std::to_string(rnd.below(conds));
        std::string x = "X_" + std::to_string(rnd.below(ints));
        switch (rnd.below(4)) {
        case 0: return ev;
        case 1: return ev + "[" + c + "]";
        case 2: return ev + "[" + c + " and not C_" + std::to_string(rnd.below(conds)) + "]/" + x + ":=" + x + "+1";
        default: return "[" + x + " > 3]/" + x + ":=0; EV_" + std::to_string(rnd.below(events));
        }
    }
    // The points are remainders of the arrow number, so they need no random draws: arrow 1000
    // starts at 3 9.
    void arrow(int n, const std::string &src, const char *srckind, const std::string &tgt, const char *tgtkind,
               const std::string &text) {
        line("arrow : " + std::to_string(n));
        line("type : TRANSITION");
        line("source : " + src + " " + srckind);
        line("target : " + tgt + " " + tgtkind);
        line("graphics coordinates :");
        line(std::to_string(n % 997) + " " + std::to_string(n % 991));
        line(std::to_string(n % 983 + 7) + " " + std::to_string(n % 977 + 3));
        line(std::to_string(n % 971 + 9) + " " + std::to_string(n % 967 + 5));
        line("angles :");
        line("1 0");
        line("0 1");
        line("label position :");
        line(std::to_string(n % 953) + " " + std::to_string(n % 947));
        line("label :");
        line(text);
        line("end label");
        line("end arrow");
    }
};

std::string sname(int i) { return "S" + std::to_string(i); }

}  // namespace

std::string genchart(const char *name, int states, GenCounts *counts) {
    Gen g;
    GenCounts k{};
    int n = states < 3 ? 3 : states;  // the DIAGRAM state, ROOT and one more
    // The added 1 keeps each kind at one item or more, so X_0, which every default arrow sets,
    // exists even in the smallest chart.
    g.events = n / 20 + 1;
    g.conds = n / 20 + 1;
    g.ints = n / 20 + 1;
    g.line("Statemate chart dump");
    g.line("generated statechart");
    g.line("chart : " + std::string(name));
    g.line("name : " + std::string(name));
    g.line("type : STATECHART");
    g.line("usage : REGULAR");
    g.line("end chart");

    // Data items in a scrambled order, so that their sorted insertion works.
    std::vector<std::pair<const char *, int>> items;
    for (int i = 0; i < g.events; i++) items.push_back({"event", i});
    for (int i = 0; i < g.conds; i++) items.push_back({"condition", i});
    for (int i = 0; i < g.ints; i++) items.push_back({"data_item", i});
    // Shuffles from the back: position i - 1 is swapped with one of the positions 0 to i - 1.
    for (size_t i = items.size(); i > 1; i--) std::swap(items[i - 1], items[g.rnd.below(static_cast<int>(i))]);
    for (auto &it : items) {
        std::string kind = it.first;
        std::string nm = (kind == "event" ? "EV_" : kind == "condition" ? "C_" : "X_") + std::to_string(it.second);
        g.line(kind + " : " + nm);
        g.line("name : " + nm);
        g.line(kind == "data_item" ? "data_type : INTEGER" : "data_type : SINGLE");
        g.line("data_structure : SINGLE");
        g.line("end " + kind);
        k.dataitems++;
    }

    // State i (1..n-1) hangs under (i - 1) / SONS; state 0 is ROOT under
    // the DIAGRAM state.  Parents are written before their sons except for
    // every 97th parent, which is written after its last son.
    int count = n - 1;  // states below the DIAGRAM state
    // State p has the sons 8p + 1 to 8p + 8. For state 0, -1 / 8 truncates to 0, so ROOT would be
    // its own parent, and callers treat it separately.
    auto parent = [](int i) { return (i - 1) / SONS; };
    // Asking for the first son is enough, since sons are numbered without gaps.
    auto hassons = [count](int i) { return i * SONS + 1 < count; };
    std::vector<int> order;
    std::vector<char> deferred(count, 0);
    for (int i = 0; i < count; i++)
        if (i > 0 && hassons(i) && i % 97 == 0) deferred[i] = 1;
    for (int i = 0; i < count; i++) {
        if (!deferred[i]) order.push_back(i);
        // a deferred parent follows its last son
        if (i > 0) {
            int p = parent(i);
            // The last son is where the next state has another parent or the states run out.
            // Parent 97 has sons 777 to 784 and so follows 784; if the chart ends at 780, it
            // follows 780. Only states with sons are deferred, so each is written exactly once.
            bool lastson = i == count - 1 || parent(i + 1) != p;
            if (lastson && deferred[p]) order.push_back(p);
        }
    }
    g.line("state : " + std::string(name));
    g.line("name : " + std::string(name));
    g.line("type : DIAGRAM");
    g.box(0);
    g.line("end state");
    // The DIAGRAM state counts too, so the total is 1 + count, which is n.
    k.states = 1;
    for (int i : order) {
        std::string nm = i == 0 ? "ROOT" : sname(i);
        g.line("state : " + nm);
        g.line("name : " + nm);
        g.line("type : OR");
        g.line("parent : " + (i == 0 ? std::string(name) : parent(i) == 0 ? std::string("ROOT") : sname(parent(i))));
        // Shifted by one because box 0 belongs to the DIAGRAM state.
        g.box(i + 1);
        g.line("end state");
        k.states++;
    }
    auto statename = [](int i) { return i == 0 ? std::string("ROOT") : sname(i); };

    // A default connector in every state with sons, and a junction in every
    // fifth of them.
    for (int p = 0; p < count; p++) {
        if (!hassons(p)) continue;
        g.line("connector : D" + std::to_string(p));
        g.line("name : D" + std::to_string(p));
        g.line("type : DEFAULT");
        g.line("parent : " + statename(p));
        g.line("position :");
        g.line(std::to_string(p % 500) + " " + std::to_string(p % 300));
        g.line("end connector");
        k.connectors++;
        if (p % 5 == 0) {
            g.line("connector : J" + std::to_string(p));
            g.line("name : J" + std::to_string(p));
            g.line("type : JUNCTION");
            g.line("parent : " + statename(p));
            g.line("end connector");
            k.connectors++;
        }
    }

    int a = 0;
    for (int p = 0; p < count; p++) {
        if (!hassons(p)) continue;
        int first = p * SONS + 1;
        // The last parent may have fewer than eight sons: with 12 states below the diagram, parent
        // 1 has sons 9 to 11, because min(17, 12) - 1 is 11.
        int last = std::min(first + SONS, count) - 1;
        g.arrow(++a, "D" + std::to_string(p), "CONNECTOR", statename(first), "STATE", "/X_0:=0");
        k.transitions++;
        // Each son gets one arrow to its next sibling, closing a ring, and one to a random state.
        // Eight sons give 17 arrows with the default one, or 20 arrows and 19 transitions with a
        // junction.
        for (int s = first; s <= last; s++) {
            int next = s == last ? first : s + 1;
            g.arrow(++a, statename(s), "STATE", statename(next), "STATE", g.label());
            // Ranges from 1 to count - 1, so ROOT is never a target.
            int far = 1 + g.rnd.below(count - 1);
            g.arrow(++a, statename(s), "STATE", statename(far), "STATE", g.label());
            k.transitions += 2;
        }
        // A second son is needed, because one of the arrows leads to first + 1.
        if (p % 5 == 0 && last > first) {
            // first -> J -> two sons: one arrow in, two out, two transitions
            std::string j = "J" + std::to_string(p);
            g.arrow(++a, statename(first), "STATE", j, "CONNECTOR", g.label());
            g.arrow(++a, j, "CONNECTOR", statename(last), "STATE", "[C_1]");
            g.arrow(++a, j, "CONNECTOR", statename(first + 1), "STATE", "[C_2]/X_1:=1");
            k.transitions += 2;
        }
    }
    k.arrows = a;
    // The caller may pass null when the counts are not wanted.
    if (counts) *counts = k;
    return g.out;
}

// The text is generated before the file is opened, so the counts are filled in even when opening
// fails.
bool genchartfile(const char *path, const char *name, int states, GenCounts *counts) {
    std::string text = genchart(name, states, counts);
    FILE *f = fopen(path, "w");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts as
    // well, because buffered data may fail to reach the disk only at that point.
    return fclose(f) == 0 && ok;
}
