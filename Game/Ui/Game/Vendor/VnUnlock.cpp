// The unlock pages: heroes for points, answered through the vendor's dialog, and upgrade
// components for points, chosen by item type and grouped by profession.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <iterator>

using namespace VnUi;

namespace {

// Two vendor pages run here as frame procedures, each with a small object kept per page frame.
// Server notices fill their lists, a selection climbs from row or group to the page as
// notifications, and the page then refreshes its price, detail and Unlock button. A click on
// Unlock sends one request and marks it pending; the reply handler ignores answers while nothing
// is pending, and otherwise clears the mark before it updates the button. Prices are weighed
// against one shared points stat, so a change of that stat makes both pages update their buttons.
constexpr TextId VN_UNLOCK_TEXT_NUMBER = 4;
constexpr TextId VN_UNLOCK_TEXT_POINTS = 1070;
constexpr TextId VN_UNLOCK_TEXT_UNLOCKED = 1076;
// Doubles as the "no text" marker: VnHeroText returns it for an id outside the hero range, and
// VnUnlockItemTypeProc compares against it to decide which slot lines a tooltip gets.
constexpr TextId VN_UNLOCK_TEXT_NONE = 100298;
constexpr uint32_t VN_UNLOCK_COLOR_ROW = 0xFFF0F0F0;
constexpr uint32_t VN_UNLOCK_COLOR_GREY = 0xFFA0A0A0;
// The points stat that prices are compared with. The stat-changed handlers here test for it first,
// so changes of other stats cause no redraw.
constexpr uint32_t VN_UNLOCK_STAT = VN_REWARD_STAT;

// Message 90 hands the colour to a text frame. A null frame is skipped, so results of FrameCreate
// and FrameGetChild can be passed straight in.
void VnUnlockColor(HFrame text, uint32_t color) {
    if (text)
        FrameSendMsg(text, 90, AsData(color), nullptr);
}

void VnUnlockSetText(HFrame text, TextId id) {
    TArray<char16_t> coded;
    SetCoded(text, TextEncodeIdToBuffer(&coded, id));
}

// A row's selection look and its click, as the selectable lists expect of their rows.
uint32_t VnUnlockRowMouse(const FrameMsgHdr& hdr, const void* data) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(data);
    // Null data, another button or a press without the primary flag gives 0, and the calling row
    // then leaves the message to FrameDefProc.
    if (mouse && mouse->button == 0 && mouse->primary) {
        // Flag bit 0 chooses between two notifications. 9 is passed on by VnUnlockHeroListProc as
        // 7, which the page turns into a click on Unlock; 8 is the plain click and is not passed
        // on by that procedure.
        FrameNotify(hdr.frameId, (mouse->flags & 1) ? 9 : 8, nullptr, nullptr);
        return 1;
    }
    return 0;
}

// ==== Hero unlock ====

constexpr TextId VN_HERO_TEXT_INTRO = 54517;
constexpr TextId VN_HERO_TEXT_COST = 54516;
constexpr TextId VN_HERO_TEXT_OWNED = 54559;
constexpr TextId VN_HERO_TEXT_ROW = 56262;
constexpr TextId VN_HERO_TEXT_UNLOCK = 35046;
// Word positions inside one hero record, whose word 0 is the hero id. VnHeroList steps through the
// records by CHAR_HERO_UNLOCK_WORDS, so that stride must be larger than the highest position used
// here, 17.
constexpr uint32_t VN_HERO_RECORD_PROFESSION = 3;
constexpr uint32_t VN_HERO_RECORD_LIST1 = 5;
constexpr uint32_t VN_HERO_RECORD_LIST2 = 6;
constexpr uint32_t VN_HERO_RECORD_FLAGS = 17;
// Message numbers count per kind of frame: 88 means "unlocked" to the list but "get the def" to a
// row, and 87 means "show" to the detail. A message sent to the wrong frame would be taken for
// something else.
enum : uint32_t {
    VN_HERO_LIST_MSG_ADD = 86,
    VN_HERO_LIST_MSG_GET_DEF = 87,
    VN_HERO_LIST_MSG_UNLOCKED = 88,
};
// The row procedure already uses 86 and 87 for its unselected and selected look, so new row
// messages must stay clear of those two.
enum : uint32_t {
    VN_HERO_ROW_MSG_GET_DEF = 88,
    VN_HERO_ROW_MSG_UNLOCKED = 89,
    VN_HERO_ROW_MSG_SET_DEF = 90,
};
enum : uint32_t {
    VN_HERO_DETAIL_MSG_HIDE = 86,
    VN_HERO_DETAIL_MSG_SHOW = 87,
};
enum : uint32_t {
    VN_HERO_ROW_CHILD_NAME = 0,
    VN_HERO_ROW_CHILD_COST = 2,
    VN_HERO_ROW_CHILD_SELECT = 3,
};

// The hero's row copy: id, profession, the record's second and first composite lists (the
// server's values, kept as values), cost, flags.
struct VnHeroDef {
    // VnHeroList fills this struct by position, so the order of the fields, with list2 ahead of
    // list1, must match the initializer there.
    uint32_t heroId, profession, list2, list1, cost, flags;
};

// Both ends belong to the range. The check comes before lookups in the hero table and before the
// id is used as a shift count into the 64-bit unlocked mask, so VN_HERO_LAST has to stay below 64.
bool VnHeroValid(uint32_t heroId) {
    return heroId >= VN_HERO_FIRST && heroId <= VN_HERO_LAST;
}

// The callers use entry 0 as the hero's name and entry 2 as the description paragraph. An id out
// of range yields VN_UNLOCK_TEXT_NONE without touching the hero table.
TextId VnHeroText(uint32_t heroId, uint32_t which) {
    return VnHeroValid(heroId) ? ConstHeroGetClientData(heroId)->text[which] : VN_UNLOCK_TEXT_NONE;
}

// An owned hero is grey whatever the balance. Otherwise the warning colour appears when the points
// are below the cost; equality is enough to buy, so with a cost of 100 a balance of 100 gives the
// normal colour and 99 the warning.
uint32_t VnHeroCostColor(bool unlocked, uint32_t cost) {
    if (unlocked)
        return VN_UNLOCK_COLOR_GREY;
    return CharCliStatGet(VN_UNLOCK_STAT) < cost ? VN_COLOR_WARNING : VN_UNLOCK_COLOR_ROW;
}

// ---- Row ----

struct VnHeroRowObj {
    // The row holds its own copy, which lets it redraw its price when the balance changes and hand
    // its data to the detail without asking the page.
    VnHeroDef def;
};

// Rebuilds just the cost cell from the row's def. It runs on every fill, after an unlock and on
// each change of the points stat, since both the text and the colour may differ by then.
void VnHeroRowCost(HFrame row, const VnHeroDef& def) {
    const HFrame cost = FrameGetChild(row, VN_HERO_ROW_CHILD_COST);
    const bool unlocked = def.flags & VN_HERO_FLAG_UNLOCKED;
    TArray<char16_t> coded;
    if (unlocked)
        TextEncodeIdToBuffer(&coded, VN_UNLOCK_TEXT_UNLOCKED);
    else
        TextEncodeToBuffer(&coded, VN_UNLOCK_TEXT_NUMBER, TEXT_PARAM_NUM1, def.cost, TEXT_PARAM_END);
    SetCoded(cost, coded.Ptr());
    VnUnlockColor(cost, VnHeroCostColor(unlocked, def.cost));
}

void VnHeroRowFill(HFrame row, const VnHeroDef& def) {
    TArray<char16_t> coded;
    // The name cell joins the hero's name and the profession's name in one text. The profession
    // comes from the server record, so it is capped first: a value of 200 is looked up as 11.
    TextEncodeToBuffer(&coded, VN_HERO_TEXT_ROW, TEXT_PARAM_CODED1, TextEncodeId(VnHeroText(def.heroId, 0)),
                       TEXT_PARAM_CODED2,
                       TextEncodeId(ConstCharGetProfessionName(std::min(def.profession, 11u))),
                       TEXT_PARAM_END);
    SetCoded(FrameGetChild(row, VN_HERO_ROW_CHILD_NAME), coded.Ptr());
    VnHeroRowCost(row, def);
}

