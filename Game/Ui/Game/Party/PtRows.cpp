// The rows of a party roster: a player with his heroes, a henchman, a team agent; and the small
// controls they carry: the agent plate, the profession icon, the assist and commander buttons,
// the member menu and the add-hero list.
//
// Rows trust nothing of the server's order: a hero that arrives for a full player row, twice, or
// with ids the hero key cannot hold gets no row (logged once), and a removal of a hero without a
// row does nothing.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace ptrows {

// Indexed by profession number, giving the cell of the professions strip that holds its icon.
// Entry 3, for example, is 4, so the icon's cell starts at 4 * 64 = 256 in the art. The order here
// must follow the art, and the array's length is also the bound for a drawable profession.
constexpr uint32_t PROFESSION_IMAGES[] = {10, 9, 7, 4, 5, 3, 2, 0, 8, 6, 1};
constexpr uint32_t KEY_ACTION_ASSIST = 159;
constexpr TextId TEXT_MENU_FLAG_ON = 65933;
constexpr TextId TEXT_MENU_FLAG_OFF = 68603;
constexpr TextId TEXT_ADD_HERO = 50539;
constexpr TextId TEXT_HERO_ENTRY = 1222;
constexpr TextId TEXT_NUMBER = 4;
constexpr uint32_t MAP_FLAG_NO_HEROES = 0x4000000;
// These numbers are handed to the drop menu with the entries and come back as the data of its
// CHOSEN notification, where CPlayerRow::OnNotify switches on them.
constexpr uint32_t MENU_ENTRY_FLAG_ON = 1;
constexpr uint32_t MENU_ENTRY_FLAG_OFF = 2;
// The assist and commander sizes serve twice, as the control's measured size and as the size of
// the piece cut from its art, so changing one alters the picture as well as the layout.
constexpr float ASSIST_WIDTH = 32.0f;
constexpr float ASSIST_HEIGHT = 16.0f;
constexpr float COMMANDER_SIZE = 20.0f;
constexpr float ADD_HERO_MARGIN = 20.0f;

// One flag serves all the reasons in AddHero and all player rows: after the first refusal, later
// ones are silent even when their reason differs.
bool s_ptRowsHeroLogged;

// Packs a plain number into a message's pointer argument. The receiver casts it back and must not
// dereference it; since 0 becomes null, receivers of a yes/no value just test data against
// nullptr.
void* Value(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Sends a number as the message's data and does nothing for a null frame, so callers can pass the
// result of a child lookup without testing it first.
void SendValue(HFrame frame, uint32_t msg, uintptr_t value) {
    if (frame)
        FrameSendMsg(frame, msg, Value(value), nullptr);
}

void LogHeroOnce(const char* what, uint32_t agent) {
    if (s_ptRowsHeroLogged)
        return;
    s_ptRowsHeroLogged = true;
    LogMsg(LOG_ERROR, "Party roster: hero agent %u %s; it gets no row.", agent, what);
}

uint32_t Styles(HFrame frame) {
    // The all-ones mask asks for every style bit in one call, so callers can test single bits of
    // the result.
    return FrameTestStyles(frame, 0xFFFFFFFFu);
}

// The plate's styles for a row: the row's plate styles, compact ones under PT_STYLE_COMPACT.
uint32_t PlateStyles(HFrame row) {
    // The result is fixed when the plate is created: rows compute it once in OnCreate, and no row
    // restyles its plate later.
    const uint32_t styles = Styles(row);
    return PtUtilRowStylesFor(styles) | ((styles & PT_STYLE_COMPACT) ? 0x2001300 : 0x300);
}

HFrame CreatePlate(HFrame row, uint32_t styles) {
    return FrameCreate(row, styles, PT_ROW_CHILD_PLATE, PtAgentPlateProc, nullptr, nullptr);
}

// Passes a selection on to the row's plate only if both type and id match this row. The mark
// follows selection->valid, so the same message sets it (1) or clears it (0); rows that do not
// match keep the mark they have.
void TellSelected(HFrame row, const PtSelection* selection, uint32_t type, uint32_t id) {
    if (selection && selection->memberType == type && selection->id == id)
        SendValue(FrameGetChild(row, PT_ROW_CHILD_PLATE), GM_AGENT_STATUS_MSG_SET_MARK, selection->valid);
}

// The selection lives on this stack frame, so a receiver may read it only during the notification
// and must copy what it wants to keep.
void NotifySelect(HFrame row, uint32_t type, uint32_t valid, uint32_t id) {
    PtSelection selection = {type, valid, id};
    FrameNotify(row, PT_ROW_NOTIFY_SELECT, &selection, nullptr);
}

// Switches mouse input and the plate's enabled state together. Enabling sets only the 0x11 mouse
// flags, while disabling clears every flag, so a flag added elsewhere does not survive a disable
// and enable.
void EnableRow(HFrame row, bool enabled) {
    if (enabled)
        FrameSetMouseFlags(row, 0x11, 0);
    else
        FrameSetMouseFlags(row, 0, 0xFFFFFFFFu);
    if (const HFrame plate = FrameGetChild(row, PT_ROW_CHILD_PLATE))
        FrameEnable(plate, enabled);
}

// The row stacks its children from the top down; returns the next top.
float PlaceTop(HFrame child, float x0, float x1, float top) {
    // A missing or hidden child takes no room and leaves the top where it was. MeasureShown
    // applies the same test, which keeps the measured height and the layout in step.
    if (!child || !FrameIsShown(child))
        return top;
    const float height = FrameMeasure(child, {x1 - x0, 0}).y;
    // Coordinates grow upwards, so the child's lower edge is top - height. With top 60 and a child
    // 20 high, the child covers 40 to 60 and the next one starts from 40.
    FrameSetRect(child, {x0, top - height}, {x1 - x0, height});
    return top - height;
}

float MeasureShown(HFrame child, float width) {
    return child && FrameIsShown(child) ? FrameMeasure(child, {width, 0}).y : 0.0f;
}

// ---- Hero row ----

class CHeroRow : public CCtlInstance {
public:
    uint32_t m_partyId;
    AgentId m_agent;
    uint32_t m_heroId;
    // Position among the owner's heroes, counted from 0; it stays -1 until the parent has sent
    // PT_HERO_MSG_SLOT.
    int32_t m_slot;
    // The owner's player id. Together with m_agent it forms the packed key that names this hero in
    // selections.
    uint32_t m_owner;

    void OnCreate(void* createParam) override {
        const auto* msg = static_cast<const PartyUiMember*>(createParam);
        if (!msg)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (!msg->member)
            AssertFailed("uiMsg.hero", __FILE__, __LINE__);
        const auto* hero = static_cast<const PartyClient::Hero*>(msg->member);
        m_partyId = msg->partyId;
        m_agent = hero->agentId;
        m_heroId = hero->heroId;
        m_slot = -1;
        m_owner = hero->ownerPlayerId;
        // The styles must be final before CreatePlate, because they are passed only at creation;
        // that is why the outpost case clears its bit here.
        uint32_t plateStyles = PlateStyles(m_frameId);
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
            plateStyles &= ~0x40000u;
        SendValue(CreatePlate(m_frameId, plateStyles), GM_AGENT_STATUS_MSG_SET_AGENT, m_agent);
        if (Styles(m_frameId) & PT_STYLE_COMPACT)
            SendValue(
                FrameCreate(m_frameId, 0, PT_ROW_CHILD_PROFESSION, PtProfessionIconProc, nullptr, nullptr),
                FRAME_MSG_EX, m_agent);
        // Heroes of other players get neither the button nor the two message registrations.
        // OnCommander relies on this pairing when it asserts that the button exists.
        if (m_owner == MissionCliGetPlayerId()) {
            const HFrame button =
                FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX | 0x300, PT_HERO_CHILD_COMMANDER,
                            PtAgentCommanderBtnProc, nullptr, nullptr);
            // The commander may already be open when this row is made, for instance after the
            // roster is rebuilt. The query lets whoever shows it set open; without an answer it
            // stays 0 and the box starts unchecked.
            uint32_t open = 0;
            FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_QUERY_OPEN, Value(m_agent), &open);
            CtlBtnSetChecked(button, open != 0);
            FrameRegisterMsg(m_frameId, UI_MSG_AGENT_COMMANDER_CLOSED);
            FrameRegisterMsg(m_frameId, UI_MSG_AGENT_COMMANDER_OPENED);
        }
    }
    // Called after creation and again whenever a removal shifts the hero. The slot is stored even
    // if there is no button; the label counts from 1, so slot 0 shows "1".
    void SetSlot(uint32_t slot) {
        m_slot = int32_t(slot);
        if (const HFrame button = FrameGetChild(m_frameId, PT_HERO_CHILD_COMMANDER)) {
            TArray<char16_t> label;
            CtlBtnSetCodedText(
                button, TextEncodeToBuffer(&label, TEXT_NUMBER, TEXT_PARAM_NUM1, slot + 1, TEXT_PARAM_END));
        }
    }
    // The bar's broadcasts carry its agent as their value.
    void OnCommander(uint32_t msgId, AgentId agent) {
        // The broadcast reaches the rows of all the player's heroes, so each one reacts only to
        // its own agent.
        if (agent != m_agent)
            return;
        const HFrame button = FrameGetChild(m_frameId, PT_HERO_CHILD_COMMANDER);
        if (!button)
            AssertFailed("commanderBtnFrame", __FILE__, __LINE__);
        // Sets the box from the window's real state, so it also follows a commander that was
        // opened or closed by other means than this button.
        CtlBtnSetChecked(button, msgId == UI_MSG_AGENT_COMMANDER_OPENED);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The plate's notification turns into a selection under the packed key. Its data tells
        // valid from not valid, and the player row above records it and passes it on.
        if (n->childCode == PT_ROW_CHILD_PLATE && n->notifyId == GM_AGENT_STATUS_NOTIFY_OUTPOST) {
            NotifySelect(m_frameId, MEMBER_TYPE_HERO, n->data != nullptr,
                         PtUtilPackHeroKey(m_owner, m_agent));
        } else if (n->childCode == PT_HERO_CHILD_COMMANDER &&
                   (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            // The open and close requests carry the hero id, whereas the opened and closed
            // broadcasts handled in OnCommander carry the agent id. The two must not be swapped.
            const uint32_t hero = m_heroId;
            FrameBroadcastMsg(n->notifyId == CTL_BTN_NOTIFY_CHECKED ? UI_MSG_AGENT_COMMANDER_OPEN
                                                                    : UI_MSG_AGENT_COMMANDER_CLOSE,
                              reinterpret_cast<void*>(uintptr_t(hero)), nullptr);
        }
    }
    void OnEnable(void* data) override { EnableRow(m_frameId, data != nullptr); }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        float x = 0;
        if (const HFrame button = FrameGetChild(m_frameId, PT_HERO_CHILD_COMMANDER))
            FrameSetRect(button, {0, (size->height - COMMANDER_SIZE) / 2}, {COMMANDER_SIZE, COMMANDER_SIZE});
        // The button's column is reserved even when there is no button, so plates of other
        // players' heroes keep the same indent. In a compact row 24 high the icon starts at 22 and
        // the plate at 22 + 24 = 46.
        x = COMMANDER_SIZE + 2;
        if (const HFrame icon = FrameGetChild(m_frameId, PT_ROW_CHILD_PROFESSION)) {
            FrameSetRect(icon, {x, 0}, {size->height, size->height});
            x += size->height;
        }
        // The clamp keeps the width from going negative when the row is narrower than the button
        // and icon columns.
        if (const HFrame plate = FrameGetChild(m_frameId, PT_ROW_CHILD_PLATE))
            FrameSetRect(plate, {x, 0}, {std::max(0.0f, size->width - x), size->height});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // The row is at least as high as the commander button, so a low plate cannot leave the
        // button sticking out of it.
        const float plate = FrameMeasure(FrameGetChild(m_frameId, PT_ROW_CHILD_PLATE), {m->width, 0}).y;
        *m->result = {m->width, std::max(plate, COMMANDER_SIZE)};
    }
};

