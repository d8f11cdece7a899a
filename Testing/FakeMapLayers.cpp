/*
 * Stands in for the map's layers during a test: the constructor registers the object with
 * MapSetLayers, and the methods then write what they were called with to calls and answer from
 * fields the test sets or from fixed values. Make, Drop and Bloat are the shared paths for
 * creating, destroying and converting layers, and livingObjects holds the balance of the first
 * two. A text placed in failing makes the matching call fail where the method looks at Note's
 * result. Layer pointers handed out here point to a FakeLayerObject and have to come back through
 * Drop.
 */
#include "Testing/FakeMapLayers.h"

#include <cstdio>
#include <cstring>

namespace Testing {

FakeMapLayers::FakeMapLayers() {
    MapSetLayers(this);
}

// Sets the layers to null and not to those registered before, so a second fake inside the first
// one's lifetime leaves none registered when it ends.
FakeMapLayers::~FakeMapLayers() {
    MapSetLayers(nullptr);
}

// Matches by the start of the text, in call order. "TrnCreate" therefore also finds
// "TrnCreateEmpty"; an empty prefix returns the whole log.
std::vector<std::string> FakeMapLayers::CallsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call);
    return out;
}

// Pads to eight lowercase digits: 0x102030 reads "00102030".
std::string FakeMapLayers::Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// Logs the call before looking it up, so failed calls show in the log too. The lookup takes the
// whole text with its arguments: "PropsImport 1" has to stand in failing exactly like that, and
// "PropsImport" alone matches nothing.
bool FakeMapLayers::Note(const std::string& call) {
    calls.push_back(call);
    return failing.count(call) != 0;
}

// Creates the object behind a layer pointer and keeps a copy of what the layer was loaded from, so
// that a test can look at it after the caller's buffers are gone. A call listed in failing returns
// null and leaves livingObjects as it was.
void* FakeMapLayers::Make(const std::string& call, const std::string& layer, uint32_t bytes, const void* data,
                          const char16_t* dependencies) {
    if (Note(call))
        return nullptr;
    auto* object = new FakeLayerObject{layer, {}, {}};
    // A null data leaves the object's bytes empty, whatever the byte count says.
    if (data)
        object->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    // The list is a run of zero-terminated names closed by an empty one: a 0 b 0 0 yields a and b.
    // The extra 1 steps over the name's own terminator; a null list yields no names.
    for (const char16_t* name = dependencies; name && *name;) {
        object->dependencies.emplace_back(name);
        name += object->dependencies.back().size() + 1;
    }
    ++livingObjects;
    return object;
}

// Writes to calls directly, so failing has no effect on a destruction. A null object is logged but
// not counted. Anything else must come from Make, because it is deleted as a FakeLayerObject.
void FakeMapLayers::Drop(const std::string& call, void* object) {
    calls.push_back(call);
    if (object) {
        --livingObjects;
        delete static_cast<FakeLayerObject*>(object);
    }
}

// Answers a conversion with the bytes the test stored under the call's name, such as "TrnBloat".
// They are appended, so what out already held stays in front. A name without stored bytes still
// succeeds and adds nothing.
bool FakeMapLayers::Bloat(const std::string& call, TArray<uint8_t>* out) {
    if (Note(call))
        return false;
    auto it = bloatOutput.find(call);
    if (it != bloatOutput.end())
        out->Append(it->second.data(), uint32_t(it->second.size()));
    return true;
}

// Besides the log line, the last value is kept in materialQuality for the test to read.
void FakeMapLayers::ModelSetMaterialQuality(uint32_t on) {
    Note("ModelSetMaterialQuality " + std::to_string(on));
    materialQuality = on;
}
uint32_t FakeMapLayers::ModelGetGeometryFlags(HModel) {
    Note("ModelGetGeometryFlags");
    return geometryFlags;
}
// Lowers the count that PropsGetModel raises, so modelsOpen shows whether the models handed out
// were closed again.
void FakeMapLayers::ModelClose(HModel model) {
    Drop("ModelClose", model);
    --modelsOpen;
}
// std::to_string prints six decimals, so an intensity of 0.5 reads "GrLightCreate 0.500000", where
// Num would give "0.5". A text in failing has to use the long form.
HGrLight FakeMapLayers::GrLightCreate(uint32_t, const uint8_t*, float intensity) {
    return static_cast<HGrLight>(Make("GrLightCreate " + std::to_string(intensity), "light"));
}
// Reads the first three colour bytes in their stored order; the float is not logged.
void FakeMapLayers::GrLightSetColor(HGrLight, const uint8_t* color, float) {
    Note("GrLightSetColor " + std::to_string(color[0]) + "," + std::to_string(color[1]) + "," +
         std::to_string(color[2]));
}
void FakeMapLayers::GrLightSetPosition(HGrLight, const Vec3& p, uint32_t) {
    Note("GrLightSetPosition " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z));
}
void FakeMapLayers::GrLightSetRange(HGrLight, float nearRange, float farRange) {
    Note("GrLightSetRange " + Num(nearRange) + "," + Num(farRange));
}
void FakeMapLayers::GrLightClose(HGrLight light) {
    Drop("GrLightClose", light);
}
// The allowance goes through Num, so a whole number reads without decimals.
void FakeMapLayers::MapVisSetAllowance(float allowance) {
    Note("MapVisSetAllowance " + Num(allowance));
}
void FakeMapLayers::MapVisReset() {
    Note("MapVisReset");
}
void FakeMapLayers::MapVisShutdown() {
    Note("MapVisShutdown");
}
void FakeMapLayers::SndStopAll(uint32_t fadeMs) {
    Note("SndStopAll " + std::to_string(fadeMs));
}

