/*
 * Creates a model's blit textures and the skeleton model that carries them, and paints component
 * artwork and guild capes into such textures. Component artwork comes as a source texture packed
 * to the component's bounding box; the blit functions cut it into the component's rectangles and
 * copy each one to its place. Component dyes are applied to a work texture, so the source, which
 * may be shared through the texture cache, keeps its colours. Layout is computed from full-size
 * coordinates divided by the scale of the chosen resolution.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"

#include <algorithm>
#include <bit>

namespace {

// Divisor per resolution: index 0 is full size, index 1 is half size. The tests for resolution ==
// 1 elsewhere depend on this order.
constexpr uint32_t s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};
constexpr uint32_t DEFAULT_CUBE_FILE_ID = 0x487EB;
constexpr uint32_t BLIT_TEXTURE_HALF = 0x8;

// One row per trim, looked up with trim - 1, its five values passed to GrTextureAdjustColor in
// this order. CompositePaintTabard compares against a literal 13, so the row count and that
// literal must change together.
constexpr float s_trimColors[13][5] = {
    {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// Runs before the lookups because resolution indexes s_scaleR directly and the other values select
// entries in the const tables.
void CheckBlitArguments(uint32_t profession, uint32_t blitId, uint32_t component, uint32_t resolution) {
    if (!(profession < CHAR_PROFESSIONS))
        AssertFailed("profession < CHAR_PROFESSIONS", __FILE__, __LINE__);
    if (!(blitId < MODEL_NUM_TEX_BLITIDS))
        AssertFailed("blitId < MODEL_NUM_TEX_BLITIDS", __FILE__, __LINE__);
    if (!(component < COMPOSITE_COMPONENTS))
        AssertFailed("component < COMPOSITE_COMPONENTS", __FILE__, __LINE__);
    if (!(resolution < COMPOSITE_RESOLUTIONS))
        AssertFailed("resolution < arrsize(s_scaleR)", __FILE__, __LINE__);
}

// The box of a component's rectangles in full-size blit coordinates; {W, H, 0, 0} without any.
ImgRect CompositeGetComponentBounds(const ConstCompositeRect* rects, uint32_t count, uint32_t blitId) {
    const Coord2u* dims = ConstCompositeGetBlitDims(blitId);
    // The box starts inverted so that the first rectangle inside the blit texture sets all four
    // edges through min and max. Rectangles (64,0)-(128,64) and (128,32)-(192,96) give
    // (64,0)-(192,96).
    ImgRect bounds{dims->x, dims->y, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        bounds.x0 = std::min(bounds.x0, rects[i].x0);
        bounds.y0 = std::min(bounds.y0, rects[i].y0);
        bounds.x1 = std::max(bounds.x1, rects[i].x1);
        bounds.y1 = std::max(bounds.y1, rects[i].y1);
    }
    return bounds;
}

// Where a rectangle lands in the blit texture and the part of the source it takes.
void ScaleRect(const ConstCompositeRect& r, uint32_t s, uint32_t bx, uint32_t by, GrPoint* dest,
               ImgRect* source) {
    *dest = GrPoint{int32_t(r.x0 / s), int32_t(r.y0 / s)};
    *source = ImgRect{r.x0 / s - bx, r.y0 / s - by, r.x1 / s - bx, r.y1 / s - by};
}

void Close(HGrTexture texture) {
    if (texture)
        GrTextureClose(texture);
}

// The shift is added to the first value only; the tabard pattern uses it to get a second shade
// from a single team colour.
void Adjust(HGrTexture texture, const ConstColor& c, float brightnessShift = 0) {
    GrTextureAdjustColor(texture, c.f0 + brightnessShift, c.f1, c.f2, c.f3, c.f4);
}

}  // namespace

HGrTexture CompositeCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t flags) {
    if (!(resolution < COMPOSITE_RESOLUTIONS))
        AssertFailed("resolution < arrsize(s_scaleR)", __FILE__, __LINE__);
    const Coord2u* dims = ConstCompositeGetBlitDims(blitId);
    const uint32_t s = s_scaleR[resolution];
    // Half size divides both dimensions by two and adds a flag bit. The bit is added, not or-ed,
    // so callers must not pass it themselves or the sum would carry into the next bit.
    return GrTextureCreateEmpty(ConstCompositeGetBlitFormat(blitId), Coord2u{dims->x / s, dims->y / s}, 0,
                                resolution == 1 ? flags + BLIT_TEXTURE_HALF : flags);
}

HGrTexture CompositeCreateEmblemTexture(uint32_t resolution) {
    return CompositeCreateBlitTexture(2, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

HModel CompositeCreateSkeletonModel(uint32_t fileId, uint32_t resolution, const Vec3& position,
                                    uint32_t modelFlags) {
    HGrTexture textures[MODEL_BLIT_TEXTURES] = {};
    textures[1] = CompositeCreateBlitTexture(1, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    // With bit 0 of modelFlags set, only blit texture 1 is created, and slots 0 and 2 are passed
    // to the model as null.
    if (!(modelFlags & 1)) {
        textures[2] = CompositeCreateBlitTexture(2, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
        textures[0] = CompositeCreateBlitTexture(0, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The map hands its cube textures out under the texture handle type; so does this slot.
    textures[4] = MapGetCubeMap(1);
    // Without a cube map from the map, the default cube file is loaded, so the model still gets an
    // environment texture.
    if (!textures[4]) {
        char16_t cubePath[3];
        MakeArchiveFilePath(DEFAULT_CUBE_FILE_ID, cubePath);
        textures[4] = reinterpret_cast<HGrTexture>(GrTextureCubeCreateFromFile(cubePath, 0));
    }
    char16_t path[260];
    CompositeMakeFilePath(fileId, path, 260);
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, textures);
    if (!model)
        AssertFailed("model", __FILE__, __LINE__);
    // These are this function's own handles, so they are closed once the model has been created
    // with them; the model handle goes to the caller.
    for (HGrTexture texture : textures)
        HandleCloseSafe(reinterpret_cast<HandleRec*>(texture));
    return model;
}

namespace Composite {

// Copies the source without any recolouring. It needs no work texture, and a model without this
// blit texture is skipped silently, whereas ITextureBlit logs that case.
void ITextureBlitPlain(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                       uint32_t component, uint32_t resolution, uint32_t bltFlags) {
    CheckBlitArguments(profession, blitId, component, resolution);
    HGrTexture blit = nullptr;
    ModelGetTexture(model, blitId, &blit, nullptr);
    if (!blit)
        return;
    uint32_t count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetTexture(profession, sex, blitId, component, &count);
    const ImgRect bounds = CompositeGetComponentBounds(rects, count, blitId);
    const uint32_t s = s_scaleR[resolution];
    for (uint32_t i = 0; i < count; ++i) {
        GrPoint dest;
        ImgRect rect;
        // The bounds corner is scaled like the rectangle, so the subtraction cannot go below zero.
        // At half size, rectangle (128,64)-(256,192) with bounds starting at (64,64) lands at
        // (64,32) and takes source texels (32,0)-(96,64).
        ScaleRect(rects[i], s, bounds.x0 / s, bounds.y0 / s, &dest, &rect);
        GrTextureBlt(blit, dest, source, rect, 0, bltFlags);
    }
    GrTextureClose(blit);
}

// Without a mask the whole source is dyed and copied. With one, the plain source is laid down
// first and the dyed copy is blended over it, so the mask limits the dye to parts of the
// component.
void ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                  uint32_t component, uint32_t resolution, uint32_t bltFlags, const CompositeDye* dye,
                  HGrTexture mask) {
    CheckBlitArguments(profession, blitId, component, resolution);
    HGrTexture blit = nullptr;
    ModelGetTexture(model, blitId, &blit, nullptr);
    if (!blit) {
        LogMsg(LOG_ERROR, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    uint32_t count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetTexture(profession, sex, blitId, component, &count);
    const ImgRect full = CompositeGetComponentBounds(rects, count, blitId);
    const uint32_t s = s_scaleR[resolution];
    const ImgRect bounds{full.x0 / s, full.y0 / s, full.x1 / s, full.y1 / s};
    HGrTexture work = nullptr;
    if (!mask) {
        // The dye changes texels in place, so it must work on a duplicate; dyeing the source would
        // recolour it for every other holder of that texture.
        work = GrTextureDuplicate(source);
    } else {
        // A component without rectangles has nothing to paint (its bounds are empty).
        if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0) {
            GrTextureClose(blit);
            return;
        }
        // The sides are rounded up to powers of two, and the width is kept at least as large as
        // the height: 96x40 gives 128x64, while 40x96 gives 128x128. The empty-box check above
        // also keeps these unsigned differences from wrapping.
        const uint32_t w = std::bit_ceil(bounds.x1 - bounds.x0);
        const uint32_t h = std::bit_ceil(bounds.y1 - bounds.y0);
        work = GrTextureCreateEmpty(GR_FORMAT_DXT5, Coord2u{std::max(w, h), h}, 0, 0);
        // Colour goes in first because this copy preserves nothing; done after the mask copy, it
        // would replace the mask in the alpha channel.
        GrTextureCopy(work, GrPoint{0, 0}, source, 0);
        // The mask becomes the work texture's alpha.
        GrTextureCopy(work, GrPoint{0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    }
    // A null dye is allowed and leaves the work texture in the source's colours.
    if (dye)
        dye->Apply(work);
    for (uint32_t i = 0; i < count; ++i) {
        GrPoint dest;
        ImgRect rect;
        ScaleRect(rects[i], s, bounds.x0, bounds.y0, &dest, &rect);
        if (mask) {
            // The dyed colour lands where the mask allows; the destination keeps its alpha.
            GrTextureBlt(blit, dest, source, rect, 0, bltFlags);
            GrTextureBlt(blit, dest, work, rect, 0, 1 | GR_BLT_PRESERVE_DEST_ALPHA);
        } else {
            GrTextureBlt(blit, dest, work, rect, 0, bltFlags);
        }
    }
    Close(work);
    GrTextureClose(blit);
}

}  // namespace Composite

// Layers are painted from back to front: cloth, pattern, trim, emblem. A team colour takes
// precedence over the tabard's cloth and pattern colours, and with a team colour alone only the
// tinted cloth of shape 0 is painted.
void CompositePaintTabard(HGrTexture dest, uint32_t resolution, uint32_t teamColorId,
                          const CompositeTabard* tabard) {
    if (!(teamColorId || tabard))
        AssertFailed("teamColorId || tabard", __FILE__, __LINE__);
    if (!(resolution < COMPOSITE_RESOLUTIONS))
        AssertFailed("resolution < arrsize(s_scaleR)", __FILE__, __LINE__);
    // For half size both flags are set, which makes the cache load the full-size file and drop its
    // top level instead of loading the separate half-size file.
    const uint32_t cacheFlags = resolution == 1 ? COMPOSITE_CACHE_HALF | COMPOSITE_CACHE_PLACEHOLDER : 0;
    const uint32_t* shape = ConstGuildGetShapeFiles(tabard ? tabard->shape : 0);
    HGrTexture cloth = shape[0] ? CompositeCacheGetTexture(shape[0], cacheFlags, nullptr) : nullptr;
    if (cloth)
        GrTextureCopy(dest, GrPoint{0, 0}, cloth, 0);
    ConstColor color;
    if (teamColorId)
        color = *ConstColorGetInfo(teamColorId);
    else
        ConstColorGetGuild(tabard->clothColor, &color);
    // The tint is applied to dest itself, so it has to come before the other layers or it would
    // recolour them too.
    Adjust(dest, color);
    if (tabard) {
        const uint32_t patternId = *ConstGuildGetPatternFileId(tabard->pattern);
        if (patternId && cloth) {
            // The pattern layer takes its colour from the cloth and its alpha from the pattern
            // file, which is why it needs a cloth texture as well.
            HGrTexture work = GrTextureDuplicate(cloth);
            HGrTexture pattern = CompositeCacheGetTexture(patternId, cacheFlags, nullptr);
            GrTextureCopy(work, GrPoint{0, 0}, pattern, GR_BLT_PRESERVE_DEST_RGB);
            if (teamColorId) {
                // The pattern uses the same team colour with the first value lowered by 0.25, for
                // example 0.5 to 0.25, so that it stands out from the cloth.
                Adjust(work, *ConstColorGetInfo(teamColorId), -0.25f);
            } else {
                ConstColorGetGuild(tabard->patternColor, &color);
                Adjust(work, color);
            }
            GrTextureCopy(dest, GrPoint{0, 0}, work, 1 | GR_BLT_PRESERVE_DEST_ALPHA);
            GrTextureClose(pattern);
            GrTextureClose(work);
        }
        // Trims count from 1 and 0 means none. Values above 13 have no colour row, so they are
        // logged and the remaining layers are still painted.
        if (tabard->trim && tabard->trim > 13) {
            LogMsg(LOG_ERROR, "Guild trim %u is unknown: the cape is painted without trim", tabard->trim);
        } else if (tabard->trim && shape[1]) {
            HGrTexture trim = CompositeCacheGetTexture(shape[1], cacheFlags, nullptr);
            HGrTexture work = GrTextureDuplicate(trim);
            // The first copy writes only alpha, from the untouched trim; the second, after
            // recolouring, writes only colour. Swapping the steps would take alpha from the
            // adjusted texture.
            GrTextureCopy(dest, GrPoint{0, 0}, work, 1 | GR_BLT_PRESERVE_DEST_RGB);
            const float* row = s_trimColors[tabard->trim - 1];
            GrTextureAdjustColor(work, row[0], row[1], row[2], row[3], row[4]);
            GrTextureUnpack(work, 1);
            GrTextureCopy(dest, GrPoint{0, 0}, work, 1 | GR_BLT_PRESERVE_DEST_ALPHA);
            GrTextureClose(work);
            GrTextureClose(trim);
        }
        const uint32_t emblemId = *ConstGuildGetEmblemFileId(tabard->emblem);
        if (emblemId) {
            const uint32_t width = ConstCompositeGetBlitDims(2)->x;
            // Two thirds of the width, rounded down to a multiple of four, less 64, then scaled. A
            // width of 512 gives 341, 340 and 276, or 138 at half size. The width must be at least
            // 96, or the unsigned subtraction wraps.
            const GrPoint at{int32_t((((2 * width / 3) & ~3u) - 64) / s_scaleR[resolution]), 0};
            HGrTexture emblem = CompositeCacheGetTexture(emblemId, cacheFlags, nullptr);
            HGrTexture work = GrTextureDuplicate(emblem);
            GrTextureCopy(dest, at, work, 1 | GR_BLT_PRESERVE_DEST_RGB);
            ConstColorGetGuild(tabard->emblemColor, &color);
            Adjust(work, color);
            GrTextureUnpack(work, 1);
            GrTextureCopy(dest, at, work, 1 | GR_BLT_PRESERVE_DEST_ALPHA);
            GrTextureClose(work);
            GrTextureClose(emblem);
        }
    }
    Close(cloth);
}

// Same painting with the last two arguments in the other order; here too a team colour or a tabard
// must be given.
void CompositePaintTabardTexture(HGrTexture texture, uint32_t resolution, const CompositeTabard* tabard,
                                 uint32_t teamColorId) {
    CompositePaintTabard(texture, resolution, teamColorId, tabard);
}
