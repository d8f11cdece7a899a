// Particle clouds: emitters release particles along the path of their placement, the particles move
// under force, acceleration and drag, meet planar obstacles, age and die; fills turn them into
// camera-facing or flat quads, or single triangles, coloured and sized by ramps over their age.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace GrCloudDetail {

using GrEffectVec::Add;
using GrEffectVec::Dot;
using GrEffectVec::Mul;
using GrEffectVec::Sub;

// Limit on what one emitter may ask for in Reserve. It bounds the memory set aside, not the number
// of particles, as the list can still grow past it.
constexpr uint32_t CLOUD_MAX_RESERVE = 128;
// Longest table that a colour or scale ramp is sampled into; RampCount applies it.
constexpr uint32_t CLOUD_MAX_RAMP = 256;
constexpr uint32_t CLOUD_PERF_PARTICLES = 9;
// Limit for each box coordinate and for the padding. Beyond it Update clears the bound instead of
// storing a huge one.
constexpr float CLOUD_BOX_LIMIT = 1000000.0f;
// A fill sorts the particles when at least one of these three bits is set in its flags.
constexpr uint32_t CLOUD_SORT_FLAGS = 0xE0000;

// Takes the line as an argument so that the report points at the failing check and not at this
// helper.
void Require(bool ok, const char* text, int line) {
    if (!ok)
        AssertFailed(text, __FILE__, line);
}

// Kept as minimum and extent, the form the random helpers take, so limits of 2 and 5 become 2 and
// 3.
struct Range {
    float min, size;
};
Range MakeRange(const float r[2]) {
    Require(r[0] <= r[1], "range.min <= range.max", __LINE__);
    return {r[0], r[1] - r[0]};
}
// An exact comparison, used to skip an effect entirely. The random numbers it would have drawn are
// skipped too, so turning one on changes the sequence for the values drawn after it.
bool IsZero(const Range& r) {
    return r.min == 0 && r.size == 0;
}

// The previous position and velocity give the start of the path along which the next particles are
// released. The model pointer owns a reference, which RemoveEmitters or a replacement gives back.
struct Emitter {
    uint32_t shape;
    float timer, period;
    Range size;
    Vec3 velocity;
    Range inherit, radial, random, particleMass;
    Vec3 prevPosition{0, 0, 0}, prevVelocity{0, 0, 0};
    CGrModel* model = nullptr;
    std::vector<uint32_t> submodels;
    GrMatrix matrix;
};
// The acceleration is worked out once at birth from force, mass and the cloud's own acceleration.
// The variant, 0 to 15, selects the rotation of a flat quad.
struct Particle {
    Vec3 position, velocity, acceleration;
    float invMass, age, lifetime;
    uint32_t variant;
};
// The plane is a normal and an offset, with particles held on its positive side. The normal must
// have length 1 for the reflection in Collide to be right. The factor is the share of velocity
// lost on contact: 0.25 keeps three quarters.
struct Obstacle {
    float plane[4];
    uint32_t type;
    float factor;
};
struct Flipbook {
    uint32_t cellsX, cellsY, start, count;
    float fps;
    std::vector<float> frames;  // eight floats (four u, v corners) per frame
};
// A position and normal (format 5), the list shape-2 emitters release from.
struct ModelVertex {
    // GrFvfConvert writes straight into an array of these, so the members must stay in this order
    // without additions.
    Vec3 p, n;
};

// A signed distance if the normal has length 1, positive in front of the plane.
float PlaneDot(const float plane[4], const Vec3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}
// Emitters spread their particles along the rows of their matrix, whereas the position sits in the
// last column, read by Translation.
Vec3 Row(const GrMatrix& m, uint32_t r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}
Vec3 Translation(const GrMatrix& m) {
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}
void Extend(Vec3* lo, Vec3* hi, const Vec3& p) {
    *lo = {std::min(lo->x, p.x), std::min(lo->y, p.y), std::min(lo->z, p.z)};
    *hi = {std::max(hi->x, p.x), std::max(hi->y, p.y), std::max(hi->z, p.z)};
}

// Update moves, removes and releases particles, and OutputVertices turns the list into geometry.
// The order of the list has no meaning: removal moves the last particle into the gap, and a fill
// may sort the list by depth.
class CGrCloud : public CGrDynasetBase {
public:
    // The colour table starts with one white entry and is never emptied, which RampEntry relies on
    // when it subtracts 1 from the size.
    CGrCloud(uint32_t matrixIndex) : CGrDynasetBase(matrixIndex) { m_colorTable.push_back(0xFFFFFFFF); }
    // Gives back the references taken on emitter models and on the rebirth cloud; the flipbook
    // belongs to this cloud alone.
    ~CGrCloud() override {
        RemoveEmitters();
        if (m_rebirthCloud)
            m_rebirthCloud->Release();
        delete m_flipbook;
    }

