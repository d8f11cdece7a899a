// Skeleton pose: every matrix slot against a parent-pointer evaluation of the same tracks in double
// precision, with pop counts above 1, blends, stacked deformers, slot-less bones and link points.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using Testing::ModelFileWriter;

namespace {

struct KeySet {
    std::vector<int32_t> times;
    std::vector<double> values;  // n per key
};

struct TestBone {
    int parent;  // -1 for a root
    uint32_t flags;
    Eigen::Vector3d rest;
    KeySet tracks[3];  // position, rotation, scale
};

template <typename T>
void Put(std::vector<uint8_t>* out, T v) {
    const size_t at = out->size();
    out->resize(at + sizeof v);
    memcpy(out->data() + at, &v, sizeof v);
}

constexpr int WIDTH[3] = {3, 4, 3};

std::vector<TestBone> MakeBones(std::mt19937& rng, const std::vector<int>& parents) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::normal_distribution<double> n;
    std::vector<TestBone> bones;
    for (size_t i = 0; i < parents.size(); ++i) {
        TestBone b{parents[i], 0, Eigen::Vector3d(2 * u(rng), 2 * u(rng), 2 * u(rng)), {}};
        for (int k = 0; k < 3; ++k) {
            // Some bones go without one track or another.
            if ((i + k) % 4 == 3)
                continue;
            const int keys = 2 + int(i + k) % 3;
            int32_t t = -20000 + int32_t(i) * 3000;
            for (int key = 0; key < keys; ++key) {
                b.tracks[k].times.push_back(t);
                t += 15000 + key * 7000;
                if (k == 1) {
                    Eigen::Quaterniond q(n(rng), n(rng), n(rng), n(rng));
                    q.normalize();
                    for (double c : {q.x(), q.y(), q.z(), q.w()})
                        b.tracks[k].values.push_back(c);
                } else {
                    for (int c = 0; c < 3; ++c)
                        b.tracks[k].values.push_back(k == 2 ? 1 + 0.4 * u(rng) : u(rng));
                }
            }
        }
        bones.push_back(b);
    }
    return bones;
}

// Pop counts from the parents, as a depth-first list keeps them.
std::vector<uint8_t> Pack(std::vector<TestBone>& bones) {
    std::vector<int> stack;
    for (size_t i = 0; i < bones.size(); ++i) {
        uint32_t pops = 0;
        while (!stack.empty() && stack.back() != bones[i].parent) {
            stack.pop_back();
            ++pops;
        }
        bones[i].flags |= pops;
        stack.push_back(int(i));
    }
    std::vector<uint8_t> out;
    for (const TestBone& b : bones) {
        for (int c = 0; c < 3; ++c)
            Put(&out, float(b.rest[c]));
        Put(&out, b.flags);
    }
    for (const TestBone& b : bones) {
        for (int k = 0; k < 3; ++k)
            Put(&out, uint16_t(b.tracks[k].times.size()));
        for (int k = 0; k < 3; ++k) {
            for (int32_t t : b.tracks[k].times)
                Put(&out, t);
            for (double v : b.tracks[k].values)
                Put(&out, float(v));
        }
    }
    return out;
}

// A track's value at t in double precision; rotations blend the short way round and normalise.
Eigen::VectorXd Value(const KeySet& s, int k, int32_t t) {
    const int n = WIDTH[k];
    const size_t count = s.times.size();
    size_t lo = 0;
    double f = 0;
    if (t <= s.times[0]) {
        lo = 0;
    } else if (t >= s.times[count - 1]) {
        lo = count - 2;
        f = 1;
    } else {
        while (!(s.times[lo] <= t && t < s.times[lo + 1]))
            ++lo;
        f = double(t - s.times[lo]) / double(s.times[lo + 1] - s.times[lo]);
    }
    Eigen::VectorXd a = Eigen::Map<const Eigen::VectorXd>(&s.values[lo * n], n);
    Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(&s.values[(lo + 1) * n], n);
    if (k == 1 && a.dot(b) < 0)
        b = -b;
    Eigen::VectorXd r = (1 - f) * a + f * b;
    return k == 1 ? Eigen::VectorXd(r.normalized()) : r;
}

