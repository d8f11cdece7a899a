// The base view: following the engine agent (position, smoothed motion, a rate-limited turn),
// the ground under the view and the model's orientation on it, the distance fade, the pick tests,
// the selection flags with their name-label notifications and the floating-text notifications.
#include "Game/AgentView/AvView.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <limits>

namespace IAgentView {

namespace {

// Copies an engine agent's state into a view one time step at a time and hands the result to the
// model, the ring and the interface. Update turns first, then moves, takes the ground height and
// normal from a one-entry cache, and lets Orient and PlaceModel pass the new pose to the model.
// Heights grow downward: up is (0, 0, -1), so subtracting from z raises a point. The bits in
// m_flags tie the parts together, since SetFlags compares the label state before and after a
// change and broadcasts the difference. UpdateFade works separately from the eye distance, and the
// opacity it leaves decides whether the pick tests can hit the view.
constexpr float AV_ONE_DEGREE = 0.017453292f;
// 20/pi: a quarter turn takes a tenth of a second at the start of a turn.
constexpr float AV_TURN_RATE_PER_RADIAN = 6.3661976f;
// In radians per second. The floor takes over once less than about 45 degrees remain (5 / 6.366 =
// 0.785), so the end of a turn does not slow to a crawl.
constexpr float AV_TURN_RATE_MIN = 5.0f;
// Compared with squared distances, which saves the square root in Update.
constexpr float AV_NEAR_DIST_SQ = 2250000.0f;  // 1500 units
constexpr float AV_FADE_END = 5000.0f;
constexpr float AV_FADE_START = 4750.0f;
constexpr float AV_FLOAT_RANGE_SQ = AV_FADE_END * AV_FADE_END;
constexpr uint32_t AV_HOVER_EFFECT = 5;

// Any one of these bits gives the full label, whatever the distance.
constexpr uint32_t AV_LABEL_FULL_BITS =
    AV_FLAG_UNDER_CURSOR | AV_FLAG_HOVER | AV_FLAG_TARGET | AV_FLAG_SECONDARY_TARGET | AV_FLAG_NAME_SHOWN;

struct LabelState {
    bool shown;
    bool faded;
    uint32_t level;
};

// Depends on nothing but the flags, so SetFlags can work out the label before and after a change.
// Hover outranks target in level. A suspended view still gets a level but is not shown.
LabelState LabelOf(uint32_t flags) {
    LabelState s = {false, false, 0};
    s.level = (flags & AV_FLAG_HOVER) ? 2 : (flags & AV_FLAG_TARGET) ? 1 : 0;
    if (flags & AV_FLAG_SUSPENDED)
        return s;
    if (flags & AV_LABEL_FULL_BITS) {
        s.shown = true;
    } else if ((flags & AV_FLAG_NAME_NEAR) && (flags & AV_FLAG_NEAR) && !(flags & AV_FLAG_NO_FADED_NAME)) {
        s.shown = true;
        s.faded = true;
    }
    return s;
}

float DistSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A zero vector is left as it is, as it has no direction to scale. Otherwise scale goes in as the
// squared length and comes back as its inverse square root.
void Normalize(Vec3* v) {
    float scale = v->x * v->x + v->y * v->y + v->z * v->z;
    if (!(scale > 0.0f))
        return;
    MathFastInvSqrt(&scale);
    v->x *= scale;
    v->y *= scale;
    v->z *= scale;
}

// The view closes the handle made here itself and leaves the caller's own handle alone.
HModel DuplicateModel(HModel model) {
    return reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
}

}  // namespace

// The infinite key equals no real point, so the first GroundAltitude call has to query the map.
// Until Update or AttachModel runs, the height stays 0. With agent 0 the other fields keep their
// defaults.
CAgent::CAgent(AgentId agent, uint32_t viewType) : m_agent(agent), m_viewType(viewType) {
    m_groundKey = AgentPosition{std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::infinity(), 0xFFFFFFFFu, 0};
    if (!agent)
        return;
    AgentPosition pos;
    AgentGetPosition(&pos, agent);
    m_position = Vec3{pos.x, pos.y, 0};
    m_plane = pos.plane;
    float move[2];
    AgentGetMoveVector(move, agent);
    m_motion = Vec3{move[0], move[1], 0};
    float facing[2];
    AgentGetFacing(facing, agent);
    // A zero facing has no direction; it becomes (1, 0), the same substitute TurnStep uses, so the
    // two agree.
    if (facing[0] == 0.0f && facing[1] == 0.0f)
        facing[0] = 1.0f;
    m_facing = Vec2{facing[0], facing[1]};
    m_facingAngle = std::atan2(facing[1], facing[0]);
    m_forward = Vec3{facing[0], facing[1], 0};
    m_up = Vec3{0, 0, -1};
    m_groundNormal = Vec3{0, 0, -1};
    // Written straight into m_flags: no label is up yet, so there is nothing to announce.
    if (!AvManagerIsEnabled())
        m_flags |= AV_FLAG_SUSPENDED;
}

// The view must be out of the selection list before it dies. The hide notice carries just the
// agent id, so it needs no call to GetNameInfo, which would no longer reach a derived class from
// here.
CAgent::~CAgent() {
    ASSERT(!m_selectLink.IsLinked());
    if (m_model)
        ModelClose(m_model);
    if (m_selectArt)
        MapOverlayClose(m_selectArt);
    if (IsLabelShown())
        FrameBroadcastMsg(UI_MSG_AGENT_LABEL_HIDE, reinterpret_cast<const void*>(uintptr_t(m_agent)),
                          nullptr);
    m_managerLink.Unlink();
    m_selectLink.Unlink();
}

void CAgent::GetSelectInfo(int, AvSelectInfo* out) {
    out->colour = 0;
    out->art = 2;
}

void CAgent::GetNameInfo(AvNameInfo* name, AvNameInfo* title) {
    if (name)
        *name = AvNameInfo{};
    if (title)
        *title = AvNameInfo{};
}

uint32_t CAgent::TestFlag(uint32_t mask, float* weight) {
    if (weight)
        *weight = 0;
    // Gives the matching type bits themselves, not 0 or 1.
    return m_viewType & mask;
}

// ---- Following the agent ----

bool CAgent::TurnStep(float elapsed) {
    float f[2];
    AgentGetFacing(f, m_agent);
    if (f[0] == 0.0f && f[1] == 0.0f)
        f[0] = 1.0f;
    // Exact comparison works because the final step of a turn copies the engine's two floats
    // unchanged.
    if (f[0] == m_facing.x && f[1] == m_facing.y) {
        m_flags &= ~(AV_FLAG_TURNING_LEFT | AV_FLAG_TURNING_RIGHT);
        return false;
    }
    const float wanted = std::atan2(f[1], f[0]);
    // Both angles can lie on either side of the half-turn seam: 3.0 minus -3.0 is 6.0, though the
    // short way is about -0.28. Hence the wrap before the sign picks a direction.
    float diff = wanted - m_facingAngle;
    AvWrapAngle(&diff);
    // Within a degree the view snaps to the engine's values. A facing rebuilt from cosine and sine
    // might never equal them exactly, and the turn would not end.
    if (-AV_ONE_DEGREE < diff && diff < AV_ONE_DEGREE) {
        m_facing = Vec2{f[0], f[1]};
        m_facingAngle = wanted;
    } else {
        // The rate shrinks with the angle left, and the step never passes the target. With 1.57
        // left the rate is 10, so 0.05 s turns 0.5. With 0.2 left the rate 1.27 is raised to 5,
        // and the step of 0.25 is cut to 0.2.
        float rate = diff * AV_TURN_RATE_PER_RADIAN;
        float step;
        if (diff > 0.0f) {
            rate = rate > AV_TURN_RATE_MIN ? rate : AV_TURN_RATE_MIN;
            step = rate * elapsed;
            step = step < diff ? step : diff;
        } else {
            // Mirror image for negative angles: the more negative rate is the faster one, and the
            // larger step is the shorter one.
            rate = rate < -AV_TURN_RATE_MIN ? rate : -AV_TURN_RATE_MIN;
            step = rate * elapsed;
            step = step > diff ? step : diff;
        }
        float angle = m_facingAngle + step;
        AvWrapAngle(&angle);
        m_facingAngle = angle;
        m_facing = Vec2{std::cos(angle), std::sin(angle)};
    }
    m_flags |= diff > 0.0f ? AV_FLAG_TURNING_LEFT : AV_FLAG_TURNING_RIGHT;
    return true;
}

void CAgent::Update(float elapsed) {
    // Turning comes first because Orient reads the new facing.
    const bool turned = TurnStep(elapsed);
    AgentPosition pos;
    AgentGetPosition(&pos, m_agent);
    bool moved = false;
    // Starts as the last known normal, so a view that turns on the spot still tilts with its
    // ground.
    Vec3 normal = m_groundNormal;
    if (pos.x != m_position.x || pos.y != m_position.y) {
        float move[2];
        AgentGetMoveVector(move, m_agent);
        // Averaging smooths changes of speed: from rest, a steady move of 8 gives 4, then 6, then
        // 7.
        m_motion.x = (move[0] + m_motion.x) * 0.5f;
        m_motion.y = (move[1] + m_motion.y) * 0.5f;
        m_position.x = pos.x;
        m_position.y = pos.y;
        m_plane = pos.plane;
        m_position.z = GroundAltitude(AgentPosition{pos.x, pos.y, pos.plane, 0}, &normal);
        moved = true;
    } else if (m_motion.x != 0.0f || m_motion.y != 0.0f || m_motion.z != 0.0f || pos.plane != 0) {
        // A standing agent loses its motion at once instead of averaging down. On plane 0 this
        // runs just until the motion is cleared; on other planes it runs at each update, which
        // gives GroundAltitude another try at ground it missed.
        m_motion = Vec3{0, 0, 0};
        m_plane = pos.plane;
        m_position.z = GroundAltitude(AgentPosition{pos.x, pos.y, pos.plane, 0}, &normal);
        moved = true;
    }
    if ((moved || turned) && m_model) {
        Orient(normal);
        PlaceModel();
    }
    // Measured from the manager's focus after the move, unlike the fade, which uses the eye. The
    // change goes through SetFlags because a faded name label depends on this bit.
    const bool near = DistSq(m_position, *AvManagerGetFocus()) < AV_NEAR_DIST_SQ;
    if (near != ((m_flags & AV_FLAG_NEAR) != 0))
        SetFlags(AV_FLAG_NEAR, near);
    if (m_selectArt)
        MapOverlayUpdate(m_selectArt, MapOverlayPosition{m_position.x, m_position.y, m_plane, 0}, m_facing);
}

float CAgent::GroundAltitude(const AgentPosition& point, Vec3* normal) {
    // The key holds the last point that was found. After a failed query, a point on a plane other
    // than 0 is asked for again even if it matches the key.
    const bool cached = point.x == m_groundKey.x && point.y == m_groundKey.y &&
                        point.plane == m_groundKey.plane &&
                        (point.plane == 0 || !(m_flags & AV_FLAG_NO_GROUND));
    if (!cached) {
        float altitude = 0;
        Vec3 n = {0, 0, -1};
        if (MapQueryAltitude(PathPoint{point.x, point.y, point.plane, nullptr}, PickRadius() * 0.25f,
                             &altitude, &n)) {
            // Stored on success alone. A failed query keeps the old key, height and normal, so the
            // caller gets the last good ground, or height 0 and straight up if there was none.
            m_groundKey = AgentPosition{point.x, point.y, point.plane, 0};
            m_flags &= ~AV_FLAG_NO_GROUND;
            m_groundNormal = n;
            // One unit above the ground, since smaller z is higher.
            m_groundZ = altitude - 1.0f;
        } else {
            m_flags |= AV_FLAG_NO_GROUND;
        }
    }
    if (normal)
        *normal = m_groundNormal;
    return m_groundZ;
}

// Sets just m_forward and m_up; PlaceModel has to follow for the model to show them.
void CAgent::Orient(const Vec3& n) {
    Vec3 forward = {m_facing.x, m_facing.y, 0};
    Vec3 up = {0, 0, -1};
    const uint32_t pitchOnly = m_model ? (ModelGetSkeletonFlags(m_model) & 0x8) : 0;
    if (m_flags & AV_FLAG_ALIGN_TO_GROUND) {
        up = n;
    } else if (pitchOnly) {
        // Keeps the part of the normal that lies along the facing and drops the sideways slope.
        // Facing (1, 0), a normal (0.6, 0, -0.8) is kept whole, while (0, 0.6, -0.8) gives an
        // upright (0, 0, -1).
        const float s = n.x * forward.x + n.y * forward.y + n.z * forward.z;
        const float d = forward.x * forward.x + forward.y * forward.y + forward.z * forward.z;
        up.x = s * forward.x / d;
        up.y = s * forward.y / d;
        // Rounding can push the sum just over 1; the clamp keeps the square root from giving NaN.
        const float rest = 1.0f - (up.x * up.x + up.y * up.y);
        up.z = -std::sqrt(rest > 0.0f ? rest : 0.0f);
    } else {
        m_forward = forward;
        m_up = up;
        return;
    }
    // Perpendicular to up by construction, with the heading unchanged. Forward (1, 0) with up
    // (0.6, 0, -0.8) gives (0.8, 0, 0.6), pointing downhill.
    Vec3 tilted = {-forward.x * up.z, -forward.y * up.z, forward.x * up.x + forward.y * up.y};
    Normalize(&tilted);
    m_forward = tilted;
    m_up = up;
}

void CAgent::PlaceModel() {
    if (!m_model)
        return;
    const Vec3& f = m_forward;
    const Vec3& u = m_up;
    // Forward cross up: (1, 0, 0) and (0, 0, -1) give (0, 1, 0).
    Vec3 right = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    Normalize(&right);
    // The second and third rows of the matrix whose columns are right, forward and up.
    ModelSetPosition(m_model, m_position, Vec3{right.y, f.y, u.y}, Vec3{right.z, f.z, u.z});
}

void CAgent::GetVelocity(Vec3* out) {
    // The vertical part is computed here alone and stays in m_motion, where a non-zero value makes
    // Update's standing branch run and clear it.
    m_motion.z =
        (m_position.z - GroundAltitude(AgentPosition{m_position.x, m_position.y, m_plane, 0}, nullptr)) /
        0.1f;
    *out = m_motion;
}

// ---- The model ----

void CAgent::AttachModel(HModel model) {
    ASSERT(model);
    if (m_model)
        ModelClose(m_model);
    m_model = DuplicateModel(model);
    for (uint32_t i = 0; i < 3; ++i) {
        float radius = 0, top = 0, bottom = 0;
        ModelGetCylinder(m_model, i, &radius, &top, &bottom);
        // The cylinders are kept already scaled; SetScale relies on this when it multiplies them
        // by a ratio.
        m_cylinder[i] = Cylinder{radius * m_scale, (top - bottom) * m_scale};
    }
    Vec3 normal;
    m_groundZ = GroundAltitude(AgentPosition{m_position.x, m_position.y, m_plane, 0}, &normal);
    m_position.z = m_groundZ;
    // Needs m_model in place, because the model's skeleton flags choose how it tilts.
    Orient(normal);
    PlaceModel();
    // UpdateFade sends opacity just when it changes, so a model attached to a partly faded view
    // must be told here.
    if (m_opacity != 255)
        ModelSetOpacity(m_model, m_opacity);
}

void CAgent::ReleaseModel() {
    ASSERT(m_model);
    // The manager closes the handle later. Clearing m_model keeps the destructor from closing it a
    // second time.
    AvManagerDeferClose(m_model);
    m_model = nullptr;
}

void CAgent::SetScale(float scale, bool applyToModel) {
    // A zero scale would flatten the cylinders and make the next ratio a division by zero.
    if (scale == 0.0f)
        scale = 1.0f;
    // The cylinders carry the old scale, so going from 2 to 3 multiplies them by 1.5: a radius of
    // 20 becomes 30.
    const float ratio = scale / m_scale;
    for (Cylinder& c : m_cylinder) {
        c.radius *= ratio;
        c.height *= ratio;
    }
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

void CAgent::SetOpacityLimit(uint8_t limit) {
    // The model sees this at the next UpdateFade, while FloatAllowed reads it directly.
    m_opacityLimit = limit;
}

void CAgent::SetTranslucent(bool on) {
    if (on)
        m_flags |= AV_FLAG_TRANSLUCENT;
    else
        m_flags &= ~AV_FLAG_TRANSLUCENT;
}

void CAgent::SetAlignToGround(bool on) {
    if (((m_flags & AV_FLAG_ALIGN_TO_GROUND) != 0) == on)
        return;
    if (on)
        m_flags |= AV_FLAG_ALIGN_TO_GROUND;
    else
        m_flags &= ~AV_FLAG_ALIGN_TO_GROUND;
    // Applied at once, because Update reorients a view only when it moves or turns.
    Vec3 normal;
    GroundAltitude(AgentPosition{m_position.x, m_position.y, m_plane, 0}, &normal);
    Orient(normal);
    PlaceModel();
}

void CAgent::UpdateFade() {
    const float d = std::sqrt(DistSq(m_position, AvGetEyePosition()));
    if (d > AV_FADE_END) {
        if (m_opacity != 0) {
            m_opacity = 0;
            if (m_model)
                ModelSetOpacity(m_model, 0);
        }
        return;
    }
    uint32_t wanted = m_opacityLimit;
    // A cinematic overrides the opacity limit, except for views marked translucent.
    if (AvManagerTestFlags(AV_MANAGER_CINEMATIC) && !(m_flags & AV_FLAG_TRANSLUCENT))
        wanted = 255;
    if (d > AV_FADE_START) {
        // Linear over the last 250 units: with a limit of 200 at distance 4800, fade is 50 * 200 /
        // 250 = 40, leaving 160.
        const uint32_t fade =
            MathRoundToUnsigned((d - AV_FADE_START) * float(wanted) / (AV_FADE_END - AV_FADE_START));
        wanted = fade < wanted ? wanted - fade : 0;
    }
    if (m_opacity != wanted) {
        m_opacity = uint8_t(wanted);
        if (m_model)
            ModelSetOpacity(m_model, wanted);
    }
}

// The fallback is half the pick height above the view's ground position, used when the model is
// not ready or the link point is not found.
void CAgent::GetLinkPointOrCenter(uint32_t key, Vec3* out) {
    if ((m_flags & AV_FLAG_MODEL_READY) && m_model && AvGetLinkPoint(m_model, key, out))
        return;
    *out = Vec3{m_position.x, m_position.y, m_position.z - PickHeight() * 0.5f};
}

// ---- Pick tests ----

int CAgent::HitTest(const Vec3& origin, const Vec3& dir, float* distance) {
    // A view faded to nothing cannot be picked.
    if (!m_opacity)
        return 0;
    return int(AvRayHitCylinder(Vec2{m_position.x, m_position.y}, PickRadius(), m_position.z - PickHeight(),
                                m_position.z, origin, dir, distance));
}

// Finds where the ray passes closest in plan, then checks the height there. The slack w grows with
// t. From (0, 0) along (1, 0), a view at (100, 5) gives t = 100 and lateral 5; with tolerance
// 0.01, w is 1, so a radius of 4 still counts and 3 misses.
int CAgent::NearRay(const Vec3& origin, const Vec3& dir, float length, float tolerance) {
    if (!m_opacity)
        return 0;
    // Zero for a vertical ray, which has no closest point in plan; callers must not pass one. With
    // a horizontal length of 1, lateral is a true distance.
    const float denom = -(dir.x * dir.x + dir.y * dir.y);
    ASSERT(denom);
    const float dx = origin.x - m_position.x, dy = origin.y - m_position.y;
    const float t = (dir.x * dx + dir.y * dy) / denom;
    if (length < t)
        return 0;
    const float w = tolerance * t;
    const float lateral = std::fabs((dir.x * dy - dir.y * dx) / denom);
    if (PickRadius() + w < lateral)
        return 0;
    const float zt = origin.z + t * dir.z;
    return (m_position.z - PickHeight() - w <= zt && zt <= m_position.z + w) ? 1 : 0;
}

int CAgent::HitTestDrawnModel(HGrModel model, const Vec3& origin, const Vec3& dir, float* distance) {
    if (!m_opacity || !(m_flags & AV_FLAG_MODEL_READY))
        return 0;
    return int(GrModelTestRay(model, origin, dir, 0.01f, distance, 0));
}

// ---- Selection flags and the name label ----

uint32_t CAgent::IsLabelShown() const {
    return LabelOf(m_flags).shown ? 1 : 0;
}

void CAgent::SetFlags(uint32_t mask, bool on) {
    const uint32_t old = m_flags;
    const uint32_t now = on ? (old | mask) : (old & ~mask);
    if (now == old)
        return;
    // Stored before any message goes out, because SendLabel reads m_flags.
    m_flags = now;
    const LabelState was = LabelOf(old), is = LabelOf(now);
    if (was.shown && !is.shown) {
        FrameBroadcastMsg(UI_MSG_AGENT_LABEL_HIDE, reinterpret_cast<const void*>(uintptr_t(m_agent)),
                          nullptr);
        return;
    }
    // A label that is not up has nothing to update (views carry none while disabled).
    if (!is.shown)
        return;
    // Several bits can lead to the same label, so a change that leaves it looking alike sends
    // nothing. Hovering a targeted view raises the level from 1 to 2 and sends an update.
    if (was.level == is.level && was.shown == is.shown && was.faded == is.faded)
        return;
    SendLabel(was.shown == is.shown ? UI_MSG_AGENT_LABEL_UPDATE : UI_MSG_AGENT_LABEL_SHOW);
}

void CAgent::ResendLabel() {
    if (IsLabelShown())
        SendLabel(UI_MSG_AGENT_LABEL_UPDATE);
}

void CAgent::SendLabel(uint32_t message) {
    const uint32_t now = m_flags;
    const LabelState is = LabelOf(now);
    AvNameInfo name = {}, title = {};
    // The title is asked for just while the view is hovered; otherwise its fields go out empty.
    GetNameInfo(&name, (now & AV_FLAG_HOVER) ? &title : nullptr);
    // A view without a name sends nothing, even if its flags call for a label.
    if (!name.text)
        return;
    const bool targeted = (now & AV_FLAG_TARGET) != 0;
    const uint32_t opaque = (name.word1 || !is.faded || targeted) ? 1 : 0;
    AvLabelRecord record = {};
    record.agent = m_agent;
    record.opaque[0] = opaque;
    record.opaque[1] = opaque;
    record.name = name.text;
    record.level = is.level;
    record.colour = (is.faded && !targeted) ? name.colour2 : name.colour;
    record.nameWord4 = name.word4;
    record.hover = (now & AV_FLAG_HOVER) ? 0x100 : 0;
    record.title = title.text;
    record.titleColour = title.colour;
    record.titleWord4 = title.word4;
    // The record is a local, so a receiver must not keep the pointer.
    FrameBroadcastMsg(message, &record, nullptr);
}

// Overwrites m_selectArt without closing it, so callers must close an earlier ring first.
void CAgent::CreateSelectArt(int highlight) {
    if (!AvManagerIsEnabled())
        return;
    AvSelectInfo info = {0, 2};
    GetSelectInfo(highlight, &info);
    m_selectArt = AV_HOOK_ANSWER(AvSelectCreateArt, nullptr, PickRadius(), info.art);
    if (!m_selectArt)
        return;
    MapOverlayUpdate(m_selectArt, MapOverlayPosition{m_position.x, m_position.y, m_plane, 0}, m_facing);
    MapOverlaySetColor(m_selectArt, info.colour);
}

static void CloseArt(HMapOverlay* art) {
    if (*art)
        MapOverlayClose(*art);
    *art = nullptr;
}

void CAgent::SetHover(bool on) {
    if (((m_flags & AV_FLAG_HOVER) != 0) == on)
        return;
    // The followed agent gets the ring and label but not the hover effect on its model.
    const bool followed = m_agent == AvManagerGetViewAgent();
    if (on) {
        if (!followed && m_model)
            ModelEffectAdd(m_model, AV_HOVER_EFFECT);
        // A targeted view already has its ring, which stays in place through hovering.
        if (!(m_flags & AV_FLAG_TARGET))
            CreateSelectArt(0);
        SetFlags(AV_FLAG_HOVER, true);
    } else {
        if (!followed && m_model)
            ModelEffectRemove(m_model, AV_HOVER_EFFECT);
        if (!(m_flags & AV_FLAG_TARGET))
            CloseArt(&m_selectArt);
        SetFlags(AV_FLAG_HOVER, false);
    }
}

void CAgent::SetTargeted(bool on) {
    if (((m_flags & AV_FLAG_TARGET) != 0) == on)
        return;
    if (on) {
        // Hover has left its own ring here; it must go before the target's replaces it.
        if (m_flags & AV_FLAG_HOVER)
            CloseArt(&m_selectArt);
        CreateSelectArt(1);
        SetFlags(AV_FLAG_TARGET, true);
    } else {
        SetFlags(AV_FLAG_TARGET, false);
        CloseArt(&m_selectArt);
        // A view still under hover gets the hover ring back.
        if (m_flags & AV_FLAG_HOVER)
            CreateSelectArt(0);
    }
}

void CAgent::SetSecondaryTarget(bool on) {
    SetFlags(AV_FLAG_SECONDARY_TARGET, on);
}

// ---- Floating texts ----

bool CAgent::FloatAllowed() const {
    // Tests the opacity limit rather than the current opacity, so a partial distance fade does not
    // suppress texts.
    return AvManagerIsEnabled() && DistSq(m_position, AvGetEyePosition()) <= AV_FLOAT_RANGE_SQ &&
           m_opacityLimit >= 2;
}

void CAgent::ShowFloatText(uint32_t a1, const char16_t* text, const uint32_t* a3, uint32_t a4, uint32_t a5) {
    ASSERT(text);
    if (!FloatAllowed())
        return;
    // a3 is optional; null is sent as 0.
    const AvFloatTextRecord record = {m_agent, a1, text, a3 ? *a3 : 0, a4, a5};
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_TEXT, &record, nullptr);
}

void CAgent::ShowFloatValue(uint32_t a1, uint32_t a2, uint32_t value) {
    if (!FloatAllowed())
        return;
    AvFloatValueRecord record = {};
    record.agent = m_agent;
    record.value = value;
    // The two arguments swap order on the way into the record: a2 goes to word8 and a1 to word9.
    record.word8 = a2;
    record.word9 = a1;
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_VALUE, &record, nullptr);
}

