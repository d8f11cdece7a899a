// The hero and henchman pages of the party search window: the account's heroes grouped by
// primary profession and the henchmen for hire here, each row marked while its hero or henchman
// is in the player's party.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Game/PartySearch/PtSearchInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace PtSearchMembersDetail {

// Shows heroes and henchmen as selectable rows and keeps a mark on those in the player's party. A
// list's OnCreate builds the view, adds the rows, marks them from the current party and only then
// registers for game messages. ListProc passes the listed messages to the list's OnUiMsg, which
// adds, removes or marks rows by sending them ROW_MARK. Selection travels the other way: a row
// notifies its list, and CMemberList passes the key up to the window. Keys are hero ids or agent
// ids and are never zero, because zero means no selection.
enum : uint32_t {
    ROW_DESELECT = 86,
    ROW_SELECT = 87,
    ROW_MARK = 89,
};
constexpr uint32_t LIST_GET_SELECTION = 103;
constexpr uint32_t LIST_REMOVE = 88;
// The two flags combine in m_flags, which PT_SEARCH_MEMBER_MSG_FLAGS returns as it is: 3 is a
// selected row that is also in the party.
constexpr uint32_t FLAG_IN_PARTY = 1;
constexpr uint32_t FLAG_SELECTED = 2;
constexpr uint32_t COLOR_LABEL = 0xFFA0A0A0;
constexpr uint32_t COLOR_GREY_SELECTED = 0xFFB4B4B4;
constexpr uint32_t COLOR_NAME = 0xFFF0F0F0;
constexpr uint32_t COLOR_NAME_SELECTED = 0xFFFFEAB8;
constexpr TextId TEXT_NAME = 1222;
constexpr TextId TEXT_IN_PARTY = 57760;
// Both ends are included in the hero list's loop, so a hero whose profession lies outside 1 to 10
// gets no row at creation.
constexpr uint32_t PROFESSION_FIRST = 1;
constexpr uint32_t PROFESSION_LAST = 10;
constexpr float ROW_HEIGHT = 24;
// Used twice: OnCreate registers the list for these messages, and ListProc hands just these to
// OnUiMsg. Adding a message here without a case of its own there makes it trigger a full Refresh.
constexpr uint32_t HERO_MSGS[] = {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_ADDED, UI_MSG_HERO_DEACTIVATED,
                                  UI_MSG_PARTY_ASSIGNED};
// Serves the henchman list in the same two ways as HERO_MSGS serves the hero list.
constexpr uint32_t HENCHMAN_MSGS[] = {UI_MSG_HENCHMAN_ADDED,         UI_MSG_HENCHMAN_REMOVED,
                                      UI_MSG_PARTY_HENCHMAN_ADDED,   UI_MSG_PARTY_HENCHMAN_REMOVED,
                                      UI_MSG_PARTY_HENCHMEN_CLEARED, UI_MSG_PARTY_ASSIGNED};

