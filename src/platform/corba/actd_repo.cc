/*
 * Keeps an activation daemon's registrations, exclusions and running servers in memory, saves them
 * as tab-separated text records, and decides from them which registration starts a given server
 * name. Loading and saving convert between the file and actd_State; the add, remove and drop
 * functions change only that struct, so a change lasts beyond the process only after actd_save.
 * Name lookup ties the lists together, since an exclusion can hide a registration. The remaining
 * functions build a server's environment, resolve its program path, recognise local peers and live
 * processes, and make, store and compare tokens.
 */
#include "platform/corba/actd_repo.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

const char* const kStateFile = "/state";

// Tab separates fields and newline ends a record, so both must leave the text before it is
// written. The backslash is doubled so that splitFields can tell an escape from a literal
// backslash.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Undoes escape while splitting. The result has at least one field, so f[0] can be read without a
// check, and empty fields are kept: two tabs in a row yield an empty string between them.
std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      // Consumes the escaped character here, so a doubled backslash followed by t gives a
      // backslash and the letter t, not a tab. A lone backslash at the end of the line is kept by
      // the branch below.
      char n = line[++i];
      fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool writePrivate(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open counts only when the file is created; this narrows a leftover file too,
  // before any byte of the text goes in.
  bool ok = fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the text, so the loop goes on from done. A result of 0 counts
    // as failure, which also keeps the loop from spinning.
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that the descriptor is released after a failed write as
  // well, and an error reported by close fails the whole call.
  return close(fd) == 0 && ok;
}

}  // namespace

// Clears st first. After a failure st still holds the records read before the broken line, so a
// caller must heed the result.
bool actd_load(const std::string& dir, actd_State& st, std::string& err) {
  st = actd_State();
  std::ifstream in(dir + kStateFile);
  if (!in) return true;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (line.empty()) continue;
    std::vector<std::string> f = splitFields(line);
    // At least three fields means a pattern and a program, so a loaded registration has a
    // non-empty argv.
    if (f[0] == "reg" && f.size() >= 3) {
      actd_Registration r;
      r.pattern = f[1];
      r.argv.assign(f.begin() + 2, f.end());
      st.regs.push_back(r);
    } else if (f[0] == "regenv" && f.size() >= 3 && !st.regs.empty() && st.regs.back().pattern == f[1]) {
      // Settings belong to the registration read just before, which is why actd_save writes both
      // lines together. A line with a directory and no variables still sets ownSettings, which
      // keeps it apart from an entry without settings.
      actd_Registration& r = st.regs.back();
      r.ownSettings = true;
      r.workdir = f[2];
      r.env.assign(f.begin() + 3, f.end());
    } else if (f[0] == "removed" && f.size() == 2) {
      st.excluded.push_back({f[1], 0, 0});
    } else if (f[0] == "stopped" && f.size() == 4) {
      st.excluded.push_back({f[1], std::atol(f[2].c_str()), std::atoll(f[3].c_str())});
    } else if (f[0] == "run" && f.size() >= 4 && f.size() % 2 == 0) {
      // Written before a start carried its registration and token.
      actd_Running r;
      // Four fixed fields and then marker and reference pairs make the count even: one object
      // gives six fields.
      r.server = f[1];
      r.pid = std::atol(f[2].c_str());
      r.startTime = std::atoll(f[3].c_str());
      for (size_t i = 4; i + 1 < f.size(); i += 2) r.objects.emplace_back(f[i], f[i + 1]);
      // Works because actd_save puts registrations and exclusions ahead of running servers. If the
      // lookup finds none, the pattern stays empty; the token stays empty either way, and
      // actd_tokenMatches refuses an empty token.
      const actd_Registration* reg = actd_lookup(st, r.server);
      if (reg) r.pattern = reg->pattern;
      st.running.push_back(r);
    } else if (f[0] == "server" && f.size() >= 6 && f.size() % 2 == 0) {
      actd_Running r;
      r.server = f[1];
      r.pattern = f[2];
      r.pid = std::atol(f[3].c_str());
      r.startTime = std::atoll(f[4].c_str());
      r.token = f[5];
      for (size_t i = 6; i + 1 < f.size(); i += 2) r.objects.emplace_back(f[i], f[i + 1]);
      st.running.push_back(r);
    } else {
      err = dir + kStateFile + ":" + std::to_string(lineno) + ": unreadable line";
      return false;
    }
  }
  return true;
}

