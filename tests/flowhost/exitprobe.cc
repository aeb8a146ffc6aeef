// Preloaded into a server under test: a call of exit() leaves a line in the
// server's output before the process ends as it would have, so a test can
// tell an end through exit() from the ORB's safe exit.
#include <dlfcn.h>
#include <unistd.h>

extern "C" void exit(int status) {
  static const char line[] = "\nexitprobe: exit() called\n";
  ssize_t n = write(2, line, sizeof line - 1);
  (void)n;
  auto real = reinterpret_cast<void (*)(int)>(dlsym(RTLD_NEXT, "exit"));
  real(status);
  _exit(status);
}