uint32_t Word(const void* data, uint32_t index) {
    // Null data reads as 0. The index is not checked, so the caller must know how many words the
    // message carries.
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

// ---- Rows ----

class CRow : public CCtlInstance {
public:
    uint32_t m_flags = 0;
    // The hero id or the henchman's agent id, the same value that the list uses as the item's
    // code.
    uint32_t m_key = 0;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Creates the children once the derived class has encoded its name. Colors comes last because
    // it sends messages to all three of them.
    void Build(const char16_t* coded) {
        const HFrame name = PtSearchText(m_frameId, 0x80000, PT_SEARCH_MEMBER_CHILD_NAME, u"TxtName");
        CtlTextSetCodedText(name, coded);
        const HFrame label = PtSearchText(m_frameId, 0x80000, PT_SEARCH_MEMBER_CHILD_LABEL, u"TxtInParty");
        PtSearchSetTextId(label, TEXT_IN_PARTY);
        // A new row has no flags, so its label starts hidden; Set shows it when the mark arrives.
        FrameShow(label, false);
        const HFrame select = FrameCreate(m_frameId, 0, PT_SEARCH_MEMBER_CHILD_SELECTION, GmCtlSelectionProc,
                                          nullptr, u"Select");
        // Puts the highlight behind the texts, and the next call keeps it from taking the mouse
        // input meant for the row.
        FrameSetSiblingLayer(select, -1);
        FrameSetMouseFlags(select, 0, ~0u);
        FrameSetGamepadFlags(m_frameId, 48, 48);
        Colors();
    }
    void Colors() {
        const bool selected = m_flags & FLAG_SELECTED, inParty = m_flags & FLAG_IN_PARTY;
        CtlMsgSend90(Child(PT_SEARCH_MEMBER_CHILD_LABEL), selected ? COLOR_GREY_SELECTED : COLOR_LABEL);
        // In-party rows use the greys: selected and in the party is the lighter grey, selected
        // alone the highlight colour, in the party alone the label grey, and neither the plain
        // name colour.
        const uint32_t name = selected ? (inParty ? COLOR_GREY_SELECTED : COLOR_NAME_SELECTED)
                                       : (inParty ? COLOR_LABEL : COLOR_NAME);
        CtlMsgSend90(Child(PT_SEARCH_MEMBER_CHILD_NAME), name);
        FrameSendMsg(Child(PT_SEARCH_MEMBER_CHILD_SELECTION), 87, PtSearchValue(selected), nullptr);
    }
    void Set(uint32_t flag, bool on) {
        const uint32_t flags = on ? (m_flags | flag) : (m_flags & ~flag);
        // The XOR finds a change of the party flag alone. Going from flags 2 to 3 gives 1 and
        // relabels the row; going from 1 to 3 gives 2 and only recolours it.
        const bool relabel = (flags ^ m_flags) & FLAG_IN_PARTY;
        m_flags = flags;
        Colors();
        if (relabel) {
            FrameShow(Child(PT_SEARCH_MEMBER_CHILD_LABEL), (flags & FLAG_IN_PARTY) != 0);
            // The label's width is taken from the name's, so the row must be laid out again when
            // the label appears or goes.
            FrameRelayout(m_frameId);
        }
    }
    void OnMouseButton(void* data) override { PtSearchRowPressed(m_frameId, data); }
    void OnMouseOver(void* data) override {
        // The highlight ignores the mouse itself, so the row passes the hover on to it.
        FrameSendMsg(Child(PT_SEARCH_MEMBER_CHILD_SELECTION), 86, data, nullptr);
    }
    // 2 units above and below, the highlight filling the row, 4 at the sides, the label at the right.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        FrameSetRect(Child(PT_SEARCH_MEMBER_CHILD_SELECTION), {0, 2}, {w, std::max(0.0f, h - 4)});
        // At 300 x 24 the highlight is 20 high and the texts 16. A label 60 wide starts at 236,
        // which leaves the name 232 wide; without the label the name gets 292.
        const float inner = std::max(0.0f, h - 8);
        float right = w - 4;
        const HFrame label = Child(PT_SEARCH_MEMBER_CHILD_LABEL);
        if (FrameIsShown(label)) {
            const Vec2 natural = FrameMeasure(label, {0, 0});
            right -= natural.x;
            FrameSetRect(label, {right, 4 + (inner - natural.y) / 2}, {natural.x, natural.y});
        }
        FrameSetRect(Child(PT_SEARCH_MEMBER_CHILD_NAME), {4, 4}, {std::max(0.0f, right - 4), inner});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // Takes the offered width and a fixed height, so marking a row doesn't move the rows
        // around it.
        if (m && m->result)
            *m->result = {m->width, ROW_HEIGHT};
    }
};

