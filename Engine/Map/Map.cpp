/*
 * Holds the current map in a property slot and fronts the subsystems behind the layers interface.
 * Loading opens or creates a map and puts it in the slot; most work then fetches it from there and
 * hands its parts to the layers. In a frame MapUpdate has to come first, because it stores the
 * camera and the water bit that the reflection pass and the main model pass read. The rest
 * converts stripped map files to their bloated form, answers height, hit and path queries, and
 * keeps preferences that outlive any one map.
 */
#include "Engine/Map/Map.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Riff.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/Terrain/TrnTexFile.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cmath>
#include <cstring>

namespace MapDetail {

// Starting ray length for MapIntersectSegment. It counts in multiples of the direction vector, so
// it is a distance only when that vector has unit length.
constexpr float SEGMENT_LIMIT = 25000.0f;
constexpr float LISTENER_RANGE = 360.0f;
// Set at the end of MapUpdate and cleared by MapRenderView around its extra view. While it is
// clear, the next update marks everything visible instead of trusting the visibility result.
constexpr uint32_t STATE_UPDATED = 0x1;
// Kept in the map, so the early device present in MapUpdate happens once for each map; nothing
// here clears the bit.
constexpr uint32_t STATE_PRESENTED = 0x2;
// MapUpdate sets or clears this bit from the visibility result. It gates the reflection pass, the
// shore and water models and the clear colour. Bit 0 of the same word belongs to the overlays.
constexpr uint32_t RENDER_WATER = 0x2;

struct MapPrefs {
    uint32_t debug = 0;
    // Level 0 reflects only what the environment adds, 1 can add terrain, and 2 can also add
    // agents, props and zones, each as the water flags allow. Level 3 adds them all whatever the
    // flags say.
    uint32_t reflections = 2;
    uint32_t texQuality = 3;
    uint32_t highDetail = 0;
};
MapPrefs s_prefs;

// Log lines of the map are not written while events are played back; a thread without an event
// context (the content download's) is never playing back.
bool Playback() {
    return PropGet(PROP_SLOT_EVENT) && EvtIsPlayback();
}

CMap* Current() {
    return static_cast<CMap*>(PropGet(MAP_PROP_SLOT));
}

// For calls where a missing map is the caller's error. Code that may run with no map loaded uses
// Current and tests for null.
CMap* Required() {
    CMap* map = Current();
    ASSERT(map);
    return map;
}

void Display(const char16_t* filename, char* out, uint32_t chars) {
    MapDisplayName(filename, out, chars);
}

// Reads a whole file (archive stream or plain path); null without bytes.
void* ReadWhole(HFile file, uint32_t* bytes) {
    *bytes = 0;
    void* data = FileReadAll(file, bytes);
    // FileReadAll may hand back a block with no bytes in it. It is released here, so a caller has
    // something to free only when the result is not null.
    if (data && !*bytes) {
        FileFreeData(file, data);
        return nullptr;
    }
    return data;
}

// The 2-D length of a point path from a through the waypoints to b.
float PathLength(const PathPoint& a, const PathPoint* points, uint32_t count, const PathPoint& b) {
    float length = 0.0f;
    PathPoint from = a;
    for (uint32_t i = 0; i < count; ++i) {
        length += std::sqrt((points[i].x - from.x) * (points[i].x - from.x) +
                            (points[i].y - from.y) * (points[i].y - from.y));
        from = points[i];
    }
    // With no waypoints, from is still a and the result is the straight distance. A path whose
    // last waypoint already equals b adds nothing here.
    return length + std::sqrt((b.x - from.x) * (b.x - from.x) + (b.y - from.y) * (b.y - from.y));
}

bool MathIsPow2(uint32_t value) {
    // Zero would pass the bit test, hence the separate check. 16 & 15 is 0, so 16 passes; 12 & 11
    // is 8, so 12 fails.
    return value && !(value & (value - 1));
}

}  // namespace MapDetail

// ---- Lifecycle ----

