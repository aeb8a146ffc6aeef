// Worklist activities: a command looked up in the worklist query table and
// run through the shell.
#pragma once

#include <optional>
#include <string>

struct Activity;

// 1 the command ran (whatever its own exit status), -1 it did not.
int siWorklistActivity(Activity *act);
// The command of the key's first line in the table; none when the table
// cannot be read, holds no such key or the line has no command.
std::optional<std::string> lookupWLQuery(const char *key);
// The text as one shell word.
std::string siShellQuote(const std::string &text);