    uint32_t GetFvf() const override { return GR_EFFECT_FVF; }
    // Ten particles make 40 vertices and 60 indices as quads, or 30 vertices without indices as
    // triangles. These counts follow the list, so a fill must use counts taken after the latest
    // Update.
    uint32_t GetIndexCount() const override {
        return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * static_cast<uint32_t>(m_particles.size()) : 0;
    }
    uint32_t GetVertexCount() const override {
        return static_cast<uint32_t>(m_particles.size()) * ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3);
    }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                        uint32_t* transformed, uint32_t flags) override;

    void Reserve();
    void RemoveEmitters();
    bool Collide(Particle* p, const Vec3& q, Vec3 w, float dt);
    void Move(float dt, size_t first, Vec3* lo, Vec3* hi);
    void RunEmitter(Emitter& e, float dt, Vec3* lo, Vec3* hi);
    void LoadModelVertices(const Emitter& e, std::vector<ModelVertex>* list);
    uint32_t Update(float dt, uint32_t emitterCount, const uint32_t* enabled);
    uint32_t RampCount() const;
    uint32_t RampEntry(float age) const;

    // Becomes 1 at the first Update. Until then, setting an emitter's transform also sets where
    // its path begins.
    uint32_t m_updated = 0;
    Vec3 m_force{}, m_acceleration{};
    // Share of the velocity lost per unit of time, applied in Move as part of the acceleration.
    float m_drag = 0;
    Range m_lifetime{};
    uint32_t m_rebirthProbability = 0;
    CGrCloud* m_rebirthCloud = nullptr;
    uint32_t m_flags = 0;
    Flipbook* m_flipbook = nullptr;
    std::vector<Emitter> m_emitters;
    std::vector<Particle> m_particles;
    std::vector<Obstacle> m_obstacles;
    // The colour and scale tables are both indexed by RampEntry with one rate, so when a scale
    // table exists the colour table has to have the same length.
    std::vector<uint32_t> m_colorTable;
    std::vector<float> m_scaleTable;
    // The size of all particles when there is no scale table, otherwise the largest key of the
    // ramp. Update uses it in both cases to pad the bound.
    float m_scale = 0;
    // Table entries per unit of age; 0 keeps all particles on the first entry.
    float m_rampRate = 0;
};

void CGrCloud::Reserve() {
    const float life = m_lifetime.min + m_lifetime.size;
    size_t want = m_particles.size();
    for (const Emitter& e : m_emitters) {
        const float n = std::trunc(life / e.period) + 1;
        // Compared as a float before the conversion, since a very large quotient would not fit an
        // integer.
        want += n >= static_cast<float>(CLOUD_MAX_RESERVE) ? CLOUD_MAX_RESERVE : static_cast<uint32_t>(n);
    }
    if (want > m_particles.capacity())
        m_particles.reserve(want);
}

// Living particles are untouched and go on moving until they age out.
void CGrCloud::RemoveEmitters() {
    for (Emitter& e : m_emitters)
        if (e.model)
            e.model->Release();
    m_emitters.clear();
}

// True when the particle is to be removed. q and w are its position and velocity before the move.
bool CGrCloud::Collide(Particle* p, const Vec3& q, Vec3 w, float dt) {
    // Obstacles are handled in list order, and each works on the position and velocity the ones
    // before it left behind.
    for (const Obstacle& o : m_obstacles) {
        const float dNew = PlaneDot(o.plane, p->position);
        if (dNew > 0)
            continue;
        const float dOld = PlaneDot(o.plane, q);
        // Only a crossing from front to back within this move counts. A particle that was already
        // behind or on the plane passes this obstacle freely.
        if (dOld <= 0)
            continue;
        if (o.type == GR_CLOUD_OBSTACLE_KILL)
            return true;
        // Share of the move done before contact: from 3 in front to 1 behind gives 3 / 4 = 0.75.
        // Position and velocity are then blended back to that moment.
        const float f = dOld / (dOld - dNew);
        p->position = Add(Mul(p->position, f), Mul(q, 1 - f));
        p->velocity = Add(Mul(p->velocity, f), Mul(w, 1 - f));
        const Vec3 n{o.plane[0], o.plane[1], o.plane[2]};
        // Takes away k times the part along the normal: 1 leaves only the sliding part, 2 mirrors
        // the vector.
        auto flatten = [&n](Vec3* x, float k) { *x = Sub(*x, Mul(n, k * Dot(n, *x))); };
        if (PlaneDot(o.plane, Add(p->position, p->velocity)) > 0) {
            flatten(&p->velocity, 1);
            flatten(&p->acceleration, 1);
            flatten(&w, 1);
        }
        switch (o.type) {
            case GR_CLOUD_OBSTACLE_BOUNCE:
                // For a floor with normal (0, 1, 0), a velocity of (1, -2, 0) becomes (1, 2, 0).
                flatten(&p->velocity, 2);
                flatten(&w, 2);
                break;
            case GR_CLOUD_OBSTACLE_DAMP:
                break;
            case GR_CLOUD_OBSTACLE_STICK:
                // With neither velocity nor acceleration the particle stays at the point of
                // contact until it ages out. The continue goes on with the next obstacle and skips
                // the rest of the move below.
                p->velocity = p->acceleration = w = {0, 0, 0};
                continue;
            default:
                AssertFailed("No valid case for switch variable 'obstacle->type'", __FILE__, __LINE__);
        }
        // Spends the time left after contact at the reduced velocity. With f = 0.75, a factor of
        // 0.2 and dt = 0.1, the particle travels 0.8 * 0.1 * 0.25 = 0.02 times its velocity.
        p->position = Add(p->position, Mul(p->velocity, (1 - o.factor) * dt * (1 - f)));
        p->velocity = Mul(p->velocity, 1 - o.factor);
        // The velocity before the move is reduced as well, because the next obstacle blends with
        // it.
        w = Mul(w, 1 - o.factor);
    }
    return false;
}

