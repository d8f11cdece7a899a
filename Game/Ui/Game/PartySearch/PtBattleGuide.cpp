// The battle guide: the party battles the server offers the party in a battle outpost, each row
// describing one, and the leader's choice (with a team name where the battle takes one, a question
// before a tournament) sent to the party client. The last type chosen and the team names typed
// outlive the window in the game context.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Game/PartySearch/PtSearchInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace PtBattleGuideDetail {

// The raw message numbers and style values here must match what the engine controls handle.
// Nothing checks them at compile time, because they travel through FrameSendMsg as plain integers.
constexpr uint32_t BUTTON_STYLE = 0x40100;
constexpr uint32_t EDIT_MSG_LIMIT = 90;
constexpr uint32_t LIST_CLEAR = 86;
constexpr uint32_t LIST_SET_SORT = 100;
constexpr uint32_t LIST_GET_SELECTION = 103;
constexpr uint32_t LIST_SELECT = 104;
constexpr uint32_t IMAGE_LIST_SET = 89;
constexpr uint32_t ROW_MSG_SORT_CODE = 99;  // out: the row's sort position
constexpr uint32_t MAP_TYPE_BATTLE = 4;
constexpr uint32_t CONFIRM_NOTIFY_YES = 12;
constexpr TextId TEXT_CANCEL = 24;
constexpr TextId TEXT_INFO = 63141;
constexpr TextId TEXT_YES = 25;
constexpr TextId TEXT_NO = 26;
constexpr TextId TEXT_HIDDEN_LABEL = 3;
constexpr TextId TEXT_TITLE_BATTLES = 61770;
constexpr TextId TEXT_TITLE_TOURNAMENTS = 61771;
constexpr uint32_t ART_ICONS = 146002;  // 128 x 128: four 64 x 64 battle pictures
// Valid icon indices are 0 to 3; CRow::Fill asserts on anything larger.
constexpr uint32_t ICONS = 4;

// Shared by all rows. The first row to be created makes it, and the last one to be destroyed
// closes it and sets it back to null, so a later row can make it again.
HFrameImageList s_ptBattleIcons;
// The number of live rows, which decides how long s_ptBattleIcons lives. OnCreate and OnDestroy of
// CRow must stay paired or the images are closed too early or kept too long.
uint32_t s_ptBattleRowCount;

// Yields 0 when the map id is out of range, so the mission client is asked for a type only while
// there is a valid map.
uint32_t MapType() {
    return MissionCliGetMapId() < MISSIONS ? MissionCliGetMapType() : 0;
}

// A tournament id of 0 means the battle names none. Callers get null both then and when the
// mission client finds nothing for the id, so each has to check before using the result.
const MissionTournament* Tournament(const PartyClient::BattleEntry& battle) {
    return battle.tournamentId ? MissionCliGetTournament(battle.tournamentId) : nullptr;
}
// Reads the record as an array of 32-bit words: word 19 is bytes 76 to 79. The index must lie
// inside the record, and reordering or resizing fields of MissionTournament changes what every
// caller reads. The memcpy keeps the read free of aliasing and alignment trouble.
uint32_t TournamentWord(const MissionTournament& t, uint32_t word) {
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(&t) + 4 * word, 4);
    return value;
}

// Whether a battle gets a row: a slot, texts for its type here, and its tournament where it
// names one, with a ticket kind that has a name where the row shows it. A battle without is logged once per
// slot and type.
bool Listable(const PartyClient::BattleEntry& battle, uint32_t mapType) {
    // These two types are left out silently, before the checks that log.
    if (battle.type == 8 || battle.type == 9)
        return false;
    PtBattleTexts texts;
    const char* why = nullptr;
    // The order matters: the ticket check dereferences the tournament, which the branch before it
    // has already proved present for type 6. Type 7 skips the ticket check because its description
    // takes no ticket name. CRow::Fill asserts on the same conditions, so a battle must pass here
    // before it gets a row.
    if (!battle.slot)
        why = "slot 0";
    else if (!PtBattleRowTexts(battle.type, mapType, &texts))
        why = "no texts for its type here";
    else if ((battle.type == 6 || battle.type == 7) && !Tournament(battle))
        why = "an unknown tournament";
    else if (battle.type == 6 && TournamentWord(*Tournament(battle), 19) >= TOURNAMENT_TICKET_TYPES)
        why = "a tournament whose ticket kind is past the ticket names";
    if (!why)
        return true;
    LogMsg(LOG_ERROR, "Battle guide: battle %u of type %u has %s; it is not listed.", battle.slot,
           battle.type, why);
    return false;
}

