// Packed model files from any bytes, as the content download hands them over: the expansion reads
// every chunk within its bounds, fails a chunk with a report instead of asserting, and writes run-time
// and collision streams that the loader reads without error or fails with a code.
#include "Base/Services/Riff.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelFile.h"
#include "Testing/TempArchive.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzModelBloatLocal {

namespace {

constexpr uint32_t FUZZ_FILE_ID = 0x100;

void ReadBack() {
    HFile file = ArchiveFileOpen(nullptr, FUZZ_FILE_ID, MODEL_STREAM_BLOATED, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    if (HRiff riff = data ? RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data) : nullptr) {
        uint32_t chunkBytes = 0;
        if (const void* chunk = RiffChunkRead(riff, MODEL_CHUNK_GEOMETRY, &chunkBytes)) {
            CModelGeometry geometry;
            ModelReadGeometry(&geometry, static_cast<const uint8_t*>(chunk), chunkBytes);
            RiffChunkRelease(riff, MODEL_CHUNK_GEOMETRY);
        }
        if (const void* chunk = RiffChunkRead(riff, MODEL_CHUNK_SKELETON, &chunkBytes)) {
            CModelSkeleton skeleton;
            ModelReadSkeleton(&skeleton, static_cast<const uint8_t*>(chunk), chunkBytes);
            RiffChunkRelease(riff, MODEL_CHUNK_SKELETON);
        }
        RiffClose(riff);
    }
    if (data)
        FileFreeData(file, data);
    HandleClose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Testing::TempArchive s_archive;
    FuzzCheck(s_archive.Ok());
    if (size > 1 << 18)
        return 0;
    const uint8_t empty = 0;
    const uint8_t* bytes = data ? data : &empty;
    MdlBloat(FUZZ_FILE_ID, uint32_t(size), bytes, nullptr);
    ReadBack();
    return 0;
}

}  // namespace FuzzModelBloatLocal
