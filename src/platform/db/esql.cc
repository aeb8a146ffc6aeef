/*
 * Runs SQL over one SOCI session, SQLite or PostgreSQL, and leaves the outcome in esql_status. A
 * statement is translated through a cache, its host variables become cells, execute runs it, and
 * result cells are stored back into variables. The first writing statement opens a transaction
 * that lasts until a commit, a rollback or a new connect; a query opens none. The mutex is
 * recursive because entry points call one another, and the helpers in the unnamed namespace rely
 * on it being held. Exceptions from running statements and connecting end here as codes.
 */
#include "platform/db/esql.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <regex>
#include <unordered_map>
#include <vector>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "platform/db/dialect.h"
#include "platform/db/settings.h"

// One object for the whole process. The mutex is released when a call returns, so the status must
// be read before another call overwrites it.
esql_status_t esql_status;

// One value as the layer carries it between host variables and the database.
struct esql_cell {
  // k tells which of the members below counts. An empty text is carried as NUL, so a STR cell
  // holds at least one character.
  enum kind_t { NUL, INT, DBL, STR } k = NUL;
  long long i = 0;
  double d = 0;
  std::string s;
};
using esql_row = std::vector<esql_cell>;

// The complete result of an opened cursor, with its statement for the status of later fetches.
struct esql_rows {
  std::vector<esql_row> rows;
  std::string statement;
};