uint32_t VnUnlockHeroRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* row = GmCtlObjNew<VnHeroRowObj>(hdr, "!*hdr.param");
            // Without a create parameter the row starts from an all-zero def, so the fill below
            // never reads uninitialised fields.
            const auto* def = static_cast<const VnHeroDef*>(CreateParam(data));
            row->def = def ? *def : VnHeroDef{};
            const HFrame self = hdr.frameId;
            FrameCreate(self, 0x20300, VN_HERO_ROW_CHILD_NAME, CtlTextProc, nullptr, nullptr);
            FrameCreate(self, 0x80300, VN_HERO_ROW_CHILD_COST, CtlTextProc, nullptr, nullptr);
            FrameSetSiblingLayer(
                FrameCreate(self, 0, VN_HERO_ROW_CHILD_SELECT, GmCtlSelectionProc, nullptr, nullptr), -1);
            VnHeroRowFill(self, row->def);
            // The row listens to the stat itself, so its price colour follows the balance even
            // though the page never tells the rows about it.
            FrameRegisterMsg(self, UI_MSG_STAT_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The case breaks instead of returning, so FrameDefProc still sees the destroy message
            // after the object is freed.
            GmCtlObjFree<VnHeroRowObj>(hdr);
            break;
        case 86:
        case 87: {
            // 87 switches the selected look on and 86 switches it off. The name changes colour,
            // and the selection child gets the same state as a value.
            const bool on = hdr.msgId == 87;
            VnUnlockColor(FrameGetChild(hdr.frameId, VN_HERO_ROW_CHILD_NAME),
                          on ? VN_COLOR_TEXT : VN_UNLOCK_COLOR_ROW);
            if (const HFrame select = FrameGetChild(hdr.frameId, VN_HERO_ROW_CHILD_SELECT))
                FrameSendMsg(select, 87, AsData(on), nullptr);
            return 0;
        }
        // Copies the def by value into the caller's struct, so the result stays valid if the row
        // is later refilled or destroyed. The output pointer is required.
        case VN_HERO_ROW_MSG_GET_DEF:
            if (!out)
                AssertFailed("heroDef", __FILE__, __LINE__);
            *static_cast<VnHeroDef*>(out) = GmCtlObjOf<VnHeroRowObj>(hdr)->def;
            return 0;
        // Replaces the whole def and redraws both cells. Null data leaves the row as it was.
        case VN_HERO_ROW_MSG_SET_DEF:
            if (data) {
                GmCtlObjOf<VnHeroRowObj>(hdr)->def = *static_cast<const VnHeroDef*>(data);
                VnHeroRowFill(hdr.frameId, GmCtlObjOf<VnHeroRowObj>(hdr)->def);
            }
            return 0;
        // Sets the flag in the row's own def first, because VnHeroRowCost reads the flag to switch
        // from the price to the unlocked text. The name cell does not depend on it and is left
        // alone.
        case VN_HERO_ROW_MSG_UNLOCKED: {
            VnHeroRowObj* row = GmCtlObjOf<VnHeroRowObj>(hdr);
            row->def.flags |= VN_HERO_FLAG_UNLOCKED;
            VnHeroRowCost(hdr.frameId, row->def);
            return 0;
        }
        case UI_MSG_STAT_CHANGED:
            if (Value(data) == VN_UNLOCK_STAT)
                VnHeroRowCost(hdr.frameId, GmCtlObjOf<VnHeroRowObj>(hdr)->def);
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            if (VnUnlockRowMouse(hdr, data))
                return 1;
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // At width 300 the name covers x 4 to 212 and the cost 216 to 296, which leaves gaps
            // of 4. The clamps to 0 keep a very small row from getting negative sizes.
            const float w = size->width, h = size->height;
            if (const HFrame select = FrameGetChild(hdr.frameId, VN_HERO_ROW_CHILD_SELECT))
                FrameSetRect(select, {0, 1}, {w, std::max(0.0f, h - 2)});
            if (const HFrame cost = FrameGetChild(hdr.frameId, VN_HERO_ROW_CHILD_COST))
                FrameSetRect(cost, {std::max(0.0f, w - 84), 3}, {80, std::max(0.0f, h - 6)});
            if (const HFrame name = FrameGetChild(hdr.frameId, VN_HERO_ROW_CHILD_NAME))
                FrameSetRect(name, {4, 3}, {std::max(0.0f, w - 92), std::max(0.0f, h - 6)});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The height comes to 38: two lines of 16 plus the margins of 3 above and below that
            // the size handler takes off as h - 6.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, 2 * 16 + 6};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Detail: the hero's name, profession and description ----

FrameProc s_vnHeroDollProc;

// The hero's model: the record's two words name its model and geometry files (first list first),
// values the server sent, never addresses.
void VnHeroDollShow(HFrame doll, const VnHeroDef& def) {
    if (!doll)
        return;
    // Stays null when the record names no model. The doll is sent the null handle as well, after
    // the error is logged, so the message goes out for every hero shown.
    HComposite composite = nullptr;
    if (def.list1)
        composite = CompositeCreateMonsterFromFiles(def.list1, def.list2, Vec3{0, 0, 0}, nullptr, nullptr);
    else
        LogMsg(LOG_ERROR, "Hero unlock: hero %u has no model", def.heroId);
    FrameSendMsg(doll, DOLL_MSG_SHOW_COMPOSITE, &composite, nullptr);
    // The handle made here is closed here, after the doll has been sent its message. This function
    // keeps no hold on the model.
    if (composite)
        CompositeClose(composite);
}

uint32_t VnUnlockHeroDetailProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const HFrame self = hdr.frameId;
            // The replacement procedure is read once, when the detail is created, so a call of
            // VnUnlockHeroSetDollProc affects details made afterwards and not those already open.
            const HFrame doll = FrameCreate(self, 0x4000, 0, s_vnHeroDollProc ? s_vnHeroDollProc : GmDollProc,
                                            nullptr, nullptr);
            GmDollView view = {1, 1, 4};
            FrameSendMsg(doll, DOLL_MSG_VIEW, &view, nullptr);
            // The doll and the three texts all start hidden, because nothing is selected yet;
            // VN_HERO_DETAIL_MSG_SHOW reveals them once it has filled them.
            FrameShow(doll, false);
            const HFrame name = FrameCreate(self, 0x24100, 1, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(name, 8);
            FrameShow(name, false);
            const HFrame profession = FrameCreate(self, 0x24100, 2, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(profession, 7);
            FrameShow(profession, false);
            FrameShow(FrameCreate(self, 0, 3, CtlTextMlProc, nullptr, nullptr), false);
            break;
        }
        // Codes 0 to 3 are the doll, the name, the profession and the description. The contents
        // stay in place and are overwritten by the next show.
        case VN_HERO_DETAIL_MSG_HIDE:
            for (uint32_t code = 0; code < 4; ++code)
                ShowChild(hdr.frameId, code, false);
            return 0;
        // The children are filled before they are shown, so the previous hero's texts do not
        // appear under the new selection. Null data changes nothing.
        case VN_HERO_DETAIL_MSG_SHOW: {
            if (!data)
                return 0;
            const VnHeroDef& def = *static_cast<const VnHeroDef*>(data);
            VnUnlockSetText(FrameGetChild(hdr.frameId, 1), VnHeroText(def.heroId, 0));
            VnUnlockSetText(FrameGetChild(hdr.frameId, 2),
                            ConstCharGetProfessionName(std::min(def.profession, 11u)));
            VnUnlockSetText(FrameGetChild(hdr.frameId, 3), VnHeroText(def.heroId, 2));
            VnHeroDollShow(FrameGetChild(hdr.frameId, 0), def);
            for (uint32_t code = 0; code < 4; ++code)
                ShowChild(hdr.frameId, code, true);
            FrameRelayout(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Heights count up from the bottom edge. With h = 150 the name sits at 132, the
            // profession at 114, and the description runs from 0 up to 96, one line below the
            // profession. The texts start at x 100, clear of the doll's width of 96.
            const float w = size->width, h = size->height, line = 18;
            // The doll stands at the left and reaches above the detail, over the list.
            if (const HFrame doll = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(doll, {0, 0}, {96, h + 64});
            float top = h;
            for (uint32_t code : {1u, 2u}) {
                top -= line;
                if (const HFrame child = FrameGetChild(hdr.frameId, code))
                    FrameSetRect(child, {100, top}, {std::max(0.0f, w - 100), line});
            }
            if (const HFrame desc = FrameGetChild(hdr.frameId, 3))
                FrameSetRect(desc, {100, 0}, {std::max(0.0f, w - 100), std::max(0.0f, top - line)});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // Asks for 150 at most and takes less if less is offered: 120 gives 120 and 400 gives
            // 150. An offered height of 0 counts as no limit and also gives 150.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, std::min(msg->height > 0 ? msg->height : 150.0f, 150.0f)};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- List: the rows and the detail ----

void VnHeroListDetail(HFrame list) {
    // Brings the detail in line with the list's present selection. The hero's data is fetched from
    // the row itself, so the detail shows the same def as the row, including an unlock marked
    // there.
    const HFrame rows = ListOf(list, VN_HERO_LIST_CHILD_ROWS);
    const HFrame detail = FrameGetChild(list, VN_HERO_LIST_CHILD_DETAIL);
    uint32_t code = 0;
    if (CtlFrameListGetSelection(rows, &code)) {
        VnHeroDef def = {};
        if (const HFrame row = CtlFrameListGetItemFrameId(rows, code)) {
            FrameSendMsg(row, VN_HERO_ROW_MSG_GET_DEF, nullptr, &def);
            FrameSendMsg(detail, VN_HERO_DETAIL_MSG_SHOW, &def, nullptr);
        }
    } else {
        FrameSendMsg(detail, VN_HERO_DETAIL_MSG_HIDE, nullptr, nullptr);
    }
    // The list's size handler decides whether the detail is visible, from the room and the
    // selection, so each change of selection has to end in a new layout.
    FrameRelayout(list);
}

uint32_t VnUnlockHeroListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame self = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameCreate(self, 0x100, VN_HERO_LIST_CHILD_DETAIL, VnUnlockHeroDetailProc, nullptr, nullptr);
            MakeListView(self, 0x20100, VN_HERO_LIST_CHILD_ROWS, 0x18000, nullptr);
            break;
        case VN_HERO_LIST_MSG_ADD: {
            if (!data)
                return 0;
            const VnHeroDef& def = *static_cast<const VnHeroDef*>(data);
            // The hero id is the row's item code, which is what lets a repeated hero be found
            // again.
            const HFrame rows = ListOf(self, VN_HERO_LIST_CHILD_ROWS);
            VnHeroDef copy = def;
            // A hero the server sends again updates its row.
            if (const HFrame old = CtlFrameListGetItemFrameId(rows, def.heroId))
                FrameSendMsg(old, VN_HERO_ROW_MSG_SET_DEF, &copy, nullptr);
            else
                CtlFrameListAddItem(rows, 0, def.heroId, VnUnlockHeroRowProc, &copy);
            return 0;
        }
        // Returns 1 when the def was written. An unknown hero or a null output gives 0 and leaves
        // the caller's memory untouched.
        case VN_HERO_LIST_MSG_GET_DEF: {
            const HFrame row = CtlFrameListGetItemFrameId(ListOf(self, VN_HERO_LIST_CHILD_ROWS), Value(data));
            if (!row || !out)
                return 0;
            FrameSendMsg(row, VN_HERO_ROW_MSG_GET_DEF, nullptr, out);
            return 1;
        }
        // The message data is the hero id. An id without a row is ignored.
        case VN_HERO_LIST_MSG_UNLOCKED:
            if (const HFrame row =
                    CtlFrameListGetItemFrameId(ListOf(self, VN_HERO_LIST_CHILD_ROWS), Value(data)))
                FrameSendMsg(row, VN_HERO_ROW_MSG_UNLOCKED, nullptr, nullptr);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Notifications that name this frame itself as the child, or come from a child other
            // than the rows, go on to FrameDefProc.
            if (!notify || notify->childId == self || notify->childCode != VN_HERO_LIST_CHILD_ROWS)
                break;
            if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                const auto* item = static_cast<const CtlFrameListNotify*>(notify->data);
                // A row's 9 leaves this list as 7, the signal on which VnHeroNotify presses
                // Unlock. Other row notifications end here.
                if (item && item->notifyId == 9)
                    FrameNotify(self, 7, nullptr, nullptr);
            } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED ||
                       notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // A cleared selection is reported as hero 0, the value that stands for "nothing
                // selected" in the page's object.
                const uint32_t hero =
                    notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ? Value(notify->data) : 0;
                FrameNotify(self, 8, AsData(hero), nullptr);
                VnHeroListDetail(self);
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const HFrame detail = FrameGetChild(self, VN_HERO_LIST_CHILD_DETAIL);
            // The detail is measured against the full size and shown if it needs no more than half
            // the height. At height 400 it needs 150, so it fits; at 280 the same 150 is over 140,
            // so it is hidden and the rows take all the room.
            const float d = detail ? FrameMeasure(detail, {size->width, size->height}).y : 0;
            const bool show = detail && d <= size->height / 2;
            if (detail) {
                uint32_t code = 0;
                FrameShow(detail,
                          show && CtlFrameListGetSelection(ListOf(self, VN_HERO_LIST_CHILD_ROWS), &code));
                FrameSetRect(detail, {0, 0}, {size->width, show ? d : 0});
            }
            // The space is reserved whenever the detail would fit, even with no selection, so the
            // rows do not jump when a hero is picked. At height 400 they start at 158 and are 242
            // high.
            const float bottom = show ? d + 8 : 0;
            if (const HFrame rows = FrameGetChild(self, VN_HERO_LIST_CHILD_ROWS))
                FrameSetRect(rows, {0, bottom}, {size->width, std::max(0.0f, size->height - bottom)});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Page ----

struct VnHeroObj {
    HFrame frame;
    // The hero whose unlock request awaits an answer, or 0. While it is set, the button stays
    // disabled and no second request goes out.
    uint32_t pendingHero;
    // The selected hero's id, or 0 for none. It is written from the list's notification 8.
    uint32_t selection;
    // Bits are set and not cleared during the page's life, so a hero once known as owned stays
    // owned even if a later record comes without the flag.
    uint64_t unlocked;  // bit = hero id
};

// The range check must come first, because shifting a 64-bit value by 64 or more is undefined.
bool VnHeroBit(const VnHeroObj* page, uint32_t hero) {
    return VnHeroValid(hero) && (page->unlocked >> hero) & 1;
}

void VnHeroUpdatePoints(const VnHeroObj* page) {
    TArray<char16_t> coded;
    SetCoded(FrameGetChild(page->frame, VN_HERO_CHILD_POINTS),
             TextEncodeToBuffer(&coded, VN_UNLOCK_TEXT_POINTS, TEXT_PARAM_NUM1,
                                CharCliStatGet(VN_UNLOCK_STAT), TEXT_PARAM_END));
}

// The line is visible only while a hero is selected. An owned hero gets the owned text with the
// name in grey; any other gets its price, coloured by whether the points cover it.
void VnHeroUpdateCost(const VnHeroObj* page) {
    const HFrame cost = FrameGetChild(page->frame, VN_HERO_CHILD_COST);
    FrameShow(cost, page->selection != 0);
    if (!page->selection)
        return;
    TArray<char16_t> coded;
    if (VnHeroBit(page, page->selection)) {
        TextEncodeToBuffer(&coded, VN_HERO_TEXT_OWNED, TEXT_PARAM_CODED1,
                           TextEncodeId(VnHeroText(page->selection, 0)), TEXT_PARAM_END);
        VnUnlockColor(cost, VN_UNLOCK_COLOR_GREY);
    } else {
        const uint32_t price = VnUnlockHeroCost(page->selection);
        TextEncodeToBuffer(&coded, VN_HERO_TEXT_COST, TEXT_PARAM_NUM1, price, TEXT_PARAM_END);
        VnUnlockColor(cost, VnHeroCostColor(false, price));
    }
    SetCoded(cost, coded.Ptr());
}

// Unlock needs a selected hero, no request under way, a hero not yet owned and enough points. Call
// this after each change to any of these; the double-click path relies on the button's state too.
void VnHeroUpdateButton(const VnHeroObj* page) {
    const uint32_t hero = page->selection;
    EnableChild(page->frame, VN_HERO_CHILD_UNLOCK,
                hero && !page->pendingHero && !VnHeroBit(page, hero) &&
                    CharCliStatGet(VN_UNLOCK_STAT) >= VnUnlockHeroCost(hero));
}

void VnHeroCreate(const FrameMsgHdr& hdr, void* data) {
    if (!CreateParam(data))
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    // The object is created before the children and the first updates, since those updates read
    // the selection, the pending hero and the mask from it.
    auto* page = GmCtlObjNew<VnHeroObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, 0, 0, 0};
    const HFrame self = hdr.frameId;
    const HFrame intro = FrameCreate(self, 0x100, VN_HERO_CHILD_INTRO, CtlTextMlProc, nullptr, nullptr);
    VnUnlockSetText(intro, VN_HERO_TEXT_INTRO);
    VnUnlockColor(FrameCreate(self, 0x100, VN_HERO_CHILD_POINTS, CtlTextProc, nullptr, nullptr),
                  VN_COLOR_TEXT);
    FrameSetSiblingLayer(FrameCreate(self, 0x100, VN_HERO_CHILD_COST, CtlTextProc, nullptr, nullptr), 1);
    FrameCreate(self, 0, VN_HERO_CHILD_LIST, VnUnlockHeroListProc, nullptr, nullptr);
    MakeButton(self, 0x40100, VN_HERO_CHILD_UNLOCK, VN_HERO_TEXT_UNLOCK);
    MakeButton(self, 0x40100, VN_HERO_CHILD_EXIT, VN_TEXT_EXIT);
    // These three look their frames up by child code, so they have to follow the creation of the
    // children.
    VnHeroUpdatePoints(page);
    VnHeroUpdateCost(page);
    VnHeroUpdateButton(page);
    // Both reply messages are needed, because VnHeroReply tells success from failure by which of
    // the two arrives.
    for (uint32_t msg : {UI_MSG_STAT_CHANGED, UI_MSG_VENDOR_RESULT, UI_MSG_HERO_UNLOCKS, UI_MSG_VENDOR_KIND})
        FrameRegisterMsg(self, msg);
}

// Merges a server notice into the list. Rows already there are kept and updated by id, so several
// notices add up. A null notice or one without entries changes nothing.
void VnHeroList(VnHeroObj* page, const CharUnlockNotice* notice) {
    if (!notice || !notice->entries)
        return;
    const HFrame list = FrameGetChild(page->frame, VN_HERO_CHILD_LIST);
    for (uint32_t i = 0; i < notice->count; ++i) {
        // Records lie back to back as 32-bit words, so record 2 begins at word 2 *
        // CHAR_HERO_UNLOCK_WORDS.
        const uint32_t* record = notice->entries + i * CHAR_HERO_UNLOCK_WORDS;
        const uint32_t hero = record[0];
        // An unknown id is logged and skipped before it can reach the mask shift below; the other
        // records in the notice are still listed.
        if (!VnHeroValid(hero)) {
            LogMsg(LOG_ERROR, "Vendor: hero %u is not in the hero table; not listed", hero);
            continue;
        }
        // Ownership flows both ways: the record's flag sets the page's bit here, and further down
        // the page's bit sets the flag in the row's def. A record sent again without the flag
        // therefore cannot turn an owned row back into a priced one.
        if (record[VN_HERO_RECORD_FLAGS] & VN_HERO_FLAG_UNLOCKED)
            page->unlocked |= uint64_t(1) << hero;
        VnHeroDef def = {hero,
                         record[VN_HERO_RECORD_PROFESSION],
                         record[VN_HERO_RECORD_LIST2],
                         record[VN_HERO_RECORD_LIST1],
                         VnUnlockHeroCost(hero),
                         record[VN_HERO_RECORD_FLAGS]};
        if (VnHeroBit(page, hero))
            def.flags |= VN_HERO_FLAG_UNLOCKED;
        FrameSendMsg(list, VN_HERO_LIST_MSG_ADD, &def, nullptr);
    }
    // The records may have marked the selected hero as owned, so its cost line and button are
    // brought up to date once all of them are in.
    VnHeroUpdateCost(page);
    VnHeroUpdateButton(page);
}

// Handles both outcomes of the hero request. Words for another service, or an answer while nothing
// is pending, are dropped. UI_MSG_VENDOR_KIND means success; the other message carries an error
// code in word 1.
void VnHeroReply(VnHeroObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != VN_SERVICE_UNLOCK_HERO || !page->pendingHero)
        return;
    // The hero is taken from the pending field and not from the selection, as the player may have
    // picked another row while waiting. Clearing the field at once lets the button update below
    // see that the request is over.
    const uint32_t hero = page->pendingHero;
    page->pendingHero = 0;
    if (msgId == UI_MSG_VENDOR_KIND) {
        if (VnHeroValid(hero))
            page->unlocked |= uint64_t(1) << hero;
        // Tells the row as well as the mask: the row draws from its own def, so the bit alone
        // would leave the old price in the list.
        FrameSendMsg(FrameGetChild(page->frame, VN_HERO_CHILD_LIST), VN_HERO_LIST_MSG_UNLOCKED, AsData(hero),
                     nullptr);
        VnHeroUpdateCost(page);
        VnHeroUpdateButton(page);
        return;
    }
    VnHeroUpdateButton(page);
    // The error dialog has a fixed child code, so an earlier one is removed before the next is
    // created under the same code.
    if (const HFrame old = FrameGetChild(page->frame, VN_HERO_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_HERO_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_UNLOCK_HERO, words[1])), false, false);
}

void VnHeroNotify(VnHeroObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    switch (notify.childCode) {
        case VN_HERO_CHILD_LIST:
            // A double click goes through the Unlock button and only while it is enabled, so it
            // obeys the same rules as a press of the button.
            if (notify.notifyId == 7) {
                const HFrame unlock = FrameGetChild(self, VN_HERO_CHILD_UNLOCK);
                if (unlock && FrameIsEnabled(unlock))
                    CtlBtnClick(unlock);
            } else if (notify.notifyId == 8) {
                // The selection is stored before the two updates, because both read it from the
                // page.
                page->selection = Value(notify.data);
                VnHeroUpdateButton(page);
                VnHeroUpdateCost(page);
            }
            break;
        case VN_HERO_CHILD_UNLOCK:
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || page->pendingHero || !page->selection)
                break;
            // Pending is recorded before the request is sent, since VnHeroReply discards an answer
            // that finds no pending hero.
            page->pendingHero = page->selection;
            // The hero id travels in the low bits of the dialog code, which requires
            // VN_HERO_DIALOG to leave those bits clear.
            CharCliDialogSend(VN_HERO_DIALOG | page->selection);
            VnHeroUpdateButton(page);
            break;
        case VN_HERO_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        default:
            break;
    }
}

