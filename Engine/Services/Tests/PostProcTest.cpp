// Post-processing: the device rules, the fade and the parameter springs, and the render sequence
// on the recording back end.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialChunk.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Services/PostProcInt.h"
#include "Platform/D3d9/D3d9TokenCheck.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each expectation changes one input. Capability bit 0x40000 is worth features 0x62, since
// 0x504000 gives 0x1D and 0x544000 gives 0x7F; dropping 0x400000 costs feature 0x40 alone. Without
// 0x4000, with 0x200 set, or with one byte less than 0x2000000 of video memory, nothing is
// allowed.
TEST(PostProcRules, AllowedAndSurfaceMasks) {
    EXPECT_EQ(29u, PostProcAllowedMask(0x504000, 0x2000000));
    EXPECT_EQ(127u, PostProcAllowedMask(0x544000, 0x2000000));
    EXPECT_EQ(127u & ~0x40u, PostProcAllowedMask(0x144000, 0x2000000));
    EXPECT_EQ(0u, PostProcAllowedMask(0x544000, 0x1FFFFFF));
    EXPECT_EQ(0u, PostProcAllowedMask(0x544200, 0x4000000));
    EXPECT_EQ(0u, PostProcAllowedMask(0x540000, 0x4000000));
    // Bit n of the result stands for surface n: 508 is 0x1FC, surfaces 2 to 8. Taking features
    // away shows which one needs what: 0x40 brings surface 8, 0x20 brings surface 7, and 0x02
    // brings surfaces 2 and 3. Surfaces 4, 5 and 6 remain for 0x1D.
    EXPECT_EQ(508u, PostProcSurfaceMask(0x7F));
    EXPECT_EQ(252u, PostProcSurfaceMask(0x3F));
    EXPECT_EQ(240u, PostProcSurfaceMask(0x3D));
    EXPECT_EQ(124u, PostProcSurfaceMask(0x1F));
    EXPECT_EQ(112u, PostProcSurfaceMask(0x1D));
    // High-definition bloom asked of a device that allows 29 only.
    EXPECT_EQ(112u, PostProcSurfaceMask((0x1Du | 0x02) & PostProcAllowedMask(0x504000, 0x2000000)));
}

// Every program of every pass's material file is a token stream a Direct3D 9 device takes: the
// stand-in's shader creation runs the same check.
TEST(PostProcRules, EveryPassProgramPassesTheDeviceTokenCheck) {
    // The number of files seen so far is also the index of the next one, and a null file ends the
    // loop. The totals at the end keep the test from passing on an empty or shortened list.
    uint32_t files = 0, programs = 0;
    uint32_t bytes = 0;
    const char* name = nullptr;
    for (const uint8_t* file; (file = PostProcPassMaterialFile(files, &bytes, &name)) != nullptr; ++files) {
        // The chunks follow the signature and version words.
        const uint8_t* chunk = nullptr;
        uint32_t chunkBytes = 0;
        // A chunk is an id word, a size word and then size bytes, so the stored size leaves out
        // the 8 header bytes and each step adds them. The loop condition asks for a whole header
        // before either word is read.
        for (uint32_t at = 8; at + 8 <= bytes;) {
            uint32_t id, size;
            std::memcpy(&id, file + at, 4);
            std::memcpy(&size, file + at + 4, 4);
            if (id == AMAT_CHUNK_DX9S) {
                chunk = file + at;
                // The stored size is cut to what is left of the file, so the reader is never given
                // a length past its end.
                chunkBytes = std::min(bytes - at, size + 8);
            }
            at += size + 8;
        }
        ASSERT_NE(chunk, nullptr) << name;
        const CGrChunkReader reader(chunk, chunkBytes);
        // In this chunk the shader count is at byte 16 and the reference to the record table at
        // byte 20. Each 16-byte record has its token count at 8 and the reference to its tokens at
        // 12.
        const uint32_t shaders = reader.U32(16);
        EXPECT_EQ(shaders, 2u) << name;
        const int64_t table = reader.Target(20, uint64_t(shaders) * 4);
        for (uint32_t i = 0; i < shaders; ++i, ++programs) {
            const int64_t record = reader.Entry(table, i, 16);
            // A negative record means the entry could not be resolved. The fatal assertion stops
            // here, before the value is used as an offset.
            ASSERT_GE(record, 0) << name;
            const uint32_t count = reader.U32(record + 8);
            const std::vector<uint32_t> tokens =
                reader.Words(reader.Target(record + 12, uint64_t(count) * 4), count);
            ASSERT_FALSE(tokens.empty()) << name;
            const char* reason = nullptr;
            // The first token of a Direct3D 9 program is its version: 0xFFFF in the high half
            // marks a pixel shader and 0xFFFE a vertex shader. The comparison therefore tells the
            // checker which kind it has.
            EXPECT_EQ(D3dCheckShaderTokens(tokens.data(), count, tokens[0] >= 0xFFFF0000, nullptr, &reason),
                      D3D_OK)
                << name << " program " << i << ": " << (reason ? reason : "");
        }
    }
    EXPECT_EQ(files, 16u);
    EXPECT_EQ(programs, 32u);
}

