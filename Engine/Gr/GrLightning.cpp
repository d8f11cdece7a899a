// Lightning: bolts fired from sources at their periods towards random enabled targets, jagged by
// midpoint displacement, turned to face the viewer and coloured over their age.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace GrLightningDetail {

using GrEffectVec::Add;
using GrEffectVec::Cross;
using GrEffectVec::Dot;
using GrEffectVec::Mul;
using GrEffectVec::Sub;

// Target sets are passed around as 32-bit masks with one bit per target index, so this limit is
// the width of the mask.
constexpr uint32_t LIGHTNING_MAX_TARGETS = 32;
constexpr uint32_t LIGHTNING_MAX_RAMP = 16;

// A place where a bolt can begin or end. The distance from position is drawn from rangeMin to
// rangeMin + rangeSize, so a caller's range of {1, 3} is stored as 1 and 2.
struct Endpoint {
    Vec3 position;
    uint32_t shape;
    float rangeMin, rangeSize;
};
// The timer counts up, and a bolt is due each time it exceeds period. The targetMask here is
// combined with the mask given to Update, and a target must be in both.
struct Source {
    Endpoint ep;
    float timer;
    float period;
    uint32_t targetMask;
};
// Copied by value as bolts move within the list, so it has no destructor. The offsets buffer
// belongs to the bolt while it lives and goes to the pool when it expires.
struct Bolt {
    Vec3 start, end;
    float age, lifetime;
    std::vector<float>* offsets;  // numSegments + 2 (x, y) pairs
    float random;
    // Indices kept so that moving a source or target can carry along the bolts already attached to
    // it.
    uint32_t source, target;
};
// numSegments counts the inner points, so a bolt has numSegments + 1 straight pieces. The
// amplitude is relative to the bolt's length, while halfWidth and textureLength are distances.
struct Params {
    float lifetimeMin, lifetimeMax;
    uint32_t flags;
    float flickerRate;
    uint32_t numSegments;
    float scrollRate, textureLength, halfWidth, amplitude;
};

// Update ages bolts, drops expired ones and fires new ones. The count getters then size the
// buffers that OutputVertices fills, so the bolt list must not change between those calls. Bolt
// positions are stored in the effect's own space, and the turn towards the viewer is worked out
// afresh at each output.
class CGrLightning : public CGrDynasetBase {
public:
    CGrLightning(uint32_t matrixIndex, const Params& params) : CGrDynasetBase(matrixIndex), m_params(params) {
        // The colour list must never be empty, because OutputVertices clamps its index to size() -
        // 1.
        m_colors.push_back(0xFFFFFFFF);
        m_flickerTimer = params.flickerRate > 0 ? 1 / params.flickerRate : 0;
    }
    // An offsets buffer is held either by one live bolt or by the pool, never both, so each is
    // deleted once.
    ~CGrLightning() override {
        for (Bolt& bolt : m_bolts)
            delete bolt.offsets;
        for (std::vector<float>* buffer : m_bufferPool)
            delete buffer;
    }

    uint32_t GetFvf() const override { return GR_EFFECT_FVF; }
    // Each bolt has two tip triangles and two triangles between neighbouring pairs. With 3
    // segments that is 2 + 2 * 2 = 6 triangles, or 18 indices.
    uint32_t GetIndexCount() const override {
        return static_cast<uint32_t>(m_bolts.size()) * m_params.numSegments * 6;
    }
    // Two tips plus one pair per inner point: 8 vertices with 3 segments.
    uint32_t GetVertexCount() const override {
        return static_cast<uint32_t>(m_bolts.size()) * (m_params.numSegments + 1) * 2;
    }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                        uint32_t* transformed, uint32_t flags) override;

    Vec3 EndpointPoint(const Endpoint& ep, const Vec3& dir);
    void Jag(Bolt* bolt);
    void Subdivide(std::vector<float>& offsets, uint32_t first, uint32_t last);
    void Fire(uint32_t sourceIndex, uint32_t targetMask);
    uint32_t Update(float dt, uint32_t sourceMask, uint32_t targetMask);

    std::vector<Bolt> m_bolts;
    std::vector<uint32_t> m_colors;
    float m_flickerTimer;
    std::vector<std::vector<float>*> m_bufferPool;
    Params m_params;
    // Colour entries per unit of age. At 0 every age picks the first colour.
    float m_rampRate = 0;
    std::vector<Source> m_sources;
    std::vector<Endpoint> m_targets;
    // Texture shift shared by all bolts, redrawn at each flicker.
    float m_flicker = 0;
};

