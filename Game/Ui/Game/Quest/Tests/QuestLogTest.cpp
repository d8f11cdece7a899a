// The quest log and the task tracker over the live character client, fed by the server's records
// through its receive rows.
#include "Game/Ui/Game/Quest/Quest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace questlogtest {

struct StepCase {
    const char16_t* text;
    std::vector<std::pair<std::u16string, bool>> steps;
};

TEST(QuestStepSplitTest, StepsRunFromTheirTagToTheNextBrace) {
    const StepCase cases[] = {
        {u"", {}},
        {u"no tags at all", {}},
        {u"{s}Go north", {{u"Go north", false}}},
        {u"{sc}Done{s}Open", {{u"Done", true}, {u"Open", false}}},
        {u"intro {s} one \n{sc}two", {{u"one", false}, {u"two", true}}},
        // Empty steps, and a brace that opens no tag, end a step and give nothing.
        {u"{s}{sc}  {s}x{b}y", {{u"x", false}}},
        {u"{s", {}},
        {u"{sc", {}},
        {u"{S}upper{sC}too", {}},
    };
    for (const StepCase& c : cases) {
        const std::u16string text = c.text;
        TArray<QuestStep> steps;
        QuestStepSplit(text.data(), uint32_t(text.size()), &steps);
        std::vector<std::pair<std::u16string, bool>> got;
        for (uint32_t i = 0; i < steps.Count(); ++i)
            got.push_back({text.substr(steps[i].start, steps[i].length), steps[i].completed});
        EXPECT_EQ(c.steps, got) << std::string(text.begin(), text.end());
    }
    std::u16string many;
    for (int i = 0; i < 100; ++i)
        many += u"{s}a";
    TArray<QuestStep> steps;
    QuestStepSplit(many.data(), uint32_t(many.size()), &steps);
    EXPECT_EQ(QUEST_MAX_STEPS, steps.Count());
}

}  // namespace questlogtest
