// What a model step animates beside the skeleton: particle clouds, cloths, lightning bolts, streak
// trails and lights, the colour and visibility tracks, the sounds and models that sequences start
// at their event keys, and the sounds that follow the model. The effect objects belong to the
// instance; this only feeds them. Model files reach here: what they name out of range is skipped
// with one throttled line, never asserted.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelReadInt.h"
#include "Engine/Model/ModelTrack.h"

#include <algorithm>
#include <cstring>

namespace ModelAnimFxDetail {

using ModelReadShared::Float;
using ModelReadShared::Vector;
using ModelReadShared::Word;

// One wind shared by every model: ModelSetWind writes it, and the cloud and cloth steps read it at
// each update.
Vec3 s_modelWind;

// Fits GrCloudUpdate to the signature of the proc table. The wind is accepted and dropped here; a
// fixed 0 goes in as the third argument.
uint32_t RealCloudUpdate(HGrCloud cloud, float dt, const Vec3& /*wind*/, uint32_t count,
                         const uint32_t* enabled) {
    return GrCloudUpdate(cloud, dt, 0, count, enabled);
}

// Filled by position, so the entries must stay in the member order of ModelFxProcs.
const ModelFxProcs s_realFx = {
    RealCloudUpdate,       GrCloudSetEmitterTransform, GrCloudRemoveEmitters, GrClothSetLod,
    GrClothUpdate,         GrLightningSetSource,       GrLightningSetTarget,  GrLightningUpdate,
    GrStreakUpdateEmitter, GrStreakSetEmitterColor,    GrStreakUpdateBounds,  GrLightSetColor,
    GrLightSetRange,       GrLightSetPosition,         GrLightSetDirection};
// The steps reach most effect calls through this copy, so ModelSetFxProcs can swap them as a set.
// GrLightEnable, GrLightDisable and the GrModel calls are made directly and are not affected.
ModelFxProcs s_fx = s_realFx;

// Time counts in 1/100000 s, so clouds advance only once at least 5 ms have gathered.
constexpr int32_t EMITTER_STEP_UNITS = 500;
// Bit of m_animWord that remembers which detail the cloths were last told, so ModelStepCloth
// speaks only on a change.
constexpr uint32_t ANIM_REDUCED_TOLD = 0x8;
constexpr uint32_t FLAG_NO_COLOR_TRACKS = 0x1000;
// Adds 0x2000 to the play flags of event sounds: 0x2801 instead of 0x801.
constexpr uint32_t FLAG_PLAY_OWN_FLAG = 0x8;
constexpr uint32_t FLAG_NO_EVENT_SOUNDS = 0x4;

// 100000 units make one second, so 500 units give 0.005.
float Seconds(int32_t units) {
    return float(units) * 0.00001f;
}

// A world position brought into the space of transform 2.
Vec3 IntoModel(const Vec3& world) {
    Vec3 out;
    // The result depends on what the world transform holds at the moment of the call; a caller
    // that pushes and selects another transform first gets the point in that space.
    GrMatrixInverseTransformPoint(*GrTransformGet(GR_TRANSFORM_WORLD), &out, world);
    return out;
}

// The counterpart of IntoModel for directions, using the vector form of the inverse transform.
Vec3 DirectionIntoModel(const Vec3& world) {
    Vec3 out;
    GrMatrixInverseTransformVector(*GrTransformGet(GR_TRANSFORM_WORLD), &out, world);
    return out;
}

// An index past the table counts as inactive, so emitters and bolts that name a bad point stay off
// without a check at the caller.
bool PointActive(const CModel* m, uint32_t point) {
    return point < m->m_actionPoints.Count() && m->m_actionPoints[point].active;
}

// An index past the table gives the origin; callers pair this with PointActive where the
// difference matters.
Vec3 PointPosition(const CModel* m, uint32_t point) {
    return point < m->m_actionPoints.Count() ? m->m_actionPoints[point].position : Vec3{0, 0, 0};
}

// The colour-key table of an animation set: 8-byte keys, all times of a track first, then its
// R, G, B, A bytes.
struct ColorTrack {
    // Both pointers look into the set's own key data; the struct owns nothing and is valid only as
    // long as the set.
    const uint8_t* times = nullptr;
    const uint8_t* values = nullptr;
    uint32_t count = 0;
};

// Bytes per key for each table: 4 of time plus the value, so 8 leaves a 4-byte value, 5 a single
// byte and 20 four floats. The order must match the MODEL_KEYS_ constants used as index.
constexpr uint32_t KEY_BYTES[5] = {8, 8, 8, 5, 20};

// Track index (0-based) of one key table: its times, then its values.
bool FindTrack(const CModelSkeleton* s, uint32_t table, uint32_t index, ColorTrack* out) {
    // Only the track index is checked; the table must be one of the five, since it indexes both
    // the counts and KEY_BYTES.
    if (!s || index >= s->m_keyTableCounts[table])
        return false;
    const uint8_t* p = s->m_keyTracks.Ptr();
    // Tracks lie end to end with no offset table, so every earlier one has to be walked. Each has
    // an 8-byte header with the key count at byte 4: three 8-byte keys take 8 + 24 = 32 bytes.
    for (uint32_t t = 0; t < table; ++t)
        for (uint32_t i = 0; i < s->m_keyTableCounts[t]; ++i)
            p += 8 + size_t(Word(p, 4)) * KEY_BYTES[t];
    for (uint32_t i = 0; i < index; ++i)
        p += 8 + size_t(Word(p, 4)) * KEY_BYTES[table];
    const uint32_t count = Word(p, 4);
    // An empty track is reported as missing, which lets callers read key count - 1 without a check
    // of their own.
    if (!count)
        return false;
    *out = ColorTrack{p + 8, p + 8 + size_t(count) * 4, count};
    return true;
}

bool FindColorTrack(const CModelSkeleton* s, uint32_t index, ColorTrack* out) {
    return FindTrack(s, MODEL_KEYS_COLOR, index, out);
}

// A bound track follows the sequence; an unbound one runs on its own clock over the span from its
// first to its last key. The count must not be 0.
int32_t TrackTime(const uint8_t* times, uint32_t count, bool bound, int32_t sequenceTime) {
    if (bound)
        return sequenceTime;
    int32_t first, last;
    // Copied rather than cast, because 5-byte keys leave later tracks unaligned: 8 + 3 x 5 = 23
    // bytes.
    memcpy(&first, times, 4);
    memcpy(&last, times + size_t(count - 1) * 4, 4);
    // Subtracted as unsigned so that extreme key times wrap instead of overflowing a signed value.
    return ModelFreeRunningTime(int32_t(uint32_t(last) - uint32_t(first)));
}

// A colour of track index (0-based) of the primary animation set with the opacity factor k, as
// 0xAARRGGBB; white with alpha trunc(k x 255) when the set has no colour table.
GrColor EvalColor(const CModel* m, uint32_t index, bool bound, float k) {
    // Null when the sequence names a lineage entry out of range; that is treated like a set
    // without colours.
    const CModelSkeleton* set = ModelPrimarySet(m);
    ColorTrack track;
    if (!set || !set->m_keyTableCounts[MODEL_KEYS_COLOR])
        return GrColor(uint32_t(k * 255.0f) << 24 | 0xFFFFFF);
    if (!FindColorTrack(set, index, &track)) {
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: colour track %u missing",
                         m->m_skel->m_name, index);
        return GrColor(uint32_t(k * 255.0f) << 24 | 0xFFFFFF);
    }
    const int32_t t = TrackTime(track.times, track.count, bound, m->m_seqTime);
    const ModelKeyPair p = ModelTrackLookupPacked(track.times, track.count, t);
    uint8_t c[4];
    // Values are four bytes per key, so the key index is scaled by 4. The result comes back in R,
    // G, B, A order and is reshuffled into 0xAARRGGBB below.
    ModelTrackColor(c, track.values + size_t(p.lo) * 4, track.values + size_t(p.hi) * 4, p.fraction, k);
    return GrColor(uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
}

// The colour track (1-based, 0 none) and flags of a material row; a layered row's track counts
// only without a pixel shader unless asked to take it directly.
struct MtlTrack {
    uint32_t track;
    uint32_t flags;
};

// Material numbers run through the layered table first and then the binary one: with 3 layered
// rows, material 4 is binary row 1. A number past both gives no track and no flags, so the
// submodel falls back to the base colour.
MtlTrack MaterialTrack(const CModelGeometry* g, uint32_t material, bool direct) {
    if (material < g->m_layeredMtls.Count()) {
        const ModelLayeredMtl& row = g->m_layeredMtls[material];
        return MtlTrack{direct || !row.pixelShader ? row.value : 0, row.flags2};
    }
    material -= g->m_layeredMtls.Count();
    if (material < g->m_binaryMtls.Count())
        return MtlTrack{g->m_binaryMtls[material].value, g->m_binaryMtls[material].flags2};
    return MtlTrack{0, 0};
}

// A track is evaluated and sent at every call. Without one, the base colour goes out only when
// defaults are asked for; otherwise the submodel keeps what it was last given. Flag 0x4 binds the
// track to the sequence time.
void SetSubmodelColor(CModel* m, uint32_t submodel, MtlTrack row, bool sendDefaults, float k, GrColor base) {
    if (row.track)
        GrModelSetSubmodelColor(m->m_grModel, submodel, EvalColor(m, row.track - 1, row.flags & 0x4, k));
    else if (sendDefaults)
        GrModelSetSubmodelColor(m->m_grModel, submodel, base);
}

// The material row a cloth record names.
uint32_t ClothMaterialRow(const CModelGeometry* g, uint32_t cloth) {
    return Word(g->m_cloth.Ptr() + g->m_clothOffsets[cloth], 8);
}

// Every visibility object of one list switched on or off.
void SwitchObjects(CModel* m, uint32_t list, bool on) {
    const CModelGeometry* g = m->m_geom;
    const uint8_t* p = g->m_visLists.Ptr();
    // Lists have varying length and must be walked: a count word, then 8 bytes of type and index
    // per object, so three objects take 28 bytes. The caller keeps the list number below
    // m_visListCount.
    for (uint32_t i = 0; i < list; ++i)
        p += 4 + size_t(Word(p, 0)) * 8;
    const uint32_t count = Word(p, 0);
    const uint32_t geosets = g->m_geosets.Count(), groups = g->m_emitterGroupCount;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = Word(p, 4 + size_t(i) * 8), index = Word(p, 8 + size_t(i) * 8);
        // Stays at this marker for lights, clouds and action points, which are no submodels, and
        // for geosets and cloths whose index is out of range.
        uint32_t submodel = UINT32_MAX;
        switch (type) {
            case 1:
                if (index < m->m_lights.Count())
                    on ? GrLightEnable(m->m_lights[index]) : GrLightDisable(m->m_lights[index]);
                break;
            case 2:
                // Only a flag is changed; ModelStepEmitters reads it and switches the emitters of
                // the group off at its next update.
                if (index < m->m_clouds.Count())
                    m->m_clouds[index].enabled = on;
                break;
            case 3:
                if (index < m->m_actionPoints.Count())
                    m->m_actionPoints[index].active = on;
                break;
            case 4:
                if (index < g->m_clothCount)
                    submodel = geosets + groups + index;
                break;
            case 0:
            case 5:
                if (index < geosets)
                    submodel = index;
                break;
            default:
                LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: visibility object type %u",
                                 m->m_skel->m_name, type);
                continue;
        }
        if (submodel == UINT32_MAX) {
            // Types 0, 4 and 5 get here only with an index out of range. Types 1 to 3 always get
            // here, so their range is tested again to keep the ones that took effect out of the
            // log.
            if (type >= 4 || type == 0 || (type == 1 && index >= m->m_lights.Count()) ||
                (type == 2 && index >= m->m_clouds.Count()) ||
                (type == 3 && index >= m->m_actionPoints.Count()))
                LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: visibility object %u of type %u",
                                 m->m_skel->m_name, index, type);
            continue;
        }
        if (m->m_grModel)
            GrModelSetSubmodelVisible(m->m_grModel, submodel, on);
        // With flag 0x400 the effect model must follow the same switch, or it would go on showing
        // parts the main model hides.
        if ((m->m_flags & 0x400) && m->m_grEffectModel)
            GrModelSetSubmodelVisible(m->m_grEffectModel, submodel, on);
    }
}

