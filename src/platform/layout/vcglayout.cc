// wf_vcglayout: the graph layouter command of the automatic layout.
//
//   wf_vcglayout [-silent] -vcgoutput OUT IN
//
// Reads the graph file IN (nodes with title, width and height; edges with
// source, target and label), places the nodes with Graphviz dot, routes every
// edge as a Manhattan polyline and writes the result file OUT:
//
//   node: "title" x y width height "label"
//   edge: "label" "source title" "target title" reversed
//
// Boxes are (x, y, width, height) with y growing downwards.  Every edge comes
// out as a chain source -> _intN -> [label node] -> _intM -> target: two bend
// nodes (width and height 0) and, when edge labels are shown, a label node
// between them that carries the edge's label.  Texts are quoted, with a
// backslash before a quote or a backslash and line breaks written as "\n".
// Exit status 0 on success, 1 when the graph file cannot be read or laid
// out or the result cannot be written (OUT is then not left behind), 2 on a
// usage error.
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Graphviz keeps caches that leak checkers report at exit; they are not ours.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

const int DEFAULT_WIDTH = 430, DEFAULT_HEIGHT = 237;
const double POINTS = 72.0;  // Graphviz sizes are inches, positions points

struct GNode {
    std::string title;
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT;
    // laid out
    int x = 0, y = 0;
};

struct GEdge {
    std::string source, target, label;
};

struct Graph {
    bool leftright = false;
    bool labels = false;
    int yspace = 250;
    std::vector<GNode> nodes;
    std::vector<GEdge> edges;
};

// Tokens of the graph file: words, quoted texts, ":", "{", "}".
struct Lexer {
    const std::string &s;
    size_t p = 0;
    explicit Lexer(const std::string &text) : s(text) {}

    void skip() {
        while (p < s.size()) {
            if (isspace(static_cast<unsigned char>(s[p]))) {
                p++;
            } else if (s.compare(p, 2, "//") == 0) {
                while (p < s.size() && s[p] != '\n') p++;
            } else {
                break;
            }
        }
    }
    // True when an attribute ("key:"), a "}" or the end follows position j.
    bool attrnext(size_t j) const {
        while (j < s.size() && isspace(static_cast<unsigned char>(s[j]))) j++;
        if (j == s.size() || s[j] == '}') return true;
        size_t k = j;
        while (k < s.size() && (isalnum(static_cast<unsigned char>(s[k])) || s[k] == '_')) k++;
        return k > j && k + 1 < s.size() && s[k] == ':' && isspace(static_cast<unsigned char>(s[k + 1]));
    }
    // A quoted text ends at the first quote that an attribute, a "}" or the
    // end of the file follows, on its line or a later one: the texts of the
    // graph file are not escaped and may hold quotes and line breaks, and a
    // graph may be written on one line.
    bool quoted(std::string *out) {
        size_t q = p + 1;
        for (size_t i = q; i < s.size(); i++) {
            if (s[i] != '"') continue;
            if (attrnext(i + 1)) {
                *out = s.substr(q, i - q);
                p = i + 1;
                return true;
            }
        }
        return false;
    }
    // kind: 'w' word, 'q' quoted text, the character itself, 0 at the end,
    // 'e' on an unterminated text.
    char next(std::string *text) {
        skip();
        if (p >= s.size()) return 0;
        char c = s[p];
        if (c == ':' || c == '{' || c == '}') {
            p++;
            return c;
        }
        if (c == '"') return quoted(text) ? 'q' : 'e';
        size_t b = p;
        while (p < s.size() && !isspace(static_cast<unsigned char>(s[p])) && s[p] != ':' &&
               s[p] != '{' && s[p] != '}')
            p++;
        *text = s.substr(b, p - b);
        return 'w';
    }
};

bool fail(const std::string &msg) {
    fprintf(stderr, "wf_vcglayout: %s\n", msg.c_str());
    return false;
}

bool number(const std::string &v, int *out) {
    char *end = nullptr;
    double d = strtod(v.c_str(), &end);
    if (v.empty() || *end || !std::isfinite(d) || d < 0 || d > 1e6) return false;
    *out = static_cast<int>(std::lround(d));
    return true;
}

