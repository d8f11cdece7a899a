// The salvage window: the components the server offers for an item and the materials choice, the
// chance of the chosen component, and the player's decision sent to the item client.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr TextId SALVAGE_TEXT_CANCEL = 24;
constexpr TextId SALVAGE_TEXT_YES = 25;
constexpr TextId SALVAGE_TEXT_NO = 26;
constexpr TextId SALVAGE_TEXT_BUTTON = 38526;
constexpr TextId SALVAGE_TEXT_CHANCE = 38528;
constexpr TextId SALVAGE_TEXT_MATERIALS_CHANCE = 52136;
constexpr TextId SALVAGE_TEXT_CONFIRM = 44177;
constexpr TextId SALVAGE_TEXT_MATERIALS_ROW = 44176;
constexpr uint32_t SALVAGE_CONFIRM_STYLE = 0x254030;
// Notification ids by which the confirm box reports its answer; SalvageNotify acts on these two
// and ignores others from that child.
constexpr uint32_t SALVAGE_ANSWER_YES = 12;
constexpr uint32_t SALVAGE_ANSWER_NO = 10;
constexpr uint32_t SALVAGE_LIST_NOTIFY_SELECT = 9;
constexpr uint32_t SALVAGE_USE_KIND_EXPERT = 6;
// A mask of two bits: either one on the named item is enough to leave out the materials row.
constexpr uint32_t SALVAGE_ITEM_FLAGS_NO_MATERIALS = 0x1100;
constexpr uint32_t SALVAGE_ITEM_FLAG_MATERIAL_ROW = 0x80000;
// The two titles whose ranks lower the percentage shown for a component.
constexpr uint32_t SALVAGE_TITLE_A = 45;
constexpr uint32_t SALVAGE_TITLE_B = 46;

// State of one salvage window, made by SalvageCreate and freed when the frame is destroyed.
// SalvageSelect changes the choice, SalvageDecide turns it into a request to the item client, and
// SalvageClose ends the window, so nothing may touch the object after that call.
struct SalvageObj {
    HFrame frame;
    InvSalvageParam param;
    // 0 to 2 index param.components, 3 (INV_SALVAGE_MATERIALS) stands for the materials. The same
    // number is the row's code in the list and the argument of ItemCliSalvageChoose.
    uint32_t choice;
    // Read once at creation from the target's quantity. It picks the explanation text, keeps the
    // window open after a plain materials salvage and suppresses the broadcast on destroy.
    bool stack;
    bool decided;
};

// Tells whether taking materials would pass over a component; SalvageDecide then asks for
// confirmation first.
bool SalvageHasComponent(const SalvageObj* s) {
    return s->param.components[0] || s->param.components[1] || s->param.components[2];
}

// Gives 0 for no tool, an unknown one or one whose details have not loaded. As 0 is not the expert
// kind, the chance is then worked out as for an ordinary kit.
uint32_t SalvageUseKind(uint32_t tool) {
    return tool && ItemCliValidate(tool) && ItemCliIsDetailLoaded(tool) ? ItemCliGetUseKind(tool) : 0;
}

// A title's tier rank, 0 when the title or its tier is unknown.
uint32_t SalvageTitleRank(uint32_t title) {
    uint32_t index = title;
    // The enumeration must give back the very id asked for; any other result counts as an unknown
    // title, before its data is read.
    if (CharCliTitleEnum(&index) != title)
        return 0;
    const CharTitle t = CharCliTitleGet(title);
    CharTitleTier tier = {};
    // A current tier of 0 means no tier, so the lookup is skipped and the rank is 0.
    return t.currentTier && CharCliTitleTierFind(t.currentTier, &tier) ? tier.value : 0;
}

// The name is asked for only once the item is known and its details are loaded; otherwise the
// texts are built with an empty name.
CodedString SalvageItemName(uint32_t item, uint32_t options) {
    return item && ItemCliValidate(item) && ItemCliIsDetailLoaded(item) ? ItemCliGetName(item, options, 0)
                                                                        : u"";
}

// Tolerates a missing child, which matters for the chance text: SalvageCreate makes it only for
// some targets.
void SalvageSetText(HFrame frame, uint32_t code, const char16_t* coded) {
    if (const HFrame text = FrameGetChild(frame, code))
        CtlTextMlSetCodedText(text, coded);
}

