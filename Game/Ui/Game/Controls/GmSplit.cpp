// The gold and item split dialogs: children, the OK button's state, the maximum's label, and the
// item dialog following its stack.
#include "Game/Ui/Game/Controls/GmSplit.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemName.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/UiMsg.h"

namespace {

// Runs two dialogs that ask for an amount, one of gold and one of items from a stack. Each window
// procedure builds its children on creation, then steers them from the notifications they send
// back, and reports the chosen amount to the owner before destroying itself. The gold dialog keeps
// no state, because its edit control holds the amount and the maximum. The item dialog keeps an
// ItemSplit with the frame, and typing, the spinner, the Max button and changes of the stack all
// set the count through SetCount. The notify helpers return true once the frame is gone, and the
// procedure must then leave it alone.
constexpr uint32_t SPLIT_TEXT_CANCEL = 24;
constexpr uint32_t SPLIT_CLASS_FLAGS = 0x30;
// Mask of the dialog's own style bits that select which gold the edit counts. GoldCreate passes
// them on to the edit, and uses the carried style when none is set.
constexpr uint32_t SPLIT_GOLD_EDIT_STYLES = GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW;

HFrame Child(HFrame frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// A null label leaves the button without text. The Max buttons are made that way, since their text
// contains a maximum that is only known later.
HFrame Button(HFrame parent, uint32_t styles, uint32_t code, const char16_t* name, const char16_t* label) {
    const HFrame button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, name);
    if (label)
        CtlBtnSetCodedText(button, label);
    return button;
}

void Prompt(HFrame parent, const char16_t* prompt) {
    const HFrame text = FrameCreate(parent, 0, GM_SPLIT_CHILD_PROMPT, CtlTextProc, nullptr, u"TxtPrompt");
    if (prompt)
        CtlTextSetCodedText(text, prompt);
}

const char16_t* TextOf(TArray<char16_t>* buffer, uint32_t id) {
    return TextEncodeIdToBuffer(buffer, id);
}

// ---- Gold ----

void GoldCreate(const FrameMsgHdr& hdr, void* data) {
    // The create data points to a pointer to the parameter, hence the double indirection.
    const auto* param = data ? *static_cast<const GmGoldSplitParam* const*>(data) : nullptr;
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    const HFrame self = hdr.frameId;
    Prompt(self, param->prompt);
    // The buttons first: the edit reports its maximum and amount while it is being made.
    Button(self, 0x40000, GM_GOLD_SPLIT_CHILD_MAX, u"BtnMax", nullptr);
    // OK starts disabled and is enabled once the edit reports an amount other than 0.
    FrameEnable(Button(self, 0x44000, GM_GOLD_SPLIT_CHILD_OK, u"BtnOk", param->okLabel), false);
    TArray<char16_t> cancel;
    Button(self, 0x42000, GM_GOLD_SPLIT_CHILD_CANCEL, u"BtnCancel", TextOf(&cancel, SPLIT_TEXT_CANCEL));
    const uint32_t own = hdr.styles & SPLIT_GOLD_EDIT_STYLES;
    const HFrame edit = FrameCreate(self, own ? own : GM_GOLD_EDIT_STYLE_CARRIED, GM_GOLD_SPLIT_CHILD_EDIT,
                                    GmGoldEditProc, nullptr, u"GoldEdit");
    if (!FrameIsValid(self))
        return;  // the edit's maximum was below its minimum: the dialog has closed
    FrameApplyForm(self, u"GmGoldSplit");
    // The maximum is read back through a message, so the label is right whether or not the edit
    // announced it while it was being made.
    uint32_t max = 0;
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAX, nullptr, &max);
    TArray<char16_t> label;
    TextEncodeToBuffer(&label, GM_GOLD_SPLIT_TEXT_MAX, TEXT_PARAM_CODED1, ItemCliFormatGold(max, 1),
                       TEXT_PARAM_END);
    CtlBtnSetCodedText(Child(self, GM_GOLD_SPLIT_CHILD_MAX), label.Ptr());
    FrameSetFocus(edit);
}

