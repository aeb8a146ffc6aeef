// The trivial implementation of Wrapper: start announces itself and does
// nothing else; stop, get and put are the frame's. Linked into a server of
// one's own; it has no program.
#pragma once
#include "ExtApps/Wrapper/frame.h"

class NullAdapter : public WrapperServer {
 protected:
  int run(const i2wrapper& v) override;
};
