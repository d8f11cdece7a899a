// The optional music plug-in: a library installed apart from the program, found through the
// registry, that supplies music as PCM. Tokens guard against late calls from an old track.
#include "Base/Os/Assert.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Reg.h"
#include "Base/Rtl/Path.h"
#include "Engine/Sound/SndInt.h"

#include <dlfcn.h>

#include <atomic>

namespace SndPluginDetail {

// Looks up a music folder in the registry, loads the library from it, resolves its entry points by
// name and forwards calls to them. s_state tells how far this got: 0 no folder or unloaded, 1
// folder found but no usable library, 2 loaded, 3 started. SndPluginLoad has to succeed before
// SndPluginStart can hand out a token, and the stop, format, data and volume calls compare their
// context with s_token before they reach the library.
constexpr uint32_t PATH_CHARS = 512;
constexpr const char16_t* LIBRARY_NAME = u"ds_Varnholt.dll";

struct Entries {
    int32_t (*initialize)();
    void (*destroy)();
    void (*setLogging)(int32_t);
    int32_t (*start)(const int32_t* startValues);
    void (*stop)();
    int32_t (*getFormat)(WAVEFORMATEX* format);
    uint32_t (*getData)(void* dest, uint32_t bytes);
    int32_t (*getVolume)(uintptr_t context);
};

std::atomic<uint32_t> s_state{0};
void* s_library = nullptr;
Entries s_entries{};
std::atomic<uintptr_t> s_token{0};

void ReadMusicPath(char16_t* path) {
    path[0] = 0;
    // The machine-wide value wins; the user's is read when the first key is missing or its value
    // is empty.
    for (HOsRegKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HOsRegKey key = OsRegOpenKey(root, u"Software\\DirectSong", KEY_READ);
        if (!key)
            continue;
        OsRegReadString(key, u"MusicPath", PATH_CHARS, path);
        OsRegCloseKey(key);
        if (path[0])
            return;
    }
}

bool Resolve() {
    struct Entry {
        const char* name;
        void** slot;
    };
    const Entry entries[] = {
        {"ArtistryInitialize", reinterpret_cast<void**>(&s_entries.initialize)},
        {"ArtistryDestroy", reinterpret_cast<void**>(&s_entries.destroy)},
        {"ArtistrySetLogging", reinterpret_cast<void**>(&s_entries.setLogging)},
        {"ArtistryStart", reinterpret_cast<void**>(&s_entries.start)},
        {"ArtistryStop", reinterpret_cast<void**>(&s_entries.stop)},
        {"ArtistryGetFormat", reinterpret_cast<void**>(&s_entries.getFormat)},
        {"ArtistryGetData", reinterpret_cast<void**>(&s_entries.getData)},
        {"ArtistryGetVolume", reinterpret_cast<void**>(&s_entries.getVolume)},
    };
    for (const Entry& entry : entries) {
        *entry.slot = dlsym(s_library, entry.name);
        // One missing name fails the whole load, so after a success all eight pointers are set.
        if (!*entry.slot)
            return false;
    }
    return true;
}

}  // namespace SndPluginDetail

void SndPluginUnload() {
    using namespace SndPluginDetail;
    if (s_entries.destroy)
        s_entries.destroy();
    // The pointers lead into the library, so they are cleared before it is closed; SndPluginStart
    // then finds a null start and returns 0.
    s_entries = Entries{};
    s_token = 0;
    if (s_library)
        dlclose(s_library);
    s_library = nullptr;
    // State 1 survives the clean-up after a failed load, so a caller can tell a folder without a
    // working library from no folder.
    if (s_state != 1)
        s_state = 0;
}

bool SndPluginLoad() {
    using namespace SndPluginDetail;
    s_state = 0;
    char16_t folder[PATH_CHARS];
    ReadMusicPath(folder);
    if (!folder[0]) {
        SndPluginUnload();
        return false;
    }
    s_state = 1;
    char16_t path[PATH_CHARS];
    PathCombine(path, folder, LIBRARY_NAME, PATH_CHARS);
    char native[PATH_CHARS * 3];
    if (OsPathToNative(path, native, sizeof(native)))
        s_library = dlopen(native, RTLD_NOW | RTLD_LOCAL);
    // The order matters: a null handle can make dlsym search the whole process, and initialize is
    // null until Resolve has filled it.
    if (!s_library || !Resolve() || !s_entries.initialize()) {
        SndPluginUnload();
        return false;
    }
    s_state = 2;
    return true;
}

uint32_t SndPluginGetState() {
    return SndPluginDetail::s_state;
}

uintptr_t SndPluginStart(const int32_t* startValues) {
    using namespace SndPluginDetail;
    if (!s_entries.start || !s_entries.start(startValues))
        return 0;
    s_state = 3;
    // Counting up retires the token before: two starts in a row give 1 and 2, and a stop with 1 is
    // then ignored.
    return ++s_token;
}

void SndPluginStop(uintptr_t context) {
    using namespace SndPluginDetail;
    if (!context || context != s_token)
        return;
    SND_ASSERT_TEXT(s_entries.stop, "s_instance.stop");
    s_entries.stop();
    s_token = 0;
    s_state = 2;
}

bool SndPluginGetFormat(uintptr_t context, WAVEFORMATEX* format) {
    using namespace SndPluginDetail;
    if (!context || context != s_token)
        return false;
    SND_ASSERT_TEXT(s_entries.getFormat, "s_instance.getFormat");
    return s_entries.getFormat(format) != 0;
}

uint32_t SndPluginGetData(uintptr_t context, void* dest, uint32_t bytes) {
    using namespace SndPluginDetail;
    if (!context || context != s_token)
        return 0;
    SND_ASSERT_TEXT(s_entries.getData, "s_instance.getData");
    uint32_t total = 0;
    // The library may deliver in pieces: of 4096 bytes it may give 3000 and is then asked for
    // 1096. A reported count above the request is cut to it, so bytes - total can't wrap. On 0 the
    // loop ends and the caller gets a short total, with the rest of dest not counted.
    while (total < bytes) {
        const uint32_t got = s_entries.getData(static_cast<uint8_t*>(dest) + total, bytes - total);
        if (!got)
            break;
        total += got < bytes - total ? got : bytes - total;
    }
    return total;
}

int32_t SndPluginGetVolume(uintptr_t context) {
    using namespace SndPluginDetail;
    if (!context || context != s_token)
        return 0;
    SND_ASSERT_TEXT(s_entries.getVolume, "s_instance.getVolume");
    return s_entries.getVolume(context);
}