// The 24-byte header and the four tracks of a light animation record.
struct LightAnim {
    uint32_t lightId;
    // The first count is the colour track; the other three are scalar tracks, which land in
    // values[0] to values[2] of ModelStepLights.
    uint32_t counts[4];
    const uint8_t* keys;
    size_t bytes;
};

LightAnim ReadLightAnim(const uint8_t* p) {
    LightAnim a{Word(p, 0), {Word(p, 8), Word(p, 12), Word(p, 16), Word(p, 20)}, p + 24, 0};
    // A colour key takes 4 + 3 = 7 bytes and a scalar key 4 + 4 = 8. Counts 2, 1, 0 and 3 give 24
    // + 14 + 32 = 70 bytes. The scalar counts are added in 64 bits so the sum cannot wrap.
    a.bytes = 24 + size_t(a.counts[0]) * 7 + size_t(a.counts[1] + uint64_t(a.counts[2]) + a.counts[3]) * 8;
    return a;
}

float EvalScalar(const uint8_t* keys, uint32_t count, int32_t t) {
    const ModelKeyPair p = ModelTrackLookupPacked(keys, count, t);
    const float a = Float(keys, size_t(count) * 4 + size_t(p.lo) * 4);
    const float b = Float(keys, size_t(count) * 4 + size_t(p.hi) * 4);
    return a + p.fraction * (b - a);
}

}  // namespace ModelAnimFxDetail

