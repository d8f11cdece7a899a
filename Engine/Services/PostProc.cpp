// Post-processing: the manager (fade, parameter springs, active passes) and the render sequence.
// The passes and their surfaces are in PostProcPass.cpp.
#include "Engine/Services/PostProc.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Services/PostProcInt.h"

#include <cmath>

namespace PostProcDetail {

// The parameter springs follow their targets at this pace; the fade has its own, given by the
// caller.
constexpr float PARAM_SMOOTH_TIME = 0.25f;
// An amount at or below this counts as off. 1/512 is just under half of one 8-bit colour step
// (1/255), so what is cut off would hardly show.
constexpr float ACTIVE_MIN = 1.0f / 512;

// One bit for each parameter group that has been given a value since the fade last ran out. A
// setter that finds its bit clear seeds its spring; one that finds it set only moves the target.
constexpr uint32_t SET_BLOOM = 1, SET_DISTORT = 2, SET_MOTION = 4, SET_COLOR = 8;

// Each group blends from a resting value (defaultBloom, motionBase, colorBase, tintBase) to its
// spring's value by the fade weight. The resting values here are neutral: no tint, saturation 1,
// white.
struct Manager {
    Spring fade = {0, 0, 0, 0};
    float defaultBloom = 0;
    uint32_t bloomAddSmooth = 0;
    Spring bloom = {PARAM_SMOOTH_TIME, 0, 0, 0};
    Spring3 distort = {PARAM_SMOOTH_TIME, {}, {}, {}};
    float distortPhase = 0;
    Spring2 motion = {PARAM_SMOOTH_TIME, {}, {}, {}};
    Vec2 motionBase = {0, 1};
    Spring2 color = {PARAM_SMOOTH_TIME, {}, {}, {}};
    Vec2 colorBase = {0, 1};
    Spring3 tint = {PARAM_SMOOTH_TIME, {}, {}, {}};
    Vec3 tintBase = {1, 1, 1};
    uint32_t set = 0;
    PostProcOutputs out = {};
    uint32_t featureMask = 0;
    bool initialized = false;
};

Manager s_manager;

// Writes the resting values, which is what a group that is not set shows. The distortion, phase,
// weight and mask fields are left alone; PostProcUpdate fills them itself.
void ResetOutputs(Manager& m) {
    m.out.bloomAmount = m.defaultBloom;
    m.out.motionBlur[0] = m.motionBase.x;
    m.out.motionBlur[1] = m.motionBase.y;
    m.out.color[0] = m.colorBase.x;
    m.out.color[1] = m.colorBase.y;
    m.out.tintColor[0] = m.tintBase.x;
    m.out.tintColor[1] = m.tintBase.y;
    m.out.tintColor[2] = m.tintBase.z;
}

// A fade whose smooth time is not positive is not a spring: the weight stands at the target.
void AdvanceFade(Spring* fade, float seconds) {
    // Written as a negated comparison so that a NaN smooth time also takes this branch and stays
    // out of the spring.
    if (!(fade->smoothTime > 0)) {
        fade->value = fade->target;
        fade->velocity = 0;
        return;
    }
    MathSpringUpdate(fade, seconds);
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, ignoring the top byte:
// 0xFF8000 becomes {1, 0.502, 0}.
Vec3 ColorToVec(const GrColor& color) {
    return {float((color >> 16) & 0xFF) / 255, float((color >> 8) & 0xFF) / 255, float(color & 0xFF) / 255};
}

}  // namespace PostProcDetail

using namespace PostProcDetail;

uint32_t PostProcAllowedMask(uint32_t caps, uint32_t videoMemory) {
    uint32_t allowed = 0;
    // Bits 0x100000 and 0x4000 must be set and 0x200 clear, with at least 33,554,432 of video
    // memory; otherwise nothing is allowed.
    if ((caps & 0x104200) == 0x104000 && videoMemory >= 0x2000000) {
        // 0x1D is bloom, overlay, motion blur and colour; the 0x62 added below is high-definition
        // bloom, anti-aliasing and ambient occlusion.
        allowed = 0x1D;
        if (caps & 0x40000)
            allowed |= 0x62;
    }
    // Ambient occlusion needs this capability on top of those above, so it is taken out last.
    if (!(caps & 0x400000))
        allowed &= ~POST_AMBIENT_OCCLUSION;
    return allowed;
}

// Ambient occlusion is tested first because its 508 (bits 2 to 8) covers every other case. 112 is
// the quarter pair and FULL0; high-definition bloom adds the half pair (+12) and anti-aliasing
// adds FULL1 (+128), so both give 252.
uint32_t PostProcSurfaceMask(uint32_t featureMask) {
    if (featureMask & POST_AMBIENT_OCCLUSION)
        return 508;
    if (featureMask & POST_ANTI_ALIAS)
        return (featureMask & POST_BLOOM_HD) ? 252 : 240;
    return (featureMask & POST_BLOOM_HD) ? 124 : 112;
}

uint32_t PostProcBloomLevels(uint32_t width, uint32_t height) {
    float diagonal = float(width) * float(width) + float(height) * float(height);
    MathFastSqrt(&diagonal);
    // 1920 x 1080 has a diagonal of about 2203; times 0.021875 / 3 that is 16.06, whose log2
    // rounds to 4 levels. 1280 x 720 gives 10.7 and 3 levels.
    const float levels = MathRound(std::log2(diagonal * 0.021875f / 3));
    // The comparison also fails for minus infinity and NaN, so a degenerate size still gets one
    // level.
    return levels >= 1 ? uint32_t(levels) : 1;
}

// An amount of 0 gives 128, and the byte moves up from there: amount 1 gives 191, or 159 with
// smooth adding. Results are clamped to 0..255, so amount 2 without smooth adding already reaches
// 255.
uint32_t PostProcFallbackColor(float bloomAmount, uint32_t bloomAddSmooth) {
    const float k = bloomAddSmooth ? 0.125f : 0.25f;
    const float c = std::floor(bloomAmount * k * 255 + 128);
    return c >= 255 ? 255 : (c <= 0 ? 0 : uint32_t(c));
}

void PostProcInit(uint32_t requestedMask) {
    Manager& m = s_manager;
    const uint32_t allowed = PostProcAllowedMask(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS),
                                                 GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY));
    m.featureMask = requestedMask & allowed;
    // With no feature left no surfaces are requested, yet the manager still counts as initialized;
    // rendering then takes the plain path with the fallback quad.
    if (m.featureMask)
        PostProcPassInit(PostProcSurfaceMask(m.featureMask));
    m.initialized = true;
}