namespace {

std::recursive_mutex mu;
// Null means not connected.
std::unique_ptr<soci::session> sess;
esql_dialect dialect = ESQL_SQLITE;
bool in_tx = false;      // the database's transaction is open
bool tx_failed = false;  // PostgreSQL: a statement of the open transaction failed
std::string secret;      // the password of the connection, kept out of every message
int fail_connects = 0;
std::string fail_message;
// Shared pointers let a running block keep its statement even when translating one of its pieces
// empties the cache.
std::unordered_map<std::string, std::shared_ptr<const esql_stmt>> cache;

const char MSG_NOTFOUND[] = "no data found";
const char MSG_NULLFETCH[] = "fetched column value is NULL";
const char MSG_NOT_CONNECTED[] = "not logged on";
const char MASK[] = "********";

// Removes the password and any "password=..." of a connect string.
std::string scrub(std::string m) {
  if (!secret.empty())
    for (std::size_t p; (p = m.find(secret)) != std::string::npos;) m.replace(p, secret.size(), MASK);
  // The quoted form matters for a password that esql_connect had to escape: its text then differs
  // from secret and the search above does not find it. The value of password='a\'b' is masked as a
  // whole.
  static const std::regex kv("(password\\s*=\\s*)('([^'\\\\]|\\\\.)*'|[^\\s]+)", std::regex::icase);
  return std::regex_replace(m, kv, std::string("$1") + MASK);
}

void begin_status(const std::string &statement) {
  esql_status.code = 0;
  esql_status.message.clear();
  esql_status.statement = statement;
  esql_status.rows = 0;
}

// Where SOCI's echo of the statement and its bound values begins
// (" while preparing \"...\" with :h1=..."), or npos.
std::size_t soci_echo(const std::string &m) {
  static const char *const ops[] = {"preparing", "executing", "fetching data from", "binding parameters of",
                                    "getting the number of rows affected by"};
  std::size_t first = std::string::npos;
  for (const char *op : ops) {
    std::size_t at = m.find(std::string(" while ") + op + " \"");
    // npos is the largest value, so the smallest place found wins and a miss changes nothing.
    if (at < first) first = at;
  }
  return first;
}

// One line of text: the database's message without SOCI's echo of the
// statement and its bound values, which may be anybody's data.  The
// statement text of the status loses the password too.
int set_code(long code, const std::string &message) {
  // The code is also returned, so that callers can set the status and leave in one statement.
  esql_status.code = code;
  if (!secret.empty())
    for (std::size_t p; (p = esql_status.statement.find(secret)) != std::string::npos;)
      esql_status.statement.replace(p, secret.size(), MASK);
  std::string m = message;
  std::size_t echo = soci_echo(m);
  // Everything from the echo on is dropped, since the bound values follow the statement text.
  if (echo != std::string::npos) m.erase(echo);
  m = scrub(m);
  for (char &c : m)
    if (c == '\n' || c == '\r') c = ' ';
  while (!m.empty() && m.back() == ' ') m.pop_back();
  esql_status.message = m;
  return static_cast<int>(code);
}

std::string format_double(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  // Fifteen digits keep 0.1 as "0.1". Where they do not read back as the same number, as with
  // 1.0/3, seventeen do.
  if (std::strtod(buf, nullptr) != d) std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

esql_cell cell_of(const soci::row &r, std::size_t k) {
  esql_cell c;
  // This test comes before the reads, because SOCI throws when a NULL is read as a plain value.
  if (r.get_indicator(k) == soci::i_null) return c;
  switch (r.get_properties(k).get_data_type()) {
    case soci::dt_double: c.k = esql_cell::DBL; c.d = r.get<double>(k); break;
    case soci::dt_integer: c.k = esql_cell::INT; c.i = r.get<int>(k); break;
    case soci::dt_long_long: c.k = esql_cell::INT; c.i = r.get<long long>(k); break;
    case soci::dt_unsigned_long_long:
      c.k = esql_cell::INT;
      c.i = static_cast<long long>(r.get<unsigned long long>(k));
      break;
    case soci::dt_date: {
      std::tm t = r.get<std::tm>(k);
      char buf[32];
      // The same form as the text of SQLite's datetime(), so a date reads alike from both
      // databases.
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
      c.k = esql_cell::STR;
      c.s = buf;
      break;
    }
    default:
      c.s = r.get<std::string>(k);
      if (!c.s.empty()) c.k = esql_cell::STR;  // the empty text is NULL
      break;
  }
  return c;
}

// Runs a statement in the database's own SQL with the input values in
// placeholder order; a query's rows go to rows.  Sets the status on failure.
int run(const std::string &sql, const std::vector<esql_cell> &in, bool query,
        std::vector<esql_row> *rows, long long *affected) {
  try {
    soci::statement st(*sess);
    std::size_t n = in.size();
    // SOCI keeps references to the bound elements until the statement has run, so the vectors get
    // their full size here and must not grow afterwards.
    std::vector<long long> iv(n);
    std::vector<double> dv(n);
    std::vector<std::string> sv(n);
    std::vector<soci::indicator> ind(n, soci::i_ok);
    for (std::size_t k = 0; k < n; ++k) {
      switch (in[k].k) {
        case esql_cell::INT: iv[k] = in[k].i; st.exchange(soci::use(iv[k], ind[k])); break;
        case esql_cell::DBL: dv[k] = in[k].d; st.exchange(soci::use(dv[k], ind[k])); break;
        case esql_cell::STR: sv[k] = in[k].s; st.exchange(soci::use(sv[k], ind[k])); break;
        // A NULL has no type of its own and is bound as a text whose indicator says null.
        case esql_cell::NUL: ind[k] = soci::i_null; st.exchange(soci::use(sv[k], ind[k])); break;
      }
    }
    soci::row r;
    if (query) st.exchange(soci::into(r));
    st.alloc();
    st.prepare(sql, soci::details::st_one_time_query);
    st.define_and_bind();
    // With true, execute also fetches the first row and tells whether there was one. The loop
    // below therefore stores a row before it fetches the next.
    bool got = st.execute(true);
    if (query) {
      for (; got; got = st.fetch()) {
        esql_row row;
        for (std::size_t k = 0; k < r.size(); ++k) row.push_back(cell_of(r, k));
        rows->push_back(std::move(row));
      }
    } else if (affected) {
      *affected = st.get_affected_rows();
    }
    return 0;
  } catch (const std::exception &e) {
    // PostgreSQL refuses further statements in a transaction after a failure. The flag lets end_tx
    // report a later commit as failed.
    if (in_tx && dialect == ESQL_PG) tx_failed = true;
    return set_code(ESQL_ERROR, e.what());
  }
}

int run_plain(const std::string &sql) { return run(sql, {}, false, nullptr, nullptr); }

enum tx_op { TX_BEGIN, TX_COMMIT, TX_ROLLBACK };

// Prepared writing statements, kept per text and kinds of the values: the
// log manager sends the same few statements every step.  Queries are
// prepared each time (their rows are described anew).
struct prepared_t {
  // The statement refers to elements of the vectors below. Their sizes must stay as they were when
  // it was bound; later runs only assign new values.
  std::unique_ptr<soci::statement> st;
  std::vector<long long> iv;
  std::vector<double> dv;
  std::vector<std::string> sv;
  std::vector<soci::indicator> ind;
};
std::unordered_map<std::string, std::unique_ptr<prepared_t>> prepared;
const std::size_t PREPARED_MAX = 256;

void forget_prepared() { prepared.clear(); }  // before the session goes

int run_write(const std::string &sql, const std::vector<esql_cell> &in, long long *affected) {
  std::string key;
  key.reserve(in.size() + 1 + sql.size());
  // The kinds of the values are part of the key because the bound types are fixed at preparation.
  // An integer and a text give "13|insert ...", and the same statement with NULL for the text
  // gives "10|insert ...", a separate entry.
  for (const esql_cell &c : in) key += static_cast<char>('0' + c.k);
  key += '|';
  key += sql;
  try {
    auto it = prepared.find(key);
    if (it == prepared.end()) {
      // A full table is emptied at once instead of dropping the oldest entry. This has to happen
      // before the new statement is added.
      if (prepared.size() >= PREPARED_MAX) forget_prepared();
      auto p = std::make_unique<prepared_t>();
      std::size_t n = in.size();
      p->iv.resize(n);
      p->dv.resize(n);
      p->sv.resize(n);
      p->ind.assign(n, soci::i_ok);
      p->st = std::make_unique<soci::statement>(*sess);
      for (std::size_t k = 0; k < n; ++k) {
        if (in[k].k == esql_cell::INT) p->st->exchange(soci::use(p->iv[k], p->ind[k]));
        else if (in[k].k == esql_cell::DBL) p->st->exchange(soci::use(p->dv[k], p->ind[k]));
        else p->st->exchange(soci::use(p->sv[k], p->ind[k]));
      }
      p->st->alloc();
      p->st->prepare(sql, soci::details::st_repeatable_query);
      p->st->define_and_bind();
      it = prepared.emplace(key, std::move(p)).first;
    }
    prepared_t &p = *it->second;
    // The values go into the places bound at preparation, from which the next execute reads them.
    for (std::size_t k = 0; k < in.size(); ++k) {
      p.ind[k] = soci::i_ok;
      switch (in[k].k) {
        case esql_cell::INT: p.iv[k] = in[k].i; break;
        case esql_cell::DBL: p.dv[k] = in[k].d; break;
        case esql_cell::STR: p.sv[k] = in[k].s; break;
        case esql_cell::NUL: p.ind[k] = soci::i_null; break;
      }
    }
    p.st->execute(true);
    *affected = p.st->get_affected_rows();
    return 0;
  } catch (const std::exception &e) {
    std::string m = e.what();
    try {
      prepared.erase(key);  // prepared anew next time
    } catch (const std::exception &) {
    }
    if (in_tx && dialect == ESQL_PG) tx_failed = true;
    return set_code(ESQL_ERROR, m);
  }
}

// Transaction ends go straight to the connection.  SQLite begins IMMEDIATE:
// the write lock now, waiting on the busy timeout, rather than a failure
// when a read lock is upgraded later; that statement is kept prepared.
int tx(tx_op op) {
  if (op == TX_BEGIN && dialect == ESQL_SQLITE) {
    long long none = 0;
    return run_write("BEGIN IMMEDIATE", {}, &none);
  }
  try {
    if (op == TX_BEGIN) sess->begin();
    else if (op == TX_COMMIT) sess->commit();
    else sess->rollback();
    return 0;
  } catch (const std::exception &e) {
    return set_code(ESQL_ERROR, e.what());
  }
}

// The write transaction, taken at the first writing statement.
int begin_write() {
  // Later writing statements join the open transaction.
  if (in_tx) return 0;
  int rc = tx(TX_BEGIN);
  if (rc == 0) {
    in_tx = true;
    tx_failed = false;
  }
  return rc;
}

int end_tx(bool commit) {
  // With no transaction open, a commit or rollback succeeds without asking the database.
  if (!in_tx) return 0;
  // PostgreSQL answers COMMIT in a failed transaction with a rollback and no error. The caller
  // would take the work as stored, so the rollback is made here and reported as an error.
  if (commit && tx_failed) {
    tx(TX_ROLLBACK);
    in_tx = tx_failed = false;
    return set_code(ESQL_ERROR, "transaction rolled back: a statement of it had failed");
  }
  int rc = tx(commit ? TX_COMMIT : TX_ROLLBACK);
  if (rc != 0 && commit) {
    // The rollback may set a status of its own, so the commit's code and message are saved and put
    // back after it.
    long code = esql_status.code;
    std::string m = esql_status.message;
    tx(TX_ROLLBACK);
    set_code(code, m);
  }
  // The flags are cleared on failure too, so the next writing statement begins a new transaction.
  in_tx = tx_failed = false;
  return rc;
}

std::shared_ptr<const esql_stmt> translated(const std::string &sql) {
  // The letter keeps translations for the two databases apart.
  std::string key = (dialect == ESQL_PG ? "P" : "S") + sql;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  if (cache.size() > 10000) cache.clear();
  auto st = std::make_shared<const esql_stmt>(esql_translate(sql, dialect));
  cache.emplace(key, st);
  return st;
}

// A host variable's current value.
esql_cell cell_from_var(const esql_var &v) {
  esql_cell c;
  // A negative indicator means NULL, whatever the variable holds.
  if (v.ind && *v.ind < 0) return c;
  switch (v.type) {
    case esql_var::NUL: return c;
    case esql_var::INT:
      // A variable given by pointer is read now; one given by value carries the value in itself.
      c.k = esql_cell::INT; c.i = v.ptr ? *static_cast<int *>(v.ptr) : v.ival; return c;
    case esql_var::LONG:
      c.k = esql_cell::INT; c.i = v.ptr ? *static_cast<long *>(v.ptr) : v.ival; return c;
    case esql_var::LLONG:
      c.k = esql_cell::INT; c.i = v.ptr ? *static_cast<long long *>(v.ptr) : v.ival; return c;
    case esql_var::DOUBLE:
      c.k = esql_cell::DBL; c.d = v.ptr ? *static_cast<double *>(v.ptr) : v.dval; return c;
    case esql_var::STRING: c.s = v.ptr ? *static_cast<std::string *>(v.ptr) : *v.strval; break;
    case esql_var::CHARS: {  // a full buffer needs no terminator
      const char *p = static_cast<char *>(v.ptr);
      c.s.assign(p, strnlen(p, v.size));
      break;
    }
    case esql_var::CSTR: c.s = v.sval ? v.sval : ""; break;
  }
  if (!c.s.empty()) c.k = esql_cell::STR;  // the empty text is NULL
  return c;
}

bool parse_ll(const std::string &s, long long *out) {
  // strtoll reports overflow only through errno and does not clear it on success. "42  " is
  // accepted; "", "4x" and a number beyond long long are not.
  errno = 0;
  char *end;
  *out = std::strtoll(s.c_str(), &end, 10);
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  return errno == 0 && end != s.c_str() && *end == 0;
}

bool parse_d(const std::string &s, double *out) {
  char *end;
  *out = std::strtod(s.c_str(), &end);
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  return end != s.c_str() && *end == 0;
}

// Stores a value into an output variable: 0, or the code of the trouble.
long put_var(const esql_var &v, const esql_cell &c) {
  if (!v.ptr) return set_code(ESQL_ERROR, "a value cannot receive a column; pass a pointer");
  if (c.k == esql_cell::NUL) {
    // Without an indicator a NULL cannot be told to the caller, so the code is returned and finish
    // adds its message. The variable keeps its old value with or without an indicator.
    if (!v.ind) return ESQL_NULLFETCH;
    *v.ind = -1;
    return 0;
  }
  if (v.ind) *v.ind = 0;
  long long ll = 0;
  double d = 0;
  switch (v.type) {
    case esql_var::INT:
    case esql_var::LONG:
    case esql_var::LLONG:
      // Text is tried as an integer first, so that long numbers keep all their digits. Failing
      // that it is read as a floating value and cut toward zero: "12.7" gives 12 and "-12.7" gives
      // -12.
      if (c.k == esql_cell::INT) ll = c.i;
      else if (c.k == esql_cell::DBL) ll = static_cast<long long>(c.d);
      else if (!parse_ll(c.s, &ll)) {
        if (!parse_d(c.s, &d)) return set_code(ESQL_INVALID_NUMBER, "invalid number: " + c.s);
        ll = static_cast<long long>(d);
      }
      if (v.type == esql_var::INT) *static_cast<int *>(v.ptr) = static_cast<int>(ll);
      else if (v.type == esql_var::LONG) *static_cast<long *>(v.ptr) = static_cast<long>(ll);
      else *static_cast<long long *>(v.ptr) = ll;
      return 0;
    case esql_var::DOUBLE:
      if (c.k == esql_cell::INT) d = static_cast<double>(c.i);
      else if (c.k == esql_cell::DBL) d = c.d;
      else if (!parse_d(c.s, &d)) return set_code(ESQL_INVALID_NUMBER, "invalid number: " + c.s);
      *static_cast<double *>(v.ptr) = d;
      return 0;
    default: break;
  }
  std::string s = c.k == esql_cell::STR ? c.s : c.k == esql_cell::INT ? std::to_string(c.i) : format_double(c.d);
  if (v.type == esql_var::STRING) {
    *static_cast<std::string *>(v.ptr) = s;
  } else if (v.type == esql_var::CHARS && v.size > 0) {
    // One byte is kept for the terminator. "abcdefg" in a buffer of 5 is stored as "abcd", and the
    // indicator gets the full length 7, at most 32767.
    std::size_t n = s.size() < v.size - 1 ? s.size() : v.size - 1;
    s.copy(static_cast<char *>(v.ptr), n);
    static_cast<char *>(v.ptr)[n] = 0;
    if (v.ind && n < s.size()) *v.ind = static_cast<short>(s.size() > 32767 ? 32767 : s.size());
  }
  return 0;
}

// Fills variables from a row; keeps going after a NULL without indicator.
long put_row(const esql_var *vars, std::size_t n, const esql_row &row) {
  // Fewer variables than columns are accepted; the remaining columns are ignored.
  if (n > row.size()) return set_code(ESQL_NOT_IN_SELECT, "more host variables than columns");
  long rc = 0;
  for (std::size_t k = 0; k < n; ++k) {
    long r = put_var(vars[k], row[k]);
    // The first trouble decides the code, but later variables are still filled.
    if (r != 0 && rc == 0) rc = r;
  }
  return rc;
}

// put_var returns the code for a fetched NULL without a message, and callers pass the code for no
// data the same way. Their messages are set here, at the end, after all variables have been
// handled.
int finish(long code) {
  if (code == ESQL_NOTFOUND) return set_code(code, MSG_NOTFOUND);
  if (code == ESQL_NULLFETCH) return set_code(code, MSG_NULLFETCH);
  return static_cast<int>(code);  // other codes have set their message
}

// Executes a translated single statement.  rows receives a query's rows.
int execute(const esql_stmt &st, const std::vector<esql_cell> &in, std::vector<esql_row> &rows,
            long long &affected) {
  if (st.kind == esql_stmt::WRITE) {
    // The transaction must be open before the statement runs, or a later rollback would not cover
    // it.
    int rc = begin_write();
    if (rc) return rc;
  }
  affected = 0;
  int rc = st.kind == esql_stmt::READ ? run(st.sql, in, true, &rows, &affected)
                                      : run_write(st.sql, in, &affected);
  if (rc) return rc;
  // For a query the count is the number of rows read.
  if (st.kind == esql_stmt::READ) affected = static_cast<long long>(rows.size());
  esql_status.rows = affected;
  return 0;
}

bool check_ready(const esql_stmt &st) {
  if (!sess) return set_code(ESQL_NOT_CONNECTED, MSG_NOT_CONNECTED), false;
  if (!st.error.empty()) return set_code(ESQL_ERROR, st.error), false;
  return true;
}

// Values are matched to placeholders by position alone, so a differing count has to stop the call
// before anything is bound.
bool check_count(std::size_t placeholders, std::size_t vars) {
  if (placeholders == vars) return true;
  set_code(ESQL_NOT_BOUND, "the statement has " + std::to_string(placeholders) +
                               " host variables, the call gives " + std::to_string(vars));
  return false;
}

// ---- anonymous blocks

esql_cell literal(const std::string &t, const std::map<std::string, esql_cell> &locals, bool *ok) {
  static const std::regex integer("^[+-]?[0-9]+$");
  static const std::regex real("^[+-]?([0-9]+\\.[0-9]*|\\.[0-9]+|[0-9]+)([eE][+-]?[0-9]+)?$");
  esql_cell c;
  *ok = true;
  // The order matters, because the pattern for real numbers also matches integers: "5" becomes
  // INT, "5.0" and "5e0" become DBL.
  if (std::regex_match(t, integer)) {
    c.k = esql_cell::INT;
    c.i = std::strtoll(t.c_str(), nullptr, 10);
  } else if (std::regex_match(t, real)) {
    c.k = esql_cell::DBL;
    c.d = std::strtod(t.c_str(), nullptr);
  } else if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    // The outer quotes are left out and a doubled quote is copied once: 'it''s' gives it's.
    for (std::size_t k = 1; k + 1 < t.size(); ++k) {
      c.s += t[k];
      if (t[k] == '\'') ++k;
    }
    if (!c.s.empty()) c.k = esql_cell::STR;
  } else if (t.size() > 1 && t[0] == ':' && locals.count(t.substr(1))) {
    // The name of a block variable yields its current cell, NULL included.
    c = locals.at(t.substr(1));
  } else if (!(t.size() == 4 && (t == "NULL" || t == "null"))) {
    *ok = false;
  }
  return c;
}

// Interprets a block piece by piece on copies of the host variables. The variables are written
// only after the last piece, so a piece that fails leaves them unchanged. What earlier pieces
// wrote to the database stays in the open transaction, for the caller to commit or roll back.
int run_block(const esql_stmt &b, const esql_var *vars, std::size_t nvars) {
  // Pieces are cut only at semicolons, so the first statement after THEN is in the same piece as
  // the IF; the third group holds it.
  static const std::regex if_re("^IF\\s+:(\\w+)\\s+IS\\s+(NOT\\s+)?NULL\\s+THEN\\b\\s*([\\s\\S]*)$",
                                std::regex::icase);
  static const std::regex end_if_re("^END\\s+IF$", std::regex::icase);
  static const std::regex assign_re("^:(\\w+)\\s*:=\\s*([\\s\\S]+?)\\s*$");
  if (!check_count(b.names.size(), nvars)) return static_cast<int>(esql_status.code);
  std::map<std::string, esql_cell> locals;
  for (std::size_t k = 0; k < nvars; ++k) locals[b.names[k]] = cell_from_var(vars[k]);
  int rc = begin_write();
  if (rc) return rc;
  bool skipping = false, in_if = false;
  long long touched = 0;
  for (const std::string &piece : b.pieces) {
    std::string p = piece;
    std::smatch m;
    // skipping means inside an IF that was not taken, in_if inside one that was. END IF ends
    // either state.
    if (skipping || in_if) {
      if (std::regex_match(p, end_if_re)) {
        skipping = in_if = false;
        continue;
      }
      // Pieces of a branch not taken are neither translated nor tested, except for END IF.
      if (skipping) continue;
    }
    if (std::regex_match(p, m, if_re)) {
      if (in_if) return set_code(ESQL_ERROR, "nested IF in a block is not supported");
      bool is_null = locals[m[1].str()].k == esql_cell::NUL;
      // With :id holding 5, "IF :id IS NOT NULL" is taken and "IF :id IS NULL" is not.
      bool taken = m[2].matched ? !is_null : is_null;
      skipping = !taken;
      in_if = taken;
      p = m[3].str();
      if (p.empty() || skipping) continue;
    }
    // Assignments are worked out here and do not reach the database.
    if (std::regex_match(p, m, assign_re)) {
      bool ok;
      esql_cell c = literal(m[2].str(), locals, &ok);
      if (!ok) return set_code(ESQL_ERROR, "unsupported expression in a block: " + m[2].str());
      locals[m[1].str()] = c;
      continue;
    }
    auto st = translated(p);
    if (st->kind == esql_stmt::BLOCK) return set_code(ESQL_ERROR, "nested block");
    if (!st->error.empty()) return set_code(ESQL_ERROR, st->error);
    std::vector<esql_cell> in;
    // Values are looked up by name in the copies, so a piece sees what earlier assignments and
    // SELECT INTO pieces have stored.
    for (const esql_placeholder &ph : st->ph)
      if (!ph.into) in.push_back(locals[ph.name]);
    std::vector<esql_row> rows;
    long long affected = 0;
    rc = execute(*st, in, rows, affected);
    if (rc) return rc;
    // Only writing pieces add to the row count of the block.
    touched += st->kind == esql_stmt::WRITE ? affected : 0;
    if (st->n_into > 0) {
      // A SELECT INTO without a row ends the block, while an UPDATE or DELETE that touches nothing
      // lets it go on.
      if (rows.empty()) return finish(ESQL_NOTFOUND);
      if (rows.size() > 1) return set_code(ESQL_TOO_MANY_ROWS, "SELECT INTO returns too many rows");
      if (rows[0].size() < st->n_into) return set_code(ESQL_NOT_IN_SELECT, "more INTO variables than columns");
      // Columns go to the INTO variables from left to right.
      std::size_t col = 0;
      for (const esql_placeholder &ph : st->ph)
        if (ph.into) locals[ph.name] = rows[0][col++];
    }
  }
  if (skipping || in_if) return set_code(ESQL_ERROR, "IF without END IF in a block");
  long code = 0;
  for (std::size_t k = 0; k < nvars; ++k) {
    // A variable given by value serves only as input.
    if (!vars[k].ptr) continue;
    long r = put_var(vars[k], locals[b.names[k]]);
    if (r != 0 && code == 0) code = r;
  }
  esql_status.rows = touched;
  return finish(code);
}

}  // namespace

