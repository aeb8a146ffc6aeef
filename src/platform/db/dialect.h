// Translation of the system's SQL into the database's own (inside the layer).
#ifndef WF_PLATFORM_DB_DIALECT_H
#define WF_PLATFORM_DB_DIALECT_H

#include <string>
#include <vector>

enum esql_dialect { ESQL_SQLITE, ESQL_PG };

struct esql_placeholder {
  std::string name;
  bool into = false;   // a variable of a SELECT's INTO list
};

struct esql_stmt {
  enum kind_t { READ, WRITE, BLOCK } kind = WRITE;
  std::string sql;                     // READ/WRITE: text for the database
  std::vector<esql_placeholder> ph;    // in text order; input ones renamed :h1, :h2 ...
  std::size_t n_into = 0;
  bool dml = false;                    // INSERT, UPDATE or DELETE: no row touched is 1403
  std::string error;                   // not empty: the statement cannot be translated
  std::vector<std::string> pieces;     // BLOCK: the body's statements
  std::vector<std::string> names;      // BLOCK: distinct variable names, first appearance first
};

esql_stmt esql_translate(const std::string &text, esql_dialect d);

// Splits at the ";" that end statements (not inside quotes, comments or
// PostgreSQL $$ texts); pieces are trimmed, empty ones dropped.
std::vector<std::string> esql_split(const std::string &text);

#endif