bool MapLoad(const char16_t* filename, uint32_t reserved, MsProgressCallback callback, void* userData) {
    // A map that can't be opened is not a failure here: a created map of default size takes its
    // place, so the result is true either way.
    ASSERT(filename);
    CMapLayers* layers = MapLayers();
    layers->MapVisReset();
    MsProgress progress(callback, userData);
    CMap* map = MapOpen(filename, MAP_TYPE_CLIENT, reserved, nullptr, &progress);
    if (!map) {
        if (!MapDetail::Playback())
            LogMsg(LOG_ERROR, "Creating default map");
        // The failed attempt may already have moved the progress, so creation starts it from zero
        // again.
        progress.Set(0.0f);
        map = MapDataCreate(MAP_TYPE_CLIENT, Vec2{MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, &progress);
        ASSERT(map);
    }
    // The old map is freed only once its replacement is complete, so both are in memory for a
    // while and the slot names the old one during the load. Between the free and PropSet the slot
    // still holds the old pointer, so nothing called there may look up the current map.
    if (CMap* old = MapDetail::Current()) {
        MapDataFree(old);
        // Freeing the old map turned the material quality switch off; it belongs to the new one.
        layers->ModelSetMaterialQuality(MapParamsVersion(map->params) >= 3 ? 1 : 0);
    }
    PropSet(MAP_PROP_SLOT, map);
    return true;
}

// Takes the map from one of three sources: the bytes in a non-empty buffer, a created map for the
// name "(null)", or the named file. An empty buffer is an output and receives the raw bytes that
// were read from the file. The current map slot is not touched; the caller owns the result, which
// is null when all attempts fail.
CMap* MapOpen(const char16_t* filename, uint32_t type, uint32_t reserved, TArray<uint8_t>* buffer,
              MsProgress* progress) {
    char display[1024];
    MapDetail::Display(filename, display, sizeof(display));
    if (buffer && buffer->Count()) {
        if (CMap* map = MapDataLoad(type, filename, reserved, buffer->Count(), buffer->Ptr(), progress))
            return map;
    } else if (!std::u16string_view(filename).compare(u"(null)")) {
        CMap* map = MapDataCreate(type, Vec2{MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, progress);
        ASSERT(map);
        return map;
    } else {
        const FileId id = ExtractArchiveFileId(filename);
        // An archive file gets two attempts. When the first fails, the stripped stream 0 is
        // converted and written as stream 1, and the second attempt reads that result back. A
        // plain path has no stripped stream and gets one attempt.
        for (uint32_t attempt = 1;; ++attempt) {
            uint32_t error = 0;
            HFile file = id ? ArchiveFileOpen(nullptr, id, 1, FILE_OPEN_READ, &error)
                            : FileOpen(filename, FILE_OPEN_READ, &error);
            if (file) {
                uint32_t bytes = 0;
                void* data = MapDetail::ReadWhole(file, &bytes);
                CMap* map = nullptr;
                if (data) {
                    if (buffer)
                        buffer->Assign(static_cast<const uint8_t*>(data), bytes);
                    map = MapDataLoad(type, filename, reserved, bytes, data, progress);
                    // Both the data and the file go back whether or not the parse worked. The data
                    // must go first, since releasing it takes the open handle.
                    FileFreeData(file, data);
                }
                HandleClose(file);
                if (map)
                    return map;
            }
            if (attempt == 2 || !id)
                break;
            if (!MapDetail::Playback())
                LogMsg(LOG_PERF, "Map file '%s' failed to load.  Attempting to re-bloat.", display);
            bool rebloated = false;
            if (HFile stripped = ArchiveFileOpen(nullptr, id, 0, FILE_OPEN_READ, &error)) {
                uint32_t bytes = 0;
                if (void* data = MapDetail::ReadWhole(stripped, &bytes)) {
                    // The conversion uses a buffer and progress of its own. The caller's buffer is
                    // filled by the second attempt, which reads the new stream, and the caller's
                    // progress is not disturbed by the conversion.
                    TArray<uint8_t> local(256);
                    MsProgress localProgress;
                    rebloated = MapBloatFile(id, type, bytes, data, &local, &localProgress);
                    FileFreeData(stripped, data);
                }
                HandleClose(stripped);
            }
            if (!rebloated)
                break;
        }
    }
    if (!MapDetail::Playback())
        LogMsg(LOG_ERROR, "Map '%s' failed to load", display);
    return nullptr;
}

// Converts a stripped map and stores it as stream 1 of the same archive file. The buffer must not
// be null; it is emptied first and keeps the converted bytes even when the write fails. True means
// that the stream was written, not merely that the conversion worked.
bool MapBloatFile(uint32_t fileId, uint32_t type, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
                  MsProgress* progress) {
    buffer->Clear();
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    if (!MapDataConvert(path, bytes, data, type, MAP_STAGE_BLOAT, progress, buffer, nullptr, nullptr))
        return false;
    uint32_t error = 0;
    HFile file = ArchiveFileOpen(nullptr, fileId, 1, FILE_OPEN_WRITE, &error);
    if (!file) {
        if (!MapDetail::Playback()) {
            char display[64];
            MapDetail::Display(path, display, sizeof(display));
            LogMsg(LOG_ERROR, "Map '%s' could not be opened for writing", display);
        }
        return false;
    }
    const bool wrote = FileWrite(file, buffer->Ptr(), buffer->Count());
    HandleClose(file);
    if (!wrote && !MapDetail::Playback()) {
        char display[64];
        MapDetail::Display(path, display, sizeof(display));
        LogMsg(LOG_ERROR, "Map '%s' could not be written", display);
    }
    return wrote;
}

// The buffer is optional here: a caller that wants only the archive updated passes null and the
// converted bytes are dropped with the local array.
bool MapBloat(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
              MsProgressCallback callback, void* userData) {
    MsProgress progress(callback, userData);
    TArray<uint8_t> local(256);
    return MapBloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, buffer ? buffer : &local, &progress);
}

uint32_t MapBloat(uint32_t fileId, uint32_t bytes, const void* data) {
    return MapBloat(fileId, bytes, data, nullptr, nullptr, nullptr) ? 1 : 0;
}

// Visibility and sounds are shut down while the map still exists, and the slot is cleared after
// the free so that later lookups find no map. Without a current map only the free is skipped.
void MapClose() {
    CMapLayers* layers = MapLayers();
    layers->MapVisShutdown();
    layers->SndStopAll(500);
    if (CMap* map = MapDetail::Current())
        MapDataFree(map);
    PropSet(MAP_PROP_SLOT, nullptr);
}

bool MapIsCreated() {
    return MapDetail::Current() != nullptr;
}

void MapDeactivate() {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    // Besides marking the layers, this flag changes MapUpdate: the sound listener then stays at
    // the eye instead of moving toward the target.
    map->inactive = 1;
    layers->TrnSetBudget(map->terrain, 1);
    layers->PropsEnable(map->props, 0);
    layers->ZnEnable(map->zones, 0);
    layers->MapSoundEnable(map->sound, 0, 1);
}

// Reverses MapDeactivate and also switches terrain updates on, whatever MapEnableTerrainUpdates
// had set before. Unlike its counterpart it may be called with no map loaded.
void MapActivate() {
    CMap* map = MapDetail::Current();
    if (!map)
        return;
    CMapLayers* layers = MapLayers();
    map->inactive = 0;
    layers->TrnSetBudget(map->terrain, 0);
    layers->TrnEnableUpdates(map->terrain, 1);
    layers->PropsEnable(map->props, 1);
    layers->ZnEnable(map->zones, 1);
    layers->MapSoundEnable(map->sound, 1, 1);
}

void MapSetMissionId(int32_t id) {
    MapDetail::Required()->missionId = id;
}

int32_t MapGetMissionId() {
    return MapDetail::Required()->missionId;
}

// ---- Per frame ----

void MapUpdate(float elapsed, const Vec3& eye, const Vec3& target, const Vec3& up, Vec3* outViewDir) {
    using namespace MapDetail;
    CMap* map = Required();
    CMapLayers* layers = MapLayers();
    // Prop and zone collection receive this count. MapRenderView runs two updates, so one extra
    // view advances it by two.
    map->frameCount += 1;
    layers->MapSoundUpdate(map->sound, target);

    const Vec3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    // Holds the squared distance until MathFastSqrt replaces it in place with the distance, which
    // the listener placement below uses again.
    float len = d.x * d.x + d.y * d.y + d.z * d.z;
    if (len > 0.0f)
        MathFastSqrt(&len);
    // An eye on its target has no direction; a zero vector keeps NaNs out of the layers.
    *outViewDir = len > 0.0f ? Vec3{d.x / len, d.y / len, d.z / len} : Vec3{0.0f, 0.0f, 0.0f};

    // The environment is updated before its light, sun direction and fog distance are read below,
    // so the terrain, shore and props get this frame's values.
    layers->EnvUpdate(map->environment, map->water, elapsed, target, *outViewDir);
    layers->ShrUpdate(map->shore, elapsed, layers->MapWaterGetLevel(map->water), eye);

    uint32_t changed = 0, anyVisible = 0;
    // MapVisUpdate takes the water level with the opposite sign to the environment's: a level of
    // 50 goes in as -50.
    layers->MapVisUpdate(eye.x, eye.y, eye.z, -layers->EnvGetWaterLevel(map->environment), &changed,
                         &anyVisible);
    map->renderFlags = anyVisible ? map->renderFlags | RENDER_WATER : map->renderFlags & ~RENDER_WATER;
    // This has to follow MapVisUpdate, because it overrides the result of that call on a map's
    // first update and around an extra view.
    if (!(map->stateFlags & STATE_UPDATED))
        layers->MapVisSetAllVisible();
    if (!(map->stateFlags & STATE_PRESENTED)) {
        layers->GrDevicePresent();
        map->stateFlags |= STATE_PRESENTED;
    }

    EnvLightParams light;
    Vec3 sunDir;
    layers->EnvGetLightParams(map->environment, &light);
    layers->EnvGetSunDirection(map->environment, &sunDir);
    // Terrain textures and shore receive the same light values, so a change to one call needs the
    // same change in the other or the two will be lit differently.
    layers->TrnTexSetLight(light.sunColor, light.sunIntensity, light.dualColor, light.dualIntensity, sunDir);
    layers->ShrSetLight(map->shore, sunDir, light.sunColor, light.sunIntensity, light.dualColor,
                        light.dualIntensity);

    // The value is 0 only when the map has been updated before and visibility changed in this
    // call. A first update, an update around an extra view, or one without a visibility change
    // passes 1.
    const uint32_t full = (map->stateFlags & STATE_UPDATED) && changed ? 0 : 1;
    layers->TrnUpdateView(map->terrain, eye, target, full);
    layers->PropsUpdate(map->props, eye, target, layers->EnvGetFogDistance(map->environment));
    layers->ZnUpdate(map->zones, eye, target);

    Vec3 listener = eye;
    // On an active map the listener sits on the line from target to eye, at most 360 units from
    // the target. With the eye 1000 units away it is placed 360 back from the target; with the eye
    // 200 away it is at the eye itself. The zero direction of a coinciding eye and target leaves
    // it at the target.
    if (!map->inactive) {
        const float back = len < LISTENER_RANGE ? len : LISTENER_RANGE;
        listener = {target.x - outViewDir->x * back, target.y - outViewDir->y * back,
                    target.z - outViewDir->z * back};
    }
    layers->SndSetListener(listener, *outViewDir);
    layers->SndUpdate();

    // The comparison is exact, so the smallest change counts as a move, and a NaN coordinate
    // counts as one in every update. The overlays are told before the new camera is stored, so
    // during that call the map still holds the old one.
    const auto same = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    if (!same(eye, map->eye) || !same(target, map->target) || !same(up, map->up)) {
        layers->MapOverlaysCameraMoved();
        map->eye = eye;
        map->target = target;
        map->up = up;
    }
    map->stateFlags |= STATE_UPDATED;
    if (s_prefs.debug == 1)
        layers->MapVisDebugDraw(map->terrain);
}

void MapSetRenderPhase(uint32_t on) {
    MapDetail::Required()->renderPhase = on ? 1 : 0;
}

uint32_t MapGetRenderPhase() {
    const CMap* map = MapDetail::Current();
    return map ? map->renderPhase : 0;
}

// Draws the water reflection from the camera stored by the last MapUpdate. Models are gathered as
// seen by a camera mirrored in the water plane, then rendered into the water, and the map's own
// list is left empty again. Nothing happens when no water is visible or the environment's water
// flag is off.
void MapBuildRenderModels(float elapsed, uint32_t agentModelCount, const HGrModel* agentModels) {
    using namespace MapDetail;
    CMap* map = Required();
    CMapLayers* layers = MapLayers();
    if (!(map->renderFlags & RENDER_WATER) || !layers->EnvGetWaterFlag(map->environment))
        return;
    // Bit 1 lets agents into the reflection, bit 2 props and zones, and bit 4 the terrain.
    const uint32_t mask = layers->EnvGetWaterFlags(map->environment);
    const float level = layers->MapWaterGetLevel(map->water);
    const Vec3& eye = map->eye;
    const Vec3& target = map->target;
    const Vec3 down = {0.0f, 0.0f, -1.0f};

    layers->ModelViewPush();
    // Mirroring replaces z by twice the level minus z, which keeps the distance to the water and
    // changes the side. With the level at -10, an eye at -110 moves to 90: 100 units from the
    // surface before and after.
    const Vec3 mirrorEye = {eye.x, eye.y, 2.0f * level - eye.z};
    const Vec3 mirrorTarget = {target.x, target.y, 2.0f * level - target.z};
    layers->GrSetViewLookAt(mirrorEye, mirrorTarget, down);
    Vec3 viewDir = {mirrorTarget.x - mirrorEye.x, mirrorTarget.y - mirrorEye.y, mirrorTarget.z - mirrorEye.z};
    MathNormalize3(&viewDir);
    layers->ModelSetView(mirrorEye, viewDir);

    MapModelList& list = map->renderModels;
    // The list is shared with MapRenderView, which fills it again after this pass. It must be
    // empty on entry, because everything in it is rendered into the reflection.
    ASSERT(!map->renderModels.Count());
    const uint32_t reflections = s_prefs.reflections;
    if (reflections >= 2) {
        if (agentModelCount && ((mask & 1) || reflections == 3))
            list.Append(agentModels, agentModelCount);
        if ((mask & 2) || reflections == 3) {
            layers->PropsCollectModels(map->props, 1, elapsed, map->frameCount, &list, nullptr);
            layers->ZnCollectModels(map->zones, 1, elapsed, layers->EnvGetWindStrength(map->environment),
                                    map->frameCount, &list);
        }
    }
    if ((reflections >= 1 && (mask & 4)) || reflections == 3)
        layers->TrnCollectModels(map->terrain, 1, &list);
    // Occluders are applied for the real eye, not the mirrored one, once all world models are in
    // the list.
    layers->OccludersApply(map->occluders, eye);
    layers->GrModelSetFrustum(list.Count(), list.Ptr());

    // Environment models are placed around the viewer, so the view for them keeps its direction
    // and height but drops the horizontal position. An eye at x 5000 looking at x 5010 becomes a
    // view from 0 to 10.
    layers->GrSetViewLookAt(Vec3{0.0f, 0.0f, 2.0f * level - eye.z},
                            Vec3{target.x - eye.x, target.y - eye.y, 2.0f * level - target.z}, down);
    // Marks where the environment models begin. Only those get the second view's frustum; the
    // world models before this index keep the one set under the mirrored view.
    const uint32_t first = list.Count();
    layers->EnvAddRenderModels(map->environment, eye, &list);
    layers->GrModelSetFrustum(list.Count() - first, list.Ptr() + first);
    layers->MapWaterRenderReflection(map->water, &list);
    list.Clear();
    // Pairs with the push above and gives the caller its view back, so no return may be added
    // between the two.
    layers->ModelViewPop();
}

// Appends the models of the main view to the caller's list, using the camera and water bit from
// the last MapUpdate. World models come first and get their frustum under the view that is current
// on entry; environment and water models follow under a view of their own. The extra list is
// optional and is filled only by the props.
void MapRenderModels(float elapsed, MapModelList* models, MapModelList* extraModels, uint32_t* clear,
                     uint32_t* clearColor) {
    using namespace MapDetail;
    ASSERT(models);
    ASSERT(!clear || clearColor);
    CMap* map = Required();
    CMapLayers* layers = MapLayers();
    layers->PropsCollectModels(map->props, 0, elapsed, map->frameCount, models, extraModels);
    layers->ZnCollectModels(map->zones, 0, elapsed, layers->EnvGetWindStrength(map->environment),
                            map->frameCount, models);
    if (map->renderFlags & 1)
        layers->MapOverlaysCollect(elapsed, models);
    layers->TrnCollectModels(map->terrain, 0, models);
    if (map->renderFlags & RENDER_WATER)
        layers->ShrCollectModels(map->shore, models);
    if (s_prefs.debug == 1)
        layers->MapVisAddDebugModels(models, 0);
    layers->PathCollectModels(map->path, models);
    layers->OccludersCollectModels(map->occluders, models);

    layers->OccludersApply(map->occluders, map->eye);
    layers->GrModelSetFrustum(models->Count(), models->Ptr());
    if (extraModels)
        layers->GrModelSetFrustum(extraModels->Count(), extraModels->Ptr());

    const Vec3& eye = map->eye;
    const Vec3& target = map->target;
    layers->ModelViewPush();
    // The same centred view as in the reflection pass, but with the true heights and the camera's
    // own up vector.
    layers->GrSetViewLookAt(Vec3{0.0f, 0.0f, eye.z}, Vec3{target.x - eye.x, target.y - eye.y, target.z},
                            map->up);
    const uint32_t first = models->Count();
    layers->EnvAddRenderModels(map->environment, eye, models);
    if (map->renderFlags & RENDER_WATER)
        layers->MapWaterAddRenderModel(map->water, models);
    layers->GrModelSetFrustum(models->Count() - first, models->Ptr() + first);
    // Light zone 2 is selected just long enough to be assigned to the environment and water
    // models. Zone 0 is selected again straight after, so later work is not lit by the wrong zone.
    layers->EnvSelectLightZone(map->environment, 2);
    layers->GrModelSetCurrentLightZone(models->Count() - first, models->Ptr() + first);
    layers->EnvSelectLightZone(map->environment, 0);
    layers->ModelViewPop();

    // These debug models are added after both frustum passes and the pop, so no frustum is set for
    // them here, unlike those added earlier with 0.
    if (s_prefs.debug == 1)
        layers->MapVisAddDebugModels(models, 1);
    // The colour is written only when water is visible, with its top byte forced to 255. Otherwise
    // clear becomes 0 and clearColor keeps what the caller put there, so callers should initialise
    // it.
    if (clear) {
        if (map->renderFlags & RENDER_WATER) {
            *clearColor = layers->EnvGetFogColor(map->environment) | 0xFF000000u;
            *clear = 1;
        } else {
            *clear = 0;
        }
    }
}

// Renders one picture from another camera and then returns the map to the one it had. The whole
// update and both model passes run for the temporary camera with no elapsed time, and a last
// update brings the layers back to the saved camera. A null target sends the picture through
// post-processing instead of into a texture.
void MapRenderView(const Vec3& eye, const Vec3& target, const Vec3& up, HGrTexture renderTarget) {
    using namespace MapDetail;
    CMap* map = Required();
    CMapLayers* layers = MapLayers();
    // Copies, not references, because the update below overwrites the map's camera.
    const Vec3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
    // The new camera may be far from the old one, so the next update is made to treat everything
    // as visible.
    map->stateFlags &= ~STATE_UPDATED;
    ASSERT(!map->renderModels.Count());
    Vec3 viewDir;
    MapUpdate(0.0f, eye, target, up, &viewDir);
    layers->ModelSuppressImpostors(1);
    layers->ModelSetMaterialsImmediate(1);
    MapBuildRenderModels(0.0f, 0, nullptr);
    // MapUpdate computes the view direction but does not set the model view, so it is set here for
    // the main pass, after the reflection pass has finished with its mirrored one.
    layers->ModelSetView(eye, viewDir);

    // The overlays belong to the game's own view, not to this one.
    const uint32_t renderFlags = map->renderFlags;
    map->renderFlags &= ~1u;
    uint32_t clear = 0, clearColor = 0;
    MapRenderModels(0.0f, &map->renderModels, nullptr, &clear, &clearColor);
    // Only the overlay bit is put back. The water bit stays as this view left it until the final
    // update works it out again.
    map->renderFlags = (map->renderFlags & ~1u) | (renderFlags & 1u);
    layers->ModelSuppressImpostors(0);
    layers->ModelSetMaterialsImmediate(0);

    // A texture is cleared on every call, whatever clear says. The colour is 0 when no water is
    // visible, because MapRenderModels leaves it alone in that case.
    if (renderTarget) {
        layers->GrDeviceSetRenderTarget(renderTarget);
        layers->GrDeviceClear(clearColor);
        layers->GrModelRenderList(map->renderModels.Count(), map->renderModels.Ptr());
        layers->GrDeviceFlush();
        layers->GrDeviceSetRenderTarget(nullptr);
    } else {
        layers->PostProcRender(&map->renderModels, nullptr, clear, clearColor);
    }

    // The camera is restored before the final update, so that update sees no move and does not
    // notify the overlays again. The list is emptied because the next reflection pass asserts that
    // it is.
    map->eye = savedEye;
    map->target = savedTarget;
    map->up = savedUp;
    map->stateFlags &= ~STATE_UPDATED;
    map->renderModels.Clear();
    MapUpdate(0.0f, savedEye, savedTarget, savedUp, &viewDir);
}

// ---- Queries ----

int32_t MapQueryAltitude(const PathPoint& point, float z, float* outAltitude, Vec3* outNormal) {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    // A path engine mesh replaces terrain and props altogether. Height then depends on x and y
    // alone, the plane and z are ignored, and the normal is the fixed flat one even when no height
    // is found.
    if (PeHasMesh(map->pathEngine)) {
        if (outNormal)
            *outNormal = Vec3{0.0f, 0.0f, -1.0f};
        float altitude = 0.0f;
        const bool found = PeQueryAltitude(map->pathEngine, point.x, point.y, &altitude);
        if (outAltitude)
            *outAltitude = found ? altitude : 0.0f;
        return found ? 1 : 0;
    }

    float x = point.x, y = point.y;
    const Rect& r = map->params.rect;
    const bool inside = x >= r.x0 && y >= r.y0 && x <= r.x1 && y <= r.y1;  // false for a NaN
    if (!inside) {
        if (!MapDetail::Playback())
            LogMsg(LOG_ERROR, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)",
                   double(x), double(y), point.plane, double(r.x0), double(r.y0), double(r.x1), double(r.y1));
        // Points outside the map are moved to one unit inside its edge, or less on a map narrower
        // than one unit. On a map from 0 to 1000, x = -5 becomes 1 and x = 1200 becomes 999. A
        // point already inside is not moved, even within that margin.
        const float mx = r.x1 - r.x0 < 1.0f ? r.x1 - r.x0 : 1.0f;
        const float my = r.y1 - r.y0 < 1.0f ? r.y1 - r.y0 : 1.0f;
        // Written so that a NaN fails the first test and takes the lower bound.
        x = x >= r.x0 + mx ? (x <= r.x1 - mx ? x : r.x1 - mx) : r.x0 + mx;
        y = y >= r.y0 + my ? (y <= r.y1 - my ? y : r.y1 - my) : r.y0 + my;
    }

    float terrainAltitude = 0.0f;
    const bool found = layers->TrnQueryAltitude(map->terrain, Vec3{x, y, z}, &terrainAltitude, outNormal);
    if (!found)
        terrainAltitude = 0.0f;
    if (outAltitude)
        *outAltitude = terrainAltitude;
    // Plane 0 is the ground, so the terrain height and normal are the final answer.
    if (point.plane == 0)
        return found ? 1 : 0;
    // Any other plane lies on a prop and is treated as flat, which replaces the terrain normal
    // written above.
    if (outNormal)
        *outNormal = Vec3{0.0f, 0.0f, -1.0f};
    // Without an altitude output the prop is not consulted, so the result then tells only whether
    // terrain was found.
    if (!outAltitude)
        return found ? 1 : 0;
    uint32_t prop = 0, layer = 0;
    // When the plane has no prop, or the prop gives no height below, the result is 0 but the
    // altitude output still holds the terrain height.
    if (!layers->PathGetProp(map->path, point.plane, &prop, &layer))
        return 0;
    float propAltitude = 0.0f;
    // Up is toward negative z, as the flat normal shows, so the smaller value is the higher
    // surface. With terrain at -20 and the prop at -35 the answer is -35.
    if (!layers->PropsQueryAltitude(map->props, prop, layer, Vec3{x, y, terrainAltitude}, z, &propAltitude))
        return 0;
    *outAltitude = terrainAltitude < propAltitude ? terrainAltitude : propAltitude;
    return 1;
}