void CAgent::ShowFloatSkill(uint32_t skill, uint32_t a2, uint32_t a3, uint32_t a4) {
    if (!FloatAllowed())
        return;
    AvFloatValueRecord record = {};
    record.agent = m_agent;
    record.value = a4;
    // The skill's constant record is read without a null check, so the id must be one that
    // ConstSkillGet knows.
    record.skillName = TextEncodeId(ConstSkillGet(skill)->name);
    record.word4 = 7;
    record.skill = skill;
    // The interface receives 1 or 2 here, never 0, which is what ShowFloatValue leaves in this
    // field.
    record.variant = AvManagerGetSkillTextVariant() ? 2 : 1;
    record.word8 = a3;
    record.word9 = a2;
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_VALUE, &record, nullptr);
}

void CAgent::ShowFloatNote(uint32_t textId, uint32_t number, uint32_t colour, uint32_t kind, uint32_t style) {
    if (!FloatAllowed())
        return;
    // The record's order differs from the parameters': kind comes first, and the last four of the
    // nine words are zero.
    const AvFloatNoteRecord record = {m_agent, {kind, textId, number, colour, style, 0, 0, 0, 0}};
    FrameBroadcastMsg(UI_MSG_AGENT_FLOAT_NOTE, &record, nullptr);
}

}  // namespace IAgentView