// True when the dialog is gone.
bool GoldNotify(HFrame self, const FrameNotifyData& notify) {
    // One word serves two notifications: it is the amount for a value change and the maximum for a
    // maximum change. Missing data reads as 0.
    const uint32_t word = notify.data ? *static_cast<const uint32_t*>(notify.data) : 0;
    switch (notify.childCode) {
        case GM_GOLD_SPLIT_CHILD_EDIT:
            if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE) {
                // An amount of 0 cannot be confirmed, so OK follows whether the edit holds
                // anything.
                FrameEnable(Child(self, GM_GOLD_SPLIT_CHILD_OK), word != 0);
            } else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_MAX) {
                TArray<char16_t> label;
                TextEncodeToBuffer(&label, GM_GOLD_SPLIT_TEXT_MAX, TEXT_PARAM_CODED1,
                                   ItemCliFormatGold(word, 1), TEXT_PARAM_END);
                CtlBtnSetCodedText(Child(self, GM_GOLD_SPLIT_CHILD_MAX), label.Ptr());
            } else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_MAX_BELOW) {
                // This can happen while GoldCreate is still inside the edit's creation, which is
                // why GoldCreate checks its own frame right afterwards.
                FrameDestroy(self);
                return true;
            }
            return false;
        case GM_GOLD_SPLIT_CHILD_MAX:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameSendMsg(Child(self, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_TO_MAX, nullptr,
                             nullptr);
                FrameEnable(Child(self, GM_GOLD_SPLIT_CHILD_OK), true);
            }
            return false;
        case GM_GOLD_SPLIT_CHILD_OK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                uint32_t amount = 0;
                // The amount is fetched before the owner is told, because the owner may destroy
                // the dialog, and the edit with it, in response.
                FrameSendMsg(Child(self, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr,
                             &amount);
                FrameNotify(self, GM_GOLD_SPLIT_NOTIFY_AMOUNT, &amount, nullptr);
                // The owner may already have closed the dialog while handling the notification, so
                // the frame is destroyed only if it still exists.
                if (FrameIsValid(self))
                    FrameDestroy(self);
                return true;
            }
            return false;
        case GM_GOLD_SPLIT_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameDestroy(self);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// ---- Items ----

struct ItemSplit {
    HFrame frameId = 0;
    // Fixed at creation. Item messages are compared with it to tell whether they concern this
    // stack.
    uint32_t itemId = 0;
    // The chosen number. It is 0 while the field is empty, and OK is disabled then.
    uint32_t count = 1;
    // The largest value stands for "not read yet", so the first UpdateMax sees a difference and
    // labels the Max button.
    uint32_t maxCount = uint32_t(-1);
    // Kept for the owner only: the dialog stores and returns the two words by message and never
    // acts on them.
    uint32_t slot[2] = {};
    bool showing = false;  // the field is being set: its change notification is ours
};

// The one place that changes the count after creation, so the field, the stored number and the
// state of OK stay in step. Callers must have checked n against maxCount, as nothing is clamped
// here. For 0 the field is left empty instead of showing a digit, so a player can clear it and
// type a new number.
void SetCount(ItemSplit* split, uint32_t n) {
    split->count = n;
    char16_t text[16] = {};
    if (n)
        StrPrintf(text, 16, u"%d", int32_t(n));
    // Without the flag, writing the text would come back through ItemNotify as if the player had
    // typed it, and would call SetCount again.
    split->showing = true;
    CtlEditSetText(Child(split->frameId, GM_ITEM_SPLIT_CHILD_EDIT), text);
    split->showing = false;
    FrameEnable(Child(split->frameId, GM_ITEM_SPLIT_CHILD_OK), n != 0);
}

// Reads the stack's present size and refreshes the Max label, doing nothing if the size is
// unchanged. An item that no longer validates counts as 0, which also brings the count to 0 and
// disables OK.
void UpdateMax(ItemSplit* split) {
    const uint32_t q = ItemCliValidate(split->itemId) ? ItemCliGetQuantity(split->itemId) : 0;
    if (q == split->maxCount)
        return;
    split->maxCount = q;
    TArray<char16_t> label;
    TextEncodeToBuffer(&label, GM_ITEM_SPLIT_TEXT_MAX, TEXT_PARAM_NUM1, q, TEXT_PARAM_END);
    CtlBtnSetCodedText(Child(split->frameId, GM_ITEM_SPLIT_CHILD_MAX), label.Ptr());
    // The count is only ever lowered here. With 8 chosen from 10, a stack that shrinks to 5 gives
    // 5, while one that grows to 20 leaves 8.
    if (split->maxCount < split->count)
        SetCount(split, split->maxCount);
}

void ItemCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* param = data ? *static_cast<const GmItemSplitParam* const*>(data) : nullptr;
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (!param->itemId)
        AssertFailed("param->itemId", __FILE__, __LINE__);
    // The object belongs to the frame and is freed when GmItemSplitProc receives the destroy
    // message.
    auto* split = GmCtlObjNew<ItemSplit>(hdr, "!*hdr.param");
    // Must be set before UpdateMax or SetCount runs, since both find the children through it.
    split->frameId = hdr.frameId;
    split->itemId = param->itemId;
    const HFrame self = hdr.frameId;
    Prompt(self, param->prompt);
    const HFrame edit =
        FrameCreate(self, 0x800000, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditProc, nullptr, u"EditValue");
    // The character limit travels in the pointer argument itself, not behind an address.
    FrameSendMsg(edit, 90, reinterpret_cast<void*>(uintptr_t(GM_ITEM_SPLIT_EDIT_CHARS)), nullptr);
    const HFrame spinner =
        FrameCreate(self, 0x8000, GM_ITEM_SPLIT_CHILD_SPINNER, UiCtlSpinProc, nullptr, u"Spinner");
    // The spinner's own value is never read. Only its up and down notifications count, and
    // ItemNotify applies them to the stored count.
    uint32_t range[2] = {0, 1};
    FrameSendMsg(spinner, UI_CTL_SPIN_MSG_RANGE, range, nullptr);
    TArray<char16_t> cancel;
    // The braces fix the order of creation: OK, Max, Cancel.
    const HFrame buttons[3] = {
        Button(self, 0x444000, GM_ITEM_SPLIT_CHILD_OK, u"BtnOk", param->okLabel),
        Button(self, 0x440000, GM_ITEM_SPLIT_CHILD_MAX, u"BtnMax", nullptr),
        Button(self, 0x442000, GM_ITEM_SPLIT_CHILD_CANCEL, u"BtnCancel", TextOf(&cancel, SPLIT_TEXT_CANCEL)),
    };
    for (const HFrame button : buttons)
        FrameSetClassFlags(button, UiCtlBtnProc, 1, 0);
    FrameApplyForm(self, u"GmItemSplit");
    // Both registrations keep the dialog tied to its stack: a change updates the maximum, a
    // removal closes the dialog.
    FrameRegisterMsg(self, UI_MSG_ITEM_CHANGED);
    FrameRegisterMsg(self, UI_MSG_ITEM_REMOVED);
    UpdateMax(split);
    // A single item cannot be split, so the owner must offer this dialog only for stacks of two or
    // more.
    if (!(split->maxCount > 1 && split->maxCount != uint32_t(-1)))
        AssertFailed("(*data)->maxCount > 1", __FILE__, __LINE__);
    // Writes the first number into the field and enables OK.
    SetCount(split, 1);
    FrameSetFocus(edit);
}