float MapGetAltitude(const PathPoint& point, float z) {
    float altitude = 0.0f;
    // A failed query gives 0, not the terrain height that the query may have left in the variable.
    // A result of 0 therefore can't be told from a real height of 0.
    if (!MapQueryAltitude(point, z, &altitude, nullptr))
        return 0.0f;
    return altitude;
}

// Asks the terrain directly, without the path engine mesh, the prop planes or the clamping to the
// map that MapQueryAltitude does. The point must lie on the terrain, since a miss asserts.
float MapGetTerrainAltitude(const PathPoint& point, float z) {
    CMap* map = MapDetail::Required();
    float altitude = 0.0f;
    const bool found =
        MapLayers()->TrnQueryAltitude(map->terrain, Vec3{point.x, point.y, z}, &altitude, nullptr);
    ASSERT(found);
    return altitude;
}

int32_t MapIntersectSegment(const Vec3& origin, const Vec3& dir, Vec3* outHit, uint32_t* outPlane) {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    float t = MapDetail::SEGMENT_LIMIT;
    uint32_t prop = 0, layer = 0;
    bool hit = false;
    // The reported layer is one higher than PathGetPlaneOfProp expects, so layer 1 is looked up as
    // 0.
    if (layers->PropsIntersect(map->props, origin, dir, &t, &prop, &layer)) {
        *outPlane = layers->PathGetPlaneOfProp(map->path, prop, layer - 1);
        hit = true;
    }
    // t enters this test holding the prop hit, if there was one, and a terrain hit replaces the
    // plane with 0. That is right only as long as the terrain test accepts nothing farther than
    // the t it is given.
    if (layers->TrnIntersectSegment(map->terrain, origin, dir, &t)) {
        *outPlane = 0;
        hit = true;
    }
    if (!hit) {
        *outPlane = 0;
        *outHit = Vec3{0.0f, 0.0f, 0.0f};
        return 0;
    }
    *outHit = Vec3{origin.x + dir.x * t, origin.y + dir.y * t, origin.z + dir.z * t};
    return 1;
}

