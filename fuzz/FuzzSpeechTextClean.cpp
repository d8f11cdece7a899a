// A speech bubble's text from any UTF-16 input through the cleaning: link groups, paragraph tags,
// the chat filter at a level and the short cut. The result is never longer than the input, stays
// terminated, and a short text never passes 31 characters.
#include "Base/Rtl/Array.h"
#include "Game/Ui/Game/AgentText/AgentText.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzSpeechTextCleanLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    const uint32_t level = data[0] & 3;
    const bool shortText = data[0] & 4;
    const size_t chars = (size - 1) / 2;
    TArray<char16_t> text;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c;
        std::memcpy(&c, data + 1 + 2 * i, 2);
        text.Add(c);
    }
    // The decoded text ends at its first terminator.
    text.Add(0);
    uint32_t length = 0;
    while (text[length])
        ++length;
    AtSpeechTextClean(&text, level, shortText);
    FuzzCheck(text.Count() >= 1 && text[text.Count() - 1] == 0);
    uint32_t after = 0;
    while (text[after])
        ++after;
    FuzzCheck(after + 1 == text.Count());
    FuzzCheck(after <= length || (shortText && after == 31));
    if (shortText)
        FuzzCheck(after <= 31);
    return 0;
}

}  // namespace FuzzSpeechTextCleanLocal
