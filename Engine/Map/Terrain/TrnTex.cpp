// The texture state's setters and its tile texture set. A setter that changes what built chunks
// look like queues them again: relighting (flags 2) or retexturing (flags 1) the whole terrain.
#include "Engine/Map/Terrain/TrnTex.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cmath>

namespace {
// One value for the whole program, not one per terrain: the latest TrnTexSetQuality call decides
// it.
uint32_t s_layerFlags = 0x180;

// Without an owner there are no chunks to queue, so a setter called that early only stores its
// value.
void Requeue(TrnTexState* tex, uint32_t flags) {
    CTerrain* terrain = tex->owner;
    if (!terrain)
        return;
    const TrnChunkRect all{0, 0, terrain->chunkGrid.m_gridDimsX, terrain->chunkGrid.m_gridDimsY};
    TrnUpdateRetextureRect(terrain, all, flags);
}
void RetextureAll(CTerrain* terrain) {
    Requeue(&terrain->tex, 1);
}
void Relight(TrnTexState* tex) {
    Requeue(tex, 2);
}

void SetConstant(const char* name, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, GrMaterialConstantGetId(name), value);
}
}  // namespace

void TrnTexSetAmbient(TrnTexState* tex, float ambient) {
    tex->ambient = ambient;
    Relight(tex);
}

void TrnTexSetDiffuse(TrnTexState* tex, float diffuse) {
    tex->diffuse = diffuse;
    Relight(tex);
}

// The light direction is a unit vector in the x-z plane. The default angle of 0.698 gives about
// (0.766, 0, 0.643), matching the initial lightDir.
void TrnTexSetLightAngle(TrnTexState* tex, float radians) {
    tex->lightAngle = radians;
    tex->lightDir[0] = std::cos(radians);
    tex->lightDir[1] = 0.0f;
    tex->lightDir[2] = std::sin(radians);
    Relight(tex);
}

void TrnTexSetShadowColor(TrnTexState* tex, const uint8_t bgr[3]) {
    uint32_t c[3] = {bgr[0], bgr[1], bgr[2]};
    // The brightest channel sets the level, and scaling all three by one factor keeps the hue.
    // White has level 1.0, so each channel falls from 255 to 38.
    uint32_t m = c[0] > c[1] ? c[0] : c[1];
    m = m > c[2] ? m : c[2];
    // A shadow lighter than 15% is brought down to that level, so shadows stay visible.
    const float level = float(m) / 255.0f;
    if (level > 0.15f) {
        for (uint32_t& v : c)
            v = MathRoundToUnsigned(float(v) * (0.15f / level));
    }
    // Adding 128, about half of 255, rounds to the nearest step. A channel value of 38 gives blue
    // 5, green 9 and red 5, packed as 0x2925.
    const uint32_t blue = (c[0] * 31 + 128) / 255, green = (c[1] * 63 + 128) / 255,
                   red = (c[2] * 31 + 128) / 255;
    TrnTexSetShadowColor565(tex, uint16_t((red << 11) | (green << 5) | blue));
}

void TrnTexSetShadowColor565(TrnTexState* tex, uint16_t color) {
    // The cast comes before the shift so that the upper copy is formed in unsigned 32-bit
    // arithmetic: 0x2925 becomes 0x29252925.
    tex->shadowColor = uint32_t(color) << 16 | color;
    Relight(tex);
}

void TrnTexSetMaterialVariant(TrnTexState* tex, uint32_t variant) {
    ASSERT(variant < 2);
    // Unlike the lighting setters, an unchanged value returns early and spares a retexture of the
    // whole terrain.
    if (tex->materialVariant == variant)
        return;
    tex->materialVariant = variant;
    Requeue(tex, 1);
}

