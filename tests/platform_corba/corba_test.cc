// The layer with real processes: omniNames and the activation daemon on
// loopback, test servers started by the daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"
#include "flowhost/wfqserver_idl.h"
#include "platform/corba/naming.h"
#include "services.h"

namespace {

// Exercises the CORBA layer with real processes: the name service, the activation daemon and
// servers that the daemon starts on demand. The fixture registers one test program under several
// names with different arguments, and each test binds to "marker:server" and talks to the process
// behind it. Oneway calls return before the server has handled them, so their effect is polled
// with get. Tests of restarts compare pids and count start lines in the daemon's log to tell a
// running copy from a new one.
const std::string kServer = TEST_BIN("tests/platform_corba/wf_test_server");

class CorbaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    ASSERT_EQ(0, svc.actreg({"add", "TestHost*", kServer, "flowhost"}));
    ASSERT_EQ(0, svc.actreg({"add", "NsHost*", kServer, "flowhost", "naming"}));
    ASSERT_EQ(0, svc.actreg({"add", "WrapperTEST", kServer, "wrapper"}));
    ASSERT_EQ(0, svc.actreg({"add", "wfqserver", kServer, "wfq"}));
    ASSERT_EQ(0, svc.actreg({"add", "SlowHost*", kServer, "flowhost", "slow"}));
  }
  void TearDown() override {
    // Servers that the test spawned itself are unknown to the daemon, so they are ended here
    // before the services stop.
    for (pid_t pid : extra) test_kill(pid);
    svc.stop();
  }

  flowhost_ptr bindHost(const char* name) { return corba_bind<flowhost>(name, ""); }
  static std::string get(flowhost_ptr h, const char* var) {
    CORBA::String_var v = h->get(var);
    return v.in();
  }

  TestServices svc;
  std::vector<pid_t> extra;
};

// Returns what the command writes to stdout, or an empty text if it cannot be started. Lines
// longer than the buffer arrive in pieces and are joined again by the appending.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Carries a condition through the untyped argument of test_waitFor. The host reference is
// borrowed, so the flowhost_var in the test must outlive the wait.
struct Poll {
  flowhost_ptr host;
  const char* var;
  std::string want;
};

// Makes one fresh call to the server per attempt and compares the whole answer, so a partial or
// older value keeps the wait going.
bool polled(void* arg) {
  Poll* p = static_cast<Poll*>(arg);
  CORBA::String_var v = p->host->get(p->var);
  return p->want == v.in();
}

TEST_F(CorbaTest, BindStartsTheServerWithMarkerAndNameAndASecondBindFindsIt) {
  flowhost_var h = bindHost("wf_1_2_3:TestHost1_2_3");
  EXPECT_EQ("wf_1_2_3", get(h, "marker"));
  EXPECT_EQ("TestHost1_2_3", get(h, "server"));
  std::string pid = get(h, "pid");
  flowhost_var again = bindHost("wf_1_2_3:TestHost1_2_3");
  EXPECT_EQ(pid, get(again, "pid"));
  // The buffer is zeroed and its last byte kept back, so the name stays terminated even if
  // gethostname cuts it short.
  char self[256] = {0};
  gethostname(self, sizeof self - 1);
  // Naming this machine explicitly must lead to the same server as the empty host name above.
  flowhost_var byName = corba_bind<flowhost>("wf_1_2_3:TestHost1_2_3", self);
  EXPECT_EQ(pid, get(byName, "pid"));
  EXPECT_NE(std::string::npos, svc.serverLog("TestHost1_2_3").find("my marker is wf_1_2_3"));
}

