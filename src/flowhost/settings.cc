/*
 * Reads the start pause from the environment and checks the leftover command line; a pause that is
 * not wholly a number from 0 to 3600000 becomes 10000.
 */
#include "flowhost/settings.h"

#include <cstdlib>

int fh_startPauseMs(void) {
  const char *v = std::getenv("WF_FLOWHOST_PAUSE_MS");
  if (!v || !*v) return 10000;
  char *end = nullptr;
  long ms = std::strtol(v, &end, 10);
  return *end == '\0' && ms >= 0 && ms <= 3600000 ? static_cast<int>(ms) : 10000;
}

const char fh_USAGE[] = "usage: flowhost [APPSERVER] [-ORB... options]";

bool fh_argumentsValid(int argc, char **argv) {
  if (argc <= 1) return true;
  return argc == 2 && argv[1][0] != '\0' && argv[1][0] != '-';
}