// Picks a random point around the endpoint. Only the hemisphere uses dir, which need not have unit
// length because just the sign of a dot product is taken.
Vec3 CGrLightning::EndpointPoint(const Endpoint& ep, const Vec3& dir) {
    switch (ep.shape) {
        case GR_LIGHTNING_SHAPE_RING: {
            const float theta = static_cast<float>(IGrEffectRand()) / GR_EFFECT_RAND_MAX * 2 * GR_EFFECT_PI;
            const float r = IGrEffectRandomIn(ep.rangeMin, ep.rangeSize);
            return Add(ep.position, {r * std::cos(theta), r * std::sin(theta), 0});
        }
        case GR_LIGHTNING_SHAPE_HEMISPHERE: {
            Vec3 v = IGrEffectRandomVector(ep.rangeMin, ep.rangeSize);
            // Flipping a vector that points away from dir keeps its length and moves it to the
            // half that faces the other end of the bolt.
            if (Dot(v, dir) < 0)
                v = Mul(v, -1);
            return Add(ep.position, v);
        }
        case GR_LIGHTNING_SHAPE_BALL:
            return Add(ep.position, IGrEffectRandomVector(ep.rangeMin, ep.rangeSize));
        default:
            ASSERT_NO_CASE(ep.shape);
    }
}

// Fills the pairs strictly between first and last, whose own values must already be set. It
// recurses into the left half and loops on for the right. With 3 segments the range 0 to 4 sets
// point 2 with a spread of 4/3 of the amplitude, then points 1 and 3 with 2/3.
void CGrLightning::Subdivide(std::vector<float>& offsets, uint32_t first, uint32_t last) {
    const float n = static_cast<float>(m_params.numSegments);
    while (last - first >= 2) {
        const uint32_t k = last - first;
        const uint32_t m = first + k / 2;
        const float r1 = static_cast<float>(IGrEffectRand()), r2 = static_cast<float>(IGrEffectRand());
        const float spread = static_cast<float>(k) / n * m_params.amplitude;
        offsets[2 * m] =
            (offsets[2 * first] + offsets[2 * last]) * 0.5f + (r2 * GR_EFFECT_TWO_OVER_RAND_MAX - 1) * spread;
        offsets[2 * m + 1] = (offsets[2 * first + 1] + offsets[2 * last + 1]) * 0.5f +
                             (r1 * GR_EFFECT_TWO_OVER_RAND_MAX - 1) * spread;
        Subdivide(offsets, first, m);
        first = m;
    }
}

// Gives the bolt a new shape without moving its ends. The end pairs are zeroed first because
// Subdivide averages from them and a pooled buffer still holds its former values.
void CGrLightning::Jag(Bolt* bolt) {
    std::vector<float>& offsets = *bolt->offsets;
    const uint32_t last = m_params.numSegments + 1;
    offsets[0] = offsets[1] = 0;
    offsets[2 * last] = offsets[2 * last + 1] = 0;
    Subdivide(offsets, 0, last);
    bolt->random = static_cast<float>(IGrEffectRand()) / GR_EFFECT_RAND_MAX;
}