TEST_F(CorbaTest, AKilledServerIsStartedAgainAndTakesAStartwfAtOnce) {
  flowhost_var h = bindHost("wf_1:TestHost1");
  pid_t pid = static_cast<pid_t>(std::stoi(get(h, "pid")));
  kill(pid, SIGKILL);
  // The old process must be gone first, otherwise the bind could still reach it and no new server
  // would be started.
  ASSERT_TRUE(test_waitFor(20000, [](void* p) { return !test_processExists(*static_cast<pid_t*>(p)); }, &pid));
  flowhost_var h2 = bindHost("wf_1:TestHost1");
  // Sent right after the restart, on this client's first connection to it.
  h2->startwf(7, 21, 2);
  // The server reports the three arguments followed by the word engine once startwf has run.
  Poll poll{h2, "startwf", "7 21 2 engine"};
  EXPECT_TRUE(test_waitFor(20000, polled, &poll));
  EXPECT_NE(std::to_string(pid), get(h2, "pid"));
}

TEST_F(CorbaTest, BindingFailsCleanly) {
  EXPECT_THROW(bindHost(":Nobody"), CORBA::OBJECT_NOT_EXIST);
  EXPECT_THROW(bindHost("NoColon"), CORBA::BAD_PARAM);
  // The object exists but is a flowhost, so asking for a Wrapper is an error of type and not a
  // missing object.
  EXPECT_THROW(corba_bind<Wrapper>("wf_1:TestHost1", ""), CORBA::INV_OBJREF);
  // The registration accepts a path that does not exist; the failure shows only when a bind tries
  // to start the program.
  ASSERT_EQ(0, svc.actreg({"add", "Broken", "/nonexistent/program"}));
  EXPECT_THROW(bindHost(":Broken"), CORBA::TRANSIENT);
  EXPECT_NE(std::string::npos, svc.daemonLog().find("Broken (pid")) << svc.daemonLog();
}

TEST_F(CorbaTest, OnewayAndTwoWayCallsCarryStringsShortsAndLongs) {
  flowhost_var h = bindHost("wf_4:TestHost4");
  // These are the limits of a 32-bit signed long. The smallest is written as a subtraction because
  // 2147483648 alone does not fit an int.
  h->startwf(2147483647, -2147483647 - 1, 0);
  Poll poll{h, "startwf", "2147483647 -2147483648 0 engine"};
  // startwf keeps its engine thread; get and put are still served.
  ASSERT_TRUE(test_waitFor(20000, polled, &poll));
  EXPECT_EQ(0, h->put("COUNT=1", "WM_NOTIFY"));
  EXPECT_EQ("COUNT=1|WM_NOTIFY", get(h, "put"));
  // put returns a short, and these two calls cover both ends of its range.
  EXPECT_EQ(-32768, h->put("echo", "-32768"));
  EXPECT_EQ(32767, h->put("echo", "32767"));
  std::string big(5000, 'x');
  EXPECT_EQ("value of " + big, get(h, big.c_str()));
  EXPECT_EQ("value of ", get(h, ""));
}

