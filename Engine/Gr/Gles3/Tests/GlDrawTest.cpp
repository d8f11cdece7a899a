// Steps of drawing a batch: lights from command 29 and their choice, depth state per pass, fog
// enable after a reset, the projection with an oblique near plane (checked with Eigen, also for
// mirrored views), bump matrices from model data, the time uniform, chains and wireframe edges.
#include "Engine/Gr/Gles3/GlDraw.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrMaterial.h"

#include <Eigen/Dense>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace GlDrawTest {

using GlTest::Bits;

// Base of the fixture chain here. The device is created once the parent is set up, so the tests
// and the derived fixtures start with a live m_id and Context(). GlFrames adds core callbacks that
// answer from s_frame, GlBatches adds dynasets and depth planes, GlPixels adds single-pixel
// checks, and GlUniformSteps branches off with a program of its own.
class GlDraws : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create();
    }
    // Command 29 for light `index`.
    void Light(uint32_t index, uint32_t type, float ambient = 0.1f, float range = 16) {
        // The payload gives the three colour words, then three ambient words of which only the
        // first is non-zero, then the vector and the range. Since a record keeps colours in
        // reverse, `ambient` is read back from ambient[2], which is why the checks below look at
        // that element. The 99 is not checked by any test.
        GlTest::Send(m_id, DDI_CMD_SET_LIGHT,
                     {index, type, Bits(0.3f), Bits(0.2f), Bits(0.1f), Bits(ambient), Bits(0), Bits(0),
                      Bits(1), Bits(2), Bits(3), Bits(99), Bits(range)});
    }
};

// The colour goes out as 0.3, 0.2, 0.1 and must come back as 0.1, 0.2, 0.3, and the first ambient
// word ends up third. The vector keeps its order: 1, 2, 3 stays 1, 2, 3.
TEST_F(GlDraws, LightRecordsKeepColoursInReverseWordOrder) {
    Light(3, GL_LIGHT_OMNI, 0.5f, 64);
    const GlLight& light = Context()->lights[3];
    EXPECT_EQ(light.type, GL_LIGHT_OMNI);
    EXPECT_EQ(std::vector<float>(light.color, light.color + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0}));
    EXPECT_EQ(std::vector<float>(light.ambient, light.ambient + 4), (std::vector<float>{0, 0, 0.5f, 0}));
    EXPECT_EQ(std::vector<float>(light.vector, light.vector + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(light.rangeScale, 0.5f);
    EXPECT_EQ(light.range, 64.0f);
    // A huge range is cut to 1e19 when the record is stored. The square of 1e19, 1e38, still fits
    // in a float, while the square of 1e30 would overflow to infinity.
    Light(4, GL_LIGHT_OMNI, 0, 1e30f);
    EXPECT_EQ(Context()->lights[4].range, 1e19f);
    // An index past the table is dropped, not written.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_SET_LIGHT, {32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), DDI_OK);
}

// Ambient is summed over all the lights in the mask, also over those that win no directional slot.
// Light 0 is the one dropped here, because slots are filled from the highest index down.
TEST_F(GlDraws, NineLightsUseTheEightHighestAndAllAddAmbient) {
    for (uint32_t i = 0; i < 9; ++i)
        Light(i, GL_LIGHT_DIRECTIONAL, 0.25f);
    Light(20, GL_LIGHT_OMNI, 1);
    GlLightChoice choice;
    // 0x1FF has bits 0 to 8 set for the nine directional lights, and bit 20 adds the omni light.
    // The result lists light indices, not masks.
    GlDrawChooseLights(Context(), 0x1FF | (1u << 20), 0, true, &choice);
    EXPECT_EQ(choice.directionalCount, 8u);
    EXPECT_EQ(std::vector<uint32_t>(choice.directional, choice.directional + 8),
              (std::vector<uint32_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    ASSERT_EQ(choice.pointCount, 1u);
    EXPECT_EQ(choice.point[0], 20u);
    // Nine lights at 0.25 give 2.25 and the omni light adds 1, so 3.25 is expected. Leaving out
    // the dropped light 0 would give 3.
    EXPECT_FLOAT_EQ(choice.ambient[2], 9 * 0.25f + 1);
    // Draw flag 0x1000 keeps directional lights out but their ambient in; unlit items get nothing.
    GlDrawChooseLights(Context(), 0x3, 0x1000, true, &choice);
    // The mask 0x3 names lights 0 and 1. Both lose their slots to the flag, yet their ambient
    // still adds up to 2 * 0.25 = 0.5.
    EXPECT_EQ(choice.directionalCount, 0u);
    EXPECT_FLOAT_EQ(choice.ambient[2], 0.5f);
    GlDrawChooseLights(Context(), 0x3, 0, false, &choice);
    EXPECT_EQ(choice.directionalCount + choice.pointCount, 0u);
    EXPECT_EQ(choice.ambient[2], 0.0f);
    // Type 2 is neither directional nor omni. The command itself stores it without complaint; the
    // type is checked when a draw picks the light, so the assertion is expected from
    // GlDrawChooseLights.
    Light(5, 2);
    EXPECT_ASSERT(GlDrawChooseLights(Context(), 1u << 5, 0, true, &choice),
                  "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
}

// GlDrawDepthState works from its arguments alone, so no device is needed and a plain table can
// cover the flags and their combinations.
TEST(GlDrawDepth, PassesAfterTheFirstTestEqualAndStepTheOffset) {
    // The expected column holds the compare function, depth write, depth test and offset units.
    // The offset is minus the pass number when pass flag 0x40000000 is set: pass 2 gives -2 and
    // pass 0 gives 0. Without a depth buffer GL_ALWAYS wins even over draw flag 0x4, and writing
    // is off.
    const struct {
        const char* what;
        bool disabled;
        uint32_t pass, passFlags, outputFlags, drawFlags;
        GlDepthState expected;
    } cases[] = {
        {"first pass", false, 0, 0, 0, 0, {GL_LEQUAL, true, true, 0}},
        {"second pass", false, 1, 0, 0, 0, {GL_EQUAL, true, true, 0}},
        {"kept by the pass", false, 1, 0, 0x10, 0, {GL_LEQUAL, true, true, 0}},
        {"kept by the draw", false, 2, 0, 0, 0x40, {GL_LEQUAL, true, true, 0}},
        {"offset", false, 2, 0x40000000, 0, 0, {GL_EQUAL, true, true, -2}},
        {"no offset in the first pass", false, 0, 0x40000000, 0, 0, {GL_LEQUAL, true, true, 0}},
        {"no writes 0x800000", false, 0, 0x800000, 0, 0, {GL_LEQUAL, false, true, 0}},
        {"no writes 0x4000000", false, 0, 0x4000000, 0, 0, {GL_LEQUAL, false, true, 0}},
        {"0x4000000 with 0x400000", false, 0, 0x4400000, 0, 0, {GL_LEQUAL, true, true, 0}},
        {"0x4400000 when sorting", false, 0, 0x4400000, 0, 0x20000, {GL_LEQUAL, false, true, 0}},
        {"no writes by output", false, 0, 0, 0x40, 0, {GL_LEQUAL, false, true, 0}},
        {"no test", false, 0, 0x80, 0, 0, {GL_LEQUAL, true, false, 0}},
        {"equal forced", false, 0, 0, 0, 0x4, {GL_EQUAL, true, true, 0}},
        {"no depth buffer", true, 1, 0, 0, 0x4, {GL_ALWAYS, false, true, 0}},
    };
    // The fields are compared one by one, with the row's name attached, so a failure tells both
    // which rule and which part of the state broke.
    for (const auto& c : cases) {
        const GlDepthState s = GlDrawDepthState(c.disabled, c.pass, c.passFlags, c.outputFlags, c.drawFlags);
        EXPECT_EQ(s.func, c.expected.func) << c.what;
        EXPECT_EQ(s.write, c.expected.write) << c.what;
        EXPECT_EQ(s.test, c.expected.test) << c.what;
        EXPECT_EQ(s.offsetUnits, c.expected.offsetUnits) << c.what;
    }
}

// GlDevReset puts the fog render state back to 0 but leaves the context's fogEnabled set. The next
// draw must therefore work the state out again from fogEnabled and its own flags, instead of
// assuming that nothing changed.
TEST_F(GlDraws, TheFirstFoggedDrawAfterAResetTurnsFogOn) {
    Context()->fogEnabled = true;
    GlDevReset(Context());
    ASSERT_EQ(GlRenderStateGet(Context(), GL_RS_FOG_ENABLE), 0u);
    GlDrawApplyFog(Context(), 0);
    EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_FOG_ENABLE), 1u);
    // Draw flag 0x100 switches fog off for a single item while fogEnabled stays true, so the
    // render state has to follow the item and not just the context.
    GlDrawApplyFog(Context(), 0x100);
    EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_FOG_ENABLE), 0u);
    Context()->fogEnabled = false;
    GlDrawApplyFog(Context(), 0);
    EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_FOG_ENABLE), 0u);
}

// Elements are copied by index because Eigen stores matrices by column by default, while GlMatrix4
// is addressed as m[row][column]; a raw memory copy would transpose the result. The widening to
// double keeps the reference more exact than the float code it judges.
Eigen::Matrix4d ToEigen(const GlMatrix4& a) {
    Eigen::Matrix4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = a.m[i][j];
    return r;
}

GlMatrix4 Perspective() {
    // A left-handed perspective with depth 0..1 over 1..100.
    const float f = 1.0f / std::tan(0.5f);
    // Points are row vectors multiplied from the left, so w takes the view's z. At z = 1 the clip
    // z is q - q = 0 and the depth is 0; at z = 100 it is 99q = 100 over w = 100, so the depth is
    // 1.
    const float q = 100.0f / 99.0f;
    return GlMatrix4{{{f, 0, 0, 0}, {0, f, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}}};
}

