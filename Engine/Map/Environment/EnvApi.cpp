// The environment's records, their per-frame blend and what the blend drives.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Environment/EnvClouds.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/Geometry2d.h"
#include "Engine/Services/PostProc.h"

#include <atomic>
#include <cmath>
#include <cstring>

// ---- Output ----

// A map can be loaded before the device exists (and is, by tools and tests): fog is device state,
// so without a device there is nothing to set.
void IEnvOutput::SetFog(uint32_t color, float start, float end) {
    if (GrDeviceIsCreated())
        GrDeviceSetFog(nullptr, color, start, end);
}
void IEnvOutput::SetHazeRange(float start, float end) {
    if (GrDeviceIsCreated())
        GrDeviceSetHazeRange(nullptr, start, end);
}
void IEnvOutput::PostProcSetDefault(float intensity, uint32_t addSmooth) {
    ::PostProcSetDefault(intensity, addSmooth);
}
void IEnvOutput::PostProcSetColorBase(float tintAmount, uint32_t color, float saturation) {
    ::PostProcSetColorBase(tintAmount, color, saturation);
}
void IEnvOutput::PostProcUpdate(float elapsed) {
    ::PostProcUpdate(elapsed);
}
void IEnvOutput::PostProcResetParams() {
    ::PostProcResetParams();
}

namespace {
// Written by the program's own ModelSetWind, so wind sent to an installed output that overrides it
// does not show up in EnvGetModelWind.
Vec3 s_modelWind = {0, 0, 0};
IEnvOutput s_ownOutput;
// Never null: EnvSetOutput turns null into the own output, so the calls below need no check.
IEnvOutput* s_output = &s_ownOutput;
// One scale for all environments. Each environment remembers the scale it last applied, which is
// how EnvUpdate notices a change.
float s_fogScale = 1.0f;
// The clock of the gusts, shared by all environments. It stands still while UpdateWind has nothing
// to send.
float s_windTime = 0.0f;
// Scratch list that QueryRecords refills for each update. It is shared, so two updates must not
// run at the same time, and its pointers own nothing.
TArray<EnvRecord*> s_envQuery{64};
}  // namespace

void IEnvOutput::ModelSetWind(const Vec3& wind) {
    s_modelWind = wind;
    ::ModelSetWind(wind);
}
Vec3 EnvGetModelWind() {
    return s_modelWind;
}
void EnvSetOutput(IEnvOutput* output) {
    s_output = output ? output : &s_ownOutput;
}

// ---- Names ----

namespace {
// One interned name with its number of users. Names that StrCmpI finds equal share one node and so
// one pointer, which lets the water code tell a changed texture by comparing addresses.
struct NameNode {
    char16_t* name;
    uint32_t hash;
    std::atomic<uint32_t> count;
};
TArray<NameNode*> s_envNames{8};

// The stored hash weeds out most nodes before the string comparison. The slot given back is a
// position in the table and holds only until the table next changes.
NameNode* FindName(const char16_t* name, uint32_t* slot) {
    const uint32_t hash = StrHashI(name, 0xffffffffu);
    for (uint32_t i = 0; i < s_envNames.Count(); ++i) {
        NameNode* node = s_envNames[i];
        if (node->hash == hash && !StrCmpI(node->name, name, 0xffffffffu)) {
            if (slot)
                *slot = i;
            return node;
        }
    }
    return nullptr;
}
}  // namespace

// Returns the table's own copy, which the caller must keep in place of the pointer it passed in.
// Each call for a name needs one EnvNameRelease; null passes through both without being counted.
const char16_t* EnvNameAcquire(const char16_t* name) {
    if (!name)
        return nullptr;
    NameNode* node = FindName(name, nullptr);
    if (!node) {
        // A new node starts at 0 because the increment below serves new and known names alike and
        // brings it to 1.
        node = new NameNode{StrDup(name), StrHashI(name, 0xffffffffu), {0}};
        s_envNames.Add(node);
    }
    node->count.fetch_add(1);
    return node->name;
}

void EnvNameRelease(const char16_t* name) {
    if (!name)
        return;
    uint32_t slot = 0;
    NameNode* obj = FindName(name, &slot);
    ASSERT(obj);
    // fetch_sub gives the count from before the call, so 1 means that the last user has just left.
    // The name passed in may be the node's own string, so it must not be read once that is freed.
    const uint32_t prevCount = obj->count.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1) {
        MemFree(obj->name);
        delete obj;
        s_envNames.DeleteRange(slot, 1);
    }
}

uint32_t EnvNameCount(const char16_t* name) {
    NameNode* node = name ? FindName(name, nullptr) : nullptr;
    return node ? node->count.load() : 0;
}
uint32_t EnvNameTableSize() {
    return s_envNames.Count();
}

namespace {
// The one list of the name fields in EnvParams. A new name field has to be added here, or it would
// be neither acquired nor released with its block.
template <class F>
void ForEachName(EnvParams* p, F f) {
    f(&p->waterTexture0);
    f(&p->waterTexture1);
    f(&p->cloudTexture);
    f(&p->extraName);
    f(&p->sunSpriteTexture);
    f(&p->skyTexture0);
    f(&p->skyTexture1);
    f(&p->skyTexture2);
}
}  // namespace

