// Wrapper server WrapperWM_Order: one activity run per process, started by the
// activation daemon when the engine binds ":WrapperWM_ORDER".
#include <iostream>

#include "ExtApps/Wrapper/worklist.h"

class WrapperWM_Order : public WrapperServer {
 protected:
  int run(const i2wrapper& v) override { return wl_start(wl_order, *this, v); }
};

int main() {
  std::cout << "WM_Order: Wrapper started." << std::endl;
  return wrapper_main(new WrapperWM_Order, "WrapperWM_ORDER", "WM_Order");
}
