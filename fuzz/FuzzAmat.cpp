// Fuzzes material files the ways materials use them: header, chunk lookups, the material header,
// the fallback layers with 0-4 textures and transforms planned pass by pass at several budgets,
// and the check of compiled shader data.
#include "Engine/Gr/GrMaterial.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF)
        return 0;
    const uint32_t bytes = uint32_t(size);
    if (GrMaterialFileCheckHeader(data, bytes))
        return 0;
    GrMaterialFileHeader header{};
    GrMaterialFileReadHeader(data, bytes, &header);
    for (uint32_t id : {AMAT_CHUNK_GRMT, AMAT_CHUNK_GRSN, AMAT_CHUNK_DX9S, 0u}) {
        uint32_t chunkBytes = 0;
        const uint8_t* chunk = GrMaterialFileFindChunk(data, bytes, id, &chunkBytes);
        if (chunk) {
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
                for (uint32_t record = 0; record < status[pass]; ++record)
                    FuzzCheck(out[record].texLayer < int32_t(count));
            }
        }
    }
    return 0;
}
