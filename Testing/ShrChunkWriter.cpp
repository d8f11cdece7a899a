/*
 * Serialises the chunk description field by field into one flat byte buffer: header, chain
 * records, then an optional end record.
 */
#include "Testing/ShrChunkWriter.h"

namespace Testing {

Bytes ShrChunkWriter::Save() const {
    Bytes out;
    PutU32(&out, signature);
    PutU32(&out, version);
    // An override changes the number alone: with chainCount 5 and two chains, 5 is written and two
    // records follow.
    PutU32(&out, chainCount ? *chainCount : uint32_t(chains.size()));
    for (const ShrChainFixture& c : chains) {
        PutU32(&out, c.flags);
        PutF32(&out, c.height);
        PutF32(&out, c.opacity);
        PutF32(&out, c.waveRate);
        PutU32(&out, c.pointCount ? *c.pointCount : uint32_t(c.points.size()));
        for (const std::array<float, 2>& p : c.points) {
            PutF32(&out, p[0]);
            PutF32(&out, p[1]);
        }
        PutU32(&out, c.texture);
    }
    if (writeEnd) {
        PutU8(&out, endTag);
        PutU32(&out, endBytes);
        out.resize(out.size() + endBytes, 0);
    }
    return out;
}

}  // namespace Testing
