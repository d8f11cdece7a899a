// The preferences as the interface's fuzz targets need them: loaded once with their defaults
// through a host that keeps nothing (no file, no timers, no senders) and the interface's mappings.
#pragma once

#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Text/Text.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Ui/Ui.h"
#include "fuzz/FuzzCheck.h"

#include <cstdlib>

inline void FuzzUiLoadPrefs() {
    static const PrefHost s_host = {
        [] { return uint32_t(1000); },
        [] { return false; },
        [](uint32_t, uint32_t) {},
        [](uint32_t) {},
        [](uint32_t, uint32_t, uintptr_t) {},
        [](const uint32_t*, uint32_t) {},
        [](uint32_t* table, uint32_t count) {
            for (uint32_t i = 0; i < count; ++i)
                table[i] = 0;
        },
        [](uint32_t, const void*) { return false; },
        [](uint32_t, const void*) { return false; },
        [] { return int32_t(0); },
        [](int32_t) { return true; },
        [](int32_t requested) { return requested; },
        [] { return uint32_t(0); },
        [](PrefGraphicsCaps* caps) {
            *caps = PrefGraphicsCaps{0, 0, 1, 1};
        },
        [](const char16_t*) { return false; },
        [](uint32_t pref, uint32_t* count) -> const PrefMapping* {
            const PrefMapping* table = nullptr;
            UiGetPrefMapping(pref, &table, count);
            return table;
        },
        // A file that is never there: reading finds nothing, and nothing is flushed to it.
        [] { return u"FuzzUiPrefs.missing.ini"; },
        [] { return static_cast<const char16_t*>(nullptr); },
    };
    static const bool s_loaded = [] {
        PrefSetHost(&s_host);
        PrefLoad();
        return true;
    }();
    (void)s_loaded;
}

// Closes the window a run opened, and whatever else the run left under the root, so that the next
// run starts from an empty frame tree.
inline void FuzzUiCloseWindow(HFrame root, HFrame* window) {
    if (*window && FrameIsValid(*window))
        FrameDestroy(*window);
    *window = 0;
    FrameRunQueuedDeletes();
    if (root)
        FrameDestroyChildren(root);
    FrameReleaseDeadIds();
}

// SDL without a display, for targets whose controls reach the input layer.
inline void FuzzUiDummyVideo() {
    static const bool s_video = [] { return setenv("SDL_VIDEODRIVER", "dummy", 1) == 0; }();
    (void)s_video;
}

// The frames of an input go before the next input's, every one of them; false when the input made
// none (too short to start).
inline bool FuzzUiDestroyFrames() {
    if (!FrameLiveCount())
        return false;
    FrameDestroyRoot();
    FrameRunQueuedDeletes();
    FrameReleaseDeadIds();
    FuzzCheck(FrameLiveCount() == 0);
    return true;
}

// Ends an input that hosted its frames under `host`: every frame goes, and the caches the frames
// filled (class art, the cursor file, text buffers) are emptied, so that each input starts as the
// first one did.
inline void FuzzUiEndInput(HFrame host) {
    FrameDestroy(host);
    FuzzUiDestroyFrames();
    FrameModelFreeArtCache();
    FrameCursorReset();
    TextReleaseBuffers();
}
