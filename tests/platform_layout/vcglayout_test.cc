// The layouter command: lays out a graph file and writes a result that the
// layout's result reader takes in; bad calls and bad graphs fail cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/layout.h"

namespace {

class Vcg : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/wfvcgtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
    std::string in() const { return dir + "/in"; }
    std::string out() const { return dir + "/out"; }
    void graph(const std::string &text) { std::ofstream(in()) << text; }
    int run(const std::string &args) {
        int st = system(("'" WF_VCGLAYOUT_BIN "' " + args + " 2>/dev/null").c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    bool exists(const std::string &p) const { return access(p.c_str(), F_OK) == 0; }
    // Lays the graph out and reads the result as the layout does; null when
    // the command or the reader fails.
    TmpLayout *layout(const std::string &text) {
        graph(text);
        int st = run("-silent -vcgoutput '" + out() + "' '" + in() + "'");
        EXPECT_EQ(st, 0);
        FILE *f = st == 0 ? fopen(out().c_str(), "r") : nullptr;
        if (!f) return nullptr;
        TmpLayout *l = newtmplayout();
        layoutmode = 2;
        numinternals = 0;
        int read = readvcgresult(l, f);
        fclose(f);
        EXPECT_GT(read, 0);
        return l;
    }
};

// Two states, an edge between them with a label holding a quote and a line
// break, a loop, and an edge to a connector that is not a node.
const char *GRAPH =
    "graph: {\n\torientation: bottom_to_top\n\tportsharing: no\n\tyspace: 250\n"
    "\tdisplay_edge_labels: yes\n"
    "\tnode: {\n\t\ttitle: \"A\"\n\t\twidth: 430\n\t\theight: 237\n\t}\n"
    "\tnode: {\n\t\ttitle: \"B\"\n\t\twidth: 200\n\t\theight: 100\n\t}\n"
    "\tedge: {\n\t\tthickness: 3\n\t\tsourcename: \"A\"\n\t\ttargetname: \"B\"\n"
    "\t\tlabel: \"S3#go/x:=\"a\"\nmore\"\n\t}\n"
    "\tedge: {\n\t\tthickness: 3\n\t\tsourcename: \"B\"\n\t\ttargetname: \"B\"\n\t\tlabel: \"S4#\"\n\t}\n"
    "\tedge: {\n\t\tsourcename: \"B\"\n\t\ttargetname: \"K\"\n\t\tlabel: \"S5#\"\n\t}\n"
    "}\n";

TEST_F(Vcg, LaysOutAGraphIntoAResultTheReaderTakes) {
    TmpLayout *l = layout(GRAPH);
    ASSERT_NE(l, nullptr);
    TmpNode *a = searchtmpnode(l, "A"), *b = searchtmpnode(l, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 430);
    EXPECT_EQ(a->height, 237);
    EXPECT_EQ(b->width, 200);
    // Bottom to top: the source stands below its target, apart.
    EXPECT_GE(a->y, b->y + b->height);
    int labelnodes = 0, three = 0, four = 0;
    for (TmpNode *n = l->nodes; n; n = n->next) {
        if (n->intnum == 0) continue;
        EXPECT_TRUE(isinttitle(n->name)) << n->name;
        if (n->label) {
            labelnodes++;
            if (std::string(n->label).rfind("S3#", 0) == 0) {
                EXPECT_STREQ(n->label, "S3#go/x:=\"a\"\nmore");
            }
        }
    }
    for (TmpTrans *t = l->edges; t; t = t->next) {
        ASSERT_TRUE(t->source && t->target);
        EXPECT_EQ(t->kind, 1);
        EXPECT_FALSE(t->reversed);
        three += t->number == 3;
        four += t->number == 4;
        EXPECT_NE(t->number, 5) << "edges to non-nodes are left out";
    }
    EXPECT_EQ(labelnodes, 2);
    EXPECT_EQ(three, 4);  // A, bend, label node, bend, B
    EXPECT_EQ(four, 5);   // the loop has three bends
    // The chain walk makes one chain of each edge from its source to its target.
    traversetmptrans(l);
    for (TmpTrans *t = l->edges; t; t = t->next) EXPECT_TRUE(t->visited);
    freetmplayout(l);
}

TEST_F(Vcg, BadCallsAndGraphsFailWithoutResult) {
    struct Case {
        const char *what, *graph, *args;
        int status;
    } cases[] = {
        {"no output option", GRAPH, "IN", 2},
        {"unknown option", GRAPH, "-x -vcgoutput OUT IN", 2},
        {"missing input", nullptr, "-vcgoutput OUT IN", 1},
        {"not a graph", "digraph { a -> b }", "-vcgoutput OUT IN", 1},
        {"unterminated text", "graph: {\n\tnode: {\n\t\ttitle: \"A\n}\n", "-vcgoutput OUT IN", 1},
        {"bad width", "graph: {\n\tnode: {\n\t\ttitle: \"A\"\n\t\twidth: wide\n\t}\n}\n", "-vcgoutput OUT IN", 1},
    };
    for (const Case &c : cases) {
        remove(in().c_str());
        if (c.graph) graph(c.graph);
        std::string args = c.args;
        for (auto [k, v] : {std::pair<std::string, std::string>{"OUT", out()}, {"IN", in()}}) {
            size_t p = args.find(k);
            if (p != std::string::npos) args.replace(p, k.size(), "'" + v + "'");
        }
        EXPECT_EQ(run(args), c.status) << c.what;
        EXPECT_FALSE(exists(out())) << c.what;
    }
}

// The same graph written on one line: texts end where an attribute or the
// block's end follows on the line.
TEST_F(Vcg, ReadsAGraphWrittenOnOneLine) {
    TmpLayout *l =
        layout("graph: { orientation: bottom_to_top display_edge_labels: yes "
               "node: { title: \"A\" width: 430 height: 237 } node: { title: \"B\" width: 200 height: 100 } "
               "edge: { thickness: 3 sourcename: \"A\" targetname: \"B\" label: \"S3#go\" } }");
    ASSERT_NE(l, nullptr);
    TmpNode *a = searchtmpnode(l, "A"), *b = searchtmpnode(l, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->height, 100);
    int three = 0;
    for (TmpTrans *t = l->edges; t; t = t->next) three += t->number == 3;
    EXPECT_EQ(three, 4);
    freetmplayout(l);
}

TEST_F(Vcg, EmptyGraphGivesEmptyResult) {
    graph("graph: {\n\torientation: left_to_right\n}\n");
    ASSERT_EQ(run("-vcgoutput '" + out() + "' '" + in() + "'"), 0);
    std::ifstream f(out());
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(s, "");
}

}  // namespace