// The attributes of one block up to its "}"; the node and edge blocks of
// the graph block are added to g.
bool readattrs(Lexer &lx, Graph &g, std::map<std::string, std::string> *attrs, int depth) {
    std::string key, val;
    for (;;) {
        char k = lx.next(&key);
        if (k == '}') return true;
        if (k != 'w') return fail(k ? "attribute name expected" : "unexpected end of graph file");
        if (lx.next(&val) != ':') return fail("':' expected after " + key);
        char v = lx.next(&val);
        if (v == '{') {
            if (depth > 0 || (key != "node" && key != "edge")) return fail("unexpected block " + key);
            std::map<std::string, std::string> sub;
            if (!readattrs(lx, g, &sub, depth + 1)) return false;
            if (key == "node") {
                GNode n;
                if (!sub.count("title")) return fail("node without title");
                n.title = sub["title"];
                if (sub.count("width") && !number(sub["width"], &n.width)) return fail("bad node width");
                if (sub.count("height") && !number(sub["height"], &n.height)) return fail("bad node height");
                g.nodes.push_back(n);
            } else {
                if (!sub.count("sourcename") || !sub.count("targetname")) continue;
                g.edges.push_back({sub["sourcename"], sub["targetname"], sub["label"]});
            }
            continue;
        }
        if (v != 'w' && v != 'q') return fail("value expected after " + key);
        (*attrs)[key] = val;
    }
}

bool readgraph(const std::string &text, Graph *g) {
    Lexer lx(text);
    std::string w;
    if (lx.next(&w) != 'w' || w != "graph" || lx.next(&w) != ':' || lx.next(&w) != '{')
        return fail("graph file does not begin with 'graph: {'");
    std::map<std::string, std::string> attrs;
    if (!readattrs(lx, *g, &attrs, 0)) return false;
    if (lx.next(&w) != 0) return fail("text after the graph");
    // Edges to anything but a node of the graph (a connector) are not routed.
    std::map<std::string, bool> titles;
    for (const GNode &n : g->nodes) titles[n.title] = true;
    std::vector<GEdge> kept;
    for (const GEdge &e : g->edges)
        if (titles.count(e.source) && titles.count(e.target)) kept.push_back(e);
    g->edges = kept;
    g->leftright = attrs["orientation"] == "left_to_right" || attrs["orientation"] == "right_to_left";
    g->labels = attrs["display_edge_labels"] == "yes";
    if (attrs.count("yspace") && !number(attrs["yspace"], &g->yspace)) return fail("bad yspace");
    return true;
}

// Places the nodes with dot; false when Graphviz refuses the graph.
bool place(Graph *g) {
    struct Ctx {
        GVC_t *gvc = gvContext();
        Agraph_t *graph = nullptr;
        ~Ctx() {
            if (graph) {
                gvFreeLayout(gvc, graph);
                agclose(graph);
            }
            gvFreeContext(gvc);
        }
    } ctx;
    char name[] = "layout";
    ctx.graph = agopen(name, Agdirected, nullptr);
    if (!ctx.graph) return fail("cannot create the graph");
    auto set = [](void *obj, const char *k, const std::string &v) {
        agsafeset(obj, const_cast<char *>(k), const_cast<char *>(v.c_str()), const_cast<char *>(""));
    };
    set(ctx.graph, "rankdir", g->leftright ? "LR" : "BT");
    set(ctx.graph, "ranksep", std::to_string(g->yspace / POINTS));
    set(ctx.graph, "nodesep", std::to_string(80 / POINTS));
    std::map<std::string, Agnode_t *> byname;
    std::vector<Agnode_t *> made;
    for (size_t i = 0; i < g->nodes.size(); i++) {
        // Graphviz names of our own, so that titles need no quoting there.
        std::string id = "n" + std::to_string(i);
        Agnode_t *n = agnode(ctx.graph, const_cast<char *>(id.c_str()), 1);
        set(n, "shape", "box");
        set(n, "fixedsize", "true");
        set(n, "label", "");
        set(n, "width", std::to_string(g->nodes[i].width / POINTS));
        set(n, "height", std::to_string(g->nodes[i].height / POINTS));
        byname.emplace(g->nodes[i].title, n);
        made.push_back(n);
    }
    for (size_t i = 0; i < g->edges.size(); i++) {
        auto s = byname.find(g->edges[i].source), t = byname.find(g->edges[i].target);
        std::string id = "e" + std::to_string(i);
        agedge(ctx.graph, s->second, t->second, const_cast<char *>(id.c_str()), 1);
    }
    if (gvLayout(ctx.gvc, ctx.graph, "dot") != 0) return fail("dot layout failed");
    double top = GD_bb(ctx.graph).UR.y;
    for (size_t i = 0; i < made.size(); i++) {
        GNode &n = g->nodes[i];
        pointf c = ND_coord(made[i]);
        n.x = static_cast<int>(std::lround(c.x)) - n.width / 2;
        n.y = static_cast<int>(std::lround(top - c.y)) - n.height / 2;
    }
    return true;
}