// Ages and moves the particles from index first to the end, and widens the box by those that
// survive. Update passes 0 for the whole list; RunEmitter passes the index of the particle it just
// added.
void CGrCloud::Move(float dt, size_t first, Vec3* lo, Vec3* hi) {
    // Going backwards makes removal by swapping work: the last particle, which fills the gap, has
    // already been moved or is the one being removed.
    for (size_t i = m_particles.size(); i-- > first;) {
        Particle& p = m_particles[i];
        p.age += dt;
        // A particle whose age equals its lifetime exactly still lives through this step.
        bool remove = p.lifetime < p.age;
        if (!remove) {
            const Vec3 q = p.position, w = p.velocity;
            // Drag acts on the velocity from before the step. Adding half of dv to the position is
            // exact for constant acceleration: 10 over 0.1 from rest gives dv = 1 and a movement
            // of 0.05.
            const Vec3 dv = Mul(Sub(p.acceleration, Mul(p.velocity, m_drag)), dt);
            p.position = Add(p.position, Mul(Add(p.velocity, Mul(dv, 0.5f)), dt));
            p.velocity = Add(p.velocity, dv);
            if (!m_obstacles.empty())
                remove = Collide(&p, q, w, dt);
        }
        if (remove) {
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        Extend(lo, hi, p.position);
    }
}

// Picks one of the emitter's submodels at random, so all particles released in one step share it.
// On a bad index or missing geometry the list stays empty, and RunEmitter uses the emitter's path
// instead. The caller must make sure that submodels is not empty, as its size is a divisor.
void CGrCloud::LoadModelVertices(const Emitter& e, std::vector<ModelVertex>* list) {
    const uint32_t s = e.submodels[IGrEffectRand() % e.submodels.size()];
    if (s >= e.model->m_submodel.Count())
        return;
    const GrSubmodel& sub = e.model->m_submodel[s];
    if (!sub.geoset || !sub.geoset->m_data)
        return;
    uint32_t matrixCount = 0;
    const GrMatrix* matrices = IGrModelGetGroupMatrices(e.model, s, &matrixCount);
    const CGrGeosetData& data = *sub.geoset->m_data;
    const uint32_t count = data.m_vertexCountInUse;
    if (!matrices || !count)
        return;
    list->resize(count);
    // The submodel's matrices are passed along so that the points follow the model's current pose.
    GrFvfConvert(list->data(), 5, data.m_vertices, data.m_vertexFvf, count, matrices);
}

// Releases the particles due in this step, each at its own moment, so that a fast emitter leaves
// an even trail and not one clump per step. dt must not be 0, which Update makes sure of.
void CGrCloud::RunEmitter(Emitter& e, float dt, Vec3* lo, Vec3* hi) {
    // Nothing is due yet, so only the time is added up. The previous position is left alone, and
    // the next release still starts its path where the last one ended.
    if (e.timer + dt < e.period) {
        e.timer += dt;
        return;
    }
    const Vec3 p1 = Translation(e.matrix);
    const Vec3 v1 = Mul(Sub(p1, e.prevPosition), 1 / dt);
    std::vector<ModelVertex> modelVertices;
    if (e.shape == GR_CLOUD_SHAPE_MODEL && e.model && !e.submodels.empty())
        LoadModelVertices(e, &modelVertices);
    const Vec3 p0 = e.prevPosition, t0 = Mul(e.prevVelocity, dt), t1 = Mul(v1, dt);
    // Coefficients of a cubic from the previous position to the present one whose end slopes are
    // the two velocities. The path therefore bends smoothly from step to step: point(0) is p0 and
    // point(1) is p1, while tangent(0) is t0 and tangent(1) is t1.
    const Vec3 ca = Add(Sub(Mul(p0, 2), Mul(p1, 2)), Add(t0, t1));
    const Vec3 cb = Sub(Sub(Sub(Mul(p1, 3), Mul(p0, 3)), Mul(t0, 2)), t1);
    auto point = [&](float u) { return Add(Mul(Add(Mul(Add(Mul(ca, u), cb), u), t0), u), p0); };
    auto tangent = [&](float u) { return Add(Mul(Add(Mul(ca, 3 * u), Mul(cb, 2)), u), t0); };

    e.timer += dt;
    const float lifeMax = m_lifetime.min + m_lifetime.size;
    // After a long pause, particles that would be dead already are skipped. With 10 on the timer,
    // a longest life of 2 and a period of 0.5, 16 periods are taken off and 2 remain. Removing
    // whole periods keeps the rhythm.
    if (e.timer > lifeMax)
        e.timer -= std::nearbyint((e.timer - lifeMax) / e.period) * e.period;
    const Vec3 row0 = Row(e.matrix, 0), row1 = Row(e.matrix, 1);
    uint32_t emissions = 0;
    while (e.timer >= e.period) {
        if (++emissions > GR_CLOUD_MAX_EMISSIONS_PER_STEP) {
            // The rest of this step's particles are dropped, so that the step always ends.
            e.timer = std::fmod(e.timer, e.period);
            break;
        }
        e.timer -= e.period;
        // Quads use 16-bit indices with four vertices per particle, so their number is capped. The
        // period has been taken off the timer before this, so the loop still ends.
        if ((m_flags & GR_CLOUD_QUAD_GEOMETRY) && m_particles.size() >= GR_CLOUD_MAX_QUAD_PARTICLES)
            continue;
        // What is left on the timer is the time since this release. With dt = 0.1 and 0.025 left,
        // the particle starts at 0.75 of the path.
        const float u = (dt - e.timer) / dt;
        Particle p{};
        Vec3 o{0, 0, 0};
        const bool sized = !IsZero(e.size);
        switch (e.shape) {
            case GR_CLOUD_SHAPE_RING:
                p.position = point(u);
                if (sized) {
                    const float theta =
                        static_cast<float>(IGrEffectRand()) / GR_EFFECT_RAND_MAX * 2 * GR_EFFECT_PI;
                    const float r = IGrEffectRandomIn(e.size.min, e.size.size);
                    // The offset lies in the plane of the emitter's first two rows, at a distance
                    // drawn from the size range, so a minimum above 0 leaves a hole in the middle.
                    // It also sets the direction of the radial velocity further down.
                    o = Add(Mul(row0, r * std::cos(theta)), Mul(row1, r * std::sin(theta)));
                }
                break;
            case GR_CLOUD_SHAPE_LINE:
                p.position = point(u);
                if (sized)
                    o = Mul(row0, IGrEffectRandomIn(e.size.min, e.size.size));
                break;
            case GR_CLOUD_SHAPE_MODEL:
                if (!modelVertices.empty()) {
                    // The start is a random vertex instead of a point on the path. An offset
                    // pointing against that vertex's normal is reversed, so particles appear on
                    // the outer side.
                    const ModelVertex& mv = modelVertices[IGrEffectRand() % modelVertices.size()];
                    p.position = mv.p;
                    if (sized) {
                        o = IGrEffectRandomVector(e.size.min, e.size.size);
                        if (Dot(o, mv.n) < 0)
                            o = Mul(o, -1);
                    }
                } else {
                    p.position = point(u);
                }
                break;
            case GR_CLOUD_SHAPE_RECT:
                p.position = point(u);
                if (sized) {
                    const float x = (static_cast<float>(IGrEffectRand()) / GR_EFFECT_RAND_MAX - 0.5f) * 2;
                    const float y = (static_cast<float>(IGrEffectRand()) / GR_EFFECT_RAND_MAX - 0.5f) * 2;
                    // The two limits of the size serve as half extents here, not as a random
                    // range: limits of 1 and 3 spread particles up to 3 along the first row and up
                    // to 1 along the second.
                    o = Add(Mul(row0, x * (e.size.min + e.size.size)), Mul(row1, y * e.size.min));
                }
                break;
            case GR_CLOUD_SHAPE_BALL:
                p.position = point(u);
                if (sized)
                    o = IGrEffectRandomVector(e.size.min, e.size.size);
                break;
            default:
                AssertFailed("No valid case for switch variable 'emitter->shape'", __FILE__, __LINE__);
        }
        p.position = Add(p.position, o);
        p.velocity = e.velocity;
        // The tangent covers one whole step, so dividing by dt turns it into a velocity. A value
        // of 0.5 passes on half of the emitter's own speed at the moment of release.
        if (!IsZero(e.inherit))
            p.velocity =
                Add(p.velocity, Mul(tangent(u), IGrEffectRandomIn(e.inherit.min, e.inherit.size) / dt));
        // The speed grows with the distance from the release point: an offset of length 2 and a
        // value of 3 add a speed of 6. Without a size the offset is 0 and nothing is added.
        if (!IsZero(e.radial))
            p.velocity = Add(p.velocity, Mul(o, IGrEffectRandomIn(e.radial.min, e.radial.size)));
        if (!IsZero(e.random))
            p.velocity = Add(p.velocity, IGrEffectRandomVector(e.random.min, e.random.size));
        const float mass = IGrEffectRandomIn(e.particleMass.min, e.particleMass.size);
        // GrCloudAddEmitter requires a smallest mass above 0, which keeps this division valid.
        p.invMass = 1 / mass;
        p.age = 0;
        p.lifetime = IGrEffectRandomIn(m_lifetime.min, m_lifetime.size);
        p.acceleration = Add(Mul(m_force, p.invMass), m_acceleration);
        p.variant = IGrEffectRand() & 15;
        m_particles.push_back(p);
        // Carries the new particle through the rest of the step, so its age matches its moment of
        // release. It has to be in the list first, and it may be removed again at once if an
        // obstacle kills it.
        Move(e.timer, m_particles.size() - 1, lo, hi);
    }
    e.prevPosition = p1;
    e.prevVelocity = v1;
}

// Returns 1 while particles are left. The enabled array needs an entry for each emitter up to
// emitterCount; an emitter that is switched off keeps its timer as it was.
uint32_t CGrCloud::Update(float dt, uint32_t emitterCount, const uint32_t* enabled) {
    m_updated = 1;
    IGrPerfAddCounter(CLOUD_PERF_PARTICLES, static_cast<uint32_t>(m_particles.size()));
    // With no time there is nothing to move, and RunEmitter divides by dt. The bound from the last
    // call stays in force.
    if (dt == 0)
        return m_particles.empty() ? 0 : 1;
    Vec3 lo{HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    if (!m_particles.empty())
        lo = hi = m_particles[0].position;
    // Existing particles move before the emitters run. New ones are moved by RunEmitter itself and
    // would otherwise be moved twice.
    Move(dt, 0, &lo, &hi);
    for (size_t e = std::min<size_t>(emitterCount, m_emitters.size()); e-- > 0;)
        if (enabled[e])
            RunEmitter(m_emitters[e], dt, &lo, &hi);
    // The padding is held to the same limit as the corners: a scale read from a file may be any
    // number, and a box of that size no longer has a sphere of float size around it.
    const float pad = 1.5f * m_scale;
    // Without particles the corners are still infinite, so this test fails and the bound is
    // cleared. A coordinate that is not a number fails it as well.
    const bool inRange = std::fabs(lo.x) < CLOUD_BOX_LIMIT && std::fabs(lo.y) < CLOUD_BOX_LIMIT &&
                         std::fabs(lo.z) < CLOUD_BOX_LIMIT && std::fabs(hi.x) < CLOUD_BOX_LIMIT &&
                         std::fabs(hi.y) < CLOUD_BOX_LIMIT && std::fabs(hi.z) < CLOUD_BOX_LIMIT &&
                         std::fabs(pad) < CLOUD_BOX_LIMIT;
    if (inRange) {
        // The padding of 1.5 sizes matches the farthest corner of the single triangle that
        // OutputVertices draws.
        GrBoundFromBox(&m_bound, Sub(lo, {pad, pad, pad}), Add(hi, {pad, pad, pad}));
    } else {
        GrBoundClear(&m_bound);
    }
    return m_particles.empty() ? 0 : 1;
}

// Sixty entries per unit of the longest life, plus one for the end: a life of 2 gives 121, while a
// life of 10 would need 601 and gets 256.
uint32_t CGrCloud::RampCount() const {
    const float life = m_lifetime.min + m_lifetime.size;
    const float n = std::floor(life * 60) + 1;
    return n >= static_cast<float>(CLOUD_MAX_RAMP) ? CLOUD_MAX_RAMP : static_cast<uint32_t>(n);
}

// Picks the nearest entry, without blending: an age of 0.5 at a rate of 60 gives entry 30. Ages
// past the table use the last entry, and the test is made on the float so that a large value is
// not converted.
uint32_t CGrCloud::RampEntry(float age) const {
    const float r = std::nearbyint(age * m_rampRate);
    const uint32_t last = static_cast<uint32_t>(m_colorTable.size() - 1);
    return r >= static_cast<float>(last) ? last : static_cast<uint32_t>(r);
}

// Writes one quad or triangle per particle, in list order. It may reorder the list first, so
// indices into the particles do not hold across a fill.
void CGrCloud::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                              uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                              uint32_t* transformed, uint32_t flags) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    Require(vertexFvf == GR_EFFECT_FVF, "vertexFvf == CloudVertex::Fvf", __LINE__);
    Require(vertexCount == GetVertexCount(),
            "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
            "m_particleArray.Count())",
            __LINE__);
    Require(indexCount == GetIndexCount(),
            "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)", __LINE__);
    *transformed = 1;
    const GrMatrix& m = matrices[0];
    // Length of the matrix's first row, taken as the scale of the cloud and applied to the
    // particle sizes.
    float a = Dot(Row(m, 0), Row(m, 0));
    MathFastSqrt(&a);
    const GrMatrix& v = *view;

    if ((flags & CLOUD_SORT_FLAGS) && m_particles.size() >= 2) {
        Vec3 dir;
        float* d = &dir.x;
        // Expresses the view's third axis in the cloud's own space, so depths can be compared from
        // the stored positions without transforming them. Translation is left out, as it shifts
        // all depths by the same amount.
        for (uint32_t j = 0; j < 3; ++j)
            d[j] = v.m[2][0] * m.m[0][j] + v.m[2][1] * m.m[1][j] + v.m[2][2] * m.m[2][j];
        // Particles with the greatest depth come first. A stable sort keeps those at equal depth
        // in their order, so they do not swap from fill to fill.
        std::stable_sort(m_particles.begin(), m_particles.end(),
                         [&dir](const Particle& x, const Particle& y) {
                             return Dot(dir, x.position) > Dot(dir, y.position);
                         });
    }

    uint8_t* pv = static_cast<uint8_t*>(vertices);
    auto colorOf = [&](uint32_t entry) { return IGrEffectColor(m_colorTable[entry], flags); };
    auto scaleAt = [&](uint32_t entry) {
        return m_scaleTable[std::min<size_t>(entry, m_scaleTable.size() - 1)];
    };
    if (quads) {
        // Sixteen directions 22.5 degrees apart at a radius of 0.5. Four entries make a right
        // angle, so a quad takes each fourth one: variant 2 uses 2, 6, 10 and 14, a quad turned by
        // 45 degrees.
        float rot[16][2];
        for (uint32_t j = 0; j < 16; ++j) {
            const float angle = static_cast<float>(j) * 22.5f * GR_EFFECT_PI / 180;
            rot[j][0] = 0.5f * std::cos(angle);
            rot[j][1] = -0.5f * std::sin(angle);
        }
        Vec3 facing[4];
        const Vec3 corners[4] = {{-0.5f * a, 0.5f * a, 0},
                                 {0.5f * a, 0.5f * a, 0},
                                 {0.5f * a, -0.5f * a, 0},
                                 {-0.5f * a, -0.5f * a, 0}};
        // The corners are laid out in the view's plane and turned back through its inverse once,
        // and all particles share the result, which makes the quads face the camera.
        for (uint32_t k = 0; k < 4; ++k)
            GrMatrixInverseTransformVector(v, &facing[k], corners[k]);
        static const float kPlainUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        uint32_t b = 0;
        for (const Particle& p : m_particles) {
            Vec3 world;
            GrMatrixTransformPoint(m, &world, p.position);
            const uint32_t entry = RampEntry(p.age);
            const uint32_t color = colorOf(entry);
            const float s = m_scaleTable.empty() ? m_scale : scaleAt(entry);
            const float* uv = kPlainUv;
            if (m_flipbook) {
                const float r = std::nearbyint(m_flipbook->fps * p.age);
                // The frame wraps round after the last one. The value goes through a signed 64-bit
                // integer because converting a negative float directly to an unsigned one is
                // undefined.
                const uint32_t frame =
                    (static_cast<uint32_t>(static_cast<int64_t>(r)) + m_flipbook->start) % m_flipbook->count;
                uv = &m_flipbook->frames[size_t(frame) * 8];
            }
            for (uint32_t k = 0; k < 4; ++k) {
                Vec3 c = facing[k];
                // Flat quads lie in the plane z = 0 of the output space and ignore the view.
                if (m_flags & GR_CLOUD_FLAT) {
                    const float* t = rot[(p.variant + 4 * k) % 16];
                    c = {a * t[0], a * t[1], 0};
                }
                IGrEffectPutVertex(&pv, Add(world, Mul(c, s)), color, uv[2 * k], uv[2 * k + 1]);
            }
            // Two triangles that share the edge from corner 1 to corner 3. As b grows by 4 per
            // particle, b / 4 is the particle's number and selects its six indices.
            const uint16_t q[6] = {uint16_t(b),     uint16_t(b + 1), uint16_t(b + 3),
                                   uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2)};
            std::memcpy(indices + size_t(b / 4) * 6, q, sizeof(q));
            b += 4;
        }
    } else {
        // A constant size is built into the shared corners; with a ramp they keep only the cloud's
        // scale, and each particle multiplies them by its own size.
        const float e = m_scaleTable.empty() ? a * m_scale : a;
        Vec3 c[3];
        // The triangle encloses the square from -0.5 to 0.5 that a quad would cover: at a height
        // of 0.5 it is exactly 1 wide. Its texture coordinates run past 0 and 1 so that the square
        // shows the whole image.
        const Vec3 corners[3] = {{0, 1.5f * e, 0}, {e, -0.5f * e, 0}, {-e, -0.5f * e, 0}};
        for (uint32_t k = 0; k < 3; ++k)
            GrMatrixInverseTransformVector(v, &c[k], corners[k]);
        static const float kTriUv[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
        for (const Particle& p : m_particles) {
            Vec3 world;
            GrMatrixTransformPoint(m, &world, p.position);
            const uint32_t entry = RampEntry(p.age);
            const uint32_t color = colorOf(entry);
            const float s = m_scaleTable.empty() ? 1 : scaleAt(entry);
            for (uint32_t k = 0; k < 3; ++k)
                IGrEffectPutVertex(&pv, Add(world, Mul(c[k], s)), color, kTriUv[2 * k], kTriUv[2 * k + 1]);
        }
    }
    ASSERT(pv == static_cast<uint8_t*>(vertices) + size_t(vertexCount) * GR_EFFECT_STRIDE);
}

