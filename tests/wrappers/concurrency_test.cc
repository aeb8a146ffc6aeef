// Two starts that reach one wrapper server process at the same time.
#include "tests/wrappers/fixture.h"

namespace {

// The first run is held inside the engine's get while the second start
// arrives: the second waits for it, each run reports to its own engine and
// writes its own row, and the process ends once, after both.
TEST_F(WrapperRun, SecondStartWaitsForTheRunningOneAndBothReport) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"DEMANDWARE_ACT", "http://w/ware"});
  actor(1, "anna", "STOCK");
  FakeEngine other("other");
  other.store = "Berlin";
  registerEngine(other, "flowhost7_21_1");
  engine.holdNextGet();
  start("WrapperWM_WARE", "7", "20", "1", "STOCK");
  ASSERT_TRUE(engine.waitHeld()) << svc.serverLog("WrapperWM_WARE");
  start("WrapperWM_WARE", "7", "21", "1", "STOCK");
  usleep(300000);  // time for the second start to reach the server
  engine.release();
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_WARE")) << svc.serverLog("WrapperWM_WARE");
  EXPECT_EQ((Reports{"COUNT=1|WM_WARE", "_OK|WM_WARE"}), engine.reports()) << svc.serverLog("WrapperWM_WARE");
  EXPECT_EQ((Reports{"COUNT=1|WM_WARE", "_OK|WM_WARE"}), other.reports()) << svc.serverLog("WrapperWM_WARE");
  EXPECT_EQ("http://w/ware?wftype=7&wfid=20&pid=1&store=Hamburg;http://w/ware?wftype=7&wfid=21&pid=1&store=Berlin",
            test_rows("select href from activity order by href"));
  std::string log = svc.daemonLog();
  std::regex ended("WrapperWM_WARE \\(pid [0-9]+\\) ended");
  EXPECT_EQ(1, std::distance(std::sregex_iterator(log.begin(), log.end(), ended), std::sregex_iterator())) << log;
}

}  // namespace
