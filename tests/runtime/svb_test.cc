/*
 * Checks the tables that link chart variables to the processes subscribed to them, and the reading
 * of the per-role files that list those variables. The fixture offers five conditions and one
 * role, number 2, whose home is the scratch directory. A test writes the role's file, adds process
 * records and either lets cfgMakeStaticSVB subscribe them or calls readsvb for a single process
 * once the tables exist. The subscriber lists show the result.
 */
#include "runtime/svb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "runtime/cmrecords.h"
#include "runtime/config.h"
#include "rtfixture.h"

namespace {

struct SvbTest : ::testing::Test {
    RtDir d;
    Chart *chart = nullptr;
    Role role{};
    void SetUp() override
    {
        rt_resetconfig();
        ThisProc = 3;
        chart = rt_newchart();
        // "STORE" and "Store" differ only in case, so a lookup that ignored case would subscribe
        // the wrong one.
        for (const char *n : {"ORDER_OK", "STORE", "COUNT", "WF_EXIT_ACT_DONE", "Store"})
            rt_additem(chart, n, DK_CONDITION);
        // Without an svbname the file is named after the role: "Shipping.svb" in homedir.
        role.name = const_cast<char *>("Shipping");
        role.roleid = 2;
        role.homedir = const_cast<char *>(d.dir.c_str());
        addrole(&role);
    }
    // Returns process numbers in list order, repeats included. An unknown variable gives an empty
    // result, just like one without subscribers.
    std::vector<int> subscribers(const char *var)
    {
        std::vector<int> ids;
        cmVar *v = FindVarByName(var);
        for (cmVarSubscriber *s = v ? v->subscribers : nullptr; s; s = s->next)
            ids.push_back(s->proc->procid);
        return ids;
    }
};

TEST_F(SvbTest, TablesAreInAddressOrderAndBothTreesFindEveryVariable)
{
    cfgMakeStaticSVB();
    std::vector<uintptr_t> addrs;
    int n = 0;
    for (LSNode *p = LSFirstNode(&cmVarList); LSMoreNodes(p); p = LSNextNode(p), n++) {
        cmVar *v = static_cast<cmVar *>(LSRecordOf(p));
        // Records are ordered by the address of their data item, not by name, so the addresses
        // must come out ascending.
        addrs.push_back(reinterpret_cast<uintptr_t>(v->dataitem));
        EXPECT_EQ(FindVarByName(v->name), v);
        EXPECT_EQ(FindVarByAddress(v->dataitem), v);
        EXPECT_EQ(v->type, CMV_CONDITION);
    }
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(std::is_sorted(addrs.begin(), addrs.end()));
    EXPECT_EQ(FindVarByName("order_ok"), nullptr);
    EXPECT_EQ(FindActByName("A"), nullptr);  // no activities: empty trees find nothing
}

// Lines are read up to one that starts with "@@@@"; reaching the end of the file without it gives
// 3, but the names read so far stay subscribed. A "#" cuts off the rest of its line, and blanks
// are kept as part of the name.
TEST_F(SvbTest, FilesSubscribeTheirProcess)
{
    struct Case {
        const char *what;
        const char *text;
        int result;
        std::vector<std::string> subscribed;
    } cases[] = {
        {"three lines with the end marker", "ORDER_OK\nSTORE\n@@@@\n", 0, {"ORDER_OK", "STORE"}},
        {"without the end marker", "ORDER_OK\nSTORE\n", 3, {"ORDER_OK", "STORE"}},
        {"comment after the name", "STORE#the store\n@@@@\n", 0, {"STORE"}},
        {"trailing blank is part of the name", "STORE \n@@@@\n", 0, {}},
        {"comment line and end marker with text", "#ORDER_OK\n@@@@ done\nCOUNT\n", 0, {}},
        {"unknown names are ignored", "NOPE\nCOUNT\n@@@@\n", 0, {"COUNT"}},
        {"carriage returns", "ORDER_OK\r\nSTORE\r\n@@@@\r\n", 0, {"ORDER_OK", "STORE"}},
        {"case matters", "store\n@@@@\n", 0, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with empty subscriptions. The same role record can be added again
        // because the reset has emptied the role list first.
        SetUp();
        cfgMakeStaticSVB();
        Proc *p = rt_addproc(4, PT_STATIC, 2, "shipper");
        d.write("Shipping.svb", c.text);
        EXPECT_EQ(readsvb(p), c.result);
        for (const char *v : {"ORDER_OK", "STORE", "COUNT", "Store"}) {
            bool want = std::find(c.subscribed.begin(), c.subscribed.end(), v) != c.subscribed.end();
            EXPECT_EQ(subscribers(v), want ? std::vector<int>{4} : std::vector<int>{}) << v;
        }
    }
}

TEST_F(SvbTest, SvbnameAndHomedirWithSlash)
{
    // A trailing slash in the home directory must still lead to the file, and svbname takes the
    // place of the name built from the role.
    std::string home = d.dir + "/";
    role.homedir = const_cast<char *>(home.c_str());
    role.svbname = const_cast<char *>("ship.list");
    d.write("ship.list", "COUNT\n@@@@\n");
    cfgMakeStaticSVB();
    EXPECT_EQ(readsvb(rt_addproc(4, PT_STATIC, 2, "shipper")), 0);
    EXPECT_EQ(subscribers("COUNT"), std::vector<int>{4});
}

// A role without a home directory, or with an empty one, has its file in
// the working directory.
TEST_F(SvbTest, NoHomeDirectoryReadsTheWorkingDirectory)
{
    // getcwd allocates the buffer itself here, so it is freed below. The directory is restored
    // because it belongs to the whole test program.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(d.dir.c_str()), 0);
    d.write("Shipping.svb", "COUNT\n@@@@\n");
    cfgMakeStaticSVB();
    int procid = 4;
    std::vector<int> want;
    for (const char *home : {"", static_cast<const char *>(nullptr)}) {
        role.homedir = const_cast<char *>(home);
        testing::internal::CaptureStdout();
        int r = readsvb(rt_addproc(procid, PT_STATIC, 2, "shipper"));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 0) << out;
        // New subscribers go to the front: {4} after the first round, {5, 4} after the second.
        want.insert(want.begin(), procid++);
        EXPECT_EQ(subscribers("COUNT"), want);
    }
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
}

// Processes were added as 3, 4, 5, so the list is walked with 5 before 4, and each new entry goes
// to the front: 5, 5, 4, 4 read from the front is {4, 4, 5, 5}. The process itself, the system
// process and the performance monitor get no entries.
TEST_F(SvbTest, StaticTablesSubscribePartnersOnlyAndTwiceListedTwice)
{
    d.write("Shipping.svb", "COUNT\nCOUNT\nSTORE\n@@@@\n");
    rt_addproc(3, PT_STATIC, 2, "self");
    rt_addproc(4, PT_STATIC, 2, "one");
    rt_addproc(5, PT_STATIC, 2, "two");
    rt_addproc(9, PT_SYSTEM, 2, "dpm");
    rt_addproc(6, PT_PERFMON, 2, "monitor");
    cfgMakeStaticSVB();
    EXPECT_EQ(subscribers("STORE"), (std::vector<int>{4, 5}));  // newest first
    EXPECT_EQ(subscribers("COUNT"), (std::vector<int>{4, 4, 5, 5}));
    cfgDropSvbItems(5);
    EXPECT_EQ(subscribers("COUNT"), (std::vector<int>{4, 4, 5}));  // only the first entry goes
    EXPECT_EQ(subscribers("STORE"), (std::vector<int>{4}));
}

// With workaround set, the master process is skipped: the read still reports success, but no
// subscription is made.
TEST_F(SvbTest, WorkaroundMasterGetsNothing)
{
    WorkflowInfo w{};
    w.workaround = 1;
    w.master = 4;
    workflowinfo = &w;
    d.write("Shipping.svb", "COUNT\n@@@@\n");
    cfgMakeStaticSVB();
    EXPECT_EQ(readsvb(rt_addproc(4, PT_STATIC, 2, "master")), 0);
    EXPECT_TRUE(subscribers("COUNT").empty());
}

// A role number without a record gives 42 and a line on stderr. A file that cannot be opened gives
// 6110, the same number as in the report on stdout.
TEST_F(SvbTest, MissingRoleAndMissingFile)
{
    cfgMakeStaticSVB();
    testing::internal::CaptureStderr();
    EXPECT_EQ(readsvb(rt_addproc(4, PT_STATIC, 8, "lost")), 42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nreadsvb(lost): role unset, can't load svb\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(readsvb(rt_addproc(5, PT_STATIC, 2, "shipper")), 6110);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR 6110 *** [proc=shipper filename=" + d.dir + "/Shipping.svb error=No such file or directory]");
}

}  // namespace