uint32_t HeroRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The row's own messages need the instance, which exists only once the frame's param slot is
    // filled. Before that, and for the create message itself, everything goes to UiCtlInstance.
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE) {
        auto* self = UiCtlInstanceGet<CHeroRow>(hdr);
        switch (hdr.msgId) {
            case PT_ROW_MSG_SELECT: {
                const PtSelection* selection = static_cast<const PtSelection*>(data);
                TellSelected(hdr.frameId, selection, MEMBER_TYPE_HERO,
                             PtUtilPackHeroKey(self->m_owner, self->m_agent));
                return 0;
            }
            case PT_HERO_MSG_SLOT:
                self->SetSlot(uint32_t(uintptr_t(data)));
                return 0;
            case PT_HERO_MSG_GET_SLOT:
                // The answer can be -1 if no slot has been sent yet, so it is written as a signed
                // number.
                if (out)
                    *static_cast<int32_t*>(out) = self->m_slot;
                return 0;
            case UI_MSG_AGENT_COMMANDER_CLOSED:
            case UI_MSG_AGENT_COMMANDER_OPENED:
                self->OnCommander(hdr.msgId, AgentId(reinterpret_cast<uintptr_t>(data)));
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CHeroRow>(hdr, data, out);
}

// ---- Player row ----

class CPlayerRow : public CCtlInstance {
public:
    // Party 0 is treated as the player's own: called targets are followed for that one only.
    uint32_t m_partyId;
    uint32_t m_playerId;
    // Agent ids in display order, with 0 for a free slot. The used slots stay gap-free from the
    // front: AddHero takes the first free one and RemoveHero closes the hole.
    AgentId m_heroAgentId[PT_HERO_SLOTS];
    // The agent of the hero selected in this row, or 0. It is kept so that removing that hero can
    // also withdraw the selection.
    AgentId m_selectedHero;
    // The target this player has called, or 0; a click on the assist button targets it.
    AgentId m_target;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool OwnRow() const { return m_playerId == MissionCliGetPlayerId(); }

    void OnCreate(void* createParam) override {
        const auto* msg = static_cast<const PartyUiMember*>(createParam);
        if (!msg)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (!msg->member)
            AssertFailed("uiMsg.member", __FILE__, __LINE__);
        const auto* member = static_cast<const PartyClient::Player*>(msg->member);
        m_partyId = msg->partyId;
        m_playerId = member->playerId;
        // The arrays must be cleared before the loop below calls AddHero, which searches for zeros
        // to find a free slot.
        std::fill(std::begin(m_heroAgentId), std::end(m_heroAgentId), 0);
        m_selectedHero = 0;
        m_target = 0;
        const bool mobile = Styles(m_frameId) & PT_STYLE_MOBILE;
        const AgentId agent = CharCliPlayerGetAgent(m_playerId);
        // The menu belongs only to the row of the character the user controls, in an outpost, and
        // not for observers or mobile rows. The agent is tested against 0 first, so that a player
        // without an agent cannot match a controlled agent of 0.
        if (!mobile && agent && agent == CharCliAgentGetControlled() &&
            MissionCliGetMap() == MISSION_MAP_OUTPOST && !MissionCliIsObserver()) {
            UiCtlDropMenuCreateParam menu = {UiCtlDropMenuBtnProc, nullptr};
            FrameCreate(m_frameId, 0, PT_PLAYER_CHILD_MENU, UiCtlDropMenuProc, &menu, nullptr);
        }
        const HFrame assist =
            FrameCreate(m_frameId, 0x20, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, nullptr, nullptr);
        // The button is created hidden and shown only when there is a called target, either below
        // or in OnCalledTarget.
        FrameShow(assist, false);
        const HFrame plate = CreatePlate(m_frameId, PlateStyles(m_frameId));
        SendValue(plate, GM_AGENT_STATUS_MSG_SET_PLAYER, m_playerId);
        if (!(member->flags & PARTY_PLAYER_FLAG_1))
            SendValue(plate, GM_AGENT_STATUS_MSG_SET_ACTIVE, 0);
        if (Styles(m_frameId) & PT_STYLE_COMPACT)
            SendValue(
                FrameCreate(m_frameId, 0, PT_ROW_CHILD_PROFESSION, PtProfessionIconProc, nullptr, nullptr),
                FRAME_MSG_EX, agent);
        // A call made before this row existed will not be broadcast again, so its state is read
        // from the member here. Only the newest caller of party 0 gets the current mark.
        if (member->target) {
            m_target = member->target;
            FrameShow(assist, true);
            const PartyClient::Player* newest = PartyCliGetTargetingPlayer(0);
            if (m_partyId == 0 && newest && newest->playerId == m_playerId)
                SendValue(assist, PT_ASSIST_MSG_CURRENT, 1);
        }
        // Heroes already in the party are added by the same path as later arrivals, so duplicates,
        // overfull rows and unfit ids are refused here as well.
        for (uint32_t i = 0; i < PartyCliGetHeroCount(m_partyId); ++i) {
            const PartyClient::Hero* hero = PartyCliGetHero(m_partyId, i);
            if (hero && hero->ownerPlayerId == m_playerId) {
                const PartyUiMember add = {m_partyId, hero};
                AddHero(&add);
            }
        }
        UpdateAddHero();
        // UI_MSG_PARTY_LOCK_CHANGED is left out on purpose of this list: UpdateAddHero registers
        // it only while the add-hero list exists.
        for (uint32_t id :
             {UI_MSG_HERO_ADDED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
              UI_MSG_PARTY_TARGET_CHANGED, UI_MSG_PARTY_PLAYER_FLAG1_SET, UI_MSG_PARTY_PLAYER_FLAG1_CLEARED})
            FrameRegisterMsg(m_frameId, id);
    }

    // Adds a row for a hero of this party and player and ignores all others, since the broadcast
    // reaches every player row. The checks run before any state changes, so a refused hero leaves
    // neither a slot nor a child behind.
    void AddHero(const PartyUiMember* msg) {
        if (!msg || msg->partyId != m_partyId || !msg->member)
            return;
        const auto* hero = static_cast<const PartyClient::Hero*>(msg->member);
        if (hero->ownerPlayerId != m_playerId)
            return;
        // Selections name a hero by owner and agent packed into one 32-bit id, so ids that do not
        // fit could be mistaken for another hero. Agent 0 is refused too, because 0 marks a free
        // slot.
        if (!PtUtilHeroKeyFits(hero->ownerPlayerId, hero->agentId) || !hero->agentId) {
            LogHeroOnce("has ids past the hero key", hero->agentId);
            return;
        }
        // The child code derives from the agent id, so a second row for the same agent would share
        // its code with the first and lookups could not tell them apart.
        if (Child(PT_PLAYER_CHILD_HERO_FIRST + hero->agentId)) {
            LogHeroOnce("is already shown", hero->agentId);
            return;
        }
        uint32_t slot = 0;
        while (slot < PT_HERO_SLOTS && m_heroAgentId[slot])
            ++slot;
        if (slot == PT_HERO_SLOTS) {
            LogHeroOnce("finds every hero slot of its player taken", hero->agentId);
            return;
        }
        m_heroAgentId[slot] = hero->agentId;
        PartyUiMember param = *msg;
        // The hero row inherits only the low 16 style bits of this row; the higher bits are not
        // passed down.
        const HFrame row =
            FrameCreate(m_frameId, (Styles(m_frameId) & 0xFFFF) | 0x300,
                        PT_PLAYER_CHILD_HERO_FIRST + hero->agentId, PtHeroProc, &param, nullptr);
        // The slot can be sent only after creation, because the hero row's OnCreate resets its own
        // slot to -1.
        SendValue(row, PT_HERO_MSG_SLOT, slot);
        FrameRelayout(m_frameId);
    }

    // Expects three words: party, hero agent, owner. It withdraws the selection, destroys the row
    // and closes the gap, in that order.
    void RemoveHero(const uint32_t* words) {
        if (!words || words[0] != m_partyId || words[2] != m_playerId)
            return;
        const AgentId agent = words[1];
        uint32_t slot = 0;
        while (slot < PT_HERO_SLOTS && m_heroAgentId[slot] != agent)
            ++slot;
        // A party replaced without broadcasts may tell of a hero this row never showed.
        if (!agent || slot == PT_HERO_SLOTS)
            return;
        // The selection is withdrawn while the hero's row still exists, and m_selectedHero is
        // cleared before the notification so a receiver that calls back finds the new state.
        if (m_selectedHero == agent) {
            m_selectedHero = 0;
            NotifySelect(m_frameId, MEMBER_TYPE_HERO, 0, PtUtilPackHeroKey(m_playerId, agent));
            // The receiver of the notification may destroy this row. Once the frame is gone the
            // instance must not be touched, so the method stops here.
            if (!FrameIsValid(m_frameId))
                return;
        }
        if (const HFrame row = Child(PT_PLAYER_CHILD_HERO_FIRST + agent))
            FrameDestroy(row);
        // Moves the later heroes up one slot and tells each its new number. With agents 11, 12, 13
        // and 12 removed, slot is 1: 13 moves to slot 1 and its button now shows 2.
        for (uint32_t i = slot; i + 1 < PT_HERO_SLOTS; ++i) {
            m_heroAgentId[i] = m_heroAgentId[i + 1];
            if (m_heroAgentId[i])
                SendValue(Child(PT_PLAYER_CHILD_HERO_FIRST + m_heroAgentId[i]), PT_HERO_MSG_SLOT, i);
        }
        // The loop copies but never clears the last entry, so without this line a full row would
        // hold its last hero twice.
        m_heroAgentId[PT_HERO_SLOTS - 1] = 0;
        UpdateAddHero();
        FrameRelayout(m_frameId);
    }

    // Whether the add-hero list came or went: the row's height changed with it.
    bool UpdateAddHero() {
        HFrame list = Child(PT_PLAYER_CHILD_ADD_HERO);
        // The enumeration starts at index 0 and is used here only as a test for whether the pool
        // holds any hero at all.
        uint32_t index = 0;
        const bool wanted = OwnRow() && MissionCliGetMap() == MISSION_MAP_OUTPOST &&
                            !(MissionCliGetMapFlags() & MAP_FLAG_NO_HEROES) && CharCliHeroEnumData(&index);
        // Creation and destruction go with registering and unregistering the lock message, so both
        // must be changed together. A list that exists already is left alone, which makes repeated
        // calls harmless.
        if (!wanted) {
            if (!list)
                return false;
            FrameDestroy(list);
            FrameUnregisterMsg(m_frameId, UI_MSG_PARTY_LOCK_CHANGED);
            return true;
        }
        if (list)
            return false;
        list = FrameCreate(m_frameId, 0x300, PT_PLAYER_CHILD_ADD_HERO, PtAddHeroProc, nullptr, nullptr);
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_LOCK_CHANGED);
        // The lock broadcast reports only later changes, so a list created while membership is
        // locked has to start hidden.
        if (PartyCliIsMembershipLocked())
            FrameShow(list, false);
        return true;
    }

    // Handles the flag 1 broadcasts for this player. Setting the flag gives the plate its player
    // again; clearing it marks the plate inactive and hides the assist button.
    void OnReady(const PartyUiMember* msg, bool ready) {
        if (!msg || msg->partyId != m_partyId || !msg->member)
            return;
        if (static_cast<const PartyClient::Player*>(msg->member)->playerId != m_playerId)
            return;
        const HFrame plate = Child(PT_ROW_CHILD_PLATE);
        if (ready) {
            SendValue(plate, GM_AGENT_STATUS_MSG_SET_PLAYER, m_playerId);
        } else {
            SendValue(plate, GM_AGENT_STATUS_MSG_SET_ACTIVE, 0);
            FrameShow(Child(PT_PLAYER_CHILD_ASSIST), false);
        }
    }

    // Reads three words: the calling player, his target, and a player whose call ends. The ending
    // call is handled first, so if one player is in both places the new target wins: {7, 55, 7}
    // leaves player 7's row showing target 55.
    void OnCalledTarget(const uint32_t* words) {
        if (!words || m_partyId != 0)
            return;
        const HFrame assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (words[2] == m_playerId) {
            m_target = 0;
            FrameShow(assist, false);
        }
        if (words[0] == m_playerId) {
            m_target = words[1];
            FrameShow(assist, m_target != 0);
            // The newest caller takes the current mark, and rows of all other players drop it in
            // the branch below. If words[0] is 0 nobody has called anew and the marks stay as they
            // are.
            SendValue(assist, PT_ASSIST_MSG_CURRENT, 1);
        } else if (words[0]) {
            SendValue(assist, PT_ASSIST_MSG_CURRENT, 0);
        }
        FrameRelayout(m_frameId);
    }

    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const uint32_t code = n->childCode;
        if (code == PT_ROW_CHILD_PLATE && n->notifyId == GM_AGENT_STATUS_NOTIFY_OUTPOST) {
            NotifySelect(m_frameId, MEMBER_TYPE_PLAYER, n->data != nullptr, m_playerId);
        } else if (code == PT_PLAYER_CHILD_ASSIST && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The target may have left the area since it was called, so it is validated at the
            // moment of the click rather than when it was stored.
            if (m_target && AvValidate(m_target))
                AvSetTarget(m_target);
        } else if (code >= PT_PLAYER_CHILD_HERO_FIRST && n->notifyId == PT_ROW_NOTIFY_SELECT && n->data) {
            // A hero row's selection is recorded and then forwarded unchanged, so the roster above
            // sees the same packed key. An invalid selection clears the record.
            const auto* selection = static_cast<const PtSelection*>(n->data);
            uint32_t player = 0, agent = 0;
            PtUtilUnpackHeroKey(selection->id, &player, &agent);
            m_selectedHero = selection->valid ? agent : 0;
            FrameNotify(m_frameId, PT_ROW_NOTIFY_SELECT, n->data, n->out);
        } else if (code == PT_PLAYER_CHILD_MENU && n->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            const HFrame menu = Child(PT_PLAYER_CHILD_MENU);
            // The entries are supplied each time the menu reports that it has opened; nothing is
            // added when the menu control is created.
            UiCtlDropMenuEntry on = {PtMemberMenuEntryProc, MENU_ENTRY_FLAG_ON, nullptr, nullptr,
                                     TextEncodeId(TEXT_MENU_FLAG_ON)};
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &on, nullptr);
            UiCtlDropMenuEntry off = {PtMemberMenuEntryProc, MENU_ENTRY_FLAG_OFF, nullptr, nullptr,
                                      TextEncodeId(TEXT_MENU_FLAG_OFF)};
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &off, nullptr);
        } else if (code == PT_PLAYER_CHILD_MENU && n->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            // The flag is read when the entry is chosen, and a request is made only if it would
            // change something. The setter takes no player, which fits because only the controlled
            // character's row has this menu.
            const bool set = PartyCliIsPlayerFlag2(0, m_playerId);
            switch (uint32_t(uintptr_t(n->data))) {
                case MENU_ENTRY_FLAG_ON:
                    if (!set)
                        PartyCliSetPlayerFlag2(1);
                    break;
                case MENU_ENTRY_FLAG_OFF:
                    if (set)
                        PartyCliSetPlayerFlag2(0);
                    break;
                default:
                    AssertFailed("No valid case for switch variable 'entry'", __FILE__, __LINE__);
            }
        } else if (code == PT_PLAYER_CHILD_ADD_HERO && n->notifyId == PT_ROW_NOTIFY_RESIZED) {
            // The list's change of height also changes this row's, so the news is passed on to
            // whoever sizes the roster.
            FrameNotify(m_frameId, PT_ROW_NOTIFY_RESIZED, nullptr, nullptr);
        }
    }
    void OnEnable(void* data) override { EnableRow(m_frameId, data != nullptr); }
    // Puts the assist button on the side that faces the middle of the screen. A row from 100 to
    // 300 on a screen 1000 wide has its middle at 200, left of 500, so the button goes to the
    // right.
    void OnMove(void*) override {
        const HFrame assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (!assist)
            return;
        const Rect rect = FrameGetFrameRect(m_frameId);
        const Vec2 screen = FrameGetScreenRect();
        SendValue(assist, PT_ASSIST_MSG_RIGHT, (rect.x0 + rect.x1) / 2 < screen.x / 2 ? 1 : 0);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        float left = 0;
        const HFrame menu = Child(PT_PLAYER_CHILD_MENU);
        const HFrame plate = Child(PT_ROW_CHILD_PLATE);
        // The menu, icon and assist button line up with the plate at the top of the row, not with
        // the whole row, which also holds the heroes. Hence the plate's height is measured on its
        // own first.
        const float plateHeight = FrameMeasure(plate, {size->width, 0}).y;
        if (menu && FrameIsShown(menu)) {
            const float side = FrameMeasure(menu, {0, 0}).x;
            FrameSetRect(menu, {0, size->height - plateHeight}, {side, plateHeight});
            left += side;
        }
        if (const HFrame icon = Child(PT_ROW_CHILD_PROFESSION)) {
            // The icon is inset by one unit above and below: for a plate 20 high it is 18 square
            // and starts 1 above the plate's lower edge.
            const float side = std::max(0.0f, plateHeight - 2);
            FrameSetRect(icon, {left, size->height - plateHeight + 1}, {side, side});
            left += side;
        }
        // From here each call hands its lower edge to the next: plate, heroes in slot order, then
        // the add-hero list. The plate must go first, since the positions above assume it sits at
        // the top.
        float top = PlaceTop(plate, left, size->width, size->height);
        for (AgentId agent : m_heroAgentId)
            if (agent)
                top = PlaceTop(Child(PT_PLAYER_CHILD_HERO_FIRST + agent), left, size->width, top);
        PlaceTop(Child(PT_PLAYER_CHILD_ADD_HERO), left, size->width, top);
        if (const HFrame assist = Child(PT_PLAYER_CHILD_ASSIST)) {
            uint32_t right = 0;
            FrameSendMsg(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &right);
            // Centres the button on the plate's height. In a row 60 high with a plate of 20, y is
            // 60 - 10 - 8 = 42, so the button covers 42 to 58 around the plate's middle at 50.
            const float y = size->height - plateHeight / 2 - ASSIST_HEIGHT / 2;
            // The button lies outside the row, touching its right or left edge, so it does not
            // count in OnMeasure.
            FrameSetRect(assist, {right ? size->width : -ASSIST_WIDTH, y}, {ASSIST_WIDTH, ASSIST_HEIGHT});
        }
    }
    // Sums the same children that OnSize stacks; hidden or missing ones add 0. A child added to
    // one of the two methods must be added to the other.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        float height = MeasureShown(Child(PT_ROW_CHILD_PLATE), m->width);
        for (AgentId agent : m_heroAgentId)
            if (agent)
                height += MeasureShown(Child(PT_PLAYER_CHILD_HERO_FIRST + agent), m->width);
        height += MeasureShown(Child(PT_PLAYER_CHILD_ADD_HERO), m->width);
        *m->result = {m->width, height};
    }
};

