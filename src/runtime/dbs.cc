/*
 * Opens, commits, rolls back and closes one database session through the esql layer. newopendbs
 * connects and sets dbs_open; failures are reported through dbs_sql_error, which rolls back and
 * prints the statement and message. In DBS_DISTRIBUTED mode begin, commit and abort go to the
 * distrib_ta functions where these are linked, and open and close return without touching the
 * database.
 */
#include "runtime/dbs.h"

#include <cstdio>

#include "platform/db/esql.h"
#include "platform/db/settings.h"

int dbs_open = 0;
int communication_mode = 0;
std::string err_fctname;
std::string DBS_UserID;
std::string DBS_Passwd;

// The transaction glue is a library of its own; these are called only in
// DBS_DISTRIBUTED mode, which nothing sets, so a program without the glue
// still links.
int distrib_ta_begin(void) __attribute__((weak));
int distrib_ta_commit(void) __attribute__((weak));
int distrib_ta_abort(void) __attribute__((weak));

static const char DBS_OPEN_NAME[] = "int dbs_open_dbs(void)";
static const char DBS_ERROR_40010[] =
    "ERROR 40010 *** Called in %s with sqlca.sqlcode=%d and sqlca.sqlerrm.sqlerrmc=\"%s\" \t\tand "
    "oraca.orastxt.orastxtc=\"%s\"\n";
static const int DBS_ATTEMPTS = 5;

int dbs_open_dbs(void) { return newopendbs(); }

int newopendbs(void) {
  err_fctname = DBS_OPEN_NAME;
  if (dbs_open || communication_mode == DBS_DISTRIBUTED) return 0;
  esql_settings_t account = esql_read_settings();
  DBS_UserID = account.user;
  DBS_Passwd = account.password;
  int rc = 1;
  // Tries again at once, up to five times, with a report for each failure: two failures and then a
  // success call dbs_sql_error twice and return 0.
  for (int attempt = 0; attempt < DBS_ATTEMPTS && rc != 0; ++attempt) {
    rc = esql_connect_settings(account);
    if (rc != 0) dbs_sql_error();
  }
  // Overwritten only after the loop, since each attempt connects with account.
  account.password.assign(account.password.size(), '\0');
  DBS_Passwd.assign(DBS_Passwd.size(), '\0');
  DBS_Passwd.clear();
  if (rc != 0) return 1;
  dbs_open = 1;
  return 0;
}

void dbs_close_dbs(void) {
  if (communication_mode == DBS_DISTRIBUTED) return;
  if (esql_commit_release() < 0) dbs_sql_error();
}

void dbs_begin(void) {
  // A weak function that was not linked has a null address, hence the test before the call.
  if (communication_mode == DBS_DISTRIBUTED && distrib_ta_begin) distrib_ta_begin();
}

void dbs_commit(void) {
  if (communication_mode == DBS_DISTRIBUTED) {
    if (distrib_ta_commit) distrib_ta_commit();
    return;
  }
  if (esql_commit() < 0) dbs_sql_error();
}

void dbs_abort(void) {
  if (communication_mode == DBS_DISTRIBUTED) {
    if (distrib_ta_abort) distrib_ta_abort();
    return;
  }
  dbs_sql_error();
}

void dbs_sql_error(void) {
  // This status does not count as a failure: nothing is printed or rolled back.
  if (esql_status.code == ESQL_NULLFETCH) return;
  // Taken before the rollback, which sets a status of its own.
  long code = esql_status.code;
  std::string message = esql_status.message;
  std::string statement = esql_status.statement;
  esql_rollback();
  std::printf(DBS_ERROR_40010, err_fctname.c_str(), static_cast<int>(code), message.c_str(), statement.c_str());
  std::fflush(stdout);
}

// Rolls back without a message and whatever the status, unlike dbs_sql_error.
void dbs_error_handler(void) { esql_rollback(); }
