// Items and gold dragged from the inventory onto the world are dropped on the ground: gold asks how
// much, a stack asks how many, and an item dropped while a trade is under way or soon after one
// asks to be sure first. The server's answer to a salvage kit used on an item is settled here too.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"

#include <cstring>

namespace GmViewDropLocal {
namespace {

constexpr uint32_t CHILD_DROP_CONFIRM = 102;
constexpr uint32_t CHILD_GOLD_DROP = 117;
constexpr uint32_t CHILD_DROP_QUANTITY = 118;
constexpr uint32_t NOTIFY_CONFIRMED = 12;
constexpr uint32_t NOTIFY_CHOSEN = 7;
constexpr uint32_t TEXT_GOLD_DROP_PROMPT = 809;
constexpr uint32_t TEXT_GOLD_DROP_OK = 808;
constexpr uint32_t TEXT_DROP_QUANTITY_OK = 806;
constexpr uint32_t TEXT_DROP_QUANTITY_PROMPT = 807;
constexpr uint32_t TEXT_DROP_WHILE_TRADING = 1111;
constexpr uint32_t TEXT_DROP_AFTER_TRADE = 1112;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t CONFIRM_STYLE = 0x94000;
constexpr uint32_t SPLIT_STYLE = 0x30;
// A drop within a minute of the last trade event could be an item the player meant to trade.
constexpr uint32_t TRADE_QUIET_MS = 60000;
// The trade window's answer whether its trade is under way (out non-zero).
constexpr uint32_t TRADE_MSG_BUSY = 87;
constexpr uint32_t MSG_BOX_SET_YES = 94;
constexpr uint32_t MSG_BOX_SET_NO = 92;

constexpr uint32_t DRAG_GOLD = 3;
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DRAG_BAG = 6;
constexpr uint32_t DRAG_TRADE_CART = 7;
constexpr uint32_t DRAG_SKILL = 8;
constexpr uint32_t DRAG_AGENT = 15;
constexpr uint32_t DRAG_ANSWER_DROP = 5;
constexpr uint32_t DRAG_ANSWER_AGENT = 15;
// A skill dragged from no hot key.
constexpr uint32_t SKILL_DRAG_NO_HOT_KEY = 8;
// A gadget whose flags have this bit takes agents dropped on it.
constexpr uint32_t GADGET_FLAG_TAKES_AGENTS = 0x4;

// Salvage questions: yes (12) goes on, no (10) cancels.
constexpr uint32_t CHILD_SALVAGE_KIT_ASK = 110;
constexpr uint32_t CHILD_SALVAGE_ASK = 111;
constexpr uint32_t NOTIFY_DECLINED = 10;
constexpr uint32_t SALVAGE_ASK_STYLE = 0x254030;
constexpr uint32_t TEXT_SALVAGE_NOTHING = 2516;
constexpr uint32_t TEXT_SALVAGE_KIT_ASK = 31618;
constexpr uint32_t TEXT_SALVAGE_ASK = 44178;
constexpr uint32_t COMM_TYPE_ERROR = 7;
// Items that are not plain (no crafting formula, or these flags) yield nothing without upgrade
// components.
constexpr uint32_t SALVAGE_FLAGS_NOT_PLAIN = 0x1100;
constexpr uint32_t SALVAGE_FLAGS_COMPONENTS = 0x4110000;
// What an expert's kit takes from these items is worth a question first.
constexpr uint32_t SALVAGE_FLAGS_ASK_FIRST = 0x420000;
constexpr uint32_t SALVAGE_EXPERT_KIT = 3;

FrameProc s_goldSplitProc;

void Replace(HFrame view, uint32_t code) {
    if (const HFrame old = FrameGetChild(view, code))
        FrameDestroy(old);
}

bool TradeUnderWay(HFrame view) {
    const HFrame trade = DialogGetFrame(view, GM_DLG_TRADE);
    uint32_t busy = 0;
    if (trade)
        FrameSendMsg(trade, TRADE_MSG_BUSY, nullptr, &busy);
    return busy != 0;
}

// A yes/no message box (child code) whose user data is the item it asks about.
HFrame Ask(HFrame view, uint32_t code, uint32_t style, const char16_t* question, uint32_t itemId) {
    Replace(view, code);
    TArray<char16_t> yes;
    TArray<char16_t> no;
    const HFrame box =
        FrameCreate(view, style, code, UiCtlDlgMsgProc, const_cast<char16_t*>(question), nullptr);
    FrameSendMsg(box, MSG_BOX_SET_YES, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, TEXT_YES)), nullptr);
    FrameSendMsg(box, MSG_BOX_SET_NO, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, TEXT_NO)), nullptr);
    FrameSetUserData(box, itemId);
    return box;
}

void Confirm(HFrame view, uint32_t itemId, TextId text) {
    TArray<char16_t> question;
    TextEncodeToBuffer(&question, text, TEXT_PARAM_CODED1, ItemCliGetName(itemId, 0, 0), TEXT_PARAM_END);
    FrameSubclass(Ask(view, CHILD_DROP_CONFIRM, CONFIRM_STYLE, question.Ptr(), itemId), UiCtlDlgProc, 0);
}