// Handles the roster's own messages for an existing row; everything else falls through to the
// virtual handlers by way of UiCtlInstance.
uint32_t PlayerRowMsg(const FrameMsgHdr& hdr, CPlayerRow* self, void* data, void* out) {
    switch (hdr.msgId) {
        case PT_ROW_MSG_SELECT: {
            const auto* selection = static_cast<const PtSelection*>(data);
            if (!selection)
                return 0;
            // A hero selection is routed by its packed key: only the row of the hero's owner
            // forwards it, and the hero row then compares the full key itself.
            if (selection->memberType == MEMBER_TYPE_HERO) {
                uint32_t player = 0, agent = 0;
                PtUtilUnpackHeroKey(selection->id, &player, &agent);
                if (player == self->m_playerId && agent)
                    FrameSendMsg(self->Child(PT_PLAYER_CHILD_HERO_FIRST + agent), PT_ROW_MSG_SELECT, data,
                                 nullptr);
            } else {
                TellSelected(hdr.frameId, selection, MEMBER_TYPE_PLAYER, self->m_playerId);
            }
            return 0;
        }
        case PT_PLAYER_MSG_HEROES:
            // The receiver's buffer must have room for PT_HERO_SLOTS words; free slots are copied
            // as 0.
            if (out)
                std::copy(std::begin(self->m_heroAgentId), std::end(self->m_heroAgentId),
                          static_cast<uint32_t*>(out));
            return 0;
        case UI_MSG_PARTY_HERO_ADDED:
            self->AddHero(static_cast<const PartyUiMember*>(data));
            return 0;
        case UI_MSG_PARTY_HERO_REMOVED:
            self->RemoveHero(static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_HERO_ADDED:
            // The pool's first hero often arrives after the window has taken its size: the row
            // grows by the list, and the window must grow with it or the list hides below its view.
            if (self->UpdateAddHero()) {
                FrameRelayout(hdr.frameId);
                FrameNotify(hdr.frameId, PT_ROW_NOTIFY_RESIZED, nullptr, nullptr);
            }
            return 0;
        case UI_MSG_PARTY_LOCK_CHANGED:
            if (const HFrame list = self->Child(PT_PLAYER_CHILD_ADD_HERO)) {
                // The data points to a word that is non-zero while locked. Null data counts as
                // unlocked and shows the list.
                const bool shown = !(data && *static_cast<const uint32_t*>(data));
                // Only a real change of visibility causes a new layout and a notification, so a
                // repeated lock message costs nothing.
                if (shown != FrameIsShown(list)) {
                    FrameShow(list, shown);
                    FrameRelayout(hdr.frameId);
                    FrameNotify(hdr.frameId, PT_ROW_NOTIFY_RESIZED, nullptr, nullptr);
                }
            }
            return 0;
        case UI_MSG_PARTY_PLAYER_FLAG1_SET:
        case UI_MSG_PARTY_PLAYER_FLAG1_CLEARED:
            self->OnReady(static_cast<const PartyUiMember*>(data),
                          hdr.msgId == UI_MSG_PARTY_PLAYER_FLAG1_SET);
            return 0;
        case UI_MSG_PARTY_TARGET_CHANGED:
            self->OnCalledTarget(static_cast<const uint32_t*>(data));
            return 0;
        default:
            return UiCtlInstance<CPlayerRow>(hdr, data, out);
    }
}

// ---- Henchman row ----

class CHenchmanRow : public CCtlInstance {
public:
    AgentId m_agent;

    void OnCreate(void* createParam) override {
        const auto* msg = static_cast<const PartyUiMember*>(createParam);
        if (!msg)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (!msg->member)
            AssertFailed("uiMsg.henchman", __FILE__, __LINE__);
        m_agent = static_cast<const PartyClient::Henchman*>(msg->member)->agentId;
        SendValue(CreatePlate(m_frameId, PlateStyles(m_frameId)), GM_AGENT_STATUS_MSG_SET_AGENT, m_agent);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == PT_ROW_CHILD_PLATE && n->notifyId == GM_AGENT_STATUS_NOTIFY_OUTPOST)
            NotifySelect(m_frameId, MEMBER_TYPE_HENCHMAN, n->data != nullptr, m_agent);
    }
    void OnEnable(void* data) override { EnableRow(m_frameId, data != nullptr); }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(FrameGetChild(m_frameId, PT_ROW_CHILD_PLATE), {0, 0}, {size->width, size->height});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        *m->result = {m->width, FrameMeasure(FrameGetChild(m_frameId, PT_ROW_CHILD_PLATE), {m->width, 0}).y};
    }
};

