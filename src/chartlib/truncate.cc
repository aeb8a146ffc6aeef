#include "chartlib/truncate.h"