uint32_t RecordWord(const void* record, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, static_cast<const uint32_t*>(record) + index, 4);
    return w;
}

// The salvage's questions answer the server: 110's yes takes the salvage without a choice (122),
// 111's yes confirms it (121), either's no cancels it (120).
bool OnSalvageAnswer(const FrameNotifyData& notify) {
    if (notify.notifyId == NOTIFY_DECLINED) {
        ItemCliSalvageCancel();
        return true;
    }
    if (notify.notifyId != NOTIFY_CONFIRMED)
        return false;
    if (notify.childCode == CHILD_SALVAGE_KIT_ASK)
        ItemCliSalvageAccept();
    else
        ItemCliSalvageConfirm();
    return true;
}

void AskQuantity(HFrame view, uint32_t itemId) {
    Replace(view, CHILD_DROP_QUANTITY);
    const FrameProc proc = GmViewDetail::ItemSplitProc();
    if (!proc) {
        LogMsg(LOG_PERF, "Game view: no quantity dialog to drop part of item %u with", itemId);
        return;
    }
    TArray<char16_t> ok;
    TArray<char16_t> prompt;
    GmItemSplitParam param = {itemId, TextEncodeIdToBuffer(&ok, TEXT_DROP_QUANTITY_OK),
                              TextEncodeIdToBuffer(&prompt, TEXT_DROP_QUANTITY_PROMPT)};
    const HFrame dialog = FrameCreate(view, SPLIT_STYLE, CHILD_DROP_QUANTITY, proc, &param, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
}

void AskGold(HFrame view) {
    Replace(view, CHILD_GOLD_DROP);
    if (!s_goldSplitProc) {
        LogMsg(LOG_PERF, "Game view: no gold dialog to drop gold with");
        return;
    }
    TArray<char16_t> prompt;
    TArray<char16_t> ok;
    GmGoldSplitParam param = {TextEncodeIdToBuffer(&prompt, TEXT_GOLD_DROP_PROMPT),
                              TextEncodeIdToBuffer(&ok, TEXT_GOLD_DROP_OK)};
    const HFrame dialog = FrameCreate(view, 0, CHILD_GOLD_DROP, s_goldSplitProc, &param, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
}

void DropGold(HFrame view) {
    if (ItemCliGetGold() < 2)
        CharCliDropGold(1);
    else
        AskGold(view);
}

uint32_t DraggedItem(const FrameDragTargetMsg& drag) {
    return drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
}

void Answer(const FrameDragTargetMsg& drag, uint32_t answer) {
    if (drag.accept)
        *drag.accept = int32_t(answer);
}

// An agent dragged over the world: the pointer pick follows the drag (with the drag's filter), and
// the world takes it where a gadget that takes agents stands under the pointer.
bool OnAgentDrag(uint32_t msgId, const FrameDragTargetMsg& drag) {
    GmViewDetail::State& s = GmViewDetail::View();
    const AgentId under = AvGetPointerAgent();
    if (msgId == FRAME_MSG_DRAG_OVER) {
        if (drag.x != s.lastPointer.x || drag.y != s.lastPointer.y) {
            s.lastPointer = Vec2{drag.x, drag.y};
            s.flags |= GM_VIEW_FLAG_POINTER_MOVED;
        }
        s.flags |= GM_VIEW_FLAG_DRAG_A | GM_VIEW_FLAG_DRAG_B;
        const bool takes = under && AvGetType(under) == AV_VIEW_GADGET &&
                           (AvGadgetGetFlags(under) & GADGET_FLAG_TAKES_AGENTS);
        Answer(drag, takes ? DRAG_ANSWER_AGENT : 0);
        return true;
    }
    const AgentId dragged = DraggedItem(drag);
    if (under && AvValidate(under) && dragged)
        CharCliAgentUseOnAgent(under, dragged);
    return true;
}

}  // namespace
}  // namespace GmViewDropLocal

using namespace GmViewDropLocal;

void GmViewSetGoldSplitProc(FrameProc proc) {
    s_goldSplitProc = proc;
}

void GmViewStartItemDrop(HFrame view, uint32_t itemId) {
    if (!ItemCliValidate(itemId))
        return;
    if (ItemCliGetQuantity(itemId) > 1) {
        AskQuantity(view, itemId);
        return;
    }
    if (TradeUnderWay(view)) {
        Confirm(view, itemId, TEXT_DROP_WHILE_TRADING);
        return;
    }
    if (TimeGetMs() - GmViewDetail::View().waitStart >= TRADE_QUIET_MS)
        CharCliDropItemWhole(itemId);
    else
        Confirm(view, itemId, TEXT_DROP_AFTER_TRADE);
}

