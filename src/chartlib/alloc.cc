#include "chartlib/alloc.h"
