/*
 * Decodes the compact number formats used by packed models: variable-length deltas, unit normals
 * and rotations, plus a running checksum. The functions do not call each other and share no state.
 * Both delta decoders move the caller's cursor only on success, while the normal and rotation
 * decoders fill their output even when they return false.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Model/ModelBloatInt.h"

#include <cmath>

// The first byte holds a continue bit, a subtract bit and 6 value bits; a second adds 7 bits and a
// third the last 3, 16 in all. With previous 200, bytes C5 02 mean subtract 5 + (2 << 6) = 133,
// giving 67. The result wraps at 16 bits.
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                uint16_t previous) {
    const uint8_t* p = *cursor;
    // Declared before the first goto, since C++ forbids jumping over an initialised declaration.
    // The level only tells the log message how far parsing got.
    int level = 0;
    uint32_t value = 0;
    bool subtract = false;
    if (p >= end)
        goto fail;
    subtract = (p[0] & 0x40) != 0;
    value = p[0] & 0x3F;
    if (p[0] & 0x80) {
        level = 1;
        if (p + 1 >= end)
            goto fail;
        value |= uint32_t(p[1] & 0x7F) << 6;
        if (p[1] & 0x80) {
            level = 2;
            if (p + 2 >= end)
                goto fail;
            level = 3;
            // Only three bits are left above the 13 already read, so a larger third byte is
            // malformed.
            if (p[2] & 0xF8)
                goto fail;
            value |= uint32_t(p[2]) << 13;
            p += 3;
        } else {
            p += 2;
        }
    } else {
        p += 1;
    }
    *out = uint16_t(subtract ? previous - value : previous + value);
    *cursor = p;
    return true;
fail:
    LogMsg(LOG_ERROR, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
    return false;
}

// Each value is stored as a correction to a straight-line prediction from the two before it. After
// 10 and 20 the prediction is 30, and a stored +2 gives 32. The output pointer advances per value,
// even if a later one fails.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                        uint32_t count) {
    const uint8_t* p = *cursor;
    uint32_t last = 0, beforeLast = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= end)
            return false;
        // This bit means add here, the reverse of its sense in ExpandSignedDeltaVLEToWord.
        const bool add = (p[0] & 0x40) != 0;
        uint32_t value = p[0] & 0x3F;
        bool more = (p[0] & 0x80) != 0;
        ++p;
        for (int level = 0; more; ++level) {
            if (p >= end) {
                LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
                return false;
            }
            if (level == 3) {
                // A fifth byte fills bits 27 to 31, so its top three bits must be clear. That also
                // rules out a further byte.
                if (p[0] & 0xE0) {
                    LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 4);
                    return false;
                }
                value |= uint32_t(p[0]) << 27;
                more = false;
            } else {
                value |= uint32_t(p[0] & 0x7F) << (6 + 7 * level);
                more = (p[0] & 0x80) != 0;
            }
            ++p;
        }
        const uint32_t predicted = 2 * last - beforeLast;
        const uint32_t next = add ? predicted + value : predicted - value;
        // The sequence may repeat a value but never fall, which also catches corrections that
        // wrapped below zero.
        if (next < last) {
            LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", next, last,
                   beforeLast, value);
            LogMsg(LOG_ERROR, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 5);
            return false;
        }
        beforeLast = last;
        last = next;
        *(*out)++ = next;
    }
    *cursor = p;
    return true;
}

// The first word maps 0..65535 to x in -1..1, and the low 15 bits of the second do the same for y.
// Its top bit is the sign of z, whose size follows from unit length.
bool MdlDecodeNormal(uint16_t a, uint16_t b, float out[3]) {
    const float x = float(a) * (2.0f / 65535.0f) - 1.0f;
    const float y = float(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    const float xy = x * x + y * y;
    // Clamped because rounding can push x and y just past unit length, and the root of a negative
    // number would be NaN.
    float z = std::sqrt(1.0f - (xy < 1.0f ? xy : 1.0f));
    if (b & 0x8000)
        z = -z;
    out[0] = x;
    out[1] = y;
    out[2] = z;
    // Fails only when x and y alone are clearly too long, as with both at 1, where their squares
    // sum to 2.
    return std::fabs(xy + z * z - 1.0f) < 0.14f;
}

bool MdlDecodeRotation(const uint16_t angles[3], float out[4]) {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        // Maps 0..65535 onto -pi..pi, so 32768 is very nearly no rotation.
        const float angle = float(angles[axis]) * 0.000095875264f - 3.1415927f;
        const float c = std::cos(angle), s = std::sin(angle);
        float r[3][3];
        if (axis == 0) {
            const float rx[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
            memcpy(r, rx, sizeof(r));
        } else if (axis == 1) {
            const float ry[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
            memcpy(r, ry, sizeof(r));
        } else {
            const float rz[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
            memcpy(r, rz, sizeof(r));
        }
        // The old matrix is read until the whole product is done, hence the temporary. Axes
        // multiply on the right in the order x, y, z, and changing that order changes the
        // rotation.
        float product[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                product[i][j] = m[i][0] * r[0][j] + m[i][1] * r[1][j] + m[i][2] * r[2][j];
        memcpy(m, product, sizeof(m));
    }
    float x, y, z, w;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // Each branch takes the root for a component that is large in its case, which keeps the
    // division well away from zero. The identity has trace 3, so r is 2, w is 1 and the rest are
    // 0.
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        const float q = 0.5f / r;
        w = r / 2;
        x = (m[1][2] - m[2][1]) * q;
        y = (m[2][0] - m[0][2]) * q;
        z = (m[0][1] - m[1][0]) * q;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float r = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        const float q = r != 0.0f ? 0.5f / r : 0.0f;
        x = r / 2;
        w = (m[1][2] - m[2][1]) * q;
        y = (m[1][0] + m[0][1]) * q;
        z = (m[2][0] + m[0][2]) * q;
    } else if (m[1][1] >= m[2][2]) {
        const float r = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
        const float q = r != 0.0f ? 0.5f / r : 0.0f;
        y = r / 2;
        w = (m[2][0] - m[0][2]) * q;
        z = (m[2][1] + m[1][2]) * q;
        x = (m[1][0] + m[0][1]) * q;
    } else {
        const float r = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        const float q = r != 0.0f ? 0.5f / r : 0.0f;
        z = r / 2;
        w = (m[0][1] - m[1][0]) * q;
        x = (m[2][0] + m[0][2]) * q;
        y = (m[2][1] + m[1][2]) * q;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
    return std::fabs(1.0f - (x * x + y * y + z * z + w * w)) <= 0.1f;
}

// The value shifts after each byte, so order matters. Empty input returns the starting constant.
uint32_t MdlChunkChecksum(const uint8_t* data, uint32_t bytes) {
    uint32_t v = 0xA20B56F5;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t c = data[i];
        v ^= c ^ (c << 2);
        v <<= 1;
    }
    return v;
}
