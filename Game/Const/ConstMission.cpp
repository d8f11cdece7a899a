// Missions, chapters' key maps, world groups, worlds and the world-map file grids.
#include "Base/Os/Assert.h"
#include "ConstGen/MissionTable.h"
#include "ConstGen/WorldMapTable.h"
#include "ConstGen/WorldTable.h"
#include "Game/Const/Const.h"

namespace ConstData {

// Gives read access to the mission, chapter, world-group and world tables, and finds the file for
// one cell of a world map. Table getters assert the index and return pointers into the tables, so
// callers own nothing. The three map-file getters share WorldMapLookup, which takes the grid's
// width from s_worldData and its files from s_worldMapGrid; the two tables must therefore agree on
// each world. The only changeable state is the array of mission rows set by tests.
static_assert(arrsize(s_missionClientData) == MISSIONS);
static_assert(arrsize(s_missionChapterData) == CHAPTERS);
static_assert(arrsize(s_worldMissions) == MISSION_WORLD_GROUPS);
static_assert(arrsize(s_worldData) == WORLDS);

struct WorldMapFiles {
    uint32_t count;
    const ConstFileName* files;
};

// The one lookup behind the three styles; the style picks the grid and the assertion texts.
enum class WorldMapStyle { Chunk, Parchment, Satellite };

ConstFileName WorldMapLookup(uint32_t world, Coord2u chunk, WorldMapStyle style) {
    ASSERT(world < WORLDS);
    // The grid table may be shorter than the world table; a valid world beyond its end has no map
    // files and yields null.
    if (world >= arrsize(s_worldMapGrid))
        return nullptr;
    const ConstWorld& worldData = s_worldData[world];
    const ConstWorldMapGrid& grid = s_worldMapGrid[world];
    WorldMapFiles files{};
    // The width must come from the same style as the files, or the offset below would land in the
    // wrong row.
    uint32_t cx = 0;
    switch (style) {
        case WorldMapStyle::Chunk:
            ASSERT(chunk.x < worldData.chunkCX);
            ASSERT(chunk.y < worldData.chunkCY);
            files = {grid.chunkCount, grid.chunkFiles};
            cx = worldData.chunkCX;
            break;
        case WorldMapStyle::Parchment:
            ASSERT(chunk.x < worldData.parchmentCX);
            ASSERT(chunk.y < worldData.parchmentCY);
            files = {grid.parchmentCount, grid.parchmentFiles};
            cx = worldData.parchmentCX;
            break;
        case WorldMapStyle::Satellite:
            ASSERT(chunk.x < worldData.satelliteCX);
            ASSERT(chunk.y < worldData.satelliteCY);
            files = {grid.satelliteCount, grid.satelliteFiles};
            cx = worldData.satelliteCX;
            break;
    }
    // Files are stored row by row: with cx 4, chunk (3, 2) is entry 4 * 2 + 3 = 11. Checking x
    // alone against cx matters, since x = 4 in row 0 would silently name the first file of row 1.
    const uint32_t offset = cx * chunk.y + chunk.x;
    // Catches a file list shorter than the width and height in the world table promise.
    ASSERT(offset < files.count);
    return files.files[offset];
}

}  // namespace ConstData

namespace {
// Rows tests put in place of the table's (null: the table's own).
const ConstMission* s_missionRowForTest[MISSIONS];
}  // namespace

const ConstMission* ConstMissionGetClientData(uint32_t index) {
    using ConstData::s_missionClientData;
    ASSERT(index < arrsize(s_missionClientData));
    if (s_missionRowForTest[index])
        return s_missionRowForTest[index];
    return &s_missionClientData[index];
}

// Keeps the pointer, not a copy, so the row must outlive its use here. Passing null brings the
// table's row back; a test that leaves its row set affects later readers.
void ConstMissionSetRowForTest(uint32_t index, const ConstMission* row) {
    ASSERT(index < MISSIONS);
    s_missionRowForTest[index] = row;
}

const ConstMissionChapter* ConstMissionGetChapterData(uint32_t index) {
    using ConstData::s_missionChapterData;
    ASSERT(index < arrsize(s_missionChapterData));
    return &s_missionChapterData[index];
}

// The returned list has no end mark here, so it must be read together with count.
const uint32_t* ConstMissionGetWorldMissions(uint32_t index, uint32_t* count) {
    using ConstData::s_worldMissions;
    ASSERT(index < arrsize(s_worldMissions));
    *count = s_worldMissions[index].count;
    return s_worldMissions[index].maps;
}

const ConstWorld* ConstWorldGetData(uint32_t index) {
    using ConstData::s_worldData;
    ASSERT(index < arrsize(s_worldData));
    return &s_worldData[index];
}

// Unlike the file getters, this treats an out-of-range world as having no grid and does not
// assert.
const ConstWorldMapGrid* ConstWorldMapGetGrid(uint32_t world) {
    using ConstData::s_worldMapGrid;
    return world < arrsize(s_worldMapGrid) ? &s_worldMapGrid[world] : nullptr;
}

ConstFileName ConstWorldMapGetChunkFile(uint32_t world, Coord2u chunk) {
    return ConstData::WorldMapLookup(world, chunk, ConstData::WorldMapStyle::Chunk);
}

ConstFileName ConstWorldMapGetParchmentFile(uint32_t world, Coord2u chunk) {
    return ConstData::WorldMapLookup(world, chunk, ConstData::WorldMapStyle::Parchment);
}

ConstFileName ConstWorldMapGetSatelliteFile(uint32_t world, Coord2u chunk) {
    return ConstData::WorldMapLookup(world, chunk, ConstData::WorldMapStyle::Satellite);
}

// The first two entries of s_teamMaps are the inclusive ends of a range, so every id between them
// counts too.
bool ConstColorHasTeamMaps(uint32_t mapId) {
    return mapId >= ConstData::s_teamMaps[0] && mapId <= ConstData::s_teamMaps[1];
}
