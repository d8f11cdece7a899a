/*
 * Converts colours between RGB and HSL and averages 8-bit RGB triples, keeping no state between
 * calls. The way from HSL reduces a colour to two levels, p and q, and evaluates one piecewise
 * curve three times, a third of a turn apart. The way back picks the hue from the largest channel
 * and the distances of the others from it.
 */
#include "Base/Rtl/Color.h"

#include "Base/Os/Assert.h"

namespace {

// The hue offsets are these decimal constants, not exact thirds: stored colours were made with
// them, and the last bit of a converted channel must come out the same.
constexpr float ONE_THIRD = 0.333333f;
constexpr float TWO_THIRDS = 0.666666f;

// The wrap corrects t by a single turn, so hue has to lie in 0..1. The final clamp catches results
// that rounding pushes outside 0..1.
float HueToChannel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    float value;
    if (6 * t < 1)
        value = p + (q - p) * (6 * t);
    else if (2 * t < 1)
        value = q;
    else if (3 * t < 2)
        value = p + (q - p) * (TWO_THIRDS - t) * 6;
    else
        value = p;
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

}  // namespace

void ColorAverage(uint32_t count, const uint8_t* rgbTriples, uint8_t* outRgb) {
    ASSERT(outRgb);
    ASSERT(rgbTriples || !count);
    for (uint32_t channel = 0; channel < 3; ++channel) {
        if (!count) {
            outRgb[channel] = 0;
            continue;
        }
        // Flooring the average distance from 255 rounds the average itself up: 10 and 11 give 489
        // / 2 = 244, hence 11.
        uint64_t inverseSum = 0;
        for (uint32_t i = 0; i < count; ++i)
            inverseSum += 255u - rgbTriples[3 * i + channel];
        outRgb[channel] = uint8_t(255u - uint32_t(inverseSum / count));
    }
}

void ColorHslToRgb(float hue, float saturation, float lightness, float* r, float* g, float* b) {
    ASSERT(r && g && b);
    if (saturation == 0) {
        *r = *g = *b = lightness;
        return;
    }
    const float q =
        lightness < 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const float p = 2 * lightness - q;
    *r = HueToChannel(p, q, hue + ONE_THIRD);
    *g = HueToChannel(p, q, hue);
    *b = HueToChannel(p, q, hue - ONE_THIRD);
}

void ColorRgbToHsl(float r, float g, float b, float* hue, float* saturation, float* lightness) {
    ASSERT(hue && saturation && lightness);
    const float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const float l = (max + min) / 2;
    const float d = max - min;
    *lightness = l;
    if (d == 0) {
        *hue = *saturation = 0;
        return;
    }
    *saturation = l < 0.5f ? d / (max + min) : d / (2 - max - min);
    const float dr = (d / 2 + (max - r) / 6) / d;
    const float dg = (d / 2 + (max - g) / 6) / d;
    const float db = (d / 2 + (max - b) / 6) / d;
    float h;
    if (r == max)
        h = db - dg;
    else if (g == max)
        h = dr - db + ONE_THIRD;
    else
        h = dg - dr + TWO_THIRDS;
    // Negative when red is largest and blue exceeds green: (1, 0, 1) gives 0.5 - 0.667 = -0.167,
    // stored as 0.833.
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    *hue = h;
}