void PostProcShutdown() {
    PostProcPassShutdown();
    s_manager = Manager();
    // A fresh manager's outputs are all zero, which would read as saturation 0, so the resting
    // values are written over them.
    ResetOutputs(s_manager);
}

bool PostProcIsInitialized() {
    return s_manager.initialized;
}

uint32_t PostProcGetFeatureMask() {
    return s_manager.featureMask;
}

// The reference is to the live outputs, so its contents change with the next update, reset or
// shutdown.
const PostProcOutputs& PostProcGetOutputs() {
    return s_manager.out;
}

// Starts from the current weight, so fading in during a fade-out turns round without a jump.
void PostProcFadeIn(float smoothTime) {
    Spring& fade = s_manager.fade;
    fade.smoothTime = smoothTime;
    fade.target = 1;
    // A zero smooth time (a cinematic's command of 0 ms) is a cut, as fading out with 0 is.
    if (!(smoothTime > 0)) {
        fade.value = 1;
        fade.velocity = 0;
    }
}

// The parameters keep their set bits while the weight falls, so the picture glides back to the
// resting values; PostProcUpdate drops the bits once the fade has run out.
void PostProcFadeOut(float smoothTime) {
    Spring& fade = s_manager.fade;
    fade.target = 0;
    if (smoothTime != 0) {
        fade.smoothTime = smoothTime;
    } else {
        fade.value = 0;
        fade.velocity = 0;
    }
}

// This bloom shows whatever the fade weight is; the weight only blends away from it towards the
// amount of PostProcSetBloom.
void PostProcSetDefault(float bloomAmount, uint32_t bloomAddSmooth) {
    s_manager.defaultBloom = bloomAmount;
    s_manager.bloomAddSmooth = bloomAddSmooth;
}

