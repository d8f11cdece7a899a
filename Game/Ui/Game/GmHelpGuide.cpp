// The help guide's recent skills.
#include "Game/Ui/Game/GmHelpGuide.h"

#include <algorithm>

namespace {

uint32_t s_helpGuideRecent[HELP_GUIDE_RECENT_SKILLS];
uint32_t s_helpGuideRecentCount;

}  // namespace

void HelpGuideAddRecentSkill(uint32_t skillId) {
    if (!skillId)
        return;
    uint32_t* end = s_helpGuideRecent + s_helpGuideRecentCount;
    uint32_t* found = std::find(s_helpGuideRecent, end, skillId);
    if (found == end) {
        if (s_helpGuideRecentCount < HELP_GUIDE_RECENT_SKILLS)
            ++s_helpGuideRecentCount;
        found = s_helpGuideRecent + s_helpGuideRecentCount - 1;
    }
    std::move_backward(s_helpGuideRecent, found, found + 1);
    s_helpGuideRecent[0] = skillId;
}

uint32_t HelpGuideGetRecentSkills(uint32_t* out, uint32_t capacity) {
    const uint32_t n = std::min(capacity, s_helpGuideRecentCount);
    std::copy(s_helpGuideRecent, s_helpGuideRecent + n, out);
    return n;
}

void HelpGuideClearRecentSkills() {
    s_helpGuideRecentCount = 0;
}