// True when the dialog is gone.
bool ItemNotify(ItemSplit* split, const FrameNotifyData& notify) {
    // Copied out because destroying the frame frees split, and the OK branch still needs the frame
    // id after the owner has been told.
    const HFrame self = split->frameId;
    switch (notify.childCode) {
        case GM_ITEM_SPLIT_CHILD_EDIT:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED && !split->showing) {
                char16_t text[16] = {};
                CtlEditGetText(Child(self, GM_ITEM_SPLIT_CHILD_EDIT), text, 16);
                uint32_t n = StrToUnsigned(text, nullptr, 0);
                // A number above the stack is refused, not cut down: with 15 chosen from 20,
                // typing 150 puts 15 back. The field is rewritten in either case, so it shows
                // exactly what is stored.
                if (n > split->maxCount)
                    n = split->count;
                SetCount(split, n);
            }
            return false;
        case GM_ITEM_SPLIT_CHILD_SPINNER: {
            int32_t delta = 0;
            if (notify.notifyId == UI_CTL_SPIN_NOTIFY_UP)
                delta = 1;
            else if (notify.notifyId == UI_CTL_SPIN_NOTIFY_DOWN)
                delta = -1;
            else
                return false;
            // Unsigned wrapping makes one test cover both ends. From 1, down gives 0 and is
            // refused; from an empty field, down gives the largest value, which exceeds maxCount;
            // from 20 of 20, up gives 21 and is refused.
            const uint32_t n = split->count + uint32_t(delta);
            if (n != 0 && n <= split->maxCount)
                SetCount(split, n);
            return false;
        }
        case GM_ITEM_SPLIT_CHILD_OK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // Copied to a local so the owner's data does not depend on split, which goes away
                // if the owner closes the dialog.
                GmItemSplitChoice choice = {split->itemId, split->count};
                FrameNotify(self, GM_ITEM_SPLIT_NOTIFY_COUNT, &choice, nullptr);
                if (FrameIsValid(self))
                    FrameDestroy(self);
                return true;
            }
            return false;
        case GM_ITEM_SPLIT_CHILD_MAX:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                SetCount(split, split->maxCount);
                // Focus returns to the field so the player can go on typing after the click.
                FrameSetFocus(Child(self, GM_ITEM_SPLIT_CHILD_EDIT));
            }
            return false;
        case GM_ITEM_SPLIT_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameDestroy(self);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Both dialogs sit on the engine's control base.
uint32_t ClassCreate(void* data) {
    // Shared by both procedures. It runs for the window class, before any dialog's data exists, so
    // it must not look for an ItemSplit.
    auto* create = static_cast<FrameClassCreateData*>(data);
    create->baseProc = CtlDefProc;
    create->baseFlags = SPLIT_CLASS_FLAGS;
    return 0;
}

}  // namespace

uint32_t GmGoldSplitProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return ClassCreate(data);
        case FRAME_MSG_CREATE:
            GoldCreate(hdr, data);
            break;
        case FRAME_MSG_NOTIFY:
            // Once the dialog is gone the message must not reach the default handling, which would
            // work on a destroyed frame.
            if (GoldNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data)))
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmItemSplitProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return ClassCreate(data);
        case FRAME_MSG_CREATE:
            ItemCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<ItemSplit>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            // After true, split has been freed along with the frame, so nothing below may use it.
            if (ItemNotify(GmCtlObjOf<ItemSplit>(hdr), *static_cast<const FrameNotifyData*>(data)))
                return 0;
            break;
        case GM_ITEM_SPLIT_MSG_GET_SLOT: {
            if (!out)
                AssertFailed("inventorySlot", __FILE__, __LINE__);
            const ItemSplit* split = GmCtlObjOf<ItemSplit>(hdr);
            static_cast<uint32_t*>(out)[0] = split->slot[0];
            static_cast<uint32_t*>(out)[1] = split->slot[1];
            return 0;
        }
        case GM_ITEM_SPLIT_MSG_SET_SLOT:
            // Null data leaves the stored slot as it was.
            if (data) {
                ItemSplit* split = GmCtlObjOf<ItemSplit>(hdr);
                split->slot[0] = static_cast<const uint32_t*>(data)[0];
                split->slot[1] = static_cast<const uint32_t*>(data)[1];
            }
            return 0;
        case UI_MSG_ITEM_CHANGED: {
            ItemSplit* split = GmCtlObjOf<ItemSplit>(hdr);
            // The first word is the changed item. Changes to other items are ignored.
            if (data && *static_cast<const uint32_t*>(data) == split->itemId)
                UpdateMax(split);
            return 0;
        }
        case UI_MSG_ITEM_REMOVED: {
            // The stack left the inventory: nothing is left to split, and the owner hears nothing.
            if (data && static_cast<const uint32_t*>(data)[1] == GmCtlObjOf<ItemSplit>(hdr)->itemId) {
                // Destroying the frame frees the ItemSplit, so this returns at once. In this
                // message the item id is the second word, not the first as in the change message.
                FrameDestroy(hdr.frameId);
                return 0;
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Looks up the instance by window procedure, so an owner can read the current count at any time
// without waiting for OK.
uint32_t GmItemSplitGetCount(HFrame frame) {
    const auto* split = static_cast<const ItemSplit*>(FrameGetClassInstance(frame, GmItemSplitProc));
    return split ? split->count : 0;
}
