// What a model step hands the effects and the sound system: recorded through the replaceable
// tables of effect and sound calls.
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using ModelTesting::s_closes;
using ModelTesting::s_moves;
using ModelTesting::s_params;
using ModelTesting::s_plays;
using ModelTesting::s_stopped;
using ModelTesting::SoundFake;
using Testing::ModelFileWriter;

namespace {

struct CloudCall {
    HGrCloud cloud;
    float dt;
    Vec3 wind;
    std::vector<uint32_t> enabled;
};
struct ClothCall {
    float dt;
    uint32_t rigidness, submodel;
    Vec3 force;
    float mass;
};
struct BoltCall {
    bool source;
    uint32_t index, kind;
    Vec3 position;
};

std::vector<CloudCall> s_clouds;
std::vector<uint32_t> s_clothLods;
std::vector<ClothCall> s_cloths;
std::vector<BoltCall> s_bolts;
std::vector<std::pair<uint32_t, uint32_t>> s_boltMasks;
std::vector<uint32_t> s_streakColors;
std::vector<std::pair<float, float>> s_lightRanges;
float s_cloudLife = 0;

uint32_t RecordCloud(HGrCloud cloud, float dt, const Vec3& wind, uint32_t count, const uint32_t* enabled) {
    s_clouds.push_back({cloud, dt, wind, std::vector<uint32_t>(enabled, enabled + count)});
    return 1;
}
std::vector<std::pair<uint32_t, Vec3>> s_placed;  // emitter and where transform 2 puts its origin
void RecordPlace(HGrCloud, uint32_t emitter) {
    // The cloud takes the inverse of the emitter's placement.
    Vec3 origin;
    GrMatrixInverseTransformPoint(*GrTransformGet(GR_TRANSFORM_WORLD), &origin, Vec3{0, 0, 0});
    s_placed.emplace_back(emitter, origin);
}
float RecordStop(HGrCloud) {
    s_cloudLife += 1;
    return s_cloudLife;
}
void RecordLod(HGrCloth, uint32_t lod) {
    s_clothLods.push_back(lod);
}
void RecordCloth(HGrCloth, float dt, uint32_t rigidness, HGrModel, uint32_t submodel, const Vec3& force,
                 float mass) {
    s_cloths.push_back({dt, rigidness, submodel, force, mass});
}
void RecordSource(HGrLightning, uint32_t index, uint32_t kind, float, const float*, const Vec3& position,
                  uint32_t) {
    s_bolts.push_back({true, index, kind, position});
}
void RecordTarget(HGrLightning, uint32_t index, uint32_t kind, const float*, const Vec3& position) {
    s_bolts.push_back({false, index, kind, position});
}
uint32_t RecordBoltStep(HGrLightning, float, uint32_t sources, uint32_t targets) {
    s_boltMasks.emplace_back(sources, targets);
    return 1;
}
void IgnoreStreak(HGrStreak, uint32_t, float, const Vec3&, const Vec3&, const Vec3&, const Vec3&) {}
void RecordStreakColor(HGrStreak, uint32_t, uint32_t color) {
    s_streakColors.push_back(color);
}
void IgnoreBounds(HGrStreak) {}
void IgnoreLightColor(HGrLight, const GrLightColor&, float) {}
void RecordRange(HGrLight, float nearDist, float farDist) {
    s_lightRanges.emplace_back(nearDist, farDist);
}
void IgnoreLightVector(HGrLight, const Vec3&, bool) {}

// Records the effect calls of the model steps for as long as it lives.
class FxRecorder {
public:
    FxRecorder() {
        s_clouds.clear();
        s_clothLods.clear();
        s_cloths.clear();
        s_bolts.clear();
        s_boltMasks.clear();
        s_streakColors.clear();
        s_lightRanges.clear();
        s_cloudLife = 0;
        s_placed.clear();
        const ModelFxProcs procs{RecordCloud,  RecordPlace,       RecordStop,       RecordLod,
                                 RecordCloth,  RecordSource,      RecordTarget,     RecordBoltStep,
                                 IgnoreStreak, RecordStreakColor, IgnoreBounds,     IgnoreLightColor,
                                 RecordRange,  IgnoreLightVector, IgnoreLightVector};
        m_previous = ModelSetFxProcs(&procs);
    }
    ~FxRecorder() {
        ModelSetFxProcs(&m_previous);
        ModelSetWind(Vec3{0, 0, 0});
    }

private:
    ModelFxProcs m_previous;
};

// A drawable model with one emitter group of two emitters (on points 0 and 1), the sample cloth
// and one lightning of two sources and one target.
ModelFileWriter WithEffects() {
    ModelFileWriter w = Drawable();
    w.emitterGroups.push_back({-1, 0, {0, 1}});
    w.clothCount = 1;
    w.cloth = Testing::ModelClothSquare();
    Testing::ModelLightningDesc bolt;
    bolt.sources = 2;
    w.lightnings.push_back(bolt);
    return w;
}

class ModelAnimFxTest : public ModelInstTest {
protected:
    void SetUp() override {
        ModelInstTest::SetUp();
        ModelSetMaterialsImmediate(true);
        ModelResetClock();
        ModelSetView(0, 0, 0, 0, 1, 0);
        GrTransformPush(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        ModelSetMaterialsImmediate(false);
        ModelInstTest::TearDown();
    }
    void Step(HModel model, float seconds, uint32_t flags = 0) {
        TArray<HGrModel> list;
        ModelAnimate(model, seconds, &list, flags);
    }
    FxRecorder m_fx;
};

}  // namespace

// Clouds gather at least 500 units before they step; each step passes the wind and, per emitter,
// its group's flag and its link point's activity.
TEST_F(ModelAnimFxTest, CloudsStepOnGatheredTime) {
    HModel model = Create(Write(WithEffects()));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(m->m_clouds.Count(), 1u);
    ModelSetWind(Vec3{1, 2, 3});
    Step(model, 0.002f);
    Step(model, 0.002f);
    EXPECT_TRUE(s_clouds.empty());
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_PARTICLES_LIVE) << "gathering counts as alive";
    Step(model, 0.002f);
    ASSERT_EQ(s_clouds.size(), 1u);
    EXPECT_FLOAT_EQ(s_clouds[0].dt, 0.006f);
    EXPECT_EQ(s_clouds[0].wind.z, 3.0f);
    EXPECT_EQ(s_clouds[0].enabled, (std::vector<uint32_t>{1, 1}));
    m->m_actionPoints[1].active = 0;
    Step(model, 0.006f);
    ASSERT_EQ(s_clouds.size(), 2u);
    EXPECT_EQ(s_clouds[1].enabled, (std::vector<uint32_t>{1, 0}));
    m->m_clouds[0].enabled = 0;
    Step(model, 0.006f);
    EXPECT_EQ(s_clouds[2].enabled, (std::vector<uint32_t>{0, 0}));
}

