/*
 * Checks the reader of workflow configuration files by writing small files into a scratch
 * directory and looking at the global lists, the return values and the printed error numbers. The
 * readers go through a file block by block and fill workflowinfo, proclist and rolelist; they
 * differ in which blocks they keep, from the one process asked for up to every block. The own
 * process is read first and ThisProcPtr set from it, after which the role reader can settle
 * ThisRole and ThisRolePtr. These globals outlast a call, so they are reset between tests.
 */
#include "runtime/config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rtfixture.h"

namespace {

// Name and type are entries a workflow block cannot do without; 6038 and 6039 report their
// absence. The blank before each colon is needed too, as the first cases of
// ReaderErrorsAndBlockChecks show.
const char *WFHEAD = "workflow : w\nname : W\ntype : 7\nend workflow\n";
const char *ROLE1 = "role : r\nname : Sales\nroleid : 1\nchart : C\nhomedir : /h\nend role\n";

struct ConfigTest : ::testing::Test {
    RtDir d;
    void SetUp() override
    {
        rt_resetconfig();
        WorkflowType = 7;
        ThisProc = 3;
    }
    std::vector<int> procids()
    {
        std::vector<int> ids;
        for (Proc *p = proclist; p; p = p->next)
            ids.push_back(p->procid);
        return ids;
    }
};

TEST_F(ConfigTest, StaticFixtureReadsOwnProcessRolesAndEntity)
{
    d.copy("static.config", "WF7.config");
    testing::internal::CaptureStdout();
    EXPECT_EQ(cfgReadProc(3, 0), 0);
    // ThisProcPtr has to be set before cfgReadRoles, which takes the own role from it: roleid 1
    // leads to ThisRole 1 and the matching ThisRolePtr.
    ThisProcPtr = cfgFindProc(3);
    cfgReadRoles();
    cfgReadEntities();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nLOAD CONFIGURATION FILE " + d.dir + "/WF7.config\n"), std::string::npos);
    EXPECT_NE(out.find("\nprocid=3\n"), std::string::npos);
    EXPECT_NE(out.find("add process 3 to the proclist"), std::string::npos);

    ASSERT_NE(workflowinfo, nullptr);
    EXPECT_STREQ(workflowinfo->name, "Order processing");
    EXPECT_EQ(workflowinfo->type, 7);
    EXPECT_EQ(workflowinfo->master, 3);
    EXPECT_EQ(workflowinfo->configid, 11);
    EXPECT_EQ(procids(), std::vector<int>{3});  // the partner block was passed over
    Proc *p = ThisProcPtr;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "orderer");
    EXPECT_EQ(p->type, PT_STATIC);
    EXPECT_EQ(p->roleid, 1);
    EXPECT_EQ(p->entityid, 5);
    EXPECT_EQ(p->workload, 7);  // "WORKLOAD" in any letter case
    EXPECT_EQ(p->qspid, 1);     // default
    std::vector<std::string> hosts;
    for (HostName *h = p->hosts; h; h = h->next)
        hosts.push_back(h->name);
    EXPECT_EQ(hosts, (std::vector<std::string>{"gamma", "beta", "alpha"}));
    // Roles grow at the head: the one read last comes first.
    ASSERT_NE(rolelist, nullptr);
    EXPECT_STREQ(rolelist->name, "Shipping");
    EXPECT_EQ(ThisRole, 1);
    ASSERT_NE(ThisRolePtr, nullptr);
    EXPECT_STREQ(ThisRolePtr->chart, "SALES_AC");
    EXPECT_STREQ(ThisRolePtr->svbname, "sales.svb");
    EXPECT_EQ(cfgFindRoleByName("sHiPpInG"), rolelist);
    ASSERT_NE(ThisEntityPtr, nullptr);
    EXPECT_STREQ(ThisEntityPtr->name, "Corvel");
}

TEST_F(ConfigTest, CarriageReturnsBeforeLineFeedsReadTheSame)
{
    std::string text = rt_readfile(std::string(WF_FIXTURES) + "/config/static.config");
    std::string crlf;
    // Each line feed becomes a carriage return and a line feed. A carriage return left on a value
    // would show as one character too many in the names, the chart and the directory compared
    // below.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    d.write("WF7.config", crlf);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cfgReadProc(3, 0), 0);
    ThisProcPtr = cfgFindProc(3);
    cfgReadRoles();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(ThisProcPtr, nullptr);
    EXPECT_STREQ(ThisProcPtr->name, "orderer");
    EXPECT_STREQ(workflowinfo->name, "Order processing");
    ASSERT_NE(ThisRolePtr, nullptr);
    EXPECT_STREQ(ThisRolePtr->chart, "SALES_AC");
    EXPECT_EQ(ThisRolePtr->homedir, d.dir);
}

