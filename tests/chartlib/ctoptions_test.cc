// The chart tools' options: effects, refusals by tool kind, help text and
// clean-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/ctoptions.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/labelparse.h"
#include "chartlib/labelscan.h"
#include "chartlib/truncate.h"
#include "toolsupport.h"

namespace {

// Restores every setting an option may change.
class Options : public testing::Test {
protected:
    // Runs after every test, also when an ASSERT ended it early. The settings are global, so one
    // test's options would otherwise change what the next one sees.
    void TearDown() override {
        chartdebug = 0;
        chart_flex_debug = 0;
        memdebug = statistics = freedebug = 0;
        labeldebug = 0;
        verbose = 0;
        truncatemode = 0;
        truncatelen = 32;
        ctListMode = 0;
        ctCtrlMode = 0;
        unsetenv("STM_DATABASE");
        unsetenv("STM_WORKAREA");
    }
    // Result and messages of one option.
    static std::pair<int, std::string> handle(int kind, const char *option) {
        // Errors go to a buffer for the length of this call only. The text is copied into the
        // result before the capture is destroyed and the earlier stream is put back.
        ErrCapture err;
        int r = ctHandleFlag(kind, option);
        return {r, err.text()};
    }
};

TEST_F(Options, FlagsAndSettings) {
    // The order of the rows matters, because settings carry over from one to the next. -lacharts
    // leaves ctListMode at 1, so -lmcharts, which adds 4, is expected to give 5; -lall then gives
    // 7 and -lnocharts clears it.
    struct Case {
        int kind;
        const char *option;
        int *setting;
        int expected;
    } cases[] = {
        {4, "-dyacc", &chartdebug, 1},
        {4, "-dflex", &chart_flex_debug, 1},
        {4, "-dwatchmem", &memdebug, 1},
        {4, "-dwatchmemops", &memdebug, 2},
        {4, "-dfree", &freedebug, 1},
        {4, "-dlabels", &labeldebug, 1},
        {4, "-statistics", &statistics, 1},
        {4, "-v", &verbose, 1},
        {1, "-lacharts", &ctListMode, 1},
        {3, "-lmcharts", &ctListMode, 5},  // bits add up
        {5, "-lall", &ctListMode, 7},
        {2, "-lnocharts", &ctListMode, 0},
        {1, "-truncateall", &truncatemode, 2},
        {2, "-truncatenone", &truncatemode, 0},
        {2, "-truncatelong", &truncatemode, 1},
        {1, "-tlen=12", &truncatelen, 12},
        {2, "-fpanels", &ctCtrlMode, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.option);
        auto [r, msg] = handle(k.kind, k.option);
        // Bookkeeping allocator modes must not outlive the check.
        int value = *k.setting;
        // The value has to be read before this reset, which would otherwise wipe the very setting
        // that a row such as -dwatchmem checks.
        memdebug = statistics = freedebug = 0;
        EXPECT_EQ(r, 0);
        EXPECT_EQ(msg, "");
        EXPECT_EQ(value, k.expected);
    }
    EXPECT_EQ(truncatemode, 1);  // set by -tlen=
}

TEST_F(Options, RefusedForTheToolKind) {
    // A refused option still counts as handled: the result is 0 and the refusal shows only in the
    // message. A result of 1 is kept for options that the library does not know.
    struct Case {
        int kind;
        const char *option, *message;
    } cases[] = {
        {4, "-Lfile", "\noption '-L' not supported here\n"},
        {4, "-lnocharts", "\noption '-lnocharts' not supported here\n"},
        {6, "-lacharts", "\noption '-lacharts' not supported here\n"},
        {4, "-lscharts", "\noption '-lscharts' not supported here\n"},
        {4, "-lmcharts", "\noption '-lmcharts' not supported here\n"},
        {4, "-lall", "\noption '-lall' not supported here\n"},
        {3, "-Tfile", "\noption '-T' not supported here\n"},
        {3, "-tlen=5", "\noption '-tlen' not supported here\n"},
        {5, "-truncatenone", "\noption '-truncatenone' not supported here\n"},
        {5, "-truncatelong", "\noption '-truncatelong' not supported here\n"},
        {5, "-truncateall", "\noption '-truncateall' not supported here\n"},
        {3, "-fhobi", "\noption '-fhobi' not supported here\n"},
        {3, "-fpanels", "\noption '-fpanels' not supported here\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.option);
        auto [r, msg] = handle(k.kind, k.option);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(msg, k.message);
    }
    // Nothing changed.
    EXPECT_EQ(truncatemode, 0);
    // 32 is the length that TearDown puts back, so the refused -tlen=5 has left no trace.
    EXPECT_EQ(truncatelen, 32);
    EXPECT_EQ(ctListMode, 0);
    EXPECT_EQ(ctCtrlMode, 0);
}

TEST_F(Options, ToolOwnOptionsAreHandedBack) {
    // Near misses must not match: -dwatch is shorter than -dwatchmem, -lallx is longer than -lall,
    // and -tlen lacks its equals sign. The library stays silent, so the tool can try the option
    // itself.
    for (const char *o : {"-V", "-stmfilenames", "-dwatch", "-lallx", "-tlen", "x", "-", ""}) {
        auto [r, msg] = handle(1, o);
        EXPECT_EQ(r, 1) << o;
        EXPECT_EQ(msg, "") << o;
    }
    EXPECT_EQ(ctHandleFlag(1, nullptr), 1);
}

TEST_F(Options, TextArgumentsAndDirectories) {
    // The argument follows the option letter directly, without a space.
    EXPECT_EQ(handle(1, "-Llist.txt").first, 0);
    EXPECT_STREQ(ctListFileName, "list.txt");
    EXPECT_EQ(handle(2, "-Ttrunc.txt").first, 0);
    EXPECT_STREQ(truncfilename, "trunc.txt");
    auto [r, msg] = handle(2, "-fhobi");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg, "warning: obsolete option '-fhobi', use '-fpanels' instead\n");
    EXPECT_EQ(ctCtrlMode, 1);

    SearchPath *before = paths;
    EXPECT_EQ(handle(4, "-I/charts/here/file").first, 0);
    // A new directory becomes the head of the search path, so a changed head pointer shows that
    // one was added. Of /charts/here/file only the part up to the last slash is kept, whereas -O
    // below takes its text whole.
    ASSERT_NE(paths, before);
    EXPECT_STREQ(paths->dir, "/charts/here/");
    handle(4, "-O/out/dir");
    EXPECT_STREQ(outputdir, "/out/dir");
    handle(4, "-D/work/dir");
    ASSERT_NE(workingdir, nullptr);
    // Compares just the nine characters of /work/dir, leaving open what may follow them.
    EXPECT_EQ(std::string(workingdir).substr(0, 9), "/work/dir");
}

TEST_F(Options, ChartDatabaseAndWorkArea) {
    auto [r, msg] = handle(4, "-stmdb");
    EXPECT_EQ(r, 0);
    // Looks for the warning inside the message, as some text comes before the colon.
    EXPECT_NE(msg.find(": \nWarning: environment variable STM_DATABASE not set, ignoring option -stmdb\n"),
              std::string::npos)
        << msg;
    // Although the option was ignored for lack of the variable, the truncation mode has been
    // switched on.
    EXPECT_EQ(truncatemode, 1);
    EXPECT_EQ(handle(4, "-stmwa").second,
              "\nWarning: environment variable STM_WORKAREA not set, ignoring option -stmwa\n");

    // TearDown unsets the variables but does not restore these two pointers, so the test keeps the
    // old values and puts them back itself.
    char *olddb = stmdbdir, *oldwa = stmwadir;
    setenv("STM_DATABASE", "/db/root", 1);
    setenv("STM_WORKAREA", "/wa/root", 1);
    EXPECT_EQ(handle(4, "-stmdb").second, "");
    EXPECT_EQ(handle(4, "-stmwa").second, "");
    EXPECT_STREQ(stmdbdir, "/db/root");
    EXPECT_STREQ(stmwadir, "/wa/root");
    stmdbdir = olddb;
    stmwadir = oldwa;
}

TEST_F(Options, ErrorFileUntilCleanUp) {
    TempDir dir;
    // Saved by hand because -E replaces errfile and ctCleanUp leaves it null; later tests need the
    // earlier stream again.
    FILE *saved = errfile;
    std::string path = dir.file("errors");
    auto [r, msg] = handle(4, "-E/nonexistent-dir/errors");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg, "can't open error redirection file: No such file or directory\n");
    // After a failed open no redirection is in force, and the result is still 0.
    EXPECT_EQ(ctNewStdErr, nullptr);

