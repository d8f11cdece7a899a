// The attributes window: the character's name with its badges, the professions, the statistics
// panel, a doll of the character (or, with the game view's feature switch, three deck-builder
// panels), and tabs of factions, titles, the account and (with the switch) a deck builder. The
// window remembers its tab for the next opening.
#include "Game/Ui/Game/Attrib/AttribFrame.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlStat.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Attrib/AttribObj.h"
#include "Game/Ui/Game/Attrib/AttribStats.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace attribframe {

// Builds the character window from child frames, each run by a message procedure that makes its
// state on create, frees it on destroy and places its children on size. Create reads the feature
// switch once and builds either the doll or the deck panels, then fills the tab control and
// selects the remembered tab. Later messages reach Proc, which refreshes the professions, name,
// doll and badges through Professions and ShowAgent or directly. The account tab is a chain of its
// own: a scrolled view holds the account panel, which holds the points panel, whose list holds the
// statistic. The last chosen tab outlives the window in s_attribTab.
constexpr uint32_t TAB_NONE = 4;
constexpr float TAB_BAR_HEIGHT = 24.0f;
// A tab's slot i gives both child codes, 100 + i for its button and 200 + i for its content. With
// at most 8 slots the two ranges cannot meet.
constexpr uint32_t TAB_BUTTON_FIRST = 100;
constexpr uint32_t TAB_CONTENT_FIRST = 200;

// Holds a tab id, not a slot, and is shared by all windows. TAB_NONE means that no tab was chosen
// yet, so that value must differ from every real tab id.
uint32_t s_attribTab = TAB_NONE;

struct FrameObj {
    HFrame frame;
    // The agent on show; 0 stands for none, and Professions then falls back to the controlled
    // agent.
    AgentId agent;
};

// ---- Tab control ----
// Tab buttons in a row along the upper edge and one content frame per tab below them; one shown.
struct TabsObj {
    HFrame frame;
    uint32_t count;
    // The callers' tab ids by slot, of which the first count are in use. Slots follow the order in
    // which tabs were added, so the same tab can sit in another slot when the deck tab comes
    // first.
    uint32_t ids[8];
    // The selected tab's id, not its slot; TAB_NONE until the first selection.
    uint32_t current;
};

using AttribObj::Free;
using AttribObj::Get;
using AttribObj::Make;

// Looks up the id's slot, then shows that slot's content and checks its button while hiding and
// unchecking the others. With the ids of factions, titles and account in slots 0, 1 and 2,
// choosing account shows child 202 and checks child 102. An id that was never added changes
// nothing.
void SelectTab(TabsObj* tabs, uint32_t tabId) {
    for (uint32_t i = 0; i < tabs->count; ++i) {
        if (tabs->ids[i] != tabId)
            continue;
        tabs->current = tabId;
        for (uint32_t j = 0; j < tabs->count; ++j) {
            FrameShow(FrameGetChild(tabs->frame, TAB_CONTENT_FIRST + j), j == i);
            if (const HFrame button = FrameGetChild(tabs->frame, TAB_BUTTON_FIRST + j))
                CtlBtnSetChecked(button, j == i);
        }
        FrameRelayout(tabs->frame);
        return;
    }
}

