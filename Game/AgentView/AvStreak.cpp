// Streaks. Each streak keeps its segments in one dynamic vertex set, six vertices (two triangles)
// a segment, locked once a frame to fade every segment and to lay the new ones. Slots of segments
// that have faded are reused before the set grows; the set never shrinks. Within its duration a
// streak lays its class's segments in proportion to the time passed, so the segments of one
// frame are spread along a curve through the last three samples.
#include "Game/AgentView/AvStreak.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Const/Const.h"

#include <cmath>
#include <limits>

namespace {

// Draws trails behind two points of a moving model. AvStreakCreate checks its input, takes a first
// sample and links the streak into s_streaks; AvStreakUpdateAll then runs Update on each linked
// streak, hands the models still in use to the caller and drops finished streaks. The list holds a
// reference of its own, separate from any handle. Fading state lives in the vertices, whose alpha
// is read back each frame, and s_streakFree is scratch shared by all streaks, meaningful only
// within one Update.
constexpr float STREAK_DURATION_MAX = 60.0f;
constexpr float STREAK_FALLBACK_HALF = 5.0f;
constexpr float STREAK_U_STEP = 0.1f;
constexpr uint32_t STREAK_UNTEXTURED = 0xFFC04040;
constexpr float STREAK_INF = std::numeric_limits<float>::infinity();

template <class H>
void StreakCloseHandle(H handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(handle));
}

struct StreakSample {
    Vec3 a, b;
};

class CStreak : public CHandleObject {
public:
    ~CStreak() override;

    float m_age = 0;
    const ConstStreakClass* m_class = nullptr;
    uint8_t m_alpha = 0;
    float m_createRate = 0;
    HGrDynaset m_vertices = nullptr;
    // Alpha steps per second, chosen so that a segment laid at full m_alpha is gone after the
    // class's fadeSeconds.
    float m_fadeRate = 0;
    float m_lifetime = 0;
    HGrModel m_model = nullptr;
    // With m_last, the samples of the last two frames that laid segments, which need not be the
    // last two frames.
    StreakSample m_twoAgo = {};
    StreakSample m_last = {};
    int32_t m_lastSegment = -1;
    // The bounds start inverted so that the first point given to Extend sets both ends; after that
    // they only grow.
    Vec3 m_boundsMax = {-STREAK_INF, -STREAK_INF, -STREAK_INF};
    Vec3 m_boundsMin = {STREAK_INF, STREAK_INF, STREAK_INF};
    uint32_t m_slots = 0;
    HModel m_followed = nullptr;
    uint32_t m_laid = 0;
    TLink<CStreak> m_link;

    bool Update(float elapsed);

private:
    void Extend(const Vec3& p);
    void Fill(AvStreakVertex* slot, float t, const AvStreakVertex* previous, const StreakSample& sample);
};

TList<CStreak> s_streaks{&CStreak::m_link};
TArray<uint32_t> s_streakFree;

// The two edge points of the model; false when it has neither its streak points nor (with
// fallback) a link point 0. An unusable sample has b.x at +infinity.
bool StreakSampleModel(HModel model, uint32_t fallback, StreakSample* out, bool* missingPoints) {
    Vec3 points[2];
    *missingPoints = false;
    if (AvGetLinkPoints(model, AV_STREAK_LINK_KEY, 2, points)) {
        out->a = points[0];
        out->b = points[1];
        return true;
    }
    *missingPoints = true;
    if (!fallback)
        return false;
    Vec3 o;
    if (!AvGetLinkPoint(model, 0, &o))
        return false;
    out->a = Vec3{o.x, o.y, o.z - STREAK_FALLBACK_HALF};
    out->b = Vec3{o.x, o.y, o.z + STREAK_FALLBACK_HALF};
    return true;
}

uint8_t StreakAlphaOf(const AvStreakVertex& v) {
    return uint8_t(v.colour >> 24);
}
uint32_t StreakColour(uint32_t alpha) {
    return (alpha << 24) | 0x00FFFFFF;
}

CStreak::~CStreak() {
    StreakCloseHandle(m_model);
    StreakCloseHandle(m_vertices);
    if (m_followed)
        ModelClose(m_followed);
    if (m_link.IsLinked())
        m_link.Unlink();
    if (m_refCount != 0)
        AssertFailed("!m_refCount", __FILE__, __LINE__);
}