TEST(GlDrawMatrices, InversesMatchEigenAndMirroredViewsInvert) {
    // The set covers a pure translation, a rotation about z with sine 0.6 and cosine 0.8, and two
    // mirrored views. The mirrored ones have a negative determinant, which an inverse that takes a
    // negative value for a singular one would get wrong.
    const GlMatrix4 views[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, -3, 5, 1}}},
        {{{0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}},
        {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 0, -2, 1}}},  // mirrored: determinant -1
        {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}}},   // mirrored
    };
    for (const GlMatrix4& view : views) {
        const GlMatrix4 vp = GlMatrixMultiply(view, Perspective());
        const Eigen::Matrix4d expected = ToEigen(vp).inverse();
        const Eigen::Matrix4d got = ToEigen(GlMatrixInverse(vp));
        // The error is measured against the size of the expected inverse, so the same limit suits
        // matrices with large and with small entries.
        EXPECT_LE((got - expected).norm(), 1e-5 * expected.norm());
    }
    // The second row is twice the first, so the determinant is 0. For such input the contract is a
    // matrix of zeros, and a norm of exactly 0 proves that every element is zero.
    const GlMatrix4 singular{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(ToEigen(GlMatrixInverse(singular)).norm(), 0.0);
}

// The plane is given in world space as (normal, offset): a point is in front when y - 0.5 is
// positive. Mirroring the view must not change which side is kept.
TEST(GlDrawMatrices, AClipPlaneBecomesTheNearPlaneAlsoInMirroredViews) {
    const float plane[4] = {0, 1, 0, -0.5f};  // y = 0.5
    const GlMatrix4 views[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}},
        {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}},
    };
    // Both views move the scene 10 units along z. The sample points at z 3 to 7 end up at view
    // depths 13 to 17, so w is positive and the division keeps the sense of the comparison.
    for (const GlMatrix4& view : views) {
        const GlMatrix4 projection = GlDrawProjection(view, Perspective(), plane);
        const Eigen::Matrix4d m = ToEigen(GlMatrixMultiply(view, projection));
        // Two points lie on the plane, one is 1 unit in front and one 1.5 units behind. Two
        // different points on the plane are used because a wrong tilt of the near plane could
        // still pass through one of them.
        for (const Eigen::RowVector4d& point :
             {Eigen::RowVector4d(1, 0.5, 3, 1), Eigen::RowVector4d(-2, 0.5, 7, 1),
              Eigen::RowVector4d(0, 1.5, 4, 1), Eigen::RowVector4d(0, -1, 4, 1)}) {
            const Eigen::RowVector4d clip = point * m;
            // After the depth mapping, z / w = -1 on the plane; in front of it the point is inside.
            const double distance = point(1) - 0.5;
            const double ndcZ = clip(2) / clip(3);
            if (std::fabs(distance) < 1e-9)
                EXPECT_NEAR(ndcZ, -1.0, 1e-5);
            else if (distance > 0)
                EXPECT_GT(ndcZ, -1.0);
            else
                EXPECT_LT(ndcZ, -1.0);
        }
    }
    // Without a plane only depth is remapped: z 0..1 becomes -1..1.
    const GlMatrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // With identity matrices w stays 1, so the third clip component is already the depth: 2 * 0 -
    // 1 = -1 and 2 * 1 - 1 = 1.
    const Eigen::Matrix4d d = ToEigen(GlDrawProjection(identity, identity, nullptr));
    EXPECT_DOUBLE_EQ((Eigen::RowVector4d(0, 0, 0, 1) * d)(2), -1.0);
    EXPECT_DOUBLE_EQ((Eigen::RowVector4d(0, 0, 1, 1) * d)(2), 1.0);
}

// Values are limited to -1..1 and a NaN becomes 0: 2.5 gives 1, -7 gives -1, and 0.25 passes
// unchanged.
TEST(GlDrawValues, BumpMatricesFromModelDataAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[4] = {2.5f, -7, nan, 0.25f};
    float out[4];
    ASSERT_TRUE(GlDrawBumpMatrix(in, out));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, -1, 0, 0.25f}));
    float marker[4];
    // This bit pattern in the first word means that the model has no bump matrix, and the function
    // answers false. As a float it is a NaN, so it is copied as raw bytes. Only the first word is
    // filled in, so the answer has to rest on that word alone.
    const uint32_t none = 0xFFFFFFFF;
    std::memcpy(marker, &none, 4);
    EXPECT_FALSE(GlDrawBumpMatrix(marker, out));
}

// The input counts 100-nanosecond ticks: 15000000 ticks are 1.5 seconds, and 288000000000 ticks
// are 28800 seconds, or eight hours, where the result wraps to 0.
TEST(GlDrawValues, TimeRunsInEightHourCycles) {
    EXPECT_EQ(GlDrawTime(0), 0.0f);
    EXPECT_EQ(GlDrawTime(15000000), 1.5f);
    EXPECT_EQ(GlDrawTime(288000000000ull), 0.0f);
    // Whole cycles must be taken off in integers before the conversion to float; five cycles plus
    // 20000000 ticks then leave exactly 2 seconds.
    EXPECT_EQ(GlDrawTime(288000000000ull * 5 + 20000000), 2.0f);
    // One second before the wrap the value is at its least precise: floats near 28799 are about
    // 0.002 apart, hence a tolerance instead of an exact match.
    EXPECT_NEAR(GlDrawTime(288000000000ull - 10000000), 28799.0f, 0.01f);
}

// Items are grouped by format in the order the formats first appear, and keep their own order
// inside a group. 0x1 takes items 0 and 2, 0x5 takes 1 and 6, 0x9 takes 3. The formats 0x11 and
// 0x21 share a chain and give 4, 5, 7; with a chain for each the end would read 4, 7, 5.
TEST(GlDrawValues, FormatsBeyondTheThirdShareTheLastChain) {
    EXPECT_EQ(GlDrawChainOrder({0x1, 0x5, 0x1, 0x9, 0x11, 0x21, 0x5, 0x11}),
              (std::vector<uint32_t>{0, 2, 1, 6, 3, 4, 5, 7}));
    EXPECT_EQ(GlDrawChainOrder({}), std::vector<uint32_t>{});
}

// The seventh index does not complete a triangle and must be ignored. The edge between vertices 1
// and 2 belongs to both triangles and is listed twice, since no duplicates are removed: two
// triangles give 12 line indices.
TEST(GlDrawValues, WireframeDrawsEveryEdgeOfEachTriangle) {
    const uint16_t indices[7] = {0, 1, 2, 2, 1, 3, 9};
    std::vector<uint16_t> lines;
    GlDrawEdgeList(indices, 7, &lines);
    EXPECT_EQ(lines, (std::vector<uint16_t>{0, 1, 1, 2, 2, 0, 2, 1, 1, 3, 3, 2}));
}

// ---- Whole batches through the device, with a core that answers from test data ----

struct FrameCore {
    // One vertex takes 16 bytes, three floats and a packed colour. The callbacks divide the size
    // by 16 to get the vertex count, so another layout needs callbacks of its own, as the lit test
    // has.
    std::vector<uint8_t> vertices;  // position and diffuse colour
    std::vector<uint16_t> indices;
    uint32_t draws = 0;
    uint32_t textureSets[2] = {};  // counters 7 and 6
    uint32_t layers[1] = {NONE_ID};
    // The default of two passes suits the multi-pass test; tests that need a single write per item
    // set it to 1.
    uint32_t passes = 2;
    uint32_t entryFlags = 0;                        // texture flags of the pass-level entry
    uint32_t kind = 0;                              // frame-blend kind of the first pass
    // A geoset id that is not in this map falls back to `vertices`. The index list has no such
    // override and is shared by all geosets.
    std::map<uint32_t, std::vector<uint8_t>> byId;  // geosets with vertices of their own
    bool mirror = false;                            // a view that mirrors x
    static constexpr uint32_t NONE_ID = 0xFFFFFFFF;
};
// The core callbacks are plain functions without a context argument, so their data has to be
// global. GlFrames::SetUp resets it, which keeps one test's data out of the next.
FrameCore s_frame;

