// Core actions. Agents can vanish with any server message, so every entry point checks the agent's
// view first and treats a missing one as "nothing to do".
#include "Game/Ui/Game/GmCoreAction.h"

#include "Game/AgentView/AvCharApi.h"

#include "Base/Os/Assert.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/UiMsg.h"

namespace GmCoreActionDetail {

constexpr uint32_t DATA_FLAG_CAN_ATTACK = 1u << 25;
constexpr uint32_t RECORD_FLAG_OUTPOST_ACTION = 1u << 4;
// The order in which the menu offers world actions after the agent's own.
constexpr uint32_t kDisplayOrder[] = {GM_WORLD_ACTION_ATTACK, GM_WORLD_ACTION_PICK_UP,
                                      GM_WORLD_ACTION_GADGET, GM_WORLD_ACTION_TALK,
                                      GM_WORLD_ACTION_2,      GM_WORLD_ACTION_PLAYER};

// The type test comes first, so gadgets and items answer null, and the cast answers null for an
// object that is no CChar. Callers must test the result.
const IAgentView::CChar* CharView(AgentId agent) {
    if (AvGetType(agent) != AV_VIEW_CHAR)
        return nullptr;
    return dynamic_cast<const IAgentView::CChar*>(ManagerFindAgent(agent));
}

bool RecordFlagBit4(AgentId agent) {
    const IAgentView::CChar* view = CharView(agent);
    return view && (view->RecordFlags() & RECORD_FLAG_OUTPOST_ACTION) != 0;
}

bool IsDead(AgentId agent) {
    return (AvGetStatusFlags(agent) & CHAR_STATUS_DEAD) != 0;
}

bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

uint32_t CallFlag(uint32_t suppressCall) {
    return !suppressCall && GmChatIsCallKeyDown() ? 1 : 0;
}

// The world actions offered for a target other than the controlled character, as a bit mask.
uint32_t OfferedMask(AgentId agent) {
    // Talk is in the mask for each type, since GmCoreActionRun turns it into a walk for whatever
    // cannot be spoken to.
    const uint32_t type = AvGetType(agent);
    if (type == AV_VIEW_GADGET)
        return 1u << GM_WORLD_ACTION_TALK | 1u << GM_WORLD_ACTION_GADGET;
    if (type == AV_VIEW_ITEM)
        return 1u << GM_WORLD_ACTION_TALK | 1u << GM_WORLD_ACTION_PICK_UP;
    if (type != AV_VIEW_CHAR)
        return 1u << GM_WORLD_ACTION_TALK;
    const uint32_t allegiance = AvCharGetAllegiance(agent);
    uint32_t mask = 1u << GM_WORLD_ACTION_TALK;
    // A dead character skips the allegiance choices and keeps talk, and perhaps the player action
    // tested after the block.
    if (!IsDead(agent)) {
        switch (allegiance) {
            case 2:
            case 3:
                // This is the condition GmCoreActionGetDefault uses. If the two drift apart, the
                // default action can be missing from the mask and GmCoreActionList no longer puts
                // it first.
                if (GmCoreActionCanAttack())
                    mask |= 1u << GM_WORLD_ACTION_ATTACK;
                break;
            case 6:
                mask |= 1u << GM_WORLD_ACTION_2;
                break;
            case 1:
            case 4:
            case 5:
                if (InOutpost() && RecordFlagBit4(agent))
                    mask |= 1u << GM_WORLD_ACTION_2;
                break;
            default:
                break;
        }
    }
    // Bits add up: a living character of allegiance 6 with a player id gets 2 (talk) + 4 (action
    // 2) + 16 (player) = 22.
    if (AvCharGetPlayerId(agent) && allegiance != 3)
        mask |= 1u << GM_WORLD_ACTION_PLAYER;
    return mask;
}

}  // namespace GmCoreActionDetail

using namespace GmCoreActionDetail;

bool GmCoreActionCanAttack() {
    // The inventory arrives with the map; an agent may be asked about before it.
    if (!ItemCliHasInventory())
        return false;
    const uint32_t inventory = ItemCliGetInventoryId();
    if (!inventory)
        return false;
    bool active = false;
    // Slot 0 is the one that decides; nothing equipped there means no attack.
    const uint32_t item = ItemCliGetEquippedItem(inventory, 0, &active);
    if (!item)
        return false;
    // A bundle on the controlled character rules out attacking, whatever the equipped item is.
    if (CharCliAgentGetBundle(CharCliAgentGetControlled()))
        return false;
    const ItemData* data = ItemCliGetData(item);
    return data && (data->flags & DATA_FLAG_CAN_ATTACK) != 0;
}

