/*
 * Gives the engine's message, transaction and shutdown calls a default that works without a
 * transport, and hands them to distrib_hook while that is set. The defaults report success, but
 * with opposite values: a send returns 0, while begin and commit return 1. Abort and shutdown
 * reach outside the process, through the transaction service and the activation daemon, and turn
 * the exceptions they catch into a result of 0.
 */
#include "runtime/distrib.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/corba/bind.h"
#include "platform/corba/settings.h"
#include "platform/corba/orb.h"

engine_id ThisEngine;
otsClient ots;
otsCurrent current;
const char* dtiIDString = "DTI local (no transport between partitions)";
distrib_hooks* distrib_hook;

int distrib_init(int procid) {
  ThisEngine.wftype = WorkflowType;
  ThisEngine.wfid = WorkflowID;
  ThisEngine.pid = ThisProc;
  return 1;
}

int distrib_sendmsg(const char* msg, int flags, int procid) {
  if (distrib_hook) return distrib_hook->sendmsg(msg, flags, procid);
  return 0;
}

// buf must have room for DISTRIB_MSGSIZE (300) bytes: a text of 400 characters arrives as its
// first 299 plus the terminator. The result is that of the string overload, whatever the length.
int distrib_readmsg(char* buf) {
  std::string msg;
  int result = distrib_readmsg(msg);
  snprintf(buf, DISTRIB_MSGSIZE, "%s", msg.c_str());
  return result;
}

int distrib_readmsg(std::string& msg) {
  msg.clear();
  if (distrib_hook) return distrib_hook->readmsg(msg);
  return 0;
}

int distrib_addproc(int procid) {
  return 0;
}

int distrib_remproc(int procid) {
  return 0;
}

int distrib_startproc(Proc* proc) {
  return 0;
}

int distrib_ta_begin() {
  if (distrib_hook) return distrib_hook->ta_begin();
  return 1;
}

int distrib_ta_commit() {
  if (distrib_hook) return distrib_hook->ta_commit();
  return 1;
}

int distrib_ta_abort() {
  if (distrib_hook) return distrib_hook->ta_abort();
  try {
    current.rollback();
    return 1;
  } catch (const CORBA::TRANSACTION_ROLLEDBACK&) {
    // This handler has to stand before the one for CORBA::Exception, a base class that would
    // otherwise catch the rollback first.
    std::cerr << "Transaction rolled back by OTS " << std::endl;
  } catch (const DBError& e) {
    std::cerr << e.text;
  } catch (const CORBA::Exception& e) {
    std::cerr << &e;
  }
  return 0;
}

int distrib_shutdown(int unused) {
  if (distrib_hook) return distrib_hook->shutdown(unused);
  std::cout << "distrib_shutdown()" << std::endl;
  try {
    actd::Daemon_var daemon = corba_bindDaemon(nullptr);
    std::cout << "delte the registry entry ..." << std::flush;
    // The String_var owns the duplicated name and frees it on leaving the block, also when remove
    // throws.
    CORBA::String_var name = CORBA::string_dup(corba_myImplementationName());
    // The token of this server's start: the daemon takes a server's removal
    // of its own name only with it.
    daemon->remove(corba_settings().actdToken.c_str(), name);
    std::cout << "done" << std::endl;
    return 1;
  } catch (const CORBA::SystemException& e) {
    std::cerr << "Unexpected System Exception" << std::endl << &e << std::endl;
    return 0;
  }
}

void distrib_ots_exit() {
  ots.exit(0);
}

void distrib_sleep(int ms) {
  if (distrib_hook) return distrib_hook->sleep(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