// ---- Team agent row ----

class CTeamAgentRow : public CCtlInstance {
public:
    AgentId m_agent;
    // The number on the commander button; 0 until the agent is first found to have a commander.
    uint32_t m_number;

    HFrame Button() const { return FrameGetChild(m_frameId, PT_TEAM_AGENT_CHILD_COMMANDER); }

    void OnCreate(void* createParam) override {
        const auto* msg = static_cast<const PartyUiMember*>(createParam);
        if (!msg)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (!msg->member)
            AssertFailed("uiMsg.teamAgent", __FILE__, __LINE__);
        // For this row type the member pointer leads to the bare agent id, not to a party
        // structure as in the other rows.
        m_agent = *static_cast<const uint32_t*>(msg->member);
        m_number = 0;
        SendValue(CreatePlate(m_frameId, PlateStyles(m_frameId)), GM_AGENT_STATUS_MSG_SET_AGENT, m_agent);
        FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX | 0x300, PT_TEAM_AGENT_CHILD_COMMANDER,
                    PtAgentCommanderBtnProc, nullptr, nullptr);
        FrameRegisterMsg(m_frameId, UI_MSG_PET_ADDED);
        // Passing false keeps the parent from being notified about a row that is still being
        // created.
        Update(false);
    }
    // Brings button, number and check state into line with the commander. It can run more than
    // once, at creation and on each UI_MSG_PET_ADDED for this agent.
    void Update(bool notify) {
        CharPetInfo info = {};
        const bool commanded = CharCliCommanderGet(m_agent, &info);
        const HFrame button = Button();
        FrameShow(button, commanded);
        // Without a commander the button is hidden and the method stops before the number lookup,
        // which asserts for an agent that is not in the commander list.
        if (!commanded)
            return;
        m_number = PtTeamAgentCommanderNumber(m_agent);
        TArray<char16_t> label;
        CtlBtnSetCodedText(
            button, TextEncodeToBuffer(&label, TEXT_NUMBER, TEXT_PARAM_NUM1, m_number, TEXT_PARAM_END));
        // As with heroes, the window may be open already, so its state is asked for; without an
        // answer the box is unchecked.
        uint32_t open = 0;
        FrameBroadcastMsg(UI_MSG_PET_COMMANDER_QUERY, Value(m_agent), &open);
        CtlBtnSetChecked(button, open != 0);
        for (uint32_t id :
             {UI_MSG_PET_COMMANDER_CLOSED, UI_MSG_PET_COMMANDER_OPENED, UI_MSG_PET_COMMANDER_NUMBER})
            FrameRegisterMsg(m_frameId, id);
        FrameRelayout(m_frameId);
        if (notify)
            FrameNotify(m_frameId, PT_ROW_NOTIFY_COMMANDER, Value(m_agent), nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != PT_TEAM_AGENT_CHILD_COMMANDER)
            return;
        const uint32_t agent = m_agent;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_OPEN, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_CLOSE, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    }
    void OnEnable(void* data) override { EnableRow(m_frameId, data != nullptr); }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        float x = 0;
        // Unlike the hero row, this one gives the button's column back to the plate while the
        // button is hidden. That is why Update must relayout after showing it.
        if (FrameIsShown(Button())) {
            FrameSetRect(Button(), {0, size->height - COMMANDER_SIZE}, {COMMANDER_SIZE, COMMANDER_SIZE});
            x = COMMANDER_SIZE;
        }
        FrameSetRect(FrameGetChild(m_frameId, PT_ROW_CHILD_PLATE), {x, 0},
                     {std::max(0.0f, size->width - x), size->height});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        *m->result = {m->width, FrameMeasure(FrameGetChild(m_frameId, PT_ROW_CHILD_PLATE), {m->width, 0}).y};
    }
};

