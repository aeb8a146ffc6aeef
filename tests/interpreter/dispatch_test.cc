// Dispatch of started activities: worklist commands through the shell, the
// placeholder, the exit activity, modes and code records.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/autoact.h"
#include "interpreter/dispatch.h"
#include "interpreter/workflow.h"
#include "interpreter/worklist.h"

namespace {

std::string readfile(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An activity chart with a worklist activity WM_NOTIFY_ACT and its target
// NOTIFY_ACT, a query table in a fresh directory and a command that records
// its arguments one a line.
class Dispatch : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        char tmpl[] = "/tmp/wf_dispatch_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        table = dir + "/queryLookup.tbl";
        setenv("WF_WORKLIST_QUERY_TABLE", table.c_str(), 1);
        // Brackets make an empty argument visible as []. The redirection truncates args, so it
        // holds the last run only, and status 3 stands for a command that fails after doing its
        // work. The temporary stream closes at the end of the statement, before chmod and any run.
        std::ofstream(dir + "/record.sh") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >"
                                          << dir << "/args\nexit 3\n";
        chmod((dir + "/record.sh").c_str(), 0755);
        writeTable("WM;" + dir + "/record.sh\n");
        WorkflowType = 7;
        WorkflowID = 21;
        ThisProc = 2;
        ac = cb_actchart("AC");
        parent = cb_activity(ac, nullptr, "ORDER", ACT_INTERNAL);
        wm = cb_activity(ac, parent, "WM_NOTIFY_ACT", ACT_INTERNAL);
        wm->implementedby = cb_text("WM");
        target = cb_activity(ac, parent, "NOTIFY_ACT", ACT_INTERNAL);
        // Were this text parsed by the shell, the $( ) part would create the file pwned, which the
        // test looks for; the lone quotes of both kinds and the backticks have to arrive unchanged
        // too.
        target->implementedby = cb_text("notify $(touch " + dir + "/pwned); 'x\" `id`");
        written = cb_data(ac, "WM_NOTIFY_ACT_DATA_WRITTEN", DK_CONDITION);
    }
    void TearDown() override {
        InterpTest::TearDown();
        std::string cmd = "rm -rf " + dir;
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    void writeTable(const std::string &text) { std::ofstream(table) << text; }
    // Sets the flags of an activity entered in this step; without SB_ENTERED siDispatchActivity
    // passes it over.
    static int start(Activity *act) {
        act->status = SB_ACTIVE | SB_ENTERED;
        return siDispatchActivity(act);
    }
    // Hides the global cb_text inside the fixture and takes strings put together at run time. A
    // null pointer must not be passed, as it cannot become a std::string.
    char *cb_text(const std::string &s) { return ::cb_text(s.c_str()); }

    std::string dir, table;
    AChart *ac = nullptr;
    Activity *parent = nullptr, *wm = nullptr, *target = nullptr;
    Dataitem *written = nullptr;
};

// The command gets the target's text, the numbers and the target's name as
// single words: no chart text reaches the shell as syntax.  The command's
// own failure (status 3) still counts as run.
TEST_F(Dispatch, WorklistCommandGetsQuotedArgumentsAndSetsDataWritten) {
    capture();
    EXPECT_EQ(start(wm), 0);
    // 7 and 21 are the WorkflowType and WorkflowID of SetUp; the two empty words must stay, or the
    // later arguments would move up.
    EXPECT_EQ(readfile(dir + "/args"), "[" + std::string(target->implementedby) +
                                           "]\n[7]\n[21]\n[]\n[]\n[1]\n[NOTIFY_ACT]\n");
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    EXPECT_EQ(written->pvalue.b, 1);
    const std::string &e = err();
    EXPECT_NE(at(e, "Debug WL: External Activity WM_NOTIFY_ACT started\n"), std::string::npos) << e;
    EXPECT_NE(e.find("Debug siWorklistActivity: " + dir + "/record.sh 'notify $(touch "), std::string::npos) << e;
    EXPECT_NE(at(e, "\nDebug WL: End of external Activity\n"), std::string::npos) << e;
    EXPECT_NE(at(e, "Debug Condition: WM_NOTIFY_ACT_DATA_WRITTEN \n"), std::string::npos) << e;
}

TEST_F(Dispatch, WorklistFailuresSetNoCondition) {
    // A target's name is what follows the two letters and the underscore: WM_MISSING_ACT looks for
    // MISSING_ACT. W_NOTIFY does have an underscore, but after one letter, and is refused like
    // WMNOTIFY. A key with no command after it counts as not found.
    struct {
        const char *name;  // of the worklist activity
        const char *table;
        const char *message;
    } cases[] = {
        {"WM_NOTIFY_ACT", "XX;true\n", "LookupWLQuery returned NULL\n"},
        {"WM_NOTIFY_ACT", "WM;\n", "LookupWLQuery returned NULL\n"},
        {"WMNOTIFY", "WM;true\n", "no \"_\" before a target activity"},
        {"W_NOTIFY", "W;true\n", "no \"_\" before a target activity"},
        {"WM_MISSING_ACT", "WM;true\n", "target activity MISSING_ACT not found"},
    };
    for (const auto &c : cases) {
        wm->name = cb_text(c.name);
        writeTable(c.table);
        written->pvalue.b = 0;
        capture();
        EXPECT_EQ(start(wm), 0);
        const std::string &e = err();
        EXPECT_NE(at(e, c.message), std::string::npos) << c.name << ": " << e;
        EXPECT_NE(at(e, "Debug: siWorklistActivity returned -1\n"), std::string::npos) << c.name;
        EXPECT_GT(at(e, "Debug: siWorklistActivity returned -1\n"), at(e, c.message)) << c.name;
        EXPECT_EQ(written->pvalue.b, 0) << c.name;
    }
}

TEST_F(Dispatch, QueryTableLookup) {
    std::string longcmd(5000, 'x');
    // Leading semicolons are skipped, the key ends at the next one, and the rest up to the line
    // end, without the carriage return, is the command: the first line gives WM the command
    // first;with;semicolons and wins over the later WM line. Keys match as a whole, so W finds
    // neither WM nor WMX.
    writeTable(";;WM;first;with;semicolons\r\nWM;second\nWMX;other\nLONG;" + longcmd + "\nBARE\n;\n");
    struct {
        const char *key;
        const char *command;  // null: none
    } cases[] = {
        {"WM", "first;with;semicolons"}, {"WMX", "other"}, {"W", nullptr}, {"BARE", nullptr}, {"", nullptr},
    };
    for (const auto &c : cases) {
        std::optional<std::string> got = lookupWLQuery(c.key);
        if (c.command) {
            ASSERT_TRUE(got.has_value()) << c.key;
            EXPECT_EQ(*got, c.command) << c.key;
        } else {
            EXPECT_FALSE(got.has_value()) << c.key << ": " << *got;
        }
    }
    EXPECT_EQ(lookupWLQuery("LONG").value_or(""), longcmd);
    // The variable is read at each lookup, so the change takes effect at once; a table that cannot
    // be opened gives no command.
    setenv("WF_WORKLIST_QUERY_TABLE", (dir + "/none.tbl").c_str(), 1);
    EXPECT_FALSE(lookupWLQuery("WM").has_value());
}

TEST(ShellQuote, IsOneWord) {
    EXPECT_EQ(siShellQuote(""), "''");
    EXPECT_EQ(siShellQuote("a b"), "'a b'");
    // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
    // added, and the word opened again.
    EXPECT_EQ(siShellQuote("it's"), "'it'\\''s'");
}

TEST_F(Dispatch, OtherTextsGoToThePlaceholder) {
    for (const char *text : {"JAVA", "", "wm", static_cast<const char *>(nullptr)}) {
        wm->implementedby = text ? cb_text(text) : nullptr;
        capture();
        EXPECT_EQ(start(wm), 0);
        EXPECT_EQ(out(), "siRegisterJava(): dummy function called\n") << (text ? text : "(none)");
    }
}

// Not dispatched: the init activity, EXTERNAL and CONTROL activities,
// activities with sons, activities that did not just start.
TEST_F(Dispatch, OnlyStartedLeavesOfTheirOwnAreDispatched) {
    Activity *init = cb_activity(ac, nullptr, "WF_INIT_ACT", ACT_INTERNAL);
    Activity *ext = cb_activity(ac, nullptr, "EXT", ACT_EXTERNAL);
    Activity *ctl = cb_activity(ac, nullptr, "CTL", ACT_CONTROL);
    for (Activity *a : {init, ext, ctl, parent}) a->implementedby = cb_text("JAVA");
    capture();
    for (Activity *a : {init, ext, ctl, parent}) EXPECT_EQ(start(a), 0) << a->name;
    wm->implementedby = cb_text("JAVA");
    wm->status = SB_ACTIVE;
    EXPECT_EQ(siDispatchActivity(wm), 0);
    EXPECT_EQ(out(), "");
}

void startfn(Activity *act) { printf("start %s\n", act->name); }
void stopfn(Activity *act) { printf("stop %s\n", act->name); }

TEST_F(Dispatch, ModesOtherThanFourUseTheCodeRecord) {
    siActivityCode code{};
    code.kind = SIAC_FUNCTIONS;
    code.start = startfn;
    code.stop = stopfn;
    capture();
    // Four starts and one stop give three lines on stdout. The first two starts find no record and
    // print no start line; together they leave a single message on stderr.
    siActivityMode = 42;
    start(wm);
    siActivityMode = 1;
    start(wm);  // no record
    wm->actcode = &code;
    start(wm);
    // Set by hand, because start would overwrite the status with that of an entered activity.
    wm->status = SB_EXITED;
    siDispatchActivity(wm);
    code.kind = SIAC_PLACEHOLDER;
    start(wm);
    siActivityMode = 4;
    EXPECT_EQ(out(), "start WM_NOTIFY_ACT\nstop WM_NOTIFY_ACT\nsiRegisterJava(): dummy function called\n");
    EXPECT_EQ(err(), "\nsiUpdateActivity(WM_NOTIFY_ACT): no start code, using default\n");
}

// Without a process list (no partition runtime) the exit activity ends the
// process with status 0.
TEST_F(Dispatch, ExitActivityWithoutProcessListEndsTheProcess) {
    Activity *exitact = cb_activity(ac, nullptr, "WF_EXIT_ACT", ACT_INTERNAL);
    cb_data(ac, "WF_EXIT_ACT_DONE", DK_CONDITION);
    // The exit runs in a child process, so the test program itself goes on.
    EXPECT_EXIT(start(exitact), ::testing::ExitedWithCode(0), "");
}

// With the runtime's process list the exit activity only sets its
// condition and ends the update walk; the partition ends it later.
TEST_F(Dispatch, ExitActivityWithProcessListOnlySetsItsCondition) {
    Activity *exitact = cb_activity(ac, nullptr, "WF_EXIT_ACT", ACT_INTERNAL);
    Dataitem *done = cb_data(ac, "WF_EXIT_ACT_DONE", DK_CONDITION);
    // With the hook set, start returns 1 instead of ending the process. The hook is global and is
    // cleared again right after the call, since the test above needs it null.
    siHasProcessList = [] { return true; };
    EXPECT_EQ(start(exitact), 1);
    siHasProcessList = nullptr;
    EXPECT_EQ(done->pvalue.b, 1);
}

TEST(WrapperObjectName, FromTheActivityName) {
    // A final _ACT is dropped, and so is a name that is ACT alone, which leaves the bare prefix.
    // Names that begin with HM share one object, with or without an underscore.
    struct {
        const char *name, *object;
    } cases[] = {
        {"WM_NOTIFY_ACT", ":WrapperWM_NOTIFY"},
        {"HM_X", ":WrapperHM_WRITE"},
        {"HMANYTHING_ACT", ":WrapperHM_WRITE"},
        {"DEPOT_ACT", ":WrapperDEPOT"},
        {"ACT", ":Wrapper"},
    };
    for (const auto &c : cases) EXPECT_EQ(siWrapperObjectName(c.name), c.object) << c.name;
}

}  // namespace
