// Combining downloaded parts: the input holds two or three model files (a count byte, then each
// file's length as four little-endian bytes and its bytes); each geometry that reads is combined
// with the others for one skeleton, with no assertion and no access outside its arrays.
#include "Base/Services/Riff.h"
#include "Engine/Model/ModelCombine.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace FuzzModelCombineLocal {

namespace {

bool ReadPart(const uint8_t* data, uint32_t bytes, CModelGeometry* geometry) {
    if (RiffGetType(bytes, data) != 2 && RiffGetType(bytes, data) != 5)
        return false;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    if (!riff)
        return false;
    ModelReadStringList(riff, MODEL_CHUNK_TEX_PATHS, &geometry->m_texPaths);
    ModelReadStringList(riff, MODEL_CHUNK_AMAT_PATHS, &geometry->m_amatPaths);
    uint32_t chunkBytes = 0;
    bool ok = false;
    if (const void* chunk = RiffChunkRead(riff, MODEL_CHUNK_GEOMETRY, &chunkBytes)) {
        ok = !ModelReadGeometry(geometry, static_cast<const uint8_t*>(chunk), chunkBytes);
        RiffChunkRelease(riff, MODEL_CHUNK_GEOMETRY);
    }
    RiffClose(riff);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20)
        return 0;
    const uint32_t count = 2 + (data[0] & 1);
    size_t at = 1;
    std::vector<std::unique_ptr<CModelGeometry>> parts;
    for (uint32_t i = 0; i < count && at + 4 <= size; ++i) {
        uint32_t bytes;
        memcpy(&bytes, data + at, 4);
        at += 4;
        if (bytes > size - at)
            break;
        auto part = std::make_unique<CModelGeometry>();
        part->m_name = u"parts/part.mdl";
        if (ReadPart(data + at, bytes, part.get()))
            parts.push_back(std::move(part));
        at += bytes;
    }
    if (parts.empty())
        return 0;
    CModelSkeleton skeleton;
    skeleton.m_name = u"parts/skeleton.mdl";
    skeleton.m_skeletonId = parts[0]->m_skeletonId;
    skeleton.m_visibilityId = parts[0]->m_visibilityId;
    // A chain of eight transforms without keys, with a link point on the last.
    skeleton.m_boneCount = 8;
    skeleton.m_bones.SetCount(8 * 16 + 8 * 6);
    memset(skeleton.m_bones.Ptr(), 0, skeleton.m_bones.Count());
    for (uint32_t i = 1; i < 8; ++i)
        memcpy(skeleton.m_bones.Ptr() + i * 16 + 12, &i, 4);
    const uint32_t link[6] = {7, 0, 0, 0, 7, 1};
    skeleton.m_linkPoints.Append(link, 6);
    skeleton.m_linkPointCount = 1;
    skeleton.m_visTrackCount = 2;
    std::vector<CModelGeometry*> pointers;
    for (auto& part : parts)
        pointers.push_back(part.get());
    CModelGeometry dest;
    std::vector<uint32_t> out(pointers.size());
    ModelCombineGeometry(&dest, uint32_t(pointers.size()), pointers.data(), &skeleton, nullptr, out.data());
    for (const ModelGeoset& set : dest.m_geosets) {
        FuzzCheck(set.vertices.Count() == uint64_t(set.vertexCount) * set.vertexSize);
        for (uint16_t index : set.indices[0])
            FuzzCheck(index < set.vertexCount);
        uint32_t sum = 0;
        for (uint32_t size : set.groupSizes)
            sum += size;
        FuzzCheck(sum == set.transforms.Count());
        // Every skinning matrix belongs to a kept transform that has one.
        for (uint32_t matrix : set.transforms)
            FuzzCheck(matrix < skeleton.m_boneCount);
    }
    // The pruned skeleton: no more transforms than before, every link point on one of the old.
    FuzzCheck(skeleton.m_boneCount <= 8 && skeleton.m_bones.Count() >= skeleton.m_boneCount * 16);
    FuzzCheck(skeleton.m_linkPoints.Count() == skeleton.m_linkPointCount * 6);
    for (uint32_t i = 0; i < skeleton.m_linkPointCount; ++i)
        FuzzCheck(skeleton.m_linkPoints[i * 6 + 4] < 8);
    FuzzCheck(dest.m_clothOffsets.Count() == dest.m_clothCount);
    for (uint32_t offset : dest.m_clothOffsets)
        FuzzCheck(offset < dest.m_cloth.Count());
    dest.Empty();
    for (auto& part : parts)
        part->Empty();
    return 0;
}

}  // namespace FuzzModelCombineLocal