// ---- connection

int esql_connect(const std::string &connect, const std::string &user, const std::string &password) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (sess) {
    // Open work is rolled back first. The prepared statements then go before the session, because
    // they were made from it.
    end_tx(false);
    forget_prepared();
    sess.reset();
  }
  begin_status("CONNECT");
  // Set before the attempt, so that the message of a failed connect is masked too.
  secret = password;
  in_tx = tx_failed = false;
  cache.clear();
  // Each attempt uses up one of the failures asked for by esql_fail_connects, before a database is
  // contacted.
  if (fail_connects > 0) {
    --fail_connects;
    return set_code(ESQL_ERROR, fail_message);
  }
  std::size_t sep = connect.find("://");
  std::string kind = sep == std::string::npos ? "" : connect.substr(0, sep);
  std::string params = sep == std::string::npos ? connect : connect.substr(sep + 3);
  try {
    if (kind == "sqlite3") {
      // The busy timeout lets a statement wait up to five seconds for another connection's lock
      // instead of failing at once.
      if (params.find("timeout=") == std::string::npos) params += " timeout=5";
      sess = std::make_unique<soci::session>(*soci::factory_sqlite3(), params);
      dialect = ESQL_SQLITE;
      try {
        *sess << "PRAGMA journal_mode=WAL";
      } catch (const std::exception &) {
        // Stays in its journal mode; the schema command sets WAL once for good.
      }
    } else if (kind == "postgresql") {
      // Quotes a value by libpq's rules, so that blanks, quotes and backslashes in it do not end
      // the parameter: it's becomes 'it\'s'.
      auto quote = [](const std::string &v) {
        std::string q = "'";
        for (char c : v) {
          if (c == '\'' || c == '\\') q += '\\';
          q += c;
        }
        return q + "'";
      };
      if (!user.empty()) params += " user=" + quote(user);
      if (!password.empty()) params += " password=" + quote(password);
      sess = std::make_unique<soci::session>(*soci::factory_postgresql(), params);
      dialect = ESQL_PG;
    } else {
      return set_code(ESQL_ERROR, "unknown database in connect string (sqlite3:// or postgresql://)");
    }
  } catch (const std::exception &e) {
    sess.reset();
    return set_code(ESQL_ERROR, e.what());
  }
  return 0;
}

