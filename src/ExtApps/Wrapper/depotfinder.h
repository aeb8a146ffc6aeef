// The run of the depot finder: choose the store whose new orders are handled
// next, mark its orders, report the delivery state to the engine.
#pragma once
#include "ExtApps/Wrapper/frame.h"

// The whole run of start; its exit status (reported, no engine, failed
// statement, unreportable store, new orders without a store). CORBA system
// exceptions pass to the caller.
int df_start(WrapperServer& self, const i2wrapper& v);
