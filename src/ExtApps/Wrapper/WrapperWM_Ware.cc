// Wrapper server WrapperWM_Ware: one activity run per process, started by the
// activation daemon when the engine binds ":WrapperWM_WARE".
#include <iostream>

#include "ExtApps/Wrapper/worklist.h"

class WrapperWM_Ware : public WrapperServer {
 protected:
  int run(const i2wrapper& v) override { return wl_start(wl_ware, *this, v); }
};

int main() {
  return wrapper_main(new WrapperWM_Ware, "WrapperWM_WARE", "WM_Ware");
}