int esql_connect_default() { return esql_connect_settings(esql_read_settings()); }

// A database that lacks the system's tables fails the connect with one
// message that says how to make them, rather than a failure of every
// statement after it.  A SQLite file that is not there is not made here.
int esql_connect_settings(const esql_settings_t &s) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (!s.password_error.empty()) {
    begin_status("CONNECT");
    return set_code(ESQL_ERROR, s.password_error);
  }
  // The directory is made only for the default database; with a connect string of the user's own
  // it has to exist.
  if (s.connect_is_default) esql_make_dir(s.data_dir);
  std::string file = esql_sqlite_file(s.connect);
  // Opening a SQLite file that is not there would create an empty one, so the test comes before
  // the connect.
  bool missing = !file.empty() && file != ":memory:" && access(file.c_str(), F_OK) != 0;
  if (!missing) {
    int rc = esql_connect(s.connect, s.user, s.password);
    if (rc != 0) return rc;
    // The probe asks for no data, yet it fails when the table does not exist. It runs outside a
    // transaction and leaves none open.
    if (run_plain("select count(*) from WFENGINE where 1 = 0") == 0) return 0;
    forget_prepared();
    // The session is closed after a failed probe, so that esql_connected does not report a
    // database that cannot be used.
    sess.reset();
    // Another failure of the probe, such as a missing right, is its own.
    const std::string &m = esql_status.message;
    // The first wording is SQLite's, the second PostgreSQL's.
    if (m.find("no such table") == std::string::npos && m.find("does not exist") == std::string::npos)
      return static_cast<int>(esql_status.code);
  }
  begin_status("CONNECT");
  // For a missing file esql_connect has not run, so the password to mask is set here.
  secret = s.password;
  return set_code(ESQL_ERROR, "the database " + esql_database_name(s.connect) +
                                  " has no tables of the workflow system; make them with: wf_dbschema " +
                                  esql_schema_file(s.connect));
}

