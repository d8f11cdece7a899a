// Projectiles: a model (arrow, stone, bolt) flying from a start to an end point in a given time
// along a vertical parabola that clears the terrain between them. Purely visual; the server
// decides hits. z grows downward, so a smaller z is higher.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"

#include <cstdint>

constexpr uint32_t STREAK_CLASSES = 22;
constexpr uint32_t PROJ_FLAG_REVERSE = 0x1;
constexpr uint32_t AV_PROJ_FLIGHT_SEQUENCE = 0xF60D3909;

// The flight: x = start.x + vx t, y = start.y + vy t, z = start.z + t (vz + g t).
struct AvProjArc {
    Vec3 start;
    Vec3 end;
    float duration;
    float vx, vy, vz;
    float gravity;
};

// Whether a launch of these values is taken at all: finite coordinates, a finite flight time
// above 0, a horizontal distance of 12 to 5000.
bool AvProjAccepts(const Vec3& start, const Vec3& end, float duration);
// The arc over the traced terrain samples (x, y, z; at least two, the last under the end), which
// it turns into (distance, 0, height difference). False when no arc fits.
bool AvProjComputeArc(const Vec3& start, const Vec3& end, float duration, TArray<Vec3>* samples,
                      AvProjArc* arc);
// Position and the model's axes at a time of the flight.
void AvProjPose(const AvProjArc& arc, float t, uint32_t flags, Vec3* position, Vec3* forward, Vec3* up);

namespace IAgentView {
class CProjectile;
}
// Null when refused (bad values, model file not ready, no arc); the projectile flies by itself.
IAgentView::CProjectile* AvProjCreate(const char16_t* fileName, const Vec3& start, const Vec3& end,
                                      float duration, uint32_t flags);
void AvProjSetStreak(IAgentView::CProjectile* projectile, uint32_t streakClass);
uint32_t AvProjUpdateAll(float elapsed, TArray<HGrModel>* list);
void AvProjShutdown();
uint32_t AvProjLiveCount();
const AvProjArc* AvProjGetArc(const IAgentView::CProjectile* projectile);
