// The engine's database connection: opened with retries, commit, abort,
// close, and the SQL error handler that every database routine calls.
#ifndef WF_RUNTIME_DBS_H
#define WF_RUNTIME_DBS_H

#include <string>

// Transaction mode that routes begin, commit and abort to the transaction
// glue and suppresses the connection; nothing in this system sets it.
enum { DBS_DISTRIBUTED = 100 };

extern int dbs_open;                // 1 once a connection was made; never cleared
extern int communication_mode;      // 0, or DBS_DISTRIBUTED
extern std::string err_fctname;     // database routine at work, named in the error report
extern std::string DBS_UserID;      // account of the connect, from the settings
extern std::string DBS_Passwd;      // held only while connecting

int dbs_open_dbs(void);   // newopendbs()
int newopendbs(void);     // 0 connected (or nothing to do), 1 all five attempts failed
void dbs_close_dbs(void); // COMMIT WORK RELEASE
void dbs_begin(void);
void dbs_commit(void);    // COMMIT WORK; an error goes to dbs_sql_error
void dbs_abort(void);     // dbs_sql_error(): roll back and report
void dbs_sql_error(void); // roll back and print "ERROR 40010" (nothing for -1405)
void dbs_error_handler(void);  // ROLLBACK WORK only

#endif