void TrnTexSetShinyParams(TrnTexState* tex, const char16_t* normalMap, float strength, float scale,
                          float nScale, float height) {
    tex->shinyNormalMap.Clear();
    // The appended length includes the terminator; with no normal map the array stays empty.
    if (normalMap)
        tex->shinyNormalMap.Append(normalMap, StrLen(normalMap) + 1);
    HandleCloseSafe(tex->shinyNormalTexture);
    tex->shinyNormalTexture =
        normalMap ? reinterpret_cast<HandleRec*>(GrTextureCreateFromFile(normalMap, 0)) : nullptr;
    tex->shinyStrength = strength;
    tex->shinyScale = scale;
    tex->shinyNScale = nScale;
    tex->shinyHeight = height;
    // Without a device the values are only stored. The shader constants are then not set until
    // this is called again with a device present.
    if (GrDeviceGetCurrentId() == DDI_INVALID_ID)
        return;
    // A scale of 0 sends 0 instead of dividing by zero.
    const float inverseScale = scale != 0.0f ? 1.0f / scale : 0.0f;
    SetConstant("trnShinyScale", inverseScale, inverseScale, inverseScale, inverseScale);
    SetConstant("trnShinyStrength", strength, strength, strength, strength);
    // A height of 0 fades nothing: the constant stays finite.
    SetConstant("trnShinyHeight", height != 0.0f ? -1.0f / (2.0f * height) : 0.0f, 0, 0, 0);
    SetConstant("trnNScale", nScale, 0, 0, 0);
    SetConstant("trnConst0", 1, 0, 0, 0);
    SetConstant("trnShinyStep", -0.472f, 17.857141f, -2.0f, 3.0f);
}

void TrnTexSetLight(const uint8_t diffuse[3], float diffuseIntensity, const uint8_t ambient[3],
                    float ambientIntensity, const float direction[3]) {
    // The ids are looked up on the first call only and reused afterwards.
    static uint32_t s_ambientId = GrMaterialConstantGetId("lightAmbient");
    static uint32_t s_sumId = GrMaterialConstantGetId("lightDiffusePlusAmbient");
    float a[4], sum[4];
    for (uint32_t i = 0; i < 3; ++i) {
        a[i] = float(ambient[i]) / 255.0f * ambientIntensity;
        // Only the z part of the direction counts. Ambient 51 at intensity 1 is 0.2; white diffuse
        // at intensity 1 with z = 0.5 adds 0.5, giving 0.7, while z = 1 would give 1.2 and is cut
        // to 1. The ambient term itself is sent uncut.
        const float v = a[i] + direction[2] * diffuseIntensity * float(diffuse[i]) / 255.0f;
        sum[i] = v < 1.0f ? v : 1.0f;
    }
    a[3] = sum[3] = 1.0f;
    if (GrDeviceGetCurrentId() == DDI_INVALID_ID)
        return;
    GrDeviceSetConstant(nullptr, s_ambientId, a);
    GrDeviceSetConstant(nullptr, s_sumId, sum);
}