// Makes a choice current and brings the image, the chance text and the row highlights in line with
// it. It needs the children to exist, so SalvageCreate calls it last.
void SalvageSelect(SalvageObj* s, uint32_t choice) {
    // Index 3 is let through before the array is touched, and the range test comes before the
    // lookup, so components is read only at 0 to 2. A choice with an empty component leaves the
    // old one standing.
    if (choice != INV_SALVAGE_MATERIALS && (choice > 2 || !s->param.components[choice]))
        return;
    s->choice = choice;
    const bool materials = choice == INV_SALVAGE_MATERIALS;
    FrameShowIfValid(FrameGetChild(s->frame, INV_SALVAGE_CHILD_IMAGE), materials);
    TArray<char16_t> text;
    if (materials)
        TextEncodeIdToBuffer(&text, SALVAGE_TEXT_MATERIALS_CHANCE);
    else
        TextEncodeToBuffer(&text, SALVAGE_TEXT_CHANCE, TEXT_PARAM_NUM1,
                           InvSalvageChance(SalvageUseKind(s->param.tool), SalvageTitleRank(SALVAGE_TITLE_A),
                                            SalvageTitleRank(SALVAGE_TITLE_B)),
                           TEXT_PARAM_CODED1, SalvageItemName(s->param.target, 1), TEXT_PARAM_END);
    SalvageSetText(s->frame, INV_SALVAGE_CHILD_CHANCE, text.Ptr());
    // Goes through all four possible codes, since empty components have no row; those give no
    // frame and are skipped. Message 87 marks the chosen row, 86 clears the others.
    for (uint32_t code = 0; code <= INV_SALVAGE_MATERIALS; ++code)
        if (const HFrame row =
                CtlFrameListGetItemFrameId(FrameGetChild(s->frame, INV_SALVAGE_CHILD_LIST), code))
            FrameSendMsg(row, code == choice ? 87 : 86, nullptr, nullptr);
    // Showing or hiding the image changes the space left for the chance text, so the layout has to
    // run again.
    FrameRelayout(s->frame);
}

HFrame SalvageButton(HFrame frame, uint32_t styles, uint32_t code, TextId text) {
    const HFrame button = FrameCreate(frame, styles, code, UiCtlBtnProc, nullptr, nullptr);
    TArray<char16_t> label;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&label, text));
    return button;
}

