// What the game view does for the commanders and the person notifications: it opens, toggles and
// closes the hero and pet commanders, makes the animation monitor, queues the unlock blurbs, follows the
// party with the hero commander list, feeds the friends' status changes to the person notifications and
// advances them every frame, and records the current mission for the help guide.
#include "Base/Rtl/Log.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmAnim.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/GmHeroCommander.h"
#include "Game/Ui/Game/GmPerson.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"

#include <utility>
#include <vector>

namespace GmViewDetail {
namespace {

// Row numbers in the floating dialog table. Row 31 is the player's pet, and the heroes' pets
// follow from row 32 in slot order, so these must move together with the table's rows.
constexpr uint32_t DLG_PET_PLAYER = 31;
constexpr uint32_t DLG_PET_HERO_FIRST = 32;
// The bars answer these two messages by number: one hands a bar its agent, the other asks which
// agent it shows.
constexpr uint32_t COMMANDER_MSG_SET_AGENT = 86;
constexpr uint32_t COMMANDER_MSG_GET_AGENT = 87;
constexpr uint32_t FRIEND_STATUS_OFFLINE = 0;

// The messages the view signs up for in RegisterCommanderMsgs. An entry added here also needs a
// case in OnCommanderMsg, or it ends in the default branch.
constexpr uint32_t COMMANDER_VIEW_MSGS[] = {
    UI_MSG_AGENT_COMMANDER_OPEN,  UI_MSG_AGENT_COMMANDER_TOGGLE, UI_MSG_PET_COMMANDER_TOGGLE,
    UI_MSG_AGENT_COMMANDER_CLOSE, UI_MSG_PET_COMMANDER_OPEN,     UI_MSG_PET_COMMANDER_CLOSE,
    UI_MSG_PARTY_HERO_ADDED,      UI_MSG_PARTY_HERO_REMOVED,     UI_MSG_FRIEND_CHANGED,
    UI_MSG_ANIM_MONITOR_UPDATE,   UI_MSG_ACCOUNT_FLAG_SET,       UI_MSG_PVP_UNLOCK_ADDED,
    UI_MSG_LOCATION_BIT,          UI_MSG_SKILL_UNLOCKED,
};
constexpr uint32_t CHILD_UNLOCK_QUEUE = 109;
// Null until GmViewSetUnlockBlurbProc installs one. While it is null QueueUnlock drops the
// unlocks.
FrameProc s_gmViewUnlockBlurbProc;
constexpr uint32_t CHILD_ANIM_MONITOR = 0;

// Packs a plain number into a message's pointer argument. The result is not an address and must be
// cast back, not dereferenced.
void* ViewValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// 0 stands for a hero without character data, and the callers take it as "no agent" and stop.
AgentId HeroAgent(uint32_t heroId) {
    const CharHeroData* data = CharCliHeroFind(heroId);
    return data ? data->agentId : 0;
}

// The commander's slot index doubles as its row in the dialog table, so slot 2 is the bar
// AgentCommander2. A hero without a commander is ignored.
void OpenHeroCommander(HFrame view, uint32_t heroId, bool toggle) {
    const GmHeroCommander* commander = GmHeroCommanderGet(heroId);
    if (!commander)
        return;
    // The toggle's closing half comes before the agent lookup, so an open bar can still be closed
    // when its hero has no agent.
    if (toggle && DialogGetFrame(view, commander->slotIndex)) {
        GmViewOpenDialog(view, commander->slotIndex, false, 0);
        return;
    }
    const AgentId agent = HeroAgent(heroId);
    if (!agent)
        return;
    // With param 0 a bar that is already open is raised and kept, so the agent is sent by message
    // afterwards in both cases. A bar that did not survive its creation comes back as 0 and gets
    // no message.
    if (const HFrame bar = GmViewOpenDialog(view, commander->slotIndex, true, 0))
        FrameSendMsg(bar, COMMANDER_MSG_SET_AGENT, ViewValue(agent), nullptr);
}

// The pet's row: the player's pet has its own, a hero's pet the row of its hero's slot.
uint32_t PetRow(AgentId pet) {
    // GM_DIALOGS is the "no row" answer, one past the last valid id. It covers an agent that is no
    // commander's pet and an owner who is neither the controlled agent nor a hero with a
    // commander.
    CharPetInfo info{};
    if (!CharCliCommanderGet(pet, &info))
        return GM_DIALOGS;
    if (info.owner == CharCliAgentGetControlled())
        return DLG_PET_PLAYER;
    const CharActiveHero* hero = CharCliHeroGet(info.owner);
    const GmHeroCommander* commander = hero ? GmHeroCommanderGet(hero->hero) : nullptr;
    // The pet rows run parallel to the hero slots: a hero in slot 2 gives 32 + 2 = 34, the row
    // PetCommanderHero2.
    return commander ? DLG_PET_HERO_FIRST + commander->slotIndex : GM_DIALOGS;
}

void CloseHeroCommander(HFrame view, uint32_t heroId) {
    const GmHeroCommander* commander = GmHeroCommanderGet(heroId);
    // Slot indexes are used as dialog rows, so an index beyond the hero slots would close some
    // other window. The bound prevents that.
    if (commander && commander->slotIndex < GM_HERO_COMMANDER_SLOTS)
        GmViewOpenDialog(view, commander->slotIndex, false, 0);
}

// The pet's bar when it shows that pet.
HFrame PetCommanderShowing(HFrame view, uint32_t row, AgentId pet) {
    // One row serves different pets over time, so an open bar alone proves nothing. It has to be
    // asked for its agent.
    const HFrame open = DialogGetFrame(view, row);
    AgentId shown = 0;
    if (open)
        FrameSendMsg(open, COMMANDER_MSG_GET_AGENT, nullptr, &shown);
    return shown == pet ? open : HFrame{};
}

// Toggle is settled by whether the bar shows the very pet that was named, not merely by whether
// the bar is open.
enum class PetCommanderAction { Open, Close, Toggle };

// A close request for a pet other than the one on show leaves the bar alone, so a late message
// about an old pet cannot take away the bar of the current one.
void ShowPetCommander(HFrame view, AgentId pet, PetCommanderAction action) {
    const uint32_t row = PetRow(pet);
    if (row >= GM_DIALOGS)
        return;
    const bool showing = PetCommanderShowing(view, row, pet) != HFrame{};
    if (action == PetCommanderAction::Close || (action == PetCommanderAction::Toggle && showing)) {
        if (showing)
            GmViewOpenDialog(view, row, false, 0);
        return;
    }
    // The pet goes in as param. A nonzero param makes GmViewOpenDialog rebuild an open bar, so
    // toggling pet 41 while the bar shows pet 40 replaces the bar instead of closing it.
    GmViewOpenDialog(view, row, true, pet);
}

// The party changed: slots of heroes that left close their bars (without forgetting that they were
// open), and heroes whose number changed have their bars retitled.
void RefreshHeroCommanders(HFrame view) {
    GmContext* context = GmContextGet();
    std::vector<std::pair<uint32_t, uint32_t>> before;  // {hero, roster index}
    // Both snapshots must be taken before GmHeroCommanderRefresh, since the loops below find the
    // changes by comparing old values with new ones.
    for (const GmHeroCommander& c : context->heroCommanders)
        before.push_back({c.heroId, c.rosterIndex});
    uint32_t slots[GM_HERO_COMMANDER_SLOTS];
    for (uint32_t i = 0; i < GM_HERO_COMMANDER_SLOTS; ++i)
        slots[i] = context->heroCommanderSlot[i];
    GmHeroCommanderRefresh();
    // A slot that was empty before is skipped. A slot whose value differs now loses its bar even
    // if another hero has taken it.
    for (uint32_t i = 0; i < GM_HERO_COMMANDER_SLOTS; ++i)
        if (slots[i] && context->heroCommanderSlot[i] != slots[i])
            if (const HFrame bar = DialogGetFrame(view, i))
                FrameDestroy(bar);
    // A hero who left has no commander any more and is skipped. One who moved up, say from roster
    // index 3 to 2, is announced by agent id, not by hero id.
    for (const auto& [hero, roster] : before)
        if (const GmHeroCommander* now = GmHeroCommanderGet(hero); now && now->rosterIndex != roster)
            if (const AgentId agent = HeroAgent(hero))
                FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_NUMBER_CHANGED, ViewValue(agent), nullptr);
}

// Blurbs never overlap: each goes to the view's own blurb queue, made on first use.
void QueueUnlock(HFrame view, uint32_t type, const void* data) {
    // An unlock that arrives without a blurb procedure or without data is dropped, not kept for
    // later.
    if (!s_gmViewUnlockBlurbProc || !data)
        return;
    HFrame queue = FrameGetChild(view, CHILD_UNLOCK_QUEUE);
    if (!queue) {
        UiFrameQueueCreate create = {1, 0};
        queue = FrameCreate(view, UI_FRAME_QUEUE_STYLE_END_WITH_CHILDREN, CHILD_UNLOCK_QUEUE,
                            UiFrameQueueProc, &create, u"UnlockBlurb");
    }
    // The installed procedure is handed this pair, so it must expect the same layout. The types
    // come from OnCommanderMsg: 0 account flag, 1 PvP unlock, 2 location, 3 skill.
    struct {
        uint32_t type;
        const void* data;
    } param = {type, data};
    UiPlacementItemCreate item = {0, 0, s_gmViewUnlockBlurbProc, &param};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, nullptr);
}