bool GmViewDetail::OnDropDrag(HFrame view, uint32_t msgId, const FrameDragTargetMsg& drag) {
    if (drag.type == DRAG_AGENT)
        return OnAgentDrag(msgId, drag);
    if (drag.type == DRAG_TRADE_CART || drag.type == DRAG_SKILL) {
        // The cart's items and a skill leave their place when dropped on the world; the world
        // itself does nothing with them.
        if (msgId != FRAME_MSG_DRAG_OVER)
            return true;
        bool take = true;
        if (drag.type == DRAG_SKILL) {
            const auto* skill = static_cast<const uint32_t*>(drag.data);
            take = View().mapKind == MISSION_MAP_OUTPOST && !(skill && skill[2] == SKILL_DRAG_NO_HOT_KEY);
        }
        Answer(drag, take ? DRAG_ANSWER_DROP : 0);
        return true;
    }
    if (drag.type != DRAG_GOLD && drag.type != DRAG_ITEM && drag.type != DRAG_BAG)
        return false;
    const uint32_t itemId = DraggedItem(drag);
    if (msgId == FRAME_MSG_DRAG_OVER) {
        bool take = false;
        if (drag.type == DRAG_GOLD)
            take = GmItemCanUseNow();
        else if (drag.type == DRAG_ITEM)
            take = GmItemCanUseInMap(itemId);
        else
            take = GmItemCanUseKindNow(itemId);
        Answer(drag, take ? DRAG_ANSWER_DROP : 0);
        return true;
    }
    if (drag.type == DRAG_GOLD)
        DropGold(view);
    else
        GmViewStartItemDrop(view, itemId);
    return true;
}

void GmViewItemDragResult(HFrame view, const void* record) {
    GmViewDetail::State& s = GmViewDetail::View();
    const uint32_t itemId = RecordWord(record, 1);
    // The server waits for an answer; an item it names that this client does not hold cannot be
    // salvaged here, so the salvage is called off rather than left open.
    if (!itemId || !ItemCliValidate(itemId) || !ItemCliIsDetailLoaded(itemId)) {
        LogMsg(LOG_ERROR, "Game view: salvage of item %u, which is not here, is cancelled", itemId);
        ItemCliSalvageCancel();
        return;
    }
    const uint32_t flags = ItemCliGetData(itemId)->flags;
    const bool plain = ItemCliGetFormula(itemId) != ITEM_FORMULAS_NONE && !(flags & SALVAGE_FLAGS_NOT_PLAIN);
    if (!plain && !(flags & SALVAGE_FLAGS_COMPONENTS)) {
        CommCliAddMessage(COMM_TYPE_ERROR, TextEncodeId(TEXT_SALVAGE_NOTHING));
        ItemCliSalvageCancel();
        return;
    }
    const uint32_t kit = s.pickupState[1];
    const bool expertKit = kit && ItemCliValidate(kit) && ItemCliGetUseKind(kit) == SALVAGE_EXPERT_KIT;
    if (expertKit) {
        if (flags & SALVAGE_FLAGS_ASK_FIRST)
            Ask(view, CHILD_SALVAGE_KIT_ASK, SALVAGE_ASK_STYLE, TextEncodeId(TEXT_SALVAGE_KIT_ASK), itemId);
        else
            ItemCliSalvageAccept();
        return;
    }
    if (flags & SALVAGE_FLAGS_COMPONENTS) {
        const InvSalvageParam param = {itemId,
                                       {RecordWord(record, 2), RecordWord(record, 3), RecordWord(record, 4)},
                                       s.pickupState[0],
                                       kit};
        if (const HFrame old = DialogGetFrame(view, GM_DLG_SALVAGE))
            FrameDestroy(old);
        GmViewOpenDialog(view, GM_DLG_SALVAGE, true, reinterpret_cast<uintptr_t>(&param));
        return;
    }
    Ask(view, CHILD_SALVAGE_ASK, SALVAGE_ASK_STYLE, TextEncodeId(TEXT_SALVAGE_ASK), itemId);
}

bool GmViewDetail::OnDropNotify(HFrame view, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case CHILD_SALVAGE_KIT_ASK:
        case CHILD_SALVAGE_ASK:
            return OnSalvageAnswer(notify);
        case CHILD_DROP_CONFIRM: {
            if (notify.notifyId != NOTIFY_CONFIRMED)
                return false;
            const HFrame box = FrameGetChild(view, CHILD_DROP_CONFIRM);
            const uint32_t itemId = box ? FrameGetUserData(box) : 0;
            // The item may have left the inventory while the question stood.
            if (ItemCliValidate(itemId))
                CharCliDropItemWhole(itemId);
            return true;
        }
        case CHILD_GOLD_DROP: {
            if (notify.notifyId != NOTIFY_CHOSEN)
                return false;
            const auto* amount = static_cast<const uint32_t*>(notify.data);
            if (!amount)
                AssertFailed("param.notifyData", __FILE__, __LINE__);
            if (*amount)
                CharCliDropGold(*amount);
            return true;
        }
        case CHILD_DROP_QUANTITY: {
            if (notify.notifyId != NOTIFY_CHOSEN)
                return false;
            const auto* choice = static_cast<const GmItemSplitChoice*>(notify.data);
            if (!choice || !choice->itemId)
                AssertFailed("notify.itemId", __FILE__, __LINE__);
            if (choice->count && ItemCliValidate(choice->itemId))
                CharCliDropItem(choice->itemId, choice->count);
            return true;
        }
        default:
            return false;
    }
}
