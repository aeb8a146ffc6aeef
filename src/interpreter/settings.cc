#include "interpreter/settings.h"

#include <cstdlib>

static std::string setting(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Without the setting, the table in the process's current directory; the
// role's home directory is only the chart library's working directory.
std::string siWorklistQueryTable(void) { return setting("WF_WORKLIST_QUERY_TABLE", "queryLookup.tbl"); }

std::string siWrapperDataLink(void) { return setting("WF_WRAPPER_DATA_LINK", ""); }
