/*
 * Supplies allocation, environment lookup and a date text, with one shared way to end the process.
 * A failed allocation or lookup prints an ERROR line and goes through co_die to the co_exit hook
 * with status 88, so callers of co_malloc and com need no null check. co_get_datetime instead
 * returns null after its message.
 */
#include "runtime/common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "chartlib/alloc.h"

static const char CO_NOMEM[] = "ERROR 200010 *** Called in \"%s\" with size = %d.";
static const char CO_NOMEM_LINE[] = "ERROR 200010 *** Called in \"%s\" line %d with size = %d.";
static const char CO_NOCLOCK[] = "ERROR 209020 *** Called in \"%s\".";
static const char CO_NODATE[] = "ERROR 209030 *** Called in \"%s\".";
static const char CO_NOVAR[] = "ERROR 220010 *** Called in \"%s\" with varname=%s.";
static const char CO_BADMODE[] = "ERROR 220020 *** Called in %s with varname=%s and mode=%d.";
static const char CO_UNDEFINED[] = "\nEnvironment Variable %s is NOT defined!\n";
static const char CO_PROMPT[] = "Please enter a value: ";
static const int CO_FATAL = 88;
static const int CO_ENV_BUFFER = 200;

void (*co_exit)(int status) = std::exit;

[[noreturn]] static void co_die() {
  // The hook may end the process without writing out the stdio buffers, so the message is flushed
  // first.
  std::fflush(stdout);
  co_exit(CO_FATAL);
  std::abort();  // a hook that returned
}

void *co_malloc(const char *name, int size) {
  // A negative size would become a huge size_t in the cast, so it counts as a failed allocation
  // and is reported with its original value.
  void *p = size < 0 ? nullptr : Malloc(name, static_cast<size_t>(size), 0);
  if (!p) {
    std::printf(CO_NOMEM, name, size);
    co_die();
  }
  return p;
}

void *com(const char *tag, int size, int line) {
  void *p = size < 0 ? nullptr : Malloc(tag, static_cast<size_t>(size), line);
  if (!p) {
    std::printf(CO_NOMEM_LINE, tag, line, size);
    co_die();
  }
  return p;
}

char *co_getenv(const char *functionname, const char *varname, const char *default_value, int mode) {
  char *value = std::getenv(varname);
  // A set variable wins before mode is looked at, so a wrong mode shows up only when the variable
  // is unset.
  if (value) return value;
  if (mode == CO_ENV_MANDATORY) {
    std::printf(CO_NOVAR, functionname, varname);
    co_die();
  }
  if (mode != CO_ENV_DEFAULT && mode != CO_ENV_ASK) {
    std::printf(CO_BADMODE, functionname, varname, mode);
    co_die();
  }
  // A default longer than the buffer gets a buffer of its size.
  size_t need = default_value ? std::strlen(default_value) + 1 : 1;
  // A 10-character default needs 11 bytes and gets 200; one of 250 characters needs 251 and gets
  // 251.
  int size = need > static_cast<size_t>(CO_ENV_BUFFER) ? static_cast<int>(need) : CO_ENV_BUFFER;
  char *buf = static_cast<char *>(co_malloc(functionname, size));
  buf[0] = 0;
  if (mode == CO_ENV_DEFAULT) {
    if (default_value) std::memcpy(buf, default_value, need);
    return buf;
  }
  std::printf(CO_UNDEFINED, varname);
  std::printf("%s", CO_PROMPT);
  std::fflush(stdout);
  // Reads one word of at most 199 characters, which with its end mark fits the 200 bytes; end of
  // input gives an empty string.
  if (std::scanf("%199s", buf) != 1) buf[0] = 0;
  return buf;
}

char *co_get_datetime(const char *name) {
  static char text[64];
  time_t now = std::time(nullptr);
  if (now == static_cast<time_t>(-1)) {
    std::printf(CO_NOCLOCK, name);
    return nullptr;
  }
  std::tm local;
  if (!localtime_r(&now, &local) || !asctime_r(&local, text)) {
    std::printf(CO_NODATE, name);
    return nullptr;
  }
  return text;
}
