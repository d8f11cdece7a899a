/*
 * Gives the zone map a small, predictable set of props per cell, built in a local array and handed
 * over in one call. The constructor installs the object as the map's population and the destructor
 * installs null, so two of them must not overlap in lifetime. Props come either from one shared
 * layer or from the zones' own layers of the requested level.
 */
#include "Testing/ZnFakePopulation.h"

#include <cstring>

namespace Testing {

namespace {
// Static storage, since every object's anyLayer points at these instead of owning copies.
float s_anyFade = 0.0f;
ZnVariantRef s_anyResolved = {nullptr};
const char16_t* s_anyName = u"any.mdl";
}  // namespace

ZnFakePopulation::ZnFakePopulation() {
    // Fields not set below stay zero, the radius among them, so these props are left out of a
    // placement list that skips zero radii.
    memset(&anyLayer, 0, sizeof(anyLayer));
    anyLayer.fadeStart = 1e9f;
    anyLayer.variantCount = 1;
    anyLayer.names = &s_anyName;
    anyLayer.variantFade = &s_anyFade;
    anyLayer.resolved = &s_anyResolved;
    ZnSetPopulation(this);
}

ZnFakePopulation::~ZnFakePopulation() {
    ZnSetPopulation(nullptr);
}

void ZnFakePopulation::PopulateCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY) {
    ++populateCalls[level];
    // Cell width doubles with each level: at level 1 it is 192, and cell (1, 0) has its centre at
    // (288, 96).
    const float w = float(96u << level);
    const Vec2 centre = {(float(cellX) + 0.5f) * w, (float(cellY) + 0.5f) * w};
    ZnProp records[SLOTS_PER_CHUNK];
    uint32_t count = 0;
    auto place = [&](const ZnLayer* layer, float z) {
        // Props beyond the chunk's slots are dropped.
        if (count == SLOTS_PER_CHUNK)
            return;
        ZnProp& p = records[count++];
        memset(&p, 0, sizeof(p));
        p.mipLevel = uint8_t(level);
        p.position = Vec3{centre.x, centre.y, z};
        p.forward = Vec3{1, 0, 0};
        p.up = Vec3{0, 0, -1};
        p.fadeTimer = 1.5f;
        p.opacity = 1.0f;
        p.layer = layer;
        p.lastFrame = 0xFFFFFFFFu;
        if (makeModels && level > 0)
            p.model = ModelCreate(u"zn-fake.mdl", p.position);
        ZnMapInitialFade(zones, &p);
    };
    if (everyCell) {
        place(&anyLayer, 0.0f);
    } else {
        for (IZones::Zone* zone : zones->pop.zones) {
            if (!zone->def || !ZnZoneCellCover(zones, zone, level, cellX, cellY) ||
                !ZnZoneContainsPoint(zones, zone, centre))
                continue;
            for (uint32_t k = 0; k < zone->def->layerCount; ++k)
                if (zone->def->layers[k].mipLevel == level && zone->def->layers[k].variantCount)
                    place(&zone->def->layers[k], zone->altitude);
        }
    }
    const auto key = std::make_tuple(level, cellX, cellY);
    // A cell populated again is not listed twice. The memory of listed cells is cleared by passing
    // a null list, not by changing from one list to another.
    if (zones->pop.placements && !m_listed.count(key)) {
        m_listed.insert(key);
        for (uint32_t i = 0; i < count; ++i) {
            const ZnProp& p = records[i];
            const float radius = p.layer->radius;
            if (zones->pop.skipZeroRadius && radius == 0.0f)
                continue;
            zones->pop.placements->Add(
                ZnPlacement{p.layer->names[0], p.position, p.forward, p.up, radius, 1.0f});
        }
    }
    if (!count)
        return;
    // One flag per slot, set for the first count slots: two props give 1, 1, 0, 0, 0.
    const uint32_t used[SLOTS_PER_CHUNK] = {count > 0, count > 1, count > 2, count > 3, count > 4};
    ZnMapSetCell(zones, level, cellX, cellY, count, used, records);
}

void ZnFakePopulation::SetPlacementOutput(CZones* zones, TArray<ZnPlacement>* placements,
                                          uint32_t skipZeroRadius) {
    IZnPopulation::SetPlacementOutput(zones, placements, skipZeroRadius);
    if (!placements)
        m_listed.clear();
}

void ZnFakePopulation::ClusterBuild(CZones*, const ZnCellRect&, ZnCluster*) {
    ++clusterBuilds;
}

}  // namespace Testing
