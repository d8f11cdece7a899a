// Textures on Mesa: the format walk over the core's candidates, levels read back from GL, depth
// textures shared by size, stage binding by id, marked-used records and rectangle updates.
#include "Engine/Gr/Dx9/DxTextureShared.h"
#include "Engine/Gr/Gles3/GlTexture.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTexture.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace GlTextureTest {

// The id of a stage without a texture.
constexpr uint32_t NONE = 0xFFFFFFFF;

// The core's textures as the fake answers them.
struct FakeTexture {
    uint32_t size[2] = {4, 4};
    uint32_t levels = 1;
    uint32_t flags = 0;
    uint32_t type = 0;
    // Format and bits per texel, in the order in which the back end is offered them.
    std::vector<std::pair<uint32_t, uint32_t>> candidates = {{GR_FORMAT_ABGR_8888, 32}};
    uint8_t fill = 0x10;  // the value of every byte the core copies out
};
// What the fakes know, by id. A test must add an entry before the back end asks for it, as the
// lookups use at(), which throws on an unknown id.
std::map<uint32_t, FakeTexture> s_textures;
// Counts the calls of FakeInfo, from which the tests tell whether a texture was made or found
// again.
uint32_t s_infoCalls;
uint32_t s_released;

std::vector<uint32_t> s_made;  // ids in the order they were made

// Besides answering, this keeps the log of ids that the tests of loading and resetting compare.
void FakeInfo(uint32_t id, uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    ++s_infoCalls;
    s_made.push_back(id);
    const FakeTexture& t = s_textures.at(id);
    dims[0] = t.size[0];
    dims[1] = t.size[1];
    *levels = t.levels;
    *flags = t.flags;
}
// Past the last candidate the answer is false with GR_FORMATS, which ends the walk.
bool FakeFormat(uint32_t id, uint32_t n, uint32_t* format, uint32_t* bits) {
    const FakeTexture& t = s_textures.at(id);
    if (n >= t.candidates.size()) {
        *format = GR_FORMATS;
        *bits = 0;
        return false;
    }
    *format = t.candidates[n].first;
    *bits = t.candidates[n].second;
    return true;
}
uint32_t FakeType(uint32_t id) {
    return s_textures.at(id).type;
}
// The level is added to the fill, so a level uploaded in the wrong place shows: with a fill of
// 0x40, level 2 holds 0x42. The height is halved per level but stays at least one row.
void FakeBlt(uint32_t id, void* bits, uint32_t, uint32_t pitch, uint32_t level) {
    const FakeTexture& t = s_textures.at(id);
    std::memset(bits, t.fill + int(level), size_t(pitch) * std::max(1u, t.size[1] >> level));
}
// Paints the rectangle with 0xEE in each level, at least one texel wide and high but within the
// level. For a side of 255 and a range of 250 to 255, level 1 gets texels 125 and 126, while level
// 7 is a single texel and gets nothing, since 250 >> 7 is already 1. Texels are taken to be 4
// bytes.
void FakeBltRect(uint32_t id, uint8_t* const* bits, uint32_t, Coord2u, Coord2u, const uint32_t* pitches,
                 const ImgRect& rect, uint32_t levels) {
    const FakeTexture& t = s_textures.at(id);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t w = std::max(1u, t.size[0] >> i), h = std::max(1u, t.size[1] >> i);
        for (uint32_t y = rect.y0 >> i; y < std::min(h, std::max((rect.y1 >> i), (rect.y0 >> i) + 1)); ++y)
            for (uint32_t x = rect.x0 >> i; x < std::min(w, std::max((rect.x1 >> i), (rect.x0 >> i) + 1));
                 ++x)
                std::memset(bits[i] + size_t(y) * pitches[i] + size_t(x) * 4, 0xEE, 4);
    }
}
void FakeRelease(uint32_t) {
    ++s_released;
}
// Stands in for the core's callback, so that ids known to the fakes alone do not reach the real
// one.
void FakeSetBit(uint32_t, uint32_t, uint32_t) {}

