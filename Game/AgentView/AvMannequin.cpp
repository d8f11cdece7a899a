// Mannequins: player figures without agents that the interface places in the world, each a
// player composite built from a look and its composites, drawn when near the focus.
#include "Base/Rtl/Log.h"
#include "Game/AgentView/AvItem.h"
#include "Game/Download/Download.h"

namespace {

constexpr uint32_t MANNEQUIN_SEQUENCE = 0x8985FC38;
constexpr float MANNEQUIN_SCALE = 2.5f;

// The record owns both handles. Facing and position outlive a clear, so a figure set again stands
// where it was.
struct Mannequin {
    Vec2 facing = {1, 0};
    Vec3 position = {0, 0, 0};
    HComposite composite = nullptr;
    HModel model = nullptr;
};

// Records are made on first use and kept until shut-down; the array only grows.
TArray<Mannequin*> s_mannequins;

Mannequin* MannequinGet(uint32_t index) {
    if (index >= AV_MANNEQUINS) {
        LogMsg(LOG_ERROR, "Mannequin %u refused: there are %u", index, AV_MANNEQUINS);
        return nullptr;
    }
    // Skipped indices get null entries: index 5 on an empty array makes six entries, of which only
    // the last has a record.
    while (s_mannequins.Count() <= index)
        s_mannequins.Add(nullptr);
    if (!s_mannequins[index])
        s_mannequins[index] = new Mannequin();
    return s_mannequins[index];
}

void MannequinRelease(Mannequin* m) {
    if (m->composite)
        CompositeClose(m->composite);
    if (m->model)
        ModelClose(m->model);
    // Cleared handles make a second release harmless, as when a cleared figure is set again or
    // shut down.
    m->composite = nullptr;
    m->model = nullptr;
}

}  // namespace

void MannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const CompositeId* ids,
                  const uint32_t* dyes, const uint32_t* dyeExtras) {
    Mannequin* m = MannequinGet(index);
    if (!m)
        return;
    // The old figure goes first, so if the new composite cannot be made the mannequin is left
    // empty.
    MannequinRelease(m);
    float scale = 1.0f;
    m->composite = CompositeCreatePlayer(2, 0, appearance, m->position, &m->model, &scale);
    if (!m->composite)
        return;
    // Either dye array may be null, which gives 0 for each composite; ids must hold count entries.
    for (uint32_t i = 0; i < count; ++i)
        CompositeSetComposite(m->composite, ids[i], dyes ? dyes[i] : 0, dyeExtras ? dyeExtras[i] : 0);
    TArray<uint32_t> files;
    CompositeEnumManifestFiles(count, ids, &files);
    if (files.Count())
        DownloadFiles(files.Count(), files.Ptr(), 0x10);
    if (!m->model)
        return;
    // The stored placement reaches the model here, so MannequinSetPlacement has to be called
    // before MannequinSet.
    ModelSetPosition(m->model, m->position, Vec3{m->facing.x, m->facing.y, 0});
    ModelPlaySequence(m->model, MANNEQUIN_SEQUENCE, 0);
    ModelSetScale(m->model, MANNEQUIN_SCALE);
}

void MannequinClear(uint32_t index) {
    if (index < s_mannequins.Count() && s_mannequins[index])
        MannequinRelease(s_mannequins[index]);
}

void MannequinSetPlacement(uint32_t index, const Vec3& position, const Vec2& facing) {
    if (Mannequin* m = MannequinGet(index)) {
        m->facing = facing;
        m->position = position;
    }
}

void MannequinRenderAll(float elapsed, const Vec3& focus, TArray<HGrModel>* list) {
    for (Mannequin* m : s_mannequins) {
        if (!m || !m->model)
            continue;
        const float dx = m->position.x - focus.x, dy = m->position.y - focus.y, dz = m->position.z - focus.z;
        // Squares are compared to avoid a root. An offset of (3000, 4000, 0) is exactly 5000 away
        // and is not drawn. A figure out of range is not animated either, so its sequence stands
        // still meanwhile.
        if (dx * dx + dy * dy + dz * dz < AV_MANNEQUIN_RANGE * AV_MANNEQUIN_RANGE)
            ModelAnimate(m->model, elapsed, list, 0);
    }
}

HModel MannequinGetModel(uint32_t index) {
    return index < s_mannequins.Count() && s_mannequins[index] ? s_mannequins[index]->model : nullptr;
}

void MannequinShutdown() {
    for (Mannequin* m : s_mannequins) {
        if (!m)
            continue;
        // The record has no destructor to close its handles, so they are released before the
        // delete.
        MannequinRelease(m);
        delete m;
    }
    s_mannequins.Destroy();
}