uint32_t TeamAgentMsg(const FrameMsgHdr& hdr, CTeamAgentRow* self, void* data, void* out) {
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        // Team agents cannot be selected here, so the message is consumed without marking the
        // plate.
        case PT_ROW_MSG_SELECT:
            return 0;
        case UI_MSG_PET_ADDED:
            if (words && words[0] == self->m_agent)
                self->Update(true);
            return 0;
        case UI_MSG_PET_COMMANDER_NUMBER:
            // The question is broadcast to all such rows. Only the one with this agent answers,
            // and the others leave the caller's value untouched.
            if (words && words[0] == self->m_agent && out)
                *static_cast<uint32_t*>(out) = self->m_number;
            return 0;
        case UI_MSG_PET_COMMANDER_CLOSED:
        case UI_MSG_PET_COMMANDER_OPENED:
            // The pet's window broadcasts its pet as the message's value.
            if (AgentId(reinterpret_cast<uintptr_t>(data)) == self->m_agent) {
                if (!self->Button())
                    AssertFailed("petFrame", __FILE__, __LINE__);
                CtlBtnSetChecked(self->Button(), hdr.msgId == UI_MSG_PET_COMMANDER_OPENED);
            }
            return 0;
        default:
            return UiCtlInstance<CTeamAgentRow>(hdr, data, out);
    }
}