// Adds one bolt from the source to a random target allowed by both masks. When no target is
// allowed or the vertex limit is reached, nothing is added, and the period that Update has already
// taken off the timer is not given back.
void CGrLightning::Fire(uint32_t sourceIndex, uint32_t targetMask) {
    Source& source = m_sources[sourceIndex];
    uint32_t eligible = targetMask & source.targetMask;
    if (!eligible)
        return;
    // 16-bit indices must reach every vertex of every bolt.
    if ((m_bolts.size() + 1) * (m_params.numSegments + 1) * 2 > GR_LIGHTNING_MAX_VERTICES)
        return;
    // Chooses among the set bits by dropping the lowest k of them. With eligible 10110 in binary
    // and k = 1, 10100 remains and target 2 is taken. The early return above keeps the divisor
    // from being 0.
    const uint32_t k = IGrEffectRand() % static_cast<uint32_t>(std::popcount(eligible));
    for (uint32_t i = 0; i < k; ++i)
        eligible &= eligible - 1;
    const uint32_t target = static_cast<uint32_t>(std::countr_zero(eligible));
    ASSERT(m_params.lifetimeMin <= m_params.lifetimeMax);
    Bolt bolt{};
    bolt.source = sourceIndex;
    bolt.target = target;
    bolt.lifetime = IGrEffectRandomIn(m_params.lifetimeMin, m_params.lifetimeMax - m_params.lifetimeMin);
    // Points from source to target. The target receives the reverse, so two hemispheres open
    // towards each other.
    const Vec3 v = Sub(m_targets[target].position, source.ep.position);
    bolt.end = EndpointPoint(m_targets[target], Mul(v, -1));
    bolt.start = EndpointPoint(source.ep, v);
    // Pooled buffers fit as they are, since they were all sized from this effect's numSegments.
    if (!m_bufferPool.empty()) {
        bolt.offsets = m_bufferPool.back();
        m_bufferPool.pop_back();
    } else {
        bolt.offsets = new std::vector<float>((m_params.numSegments + 2) * 2);
    }
    // Must come before the push, which copies the bolt together with the random value set here.
    Jag(&bolt);
    m_bolts.push_back(bolt);
}