Eigen::Matrix4d Rotation(const Eigen::VectorXd& q) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // The rows of a rotation key are the transpose of the quaternion's matrix.
    m.block<3, 3>(0, 0) = Eigen::Quaterniond(q[3], q[0], q[1], q[2]).toRotationMatrix().transpose();
    return m;
}

Eigen::Matrix4d Translation(const Eigen::Vector3d& p) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 1>(0, 3) = p;
    return m;
}

// The local transform of a bone blending its tracks at ta and tb with weight f.
Eigen::Matrix4d Local(const TestBone& b, int32_t ta, int32_t tb, double f) {
    Eigen::Vector3d pos = b.rest;
    if (!b.tracks[0].times.empty())
        pos += (1 - f) * Value(b.tracks[0], 0, ta) + f * Value(b.tracks[0], 0, tb);
    Eigen::Matrix4d m = Translation(pos);
    if (!b.tracks[1].times.empty()) {
        Eigen::VectorXd qa = Value(b.tracks[1], 1, ta), qb = Value(b.tracks[1], 1, tb);
        if (qa.dot(qb) < 0)
            qb = -qb;
        m = m * Rotation(((1 - f) * qa + f * qb).normalized());
    }
    if (!b.tracks[2].times.empty()) {
        const Eigen::Vector3d s = (1 - f) * Value(b.tracks[2], 2, ta) + f * Value(b.tracks[2], 2, tb);
        m = m * Eigen::Vector4d(s[0], s[1], s[2], 1).asDiagonal();
    }
    return m;
}

Eigen::Matrix4d FromGr(const GrMatrix& g) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = g.m[r][c];
    return m;
}

HGrMaterial PlainMaterial() {
    static uint8_t pixels[4 * 4 * 4] = {};
    uint8_t* levels[1] = {pixels};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t op = 0, texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 1);
    HandleClose(reinterpret_cast<HandleRec*>(texture));
    return material;
}

}  // namespace

