#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Tests/ModelInstFixture.h"
#include "Testing/GrRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using ModelTesting::s_closes;
using ModelTesting::s_params;
using ModelTesting::s_plays;
using ModelTesting::SoundFake;
using Testing::ModelFileWriter;

namespace {

// The sample model with a skeleton the build takes as valid: every kind of effect record.
ModelFileWriter Effects() {
    ModelFileWriter w = Testing::ModelSample();
    w.spawns.clear();
    return w;
}

}  // namespace

// Each record becomes one effect object, appended after the meshes in the order clouds, cloths,
// lightnings, streak groups.
TEST_F(ModelInstTest, EffectRecordsBecomeSubmodels) {
    ModelFileWriter w = Effects();
    w.streakGroups = {-1, 0};
    w.streaks = {Testing::ModelStreakDesc(), Testing::ModelStreakDesc(), Testing::ModelStreakDesc()};
    w.streaks[1].group = 1;
    w.streaks[2].colorHash = 0x5EED;
    w.keyTracks[1] = {2, 2};
    w.keyHashes[1] = {0x1234, 0x5EED};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_EQ(m->m_clouds.Count(), 1u);
    EXPECT_EQ(m->m_clouds[0].enabled, 1u);
    EXPECT_EQ(m->m_iCloths.Count(), 1u);
    EXPECT_EQ(m->m_iLightnings.Count(), 1u);
    EXPECT_EQ(m->m_streaks.Count(), 2u);
    EXPECT_EQ(m->m_submodelCount, 1u + 1 + 1 + 1 + 2);
    ASSERT_EQ(m->m_streakStates.Count(), 3u);
    EXPECT_EQ(m->m_streakStates[0].colorTrack, 0u);
    EXPECT_EQ(m->m_streakStates[2].colorTrack, 2u);  // 1-based among the colour tracks
    EXPECT_EQ(m->m_streakStates[0].directions[0].z, -1.0f);
    EXPECT_EQ(m->m_flags & MODEL_FLAG_ANIMATE, MODEL_FLAG_ANIMATE);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u) << (m_log.Lines().empty() ? "" : m_log.Lines()[0].text);

    // Soft locks, a flipbook and a lightning with several sources and 32 targets build as well.
    ModelFileWriter more = w;
    more.clothCount = 2;
    const Testing::Bytes soft = Testing::ModelClothSquare(0x41);
    more.cloth.insert(more.cloth.end(), soft.begin(), soft.end());
    more.emitterGroups[0].flipbook[0] = 2;
    more.emitterGroups[0].flipbook[1] = 2;
    more.emitterGroups[0].flipbook[3] = 4;
    more.emitterGroups[0].fps = 10;
    more.lightnings[0].sources = 3;
    more.lightnings[0].targets = 32;
    HModel rich = Create(Write(more));
    EXPECT_EQ(ModelIsLoaded(rich), 1u);
    EXPECT_EQ(ModelFromHandle(rich)->m_iCloths.Count(), 2u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u) << (m_log.Lines().empty() ? "" : m_log.Lines()[0].text);

    // A model of effects alone is drawn too.
    ModelFileWriter only = w;
    only.geosets.clear();
    HModel effectsOnly = Create(Write(only));
    EXPECT_EQ(ModelIsLoaded(effectsOnly), 1u);
    EXPECT_EQ(ModelFromHandle(effectsOnly)->m_submodelCount, 5u);
}

// A cloud whose scale animation the skeleton lacks is built without it, with one throttled line;
// one whose track exists takes it silently.
TEST_F(ModelInstTest, CloudScaleAnimations) {
    ModelFileWriter w = Effects();
    w.emitterGroups[0].scaleHash = 0xC0DE;
    w.keyTracks[0] = {2};
    w.keyHashes[0] = {0xC0DE};
    Create(Write(w));
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
    w.keyHashes[0] = {0xBEEF};
    const std::u16string name = Write(w);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ModelIsLoaded(Create(name)), 1u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 1u);
    EXPECT_TRUE(m_log.Contains(Testing::Utf8(name.c_str()) + ": missing cloud scale anim"));
}

