// Rectangle blits across mip levels. Each level copies the part of the halved rectangle that
// still covers whole blocks of both images at the same sub-block phase; the strips around it, and
// every level below the first where the phases part, are rebuilt from the level above, so the
// destination's chain stays what mip generation of its level 0 would make.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgBltInt.h"

#include <algorithm>

namespace ImgBltRectDetail {

// A start edge at p + r / d blocks of its own format (d a power of two).
struct Edge {
    uint32_t p;
    uint64_t r;
    uint64_t d;

    uint32_t Start() const { return r ? p + 1 : p; }
    uint64_t Gap() const { return r ? d - r : 0; }
    void Halve() {
        if (p & 1) {
            r += d;
            d <<= 1;
        } else if (r) {
            d <<= 1;
        }
        p >>= 1;
    }
};

struct Geometry {
    Coord2u blockDims;
    uint32_t logX;
    uint32_t logY;
    uint32_t blockBytes;
};

Geometry GetGeometry(uint32_t format) {
    Geometry g;
    ImgFmtGetBlockDims(&g.blockDims, format);
    g.logX = MathHighBitPos(g.blockDims.x);
    g.logY = MathHighBitPos(g.blockDims.y);
    g.blockBytes = (ImgFmtGetBits(format) << (g.logX + g.logY)) >> 3;
    return g;
}

// Moves the start of the format with the smaller blocks forward to lie under the other's start.
void AlignStarts(uint32_t* destStart, const Edge& dest, uint32_t destLog, uint32_t* sourceStart,
                 const Edge& source, uint32_t sourceLog) {
    const uint64_t denominator = source.d * dest.d;
    if (sourceLog < destLog)
        *sourceStart += uint32_t(((source.d * dest.Gap() << (destLog - sourceLog)) - dest.d * source.Gap()) /
                                 denominator);
    else if (destLog < sourceLog)
        *destStart += uint32_t(((dest.d * source.Gap() << (sourceLog - destLog)) - source.d * dest.Gap()) /
                               denominator);
}

// Whether the fractional parts of the two start edges agree, in pixels and, where either format
// has blocks, in units of the smaller block.
bool PhasesAgree(const Edge& dest, uint32_t destLog, uint32_t destMask, const Edge& source,
                 uint32_t sourceLog, uint32_t sourceMask) {
    const uint64_t d = source.d * dest.d;
    if (((dest.r << destLog) * source.d) % d != ((source.r << sourceLog) * dest.d) % d)
        return false;
    if (!destMask && !sourceMask)
        return true;
    const uint32_t destShift = sourceLog < destLog ? destLog - sourceLog : 0;
    const uint32_t sourceShift = destLog < sourceLog ? sourceLog - destLog : 0;
    return ((source.d * dest.r) << destShift) % d == ((source.r * dest.d) << sourceShift) % d;
}

}  // namespace ImgBltRectDetail

void ImgBltRebuildMipRect(uint8_t* const* destBits, uint32_t destFormat, Coord2u destDims,
                          const uint32_t* destPitches, Coord2u destBlockDims, uint32_t destBlockBytes,
                          const ImgRect& rect, uint32_t level) {
    using ImgMath::MathIsPow2;
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    ASSERT(level < MAX_LEVEL_COUNT);

    uint32_t defaultPitches[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcPitches(destFormat, destDims.x, level + 1, defaultPitches);
        destPitches = defaultPitches;
    }
    uint8_t* const upper = destBits[level - 1] + 2 * (uint64_t(destPitches[level - 1]) * rect.y0 +
                                                      uint64_t(rect.x0) * destBlockBytes);
    uint8_t* const lower =
        destBits[level] + uint64_t(destPitches[level]) * rect.y0 + uint64_t(rect.x0) * destBlockBytes;

    // The area in the level above, cut to that level's size where the rectangle runs past it.
    uint64_t w = uint64_t(rect.x1 - rect.x0) * destBlockDims.x * 2;
    uint64_t h = uint64_t(rect.y1 - rect.y0) * destBlockDims.y * 2;
    if ((w << (level - 1)) > destDims.x)
        w = ImgPx::Max(1, destDims.x >> (level - 1));
    if ((h << (level - 1)) > destDims.y)
        h = ImgPx::Max(1, destDims.y >> (level - 1));
    uint8_t* const levels[2] = {upper, lower};
    ImgMipGenerate(levels, destFormat, {uint32_t(w), uint32_t(h)}, destPitches + level - 1, 1, 2);
}