// The array has one element more than the battle's name field and starts zeroed. A name that fills
// the whole field therefore still ends in a terminator, which the text encoder needs for a literal
// parameter.
std::array<char16_t, PARTY_BATTLE_NAME_CHARS + 1> Name(const PartyClient::BattleEntry& battle) {
    std::array<char16_t, PARTY_BATTLE_NAME_CHARS + 1> name{};
    std::copy(battle.name, battle.name + PARTY_BATTLE_NAME_CHARS, name.begin());
    return name;
}

// Returns a reference into the game context, so writing through it is what makes the typed name
// outlast the window. Map type 4 has its own buffer and all other map types share the second one.
TArray<char16_t>& TeamName(GmContext* context, uint32_t mapType) {
    return mapType == MAP_TYPE_BATTLE ? context->battleGuideTextType4 : context->battleGuideTextType15;
}

// ---- Row ----

class CRow : public CCtlInstance {
public:
    // Holds the battle's slot, the same number the list uses as the row's child code and the party
    // client as its key.
    uint32_t m_battleId = 0;
    // Taken once at creation. It cannot go stale while the list is refreshed, because CGuide::Fill
    // throws the rows away and builds new ones.
    uint32_t m_sortCode = 0;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void OnCreate(void* createParam) override {
        // The slot arrives packed in the create parameter, as CGuide::Fill passes it. Slot 0 means
        // no battle and is never listed, so it asserts here.
        m_battleId = PtSearchWord(createParam);
        if (!m_battleId)
            AssertFailed("m_battleId", __FILE__, __LINE__);
        const PartyClient::BattleEntry* battle = PartyCliGetBattleEntry(m_battleId);
        if (!battle)
            AssertFailed("partyBattle", __FILE__, __LINE__);
        m_sortCode = PtBattleSortCode(battle->type);
        // The count goes up for every row, since the increment stands left of the &&. Only the row
        // that finds it at 0 creates the images: the first row sees 0 and creates, the second sees
        // 1 and goes on.
        if (!s_ptBattleRowCount++ && !s_ptBattleIcons)
            s_ptBattleIcons = FrameImageListCreateFromArt(2, 7, 18, {64, 64}, {128, 128},
                                                          UiCtlArt::CPath(ART_ICONS), ICONS);
        const HFrame picture =
            FrameCreate(m_frameId, 0x300, PT_BATTLE_ROW_CHILD_PICTURE, CtlImageListProc, nullptr, u"Picture");
        const HFrame select =
            FrameCreate(m_frameId, 0, PT_BATTLE_ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Select");
        FrameSetSiblingLayer(select, -1);
        const HFrame description = FrameCreate(m_frameId, 0x300, PT_BATTLE_ROW_CHILD_DESCRIPTION,
                                               CtlTextMlProc, nullptr, u"Description");
        const HFrame title =
            FrameCreate(m_frameId, 0x80300, PT_BATTLE_ROW_CHILD_TITLE, CtlTextProc, nullptr, u"Title");
        FrameSetTextStyle(title, 8);
        for (const HFrame child : {picture, select, description, title})
            FrameSetMouseFlags(child, 0, ~0u);
        Fill(*battle);
    }
    // Builds title and description by battle type. Types 2 and 4 insert the battle's own name, 6
    // and 7 the tournament's name, and the rest use fixed texts. The asserts repeat what Listable
    // has already filtered, so they fire only when a row is made by some other route.
    void Fill(const PartyClient::BattleEntry& battle) {
        PtBattleTexts texts{};
        if (!PtBattleRowTexts(battle.type, MapType(), &texts))
            AssertFailed("codedTitle", __FILE__, __LINE__);
        if (texts.icon >= ICONS)
            AssertFailed("ICON_INDICES != imageIndex", __FILE__, __LINE__);
        const auto name = Name(battle);
        TArray<char16_t> title, description;
        switch (battle.type) {
            case 2:
            case 4:
                // The name is plain characters, so it goes in as a literal parameter. Names that
                // come from text ids are encoded first and passed as coded parameters, as in the
                // tournament case below.
                TextEncodeToBuffer(&title, texts.title, TEXT_PARAM_LITERAL1, name.data(), TEXT_PARAM_END);
                if (battle.type == 2)
                    TextEncodeToBuffer(&description, texts.description, TEXT_PARAM_LITERAL1, name.data(),
                                       TEXT_PARAM_END);
                else
                    TextEncodeToBuffer(&description, texts.description, TEXT_PARAM_LITERAL1, name.data(),
                                       TEXT_PARAM_NUM1, battle.value2, TEXT_PARAM_END);
                break;
            case 6:
            case 7: {
                const MissionTournament* tournament = Tournament(battle);
                if (!tournament)
                    AssertFailed("missionTournament", __FILE__, __LINE__);
                TArray<char16_t> tournamentName;
                TextEncodeIdToBuffer(&tournamentName, tournament->nameTextId);
                TextEncodeToBuffer(&title, texts.title, TEXT_PARAM_CODED1, tournamentName.Ptr(),
                                   TEXT_PARAM_END);
                if (battle.type == 6) {
                    TArray<char16_t> ticket;
                    // The ticket kind is used as an index for the name lookup. Listable has
                    // already turned away type 6 battles whose kind is TOURNAMENT_TICKET_TYPES or
                    // more.
                    TextEncodeIdToBuffer(&ticket,
                                         ConstTournamentGetTicketName(TournamentWord(*tournament, 19)));
                    TextEncodeToBuffer(&description, texts.description, TEXT_PARAM_NUM1,
                                       TournamentWord(*tournament, 17), TEXT_PARAM_CODED1, ticket.Ptr(),
                                       TEXT_PARAM_NUM2, TournamentWord(*tournament, 18), TEXT_PARAM_END);
                } else {
                    TextEncodeIdToBuffer(&description, texts.description);
                }
                break;
            }
            default:
                TextEncodeIdToBuffer(&title, texts.title);
                TextEncodeIdToBuffer(&description, texts.description);
                break;
        }
        CtlTextSetCodedText(Child(PT_BATTLE_ROW_CHILD_TITLE), title.Ptr());
        CtlTextMlSetCodedText(Child(PT_BATTLE_ROW_CHILD_DESCRIPTION), description.Ptr());
        // Without an image list the row still shows its texts and merely has no picture.
        if (s_ptBattleIcons) {
            CtlImageListImage set = {s_ptBattleIcons, texts.icon};
            FrameSendMsg(Child(PT_BATTLE_ROW_CHILD_PICTURE), IMAGE_LIST_SET, &set, nullptr);
        }
    }
    void OnDestroy() override {
        if (!s_ptBattleRowCount)
            AssertFailed("s_ptBattleRowCount", __FILE__, __LINE__);
        // The last row to go closes the images. During a refresh the clear can bring the count to
        // 0, in which case the first new row creates them again.
        if (!--s_ptBattleRowCount && s_ptBattleIcons) {
            FrameImageListClose(s_ptBattleIcons);
            s_ptBattleIcons = nullptr;
        }
    }
    void OnMouseButton(void* data) override { PtSearchRowPressed(m_frameId, data); }
    void OnMouseOver(void* data) override {
        FrameSendMsg(Child(PT_BATTLE_ROW_CHILD_SELECTION), 86, data, nullptr);
    }
    // Half the font height, rounded up so that the layout stays on whole units. It is used for the
    // row's outer border as well as the gaps between picture, title and description.
    float Margin() const { return std::ceil(FrameGetFontHeight(m_frameId) / 2); }
    // The height of the content without its border. The text width must equal the one OnSize uses,
    // or the texts wrap differently from what was measured: with width 400 and margin 8, 400 - 16
    // - 64 - 8 leaves 312. With a title of 16 and a description of 32 the texts need 56, so the
    // picture's 64 wins.
    float BlockHeight(float width) const {
        const float m = Margin();
        const float textWidth = std::max(0.0f, width - 2 * m - 64 - m);
        const float title = FrameMeasure(Child(PT_BATTLE_ROW_CHILD_TITLE), {textWidth, 0}).y;
        const float description = FrameMeasure(Child(PT_BATTLE_ROW_CHILD_DESCRIPTION), {textWidth, 0}).y;
        return std::max(64.0f, title + m + description);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height, m = Margin();
        FrameSetRect(Child(PT_BATTLE_ROW_CHILD_SELECTION), {0, 0}, {w, h});
        // Vertical positions count from the bottom edge, so subtracting from h aligns to the top.
        // In a row 80 high with margin 8 the picture starts at 8, a title 16 high at 56, and a
        // description 32 high below it at 16.
        FrameSetRect(Child(PT_BATTLE_ROW_CHILD_PICTURE), {m, h - m - 64}, {64, 64});
        const float x = m + 64 + m, textWidth = std::max(0.0f, w - x - m);
        const float title = FrameMeasure(Child(PT_BATTLE_ROW_CHILD_TITLE), {textWidth, 0}).y;
        FrameSetRect(Child(PT_BATTLE_ROW_CHILD_TITLE), {x, h - m - title}, {textWidth, title});
        const float description = FrameMeasure(Child(PT_BATTLE_ROW_CHILD_DESCRIPTION), {textWidth, 0}).y;
        FrameSetRect(Child(PT_BATTLE_ROW_CHILD_DESCRIPTION), {x, h - m - title - m - description},
                     {textWidth, description});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // The offered width is taken as it is; only the height follows from the content. A content
        // height of 64 with margin 8 gives a row of 80.
        if (m && m->result)
            *m->result = {m->width, Margin() + BlockHeight(m->width) + Margin()};
    }
};

// Asks the row by message, so the comparer needs nothing but frame handles. A row that does not
// answer counts as 0.
uint32_t SortCodeOf(HFrame row) {
    uint32_t code = 0;
    FrameSendMsg(row, ROW_MSG_SORT_CODE, nullptr, &code);
    return code;
}

// Three-way result for ascending order. The codes are compared rather than subtracted because an
// unsigned difference would wrap when the first is smaller.
int32_t CompareRows(HFrame a, HFrame b) {
    const uint32_t codeA = SortCodeOf(a), codeB = SortCodeOf(b);
    return codeA == codeB ? 0 : codeA > codeB ? 1 : -1;
}

// ---- Window ----

class CGuide : public CCtlInstance {
public:
    // Read once when the window opens. It selects the team name buffer, the name limit, the titles
    // and the question text, and it is what Listable checks battles against.
    uint32_t m_mapType = 0;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    HFrame Rows() const { return PtBattleRows(m_frameId); }
    // Returns the selected row's slot, with 0 for no selection. The two cannot be confused because
    // Listable refuses slot 0.
    uint32_t Selected() const {
        CtlFrameListSelection selection{};
        FrameSendMsg(Rows(), LIST_GET_SELECTION, nullptr, &selection);
        return selection.has ? selection.code : 0;
    }
    // Null means nothing is selected. A selected slot that the party client no longer knows is an
    // assertion, so after a change to the battle list the rows must be rebuilt by Fill before this
    // is called.
    const PartyClient::BattleEntry* SelectedBattle() const {
        const uint32_t slot = Selected();
        if (!slot)
            return nullptr;
        const PartyClient::BattleEntry* battle = PartyCliGetBattleEntry(slot);
        if (!battle)
            AssertFailed("partyBattle", __FILE__, __LINE__);
        return battle;
    }