TEST_F(ModelInstTest, PoseMatchesAParentPointerEvaluation) {
    // Bone 3 climbs one level, bone 4 two, bone 6 three; bone 3 has no slot; bone 2 carries the
    // three link points.
    const std::vector<int> parents = {-1, 0, 1, 1, 0, 4, -1, 6};
    std::mt19937 rng(5);
    std::vector<TestBone> bones = MakeBones(rng, parents);
    bones[3].flags |= 0x10000000;
    bones[2].flags |= 3 << 8;
    const std::vector<uint8_t> packed = Pack(bones);
    ASSERT_EQ(bones[4].flags & 0xFF, 2u);
    ASSERT_EQ(bones[6].flags & 0xFF, 3u);

    ModelFileWriter w = Drawable();
    w.sequences = {{0, 11, -20000, 60000}};
    w.bones.resize(bones.size());
    w.linkPoints[0].position[0] = 1.5f;
    w.linkPoints[1].position[2] = -2.0f;
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    CModelSkeleton* s = m->m_skel;
    ASSERT_EQ(s->m_boneCount, bones.size());
    s->m_bones.SetCount(0);
    s->m_bones.Append(packed.data(), uint32_t(packed.size()));

    // A draw model with a slot for each bone that has one.
    HGrMaterial material = PlainMaterial();
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, uint32_t(bones.size()) - 2);
    HGrGeoset geometry = reinterpret_cast<HGrGeoset>(dynaset);
    HGrModel drawModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HGrModel own = m->m_grModel;
    m->m_grModel = drawModel;

    Eigen::Matrix4d placement = Translation(Eigen::Vector3d(3, -4, 5)) *
                                Rotation(Eigen::Vector4d(0.1, 0.7, -0.2, 0.6).normalized()) *
                                Eigen::Vector4d(2, 2, 2, 1).asDiagonal().toDenseMatrix();
    GrMatrix place;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            place.m[r][c] = float(placement(r, c));
    place.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    placement = FromGr(place);

    struct Case {
        int32_t ta, tb;
        float w;
        bool deformers;
        float layerWeight;  // set on the row's deformers when not negative
    };
    for (const Case& c :
         {Case{-30000, 0, 0, false, -1}, Case{12345, 0, 0, false, -1}, Case{70000, 0, 0, false, -1},
          Case{8000, 31000, 0.3f, false, -1}, Case{8000, 31000, 0.3f, true, -1},
          Case{8000, 31000, 0.3f, true, 0}, Case{8000, 31000, 0.3f, true, 1}}) {
        m->m_seqTime = c.ta;
        m->m_seq2 = ModelSeqState{0, c.tb, 0};
        m->m_deformers.SetCount(0);
        if (c.deformers) {
            m->m_deformers.Add(ModelDeformer{0, 40000, 0, 4, 0.25f});
            m->m_deformers.Add(ModelDeformer{0, -5000, 0, 4, 0.5f});
            m->m_deformers.Add(ModelDeformer{0, 20000, 0, 7, 1.0f});
            // A weighted layer: 0 leaves the bones their pose, 1 gives them the layer's.
            if (c.layerWeight >= 0) {
                ModelSetDeformerWeight(model, 11, c.layerWeight);
                for (const ModelDeformer& d : m->m_deformers)
                    ASSERT_EQ(d.weight, c.layerWeight);
            }
        }
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoad(GR_TRANSFORM_WORLD, &place);
        ASSERT_TRUE(ModelPoseSkeleton(m, c.w));
        EXPECT_TRUE((FromGr(*GrTransformGet(GR_TRANSFORM_WORLD)) - placement).isZero(1e-6));

        std::vector<Eigen::Matrix4d> world(bones.size());
        std::vector<Eigen::Vector3d> points;
        uint32_t slot = 0;
        for (size_t i = 0; i < bones.size(); ++i) {
            const TestBone& b = bones[i];
            Eigen::Matrix4d t = b.parent < 0 ? placement : world[size_t(b.parent)];
            bool deformed = false;
            for (const ModelDeformer& d : m->m_deformers)
                if (d.index == i) {
                    t = t * Local(b, c.ta, d.time, d.weight);
                    deformed = true;
                }
            if (!deformed)
                t = t * Local(b, c.ta, c.tb, c.w);
            if (i == 2)
                for (uint32_t k = 0; k < 3; ++k) {
                    Eigen::Vector4d local(0, 0, 0, 1);
                    for (int a = 0; a < 3; ++a)
                        local[a] = w.linkPoints[k].position[a];
                    points.push_back((t * local).head<3>());
                }
            world[i] = t * Translation(-b.rest);
            if (b.flags & 0x10000000)
                continue;
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrModelGetTransform(drawModel, slot++);
            const Eigen::Matrix4d got = FromGr(*GrTransformGet(GR_TRANSFORM_WORLD));
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            // Single precision: 1e-4 of the matrix's own size.
            const double size = std::max(1.0, world[i].cwiseAbs().maxCoeff());
            EXPECT_TRUE((got - world[i]).cwiseAbs().maxCoeff() < 1e-4 * size)
                << "bone " << i << " at " << c.ta << "\n"
                << got << "\n\n"
                << world[i];
        }
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_LT((Eigen::Vector3d(m->m_actionPoints[k].position.x, m->m_actionPoints[k].position.y,
                                       m->m_actionPoints[k].position.z) -
                       points[k])
                          .cwiseAbs()
                          .maxCoeff(),
                      1e-4);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    m->m_grModel = own;
    for (HandleRec* h : {reinterpret_cast<HandleRec*>(drawModel), reinterpret_cast<HandleRec*>(dynaset),
                         reinterpret_cast<HandleRec*>(material)})
        HandleClose(h);
}