void PostProcSetBloom(float amount) {
    Manager& m = s_manager;
    if (!(m.set & SET_BLOOM)) {
        // The first amount starts from the default, the level already showing, so bloom moves
        // smoothly from there.
        m.bloom.value = m.defaultBloom;
        m.bloom.velocity = 0;
        m.set |= SET_BLOOM;
    }
    m.bloom.target = amount;
}

void PostProcSetDistort(float amplitude, float frequency, float speed) {
    Manager& m = s_manager;
    if (!(m.set & SET_DISTORT)) {
        // Only the amplitude starts at 0. Frequency and speed start at their targets, so a new
        // wave grows in place and does not sweep through other frequencies.
        m.distort.value = {0, frequency, speed};
        m.distort.velocity = {0, 0, 0};
        m.distortPhase = 0;
        m.set |= SET_DISTORT;
    }
    m.distort.target = {amplitude, frequency, speed};
}

void PostProcSetMotionBlur(float a, float b) {
    Manager& m = s_manager;
    m.motion.target = {a, b};
    // The first values are taken at once and the fade weight alone brings them in; later calls
    // glide from the old values to the new.
    if (!(m.set & SET_MOTION)) {
        m.motion.value = m.motion.target;
        m.motion.velocity = {0, 0};
        m.set |= SET_MOTION;
    }
}

void PostProcSetColor(float tintAmount, const GrColor& color, float saturation) {
    Manager& m = s_manager;
    m.color.target = {tintAmount, saturation};
    m.tint.target = ColorToVec(color);
    // Tint colour, tint amount and saturation share one bit, so they are seeded together.
    if (!(m.set & SET_COLOR)) {
        m.color.value = m.color.target;
        m.color.velocity = {0, 0};
        m.tint.value = m.tint.target;
        m.tint.velocity = {0, 0, 0};
        m.set |= SET_COLOR;
    }
}

void PostProcSetColorBase(float tintAmount, const GrColor& color, float saturation) {
    s_manager.colorBase = {tintAmount, saturation};
    s_manager.tintBase = ColorToVec(color);
}

// The parameter springs keep their old values, which does no harm: with the set bits clear, the
// next setter seeds its spring again. The outputs change only at the next update.
void PostProcResetParams() {
    Manager& m = s_manager;
    m.fade.value = 0;
    m.fade.target = 0;
    m.fade.velocity = 0;
    m.defaultBloom = 0;
    m.motionBase = {0, 1};
    m.bloomAddSmooth = 0;
    m.set = 0;
    m.colorBase = {0, 1};
    m.tintBase = {1, 1, 1};
}