// A device whose texture callbacks are answered from s_textures, so that a test decides what the
// core would say about an id.
class GlTextures : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // The device is made with the core's own callbacks; the fakes take over afterwards.
        Create();
        std::memcpy(m_savedCore, g_glCoreCallbacks, sizeof(m_savedCore));
        // The casts hide the signatures from the compiler, so each fake must match by hand the
        // type with which the back end calls that slot.
        g_glCoreCallbacks[GR_CORE_TEXTURE_GET_INFO] = reinterpret_cast<GrCoreProc>(&FakeInfo);
        g_glCoreCallbacks[GR_CORE_TEXTURE_GET_FORMAT] = reinterpret_cast<GrCoreProc>(&FakeFormat);
        g_glCoreCallbacks[GR_CORE_TEXTURE_GET_TYPE] = reinterpret_cast<GrCoreProc>(&FakeType);
        g_glCoreCallbacks[GR_CORE_TEXTURE_BLT] = reinterpret_cast<GrCoreProc>(&FakeBlt);
        g_glCoreCallbacks[GR_CORE_TEXTURE_BLT_RECT] = reinterpret_cast<GrCoreProc>(&FakeBltRect);
        g_glCoreCallbacks[GR_CORE_TEXTURE_RELEASE_BITS] = reinterpret_cast<GrCoreProc>(&FakeRelease);
        g_glCoreCallbacks[GR_CORE_ID_SET_BIT] = reinterpret_cast<GrCoreProc>(&FakeSetBit);
        // These are globals and would otherwise carry over from the test before.
        s_textures.clear();
        s_infoCalls = 0;
        s_released = 0;
        s_made.clear();
    }
    void TearDown() override {
        // The textures go while the context exists and the fakes are in place. The core's
        // callbacks return before the base class closes the device.
        GlTexDestroyAll(Context());
        std::memcpy(g_glCoreCallbacks, m_savedCore, sizeof(m_savedCore));
        GlDeviceTest::TearDown();
    }
    // The RGBA bytes of a level of a 2-D texture, through a framebuffer.
    std::vector<uint8_t> Read(GLuint name, uint32_t level, uint32_t width, uint32_t height) {
        GLuint fb = 0;
        g_gl.glGenFramebuffers(1, &fb);
        g_gl.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, GLint(level));
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        g_gl.glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::Fn<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &fb);
        // The calls above went to GL directly, so the context's note of the bound framebuffer is
        // brought in line with GL.
        Context()->boundFramebuffer = 0;
        return pixels;
    }
    // What a unit has bound; the active unit is left as the back end set it.
    GLint BoundOnUnit(uint32_t unit) {
        // GL reports the binding of the active unit, so the unit is switched for the query and
        // then put back.
        GLint active = 0;
        g_gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        g_gl.glActiveTexture(GL_TEXTURE0 + unit);
        // Tells a query that wrote nothing from a unit with no texture, which gives 0.
        GLint name = -1;
        g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        g_gl.glActiveTexture(GLenum(active));
        return name;
    }

    // The whole table is kept, so a test may replace further entries without restoring them.
    GrCoreProc m_savedCore[GR_CORE_CALLBACKS];
};

// Each case lists candidates in order and names the one that must win. The two UV 88 cases differ
// just in the target flag, so the flag alone must account for the different result.
TEST_F(GlTextures, TheFirstSupportedCandidateIsTaken) {
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> candidates;
        uint32_t flags;
        uint32_t format;
    } cases[] = {
        {"DXT1 lands in its fallback",
         {{GR_FORMAT_DXT1, 4}, {GR_FORMAT_ABGR_8888, 32}},
         0,
         GR_FORMAT_ABGR_8888},
        {"565 is unsupported", {{GR_FORMAT_RGB_565, 16}, {GR_FORMAT_BGR_888, 24}}, 0, GR_FORMAT_BGR_888},
        {"a 16-bit candidate for a texture",
         {{GR_FORMAT_UV_88, 16}, {GR_FORMAT_ABGR_8888, 32}},
         0,
         GR_FORMAT_UV_88},
        {"16 bits are skipped for a target",
         {{GR_FORMAT_UV_88, 16}, {GR_FORMAT_ABGR_8888, 32}},
         GL_TEXTURE_FLAG_TARGET,
         GR_FORMAT_ABGR_8888},
        {"a float texture", {{GR_FORMAT_R_32F, 32}}, 0, GR_FORMAT_R_32F},
    };
    // A fresh id per case, because a texture once made is found again by its id.
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTexture t;
        t.candidates = c.candidates;
        t.flags = c.flags;
        s_textures[id] = t;
        GlTexture* texture = GlTexGet(Context(), id);
        EXPECT_EQ(texture->format, c.format);
        EXPECT_NE(texture->name, 0u);
        ++id;
    }
    // With a single candidate that cannot be used, the walk runs off the end and must stop at the
    // assertion.
    FakeTexture none;
    none.candidates = {{GR_FORMAT_DXT5, 8}};
    s_textures[id] = none;
    EXPECT_ASSERT(GlTexGet(Context(), id), "m_format != GR_FORMATS");
}