// Expired bolts go first, so their buffers can serve the bolts fired later in the same step, and a
// new bolt starts at age 0. Returns 1 while any bolt is alive, else 0.
uint32_t CGrLightning::Update(float dt, uint32_t sourceMask, uint32_t targetMask) {
    // Limits how far one long step can age the bolts and how many periods the sources catch up on.
    dt = std::min(dt, 1.0f);
    Vec3 lo{HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (size_t i = 0; i < m_bolts.size();) {
        Bolt& bolt = m_bolts[i];
        bolt.age += dt;
        if (bolt.age > bolt.lifetime) {
            // The buffer is saved before the last bolt overwrites this slot. The index stays put
            // so that the bolt moved in is aged as well, and the order of bolts is not kept.
            m_bufferPool.push_back(bolt.offsets);
            bolt = m_bolts.back();
            m_bolts.pop_back();
            continue;
        }
        for (const Vec3& p : {bolt.start, bolt.end}) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        ++i;
    }
    // Without bolts the box is still inverted and infinite, so the previous bound is left alone.
    if (!m_bolts.empty())
        GrBoundFromBox(&m_bound, lo, hi);
    m_flickerTimer -= dt;
    // The timer restarts at a full interval, so a step flickers at most once however long it was.
    // A rate of 0 never gets here, which also protects the division.
    if (m_flickerTimer <= 0 && m_params.flickerRate > 0) {
        m_flicker = static_cast<float>(IGrEffectRand()) * GR_EFFECT_TWO_OVER_RAND_MAX - 1;
        m_flickerTimer = 1 / m_params.flickerRate;
        for (Bolt& bolt : m_bolts)
            Jag(&bolt);
    }
    // Builds a mask of the indices that exist, 111 in binary for a count of 3. The case of 32 or
    // more is separate because shifting a 32-bit value by 32 is undefined. Clearing the other bits
    // keeps the source and target lookups in range.
    auto existing = [](size_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; };
    sourceMask &= existing(m_sources.size());
    targetMask &= existing(m_targets.size());
    for (uint32_t s = 0; s < 32; ++s) {
        if (!(sourceMask & (1u << s)))
            continue;
        Source& source = m_sources[s];
        source.timer += dt;
        // A NaN timer would fail every comparison from then on and silence the source for good.
        if (!std::isfinite(source.timer))
            source.timer = 0;
        uint32_t fired = 0;
        // Fires once per elapsed period and keeps the remainder: a period of 0.1 and a timer of
        // 0.25 give two bolts and leave about 0.05.
        while (source.period < source.timer) {
            if (++fired > GR_LIGHTNING_MAX_FIRES_PER_STEP) {
                // Past the limit the remaining whole periods are dropped and only the phase within
                // a period is kept, so the backlog does not carry over to the next step.
                source.timer = std::fmod(source.timer, source.period);
                break;
            }
            source.timer -= source.period;
            Fire(s, targetMask);
        }
    }
    return m_bolts.empty() ? 0 : 1;
}

// Writes each bolt as a ribbon: the start point, a pair of edge vertices per inner point, then the
// end point. The counts must be those the getters return for the current bolts.
void CGrLightning::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                  uint32_t indexCount, uint16_t* indices, const GrMatrix* matrices,
                                  const GrMatrix* view, uint32_t* transformed, uint32_t flags) {
    ASSERT(vertexFvf == GR_EFFECT_FVF);
    const uint32_t n = m_params.numSegments;
    ASSERT(vertexCount == m_bolts.size() * (n * 2 + 2));
    ASSERT(indexCount == m_bolts.size() * ((n - 1) * 6 + 6));
    *transformed = 0;
    Vec3 eyeView, eye;
    // The view's origin is taken back through the view and then through the effect's matrix,
    // giving the eye in the space where the bolts are stored.
    GrMatrixInverseTransformPoint(*view, &eyeView, {0, 0, 0});
    GrMatrixInverseTransformPoint(matrices[0], &eye, eyeView);

    uint8_t* pv = static_cast<uint8_t*>(vertices);
    uint16_t* pi = indices;
    auto put = [&pv](const Vec3& p, uint32_t color, float u, float v) {
        IGrEffectPutVertex(&pv, p, color, u, v);
    };
    uint32_t b = 0;
    for (const Bolt& bolt : m_bolts) {
        const Vec3 d = Sub(bolt.end, bolt.start);
        const float length = std::sqrt(Dot(d, d));
        // A bolt between coinciding points has no direction; it is drawn as a point, not as NaN.
        const Vec3 dir = length > 0 ? Mul(d, 1 / length) : Vec3{0, 0, 0};
        // Perpendicular to both the bolt and the line to the eye, so widening along it shows the
        // ribbon's flat side to the viewer. It is zero when the eye lies on the bolt's line, and
        // the ribbon then has no width.
        Vec3 w = Cross(Sub(eye, bolt.start), dir);
        float len2 = Dot(w, w);
        if (len2 > 0) {
            MathFastInvSqrt(&len2);
            w = Mul(w, len2);
        }
        // p and q are perpendicular to the bolt and to each other, and carry the two jag offsets.
        // For a bolt along x they are (0, -1, 0) and (0, 0, -1).
        const Vec3 p{dir.y, -dir.x, 0};
        const Vec3 q = Cross(dir, p);
        float u0 = 0;
        // Taking the remainder first drops whole texture repeats and keeps u small. An age of 1.3
        // at rate 2 gives -0.3 * 2 = -0.6 rather than -2.6, which differs by two full repeats.
        if (m_params.scrollRate != 0)
            u0 = std::fmod(-bolt.age, 1 / m_params.scrollRate) * m_params.scrollRate;
        u0 += m_flicker;
        if (m_params.flags & GR_LIGHTNING_RANDOM_OFFSET)
            u0 += bolt.random;
        const uint32_t index = static_cast<uint32_t>(std::lround(bolt.age * m_rampRate));
        const uint32_t color = IGrEffectColor(m_colors[std::min<size_t>(index, m_colors.size() - 1)], flags);
        put(bolt.start, color, u0, 0.5f);
        const std::vector<float>& offsets = *bolt.offsets;
        for (uint32_t i = 1; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n + 1);
            // Offsets are scaled by the bolt's length, so long and short bolts look equally
            // jagged.
            const Vec3 c = Add(Add(bolt.start, Mul(dir, t * length)),
                               Mul(Add(Mul(q, offsets[2 * i]), Mul(p, offsets[2 * i + 1])), length));
            // u follows the straight distance from the start, not the jagged path, so it meets the
            // end vertex's value evenly.
            const float u =
                u0 + static_cast<float>(i) * (length / static_cast<float>(n + 1)) / m_params.textureLength;
            put(Add(c, Mul(w, m_params.halfWidth)), color, u, 0);
            put(Sub(c, Mul(w, m_params.halfWidth)), color, u, 1);
        }
        put(bolt.end, color, u0 + length / m_params.textureLength, 0.5f);
        auto tri = [&pi](uint32_t a, uint32_t c, uint32_t e) {
            *pi++ = static_cast<uint16_t>(a);
            *pi++ = static_cast<uint16_t>(c);
            *pi++ = static_cast<uint16_t>(e);
        };
        // The start vertex closes the ribbon against the first pair, b + 1 and b + 2.
        tri(b, b + 2, b + 1);
        // Joins each pair to the next with two triangles. With a single inner point there are
        // none, and the two tips meet at the one pair.
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const uint32_t qi = b + 1 + 2 * j;
            tri(qi, qi + 1, qi + 2);
            tri(qi + 1, qi + 3, qi + 2);
        }
        // The last pair and the end vertex. With 3 segments and b = 0 these are 5, 6 and 7.
        tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
        b += 2 * n + 2;
    }
    ASSERT(pv == static_cast<uint8_t*>(vertices) + size_t(vertexCount) * GR_EFFECT_STRIDE);
    ASSERT(pi == indices + indexCount);
}