// The diagonals are 800 pixels for 640 x 480 and about 1469 for 1280 x 720, both three levels,
// then about 2203 for four and 4406 for five. A tiny or zero size still gives one level, so the
// bloom chain always has its first downsample.
TEST(PostProcRules, BloomLevelsFollowTheDiagonal) {
    struct Case {
        uint32_t w, h, levels;
    };
    for (const Case& c : {Case{1920, 1080, 4}, Case{1280, 720, 3}, Case{640, 480, 3}, Case{3840, 2160, 5},
                          Case{160, 120, 1}, Case{1, 1, 1}, Case{0, 0, 1}})
        EXPECT_EQ(c.levels, PostProcBloomLevels(c.w, c.h)) << c.w << "x" << c.h;
}

// With no bloom the fallback value is 128. Bloom raises it, to 191 at 1, and it stops at 255
// however large the amount. A second argument of 1 lowers 191 to 159.
// FallbackWithoutFeaturesOrInDebugMode meets the same 191 and 159 in a rendered frame.
TEST(PostProcRules, FallbackColourAndInverse) {
    EXPECT_EQ(191u, PostProcFallbackColor(1, 0));
    EXPECT_EQ(159u, PostProcFallbackColor(1, 1));
    EXPECT_EQ(128u, PostProcFallbackColor(0, 0));
    EXPECT_EQ(255u, PostProcFallbackColor(100, 0));
    // The lower right block is not symmetric, as in a projection matrix, so an inverse written out
    // transposed would fail the product below.
    const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    float inv[16];
    PostProcInvert4x4(m, inv);
    // m x inv = identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[r * 4 + k] * inv[k * 4 + c];
            EXPECT_NEAR(r == c ? 1.0f : 0.0f, sum, 1e-6f);
        }
    // The second row is twice the first, so the determinant is zero. The result must be all zeros,
    // and since inv still holds the inverse from above, the call has to write every element rather
    // than return early.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    PostProcInvert4x4(singular, inv);
    for (float v : inv)
        EXPECT_EQ(0.0f, v);
}

// The manager is driven through free functions without a handle, so its springs and targets would
// carry over from one test to the next unless each test shuts it down.
class PostProcManager : public ::testing::Test {
protected:
    void TearDown() override { PostProcShutdown(); }
};

TEST_F(PostProcManager, FadeMovesTwicePerUpdateAndCutsAtZero) {
    PostProcFadeIn(1.0f);
    PostProcUpdate(0.1f);
    // Two steps of 0.1 s from rest equal one spring stepped twice.
    Spring twice = {1.0f, 0, 1, 0};
    MathSpringUpdate(&twice, 0.1f);
    MathSpringUpdate(&twice, 0.1f);
    // The comparison is exact, so the fade has to run the same two float steps. Replacing them by
    // one step of 0.2 s is not guaranteed to give the same bits.
    EXPECT_EQ(twice.value, PostProcGetOutputs().fadeWeight);
    // A fade-out time of zero has to reach exactly 0 in a single update, with no remainder of the
    // spring left over.
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    EXPECT_EQ(0.0f, PostProcGetOutputs().fadeWeight);
}

