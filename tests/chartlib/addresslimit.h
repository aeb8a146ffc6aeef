// Leaves this process only `extra` more bytes of address space, so that the
// next large allocation fails.  For death-test children only.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

inline void limitaddressspace(long extra) {
    long pages = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld", &pages) != 1) pages = 0;
        fclose(f);
    }
    rlimit r;
    r.rlim_cur = r.rlim_max = (rlim_t)(pages * sysconf(_SC_PAGESIZE) + extra);
    setrlimit(RLIMIT_AS, &r);
}
