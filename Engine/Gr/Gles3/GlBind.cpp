// Binding of EGL and OpenGL ES 3 by name. The start-up code loads the system's two libraries;
// this file only finds the loaded modules (never loading them itself, so a program that never
// picks this back end never maps them) and resolves every entry point when the display is
// initialised. A missing library or name fails the initialisation, which the device code
// reports as "no display".
#include "Engine/Gr/Gles3/GlInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

GlApi g_gl;
const char* g_glBindEglLibrary = "libEGL.so.1";
const char* g_glBindGlesLibrary = "libGLESv2.so.2";

namespace GlBindDetail {

struct GlEglDisplay {
    EGLDisplay display;
    uint32_t m_refCount;
    // The display made on the window system's connection, initialised until that connection is
    // unbound (it outlives the devices: a device made later on the same connection takes it up
    // again). It keeps the connection's state, and the display library hands a closed
    // connection's memory to the next connection it opens, where EGL would find this display
    // again by its address: so it is ended before the connection goes.
    EGLDisplay m_onConnection;
    bool m_endWhenFree;  // the connection is being let go while a device still holds the display

    void End() {
        if (m_onConnection && !g_gl.eglTerminate(m_onConnection))
            LogMsg(LOG_ERROR, "eglTerminate failed: 0x%x", unsigned(g_gl.eglGetError()));
        display = nullptr;
        m_onConnection = nullptr;
        m_endWhenFree = false;
    }
    void Release() {
        ASSERT(m_refCount);
        if (--m_refCount)
            return;
        if (m_endWhenFree)
            End();
        else
            display = nullptr;  // the next device asks for it again
    }
};
GlEglDisplay s_display;
void* s_nativeDisplay;
constexpr EGLenum PLATFORM_X11 = 0x31D5;
constexpr EGLenum PLATFORM_SURFACELESS = 0x31DD;

struct Entry {
    const char* name;
    size_t offset;
    bool egl;
};

const Entry s_entries[] = {
#define GL_BIND_EGL_ENTRY(type, name) {#name, offsetof(GlApi, name), true},
#define GL_BIND_GLES_ENTRY(type, name) {#name, offsetof(GlApi, name), false},
    GL_EGL_ENTRIES(GL_BIND_EGL_ENTRY) GL_GLES_ENTRIES(GL_BIND_GLES_ENTRY)
#undef GL_BIND_EGL_ENTRY
#undef GL_BIND_GLES_ENTRY
};
static_assert(sizeof(s_entries) / sizeof(s_entries[0]) == GL_BIND_EGL_NAMES + GL_BIND_GLES_NAMES);

// Finds the two loaded libraries and resolves every name; the table stays as it was on failure.
bool ResolveAll() {
    void* egl = dlopen(g_glBindEglLibrary, RTLD_NOW | RTLD_NOLOAD);
    void* gles = dlopen(g_glBindGlesLibrary, RTLD_NOW | RTLD_NOLOAD);
    bool ok = egl && gles;
    if (!ok)
        LogMsg(LOG_DEBUG, "GLES binding: %s is not loaded", egl ? g_glBindGlesLibrary : g_glBindEglLibrary);
    GlApi resolved = g_gl;
    for (const Entry& entry : s_entries) {
        if (!ok)
            break;
        void* proc = dlsym(entry.egl ? egl : gles, entry.name);
        if (!proc) {
            LogMsg(LOG_DEBUG, "GLES binding: no entry point %s", entry.name);
            ok = false;
            break;
        }
        // Only fill entries a test has not replaced.
        void* slot = reinterpret_cast<uint8_t*>(&resolved) + entry.offset;
        void* current;
        std::memcpy(&current, slot, sizeof(current));
        if (!current)
            std::memcpy(slot, &proc, sizeof(proc));
    }
    // dlopen with RTLD_NOLOAD took a reference of its own on each module. A resolved table keeps
    // it: the table points into the libraries, and a device may outlive the loader's own hold
    // (the game client unloads them at its end, before the event loop gives the device back).
    if (ok) {
        g_gl = resolved;
        return true;
    }
    if (egl)
        dlclose(egl);
    if (gles)
        dlclose(gles);
    return false;
}

// The modules the process has loaded, by path.
int AddModule(dl_phdr_info* info, size_t, void* out) {
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
    return 0;
}

std::vector<std::string> LoadedModules() {
    std::vector<std::string> modules;
    dl_iterate_phdr(&AddModule, &modules);
    return modules;
}

// The display on the connection is ended when the connection goes, and with the last display the
// EGL library unloads its driver, which a later device loads again. The driver and the libraries it
// brought (the rasteriser's code generator among them) are not made to be unloaded: they leave
// their global state behind, and loading them again costs each device start. So the modules the
// first initialisation loads stay loaded for the process.
bool s_driverHeld;

void HoldModulesLoadedSince(const std::vector<std::string>& before) {
    s_driverHeld = true;
    for (const std::string& module : LoadedModules()) {
        bool known = false;
        for (const std::string& old : before)
            known = known || old == module;
        if (!known && !dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD))
            LogMsg(LOG_DEBUG, "GLES binding: %s is not held: %s", module.c_str(), dlerror());
    }
}

}  // namespace GlBindDetail