// A cloud's scale animation is a key track like any other: both times, then both scales. The
// ramp starts at the first scale and rises to the second.
TEST_F(ModelInstTest, CloudScaleAnimationsReadTimesThenValues) {
    ModelFileWriter w = Effects();
    w.emitterGroups[0].scaleHash = 0xC0DE;
    w.keyTracks[0] = {2};
    w.keyHashes[0] = {0xC0DE};
    const std::u16string name = Write(w);
    HModel first = Create(name);
    // Instances share the skeleton: the second one builds its clouds from the keys set here.
    uint8_t* keys = ModelFromHandle(first)->m_skel->m_keyTracks.Ptr() + 8;
    const int32_t times[2] = {0, 200000};
    const float scales[2] = {1.0f, 3.0f};
    memcpy(keys, times, 8);
    memcpy(keys + 8, scales, 8);
    CModel* m = ModelFromHandle(Create(name));
    ASSERT_EQ(m->m_clouds.Count(), w.emitterGroups.size());
    const std::vector<float> table = Testing::GrCloudScaleTableForTest(m->m_clouds[0].cloud);
    ASSERT_GE(table.size(), 2u);
    EXPECT_EQ(table.front(), 1.0f);
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_GE(table[i], table[i - 1]) << i;
        EXPECT_LE(table[i], 3.0f) << i;
    }
    EXPECT_GT(table.back(), 1.5f);
}

// The graphics core refuses a cloth whose index names a vertex it does not have: the model is the
// placeholder, the refusal its one log line, and nothing made for it stays.
TEST_F(ModelInstTest, ARefusedClothGivesThePlaceholder) {
    ModelFileWriter w = Effects();
    w.cloth[46 + 8 + 80] = 9;  // the first index
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    EXPECT_EQ(ModelIsLoaded(model), 0u);
    EXPECT_EQ(m->m_clouds.Count(), 0u);
    EXPECT_EQ(m->m_iCloths.Count(), 0u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 1u);
    EXPECT_TRUE(m_log.Contains("GrClothCreate(): index past the vertices"));
}

// A bone whose scale keys stretch its axes by 0.5, 1 and 4 carries the model's cloth. The cloth steps
// every frame and stays finite, its locked corners follow the stretch, and its bound is the box
// of its points taken back into the bone's space axis by axis.
TEST_F(ModelInstTest, AClothOnAStretchedBoneStepsAndKeepsItsBoundInTheBonesSpace) {
    ModelFileWriter w = Effects();
    w.bones.resize(1);
    w.bones[0].scaleKeys = 2;
    w.bones[0].scaleValues = {0.5f, 1, 4, 0.5f, 1, 4};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    ASSERT_EQ(m->m_iCloths.Count(), 1u);
    const float scale[3] = {0.5f, 1, 4};
    TArray<HGrModel> list;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        list.SetCount(0);
        ModelAnimate(model, 0.04f, &list, 0);
        GrBound bound;
        const std::vector<Vec3> p = Testing::GrClothPositionsForTest(m->m_iCloths[0], &bound);
        ASSERT_EQ(p.size(), 4u);
        // The first locked corner rests at the bone's origin, the second 10 along its x axis.
        const float origin[3] = {p[0].x, p[0].y, p[0].z};
        EXPECT_NEAR(p[1].x - p[0].x, 5.0f, 1e-4f);
        EXPECT_NEAR(p[1].y - p[0].y, 0.0f, 1e-4f);
        EXPECT_NEAR(p[1].z - p[0].z, 0.0f, 1e-4f);
        const float centre[3] = {bound.centre.x, bound.centre.y, bound.centre.z};
        const float extent[3] = {bound.m_boxExtent.x, bound.m_boxExtent.y, bound.m_boxExtent.z};
        for (int axis = 0; axis < 3; ++axis) {
            float lo = HUGE_VALF, hi = -HUGE_VALF;
            for (const Vec3& q : p) {
                const float v = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
                ASSERT_TRUE(std::isfinite(v));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            const float tolerance = 1e-4f * (1 + std::fabs(hi) + std::fabs(lo)) / scale[axis];
            EXPECT_NEAR(centre[axis], ((lo + hi) * 0.5f - origin[axis]) / scale[axis], tolerance) << axis;
            EXPECT_NEAR(extent[axis], (hi - lo) * 0.5f / scale[axis], tolerance) << axis;
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Transforms the geometry reserves follow the skeleton's own texture transforms: the identity,
// then the projection of clip space onto the texture; a part on the default transform sets it.
TEST_F(ModelInstTest, ReservedTextureTransformsAndTheStaticTransform) {
    struct Case {
        uint32_t classFlags;
        bool identity, projection;
    } cases[] = {{0, false, false}, {0x8000, true, false}, {0x10000, false, true}, {0x18000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classFlags);
        ModelFileWriter w = Drawable();
        w.classFlags = c.classFlags;
        w.texTransforms = {{0, 0}};
        CModel* m = ModelFromHandle(Create(Write(w)));
        GrMatrix t;
        if (!c.identity && !c.projection) {
            EXPECT_FALSE(Testing::GrModelTextureTransformForTest(m->m_grModel, 0, &t));
        }
        uint32_t next = 1;
        if (c.identity) {
            ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m->m_grModel, next++, &t));
            EXPECT_EQ(t.m[0][0], 1.0f);
            EXPECT_EQ(t.m[1][1], 1.0f);
            EXPECT_EQ(t.m[0][3], 0.0f);
        }
        if (c.projection) {
            ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m->m_grModel, next++, &t));
            // (u, v) = (x / 2 + 1/2, -y / 2 + 1/2): clip space's corners reach the texture's.
            Vec3 corner;
            GrMatrixTransformPoint(t, &corner, Vec3{-1, 1, 0});
            EXPECT_FLOAT_EQ(corner.x, 0.0f);
            EXPECT_FLOAT_EQ(corner.y, 0.0f);
            GrMatrixTransformPoint(t, &corner, Vec3{1, -1, 0});
            EXPECT_FLOAT_EQ(corner.x, 1.0f);
            EXPECT_FLOAT_EQ(corner.y, 1.0f);
        }
        EXPECT_FALSE(Testing::GrModelTextureTransformForTest(m->m_grModel, next, &t));
    }
    // An emitter group on the default selector puts a part on the static transform.
    CModel* m = ModelFromHandle(Create(Write(Effects())));
    EXPECT_EQ(m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM,
              MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM);
    EXPECT_GE(Testing::GrModelTransformCountForTest(m->m_grModel), MODEL_DEFAULT_TRANSFORM + 1);
    // So does a mesh on transform -1.
    ModelFileWriter w = Drawable();
    w.geosets[0].transforms = {0xFFFFFFFF};
    HModel model = Create(Write(w));
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_EQ(ModelFromHandle(model)->m_geom->m_geosets[0].transforms[0], MODEL_DEFAULT_TRANSFORM);
    EXPECT_EQ(ModelFromHandle(model)->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM,
              MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM);
}