void CStreak::Extend(const Vec3& p) {
    if (!(p.x != STREAK_INF))
        AssertFailed("position.x != (float)HUGE_VAL", __FILE__, __LINE__);
    m_boundsMin =
        Vec3{std::min(m_boundsMin.x, p.x), std::min(m_boundsMin.y, p.y), std::min(m_boundsMin.z, p.z)};
    m_boundsMax =
        Vec3{std::max(m_boundsMax.x, p.x), std::max(m_boundsMax.y, p.y), std::max(m_boundsMax.z, p.z)};
}

// Writes one segment, from the edge where the previous one ended to the edge at t, where t is
// above 0 and 1 means the new sample. With no previous segment it starts from m_last at full
// alpha.
void CStreak::Fill(AvStreakVertex* slot, float t, const AvStreakVertex* previous,
                   const StreakSample& sample) {
    Vec3 prevA, prevB;
    uint32_t prevAlphaA, prevAlphaB;
    // Vertices 4 and 5 are the previous segment's newer edge. Reusing their positions and current
    // alpha leaves no gap or step in brightness at the joint.
    if (previous) {
        prevA = previous[4].position;
        prevAlphaA = StreakAlphaOf(previous[4]);
        prevB = previous[5].position;
        prevAlphaB = StreakAlphaOf(previous[5]);
    } else {
        prevA = m_last.a;
        prevB = m_last.b;
        prevAlphaA = prevAlphaB = m_alpha;
    }
    Vec3 newA, newB;
    uint32_t alphaA, alphaB;
    // At exactly 1 the sample is used as it is. Below that, alpha climbs from the previous edge's
    // value towards m_alpha: from 120 to 200, t = 0.5 gives 160.
    if (t == 1.0f) {
        newA = sample.a;
        newB = sample.b;
        alphaA = alphaB = m_alpha;
    } else {
        MathCubicBlend(t, m_twoAgo.a, m_last.a, sample.a, &newA);
        MathCubicBlend(t, m_twoAgo.b, m_last.b, sample.b, &newB);
        alphaA = MathRoundToUnsigned(t * (float(m_alpha) - float(prevAlphaA)) + float(prevAlphaA));
        alphaB = MathRoundToUnsigned(t * (float(m_alpha) - float(prevAlphaB)) + float(prevAlphaB));
    }
    // Ten segments span the texture once. u follows the number laid, not the slot, because slots
    // are reused out of order.
    const float u0 = float(m_laid) * STREAK_U_STEP;
    const float u1 = u0 + STREAK_U_STEP;
    // Update and the next Fill depend on this layout: 3 repeats 0, 4 repeats 2, and 4 and 5 are
    // the newer edge.
    slot[0] = {prevB, StreakColour(prevAlphaB), u0, 0};
    slot[1] = {prevA, StreakColour(prevAlphaA), u0, 1};
    slot[2] = {newA, StreakColour(alphaA), u1, 1};
    slot[3] = slot[0];
    slot[4] = slot[2];
    slot[5] = {newB, StreakColour(alphaB), u1, 0};
    Extend(newB);
    Extend(newA);
}

