// Shadows. Silhouettes are few and costly (a model drawn into a target every frame), so they go
// to the shadows ranked nearest the followed agent; the rest are single-quad blobs. Ranking runs
// each frame but re-assigns textures only when no cross-fade is running: a shadow that changes
// between blob and silhouette fades out, swaps and fades in. Silhouette overlays grow at once but
// shrink only after many sizings, so overlays are not rebuilt every frame.
#include "Game/AgentView/AvShadow.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvChar.h"

#include <algorithm>
#include <cmath>

namespace {

// Each entry is a count of silhouette textures and their width and height. Setting 2 has one
// silhouette of 128 by 128, setting 3 has nine of that size, and setting 4 has 32 of 256 by 256.
constexpr AvShadowGroup kShadowGroups2[] = {{1, 128, 128}};
constexpr AvShadowGroup kShadowGroups3[] = {{9, 128, 128}};
constexpr AvShadowGroup kShadowGroups4[] = {{32, 256, 256}};
// In fade units per second: a full fade takes a quarter of a second, so a change between blob and
// silhouette takes about half a second, out and in.
constexpr float SHADOW_FADE_RATE = 4.0f;
constexpr float SHADOW_BLOB_MAX = 150.0f;
constexpr float SHADOW_HEIGHT_MAX = 200.0f;
// The margin added when an overlay has to grow, so that small changes of pose afterwards still
// fit.
constexpr float SHADOW_GROW = 10.0f;
constexpr uint32_t SHADOW_SHRINK_AFTER = 500;
constexpr float SHADOW_FADE_FROM = 1000.0f;
constexpr uint32_t SHADOW_LAYER_PARAM = 10;
// Radians, about 40 to 85 degrees. The limits keep the cotangent between about 0.09 and 1.19, so a
// low sun can't stretch a shadow without bound.
constexpr float SHADOW_SUN_MIN = 0.69813174f;
constexpr float SHADOW_SUN_MAX = 1.4835298f;
// Half of SHADOW_DEPTH, which puts the body in the middle of the depth range seen from the light.
constexpr float SHADOW_EYE_DISTANCE = 12500.0f;
constexpr float SHADOW_DEPTH = 25000.0f;
// Leaves about 2.6 texels free at each edge of the 256-texel target, so the silhouette is drawn
// inside a border that keeps the clear colour.
constexpr float SHADOW_VIEWPORT_LO = 0.01015625f;
constexpr float SHADOW_VIEWPORT_HI = 0.98984375f;
constexpr uint32_t SHADOW_TARGET_SIZE = 256;

template <class H>
void ShadowCloseHandle(H handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(handle));
}

class CShadow : public CHandleObject {
public:
    ~CShadow() override;

    // The half size and height the overlay was last sized for, which may exceed what the model
    // needs now.
    float m_halfSize = 0;
    float m_height = 0;
    // The largest measurements since the last resize; the overlay shrinks to these.
    float m_largestHalf = 0;
    float m_largestHeight = 0;
    uint32_t m_updates = 0;
    // 1 is fully shown and 0 hidden. The rate is subtracted, so a positive m_fadeRate fades out, a
    // negative one fades in and 0 means no fade is running.
    float m_fade = 1;
    float m_fadeRate = 0;
    HMapOverlay m_overlay = nullptr;
    Vec3 m_position = {0, 0, 0};
    float m_sortKey = 0;
    // Set when the kind of shadow changes, so that the overlay is sized afresh instead of keeping
    // the extent of the other kind.
    uint32_t m_blobRefresh = 0;
    // -1 means a blob. Otherwise m_group indexes the group table and m_texture the shared texture
    // list, and this shadow alone holds that texture until ShadowReturnTexture puts it back.
    int32_t m_group = -1;
    int32_t m_texture = -1;
    int32_t m_pendingGroup = -1;
    // Set while the old look fades out, and cleared by ShadowVisibility when that fade ends.
    uint32_t m_inTransition = 0;
    uint32_t m_always = 0;
    float m_scale = 1;
    float m_blobRadius = 0;
};