using namespace ModelAnimFxDetail;

// Returns the table in use until now so that a caller can put it back later; null restores the
// real procs.
ModelFxProcs ModelSetFxProcs(const ModelFxProcs* procs) {
    const ModelFxProcs previous = s_fx;
    s_fx = procs ? *procs : s_realFx;
    return previous;
}

// Takes an offset in the model's space through the model's placement. The sound code keeps local
// offsets and calls this at each move, so sounds follow the model.
Vec3 ModelPlaceOffset(const CModel* m, const Vec3& local) {
    float rows[3][4];
    ModelPlacementRows(m, rows);
    GrMatrix placement;
    GrMatrixFromRows(&placement, rows[0], rows[1], rows[2]);
    Vec3 out;
    GrMatrixTransformPoint(placement, &out, local);
    return out;
}

void ModelSetWind(const Vec3& wind) {
    s_modelWind = wind;
}

Vec3 ModelGetWind() {
    return s_modelWind;
}

// The set whose tracks the current sequence uses: lineage 0, or a sequence out of range, means the
// model's own skeleton, and lineage n means entry n - 1. A lineage past the table gives null,
// which callers must handle.
const CModelSkeleton* ModelPrimarySet(const CModel* m) {
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_seqCount || m->m_seqIndex >= s->m_seqCount)
        return s;
    const uint32_t lineage = s->m_sequences[m->m_seqIndex].lineage;
    if (!lineage)
        return s;
    return lineage <= s->m_lineage.Count() ? s->m_lineage[lineage - 1] : nullptr;
}

// Gathers time and updates the clouds in batches. Steps of 200 units return true at 200 and 400
// without an update, then 600 runs all clouds with 0.006 s. After an update the result tells
// whether some cloud still reports life; without clouds it is false.
bool ModelStepEmitters(CModel* m, int32_t units) {
    const CModelGeometry* g = m->m_geom;
    if (!m->m_clouds.Count())
        return false;
    // Added as unsigned so that a huge step wraps instead of overflowing a signed value.
    m->m_emitterTime = int32_t(uint32_t(m->m_emitterTime) + uint32_t(units));
    if (m->m_emitterTime < EMITTER_STEP_UNITS)
        return true;
    const float dt = Seconds(m->m_emitterTime);
    bool alive = false;
    TArray<uint32_t> enabled;
    for (uint32_t group = 0; group < m->m_clouds.Count(); ++group) {
        const uint32_t count = Word(g->m_emitterGroups.Ptr() + size_t(group) * 88, 80);
        enabled.SetCount(count);
        // The array is reused from group to group, and an ordinal that no emitter claims must read
        // as off rather than keep the previous group's value.
        for (uint32_t k = 0; k < count; ++k)
            enabled[k] = 0;
        for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
            // The ordinal is the index written into the array below, so one past the group's count
            // has to be skipped.
            if (g->m_emitterGroup[i] != group || g->m_emitterOrdinal[i] >= count)
                continue;
            // m_emitterOrder maps the emitter to its 80-byte row in the file; byte 16 there is the
            // action point that carries it.
            const uint32_t point = g->m_emitters[size_t(g->m_emitterOrder[i]) * 80 + 16];
            enabled[g->m_emitterOrdinal[i]] = m->m_clouds[group].enabled && PointActive(m, point);
        }
        // Every group must be updated, so the loop goes on after the first live cloud instead of
        // returning early.
        if (s_fx.cloudUpdate(m->m_clouds[group].cloud, dt, s_modelWind, count, enabled.Ptr()))
            alive = true;
    }
    // dt covered the whole sum, so nothing is carried over.
    m->m_emitterTime = 0;
    return alive;
}

