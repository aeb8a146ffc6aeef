// Value texts in the log and snapshot files.  A value is the rest of its
// line; one that holds a line end (or a carriage return) is written escaped
// and its record is marked, so a value can never end its line early and
// forge the records after it.  Unmarked values are read as they stand, which
// keeps every file written without escapes readable.
#pragma once

#include <string>

// Marks the word before an escaped value (the phase letter of a log line,
// the id of a snapshot line).
constexpr char LM_ESCAPE_MARK = '\\';

// True when the value must be written escaped.
bool lm_value_needs_escape(const char *value);
// "\\" for a backslash, "\n" for a line feed, "\r" for a carriage return.
std::string lm_escape_value(const char *value);
// The value back from its escaped form; an unknown escape stays as it is.
std::string lm_unescape_value(const std::string &text);