uint32_t TabsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Make<TabsObj>(hdr)->current = TAB_NONE;
            break;
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        // Adds one tab in the next free slot. A null record, or a ninth tab, is dropped without
        // any sign to the sender.
        case ATTRIB_TABS_MSG_ADD: {
            TabsObj* tabs = Get<TabsObj>(hdr);
            const auto* tab = static_cast<const AttribTab*>(data);
            if (!tab || tabs->count >= std::size(tabs->ids))
                return 0;
            const uint32_t i = tabs->count++;
            tabs->ids[i] = tab->tabId;
            const HFrame button = FrameCreate(hdr.frameId, CTL_BTN_STYLE_PUSHLIKE | 0x300,
                                              TAB_BUTTON_FIRST + i, CtlBtnProc, nullptr, nullptr);
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, tab->textId);
            CtlBtnSetCodedText(button, coded.Ptr());
            FrameSetMouseFlags(button, 0x11, 0);
            // The content is created at once, not on first selection, with the style, procedure
            // and parameter the caller gave. It stays hidden until SelectTab shows it, so a caller
            // has to select a tab after adding them.
            const HFrame content = FrameCreate(hdr.frameId, tab->tabStyle, TAB_CONTENT_FIRST + i, tab->proc,
                                               tab->createParam, nullptr);
            FrameShow(content, false);
            return 0;
        }
        case ATTRIB_TABS_MSG_CURRENT:
            if (out)
                *static_cast<uint32_t*>(out) = Get<TabsObj>(hdr)->current;
            return 0;
        // The tab id travels in the data pointer itself, so data must not be dereferenced here.
        case ATTRIB_TABS_MSG_SELECT:
            SelectTab(Get<TabsObj>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case FRAME_MSG_NOTIFY: {
            TabsObj* tabs = Get<TabsObj>(hdr);
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Content frames notify this frame too, so only codes of existing buttons count. The
            // lower bound also keeps the unsigned subtraction below from wrapping; code 102 gives
            // slot 2.
            if (notify && notify->notifyId == CTL_BTN_NOTIFY_CLICKED &&
                notify->childCode >= TAB_BUTTON_FIRST && notify->childCode < TAB_BUTTON_FIRST + tabs->count)
                SelectTab(tabs, tabs->ids[notify->childCode - TAB_BUTTON_FIRST]);
            break;
        }
        case FRAME_MSG_SIZE: {
            const TabsObj* tabs = Get<TabsObj>(hdr);
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Buttons share the width equally: 300 wide with three tabs gives 100 each. Without
            // tabs the width is 0, which avoids a division by zero.
            const float w = tabs->count ? size->width / float(tabs->count) : 0;
            // In a frame lower than 24 the bar takes the whole height and the contents get 0. Y
            // grows upwards, so the bar starts at height minus bar and the contents at 0. Hidden
            // contents are sized along with the shown one.
            const float bar = std::min(TAB_BAR_HEIGHT, size->height);
            for (uint32_t i = 0; i < tabs->count; ++i) {
                FrameSetRect(FrameGetChild(hdr.frameId, TAB_BUTTON_FIRST + i),
                             {w * float(i), size->height - bar}, {w, bar});
                FrameSetRect(FrameGetChild(hdr.frameId, TAB_CONTENT_FIRST + i), {0, 0},
                             {size->width, std::max(0.0f, size->height - bar)});
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Deck-builder panel (least form) ----
// The deck builder of the game view is still to come; its tab panel (kind 2) holds the agent's
// attribute list so that the attributes can be spent, the others are empty.
struct DeckObj {
    HFrame frame;
    AgentId agent;
    // Only kind 2 gets a child, the attribute list; a panel of another kind stays empty.
    uint32_t kind;
};

uint32_t DeckProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            DeckObj* obj = Make<DeckObj>(hdr);
            // On create, data points at a slot that holds the create parameter, hence the extra
            // dereference. The two fields are copied because the callers in Create pass locals
            // that end with that function.
            const auto* param =
                static_cast<const AttribDeckParam*>(data ? *static_cast<void**>(data) : nullptr);
            if (param)
                obj->agent = param->agent, obj->kind = param->kind;
            if (obj->kind == 2) {
                const HFrame list = FrameCreate(hdr.frameId, 0x1300, 0, AttribListProc, nullptr, nullptr);
                // The list is created without a parameter and learns its agent from this message,
                // with the id in place of the pointer.
                FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(obj->agent)),
                             nullptr);
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Child 0 exists only in a panel of kind 2, so for the other kinds there is nothing to
            // place.
            if (const HFrame list = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(list, {0, 0}, {size->width, size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Account panel ----

uint32_t Word(const void* data, uint32_t index) {
    // Reads one word of a message record, or 0 when there is no record. The index is not checked,
    // so the caller must know that the message carries that many words.
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

// Null or empty text hides the line and leaves its old text in place. Hiding matters to
// AccountLayout, which skips hidden lines together with the gap below them.
void SetMl(HFrame text, const char16_t* coded) {
    FrameShow(text, coded && *coded);
    if (coded && *coded)
        CtlTextMlSetCodedText(text, coded);
}

void AccountIntro(HFrame panel) {
    TArray<char16_t> coded;
    TextEncodeIdToBuffer(&coded, 59946);
    SetMl(FrameGetChild(panel, 2), coded.Ptr());
}

// Without a name the whole line goes, so that the sentence around the name never shows with a hole
// in it.
void AccountName(HFrame panel, const char16_t* name) {
    const HFrame line = FrameGetChild(panel, 1);
    if (!name || !*name) {
        FrameShow(line, false);
        return;
    }
    TArray<char16_t> coded;
    // The name goes in as literal text, not as coded text, and fills the first place of text
    // 59947. TEXT_PARAM_END must close the argument list.
    TextEncodeToBuffer(&coded, 59947, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
    SetMl(line, coded.Ptr());
}

// Copies the value from the account record into the statistic. While there is no record the
// statistic stays as it is; the messages registered in AccountStatProc call this again when the
// record is created or its values change.
void AccountStat(HFrame row) {
    const CharAcctName* record = CharCliGetAcctNameData();
    if (!record)
        return;
    // The record's first word is the name, so its seventh is the sixth value.
    const uint32_t value = record->values[5];
    FrameSendMsg(FrameGetChild(row, 0), UI_CTL_STAT_MSG_SET_NUMBER, reinterpret_cast<void*>(uintptr_t(value)),
                 nullptr);
}

uint32_t AccountStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const HFrame stat = FrameCreate(hdr.frameId, 0x300, 0, UiCtlStatProc, nullptr, nullptr);
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, 68598);
            FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_NAME, coded.Ptr(), nullptr);
            coded.Clear();
            TextEncodeIdToBuffer(&coded, 68599);
            // The tooltip's parameter size is given in bytes, hence the count times the size of a
            // character.
            FrameSetTooltip(stat, 0x1000, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
            FrameSetTooltipPlacement(stat, 12, 3, Vec2{0, 0});
            // The record may have arrived before the window was opened, and then no message would
            // follow to fill the number, so it is read once here.
            AccountStat(hdr.frameId);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ACCT_NAME_CREATED);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ACCT_NAME_VALUES);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, 0), {0, 0}, {size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // The row has no size of its own and answers with that of its one child.
            if (m && m->result)
                *m->result = FrameMeasure(FrameGetChild(hdr.frameId, 0), {m->width, m->height});
            return 0;
        }
        case UI_MSG_ACCT_NAME_CREATED:
        case UI_MSG_ACCT_NAME_VALUES:
            AccountStat(hdr.frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Places the children in the order of codes. The margins in m are carried from one placement to
// the next, so the order decides who comes first, and a missing or hidden child takes no room.
void StackLayout(HFrame frame, const uint32_t* codes, uint32_t count, float w, float h) {
    Rect m{0, 0, w, h};
    for (uint32_t i = 0; i < count; ++i) {
        const HFrame child = FrameGetChild(frame, codes[i]);
        if (!child || !FrameIsShown(child))
            continue;
        FrameMarginsParams p{};
        FramePlaceInMargins(child, 0x130, &m, &p);
    }
}

uint32_t PointsPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, 68600);
            const HFrame title = FrameCreate(hdr.frameId, 0x4300, 0, CtlTextProc, nullptr, nullptr);
            CtlTextSetCodedText(title, coded.Ptr());
            const HFrame list = FrameCreate(hdr.frameId, 0x4300, 1, CtlFrameListProc, nullptr, nullptr);
            // The list gets the public procedure and makes the statistic row itself, so the row is
            // the list's child and not this panel's.
            CtlFrameListAddItem(list, 0, 0, AttribAccountStatProc, nullptr);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const uint32_t codes[] = {0, 1};
            StackLayout(hdr.frameId, codes, 2, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (m && m->result) {
                // The parts lie one above the other, so widths take the larger and heights add up:
                // a title of 80 x 16 over a list of 120 x 40 gives 120 x 56. This must agree with
                // the stacking done on size.
                const Vec2 a = FrameMeasure(FrameGetChild(hdr.frameId, 0), {m->width, m->height});
                const Vec2 b = FrameMeasure(FrameGetChild(hdr.frameId, 1), {m->width, m->height});
                *m->result = {std::max(a.x, b.x), a.y + b.y};
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The account name line and the introduction stacked from the upper edge, a text line apart, then
// the points panel at the left edge, at least 120 wide. With `used` the same placements add up the
// occupied size, its width at least the points panel's.
void AccountLayout(HFrame panel, float w, float h, Vec2* used) {
    Rect m{0, 0, w, h};
    const float line = FrameGetFontHeight(panel);
    // One body serves both placing and measuring, so the measured size cannot drift from the real
    // layout. A new part should go through place and inset, or it will be missing from one of the
    // two.
    auto place = [&](HFrame child, uint32_t flags, FrameMarginsParams* p) {
        if (used)
            FramePlaceInMarginsEx(child, flags, &m, used, p);
        else
            FramePlaceInMargins(child, flags, &m, p);
    };
    auto inset = [&](float amount) {
        if (used)
            FrameMarginsConsume(amount, 0x10, &m, used);
        else
            FrameMarginsInset(amount, 0x10, &m);
    };
    // Code 1, the name, comes above code 2, the introduction, although the introduction is created
    // first. A hidden name costs neither its height nor the text line of space after it.
    for (uint32_t code : {1u, 2u}) {
        const HFrame child = FrameGetChild(panel, code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameMarginsParams p{};
        place(child, 0x130, &p);
        inset(line);
    }
    const HFrame points = FrameGetChild(panel, 4);
    if (!points)
        return;
    FrameMarginsParams p{FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0, 0, 0, 0, 0};
    place(points, 0x94, &p);
    // placedHeight is filled in by the placement above, so this has to come after it. A line of 14
    // and a panel 40 high take 54 from the upper edge; a negative height counts as 0.
    inset(line + std::max(p.placedHeight, 0.0f));
    if (used)
        used->x = std::max(used->x, p.placedWidth);
}

uint32_t AccountPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            FrameCreate(hdr.frameId, 0x300, 2, CtlTextMlProc, nullptr, nullptr);
            const HFrame name = FrameCreate(hdr.frameId, 0x300, 1, CtlTextMlProc, nullptr, nullptr);
            // The name line stays hidden until a record supplies a name, either the one read a few
            // lines below or one brought by a later message.
            FrameShow(name, false);
            FrameCreate(hdr.frameId, 0, 4, AttribPointsPanelProc, nullptr, nullptr);
            AccountIntro(hdr.frameId);
            if (const CharAcctName* record = CharCliGetAcctNameData())
                AccountName(hdr.frameId, record->name);
            for (uint32_t msg : {UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_RENAMED, UI_MSG_HERO_ADDED,
                                 UI_MSG_LOCATION_BITS, UI_MSG_LOCATION_BIT})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            AccountLayout(hdr.frameId, size->width, size->height, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (m && m->result) {
                Vec2 used{0, 0};
                AccountLayout(hdr.frameId, m->width, m->height, &used);
                *m->result = used;
            }
            return 0;
        }
        case UI_MSG_ACCT_NAME_CREATED:
        case UI_MSG_ACCT_NAME_RENAMED: {
            const auto* record = static_cast<const CharAcctName*>(data);
            // A message without a record clears the name. The new layout is needed because a line
            // that appears or goes moves everything below it.
            AccountName(hdr.frameId, record ? record->name : nullptr);
            FrameRelayout(hdr.frameId);
            return 0;
        }
        case UI_MSG_LOCATION_BIT:
            // This message reports a single bit, and only bit 549 refreshes the introduction; any
            // other is swallowed here without a new layout. A message without data reads as bit 0
            // and is ignored as well.
            if (Word(data, 0) != 549)
                return 0;
            [[fallthrough]];
        case UI_MSG_HERO_ADDED:
        case UI_MSG_LOCATION_BITS:
            AccountIntro(hdr.frameId);
            FrameRelayout(hdr.frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The account tab: the account panel in a scrolled view.
uint32_t AccountTabProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const HFrame view = FrameCreate(hdr.frameId, 0x20080, 0, CtlViewProc, nullptr, nullptr);
            CtlViewSetPage(view, 0, AttribAccountPanelProc, nullptr);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, 0), {0, 0}, {size->width, size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The window ----

void Professions(const FrameObj* obj) {
    // Writes the professions line for the shown agent, or for the controlled one while none is
    // shown. With neither, the line keeps its text.
    const AgentId agent = obj->agent ? obj->agent : CharCliAgentGetControlled();
    if (!agent)
        return;
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    // A profession counts only from 1 up to the one before CHAR_PROFESSION_NONE, so both 0 and the
    // NONE value mean that there is none.
    const bool hasPrimary = primary && primary < CHAR_PROFESSION_NONE;
    const bool hasSecondary = secondary && secondary < CHAR_PROFESSION_NONE;
    // Without a primary profession the old text stays, even if a secondary one is set.
    if (!hasPrimary)
        return;
    TArray<char16_t> coded, a, b;
    TextEncodeIdToBuffer(&a, ConstCharGetProfessionName(primary));
    if (hasSecondary) {
        TextEncodeIdToBuffer(&b, ConstCharGetProfessionName(secondary));
        // Both names are already coded texts, so they go in as coded parameters of text 767, which
        // joins them. With a primary profession alone its name is used as it is.
        TextEncodeToBuffer(&coded, 767, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED2, b.Ptr(),
                           TEXT_PARAM_END);
    } else {
        coded = a;
    }
    CtlTextSetCodedText(FrameGetChild(obj->frame, ATTRIB_CHILD_PROFESSIONS), coded.Ptr());
}

// Switches the window to another agent. Agent 0 and the agent already shown are ignored, so
// repeated messages cost nothing, but this cannot be used to refresh the same agent.
void ShowAgent(FrameObj* obj, AgentId agent) {
    if (!agent || agent == obj->agent)
        return;
    // Stored before the call to Professions, which reads the agent from obj.
    obj->agent = agent;
    // The doll exists only when the window was built without the feature switch.
    if (const HFrame doll = FrameGetChild(obj->frame, ATTRIB_CHILD_DOLL))
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    Professions(obj);
    // An agent without a name leaves the line as it was, which right after Create is the player's
    // own name.
    if (const CodedString name = CharCliAgentGetName(agent); name && *name) {
        TArray<char16_t> coded;
        TextAppendCodedToBuffer(&coded, name);
        CtlTextSetCodedText(FrameGetChild(obj->frame, ATTRIB_CHILD_NAME), coded.Ptr());
    }
}

uint32_t AddTab(HFrame tabs, uint32_t tabId, TextId text, uint32_t style, FrameProc proc, void* param) {
    // The record lives on the stack; that is enough because the message is handled before
    // FrameSendMsg returns and the tab control copies the id.
    AttribTab tab{tabId, text, style, proc, param};
    FrameSendMsg(tabs, ATTRIB_TABS_MSG_ADD, &tab, nullptr);
    return tabId;
}

void Create(const FrameMsgHdr& hdr) {
    FrameObj* obj = Make<FrameObj>(hdr);
    // Read once: the children made here decide the window's form for as long as it lives, and
    // Layout goes by them instead of asking again.
    const bool f = GmViewGetFeatureFlag() != 0;
    AgentId a = CharCliAgentGetControlled();
    const HFrame frame = hdr.frameId;
    if (f) {
        AttribDeckParam deck0{0, 1};
        FrameCreate(frame, 0x100, ATTRIB_CHILD_DECK_0, AttribDeckPanelProc, &deck0, nullptr);
        // The agent is handed over as the answer slot, so a listener can replace the controlled
        // agent. The deck tab and ShowAgent below use the result, which is why the broadcast comes
        // before them.
        FrameBroadcastMsg(UI_MSG_CHARACTER_CREATED, nullptr, &a);
        AttribDeckParam deck2{0, 8}, deck1{0, 16};
        FrameCreate(frame, 0x100, ATTRIB_CHILD_DECK_2, AttribDeckPanelProc, &deck2, nullptr);
        FrameCreate(frame, 0x100, ATTRIB_CHILD_DECK_1, AttribDeckPanelProc, &deck1, nullptr);
        FrameCreate(frame, 0x100, ATTRIB_CHILD_STATS, AttribStatsProc, nullptr, nullptr);
    } else {
        FrameCreate(frame, 0x100, ATTRIB_CHILD_STATS, AttribStatsProc, nullptr, nullptr);
        const HFrame doll = FrameCreate(frame, 0x2100, ATTRIB_CHILD_DOLL, GmAgentDollProc, nullptr, nullptr);
        GmDollPreset preset{0, 1};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
        GmDollView view{0, 0, 14};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, &view, nullptr);
    }
    const HFrame tabs = FrameCreate(frame, 0x100, ATTRIB_CHILD_TABS, AttribTabsProc, nullptr, nullptr);
    const HFrame professions =
        FrameCreate(frame, 0x80100, ATTRIB_CHILD_PROFESSIONS, CtlTextProc, nullptr, nullptr);
    FrameSendMsg(professions, 91, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    const HFrame name = FrameCreate(frame, 0x80100, ATTRIB_CHILD_NAME, CtlTextProc, nullptr, nullptr);
    FrameSendMsg(name, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    // The player's name is only a first fill; ShowAgent at the end overwrites it when the agent
    // has a name.
    const uint32_t player = MissionCliGetPlayerId();
    if (const CodedString playerName = CharCliPlayerGetName(player); playerName && *playerName) {
        TArray<char16_t> coded;
        TextAppendCodedToBuffer(&coded, playerName);
        CtlTextSetCodedText(name, coded.Ptr());
    }
    const HFrame badges =
        FrameCreate(frame, 0x100, ATTRIB_CHILD_BADGES, GmCtlBadgeListProc, nullptr, nullptr);
    // Message 86 hands the badge list the player's flags; Proc sends the same message when the
    // flags change.
    FrameSendMsg(badges, 86, reinterpret_cast<void*>(uintptr_t(CharCliPlayerGetFlags(player))), nullptr);
    FrameSendMsg(badges, 87, reinterpret_cast<void*>(uintptr_t(1)), nullptr);

    AttribDeckParam deckTab{a, 2};
    // The deck tab exists only with the switch and then takes slot 0, moving factions to slot 1.
    if (f)
        AddTab(tabs, ATTRIB_TAB_DECK, 54206, 0, AttribDeckPanelProc, &deckTab);
    AddTab(tabs, ATTRIB_TAB_FACTIONS, 27539, 0, AttribFactionsProc, nullptr);
    AddTab(tabs, ATTRIB_TAB_TITLES, 27540, 0, AttribTitlesProc, nullptr);
    AddTab(tabs, ATTRIB_TAB_ACCOUNT, 61659, 0x20000, AttribAccountTabProc, nullptr);
    // The first opening chooses the deck tab if there is one, otherwise factions. A deck tab
    // remembered from a window with the switch on must not survive into one without it: SelectTab
    // would not find the id and every content would stay hidden.
    if (s_attribTab == TAB_NONE)
        s_attribTab = f ? ATTRIB_TAB_DECK : ATTRIB_TAB_FACTIONS;
    else if (!f && s_attribTab == ATTRIB_TAB_DECK)
        s_attribTab = ATTRIB_TAB_FACTIONS;
    // Sent after the last AddTab, since SelectTab finds only tabs that were already added.
    FrameSendMsg(tabs, ATTRIB_TABS_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(s_attribTab)), nullptr);

    Professions(obj);
    ShowAgent(obj, a);
    for (uint32_t msg : {UI_MSG_AGENT_PROFESSIONS, UI_MSG_PLAYER_FLAGS, UI_MSG_DECK_BUILDER_AGENT_CHANGED})
        FrameRegisterMsg(frame, msg);
}

// Fills a placement's input size, with the mask telling which inputs count. The calls in Layout
// use 0 with no size, 1 with a width and 9 with both width and height; the output fields start at
// 0.
FrameMarginsParams Fixed(uint32_t mask, float w, float h) {
    return FrameMarginsParams{mask, w, h, 0, 0, 0, 0};
}

void Layout(HFrame frame, float w, float h) {
    auto child = [&](uint32_t code) { return FrameGetChild(frame, code); };
    Rect m{0, 0, w, h};
    // The column width with the switch on, a third of the window but at least 50: 600 gives 200,
    // and 120 gives 50 instead of 40.
    const float c = std::max(w / 3, 50.0f);
    const HFrame deck0 = child(ATTRIB_CHILD_DECK_0);
    // The form is read off the children that Create made, so a later change of the switch cannot
    // mix the two layouts.
    const bool f = deck0 != 0;
    if (deck0) {
        FrameMarginsParams p = Fixed(0, 0, 0);
        FramePlaceInMargins(deck0, 0xc4, &m, &p);
        FrameMarginsInset(8, 0x4, &m);
    }
    // The header is laid out on m and then thrown away: the body starts again from this copy,
    // lowered by the height the header used.
    const Rect saved = m;
    float d = 0;
    if (const HFrame doll = child(ATTRIB_CHILD_DOLL)) {
        FrameMarginsParams p = Fixed(9, 52, 52);
        FramePlaceInMargins(doll, 0x94, &m, &p);
        d = p.placedHeight;
    }
    FrameMarginsInset(10, 0x4, &m);
    FrameMarginsInset(8, 0x10, &m);
    const HFrame name = child(ATTRIB_CHILD_NAME);
    // The name is measured without limits so that the badges can start right behind its text. With
    // m.x0 at 10 and a name 90 wide they start at 102; a name wider than the room leaves them a
    // width of 0.
    const Vec2 n = FrameMeasureUnbounded(name);
    FrameSetRect(child(ATTRIB_CHILD_BADGES), {m.x0 + n.x + 2, m.y1 - n.y + 1},
                 {std::max(0.0f, m.x1 - m.x0 - n.x), n.y + 1});
    // Narrowed only after the badges were placed, so they may run past the first column while the
    // name and professions keep to it: a column of 200 leaves them 184.
    if (f)
        m.x1 = m.x0 + c - 16;
    FrameMarginsParams p = Fixed(0, 0, 0);
    FramePlaceInMargins(name, f ? 0x112 : 0x114, &m, &p);
    FrameMarginsInset(6, 0x10, &m);
    p = Fixed(0, 0, 0);
    FramePlaceInMargins(child(ATTRIB_CHILD_PROFESSIONS), f ? 0x112 : 0x114, &m, &p);
    // The height that the insets, the name and the professions took from the upper edge. The body
    // starts below the taller of this and the doll: with 44 for the text and 52 for the doll it
    // begins 52 + 2 = 54 below the saved edge.
    const float u = saved.y1 - m.y1;
    m = saved;
    FrameMarginsInset(std::max(u, d), 0x10, &m);
    FrameMarginsInset(2, 0x10, &m);
    if (f) {
        // Placing a column changes the margins sideways, so both edges are put back after the
        // statistics and again after deck 1; each of the columns then starts from the full width,
        // below the one before.
        const float x0 = m.x0, x1 = m.x1;
        p = Fixed(1, c, 0);
        FramePlaceInMargins(child(ATTRIB_CHILD_STATS), 0x194, &m, &p);
        m.x0 = x0, m.x1 = x1;
        p = Fixed(1, c, 0);
        FramePlaceInMargins(child(ATTRIB_CHILD_DECK_1), 0x194, &m, &p);
        m.x0 = x0, m.x1 = x1;
        FrameMarginsInset(4, 0x10, &m);
        p = Fixed(1, c, 0);
        FramePlaceInMargins(child(ATTRIB_CHILD_DECK_2), 0xc4, &m, &p);
        FrameMarginsInset(8, 0x4, &m);
        // With the switch on, the tabs stand beside the columns and not below them, so they get
        // the window's full height back; only the sideways margins stay consumed.
        m.y0 = 0;
        m.y1 = h;
    } else {
        p = Fixed(0, 0, 0);
        FramePlaceInMargins(child(ATTRIB_CHILD_STATS), 0x130, &m, &p);
        FrameMarginsInset(4, 0x10, &m);
    }
    // The tabs come last because they take whatever the other parts left in m.
    p = Fixed(0, 0, 0);
    FramePlaceInMargins(child(ATTRIB_CHILD_TABS), 0x60, &m, &p);
}

uint32_t Proc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Create(hdr);
            break;
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        // The tab is remembered when the tab control goes away, not at each click. The instance
        // test makes sure that the control can still answer, since its procedure reads the state
        // that its own destroy message frees.
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            Get<FrameObj>(hdr);
            if (notify && notify->childCode == ATTRIB_CHILD_TABS &&
                notify->notifyId == FRAME_NOTIFY_DESTROYED &&
                FrameGetClassInstance(notify->childId, AttribTabsProc)) {
                // Stays TAB_NONE when nothing was ever selected, and then the earlier remembered
                // tab is kept.
                uint32_t current = TAB_NONE;
                FrameSendMsg(notify->childId, ATTRIB_TABS_MSG_CURRENT, nullptr, &current);
                if (current != TAB_NONE)
                    s_attribTab = current;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            Get<FrameObj>(hdr);
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Layout(hdr.frameId, size->width, size->height);
            break;
        }
        case UI_MSG_AGENT_PROFESSIONS: {
            const FrameObj* obj = Get<FrameObj>(hdr);
            // The message names the agent in its first word; changes of other agents are ignored.
            if (Word(data, 0) == obj->agent)
                Professions(obj);
            return 0;
        }
        case UI_MSG_PLAYER_FLAGS: {
            const FrameObj* obj = Get<FrameObj>(hdr);
            // Word 0 is the player and word 2 the new flags. The test for agent 0 comes first so
            // that a player without an agent does not match a window that shows none.
            if (obj->agent && CharCliPlayerGetAgent(Word(data, 0)) == obj->agent)
                FrameSendMsg(FrameGetChild(hdr.frameId, ATTRIB_CHILD_BADGES), 86,
                             reinterpret_cast<void*>(uintptr_t(Word(data, 2))), nullptr);
            return 0;
        }
        case UI_MSG_DECK_BUILDER_AGENT_CHANGED:
            // The message carries the agent id in place of the data pointer; ShowAgent drops 0 and
            // repeats.
            ShowAgent(Get<FrameObj>(hdr), AgentId(reinterpret_cast<uintptr_t>(data)));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace attribframe

uint32_t AttribFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::Proc(hdr, data, out);
}

// Proc recognises the tab control by this very function, so the control must be created with it
// and not with the inner TabsProc, or the chosen tab would no longer be remembered.
uint32_t AttribTabsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::TabsProc(hdr, data, out);
}

uint32_t AttribDeckPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::DeckProc(hdr, data, out);
}

uint32_t AttribAccountPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::AccountPanelProc(hdr, data, out);
}

uint32_t AttribAccountTabProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::AccountTabProc(hdr, data, out);
}

uint32_t AttribPointsPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::PointsPanelProc(hdr, data, out);
}

uint32_t AttribAccountStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribframe::AccountStatProc(hdr, data, out);
}

// Gives TAB_NONE until a window was opened for the first time or after a reset. While a window is
// open this is the tab it opened with, not the one chosen since.
uint32_t AttribGetRememberedTab() {
    return attribframe::s_attribTab;
}

// The next window then opens on its default tab. A window still open writes its own tab back when
// its tab control is destroyed, so a reset holds only once that has happened.
void AttribResetRememberedTab() {
    attribframe::s_attribTab = attribframe::TAB_NONE;
}
