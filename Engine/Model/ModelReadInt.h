// What the model file readers share: a bounds-checked cursor over one chunk and the conversion of
// stored seconds into model time units.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ModelReadShared {

// Fields of a record at a byte offset, for records whose bounds were checked as a whole.
inline uint32_t Word(const uint8_t* p, size_t offset) {
    uint32_t v;
    memcpy(&v, p + offset, 4);
    return v;
}
inline float Float(const uint8_t* p, size_t offset) {
    float v;
    memcpy(&v, p + offset, 4);
    return v;
}
inline Vec3 Vector(const uint8_t* p, size_t offset) {
    Vec3 v;
    memcpy(&v, p + offset, 12);
    return v;
}

// Little-endian reads over one chunk; sizes are 64-bit so that no count product overflows.
struct Cursor {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos = 0;

    bool Has(uint64_t bytes) const { return bytes <= size - pos; }
    uint8_t U8(uint64_t at) const { return data[at]; }
    uint16_t U16(uint64_t at) const {
        uint16_t v;
        memcpy(&v, data + at, 2);
        return v;
    }
    uint32_t U32(uint64_t at) const {
        uint32_t v;
        memcpy(&v, data + at, 4);
        return v;
    }
    float F32(uint64_t at) const {
        float v;
        memcpy(&v, data + at, 4);
        return v;
    }
    // Copies the next bytes into out (when given) and moves on; false when they run past the end.
    bool Take(uint64_t bytes, TArray<uint8_t>* out) {
        if (!Has(bytes))
            return false;
        if (out && bytes) {
            // One block copy: an element-wise append is many times slower on vertex blocks.
            const uint32_t start = out->Count();
            out->SetCount(start + uint32_t(bytes));
            memcpy(out->Ptr() + start, data + pos, size_t(bytes));
        }
        pos += bytes;
        return true;
    }
};

// Seconds to model units (10 microseconds), truncated; false for a value that is not finite or
// does not fit a signed 32-bit count.
inline bool SecondsToUnits(float seconds, int32_t* units) {
    const double scaled = double(seconds) * 100000.0;
    if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0)
        return false;
    *units = int32_t(std::trunc(float(seconds * 100000.0f)));
    return true;
}

}  // namespace ModelReadShared