TEST_F(ModelInstTest, APoseWithoutItsAnimationSetOrWithUnsoundBonesIsRefused) {
    ModelFileWriter w = Drawable();
    w.sequences = {{0, 11, 0, 60000}};
    w.bones.resize(2);
    w.bones[1].flags = 0x10000000;  // the drawing has one slot
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    m->m_skel->m_sequences[0].lineage = 3;  // no such animation set
    EXPECT_FALSE(ModelPoseSkeleton(m, 0));
    m->m_skel->m_sequences[0].lineage = 0;
    EXPECT_TRUE(ModelPoseSkeleton(m, 0));
    // A bone that climbs past the root stops the walk; the stack is left as it was.
    uint32_t flags = 1;
    memcpy(m->m_skel->m_bones.Ptr() + 12, &flags, 4);
    const GrMatrix before = *GrTransformGet(GR_TRANSFORM_WORLD);
    EXPECT_TRUE(ModelPoseSkeleton(m, 0));
    EXPECT_EQ(memcmp(&before, GrTransformGet(GR_TRANSFORM_WORLD), sizeof before), 0);
    // Blocks cut short: refused.
    m->m_skel->m_bones.SetCount(m->m_skel->m_bones.Count() - 2);
    EXPECT_FALSE(ModelPoseSkeleton(m, 0));
}

// A linked child's scale stays its own: the second child starts from the parent's placement.
TEST_F(ModelInstTest, AStepHandsOverItsModelsAndKeepsChildrenApart) {
    ModelSetMaterialsImmediate(true);
    HModel parent = Create(Write(Drawable()));
    HModel first = Create(Write(Drawable()));
    HModel second = Create(Write(Drawable()));
    ModelLink(parent, 7, first, 0);
    ModelLink(parent, 7, second, 0);
    CModel* p = ModelFromHandle(parent);
    CModel* a = ModelFromHandle(first);
    CModel* b = ModelFromHandle(second);
    a->m_scale = 2;
    for (ModelActionPoint& point : p->m_actionPoints)
        point.active = 1;
    p->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    a->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    b->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;

    TArray<HGrModel> list;
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelAnimate(parent, 0.01f, &list, 0);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[0], p->m_grModel);
    EXPECT_EQ(list[1], a->m_grModel);
    EXPECT_EQ(list[2], b->m_grModel);
    EXPECT_TRUE(p->m_flags & MODEL_FLAG_POSED);
    GrMatrix entries[2];
    for (int k = 0; k < 2; ++k) {
        GrModelGetTransform(k ? b->m_grModel : p->m_grModel, 0);
        entries[k] = *GrTransformGet(GR_TRANSFORM_WORLD);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(entries[1].m[r][c], entries[0].m[r][c]) << r << c;
    EXPECT_EQ(entries[0].m[0][3], 1.0f);  // the parent's position
    EXPECT_EQ(entries[0].m[2][3], 3.0f);
    // The next step hands the same models over; with step flag 0x8 a model is animated but not
    // handed over.
    list.SetCount(0);
    ModelAnimate(parent, 0.01f, &list, 0);
    EXPECT_EQ(list.Count(), 3u);
    list.SetCount(0);
    p->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    ModelAnimate(parent, 0.01f, &list, 0x8);
    EXPECT_EQ(list.Count(), 0u);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ModelSetMaterialsImmediate(false);
}

TEST_F(ModelInstTest, PlacementRowsAndTheirChecks) {
    float r[3][4];
    ModelBuildAxes(Vec3{1, 2, 3}, Vec3{0, 1, 0}, Vec3{0, 0, -1}, 1, r[0], r[1], r[2]);
    const float identity[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r[i][j] + 0.0f, identity[i][j]) << i << j;
    // Forward +x, up +z: R = F x U = (0, -1, 0); rotation entries scale, translations do not.
    ModelBuildAxes(Vec3{1, 2, 3}, Vec3{1, 0, 0}, Vec3{0, 0, 1}, 2, r[0], r[1], r[2]);
    const float turned[3][4] = {{0, -2, 0, 1}, {-2, 0, 0, 2}, {0, 0, -2, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r[i][j] + 0.0f, turned[i][j]) << i << j;

    HModel model = Create(Write(Drawable()));
    CModel* m = ModelFromHandle(model);
    ModelSetPosition(model, Vec3{4, 5, 6}, Vec3{1, 0, 0}, Vec3{0, 0, 3});
    EXPECT_EQ(m_log.Count(2), 1u);
    EXPECT_EQ(m->m_forward.y, 1.0f);  // both fall back
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_ORIENTED);
    ModelSetTranslation(model, Vec3{7, 8, 9});
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_ORIENTED);
    EXPECT_EQ(m->m_position.z, 9.0f);
    ModelSetScale(model, 2.5f);
    EXPECT_EQ(ModelGetScale(model), 2.5f);
    EXPECT_ASSERT(ModelSetScale(model, 0), "scale>0");
    EXPECT_ASSERT(ModelSetScale(model, 10000), "scale<10000.0f");
}

