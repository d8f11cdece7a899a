// A stand-in for the ground cover's placement and batching that the zone map calls: in each cell
// it places one instance per layer of that level of each zone that covers the cell's centre,
// without models, at the centre; with everyCell, one instance in every cell whatever the zones
// say; with makeModels, models for instances above level 0. Installed while it exists. It counts its calls
// and lists placements once per cell.
#pragma once

#include "Engine/Map/Zones/ZnInt.h"

#include <cstdint>
#include <set>
#include <tuple>

namespace Testing {

class ZnFakePopulation : public IZnPopulation {
public:
    ZnFakePopulation();
    ~ZnFakePopulation() override;

    void PopulateCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY) override;
    void SetPlacementOutput(CZones* zones, TArray<ZnPlacement>* placements, uint32_t skipZeroRadius) override;
    void ClusterBuild(CZones* zones, const ZnCellRect& block, ZnCluster* cluster) override;

    bool everyCell = false;
    // Instances above level 0 get a model of a file that does not exist.
    bool makeModels = false;
    uint32_t populateCalls[ZONE_LEVEL_COUNT] = {};
    uint32_t clusterBuilds = 0;
    // The layer of the instances placed with everyCell.
    ZnLayer anyLayer;

private:
    std::set<std::tuple<uint32_t, int32_t, int32_t>> m_listed;
};

}  // namespace Testing