// A cloth of mass 2 in a wind (10, 0, 0) is pushed by (5, 0, 1960); it hears of a change of detail
// only when the level crosses between 1 and the reduced ones, and not with step flag 0x2.
TEST_F(ModelAnimFxTest, ClothForceAndDetail) {
    HModel model = Create(Write(WithEffects()));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(m->m_iCloths.Count(), 1u);
    const float mass = 2;
    memcpy(m->m_geom->m_cloth.Ptr() + m->m_geom->m_clothOffsets[0] + 13, &mass, 4);
    ModelSetWind(Vec3{10, 0, 0});
    Step(model, 0.01f);
    ASSERT_EQ(s_cloths.size(), 1u);
    EXPECT_EQ(s_cloths[0].force.x, 5.0f);
    EXPECT_EQ(s_cloths[0].force.y, 0.0f);
    EXPECT_EQ(s_cloths[0].force.z, 1960.0f);
    EXPECT_EQ(s_cloths[0].mass, 2.0f);
    EXPECT_EQ(s_cloths[0].rigidness, 8u);
    EXPECT_EQ(s_cloths[0].submodel, 2u + 1u) << "after two meshes and one emitter group";
    EXPECT_TRUE(s_clothLods.empty());

    ModelSetView(0, 100000, 0, 0, 1, 0);  // far: level 4
    Step(model, 0.01f, 0x2);
    EXPECT_TRUE(s_clothLods.empty()) << "step flag 0x2 keeps the detail";
    Step(model, 0.01f);
    Step(model, 0.01f);
    EXPECT_EQ(s_clothLods, (std::vector<uint32_t>{1}));
    ModelSetView(0, 0, 0, 0, 1, 0);
    Step(model, 0.01f);
    EXPECT_EQ(s_clothLods, (std::vector<uint32_t>{1, 0}));

    // A rigidness out of 1..31 from a file skips the cloth with one line.
    m->m_geom->m_cloth[m->m_geom->m_clothOffsets[0] + 17] = 32;
    s_cloths.clear();
    Step(model, 0.01f);
    EXPECT_TRUE(s_cloths.empty());
    EXPECT_TRUE(m_log.Contains("rigidness 32"));
}