TEST_F(ModelInstTest, DetailFollowsTheDistanceToTheEye) {
    ModelFileWriter w = Drawable();
    w.cylinders[0] = {0, 36, 72, 0};  // size max(72 - 0, 2 x 36)
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ModelViewPush();
    struct Case {
        float distance;
        uint32_t level;
    };
    // A model of size 72: the bounds lie at 500 and 1250 units.
    for (const Case& c :
         {Case{0, 1}, Case{499, 1}, Case{500, 2}, Case{1249, 2}, Case{1250, 4}, Case{5000, 4}}) {
        ModelSetView(m->m_position.x + c.distance, m->m_position.y, m->m_position.z, -1, 0, 0);
        ModelChooseDetail(m, 0);
        EXPECT_EQ(m->m_animWord & 0x7, c.level) << c.distance;
    }
    ModelChooseDetail(m, 0x2);  // kept
    EXPECT_EQ(m->m_animWord & 0x7, 4u);
    ModelForceFullDetail(true);
    ModelChooseDetail(m, 0);
    EXPECT_EQ(m->m_animWord & 0x7, 1u);
    ModelForceFullDetail(false);
    // Step flag 0x4 hides the second group, 0x10 (or stopped emitters) the geometry, until a step
    // without them.
    const struct {
        uint32_t stepFlags, modelFlags, hidden;
    } hiding[] = {
        {0x4, 0, 0x40}, {0, 0, 0}, {0x10, 0, 0x80}, {0x14, 0, 0xC0}, {0, MODEL_FLAG_EMITTERS_STOPPED, 0x80}};
    for (const auto& c : hiding) {
        m->m_flags = (m->m_flags & ~MODEL_FLAG_EMITTERS_STOPPED) | c.modelFlags;
        ModelChooseDetail(m, c.stepFlags);
        EXPECT_EQ(m->m_animWord & 0xC0, c.hidden) << c.stepFlags;
    }
    m->m_flags &= ~MODEL_FLAG_EMITTERS_STOPPED;
    // The stack holds at most nine views and never loses its base.
    for (int i = 0; i < 7; ++i)
        ModelViewPush();
    EXPECT_ASSERT(ModelViewPush(), "s_modelView.Count()<MODEL_VIEW_ABUSE");
    for (int i = 0; i < 8; ++i)
        ModelViewPop();
    EXPECT_ASSERT(ModelViewPop(), "s_modelView.Count()");
}

// A bone that faces the viewer keeps its translation and takes the view's facing rotation (or,
// facing about the vertical only, the upright one) in place of its own.
TEST_F(ModelInstTest, FacingBonesTurnToTheView) {
    for (const uint32_t flag : {0x40000000u, 0x80000000u}) {
        ModelFileWriter w = Drawable();
        w.bones[0].rest[0] = 2;
        w.bones[0].flags = flag;
        HModel model = Create(Write(w));
        CModel* m = ModelFromHandle(model);
        ModelSetView(0, 0, 0, 0.6f, 0.8f, -0.3f);
        const ModelView& view = ModelGetView();
        const float(*rows)[4] = flag == 0x40000000u ? view.facing : view.upright;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // A placement turned about the vertical, which the bone must not keep.
        const float c = 0.6f, sn = 0.8f;
        const float turn[3][4] = {{c, -sn, 0, 0}, {sn, c, 0, 0}, {0, 0, 1, 0}};
        GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, turn[0], turn[1], turn[2]);
        ASSERT_TRUE(ModelPoseSkeleton(m, 0));
        GrModelGetTransform(m->m_grModel, 0);
        const GrMatrix slot = *GrTransformGet(GR_TRANSFORM_WORLD);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // Slot = placement x T(rest), its rotation replaced by the view's, x T(-rest): the rest goes
        // out through the view's rotation. The axis lengths kept come from the core's table square
        // root, within 1%.
        const float placed[3] = {2 * c, 2 * sn, 0};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(slot.m[r][k], rows[r][k], 1e-2) << flag << " " << r << k;
            EXPECT_NEAR(slot.m[r][3], placed[r] - 2.0f * rows[r][0], 2e-2) << flag << " " << r;
        }
    }
}

