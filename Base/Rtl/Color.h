// Colour conversions between 8-bit RGB, float RGB and HSL (all floats in 0..1), and the average of
// a list of colours.
#pragma once

#include <cstdint>

// Per channel the average rounded up; black for an empty list.
void ColorAverage(uint32_t count, const uint8_t* rgbTriples, uint8_t* outRgb);
void ColorHslToRgb(float hue, float saturation, float lightness, float* r, float* g, float* b);
void ColorRgbToHsl(float r, float g, float b, float* hue, float* saturation, float* lightness);
