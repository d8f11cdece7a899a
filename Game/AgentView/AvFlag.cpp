// The ground flags: one marker model a flag number, placed on the ground where the player put it,
// until cleared, placed again or faded out.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvTrigger.h"

#include <limits>

namespace {

constexpr uint32_t kFlagModels[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};

TArray<IAgentView::CGhost*> s_flagGhostArray;

// A flag's ghost starts to fade out: the flag is no longer placed.
void AvFlagGhostEnding(IAgentView::CGhost* ghost) {
    for (uint32_t i = 0; i < s_flagGhostArray.Count(); ++i) {
        if (s_flagGhostArray[i] == ghost) {
            s_flagGhostArray[i] = nullptr;
            return;
        }
    }
    LogMsg(LOG_ERROR, "A flag's ghost ended that no flag holds");
}

void AvFlagRemove(uint32_t flag) {
    if (flag >= s_flagGhostArray.Count() || !s_flagGhostArray[flag])
        return;
    IAgentView::CGhost* ghost = s_flagGhostArray[flag];
    s_flagGhostArray[flag] = nullptr;
    // Its fade-out no longer names a flag.
    ghost->destroyStart = nullptr;
    AvGhostDestroy(ghost);
}

}  // namespace

void AvFlagSet(uint32_t flag, const AgentPosition& point) {
    if (flag >= AV_FLAGS) {
        LogMsg(LOG_ERROR, "AvFlagSet: flag %u refused: there are %u", flag, AV_FLAGS);
        return;
    }
    AvFlagRemove(flag);
    if (!AvManagerIsEnabled())
        return;
    while (s_flagGhostArray.Count() <= flag)
        s_flagGhostArray.Add(nullptr);
    const PathPoint at = {point.x, point.y, point.plane, nullptr};
    // A flag the server confirms before a map is loaded stands on the ground plane.
    const Vec3 position = {point.x, point.y, MapIsCreated() ? MapGetAltitude(at, 1) : 0.0f};
    char16_t path[3];
    MakeArchiveFilePath(kFlagModels[flag], path);
    IAgentView::CGhost* ghost =
        AvGhostCreateFromFile(path, 0, std::numeric_limits<float>::infinity(), position, GHOST_FLAG_NO_WAIT);
    if (!ghost) {
        LogMsg(LOG_ERROR, "AvFlagSet: flag %u has no model", flag);
        return;
    }
    ghost->destroyStart = AvFlagGhostEnding;
    s_flagGhostArray[flag] = ghost;
}

void AvFlagClear(uint32_t flag) {
    AvFlagRemove(flag);
}

bool AvFlagIsPlaced(uint32_t flag) {
    return flag < s_flagGhostArray.Count() && s_flagGhostArray[flag] != nullptr;
}

void AvFlagShutdown() {
    s_flagGhostArray.Destroy();
}