namespace {

// A linear search over every tile loaded so far, not just the current list; null when the name is
// new.
TrnTexTile* FindTile(const TrnTexState* tex, const char16_t* name) {
    for (uint32_t i = 0; i < tex->byName.Count(); ++i)
        if (!StrCmpI(tex->byName[i]->name.Ptr(), name, UINT32_MAX))
            return tex->byName[i];
    return nullptr;
}

// The tile joins byName at once, and that array owns it until TrnTexDestroy. A tile whose file
// fails therefore stays too, and its name is not tried again.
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
        // The check comes before any change, so a refused list leaves the earlier tiles, colours
        // and atlas as they were.
        LogMsg(LOG_ERROR, "Terrain: %u tile textures, more than %u.", count, MAP_TILE_MAX_COUNT);
        return false;
    }
    // This drops pointers, not tiles, since byName still holds them. Tiles and colours are then
    // refilled in step, so that one tile id indexes both.
    tex->tiles.Clear();
    tex->tileColors.Clear();
    tex->tileTextureCount = count;
    // The solid tile of an empty list takes a slot of its own too.
    TrnTexAtlasInit(&tex->atlas, count ? count : 1);
    if (!count) {
        // The solid tile is kept under its name like a loaded one, so a second empty list reuses
        // it. tileTextureCount stays 0 although tiles has one entry.
        TrnTexTile* solid = FindTile(tex, u"SolidWhite");
        if (!solid) {
            solid = NewTile(tex, u"SolidWhite");
            TrnTexFileSolid(solid);
        }
        tex->tiles.Add(solid);
        tex->tileColors.Add(solid->meanColor);
        TrnTexAtlasPlace(&tex->atlas, solid);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A name already loaded for this terrain (or earlier in this list) is not read again.
        TrnTexTile* tile = FindTile(tex, names[i]);
        if (!tile) {
            tile = NewTile(tex, names[i]);
            uint32_t error = 0;
            HFile file = FileOpen(names[i], FILE_OPEN_READ, &error);
            // A file that did not open skips the load and takes the same path as one that fails to
            // load; an opened file is closed in either case.
            const bool loaded = file && TrnTexFileLoad(tile, file);
            if (file)
                HandleClose(file);
            if (!loaded) {
                TrnTexFileSolid(tile);
                LogMsgW(LOG_ERROR, u"Terrain texture '%s' failed to load.Solid texture substituted.",
                        names[i]);
            }
        }
        // Runs for found tiles as well. The names a, b, A give tiles[0] and tiles[2] the same
        // pointer, and each entry is placed in the atlas.
        tex->tiles.Add(tile);
        tex->tileColors.Add(tile->meanColor);
        TrnTexAtlasPlace(&tex->atlas, tile);
    }
    return true;
}

// The result points into the terrain's own array, so it must not be kept across a new tile list or
// TrnTexDestroy.
const uint16_t* TrnGetTileColors(const CTerrain* terrain, uint32_t* count) {
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    *count = terrain->tex.tileColors.Count();
    return terrain->tex.tileColors.Ptr();
}

// Stores the preference and picks the flags but queues no chunks, so built ones are not retextured
// by this call.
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
    // The new texture is duplicated before the old handle is closed, so passing the texture
    // already in use cannot release it in between. The caller keeps its own handle; null removes
    // the overlay.
    HandleRec* kept = texture ? HandleDuplicate(reinterpret_cast<HandleRec*>(texture)) : nullptr;
    HandleCloseSafe(terrain->tex.m_overlayTexture);
    terrain->tex.m_overlayTexture = kept;
    RetextureAll(terrain);
}

// Clearing both pointers keeps TrnTexDestroy, which calls this too, from freeing an image twice.
void TrnTexFreeImages(TrnTexState* tex) {
    GrImageFree(tex->m_lightMap);
    tex->m_lightMap = nullptr;
    GrImageFree(tex->m_loResBuffer);
    tex->m_loResBuffer = nullptr;
}

void TrnTexDestroy(TrnTexState* tex) {
    HandleCloseSafe(tex->m_overlayTexture);
    tex->m_overlayTexture = nullptr;
    HandleCloseSafe(tex->blackTexture);
    tex->blackTexture = nullptr;
    HandleCloseSafe(tex->shinyNormalTexture);
    tex->shinyNormalTexture = nullptr;
    TrnTexFreeImages(tex);
    tex->scratch.Destroy();
    tex->shinyNormalMap.Destroy();
    // Tiles are deleted through byName, where each appears once. The tiles array may hold one
    // pointer under several ids, so deleting through it could free a tile twice.
    for (uint32_t i = 0; i < tex->byName.Count(); ++i) {
        TrnTexTileFreeImages(tex->byName[i]);
        delete tex->byName[i];
    }
    tex->byName.Destroy();
    tex->tiles.Destroy();
    TrnTexAtlasFree(&tex->atlas);
    tex->tileColors.Destroy();
}