// The pass number asks for one pass at a time; a false answer ends the list, and `last` announces
// the end one call earlier. Material 1002 yields blend kind 2, material 2000 yields kind 0 in
// wireframe, and ids below 1000 follow s_frame.
bool FrameGetPass(uint32_t material, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out,
                  uint32_t* passFlags, uint32_t* flipMask, bool* last) {
    if (pass >= s_frame.passes)
        return false;
    // Materials from 1000 on name their blend kind in their last two digits, and from 2000 on
    // draw in wireframe.
    const uint32_t kind = material >= 1000 ? material % 100 : s_frame.kind;
    const uint32_t entryFlags = material >= 2000 ? 0x400000 : s_frame.entryFlags;
    // Pass 0 draws the vertex colour; pass 1 adds it again.
    out[0] = {0x10 | 0x20, 0, 0, 0, -1, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF};
    // The second entry carries the blend kind and the texture flags for the pass as a whole. The
    // second pass is fixed at kind 3, source plus destination, whatever kind the first pass has.
    out[1] = {0, pass ? 3u : kind, 0, entryFlags, -1, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF};
    // The count is stored at the pass's own position, while the stages are written from the start
    // of `out`.
    stageCount[pass] = 2;
    *passFlags = 0;
    *flipMask = 0;
    *last = pass + 1 == s_frame.passes;
    return true;
}
bool FrameNoBinary(uint32_t) {
    return false;
}
void FrameSetBit(uint32_t, uint32_t, uint32_t) {}
// Counters are added up by value, not by calls, so a single call that reports several draws still
// counts right. Other counter numbers are ignored.
void FramePerf(uint32_t counter, uint32_t value) {
    if (counter == 2)
        s_frame.draws += value;
    if (counter == 7)
        s_frame.textureSets[0] += value;
    if (counter == 6)
        s_frame.textureSets[1] += value;
}
// The geoset id is ignored, and the vertex count comes from the shared list even when byId
// supplies the vertices. Tests that use byId therefore also fill s_frame.vertices with a quad of
// the same size.
void FrameIndices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = uint32_t(s_frame.indices.size());
    *indices = s_frame.indices.data();
    *vertexCount = uint32_t(s_frame.vertices.size() / 16);
}
void FrameVertices(uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
    const auto own = s_frame.byId.find(id);
    // This has to be a reference: the pointer handed out must point into s_frame and outlive the
    // call, which a local copy would not.
    const std::vector<uint8_t>& source = own != s_frame.byId.end() ? own->second : s_frame.vertices;
    *count = uint32_t(source.size() / 16);
    *vertices = source.data();
    *fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE;
}
void FrameMatrices(uint32_t, float* view, float* projection, float* eye) {
    // Indices 0, 5, 10 and 15 are the diagonal, so view and projection are both identity. Quad
    // positions are then clip coordinates already, with z running from 0 to 1 before the device
    // remaps depth.
    for (uint32_t i = 0; i < 16; ++i)
        view[i] = projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    if (s_frame.mirror)
        view[0] = -1.0f;
    eye[0] = eye[1] = eye[2] = 0;
}
const float s_identity[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
void FrameModel(uint32_t, uint32_t, uint32_t* count, const float (**out)[16]) {
    *count = 1;
    *out = s_identity;
}
void FrameTextures(uint32_t, uint32_t* count, const uint32_t** ids) {
    *count = 1;
    *ids = s_frame.layers;
}

// Replaces the core's answers with the Frame functions so that a complete command stream can run
// without game data. A test may override further slots in its body, because TearDown restores the
// whole table and not just the slots set here.
class GlFrames : public GlDraws {
protected:
    void SetUp() override {
        GlDraws::SetUp();
        std::memcpy(m_saved, g_glCoreCallbacks, sizeof(m_saved));
        auto set = [](uint32_t slot, auto proc) {
            // The cast removes the compiler's check of the signature. A function placed in a slot
            // must match exactly what the device calls through it, or its arguments are read
            // wrongly.
            g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc);
        };
        set(GR_CORE_MATERIAL_GET_PASS, &FrameGetPass);
        set(GR_CORE_MATERIAL_IS_BINARY, &FrameNoBinary);
        set(GR_CORE_ID_SET_BIT, &FrameSetBit);
        set(GR_CORE_PERF_ADD_COUNTER, &FramePerf);
        set(GR_CORE_GEOSET_GET_INDICES, &FrameIndices);
        set(GR_CORE_GEOSET_GET_VERTICES, &FrameVertices);
        set(GR_CORE_FRUSTUM_GET_MATRICES, &FrameMatrices);
        set(GR_CORE_MODEL_GET_MATRICES_4X4, &FrameModel);
        set(GR_CORE_MATERIAL_TEXTURES_GET_IDS, &FrameTextures);
        s_frame = {};
    }
    void TearDown() override {
        // The callbacks go back before the base class tears the device down, so the teardown runs
        // with the table it had at the start.
        std::memcpy(g_glCoreCallbacks, m_saved, sizeof(m_saved));
        GlDraws::TearDown();
    }
    // A quad over the middle of the target at depth z, in one colour.
    static void Quad(float z, uint32_t argb) {
        // The corners go round the outline and the indices split the quad along the diagonal from
        // corner 0 to corner 2. Earlier contents are replaced, so changes to single vertices or
        // indices must follow the call.
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        s_frame.vertices.clear();
        for (const auto& c : corners) {
            const float xyz[3] = {c[0], c[1], z};
            const size_t at = s_frame.vertices.size();
            s_frame.vertices.resize(at + 16);
            std::memcpy(s_frame.vertices.data() + at, xyz, 12);
            std::memcpy(s_frame.vertices.data() + at + 12, &argb, 4);
        }
        s_frame.indices = {0, 1, 2, 0, 2, 3};
    }
    // A batch of one pass record, one texture set and `items` geoset draws.
    uint32_t Batch(uint32_t material, uint32_t items) {
        GlTest::CStream stream;
        // The batch length in bytes includes the batch command itself. A record has 8 bytes on top
        // of its payload: two words make 16 and the ten words of a draw make 48. Three items give
        // 48 + 144 = 192.
        const uint32_t total = 16 + 16 + 16 + 48 * items;
        stream.Add(DDI_CMD_DRAW_BATCH, {0, total});
        stream.Add(DDI_CMD_BATCH_MATERIAL, {material, 0});
        stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
        for (uint32_t i = 0; i < items; ++i)
            stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, 2, 3, 0, 0xFFFFFFFF, 0, 0, 0, 0});
        return stream.Send(m_id);
    }
    GrCoreProc m_saved[GR_CORE_CALLBACKS];
};

// Three items in two passes make six draws. The colour is dark enough that four times its value
// stays below 255, so no channel saturates and hides a missing or an extra pass.
TEST_F(GlFrames, AQuadDrawsItsVertexColourOncePerPass) {
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
    Quad(0.5f, 0xFF100804);
    EXPECT_EQ(Batch(700, 3), DDI_OK);
    EXPECT_EQ(s_frame.draws, 6u);
    // Textures are set once per pass of the run, not per item.
    EXPECT_EQ(s_frame.textureSets[0], 2u);
    EXPECT_EQ(s_frame.textureSets[1], 1u);
    std::vector<uint32_t> pixels;
    // Capture returns the row width; the height follows from the number of pixels.
    const uint32_t width = Capture(&pixels);
    const uint32_t height = uint32_t(pixels.size() / width);
    // Pass 0 writes the colour (three times, in one place); pass 1 adds it, ONE, ONE, once per item
    // at an equal depth: four times the colour.
    const uint32_t centre = pixels[(height / 2) * width + width / 2];
    // Red is 0x10 from pass 0 plus three additions of 0x10, which makes 0x40. This also pins the
    // order: if each item ran both its passes before the next item, pass 0 would overwrite the
    // sums and leave 0x20.
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 0x40, 2);
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 0x20, 2);
    EXPECT_NEAR(int(centre & 0xFF), 0x10, 2);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u) << "outside the quad stays clear";
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

// Uploads of the fragment block, counted through the binding table.
uint32_t s_blockUploads;
// Must hold the real function before the counting one is installed, because the counting function
// forwards to it.
PFNGLBUFFERDATAPROC s_realBufferData;
// Stands in for glBufferData and passes each call on unchanged. Vertex and index uploads come
// through the same entry, so the count depends on the target.
void GL_APIENTRY CountBlockUploads(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (target == GL_UNIFORM_BUFFER)
        ++s_blockUploads;
    s_realBufferData(target, size, data, usage);
}

TEST_F(GlFrames, EachItemUploadsItsFragmentBlockOnceBeforeItDraws) {
    // A material that takes the item's colour as its texture factor: both the factor and the
    // model colour of the block change with every item, and still one upload serves the item.
    s_frame.passes = 1;
    // The quad's own colour differs from all the item colours, so a factor taken from the vertices
    // by mistake would show in the comparison below.
    Quad(0.5f, 0xFF102030);
    const uint32_t colours[] = {0xFF112233, 0xFF445566, 0xFF778899};
    GlTest::CStream stream;
    stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 48 * 3});
    stream.Add(DDI_CMD_BATCH_MATERIAL, {730, 0x20000});
    for (const uint32_t colour : colours)
        stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, 2, 3, 0, colour, 0, 0, 0, 0});
    // The table is copied whole and put back right after the stream is sent, before the first
    // assertion, so a failure cannot leave the counting function in place for later tests.
    const GlApi saved = g_gl;
    s_realBufferData = g_gl.glBufferData;
    g_gl.glBufferData = &CountBlockUploads;
    s_blockUploads = 0;
    const uint32_t result = stream.Send(m_id);
    g_gl = saved;
    ASSERT_EQ(result, DDI_OK);
    EXPECT_EQ(s_frame.draws, 3u);
    EXPECT_EQ(s_blockUploads, 3u);
    // What GL holds is the last item's block, and nothing is left to send.
    EXPECT_FALSE(Context()->rs.fragmentChanged);
    float last[4];
    GlColorFromArgb(colours[2], last);
    EXPECT_EQ(std::vector<float>(last, last + 4),
              std::vector<float>(Context()->rs.fragment.textureFactor, Context()->rs.fragment.textureFactor + 4));
    // These two entry points are fetched by name, as reading a buffer back is needed for the check
    // alone.
    auto map = GlTest::Fn<PFNGLMAPBUFFERRANGEPROC>("glMapBufferRange");
    auto unmap = GlTest::Fn<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer");
    g_gl.glBindBuffer(GL_UNIFORM_BUFFER, Context()->rs.uniformBuffer);
    // The first 16 bytes of the block are the texture factor. Reading them from GL, and not from
    // the context's copy, shows that the last change really reached the buffer before the draw.
    const auto* bytes = static_cast<const float*>(map(GL_UNIFORM_BUFFER, 0, 16, GL_MAP_READ_BIT));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<float>(bytes, bytes + 4), std::vector<float>(last, last + 4));
    unmap(GL_UNIFORM_BUFFER);
}

