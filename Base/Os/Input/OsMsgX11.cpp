// The X11 side of the system's windows: the handles behind a window, and the keyboard
// extension's controls. Kept apart from the other sources: the X headers define common names.
#include "Base/Os/Input/OsMsg.h"

#include "Base/Os/Input/OsMsgInt.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <dlfcn.h>

namespace OsMsgX11Detail {

void* s_nativeDisplay = nullptr;  // the video's X11 connection, found once

SDL_Window* SystemWindow(HOsWnd window) {
    const uint32_t id = OsMsgGetSystemId(window);
    return id && SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(id) : nullptr;
}

}  // namespace OsMsgX11Detail

void OsMsgX11Forget() {
    OsMsgX11Detail::s_nativeDisplay = nullptr;
}

bool OsMsgGetNativeWindow(HOsWnd window, void** connection, uint64_t* nativeWindow) {
    SDL_Window* system = OsMsgX11Detail::SystemWindow(window);
    if (!system)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(system, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *connection = info.info.x11.display;
    *nativeWindow = uint64_t(info.info.x11.window);
    return true;
}

void* OsMsgGetNativeDisplay() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return nullptr;
    if (OsMsgX11Detail::s_nativeDisplay)
        return OsMsgX11Detail::s_nativeDisplay;
    // The video hands its connection out only through a window's system information.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe)
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
        OsMsgX11Detail::s_nativeDisplay = info.info.x11.display;
    SDL_DestroyWindow(probe);
    return OsMsgX11Detail::s_nativeDisplay;
}

namespace OsMsgX11Detail {

// The keyboard extension's controls, from the X library the video loaded (nothing links it).
struct XkbControlsApi {
    XkbDescPtr (*alloc)();
    Status (*get)(Display*, unsigned long, XkbDescPtr);
    Bool (*set)(Display*, unsigned long, XkbDescPtr);
    void (*free)(XkbDescPtr, unsigned int, Bool);
    int (*flush)(Display*);
};

bool LoadXkbControls(XkbControlsApi* api) {
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    api->alloc = reinterpret_cast<decltype(api->alloc)>(dlsym(library, "XkbAllocKeyboard"));
    api->get = reinterpret_cast<decltype(api->get)>(dlsym(library, "XkbGetControls"));
    api->set = reinterpret_cast<decltype(api->set)>(dlsym(library, "XkbSetControls"));
    api->free = reinterpret_cast<decltype(api->free)>(dlsym(library, "XkbFreeKeyboard"));
    api->flush = reinterpret_cast<decltype(api->flush)>(dlsym(library, "XFlush"));
    dlclose(library);  // the video keeps its own reference
    return api->alloc && api->get && api->set && api->free && api->flush;
}

// Runs change over the enabled controls; false without an X11 video or the extension.
template <class F>
bool WithXkbControls(F change) {
    Display* display = static_cast<Display*>(OsMsgGetNativeDisplay());
    XkbControlsApi api;
    if (!display || !LoadXkbControls(&api))
        return false;
    XkbDescPtr desc = api.alloc();
    if (!desc)
        return false;
    bool ok = api.get(display, XkbControlsEnabledMask, desc) == Success && desc->ctrls;
    if (ok && change(&desc->ctrls->enabled_ctrls)) {
        ok = api.set(display, XkbControlsEnabledMask, desc);
        api.flush(display);
    }
    api.free(desc, 0, True);
    return ok;
}

}  // namespace OsMsgX11Detail

bool OsMsgGetStickyKeys(uint32_t* flags) {
    *flags = 0;
    return OsMsgX11Detail::WithXkbControls([flags](unsigned int* enabled) {
        *flags = ((*enabled & XkbStickyKeysMask) ? OS_STICKY_KEYS_ON : 0) |
                 ((*enabled & XkbAccessXKeysMask) ? OS_STICKY_KEYS_HOTKEY : 0);
        return false;
    });
}

bool OsMsgSetStickyKeys(uint32_t flags) {
    return OsMsgX11Detail::WithXkbControls([flags](unsigned int* enabled) {
        *enabled &= ~(XkbStickyKeysMask | XkbAccessXKeysMask);
        if (flags & OS_STICKY_KEYS_ON)
            *enabled |= XkbStickyKeysMask;
        if (flags & OS_STICKY_KEYS_HOTKEY)
            *enabled |= XkbAccessXKeysMask;
        return true;
    });
}
