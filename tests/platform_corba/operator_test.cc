// The operator's path by hand, with real processes: the services started
// with scripts/services.sh, the engine registered from a shell whose
// settings name a fresh directory of the sample workflow, a partition
// started with flowctl and driven to its end with wf_flowclient, the same
// partition started again under the same registration, and stop leaving no
// process behind.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "services.h"

namespace {

const std::string kRoot = WF_SOURCE_DIR;
const std::string kBin = WF_BINARY_DIR;

// Keeps everything a test starts below one temporary directory, whose path is also how leftover
// processes are found. The services and the workflow have separate subdirectories, so neither
// depends on the other's files.
class OperatorPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    work = dir.path + "/fresh";
    services = dir.path + "/services";
  }
  // Runs after a failed assertion too. The script gets the first chance to stop the services in
  // order, and only what remains is killed.
  void TearDown() override {
    test_sh("bash " + kRoot + "/scripts/services.sh stop " + test_quote(services));
    for (pid_t pid : test_processesWith(dir.path)) test_kill(pid);
  }

  // A command of the operator's shell: the services' settings, and the
  // workflow's own settings only where with is true.
  TestShell shell(const std::string& cmd, bool with = true) {
    // The unset keeps settings from the environment of whoever runs the tests out of the command.
    // The ports are read at each call, so a changed port takes effect with the next command.
    std::string env = "export WF_NAMING=127.0.0.1:" + std::to_string(namingPort) +
                      " WF_ACTD_PORT=" + std::to_string(actdPort) + " WF_ACTD_DIR=" + test_quote(services + "/actd") +
                      " WF_ACTD_BIN=" + test_quote(kBin + "/src/platform/corba/wf_actd") + "; unset WFCONFIG LM_CONFIGPATH"
                      " WF_DB_CONNECT WF_WORKLIST_QUERY_TABLE WF_DB_PASSWORD; ";
    if (with)
      env += "cd " + test_quote(work) + " && export WFCONFIG=" + test_quote(work) + " LM_CONFIGPATH=" +
             test_quote(work + "/lm") + " WF_DB_CONNECT=" + test_quote("sqlite3://db=" + work + "/flowhost.db timeout=5") +
             " WF_WORKLIST_QUERY_TABLE=" + test_quote(work + "/queryLookup.tbl") + " WF_FLOWHOST_PAUSE_MS=0; ";
    return test_sh(env + cmd);
  }
  // Needs id, which the test fills in only after the instance has been allocated.
  std::string client(const std::string& args) {
    return shell(kBin + "/src/flowhost/wf_flowclient 7 " + id + " 1 " + args).out;
  }
  // Ends of the partition's server with status 0 that the daemon saw.
  size_t ends() {
    std::string log = test_readFile(services + "/actd.log");
    std::regex ended("flowhost7_" + id + "_1 \\(pid [0-9]+\\) ended with status 0\n");
    // The iterators point into log and ended, so both must be named variables that live until the
    // count is done.
    return static_cast<size_t>(std::distance(std::sregex_iterator(log.begin(), log.end(), ended), std::sregex_iterator()));
  }
  // Polls f every 100 ms and calls it at least once. The clock is read only between calls, so a
  // slow f can overrun the limit.
  template <class F>
  static bool within(int ms, F f) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  TestDir dir;
  std::string work, services, id;
  // The ports are only found free, not held, so another process can take one before the services
  // start. The start loop in the test allows for that.
  int namingPort = test_freePort(), actdPort = test_freePort();
};

