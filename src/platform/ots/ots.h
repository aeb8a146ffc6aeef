// Transaction service layer: the client (init and exit), Current for the
// calling thread's transaction, and the server side of the transaction log
// server. Transactions are local to the process; the standard exceptions of
// CosTransactions and CORBA report misuse and outcomes.
#pragma once
#include <omniORB4/CORBA.h>

#include <string>

#include "CosTransactions.hh"

// Client of the transaction service.
class otsClient {
 public:
  // Makes the ORB ready for transactional calls.
  void init();
  // Ends the client process with the status (see corba_exitProcess).
  [[noreturn]] void exit(int status);
};

// The calling thread's transaction.
class otsCurrent {
 public:
  // SubtransactionsUnavailable when the thread already has a transaction.
  void begin();
  // NoTransaction without one; TRANSACTION_ROLLEDBACK when it was marked
  // rollback-only or its time-out has passed (it is then rolled back).
  // With no resources of its own a transaction has no heuristic outcome.
  void commit(CORBA::Boolean report_heuristics);
  // NoTransaction without one.
  void rollback();
  void rollback_only();
  // Seconds for the transactions that this thread begins from now on; 0: none.
  void set_timeout(CORBA::ULong seconds);
  CORBA::ULong get_timeout();
  CosTransactions::Status get_status();
  // A new string (CORBA::string_free), empty without a transaction.
  char* get_transaction_name();
};

// Server side: the transaction log server names its log device and restart
// files, initialises them and serves.
class otsServer {
 public:
  void serverName(const char* name) { name_ = name ? name : ""; }
  void logDevice(const char* path) { log_ = path ? path : ""; }
  void restartFile(const char* path) { restart_ = path ? path : ""; }
  void mirrorRestartFile(const char* path) { mirror_ = path ? path : ""; }
  const std::string& serverName() const { return name_; }

  // Opens the log device (created when missing) and writes a restart record
  // into both restart files; INITIALIZE when one of them cannot be written.
  void init();
  // The server's event loop (see corba_impl_is_ready); concurrency is not used.
  void impl_is_ready(long timeout_ms, int concurrency);
  [[noreturn]] void exit(int status);

 private:
  std::string name_, log_, restart_, mirror_;
};