// Lays out from both ends: top moves down past the intro and the points, bottom moves up past the
// buttons and the cost, and the list gets what is left. At 400 by 460 with an intro 60 high, top
// ends at 370 and bottom at 64, so the list is 306 high.
void VnHeroLayout(HFrame frame, float width, float height) {
    const float line = 20, button = 24;
    float top = height;
    if (const HFrame intro = FrameGetChild(frame, VN_HERO_CHILD_INTRO)) {
        // The intro gets a third of the page at most, so a long text cannot squeeze out the list.
        const float h = std::min(FrameMeasure(intro, {width, 0}).y, height / 3);
        top -= h;
        FrameSetRect(intro, {0, top}, {width, h});
    }
    top -= line;
    if (const HFrame points = FrameGetChild(frame, VN_HERO_CHILD_POINTS))
        FrameSetRect(points, {std::max(0.0f, width - 200), top}, {200, line});
    top -= line / 2;
    if (const HFrame exit = FrameGetChild(frame, VN_HERO_CHILD_EXIT))
        FrameSetRect(exit, {std::max(0.0f, width - 100), 0}, {100, button});
    if (const HFrame unlock = FrameGetChild(frame, VN_HERO_CHILD_UNLOCK))
        FrameSetRect(unlock, {std::max(0.0f, width - 204), 0}, {100, button});
    float bottom = button + line / 2;
    if (const HFrame cost = FrameGetChild(frame, VN_HERO_CHILD_COST))
        FrameSetRect(cost, {std::max(0.0f, width - 300), bottom}, {300, line});
    bottom += line + line / 2;
    if (const HFrame list = FrameGetChild(frame, VN_HERO_CHILD_LIST))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, top - bottom)});
}

