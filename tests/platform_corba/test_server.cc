// A server built on the layer, started by the activation daemon in the
// tests: argv[1] names what it serves (flowhost, wrapper or wfq); "naming"
// also registers the flowhost object in the naming service under the
// server name, as the engine does; "slow" waits two seconds before it
// reports ready. get "env:NAME" and "cwd" tell what it was started with;
// put "print" N writes N bytes of output, put "say" TEXT one line.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"
#include "flowhost/wfqserver_idl.h"
#include "platform/corba/naming.h"
#include "runtime/distrib.h"
#include "owner.h"

int WorkflowType = 0;
int WorkflowID = 0;
int ThisProc = 0;

namespace {

std::mutex mu;
std::string lastStartwf, lastPut, lastStart;
int nsResult = -1;
thread_local bool onEngineThread = false;

// Moves startwf onto a thread of its own, as the engine's filter does.
class StartFilter : public corba::ThreadFilter {
 public:
  int inRequestPreMarshal(corba::Request& request, CORBA::Environment&) override {
    if (strcmp(request.operation(), "startwf") != 0) return 1;
    std::thread([&request]() {
      onEngineThread = true;
      corba_continueThreadDispatch(request);
    }).detach();
    return -1;
  }
};
StartFilter startFilter;

// Made before main runs, as the engine does.
int connectDummy = corba_maxConnectRetries(100);
int timeoutDummy = corba_connectionTimeout(120);

class TestHost : public flowhostBOAImpl {
 public:
  TestHost() : flowhostBOAImpl(corba_myMarkerName(), nullptr) {}

  // Like the engine's partition run, it keeps its thread for good.
  void startwf(CORBA::Long wftype, CORBA::Long wfid, CORBA::Long procid) override {
    {
      std::lock_guard<std::mutex> lock(mu);
      lastStartwf = std::to_string(wftype) + " " + std::to_string(wfid) + " " + std::to_string(procid) +
                    (onEngineThread ? " engine" : " orb");
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
  }

  char* get(const char* variable) override {
    std::string v(variable);
    std::lock_guard<std::mutex> lock(mu);
    if (v == "marker") return CORBA::string_dup(_marker());
    if (v == "server") return CORBA::string_dup(corba_myImplementationName());
    if (v == "pid") return CORBA::string_dup(std::to_string(getpid()).c_str());
    if (v == "startwf") return CORBA::string_dup(lastStartwf.c_str());
    if (v == "put") return CORBA::string_dup(lastPut.c_str());
    if (v == "nsbind") return CORBA::string_dup(std::to_string(nsResult).c_str());
    if (v.compare(0, 4, "env:") == 0) {
      const char* e = getenv(v.c_str() + 4);
      return CORBA::string_dup(e ? e : "");
    }
    if (v == "cwd") {
      char cwd[4096] = {0};
      return CORBA::string_dup(getcwd(cwd, sizeof cwd) ? cwd : "");
    }
    return CORBA::string_dup(("value of " + v).c_str());
  }

  CORBA::Short put(const char* variable, const char* activity) override {
    std::string v(variable);
    if (v == "exit") {
      std::cout << "ending with status " << activity;  // no line end: the exit must flush it
      corba_exitProcess(atoi(activity));
    }
    if (v == "apply-and-die") {
      std::ofstream(std::string(getenv("WF_TEST_DIR")) + "/applied", std::ios::app) << activity << "\n";
      _exit(0);  // the work is done, the reply never goes out
    }
    if (v == "shutdown") return static_cast<CORBA::Short>(distrib_shutdown(0));
    if (v == "echo") return static_cast<CORBA::Short>(atoi(activity));
    if (v == "print") {  // that many bytes of output, in lines
      std::string line(99, 'x');
      for (int n = atoi(activity); n > 0; n -= 100) std::cout << line << '\n';
      std::cout << std::flush;
      return 0;
    }
    if (v == "say") {
      std::cout << activity << std::endl;
      return 0;
    }
    std::lock_guard<std::mutex> lock(mu);
    lastPut = v + "|" + activity;
    return 0;
  }
};

class TestWrapper : public WrapperBOAImpl {
 public:
  TestWrapper() : WrapperBOAImpl("", nullptr) {}

  void start(const i2wrapper& v, CORBA::String_out host) override {
    std::lock_guard<std::mutex> lock(mu);
    lastStart = std::string(v.WFType) + "|" + v.WFInst.in() + "|" + v.WFEng.in() + "|" + v.aname.in() + "|" +
                v.datalink.in() + "|" + v.server.in() + "|" + v.InFifo.in() + "|" + v.OutFifo.in() + "|" +
                v.rolle.in();
    host = CORBA::string_dup("started");
  }
  void stop() override {}
  char* get(const char* variable, CORBA::String_out results, const char* server) override {
    results = CORBA::string_dup(server);
    std::lock_guard<std::mutex> lock(mu);
    return CORBA::string_dup(strcmp(variable, "last") == 0 ? lastStart.c_str() : variable);
  }
  CORBA::Short put(const char*, const char*) override { return 1; }
};

class TestQueue : public wfqserverBOAImpl {
 public:
  TestQueue() : wfqserverBOAImpl("", nullptr) {}

  void enqueue(const engine_id& id, const char* text) override {
    std::lock_guard<std::mutex> lock(mu);
    ++calls_;
    if (strcmp(text, "full") == 0) throw DBError("table full");
    queue_[key(id)] = text;
  }
  char* dequeue(const engine_id& id) override {
    std::lock_guard<std::mutex> lock(mu);
    if (id.wftype < 0) return CORBA::string_dup(std::to_string(calls_).c_str());
    auto it = queue_.find(key(id));
    if (it == queue_.end()) throw DBError("queue empty");
    return CORBA::string_dup(it->second.c_str());
  }

 private:
  static std::string key(const engine_id& id) {
    return std::to_string(id.wftype) + "_" + std::to_string(id.wfid) + "_" + std::to_string(id.pid);
  }
  int calls_ = 0;
  std::map<std::string, std::string> queue_;
};

}  // namespace

int main(int argc, char** argv) {
  test_watchOwner();
  std::string kind = argc > 1 ? argv[1] : "flowhost";
  bool naming = argc > 2 && std::string(argv[2]) == "naming";
  if (argc > 2 && std::string(argv[2]) == "slow") std::this_thread::sleep_for(std::chrono::seconds(2));
  try {
    if (kind == "wrapper") {
      TestWrapper w;
      corba_impl_is_ready(corba_myImplementationName(), corba_INFINITE_TIMEOUT);
    } else if (kind == "wfq") {
      TestQueue q;
      corba_impl_is_ready("wfqserver", corba_INFINITE_TIMEOUT);
    } else {
      TestHost host;
      std::cout << "my marker is " << host._marker() << std::endl;
      corba_impl_is_ready("", 0);
      corba_ORB_init(argc, argv, "Orbix");
      if (naming) {
        CosNaming::NamingContext_var ctx = corba_nameService();
        if (CORBA::is_nil(ctx)) return 1;
        CORBA::Object_var self = host._reference();
        int r = corba_nsBind(ctx, corba_nsName(corba_myImplementationName()), self);
        std::lock_guard<std::mutex> lock(mu);
        nsResult = r;
      }
      corba_impl_is_ready("", corba_INFINITE_TIMEOUT);
    }
  } catch (const CORBA::SystemException& ex) {
    std::cerr << "Unexpected system exception" << std::endl << &ex;
  }
  std::cout << "server exiting" << std::endl;
  return 0;
}
