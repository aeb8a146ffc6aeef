// The activation daemon's state: the implementation repository and the
// servers it runs, kept in one file of its state directory so that a
// restarted daemon finds the servers of its earlier run. Also the settings
// a registration carries and the tokens that guard the daemon.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct actd_Registration {
  std::string pattern;            // a server name or a glob pattern
  std::vector<std::string> argv;  // the command line that starts the server
  // Recorded at registration: the server's settings (NAME=VALUE) and working
  // directory. An entry written before registrations carried them has none.
  bool ownSettings = false;
  std::vector<std::string> env;
  std::string workdir;
};

// A name that its pattern does not start. pid 0: until the name is added or
// removed again; else while that process, which removed its own name, runs.
struct actd_Exclusion {
  std::string server;
  long pid = 0;
  long long startTime = 0;
};

struct actd_Running {
  std::string server;
  std::string pattern;      // the registration it was started for
  long pid = 0;
  long long startTime = 0;  // the process's start time, so a reused pid is not taken for it
  std::string token;        // handed to the process at its start; its ready report carries it
  std::vector<std::pair<std::string, std::string>> objects;  // marker, stringified reference
};

struct actd_State {
  std::vector<actd_Registration> regs;
  std::vector<actd_Exclusion> excluded;
  std::vector<actd_Running> running;
};

// Reads DIR/state; a missing file is an empty state. false and a message on a broken file.
bool actd_load(const std::string& dir, actd_State& st, std::string& err);
// Writes DIR/state (readable by its owner only) through a temporary file and a rename.
bool actd_save(const std::string& dir, const actd_State& st, std::string& err);

// The registration that starts a server name: none while the name's own
// server has removed it; else an exact one; else none when the name is
// excluded; else the first pattern that matches.
const actd_Registration* actd_lookup(const actd_State& st, const std::string& server);
// Adds or replaces the registration of a name or pattern; lifts exclusions of that name.
void actd_add(actd_State& st, const actd_Registration& reg);
// The operator's removal: the exact registration of the name (a covering
// pattern then no longer starts it), else the name's exclusion, else a new
// exclusion of a name that a pattern covers. false when nothing matched.
bool actd_remove(actd_State& st, const std::string& server);
// A running server removes its own name: excluded while that process runs.
// true when the name was registered.
bool actd_removeSelf(actd_State& st, const actd_Running& self);

actd_Running* actd_findRunning(actd_State& st, const std::string& server);
// Forgets a process, with the exclusion it made.
void actd_dropRunning(actd_State& st, long pid);
// Processes running for a registration.
int actd_countRunning(const actd_State& st, const std::string& pattern);

// The peer of a connection (omniORB's "giop:tcp:HOST:PORT") is on this
// machine: a loopback address, or the address the connection came in on.
bool actd_samehost(const std::string& peer, const std::string& mine);

// The start time of a process (clock ticks since boot), -1 when it does not exist.
long long actd_procStartTime(long pid);
// The process still exists and is the one recorded.
bool actd_alive(long pid, long long startTime);
bool actd_alive(const actd_Running& r);

// A setting that holds a secret: never recorded, never handed to a server.
bool actd_isSecret(const std::string& name);
// The settings of a registering shell that a server needs: the system's own
// variables and every WF_ setting, less secrets and what the daemon hands over.
std::vector<std::string> actd_shellSettings(char** env);
// The environment of a started server: for a registration with settings a
// few plain variables of the daemon's (PATH, HOME, locale, ...), then the
// registration's settings; for an older one the daemon's environment; never
// a secret of the daemon's. Then the handed NAME=VALUE entries.
std::vector<std::string> actd_childEnv(const actd_Registration& reg, char** daemonEnv,
                                       const std::vector<std::string>& handed);
// A program path resolved against the registering shell's directory and PATH.
std::string actd_resolveProgram(const std::string& prog, const std::string& cwd, const char* path);

// 32 random hex digits.
std::string actd_newToken();
// Both tokens are set and equal; compares in constant time.
bool actd_tokenMatches(const std::string& given, const std::string& expected);
// DIR/token, the daemon's token, written readable by its owner only.
bool actd_writeToken(const std::string& dir, const std::string& token, std::string& err);
bool actd_readToken(const std::string& dir, std::string& token, std::string& err);