// %g gives up to six significant digits and drops trailing zeros: 1.0 reads "1", 0.25 reads "0.25"
// and 1234567 reads "1.23457e+06". Large coordinates that differ beyond the sixth digit look equal
// in the log.
std::string FakeMapLayers::Num(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

void FakeMapLayers::ModelForceFullDetail(uint32_t count) {
    Note("ModelForceFullDetail " + std::to_string(count));
}
void FakeMapLayers::ModelSuppressImpostors(uint32_t count) {
    Note("ModelSuppressImpostors " + std::to_string(count));
}
// Both results come from fields the test sets and are written without a null check, so the caller
// has to pass both pointers.
void FakeMapLayers::MapVisUpdate(float x, float y, float z, float waterZ, uint32_t* changed,
                                 uint32_t* anyVisible) {
    Note("MapVisUpdate " + Num(x) + "," + Num(y) + "," + Num(z) + " water " + Num(waterZ));
    *changed = visChanged;
    *anyVisible = visAnyVisible;
}
void FakeMapLayers::MapVisSetAllVisible() {
    Note("MapVisSetAllVisible");
}
void FakeMapLayers::MapVisDebugDraw(CTerrain*) {
    Note("MapVisDebugDraw");
}
void FakeMapLayers::GrDevicePresent() {
    Note("GrDevicePresent");
}
// The position comes first, then the second vector after "dir"; other calls that log a direction
// use the same form.
void FakeMapLayers::SndSetListener(const Vec3& p, const Vec3& o) {
    Note("SndSetListener " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + " dir " + Num(o.x) + "," +
         Num(o.y) + "," + Num(o.z));
}
void FakeMapLayers::SndUpdate() {
    Note("SndUpdate");
}
void FakeMapLayers::MapSoundUpdate(CMapSoundLayer*, const Vec3& p) {
    Note("MapSoundUpdate " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z));
}
void FakeMapLayers::MapSoundEnable(CMapSoundLayer*, uint32_t first, uint32_t second) {
    Note("MapSoundEnable " + std::to_string(first) + "," + std::to_string(second));
}
// Logs the elapsed time and both vectors but not which environment or water was passed.
void FakeMapLayers::EnvUpdate(CEnvironment*, CMapWater*, float elapsed, const Vec3& f, const Vec3& d) {
    Note("EnvUpdate " + Num(elapsed) + " " + Num(f.x) + "," + Num(f.y) + "," + Num(f.z) + " dir " + Num(d.x) +
         "," + Num(d.y) + "," + Num(d.z));
}
// The answer is a field, unlike the fixed 7 of MapWaterGetLevel, so with another value set here
// the level in a later ShrUpdate line tells which of the two was used.
float FakeMapLayers::EnvGetWaterLevel(CEnvironment*) {
    Note("EnvGetWaterLevel");
    return envWaterLevel;
}
// Fixed values that differ between the two colours and the two intensities. A swap on the way to
// ShrSetLight or TrnTexSetLight then shows, since those log the first byte and the intensity of
// both colours.
void FakeMapLayers::EnvGetLightParams(CEnvironment*, EnvLightParams* out) {
    Note("EnvGetLightParams");
    *out = EnvLightParams{{1, 2, 3, 9}, 0.25f, {4, 5, 6, 9}, 0.75f, 0.5f};
}
// A fixed unit vector along z, so calculations that depend on the sun's direction have the same
// input in every test.
void FakeMapLayers::EnvGetSunDirection(CEnvironment*, Vec3* out) {
    Note("EnvGetSunDirection");
    *out = Vec3{0, 0, 1};
}
float FakeMapLayers::EnvGetFogDistance(CEnvironment*) {
    Note("EnvGetFogDistance");
    return fogDistance;
}
float FakeMapLayers::MapWaterGetLevel(CMapWater*) {
    Note("MapWaterGetLevel");
    return 7.0f;
}
void FakeMapLayers::ShrUpdate(CShore*, float elapsed, float waterLevel, const Vec3&) {
    Note("ShrUpdate " + Num(elapsed) + " " + Num(waterLevel));
}
// The first byte stands for the whole colour here, so a change in the other bytes does not show in
// the log. TrnTexSetLight logs its colours the same way.
void FakeMapLayers::ShrSetLight(CShore*, const Vec3&, const uint8_t* diffuse, float di,
                                const uint8_t* ambient, float ai) {
    Note("ShrSetLight " + std::to_string(diffuse[0]) + " " + Num(di) + " " + std::to_string(ambient[0]) +
         " " + Num(ai));
}
void FakeMapLayers::TrnTexSetLight(const uint8_t* diffuse, float di, const uint8_t* ambient, float ai,
                                   const Vec3&) {
    Note("TrnTexSetLight " + std::to_string(diffuse[0]) + " " + Num(di) + " " + std::to_string(ambient[0]) +
         " " + Num(ai));
}
// Of the arguments, the log keeps the last one; the vectors are dropped.
void FakeMapLayers::TrnUpdateView(CTerrain*, const Vec3&, const Vec3&, uint32_t full) {
    Note("TrnUpdateView " + std::to_string(full));
}
void FakeMapLayers::TrnSetBudget(CTerrain*, uint32_t budget) {
    Note("TrnSetBudget " + std::to_string(budget));
}
void FakeMapLayers::TrnEnableUpdates(CTerrain*, uint32_t on) {
    Note("TrnEnableUpdates " + std::to_string(on));
}
void FakeMapLayers::PropsUpdate(CProps*, const Vec3&, const Vec3&, float fog) {
    Note("PropsUpdate " + Num(fog));
}
void FakeMapLayers::PropsEnable(CProps*, uint32_t on) {
    Note("PropsEnable " + std::to_string(on));
}
void FakeMapLayers::ZnUpdate(CZones*, const Vec3&, const Vec3&) {
    Note("ZnUpdate");
}
void FakeMapLayers::ZnEnable(CZones*, uint32_t on) {
    Note("ZnEnable " + std::to_string(on));
}
void FakeMapLayers::MapOverlaysCameraMoved() {
    Note("MapOverlaysCameraMoved");
}

