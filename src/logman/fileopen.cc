/*
 * Opens files with open rather than fopen, so that creation and checks come before a stream
 * exists. Writing and appending modes first try exclusive creation; if the name exists, the file
 * is opened and checked through its descriptor, so the check applies to the very file that is
 * used.
 */
#include "logman/fileopen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FILE *lm_open_file(const char *path, const char *mode) {
    bool plus = std::strchr(mode, '+') != nullptr;
    int access = plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    int flags = access | O_NOFOLLOW | O_CLOEXEC;
    if (mode[0] == 'a') flags |= O_APPEND;
    int fd = -1;
    if (mode[0] != 'r') {
        fd = open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) return nullptr;
    }
    if (fd < 0) {
        fd = open(path, flags);
        if (fd < 0) return nullptr;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            close(fd);
            errno = EPERM;
            return nullptr;
        }
        // Emptied only once it is known to be this user's own file.
        if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
            // close may change errno, so the cause of the failure is kept across it.
            int e = errno;
            close(fd);
            errno = e;
            return nullptr;
        }
    }
    FILE *f = fdopen(fd, mode);
    if (!f) {
        int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

bool lm_sync_directory(const char *dir) {
    int fd = open(dir && *dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}
