/*
 * Serialises environment chunks: the row functions turn one row's fields into bytes, and Save
 * strings the tables' rows together with the global record, locals, tags and polygons. Rows are
 * copied as they are, without a look at their length, so a sky row has to be made with the same
 * minor as the writer's. OneRowEach gives a small filled chunk that a test can then change.
 */
#include "Testing/EnvChunkWriter.h"

namespace Testing {

namespace {
// The cast keeps the bit pattern, so -1 is stored as 0xffffffff.
void PutI32(Bytes* out, int32_t v) {
    PutU32(out, uint32_t(v));
}
void PutBgr(Bytes* out, std::array<uint8_t, 3> c) {
    out->insert(out->end(), c.begin(), c.end());
}
}  // namespace

Bytes EnvCloudRow(uint8_t opacity, uint8_t alphaFade, uint32_t height, uint8_t scale, uint8_t speed,
                  uint16_t texture) {
    Bytes b{opacity, alphaFade};
    PutU32(&b, height);
    PutU8(&b, scale);
    PutU8(&b, speed);
    PutU16(&b, texture);
    return b;
}
Bytes EnvPostProcRow(uint8_t intensity, uint8_t saturation, uint8_t tintAmount, std::array<uint8_t, 3> tint) {
    Bytes b{intensity, saturation, tintAmount};
    PutBgr(&b, tint);
    return b;
}
Bytes EnvFogRow(std::array<uint8_t, 3> color, uint32_t start, uint32_t end, int32_t hazeStart,
                int32_t hazeEnd) {
    Bytes b;
    PutBgr(&b, color);
    PutU32(&b, start);
    PutU32(&b, end);
    PutI32(&b, hazeStart);
    PutI32(&b, hazeEnd);
    return b;
}
Bytes EnvLightRow(std::array<uint8_t, 3> dual, uint8_t dualIntensity, std::array<uint8_t, 3> sun,
                  uint8_t sunIntensity) {
    Bytes b;
    PutBgr(&b, dual);
    PutU8(&b, dualIntensity);
    PutBgr(&b, sun);
    PutU8(&b, sunIntensity);
    return b;
}
Bytes EnvExtraRow(uint16_t name) {
    Bytes b;
    PutU16(&b, name);
    return b;
}
Bytes EnvSkyRow(uint32_t minor, uint8_t innerDomeScale, std::array<uint16_t, 4> textures, uint8_t hazeHeight,
                uint16_t rotate1, uint16_t rotate2, uint8_t sunSpriteSize, uint8_t hazeOffset) {
    Bytes b{innerDomeScale};
    for (uint16_t t : textures)
        PutU16(&b, t);
    PutU8(&b, hazeHeight);
    PutU16(&b, rotate1);
    PutU16(&b, rotate2);
    PutU8(&b, sunSpriteSize);
    // With minor 0, a hazeOffset the caller passed is dropped.
    if (minor >= 1)
        PutU8(&b, hazeOffset);
    return b;
}
Bytes EnvWaterRow(uint8_t mode, uint8_t flags, float level, std::array<float, 9> values, uint32_t color0,
                  uint32_t color1, uint16_t texture0, uint16_t texture1) {
    // Three zero bytes lie between the flags and the level.
    Bytes b{mode, flags, 0, 0, 0};
    PutF32(&b, level);
    for (float v : values)
        PutF32(&b, v);
    PutU32(&b, color0);
    PutU32(&b, color1);
    PutU16(&b, texture0);
    PutU16(&b, texture1);
    return b;
}
Bytes EnvWindRow(uint8_t azimuth, uint8_t elevation, uint8_t gust, uint8_t speed) {
    return Bytes{azimuth, elevation, gust, speed};
}

EnvChunkWriter EnvChunkWriter::OneRowEach(uint32_t minor) {
    EnvChunkWriter w;
    w.minor = minor;
    w.tables[0] = {EnvCloudRow(0, 0, 0, 0, 0)};
    w.tables[1] = {EnvPostProcRow(0, 0, 0, {0, 0, 0})};
    w.tables[2] = {EnvFogRow({0, 0, 0}, 0, 0, 0, 0)};
    w.tables[3] = {EnvLightRow({0, 0, 0}, 0, {0, 0, 0}, 0)};
    w.tables[4] = {EnvExtraRow(ENV_NO_NAME)};
    // The row's length depends on minor, hence the same value that went into w.minor.
    w.tables[5] = {EnvSkyRow(minor, 0, {ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME, ENV_NO_NAME}, 0, 0, 0, 0)};
    w.tables[6] = {EnvWaterRow(0, 0, 0, {}, 0, 0)};
    w.tables[7] = {EnvWindRow(0, 0, 0, 0)};
    return w;
}

Bytes EnvChunkWriter::Save() const {
    Bytes b;
    PutU32(&b, signature);
    // The low half holds 16 and the high half minor: minor 1 gives 0x00010010.
    PutU32(&b, 16u | minor << 16);
    for (uint8_t t = 0; t < 8; ++t) {
        PutU8(&b, t);
        // The count is cut to 16 bits while every row is written, so the two agree up to 65535
        // rows.
        PutU16(&b, uint16_t(tables[t].size()));
        for (const Bytes& row : tables[t])
            b.insert(b.end(), row.begin(), row.end());
    }
    // The later sections open with their number too, as the tables do with 0 to 7.
    PutU8(&b, 8);
    for (uint16_t g : global)
        PutU16(&b, g);
    PutU8(&b, sunAngle);
    PutU8(&b, 9);
    PutU16(&b, uint16_t(locals.size()));
    for (const Local& l : locals) {
        for (uint16_t g : l.groups)
            PutU16(&b, g);
        PutI32(&b, l.x);
        PutI32(&b, l.y);
        PutU32(&b, l.inner);
        PutU32(&b, l.outer);
    }
    PutU8(&b, 11);
    PutU16(&b, uint16_t(tags.size()));
    for (const Tag& t : tags) {
        PutU16(&b, t.tag);
        PutU16(&b, t.record);
        PutU8(&b, t.flags);
    }
    // With the flag off the section is left out whole, whatever polygons holds; with it on, an
    // empty list still writes the number and a zero count.
    if (writePolygons) {
        PutU8(&b, 12);
        PutU16(&b, uint16_t(polygons.size()));
        for (const Polygon& p : polygons) {
            // The point count takes one byte, so it matches the points written up to 255 of them.
            PutU8(&b, uint8_t(p.points.size()));
            PutU16(&b, p.record);
            for (const auto& pt : p.points) {
                PutF32(&b, pt[0]);
                PutF32(&b, pt[1]);
            }
        }
    }
    PutU8(&b, 255);
    return b;
}

// Names a and b give a 0 b 0 0, and no names at all give a single 0. An empty name among the
// others looks the same as the end of the list.
std::u16string EnvNameList(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& n : names) {
        list += n;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

}  // namespace Testing