// ==== Item unlock ====

constexpr TextId VN_ITEMUL_TEXT_UNLOCK = 1072;
constexpr TextId VN_ITEMUL_TEXT_INTRO = 1073;
constexpr TextId VN_ITEMUL_TEXT_COMMON = 61766;
constexpr TextId VN_ITEMUL_TEXT_SLOT = 54505;
constexpr TextId VN_ITEMUL_TEXT_SLOTS = 54506;
// Marks the group of modifier components, which gets no header, and also bounds the real
// professions: values of 11 and above are filed under 0, the common group.
constexpr uint32_t VN_ITEMUL_PROF_NONE = 11;
// The item client's value for "no modifier". It is also the filter button's initial type and the
// upper bound for types that have slot texts.
constexpr uint32_t VN_ITEMUL_NO_MODIFIER = 46;
constexpr uint32_t VN_ITEMUL_ENTRY_CHILD_TAG = 4;
enum : uint32_t {
    VN_ITEMUL_GROUP_MSG_CLEAR = 86,
    VN_ITEMUL_GROUP_MSG_ADD = 88,
    VN_ITEMUL_GROUP_MSG_SELECTED = 90,
    VN_ITEMUL_GROUP_MSG_REPLACE = 91,
};
// WANTS has the number 8, the same as a plain row click, and is meant for the list that holds the
// groups. The page's own handler acts on the other three.
enum : uint32_t {
    VN_ITEMUL_GROUP_NOTIFY_WANTS = 8,
    VN_ITEMUL_GROUP_NOTIFY_DOUBLE = 9,
    VN_ITEMUL_GROUP_NOTIFY_CLEARED = 10,
    VN_ITEMUL_GROUP_NOTIFY_ITEM = 11,
};