CGrCloud* FromHandle(HGrCloud cloud) {
    return static_cast<CGrCloud*>(IGrIdFromHandle(cloud, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

}  // namespace GrCloudDetail

// The lifetime must start above 0, as the ramps later divide by the longest life. A rebirth
// probability other than 0 requires a rebirth cloud.
HGrCloud GrCloudCreate(uint32_t matrixIndex, float scale, const Vec3& force, const Vec3& acceleration,
                       float drag, const float lifetime[2], float rebirthProbability, HGrCloud rebirthCloud,
                       uint32_t flags) {
    GrCloudDetail::CGrCloud* rebirth = rebirthCloud ? GrCloudDetail::FromHandle(rebirthCloud) : nullptr;
    GrCloudDetail::Require(rebirth || rebirthProbability == 0, "rebirthCloudPtr || !rebirthProbability",
                           __LINE__);
    GrCloudDetail::Require(lifetime[0] > 0, "particleLifetime.min > 0", __LINE__);
    const GrCloudDetail::Range life = GrCloudDetail::MakeRange(lifetime);
    auto* cloud = new GrCloudDetail::CGrCloud(matrixIndex);
    cloud->m_scale = scale;
    cloud->m_force = force;
    cloud->m_acceleration = acceleration;
    cloud->m_drag = drag;
    cloud->m_lifetime = life;
    // Stored on a scale from 0 to 32767, so 0.5 becomes 16384.
    cloud->m_rebirthProbability = static_cast<uint32_t>(std::lround(rebirthProbability * 32767.0f));
    if (rebirth) {
        // Keeps the other cloud alive for as long as this one exists; the destructor releases it.
        rebirth->AddRef();
        cloud->m_rebirthCloud = rebirth;
    }
    // Only quads have a flat form, so the flat flag brings the quad flag with it.
    cloud->m_flags = (flags & GR_CLOUD_FLAT) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    ASSERT(PropIsInteractive());
    return reinterpret_cast<HGrCloud>(HandleCreate(cloud, "HGrCloud", GR_KEY_GEOMETRY, nullptr, nullptr));
}

// Returns the emitter's index, which the transform and model setters and the enabled array of
// GrCloudUpdate use. Indices follow the order of the calls and start at 0 again after
// GrCloudRemoveEmitters.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const float size[2],
                           const Vec3& velocity, const float inherit[2], const float radial[2],
                           const float random[2], const float particleMass[2]) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    // The period divides the lifetime in Reserve and paces the loop in RunEmitter, so a tiny one
    // would ask for a flood of particles.
    GrCloudDetail::Require(period >= GR_CLOUD_MIN_EMITTER_PERIOD, "period >= GR_CLOUD_MIN_EMITTER_PERIOD",
                           __LINE__);
    GrCloudDetail::Require(particleMass[0] > 0, "particleMass.min > 0", __LINE__);
    GrCloudDetail::Emitter e{};
    e.shape = shape;
    // A full timer makes the first enabled Update with time in it release a particle at once.
    e.timer = e.period = period;
    e.size = GrCloudDetail::MakeRange(size);
    e.velocity = velocity;
    e.inherit = GrCloudDetail::MakeRange(inherit);
    e.radial = GrCloudDetail::MakeRange(radial);
    e.random = GrCloudDetail::MakeRange(random);
    e.particleMass = GrCloudDetail::MakeRange(particleMass);
    GrMatrixSetIdentity(&e.matrix);
    ptr->m_emitters.push_back(std::move(e));
    // Runs after the emitter is added so that its share is counted.
    ptr->Reserve();
    return static_cast<uint32_t>(ptr->m_emitters.size() - 1);
}

