// A queue server of wfqserver for the queueprobe tests, started by the
// activation daemon. Before each enqueue it reads what to do from
// $WF_TEST_DIR/queue_mode (first word, then the rest of the line):
//   accept          the text is taken and appended to $WF_TEST_DIR/enqueued
//                   as "WFTYPE WFID PID TEXT";
//   dberror TEXT    DBError with TEXT;
//   rolledback      CORBA::TRANSACTION_ROLLEDBACK;
//   system          CORBA::NO_RESOURCES.
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "flowhost/wfqserver_idl.h"
#include "tests/platform_corba/owner.h"

namespace {

std::string testDir() {
  const char* d = getenv("WF_TEST_DIR");
  return d ? d : ".";
}

class TestQueue : public wfqserverBOAImpl {
 public:
  TestQueue() : wfqserverBOAImpl(corba_myMarkerName(), nullptr) {}

  void enqueue(const engine_id& id, const char* text) override {
    std::lock_guard<std::mutex> lock(mu_);
    std::string line;
    std::getline(std::ifstream(testDir() + "/queue_mode"), line);
    std::string mode = line.substr(0, line.find(' '));
    std::string arg = line.size() > mode.size() ? line.substr(mode.size() + 1) : "";
    if (mode == "dberror") throw DBError(arg.c_str());
    if (mode == "rolledback") throw CORBA::TRANSACTION_ROLLEDBACK(0, CORBA::COMPLETED_NO);
    if (mode == "system") throw CORBA::NO_RESOURCES(0, CORBA::COMPLETED_NO);
    std::ofstream(testDir() + "/enqueued", std::ios::app)
        << id.wftype << " " << id.wfid << " " << id.pid << " " << text << "\n";
  }
  char* dequeue(const engine_id&) override { throw DBError("queue empty"); }

 private:
  std::mutex mu_;
};

}  // namespace

int main() {
  test_watchOwner();
  TestQueue q;
  corba_impl_is_ready("wfqserver", corba_INFINITE_TIMEOUT);
  return 0;
}
