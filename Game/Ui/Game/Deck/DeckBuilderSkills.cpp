// The deck builder's skills panel: the list of skills the agent may take, its bar, the view toggle
// and the page of the bar's full skill texts.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Deck/DeckBuilder.h"
#include "Game/Ui/Game/Deck/DeckInt.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Runs the skills panel, the bar page inside its view and the button that switches between page
// and list. CDeckSkills holds the shown agent and the sealed deck; DECK_BUILDER_MSG_AGENT sets the
// agent and is passed on to page, bar and list, and game messages then refill the list or change
// one entry. The view mode lives in the DECK_BUILDER_PREF_LIST_VIEW flag: the button and the
// page's link only write it, and the panel follows when the change message arrives. The procs at
// the end route frame messages, and live toggles share one counted image list.
constexpr TextId DECK_SK_TEXT_NONE = 3;
constexpr TextId DECK_SK_TEXT_LIST_CAPTION = 44160;
constexpr TextId DECK_SK_TEXT_EMPTY_HINT = 43670;
constexpr TextId DECK_SK_TEXT_NOT_OUTPOST = 43669;
constexpr TextId DECK_SK_TEXT_NOT_OUTPOST_GROUP5 = 78941;
constexpr TextId DECK_SK_TEXT_SEALED_NOTICE = 82871;
constexpr uint32_t DECK_COMM_NOTICE = 10;
constexpr uint32_t DECK_SEALED_SERVER_SIZE = 20;
// Page children from 0 are icons and from 8 their texts, so icon k pairs with text 8 + k.
// SKILL_HOTKEYS must not exceed 8, or the codes would collide.
constexpr uint32_t DECK_BAR_PAGE_TEXT_FIRST = 8;
// Game messages that the panels register for.
constexpr uint32_t DECK_UI_MSGS = 0x10000000;

// Number of live toggles: the first one creates the shared image list and the last one destroyed
// closes it.
uint32_t s_deckToggleCount;
HFrameImageList s_deckToggleImages;

// Returns a pointer into the context, or null when there is no context or the agent has no slot.
// Slot 0 is the character's own field, and slot 3 is deckBuilderHeroSelection[2].
int32_t* DeckSkSavedSelection(AgentId agent) {
    GmContext* context = GmContextExists() ? GmContextGet() : nullptr;
    const int32_t slot = DeckBuilderSelectionSlot(agent);
    if (!context || slot < 0)
        return nullptr;
    return slot == 0 ? &context->deckBuilderSelection : &context->deckBuilderHeroSelection[slot - 1];
}

// A zero seed tells the panel that there is no sealed deck, and on other maps the whole record
// stays zero. showAll is not among the preferences read, so it starts at zero.
DeckBuilderSealed DeckSkReadSealed() {
    DeckBuilderSealed sealed = {};
    if (!ConstSealedDeckIsMap(MissionCliGetMapId()))
        return sealed;
    sealed.seed = PrefGetValue(DECK_BUILDER_PREF_SEALED_SEED);
    sealed.size = PrefGetValue(DECK_BUILDER_PREF_SEALED_SIZE);
    for (uint32_t i = 0; i < 5; ++i)
        sealed.campaign[i] = PrefGetFlag(DECK_BUILDER_PREF_SEALED_C0 + i) ? 1 : 0;
    return sealed;
}

HFrame DeckSkTipText(HFrame parent, uint32_t code, FrameProc proc, TextId text) {
    const HFrame frame = FrameCreate(parent, 0x24100, code, proc, nullptr, nullptr);
    FrameSubclass(frame, UiCtlTipProc, 0);
    // OnSize lays the hint and the notice over the rectangles of the list and the bar, so they go
    // into sibling layer 1, as the toggle does.
    FrameSetSiblingLayer(frame, 1);
    TArray<char16_t> coded;
    CtlTextSetCodedText(frame, TextEncodeIdToBuffer(&coded, text));
    return frame;
}

// ---- The skills panel ----

