// Projectiles in flight: the arc computed once at launch, then per frame the model's pose, its
// animation, the trail on the first frame and the impact sound at the end.
#include "Game/AgentView/AvProj.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelPreload.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvSound.h"

#include <algorithm>
#include <cmath>

namespace {

// Used as g in z = t (vz + g t), so the actual acceleration is twice this, 1440. It is positive
// because z grows downward.
constexpr float GRAVITY = 720.0f;
constexpr float GRAVITY_MAX = 7200.0f;
constexpr float VZ_MAX = 5000.0f;
// Flights no longer than this keep the plain arc and are not raised over terrain.
constexpr float BEND_MIN_TIME = 0.25f;
// Squares of 12 and 5000 units, compared without taking a root.
constexpr float DIST_SQ_MIN = 144.0f;
constexpr float DIST_SQ_MAX = 2.5e7f;

bool ProjFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The vector must have a positive, finite squared length; AvProjPose checks this before it calls.
Vec3 ProjNormalised(const Vec3& v) {
    float inv = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastInvSqrt(&inv);
    return Vec3{v.x * inv, v.y * inv, v.z * inv};
}

}  // namespace

namespace IAgentView {

// One flight record. The single link means it sits in the live or the free list, never both, and
// it holds an open model only while in flight. An elapsed time of 0 marks a projectile that has
// not been updated yet.
class CProjectile {
public:
    HModel m_model = nullptr;
    AvProjArc m_arc = {};
    uint32_t m_flags = 0;
    float m_elapsed = 0;
    uint32_t m_streakClass = 0;
    TLink<CProjectile> m_link;
};

}  // namespace IAgentView

using IAgentView::CProjectile;

namespace {

// Finished records move to the free list and are reused by the next launch.
TList<CProjectile> s_projLive{&CProjectile::m_link};
TList<CProjectile> s_projFree{&CProjectile::m_link};
// Scratch buffer for the terrain trace, shared by launches to save allocations. Its contents
// matter only within one AvProjCreate call.
TArray<Vec3> s_projSamples;

}  // namespace

bool AvProjAccepts(const Vec3& start, const Vec3& end, float duration) {
    // Every value is the server's: a NaN or infinite coordinate or time would pass the distance
    // tests and fly as NaN.
    if (!ProjFinite(start) || !ProjFinite(end) || !std::isfinite(duration) || !(duration > 0.0f))
        return false;
    const float dx = end.x - start.x, dy = end.y - start.y;
    // Height is left out, so a launch straight up or down is refused as too short.
    const float sq = dx * dx + dy * dy;
    return sq >= DIST_SQ_MIN && sq <= DIST_SQ_MAX;
}