struct ShadowState {
    uint32_t setting = 0;
    uint32_t initialised = 0;
    const AvShadowGroup* groups = nullptr;
    uint32_t groupCount = 0;
    TArray<HGrTexture> textures;
    // One free list per group. One is enough because each table of AvShadowGetGroups has a single
    // group; a table with two groups needs a longer array here.
    TArray<uint32_t> freeIndices[1];
    // How many shadows the last AvShadowRank marked to enter each group. AvShadowCreate leaves
    // that many free textures alone.
    TArray<uint32_t> rankedCount;
    // Plain pointers without ownership; the destructor of CShadow takes the shadow out of both
    // lists. Large shadows are not in here and so stay blobs.
    TArray<CShadow*> ranked;
    TArray<CShadow*> transition;
    HGrTexture blob = nullptr;
    HGrTexture target = nullptr;
    HGrModel quad = nullptr;
    float sun = SHADOW_SUN_MIN, sunCos = 1, sunSin = 0, sunCot = 0;
    // The models ModelAnimate delivers for one shadow, filled just before ShadowSize and the
    // drawing use them and cleared afterwards.
    TArray<HGrModel> scratch;
};
ShadowState s_shadow;

bool ShadowHasCaps() {
    return GrDeviceIsCreated() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & AV_SHADOW_CAPS);
}

HGrTexture ShadowTexture(int32_t index) {
    return index >= 0 ? s_shadow.textures[uint32_t(index)] : s_shadow.blob;
}

void ShadowReturnTexture(int32_t group, int32_t texture) {
    // A blob holds nothing, so returning it does nothing. Shutdown relies on this when it resets
    // both indices before the pool goes.
    if (group == -1 && texture == -1)
        return;
    if (!(group >= 0 && uint32_t(group) < s_shadow.groupCount))
        AssertFailed("group < m_freeIndices.Count()", __FILE__, __LINE__);
    if (!(texture >= 0 && uint32_t(texture) < s_shadow.textures.Count()))
        AssertFailed("index < m_texture.Count()", __FILE__, __LINE__);
    s_shadow.freeIndices[group].Add(uint32_t(texture));
}

// Takes the index returned last. A negative group yields -1, the blob, so callers need no separate
// case. Otherwise a texture must be free, which is why callers that swap several shadows return
// all the textures before they take any.
int32_t ShadowTakeTexture(int32_t group) {
    if (group < 0)
        return -1;
    TArray<uint32_t>& free = s_shadow.freeIndices[group];
    if (!free.Count())
        AssertFailed("m_freeIndices[group].Count()", __FILE__, __LINE__);
    const uint32_t index = free.Top();
    free.SetCountFewer(free.Count() - 1);
    return int32_t(index);
}

void ShadowPoolFree() {
    for (HGrTexture texture : s_shadow.textures)
        ShadowCloseHandle(texture);
    s_shadow.textures.Destroy();
    // Needs groupCount, so the count is cleared only after the free lists. No shadow may still
    // hold an index when this runs, since the indices mean nothing in the next pool.
    for (uint32_t g = 0; g < s_shadow.groupCount; ++g)
        s_shadow.freeIndices[g].Destroy();
    s_shadow.rankedCount.Destroy();
    s_shadow.groups = nullptr;
    s_shadow.groupCount = 0;
}

void ShadowPoolBuild() {
    uint32_t count = 0;
    const AvShadowGroup* groups = AvShadowGetGroups(s_shadow.setting, &count);
    // Without the device's support, or for a setting without groups, groupCount stays 0: the
    // ranking loops then hand out no textures and the shadows remain blobs.
    if (!ShadowHasCaps() || !count)
        return;
    s_shadow.groups = groups;
    s_shadow.groupCount = count;
    s_shadow.rankedCount.SetCount(count);
    for (uint32_t g = 0; g < count; ++g) {
        s_shadow.rankedCount[g] = 0;
        for (uint32_t k = 0; k < groups[g].count; ++k) {
            const HGrTexture texture = GrTextureCreateRenderTarget({groups[g].width, groups[g].height}, true);
            // The free list stores the position in the shared texture list, so an index is unique
            // across groups.
            s_shadow.freeIndices[g].Add(s_shadow.textures.Add(texture));
        }
    }
}

// Makes the intermediate target that silhouettes are drawn into before they are copied to a
// shadow's own texture, and the quad that does the copy. Calling it again while the target exists
// changes nothing.
void ShadowTargetCreate() {
    if (s_shadow.target || !GrDeviceIsCreated())
        return;
    s_shadow.target = GrTextureCreateRenderTarget({SHADOW_TARGET_SIZE, SHADOW_TARGET_SIZE}, true);
    // The target's texels as they are, on both faces.
    const uint32_t op = 0, layerFlags = 0;
    const HGrMaterial material =
        GrMaterialCreate(1, &s_shadow.target, &op, &layerFlags, nullptr, nullptr, 0x20003E0, 0);
    // Drawn with identity transforms: the identity projection divides by the depth, so a quad of
    // half size 1/1024 at depth 1/1024 covers the whole target.
    constexpr float kNear = 1.0f / 1024.0f;
    s_shadow.quad = GrModelCreateRect(GrRect{-kNear, -kNear, kNear, kNear}, kNear, 1, material);
    ShadowCloseHandle(material);
}

