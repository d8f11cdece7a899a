// The picture of one world that the world map frame and the map window draw: the parchment under
// everything, the satellite picture where the character explored, the detailed chunks paged in
// around the view, paper and clouds over them, an edge fade around the covered area and the quest
// markers. The view sets its own transforms; callers give it rectangles in world-map pixels.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Ui/Game/Map/GmMapChunks.h"
#include "Game/Ui/Game/Map/GmMapExplored.h"
#include "Game/Ui/Game/Map/GmMapFrontier.h"
#include "Game/Ui/Game/Map/GmMapViewMath.h"

#include <cstdint>
#include <memory>

// Archive files of the picture's own art.
constexpr uint32_t GM_MAP_FILE_DETAIL = 52024;
constexpr uint32_t GM_MAP_FILE_CLOUD_A1 = 78881;
constexpr uint32_t GM_MAP_FILE_CLOUD_A2 = 78880;
constexpr uint32_t GM_MAP_FILE_CLOUD_B = 72304;
constexpr uint32_t GM_MAP_FILE_PAPER = 72168;
constexpr uint32_t GM_MAP_FILE_FOOTPRINT = 66630;
constexpr uint32_t GM_MAP_FILE_QUEST_MARKERS = 111829;
constexpr uint32_t GM_MAP_FILE_FRONTIER[2] = {265588, 265590};  // per faction

constexpr uint32_t GM_MAP_VIEW_CLOUDS = 1;  // flags: the world map's style, with drifting clouds

// Where the view reads the explored map (the character client's by default); null restores it.
void GmMapViewSetExploredSource(GmMapExplored (*source)());
// Where the view reads the trail of spots the player visited on the current map (the agent view's
// grid by default: columns x rows 16-bit cells, row by row, 0 unvisited); null restores it.
using GmMapTrailSource = const uint16_t* (*)(uint32_t* columns, uint32_t* rows);
void GmMapViewSetTrailSource(GmMapTrailSource source);
// The explored map the pictures read now.
GmMapExplored GmMapViewExplored();

class GmMapView {
public:
    GmMapView(uint32_t world, uint32_t flags);
    ~GmMapView();
    GmMapView(const GmMapView&) = delete;
    GmMapView& operator=(const GmMapView&) = delete;

    void Update(float elapsed);
    void Render();
    void RenderMarker();

    void SetViewRect(const Rect& rect);
    void SetVisibleRect(const Rect& rect);
    void SetTransparency(float value);
    void SetAmount(float value);
    void SetMarkerScale(float scale) { m_markerScale = scale; }
    void SetPlayerPoint(const Vec2& point);
    void SetQuestMarker(int32_t questId, const Vec2& arrow, const Vec2& spot);
    void ClearQuestMarker();
    void SetMapRect(const uint32_t rect[4]);
    void SetWorldRect(const Rect& rect);
    void SetTrail(bool on) { m_trail = on; }
    bool TrailShown() const { return m_trail; }
    void RefreshExplored(const Rect& rect);
    void RebuildFrontier();

    const GmMapChunkTable& Chunks() const { return *m_chunks; }
    const TArray<HGrModel>& FrontierModels() const { return m_frontierModels; }
    HGrModel SatelliteModel() const { return m_satellite; }
    HGrModel ParchmentModel() const { return m_parchment; }
    // The models of the last render in draw order (the chunk group among them).
    const TArray<HGrModel>& RenderList() const { return m_renderList; }
    float Amount() const { return m_amount; }
    // The trail's footprints of the last refresh, in world-map pixels, and its model.
    const TArray<Vec2>& FootprintPoints() const { return m_footprintPoints; }
    HGrModel FootprintModel() const { return m_footprintModel; }
    const GmMapQuestMarkers& QuestMarkers() const { return m_markers; }
    uint32_t ActiveMarker() const { return m_activeMarker; }
    uint8_t MarkerAlpha() const { return m_markerAlpha; }

private:
    class Loader;
    void BuildEdgeFade();
    void PlaceMarkerModels();
    void UpdateSatelliteAlpha(const uint32_t texels[4]);
    void MakeFrontierMaterials();
    void BuildFrontierModels();
    void ReleaseFrontierModels();
    void MakeFootprints();
    void RefreshFootprints();

    uint32_t m_world;
    uint32_t m_flags;
    uint32_t m_parchmentCX = 1, m_parchmentCY = 1;
    uint32_t m_satelliteCX = 1, m_satelliteCY = 1;
    uint32_t m_satelliteSize = 512;
    uint32_t m_chunkCX = 1, m_chunkCY = 1;
    std::unique_ptr<Loader> m_loader;
    std::unique_ptr<GmMapChunkTable> m_chunks;
    HGrModel m_cloudA = nullptr;
    HGrModel m_cloudB = nullptr;
    HGrModel m_paper = nullptr;
    HGrModel m_edgeFade = nullptr;
    HGrModel m_parchment = nullptr;
    HGrModel m_satellite = nullptr;
    HGrModel m_markerModels[2] = {nullptr, nullptr};  // arrow, spot
    TArray<HGrTexture> m_satelliteTextures;
    std::unique_ptr<GmMapFrontier> m_frontier;
    HGrMaterial m_frontierMaterials[2] = {nullptr, nullptr};
    TArray<HGrModel> m_frontierModels{64};
    Rect m_covered = {0, 0, 0, 0};
    Rect m_worldRect = {0, 0, 0, 0};  // view space
    Rect m_rowWorldRect = {0, 0, 0, 0};
    Rect m_viewRect = {0, 0, 0, 0};
    uint32_t m_mapRect[4] = {0, 0, 0, 0};
    bool m_trail = false;
    HGrDynaset m_footprintSet = nullptr;
    HGrModel m_footprintModel = nullptr;
    // The player's footprint cell when the sprites were last built (none yet: past every grid).
    uint32_t m_footprintCell[2] = {UINT32_MAX, UINT32_MAX};
    TArray<Vec2> m_footprintPoints{32};
    GmMapQuestMarkers m_markers;
    uint32_t m_activeMarker = 1;
    uint8_t m_markerAlpha = 0;
    TArray<HGrModel> m_renderList{64};
    TArray<uint32_t> m_groupStarts{64};
    float m_clock = 0;
    float m_transparency = 1;
    float m_amount = 1;
    float m_markerScale = 1;
};
