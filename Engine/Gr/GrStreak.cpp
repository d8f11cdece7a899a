// Streaks: ribbon trails of cross-sections dropped behind pairs of moving points, fading with age.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace GrStreakDetail {

// One cross-section of a ribbon, with ends a and b that drift by their own velocities. Life is the
// fraction left, running from 1 down to 0. Stamp is the emitter's running total when the section
// was dropped and does not change afterwards, so texture coordinates can be worked out from it.
struct Segment {
    Vec3 a, b;
    Vec3 va, vb;
    float life;
    float stamp;
};

Vec3 Madd(const Vec3& p, const Vec3& v, float s) {
    return {p.x + v.x * s, p.y + v.y * s, p.z + v.z * s};
}

// The drop curve through three positions: C(0) = p1, C(1) = p2, direction at p1 (p2 - p0) / 2.
Vec3 Curve(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    // The weights add up to 1 for any t, so moving all three points moves the curve with them. At
    // t = 0.5, h is 0.15625 and the weights are -0.09375, 0.6875 and 0.40625.
    const float h = 0.75f * t * t - 0.25f * t * t * t;
    const float w0 = h - t / 2, w1 = 1 - 2 * h, w2 = h + t / 2;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y,
            w0 * p0.z + w1 * p1.z + w2 * p2.z};
}

// The live segments are the count entries of the ring from head on, wrapping at its end, oldest
// first. The accumulator is what has passed since the last regular drop, in the unit of the step:
// time, or distance with GR_STREAK_BY_DISTANCE. Period and lifeTime are then in that unit too.
struct Emitter {
    uint32_t color = 0xFFFFFFFF;
    float accumulator = 0;
    float period;
    uint32_t first = 1;
    uint32_t flags;
    Vec3 previousA{}, previousB{}, lastA{}, lastB{};
    float lifeTime;
    Vec3 boxMax{}, boxMin{};
    std::vector<Segment> ring;
    uint32_t count = 0;
    uint32_t head = 0;
    float textureScale;
    float total = 0;

    Segment& At(uint32_t i) { return ring[(head + i) % ring.size()]; }
    const Segment& At(uint32_t i) const { return ring[(head + i) % ring.size()]; }
    void RemoveOldest() {
        ASSERT(count);
        head = static_cast<uint32_t>((head + 1) % ring.size());
        --count;
    }
    void Append(const Segment& segment) {
        // A full ring gives up its oldest segment first, so it is never overrun.
        if (count == ring.size())
            RemoveOldest();
        ring[(head + count) % ring.size()] = segment;
        ++count;
    }
    void Extend(const Vec3& p) {
        boxMin = {std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z)};
        boxMax = {std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z)};
    }
    void Update(float dt, const Vec3& a, const Vec3& va, const Vec3& b, const Vec3& vb);
};

