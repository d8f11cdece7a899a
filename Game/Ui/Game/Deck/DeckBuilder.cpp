// The deck builder dialog: its parts by mask, whose bar it edits, the secondary profession list,
// the docked skill tooltip and the attribute panel.
#include "Game/Ui/Game/Deck/DeckBuilder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/Deck/DeckInt.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Shows whose skill bar is being edited and keeps the parts of the dialog on that one agent.
// DeckBuilderProc routes messages to a CDeckBuilder, which builds child frames from a parts mask
// and finds them again by child code. An agent arrives from the roster, the create parameter or a
// broadcast, and SetAgent passes it to the panels, refills the profession list and broadcasts it
// in turn. The attribute panel is a separate control that learns its agent by message and keeps
// its open state in a preference. Layout works by consumption: each placed frame shrinks a shared
// margin rectangle, so the order of placing decides the arrangement.
constexpr TextId DECK_TITLE = 35886;
constexpr TextId DECK_TITLE_GROUP5 = 78942;
constexpr TextId DECK_TITLE_OF_AGENT = 51772;
constexpr TextId DECK_LABEL_SECONDARY = 44161;
constexpr TextId DECK_ATTRIB_TITLE = 57737;
constexpr TextId DECK_TEXT_NONE = 3;
constexpr uint32_t DECK_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t DECK_ACCEPT_REMOVE = 5;
constexpr uint32_t DECK_FRAME_MOUSE_DROP = 0x8;

using DeckUi::ByValue;
using DeckUi::InOutpost;
using DeckUi::SizeOf;
using DeckUi::Value;
using DeckUi::Word;

// Measures at the given width with 100000 as the height on offer, so that the space really left in
// the dialog does not limit the answer.
float DeckHeightOf(HFrame frame, float width) {
    return SizeOf(frame, width, 100000.0f).y;
}
// Places a frame at the top of the margins (or fills them with flags 0x60), h high, and consumes it.
void DeckPlace(HFrame frame, uint32_t flags, Rect* margins, float height) {
    // A hidden or absent frame leaves the margins as they are, so the frames placed after it move
    // up into its space.
    if (!frame || !FrameIsShown(frame))
        return;
    FrameMarginsParams params = {};
    // Height 0 sets no exact height and leaves the extent to the placing flags. The skills panel
    // relies on this to fill what is left, as do the roster and divider when the feature flag is
    // on.
    if (height > 0) {
        params.inputMask = FrameMarginsParams::INPUT_HEIGHT_EXACT;
        params.height = height;
    }
    FramePlaceInMargins(frame, flags, margins, &params);
}

// ---- The attribute panel ----

