/*
 * Wraps the dynamic loader; both ways to open share one helper that reports why a load failed.
 */
#include "Base/Os/OsLibrary.h"

#include "Base/Rtl/Str.h"

#include <dlfcn.h>

namespace {

void* LibraryOpenWithReason(const char* file, char* why, uint32_t whyBytes) {
    // RTLD_NOW makes an unresolved function fail here and not at its first call.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (why && whyBytes) {
        // On success the reason becomes an empty string.
        const char* reason = library ? nullptr : dlerror();
        StrCopyA(why, reason ? reason : "", whyBytes);
    }
    return library;
}

}  // namespace

void* OsLibraryOpen(const char* file, char* why, uint32_t whyBytes) {
    return LibraryOpenWithReason(file, why, whyBytes);
}

void* OsLibraryOpenFd(int fd, char* why, uint32_t whyBytes) {
    char path[64];
    // The loader opens the file through this name, so fd must stay open until the call returns.
    StrPrintfA(path, sizeof(path), "/proc/self/fd/%d", fd);
    return LibraryOpenWithReason(path, why, whyBytes);
}

void* OsLibrarySymbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void OsLibraryClose(void* library) {
    if (library)
        dlclose(library);
}