// Call it once a frame before PostProcRender, which draws from the outputs and active mask left
// here.
void PostProcUpdate(float seconds) {
    Manager& m = s_manager;
    m.out.activeMask = 0;
    AdvanceFade(&m.fade, seconds);
    ResetOutputs(m);
    // The target test keeps a fade-in running while its weight is still near 0; the value test
    // keeps a fade-out running until its tail is negligible.
    if (m.fade.value > ACTIVE_MIN || m.fade.target > 0) {
        AdvanceFade(&m.fade, seconds);
        const float w = m.fade.value;
        if (m.set & SET_BLOOM) {
            MathSpringUpdate(&m.bloom, seconds);
            // With a default of 0.2, a spring at 1.0 and a weight of 0.5 the result is 0.6.
            m.out.bloomAmount = m.defaultBloom + (m.bloom.value - m.defaultBloom) * w;
        }
        if (m.set & SET_DISTORT) {
            MathSpring3Update(&m.distort, seconds);
            // The phase sums speed over time and is not computed as speed times total time, so a
            // change of speed bends the wave's motion without a jump.
            m.distortPhase += seconds * m.distort.value.z;
        }
        if (m.set & SET_MOTION) {
            MathSpring2Update(&m.motion, seconds);
            MathVec2Lerp(reinterpret_cast<Vec2*>(m.out.motionBlur), m.motionBase, m.motion.value, w);
        }
        if (m.set & SET_COLOR) {
            MathSpring2Update(&m.color, seconds);
            MathSpring3Update(&m.tint, seconds);
            m.out.color[0] = m.colorBase.x + (m.color.value.x - m.colorBase.x) * w;
            m.out.color[1] = m.colorBase.y + (m.color.value.y - m.colorBase.y) * w;
            m.out.tintColor[0] = m.tintBase.x + (m.tint.value.x - m.tintBase.x) * w;
            m.out.tintColor[1] = m.tintBase.y + (m.tint.value.y - m.tintBase.y) * w;
            m.out.tintColor[2] = m.tintBase.z + (m.tint.value.z - m.tintBase.z) * w;
        }
    } else {
        // Forgets the parameters once the fade is out. Values set before PostProcFadeIn are
        // therefore lost if an update runs between the two calls.
        m.set = 0;
    }
    if (m.out.bloomAmount > ACTIVE_MIN) {
        m.out.activeMask |= POST_BLOOM;
        // High-definition is a variant of bloom, so its bit appears only together with the bloom
        // bit.
        if (m.featureMask & POST_BLOOM_HD)
            m.out.activeMask |= POST_BLOOM_HD;
    }
    if (m.out.motionBlur[0] > ACTIVE_MIN)
        m.out.activeMask |= POST_MOTION_BLUR;
    // A saturation of 0.98 or more counts as neutral and does not by itself cost a pass.
    if (m.out.color[0] > ACTIVE_MIN || m.out.color[1] < 0.98f)
        m.out.activeMask |= POST_COLOR;
    // These two have no parameters, so they are active whenever the feature mask has them.
    m.out.activeMask |= m.featureMask & (POST_ANTI_ALIAS | POST_AMBIENT_OCCLUSION);
    m.out.distort[0] = m.distort.value.x;
    m.out.distort[1] = m.distort.value.y;
    m.out.distort[2] = m.distort.value.z;
    m.out.distortPhase = m.distortPhase;
    m.out.fadeWeight = m.fade.value;
    m.out.setMask = m.set;
}

namespace PostProcDetail {

void Clear(uint32_t flags, const GrColor& color) {
    PostProcPassTrace("clear", flags);
    GrDeviceClear(nullptr, flags, color);
}

// The trace comes before the test for an empty list, so a test sees the same sequence with or
// without models.
void RenderList(const TArray<HGrModel>* models, uint32_t flags) {
    PostProcPassTrace("list", flags);
    if (models && models->Count())
        GrDeviceRender(nullptr, models->Count(), models->Ptr(), flags);
}

// The high-definition chain: down through the half-size pair, then back up; the surface written
// last.
uint32_t BloomChain(uint32_t width, uint32_t height) {
    // The half pair takes turns as source and target, since a pass cannot read the surface it
    // draws to. At 1920 wide with 4 levels the source regions are 1920, 960, 480 and 240 going
    // down, then 120, 240 and 480 going up. There are as many up passes as down passes after the
    // first, so the result always ends in HALF0; with one level neither loop runs.
    const uint32_t levels = PostProcBloomLevels(width, height);
    PostProcPassLevel(POST_SURFACE_FULL0, POST_SURFACE_HALF0, width, height, PASS_LEVEL_FIRST);
    uint32_t last = POST_SURFACE_HALF0;
    for (uint32_t k = 1; k < levels; ++k) {
        const uint32_t next = last == POST_SURFACE_HALF0 ? POST_SURFACE_HALF1 : POST_SURFACE_HALF0;
        PostProcPassLevel(last, next, width >> k, height >> k, PASS_LEVEL_DOWN);
        last = next;
    }
    for (uint32_t k = levels; k >= 2 && levels >= 2; --k) {
        const uint32_t next = last == POST_SURFACE_HALF0 ? POST_SURFACE_HALF1 : POST_SURFACE_HALF0;
        PostProcPassLevel(last, next, width >> k, height >> k, PASS_LEVEL_UP);
        last = next;
    }
    return last;
}

}  // namespace PostProcDetail

