/*
 * Builds packed model chunks in memory by appending fields to growing byte vectors. The small
 * append helpers and the two delta codes serve the writers above them: mesh, grid, box and cloth
 * functions return bare records, which the geometry writer places behind a 48-byte header, while
 * the skeleton functions funnel into PackedSkeletonEvents. PackContainer then frames finished
 * chunks with their ids and sizes. The records carry no field names or tags, so the order of the
 * appends is itself the format, and a count or flag word must agree with the data appended after
 * it. The functions share no state beyond the buffers they pass along.
 */
#include "Testing/ModelPackWriter.h"

#include "Testing/ModelFileWriter.h"

#include <cmath>
#include <cstring>

namespace Testing {

namespace {

// One layered material without texture layers, as the run-time writer lays it out.
ModelFileWriter MaterialOnly() {
    ModelFileWriter w;
    // PackedGeometryTextured fills this entry through layered[0], so it has to exist before any
    // texture layers are assigned.
    w.layered.push_back({});
    return w;
}

}  // namespace

// Copies the bytes as they lie in memory, so the number helpers built on it give little-endian
// output by relying on a little-endian host. The data must not point into *out, because the insert
// may move the vector's storage. A size of zero appends nothing.
void PackBytes(Bytes* out, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + bytes);
}

void PackU32(Bytes* out, uint32_t v) {
    PackBytes(out, &v, 4);
}

void PackU16(Bytes* out, uint16_t v) {
    PackBytes(out, &v, 2);
}

void PackF32(Bytes* out, float v) {
    PackBytes(out, &v, 4);
}

void EncodeSignedDelta(Bytes* out, uint16_t value, uint16_t previous) {
    // The difference is taken modulo 65536 and the shorter way round is coded. For 5 after 10, up
    // is 65531, so the code subtracts 5 and emits 0x45; for 5 after 65535, up is 6 and the single
    // byte is 0x06.
    const uint16_t up = uint16_t(value - previous);
    const bool subtract = up > 32767;
    const uint32_t v = subtract ? uint16_t(previous - value) : up;
    const uint8_t sign = subtract ? 0x40 : 0;
    // The first byte holds six bits of the size, the sign in 0x40 and a continue mark in 0x80; a
    // second holds seven more bits, and a third the rest. A step of +100 becomes A4 01: 100 & 0x3F
    // is 0x24, plus the mark, then 100 >> 6 is 1. The size never exceeds 32768, so three bytes
    // suffice.
    if (v < 64) {
        out->push_back(uint8_t(v | sign));
    } else if (v < 8192) {
        out->push_back(uint8_t((v & 0x3F) | sign | 0x80));
        out->push_back(uint8_t(v >> 6));
    } else {
        out->push_back(uint8_t((v & 0x3F) | sign | 0x80));
        out->push_back(uint8_t(((v >> 6) & 0x7F) | 0x80));
        out->push_back(uint8_t(v >> 13));
    }
}

// Codes each value as its distance from a straight-line guess made from the two before it, both
// taken as 0 at the start. Evenly spaced values therefore shrink to one byte: {0, 500, 1000} gives
// 40, then F4 07, then 40, since 1000 is exactly 2 * 500 - 0.
void EncodeDeltaDelta(Bytes* out, const std::vector<uint32_t>& values) {
    uint32_t last = 0, before = 0;
    for (uint32_t next : values) {
        const uint32_t predicted = 2 * last - before;
        const bool add = int32_t(next - predicted) >= 0;
        uint32_t v = add ? next - predicted : predicted - next;
        // Here 0x40 means add, the reverse of EncodeSignedDelta, where it means subtract. A zero
        // difference counts as add and so is written as 0x40, not 0.
        uint8_t b = uint8_t((v & 0x3F) | (add ? 0x40 : 0));
        v >>= 6;
        for (int level = 0; v || level == 0; ++level) {
            if (!v) {
                out->push_back(b);
                break;
            }
            out->push_back(uint8_t(b | 0x80));
            // Four bytes have now carried 6 + 7 + 7 + 7 = 27 bits. The fifth takes the remaining
            // five bits whole and needs no continue mark, which bounds a code at five bytes.
            if (level == 3) {
                out->push_back(uint8_t(v));
                v = 0;
                b = 0;
                break;
            }
            b = uint8_t(v & 0x7F);
            v >>= 7;
            if (!v) {
                out->push_back(b);
                break;
            }
        }
        before = last;
        last = next;
    }
}