void SalvageCreate(const FrameMsgHdr& hdr, void* data) {
    auto* s = GmCtlObjNew<SalvageObj>(hdr, "!*hdr.param");
    *s = {};
    s->frame = hdr.frameId;
    // The create data points at a word that holds the parameter's address, hence the double step.
    // The record is copied, so the caller's need not outlive this call; without one all ids stay
    // 0.
    if (const auto* param = data ? static_cast<const InvSalvageParam*>(*static_cast<void**>(data)) : nullptr)
        s->param = *param;
    // The choices come from the server: a window without a kit can only be cancelled.
    if (!s->param.tool)
        LogMsg(LOG_ERROR, "Salvage: no salvage kit named for item %u", s->param.target);
    const uint32_t target = s->param.target;
    s->stack = target && ItemCliValidate(target) && ItemCliGetQuantity(target) > 1;
    const uint32_t equipSlot =
        target && ItemCliValidate(target) ? ItemCliGetEquipSlot(target) : GM_ITEM_NOT_EQUIPPED;
    // The chance text is made for an item that is not equipped, sits in equipment slot 0 or 1, or
    // belongs to the player's own inventory. An invalid target counts as not equipped, so the
    // first test keeps its id from reaching the inventory query.
    if (equipSlot == GM_ITEM_NOT_EQUIPPED || equipSlot < 2 ||
        ItemCliGetItemInventoryId(target) == ItemCliGetInventoryId())
        FrameCreate(hdr.frameId, 0, INV_SALVAGE_CHILD_CHANCE, CtlTextMlProc, nullptr, nullptr);
    SalvageButton(hdr.frameId, 0x40000, INV_SALVAGE_CHILD_CANCEL, SALVAGE_TEXT_CANCEL);
    SalvageButton(hdr.frameId, 0x40300, INV_SALVAGE_CHILD_SALVAGE, SALVAGE_TEXT_BUTTON);
    FrameCreate(hdr.frameId, 0, INV_SALVAGE_CHILD_IMAGE, CtlImgProc, nullptr, nullptr);
    const HFrame list =
        FrameCreate(hdr.frameId, 0x18300, INV_SALVAGE_CHILD_LIST, CtlFrameListSelectProc, nullptr, nullptr);
    // Materials are preselected unless a component is offered; then the first one is. With
    // components {0, 71, 90} the rows get codes 1 and 2 and the choice starts at 1, so codes keep
    // their array index across gaps.
    s->choice = INV_SALVAGE_MATERIALS;
    bool first = true;
    for (uint32_t i = 0; i < 3; ++i)
        if (const uint32_t component = s->param.components[i]) {
            CtlFrameListAddItem(list, 512, i, SalvageRowProc, reinterpret_cast<void*>(uintptr_t(component)));
            if (first)
                s->choice = i;
            first = false;
        }
    const uint32_t named = s->param.namedItem;
    const ItemData* namedData = named && ItemCliValidate(named) ? ItemCliGetData(named) : nullptr;
    // The materials row is left out for a flagged item, for one whose loaded details show no
    // formula, and for a kit of the expert kind. While details are missing, the formula is not
    // consulted.
    const bool noMaterials =
        (namedData && (namedData->flags & SALVAGE_ITEM_FLAGS_NO_MATERIALS)) ||
        (namedData && ItemCliIsDetailLoaded(named) && ItemCliGetFormula(named) == ITEM_FORMULAS_NONE) ||
        SalvageUseKind(s->param.tool) == SALVAGE_USE_KIND_EXPERT;
    if (!noMaterials) {
        const ItemData* targetData = target && ItemCliValidate(target) ? ItemCliGetData(target) : nullptr;
        const uint32_t rowItem =
            targetData && (targetData->flags & SALVAGE_ITEM_FLAG_MATERIAL_ROW) ? target : 0;
        CtlFrameListAddItem(list, 512, INV_SALVAGE_MATERIALS, SalvageRowProc,
                            reinterpret_cast<void*>(uintptr_t(rowItem)));
    }
    const HFrame text = FrameCreate(hdr.frameId, 0, INV_SALVAGE_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlTextMlSetCodedText(text,
                          TextEncodeToBuffer(&coded, InvSalvageTextId(s->stack, SalvageHasComponent(s)),
                                             TEXT_PARAM_CODED1, SalvageItemName(named, 255), TEXT_PARAM_END));
    // Needed for the window to hear of its kit being removed, on which it closes.
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_REMOVED);
    SalvageSelect(s, s->choice);
}

// Opens the question box as child 0 and fills in its text and two answers. The window stays
// disabled by SalvageDecide meanwhile; the answer comes back through SalvageNotify.
void SalvageConfirm(SalvageObj* s) {
    const HFrame box = FrameCreate(s->frame, SALVAGE_CONFIRM_STYLE, INV_SALVAGE_CHILD_CONFIRM,
                                   UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    TArray<char16_t> text, yes, no;
    FrameSendMsg(box, 88, const_cast<char16_t*>(TextEncodeIdToBuffer(&text, SALVAGE_TEXT_CONFIRM)), nullptr);
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, SALVAGE_TEXT_YES)), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, SALVAGE_TEXT_NO)), nullptr);
}

// Destroying the frame leads to the destroy message, which frees the object. Send any request to
// the item client before this, and return without using the pointer afterwards.
void SalvageClose(SalvageObj* s) {
    s->decided = true;
    FrameDestroy(s->frame);
}

void SalvageDecide(SalvageObj* s) {
    // Blocks further clicks while the decision is carried out. Each path below then closes the
    // window, enables it again or leaves it disabled until the confirm box is answered.
    FrameEnable(s->frame, false);
    if (s->choice != INV_SALVAGE_MATERIALS) {
        // The server's choice is named by its index, 0 to 2, not by the component's item id.
        ItemCliSalvageChoose(s->choice);
        SalvageClose(s);
        return;
    }
    if (SalvageHasComponent(s)) {
        SalvageConfirm(s);
        return;
    }
    // Reached only for materials with no component on offer, so nothing is lost that would need a
    // confirmation.
    ItemCliSalvageAccept();
    if (s->stack)
        FrameEnable(s->frame, true);  // a stack stays for the next piece
    else
        SalvageClose(s);
}