void FriendChanged(const void* data) {
    const auto* changed = static_cast<const FriendUiChanged*>(data);
    if (!changed || !changed->record || !PersonContextExists())
        return;
    const FriendRec& rec = *changed->record;
    // A status outside the known range counts as offline, the same as status 0.
    const bool wasOnline =
        changed->oldStatus != FRIEND_STATUS_OFFLINE && changed->oldStatus < FRIEND_STATUSES;
    const bool isOnline = rec.status != FRIEND_STATUS_OFFLINE && rec.status < FRIEND_STATUSES;
    // Only a crossing between offline and online is reported, and only for the friend category.
    // From 0 to a valid online status notifies; from one online status to another does not.
    if (rec.category != FRIEND_CATEGORY_FRIEND || wasOnline == isOnline)
        return;
    if (isOnline)
        PersonNotifyFriendOnline(rec.friendName, rec.characterName);
    else
        PersonNotifyFriendOffline(rec.friendName, rec.characterName);
}

}  // namespace

void RegisterCommanderMsgs(HFrame view) {
    for (uint32_t msg : COMMANDER_VIEW_MSGS)
        FrameRegisterMsg(view, msg);
    // The messages tell of later changes only, so the party as it stands now is read once here.
    if (GmContextExists())
        RefreshHeroCommanders(view);
    // Maps of kind 14 are not places a player would look up again.
    const ConstMission* row = View().row;
    // A missing mission row counts as an ordinary map and is recorded too.
    if (!row || row->type != 14)
        HelpGuideAddRecentMission(MissionCliGetMapId(), MissionCliGetMap());
}

