// The layer's parts that need no other process: print operators, retry
// rules, transactions, the transport glue and the daemon's state file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"
#include "flowhost/wfqserver_idl.h"
#include "platform/corba/actd_repo.h"
#include "runtime/distrib.h"
#include "services.h"

#include <omniORB4/minorCode.h>  // after CORBA.h

// Identity of the running engine. The Distrib test sets 7, 21 and 2, calls distrib_init(2), and
// expects ThisEngine to hold the same three numbers. The argument and ThisProc are both 2 there,
// so the test does not show which of them becomes pid.
int WorkflowType = 0;
int WorkflowID = 0;
int ThisProc = 0;

namespace {

// Streams the pointer itself, which works only because the layer has an operator<< for exception
// pointers; without it an address would be printed. Null is allowed and gives an empty string.
std::string printed(const CORBA::Exception* ex) {
  std::ostringstream os;
  os << ex;
  return os.str();
}

TEST(CorbaPrint, ExceptionsPrintTheirIdentifyingText) {
  // This minor code is one omniORB has a name for, so the name is printed. 0x1234 below has none
  // and comes out in hexadecimal.
  CORBA::TRANSIENT connect(omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO);
  CORBA::COMM_FAILURE lost(0x1234, CORBA::COMPLETED_MAYBE);
  // A user exception prints just its repository id, so the text "table full" must not show up in
  // the output.
  DBError db("table full");
  CosTransactions::NoTransaction none;
  EXPECT_EQ("CORBA::TRANSIENT(TRANSIENT_ConnectFailed, COMPLETED_NO)", printed(&connect));
  EXPECT_EQ("CORBA::COMM_FAILURE(0x1234, COMPLETED_MAYBE)", printed(&lost));
  EXPECT_EQ("IDL:DBError:1.0", printed(&db));
  EXPECT_EQ("IDL:omg.org/CosTransactions/NoTransaction:1.0", printed(&none));
  EXPECT_EQ("", printed(nullptr));
  std::ostringstream byRef;
  // The cast selects the overload for references, which has to give the same text as the one for
  // pointers.
  byRef << static_cast<const CORBA::Exception&>(connect);
  EXPECT_EQ(printed(&connect), byRef.str());
  // String members of a fresh i2wrapper start as empty strings, not null, so the unset InFifo
  // prints nothing between the two bars.
  i2wrapper v;
  v.aname = "WM_NOTIFY_ACT";
  std::ostringstream member;
  member << v.aname << "|" << v.InFifo << "|";
  EXPECT_EQ("WM_NOTIFY_ACT||", member.str());
}

// Peers built from other definitions rely on these names and orders.
TEST(CorbaIdl, RepositoryIdsAndMemberOrders) {
  EXPECT_STREQ("IDL:flowhost:1.0", flowhost::_PD_repoId);
  EXPECT_STREQ("IDL:Wrapper:1.0", Wrapper::_PD_repoId);
  EXPECT_STREQ("IDL:wfqserver:1.0", wfqserver::_PD_repoId);
  EXPECT_STREQ("IDL:DBError:1.0", DBError::_PD_repoId);
  // One kind per row is enough because the members of each of these types share a single type:
  // strings in i2wrapper and DBError, longs in engine_id.
  struct Case {
    CORBA::TypeCode_ptr tc;
    const char* id;
    std::vector<std::string> members;
    CORBA::TCKind kind;  // of every member
  } cases[] = {
      {_tc_i2wrapper, "IDL:i2wrapper:1.0",
       {"WFType", "WFInst", "WFEng", "aname", "datalink", "server", "InFifo", "OutFifo", "rolle"}, CORBA::tk_string},
      {_tc_engine_id, "IDL:engine_id:1.0", {"wftype", "wfid", "pid"}, CORBA::tk_long},
      {_tc_DBError, "IDL:DBError:1.0", {"text"}, CORBA::tk_string},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.id, c.tc->id());
    // A fatal check, because the loop below indexes c.members by the type code's own count and
    // would run past the end if the two differed.
    ASSERT_EQ(c.members.size(), c.tc->member_count()) << c.id;
    for (CORBA::ULong i = 0; i < c.tc->member_count(); ++i) {
      EXPECT_EQ(c.members[i], c.tc->member_name(i)) << c.id;
      // member_type hands the caller a reference to release, which the _var does; the strings from
      // id and member_name stay owned by the type code.
      CORBA::TypeCode_var m = c.tc->member_type(i);
      EXPECT_EQ(c.kind, m->kind()) << c.id << " " << c.members[i];
    }
  }
  // Placeholder bodies are enough here, since the servant is only asked for its type. The answer
  // must include the transactional interface that wfqserver inherits.
  struct Queue : wfqserverBOAImpl {
    void enqueue(const engine_id&, const char*) override {}
    char* dequeue(const engine_id&) override { return CORBA::string_dup(""); }
  } queue;
  EXPECT_TRUE(queue._is_a("IDL:omg.org/CosTransactions/TransactionalObject:1.0"));
}