// ---- Small controls ----

class CProfessionIcon : public CCtlInstance {
public:
    uint32_t m_primary;
    uint32_t m_secondary;

    void OnCreate(void*) override {
        // These defaults equal those PtProfessionIconProc uses for agent 0, so setting agent 0 on
        // a new icon changes nothing and repaints nothing.
        m_primary = 1;
        m_secondary = 0;
    }
    void Set(uint32_t primary, uint32_t secondary) {
        if (primary == m_primary && secondary == m_secondary)
            return;
        m_primary = primary;
        m_secondary = secondary;
        FrameInvalidateContent(m_frameId);
    }
    void OnContent(void* data) override {
        const auto* build = static_cast<const FrameContentParams*>(data);
        if (!build)
            return;
        const GrRect rect = build->clientRect;
        auto piece = [&](uint32_t profession, float x0, float x1, float u0, float u1) {
            // An unknown number draws nothing. Without this test PtProfessionImage would fall back
            // to entry 0 and show that icon instead.
            if (profession >= arrsize(PROFESSION_IMAGES))
                return;
            // The strip is 1024 wide with cells of 64. Profession 1 is image 9, so its cell starts
            // at 576; as a secondary it is cut from 576 + 32 = 608, 32 wide.
            const float left = float(PtProfessionImage(profession)) * 64.0f;
            UiCtlArt::Art(m_frameId, {x0, rect.y0, x1, rect.y1}, PT_ART_PROFESSIONS, 1024, 64, 0, 0, 0,
                          {left + u0 * 64.0f, 0}, {(u1 - u0) * 64.0f, 64});
        };
        if (!m_secondary) {
            piece(m_primary, rect.x0, rect.x1, 0, 1);
        } else {
            const float mid = (rect.x0 + rect.x1) / 2;
            piece(m_primary, rect.x0, mid, 0, 0.5f);
            piece(m_secondary, mid, rect.x1, 0.5f, 1);
        }
    }
};

// The arrow beside a player row that takes over his called target. It only reports the click; the
// player row holds the target and acts on it.
class CAssistButton : public CCtlInstance {
public:
    // Bit 1 is set for the newest caller, bit 2 while the button sits to the right of its row.
    // Both choose the image, and bit 1 also lets the key's name show.
    uint32_t m_flags;
    bool m_hover;
    // The assist key's name as last decoded (PT_ASSIST_LABEL_CHARS and a terminator at most; a
    // longer name is kept as too long, which is all the drawing needs to know).
    char16_t m_label[PT_ASSIST_LABEL_CHARS + 1];
    // The full length of the decoded name, not of the clipped copy in m_label. PtAssistLabelShown
    // needs it to refuse a name that was cut.
    uint32_t m_labelLength;

    void OnCreate(void*) override {
        m_flags = 0;
        m_hover = false;
        m_label[0] = 0;
        m_labelLength = 0;
        FrameRegisterMsg(m_frameId, FRAME_MSG_KEYS_REMAPPED);
        // Asks for the name at once; until OnTextDecoded brings it the length is 0 and no label is
        // drawn.
        RequestLabel();
    }
    // The name of the first key bound to the assist action, else text 1; names are coded texts that
    // arrive decoded later.
    void RequestLabel() {
        uint32_t cursor = 0, key = 0;
        FrameTextDecode(
            m_frameId,
            FrameEnumKeys(KEY_ACTION_ASSIST, &cursor, &key) ? ConstKeyGetName(key) : TextEncodeId(1), 0);
    }
    void OnTextDecoded(void* data) override {
        const auto* decoded = static_cast<const FrameTextDecoded*>(data);
        const char16_t* text = decoded && decoded->text ? decoded->text : u"";
        m_labelLength = StrLen(text);
        // Copies at most what the buffer holds and leaves room for the terminator. A missing text
        // counts as empty, so the copy is then just the terminator.
        const uint32_t kept = std::min(m_labelLength, PT_ASSIST_LABEL_CHARS);
        std::copy(text, text + kept, m_label);
        m_label[kept] = 0;
        FrameInvalidateContent(m_frameId);
    }
    const char16_t* ShownLabel() const {
        return PtAssistLabelShown(m_flags, m_labelLength) ? m_label : nullptr;
    }
    void OnMouseOver(void* data) override {
        m_hover = data != nullptr;
        FrameInvalidateContent(m_frameId);
    }
    void OnKeysRemapped() override {
        RequestLabel();
        FrameInvalidateContent(m_frameId);
    }
    void SetFlag(uint32_t bit, bool on) {
        // Works out the new flags first, so a message that repeats the current state does not
        // rebuild the content.
        const uint32_t flags = on ? m_flags | bit : m_flags & ~bit;
        if (flags != m_flags) {
            m_flags = flags;
            FrameInvalidateContent(m_frameId);
        }
    }
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (mouse && mouse->button == 0)
            FrameNotify(m_frameId, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    void OnContent(void* data) override {
        const auto* build = static_cast<const FrameContentParams*>(data);
        if (!build)
            return;
        GrRect rect = build->clientRect;
        if (m_hover) {
            // Under the mouse the art grows by a tenth on each side: 32 by 16 becomes 38.4 by
            // 19.2. The label's box below uses the unscaled rectangle and so stays put.
            const float dx = (rect.x1 - rect.x0) / 10, dy = (rect.y1 - rect.y0) / 10;
            rect = {rect.x0 - dx, rect.y0 - dy, rect.x1 + dx, rect.y1 + dy};
        }
        const uint32_t image = PtAssistImage(m_flags);
        // The art is a grid of two columns and two rows of 32 by 16. Flags 1 give image 2, which
        // is cut at (0, 16); flags 2 give image 1, cut at (32, 0).
        UiCtlArt::Art(m_frameId, {rect.x0, rect.y0, rect.x1, rect.y1}, PT_ART_ASSIST, 64, 32, 0, 0, 0,
                      {float(image % 2) * 32, float(image / 2) * 16}, {32, 16});
        if (const char16_t* label = ShownLabel()) {
            // The key's name sits on the arrow's tail, which points away from the screen's middle.
            const GrRect& c = build->clientRect;
            const GrRect box = (m_flags & 2) ? GrRect{c.x0 + 12, c.y0, c.x0 + 32, c.y0 + 13}
                                             : GrRect{c.x0, c.y0, c.x0 + 18, c.y0 + 13};
            FrameSetText(m_frameId, label, -1, box, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF, nullptr,
                         nullptr, FRAME_LAYER_TEXT);
        }
    }
};

}  // namespace ptrows

using namespace ptrows;

uint32_t PtProfessionImage(uint32_t profession) {
    return profession < arrsize(PROFESSION_IMAGES) ? PROFESSION_IMAGES[profession] : PROFESSION_IMAGES[0];
}

uint32_t PtAssistImage(uint32_t flags) {
    // Swaps the two low bits: the current mark picks the art's row and the side picks its column.
    // So flags 0, 1, 2, 3 become images 0, 2, 1, 3.
    return ((flags & 1) << 1) | ((flags >> 1) & 1);
}

bool PtAssistLabelShown(uint32_t flags, uint32_t labelLength) {
    // The name shows only on the newest caller's button, and only if it is neither empty nor
    // longer than the buffer, so a clipped name never appears.
    return (flags & 1) && labelLength >= 1 && labelLength <= PT_ASSIST_LABEL_CHARS;
}

