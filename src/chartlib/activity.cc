#include "chartlib/activity.h"