void ModelStepCloth(CModel* m, int32_t units, bool tellDetail) {
    const CModelGeometry* g = m->m_geom;
    // Either bit of 0x6 asks for reduced detail.
    const bool reduced = (m->m_animWord & 0x6) != 0;
    // True only when the wanted detail differs from the one remembered in ANIM_REDUCED_TOLD, so an
    // unchanged model sends nothing.
    const bool tell = tellDetail && reduced != ((m->m_animWord & ANIM_REDUCED_TOLD) != 0);
    const uint32_t first = g->m_geosets.Count() + g->m_emitterGroupCount;
    for (uint32_t i = 0; i < m->m_iCloths.Count() && i < g->m_clothCount; ++i) {
        const uint8_t* r = g->m_cloth.Ptr() + g->m_clothOffsets[i];
        const uint32_t rigidness = r[17];
        const float mass = Float(r, 13);
        // Rigidness must be 1 to 31. The mass test is written as a negation so that NaN fails too;
        // the wind is divided by the mass further down.
        if (!(rigidness > 0 && rigidness < 32) || !(mass > 0)) {
            LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__,
                             u"Model %s: cloth %u rigidness %u or mass unusable", m->m_skel->m_name, i,
                             rigidness);
            continue;
        }
        if (tell)
            s_fx.clothLod(m->m_iCloths[i], reduced ? 1 : 0);
        const Vec3 force{s_modelWind.x / mass, s_modelWind.y / mass, s_modelWind.z / mass + 980.0f * mass};
        s_fx.clothUpdate(m->m_iCloths[i], Seconds(units), rigidness, m->m_grModel, first + i, force, mass);
    }
    // Remembered after the loop, once the usable cloths have been told, so the next step stays
    // quiet.
    if (tell)
        m->m_animWord = reduced ? (m->m_animWord | ANIM_REDUCED_TOLD) : (m->m_animWord & ~ANIM_REDUCED_TOLD);
}

// The block holds 48-byte bolt rows, then the 24-byte sources of all bolts, then the 16-byte
// targets of all bolts. The source and target cursors run on from bolt to bolt, so each bolt must
// consume all of its rows before the next is read.
void ModelStepLightning(CModel* m, int32_t units) {
    const CModelGeometry* g = m->m_geom;
    const uint8_t* rows = g->m_lightnings.Ptr();
    const uint8_t* source = rows + size_t(g->m_lightningCount) * 48;
    uint64_t totalSources = 0;
    for (uint32_t i = 0; i < g->m_lightningCount; ++i)
        totalSources += Word(rows + size_t(i) * 48, 40);
    // Targets begin only after the sources of every bolt, hence the sum beforehand. Two bolts with
    // 1 and 3 sources put the first target at 2 x 48 + 4 x 24 = 192.
    const uint8_t* target = source + totalSources * 24;
    // Rows 1 and 2 of the material parameters serve as world positions for the two ends: row 1 for
    // sources, row 2 for targets.
    const Vec3 targetPoints[2] = {
        Vec3{m->m_materialParams[1][0], m->m_materialParams[1][1], m->m_materialParams[1][2]},
        Vec3{m->m_materialParams[2][0], m->m_materialParams[2][1], m->m_materialParams[2][2]}};
    for (uint32_t i = 0; i < g->m_lightningCount && i < m->m_iLightnings.Count(); ++i) {
        const uint8_t* r = rows + size_t(i) * 48;
        const uint32_t flags = Word(r, 0), sources = Word(r, 40), targets = Word(r, 44);
        HGrLightning lightning = m->m_iLightnings[i];
        uint32_t sourceMask = 0, targetMask = 0;
        for (uint32_t c = 0; c < sources; ++c, source += 24) {
            const uint32_t point = Word(source, 0);
            const Vec3 position = (flags & 0x2) ? IntoModel(targetPoints[0]) : PointPosition(m, point);
            // The mask has 32 bits, and a shift by 32 or more would be undefined. Later sources
            // are still placed but never get a bit.
            if (PointActive(m, point) && c < 32)
                sourceMask |= 1u << c;
            const float range[2] = {Float(source, 12), Float(source, 16)};
            s_fx.lightningSource(lightning, c, ModelBoltKind(Word(source, 4)), Float(source, 8), range,
                                 position, Word(source, 20));
        }
        for (uint32_t f = 0; f < targets; ++f, target += 16) {
            const uint32_t point = Word(target, 0);
            Vec3 position = PointPosition(m, point);
            // Flag 0x2 takes the whole target position from the parameters. Flag 0x1 takes only z
            // and leaves x and y at the action point.
            if (flags & 0x2)
                position = IntoModel(targetPoints[1]);
            else if (flags & 0x1)
                position.z = IntoModel(targetPoints[1]).z;
            if (PointActive(m, point) && f < 32)
                targetMask |= 1u << f;
            const float range[2] = {Float(target, 8), Float(target, 12)};
            s_fx.lightningTarget(lightning, f, ModelBoltKind(Word(target, 4)), range, position);
        }
        s_fx.lightningUpdate(lightning, Seconds(units), sourceMask, targetMask);
    }
}

void ModelStepStreaks(CModel* m, int32_t units) {
    const CModelGeometry* g = m->m_geom;
    // The 16-byte group rows come first and the 84-byte streak rows follow.
    const uint8_t* rows = g->m_streaks.Ptr() + size_t(g->m_streakGroupCount) * 16;
    const float k = float(m->m_effectiveOpacity) / 255.0f;
    for (uint32_t i = 0; i < g->m_streakCount && i < m->m_streakStates.Count(); ++i) {
        const uint8_t* r = rows + size_t(i) * 84;
        const uint32_t group = r[1];
        const ModelStreakState& state = m->m_streakStates[i];
        if (group >= m->m_streaks.Count() || state.emitter == GR_STREAK_INVALID_EMITTER)
            continue;
        // Read as signed: a negative value selects the default transform.
        const int32_t combine = int32_t(Word(g->m_streaks.Ptr() + size_t(group) * 16, 8));
        // The submodel transform is selected on a pushed level, so the points and directions below
        // are converted with it and the pop gives the caller's transform back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        if (m->m_grModel)
            GrModelSetTransform(m->m_grModel, combine < 0 ? MODEL_DEFAULT_TRANSFORM : uint32_t(combine));
        const Vec3 a = IntoModel(PointPosition(m, Word(r, 4))), b = IntoModel(PointPosition(m, Word(r, 8)));
        // These are the world directions that ModelPlaceEffects stored, so the pose has to run
        // before this step for them to be current.
        const Vec3 da = DirectionIntoModel(state.directions[0]), db = DirectionIntoModel(state.directions[1]);
        s_fx.streakUpdate(m->m_streaks[group], state.emitter, Seconds(units), a, da, b, db);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        if (state.colorTrack) {
            // Track numbers are 1-based with 0 for none; bit 0x8 of the row's first byte binds the
            // track to the sequence time.
            const GrColor c = EvalColor(m, state.colorTrack - 1, r[0] & 0x8, k);
            s_fx.streakColor(m->m_streaks[group], state.emitter, uint32_t(c));
        }
    }
    // Several rows can feed one streak, so its bounds are updated once, after all the emitters
    // have moved.
    for (HGrStreak streak : m->m_streaks)
        s_fx.streakBounds(streak);
}