// Ages the old segments, drops new ones at each whole period inside the step, then appends a
// provisional head at the points themselves, so that the ribbon reaches them between drops. The
// next update takes that head away again.
void Emitter::Update(float dt, const Vec3& a, const Vec3& va, const Vec3& b, const Vec3& vb) {
    // An inside-out box, which the first Extend replaces with a real point.
    boxMax = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    boxMin = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    // With no history yet, both earlier positions are the current one, so the first step draws no
    // line from the origin.
    if (first) {
        first = 0;
        lastA = previousA = a;
        lastB = previousB = b;
    }
    // The newest entry is the last one counted, so lowering count is enough to remove it. A lone
    // segment stays, as the start of the trail.
    if (count >= 2)
        --count;  // the previous update's head
    float s = dt;
    if (flags & GR_STREAK_BY_DISTANCE) {
        const Vec3 d{a.x - lastA.x, a.y - lastA.y, a.z - lastA.z};
        s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    const float d = s / lifeTime;
    // The oldest segment goes only when its successor expires too, so the tail shrinks smoothly
    // instead of losing a whole quad at once. With lives 0.125 and 0.5 and d = 0.25 both stay, at
    // 0 and 0.25.
    while (count >= 2 && At(1).life <= d)
        RemoveOldest();
    for (uint32_t i = 0; i < count; ++i) {
        Segment& segment = At(i);
        // Clamped because OutputVertices converts life times alpha to an unsigned integer, which a
        // negative value must not reach.
        segment.life = std::max(segment.life - d, 0.0f);
        segment.a = Madd(segment.a, segment.va, s);
        segment.b = Madd(segment.b, segment.vb, s);
        Extend(segment.a);
        Extend(segment.b);
    }
    accumulator += s;
    // Whole periods whose segments would already have expired are skipped, which also bounds the
    // loop below. With lifeTime 1, period 0.25 and accumulator 5.1, 16 periods go, leaving 1.1 and
    // four drops.
    if (accumulator > lifeTime) {
        accumulator -= std::round((accumulator - lifeTime) / period) * period;
        // Done exactly, the reduction lands within half a period of lifeTime. In floats it can
        // miss by far more (a period many orders below the step, as file data may give, or a
        // quotient past the largest float), and dropping a period at a time from there would
        // never end; lifeTime, the value it aims at, stands in.
        if (!(std::fabs(accumulator - lifeTime) <= period))
            accumulator = lifeTime;
    }
    // After the subtraction the accumulator is the age of the segment being dropped, and f the
    // part of the step done by then. A carry of 0.1, a step of 0.5 and a period of 0.25 give ages
    // 0.35 and 0.1, so f is 0.3 and 0.8. The loop leaves less than a period behind, so a step of
    // zero never reaches the division by s.
    while (accumulator >= period) {
        total += period;
        accumulator -= period;
        const float f = (s - accumulator) / s;
        Segment segment{Curve(f, previousA, lastA, a),
                        Curve(f, previousB, lastB, b),
                        va,
                        vb,
                        1 - accumulator / lifeTime,
                        total};
        // The segment has already drifted since its moment of dropping, so it is moved on by its
        // age.
        segment.a = Madd(segment.a, va, accumulator);
        segment.b = Madd(segment.b, vb, accumulator);
        Append(segment);
    }
    // Each previous position must take the last one before that is overwritten; the next step's
    // curves need both.
    previousA = lastA;
    lastA = a;
    previousB = lastB;
    lastB = b;
    Append({a, b, va, vb, 1, total + accumulator});
    Extend(a);
    Extend(b);
}

// Owns its emitters, which are only ever added, so an emitter's index stays valid as long as the
// effect lives.
class CGrStreak : public CGrDynasetBase {
public:
    explicit CGrStreak(uint32_t matrixIndex) : CGrDynasetBase(matrixIndex) {}
    ~CGrStreak() override {
        for (Emitter* emitter : m_emitters)
            delete emitter;
    }
    uint32_t GetFvf() const override { return GR_EFFECT_FVF; }
    uint32_t GetIndexCount() const override {
        uint32_t count = 0;
        // An emitter not yet updated has no segments, and its unsigned count - 1 would wrap. A
        // single segment has two vertices but no quad.
        for (const Emitter* emitter : m_emitters)
            if (emitter->count)
                count += 6 * (emitter->count - 1);
        return count;
    }
    uint32_t GetVertexCount() const override { return 2 * m_totalSegments; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                        uint32_t* transformed, uint32_t flags) override;

    std::vector<Emitter*> m_emitters;
    // Sum of all the emitters' counts, kept by GrStreakUpdateEmitter; the vertex count rests on
    // it.
    uint32_t m_totalSegments = 0;
    uint32_t m_ringSegments = 0;  // capacity of every ring together
};

void CGrStreak::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                               uint16_t* indices, const GrMatrix*, const GrMatrix*, uint32_t* transformed,
                               uint32_t flags) {
    ASSERT(vertexCount == m_totalSegments * 2);
    ASSERT(vertexFvf == GR_EFFECT_FVF);
    *transformed = 0;
    uint8_t* pv = static_cast<uint8_t*>(vertices);
    uint8_t* const pvTerm = pv + size_t(vertexCount) * GR_EFFECT_STRIDE;
    auto put = [&pv](const Vec3& p, uint32_t color, float u, float v) {
        IGrEffectPutVertex(&pv, p, color, u, v);
    };
    for (const Emitter* e : m_emitters) {
        for (uint32_t i = 0; i < e->count; ++i) {
            const Segment& segment = e->At(i);
            const uint32_t alpha =
                (e->flags & GR_STREAK_NO_FADE)
                    ? 255u
                    : static_cast<uint32_t>(segment.life * static_cast<float>(e->color >> 24));
            const uint32_t color = IGrEffectColor((e->color & 0x00FFFFFF) | (alpha << 24), flags);
            // Fixed texture coordinates stay with a segment for life. Otherwise u is 1 at the head
            // and falls with distance from it: a stamp 1 behind the head, with lifeTime 2 and
            // textureScale 1, gives 0.5.
            const float u =
                (e->flags & GR_STREAK_FIXED_TEXTURE)
                    ? segment.stamp / e->lifeTime * e->textureScale
                    : 1 + (segment.stamp - (e->total + e->accumulator)) / e->lifeTime * e->textureScale;
            put(segment.a, color, u, 0);
            put(segment.b, color, u, 1);
        }
    }
    ASSERT(pv == pvTerm);
    uint16_t* pi = indices;
    uint32_t c = 0;
    for (const Emitter* e : m_emitters) {
        // Each pair of neighbouring segments makes two triangles. The extra step of 2 after the
        // last pair passes over the final segment's vertices, so no quad joins two emitters: with
        // 3 and 2 segments, the second starts at vertex 6.
        for (uint32_t i = 0; i + 1 < e->count; ++i, c += 2) {
            for (uint32_t k : {c, c + 2, c + 3, c, c + 3, c + 1})
                *pi++ = static_cast<uint16_t>(k);
        }
        if (e->count)
            c += 2;
    }
    ASSERT(pi == indices + indexCount);
}

