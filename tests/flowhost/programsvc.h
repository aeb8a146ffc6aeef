// The naming service and the activation daemon once for all tests of a
// program: the layer of the test process reads where they listen at its
// first CORBA call only. The first test that asks starts them and they end
// with the program; fh_endOfTest() leaves them as the next test must find
// them.
#pragma once
#include <string>

#include "tests/platform_corba/services.h"

// The program's services; null, and err says why, when they could not
// start (then for every later test too).
TestServices *fh_programServices(std::string &err);
// Ends every server the daemon started and empties the naming service.
void fh_endOfTest();