class CDeckSkills : public CCtlInstance {
public:
    // The children must exist before Fill and ApplyViewMode, which look them up by code. No agent
    // is set yet, so this first Fill adds nothing; the skills come with DECK_BUILDER_MSG_AGENT.
    void OnCreate(void*) override {
        const HFrame toggle =
            FrameCreate(m_frameId, 0x100, DECK_SKILLS_CHILD_TOGGLE, DeckBuilderToggleProc, nullptr, nullptr);
        FrameSetSiblingLayer(toggle, 1);
        // Checked stands for the page of texts, so it is the reverse of the list view flag.
        CtlBtnSetChecked(toggle, !PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW));
        const HFrame view =
            FrameCreate(m_frameId, 0x20100, DECK_SKILLS_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
        CtlViewSetPage(view, 0, DeckBuilderBarPageProc, nullptr);
        FrameCreate(m_frameId, 0x11100, DECK_SKILLS_CHILD_BAR, GmSkBarProc, nullptr, nullptr);
        const HFrame list =
            FrameCreate(m_frameId, 0x1100, DECK_SKILLS_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, DeckUi::Value(1), nullptr);
        m_sealed = DeckSkReadSealed();
        // Posted only for a seed found in the preferences; a seed that arrives later by message
        // does not post it.
        if (m_sealed.seed)
            CommCliAddMessage(DECK_COMM_NOTICE, TextEncodeId(DECK_SK_TEXT_SEALED_NOTICE));
        Fill();
        ApplyViewMode();
        // Each id here must be at or above DECK_UI_MSGS, since DeckBuilderSkillsPanelProc hands
        // only those and the agent message to OnMessage.
        for (const uint32_t msg :
             {UI_MSG_KNOWN_SKILL_ADDED, UI_MSG_KNOWN_SKILL_REMOVED, UI_MSG_KNOWN_SKILLS_REPLACED,
              UI_MSG_PROFESSIONS_SET, UI_MSG_SKILL_BAR_CHANGED, UI_MSG_SKILL_UNLOCKED,
              UI_MSG_SKILLS_UNLOCKED_REPLACED, UI_MSG_PREFS_SERVER_VALUE, UI_MSG_SEALED_DECK_COMMAND,
              UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }
    // Two of the list's notifications are answered through n->out: the bar fills in its icon size
    // for a drag, and the drag permission is set to 1 in an outpost and otherwise left as the list
    // passed it.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == DECK_SKILLS_CHILD_LIST) {
            if (n->notifyId == FRAME_NOTIFY_DESTROYED) {
                // SetAgent saves on a change of agent; this covers the list going away while the
                // same agent is shown.
                SaveSelection();
            } else if (n->notifyId == GM_CTL_SK_LIST_NOTIFY_DRAG_SIZE) {
                FrameSendMsg(Child(DECK_SKILLS_CHILD_BAR), GM_SK_BAR_MSG_ICON_DIMS, nullptr, n->out);
            } else if (n->notifyId == GM_CTL_SK_LIST_NOTIFY_DRAG_ALLOWED && n->out && DeckUi::InOutpost()) {
                *static_cast<uint32_t*>(n->out) = 1;
            }
        } else if (n->childCode == DECK_SKILLS_CHILD_TOGGLE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Only the flag changes here. UI_MSG_PREF_FLAG_CHANGED then updates the button and the
            // layout, the same path that the bar page's link takes.
            PrefSetFlag(DECK_BUILDER_PREF_LIST_VIEW, !PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW));
        }
    }
    // Picks between changing one entry and a full Fill. One entry is enough when a single skill
    // comes or goes; a replaced set, new professions or a new sealed deck can change the whole
    // list.
    void OnMessage(uint32_t msgId, void* data) {
        const AgentId controlled = CharCliAgentGetControlled();
        // Looked up anew for each message, because the agent may stop being a hero while its list
        // is shown.
        const bool hero = m_agent && CharCliHeroGet(m_agent) != nullptr;
        switch (msgId) {
            case DECK_BUILDER_MSG_AGENT:
                SetAgent(DeckUi::ByValue(data));
                break;
            case UI_MSG_KNOWN_SKILL_ADDED:
                // A sealed deck's list and a group 5 map's list are not made from the known
                // skills, so a change to those must not touch them.
                if (m_agent && m_agent == controlled && !m_sealed.seed && !MissionCliIsMapGroup5()) {
                    SkillListEntryRecord entry = {DeckBuilderMapSkill(DeckUi::Word(data, 0)), 0};
                    if (entry.skillId && entry.skillId < SKILL_COUNT)
                        FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
                    UpdateHint();
                }
                break;
            case UI_MSG_KNOWN_SKILL_REMOVED:
                if (m_agent && m_agent == controlled && !m_sealed.seed && !MissionCliIsMapGroup5()) {
                    FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_REMOVE,
                                 DeckUi::Value(DeckBuilderMapSkill(DeckUi::Word(data, 0))), nullptr);
                    UpdateHint();
                }
                break;
            case UI_MSG_KNOWN_SKILLS_REPLACED:
                if (m_agent && m_agent == controlled)
                    Fill();
                break;
            case UI_MSG_PROFESSIONS_SET:
                // The hero's professions decide which unlocked skills DeckHeroMayUse lets through,
                // so the list has to be built again.
                if (hero && DeckUi::Word(data, 0) == m_agent)
                    Fill();
                break;
            case UI_MSG_SKILL_BAR_CHANGED:
                // The list is made from the bar on group 5 maps only; elsewhere a bar change
                // leaves it as it is.
                if (m_agent && DeckUi::Word(data, 0) == m_agent && MissionCliIsMapGroup5())
                    Fill();
                break;
            case UI_MSG_SKILL_UNLOCKED:
                // The hero may use the new skill at once: one entry, unless the list holds it.
                if (hero) {
                    SkillListEntryRecord entry = {DeckBuilderMapSkill(DeckUi::Word(data, 0)), 0};
                    uint32_t copies = 0;
                    if (entry.skillId && entry.skillId < SKILL_COUNT) {
                        FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_COPY_COUNT, DeckUi::Value(entry.skillId),
                                     &copies);
                        if (!copies)
                            FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
                    }
                    UpdateHint();
                }
                break;
            case UI_MSG_SKILLS_UNLOCKED_REPLACED:
                if (hero)
                    Fill();
                break;
            case UI_MSG_PREFS_SERVER_VALUE:
                // The message data is the seed itself. Size and campaigns get fixed values, while
                // showAll keeps its last state. A zero seed puts the controlled character back on
                // its known skills.
                m_sealed.seed = DeckUi::ByValue(data);
                m_sealed.size = DECK_SEALED_SERVER_SIZE;
                std::fill(std::begin(m_sealed.campaign), std::end(m_sealed.campaign), 1u);
                Fill();
                break;
            case UI_MSG_SEALED_DECK_COMMAND:
                if (const auto* command = static_cast<const GmSealedDeckCommand*>(data)) {
                    m_sealed.seed = command->seed;
                    m_sealed.size = command->count;
                    std::copy(std::begin(command->cards), std::end(command->cards), m_sealed.campaign);
                    // When set, it turns off the profession filter in DeckFillSealed for decks of
                    // up to 1000 entries.
                    m_sealed.showAll = command->value;
                    Fill();
                }
                break;
            case UI_MSG_PREF_FLAG_CHANGED:
                // Other flags send this message too and need no work here.
                if (DeckUi::Word(data, 0) == DECK_BUILDER_PREF_LIST_VIEW) {
                    CtlBtnSetChecked(Child(DECK_SKILLS_CHILD_TOGGLE),
                                     !PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW));
                    ApplyViewMode();
                }
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        const HFrame toggle = Child(DECK_SKILLS_CHILD_TOGGLE);
        const Vec2 toggleSize = DeckUi::SizeOf(toggle, size->width, size->height);
        if (PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW)) {
            const HFrame bar = Child(DECK_SKILLS_CHILD_BAR);
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_HEIGHT_MAX;
            // The bar may take at most half the panel: in a panel 400 high, up to 200.
            params.height = size->height / 2;
            FramePlaceInMargins(bar, 0x103, &margins, &params);
            const Rect barRect = {params.x, params.y, params.x + params.placedWidth,
                                  params.y + params.placedHeight};
            // ApplyViewMode shows the notice together with the bar in list view, so it gets
            // exactly the bar's rectangle.
            if (const HFrame notice = Child(DECK_SKILLS_CHILD_NOTICE))
                FrameSetRect(notice, {barRect.x0, barRect.y0}, {params.placedWidth, params.placedHeight});
            // Centres the toggle on the bar. With a bar from x 0 to 300 and a toggle 64 wide, it
            // starts at (0 + 300 - 64) / 2 = 118 and ends at 182.
            FrameSetRect(
                toggle,
                {(barRect.x0 + barRect.x1 - toggleSize.x) / 2, (barRect.y0 + barRect.y1 - toggleSize.y) / 2},
                toggleSize);
            FrameMarginsInset(2, 0x1, &margins);
            FrameMarginsParams listParams = {};
            FramePlaceInMargins(List(), 0x60, &margins, &listParams);
            // The hint takes the list's rectangle, as ApplyViewMode hides the list while the hint
            // exists.
            if (const HFrame hint = Child(DECK_SKILLS_CHILD_HINT))
                FrameSetRect(hint, {listParams.x, listParams.y},
                             {listParams.placedWidth, listParams.placedHeight});
        } else {
            FrameMarginsParams params = {};
            // With both exact flags the toggle keeps its measured size; the view is then placed
            // after a further inset of 4.
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
            params.width = toggleSize.x;
            params.height = toggleSize.y;
            FramePlaceInMargins(toggle, 0x112, &margins, &params);
            FrameMarginsInset(4, 0x10, &margins);
            FrameMarginsParams viewParams = {};
            FramePlaceInMargins(Child(DECK_SKILLS_CHILD_VIEW), 0x60, &margins, &viewParams);
        }
    }
    AgentId Agent() const { return m_agent; }
    const DeckBuilderSealed& Sealed() const { return m_sealed; }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    HFrame List() const { return Child(DECK_SKILLS_CHILD_LIST); }

    void SetAgent(AgentId agent) {
        // Must come before m_agent changes: the slot is looked up from m_agent, so a later call
        // would store the old agent's selection under the new one.
        SaveSelection();
        m_agent = agent;
        // The page keeps its own copy of the agent, so it has to be told as well, if the view has
        // a page.
        if (const HFrame view = Child(DECK_SKILLS_CHILD_VIEW))
            if (const HFrame page = CtlViewGetPage(view))
                FrameSendMsg(page, DECK_BUILDER_MSG_AGENT, DeckUi::Value(agent), nullptr);
        FrameSendMsg(Child(DECK_SKILLS_CHILD_BAR), GM_SK_BAR_MSG_AGENT, DeckUi::Value(agent), nullptr);
        FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_AGENT, DeckUi::Value(agent), nullptr);
        TArray<char16_t> caption;
        TextEncodeToBuffer(&caption, DECK_SK_TEXT_LIST_CAPTION, TEXT_PARAM_CODED1,
                           agent ? CharCliAgentGetName(agent) : TextEncodeId(DECK_SK_TEXT_NONE),
                           TEXT_PARAM_END);
        FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_CAPTION, const_cast<char16_t*>(caption.Ptr()), nullptr);
        Fill();
    }
    void SaveSelection() {
        int32_t* saved = DeckSkSavedSelection(m_agent);
        const HFrame list = List();
        if (!saved || !list)
            return;
        // Starts at zero, so with no answer from the list zero is stored, which Fill reads as
        // nothing to restore.
        SkillListEntryRecord selection = {0, 0};
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &selection);
        *saved = int32_t(selection.skillId);
    }
    // Rebuilds the list from nothing. The saved selection is applied last, because its skill has
    // to be in the list before it can be selected.
    void Fill() {
        const HFrame list = List();
        if (!list)
            return;
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_CLEAR, nullptr, nullptr);
        TArray<uint32_t> skills;
        DeckBuilderFillSkills(m_agent, m_sealed, &skills);
        for (uint32_t i = 0; i < skills.Count(); ++i) {
            SkillListEntryRecord entry = {skills[i], 0};
            FrameSendMsg(list, GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
        }
        UpdateHint();
        if (const int32_t* saved = DeckSkSavedSelection(m_agent); saved && *saved)
            FrameSendMsg(list, GM_CTL_SK_LIST_MSG_SELECT, DeckUi::Value(uint32_t(*saved)), nullptr);
    }
    // The hint exists only while the list is empty, and ApplyViewMode uses its existence to choose
    // between hint and list. That call must therefore follow the creation or destruction.
    void UpdateHint() {
        uint32_t empty = 0;
        FrameSendMsg(List(), GM_CTL_SK_LIST_MSG_IS_EMPTY, nullptr, &empty);
        const HFrame hint = Child(DECK_SKILLS_CHILD_HINT);
        if (empty && !hint)
            DeckSkTipText(m_frameId, DECK_SKILLS_CHILD_HINT, CtlTextProc, DECK_SK_TEXT_EMPTY_HINT);
        else if (!empty && hint)
            FrameDestroy(hint);
        ApplyViewMode();
    }
    // Visibility follows from the outpost, the flag and the hint's existence. In list view,
    // outside an outpost and with an empty list, the bar, the notice and the hint show while the
    // list and the view are hidden.
    void ApplyViewMode() {
        const bool outpost = DeckUi::InOutpost();
        HFrame notice = Child(DECK_SKILLS_CHILD_NOTICE);
        if (outpost && notice) {
            FrameDestroy(notice);
            // Cleared so that the FrameShowIfValid call below does not get the destroyed frame.
            notice = 0;
        } else if (!outpost && !notice) {
            notice = DeckSkTipText(
                m_frameId, DECK_SKILLS_CHILD_NOTICE, UiCtlTextShyProc,
                MissionCliIsMapGroup5() ? DECK_SK_TEXT_NOT_OUTPOST_GROUP5 : DECK_SK_TEXT_NOT_OUTPOST);
            FrameSendMsg(notice, UI_CTL_TEXT_SHY_MSG_WATCH, DeckUi::Value(2), nullptr);
        }
        const bool listView = PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW);
        const HFrame hint = Child(DECK_SKILLS_CHILD_HINT);
        FrameShowIfValid(Child(DECK_SKILLS_CHILD_VIEW), !listView);
        FrameShowIfValid(notice, listView);
        FrameShowIfValid(Child(DECK_SKILLS_CHILD_BAR), listView);
        FrameShowIfValid(hint, listView);
        FrameShowIfValid(List(), listView && !hint);
        // OnSize places different children in each mode, so a change of visibility needs a new
        // layout too.
        FrameRelayout(m_frameId);
    }

    AgentId m_agent = 0;
    DeckBuilderSealed m_sealed = {};
};