TEST_F(PostProcManager, FadeInOfZeroIsACutNotADivisionByZero) {
    PostProcFadeIn(0);
    PostProcUpdate(0.016f);
    EXPECT_EQ(1.0f, PostProcGetOutputs().fadeWeight);
    // A second update with a new bloom target checks that the cut left no infinity or NaN behind
    // in the fade, which would spread to the weight and the bloom amount.
    PostProcSetBloom(1.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(1.0f, PostProcGetOutputs().fadeWeight);
    EXPECT_TRUE(std::isfinite(PostProcGetOutputs().bloomAmount));
}

// Pairs of cases close in on the thresholds: bloom is off at 1/512 and on at 1/256, and saturation
// is off at 0.98 and on at 0.97, as it counts by its distance from the neutral 1. Tint and motion
// blur are already on at 0.01.
TEST_F(PostProcManager, ActiveBitsAboveTheirThresholds) {
    PostProcFadeIn(0);
    struct Case {
        float bloom, tint, saturation, motion;
        uint32_t mask;
    };
    const Case cases[] = {
        {1.0f / 512, 0, 1, 0, 0},     {1.0f / 256, 0, 1, 0, POST_BLOOM}, {0, 0, 0.98f, 0, 0},
        {0, 0, 0.97f, 0, POST_COLOR}, {0, 0.01f, 1, 0, POST_COLOR},      {0, 0, 1, 0.01f, POST_MOTION_BLUR},
    };
    for (const Case& c : cases) {
        // Each case starts from reset parameters, so a bit that the case before switched on cannot
        // show up in this mask.
        PostProcResetParams();
        PostProcFadeIn(0);
        PostProcSetDefault(c.bloom, 0);
        PostProcSetColor(c.tint, 0xFFFFFFFF, c.saturation);
        PostProcSetMotionBlur(c.motion, 1);
        // A step of zero seconds is enough here: the mask has to follow from the values just set,
        // without time for a spring to travel.
        PostProcUpdate(0.0f);
        EXPECT_EQ(c.mask, PostProcGetOutputs().activeMask) << c.bloom << " " << c.saturation;
    }
}

// While the effect is on, a new target is approached by a spring; once it has faded out, values
// jump to their targets. The test goes through on, off and on again, and a start from stale spring
// values would show in the last two checks.
TEST_F(PostProcManager, OffEffectRestartsSpringsFromTheirTargets) {
    PostProcSetDefault(0.5f, 0);
    PostProcFadeIn(0);
    PostProcSetBloom(2.0f);
    PostProcUpdate(0.01f);
    // The spring starts at the default and has barely moved.
    EXPECT_GT(PostProcGetOutputs().bloomAmount, 0.5f);
    EXPECT_LT(PostProcGetOutputs().bloomAmount, 1.0f);
    // After the cut to zero the override of 2.0 is dropped: the amount is back at the default of
    // 0.5 and no parameter counts as set.
    PostProcFadeOut(0);
    PostProcUpdate(0.01f);
    EXPECT_EQ(0.5f, PostProcGetOutputs().bloomAmount);
    EXPECT_EQ(0u, PostProcGetOutputs().setMask);
    // These targets are set while the effect is off, so after the fade-in they must be there in
    // full, even with an update of zero seconds.
    PostProcSetMotionBlur(0.5f, 1.5f);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    EXPECT_EQ(0.5f, PostProcGetOutputs().motionBlur[0]);
    EXPECT_EQ(1.5f, PostProcGetOutputs().motionBlur[1]);
}

}  // namespace

