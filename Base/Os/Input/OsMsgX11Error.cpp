// The X library's answers to errors, our own in place of its defaults, which end the process at
// once with whatever is open. A request the display refuses is logged and the program goes on. A
// connection to the display that breaks cannot be used again: the library answers any later
// request on it with a null buffer, so no part of the program may touch it, nor wait for a part
// that would. The first thread to meet the break hands it to the program's procedure, which closes
// what must not be left half written, and ends the process with the procedure's code; any other
// thread that meets it waits for that end.
#include "Base/Os/Input/OsMsg.h"

#include "Base/Rtl/Log.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace OsMsgX11ErrorDetail {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);

// The calls of the X library the video loads; nothing links it.
struct XErrorApi {
    ErrorHandler (*setError)(ErrorHandler) = nullptr;
    IoErrorHandler (*setIoError)(IoErrorHandler) = nullptr;
    int (*errorText)(Display*, int, char*, int) = nullptr;
    char* (*displayName)(Display*) = nullptr;
};

XErrorApi s_x;
std::once_flag s_loaded;
std::atomic<OsMsgDisplayLostProc> s_lostProc{nullptr};
std::atomic<bool> s_lost{false};

void Load() {
    // Kept loaded for the process's life: the handlers stay installed in it.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    s_x.setError = reinterpret_cast<decltype(s_x.setError)>(dlsym(library, "XSetErrorHandler"));
    s_x.setIoError = reinterpret_cast<decltype(s_x.setIoError)>(dlsym(library, "XSetIOErrorHandler"));
    s_x.errorText = reinterpret_cast<decltype(s_x.errorText)>(dlsym(library, "XGetErrorText"));
    s_x.displayName = reinterpret_cast<decltype(s_x.displayName)>(dlsym(library, "XDisplayString"));
}

// No request may be made here: the error text comes from the library's own table.
int OnError(Display* display, XErrorEvent* event) {
    char text[128] = "";
    if (s_x.errorText)
        s_x.errorText(display, event->error_code, text, int(sizeof(text)));
    LogMsg(LOG_ERROR, "X error %u (%s) on request %u.%u for resource 0x%lx; the program goes on",
           unsigned(event->error_code), text, unsigned(event->request_code), unsigned(event->minor_code),
           static_cast<unsigned long>(event->resourceid));
    return 0;
}

int OnIoError(Display* display) {
    if (s_lost.exchange(true)) {
        // The first thread to meet the break is ending the process.
        for (;;)
            pause();
    }
    const char* name = s_x.displayName ? s_x.displayName(display) : nullptr;
    LogMsg(LOG_ERROR, "The connection to the display '%s' broke", name ? name : "");
    int code = 1;
    if (OsMsgDisplayLostProc proc = s_lostProc.load())
        code = proc();
    else
        std::fprintf(stderr, "The connection to the display '%s' broke; the program ends.\n",
                     name ? name : "");
    std::fflush(stderr);
    _exit(code);
}

}  // namespace OsMsgX11ErrorDetail

void OsMsgSetDisplayLostProc(OsMsgDisplayLostProc proc) {
    OsMsgX11ErrorDetail::s_lostProc.store(proc);
}

bool OsMsgIsDisplayLost() {
    return OsMsgX11ErrorDetail::s_lost.load();
}

void OsMsgWatchDisplayErrors(uint32_t systemId) {
    using namespace OsMsgX11ErrorDetail;
    SDL_Window* system = systemId ? SDL_GetWindowFromID(systemId) : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!system || !SDL_GetWindowWMInfo(system, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    std::call_once(s_loaded, Load);
    if (!s_x.setError || !s_x.setIoError)
        return;
    // Set again for every window: the video puts back the handlers it found when it stops, and
    // puts its own in front of them when it starts again. Both are the process's, whatever the
    // connection.
    s_x.setError(OnError);
    s_x.setIoError(OnIoError);
}