void ModelStepLights(CModel* m) {
    const CModelGeometry* g = m->m_geom;
    const uint8_t* p = g->m_lightAnims.Ptr();
    for (uint32_t i = 0; i < g->m_lightAnimCount; ++i) {
        const LightAnim a = ReadLightAnim(p);
        // Moved on before the checks, so a record that is skipped does not throw off the next one.
        p += a.bytes;
        // Light numbers are 1-based; 0 is refused first because subtracting 1 from it would wrap.
        if (!a.lightId || a.lightId - 1 >= g->m_lightCount || a.lightId - 1 >= m->m_lights.Count()) {
            LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: light animation of light %u",
                             m->m_skel->m_name, a.lightId);
            continue;
        }
        const uint8_t* light = g->m_lights.Ptr() + size_t(a.lightId - 1) * 28;
        // The light's own row supplies colour and scalars, and a track replaces only the value it
        // animates.
        uint8_t color[3] = {light[1], light[2], light[3]};
        float values[3] = {Float(light, 4), Float(light, 8), Float(light, 12)};
        const int32_t t = m->m_seqTime;
        const uint8_t* keys = a.keys;
        if (a.counts[0]) {
            const ModelKeyPair k = ModelTrackLookupPacked(keys, a.counts[0], t);
            const uint8_t* c = keys + size_t(a.counts[0]) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                const float lo = c[size_t(k.lo) * 3 + ch], hi = c[size_t(k.hi) * 3 + ch];
                // Truncated, not rounded: from 10 to 21 at 0.5 gives 15.
                color[ch] = uint8_t(lo + k.fraction * (hi - lo));
            }
        }
        keys += size_t(a.counts[0]) * 7;
        for (int v = 0; v < 3; ++v) {
            if (a.counts[v + 1])
                values[v] = EvalScalar(keys, a.counts[v + 1], t);
            // The cursor moves past the track just handled; an empty one adds 0, so the next
            // always starts in the right place.
            keys += size_t(a.counts[v + 1]) * 8;
        }
        HGrLight handle = m->m_lights[a.lightId - 1];
        s_fx.lightColor(handle, GrLightColor{color[0], color[1], color[2]}, values[0]);
        // The range is sent only for omni lights and only when the last scalar is not 0; in other
        // cases this step leaves the light's range alone.
        if (values[2] != 0 && ModelLightType(light[0]) == GR_LIGHT_OMNI)
            s_fx.lightRange(handle, values[1], values[2]);
    }
}

void ModelStepVisibility(CModel* m) {
    const CModelSkeleton* s = ModelPrimarySet(m);
    if (!s || !m->m_skel->m_visTrackCount)
        return;
    const uint8_t* p = s->m_visTracks.Ptr();
    // Each track owns one bit of m_partMask, which is handled as 32 bits, so tracks past 32 are
    // ignored.
    const uint32_t tracks = std::min<uint32_t>(s->m_visTrackCount, 32);
    for (uint32_t i = 0; i < tracks; ++i) {
        // The gate is a bit number in the same mask the loop updates. A track gated by an earlier
        // one sees that track's state of this step; gated by a later one, it sees the state of the
        // step before.
        const uint32_t gate = Word(p, 0) & 0x1F, count = Word(p, 4), initial = Word(p, 8);
        const uint8_t* times = p + 12;
        p += 12 + size_t(count) * 4;
        bool on = false;
        if (((m->m_partMask >> gate) & 1) && count) {
            uint32_t last = 0;
            // Relies on ascending key times: it stops at the first key after the current time, and
            // last is the key before it.
            for (uint32_t k = 0; k < count; ++k) {
                int32_t time;
                memcpy(&time, times + size_t(k) * 4, 4);
                if (time > m->m_seqTime)
                    break;
                last = k;
            }
            int32_t first;
            memcpy(&first, times, 4);
            const uint32_t index = m->m_seqTime < first ? 0 : last;
            // Each key flips the state, and the low bit of initial is the state at key 0. With
            // initial 1 and keys at 0, 100 and 250, time 120 finds key 1 and is off, and time 300
            // finds key 2 and is on.
            on = (index & 1) != (initial & 1);
        }
        const uint32_t bit = 1u << i;
        if (on == ((m->m_partMask & bit) != 0))
            continue;
        // The bit flips even if the geometry has no list for this track, because other tracks may
        // be gated by it.
        m->m_partMask ^= bit;
        if (i < m->m_geom->m_visListCount)
            SwitchObjects(m, i, on);
    }
}