class CDeckAttribPanel : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const bool open = PrefGetFlag(DECK_BUILDER_PREF_ATTRIB_OPEN);
        // The list starts shown or hidden by the stored preference, and the header is told the
        // same state below, so the two agree from the first layout.
        const HFrame list =
            FrameCreate(m_frameId, 0x1300, DECK_ATTRIB_CHILD_LIST, AttribListProc, nullptr, nullptr);
        FrameShow(list, open);
        TArray<char16_t> coded;
        const HFrame header =
            FrameCreate(m_frameId, 0x300, DECK_ATTRIB_CHILD_HEADER, UiCtlGroupHeaderProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, DECK_TEXT_NONE)), nullptr);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value(open), nullptr);
        Title();
        FrameRegisterMsg(m_frameId, UI_MSG_ATTRIB_POINTS);
        FrameRegisterMsg(m_frameId, UI_MSG_ATTRIB_POINTS_SECOND);
        FrameRegisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }
    // A click on the header only stores the new state. The list and header change in OnMessage,
    // when UI_MSG_PREF_FLAG_CHANGED arrives, so a change of the preference from elsewhere takes
    // the same path.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == DECK_ATTRIB_CHILD_HEADER && n->notifyId == 7)
            PrefSetFlag(DECK_BUILDER_PREF_ATTRIB_OPEN, ByValue(n->data) != 0);
    }
    // This is no override: DeckBuilderAttribPanelProc calls it for the messages it picks out. The
    // payloads differ in form: the agent message carries its agent by value, while the points and
    // preference messages carry words whose first names the agent or the flag.
    void OnMessage(uint32_t msgId, void* data) {
        switch (msgId) {
            case DECK_BUILDER_MSG_AGENT:
                m_agent = ByValue(data);
                Title();
                FrameSendMsg(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), ATTRIB_LIST_MSG_SET_AGENT,
                             Value(m_agent), nullptr);
                break;
            case UI_MSG_ATTRIB_POINTS:
            case UI_MSG_ATTRIB_POINTS_SECOND:
                // Points messages about other agents are ignored, and so is every one of them
                // until an agent has been set.
                if (m_agent && Word(data, 0) == m_agent)
                    Title();
                break;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (Word(data, 0) == DECK_BUILDER_PREF_ATTRIB_OPEN) {
                    const bool open = PrefGetFlag(DECK_BUILDER_PREF_ATTRIB_OPEN);
                    FrameShow(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), open);
                    FrameSendMsg(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_HEADER),
                                 UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value(open), nullptr);
                    // Opening or closing the list changes what the panel holds, and the parent
                    // sizes the panel by its measured height, so the parent has to be laid out
                    // again too.
                    FrameRelayout(m_frameId);
                    if (const HFrame parent = FrameGetParent(m_frameId))
                        FrameRelayout(parent);
                }
                break;
        }
    }
    // The header goes first and takes its height from the margins; the list is then placed in the
    // remainder.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        const HFrame header = FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_HEADER);
        DeckPlace(header, 0x130, &margins, DeckHeightOf(header, size->width));
        DeckPlace(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), 0x114, &margins,
                  DeckHeightOf(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), size->width));
    }
    // Reports the width it was offered and the sum of the two heights: a header of 20 and a list
    // of 130 give 150.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<FrameMeasureMsg*>(data);
        const float height =
            DeckHeightOf(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_HEADER), measure->width) +
            DeckHeightOf(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_LIST), measure->width);
        *measure->result = {measure->width, height};
    }

private:
    // Rebuilds the header text from the agent's current points, and falls back to text 3 without
    // an agent. Both counts are clamped at 0 before the cast, because -1 as uint32_t would show as
    // 4294967295.
    void Title() {
        TArray<char16_t> coded;
        // Until the agent's attributes arrive there are no points to show.
        if (m_agent && CharCliAttribHasState(m_agent))
            TextEncodeToBuffer(&coded, DECK_ATTRIB_TITLE, TEXT_PARAM_NUM1,
                               uint32_t(std::max(CharCliAttribGetPointsAvail(m_agent), 0)), TEXT_PARAM_NUM2,
                               uint32_t(std::max(CharCliAttribGetPointsSecond(m_agent), 0)), TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, DECK_TEXT_NONE);
        FrameSendMsg(FrameGetChild(m_frameId, DECK_ATTRIB_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                     const_cast<char16_t*>(coded.Ptr()), nullptr);
    }

    // Zero until the first DECK_BUILDER_MSG_AGENT.
    AgentId m_agent = 0;
};

// ---- The dialog ----

