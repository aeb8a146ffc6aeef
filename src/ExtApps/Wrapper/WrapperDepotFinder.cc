// Wrapper server WrapperDepotFinder: one activity run per process, started by the
// activation daemon when the engine binds ":WrapperDEPOTFINDER".
#include <iostream>

#include "ExtApps/Wrapper/depotfinder.h"

class WrapperDepotFinder : public WrapperServer {
 protected:
  int run(const i2wrapper& v) override { return df_start(*this, v); }
};

int main() {
  return wrapper_main(new WrapperDepotFinder, "WrapperDEPOTFINDER", "DepotFinder");
}