TEST_F(GlTextures, EveryLevelIsUploadedFromTheCoresCopy) {
    FakeTexture t;
    t.size[0] = 8;
    t.size[1] = 4;
    t.levels = 3;
    t.fill = 0x40;
    s_textures[2] = t;
    GlTexture* texture = GlTexGet(Context(), 2);
    ASSERT_NE(texture->name, 0u);
    EXPECT_NE(texture->buffer, nullptr);
    // The estimate is the top level times 4/3: 8 x 4 texels of 4 bytes are 128, and 512 / 3 gives
    // 170 in whole numbers. The exact sum of the three levels would be 128 + 32 + 8 = 168.
    EXPECT_EQ(texture->memory, 8u * 4u * 4u * 4u / 3u);
    EXPECT_EQ(Read(texture->name, 0, 8, 4), std::vector<uint8_t>(8 * 4 * 4, 0x40));
    // Level 2 of 8 x 4 is 2 x 1, and the fake adds the level to the fill.
    EXPECT_EQ(Read(texture->name, 2, 2, 1), std::vector<uint8_t>(2 * 1 * 4, 0x42));

    // A texture whose pixels the core may drop keeps no copy and tells the core.
    t.flags = GL_TEXTURE_FLAG_DROP_PIXELS;
    s_textures[3] = t;
    EXPECT_EQ(GlTexGet(Context(), 3)->buffer, nullptr);
    // The count covers both textures, so it also shows that the one with a copy did not release
    // its bits.
    EXPECT_EQ(s_released, 1u);
}

TEST_F(GlTextures, RenderTargetsOfOneSizeShareADepthTexture) {
    FakeTexture target;
    target.size[0] = target.size[1] = 512;
    target.flags = GL_TEXTURE_FLAG_TARGET;
    s_textures[4] = s_textures[5] = target;
    // Half the height is enough to need a depth texture of its own.
    target.size[1] = 256;
    s_textures[6] = target;
    GLuint a = 0, b = 0, c = 0, depthA = 0, depthB = 0, depthC = 0;
    ASSERT_EQ(GlTexGetRenderTarget(Context(), 4, &a, &depthA), DDI_OK);
    ASSERT_EQ(GlTexGetRenderTarget(Context(), 5, &b, &depthB), DDI_OK);
    ASSERT_EQ(GlTexGetRenderTarget(Context(), 6, &c, &depthC), DDI_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(depthA, depthB);
    EXPECT_NE(depthA, depthC);
    auto isTexture = GlTest::Fn<PFNGLISTEXTUREPROC>("glIsTexture");
    GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_TEXTURE, 4});
    // Target 5 still uses the shared depth texture; it may go when the last target of its size
    // does.
    EXPECT_TRUE(isTexture(depthA));
    GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_TEXTURE, 5});
    EXPECT_FALSE(isTexture(depthA));
    // A texture that is no render target has none.
    s_textures[7] = FakeTexture{};
    GLuint name = 0;
    EXPECT_EQ(GlTexGetRenderTarget(Context(), 7, &name, nullptr), DDI_ERR_FAILED);
}