CGrStreak* FromHandle(HGrStreak effect) {
    return static_cast<CGrStreak*>(IGrIdFromHandle(effect, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

Emitter* EmitterOf(CGrStreak* streak, uint32_t emitter) {
    ASSERT(emitter < streak->m_emitters.size());
    return streak->m_emitters[emitter];
}

}  // namespace GrStreakDetail

HGrStreak GrStreakCreate(uint32_t matrixIndex) {
    ASSERT(PropIsInteractive());
    auto* effect = new GrStreakDetail::CGrStreak(matrixIndex);
    return reinterpret_cast<HGrStreak>(HandleCreate(effect, "HGrStreak", GR_KEY_GEOMETRY, nullptr, nullptr));
}

uint32_t GrStreakAddEmitter(HGrStreak effect, float lifeTime, float period, float textureScale,
                            uint32_t flags) {
    GrStreakDetail::CGrStreak* ptr = GrStreakDetail::FromHandle(effect);
    ASSERT(period > 0);
    ASSERT(lifeTime > 0);
    // One segment per period of a life, plus room for extras such as the head and the faded tail:
    // lifeTime 1 and period 0.25 give 7. It stays a double until it has passed the limit, since a
    // tiny period could overflow an integer.
    const double wanted = std::ceil(static_cast<double>(lifeTime) / period) + 3;
    if (wanted > GR_STREAK_MAX_SEGMENTS - ptr->m_ringSegments) {
        LogMsg(LOG_ERROR, "GrStreakAddEmitter(): %u segments do not fit beside the %u the effect holds",
               uint32_t(std::min(wanted, 4e9)), ptr->m_ringSegments);
        return GR_STREAK_INVALID_EMITTER;
    }
    auto* emitter = new GrStreakDetail::Emitter;
    emitter->period = period;
    emitter->lifeTime = lifeTime;
    emitter->textureScale = textureScale;
    emitter->flags = flags;
    emitter->ring.resize(static_cast<size_t>(wanted));
    ptr->m_ringSegments += static_cast<uint32_t>(wanted);
    ptr->m_emitters.push_back(emitter);
    return static_cast<uint32_t>(ptr->m_emitters.size() - 1);
}

void GrStreakUpdateEmitter(HGrStreak effect, uint32_t emitter, float dt, const Vec3& a, const Vec3& velocityA,
                           const Vec3& b, const Vec3& velocityB) {
    GrStreakDetail::CGrStreak* ptr = GrStreakDetail::FromHandle(effect);
    GrStreakDetail::Emitter* e = GrStreakDetail::EmitterOf(ptr, emitter);
    // Update changes the count by drops and expiry, so the old count is taken out before and the
    // new one added after.
    ptr->m_totalSegments -= e->count;
    e->Update(dt, a, velocityA, b, velocityB);
    ptr->m_totalSegments += e->count;
}

// The colour belongs to the emitter and is read at output, so segments already dropped change with
// it.
void GrStreakSetEmitterColor(HGrStreak effect, uint32_t emitter, uint32_t color) {
    GrStreakDetail::EmitterOf(GrStreakDetail::FromHandle(effect), emitter)->color = color;
}

void GrStreakUpdateBounds(HGrStreak effect) {
    GrStreakDetail::CGrStreak* ptr = GrStreakDetail::FromHandle(effect);
    // Without emitters there is no box: the bound stays as it was.
    if (ptr->m_emitters.empty())
        return;
    Vec3 lo{HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    // The boxes are those left by each emitter's latest update, so call this after the updates.
    for (const GrStreakDetail::Emitter* e : ptr->m_emitters) {
        lo = {std::min(lo.x, e->boxMin.x), std::min(lo.y, e->boxMin.y), std::min(lo.z, e->boxMin.z)};
        hi = {std::max(hi.x, e->boxMax.x), std::max(hi.y, e->boxMax.y), std::max(hi.z, e->boxMax.z)};
    }
    IGrDynasetSetBox(ptr, lo, hi);
}

void GrStreakClose(HGrStreak effect) {
    GrStreakDetail::FromHandle(effect);
    HandleClose(reinterpret_cast<HandleRec*>(effect));
}