bool GlBindInitDisplay() {
    GlBindDetail::GlEglDisplay& d = GlBindDetail::s_display;
    if (!GlBindDetail::ResolveAll()) {
        LogMsg(LOG_ERROR, "ANGLE initialization exception caught");
        d.display = nullptr;
        return false;
    }
    if (!g_gl.eglBindAPI(EGL_OPENGL_ES_API)) {
        d.display = nullptr;
        return false;
    }
    void* native = GlBindDetail::s_nativeDisplay;
    EGLDisplay display = native ? g_gl.eglGetPlatformDisplay(GlBindDetail::PLATFORM_X11, native, nullptr)
                                : g_gl.eglGetDisplay(EGL_DEFAULT_DISPLAY);
    std::vector<std::string> before;
    if (!GlBindDetail::s_driverHeld)
        before = GlBindDetail::LoadedModules();
    if (display != EGL_NO_DISPLAY && g_gl.eglInitialize(display, nullptr, nullptr)) {
        d.display = display;
        if (native)
            d.m_onConnection = display;
        if (!GlBindDetail::s_driverHeld)
            GlBindDetail::HoldModulesLoadedSince(before);
        return true;
    }
    // Without a window system (no display to connect to) the device still draws, off screen.
    if (!native) {
        const EGLDisplay headless =
            g_gl.eglGetPlatformDisplay(GlBindDetail::PLATFORM_SURFACELESS, EGL_DEFAULT_DISPLAY, nullptr);
        if (headless != EGL_NO_DISPLAY && g_gl.eglInitialize(headless, nullptr, nullptr)) {
            LogMsg(LOG_DEBUG, "GLES binding: no window system; drawing off screen");
            d.display = headless;
            return true;
        }
    }
    LogMsg(LOG_ERROR, "eglInitialize failed: %u", uint32_t(g_gl.eglGetError()));
    d.display = nullptr;
    return false;
}

void GlBindSetNativeDisplay(void* connection) {
    GlBindDetail::GlEglDisplay& d = GlBindDetail::s_display;
    if (connection == GlBindDetail::s_nativeDisplay)
        return;
    GlBindDetail::s_nativeDisplay = connection;
    if (!d.m_refCount) {
        d.End();
        return;
    }
    // The game unbinds as its interface goes; its device may be let go later, from the event loop.
    if (d.m_onConnection) {
        LogMsg(LOG_DEBUG,
               "GLES binding: the window system's connection changes while %u device(s) hold its "
               "EGL display; it ends with the last of them",
               d.m_refCount);
        d.m_endWhenFree = true;
    }
}

EGLDisplay GlBindGetDisplay() {
    if (!GlBindDetail::s_display.display)
        GlBindInitDisplay();
    return GlBindDetail::s_display.display;
}

bool GlBindDisplayAddRef() {
    GlBindDetail::GlEglDisplay& d = GlBindDetail::s_display;
    if (!d.display)
        GlBindInitDisplay();
    ++d.m_refCount;
    return d.display != nullptr;
}

void GlBindDisplayRelease() {
    GlBindDetail::s_display.Release();
}

void* GlBindNativeDisplay() {
    return GlBindDetail::s_nativeDisplay;
}

uint32_t GlBindDisplayRefCount() {
    return GlBindDetail::s_display.m_refCount;
}

void GlAssertNoError(uint32_t error, const char* file, int line) {
    char text[64];
    StrPrintfA(text, sizeof(text), "result != GL_NO_ERROR, result = 0x%04x", error);
    AssertFailed(text, file, line);
}
