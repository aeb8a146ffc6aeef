/*
 * Prints a start message and returns WRAPPER_GOES_ON, so the process keeps serving.
 */
#include "ExtApps/Wrapper/NullAdapter.h"

#include <iostream>

int NullAdapter::run(const i2wrapper&) {
  std::cout << "\nWrapper: gestartet!\n" << std::flush;
  return WRAPPER_GOES_ON;
}