// ---- The bar page ----

class CDeckBarPage : public CCtlInstance {
public:
    void OnCreate(void*) override {
        for (uint32_t k = 0; k < SKILL_HOTKEYS; ++k) {
            FrameCreate(m_frameId, 0x300, k, GmCtlSkImageProc, nullptr, nullptr);
            FrameCreate(m_frameId, 0x300, DECK_BAR_PAGE_TEXT_FIRST + k, CtlTextMlProc, nullptr, nullptr);
        }
        // Refresh looks up every icon and text by code, so it can run only after the loop has made
        // them all.
        Refresh();
        for (const uint32_t msg : {UI_MSG_ATTRIB_CHANGED, UI_MSG_SKILL_BAR_CHANGED, UI_MSG_TITLE_CHANGED,
                                   UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // A link with value 1 in one of the row texts asks for the list view. Codes below the
        // first text belong to the icons.
        if (n->childCode >= DECK_BAR_PAGE_TEXT_FIRST && n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR &&
            DeckUi::ByValue(n->data) == 1)
            PrefSetFlag(DECK_BUILDER_PREF_LIST_VIEW, true);
    }
    void OnMessage(uint32_t msgId, void* data) {
        switch (msgId) {
            case DECK_BUILDER_MSG_AGENT:
                m_agent = DeckUi::ByValue(data);
                Refresh();
                break;
            case UI_MSG_ATTRIB_CHANGED:
            case UI_MSG_SKILL_BAR_CHANGED:
                // The first word of both messages is the agent they concern, and changes to agents
                // other than the shown one are ignored.
                if (m_agent && DeckUi::Word(data, 0) == m_agent)
                    Refresh();
                break;
            case UI_MSG_TITLE_CHANGED:
                // Refreshes whichever agent is shown, since nothing in the message is compared
                // with it.
                Refresh();
                break;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (DeckUi::Word(data, 0) == DECK_BUILDER_PREF_CONCISE)
                    Refresh();
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Layout(size->width, size->height, true);
    }
    void OnMeasure(void* data) override {
        // Uses the same Layout as OnSize with placing off, so the height reported is the height
        // the rows take at that width.
        auto* measure = static_cast<FrameMeasureMsg*>(data);
        *measure->result = {measure->width, Layout(measure->width, measure->height, false)};
    }
    AgentId Agent() const { return m_agent; }

private:
    void Refresh() {
        TArray<char16_t> text;
        for (uint32_t k = 0; k < SKILL_HOTKEYS; ++k) {
            uint32_t skill = 0, copy = 0;
            // Without an agent skill stays 0, so the icon is cleared and the row shows the empty
            // text.
            if (m_agent)
                CharCliSkillBarGetHotKey(m_agent, k, &skill, &copy);
            const HFrame icon = FrameGetChild(m_frameId, k);
            FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_OWNER, DeckUi::Value(m_agent), nullptr);
            // An id out of range becomes 0 for the icon, in step with DeckBuilderBarText, which
            // gives such an id the empty text.
            FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_SET_SKILL, DeckUi::Value(skill < SKILL_COUNT ? skill : 0),
                         nullptr);
            // The buffer serves all rows and is cleared at the start of each DeckBuilderBarText
            // call, so a row's pointer must not be used after its pass.
            CtlTextMlSetCodedText(FrameGetChild(m_frameId, DECK_BAR_PAGE_TEXT_FIRST + k),
                                  DeckBuilderBarText(&text, m_agent, skill));
        }
        FrameRelayout(m_frameId);
    }
    // Rows from the top: an icon square beside its text, each row as high as the taller.
    float Layout(float width, float height, bool place) {
        const float h = FrameGetFontHeight(m_frameId);
        // With a font height of 12 the side is 40, the text starts at x 43 and a page 243 wide
        // leaves it 200. Three rows whose texts are no taller than the icon use 40 + 52 + 52 =
        // 144.
        const float side = 3 * h + 4;
        // The top edge of the next row. It starts at the full height and falls, since y grows
        // upward, and icon and text both hang from it.
        float y = height;
        float used = 0;
        for (uint32_t k = 0; k < SKILL_HOTKEYS; ++k) {
            const HFrame icon = FrameGetChild(m_frameId, k);
            const HFrame text = FrameGetChild(m_frameId, DECK_BAR_PAGE_TEXT_FIRST + k);
            // The floor of 1 keeps the width positive when the page is narrower than the icon and
            // the gap.
            const float textWidth = std::max(width - side - h / 4, 1.0f);
            // The very large height leaves the text room to wrap freely, so the width alone
            // decides how tall it gets.
            const float textHeight = DeckUi::SizeOf(text, textWidth, 100000.0f).y;
            const float row = std::max(side, textHeight);
            if (place) {
                FrameSetRect(icon, {0, y - side}, {side, side});
                FrameSetRect(text, {side + h / 4, y - textHeight}, {textWidth, textHeight});
            }
            y -= row + h;
            // The gap counts before each row except the first, so the total has none below the
            // last row, although y has moved past one.
            used += row + (k ? h : 0);
        }
        return used;
    }

    AgentId m_agent = 0;
};

uint32_t DeckToggleDraw(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* add = static_cast<FrameAddMsg*>(data);
    // Other kinds of layer, and a toggle without its image list, are left to the default handling.
    if (!add || add->kind != 0 || !s_deckToggleImages)
        return FrameDefProc(hdr, data, out);
    // Matches the 64 by 16 cell of the image list, set 5 above y0: for a rectangle starting at 0,
    // 0 it covers x 0 to 64 and y 5 to 21.
    const GrRect rect{add->rect.x0, add->rect.y0 + 5, add->rect.x0 + 64, add->rect.y0 + 5 + 16};
    FrameSetLayerImage(
        hdr.frameId, rect, s_deckToggleImages,
        DeckBuilderToggleImage(CtlBtnIsChecked(hdr.frameId), FrameHasMouseFocus(hdr.frameId) != 0),
        add->layer, add->model);
    return 0;
}

}  // namespace

