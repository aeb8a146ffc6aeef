// The PostgreSQL fixture leaves nothing behind, also when its process dies
// without stopping the cluster.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/platform_db/testdb.h"

namespace {

// Signal 0 delivers nothing and only checks that the process can be signalled. A process that has
// ended but is not yet reaped still counts as alive, so callers poll.
bool alive(pid_t pid) { return kill(pid, 0) == 0; }

// Waits up to 30 s for the condition.
template <class F>
bool eventually(F done) {
  // The condition is tested before the deadline, so it is tried at least once, then about every 50
  // ms.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A forked child owns the cluster, reports the server's process id through a pipe and is then
// killed. SIGKILL runs no destructor, so only the watcher can stop the server and remove the
// directory.
TEST(PgFixture, ClusterOfAKilledProcessIsStoppedAndRemoved) {
  std::string dir = testdb_mkdtemp("wfpgfix");
  ASSERT_FALSE(dir.empty());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    testdb_pg cluster;
    std::string why;
    long pid = 0;
    // When the cluster does not start, pid stays 0, which the parent takes as the sign to fail or
    // skip.
    if (cluster.start(dir, &why)) std::ifstream(cluster.data + "/postmaster.pid") >> pid;
    if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    pause();  // killed below, with the cluster running
    _exit(0);
  }
  // Without this the read below would hang if the child died before writing, because the parent's
  // own write end would keep the pipe open.
  close(fds[1]);
  long server = 0;
  ASSERT_EQ(read(fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(fds[0]);
  if (server == 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (geteuid() == 0) FAIL() << "the cluster did not start";
    GTEST_SKIP() << "PostgreSQL not available";
  }
  EXPECT_TRUE(alive(static_cast<pid_t>(server)));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(eventually([&] { return !alive(static_cast<pid_t>(server)); })) << "the server outlived its test";
  // Checked after the server, as the watcher removes the directory only once pg_ctl has returned.
  EXPECT_TRUE(eventually([&] { return access(dir.c_str(), F_OK) != 0; })) << dir << " left behind";
}

TEST(PgFixture, StopEndsServerAndWatcher) {
  std::string dir = testdb_mkdtemp("wfpgfix");
  ASSERT_FALSE(dir.empty());
  long server = 0;
  {
    testdb_pg cluster;
    std::string why;
    if (!cluster.start(dir, &why)) {
      if (geteuid() == 0) FAIL() << why;
      GTEST_SKIP() << why;
    }
    std::ifstream(cluster.data + "/postmaster.pid") >> server;
    ASSERT_GT(server, 0);
    cluster.stop();
    EXPECT_TRUE(eventually([&] { return !alive(static_cast<pid_t>(server)); }));
    cluster.stop();  // twice is harmless
  }
  // The watcher is gone: the directory stays for its owner.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A watcher that had survived stop() would have seen its pipe close and removed the directory
  // during the pause.
  EXPECT_EQ(access(dir.c_str(), F_OK), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
