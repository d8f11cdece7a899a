// The registry of named shader constants: ids in order of first use, never reused, kept for the
// whole run.
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrMaterial.h"

namespace GrMaterialConstDetail {

struct Entry {
    char* name;
    uint32_t hash;
    uint32_t id;
    uint32_t registers;
};

// Back ends read names while they execute queues; the lock keeps a name added meanwhile from
// moving the list under them.
struct Registry {
    CCritSect lock;
    TArray<Entry> entries{32};
};

Registry& GetRegistry() {
    static Registry* s_registry = new Registry;
    return *s_registry;
}

}  // namespace GrMaterialConstDetail

uint32_t GrMaterialConstantAdd(const char* name, uint32_t registerCount) {
    ASSERT(name);
    GrMaterialConstDetail::Registry& registry = GrMaterialConstDetail::GetRegistry();
    CCritSectScope scope(registry.lock);
    const uint32_t hash = StrHashA(name, 0xFFFFFFFF);
    for (GrMaterialConstDetail::Entry& entry : registry.entries) {
        if (entry.hash != hash || StrCmpA(entry.name, name, 0xFFFFFFFF))
            continue;
        if (entry.registers != registerCount) {
            LogMsg(LOG_ERROR, "Constant %s already specified as %u registers not %u.", name, entry.registers,
                   registerCount);
            if (registerCount < entry.registers)
                entry.registers = registerCount;
        }
        return entry.id;
    }
    const uint32_t id = registry.entries.Count();
    registry.entries.Add({StrDupA(name), hash, id, registerCount});
    return id;
}

uint32_t GrMaterialConstantGetId(const char* name) {
    return GrMaterialConstantAdd(name, 1);
}

const char* IGrMaterialConstantGetName(uint32_t constantId) {
    GrMaterialConstDetail::Registry& registry = GrMaterialConstDetail::GetRegistry();
    CCritSectScope scope(registry.lock);
    return constantId < registry.entries.Count() ? registry.entries[constantId].name : "";
}

uint32_t IGrMaterialConstantGetRegisters(uint32_t constantId) {
    GrMaterialConstDetail::Registry& registry = GrMaterialConstDetail::GetRegistry();
    CCritSectScope scope(registry.lock);
    return constantId < registry.entries.Count() ? registry.entries[constantId].registers : 0;
}