// Maps x from -1..1 onto 0..65535 and y onto 0..32767, leaving bit 15 of the second word for the
// sign of z. The size of z is not stored, as unit length implies it. The normal (0, 0, -1) becomes
// 0x8000, 0xC000. A y above 1 could spill into the sign bit, so components must stay within -1..1.
void PackNormal(Bytes* out, const float n[3]) {
    PackU16(out, uint16_t(std::lround((n[0] + 1.0f) * 65535.0f / 2.0f)));
    PackU16(out, uint16_t(std::lround((n[1] + 1.0f) * 32767.0f / 2.0f) | (n[2] < 0 ? 0x8000 : 0)));
}

Bytes PackedMesh(const std::vector<PackedVertex>& vertices, const std::vector<uint16_t>& indices,
                 uint32_t flags, uint32_t seamVertex) {
    Bytes out;
    PackU32(&out, flags);
    PackU16(&out, 0);  // material
    PackU16(&out, 0);
    PackU32(&out, uint32_t(indices.size()));
    PackU32(&out, uint32_t(vertices.size()));
    PackU32(&out, 1);  // texture sets
    PackU32(&out, 1);  // groups
    PackU32(&out, 1);  // transforms
    // UINT32_MAX stands for no seam. This count has to match the test at the end that appends the
    // seam record.
    PackU32(&out, seamVertex == UINT32_MAX ? 0 : 1);
    for (uint16_t i : indices)
        PackU16(&out, i);
    for (const PackedVertex& v : vertices)
        for (float f : v.position)
            PackF32(&out, f);
    for (const PackedVertex& v : vertices)
        PackNormal(&out, v.normal);
    // Texture coordinates: the whole part of u and of v in runs, then both fractions per vertex.
    std::vector<uint16_t> uRuns, vRuns;
    std::vector<int16_t> uValues, vValues;
    auto run = [](std::vector<uint16_t>* runs, std::vector<int16_t>* values, int16_t value) {
        // Run lengths are stored in 16 bits, so a run that reaches 65535 is closed and the same
        // value starts another.
        if (!values->empty() && values->back() == value && runs->back() < 65535) {
            ++runs->back();
        } else {
            runs->push_back(1);
            values->push_back(value);
        }
    };
    std::vector<uint16_t> fractions;
    for (const PackedVertex& vertex : vertices) {
        const float u = vertex.uv[0], v = vertex.uv[1];
        run(&uRuns, &uValues, int16_t(std::floor(u)));
        run(&vRuns, &vValues, int16_t(std::floor(v)));
        // Flooring keeps the fraction non-negative for negative coordinates too: -0.25 splits into
        // whole part -1 and fraction 0.75, stored as 49151.
        fractions.push_back(uint16_t(std::lround((u - std::floor(u)) * 65535.0f)));
        fractions.push_back(uint16_t(std::lround((v - std::floor(v)) * 65535.0f)));
    }
    PackU16(&out, uint16_t(uRuns.size()));
    PackU16(&out, uint16_t(vRuns.size()));
    PackBytes(&out, uRuns.data(), uRuns.size() * 2);
    PackBytes(&out, vRuns.data(), vRuns.size() * 2);
    PackBytes(&out, uValues.data(), uValues.size() * 2);
    PackBytes(&out, vValues.data(), vValues.size() * 2);
    PackBytes(&out, fractions.data(), fractions.size() * 2);
    // One group covers all vertices, and its run is a 16-bit word, so the vertex count must not
    // exceed 65535.
    PackU16(&out, uint16_t(vertices.size()));  // group run
    out.push_back(1);                          // group size
    out.push_back(0);                          // transform index
    if (seamVertex != UINT32_MAX) {
        PackU32(&out, seamVertex);
        PackU32(&out, 0x11);
        PackU32(&out, 0x22);
    }
    return out;
}

// Vertices are numbered row by row, n + 1 to a row. An n of 254 gives 65025 vertices, the largest
// grid whose count still fits the mesh's 16-bit group run. With n = 4 the u whole parts form ten
// runs, 4 zeros and a 1 per row, and the v whole parts two: 20 ones, then 5 twos.
Bytes PackedGrid(uint32_t n, uint32_t flags, uint32_t seamVertex) {
    const uint32_t row = n + 1;
    std::vector<uint16_t> indices;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint16_t a = uint16_t(y * row + x), b = uint16_t(a + 1), c = uint16_t(a + row + 1),
                           d = uint16_t(a + row);
            // Going a, c, b makes the cross product of the first two edges point to -z, in
            // agreement with the vertex normal given below.
            indices.insert(indices.end(), {a, c, b, a, d, c});
        }
    std::vector<PackedVertex> vertices;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            vertices.push_back(
                {{float(x), float(y), 0.0f}, {0, 0, -1}, {float(x) / 4.0f, float(y) / 4.0f + 1.0f}});
    return PackedMesh(vertices, indices, flags, seamVertex);
}