bool CStreak::Update(float elapsed) {
    bool finished = true;
    s_streakFree.Clear();
    AvStreakVertex* vertices = nullptr;
    if (m_slots > 0) {
        // With an alpha of 200 and fadeSeconds of 0.5 the rate is 400, so a frame of 0.05 s takes
        // 20 off each vertex.
        const uint32_t d = MathRoundToUnsigned(elapsed * m_fadeRate);
        vertices = static_cast<AvStreakVertex*>(GrDynasetLockVertices(m_vertices, m_slots * 6));
        for (uint32_t slot = 0; slot < m_slots; ++slot) {
            AvStreakVertex* v = vertices + 6 * slot;
            for (const uint32_t i : {0u, 1u, 2u, 5u}) {
                const uint32_t alpha = StreakAlphaOf(v[i]);
                v[i].colour = StreakColour(alpha > d ? alpha - d : 0);
            }
            v[3].colour = v[0].colour;
            v[4].colour = v[2].colour;
            // The newer edge is never dimmer than the older one, so once both its ends reach 0 the
            // whole segment is invisible and its slot can be reused.
            if (StreakAlphaOf(v[2]) || StreakAlphaOf(v[5])) {
                finished = false;
            } else {
                s_streakFree.Add(slot);
                // A freed slot may be overwritten below, so it can no longer serve as the previous
                // segment.
                if (int32_t(slot) == m_lastSegment)
                    m_lastSegment = -1;
            }
        }
    }
    // Nothing laid yet must not pass for everything faded, or a new streak would be dropped before
    // its first segment is due.
    if (m_laid == 0)
        finished = false;
    m_age += elapsed;
    if (!(m_age >= 0.0f))
        AssertFailed("m_age >= 0.0f", __FILE__, __LINE__);
    // With 20 segments over 2 s the rate is 10, so at an age of 0.45 s the target is 4; if 2 are
    // laid, this frame adds 2. Once the class's count is reached, the streak only fades.
    const uint32_t target = MathFloorToUnsigned(std::min(m_createRate * m_age, float(m_class->count)));
    if (target > m_laid) {
        StreakSample sample;
        bool missing;
        if (!StreakSampleModel(m_followed, 1, &sample, &missing)) {
            // The model lost its points and has no link point 0 (its geometry was rebuilt
            // mid-flight): the streak ends as with an unusable sample.
            finished = true;
        } else if (sample.b.x == STREAK_INF) {
            finished = true;
        } else {
            if (m_laid == 0) {
                Extend(sample.b);
                Extend(sample.a);
            }
            finished = false;
            // Two segments get t = 0.5 and 1. The loop ends on the count, not on t, because
            // rounded steps need not add up to exactly 1.
            const float step = 1.0f / float(target - m_laid);
            float t = step;
            for (;;) {
                uint32_t slot;
                if (s_streakFree.Count()) {
                    slot = s_streakFree.Top();
                    s_streakFree.SetCountFewer(s_streakFree.Count() - 1);
                } else {
                    slot = m_slots++;
                    // Growing means locking again at the larger size, which may move the vertices,
                    // so previous is worked out after this in each pass. Segments already written
                    // must survive the relock, since they are still joined to and faded later.
                    if (vertices)
                        GrDynasetUnlockVertices(m_vertices, m_boundsMin, m_boundsMax);
                    vertices = static_cast<AvStreakVertex*>(GrDynasetLockVertices(m_vertices, m_slots * 6));
                }
                const AvStreakVertex* previous = m_lastSegment >= 0 ? vertices + 6 * m_lastSegment : nullptr;
                Fill(vertices + 6 * slot, t, previous, sample);
                ++m_laid;
                m_lastSegment = int32_t(slot);
                if (m_laid >= target)
                    break;
                t += step;
            }
            m_twoAgo = m_last;
            m_last = sample;
        }
    }
    if (vertices)
        GrDynasetUnlockVertices(m_vertices, m_boundsMin, m_boundsMax);
    return finished;
}

void StreakRelease(CStreak* streak) {
    if (--streak->m_refCount == 0)
        delete streak;
}

CStreak* StreakOf(HStreak handle) {
    return static_cast<CStreak*>(HandleGetObject(reinterpret_cast<HandleRec*>(handle), 0));
}

}  // namespace

