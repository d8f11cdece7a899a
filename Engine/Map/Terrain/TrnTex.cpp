// Least form: the value setters of the texture state; relighting and retexturing come with the
// materials.
#include "Engine/Map/Terrain/TrnTex.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <cmath>

void TrnTexSetAmbient(TrnTexState* tex, float ambient) {
    tex->ambient = ambient;
}

void TrnTexSetDiffuse(TrnTexState* tex, float diffuse) {
    tex->diffuse = diffuse;
}

void TrnTexSetLightAngle(TrnTexState* tex, float radians) {
    tex->lightAngle = radians;
    tex->lightDir[0] = std::cos(radians);
    tex->lightDir[1] = 0.0f;
    tex->lightDir[2] = std::sin(radians);
}

void TrnTexSetShadowColor(TrnTexState* tex, const uint8_t bgr[3]) {
    uint32_t c[3] = {bgr[0], bgr[1], bgr[2]};
    uint32_t m = c[0] > c[1] ? c[0] : c[1];
    m = m > c[2] ? m : c[2];
    // A shadow lighter than 15% is brought down to that level, so shadows stay visible.
    const float level = float(m) / 255.0f;
    if (level > 0.15f) {
        for (uint32_t& v : c)
            v = MathRoundToUnsigned(float(v) * (0.15f / level));
    }
    const uint32_t blue = (c[0] * 31 + 128) / 255, green = (c[1] * 63 + 128) / 255,
                   red = (c[2] * 31 + 128) / 255;
    TrnTexSetShadowColor565(tex, uint16_t((red << 11) | (green << 5) | blue));
}

void TrnTexSetShadowColor565(TrnTexState* tex, uint16_t color) {
    tex->shadowColor = uint32_t(color) << 16 | color;
}

void TrnTexSetMaterialVariant(TrnTexState* tex, uint32_t variant) {
    ASSERT(variant < 2);
    tex->materialVariant = variant;
}

void TrnTexSetShinyParams(TrnTexState* tex, const char16_t* normalMap, float strength, float scale,
                          float nScale, float height) {
    tex->shinyNormalMap.Clear();
    if (normalMap)
        tex->shinyNormalMap.Append(normalMap, StrLen(normalMap) + 1);
    tex->shinyStrength = strength;
    tex->shinyScale = scale;
    tex->shinyNScale = nScale;
    tex->shinyHeight = height;
}

void TrnTexSetTileTextures(TrnTexState* tex, uint32_t count, const char16_t* const* names) {
    tex->tileTextureNames.Clear();
    for (uint32_t i = 0; i < count; ++i)
        tex->tileTextureNames.Append(names[i], StrLen(names[i]) + 1);
    tex->tileTextureCount = count;
}

void TrnTexSetQuality(TrnTexState* tex, uint32_t quality) {
    tex->quality = quality;
}

void TrnTexFreeImages(TrnTexState*) {}

void TrnTexDestroy(TrnTexState* tex) {
    tex->shinyNormalMap.Destroy();
    tex->tileTextureNames.Destroy();
}
