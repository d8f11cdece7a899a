// What a back end may ask of a texture by its DDI id: type, dims, formats to fall back to, and
// the pixels of a level or a rectangle. A texture without pixels stands in as one transparent
// 4 x 4 DXT1 level. A DXT1 texture handed over in a fallback format reads as a device would read
// the blocks: a transparent texel is transparent black, whatever colour the image library keeps
// beside it.
#include "Engine/Gr/GrTextureInt.h"

#include <algorithm>
#include <cstring>

namespace GrTextureDdiDetail {

constexpr uint32_t N = GR_FORMATS;

// Per own format, the formats offered for n = 1, 2, ...; each list ends with "none".
const uint8_t s_fallbacks[GR_FORMATS][12] = {
    /* ARGB 8888 */ {2, 24, N},
    /* XRGB 8888 */ {5, 6, 3, 2, 4, 0, 25, 24, N},
    /* ARGB 4444 */ {0, 24, N},
    /* ARGB 1555 */ {2, 0, 24, N},
    /* RGB 888 */ {0, 5, 6, 3, 2, 25, 24, N},
    /* RGB 565 */ {6, 3, 2, 4, 1, 0, 25, 24, N},
    /* RGB 555 */ {3, 5, 2, 4, 1, 0, 25, 24, N},
    /* R 32F */ {5, 6, 3, 2, 4, 1, 0, 25, 24, N},
    /* AL 88 */ {8, 2, 0, 24, N},
    /* AL 44 */ {8, 2, 0, 24, N},
    /* AL 8 */ {8, 2, 0, 24, N},
    /* L 8 */ {8, 5, 6, 3, 2, 4, 1, 0, 25, 24, N},
    /* A 8 */ {2, 0, 24, N},
    /* P 8 */ {3, 2, 0, 24, N},
    /* VU 88 */ {26, N},
    /* DXT1 */ {17, 3, 2, 0, 24, N},
    /* DXT2 */ {2, 0, 24, N},
    /* DXT3 */ {2, 0, 24, N},
    /* DXT4 */ {2, 0, 24, N},
    /* DXT5 */ {2, 0, 24, N},
    /* DXTA */ {19, 2, 0, 24, N},
    /* DXTL */ {5, 6, 3, 2, 4, 1, 0, 25, 24, N},
    /* DXTN */ {5, 6, 3, 2, 4, 1, 0, 24, N},
    /* INTZ */ {5, 6, 3, 2, 4, 1, 0, 25, 24, N},
    /* ABGR 8888 */ {2, 0, 24, N},
    /* BGR 888 */ {5, 6, 3, 2, 4, 1, 0, 25, 24, N},
    /* UV 88 */ {N},
};

CIGrTextureData* Lookup(uint32_t id) {
    return IGrIdLookupAs<CIGrTextureData>(DDI_ID_TEXTURE, id);
}

CIGrTexture2dData* Lookup2d(uint32_t id) {
    CIGrTextureData* data = Lookup(id);
    ASSERT(data->GetType() == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData*>(data);
}

// Clears the colour of every transparent texel inside [x0, x1) x [y0, y1) of a level converted
// from DXT1 (whose only alpha values are none and full).
void BlackenTransparent(uint8_t* bits, uint32_t format, uint32_t pitch, uint32_t x0, uint32_t y0, uint32_t x1,
                        uint32_t y1) {
    uint32_t size = 0, alpha = 0;  // a texel's bytes and its alpha bits
    switch (format) {
        case GR_FORMAT_ARGB_8888:
        case GR_FORMAT_ABGR_8888:
            size = 4, alpha = 0xFF000000;
            break;
        case GR_FORMAT_ARGB_4444:
            size = 2, alpha = 0xF000;
            break;
        case GR_FORMAT_ARGB_1555:
            size = 2, alpha = 0x8000;
            break;
        default:
            return;
    }
    for (uint32_t y = y0; y < y1; ++y) {
        uint8_t* row = bits + uint64_t(y) * pitch;
        for (uint32_t x = x0; x < x1; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, row + size * x, size);
            if (!(texel & alpha))
                std::memset(row + size * x, 0, size);
        }
    }
}

}  // namespace GrTextureDdiDetail

uint32_t GrTextureFallbackFormat(uint32_t format, uint32_t n) {
    ASSERT(format < GR_FORMATS);
    if (!n)
        return format;
    const uint8_t* list = GrTextureDdiDetail::s_fallbacks[format];
    for (uint32_t i = 0; i < 12; ++i) {
        if (list[i] == GrTextureDdiDetail::N)
            return GR_FORMATS;
        if (i + 1 == n)
            return list[i];
    }
    return GR_FORMATS;
}