    void OnCreate(void*) override {
        if (!GmContextExists())
            AssertFailed("gameContext", __FILE__, __LINE__);
        GmContext* context = GmContextGet();
        m_mapType = MapType();
        const HFrame id = m_frameId;
        PtSearchButton(id, BUTTON_STYLE, PT_BATTLE_CHILD_ENTER, 59780);
        PtSearchButton(id, BUTTON_STYLE, PT_BATTLE_CHILD_CANCEL, TEXT_CANCEL);
        PtSearchButton(id, BUTTON_STYLE, PT_BATTLE_CHILD_INFO, TEXT_INFO);
        const HFrame edit =
            FrameCreate(id, 0x2c100, PT_BATTLE_CHILD_TEAM, UiCtlEditProc, nullptr, u"TeamName");
        FrameSendMsg(edit, EDIT_MSG_LIMIT, PtSearchValue(m_mapType == MAP_TYPE_BATTLE ? 32 : 20), nullptr);
        const HFrame view = FrameCreate(id, 0x20000, PT_BATTLE_CHILD_LIST, CtlViewProc, nullptr, u"Battles");
        CtlViewSetPage(view, 0, CtlFrameListSelectProc, nullptr);
        // Set before Fill adds the first rows, so the list has its order from the start.
        FrameSendMsg(Rows(), LIST_SET_SORT, reinterpret_cast<void*>(CompareRows), nullptr);
        PtSearchText(id, 0x100, PT_BATTLE_CHILD_TEAM_LABEL, u"TxtTeam");
        Fill();
        // The remembered team name goes in before Update runs, because Update reads the edit's
        // length to decide on the enter button.
        TArray<char16_t>& team = TeamName(context, m_mapType);
        if (team.Count())
            CtlEditSetText(edit, team.Ptr());
        // The type of the last choice is remembered, not its slot. The first row with a battle of
        // that type is selected, and if none is offered now the list simply starts without a
        // selection.
        if (context->battleGuideKind != int32_t(PT_BATTLE_TYPE_NONE)) {
            for (HFrame row = FrameGetRelative(Rows(), 1, 0); row; row = FrameGetRelative(Rows(), 5, row)) {
                const PartyClient::BattleEntry* battle = PartyCliGetBattleEntry(FrameGetChildCode(row));
                if (battle && int32_t(battle->type) == context->battleGuideKind) {
                    FrameSendMsg(Rows(), LIST_SELECT, PtSearchValue(FrameGetChildCode(row)), nullptr);
                    break;
                }
            }
        }
        TArray<char16_t> title;
        FrameSetTitle(
            id, TextEncodeIdToBuffer(
                    &title, m_mapType == MAP_TYPE_BATTLE ? TEXT_TITLE_BATTLES : TEXT_TITLE_TOURNAMENTS));
        Update();
        FrameRegisterMsg(id, UI_MSG_PARTY_BATTLE_LIST_CHANGED);
    }

