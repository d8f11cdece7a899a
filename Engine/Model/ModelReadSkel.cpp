/*
 * Turns the raw bytes of a skeleton chunk, and of a camera chunk, into the tables of a
 * CModelSkeleton. The skeleton header gives counts but no offsets, so a block's place is known
 * only once the blocks before it are consumed; one cursor therefore passes through the block
 * readers in file order. They return 0 or an error number that tells which block failed, and the
 * first error stops the chain with the skeleton partly filled. Tables are appended to, so the
 * skeleton must come in empty.
 */
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelReadInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ModelReadSkelDetail {

using ModelReadShared::Cursor;
using ModelReadShared::SecondsToUnits;

// The table sizes in the skeleton chunk's 88-byte header.
struct SkeletonCounts {
    uint32_t flags, cylinders, seqCount, bones, links, visTracks, events, paired, soundEvents;
    // The keys fields count tracks, not keys: a track carries its own key count, which
    // TakeKeyTracks reads.
    uint32_t soundRecords, texTransforms, keys1, records16, keys2, keys3, keys5, keys20;
};

// The cursor's typed reads check no bounds, so the caller must have made sure of the 88 header
// bytes first. Offsets count from the start of the chunk and leave pos alone.
SkeletonCounts ReadCounts(const Cursor& c) {
    SkeletonCounts n;
    n.flags = c.U32(0x08);
    n.cylinders = c.U32(0x14);
    n.seqCount = c.U32(0x18);
    n.bones = c.U32(0x2C);
    n.links = c.U32(0x34);
    n.visTracks = c.U32(0x38);
    n.events = c.U16(0x3C);
    n.paired = c.U16(0x3E);
    n.soundEvents = c.U32(0x40);
    n.soundRecords = c.U32(0x44);
    n.texTransforms = c.U32(0x48);
    n.keys1 = c.U16(0x50);
    n.records16 = c.U16(0x52);
    n.keys2 = c.U8(0x54);
    n.keys3 = c.U8(0x55);
    n.keys5 = c.U8(0x56);
    n.keys20 = c.U8(0x57);
    return n;
}

// A run of key tracks, each an 8-byte header with its key count at offset 4 and count keys.
bool TakeKeyTracks(Cursor& c, uint32_t tracks, uint32_t keyBytes, TArray<uint8_t>* out) {
    for (uint32_t i = 0; i < tracks; ++i) {
        // The key count is read before Take can check the whole track, hence the separate test for
        // the header. A track of 3 keys at 5 bytes takes 8 + 15 = 23 bytes, and its header is
        // copied along so that the output can be walked the same way.
        if (!c.Has(8) || !c.Take(8 + uint64_t(c.U32(c.pos + 4)) * keyBytes, out))
            return false;
    }
    return true;
}

// Bounding cylinders: a slot without a record takes the first record's values.
uint32_t ReadCylinders(Cursor& c, CModelSkeleton* s, uint32_t cylinders) {
    if (!c.Has(uint64_t(cylinders) * 16))
        return 19;
    // Fills the three slots from the first record before the next loop places records by slot
    // number. A lone record for slot 1 thus also serves slots 0 and 2; with no records the slots
    // keep what they held.
    for (uint32_t slot = 0; slot < 3 && cylinders; ++slot)
        for (uint32_t k = 0; k < 3; ++k)
            s->m_cylinders[slot][k] = c.F32(c.pos + 4 + 4 * k);
    for (uint32_t i = 0; i < cylinders; ++i) {
        // A slot number of 3 or more is skipped without an error, and when two records name the
        // same slot the later one wins.
        const uint32_t slot = c.U32(c.pos + uint64_t(i) * 16);
        if (slot < 3)
            for (uint32_t k = 0; k < 3; ++k)
                s->m_cylinders[slot][k] = c.F32(c.pos + uint64_t(i) * 16 + 4 + 4 * k);
    }
    c.pos += uint64_t(cylinders) * 16;
    return 0;
}

uint32_t ReadLinkPoints(Cursor& c, CModelSkeleton* s, const SkeletonCounts& n) {
    if (!c.Has(uint64_t(n.links) * 24))
        return 9;
    // The check by i * 6 finds the right point only if m_linkPoints was empty on entry. Word 4
    // must be below the bone count, while word 5 may equal the track count.
    for (uint32_t i = 0; i < n.links; ++i) {
        for (uint32_t w = 0; w < 6; ++w)
            s->m_linkPoints.Add(c.U32(c.pos + uint64_t(i) * 24 + 4 * w));
        // A point on a missing bone or track would be posed from memory past its table.
        if (s->m_linkPoints[i * 6 + 4] >= n.bones || s->m_linkPoints[i * 6 + 5] > n.visTracks)
            return 9;
    }
    c.pos += uint64_t(n.links) * 24;
    s->m_linkPointCount = n.links;
    return 0;
}

// Sets each of a bone's scale keys that holds a factor the world transform cannot scale by to
// (1, 1, 1). Texture coordinates may be mirrored, so texture transforms keep their keys as they are.
void FixScaleKeys(uint8_t* values, uint32_t keys, uint32_t bone, ModelScaleKeyFix* fixed) {
    for (uint32_t k = 0; k < keys; ++k) {
        uint8_t* key = values + size_t(k) * 12;
        float v[3];
        memcpy(v, key, 12);
        // A NaN already fails the comparison with 0; isfinite is there to catch positive infinity.
        if (v[0] > 0 && v[1] > 0 && v[2] > 0 && std::isfinite(v[0]) && std::isfinite(v[1]) &&
            std::isfinite(v[2]))
            continue;
        // The report names the first replaced key of the whole skeleton, while the count runs on
        // over the later bones.
        if (!fixed->count++) {
            fixed->bone = bone;
            fixed->key = k;
        }
        const float one[3] = {1, 1, 1};
        memcpy(key, one, 12);
    }
}

uint32_t ReadBones(Cursor& c, CModelSkeleton* s, uint32_t bones, ModelScaleKeyFix* fixed) {
    // m_bones receives the 16-byte records of the bones first and then one key block per bone;
    // FinishSkeleton relies on that layout. A skeleton without bones is refused.
    if (!bones || !c.Take(uint64_t(bones) * 16, &s->m_bones))
        return 12;
    for (uint32_t i = 0; i < bones; ++i) {
        if (!c.Has(6))
            return 12;
        const uint64_t p = c.U16(c.pos), r = c.U16(c.pos + 2), k = c.U16(c.pos + 4);
        // Kept as an index, not a pointer, because Take grows the array and may move its storage.
        const size_t start = s->m_bones.Count();
        if (!c.Take(6 + (p + k) * 16 + r * 20, &s->m_bones))
            return 12;
        // The scale values lie at the end of the block, after the k key times. With p = 1, r = 1
        // and k = 2 they start at 6 + 16 + 20 + 8 = 50 and fill the last 24 of the block's 74
        // bytes.
        FixScaleKeys(s->m_bones.Ptr() + start + 6 + p * 16 + r * 20 + k * 4, uint32_t(k), i, fixed);
    }
    s->m_boneCount = bones;
    return 0;
}

uint32_t ReadVisTracks(Cursor& c, CModelSkeleton* s, uint32_t visTracks) {
    for (uint32_t i = 0; i < visTracks; ++i)
        if (!c.Has(12) || !c.Take(12 + uint64_t(c.U32(c.pos + 4)) * 4, &s->m_visTracks))
            return 17;
    s->m_visTrackCount = visTracks;
    return 0;
}

uint32_t ReadEvents(Cursor& c, CModelSkeleton* s, uint32_t events) {
    if (!c.Has(uint64_t(events) * 5))
        return 23;
    // The times come first as a block of 4-byte values and the one-byte ids follow, so with 3
    // events the ids start at offset 12. A stored time of 250000 becomes 2.5 seconds.
    for (uint32_t i = 0; i < events; ++i) {
        s->m_eventTimes.Add(float(c.U32(c.pos + uint64_t(i) * 4)) * 0.00001f);
        s->m_eventIds.Add(c.U8(c.pos + uint64_t(events) * 4 + i));
    }
    c.pos += uint64_t(events) * 5;
    return 0;
}

uint32_t ReadSequences(Cursor& c, CModelSkeleton* s, uint32_t seqCount, uint32_t events) {
    if (!seqCount || !c.Has(uint64_t(seqCount) * 23))
        return 8;
    for (uint32_t i = 0; i < seqCount; ++i) {
        // Rows are 23 bytes with no padding, so fields past the first byte are unaligned and must
        // be read by copy.
        const uint64_t r = c.pos + uint64_t(i) * 23;
        ModelSequence q;
        q.lineage = c.U8(r);
        q.id = c.U32(r + 1);
        q.start = int32_t(c.U32(r + 5));
        q.end = int32_t(c.U32(r + 9));
        // The row's events are the half-open range from first to end: 2 and 5 give firstMarker 2
        // and markerCount 3. Lineage counts from 1 with 0 for none, so it may equal the number of
        // source paths, which must be filled in before this runs.
        const uint32_t first = c.U8(r + 13), end = c.U8(r + 14);
        memcpy(&q.loopOffset, c.data + r + 15, 4);
        q.value = c.F32(r + 19);
        // Events and sources named past their tables would be read from beyond them.
        if (first > end || end > events || q.lineage > s->m_sourcePaths.count)
            return 8;
        q.firstMarker = first;
        q.markerCount = end - first;
        s->m_sequences.Add(q);
    }
    c.pos += uint64_t(seqCount) * 23;
    s->m_seqCount = seqCount;
    return 0;
}

// Sixteen-byte records with their words, then the sound events and records.
uint32_t ReadRecordsAndSounds(Cursor& c, CModelSkeleton* s, const SkeletonCounts& n) {
    for (uint32_t i = 0; i < n.records16; ++i)
        if (!c.Has(16) || !c.Take(16 + uint64_t(c.U32(c.pos + 12)) * 4, &s->m_records16))
            return 33;
    // Events of 22 bytes and records of 12 go into one array; m_soundEventCount is what tells
    // where the records begin.
    if (!c.Take(uint64_t(n.soundEvents) * 22 + uint64_t(n.soundRecords) * 12, &s->m_sounds))
        return 25;
    s->m_soundEventCount = n.soundEvents;
    return 0;
}

uint32_t ReadTexTransforms(Cursor& c, CModelSkeleton* s, uint32_t texTransforms) {
    if (!c.Take(uint64_t(texTransforms) * 20, &s->m_texTransforms))
        return 13;
    // The 20-byte records stand together, and the key blocks follow in the same order, sized by
    // their own two 16-bit counts.
    for (uint32_t i = 0; i < texTransforms; ++i) {
        if (!c.Has(4))
            return 13;
        const uint64_t a = c.U16(c.pos), b = c.U16(c.pos + 2);
        if (!c.Take(4 + (a + b) * 16, &s->m_texTransforms))
            return 13;
    }
    s->m_texTransformCount = texTransforms;
    return 0;
}

// The five key tables (keys of 8, 8, 8, 5 and 20 bytes), then the paired records.
uint32_t ReadKeyTables(Cursor& c, CModelSkeleton* s, const SkeletonCounts& n) {
    if (!TakeKeyTracks(c, n.keys1, 8, &s->m_keyTracks))
        return 18;
    if (!TakeKeyTracks(c, n.keys2, 8, &s->m_keyTracks))
        return 15;
    if (!TakeKeyTracks(c, n.keys3, 8, &s->m_keyTracks))
        return 30;
    if (!TakeKeyTracks(c, n.keys5, 5, &s->m_keyTracks))
        return 31;
    if (!TakeKeyTracks(c, n.keys20, 20, &s->m_keyTracks))
        return 32;
    if (!c.Take(uint64_t(n.paired) * 12, &s->m_paired))
        return 34;
    // The five tables share one array without separators, so a reader needs these track counts, in
    // this order, to find where a table ends.
    const uint32_t tables[5] = {n.keys1, n.keys2, n.keys3, n.keys5, n.keys20};
    memcpy(s->m_keyTableCounts, tables, sizeof tables);
    s->m_spawnCount = n.paired;
    return 0;
}

// The header's single values, the impostor distance and whether the skeleton moves.
void FinishSkeleton(const Cursor& c, CModelSkeleton* s, const SkeletonCounts& n) {
    if (n.flags & 0x1)
        s->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (n.flags & 0x6)
        s->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTORS;
    const float distance = c.F32(0x20);
    if (distance > 0) {
        s->m_impostorDistance = distance;
    } else {
        // Without a positive stored distance it is derived from the first cylinder, which must
        // already be read. Values of 100 and 500 give an extent of 500 and a distance of about
        // 3394; extents below about 442 end at the lower limit of 3000.
        const float extent = std::max(2.0f * s->m_cylinders[0][0], s->m_cylinders[0][1]);
        const float d = extent * 5.208333492279053f / 0.7673270106315613f;
        s->m_impostorDistance = std::clamp(d, 3000.0f, 16000.0f);
    }
    s->m_skeletonId = c.U32(0x0C);
    s->m_visibilityId = c.U32(0x10);
    s->m_classFlags = c.U32(0x1C);
    s->m_value24 = c.U32(0x24);
    s->m_scale = c.F32(0x28);
    s->m_value30 = int32_t(c.U32(0x30));
    s->m_value4C = c.U32(0x4C);
    // A skeleton that holds one still pose needs no per-frame work.
    bool still =
        n.seqCount == 1 && n.visTracks == 0 && s->m_value30 >= 0 && n.keys1 == 0 && n.texTransforms == 0;
    if (still) {
        still = n.bones == 1;
        if (still) {
            // With a single bone its key block starts right after the one 16-byte record. Its
            // first six bytes are the three key counts, so zeros there mean that the bone has no
            // keys.
            const uint8_t* block = s->m_bones.Ptr() + 16;
            still = !block[0] && !block[1] && !block[2] && !block[3] && !block[4] && !block[5];
        }
    }
    if (!still)
        s->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
}

}  // namespace ModelReadSkelDetail

