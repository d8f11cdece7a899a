// DXT blocks into DXT blocks without a detour through ARGB 8888: block copies, moves of the alpha
// half, conversions that keep the colour half, the two that must re-encode a colour block, and
// the alpha-only copies. These kernels read and write whole blocks only.
#include "Engine/Gr/Img/ImgBltInt.h"

namespace ImgBltDxtTranscodeDetail {

// Calls visit(destBlock, sourceBlock) for every block of the area.
template <class Visit>
void WalkPairs(uint8_t* dest, uint32_t destPitch, uint32_t destBytes, const uint8_t* source,
               uint32_t sourcePitch, uint32_t sourceBytes, const Coord2u& dims, Visit visit) {
    // Partial blocks round up to whole ones: a 5 x 1 area gives 2 x 1 blocks. A zero dimension
    // gives no blocks, so visit is not called.
    const uint32_t blocksX = (dims.x + 3) / 4, blocksY = (dims.y + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by) {
        uint8_t* d = dest + uint64_t(by) * destPitch;
        const uint8_t* s = source + uint64_t(by) * sourcePitch;
        // Each pointer steps by its own block size, since an 8-byte source block often pairs with
        // a 16-byte destination block.
        for (uint32_t bx = 0; bx < blocksX; ++bx, d += destBytes, s += sourceBytes)
            visit(d, s);
    }
}

// The parameters must match ImgBltProc for a kernel to fit the table. Palette parameters stay
// unnamed because block conversions don't use them.
#define IMG_TRANSCODE_KERNEL(name)                                                                       \
    void name(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch, const uint8_t* source, \
              const uint32_t*, uint32_t sourcePitch, const Coord2u* dims)

// The interpolated alpha values of the 16 texels.
void InterpAlphas(uint32_t alphas[16], const uint8_t* alphaHalf) {
    for (uint32_t i = 0; i < 16; ++i)
        alphas[i] = 0;
    ImgDxtDecodeAlphaInterp(alphas, alphaHalf);
    // Alpha arrives in the top byte, as in ARGB 8888; the shift leaves 0 to 255, the range
    // AlphaLevel needs.
    for (uint32_t i = 0; i < 16; ++i)
        alphas[i] >>= 24;
}

void WriteExplicitFromInterp(uint8_t* out, const uint8_t* alphaHalf) {
    uint32_t alphas[16];
    InterpAlphas(alphas, alphaHalf);
    // Each alpha is rounded to a level of 0 to 15 and takes four bits, texel 0 lowest. Alpha 128
    // gives (128 * 15 + 128) / 255 = 8, and 255 gives 15, so no level spills into its neighbour's
    // bits.
    uint64_t field = 0;
    for (uint32_t i = 0; i < 16; ++i)
        field |= uint64_t(ImgPx::AlphaLevel(alphas[i])) << (4 * i);
    ImgWriteLe32(out, uint32_t(field));
    ImgWriteLe32(out + 4, uint32_t(field >> 32));
}

void EncodeDxt1(uint8_t* out, uint32_t texels[16], uint32_t alphaEnc, uint32_t colorMode) {
    // Callers must pass an alpha encoding that yields a bare 8-byte colour block, hence the check
    // for two words.
    uint32_t words[4], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, colorMode);
    ASSERT(resultCount == 2);
    ImgDxtStoreWords(out, words, 2);
}

IMG_TRANSCODE_KERNEL(Dxt3FromDxt1) {
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 8, *dims, [](uint8_t* d, const uint8_t* s) {
        // Starts with all texels opaque and clears the transparent ones. Index 3 means transparent
        // only in a three-colour block; with four colours it is an ordinary colour. For texel 5,
        // index bits 10 and 11 being set clears field bits 20 to 23.
        uint64_t field = ~uint64_t(0);
        if (!ImgDxt1FourColor(s)) {
            const uint32_t indices = ImgReadLe32(s + 4);
            for (uint32_t i = 0; i < 16; ++i)
                if ((indices >> (2 * i) & 3) == 3)
                    field &= ~(uint64_t(0xF) << (4 * i));
        }
        ImgWriteLe32(d, uint32_t(field));
        ImgWriteLe32(d + 4, uint32_t(field >> 32));
        std::memcpy(d + 8, s, 8);
    });
}