// Copies the world transform in force at the moment of the call, so set that first and call this
// before GrCloudUpdate. An unknown index is ignored.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    if (emitter >= ptr->m_emitters.size())
        return;
    GrCloudDetail::Emitter& e = ptr->m_emitters[emitter];
    e.matrix = *GrTransformGet(GR_TRANSFORM_WORLD);
    // Before the first Update there is no earlier position. Starting the path at the present one
    // avoids a trail drawn from the origin.
    if (!ptr->m_updated)
        e.prevPosition = GrCloudDetail::Translation(e.matrix);
}

void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t* submodels) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    CGrModel* modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    GrCloudDetail::Require(!model || modelPtr, "!model || modelPtr", __LINE__);
    GrCloudDetail::Require(emitter != static_cast<uint32_t>(-1), "emitter != (unsigned)-1", __LINE__);
    GrCloudDetail::Require(submodelCount && submodels, "submodelCount && submodel", __LINE__);
    if (emitter >= ptr->m_emitters.size())
        return;
    GrCloudDetail::Emitter& e = ptr->m_emitters[emitter];
    // The new reference is taken before the old one is released, so setting the same model again
    // cannot destroy it in between.
    if (modelPtr)
        modelPtr->AddRef();
    if (e.model)
        e.model->Release();
    e.model = modelPtr;
    e.submodels.assign(submodels, submodels + submodelCount);
}