void ModelStepColors(CModel* m) {
    // Read and cleared before the early return, so one request for defaults is used up by a single
    // call.
    const bool sendDefaults = (m->m_flags & MODEL_FLAG_COLORS_DIRTY) != 0;
    m->m_flags &= ~MODEL_FLAG_COLORS_DIRTY;
    if ((m->m_flags & FLAG_NO_COLOR_TRACKS) || !m->m_grModel)
        return;
    const CModelGeometry* g = m->m_geom;
    const float k = float(m->m_effectiveOpacity) / 255.0f;
    const GrColor base = ModelSubmodelColor(m);
    // This counter has to pass geosets, emitter groups, cloths and lightnings in this order;
    // SwitchObjects and ModelStepCloth compute their submodel numbers from the same layout.
    uint32_t submodel = 0;
    for (const ModelGeoset& set : g->m_geosets)
        SetSubmodelColor(m, submodel++, MaterialTrack(g, set.material, false), sendDefaults, k, base);
    for (uint32_t i = 0; i < g->m_emitterGroupCount; ++i) {
        MtlTrack row = MaterialTrack(g, Word(g->m_emitterGroups.Ptr() + size_t(i) * 88, 8), true);
        // Flag 0x1 drops the track, so the submodel gets the base colour, and only when defaults
        // are sent. Lightnings follow the same rule.
        if (row.flags & 0x1)
            row.track = 0;
        SetSubmodelColor(m, submodel++, row, sendDefaults, k, base);
    }
    for (uint32_t i = 0; i < g->m_clothCount; ++i)
        SetSubmodelColor(m, submodel++, MaterialTrack(g, ClothMaterialRow(g, i), false), sendDefaults, k,
                         base);
    for (uint32_t i = 0; i < g->m_lightningCount; ++i) {
        MtlTrack row = MaterialTrack(g, Word(g->m_lightnings.Ptr() + size_t(i) * 48, 4), true);
        if (row.flags & 0x1)
            row.track = 0;
        SetSubmodelColor(m, submodel++, row, sendDefaults, k, base);
    }
}

namespace ModelAnimFxDetail {

// The value of a material-constant row: a byte, scalar, colour or four-float track by its flags.
void ConstantValue(const CModel* m, const ModelBinaryConst& row, float out[4]) {
    // Two flag bits choose the table: 0x2 alone scalars, 0x4 alone colours, both together bytes,
    // neither four-float vectors. Bit 0x1 binds the track to the sequence time.
    const uint32_t flags = row.value0;
    const uint32_t table = (flags & 0x2) ? ((flags & 0x4) ? MODEL_KEYS_BYTE : MODEL_KEYS_SCALE)
                                         : ((flags & 0x4) ? MODEL_KEYS_COLOR : MODEL_KEYS_VECTOR4);
    ColorTrack track;
    // A row without a track, or with one that cannot be found, yields four zeros, which
    // SetConstants still sends.
    for (int k = 0; k < 4; ++k)
        out[k] = 0;
    if (!row.value1 || !FindTrack(m->m_skel, table, row.value1 - 1, &track))
        return;
    const int32_t t = TrackTime(track.times, track.count, flags & 0x1, m->m_seqTime);
    const ModelKeyPair p = ModelTrackLookupPacked(track.times, track.count, t);
    // The key size less its 4 bytes of time is the distance between values.
    const size_t size = KEY_BYTES[table] - 4;
    const uint8_t* a = track.values + size_t(p.lo) * size;
    const uint8_t* b = track.values + size_t(p.hi) * size;
    if (table == MODEL_KEYS_BYTE) {
        // Cut to a whole byte before scaling: halfway from 0 to 255 is 127, which gives about
        // 0.498.
        const float v = float(uint8_t(float(a[0]) + p.fraction * (float(b[0]) - float(a[0])))) / 255.0f;
        out[0] = out[1] = out[2] = out[3] = v;
    } else if (table == MODEL_KEYS_SCALE) {
        const float v = Float(a, 0) + p.fraction * (Float(b, 0) - Float(a, 0));
        out[0] = out[1] = out[2] = out[3] = v;
    } else if (table == MODEL_KEYS_COLOR) {
        uint8_t c[4];
        // Opacity is passed as 1, so the constant carries the track's own alpha and not the
        // model's fade.
        ModelTrackColor(c, a, b, p.fraction, 1.0f);
        for (int k = 0; k < 4; ++k)
            out[k] = float(c[k]) / 255.0f;
    } else {
        float va[4], vb[4];
        memcpy(va, a, 16);
        memcpy(vb, b, 16);
        ModelTrackLerp(out, va, vb, 4, p.fraction);
    }
}

// The material set drawn now lists, per material, the constant-track rows it animates: the
// material's own under no effect, those its effect entry names under one, none while a model
// without an entry fades.
void SetConstants(CModel* m, const CModelMtls* set, uint32_t submodel, uint32_t material) {
    const CModelGeometry* g = m->m_geom;
    if (!set || material >= set->constStart.Count() || material >= set->constEnd.Count())
        return;
    // A material owns the half-open run from constStart to constEnd in animConsts; the second test
    // clips a run that reaches past the list.
    for (uint32_t k = set->constStart[material]; k < set->constEnd[material] && k < set->animConsts.Count();
         ++k) {
        const uint32_t row = set->animConsts[k];
        if (row >= g->m_binaryConsts.Count())
            continue;
        float value[4];
        ConstantValue(m, g->m_binaryConsts[row], value);
        uint32_t bits[4];
        // The constant goes out as raw words, so the floats are copied bit for bit rather than
        // converted.
        memcpy(bits, value, sizeof bits);
        GrModelSetSubmodelConstant(m->m_grModel, submodel, g->m_binaryConsts[row].constantId, bits);
    }
}

}  // namespace ModelAnimFxDetail

void ModelStepMaterialConstants(CModel* m) {
    if (!(m->m_flags & MODEL_FLAG_BINARY_MATERIALS) || !m->m_grModel)
        return;
    const CModelGeometry* g = m->m_geom;
    // A model below full opacity uses the translucent set, unless texture mode 2 keeps it on the
    // opaque one.
    const bool fading = !(m->m_flags & MODEL_FLAG_TEXTURE_MODE_2) && m->m_effectiveOpacity < 255;
    const CModelMtls* mtls = fading ? m->m_iTranslucentMtls : m->m_iOpaqueMtls;
    uint32_t submodel = 0;
    for (const ModelGeoset& set : g->m_geosets)
        SetConstants(m, mtls, submodel++, set.material);
    for (uint32_t i = 0; i < g->m_emitterGroupCount; ++i)
        SetConstants(m, mtls, submodel++, Word(g->m_emitterGroups.Ptr() + size_t(i) * 88, 8));
    for (uint32_t i = 0; i < g->m_clothCount; ++i)
        SetConstants(m, mtls, submodel++, ClothMaterialRow(g, i));
    for (uint32_t i = 0; i < g->m_lightningCount; ++i)
        SetConstants(m, mtls, submodel++, Word(g->m_lightnings.Ptr() + size_t(i) * 48, 4));
    // Streak groups are numbered after the lightnings and take part here, though ModelStepColors
    // leaves them out.
    for (uint32_t i = 0; i < g->m_streakGroupCount; ++i)
        SetConstants(m, mtls, submodel++, Word(g->m_streaks.Ptr() + size_t(i) * 16, 0));
}