void PostProcRender(const TArray<HGrModel>* models, const TArray<HGrModel>* overlays, uint32_t clearColor,
                    const GrColor& color) {
    if (!GrDeviceIsCreated())
        return;
    Manager& m = s_manager;
    uint32_t mask = m.out.activeMask;
    const bool hasOverlays = overlays && overlays->Count();
    if (hasOverlays)
        mask |= POST_OVERLAY;
    // The overlay bit alone can keep the mask non-zero, so overlays go through the surfaces even
    // when no effect is active.
    mask &= m.featureMask;
    // Bit 1 clears depth and bit 0 colour; depth is cleared either way.
    const uint32_t clearFlags = clearColor ? 3 : 2;
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    // Modes 0 and 1 draw normally; any other shows the plain scene, without passes or the quad.
    const bool debug = debugMode != 0 && debugMode != 1;

    // The surfaces are tested last, so they are made only when a pass will use them.
    if (!GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) || debug || !mask ||
        !PostProcPassMakeSurfaces()) {
        Clear(clearFlags, color);
        RenderList(models, 0);
        // The quad goes after the scene, drawn under its own full-screen camera.
        if (m.out.bloomAmount > 0 && !debug) {
            PostProcPassTrace("fallback", PostProcFallbackColor(m.out.bloomAmount, m.bloomAddSmooth));
            PostProcPassDrawFallback(PostProcFallbackColor(m.out.bloomAmount, m.bloomAddSmooth));
        }
        GrDeviceFlush(nullptr);
        return;
    }

    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    const bool occlusion = mask & POST_AMBIENT_OCCLUSION;
    // The occlusion pass reads depth as a texture, so the scene then draws into the depth texture
    // in place of the back buffer's depth.
    const uint32_t depth = occlusion ? POST_SURFACE_DEPTH : POST_SURFACE_BACK_BUFFER_DEPTH;
    // Both paths must leave the scene in FULL0, where the later passes read it. One draws there
    // directly; the other draws to the back buffer and copies.
    const bool backBufferPath =
        GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE) || (mask & POST_MOTION_BLUR);
    if (!backBufferPath) {
        PostProcPassBind(POST_SURFACE_FULL0, depth);
        Clear(clearFlags, color);
        if (occlusion) {
            // Occlusion is computed from the first sorts and applied before the rest are drawn, so
            // the later sorts are not covered by it.
            RenderList(models, GR_RENDER_ONLY_FIRST_SORTS);
            PostProcPassOcclusion(depth, POST_SURFACE_FULL1);
            PostProcPassBlur(POST_SURFACE_FULL1, POST_SURFACE_HALF0, false, 1);
            PostProcPassBlur(POST_SURFACE_HALF0, POST_SURFACE_HALF1, true, 1);
            PostProcPassTransfer(POST_SURFACE_HALF1, POST_SURFACE_FULL0, 1);
            // The occlusion passes drew to other surfaces, so the scene target is bound again.
            PostProcPassBind(POST_SURFACE_FULL0, depth);
            RenderList(models, GR_RENDER_NOT_FIRST_SORTS);
        } else {
            RenderList(models, 0);
        }
    } else {
        if (occlusion) {
            PostProcPassBind(POST_SURFACE_FULL1, depth);
            // Only depth matters in this pre-pass; the occlusion pass then draws its result over
            // FULL1's colour. The first sorts are drawn again below for the back buffer.
            Clear(2, color);
            RenderList(models, GR_RENDER_ONLY_FIRST_SORTS);
            PostProcPassOcclusion(POST_SURFACE_DEPTH, POST_SURFACE_FULL1);
            PostProcPassBlur(POST_SURFACE_FULL1, POST_SURFACE_HALF1, false, 1);
            PostProcPassBlur(POST_SURFACE_HALF1, POST_SURFACE_HALF0, true, 1);
        }
        PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
        Clear(clearFlags, color);
        if (occlusion) {
            RenderList(models, GR_RENDER_ONLY_FIRST_SORTS);
            PostProcPassTransfer(POST_SURFACE_HALF0, POST_SURFACE_BACK_BUFFER, 1);
            RenderList(models, GR_RENDER_NOT_FIRST_SORTS);
        } else {
            RenderList(models, 0);
        }
        // Nothing earlier on this path writes FULL0, so it still holds the scene from a previous
        // frame. The copy below replaces it with the blurred result, which the next frame's blur
        // then reads.
        if (mask & POST_MOTION_BLUR)
            PostProcPassMotionBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, m.out.motionBlur);
        PostProcPassCopy(POST_SURFACE_BACK_BUFFER, POST_SURFACE_FULL0);
    }

    // Anti-aliasing has to read the finished picture from a surface, so the composite goes to
    // FULL1, which occlusion no longer needs by now.
    uint32_t target = (mask & POST_ANTI_ALIAS) ? POST_SURFACE_FULL1 : POST_SURFACE_BACK_BUFFER;
    if (mask & (POST_BLOOM | POST_COLOR)) {
        uint32_t bloom;
        if (mask & POST_BLOOM_HD) {
            bloom = BloomChain(width, height);
        } else {
            PostProcPassQuarter(POST_SURFACE_FULL0, POST_SURFACE_QUARTER0);
            // Two rounds of horizontal then vertical blur; each round ends back in QUARTER0.
            for (int i = 0; i < 2; ++i) {
                PostProcPassBlur(POST_SURFACE_QUARTER0, POST_SURFACE_QUARTER1, false, 1);
                PostProcPassBlur(POST_SURFACE_QUARTER1, POST_SURFACE_QUARTER0, true, 1);
            }
            bloom = POST_SURFACE_QUARTER0;
        }
        PostProcComposite composite;
        composite.bloom = m.out.bloomAmount;
        composite.saturation = m.out.color[1];
        composite.tint[0] = m.out.tintColor[0];
        composite.tint[1] = m.out.tintColor[1];
        composite.tint[2] = m.out.tintColor[2];
        composite.tint[3] = m.out.color[0];
        // The distortion outputs are unblended, so the fade weight is applied to the amplitude
        // here; frequency and phase need none.
        composite.distortAft[0] = m.out.distort[0] * m.fade.value;
        composite.distortAft[1] = m.out.distort[1] * 3.1415927f;
        composite.distortAft[2] = m.distortPhase;
        composite.distortAft[3] = 0;
        uint32_t kind;
        // Distortion wins over the other kinds. Next comes colour, where any tint amount above 0
        // selects the tint composite, and plain bloom comes last.
        if (m.set & SET_DISTORT) {
            kind = PASS_COMPOSITE_GRID;
        } else if (mask & POST_COLOR) {
            // The colour composites have no smooth-adding variant, so the two must not be asked
            // for together.
            ASSERT(!m.bloomAddSmooth);
            kind = m.out.color[0] > 0 ? PASS_COMPOSITE_TINT : PASS_COMPOSITE_SATURATION;
        } else {
            kind = m.bloomAddSmooth ? PASS_COMPOSITE_SMOOTH : PASS_COMPOSITE_BLOOM;
        }
        PostProcPassComposite(kind, POST_SURFACE_FULL0, bloom, target, composite);
    } else {
        // With no bloom or colour the scene must still reach the target, for example when only
        // occlusion or overlays are active.
        PostProcPassCopy(POST_SURFACE_FULL0, target);
    }
    if (mask & POST_ANTI_ALIAS) {
        PostProcPassAntiAlias(POST_SURFACE_FULL1, POST_SURFACE_BACK_BUFFER);
        target = POST_SURFACE_BACK_BUFFER;
    }
    // Overlays are tested against the depth the scene was drawn with; a multisampled back buffer
    // is paired with its own depth.
    uint32_t overlayDepth = depth;
    if (GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE))
        overlayDepth = POST_SURFACE_BACK_BUFFER_DEPTH;
    // Drawn after the composite and anti-aliasing, so neither touches the overlays.
    if (hasOverlays) {
        PostProcPassBind(target, overlayDepth);
        RenderList(overlays, GR_RENDER_ONLY_LAST_SORT);
        GrDeviceFlush(nullptr);
    }
    // Leaves the back buffer bound, so whatever is drawn next goes to the screen and not to a pass
    // surface.
    PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
}
