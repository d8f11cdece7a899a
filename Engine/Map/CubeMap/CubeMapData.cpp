/*
 * Reads a cube-map chunk into a container of samples, going forward with one cursor: signature and
 * version, the samples tag and count, each sample's head and image, then the end tag. LoadChunk
 * fills the container given by CubeMapLoad, which discards it whole when a step fails. An image
 * that DecodeCube refuses is no such failure; bytes that run out or do not match are.
 */
#include "Engine/Map/CubeMap/CubeMap.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Services/MsChunk.h"

#include <bit>
#include <cstring>

namespace CubeMapDetail {

constexpr uint32_t TAG_SAMPLES = 0;
constexpr uint32_t TAG_END = 255;
constexpr uint32_t SAMPLE_HEAD_BYTES = 20;

template <class T>
bool Read(const uint8_t** cursor, const uint8_t* end, T* out) {
    // On failure the cursor stays where it was and out is untouched.
    if (size_t(end - *cursor) < sizeof(T))
        return false;
    memcpy(out, *cursor, sizeof(T));
    *cursor += sizeof(T);
    return true;
}

// A cube texture from the image bytes, or null when they are no usable cube image: the texture
// needs square faces of a power of two from 4 texels and a format without a palette.
HGrTextureCube DecodeCube(uint32_t bytes, const uint8_t* data) {
    uint8_t*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageLoadCube(bytes, data, &faces, &format, &dims, &levels) || !faces)
        return nullptr;
    // Sides of 4, 8 or 16 pass; 2 is too small and 12 is no power of two.
    if (dims.x != dims.y || dims.x < 4 || !std::has_single_bit(dims.x) || !levels ||
        (ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        GrImageFree(faces);
        return nullptr;
    }
    // The transfer flag hands the faces over with this call, so they are not freed here as they
    // are on the refusal above.
    return GrTextureCubeCreate(faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

bool LoadChunk(CCubeMap* cubeMap, uint32_t bytes, const uint8_t* data) {
    const uint8_t* cursor = data;
    const uint8_t* end = data + bytes;
    uint32_t signature = 0, version = 0;
    if (!Read(&cursor, end, &signature) || !Read(&cursor, end, &version) || signature != CUBEMAP_SIGNATURE ||
        version != CUBEMAP_VERSION)
        return false;
    uint16_t count = 0;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_SAMPLES, nullptr) || !Read(&cursor, end, &count))
        return false;
    // Room only for the samples the chunk can hold.
    const uint64_t fit = uint64_t(end - cursor) / SAMPLE_HEAD_BYTES;
    // A count of 65535 with 45 bytes left reserves room for 2.
    cubeMap->samples.ReserveAdd(uint32_t(count < fit ? count : fit));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t dataBytes = 0, flags = 0;
        float x, y, z;
        if (!Read(&cursor, end, &dataBytes) || !Read(&cursor, end, &x) || !Read(&cursor, end, &y) ||
            !Read(&cursor, end, &z) || !Read(&cursor, end, &flags))
            return false;
        if (uint64_t(dataBytes) > uint64_t(end - cursor))
            return false;
        HGrTextureCube texture = DecodeCube(dataBytes, cursor);
        // The stored size moves the cursor whether or not the image decoded, so the next sample's
        // head is found.
        cursor += dataBytes;
        if (!texture) {
            LogMsg(LOG_ERROR, "Failed to load cubeMap sample cube texture data.");
            texture = GrTextureCubeCreateColor(CUBEMAP_BAD_SAMPLE_COLOR, 0);
        }
        cubeMap->samples.Add(CubeMapSample{x, y, z, texture, flags});
    }
    return MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr);
}

}  // namespace CubeMapDetail

CCubeMap* CubeMapLoad(uint32_t bytes, const void* data, const char16_t*) {
    CCubeMap* cubeMap = CubeMapCreate();
    if (!data || !CubeMapDetail::LoadChunk(cubeMap, bytes, static_cast<const uint8_t*>(data))) {
        // A late failure leaves samples already added; destroying the container closes their
        // textures.
        CubeMapDestroy(cubeMap);
        return nullptr;
    }
    return cubeMap;
}
