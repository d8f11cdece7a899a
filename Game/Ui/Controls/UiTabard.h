// Guild cape emblems (tabards) in the interface. Building an emblem's texture is costly and the
// same emblem is often on screen several times, so each distinct emblem is one reference-counted
// record with a small integer id, its material built once at its first draw and freed with its
// last user. The tabard control is the frame that shows one.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

enum : uint32_t {
    UI_TABARD_FLAG_NO_CAPE = 0x1,
    UI_TABARD_FLAG_LOW_RES = 0x2,
    UI_TABARD_FLAG_SHADED = 0x4,
};
// Compared and hashed as its 36 bytes.
struct UiTabardKey {
    uint32_t teamColorId;  // 0 when a cape is given
    uint32_t flags;
    CompositeTabard cape;  // zero without one
};
static_assert(sizeof(UiTabardKey) == 36);

struct UiTabardRecord {
    UiTabardKey key;
    uint32_t hash;
    uint32_t refCount;
    HGrMaterial material;  // null until first drawn
    uint32_t tabardId;
    // The shaded form while the device cannot be asked about it yet (inside a frame's drawing,
    // or before its pictures are in); the plain one is drawn meanwhile.
    HGrMaterial shadedPending;
};

uint32_t UiTabardAcquire(const UiTabardKey& key);
void UiTabardRelease(uint32_t tabardId);
const UiTabardRecord* UiTabardGet(uint32_t tabardId);
// A new handle of the emblem's material, built first when needed.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId);
// Asks the device about a shaded form still waiting, when it can be asked: true when the emblem's
// material became the shaded one. *pending tells whether it still waits.
bool UiTabardResolveShaded(uint32_t tabardId, bool* pending);
// Records in use; and the ids made so far (one past the highest), for the counters and tests.
uint32_t UiTabardCount();
// Empties the manager at exit.
void UiTabardShutdown();
constexpr uint32_t UI_TABARD_SHADING_FILE = 107270;

// ---- The tabard control ----
enum : uint32_t {
    UI_TABARD_STYLE_OWN_GUILD = 0x1000,
    UI_TABARD_STYLE_LOW_RES = 0x2000,
    UI_TABARD_STYLE_SHADED = 0x4000,
};
// Message 86 and the create parameter.
struct UiTabardSet {
    uint32_t teamColorId;
    const CompositeTabard* cape;  // null: team colours alone
};
constexpr uint32_t UI_TABARD_MSG_SET = 86;
uint32_t UiTabardProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiTabardGetId(HFrame frameId);
// The emblem's rectangle in a frame of that size: 1 : 2, as large as fits, centred.
GrRect UiTabardRect(float width, float height);
