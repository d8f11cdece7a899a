// Run-time model files from any bytes: the container, the string lists, the geometry (with its cloth,
// lightning, streak and emitter records), the skeleton and the cameras are read within their chunks
// and fail with a code, never past the end.
#include "Base/Services/Riff.h"
#include "Engine/Model/ModelFile.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const uint32_t bytes = uint32_t(size);
    const uint32_t type = RiffGetType(bytes, data ? data : reinterpret_cast<const uint8_t*>(""));
    if (type != 2 && type != 5)
        return 0;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    FuzzCheck(riff != nullptr);
    CModelGeometry geometry;
    CModelSkeleton skeleton;
    ModelReadStringList(riff, MODEL_CHUNK_TEX_PATHS, &geometry.m_texPaths);
    ModelReadStringList(riff, MODEL_CHUNK_AMAT_PATHS, &geometry.m_amatPaths);
    ModelReadStringList(riff, MODEL_CHUNK_SOUND_PATHS, &skeleton.m_soundPaths);
    ModelReadStringList(riff, MODEL_CHUNK_ANIM_SOURCES, &skeleton.m_sourcePaths);
    ModelReadStringList(riff, MODEL_CHUNK_SPAWN_PATHS, &skeleton.m_spawnPaths);
    for (uint32_t i = 0; i < geometry.m_texPaths.count; ++i)
        FuzzCheck(geometry.m_texPaths.Get(i) != nullptr);
    uint32_t chunkBytes = 0;
    if (const void* chunk = RiffChunkRead(riff, MODEL_CHUNK_GEOMETRY, &chunkBytes)) {
        const uint32_t err = ModelReadGeometry(&geometry, static_cast<const uint8_t*>(chunk), chunkBytes);
        if (!err) {
            for (const ModelGeoset& set : geometry.m_geosets)
                FuzzCheck(set.vertices.Count() == uint64_t(set.vertexCount) * set.vertexSize);
            // Every cloth record the build will walk starts inside the section, in order.
            FuzzCheck(geometry.m_clothOffsets.Count() == geometry.m_clothCount);
            for (uint32_t i = 0; i < geometry.m_clothOffsets.Count(); ++i)
                FuzzCheck(geometry.m_clothOffsets[i] + MODEL_CLOTH_HEADER <= geometry.m_cloth.Count() &&
                          (!i || geometry.m_clothOffsets[i] > geometry.m_clothOffsets[i - 1]));
            FuzzCheck(geometry.m_streaks.Count() ==
                      uint64_t(geometry.m_streakGroupCount) * 16 + uint64_t(geometry.m_streakCount) * 84);
        }
        RiffChunkRelease(riff, MODEL_CHUNK_GEOMETRY);
    }
    if (const void* chunk = RiffChunkRead(riff, MODEL_CHUNK_SKELETON, &chunkBytes)) {
        const uint32_t err = ModelReadSkeleton(&skeleton, static_cast<const uint8_t*>(chunk), chunkBytes);
        if (!err) {
            for (const ModelSequence& q : skeleton.m_sequences)
                FuzzCheck(q.firstMarker + q.markerCount <= skeleton.m_eventTimes.Count());
            FuzzCheck(skeleton.m_paired.Count() == uint64_t(skeleton.m_spawnCount) * 12);
            // The key tables the effects look tracks up in hold their tracks whole.
            for (uint32_t table = 0; table < 5; ++table)
                ModelFindKeyTrack(&skeleton, table, 0xFFFFFFFF);
        }
        RiffChunkRelease(riff, MODEL_CHUNK_SKELETON);
    }
    ModelReadCameras(&skeleton, riff);
    geometry.Empty();
    skeleton.Empty();
    RiffClose(riff);
    return 0;
}