// Copying an EnvParams copies the pointers without counting them. A copy that is to own its names
// goes through here once, and through EnvParamsReleaseNames once at its end.
void EnvParamsAcquireNames(EnvParams* params) {
    ForEachName(params, [](const char16_t** name) { *name = EnvNameAcquire(*name); });
}
void EnvParamsReleaseNames(EnvParams* params) {
    ForEachName(params, [](const char16_t** name) { EnvNameRelease(*name); });
}

// ---- Records ----

const EnvParams& EnvDefaults() {
    // Built on first use and shared after that. Everything not set below is zero, names included,
    // so a record can start as a plain copy without acquiring anything.
    static const EnvParams s_envDefaults = [] {
        EnvParams p{};
        const uint8_t white[3] = {0xff, 0xff, 0xff};
        memcpy(p.ppTintColor, white, 3);
        const uint8_t fog[3] = {0x80, 0x80, 0x60};
        memcpy(p.fogColor, fog, 3);
        const uint8_t dual[3] = {0xff, 0xc8, 0xc8};
        memcpy(p.dualColor, dual, 3);
        const uint8_t sun[3] = {0x80, 0xff, 0xff};
        memcpy(p.sunColor, sun, 3);
        p.waterMode = 1;
        p.waterFlags = 7;
        const float values[9] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f};
        memcpy(p.waterValues, values, sizeof values);
        p.waterColor0 = 0xc080b0d0u;
        p.waterColor1 = 0x60808080u;
        return p;
    }();
    return s_envDefaults;
}

CEnvironment* EnvAllocate() {
    CEnvironment* env = new CEnvironment;
    env->envGlobal.params = EnvDefaults();
    // -1 marks the global record wherever a selection stores an index; SelectedRecord maps it
    // back.
    env->envGlobal.index = -1;
    env->partition.SetRecordOffset(LinkOffsetOf(&EnvRecord::part));
    return env;
}

void EnvFree(CEnvironment* env) {
    EnvCloudsFree(env);
    // A running display gives the global record back first, so its names are released once.
    if (env->fireworks)
        EnvFireworksStop(env);
    EnvSkyDestroy(env);
    EnvLightDestroy(env);
    for (EnvTag* tag : env->tags)
        delete tag;
    env->tags.Destroy();
    // The partition still refers to the records, so it goes before they are deleted below.
    env->partition.Destroy();
    EnvParamsReleaseNames(&env->envGlobal.params);
    for (EnvRecord* record : env->envArray) {
        EnvParamsReleaseNames(&record->params);
        delete record;
    }
    env->envArray.Destroy();
    delete env;
}

EnvTag* EnvFindTag(CEnvironment* env, uint32_t tag) {
    // The last row naming a tag wins, as it would at the front of a hash chain.
    for (uint32_t i = env->tags.Count(); i--;)
        if (env->tags[i]->tag == tag)
            return env->tags[i];
    return nullptr;
}

// Tells whether the record reaches the point and, if so, its weight from 0 to 1. On false the
// weight is left unset, so the caller must not read it. A record with a polygon ignores its circle
// here.
bool EnvRecordWeight(const EnvRecord& record, const Vec2& point, float* weight) {
    const EnvParams& p = record.params;
    if (record.polygon.Count()) {
        if (!PointInPolygon(point, record.polygon))
            return false;
        // For a polygon innerSq is the squared width of the fade along its edges. Zero means no
        // fade, and returning here also avoids the division below.
        if (p.innerSq == 0.0f) {
            *weight = 1.0f;
            return true;
        }
        const uint32_t n = record.polygon.Count();
        // The nearest edge decides, with the modulo closing the polygon from its last corner to
        // its first. With innerSq 100, a point 5 units inside the edge weighs 25 / 100 = 0.25, and
        // from 10 units inwards it weighs 1.
        float best = INFINITY;
        for (uint32_t i = 0; i < n; ++i) {
            const float d = MathDistSqPointSegment2(point, record.polygon[i], record.polygon[(i + 1) % n]);
            best = d < best ? d : best;
        }
        *weight = best / p.innerSq < 1.0f ? best / p.innerSq : 1.0f;
        return true;
    }
    // The fade is linear in the squared distance, not in the distance. With radii 10 and 20
    // (squares 100 and 400), a point 15 units away has d = 225 and weighs 175 / 300, about 0.58.
    const float dx = point.x - p.x, dy = point.y - p.y;
    const float d = dx * dx + dy * dy;
    if (d > p.outerSq)
        return false;
    if (d < p.innerSq)
        *weight = 1.0f;
    else if (d >= p.outerSq)
        *weight = 0.0f;  // also where equal radii would divide 0 by 0
    else
        *weight = (p.outerSq - d) / (p.outerSq - p.innerSq);
    return true;
}

