#include "platform/corba/actd_repo.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

const char* const kStateFile = "/state";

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

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      char n = line[++i];
      fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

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
    if (f[0] == "reg" && f.size() >= 3) {
      st.regs.push_back({f[1], std::vector<std::string>(f.begin() + 2, f.end())});
    } else if (f[0] == "removed" && f.size() == 2) {
      st.removed.push_back(f[1]);
    } else if (f[0] == "run" && f.size() >= 4 && f.size() % 2 == 0) {
      actd_Running r;
      r.server = f[1];
      r.pid = std::atol(f[2].c_str());
      r.startTime = std::atoll(f[3].c_str());
      for (size_t i = 4; i + 1 < f.size(); i += 2) r.objects.emplace_back(f[i], f[i + 1]);
      st.running.push_back(r);
    } else {
      err = dir + kStateFile + ":" + std::to_string(lineno) + ": unreadable line";
      return false;
    }
  }
  return true;
}

bool actd_save(const std::string& dir, const actd_State& st, std::string& err) {
  std::string path = dir + kStateFile;
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const actd_Registration& r : st.regs) {
      out << "reg\t" << escape(r.pattern);
      for (const std::string& a : r.argv) out << '\t' << escape(a);
      out << '\n';
    }
    for (const std::string& n : st.removed) out << "removed\t" << escape(n) << '\n';
    for (const actd_Running& r : st.running) {
      out << "run\t" << escape(r.server) << '\t' << r.pid << '\t' << r.startTime;
      for (const auto& o : r.objects) out << '\t' << escape(o.first) << '\t' << escape(o.second);
      out << '\n';
    }
    out.flush();
    if (!out) {
      err = "cannot write " + tmp;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = "cannot rename " + tmp;
    return false;
  }
  return true;
}

const actd_Registration* actd_lookup(const actd_State& st, const std::string& server) {
  for (const actd_Registration& r : st.regs)
    if (r.pattern == server) return &r;
  if (std::find(st.removed.begin(), st.removed.end(), server) != st.removed.end()) return nullptr;
  for (const actd_Registration& r : st.regs)
    if (fnmatch(r.pattern.c_str(), server.c_str(), 0) == 0) return &r;
  return nullptr;
}

void actd_add(actd_State& st, const std::string& pattern, const std::vector<std::string>& argv) {
  st.removed.erase(std::remove(st.removed.begin(), st.removed.end(), pattern), st.removed.end());
  for (actd_Registration& r : st.regs) {
    if (r.pattern == pattern) {
      r.argv = argv;
      return;
    }
  }
  st.regs.push_back({pattern, argv});
}

bool actd_remove(actd_State& st, const std::string& server) {
  bool found = actd_lookup(st, server) != nullptr;
  st.regs.erase(std::remove_if(st.regs.begin(), st.regs.end(),
                               [&](const actd_Registration& r) { return r.pattern == server; }),
                st.regs.end());
  if (actd_lookup(st, server)) st.removed.push_back(server);
  return found;
}

actd_Running* actd_findRunning(actd_State& st, const std::string& server) {
  for (actd_Running& r : st.running)
    if (r.server == server) return &r;
  return nullptr;
}

void actd_dropRunning(actd_State& st, long pid) {
  st.running.erase(std::remove_if(st.running.begin(), st.running.end(),
                                  [&](const actd_Running& r) { return r.pid == pid; }),
                   st.running.end());
}

namespace {

// HOST of "giop:tcp:HOST:PORT" (an IPv6 host in brackets); empty for any other form.
std::string tcpHost(const std::string& addr) {
  const std::string prefix = "giop:tcp:";
  if (addr.compare(0, prefix.size(), prefix) != 0) return "";
  std::string::size_type colon = addr.rfind(':');
  if (colon <= prefix.size()) return "";
  return addr.substr(prefix.size(), colon - prefix.size());
}

}  // namespace

bool actd_samehost(const std::string& peer, const std::string& mine) {
  auto startsWith = [](const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; };
  if (startsWith(peer, "giop:unix:")) return true;
  std::string host = tcpHost(peer);
  if (host.empty()) return false;
  if (startsWith(host, "127.") || host == "[::1]" || startsWith(host, "[::ffff:127.")) return true;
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
  if (state == 'Z' || state == 'X') return -1;
  for (int i = 4; i <= 22; ++i) {
    if (!(rest >> field)) return -1;
  }
  return std::atoll(field.c_str());
}

bool actd_alive(const actd_Running& r) {
  return r.pid > 0 && actd_procStartTime(r.pid) == r.startTime;
}
