// The X11 side of the system's windows: the handles behind a window, and the keyboard
// extension's controls. Kept apart from the other sources: the X headers define common names.
#include "Base/Os/Input/OsMsg.h"

#include "Base/Os/Input/OsMsgInt.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/Log.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace OsMsgX11Detail {

// The connection belongs to the video, so nothing here closes it. It stays null until a probe in
// OsMsgGetNativeDisplay succeeds.
void* s_nativeDisplay = nullptr;  // the video's X11 connection, found once

SDL_Window* SystemWindow(HOsWnd window) {
    const uint32_t id = OsMsgGetSystemId(window);
    return id && SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(id) : nullptr;
}

}  // namespace OsMsgX11Detail

// Drops the cached pointer without closing it, so the next OsMsgGetNativeDisplay probes again.
// This has to happen when the video stops: its connection goes with it, and a kept pointer would
// be handed out dangling after a restart.
void OsMsgX11Forget() {
    OsMsgX11Detail::s_nativeDisplay = nullptr;
}

// The outputs are written only when this returns true. The connection stays the video's: the
// caller may use it but must not close it.
bool OsMsgGetNativeWindow(HOsWnd window, void** connection, uint64_t* nativeWindow) {
    SDL_Window* system = OsMsgX11Detail::SystemWindow(window);
    if (!system)
        return false;
    SDL_SysWMinfo info;
    // SDL reads the version in the structure to learn its layout, so it must be set before
    // SDL_GetWindowWMInfo is called.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(system, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *connection = info.info.x11.display;
    *nativeWindow = uint64_t(info.info.x11.window);
    return true;
}

// Null without a started video or under a video other than X11. A failed probe isn't remembered,
// so each later call creates a hidden window again.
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
    // Destroying the probe doesn't close the connection, which belongs to the video as a whole and
    // not to one window.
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
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this fails
    // where the video didn't load it. The handle still counts as a reference and must be closed.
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
    // The callback gets a pointer to the mask of enabled controls and returns whether to write it
    // back. When it returns false, the result tells only whether the controls could be read.
    Display* display = static_cast<Display*>(OsMsgGetNativeDisplay());
    XkbControlsApi api;
    if (!display || !LoadXkbControls(&api))
        return false;
    XkbDescPtr desc = api.alloc();
    if (!desc)
        return false;
    // XkbGetControls allocates the ctrls part of the description itself and returns a status in
    // which Success is zero, hence the comparison.
    bool ok = api.get(display, XkbControlsEnabledMask, desc) == Success && desc->ctrls;
    if (ok && change(&desc->ctrls->enabled_ctrls)) {
        ok = api.set(display, XkbControlsEnabledMask, desc);
        // The X library only queues the change; without the flush it could wait in the buffer
        // until some later request.
        api.flush(display);
    }
    // True frees the description with all its parts, so the part mask of 0 doesn't matter.
    api.free(desc, 0, True);
    return ok;
}

}  // namespace OsMsgX11Detail

// The flags are cleared first, so a failed read leaves 0 and not an old value. The callback
// returns false, which keeps this a pure read.
bool OsMsgGetStickyKeys(uint32_t* flags) {
    *flags = 0;
    return OsMsgX11Detail::WithXkbControls([flags](unsigned int* enabled) {
        *flags = ((*enabled & XkbStickyKeysMask) ? OS_STICKY_KEYS_ON : 0) |
                 ((*enabled & XkbAccessXKeysMask) ? OS_STICKY_KEYS_HOTKEY : 0);
        return false;
    });
}

// Both bits are cleared in the mask just read and then set from the flags, so the other keyboard
// controls keep their state. With OS_STICKY_KEYS_ON alone, sticky keys go on and the AccessX keys
// go off.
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

// ---- The single instance's window ----

