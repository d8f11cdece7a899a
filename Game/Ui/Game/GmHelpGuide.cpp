// The help context: the recent missions and skills, newest first.
#include "Game/Ui/Game/GmHelpGuide.h"

#include "Base/Os/Assert.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr uint32_t HELP_MISSIONS = 883;
constexpr uint32_t HELP_SKILLS = 3436;

struct HelpGuideContext {
    HelpGuideMission missions[HELP_GUIDE_RECENT_MISSIONS];
    uint32_t missionCount;
    uint32_t skills[HELP_GUIDE_RECENT_SKILLS];
    uint32_t skillCount;
};

HelpGuideContext s_helpGuideContext;
bool s_helpGuideContextExists;

// Moves the matching entry (or a new one, dropping the last when full) to the front; false when it
// already was the front entry.
template <typename T, typename Same>
bool HelpGuideMoveToFront(T* list, uint32_t* count, uint32_t limit, const T& entry, Same same) {
    if (*count && same(list[0], entry))
        return false;
    T* end = list + *count;
    T* found = std::find_if(list, end, [&](const T& e) { return same(e, entry); });
    if (found == end) {
        if (*count < limit)
            ++*count;
        found = list + *count - 1;
    }
    std::move_backward(list, found, found + 1);
    list[0] = entry;
    return true;
}

}  // namespace

void HelpGuideContextCreate() {
    ASSERT(!s_helpGuideContextExists);
    s_helpGuideContext = {};
    s_helpGuideContextExists = true;
}

void HelpGuideContextReset() {
    ASSERT(s_helpGuideContextExists);
    s_helpGuideContext = {};
}

void HelpGuideContextDestroy() {
    ASSERT(s_helpGuideContextExists);
    s_helpGuideContext = {};
    s_helpGuideContextExists = false;
}

bool HelpGuideContextExists() {
    return s_helpGuideContextExists;
}

// The map comes from the server: an id or kind out of range is not remembered.
void HelpGuideAddRecentMission(uint32_t mapId, uint32_t mapKind) {
    if (!s_helpGuideContextExists || mapId >= HELP_MISSIONS || mapKind > 1)
        return;
    HelpGuideContext& c = s_helpGuideContext;
    if (HelpGuideMoveToFront(c.missions, &c.missionCount, HELP_GUIDE_RECENT_MISSIONS, {mapId, mapKind},
                             [](const HelpGuideMission& a, const HelpGuideMission& b) {
                                 return a.mapId == b.mapId && a.mapKind == b.mapKind;
                             }))
        FrameBroadcastMsg(UI_MSG_HELP_RECENT_MISSIONS_CHANGED, nullptr, nullptr);
}

// The damage monitor feeds skills from whatever the server reports; outside a game interface
// (no context) there is no list to keep them in.
void HelpGuideAddRecentSkill(uint32_t skillId) {
    if (!s_helpGuideContextExists || !skillId || skillId >= HELP_SKILLS)
        return;
    HelpGuideContext& c = s_helpGuideContext;
    if (HelpGuideMoveToFront(c.skills, &c.skillCount, HELP_GUIDE_RECENT_SKILLS, skillId,
                             [](uint32_t a, uint32_t b) { return a == b; }))
        FrameBroadcastMsg(UI_MSG_HELP_RECENT_SKILLS_CHANGED, nullptr, nullptr);
}

uint32_t HelpGuideGetRecentSkills(uint32_t* out, uint32_t capacity) {
    const uint32_t n = std::min(capacity, s_helpGuideContext.skillCount);
    std::copy(s_helpGuideContext.skills, s_helpGuideContext.skills + n, out);
    return n;
}

uint32_t HelpGuideGetRecentMissions(HelpGuideMission* out, uint32_t capacity) {
    const uint32_t n = std::min(capacity, s_helpGuideContext.missionCount);
    std::copy(s_helpGuideContext.missions, s_helpGuideContext.missions + n, out);
    return n;
}
