// The chart library's globals back at their start values.
#pragma once

void chartlib_reset(void);