// Makes up a model handle from a running count shifted by four bits: 1 gives 0x10 and 2 gives
// 0x20. Handles are therefore distinct and not null, but they point to nothing and must not be
// followed.
void FakeMapLayers::AddModel(MapModelList* models) {
    models->Add(reinterpret_cast<HGrModel>(uintptr_t(++modelsHandedOut) << 4));
}
// Like the other collecting calls it adds a single model, so the count logged by a later call on
// the list tells how many collectors filled it.
void FakeMapLayers::MapOverlaysCollect(float, MapModelList* models) {
    Note("MapOverlaysCollect");
    AddModel(models);
}
// Push and pop keep no stack; whether they pair up can be read from the order of their lines in
// the log.
void FakeMapLayers::ModelViewPush() {
    Note("ModelViewPush");
}
void FakeMapLayers::ModelViewPop() {
    Note("ModelViewPop");
}
void FakeMapLayers::ModelSetView(const Vec3& eye, const Vec3& d) {
    Note("ModelSetView " + Num(eye.x) + "," + Num(eye.y) + "," + Num(eye.z) + " dir " + Num(d.x) + "," +
         Num(d.y) + "," + Num(d.z));
}
// Logs the three vectors in argument order, separated by "to" and "up".
void FakeMapLayers::GrSetViewLookAt(const Vec3& f, const Vec3& t, const Vec3& u) {
    Note("GrSetViewLookAt " + Num(f.x) + "," + Num(f.y) + "," + Num(f.z) + " to " + Num(t.x) + "," +
         Num(t.y) + "," + Num(t.z) + " up " + Num(u.x) + "," + Num(u.y) + "," + Num(u.z));
}
// Logs the number of handles and leaves the array unread, which matters because AddModel's handles
// point to nothing.
void FakeMapLayers::GrModelSetFrustum(uint32_t count, const HGrModel*) {
    Note("GrModelSetFrustum " + std::to_string(count));
}
void FakeMapLayers::GrModelSetCurrentLightZone(uint32_t count, const HGrModel*) {
    Note("GrModelSetCurrentLightZone " + std::to_string(count));
}
void FakeMapLayers::OccludersApply(COccluders*, const Vec3& eye) {
    Note("OccludersApply " + Num(eye.x) + "," + Num(eye.y) + "," + Num(eye.z));
}
void FakeMapLayers::OccludersCollectModels(COccluders*, MapModelList* models) {
    Note("OccludersCollectModels");
    AddModel(models);
}
// The name is the start of "EnvGetWaterFlags", so CallsOf with this name returns the calls of both
// methods.
uint32_t FakeMapLayers::EnvGetWaterFlag(CEnvironment*) {
    Note("EnvGetWaterFlag");
    return waterFlag;
}
uint32_t FakeMapLayers::EnvGetWaterFlags(CEnvironment*) {
    Note("EnvGetWaterFlags");
    return waterFlags;
}
// A fixed 0.5, which reads "wind 0.5" in the ZnCollectModels line if the caller passes it on
// unchanged.
float FakeMapLayers::EnvGetWindStrength(CEnvironment*) {
    Note("EnvGetWindStrength");
    return 0.5f;
}
// A fixed colour with three different bytes, so a changed byte order shows; logged through Hex it
// reads "00102030".
uint32_t FakeMapLayers::EnvGetFogColor(CEnvironment*) {
    Note("EnvGetFogColor");
    return 0x00102030;
}
void FakeMapLayers::EnvSelectLightZone(CEnvironment*, uint32_t zone) {
    Note("EnvSelectLightZone " + std::to_string(zone));
}
void FakeMapLayers::EnvAddRenderModels(CEnvironment*, const Vec3&, MapModelList* models) {
    Note("EnvAddRenderModels");
    AddModel(models);
}
void FakeMapLayers::MapWaterAddRenderModel(CMapWater*, MapModelList* models) {
    Note("MapWaterAddRenderModel");
    AddModel(models);
}
// Logs how many models the list holds at the moment of the call and adds none itself, unlike
// MapWaterAddRenderModel.
void FakeMapLayers::MapWaterRenderReflection(CMapWater*, MapModelList* models) {
    Note("MapWaterRenderReflection " + std::to_string(models->Count()));
}
// The second list may be null. The log notes with " extra" that it was passed, but the model goes
// into the first list and the second stays as it was.
void FakeMapLayers::PropsCollectModels(CProps*, uint32_t pass, float, uint32_t frame, MapModelList* models,
                                       MapModelList* extra) {
    Note("PropsCollectModels " + std::to_string(pass) + " frame " + std::to_string(frame) +
         (extra ? " extra" : ""));
    AddModel(models);
}
// Logs pass, wind and frame; the unnamed float before the wind is left out of the line.
void FakeMapLayers::ZnCollectModels(CZones*, uint32_t pass, float, float wind, uint32_t frame,
                                    MapModelList* models) {
    Note("ZnCollectModels " + std::to_string(pass) + " wind " + Num(wind) + " frame " +
         std::to_string(frame));
    AddModel(models);
}
void FakeMapLayers::TrnCollectModels(CTerrain*, uint32_t pass, MapModelList* models) {
    Note("TrnCollectModels " + std::to_string(pass));
    AddModel(models);
}
void FakeMapLayers::ShrCollectModels(CShore*, MapModelList* models) {
    Note("ShrCollectModels");
    AddModel(models);
}
void FakeMapLayers::MapVisAddDebugModels(MapModelList* models, uint32_t which) {
    Note("MapVisAddDebugModels " + std::to_string(which));
    AddModel(models);
}
void FakeMapLayers::PathCollectModels(PathMap*, MapModelList* models) {
    Note("PathCollectModels");
    AddModel(models);
}

void FakeMapLayers::TrnApplyPrefs(CTerrain*) {
    Note("TrnApplyPrefs");
}
void FakeMapLayers::TrnToggleDebug(CTerrain*) {
    Note("TrnToggleDebug");
}
// The array is static, so the pointer stays valid after the return. The count of 2 is written
// without a null check.
const uint32_t* FakeMapLayers::TrnGetTiles(CTerrain*, uint32_t* count) {
    Note("TrnGetTiles");
    static const uint32_t tiles[2] = {3, 4};
    *count = 2;
    return tiles;
}
// Fills the caller's rectangle with a fixed 0,0 to 65,65 and returns that same pointer, so out
// must not be null.
MapVertexRect* FakeMapLayers::TrnGetVertexRect(MapVertexRect* out, CTerrain*) {
    Note("TrnGetVertexRect");
    *out = MapVertexRect{0, 0, 65, 65};
    return out;
}
// Logs the rectangle asked for and leaves the cursor untouched, so a test must not read heights
// through it.
void FakeMapLayers::TrnInitHeightCursor(CTileCursor*, CTerrain*, const MapVertexRect& r) {
    Note("TrnInitHeightCursor " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," +
         std::to_string(r.x1) + "," + std::to_string(r.y1));
}
void FakeMapLayers::TrnInitByteCursor(CTileCursor*, CTerrain*, const MapVertexRect&) {
    Note("TrnInitByteCursor");
}
// Returns no texture and does not write to value even when it is given; the suffix " value" in the
// log tells that the caller asked for it.
HGrTexture FakeMapLayers::TrnGetChunkLight(CTerrain*, const MapVertexCoord& coord, uint32_t* value) {
    Note("TrnGetChunkLight " + std::to_string(coord.x) + "," + std::to_string(coord.y) +
         (value ? " value" : ""));
    return nullptr;
}
void FakeMapLayers::StSetState(CSight*, uint32_t key, uint32_t state) {
    Note("StSetState " + std::to_string(key) + " " + std::to_string(state));
}
void FakeMapLayers::OccludersShow(COccluders*) {
    Note("OccludersShow");
}

