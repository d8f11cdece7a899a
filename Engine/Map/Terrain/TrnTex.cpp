// The texture state's setters and its tile texture set; relighting, retexturing and the chunk
// materials come with the texture task's last phase.
#include "Engine/Map/Terrain/TrnTex.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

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

namespace {

TrnTexTile* FindTile(const TrnTexState* tex, const char16_t* name) {
    for (uint32_t i = 0; i < tex->byName.Count(); ++i)
        if (!StrCmpI(tex->byName[i]->name.Ptr(), name, UINT32_MAX))
            return tex->byName[i];
    return nullptr;
}

TrnTexTile* NewTile(TrnTexState* tex, const char16_t* name) {
    TrnTexTile* tile = new TrnTexTile;
    tile->name.Append(name, StrLen(name) + 1);
    tex->byName.Add(tile);
    return tile;
}

}  // namespace

bool TrnTexSetTileTextures(TrnTexState* tex, uint32_t count, const char16_t* const* names) {
    // Tile ids are six bits wide: a longer list is bad data, and the terrain import fails on it.
    if (count > MAP_TILE_MAX_COUNT) {
        LogMsg(LOG_ERROR, "Terrain: %u tile textures, more than %u.", count, MAP_TILE_MAX_COUNT);
        return false;
    }
    tex->tiles.Clear();
    tex->tileColors.Clear();
    tex->tileTextureCount = count;
    if (!count) {
        TrnTexTile* solid = FindTile(tex, u"SolidWhite");
        if (!solid) {
            solid = NewTile(tex, u"SolidWhite");
            TrnTexFileSolid(solid);
        }
        tex->tiles.Add(solid);
        tex->tileColors.Add(solid->meanColor);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A name already loaded for this terrain (or earlier in this list) is not read again.
        TrnTexTile* tile = FindTile(tex, names[i]);
        if (!tile) {
            tile = NewTile(tex, names[i]);
            uint32_t error = 0;
            HFile file = FileOpen(names[i], FILE_OPEN_READ, &error);
            const bool loaded = file && TrnTexFileLoad(tile, file);
            if (file)
                HandleClose(file);
            if (!loaded) {
                TrnTexFileSolid(tile);
                LogMsgW(LOG_ERROR, u"Terrain texture '%s' failed to load.Solid texture substituted.",
                        names[i]);
            }
        }
        tex->tiles.Add(tile);
        tex->tileColors.Add(tile->meanColor);
    }
    return true;
}

namespace {
uint32_t s_layerFlags = 0x180;

void RetextureAll(CTerrain* terrain) {
    const TrnChunkRect all{0, 0, terrain->chunkGrid.m_gridDimsX, terrain->chunkGrid.m_gridDimsY};
    TrnUpdateRetextureRect(terrain, all, 1);
}
}  // namespace

const uint16_t* TrnGetTileColors(const CTerrain* terrain, uint32_t* count) {
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    *count = terrain->tex.tileColors.Count();
    return terrain->tex.tileColors.Ptr();
}

void TrnTexSetQuality(TrnTexState* tex, uint32_t quality) {
    tex->quality = quality;
    s_layerFlags = quality >= 3 ? 0x2180 : 0x180;
}

uint32_t TrnTexGetLayerFlags() {
    return s_layerFlags;
}

void TrnSetDisplayMode(CTerrain* terrain, uint32_t mode) {
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    if (terrain->tex.m_displayMode == mode)
        return;
    terrain->tex.m_displayMode = mode;
    RetextureAll(terrain);
}

void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture) {
    TRN_ASSERT(terrain, "terrainPtr");
    HandleRec* kept = texture ? HandleDuplicate(reinterpret_cast<HandleRec*>(texture)) : nullptr;
    HandleCloseSafe(terrain->tex.m_overlayTexture);
    terrain->tex.m_overlayTexture = kept;
    RetextureAll(terrain);
}

void TrnTexFreeImages(TrnTexState* tex) {
    GrImageFree(tex->m_lightMap);
    tex->m_lightMap = nullptr;
}

void TrnTexDestroy(TrnTexState* tex) {
    HandleCloseSafe(tex->m_overlayTexture);
    tex->m_overlayTexture = nullptr;
    TrnTexFreeImages(tex);
    tex->scratch.Destroy();
    tex->shinyNormalMap.Destroy();
    for (uint32_t i = 0; i < tex->byName.Count(); ++i) {
        TrnTexTileFreeImages(tex->byName[i]);
        delete tex->byName[i];
    }
    tex->byName.Destroy();
    tex->tiles.Destroy();
    tex->tileColors.Destroy();
}
