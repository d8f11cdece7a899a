#include "tools/CompassArt.h"

#include <algorithm>
#include <cmath>

namespace CompassArt {

namespace {

// The distance of a texel's middle from a point, in texels.
float Distance(uint32_t x, uint32_t y, float cx, float cy) {
    const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
    return std::sqrt(dx * dx + dy * dy);
}

// Coverage of a disc's edge at a distance: 1 inside, 0 outside, a texel's soft step between.
float Inside(float distance, float radius) {
    return std::clamp(radius + 0.5f - distance, 0.0f, 1.0f);
}

uint32_t WithAlpha(uint32_t rgb, float alpha) {
    return uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255)) << 24 | (rgb & 0xFFFFFF);
}

}  // namespace

uint32_t DotTexel(uint32_t x, uint32_t y) {
    if (y >= 32)
        return 0;
    const float d = Distance(x % 32, y, 16, 16);
    const float dot = Inside(d, 12);
    if (x < 32)
        return WithAlpha(0xFFFFFF, dot);
    // The ringed dot: a dark rim round a smaller white middle.
    return WithAlpha(d < 8.5f ? 0xFFFFFF : 0x202020, dot);
}

uint32_t BezelTexel(uint32_t x, uint32_t y) {
    const float d = Distance(x, y, 64, 64);
    const float ring = Inside(d, 63) - Inside(d, float(DIAL_OPENING));
    if (ring <= 0)
        return 0;
    // A brass rim: light along its inner and outer edges, darker between.
    const uint32_t rgb = d < DIAL_OPENING + 2.0f || d > 61.0f ? 0xC8A868 : 0x5A4630;
    return WithAlpha(rgb, ring);
}

uint32_t NorthTexel(uint32_t x, uint32_t y) {
    // A red wedge on the rim at the top (north), its point toward the middle; small light marks on
    // the rim at east, south and west.
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    if (fy >= 2 && fy <= 14) {
        const float half = (14 - fy) * 0.5f;
        if (std::fabs(fx - 64) <= half)
            return 0xFFE03020;
    }
    const float d = Distance(x, y, 64, 64);
    if (d > 53 && d < 61) {
        const bool east = std::fabs(fy - 64) < 1.5f && fx > 64, west = std::fabs(fy - 64) < 1.5f && fx < 64;
        const bool south = std::fabs(fx - 64) < 1.5f && fy > 64;
        if (east || west || south)
            return 0xFFE8E0C8;
    }
    return 0;
}

uint32_t ShadeTexel(uint32_t, uint32_t) {
    return 0xFF808080;
}

uint32_t FillTexel(uint32_t x, uint32_t y) {
    return (x + y) % 8 < 2 ? 0xFF323C46 : 0xFF262E36;
}

uint32_t RingTexel(uint32_t x, uint32_t y) {
    constexpr float HALF = RING_SIDE / 2.0f;
    constexpr float INNER = RING_SIDE * 23.0f / 64, OUTER = RING_SIDE * 31.0f / 64;
    const float d = Distance(x, y, HALF, HALF);
    // Below the middle only: the upper half of the ring is the canvas's.
    const float below = std::clamp(float(y) + 0.5f - HALF + 0.5f, 0.0f, 1.0f);
    const float band = (Inside(d, OUTER) - Inside(d, INNER)) * below;
    if (band <= 0)
        return 0;
    // Where the sectors of the buttons meet: the cosine of the angle from the right-hand side.
    static const float BOUNDS[] = {-0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f};
    const float dx = float(x) + 0.5f - HALF, dy = HALF - (float(y) + 0.5f);
    const float angle = std::atan2(dy, dx);
    bool stroke = false;
    for (float bound : BOUNDS)
        stroke = stroke || std::fabs(angle + std::acos(bound)) * d < 1.25f;
    uint32_t rgb = 0x4A3626;
    if (stroke)
        rgb = 0x1E1610;
    else if (d < INNER + 3 || d > OUTER - 3)
        rgb = 0xC8A868;
    return WithAlpha(rgb, band);
}

}  // namespace CompassArt