// The order of the sections matters to actd_load: regenv refers to the reg line above it, and a
// run line looks up registrations already read.
bool actd_save(const std::string& dir, const actd_State& st, std::string& err) {
  std::ostringstream out;
  for (const actd_Registration& r : st.regs) {
    out << "reg\t" << escape(r.pattern);
    for (const std::string& a : r.argv) out << '\t' << escape(a);
    out << '\n';
    if (r.ownSettings) {
      out << "regenv\t" << escape(r.pattern) << '\t' << escape(r.workdir);
      for (const std::string& e : r.env) out << '\t' << escape(e);
      out << '\n';
    }
  }
  for (const actd_Exclusion& x : st.excluded) {
    if (x.pid == 0) out << "removed\t" << escape(x.server) << '\n';
    else out << "stopped\t" << escape(x.server) << '\t' << x.pid << '\t' << x.startTime << '\n';
  }
  for (const actd_Running& r : st.running) {
    out << "server\t" << escape(r.server) << '\t' << escape(r.pattern) << '\t' << r.pid << '\t' << r.startTime
        << '\t' << escape(r.token);
    for (const auto& o : r.objects) out << '\t' << escape(o.first) << '\t' << escape(o.second);
    out << '\n';
  }
  std::string path = dir + kStateFile;
  // The temporary file sits in the same directory, so the rename stays within one file system and
  // replaces the old state in one step. If writing fails, the previous state file is untouched.
  std::string tmp = path + ".tmp";
  // The file holds command lines, settings and the servers' tokens.
  if (!writePrivate(tmp, out.str())) {
    err = "cannot write " + tmp;
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = "cannot rename " + tmp;
    return false;
  }
  return true;
}

// Four passes, from the strongest rule to the weakest. With "db*" registered before "db1", the
// name "db1" gets its exact entry, not the earlier pattern. The pointer refers into st.regs and
// must not be used after that vector changes.
const actd_Registration* actd_lookup(const actd_State& st, const std::string& server) {
  for (const actd_Exclusion& x : st.excluded)
    if (x.pid != 0 && x.server == server) return nullptr;
  for (const actd_Registration& r : st.regs)
    if (r.pattern == server) return &r;
  for (const actd_Exclusion& x : st.excluded)
    if (x.server == server) return nullptr;
  // Registration order decides between overlapping patterns. With flags 0, '*' also matches a
  // slash or a leading dot.
  for (const actd_Registration& r : st.regs)
    if (fnmatch(r.pattern.c_str(), server.c_str(), 0) == 0) return &r;
  return nullptr;
}

namespace {

// Drops both kinds of exclusion for the name and tells whether there was one, which actd_remove
// uses as its answer.
bool eraseExclusions(actd_State& st, const std::string& server) {
  size_t before = st.excluded.size();
  st.excluded.erase(std::remove_if(st.excluded.begin(), st.excluded.end(),
                                   [&](const actd_Exclusion& x) { return x.server == server; }),
                    st.excluded.end());
  return st.excluded.size() != before;
}

}  // namespace

// Replacing in place keeps the entry's position, and so its rank among overlapping patterns.
// Exclusions are compared as plain text: adding "db*" does not lift one for "db1".
void actd_add(actd_State& st, const actd_Registration& reg) {
  eraseExclusions(st, reg.pattern);
  for (actd_Registration& r : st.regs) {
    if (r.pattern == reg.pattern) {
      r = reg;
      return;
    }
  }
  st.regs.push_back(reg);
}

// With "db*" and "db1" registered, removing "db1" erases the exact entry and excludes the name
// from the pattern. Removing it again lifts the exclusion, so the pattern starts it once more.
bool actd_remove(actd_State& st, const std::string& server) {
  size_t before = st.regs.size();
  st.regs.erase(std::remove_if(st.regs.begin(), st.regs.end(),
                               [&](const actd_Registration& r) { return r.pattern == server; }),
                st.regs.end());
  if (st.regs.size() != before) {
    // Old exclusions must go before the lookup. One left by a running process would hide the
    // covering pattern, no lasting exclusion would be added, and the pattern would start the name
    // again after that process ended.
    eraseExclusions(st, server);
    if (actd_lookup(st, server)) st.excluded.push_back({server, 0, 0});
    return true;
  }
  if (eraseExclusions(st, server)) return true;
  if (!actd_lookup(st, server)) return false;
  st.excluded.push_back({server, 0, 0});
  return true;
}

bool actd_removeSelf(actd_State& st, const actd_Running& self) {
  // Looked up before the exclusion is added, because afterwards the lookup yields null for this
  // name. The exclusion is recorded even if nothing was registered.
  bool found = actd_lookup(st, self.server) != nullptr;
  st.excluded.push_back({self.server, self.pid, self.startTime});
  return found;
}

// Null when no such server is recorded. The pointer refers into st.running and is invalid once
// entries are added or dropped.
actd_Running* actd_findRunning(actd_State& st, const std::string& server) {
  for (actd_Running& r : st.running)
    if (r.server == server) return &r;
  return nullptr;
}

