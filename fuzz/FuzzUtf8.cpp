// UTF-8 text from files and the network decoded to wide text: whatever the bytes, the output
// stays within its buffer, is terminated, and holds only characters that encode back to the
// shortest well-formed form (decoding the re-encoded text changes nothing).
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace FuzzUtf8Local {

namespace {
void Check(bool condition) {
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    const char* src = reinterpret_cast<const char*>(data);
    uint32_t srcBytes = uint32_t(size);

    std::vector<char16_t> wide(size + 2, 0xFFFF);
    uint32_t dstChars = uint32_t(size + 1);
    uint32_t count = StrUtf8ToWideN(wide.data(), src, dstChars, srcBytes);
    Check(count < dstChars);
    Check(wide[count] == 0);
    Check(wide[size + 1] == 0xFFFF);
    for (uint32_t i = 0; i < count; ++i)
        Check(wide[i] != 0);

    // A smaller buffer gets a prefix of the same text.
    uint32_t smallChars = dstChars / 2 + 1;
    std::vector<char16_t> prefix(smallChars);
    uint32_t prefixCount = StrUtf8ToWideN(prefix.data(), src, smallChars, srcBytes);
    Check(prefixCount == std::min(count, smallChars - 1));
    Check(std::memcmp(prefix.data(), wide.data(), prefixCount * sizeof(char16_t)) == 0);

    uint32_t utf8Bytes = StrUtf8Bytes(wide.data(), 0xFFFFFFFF);
    std::vector<char> encoded(utf8Bytes);
    uint32_t encodedCount = StrWideToUtf8(encoded.data(), wide.data(), utf8Bytes);
    Check(encodedCount + 1 == utf8Bytes);
    Check(encodedCount <= size);  // nothing decoded is longer than its shortest form

    std::vector<char16_t> again(count + 1);
    Check(StrUtf8ToWide(again.data(), encoded.data(), count + 1) == count);
    Check(std::memcmp(again.data(), wide.data(), count * sizeof(char16_t)) == 0);
    return 0;
}

}  // namespace FuzzUtf8Local