class CSearchHeroRow : public CRow {
public:
    void OnCreate(void* createParam) override {
        // The create parameter is the hero id itself, cast to a pointer, and must not be
        // dereferenced.
        m_key = PtSearchWord(createParam);
        if (!m_key)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        const CharHeroData* hero = CharCliHeroFind(m_key);
        if (!hero)
            AssertFailed("charHeroData", __FILE__, __LINE__);
        // The record's first value is the hero's second profession; its own name stands while it
        // wears looks of its own (look flags not 0).
        TArray<char16_t> professions;
        GmTipProfessionText(&professions, hero->profession, hero->values[0], int32_t(hero->level));
        TArray<char16_t> coded;
        // A custom name needs both conditions: look flags set and a name that isn't empty. It is
        // plain text and goes in as a literal parameter, while the standard name below is already
        // coded text.
        if (hero->lookFlags && hero->name[0]) {
            char16_t name[CHAR_HERO_NAME_CHARS + 1] = {};
            std::copy(hero->name, hero->name + CHAR_HERO_NAME_CHARS, name);
            TextEncodeToBuffer(&coded, TEXT_NAME, TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_LITERAL2,
                               name, TEXT_PARAM_END);
        } else {
            // The id is checked against the table's limit before the lookup. A hero past the
            // limit, or without a table row, falls back to text id 1.
            const ConstHero* row =
                hero->hero < PARTY_HERO_ID_MAX ? ConstHeroGetClientData(hero->hero) : nullptr;
            TArray<char16_t> name;
            TextEncodeIdToBuffer(&name, row ? row->text[0] : 1);
            TextEncodeToBuffer(&coded, TEXT_NAME, TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_CODED2,
                               name.Ptr(), TEXT_PARAM_END);
        }
        Build(coded.Ptr());
    }
    void OnMove(void*) override { PtSearchRowTooltipSide(m_frameId); }
};

class CSearchHenchmanRow : public CRow {
public:
    void OnCreate(void* createParam) override {
        m_key = PtSearchWord(createParam);
        if (!m_key)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        TArray<char16_t> professions;
        GmAgentProfessionText(&professions, m_key, 1);
        TArray<char16_t> name;
        if (const CodedString agentName = CharCliAgentGetName(m_key))
            TextAppendCodedToBuffer(&name, agentName);
        // Ends the name buffer, which also makes it a valid empty string when the agent has no
        // name.
        name.Add(0);
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, TEXT_NAME, TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_CODED2,
                           name.Ptr(), TEXT_PARAM_END);
        Build(coded.Ptr());
    }
};

// Handles the messages of both row kinds; T decides which OnCreate builds the row.
template <class T>
uint32_t RowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case ROW_DESELECT:
        case ROW_SELECT:
            // Selecting and deselecting share one call, where the comparison gives the new state
            // of the flag.
            UiCtlInstanceGet<T>(hdr)->Set(FLAG_SELECTED, hdr.msgId == ROW_SELECT);
            return 0;
        case ROW_MARK:
            UiCtlInstanceGet<T>(hdr)->Set(FLAG_IN_PARTY, PtSearchWord(data) != 0);
            return 0;
        case PT_SEARCH_MEMBER_MSG_FLAGS:
            if (out)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<T>(hdr)->m_flags;
            return 0;
        default:
            break;
    }
    return UiCtlInstance<T>(hdr, data, out);
}

// ---- Lists ----