    // Called directly and not through handle(), whose capture would restore errfile on return and
    // so undo the redirection under test.
    EXPECT_EQ(ctHandleFlag(4, ("-E" + path).c_str()), 0);
    ASSERT_NE(ctNewStdErr, nullptr);
    EXPECT_EQ(errfile, ctNewStdErr);
    errprintf("one message\n");
    ctCleanUp();
    EXPECT_EQ(ctNewStdErr, nullptr);
    EXPECT_EQ(errfile, nullptr);  // never the closed stream
    // Reading comes after the clean-up because only the closed file is sure to hold the buffered
    // text.
    EXPECT_EQ(slurp(path), "one message\n");
    errfile = saved;
}

TEST_F(Options, CleanUpClosesTheListFile) {
    TempDir dir;
    std::string path = dir.file("list");
    // The test opens the stream itself, but ctCleanUp closes it and clears the pointer, so there
    // must be no fclose here.
    ctListFile = fopen(path.c_str(), "w");
    ASSERT_NE(ctListFile, nullptr);
    fputs("WF_ORDER_AC\n", ctListFile);
    ctCleanUp();
    EXPECT_EQ(ctListFile, nullptr);
    EXPECT_EQ(slurp(path), "WF_ORDER_AC\n");
}

std::string help(int kind) {
    ErrCapture err;
    ctHelp(kind);
    return err.text();
}