void ShadowTargetRelease() {
    ShadowCloseHandle(s_shadow.quad);
    ShadowCloseHandle(s_shadow.target);
    s_shadow.quad = nullptr;
    s_shadow.target = nullptr;
}

// Has to follow each change of m_texture: ShadowRender draws into whatever layer the overlay has,
// so a stale layer would send a silhouette into the shared blob or another shadow's texture.
void ShadowSetLayer(CShadow* s) {
    if (s->m_overlay)
        MapOverlaySetLayer(s->m_overlay, 0, ShadowTexture(s->m_texture));
}

void ShadowBlob(CShadow* s) {
    // A scaled radius of 40 gives a half size of 30; one of 300 would give 225 and is cut to 150.
    const float half = std::min(SHADOW_BLOB_MAX, s->m_scale * s->m_blobRadius * 0.75f);
    if (s->m_overlay) {
        MapOverlaySetSize(s->m_overlay, half);
    } else {
        const uint32_t param = SHADOW_LAYER_PARAM;
        s->m_overlay = MapOverlayCreate(half, 1, &s_shadow.blob, &param);
    }
}

// Measures the posed models in the scratch list and fits the overlay to them. The list must be
// filled first. Most calls return early, with the overlay left as it is.
void ShadowSize(CShadow* s) {
    float r = 0, heights[2] = {0, 0};
    GrBoundFromModels(s_shadow.scratch.Count(), s_shadow.scratch.Ptr(), s->m_position, &r, heights);
    // Height runs toward smaller z here, so the height is the position's z less the topmost z.
    float h = s->m_position.z - heights[0];
    r = std::min(r, SHADOW_BLOB_MAX);
    h = std::min(h, SHADOW_HEIGHT_MAX);
    // Written as a negated test so that a NaN also becomes 0.
    if (!(h > 0))
        h = 0;
    // With the old extent zeroed, the tests below see any positive size as growth and resize at
    // once, instead of waiting out the shrink count.
    if (s->m_blobRefresh) {
        s->m_halfSize = s->m_height = 0;
        s->m_blobRefresh = 0;
    }
    bool grown = false;
    // With a half size of 40, a radius of 42 gives 52; radii up to 52 then need no resize.
    if (s->m_halfSize < r) {
        s->m_halfSize = r + SHADOW_GROW;
        grown = true;
    }
    if (s->m_height < h) {
        s->m_height = h + SHADOW_GROW;
        grown = true;
    }
    // The 500th sizing in a row without growth falls through and shrinks to the largest values
    // seen in that run. Any growth restarts the run, so one wide pose in a looping animation keeps
    // the overlay wide.
    if (!grown) {
        s->m_largestHalf = std::max(s->m_largestHalf, r);
        s->m_largestHeight = std::max(s->m_largestHeight, h);
        if (++s->m_updates < SHADOW_SHRINK_AFTER)
            return;
        s->m_halfSize = s->m_largestHalf;
        s->m_height = s->m_largestHeight;
    }
    s->m_largestHalf = s->m_largestHeight = 0;
    s->m_updates = 0;
    const float hs = s->m_halfSize;
    // The shadow falls toward +x, longer by height times cotangent. At 45 degrees, a half size of
    // 50 and a height of 100 give x from -50 to 150 and y from -50 to 50.
    const Rect rect = {-hs, -hs, hs + s->m_height * s_shadow.sunCot, hs};
    if (s->m_overlay) {
        MapOverlaySetRect(s->m_overlay, rect);
    } else if (rect.x1 > rect.x0 && rect.y1 > rect.y0) {
        const uint32_t param = SHADOW_LAYER_PARAM;
        const HGrTexture texture = ShadowTexture(s->m_texture);
        s->m_overlay = MapOverlayCreateAt(rect, 1, &texture, &param);
    }
}

