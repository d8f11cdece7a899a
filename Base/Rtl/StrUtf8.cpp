// UTF-8 conversion of wide text.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrUtf8Codec.h"

namespace {

// Converts between wide text and UTF-8 in caller-supplied buffers, leaving the byte rules to
// StrUtf8. Both directions stop at a whole character when room runs out, terminate the output and
// return its length without the terminator.
uint32_t DecodeInto(char16_t* dst, const char* src, uint32_t dstChars, uint32_t srcBytes) {
    if (!dstChars)
        return 0;
    ASSERT(dst);
    ASSERT(src);
    uint32_t written = 0;
    // The callback stores before it checks for room, so a single slot must skip decoding.
    if (dstChars > 1) {
        StrUtf8::Decode(src, srcBytes, [&](char16_t ch) {
            dst[written++] = ch;
            return written + 1 < dstChars;
        });
    }
    dst[written] = 0;
    return written;
}

}  // namespace

uint32_t StrWideToUtf8(char* dst, const char16_t* src, uint32_t dstBytes) {
    if (!dstBytes)
        return 0;
    ASSERT(dst);
    ASSERT(src);
    uint32_t written = 0;
    // Strictly less, which leaves a byte for the terminator.
    for (; *src && written + StrUtf8::EncodedLength(*src) < dstBytes; ++src)
        written += StrUtf8::Encode(*src, dst + written);
    dst[written] = 0;
    return written;
}

uint32_t StrUtf8Bytes(const char16_t* src, uint32_t maxChars) {
    ASSERT(src);
    // Starts at 1 for the terminator.
    uint32_t bytes = 1;
    for (uint32_t i = 0; i < maxChars && src[i]; ++i)
        bytes += StrUtf8::EncodedLength(src[i]);
    return bytes;
}

uint32_t StrUtf8ToWide(char16_t* dst, const char* src, uint32_t dstChars) {
    return DecodeInto(dst, src, dstChars, 0xFFFFFFFF);
}

uint32_t StrUtf8ToWideN(char16_t* dst, const char* src, uint32_t dstChars, uint32_t srcBytes) {
    return DecodeInto(dst, src, dstChars, srcBytes);
}