HStreak AvStreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags,
                       uint32_t fallback) {
    // Classes and durations come from the server's skill and attack data: what the table cannot
    // serve, or a flight too long to trail, gives no streak.
    if (streakClass >= STREAK_CLASSES) {
        LogMsg(LOG_ERROR, "Streak class %u is out of range", streakClass);
        return nullptr;
    }
    // The negated tests also refuse a NaN duration, as well as exactly 0 and exactly 60.
    if (!model || !(duration > 0.0f) || !(duration < STREAK_DURATION_MAX))
        return nullptr;
    const ConstStreakClass* row = ConstStreakGetClass(streakClass);
    if (!row->count)
        return nullptr;
    StreakSample sample;
    bool missing;
    if (!StreakSampleModel(model, fallback, &sample, &missing) || sample.b.x == STREAK_INF)
        return nullptr;

    auto* streak = new CStreak;
    streak->m_class = row;
    streak->m_alpha = uint8_t(row->color >> 24);
    streak->m_createRate = float(row->count) / duration;
    streak->m_lifetime = row->fadeSeconds;
    streak->m_fadeRate = float(streak->m_alpha) / row->fadeSeconds;
    // Both past samples start out equal, so the first curve grows from where the model was at
    // creation.
    streak->m_twoAgo = streak->m_last = sample;
    streak->m_followed = reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
    streak->m_vertices = GrDynasetCreate(AV_STREAK_FVF, 0);
    HGrTexture texture;
    if (row->textureFileId) {
        char16_t path[3];
        MakeArchiveFilePath(row->textureFileId, path);
        texture = GrTextureCreateFromFile(path, 64);
    } else {
        texture = GrTextureCreateColorEx(STREAK_UNTEXTURED, 64);
    }
    double adjust[3];
    // The low three bytes are signed adjustments for the texture, so 0xF6 reads as -10. The
    // vertices themselves stay white and carry only alpha.
    ConstColorDecodeShift(int8_t(row->color & 0xFF), int8_t(row->color >> 8), int8_t(row->color >> 16),
                          adjust);
    if (texture)
        GrTextureAdjustColor(texture, 0, 1, float(adjust[0]), float(adjust[1]), float(adjust[2]));
    const uint32_t op = 7, layerFlags = 0x42;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 194, 0);
    StreakCloseHandle(texture);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(streak->m_vertices);
    streak->m_model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    StreakCloseHandle(material);
    if (streak->m_model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(streak->m_model, 0);
        GrModelSetRenderGroup(streak->m_model, 2);
    }
    s_streaks.LinkTail(streak);
    ++streak->m_refCount;
    // The streak is already linked and will be drawn, so with this flag a null result does not
    // mean failure.
    if (flags & AV_STREAK_NO_HANDLE)
        return nullptr;
    return reinterpret_cast<HStreak>(HandleCreate(streak, "HStreak", 0, nullptr, nullptr));
}

// Gives up the caller's handle only; the list's reference keeps the streak laying and fading until
// Update reports it finished.
void AvStreakClose(HStreak streak) {
    HandleClose(reinterpret_cast<HandleRec*>(streak));
}

bool AvStreakUpdateAll(float elapsed, TArray<HGrModel>* list) {
    const uint32_t first = list->Count();
    for (CStreak* streak = s_streaks.Head(); streak;) {
        // Fetched before Update because releasing a finished streak may delete it.
        CStreak* next = s_streaks.Next(streak);
        if (streak->Update(elapsed)) {
            streak->m_link.Unlink();
            StreakRelease(streak);
        } else if (streak->m_model) {
            list->Add(streak->m_model);
        }
        streak = next;
    }
    const uint32_t appended = list->Count() - first;
    // Only the models added by this call are passed on, not those already in the list. The pointer
    // is taken after the last Add, as adding may move the array.
    if (appended)
        GrModelSetFrustum(appended, list->Ptr() + first);
    return appended != 0;
}

void AvStreakShutdown() {
    while (CStreak* streak = s_streaks.Head()) {
        streak->m_link.Unlink();
        // Handles still open are let go with it: the layer is going away.
        streak->m_refCount = 1;
        StreakRelease(streak);
    }
    s_streakFree.Destroy();
}

uint32_t AvStreakCount() {
    uint32_t count = 0;
    for (CStreak* streak = s_streaks.Head(); streak; streak = s_streaks.Next(streak))
        ++count;
    return count;
}

// out receives m_vertices itself, not a duplicate, so the caller must not close it.
bool AvStreakGetState(HStreak handle, AvStreakState* out) {
    const CStreak* streak = StreakOf(handle);
    if (!streak)
        return false;
    *out = {streak->m_vertices, streak->m_slots, streak->m_laid, streak->m_lastSegment, streak->m_age};
    return true;
}

void AvStreakSetViewHooks(AvHooks* hooks) {
    // The hook returns nothing, so it asks for no handle; one created here could never be closed
    // by the caller.
    hooks->AvStreakCreate = [](uint32_t streakClass, HModel model, float duration, uint32_t fallback) {
        AvStreakCreate(streakClass, model, duration, AV_STREAK_NO_HANDLE, fallback);
    };
    hooks->AvStreakUpdateAll = [](float elapsed, TArray<HGrModel>* list) -> uint32_t {
        return AvStreakUpdateAll(elapsed, list) ? 1 : 0;
    };
    hooks->AvStreakShutdown = AvStreakShutdown;
}