namespace OsMsgX11Detail {

// A window of the instance that holds a lock carries the lock's name in this property; a second
// copy of the same installation looks for it among the display's windows.
constexpr const char* INSTANCE_PROPERTY = "_HALVANE_INSTANCE";
constexpr uint32_t INSTANCE_SEARCH_DEPTH = 3;  // the root's children, a manager's frames, and theirs

// The calls of the X library both copies need. The copy that marks its window has the video's
// library loaded already; the copy that looks has not started its video and loads it itself.
struct XInstanceApi {
    void* library = nullptr;
    Display* (*open)(const char*) = nullptr;
    int (*close)(Display*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*getProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                       unsigned long*, unsigned char**) = nullptr;
    int (*changeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    Status (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*raise)(Display*, Window) = nullptr;
    Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*free)(void*) = nullptr;
    int (*flush)(Display*) = nullptr;

    // With loadedOnly the library must already be in the process; otherwise it is loaded. On
    // failure every pointer stays null and Ok() returns false, so callers must test Ok() before
    // any call.
    explicit XInstanceApi(bool loadedOnly) {
        library = dlopen("libX11.so.6", loadedOnly ? RTLD_LAZY | RTLD_NOLOAD : RTLD_LAZY);
        if (!library)
            return;
        Get(&open, "XOpenDisplay");
        Get(&close, "XCloseDisplay");
        Get(&internAtom, "XInternAtom");
        Get(&queryTree, "XQueryTree");
        Get(&getProperty, "XGetWindowProperty");
        Get(&changeProperty, "XChangeProperty");
        Get(&attributes, "XGetWindowAttributes");
        Get(&raise, "XRaiseWindow");
        Get(&sendEvent, "XSendEvent");
        Get(&free, "XFree");
        Get(&flush, "XFlush");
    }
    // Gives back this object's own reference. Where the object loaded the library itself this may
    // unload it, so a connection opened through it must be closed earlier.
    ~XInstanceApi() {
        if (library)
            dlclose(library);
    }
    // A copy would close the same library handle a second time.
    XInstanceApi(const XInstanceApi&) = delete;
    XInstanceApi& operator=(const XInstanceApi&) = delete;
    bool Ok() const {
        return open && close && internAtom && queryTree && getProperty && changeProperty && attributes &&
               raise && sendEvent && free && flush;
    }
    template <class T>
    void Get(T* slot, const char* name) {
        *slot = reinterpret_cast<T>(dlsym(library, name));
    }
};

bool CarriesInstance(XInstanceApi& x, Display* display, Window window, Atom property, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    // The length counts 32-bit units: 80 of them are 320 bytes, enough for any name that fits the
    // 300-byte buffers of the callers.
    if (x.getProperty(display, window, property, 0, 80, False, XA_STRING, &type, &format, &count, &after,
                      &value) != Success ||
        !value)
        return false;
    // In format 8 the count is in bytes. Comparing lengths first keeps memcmp inside the value and
    // stops a name from matching a longer one that begins with it.
    const bool same = format == 8 && count == std::strlen(name) && !std::memcmp(value, name, count);
    x.free(value);
    return same;
}

// Searches the windows below parent, not parent itself, and returns 0 if none matches. From the
// root with depth 3, its children are tested at 3, theirs at 2 and the next level at 1, where the
// descent ends.
Window FindInstance(XInstanceApi& x, Display* display, Window parent, Atom property, const char* name,
                    uint32_t depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!x.queryTree(display, parent, &root, &up, &children, &count))
        return 0;
    // XQueryTree lists children from bottom to top, so the index runs down: with a count of 3 it
    // visits 2, 1 and 0. A null list comes with a count of 0 and skips the loop.
    Window found = 0;
    // Topmost first: the copy's most recent window is the one a player last saw.
    for (unsigned int i = count; i-- > 0 && !found;) {
        if (CarriesInstance(x, display, children[i], property, name))
            found = children[i];
        else if (depth > 1)
            found = FindInstance(x, display, children[i], property, name, depth - 1);
    }
    if (children)
        x.free(children);
    return found;
}

