// Helpers of the wrapper server tests: what the database holds, and how a
// server started by the daemon ended.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/db/esql.h"
#include "tests/platform_corba/services.h"

// The rows of a one-column query as the test's connection sees them after
// a commit, ";"-joined.

inline std::string test_rows(const char* query, esql_vars vars = {}) {
  esql_commit();
  esql_cursor cur;
  EXPECT_EQ(0, esql_open(cur, query, vars)) << esql_status.message;
  std::string out, v;
  while (esql_fetch(cur, {&v}) == 0) out += (out.empty() ? "" : ";") + v;
  esql_close(cur);
  return out;
}

// The exit status of the nth run (from 1) of a server that the daemon
// started, "" when it does not end within 30 s.
inline std::string test_serverEnd(const TestServices& svc, const std::string& server, size_t nth = 1) {
  std::regex ended(server + " \\(pid [0-9]+\\) ended with status ([0-9]+)");
  for (int k = 0; k < 1500; ++k) {
    std::string log = svc.daemonLog();
    std::vector<std::string> found;
    for (std::sregex_iterator it(log.begin(), log.end(), ended), end; it != end; ++it) found.push_back((*it)[1]);
    if (found.size() >= nth) return found[nth - 1];
    usleep(20000);
  }
  return "";
}