// Kinds 0 to 2 pass through and anything else from the file becomes 0, so the cast to a bolt kind
// never carries a stray number.
uint32_t ModelBoltKind(uint32_t kind) {
    return kind <= 2 ? kind : 0;
}

// ---- Sounds and spawned models ----

void ModelMoveSounds(CModel* m) {
    // Cleared first and set again by each sound that still accepts a position, so it ends up set
    // only while one is left.
    m->m_flags &= ~MODEL_FLAG_AMBIENT_SOUNDS;
    for (TArray<ModelSound>* list : {&m->m_eventSounds, &m->m_ambientSounds}) {
        // A stopped sound gives its row to the last one, which this walk still moves.
        for (uint32_t i = 0; i < list->Count();) {
            const Vec3 world = ModelPlaceOffset(m, (*list)[i].offset);
            if (ModelSoundPosition((*list)[i].sound, SndVec3{world.x, world.y, world.z})) {
                m->m_flags |= MODEL_FLAG_AMBIENT_SOUNDS;
                ++i;
                continue;
            }
            ModelSoundClose((*list)[i].sound);
            (*list)[i] = (*list)[list->Count() - 1];
            list->SetCount(list->Count() - 1);
        }
    }
}

// Plays the events in the window from up to but not including to, so windows that meet at a time
// do not fire its event twice. The sequence numbers must be sorted, and the times within a
// sequence too, because the walk stops at the first time past the window.
void ModelFireSoundEvents(CModel* m, uint32_t sequence, int32_t from, int32_t to) {
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_soundEventCount || (m->m_flags & FLAG_NO_EVENT_SOUNDS))
        return;
    const uint8_t* indexes = s->m_sounds.Ptr();
    const uint8_t* rows = indexes + size_t(s->m_soundEventCount) * 4;
    uint32_t i = 0;
    while (i < s->m_soundEventCount && Word(indexes, size_t(i) * 4) < sequence)
        ++i;
    for (; i < s->m_soundEventCount && Word(indexes, size_t(i) * 4) == sequence; ++i) {
        const uint8_t* row = rows + size_t(i) * 18;
        const int32_t time = int32_t(Word(row, 0));
        if (time >= to)
            break;
        if (time < from)
            continue;
        const uint32_t path = Word(row, 4);
        if (path >= s->m_soundPaths.count) {
            LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: sound path %u of %u", s->m_name, path,
                             s->m_soundPaths.count);
            continue;
        }
        int16_t offset[3];
        // Copied because 18-byte rows do not keep their fields aligned.
        memcpy(offset, row + 12, 6);
        const Vec3 local{float(offset[0]), float(offset[1]), float(offset[2])};
        const Vec3 world = ModelPlaceOffset(m, local);
        TArray<char16_t> file;
        ModelResolvePath(s->m_name, s->m_soundPaths.Get(path), &file);
        const uint32_t flags = (m->m_flags & FLAG_PLAY_OWN_FLAG) ? 0x2801 : 0x801;
        HSound sound =
            ModelSoundPlay(m, file.Ptr(), flags, SndVec3{world.x, world.y, world.z}, Float(row, 8));
        // The local offset is stored, not the world position, so ModelMoveSounds can place the
        // sound again after the model moves.
        m->m_eventSounds.Add(ModelSound{sound, local});
        m->m_flags |= MODEL_FLAG_AMBIENT_SOUNDS;
    }
}

void ModelFireSpawnEvents(CModel* m, uint32_t sequence, int32_t from, int32_t to) {
    const CModelSkeleton* owner = m->m_skel;
    const CModelSkeleton* s = owner;
    // Picks the set as ModelPrimarySet does, but for the sequence passed in, which need not be the
    // current one. Key times come from that set, while path names are always looked up in the
    // owner.
    if (sequence < owner->m_seqCount) {
        const uint32_t lineage = owner->m_sequences[sequence].lineage;
        if (lineage)
            s = lineage <= owner->m_lineage.Count() ? owner->m_lineage[lineage - 1] : nullptr;
    }
    if (!s || !s->m_spawnCount)
        return;
    // Names are gathered first and spawned in a second pass, so no key row is read after a spawn
    // has begun.
    TArray<uint32_t> fire;
    for (uint32_t i = 0; i < s->m_spawnCount; ++i) {
        const int32_t time = int32_t(Word(s->m_paired.Ptr(), size_t(i) * 4));
        const uint8_t* row = s->m_paired.Ptr() + size_t(s->m_spawnCount) * 4 + size_t(i) * 8;
        // The block holds all times first and then 8-byte rows; only rows whose first word is 0
        // spawn something.
        if (time >= from && time < to && !Word(row, 0) && time != 0x7FFFFFFF)
            fire.Add(Word(row, 4));
    }
    for (uint32_t name : fire) {
        if (name >= owner->m_spawnPaths.count) {
            LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: spawned model %u of %u",
                             owner->m_name, name, owner->m_spawnPaths.count);
            continue;
        }
        ModelSpawnLinked(m, owner->m_spawnPaths.Get(name), MODEL_LINK_UNLINK_AT_REST);
    }
}