void SalvageNotify(SalvageObj* s, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case INV_SALVAGE_CHILD_SALVAGE:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                SalvageDecide(s);
            break;
        case INV_SALVAGE_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                ItemCliSalvageCancel();
                SalvageClose(s);
            }
            break;
        case INV_SALVAGE_CHILD_CONFIRM:
            // Yes accepts the materials and closes the window, for a stack as well; no only
            // removes the box and makes the window usable again, with the choice unchanged.
            if (notify.notifyId == SALVAGE_ANSWER_YES) {
                FrameDestroy(notify.childId);
                ItemCliSalvageAccept();
                SalvageClose(s);
            } else if (notify.notifyId == SALVAGE_ANSWER_NO) {
                FrameDestroy(notify.childId);
                FrameEnable(s->frame, true);
            }
            break;
        case INV_SALVAGE_CHILD_LIST:
            // The list passes the row's code in place of the data pointer; SalvageSelect checks it
            // before use.
            if (notify.notifyId == SALVAGE_LIST_NOTIFY_SELECT)
                SalvageSelect(s, uint32_t(uintptr_t(notify.data)));
            break;
        default:
            break;
    }
}

// Places the children from the top down, each taking its share of the remaining rectangle m, with
// half a font height between them. Hidden or missing children take no space.
void SalvageLayout(HFrame frame, float width, float height) {
    const float h = FrameGetFontHeight(frame) / 2;
    Rect m = {0, 0, width, height};
    const auto place = [&frame](uint32_t code, uint32_t flags, Rect* margins, FrameMarginsParams params) {
        const HFrame child = FrameGetChild(frame, code);
        if (child && FrameIsShown(child))
            FramePlaceInMargins(child, flags, margins, &params);
    };
    const uint32_t exact = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    // The explanation along the top.
    place(INV_SALVAGE_CHILD_TEXT, 0x114, &m, {});
    FrameMarginsInset(h, 0x10, &m);
    // The buttons in the lower right corner, cancel at the edge; the rest keeps the full width.
    Rect buttons = m;
    place(INV_SALVAGE_CHILD_CANCEL, 0x89, &buttons,
          {FrameMarginsParams::INPUT_WIDTH_EXACT, 100, 0, 0, 0, 0, 0});
    place(INV_SALVAGE_CHILD_SALVAGE, 0x109, &buttons,
          {FrameMarginsParams::INPUT_WIDTH_EXACT, 100, 0, 0, 0, 0, 0});
    // Only the lower edge is taken over from the buttons' copy, so the list and chance text end
    // above the buttons yet keep the full width.
    m.y0 = buttons.y0;
    FrameMarginsInset(h, 0x1, &m);
    place(INV_SALVAGE_CHILD_LIST, 0x130, &m, {});
    FrameMarginsInset(h, 0x10, &m);
    const HFrame image = FrameGetChild(frame, INV_SALVAGE_CHILD_IMAGE);
    // The gaps on both sides of the 32 by 32 image are added only while it shows, that is, for the
    // materials choice; otherwise the chance text starts at the edge.
    if (image && FrameIsShown(image)) {
        FrameMarginsInset(h, 0x4, &m);
        place(INV_SALVAGE_CHILD_IMAGE, 0x94, &m, {exact, 32, 32, 0, 0, 0, 0});
        FrameMarginsInset(h, 0x4, &m);
    }
    // The height limit is three and a half font heights: with a font height of 16, h is 8 and the
    // text gets at most 56.
    place(INV_SALVAGE_CHILD_CHANCE, 0x114, &m, {FrameMarginsParams::INPUT_HEIGHT_MAX, 0, 7 * h, 0, 0, 0, 0});
}

// ---- Choice rows ----

struct SalvageRowObj {
    HFrame frame;
    // 0 makes the row show the materials text in place of an item name.
    uint32_t item;
    bool selected;
};

}  // namespace

uint32_t InvSalvageChance(uint32_t toolUseKind, uint32_t rank45, uint32_t rank46) {
    if (toolUseKind == SALVAGE_USE_KIND_EXPERT)
        return 0;
    // Signed 64-bit arithmetic lets the result go below 0 instead of wrapping. Ranks 4 and 3 give
    // 50 - 21 = 29; ranks 9 and 8 give 50 - 51 = -1, returned as 0.
    const int64_t percent = 50 - 3 * (int64_t(rank45) + int64_t(rank46));
    return percent > 0 ? uint32_t(percent) : 0;
}

// A stack takes precedence: its text is used even when components are offered.
uint32_t InvSalvageTextId(bool stack, bool anyComponent) {
    return stack ? 50580 : anyComponent ? 38527 : 51162;
}