// Looks the key up in the table the test filled; a key that is not there gives -1, the answer for
// a prop that was not found.
int32_t FakeMapLayers::PropsFindByKey(CProps*, uint32_t key) {
    Note("PropsFindByKey " + std::to_string(key));
    auto it = propKeys.find(key);
    return it == propKeys.end() ? -1 : it->second;
}
void FakeMapLayers::PropsResetTexture(CProps*, uint32_t index, uint32_t blitId) {
    Note("PropsResetTexture " + std::to_string(index) + " " + std::to_string(blitId));
}
void FakeMapLayers::PropsPlaySequence(CProps*, uint32_t index, uint32_t sequence, uint32_t flags) {
    Note("PropsPlaySequence " + std::to_string(index) + " " + std::to_string(sequence) + " " +
         std::to_string(flags));
}
void FakeMapLayers::PropsUpdateVisibility(CProps*) {
    Note("PropsUpdateVisibility");
}
// The same name for every index, so the index can be told from the log alone.
const char16_t* FakeMapLayers::PropsGetName(CProps*, uint32_t index) {
    Note("PropsGetName " + std::to_string(index));
    return u"prop";
}
// Reports every point as inside and does not log which point was asked about.
bool FakeMapLayers::PathContainsPoint(PathMap*, const PathPoint&) {
    Note("PathContainsPoint");
    return true;
}
void FakeMapLayers::PathSetPlaneEnabled(PathMap*, uint32_t plane, uint32_t on) {
    Note("PathSetPlaneEnabled " + std::to_string(plane) + " " + std::to_string(on));
}

// Make returns void*, and the cast gives it the layer's type without there being such an object
// behind it. The pointer is good for passing back to these methods, not for use as a real
// CTerrain.
CTerrain* FakeMapLayers::TrnCreateEmpty(const MapParams*, uint32_t) {
    return static_cast<CTerrain*>(Make("TrnCreateEmpty", "terrain"));
}
// Unlike TrnCreateEmpty it keeps the bytes and the dependency names in the object. Both use the
// layer name "terrain", so the log line tells the two apart.
CTerrain* FakeMapLayers::TrnCreate(const MapParams*, uint32_t, uint32_t bytes, const void* data,
                                   const char16_t* dependencies, MsProgress*) {
    return static_cast<CTerrain*>(Make("TrnCreate", "terrain", bytes, data, dependencies));
}
// The input data is ignored; the output depends on what the test stored in bloatOutput under
// "TrnBloat".
bool FakeMapLayers::TrnBloat(const MapParams*, uint32_t, const void*, MsProgress*, TArray<uint8_t>* out) {
    return Bloat("TrnBloat", out);
}
void FakeMapLayers::TrnDestroy(CTerrain* terrain) {
    Drop("TrnDestroy", terrain);
}
// Logs x and y with six decimals and leaves z out. With terrainFound off it returns before either
// result is written, so the caller's variables keep their old values.
bool FakeMapLayers::TrnQueryAltitude(CTerrain*, const Vec3& point, float* altitude, Vec3* normal) {
    Note("TrnQueryAltitude " + std::to_string(point.x) + "," + std::to_string(point.y));
    if (!terrainFound)
        return false;
    // An altitudeAt function, when set, wins over the flat terrainAltitude, which lets a test give
    // the ground a slope. Both outputs are optional.
    if (altitude)
        *altitude = altitudeAt ? altitudeAt(point.x, point.y) : terrainAltitude;
    if (normal)
        *normal = terrainNormal;
    return true;
}
// Answers with points spread evenly from one end of the line to the other, at the heights the test
// listed. They are added to vertices behind what is already there; a failing call adds none.
bool FakeMapLayers::TrnQueryLine(CTerrain*, const Vec2& from, const Vec2& to, TArray<Vec3>* vertices) {
    Note("TrnQueryLine");
    if (failing.count("TrnQueryLine"))
        return false;
    // Fewer than two heights fall back to a flat line with two points. This also keeps the divisor
    // below at 1 or more.
    const std::vector<float> heights =
        lineHeights.size() >= 2 ? lineHeights : std::vector<float>{terrainAltitude, terrainAltitude};
    for (size_t i = 0; i < heights.size(); ++i) {
        // With three heights f runs 0, 0.5, 1, so a line from x 0 to x 10 gets points at 0, 5 and
        // 10.
        const float f = float(i) / float(heights.size() - 1);
        vertices->Add(Vec3{from.x + f * (to.x - from.x), from.y + f * (to.y - from.y), heights[i]});
    }
    return true;
}
// The tile is set to 7 even when tileFound is off, so a caller that uses it without looking at the
// result still gets a definite number.
bool FakeMapLayers::TrnQueryTile(CTerrain*, const Vec2&, uint32_t* tile) {
    Note("TrnQueryTile");
    *tile = 7;
    return tileFound;
}
uint32_t FakeMapLayers::TrnGetTileType(CTerrain*, uint32_t) {
    Note("TrnGetTileType");
    return tileType;
}
void FakeMapLayers::TrnQueryCircleNormal(CTerrain*, const Circle& circle, Vec3* normal) {
    Note("TrnQueryCircleNormal " + Num(circle.radius));
    *normal = terrainNormal;
}
// Reports no hit and leaves the float as it was, so code under test goes on as if the terrain did
// not block the segment.
bool FakeMapLayers::TrnIntersectSegment(CTerrain*, const Vec3&, const Vec3&, float*) {
    Note("TrnIntersectSegment");
    return false;
}
bool FakeMapLayers::TrnIntersectSegmentPoints(CTerrain*, const Vec3&, const Vec3&, float*) {
    Note("TrnIntersectSegmentPoints");
    return false;
}
// The value goes into the log and is not stored.
void FakeMapLayers::TrnSetPref(uint32_t pref, uint32_t value) {
    Note("TrnSetPref " + std::to_string(pref) + " " + std::to_string(value));
}
// Returns 2 for any preference, whatever TrnSetPref was given before.
uint32_t FakeMapLayers::TrnGetPref(uint32_t pref) {
    Note("TrnGetPref " + std::to_string(pref));
    return 2;
}
void FakeMapLayers::TrnSetDetail(uint32_t level) {
    Note("TrnSetDetail " + std::to_string(level));
}
// Tells a call with a terrain from one without by "terrain" or "none", since a null terrain is
// accepted here.
void FakeMapLayers::TrnSetLodFactor(CTerrain* terrain, float factor) {
    Note(std::string("TrnSetLodFactor ") + (terrain ? "terrain " : "none ") + std::to_string(factor));
}