namespace {

// The sequence a frame makes: the library's binds ("T<surface>/<depth>", "-" for none), clears,
// region viewports, back-buffer copies, rendered lists with their render flags and passes with
// their targets. The recording back end must see the same render-target binds in the same order.
std::vector<std::string>* s_sequence = nullptr;

// Surface 0 is the back buffer and is written as "bb"; depth 0xFF means that no depth is bound.
// Bind(6, 1) gives "T6/1" and Bind(4, 0xFF) gives "T4/-".
std::string Bind(uint32_t surface, uint32_t depth) {
    return "T" + (surface ? std::to_string(surface) : std::string("bb")) + "/" +
           (depth == 0xFF ? std::string("-") : std::to_string(depth));
}

// Turns the texture id in a recorded command back into the library's surface number, so that both
// lists use the same names. An id that belongs to no surface becomes "?", which Bind never writes,
// so the comparison in Frame() fails on it.
std::string SurfaceName(uint32_t id) {
    if (id == DDI_INVALID_ID)
        return "bb";
    for (uint32_t s = 2; s < POST_SURFACES; ++s)
        if (PostProcGetSurface(s) && Testing::GrTextureIdForTest(PostProcGetSurface(s)) == id)
            return std::to_string(s);
    return "?";
}

// A bind packs the surface in the low 8 bits and the depth above them: 0x0106 becomes "T6/1". A
// viewport packs the width in the high half and the height in the low half: 0x00200018 becomes
// "V32x24". Any other event keeps its name and number.
void Trace(const char* what, uint32_t value) {
    const std::string w = what;
    if (w == "bind")
        s_sequence->push_back(Bind(value & 0xFF, value >> 8));
    else if (w == "clear")
        s_sequence->push_back("C" + std::to_string(value));
    else if (w == "viewport")
        s_sequence->push_back("V" + std::to_string(value >> 16) + "x" + std::to_string(value & 0xFFFF));
    else
        s_sequence->push_back(w + ":" + std::to_string(value));
}

class PostProcSequence : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrDeviceCreate(m_recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        Mode(64, 48, 0);
        s_sequence = &m_sequence;
        PostProcPassSetTrace(&Trace);
        // The second witness of the binds: it takes them from the commands that reach the back
        // end, not from the library's own trace. m_recording limits it to the frame under test.
        m_recorder.onRecord = [this](uint32_t, const DdiRecord& record) {
            if (!m_recording || record.type != DDI_CMD_SET_RENDER_TARGET)
                return;
            const uint8_t* d = static_cast<const uint8_t*>(record.data);
            uint32_t words[3];
            memcpy(words, d + 8, sizeof words);
            // After the first 8 bytes come the colour target id, the depth texture id and a flag.
            // A valid depth texture is written as 8, the flag alone as 1, and neither as "-",
            // matching the depth numbers of the trace.
            const std::string depth = words[1] != DDI_INVALID_ID ? "8" : (words[2] ? "1" : "-");
            m_binds.push_back("T" + SurfaceName(words[0]) + "/" + depth);
        };
    }
    void TearDown() override {
        PostProcPassSetTrace(nullptr);
        PostProcShutdown();
        m_recorder.onRecord = nullptr;
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the device may be null
        // here.
        if (m_device) {
            GrDeviceFlush(m_device);
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        }
        s_sequence = nullptr;
    }
    // Metrics are set first and take effect with GrDeviceSetMode. The capabilities come from
    // m_caps, so a test that wants another device changes m_caps before it calls this.
    void Mode(uint32_t width, uint32_t height, uint32_t multisample) {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY, 2);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, multisample);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, m_caps);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_VIDEO_MEMORY, 0x4000000);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED));
        ASSERT_TRUE(GrDeviceValidate(m_device));
    }
    // Renders one frame, compares the traced binds with the recorded ones, and returns the trace.
    // The first flush sends out older commands before recording starts; the second makes this
    // frame's commands arrive while recording is still on. Without them binds could be foreign to
    // the frame or missing.
    std::vector<std::string> Frame(const TArray<HGrModel>* overlays = nullptr) {
        GrDeviceFlush(m_device);
        m_sequence.clear();
        m_binds.clear();
        m_recording = true;
        TArray<HGrModel> list;
        PostProcRender(&list, overlays, 1, 0xFF000000);
        GrDeviceFlush(m_device);
        m_recording = false;
        std::vector<std::string> traced;
        // Only binds are compared. The second character has to be looked at as well, because a
        // pass such as "Transfer:6" also starts with T.
        for (const std::string& entry : m_sequence)
            if (entry[0] == 'T' && (entry[1] == 'b' || isdigit(uint8_t(entry[1]))))
                traced.push_back(entry);
        EXPECT_EQ(traced, m_binds);
        return m_sequence;
    }

    // The device's value of one of the library's constants.
    std::vector<float> Constant(uint32_t index) {
        uint32_t count = 0;
        const float* values = nullptr;
        IGrDeviceGetConstants(Testing::GrDeviceIdForTest(m_device), &count, &values);
        const uint32_t id = PostProcPassConstantId(index);
        if (id >= count)
            return {};
        return std::vector<float>(values + 4 * id, values + 4 * id + 4);
    }

    Testing::GrRecorder m_recorder;
    // These capabilities, together with the memory set in Mode(), allow all seven features, 0x7F.
    uint32_t m_caps = 0x544000;
    HGrDevice m_device = nullptr;
    std::vector<std::string> m_sequence;
    std::vector<std::string> m_binds;
    bool m_recording = false;
};

