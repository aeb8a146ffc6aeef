// Shared-variable files: the communication manager's variable and activity
// tables with their search trees, and the subscriptions of partner
// processes read from the ".svb" file of each partner's role.
#pragma once

struct Proc;

// Builds both tables and their trees, then reads the file of every partner
// (not the own process, not types 3, 4 and 5); results are not checked.
void cfgMakeStaticSVB(void);
// 0 read up to "@@@@" (or nothing to read), 3 end of file without it,
// 2 read error, 6110 the file cannot be opened, 42 no such role.
int readsvb(Proc *proc);
// Drops the first subscription of that process from every variable; 0.
int cfgDropSvbItems(int procid);