// Finds g and vz so that the arc starts at 0, ends at height Z after T, and rises over the samples
// between. With D 600, Z 0 and T 1, h is 600, g 720 and vz -720, which puts the middle of the
// flight 180 units up.
bool AvProjComputeArc(const Vec3& start, const Vec3& endIn, float T, TArray<Vec3>* samples, AvProjArc* arc) {
    Vec3 end = endIn;
    // The heading comes from the horizontal difference, so equal x and y are nudged apart to give
    // one.
    if (end.x == start.x && end.y == start.y)
        end = Vec3{end.x + 1, end.y + 1, end.z + 1};
    if (end.x == start.x && end.y == start.y && end.z == start.z)
        AssertFailed("proj->end != proj->start", __FILE__, __LINE__);
    if (samples->Count() < 2)
        return false;
    // Samples become distance along the ground and height relative to the start, reducing the
    // problem to two dimensions.
    for (Vec3& s : *samples) {
        const float dx = s.x - start.x, dy = s.y - start.y;
        s = Vec3{std::sqrt(dx * dx + dy * dy), 0, s.z - start.z};
    }
    Vec3& last = (*samples)[samples->Count() - 1];
    const float D = last.x;
    // The smaller z is the higher point, so the arc ends at the ground sample or the end point,
    // whichever is higher.
    last.z = std::min(last.z, end.z - start.z);
    const float Z = last.z;
    const float h = D / T;
    // Catches samples that span no distance and a zero duration, either of which would break the
    // divisions below.
    if (h == 0.0f || !std::isfinite(h))
        return false;
    float g = GRAVITY;
    // Solves Z = T (vz + g T) for vz, so that whatever g is chosen the arc still ends at Z.
    float vz = Z / T - g * T;
    if (T > BEND_MIN_TIME) {
        for (uint32_t i = 1; i + 1 < samples->Count(); ++i) {
            const float d = (*samples)[i].x, dz = (*samples)[i].z;
            const float t = d / h;
            const float a = t * (g * t + vz);
            // A larger z is lower, so here the arc passes beneath the terrain sample.
            if (a > dz) {
                const float A = (d - T * h) * (d * T);
                if (A != 0.0f) {
                    // The g whose arc passes exactly through this sample. Continuing the example,
                    // a hill 250 high at distance 300 (dz -250) gives A -90000 and g 1000; vz
                    // becomes -1000 and the middle of the flight is at 0.5 (500 - 1000) = -250. A
                    // larger g lifts the whole arc between its ends, so samples already cleared
                    // stay cleared. At the cap a steep peak may still be cut.
                    g = std::min((dz * h * T - d * Z) * h / A, GRAVITY_MAX);
                    vz = Z / T - g * T;
                }
            }
        }
    }
    const float theta = std::atan2(end.y - start.y, end.x - start.x);
    const float vx = h * std::cos(theta), vy = h * std::sin(theta);
    // Refuses arcs too steep to fly: a level flight of 8 seconds needs vz -5760 and fails. The
    // negated comparisons also catch NaN.
    if ((vx == 0.0f && vy == 0.0f) || !(std::fabs(g) <= GRAVITY_MAX) || !(std::fabs(vz) <= VZ_MAX))
        return false;
    *arc = AvProjArc{start, end, T, vx, vy, vz, g};
    return true;
}

void AvProjPose(const AvProjArc& arc, float t, uint32_t flags, Vec3* position, Vec3* forward, Vec3* up) {
    *position = Vec3{arc.start.x + arc.vx * t, arc.start.y + arc.vy * t,
                     arc.start.z + t * (arc.vz + arc.gravity * t)};
    // The derivative of the position, hence the factor 2 on gravity; the model points along its
    // path.
    Vec3 f = {arc.vx, arc.vy, arc.vz + 2 * arc.gravity * t};
    const float sq = f.x * f.x + f.y * f.y + f.z * f.z;
    // When the squared length overflows to infinity, the components are scaled down first. Only
    // the direction matters, so the scale has no effect on the result.
    if (sq > 0.0f && std::isfinite(sq))
        f = ProjNormalised(f);
    else if (sq > 0.0f)
        f = ProjNormalised(Vec3{f.x * 1e-30f, f.y * 1e-30f, f.z * 1e-30f});
    // Flipped before up is derived, so that the axes still belong together.
    if (flags & PROJ_FLAG_REVERSE)
        f = Vec3{-f.x, -f.y, -f.z};
    if (!ProjFinite(f))
        AssertFailed("(float)fabs(forward.x) < (float)HUGE_VAL", __FILE__, __LINE__);
    if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f) {
        LogMsg(LOG_ERROR, "Projectile forward: (%g,%g,%g)", double(f.x), double(f.y), double(f.z));
        f = Vec3{0.57735f, 0.57735f, 0.57735f};
    }
    // Perpendicular to forward, as their dot product cancels to 0, and on the upward side: level
    // flight along x gives (0, 0, -1), and negative z is up.
    Vec3 u = {f.x * f.z, f.y * f.z, -(f.x * f.x + f.y * f.y)};
    const float usq = u.x * u.x + u.y * u.y + u.z * u.z;
    // A flight straight up or down has no up of its own: the world's x stands in.
    u = usq > 0.0f ? ProjNormalised(u) : Vec3{1, 0, 0};
    const Vec3 side = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    if (!ProjFinite(u) || !ProjFinite(side))
        AssertFailed("(float)fabs(up.y) < (float)HUGE_VAL", __FILE__, __LINE__);
    *forward = f;
    *up = u;
}