CZones* FakeMapLayers::ZnCreate(const MapParams*, uint32_t) {
    return static_cast<CZones*>(Make("ZnCreate", "zones"));
}
CZones* FakeMapLayers::ZnLoad(const MapParams*, uint32_t, uint32_t bytes, const void* data,
                              const char16_t* dependencies) {
    return static_cast<CZones*>(Make("ZnLoad", "zones", bytes, data, dependencies));
}
bool FakeMapLayers::ZnBloat(const MapParams*, uint32_t, uint32_t, const void*, TArray<uint8_t>* out) {
    return Bloat("ZnBloat", out);
}
void FakeMapLayers::ZnDestroy(CZones* zones) {
    Drop("ZnDestroy", zones);
}
void FakeMapLayers::ZnSetTerrain(CZones*, CTerrain*) {
    Note("ZnSetTerrain");
}
void FakeMapLayers::ZnSetEnvironment(CZones*, CEnvironment*) {
    Note("ZnSetEnvironment");
}
void FakeMapLayers::ZnSetDetail(uint32_t level) {
    Note("ZnSetDetail " + std::to_string(level));
}
// Leaves the array as it is and writes no log line, so a test cannot see this call in calls.
void FakeMapLayers::ZnGetPlacements(CZones*, uint32_t, uint32_t, TArray<ZnPlacement>*) {}

CProps* FakeMapLayers::PropsCreate(const MapParams*) {
    return static_cast<CProps*>(Make("PropsCreate", "props"));
}
// The conversion flag is part of the logged text, so a test can let "PropsImport 1" fail while
// "PropsImport 0" still succeeds.
CProps* FakeMapLayers::PropsImport(const MapParams*, uint32_t bytes, const void* data,
                                   const char16_t* dependencies, uint32_t inConversion) {
    return static_cast<CProps*>(
        Make("PropsImport " + std::to_string(inConversion), "props", bytes, data, dependencies));
}
bool FakeMapLayers::PropsBloat(uint32_t, const void*, const char16_t*, MsProgress*, TArray<uint8_t>* out) {
    return Bloat("PropsBloat", out);
}
void FakeMapLayers::PropsDestroy(CProps* props) {
    Drop("PropsDestroy", props);
}
// Of the point, the log holds z with six decimals, not x and y. A miss returns before altitude is
// written; on a hit it must not be null.
bool FakeMapLayers::PropsQueryAltitude(CProps*, uint32_t prop, uint32_t layer, const Vec3& point, float,
                                       float* altitude) {
    Note("PropsQueryAltitude " + std::to_string(prop) + " " + std::to_string(layer) + " " +
         std::to_string(point.z));
    if (!propAltitudeFound)
        return false;
    *altitude = propAltitude;
    return true;
}
// Without propModel set the call is logged and returns null, as for a prop that has no model.
// Otherwise an object is made that the caller has to give back through ModelClose, which lowers
// both modelsOpen and livingObjects.
HModel FakeMapLayers::PropsGetModel(CProps*, uint32_t prop) {
    if (!propModel) {
        Note("PropsGetModel " + std::to_string(prop));
        return nullptr;
    }
    ++modelsOpen;
    return static_cast<HModel>(Make("PropsGetModel " + std::to_string(prop), "model"));
}
// Reads *t for the log, so the caller must set it beforehand. It reports no hit and leaves the
// outputs unchanged; PropsIntersectProp is the one that can report hits.
bool FakeMapLayers::PropsIntersect(CProps*, const Vec3&, const Vec3&, float* t, uint32_t*, uint32_t*) {
    Note("PropsIntersect " + std::to_string(*t));
    return false;
}
void FakeMapLayers::PropsSetDetail(uint32_t level) {
    Note("PropsSetDetail " + std::to_string(level));
}

CMapWater* FakeMapLayers::MapWaterCreate() {
    return static_cast<CMapWater*>(Make("MapWaterCreate", "water"));
}
CMapWater* FakeMapLayers::MapWaterLoad(uint32_t bytes, const void* data, const char16_t* dependencies) {
    return static_cast<CMapWater*>(Make("MapWaterLoad", "water", bytes, data, dependencies));
}
void FakeMapLayers::MapWaterFree(CMapWater* water) {
    Drop("MapWaterFree", water);
}
// The rectangle is not logged, so failing needs the bare name "EnvCreate".
CEnvironment* FakeMapLayers::EnvCreate(const Rect&) {
    return static_cast<CEnvironment*>(Make("EnvCreate", "environment"));
}
CEnvironment* FakeMapLayers::EnvLoad(const Rect&, uint32_t bytes, const void* data,
                                     const char16_t* dependencies, CTerrain*, CMapWater*) {
    return static_cast<CEnvironment*>(Make("EnvLoad", "environment", bytes, data, dependencies));
}
void FakeMapLayers::EnvDestroy(CEnvironment* environment) {
    Drop("EnvDestroy", environment);
}
void FakeMapLayers::EnvSetFogDistanceScale(float scale) {
    Note("EnvSetFogDistanceScale " + std::to_string(scale));
}
CShore* FakeMapLayers::ShrCreate(const MapParams*) {
    return static_cast<CShore*>(Make("ShrCreate", "shore"));
}
CShore* FakeMapLayers::ShrLoad(const MapParams*, uint32_t bytes, const void* data,
                               const char16_t* dependencies) {
    return static_cast<CShore*>(Make("ShrLoad", "shore", bytes, data, dependencies));
}
void FakeMapLayers::ShrDestroy(CShore* shore) {
    Drop("ShrDestroy", shore);
}
CSight* FakeMapLayers::StCreate(const uint32_t*, const MapParams*) {
    return static_cast<CSight*>(Make("StCreate", "sight"));
}
// This layer takes no dependency list, so the object's dependencies stay empty.
CSight* FakeMapLayers::StLoad(const uint32_t*, const MapParams*, uint32_t bytes, const void* data) {
    return static_cast<CSight*>(Make("StLoad", "sight", bytes, data));
}
bool FakeMapLayers::StBloat(const MapParams*, uint32_t, uint32_t, const void*, CProps*, CZones*, MsProgress*,
                            TArray<uint8_t>* out) {
    return Bloat("StBloat", out);
}
void FakeMapLayers::StDestroy(CSight* sight) {
    Drop("StDestroy", sight);
}
// Reports false for any line and leaves the float output as it was.
bool FakeMapLayers::StTestLine(CSight*, const Vec3&, const Vec3&, uint32_t, float*, float) {
    Note("StTestLine");
    return false;
}
CMapSoundLayer* FakeMapLayers::MapSoundCreate(const MapParams*, CEnvironment*) {
    return static_cast<CMapSoundLayer*>(Make("MapSoundCreate", "sound"));
}
CMapSoundLayer* FakeMapLayers::MapSoundLoad(const MapParams*, uint32_t bytes, const void* data,
                                            const char16_t* dependencies) {
    return static_cast<CMapSoundLayer*>(Make("MapSoundLoad", "sound", bytes, data, dependencies));
}
void FakeMapLayers::MapSoundDestroy(CMapSoundLayer* sound) {
    Drop("MapSoundDestroy", sound);
}
// A cube map made here also decides what CubeMapGetDefault returns, which answers null when no
// layer is passed.
CCubeMap* FakeMapLayers::CubeMapCreate() {
    return static_cast<CCubeMap*>(Make("CubeMapCreate", "cubeMap"));
}
CCubeMap* FakeMapLayers::CubeMapLoad(uint32_t bytes, const void* data, const char16_t* dependencies) {
    return static_cast<CCubeMap*>(Make("CubeMapLoad", "cubeMap", bytes, data, dependencies));
}
void FakeMapLayers::CubeMapDestroy(CCubeMap* cubeMap) {
    Drop("CubeMapDestroy", cubeMap);
}
COccluders* FakeMapLayers::OccludersCreate() {
    return static_cast<COccluders*>(Make("OccludersCreate", "occluders"));
}
COccluders* FakeMapLayers::OccludersLoad(uint32_t bytes, const void* data, MsProgress*) {
    return static_cast<COccluders*>(Make("OccludersLoad", "occluders", bytes, data));
}
void FakeMapLayers::OccludersDestroy(COccluders* occluders) {
    Drop("OccludersDestroy", occluders);
}