namespace {

// Bones of every kind the common pose takes: any mix of the three tracks, keys shared by the
// three or not, rotations with zero and negative-zero terms, uniform and non-uniform scales,
// slot-less bones, and roots and climbs of several levels. With oneClock every keyed bone keys its
// three tracks at the same four times (some bones keyless), and with oneClock 2 the last bone's times
// are moved, so that the skeleton no longer shares one clock.
std::vector<TestBone> AnyPlainBones(std::mt19937& rng, uint32_t count, int oneClock = 0) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> pick(0, 11);
    std::vector<TestBone> bones;
    std::vector<int> chain;  // the previous bone and its ancestors
    for (uint32_t i = 0; i < count; ++i) {
        // Deep enough to stack many levels, never past the pose's limit.
        const int climb = chain.size() < 12 && pick(rng) % 4 ? 0 : int(pick(rng)) % int(chain.size() + 1);
        chain.resize(chain.size() - size_t(climb));
        TestBone b{chain.empty() ? -1 : chain.back(),
                   pick(rng) == 0 ? 0x10000000u : 0u,
                   Eigen::Vector3d(u(rng), u(rng), u(rng)),
                   {}};
        chain.push_back(int(i));
        const bool shared = oneClock || pick(rng) % 2;
        const int sharedKeys = oneClock ? 4 : 2 + pick(rng) % 3;
        const bool keyless = oneClock && pick(rng) == 0;
        const int32_t moved = oneClock == 2 && i + 1 == count ? 500 : 0;
        for (int k = 0; k < 3; ++k) {
            if (keyless || (!oneClock && pick(rng) < 3))
                continue;
            const int keys = shared ? sharedKeys : 2 + pick(rng) % 3;
            for (int key = 0; key < keys; ++key) {
                b.tracks[k].times.push_back(int32_t(key * 10000 + (shared ? 0 : k * 1000) + moved));
                if (k == 1) {
                    double q[4] = {u(rng), u(rng), u(rng), u(rng) + 2};
                    if (pick(rng) < 3)
                        q[pick(rng) % 3] = pick(rng) % 2 ? 0.0 : -0.0;
                    for (double c : q)
                        b.tracks[k].values.push_back(c);
                } else if (k == 2) {
                    const double s = 1 + 0.4 * u(rng);
                    for (int c = 0; c < 3; ++c)
                        b.tracks[k].values.push_back(pick(rng) < 4 ? s : 1 + 0.4 * u(rng));
                } else {
                    for (int c = 0; c < 3; ++c)
                        b.tracks[k].values.push_back(u(rng));
                }
            }
        }
        bones.push_back(b);
    }
    return bones;
}

}  // namespace