// Brings the window to the front: raised, and the window manager (where one runs) asked to
// activate it. A window the copy keeps hidden stays hidden.
void BringForward(XInstanceApi& x, Display* display, Window window) {
    XWindowAttributes attributes = {};
    // IsViewable also requires every ancestor to be mapped, so a window inside an unmapped frame
    // is left alone too.
    if (!x.attributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return;
    x.raise(display, window);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // asked for on the user's behalf
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with these masks because a window manager listens there
    // for such requests. With no manager running it has no effect, and the raise above does the
    // work.
    x.sendEvent(display, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace OsMsgX11Detail

// Does nothing unless this process holds an instance lock and the window is an X11 one. The text
// must equal, byte for byte, what OsInstanceLockName gives the searching copy.
void OsMsgX11MarkInstance(uint32_t systemId) {
    using namespace OsMsgX11Detail;
    char name[300];
    if (!systemId || !OsGetHeldInstanceName(name, sizeof(name)))
        return;
    SDL_Window* system = SDL_GetWindowFromID(systemId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!system || !SDL_GetWindowWMInfo(system, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XInstanceApi x(true);
    if (!x.Ok())
        return;
    Display* display = info.info.x11.display;
    // The name is stored without its final null, which is why CarriesInstance compares against
    // strlen. Replace mode lets a window be marked again.
    x.changeProperty(display, info.info.x11.window, x.internAtom(display, INSTANCE_PROPERTY, False),
                     XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(name),
                     int(std::strlen(name)));
    // Sends the mark now, so that a second copy started soon after can find it.
    x.flush(display);
}

// Answers true whenever it cannot tell: no such window, no X11 video, a missing library call.
// False means the display was asked and named no manager.
bool OsMsgX11WindowManagerRuns(uint32_t systemId) {
    using namespace OsMsgX11Detail;
    SDL_Window* system = SDL_GetWindowFromID(systemId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!system || !SDL_GetWindowWMInfo(system, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    XInstanceApi x(true);
    if (!x.Ok())
        return true;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes = {};
    if (!x.attributes(display, info.info.x11.window, &attributes))
        return true;
    // True asks for the atom only if it exists. None means no client has ever used the name on
    // this display, so no manager has announced itself.
    const Atom check = x.internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    // One 32-bit unit holds one window id. If the property is absent or has another type, the
    // count is 0 and the answer is false.
    const bool named = x.getProperty(display, attributes.root, check, 0, 1, False, XA_WINDOW, &type, &format,
                                     &count, &after, &value) == Success &&
                       value && count == 1;
    if (value)
        x.free(value);
    return named;
}

// Works on a connection of its own, since this copy has no video yet. True means a marked window
// was found, even if BringForward left it hidden.
bool OsMsgRaiseInstanceWindow(const char16_t* instanceName) {
    using namespace OsMsgX11Detail;
    const char* displayName = getenv("DISPLAY");
    if (!displayName || !displayName[0])
        return false;
    XInstanceApi x(false);
    if (!x.Ok())
        return false;
    Display* display = x.open(displayName);
    if (!display)
        return false;
    char name[300];
    OsInstanceLockName(instanceName, name, sizeof(name));
    // Without the atom no copy has marked a window on this display, and the search is skipped.
    const Atom property = x.internAtom(display, INSTANCE_PROPERTY, True);
    Window window = 0;
    if (property != None) {
        // ScreenCount and RootWindow are macros that read the Display structure, so they need no
        // entry in XInstanceApi.
        const int screens = ScreenCount(display);
        for (int screen = 0; screen < screens && !window; ++screen)
            window =
                FindInstance(x, display, RootWindow(display, screen), property, name, INSTANCE_SEARCH_DEPTH);
    }
    if (window) {
        BringForward(x, display, window);
        x.flush(display);
        LogMsg(LOG_DEBUG, "Instance: the running copy's window 0x%x was brought forward", unsigned(window));
    }
    // Must come before x goes out of scope, as its destructor may unload the library.
    x.close(display);
    return window != 0;
}
