// Textures of the OpenGL ES 3 back end: made on first use in a format GL ES 3 takes, filled
// through the core's copy routines, bound to the stages of a draw, rectangles re-uploaded, depth
// textures shared by size between render targets. Only this module includes it (and its tests).
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Gr/Gles3/GlInt.h"

#include <cstdint>
#include <vector>

struct GlDepthTexture {
    uint32_t width;
    uint32_t height;
    uint32_t refCount;
    GLuint name;
};

struct GlTexture {
    GLuint name;
    uint8_t* buffer;  // CPU copy of all levels of an updatable 2-D texture
    GlDepthTexture* depth;
    float lod;
    uint32_t size[2];
    uint32_t flags;
    uint32_t format;
    uint32_t bitsPerPixel;
    uint32_t frame;
    uint32_t levels;
    uint32_t type;
    uint32_t textureId;
    uint32_t topLevel;  // the first level the mip limit counts
    uint32_t memory;    // bytes from the top level down
    TLink<GlTexture> listLink;
};

constexpr uint32_t GL_TEXTURE_FLAG_TARGET = 0x10000;
constexpr uint32_t GL_TEXTURE_FLAG_DROP_PIXELS = 0x20000;
constexpr uint32_t GL_TEXTURE_FLAG_EARLY = 0x200;
constexpr uint32_t GL_TEXTURE_FLAG_LOWER_LIMIT = 8;

// The formats GL takes, and those it also renders to.
uint32_t GlTexSupportedFormats();
uint32_t GlTexSupportedTargets();
// The texture of an id, made when missing.
GlTexture* GlTexGet(GlContext* context, uint32_t id);
// 0 with the GL names; 7 when the texture is no render target, 8 when it has no GL texture.
uint32_t GlTexGetRenderTarget(GlContext* context, uint32_t id, GLuint* name, GLuint* depth);
void GlTexBindStages(GlContext* context, uint32_t count, const uint32_t* ids, float lod);
void GlTexUnbindAll(GlContext* context);
// Binds a depth texture (0: none) to the fragment shaders' depth unit.
void GlTexBindDepthUnit(GlContext* context, GLuint name);
uint32_t GlTexTouch(GlContext* context, const DdiRecord& record);
uint32_t GlTexUpdateRect(GlContext* context, const DdiRecord& record);
void GlTexDestroy(GlContext* context, uint32_t id);
void GlTexDestroyAll(GlContext* context);
// A new mip limit: every texture's top level and memory follow it (its GL levels stay).
void GlTexSetMipLimit(GlContext* context, uint32_t limit);
// After a device reset: textures without a GL texture are made again, render targets first, then
// those flagged to come early, then the largest.
void GlTexReset(GlContext* context);
// The textures from least to most recently used (tests).
std::vector<uint32_t> GlTexUseOrder(const GlContext* context);
// The rectangle of level `level` that an update of (x0, y0, x1, y1) reaches, clamped to that
// level's size; false when nothing of it is left.
bool GlTexLevelRect(uint32_t width, uint32_t height, uint32_t level, const uint32_t rect[4], uint32_t out[4]);