// Bolt kinds of 3 and more pass as 0; the masks follow the link points' activity; flag 0x2 takes
// the first target point for every source.
TEST_F(ModelAnimFxTest, LightningSourcesAndTargets) {
    HModel model = Create(Write(WithEffects()));
    CModel* m = ModelFromHandle(model);
    CModelGeometry* g = m->m_geom;
    uint8_t* sources = g->m_lightnings.Ptr() + 48;
    const uint32_t kinds[2] = {5, 2};
    for (int c = 0; c < 2; ++c) {
        const uint32_t point = uint32_t(c);
        memcpy(sources + c * 24, &point, 4);
        memcpy(sources + c * 24 + 4, &kinds[c], 4);
    }
    m->m_actionPoints[0].position = Vec3{4, 5, 6};
    m->m_actionPoints[1].active = 0;
    Step(model, 0.01f);
    ASSERT_EQ(s_bolts.size(), 3u);
    EXPECT_TRUE(s_bolts[0].source);
    EXPECT_EQ(s_bolts[0].kind, 0u);
    EXPECT_EQ(s_bolts[1].kind, 2u);
    EXPECT_EQ(s_bolts[0].position.y, 5.0f);
    EXPECT_FALSE(s_bolts[2].source);
    ASSERT_EQ(s_boltMasks.size(), 1u);
    EXPECT_EQ(s_boltMasks[0].first, 0x1u);
    EXPECT_EQ(s_boltMasks[0].second, 0x1u);

    // Flag 0x2: the target points (material parameter slots 1 and 2) brought into model space,
    // here the placement at (1, 2, 3).
    const uint32_t flags = 0x2;
    memcpy(g->m_lightnings.Ptr(), &flags, 4);
    const float target[4] = {11, 12, 13, 0};
    ModelSetMaterialParam(model, 1, target);
    s_bolts.clear();
    Step(model, 0.01f);
    ASSERT_EQ(s_bolts.size(), 3u);
    EXPECT_FLOAT_EQ(s_bolts[1].position.x, 10.0f);
    EXPECT_FLOAT_EQ(s_bolts[1].position.z, 10.0f);
}

// Sound events fire in the windows the advance passes: an event at the start on the first step,
// never one at the end time, the first again after a loop; they play with 0x801 at the placed
// offset and take the model's sound parameters. A stopped sound gives its row to the last, which
// the same walk still moves.
TEST_F(ModelAnimFxTest, SoundEventsAndTheirMoves) {
    SoundFake sounds;
    ModelFileWriter w = Drawable();
    w.soundPaths = {u"step.wav"};
    w.sounds = {{0, 0, 0, 1.5f, {1, 2, 3}}, {0, 100000, 0, 2.5f, {0, 0, 0}}};
    HModel model = Create(Write(w));
    ModelSetSoundParam(model, 9, 90);
    ModelSetSoundParam(model, 3, 30);
    ModelSetSoundParam(model, 3, 30);
    ModelSetSoundParam(model, 5, 50);
    EXPECT_EQ(ModelFromHandle(model)->m_soundParams.Count(), 6u);
    EXPECT_EQ(ModelFromHandle(model)->m_soundParams[2], 5u) << "kept sorted";
    s_params.clear();

    Step(model, 0.3f);
    ASSERT_EQ(s_plays.size(), 1u);
    EXPECT_EQ(s_plays[0].flags, 0x801u);
    EXPECT_EQ(s_plays[0].distance, 1.5f);
    EXPECT_EQ(s_plays[0].position.x, 2.0f);
    EXPECT_EQ(s_plays[0].position.y, 4.0f);
    EXPECT_EQ(s_plays[0].position.z, 6.0f);
    EXPECT_EQ(s_params.size(), 3u);
    EXPECT_EQ(s_params[0].first, 3u);
    Step(model, 0.69f);  // to 0.99 s: nothing new, the end event never fires
    EXPECT_EQ(s_plays.size(), 1u);
    Step(model, 0.02f);  // past the end: the loop fires the start event again
    ASSERT_EQ(s_plays.size(), 2u);

    s_moves.clear();
    s_stopped.push_back(reinterpret_cast<HSound>(uintptr_t(1)));
    const uint32_t closes = s_closes;
    Step(model, 0.01f);
    ASSERT_EQ(s_moves.size(), 2u) << "the swapped-in row moves in the same walk";
    EXPECT_EQ(s_moves[1].first, reinterpret_cast<HSound>(uintptr_t(2)));
    EXPECT_EQ(s_closes, closes + 1);
    EXPECT_EQ(ModelFromHandle(model)->m_eventSounds.Count(), 1u);
    EXPECT_TRUE(ModelFromHandle(model)->m_flags & MODEL_FLAG_AMBIENT_SOUNDS);
    // The fake's sounds are closed through the fake.
    ModelClose(model);
    m_models.clear();
    EXPECT_EQ(s_closes, closes + 2);
}