TEST_F(ModelInstTest, TheCommonPoseGivesEverySlotTheWalksMatrixBitForBit) {
    std::mt19937 rng(92);
    // Skeletons 12 to 17 key every bone on one clock (odd ones all but the last bone).
    for (int skeleton = 0; skeleton < 18; ++skeleton) {
        SCOPED_TRACE(skeleton);
        std::vector<TestBone> bones = AnyPlainBones(rng, 30, skeleton < 12 ? 0 : 1 + skeleton % 2);
        const std::vector<uint8_t> packed = Pack(bones);
        uint32_t slots = 0;
        for (const TestBone& b : bones)
            slots += !(b.flags & 0x10000000);
        CModel* m = WithPackedBones(packed, bones.size());
        HGrMaterial material = PlainMaterial();
        HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, std::max(slots, 1u) - 1);
        HGrGeoset geometry = reinterpret_cast<HGrGeoset>(dynaset);
        HGrModel drawModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HGrModel own = m->m_grModel;
        m->m_grModel = drawModel;

        GrMatrix place;
        std::uniform_real_distribution<float> u(-2, 2);
        for (auto& row : place.m)
            for (float& v : row)
                v = u(rng);
        place.m[1][2] = -0.0f;
        place.flags = uint32_t(skeleton) & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
        for (int32_t t : {-5000, 0, 7321, 10000, 25555, 40000, 99999}) {
            SCOPED_TRACE(t);
            m->m_seqTime = t;
            std::vector<GrMatrix> poses[2];
            for (bool walk : {true, false}) {
                ModelPoseWalkAlwaysForTest(walk);
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformLoad(GR_TRANSFORM_WORLD, &place);
                uint32_t room[2], roomAfter[2];
                GrTransformGetRoom(GR_TRANSFORM_WORLD, &room[0], &room[1]);
                ASSERT_TRUE(ModelPoseSkeleton(m, 0));
                GrTransformGetRoom(GR_TRANSFORM_WORLD, &roomAfter[0], &roomAfter[1]);
                EXPECT_EQ(memcmp(&place, GrTransformGet(GR_TRANSFORM_WORLD), sizeof place), 0);
                EXPECT_TRUE(room[0] == roomAfter[0] && room[1] == roomAfter[1]);
                for (uint32_t slot = 0; slot < slots; ++slot) {
                    GrModelGetTransform(drawModel, slot);
                    poses[walk].push_back(*GrTransformGet(GR_TRANSFORM_WORLD));
                }
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
            }
            ModelPoseWalkAlwaysForTest(false);
            ASSERT_EQ(poses[0].size(), poses[1].size());
            for (size_t slot = 0; slot < poses[0].size(); ++slot)
                EXPECT_EQ(memcmp(&poses[0][slot], &poses[1][slot], sizeof(GrMatrix)), 0) << "slot " << slot;
        }
        m->m_grModel = own;
        for (HandleRec* h : {reinterpret_cast<HandleRec*>(drawModel), reinterpret_cast<HandleRec*>(dynaset),
                             reinterpret_cast<HandleRec*>(material)})
            HandleClose(h);
    }
}

// The common pose works on its own copy of the levels, but only where the world transform itself
// would have held the walk: with too few levels left it meets the stack's check all the same.
TEST_F(ModelInstTest, TheCommonPoseMeetsTheStacksLimitsAsTheWalkDoes) {
    std::vector<TestBone> bones;
    for (int i = 0; i < 20; ++i)
        bones.push_back(TestBone{i - 1, 0, Eigen::Vector3d(1, 0, 0), {}});
    const std::vector<uint8_t> packed = Pack(bones);
    CModel* m = WithPackedBones(packed, bones.size());
    HGrModel own = m->m_grModel;
    m->m_grModel = nullptr;
    // The walk of twenty levels needs twenty more pushes than the stack holds when it starts.
    for (uint32_t room : {20u, 19u}) {
        SCOPED_TRACE(room);
        uint32_t pushes, slots, extra = 0;
        for (GrTransformGetRoom(GR_TRANSFORM_WORLD, &pushes, &slots); pushes > room; --pushes, ++extra)
            GrTransformPush(GR_TRANSFORM_WORLD);
        if (room == 20) {
            EXPECT_TRUE(ModelPoseSkeleton(m, 0));
        } else {
            EXPECT_ASSERT(ModelPoseSkeleton(m, 0), "m_pushIndex != PUSH_COUNT");
            GrTransformPop(GR_TRANSFORM_WORLD, 19);  // the levels the walk had pushed
        }
        GrTransformGetRoom(GR_TRANSFORM_WORLD, &pushes, &slots);
        EXPECT_EQ(pushes, room);
        GrTransformPop(GR_TRANSFORM_WORLD, extra);
    }
    m->m_grModel = own;
}