TEST_F(GlTextures, StagesAreReboundOnlyWhereTheirIdChanged) {
    for (uint32_t id : {5u, 6u, 7u})
        s_textures[id] = FakeTexture{};
    const uint32_t first[2] = {5, 6};
    GlTexBindStages(Context(), 2, first, 0);
    const GLint five = GLint(GlTexGet(Context(), 5)->name);
    // Texture 7 is first asked for here, after the stages were bound, so the checks below also
    // show that making a texture leaves units 0 and 1 as they were.
    const GLint seven = GLint(GlTexGet(Context(), 7)->name);
    EXPECT_EQ(BoundOnUnit(0), five);
    EXPECT_EQ(BoundOnUnit(1), GLint(GlTexGet(Context(), 6)->name));
    // An empty list between two equal ones. If it unbound the units but the old ids were still
    // remembered, unit 0 would later be skipped as unchanged and found empty.
    GlTexBindStages(Context(), 0, nullptr, 0);
    GlTexBindStages(Context(), 2, first, 0);
    // Stage 0 keeps its id, stage 1 is emptied and stage 2 is new.
    const uint32_t second[3] = {5, NONE, 7};
    GlTexBindStages(Context(), 3, second, 0);
    EXPECT_EQ(BoundOnUnit(0), five);
    EXPECT_EQ(BoundOnUnit(1), 0);
    EXPECT_EQ(BoundOnUnit(2), seven);
    GlTexUnbindAll(Context());
    EXPECT_EQ(BoundOnUnit(2), 0);
    EXPECT_EQ(BoundOnUnit(0), 0);
    // The count is larger than the array, so the assertion has to come before any id is read.
    EXPECT_ASSERT(GlTexBindStages(Context(), 8, second, 0), "samplerCount <= SHADER_MAX_STAGES");
}

TEST_F(GlTextures, MarkedUsedRecordsMakeTheNamedTextures) {
    // The first word counts the mask words that follow; with none, no texture may be asked for.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_LOAD_TEXTURES, {0}), DDI_OK);
    EXPECT_EQ(s_infoCalls, 0u);
    s_textures[1] = s_textures[33] = FakeTexture{};
    // Bit b of mask word w names id 32 * w + b, so bit 1 in both words names 1 and 33.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_LOAD_TEXTURES, {2, 0x2, 0x2}), DDI_OK);
    EXPECT_EQ(s_infoCalls, 2u);
    EXPECT_NE(GlTexGet(Context(), 33)->name, 0u);
    // The lookup above must find the texture already made, so the count stands still.
    EXPECT_EQ(s_infoCalls, 2u);
}

TEST_F(GlTextures, LevelRectanglesAreClampedToEachLevel) {
    // The input rectangle is two corners, the expected one a corner and a size. In level 1 of 256,
    // 10 becomes 5 and 256 becomes 128, which leaves 123. In level 3 of a width of 100, 96 becomes
    // 12, which is the level's whole width, so nothing is left.
    const struct {
        uint32_t width, height, level;
        uint32_t rect[4];
        bool any;
        uint32_t expected[4];
    } cases[] = {
        {256, 256, 0, {10, 10, 256, 256}, true, {10, 10, 246, 246}},
        {256, 256, 1, {10, 10, 256, 256}, true, {5, 5, 123, 123}},
        {256, 256, 8, {10, 10, 256, 256}, true, {0, 0, 1, 1}},
        {255, 255, 1, {250, 250, 255, 255}, true, {125, 125, 2, 2}},
        {255, 255, 2, {250, 250, 255, 255}, true, {62, 62, 1, 1}},
        {255, 255, 7, {250, 250, 255, 255}, false, {}},
        {100, 10, 3, {96, 0, 100, 10}, false, {}},
    };
    for (const auto& c : cases) {
        uint32_t out[4] = {};
        EXPECT_EQ(GlTexLevelRect(c.width, c.height, c.level, c.rect, out), c.any)
            << c.width << " " << c.level;
        // Without a rectangle the output is not looked at.
        if (c.any) {
            EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(c.expected, c.expected + 4))
                << c.width << " " << c.level;
        }
    }
}