PathMap* FakeMapLayers::PathCreate(const uint32_t*, const Vec2&) {
    return static_cast<PathMap*>(Make("PathCreate", "path"));
}
PathMap* FakeMapLayers::PathLoad(const uint32_t*, uint32_t bytes, const void* data, MsProgress*) {
    return static_cast<PathMap*>(Make("PathLoad", "path", bytes, data));
}
bool FakeMapLayers::PathBloat(uint32_t, const MapParams*, uint32_t, uint32_t, const void*, CTerrain*, CProps*,
                              CZones*, void*, MsProgress*, TArray<uint8_t>* out) {
    return Bloat("PathBloat", out);
}
void FakeMapLayers::PathDestroy(PathMap* path) {
    Drop("PathDestroy", path);
}
// Prop and layer are written whether or not propPlaneFound is set, so the result alone tells if
// they count.
bool FakeMapLayers::PathGetProp(PathMap*, uint32_t plane, uint32_t* prop, uint32_t* layer) {
    Note("PathGetProp " + std::to_string(plane));
    *prop = propOfPlane;
    *layer = layerOfPlane;
    return propPlaneFound;
}
uint32_t FakeMapLayers::PathGetPlaneOfProp(PathMap*, uint32_t prop, uint32_t layer) {
    Note("PathGetPlaneOfProp " + std::to_string(prop) + " " + std::to_string(layer));
    return planeOfProp;
}
// Copies the path the test prepared, cut off at maxCount: five stored points with a maxCount of 3
// give three points and a count of 3. The end points asked for play no part, and the count starts
// from 0 whatever the caller left in it.
void FakeMapLayers::PathFind(PathMap*, const PathPoint&, const PathPoint&, float maxDistance,
                             uint32_t maxCount, uint32_t* count, PathPoint* points) {
    Note("PathFind " + Num(maxDistance) + " " + std::to_string(maxCount));
    *count = 0;
    for (const PathPoint& p : pathResult)
        if (*count < maxCount)
            points[(*count)++] = p;
}
// Works like PathFind but from dirResult, so a test can prepare both answers side by side. The
// length prints with six decimals here, 100 as "100.000000", while PathFind prints "100".
void FakeMapLayers::PathDir(PathMap*, const PathPoint&, const Vec2&, float length, uint32_t mode,
                            uint32_t maxCount, uint32_t* count, PathPoint* points) {
    Note("PathDir " + std::to_string(length) + " " + std::to_string(mode));
    *count = 0;
    for (const PathPoint& p : dirResult)
        if (*count < maxCount)
            points[(*count)++] = p;
}
// The answer is the same for every point and depends on the validPoint field.
bool FakeMapLayers::PathIsValidPoint(PathMap*, const MapParams*, const PathPoint&) {
    Note("PathIsValidPoint");
    return validPoint;
}
bool FakeMapLayers::PathChecksumOk(PathMap*) {
    Note("PathChecksumOk");
    return true;
}

}  // namespace Testing