// Numbers pets after the heroes, so their buttons continue the heroes' count: with 3 heroes the
// second agent in the commander list gets 2 + 3 = 5. The agent must be in that list, otherwise the
// function asserts.
uint32_t PtTeamAgentCommanderNumber(AgentId agent) {
    uint32_t index = 0, position = 0;
    CharPetInfo info = {};
    while (CharCliCommanderEnum(&index, &info)) {
        ++position;
        if (info.agent == agent)
            return position + CharCliHeroCount();
    }
    AssertFailed("agentId", __FILE__, __LINE__);
}

uint32_t PtHeroProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return HeroRowProc(hdr, data, out);
}

uint32_t PtPlayerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE)
        return PlayerRowMsg(hdr, UiCtlInstanceGet<CPlayerRow>(hdr), data, out);
    return UiCtlInstance<CPlayerRow>(hdr, data, out);
}

uint32_t PtHenchmanProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The create message needs no separate test here, because only the selection message is
    // handled before the instance dispatch.
    if (hdr.msgId == PT_ROW_MSG_SELECT && hdr.param && *hdr.param) {
        TellSelected(hdr.frameId, static_cast<const PtSelection*>(data), MEMBER_TYPE_HENCHMAN,
                     UiCtlInstanceGet<CHenchmanRow>(hdr)->m_agent);
        return 0;
    }
    return UiCtlInstance<CHenchmanRow>(hdr, data, out);
}

uint32_t PtTeamAgentProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE)
        return TeamAgentMsg(hdr, UiCtlInstanceGet<CTeamAgentRow>(hdr), data, out);
    return UiCtlInstance<CTeamAgentRow>(hdr, data, out);
}

// Extends the agent status control: naming it as the base at class creation makes FrameDefProc
// pass on to it whatever is not changed here.
uint32_t PtAgentPlateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = GmAgentStatusProc;
            return 0;
        case FRAME_MSG_MEASURE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // Rounds the height up to a whole unit after the base has measured, so stacked plates
            // start on whole coordinates: 18.2 becomes 19.
            if (m && m->result)
                m->result->y = std::ceil(m->result->y);
            return result;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            // The status plate tells its owner of a click on outposts only; a roster hears every one.
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // The base runs first and its handling may destroy the frame, hence the validity test.
            // Outposts are excluded because the base has already notified there, and a second
            // notification would report one click twice.
            if (FrameIsValid(hdr.frameId) && mouse && mouse->button == 0 &&
                MissionCliGetMap() != MISSION_MAP_OUTPOST)
                FrameNotify(hdr.frameId, GM_AGENT_STATUS_NOTIFY_OUTPOST, Value(1), nullptr);
            return result;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtProfessionIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE) {
        auto* self = UiCtlInstanceGet<CProfessionIcon>(hdr);
        // FRAME_MSG_EX carries an agent id as its value, while the next message number carries a
        // pointer to two words, primary and secondary. The two forms must not be mixed up.
        if (hdr.msgId == FRAME_MSG_EX) {
            // Preset to a single profession 1, which is what the icon shows for agent 0.
            uint32_t primary = 1, secondary = 0;
            if (const AgentId agent = AgentId(uintptr_t(data)))
                AvCharGetProfessions(agent, &primary, &secondary);
            self->Set(primary, secondary);
            return 0;
        }
        if (hdr.msgId == FRAME_MSG_EX + 1 && data) {
            const auto* pair = static_cast<const uint32_t*>(data);
            self->Set(pair[0], pair[1]);
            return 0;
        }
    }
    return UiCtlInstance<CProfessionIcon>(hdr, data, out);
}

