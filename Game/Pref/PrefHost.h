// What preferences need from the rest of the program: the clock and event timers of the
// interactive event context, frame messages, the blob senders of the account and character
// links, the user's languages and territory, the graphics capabilities, command-line switches,
// the interface's mapping tables and the path of the local preference file. Everything outside
// this module is reached through this one table, so that tests can drive it.
#pragma once

#include <cstdint>

#include "Game/Pref/Pref.h"

struct PrefGraphicsCaps {
    uint32_t flags;
    uint64_t memoryBytes;
    uint32_t a;
    uint32_t b;
};

struct PrefHost {
    uint32_t (*nowMs)();
    bool (*isPlayback)();
    // Arms (replacing) or removes the location's flush timer, which calls PrefFlushTimer.
    void (*timerSet)(uint32_t location, uint32_t delayMs);
    void (*timerRemove)(uint32_t location);
    void (*broadcast)(uint32_t message, uint32_t pref, uintptr_t value);
    void (*setKeyRemapTable)(const uint32_t* table, uint32_t count);
    void (*getDefaultKeyBindings)(uint32_t* table, uint32_t count);
    // The senders; false keeps the location dirty.
    bool (*sendAccountBlob)(uint32_t bytes, const void* data);
    bool (*sendCharacterBlob)(uint32_t bytes, const void* data);
    int32_t (*userLanguage)();
    bool (*isTextLanguage)(int32_t language);
    // The audio language to use for a requested one (the requested one when usable).
    int32_t (*audioLanguage)(int32_t requested);
    uint32_t (*territory)();
    void (*graphicsCaps)(PrefGraphicsCaps* caps);
    bool (*paramFlag)(const char16_t* name);
    // The mapping table of a mapped value row, or null.
    const PrefMapping* (*mapping)(uint32_t pref, uint32_t* count);
    const char16_t* (*localPath)();
    // A copy of the local file outside the data archive, or null for none: what a damaged archive
    // loses is read back from it.
    const char16_t* (*localCopyPath)();
};

// Installs a host (null restores the built-in one, which has no timers, senders or mappings).
void PrefSetHost(const PrefHost* host);
const PrefHost& PrefGetHost();