class CMemberList : public CCtlInstance {
public:
    // Gives 0 until MakeView has created the view, so OnCreate must call that first.
    HFrame Rows() const { return PtSearchMemberRows(m_frameId); }
    void MakeView() {
        const HFrame view = FrameCreate(m_frameId, 0, 0, CtlViewProc, nullptr, u"View");
        CtlViewSetPage(view, 0x1c000, CtlFrameListSelectProc, nullptr);
    }
    void Mark(uint32_t key, bool on, const char* what) {
        const HFrame row = CtlFrameListGetItemFrameId(Rows(), key);
        if (!row) {
            // A missing row is logged and skipped; callers that expect such a case check for the
            // row themselves.
            LogMsg(LOG_ERROR, "Party search: %s %u has no row; its mark is not changed.", what, key);
            return;
        }
        FrameSendMsg(row, ROW_MARK, PtSearchValue(on), nullptr);
    }
    void ClearMarks() {
        // Walks from the first row through its siblings. The null data is read by the row as mark
        // off.
        for (HFrame row = FrameGetRelative(Rows(), 1, 0); row; row = FrameGetRelative(Rows(), 5, row))
            FrameSendMsg(row, ROW_MARK, nullptr, nullptr);
    }
    uint32_t Selection() const {
        CtlFrameListSelection selection{};
        FrameSendMsg(Rows(), LIST_GET_SELECTION, nullptr, &selection);
        // Zero is free to mean nothing selected, since rows assert that their key isn't zero.
        return selection.has ? selection.code : 0;
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != 0)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The selected row's key is passed on in the data pointer; a cleared selection below
            // sends null, which reads as 0.
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, n->data, nullptr);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, nullptr, nullptr);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            // 9 is the notification that PtSearchRowPressed sends on a double click.
            if (item && item->notifyId == 9)
                FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_ACTIVATED, nullptr, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
    }
};

class CSearchHeroList : public CMemberList {
public:
    void OnCreate(void*) override {
        MakeView();
        // Each pass enumerates all heroes again from index 0 and adds those of one profession, so
        // the rows come in profession order. Heroes with id 0 are left out because a row can't
        // have that key.
        for (uint32_t profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
            uint32_t index = 0;
            while (const CharHeroData* hero = CharCliHeroEnumData(&index))
                if (hero->profession == profession && hero->hero)
                    CtlFrameListAddItem(Rows(), 0, hero->hero, PtSearchHero, PtSearchValue(hero->hero));
        }
        Refresh();
        for (const uint32_t msg : HERO_MSGS)
            FrameRegisterMsg(m_frameId, msg);
    }
    void Refresh() {
        // Old marks go first, so a hero who is no longer active loses his mark.
        ClearMarks();
        uint32_t index = 0;
        while (const CharActiveHero* hero = CharCliHeroEnum(&index))
            Mark(hero->hero, true, "hero");
    }
    void OnUiMsg(uint32_t msgId, void* data) {
        const uint32_t hero = Word(data, 0);
        switch (msgId) {
            case UI_MSG_HERO_ACTIVATED:
            case UI_MSG_HERO_DEACTIVATED:
                Mark(hero, msgId == UI_MSG_HERO_ACTIVATED, "hero");
                return;
            case UI_MSG_HERO_ADDED:
                // Guards against id 0, against a second row for the same hero, and against a hero
                // without a record, for which the row would assert.
                if (hero && !CtlFrameListGetItemFrameId(Rows(), hero) && CharCliHeroFind(hero))
                    CtlFrameListAddItem(Rows(), 0, hero, PtSearchHero, PtSearchValue(hero));
                return;
            default:
                Refresh();
                return;
        }
    }
};