namespace {

// Packs blue, green, red bytes into an opaque colour word: the default fog bytes 80 80 60 become
// 0xff608080. EnvUpdate uses it for the post-processing tint as well.
uint32_t FogWord(const uint8_t bgr[3]) {
    return 0xff000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

// Makes a filled environment ready for its first update. The records and the global block must be
// in place before this runs, since the partition, the light and the output are all set from them.
void EnvSetup(CEnvironment* env, const Rect& mapRect, CMapWater* water) {
    env->windDir = {1, 0, 0};
    // The first update compares its result with this block and sends fog and haze only where they
    // differ. That is why both are also sent once at the end of this function.
    env->current = env->envGlobal.params;
    env->appliedFogScale = s_fogScale;
    env->waterFlag = 0;
    EnvLightSetup(env, mapRect, env->envGlobal.params);
    env->skyFarDist = 33941.0f;
    env->partition.Create(mapRect, 16);
    for (uint32_t i = 0; i < env->envArray.Count(); ++i) {
        EnvRecord* record = env->envArray[i];
        // The record keeps the square of its radius, while the partition takes the radius itself.
        float radius = record->params.outerSq;
        if (radius > 0.0f)
            MathFastSqrt(&radius);
        else
            radius = 0.0f;
        env->partition.InsertCircle(record, record->params.x, record->params.y, radius);
        // The index equals the position in envArray, which is what the cloud and sky selections
        // store and look up.
        record->index = int32_t(i);
    }
    const EnvParams& g = env->envGlobal.params;
    if (water && g.waterTexture0)
        MapWaterSetPatternFile(water, g.waterTexture0);
    if (water && g.waterTexture1)
        MapWaterSetPerturbationFile(water, g.waterTexture1);
    s_output->SetFog(FogWord(g.fogColor), g.fogStart, g.fogEnd * env->appliedFogScale);
    // Both haze distances change sign on their way out, here and in EnvUpdate. The two places must
    // agree, because an unchanged haze is not sent again.
    s_output->SetHazeRange(-g.hazeStart, -g.hazeEnd);
}

}  // namespace

CEnvironment* EnvCreate(const Rect& mapRect) {
    CEnvironment* env = EnvAllocate();
    EnvSetup(env, mapRect, nullptr);
    return env;
}

// Setup runs only on a successful import; a failed one is passed on as null with the output left
// as it was.
CEnvironment* EnvLoad(const Rect& mapRect, uint32_t bytes, const void* data, const char16_t* names,
                      uint32_t nameChars, CMapWater* water) {
    CEnvironment* env = EnvImport(bytes, data, names, nameChars);
    if (env)
        EnvSetup(env, mapRect, water);
    return env;
}

void EnvDestroy(CEnvironment* env) {
    // The output is reset after the free because fog, haze and post-processing are state outside
    // the environment and would otherwise outlast it.
    EnvFree(env);
    s_output->SetFog(0, 0, 0);
    s_output->SetHazeRange(0, 0);
    s_output->PostProcResetParams();
}

// ---- Blend ----

namespace {

// Keeps one entry per index by adding up weights. Two records without clouds of their own both
// arrive as -1 and end as a single entry for the global record.
void AddSelection(TArray<EnvSelection>* select, int32_t index, float weight) {
    for (EnvSelection& s : *select)
        if (s.index == index) {
            s.weight += weight;
            return;
        }
    select->Add(EnvSelection{index, weight});
}

// Brings the weights to a sum of 1: 1 and 0.5 with a total of 1.5 become about 0.67 and 0.33. The
// total must not be zero; EnvUpdate calls this for totals of 1 and more.
void ScaleSelection(TArray<EnvSelection>* select, float total) {
    for (EnvSelection& s : *select)
        s.weight *= 1.0f / total;
}

}  // namespace

void EnvCloudsAddSelection(CEnvironment* env, int32_t index, float weight) {
    AddSelection(&env->cloudSelect, index, weight);
}

void EnvCloudsScaleSelection(CEnvironment* env, float total) {
    ScaleSelection(&env->cloudSelect, total);
}

void EnvSkyAddSelection(CEnvironment* env, int32_t index, float weight) {
    AddSelection(&env->skySelect, index, weight);
}

void EnvSkyScaleSelection(CEnvironment* env, float total) {
    ScaleSelection(&env->skySelect, total);
}

namespace {

// One weighted sum of a group's values.
template <uint32_t N>
struct Accum {
    // Running sums of value times weight; they become averages in Finish, so nothing may read them
    // before that.
    float v[N] = {};
    float sum = 0;
    void Add(const float (&values)[N], float w) {
        for (uint32_t i = 0; i < N; ++i)
            v[i] += values[i] * w;
        sum += w;
    }
    // The global values fill whatever weight is missing up to 1: a sum of 0.3 gets them at 0.7.
    // Beyond 1 nothing is filled in and the division averages the overlapping records. With no
    // record at all the result is the global block, and the sum is never zero at the division.
    void Finish(const float (&global)[N]) {
        if (sum < 1.0f)
            Add(global, 1.0f - sum);
        for (uint32_t i = 0; i < N; ++i)
            v[i] /= sum;
    }
};

uint8_t ColorByte(float v, const char* text) {
    // Written as a negated comparison so that NaN is caught too. From 255.5 on, rounding would
    // give 256, which wraps to 0 in a byte.
    if (!(v < 255.5f))
        AssertFailed(text, __FILE__, __LINE__);
    return uint8_t(MathRoundToUnsigned(v));
}

void RoundBgr(uint8_t out[3], const float* v) {
    out[0] = ColorByte(v[0], "color.b < 255.5");
    out[1] = ColorByte(v[1], "color.g < 255.5");
    out[2] = ColorByte(v[2], "color.r < 255.5");
}
// Puts back together the four bytes that WaterValues took apart. Both sides go through memcpy, so
// each channel returns to the place in the word it came from.
uint32_t RoundWord(const float* v) {
    uint8_t b[4];
    RoundBgr(b, v);
    b[3] = ColorByte(v[3], "color.a < 255.5");
    uint32_t word;
    memcpy(&word, b, 4);
    return word;
}
void Bytes(float* out, const uint8_t* bytes, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = float(bytes[i]);
}

// Flattened groups, in the order the accumulators hold them.
void PostProcValues(const EnvParams& p, float (&v)[6]) {
    // Blend::Store reads these positions back by number, so a change of order or size here has to
    // be made there and in the Accum sizes as well. The same holds for the four functions below.
    v[0] = p.ppIntensity;
    v[1] = p.ppSaturation;
    v[2] = p.ppTintAmount;
    Bytes(v + 3, p.ppTintColor, 3);
}
void FogValues(const EnvParams& p, float (&v)[7]) {
    Bytes(v, p.fogColor, 3);
    v[3] = p.fogStart;
    v[4] = p.fogEnd;
    v[5] = p.hazeStart;
    v[6] = p.hazeEnd;
}
void LightValues(const EnvParams& p, float (&v)[8]) {
    Bytes(v, p.dualColor, 3);
    v[3] = p.dualIntensity;
    Bytes(v + 4, p.sunColor, 3);
    v[7] = p.sunIntensity;
}
void SkyValues(const EnvParams& p, float (&v)[6]) {
    v[0] = p.innerDomeScale;
    v[1] = p.hazeOffset;
    v[2] = p.hazeHeight;
    v[3] = p.skyRotate1;
    v[4] = p.skyRotate2;
    v[5] = p.sunSpriteSize;
}
// The nine plain values take 0 to 8 and the two colours 9 to 16, one float per byte. Averaging
// whole colour words would let one channel carry into the next.
void WaterValues(const EnvParams& p, float (&v)[17]) {
    memcpy(v, p.waterValues, sizeof p.waterValues);
    uint8_t c[8];
    memcpy(c, &p.waterColor0, 4);
    memcpy(c + 4, &p.waterColor1, 4);
    Bytes(v + 9, c, 8);
}
void WindValues(const EnvParams& p, float (&v)[4]) {
    v[0] = p.windAzimuth;
    v[1] = p.windElevation;
    v[2] = p.windGust;
    v[3] = p.windSpeed;
}

// One accumulator for each group of parameters that is averaged. The order is Add for each record
// in reach, Finish once, then Store. Clouds have no accumulator, because EnvUpdate takes their
// values whole from the strongest record.
struct Blend {
    Accum<6> pp;
    Accum<7> fog;
    Accum<8> light;
    Accum<6> sky;
    Accum<17> water;
    Accum<4> wind;

