/*
 * Serialises in-memory zone tables into one of two chunk layouts, which share helpers for the
 * layer arrays, textures, vertices and end marker. The bloated layout puts a tag and a byte count
 * before every section and fills the count in once the body is written; the stripped layout uses
 * bare tags for definitions and zones, keeps definition names inline and has no coverage section.
 * Tables are written as given, without cross-checks, so a test can describe a chunk whose parts
 * disagree.
 */
#include "Testing/ZnChunkWriter.h"

namespace Testing {

namespace {

// Layers with 2 and 3 names give 5. An override of 0 is still an override and is written as 0.
uint32_t SumVariants(const ZnChunkWriter::Def& def) {
    if (def.variantTotal >= 0)
        return uint32_t(def.variantTotal);
    uint32_t sum = 0;
    for (const auto& layer : def.layers)
        sum += uint32_t(layer.names.size());
    return sum;
}

// Writes one field for all layers before the next field: radii 20 and 30 stand side by side, ahead
// of both clearances. The name counts come before the per-variant runs, which have no separators
// of their own.
void PutArrays(Bytes* out, const ZnChunkWriter::Def& def) {
    for (const auto& l : def.layers)
        PutU32(out, l.fadeClass);
    for (const auto& l : def.layers)
        PutF32(out, l.radius);
    for (const auto& l : def.layers)
        PutF32(out, l.clearance);
    for (const auto& l : def.layers)
        PutF32(out, l.density);
    for (const auto& l : def.layers)
        PutF32(out, l.scale);
    for (const auto& l : def.layers)
        PutU8(out, l.pattern);
    for (const auto& l : def.layers)
        PutU32(out, uint32_t(l.names.size()));
    // The name list sets how many entries a layer gets. A shorter cumulative list is filled up
    // with 1, a shorter flag list with 0, and surplus entries are dropped.
    for (const auto& l : def.layers)
        for (size_t v = 0; v < l.names.size(); ++v)
            PutF32(out, v < l.cumulative.size() ? l.cumulative[v] : 1.0f);
    for (const auto& l : def.layers)
        for (size_t v = 0; v < l.names.size(); ++v)
            PutU32(out, v < l.flags.size() ? l.flags[v] : 0);
}

// A bloated head: the tag and the body's byte count, patched by End.
size_t Begin(Bytes* out, uint8_t tag) {
    PutU8(out, tag);
    // An offset, not a pointer, because the buffer can reallocate while the body is appended.
    const size_t at = out->size();
    PutU32(out, 0);
    return at;
}
void End(Bytes* out, size_t at) {
    // Neither the tag nor the count itself is counted: with the count at offset 1 and 12 bytes in
    // the buffer, the body is 12 - 1 - 4 = 7.
    const uint32_t bytes = uint32_t(out->size() - at - 4);
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = uint8_t(bytes >> (8 * i));
}

// The count is a single byte, so it can express at most 255 textures.
void PutTextures(Bytes* out, const std::vector<ZnChunkWriter::Texture>& textures) {
    const size_t at = Begin(out, 2);
    PutU8(out, uint8_t(textures.size()));
    for (const auto& t : textures)
        PutU32(out, t.nameIndex);
    // Two size classes share a byte, the earlier one in the low half: 3 and 5 give 0x53. With an
    // odd number of textures the last high half is 0.
    for (size_t i = 0; i < textures.size(); i += 2)
        PutU8(out, uint8_t((textures[i].sizeClass & 15) |
                           (i + 1 < textures.size() ? (textures[i + 1].sizeClass & 15) << 4 : 0)));
    End(out, at);
}

void PutVertices(Bytes* out, const ZnChunkWriter::Zone& z) {
    PutU32(out, uint32_t(z.vertices.size()));
    for (const auto& v : z.vertices) {
        PutF32(out, v[0]);
        PutF32(out, v[1]);
    }
}

// Tag 255 with an empty body, five bytes in all.
void PutEnd(Bytes* out) {
    End(out, Begin(out, 255));
}

}  // namespace

Bytes ZnChunkWriter::SaveBloated() const {
    Bytes out;
    PutU32(&out, magic);
    PutU32(&out, version);
    size_t at = Begin(&out, 1);
    PutU32(&out, uint32_t(defs.size()));
    for (const Def& def : defs) {
        PutU32(&out, def.id);
        PutU32(&out, uint32_t(def.layers.size()));
        PutU32(&out, SumVariants(def));
        PutArrays(&out, def);
    }
    End(&out, at);
    PutTextures(&out, textures);
    at = Begin(&out, 3);
    PutU32(&out, uint32_t(zones.size()));
    for (const Zone& z : zones) {
        PutU32(&out, z.defId);
        PutU8(&out, z.seed);
        PutF32(&out, z.altitude);
        PutVertices(&out, z);
        PutU32(&out, z.coverageOffset);
        for (int32_t v : z.coverageRect)
            PutU32(&out, uint32_t(v));
    }
    End(&out, at);
    at = Begin(&out, 4);
    // Raw bytes with no count of their own; only the section head gives their length.
    out.insert(out.end(), coverage.begin(), coverage.end());
    End(&out, at);
    PutEnd(&out);
    return out;
}

Bytes ZnChunkWriter::SaveStripped() const {
    Bytes out;
    PutU32(&out, magic);
    PutU8(&out, uint8_t(version));
    PutU8(&out, 1);
    PutU32(&out, uint32_t(defs.size()));
    for (const Def& def : defs) {
        PutU32(&out, def.id);
        PutText(&out, def.name);
        PutU32(&out, uint32_t(def.layers.size()));
        PutU32(&out, SumVariants(def));
        PutArrays(&out, def);
    }
    // This section keeps its byte count here too, unlike the two around it.
    PutTextures(&out, textures);
    PutU8(&out, 3);
    PutU32(&out, uint32_t(zones.size()));
    for (const Zone& z : zones) {
        PutU32(&out, z.defId);
        PutU8(&out, z.seed);
        PutU16(&out, z.altitudeCode);
        PutVertices(&out, z);
    }
    PutEnd(&out);
    return out;
}

std::u16string ZnChunkWriter::Dependencies() const {
    std::u16string out;
    for (const Def& def : defs)
        for (const Layer& layer : def.layers)
            for (const std::u16string& name : layer.names) {
                out += name;
                out.push_back(0);
            }
    out.push_back(0);
    return out;
}

// Four variants get cumulative values 0.25, 0.5, 0.75 and 1. The digit in the name wraps after
// ten, so variant 10 repeats the name of variant 0. A count of 0 gives empty lists.
ZnChunkWriter::Layer ZnChunkWriter::MakeLayer(float radius, uint32_t count, const std::u16string& prefix) {
    Layer layer;
    layer.radius = radius;
    for (uint32_t i = 0; i < count; ++i) {
        layer.names.push_back(prefix + std::u16string(1, char16_t(u'0' + i % 10)) + u".mdl");
        layer.cumulative.push_back(float(i + 1) / float(count));
        layer.flags.push_back(0);
    }
    return layer;
}

}  // namespace Testing