TEST_F(ConfigTest, ThirdProcessBlockIsKeptWithoutCheckingTheFirstTwo)
{
    // The first two blocks would fail their end checks (no homedir, no host).
    d.write("WF7.config", std::string(WFHEAD) +
                              "process : a\nname : A\ntype : STATIC\nprocid : 1\nend process\n"
                              "process : b\nname : B\ntype : STATIC\nprocid : 2\nbogus : 1\nend process\n"
                              "process : c\nname : C\ntype : STATIC\nprocid : 8\nhost : h\nhomedir : /x\n"
                              "end process\n");
    testing::internal::CaptureStdout();
    // Process 8 is wanted, so blocks 1 and 2 are read through but dropped without their end
    // checks: block 1 has no homedir, yet 6069 must not appear. An unknown keyword is still
    // reported in a block passed over, and 6065 can name procid=2 because that line came before
    // the bogus one. The return value is 0 all the same.
    EXPECT_EQ(cfgReadProc(8, 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(procids(), std::vector<int>{8});
    EXPECT_EQ(out.find("ERROR 6069"), std::string::npos);
    EXPECT_NE(out.find("ERROR 6065 *** [procid=2 keyword=bogus]"), std::string::npos);
}

TEST_F(ConfigTest, ReaderErrorsAndBlockChecks)
{
    // The keyword is cut one character before the colon, where the blank is expected. "name : W"
    // gives "name", "name: W" only "nam", and "n: P" nothing, hence the empty keyword in that
    // message. Inside a block a line without a colon is skipped, but an opener without one is an
    // error.
    struct Case {
        const char *what;
        // Values are checked as well as form: "static" in small letters is an unknown type,
        // although keywords may have any letter case, a procid of "x3" has no leading digits and
        // is refused with 6067, and a repeated roleid is an error even when both values are 4.
        std::string text;
        int procid;      // cfgReadProc of this procid; 0: cfgReadRoles
        const char *out; // expected in standard output
        int procs;       // processes kept
    } cases[] = {
        {"blank before colon missing (workflow)", "workflow : w\nname: W\ntype : 7\nend workflow\n", 3,
         "ERROR 6040 *** [keyword was nam]", 0},
        {"blank before colon missing (role)", std::string(WFHEAD) + "role : r\nname: R\nend role\n", 0,
         "ERROR 6082 *** [roleid=0 keyword=nam]", 0},
        {"blank before colon missing (process)", std::string(WFHEAD) + "process : p\nname: P\nend process\n",
         3, "ERROR 6065 *** [procid=0 keyword=nam]", 0},
        {"colon right after the first character (process)",
         std::string(WFHEAD) + "process : p\nn: P\nend process\n", 3, "ERROR 6065 *** [procid=0 keyword=]", 0},
        {"line without colon inside a block is skipped",
         std::string(WFHEAD) + "process : p\nname : P\nsome text\ntype : DPM\nprocid : 3\nhost : h\n"
                               "end process\n",
         3, "add process 3 to the proclist", 1},
        {"opener without colon (process reader)", std::string(WFHEAD) + "process\n", 3,
         "ERROR 6102 *** [keyword=]", 0},
        {"opener without colon (role reader)", std::string(WFHEAD) + "process\n", 0,
         "ERROR 6092 *** [keyword]]", 0},
        {"role before the workflow", std::string(ROLE1) + WFHEAD, 3, "ERROR 6101 *** \n", 0},
        {"entity before the workflow", "entity : e\nend entity\n" + std::string(WFHEAD), 3,
         "ERROR 6091 *** \n", 0},
        {"process before the workflow (role reader)", "process : p\nend process\n" + std::string(WFHEAD), 0,
         "ERROR 6091 *** \n", 0},
        {"second workflow (process reader)", std::string(WFHEAD) + WFHEAD, 3, "ERROR 6100 *** \n", 0},
        {"second workflow (role reader)", std::string(WFHEAD) + WFHEAD, 0, "ERROR 6090 *** \n", 0},
        {"version 3", "workflow : w\nname : W\ntype : 7\ncfgversion : 3\nend workflow\n", 3,
         "wrong version 3 of config file, expected 2\n", 0},
        {"workflow without name and type", "workflow : w\nend workflow\n", 3,
         "ERROR 6038 *** \nERROR 6039 *** \n", 0},
        {"DPM without homedir passes",
         std::string(WFHEAD) + "process : d\nname : D\ntype : DPM\nprocid : 3\nhost : h\nend process\n", 3,
         "add process 3 to the proclist", 1},
        {"STATIC without homedir fails",
         std::string(WFHEAD) + "process : d\nname : D\ntype : STATIC\nprocid : 3\nhost : h\nend process\n", 3,
         "ERROR 6069 *** [process=D]", 0},
        {"no host of any kind",
         std::string(WFHEAD) + "process : d\nname : D\ntype : STATIC\nprocid : 3\nhomedir : /x\nend process\n",
         3, "ERROR 6070 *** [process=D]", 0},
        {"procid without digits", std::string(WFHEAD) +
                                      "process : d\nname : D\ntype : STATIC\nprocid : x3\nhost : h\nhomedir : "
                                      "/x\nend process\n",
         0, "ERROR 6067 *** [process=D]", 0},
        {"unknown type", std::string(WFHEAD) + "process : d\nname : D\ntype : static\nend process\n", 3,
         "ERROR 6060 *** [type=static]", 0},
        {"double type", std::string(WFHEAD) + "process : d\nprocid : 3\ntype : DPM\ntype : DPM\nend process\n",
         3, "ERROR 6059 *** [process=3]", 0},
        {"double roleid", std::string(WFHEAD) + "role : r\nroleid : 4\nroleid : 4\nend role\n", 0,
         "ERROR 6081 *** [roleid=4]", 0},
        {"role without name", std::string(WFHEAD) + "role : r\nroleid : 4\nend role\n", 0,
         "ERROR 6083 *** [roleid=4]", 0},
        {"role without id", std::string(WFHEAD) + "role : r\nname : R\nend role\n", 0,
         "ERROR 6084 *** [roleid=0]", 0},
        {"process of a missing role, every block kept",
         std::string(WFHEAD) + "process : d\nname : D\nprocid : 3\nrole : 9\nend process\n", -1,
         "ERROR 6054 *** [procid=3 roleid=9]", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        rt_resetconfig();
        d.write("WF7.config", c.text);
        testing::internal::CaptureStdout();
        // A positive procid selects cfgReadProc, 0 selects cfgReadStaticProcs and -1 selects
        // cfgReadConfig, which keeps every block and so notices that role 9 does not exist.
        if (c.procid > 0)
            cfgReadProc(c.procid, 1);
        else if (c.procid == 0)
            cfgReadStaticProcs(1);
        else
            cfgReadConfig(nullptr, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        // The count shows that a faulty block is dropped after its error, while a block that is
        // merely unusual, such as a DPM without homedir, stays.
        EXPECT_EQ(procids().size(), size_t(c.procs));
    }
}

TEST_F(ConfigTest, IntegersAreReadByPlainDecimalConversion)
{
    d.write("WF7.config", std::string(WFHEAD) + ROLE1 +
                              "process : d\nname : D\ntype : STATIC\nprocid : 12x\nrole : 1\nhost : h\n"
                              "homedir : /x\nqspid : 4\nWorkload : 9\nend process\n");
    testing::internal::CaptureStdout();
    cfgReadConfig(nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    // Conversion stops at the first character that is no digit, so "12x" is stored as process 12.
    Proc *p = cfgFindProc(12);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->qspid, 4);
    EXPECT_EQ(p->workload, 9);
    Role *r = findrole(1);
    ASSERT_NE(r, nullptr);  // every block kept: the role lists its process
    ASSERT_NE(r->procs, nullptr);
    // cfgReadConfig also enters the process in its role, which is why ROLE1 is in the file.
    // Without the role the process would be refused with 6054, as in the table of the previous
    // test.
    EXPECT_EQ(r->procs->procid, 12);
    EXPECT_EQ(r->proccount, 1);
}

TEST_F(ConfigTest, StaticReadersSkipDynamicProcesses)
{
    // Both blocks are complete, so the type alone decides. Process 3 is left out even though it is
    // the own process.
    d.write("WF7.config", std::string(WFHEAD) +
                              "process : d\nname : D\ntype : DYNAMIC\nprocid : 3\nhost : h\nhomedir : /x\n"
                              "end process\n"
                              "process : s\nname : S\ntype : STATIC\nprocid : 4\nhost : h\nhomedir : /x\n"
                              "end process\n");
    testing::internal::CaptureStdout();
    readstaticconfig(nullptr, d.dir.c_str(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(procids(), std::vector<int>{4});
}

TEST_F(ConfigTest, DuplicateWorkflowKeywordsEndTheProcess)
{
    // The line is put into a block that already has name, type, configid and master, so one more
    // of these is a duplicate. Backup, version and author are not in that block, so their cases
    // bring the repetition with them.
    struct {
        const char *line;
        const char *msg;
    } cases[] = {
        {"name : X", "ERROR 6031 \\*\\*\\* "}, {"type : 8", "ERROR 6032"},   {"configid : 2", "ERROR 6033"},
        {"master : 2", "ERROR 6034"},          {"backup : 2\nbackup : 3", "ERROR 6035"},
        {"version : 1\nversion : 2", "ERROR 6036"}, {"author : a\ncreator : c\ncreator : d", "ERROR 6037"},
    };
    for (auto &c : cases) {
        d.write("WF7.config", std::string("workflow : w\nname : W\ntype : 7\nconfigid : 1\nmaster : 1\n") +
                                  c.line + "\nend workflow\n");
        // Standard output goes to the error stream, which the matcher reads.
        EXPECT_EXIT(
            {
                fflush(stdout);
                dup2(2, 1);
                cfgReadRoles();
            },
            ::testing::ExitedWithCode(88), c.msg)
            << c.line;
    }
}

TEST_F(ConfigTest, ConfigurationPathFromWfconfig)
{
    // With and without the closing slash the path must come out the same, with a single slash
    // before the file name. The test counts on this file being absent, so the open fails with
    // error 2 and the result is null.
    for (const char *dir : {"/etc/wf", "/etc/wf/"}) {
        setenv("WFCONFIG", dir, 1);
        testing::internal::CaptureStdout();
        FILE *f = openconfigfile(nullptr, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(f, nullptr);
        EXPECT_NE(out.find("\nLOAD CONFIGURATION FILE /etc/wf/WF7.config\n"), std::string::npos) << out;
        EXPECT_NE(out.find("ERROR 6010 *** [opening /etc/wf/WF7.config, error was 2: No such file or directory]"),
                  std::string::npos);
    }
    unsetenv("WFCONFIG");
    testing::internal::CaptureStdout();
    EXPECT_EQ(cfgReadRoles(), 1);  // no file in the current directory
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FILE WF7.config\n"), std::string::npos);
}

// An empty directory, given or from WFCONFIG, is the working directory.
TEST_F(ConfigTest, EmptyDirectoryReadsTheWorkingDirectory)
{
    // The working directory belongs to the whole process, so it is saved here and put back for the
    // later tests. getcwd allocates the buffer when given null, which is why it is freed at the
    // end.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(d.dir.c_str()), 0);
    d.write("WF7.config", std::string(WFHEAD) + ROLE1);
    d.write("other.config", std::string(WFHEAD) + ROLE1);
    // An empty directory must add no slash, since "/WF7.config" would be looked for in the root.
    // In the last case the empty directory given by the caller wins over WFCONFIG, so the path is
    // other.config and not /etc/wf/other.config.
    struct Case {
        const char *wfconfig;  // null: unset
        const char *file, *directory;
        const char *path;
    } cases[] = {
        {"", nullptr, nullptr, "WF7.config"},
        {nullptr, nullptr, nullptr, "WF7.config"},
        {"/etc/wf", "other.config", "", "other.config"},
    };
    for (auto &c : cases) {
        if (c.wfconfig)
            setenv("WFCONFIG", c.wfconfig, 1);
        else
            unsetenv("WFCONFIG");
        testing::internal::CaptureStdout();
        FILE *f = openconfigfile(c.file, c.directory);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(f, nullptr) << c.path << ": " << out;
        closeconfigfile(f);
        EXPECT_EQ(out, std::string("\nLOAD CONFIGURATION FILE ") + c.path + "\n");
    }
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
}

TEST_F(ConfigTest, AddProcRefusesAKnownProcid)
{
    Proc a{}, b{};
    a.procid = b.procid = 3;
    a.name = const_cast<char *>("first");
    b.name = const_cast<char *>("second");
    // cfgAddProc returns 1 for an entry added and 0 for one refused; the error names both the
    // holder of the id and the newcomer.
    EXPECT_EQ(cfgAddProc(&a), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cfgAddProc(&b), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR 6020 *** [existing process=first, new process=second]");
    // The return value has the opposite sense here: 1 reports the failure, as no role has been
    // read and the role list is empty.
    EXPECT_EQ(addproc2role(&a, 1), 1);  // no such role
}

}  // namespace