// Sounds past the sequences play from the build on, placed by the instance; each takes the
// instance's sound parameters, and the instance closes them when it dies.
TEST_F(ModelInstTest, AmbientSounds) {
    SoundFake fake;
    ModelFileWriter w = Drawable();
    w.soundPaths = {u"wind.wav", u"/abs/rain.wav"};
    w.sounds = {{0, 0, 0, 1, {}},            // on the first sequence: not ambient
                {2, 0, 0, 2.5f, {1, 2, 3}},  // past both sequences
                {2, 0, 7, 1, {}},            // a path past the list: skipped
                {9, 0, 1, 4, {0, 0, 0}}};
    const std::u16string name = Write(w);
    HModel model = Create(name);
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(s_plays.size(), 2u) << "the fake's handles must not reach the sound system";
    const std::u16string dir = name.substr(0, name.rfind(u'/') + 1);
    EXPECT_EQ(s_plays[0].name, dir + u"wind.wav");
    EXPECT_EQ(s_plays[0].flags, 0x811u);
    // At (1, 2, 3) facing +y with up -z: x right, y forward, z down.
    EXPECT_EQ(s_plays[0].position.x, 2.0f);
    EXPECT_EQ(s_plays[0].position.y, 4.0f);
    EXPECT_EQ(s_plays[0].position.z, 6.0f);
    EXPECT_EQ(s_plays[0].distance, 2.5f);
    EXPECT_EQ(s_plays[1].name, u"/abs/rain.wav");
    EXPECT_EQ(m->m_ambientSounds.Count(), 2u);
    EXPECT_EQ(m->m_flags & MODEL_FLAG_AMBIENT_SOUNDS, MODEL_FLAG_AMBIENT_SOUNDS);

    HModel quiet = Create(name, MODEL_CREATE_NO_AMBIENT_SOUNDS);
    EXPECT_EQ(s_plays.size(), 2u);
    EXPECT_EQ(ModelFromHandle(quiet)->m_flags & MODEL_FLAG_AMBIENT_SOUNDS, 0u);
    for (HModel h : m_models)
        ModelClose(h);
    m_models.clear();
    EXPECT_EQ(s_closes, 2u);
}

