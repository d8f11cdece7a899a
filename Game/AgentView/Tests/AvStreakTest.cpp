// Streaks: segments laid in proportion to time and spread along the curve through the last
// samples, the vertex layout read back from the vertex set, fading, slot reuse, the fallback
// sample, and the refusals of bad classes, durations and samples.
#include "Game/AgentView/AvStreak.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Testing/GrRecorder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace AvStreakTestLocal {

namespace {

constexpr float STREAK_FRAME = 1.0f / 30.0f;

class AvStreak : public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        device = GrDeviceCreate(recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        for (HStreak s : handles)
            AvStreakClose(s);
        AvStreakShutdown();
        AvCharPlayWorld::TearDown();
        Testing::GrTransformResetForTest();
        if (device)
            HandleClose(reinterpret_cast<HandleRec*>(device));
    }
    // A model with the two streak points (or only a point of key 0).
    HModel Edged(bool withEdges, const std::string& name = "edged.mdl") {
        Testing::ModelFileWriter w = AvTest::CharModelWriter({{1}});
        if (withEdges)
            w.linkPoints = {{AV_STREAK_LINK_KEY, {0, 0, -20}, 0, 0}, {AV_STREAK_LINK_KEY, {0, 0, -60}, 0, 0}};
        else
            w.linkPoints = {{0, {3, 4, -30}, 0, 0}};
        return Load(WriteModel(name, w));
    }
    HStreak Make(uint32_t streakClass, HModel model, float duration, uint32_t fallback = 1) {
        const HStreak s = AvStreakCreate(streakClass, model, duration, 0, fallback);
        if (s)
            handles.push_back(s);
        return s;
    }
    static AvStreakState State(HStreak s) {
        AvStreakState state{};
        EXPECT_TRUE(AvStreakGetState(s, &state));
        return state;
    }
    static std::vector<AvStreakVertex> Vertices(HStreak s) {
        const AvStreakState state = State(s);
        std::vector<AvStreakVertex> out(state.slots * 6);
        if (state.slots) {
            const auto* v =
                static_cast<const AvStreakVertex*>(GrDynasetLockVertices(state.vertices, state.slots * 6));
            std::copy(v, v + out.size(), out.begin());
            GrDynasetUnlockVertices(state.vertices, Vec3{0, 0, 0}, Vec3{1, 1, 1});
        }
        return out;
    }
    bool Frame(float elapsed = STREAK_FRAME) {
        TArray<HGrModel> list;
        return AvStreakUpdateAll(elapsed, &list);
    }
    static Vec3 Sample(HModel model, uint32_t which) {
        Vec3 points[2];
        EXPECT_TRUE(AvGetLinkPoints(model, AV_STREAK_LINK_KEY, 2, points));
        return points[which];
    }
    std::vector<HStreak> handles;
    Testing::GrRecorder recorder;
    HGrDevice device = nullptr;
};

TEST_F(AvStreak, SegmentsAreLaidInProportionToTheTimePassed) {
    const HStreak s = Make(9, Edged(true), 0.5f);  // 128 segments in 0.5 s
    ASSERT_TRUE(s);
    const uint32_t expected[] = {8, 17, 25, 34};
    for (const uint32_t laid : expected) {
        EXPECT_TRUE(Frame());
        EXPECT_EQ(laid, State(s).laid);
    }
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(128u, State(s).laid);
    Frame();
    EXPECT_EQ(128u, State(s).laid);
}

