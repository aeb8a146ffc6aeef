/*
 * Exercises file lookup against real temporary directories, together with the string and
 * identifier helpers. The fixtures clear the global lookup settings before a test, and Lookup adds
 * a scratch directory that is removed afterwards. Tests build small trees with dir and put, set a
 * working, output, database or work-area directory, and open bare names; the text read back or the
 * file created shows which place was chosen. Some tests point stmdbdir or stmwadir at the buffer
 * of a local string, which has to outlive the lookups.
 */
#include "chartlib/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "capture.h"
#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/reader.h"
#include "chartlib/truncate.h"

namespace {

// The lookup settings are process globals: every test starts without them.
class FreshLookup : public testing::Test {
protected:
    // The pointers are overwritten without freeing anything, because stmdbdir and stmwadir may
    // have pointed into a test's own string.
    void SetUp() override {
        workingdir = outputdir = stmdbdir = stmwadir = nullptr;
        paths = nullptr;
    }
};

class Lookup : public FreshLookup {
protected:
    // gtest calls just the most derived SetUp, so the base version has to be called here or
    // settings from an earlier test would leak in.
    void SetUp() override {
        FreshLookup::SetUp();
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/wf_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { system(("rm -rf '" + root + "'").c_str()); }

    // The returned path ends with a slash so that callers can append a file name directly. mkdir
    // -p also makes missing parents: dir("db/chart") creates db as well.
    std::string dir(const std::string &rel) {
        std::string p = root + "/" + rel;
        system(("mkdir -p '" + p + "'").c_str());
        return p + "/";
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before put returns.
    void put(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    // Takes over f and closes it. A null f gives a marker text, so a failed lookup shows up as a
    // mismatch instead of a crash.
    static std::string read(FILE *f) {
        if (!f) return "<not opened>";
        std::string s;
        // An int, because EOF has to stay distinct from every byte value.
        int c;
        while ((c = fgetc(f)) != EOF) s += (char)c;
        fclose(f);
        return s;
    }
    std::string root;
};

using SetDirs = FreshLookup;

// Only regular files are opened for reading: a device, a directory or a
// pipe named as a chart is refused at once, and the reader gives no chart.
TEST_F(Lookup, ReadingOpensOnlyRegularFiles) {
    // Opening a FIFO for reading blocks until a writer appears, and none does here, so a lookup
    // that opened it before checking its kind would hang.
    std::string d = dir("d"), fifo = root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    put(root + "/plain", "text");
    for (const std::string &path : {std::string("/dev/zero"), d + "sub", fifo}) {
        if (path == d + "sub") dir("d/sub");
        ErrCapture err;
        EXPECT_EQ(oldnewfopen(path.c_str(), "r"), nullptr) << path;
        EXPECT_EQ(buildchart(path.c_str()), nullptr) << path;
        std::string text = err.text();
        EXPECT_NE(text.find("\noldnewfopen(): " + path + " is not a regular file\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Konnte File nicht oeffnen: " + path + "\n"), std::string::npos) << text;
    }
    EXPECT_EQ(read(oldnewfopen((root + "/plain").c_str(), "r")), "text");
    FILE *w = oldnewfopen("/dev/null", "w");  // writing is not restricted
    ASSERT_NE(w, nullptr);
    fclose(w);
}

TEST_F(Lookup, WorkingDirectoryIsTheOnlyPlaceForABareName) {
    std::string w = dir("w"), x = dir("x");
    put(w + "chart1", "from w");
    put(x + "chart1", "from x");
    put(x + "only_x", "x");
    // x is on the search list and holds only_x, yet the lookup below fails: with a working
    // directory set, oldnewfopen does not fall back to the list for a bare name.
    addsearchpath((x + "chart1").c_str());
    setworkingdir(w.c_str());
    EXPECT_EQ(read(oldnewfopen("chart1", "r")), "from w");
    EXPECT_EQ(oldnewfopen("only_x", "r"), nullptr);
}

TEST_F(Lookup, SearchListIsTriedNewestFirst) {
    std::string x = dir("x"), y = dir("y");
    put(x + "chart1", "from x");
    put(y + "chart1", "from y");
    put(x + "older", "older");
    // The name "anything" need not exist; it is there to be cut off, leaving the directory. y is
    // added last and so tried first: chart1 comes from y, while older is missing there and is
    // found in x.
    EXPECT_EQ(addsearchpath((x + "anything").c_str()), 0);
    EXPECT_EQ(addsearchpath((y + "anything").c_str()), 0);
    EXPECT_EQ(read(newfopen("chart1", "r")), "from y");
    EXPECT_EQ(read(newfopen("older", "r")), "older");
    EXPECT_EQ(newfopen("missing", "r"), nullptr);
}

TEST_F(Lookup, NamesWithADirectoryAreOpenedAsGiven) {
    std::string w = dir("w"), s = dir("sub");
    put(s + "chart1", "direct");
    setworkingdir(w.c_str());
    EXPECT_EQ(read(oldnewfopen((s + "chart1").c_str(), "r")), "direct");
}

TEST_F(Lookup, WritingGoesToTheOutputDirectory) {
    std::string o = dir("out");
    setoutputdir(o.c_str());
    FILE *f = newfopen("list.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("written", f);
    fclose(f);
    // Plain fopen with the full path bypasses the lookup, so this proves where the file really
    // lies.
    EXPECT_EQ(read(fopen((o + "list.txt").c_str(), "r")), "written");
}

TEST_F(Lookup, LongPathsWork) {
    std::string deep = "d";
    // The relative path grows to 561 characters: "d" plus 30 levels of 17 characters and 50 digits
    // in all. Each component stays short enough for the file system; it is the total that strains
    // path buffers.
    for (int i = 0; i < 30; i++) deep += "/directory_level_" + std::to_string(i);
    std::string d = dir(deep);
    ASSERT_GT(d.size(), 400u);
    std::string name(150, 'n');
    put(d + name, "deep");
    setworkingdir(d.c_str());
    EXPECT_EQ(read(oldnewfopen(name.c_str(), "r")), "deep");
}

// The cases run in order on one global, so from the second on a warning about the previous setting
// is produced and captured.
TEST_F(SetDirs, WorkingDirectoryAlwaysEndsWithASlash) {
    const struct { const char *given, *stored; } cases[] = {
        {"dir", "dir/"}, {"dir/", "dir/"}, {"", "./"}, {"/", "/"}};
    for (auto c : cases) {
        ErrCapture cap;
        EXPECT_EQ(setworkingdir(c.given), 0);
        EXPECT_STREQ(workingdir, c.stored) << c.given;
    }
    // The loop ended with "/", which is why that value appears as the previous setting.
    ErrCapture cap;
    setworkingdir("next");
    EXPECT_EQ(cap.text(), "\nsetworkingdir(): warning: overriding previous setting (/)\n");
}

// In contrast to the working directory, no slash is added: "out" stays "out".
TEST_F(SetDirs, OutputDirectoryIsKeptAsGiven) {
    ErrCapture cap;
    setoutputdir("out");
    EXPECT_STREQ(outputdir, "out");
    setoutputdir("out2/");
    EXPECT_STREQ(outputdir, "out2/");
    EXPECT_EQ(cap.text(), "\nsetoutputdir(): warning: overriding previous setting (out)\n");
}

// "a/b/c.txt" is cut after its last slash to "a/b/". A name without a slash and a null pointer
// both return 3, and the null next link shows that neither added an entry.
TEST_F(SetDirs, SearchPathTakesTheDirectoryPart) {
    EXPECT_EQ(addsearchpath("a/b/c.txt"), 0);
    ASSERT_NE(paths, nullptr);
    EXPECT_STREQ(paths->dir, "a/b/");
    EXPECT_EQ(addsearchpath("c.txt"), 3);
    EXPECT_EQ(addsearchpath(nullptr), 3);
    EXPECT_STREQ(paths->dir, "a/b/");
    EXPECT_EQ(paths->next, nullptr);
}

// Names are lowered before the lookup. The description of MAINSC ends with "second 3" and
// mainsc.sch.3 is opened; OTHERAC has no description, so version 1 is taken after a message.
TEST_F(Lookup, ChartDatabaseVersionsComeFromTheDescriptionFile) {
    std::string db = root + "/db";
    std::string chart = dir("db/chart");
    put(chart + "mainsc.sch.desc", "first 1\nsecond 3\n");
    put(chart + "mainsc.sch.3", "version 3");
    put(chart + "ac_ctrl_x.sch.1", "control");
    put(chart + "otherac.ach.1", "default");
    // stmdbdir borrows the buffer of db, so db must stay unchanged and alive until the pointer is
    // reset at the end.
    stmdbdir = const_cast<char *>(db.c_str());
    EXPECT_EQ(read(newfopen("MAINSC", "r")), "version 3");
    ErrCapture cap;
    EXPECT_EQ(read(newfopen("OTHERAC", "r")), "default");
    EXPECT_EQ(cap.text(), "\nnewfopen(): can't open description file " + chart +
                              "otherac.ach.desc, trying default version\n");
    EXPECT_EQ(read(newfopen("AC_CTRL_X", "r")), "control");
    stmdbdir = nullptr;
}

TEST_F(Lookup, WritingANewChartCreatesItsDescriptionFile) {
    // Here the database path ends with a slash and in the test before it does not; both forms have
    // to lead to the same chart directory.
    std::string db = root + "/db/";
    std::string chart = dir("db/chart");
    stmdbdir = const_cast<char *>(db.c_str());
    FILE *f = newfopen("NEWMC", "w");
    ASSERT_NE(f, nullptr);
    fputs("module chart", f);
    fclose(f);
    EXPECT_EQ(read(fopen((chart + "newmc.mch.desc").c_str(), "r")), "1\n");
    EXPECT_EQ(read(fopen((chart + "newmc.mch.1").c_str(), "r")), "module chart");
    stmdbdir = nullptr;
}

TEST_F(Lookup, SharedVariableFilesGoToTheWorkArea) {
    std::string wa = root + "/wa";
    // The directory has to exist before the writes. SALES_cp.svb is lowered, its role sales_cp
    // names the directory, and the "_cp" is dropped from the file name, giving
    // prt/sales_cp/sales.svb.
    std::string cp = dir("wa/prt/sales_cp");
    std::string w = dir("w");
    stmwadir = const_cast<char *>(wa.c_str());
    setworkingdir(w.c_str());
    for (const char *name : {"SALES_cp.svb", "SALES_cp_svb.c"}) {
        FILE *f = newfopen(name, "w");
        ASSERT_NE(f, nullptr) << name;
        fclose(f);
    }
    EXPECT_EQ(access((cp + "sales.svb").c_str(), F_OK), 0);
    EXPECT_EQ(access((cp + "sales_svb.c").c_str(), F_OK), 0);
    // Too short to strip the role's tail: the name is used as it is.
    FILE *f = newfopen("a.svb", "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(access((w + "a.svb").c_str(), F_OK), 0);
    stmwadir = nullptr;
}

// A null source is refused with one message per call and leaves the target pointer as it was; a
// real source makes it point to a new copy.
TEST(Strings, StrmoveCopiesAndRefusesNull) {
    char *c = internal_strmove2("text", "test");
    EXPECT_STREQ(c, "text");
    ErrCapture cap;
    EXPECT_EQ(internal_strmove2(nullptr, "test"), nullptr);
    char *p = c;
    internal_strmove(&p, nullptr, "test");
    EXPECT_EQ(p, c);
    internal_strmove(&p, "other", "test");
    EXPECT_STREQ(p, "other");
    EXPECT_NE(p, c);
    EXPECT_EQ(cap.text(), "\nstrmove(NULL) ignored\n\nstrmove(NULL) ignored\n");
}

TEST(Strings, CopiesAreTaggedWithTheCallersTag) {
    statistics = 1;
    char *c = internal_strmove2("x", "labels");
    // The copy sits in the last slot and the temporary tag in the one before, so the check depends
    // on slots being filled in order of allocation.
    MemHeader *h = memory[mems - 1];
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->tag, "labels[strmove2]");
    EXPECT_EQ(memory[mems - 2], nullptr);  // the temporary tag text is released
    (void)c;
}

TEST(Strings, CaseConversionInPlace) {
    char s[] = "Mixed_Case#1";
    EXPECT_STREQ(strtoupper(s), "MIXED_CASE#1");
    EXPECT_STREQ(strtolower(s), "mixed_case#1");
}

TEST(Strings, IdentifierTableLookups) {
    LongIdent *l = newlongident();
    l->longid = internal_strmove2("A_VERY_LONG_NAME", "t");
    l->shortid = internal_strmove2("IDENT1", "t");
    longidents = l;
    // A null chart selects the global list, while a chart passed in is searched through its own.
    // On a miss searchident gives null, but getorigname hands back the name it was given.
    EXPECT_STREQ(searchident(nullptr, "A_VERY_LONG_NAME"), "IDENT1");
    EXPECT_EQ(searchident(nullptr, "OTHER"), nullptr);
    EXPECT_EQ(searchident(nullptr, nullptr), nullptr);
    EXPECT_STREQ(getorigname(nullptr, "IDENT1"), "A_VERY_LONG_NAME");
    EXPECT_STREQ(getorigname(nullptr, "IDENT2"), "IDENT2");
    Chart *c = newchart();  // its own list is empty
    EXPECT_STREQ(getorigname(c, "IDENT1"), "IDENT1");
}

}  // namespace
