// txlogd: the transaction service's log server "ots_logserver". Names the
// log device and the two restart files of this host's installation to the
// transaction service, then serves until SIGTERM or SIGINT ends the request
// loop (status 0). Status 1 on a start-up failure.
//
// Environment: COMPUTERNAME (required) is the host name in the file names;
// ZANDEL is the installation directory. Without ZANDEL the files lie under
// "log/" of the working directory.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/corba/orb.h"
#include "platform/ots/ots.h"

namespace {

// A value that is unset or empty counts as missing.
const char* envValue(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

std::string otsFileName(const char* zandel, const std::string& host, const char* suffix) {
  std::string dir = zandel ? std::string(zandel) + "/" : std::string();
  return dir + "log/wfq_ots_" + host + suffix;
}

// Prints the progress line of one file and hands its name over (the server
// keeps a copy).
void nameFile(otsServer& server, void (otsServer::*set)(const char*), const char* label, const std::string& path) {
  std::cout << label << path << std::flush;
  (server.*set)(path.c_str());
  std::cout << " ... OK" << std::endl;
}

// SIGTERM and SIGINT are taken by one thread, which ends the request loop;
// the ORB's threads inherit the blocked mask.
sigset_t stopSignals() {
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  return sigs;
}

// Set before the ORB is shut down: a stop that comes while the request loop
// is still being entered makes that fail, which is then no failure.
std::atomic<bool> stopRequested{false};

void startStopThread(CORBA::ORB_ptr orb) {
  std::thread([orb]() {
    sigset_t sigs = stopSignals();
    int sig = 0;
    while (sigwait(&sigs, &sig) != 0) {
    }
    stopRequested = true;
    orb->shutdown(0);
  }).detach();
}

}  // namespace

int main() {
  sigset_t sigs = stopSignals();
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  std::cout << "initializing OTS-Server object" << std::endl;
  std::unique_ptr<otsServer> server(new otsServer);
  server->serverName("ots_logserver");

  const char* host = envValue("COMPUTERNAME");
  const char* zandel = envValue("ZANDEL");
  if (!host) {
    std::cerr << "not enough memory, exiting" << std::endl;
    server->exit(1);
  }
  std::cout << "logserver coming on " << host << std::endl;

  nameFile(*server, &otsServer::logDevice, "lodevice:            ", otsFileName(zandel, host, ".log"));
  nameFile(*server, &otsServer::restartFile, "restart1:            ", otsFileName(zandel, host, ".restart"));
  nameFile(*server, &otsServer::mirrorRestartFile, "restart2:            ",
           otsFileName(zandel, host, ".restartmirror"));

  try {
    std::cout << "initializing OrbixOTS Server process" << std::endl;
    server->init();
    std::cout << "try to avoid using of orbixd" << std::endl;
    corba_useTransientPort(1);
    std::cout << "getting ready for incoming requests" << std::endl;
    startStopThread(corba_orb());
    server->impl_is_ready(corba_INFINITE_TIMEOUT, 0);
  } catch (const CORBA::SystemException& ex) {
    if (!stopRequested) {
      std::cerr << "Unexpected system exception" << std::endl << &ex;
      server->exit(1);
    }
  } catch (...) {
    std::cerr << "Exception raised" << std::endl;
    server->exit(1);
  }
  std::cout << "server exiting" << std::endl;
  server->exit(0);
}