// The triangle has no area, so a filled draw lights no pixel and only lines can leave any. The
// filled round comes first as the control for the wireframe one.
TEST_F(GlFrames, WireframeDrawsTheOutlineOfADegenerateTriangle) {
    s_frame.passes = 1;
    for (const bool wire : {false, true}) {
        SCOPED_TRACE(wire);
        s_frame.entryFlags = wire ? 0x400000 : 0;
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
        // Three points on one diagonal: no area to fill.
        Quad(0.5f, 0xFFFFFFFF);
        const float xy[3][2] = {{-0.5f, -0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
        // Only x and y, the first 8 bytes of a vertex, are overwritten; depth and colour stay as
        // Quad wrote them. The fourth vertex remains in the list but no index refers to it.
        for (uint32_t i = 0; i < 3; ++i)
            std::memcpy(s_frame.vertices.data() + 16 * i, xy[i], 8);
        s_frame.indices = {0, 1, 2};
        ASSERT_EQ(Batch(710 + (wire ? 1 : 0), 1), DDI_OK);
        std::vector<uint32_t> pixels;
        const uint32_t width = Capture(&pixels);
        uint32_t lit = 0;
        for (uint32_t p : pixels)
            lit += (p & 0xFFFFFF) != 0;
        if (wire)
            EXPECT_GT(lit, 8u);
        else
            EXPECT_EQ(lit, 0u);
        (void)width;
        GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, 2});
    }
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

GlApi s_real;
// Lets GL answer first and then changes one result: the compile status of vertex shaders. Fragment
// shaders still report the truth, so the failure is confined to the vertex side. s_real must be
// filled before this is installed.
void FailVertexStatus(GLuint shader, GLenum name, GLint* value) {
    s_real.glGetShaderiv(shader, name, value);
    GLint type = 0;
    s_real.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    if (name == GL_COMPILE_STATUS && type == GL_VERTEX_SHADER)
        *value = GL_FALSE;
}

// A shader that does not compile costs the item, not the batch: the stream still returns DDI_OK,
// and the draw counter shows that neither item was drawn.
TEST_F(GlFrames, AnItemWithoutAVertexShaderIsSkipped) {
    s_frame.passes = 1;
    Quad(0.5f, 0xFFFFFFFF);
    s_real = g_gl;
    g_gl.glGetShaderiv = &FailVertexStatus;
    const uint32_t result = Batch(720, 2);
    g_gl = s_real;
    EXPECT_EQ(result, DDI_OK);
    EXPECT_EQ(s_frame.draws, 0u);
}

// A 2 x 2 texture of one grey, as the core would convert it.
void LitTextureInfo(uint32_t, uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    dims[0] = dims[1] = 2;
    *levels = 1;
    *flags = 0;
}
// Formats are listed by position: position 0 gives the one format with 32 bits, and any later
// position ends the list with false.
bool LitTextureFormat(uint32_t, uint32_t n, uint32_t* format, uint32_t* bits) {
    *format = n ? GR_FORMATS : GR_FORMAT_ABGR_8888;
    *bits = n ? 0 : 32;
    return n == 0;
}
uint32_t LitTextureType(uint32_t) {
    return 0;
}
void LitTextureBlt(uint32_t, void* bits, uint32_t, uint32_t pitch, uint32_t) {
    // The image is two rows high, so pitch * 2 covers it. Every byte becomes 0x80 and then the
    // fourth byte of each pixel becomes 0xFF: an opaque grey of 128 / 255, about 0.502.
    std::memset(bits, 0x80, size_t(pitch) * 2);
    for (uint32_t i = 3; i < pitch * 2; i += 4)
        static_cast<uint8_t*>(bits)[i] = 0xFF;
}
bool LitGetPass(uint32_t, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, uint32_t* passFlags,
                uint32_t* flipMask, bool* last) {
    // The material has a single pass, since a second write would change the colour that the test
    // computes by hand.
    if (pass)
        return false;
    // The texture times the lit vertex colour.
    out[0] = {0x1 | 0x400 | 0x2, 13, 16, 0x20, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF};
    out[1] = {0, 0, 0, 0, -1, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF};
    stageCount[pass] = 2;
    *passFlags = 0x80000;
    *flipMask = 0;
    *last = true;
    return true;
}
// A vertex here takes 32 bytes: three floats of position, three of normal and two texture
// coordinates. LitIndices divides by the same size, and the two must change together.
void LitVertices(uint32_t, uint32_t* count, const void** vertices, uint32_t* fvf) {
    *count = uint32_t(s_frame.vertices.size() / 32);
    *vertices = s_frame.vertices.data();
    *fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
}
void LitIndices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = uint32_t(s_frame.indices.size());
    *indices = s_frame.indices.data();
    *vertexCount = uint32_t(s_frame.vertices.size() / 32);
}

TEST_F(GlFrames, ADirectionalLightOnATexturedQuad) {
    auto set = [](uint32_t slot, auto proc) { g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc); };
    set(GR_CORE_TEXTURE_GET_INFO, &LitTextureInfo);
    set(GR_CORE_TEXTURE_GET_FORMAT, &LitTextureFormat);
    set(GR_CORE_TEXTURE_GET_TYPE, &LitTextureType);
    set(GR_CORE_TEXTURE_BLT, &LitTextureBlt);
    set(GR_CORE_MATERIAL_GET_PASS, &LitGetPass);
    set(GR_CORE_GEOSET_GET_VERTICES, &LitVertices);
    set(GR_CORE_GEOSET_GET_INDICES, &LitIndices);
    // A real texture id replaces NONE_ID, so the device asks the Lit functions for the image.
    s_frame.layers[0] = 40;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& c : corners) {
        // The normal points along -z, against the light. Adding 0.5 to the corners, which run from
        // -0.5 to 0.5, gives texture coordinates from 0 to 1.
        const float v[8] = {c[0], c[1], 0.5f, 0, 0, -1, c[0] + 0.5f, c[1] + 0.5f};
        const size_t at = s_frame.vertices.size();
        s_frame.vertices.resize(at + 32);
        std::memcpy(s_frame.vertices.data() + at, v, 32);
    }
    s_frame.indices = {0, 1, 2, 0, 2, 3};
    // Light 0: diffuse (0.5, 0.25, 0.125) shining along +z, 60 degrees off the normal; ambient 0.2.
    const float lx = 0, ly = std::sin(1.0471976f), lz = std::cos(1.0471976f);
    // The colour words go out as 0.125, 0.25, 0.5 because the record reverses them into red 0.5,
    // green 0.25 and blue 0.125. The ambient is equal in all channels, so its order does not
    // matter.
    GlTest::Send(m_id, DDI_CMD_SET_LIGHT,
                 {0, GL_LIGHT_DIRECTIONAL, Bits(0.125f), Bits(0.25f), Bits(0.5f), Bits(0.2f), Bits(0.2f),
                  Bits(0.2f), Bits(lx), Bits(ly), Bits(lz), 0, Bits(100)});
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
    GlTest::CStream stream;
    stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 16 + 48});
    stream.Add(DDI_CMD_BATCH_MATERIAL, {730, 0x80000});
    stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
    stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, 5, 3, 0, 0xFFFFFFFF, 0, 1, 0, 0});
    ASSERT_EQ(stream.Send(m_id), DDI_OK);
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    const uint32_t height = uint32_t(pixels.size() / width);
    const uint32_t centre = pixels[(height / 2) * width + width / 2];
    // (ambient + max(N . -L, 0) C) x texel.
    const float texel = 128.0f / 255.0f;
    const float nDotL = std::cos(1.0471976f);
    // For red this is (0.2 + 0.5 * 0.5) * 0.502, about 0.226; green comes to about 0.163 and blue
    // to 0.132. Three different values also reveal swapped channels.
    const float expected[3] = {(0.2f + nDotL * 0.5f) * texel, (0.2f + nDotL * 0.25f) * texel,
                               (0.2f + nDotL * 0.125f) * texel};
    EXPECT_NEAR(((centre >> 16) & 0xFF) / 255.0f, expected[0], 2.0f / 255);
    EXPECT_NEAR(((centre >> 8) & 0xFF) / 255.0f, expected[1], 2.0f / 255);
    EXPECT_NEAR((centre & 0xFF) / 255.0f, expected[2], 2.0f / 255);
}

// ---- Dynasets, sorting, reset ----

struct DynasetCore {
    std::vector<uint8_t> vertices;  // position and diffuse colour
    std::vector<uint16_t> indices;
    uint32_t transformed = 0;
    // Set by DynasetOutput to the frustum it was called with, so a test can see which view the
    // device asked for.
    uint32_t frustum = 0;
};
DynasetCore s_dynaset;
uint32_t DynasetFvf(uint32_t) {
    return GR_FVF_POSITION | GR_FVF_DIFFUSE;
}
uint32_t DynasetVertexCount(uint32_t) {
    return uint32_t(s_dynaset.vertices.size() / 16);
}
uint32_t DynasetIndexCount(uint32_t) {
    return uint32_t(s_dynaset.indices.size());
}
// Copies as much as the device asks for, so the counts must be those given by DynasetVertexCount
// and DynasetIndexCount. Without indices the index copy is left out.
void DynasetOutput(uint32_t vertexCount, void* vertices, uint32_t, uint32_t indexCount, uint16_t* indices,
                   uint32_t, uint32_t frustum, const GrMatrix*, uint32_t* transformed, uint32_t) {
    std::memcpy(vertices, s_dynaset.vertices.data(), size_t(vertexCount) * 16);
    if (indexCount)
        std::memcpy(indices, s_dynaset.indices.data(), size_t(indexCount) * 2);
    *transformed = s_dynaset.transformed;
    s_dynaset.frustum = frustum;
}
// The view's depth plane: the distance of a vertex is its z.
const float s_depthPlane[1][4] = {{0, 0, 1, 0}};
void NoGroupMatrices(uint32_t, uint32_t, const GrMatrix** out) {
    *out = nullptr;
}
uint32_t s_planeCalls;
// With the plane (0, 0, 1, 0) a vertex at (x, y, z) has the distance z. Calls are counted to show
// that unsorted draws do not ask for planes at all.
void DepthPlanes(uint32_t, uint32_t, uint32_t, const float (**out)[4]) {
    ++s_planeCalls;
    *out = s_depthPlane;
}