TEST_F(GlTextures, ChangedRectanglesReachEveryLevel) {
    FakeTexture t;
    t.size[0] = t.size[1] = 255;  // levels of odd sizes end short of the rectangle
    t.levels = 8;
    s_textures[9] = t;
    GlTexture* texture = GlTexGet(Context(), 9);
    ASSERT_NE(texture->name, 0u);
    // The far corner lies well outside the texture and must be cut back to 255.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_TEXTURE_CHANGED, {9, 250, 250, 5000, 5000}), DDI_OK);
    // An upload reaching past the edge of its level would have left an error here.
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<uint8_t> top = Read(texture->name, 0, 255, 255);
    // The last texel lies inside the rectangle and the one at 249, just before its corner,
    // outside; the index is that of the first byte of the texel.
    EXPECT_EQ(top[(size_t(254) * 255 + 254) * 4], 0xEE);
    EXPECT_EQ(top[(size_t(249) * 255 + 249) * 4], 0x10);
    const std::vector<uint8_t> level1 = Read(texture->name, 1, 127, 127);
    // Level 1 is 127 texels wide, and 126 is the last one that the rectangle covers there.
    EXPECT_EQ(level1[(size_t(126) * 127 + 126) * 4], 0xEE);
    // An empty rectangle does nothing.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_TEXTURE_CHANGED, {9, 20, 20, 20, 40}), DDI_OK);
}

TEST_F(GlTextures, TheMipLimitMovesEachTopLevelAndItsMemory) {
    // A side of 64 gives seven levels down to 1 x 1, so 6 is the highest top level possible.
    s_textures[1].size[0] = s_textures[1].size[1] = 64;
    s_textures[1].levels = 7;
    s_textures[2] = s_textures[1];
    s_textures[2].flags = 8;  // one level lower limit
    s_textures[3].levels = 1;
    GlTexture* a = GlTexGet(Context(), 1);
    GlTexture* b = GlTexGet(Context(), 2);
    GlTexture* single = GlTexGet(Context(), 3);
    EXPECT_EQ(a->memory, 64u * 64 * 4 * 4 / 3);
    // Texture b takes one off the limit: 2 gives 1, 10 gives 9 and is cut to the last level 6, and
    // 0 stays 0 instead of wrapping. A texture of one level has nothing to skip. The limits go up
    // and down again, so levels must also come back.
    const struct {
        uint32_t limit, a, b, single;
    } cases[] = {{2, 2, 1, 0}, {10, 6, 6, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        GlTexSetMipLimit(Context(), c.limit);
        EXPECT_EQ(Context()->textureMipLimit, c.limit);
        EXPECT_EQ(a->topLevel, c.a) << c.limit;
        EXPECT_EQ(b->topLevel, c.b) << c.limit;
        EXPECT_EQ(single->topLevel, c.single) << c.limit;
        EXPECT_EQ(a->memory, DxTextureEstimateBytes(64, 64, 32, 7, c.a)) << c.limit;
        EXPECT_EQ(b->memory, DxTextureEstimateBytes(64, 64, 32, 7, c.b)) << c.limit;
    }
    GlTexSetMipLimit(Context(), 2);
    // Two levels skipped leave a top of 16 x 16, whose 1024 bytes times 4/3 give 1365.
    EXPECT_EQ(a->memory, 16u * 16 * 4 * 4 / 3);
    // The GL texture keeps every level.
    GLint levels = 0;
    // This is the level count with which the storage was made. It stays at 7, so the limit changes
    // which levels are used, not the storage.
    g_gl.glBindTexture(GL_TEXTURE_2D, a->name);
    GlTest::Fn<PFNGLGETTEXPARAMETERIVPROC>("glGetTexParameteriv")(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS,
                                                                  &levels);
    EXPECT_EQ(levels, 7);
    // Validation with the mip-limit bit reads metric 13.
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_DETAIL, 1);
    // The limit was 2 until now, so the new top levels can come only from the metric.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_VALIDATE, {0x8000}), DDI_OK);
    EXPECT_EQ(a->topLevel, 1u);
    EXPECT_EQ(b->topLevel, 0u);
}