uint32_t ModelReadSkeleton(CModelSkeleton* s, const uint8_t* data, uint64_t bytes, ModelScaleKeyFix* fixed) {
    namespace D = ModelReadSkelDetail;
    // Lets the readers write their report without testing for null when the caller wants none.
    ModelScaleKeyFix unreported;
    if (!fixed)
        fixed = &unreported;
    *fixed = ModelScaleKeyFix();
    ModelReadShared::Cursor c{data, bytes};
    if (!c.Has(88))
        return 3;
    if (c.U32(0) != MODEL_FILE_VERSION)
        return 6;
    const D::SkeletonCounts n = D::ReadCounts(c);
    c.pos = 88;
    // This order is the layout of the chunk; a step moved or left out would make the later readers
    // start at the wrong byte.
    uint32_t err = D::ReadCylinders(c, s, n.cylinders);
    if (!err)
        err = D::ReadLinkPoints(c, s, n);
    if (!err)
        err = D::ReadBones(c, s, n.bones, fixed);
    if (!err)
        err = D::ReadVisTracks(c, s, n.visTracks);
    if (!err)
        err = D::ReadEvents(c, s, n.events);
    if (!err)
        err = D::ReadSequences(c, s, n.seqCount, n.events);
    if (!err)
        err = D::ReadRecordsAndSounds(c, s, n);
    if (!err)
        err = D::ReadTexTransforms(c, s, n.texTransforms);
    if (!err)
        err = D::ReadKeyTables(c, s, n);
    // Runs last because it needs the cylinders and the bone blocks, and only on success.
    if (!err)
        D::FinishSkeleton(c, s, n);
    return err;
}

