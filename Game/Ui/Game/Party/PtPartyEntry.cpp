// The party entry: the row that stands for another party in a roster (an invitation): its leader
// with professions, its size from two members on, a tooltip of every member, a highlight while it
// is selected, and a selection when the player targets one of its members.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/Controls/GmNameProf.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

namespace ptentry {

constexpr TextId TEXT_EMPTY = 1;
constexpr TextId TEXT_SEPARATOR = 2;
constexpr TextId TEXT_COUNT = 1221;
constexpr TextId TEXT_MEMBER = 1222;
constexpr TextId TEXT_HERO = 50540;
constexpr TextId TEXT_NO_NAME = 704;
// AddInvite in the roster passes the same bit (ITEM_STYLE_INCOMING) when it lists a received
// invitation and Kind reads it back, so the two values must stay equal.
constexpr uint32_t STYLE_INCOMING = 0x10000;
constexpr GrColor COLOR_NORMAL = 0xFFF0F0F0;
constexpr GrColor COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t SELECTION_MSG_HOVER = 86;
constexpr uint32_t SELECTION_MSG_SELECTED = 87;
constexpr uint32_t COUNT_MSG_COLOR = 90;
constexpr uint32_t ACTION_DOUBLE = 3;
constexpr uint32_t ACTION_SINGLE = 6;
// The party-size messages the tooltip follows (the extra count changes nothing it shows).
constexpr uint32_t TIP_MESSAGES[] = {UI_MSG_PARTY_HENCHMAN_ADDED,   UI_MSG_PARTY_HENCHMAN_REMOVED,
                                     UI_MSG_PARTY_HENCHMEN_CLEARED, UI_MSG_PARTY_HERO_ADDED,
                                     UI_MSG_PARTY_HERO_REMOVED,     UI_MSG_PARTY_PLAYER_ADDED,
                                     UI_MSG_PARTY_PLAYER_REMOVED};

void* Value(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// The caller shares first across players, heroes and henchmen, so a separator goes before each
// entry but the very first: three entries read entry, separator, entry, separator, entry.
void AppendEntry(TArray<char16_t>* text, bool* first, TextId id, CodedString professions, CodedString name) {
    // Declared outside the if because name may point into this buffer until the append below has
    // used it.
    TArray<char16_t> noName;
    if (!name || !*name)
        name = TextEncodeIdToBuffer(&noName, TEXT_NO_NAME);
    if (!*first)
        TextAppendIdToBuffer(text, TEXT_SEPARATOR);
    *first = false;
    TextAppendToBuffer(text, id, TEXT_PARAM_CODED1, professions, TEXT_PARAM_CODED2, name, TEXT_PARAM_END);
}

class CEntryTip : public CUiTip {
public:
    explicit CEntryTip(uint32_t partyId) : m_partyId(partyId) {}
    // The text is rebuilt from the party client on each call and the result points into m_text, so
    // it holds until the next call or the end of the tip.
    const char16_t* GetText() override { return PtPartyEntryTooltip(m_partyId, &m_text); }
    // Nonzero when a size message names this party in its first word; a message for another party,
    // or one without data, gives 0.
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void*) override {
        return data && *static_cast<const uint32_t*>(data) == m_partyId && PtUtilIsSizeMessage(hdr.msgId);
    }
    void GetMessages(TArray<uint32_t>* messages) override {
        for (uint32_t id : TIP_MESSAGES)
            messages->Add(id);
    }

private:
    uint32_t m_partyId;
    TArray<char16_t> m_text;
};

CUiTip* MakeTip(const UiTipCreateParam* param) {
    return new CEntryTip(param->argument);
}

// The row does not highlight itself: a click or a matching target goes to the parent through
// NotifySelect, and the highlight and colours change when PT_ROW_MSG_SELECT comes back to Select.
// Party changes arrive through EntryMsg, which calls the Refresh methods.
class CPartyEntry : public CCtlInstance {
public:
    uint32_t m_partyId;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Kind() const {
        return FrameTestStyles(m_frameId, STYLE_INCOMING) ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
    }

    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_partyId = *static_cast<const uint32_t*>(createParam);
        // Party 0 stands for the own party in the roster and cannot be an invitation row, so a
        // zero id is refused.
        if (!m_partyId)
            AssertFailed("partyId", __FILE__, __LINE__);
        const HFrame selection =
            FrameCreate(m_frameId, 0, PT_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
        // The highlight spans the whole row (see OnSize), so it goes on a layer below the name and
        // the count.
        FrameSetSiblingLayer(selection, -1);
        FrameCreate(m_frameId, 0x8000, PT_ENTRY_CHILD_NAME_PROF, GmNameProfProc, nullptr, u"NameProf");
        FrameCreate(m_frameId, 0x88000, PT_ENTRY_CHILD_COUNT, CtlTextProc, nullptr, u"TxtCount");
        // Both refresh methods look their children up by code, so they must run after the three
        // FrameCreate calls.
        RefreshSize();
        RefreshLeader();
        // The target may already be a member of this party when the row appears, and no change
        // message would report that.
        if (const AgentId target = AvGetTarget())
            CheckTarget(target);
        FrameRegisterMsg(m_frameId, UI_MSG_TARGET_CHANGED);
        PtUtilRegisterSizeMessages(m_frameId);
    }
    void RefreshLeader() {
        const PartyClient::Player* first = PartyCliGetMember(m_partyId, 0);
        FrameSendMsg(Child(PT_ENTRY_CHILD_NAME_PROF), GM_NAME_PROF_MSG_PLAYER,
                     Value(first ? first->playerId : 0), nullptr);
    }
    void RefreshSize() {
        const uint32_t size = PtUtilPartySize(m_partyId);
        const HFrame count = Child(PT_ENTRY_CHILD_COUNT);
        // Below two members the count and the tooltip go and the form without a count applies. A
        // party shrinking from 2 to 1 ends here; one growing from 1 to 2 gets all three back
        // further down.
        if (size < 2) {
            FrameClearTooltip(m_frameId);
            FrameShow(count, false);
            FrameApplyForm(m_frameId, u"PartyEntry-NoCount");
            return;
        }
        // Set once and kept while the size changes: the tip holds the party id, not the text, and
        // reads the members itself.
        if (!FrameHasTooltip(m_frameId)) {
            const UiTipCreateParam tip = {MakeTip, m_partyId};
            FrameSetTooltip(m_frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
        }
        TArray<char16_t> text;
        CtlTextSetCodedText(count,
                            TextEncodeToBuffer(&text, TEXT_COUNT, TEXT_PARAM_NUM1, size, TEXT_PARAM_END));
        FrameShow(count, true);
        FrameApplyForm(m_frameId, u"PartyEntry");
    }
    void CheckTarget(AgentId agent) {
        // No target, or an agent that gives player id 0, leaves the selection as it is: losing the
        // target does not release the row.
        const uint32_t player = agent ? AvCharGetPlayerId(agent) : 0;
        uint32_t index = 0;
        if (player && PartyCliFindMember(m_partyId, player, &index))
            NotifySelect();
    }
    void NotifySelect() {
        PtSelection selection = {Kind(), 1, m_partyId};
        FrameNotify(m_frameId, PT_ROW_NOTIFY_SELECT, &selection, nullptr);
    }
    void Select(const PtSelection* selection) {
        // The row compares kind and id itself, so a selection meant for another row changes
        // nothing here; valid then tells whether this row is being selected or released.
        if (!selection || selection->memberType != Kind() || selection->id != m_partyId)
            return;
        const bool selected = selection->valid != 0;
        FrameSendMsg(Child(PT_ENTRY_CHILD_SELECTION), SELECTION_MSG_SELECTED, Value(selected), nullptr);
        const GrColor color = selected ? COLOR_SELECTED : COLOR_NORMAL;
        FrameSendMsg(Child(PT_ENTRY_CHILD_NAME_PROF), GM_NAME_PROF_MSG_COLOR, Value(color), nullptr);
        FrameSendMsg(Child(PT_ENTRY_CHILD_COUNT), COUNT_MSG_COLOR, Value(color), nullptr);
    }
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        if (const PartyClient::Player* first = PartyCliGetMember(m_partyId, 0)) {
            // Bit 0 of the flags picks the double action. A party without members skips the
            // broadcast, but the selection below does not depend on it.
            const uint32_t words[2] = {(mouse->flags & 1) ? ACTION_DOUBLE : ACTION_SINGLE, first->playerId};
            FrameBroadcastMsg(UI_MSG_PLAYER_CLICKED, words, nullptr);
        }
        if (FrameIsValid(m_frameId))
            NotifySelect();
    }
    void OnMouseOver(void* data) override {
        FrameSendMsg(Child(PT_ENTRY_CHILD_SELECTION), SELECTION_MSG_HOVER, data, nullptr);
    }
    void OnMove(void*) override {
        const Rect rect = FrameGetFrameRect(m_frameId);
        const Vec2 screen = FrameGetScreenRect();
        // The order of the two placements swaps at the middle of the screen. A row from x 100 to
        // 300 on a screen 1000 wide has its centre at 200, not past 500, so it counts as left and
        // asks for 12 first, then 10.
        const bool left = (rect.x0 + rect.x1) / 2 <= screen.x / 2;
        FrameSetTooltipPlacement(m_frameId, left ? 12 : 10, left ? 10 : 12, {0, 0});
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(Child(PT_ENTRY_CHILD_SELECTION), {0, 0}, {size->width, size->height});
    }
};

uint32_t EntryMsg(const FrameMsgHdr& hdr, CPartyEntry* self, void* data, void* out) {
    switch (hdr.msgId) {
        case PT_ROW_MSG_SELECT:
            self->Select(static_cast<const PtSelection*>(data));
            return 0;
        case UI_MSG_TARGET_CHANGED:
            if (data)
                self->CheckTarget(static_cast<const AvTargetChanged*>(data)->manual);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // The control measures first; a height of zero or less is then replaced by 24 at the
            // offered width, so the row cannot collapse in its list.
            const uint32_t result = UiCtlInstance<CPartyEntry>(hdr, data, out);
            if (m && m->result && m->result->y <= 0)
                *m->result = {m->width, 24.0f};
            return result;
        }
        default:
            if (PtUtilIsSizeMessage(hdr.msgId)) {
                if (data && *static_cast<const uint32_t*>(data) == self->m_partyId) {
                    self->RefreshSize();
                    // Member 0 may be a different player once one has left, so the leader is sent
                    // again.
                    if (hdr.msgId == UI_MSG_PARTY_PLAYER_REMOVED)
                        self->RefreshLeader();
                }
                return 0;
            }
            return UiCtlInstance<CPartyEntry>(hdr, data, out);
    }
}

}  // namespace ptentry