// A spawn event at the end of time is the model's own for its whole life: the spawned model is
// made with it and hangs at the key its file names; one naming itself stops at a depth.
TEST_F(ModelInstTest, LastingSpawnEvents) {
    ModelFileWriter child = Drawable();
    child.linkKey = 7;
    const std::u16string childName = Write(child);
    ModelFileWriter parent = Drawable();
    parent.spawnPaths = {childName.substr(childName.rfind(u'/') + 1)};
    parent.spawns = {{100, 0, 0}, {0x7FFFFFFF, 0, 0}};
    CModel* m = ModelFromHandle(Create(Write(parent)));
    ASSERT_NE(m->m_actionPoints[0].children, nullptr);
    ASSERT_EQ(m->m_actionPoints[0].children->Count(), 1u);
    CModel* spawned = (*m->m_actionPoints[0].children)[0];
    EXPECT_EQ(spawned->m_refCount.load(), 1);  // the link holds it alone
    EXPECT_EQ(spawned->m_flags & MODEL_FLAG_UNLINK_AT_REST, 0u);
    EXPECT_EQ(ModelGetInstanceCount(), 2u);

    // Only the last event counts, and only at 0x7FFFFFFF.
    parent.spawns = {{0x7FFFFFFF, 0, 0}, {100, 0, 0}};
    CModel* none = ModelFromHandle(Create(Write(parent)));
    EXPECT_EQ(none->m_actionPoints[0].children, nullptr);

    ModelFileWriter self = Drawable();
    self.linkKey = 7;
    self.spawns = {{0x7FFFFFFF, 0, 0}};
    self.spawnPaths = {u"self.mdl"};
    const std::string path = m_dir.File("self.mdl");
    ASSERT_TRUE(self.WriteFile(path, 2));
    m_log.Clear();
    Create(Testing::Wide(path));
    EXPECT_EQ(m_log.Count(LOG_ERROR), 1u);
    EXPECT_TRUE(m_log.Contains("spawns models 8 deep"));
}

// A camera's tracks are evaluated at the current sequence's time: positions and fields of view
// linear, orientations blended along the shorter way; a track whose times do not rise is refused.
TEST_F(ModelInstTest, CameraKeyTracks) {
    ModelFileWriter w = Drawable();
    w.sequences[0].start = 50000;  // 0.5 s
    Testing::ModelCameraDesc camera;
    camera.id = 2;
    camera.times[0] = {0, 1};
    camera.values[0] = {0, 0, 0, 10, 20, 30};
    camera.times[1] = {0, 1};
    camera.values[1] = {0, 0, 0, 1, 0, 0, 0, -1};  // the second key the same turn, negated
    camera.times[2] = {0.25f, 0.75f, 1.0f};
    camera.values[2] = {1, 2, 5};
    w.cameras = {camera};
    HModel model = Create(Write(w));
    Vec3 position;
    float orientation[4], fov;
    ModelGetCamera(model, 2, &position, orientation, &fov);
    EXPECT_FLOAT_EQ(position.x, 5.0f);
    EXPECT_FLOAT_EQ(position.y, 10.0f);
    EXPECT_FLOAT_EQ(position.z, 15.0f);
    EXPECT_FLOAT_EQ(orientation[3], 1.0f);
    EXPECT_FLOAT_EQ(orientation[0], 0.0f);
    EXPECT_FLOAT_EQ(fov, 1.5f);

    // Before the first key and after the last: the end keys.
    ModelFromHandle(model)->m_seqTime = -5;
    ModelGetCamera(model, 2, &position, orientation, &fov);
    EXPECT_FLOAT_EQ(fov, 1.0f);
    ModelFromHandle(model)->m_seqTime = 1000000;
    ModelGetCamera(model, 2, &position, orientation, &fov);
    EXPECT_FLOAT_EQ(fov, 5.0f);
    EXPECT_FLOAT_EQ(position.z, 30.0f);

    w.cameras[0].times[2] = {0.75f, 0.25f, 1.0f};
    HModel bad = Create(Write(w));
    ModelGetCamera(bad, 2, &position, orientation, &fov);
    EXPECT_EQ(fov, 1.0f);
    EXPECT_TRUE(m_log.Contains("(26)"));
}

