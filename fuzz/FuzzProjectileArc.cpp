// Projectile launches from server values: start, end, flight time, flags and the terrain heights
// along the line, then 200 frames of flight. A launch is refused or flies at finite positions
// along finite axes.
#include "Game/AgentView/AvProj.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzProjectileArcLocal {

namespace {

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 9 * 4;
    if (size < HEAD || size > HEAD + 64 * 4)
        return 0;
    float f[8];
    std::memcpy(f, data, sizeof f);
    uint32_t flags;
    std::memcpy(&flags, data + 32, 4);
    const Vec3 start = {f[0], f[1], f[2]};
    const Vec3 end = {f[3], f[4], f[5]};
    const float duration = f[6];
    const float frame = f[7];
    if (!AvProjAccepts(start, end, duration))
        return 0;
    // The trace's samples: the heights given, evenly spaced, at least the two ends.
    TArray<Vec3> samples;
    const size_t heights = (size - HEAD) / 4;
    const size_t n = heights < 2 ? 2 : heights;
    for (size_t i = 0; i < n; ++i) {
        float z = end.z;
        if (i < heights)
            std::memcpy(&z, data + HEAD + 4 * i, 4);
        const float t = float(i) / float(n - 1);
        samples.Add(Vec3{start.x + t * (end.x - start.x), start.y + t * (end.y - start.y), z});
    }
    AvProjArc arc;
    if (!AvProjComputeArc(start, end, duration, &samples, &arc))
        return 0;
    FuzzCheck(std::fabs(arc.gravity) <= 7200.0f && std::fabs(arc.vz) <= 5000.0f);
    // Frames of the given length (a flight's hundredth when that is not a usable length).
    const float step = std::isfinite(frame) && frame > 0.0f && frame < 1.0f ? frame : duration / 100.0f;
    float elapsed = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        elapsed += step;
        if (elapsed > duration)
            break;
        Vec3 position, forward, up;
        AvProjPose(arc, elapsed, flags, &position, &forward, &up);
        FuzzCheck(Finite(position) && Finite(forward) && Finite(up));
    }
    return 0;
}

}  // namespace FuzzProjectileArcLocal