bool MapIntersectTerrain(const Vec3& start, const Vec3& dir, float* t) {
    return MapLayers()->TrnIntersectSegment(MapDetail::Required()->terrain, start, dir, t);
}

int32_t MapGetSurfaceType(const PathPoint& point) {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    if (point.plane > 0) {
        uint32_t prop = 0, layer = 0;
        if (!layers->PathGetProp(map->path, point.plane, &prop, &layer))
            return 0;
        HModel model = layers->PropsGetModel(map->props, prop);
        if (!model)
            return 0;
        const uint32_t flags = layers->ModelGetGeometryFlags(model);
        // The model handle is a new reference: given back before answering.
        layers->ModelClose(model);
        // The order of the tests is a priority: a model with both 0x100 and 0x10 gives 28. With
        // none of the three bits the answer is 0, the same as for a missing prop.
        return (flags & 0x100) ? 28 : (flags & 0x10) ? 40 : (flags & 0x80) ? 12 : 0;
    }
    uint32_t tile = 0;
    if (!layers->TrnQueryTile(map->terrain, Vec2{point.x, point.y}, &tile))
        return 0;
    // The mask keeps bits 2 to 5, so terrain types are multiples of 4 up to 60; a raw 0x47 gives
    // 4. A masked type of 0 is reported as 4, which leaves 0 to mean that no tile was found.
    const uint32_t type = layers->TrnGetTileType(map->terrain, tile) & 0x3c;
    return type ? int32_t(type) : 4;
}