uint32_t ModelReadCameras(CModelSkeleton* s, HRiff riff) {
    using ModelReadShared::Cursor;
    // Set before the read, so a model without the chunk or with a bad one also counts as read.
    s->m_camerasRead = true;
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkRead(riff, MODEL_CHUNK_CAMERAS, &bytes));
    if (!data)
        return 0;
    Cursor c{data, bytes};
    uint32_t err = 0;
    if (!c.Has(8) || c.U32(0) != 1) {
        err = 6;
    } else {
        const uint32_t count = c.U32(4);
        c.pos = 8;
        // Floats per key in the three tracks. With its 4-byte time a key therefore takes 16, 20 or
        // 8 bytes.
        static constexpr uint32_t s_floats[3] = {3, 4, 1};
        for (uint32_t i = 0; i < count && !err; ++i) {
            if (!c.Has(48)) {
                err = 26;
                break;
            }
            // The reference stays good through the loop body because nothing more is added to
            // m_cameras until the next camera.
            ModelCamera& cam = s->m_cameras[s->m_cameras.Add(ModelCamera())];
            cam.id = c.U32(c.pos);
            for (uint32_t k = 0; k < 3; ++k)
                cam.position[k] = c.F32(c.pos + 4 + 4 * k);
            for (uint32_t k = 0; k < 4; ++k)
                cam.orientation[k] = c.F32(c.pos + 16 + 4 * k);
            cam.fov = c.F32(c.pos + 32);
            const uint32_t keys[3] = {c.U32(c.pos + 36), c.U32(c.pos + 40), c.U32(c.pos + 44)};
            c.pos += 48;
            for (uint32_t t = 0; t < 3 && !err; ++t) {
                // One test covers the track's times and its values, so the two loops below need no
                // checks of their own.
                if (!c.Has(uint64_t(keys[t]) * (4 + 4 * s_floats[t]))) {
                    err = 26;
                    break;
                }
                for (uint32_t k = 0; k < keys[t]; ++k) {
                    int32_t units;
                    // Order is tested after the conversion, so keys less than a unit apart can
                    // collide: 0.000001 and 0.000009 seconds both become 0, and the file is
                    // refused.
                    if (!ModelReadShared::SecondsToUnits(c.F32(c.pos + uint64_t(k) * 4), &units)) {
                        err = 26;
                        break;
                    }
                    // Keys out of order would leave the lookup no pair to blend between.
                    if (k && units <= cam.times[t][k - 1]) {
                        err = 26;
                        break;
                    }
                    cam.times[t].Add(units);
                }
                c.pos += uint64_t(keys[t]) * 4;
                for (uint64_t k = 0; k < uint64_t(keys[t]) * s_floats[t] && !err; ++k)
                    cam.values[t].Add(c.F32(c.pos + k * 4));
                c.pos += uint64_t(keys[t]) * s_floats[t] * 4;
            }
        }
        // The cameras must use up the chunk exactly; bytes left over are an error too.
        if (!err && c.pos != c.size)
            err = 4;
    }
    // Failures after the chunk was obtained set err and fall through to here, so the release is
    // not skipped. The cameras hold copies and do not depend on the chunk.
    RiffChunkRelease(riff, MODEL_CHUNK_CAMERAS);
    if (err)
        s->m_cameras.Clear();
    return err;
}
