// Fixture of the wrapper server runs with real processes on 127.0.0.1:
// omniNames, the activation daemon that starts the servers, a SQLite
// database from the schema, and a fake engine in this process, registered
// in the naming service, that records the reports.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "platform/corba/orb.h"
#include "platform/db/esql.h"
#include "tests/platform_corba/services.h"
#include "tests/wrappers/helpers.h"

class FakeEngine : public flowhostBOAImpl {
 public:
  // A second engine of the process needs a marker of its own.
  explicit FakeEngine(const char* marker = "") : flowhostBOAImpl(marker, nullptr) {}
  // A test that ends early (a failed assertion) may leave a get held, or a
  // call on its way: the object takes no more calls, the held one goes, and
  // the members stay until no call is inside.
  ~FakeEngine() override {
    try {
      PortableServer::ObjectId_var id = corba_insPOA()->servant_to_id(_servantBase());
      corba_insPOA()->deactivate_object(id);
    } catch (const CORBA::Exception&) {
      // Never activated.
    }
    std::unique_lock<std::mutex> lock(mu);
    closing = true;
    changed.notify_all();
    changed.wait(lock, [this] { return calls == 0; });
  }
  void startwf(CORBA::Long, CORBA::Long, CORBA::Long) override {}
  char* get(const char* variable) override {
    std::unique_lock<std::mutex> lock(mu);
    ++calls;
    gets.push_back(variable);
    if (holding && !closing) {
      holding = false;
      held = true;
      changed.notify_all();
      changed.wait(lock, [this] { return !held || closing; });
    }
    char* value = CORBA::string_dup(std::string(variable) == "STORE" ? store.c_str() : "");
    --calls;
    changed.notify_all();
    return value;
  }
  CORBA::Short put(const char* variable, const char* activity) override {
    std::lock_guard<std::mutex> lock(mu);
    puts.push_back(std::string(variable) + "|" + activity);
    return 0;
  }
  std::vector<std::string> reports() {
    std::lock_guard<std::mutex> lock(mu);
    return puts;
  }
  // The next get waits in the engine until release(): holds a run there.
  void holdNextGet() {
    std::lock_guard<std::mutex> lock(mu);
    holding = true;
  }
  // Waits until a get is held; false after 10 s.
  bool waitHeld() {
    std::unique_lock<std::mutex> lock(mu);
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return held; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu);
    held = false;
    changed.notify_all();
  }
  std::mutex mu;
  std::condition_variable changed;
  bool holding = false, held = false, closing = false;
  int calls = 0;  // gets inside the fake
  std::string store = "Hamburg";
  std::vector<std::string> gets, puts;
};

inline const char* const kPrograms[] = {"WrapperWM_Notify", "WrapperWM_Order", "WrapperWM_Ware", "WrapperDepotFinder"};
inline const char* const kServers[] = {"WrapperWM_NOTIFY", "WrapperWM_ORDER", "WrapperWM_WARE", "WrapperDEPOTFINDER"};

class WrapperRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.path;
    std::string connect = "sqlite3://db=" + home + "/wf.db timeout=5";
    setenv("WF_DB_CONNECT", connect.c_str(), 1);
    setenv("WF_WRAPPER_PICK", "2", 1);  // the pick's k is 2 modulo the count
    // SQLite ignores the account; the servers still name the user, never the password.
    setenv("WF_DB_USER", "wfuser", 1);
    setenv("WF_DB_PASSWORD", "sekret42", 1);
    ASSERT_EQ(0, esql_connect(connect, "", ""));
    ASSERT_EQ(0, esql_exec_script(test_readFile(std::string(WF_SOURCE_DIR) + "/db/schema.sqlite.sql")));
    ASSERT_EQ(0, esql_commit());
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(0, svc.actreg({"add", kServers[i], TEST_BIN("src/ExtApps/Wrapper/") + kPrograms[i]}));
    corba_impl_is_ready("flowhost7_20_1", 0);
    registerEngine(engine, "flowhost7_20_1");
  }
  void TearDown() override {
    svc.stop();
    esql_rollback_release();
  }

  static void registerEngine(FakeEngine& e, const char* name) {
    CORBA::Object_var self = e._reference();
    CosNaming::NamingContext_var ctx = corba_nameService();
    ASSERT_FALSE(CORBA::is_nil(ctx));
    corba_nsBind(ctx, corba_nsName(name), self);
  }
  static void sql(const char* statement, esql_vars vars = {}) {
    ASSERT_EQ(0, esql_exec(statement, vars)) << esql_status.message;
  }
  static void actor(int id, const char* name, const char* role) {
    sql("insert into actors(id,name) values (:b0,:b1)", {id, name});
    if (role) sql("insert into rollenzuordnung(rollenname,mitarbeiterid) values (:b0,:b1)", {role, id});
  }

  // The engine's oneway start, with the struct alone.
  void start(const char* server, const char* type, const char* inst, const char* part, const char* role = "") {
    ASSERT_EQ(0, esql_commit());
    CORBA::Object_var obj = corba_bindObject((std::string(":") + server).c_str(), "");
    i2wrapper v;
    v.WFType = type;
    v.WFInst = inst;
    v.WFEng = part;
    v.aname = "ACT";
    v.datalink = "/link";
    v.server = "enginehost";
    v.rolle = role;
    CORBA::Request_var req = obj->_request("start");
    req->add_in_arg() <<= v;
    req->send_oneway();
    ASSERT_EQ(nullptr, req->env()->exception());
  }
  std::string waitEndBriefly(const std::string& server) {
    std::regex ended(server + " \\(pid [0-9]+\\) ended");
    usleep(200000);
    std::string log = svc.daemonLog();
    return std::regex_search(log, ended) ? "ended" : "";
  }
  bool logHas(const std::string& server, const std::string& text) {
    return svc.serverLog(server).find(text) != std::string::npos;
  }

  TestDir dir;  // removed after everything below
  std::string home;
  TestServices svc;
  FakeEngine engine;
};

using Reports = std::vector<std::string>;
