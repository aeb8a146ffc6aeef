/*
 * Starts a worklist activity by running an external command taken from a table. The activity's
 * name yields a table key and a target activity; lookupWLQuery finds the command, and
 * siWorklistActivity appends the target's data and the workflow identity and hands the line to
 * system(), which waits for the shell to end. The result 1 means only that the shell was started;
 * the command's exit status is not examined.
 */
#include "interpreter/worklist.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "chartlib/activity.h"
#include "chartlib/error.h"
#include "chartlib/search.h"
#include "interpreter/settings.h"
#include "interpreter/workflow.h"

// A shell takes text in single quotes literally up to the next quote. A quote in the text
// therefore closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// Empty text becomes '' and so keeps its place among the arguments.
std::string siShellQuote(const std::string &text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// With the key WM, the line "WM;cmd -x;y" gives "cmd -x;y": only the first semicolon after the key
// separates. The table is opened anew on each call, so edits to it count from the next lookup.
std::optional<std::string> lookupWLQuery(const char *key) {
    std::ifstream table(siWorklistQueryTable());
    if (!table) return std::nullopt;
    std::string line;
    while (std::getline(table, line)) {
        // getline leaves the carriage return of a CRLF line end, which would otherwise become part
        // of the command.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(';');
        if (start == std::string::npos) continue;
        size_t semi = line.find(';', start);
        if (line.compare(start, semi == std::string::npos ? std::string::npos : semi - start, key) != 0)
            continue;
        // The first line with the key decides; if no command follows it, later lines are not
        // tried.
        if (semi == std::string::npos || semi + 1 == line.size()) return std::nullopt;
        return line.substr(semi + 1);
    }
    return std::nullopt;
}

int siWorklistActivity(Activity *act) {
    const char *name = act->name ? act->name : "";
    errprintf("Debug WL: External Activity %s started\n", name);
    // WM_NOTIFY_ACT: key "WM", target NOTIFY_ACT.  The key's "_" is looked
    // for from the third character on.
    const char *under = strchr(name, '_');
    // The two searches differ when a "_" is among the first two characters: A_B_C gives the target
    // B_C but the key A_B.
    const char *keyend = strlen(name) > 2 ? strchr(name + 2, '_') : nullptr;
    if (!under || !keyend) {
        errprintf("\nsiWorklistActivity(%s): no \"_\" before a target activity in the name\n", name);
        return -1;
    }
    Activity *target = search_activity(act->homechart, under + 1);
    if (!target) {
        errprintf("\nsiWorklistActivity(%s): target activity %s not found\n", name, under + 1);
        return -1;
    }
    std::string key(name, keyend - name);
    std::optional<std::string> command = lookupWLQuery(key.c_str());
    if (!command) {
        errprintf("LookupWLQuery returned NULL\n");
        return -1;
    }
    // Everything from the chart or the workflow is one shell word each, so
    // no chart text can change what the table's command does.
    std::string line = *command + " " + siShellQuote(target->implementedby ? target->implementedby : "") +
                       " " + siShellQuote(std::to_string(WorkflowType)) + " " +
                       siShellQuote(std::to_string(WorkflowID)) + " \"\" \"\" 1 " +
                       siShellQuote(target->name ? target->name : "");
    errprintf("Debug siWorklistActivity: %s\n", line.c_str());
    // Puts the output written so far ahead of what the command prints.
    fflush(nullptr);
    if (system(line.c_str()) == -1) {
        errprintf("siWorklistActivity: Error while executing %s\n", line.c_str());
        return -1;
    }
    errprintf("\nDebug WL: End of external Activity\n");
    return 1;
}