void IGrTextureBltLevel(void* destBits, uint32_t destFormat, uint32_t destPitch, const uint8_t* bits,
                        uint32_t format, Coord2u dims) {
    uint32_t sourcePitch = 0;
    ImgCalcPitches(format, dims.x, 1, &sourcePitch);
    uint8_t* dest[1] = {static_cast<uint8_t*>(destBits)};
    const uint8_t* source[1] = {bits};
    ImgConvert(dest, nullptr, destFormat, &destPitch, source, nullptr, format, &sourcePitch, dims, 1, 0,
               nullptr);
    if (format == GR_FORMAT_DXT1)
        GrTextureDdiDetail::BlackenTransparent(dest[0], destFormat, destPitch, 0, 0, dims.x, dims.y);
}

void DdiTextureReleaseBits(uint32_t id) {
    GrTextureDdiDetail::Lookup(id)->ReleaseBits();
}

void DdiTextureBlt(uint32_t id, void* destBits, uint32_t destFormat, uint32_t destPitch, uint32_t level) {
    CIGrTexture2dData* data = GrTextureDdiDetail::Lookup2d(id);
    uint8_t* bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims{};
    data->GetLevel(level, &bits, &format, &dims);
    if (!bits) {
        bits = const_cast<uint8_t*>(g_grTexturePlaceholder);
        format = GR_FORMAT_DXT1;
        dims = {std::min(dims.x, 4u), std::min(dims.y, 4u)};
    }
    IGrTextureBltLevel(destBits, destFormat, destPitch, bits, format, dims);
}

void DdiTextureBltRect(uint32_t id, uint8_t* const* destBits, uint32_t destFormat, Coord2u destPos,
                       Coord2u destDims, const uint32_t* destPitches, const ImgRect& sourceRect,
                       uint32_t levels) {
    if (!IGrIdIsLive(DDI_ID_TEXTURE, id))
        return;
    CIGrTexture2dData* data = GrTextureDdiDetail::Lookup2d(id);
    ASSERT(!data->IsRenderTarget());
    data->ReloadIfReleased();
    if (!data->m_bits)
        return;
    ImgBlt(destBits, nullptr, destFormat, destPos, destDims, destPitches, data->m_bits, nullptr,
           data->m_format, sourceRect, data->m_dims, nullptr, levels, 0, nullptr);
    if (data->m_format != GR_FORMAT_DXT1)
        return;
    uint32_t pitches[MAX_LEVEL_COUNT] = {};
    if (!destPitches) {
        ImgCalcPitches(destFormat, destDims.x, std::min(levels, MAX_LEVEL_COUNT), pitches);
        destPitches = pitches;
    }
    const uint32_t x1 = destPos.x + (sourceRect.x1 - sourceRect.x0),
                   y1 = destPos.y + (sourceRect.y1 - sourceRect.y0);
    for (uint32_t level = 0; level < levels && level < MAX_LEVEL_COUNT; ++level) {
        const uint32_t w = std::max(destDims.x >> level, 1u), h = std::max(destDims.y >> level, 1u);
        const uint32_t round = (1u << level) - 1;
        GrTextureDdiDetail::BlackenTransparent(
            destBits[level], destFormat, destPitches[level], destPos.x >> level, destPos.y >> level,
            std::min((x1 + round) >> level, w), std::min((y1 + round) >> level, h));
    }
}

void DdiTextureGetInfo(uint32_t id, GrDims* dims, uint32_t* levels, uint32_t* flags) {
    GrTextureDdiDetail::Lookup(id)->GetInfo(dims, levels, flags);
}

bool DdiTextureGetFormat(uint32_t id, uint32_t n, uint32_t* format, uint32_t* bitsPerPixel) {
    const uint32_t own = GrTextureDdiDetail::Lookup(id)->GetFormat();
    *format = GrTextureFallbackFormat(own, n);
    if (*format == GR_FORMATS) {
        *bitsPerPixel = 0;
        return false;
    }
    *bitsPerPixel = ImgFmtGetBits(*format);
    return true;
}

uint32_t DdiTextureGetType(uint32_t id) {
    return GrTextureDdiDetail::Lookup(id)->GetType();
}

bool DdiTextureIsValid(uint32_t id) {
    return IGrIdIsLive(DDI_ID_TEXTURE, id);
}