// Adds dynasets, depth planes for sorting and helpers that send a single item and read a single
// pixel. The pass count is set to 1 after the parent's SetUp, because that resets s_frame to two
// passes.
class GlBatches : public GlFrames {
protected:
    void SetUp() override {
        GlFrames::SetUp();
        auto set = [](uint32_t slot, auto proc) {
            g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc);
        };
        set(GR_CORE_DYNASET_GET_FVF, &DynasetFvf);
        set(GR_CORE_DYNASET_GET_VERTEX_COUNT, &DynasetVertexCount);
        set(GR_CORE_DYNASET_GET_INDEX_COUNT, &DynasetIndexCount);
        set(GR_CORE_DYNASET_OUTPUT_VERTICES, &DynasetOutput);
        set(GR_CORE_FRUSTUM_GET_DEPTH_PLANES, &DepthPlanes);
        set(GR_CORE_MODEL_GET_MATRICES, &NoGroupMatrices);
        s_dynaset = {};
        s_planeCalls = 0;
        s_frame.passes = 1;
    }
    // One item of a type with pass flags and draw flags.
    uint32_t Item(uint32_t type, uint32_t material, uint32_t passFlags, uint32_t drawFlags, uint32_t id = 2) {
        // Geoset and dynaset records share one layout, so `type` alone chooses between them. The 7
        // is the view's frustum id, which the dynaset test checks for.
        GlTest::CStream stream;
        stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 16 + 48});
        stream.Add(DDI_CMD_BATCH_MATERIAL, {material, passFlags});
        stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
        stream.Add(type, {1, 0, id, 7, drawFlags, 0xFFFFFFFF, 0, 0, 0, 0});
        return stream.Send(m_id);
    }
    // Reads the middle pixel of the middle row and masks the alpha off, so callers compare plain
    // 0xRRGGBB values.
    uint32_t Centre() {
        std::vector<uint32_t> pixels;
        const uint32_t width = Capture(&pixels);
        return pixels[(pixels.size() / width / 2) * width + width / 2] & 0xFFFFFF;
    }
};

// Both forms describe the same quad and must give the same centre pixel, which ties the indexed
// and the unindexed draw path to one expected result.
TEST_F(GlBatches, DynasetsDrawWithAndWithoutIndices) {
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
        Quad(0.5f, 0xFF204080);
        s_dynaset.vertices = s_frame.vertices;
        if (indexed) {
            s_dynaset.indices = s_frame.indices;
        } else {
            // The same two triangles spelled out vertex by vertex.
            std::vector<uint8_t> flat;
            // Each index becomes a full vertex of 16 bytes, so the four shared corners grow to six
            // vertices, or 96 bytes.
            for (uint16_t i : s_frame.indices)
                flat.insert(flat.end(), s_frame.vertices.begin() + 16 * i,
                            s_frame.vertices.begin() + 16 * i + 16);
            s_dynaset.vertices = flat;
            s_dynaset.indices.clear();
        }
        ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_DYNASET, 740, 0, 0, 9), DDI_OK);
        EXPECT_EQ(s_frame.draws, 1u);
        EXPECT_EQ(s_dynaset.frustum, 7u) << "the core writes the dynaset for the item's view";
        EXPECT_EQ(Centre(), 0x204080u);
        ASSERT_NE(Context()->dynasetArrays, nullptr);
        // The vertex array is kept under the dynaset's id, here 9.
        EXPECT_NE((*Context()->dynasetArrays)[9].array, 0u);
        s_frame.draws = 0;
        // The frame ends between the rounds, so the second round's contents are written in a new
        // frame.
        GlTest::Send(m_id, DDI_CMD_END_FRAME, {1});
    }
    // A dynaset without vertices this frame draws nothing.
    s_dynaset.vertices.clear();
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_DYNASET, 740, 0, 0, 9), DDI_OK);
    EXPECT_EQ(s_frame.draws, 0u);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

// With depth testing off the picture depends purely on draw order, so the centre pixel tells which
// triangle came last.
TEST_F(GlBatches, SortedTrianglesDrawFarthestFirst) {
    // Two triangles over the centre: red far (z 0.8), green near (z 0.2); no depth test, so the
    // one drawn last shows.
    auto triangles = [](bool redLast) {
        s_frame.vertices.clear();
        const struct {
            float z;
            uint32_t argb;
        } tris[2] = {{redLast ? 0.2f : 0.8f, redLast ? 0xFF00FF00u : 0xFFFF0000u},
                     {redLast ? 0.8f : 0.2f, redLast ? 0xFFFF0000u : 0xFF00FF00u}};
        for (const auto& t : tris)
            for (const auto& xy : {std::pair{-0.9f, -0.9f}, std::pair{0.9f, -0.9f}, std::pair{0.0f, 0.9f}}) {
                // All three corners have the triangle's own depth, so its smallest, largest and
                // summed distances rank the two triangles alike. One expected order therefore
                // serves all three sort modes.
                const float xyz[3] = {xy.first, xy.second, t.z};
                const size_t at = s_frame.vertices.size();
                s_frame.vertices.resize(at + 16);
                std::memcpy(s_frame.vertices.data() + at, xyz, 12);
                std::memcpy(s_frame.vertices.data() + at + 12, &t.argb, 4);
            }
        s_frame.indices = {0, 1, 2, 3, 4, 5};
    };
    // With redLast the record order is near green, then far red, so the unsorted draw shows red
    // and a sort has to swap the two. Without it the record order is already farthest first, and
    // the sort must leave it alone.
    const struct {
        bool redLast;
        uint32_t drawFlags;
        uint32_t centre;
    } cases[] = {
        {true, 0, 0xFF0000},                                    // unsorted: record order
        {true, 0x80000, 0x00FF00},                              // largest distance first: the near green last
        {false, 0x80000, 0x00FF00}, {true, 0x20000, 0x00FF00},  // smallest
        {true, 0x40000, 0x00FF00},                              // sum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawFlags);
        SCOPED_TRACE(c.redLast);
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
        triangles(c.redLast);
        // The counter runs on through all the cases, so the difference per case is what counts:
        // one request for a sorted item and none for an unsorted one.
        const uint32_t planes = s_planeCalls;
        ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 750, 0x80, c.drawFlags), DDI_OK);
        EXPECT_EQ(Centre(), c.centre);
        EXPECT_EQ(s_planeCalls - planes, c.drawFlags ? 1u : 0u);
        // The geoset id is reused with other vertices in the next case. Destroying it makes the
        // device fetch them from the core again instead of drawing the arrays it holds.
        GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, 2});
    }
}

// The first batch leaves depth testing on and buffers allocated. The reset has to drop both the
// objects and the remembered state, and the next batch must build them anew.
TEST_F(GlBatches, AResetReleasesBuffersAndPutsDepthStateBack) {
    GlTest::Send(m_id, DDI_CMD_CLEAR, {7, 0xFF000000});
    Quad(0.2f, 0xFF0000FF);
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 760, 0, 0), DDI_OK);  // depth tested and written
    EXPECT_EQ(Centre(), 0x0000FFu);
    ASSERT_NE(Context()->bufferAllocator, nullptr);
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_RESET_DEVICE, {}), DDI_OK);
    EXPECT_EQ(Context()->bufferAllocator, nullptr);
    EXPECT_EQ(Context()->geosetArrays, nullptr);
    EXPECT_EQ(Context()->bufferActiveArray, 0u);
    // Behind the first quad without a depth test: drawn over it.
    GlTest::Send(m_id, DDI_CMD_CLEAR, {1, 0xFF000000});
    // The geoset id is used again without a destroy command, since the reset already dropped its
    // arrays. At depth 0.9 this quad would be hidden behind the first one at 0.2 if depth testing
    // were still on.
    Quad(0.9f, 0xFF00FF00);
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 760, 0x80, 0), DDI_OK);
    EXPECT_EQ(Centre(), 0x00FF00u);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
    // Buffers are not destroyed inside a batch.
    Context()->drawInBatch = true;
    // The flag is set by hand to imitate a batch in progress and cleared straight afterwards,
    // because a teardown that destroys buffers would run into the same assertion.
    EXPECT_ASSERT(GlBufferDestroyAll(Context()), "!context->drawInBatch");
    Context()->drawInBatch = false;
}

// The second sorted draw comes after the release, so the sorting scratch has to grow again from
// nothing, while the device and its buffers carry on.
TEST_F(GlBatches, ReleasingTheModuleArraysKeepsTheDeviceDrawing) {
    Quad(0.5f, 0xFF00FF00);
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 780, 0, 0x80000), DDI_OK);  // sorted: the scratch grows
    // What exit runs; a live device keeps its context table.
    GlDdiReleaseArrays();
    EXPECT_EQ(GlDdiGetContext(m_id), Context());
    ASSERT_NE(Context(), nullptr);
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
    Quad(0.5f, 0xFFFF0000);
    // The quad changes from green to red under the same id, so the old geoset must go or the
    // centre would still be green.
    GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, 2});
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 780, 0, 0x80000), DDI_OK);
    EXPECT_EQ(Centre(), 0xFF0000u);
}

