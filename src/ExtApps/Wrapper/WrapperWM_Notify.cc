// Wrapper server WrapperWM_Notify: one activity run per process, started by the
// activation daemon when the engine binds ":WrapperWM_NOTIFY".
#include <iostream>

#include "ExtApps/Wrapper/worklist.h"

class WrapperWM_Notify : public WrapperServer {
 protected:
  int run(const i2wrapper& v) override { return wl_start(wl_notify, *this, v); }
};

int main() {
  return wrapper_main(new WrapperWM_Notify, "WrapperWM_NOTIFY", "WM_Notify");
}
