// The rows of a one-column query as the test's connection sees them after
// a commit, ";"-joined.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/db/esql.h"

inline std::string test_rows(const char* query, esql_vars vars = {}) {
  esql_commit();
  esql_cursor cur;
  EXPECT_EQ(0, esql_open(cur, query, vars)) << esql_status.message;
  std::string out, v;
  while (esql_fetch(cur, {&v}) == 0) out += (out.empty() ? "" : ";") + v;
  esql_close(cur);
  return out;
}