TEST_F(Options, HelpTextByToolKind) {
    const std::string general = "general options:\n\n";
    const std::string trunc = "-truncatenone   : don't truncate identifiers (default)n";
    const std::string list = "-Lfile          : write list of generated charts to file\n";
    const std::string last = "-dlabels        : enable label debugging\n";
    // The two flags tell which sections a tool kind gets: kinds 1 and 2 have the truncation
    // options, and every listed kind except 4 has the list options.
    struct Case {
        int kind;
        bool trunc, list;
    } cases[] = {{1, true, true}, {2, true, true}, {3, false, true}, {4, false, false}, {5, false, true}};
    for (const Case &k : cases) {
        std::string h = help(k.kind);
        // With start position 0, rfind can match only at the very beginning, so this tests for a
        // prefix.
        EXPECT_EQ(h.rfind(general, 0), 0u) << k.kind;
        EXPECT_EQ(h.find(trunc) != std::string::npos, k.trunc) << k.kind;
        EXPECT_EQ(h.find(list) != std::string::npos, k.list) << k.kind;
        // Compares the tail of the help text. It must be at least as long as the expected last
        // line, or the start position would wrap round and substr would throw.
        EXPECT_EQ(h.substr(h.size() - last.size()), last) << k.kind;
    }
    std::string h = help(1);
    // Joining neighbouring lines into one search string also checks their order and the blank
    // lines between the sections, which separate searches would miss.
    EXPECT_NE(h.find("-stmfilenames   : use Statemate conventions for filenames (n/a)\n\n" + trunc +
                     "-truncatelong   : truncate long identifiers\n"),
              std::string::npos);
    EXPECT_NE(h.find("-Tfile          : write list of truncated idents to file\n\n" + list), std::string::npos);
    EXPECT_NE(h.find("-lall           : write all charts\n\n-dyacc          : enable yacc debug mode\n"),
              std::string::npos);
}

}  // namespace
