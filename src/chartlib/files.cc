#include "chartlib/files.h"