void MapGetSurfaceNormal(const PathPoint& point, float radius, Vec3* outNormal) {
    CMap* map = MapDetail::Required();
    if (point.plane > 0) {
        *outNormal = Vec3{0.0f, 0.0f, -1.0f};
        return;
    }
    MapLayers()->TrnQueryCircleNormal(map->terrain, Circle{point.x, point.y, radius}, outNormal);
}

bool MapTestLineOfSight(const Vec3& from, const Vec3& to, uint32_t flags, float* outFraction, float height) {
    CMap* map = MapDetail::Required();
    // Two equal points have nothing between them; the answer is no hit and the fraction output is
    // left untouched.
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return false;
    CMapLayers* layers = MapLayers();
    // True means that something is in the way, not that the line is clear.
    bool hit = layers->StTestLine(map->sight, from, to, flags, outFraction, height);
    // Flag 0x10 adds the terrain to the test, and the nearer hit wins: 0.4 on terrain replaces 0.7
    // from the sight data. Testing hit first keeps the fraction from being compared before it
    // holds a result.
    if (flags & 0x10) {
        float t = 0.0f;
        if (layers->TrnIntersectSegmentPoints(map->terrain, from, to, &t) && (!hit || t < *outFraction)) {
            *outFraction = t;
            hit = true;
        }
    }
    return hit;
}

Rect* MapGetRect(Rect* out) {
    *out = MapDetail::Required()->params.rect;
    return out;
}

Vec2* MapGetElementSize(Vec2* out, uint32_t element) {
    ASSERT(element < MAP_ELEMENTS);
    const float size = element == 0 ? float(CHUNK_DIMS) : 96.0f;
    *out = Vec2{size, size};
    return out;
}

float MapPathDistance(const PathPoint& first, const PathPoint& second, float maxDistance, uint32_t straight) {
    PathPoint a = first, b = second;
    // The ends are put in a fixed order, higher plane first, then larger y, then larger x. A
    // search may find different routes in the two directions, so this makes the distance from A to
    // B the same as from B to A.
    if (a.plane < b.plane || (a.plane == b.plane && b.y > a.y) ||
        (a.plane == b.plane && b.y == a.y && b.x > a.x)) {
        const PathPoint swap = a;
        a = b;
        b = swap;
    }
    const float d2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    float result;
    // Points on one plane within a unit of each other, or a caller asking for the straight
    // distance, skip the search. This branch does not need a map.
    if ((a.plane == b.plane && d2 <= 1.0f) || straight) {
        result = std::sqrt(d2);
    } else {
        PathPoint waypoints[20];
        uint32_t count = 0;
        // The search may look 500 units beyond the caller's limit and return up to 20 waypoints.
        // Finding no path is reported as just over the limit.
        MapLayers()->PathFind(MapDetail::Required()->path, a, b, maxDistance + 500.0f, 20, &count, waypoints);
        result = count ? MapDetail::PathLength(a, waypoints, count, b) : maxDistance + 1.0f;
    }
    // Results are capped at one above the limit, so too far and unreachable look alike: with a
    // limit of 1000, a route of 1400 gives 1001.
    return result < maxDistance + 1.0f ? result : maxDistance + 1.0f;
}

void MapFindPath(const PathPoint& start, const Vec2& move, uint32_t mode, uint32_t maxCount,
                 uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT(maxCount);
    ASSERT(pathCount);
    ASSERT(pathArray);
    CMap* map = MapDetail::Required();
    if (PeHasMesh(map->pathEngine)) {
        PeFindPath(map->pathEngine, start, move, mode, maxCount, pathCount, pathArray);
    } else {
        const float len = std::sqrt(move.x * move.x + move.y * move.y);
        // A zero move has no direction to normalise, and dividing by its length would give NaNs.
        // The path is then the start point alone.
        if (len == 0.0f) {
            pathArray[0] = start;
            *pathCount = 1;
        } else {
            MapLayers()->PathDir(map->path, start, Vec2{move.x / len, move.y / len}, len + 0.5f, mode,
                                 maxCount, pathCount, pathArray);
        }
    }
    // Whichever source filled the path, callers size their array by maxCount and rely on this
    // bound.
    ASSERT(*pathCount <= maxCount);
}

