#include "chartlib/error.h"