// A result of 0 is what the item page treats as "nothing to pay": the entry shows its unlocked
// tag, the price is hidden and the button stays off. An item that is not nameable also gives 0,
// without a lookup.
uint32_t VnItemUnlockCost(uint32_t item) {
    return Nameable(item) ? ItemCliGetCodeValue614(item) : 0;
}

// The item's modifier type; the item client's "none" reads as 0.
uint32_t VnItemModifier(uint32_t item) {
    const uint32_t modifier = Nameable(item) ? ItemCliGetTypeModifier(item) : VN_ITEMUL_NO_MODIFIER;
    // Types 0 and 46 both come back as 0, so callers treat the two alike.
    return modifier == VN_ITEMUL_NO_MODIFIER ? 0 : modifier;
}

// ---- Entry ----

class CVnUnlockItem : public CVnItem {
public:
    void AdjustNameFlags(uint32_t* flags) override;
    void Refresh(bool first) override;
    void SetTooltip() override;
};

// The base class settles the flags first, then bit 0 is cleared for an item without an unlock
// price. An empty entry, with item id 0, keeps the base result.
void CVnUnlockItem::AdjustNameFlags(uint32_t* flags) {
    CVnItem::AdjustNameFlags(flags);
    if (m_itemId && !VnItemUnlockCost(m_itemId))
        *flags &= ~1u;
}

void CVnUnlockItem::Refresh(bool first) {
    const bool unlocked = m_itemId && !VnItemUnlockCost(m_itemId);
    // The tag follows the item on every refresh, whereas the form is chosen on the first one, from
    // two questions: is the item unlocked, and is this the detail or a list entry. The base
    // refresh runs last, on the form just applied.
    ShowChild(m_frameId, VN_ITEMUL_ENTRY_CHILD_TAG, unlocked);
    if (first) {
        const bool detail = FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0;
        FrameApplyForm(m_frameId, unlocked ? (detail ? u"VnUnlockItem-Item-Unlocked-Detail"
                                                     : u"VnUnlockItem-Item-Unlocked")
                                           : (detail ? u"VnUnlockItem-Item-Detail" : u"VnUnlockItem-Item"));
    }
    CVnItem::Refresh(first);
}

void CVnUnlockItem::SetTooltip() {
    const GmTipItemParam tip = {m_itemId, 95};
    FrameSetTooltip(m_frameId, 0, GmTipItemProc, &tip, sizeof(tip));
}

// ---- Filter button ----

struct VnItemTypeObj {
    // The modifier type this button filters by. It stays at VN_ITEMUL_NO_MODIFIER until the page
    // sends VN_PROFESSION_MSG_SET.
    uint32_t itemType;
};

// Shared by all the filter buttons: opened when the class is registered and closed when it is
// unregistered, not per button.
VnButtonPictures s_vnItemTypePictures;

uint32_t VnUnlockItemTypeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            GmCtlObjNew<VnItemTypeObj>(hdr, "!*hdr.param")->itemType = VN_ITEMUL_NO_MODIFIER;
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnItemTypeObj>(hdr);
            break;
        case VN_PROFESSION_MSG_GET:
            if (!out)
                AssertFailed("itemType", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = GmCtlObjOf<VnItemTypeObj>(hdr)->itemType;
            return 0;
        // Stores the type and builds the tooltip from it. Each slot text that exists becomes a
        // line of its own; two are joined by VN_ITEMUL_TEXT_SLOTS and one is used alone. Type 12
        // has two texts, type 40 has one.
        case VN_PROFESSION_MSG_SET: {
            const uint32_t type = Value(data);
            GmCtlObjOf<VnItemTypeObj>(hdr)->itemType = type;
            uint32_t texts[2];
            VnUnlockItemTypeTexts(type, texts);
            TArray<char16_t> a, b, tip;
            if (texts[0] != VN_UNLOCK_TEXT_NONE)
                TextEncodeToBuffer(&a, VN_ITEMUL_TEXT_SLOT, TEXT_PARAM_CODED1, TextEncodeId(texts[0]),
                                   TEXT_PARAM_END);
            if (texts[1] != VN_UNLOCK_TEXT_NONE)
                TextEncodeToBuffer(&b, VN_ITEMUL_TEXT_SLOT, TEXT_PARAM_CODED1, TextEncodeId(texts[1]),
                                   TEXT_PARAM_END);
            if (a.Count() && b.Count())
                TextEncodeToBuffer(&tip, VN_ITEMUL_TEXT_SLOTS, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED2,
                                   b.Ptr(), TEXT_PARAM_END);
            else
                tip = a.Count() ? a : b;
            // A type with no slot text leaves the tooltip as it was. The size passed along is in
            // bytes, hence the factor for 16-bit characters.
            if (tip.Count()) {
                FrameSetTooltip(hdr.frameId, 0, UiTipTextProc, tip.Ptr(),
                                uint32_t(tip.Count() * sizeof(char16_t)));
                FrameSetTooltipPlacement(hdr.frameId, 8, 1, {0, 0});
            }
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
            VnButtonPicturesOpen(&s_vnItemTypePictures, VN_ITEMUL_FILTER_ART, 24, VN_ITEMUL_FILTER_CHECK_ART,
                                 VN_ITEMUL_FILTER_HIGHLIGHT_ART);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            VnButtonPicturesClose(&s_vnItemTypePictures);
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // Kind 1 is drawn here with the type's picture, in its pushed or normal variant. Other
            // kinds go on to the button underneath.
            if (add && add->kind == 1) {
                VnButtonPicturesDraw(hdr.frameId, *add, s_vnItemTypePictures,
                                     VnUnlockItemTypePicture(GmCtlObjOf<VnItemTypeObj>(hdr)->itemType,
                                                             CtlBtnIsPushed(hdr.frameId)));
                return 0;
            }
            break;
        }
        case 96:
            if (!out)
                AssertFailed("metrics", __FILE__, __LINE__);
            static_cast<CtlBtnMetrics*>(out)->boxWidth = VN_BUTTON_PICTURE_SIDE;
            static_cast<CtlBtnMetrics*>(out)->boxHeight = VN_BUTTON_PICTURE_SIDE;
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {32, 32};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Group: a header and the entries of one profession ----

struct VnItemGroupObj {
    // 0 stands for the common group and VN_ITEMUL_PROF_NONE for the headerless one. It is set
    // once, from the create parameter.
    uint32_t profession;
};

HFrame VnItemGroupList(HFrame group) {
    return FrameGetChild(group, VN_ITEMUL_GROUP_CHILD_LIST);
}

void VnItemGroupCreate(const FrameMsgHdr& hdr, void* data) {
    auto* group = GmCtlObjNew<VnItemGroupObj>(hdr, "!*hdr.param");
    group->profession = Value(CreateParam(data));
    const HFrame self = hdr.frameId;
    const uint32_t profession = group->profession;
    bool open = true;
    // The modifiers' group has no header, so its list stays open.
    if (profession != VN_ITEMUL_PROF_NONE) {
        TArray<char16_t> name;
        TextEncodeIdToBuffer(&name, profession ? ConstCharGetProfessionName(std::min(profession, 11u))
                                               : VN_ITEMUL_TEXT_COMMON);
        const HFrame header =
            FrameCreate(self, 0x300, VN_ITEMUL_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, name.Ptr(), nullptr);
        // The common group and the one for the player's primary profession start open, the rest
        // collapsed. The header and the list are given the same state so that they agree from the
        // start.
        open = profession == 0 || profession == CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled());
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, AsData(open), nullptr);
    }
    const HFrame list = FrameCreate(self, 0x300 | 0x8000, VN_ITEMUL_GROUP_CHILD_LIST, CtlFrameListSelectProc,
                                    nullptr, nullptr);
    FrameShow(list, open);
}

