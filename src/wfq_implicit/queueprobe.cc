// queueprobe HOST TYPE INSTANCE PROCESS: tests the transactional workflow
// queue. Binds the queue server ":wfqserver" on the host and enqueues one
// text for the engine (TYPE, INSTANCE, PROCESS) inside one transaction, then
// commits it. Status 0 once the transaction step has run (committed or rolled
// back), 1 when the bind fails.
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

#include "flowhost/wfqserver_idl.h"
#include "platform/ots/ots.h"

// Program-wide handles, made before main runs.
otsClient ots;
otsCurrent current;
wfqserver_var wfqs;

namespace {

const char kTextPrefix[] = "probe";
const char kSystemException[] = "Unexpected system exception";
const char kUnexpected[] = "Unexpected exception ";
const char kRollingBack[] = "Rolling back this transaction";

void ta_begin() { current.begin(); }
void ta_commit() { current.commit(1); }

// The transaction may already be gone (a commit that failed ends it); that
// leaves nothing to roll back.
void ta_abort() {
  try {
    current.rollback();
  } catch (const CosTransactions::NoTransaction&) {
  }
}

void releaseQueue() { wfqs = wfqserver::_nil(); }

// Whole decimal numbers of the int range.
bool readNumbers(char** text, CORBA::Long* n) {
  for (int k = 0; k < 3; ++k) {
    auto r = std::from_chars(text[k], text[k] + std::strlen(text[k]), n[k]);
    if (r.ec != std::errc() || *r.ptr != '\0') return false;
  }
  return true;
}

void transactionStep(const engine_id& id, int step) {
  try {
    std::cout << "BOT" << std::endl;
    ta_begin();
    std::string text = std::string(kTextPrefix) + "_" + std::to_string(step);
    CORBA::String_var arg = CORBA::string_dup(text.c_str());
    wfqs->enqueue(id, arg);
    std::cout << "COMMIT STEP #" << step << std::endl;
    ta_commit();
  } catch (const CORBA::TRANSACTION_ROLLEDBACK& ex) {
    std::cerr << "Transaction rolled back by OTS" << std::endl << &ex << std::endl;
  } catch (const DBError& ex) {
    std::cerr << "data base error:" << std::endl << ex.text << std::endl << kRollingBack << std::endl;
    ta_abort();
  } catch (const CORBA::SystemException& ex) {
    std::cerr << kSystemException << std::endl << &ex << std::endl << kRollingBack << std::endl;
    ta_abort();
  } catch (const CORBA::Exception& ex) {
    // Not raised by this queue or transaction service; reported all the same
    // rather than ending the process without a word.
    std::cerr << kUnexpected << std::endl << &ex << std::endl << kRollingBack << std::endl;
    ta_abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  CORBA::Long n[3] = {0, 0, 0};
  if (argc != 5 || !readNumbers(argv + 2, n)) {
    std::cerr << "usage: queueprobe HOST TYPE INSTANCE PROCESS" << std::endl;
    ots.exit(1);
  }
  corba_setDiagnostics(1);
  const char* host = argv[1];
  corba_atExitProcess(releaseQueue);

  ots.init();
  current.set_timeout(60);

  try {
    wfqs = corba_bind<wfqserver>(":wfqserver", host);
  } catch (const CORBA::SystemException& ex) {
    std::cerr << kSystemException << std::endl << &ex;
    ots.exit(1);
  } catch (...) {
    std::cerr << "bind failed" << std::endl << kUnexpected << std::endl;
    ots.exit(1);
  }

  engine_id id;
  id.wftype = n[0];
  id.wfid = n[1];
  id.pid = n[2];
  transactionStep(id, 1000);
  ots.exit(0);
}