TEST_F(GlTextures, UsesMoveATextureToTheEndOfTheUseOrder) {
    // The subscript alone adds a default entry, which is all that FakeInfo needs.
    for (uint32_t id : {1, 2, 3, 4})
        s_textures[id];
    for (uint32_t id : {1, 2, 3, 4})
        GlTexGet(Context(), id);
    EXPECT_EQ(GlTexUseOrder(Context()), (std::vector<uint32_t>{1, 2, 3, 4}));
    // Stage 0 has id 2 and stage 1 id 1. Going from the last stage down moves 1 and then 2 to the
    // end.
    const uint32_t ids[2] = {2, 1};
    GlTexBindStages(Context(), 2, ids, 0.0f);
    EXPECT_EQ(GlTexUseOrder(Context()), (std::vector<uint32_t>{3, 4, 1, 2}));  // the last stage first
    // One mask word with bit 3 set, which names id 3.
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_LOAD_TEXTURES, {1, 1u << 3}), DDI_OK);
    EXPECT_EQ(GlTexUseOrder(Context()), (std::vector<uint32_t>{4, 1, 2, 3}));
    GlTexUnbindAll(Context());
    GlTexDestroy(Context(), 1);
    // Destroying takes the id out and leaves the others in their order.
    EXPECT_EQ(GlTexUseOrder(Context()), (std::vector<uint32_t>{4, 2, 3}));
}

// The GL functions as they were before a test replaced one. RefuseStorage must call through this
// copy, since the entry in g_gl leads back to itself.
GlApi s_real;
// Storage that GL refuses (no levels), so that the texture stays without a GL name.
void RefuseStorage(GLenum target, GLsizei, GLenum format, GLsizei width, GLsizei height) {
    s_real.glTexStorage2D(target, 0, format, width, height);
}

// Four textures are made to fail, and the reset must make them again in a fixed order. Ids and
// sizes are chosen so that neither alone gives that order: 13 is the largest of the four but has
// to wait for the target 12 and the early 11.
TEST_F(GlTextures, AResetRemakesFailedTexturesTargetsFirstThenEarlyOnesThenTheLargest) {
    s_textures[10].size[0] = s_textures[10].size[1] = 4;
    s_textures[11].flags = 0x200;    // to be made early
    s_textures[12].flags = 0x10000;  // a render target
    s_textures[12].size[0] = s_textures[12].size[1] = 8;
    s_textures[13].size[0] = s_textures[13].size[1] = 16;
    s_textures[14].size[0] = s_textures[14].size[1] = 32;
    GlTexGet(Context(), 14);  // made fine: the reset leaves it
    s_real = g_gl;
    // From here until the table is put back, a new texture is recorded but gets no GL name.
    g_gl.glTexStorage2D = &RefuseStorage;
    for (uint32_t id : {10, 11, 12, 13})
        EXPECT_EQ(GlTexGet(Context(), id)->name, 0u) << id;
    g_gl = s_real;
    // Reads off the error left by the refused storage, so that it is not taken for one of the
    // reset.
    g_gl.glGetError();
    const GLuint kept = GlTexGet(Context(), 14)->name;
    // Drops the ids logged so far, leaving in the log just what the reset asks for.
    s_made.clear();
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_RESET_DEVICE, {}), DDI_OK);
    // The target, the early one, then 16 x 16 before 4 x 4. Id 14 is missing because it had not
    // failed.
    EXPECT_EQ(s_made, (std::vector<uint32_t>{12, 11, 13, 10}));
    for (uint32_t id : {10, 11, 12, 13})
        EXPECT_NE(GlTexGet(Context(), id)->name, 0u) << id;
    EXPECT_EQ(GlTexGet(Context(), 14)->name, kept);
}

// A 2 x 2 source image and the format it is held in; the core converts it into the format the
// back end chose (the image library's conversion, as DdiTextureBlt does).
struct SourceImage {
    uint32_t format;
    std::vector<uint8_t> bytes;
};
// What ConvertingBlt hands out, whatever id is asked for; a test sets it before the texture is
// made.
SourceImage s_source;
void ConvertingBlt(uint32_t, void* bits, uint32_t format, uint32_t pitch, uint32_t) {
    if (format == s_source.format) {
        // Held in the chosen format already: copied row by row.
        const uint32_t row = uint32_t(s_source.bytes.size() / 2);
        for (uint32_t y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, s_source.bytes.data() + y * row,
                        row);
        return;
    }
    // One entry per level; a single level of 2 x 2 is converted.
    uint8_t* dest[1] = {static_cast<uint8_t*>(bits)};
    const uint8_t* source[1] = {s_source.bytes.data()};
    const uint32_t destPitch[1] = {pitch};
    ImgConvert(dest, nullptr, format, destPitch, source, nullptr, s_source.format, nullptr, Coord2u{2, 2}, 1,
               0, nullptr);
}