// Spawn events between two steps fire in key order; each spawned model hangs as a one-shot child.
TEST_F(ModelAnimFxTest, SpawnEventsFireInKeyOrder) {
    ModelFileWriter child = Drawable();
    child.linkKey = 7;
    const std::u16string first = Write(child), second = Write(child);
    ModelFileWriter w = Drawable();
    auto leaf = [](const std::u16string& path) { return path.substr(path.rfind(u'/') + 1); };
    w.spawnPaths = {leaf(second), leaf(first)};
    w.spawns = {{1000, 0, 1}, {2000, 0, 0}, {3000, 1, 0}};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    Step(model, 0.025f);
    ASSERT_NE(m->m_actionPoints[0].children, nullptr);
    const TArray<CModel*>& children = *m->m_actionPoints[0].children;
    ASSERT_EQ(children.Count(), 2u) << "a done event does not fire";
    EXPECT_EQ(std::u16string(children[0]->m_skel->m_name).substr(first.size() - leaf(first).size()),
              std::u16string(leaf(first)));
    EXPECT_TRUE(children[0]->m_flags & MODEL_FLAG_UNLINK_AT_REST);
}

// A visibility track switches its objects on a change of its state only: off once when its gate
// bit is clear, on again by the parity of the last key at or before the time.
TEST_F(ModelAnimFxTest, VisibilityTracksSwitchTheirObjects) {
    ModelFileWriter w = WithEffects();
    w.visTracks = {{0, 50000}};
    w.visLists = {{{2, 0}, {3, 1}, {9, 0}}};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    // Gate bit 4, initial state 1: before 50000 the key index is 0, which differs from 1 (on).
    const uint32_t header[3] = {4, 2, 1};
    memcpy(m->m_skel->m_visTracks.Ptr(), header, sizeof header);
    Step(model, 0.01f);
    EXPECT_EQ(m->m_partMask & 1u, 1u);
    EXPECT_EQ(m->m_clouds[0].enabled, 1u);
    Step(model, 0.5f);  // at 51000 the key index is 1, the same parity as the initial state: off
    EXPECT_EQ(m->m_partMask & 1u, 0u);
    EXPECT_EQ(m->m_clouds[0].enabled, 0u);
    EXPECT_EQ(m->m_actionPoints[1].active, 0u);
    EXPECT_TRUE(m_log.Contains("visibility object type 9"));
    // Back on by time, off by a cleared gate bit whatever the keys say.
    m->m_seqTime = 0;
    m->m_clouds[0].enabled = 0;
    Step(model, 0.0f);
    EXPECT_EQ(m->m_clouds[0].enabled, 1u);
    m->m_partMask &= ~(1u << 4);
    Step(model, 0.0f);
    EXPECT_EQ(m->m_clouds[0].enabled, 0u);
    m->m_clouds[0].enabled = 1;
    Step(model, 0.0f);
    EXPECT_EQ(m->m_clouds[0].enabled, 1u) << "objects are switched on a change only";
}

// Stopping emitters reaches the linked children and answers the longest remaining life; with
// hide the models keep their geometry hidden.
TEST_F(ModelAnimFxTest, StoppingEmittersReachesChildren) {
    HModel parent = Create(Write(WithEffects()));
    HModel child = Create(Write(WithEffects()));
    ModelLink(parent, 7, child, 0);
    EXPECT_EQ(ModelStopEmitters(parent, true), 2.0f);
    EXPECT_TRUE(ModelFromHandle(child)->m_flags & MODEL_FLAG_EMITTERS_STOPPED);
    EXPECT_TRUE(ModelFromHandle(parent)->m_flags & MODEL_FLAG_EMITTERS_STOPPED);
}