uint32_t VnUnlockItemGroupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame self = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnItemGroupCreate(hdr, data);
            // Each group listens for the swap itself. All of them get the message, and those that
            // do not hold the old item ignore it.
            FrameRegisterMsg(self, UI_MSG_VENDOR_VALUE);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnItemGroupObj>(hdr);
            break;
        // 86 is also the number on which a hero row drops its selected look; the group passes it
        // on to its inner list as signal 102.
        case VN_ITEMUL_GROUP_MSG_CLEAR:
            CtlMsgSignal102(VnItemGroupList(self));
            return 0;
        case VN_ITEMUL_GROUP_MSG_ADD: {
            uint32_t item = Value(data);
            const HFrame list = VnItemGroupList(self);
            // The item id is the entry's code, so an item offered twice appears once, and id 0 is
            // ignored.
            if (item && !CtlFrameListGetItemFrameId(list, item))
                CtlFrameListAddItem(list, 0, item, VnUnlockItemEntryProc, &item);
            return 0;
        }
        // Writes the selected item's id, or 0 when the group has no selection, so the caller needs
        // no separate check.
        case VN_ITEMUL_GROUP_MSG_SELECTED: {
            if (!out)
                AssertFailed("itemId", __FILE__, __LINE__);
            uint32_t code = 0;
            *static_cast<uint32_t*>(out) = CtlFrameListGetSelection(VnItemGroupList(self), &code) ? code : 0;
            return 0;
        }
        case UI_MSG_VENDOR_VALUE: {
            // {15, old item, new item}: the unlocked entry swaps in place and keeps the selection.
            const auto* words = static_cast<const uint32_t*>(data);
            const HFrame list = VnItemGroupList(self);
            // The swap needs the old item to be in this group and a new item that is neither 0 nor
            // already listed; otherwise two entries would share a code.
            if (!words || words[0] != VN_SERVICE_UNLOCK_ITEM || !CtlFrameListGetItemFrameId(list, words[1]) ||
                !words[2] || CtlFrameListGetItemFrameId(list, words[2]))
                return 0;
            // Selection and position are both read before the old entry is taken out, as neither
            // can be asked for afterwards.
            uint32_t code = 0;
            const bool selected = CtlFrameListGetSelection(list, &code) && code == words[1];
            // Finds an anchor for the new entry. In 10, 20, 30, replacing 20 anchors after 10;
            // replacing 10 finds nothing before it and anchors before 20. A single entry has no
            // neighbour, and the move is then skipped.
            uint32_t neighbour = 0;
            uint32_t relation = CTL_FRAMELIST_AFTER;
            if (!CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_BEFORE, words[1], &neighbour)) {
                relation = CTL_FRAMELIST_BEFORE;
                if (!CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, words[1], &neighbour))
                    neighbour = 0;
            }
            CtlMsgSend88(list, words[1]);
            uint32_t item = words[2];
            CtlFrameListAddItem(list, 0, item, VnUnlockItemEntryProc, &item);
            if (neighbour)
                CtlFrameListMoveItem(list, item, relation, neighbour);
            // A new entry does not inherit the old one's selection, so it is given back here, and
            // the group announces itself again as a click would.
            if (selected) {
                CtlMsgSend104(list, item);
                FrameNotify(self, VN_ITEMUL_GROUP_NOTIFY_WANTS, nullptr, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (!notify || notify->childId == self)
                break;
            // The header's value 1 means open. Hiding or showing the list changes the group's
            // height, so the parent must lay out its groups again too.
            if (notify->childCode == VN_ITEMUL_GROUP_CHILD_HEADER && notify->notifyId == 7) {
                ShowChild(self, VN_ITEMUL_GROUP_CHILD_LIST, Value(notify->data) == 1);
                FrameRelayout(self);
                FrameRelayout(FrameGetParent(self));
            } else if (notify->childCode == VN_ITEMUL_GROUP_CHILD_LIST) {
                if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                    const auto* item = static_cast<const CtlFrameListNotify*>(notify->data);
                    if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                        FrameNotify(self, VN_ITEMUL_GROUP_NOTIFY_DOUBLE, nullptr, nullptr);
                } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
                    FrameNotify(self, VN_ITEMUL_GROUP_NOTIFY_CLEARED, nullptr, nullptr);
                } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                    // WANTS goes first because the page answers ITEM by updating its button, and
                    // VnItemUnlockSelectedOf starts from the group selected in the outer list.
                    // This group should be that one by then.
                    FrameNotify(self, VN_ITEMUL_GROUP_NOTIFY_WANTS, nullptr, nullptr);
                    FrameNotify(self, VN_ITEMUL_GROUP_NOTIFY_ITEM, notify->data, nullptr);
                }
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            float top = size->height;
            if (const HFrame header = FrameGetChild(self, VN_ITEMUL_GROUP_CHILD_HEADER)) {
                top -= 20;
                FrameSetRect(header, {0, top}, {size->width, 20});
            }
            if (const HFrame list = VnItemGroupList(self))
                FrameSetRect(list, {0, 0}, {size->width, std::max(0.0f, top)});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // A collapsed group measures its header alone. With a list 90 high, an open group is
            // 110, a collapsed one 20, and the headerless modifier group 90.
            float h = FrameGetChild(self, VN_ITEMUL_GROUP_CHILD_HEADER) ? 20 : 0;
            const HFrame list = VnItemGroupList(self);
            if (list && FrameIsShown(list))
                h += FrameMeasure(list, {msg->width, 0}).y;
            *msg->result = {msg->width, h};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Page ----

struct VnItemUnlockObj {
    HFrame frame;
    // True from the moment a purchase is sent until its reply; it keeps Unlock disabled and blocks
    // a second request.
    bool pending;
};

HFrame VnItemUnlockGroups(HFrame page) {
    return ListOf(page, VN_ITEMUL_CHILD_LIST);
}

// The selection has two levels: the outer list names the group, then the group names the item. The
// result is 0 if either level has nothing selected.
uint32_t VnItemUnlockSelectedOf(HFrame page) {
    const HFrame groups = VnItemUnlockGroups(page);
    uint32_t code = 0;
    if (!CtlFrameListGetSelection(groups, &code))
        return 0;
    uint32_t item = 0;
    if (const HFrame group = CtlFrameListGetItemFrameId(groups, code))
        FrameSendMsg(group, VN_ITEMUL_GROUP_MSG_SELECTED, nullptr, &item);
    return item;
}

// Whether the player can pay is asked of the cost frame, which answers for the price it was last
// given, so the price must be set before this runs. Without a cost frame the answer stays 0 and
// the button is off.
void VnItemUnlockUpdateButton(const VnItemUnlockObj* page) {
    const uint32_t item = VnItemUnlockSelectedOf(page->frame);
    uint32_t affordable = 0;
    if (const HFrame cost = FrameGetChild(page->frame, VN_ITEMUL_CHILD_COST))
        FrameSendMsg(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EnableChild(page->frame, VN_ITEMUL_CHILD_UNLOCK,
                !page->pending && item && VnItemUnlockCost(item) && affordable);
}

// Runs when the selection goes away or another filter is chosen. The detail is emptied as well as
// hidden, because the layout reserves room for it as long as it holds an item.
void VnItemUnlockResetDetail(const VnItemUnlockObj* page) {
    const HFrame self = page->frame;
    if (const HFrame cost = FrameGetChild(self, VN_ITEMUL_CHILD_COST)) {
        FrameSendMsg(cost, VN_REWARD_MSG_SET_KIND, AsData(VN_REWARD_KIND_NONE), nullptr);
        FrameShow(cost, false);
    }
    const HFrame detail = FrameGetChild(self, VN_ITEMUL_CHILD_DETAIL);
    VnItemClear(detail);
    FrameShow(detail, false);
    VnItemUnlockUpdateButton(page);
}

void VnItemUnlockShow(const VnItemUnlockObj* page, uint32_t item) {
    const HFrame self = page->frame;
    const HFrame cost = FrameGetChild(self, VN_ITEMUL_CHILD_COST);
    const uint32_t price = VnItemUnlockCost(item);
    // An item without a price still gets its detail, but the cost frame is set to no kind and
    // hidden, and the button update then leaves Unlock disabled.
    if (price) {
        FrameSendMsg(cost, VN_REWARD_MSG_SET_KIND, AsData(VnUnlockItemCostKind(item)), nullptr);
        FrameSendMsg(cost, VN_REWARD_MSG_SET_PRICE, AsData(price), nullptr);
        FrameShow(cost, true);
    } else {
        FrameSendMsg(cost, VN_REWARD_MSG_SET_KIND, AsData(VN_REWARD_KIND_NONE), nullptr);
        FrameShow(cost, false);
    }
    const HFrame detail = FrameGetChild(self, VN_ITEMUL_CHILD_DETAIL);
    VnItemSetItem(detail, item);
    FrameShow(detail, true);
    // The layout has the last word on the detail: it may hide it again if the list would get too
    // little room, so it must run after the detail has its item and is shown.
    FrameRelayout(self);
    VnItemUnlockUpdateButton(page);
}

void VnItemUnlockCreate(const FrameMsgHdr& hdr, void* data) {
    if (!CreateParam(data))
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnItemUnlockObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, false};
    const HFrame self = hdr.frameId;
    MakeButton(self, 0x40100, VN_ITEMUL_CHILD_UNLOCK, VN_ITEMUL_TEXT_UNLOCK);
    MakeButton(self, 0x40100, VN_ITEMUL_CHILD_EXIT, VN_TEXT_EXIT);
    // The detail uses the same procedure as the list entries, created without an item, and stays
    // hidden until VnItemUnlockShow fills it.
    FrameShow(FrameCreate(self, 0x1100, VN_ITEMUL_CHILD_DETAIL, VnUnlockItemEntryProc, nullptr, nullptr),
              false);
    MakeListView(self, 0x20100, VN_ITEMUL_CHILD_LIST, 0x18000, nullptr);
    FrameCreate(self, 0x2100, VN_ITEMUL_CHILD_BALANCE, VnRewardPointsProc, nullptr, nullptr);
    FrameShow(FrameCreate(self, 0x1100, VN_ITEMUL_CHILD_COST, VnRewardPointsProc, nullptr, nullptr), false);
    VnUnlockSetText(FrameCreate(self, 0x100, VN_ITEMUL_CHILD_INTRO, CtlTextMlProc, nullptr, nullptr),
                    VN_ITEMUL_TEXT_INTRO);
    // Counts down: the test compares and then decrements, so the body sees the highest code first
    // and the first filter's code last, and the unsigned counter does not run below it. The button
    // created first carries one extra style bit.
    for (uint32_t code = VN_ITEMUL_CHILD_FILTER_FIRST + VN_ITEMUL_FILTERS;
         code-- > VN_ITEMUL_CHILD_FILTER_FIRST;) {
        const uint32_t style =
            code == VN_ITEMUL_CHILD_FILTER_FIRST + VN_ITEMUL_FILTERS - 1 ? 0x180000 : 0x80000;
        const HFrame button = FrameCreate(self, style, code, UiCtlBtnProc, nullptr, nullptr);
        // The subclass has to be in place before the type is sent, because it is the procedure
        // that handles VN_PROFESSION_MSG_SET.
        FrameSubclass(button, VnUnlockItemTypeProc, 0);
        FrameSendMsg(button, VN_PROFESSION_MSG_SET, AsData(VnUnlockItemTypeOfButton(code)), nullptr);
    }
    // Done once the list, cost, detail and Unlock frames exist, since those are what the handler
    // for a checked filter works on.
    CtlBtnSetChecked(FrameGetChild(self, VN_ITEMUL_CHILD_FILTER_FIRST), true);
    VnItemUnlockUpdateButton(page);
    for (uint32_t msg : {UI_MSG_STAT_CHANGED, UI_MSG_VENDOR_RESULT, UI_MSG_LISTS_ONE, UI_MSG_VENDOR_KIND})
        FrameRegisterMsg(self, msg);
}