// Replaces the whole list, and a count of 0 removes all obstacles. Each plane takes four floats,
// and the arrays are copied, so the caller may free them.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
                         const float* factors) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    ptr->m_obstacles.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(ptr->m_obstacles[i].plane, planes + 4 * size_t(i), 16);
        ptr->m_obstacles[i].type = types[i];
        ptr->m_obstacles[i].factor = factors[i];
    }
}

uint32_t GrCloudUpdate(HGrCloud cloud, float dt, uint32_t /*reserved*/, uint32_t emitterCount,
                       const uint32_t* emitterEnabled) {
    return GrCloudDetail::FromHandle(cloud)->Update(dt, emitterCount, emitterEnabled);
}

// Returns the longest life still left among the particles, or 0 if there are none, which tells the
// caller how long the cloud needs to run empty.
float GrCloudRemoveEmitters(HGrCloud cloud) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    ptr->RemoveEmitters();
    float longest = 0;
    for (const GrCloudDetail::Particle& p : ptr->m_particles)
        longest = std::max(longest, p.lifetime - p.age);
    return longest;
}

void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float* times, const uint32_t* colors) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    GrCloudDetail::Require(keyCount, "rampKeyCount", __LINE__);
    GrCloudDetail::Require(times, "rampTime", __LINE__);
    GrCloudDetail::Require(colors, "rampColor", __LINE__);
    // A single colour needs no table, unless a scale ramp exists: the two share one rate, so the
    // colour is then sampled over the full length.
    if (keyCount <= 1 && ptr->m_scaleTable.empty()) {
        ptr->m_colorTable.assign(1, colors[0]);
        ptr->m_rampRate = 0;
        return;
    }
    const uint32_t n = ptr->RampCount();
    // Puts the last entry at the end of the longest life: 121 entries over 2 give 60 per unit of
    // age, and 256 over 10 give 25.5.
    ptr->m_rampRate = static_cast<float>(n - 1) / (ptr->m_lifetime.min + ptr->m_lifetime.size);
    ptr->m_colorTable.resize(n);
    IGrEffectSampleColors(keyCount, times, colors, n, ptr->m_rampRate, ptr->m_colorTable.data());
}