// Each format is drawn through a shader and read back, which checks the chosen GL format and its
// channel order together with the upload. What a shader sees is compared, not the stored bytes.
TEST_F(GlTextures, EachFormatSamplesBackTheCoresConversion) {
    // TearDown puts the whole table back, so this needs no undoing.
    g_glCoreCallbacks[GR_CORE_TEXTURE_BLT] = reinterpret_cast<GrCoreProc>(&ConvertingBlt);
    // The alpha values differ per texel, so a format that drops alpha can be told from one that
    // keeps it.
    const uint32_t argb[4] = {0xFF102030, 0x80FF0000, 0x4000FF00, 0x000000FF};
    std::vector<uint8_t> argbBytes(16);
    std::memcpy(argbBytes.data(), argb, 16);
    const float r32[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<uint8_t> r32Bytes(16);
    std::memcpy(r32Bytes.data(), r32, 16);
    const std::vector<uint8_t> uvBytes = {64, 0xC0, 127, 0x81, 0, 0x20, 0xE0, 100};  // U, V as signed bytes
    // Expected (r, g, b, a) in 0..1 of texel i, and how the shader maps a sample into 0..1.
    auto fromArgb = [&](uint32_t i, bool opaque) {
        // Texel 1 is 0x80FF0000 and gives (1, 0, 0, 0.502), or alpha 1 for a format that has none.
        const uint32_t c = argb[i];
        return std::vector<float>{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                                  (c & 0xFF) / 255.0f, opaque ? 1.0f : (c >> 24) / 255.0f};
    };
    const struct {
        const char* what;
        uint32_t format, bits;
        SourceImage source;
        const char* mapping;  // GLSL of the output from the sample t
        std::function<std::vector<float>(uint32_t)> expected;
    } rows[] = {
        {"ABGR 8888 from ARGB 8888",
         GR_FORMAT_ABGR_8888,
         32,
         {GR_FORMAT_ARGB_8888, argbBytes},
         "t",
         [&](uint32_t i) { return fromArgb(i, false); }},
        {"BGR 888 from ARGB 8888",
         GR_FORMAT_BGR_888,
         24,
         {GR_FORMAT_ARGB_8888, argbBytes},
         "t",
         [&](uint32_t i) { return fromArgb(i, true); }},
        {"R 32F as it is",
         GR_FORMAT_R_32F,
         32,
         {GR_FORMAT_R_32F, r32Bytes},
         "vec4(t.r, t.g, t.b, t.a)",
         [&](uint32_t i) {
             // Channels that the format lacks are sampled as 0, and alpha as 1.
             return std::vector<float>{r32[i], 0, 0, 1};
         }},
        {"UV 88 as it is",
         GR_FORMAT_UV_88,
         16,
         {GR_FORMAT_UV_88, uvBytes},
         "vec4(t.rg * 0.5 + 0.5, t.b, t.a)",
         [&](uint32_t i) {
             // The same mapping as in the shader, needed because the render target cannot hold
             // negative values. 0xC0 is -64, so -64 / 127 is about -0.504 and becomes 0.248. The
             // max brings -128 to -1, as GL does for signed normalized bytes.
             auto snorm = [](uint8_t b) { return std::max(-1.0f, float(int8_t(b)) / 127.0f) * 0.5f + 0.5f; };
             return std::vector<float>{snorm(uvBytes[2 * i]), snorm(uvBytes[2 * i + 1]), 0, 1};
         }},
    };
    uint32_t id = 60;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Set before GlTexGet, which pulls the pixels through ConvertingBlt while it makes the
        // texture.
        s_source = row.source;
        s_textures[id].size[0] = s_textures[id].size[1] = 2;
        s_textures[id].candidates = {{row.format, row.bits}};
        GlTexture* texture = GlTexGet(Context(), id);
        ASSERT_EQ(texture->format, row.format);
        ASSERT_NE(texture->name, 0u);
        // texelFetch reads a texel by its whole coordinates, with no filtering or wrapping
        // involved. Fragment (x, y) shows texel (x, y), so pixel i of the read-back is texel i of
        // the source.
        const std::string fragment =
            std::string("#version 300 es\nprecision highp float;\nuniform highp sampler2D s;\n") +
            "out vec4 c;\nvoid main() {\n    vec4 t = texelFetch(s, ivec2(gl_FragCoord.xy) % 2, 0);\n" +
            "    c = " + row.mapping + ";\n}\n";
        const GLuint program = GlTest::Program(
            "#version 300 es\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, "
            "1.0); }\n",
            fragment.c_str());
        ASSERT_NE(program, 0u);
        // The device may have left these on, and any of them could drop or change the fragments.
        for (GLenum state : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_STENCIL_TEST})
            g_gl.glDisable(state);
        g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_gl.glViewport(0, 0, 2, 2);
        g_gl.glActiveTexture(GL_TEXTURE0);
        g_gl.glBindTexture(GL_TEXTURE_2D, texture->name);
        g_gl.glUseProgram(program);
        // A uniform is set on the current program, so glUseProgram has to come first.
        g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "s"), 0);
        // Two triangles that cover the whole clip space, and with it the 2 x 2 viewport.
        GlTest::DrawTriangles(program, {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1});
        uint8_t pixels[16];
        g_gl.glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        for (uint32_t i = 0; i < 4; ++i) {
            const std::vector<float> want = row.expected(i);
            // The tolerance is one and a half steps of an 8 bit channel, room for rounding in the
            // conversion and in the render target.
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_NEAR(pixels[4 * i + c] / 255.0f, want[c], 1.5f / 255)
                    << "texel " << i << " channel " << c;
        }
        GlTest::Fn<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
        ++id;
    }
    // Checked once for all rows, since GL holds an error until it is read.
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