IMG_TRANSCODE_KERNEL(Dxt5FromDxt1) {
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 8, *dims, [](uint8_t* d, const uint8_t* s) {
        if (ImgDxt1FourColor(s)) {
            // Equal endpoints of 255 select the alpha mode in which index 7 is a constant 255, so
            // eight bytes of 0xFF decode as fully opaque.
            std::memset(d, 0xFF, 8);
        } else {
            // The decode is needed only for the texels' alpha; the colour half is copied bit for
            // bit below, so it suffers no second lossy encoding.
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, s, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            ImgDxtEncodeAlphaInterp(d, texels);
        }
        std::memcpy(d + 8, s, 8);
    });
}

IMG_TRANSCODE_KERNEL(Dxt1FromDxt3) {
    WalkPairs(dest, destPitch, 8, source, sourcePitch, 16, *dims, [](uint8_t* d, const uint8_t* s) {
        // The two words hold all sixteen 4-bit alphas, so uniform blocks are found with two
        // compares and skip the encoder.
        const uint32_t a0 = ImgReadLe32(s), a1 = ImgReadLe32(s + 4);
        if (a0 == 0xFFFFFFFF && a1 == 0xFFFFFFFF) {
            std::memcpy(d, s + 8, 8);
        } else if (!a0 && !a1) {
            // Using the first colour for both endpoints makes them equal, which selects
            // three-colour mode; all indices are then 3, transparent. ImgDxt1Transparent
            // recognises this form.
            std::memcpy(d, s + 8, 2);
            std::memcpy(d + 2, s + 8, 2);
            ImgWriteLe32(d + 4, 0xFFFFFFFF);
        } else {
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, s, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
            EncodeDxt1(d, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        }
    });
}

IMG_TRANSCODE_KERNEL(Dxt3FromDxt5) {
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 16, *dims, [](uint8_t* d, const uint8_t* s) {
        // Only alpha loses precision here, dropping to 16 levels; the colour half moves unchanged.
        WriteExplicitFromInterp(d, s);
        std::memcpy(d + 8, s + 8, 8);
    });
}

// The luminance held in DXTL's alpha half is multiplied into the colour.
IMG_TRANSCODE_KERNEL(Dxt1FromDxtl) {
    WalkPairs(dest, destPitch, 8, source, sourcePitch, 16, *dims, [](uint8_t* d, const uint8_t* s) {
        // Full luminance multiplies by one, so the colour half can be copied as it is.
        if (ImgDxtAlphaInterpOpaque(s)) {
            std::memcpy(d, s + 8, 8);
        } else if (ImgDxtAlphaInterpClear(s)) {
            // Zero luminance means opaque black. Endpoint 1 above endpoint 0 keeps four-colour
            // mode, and 0x55555555 sets every index to 1, picking the second endpoint, which is
            // pure black.
            ImgWriteLe16(d, 0x0001);
            ImgWriteLe16(d + 2, 0x0000);
            ImgWriteLe32(d + 4, 0x55555555);
        } else {
            // The decoded alpha carries the luminance; premultiplied mode folds it into the
            // colour, and no alpha is encoded.
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, s, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
            EncodeDxt1(d, texels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PREMULTIPLIED);
        }
    });
}

IMG_TRANSCODE_KERNEL(CopyAlphaHalf) {
    // Both sides step 16 bytes but only the first 8 are written, so the destination keeps its
    // colour half.
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 16, *dims,
              [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); });
}

IMG_TRANSCODE_KERNEL(Dxt3AlphaFromDxta) {
    // A DXTA block is an alpha half on its own, so the source steps 8 bytes while the destination
    // steps 16.
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 8, *dims,
              [](uint8_t* d, const uint8_t* s) { WriteExplicitFromInterp(d, s); });
}

IMG_TRANSCODE_KERNEL(Dxt5AlphaFromDxta) {
    // DXTA and the DXT5 alpha half share one layout, so the bytes move without re-encoding.
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 8, *dims,
              [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); });
}

