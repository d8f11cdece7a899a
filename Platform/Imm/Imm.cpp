/*
 * Keeps a process-wide table of named libraries with their exported functions and version records,
 * and answers load, lookup and version requests from it. Registered libraries are searched first,
 * then two built-in ones filled from live exports on first need. A handle is a pointer to a record
 * in that table, and records are never freed or moved, so handles stay valid after a library is
 * unregistered. One lock guards the table in each function that reads or changes it.
 */
#include "Platform/Imm/Imm.h"

#include "Platform/Imm/ImmInt.h"

#include "Base/Os/Thread.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

// Each export's name points into exportNames of the same record, so a record must be filled in
// place and not copied.
struct ImmLibRec {
    char name[64];
    bool registered;
    uint32_t exportCount;
    ImmExport exports[48];
    char exportNames[48][48];
    bool hasVersion;
    ImmVersion version;
};

namespace {

constexpr uint32_t IMM_MAX_LIBS = 32;

struct ImmRegistry {
    CCritSect lock;
    ImmLibRec libs[IMM_MAX_LIBS] = {};
    ImmLibRec builtin[2] = {};
    bool builtinReady = false;
};
// Built on first use, so registration also works from the constructors of other static objects.
ImmRegistry& Registry() {
    static ImmRegistry s_registry;
    return s_registry;
}

void ImmFillRec(ImmLibRec* rec, const char* name, const ImmExport* exports, uint32_t count,
                const ImmVersion* version) {
    snprintf(rec->name, sizeof(rec->name), "%s", name);
    rec->registered = true;
    rec->exportCount = 0;
    for (uint32_t i = 0; i < count && rec->exportCount < 48; ++i) {
        // Entries without a name or function are dropped, so looking them up gives null as for an
        // absent export. Names are cut to 47 characters and entries past the 48th are ignored.
        if (!exports[i].name || !exports[i].proc)
            continue;
        snprintf(rec->exportNames[rec->exportCount], sizeof(rec->exportNames[0]), "%s", exports[i].name);
        rec->exports[rec->exportCount] = {rec->exportNames[rec->exportCount], exports[i].proc};
        ++rec->exportCount;
    }
    rec->hasVersion = version != nullptr;
    rec->version = version ? *version : ImmVersion{};
}

// The caller must hold the lock. Registered records come first, which is how they hide a built-in
// library of the same name.
ImmLibRec* ImmFindLocked(ImmRegistry& reg, const char* name) {
    for (ImmLibRec& rec : reg.libs) {
        if (rec.registered && !strcasecmp(rec.name, name))
            return &rec;
    }
    if (!reg.builtinReady) {
        const ImmExport* exports;
        uint32_t count = ImmLiveExports(IMM_LIVE_IMM32, &exports);
        ImmFillRec(&reg.builtin[0], "imm32.dll", exports, count, nullptr);
        count = ImmLiveExports(IMM_LIVE_USER32, &exports);
        ImmFillRec(&reg.builtin[1], "user32.dll", exports, count, nullptr);
        reg.builtinReady = true;
    }
    for (ImmLibRec& rec : reg.builtin) {
        if (!strcasecmp(rec.name, name))
            return &rec;
    }
    return nullptr;
}

}  // namespace

void ImmRegisterLibrary(const char* name, const ImmExport* exports, uint32_t count,
                        const ImmVersion* version) {
    ImmRegistry& reg = Registry();
    CCritSectScope scope(reg.lock);
    ImmLibRec* free = nullptr;
    for (ImmLibRec& rec : reg.libs) {
        // Matches by name even if the record was unregistered, so registering again reuses it and
        // handles still held see the new exports. A blank record is taken only when no name
        // matches; with all 32 taken by other names, nothing is registered.
        if (rec.name[0] && !strcasecmp(rec.name, name)) {
            free = &rec;
            break;
        }
        if (!free && !rec.name[0])
            free = &rec;
    }
    if (free)
        ImmFillRec(free, name, exports, count, version);
}

void ImmUnregisterLibrary(const char* name) {
    ImmRegistry& reg = Registry();
    CCritSectScope scope(reg.lock);
    for (ImmLibRec& rec : reg.libs) {
        if (rec.registered && !strcasecmp(rec.name, name)) {
            // The record stays for handles still held; they find nothing in it any more.
            rec.registered = false;
            // With no exports left, a lookup through an old handle finds nothing, while a new load
            // may reach the built-in library.
            rec.exportCount = 0;
            rec.hasVersion = false;
        }
    }
}

HImmLib ImmLoadLibrary(const char* name) {
    if (!name)
        return nullptr;
    ImmRegistry& reg = Registry();
    CCritSectScope scope(reg.lock);
    // No reference is counted, so ImmFreeLibrary has nothing to undo.
    return ImmFindLocked(reg, name);
}

void ImmFreeLibrary(HImmLib lib) {
    (void)lib;
}

void (*ImmGetProcAddress(HImmLib lib, const char* name))() {
    if (!lib || !name)
        return nullptr;
    CCritSectScope scope(Registry().lock);
    for (uint32_t i = 0; i < lib->exportCount; ++i) {
        // Export names are compared with case, unlike library names.
        if (!strcmp(lib->exports[i].name, name))
            return lib->exports[i].proc;
    }
    return nullptr;
}

uint32_t ImmGetFileVersionInfoSize(const char* name) {
    ImmRegistry& reg = Registry();
    CCritSectScope scope(reg.lock);
    const ImmLibRec* rec = name ? ImmFindLocked(reg, name) : nullptr;
    // The built-in libraries carry no version record, so they report 0.
    return rec && rec->hasVersion ? rec->version.recordBytes : 0;
}

bool ImmGetFileVersion(const char* name, ImmVersion* version) {
    ImmRegistry& reg = Registry();
    CCritSectScope scope(reg.lock);
    const ImmLibRec* rec = name ? ImmFindLocked(reg, name) : nullptr;
    if (!rec || !rec->hasVersion)
        return false;
    *version = rec->version;
    return true;
}