Bytes PackedBox(float halfWidth, float height) {
    // Up is -z: the top at z = -height, the four sides down to the ground; every face wound as the
    // grid's, so that its front faces outward.
    const float w = halfWidth, h = -height;
    const float corners[4][2] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
    std::vector<PackedVertex> vertices;
    std::vector<uint16_t> indices;
    // Every face gets four vertices of its own, because neighbouring faces differ in normal and
    // texture coordinates at a shared corner. The whole box comes to 20 vertices and 30 indices.
    const auto quad = [&](const float(&p)[4][3], const float(&normal)[3]) {
        const uint16_t base = uint16_t(vertices.size());
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (uint32_t i = 0; i < 4; ++i)
            vertices.push_back(
                {{p[i][0], p[i][1], p[i][2]}, {normal[0], normal[1], normal[2]}, {uv[i][0], uv[i][1]}});
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
    };
    const float top[4][3] = {{-w, -w, h}, {-w, w, h}, {w, w, h}, {w, -w, h}};
    quad(top, {0, 0, -1});
    for (uint32_t side = 0; side < 4; ++side) {
        const float* a = corners[side];
        const float* b = corners[(side + 1) % 4];
        const float face[4][3] = {{b[0], b[1], 0}, {a[0], a[1], 0}, {a[0], a[1], h}, {b[0], b[1], h}};
        const float mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2;
        // The box is centred on the origin, so the midpoint of a side's edge already points
        // outward and only needs scaling to unit length. For side 0 it is (0, -w), giving the
        // normal (0, -1, 0). A halfWidth of 0 would divide by zero here.
        const float length = std::sqrt(mx * mx + my * my);
        quad(face, {mx / length, my / length, 0});
    }
    return PackedMesh(vertices, indices, 0);
}

namespace {

Bytes PackedGeometryOf(const ModelFileWriter& material, const std::vector<Bytes>& geosets, float bound1,
                       float bound2, const Bytes& cloth) {
    Bytes out(48, 0);
    // The 0x20 bit announces the cloth section, so it is set under the same condition that appends
    // the cloth below.
    const uint32_t version = 38, sections = 0x08 | (cloth.empty() ? 0 : 0x20), classFlags = 0x1234;
    memcpy(out.data(), &version, 4);
    memcpy(out.data() + 0x08, &sections, 4);
    // The material and texture-layer records and their counts (material, binary and constant
    // counts, texture layers, transforms, modes) as the run-time writer lays them out.
    const Bytes runtime = material.GeometryChunk();
    const std::vector<uint32_t> starts = material.GeometrySectionStarts();
    // These twelve bytes sit at the same offset in both headers and end at 0x24, where the class
    // flags follow.
    memcpy(out.data() + 0x18, runtime.data() + 0x18, 12);
    memcpy(out.data() + 0x24, &classFlags, 4);
    memcpy(out.data() + 0x28, &bound1, 4);
    memcpy(out.data() + 0x2C, &bound2, 4);
    // Takes the half-open byte range between two section starts, so the writer must report at
    // least four of them, measured from the start of its chunk.
    out.insert(out.end(), runtime.begin() + starts[2], runtime.begin() + starts[3]);
    if (!cloth.empty()) {
        // The cloth section carries its byte length, while the geosets after it have only a count;
        // a reader finds where each geoset ends from the counts inside it.
        PackU32(&out, uint32_t(cloth.size()));
        PackU32(&out, 1);
        out.insert(out.end(), cloth.begin(), cloth.end());
    }
    PackU32(&out, uint32_t(geosets.size()));
    for (const Bytes& g : geosets)
        out.insert(out.end(), g.begin(), g.end());
    return out;
}

}  // namespace

Bytes PackedGeometry(const std::vector<Bytes>& geosets, float bound1, float bound2, const Bytes& cloth) {
    return PackedGeometryOf(MaterialOnly(), geosets, bound1, bound2, cloth);
}