// When the back buffer has a depth texture, the fragment shader does the depth test from texture
// unit 8, and discardSettings[2] switches it on with 1. The setting and the binding have to change
// together on each draw.
TEST_F(GlBatches, TheFragmentDepthTestFollowsTheDepthTextureOnTheBackBuffer) {
    GLuint depth = 0;
    g_gl.glGenTextures(1, &depth);
    g_gl.glBindTexture(GL_TEXTURE_2D, depth);
    g_gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, 64, 32);
    Context()->depthTexture = depth;
    Quad(0.5f, 0xFFFFFFFF);
    // Asking for a binding means changing the active unit. The old one is put back so that the
    // device's idea of the active unit still holds for the next draw.
    auto unit8 = [] {
        GLint active = 0, name = -1;
        g_gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        g_gl.glActiveTexture(GL_TEXTURE0 + 8);
        g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        g_gl.glActiveTexture(GLenum(active));
        return name;
    };
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 770, 0, 0), DDI_OK);
    EXPECT_EQ(Context()->rs.fragment.discardSettings[2], 1.0f);
    EXPECT_EQ(unit8(), GLint(depth));
    // Without a depth test the fragments do not test either.
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 770, 0x80, 0), DDI_OK);
    EXPECT_EQ(Context()->rs.fragment.discardSettings[2], 0.0f);
    EXPECT_EQ(unit8(), 0);
    // Turning the test back on must bind the texture again, which shows that the unbinding was
    // remembered as well.
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 770, 0, 0), DDI_OK);
    EXPECT_EQ(unit8(), GLint(depth));
    // Another depth texture in its place is bound in its turn.
    GLuint other = 0;
    g_gl.glGenTextures(1, &other);
    g_gl.glBindTexture(GL_TEXTURE_2D, other);
    g_gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, 64, 32);
    // The setting stays at 1 here and just the texture name changes, so a check of the setting
    // alone would miss the new binding.
    Context()->depthTexture = other;
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 770, 0, 0), DDI_OK);
    EXPECT_EQ(unit8(), GLint(other));
    // Deleting a bound texture makes GL put 0 on that unit of the current context. The context
    // field goes back to the first texture so that it does not keep a deleted name.
    g_gl.glDeleteTextures(1, &other);
    Context()->depthTexture = depth;
    // A clear of depth on the back buffer forgets the texture.
    GlTest::Send(m_id, DDI_CMD_CLEAR, {2, 0});
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 770, 0, 0), DDI_OK);
    EXPECT_EQ(Context()->rs.fragment.discardSettings[2], 0.0f);
    EXPECT_EQ(unit8(), 0);
    g_gl.glDeleteTextures(1, &depth);
}

// ---- Uniform steps on a program of the test ----

const char* ConstantName(uint32_t index) {
    // Only indices 2, 5 and 7 have names, and they match the ids that the uniform test adds past
    // GL_NAMED_UNIFORMS. Index 9 gets a null name there and has to be passed over.
    switch (index) {
        case 2:
            return "matA";
        case 5:
            return "matB";
        case 7:
            return "matC";
        default:
            return nullptr;
    }
}
// The table has six entries, 0 to 5. matB at index 5 reads the last one, and matC at index 7 lies
// past the end and must become zero.
float s_deviceConstants[6][4] = {{}, {}, {}, {}, {}, {0.5f, 0.25f, 0.125f, 1}};
void DeviceConstants(uint32_t, uint32_t* count, const float** values) {
    *count = 6;
    *values = &s_deviceConstants[0][0];
}
float s_texMatrices[2][16];
uint32_t s_texIs3d[2];
uint32_t s_texIndices[2];
void TexMatrices(uint32_t, uint32_t count, const uint32_t* indices, const uint32_t* is3d,
                 const float (**out)[16]) {
    // Notes what the device asked for, at most two entries because the arrays hold two; the test
    // compares them with the pass outputs.
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        s_texIs3d[i] = is3d[i];
        s_texIndices[i] = indices[i];
    }
    *out = s_texMatrices;
}
float s_bump[3][4];
void BumpMatrices(uint32_t, uint32_t, const uint32_t*, const float (**out)[4]) {
    *out = s_bump;
}
uint32_t s_uniformSends;
GlApi s_saved;
// Counts and forwards to the real function, so values still reach GL and can be read back. s_saved
// must be filled before this goes into the table.
void CountUniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    ++s_uniformSends;
    s_saved.glUniform4f(location, x, y, z, w);
}
void CountUniform4fv(GLint location, GLsizei count, const GLfloat* v) {
    ++s_uniformSends;
    s_saved.glUniform4fv(location, count, v);
}

// Selects a small program of its own, so single uniform steps can be called directly and read back
// from GL without a material or a batch.
class GlUniformSteps : public GlDraws {
protected:
    void SetUp() override {
        GlDraws::SetUp();
        std::memcpy(m_saved, g_glCoreCallbacks, sizeof(m_saved));
        g_glCoreCallbacks[GR_CORE_MATERIAL_CONSTANT_GET_NAME] = reinterpret_cast<GrCoreProc>(&ConstantName);
        g_glCoreCallbacks[GR_CORE_DEVICE_GET_CONSTANTS] = reinterpret_cast<GrCoreProc>(&DeviceConstants);
        g_glCoreCallbacks[GR_CORE_MODEL_GET_TEXTURE_4X4] = reinterpret_cast<GrCoreProc>(&TexMatrices);
        g_glCoreCallbacks[GR_CORE_MODEL_GET_BUMP_ENV_MATRICES] = reinterpret_cast<GrCoreProc>(&BumpMatrices);
        // The shaders add up all their uniforms into the output, because GL may remove a uniform
        // that does not affect the result, and its location would then be -1.
        m_program.program = GlTest::Program(
            "#version 300 es\nlayout(location = 0) in vec4 p;\nuniform vec4 grTexTrans0[3];\nuniform vec4 "
            "grTexTrans1[3];\n"
            "void main() { gl_Position = p + grTexTrans0[0] + grTexTrans0[1] + grTexTrans0[2] + "
            "grTexTrans1[2]; }\n",
            "#version 300 es\nprecision highp float;\nuniform vec4 grLightAmbient;\nuniform vec4 "
            "grLightDirDiffuse0;\n"
            "uniform vec4 grLightDirDir0;\nuniform vec4 grModelColor;\nuniform vec4 grHazeColor;\nuniform "
            "vec4 matA;\n"
            "uniform vec4 matB;\nuniform vec4 matC;\nout vec4 c;\nvoid main() { c = grLightAmbient + "
            "grLightDirDiffuse0 + "
            "grLightDirDir0 + grModelColor + grHazeColor + matA + matB + matC; }\n");
        ASSERT_NE(m_program.program, 0u);
        // glUniform calls act on the program in use, so selecting it in the context is not enough.
        g_gl.glUseProgram(m_program.program);
        Context()->drawSelected.program = &m_program;
        // The table is saved after the program is ready and before the counters go in, and the
        // send count starts at 0 from here.
        s_saved = g_gl;
        g_gl.glUniform4f = &CountUniform4f;
        g_gl.glUniform4fv = &CountUniform4fv;
        s_uniformSends = 0;
    }
    void TearDown() override {
        // The real functions return first. Then the context lets go of m_program, which belongs to
        // the fixture, and the program is deleted before the base class takes the device down.
        g_gl = s_saved;
        Context()->drawSelected.program = nullptr;
        GlTest::Fn<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(m_program.program);
        std::memcpy(g_glCoreCallbacks, m_saved, sizeof(m_saved));
        GlDraws::TearDown();
    }
    std::vector<float> Uniform(const char* name, uint32_t element = 0) {
        std::string full = name;
        if (element)
            full += "[" + std::to_string(element) + "]";
        const GLint location = g_gl.glGetUniformLocation(m_program.program, full.c_str());
        // Starting from -99 keeps a uniform that was not found apart from one that is zero, which
        // matters as several checks expect zeros.
        std::vector<float> v(4, -99.0f);
        if (location >= 0)
            GlTest::Fn<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(m_program.program, location, v.data());
        return v;
    }
    GlProgram m_program;
    GrCoreProc m_saved[GR_CORE_CALLBACKS];
};

