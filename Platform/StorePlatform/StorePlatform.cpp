/*
 * Keeps the current bind and release functions as a pair and forwards to them; until a binder is
 * set, binding yields null and ENOENT.
 */
#include "Platform/StorePlatform/StorePlatform.h"

#include <cerrno>

namespace {

IStorePlatform* BindNone(uint32_t* error) {
    *error = ENOENT;
    return nullptr;
}

void ReleaseNone(IStorePlatform*) {}

StorePlatformBinder s_binder = BindNone;
void (*s_release)(IStorePlatform*) = ReleaseNone;

}  // namespace

IStorePlatform* StorePlatformBind(uint32_t* error) {
    *error = 0;
    return s_binder(error);
}

void StorePlatformRelease(IStorePlatform* platform) {
    // A null from a failed bind may be passed back without reaching the release function.
    if (platform)
        s_release(platform);
}

void StorePlatformSetBinder(StorePlatformBinder binder, void (*release)(IStorePlatform*)) {
    s_binder = binder ? binder : BindNone;
    s_release = release ? release : ReleaseNone;
}
