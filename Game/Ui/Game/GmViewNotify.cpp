// What the game view does when its children and floating dialogs notify it: the heads-up buttons,
// the question boxes it asks, the quantity dialog of a split move, the world map and the trade
// button; a dialog's close request, the inventory's and the trade window's turns.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"

#include <iterator>

namespace GmViewNotifyRows {
using namespace GmViewDetail;
namespace {

// Routes notifications that reach the game view from its children and floating dialogs. A child
// code inside the dialog range becomes a dialog number and goes to the dialog path, where a close
// request is dealt with before the turns of the single dialogs. Other codes are offered to the
// touch and observed party handlers, then to a switch over the known children, and last to the
// drop handler. The bool handed back says whether the notification was taken. The split dialog
// works in two halves: opening it stores the destination in the dialog, and its later notification
// reads that back, which needs the dialog procedure to have been registered first.
constexpr uint32_t CHILD_PARTY_STATUS = 6;
constexpr uint32_t CHILD_LEVEL_PROGRESS = 85;
constexpr uint32_t CHILD_RETURN_QUESTION = 97;
constexpr uint32_t CHILD_PROXIMITY_LIST = 103;
constexpr uint32_t CHILD_NOTICE_QUEUE = 108;
constexpr uint32_t CHILD_MOVE_QUANTITY = 119;
constexpr uint32_t CHILD_START_MENU_BAR = 122;
constexpr uint32_t CHILD_TRADE_BUTTON = 125;
constexpr uint32_t CHILD_COMPASS = 14;
constexpr uint32_t PREF_WINDOW_AGGREGATE = 68;
// Notification ids have meaning only together with their sender. A 7 from the party status child
// is a click, while a 7 from the trade dialog stamps the wait start and a 7 from the map window is
// passed to the compass.
constexpr uint32_t NOTIFY_CLICKED = 7;
constexpr uint32_t NOTIFY_CONFIRMED = 12;
constexpr uint32_t NOTIFY_CLOSE = 1;
constexpr TextId TEXT_RETURN_QUESTION = 830;
constexpr TextId TEXT_YES = 25;
constexpr TextId TEXT_NO = 26;
constexpr TextId TEXT_MOVE_OK = 32942;
constexpr TextId TEXT_MOVE_PROMPT = 32945;

// Here the payload pointer is itself the number, not an address, so it is converted and never
// dereferenced; only the low 32 bits are kept.
uint32_t NotifyWord(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// A null frame is skipped, so callers can pass the result of a lookup straight in, such as the
// inventory frame when that dialog is not open.
void SendTo(HFrame frame, uint32_t msg, void* data) {
    if (frame)
        FrameSendMsg(frame, msg, data, nullptr);
}

// The trade button shows for another player's character that is no enemy.
bool TradeTargetOk() {
    // With no target the player id stays 0 and the test fails before the allegiance is asked for.
    // The player's own character is ruled out by comparing player ids.
    const AgentId target = AvGetTarget();
    const uint32_t player = target ? AvCharGetPlayerId(target) : 0;
    return player && player != MissionCliGetPlayerId() && AvCharGetAllegiance(target) != 3;
}

// The button is hidden rather than destroyed, so a later turn of the trade dialog can show it
// again.
void HideTradeButton(HFrame view) {
    if (FrameGetChild(view, CHILD_TRADE_BUTTON))
        GmViewSetShowType(view, CHILD_TRADE_BUTTON, false, 0);
}

// The quantity dialog's choice: that many of the stack go to the bag slot it was asked for.
void MoveQuantity(HFrame view, const FrameNotifyData& notify) {
    const auto* choice = static_cast<const GmItemSplitChoice*>(notify.data);
    if (!choice || !choice->itemId)
        AssertFailed("notify.itemId", __FILE__, __LINE__);
    // The notification supplies the item and the count; the destination is asked from the dialog,
    // which has held it since SplitDialogOpen. The first word is the bag, the second the slot in
    // it.
    uint32_t slot[2] = {};
    if (const HFrame dialog = FrameGetChild(view, CHILD_MOVE_QUANTITY))
        FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_GET_SLOT, nullptr, slot);
    // The item can disappear while the dialog is open, so its id is checked again at this point.
    // If that fails, or the bag number is not below ITEM_BAG_SLOTS, nothing moves, yet ChildNotify
    // still reports the notification as handled.
    if (!ItemCliValidate(choice->itemId) || slot[0] >= ITEM_BAG_SLOTS)
        return;
    GmItemMoveToBag({choice->itemId, choice->count, slot[0], slot[1]});
}

bool OnDialogTurn(HFrame view, uint32_t dialog, const FrameNotifyData& notify) {
    switch (dialog) {
        case GM_DLG_INVENTORY:
            switch (notify.notifyId) {
                case 8:
                    // The visibility preference is cleared together with the close, so the stored
                    // state agrees with the screen.
                    PrefSetWindowVisible(PREF_WINDOW_AGGREGATE, false);
                    GmViewOpenDialog(view, GM_DLG_INV_AGGREGATE, false, 0);
                    return true;
                case 9:
                    // This turn is a question: the answer goes back through notify.out as 1 when
                    // the aggregate window has a frame and 0 when it has none. A null out gets no
                    // answer but still counts as handled.
                    if (notify.out)
                        *static_cast<uint32_t*>(notify.out) =
                            DialogGetFrame(view, GM_DLG_INV_AGGREGATE) ? 1 : 0;
                    return true;
                case 11:
                    // Outside an outpost, or without the summary bit, the request is swallowed:
                    // nothing opens and true is still returned.
                    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && CharCliControlledSummaryBit()) {
                        if (GmViewGetFeatureFlag())
                            GmViewShowMobileMenu(view, !FrameGetChild(view, 92), 12);
                        else
                            GmViewToggleDialog(view, GM_DLG_PVP_ITEM_CREATE, 0);
                    }
                    return true;
                default:
                    return false;
            }
        case GM_DLG_INV_AGGREGATE: {
            const HFrame inventory = DialogGetFrame(view, GM_DLG_INVENTORY);
            if (notify.notifyId == 2) {
                SendTo(inventory, FRAME_MSG_EX, notify.data);
                return true;
            }
            if (notify.notifyId == 3) {
                // On Steam Deck this turn closes the inventory; elsewhere the payload is forwarded
                // to it and it stays open.
                if (GcPlatformIsSteamDeck())
                    GmViewOpenDialog(view, GM_DLG_INVENTORY, false, 0);
                else
                    SendTo(inventory, FRAME_MSG_EX + 1, notify.data);
                return true;
            }
            return false;
        }
        case GM_DLG_MAP_WINDOW:
            if (notify.notifyId != 7)
                return false;
            SendTo(FrameGetChild(view, CHILD_COMPASS), FRAME_MSG_EX + 1, notify.data);
            return true;
        case GM_DLG_TRADE:
            switch (notify.notifyId) {
                case 3:
                    // Visibility is worked out afresh from the current target, and only for a
                    // button that already exists; none is created here.
                    if (FrameGetChild(view, CHILD_TRADE_BUTTON))
                        GmViewSetShowType(view, CHILD_TRADE_BUTTON, TradeTargetOk(), 0);
                    return true;
                case 7:
                    View().waitStart = TimeGetMs();
                    return true;
                case 8:
                    GmViewOpenDialog(view, GM_DLG_INVENTORY, true, 0);
                    FrameApplyForm(view, u"GmView-Trade");
                    HideTradeButton(view);
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

}  // namespace

// Null until GmViewSetItemSplitProc is called, and shared by all views. SplitDialogOpen cannot
// build its dialog without it.
FrameProc s_itemSplitProc;

// The quantity dialog of a move of part of a stack to a bag slot.
void SplitDialogOpen(HFrame view, uint32_t item, uint32_t bagSlot, uint32_t slot) {
    // One child code serves every split dialog, so the old one goes first and the lookup in
    // MoveQuantity can only find the newest. This happens even when the missing procedure then
    // stops a new one from opening.
    if (const HFrame old = FrameGetChild(view, CHILD_MOVE_QUANTITY))
        FrameDestroy(old);
    if (!s_itemSplitProc) {
        LogMsg(LOG_PERF, "Game view: no quantity dialog to move part of item %u with", item);
        return;
    }
    // These arrays hold the encoded texts that param points to, so they must outlive the
    // FrameCreate call.
    TArray<char16_t> ok;
    TArray<char16_t> prompt;
    GmItemSplitParam param = {item, TextEncodeIdToBuffer(&ok, TEXT_MOVE_OK),
                              TextEncodeIdToBuffer(&prompt, TEXT_MOVE_PROMPT)};
    const HFrame dialog = FrameCreate(view, 0x30, CHILD_MOVE_QUANTITY, s_itemSplitProc, &param, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    // The destination is not part of the creation parameter and has to follow as a message. For
    // bag 2, slot 5 the words are {2, 5}, the same order in which MoveQuantity reads them.
    uint32_t where[2] = {bagSlot, slot};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_SLOT, where, nullptr);
}

// Only puts the question up and returns at once. The answer arrives later in ChildNotify under the
// same child code, and a confirmation there broadcasts the travel message.
void AskReturnToOwnMap(HFrame view) {
    if (const HFrame old = FrameGetChild(view, CHILD_RETURN_QUESTION))
        FrameDestroy(old);
    TArray<char16_t> text;
    TArray<char16_t> yes;
    TArray<char16_t> no;
    const HFrame box =
        FrameCreate(view, 0x254000, CHILD_RETURN_QUESTION, UiCtlDlgMsgProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&text, TEXT_RETURN_QUESTION)), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, TEXT_YES)), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, TEXT_NO)), nullptr);
}

