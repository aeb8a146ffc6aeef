/*
 * Keeps one transaction record per thread and runs begin, commit, rollback and the status queries
 * on it. begin fills the record and sets a deadline from the thread's time-out; commit and
 * rollback clear it, after which the thread can begin again. The server part checks its log device
 * and rewrites its restart files before it brings up the ORB.
 */
#include "platform/ots/ots.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>

#include "platform/corba/orb.h"

namespace {

struct Transaction {
  bool active = false;
  bool rollbackOnly = false;
  bool hasDeadline = false;
  std::chrono::steady_clock::time_point deadline;
  std::string name;
};

thread_local Transaction tx;
thread_local CORBA::ULong txTimeout = 0;
std::atomic<unsigned long> txCount{0};

bool expired() {
  return tx.hasDeadline && std::chrono::steady_clock::now() >= tx.deadline;
}

void endTransaction() {
  tx = Transaction();
}

}  // namespace

void otsClient::init() {
  corba_orb();
}

void otsClient::exit(int status) {
  corba_exitProcess(status);
}

void otsCurrent::begin() {
  if (tx.active) throw CosTransactions::SubtransactionsUnavailable();
  tx.active = true;
  tx.rollbackOnly = false;
  // The time-out is read only here, so a later set_timeout leaves the running transaction alone.
  // With 0 the deadline is simply the start time, and hasDeadline keeps expired from looking at
  // it.
  tx.hasDeadline = txTimeout > 0;
  tx.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(txTimeout);
  // In process 412 the first transaction is "tx412.1". The counter is shared by the threads, hence
  // atomic.
  tx.name = "tx" + std::to_string(getpid()) + "." + std::to_string(++txCount);
}

void otsCurrent::commit(CORBA::Boolean) {
  if (!tx.active) throw CosTransactions::NoTransaction();
  // Must be worked out before endTransaction clears the mark and the deadline. The throw comes
  // after the clearing, so the thread can begin again even when commit reports a rollback.
  bool rolledBack = tx.rollbackOnly || expired();
  endTransaction();
  if (rolledBack) throw CORBA::TRANSACTION_ROLLEDBACK(0, CORBA::COMPLETED_YES);
}

void otsCurrent::rollback() {
  if (!tx.active) throw CosTransactions::NoTransaction();
  endTransaction();
}

void otsCurrent::rollback_only() {
  if (!tx.active) throw CosTransactions::NoTransaction();
  tx.rollbackOnly = true;
}

void otsCurrent::set_timeout(CORBA::ULong seconds) {
  txTimeout = seconds;
}

CORBA::ULong otsCurrent::get_timeout() {
  return txTimeout;
}

CosTransactions::Status otsCurrent::get_status() {
  if (!tx.active) return CosTransactions::StatusNoTransaction;
  if (tx.rollbackOnly || expired()) return CosTransactions::StatusMarkedRollback;
  return CosTransactions::StatusActive;
}

char* otsCurrent::get_transaction_name() {
  return CORBA::string_dup(tx.active ? tx.name.c_str() : "");
}

void otsServer::init() {
  std::ofstream log(log_, std::ios::app);
  if (log_.empty() || !log) throw CORBA::INITIALIZE(0, CORBA::COMPLETED_NO);
  std::time_t now = std::time(nullptr);
  for (const std::string& path : {restart_, mirror_}) {
    std::ofstream out(path, std::ios::trunc);
    out << "server " << name_ << "\nlog " << log_ << "\nstarted " << static_cast<long long>(now) << "\n";
    if (path.empty() || !out) throw CORBA::INITIALIZE(0, CORBA::COMPLETED_NO);
  }
  log << "restart " << static_cast<long long>(now) << " " << name_ << "\n";
  corba_orb();
}

void otsServer::impl_is_ready(long timeout_ms, int) {
  corba_impl_is_ready(name_.c_str(), timeout_ms);
}

void otsServer::exit(int status) {
  corba_exitProcess(status);
}
