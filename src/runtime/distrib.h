// Transport and transaction glue between the communication manager and the
// other partitions (provisional declarations until the layer lands).
#pragma once

#include <string>

extern const char *dtiIDString;

int distrib_init(int procid);
int distrib_sendmsg(const char *msg, int flags, int procid);
// The next message for this process, or an empty text when none is pending.
int distrib_readmsg(std::string &msg);
int distrib_addproc(int procid);
int distrib_remproc(int procid);
int distrib_ta_begin(void);
int distrib_ta_commit(void);
int distrib_ta_abort(void);
int distrib_shutdown(int unused);
void distrib_sleep(int milliseconds);
