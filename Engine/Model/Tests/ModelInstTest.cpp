/*
 * Exercises model instances from creation to release: building the draw model, falling back to a
 * placeholder, sharing and expiring data, linking, opacity, cameras, event files and odd file
 * contents. A test writes a model file through the fixture, creates instances from it, then looks
 * at the CModel behind the handle as well as at what the public calls return. Instances from the
 * same path share geometry and skeleton data in a cache common to the process. The fixture closes
 * the handles kept in m_models and expects that cache to be empty afterwards, so a test that
 * closes a handle itself must keep it out of that list.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelInt.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Engine/Model/Tests/ModelInstFixture.h"

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using Testing::ModelFileWriter;

TEST_F(ModelInstTest, CreateBuildsTheDrawModel) {
    const std::u16string name = Write(Drawable());
    HModel handle = Create(name, 0x10);
    CModel* m = ModelFromHandle(handle);
    EXPECT_EQ(HandleGetObject(reinterpret_cast<HandleRec*>(handle), 0x6D646C20), m);
    EXPECT_EQ(ModelIsLoaded(handle), 1u);
    // Compared as a whole, so a flag gained or lost at creation fails here; the caller's 0x10 must
    // come through beside those that creation adds.
    EXPECT_EQ(m->m_flags, 0x10u | 0x4020000 | MODEL_FLAG_LOADED | MODEL_FLAG_ANIMATE | MODEL_FLAG_IMPOSTOR);
    EXPECT_EQ(m->m_color, 0xFF66667Fu);
    EXPECT_EQ(m->m_submodelCount, 2u);
    // Levels 1 and 2 of each mesh: the same length as level 0 here, so the same geoset again.
    EXPECT_EQ(m->m_geom->m_lodGeosets.Count(), 4u);
    EXPECT_NE(m->m_grModel, nullptr);
    // A plain path has no archive id; the geometry has a name.
    EXPECT_EQ(m->m_tag, 0xF0000000u);
    // One action point per link row of the file: the two rows that share key 7 stay separate.
    EXPECT_EQ(m->m_actionPoints.Count(), 3u);
    // An infinite position marks a point that has not been posed yet.
    EXPECT_TRUE(std::isinf(m->m_actionPoints[0].position.x));
    EXPECT_EQ(m->m_opacity, 255u);
    // The switch distance is held squared, so the default of 3000 is stored as 9000000.
    EXPECT_FLOAT_EQ(m->m_impostorDistance, 3000.0f * 3000.0f);
    char16_t fileName[260];
    ModelGetFileName(handle, 260, fileName);
    EXPECT_EQ(std::u16string(fileName), name);
}

TEST_F(ModelInstTest, ColoursLightTypesAndEmitterShapes) {
    CModel* m = ModelFromHandle(Create(Write(Drawable())));
    EXPECT_EQ(ModelSubmodelColor(m), 0xFF66667Fu);
    // The effective opacity becomes the top byte of the colour: 128 is 0x80, which turns
    // 0xFF66667F into 0x8066667F.
    m->m_effectiveOpacity = 128;
    EXPECT_EQ(ModelSubmodelColor(m), 0x8066667Fu);
    const float white[4] = {1, 1, 1, 1};
    // Parameter 3 replaces the three colour bytes, 0x66667F by 0xFFFFFF, and leaves the opacity
    // byte at 0x80. The handle is the one Create has just put at the end of m_models.
    ModelSetMaterialParam(reinterpret_cast<HModel>(m_models.back()), 3, white);
    EXPECT_EQ(ModelSubmodelColor(m), 0x80FFFFFFu);
    EXPECT_EQ(m->m_flags & MODEL_FLAG_COLORS_DIRTY, MODEL_FLAG_COLORS_DIRTY);
    // Kind 0 is the omni light; the other kinds tried, up to 255, all come out directional.
    const uint32_t lights[][2] = {{0, GR_LIGHT_OMNI},
                                  {1, GR_LIGHT_DIRECTIONAL},
                                  {2, GR_LIGHT_DIRECTIONAL},
                                  {255, GR_LIGHT_DIRECTIONAL}};
    for (const auto& l : lights)
        EXPECT_EQ(ModelLightType(l[0]), l[1]);
    // Shapes 3 and 4 change places, and the values tried beyond them, 5 and 1000, give 4, the same
    // as shape 3.
    const uint32_t shapes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}, {5, 4}, {1000, 4}};
    for (const auto& e : shapes)
        EXPECT_EQ(ModelEmitterShape(e[0]), e[1]);
}

TEST_F(ModelInstTest, UnloadableModelsGetThePlaceholder) {
    ModelFileWriter noSequences = Drawable();
    noSequences.sequences.clear();
    ModelFileWriter noGeosets = Drawable();
    noGeosets.geosets.clear();
    // Either lack is enough: both files exist and can be read, yet the instance counts as not
    // loaded. It still gets a draw model, so code that draws it needs no null check, but it has no
    // submodels.
    for (const ModelFileWriter& w : {noSequences, noGeosets}) {
        HModel handle = Create(Write(w));
        CModel* m = ModelFromHandle(handle);
        EXPECT_EQ(ModelIsLoaded(handle), 0u);
        EXPECT_NE(m->m_grModel, nullptr);
        EXPECT_EQ(m->m_submodelCount, 0u);
    }
    // A path with no file behind it still gives a usable handle, and the cylinder query answers
    // with the defaults 36, 72 and 0.
    HModel missing = Create(u"absent/none.mdl");
    EXPECT_EQ(ModelIsLoaded(missing), 0u);
    float radius, top, bottom;
    ModelGetCylinder(missing, 0, &radius, &top, &bottom);
    EXPECT_EQ(radius, 36.0f);
    EXPECT_EQ(top, 72.0f);
    EXPECT_EQ(bottom, 0.0f);
}

TEST_F(ModelInstTest, InstancesShareDataAndUnusedDataExpires) {
    Testing::FakeClock clock;
    // Start just short of the tick's wrap so that the expiry lies past it.
    clock.Advance(0xFFFFFE00u - TimeGetMs());
    const std::u16string name = Write(Drawable());
    // Made with ModelCreate and not through Create, because this test closes the handles itself
    // and the fixture would close them a second time.
    HModel a = ModelCreate(name.c_str(), Vec3{});
    HModel b = ModelCreate(name.c_str(), Vec3{});
    CModelGeometry* g = ModelFromHandle(a)->m_geom;
    EXPECT_EQ(ModelFromHandle(b)->m_geom, g);
    EXPECT_EQ(g->m_instanceCount, 2u);
    EXPECT_EQ(ModelFromHandle(a)->m_skel->m_instanceCount, 2u);
    ModelClose(a);
    ModelClose(b);
    // One model file leaves two entries, its geometry and its skeleton, each with its own instance
    // count.
    EXPECT_EQ(ModelUnusedCount(), 2u);
    // The clock started 512 ms before the tick wraps, so it now reads 488. A plain comparison of
    // ticks would go wrong here; the age has to be a wrapped difference, and at exactly 1000 ms
    // the data must still be kept.
    clock.Advance(1000);
    ModelExpireUnused();
    EXPECT_EQ(ModelUnusedCount(), 2u);
    // Created again before expiry, the data is found again and taken off the unused list.
    HModel c = ModelCreate(name.c_str(), Vec3{});
    EXPECT_EQ(ModelFromHandle(c)->m_geom, g);
    EXPECT_EQ(ModelUnusedCount(), 0u);
    // Closing again starts the wait afresh: although the data was first unused 1000 ms ago, it has
    // to survive another full 1000 ms from here, and goes only at 1001.
    ModelClose(c);
    clock.Advance(1000);
    ModelExpireUnused();
    EXPECT_EQ(ModelUnusedCount(), 2u);
    clock.Advance(1);
    // The model system's tick runs the expiry once 10 s of model time are gathered.
    ModelResetClock();
    // The data is already old enough to go, but the time gathered is just short of 10 s, so no
    // expiry runs. The next update brings the sum to about 10.00001 s and triggers it.
    ModelUpdate(9.99999f);
    EXPECT_EQ(ModelUnusedCount(), 2u);
    ModelUpdate(0.00002f);
    EXPECT_EQ(ModelUnusedCount(), 0u);
    EXPECT_FALSE(ModelIsGeometryLoaded(name.c_str()));
}

TEST_F(ModelInstTest, WithoutKeepTheLastInstanceFreesUnusedData) {
    // Undoes the setting that the fixture's SetUp made.
    ModelSetKeepUnused(0);
    const std::u16string name = Write(Drawable());
    HModel a = ModelCreate(name.c_str(), Vec3{});
    HModel other = ModelCreate(Write(Drawable()).c_str(), Vec3{});
    ModelClose(other);
    // While another instance lives, unused data waits on the list even without keeping.
    EXPECT_EQ(ModelUnusedCount(), 2u);
    // Closing the last instance frees its own data and also what the other model left on the list.
    ModelClose(a);
    EXPECT_EQ(ModelUnusedCount(), 0u);
    EXPECT_EQ(ModelCacheCount(), 0u);
}

TEST_F(ModelInstTest, LinkAndUnlink) {
    const std::u16string name = Write(Drawable());
    HModel parent = Create(name);
    HModel child = Create(name);
    CModel* p = ModelFromHandle(parent);
    CModel* c = ModelFromHandle(child);
    ModelLink(parent, 7, child, 0);
    // One reference belongs to the handle and one to the parent.
    EXPECT_EQ(c->m_refCount.load(), 2);
    EXPECT_EQ(c->m_flags & (MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_OPACITY | MODEL_FLAG_FOLLOW_SEQUENCE),
              MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_OPACITY | MODEL_FLAG_FOLLOW_SEQUENCE);
    // The shared key attaches at its first row only.
    ASSERT_NE(p->m_actionPoints[0].children, nullptr);
    EXPECT_EQ(p->m_actionPoints[0].children->Count(), 1u);
    EXPECT_EQ(p->m_actionPoints[1].children, nullptr);
    // Linking again logs once and changes nothing.
    ModelLink(parent, 7, child, 0);
    EXPECT_TRUE(m_log.Contains("ModelLink(): Trying to link model that is already linked"));
    EXPECT_EQ(m_log.Count(LOG_ERROR), 1u);
    EXPECT_EQ(p->m_actionPoints[0].children->Count(), 1u);
    EXPECT_EQ(c->m_refCount.load(), 2);
    EXPECT_EQ(p->m_linkedChildCount, 1u);

    // Unposed, every row with the key gives the model's own position.
    TArray<Vec3> positions, directions;
    ModelGetLinkPoints(parent, 7, &positions, &directions);
    // Both rows with key 7 answer, though only the first carries the child. The y of 2 comes from
    // the position (1, 2, 3) that Create gives its models.
    ASSERT_EQ(positions.Count(), 2u);
    EXPECT_EQ(positions[1].y, 2.0f);
    EXPECT_EQ(directions[0].y, 1.0f);
    TArray<uint32_t> keys;
    ModelGetLinkKeys(parent, &keys);
    // Keys are listed by row, so the repeated key 7 appears twice.
    EXPECT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys[2], MODEL_FOCUS_LINK_KEY);

    // A key no point has, and a child not linked there, change nothing.
    ModelUnlink(parent, 99, child);
    EXPECT_EQ(c->m_flags & MODEL_FLAG_LINKED, MODEL_FLAG_LINKED);
    // The parent holds the last reference once the handle is gone: unlinking destroys the child.
    m_models.erase(std::find(m_models.begin(), m_models.end(), child));
    // Drops the handle's reference. The child was taken off m_models first, or the fixture would
    // close it again.
    ModelClose(child);
    // The instance pointer is used because the handle is already closed. The parent's reference
    // keeps c valid up to this call; after it, c must not be touched.
    ModelUnlinkInstance(p, 7, c);
    EXPECT_EQ(p->m_linkedChildCount, 0u);
    // The list of children stays allocated once made, so an emptied point has a count of 0 and not
    // a null list.
    EXPECT_EQ(p->m_actionPoints[0].children->Count(), 0u);
    EXPECT_EQ(ModelGetInstanceCount(), 1u);
}

TEST_F(ModelInstTest, ParentReleasesItsChildren) {
    const std::u16string name = Write(Drawable());
    HModel parent = ModelCreate(name.c_str(), Vec3{});
    HModel child = Create(name);
    // These link flags turn off what a plain link turns on: the child does not follow the parent's
    // opacity, and it is marked as taking the place only.
    ModelLink(parent, 7, child, MODEL_LINK_OWN_OPACITY | MODEL_LINK_PLACE_ONLY);
    EXPECT_EQ(ModelFromHandle(child)->m_flags & (MODEL_FLAG_FOLLOW_OPACITY | MODEL_FLAG_PLACE_ONLY),
              MODEL_FLAG_PLACE_ONLY);
    // A parent that goes away unlinks its children and gives back its references, so the child
    // lives on with just its handle's.
    ModelClose(parent);
    EXPECT_EQ(ModelFromHandle(child)->m_flags & MODEL_FLAG_LINKED, 0u);
    EXPECT_EQ(ModelFromHandle(child)->m_refCount.load(), 1);
}

TEST_F(ModelInstTest, LinkToRestRefusesAnUnloadedChild) {
    HModel parent = Create(Write(Drawable()));
    ModelFileWriter w = Drawable();
    w.sequences.clear();
    const std::u16string childName = Write(w);
    HModel child = Create(childName);
    // The refusal has to come before anything is changed: no list of children is made, no flag is
    // set and no reference is taken.
    ModelLink(parent, 7, child, MODEL_LINK_UNLINK_AT_REST);
    EXPECT_TRUE(m_log.Contains("Model " + Testing::Utf8(childName.c_str()) +
                               ": invalid model file cannot be linked"));
    EXPECT_EQ(ModelFromHandle(parent)->m_actionPoints[0].children, nullptr);
    EXPECT_EQ(ModelFromHandle(child)->m_flags & MODEL_FLAG_LINKED, 0u);
    EXPECT_EQ(ModelFromHandle(child)->m_refCount.load(), 1);
}

TEST_F(ModelInstTest, FocusSphere) {
    ModelFileWriter two = Drawable();
    two.linkPoints.push_back({MODEL_FOCUS_LINK_KEY, {}, 0, 0});
    ModelFileWriter none = Drawable();
    none.linkPoints.pop_back();
    // An answer needs a cylinder of the kind asked for and exactly one focus point. The drawable
    // has cylinders of kinds 0 and 2, so kind 1 fails; the last two files fail for having two
    // focus points and none.
    struct Case {
        HModel model;
        uint32_t kind;
        uint32_t result;
    } cases[] = {
        {Create(Write(Drawable())), 2, 1},
        {Create(Write(Drawable())), 1, 0},
        {Create(Write(two)), 2, 0},
        {Create(Write(none)), 2, 0},
    };
    for (const Case& c : cases) {
        // Values that no success gives, to show that a refused query leaves both outputs
        // untouched.
        Vec3 centre{-1, -1, -1};
        float radius = -1;
        EXPECT_EQ(ModelGetFocusSphere(c.model, c.kind, &centre, &radius), c.result);
        EXPECT_EQ(radius, c.result ? 5.0f : -1.0f);
        // Not being posed, the model reports its own position as the centre, hence x = 1.
        EXPECT_EQ(centre.x, c.result ? 1.0f : -1.0f);
    }
    EXPECT_ASSERT(ModelGetFocusSphere(cases[0].model, 2, nullptr, nullptr), "radius");
}

TEST_F(ModelInstTest, OpacityAndMaterialSets) {
    const std::u16string name = Write(Drawable());
    HModel parent = Create(name);
    HModel child = Create(name);
    ModelLink(parent, 7, child, 0);
    CModel* p = ModelFromHandle(parent);
    CModel* c = ModelFromHandle(child);
    // Setting the value already held is no change and must not mark the colours dirty.
    ModelSetOpacity(parent, 255);
    EXPECT_EQ(p->m_flags & MODEL_FLAG_COLORS_DIRTY, 0u);
    ModelSetOpacity(parent, 0x180);  // the low 8 bits
    EXPECT_EQ(p->m_opacity, 0x80u);
    // The child follows because it was linked with no flags.
    EXPECT_EQ(c->m_opacity, 0x80u);
    EXPECT_EQ(c->m_flags & MODEL_FLAG_COLORS_DIRTY, MODEL_FLAG_COLORS_DIRTY);

    // The material set changes only when the opacity crosses between full and partial. 255 to 200
    // applies set 1, 200 to 100 applies nothing, and 100 to 255 goes back to set 0, which makes
    // two applications in all.
    ModelSetEffectiveOpacity(parent, 200);
    EXPECT_EQ(p->m_materialSet, 1u);
    EXPECT_EQ(p->m_materialApplyCount, 1u);
    EXPECT_EQ(c->m_effectiveOpacity, 200u);
    ModelSetEffectiveOpacity(parent, 100);
    EXPECT_EQ(p->m_effectiveOpacity, 100u);
    EXPECT_EQ(p->m_materialApplyCount, 1u);
    ModelSetEffectiveOpacity(parent, 255);
    EXPECT_EQ(p->m_materialSet, 0u);
    EXPECT_EQ(p->m_materialApplyCount, 2u);
}

TEST_F(ModelInstTest, ImpostorDistance) {
    HModel model = Create(Write(Drawable()));
    CModel* m = ModelFromHandle(model);
    m->m_flags |= MODEL_FLAG_IMPOSTOR;
    // Squaring keeps the sign: -10 is stored as -100, not 100.
    ModelSetImpostorDistance(model, -10.0f);
    EXPECT_EQ(m->m_impostorDistance, -100.0f);
    // Zero asks for the default distance again.
    ModelSetImpostorDistance(model, 0);
    EXPECT_EQ(m->m_impostorDistance, 3000.0f * 3000.0f);
    // Cleared first, so that the check below proves the next call sets it.
    m->m_flags &= ~MODEL_FLAG_TRANSFORM_DIRTY;
    // An infinite distance means never switching, so the impostor flag is dropped as well.
    ModelSetImpostorDistance(model, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(m->m_impostorDistance));
    EXPECT_EQ(m->m_flags & (MODEL_FLAG_IMPOSTOR | MODEL_FLAG_TRANSFORM_DIRTY), MODEL_FLAG_TRANSFORM_DIRTY);
    // Without impostors allowed nothing changes.
    ModelFileWriter w = Drawable();
    // Clears the 0x2 that the drawable's skeleton sets, without which impostors are not allowed
    // and the distance stays infinite.
    w.skeletonFlags = 0;
    HModel plain = Create(Write(w));
    ModelSetImpostorDistance(plain, 5.0f);
    EXPECT_TRUE(std::isinf(ModelFromHandle(plain)->m_impostorDistance));
}

TEST_F(ModelInstTest, Cameras) {
    ModelFileWriter w = Drawable();
    Testing::ModelCameraDesc camera;
    camera.id = 4;
    camera.position[1] = 9;
    camera.fov = 0.5f;
    w.cameras = {camera};
    const std::u16string name = Write(w);
    HModel model = Create(name);
    Vec3 position;
    float orientation[4], fov;
    // The file's one camera has id 4, so asking for 3 gives the defaults, without an error.
    ModelGetCamera(model, 3, &position, orientation, &fov);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(orientation[0], -0.70710677f);
    EXPECT_EQ(orientation[3], 0.70710677f);
    EXPECT_EQ(fov, 1.0f);
    ModelGetCamera(model, 4, &position, orientation, &fov);
    EXPECT_EQ(position.y, 9.0f);
    EXPECT_EQ(fov, 0.5f);

    // The file is gone before the first camera is asked for: a log line, and the defaults.
    const std::u16string gone = Write(Drawable());
    HModel other = Create(gone);
    remove(Testing::Utf8(gone.c_str()).c_str());
    ModelGetCamera(other, 4, &position, orientation, &fov);
    EXPECT_TRUE(m_log.Contains("Model: invalid model file '" + Testing::Utf8(gone.c_str()) + "'"));
    EXPECT_EQ(fov, 1.0f);
}

// The draw model an instance builds, rendered through the recording back end: one geoset draw per
// mesh, and one for the placeholder prism of a model that did not load.
TEST_F(ModelInstTest, RecordedDrawsOfTheBuiltModel) {
    Testing::GrRecorder recorder;
    HGrDevice device = ModelTesting::RecordingDevice(recorder);
    ASSERT_NE(device, nullptr);
    const Vec3 eye{0, 0, -200}, target{0, 0, 0}, up{0, 1, 0};
    const GrRect farRect{-500, -500, 500, 500};
    // The transforms are global and may hold what an earlier test left, so each starts from
    // identity before the camera is applied.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 1000.0f);
    GrTransformIdentity(GR_TRANSFORM_WORLD);

    ModelFileWriter unloaded = Drawable();
    unloaded.sequences.clear();
    struct Case {
        HModel model;
        size_t draws;
    } cases[] = {{Create(Write(Drawable())), 2}, {Create(Write(unloaded)), 1}};
    for (const Case& c : cases) {
        // Counts are per case, so the draws of the model before must go.
        recorder.Clear();
        HGrModel grModel = ModelFromHandle(c.model)->m_grModel;
        GrModelSetFrustumCurrent(grModel);
        GrDeviceRender(device, 1, &grModel, 0);
        // Flushed before counting, so that no draw is still waiting to reach the recorder.
        GrDeviceFlush(device);
        EXPECT_EQ(recorder.OfType(DDI_CMD_BATCH_DRAW_GEOSET).size(), c.draws);
    }
    // Closed here and not by the fixture, so that the models go before the device does; the list
    // is then cleared to prevent a second close.
    for (HModel m : m_models)
        ModelClose(m);
    m_models.clear();
    HandleClose(reinterpret_cast<HandleRec*>(device));
}

TEST_F(ModelInstTest, GeometryFilesOfACompositeKeepLinkedChildren) {
    ModelFileWriter skeleton = Drawable();
    // A skeleton alone, flagged 0x1 as one that takes its geometry from other files.
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;
    const std::u16string skeletonName = Write(skeleton);
    ModelFileWriter part = Drawable();
    part.skeleton = false;
    part.geosets = {ModelTesting::SkinnedMesh(ModelTesting::Triangle(0, 0)),
                    ModelTesting::SkinnedMesh(ModelTesting::Triangle(20, 0))};
    const std::u16string partName = Write(part);
    HModel model = Keep(ModelCreateFromSkeleton(skeletonName.c_str(), Vec3{}));
    CModel* m = ModelFromHandle(model);
    // Until it is given geometry, the composite counts as not loaded, but it can already be a
    // parent.
    EXPECT_EQ(ModelIsLoaded(model), 0u);
    EXPECT_EQ(m->m_flags & MODEL_CREATE_NO_IMPOSTOR, MODEL_CREATE_NO_IMPOSTOR);
    HModel child = Create(Write(Drawable()));
    ModelLink(model, 7, child, 0);

    const char16_t* names[1] = {partName.c_str()};
    // Preset to a value other than 0, so that the 0 found later is known to have been written.
    uint32_t out[1] = {0xFFFFFFFF};
    ModelSetGeometryFiles(model, 1, names, out);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    // The part's two meshes share their material: combined, they are one.
    EXPECT_EQ(m->m_submodelCount, 1u);
    EXPECT_EQ(m->m_tag, 0xE0000000u);  // the composite's geometry has no file name
    EXPECT_EQ(out[0], 0u);
    // Setting geometry rebuilds the model, and the links must survive that: the same child at the
    // same point, still flagged, and its count still 2, so no reference was taken twice or lost.
    ASSERT_NE(m->m_actionPoints[0].children, nullptr);
    EXPECT_EQ((*m->m_actionPoints[0].children)[0], ModelFromHandle(child));
    EXPECT_EQ(ModelFromHandle(child)->m_flags & MODEL_FLAG_LINKED, MODEL_FLAG_LINKED);
    EXPECT_EQ(ModelFromHandle(child)->m_refCount.load(), 2);
    // The part's own data is shared with nobody and goes to the unused list.
    EXPECT_TRUE(ModelIsGeometryLoaded(partName.c_str()));

    // A part with nothing to draw gives the placeholder again; the child stays.
    ModelFileWriter empty = part;
    empty.geosets.clear();
    const std::u16string emptyName = Write(empty);
    names[0] = emptyName.c_str();
    // The results array is optional.
    ModelSetGeometryFiles(model, 1, names, nullptr);
    EXPECT_EQ(ModelIsLoaded(model), 0u);
    EXPECT_EQ(ModelFromHandle(child)->m_flags & MODEL_FLAG_LINKED, MODEL_FLAG_LINKED);
    EXPECT_EQ(m->m_linkedChildCount, 1u);
}

TEST_F(ModelInstTest, EventFiles) {
    ModelFileWriter w = Drawable();
    char16_t a[3], b[3];
    MakeArchiveFilePath(0x1111, a);
    MakeArchiveFilePath(0x2222, b);
    w.soundPaths = {a, b};
    w.soundEvents = 1;
    // In each row the first number picks a sound path and the last is the event id. Event 5 has
    // rows for paths 1, 0 and 9: the first two give 0x2222 and 0x1111 in row order, and 9 is
    // skipped because there are just two paths. Asking for event 9 finds nothing, as 9 occurs only
    // as a path number.
    w.soundRows = {{0, 0, 3}, {1, 0, 5}, {0, 0, 5}, {9, 0, 5}, {1, 0, 8}};
    HModel model = Create(Write(w));
    struct Case {
        uint32_t id;
        std::vector<uint32_t> files;
    } cases[] = {{5, {0x2222, 0x1111}}, {3, {0x1111}}, {4, {}}, {9, {}}, {8, {0x2222}}};
    for (const Case& c : cases) {
        TArray<uint32_t> files;
        ModelGetEventFiles(model, c.id, &files);
        EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()), c.files) << c.id;
    }
    EXPECT_ASSERT(ModelGetEventFiles(model, 5, nullptr), "files");
}

// Vertex formats come from the file: one the draw geosets cannot use leaves the model unloaded
// rather than reaching the graphics core.
TEST_F(ModelInstTest, OddVertexFormatsNeverReachTheCore) {
    // What decides is the lowest bit: 0x9 and 0x3FFF have it and load, while 0x3FFE has every
    // other bit of 0x3FFF and does not.
    for (uint32_t fvf : {0x0u, 0x2u, 0x8u, 0x3FFEu, 0x9u, 0x3FFFu}) {
        ModelFileWriter w = Drawable();
        for (auto& set : w.geosets) {
            set.modelFvf = fvf;
            // Three vertices of the size this format takes, since the indices run from 0 to 2; the
            // format alone is then what can stop the load.
            set.vertices.assign(3 * Testing::ModelFvfBytes(fvf), 0);
        }
        HModel model = Create(Write(w));
        EXPECT_EQ(ModelIsLoaded(model), (fvf & 1) ? 1u : 0u) << std::hex << fvf;
    }
}

// Light records straight from the file: any kind, ranges and intensity make a light.
TEST_F(ModelInstTest, HostileLightRecordsBuild) {
    ModelFileWriter w = Drawable();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, infinite and negative values, together with a kind outside the usual ones, spread over
    // the fields.
    w.lights = {{0, 1, 2, 3, nan, 10, 5, {}},
                {1, 0, 0, 0, -1, inf, -inf, {nan, 0, 0}},
                {7, 255, 255, 255, inf, -5, nan, {}},
                {2, 0, 0, 0, 0, 0, 0, {}}};
    HModel model = Create(Write(w));
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    // No record is dropped, however odd: four in the file, four lights.
    EXPECT_EQ(ModelFromHandle(model)->m_lights.Count(), 4u);
}

TEST_F(ModelInstTest, SkeletonScaleAndAnimationPropertiesAreReadBack) {
    ModelFileWriter w = Drawable();
    HModel unscaled = Create(Write(w));
    EXPECT_EQ(1.0f, ModelGetSkeletonScale(unscaled));  // none stored
    EXPECT_FALSE(ModelTakesGeometryFiles(unscaled));   // a skeleton with sequences of its own
    w.skeletonScale = 0.75f;
    // Added to the flags, so the drawable's own 0x2 stays set.
    w.skeletonFlags |= 0x1;  // composited
    HModel scaled = Create(Write(w));
    EXPECT_EQ(0.75f, ModelGetSkeletonScale(scaled));
    EXPECT_TRUE(ModelTakesGeometryFiles(scaled));

    // A property that was never set reads as 0.
    EXPECT_EQ(0u, ModelGetAnimationProperty(scaled, 0xD0997AE3));
    ModelSetAnimationProperty(scaled, 0xD0997AE3, 1);
    ModelSetAnimationProperty(scaled, 5, 9);
    // A second value for the same key replaces the first, and key 5, set in between, keeps its 9.
    ModelSetAnimationProperty(scaled, 0xD0997AE3, 2);
    EXPECT_EQ(2u, ModelGetAnimationProperty(scaled, 0xD0997AE3));
    EXPECT_EQ(9u, ModelGetAnimationProperty(scaled, 5));
    EXPECT_EQ(0u, ModelGetAnimationProperty(unscaled, 5));  // per instance
}