TEST_F(CorbaTest, DynamicStartCarriesTheI2wrapperInAnAny) {
  CORBA::Object_var obj = corba_bindObject(":WrapperTEST", "");
  i2wrapper v;
  v.WFType = "7";
  v.WFInst = "21";
  v.WFEng = "2";
  v.aname = "WM_NOTIFY_ACT";
  v.datalink = "/data/link";
  v.server = "enginehost";
  v.rolle = "DEFAULT";
  // The request is built at run time from the operation's name, without the generated stub. The
  // struct is copied into the argument, so v can be used again for the second request.
  CORBA::Request_var oneway = obj->_request("start");
  oneway->add_in_arg() <<= v;
  oneway->send_oneway();
  Wrapper_var w = Wrapper::_narrow(obj);
  ASSERT_FALSE(CORBA::is_nil(w));
  // The two fields not set above stay empty, which gives the three bars in a row before DEFAULT.
  std::string want = "7|21|2|WM_NOTIFY_ACT|/data/link|enginehost|||DEFAULT";
  bool seen = false;
  // A oneway request brings no reply, so the result is polled: 250 rounds with pauses of 20 ms
  // wait at least 5 seconds before giving up.
  for (int i = 0; i < 250 && !seen; ++i) {
    CORBA::String_var results;
    CORBA::String_var last = w->get("last", results.out(), "srv");
    seen = want == last.in();
    EXPECT_STREQ("srv", results.in());
    if (!seen) usleep(20000);
  }
  EXPECT_TRUE(seen);

  CORBA::Request_var twoway = obj->_request("start");
  twoway->add_in_arg() <<= v;
  // The empty string gives the out argument its type. This and the return type must be set before
  // invoke, which needs them to decode the reply.
  twoway->add_out_arg() <<= "";
  twoway->set_return_type(CORBA::_tc_void);
  twoway->invoke();
  ASSERT_EQ(nullptr, twoway->env()->exception());
  const char* host = nullptr;
  // Item 0 is the struct and item 1 the out argument. The extracted pointer refers to memory that
  // the request still owns, so it is not freed here.
  ASSERT_TRUE(*twoway->arguments()->item(1)->value() >>= host);
  EXPECT_STREQ("started", host);

  CORBA::Request_var unknown = obj->_request("launch");
  unknown->invoke();
  // The error is read from the request's environment, where the dynamic call leaves it, instead of
  // being caught.
  EXPECT_NE(nullptr, CORBA::BAD_OPERATION::_downcast(unknown->env()->exception()));
}

TEST_F(CorbaTest, DBErrorReachesTheCallerWithItsTextAndIsNotRetried) {
  wfqserver_var q = corba_bind<wfqserver>(":wfqserver", "");
  engine_id id{7, 21, 2};
  q->enqueue(id, "order 1");
  CORBA::String_var got = q->dequeue(id);
  EXPECT_STREQ("order 1", got.in());
  try {
    q->enqueue(id, "full");
    FAIL() << "no DBError";
  } catch (const DBError& e) {
    EXPECT_STREQ("table full", e.text.in());
  }
  engine_id calls{-1, 0, 0};
  CORBA::String_var n = q->dequeue(calls);
  // The answer counts the enqueue calls so far: "order 1" and "full" make 2. A repeated call after
  // the DBError would have made it 3.
  EXPECT_STREQ("2", n.in());
  engine_id other{1, 1, 1};
  EXPECT_THROW(q->dequeue(other), DBError);
}

TEST_F(CorbaTest, NarrowingAnObjectOfAnotherInterfaceGivesNil) {
  flowhost_var h = bindHost("wf_5:TestHost5");
  // A mismatch of interfaces gives a nil reference and no exception, so callers have to test the
  // result of _narrow.
  Wrapper_var w = Wrapper::_narrow(h);
  EXPECT_TRUE(CORBA::is_nil(w));
  CORBA::Object_var obj = corba_bindObject(":WrapperTEST", "");
  flowhost_var f = flowhost::_narrow(obj);
  EXPECT_TRUE(CORBA::is_nil(f));
}

TEST_F(CorbaTest, NamingBindAndResolveReplacesAStaleEntry) {
  // The name must be free at the start; otherwise the stale entry could not be bound below.
  EXPECT_TRUE(CORBA::is_nil(CORBA::Object_var(corba_nsResolveName("NsHost1"))));
  // The entry of an earlier run whose server is gone.
  CosNaming::NamingContext_var ctx = corba_nameService();
  ASSERT_FALSE(CORBA::is_nil(ctx));
  // Nothing listens on the closed port, so this reference stands for a server that is gone.
  std::string dead = "corbaloc::127.0.0.1:" + std::to_string(test_closedPort()) + "/wf_1:NsHost1";
  CORBA::Object_var stale = corba_orb()->string_to_object(dead.c_str());
  // The entry has to be in place before the bind, because the server enters its own name when it
  // starts.
  ctx->bind(corba_nsName("NsHost1"), stale);

  flowhost_var h = bindHost("wf_1:NsHost1");
  // The result 1 stands for a replaced stale entry. The next test sees the other two: 0 when the
  // name was free and 2 when a live object keeps it.
  Poll poll{h, "nsbind", "1"};
  EXPECT_TRUE(test_waitFor(10000, polled, &poll)) << get(h, "nsbind");
  CORBA::Object_var found = corba_nsResolveName("NsHost1");
  flowhost_var viaNames = flowhost::_narrow(found);
  ASSERT_FALSE(CORBA::is_nil(viaNames));
  EXPECT_EQ(get(h, "pid"), get(viaNames, "pid"));
}