TEST(CorbaRetry, OnlyCallsThatDidNotCompleteAreSentAgain) {
  corba_maxConnectRetries(3);
  // retries is the number of resends already made. A closed connection allows one (0 yes, 1 no), a
  // failed connect as many as the limit of 3 set above (2 yes, 3 no). COMPLETED_MAYBE is refused
  // even at 0, because the server may have run the call already, and a timeout is refused although
  // it did not complete.
  struct Case {
    CORBA::ULong minor;
    CORBA::CompletionStatus completed;
    CORBA::ULong retries;
    bool again;
  } cases[] = {
      {omni::TRANSIENT_ConnectionClosed, CORBA::COMPLETED_NO, 0, true},
      {omni::TRANSIENT_ConnectionClosed, CORBA::COMPLETED_NO, 1, false},
      {omni::TRANSIENT_ConnectionClosed, CORBA::COMPLETED_MAYBE, 0, false},
      {omni::TRANSIENT_FailedOnForwarded, CORBA::COMPLETED_NO, 0, true},
      {omni::TRANSIENT_CallTimedout, CORBA::COMPLETED_NO, 0, false},
      {omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO, 2, true},
      {omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO, 3, false},
  };
  for (const Case& c : cases) {
    CORBA::TRANSIENT ex(c.minor, c.completed);
    EXPECT_EQ(c.again, corba_retryTransient(c.retries, ex) != 0) << printed(&ex) << " after " << c.retries;
  }
  // Communication failures follow the rule for closed connections: one resend, and only when the
  // call surely did not complete.
  EXPECT_TRUE(corba_retryCommFailure(0, CORBA::COMM_FAILURE(0, CORBA::COMPLETED_NO)));
  EXPECT_FALSE(corba_retryCommFailure(1, CORBA::COMM_FAILURE(0, CORBA::COMPLETED_NO)));
  EXPECT_FALSE(corba_retryCommFailure(0, CORBA::COMM_FAILURE(0, CORBA::COMPLETED_MAYBE)));
}

TEST(OtsCurrent, TransactionsOfTheCallingThread) {
  otsCurrent cur;
  // Ending a transaction that was never begun throws, while asking for the status is allowed and
  // reports that there is none.
  EXPECT_THROW(cur.rollback(), CosTransactions::NoTransaction);
  EXPECT_THROW(cur.commit(1), CosTransactions::NoTransaction);
  EXPECT_EQ(CosTransactions::StatusNoTransaction, cur.get_status());
  cur.begin();
  // Transactions do not nest. The refused second begin leaves the first one active, as the next
  // line checks.
  EXPECT_THROW(cur.begin(), CosTransactions::SubtransactionsUnavailable);
  EXPECT_EQ(CosTransactions::StatusActive, cur.get_status());
  // The transaction belongs to the thread: another thread sees none while this one still has its
  // own active. Joining at once keeps the check inside that window.
  std::thread([] { EXPECT_EQ(CosTransactions::StatusNoTransaction, otsCurrent().get_status()); }).join();
  cur.commit(1);
  EXPECT_THROW(cur.commit(1), CosTransactions::NoTransaction);

  cur.begin();
  // Marking does not end the transaction. The commit that follows throws because of the mark, yet
  // still detaches the transaction from the thread, so the status afterwards is "none" and not
  // "marked".
  cur.rollback_only();
  EXPECT_THROW(cur.commit(1), CORBA::TRANSACTION_ROLLEDBACK);
  EXPECT_EQ(CosTransactions::StatusNoTransaction, cur.get_status());

  // The limit is in seconds and is set before begin. Sleeping 1100 ms passes the 1 s limit by a
  // small margin, after which the status alone shows the mark and commit fails as it does after
  // rollback_only.
  cur.set_timeout(1);
  EXPECT_EQ(1u, cur.get_timeout());
  cur.begin();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(CosTransactions::StatusMarkedRollback, cur.get_status());
  EXPECT_THROW(cur.commit(1), CORBA::TRANSACTION_ROLLEDBACK);
  // Zero stands for no timeout in the transaction service, so the one-second limit is taken off
  // again.
  cur.set_timeout(0);
}

