// The NPC interaction window, its page and its option buttons. The page answers at most one choice
// per window; a web-link option holds its choice back until the page was opened or declined.
#include "Game/Ui/Game/Npc/GmNpc.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Npc/GmNpcInt.h"
#include "Game/Ui/UiApi.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Bit in NpcPage::state. NpcPageSend sets it and nothing here clears it, which is what limits a
// window to one answer.
constexpr uint32_t NPC_SENT = 0x1;
// The look bits live in NpcOptionBtn::look, a different field from NpcPage::state, so sharing the
// value 1 with NPC_SENT does no harm.
constexpr uint32_t NPC_LOOK_HOVER = 0x1;
constexpr uint32_t NPC_LOOK_PRESSED = 0x2;
// Used at two levels: an option button sends it to the page with three words (type, choice,
// extra), and the page sends it on without data to make the window close.
constexpr uint32_t NPC_NOTIFY_CLICK = 7;
// The page passes a bottom-row option up to the window with this; the data is the CharGadgetNotice
// itself.
constexpr uint32_t NPC_NOTIFY_BOTTOM = 8;
constexpr uint32_t NPC_DIALOGUE_GADGET = 0;
constexpr uint32_t NPC_DIALOGUE_AGENT = 1;
constexpr uint32_t NPC_TEXT_LABEL = 8;
constexpr uint32_t NPC_LABEL_STYLE = 3;
constexpr uint32_t NPC_LABEL_STYLE_HOVER = 5;
constexpr uint32_t NPC_TITLE_STYLE = 8;
constexpr GrColor NPC_BODY_COLOR = 0xFFF0F0F0;
constexpr float NPC_SKILL_ICON = 32.0f;

FrameProc s_npcDollProc;
// Shared by all option buttons, filled and closed in NpcOptionBtnProc with the class. Either may
// be null, and then options that would use it show no icon.
HFrameImageList s_iconLargeImageList;
HFrameImageList s_iconSmallImageList;

// One option type's icon: which list it comes from and the index of its normal image. The
// highlighted form must sit at index + 1.
struct NpcIconRow {
    uint32_t type;
    bool large;
    uint32_t index;
};
// Types 12 and 27 have no row on purpose: 12 becomes a button of the window's bottom row and 27
// shows a skill icon. Every index is even because the odd one after it is the hover image. Several
// types share an image, as 3 and 17 do.
constexpr NpcIconRow NPC_ICON_ROWS[] = {
    {0, true, 20},   {1, true, 12},   {2, true, 14},   {3, true, 2},   {4, true, 16},  {5, true, 8},
    {6, true, 10},   {7, true, 6},    {8, true, 22},   {9, true, 18},  {10, true, 24}, {11, false, 0},
    {13, false, 10}, {14, false, 12}, {15, false, 2},  {16, true, 0},  {17, true, 2},  {18, false, 4},
    {19, false, 20}, {20, false, 18}, {21, false, 6},  {22, false, 8}, {23, true, 4},  {24, false, 10},
    {25, false, 12}, {26, false, 14}, {28, false, 16},
};