// Alpha of the shadow this frame; sets the overlay's colour.
float ShadowVisibility(CShadow* s, float distance, float elapsed) {
    float alpha = 1;
    const float reach = AvShadowDistanceMax();
    // With a reach of 1500, a shadow at 1250 gets 0.5. Beyond the reach the value is negative and
    // is clamped to 0 below.
    if (distance > SHADOW_FADE_FROM)
        alpha = (reach - distance) / (reach - SHADOW_FADE_FROM);
    if (s->m_fadeRate != 0) {
        // At a rate of 4, a frame of 0.1 seconds takes the fade from 1 to 0.6; at -4 it goes from
        // 0 to 0.4.
        s->m_fade = std::clamp(s->m_fade - s->m_fadeRate * elapsed, 0.0f, 1.0f);
        alpha = std::min(alpha, s->m_fade);
        if (s->m_fade == 0 || s->m_fade == 1)
            s->m_fadeRate = 0;
    }
    // This is the signal AvShadowFinishTransitions waits for. It comes from the fade alone, so a
    // shadow hidden by distance still finishes its transition.
    if (s->m_inTransition && s->m_fadeRate == 0)
        s->m_inTransition = 0;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    EnvLightParams env = {};
    MapGetEnvironmentParams(0, &env);
    // The weights are those of green, red and blue, so the colour arrays hold blue first. They add
    // up to 1, which keeps the luminance of a white sun at 255 times its intensity.
    const float luminance =
        (0.71516f * env.sunColor[1] + 0.212671f * env.sunColor[2] + 0.072169f * env.sunColor[0]) *
        env.sunIntensity;
    // A full white sun of intensity 1 with a dualIntensity of 0.3 gives 0.3. A weaker sun raises
    // the value, up to 0.75.
    const float darkness = std::min(0.75f, 1.0f - luminance / 255.0f + env.dualIntensity);
    if (s->m_overlay) {
        uint32_t colour = 0xFF000000;
        // Alpha scales the colour toward black, the colour the silhouette's background is cleared
        // to, so black stands for no shadow. With a darkness of 0.3, a dualColor of 100 and an
        // alpha of 0.4, the channel is (255 - 30) * 0.4 = 90. The top byte stays 255.
        for (uint32_t channel = 0; channel < 3; ++channel) {
            // A light brighter than white gives a negative darkness: the channel stays a byte.
            const float value =
                std::clamp((255.0f - darkness * env.dualColor[channel]) * alpha, 0.0f, 255.0f);
            colour |= MathRoundToUnsigned(value) << (8 * channel);
        }
        MapOverlaySetColor(s->m_overlay, colour);
    }
    return alpha;
}