void MapFindPathTo(const PathPoint& start, const PathPoint& goal, float maxDistance, uint32_t maxCount,
                   uint32_t* pathCount, PathPoint* pathArray) {
    CMap* map = MapDetail::Required();
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    const float d2 = dx * dx + dy * dy;
    // Start and goal in practically the same place give a path of one point. It is the goal, so
    // the caller ends up on the goal's plane rather than the start's.
    if (d2 <= 1.1920929e-7f) {
        pathArray[0] = goal;
        *pathCount = 1;
        return;
    }
    if (PeHasMesh(map->pathEngine)) {
        PeFindPathTo(map->pathEngine, start, goal, maxDistance, maxCount, pathCount, pathArray);
        return;
    }
    CMapLayers* layers = MapLayers();
    const float len = std::sqrt(d2);
    // A straight walk is tried before the full search. It asks for half a unit more than the
    // distance, so that stopping slightly short of the requested length can still count as
    // reaching the goal.
    layers->PathDir(map->path, start, Vec2{dx / len, dy / len}, len + 0.5f, 1, maxCount, pathCount,
                    pathArray);
    if (*pathCount) {
        PathPoint& last = pathArray[*pathCount - 1];
        const float lx = last.x - start.x, ly = last.y - start.y;
        // The walk counts only if it got as far as the goal, ended on the goal's plane, and the
        // goal itself is a valid point. Otherwise the full search below overwrites the path.
        if (std::sqrt(lx * lx + ly * ly) >= len && last.plane == goal.plane &&
            layers->PathIsValidPoint(map->path, &map->params, goal)) {
            // The walk may end a little past the goal, so its last point is replaced by the exact
            // one.
            last = goal;
            // Earlier points that now coincide with the goal are folded into it, so the path does
            // not end in steps of no length: A, G, G becomes A, G. The first point is kept even if
            // it matches.
            while (*pathCount > 1) {
                const PathPoint& before = pathArray[*pathCount - 2];
                if (before.x != goal.x || before.y != goal.y)
                    break;
                pathArray[*pathCount - 2] = pathArray[*pathCount - 1];
                --*pathCount;
            }
            return;
        }
    }
    layers->PathFind(map->path, start, goal, maxDistance, maxCount, pathCount, pathArray);
}

bool MapPathChecksumOk() {
    CMap* map = MapDetail::Current();
    // With no map there is nothing to check, which counts as a good checksum.
    return !map || MapLayers()->PathChecksumOk(map->path);
}

void MapPathToggleDisplay(uint32_t color) {
    if (CMap* map = MapDetail::Current())
        MapLayers()->PathToggleDisplay(map->path, color);
}

// ---- Forwarders ----

void MapSetTerrainBudget(uint32_t budget) {
    MapLayers()->TrnSetBudget(MapDetail::Required()->terrain, budget);
}

void MapEnableTerrainUpdates(uint32_t on) {
    MapLayers()->TrnEnableUpdates(MapDetail::Required()->terrain, on);
}

float MapGetWaterLevel() {
    return MapLayers()->MapWaterGetLevel(MapDetail::Required()->water);
}

void MapApplyTerrainPrefs() {
    if (CMap* map = MapDetail::Current())
        MapLayers()->TrnApplyPrefs(map->terrain);
}

void MapToggleTerrainDebug() {
    MapLayers()->TrnToggleDebug(MapDetail::Required()->terrain);
}

const uint32_t* MapGetTerrainTiles(uint32_t* count) {
    return MapLayers()->TrnGetTiles(MapDetail::Required()->terrain, count);
}

void MapGetTerrainDrawCounts(uint32_t* drawn, uint32_t* hidden) {
    TrnGetDrawCounts(MapDetail::Required()->terrain, drawn, hidden);
}

MapVertexRect* MapGetTerrainVertexRect(MapVertexRect* out) {
    return MapLayers()->TrnGetVertexRect(out, MapDetail::Required()->terrain);
}

void MapGetTerrainHeightCursor(CTileCursor* cursor, const MapVertexRect& rect) {
    MapLayers()->TrnInitHeightCursor(cursor, MapDetail::Required()->terrain, rect);
}

void MapGetTerrainByteCursor(CTileCursor* cursor, const MapVertexRect& rect) {
    MapLayers()->TrnInitByteCursor(cursor, MapDetail::Required()->terrain, rect);
}

HGrTexture MapGetTerrainLight(const MapVertexCoord& coord) {
    return MapLayers()->TrnGetChunkLight(MapDetail::Required()->terrain, coord, nullptr);
}

bool MapGetTerrainVertices(const MapVertexRect& rect, TArray<Vec3>* vertices) {
    return MapLayers()->TrnGetVertices(MapDetail::Required()->terrain, rect, vertices);
}

bool MapQueryTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* vertices) {
    return MapLayers()->TrnQueryLine(MapDetail::Required()->terrain, from, to, vertices);
}

void MapSetSightState(uint32_t key, uint32_t state) {
    MapLayers()->StSetState(MapDetail::Required()->sight, key, state);
}

void MapShowOccluders() {
    MapLayers()->OccludersShow(MapDetail::Required()->occluders);
}

void MapPropResetTexture(uint32_t key, uint32_t blitId) {
    CMap* map = MapDetail::Required();
    const int32_t index = MapLayers()->PropsFindByKey(map->props, key);
    // An unknown key gives -1 and the call is dropped without a report. The other calls that find
    // a prop by key do the same.
    if (index != -1)
        MapLayers()->PropsResetTexture(map->props, uint32_t(index), blitId);
}

void MapPropPlaySequence(uint32_t key, uint32_t sequence, uint32_t flags) {
    CMap* map = MapDetail::Required();
    const int32_t index = MapLayers()->PropsFindByKey(map->props, key);
    if (index != -1)
        MapLayers()->PropsPlaySequence(map->props, uint32_t(index), sequence, flags);
}

void MapSetPropPathEnabled(uint32_t key, uint32_t layer, uint32_t on) {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    const int32_t index = layers->PropsFindByKey(map->props, key);
    if (index == -1)
        return;
    // A plane of 0 means the ground, not a prop layer, so it is skipped and the ground can't be
    // switched off through a prop.
    if (const uint32_t plane = layers->PathGetPlaneOfProp(map->path, uint32_t(index), layer))
        layers->PathSetPlaneEnabled(map->path, plane, on);
}

void MapUpdatePropVisibility() {
    MapLayers()->PropsUpdateVisibility(MapDetail::Required()->props);
}

const char16_t* MapGetPropName(uint32_t index) {
    return MapLayers()->PropsGetName(MapDetail::Required()->props, index);
}

bool MapPathIsValidPoint(const PathPoint& point) {
    CMap* map = MapDetail::Required();
    return MapLayers()->PathIsValidPoint(map->path, &map->params, point);
}

float MapPathFindObstacle(const Vec2& start, const Vec2& move, float radius, const Rect& bounds, Vec2* center,
                          float* obstacleRadius) {
    CMap* map = MapDetail::Required();
    return MapLayers()->PathFindObstacle(map->path, map->params.rect, start, move, radius, bounds, center,
                                         obstacleRadius);
}

bool MapPathContainsPoint(const PathPoint& point) {
    return MapLayers()->PathContainsPoint(MapDetail::Required()->path, point);
}

void MapSetPropColor(uint32_t key, const PropColor& color) {
    CMap* map = MapDetail::Required();
    const int32_t index = MapLayers()->PropsFindByKey(map->props, key);
    if (index != -1)
        MapLayers()->PropsSetColor(map->props, uint32_t(index), color);
}

void MapSetPropHandler(uint32_t key, uint32_t on, const PropHandler* handler) {
    CMap* map = MapDetail::Required();
    const int32_t index = MapLayers()->PropsFindByKey(map->props, key);
    // Switching off passes null as the handler, so the handler argument matters only when on is
    // set.
    if (index != -1)
        MapLayers()->PropsSetHandler(map->props, uint32_t(index), on ? handler : nullptr);
}

