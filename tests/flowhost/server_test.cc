// The engine server's command line and its naming entry, with the server
// started by hand on 127.0.0.1 beside omniNames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/flowhost/handstart.h"
#include "tests/flowhost/programsvc.h"

namespace {

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    svc = fh_programServices(err);
    ASSERT_NE(svc, nullptr) << err;
    ASSERT_FALSE(dir.path.empty());
  }
  void TearDown() override { fh_endOfTest(); }
  std::string logfile(const char *name) const { return dir.path + "/" + name + ".log"; }
  std::string initRef() const {
    return "NameService=corbaloc::127.0.0.1:" + std::to_string(svc->namingPort) + "/NameService";
  }
  static bool registered(const char *id) {
    CORBA::Object_var obj = corba_nsResolveName(id);
    return !CORBA::is_nil(obj);
  }
  TestServices *svc = nullptr;
  TestDir dir;
};

// The ORB's options reach the ORB (here the only way to the naming
// service), and the application server host is what is left around them.
TEST_F(Server, OrbOptionsOfTheCommandLineReachTheOrb) {
  HandStarted s;
  s.start("flowhost7_40_1", {"-u", "WF_NAMING"}, {"-ORBInitRef", initRef(), "apphost"}, logfile("s"));
  flowhost_var e = hand_waitRegistered("flowhost7_40_1", 10000);
  ASSERT_FALSE(CORBA::is_nil(e)) << s.output();
  CORBA::String_var v = e->get("COUNT");
  EXPECT_STREQ(v.in(), "");
  EXPECT_NE(s.output().find("Application Server set to: apphost\n"), std::string::npos) << s.output();
}

// Anything but one application server host: the usage, status 1, and
// nothing in the naming service.
TEST_F(Server, BadArgumentsGiveTheUsageAndRegisterNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"-h"}, {"apphost", "other"}, {""}, {"-ORBnoSuchOption", "1"},
  };
  int n = 0;
  for (const auto &args : cases) {
    HandStarted s;
    s.start("flowhost7_41_1", {}, args, logfile(("bad" + std::to_string(n++)).c_str()));
    ASSERT_TRUE(s.waitEnd(10000)) << args[0];
    EXPECT_EQ(s.status, 1) << args[0] << ": " << s.output();
    EXPECT_NE(s.output().find("usage: flowhost [APPSERVER]"), std::string::npos) << args[0] << ": " << s.output();
    EXPECT_FALSE(registered("flowhost7_41_1")) << args[0];
    EXPECT_FALSE(registered("")) << args[0];
  }
}

// A second server under a name whose entry belongs to a live one ends
// with status 1 and leaves the entry to the first.
TEST_F(Server, ALiveEntryOfTheSameNameIsNotTakenOver) {
  HandStarted first, second;
  first.start("flowhost7_42_1", {}, {}, logfile("first"));
  flowhost_var e = hand_waitRegistered("flowhost7_42_1", 10000);
  ASSERT_FALSE(CORBA::is_nil(e)) << first.output();
  second.start("flowhost7_42_1", {}, {}, logfile("second"));
  ASSERT_TRUE(second.waitEnd(20000)) << second.output();
  EXPECT_EQ(second.status, 1) << second.output();
  EXPECT_NE(second.output().find("a running server is registered as flowhost7_42_1 ... exiting"), std::string::npos)
      << second.output();
  CORBA::Object_var obj = corba_nsResolveName("flowhost7_42_1");
  EXPECT_TRUE(e->_is_equivalent(obj));
  EXPECT_FALSE(e->_non_existent());
}

}  // namespace