class CDeckBuilder : public CCtlInstance {
public:
    // Builds the children first, then sets the agent, because SetAgent looks the children up by
    // code and skips those it does not find. Messages are registered last.
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const DeckBuilderCreate*>(createParam);
        // A missing parameter and a mask of 0 both mean every part, so the rest of the class can
        // test m_parts without a special case.
        m_parts = param && param->parts ? param->parts : DECK_BUILDER_PARTS_ALL;
        FrameSetMouseFlags(m_frameId, DECK_FRAME_MOUSE_DROP, 0);
        // On these maps the attribute, secondary and roster parts are still created but stay
        // hidden. OnSize passes over hidden frames, which leaves their room to the skills panel.
        const bool group5 = MissionCliIsMapGroup5();
        if (m_parts & DECK_BUILDER_PART_ATTRIB) {
            const HFrame panel = FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_ATTRIB,
                                             DeckBuilderAttribPanelProc, nullptr, nullptr);
            FrameSubclass(panel, UiCtlFrameProc, 0);
            FrameSubclass(panel, UiCtlSelectionLookProc, 0);
            FrameShow(panel, !group5);
        }
        if (m_parts & DECK_BUILDER_PART_SECONDARY) {
            const HFrame list = FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_SECONDARY, UiCtlDropListProc,
                                            nullptr, nullptr);
            const HFrame menu = FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_TEMPLATES,
                                            TemplatesStorageMenuProc, nullptr, nullptr);
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_TYPE, Value(TEMPLATES_MENU_TYPE_SKILLS), nullptr);
            const HFrame label =
                FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_LABEL, CtlTextProc, nullptr, nullptr);
            TArray<char16_t> coded;
            CtlTextSetCodedText(label, TextEncodeIdToBuffer(&coded, DECK_LABEL_SECONDARY));
            FrameSendMsg(label, 90, Value(DECK_LABEL_COLOR), nullptr);
            FrameSendMsg(label, 91, Value(16), nullptr);
            FrameSetTextStyle(label, 8);
            // The three frames are shown and hidden together; PlaceHeaderRow depends on it, since
            // it tests the menu alone for the whole row.
            for (const HFrame frame : {list, menu, label})
                FrameShow(frame, !group5);
        }
        if (m_parts & DECK_BUILDER_PART_ROSTER) {
            const HFrame divider =
                FrameCreate(m_frameId, GmViewGetFeatureFlag() ? 0x4300 : 0x300, DECK_BUILDER_CHILD_DIVIDER,
                            UiCtlDividerProc, nullptr, nullptr);
            const HFrame roster =
                FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_ROSTER, GmPosseRosterProc, nullptr, nullptr);
            FrameShow(divider, !group5);
            FrameShow(roster, !group5);
        }
        if (m_parts & DECK_BUILDER_PART_SKILLS)
            FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_SKILLS, DeckBuilderSkillsPanelProc, Value(8),
                        nullptr);
        // With a roster the selection has the last word: the wanted agent is only requested, then
        // the selection is read back and used. If the request already led to a selection notice,
        // the second SetAgent finds the same agent and does nothing.
        if (const HFrame roster = Child(DECK_BUILDER_CHILD_ROSTER)) {
            if (param && param->agent)
                FrameSendMsg(roster, GM_POSSE_MSG_SELECT, Value(param->agent), nullptr);
            AgentId selected = 0;
            FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTED, nullptr, &selected);
            SetAgent(selected);
        } else if (Child(DECK_BUILDER_CHILD_SKILLS) && param && param->agent) {
            // Without a roster, only a dialog with the skills panel takes the agent from the
            // parameter. One that embeds just the attributes or the profession list waits for
            // UI_MSG_DECK_BUILDER_AGENT_CHANGED.
            SetAgent(param->agent);
        }
        // Once the attribute panel has been on screen its hint flag is cleared; a panel hidden by
        // the map leaves the flag alone.
        if (const HFrame attrib = Child(DECK_BUILDER_CHILD_ATTRIB); attrib && FrameIsShown(attrib))
            PrefSetFlag(DECK_BUILDER_PREF_ATTRIB_HINT, false);
        for (const uint32_t msg :
             {UI_MSG_PROFESSION_SECONDARY_BITS, UI_MSG_PROFESSIONS_SET, UI_MSG_DECK_BUILDER_AGENT_CHANGED,
              UI_MSG_SKILL_BAR_DARKEN_QUERY, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }
    // Both fields are set before the broadcast, so a darken query sent in answer to it gets
    // nothing from this dialog. Agent 0 tells listeners that no agent is being edited; other deck
    // builders ignore it and keep theirs.
    void OnDestroy() override {
        m_destroying = true;
        m_agent = 0;
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT_CHANGED, nullptr, nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == DECK_BUILDER_CHILD_SECONDARY && n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            const HFrame list = Child(DECK_BUILDER_CHILD_SECONDARY);
            const uint32_t index = CtlDropListGetSelection(list);
            // FillSecondary also changes the list's selection. The m_filling test keeps such a
            // change from being sent on as a request for a new profession.
            if (m_agent && index != CTL_DROPLIST_INDEX_NULL && !m_filling)
                CharCliChangeSecondaryProfession(m_agent, CtlDropListGetItemData(list, index));
        } else if (n->childCode == DECK_BUILDER_CHILD_ROSTER && n->notifyId == GM_POSSE_NOTIFY_SELECTED) {
            SetAgent(ByValue(n->data));
        }
    }
    void OnMessage(uint32_t msgId, void* data, void* out) {
        switch (msgId) {
            case UI_MSG_PROFESSION_SECONDARY_BITS:
            case UI_MSG_PROFESSIONS_SET:
                if (m_agent && Word(data, 0) == m_agent)
                    FillSecondary();
                break;
            case UI_MSG_DECK_BUILDER_AGENT_CHANGED:
                // Ignoring the agent already held is what ends the exchange between open dialogs.
                // If A moves from agent 5 to 9 and broadcasts 9, B takes 9 and broadcasts it
                // again, and A, already at 9, stops there.
                if (const AgentId agent = ByValue(data); agent && agent != m_agent)
                    SetAgent(agent);
                break;
            case UI_MSG_SKILL_BAR_DARKEN_QUERY:
                // The answer is the edited agent, written through the caller's pointer; a dialog
                // being destroyed leaves the value untouched.
                if (out && !m_destroying)
                    *static_cast<uint32_t*>(out) = m_agent;
                break;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (Word(data, 0) == DECK_BUILDER_PREF_LIST_VIEW) {
                    // The docked tooltip belongs to the list view and may not exist at this
                    // moment, hence the call that accepts a missing frame. The relayout gives its
                    // quarter of the height to the skills panel or takes it back.
                    FrameShowIfValid(Child(DECK_BUILDER_CHILD_TIP), PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW));
                    FrameRelayout(m_frameId);
                }
                break;
        }
    }
    // Accepts a dragged skill for removal from the bar, and only in an outpost. A drag whose hot
    // key index equals CHAR_SKILL_HOTKEYS comes from no key of a bar, so accept is left as it was.
    void OnDragQuery(void* data) {
        const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
        if (!drag || !drag->accept || !InOutpost() || drag->type != MOUSE_OP_DRAG_SKILL || !drag->data)
            return;
        if (static_cast<const MouseOpDragSkill*>(drag->data)->hotKeyIndex != CHAR_SKILL_HOTKEYS)
            *drag->accept = DECK_ACCEPT_REMOVE;
    }
    // Docks the tooltip of any frame under the dialog's parent inside the dialog. It builds the
    // tooltip from the query's own procedure and parameter, and the true result makes
    // DeckBuilderProc return 1. With the feature flag off, or for an owner elsewhere, the query
    // goes on to the default handling.
    bool OnTipQuery(void* data) {
        const auto* tip = static_cast<const FrameTipQueryMsg*>(data);
        const HFrame parent = FrameGetParent(m_frameId);
        if (!GmViewGetFeatureFlag() || !tip || !tip->handled || !parent ||
            !FrameIsAncestorOf(parent, tip->owner))
            return false;
        // Tooltips share one child code, so the old one has to go before the new one is created.
        if (const HFrame old = Child(DECK_BUILDER_CHILD_TIP))
            FrameDestroy(old);
        FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_TIP, tip->proc, tip->createParam, nullptr);
        *tip->handled = 1;
        FrameRelayout(m_frameId);
        return true;
    }
    // Places the children from the outside in: roster and divider, header row, attributes,
    // tooltip, and last the skills panel in whatever remains. Moving a step changes the room of
    // every later one.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        const bool feature = GmViewGetFeatureFlag() != 0;
        for (const uint32_t code : {DECK_BUILDER_CHILD_ROSTER, DECK_BUILDER_CHILD_DIVIDER}) {
            const HFrame frame = Child(code);
            if (!frame || !FrameIsShown(frame))
                continue;
            // With the feature flag the roster and divider stand as columns beside the rest and
            // need no exact height; without it they are stacked at the top with their measured
            // heights.
            DeckPlace(frame, feature ? 0xC4 : 0x130, &margins,
                      feature ? 0 : SizeOf(frame, size->width, size->height).y);
            FrameMarginsInset(3, feature ? 0x4 : 0x10, &margins);
        }
        PlaceHeaderRow(&margins);
        if (const HFrame attrib = Child(DECK_BUILDER_CHILD_ATTRIB); attrib && FrameIsShown(attrib)) {
            // The width comes from the margins and not from the dialog, because a roster column
            // may already have narrowed them, and the attribute panel's height is measured for a
            // given width.
            DeckPlace(attrib, 0x130, &margins, DeckHeightOf(attrib, margins.x1 - margins.x0));
            FrameMarginsInset(6, 0x10, &margins);
        }
        if (const HFrame tip = Child(DECK_BUILDER_CHILD_TIP); tip && FrameIsShown(tip)) {
            // A quarter of the whole dialog, not of what is left: at a height of 600 the tooltip
            // gets 150.
            DeckPlace(tip, 0x121, &margins, size->height / 4);
            FrameMarginsInset(6, 0x10, &margins);
        }
        DeckPlace(Child(DECK_BUILDER_CHILD_SKILLS), 0x60, &margins, 0);
    }
    // Reports a size only with the feature flag on; otherwise the result stays as the caller set
    // it. The roster is tested first, so a dialog with every part is measured by its roster and
    // divider, and the header row counts only for a dialog without a roster.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<FrameMeasureMsg*>(data);
        if (!GmViewGetFeatureFlag())
            return;
        if (m_parts & DECK_BUILDER_PART_ROSTER) {
            const Vec2 roster = SizeOf(Child(DECK_BUILDER_CHILD_ROSTER), measure->width, measure->height);
            const Vec2 divider = SizeOf(Child(DECK_BUILDER_CHILD_DIVIDER), measure->width, measure->height);
            *measure->result = {roster.x + divider.x + 3, roster.y};
        } else if (m_parts & DECK_BUILDER_PART_SECONDARY) {
            // The 16 is the sum of the fixed gaps in PlaceHeaderRow, 1 + 10 + 5. Widths of 24, 90
            // and 120 thus ask for 250. Change the gaps in both places.
            float width = 16, height = 0;
            for (const uint32_t code :
                 {DECK_BUILDER_CHILD_TEMPLATES, DECK_BUILDER_CHILD_LABEL, DECK_BUILDER_CHILD_SECONDARY}) {
                const Vec2 s = SizeOf(Child(code), measure->width, measure->height);
                width += s.x;
                height = std::max(height, s.y);
            }
            *measure->result = {width, height};
        }
    }
    AgentId Agent() const { return m_agent; }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Lays out the templates menu, the label and the profession list from left to right at the top
    // of the margins, then takes the row's height off. The list gets the width that remains. Label
    // and list need no check of their own, since one part creates all three.
    void PlaceHeaderRow(Rect* margins) {
        const HFrame menu = Child(DECK_BUILDER_CHILD_TEMPLATES);
        const HFrame label = Child(DECK_BUILDER_CHILD_LABEL);
        const HFrame list = Child(DECK_BUILDER_CHILD_SECONDARY);
        if (!menu || !FrameIsShown(menu))
            return;
        const float width = margins->x1 - margins->x0;
        const Vec2 m = SizeOf(menu, width, 1000), l = SizeOf(label, width, 1000),
                   d = SizeOf(list, width, 1000);
        const float row = std::max({m.y, l.y, d.y});
        const float top = margins->y1;
        const auto place = [&](HFrame frame, float x, float w, float h) {
            // The y axis points up, so the row spans top - row to top and each frame is centred in
            // it. With top 500, row 24 and a frame 16 high, y is 476 + 4 = 480. The tiny minimum
            // keeps the width positive when a narrow dialog leaves the list no room.
            FrameSetRect(frame, {x, top - row + (row - h) / 2}, {std::max(w, 0.000001f), h});
        };
        const float x0 = margins->x0 + 1;
        place(menu, x0, m.x, m.y);
        place(label, x0 + m.x + 10, l.x, l.y);
        const float listX = x0 + m.x + 10 + l.x + 5;
        place(list, listX, margins->x1 - listX, d.y);
        // A dialog shorter than its header row leaves the panels below it no height, never less.
        margins->y1 = std::max(margins->y1 - row, margins->y0);
    }
    // The one place where the agent changes after creation. m_agent is set before anything is
    // sent, so a message that comes back during the calls below sees the new agent and ends at the
    // first test.
    void SetAgent(AgentId agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        for (const uint32_t code :
             {DECK_BUILDER_CHILD_ATTRIB, DECK_BUILDER_CHILD_SKILLS, DECK_BUILDER_CHILD_TIP})
            if (const HFrame child = Child(code))
                FrameSendMsg(child, DECK_BUILDER_MSG_AGENT, Value(agent), nullptr);
        if (const HFrame menu = Child(DECK_BUILDER_CHILD_TEMPLATES))
            FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_AGENT, Value(agent), nullptr);
        FillSecondary();
        // An embedded dialog with a chosen mask leaves its title alone. The test is for the exact
        // value: a mask of the four part bits, 0x1B, does not count as the whole dialog.
        if (m_parts == DECK_BUILDER_PARTS_ALL)
            SetTitle();
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_AGENT_CHANGED, Value(agent), nullptr);
        if (Child(DECK_BUILDER_CHILD_SKILLS)) {
            uint32_t skill = 0, copy = 0;
            // A new agent starts with the tooltip of its first hot key. Without an agent the skill
            // stays 0, and DockTooltip then just removes the old tooltip.
            if (agent)
                CharCliSkillBarGetHotKey(agent, 0, &skill, &copy);
            DockTooltip(skill);
        }
    }
    void SetTitle() {
        TArray<char16_t> title;
        const HFrame roster = Child(DECK_BUILDER_CHILD_ROSTER);
        FrameSetTitle(m_frameId, DeckBuilderTitle(&title, m_agent, roster && FrameIsShown(roster)));
    }
    // Replaces the docked tooltip with that of a skill. The old one is destroyed before the range
    // check, so skill 0 or one at or past SKILL_COUNT leaves the dock empty.
    void DockTooltip(uint32_t skill) {
        if (!GmViewGetFeatureFlag())
            return;
        if (const HFrame old = Child(DECK_BUILDER_CHILD_TIP))
            FrameDestroy(old);
        if (!skill || skill >= SKILL_COUNT)
            return;
        TipSkillMsgCreate tip = {
            skill, 0, m_agent ? uint32_t(TipSkillMsgCreate::POWER_AGENT) : TipSkillMsgCreate::POWER_RANGE,
            m_agent, 0};
        FrameCreate(m_frameId, 0x100, DECK_BUILDER_CHILD_TIP, GmTipSkillProc, &tip, nullptr);
    }
    // Rebuilds the profession list and selects the agent's current secondary. Each item carries
    // its profession as item data, which OnNotify reads back when the user picks one. Without an
    // agent the list ends up empty and disabled.
    void FillSecondary() {
        const HFrame list = Child(DECK_BUILDER_CHILD_SECONDARY);
        if (!list)
            return;
        m_filling = true;
        FrameSendMsg(list, 88, nullptr, nullptr);  // empties the list
        uint32_t choices[CHAR_PROFESSIONS];
        const uint32_t count = DeckBuilderSecondaryChoices(m_agent, choices);
        TArray<char16_t> label;
        for (uint32_t i = 0; i < count; ++i)
            CtlDropListAddItem(list, DeckBuilderSecondaryLabel(&label, m_agent, choices[i]), choices[i]);
        if (m_agent) {
            const uint32_t secondary = CharCliAgentGetProfessionSecondary(m_agent);
            // The search runs from the end with index one above the entry tested, so 0 can mean
            // not found without a signed type. For choices {0, 2, 5} and secondary 2 it goes from
            // 3 to 2 and stops, and entry 1 is selected.
            uint32_t index = count;
            while (index > 0 && choices[index - 1] != secondary)
                --index;
            if (index)
                FrameSendMsg(list, 97, Value(index - 1), nullptr);
            else
                LogMsg(LOG_ERROR, "Deck builder: the list of agent %u lacks its secondary profession %u",
                       m_agent, secondary);
        }
        // The profession can be changed only in an outpost, and a single choice leaves nothing to
        // pick.
        FrameEnable(list, InOutpost() && count > 1);
        m_filling = false;
    }

    AgentId m_agent = 0;
    uint32_t m_parts = DECK_BUILDER_PARTS_ALL;
    // Set once, in OnDestroy, and never cleared.
    bool m_destroying = false;
    // True only while FillSecondary runs.
    bool m_filling = false;
};

}  // namespace