void VnItemUnlockList(VnItemUnlockObj* page, const CharListsNotice* notice) {
    if (!notice || notice->kind != VN_SERVICE_UNLOCK_ITEM)
        return;
    const HFrame groups = VnItemUnlockGroups(page->frame);
    CtlMsgSignal86(groups);
    // A notice without a value array counts as empty, whatever its count says.
    const uint32_t count = notice->values0 ? notice->count0 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = notice->values0[i];
        const ItemData* itemData = Nameable(item) ? ItemCliGetData(item) : nullptr;
        // The id comes from the server, so it must resolve to a component before it is sorted.
        // Anything else is logged and skipped, and the loop goes on.
        if (!itemData || itemData->type != VN_ITEM_TYPE_COMPONENT) {
            LogMsg(LOG_ERROR, "Vendor: item %u offered for unlocking is no component; skipped", item);
            continue;
        }
        uint32_t key = 0, profession = VN_ITEMUL_PROF_NONE;
        // An item with a modifier goes to the headerless group. One without is filed by
        // profession: 3 gives key 3 and that profession's header, while 14 is past the range and
        // falls back to 0, the common group.
        if (!VnItemModifier(item)) {
            profession = ItemCliGetProfession(item);
            if (profession >= VN_ITEMUL_PROF_NONE)
                profession = 0;
            key = profession;
        }
        // Groups come into being with their first item, so a profession with nothing on offer has
        // no empty header.
        HFrame group = CtlFrameListGetItemFrameId(groups, key);
        if (!group)
            group = CtlFrameListAddItem(groups, 0, key, VnUnlockItemGroupProc, AsData(profession));
        FrameSendMsg(group, VN_ITEMUL_GROUP_MSG_ADD, AsData(item), nullptr);
    }
    VnItemUnlockUpdateButton(page);
}

void VnItemUnlockNotify(VnItemUnlockObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    const uint32_t code = notify.childCode;
    if (code >= VN_ITEMUL_CHILD_FILTER_FIRST && code < VN_ITEMUL_CHILD_FILTER_FIRST + VN_ITEMUL_FILTERS) {
        // Reacts to the button that becomes checked and not to other notifications, so one change
        // of filter sends one request.
        if (notify.notifyId != CTL_BTN_NOTIFY_CHECKED)
            return;
        uint32_t type = VN_ITEMUL_NO_MODIFIER;
        FrameSendMsg(notify.childId, VN_PROFESSION_MSG_GET, nullptr, &type);
        CtlMsgSignal86(VnItemUnlockGroups(self));
        VnItemUnlockResetDetail(page);
        // The type takes the low 24 bits of the dialog code, beside VN_ITEMUL_DIALOG. The items
        // come back later as a notice handled by VnItemUnlockList.
        CharCliDialogSend((type & 0xFFFFFF) | VN_ITEMUL_DIALOG);
        return;
    }
    switch (code) {
        case VN_ITEMUL_CHILD_LIST: {
            if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
                break;
            // The outer list wraps what a group sent: the outer id says that an item spoke, and
            // this inner record holds the group's own notification and data.
            const auto* group = static_cast<const CtlFrameListNotify*>(notify.data);
            if (!group)
                break;
            if (group->notifyId == VN_ITEMUL_GROUP_NOTIFY_CLEARED) {
                VnItemUnlockResetDetail(page);
            } else if (group->notifyId == VN_ITEMUL_GROUP_NOTIFY_DOUBLE) {
                const HFrame unlock = FrameGetChild(self, VN_ITEMUL_CHILD_UNLOCK);
                if (unlock && FrameIsEnabled(unlock))
                    CtlBtnClick(unlock);
            } else if (group->notifyId == VN_ITEMUL_GROUP_NOTIFY_ITEM) {
                VnItemUnlockShow(page, Value(group->data));
            }
            break;
        }
        case VN_ITEMUL_CHILD_UNLOCK: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || page->pending)
                break;
            // The item is read from the selection at the time of the click; with nothing selected
            // no request is sent and the page does not become pending.
            uint32_t item = VnItemUnlockSelectedOf(self);
            if (!item)
                break;
            uint32_t one = 1;
            CharCliVendorTransact(VN_SERVICE_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item, &one);
            page->pending = true;
            EnableChild(self, VN_ITEMUL_CHILD_UNLOCK, false);
            break;
        }
        case VN_ITEMUL_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        default:
            break;
    }
}

void VnItemUnlockReply(VnItemUnlockObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != VN_SERVICE_UNLOCK_ITEM || !page->pending)
        return;
    // Cleared before the button update, which would otherwise still count the request as under
    // way.
    page->pending = false;
    VnItemUnlockUpdateButton(page);
    // Success needs just the sound here. The bought entry is replaced by its group, which receives
    // UI_MSG_VENDOR_VALUE on its own.
    if (msgId == UI_MSG_VENDOR_KIND) {
        VnPlaySound(VN_SOUND_CRAFT);
        return;
    }
    if (const HFrame old = FrameGetChild(page->frame, VN_ITEMUL_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_ITEMUL_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_UNLOCK_ITEM, words[1])), false, false);
}

