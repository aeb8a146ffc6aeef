// Embedded-SQL runtime over SOCI (SQLite 3 or PostgreSQL).
//
// The system's SQL was written for an embedded-SQL runtime: one connection per
// process, a transaction that is always open, a status record after every
// statement, host variables bound by position, cursors.  This layer gives the
// same to the engine, the log manager, the wrapper servers and the tools.
//
// Statements are passed in the text the system sends ("select Status into :b0
// from WFC_Processes where ..."); the layer translates them for the database:
//  - Placeholders are ":name".  Each occurrence takes the next host variable
//    of the call, in text order (":b1" twice takes two variables).  A
//    placeholder directly followed by an indicator placeholder (":b0:b1")
//    takes one host variable: the esql_var carries its indicator.
//  - "select ... into :a, :b from ..." fills the INTO variables from the one
//    row; they come first in the call because they come first in the text.
//  - SYSDATE is the local date and time to the second; SYSDATE+n and
//    SYSDATE-n add or take n days (n a number).
//  - WORKFLOW_TYPE(type, instance, partition) builds the worklist's workflow
//    value.  Stored as the PostgreSQL composite type workflow_type
//    (wftype, wfid, pid integer), and in SQLite as the text of that
//    composite, "(7,20,1)", so a plain select of the column reads the same
//    text on both databases.
//  - An anonymous block "begin ... end ;" of SQL statements, assignments
//    ":v := literal" and "IF :v IS [NOT] NULL THEN ... END IF" runs in the
//    layer.  Its host variables are bound by name: one esql_var per distinct
//    name, in the order of first appearance; pointer variables get the values
//    the block leaves in them.
//  - The empty text is NULL: the literal '' in a statement, an empty input
//    string, and an empty text read back.
//
// Transactions.  A transaction is always open: it begins by itself after
// connect, commit and rollback.  The database's write transaction is taken at
// the first writing statement (anything but SELECT; BEGIN IMMEDIATE on
// SQLite); statements before it read what is committed at that moment, as in
// the original's read-committed transactions.  So read-only work holds no
// lock, and writers of one SQLite file queue on its busy timeout instead of
// failing.  A block counts as writing.  Writing statements are kept
// prepared per text, so the same statement sent again costs no parse.  On
// PostgreSQL a failed statement spoils the rest of the transaction (the
// next statements fail, commit rolls back); the system rolls back after
// every error (dbs_sql_error).
//
// Status.  Every call sets esql_status: code 0 done, ESQL_NOTFOUND (1403) no
// row (a select, a fetch past the end, an insert/update/delete that touched
// no row), ESQL_NULLFETCH (-1405) a NULL read into a variable without
// indicator (that variable keeps its value, the other columns are filled;
// with an indicator the indicator becomes -1), other negative codes for
// errors; with the message text and the statement text as the caller sent
// it.  No message or statement text of the status ever holds the account's
// password, and messages hold no bound values of SOCI's echo.
//
// Thread use: one connection per process; calls are serialised, the status
// is process-wide.
#ifndef WF_PLATFORM_DB_ESQL_H
#define WF_PLATFORM_DB_ESQL_H

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

// Status codes set by the layer itself (databases' errors are ESQL_ERROR).
enum {
  ESQL_OK = 0,
  ESQL_NOTFOUND = 1403,        // no row
  ESQL_ERROR = -1,             // an error of the database or of the statement
  ESQL_INVALID_CURSOR = -1001, // fetch from a cursor that is not open
  ESQL_NOT_IN_SELECT = -1007,  // more variables than columns
  ESQL_NOT_BOUND = -1008,      // host variables and placeholders differ in number
  ESQL_NOT_CONNECTED = -1012,  // no connection
  ESQL_NULLFETCH = -1405,      // NULL fetched into a variable without indicator
  ESQL_INVALID_NUMBER = -1722, // a text that is no number read into a number
  ESQL_TOO_MANY_ROWS = -2112,  // select into found more than one row (first row kept)
};

struct esql_status_t {
  long code = 0;
  std::string message;    // empty when code is 0
  std::string statement;  // the statement text as the caller sent it
  long long rows = 0;     // rows touched or fetched by the statement
};
extern esql_status_t esql_status;

