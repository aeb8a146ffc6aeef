#include "chartlib/item.h"