Bytes PackedGeometryTextured(const std::vector<Bytes>& geosets, const std::vector<ModelTexLayer>& layers,
                             uint32_t texModes) {
    ModelFileWriter material = MaterialOnly();
    material.layered[0].layers = layers;
    material.texModes = texModes;
    return PackedGeometryOf(material, geosets, 0, 0, {});
}

Bytes PackedSkeleton(const std::vector<std::array<uint16_t, 3>>& rotations,
                     const std::vector<SoundRecord>& sounds, std::array<uint32_t, 2> sequenceIds) {
    return PackedSkeletonSequences(rotations, sounds,
                                   std::vector<uint32_t>(sequenceIds.begin(), sequenceIds.end()));
}

Bytes PackedSkeletonSequences(const std::vector<std::array<uint16_t, 3>>& rotations,
                              const std::vector<SoundRecord>& sounds,
                              const std::vector<uint32_t>& sequenceIds) {
    std::vector<PackedSequence> sequences;
    for (uint32_t id : sequenceIds)
        sequences.push_back({id, {}});
    // The first sequence exists only when ids were given, so an empty list stays empty and no
    // events are written.
    if (!sequences.empty())
        sequences[0].events = {{7, 100}, {8, 200}};
    return PackedSkeletonEvents(rotations, sounds, sequences);
}

Bytes PackedSkeletonEvents(const std::vector<std::array<uint16_t, 3>>& rotations,
                           const std::vector<SoundRecord>& sounds, const std::vector<PackedSequence>& list,
                           const std::vector<std::array<uint32_t, 3>>& slots, uint32_t headerFlags,
                           const std::vector<PackedLinkPoint>& links, const std::array<float, 3>& cylinder) {
    Bytes out(44, 0);
    // Slot rows alone are enough to open the sound section; its flag and its two counts then
    // appear even with no sound records.
    const bool soundSection = !sounds.empty() || !slots.empty();
    const uint32_t version = 38,
                   flags =
                       headerFlags | 0x10 | 0x100 | (soundSection ? 0x200 : 0) | (links.empty() ? 0 : 0x08),
                   cylinders = 1, sequences = uint32_t(list.size()), classFlags = 0x77;
    memcpy(out.data(), &version, 4);
    memcpy(out.data() + 0x08, &flags, 4);
    memcpy(out.data() + 0x14, &cylinders, 4);
    memcpy(out.data() + 0x18, &sequences, 4);
    memcpy(out.data() + 0x1C, &classFlags, 4);
    PackU32(&out, 0);  // cylinder slot 0
    for (float f : cylinder)
        PackF32(&out, f);
    // The number of links also goes into bits 8-12 of the bone's flag word below, so at most 31
    // fit before the count runs into bit 13.
    if (!links.empty()) {
        PackU32(&out, uint32_t(links.size()));
        for (const PackedLinkPoint& link : links) {
            PackU32(&out, link.key);
            for (const float f : {link.x, link.y, link.z})
                PackF32(&out, f);
            PackU32(&out, 0);  // carried by the one bone
            PackU32(&out, 0);  // no visibility track
        }
    }
    PackU32(&out, 1);  // bones
    PackU32(&out, 5);
    // The bone at the origin; its flag word counts the link points it carries (bits 8-12).
    for (uint32_t w : {0u, 0u, 0u, uint32_t(links.size()) << 8})
        PackU32(&out, w);
    PackU16(&out, 2);
    PackU16(&out, uint16_t(rotations.size()));
    PackU16(&out, 0);
    EncodeDeltaDelta(&out, {0, 1000});
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        PackF32(&out, f);
    std::vector<uint32_t> times;
    for (uint32_t i = 0; i < rotations.size(); ++i)
        times.push_back(i * 500);
    EncodeDeltaDelta(&out, times);
    // Each angle is coded against the same axis of the key before, and the first key against zero,
    // so the keys must be written in order.
    std::array<uint16_t, 3> previous{0, 0, 0};
    for (const auto& r : rotations) {
        for (int a = 0; a < 3; ++a)
            EncodeSignedDelta(&out, r[a], previous[a]);
        previous = r;
    }
    // The events of every sequence in one list, times then ids; each sequence names its run.
    std::vector<std::pair<uint8_t, uint32_t>> events;
    for (const PackedSequence& q : list)
        events.insert(events.end(), q.events.begin(), q.events.end());
    PackU32(&out, uint32_t(events.size()));
    for (const auto& e : events)
        PackU32(&out, e.second);
    for (const auto& e : events)
        out.push_back(e.first);
    uint32_t first = 0;
    for (const PackedSequence& q : list) {
        PackU32(&out, q.id);
        PackU32(&out, 0);
        PackU32(&out, 100000);
        // The two bytes are the start and the end, one past the last, of the sequence's run in the
        // shared list. With two events on the first of two sequences they are 0, 2 and then 2, 2.
        // Being bytes, they limit the total to 255 events.
        out.push_back(uint8_t(first));
        first += uint32_t(q.events.size());
        out.push_back(uint8_t(first));
        PackF32(&out, 1.5f);
        PackU32(&out, q.id + 100);
    }
    if (soundSection) {
        PackU32(&out, uint32_t(sounds.size()));
        PackU32(&out, uint32_t(slots.size()));
        for (const SoundRecord& s : sounds) {
            PackU32(&out, s.time);
            PackU32(&out, s.sequence);
            out.push_back(s.occurrence);
            out.push_back(s.path);
            PackF32(&out, 0.5f);
            // The loop variable narrows each literal to 16 bits, so exactly two bytes per number
            // are appended.
            for (int16_t o : {1, -2, 3})
                PackBytes(&out, &o, 2);
        }
        for (const auto& row : slots)
            for (const uint32_t word : row)
                PackU32(&out, word);
    }
    return out;
}