uint32_t PtAssistButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE) {
        auto* self = UiCtlInstanceGet<CAssistButton>(hdr);
        switch (hdr.msgId) {
            case PT_ASSIST_MSG_CURRENT:
                self->SetFlag(1, data != nullptr);
                return 0;
            case PT_ASSIST_MSG_RIGHT:
                self->SetFlag(2, data != nullptr);
                return 0;
            case PT_ASSIST_MSG_LABEL:
                // Hands out a pointer into the instance's own buffer, or null if no name is shown.
                // It is valid only while the button exists, and its text changes when a new name
                // is decoded.
                if (out)
                    *static_cast<const char16_t**>(out) = self->ShownLabel();
                return 0;
            case PT_ASSIST_MSG_IS_RIGHT:
                // CPlayerRow::OnSize asks this to place the button, so the side set by OnMove
                // takes effect at the next layout.
                if (!out)
                    AssertFailed("isRight", __FILE__, __LINE__);
                *static_cast<uint32_t*>(out) = (self->m_flags >> 1) & 1;
                return 0;
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {ASSIST_WIDTH, ASSIST_HEIGHT};
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CAssistButton>(hdr, data, out);
}

uint32_t PtCommanderLabelColor(bool enabled, bool hover) {
    // Disabled is tested first, so a disabled button keeps its dull colour even under the mouse.
    return !enabled ? 0xFFA0A0A0u : hover ? 0xFFFFFF00u : 0xFFFFFFFFu;
}

namespace ptrows {

// The commander button's own art in place of the engine button's box: its image (1 while its
// commander is open), the highlight under the mouse, and the number in the state's colour.
void CommanderContent(HFrame id, const FrameContentParams* build) {
    if (!build)
        return;
    const GrRect rect = {0, 0, build->width, build->height};
    // Each part is drawn only when its layer is being built, so a rebuild of one layer does not
    // add the other part again. The layer numbers passed to Art, 4 and 2, match the bits 0x10 and
    // 0x4.
    if (build->layers & 0x10) {
        const float image = CtlBtnIsChecked(id) ? 1.0f : 0.0f;
        UiCtlArt::Art(id, rect, PT_ART_COMMANDER, 64, 32, 0, 0, 4, {image * COMMANDER_SIZE, 0},
                      {COMMANDER_SIZE, COMMANDER_SIZE});
    }
    if ((build->layers & 0x4) && FrameHasMouseFocus(id)) {
        // The highlight is 32 square and centred, so on a button of 20 it reaches from -6 to 26
        // and spills 6 beyond each edge.
        const float cx = build->width / 2, cy = build->height / 2;
        UiCtlArt::Art(id, {cx - 16, cy - 16, cx + 16, cy + 16}, PT_ART_COMMANDER_HIGHLIGHT, 32, 32, 0, 0, 2);
    }
}

void CommanderLabel(HFrame id, const FrameTextMsg* msg) {
    if (!msg)
        return;
    // The number fills the whole button, moved down by one unit, centred: the engine button leaves
    // a check box's room on its left, where a number of two digits would not fit.
    const Rect frame = FrameGetFrameRect(id);
    // The text's rectangle is narrower than the button, so half the difference is added on each
    // side. For a button 20 wide and a rectangle 8 wide, beside is 6 and the box runs from -6 to
    // 14, the full 20. The clamp stops a wider rectangle from being narrowed.
    const float beside = std::max(0.0f, (frame.x1 - frame.x0 - msg->rect.x1) / 2);
    const GrRect box = {-beside, msg->rect.y0 - 1, msg->rect.x1 + beside, msg->rect.y1 - 1};
    FrameSetText(id, msg->text, msg->length, box, msg->options | FRAME_TEXT_CENTER_X | FRAME_TEXT_CENTER_Y,
                 FRAME_TEXT_STYLE_DEFAULT, msg->flags,
                 PtCommanderLabelColor(FrameIsEnabledInTree(id), FrameHasMouseFocus(id) != 0), msg->params,
                 msg->models, FRAME_LAYER_TEXT);
}

}  // namespace ptrows

// Keeps the engine button's behaviour, such as checking and notifying, but replaces its size, box,
// art and label.
uint32_t PtAgentCommanderBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlBtnProc;
            create->baseFlags = 0x10000;
            return 0;
        }
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {COMMANDER_SIZE, COMMANDER_SIZE};
            return 0;
        case FRAME_MSG_ADD:
            // No engine box: the button's art is its own.
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            // The base builds its content first and the button's own art is added after it,
            // provided the frame still exists by then.
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (FrameIsValid(hdr.frameId))
                CommanderContent(hdr.frameId, static_cast<const FrameContentParams*>(data));
            return result;
        }
        case PT_COMMANDER_MSG_DRAW_LABEL:
            // Returns without calling the base, otherwise the engine button would draw its own
            // label as well.
            CommanderLabel(hdr.frameId, static_cast<const FrameTextMsg*>(data));
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// An entry of the member menu: the standard drop-menu entry, repainted when the local player's
// flag 2 changes.
uint32_t PtMemberMenuEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDropMenuEntryProc;
            return 0;
        case FRAME_MSG_CREATE:
            // Registered before the base handles creation, and the base's result is returned so
            // that its own setup still takes place.
            FrameRegisterMsg(hdr.frameId, UI_MSG_PARTY_PLAYER_FLAG2_CHANGED);
            return FrameDefProc(hdr, data, out);
        case UI_MSG_PARTY_PLAYER_FLAG2_CHANGED: {
            const auto* member = static_cast<const PartyUiMember*>(data);
            // The broadcast may concern any member of a party; only a change of the local player's
            // own flag calls for a repaint.
            if (member && member->member &&
                static_cast<const PartyClient::Player*>(member->member)->playerId == MissionCliGetPlayerId())
                FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {23, 23};
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// ---- Add-hero list ----

namespace ptrows {

// A drop list of the heroes that can still be added. Item 0 is a caption that stays selected, so
// choosing another item acts like pressing a button. Fill rebuilds the entries and Check decides
// whether the control is visible.
class CAddHero : public CCtlInstance {
    static constexpr float LIST_WIDTH = 150;

public:
    HFrame List() const { return FrameGetChild(m_frameId, 0); }

    void OnCreate(void*) override {
        const HFrame list = FrameCreate(m_frameId, 0x2300, 0, UiCtlDropListProc, nullptr, nullptr);
        CtlDropListSetListWidth(list, LIST_WIDTH);
        for (uint32_t id : {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_ADDED, UI_MSG_HERO_DEACTIVATED,
                            UI_MSG_HERO_DISABLED, UI_MSG_HERO_ENABLED})
            FrameRegisterMsg(m_frameId, id);
        PtUtilRegisterSizeMessages(m_frameId);
        Fill();
        Check();
    }
    // Rebuilds the whole list. Clearing it first makes repeated calls possible, and selecting the
    // caption again resets the list after a choice.
    void Fill() {
        const HFrame list = List();
        FrameSendMsg(list, PT_DROP_LIST_MSG_CLEAR, nullptr, nullptr);
        // The caption carries item data 0, which OnNotify takes to mean that no hero was chosen.
        CtlDropListAddItem(list, TextEncodeId(TEXT_ADD_HERO), 0);
        FrameSendMsg(list, PT_DROP_LIST_MSG_SELECT, Value(0), nullptr);
        // The heroes of the set come in profession order; the rest after them.
        TArray<uint32_t> others;
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            uint32_t index = 0;
            // The pool is walked once per profession from index 0, which sorts by profession
            // without a separate sort. Heroes outside the set are collected by id during the same
            // passes, so they too come out in profession order.
            while (const CharHeroData* hero = CharCliHeroEnumData(&index)) {
                if (hero->profession != profession || InParty(hero))
                    continue;
                if (!PtHeroSetHas(hero->hero)) {
                    others.Add(hero->hero);
                    continue;
                }
                TArray<char16_t> text;
                EntryText(hero, &text);
                CtlDropListAddItem(list, text.Ptr(), hero->hero);
            }
        }
        for (uint32_t id : others) {
            TArray<char16_t> text;
            EntryText(CharCliHeroFind(id), &text);
            CtlDropListAddItem(list, text.Ptr(), id);
        }
    }
    // A hero counts as taken if the player's party lists him, or if his pool entry already has an
    // agent.
    static bool InParty(const CharHeroData* hero) {
        for (uint32_t i = 0; i < PartyCliGetHeroCount(0); ++i) {
            const PartyClient::Hero* member = PartyCliGetHero(0, i);
            if (member && member->heroId == hero->hero)
                return true;
        }
        return hero->agentId != 0;
    }
    static void EntryText(const CharHeroData* hero, TArray<char16_t>* text) {
        TArray<char16_t> professions;
        GmTipProfessionText(&professions, hero->profession, 0, int32_t(hero->level));
        // A hero with a name of his own is shown with it as literal text. Otherwise the name is a
        // coded text from the constant table, which needs a different parameter type.
        if (hero->name[0]) {
            TextEncodeToBuffer(text, TEXT_HERO_ENTRY, TEXT_PARAM_CODED1, professions.Ptr(),
                               TEXT_PARAM_LITERAL2, hero->name, TEXT_PARAM_END);
        } else {
            // The id is checked before the table lookup, and a hero without a row falls back to
            // text 1.
            const ConstHero* row =
                hero->hero < PARTY_HERO_ID_MAX ? ConstHeroGetClientData(hero->hero) : nullptr;
            TArray<char16_t> name;
            TextEncodeIdToBuffer(&name, row ? row->text[0] : 1);
            TextEncodeToBuffer(text, TEXT_HERO_ENTRY, TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_CODED2,
                               name.Ptr(), TEXT_PARAM_END);
        }
    }
    // Shows the list only while the party has room and the player has fewer heroes than the limit,
    // the smaller of the set's size and the row's slots. With a limit of 3, a third hero hides it.
    void Check() {
        const uint32_t limit = std::min<uint32_t>(PtHeroSetCount(), PT_HERO_SLOTS);
        const bool shown = PtUtilPartySize(0) < PtUtilMaxPartySize() && CharCliHeroCount() < limit;
        // A hidden list takes no height in the player row, so a change must be reported upwards;
        // without a change there is no notification and no needless layout.
        if (shown != FrameIsShown(m_frameId)) {
            FrameShow(m_frameId, shown);
            FrameNotify(m_frameId, PT_ROW_NOTIFY_RESIZED, nullptr, nullptr);
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != 0 || n->notifyId != CTL_DROPLIST_NOTIFY_CHANGED)
            return;
        const uint32_t selection = CtlDropListGetSelection(List());
        const uint32_t hero = CtlDropListGetItemData(List(), selection);
        // Only asks for the hero to be added. The list is not touched here; it is rebuilt when one
        // of the hero messages reaches PtAddHeroProc.
        if (hero)
            CharCliHeroAdd(hero);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(List(), {ADD_HERO_MARGIN, 0},
                     {std::max(0.0f, size->width - ADD_HERO_MARGIN), size->height});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // Measures the list at the width it will get in OnSize, after the left margin is taken
        // off, and never reports less than 20 in height.
        const float height = FrameMeasure(List(), {std::max(0.0f, m->width - ADD_HERO_MARGIN), 0}).y;
        *m->result = {m->width, std::max(height, 20.0f)};
    }
};

}  // namespace ptrows

uint32_t PtAddHeroProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE) {
        auto* self = UiCtlInstanceGet<CAddHero>(hdr);
        switch (hdr.msgId) {
            case UI_MSG_HERO_ACTIVATED:
            case UI_MSG_HERO_ADDED:
            case UI_MSG_HERO_DEACTIVATED:
                // These three messages can change the number of heroes, so the visibility is
                // checked again after the refill. Disabling or enabling a hero below only refills
                // the entries.
                self->Fill();
                self->Check();
                return 0;
            case UI_MSG_HERO_DISABLED:
            case UI_MSG_HERO_ENABLED:
                self->Fill();
                return 0;
            default:
                if (PtUtilIsSizeMessage(hdr.msgId)) {
                    // Size messages point to the number of the party concerned, and only party 0
                    // matters here. Null data is ignored, but the message still counts as handled.
                    if (data && *static_cast<const uint32_t*>(data) == 0)
                        self->Check();
                    return 0;
                }
                break;
        }
    }
    return UiCtlInstance<CAddHero>(hdr, data, out);
}