bool DialogNotify(HFrame view, uint32_t dialog, const FrameNotifyData& notify) {
    // Close means the same for every dialog, so id 1 never reaches OnDialogTurn and cannot be
    // given another meaning there.
    if (notify.notifyId == NOTIFY_CLOSE) {
        GmViewOpenDialog(view, dialog, false, 0);
        return true;
    }
    return OnDialogTurn(view, dialog, notify);
}

bool ChildNotify(HFrame view, const FrameNotifyData& notify) {
    const uint32_t code = notify.childCode;
    const uint32_t id = notify.notifyId;
    // The upper bound is exclusive, and subtracting the first code gives the dialog number: first
    // code plus 3 is dialog 3. The result is final, so a dialog notification that is not taken
    // does not fall through to the handlers below.
    if (code >= GM_VIEW_CHILD_DIALOG_FIRST && code < GM_VIEW_CHILD_DIALOG_FIRST + GM_DIALOGS)
        return DialogNotify(view, code - GM_VIEW_CHILD_DIALOG_FIRST, notify);
    // This handler and the next come before the switch, so a notification either of them takes
    // never reaches the cases below.
    if (OnTouchNotify(view, notify))
        return true;
    if (GmViewObservedPartyNotify(view, notify))
        return true;
    switch (code) {
        case CHILD_PARTY_STATUS:
            // The battle guide needs a locked membership and the leader flag, but a click is
            // reported as handled even when they are not met.
            if (id == NOTIFY_CLICKED && PartyCliIsMembershipLocked() && PartyCliIsLeaderFlag())
                GmViewOpenDialog(view, GM_DLG_BATTLE_GUIDE, true, 0);
            return id == NOTIFY_CLICKED;
        case CHILD_LEVEL_PROGRESS:
            if (id == NOTIFY_CLICKED)
                GmViewOpenDialog(view, GM_DLG_DECK_BUILDER, true, 0);
            return id == NOTIFY_CLICKED;
        case CHILD_RETURN_QUESTION:
            if (id != NOTIFY_CONFIRMED)
                return false;
            FrameBroadcastMsg(UI_MSG_TRAVEL_TO_OWN_MAP, nullptr, nullptr);
            return true;
        case CHILD_PROXIMITY_LIST: {
            const auto* entry = static_cast<const GmProximityEntry*>(notify.data);
            // The payload is read only after both the id and the pointer have been checked; the
            // cast above does not touch it.
            if (id != GM_PROXIMITY_NOTIFY_ACTIVATE || !entry)
                return false;
            GmCoreActionRun(entry->kind, entry->agentId, 1);
            return true;
        }
        case CHILD_NOTICE_QUEUE:
            // The notice that the account must leave ends the program when it is confirmed.
            if (id != NOTIFY_CONFIRMED)
                return false;
            LogMsg(LOG_PERF, "Game view: a notice ends the program");
            EvtQuit();
            return true;
        case CHILD_MOVE_QUANTITY:
            if (id != GM_ITEM_SPLIT_NOTIFY_COUNT)
                return false;
            MoveQuantity(view, notify);
            return true;
        case CHILD_START_MENU_BAR:
            if (id != 11)
                return false;
            GmViewRunStartMenuItem(view, NotifyWord(notify.data));
            return true;
        case CHILD_TRADE_BUTTON:
            if (id != NOTIFY_CLICKED)
                return false;
            // The target is read at the moment of the click, and its agent id travels inside the
            // pointer value, so receivers must convert it back and not dereference it.
            FrameBroadcastMsg(UI_MSG_CORE_ACTION_PLAYER, reinterpret_cast<void*>(uintptr_t(AvGetTarget())),
                              nullptr);
            return true;
        case GM_VIEW_CHILD_WORLD_MAP:
            if (id != NOTIFY_CLICKED)
                return false;
            GmViewShowWorldMap(view, false);
            return true;
        default:
            return OnDropNotify(view, notify);
    }
}

}  // namespace GmViewNotifyRows

// Returns null as long as no procedure has been registered.
FrameProc GmViewDetail::ItemSplitProc() {
    return GmViewNotifyRows::s_itemSplitProc;
}

void GmViewDetail::SplitDialog(HFrame view, uint32_t item, uint32_t bagSlot, uint32_t slot) {
    GmViewNotifyRows::SplitDialogOpen(view, item, bagSlot, slot);
}

// Call this before the first split is asked for; until then SplitDialogOpen only logs and returns.
// A later call replaces the earlier procedure.
void GmViewSetItemSplitProc(FrameProc proc) {
    GmViewNotifyRows::s_itemSplitProc = proc;
}

void GmViewAskReturnToOwnMap(HFrame view) {
    GmViewNotifyRows::AskReturnToOwnMap(view);
}

bool GmViewDialogNotify(HFrame view, uint32_t dialog, const FrameNotifyData& notify) {
    return GmViewNotifyRows::DialogNotify(view, dialog, notify);
}

bool GmViewChildNotify(HFrame view, const FrameNotifyData& notify) {
    return GmViewNotifyRows::ChildNotify(view, notify);
}