TEST(Distrib, TheTransportIsEmptyAndBeginAndCommitDoNothing) {
  WorkflowType = 7;
  WorkflowID = 21;
  ThisProc = 2;
  EXPECT_EQ(1, distrib_init(2));
  EXPECT_EQ(7, ThisEngine.wftype);
  EXPECT_EQ(21, ThisEngine.wfid);
  EXPECT_EQ(2, ThisEngine.pid);
  // The old text shows that reading from the empty transport also clears the buffer, so a caller
  // never takes stale bytes for a message.
  char buf[DISTRIB_MSGSIZE] = "old text";
  EXPECT_EQ(0, distrib_sendmsg("*SYNC1", 0, 3));
  EXPECT_EQ(0, distrib_readmsg(buf));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(0, distrib_addproc(3));
  EXPECT_EQ(0, distrib_remproc(3));
  EXPECT_EQ(0, distrib_startproc(nullptr));
  // Success is 1 for the transaction calls and for distrib_init, but 0 for the message and process
  // calls above. Callers must not test both groups the same way.
  EXPECT_EQ(1, distrib_ta_begin());
  EXPECT_EQ(1, distrib_ta_commit());
  EXPECT_NE(nullptr, dtiIDString);
}

TEST(Distrib, AbortWithoutATransactionReportsTheException) {
  testing::internal::CaptureStderr();
  // The exception does not leave distrib_ta_abort. It is printed to stderr without a newline, and
  // the caller sees only the result 0.
  EXPECT_EQ(0, distrib_ta_abort());
  EXPECT_EQ("IDL:omg.org/CosTransactions/NoTransaction:1.0", testing::internal::GetCapturedStderr());
  // The abort works on the layer's own current object, so a transaction begun through it is the
  // one rolled back: the result is 1, nothing is printed and no transaction remains.
  current.begin();
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, distrib_ta_abort());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(CosTransactions::StatusNoTransaction, current.get_status());
}

TEST(Distrib, ShutdownWithoutADaemonReportsTheSystemException) {
  // A port nobody listens on makes the connection fail at once. The variable has to be set before
  // distrib_shutdown looks for the daemon.
  setenv("WF_ACTD_PORT", std::to_string(test_closedPort()).c_str(), 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, distrib_shutdown(0));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // The whole output is compared, spelling included. It stops after the dots because the call to
  // the daemon fails before anything more is printed.
  EXPECT_EQ("distrib_shutdown()\ndelte the registry entry ...", out);
  // Position 0 means that stderr starts with this text. The minor code and completion status after
  // the bracket are left open.
  EXPECT_EQ(0u, err.find("Unexpected System Exception\nCORBA::TRANSIENT(")) << err;
}