// A kind-2 emitter of a child is bound to the parent's surface while linked.
TEST_F(ModelInstTest, SurfaceEmittersFollowTheirParent) {
    ModelFileWriter w = Effects();
    w.emitterGroups[0].kind = 2;
    w.linkPoints.push_back({7, {}, 0, 0});
    HModel parent = Create(Write(Drawable()));
    HModel child = Create(Write(w));
    ModelLink(parent, 7, child, 0);
    ModelUnlink(parent, 7, child);
    EXPECT_EQ(ModelFromHandle(child)->m_flags & MODEL_FLAG_LINKED, 0u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
}

// A composite works on a skeleton of its own, derived from the cached one with a copy of each of
// its animation sources; it lets go of them when it dies.
TEST_F(ModelInstTest, CompositesDeriveTheirSkeletons) {
    ModelFileWriter source = Drawable();
    source.geometry = false;
    const std::u16string sourceName = Write(source);
    ModelFileWriter skeleton = Drawable();
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;
    skeleton.sourcePaths = {sourceName.substr(sourceName.rfind(u'/') + 1)};
    const std::u16string name = Write(skeleton);
    HModel model = Create(name);
    CModelSkeleton* cached = ModelFromHandle(model)->m_skel;
    ASSERT_EQ(cached->m_sources.Count(), 1u);

    HModel composite = Keep(ModelCreateFromSkeleton(name.c_str(), Vec3{}));
    CModelSkeleton* own = ModelFromHandle(composite)->m_skel;
    EXPECT_NE(own, cached);
    EXPECT_EQ(own->m_parent, cached);
    EXPECT_EQ(std::u16string(own->m_name), name);
    EXPECT_EQ(own->m_seqCount, cached->m_seqCount);
    EXPECT_EQ(own->m_linkPointCount, 3u);
    EXPECT_EQ(own->m_skeletonFlags, cached->m_skeletonFlags);
    EXPECT_EQ(cached->m_instanceCount, 2u);
    ASSERT_EQ(own->m_lineage.Count(), 1u);
    EXPECT_EQ(own->m_lineage[0]->m_parent, cached->m_sources[0]);
    EXPECT_EQ(cached->m_sources[0]->m_instanceCount, 2u);

    // New geometry files take the parent's settings afresh.
    ModelFileWriter part = Drawable();
    part.skeleton = false;
    part.geosets = {ModelTesting::SkinnedMesh(ModelTesting::Triangle(0, 0)),
                    ModelTesting::SkinnedMesh(ModelTesting::Triangle(20, 0))};
    const std::u16string partName = Write(part);
    const char16_t* names[1] = {partName.c_str()};
    ModelSetGeometryFiles(composite, 1, names, nullptr);
    EXPECT_EQ(ModelIsLoaded(composite), 1u);
    EXPECT_EQ(ModelFromHandle(composite)->m_skel, own);
    // An effect model is made afresh for new geometry.
    ModelSetEffectModel(composite, 2);
    const HGrModel before = ModelFromHandle(composite)->m_grEffectModel;
    ASSERT_NE(before, nullptr);
    ModelSetGeometryFiles(composite, 1, names, nullptr);
    EXPECT_NE(ModelFromHandle(composite)->m_grEffectModel, nullptr);
    EXPECT_EQ(ModelFromHandle(composite)->m_effectModelType, 2u);
    EXPECT_EQ(own->m_lineage.Count(), 1u);
    EXPECT_EQ(cached->m_instanceCount, 2u);

    ModelClose(composite);
    m_models.pop_back();
    EXPECT_EQ(cached->m_instanceCount, 1u);
    EXPECT_EQ(cached->m_sources[0]->m_instanceCount, 1u);
}

// Blit textures by id: handed out as new handles, replaced, and the id checked.
TEST_F(ModelInstTest, BlitTextures) {
    Testing::GrRecorder recorder;
    HGrDevice device = ModelTesting::RecordingDevice(recorder);
    ASSERT_NE(device, nullptr);
    HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 0, 0);
    ASSERT_NE(texture, nullptr);
    HModel model = Create(Write(Drawable()));
    HGrTexture instance = texture, geometry = texture;
    ModelGetTexture(model, 5, &instance, &geometry);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(geometry, nullptr);
    ModelSetTexture(model, 5, texture);
    ModelGetTexture(model, 5, &instance, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, texture);
    EXPECT_EQ(HandleGetObject(reinterpret_cast<HandleRec*>(instance), HandleKey("grtx")),
              HandleGetObject(reinterpret_cast<HandleRec*>(texture), HandleKey("grtx")));
    HandleClose(reinterpret_cast<HandleRec*>(instance));
    ModelResetBlitTexture(model, 5);  // the geometry has no source texture: nothing to copy
    ModelSetTexture(model, 5, nullptr);
    ModelGetTexture(model, 5, &instance, nullptr);
    EXPECT_EQ(instance, nullptr);
    EXPECT_ASSERT(ModelGetTexture(model, 6, &instance, nullptr), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_ASSERT(ModelSetTexture(model, 6, texture), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_ASSERT(ModelResetBlitTexture(model, 6), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HandleClose(reinterpret_cast<HandleRec*>(texture));
    for (HModel h : m_models)
        ModelClose(h);
    m_models.clear();
    HandleClose(reinterpret_cast<HandleRec*>(device));
}
