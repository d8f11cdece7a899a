// The UTF-8 rules shared by the conversion functions and the formatter (internal to Base/Rtl).
#pragma once

#include <cstdint>

namespace StrUtf8 {

// Bytes of one wide unit; each unit is encoded by itself.
inline uint32_t EncodedLength(char16_t ch) {
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

// Writes the 1 to 3 bytes of ch to out and returns how many.
inline uint32_t Encode(char16_t ch, char* out) {
    if (ch < 0x80) {
        out[0] = char(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = char(0xC0 | (ch >> 6));
        out[1] = char(0x80 | (ch & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (ch >> 12));
    out[1] = char(0x80 | ((ch >> 6) & 0x3F));
    out[2] = char(0x80 | (ch & 0x3F));
    return 3;
}

// Decodes at most srcBytes of src (a zero byte ends it too, also inside a sequence), calling
// emit(unit) for each character until emit returns false. Stray continuation bytes and leads of
// four bytes or more produce nothing; so does a sequence broken by a non-continuation byte (which
// it consumes) and an overlong form, as that would let a filtered character (a slash, a
// terminator) slip through under another spelling.
template <class Emit>
void Decode(const char* src, uint32_t srcBytes, Emit&& emit) {
    const auto* in = reinterpret_cast<const uint8_t*>(src);
    uint32_t pos = 0;
    while (pos < srcBytes && in[pos]) {
        uint32_t lead = in[pos++];
        uint32_t value;
        uint32_t follow;
        uint32_t smallest;
        if (lead < 0x80) {
            value = lead;
            follow = 0;
            smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1F;
            follow = 1;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0F;
            follow = 2;
            smallest = 0x800;
        } else {
            continue;
        }
        bool wellFormed = true;
        for (uint32_t i = 0; i < follow; ++i) {
            if (pos >= srcBytes || !in[pos])
                return;
            uint32_t next = in[pos++];
            if ((next & 0xC0) == 0x80)
                value = (value << 6) | (next & 0x3F);
            else
                wellFormed = false;
        }
        if (wellFormed && value >= smallest && !emit(char16_t(value)))
            return;
    }
}

}  // namespace StrUtf8
