// The activation daemon's state: the implementation repository and the
// servers it runs, kept in one file of its state directory so that a
// restarted daemon finds the servers of its earlier run.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct actd_Registration {
  std::string pattern;            // a server name or a glob pattern
  std::vector<std::string> argv;  // the command line that starts the server
};

struct actd_Running {
  std::string server;
  long pid = 0;
  long long startTime = 0;  // the process's start time, so a reused pid is not taken for it
  std::vector<std::pair<std::string, std::string>> objects;  // marker, stringified reference
};

struct actd_State {
  std::vector<actd_Registration> regs;
  std::vector<std::string> removed;  // names that a covering pattern no longer starts
  std::vector<actd_Running> running;
};

// Reads DIR/state; a missing file is an empty state. false and a message on a broken file.
bool actd_load(const std::string& dir, actd_State& st, std::string& err);
// Writes DIR/state through a temporary file and a rename.
bool actd_save(const std::string& dir, const actd_State& st, std::string& err);

// The registration that starts a server name: an exact one first, then the
// first pattern that matches, unless the name was removed.
const actd_Registration* actd_lookup(const actd_State& st, const std::string& server);
// Adds or replaces the registration of a name or pattern.
void actd_add(actd_State& st, const std::string& pattern, const std::vector<std::string>& argv);
// Removes the registration of a server name; true when the name was registered.
bool actd_remove(actd_State& st, const std::string& server);

actd_Running* actd_findRunning(actd_State& st, const std::string& server);
void actd_dropRunning(actd_State& st, long pid);

// The peer of a connection (omniORB's "giop:tcp:HOST:PORT") is on this
// machine: a loopback address, or the address the connection came in on.
bool actd_samehost(const std::string& peer, const std::string& mine);

// The start time of a process (clock ticks since boot), -1 when it does not exist.
long long actd_procStartTime(long pid);
// The process still exists and is the one recorded.
bool actd_alive(const actd_Running& r);