// The entry of a server that answers is never taken over.
TEST_F(CorbaTest, NamingBindKeepsTheEntryOfALiveObject) {
  flowhost_var h = bindHost("wf_2:NsHost2");
  Poll poll{h, "nsbind", "0"};
  ASSERT_TRUE(test_waitFor(10000, polled, &poll)) << get(h, "nsbind");
  flowhost_var other = bindHost("wf_3:TestHost3");
  CosNaming::NamingContext_var ctx = corba_nameService();
  EXPECT_EQ(2, corba_nsBind(ctx, corba_nsName("NsHost2"), other));
  CORBA::Object_var found = corba_nsResolveName("NsHost2");
  flowhost_var viaNames = flowhost::_narrow(found);
  ASSERT_FALSE(CORBA::is_nil(viaNames));
  // The name still leads to the first server, so the refused bind changed nothing.
  EXPECT_EQ(get(h, "pid"), get(viaNames, "pid"));
}

TEST_F(CorbaTest, ShutdownRemovesTheRegistrationSoTheNextBindFails) {
  flowhost_var h = bindHost("wf_6:TestHost6");
  EXPECT_EQ(1, h->put("shutdown", ""));
  EXPECT_NE(std::string::npos,
            svc.serverLog("TestHost6").find("distrib_shutdown()\ndelte the registry entry ...done\n"));
  EXPECT_THROW(bindHost("wf_6:TestHost6"), CORBA::OBJECT_NOT_EXIST);
  flowhost_var other = bindHost("wf_7:TestHost7");  // the pattern still covers other names
  EXPECT_EQ("TestHost7", get(other, "server"));
  // An explicit registration makes the name usable again. The process had not ended, so the next
  // bind finds the same pid instead of starting a copy.
  EXPECT_EQ(0, svc.actreg({"add", "TestHost6", kServer, "flowhost"}));
  flowhost_var back = bindHost("wf_6:TestHost6");
  EXPECT_EQ(get(h, "pid"), get(back, "pid"));
}

TEST_F(CorbaTest, EndingTheProcessFromARequestFlushesItsOutput) {
  flowhost_var h = bindHost("wf_8:TestHost8");
  // The server ends inside the request, so the caller gets a system exception in place of a reply.
  EXPECT_THROW(h->put("exit", "3"), CORBA::SystemException);
  ASSERT_TRUE(test_waitFor(20000, [](void* s) {
    return static_cast<TestServices*>(s)->daemonLog().find("TestHost8 (pid") != std::string::npos &&
           static_cast<TestServices*>(s)->daemonLog().find("ended with status 3") != std::string::npos;
  }, &svc)) << svc.daemonLog();
  // The last line of output must reach the log although the process ended in the middle of a call.
  EXPECT_NE(std::string::npos, svc.serverLog("TestHost8").find("ending with status 3"));
}

TEST_F(CorbaTest, ACallWhoseServerDiedAfterApplyingItIsNotSentAgain) {
  flowhost_var h = bindHost("wf_9:TestHost9");
  try {
    h->put("apply-and-die", "once");
    FAIL() << "no exception";
  } catch (const CORBA::SystemException& e) {
    // COMPLETED_NO would tell the caller that the request had no effect and may be repeated, which
    // is wrong here because the server had already applied it.
    EXPECT_NE(CORBA::COMPLETED_NO, e.completed()) << &e;
  }
  // The server notes each call it applies in this file; sending the call again would leave a
  // second line.
  EXPECT_EQ("once\n", test_readFile(svc.dir + "/applied"));
}