TEST(ActdRepo, LookupRemovalAndReregistration) {
  actd_State st;
  actd_add(st, {"flowhost*", {"/bin/flowhost"}});
  actd_add(st, {"WrapperWM_NOTIFY", {"/bin/notify", "-x"}});
  // A trailing star matches names that begin with the text before it; without a star the whole
  // name must be equal. "flowhos" is one letter shorter than the prefix of "flowhost*" and so
  // finds nothing.
  struct Case {
    const char* server;
    const char* program;  // null: no registration
  } cases[] = {{"flowhost7_21_2", "/bin/flowhost"}, {"WrapperWM_NOTIFY", "/bin/notify"},
               {"WrapperWM_ORDER", nullptr}, {"flowhos", nullptr}};
  for (const Case& c : cases) {
    const actd_Registration* r = actd_lookup(st, c.server);
    if (!c.program) {
      EXPECT_EQ(nullptr, r) << c.server;
    } else {
      // Fatal, because the next line dereferences the result.
      ASSERT_NE(nullptr, r) << c.server;
      EXPECT_EQ(c.program, r->argv[0]);
    }
  }
  // Only the pattern covers this name, so removal cannot delete a registration of its own. It
  // excludes this one name instead, and flowhost7_21_3 is still served by the pattern.
  EXPECT_TRUE(actd_remove(st, "flowhost7_21_2"));
  EXPECT_EQ(nullptr, actd_lookup(st, "flowhost7_21_2"));
  EXPECT_NE(nullptr, actd_lookup(st, "flowhost7_21_3"));
  // A second removal lifts the exclusion: every entry the daemon acts on can be removed.
  EXPECT_TRUE(actd_remove(st, "flowhost7_21_2"));
  EXPECT_NE(nullptr, actd_lookup(st, "flowhost7_21_2"));
  EXPECT_TRUE(actd_remove(st, "flowhost7_21_2"));
  // False means that neither a registration nor a pattern covers the name, so there was nothing to
  // remove or exclude.
  EXPECT_FALSE(actd_remove(st, "nothing_of_that_name"));
  EXPECT_TRUE(actd_remove(st, "WrapperWM_NOTIFY"));
  EXPECT_EQ(nullptr, actd_lookup(st, "WrapperWM_NOTIFY"));
  // The name is excluded at this point. Adding it exactly lifts the exclusion, and the exact entry
  // wins over the pattern: the lookup gives /bin/other, not /bin/flowhost.
  actd_add(st, {"flowhost7_21_2", {"/bin/other"}});
  ASSERT_NE(nullptr, actd_lookup(st, "flowhost7_21_2"));
  EXPECT_EQ("/bin/other", actd_lookup(st, "flowhost7_21_2")->argv[0]);
}

TEST(ActdRepo, OnlyPeersOnThisMachineChangeTheRepository) {
  struct Case {
    const char* peer;
    const char* mine;
    bool local;
  } cases[] = {
      {"giop:tcp:127.0.0.1:40000", "giop:tcp:127.0.0.1:7890", true},
      {"giop:tcp:127.0.1.1:40000", "giop:tcp:10.0.0.5:7890", true},
      {"giop:tcp:[::1]:40000", "giop:tcp:[::1]:7890", true},
      {"giop:tcp:[::ffff:127.0.0.1]:40000", "giop:tcp:[::]:7890", true},
      {"giop:tcp:10.0.0.5:40000", "giop:tcp:10.0.0.5:7890", true},  // through the public address
      {"giop:unix:/tmp/sock", "giop:tcp:127.0.0.1:7890", true},
      {"giop:tcp:10.0.0.9:40000", "giop:tcp:10.0.0.5:7890", false},
      {"giop:tcp:10.0.0.9:40000", "giop:tcp:0.0.0.0:7890", false},
      {"giop:ssl:127.0.0.1:40000", "giop:tcp:127.0.0.1:7890", false},
      {"", "giop:tcp:127.0.0.1:7890", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.local, actd_samehost(c.peer, c.mine)) << c.peer << " to " << c.mine;
}

TEST(ActdRepo, StateSurvivesARestartOfTheDaemon) {
  TestDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string& dir = tmp.path;
  actd_State st;
  // The state file separates fields by tabs and records by newlines, so these characters, and the
  // backslash, must come back unchanged from inside an argument. The empty last argument must not
  // be lost either.
  actd_add(st, {"odd*", {"/bin/prog", "a\tb", "line\nbreak", "back\\slash", ""}});
  actd_add(st, {"gone*", {"/bin/gone"}});
  // Excludes gone1 but keeps the pattern, which is why two registrations are expected after
  // loading.
  actd_remove(st, "gone1");
  actd_Running r;
  r.server = "odd1";
  // actd_alive compares pid and start time with a real process, and the test process is one that
  // surely exists during the check.
  r.pid = getpid();
  r.startTime = actd_procStartTime(getpid());
  r.objects = {{"wf_1", "IOR:00"}, {"", "IOR:01"}};
  st.running.push_back(r);
  std::string err;
  ASSERT_TRUE(actd_save(dir, st, err)) << err;
  actd_State back;
  ASSERT_TRUE(actd_load(dir, back, err)) << err;
  ASSERT_EQ(2u, back.regs.size());
  EXPECT_EQ(st.regs[0].argv, back.regs[0].argv);
  EXPECT_EQ(nullptr, actd_lookup(back, "gone1"));
  ASSERT_EQ(1u, back.running.size());
  EXPECT_EQ(r.objects, back.running[0].objects);
  EXPECT_TRUE(actd_alive(back.running[0]));
  back.running[0].startTime += 1;  // a reused pid is another process
  EXPECT_FALSE(actd_alive(back.running[0]));
  EXPECT_EQ(-1, actd_procStartTime(999999999));

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // load. The error must name the file and the line, here state:1.
  std::ofstream(dir + "/state") << "garbage\n";
  EXPECT_FALSE(actd_load(dir, back, err));
  EXPECT_NE(std::string::npos, err.find("state:1"));
}

}  // namespace