void VnItemUnlockLayout(HFrame frame, float width, float height) {
    const float line = 20, button = 24;
    float top = height;
    if (const HFrame intro = FrameGetChild(frame, VN_ITEMUL_CHILD_INTRO)) {
        // The intro is limited to a quarter of the page height, which leaves room for the filters,
        // the detail and the list.
        const float h = std::min(FrameMeasure(intro, {width, 0}).y, height / 4);
        top -= h;
        FrameSetRect(intro, {0, top}, {width, h});
    }
    top -= line / 2;
    if (const HFrame balance = FrameGetChild(frame, VN_ITEMUL_CHILD_BALANCE))
        FrameSetRect(balance, {std::max(0.0f, width - 160), top - line}, {160, line});
    top -= 4;
    // The squares of 32 stand 36 apart, so the button at index 11 covers x 396 to 428, inside the
    // width of 460 that the page asks for at least.
    for (uint32_t i = 0; i < VN_ITEMUL_FILTERS; ++i)
        if (const HFrame b = FrameGetChild(frame, VN_ITEMUL_CHILD_FILTER_FIRST + i))
            FrameSetRect(b, {float(i) * 36, top - 32}, {32, 32});
    top -= 36;
    if (const HFrame exit = FrameGetChild(frame, VN_ITEMUL_CHILD_EXIT))
        FrameSetRect(exit, {std::max(0.0f, width - 100), 0}, {100, button});
    if (const HFrame unlock = FrameGetChild(frame, VN_ITEMUL_CHILD_UNLOCK))
        FrameSetRect(unlock, {std::max(0.0f, width - 204), 0}, {100, button});
    float bottom = button + 4;
    if (const HFrame cost = FrameGetChild(frame, VN_ITEMUL_CHILD_COST))
        FrameSetRect(cost, {std::max(0.0f, width - 160), bottom}, {160, line});
    bottom += line + 5;
    const HFrame detail = FrameGetChild(frame, VN_ITEMUL_CHILD_DETAIL);
    if (detail && VnItemGetItemId(detail)) {
        const float d = FrameMeasure(detail, {width, 0}).y;
        // The detail is shown if at least 60 remains for the list after a gap of 8. With top 370
        // and bottom 53, a detail of 100 leaves 209 and is shown, with the list starting at 161;
        // one of 260 leaves 49 and is hidden.
        const bool fits = top - bottom - d - 8 >= 60;
        FrameShow(detail, fits);
        if (fits) {
            FrameSetRect(detail, {0, bottom}, {width, d});
            bottom += d + 8;
        }
    }
    if (const HFrame list = VnItemUnlockGroups(frame))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, top - bottom)});
}

}  // namespace

// ==== Public ====

void VnUnlockHeroSetDollProc(FrameProc proc) {
    // Null brings back GmDollProc. Set this before the page is created, as the detail reads it at
    // creation.
    s_vnHeroDollProc = proc;
}

// The price comes from the client's hero table, the same source for the row, the cost line and the
// button. An id out of range gives 0.
uint32_t VnUnlockHeroCost(uint32_t heroId) {
    return VnHeroValid(heroId) ? ConstHeroGetClientData(heroId)->number : 0;
}

// Answers from the page's mask, which is filled by notices and successful replies. A frame without
// this page's object gives false.
bool VnUnlockHeroIsUnlocked(HFrame page, uint32_t heroId) {
    const auto* obj = static_cast<const VnHeroObj*>(FrameGetClassInstance(page, VnUnlockHeroPageProc));
    return obj && VnHeroBit(obj, heroId);
}

uint32_t VnUnlockHeroPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnHeroCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnHeroObj>(hdr);
            break;
        case UI_MSG_STAT_CHANGED:
            if (Value(data) == VN_UNLOCK_STAT) {
                const VnHeroObj* page = GmCtlObjOf<VnHeroObj>(hdr);
                VnHeroUpdatePoints(page);
                VnHeroUpdateCost(page);
                VnHeroUpdateButton(page);
            }
            return 0;
        case UI_MSG_HERO_UNLOCKS:
            VnHeroList(GmCtlObjOf<VnHeroObj>(hdr), static_cast<const CharUnlockNotice*>(data));
            return 0;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnHeroReply(GmCtlObjOf<VnHeroObj>(hdr), hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            // The page's own notifications, such as the close request from the Exit button, name
            // this frame as the child and are left to FrameDefProc.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnHeroNotify(GmCtlObjOf<VnHeroObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnHeroLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 400.0f), 460};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnUnlockItemTypeOfButton(uint32_t code) {
    static constexpr uint32_t TYPES[VN_ITEMUL_FILTERS] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
    // The subtraction is unsigned, so a code below the first filter wraps to a huge index and
    // fails the same check as one that is too high. The first filter's code plus 3 gives type 15.
    const uint32_t index = code - VN_ITEMUL_CHILD_FILTER_FIRST;
    return index < VN_ITEMUL_FILTERS ? TYPES[index] : VN_ITEMUL_NO_MODIFIER;
}

uint32_t VnUnlockItemTypePicture(uint32_t itemType, bool pushed) {
    // The pictures are stored in a different order from the buttons, so the two tables must be
    // kept apart: type 40 is at index 11 among the buttons but at 9 here. Each type has a normal
    // and a pushed picture, which makes 18 and 19 for type 40.
    static constexpr uint32_t TYPES[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 40, 12, 22};
    for (uint32_t i = 0; i < std::size(TYPES); ++i)
        if (TYPES[i] == itemType)
            return 2 * i + (pushed ? 1 : 0);
    // No picture belongs to this type; VN_ITEMUL_NO_MODIFIER ends up here.
    return 0xFFFFFFFFu;
}

void VnUnlockItemTypeTexts(uint32_t itemType, uint32_t texts[2]) {
    // Both outputs start as "no text", so types from 46 upwards, and the second text of type 40,
    // keep that value.
    texts[0] = texts[1] = VN_UNLOCK_TEXT_NONE;
    if (itemType == 40) {
        texts[0] = 39906;
    } else if (itemType == 12) {
        texts[0] = 39659;
        texts[1] = 39661;
    } else if (itemType < VN_ITEMUL_NO_MODIFIER) {
        texts[0] = GmItemGetUpgradeSlotTextId(itemType, 0x10000);
        texts[1] = GmItemGetUpgradeSlotTextId(itemType, 0x100000);
        // For type 0 the two slot texts change places, which reverses their order in the filter's
        // tooltip.
        if (itemType == 0)
            std::swap(texts[0], texts[1]);
    }
}

uint32_t VnUnlockItemCostKind(uint32_t itemId) {
    const ItemData* data = Nameable(itemId) ? ItemCliGetData(itemId) : nullptr;
    if (!data || data->type != VN_ITEM_TYPE_COMPONENT)
        return VN_REWARD_KIND_NONE;
    // Decides which kind of price the cost frame shows: 0 for components without a modifier, 1 for
    // the modifier types listed. The list is wider than the filter buttons, which do not offer 24,
    // 37, 38, 39 and 41.
    switch (VnItemModifier(itemId)) {
        case 0:
            return 0;
        case 2:
        case 5:
        case 12:
        case 15:
        case 22:
        case 24:
        case 26:
        case 27:
        case 32:
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
            return 1;
        default:
            // A modifier no unlock is priced for: shown without a price.
            return VN_REWARD_KIND_NONE;
    }
}

uint32_t VnUnlockItemSelected(HFrame page) {
    return VnItemUnlockSelectedOf(page);
}

uint32_t VnUnlockItemPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnItemUnlockCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnItemUnlockObj>(hdr);
            break;
        case UI_MSG_STAT_CHANGED:
            // A change in points matters to the button alone; the selection and the detail stay as
            // they are.
            if (Value(data) == VN_UNLOCK_STAT)
                VnItemUnlockUpdateButton(GmCtlObjOf<VnItemUnlockObj>(hdr));
            return 0;
        case UI_MSG_LISTS_ONE:
            VnItemUnlockList(GmCtlObjOf<VnItemUnlockObj>(hdr), static_cast<const CharListsNotice*>(data));
            return 0;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnItemUnlockReply(GmCtlObjOf<VnItemUnlockObj>(hdr), hdr.msgId,
                              static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnItemUnlockNotify(GmCtlObjOf<VnItemUnlockObj>(hdr),
                                   *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnItemUnlockLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 460.0f), 460};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnUnlockItemEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The entry's object is built in allocated memory and handed to VnItemCreate. Nothing here
        // frees it; later messages, destroy included, go to VnItemProc.
        auto* item = new (MemAlloc(sizeof(CVnUnlockItem), 0, __FILE__, __LINE__)) CVnUnlockItem;
        item->m_frameId = hdr.frameId;
        // The item id is kept aside while the base is created without it, and is set at the end,
        // when the tag child that Refresh shows or hides exists. A null parameter leaves the entry
        // empty, as for the page's detail.
        const uint32_t* itemId = static_cast<const uint32_t*>(CreateParam(data));
        VnItemCreate(hdr, nullptr, item);
        const HFrame tag =
            FrameCreate(hdr.frameId, 0x88000, VN_ITEMUL_ENTRY_CHILD_TAG, CtlTextProc, nullptr, u"TxtTag");
        TArray<char16_t> coded;
        CtlTextSetCodedText(tag, TextEncodeIdToBuffer(&coded, VN_UNLOCK_TEXT_UNLOCKED));
        FrameShow(tag, false);
        if (itemId)
            VnItemSetItem(hdr.frameId, *itemId);
        return FrameDefProc(hdr, data, out);
    }
    // Presses on the detail bypass the item's own mouse handling, so the detail does not behave
    // like a list entry that can be picked.
    if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL))
        return FrameDefProc(hdr, data, out);
    return VnItemProc(hdr, data, out);
}
