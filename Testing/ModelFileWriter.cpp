/*
 * Turns the plain fields of a ModelFileWriter into the bytes of a model file. Save builds the
 * chunks one by one: the geometry chunk comes from a header followed by a fixed table of section
 * writers, while the skeleton and camera chunks are each written by one long method. Writers only
 * append to one growing buffer and never go back to fill in a count, so each header works out its
 * counts from the same vectors the later loops walk, and the two must change together. Finish then
 * applies the test hooks to a built chunk before the container takes it.
 */
#include "Testing/ModelFileWriter.h"

#include <cstdio>
#include <cstring>

namespace Testing {

// Adds up the size of each component whose bit is set, so 0x13 gives 12 + 4 + 8 = 24 bytes. Bits
// above 0x2000 add nothing, and a format of 0 gives 0, which callers that divide by the result
// must allow for.
uint32_t ModelFvfBytes(uint32_t fvf) {
    uint32_t size = 0;
    if (fvf & 0x1)
        size += 12;
    if (fvf & 0x2)
        size += 4;
    if (fvf & 0x4)
        size += 12;
    if (fvf & 0x8)
        size += 4;
    // Eight bits, 0x10 to 0x800, each worth 8 bytes, so these add at most 64.
    for (uint32_t bit = 0x10; bit <= 0x800; bit <<= 1)
        if (fvf & bit)
            size += 8;
    if (fvf & 0x1000)
        size += 12;
    if (fvf & 0x2000)
        size += 12;
    return size;
}

namespace {

// The count is in floats, not bytes. A count of 0 never touches the pointer, so the data() of an
// empty vector may be passed.
void PutF32s(Bytes* out, const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        PutF32(out, values[i]);
}

void PutBytes(Bytes* out, const Bytes& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}

}  // namespace

// A small model with every section the reader knows, each with a count of at least one.
ModelFileWriter ModelSample() {
    ModelFileWriter w;
    w.texPaths = {u"a.tex", u"b.tex"};
    w.amatPaths = {u"one.amat"};
    w.soundPaths = {u"step.wav"};
    w.lights.push_back(ModelLight());
    ModelLightAnim anim;
    anim.colorTimes = {0.5f};
    // Three bytes make the single colour key that goes with the one entry in colorTimes.
    anim.colors = {1, 2, 3};
    anim.times[0] = {0.25f, 1.0f};
    anim.values[0] = {1, 2};
    w.lightAnims.push_back(anim);
    ModelLayeredMtlDesc layered;
    layered.flags = 0x7;
    layered.blend = 8;
    ModelTexLayer layer;
    layer.flags = 0x5;
    layer.file = 1;
    layer.op = 1;
    layered.layers = {layer};
    w.layered.push_back(layered);
    ModelBinaryMtlDesc binary;
    binary.textures = {{0x5, 0, 0}};
    binary.constants = {{1, 2, "Tint"}};
    binary.transforms = {{7, 0}};
    w.binary.push_back(binary);
    // The cloth count is not derived from the bytes, so it has to be set to match the one record
    // that ModelClothSquare returns.
    w.clothCount = 1;
    w.cloth = ModelClothSquare();
    w.lightnings.push_back({});
    ModelGeosetDesc set;
    // All three levels have three indices, so PutGeosets stores only this first list and the
    // reader sees equal counts for the others.
    set.indices[0] = {0, 1, 2};
    set.indices[1] = {0, 1, 2};
    set.indices[2] = {0, 1, 2};
    set.modelFvf = 0x1;
    // 36 zero bytes at 12 bytes per vertex (format 0x1) give three vertices, just enough for
    // indices 0 to 2.
    set.vertices = Bytes(36);
    set.transforms = {3};
    w.geosets.push_back(set);
    w.collision.push_back({{0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    w.streakGroups = {2};
    w.streaks = {ModelStreakDesc()};
    w.visLists = {{{1, 0}}};
    w.emitterGroups.push_back({-1, 0, {5, 1}});
    w.emitterKinds = {2, 9};
    w.cylinders = {{0, 10, 50, 0}};
    w.linkPoints.push_back({0x64B0B3FA, {}, 0, 1});
    w.visTracks = {{0, 5}};
    w.eventTimes = {100000, 200000};
    w.eventIds = {1, 2};
    w.sequences = {{0, 7, 0, 300000, 0, 2, 0, 1.0f}};
    w.records16 = {2};
    w.soundEvents = 1;
    w.soundRecords = 1;
    w.texTransforms = {{1, 1}};
    // Gives every key table one track holding one key; the number is a key count, not a key value.
    for (auto& table : w.keyTracks)
        table = {1};
    w.spawns = {{0x7FFFFFFF, 0, 0}};
    return w;
}

// Builds one record by hand, so the counts in its head must agree with the arrays that follow: 4
// vertices, 6 indices and 5 springs. Flag 0x40 changes the layout as well as the flag byte. The
// record takes 186 bytes without it and 202 with it, 8 more in each of two places.
Bytes ModelClothSquare(uint8_t flags, uint32_t material, uint8_t rigidness) {
    Bytes out;
    const bool soft = flags & 0x40;
    PutU32(&out, 0);  // A0
    PutU32(&out, 0);  // A1
    PutU32(&out, material);
    PutU8(&out, uint8_t(flags | 0x02));  // one level
    PutF32(&out, 1.0f);                  // mass
    PutU8(&out, rigidness);
    PutU8(&out, 0);  // no bend springs
    PutU8(&out, 1);  // texture sets
    PutU16(&out, 4);
    PutU32(&out, 6);
    PutU32(&out, 2);  // locked
    PutU32(&out, 0);  // constraint rows
    PutU16(&out, soft ? 2 : 0);
    PutU16(&out, 5);  // springs
    PutU16(&out, 0);
    PutU16(&out, 4);  // coarse vertices: none dropped
    PutU32(&out, 0);
    // Two zero floats, or four when the soft flag is set; everything after this point moves by 8
    // bytes.
    for (uint32_t i = 0; i < (soft ? 4u : 2u); ++i)
        PutF32(&out, 0);
    // Each row is x, y, z and then two texture coordinates. Rows 0 and 1, the locked ones, share
    // the edge z = 0.
    const float vertices[4][5] = {{0, 0, 0, 0, 0}, {10, 0, 0, 1, 0}, {0, 0, 10, 0, 1}, {10, 0, 10, 1, 1}};
    for (const auto& v : vertices)
        PutF32s(&out, v, 5);
    for (uint16_t i : {0, 1, 2, 1, 3, 2})
        PutU16(&out, i);
    if (soft) {
        PutF32(&out, 0.5f);
        PutF32(&out, 0.5f);
    }
    // Three sides and both diagonals. No spring joins vertices 0 and 1, since both are locked.
    const uint16_t springs[5][2] = {{0, 2}, {1, 3}, {2, 3}, {1, 2}, {0, 3}};
    for (const auto& p : springs) {
        PutU16(&out, p[0]);
        PutU16(&out, p[1]);
    }
    // Rest lengths in the same order as the springs: 10 for a side, and 10 times the square root
    // of 2 for a diagonal. Moving a vertex or reordering the springs means changing these too.
    const float rest[5] = {10, 10, 10, 14.142136f, 14.142136f};
    PutF32s(&out, rest, 5);
    return out;
}

// An empty vector still gives a valid list holding a count of 0, but Save leaves such a list out
// altogether.
Bytes ModelFileWriter::StringList(const std::vector<std::u16string>& strings) {
    Bytes out;
    PutU32(&out, uint32_t(strings.size()));
    for (const auto& s : strings)
        PutText(&out, s);
    return out;
}

// The geometry chunk's header: its version, flags and the count of every section.
void ModelFileWriter::PutGeometryHeader(Bytes& out) const {
    // The header stores totals over all materials, because the layers of every material are later
    // written as one flat run. This total goes into a single byte, so the layers of all materials
    // together must stay at 255 or fewer to be counted correctly.
    uint32_t texCount = 0;
    for (const auto& m : layered)
        texCount += uint32_t(m.layers.size());
    uint32_t binTex = 0, binConsts = 0, binTransforms = 0;
    for (const auto& m : binary) {
        binTex += uint32_t(m.textures.size());
        binConsts += uint32_t(m.constants.size());
        binTransforms += uint32_t(m.transforms.size());
    }
    uint32_t emitters = 0;
    for (const auto& g : emitterGroups)
        emitters += uint32_t(g.emitterActionPoints.size());
    // The byte size of what PutEmitters writes: 88 per group, 80 per emitter and 24 per kind (20
    // zero bytes and a word). The sample has one group, two emitters and two kinds, so 88 + 160 +
    // 48 = 296. Adding a field there means changing the factor here.
    const uint32_t emitterSize =
        uint32_t(emitterGroups.size() * 88 + emitters * 80 + emitterKinds.size() * 24);

    PutU32(&out, geometryVersion);
    PutU32(&out, 0);
    // These bits announce the optional cloth and lightning sections. Their conditions must stay
    // the same as those in PutCloth and PutLightnings, or a reader would look for a section that
    // is absent or miss one that is there.
    PutU32(&out, (clothCount || !cloth.empty() ? 0x20 : 0) | (lightnings.empty() ? 0 : 0x80));
    PutU32(&out, skeletonIdentity);
    PutU32(&out, visibilityIdentity);
    PutU32(&out, 0);
    PutU8(&out, uint8_t(layered.size()));
    PutU8(&out, uint8_t(binary.size()));
    PutU16(&out, uint16_t(binConsts));
    PutU8(&out, uint8_t(texCount));
    PutU8(&out, uint8_t(binTex));
    PutU16(&out, uint16_t(binTransforms));
    PutU32(&out, texModes);
    PutU32(&out, classFlags);
    PutF32(&out, 0);
    PutF32(&out, 0);
    PutU8(&out, uint8_t(lights.size()));
    PutU8(&out, uint8_t(streakGroups.size()));
    PutU8(&out, uint8_t(streakCount + streaks.size()));
    PutU8(&out, 0);
    PutU32(&out, emitterSize);
    PutU32(&out, uint32_t(emitterGroups.size()));
    PutU32(&out, emitters);
    PutU32(&out, uint32_t(emitterKinds.size()));
    PutU32(&out, uint32_t(geosets.size()));
    PutU32(&out, uint32_t(visLists.size()));
    PutU16(&out, uint16_t(collision.size()));
    PutU16(&out, 0);
    PutU16(&out, uint16_t(lightAnims.size()));
    PutU16(&out, uint16_t(lightnings.size()));
}

void ModelFileWriter::PutLights(Bytes& out) const {
    for (const auto& l : lights) {
        PutU8(&out, l.kind);
        PutU8(&out, l.r);
        PutU8(&out, l.g);
        PutU8(&out, l.b);
        PutF32(&out, l.intensity);
        PutF32(&out, l.nearRange);
        PutF32(&out, l.farRange);
        PutF32s(&out, l.vector, 3);
    }
}

// Only the number of times is stored for a track, so the caller must supply one value per time and
// three colour bytes per colour time; nothing here pads or checks them. The sample animation takes
// a 24-byte head, 4 + 3 bytes of colour track and 8 + 8 of intensity track, 47 in all.
void ModelFileWriter::PutLightAnims(Bytes& out) const {
    for (const auto& a : lightAnims) {
        PutU32(&out, a.lightId);
        PutU32(&out, a.value);
        PutU32(&out, uint32_t(a.colorTimes.size()));
        for (int k = 0; k < 3; ++k)
            PutU32(&out, uint32_t(a.times[k].size()));
        PutF32s(&out, a.colorTimes.data(), a.colorTimes.size());
        out.insert(out.end(), a.colors.begin(), a.colors.end());
        for (int k = 0; k < 3; ++k) {
            PutF32s(&out, a.times[k].data(), a.times[k].size());
            PutF32s(&out, a.values[k].data(), a.values[k].size());
        }
    }
}

// Material heads come first, then the layers column by column: the flags of every layer of every
// material, then every array, and so on. The repeated loops therefore cannot be merged into one
// without changing the format.
void ModelFileWriter::PutLayeredMaterials(Bytes& out) const {
    for (const auto& m : layered) {
        PutU8(&out, m.flags);
        PutU8(&out, m.blend);
        PutU32(&out, m.value);
        PutU8(&out, m.pixelShader);
        PutU8(&out, uint8_t(m.layers.size()));
    }
    for (const auto& m : layered)
        for (const auto& t : m.layers)
            PutU16(&out, t.flags);
    for (const auto& m : layered)
        for (const auto& t : m.layers)
            PutU8(&out, uint8_t(t.array));
    for (const auto& m : layered)
        for (const auto& t : m.layers)
            PutU32(&out, t.transformHash);
    for (const auto& m : layered)
        for (const auto& t : m.layers)
            PutU8(&out, t.op);
    for (const auto& m : layered)
        for (const auto& t : m.layers)
            PutU8(&out, t.file);
    // This column exists only when the header's texModes word is not zero, as does the mode byte
    // of a binary material's texture.
    if (texModes)
        for (const auto& m : layered)
            for (const auto& t : m.layers)
                PutU8(&out, t.mode);
}

void ModelFileWriter::PutBinaryMaterials(Bytes& out) const {
    for (const auto& m : binary) {
        PutU8(&out, m.flags);
        PutU8(&out, m.amatIndex);
        PutU32(&out, m.value);
        PutU8(&out, uint8_t(m.textures.size()));
        PutU8(&out, uint8_t(m.constants.size()));
        PutU8(&out, uint8_t(m.transforms.size()));
    }
    // Unlike layers, textures are written whole, one after another, with the mode byte inside
    // each: 3 bytes each, or 4 with modes.
    for (const auto& m : binary)
        for (const auto& t : m.textures) {
            PutU16(&out, t.flags);
            PutU8(&out, t.reference);
            if (texModes)
                PutU8(&out, t.mode);
        }
    for (const auto& m : binary)
        for (const auto& k : m.constants)
            PutU32(&out, k.value0);
    for (const auto& m : binary)
        for (const auto& k : m.constants)
            PutU32(&out, k.value1);
    // Names follow one another with only a zero byte to part them and no stored length, so a name
    // must not contain a zero itself.
    for (const auto& m : binary)
        for (const auto& k : m.constants) {
            out.insert(out.end(), k.name.begin(), k.name.end());
            PutU8(&out, 0);
        }
    for (const auto& m : binary)
        for (const auto& t : m.transforms)
            PutU32(&out, t.first);
    for (const auto& m : binary)
        for (const auto& t : m.transforms)
            PutU32(&out, t.second);
}

// The byte size comes before the record count. A clothCount without bytes still writes both words,
// with a size of 0.
void ModelFileWriter::PutCloth(Bytes& out) const {
    if (clothCount || !cloth.empty()) {
        PutU32(&out, uint32_t(cloth.size()));
        PutU32(&out, clothCount);
        PutBytes(&out, cloth);
    }
}

// All records come first, then one pool of sources and one of targets for all lightnings together.
// The sums a and b give the pool lengths, so a record's entries are found by adding up the counts
// of the records before it.
void ModelFileWriter::PutLightnings(Bytes& out) const {
    if (!lightnings.empty()) {
        uint32_t a = 0, b = 0;
        for (const auto& l : lightnings) {
            PutU32(&out, l.flags);
            PutU32(&out, l.material);
            PutF32s(&out, l.lifetime, 2);
            PutF32(&out, 10);  // flicker rate
            PutU32(&out, l.segments);
            PutF32(&out, 1);   // scroll rate
            PutF32(&out, 10);  // texture length
            PutF32(&out, l.halfWidth);
            PutF32(&out, l.amplitude);
            PutU32(&out, l.sources);
            PutU32(&out, l.targets);
            a += l.sources;
            b += l.targets;
        }
        for (uint32_t i = 0; i < a; ++i) {
            // Three of these go out as floats; the mask follows separately as a word with all bits
            // set.
            const float source[4] = {0.1f, 0, 1, 0};  // period, range, and a target mask word
            PutU32(&out, 0);
            PutU32(&out, i % 4);
            PutF32s(&out, source, 3);
            PutU32(&out, 0xFFFFFFFF);
        }
        for (uint32_t i = 0; i < b; ++i) {
            PutU32(&out, 0);
            PutU32(&out, i % 4);
            PutF32(&out, 0);
            PutF32(&out, 1);
        }
    }
}

void ModelFileWriter::PutGeosets(Bytes& out) const {
    for (const auto& s : geosets) {
        // A vertexCount that is set wins even when it disagrees with the bytes, so a test can
        // state a false count. Otherwise it is the byte size over the vertex size, and the max
        // keeps a format of 0 from dividing by zero.
        const uint32_t vertexCount =
            s.vertexCount ? s.vertexCount
                          : uint32_t(s.vertices.size() / std::max(1u, ModelFvfBytes(s.modelFvf)));
        uint32_t counts[3] = {uint32_t(s.indices[0].size()), uint32_t(s.indices[1].size()),
                              uint32_t(s.indices[2].size())};
        PutU16(&out, s.material);
        PutU16(&out, s.packedFlag);
        for (uint32_t c : counts)
            PutU32(&out, c);
        PutU32(&out, vertexCount);
        PutU32(&out, s.modelFvf);
        PutU32(&out, uint32_t(s.groupSizes.size()));
        PutU32(&out, uint32_t(s.transforms.size()));
        PutU32(&out, uint32_t(s.seams.size() / 3));
        // A level is left out when its count equals that of the level just above, even if its
        // indices differ. Counts 6, 3, 3 store 9 indices; counts 6, 3, 6 store all 15.
        for (uint32_t l = 0; l < 3; ++l)
            if (l == 0 || counts[l] != counts[l - 1])
                for (uint16_t i : s.indices[l])
                    PutU16(&out, i);
        PutBytes(&out, s.vertices);
        for (uint32_t v : s.groupSizes)
            PutU32(&out, v);
        for (uint32_t v : s.transforms)
            PutU32(&out, v);
        for (uint32_t v : s.seams)
            PutU32(&out, v);
    }
}

void ModelFileWriter::PutCollision(Bytes& out) const {
    for (const auto& c : collision) {
        PutU32(&out, uint32_t(c.indices.size()));
        PutU32(&out, uint32_t(c.positions.size() / 3));
        for (uint16_t i : c.indices)
            PutU16(&out, i);
        PutF32s(&out, c.positions.data(), c.positions.size());
    }
}

void ModelFileWriter::PutStreaks(Bytes& out) const {
    if (!streakGroups.empty() || streakCount || !streaks.empty()) {
        for (int32_t combine : streakGroups) {
            // A group is 16 zero bytes except for its combine index at byte 8.
            Bytes group(16);
            memcpy(group.data() + 8, &combine, 4);
            PutBytes(&out, group);
        }
        // Numbers the streaks within their group as they come: streaks of groups 0, 1, 0 get 0, 0,
        // 1. With 256 entries, any value of the one-byte group is a valid index.
        uint8_t inGroup[256] = {};
        for (const ModelStreakDesc& k : streaks) {
            PutU8(&out, k.flags);
            PutU8(&out, k.group);
            PutU8(&out, inGroup[k.group]++);
            PutU8(&out, 0);
            PutU32(&out, k.points[0]);
            PutU32(&out, k.points[1]);
            const float directions[6] = {0, 0, -1, 0, 0, -1};
            PutF32s(&out, directions, 6);
            PutF32(&out, k.life);
            PutF32(&out, k.period);
            PutF32(&out, k.textureScale);
            PutU32(&out, k.colorHash);
            out.resize(out.size() + 32);
        }
        // Filler streaks are zeros, 84 bytes each, the length of a described streak above; the two
        // sizes must change together.
        out.resize(out.size() + size_t(streakCount) * 84);
    }
}

void ModelFileWriter::PutVisLists(Bytes& out) const {
    for (const auto& list : visLists) {
        PutU32(&out, uint32_t(list.size()));
        for (const auto& e : list) {
            PutU32(&out, e.first);
            PutU32(&out, e.second);
        }
    }
}

void ModelFileWriter::PutEmitters(Bytes& out) const {
    for (const auto& g : emitterGroups) {
        PutU32(&out, 0);
        PutU32(&out, uint32_t(g.combine));
        PutU32(&out, g.material);
        PutF32(&out, g.scale);
        PutU32(&out, g.scaleHash);
        const float motion[7] = {0, 0, 0, 0, 0, 0, 0};  // force, acceleration, drag
        PutF32s(&out, motion, 7);
        PutF32s(&out, g.lifetime, 2);
        PutF32(&out, 0);  // rebirth probability
        PutU32(&out, 0);  // rebirth group
        for (uint32_t v : g.flipbook)
            PutU32(&out, v);
        PutU32(&out, uint32_t(g.emitterActionPoints.size()));
        PutF32(&out, g.fps);
    }
    // Emitters form a second run after all the groups, in group order, so the count in each group
    // record tells which ones are its own.
    for (const auto& g : emitterGroups)
        for (uint8_t point : g.emitterActionPoints) {
            PutU32(&out, g.kind);
            PutF32(&out, g.period);
            const float size[2] = {1, 1};
            PutF32s(&out, size, 2);
            PutU32(&out, point);
            const float rest[7] = {0, 0, -10, 0, 0, 0, 0};  // velocity, inherit, radial
            PutF32s(&out, rest, 7);
            PutF32s(&out, size, 2);  // random
            PutF32s(&out, g.mass, 2);
            out.resize(out.size() + 16);
        }
    // The 20-byte records of all kinds come first as zeros, then the kind words together. The
    // sample gives 40 zero bytes and then 2 and 9.
    out.resize(out.size() + emitterKinds.size() * 20);
    for (uint32_t kind : emitterKinds)
        PutU32(&out, kind);
}

Bytes ModelFileWriter::BuildGeometry(std::vector<uint32_t>* starts) const {
    using Section = void (ModelFileWriter::*)(Bytes&) const;
    // The table's order is the file order and also the order of the offsets that
    // GeometrySectionStarts returns.
    static constexpr Section s_sections[] = {
        &ModelFileWriter::PutLights,
        &ModelFileWriter::PutLightAnims,
        &ModelFileWriter::PutLayeredMaterials,
        &ModelFileWriter::PutBinaryMaterials,
        &ModelFileWriter::PutCloth,
        &ModelFileWriter::PutLightnings,
        &ModelFileWriter::PutGeosets,
        &ModelFileWriter::PutCollision,
        &ModelFileWriter::PutStreaks,
        &ModelFileWriter::PutVisLists,
        &ModelFileWriter::PutEmitters,
    };
    Bytes out;
    PutGeometryHeader(out);
    // Each start is noted before its section is written, so an empty section has the same start as
    // the next one. With the end added after the loop there are 12 offsets, the first being 84,
    // the header's size.
    for (Section section : s_sections) {
        if (starts)
            starts->push_back(uint32_t(out.size()));
        (this->*section)(out);
    }
    if (starts)
        starts->push_back(uint32_t(out.size()));
    return out;
}

// Builds the whole chunk just for its offsets. They count from the chunk's first byte, as a
// patch's offset does, and describe the chunk before the hooks change it.
std::vector<uint32_t> ModelFileWriter::GeometrySectionStarts() const {
    std::vector<uint32_t> starts;
    BuildGeometry(&starts);
    return starts;
}

Bytes ModelFileWriter::GeometryChunk() const {
    return Finish(4000, BuildGeometry(nullptr));
}

Bytes ModelFileWriter::SkeletonChunk() const {
    Bytes out;
    PutU32(&out, skeletonVersion);
    PutU32(&out, 0);
    PutU32(&out, skeletonFlags);
    PutU32(&out, skeletonIdentity);
    PutU32(&out, visibilityIdentity);
    PutU32(&out, uint32_t(cylinders.size()));
    PutU32(&out, uint32_t(sequences.size()));
    PutU32(&out, skeletonClassFlags);
    PutF32(&out, impostorDistance);
    PutU32(&out, linkKey);
    PutF32(&out, skeletonScale);
    PutU32(&out, uint32_t(bones.size()));
    PutU32(&out, uint32_t(field30));
    PutU32(&out, uint32_t(linkPoints.size()));
    PutU32(&out, uint32_t(visTracks.size()));
    PutU16(&out, uint16_t(eventTimes.size()));
    // Zero-filled and described spawn events share one count; in both spawn tables below the
    // filler comes first.
    PutU16(&out, uint16_t(paired + spawns.size()));
    PutU32(&out, soundEvents + uint32_t(sounds.size()));
    PutU32(&out, soundRecords + uint32_t(soundRows.size()));
    PutU32(&out, uint32_t(texTransforms.size()));
    PutU32(&out, 0);
    PutU16(&out, uint16_t(keyTracks[0].size()));
    // One count covers both kinds of record because they have the same shape: 16 bytes whose last
    // word is a value count, then that many words. A deformer only fills in the first three words.
    PutU16(&out, uint16_t(records16.size() + deformers.size()));
    for (int k = 1; k < 5; ++k)
        PutU8(&out, uint8_t(keyTracks[k].size()));

    for (const auto& c : cylinders) {
        PutU32(&out, c.slot);
        PutF32(&out, c.radius);
        PutF32(&out, c.top);
        PutF32(&out, c.bottom);
    }
    for (const auto& l : linkPoints) {
        PutU32(&out, l.key);
        PutF32s(&out, l.position, 3);
        PutU32(&out, l.bone);
        PutU32(&out, l.visTrack);
    }
    for (const auto& b : bones) {
        PutF32s(&out, b.rest, 3);
        PutU32(&out, b.flags);
    }
    // A second pass over the bones, since the fixed part of every bone comes before any keys.
    for (const auto& b : bones) {
        PutU16(&out, b.positionKeys);
        PutU16(&out, b.rotationKeys);
        PutU16(&out, b.scaleKeys);
        // Offsets are taken before the resize and kept as numbers, because growing the buffer may
        // move it. With 1 position, 2 rotation and 2 scale keys the block is 16 + 40 + 32 = 88
        // bytes: rotation times at 16, quaternions at 24, scale times at 56, factors at 64.
        const size_t rotations = out.size() + size_t(b.positionKeys) * 16;
        const size_t scales = rotations + size_t(b.rotationKeys) * 20;
        out.resize(out.size() + (size_t(b.positionKeys) + b.scaleKeys) * 16 + size_t(b.rotationKeys) * 20);
        // Stops at the first key that lacks a time or a full set of four values; the rest keep the
        // zeros from the resize.
        for (size_t k = 0;
             k < b.rotationKeys && k < b.rotationTimes.size() && (k + 1) * 4 <= b.rotationValues.size();
             ++k) {
            memcpy(out.data() + rotations + k * 4, &b.rotationTimes[k], 4);
            memcpy(out.data() + rotations + size_t(b.rotationKeys) * 4 + k * 16, &b.rotationValues[k * 4],
                   16);
        }
        for (size_t k = 0; k < b.scaleKeys && (k + 1) * 3 <= b.scaleValues.size(); ++k) {
            const uint32_t time = uint32_t(k) * 1000;
            memcpy(out.data() + scales + k * 4, &time, 4);
            memcpy(out.data() + scales + size_t(b.scaleKeys) * 4 + k * 12, &b.scaleValues[k * 3], 12);
        }
    }
    for (const auto& t : visTracks) {
        PutU32(&out, 1);
        PutU32(&out, uint32_t(t.size()));
        PutU32(&out, 0);
        for (uint32_t time : t)
            PutU32(&out, time);
    }
    for (uint32_t t : eventTimes)
        PutU32(&out, t);
    // The number of ids follows the times: missing ids become 0 and surplus ones are dropped.
    for (size_t i = 0; i < eventTimes.size(); ++i)
        PutU8(&out, i < eventIds.size() ? eventIds[i] : 0);
    for (const auto& q : sequences) {
        PutU8(&out, q.source);
        PutU32(&out, q.id);
        PutU32(&out, uint32_t(q.start));
        PutU32(&out, uint32_t(q.end));
        PutU8(&out, q.firstEvent);
        PutU8(&out, q.endEvent);
        PutU32(&out, uint32_t(q.loopOffset));
        PutF32(&out, q.value);
    }
    for (uint32_t n : records16) {
        out.resize(out.size() + 12);
        PutU32(&out, n);
        out.resize(out.size() + size_t(n) * 4);
    }
    for (const Deformer& d : deformers) {
        for (uint32_t v : {d.word, d.sequence, d.index, uint32_t(d.numbers.size())})
            PutU32(&out, v);
        for (uint32_t v : d.numbers)
            PutU32(&out, v);
    }
    // The sequence words of all sound events form one column ahead of their bodies. Filler events
    // name sequences 0, 1, 2 and so on.
    for (uint32_t i = 0; i < soundEvents; ++i)
        PutU32(&out, i);
    for (const Sound& sound : sounds)
        PutU32(&out, sound.sequence);
    // 18 bytes is the body of one described event: two words, a float and three 16-bit offsets.
    out.resize(out.size() + size_t(soundEvents) * 18);
    for (const Sound& sound : sounds) {
        PutU32(&out, sound.time);
        PutU32(&out, sound.path);
        PutF32(&out, sound.parameter);
        for (int16_t v : sound.offset)
            PutU16(&out, uint16_t(v));
    }
    out.resize(out.size() + size_t(soundRecords) * 12);
    // A row always takes three words, padded with zeros when short and cut when long.
    for (const auto& row : soundRows)
        for (size_t k = 0; k < 3; ++k)
            PutU32(&out, k < row.size() ? row[k] : 0);
    for (size_t i = 0; i < texTransforms.size(); ++i) {
        out.resize(out.size() + 16);
        PutU32(&out, i < texTransformHashes.size() ? texTransformHashes[i] : 0);
    }
    // Key counts and keys come after all the heads, 16 bytes for every key of either sort. The
    // sample's {1, 1} takes 4 + 32 bytes.
    for (const auto& t : texTransforms) {
        PutU16(&out, t.first);
        PutU16(&out, t.second);
        out.resize(out.size() + (size_t(t.first) + t.second) * 16);
    }
    // Bytes per key in each of the five tables, in keyTracks order. A track of two keys in the
    // fourth table takes an 8-byte head and 10 zero bytes.
    static constexpr uint32_t s_keyBytes[5] = {8, 8, 8, 5, 20};
    for (int k = 0; k < 5; ++k)
        for (size_t t = 0; t < keyTracks[k].size(); ++t) {
            const uint32_t n = keyTracks[k][t];
            PutU32(&out, t < keyHashes[k].size() ? keyHashes[k][t] : 0);
            PutU32(&out, n);
            out.resize(out.size() + size_t(n) * s_keyBytes[k]);
        }
    out.resize(out.size() + size_t(paired) * 4);
    for (const Spawn& spawn : spawns)
        PutU32(&out, spawn.time);
    out.resize(out.size() + size_t(paired) * 8);
    for (const Spawn& spawn : spawns) {
        PutU32(&out, spawn.done);
        PutU32(&out, spawn.name);
    }
    return Finish(4001, out);
}

Bytes ModelFileWriter::CamerasChunk() const {
    Bytes out;
    PutU32(&out, cameraVersion);
    PutU32(&out, uint32_t(cameras.size()));
    static constexpr size_t s_floats[3] = {3, 4, 1};
    for (const auto& c : cameras) {
        PutU32(&out, c.id);
        PutF32s(&out, c.position, 3);
        PutF32s(&out, c.orientation, 4);
        PutF32(&out, c.fov);
        for (int k = 0; k < 3; ++k)
            PutU32(&out, uint32_t(c.times[k].size()));
        for (int k = 0; k < 3; ++k) {
            PutF32s(&out, c.times[k].data(), c.times[k].size());
            // Works on a copy so that the values can be padded with zeros or cut to exactly what
            // the stored key count promises. Two orientation keys with only four floats given are
            // written as eight, the last four zero.
            std::vector<float> values = c.values[k];
            values.resize(c.times[k].size() * s_floats[k]);
            PutF32s(&out, values.data(), values.size());
        }
    }
    return Finish(4009, out);
}

// The order matters: a cut can remove bytes a patch has just set, and appended bytes land after
// the cut, so they always survive it.
Bytes ModelFileWriter::Finish(uint32_t chunk, Bytes bytes) const {
    for (const auto& p : patches) {
        if (p.chunk != chunk)
            continue;
        // A patch past the end lengthens the chunk with zeros rather than being ignored. The sum
        // is done in size_t so that a large offset does not wrap.
        if (bytes.size() < size_t(p.offset) + p.size)
            bytes.resize(size_t(p.offset) + p.size);
        // Writes the low byte first: 0x1234 with size 2 becomes 0x34, 0x12. The size must be at
        // most 4, as shifting a 32-bit value by 32 or more is undefined.
        for (uint32_t i = 0; i < p.size; ++i)
            bytes[p.offset + i] = uint8_t(p.value >> (8 * i));
    }
    for (const auto& c : cuts)
        if (c.chunk == chunk && bytes.size() > c.keep)
            bytes.resize(c.keep);
    for (const auto& a : appends)
        if (a.first == chunk)
            PutBytes(&bytes, a.second);
    return bytes;
}

Bytes ModelFileWriter::Save(uint8_t type) const {
    MapWriter container;
    // Empties the chunk before Finish, so appends and patches can still put bytes into an emptied
    // string list. The geometry and skeleton chunks below are cleared after their hooks and end up
    // with no bytes at all.
    auto add = [&](uint32_t id, Bytes bytes) {
        for (uint32_t e : emptied)
            if (e == id)
                bytes.clear();
        container.Chunk(id, Finish(id, std::move(bytes)));
    };
    auto list = [&](uint32_t id, const std::vector<std::u16string>& strings) {
        if (!strings.empty())
            add(id, StringList(strings));
    };
    list(4005, texPaths);
    list(4013, amatPaths);
    list(4006, soundPaths);
    list(4008, sourcePaths);
    list(4014, spawnPaths);
    // GeometryChunk has already run Finish, so the result goes straight to the container; passing
    // it through add would append the extra bytes twice.
    if (geometry)
        container.Chunk(4000, [&] {
            Bytes b = GeometryChunk();
            for (uint32_t e : emptied)
                if (e == 4000)
                    b.clear();
            return b;
        }());
    if (skeleton)
        container.Chunk(4001, [&] {
            Bytes b = SkeletonChunk();
            for (uint32_t e : emptied)
                if (e == 4001)
                    b.clear();
            return b;
        }());
    // With the flag set and no cameras, the chunk holds just its version and a count of 0.
    if (camerasChunk || !cameras.empty())
        container.Chunk(4009, CamerasChunk());
    // These skip the hooks, even when a patch or cut names the same chunk number.
    for (const auto& c : chunks)
        container.Chunk(c.first, c.second);
    return container.Save(type);
}

bool ModelFileWriter::WriteFile(const std::string& path, uint8_t type) const {
    const Bytes bytes = Save(type);
    // Binary mode matters on Windows, where text mode would put a carriage return before each byte
    // of value 10.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may only fail to reach the disk at that point. A
    // failure leaves the partial file in place.
    return fclose(file) == 0 && ok;
}

}  // namespace Testing