std::string quote(const std::string &s) {
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        if (c == '\n') {
            o += "\\n";
            continue;
        }
        o += c;
    }
    return o + '"';
}

struct Writer {
    std::ostringstream out;
    int internals = 0;

    std::string node(const std::string &title, int x, int y, int w, int h, const std::string &label) {
        out << "node: " << quote(title) << ' ' << x << ' ' << y << ' ' << w << ' ' << h << ' ' << quote(label)
            << '\n';
        return title;
    }
    std::string bend(int x, int y) { return node("_int" + std::to_string(++internals), x, y, 0, 0, ""); }
    void edge(const std::string &label, const std::string &from, const std::string &to) {
        out << "edge: " << quote(label) << ' ' << quote(from) << ' ' << quote(to) << " 0\n";
    }
};

// Label node size: about 8 units a character, 16 a line.
void labelsize(const std::string &label, int *w, int *h) {
    int lines = 1, longest = 0, cur = 0;
    for (char c : label) {
        if (c == '\n') {
            lines++;
            cur = 0;
        } else {
            longest = std::max(longest, ++cur);
        }
    }
    *w = 8 * longest;
    *h = 16 * lines;
}

// The bend points of one edge: two points on the line half-way between the
// facing sides of the two boxes, vertical when the boxes are apart
// vertically, else horizontal; a loop leaves its node upwards and comes back
// from the right.
std::vector<std::pair<int, int>> route(const GNode &s, const GNode &t, int dup) {
    int scx = s.x + s.width / 2, scy = s.y + s.height / 2;
    int tcx = t.x + t.width / 2, tcy = t.y + t.height / 2;
    int shift = 16 * dup;  // keeps parallel edges apart
    if (&s == &t) {
        int up = s.y - 40 - shift, right = s.x + s.width + 40 + shift;
        return {{scx, up}, {right, up}, {right, scy}};
    }
    if (t.y + t.height < s.y || s.y + s.height < t.y) {
        int mid = t.y + t.height < s.y ? (t.y + t.height + s.y) / 2 : (s.y + s.height + t.y) / 2;
        return {{scx + shift, mid + shift}, {tcx + shift, mid + shift}};
    }
    int mid = t.x + t.width < s.x ? (t.x + t.width + s.x) / 2 : (s.x + s.width + t.x) / 2;
    return {{mid + shift, scy + shift}, {mid + shift, tcy + shift}};
}

std::string result(const Graph &g) {
    Writer w;
    std::map<std::string, const GNode *> byname;
    for (const GNode &n : g.nodes) {
        w.node(n.title, n.x, n.y, n.width, n.height, "");
        byname.emplace(n.title, &n);
    }
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const GEdge &e : g.edges) {
        const GNode &s = *byname[e.source], &t = *byname[e.target];
        int dup = seen[{e.source, e.target}]++;
        std::vector<std::pair<int, int>> pts = route(s, t, dup);
        std::vector<std::string> chain{s.title};
        for (size_t i = 0; i < pts.size(); i++) {
            chain.push_back(w.bend(pts[i].first, pts[i].second));
            // The label node sits half-way along the first leg that runs
            // between two bend points.
            if (g.labels && i == 0) {
                int lw, lh;
                labelsize(e.label, &lw, &lh);
                int lx = (pts[0].first + pts[1].first) / 2, ly = (pts[0].second + pts[1].second) / 2;
                chain.push_back(w.node("_int" + std::to_string(++w.internals), lx, ly, lw, lh, e.label));
            }
        }
        chain.push_back(t.title);
        for (size_t i = 0; i + 1 < chain.size(); i++) w.edge(e.label, chain[i], chain[i + 1]);
    }
    return w.out.str();
}

int usage() {
    fprintf(stderr, "usage: wf_vcglayout [-silent] -vcgoutput OUT IN\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string out, in;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-silent") continue;
        if (a == "-vcgoutput") {
            if (++i >= argc) return usage();
            out = argv[i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (in.empty()) {
            in = a;
        } else {
            return usage();
        }
    }
    if (out.empty() || in.empty()) return usage();
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        fail("cannot read " + in);
        return 1;
    }
    std::stringstream text;
    text << f.rdbuf();
    Graph g;
    if (!readgraph(text.str(), &g) || !place(&g)) return 1;
    std::string res = result(g);
    FILE *o = fopen(out.c_str(), "w");
    if (!o) {
        fail("cannot write " + out);
        return 1;
    }
    bool ok = fwrite(res.data(), 1, res.size(), o) == res.size();
    ok = fclose(o) == 0 && ok;
    if (!ok) {
        remove(out.c_str());
        fail("cannot write " + out);
        return 1;
    }
    return 0;
}
