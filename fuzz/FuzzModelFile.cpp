// Run-time model files from any bytes: the container, the string lists, the geometry (with its cloth,
// lightning, streak and emitter records), the skeleton and the cameras are read within their chunks
// and fail with a code, never past the end. What reads whole is built into an instance and stepped
// through its sequences, pose, tracks and effects, without files, sounds or a device.
#include "Base/Services/Riff.h"
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzModelFileLocal {

namespace {

HSound NoPlay(const char16_t*, uint32_t, const SndVec3&, float) {
    return nullptr;
}
void NoParam(HSound, uint32_t, int32_t) {}
void NoClose(HSound) {}
uint32_t NoPosition(HSound, const SndVec3&) {
    return 0;
}

// Builds an instance of the data read (files it names left out) and steps it a few times, with
// and without a render list, across a loop of its first sequence and a second sequence.
void Step(CModelGeometry* geometry, CModelSkeleton* skeleton) {
    static const ModelSoundProcs sounds{NoPlay, NoParam, NoClose, NoPosition};
    ModelSetSoundProcs(&sounds);
    geometry->m_texPaths.Clear();
    geometry->m_amatPaths.Clear();
    skeleton->m_spawnPaths.Clear();
    skeleton->m_sourcePaths.Clear();
    geometry->m_private = skeleton->m_private = true;
    geometry->m_kind = MODEL_KIND_GEOMETRY;
    skeleton->m_kind = MODEL_KIND_SKELETON;
    HModel model = ModelCreateFromData(geometry, skeleton, MODEL_CREATE_NO_IMPOSTOR | 0x20, Vec3{1, 2, 3});
    ModelSetView(0, 0, 0, 0, 1, 0);
    TArray<HGrModel> list;
    const float steps[] = {0.0f, 0.004f, 0.25f, 1.5f, 40.0f, -0.5f};
    for (uint32_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        if (i == 3 && skeleton->m_seqCount > 1)
            ModelPlaySequenceIndex(model, 1, 0);
        list.SetCount(0);
        ModelAnimate(model, steps[i], (i & 1) ? nullptr : &list, i == 4 ? 0x14 : 0);
    }
    ModelStopEmitters(model, true);
    ModelClose(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const uint32_t bytes = uint32_t(size);
    const uint32_t type = RiffGetType(bytes, data ? data : reinterpret_cast<const uint8_t*>(""));
    if (type != 2 && type != 5)
        return 0;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    FuzzCheck(riff != nullptr);
    CModelGeometry& geometry = *new CModelGeometry;
    CModelSkeleton& skeleton = *new CModelSkeleton;
    bool whole = true;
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
        whole = !err;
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
        whole = whole && !err;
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
    RiffClose(riff);
    if (whole) {
        Step(&geometry, &skeleton);
        return 0;
    }
    geometry.Empty();
    skeleton.Empty();
    delete &geometry;
    delete &skeleton;
    return 0;
}

}  // namespace FuzzModelFileLocal