namespace Testing {

// The five parts print in the order brightness, contrast, hue, saturation, value.
void FakeMapLayers::PropsSetColor(CProps*, uint32_t index, const PropColor& color) {
    Note("PropsSetColor " + std::to_string(index) + " " + Num(color.brightness) + " " + Num(color.contrast) +
         " " + Num(color.hue) + " " + Num(color.saturation) + " " + Num(color.value));
}
// Keeps a copy, so that a test can call the handler after the caller's own is gone. There is one
// copy for all the props: the last call wins whatever its index, and a null handler resets it to
// an empty one.
void FakeMapLayers::PropsSetHandler(CProps*, uint32_t index, const PropHandler* handler) {
    Note("PropsSetHandler " + std::to_string(index) + (handler ? " handler" : " none"));
    propHandler = handler ? *handler : PropHandler{};
}
uint32_t FakeMapLayers::PropsGetCount(CProps*) {
    Note("PropsGetCount");
    return propCount;
}
namespace {
bool FakeLayersHit(const std::map<uint32_t, float>& answers, uint32_t index, float* t) {
    auto it = answers.find(index);
    if (it == answers.end() || !(it->second < *t))
        return false;
    *t = it->second;
    return true;
}
}  // namespace
// The coarse and the exact check have a table each, so a test can let a prop be hit here and
// missed in PropsIntersectPropExact.
bool FakeMapLayers::PropsIntersectProp(CProps*, uint32_t index, const Vec3&, const Vec3&, float* t) {
    Note("PropsIntersectProp " + std::to_string(index) + " " + Num(*t));
    return FakeLayersHit(propCoarse, index, t);
}
bool FakeMapLayers::PropsIntersectPropExact(CProps*, uint32_t index, const Vec3&, const Vec3&, float* t) {
    Note("PropsIntersectPropExact " + std::to_string(index) + " " + Num(*t));
    return FakeLayersHit(propExact, index, t);
}
// A made-up handle that is not null, the same for every position; it points to no texture.
HGrTexture FakeMapLayers::CubeMapFind(CCubeMap*, const Vec3& position) {
    Note("CubeMapFind " + Num(position.x) + "," + Num(position.y) + "," + Num(position.z));
    return reinterpret_cast<HGrTexture>(uintptr_t(0x100));
}
// Gives defaultCube for index 1 with a layer present, and null in the other cases. The log tells
// with "layer" or "none" whether there was a layer.
HGrTexture FakeMapLayers::CubeMapGetDefault(CCubeMap* cubeMap, uint32_t which) {
    Note("CubeMapGetDefault " + std::string(cubeMap ? "layer " : "none ") + std::to_string(which));
    return cubeMap && which == 1 ? defaultCube : nullptr;
}
void FakeMapLayers::EnvFade(CEnvironment*, uint32_t targetTag, uint32_t sourceTag, float seconds) {
    Note("EnvFade " + std::to_string(targetTag) + " " + std::to_string(sourceTag) + " " + Num(seconds));
}
// Joins all the names into one log line and returns the result the test set.
uint32_t FakeMapLayers::EnvFireworksStart(CEnvironment*, const char16_t* const rowTextures[4],
                                          const char16_t* skyTexture, const char16_t* sound,
                                          uint32_t palette) {
    std::string call = "EnvFireworksStart";
    // Keeps the low byte of each character, enough for the plain ASCII names of a test. A null
    // text becomes an empty string, which shows in the log as two spaces in a row.
    const auto narrow = [](const char16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    };
    for (uint32_t i = 0; i < 4; ++i)
        call += " " + narrow(rowTextures[i]);
    Note(call + " " + narrow(skyTexture) + " " + narrow(sound) + " " + std::to_string(palette));
    return fireworksResult;
}
void FakeMapLayers::EnvFireworksStop(CEnvironment*) {
    Note("EnvFireworksStop");
}
// Other numbers than in EnvGetLightParams, with first bytes 7 and 8 instead of 1 and 4, so the log
// shows which of the two lights was passed on.
void FakeMapLayers::EnvGetBaseLightParams(CEnvironment*, EnvLightParams* out) {
    Note("EnvGetBaseLightParams");
    *out = EnvLightParams{{7, 7, 7, 7}, 0.5f, {8, 8, 8, 8}, 0.5f, 1.0f};
}
uint32_t FakeMapLayers::EnvGetWaterMode(CEnvironment*) {
    Note("EnvGetWaterMode");
    return waterMode;
}
// Returns the same list for every kind and level; end, when asked for, points one past its last
// element. Both pointers go into visList itself, so a test must not change that list while they
// are in use.
const uint32_t* FakeMapLayers::MapGetVisList(uint32_t kind, uint32_t level, const uint32_t** end) {
    Note("MapGetVisList " + std::to_string(kind) + " " + std::to_string(level));
    if (end)
        *end = visList.data() + visList.size();
    return visList.data();
}
void FakeMapLayers::MapVisToggleVisData() {
    Note("MapVisToggleVisData");
}
// The colour prints as eight hex digits, as in GrDeviceClear.
void FakeMapLayers::PathToggleDisplay(PathMap*, uint32_t color) {
    Note("PathToggleDisplay " + Hex(color));
}

// Hands out the dimensions and the tiles as the test set them, without comparing one with the
// other. SetCount comes first to give Ptr() room for the copy.
void FakeMapLayers::PathGetTileMap(PathMap*, const Rect&, uint32_t tileDims[2], TArray<uint8_t>* tiles) {
    Note("PathGetTileMap");
    tileDims[0] = tileMapDims[0];
    tileDims[1] = tileMapDims[1];
    tiles->SetCount(uint32_t(tileMap.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!tileMap.empty())
        memcpy(tiles->Ptr(), tileMap.data(), tileMap.size());
}
// Copies the image so that a test can look at its pixels later; the next call replaces it. The
// bits are read as 16-bit values whatever format says: a 4 x 2 image needs 8 values, 16 bytes.
HGrTexture FakeMapLayers::GrTextureCreateImage(uint32_t format, uint32_t width, uint32_t height,
                                               const void* bits) {
    Note("GrTextureCreateImage " + std::to_string(format) + " " + std::to_string(width) + "x" +
         std::to_string(height));
    textureImage.assign(static_cast<const uint16_t*>(bits),
                        static_cast<const uint16_t*>(bits) + width * height);
    return reinterpret_cast<HGrTexture>(uintptr_t(0x300));
}
// Handles print in decimal: the texture from GrTextureCreateImage, 0x300, reads "GrTextureClose
// 768".
void FakeMapLayers::GrTextureClose(HGrTexture texture) {
    Note("GrTextureClose " + std::to_string(uintptr_t(texture)));
}
void FakeMapLayers::TrnSetOverlayTexture(CTerrain*, HGrTexture texture) {
    Note("TrnSetOverlayTexture " + std::to_string(uintptr_t(texture)));
}
void FakeMapLayers::TrnShowOverlay(CTerrain*, uint32_t on) {
    Note("TrnShowOverlay " + std::to_string(on));
}

void FakeMapLayers::ModelSetMaterialsImmediate(uint32_t on) {
    Note("ModelSetMaterialsImmediate " + std::to_string(on));
}
// A null target reads 0 in the log, which tells it from a texture.
void FakeMapLayers::GrDeviceSetRenderTarget(HGrTexture target) {
    Note("GrDeviceSetRenderTarget " + std::to_string(uintptr_t(target)));
}
void FakeMapLayers::GrDeviceClear(uint32_t color) {
    Note("GrDeviceClear " + Hex(color));
}
void FakeMapLayers::GrModelRenderList(uint32_t count, const HGrModel*) {
    Note("GrModelRenderList " + std::to_string(count));
}
void FakeMapLayers::GrDeviceFlush() {
    Note("GrDeviceFlush");
}
// Logs the model count, whether there was an overlay list, the clear flag and the colour. The
// model list must not be null, while the overlays may be.
void FakeMapLayers::PostProcRender(const MapModelList* models, const MapModelList* overlays, uint32_t clear,
                                   uint32_t clearColor) {
    Note("PostProcRender " + std::to_string(models->Count()) + (overlays ? " overlays " : " none ") +
         std::to_string(clear) + " " + Hex(clearColor));
}

namespace {
// An overlay of the fake container: its number, and the log its destruction goes into.
class FakeLayersOverlay : public CMapOverlay {
public:
    FakeLayersOverlay(std::vector<std::string>* log, uint32_t id) : m_log(log), m_id(id) {}
    // An overlay's end has no layer call of its own, so the destructor writes the log line. It
    // does so through a pointer to the fake's calls, which means the fake has to outlive its
    // overlays.
    ~FakeLayersOverlay() override { m_log->push_back("MapOverlayDestroy " + std::to_string(m_id)); }
    std::vector<std::string>* m_log;
    uint32_t m_id;
};
// The cast is not checked, so the overlay methods below accept overlays made by this fake and no
// others.
std::string FakeLayersOverlayName(CMapOverlay* overlay) {
    return "overlay " + std::to_string(static_cast<FakeLayersOverlay*>(overlay)->m_id);
}
// Prints a handle and its flags per layer: handle 0x300 with flags 1 reads " 768/1". Without a
// flags array a "-" takes their place.
std::string FakeLayersLayers(uint32_t count, const HGrTexture* textures, const uint32_t* flags) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
        out += " " + std::to_string(uintptr_t(textures[i])) + "/" + (flags ? std::to_string(flags[i]) : "-");
    return out;
}
}  // namespace

// Numbers the overlays in the order they are made, and later log lines use that number. A failing
// call returns before the count goes up, so it leaves no gap. The caller receives a plain new
// object, which livingObjects does not count.
CMapOverlay* FakeMapLayers::MapOverlayCreateAt(const Rect& rect, uint32_t layerCount,
                                               const HGrTexture* textures, const uint32_t* layerFlags) {
    if (Note("MapOverlayCreateAt " + Num(rect.x0) + "," + Num(rect.y0) + "," + Num(rect.x1) + "," +
             Num(rect.y1) + FakeLayersLayers(layerCount, textures, layerFlags)))
        return nullptr;
    return new FakeLayersOverlay(&calls, ++overlaysMade);
}
// Shares the numbering with MapOverlayCreateAt but ignores Note's result, so failing does not stop
// it.
CMapOverlay* FakeMapLayers::MapOverlayCreate(float size, uint32_t layerCount, const HGrTexture* textures,
                                             const uint32_t* layerFlags) {
    Note("MapOverlayCreate " + Num(size) + FakeLayersLayers(layerCount, textures, layerFlags));
    return new FakeLayersOverlay(&calls, ++overlaysMade);
}
// With overlayLayerTexture set, the caller gets a duplicate made by HandleDuplicate and not the
// test's own handle. Otherwise the handle is made up from the index: layer 2 gives 0x502, which
// reads 1282 in decimal log lines and points to nothing.
HGrTexture FakeMapLayers::MapOverlayGetLayer(CMapOverlay* overlay, uint32_t index) {
    Note("MapOverlayGetLayer " + FakeLayersOverlayName(overlay) + " " + std::to_string(index));
    if (overlayLayerTexture)
        return reinterpret_cast<HGrTexture>(
            HandleDuplicate(reinterpret_cast<HandleRec*>(overlayLayerTexture)));
    return reinterpret_cast<HGrTexture>(uintptr_t(0x500 + index));
}
void FakeMapLayers::MapOverlaySetHidden(CMapOverlay* overlay, uint32_t hidden) {
    Note("MapOverlaySetHidden " + FakeLayersOverlayName(overlay) + " " + std::to_string(hidden));
}
void FakeMapLayers::MapOverlaySetColor(CMapOverlay* overlay, uint32_t color) {
    Note("MapOverlaySetColor " + FakeLayersOverlayName(overlay) + " " + Hex(color));
}
// The alpha goes through std::to_string as a number, so 255 reads "255" and not as a character.
void FakeMapLayers::MapOverlaySetAlpha(CMapOverlay* overlay, uint8_t alpha) {
    Note("MapOverlaySetAlpha " + FakeLayersOverlayName(overlay) + " " + std::to_string(alpha));
}
// Puts all the parameters of a call into one line as layer:param=value, so layer 2, parameter 1,
// value 0.5 reads "2:1=0.5". A count of 0 logs the overlay alone.
void FakeMapLayers::MapOverlaySetParams(CMapOverlay* overlay, uint32_t count, const MapOverlayParam* params) {
    std::string call = "MapOverlaySetParams " + FakeLayersOverlayName(overlay);
    for (uint32_t i = 0; i < count; ++i)
        call += " " + std::to_string(params[i].layer) + ":" + std::to_string(params[i].param) + "=" +
                Num(params[i].value);
    Note(call);
}
// Logs all four parts of the position, x and y through Num and plane and extra as integers, then
// the direction.
void FakeMapLayers::MapOverlayUpdate(CMapOverlay* overlay, const MapOverlayPosition& position,
                                     const Vec2& direction) {
    Note("MapOverlayUpdate " + FakeLayersOverlayName(overlay) + " " + Num(position.x) + "," +
         Num(position.y) + "," + std::to_string(position.plane) + "," + std::to_string(position.extra) +
         " dir " + Num(direction.x) + "," + Num(direction.y));
}
void FakeMapLayers::MapOverlaySetScale(CMapOverlay* overlay, float scale) {
    Note("MapOverlaySetScale " + FakeLayersOverlayName(overlay) + " " + Num(scale));
}
void FakeMapLayers::MapOverlaySetRect(CMapOverlay* overlay, const Rect& rect) {
    Note("MapOverlaySetRect " + FakeLayersOverlayName(overlay) + " " + Num(rect.x0) + "," + Num(rect.y0) +
         "," + Num(rect.x1) + "," + Num(rect.y1));
}
void FakeMapLayers::MapOverlaySetSize(CMapOverlay* overlay, float size) {
    Note("MapOverlaySetSize " + FakeLayersOverlayName(overlay) + " " + Num(size));
}
// The texture prints as a decimal handle, 0 for null, so it can be compared with the handles in
// the creation line.
void FakeMapLayers::MapOverlaySetLayer(CMapOverlay* overlay, uint32_t index, HGrTexture texture) {
    Note("MapOverlaySetLayer " + FakeLayersOverlayName(overlay) + " " + std::to_string(index) + " " +
         std::to_string(uintptr_t(texture)));
}

}  // namespace Testing