// GM_WORLD_ACTIONS as the answer has to be tested for before the value is passed on, since
// GmCoreActionRun asserts on it.
uint32_t GmCoreActionGetDefault(AgentId agent) {
    if (!AvValidate(agent))
        return GM_WORLD_ACTIONS;
    const uint32_t type = AvGetType(agent);
    if (type != AV_VIEW_CHAR) {
        if (type == AV_VIEW_GADGET)
            return GM_WORLD_ACTION_GADGET;
        if (type == AV_VIEW_ITEM)
            return GM_WORLD_ACTION_PICK_UP;
        return GM_WORLD_ACTIONS;
    }
    // Death is tested before allegiance, so a dead character yields talk whatever its allegiance,
    // and GmCoreActionRun carries that out as a walk to the body.
    if (IsDead(agent))
        return GM_WORLD_ACTION_TALK;
    switch (AvCharGetAllegiance(agent)) {
        case 2:
        case 3:
            return GmCoreActionCanAttack() ? GM_WORLD_ACTION_ATTACK : GM_WORLD_ACTION_TALK;
        case 6:
            return GM_WORLD_ACTION_2;
        case 1:
        case 4:
        case 5:
            return InOutpost() && RecordFlagBit4(agent) ? GM_WORLD_ACTION_2 : GM_WORLD_ACTION_TALK;
        default:
            return GM_WORLD_ACTIONS;
    }
}

void GmCoreActionRun(uint32_t worldAction, AgentId agent, uint32_t suppressCall) {
    if (!(worldAction < GM_WORLD_ACTIONS))
        AssertFailed("worldAction < WORLD_ACTIONS", __FILE__, __LINE__);
    if (!AvValidate(agent))
        return;
    const uint32_t call = CallFlag(suppressCall);
    switch (worldAction) {
        case GM_WORLD_ACTION_ATTACK:
            CharCliAttackAgent(agent, call);
            // An attacked agent that was the automatic target becomes the set target as well.
            if (agent == AvGetAutoTarget())
                AvSetTarget(agent);
            break;
        case GM_WORLD_ACTION_TALK:
            // Tested when the action runs, not when it was offered: a character that died in
            // between is walked to.
            if (AvGetType(agent) == AV_VIEW_CHAR && !IsDead(agent)) {
                CharCliTalkToAgent(agent);
            } else {
                AgentPosition position{};
                AgentGetPosition(&position, agent);
                GmWalkMoveToPosition(position);
                // The walk takes no call argument, so a held call key is sent as an action of its
                // own.
                if (call)
                    CharCliAgentAction(3, agent);
            }
            break;
        case GM_WORLD_ACTION_2:
            CharCliWorldAction2(agent, call);
            break;
        case GM_WORLD_ACTION_PICK_UP:
            CharCliPickUpItem(agent, call);
            break;
        case GM_WORLD_ACTION_PLAYER:
            // The agent id itself travels in the pointer argument; a receiver must convert it back
            // and not dereference it.
            FrameBroadcastMsg(UI_MSG_CORE_ACTION_PLAYER, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
            break;
        case GM_WORLD_ACTION_GADGET:
            CharCliUseGadget(agent, call);
            break;
        default:
            break;
    }
}

void GmCoreActionCallOut(AgentId agent) {
    if (!AvValidate(agent))
        return;
    const bool deadCharacter = AvGetType(agent) == AV_VIEW_CHAR && IsDead(agent);
    CharCliAgentAction(deadCharacter ? 0 : 10, agent);
}

void GmCoreActionList(AgentId agent, TArray<uint32_t>* out) {
    out->Clear();
    if (!AvValidate(agent) || MissionCliIsObserver())
        return;
    const AgentId controlled = CharCliAgentGetControlled();
    // With the controlled character dead, or as the target itself, the list holds just the
    // call-out.
    if (agent != controlled && !IsDead(controlled)) {
        uint32_t mask = OfferedMask(agent);
        const uint32_t own = GmCoreActionGetDefault(agent);
        // The default goes first and its bit is cleared so that the loop does not add it again.
        // For a living character of allegiance 3 and a usable weapon, the mask is 3 and the
        // default 0: the list gets 24, then 25 for talk, then 3 for the call-out.
        if (own < GM_WORLD_ACTIONS && (mask & (1u << own))) {
            out->Add(GM_CORE_ACTION_WORLD_FIRST + own);
            mask &= ~(1u << own);
        }
        for (uint32_t action : kDisplayOrder)
            if (mask & (1u << action))
                out->Add(GM_CORE_ACTION_WORLD_FIRST + action);
    }
    out->Add(GM_CORE_ACTION_CALL_OUT);
}