bool esql_connected() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  return sess != nullptr;
}

// The name is known only while connected, so ask before a release: wf_dbschema does so ahead of
// its final commit.
const char *esql_backend() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (!sess) return "";
  return dialect == ESQL_PG ? "postgresql" : "sqlite3";
}

// SOCI's library exports no type information for its backend, so the
// sanitizer's check of the cast below cannot link.
__attribute__((no_sanitize("vptr"))) bool esql_link_lost() {
  std::lock_guard<std::recursive_mutex> lock(mu);
  // SQLite has no server link to lose. Without a session the answer is false as well.
  if (!sess || dialect != ESQL_PG) return false;
  // The PostgreSQL dialect is only ever set with that backend.
  auto *be = static_cast<soci::postgresql_session_backend *>(sess->get_backend());
  if (!be || !be->conn_) return true;
  // Reads what the server sent meanwhile: a server going down first sends
  // its last message, then closes; reading on past it finds the close.
  for (int i = 0; i < 3 && PQstatus(be->conn_) == CONNECTION_OK; ++i)
    if (!PQconsumeInput(be->conn_)) break;
  return PQstatus(be->conn_) != CONNECTION_OK;
}

// Makes the next n calls of esql_connect fail with this message; 0 ends it.
void esql_fail_connects(int n, const std::string &message) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  fail_connects = n;
  fail_message = message;
}