using Seq = std::vector<std::string>;

// The scene is drawn into surface 6 and reduced into 4. Two rounds of horizontal blur into 5 and
// vertical blur back into 4 leave the result in 4, and the composite goes to the back buffer.
TEST_F(PostProcSequence, BloomOnTheDirectPath) {
    PostProcInit(0x1D);
    EXPECT_EQ(0x1Du, PostProcGetFeatureMask());
    PostProcSetDefault(1, 0);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    EXPECT_EQ(Seq({"T6/1", "C3", "list:0", "T4/-", "Quarter:4", "T5/-", "BlurH:5", "T4/-", "BlurV:4", "T5/-",
                   "BlurH:5", "T4/-", "BlurV:4", "Tbb/1", "BloomComposite:0"}),
              Frame());
    // The second frame makes no material again, and with the same present count and size the
    // surfaces are not bound to validate them.
    const uint32_t rebuilds = PostProcPassMaterialRebuilds();
    // A copy is needed because Frame() clears m_sequence before it draws again.
    const Seq first = m_sequence;
    EXPECT_EQ(first, Frame());
    EXPECT_EQ(rebuilds, PostProcPassMaterialRebuilds());
    // The 19 constants are the core's ids of their names, looked up once.
    const char* const names[19] = {"BloomAmount",
                                   "BloomDimsInv",
                                   "BlurParams",
                                   "DistortAFT",
                                   "MotionBlur",
                                   "Levels",
                                   "PostProcSaturation",
                                   "ScreenDimsInv",
                                   "ScreenViewport",
                                   "PostProcTintColor",
                                   "PostProcTintColorComp",
                                   "TransferAmount",
                                   "ProjInv0",
                                   "ProjInv1",
                                   "ProjInv2",
                                   "ProjInv3",
                                   "ProjScale",
                                   "CameraPosition",
                                   "SsaoParams"};
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(GrMaterialConstantGetId(names[i]), PostProcPassConstantId(i)) << names[i];
}

// Feature 0x02 replaces the quarter-size blur with a chain that alternates between surfaces 2 and
// 3. At 640 x 480 the regions halve to 320 x 240, 160 x 120 and 80 x 60 and then grow back. With
// one level or three the result ends in surface 2.
TEST_F(PostProcSequence, HighDefinitionBloomChainPerLevelCount) {
    PostProcInit(0x1F);
    PostProcSetDefault(1, 0);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    // 64 x 48 has one level: only the first downsample, the bloom source is surface 2.
    EXPECT_EQ(Seq({"T6/1", "C3", "list:0", "T2/-", "V32x24", "LevelFirst:2", "Tbb/1", "BloomComposite:0"}),
              Frame());
    // A new size makes the surfaces again (each bound once to validate it). Three levels: 6 -> 2,
    // 2 -> 3, 3 -> 2, then up 2 -> 3 (the region w >> 3) and 3 -> 2 (w >> 2).
    Mode(640, 480, 0);
    EXPECT_EQ(Seq({"T6/-",        "T4/-", "T5/-",     "Tbb/1",        "T6/1",  "C3",
                   "list:0",      "T2/-", "V320x240", "LevelFirst:2", "T3/-",  "V160x120",
                   "LevelDown:3", "T2/-", "V80x60",   "LevelDown:2",  "T3/-",  "V160x120",
                   "LevelUp:3",   "T2/-", "V320x240", "LevelUp:2",    "Tbb/1", "BloomComposite:0"}),
              Frame());
}

// With bloom off, the scene and the motion blur go straight to the back buffer. Its image is then
// copied to surface 6 and drawn into 7, which leaves the back buffer free as the target of the
// anti-aliasing pass.
TEST_F(PostProcSequence, MotionBlurTakesTheBackBufferPathAndAntiAliasingTheSecondSurface) {
    PostProcInit(0x3D);
    PostProcFadeIn(0);
    PostProcSetMotionBlur(0.5f, 1.5f);
    PostProcUpdate(0);
    // The back buffer is bound already: no bind before the clear.
    EXPECT_EQ(Seq({"C3", "list:0", "MotionBlur:0", "copy:6", "T7/-", "Copy:7", "Tbb/1", "AntiAlias:0"}),
              Frame());  // MotionBlur = ((b - 1) / 2, 2 - b, 0, a).
    // With a = 0.5 and b = 1.5 the constant is ((1.5 - 1) / 2, 2 - 1.5, 0, 0.5) = (0.25, 0.5, 0,
    // 0.5).
    EXPECT_EQ(Constant(4), (std::vector<float>{0.25f, 0.5f, 0, 0.5f}));
}