namespace ImgBltRectDetail {

// The destination's rectangle: the source's size, cut at the destination's edge. Sizes are powers
// of two, and every corner lies on a block boundary of its format: the caller's promise.
ImgRect BltDestRect(uint32_t destFormat, Coord2u destPos, Coord2u destDims, const ImgRect& sourceRect,
                    Coord2u sourceDims, uint32_t bltFlags, const Geometry& dg, const Geometry& sg) {
    using ImgMath::MathIsPow2;
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    // The whole rectangle must lie in the source, not only its top-left corner.
    ASSERT(sourceRect.x1 <= sourceDims.x);
    ASSERT(sourceRect.y1 <= sourceDims.y);

    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    const uint32_t destBlockMaskX = dg.blockDims.x - 1, destBlockMaskY = dg.blockDims.y - 1;
    const uint32_t sourceBlockMaskX = sg.blockDims.x - 1, sourceBlockMaskY = sg.blockDims.y - 1;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    ImgRect destRect;
    destRect.x0 = destPos.x;
    destRect.y0 = destPos.y;
    destRect.x1 = destRect.x0 + std::min(sourceRect.x1 - sourceRect.x0, destDims.x - destPos.x);
    destRect.y1 = destRect.y0 + std::min(sourceRect.y1 - sourceRect.y0, destDims.y - destPos.y);

    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));
    return destRect;
}

}  // namespace ImgBltRectDetail