CGrLightning* FromHandle(HGrLightning effect) {
    return static_cast<CGrLightning*>(IGrIdFromHandle(effect, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

}  // namespace GrLightningDetail

// lifetime holds the shortest and longest life of a bolt, in that order, and Fire asserts it. The
// effect starts without sources or targets and with a plain white colour.
HGrLightning GrLightningCreate(uint32_t matrixIndex, const float lifetime[2], float flickerRate,
                               uint32_t numSegments, float scrollRate, float textureLength, float halfWidth,
                               float amplitude, uint32_t flags) {
    ASSERT(PropIsInteractive());
    // At least one inner point: with none the index writer would write past an empty buffer.
    const GrLightningDetail::Params params{
        lifetime[0], lifetime[1],   flags,     flickerRate, std::max(numSegments, 1u),
        scrollRate,  textureLength, halfWidth, amplitude};
    auto* effect = new GrLightningDetail::CGrLightning(matrixIndex, params);
    return reinterpret_cast<HGrLightning>(
        HandleCreate(effect, "HGrLightning", GR_KEY_GEOMETRY, nullptr, nullptr));
}

// Returns the source's index, which GrLightningSetSource takes and which is also its bit in the
// sourceMask of an update.
uint32_t GrLightningAddSource(HGrLightning effect, uint32_t shape, float period, const float range[2],
                              const Vec3& position, uint32_t targetMask) {
    GrLightningDetail::CGrLightning* ptr = GrLightningDetail::FromHandle(effect);
    GrLightningDetail::Source source{};
    source.ep = {position, shape, range[0], range[1] - range[0]};
    source.period = std::max(period, GR_LIGHTNING_MIN_PERIOD);
    // A random starting phase keeps sources added together from firing in step. It needs the
    // clamped period, so it comes after it.
    source.timer = source.period * static_cast<float>(IGrEffectRand()) / GR_EFFECT_RAND_MAX;
    source.targetMask = targetMask;
    ptr->m_sources.push_back(source);
    return static_cast<uint32_t>(ptr->m_sources.size() - 1);
}

// Targets are numbered in the order they are added, from 0, and that number is the target's bit in
// the target masks.
void GrLightningAddTarget(HGrLightning effect, uint32_t shape, const float range[2], const Vec3& position) {
    GrLightningDetail::CGrLightning* ptr = GrLightningDetail::FromHandle(effect);
    ASSERT(ptr->m_targets.size() < GrLightningDetail::LIGHTNING_MAX_TARGETS);
    ptr->m_targets.push_back({position, shape, range[0], range[1] - range[0]});
}

// Shape, range, period and mask affect only later bolts, while a change of position also shifts
// the start of the live ones. The timer keeps its value, so a shorter period can make bolts due at
// the next update.
void GrLightningSetSource(HGrLightning effect, uint32_t index, uint32_t shape, float period,
                          const float range[2], const Vec3& position, uint32_t targetMask) {
    GrLightningDetail::CGrLightning* ptr = GrLightningDetail::FromHandle(effect);
    ASSERT(index < ptr->m_sources.size());
    GrLightningDetail::Source& source = ptr->m_sources[index];
    source.ep.shape = shape;
    source.ep.rangeMin = range[0];
    source.ep.rangeSize = range[1] - range[0];
    // Clamped as when added: a period of 0 would fire without end.
    source.period = std::max(period, GR_LIGHTNING_MIN_PERIOD);
    source.targetMask = targetMask;
    // Taken before the position is overwritten. Live bolts move by the difference and so keep the
    // random start point they drew.
    const Vec3 delta = GrLightningDetail::Sub(position, source.ep.position);
    source.ep.position = position;
    for (GrLightningDetail::Bolt& bolt : ptr->m_bolts)
        if (bolt.source == index)
            bolt.start = GrLightningDetail::Add(bolt.start, delta);
}

// The counterpart of GrLightningSetSource: live bolts on this target have their ends shifted by
// the same distance, and the new shape and range apply to later bolts.
void GrLightningSetTarget(HGrLightning effect, uint32_t index, uint32_t shape, const float range[2],
                          const Vec3& position) {
    GrLightningDetail::CGrLightning* ptr = GrLightningDetail::FromHandle(effect);
    ASSERT(index < ptr->m_targets.size());
    GrLightningDetail::Endpoint& target = ptr->m_targets[index];
    target.shape = shape;
    target.rangeMin = range[0];
    target.rangeSize = range[1] - range[0];
    const Vec3 delta = GrLightningDetail::Sub(position, target.position);
    target.position = position;
    for (GrLightningDetail::Bolt& bolt : ptr->m_bolts)
        if (bolt.target == index)
            bolt.end = GrLightningDetail::Add(bolt.end, delta);
}

// Resamples the keys into evenly spaced colours over the longest lifetime, so drawing only needs a
// multiplication and a lookup. colors[0] is read even when keyCount is 0.
void GrLightningSetColorRamp(HGrLightning effect, uint32_t keyCount, const float* times,
                             const uint32_t* colors) {
    GrLightningDetail::CGrLightning* ptr = GrLightningDetail::FromHandle(effect);
    if (keyCount <= 1) {
        ptr->m_colors.assign(1, colors[0]);
        ptr->m_rampRate = 0;
        return;
    }
    const float lifeMax = ptr->m_params.lifetimeMax;
    // One entry per sixtieth of a time unit plus one, up to the limit. A longest life of 0.5 would
    // give 31 and is cut to 16, so the rate is 15 / 0.5 = 30 and age 0.5 lands on the last entry,
    // 15.
    const uint32_t count =
        std::min(static_cast<uint32_t>(std::floor(lifeMax * 60)) + 1, GrLightningDetail::LIGHTNING_MAX_RAMP);
    ptr->m_rampRate = count > 1 ? static_cast<float>(count - 1) / lifeMax : 0;
    ptr->m_colors.resize(count);
    if (count > 1)
        IGrEffectSampleColors(keyCount, times, colors, count, ptr->m_rampRate, ptr->m_colors.data());
    else
        ptr->m_colors[0] = colors[0];
}

uint32_t GrLightningUpdate(HGrLightning effect, float dt, uint32_t sourceMask, uint32_t targetMask) {
    return GrLightningDetail::FromHandle(effect)->Update(dt, sourceMask, targetMask);
}

void GrLightningClose(HGrLightning effect) {
    GrLightningDetail::FromHandle(effect);
    HandleClose(reinterpret_cast<HandleRec*>(effect));
}