// Starts with four fixed letters and the low byte of the type, then sets each chunk directly after
// the last with no padding. A chunk's size counts only its contents, not the eight bytes of id and
// size before them.
Bytes PackContainer(uint32_t type, const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    Bytes out = {'f', 'f', 'l', 'h', uint8_t(type)};
    for (const auto& [id, bytes] : chunks) {
        PackU32(&out, id);
        PackU32(&out, uint32_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

Bytes PackWords(std::initializer_list<uint32_t> words) {
    Bytes out;
    for (uint32_t w : words)
        PackU32(&out, w);
    return out;
}

Bytes PackedCloth(uint32_t n, uint8_t flags, bool weights, uint32_t locked) {
    // For n = 2 this gives rows of 3, 9 vertices and 3 locked ones. The locked count must not
    // exceed the vertex count, since v - l is unsigned, and n must not be 0, since the texture
    // coordinates divide by it.
    const uint32_t row = n + 1, v = row * row, l = locked == UINT32_MAX ? row : locked;
    Bytes out;
    PackU32(&out, 0);  // A0
    PackU32(&out, 0);  // A1
    PackU32(&out, 0);  // material
    out.push_back(flags);
    PackF32(&out, 2.0f);
    out.push_back(8);  // rigidness
    out.push_back(1);  // bend springs
    out.push_back(1);  // texture sets
    PackU16(&out, uint16_t(v));
    PackU32(&out, n * n * 6);
    PackU16(&out, uint16_t(l));
    out.push_back(0);  // constraint rows
    PackU16(&out, uint16_t(weights ? v - l : 0));
    // One float for each locked vertex precedes the vertex data. Locked vertices are the lowest
    // numbers, which is why the default of one row locks the edge at z = 0.
    for (uint32_t i = 0; i < l; ++i)
        PackF32(&out, 1.0f);
    for (uint32_t z = 0; z <= n; ++z)
        for (uint32_t x = 0; x <= n; ++x)
            for (float f : {float(x) * 10, 0.0f, float(z) * 10, float(x) / n, float(z) / n})
                PackF32(&out, f);
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) {
            const uint16_t a = uint16_t(z * row + x), b = uint16_t(a + 1), c = uint16_t(a + row + 1),
                           d = uint16_t(a + row);
            for (uint16_t i : {a, b, c, a, c, d})
                PackU16(&out, i);
        }
    // Only the vertices after the locked ones get an entry, matching the v - l count above. The
    // weight is the low byte of the vertex number, so it varies along the grid and wraps after
    // 255.
    if (weights)
        for (uint32_t i = l; i < v; ++i) {
            PackU16(&out, uint16_t(i));
            out.push_back(uint8_t(i));
        }
    return out;
}

Bytes PackedSoundNames(const std::vector<std::u16string>& paths) {
    Bytes out = PackWords({1});
    const Bytes list = Testing::ModelFileWriter::StringList(paths);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

Bytes PackedTexNames() {
    // The braces build a list of one name and so choose the overload that takes a vector.
    return PackedTexNames({u"skin.tex"});
}

Bytes PackedTexNames(const std::vector<std::u16string>& names) {
    Bytes out = PackWords({1});
    const Bytes list = Testing::ModelFileWriter::StringList(names);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

}  // namespace Testing