uint32_t DeckBuilderSkillsPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // *hdr.param is set once the panel object exists. Until then, and for ordinary frame messages,
    // UiCtlInstance does the work, so OnMessage never runs without an object.
    if (hdr.param && *hdr.param && (hdr.msgId == DECK_BUILDER_MSG_AGENT || hdr.msgId >= DECK_UI_MSGS)) {
        UiCtlInstanceGet<CDeckSkills>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CDeckSkills>(hdr, data, out);
}

uint32_t DeckBuilderBarPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The same routing as for the panel, with the same need: ids registered in the page's OnCreate
    // must be at or above DECK_UI_MSGS.
    if (hdr.param && *hdr.param && (hdr.msgId == DECK_BUILDER_MSG_AGENT || hdr.msgId >= DECK_UI_MSGS)) {
        UiCtlInstanceGet<CDeckBarPage>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CDeckBarPage>(hdr, data, out);
}

uint32_t DeckBuilderToggleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Names the standard button as the base class, which gives the toggle its checked
            // state and its click notification; only the drawing and the sizes are replaced here.
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_CREATE:
            // True only for the first toggle. With two of them the count goes 1, 2, then 1 on the
            // first destroy, and the images stay open until it is back at 0.
            if (!s_deckToggleCount++)
                s_deckToggleImages = FrameImageListCreateFromArt(19, 7, 26, {64, 16}, {64, 64},
                                                                 UiCtlArt::CPath(DECK_BUILDER_TOGGLE_ART), 4);
            FrameSetClassFlags(hdr.frameId, UiCtlBtnProc, 0x30000, 0);
            break;
        case FRAME_MSG_DESTROY:
            // The leading test keeps the unsigned count from wrapping below zero. The handle is
            // set to null after closing, so DeckToggleDraw cannot use a closed list.
            if (s_deckToggleCount && !--s_deckToggleCount && s_deckToggleImages) {
                FrameImageListClose(s_deckToggleImages);
                s_deckToggleImages = nullptr;
            }
            break;
        case FRAME_MSG_ADD:
            return DeckToggleDraw(hdr, data, out);
        case FRAME_MSG_GET_CLIENT_RECT:
            return 0;
        case FRAME_MSG_MEASURE:
            // A fixed size whatever space is offered; CDeckSkills::OnSize reads it back to place
            // the toggle.
            if (auto* measure = static_cast<FrameMeasureMsg*>(data))
                *measure->result = {64, 12};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