// Alpha over white.
IMG_TRANSCODE_KERNEL(Dxt5FromDxta) {
    WalkPairs(dest, destPitch, 16, source, sourcePitch, 8, *dims, [](uint8_t* d, const uint8_t* s) {
        std::memcpy(d, s, 8);
        // The first endpoint is white and must stay above the second to keep four-colour order;
        // zero indices pick it for every texel.
        ImgWriteLe16(d + 8, 0xFFFF);
        ImgWriteLe16(d + 10, 0xFFFE);
        ImgWriteLe32(d + 12, 0);
    });
}

template <uint32_t BLOCK_BYTES>
IMG_TRANSCODE_KERNEL(CopyBlocks) {
    // A row of blocks is copied as one row of bytes: a DXT1 area 10 wide has 3 blocks, 24 bytes.
    // BLOCK_BYTES must match the format in the table.
    ImgBltCopyRows(dest, destPitch, source, sourcePitch, uint64_t((dims->x + 3) / 4) * BLOCK_BYTES,
                   (dims->y + 3) / 4);
}

// DXT1 takes the source's transparency and keeps its own colours. Blocks that already agree
// (both fully transparent, or both fully opaque) are left as they are; any other block is decoded,
// given the source's one-bit alpha texel by texel, and encoded again.
IMG_TRANSCODE_KERNEL(Dxt1AlphaFromDxt1) {
    WalkPairs(dest, destPitch, 8, source, sourcePitch, 8, *dims, [](uint8_t* d, const uint8_t* s) {
        // The return leaves only this block's visit; the walk goes on to the next.
        if ((ImgDxt1Transparent(s) && ImgDxt1Transparent(d)) || (ImgDxt1FourColor(s) && ImgDxt1FourColor(d)))
            return;
        uint32_t texels[16], alphas[16];
        // The destination block is an input too, so it must be decoded before EncodeDxt1
        // overwrites it.
        ImgDxtDecodeBlock(texels, d, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(alphas, s, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = (texels[i] & 0xFFFFFF) | (alphas[i] & 0xFF000000);
        EncodeDxt1(d, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    });
}

#undef IMG_TRANSCODE_KERNEL

// Each row names the destination format first, then source, flags and kernel. Kernels that leave
// the colour half or colours in place are registered under GR_BLT_PRESERVE_DEST_RGB.
const ImgBltKernel s_kernels[] = {
    {GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, Dxt3FromDxt1},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, Dxt5FromDxt1},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, Dxt1FromDxt3},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, Dxt3FromDxt5},
    {GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, Dxt1FromDxtl},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB, CopyAlphaHalf},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, CopyAlphaHalf},
    {GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt3AlphaFromDxta},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt5AlphaFromDxta},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, Dxt5FromDxta},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0, CopyBlocks<8>},
    {GR_FORMAT_DXTA, GR_FORMAT_DXTA, 0, CopyBlocks<8>},
    {GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_BLEND, CopyBlocks<8>},
    {GR_FORMAT_DXT2, GR_FORMAT_DXT2, 0, CopyBlocks<16>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, 0, CopyBlocks<16>},
    {GR_FORMAT_DXT4, GR_FORMAT_DXT4, 0, CopyBlocks<16>},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0, CopyBlocks<16>},
    {GR_FORMAT_DXTL, GR_FORMAT_DXTL, 0, CopyBlocks<16>},
    {GR_FORMAT_DXTN, GR_FORMAT_DXTN, 0, CopyBlocks<16>},
    {GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_BLEND, CopyBlocks<16>},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, Dxt1AlphaFromDxt1},
};

}  // namespace ImgBltDxtTranscodeDetail

// The extern declaration in ImgBltInt.h gives this const external linkage; without it the table
// would be private to this source.
const ImgBltFamily g_imgBltDxtTranscode = {"DXT transcoding", ImgBltDxtTranscodeDetail::s_kernels,
                                           arrsize(ImgBltDxtTranscodeDetail::s_kernels)};