TEST_F(PostProcSequence, DistortionDrawsTheGridWithItsWave) {
    PostProcInit(0x1D);
    PostProcSetDefault(1, 0);
    // A fade of half a second is still under way after 0.1 s, so the weight is a real factor in
    // the constant and not just 1.
    PostProcFadeIn(0.5f);
    PostProcSetDistort(0.2f, 2, 3);
    PostProcUpdate(0.1f);
    const Seq frame = Frame();
    EXPECT_EQ(frame.back(), "GridComposite:0");
    // DistortAFT = (amplitude x fade weight, frequency x pi, phase, 0), the spring started at
    // (0, frequency, speed): the phase moved by 0.1 s at speed 3.
    const PostProcOutputs& o = PostProcGetOutputs();
    // Amplitude and weight are taken from the outputs, since both are in mid-spring, while
    // frequency and phase have fixed values: 2 x pi and 0.1 x 3 = 0.3.
    EXPECT_EQ(Constant(3), (std::vector<float>{o.distort[0] * o.fadeWeight, 2 * 3.1415927f, 0.1f * 3, 0}));
    EXPECT_GT(o.distort[0], 0.0f);
    EXPECT_LT(o.distort[0], 0.2f);
}

// Occlusion needs the scene's depth as a texture, so the scene binds surface 8 where other frames
// bind depth 1. The occlusion is made in 7, blurred through 2 and 3 and transferred onto 6. The
// last list is drawn on the back buffer against the same depth 8, after the copy, and the final
// bind puts the usual depth back.
TEST_F(PostProcSequence, OcclusionAndOverlaysOnTheDirectPath) {
    PostProcInit(0x5D);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    HGrMaterial material = GrMaterialCreateColor(0xFFFFFFFF);
    HGrModel overlay = GrModelCreateRect(GrRect{0, 0, 1, 1}, 0, 0, material);
    GrModelSetFrustumCurrent(overlay);
    TArray<HGrModel> overlays;
    overlays.Add(overlay);
    const Seq frame = Frame(&overlays);
    // The model and its material are closed only after Frame() has rendered and flushed the list
    // that refers to them.
    HandleClose(reinterpret_cast<HandleRec*>(overlay));
    HandleClose(reinterpret_cast<HandleRec*>(material));
    EXPECT_EQ(Seq({"T6/8", "C3", "list:4", "T7/-", "Ssao:7", "T2/-", "BlurH:2", "T3/-", "BlurV:3", "T6/-",
                   "Transfer:6", "T6/8", "list:8", "Tbb/1", "Copy:0", "Tbb/8", "list:2", "Tbb/1"}),
              frame);
}

// With no capabilities the requested 0x7F is cut to nothing: no surfaces are made, and the frame
// is the plain list followed by the fallback with the value of PostProcFallbackColor.
TEST_F(PostProcSequence, FallbackWithoutFeaturesOrInDebugMode) {
    m_caps = 0;
    Mode(64, 48, 0);
    PostProcInit(0x7F);
    EXPECT_EQ(0u, PostProcGetFeatureMask());
    PostProcSetDefault(1, 0);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    EXPECT_EQ(Seq({"C3", "list:0", "fallback:191"}), Frame());
    EXPECT_EQ(nullptr, PostProcGetSurface(6));
    PostProcSetDefault(1, 1);
    PostProcUpdate(0);
    EXPECT_EQ(Seq({"C3", "list:0", "fallback:159"}), Frame());
    // A debug display mode draws the list alone, also on a device with every feature.
    PostProcShutdown();
    m_caps = 0x544000;
    Mode(64, 48, 0);
    PostProcInit(0x7F);
    PostProcSetDefault(1, 0);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    GrDeviceSetDebugMode(m_device, 2);
    EXPECT_EQ(Seq({"C3", "list:0"}), Frame());
    GrDeviceSetDebugMode(m_device, 0);
}

}  // namespace
