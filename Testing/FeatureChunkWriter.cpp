/*
 * Builds cube-map and occluder chunks in memory from plain fixture structs. Both Save methods
 * write the same frame: signature, version, one tag, a count, the records and, unless writeEnd is
 * off, the end tag.
 */
#include "Testing/FeatureChunkWriter.h"

namespace Testing {

Bytes CubeMapChunkWriter::Save() const {
    Bytes out;
    PutU32(&out, signature);
    PutU32(&out, version);
    PutU8(&out, samplesTag);
    // Without an override the size is cut to 16 bits, so 65537 samples are written with a count of
    // 1 though all their records follow.
    PutU16(&out, sampleCount ? *sampleCount : uint16_t(samples.size()));
    for (const CubeMapSampleFixture& s : samples) {
        PutU32(&out, s.dataBytes ? *s.dataBytes : uint32_t(s.image.size()));
        PutF32(&out, s.x);
        PutF32(&out, s.y);
        PutF32(&out, s.z);
        PutU32(&out, s.flags);
        out.insert(out.end(), s.image.begin(), s.image.end());
    }
    if (writeEnd)
        PutU8(&out, endTag);
    return out;
}

Bytes OccludersChunkWriter::Save() const {
    Bytes out;
    PutU32(&out, signature);
    PutU32(&out, version);
    PutU8(&out, occludersTag);
    PutU16(&out, occluderCount ? *occluderCount : uint16_t(occluders.size()));
    for (const OccluderFixture& o : occluders) {
        // The count has one byte: 256 points give 0.
        PutU8(&out, o.pointCount ? *o.pointCount : uint8_t(o.points.size()));
        PutU32(&out, o.value);
        for (const std::array<float, 3>& p : o.points)
            for (float v : p)
                PutF32(&out, v);
    }
    if (writeEnd)
        PutU8(&out, endTag);
    return out;
}

OccluderFixture OccluderQuad(float x, float y, float h, uint32_t value) {
    OccluderFixture o;
    o.value = value;
    o.points = {{x - h, y - h, 0}, {x + h, y - h, 0}, {x + h, y + h, 0}, {x - h, y + h, 0}};
    return o;
}

}  // namespace Testing
