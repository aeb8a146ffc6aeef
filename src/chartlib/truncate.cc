#include "chartlib/truncate.h"

int truncatemode = 0;
int truncatelen = 32;
LongIdent *longidents = nullptr;
int longidentnum = 0;