bool MapIntersectProps(const Vec3& start, const Vec3& dir, float* inOutDist, uint32_t* outIndex) {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    *outIndex = 0;
    bool hit = false;
    const uint32_t count = layers->PropsGetCount(map->props);
    for (uint32_t index = 0; index < count; ++index) {
        // The coarse test works on a copy, because a coarse hit must not shorten the caller's
        // distance. Only the exact test updates it, and each exact hit limits the props still to
        // come, which leaves the nearest one in the index.
        float coarse = *inOutDist;
        if (!layers->PropsIntersectProp(map->props, index, start, dir, &coarse))
            continue;
        if (layers->PropsIntersectPropExact(map->props, index, start, dir, inOutDist)) {
            *outIndex = index;
            hit = true;
        }
    }
    // An index of 0 is also what a miss leaves behind, so callers must go by this result.
    return hit;
}

HGrTexture MapFindCubeMap(const Vec3& position) {
    return MapLayers()->CubeMapFind(MapDetail::Required()->cubeMap, position);
}

HGrTexture MapGetCubeMap(uint32_t which) {
    CMap* map = MapDetail::Current();
    return map && map->cubeMap ? MapLayers()->CubeMapGetDefault(map->cubeMap, which) : nullptr;
}

void MapFadeEnvironment(uint32_t targetTag, uint32_t sourceTag, float seconds) {
    MapLayers()->EnvFade(MapDetail::Required()->environment, targetTag, sourceTag, seconds);
}

uint32_t MapFireworksStart(const char16_t* const rowTextures[4], const char16_t* skyTexture,
                           const char16_t* sound, uint32_t palette) {
    return MapLayers()->EnvFireworksStart(MapDetail::Required()->environment, rowTextures, skyTexture, sound,
                                          palette);
}

void MapFireworksStop() {
    MapLayers()->EnvFireworksStop(MapDetail::Required()->environment);
}

void MapGetEnvironmentParams(uint32_t type, EnvLightParams* out) {
    CMap* map = MapDetail::Required();
    switch (type) {
        case 0:
            MapLayers()->EnvGetLightParams(map->environment, out);
            break;
        case 1:
            MapLayers()->EnvGetBaseLightParams(map->environment, out);
            break;
        default:
            ASSERT_NO_CASE(type);
    }
}

void MapSelectLightZone(uint32_t zone) {
    MapLayers()->EnvSelectLightZone(MapDetail::Required()->environment, zone);
}

uint32_t MapGetWaterMode() {
    return MapLayers()->EnvGetWaterMode(MapDetail::Required()->environment);
}

const uint32_t* MapGetVisList(uint32_t kind, uint32_t level, const uint32_t** end) {
    return MapLayers()->MapGetVisList(kind, level, end);
}

void MapToggleVisDebug() {
    MapLayers()->MapVisToggleVisData();
}

namespace MapDetail {
constexpr THandleKind<HMapOverlay, CMapOverlay> s_overlayHandles{"HMapOverlay", HandleKey("ovrl")};

CMapOverlay* Overlay(HMapOverlay overlay) {
    CMapOverlay* object = s_overlayHandles.Get(overlay);
    // Each overlay call below resolves its handle here, so a handle that no longer names an object
    // stops at this assertion.
    ASSERT(object);
    return object;
}
}  // namespace MapDetail

HMapOverlay MapOverlayCreateAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                               const uint32_t* layerFlags) {
    // The layer call takes no map, so this line is here only to insist that one is loaded.
    // MapOverlayCreate does the same.
    MapDetail::Required();
    CMapOverlay* object = MapLayers()->MapOverlayCreateAt(rect, layerCount, textures, layerFlags);
    // A handle is made only for an object that exists; a refused creation gives null.
    return object ? MapDetail::s_overlayHandles.Create(object) : nullptr;
}

HMapOverlay MapOverlayCreate(float size, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags) {
    MapDetail::Required();
    CMapOverlay* object = MapLayers()->MapOverlayCreate(size, layerCount, textures, layerFlags);
    return object ? MapDetail::s_overlayHandles.Create(object) : nullptr;
}

void MapOverlayClose(HMapOverlay overlay) {
    MapDetail::s_overlayHandles.CloseSafe(overlay);
}

HGrTexture MapOverlayGetLayer(HMapOverlay overlay, uint32_t index) {
    return MapLayers()->MapOverlayGetLayer(MapDetail::Overlay(overlay), index);
}

void MapOverlayDisable(HMapOverlay overlay) {
    MapLayers()->MapOverlaySetHidden(MapDetail::Overlay(overlay), 1);
}

void MapOverlayEnable(HMapOverlay overlay) {
    MapLayers()->MapOverlaySetHidden(MapDetail::Overlay(overlay), 0);
}

void MapOverlaySetColor(HMapOverlay overlay, uint32_t color) {
    MapLayers()->MapOverlaySetColor(MapDetail::Overlay(overlay), color);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    MapLayers()->MapOverlaySetAlpha(MapDetail::Overlay(overlay), alpha);
}

void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params) {
    MapLayers()->MapOverlaySetParams(MapDetail::Overlay(overlay), count, params);
}

void MapOverlayUpdate(HMapOverlay overlay, const MapOverlayPosition& position, const Vec2& direction) {
    MapLayers()->MapOverlayUpdate(MapDetail::Overlay(overlay), position, direction);
}

void MapOverlaySetScale(HMapOverlay overlay, float scale) {
    ASSERT(scale <= 1.0f);
    MapLayers()->MapOverlaySetScale(MapDetail::Overlay(overlay), scale);
}

void MapOverlaySetRect(HMapOverlay overlay, const Rect& rect) {
    MapLayers()->MapOverlaySetRect(MapDetail::Overlay(overlay), rect);
}

void MapOverlaySetSize(HMapOverlay overlay, float size) {
    MapLayers()->MapOverlaySetSize(MapDetail::Overlay(overlay), size);
}

void MapOverlaySetLayer(HMapOverlay overlay, uint32_t index, HGrTexture texture) {
    MapLayers()->MapOverlaySetLayer(MapDetail::Overlay(overlay), index, texture);
}

void MapTogglePathOverlay() {
    CMap* map = MapDetail::Required();
    CMapLayers* layers = MapLayers();
    // Switching off only hides the overlay. Switching on builds the image afresh from the path
    // tiles, so it shows their state at that moment.
    if (map->pathOverlayOn) {
        map->pathOverlayOn = 0;
    } else {
        uint32_t tileDims[2] = {0, 0};
        TArray<uint8_t> tiles;
        layers->PathGetTileMap(map->path, map->params.rect, tileDims, &tiles);
        const auto roundUp = [](uint32_t value) {
            uint32_t pow2 = 1;
            // Sizes round up to a power of two: 100 gives 128, 128 stays, and 0 gives 1. The
            // second condition stops before the shift would overflow to 0 and loop forever.
            while (pow2 < value && pow2 < 0x80000000u)
                pow2 <<= 1;
            return pow2;
        };
        const uint32_t width = roundUp(tileDims[0]), height = roundUp(tileDims[1]);
        // The image is never narrower than it is high: 100 by 300 tiles give 512 by 512, while 300
        // by 100 give 512 by 128.
        const MapMaskDims dst = {width > height ? width : height, height};
        TArray<uint16_t> image;
        image.SetCount(dst.x * dst.y);
        ASSERT(image.Ptr());
        // A map without tiles has nothing walkable to show: the image stays dark.
        if (tileDims[0] && tileDims[1] && tiles.Count() >= tileDims[0] * tileDims[1])
            MapExpandMask(MapMaskDims{tileDims[0], tileDims[1]}, tiles.Ptr(), dst, image.Ptr());
        else
            memset(image.Ptr(), 0, image.Count() * sizeof(uint16_t));
        const HGrTexture texture = layers->GrTextureCreateImage(GR_FORMAT_RGB_565, dst.x, dst.y, image.Ptr());
        layers->TrnSetOverlayTexture(map->terrain, texture);
        // The handle made here is closed once the terrain has been given the texture, so the
        // terrain must hold a reference of its own.
        if (texture)
            layers->GrTextureClose(texture);
        map->pathOverlayOn = 1;
    }
    layers->TrnShowOverlay(map->terrain, uint32_t(map->pathOverlayOn));
}

