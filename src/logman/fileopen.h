// Opening the log manager's files.  Their names are predictable and their
// directory is /tmp by default, so a name that another user has planted as
// a link is never followed: a file is created exclusively where it is new,
// and an existing one is used only when it is a plain file of this user.
#pragma once

#include <cstdio>

// fopen's modes "r", "r+", "w", "w+", "a", "a+"; null with errno set on
// failure (ELOOP for a symbolic link, EPERM for a file that is not a plain
// file of this user).
FILE *lm_open_file(const char *path, const char *mode);
// Makes the directory's entries (a file created, renamed or removed) durable.
bool lm_sync_directory(const char *dir);
