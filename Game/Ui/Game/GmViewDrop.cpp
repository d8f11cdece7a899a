// Items and gold dragged from the inventory onto the world are dropped on the ground: gold asks how
// much, a stack asks how many, and an item dropped while a trade is under way or soon after one
// asks to be sure first.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"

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
constexpr uint32_t DRAG_ANSWER_DROP = 5;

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

void Confirm(HFrame view, uint32_t itemId, TextId text) {
    Replace(view, CHILD_DROP_CONFIRM);
    TArray<char16_t> question;
    TArray<char16_t> yes;
    TArray<char16_t> no;
    TextEncodeToBuffer(&question, text, TEXT_PARAM_CODED1, ItemCliGetName(itemId, 0, 0), TEXT_PARAM_END);
    const HFrame box = FrameCreate(view, CONFIRM_STYLE, CHILD_DROP_CONFIRM, UiCtlDlgMsgProc,
                                   const_cast<char16_t*>(question.Ptr()), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, MSG_BOX_SET_YES, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, TEXT_YES)), nullptr);
    FrameSendMsg(box, MSG_BOX_SET_NO, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, TEXT_NO)), nullptr);
    FrameSetUserData(box, itemId);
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
        if (drag.accept)
            *drag.accept = take ? int32_t(DRAG_ANSWER_DROP) : 0;
        return true;
    }
    if (drag.type == DRAG_GOLD)
        DropGold(view);
    else
        GmViewStartItemDrop(view, itemId);
    return true;
}

bool GmViewDetail::OnDropNotify(HFrame view, const FrameNotifyData& notify) {
    switch (notify.childCode) {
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