// What a capture hands the caller: the texture render target while one is bound, at its own size,
// and the back buffer again once it is let go.
TEST_F(GlTextures, ACaptureReadsTheBoundRenderTargetAtItsSize) {
    FakeTexture target;
    target.size[0] = 8;
    target.size[1] = 4;
    target.flags = GL_TEXTURE_FLAG_TARGET;
    s_textures[4] = target;
    // Sends the capture record itself, so that the test picks the size. Pointers travel as slots
    // of the stream's table; the pixels they lead to are written during Send, while the vector is
    // still alive.
    auto capture = [&](uint32_t width, uint32_t height) {
        std::vector<uint32_t> pixels(size_t(width) * height, 0xCDCDCDCD);
        GlTest::CStream stream;
        const uint32_t copy = stream.Slot(reinterpret_cast<const void*>(&GrDeviceCaptureCopy));
        const uint32_t bits = stream.Slot(pixels.data());
        stream.Add(DDI_CMD_CAPTURE, {copy, GR_FORMAT_ARGB_8888, width, height, bits});
        EXPECT_EQ(DDI_OK, stream.Send(m_id));
        return pixels;
    };
    // The back buffer and the target are cleared to different colours, so a capture that reads the
    // wrong one fails.
    ASSERT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_CLEAR, {1, 0xFF102030}));
    ASSERT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_RENDER_TARGET, {4, 0, 0}));
    ASSERT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_CLEAR, {1, 0xFF2040C0}));
    EXPECT_EQ(capture(8, 4), std::vector<uint32_t>(8 * 4, 0xFF2040C0));
    // The invalid id lets the target go. The back buffer must still show its first colour at 64 x
    // 32, the default size of Create, untouched by the clear of the target.
    ASSERT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_RENDER_TARGET, {DDI_INVALID_ID, 0, 0}));
    EXPECT_EQ(capture(64, 32), std::vector<uint32_t>(64 * 32, 0xFF102030));
}

}  // namespace GlTextureTest