// A host variable.  Values (numbers, texts) are inputs; pointers are
// variables that the layer fills where the statement reads into them, and
// whose current value it reads where the statement uses them as input.  The
// indicator, when given, is -1 for NULL (in both directions), 0 for a value,
// and the full length when a text was cut to fit a char buffer.
struct esql_var {
  enum type_t { INT, LONG, LLONG, DOUBLE, STRING, CHARS, CSTR, NUL };
  type_t type;
  void *ptr = nullptr;        // output variable, or null for a value
  std::size_t size = 0;       // CHARS: buffer size including the terminator
  short *ind = nullptr;
  long long ival = 0;
  double dval = 0;
  const char *sval = nullptr;
  const std::string *strval = nullptr;

  esql_var(int v) : type(LLONG), ival(v) {}
  esql_var(long v) : type(LLONG), ival(v) {}
  esql_var(long long v) : type(LLONG), ival(v) {}
  esql_var(double v) : type(DOUBLE), dval(v) {}
  esql_var(const char *v) : type(CSTR), sval(v) {}
  esql_var(const std::string &v) : type(STRING), strval(&v) {}
  esql_var(std::nullptr_t) : type(NUL) {}

  esql_var(int *p, short *i = nullptr) : type(INT), ptr(p), ind(i) {}
  esql_var(long *p, short *i = nullptr) : type(LONG), ptr(p), ind(i) {}
  esql_var(long long *p, short *i = nullptr) : type(LLONG), ptr(p), ind(i) {}
  esql_var(double *p, short *i = nullptr) : type(DOUBLE), ptr(p), ind(i) {}
  esql_var(std::string *p, short *i = nullptr) : type(STRING), ptr(p), ind(i) {}
  esql_var(char *buf, std::size_t n, short *i = nullptr) : type(CHARS), ptr(buf), size(n), ind(i) {}
};
using esql_vars = std::initializer_list<esql_var>;

// Connection.  The connect string is SOCI's ("sqlite3://db=FILE timeout=5",
// "postgresql://host=... port=... dbname=..."); user and password are added
// for PostgreSQL and ignored by SQLite.  SQLite is switched to WAL mode and
// gets a busy timeout of 5 s unless the string names one.  Statement text of
// the status: "CONNECT".  Connecting while connected closes the old
// connection first (its open transaction is rolled back).
int esql_connect(const std::string &connect, const std::string &user, const std::string &password);
// The same with the connect string and account of the settings (WF_DB_*,
// platform/db/settings.h); makes the data directory of the default SQLite
// file.  A password file that cannot be read fails the connect, and so does
// a database without the system's tables (a SQLite file that is not there
// yet among them): the message names the database and the schema command.
struct esql_settings_t;
int esql_connect_settings(const esql_settings_t &s);
int esql_connect_default();  // esql_connect_settings(esql_read_settings())
bool esql_connected();
const char *esql_backend();  // "sqlite3", "postgresql", or "" when not connected
// The server has closed the connection (a restarted or stopped PostgreSQL
// server), seen without a round trip; false for SQLite and while no
// connection is open.
bool esql_link_lost();

// Transaction ends; the next statement begins a new transaction.
int esql_commit();            // COMMIT WORK
int esql_rollback();          // ROLLBACK WORK
int esql_commit_release();    // COMMIT WORK RELEASE: commit, then disconnect
int esql_rollback_release();  // ROLLBACK WORK RELEASE

// One statement: insert, update, delete, select into, or an anonymous block.
int esql_exec(const char *sql, esql_vars vars = {});
// A statement in the database's own SQL, untranslated, without host
// variables (schema scripts, test set-up).
int esql_exec_direct(const std::string &sql);
// A script of such statements separated by ";" (comments and quoted texts,
// also PostgreSQL's $$...$$, may hold ";"); stops at the first failure.
// Does not commit.
int esql_exec_script(const std::string &text);

// Cursors.  Open runs the query and keeps its rows (the cursor sees the data
// as it was at open); fetch copies the next row into the variables, 1403
// after the last; close forgets the rows (closing a closed cursor is no
// error).
struct esql_rows;
struct esql_cursor {
  std::shared_ptr<esql_rows> rows;
  std::size_t next = 0;
};
int esql_open(esql_cursor &cur, const char *sql, esql_vars vars = {});
int esql_fetch(esql_cursor &cur, esql_vars vars);
int esql_close(esql_cursor &cur);

// Test aid: the next n connects fail with the given message (as a refusing
// database would report it) without reaching the database.
void esql_fail_connects(int n, const std::string &message);

#endif