// A colour track, bound to the sequence or free-running on the model clock, gives its colour with
// the opacity factor: here a streak's, with a geometry submodel's set by the same evaluation.
TEST_F(ModelAnimFxTest, ColourTracksWithTheOpacityFactor) {
    ModelFileWriter w = WithEffects();
    w.streakGroups = {-1};
    Testing::ModelStreakDesc streak;
    streak.colorHash = 0x77;
    streak.points[1] = 1;
    w.streaks = {streak, streak};
    w.streaks[0].flags = 0x8;
    w.keyTracks[1] = {2};
    w.keyHashes[1] = {0x77};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_COLOR_TRACKS);
    ASSERT_EQ(m->m_streakStates[0].colorTrack, 1u);
    // Times 0 and 100000, then the keys' R, G, B, A.
    uint8_t* track = m->m_skel->m_keyTracks.Ptr() + 8;
    const int32_t times[2] = {0, 100000};
    const uint8_t colours[8] = {10, 20, 30, 255, 110, 120, 130, 55};
    memcpy(track, times, 8);
    memcpy(track + 8, colours, 8);
    ModelSetOpacity(model, 128);
    ModelSetTimeForTest(75000);
    Step(model, 0.5f);  // the sequence at 50000, the model clock at 75000
    ASSERT_EQ(s_streakColors.size(), 2u);
    const float k = float(m->m_effectiveOpacity) / 255.0f;
    EXPECT_EQ(s_streakColors[0], uint32_t(uint8_t(k * 155.0f)) << 24 | 60u << 16 | 70u << 8 | 80u);
    EXPECT_EQ(s_streakColors[1], uint32_t(uint8_t(k * 105.0f)) << 24 | 85u << 16 | 95u << 8 | 105u);
}

// Emitters are placed at their link points during the pose, in action point order: the cloud is
// handed the inverse of the link's transform; streaks take their directions turned by it.
TEST_F(ModelAnimFxTest, EmittersAndStreaksArePlacedAtTheirLinks) {
    ModelFileWriter w = WithEffects();
    w.bones[0].flags = 3 << 8;  // the three link points hang on the one bone
    w.linkPoints[0].position[0] = 5;
    w.linkPoints[1].position[2] = -7;
    w.streakGroups = {-1};
    Testing::ModelStreakDesc streak;
    streak.points[0] = 1;
    w.streaks = {streak};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    m->m_streakStates[0].directions[0] = Vec3{9, 9, 9};
    ModelSetPosition(model, Vec3{1, 2, 3}, Vec3{1, 0, 0});
    Step(model, 0.01f);
    ASSERT_EQ(s_placed.size(), 2u);
    EXPECT_EQ(s_placed[0].first, 0u);
    EXPECT_EQ(s_placed[1].first, 1u);
    // The link's world position: the placement (facing +x) of its local position.
    EXPECT_NEAR(s_placed[0].second.x, m->m_actionPoints[0].position.x, 1e-4);
    EXPECT_NEAR(s_placed[0].second.y, m->m_actionPoints[0].position.y, 1e-4);
    EXPECT_NEAR(s_placed[1].second.z, m->m_actionPoints[1].position.z, 1e-4);
    EXPECT_NEAR(m->m_actionPoints[1].position.z, -4.0f, 1e-4);
    // The streak's directions come from its row (zero here), turned by the link's transform.
    EXPECT_EQ(m->m_streakStates[0].directions[0].x, 0.0f);
    EXPECT_FALSE(m_log.Contains("emitters or streaks on no link point"));
}

// A light's kind byte says what it is: 0 a light placed at a position, any other value a light
// from a direction. The pose hands each light on a bone its position or its direction by that
// byte, and the graphics core's lights take only what their type has.
TEST_F(ModelAnimFxTest, ALightOfAnyNonZeroKindShinesFromADirectionAndKindZeroFromAPlace) {
    struct Row {
        uint8_t kind;
        uint32_t type;
    };
    const Row rows[] = {
        {0, GR_LIGHT_OMNI}, {1, GR_LIGHT_DIRECTIONAL}, {2, GR_LIGHT_DIRECTIONAL}, {7, GR_LIGHT_DIRECTIONAL}};
    for (const Row& row : rows)
        EXPECT_EQ(ModelLightType(row.kind), row.type) << unsigned(row.kind);

    ModelFileWriter w = Drawable();
    w.lights.clear();
    w.bones.clear();
    for (const Row& row : rows) {
        Testing::ModelLight light;
        light.kind = row.kind;
        light.vector[2] = 1;
        w.lights.push_back(light);
        Testing::ModelBoneDesc bone;
        // A light sits on this bone; the bones past the first take no matrix slot of the mesh.
        bone.flags = 0x4000000 | (w.bones.empty() ? 0 : 0x10000000);
        w.bones.push_back(bone);
    }
    // The graphics core's own effect calls, whose lights refuse a direction for a placed light
    // and a place or a range for a light from a direction.
    const ModelFxProcs recorded = ModelSetFxProcs(nullptr);
    HModel model = Create(Write(w));
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_EQ(ModelFromHandle(model)->m_lights.Count(), 4u);
    EXPECT_NO_THROW(Step(model, 0.01f));
    EXPECT_NO_THROW(Step(model, 0.01f));
    ModelSetFxProcs(&recorded);
}