// Needs a real pid: 0 would match the exclusions made by actd_remove and erase them all.
void actd_dropRunning(actd_State& st, long pid) {
  st.running.erase(std::remove_if(st.running.begin(), st.running.end(),
                                  [&](const actd_Running& r) { return r.pid == pid; }),
                   st.running.end());
  st.excluded.erase(std::remove_if(st.excluded.begin(), st.excluded.end(),
                                   [&](const actd_Exclusion& x) { return x.pid == pid; }),
                    st.excluded.end());
}

// Compares the recorded pattern text, without globbing: servers "db1" and "db2" started through
// "db*" count for "db*", not for "db1".
int actd_countRunning(const actd_State& st, const std::string& pattern) {
  int n = 0;
  for (const actd_Running& r : st.running)
    if (r.pattern == pattern) ++n;
  return n;
}

namespace {

// HOST of "giop:tcp:HOST:PORT" (an IPv6 host in brackets); empty for any other form.
std::string tcpHost(const std::string& addr) {
  const std::string prefix = "giop:tcp:";
  if (addr.compare(0, prefix.size(), prefix) != 0) return "";
  // The last colon precedes the port, so the colons of an IPv6 host stay inside:
  // "giop:tcp:[::1]:5000" gives "[::1]".
  std::string::size_type colon = addr.rfind(':');
  // The prefix is 9 characters long. Without a port the last colon is the prefix's own at index 8;
  // with an empty host it is at index 9. Both give an empty result.
  if (colon <= prefix.size()) return "";
  return addr.substr(prefix.size(), colon - prefix.size());
}

}  // namespace

bool actd_samehost(const std::string& peer, const std::string& mine) {
  auto startsWith = [](const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; };
  // A Unix socket connects only processes on one machine.
  if (startsWith(peer, "giop:unix:")) return true;
  std::string host = tcpHost(peer);
  if (host.empty()) return false;
  if (startsWith(host, "127.") || host == "[::1]" || startsWith(host, "[::ffff:127.")) return true;
  // host is not empty here, so an address in mine that tcpHost cannot parse does not match.
  return host == tcpHost(mine);
}

long long actd_procStartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return -1;
  // The command name in parentheses may hold blanks; fields count from its end.
  std::string::size_type close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  char state = 0;
  rest >> state;
  // A zombie still has its /proc entry, but it serves nothing any more, so it is reported as gone.
  if (state == 'Z' || state == 'X') return -1;
  // The state was field 3; reading on through field 22 leaves the start time in field.
  for (int i = 4; i <= 22; ++i) {
    if (!(rest >> field)) return -1;
  }
  return std::atoll(field.c_str());
}

bool actd_alive(long pid, long long startTime) {
  return pid > 0 && actd_procStartTime(pid) == startTime;
}

bool actd_alive(const actd_Running& r) {
  return actd_alive(r.pid, r.startTime);
}


