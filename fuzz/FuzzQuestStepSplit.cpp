// A quest's decoded steps text from any UTF-16 input through the step cut and the coded line each
// step becomes: never more than the bound of steps, every step inside the text, never empty, never
// starting or ending with a space, and each coded line a valid coded text.
#include "Base/Rtl/Array.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzQuestStepSplitLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    const size_t chars = size / 2;
    TArray<char16_t> text;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c;
        std::memcpy(&c, data + 2 * i, 2);
        text.Add(c);
    }
    text.Add(0);
    const uint32_t length = uint32_t(chars);
    TArray<QuestStep> steps;
    QuestStepSplit(text.Ptr(), length, &steps);
    FuzzCheck(steps.Count() <= QUEST_MAX_STEPS);
    for (uint32_t i = 0; i < steps.Count(); ++i) {
        const QuestStep& step = steps[i];
        FuzzCheck(step.length > 0);
        FuzzCheck(step.start + step.length <= length);
        FuzzCheck(text[step.start] != u' ' && text[step.start + step.length - 1] != u' ');
        for (uint32_t k = 0; k < step.length; ++k)
            FuzzCheck(text[step.start + k] != u'{');
        TArray<char16_t> coded;
        QuestStepEncode(text.Ptr(), step, &coded);
        FuzzCheck(coded.Count() > 1 && TextValidateCoded(coded.Ptr()));
        TextReleaseBuffers();
    }
    return 0;
}

}  // namespace FuzzQuestStepSplitLocal
