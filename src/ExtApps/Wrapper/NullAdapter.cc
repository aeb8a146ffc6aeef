#include "ExtApps/Wrapper/NullAdapter.h"

#include <iostream>

void NullAdapter::run(const i2wrapper&) {
  std::cout << "\nWrapper: gestartet!\n" << std::flush;
}
