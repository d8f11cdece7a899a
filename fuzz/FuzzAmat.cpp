// Fuzzes material files the ways materials use them: header, chunk lookups, the material header,
// the fallback layers with 0-4 textures and transforms planned pass by pass at several budgets,
// and the check of compiled shader data.
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace FuzzAmatLocal {

namespace {

// Four small textures made once.
const HGrTexture* FuzzTextures() {
    static HGrTexture s_textures[4] = {};
    // The first handle doubles as the made-once flag. The array is static, so later inputs reuse
    // the same four textures, and nothing here closes them.
    if (!s_textures[0]) {
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        for (HGrTexture& texture : s_textures)
            texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    }
    return s_textures;
}

// The bytes as a material: bound, every pass at several budgets, the chunks back ends read.
void FuzzMaterial(const uint8_t* data, uint32_t bytes, uint32_t textureCount) {
    // A permutation other than the identity, so a transform index mistaken for a texture index
    // shows up. The fallback loop below uses the same one.
    const uint32_t transforms[4] = {0, 3, 1, 2};
    HGrMaterial material =
        GrMaterialCreateFromData(bytes, data, textureCount, FuzzTextures(), textureCount, transforms, 0);
    // The caller has already passed the header check, so creation must yield a material here,
    // however damaged the chunks after the header are.
    FuzzCheck(material != nullptr);
    IGrMaterialIsValid(material);
    GrMaterialIsReady(material);
    uint32_t shaderId = 0, passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &flags, &sortOrder);
    FuzzCheck(sortOrder < GR_SORTS);
    for (uint32_t budget : {2u, 4u, 8u}) {
        uint32_t status[32];
        GrMaterialStage out[8];
        bool last = false;
        for (uint32_t pass = 0; pass < 32 && !last; ++pass) {
            // The slot goes in holding the budget and comes back holding what the pass took. Slots
            // of earlier passes keep their results, since the whole array is handed over each
            // time.
            status[pass] = budget;
            uint32_t renderTargets = 0;
            if (!IGrMaterialGetPass(shaderId, pass, status, out, &passFlags, &renderTargets, &last))
                break;
            FuzzCheck(status[pass] >= 2 && status[pass] <= budget);
        }
    }
    uint32_t transformCount = 0;
    const uint32_t* transformList = nullptr;
    uint32_t renderTargets = 0;
    if (const uint8_t* chunk = IGrMaterialGetBinary(shaderId, AMAT_CHUNK_DX9S, &passFlags, &renderTargets,
                                                    &transformCount, &transformList)) {
        uint32_t size = 0;
        // The chunk pointer starts at its 8-byte head, with the size at offset 4 not counting that
        // head. A stored size of 100 therefore means 108 bytes to validate.
        std::memcpy(&size, chunk + 4, 4);
        Dx9ShaderBinaryIsValid(chunk, size + 8);
    }
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF)
        return 0;
    const uint32_t bytes = uint32_t(size);
    // A non-zero result is a refusal, here and in the fallback reader below.
    if (GrMaterialFileCheckHeader(data, bytes))
        return 0;
    for (uint32_t textureCount = 0; textureCount <= 4; ++textureCount)
        FuzzMaterial(data, bytes, textureCount);
    GrMaterialFileHeader header{};
    GrMaterialFileReadHeader(data, bytes, &header);
    for (uint32_t id : {AMAT_CHUNK_GRMT, AMAT_CHUNK_GRSN, AMAT_CHUNK_DX9S, 0u}) {
        uint32_t chunkBytes = 0;
        const uint8_t* chunk = GrMaterialFileFindChunk(data, bytes, id, &chunkBytes);
        if (chunk) {
            // A found chunk lies past the first 8 bytes and includes its own head. At offset 8
            // with 24 bytes it just fits a 32-byte file. The sum is taken in 64 bits so that it
            // cannot wrap.
            FuzzCheck(chunk >= data + 8 && chunkBytes >= 8 && uint64_t(chunk - data) + chunkBytes <= bytes);
            if (id == AMAT_CHUNK_DX9S)
                Dx9ShaderBinaryIsValid(chunk, chunkBytes);
        }
    }
    const uint32_t transforms[4] = {0, 3, 1, 2};
    for (uint32_t count = 0; count <= 4; ++count) {
        GrMaterialFallback fallback;
        if (GrMaterialFileReadFallback(data, bytes, count, count, transforms, &fallback))
            continue;
        for (uint32_t budget : {2u, 3u, 5u, 8u}) {
            uint32_t status[32];
            GrMaterialStage out[8];
            bool last = false;
            for (uint32_t pass = 0; pass < 32 && !last; ++pass) {
                status[pass] = budget;
                if (!GrMaterialFallbackGetPass(fallback, pass, status, out, &last))
                    break;
                FuzzCheck(status[pass] >= 2 && status[pass] <= budget);
                // The comparison is signed, so a negative layer passes as no texture. With a count
                // of 0, only negative layers are accepted.
                for (uint32_t record = 0; record < status[pass]; ++record)
                    FuzzCheck(out[record].texLayer < int32_t(count));
            }
        }
    }
    return 0;
}

}  // namespace FuzzAmatLocal