uint32_t SalvageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SalvageCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            // Runs before the object is freed, as it reads the stack flag, and allows for a frame
            // that has no object. For a single item the broadcast carries two zero words; for a
            // stack none is sent.
            if (const auto* s = static_cast<const SalvageObj*>(*hdr.param))
                if (!s->stack) {
                    const uint32_t none[2] = {0, 0};
                    FrameBroadcastMsg(UI_MSG_INV_SALVAGE_STARTED, none, nullptr);
                }
            GmCtlObjFree<SalvageObj>(hdr);
            break;
        case FRAME_MSG_CLOSE: {
            // The close box cancels, as the cancel button does.
            SalvageObj* s = GmCtlObjOf<SalvageObj>(hdr);
            ItemCliSalvageCancel();
            SalvageClose(s);
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        }
        case UI_MSG_ITEM_REMOVED: {
            const auto* words = static_cast<const uint32_t*>(data);
            SalvageObj* s = GmCtlObjOf<SalvageObj>(hdr);
            // Closes without sending a cancel when the removed item, the second word, is the kit.
            // The test for a non-zero tool keeps a window without a kit from matching an id of 0.
            if (words && s->param.tool && words[1] == s->param.tool)
                SalvageClose(s);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            // Notifications about the window itself are not its children's and go on to the
            // default procedure.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                SalvageNotify(GmCtlObjOf<SalvageObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            SalvageLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t SalvageRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* row = GmCtlObjNew<SalvageRowObj>(hdr, "!*hdr.param");
            row->frame = hdr.frameId;
            // The item id itself stands in place of the create pointer, so it is converted and
            // never dereferenced.
            row->item = data ? uint32_t(uintptr_t(*static_cast<void**>(data))) : 0;
            row->selected = false;
            const HFrame name = FrameCreate(hdr.frameId, 0, 1, CtlTextMlProc, nullptr, nullptr);
            FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
            FrameSetTextStyle(name, 7);
            TArray<char16_t> coded;
            // The row's code decides, not the item: code 3 shows the materials text even when an
            // item id was passed. Such rows have no image child, which the later messages allow
            // for.
            const bool materials = FrameGetChildCode(hdr.frameId) == INV_SALVAGE_MATERIALS;
            if (materials || !row->item) {
                CtlTextMlSetCodedText(name, TextEncodeIdToBuffer(&coded, SALVAGE_TEXT_MATERIALS_ROW));
            } else {
                GmCtlItemImageCreateParam image = {0, 0, row->item, 0};
                FrameCreate(hdr.frameId, 0, 0, GmCtlItemImageProc, &image, nullptr);
                CtlTextMlSetCodedText(name, SalvageItemName(row->item, 1));
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SalvageRowObj>(hdr);
            break;
        // Sent by SalvageSelect to every existing row: 87 for the chosen one, 86 for the rest.
        case 86:
        case 87:
            GmCtlObjOf<SalvageRowObj>(hdr)->selected = hdr.msgId == 87;
            if (const HFrame image = FrameGetChild(hdr.frameId, 0))
                GmCtlItemImageSetFlags(image, hdr.msgId == 87 ? 1 : 0);
            FrameInvalidate(hdr.frameId);
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse && mouse->button == 0) {
                // A press of button 0 only reports itself; the row's look changes when
                // SalvageSelect answers with 86 or 87, so the highlight follows the accepted
                // choice.
                FrameNotify(hdr.frameId, 8, nullptr, nullptr);
                return 1;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Coordinates start at the lower left, so height - 48 puts the image at the top: 4 in
            // a row 52 high. The text begins at 43, leaving 4 beside the 39 wide image, and its
            // width never goes negative.
            if (const HFrame image = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(image, {0, size->height - 48}, {39, 48});
            FrameSetRect(FrameGetChild(hdr.frameId, 1), {43, 0},
                         {std::max(0.0f, size->width - 43), size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Measures the text at the width the size message will give it, so the 43 must match
            // there or wrapped names would get the wrong height. A text 30 high gives 48 + 4 = 52,
            // one 60 high gives 64.
            const Vec2 text =
                FrameMeasure(FrameGetChild(hdr.frameId, 1), {std::max(0.0f, msg->width - 43), msg->height});
            *msg->result = {msg->width, std::max(48.0f, text.y) + 4};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
