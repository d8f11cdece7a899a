// The character view's frame: the update (texture resolution, following the agent and the water,
// effects and actions, linked sounds, the movement animation, lip sync, fading, the health bar's
// fraction) and the drawing (the chosen sequence, the model with its shadow, the health bar and
// the target pointer), with footsteps and the voice that drives the mouth.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLayers.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"

#include <algorithm>
#include <cmath>

namespace IAgentView {

namespace {

// One time shared by all character views: at most one changes its texture resolution per tick.
uint32_t s_lastDetailChange = 0;
// An angle in radians for the bobbing of the target pointer, one value for all characters.
float s_pointerPhase = 0;

constexpr uint32_t PREF_FLAG_FULL_TEXTURES = 82;
constexpr uint32_t PREF_ENUM_SHADOWS = 4;
constexpr uint32_t MAP_ID_NO_WATER_STEPS = 677;
constexpr float WATER_DEEP = 24.0f;
constexpr float BAR_DRAW_NEAR = 100.0f;
constexpr float BAR_DRAW_FAR = 3000.0f;
constexpr uint32_t SELECTION_BITS = AV_FLAG_HOVER | AV_FLAG_TARGET | AV_FLAG_SECONDARY_TARGET;

// Effects by the map's surface kind 1..3 (0: none).
constexpr uint32_t kWadeFiles[4] = {0, 42631, 74046, 143790};
// Kind 3 has a wading effect but no entry effect; the zero makes WaterStep skip it.
constexpr uint32_t kEntryFiles[4] = {0, 43043, 74047, 0};
// Footstep puffs of the followed character by ground kind.
struct Puff {
    uint32_t ground;
    uint32_t file;
};
constexpr Puff kPuffs[4] = {{4, 9167}, {44, 51367}, {24, 74041}, {48, 153614}};

const AvCharHooks& Hooks() {
    return AvCharGetHooks();
}

// Writes four vertices for one piece of the bar. Position and highlight texture follow x0, while
// the bar texture starts at u0, so a piece can show a different part of the image than its place
// suggests. The bar runs from -13.5 to 13.5: x0 0.5 with width 0.25 covers 0 to 6.75.
void SetVertexRow(CharBarVertex* v, float x0, float u0, float width, uint32_t row, uint32_t hl) {
    const float y0 = 27.0f * x0 - 13.5f, y1 = y0 + 27.0f * width;
    const float du = width * 252.0f / 256.0f;
    // Keeps two texels clear at either end of a 256 wide texture: 0 maps to 2/256 and 1 to
    // 254/256, so that filtering does not pick up the border.
    auto u = [](float value) { return (value * 252.0f + 2.0f) / 256.0f; };
    // Each row is 32 of 128 texels high and is inset by two on both sides: row 2 runs from 66/128
    // to 94/128.
    const float vTop = float(row * 32 + 2) / 128.0f, vBottom = vTop + 0.21875f;
    const float hTop = float(hl * 32 + 2) / 128.0f, hBottom = hTop + 0.21875f;
    const float ua = u(u0), ub = ua + du, sa = u(x0), sb = sa + du;
    v[0] = CharBarVertex{0, y0, 1.5f, ua, vTop, sa, hTop};
    v[1] = CharBarVertex{0, y0, -1.5f, ua, vBottom, sa, hBottom};
    v[2] = CharBarVertex{0, y1, 1.5f, ub, vTop, sb, hTop};
    v[3] = CharBarVertex{0, y1, -1.5f, ub, vBottom, sb, hBottom};
}

}  // namespace

// Calls a hook with this character as first argument, or does nothing when the hook is not
// installed; the arguments are then not evaluated either. The loop form makes it a single
// statement, so it can stand in an if without braces.
#define CHAR_HOOK(name, ...)                   \
    do {                                       \
        if (Hooks().name)                      \
            Hooks().name(this, ##__VA_ARGS__); \
    } while (0)

// ---- Health bar ----

void AvCharBarGeometry(float f, uint32_t hl, CharBarVertex out[16]) {
    // The width of an end cap is 1/63, four of the 252 texels. Below two caps' width it shrinks to
    // half the fraction, so the caps meet instead of overlapping: a fraction of 0.02 gives two
    // caps of 0.01 and an empty middle.
    const float e = f < 0.031746034f ? f / 2 : 0.015873017f;
    SetVertexRow(out + 0, 0, 0, e, 2, hl);
    SetVertexRow(out + 4, e, e, f - 2 * e, 2, hl);
    // The right cap sits at the end of the filled part but takes its image from the end of the
    // texture row, so the fill keeps its finished edge at any fraction. At 0.5 it covers about
    // 0.484 to 0.5.
    SetVertexRow(out + 8, f - e, 1 - e, e, 2, hl);
    // What remains to the right is drawn from row 3, the empty part of the bar.
    SetVertexRow(out + 12, f, f, 1 - f, 3, hl);
}

void CChar::BuildBarGeometry() {
    auto* v = static_cast<CharBarVertex*>(GrDynasetLockVertices(m_healthBar.dynaset, 16));
    AvCharBarGeometry(m_healthBar.fraction, m_healthBar.hostile, v);
    // The bounds are those of the whole bar; filled and empty parts together span it at every
    // fraction, so they never need recomputing.
    GrDynasetUnlockVertices(m_healthBar.dynaset, Vec3{0, -13.5f, -1.5f}, Vec3{0, 13.5f, 1.5f});
}

void CChar::DrawBar(const Vec3& position, uint32_t selectionBits, TArray<HGrModel>* list) {
    const uint32_t hl = (selectionBits & SELECTION_BITS) ? 1 : 0;
    // The highlight is part of the texture coordinates, so the vertices are rebuilt when the
    // character becomes selected or stops being so, and not on every draw.
    if (hl != m_healthBar.hostile) {
        m_healthBar.hostile = hl;
        BuildBarGeometry();
    }
    const Vec2& d = AvGetViewDirection2D();
    // Turns the bar towards the viewer: its flat side faces against the view direction. Since z
    // grows downward, the last row flips the vertical axis and subtracting 16 raises the bar.
    float row0[4] = {-d.x, d.y, 0, position.x};
    float row1[4] = {-d.y, -d.x, 0, position.y};
    float row2[4] = {0, 0, -1, position.z - 16.0f};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
    if (hl)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2.25f);
    // The model is given its transform while the bar's matrix is on the stack, so this has to come
    // before the pop.
    GrModelSetTransform(m_healthBar.bar, 0);
    GrModelSetFrustumCurrent(m_healthBar.bar);
    list->Add(m_healthBar.bar);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if ((selectionBits & AV_FLAG_TARGET) && !FrameIsGamepadMode()) {
        // The pointer swings 2.5 around a height of 29, that is between 26.5 and 31.5 above the
        // given position. It reuses the bar's axes and replaces only the height.
        row2[3] = position.z - 29.0f + 2.5f * std::sin(s_pointerPhase);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.5f);
        GrModelSetTransform(m_healthBar.pointer, 0);
        GrModelSetFrustumCurrent(m_healthBar.pointer);
        list->Add(m_healthBar.pointer);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

// ---- Fading ----

void CChar::ApplyFade() {
    // Maps the fade from 0..1 to a byte: 0.2 gives 51. Translucent drawing is switched on for
    // anything short of 255, so a fully faded in character is drawn opaque again.
    const uint8_t limit = uint8_t(MathRoundToUnsigned(m_fade * 255.0f));
    SetOpacityLimit(limit);
    SetTranslucent(limit != 255);
}

void CChar::FadeTo(float target, uint32_t ms) {
    m_fadeTarget = target;
    if (!ms) {
        m_fade = target;
        m_fadeRate = 0;
    } else {
        // The rate is per second and carries the direction: from 1 to 0 in 500 ms gives -2. Zero
        // milliseconds is handled above, which also avoids dividing by zero.
        m_fadeRate = (target - m_fade) / (float(ms) / 1000.0f);
    }
    ApplyFade();
}

void CChar::FadeStep(float elapsed) {
    if (m_fade == m_fadeTarget)
        return;
    m_fade += m_fadeRate * elapsed;
    // The sign of the rate decides which side counts as past the target. Landing exactly on the
    // target lets the equality test above end the fade, which an overshoot never would.
    if ((m_fadeRate >= 0 && m_fade > m_fadeTarget) || (m_fadeRate < 0 && m_fade < m_fadeTarget))
        m_fade = m_fadeTarget;
    ApplyFade();
}

// ---- Update ----

void CChar::WaterStep() {
    const float w = MapGetWaterLevel();
    // z grows downward: feet below the surface have the larger z.
    if (m_position.z - w > WATER_DEEP)
        m_charFlags |= CHAR_FLAG_DEEP_WATER;
    else
        m_charFlags &= ~CHAR_FLAG_DEEP_WATER;
    // Out of the water, with feet exactly at the surface counting as out. The flag makes the
    // wading effect end once, on the way out, and not on each dry update.
    if (m_position.z <= w) {
        if (m_charFlags & CHAR_FLAG_IN_WATER) {
            m_charFlags &= ~CHAR_FLAG_IN_WATER;
            if (CGhost* ghost = AvGhostFindWaterEffect(m_agent))
                AvGhostEndAfter(ghost, 0);
        }
        return;
    }
    if (m_charFlags & CHAR_FLAG_IN_WATER)
        return;
    // Set for every character, since footsteps read it; the visible effects below are for the
    // followed one. Being set, it also keeps them from starting again on the next update.
    m_charFlags |= CHAR_FLAG_IN_WATER;
    if (!(m_charFlags & CHAR_FLAG_FOLLOWED))
        return;
    const uint32_t kind = Hooks().MapGetSurfaceKind ? Hooks().MapGetSurfaceKind() : 0;
    // The range check guards the tables against a surface kind they have no entry for.
    if (kind < 4 && kEntryFiles[kind])
        CHAR_HOOK(PendingGhostAdd, kEntryFiles[kind], 1, 8, 0, 0, 0, nullptr);
    // Marked as the water effect and tied to the agent, so that it can be found again when the
    // character stops, moves on, leaves the water or dies.
    if (kind < 4 && kWadeFiles[kind])
        CHAR_HOOK(PendingGhostAdd, kWadeFiles[kind], 0, 10, GHOST_FLAG_WATER_EFFECT, m_agent,
                  (m_animFlags & CHAR_ANIM_MOVING) ? AV_CHAR_SEQ_WADE_MOVING : AV_CHAR_SEQ_WADE_STILL,
                  nullptr);
}

void CChar::MovementStep() {
    if (!Hooks().ChooseMovement)
        return;
    const int32_t m = Hooks().ChooseMovement(this);
    CGhost* wade = (m_charFlags & CHAR_FLAG_IN_WATER) ? AvGhostFindWaterEffect(m_agent) : nullptr;
    if (m == CHAR_ANIMATION_NONE) {
        // Standing still starts the idle animation once, on the step from moving to not moving.
        // Without the flag test the idle would be restarted on every update.
        if (m_animFlags & CHAR_ANIM_MOVING) {
            if (IsPlayer())
                CHAR_HOOK(ArmIdleVariation);
            CHAR_HOOK(PlayAnimation, Hooks().ChooseIdle ? Hooks().ChooseIdle(this) : 0);
            if (wade)
                AvGhostPlaySequence(wade, AV_CHAR_SEQ_WADE_STILL);
        }
        return;
    }
    const int32_t rankNow = Hooks().AnimationRank ? Hooks().AnimationRank(m_animation) : 0;
    const int32_t rankNew = Hooks().AnimationRank ? Hooks().AnimationRank(m) : 0;
    // A movement replaces the current animation only if its rank is at least as high, so walking
    // does not cut off something more important. With no rank hook both are 0 and the movement
    // wins.
    if (m != m_animation && rankNow <= rankNew) {
        CHAR_HOOK(PlayAnimation, m);
        if (wade)
            AvGhostPlaySequence(wade, AV_CHAR_SEQ_WADE_MOVING);
    }
    if ((m_charFlags & CHAR_FLAG_OWN) && !AvManagerIsObserving() && Hooks().TrailGridMark)
        Hooks().TrailGridMark(m_position.x, m_position.y);
}

void CChar::LipSyncStep() {
    if (!m_lipSyncSound)
        return;
    // When the voice has ended, its handle and the mouth deformer are released here; nobody else
    // has to report the end.
    if (!SndIsActive(m_lipSyncSound)) {
        StopLipSync();
        return;
    }
    // The loudness drives how far the mouth opens, held to 1 so that a loud voice cannot overdrive
    // it.
    if (m_model)
        ModelSetDeformerWeight(m_model, AV_CHAR_SEQ_MOUTH, std::min(SndGetLevel(m_lipSyncSound), 1.0f));
}

void CChar::BarStep(float elapsed) {
    for (uint32_t i = 0; i < AV_CHAR_STATS; ++i)
        AvCharStatTick(&m_dataVisible.stat[i], elapsed);
    const CharStat& h = m_dataVisible.stat[AV_CHAR_STAT_HEALTH];
    const float health = std::min(h.target, h.current);
    if ((m_flags & SELECTION_BITS) && health >= 1.0f)
        return;
    const float f = std::clamp(health, 0.0f, 1.0f);
    // Changes below half a percent are not worth a rebuild. Reaching zero is the exception: from
    // 0.004 to 0 is a smaller step, but would leave a sliver of health showing.
    if (std::fabs(f - m_healthBar.fraction) >= 0.005f || (f == 0.0f && m_healthBar.fraction != 0.0f)) {
        m_healthBar.fraction = f;
        BuildBarGeometry();
    }
}

void CChar::Update(float elapsed) {
    // 1. Texture resolution.
    if (IsPlayer() && m_composite) {
        const uint32_t now = TimeGetMs();
        if (now != s_lastDetailChange) {
            // Other players' characters get detail 1, unless the full texture preference is on or
            // the map kind is 1. The own character stays at 0.
            const int32_t desired = (!(m_charFlags & CHAR_FLAG_OWN) &&
                                     !PrefGetFlag(PREF_FLAG_FULL_TEXTURES) && AvMapGetKind() != 1)
                                        ? 1
                                        : 0;
            if (desired != m_detail) {
                // Taken before the rebuild, so that other characters updated in the same
                // millisecond put off their own change. They try again on a later update, because
                // their detail still differs.
                s_lastDetailChange = now;
                m_detail = desired;
                if (Hooks().RebuildModel)
                    Hooks().RebuildModel(this);
                else
                    RebuildModel();
            }
        }
    }
    // 2, 3.
    CAgent::Update(elapsed);
    // After the base update, so that the focus, the water test and the sounds below use this
    // frame's position.
    if (m_charFlags & CHAR_FLAG_FOLLOWED)
        AvManagerSetFocus(m_position);
    // 4 to 6.
    WaterStep();
    CHAR_HOOK(ProcessEffects);
    CHAR_HOOK(RunScheduler, elapsed);
    // 7. Sounds that follow the character.
    const SndVec3 at = {m_position.x, m_position.y, m_position.z};
    for (CharSound* node = m_soundList.Head(); node;) {
        // The next node is fetched first because this one may be deleted. A finished sound is
        // unlinked, its handle closed and its node freed, in that order.
        CharSound* next = m_soundList.Next(node);
        if (SndIsActive(node->sound)) {
            SndSetPosition(node->sound, at);
        } else {
            m_soundList.Unlink(node);
            SndCloseHandle(node->sound);
            DEL(node);
        }
        node = next;
    }
    if (m_auraSound) {
        if (SndIsActive(m_auraSound)) {
            SndSetPosition(m_auraSound, at);
        } else {
            SndCloseHandle(m_auraSound);
            m_auraSound = nullptr;
        }
    }
    // 8 to 10.
    MovementStep();
    LipSyncStep();
    FadeStep(elapsed);
    // 11. Emote cleanup.
    if ((m_charFlags & (CHAR_FLAG_EMOTE_ONESHOT | CHAR_FLAG_DANCER)) && m_animation != 12 &&
        m_animation != 13) {
        // Reached once another animation than 12 or 13 plays. Clearing both flags below makes the
        // cleanup run once per emote.
        if (m_charFlags & CHAR_FLAG_EMOTE_ONESHOT) {
            CHAR_HOOK(LinkObjectsRemove, 5, 0, 1);
            CHAR_HOOK(LinkObjectsRemove, 1, 0, 1);
        }
        if (m_charFlags & CHAR_FLAG_DANCER)
            CHAR_HOOK(DancerRemove);
        m_charFlags &= ~(CHAR_FLAG_EMOTE_ONESHOT | CHAR_FLAG_DANCER);
    }
    // 12.
    if (!IsDead())
        BarStep(elapsed);
}

// ---- Render ----

int CChar::Render(int culled, float elapsed, TArray<HGrModel>* list) {
    UpdateFade();
    // A scale of zero stands for normal speed, not for a frozen animation.
    const float scale = m_animScale == 0.0f ? 1.0f : m_animScale;
    float t = elapsed * scale;
    // Written as a negated range so that a value that is not a number is caught too.
    if (!(t >= 0.0f && t < 10000.0f)) {
        // Sequence lengths and durations come from model files and the server: a bad scale
        // holds the animation instead of stopping the program.
        LogMsg(LOG_ERROR, "scale=%g elapsed=%g", double(scale), double(elapsed));
        t = 0;
    }
    // A sequence chosen since the last drawing is put on the model first, so that the animation
    // steps below already advance the new one.
    if (m_charFlags & (CHAR_FLAG_NEW_SEQUENCE | CHAR_FLAG_RESTART_SEQUENCE))
        CHAR_HOOK(ApplySequence);
    if (m_shadowFadeLeft > 0) {
        // On the shadow's own clock, so that it is closed the frame its fade would end; a culled
        // character's shadow is closed at once and does not come back.
        m_shadowFadeLeft -= t;
        m_shadowGone = culled || !(m_shadowFadeLeft > 0);
        if (m_shadowGone)
            m_shadowFadeLeft = 0;
    }
    if (culled) {
        CHAR_HOOK(ShadowClose);
        // A culled character is still animated, without a list to draw into, so its sequence has
        // moved on correctly when it comes back into view.
        if (m_model)
            ModelAnimate(m_model, t, nullptr, 0);
        return 0;
    }
    const float eye = AvGetEyeDistance(m_position);
    const float reach = PrefGetEnum(PREF_ENUM_SHADOWS) == 4 ? 2500.0f : 1500.0f;
    bool hidden = false;
    if (m_model && !m_shadowGone && !(ModelGetGeometryFlags(m_model) & 0x20) &&
        AV_HOOK_ANSWER(AvShadowGetSetting, 1u) && eye <= reach &&
        !m_dataVisible.TestStatus(CHAR_STATUS_POSE)) {
        // The shadow step receives the time itself; when it answers true, the model is drawn below
        // with zero time.
        if (Hooks().ShadowUpdate)
            hidden = Hooks().ShadowUpdate(this, m_agent == AvManagerGetViewAgent(), t, eye);
    } else {
        CHAR_HOOK(ShadowClose);
    }
    // A character whose model is still being built draws its bar alone.
    if (m_model)
        ModelAnimate(m_model, hidden ? 0.0f : t, list, 0);
    // The bar is for living characters other than the own one, between 100 and 3000 from the eye
    // and outside map kind 0. It shows when the character is selected or has lost health; at full
    // health and unselected it stays hidden.
    if (!(m_charFlags & (CHAR_FLAG_OWN | CHAR_FLAG_DEAD)) && AvMapGetKind() != 0 && eye >= BAR_DRAW_NEAR &&
        eye <= BAR_DRAW_FAR && AvManagerIsEnabled() &&
        ((m_flags & SELECTION_BITS) || m_dataVisible.StatValue(AV_CHAR_STAT_HEALTH) < 1.0f))
        DrawBar(Vec3{m_position.x, m_position.y, m_position.z - PickHeight()}, m_flags, list);
    // Happens once, at the first drawing that is not culled. From then on Footstep may ask the
    // model for the position of a foot.
    if (!(m_flags & AV_FLAG_MODEL_READY)) {
        m_flags |= AV_FLAG_MODEL_READY;
        if (Hooks().RefreshTabard)
            Hooks().RefreshTabard(this);
        else
            RefreshColors();
    }
    return 1;
}

// ---- Footsteps ----

void CChar::Footstep(uint32_t foot) {
    uint32_t ground;
    // In water the surface type is replaced by 36 when deep or 32 when shallow; one map is
    // excepted and keeps its ordinary ground.
    if ((m_charFlags & CHAR_FLAG_IN_WATER) && MissionCliGetMapId() != MAP_ID_NO_WATER_STEPS)
        ground = (m_charFlags & CHAR_FLAG_DEEP_WATER) ? 36 : 32;
    else
        ground = uint32_t(MapGetSurfaceType(PathPoint{m_position.x, m_position.y, m_plane, nullptr}));
    const bool followed = (m_charFlags & CHAR_FLAG_FOLLOWED) != 0;
    if (followed) {
        for (const Puff& puff : kPuffs)
            if (puff.ground == ground) {
                Vec3 velocity;
                GetVelocity(&velocity);
                // Placed 0.06 seconds ahead along the movement: at a speed of 300 that is 18
                // units, so the puff does not trail behind the runner.
                const Vec3 at = {m_position.x + velocity.x * 0.06f, m_position.y + velocity.y * 0.06f,
                                 m_position.z + velocity.z * 0.06f};
                CHAR_HOOK(PendingGhostAdd, puff.file, 1, 0, 0, 0, 0, &at);
            }
    }
    // An unspecified ground still needs a sound: 12 on a plane other than 0, else 4, which become
    // 3 and 1 after the division by four. The puffs above have already been decided, so this
    // default causes none.
    if (ground == 0)
        ground = m_plane ? 12 : 4;
    uint32_t soundSet = m_dataVisible.primaryProfession;
    // Without a visible profession, the class record supplies one, provided its flags allow it.
    if (!soundSet) {
        const CharInfo* record = CharCliGetCharInfo(m_classId);
        if (record && (record->flags & 0x2030))
            soundSet = record->primary;
    }
    CHAR_HOOK(FootstepSound, foot, soundSet, ground / 4, m_position, followed);
    const uint32_t armor = Hooks().GetArmorBits
                               ? (Hooks().GetArmorBits(this, 3) | Hooks().GetArmorBits(this, 2))
                               : (GetArmorBits(3) | GetArmorBits(2));
    CHAR_HOOK(ArmorSound, armor, m_position, followed);
    Vec3 point = m_position;
    if (!((m_flags & AV_FLAG_MODEL_READY) && m_model &&
          AvGetLinkPoint(m_model, foot ? 0x5F19F6F2u : 0x0932A411u, &point)))
        point = m_position;
    // Feet 0 and 1 give print kinds 0 and 1 with the alternative sequences, and 2 and 3 without.
    const uint32_t kind = (m_charFlags & CHAR_FLAG_ALT_SEQUENCES) ? foot : 2 + foot;
    CHAR_HOOK(Footprint, point, m_facing, m_model ? ModelGetScale(m_model) : 1.0f, kind);
}

// ---- Lip sync and positional sounds ----

void CChar::StartLipSync(HSound sound) {
    // A voice already driving the mouth is stopped first, so there is one at a time and its
    // deformer is not added twice.
    StopLipSync();
    if (m_lipSyncSound)
        AssertFailed("!m_lipSyncSound", __FILE__, __LINE__);
    // A handle of its own, so that StopLipSync can close it while the caller still holds and later
    // closes the original.
    m_lipSyncSound = reinterpret_cast<HSound>(HandleDuplicate(reinterpret_cast<HandleRec*>(sound)));
    if (m_model)
        ModelAddDeformers(m_model, AV_CHAR_SEQ_MOUTH, 1.0f, 0);
}

void CChar::StopLipSync() {
    if (!m_lipSyncSound)
        return;
    // Stops the sound itself, not just the mouth: ending lip sync early also silences the voice.
    if (SndIsActive(m_lipSyncSound))
        SndStop(m_lipSyncSound, 0);
    SndCloseHandle(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    if (m_model)
        ModelRemoveDeformers(m_model, AV_CHAR_SEQ_MOUTH);
}

void CChar::PlaySoundAt(const char16_t* file, uint32_t flags) {
    // A sound still playing is not interrupted; the new request is dropped.
    if (m_auraSound && SndIsActive(m_auraSound))
        return;
    // The old sound has ended but Update may not have closed it yet; without this its handle would
    // be lost when the member is overwritten.
    if (m_auraSound)
        SndCloseHandle(m_auraSound);
    uint32_t play = flags & ~0x40u;
    if (IsPlayer())
        play |= 0x2000;
    m_auraSound = SndPlay3d(file, play, SndVec3{m_position.x, m_position.y, m_position.z}, 0);
    // Flag 0x10000 marks a sound that also moves the mouth. Both the sound and the lip sync then
    // hold a handle, and each is closed separately.
    if (m_auraSound && (flags & 0x10000))
        StartLipSync(m_auraSound);
}

void CChar::OverlayStart(uint32_t seqId, bool flag) {
    // The overlay starts at full weight; OverlayWeight changes it later under the same sequence
    // id.
    if (m_model)
        ModelAddDeformers(m_model, seqId, 1.0f, flag ? 4 : 12);
}

void CChar::OverlayStop(uint32_t seqId) {
    if (m_model)
        ModelRemoveDeformers(m_model, seqId);
}

void CChar::OverlayWeight(uint32_t seqId, float weight) {
    if (m_model)
        ModelSetDeformerWeight(m_model, seqId, weight);
}

}  // namespace IAgentView

void AvCharSetPointerPhase(float phase) {
    IAgentView::s_pointerPhase = phase;
}

void AvCharTickPointer(float elapsed) {
    // Advances by 8 radians a second, about 0.79 seconds for a full swing, and wraps at two pi so
    // the float keeps its precision over a long session. From 6.0 a step of 0.1 seconds gives 6.8,
    // stored as about 0.52.
    IAgentView::s_pointerPhase =
        float(std::fmod(double(IAgentView::s_pointerPhase + elapsed * 8.0f), 6.2831854820251465));
}

float AvCharGetPointerPhase() {
    return IAgentView::s_pointerPhase;
}

#undef CHAR_HOOK