TEST_F(CorbaTest, ARestartedDaemonStartsNoSecondCopy) {
  flowhost_var h = bindHost("wf_2:TestHost2");
  std::string pid = get(h, "pid");
  svc.stopDaemon();
  std::string err;
  ASSERT_TRUE(svc.startDaemon(err)) << err;
  flowhost_var again = bindHost("wf_2:TestHost2");
  EXPECT_EQ(pid, get(again, "pid"));
  std::string log = svc.daemonLog();
  // The first and the last match are at the same place, so the log does not show a second start.
  EXPECT_EQ(log.find("started TestHost2"), log.rfind("started TestHost2"));
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(CorbaTest, ARestartedDaemonNoticesADeadServerAndBindsAtOnceStartOneCopy) {
  flowhost_var h = bindHost("wf_2:TestHost2");
  pid_t pid = static_cast<pid_t>(std::stoi(get(h, "pid")));
  svc.stopDaemon();
  std::string err;
  ASSERT_TRUE(svc.startDaemon(err)) << err;
  // No longer the daemon's child: only the bind can find out that it is gone.
  kill(pid, SIGKILL);
  ASSERT_TRUE(test_waitFor(20000, [](void* p) { return !test_processExists(*static_cast<pid_t*>(p)); }, &pid));
  std::string pids[6];
  std::vector<std::thread> binds;
  for (std::string& p : pids) {
    // p refers to an element of the array, so each thread writes to a place of its own and no lock
    // is needed. A failed bind leaves a text that cannot equal a pid, and the comparison below
    // shows it.
    binds.emplace_back([this, &p]() {
      try {
        flowhost_var b = bindHost("wf_2:TestHost2");
        p = get(b, "pid");
      } catch (const CORBA::Exception&) {
        p = "failed";
      }
    });
  }
  for (std::thread& t : binds) t.join();
  for (const std::string& p : pids) {
    EXPECT_EQ(pids[0], p);
    EXPECT_NE(std::to_string(pid), p);
  }
  // One start belongs to the first server and one to its replacement, so the six binds at once
  // shared a single new copy.
  EXPECT_EQ(2u, count(svc.daemonLog(), "started TestHost2")) << svc.daemonLog();
}

TEST_F(CorbaTest, ADaemonRestartedWhileAServerStartsWaitsForItsReport) {
  // The bind blocks until the slow server reports ready, so it runs in a thread while the test
  // kills the daemon. The thread must be joined on every path, because destroying a running one
  // ends the process.
  std::thread first([this]() {
    try {
      flowhost_var b = bindHost("wf_1:SlowHost1");
    } catch (const CORBA::Exception&) {
      // The daemon that took this bind is killed meanwhile.
    }
  });
  bool started = test_waitFor(20000, [](void* s) {
    return static_cast<TestServices*>(s)->daemonLog().find("started SlowHost1") != std::string::npos;
  }, &svc);
  if (started) {
    // SIGKILL gives the daemon no chance to finish its work, so the new one has to rely on what
    // was already stored.
    kill(svc.actd, SIGKILL);
    svc.stopDaemon();
  }
  first.join();  // before any assertion can leave the test
  ASSERT_TRUE(started) << svc.daemonLog();
  std::string err;
  ASSERT_TRUE(svc.startDaemon(err)) << err;
  flowhost_var h = bindHost("wf_1:SlowHost1");
  EXPECT_EQ("wf_1", get(h, "marker"));
  // The new daemon waited for the server that its predecessor had started; a second start line
  // would mean that it launched another copy.
  EXPECT_EQ(1u, count(svc.daemonLog(), "started SlowHost1")) << svc.daemonLog();
}

TEST_F(CorbaTest, ABindWithAnotherMarkerLeavesTheRunningServerAlone) {
  flowhost_var h = bindHost("wf_1:TestHost1");
  std::string pid = get(h, "pid");
  // The server name is taken by a process with the marker wf_1. The daemon refuses the bind
  // instead of restarting that process under the new marker.
  EXPECT_THROW(bindHost("wf_other:TestHost1"), CORBA::TRANSIENT);
  EXPECT_EQ(pid, get(h, "pid"));
  flowhost_var again = bindHost("wf_1:TestHost1");
  EXPECT_EQ(pid, get(again, "pid"));
  EXPECT_EQ(1u, count(svc.daemonLog(), "started TestHost1")) << svc.daemonLog();
}

TEST_F(CorbaTest, TheDaemonAndItsServersListenOnLoopbackOnly) {
  flowhost_var h = bindHost("wf_1:TestHost1");
  pid_t server = static_cast<pid_t>(std::stoi(get(h, "pid")));
  for (pid_t pid : {svc.actd, server}) {
    std::vector<std::pair<std::string, int>> addrs = test_listening(pid);
    // Without this check, an empty list would let the loop below pass without testing a single
    // address.
    EXPECT_FALSE(addrs.empty()) << pid;
    // The address is a hexadecimal word in the byte order of a little-endian machine, so the
    // loopback bytes 7F 00 00 01 read 0100007F.
    for (const auto& a : addrs) EXPECT_EQ("0100007F", a.first) << pid << " port " << a.second;  // 127.0.0.1
  }
}

TEST_F(CorbaTest, APlainOmniidlClientCallsALayerServer) {
  flowhost_var h = bindHost("wf_3:TestHost3");
  // The reference travels as text on the command line, so the other program can call the server
  // without asking the daemon or the name service.
  CORBA::String_var ior = corba_orb()->object_to_string(h);
  std::string client = TEST_BIN("tests/platform_corba/wf_test_plain_client") + " " + ior.in();
  EXPECT_EQ("value of x\n", run(client + " get x"));
  EXPECT_EQ("-5\n", run(client + " put echo -5"));
  // The call is oneway and the command prints nothing of interest, so its effect is read from the
  // server.
  run(client + " startwf 1 2 3");
  Poll poll{h, "startwf", "1 2 3 engine"};
  EXPECT_TRUE(test_waitFor(20000, polled, &poll));
}

TEST_F(CorbaTest, TheLayersClientCallsAPlainOmniidlServant) {
  // The daemon has no part in this server. Its pid goes into extra at once, so TearDown ends it
  // even if an assertion below leaves the test.
  extra.push_back(test_spawn({TEST_BIN("tests/platform_corba/wf_test_plain_server"), "PlainHost", "-ORBInitRef",
                              "NameService=corbaloc::127.0.0.1:" + std::to_string(svc.namingPort) + "/NameService",
                              "-ORBendPoint", "giop:tcp:127.0.0.1:"},
                             svc.dir + "/plain.log"));
  // The server is reachable only after it has entered its name, so the test waits for the entry
  // before it resolves it for use.
  ASSERT_TRUE(test_waitFor(10000, [](void*) {
    return !CORBA::is_nil(CORBA::Object_var(corba_nsResolveName("PlainHost")));
  }, nullptr));
  CORBA::Object_var obj = corba_nsResolveName("PlainHost");
  flowhost_var h = flowhost::_narrow(obj);
  ASSERT_FALSE(CORBA::is_nil(h));
  EXPECT_EQ("plain y", get(h, "y"));
  EXPECT_EQ(5, h->put("a", "5"));
  h->startwf(4, 5, 6);
  // This servant reports the bare numbers, without the word engine that the layer's own test
  // server adds.
  Poll poll{h, "startwf", "4 5 6"};
  EXPECT_TRUE(test_waitFor(20000, polled, &poll));
}

}  // namespace