// ---- transactions

static int tx_end(const char *statement, bool commit, bool release) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  begin_status(statement);
  if (!sess) return set_code(ESQL_NOT_CONNECTED, MSG_NOT_CONNECTED);
  int rc = end_tx(commit);
  // The session is closed even when the commit failed; the result is still that of the commit.
  if (release) {
    forget_prepared();
    sess.reset();
  }
  return rc;
}

int esql_commit() { return tx_end("COMMIT WORK", true, false); }
int esql_rollback() { return tx_end("ROLLBACK WORK", false, false); }
int esql_commit_release() { return tx_end("COMMIT WORK RELEASE", true, true); }
int esql_rollback_release() { return tx_end("ROLLBACK WORK RELEASE", false, true); }

// ---- statements

int esql_exec(const char *sql, esql_vars vars) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  begin_status(sql);
  if (!sess) return set_code(ESQL_NOT_CONNECTED, MSG_NOT_CONNECTED);
  auto st = translated(sql);
  if (!check_ready(*st)) return static_cast<int>(esql_status.code);
  const esql_var *v = vars.begin();
  // A block binds by distinct name instead of by occurrence, so run_block makes its own check of
  // the count.
  if (st->kind == esql_stmt::BLOCK) return run_block(*st, v, vars.size());
  if (!check_count(st->ph.size(), vars.size())) return static_cast<int>(esql_status.code);
  std::vector<esql_cell> in;
  std::vector<esql_var> into;
  // The call gives its variables in text order, INTO ones included. For "select a into :x from t
  // where b = :y" x comes first and receives the column, and y is the only input.
  for (std::size_t k = 0; k < st->ph.size(); ++k) {
    if (st->ph[k].into) into.push_back(v[k]);
    else in.push_back(cell_from_var(v[k]));
  }
  std::vector<esql_row> rows;
  long long affected = 0;
  int rc = execute(*st, in, rows, affected);
  if (rc) return rc;
  // An INSERT, UPDATE or DELETE without a row reports no data found. Other writing statements,
  // such as CREATE TABLE, do not.
  if (st->dml && affected == 0) return finish(ESQL_NOTFOUND);
  if (st->n_into == 0) return 0;
  if (rows.empty()) return finish(ESQL_NOTFOUND);
  long code = put_row(into.data(), into.size(), rows[0]);
  // The first row has been stored even when there are more. A trouble in storing it takes
  // precedence over the surplus rows.
  if (code == 0 && rows.size() > 1) return set_code(ESQL_TOO_MANY_ROWS, "SELECT INTO returns too many rows");
  return finish(code);
}

