#include "interpreter/settings.h"

#include <cstdlib>

static std::string setting(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The table in the working directory, which is the role's home directory
// while the partition runs.
std::string siWorklistQueryTable(void) { return setting("WF_WORKLIST_QUERY_TABLE", "queryLookup.tbl"); }

std::string siWrapperDataLink(void) { return setting("WF_WRAPPER_DATA_LINK", ""); }