// WF_DB_PASSWORD counts as secret, WF_DB_PASSWORD_FILE does not, as it only names where the
// password is kept. The match is case-sensitive.
bool actd_isSecret(const std::string& name) {
  auto endsWith = [&](const char* tail) {
    size_t n = strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  return name.find("PASSWORD") != std::string::npos && !endsWith("_FILE");
}

namespace {

// What the daemon hands to each server it starts.
const char* const kHanded[] = {"WF_ACTD_SERVER", "WF_ACTD_MARKER", "WF_ACTD_REF", "WF_ACTD_TOKEN"};

bool isHanded(const std::string& name) {
  for (const char* h : kHanded)
    if (name == h) return true;
  return false;
}

// Without '=' the whole entry is returned, so callers that need a value test for '=' themselves.
std::string nameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// The entry replaces one of the same name, else goes last.
void putEntry(std::vector<std::string>& env, const std::string& entry) {
  std::string name = nameOf(entry);
  for (std::string& e : env) {
    if (nameOf(e) == name) {
      e = entry;
      return;
    }
  }
  env.push_back(entry);
}

}  // namespace

std::vector<std::string> actd_shellSettings(char** env) {
  static const char* const kOwn[] = {"WFCONFIG",     "LM_CONFIGPATH", "LM_DEBUG",     "STM_DATABASE",
                                     "STM_WORKAREA", "ZANDEL",        "COMPUTERNAME", "WORKING_PATH",
                                     "OMNIORB_CONFIG"};
  std::vector<std::string> out;
  for (char** e = env; e && *e; ++e) {
    std::string entry(*e);
    std::string name = nameOf(entry);
    if (entry.find('=') == std::string::npos || actd_isSecret(name) || isHanded(name)) continue;
    bool own = name.compare(0, 3, "WF_") == 0;
    for (const char* k : kOwn) own = own || name == k;
    if (own) out.push_back(entry);
  }
  // Sorting makes the recorded list independent of the order in the shell's environment.
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the environment in layers, later ones replacing earlier ones by name: with PATH=/bin in
// the daemon and PATH=/opt/bin in the registration, the server gets only the latter.
std::vector<std::string> actd_childEnv(const actd_Registration& reg, char** daemonEnv,
                                       const std::vector<std::string>& handed) {
  static const char* const kPlain[] = {"PATH",         "HOME",          "USER",          "LOGNAME",
                                       "SHELL",        "LANG",          "LANGUAGE",      "TZ",
                                       "TMPDIR",       "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                       "TSAN_OPTIONS", "LSAN_OPTIONS",  "WF_NAMING",     "OMNIORB_CONFIG"};
  std::vector<std::string> env;
  for (char** e = daemonEnv; e && *e; ++e) {
    std::string entry(*e);
    std::string name = nameOf(entry);
    if (entry.find('=') == std::string::npos || actd_isSecret(name) || isHanded(name)) continue;
    // Without settings of its own a registration takes all that passed the filter above; otherwise
    // only locale variables and the names in kPlain pass.
    bool take = !reg.ownSettings || name.compare(0, 3, "LC_") == 0;
    for (const char* p : kPlain) take = take || name == p;
    if (take) env.push_back(entry);
  }
  // Filtered again, because reg.env may come from a file or a caller that did not go through
  // actd_shellSettings.
  for (const std::string& e : reg.env)
    if (!actd_isSecret(nameOf(e)) && !isHanded(nameOf(e))) putEntry(env, e);
  // Goes last and unfiltered, so the daemon's own values win over anything inherited or
  // registered.
  for (const std::string& e : handed) putEntry(env, e);
  return env;
}

std::string actd_resolveProgram(const std::string& prog, const std::string& cwd, const char* path) {
  if (prog.empty() || prog[0] == '/') return prog;
  if (prog.find('/') != std::string::npos) {
    // In /srv, "./bin/x" becomes "/srv/bin/x". Only leading "./" parts are stripped; "../" stays
    // in the path.
    std::string rel = prog;
    while (rel.compare(0, 2, "./") == 0) rel.erase(0, 2);
    return cwd + (cwd.empty() || cwd.back() != '/' ? "/" : "") + rel;
  }
  std::string p = path ? path : "";
  size_t start = 0;
  // The <= gives a trailing colon its own round: for "/bin:" the second round starts at 5, the
  // length, and finds an empty entry, which stands for cwd.
  while (!p.empty() && start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = end > start ? p.substr(start, end - start) : cwd;
    std::string cand = dir + "/" + prog;
    struct stat sb;
    // Directories often carry the execute bit too, hence the test for a regular file. A hit
    // through a relative PATH entry contains a slash, so the recursive call only joins it to cwd.
    if (stat(cand.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && access(cand.c_str(), X_OK) == 0)
      return cand[0] == '/' ? cand : actd_resolveProgram(cand, cwd, nullptr);
    start = end + 1;
  }
  // Not found: the bare name goes back unchanged, so a caller cannot count on an absolute path.
  return prog;
}

std::string actd_newToken() {
  unsigned char raw[16] = {0};
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  size_t got = 0;
  // Reads may be short or interrupted, so this repeats until all 16 bytes are there.
  while (fd >= 0 && got < sizeof raw) {
    ssize_t n = read(fd, raw + got, sizeof raw - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
  if (got < sizeof raw) return "";  // no token: nothing matches it
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// An empty token on either side is refused, so a server recorded without one cannot be matched by
// sending nothing.
bool actd_tokenMatches(const std::string& given, const std::string& expected) {
  if (given.empty() || expected.empty() || given.size() != expected.size()) return false;
  // Collects the differing bits of all positions instead of stopping at the first mismatch, so the
  // time taken does not show how many leading characters were right.
  unsigned char diff = 0;
  for (size_t i = 0; i < given.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// An empty token, as actd_newToken returns on failure, is refused before the existing file is
// touched. The newline ends the line that actd_readToken reads.
bool actd_writeToken(const std::string& dir, const std::string& token, std::string& err) {
  std::string path = dir + "/token";
  std::string tmp = path + ".tmp";
  if (token.empty() || !writePrivate(tmp, token + "\n") || std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = "cannot write " + path;
    return false;
  }
  return true;
}

bool actd_readToken(const std::string& dir, std::string& token, std::string& err) {
  std::string path = dir + "/token";
  std::ifstream in(path);
  if (!in || !std::getline(in, token) || token.empty()) {
    err = "cannot read " + path + " (" + strerror(errno) + ")";
    // Leaves no partial or earlier value in the caller's string after a failure.
    token.clear();
    return false;
  }
  return true;
}