// Sends the text as it stands, without translation, host variables or cache. It opens a
// transaction even for a query.
int esql_exec_direct(const std::string &sql) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  begin_status(sql);
  if (!sess) return set_code(ESQL_NOT_CONNECTED, MSG_NOT_CONNECTED);
  int rc = begin_write();
  if (rc) return rc;
  return run_plain(sql);
}

// Stops at the first statement that fails and leaves it in the status. The ones before it remain
// in the open transaction, and the caller has to commit or roll back.
int esql_exec_script(const std::string &text) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  for (const std::string &s : esql_split(text)) {
    int rc = esql_exec_direct(s);
    if (rc) return rc;
  }
  return 0;
}

// ---- cursors

int esql_open(esql_cursor &cur, const char *sql, esql_vars vars) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  begin_status(sql);
  // Reset before the first test, so a failed open leaves the cursor closed and not on its old
  // rows.
  cur.rows.reset();
  cur.next = 0;
  if (!sess) return set_code(ESQL_NOT_CONNECTED, MSG_NOT_CONNECTED);
  auto st = translated(sql);
  if (!check_ready(*st)) return static_cast<int>(esql_status.code);
  if (st->kind != esql_stmt::READ || st->n_into > 0)
    return set_code(ESQL_ERROR, "a cursor needs a query without INTO");
  if (!check_count(st->ph.size(), vars.size())) return static_cast<int>(esql_status.code);
  std::vector<esql_cell> in;
  for (const esql_var &v : vars) in.push_back(cell_from_var(v));
  // All rows are read at once. Fetches then need no database and go on working after a commit, at
  // the cost of memory for the whole result.
  auto rows = std::make_shared<esql_rows>();
  rows->statement = sql;
  long long affected = 0;
  int rc = execute(*st, in, rows->rows, affected);
  if (rc) return rc;
  // For a cursor the status counts the rows fetched so far, and none has been.
  esql_status.rows = 0;
  cur.rows = rows;
  return 0;
}

int esql_fetch(esql_cursor &cur, esql_vars vars) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  begin_status(cur.rows ? cur.rows->statement : "FETCH");
  if (!cur.rows) return set_code(ESQL_INVALID_CURSOR, "invalid cursor");
  // After three rows the fourth fetch reports no data found with a count of 3.
  esql_status.rows = static_cast<long long>(cur.next);
  if (cur.next >= cur.rows->rows.size()) return finish(ESQL_NOTFOUND);
  // The position moves on before the row is stored, so a row that fails to convert is not
  // delivered again.
  const esql_row &row = cur.rows->rows[cur.next++];
  esql_status.rows = static_cast<long long>(cur.next);
  return finish(put_row(vars.begin(), vars.size(), row));
}

// Closing works without a session and on a cursor that is already closed.
int esql_close(esql_cursor &cur) {
  std::lock_guard<std::recursive_mutex> lock(mu);
  begin_status(cur.rows ? cur.rows->statement : "CLOSE");
  cur.rows.reset();
  cur.next = 0;
  return 0;
}