const char16_t* PtPartyEntryTooltip(uint32_t partyId, TArray<char16_t>* buffer) {
    using namespace ptentry;
    TextEncodeIdToBuffer(buffer, TEXT_EMPTY);
    bool first = true;
    for (uint32_t i = 0; i < PartyCliGetMemberCount(partyId); ++i) {
        const PartyClient::Player* player = PartyCliGetMember(partyId, i);
        if (!player)
            AssertFailed("player", __FILE__, __LINE__);
        TArray<char16_t> professions;
        GmAgentProfessionText(&professions, CharCliPlayerGetAgent(player->playerId), 1);
        AppendEntry(buffer, &first, TEXT_MEMBER, professions.Ptr(), CharCliPlayerGetName(player->playerId));
        // The party has one list of heroes for all players, so it is walked once per player to put
        // each hero right after his owner. Players 5 and 8 with a hero each read 5, his hero, 8,
        // his hero, and then the henchmen.
        for (uint32_t h = 0; h < PartyCliGetHeroCount(partyId); ++h) {
            const PartyClient::Hero* hero = PartyCliGetHero(partyId, h);
            if (!hero || hero->ownerPlayerId != player->playerId)
                continue;
            TArray<char16_t> heroProfessions;
            GmAgentProfessionText(&heroProfessions, hero->agentId, 1);
            AppendEntry(buffer, &first, TEXT_HERO, heroProfessions.Ptr(), CharCliAgentGetName(hero->agentId));
        }
    }
    for (uint32_t i = 0; i < PartyCliGetHenchmanCount(partyId); ++i) {
        const PartyClient::Henchman* henchman = PartyCliGetHenchman(partyId, i);
        if (!henchman)
            AssertFailed("henchman", __FILE__, __LINE__);
        TArray<char16_t> professions;
        GmAgentProfessionText(&professions, henchman->agentId, 1);
        AppendEntry(buffer, &first, TEXT_MEMBER, professions.Ptr(), CharCliAgentGetName(henchman->agentId));
    }
    return buffer->Ptr();
}

uint32_t PtPartyEntry(const FrameMsgHdr& hdr, void* data, void* out) {
    // Until the instance slot is filled, and for the create message itself, UiCtlInstance takes
    // the message, since EntryMsg needs an existing CPartyEntry.
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE)
        return ptentry::EntryMsg(hdr, UiCtlInstanceGet<ptentry::CPartyEntry>(hdr), data, out);
    return UiCtlInstance<ptentry::CPartyEntry>(hdr, data, out);
}