// Scale keys of zero, below zero or not finite in the file are read as no scale, with one log line
// that names the first; the file's sound keys keep their bytes, and no blend of sound keys, nor a
// weight past 1, reaches the world transform's check of its factors.
TEST_F(ModelInstTest, UnsoundScaleKeysAreReadAsNoScaleAndNeverStopAPose) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    ModelFileWriter w = Drawable();
    w.linkPoints.clear();
    w.sequences = {{0, 11, 0, 40000}};
    const std::vector<std::vector<float>> keys = {
        {1.5f, 1.5f, 1.5f, 0, 1, 1, 2, 2, 2},           // key 1 of bone 0: zero
        {-1, 1, 1},                                     // below zero
        {1, nan, 1},                                    // not a number
        {1, 1, inf},                                    // not finite
        {0.5f, 2, 3},                                   // sound
        {3e38f, 3e38f, 3e38f, 1e-30f, 1e-30f, 1e-30f},  // sound, blends towards zero
    };
    w.bones.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        w.bones[i].flags = i ? 1 : 0;  // siblings under the placement
        w.bones[i].scaleKeys = uint16_t(keys[i].size() / 3);
        w.bones[i].scaleValues = keys[i];
    }
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(m->m_skel->m_boneCount, keys.size());
    EXPECT_TRUE(m_log.Contains("bone 0 scale key 1 is not a positive number; 4 such keys read as 1"));

    // Each bone's scale values, as read: the unsound keys are (1, 1, 1), the others their bytes.
    const uint8_t* block = m->m_skel->m_bones.Ptr() + keys.size() * 16;
    for (size_t i = 0; i < keys.size(); ++i) {
        const size_t n = keys[i].size() / 3;
        std::vector<float> read(n * 3), expected = keys[i];
        memcpy(read.data(), block + 6 + n * 4, n * 12);
        for (size_t k = 0; k < n; ++k)
            if (i < 4 && (i || k == 1))
                std::fill_n(expected.begin() + ptrdiff_t(k * 3), 3, 1.0f);
        EXPECT_EQ(memcmp(read.data(), expected.data(), n * 12), 0) << "bone " << i;
        block += 6 + n * 16;
    }

    HGrMaterial material = PlainMaterial();
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, uint32_t(keys.size()) - 1);
    HGrGeoset geometry = reinterpret_cast<HGrGeoset>(dynaset);
    HGrModel drawModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HGrModel own = m->m_grModel;
    m->m_grModel = drawModel;
    struct Case {
        int32_t t, t2;
        float w;
        bool walk;
    };
    for (const Case& c :
         {Case{0, 0, 0, false}, Case{1000, 0, 0, false}, Case{1000, 0, 0, true}, Case{600, 0, 0, false},
          Case{2000, 0, 0, true}, Case{1000, 0, 0.3f, false}, Case{2000, 0, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.w << " " << c.walk);
        ModelPoseWalkAlwaysForTest(c.walk);
        m->m_seqTime = c.t;
        m->m_seq2 = ModelSeqState{0, c.t2, 0};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ASSERT_TRUE(ModelPoseSkeleton(m, c.w));
        for (uint32_t slot = 0; slot < keys.size(); ++slot) {
            GrModelGetTransform(drawModel, slot);
            const GrMatrix& g = *GrTransformGet(GR_TRANSFORM_WORLD);
            for (int r = 0; r < 3; ++r)
                EXPECT_GT(g.m[r][r], 0) << "slot " << slot;
            // The keys set to no scale leave bones 1 to 3 unscaled; bone 4 keeps its own.
            if (c.w == 0 && slot >= 1 && slot <= 4) {
                for (int r = 0; r < 3; ++r)
                    EXPECT_EQ(g.m[r][r], slot == 4 ? keys[4][size_t(r)] : 1.0f) << "slot " << slot;
            }
            if (c.w == 0 && c.t == 1000 && slot == 0) {
                for (int r = 0; r < 3; ++r)
                    EXPECT_EQ(g.m[r][r], 1.0f);
            }
        }
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    ModelPoseWalkAlwaysForTest(false);
    m->m_grModel = own;
    for (HandleRec* h : {reinterpret_cast<HandleRec*>(drawModel), reinterpret_cast<HandleRec*>(dynaset),
                         reinterpret_cast<HandleRec*>(material)})
        HandleClose(h);
}