// Covers where each value comes from: lights, fog and item colour for the named uniforms, then the
// item's constants, then the device's table, then zero.
TEST_F(GlUniformSteps, TheUniformListSendsItemThenDeviceConstantsAndTheItemsOwnValues) {
    Light(4, GL_LIGHT_DIRECTIONAL, 0.25f);
    GlLightChoice lights;
    GlDrawChooseLights(Context(), 1u << 4, 0, true, &lights);
    Context()->fogColor[0] = 0.75f;
    // Item constants: records of the core's id and four floats, sorted by id; the list keys them
    // past the named uniforms.
    std::vector<uint8_t> constants(2 * GL_ITEM_CONSTANT_BYTES);
    // The record with id 1 has no matching entry among the constants in the list, so the search
    // has to go past it to reach id 2, the value for matA.
    const uint32_t ids[2] = {1, 2};
    const float values[2][4] = {{9, 9, 9, 9}, {1, 2, 3, 4}};
    for (uint32_t i = 0; i < 2; ++i) {
        std::memcpy(constants.data() + i * GL_ITEM_CONSTANT_BYTES, &ids[i], 4);
        std::memcpy(constants.data() + i * GL_ITEM_CONSTANT_BYTES + 4, values[i], 16);
    }
    GlConstantMap list{8};
    // The list is made of pairs, an id and a second word that starts at 0. The plain id 1 is a
    // named uniform and must not be mistaken for constant 1, which would be GL_NAMED_UNIFORMS + 1.
    for (uint32_t id : {6u, 7u, 15u, 48u, 50u, 1u, GL_NAMED_UNIFORMS + 2, GL_NAMED_UNIFORMS + 5,
                        GL_NAMED_UNIFORMS + 7, GL_NAMED_UNIFORMS + 9}) {
        list.Add(id);
        list.Add(0);
    }
    // The item colour 0x80FF0000 is ARGB: red 0xFF gives 1 and alpha 0x80 gives 128 / 255, about
    // 0.502.
    GlDrawSetConstants(Context(), &list, lights, 0, 0x80FF0000, 2, constants.data());
    EXPECT_EQ(Uniform("grLightAmbient"), (std::vector<float>{0, 0, 0.25f, 0}));
    EXPECT_EQ(Uniform("grLightDirDiffuse0"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0}));
    EXPECT_EQ(Uniform("grLightDirDir0"), (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(Uniform("grModelColor")[0], 1.0f);
    EXPECT_NEAR(Uniform("grModelColor")[3], 128 / 255.0f, 1e-6);
    EXPECT_EQ(Uniform("grHazeColor")[0], 0.75f);
    EXPECT_EQ(Uniform("matA"), (std::vector<float>{1, 2, 3, 4})) << "the item's own value";
    EXPECT_EQ(Uniform("matB"), (std::vector<float>{0.5f, 0.25f, 0.125f, 1})) << "the device's table";
    EXPECT_EQ(Uniform("matC"), (std::vector<float>{0, 0, 0, 0})) << "past the device's table";
    const uint32_t sends = s_uniformSends;
    EXPECT_GT(sends, 0u);
    // The same values again send nothing.
    GlDrawSetConstants(Context(), &list, lights, 0, 0x80FF0000, 2, constants.data());
    // Values already sent are remembered, so a second identical call leaves the counter where it
    // was.
    EXPECT_EQ(s_uniformSends, sends);
    // Draw flag 0x1000 leaves the first directional light out.
    GlDrawSetConstants(Context(), &list, lights, 0x1000, 0x80FF0000, 2, constants.data());
    EXPECT_EQ(Uniform("grLightDirDiffuse0"), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlUniformSteps, TextureTransformsAndBumpMatricesComeFromTheModel) {
    // The first matrix counts 1 to 16 and the second 100 to 115, so a value read back tells both
    // its matrix and its place in it.
    for (uint32_t i = 0; i < 16; ++i) {
        s_texMatrices[0][i] = float(i + 1);
        s_texMatrices[1][i] = float(100 + i);
    }
    const GLint location = g_gl.glGetUniformLocation(m_program.program, "grTexTrans0");
    ASSERT_GE(location, 0);
    // The upper half holds the length of the uniform array, 3 vectors, and the lower half its
    // location. 0xFFFFFFFF in the next entry stands for a uniform the program lacks, which must be
    // passed over.
    Context()->drawSelected.locations[39] = (3u << 16) | uint32_t(location);
    Context()->drawSelected.locations[40] = 0xFFFFFFFF;  // the program has no second transform
    // One transform index per texture coordinate, with -1 for none. The value is handed to the
    // core as it stands, 0x100 included, and source flag 0x10000 asks for a three-dimensional
    // coordinate.
    const int32_t transforms[3] = {3 | 0x100, -1, 2};
    const uint32_t sources[2] = {0x10000, 0};
    GlPassOutputs outputs;
    outputs.texCoordCount = 2;
    outputs.transforms = transforms;
    outputs.texSources = sources;
    GlDrawSetTexTransforms(Context(), 1, outputs);
    EXPECT_EQ(s_texIs3d[0], 1u);
    EXPECT_EQ(s_texIs3d[1], 0u);
    EXPECT_EQ(s_texIndices[0], uint32_t(3 | 0x100));
    // Transposed: row r of the uniform is column r of the model's matrix.
    EXPECT_EQ(Uniform("grTexTrans0"), (std::vector<float>{1, 5, 9, 13}));
    EXPECT_EQ(Uniform("grTexTrans0", 2), (std::vector<float>{3, 7, 11, 15}));
    // The arrays here have fewer than eight entries, so the assertion must stop the call before it
    // reads them.
    outputs.texCoordCount = 8;
    EXPECT_ASSERT(GlDrawSetTexTransforms(Context(), 1, outputs),
                  "selected->texCoordCount <= arrsize(sourceCoords3d)");

    // Bump matrices: stage 0 asks (0x100), stage 1 has none, stage 2 has no 0x100.
    const float bump[3][4] = {
        {2, -3, std::numeric_limits<float>::quiet_NaN(), 0.5f}, {7, 7, 7, 7}, {7, 7, 7, 7}};
    std::memcpy(s_bump, bump, sizeof(bump));
    outputs.texCoordCount = 3;
    Context()->rs.fragmentChanged = false;
    // Stage 0 is clamped from 2, -3, NaN, 0.5 to 1, -1, 0, 0.5. The core also offers 7s for the
    // other stages, and the zeros there show that these are not taken over.
    GlDrawSetBumpEnv(Context(), 1, outputs);
    const float* m = Context()->rs.fragment.bumpEnvMat[0];
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{1, -1, 0, 0.5f}));
    EXPECT_EQ(Context()->rs.fragment.bumpEnvMat[1][0], 0.0f);
    EXPECT_EQ(Context()->rs.fragment.bumpEnvMat[2][0], 0.0f);
    EXPECT_TRUE(Context()->rs.fragmentChanged);
    // Unchanged matrices leave the block as it is.
    Context()->rs.fragmentChanged = false;
    // An upload of the block follows fragmentChanged, so equal matrices must not raise it again.
    // The NaN makes this a real case: it is unequal to itself, and the comparison works only on
    // the clamped values.
    GlDrawSetBumpEnv(Context(), 1, outputs);
    EXPECT_FALSE(Context()->rs.fragmentChanged);
}

// ---- Pixels of blend kinds, alpha tests, fog and clip planes ----

struct Rgb {
    float r, g, b;
};
// Splits a packed colour into channels from 0 to 1 and leaves the alpha out.
Rgb ToRgb(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f};
}

class GlPixels : public GlBatches {
protected:
    // The centre after one item of a one-pass material of the kind over the background.
    Rgb Draw(uint32_t kind, uint32_t source, uint32_t background) {
        // The kind stays in s_frame after the call, so a test that sends an item itself afterwards
        // has to set it first.
        s_frame.kind = kind;
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, background});
        Quad(0.5f, source);
        // Each draw takes a new material id, so nothing kept for an earlier id can answer for the
        // new kind.
        EXPECT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 800 + m_material++, 0, 0), DDI_OK);
        GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, 2});
        return ToRgb(Centre());
    }
    // Counts up from material 800. The ids must stay below 890, which the tests use directly, and
    // below 1000, where the digits of the id would start to choose the kind.
    uint32_t m_material = 0;
};

// Draws each kind over a known background and compares the pixel with the blend equation, source *
// source factor + destination * destination factor, computed in plain floats per channel.
TEST_F(GlPixels, EachBlendKindMixesTheSourceWithTheBackground) {
    const uint32_t source = 0x99CC6633;      // alpha 0.6
    const uint32_t background = 0xFF336699;  // (0.2, 0.4, 0.6)
    const Rgb s = ToRgb(source), d = ToRgb(background);
    const float a = 0x99 / 255.0f;
    enum Factor { ZERO, ONE, SRC, INV_SRC, ALPHA, INV_ALPHA, DEST };
    // Colour factors depend on the channel, so both values are passed in, while the alpha factors
    // use the source alpha, 0.6, for all three channels.
    auto factor = [&](Factor f, float sc, float dc) {
        switch (f) {
            case ZERO:
                return 0.0f;
            case ONE:
                return 1.0f;
            case SRC:
                return sc;
            case INV_SRC:
                return 1 - sc;
            case ALPHA:
                return a;
            case INV_ALPHA:
                return 1 - a;
            case DEST:
                return dc;
        }
        return 0.0f;
    };
    // Kind: source and destination factors; kind 2 keeps only alpha at or below one half.
    const struct {
        uint32_t kind;
        Factor src, dest;
        bool discarded;
    } kinds[] = {
        {0, ONE, ZERO, false},         {1, ONE, ZERO, false},         {2, ONE, ZERO, true},
        {3, ONE, ONE, false},          {4, ALPHA, ONE, false},        {5, ONE, ALPHA, false},
        {6, ONE, INV_SRC, false},      {7, ALPHA, INV_ALPHA, false},  {8, INV_ALPHA, ALPHA, false},
        {9, SRC, INV_SRC, false},      {10, INV_SRC, SRC, false},     {11, ONE, INV_ALPHA, false},
        {12, INV_ALPHA, ONE, false},   {13, DEST, ZERO, false},       {14, DEST, SRC, false},
        {15, ZERO, INV_SRC, false},    {16, ZERO, ONE, false},        {17, ONE, ZERO, false},
        {18, ONE, ZERO, false},        {19, ALPHA, ONE, false},       {20, ONE, ALPHA, false},
        {21, ALPHA, INV_ALPHA, false}, {22, INV_ALPHA, ALPHA, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const Rgb got = Draw(k.kind, source, background);
        const float sv[3] = {s.r, s.g, s.b}, dv[3] = {d.r, d.g, d.b}, gv[3] = {got.r, got.g, got.b};
        for (uint32_t c = 0; c < 3; ++c) {
            // For kind 4 red is 0.8 * 0.6 + 0.2 = 0.68. Kind 3 gives 0.8 + 0.2 = 1, the most the
            // target can hold, hence the limit. A discarded fragment leaves the background as it
            // was.
            const float expected = k.discarded ? dv[c]
                                               : std::min(1.0f, sv[c] * factor(k.src, sv[c], dv[c]) +
                                                                    dv[c] * factor(k.dest, sv[c], dv[c]));
            EXPECT_NEAR(gv[c], expected, 2.0f / 255) << "channel " << c;
        }
    }
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlPixels, KindTwoKeepsAlphaBelowOneHalfAndDropsAlphaAbove) {
    const uint32_t background = 0xFF000000;
    const Rgb kept = Draw(2, 0x66FF8040, background);  // alpha 0.4
    EXPECT_NEAR(kept.r, 1.0f, 2.0f / 255);
    EXPECT_NEAR(kept.g, 0x80 / 255.0f, 2.0f / 255);
    const Rgb dropped = Draw(2, 0x99FF8040, background);  // alpha 0.6
    // The channels cannot be negative, so a sum of 0 means that all three are still black.
    EXPECT_EQ(dropped.r + dropped.g + dropped.b, 0.0f);
    // Kind 1 keeps the other side.
    EXPECT_EQ(Draw(1, 0x66FF8040, background).r, 0.0f);
    EXPECT_NEAR(Draw(1, 0x99FF8040, background).r, 1.0f, 2.0f / 255);
}

TEST_F(GlPixels, FogMixesTowardsItsColourWithViewDepth) {
    // Fog from 0 to 2 in front of the camera: a quad at depth 0.5 keeps three quarters of itself.
    GlTest::Send(m_id, DDI_CMD_SET_FOG, {0xFF0000FF, Bits(0.0f), Bits(2.0f), 0});
    const Rgb fogged = Draw(0, 0xFFFF0000, 0xFF000000);
    EXPECT_NEAR(fogged.r, 0.75f, 2.0f / 255);
    EXPECT_NEAR(fogged.b, 0.25f, 2.0f / 255);
    // Additive kinds fog towards black, whatever the fog's own colour.
    const Rgb added = Draw(3, 0xFFFF0000, 0xFF000000);
    EXPECT_NEAR(added.r, 0.75f, 2.0f / 255);
    EXPECT_NEAR(added.b, 0.0f, 2.0f / 255);
    // Draw flag 0x100 keeps an item out of the fog.
    s_frame.kind = 0;
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
    Quad(0.5f, 0xFFFF0000);
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 890, 0, 0x100), DDI_OK);
    const Rgb clear = ToRgb(Centre());
    EXPECT_NEAR(clear.r, 1.0f, 2.0f / 255);
    EXPECT_NEAR(clear.b, 0.0f, 2.0f / 255);
    // Fog off: no mixing.
    GlTest::Send(m_id, DDI_CMD_SET_FOG, {0xFF0000FF, Bits(0.0f), Bits(0.0f), 0});
    EXPECT_NEAR(Draw(0, 0xFFFF0000, 0xFF000000).b, 0.0f, 2.0f / 255);
}

