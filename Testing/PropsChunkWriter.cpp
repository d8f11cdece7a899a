/*
 * Serialises props fixtures into a bloated or a stripped chunk, and outline points into a
 * collision file. Both chunk forms begin with the magic and a version byte and end with the blocks
 * Records writes; between them the bloated form takes props, points, owners and portals, and the
 * stripped form just the stripped list. Values go out as the fixture holds them, without checking
 * indices or counts.
 */
#include "Testing/PropsChunkWriter.h"

#include "Base/Services/Riff.h"

#include <cstring>

namespace Testing {

namespace {

// A sub-chunk head: the tag alone when stripped, else the tag and the payload's byte count.
void Head(Bytes* out, bool stripped, uint8_t tag, const Bytes& payload) {
    PutU8(out, tag);
    if (!stripped)
        PutU32(out, uint32_t(payload.size()));
    out->insert(out->end(), payload.begin(), payload.end());
}

// The keys block is written even when it is empty, while the textures and the end tag depend on
// their switches, so a test can produce a chunk without them.
void Records(Bytes* out, bool stripped, const PropsChunkWriter& w) {
    Bytes keys;
    PutU16(&keys, uint16_t(w.keys.size()));
    for (const auto& k : w.keys) {
        PutU16(&keys, k[0]);
        PutU16(&keys, k[1]);
    }
    Head(out, stripped, 4, keys);
    if (w.writeTextures) {
        Bytes textures;
        PutU8(&textures, 0);
        PutU16(&textures, uint16_t(w.textures.size()));
        for (const auto& t : w.textures) {
            PutU16(&textures, t[0]);
            PutU16(&textures, t[1]);
        }
        Head(out, stripped, 6, textures);
    }
    if (w.writeEnd)
        Head(out, stripped, 255, {});
}

}  // namespace

Bytes PropsChunkWriter::SaveBloated() const {
    Bytes out;
    PutU32(&out, magic);
    PutU8(&out, version);
    Bytes p;
    PutU16(&p, uint16_t(props.size()));
    // A prop takes 2 + 36 + 4 + 4 + 1 + 1 = 48 bytes and 8 more for each footprint point. The
    // footprint count is one byte, so a prop can have at most 255 points.
    for (const PropsBloatedProp& r : props) {
        PutU16(&p, r.name);
        for (const auto* v : {&r.position, &r.up, &r.forward})
            for (float f : *v)
                PutF32(&p, f);
        PutF32(&p, r.scale);
        PutF32(&p, r.radius);
        PutU8(&p, r.flags);
        PutU8(&p, uint8_t(r.footprint.size()));
        for (const auto& f : r.footprint) {
            PutF32(&p, f[0]);
            PutF32(&p, f[1]);
        }
    }
    Head(&out, false, 0, p);
    Bytes c;
    PutU32(&c, uint32_t(points.size()));
    for (const PropsPointRecord& r : points) {
        PutF32(&c, r.x);
        PutF32(&c, r.y);
        PutF32(&c, r.z);
        PutU32(&c, r.obstacle);
        PutU32(&c, r.flags);
        PutU16(&c, r.portal);
        PutU16(&c, r.farSide);
    }
    Head(&out, false, 1, c);
    Bytes o;
    PutU32(&o, uint32_t(owners.size()));
    for (uint16_t v : owners)
        PutU16(&o, v);
    Head(&out, false, 2, o);
    Bytes q;
    PutU32(&q, uint32_t(portals.size()));
    for (const auto& v : portals) {
        PutF32(&q, v[0]);
        PutF32(&q, v[1]);
    }
    Head(&out, false, 3, q);
    Records(&out, false, *this);
    return out;
}

Bytes PropsChunkWriter::SaveStripped() const {
    Bytes out;
    PutU32(&out, magic);
    PutU8(&out, version);
    // Tag 0 is written by hand, since no size follows it and the props can go straight to the
    // output. A stripped prop takes 20 bytes and 4 more for each footprint point.
    PutU8(&out, 0);
    PutU16(&out, uint16_t(stripped.size()));
    for (const PropsStrippedProp& r : stripped) {
        PutU16(&out, r.name);
        for (float f : r.position)
            PutF32(&out, f);
        for (uint8_t b : {r.a, r.d, r.g, r.scale, r.flags, uint8_t(r.footprint.size())})
            PutU8(&out, b);
        for (const auto& f : r.footprint) {
            // The cast keeps the bits of a negative coordinate: -1 is written as 0xFFFF.
            PutU16(&out, uint16_t(f[0]));
            PutU16(&out, uint16_t(f[1]));
        }
    }
    Records(&out, true, *this);
    return out;
}

Bytes PropsCollisionFile(const std::vector<PropsOutlineFixture>& outline,
                         const std::vector<std::array<float, 4>>& records) {
    HRiff riff = RiffCreate(2);
    Bytes a;
    PutU32(&a, 2);
    PutU32(&a, uint32_t(outline.size()));
    for (const PropsOutlineFixture& p : outline) {
        for (uint8_t b : {p.obstacle, p.flags, p.portal, p.farSide})
            PutU8(&a, b);
        PutF32(&a, p.x);
        PutF32(&a, p.y);
        PutF32(&a, p.z);
    }
    Bytes b;
    PutU32(&b, 1);
    PutU32(&b, uint32_t(records.size()));
    for (const auto& r : records) {
        // The kind travels as a float beside its three values and is cut to a whole number here,
        // so it must not be negative.
        uint32_t kind = uint32_t(r[0]);
        PutU32(&b, kind);
        PutF32(&b, r[1]);
        PutF32(&b, r[2]);
        PutF32(&b, r[3]);
    }
    for (const auto& [id, bytes] : {std::pair<uint32_t, const Bytes*>{4004, &a}, {4007, &b}}) {
        // The payload has to be appended between the begin and end calls for the same id.
        TArray<uint8_t>* chunk = RiffChunkWriteBegin(riff, id);
        chunk->Append(bytes->data(), uint32_t(bytes->size()));
        RiffChunkWriteEnd(riff, id);
    }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return Bytes(saved.begin(), saved.end());
}

}  // namespace Testing