// The live list keeps the record. The returned pointer is good only while the flight lasts,
// because the record is then recycled and its model closed.
CProjectile* AvProjCreate(const char16_t* fileName, const Vec3& start, const Vec3& end, float duration,
                          uint32_t flags) {
    // Checked before a record or a model is taken, so this refusal leaves nothing to undo.
    if (!AvProjAccepts(start, end, duration) || !ModelPreload(fileName))
        return nullptr;
    // Reused records carry the values of an earlier flight, so the fields are set again below.
    CProjectile* p = s_projFree.Head();
    if (p)
        p->m_link.Unlink();
    else
        p = NEW(CProjectile);
    p->m_model = ModelCreate(fileName, start, 2);
    p->m_flags = flags;
    p->m_elapsed = 0;
    p->m_streakClass = 0;
    Vec3 to = end;
    if (to.x == start.x && to.y == start.y)
        to = Vec3{to.x + 1, to.y + 1, to.z + 1};
    s_projSamples.Clear();
    // Without a terrain trace or a fitting arc, the record goes to the free list and the model is
    // closed.
    if (!MapQueryTerrainLine(Vec2{start.x, start.y}, Vec2{to.x, to.y}, &s_projSamples) ||
        !AvProjComputeArc(start, to, duration, &s_projSamples, &p->m_arc)) {
        s_projFree.LinkTail(p);
        ModelClose(p->m_model);
        p->m_model = nullptr;
        return nullptr;
    }
    ModelPlaySequence(p->m_model, AV_PROJ_FLIGHT_SEQUENCE, 6);
    s_projLive.LinkTail(p);
    return p;
}

// Has to be called before the projectile's first update, as the trail is created only then. Class
// 0 means no trail.
void AvProjSetStreak(CProjectile* projectile, uint32_t streakClass) {
    if (streakClass >= STREAK_CLASSES)
        AssertFailed("streakClass < STREAK_CLASSES", __FILE__, __LINE__);
    projectile->m_streakClass = streakClass;
}

uint32_t AvProjUpdateAll(float elapsed, TArray<HGrModel>* list) {
    for (CProjectile* p = s_projLive.Head(); p;) {
        // Read first, because a finished projectile moves to the free list and its link changes.
        CProjectile* next = s_projLive.Next(p);
        const bool first = p->m_elapsed == 0.0f;
        p->m_elapsed += elapsed;
        const AvProjArc& arc = p->m_arc;
        Vec3 position, forward, up;
        if (p->m_elapsed > arc.duration) {
            // The impact sound plays at the exact end point if the end was passed by less than a
            // second. With a duration of 2, an elapsed time of 2.5 sounds and 3.5, after a long
            // stall, stays silent.
            if (p->m_elapsed - arc.duration < 1.0f) {
                AvProjPose(arc, arc.duration, p->m_flags, &position, &forward, &up);
                AvSoundPlayModelSound(p->m_model, 0, position, false);
            }
            p->m_link.Unlink();
            s_projFree.LinkTail(p);
            ModelClose(p->m_model);
            p->m_model = nullptr;
        } else {
            AvProjPose(arc, p->m_elapsed, p->m_flags, &position, &forward, &up);
            ModelSetPosition(p->m_model, position, forward, up);
            ModelAnimate(p->m_model, elapsed, list, 0);
            // The trail gets the remaining flight time as its length of life, so it ends with the
            // projectile.
            if (first && p->m_streakClass)
                AV_HOOK_CALL(AvStreakCreate, p->m_streakClass, p->m_model,
                             std::max(0.0f, arc.duration - p->m_elapsed), 1);
        }
        p = next;
    }
    return 1;
}

// Records in the free list have no open model, so only live ones need it closed.
void AvProjShutdown() {
    while (CProjectile* p = s_projLive.Head()) {
        p->m_link.Unlink();
        ModelClose(p->m_model);
        DEL(p);
    }
    while (CProjectile* p = s_projFree.Head()) {
        p->m_link.Unlink();
        DEL(p);
    }
    s_projSamples.Destroy();
}

uint32_t AvProjLiveCount() {
    uint32_t n = 0;
    for (CProjectile* p = s_projLive.Head(); p; p = s_projLive.Next(p))
        ++n;
    return n;
}

const AvProjArc* AvProjGetArc(const CProjectile* projectile) {
    return projectile ? &projectile->m_arc : nullptr;
}