void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destPos,
            Coord2u destDims, const uint32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
            Coord2u sourceDims, const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
            uint32_t* passCount) {
    using namespace ImgBltRectDetail;

    if (!(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED))
        destPalette = nullptr;
    else
        ASSERT(destPalette);
    if (!(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED))
        sourcePalette = nullptr;
    else
        ASSERT(sourcePalette);

    const Geometry dg = GetGeometry(destFormat);
    const Geometry sg = GetGeometry(sourceFormat);
    const uint32_t destBlockMaskX = dg.blockDims.x - 1, destBlockMaskY = dg.blockDims.y - 1;
    const uint32_t sourceBlockMaskX = sg.blockDims.x - 1, sourceBlockMaskY = sg.blockDims.y - 1;
    const ImgRect destRect =
        BltDestRect(destFormat, destPos, destDims, sourceRect, sourceDims, bltFlags, dg, sg);
    ASSERT(levels);

    const ImgBltKernel *passOne, *passTwo;
    ImgBltChoose(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);
    const uint64_t bufferBytes = uint64_t(destRect.y1 - destRect.y0) * (destRect.x1 - destRect.x0) * 4;
    uint8_t* buffer =
        passTwo && bufferBytes ? static_cast<uint8_t*>(REALLOC(nullptr, size_t(bufferBytes))) : nullptr;

    ASSERT(levels < MAX_LEVEL_COUNT);
    uint32_t defaultDestPitches[MAX_LEVEL_COUNT];
    uint32_t defaultSourcePitches[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcPitches(destFormat, destDims.x, levels, defaultDestPitches);
        destPitches = defaultDestPitches;
    }
    if (!sourcePitches) {
        ImgCalcPitches(sourceFormat, sourceDims.x, levels, defaultSourcePitches);
        sourcePitches = defaultSourcePitches;
    }
    uint8_t* inverse = destPalette ? ImgPalCreateInverse(destPalette) : nullptr;

    Edge dx = {destRect.x0 >> dg.logX, 0, 1}, dy = {destRect.y0 >> dg.logY, 0, 1};
    Edge sx = {sourceRect.x0 >> sg.logX, 0, 1}, sy = {sourceRect.y0 >> sg.logY, 0, 1};
    uint32_t innerEndX = destRect.x1 >> dg.logX, innerEndY = destRect.y1 >> dg.logY;
    uint32_t outerEndX = innerEndX, outerEndY = innerEndY;

    uint32_t level = 0;
    for (;; ++level) {
        uint32_t destStartX = dx.Start(), destStartY = dy.Start();
        uint32_t sourceStartX = sx.Start(), sourceStartY = sy.Start();
        AlignStarts(&destStartX, dx, dg.logX, &sourceStartX, sx, sg.logX);
        AlignStarts(&destStartY, dy, dg.logY, &sourceStartY, sy, sg.logY);
        if (innerEndX <= destStartX || innerEndY <= destStartY) {
            // Nothing to copy at level 0 is the caller's error.
            ASSERT(level);
            break;
        }

        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        uint8_t* dest = destBits[level] + uint64_t(destStartY) * destPitches[level] +
                        uint64_t(destStartX) * dg.blockBytes;
        const uint8_t* source = sourceBits[level] + uint64_t(sourceStartY) * sourcePitches[level] +
                                uint64_t(sourceStartX) * sg.blockBytes;
        const Coord2u dims = {(innerEndX - destStartX) * dg.blockDims.x,
                              (innerEndY - destStartY) * dg.blockDims.y};
        if (!passTwo) {
            passOne->blt(dest, destPalette, inverse, destPitches[level], source, sourcePalette,
                         sourcePitches[level], &dims);
        } else {
            passOne->blt(buffer, nullptr, nullptr, dims.x * 4, source, sourcePalette, sourcePitches[level],
                         &dims);
            passTwo->blt(dest, destPalette, inverse, destPitches[level], buffer, nullptr, dims.x * 4, &dims);
        }

        // The ring between the blitted rectangle and the outer one; always empty at level 0.
        const ImgRect ring[4] = {
            {dx.p, dy.p, outerEndX, destStartY},
            {dx.p, innerEndY, outerEndX, outerEndY},
            {dx.p, destStartY, destStartX, innerEndY},
            {innerEndX, destStartY, outerEndX, innerEndY},
        };
        for (const ImgRect& strip : ring)
            if (strip.x1 > strip.x0 && strip.y1 > strip.y0)
                ImgBltRebuildMipRect(destBits, destFormat, destDims, destPitches, dg.blockDims, dg.blockBytes,
                                     strip, level);

        if (level + 1 == levels) {
            level = levels;
            break;
        }
        dx.Halve();
        dy.Halve();
        sx.Halve();
        sy.Halve();
        innerEndX >>= 1;
        innerEndY >>= 1;
        outerEndX = (outerEndX + 1) >> 1;
        outerEndY = (outerEndY + 1) >> 1;
        if (!(innerEndX > dx.p && innerEndY > dy.p &&
              PhasesAgree(dx, dg.logX, destBlockMaskX, sx, sg.logX, sourceBlockMaskX) &&
              PhasesAgree(dy, dg.logY, destBlockMaskY, sy, sg.logY, sourceBlockMaskY))) {
            ++level;
            break;
        }
    }

    // Below the last direct level the outer rectangle is rebuilt whole, level by level.
    for (; level < levels; ++level) {
        ImgBltRebuildMipRect(destBits, destFormat, destDims, destPitches, dg.blockDims, dg.blockBytes,
                             {dx.p, dy.p, outerEndX, outerEndY}, level);
        dx.p >>= 1;
        dy.p >>= 1;
        outerEndX = (outerEndX + 1) >> 1;
        outerEndY = (outerEndY + 1) >> 1;
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    if (passCount)
        *passCount = passTwo ? 2 : 1;
    MemFree(buffer);
}
