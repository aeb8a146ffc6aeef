// Transport and transaction glue of the partition runtime (prefix distrib_).
// The transport between partitions is empty in this system: a send drops the
// text and a read delivers none. Transaction begin and commit do nothing;
// abort rolls back the calling thread's transaction; shutdown removes the
// server's registration at the activation daemon.
#pragma once
#include <string>

#include "flowhost/wfqserver.hh"
#include "platform/ots/ots.h"

struct Proc;

// Engine globals set by the servant's startwf; defined by their owner, the
// engine server's module. Only read here.
extern int WorkflowType;
extern int WorkflowID;
extern int ThisProc;

extern engine_id ThisEngine;        // this partition's identity, filled by distrib_init
extern otsClient ots;               // the transaction service client
extern otsCurrent current;          // the calling thread's transaction
extern const char* dtiIDString;     // the transport's identification text

// Size of the buffer that distrib_readmsg fills.
constexpr int DISTRIB_MSGSIZE = 300;

int distrib_init(int procid);
int distrib_sendmsg(const char* msg, int flags, int procid);
int distrib_readmsg(char* buf);
int distrib_addproc(int procid);
int distrib_remproc(int procid);
int distrib_startproc(Proc* proc);
int distrib_ta_begin();
int distrib_ta_commit();
int distrib_ta_abort();
int distrib_shutdown(int unused);
void distrib_ots_exit();
void distrib_sleep(int ms);

// The communication manager's read: the next message of any length, or an
// empty text when none is pending.  Results as distrib_readmsg.
int distrib_readmsg(std::string& msg);

// Test transport.  While distrib_hook is set, the message operations, the
// transaction ends, shutdown and sleep go to it instead; null in the engine
// server.  Tests use it to connect partitions that run side by side.
struct distrib_hooks {
  int (*sendmsg)(const char* msg, int flags, int procid);
  int (*readmsg)(std::string& msg);
  int (*ta_begin)();
  int (*ta_commit)();
  int (*ta_abort)();
  int (*shutdown)(int unused);
  void (*sleep)(int ms);
};
extern distrib_hooks* distrib_hook;