TEST_F(AvStreak, SegmentsJoinEndToEndFromTheCreationSample) {
    HModel model = Edged(true);
    const HStreak s = Make(9, model, 0.5f);
    const Vec3 a0 = Sample(model, 0), b0 = Sample(model, 1);
    ModelSetPosition(model, Vec3{80, 0, 0}, Vec3{1, 0, 0});
    const Vec3 a1 = Sample(model, 0), b1 = Sample(model, 1);
    ASSERT_NE(a0.x, a1.x);
    Frame();  // 8 segments at t = 1/8 .. 1
    const std::vector<AvStreakVertex> v = Vertices(s);
    ASSERT_EQ(48u, v.size());
    // The first starts at the creation sample with the full alpha on both ends.
    EXPECT_EQ(b0.x, v[0].position.x);
    EXPECT_EQ(a0.z, v[1].position.z);
    EXPECT_EQ(200u, v[0].colour >> 24);
    EXPECT_EQ(200u, v[1].colour >> 24);
    for (uint32_t seg = 0; seg < 8; ++seg) {
        const AvStreakVertex* q = &v[6 * seg];
        EXPECT_FLOAT_EQ(0.1f * float(seg), q[0].u);
        EXPECT_FLOAT_EQ(0.1f * float(seg + 1), q[2].u);
        EXPECT_EQ((std::vector<float>{0, 1, 1, 0, 1, 0}),
                  (std::vector<float>{q[0].v, q[1].v, q[2].v, q[3].v, q[4].v, q[5].v}));
        EXPECT_EQ(q[0].position.x, q[3].position.x);
        EXPECT_EQ(q[2].position.x, q[4].position.x);
        if (seg) {  // each starts where the one before ended
            EXPECT_EQ(q[-6 + 4].position.x, q[1].position.x);
            EXPECT_EQ(q[-6 + 5].position.x, q[0].position.x);
        }
        // Along the curve from the last sample to the new one.
        Vec3 expectA;
        MathCubicBlend(float(seg + 1) / 8.0f, a0, a0, a1, &expectA);
        EXPECT_NEAR(expectA.x, q[2].position.x, 1e-4f);
    }
    // The batch's last segment ends at the sample itself.
    EXPECT_EQ(a1.x, v[42 + 2].position.x);
    EXPECT_EQ(b1.x, v[42 + 5].position.x);
    EXPECT_EQ(b1.z, v[42 + 5].position.z);
}

TEST_F(AvStreak, AFastClassFadesElevenAFrameAndEndsAfterThree) {
    const HStreak s = Make(1, Edged(true), 0.001f);  // every segment in the first frame
    Frame();
    ASSERT_EQ(128u, State(s).laid);
    std::vector<uint32_t> alphas;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i < 2, Frame());
        if (i < 2)
            alphas.push_back(Vertices(s)[5].colour >> 24);
    }
    EXPECT_EQ((std::vector<uint32_t>{21, 10}), alphas);
    AvStreakClose(s);
    handles.clear();
    EXPECT_EQ(0u, AvStreakCount());
}

TEST_F(AvStreak, FadedSlotsAreReusedBeforeTheSetGrows) {
    const HStreak s = Make(1, Edged(true), 1.0f);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(128u, State(s).laid);
    EXPECT_LT(State(s).slots, 24u);
}

TEST_F(AvStreak, AModelWithoutItsEdgesTrailsAroundLinkPointZeroOnlyWithFallback) {
    HModel model = Edged(false);
    EXPECT_FALSE(Make(9, model, 0.5f, 0));
    const HStreak s = Make(9, model, 0.5f, 1);
    ASSERT_TRUE(s);
    Frame();
    const std::vector<AvStreakVertex> v = Vertices(s);
    Vec3 o;
    ASSERT_TRUE(AvGetLinkPoint(model, 0, &o));
    EXPECT_EQ(o.z + 5, v[0].position.z);  // B
    EXPECT_EQ(o.z - 5, v[1].position.z);  // A
    EXPECT_EQ(o.x, v[1].position.x);
}

TEST_F(AvStreak, BadClassesDurationsAndModelsGiveNoStreak) {
    HModel model = Edged(true);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float duration : {0.0f, -1.0f, 60.0f, 61.0f, inf, std::nanf("")})
        EXPECT_FALSE(Make(9, model, duration)) << duration;
    EXPECT_FALSE(Make(0, model, 1.0f));  // the class without segments
    EXPECT_FALSE(Make(22, model, 1.0f));
    EXPECT_FALSE(Make(200, model, 1.0f));
    EXPECT_FALSE(Make(9, nullptr, 1.0f));
    EXPECT_EQ(0u, AvStreakCount());
    EXPECT_TRUE(Make(9, model, 59.5f));
}