// A single key drops the table and sets a constant size. More keys build a table that shares its
// rate with the colours.
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float* times, const float* scales) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    GrCloudDetail::Require(keyCount, "rampKeyCount", __LINE__);
    GrCloudDetail::Require(times, "rampTime", __LINE__);
    GrCloudDetail::Require(scales, "rampScale", __LINE__);
    if (keyCount <= 1) {
        ptr->m_scaleTable.clear();
        ptr->m_scaleTable.shrink_to_fit();
        ptr->m_scale = scales[0];
        return;
    }
    const uint32_t n = ptr->RampCount();
    ptr->m_rampRate = static_cast<float>(n - 1) / (ptr->m_lifetime.min + ptr->m_lifetime.size);
    ptr->m_scaleTable.resize(n);
    IGrEffectSampleScales(keyCount, times, scales, n, ptr->m_rampRate, ptr->m_scaleTable.data());
    // RampEntry clamps to the colour table's length, so a table with one entry would hold the
    // scale at its first value. The colour table is brought to the same length, filled with its
    // first colour.
    if (ptr->m_colorTable.size() != n)
        ptr->m_colorTable.assign(n, ptr->m_colorTable[0]);
    // Starts at 0 and keeps the largest key, so that the padding in Update covers a particle at
    // its greatest size.
    float largest = 0;
    for (uint32_t i = 0; i < keyCount; ++i)
        largest = std::max(largest, scales[i]);
    ptr->m_scale = largest;
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsX, uint32_t cellsY, uint32_t start, uint32_t count,
                        float fps) {
    GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    // An empty grid or no frames would divide by zero when drawn; such a flipbook is ignored.
    if (!cellsX || !cellsY || !count)
        return;
    if (!ptr->m_flipbook)
        ptr->m_flipbook = new GrCloudDetail::Flipbook{};
    // The single triangle reaches beyond the 0 to 1 range of its image and would show neighbouring
    // cells, so a flipbook needs quads.
    ptr->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    GrCloudDetail::Flipbook& fb = *ptr->m_flipbook;
    fb = {cellsX, cellsY, start, count, fps, {}};
    fb.frames.resize(size_t(count) * 8);
    const float w = 1.0f / static_cast<float>(cellsX), h = 1.0f / static_cast<float>(cellsY);
    for (uint32_t f = 0; f < count; ++f) {
        // Cells are numbered row by row. In a grid of 4 by 2, cell 5 is column 1 of row 1, with
        // its left edge at 0.25 and its top at 0.5.
        const uint32_t c = start + f;
        const float left = static_cast<float>(c % cellsX) * w, top = static_cast<float>(c / cellsX) * h;
        const float right = left + w, bottom = top + h;
        // The corners follow the same order as the quad's vertices: top left, top right, bottom
        // right, bottom left.
        const float rect[8] = {left, top, right, top, right, bottom, left, bottom};
        std::memcpy(&fb.frames[size_t(f) * 8], rect, sizeof(rect));
    }
}

void GrCloudClose(HGrCloud cloud) {
    GrCloudDetail::FromHandle(cloud);
    HandleClose(reinterpret_cast<HandleRec*>(cloud));
}

void IGrCloudGetRamps(HGrCloud cloud, uint32_t* colorCount, uint32_t* scaleCount, float* rate) {
    const GrCloudDetail::CGrCloud* ptr = GrCloudDetail::FromHandle(cloud);
    *colorCount = static_cast<uint32_t>(ptr->m_colorTable.size());
    *scaleCount = static_cast<uint32_t>(ptr->m_scaleTable.size());
    *rate = ptr->m_rampRate;
}

// Reports the capacity of the list, which is what Reserve set aside or what later growth made of
// it, and not the number of living particles.
uint32_t IGrCloudGetReserved(HGrCloud cloud) {
    return static_cast<uint32_t>(GrCloudDetail::FromHandle(cloud)->m_particles.capacity());
}

std::vector<float> IGrCloudScaleTableForTest(HGrCloud cloud) {
    return GrCloudDetail::FromHandle(cloud)->m_scaleTable;
}