TEST_F(OperatorPath, APartitionRegisteredFromAShellRunsTwiceAndStopLeavesNothing) {
  std::string sample = kRoot + "/examples/sample/";
  // The sed commands use # as delimiter because the inserted path contains slashes.
  ASSERT_EQ(0, test_sh("mkdir -p " + test_quote(work + "/lm") + " && cd " + test_quote(sample) +
                       " && cp SAMPLE_AC SAMPLE_SC worklist.sh " + test_quote(work) +
                       " && sed 's#@HOME@#" + work + "#g' WF7.config.in > " + test_quote(work + "/WF7.config") +
                       " && sed 's#@HOME@#" + work + "#g' queryLookup.tbl.in > " + test_quote(work + "/queryLookup.tbl") +
                       " && echo 'DIRECTORY = " + work + "' > " + test_quote(work + "/lm/lm.cfg"))
                   .status);
  TestShell schema = shell(kBin + "/src/platform/db/wf_dbschema " + kRoot + "/db/schema.sqlite.sql");
  ASSERT_EQ(0, schema.status) << schema.out;

  // The services know nothing of the workflow's settings.
  TestShell started;
  // Tries again only if the output says that a port is in use; other failures leave the loop at
  // once and are reported by the assertion below.
  for (int attempt = 0; attempt < 5; ++attempt) {
    started = shell("cd / && bash " + kRoot + "/scripts/services.sh start " + test_quote(services), false);
    if (started.status == 0 || started.out.find("is in use") == std::string::npos) break;
    namingPort = test_freePort();  // another test's process took one meanwhile
    actdPort = test_freePort();
  }
  ASSERT_EQ(0, started.status) << started.out;
  TestShell reg = shell(kBin + "/src/platform/corba/wf_actreg add 'flowhost*' " + kBin + "/src/flowhost/flowhost");
  ASSERT_EQ(0, reg.status) << reg.out;
  TestShell alloc = shell(kBin + "/src/wfq_implicit/installoc 7");
  ASSERT_NE(1, alloc.status) << alloc.out;
  // The id is the last line of the output. For "note\n42\n" the trailing newline is cut, then
  // everything up to the last remaining one, leaving "42". With a single line rfind finds nothing,
  // and npos + 1 wraps to 0, which keeps the whole text.
  id = alloc.out.substr(0, alloc.out.find_last_not_of('\n') + 1);
  id = id.substr(id.rfind('\n') + 1);
  ASSERT_FALSE(id.empty()) << alloc.out;
  // The relative file name works because shell changes to the work directory first; it is the same
  // database that WF_DB_CONNECT names.
  ASSERT_EQ(0, shell("sqlite3 flowhost.db 'insert into WFC_Processes values (" + id + ", 7, 1, 0)'").status);

  for (size_t run = 1; run <= 2; ++run) {
    TestShell ctl = shell(kBin + "/src/flowhost/flowctl 127.0.0.1 7 " + id + " 1");
    ASSERT_EQ(0, ctl.status) << "run " << run << ": " << ctl.out;
    // Input is sent only once the server answers 1, since flowctl may return before the partition
    // has come that far.
    ASSERT_TRUE(within(20000, [&] { return client("get WM_NOTE_ACT_DATA_WRITTEN") == "1\n"; }))
        << "run " << run << "\n" << test_readFile(services + "/actd/logs/flowhost7_" + id + "_1.log");
    EXPECT_EQ("", client("put COUNT=1 SAMPLE"));
    EXPECT_EQ("", client("put _ENTER GO"));
    // The log keeps growing, so the count of ends equals the number of the run. Waiting here makes
    // sure the first server is gone before the second is started.
    ASSERT_TRUE(within(20000, [&] { return ends() == run; })) << "run " << run << "\n"
                                                             << test_readFile(services + "/actd.log");
  }
  EXPECT_EQ("2\n", test_sh("grep -c 'entry for' " + test_quote(work + "/worklist.log")).out);

  // Stopped here and not left to TearDown, whose killing of leftovers would hide a process that
  // stop had missed.
  TestShell stopped = shell("bash " + kRoot + "/scripts/services.sh stop " + test_quote(services), false);
  EXPECT_EQ(0, stopped.status) << stopped.out;
  EXPECT_TRUE(test_processesWith(dir.path).empty()) << stopped.out;
}

}  // namespace