TEST_F(GlPixels, AClipPlaneCutsAQuadAlsoUnderAMirroredView) {
    // Keep world x >= 0.
    GlTest::Send(m_id, DDI_CMD_SET_CLIP_PLANES, {1, 1, Bits(1), Bits(0), Bits(0), Bits(0)});
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        s_frame.mirror = mirror;
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
        Quad(0.5f, 0xFFFFFFFF);
        ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 900 + mirror, 0, 0), DDI_OK);
        std::vector<uint32_t> pixels;
        const uint32_t width = Capture(&pixels);
        const uint32_t row = uint32_t(pixels.size() / width / 2) * width;
        // Three and five eighths of the width are x = -0.25 and 0.25 in clip space, both inside
        // the quad, so a dark pixel there can only come from the plane.
        const uint32_t left = pixels[row + width * 3 / 8] & 0xFFFFFF;
        const uint32_t right = pixels[row + width * 5 / 8] & 0xFFFFFF;
        // The mirrored view shows world x >= 0 on the left.
        EXPECT_EQ(left, mirror ? 0xFFFFFFu : 0u);
        EXPECT_EQ(right, mirror ? 0u : 0xFFFFFFu);
        GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, 2});
    }
    // Without the plane the whole quad shows.
    GlTest::Send(m_id, DDI_CMD_SET_CLIP_PLANES, {1, 0});
    s_frame.mirror = false;
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
    // No new Quad call is needed: the geoset was destroyed, and s_frame still holds the quad for
    // the device to fetch again.
    ASSERT_EQ(Item(DDI_CMD_BATCH_DRAW_GEOSET, 902, 0, 0), DDI_OK);
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    const uint32_t row = uint32_t(pixels.size() / width / 2) * width;
    EXPECT_EQ(pixels[row + width * 3 / 8] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GlPixels, AWireframeItemLeavesTheIndicesOfTheNextItemAlone) {
    // Geoset 2 (left) in wireframe, then geoset 3 (right) filled, in one batch: the edges of the
    // first must not land in the second's vertex array.
    auto quad = [](float x0) {
        std::vector<uint8_t> bytes;
        const uint32_t argb = 0xFFFFFFFF;
        const float corners[4][2] = {{x0, -0.5f}, {x0 + 0.4f, -0.5f}, {x0 + 0.4f, 0.5f}, {x0, 0.5f}};
        for (const auto& c : corners) {
            const float xyz[3] = {c[0], c[1], 0.5f};
            const size_t at = bytes.size();
            bytes.resize(at + 16);
            std::memcpy(bytes.data() + at, xyz, 12);
            std::memcpy(bytes.data() + at + 12, &argb, 4);
        }
        return bytes;
    };
    s_frame.byId = {{2, quad(-0.9f)}, {3, quad(0.1f)}};
    // FrameIndices takes its vertex count from this list, so it gets a quad of the same four
    // vertices although both geosets are found in byId.
    s_frame.vertices = s_frame.byId[2];
    s_frame.indices = {0, 1, 2, 0, 2, 3};
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
    GlTest::CStream stream;
    stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 2 * (16 + 16 + 48)});
    // Material 2000 asks for wireframe and 1000 for a filled draw of kind 0. The order matters, as
    // the wireframe item has to come first to be able to disturb the other.
    const struct { uint32_t material, geoset; } items[] = {{2000, 2}, {1000, 3}};
    for (const auto& item : items) {
        stream.Add(DDI_CMD_BATCH_MATERIAL, {item.material, 0});
        stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
        stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, item.geoset, 7, 0, 0xFFFFFFFF, 0, 0, 0, 0});
    }
    ASSERT_EQ(stream.Send(m_id), DDI_OK);
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    const uint32_t height = uint32_t(pixels.size() / width);
    // The filled quad covers its whole rectangle (x 0.1 to 0.5, y -0.5 to 0.5).
    uint32_t holes = 0;
    // The window spans x from 0.16 to 0.44 and y from -0.4 to 0.4, a margin inside the quad, so
    // rounding at the edges cannot count as a hole.
    for (uint32_t y = height * 3 / 10; y < height * 7 / 10; ++y)
        for (uint32_t x = width * 58 / 100; x < width * 72 / 100; ++x)
            holes += (pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(holes, 0u);
    // The wireframe quad leaves its inside clear, away from its edges and its diagonal.
    EXPECT_EQ(pixels[(height * 35 / 100) * width + width * 10 / 100] & 0xFFFFFF, 0u);
    for (uint32_t id = 2; id <= 3; ++id)
        GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, id});
    s_frame.byId.clear();
}

TEST_F(GlPixels, EachItemOfABatchDrawsWithItsOwnFragmentBlock) {
    // Kind 1 keeps alpha from one half up, kind 2 below it. Four items in one batch alternate the
    // two, so every item's alpha test lives in its own version of the block; on each side a red
    // and a green quad meet, and the colour left tells which of the two tests kept its alpha.
    for (const uint32_t alpha : {0x99u, 0x66u}) {
        SCOPED_TRACE(alpha);
        // Takes the alpha from the outer loop, so all four quads of a round share it and differ in
        // side and colour alone.
        auto quad = [alpha](float x0, uint32_t rgb) {
            const uint32_t argb = (alpha << 24) | rgb;
            std::vector<uint8_t> bytes;
            const float corners[4][2] = {{x0, -0.5f}, {x0 + 0.4f, -0.5f}, {x0 + 0.4f, 0.5f}, {x0, 0.5f}};
            for (const auto& c : corners) {
                const float xyz[3] = {c[0], c[1], 0.5f};
                const size_t at = bytes.size();
                bytes.resize(at + 16);
                std::memcpy(bytes.data() + at, xyz, 12);
                std::memcpy(bytes.data() + at + 12, &argb, 4);
            }
            return bytes;
        };
        // Geosets 2 and 3 lie on the left and 4 and 5 on the right, red and then green on each
        // side. All have the same depth, so a later item that survives covers an earlier one.
        s_frame.byId = {{2, quad(-0.9f, 0xFF0000)},
                        {3, quad(-0.9f, 0x00FF00)},
                        {4, quad(0.1f, 0xFF0000)},
                        {5, quad(0.1f, 0x00FF00)}};
        s_frame.vertices = s_frame.byId[2];
        s_frame.indices = {0, 1, 2, 0, 2, 3};
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
        GlTest::CStream stream;
        stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 4 * (16 + 16 + 48)});
        // With alpha 0x99 the kind 1 items remain: geoset 2, red on the left, and geoset 5, green
        // on the right. With 0x66 the kind 2 items remain: green on the left and red on the right.
        // If all items shared the last block, of kind 1, 0x99 would leave green on the left.
        const struct { uint32_t material, geoset; } items[] = {{1001, 2}, {1002, 4}, {1002, 3}, {1001, 5}};
        for (const auto& item : items) {
            stream.Add(DDI_CMD_BATCH_MATERIAL, {item.material, 0});
            stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
            stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, item.geoset, 7, 0, 0xFFFFFFFF, 0, 0, 0, 0});
        }
        ASSERT_EQ(stream.Send(m_id), DDI_OK);
        std::vector<uint32_t> pixels;
        const uint32_t width = Capture(&pixels);
        const uint32_t row = uint32_t(pixels.size() / width / 2) * width;
        const bool high = alpha > 0x80;  // kind 1's items stay
        // At 15 and 65 percent of the width x is -0.7 and 0.3, the middle of the left and of the
        // right quads.
        EXPECT_EQ(pixels[row + width * 15 / 100] & 0xFFFFFF, high ? 0xFF0000u : 0x00FF00u);
        EXPECT_EQ(pixels[row + width * 65 / 100] & 0xFFFFFF, high ? 0x00FF00u : 0xFF0000u);
        // The next round uses the same ids with another alpha, so all four geosets are destroyed
        // to have their vertices read again.
        for (uint32_t id = 2; id <= 5; ++id)
            GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, id});
    }
    s_frame.byId.clear();
}

}  // namespace GlDrawTest
