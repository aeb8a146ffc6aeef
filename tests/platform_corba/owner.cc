/*
 * Polls the owner's pid with signal 0 every half second from a detached thread, started only when
 * WF_TEST_OWNER is set.
 */
#include "owner.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

void test_watchOwner() {
  const char* owner = getenv("WF_TEST_OWNER");
  if (!owner) return;
  pid_t pid = static_cast<pid_t>(atoi(owner));
  std::thread([pid]() {
    while (kill(pid, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    _exit(0);
  }).detach();
}
