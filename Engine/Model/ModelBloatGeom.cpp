/*
 * Expands a packed geometry chunk into the layout the model uses. MdlBloatGeometry widens the
 * header, then walks one cursor through the optional sections, copying most of them unchanged and
 * handing cloth and geosets to their own expanders. Section counts are written back into the
 * widened header as they become known. BloatGeoset decodes the separate vertex streams,
 * interleaves them and tries to add two reduced index levels. The cursor must finish exactly at
 * the end of the input, and a failure can leave partial output.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MeshReduce.h"
#include "Engine/Model/ModelBloatInt.h"
#include "Engine/Model/ModelFvf.h"
#include "Engine/Model/ModelReadInt.h"

#include <cstring>

namespace ModelBloatGeomDetail {

using namespace ModelBloatShared;

using ModelReadShared::Cursor;

constexpr uint32_t GEOMETRY_PACKED_HEADER = 48;
// The packed header is copied to the front, and the 36 bytes added after it receive counts and
// fields found in the sections.
constexpr uint32_t GEOMETRY_HEADER = 84;
constexpr uint32_t GEOSET_PACKED_HEADER = 32;
constexpr uint32_t GEOSET_HEADER = 36;
// Level index lists are counted in 16 bits.
constexpr uint32_t GEOSET_MAX_INDICES = 65534;

void Append32(TArray<uint8_t>* out, uint32_t v) {
    Append(out, &v, 4);
}

// The extent of the binary materials: their records, textures, constants, constant names and
// transforms.
bool SkipBinary(Cursor& c, uint32_t count, bool modes) {
    // Each record is 9 bytes, with its texture, constant and transform counts in the last three.
    // They are summed over all records because the blocks that follow are pooled.
    if (!c.Has(uint64_t(count) * 9))
        return false;
    uint64_t tex = 0, cons = 0, xf = 0;
    for (uint32_t i = 0; i < count; ++i) {
        tex += c.U8(c.pos + uint64_t(i) * 9 + 6);
        cons += c.U8(c.pos + uint64_t(i) * 9 + 7);
        xf += c.U8(c.pos + uint64_t(i) * 9 + 8);
    }
    c.pos += uint64_t(count) * 9;
    // A texture entry takes 4 bytes when modes are present and 3 otherwise; a constant takes 8.
    // Two textures and one constant make 14 bytes, or 16 with modes.
    if (!c.Has(tex * (modes ? 4 : 3) + cons * 8))
        return false;
    c.pos += tex * (modes ? 4 : 3) + cons * 8;
    for (uint64_t i = 0; i < cons; ++i) {
        // One zero-terminated name per constant. Their length is stored nowhere, so they must be
        // scanned, and input that ends before a terminator is an error.
        while (c.pos < c.size && c.data[c.pos])
            ++c.pos;
        if (c.pos >= c.size)
            return false;
        ++c.pos;
    }
    if (!c.Has(xf * 8))
        return false;
    c.pos += xf * 8;
    return true;
}

// Counts and block pointers of one packed geoset. The pointers refer to the input and own nothing,
// and the blocks may be unaligned, so they are read through memcpy or Read16.
struct GeosetBlocks {
    uint32_t flags, indexCount, vertexCount, sets, groups, transforms, seams;
    uint16_t material;
    const uint8_t* indices;
    const uint8_t* positions;
    const uint8_t* normals;
    // Null when the geoset lacks the stream, which later selects the vertex format and skips the
    // decoding.
    const uint8_t* vectors[2];
    const uint8_t* runs;  // {RU, RV, U lengths, V lengths, U values, V values}
    uint32_t runU, runV;
    const uint8_t* fractions;
    const uint8_t* groupRuns;
    const uint8_t* groupSizes;
    const uint8_t* transformIndexes;
    const uint8_t* seamRecords;
};

// Hands out the next block and steps past it. On failure neither the cursor nor the pointer
// changes.
bool Take(Cursor& c, uint64_t bytes, const uint8_t** at) {
    if (!c.Has(bytes))
        return false;
    *at = c.data + c.pos;
    c.pos += bytes;
    return true;
}

// Blocks are taken in the order they are stored, each starting where the last one ended, so the
// sequence of Take calls must not change.
bool ParseGeoset(Cursor& c, GeosetBlocks* b) {
    if (!c.Has(GEOSET_PACKED_HEADER))
        return false;
    b->flags = c.U32(c.pos);
    b->material = c.U16(c.pos + 4);
    b->indexCount = c.U32(c.pos + 8);
    b->vertexCount = c.U32(c.pos + 12);
    b->sets = c.U32(c.pos + 16);
    b->groups = c.U32(c.pos + 20);
    b->transforms = c.U32(c.pos + 24);
    b->seams = c.U32(c.pos + 28);
    c.pos += GEOSET_PACKED_HEADER;
    // Vertices are numbered in 16 bits and a format carries at most eight texture sets.
    if (!b->indexCount || b->indexCount % 3 || !b->vertexCount || b->vertexCount > 65536 ||
        b->sets > GR_FVF_TEXCOORD_MAX)
        return false;
    const uint64_t v = b->vertexCount;
    if (!Take(c, uint64_t(b->indexCount) * 2, &b->indices) || !Take(c, v * 12, &b->positions) ||
        !Take(c, v * 4, &b->normals))
        return false;
    b->vectors[0] = b->vectors[1] = nullptr;
    if ((b->flags & 0x08) && !Take(c, v * 4, &b->vectors[0]))
        return false;
    if ((b->flags & 0x10) && !Take(c, v * 4, &b->vectors[1]))
        return false;
    if (!c.Has(4))
        return false;
    // The two run counts are only peeked at here. The Take below starts at the same four bytes, so
    // runs points at the counts and the tables begin 4 bytes in. Counts of 2 and 3 give 4 + 5 * 4
    // = 24 bytes.
    b->runU = c.U16(c.pos);
    b->runV = c.U16(c.pos + 2);
    if (!Take(c, 4 + uint64_t(b->runU + b->runV) * 4, &b->runs) ||
        !Take(c, uint64_t(b->sets) * v * 4, &b->fractions) ||
        !Take(c, uint64_t(b->groups) * 2, &b->groupRuns) || !Take(c, b->groups, &b->groupSizes) ||
        !Take(c, b->transforms, &b->transformIndexes) || !Take(c, uint64_t(b->seams) * 12, &b->seamRecords))
        return false;
    // Checked once here because the indices go on to the reducer and the output without another
    // test.
    for (uint32_t i = 0; i < b->indexCount; ++i) {
        uint16_t index;
        memcpy(&index, b->indices + size_t(i) * 2, 2);
        if (index >= b->vertexCount)
            return false;
    }
    return true;
}

// The position counts 16-bit elements, not bytes.
uint16_t Read16(const uint8_t* p, uint64_t i) {
    uint16_t v;
    memcpy(&v, p + i * 2, 2);
    return v;
}

// Integer parts from run tables, fractions from the 16-bit block; false when the runs end early.
bool DecodeTexCoords(const GeosetBlocks& b, TArray<float>* out) {
    // One coordinate pair per vertex and set, with all of a set's vertices together before the
    // next set.
    const uint64_t total = uint64_t(b.sets) * b.vertexCount;
    out->SetCount(uint32_t(total * 2));
    const uint8_t* lengths[2] = {b.runs + 4, b.runs + 4 + size_t(b.runU) * 2};
    const uint8_t* values[2] = {lengths[1] + size_t(b.runV) * 2,
                                lengths[1] + size_t(b.runV) * 2 + size_t(b.runU) * 2};
    const uint32_t runCount[2] = {b.runU, b.runV};
    for (int axis = 0; axis < 2; ++axis) {
        uint32_t run = 0, left = 0;
        for (uint64_t k = 0; k < total; ++k) {
            // A loop rather than a single test, so runs of length zero are stepped over. Lengths 3
            // and 2 with values 0 and 1 give the integer parts 0, 0, 0, 1, 1.
            while (!left) {
                if (run >= runCount[axis])
                    return false;
                left = Read16(lengths[axis], run++);
            }
            --left;
            // The run index has already moved on, hence the minus one. The whole part is signed
            // and the fraction is added to it, so -2 with 32768 gives about -1.5.
            const int16_t whole = int16_t(Read16(values[axis], run - 1));
            const uint16_t fraction = Read16(b.fractions, k * 2 + uint64_t(axis));
            out->Ptr()[k * 2 + uint64_t(axis)] = float(whole) + float(fraction) / 65535.0f;
        }
    }
    return true;
}

// A reduced level, or none (false) when it is not worth storing.
bool ReduceLevel(const TArray<uint8_t>& vertices, uint32_t grFvf, uint32_t vertexCount,
                 const TArray<uint16_t>& mesh, const TArray<uint16_t>& locks, const MeshAdjacency& adj,
                 float bound, uint32_t levelZero, TArray<uint16_t>* out) {
    out->Clear();
    // A zero, negative or NaN bound turns the level off, and so does a mesh with no usable
    // triangle.
    if (!(bound > 0.0f) || !mesh.Count())
        return false;
    MeshReduceToError(grFvf, vertexCount, vertices.Ptr(), mesh.Count(), mesh.Ptr(), locks.Count(),
                      locks.Ptr(), adj, bound, 100.0f, 100.0f, out);
    // A level must have less than nine tenths of the full index count: for 1000 indices, 899
    // passes and 900 does not.
    return out->Count() <= GEOSET_MAX_INDICES && uint64_t(out->Count()) * 10 < uint64_t(levelZero) * 9;
}

// Expands one geoset from the cursor and appends its header, index levels, vertices and tables to
// the output.
bool BloatGeoset(Cursor& c, bool forceGroup, float bound1, float bound2, TArray<uint8_t>* out) {
    GeosetBlocks b;
    if (!ParseGeoset(c, &b))
        return false;
    uint32_t stride = 0;
    const uint32_t modelFvf = ModelFvfMake(true, b.vectors[0] != nullptr, b.vectors[1] != nullptr, forceGroup,
                                           b.sets, b.groups, &stride);
    const uint32_t grFvf = ModelFvfToGr(modelFvf);
    // The interleaved writer works from the converted format, so its vertex size must agree with
    // the stride reported for the model format.
    if (stride != GrFvfGetVertexSize(grFvf))
        return false;
    const uint32_t v = b.vertexCount;
    TArray<float> positions, normals, vectors[2], tex;
    positions.SetCount(v * 3);
    memcpy(positions.Ptr(), b.positions, size_t(v) * 12);
    const uint8_t* packed[3] = {b.normals, b.vectors[0], b.vectors[1]};
    TArray<float>* decoded[3] = {&normals, &vectors[0], &vectors[1]};
    for (int k = 0; k < 3; ++k) {
        if (!packed[k])
            continue;
        decoded[k]->SetCount(v * 3);
        // Each vector is two 16-bit words, and one that does not decode to about unit length
        // rejects the geoset.
        for (uint32_t i = 0; i < v; ++i)
            if (!MdlDecodeNormal(Read16(packed[k], uint64_t(i) * 2), Read16(packed[k], uint64_t(i) * 2 + 1),
                                 decoded[k]->Ptr() + size_t(i) * 3))
                return false;
    }
    if (!DecodeTexCoords(b, &tex))
        return false;
    // These point into tex, which must not be resized before the vertices are written.
    const float* sets[GR_FVF_TEXCOORD_MAX] = {};
    for (uint32_t s = 0; s < b.sets; ++s)
        sets[s] = tex.Ptr() + size_t(s) * v * 2;
    TArray<uint32_t> groupRuns;
    for (uint32_t g = 0; g < b.groups; ++g)
        groupRuns.Add(Read16(b.groupRuns, g));
    TArray<uint8_t> vertices;
    vertices.SetCount(uint32_t(uint64_t(v) * stride));
    memset(vertices.Ptr(), 0, vertices.Count());
    ModelFvfWriteVertices(vertices.Ptr(), grFvf, stride, v, positions.Ptr(), normals.Ptr(),
                          vectors[0].Count() ? vectors[0].Ptr() : nullptr,
                          vectors[1].Count() ? vectors[1].Ptr() : nullptr, sets, b.groups, groupRuns.Ptr());

    TArray<uint16_t> levels[3];
    levels[0].SetCount(b.indexCount);
    memcpy(levels[0].Ptr(), b.indices, size_t(b.indexCount) * 2);
    // Bits 0x02 and 0x04 switch off the first and second reduced level for this geoset, whatever
    // the chunk's bounds say.
    const float bounds[2] = {(b.flags & 0x02) ? 0.0f : bound1, (b.flags & 0x04) ? 0.0f : bound2};
    bool used[2] = {false, false};
    if (bounds[0] > 0.0f || bounds[1] > 0.0f) {
        // Triangles that repeat a vertex have no area to reduce and would merge a vertex into itself.
        TArray<uint16_t> mesh;
        for (uint32_t t = 0; t < b.indexCount; t += 3) {
            const uint16_t* tri = levels[0].Ptr() + t;
            if (tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0])
                mesh.Append(tri, 3);
        }
        // Vertices named by the seam records are passed as locks to the reducer. Numbers beyond
        // the vertex count are left out of the locks, though their records are still copied to the
        // output.
        TArray<uint16_t> locks;
        for (uint32_t i = 0; i < b.seams; ++i) {
            uint32_t vertex;
            memcpy(&vertex, b.seamRecords + size_t(i) * 12, 4);
            if (vertex < v)
                locks.Add(uint16_t(vertex));
        }
        MeshAdjacency adj;
        if (mesh.Count())
            MeshReduceAdjacency(stride, v, vertices.Ptr(), mesh.Count(), mesh.Ptr(), 0.1f, &adj);
        // Both levels are reduced from the same filtered full mesh, not one from the other, so
        // either can exist without the other.
        for (int l = 0; l < 2; ++l)
            used[l] =
                ReduceLevel(vertices, grFvf, v, mesh, locks, adj, bounds[l], b.indexCount, &levels[l + 1]);
    }
    // A level that was not kept takes the count of the level before it. With 900 full indices, 600
    // in level one and no level two, the counts are 900, 600, 600.
    uint32_t counts[3] = {b.indexCount, b.indexCount, b.indexCount};
    if (used[0])
        counts[1] = levels[1].Count();
    counts[2] = used[1] ? levels[2].Count() : counts[1];
    if (!used[1])
        levels[2] = used[0] ? levels[1] : levels[0];

    // Kept as an offset because the output may move as it grows.
    const uint32_t header = out->Count();
    out->SetCount(header + GEOSET_HEADER);
    Put16(out, header, b.material);
    Put16(out, header + 2, (b.flags & 0x20) ? 1 : 0);
    for (int l = 0; l < 3; ++l)
        Put32(out, header + 4 + 4 * l, counts[l]);
    Put32(out, header + 16, v);
    Put32(out, header + 20, modelFvf);
    Put32(out, header + 24, b.groups);
    Put32(out, header + 28, b.transforms);
    Put32(out, header + 32, b.seams);
    Append(out, levels[0].Ptr(), uint64_t(counts[0]) * 2);
    // A list is written only if its count differs from the level before. Equal counts in the
    // header therefore mean that both levels share one list.
    if (counts[1] != counts[0])
        Append(out, levels[1].Ptr(), uint64_t(counts[1]) * 2);
    if (counts[2] != counts[1])
        Append(out, levels[2].Ptr(), uint64_t(counts[2]) * 2);
    Append(out, vertices.Ptr(), vertices.Count());
    // Group sizes and transform indexes are single bytes in the packed form and 32-bit values in
    // the output.
    for (uint32_t g = 0; g < b.groups; ++g)
        Append32(out, b.groupSizes[g]);
    for (uint32_t t = 0; t < b.transforms; ++t)
        Append32(out, b.transformIndexes[t]);
    Append(out, b.seamRecords, uint64_t(b.seams) * 12);
    return true;
}

}  // namespace ModelBloatGeomDetail

using namespace ModelBloatGeomDetail;

// The output is cleared first, so the header starts at offset 0 and the fixed offsets below can
// address it directly.
bool MdlBloatGeometry(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out, uint32_t* classFlags) {
    out->Clear();
    // So small a chunk counts as having no geometry: it succeeds with empty output and leaves
    // classFlags as it was.
    if (bytes <= 4)
        return true;
    Cursor c{data, bytes};
    if (!c.Has(GEOMETRY_PACKED_HEADER))
        return false;
    *classFlags = c.U32(0x24);
    const uint32_t sections = c.U32(0x08);
    const uint32_t mtlCount = c.U8(0x18), binCount = c.U8(0x19), constCount = c.U16(0x1A);
    const uint32_t texCount = c.U8(0x1C), transformCount = c.U16(0x1E), modes = c.U32(0x20);
    if (mtlCount == 255 || texCount >= 128 || modes > 7 || binCount == 255 || constCount >= 256 ||
        transformCount >= 256)
        return false;
    float bound1, bound2;
    memcpy(&bound1, data + 0x28, 4);
    memcpy(&bound2, data + 0x2C, 4);
    Append(out, data, GEOMETRY_PACKED_HEADER);
    out->SetCount(GEOMETRY_HEADER);
    // Zeroed so that a section which is absent leaves its count at zero.
    memset(out->Ptr() + GEOMETRY_PACKED_HEADER, 0, GEOMETRY_HEADER - GEOMETRY_PACKED_HEADER);
    c.pos = GEOMETRY_PACKED_HEADER;

    // Sections are stored in the order of these tests, not in the order of their bits. Moving a
    // test would make the cursor read one section as another.
    if (sections & 0x02) {
        if (!c.Has(4) || c.U32(c.pos) > 4)
            return false;
        const uint32_t n = c.U32(c.pos);
        c.pos += 4;
        if (!Copy(c, uint64_t(n) * 28, out))
            return false;
        out->Ptr()[0x30] = uint8_t(n);
    }
    if (sections & 0x40) {
        if (!c.Has(4) || c.U32(c.pos) > 0xFFFF)
            return false;
        const uint32_t n = c.U32(c.pos);
        c.pos += 4;
        for (uint32_t i = 0; i < n; ++i) {
            if (!c.Has(24))
                return false;
            // A record is 24 bytes of header, then 7 bytes for each item of the first count and 8
            // for each of the other three. Counts of 10, 1, 1, 1 give a body of 94 bytes.
            const uint64_t body = uint64_t(c.U32(c.pos + 8)) * 7 +
                                  (uint64_t(c.U32(c.pos + 12)) + c.U32(c.pos + 16) + c.U32(c.pos + 20)) * 8;
            if (!Copy(c, 24 + body, out))
                return false;
        }
        Put16(out, 0x50, uint16_t(n));
    }
    if (!Copy(c, uint64_t(mtlCount) * 8 + uint64_t(texCount) * (modes ? 10 : 9), out))
        return false;
    // SkipBinary only finds where the block ends; the whole span is then copied in one piece.
    const uint64_t binaryStart = c.pos;
    if (!SkipBinary(c, binCount, modes != 0))
        return false;
    Append(out, data + binaryStart, c.pos - binaryStart);
    if (sections & 0x20) {
        if (!c.Has(8))
            return false;
        uint8_t header[8];
        memcpy(header, data + c.pos, 8);
        const uint32_t size = c.U32(c.pos);
        // The first word is the packed size and the second the record count. A cloth section
        // without records is rejected.
        if (!c.U32(c.pos + 4) || !c.Has(8 + uint64_t(size)))
            return false;
        c.pos += 8;
        const uint32_t at = out->Count();
        out->SetCount(at + 8);
        memcpy(out->Ptr() + at, header, 8);
        if (!MdlDecompCloth(header, data + c.pos, out))
            return false;
        // The size word copied above still gives the packed size. It is replaced by the bytes
        // actually appended after the 8-byte header: from offset 100 to an end of 600, that is
        // 492.
        Put32(out, at, out->Count() - at - 8);
        c.pos += size;
    }
    if (sections & 0x80) {
        if (!c.Has(12))
            return false;
        const uint32_t a = c.U32(c.pos), bb = c.U32(c.pos + 4), cc = c.U32(c.pos + 8);
        if (!a || !bb || !cc || a > 0xFFFF)
            return false;
        c.pos += 12;
        if (!Copy(c, uint64_t(a) * 48 + uint64_t(bb) * 24 + uint64_t(cc) * 16, out))
            return false;
        Put16(out, 0x52, uint16_t(a));
    }
    if (sections & 0x08) {
        if (!c.Has(4) || c.U32(c.pos) > 254)
            return false;
        const uint32_t n = c.U32(c.pos);
        c.pos += 4;
        for (uint32_t i = 0; i < n; ++i)
            if (!BloatGeoset(c, (sections & 0x01) != 0, bound1, bound2, out))
                return false;
        Put32(out, 0x44, n);
    }
    // The two sections share one layout apart from a record header of 8 or 12 bytes. The index and
    // vertex counts are its last two words in both, hence the offsets counted back from head.
    for (uint32_t flag : {0x10u, 0x400u}) {
        if (!(sections & flag))
            continue;
        if (!c.Has(4) || c.U32(c.pos) > 0xFFFF)
            return false;
        const uint32_t n = c.U32(c.pos);
        c.pos += 4;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t head = flag == 0x10 ? 8 : 12;
            if (!c.Has(head))
                return false;
            const uint32_t indices = c.U32(c.pos + head - 8), vertices = c.U32(c.pos + head - 4);
            if (!indices || !vertices ||
                !Copy(c, head + uint64_t(indices) * 2 + uint64_t(vertices) * 12, out))
                return false;
        }
        Put16(out, flag == 0x10 ? 0x4C : 0x4E, uint16_t(n));
    }
    if (sections & 0x200) {
        if (!c.Has(8))
            return false;
        const uint32_t groups = c.U32(c.pos), streaks = c.U32(c.pos + 4);
        if (groups < 1 || groups > 32 || streaks < 1 || streaks > 255)
            return false;
        c.pos += 8;
        if (!Copy(c, uint64_t(groups) * 16 + uint64_t(streaks) * 84, out))
            return false;
        out->Ptr()[0x31] = uint8_t(groups);
        out->Ptr()[0x32] = uint8_t(streaks);
    }
    if (sections & 0x100) {
        if (!c.Has(4))
            return false;
        const uint32_t n = c.U32(c.pos);
        c.pos += 4;
        // Each entry is a 32-bit count followed by that many 8-byte items. The count is copied
        // along with them and may be zero.
        for (uint32_t i = 0; i < n; ++i)
            if (!c.Has(4) || !Copy(c, 4 + uint64_t(c.U32(c.pos)) * 8, out))
                return false;
        Put32(out, 0x48, n);
    }
    if (sections & 0x04) {
        if (!c.Has(16))
            return false;
        const uint32_t size = c.U32(c.pos);
        if (!c.U32(c.pos + 4) || !c.U32(c.pos + 8))
            return false;
        // These four words move into the header at 0x34 and are not repeated in the body, where
        // only the data after them is appended.
        for (uint32_t k = 0; k < 4; ++k)
            Put32(out, 0x34 + 4 * k, c.U32(c.pos + 4 * k));
        c.pos += 16;
        if (!Copy(c, size, out))
            return false;
    }
    // Leftover bytes mean the counts and the data disagree, so the chunk is refused.
    return c.pos == c.size;
}
