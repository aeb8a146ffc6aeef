// For servers started by the activation daemon in a test: they outlive the
// daemon, so each also ends (_exit 0) once the test process named by
// WF_TEST_OWNER is gone, whatever ended it.
#pragma once

void test_watchOwner();