class CSearchHenchmanList : public CMemberList {
public:
    void OnCreate(void*) override {
        MakeView();
        uint32_t index = 0;
        // An agent id of 0 ends the enumeration.
        while (const AgentId agent = CharCliHenchmanEnum(&index))
            CtlFrameListAddItem(Rows(), 0, agent, PtSearchHenchman, PtSearchValue(agent));
        Refresh();
        for (const uint32_t msg : HENCHMAN_MSGS)
            FrameRegisterMsg(m_frameId, msg);
    }
    void Refresh() {
        // Clears, then marks the henchmen of party 0. One without a row is passed over here
        // without the error that Mark would log.
        ClearMarks();
        for (uint32_t i = 0; const PartyClient::Henchman* henchman = PartyCliGetHenchman(0, i); ++i)
            if (CtlFrameListGetItemFrameId(Rows(), henchman->agentId))
                FrameSendMsg(CtlFrameListGetItemFrameId(Rows(), henchman->agentId), ROW_MARK,
                             PtSearchValue(1), nullptr);
    }
    void OnUiMsg(uint32_t msgId, void* data) {
        switch (msgId) {
            case UI_MSG_HENCHMAN_ADDED: {
                const uint32_t agent = Word(data, 0);
                if (agent && !CtlFrameListGetItemFrameId(Rows(), agent)) {
                    CtlFrameListAddItem(Rows(), 0, agent, PtSearchHenchman, PtSearchValue(agent));
                    // The new row starts unmarked although its henchman may already be in the
                    // party, so the marks are read again.
                    Refresh();
                }
                return;
            }
            case UI_MSG_HENCHMAN_REMOVED: {
                const uint32_t agent = Word(data, 0);
                if (!CtlFrameListGetItemFrameId(Rows(), agent)) {
                    LogMsg(LOG_ERROR, "Party search: henchman %u left the list without a row.", agent);
                    return;
                }
                FrameSendMsg(Rows(), LIST_REMOVE, PtSearchValue(agent), nullptr);
                return;
            }
            case UI_MSG_PARTY_HENCHMAN_ADDED: {
                const auto* member = static_cast<const PartyUiMember*>(data);
                const auto* henchman =
                    member ? static_cast<const PartyClient::Henchman*>(member->member) : nullptr;
                // Another party's henchmen don't matter here. The row check keeps a member who
                // isn't listed from being logged as an error.
                if (member && member->partyId == 0 && henchman &&
                    CtlFrameListGetItemFrameId(Rows(), henchman->agentId))
                    Mark(henchman->agentId, true, "henchman");
                return;
            }
            case UI_MSG_PARTY_HENCHMAN_REMOVED:
                // Word 0 is the party and word 1 the agent; null data reads as party 0 and agent
                // 0.
                if (Word(data, 0) == 0 && CtlFrameListGetItemFrameId(Rows(), Word(data, 1)))
                    Mark(Word(data, 1), false, "henchman");
                return;
            case UI_MSG_PARTY_HENCHMEN_CLEARED:
                if (Word(data, 0) == 0)
                    ClearMarks();
                return;
            default:
                Refresh();
                return;
        }
    }
};

// Common handler of both lists. The selection query asserts on a null result, and messages found
// in msgs go to OnUiMsg; the rest falls to UiCtlInstance.
template <class T>
uint32_t ListProc(const FrameMsgHdr& hdr, void* data, void* out, const uint32_t* msgs, uint32_t count) {
    if (hdr.msgId == PT_SEARCH_PAGE_MSG_SELECTION) {
        if (!out)
            AssertFailed("selection", __FILE__, __LINE__);
        *static_cast<uint32_t*>(out) = UiCtlInstanceGet<T>(hdr)->Selection();
        return 0;
    }
    // Accepted without effect, because these rows show no party size.
    if (hdr.msgId == PT_SEARCH_PAGE_MSG_OWN_SIZE)
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (msgs[i] == hdr.msgId) {
            UiCtlInstanceGet<T>(hdr)->OnUiMsg(hdr.msgId, data);
            return 0;
        }
    }
    return UiCtlInstance<T>(hdr, data, out);
}

}  // namespace PtSearchMembersDetail

HFrame PtSearchMemberRows(HFrame memberList) {
    using namespace PtSearchMembersDetail;
    // Child 0 is the view that MakeView creates, and its page is the list that holds the rows.
    const HFrame view = FrameGetChild(memberList, 0);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t PtSearchHeroList(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchMembersDetail;
    // Passes the same array that OnCreate registers, so registration and dispatch can't drift
    // apart.
    return ListProc<CSearchHeroList>(hdr, data, out, HERO_MSGS, uint32_t(std::size(HERO_MSGS)));
}

uint32_t PtSearchHenchmanList(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchMembersDetail;
    return ListProc<CSearchHenchmanList>(hdr, data, out, HENCHMAN_MSGS, uint32_t(std::size(HENCHMAN_MSGS)));
}

uint32_t PtSearchHero(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchMembersDetail;
    return RowProc<CSearchHeroRow>(hdr, data, out);
}

uint32_t PtSearchHenchman(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchMembersDetail;
    return RowProc<CSearchHenchmanRow>(hdr, data, out);
}