// ---- Mission data ----

const MapMissionStart* MapGetMissionStart(uint32_t type, uint32_t index) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    const TArray<MapMissionStart>& starts = MapDetail::Required()->mission.starts[type];
    // The pointer leads into the map's own array and is good only while that map is loaded. An
    // index past the end gives null, which MapGetMissionStartPoint turns into false with its
    // outputs untouched.
    return index < starts.Count() ? &starts[index] : nullptr;
}

uint32_t MapGetMissionStartCount(uint32_t type) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    return MapDetail::Required()->mission.starts[type].Count();
}

bool MapGetMissionStartPoint(uint32_t type, uint32_t index, float* x, float* y) {
    const MapMissionStart* start = MapGetMissionStart(type, index);
    if (!start)
        return false;
    *x = start->x;
    *y = start->y;
    return true;
}

void MapGetMissionCamera(Vec3* outEye, Vec3* outTarget) {
    CMap* map = MapDetail::Current();
    ASSERT(map);
    *outEye = map->mission.eye;
    *outTarget = map->mission.target;
}

void MapGetCamera(Vec3* outEye, Vec3* outTarget) {
    CMap* map = MapDetail::Required();
    *outEye = map->eye;
    *outTarget = map->target;
}

// ---- Preferences ----

uint32_t MapSetPref(uint32_t pref, uint32_t value) {
    using MapDetail::s_prefs;
    CMapLayers* layers = MapLayers();
    // The result is the value now in force, or 0 for an unknown preference. Preferences may be set
    // with no map loaded, since they live outside it.
    switch (pref) {
        case MAP_PREF_DEBUG:
            s_prefs.debug = value;
            return value;
        case MAP_PREF_REFLECTIONS:
            s_prefs.reflections = value;
            layers->TrnSetPref(1, value);
            return value;
        case MAP_PREF_TEX_QUALITY:
            s_prefs.texQuality = value;
            layers->TrnSetPref(2, value);
            return value;
        case MAP_PREF_HIGH_DETAIL: {
            // Any non-zero value means on. Setting the state already held returns early, so the
            // layers are not reconfigured for nothing.
            const uint32_t on = value ? 1 : 0;
            if (on == s_prefs.highDetail)
                return on;
            s_prefs.highDetail = on;
            CMap* map = MapDetail::Current();
            layers->EnvSetFogDistanceScale(on ? 1.55f : 1.0f);
            layers->ZnSetDetail(on ? 2 : 1);
            layers->PropsSetDetail(on ? 2 : 1);
            layers->TrnSetDetail(on ? 2 : 1);
            // All the detail settings change together. This one also takes the terrain, which is
            // null while no map is loaded.
            layers->TrnSetLodFactor(map ? map->terrain : nullptr, on ? 10.0f : 1.0f);
            layers->ModelForceFullDetail(on);
            layers->ModelSuppressImpostors(on);
            return on;
        }
        default:
            return 0;
    }
}

uint32_t MapGetPref(uint32_t pref) {
    switch (pref) {
        case MAP_PREF_DEBUG:
            return MapDetail::s_prefs.debug;
        case MAP_PREF_REFLECTIONS:
            return MapDetail::s_prefs.reflections;
        case MAP_PREF_TEX_QUALITY:
            // Read back from the terrain layer instead of the stored copy, so the caller sees the
            // value that layer reports.
            return MapLayers()->TrnGetPref(2);
        default:
            ASSERT_NO_CASE(pref);
    }
}

void MapExpandMask(const MapMaskDims& srcDims, const uint8_t* src, const MapMaskDims& dstDims,
                   uint16_t* dst) {
    using MapDetail::MathIsPow2;
    ASSERT(dstDims.x >= srcDims.x && dstDims.y >= srcDims.y);
    ASSERT(MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y));
    // Equal sizes need no blending. A set cell becomes 30720, which is 15 in the top five bits of
    // the 565 pixel, the same value the blend below gives a fully covered cell.
    if (dstDims.x == srcDims.x && dstDims.y == srcDims.y) {
        for (uint32_t i = 0; i < srcDims.x * srcDims.y; ++i)
            dst[i] = src[i] ? 30720 : 0;
        return;
    }
    // In units where a source cell spans dst units and a destination cell src units, each
    // destination cell overlaps at most two source cells along each side.
    const uint64_t total = uint64_t(srcDims.x) * srcDims.y;
    // Length shared by one destination and one source cell along a side. Scaling 3 cells to 4,
    // destination cell 1 spans 3 to 6; source cell 0 spans 0 to 4 and shares 1, source cell 1
    // spans 4 to 8 and shares 2.
    const auto overlap = [](uint32_t d, uint32_t dstSpan, uint32_t s, uint32_t srcSpan) -> uint64_t {
        const uint64_t lo0 = uint64_t(d) * dstSpan, hi0 = lo0 + dstSpan;
        const uint64_t lo1 = uint64_t(s) * srcSpan, hi1 = lo1 + srcSpan;
        const uint64_t lo = lo0 > lo1 ? lo0 : lo1, hi = hi0 < hi1 ? hi0 : hi1;
        return hi > lo ? hi - lo : 0;
    };
    for (uint32_t dy = 0; dy < dstDims.y; ++dy) {
        // First source cell that the destination row can touch. The product is taken in 64 bits so
        // large sizes don't overflow, and the loops below stop at the source edge, where a second
        // cell may not exist.
        const uint32_t sy0 = uint32_t(uint64_t(dy) * srcDims.y / dstDims.y);
        for (uint32_t dx = 0; dx < dstDims.x; ++dx) {
            const uint32_t sx0 = uint32_t(uint64_t(dx) * srcDims.x / dstDims.x);
            uint64_t sum = 0;
            for (uint32_t sy = sy0; sy < sy0 + 2 && sy < srcDims.y; ++sy) {
                const uint64_t oy = overlap(dy, srcDims.y, sy, dstDims.y);
                for (uint32_t sx = sx0; sx < sx0 + 2 && sx < srcDims.x; ++sx) {
                    const uint64_t ox = overlap(dx, srcDims.x, sx, dstDims.x);
                    sum += uint64_t(src[sy * srcDims.x + sx]) * ox * oy * 256;
                }
            }
            // The covered area, rounded, on a scale where 256 is full. Dividing by total requires
            // source sizes that are not zero, and source cells are expected to hold 0 or 1. Half
            // coverage gives 128, then (128 * 15 + 128) >> 8 = 8, stored as 16384.
            const uint64_t a = (sum + total / 2) / total;
            dst[dy * dstDims.x + dx] = uint16_t(((a * 15 + 128) >> 8) << 11);
        }
    }
}

uint32_t MapConvertTerrainTexture(uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    return TrnTexFileComplete(bytes, data, out);
}