// True means the message was dealt with here, even when the missing context left nothing to do.
// For the commander messages data is a number, a hero id or a pet's agent id; for the others it is
// a real pointer and value goes unused.
bool OnCommanderMsg(HFrame view, uint32_t msgId, void* data) {
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (msgId) {
        case UI_MSG_AGENT_COMMANDER_OPEN:
        case UI_MSG_AGENT_COMMANDER_TOGGLE:
            if (GmContextExists())
                OpenHeroCommander(view, value, msgId == UI_MSG_AGENT_COMMANDER_TOGGLE);
            return true;
        case UI_MSG_AGENT_COMMANDER_CLOSE:
            if (GmContextExists())
                CloseHeroCommander(view, value);
            return true;
        case UI_MSG_PET_COMMANDER_OPEN:
        case UI_MSG_PET_COMMANDER_CLOSE:
        case UI_MSG_PET_COMMANDER_TOGGLE:
            if (GmContextExists())
                ShowPetCommander(view, value,
                                 msgId == UI_MSG_PET_COMMANDER_OPEN    ? PetCommanderAction::Open
                                 : msgId == UI_MSG_PET_COMMANDER_CLOSE ? PetCommanderAction::Close
                                                                       : PetCommanderAction::Toggle);
            return true;
        case UI_MSG_PARTY_ASSIGNED:
        case UI_MSG_PARTY_HERO_ADDED:
        case UI_MSG_PARTY_HERO_REMOVED:
            if (GmContextExists())
                RefreshHeroCommanders(view);
            // PARTY_ASSIGNED refreshes the bars but is reported as not handled, the same answer
            // the default branch gives, unlike the two hero messages.
            return msgId != UI_MSG_PARTY_ASSIGNED;
        case UI_MSG_FRIEND_CHANGED:
            FriendChanged(data);
            return true;
        case UI_MSG_ACCOUNT_FLAG_SET:
            QueueUnlock(view, 0, data);
            return true;
        case UI_MSG_PVP_UNLOCK_ADDED:
            QueueUnlock(view, 1, data);
            return true;
        case UI_MSG_LOCATION_BIT:
            // Only maps whose unlock is to be announced.
            if (data && static_cast<const uint32_t*>(data)[1])
                QueueUnlock(view, 2, data);
            return true;
        case UI_MSG_SKILL_UNLOCKED:
            QueueUnlock(view, 3, data);
            return true;
        case UI_MSG_ANIM_MONITOR_UPDATE: {
            HFrame monitor = FrameGetChild(view, CHILD_ANIM_MONITOR);
            // Made by the first update, even one without data, and found again as the same child
            // afterwards. Only an update that carries data is passed on to it.
            if (!monitor)
                monitor =
                    FrameCreate(view, 0, CHILD_ANIM_MONITOR, GmAnimMonitorProc, nullptr, u"AnimMonitor");
            if (data)
                FrameSendMsg(monitor, msgId, data, nullptr);
            return true;
        }
        default:
            return false;
    }
}

// Callable on every frame: without a person context it does nothing.
void PersonTick(float seconds) {
    if (PersonContextExists())
        PersonUpdate(seconds);
}

}  // namespace GmViewDetail

// Applies to unlocks that arrive from now on. Passing null turns the blurbs off again.
void GmViewSetUnlockBlurbProc(FrameProc proc) {
    GmViewDetail::s_gmViewUnlockBlurbProc = proc;
}