namespace {

TEST(OtsServer, InitWritesTheLogAndBothRestartFiles) {
  TestDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string& dir = tmp.path;
  otsServer server;
  // The name and the three paths have to be set before init, which is the call that writes the
  // files.
  server.serverName("ots_logserver");
  server.logDevice((dir + "/wfq_ots_host.log").c_str());
  server.restartFile((dir + "/wfq_ots_host.restart").c_str());
  server.mirrorRestartFile((dir + "/wfq_ots_host.restartmirror").c_str());
  server.init();
  EXPECT_EQ(0u, test_readFile(dir + "/wfq_ots_host.restart").find("server ots_logserver\nlog " + dir));
  EXPECT_EQ(test_readFile(dir + "/wfq_ots_host.restart"), test_readFile(dir + "/wfq_ots_host.restartmirror"));
  EXPECT_NE(std::string::npos, test_readFile(dir + "/wfq_ots_host.log").find("ots_logserver"));

  // The parent directory of this log does not exist, so init cannot create the file and must throw
  // instead of running without a log.
  otsServer broken;
  broken.serverName("ots_logserver");
  broken.logDevice((dir + "/missing/x.log").c_str());
  EXPECT_THROW(broken.init(), CORBA::INITIALIZE);
}

TEST(ActdRepo, ANameItsServerRemovedIsExcludedOnlyWhileThatProcessRuns) {
  actd_State st;
  actd_add(st, {"flowhost*", {"/bin/flowhost"}});
  // The second name is covered twice, by this exact entry and by the pattern. The loop shows that
  // self-removal hides a name in both situations.
  actd_add(st, {"flowhost7_1_1", {"/bin/exact"}});
  for (const char* name : {"flowhost7_21_1", "flowhost7_1_1"}) {
    actd_Running self;
    self.server = name;
    self.pattern = "flowhost*";
    self.pid = 4242;
    self.startTime = 1;
    st.running.push_back(self);
    // Unlike actd_remove, this ties the exclusion to the running process. The lookup fails while
    // pid 4242 is listed, the process still counts under its pattern, and dropping it clears the
    // exclusion without touching the registrations.
    EXPECT_TRUE(actd_removeSelf(st, self)) << name;
    EXPECT_EQ(nullptr, actd_lookup(st, name)) << name;
    EXPECT_EQ(1, actd_countRunning(st, "flowhost*"));
    actd_dropRunning(st, 4242);  // the process ended
    EXPECT_NE(nullptr, actd_lookup(st, name)) << name;
    EXPECT_TRUE(st.excluded.empty()) << name;
    EXPECT_EQ(0, actd_countRunning(st, "flowhost*"));
  }
}

TEST(ActdRepo, StateOfAnEarlierVersionStillLoads) {
  TestDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  // Tab-separated records without the later fields: the run line goes straight from its numbers to
  // the object's name and reference, with no pattern or token. The loader fills in the pattern
  // from the registration that covers flowhost7_2_1 and leaves the token empty, which then matches
  // nothing.
  std::ofstream(tmp.path + "/state") << "reg\tflowhost*\t/bin/flowhost\n"
                                        "removed\tflowhost7_1_1\n"
                                        "run\tflowhost7_2_1\t12\t34\twf_7_2_1\tIOR:00\n";
  actd_State st;
  std::string err;
  ASSERT_TRUE(actd_load(tmp.path, st, err)) << err;
  ASSERT_EQ(1u, st.regs.size());
  EXPECT_FALSE(st.regs[0].ownSettings);
  EXPECT_EQ(nullptr, actd_lookup(st, "flowhost7_1_1"));
  ASSERT_EQ(1u, st.running.size());
  EXPECT_EQ("flowhost*", st.running[0].pattern);
  EXPECT_EQ("", st.running[0].token);
  EXPECT_FALSE(actd_tokenMatches("", st.running[0].token));
}

TEST(ActdRepo, SettingsTokensAndExclusionsSurviveARestart) {
  TestDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  actd_State st;
  // The space in one value and the empty value of LM_DEBUG must both survive saving and loading.
  actd_Registration reg{"flowhost*", {"/bin/flowhost"}, true, {"WFCONFIG=/home/a b/", "LM_DEBUG="}, "/home/a b"};
  actd_add(st, reg);
  actd_Running r;
  r.server = "flowhost7_1_1";
  r.pattern = "flowhost*";
  r.pid = getpid();
  r.startTime = actd_procStartTime(getpid());
  r.token = actd_newToken();
  st.running.push_back(r);
  actd_removeSelf(st, r);
  std::string err;
  ASSERT_TRUE(actd_save(tmp.path, st, err)) << err;
  struct stat sb;
  ASSERT_EQ(0, stat((tmp.path + "/state").c_str(), &sb));
  // Only the permission bits are compared. The file holds the servers' tokens, so no one but its
  // owner may read it.
  EXPECT_EQ(0600u, sb.st_mode & 0777);
  actd_State back;
  ASSERT_TRUE(actd_load(tmp.path, back, err)) << err;
  ASSERT_EQ(1u, back.regs.size());
  EXPECT_TRUE(back.regs[0].ownSettings);
  EXPECT_EQ(reg.env, back.regs[0].env);
  EXPECT_EQ(reg.workdir, back.regs[0].workdir);
  ASSERT_EQ(1u, back.running.size());
  EXPECT_TRUE(actd_tokenMatches(r.token, back.running[0].token));
  EXPECT_EQ("flowhost*", back.running[0].pattern);
  EXPECT_EQ(nullptr, actd_lookup(back, "flowhost7_1_1"));
  // Dropping the process after loading shows that the exclusion was saved as bound to it; a
  // permanent one would still hide the name.
  actd_dropRunning(back, getpid());
  EXPECT_NE(nullptr, actd_lookup(back, "flowhost7_1_1"));
}

TEST(ActdRepo, TokensMatchOnlyWhenSetAndEqual) {
  std::string a = actd_newToken(), b = actd_newToken();
  EXPECT_EQ(32u, a.size());
  EXPECT_NE(a, b);
  struct Case {
    // Two empty tokens do not match, so a server without a token cannot be claimed by sending
    // none. The last two rows differ from the right token only in length, 31 and 33 characters
    // instead of 32.
    std::string given, expected;
    bool match;
  } cases[] = {{a, a, true}, {b, a, false}, {"", "", false}, {"", a, false}, {a.substr(0, 31), a, false},
               {a + "0", a, false}};
  for (const Case& c : cases) EXPECT_EQ(c.match, actd_tokenMatches(c.given, c.expected)) << c.given;
  TestDir tmp;
  std::string err, back;
  ASSERT_TRUE(actd_writeToken(tmp.path, a, err)) << err;
  struct stat sb;
  ASSERT_EQ(0, stat((tmp.path + "/token").c_str(), &sb));
  EXPECT_EQ(0600u, sb.st_mode & 0777);
  ASSERT_TRUE(actd_readToken(tmp.path, back, err)) << err;
  EXPECT_EQ(a, back);
  // A missing token file is reported as a failure, not as an empty token.
  EXPECT_FALSE(actd_readToken(tmp.path + "/none", back, err));
}

// Compares the whole NAME=value text, so an entry with the same name but another value counts as
// absent.
bool hasEntry(const std::vector<std::string>& env, const std::string& entry) {
  return std::find(env.begin(), env.end(), entry) != env.end();
}

TEST(ActdSettings, AShellRecordsTheSystemsSettingsButNoPassword) {
  // Laid out like environ, ending in a null pointer. WFX shows that starting with WF is not enough
  // to be recorded. WF_DB_PASSWORD_FILE is kept because it holds a path, while the password and
  // the daemon's own token and server variables are left out.
  const char* shell[] = {"WFCONFIG=/w/",       "LM_CONFIGPATH=/w/lm", "LM_DEBUG=1",          "STM_DATABASE=/d",
                         "STM_WORKAREA=/a",    "ZANDEL=z",            "COMPUTERNAME=box",    "WF_DB_CONNECT=c",
                         "WF_DB_PASSWORD=pw",  "WF_DB_PASSWORD_FILE=/pw", "WF_ACTD_TOKEN=t",  "WF_ACTD_SERVER=s",
                         "PGPASSWORD=pg",      "HOME=/root",          "PATH=/bin",           "WFX=1",
                         nullptr};
  std::vector<std::string> got = actd_shellSettings(const_cast<char**>(shell));
  std::vector<std::string> want = {"COMPUTERNAME=box", "LM_CONFIGPATH=/w/lm", "LM_DEBUG=1",      "STM_DATABASE=/d",
                                   "STM_WORKAREA=/a",  "WFCONFIG=/w/",        "WF_DB_CONNECT=c", "WF_DB_PASSWORD_FILE=/pw",
                                   "ZANDEL=z"};
  // Order counts in this comparison: the result is sorted, whatever the order of the environment.
  EXPECT_EQ(want, got);
}

TEST(ActdSettings, AServerGetsItsRegistrationsSettingsAndNoSecretOfTheDaemon) {
  const char* daemon[] = {"PATH=/bin", "HOME=/root", "LC_ALL=C", "WFCONFIG=/daemon/", "WF_DB_PASSWORD=daemon-pw",
                          "PGPASSWORD=pg", "WF_ACTD_TOKEN=old", "OTHER=1", "WF_NAMING=127.0.0.1:1", nullptr};
  std::vector<std::string> handed = {"WF_ACTD_TOKEN=new", "WF_ACTD_SERVER=s"};
  // With settings of its own, a registration replaces the daemon's workflow settings, and of the
  // rest only general variables such as PATH, HOME and LC_ALL pass, not OTHER. The older form
  // below has none and inherits the daemon's environment. In both, the handed token replaces the
  // old one and passwords are dropped, even one recorded in the registration.
  actd_Registration own{"x", {"/bin/x"}, true, {"WFCONFIG=/shell/", "WF_DB_PASSWORD=sneaked", "WF_NAMING=h:2"}, "/"};
  actd_Registration older{"x", {"/bin/x"}};
  struct Case {
    const actd_Registration* reg;
    std::vector<std::string> present, absent;
  } cases[] = {
      {&own,
       {"PATH=/bin", "HOME=/root", "LC_ALL=C", "WFCONFIG=/shell/", "WF_NAMING=h:2", "WF_ACTD_TOKEN=new",
        "WF_ACTD_SERVER=s"},
       {"WFCONFIG=/daemon/", "OTHER=1", "WF_ACTD_TOKEN=old", "WF_NAMING=127.0.0.1:1"}},
      {&older, {"PATH=/bin", "WFCONFIG=/daemon/", "OTHER=1", "WF_ACTD_TOKEN=new"}, {"WF_ACTD_TOKEN=old"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = actd_childEnv(*c.reg, const_cast<char**>(daemon), handed);
    for (const std::string& e : c.present) EXPECT_TRUE(hasEntry(env, e)) << e;
    for (const std::string& e : c.absent) EXPECT_FALSE(hasEntry(env, e)) << e;
    for (const std::string& e : env) EXPECT_EQ(std::string::npos, e.find("PASSWORD")) << e;
  }
}

TEST(ActdSettings, ARelativeProgramIsResolvedAtRegistration) {
  TestDir tmp;
  std::string bin = tmp.path + "/bin";
  mkdir(bin.c_str(), 0755);
  std::ofstream(bin + "/prog") << "#!/bin/sh\n";
  // A file made by ofstream has no execute permission, so it is added here to make this a program.
  chmod((bin + "/prog").c_str(), 0755);
  std::string path = "/nonexistent:" + bin;
  // A name with a slash is taken relative to /w, with a leading "./" removed; a bare name is
  // searched along the path, past the directory that does not exist. One that is not found comes
  // back unchanged.
  struct Case {
    const char* prog;
    std::string want;
  } cases[] = {{"/abs/prog", "/abs/prog"}, {"./sub/prog", "/w/sub/prog"}, {"sub/prog", "/w/sub/prog"},
               {"prog", bin + "/prog"},    {"missing", "missing"}};
  for (const Case& c : cases) EXPECT_EQ(c.want, actd_resolveProgram(c.prog, "/w", path.c_str())) << c.prog;
}

}  // namespace
