#include "chartlib/chart.h"
