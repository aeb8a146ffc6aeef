// Databases for tests: a SQLite file made from the schema in a temporary
// directory, or a throwaway PostgreSQL cluster on a loopback port.
#ifndef WF_TESTS_PLATFORM_DB_TESTDB_H
#define WF_TESTS_PLATFORM_DB_TESTDB_H

#include <gtest/gtest.h>

#include <string>

std::string testdb_mkdtemp(const char *prefix);
std::string testdb_read_file(const std::string &path);
// Applies db/<file> of the source tree to the database and commits; false
// when it cannot connect or the script fails.
bool testdb_apply_schema(const std::string &connect, const char *user, const char *file);

// A PostgreSQL cluster of its own: initdb (as the postgres user when root),
// started on 127.0.0.1 at a free port with its socket in its own directory.
// The cluster lives in parent, a directory of the caller's own (from
// testdb_mkdtemp).  Should this process end without stop() (a crash, a
// kill, a test timeout), a watcher process stops the cluster and removes
// parent.
struct testdb_pg {
  std::string dir, data, sock, port;
  bool running = false;
  testdb_pg() = default;
  testdb_pg(const testdb_pg &) = delete;
  testdb_pg &operator=(const testdb_pg &) = delete;
  ~testdb_pg() { stop(); }
  // false with the reason when no cluster can be started here.
  bool start(const std::string &parent, std::string *why);
  void stop();
  // Stops the server at once, as a crash would, and starts it again on the
  // same port; its clients' connections are gone.
  bool restart(std::string *why);
  std::string connect(const std::string &dbname = "postgres") const;

 private:
  void watch(const std::string &parent);
  int watch_fd = -1;  // write end of the watcher's pipe
  int watch_pid = -1;
  std::string opts_, log_;  // the server's options and log file
};

// A fresh database of its own in dir with the schema applied, connected
// and named in WF_DB_CONNECT and WF_DB_USER: SQLite, or PostgreSQL in
// *cluster when pg.  Skips or fails the calling test when PostgreSQL
// cannot start.
void testdb_open(bool pg, const std::string &dir, testdb_pg *cluster, std::string *connect, std::string *user);

// Connect string of a fresh database of the backend ("sqlite3" or
// "postgresql") with the schema applied, made in dir; user in *user.
// Skips or fails the test when PostgreSQL cannot start.
class DbTest : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool pg() const { return std::string(GetParam()) == "postgresql"; }
  std::string dir, connect, user;
  testdb_pg cluster;
};

// Name of the parameter for test names.
std::string testdb_name(const ::testing::TestParamInfo<const char *> &info);

#endif
