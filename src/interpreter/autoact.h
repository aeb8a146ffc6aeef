// Automatic activities: the oneway "start" request to the activity's
// application wrapper server, bound through the activation daemon.
#pragma once

#include <string>

struct Activity;

// 0 the request was sent, -1 binding or sending failed.
int siAutoActivity(Activity *act);
// ":WrapperHM_WRITE" for names beginning "HM"; otherwise ":Wrapper" and the
// name without its last four characters.
std::string siWrapperObjectName(const char *name);