// Carries a plain number in a message's data pointer; the receiver casts it back and must not
// dereference it.
void* NpcWord(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// Children of one code, in the order the frame system keeps them.
std::vector<HFrame> NpcChildren(HFrame parent, uint32_t code) {
    std::vector<HFrame> found;
    // Relation 1 starts the walk at the parent and relation 5 moves on from the current child. The
    // result is a separate list, so a caller may destroy the frames in it without upsetting the
    // walk.
    for (HFrame child = FrameGetRelative(parent, 1, 0); child; child = FrameGetRelative(parent, 5, child))
        if (FrameGetChildCode(child) == code)
            found.push_back(child);
    return found;
}

// ---- Option button ----

struct NpcOptionBtn {
    // State of one option button. type, choiceId and extra are copied from the notice and go back
    // to the page as the three words of a click; iconIndex stays the normal image even while the
    // hover image is shown.
    HFrame frameId = 0;
    uint32_t type = NPC_OPTION_TYPE_UNSET;
    uint32_t choiceId = 0;
    uint32_t extra = 0;
    uint32_t look = 0;
    bool large = false;
    uint32_t iconIndex = 0;
};

HFrameImageList NpcIconList(bool large) {
    return large ? s_iconLargeImageList : s_iconSmallImageList;
}

// Asked only after NpcOptionIcon finds nothing usable. For this type, extra is the skill id, and 0
// counts as no skill.
bool NpcSkillShown(const NpcOptionBtn* b) {
    // A skill the table does not hold gets no icon: the label alone says what the option is.
    return b->type == NPC_OPTION_TYPE_SKILL && b->extra != 0 && b->extra < SKILL_COUNT;
}

// Builds the label and at most one picture, either a list icon or a skill image. The fields are
// copied because the notice is often a local of the caller, as in NpcPageCreate and
// NpcPageOnLinks, and is gone once the button exists.
void NpcOptionCreate(const FrameMsgHdr& hdr, const CharGadgetNotice* option) {
    if (!option)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    NpcOptionBtn* b = GmCtlObjNew<NpcOptionBtn>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    b->frameId = id;
    b->type = option->kind;
    b->choiceId = option->value;
    b->extra = option->value2;
    const HFrame label = FrameCreate(id, 0, NPC_OPTION_CHILD_LABEL, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(label, 0, 0xFFFFFFFFu);
    FrameSetTextStyle(label, NPC_LABEL_STYLE);
    // An option without text gets coded text 1, so the label control is not handed a null pointer.
    CtlTextMlSetCodedText(label, option->text ? option->text : TextEncodeId(1));
    bool large = false;
    uint32_t index = 0;
    // The second test covers an icon list that could not be created: the option is then left with
    // its label alone.
    if (NpcOptionIcon(b->type, &large, &index) && NpcIconList(large)) {
        b->large = large;
        b->iconIndex = index;
        // A local passed by address, so it is valid only during the FrameCreate call.
        const CtlImageListImage image{NpcIconList(large), index};
        FrameCreate(id, 0, NPC_OPTION_CHILD_ICON, CtlImageListProc, const_cast<CtlImageListImage*>(&image),
                    nullptr);
    } else if (NpcSkillShown(b)) {
        const HFrame skill = FrameCreate(id, 0, NPC_OPTION_CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
        FrameSetMouseFlags(skill, 0, 0xFFFFFFFFu);
        FrameSendMsg(skill, GM_CTL_SK_IMAGE_MSG_SET_SKILL, NpcWord(b->extra), nullptr);
        const TipSkillMsgCreate tip{b->extra, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
        FrameSetTooltip(id, 0, GmTipSkillProc, &tip, sizeof(tip));
        FrameSetTooltipPlacement(id, 10, 3, {0, 0});
    }
    // Hover is driven entirely by this message; without the registration the button would keep its
    // normal look.
    FrameRegisterMsg(id, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    FrameSetGamepadFlags(id, 0x30, 0);
}

// Switches picture, label style and background together. The early return avoids sending messages
// and repainting when the state is unchanged, since focus changes also arrive for moves elsewhere.
// For type 0 the icon goes from image 20 to 21 and back.
void NpcOptionSetHover(NpcOptionBtn* b, bool hovered) {
    if (((b->look & NPC_LOOK_HOVER) != 0) == hovered)
        return;
    b->look = hovered ? b->look | NPC_LOOK_HOVER : b->look & ~NPC_LOOK_HOVER;
    if (const HFrame icon = FrameGetChild(b->frameId, NPC_OPTION_CHILD_ICON))
        FrameSendMsg(icon, 88, NpcWord(b->iconIndex + (hovered ? 1 : 0)), nullptr);
    if (const HFrame skill = FrameGetChild(b->frameId, NPC_OPTION_CHILD_SKILL))
        FrameSendMsg(skill, GM_CTL_SK_IMAGE_MSG_MARK_C, NpcWord(hovered), nullptr);
    FrameSetTextStyle(FrameGetChild(b->frameId, NPC_OPTION_CHILD_LABEL),
                      hovered ? NPC_LABEL_STYLE_HOVER : NPC_LABEL_STYLE);
    // The background art is chosen from the hover bit while content is built, so the layers must
    // be rebuilt after the bit changes.
    FrameInvalidateLayers(b->frameId, 0xFFFFFFFFu);
}

// The frame to place left of the label: the list icon, else the skill image, else 0.
// NpcOptionCreate makes no more than one of them.
HFrame NpcOptionIconFrame(HFrame id) {
    const HFrame icon = FrameGetChild(id, NPC_OPTION_CHILD_ICON);
    return icon ? icon : FrameGetChild(id, NPC_OPTION_CHILD_SKILL);
}

// Size reserved for the picture. A skill image counts as 32 by 32 without being measured. With no
// picture the width is 0, but a height of 16 remains as the smallest height of the button.
Vec2 NpcOptionIconSize(HFrame id) {
    const HFrame icon = FrameGetChild(id, NPC_OPTION_CHILD_ICON);
    if (icon)
        return FrameMeasure(icon, {0, 0});
    if (FrameGetChild(id, NPC_OPTION_CHILD_SKILL))
        return {NPC_SKILL_ICON, NPC_SKILL_ICON};
    return {0, 16};
}

// Centres the picture vertically and gives the label the rest of the width. In a 200 by 40 area a
// 32-unit icon sits at y = 4, and the label starts at 36 and is 164 wide.
void NpcOptionLayout(HFrame id, const FrameSizeMsg& size) {
    const Vec2 icon = NpcOptionIconSize(id);
    if (const HFrame frame = NpcOptionIconFrame(id))
        FrameSetRect(frame, {0, (size.height - icon.y) / 2}, icon);
    const float left = icon.x + NPC_OPTION_GAP;
    FrameSetRect(FrameGetChild(id, NPC_OPTION_CHILD_LABEL), {left, 0},
                 {std::max(0.0f, size.width - left), size.height});
}

// Must reserve the same picture width and gap as NpcOptionLayout, or the label would wrap
// differently once placed. With a width of 250 and a 32-unit icon the label is measured at 214; a
// width of 0 is passed on to the label as 0.
void NpcOptionMeasure(HFrame id, FrameMeasureMsg* m) {
    const Vec2 icon = NpcOptionIconSize(id);
    const float available = m->width > 0 ? std::max(0.0f, m->width - icon.x - NPC_OPTION_GAP) : 0;
    const Vec2 label = FrameMeasure(FrameGetChild(id, NPC_OPTION_CHILD_LABEL), {available, 0});
    *m->result = {icon.x + NPC_OPTION_GAP + label.x, std::max(icon.y, label.y)};
}

// Handles messages once the button's object exists; NpcOptionBtnProc checks that before calling.
uint32_t NpcOptionOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    NpcOptionBtn* b = GmCtlObjOf<NpcOptionBtn>(hdr);
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        // Pressing moves one unit from the last two insets to the first two. The sum stays 16, so
        // the content shifts a little; the change takes effect through the FrameRelayout calls in
        // the mouse cases.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) =
                (b->look & NPC_LOOK_PRESSED) ? FrameInsets{5, 5, 3, 3} : FrameInsets{4, 4, 4, 4};
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params->layers & 1)
                UiCtlArt::Grid(id, {0, 0, params->width, params->height},
                               (b->look & NPC_LOOK_HOVER) ? NPC_OPTION_BACK_HOVER_ART : NPC_OPTION_BACK_ART,
                               32, 32, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(data)->button == 0) {
                b->look |= NPC_LOOK_PRESSED;
                FrameRelayout(id);
            }
            return 0;
        // A release counts only if the press began on this button. The pressed look is dropped in
        // either case, but the click is reported only when mouse->primary is set.
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button != 0 || !(b->look & NPC_LOOK_PRESSED))
                return 0;
            b->look &= ~NPC_LOOK_PRESSED;
            FrameRelayout(id);
            if (mouse->primary) {
                // The order type, choice, extra is what NpcPageOnClick reads. The notify comes
                // last because the click may close the whole window, and nothing here may touch
                // the button afterwards.
                uint32_t words[3] = {b->type, b->choiceId, b->extra};
                FrameNotify(id, NPC_NOTIFY_CLICK, words, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const HFrame pointed = data ? static_cast<const FrameMouseFocusChange*>(data)->newFocus : 0;
            // Pointing at a child such as the icon still counts as pointing at the button, so the
            // highlight does not flicker between the parts. Missing data or no new focus ends the
            // hover.
            NpcOptionSetHover(b, pointed && (pointed == id || FrameIsAncestorOf(id, pointed)));
            return 0;
        }
        case FRAME_MSG_SIZE:
            NpcOptionLayout(id, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            NpcOptionMeasure(id, static_cast<FrameMeasureMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Page ----

struct NpcPage {
    // State of the dialogue page, which owns the decision of what is answered and when.
    HFrame frameId = 0;
    // The first button made from a server option, kept as the anchor for ordering link buttons. It
    // may have been destroyed since, so it is checked with FrameIsValid before use.
    HFrame firstOption = 0;
    uint32_t state = 0;
    uint32_t type = 0;
    // The choice held back while a web page is being opened. It means something only while pending
    // is true, because 0 could be a choice as well.
    uint32_t pendingChoice = 0;
    bool pending = false;
};

// The single way out to the server: option clicks, web-link replies and bottom buttons all end
// here. The first call marks the page as answered and later ones do nothing. A type that is
// neither gadget nor agent is marked too, but sends nothing.
void NpcPageSend(NpcPage* p, uint32_t choice) {
    if (p->state & NPC_SENT)
        return;
    p->state |= NPC_SENT;
    if (p->type == NPC_DIALOGUE_GADGET)
        CharCliGadgetDialogSend(choice);
    else if (p->type == NPC_DIALOGUE_AGENT)
        CharCliDialogSend(choice);
}

void NpcPageOnOption(NpcPage* p, const CharGadgetNotice* option);

// Creates the body first and then replays options that arrived early through NpcPageOnOption, so
// they are treated exactly like those that come later by UI_MSG_GADGET_NOTICE.
void NpcPageCreate(const FrameMsgHdr& hdr, const CharDialogNotice* msg) {
    if (!msg)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    NpcPage* p = GmCtlObjNew<NpcPage>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    p->frameId = id;
    p->type = msg->one;
    const HFrame body = FrameCreate(id, 0x4300, NPC_PAGE_CHILD_BODY, CtlTextMlProc, nullptr, nullptr);
    CtlMsgSend94(body, NPC_BODY_COLOR);
    // The server may start a dialogue with no body at all: the options still stand on their own.
    CtlTextMlSetCodedText(body, msg->text && msg->text[0] ? msg->text : TextEncodeId(1));
    for (const uint32_t msgId : {UI_MSG_GADGET_NOTICE, UI_MSG_URL_DECLINED, UI_MSG_URL_OPENED})
        FrameRegisterMsg(id, msgId);
    // Options the server sent before this dialogue opened its window.
    const uint32_t held = CharCliDialogHeldOptionCount();
    for (uint32_t i = 0; i < held; ++i) {
        const CharGadgetNotice option = CharCliDialogHeldOption(i);
        NpcPageOnOption(p, &option);
    }
    // Called after the loop, since the held options are still being read by index until then.
    CharCliDialogOptionsTaken();
}

// Sorts an option by kind: type 12 goes up to the window for its bottom row, any other becomes a
// button in the page's column. A null notice is ignored.
void NpcPageOnOption(NpcPage* p, const CharGadgetNotice* option) {
    if (!option)
        return;
    const HFrame id = p->frameId;
    if (option->kind == NPC_OPTION_TYPE_BOTTOM) {
        FrameNotify(id, NPC_NOTIFY_BOTTOM, const_cast<CharGadgetNotice*>(option), nullptr);
    } else {
        const HFrame button = FrameCreate(id, 0, NPC_PAGE_CHILD_OPTION, NpcOptionBtnProc,
                                          const_cast<CharGadgetNotice*>(option), nullptr);
        FrameSetUserData(button, option->value);
        FrameSetZOrder(button, 1, 0);
        if (!p->firstOption)
            p->firstOption = button;
    }
    // Done for bottom options too, although they add no child to the page.
    FrameGamepadActivate(id);
    FrameRelayout(id);
}

// Rebuilds all link buttons whenever the body reports its anchors. Old ones go first, so a new
// text does not leave links of the previous one behind; null anchors simply leave none.
void NpcPageOnLinks(NpcPage* p, const CtlTextMlAnchors* anchors) {
    const HFrame id = p->frameId;
    for (const HFrame link : NpcChildren(id, NPC_PAGE_CHILD_LINK))
        FrameDestroy(link);
    for (uint32_t i = 0; anchors && i < anchors->count; ++i) {
        const CtlTextMlAnchorText& anchor = anchors->texts[i];
        // Must outlive the FrameCreate below, because the option record points into this buffer.
        TArray<char16_t> label;
        TextEncodeToBuffer(&label, NPC_TEXT_LABEL, TEXT_PARAM_LITERAL1, anchor.text ? anchor.text : u"",
                           TEXT_PARAM_END);
        // extra is 0 and NpcLinkType yields only types 11, 15, 21 and 26, so a body link is never
        // handled as a web link, a skill or a bottom button.
        const CharGadgetNotice option{NpcLinkType(anchor.anchorId), label.Ptr(), anchor.anchorId, 0};
        const HFrame button = FrameCreate(id, 0, NPC_PAGE_CHILD_LINK, NpcOptionBtnProc,
                                          const_cast<CharGadgetNotice*>(&option), nullptr);
        FrameSetUserData(button, anchor.anchorId);
        // Orders the link relative to the first server option, or with 0 when there is none or it
        // is no longer valid. NpcPageLayout places buttons in the resulting child order.
        FrameSetZOrder(button, 1, p->firstOption && FrameIsValid(p->firstOption) ? p->firstOption : 0);
    }
    FrameRelayout(id);
}

// Decides what a click does. The close choice is tested first, whatever the option's type, and
// closes the window without an answer. A web link with a known id waits for UI_MSG_URL_OPENED or
// UI_MSG_URL_DECLINED; everything else is sent at once, including a web link whose extra is 0.
void NpcPageOnClick(NpcPage* p, const uint32_t* words) {
    const uint32_t type = words[0], choice = words[1], extra = words[2];
    if (choice == NPC_CHOICE_CLOSE) {
        FrameNotify(p->frameId, NPC_NOTIFY_CLICK, nullptr, nullptr);
        return;
    }
    if (type == NPC_OPTION_TYPE_URL && extra != 0) {
        if (extra >= URL_IDS) {
            // No page to open under that id: answer as a declined page would.
            LogMsg(LOG_ERROR, "NPC dialogue: web link %u is unknown; choice %u sent at once", extra, choice);
            NpcPageSend(p, choice);
            return;
        }
        // Stored before UiOpenUrl so that a reply arriving during that call already finds it. A
        // second web link clicked meanwhile replaces the held choice; an ordinary option clicked
        // meanwhile is sent at once, and NPC_SENT then turns the later reply into nothing.
        p->pendingChoice = choice;
        p->pending = true;
        UiOpenUrl(extra);
        return;
    }
    NpcPageSend(p, choice);
}

void NpcPageOnUrlReply(NpcPage* p) {
    // A reply that no web-link option of this window asked for answers nothing.
    if (!p->pending)
        return;
    // Opened and declined both release the choice. Clearing the flag first makes a second reply
    // stop at the test above.
    p->pending = false;
    NpcPageSend(p, p->pendingChoice);
    p->pendingChoice = 0;
}

// Answers NPC_PAGE_MSG_OPTION_COUNT, by which the window learns whether the page has anything for
// the gamepad to select.
uint32_t NpcPageOptionCount(HFrame id) {
    return uint32_t(NpcChildren(id, NPC_PAGE_CHILD_OPTION).size() +
                    NpcChildren(id, NPC_PAGE_CHILD_LINK).size());
}

std::vector<HFrame> NpcPageOptions(HFrame id) {
    // Both kinds are gathered in one walk so that their order among each other is kept; two
    // NpcChildren calls would put all options before all links.
    std::vector<HFrame> options;
    for (HFrame child = FrameGetRelative(id, 1, 0); child; child = FrameGetRelative(id, 5, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (code == NPC_PAGE_CHILD_OPTION || code == NPC_PAGE_CHILD_LINK)
            options.push_back(child);
    }
    return options;
}

// The body at the top, a font line, then the options in one centred column downwards.
float NpcPageLayout(HFrame id, float width, float height, bool place) {
    // Serves measuring and placing alike, so the two cannot disagree: with place false it only
    // returns the height needed. Coordinates rise from the bottom edge, hence the subtraction from
    // height.
    const HFrame body = FrameGetChild(id, NPC_PAGE_CHILD_BODY);
    const float bodyHeight = FrameMeasure(body, {width, 0}).y;
    // Counts downwards from the top. With height 300, a body of 60, a font line of 14 and options
    // 24 high, the first option ends at 98 and sits at y = 202; the second ends at 126 and sits at
    // y = 174.
    float used = bodyHeight + FrameGetFontHeight(id);
    if (place)
        FrameSetRect(body, {0, height - bodyHeight}, {width, bodyHeight});
    // A page 300 wide gets a column of 250 at x = 25; one of 200 or any width below the maximum is
    // used in full at x = 0.
    const float column = std::min(width, NPC_COLUMN_MAX);
    const float x = (width - column) / 2;
    bool first = true;
    for (const HFrame option : NpcPageOptions(id)) {
        if (!first)
            used += NPC_OPTION_GAP;
        first = false;
        const float h = FrameMeasure(option, {column, 0}).y;
        used += h;
        if (place)
            FrameSetRect(option, {x, height - used}, {column, h});
    }
    return used;
}

// Routes messages to the helpers above once the page object exists.
uint32_t NpcPageOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    NpcPage* p = GmCtlObjOf<NpcPage>(hdr);
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case UI_MSG_GADGET_NOTICE:
            NpcPageOnOption(p, static_cast<const CharGadgetNotice*>(data));
            // The notice is turned into a button before the options are reported as taken, in the
            // same order as in NpcPageCreate.
            CharCliDialogOptionsTaken();
            return 0;
        case UI_MSG_URL_DECLINED:
        case UI_MSG_URL_OPENED:
            NpcPageOnUrlReply(p);
            return 0;
        // Sent by the window for its bottom buttons, so that they share the one-answer limit with
        // the page's own options.
        case NPC_PAGE_MSG_SEND:
            NpcPageSend(p, uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case NPC_PAGE_MSG_OPTION_COUNT:
            if (out)
                *static_cast<uint32_t*>(out) = NpcPageOptionCount(id);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == NPC_PAGE_CHILD_BODY && n->notifyId == CTL_TEXTML_NOTIFY_ANCHORS) {
                NpcPageOnLinks(p, static_cast<const CtlTextMlAnchors*>(n->data));
                return 0;
            }
            if ((n->childCode == NPC_PAGE_CHILD_OPTION || n->childCode == NPC_PAGE_CHILD_LINK) &&
                n->notifyId == NPC_NOTIFY_CLICK && n->data) {
                NpcPageOnClick(p, static_cast<const uint32_t*>(n->data));
                return 0;
            }
            // Notifications from other children, or clicks without data, go on to the default
            // handler.
            break;
        }
        case FRAME_MSG_SIZE:
        case FRAME_MSG_MEASURE:
            NpcSizeOrMeasure(hdr, data, NpcPageLayout);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Window ----

struct NpcWindow {
    // Window state: the gamepad point beside the title. NpcWindowLayout writes it and
    // NpcWindowGamepadQuery reads it.
    HFrame frameId = 0;
    float focusX = 0;
    float focusY = 0;
};

// The dialogue page sits inside the scrolling view, so it is reached through that; returns 0 while
// there is no view.
HFrame NpcWindowPage(HFrame id) {
    const HFrame view = FrameGetChild(id, NPC_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// Adds a title only when the speaker is still valid and has a non-empty name; the rest of the
// window copes without one. The same notice is then passed on to the page, which takes the body
// text and dialogue type from it.
void NpcWindowCreate(const FrameMsgHdr& hdr, const CharDialogNotice* msg) {
    if (!msg)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    NpcWindow* w = GmCtlObjNew<NpcWindow>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    w->frameId = id;
    if (msg->agent && AvValidate(msg->agent)) {
        const char16_t* name = nullptr;
        if (msg->one == NPC_DIALOGUE_GADGET)
            name = GadgetCliGetName(msg->agent);
        else if (msg->one == NPC_DIALOGUE_AGENT)
            name = CharCliAgentGetName(msg->agent);
        if (name && name[0]) {
            const HFrame title = FrameCreate(id, 0, NPC_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(title, NPC_TITLE_STYLE);
            CtlTextSetCodedText(title, name);
        }
    }
    const HFrame view = FrameCreate(id, 0x20300, NPC_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
    CtlViewSetPage(view, 0, NpcInteractPageProc, const_cast<CharDialogNotice*>(msg));
    FrameSetGamepadFlags(id, 8, 0);
}

// Keeps the choice as the button's user data, where NpcWindowOnNotify picks it up on a click. The
// relayout makes room for the row.
void NpcWindowAddButton(HFrame id, const CharGadgetNotice* option) {
    const HFrame button = FrameCreate(id, 0x40300, NPC_CHILD_BUTTON, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, option->text ? option->text : TextEncodeId(1));
    FrameSetUserData(button, option->value);
    FrameSetZOrder(button, 0, 0);
    FrameRelayout(id);
}

// Links page and bottom row: the page's notifications arrive under the view's child code. A bottom
// button's choice is handed to the page's NPC_PAGE_MSG_SEND and so skips the close and web-link
// handling of NpcPageOnClick.
void NpcWindowOnNotify(HFrame id, const FrameNotifyData* n) {
    if (n->childCode == NPC_CHILD_VIEW && n->notifyId == NPC_NOTIFY_BOTTOM && n->data) {
        NpcWindowAddButton(id, static_cast<const CharGadgetNotice*>(n->data));
    } else if (n->childCode == NPC_CHILD_VIEW && n->notifyId == NPC_NOTIFY_CLICK) {
        FrameClose(id);
    } else if (n->childCode == NPC_CHILD_BUTTON && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        if (const HFrame page = NpcWindowPage(id))
            FrameSendMsg(page, NPC_PAGE_MSG_SEND, NpcWord(FrameGetUserData(n->childId)), nullptr);
    }
}

// The bottom row as measured; widths[i] belongs to buttons[i].
struct NpcWindowRow {
    std::vector<HFrame> buttons;
    std::vector<float> widths;
    float width = 0;
    float height = 0;
};

// Used by both layout and measure so that they agree on the row. Buttons that measure 80 and 130
// wide become 100 and 130, a row of 230; the tallest sets the height. With no buttons everything
// is 0.
NpcWindowRow NpcWindowButtons(HFrame id) {
    NpcWindowRow row;
    row.buttons = NpcChildren(id, NPC_CHILD_BUTTON);
    for (const HFrame button : row.buttons) {
        const Vec2 size = FrameMeasure(button, {0, 0});
        row.widths.push_back(std::max(NPC_BUTTON_MIN, size.x));
        row.width += row.widths.back();
        row.height = std::max(row.height, size.y);
    }
    return row;
}

// Places the button row at the bottom, the title at the top and the view in between.
void NpcWindowLayout(NpcWindow* w, const FrameSizeMsg& size) {
    const HFrame id = w->frameId;
    const NpcWindowRow row = NpcWindowButtons(id);
    // Filled from the right edge, so the first button is the rightmost. In a window 300 wide,
    // buttons of 100 and 130 start at x = 200 and x = 70.
    float x = size.width;
    for (size_t i = 0; i < row.buttons.size(); ++i) {
        x -= row.widths[i];
        FrameSetRect(row.buttons[i], {x, 0}, {row.widths[i], row.height});
    }
    float top = size.height;
    // Reset on each layout, so the point is real only if the title below sets it: 20 units past
    // the text, at half its height.
    w->focusX = w->focusY = FRAME_GAMEPAD_NO_POINT;
    if (const HFrame title = FrameGetChild(id, NPC_CHILD_TITLE)) {
        const Vec2 t = FrameMeasure(title, {size.width, 0});
        FrameSetRect(title, {0, size.height - t.y}, {std::min(t.x, size.width), t.y});
        w->focusX = t.x + 20;
        w->focusY = size.height - t.y / 2;
        top = size.height - t.y - FrameGetFontHeight(id);
    }
    // The height is held at 0 when title and buttons leave no room.
    FrameSetRect(FrameGetChild(id, NPC_CHILD_VIEW), {0, row.height},
                 {size.width, std::max(0.0f, top - row.height)});
}

// The width is the larger of 272 and the button row, and does not depend on the width offered.
void NpcWindowMeasure(HFrame id, FrameMeasureMsg* m) {
    const NpcWindowRow row = NpcWindowButtons(id);
    const float width = std::max(NPC_WINDOW_MIN, row.width);
    float height = row.height;
    if (const HFrame title = FrameGetChild(id, NPC_CHILD_TITLE))
        height += FrameMeasure(title, {width, 0}).y + FrameGetFontHeight(id);
    // The page may take up to 350, less if the offered height is smaller; an offered height of 0
    // sets no limit. With 400 offered and 64 used by row and title, the room is 336, so a page of
    // 500 gives a window of 400.
    float room = NPC_VIEW_MAX;
    if (m->height > 0)
        room = std::min(room, std::max(0.0f, m->height - height));
    const HFrame page = NpcWindowPage(id);
    const float view = page ? FrameMeasure(page, {width, 0}).y : 0;
    *m->result = {width, height + std::min(view, room)};
}

// Picks where gamepad focus goes, in order of preference: the first bottom button, the view if the
// page has options, then the point beside the title.
void NpcWindowGamepadQuery(NpcWindow* w, FrameGamepadQuery* q) {
    if (!q)
        return;
    const HFrame id = w->frameId;
    const std::vector<HFrame> buttons = NpcChildren(id, NPC_CHILD_BUTTON);
    if (!buttons.empty()) {
        q->redirect = buttons.front();
        return;
    }
    // Stays 0 if there is no page to answer the message.
    uint32_t options = 0;
    if (const HFrame page = NpcWindowPage(id))
        FrameSendMsg(page, NPC_PAGE_MSG_OPTION_COUNT, nullptr, &options);
    if (options) {
        q->redirect = FrameGetChild(id, NPC_CHILD_VIEW);
        return;
    }
    if (FrameGetChild(id, NPC_CHILD_TITLE)) {
        q->x = w->focusX;
        q->y = w->focusY;
    }
    // Without a title the window offers no point of its own.
}

}  // namespace

void GmNpcSetDollProc(FrameProc proc) {
    // Passing null restores GmDollProc, because GmNpcDollProc tests for it on each call.
    s_npcDollProc = proc;
}

FrameProc GmNpcDollProc() {
    return s_npcDollProc ? s_npcDollProc : GmDollProc;
}

bool NpcOptionIcon(uint32_t type, bool* large, uint32_t* index) {
    // On false the outputs are left untouched, so callers must initialise them.
    for (const NpcIconRow& row : NPC_ICON_ROWS) {
        if (row.type == type) {
            *large = row.large;
            *index = row.index;
            return true;
        }
    }
    return false;
}

// Each type returned has a row in NPC_ICON_ROWS, all of them in the small list. The default type
// 11 shows image 0.
uint32_t NpcLinkType(uint32_t choice) {
    switch (choice) {
        case NPC_CHOICE_LINK_127:
            return 26;
        case NPC_CHOICE_CLOSE:
            return 15;
        case NPC_CHOICE_LINK_130:
            return 21;
        default:
            return 11;
    }
}

uint32_t NpcOptionBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The icon lists live as long as the button class.
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
        // The image counts follow NPC_ICON_ROWS: the highest large index is 24 with its hover
        // image at 25, the highest small one 20 with 21. A new row beyond that needs a larger
        // count here.
        s_iconLargeImageList = FrameImageListCreateFromArt(17, 7, 18, {32, 32}, {256, 128},
                                                           UiCtlArt::CPath(NPC_ICONS_LARGE_ART), 26);
        s_iconSmallImageList = FrameImageListCreateFromArt(17, 7, 18, {16, 16}, {128, 64},
                                                           UiCtlArt::CPath(NPC_ICONS_SMALL_ART), 22);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER) {
        // Handles are cleared after closing, so none is closed twice and a later register starts
        // afresh.
        for (HFrameImageList* list : {&s_iconLargeImageList, &s_iconSmallImageList}) {
            if (*list)
                FrameImageListClose(*list);
            *list = nullptr;
        }
        return 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // data points to the create parameter, which is itself a pointer, hence the extra
            // dereference. The default handler still sees the message afterwards.
            NpcOptionCreate(
                hdr, static_cast<const CharGadgetNotice*>(data ? *static_cast<void**>(data) : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<NpcOptionBtn>(hdr);
            break;
        case FRAME_MSG_CLASS_CREATE:
            break;
        default:
            // Until create has stored the button's object there is nothing for NpcOptionOnMsg to
            // work on, so earlier messages take the default path.
            if (hdr.param && *hdr.param)
                return NpcOptionOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Creates and frees the page object, and passes other messages to NpcPageOnMsg only while the
// object exists.
uint32_t NpcInteractPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            NpcPageCreate(hdr,
                          static_cast<const CharDialogNotice*>(data ? *static_cast<void**>(data) : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<NpcPage>(hdr);
            break;
        default:
            if (hdr.param && *hdr.param)
                return NpcPageOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Window procedure. Notifications and measuring need only the frame id; layout and the gamepad
// query use the NpcWindow object for the stored point.
uint32_t NpcInteractProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            NpcWindowCreate(
                hdr, static_cast<const CharDialogNotice*>(data ? *static_cast<void**>(data) : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<NpcWindow>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            NpcWindowOnNotify(hdr.frameId, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            NpcWindowLayout(GmCtlObjOf<NpcWindow>(hdr), *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            NpcWindowMeasure(hdr.frameId, static_cast<FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_GAMEPAD_QUERY:
            // The query is filled in through out, not data, and NpcWindowGamepadQuery accepts
            // null.
            NpcWindowGamepadQuery(GmCtlObjOf<NpcWindow>(hdr), static_cast<FrameGamepadQuery*>(out));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