    void Add(const EnvParams& r, const EnvParams& g, float w) {
        // A record without the bit of a group contributes the global values at its own weight. A
        // record that overrides just the fog thus pulls the light towards the global light, and
        // all the sums stay equal.
        auto pick = [&](uint32_t bit) -> const EnvParams& { return r.overrides & bit ? r : g; };
        float a6[6], a7[7], a8[8], a17[17], a4[4];
        PostProcValues(pick(ENV_OVERRIDE_POSTPROC), a6);
        pp.Add(a6, w);
        FogValues(pick(ENV_OVERRIDE_FOG), a7);
        fog.Add(a7, w);
        LightValues(pick(ENV_OVERRIDE_LIGHT), a8);
        light.Add(a8, w);
        SkyValues(pick(ENV_OVERRIDE_SKY), a6);
        sky.Add(a6, w);
        WaterValues(pick(ENV_OVERRIDE_WATER), a17);
        water.Add(a17, w);
        WindValues(pick(ENV_OVERRIDE_WIND), a4);
        wind.Add(a4, w);
    }
    void Finish(const EnvParams& g) {
        float a6[6], a7[7], a8[8], a17[17], a4[4];
        PostProcValues(g, a6);
        pp.Finish(a6);
        FogValues(g, a7);
        fog.Finish(a7);
        LightValues(g, a8);
        light.Finish(a8);
        SkyValues(g, a6);
        sky.Finish(a6);
        WaterValues(g, a17);
        water.Finish(a17);
        WindValues(g, a4);
        wind.Finish(a4);
    }
    // Writes the averaged fields and nothing else, so the caller fills the rest of the block:
    // clouds, names, water level and modes, and the sun angle.
    void Store(EnvParams* n) const {
        n->ppIntensity = pp.v[0];
        n->ppSaturation = pp.v[1];
        n->ppTintAmount = pp.v[2];
        RoundBgr(n->ppTintColor, pp.v + 3);
        RoundBgr(n->fogColor, fog.v);
        n->fogStart = fog.v[3];
        n->fogEnd = fog.v[4];
        n->hazeStart = fog.v[5];
        n->hazeEnd = fog.v[6];
        RoundBgr(n->dualColor, light.v);
        n->dualIntensity = light.v[3];
        RoundBgr(n->sunColor, light.v + 4);
        n->sunIntensity = light.v[7];
        n->innerDomeScale = sky.v[0];
        n->hazeOffset = sky.v[1];
        n->hazeHeight = sky.v[2];
        n->skyRotate1 = sky.v[3];
        n->skyRotate2 = sky.v[4];
        n->sunSpriteSize = sky.v[5];
        memcpy(n->waterValues, water.v, sizeof n->waterValues);
        n->waterColor0 = RoundWord(water.v + 9);
        n->waterColor1 = RoundWord(water.v + 13);
        n->windAzimuth = wind.v[0];
        n->windElevation = wind.v[1];
        n->windGust = wind.v[2];
        n->windSpeed = wind.v[3];
    }
};

// Collects candidates from the cells that a 16 by 16 square at the focus touches. This is a coarse
// choice; EnvRecordWeight decides whether a record really reaches the point.
void QueryRecords(CEnvironment* env, const Vec3& focus) {
    s_envQuery.Clear();
    CPartition& part = env->partition;
    if (!part.IsCreated())
        return;
    PartitionCellRect cells;
    part.RectToCells(&cells, Rect{focus.x, focus.y, focus.x + 16.0f, focus.y + 16.0f});
    part.Query(cells);
    // A record lying in several cells turns up once for each of them. Marking it with a number new
    // to this query adds it to the list a single time.
    const uint32_t stamp = ++part.m_queryCounter;
    for (IPartition::Cell* cell : part.QueryResult())
        for (IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
            EnvRecord* record = static_cast<EnvRecord*>(tag->m_object);
            if (record->part.m_owner[0] != stamp) {
                record->part.m_owner[0] = stamp;
                s_envQuery.Add(record);
            }
        }
}

void UpdateWind(CEnvironment* env, const EnvParams& n, float elapsed) {
    const EnvParams& c = env->current;
    const bool changed = n.windAzimuth != c.windAzimuth || n.windElevation != c.windElevation ||
                         n.windGust != c.windGust || n.windSpeed != c.windSpeed;
    // A steady wind that was sent before stays in force, so nothing is computed or sent. With
    // gusts the wind changes over time and has to be sent on every update.
    if (!(n.windGust > 0.0f) && !changed)
        return;
    s_windTime += elapsed;
    const float t = s_windTime;
    const float a = sinf(3.223f * t + 0.1243123f), b = sinf(2.223f * t);
    const float az = n.windAzimuth, el = n.windElevation;
    // A unit vector from the two angles, stored without the gust. Clouds and water follow this
    // steady direction, while the models get the gusty one below.
    env->windDir = {cosf(az) * cosf(el), sinf(az) * cosf(el), sinf(el)};
    // Two sines of different speed give a wandering horizontal direction, brought to length 1. If
    // both are zero, the guard skips the root and the gust direction stays zero.
    float inv = a * a + b * b;
    if (inv > 0.0f)
        MathFastInvSqrt(&inv);
    const Vec3 g = {b * inv, a * inv, 0.0f};
    // Moves from the steady direction towards the gust direction by windGust: 0 keeps the first
    // and 1 takes the second. The result is scaled to windSpeed afterwards, so a gust turns the
    // wind without changing its strength.
    Vec3 d = {env->windDir.x + n.windGust * (g.x - env->windDir.x),
              env->windDir.y + n.windGust * (g.y - env->windDir.y),
              env->windDir.z + n.windGust * (g.z - env->windDir.z)};
    const float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    const float scale = len > 0.0f ? n.windSpeed / len : 0.0f;
    s_output->ModelSetWind(Vec3{d.x * scale, d.y * scale, d.z * scale});
}

// The water takes the blend's record; textures are handed over when their interned name changes.
void UpdateWater(CEnvironment* env, CMapWater* water, const EnvParams& n, float elapsed, const Vec3& focus) {
    const EnvParams& c = env->current;
    if (n.waterTexture0 != c.waterTexture0)
        MapWaterSetPatternFile(water, n.waterTexture0 ? n.waterTexture0 : u"");
    if (n.waterTexture1 != c.waterTexture1)
        MapWaterSetPerturbationFile(water, n.waterTexture1 ? n.waterTexture1 : u"");
    // An intensity above 1 from the file would push a channel past a byte: the glint saturates.
    uint8_t sun[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const float v = float(n.sunColor[i]) * n.sunIntensity;
        // A channel of 200 at intensity 1.5 gives 300 and is held at 255; a negative product or
        // NaN becomes 0.
        sun[i] = v >= 255.0f ? 255 : v > 0.0f ? uint8_t(MathRoundToUnsigned(v)) : 0;
    }
    MapWaterParams p;
    p.level = n.waterLevel;
    p.radius = 33941.0f;
    memcpy(p.values, n.waterValues, sizeof p.values);
    // The horizontal part of a rising or falling wind is shorter than 1, so it is brought back to
    // unit length. A zero vector is passed on as it is.
    float dx = env->windDir.x, dy = env->windDir.y;
    float inv = dx * dx + dy * dy;
    if (inv > 0.0f) {
        MathFastInvSqrt(&inv);
        dx *= inv;
        dy *= inv;
    }
    p.dirX = dx;
    p.dirY = dy;
    p.color0 = n.waterColor0;
    p.color1 = n.waterColor1;
    MapWaterUpdate(water, elapsed, focus, env->sunDir, sun, p, &env->waterFlag);
}

}  // namespace

// Weighs the records around the focus, blends them into a new block, sends on what follows from it
// and keeps it as current. Until the last lines env->current is still the block of the previous
// update, and the change checks on the way depend on that.
void EnvUpdate(CEnvironment* env, CMapWater* water, float elapsed, const Vec3& focus, const Vec3& viewDir) {
    if (env->fireworks)
        EnvFireworksUpdate(env->fireworks, elapsed, focus, viewDir);
    env->cloudSelect.Clear();
    env->skySelect.Clear();
    Blend blend;
    float total = 0.0f;
    const EnvRecord* dominant[3] = {&env->envGlobal, &env->envGlobal, &env->envGlobal};
    // Starting below zero lets even a record of weight 0 replace the global record. On equal
    // weights the record met first stays.
    float dominantW[3] = {-1.0f, -1.0f, -1.0f};
    const uint32_t dominantBit[3] = {ENV_OVERRIDE_CLOUDS, ENV_OVERRIDE_SKY, ENV_OVERRIDE_WATER};
    const EnvParams& g = env->envGlobal.params;

    QueryRecords(env, focus);
    const Vec2 p = {focus.x, focus.y};
    for (EnvRecord* record : s_envQuery) {
        float w;
        // The weight is filled only when the call returns true, so that test comes first. A record
        // with a disabled tag adds nothing to the total, and its share falls to the other records
        // or the global one.
        if (!EnvRecordWeight(*record, p, &w) || (record->tag && record->tag->disabled))
            continue;
        total += w;
        const uint32_t o = record->params.overrides;
        for (uint32_t k = 0; k < 3; ++k)
            if ((o & dominantBit[k]) && w > dominantW[k]) {
                dominant[k] = record;
                dominantW[k] = w;
            }
        EnvCloudsAddSelection(env, o & ENV_OVERRIDE_CLOUDS ? record->index : -1, w);
        EnvSkyAddSelection(env, o & ENV_OVERRIDE_SKY ? record->index : -1, w);
        blend.Add(record->params, g, w);
    }
    // With a total of 0.4 the global record joins at 0.6; from 1 upwards the weights are scaled
    // down instead. Either way both selections sum to 1 and hold at least one entry, as
    // EnvSkySelect asserts.
    if (total < 1.0f) {
        EnvCloudsAddSelection(env, -1, 1.0f - total);
        EnvSkyAddSelection(env, -1, 1.0f - total);
    } else {
        EnvCloudsScaleSelection(env, total);
        EnvSkyScaleSelection(env, total);
    }
    blend.Finish(g);

    // Starting from the global block settles the fields that are neither averaged nor taken from a
    // strongest record: sun angle, extra name and the three sky textures. The names are borrowed
    // from the records and not counted, so this block must not release them.
    EnvParams n = g;
    const EnvParams& cloud = dominant[0]->params;
    n.cloudOpacity = cloud.cloudOpacity;
    n.cloudAlphaFade = cloud.cloudAlphaFade;
    n.cloudHeight = cloud.cloudHeight;
    n.cloudScale = cloud.cloudScale;
    n.cloudSpeed = cloud.cloudSpeed;
    n.cloudTexture = cloud.cloudTexture;
    n.sunSpriteTexture = dominant[1]->params.sunSpriteTexture;
    const EnvParams& wet = dominant[2]->params;
    n.waterMode = wet.waterMode;
    n.waterFlags = wet.waterFlags;
    n.waterLevel = wet.waterLevel;
    // A record may override the water without naming textures; it then shows the global ones.
    n.waterTexture0 = wet.waterTexture0 ? wet.waterTexture0 : g.waterTexture0;
    n.waterTexture1 = wet.waterTexture1 ? wet.waterTexture1 : g.waterTexture1;
    blend.Store(&n);

    // Post-processing gets its values on every update, whereas fog and haze below are sent on
    // change alone.
    s_output->PostProcSetDefault(n.ppIntensity, 0);
    s_output->PostProcSetColorBase(n.ppTintAmount, FogWord(n.ppTintColor), n.ppSaturation);
    s_output->PostProcUpdate(elapsed);

    const EnvParams& c = env->current;
    // The scale is compared as well because it multiplies the distance sent but not the stored
    // fogEnd, so a new scale leaves both blocks equal.
    if (s_fogScale != env->appliedFogScale || memcmp(n.fogColor, c.fogColor, 3) || n.fogStart != c.fogStart ||
        n.fogEnd != c.fogEnd)
        s_output->SetFog(FogWord(n.fogColor), n.fogStart, n.fogEnd * s_fogScale);
    if (n.hazeStart != c.hazeStart || n.hazeEnd != c.hazeEnd)
        s_output->SetHazeRange(-n.hazeStart, -n.hazeEnd);

    // The wind comes first because clouds and water read the direction it stores. EnvSkySelect
    // likewise has to run before EnvSkyUpdate, which takes the rebuild flag it sets.
    UpdateWind(env, n, elapsed);
    EnvCloudsUpdate(env, elapsed, env->windDir);
    EnvLightUpdate(env, viewDir, env->current, n);
    EnvSkySelect(env, elapsed);
    EnvSkyUpdate(env, n, env->skyRebuild);
    if (water)
        UpdateWater(env, water, n, elapsed, focus);

    env->current = n;
    env->appliedFogScale = s_fogScale;
}

// Cuts a selection to its two heaviest entries and reports whether the chosen indices or their
// order differ from the key, which then takes the new ones. A change of weights that keeps the
// order is not reported, so a cross-fade does not ask for a rebuild on each update.
bool EnvSelectionCut(TArray<EnvSelection>* selectArray, TArray<int32_t>* key) {
    TArray<EnvSelection>& select = *selectArray;
    // Few entries: an insertion sort, heaviest first, keeping the order of equal weights.
    for (uint32_t i = 1; i < select.Count(); ++i)
        for (uint32_t j = i; j > 0 && select[j].weight > select[j - 1].weight; --j) {
            const EnvSelection swap = select[j];
            select[j] = select[j - 1];
            select[j - 1] = swap;
        }
    // The two that remain are scaled to a sum of 1 again: 0.5, 0.3 and 0.2 end as 0.625 and 0.375.
    if (select.Count() > 2) {
        select.SetCount(2);
        const float sum = select[0].weight + select[1].weight;
        select[0].weight /= sum;
        select[1].weight /= sum;
    }
    // Compared by index, not by a folded key: {r, -1} and {-1} differ, and so do indices past 255.
    bool same = key->Count() == select.Count();
    for (uint32_t i = 0; same && i < select.Count(); ++i)
        same = (*key)[i] == select[i].index;
    if (!same) {
        key->Clear();
        for (const EnvSelection& e : select)
            key->Add(e.index);
    }
    return !same;
}

void EnvSkySelect(CEnvironment* env, float elapsed) {
    ASSERT(env->skySelect.Count());
    env->skyRebuild = EnvSelectionCut(&env->skySelect, &env->skyKey);
    // The rates come from env->current, which EnvUpdate replaces after this call, so the rotation
    // uses those of the previous update.
    env->skyRotate1 += elapsed * env->current.skyRotate1 * 0.03125f;
    env->skyRotate2 += elapsed * env->current.skyRotate2 * 0.03125f;
}

namespace {
// Negative indices and those past the array give the global block, so a selection entry can be
// resolved without a check.
const EnvParams& SelectedRecord(CEnvironment* env, int32_t index) {
    return index >= 0 && uint32_t(index) < env->envArray.Count() ? env->envArray[uint32_t(index)]->params
                                                                 : env->envGlobal.params;
}
}  // namespace

void EnvCloudsUpdate(CEnvironment* env, float elapsed, const Vec3& windDir) {
    // Kept until the models follow the new selection.
    if (EnvSelectionCut(&env->cloudSelect, &env->cloudKey))
        env->cloudRebuild = true;
    float speed = 0.0f;
    // The weights sum to 1, so this is the average speed of the selected records. Scrolling adds
    // up over time, which keeps the clouds from jumping when the speed changes.
    for (const EnvSelection& e : env->cloudSelect)
        speed += e.weight * SelectedRecord(env, e.index).cloudSpeed;
    env->cloudScroll.x += speed * elapsed * 0.01f * windDir.x;
    env->cloudScroll.y += speed * elapsed * 0.01f * windDir.y;
    EnvCloudsFollowSelection(env);
}

// Opaque up to the start of the fade, then falling in a straight line to 0. With height 1000 and
// fade 0.25 the fade is 500 long: altitude 500 gives 1, 750 gives 0.5, and 1000 and above give 0.
// With fade 0 it is a hard step at the height, since the division yields minus infinity above it.
float EnvCloudMaskAlpha(float altitude, float height, float fade) {
    const float t = 2.0f * fade * height;
    if (!(altitude > height - t))
        return 1.0f;
    const float alpha = 1.0f - (altitude - (height - t)) / t;
    return alpha > 0.0f ? alpha : 0.0f;
}

// Gives each distinct cloud height one of five slots and appends the record that claimed it to
// made, in slot order. Records of equal height share a slot, so the first one stands for them all.
void EnvCloudsAssignMasks(CEnvironment* env, TArray<const EnvRecord*>* made) {
    constexpr uint32_t slots = 5;
    for (float& h : env->cloudMaskHeights)
        h = 0.0f;
    uint32_t used = 0;
    // Round 0 is the global record and round r is envArray[r - 1], so the global record has first
    // claim on a slot.
    for (uint32_t r = 0; r <= env->envArray.Count(); ++r) {
        const EnvRecord* record = r ? env->envArray[r - 1] : &env->envGlobal;
        const EnvParams& p = record->params;
        if (!(p.overrides & ENV_OVERRIDE_CLOUDS) || !p.cloudTexture || p.cloudAlphaFade == 0.0f)
            continue;
        bool known = false;
        for (uint32_t i = 0; i < used; ++i)
            known = known || env->cloudMaskHeights[i] == p.cloudHeight;
        if (known)
            continue;
        // Every record past the limit is told once per rebuild; it is drawn without a mask.
        if (used == slots) {
            LogMsg(LOG_PERF, "Maps can have a maximum of %d cloud alpha textures.", slots);
            continue;
        }
        env->cloudMaskHeights[used++] = p.cloudHeight;
        made->Add(record);
    }
    // The cut compares indices alone and would miss new masks under the same records. Replacing
    // the key makes the next one report a change.
    env->cloudKey.Clear();
    env->cloudKey.Add(ENV_SELECT_REBUILD);
}

// Copies the source's parameters into the target record. An unknown source is logged and changes
// nothing, while an unknown target means the global record.
void EnvFade(CEnvironment* env, uint32_t targetTag, uint32_t sourceTag, float) {
    EnvTag* source = EnvFindTag(env, sourceTag);
    if (!source) {
        LogMsg(LOG_ERROR, "EnvFade() could not find tagged environment %u", sourceTag);
        return;
    }
    EnvTag* target = EnvFindTag(env, targetTag);
    if (target != source) {
        EnvRecord* to = target && target->envIndex < env->envArray.Count() ? env->envArray[target->envIndex]
                                                                           : &env->envGlobal;
        // A source tag on the global record copies the global record.
        EnvRecord* from =
            source->envIndex < env->envArray.Count() ? env->envArray[source->envIndex] : &env->envGlobal;
        if (from != to) {
            EnvParams copy = from->params;
            // The new names are acquired before the old ones are released: a name used by both
            // records could otherwise drop to zero and be freed while the copy still points to it.
            EnvParamsAcquireNames(&copy);
            EnvParamsReleaseNames(&to->params);
            // The target keeps its place, its reach and its override bits. It therefore acts on
            // the same area and the same groups as before, only with other values.
            copy.x = to->params.x;
            copy.y = to->params.y;
            copy.innerSq = to->params.innerSq;
            copy.outerSq = to->params.outerSq;
            copy.overrides = to->params.overrides;
            to->params = copy;
        }
    }
    // The same indices may now stand for other textures, which the cut cannot see, so both keys
    // are replaced to bring about a rebuild.
    env->cloudKey.Clear();
    env->cloudKey.Add(ENV_SELECT_REBUILD);
    env->skyKey.Clear();
    env->skyKey.Add(ENV_SELECT_REBUILD);
}

void EnvAddRenderModels(CEnvironment* env, const Vec3& eye, MapModelList* models) {
    // Cloud planes, then the sky, then the fireworks.
    EnvCloudsAddRenderModels(env, eye, models);
    EnvSkyAddRenderModels(env, env->current, models);
    if (env->fireworks)
        EnvFireworksAddModel(env->fireworks, models);
}

// ---- Queries ----

namespace {
void LightOf(const EnvParams& p, EnvLightParams* out) {
    *out = EnvLightParams{};
    memcpy(out->dualColor, p.dualColor, 3);
    out->dualIntensity = p.dualIntensity;
    memcpy(out->sunColor, p.sunColor, 3);
    out->sunIntensity = p.sunIntensity;
    out->sunAngle = p.sunAngle;
}
}  // namespace

void EnvGetLightParams(CEnvironment* env, EnvLightParams* out) {
    LightOf(env->current, out);
}
// Reads the global record, so local environments around the focus do not show here as they do in
// EnvGetLightParams.
void EnvGetBaseLightParams(CEnvironment* env, EnvLightParams* out) {
    LightOf(env->envGlobal.params, out);
}
void EnvGetSunDirection(CEnvironment* env, Vec3* out) {
    *out = env->sunDir;
}
uint32_t EnvGetFogColor(CEnvironment* env) {
    return FogWord(env->current.fogColor);
}
float EnvGetFogDistance(CEnvironment* env) {
    // The applied scale is used, so a scale set since the last update does not count yet. With
    // fogEnd 1000, scale 0.5 gives 500, scale 1 gives 1000 and scale 2 gives 2500, as half a
    // fogEnd is added above 1.
    const float scale = env->appliedFogScale;
    return scale > 1.0f ? env->current.fogEnd * (scale + 0.5f) : env->current.fogEnd * scale;
}
void EnvSetFogScale(float scale) {
    // Values up to 0.1, and NaN, become 0.1. The scale reaches the fog at the next EnvUpdate,
    // which sees that it differs from the applied one.
    s_fogScale = scale > 0.1f ? scale : 0.1f;
}
float EnvGetWaterLevel(CEnvironment* env) {
    return env->current.waterLevel;
}
uint32_t EnvGetWaterMode(CEnvironment* env) {
    return env->current.waterMode;
}
uint32_t EnvGetWaterFlags(CEnvironment* env) {
    return env->current.waterFlags;
}
uint32_t EnvGetWaterFlag(CEnvironment* env) {
    // Zero from setup until an update with water passes this field to MapWaterUpdate.
    return env->waterFlag;
}
float EnvGetWindStrength(CEnvironment* env) {
    // A speed of 400 gives 0.5; the result is not limited to 1.
    return env->current.windSpeed / 800.0f;
}
const EnvParams& EnvGetCurrent(CEnvironment* env) {
    // A reference into the environment: its contents change with the next update, and it ends with
    // EnvDestroy.
    return env->current;
}
const EnvParams& EnvGetGlobal(CEnvironment* env) {
    return env->envGlobal.params;
}