TEST_F(AvStreak, TheLayerHooksStartAProjectileTrailWithoutAHandle) {
    AvHooks h{};
    AvStreakSetViewHooks(&h);
    h.AvStreakCreate(9, Edged(true), 0.5f, 1);
    EXPECT_EQ(1u, AvStreakCount());
    TArray<HGrModel> list;
    EXPECT_EQ(1u, h.AvStreakUpdateAll(STREAK_FRAME, &list));
    EXPECT_EQ(1u, list.Count());
}

}  // namespace

}  // namespace AvStreakTestLocal

namespace AvStreakTestLocal {

namespace {

// A weapon's trail whose model is rebuilt mid-swing, its new geometry not yet there: the model
// has neither its streak points nor a link point 0 for the time being, and the trail ends as for
// an unusable sample instead of failing.
TEST_F(AvStreak, ATrailWhoseModelLostItsPointsEndsAsForAnUnusableSample) {
    Testing::ModelFileWriter skeleton = AvTest::CharModelWriter({{1}});
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;
    skeleton.linkPoints = {{AV_STREAK_LINK_KEY, {0, 0, -20}, 0, 0}, {AV_STREAK_LINK_KEY, {0, 0, -60}, 0, 0}};
    const std::u16string skeletonName = WriteModel("blade.mdl", skeleton);
    // The part: one triangle in the layout composited parts carry (position, group word, normal,
    // one texture coordinate set).
    Testing::ModelFileWriter part = AvTest::CharModelWriter({{1}});
    part.skeleton = false;
    struct PartVertex {
        float position[3];
        uint32_t group;
        float normal[3];
        float uv[2];
    };
    const PartVertex triangle[3] = {{{0, 0, 0}, 0, {0, 0, 1}, {0, 0}},
                                    {{10, 0, 0}, 0, {0, 0, 1}, {1, 0}},
                                    {{0, 10, 0}, 0, {0, 0, 1}, {0, 1}}};
    Testing::ModelGeosetDesc mesh;
    mesh.modelFvf = 0x17;
    mesh.vertices.resize(sizeof triangle);
    std::memcpy(mesh.vertices.data(), triangle, sizeof triangle);
    mesh.indices[0] = {0, 1, 2};
    mesh.indices[1] = mesh.indices[2] = mesh.indices[0];
    mesh.groupSizes = {1};
    mesh.transforms = {0};
    part.geosets = {mesh};
    const std::u16string partName = WriteModel("blade-part.mdl", part);
    const std::u16string absentName = partName.substr(0, partName.rfind(u'/') + 1) + u"absent.mdl";

    HModel model = ModelCreateFromSkeleton(skeletonName.c_str(), Vec3{0, 0, 0});
    ASSERT_NE(model, nullptr);
    m_models.push_back(model);
    const char16_t* names[1] = {partName.c_str()};
    ModelSetGeometryFiles(model, 1, names, nullptr);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    Vec3 points[2];
    ASSERT_TRUE(AvGetLinkPoints(model, AV_STREAK_LINK_KEY, 2, points));

    const HStreak s = Make(9, model, 0.5f, 0);  // a weapon trail: no fallback point
    ASSERT_TRUE(s);
    EXPECT_TRUE(Frame());
    const uint32_t laid = State(s).laid;
    EXPECT_GT(laid, 0u);

    names[0] = absentName.c_str();
    ModelSetGeometryFiles(model, 1, names, nullptr);
    Vec3 o;
    ASSERT_FALSE(AvGetLinkPoints(model, AV_STREAK_LINK_KEY, 2, points));
    ASSERT_FALSE(AvGetLinkPoint(model, 0, &o));
    // The next frame that wants a segment ends the trail: it leaves the drawn list with nothing
    // more laid, while its handle stays good until closed.
    EXPECT_FALSE(Frame());
    EXPECT_EQ(AvStreakCount(), 0u);
    EXPECT_EQ(State(s).laid, laid);
}

}  // namespace

}  // namespace AvStreakTestLocal
