/*
 * Finds the user's folders for configuration, data, runtime files and named kinds such as
 * documents. An absolute path in the environment wins; otherwise a default is built, mostly below
 * the home folder. Results go to the caller's buffer, and after a false return its contents are
 * not to be used.
 */
#include "Base/Os/Xdg.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool Copy(char* dst, uint32_t bytes, const char* a, const char* b = "") {
    // The terminator counts: "/home/u" plus "/.config" needs 7 + 8 + 1 = 16 bytes. A path that
    // does not fit is not cut; the buffer gets an empty string instead, so it must have at least 1
    // byte.
    const uint32_t need = StrLenA(a) + StrLenA(b) + 1;
    if (need > bytes) {
        dst[0] = 0;
        return false;
    }
    StrCopyA(dst, a, bytes);
    StrCatA(dst, b, bytes);
    // No final slash, so that callers can append "/name".
    for (uint32_t n = StrLenA(dst); n > 1 && dst[n - 1] == '/'; --n)
        dst[n - 1] = 0;
    return true;
}

// Only absolute paths count; the rules say a relative one is to be ignored.
const char* AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

bool UnderHome(char* dst, uint32_t bytes, const char* relative) {
    char home[1024];
    if (!OsHomeDir(home, sizeof(home)))
        return false;
    return Copy(dst, bytes, home, relative);
}

const char* NextLine(const char* line) {
    const char* end = std::strchr(line, '\n');
    return end ? end + 1 : nullptr;
}

}  // namespace

bool OsHomeDir(char* dst, uint32_t bytes) {
    ASSERT(dst && bytes);
    if (const char* home = AbsoluteEnv("HOME"))
        return Copy(dst, bytes, home);
    passwd entry;
    passwd* found = nullptr;
    // The entry's strings live in this buffer, so the path is copied out before the return.
    char buffer[4096];
    // A user without an entry makes the call return 0 with found null, hence the second test.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) || !found || !found->pw_dir)
        return Copy(dst, bytes, "/");
    return Copy(dst, bytes, found->pw_dir);
}

bool OsXdgConfigHome(char* dst, uint32_t bytes) {
    ASSERT(dst && bytes);
    if (const char* value = AbsoluteEnv("XDG_CONFIG_HOME"))
        return Copy(dst, bytes, value);
    return UnderHome(dst, bytes, "/.config");
}

bool OsXdgDataHome(char* dst, uint32_t bytes) {
    ASSERT(dst && bytes);
    if (const char* value = AbsoluteEnv("XDG_DATA_HOME"))
        return Copy(dst, bytes, value);
    return UnderHome(dst, bytes, "/.local/share");
}

bool OsXdgRuntimeDir(char* dst, uint32_t bytes) {
    ASSERT(dst && bytes);
    if (const char* value = AbsoluteEnv("XDG_RUNTIME_DIR"))
        return Copy(dst, bytes, value);
    const char* tmp = AbsoluteEnv("TMPDIR");
    char name[64];
    // The user id in the name keeps apart users who share /tmp.
    StrPrintfA(name, sizeof(name), "/halvane-runtime-%u", unsigned(getuid()));
    if (!Copy(dst, bytes, tmp ? tmp : "/tmp", name))
        return false;
    // The folder is this user's alone; one that belongs to anybody else is not used.
    if (OsSysMkdir(dst, 0700) && errno != EEXIST)
        return false;
    // A folder that already exists is accepted above only to be checked here. Lstat does not
    // follow a symbolic link, so a link fails the folder test.
    struct stat info;
    return !OsSysLstat(dst, &info) && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

bool OsXdgUserDir(const char* name, const char* fallback, char* dst, uint32_t bytes) {
    ASSERT(name && fallback && dst && bytes);
    char config[1024];
    char file[1100];
    if (OsXdgConfigHome(config, sizeof(config)) && Copy(file, sizeof(file), config, "/user-dirs.dirs")) {
        const int fd = OsSysOpen(file, O_RDONLY);
        if (fd >= 0) {
            char text[8192];
            // One read of at most 8191 bytes leaves room for the terminator; a failed read gives
            // an empty text, and the fallback applies.
            const int64_t n = OsSysRead(fd, text, sizeof(text) - 1);
            OsSysClose(fd);
            text[n > 0 ? n : 0] = 0;
            // Lines such as XDG_DOCUMENTS_DIR="$HOME/Documents".
            char key[64];
            StrPrintfA(key, sizeof(key), "XDG_%s_DIR=\"", name);
            for (const char* line = text; line && *line; line = NextLine(line)) {
                // The key must start the line, so a line commented out with # does not match. The
                // first match decides, and one that cannot be used leads to the fallback.
                if (std::strncmp(line, key, StrLenA(key)))
                    continue;
                const char* value = line + StrLenA(key);
                const char* end = std::strchr(value, '"');
                char path[1024];
                if (!end || uint32_t(end - value) >= sizeof(path))
                    break;
                std::memcpy(path, value, size_t(end - value));
                path[end - value] = 0;
                // Compares 6 characters but skips 5 to keep the slash: "$HOME/Documents" becomes
                // "/Documents" below the home folder.
                if (!std::strncmp(path, "$HOME/", 6))
                    return UnderHome(dst, bytes, path + 5);
                if (path[0] == '/')
                    return Copy(dst, bytes, path);
                break;
            }
        }
    }
    char relative[256];
    StrPrintfA(relative, sizeof(relative), "/%s", fallback);
    return UnderHome(dst, bytes, relative);
}