    // Rebuilds all rows from the party client while keeping the selection by slot. It reads
    // Selected and not SelectedBattle, because the kept slot may already be gone from the client
    // and SelectedBattle would assert.
    void Fill() {
        const uint32_t kept = Selected();
        FrameSendMsg(Rows(), LIST_CLEAR, nullptr, nullptr);
        uint32_t iterator = 0;
        // The iterator starts at 0 and is advanced by the client until it returns null. The slot
        // serves both as the item's code, which Selected returns, and as the row's create
        // parameter.
        while (const PartyClient::BattleEntry* battle = PartyCliNextBattleEntry(&iterator))
            if (Listable(*battle, m_mapType))
                CtlFrameListAddItem(Rows(), 0, battle->slot, PtBattleRowProc, PtSearchValue(battle->slot));
        // Selects again only if the slot got a row this time; otherwise the selection is dropped.
        if (kept && CtlFrameListGetItemFrameId(Rows(), kept))
            FrameSendMsg(Rows(), LIST_SELECT, PtSearchValue(kept), nullptr);
        FrameRelayout(m_frameId);
    }

    bool TeamNameEmpty() const { return CtlEditGetTextLength(Child(PT_BATTLE_CHILD_TEAM)) == 0; }
    // Brings buttons and team field in line with the selection. It must run after anything that
    // changes the selection, the rows or the typed name.
    void Update() {
        const PartyClient::BattleEntry* battle = SelectedBattle();
        uint32_t ticket = 0;
        // Only type 7 passes its ticket kind on to the button rule; every other type passes 0.
        if (battle && battle->type == 7) {
            const MissionTournament* tournament = Tournament(*battle);
            if (!tournament)
                AssertFailed("tournament", __FILE__, __LINE__);
            ticket = TournamentWord(*tournament, 19);
        }
        const PtBattleEnter enter =
            PtBattleEnterButton(battle != nullptr, battle ? battle->type : 0, TeamNameEmpty(), ticket);
        const HFrame button = Child(PT_BATTLE_CHILD_ENTER);
        TArray<char16_t> label;
        CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&label, enter.text));
        FrameEnable(button, enter.enabled);
        // Types 8 and 9 lie in this range but never get a row, so the button appears for 6, 7 and
        // 10.
        FrameShow(Child(PT_BATTLE_CHILD_INFO), battle && battle->type >= 6 && battle->type <= 10);
        // Only type 3 takes a team name. For other types the field is hidden but keeps its text,
        // so it is there again when a type 3 battle is chosen.
        const bool team = battle && battle->type == 3;
        const HFrame labelText = Child(PT_BATTLE_CHILD_TEAM_LABEL);
        PtSearchSetTextId(labelText,
                          team ? (m_mapType == MAP_TYPE_BATTLE ? 59813 : 59814) : TEXT_HIDDEN_LABEL);
        FrameShow(labelText, team);
        FrameShow(Child(PT_BATTLE_CHILD_TEAM), team);
        // OnSize gives hidden controls no space, so a change of visibility needs a new layout for
        // the list to take or give up the team row.
        FrameRelayout(m_frameId);
    }

    // Sends the choice to the party client and closes the window, except for type 7, which opens a
    // yes or no question first and leaves the sending to Confirmed. The caller must make sure that
    // a battle is selected.
    void Enter() {
        const PartyClient::BattleEntry* battle = SelectedBattle();
        if (!battle)
            AssertFailed("haveSelection", __FILE__, __LINE__);
        if (battle->type != 7) {
            // Zeroed so that every type other than 3 joins with an empty name, even if the hidden
            // edit still holds text.
            char16_t name[PARTY_JOIN_TEXT_CHARS + 1] = {};
            if (battle->type == 3)
                CtlEditGetText(Child(PT_BATTLE_CHILD_TEAM), name, PARTY_JOIN_TEXT_CHARS + 1);
            PartyCliJoinBattle(battle->slot, name);
            // This destroys the frame the object belongs to, so nothing may touch the members
            // afterwards and the function returns at once.
            FrameDestroy(m_frameId);
            return;
        }
        const MissionTournament* tournament = Tournament(*battle);
        if (!tournament)
            AssertFailed("missionTournament", __FILE__, __LINE__);
        // An earlier question is removed first, because Confirmed and CheckConfirm find the box by
        // its child code and expect just one.
        if (const HFrame old = Child(PT_BATTLE_CHILD_CONFIRM))
            FrameDestroy(old);
        const HFrame box =
            FrameCreate(m_frameId, 0x94000, PT_BATTLE_CHILD_CONFIRM, UiCtlDlgMsgProc, nullptr, nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        TArray<char16_t> name, question, yes, no;
        TextEncodeIdToBuffer(&name, tournament->nameTextId);
        TextEncodeToBuffer(&question, m_mapType == MAP_TYPE_BATTLE ? 63142 : 63143, TEXT_PARAM_CODED1,
                           name.Ptr(), TEXT_PARAM_END);
        FrameSendMsg(box, 88, const_cast<char16_t*>(question.Ptr()), nullptr);
        // The box carries the tournament id instead of the slot, since the list can change while
        // the question is open. If tournament 5 moves from slot 2 to slot 3 before the answer,
        // Confirmed still finds it and joins slot 3.
        FrameSetUserData(box, battle->tournamentId);
        FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, TEXT_YES)), nullptr);
        FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, TEXT_NO)), nullptr);
    }
    // Looks the slot up afresh from the tournament id, taking the first battle with a usable slot.
    // It asserts when there is none; CheckConfirm takes the question away on a list change that
    // removes the last listed battle of the tournament.
    void Confirmed() {
        const uint32_t tournamentId = uint32_t(FrameGetUserData(Child(PT_BATTLE_CHILD_CONFIRM)));
        uint32_t iterator = 0;
        uint32_t slot = 0;
        while (const PartyClient::BattleEntry* battle = PartyCliNextBattleEntry(&iterator))
            if (battle->tournamentId == tournamentId && battle->slot) {
                slot = battle->slot;
                break;
            }
        if (!slot)
            AssertFailed("battleId", __FILE__, __LINE__);
        PartyCliJoinBattle(slot, u"");
        FrameDestroy(m_frameId);
    }
    // The question stays only while a listed battle still holds its tournament.
    void CheckConfirm() {
        const HFrame box = Child(PT_BATTLE_CHILD_CONFIRM);
        if (!box)
            return;
        const uint32_t tournamentId = uint32_t(FrameGetUserData(box));
        // Walks the rows rather than the client's entries, so a battle that Listable refused does
        // not keep the question open. The rows must already be current when this runs.
        for (HFrame row = FrameGetRelative(Rows(), 1, 0); row; row = FrameGetRelative(Rows(), 5, row)) {
            const PartyClient::BattleEntry* battle = PartyCliGetBattleEntry(FrameGetChildCode(row));
            if (battle && battle->tournamentId == tournamentId)
                return;
        }
        FrameDestroy(box);
    }
    void Chosen() {
        if (!GmContextExists())
            return;
        const PartyClient::BattleEntry* battle = SelectedBattle();
        // Clearing the selection stores PT_BATTLE_TYPE_NONE, which tells the next OnCreate to
        // restore nothing.
        GmContextGet()->battleGuideKind = int32_t(battle ? battle->type : PT_BATTLE_TYPE_NONE);
    }

    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        switch (n->childCode) {
            case PT_BATTLE_CHILD_ENTER:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Enter();
                return;
            case PT_BATTLE_CHILD_CANCEL:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    // Cancelling also tells the party client, just as OnCloseQuery does, so both
                    // ways of dismissing the guide call off the mission entry.
                    PartyCliCancelEnterMission();
                    FrameDestroy(m_frameId);
                }
                return;
            case PT_BATTLE_CHILD_INFO:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    const PartyClient::BattleEntry* battle = SelectedBattle();
                    if (!battle)
                        AssertFailed("haveSelection", __FILE__, __LINE__);
                    const uint32_t words[1] = {battle->tournamentId};
                    FrameBroadcastMsg(UI_MSG_MISSION_STATUS_JOIN, const_cast<uint32_t*>(words), nullptr);
                }
                return;
            case PT_BATTLE_CHILD_CONFIRM:
                // Only the yes answer is acted on here; any other notification from the question
                // is ignored.
                if (n->notifyId == CONFIRM_NOTIFY_YES)
                    Confirmed();
                return;
            case PT_BATTLE_CHILD_TEAM:
                if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                    if (GmContextExists()) {
                        TArray<char16_t>& team = TeamName(GmContextGet(), m_mapType);
                        // One element more than the length, for the terminator: a name of 3
                        // characters needs a count of 4. An emptied edit leaves a count of 1,
                        // which OnCreate restores as an empty text.
                        team.SetCount(CtlEditGetTextLength(Child(PT_BATTLE_CHILD_TEAM)) + 1);
                        CtlEditGetText(Child(PT_BATTLE_CHILD_TEAM), team.Ptr(), team.Count());
                    }
                    // Runs even without a game context, because the enter button depends on
                    // whether the name is empty.
                    Update();
                } else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER) {
                    // The enter key in the edit and row notification 9 both press the enter
                    // button, so joining has a single path through this handler.
                    CtlBtnClick(Child(PT_BATTLE_CHILD_ENTER));
                }
                return;
            case PT_BATTLE_CHILD_LIST:
                if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ||
                    n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
                    Chosen();
                    Update();
                } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                    const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                    if (item && item->notifyId == 9)
                        CtlBtnClick(Child(PT_BATTLE_CHILD_ENTER));
                }
                return;
            default:
                return;
        }
    }
    void OnCloseQuery(void* out) override {
        if (!out)
            AssertFailed("breakClose", __FILE__, __LINE__);
        // The out value is required but left unwritten, so the guide itself does not decide
        // whether the close goes ahead.
        PartyCliCancelEnterMission();
    }
    // Buttons 1, 0, 2 at the bottom right (1 outermost), the team row above them when shown, the
    // list above all.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        float right = w, buttons = 0;
        // Each shown button moves the right edge left by its width, at least 100, and hidden ones
        // are skipped. In a window 400 wide, a cancel button of natural width 80 gets 100 and
        // starts at 300, and an enter button of 120 starts at 180.
        for (const uint32_t code : {uint32_t(PT_BATTLE_CHILD_CANCEL), uint32_t(PT_BATTLE_CHILD_ENTER),
                                    uint32_t(PT_BATTLE_CHILD_INFO)}) {
            const HFrame button = Child(code);
            if (!FrameIsShown(button))
                continue;
            const Vec2 natural = FrameMeasure(button, {0, 0});
            const float width = std::max(PT_SEARCH_BUTTON_MIN_WIDTH, natural.x);
            right -= width;
            FrameSetRect(button, {right, 0}, {width, natural.y});
            buttons = std::max(buttons, natural.y);
        }
        // The stack grows upwards from here with gaps of 3. Buttons 20 high put the next item at
        // 23; a team row 24 high moves that to 50, and a window 300 high leaves 250 for the list.
        float bottom = buttons + 3;
        const HFrame edit = Child(PT_BATTLE_CHILD_TEAM);
        if (FrameIsShown(edit)) {
            const HFrame label = Child(PT_BATTLE_CHILD_TEAM_LABEL);
            const Vec2 labelSize = FrameMeasure(label, {0, 0});
            const float editHeight = FrameMeasure(edit, {std::max(0.0f, w - labelSize.x - 5), 0}).y;
            // The taller of label and edit sets the row height and the other is centred in it: a
            // label 14 high beside an edit of 24 is raised by 5.
            const float row = std::max(labelSize.y, editHeight);
            FrameSetRect(label, {0, bottom + (row - labelSize.y) / 2}, labelSize);
            FrameSetRect(edit, {labelSize.x + 5, bottom + (row - editHeight) / 2},
                         {std::max(0.0f, w - labelSize.x - 5), editHeight});
            bottom += row + 3;
        }
        FrameSetRect(Child(PT_BATTLE_CHILD_LIST), {0, bottom}, {w, std::max(0.0f, h - bottom)});
    }
};

}  // namespace PtBattleGuideDetail

