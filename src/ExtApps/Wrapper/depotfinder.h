// The run of the depot finder: choose the store whose new orders are handled
// next, mark its orders, report the delivery state to the engine.
#pragma once
#include "ExtApps/Wrapper/frame.h"

// The whole run of start; ends the process (0 reported, 1 no engine, 8 new
// orders without a store). CORBA system exceptions pass to the caller.
void df_start(WrapperServer& self, const i2wrapper& v);