void ModelSetSoundParam(HModel model, uint32_t param, uint32_t value) {
    CModel* m = ModelFromHandle(model);
    TArray<uint32_t>& list = m->m_soundParams;
    // The list keeps pairs of parameter and value, sorted by parameter. The search ends at the
    // first pair not below param, which is both the place to find it and the place to insert it.
    uint32_t lo = 0, hi = list.Count() / 2;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (list[mid * 2] < param)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < list.Count() / 2 && list[lo * 2] == param) {
        // An unchanged value returns here, so the playing sounds are not told again.
        if (list[lo * 2 + 1] == value)
            return;
        list[lo * 2 + 1] = value;
    } else {
        list.SetCount(list.Count() + 2);
        // Moves the later pairs up by two, from the end, so nothing is overwritten before it is
        // copied. Inserting 3 between 1 and 5 moves words 2 and 3 to 4 and 5, then fills 2 and 3.
        for (uint32_t i = list.Count() - 1; i >= lo * 2 + 2; --i)
            list[i] = list[i - 2];
        list[lo * 2] = param;
        list[lo * 2 + 1] = value;
    }
    for (const TArray<ModelSound>* sounds : {&m->m_eventSounds, &m->m_ambientSounds})
        for (const ModelSound& sound : *sounds)
            ModelSoundSetParam(sound.sound, param, int32_t(value));
}

// Stops the clouds of this model and of all models linked below it, and returns the longest time
// that any cloudStop reported, 0 without clouds. With hide, each model on the way is also marked
// as stopped.
float ModelStopEmittersInstance(CModel* m, bool hide) {
    if (hide)
        m->m_flags |= MODEL_FLAG_EMITTERS_STOPPED;
    float longest = 0;
    for (const ModelCloud& cloud : m->m_clouds)
        longest = std::max(longest, s_fx.cloudStop(cloud.cloud));
    for (ModelActionPoint& point : m->m_actionPoints)
        if (point.children)
            for (CModel* child : *point.children)
                longest = std::max(longest, ModelStopEmittersInstance(child, hide));
    return longest;
}

float ModelStopEmitters(HModel model, bool hide) {
    return ModelStopEmittersInstance(ModelFromHandle(model), hide);
}

// ---- Inside the pose ----

void ModelPlaceEffects(CModel* m, uint32_t link, const Vec3& local) {
    const CModelGeometry* g = m->m_geom;
    // Expects the world transform to hold the frame of this link, so it must be called from the
    // pose while that link is current.
    for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
        const uint32_t file = g->m_emitterOrder[i];
        if (g->m_emitters[size_t(file) * 80 + 16] != link)
            continue;
        const uint32_t group = g->m_emitterGroup[i];
        if (group >= m->m_clouds.Count())
            continue;
        const int32_t selector = int32_t(Word(g->m_emitterGroups.Ptr() + size_t(group) * 88, 4));
        // Two levels are pushed: the link moved by local, and above it the group's transform,
        // which is then inverted in place. The single pop of 2 drops both, so each emitter starts
        // again from the link's frame.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &local);
        GrTransformPush(GR_TRANSFORM_WORLD);
        if (m->m_grModel)
            GrModelSetTransform(m->m_grModel, selector < 0 ? MODEL_DEFAULT_TRANSFORM : 0);
        GrMatrixInvert(GrTransformGet(GR_TRANSFORM_WORLD));
        s_fx.cloudPlace(m->m_clouds[group].cloud, g->m_emitterOrdinal[i]);
        GrTransformPop(GR_TRANSFORM_WORLD, 2);
    }
    const uint8_t* rows = g->m_streaks.Ptr() + size_t(g->m_streakGroupCount) * 16;
    // Taken after the loop has popped its levels, so it is the link's own transform without the
    // local offset.
    const GrMatrix& world = *GrTransformGet(GR_TRANSFORM_WORLD);
    for (uint32_t i = 0; i < g->m_streakCount && i < m->m_streakStates.Count(); ++i) {
        const uint8_t* r = rows + size_t(i) * 84;
        if (Word(r, 4) != link)
            continue;
        ModelStreakState& state = m->m_streakStates[i];
        // Both directions turn with the link of the first point, at byte 4, even if the second
        // point sits on another link. They stay in world space until ModelStepStreaks converts
        // them.
        GrMatrixTransformVector(world, &state.directions[0], Vector(r, 12));
        GrMatrixTransformVector(world, &state.directions[1], Vector(r, 24));
    }
}

void ModelCheckEffectsPlaced(const CModel* m) {
    const CModelGeometry* g = m->m_geom;
    const uint32_t links = m->m_actionPoints.Count();
    // The search ends at the first bad emitter or streak, so a model gives at most one line per
    // call. Such effects name a link that has no action point.
    bool unplaced = false;
    for (uint32_t i = 0; i < g->m_emitterCount && !unplaced; ++i)
        unplaced = g->m_emitters[size_t(g->m_emitterOrder[i]) * 80 + 16] >= links;
    const uint8_t* rows = g->m_streaks.Ptr() + size_t(g->m_streakGroupCount) * 16;
    for (uint32_t i = 0; i < g->m_streakCount && !unplaced; ++i)
        unplaced = Word(rows + size_t(i) * 84, 4) >= links;
    if (unplaced)
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: emitters or streaks on no link point",
                         m->m_skel->m_name);
}

void ModelPlaceBoneLight(CModel* m, uint32_t* next) {
    const CModelGeometry* g = m->m_geom;
    // Counted up even when the index is refused, so the lights of later bones keep their numbers.
    const uint32_t index = (*next)++;
    if (index >= g->m_lightCount || index >= m->m_lights.Count()) {
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: bone light %u of %u", m->m_skel->m_name,
                         index, g->m_lightCount);
        return;
    }
    const uint8_t* r = g->m_lights.Ptr() + size_t(index) * 28;
    // Byte 0 is the light type: for type 0 the vector at byte 16 is a position, for other types a
    // direction.
    if (r[0])
        s_fx.lightDirection(m->m_lights[index], Vector(r, 16), true);
    else
        s_fx.lightPosition(m->m_lights[index], Vector(r, 16), true);
}