// Returns 0 while the guide has no list view.
HFrame PtBattleRows(HFrame guide) {
    using namespace PtBattleGuideDetail;
    const HFrame view = FrameGetChild(guide, PT_BATTLE_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t PartyBattleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtBattleGuideDetail;
    if (hdr.msgId == UI_MSG_PARTY_BATTLE_LIST_CHANGED) {
        CGuide* guide = UiCtlInstanceGet<CGuide>(hdr);
        // The order is needed: CheckConfirm walks the rows and Update looks up the selected slot,
        // so both rely on Fill having replaced the old rows first.
        guide->Fill();
        guide->CheckConfirm();
        guide->Update();
        return 0;
    }
    return UiCtlInstance<CGuide>(hdr, data, out);
}

uint32_t PtBattleRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtBattleGuideDetail;
    switch (hdr.msgId) {
        // Both messages end as one message 87 to the highlight child, with value 1 for 87 and 0
        // for 86.
        case 86:
        case 87:
            FrameSendMsg(UiCtlInstanceGet<CRow>(hdr)->Child(PT_BATTLE_ROW_CHILD_SELECTION), 87,
                         PtSearchValue(hdr.msgId == 87), nullptr);
            return 0;
        // Answers SortCodeOf with the code stored at creation, without going back to the party
        // client for each comparison.
        case ROW_MSG_SORT_CODE:
            if (out)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CRow>(hdr)->m_sortCode;
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CRow>(hdr, data, out);
}
