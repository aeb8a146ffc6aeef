#include "chartlib/search.h"