// Messages for OnMessage are picked out here once the instance exists; the rest, including
// creation, go to UiCtlInstance. A message newly handled in OnMessage has to be added to this test
// as well.
uint32_t DeckBuilderAttribPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param &&
        (hdr.msgId == DECK_BUILDER_MSG_AGENT || hdr.msgId == UI_MSG_ATTRIB_POINTS ||
         hdr.msgId == UI_MSG_ATTRIB_POINTS_SECOND || hdr.msgId == UI_MSG_PREF_FLAG_CHANGED)) {
        UiCtlInstanceGet<CDeckAttribPanel>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CDeckAttribPanel>(hdr, data, out);
}

// Takes the drag, tooltip and registered UI messages first, provided the instance exists. A
// tooltip query that OnTipQuery declines leaves the switch and reaches UiCtlInstance like any
// other message.
uint32_t DeckBuilderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param) {
        CDeckBuilder* deck = UiCtlInstanceGet<CDeckBuilder>(hdr);
        switch (hdr.msgId) {
            case FRAME_MSG_DRAG_OVER:
                deck->OnDragQuery(data);
                return 0;
            case FRAME_MSG_TIP_QUERY:
                if (deck->OnTipQuery(data))
                    return 1;
                break;
            case UI_MSG_PROFESSION_SECONDARY_BITS:
            case UI_MSG_PROFESSIONS_SET:
            case UI_MSG_DECK_BUILDER_AGENT_CHANGED:
            case UI_MSG_SKILL_BAR_DARKEN_QUERY:
            case UI_MSG_PREF_FLAG_CHANGED:
                deck->OnMessage(hdr.msgId, data, out);
                return 0;
        }
    }
    return UiCtlInstance<CDeckBuilder>(hdr, data, out);
}

const char16_t* DeckBuilderTitle(TArray<char16_t>* buffer, AgentId agent, bool rosterShown) {
    buffer->Clear();
    const TextId base = MissionCliIsMapGroup5() ? DECK_TITLE_GROUP5 : DECK_TITLE;
    // The base title is encoded on its own and nested in the outer text as its first parameter,
    // with the agent's name as the second.
    if (agent && rosterShown)
        return TextEncodeToBuffer(buffer, DECK_TITLE_OF_AGENT, TEXT_PARAM_CODED1, TextEncodeId(base),
                                  TEXT_PARAM_CODED2, CharCliAgentGetName(agent), TEXT_PARAM_END);
    return TextEncodeIdToBuffer(buffer, base);
}

void DeckBuilderUiRegister() {
    GmViewSetDialogProc(GM_DLG_DECK_BUILDER, DeckBuilderProc);
}