// Draws the model as seen from the sun into the shared target, then copies the result to the
// shadow's own texture. It also advances the model's animation by the given seconds, which the
// caller must not do again for this frame.
void ShadowRender(CShadow* s, HModel model, uint32_t plane, float seconds) {
    // The silhouette lies on the ground the character stands on, a bridge as much as the terrain.
    if (s->m_overlay)
        MapOverlayUpdate(s->m_overlay, {s->m_position.x, s->m_position.y, plane, 0}, Vec2{0, 1});
    GrDevicePushFog(nullptr);
    // White fog over practically the whole depth range turns the model into a plain white shape on
    // the black background.
    GrDeviceSetFog(nullptr, 0xFFFFFFFF, 1.0f / 1024.0f, 1.0009765625f);
    s_shadow.scratch.Clear();
    ModelAnimate(model, seconds, &s_shadow.scratch, 6);
    ShadowSize(s);
    if (s->m_overlay && s_shadow.target && s_shadow.scratch.Count()) {
        const float half = s->m_halfSize, k = s->m_height * 0.5f;
        // Half the length of the ground rectangle as the sun sees it. At 45 degrees, with half 50
        // and k 50, that is 70.7: the 200 units of the rectangle times the sine, halved. If this
        // and the rectangle in ShadowSize disagree, the shadow comes out stretched or shifted.
        const float m = half * s_shadow.sunSin + k * s_shadow.sunCos;
        const Vec3& p = s->m_position;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const GrRect ortho{-m, -half, m, half};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &ortho, SHADOW_DEPTH);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // Aims at the middle of the body's height. The ray through that point meets the ground at
        // k times the cotangent, the centre of the overlay's rectangle.
        const Vec3 target{p.x, p.y, p.z - k};
        const Vec3 eye{p.x - s_shadow.sunCos * SHADOW_EYE_DISTANCE, p.y,
                       p.z - k - s_shadow.sunSin * SHADOW_EYE_DISTANCE};
        const Vec3 up{0, 1, 0};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrModelSetFrustum(s_shadow.scratch.Count(), s_shadow.scratch.Ptr());
        GrDeviceSetRenderTarget(nullptr, s_shadow.target, false, nullptr);
        GrDeviceClear(nullptr, 1, 0xFF000000);
        GrDeviceSetViewport(
            nullptr, GrRect{SHADOW_VIEWPORT_LO, SHADOW_VIEWPORT_LO, SHADOW_VIEWPORT_HI, SHADOW_VIEWPORT_HI});
        GrDeviceRender(nullptr, s_shadow.scratch.Count(), s_shadow.scratch.Ptr(), 0);
        // The flush comes before the fog is changed, so that the models are drawn while the white
        // fog still applies.
        GrDeviceFlush(nullptr);
        // The copy takes the silhouette as it is: the white fog is for the model alone.
        GrDeviceSetFog(nullptr, 0, 0, 0);
        // The layer handle obtained here is closed again after the copy.
        const HGrTexture layer = MapOverlayGetLayer(s->m_overlay, 0);
        if (layer) {
            GrDeviceSetRenderTarget(nullptr, layer, false, nullptr);
            GrDeviceSetViewport(nullptr, GrRect{0, 0, 1, 1});
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(s_shadow.quad, 0);
            GrDeviceLoadTextures(nullptr, 1, &s_shadow.target);
            GrModelSetFrustumCurrent(s_shadow.quad);
            GrDeviceRender(nullptr, 1, &s_shadow.quad, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrDeviceFlush(nullptr);
            ShadowCloseHandle(layer);
        }
        // Back to the full viewport, and the pushed matrices come off in reverse order, so later
        // drawing doesn't inherit the light's camera.
        GrDeviceSetViewport(nullptr, GrRect{0, 0, 1, 1});
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    s_shadow.scratch.Clear();
    GrDevicePopFog(nullptr);
}

void ShadowRemoveFrom(TArray<CShadow*>* list, CShadow* s) {
    for (uint32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == s) {
            // This breaks the order of the list, which is harmless for the ranked list because it
            // is sorted again before each ranking.
            list->DeleteUnordered(i);
            return;
        }
}

// Gives the texture back to the pool, so a free silhouette is available to the next shadow.
// Leaving both lists here keeps the ranking and the transitions from reaching a deleted object.
CShadow::~CShadow() {
    if (m_overlay)
        MapOverlayClose(m_overlay);
    ShadowReturnTexture(m_group, m_texture);
    ShadowRemoveFrom(&s_shadow.ranked, this);
    ShadowRemoveFrom(&s_shadow.transition, this);
}

CShadow* ShadowOf(HShadow handle) {
    return static_cast<CShadow*>(HandleGetObject(reinterpret_cast<HandleRec*>(handle), 0));
}

void ShadowSort(const Vec3& point) {
    for (CShadow* s : s_shadow.ranked) {
        const float dx = s->m_position.x - point.x, dy = s->m_position.y - point.y,
                    dz = s->m_position.z - point.z;
        // A squared distance is enough for ordering. The small addition keeps other shadows above
        // 0 even at the point itself, so those marked always come first.
        s->m_sortKey = s->m_always ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::sort(s_shadow.ranked.begin(), s_shadow.ranked.end(),
              [](const CShadow* a, const CShadow* b) { return a->m_sortKey < b->m_sortKey; });
}

// Starts only the fade-out. The shadow keeps its group and texture until AvShadowFinishTransitions
// swaps them, so the old look remains while it fades.
void ShadowMarkTransition(CShadow* s, int32_t group) {
    if (s->m_inTransition)
        AssertFailed("m_inProximityTransition == false", __FILE__, __LINE__);
    s->m_fade = 1;
    s->m_fadeRate = SHADOW_FADE_RATE;
    s->m_pendingGroup = group;
    s->m_inTransition = 1;
    s_shadow.transition.Add(s);
}

// Drops every running cross-fade: the shadows stay as they are, fully shown.
void ShadowClearTransitions() {
    for (CShadow* s : s_shadow.transition) {
        s->m_inTransition = 0;
        s->m_pendingGroup = -1;
        s->m_fade = 1;
        s->m_fadeRate = 0;
    }
    s_shadow.transition.Clear();
}

// Ranks and swaps at once, without fades, around the given point. Running transitions are dropped
// first, because their pending groups came from an earlier order.
void ShadowRankNow(const Vec3& point) {
    ShadowClearTransitions();
    if (!s_shadow.ranked.Count())
        return;
    ShadowSort(point);
    TArray<CShadow*> changed;
    uint32_t next = 0;
    for (uint32_t g = 0; g < s_shadow.groupCount; ++g) {
        for (uint32_t k = 0; k < s_shadow.groups[g].count && next < s_shadow.ranked.Count(); ++k) {
            CShadow* s = s_shadow.ranked[next++];
            // A shadow that stays in its group keeps its texture.
            if (s->m_group == int32_t(g))
                continue;
            // It was a blob, so its first silhouette must be sized from the model.
            if (s->m_texture == -1)
                s->m_blobRefresh = 1;
            ShadowReturnTexture(s->m_group, s->m_texture);
            s->m_group = int32_t(g);
            s->m_texture = -1;
            changed.Add(s);
        }
    }
    for (; next < s_shadow.ranked.Count(); ++next) {
        CShadow* s = s_shadow.ranked[next];
        if (s->m_group == -1)
            continue;
        ShadowReturnTexture(s->m_group, s->m_texture);
        s->m_group = s->m_texture = -1;
        s->m_blobRefresh = 1;
        changed.Add(s);
    }
    // Textures are taken only after all the returns. With one texture held by A and a new B ranked
    // first, B is handled before A gives it up; taking at once would find the free list empty.
    // Shadows that dropped out have group -1 and get the blob.
    for (CShadow* s : changed) {
        s->m_texture = ShadowTakeTexture(s->m_group);
        ShadowSetLayer(s);
    }
}

}  // namespace

const AvShadowGroup* AvShadowGetGroups(uint32_t setting, uint32_t* groups) {
    switch (setting) {
        case 2:
            *groups = 1;
            return kShadowGroups2;
        case 3:
            *groups = 1;
            return kShadowGroups3;
        case 4:
            *groups = 1;
            return kShadowGroups4;
        default:
            *groups = 0;
            return nullptr;
    }
}

float AvShadowDistanceMax() {
    return s_shadow.setting == 4 ? 2500.0f : 1500.0f;
}

void AvShadowInit() {
    EnvLightParams env = {};
    MapGetEnvironmentParams(1, &env);
    const float sun = env.sunAngle;
    // A NaN angle fails the first comparison and becomes the minimum. The angle is read once here,
    // so the shadows keep one direction until the next init.
    s_shadow.sun = sun >= SHADOW_SUN_MIN ? (sun <= SHADOW_SUN_MAX ? sun : SHADOW_SUN_MAX) : SHADOW_SUN_MIN;
    s_shadow.sunCos = std::cos(s_shadow.sun);
    s_shadow.sunSin = std::sin(s_shadow.sun);
    s_shadow.sunCot = s_shadow.sunCos / s_shadow.sunSin;
    char16_t path[3];
    MakeArchiveFilePath(AV_SHADOW_BLOB_FILE, path);
    s_shadow.blob = GrTextureCreateFromFile(path, 32);
    if (s_shadow.setting >= 2)
        ShadowTargetCreate();
    ShadowPoolBuild();
    s_shadow.initialised = 1;
}

void AvShadowShutdown() {
    ShadowClearTransitions();
    // Shadows still open (their characters outlive the layer in no case) give their textures back
    // to a pool that is going away.
    for (CShadow* s : s_shadow.ranked)
        s->m_group = s->m_texture = -1;
    ShadowPoolFree();
    ShadowCloseHandle(s_shadow.blob);
    s_shadow.blob = nullptr;
    ShadowTargetRelease();
    s_shadow.ranked.Destroy();
    s_shadow.transition.Destroy();
    s_shadow.scratch.Destroy();
    // The setting is left alone, so the next init builds the pool for the same choice.
    s_shadow.initialised = 0;
}

HShadow AvShadowCreate(HModel model, const Vec3& position, uint32_t always) {
    auto* s = new CShadow;
    s->m_position = position;
    s->m_always = always ? 1 : 0;
    float radius = 0, top = 0, bottom = 0;
    ModelGetCylinder(model, 0, &radius, &top, &bottom);
    s->m_scale = ModelGetScale(model);
    float blobTop = 0, blobBottom = 0;
    ModelGetCylinder(model, 1, &s->m_blobRadius, &blobTop, &blobBottom);
    // Sizes in world units: a radius of 80 at scale 2 is 160 and counts as large. These limits
    // equal the caps in ShadowSize, so a model that would be cut off there gets a blob instead.
    const bool large = s->m_scale * radius >= 150.0f || s->m_scale * (top - bottom) >= 200.0f;
    if (!large) {
        for (uint32_t g = 0; g < s_shadow.groupCount; ++g)
            if (s_shadow.rankedCount[g] < s_shadow.freeIndices[g].Count()) {
                s->m_group = int32_t(g);
                s->m_texture = ShadowTakeTexture(int32_t(g));
                break;
            }
    }
    if (s->m_group == -1) {
        ShadowBlob(s);
    } else {
        s_shadow.scratch.Clear();
        // Zero seconds delivers the models for measuring without moving the animation on.
        ModelAnimate(model, 0, &s_shadow.scratch, 6);
        ShadowSize(s);
        s_shadow.scratch.Clear();
    }
    if (!large)
        s_shadow.ranked.Add(s);
    const HShadow handle = reinterpret_cast<HShadow>(HandleCreate(s, "HShadow", 0, nullptr, nullptr));
    // An always shadow gets its silhouette now, even if that takes one from another shadow. It
    // must be in the ranked list before this call.
    if (s->m_always && !large)
        ShadowRankNow(position);
    return handle;
}

void AvShadowUpdate(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, float elapsed,
                    float animSpeed, float distance, uint32_t* animated) {
    CShadow* s = ShadowOf(shadow);
    s->m_position = position;
    *animated = 0;
    // Called before anything is skipped, because it also advances the fade. A hidden shadow costs
    // no drawing, and its model isn't animated here.
    if (ShadowVisibility(s, distance, elapsed) == 0)
        return;
    if (s->m_texture >= 0) {
        ShadowRender(s, model, plane, elapsed * animSpeed);
        *animated = 1;
        return;
    }
    // The overlay may still have the long rectangle of a silhouette; this makes it the blob's
    // square.
    if (s->m_blobRefresh) {
        ShadowBlob(s);
        s->m_blobRefresh = 0;
    }
    if (s->m_overlay)
        MapOverlayUpdate(s->m_overlay, {position.x, position.y, plane, 0}, Vec2{0, 1});
}

void AvShadowFadeOut(HShadow shadow, float seconds) {
    CShadow* s = ShadowOf(shadow);
    s->m_fade = 1;
    // Two seconds give a rate of 0.5 per second.
    s->m_fadeRate = seconds > 0 ? 1.0f / seconds : 0.0f;
}

void AvShadowClose(HShadow shadow) {
    HandleClose(reinterpret_cast<HandleRec*>(shadow));
}

// Chooses who should have a silhouette and marks only those whose group differs. With nine
// textures and twelve shadows, the nearest nine belong in the group and the other three become
// blobs. While an earlier batch is still fading nothing is ranked, so the assignments can't change
// midway.
void AvShadowRank(AgentId agent) {
    const uint32_t n = s_shadow.ranked.Count();
    if (!n || s_shadow.transition.Count())
        return;
    // Without a view for the agent, distances are taken from the world's origin.
    Vec3 point = {0, 0, 0};
    if (IAgentView::CAgent* view = ManagerFindAgent(agent))
        point = view->Position();
    ShadowSort(point);
    uint32_t next = 0;
    for (uint32_t g = 0; g < s_shadow.groupCount; ++g) {
        s_shadow.rankedCount[g] = 0;
        for (uint32_t k = 0; k < s_shadow.groups[g].count && next < n; ++k) {
            CShadow* s = s_shadow.ranked[next++];
            if (s->m_group != int32_t(g)) {
                ShadowMarkTransition(s, int32_t(g));
                ++s_shadow.rankedCount[g];
            }
        }
    }
    for (; next < n; ++next) {
        CShadow* s = s_shadow.ranked[next];
        if (s->m_group != -1)
            ShadowMarkTransition(s, -1);
    }
}

// Swaps the batch once it has faded out. It must run between the updates that end the fade and the
// next ones: a finished fade sets its rate to 0, and ShadowVisibility then no longer applies
// m_fade, so the old look would reappear.
void AvShadowFinishTransitions() {
    // The first entry speaks for the batch, whose entries were all added by one AvShadowRank.
    if (!s_shadow.transition.Count() || s_shadow.transition[0]->m_inTransition)
        return;
    // All textures go back before any is taken, since a shadow entering the group may need the one
    // another is giving up.
    for (CShadow* s : s_shadow.transition) {
        ShadowReturnTexture(s->m_group, s->m_texture);
        s->m_texture = -1;
        s->m_blobRefresh = 1;
    }
    for (CShadow* s : s_shadow.transition) {
        s->m_texture = ShadowTakeTexture(s->m_pendingGroup);
        s->m_group = s->m_pendingGroup;
        s->m_pendingGroup = -1;
        // The new look starts hidden and fades in. That half isn't counted as a transition, so the
        // next ranking need not wait for it.
        s->m_fade = 0;
        s->m_fadeRate = -SHADOW_FADE_RATE;
        s->m_blobRefresh = s->m_group == -1 ? 1 : 0;
        s->m_inTransition = 0;
        ShadowSetLayer(s);
    }
    s_shadow.transition.Clear();
}

uint32_t AvShadowGetSetting() {
    return s_shadow.setting;
}

void AvShadowSetSetting(uint32_t value) {
    if (value >= AV_SHADOW_SETTINGS)
        AssertFailed("No valid case for switch variable 'value'", __FILE__, __LINE__);
    if (value == s_shadow.setting)
        return;
    uint32_t oldCount = 0, newCount = 0;
    const AvShadowGroup* oldGroups = AvShadowGetGroups(s_shadow.setting, &oldCount);
    const AvShadowGroup* newGroups = AvShadowGetGroups(value, &newCount);
    s_shadow.setting = value;
    if (value < 2)
        ShadowTargetRelease();
    else if (s_shadow.initialised)
        ShadowTargetCreate();
    // Before init only the setting is stored. Settings 0 and 1 both have no table, so moving
    // between them rebuilds nothing.
    if (!s_shadow.initialised || !ShadowHasCaps() || oldGroups == newGroups)
        return;
    (void)oldCount;
    (void)newCount;
    ShadowClearTransitions();
    // Each silhouette becomes a blob while the old pool still exists: the return needs the old
    // group count, and the overlays must let go of the textures before those are closed.
    // Silhouettes come back with the next AvShadowRank.
    for (CShadow* s : s_shadow.ranked) {
        if (s->m_group == -1)
            continue;
        ShadowReturnTexture(s->m_group, s->m_texture);
        s->m_group = s->m_texture = -1;
        s->m_blobRefresh = 1;
        ShadowSetLayer(s);
    }
    ShadowPoolFree();
    ShadowPoolBuild();
}

bool AvShadowGetState(HShadow shadow, AvShadowState* out) {
    const CShadow* s = ShadowOf(shadow);
    if (!s)
        return false;
    uint32_t ranked = 0;
    for (const CShadow* r : s_shadow.ranked)
        ranked |= r == s;
    *out = {s->m_group,    s->m_texture,  s->m_pendingGroup, s->m_inTransition, s->m_fade,
            s->m_fadeRate, s->m_halfSize, s->m_height,       s->m_overlay,      ranked};
    return true;
}

uint32_t AvShadowTransitionCount() {
    return s_shadow.transition.Count();
}

HGrTexture AvShadowGetTarget() {
    return s_shadow.target;
}

float AvShadowSunElevation() {
    return s_shadow.sun;
}

void AvShadowSetViewHooks(AvHooks* hooks) {
    hooks->AvShadowInit = AvShadowInit;
    hooks->AvShadowShutdown = AvShadowShutdown;
    hooks->AvShadowRank = AvShadowRank;
    hooks->AvShadowFinishTransitions = AvShadowFinishTransitions;
    hooks->AvShadowGetSetting = AvShadowGetSetting;
    hooks->AvShadowSetSetting = AvShadowSetSetting;
}

void AvShadowSetCharHooks(IAgentView::AvCharHooks* hooks) {
    hooks->ShadowUpdate = [](IAgentView::CChar* view, bool marked, float elapsed, float distance) {
        HModel model = view->Model();
        if (!model)
            return false;
        // The shadow is created at the first update that has a model. The mark counts only then; a
        // later change of it doesn't reach the shadow.
        if (!view->m_shadow)
            view->m_shadow = AvShadowCreate(model, view->Position(), marked ? 1 : 0);
        uint32_t animated = 0;
        AvShadowUpdate(static_cast<HShadow>(view->m_shadow), model, view->Position(), view->Plane(), elapsed,
                       1.0f, distance, &animated);
        // True only if the silhouette was drawn and so moved the animation on.
        return animated != 0;
    };
    hooks->ShadowClose = [](IAgentView::CChar* view) {
        if (view->m_shadow)
            AvShadowClose(static_cast<HShadow>(view->m_shadow));
        // Cleared so that a later update creates a new shadow instead of using the closed handle.
        view->m_shadow = nullptr;
    };
    hooks->ShadowFadeOut = [](IAgentView::CChar* view, float seconds) {
        if (view->m_shadow)
            AvShadowFadeOut(static_cast<HShadow>(view->m_shadow), seconds);
    };
}
