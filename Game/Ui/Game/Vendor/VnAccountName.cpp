// The account name page: one of the account's character names becomes the account's name, after
// the player types it again in a confirmation.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

// Lists the login characters' names together with the current character's, and sends a request to
// set the account name after the player has passed a retyping dialog. Creation gathers and sorts
// the names; each list entry keeps its own copy, which the rest of the code fetches by message.
// The page's flags record an open dialog or an unanswered request, and either one keeps the Set
// button disabled. A reply ends the request: success posts a chat message and closes the page,
// failure opens an error dialog and lets the player try again.
constexpr TextId VN_ACCT_TEXT_EXPLAIN = 58767;
constexpr TextId VN_ACCT_TEXT_SET = 58766;
constexpr TextId VN_ACCT_TEXT_CONFIRM = 58768;
constexpr TextId VN_ACCT_TEXT_DONE = 58769;
constexpr TextId VN_ACCT_TEXT_MARK = 63278;
constexpr TextId VN_ACCT_TEXT_CANCEL = 24;
constexpr uint32_t VN_ACCT_COLOR_ROW = 0xFFF0F0F0;
constexpr uint32_t VN_ACCT_LOGIN_MAX = 64;
// The mark child is created just for the entry that holds the account's present name, so its
// existence doubles as the flag VnAcctNameGetNames tests.
enum : uint32_t {
    VN_ACCT_ENTRY_CHILD_HIGHLIGHT = 0,
    VN_ACCT_ENTRY_CHILD_NAME = 1,
    VN_ACCT_ENTRY_CHILD_MARK = 2,
};
// The receiving entry copies its name into the out pointer, which must have room for
// VN_ACCT_NAME_CHARS characters.
constexpr uint32_t VN_ACCT_ENTRY_MSG_GET_NAME = 88;
// The dialog sends this and the next value as notification ids; VnAcctNotify handles both under
// VN_ACCT_CHILD_CONFIRM.
constexpr uint32_t VN_ACCT_CONFIRMED = 7;
constexpr uint32_t VN_ACCT_CANCELLED = 8;

// Creation parameter of an entry. It is a local of the loop in VnAcctFill, so the entry has to
// copy the name and must not keep the pointer.
struct VnAcctEntryParam {
    bool isAccount;
    const char16_t* name;
};

// ---- Name entry ----

struct VnAcctEntryObj {
    char16_t name[VN_ACCT_NAME_CHARS];
    bool isAccount;
};

// Creation and destruction are handled here and then still passed on to FrameDefProc, while the
// cases that return a value stop the message.
uint32_t VnAcctNameEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame self = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* entry = GmCtlObjNew<VnAcctEntryObj>(hdr, "!*hdr.param");
            const auto* param = static_cast<const VnAcctEntryParam*>(CreateParam(data));
            // Emptied first, so an entry created without a parameter or a name still answers name
            // requests with a valid empty string.
            entry->name[0] = 0;
            entry->isAccount = param && param->isAccount;
            if (param && param->name)
                StrCopy(entry->name, param->name, VN_ACCT_NAME_CHARS);
            FrameSetSiblingLayer(
                FrameCreate(self, 0, VN_ACCT_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr),
                -1);
            const HFrame name =
                FrameCreate(self, 0x20300, VN_ACCT_ENTRY_CHILD_NAME, CtlTextProc, nullptr, nullptr);
            CtlTextSetDecodedText(name, entry->name);
            FrameSendMsg(name, 90, AsData(VN_ACCT_COLOR_ROW), nullptr);
            if (entry->isAccount) {
                const HFrame mark = MakeText(self, 0x20300, VN_ACCT_ENTRY_CHILD_MARK, VN_ACCT_TEXT_MARK);
                FrameSetTextStyle(mark, 2);
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnAcctEntryObj>(hdr);
            break;
        case 86:
        case 87: {
            // 87 switches the entry to its highlighted look and 86 back to the plain one; the text
            // colour and the highlight child change together.
            const bool on = hdr.msgId == 87;
            FrameSendMsg(FrameGetChild(self, VN_ACCT_ENTRY_CHILD_NAME), 90,
                         AsData(on ? VN_COLOR_TEXT : VN_ACCT_COLOR_ROW), nullptr);
            if (const HFrame highlight = FrameGetChild(self, VN_ACCT_ENTRY_CHILD_HIGHLIGHT))
                FrameSendMsg(highlight, 87, AsData(on), nullptr);
            return 0;
        }
        case VN_ACCT_ENTRY_MSG_GET_NAME:
            if (!out)
                AssertFailed("name", __FILE__, __LINE__);
            StrCopy(static_cast<char16_t*>(out), GmCtlObjOf<VnAcctEntryObj>(hdr)->name, VN_ACCT_NAME_CHARS);
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse && mouse->button == 0 && mouse->primary) {
                // Bit 0 of the mouse flags picks the notification: 9 makes the page press its Set
                // button, while 8 has no handling of its own in VnAcctNotify.
                FrameNotify(self, (mouse->flags & 1) ? 9 : 8, nullptr, nullptr);
                return 1;
            }
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            if (const HFrame highlight = FrameGetChild(self, VN_ACCT_ENTRY_CHILD_HIGHLIGHT))
                FrameSendMsg(highlight, 86, data, nullptr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const float w = size->width, h = size->height;
            if (const HFrame highlight = FrameGetChild(self, VN_ACCT_ENTRY_CHILD_HIGHLIGHT))
                FrameSetRect(highlight, {0, 2}, {w, std::max(0.0f, h - 4)});
            // The mark takes its 120 units from the right and the name gets what is left. At width
            // 300 and height 32, right starts at 296, the mark spans 176 to 296, right drops to
            // 174 and the name spans 4 to 174. Without a mark the name runs to 296. The max calls
            // keep sizes from going negative in a very narrow page.
            float right = w - 4;
            if (const HFrame mark = FrameGetChild(self, VN_ACCT_ENTRY_CHILD_MARK)) {
                FrameSetRect(mark, {std::max(0.0f, right - 120), 4}, {120, std::max(0.0f, h - 8)});
                right -= 122;
            }
            if (const HFrame name = FrameGetChild(self, VN_ACCT_ENTRY_CHILD_NAME))
                FrameSetRect(name, {4, 4}, {std::max(0.0f, right - 4), std::max(0.0f, h - 8)});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, 32};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Order callback handed to the list: 1 when a's name sorts after b's, 0 otherwise, so equal names
// count as being in order. It sees just frames, hence the messages to fetch the names.
int32_t VnAcctSortNames(HFrame a, HFrame b) {
    char16_t na[VN_ACCT_NAME_CHARS] = {}, nb[VN_ACCT_NAME_CHARS] = {};
    FrameSendMsg(a, VN_ACCT_ENTRY_MSG_GET_NAME, nullptr, na);
    FrameSendMsg(b, VN_ACCT_ENTRY_MSG_GET_NAME, nullptr, nb);
    return StrCmp(na, nb, -1) > 0 ? 1 : 0;
}

// ---- Confirmation ----

struct VnAcctConfirmObj {
    // The name to be retyped, copied at creation because the parameter points to a local array in
    // VnAcctNotify.
    char16_t name[VN_ACCT_NAME_CHARS];
};

// Compares what is typed with the stored name on each edit and enables OK on a match. It never
// closes itself: it notifies the page of the outcome, and the page destroys it.
uint32_t VnAcctNameConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame self = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefDlgProc;
            break;
        case FRAME_MSG_CREATE: {
            auto* confirm = GmCtlObjNew<VnAcctConfirmObj>(hdr, "!*hdr.param");
            const auto* name = static_cast<const char16_t*>(CreateParam(data));
            StrCopy(confirm->name, name ? name : u"", VN_ACCT_NAME_CHARS);
            const HFrame text =
                FrameCreate(self, 0x300, VN_ACCT_CONFIRM_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
            TArray<char16_t> coded;
            SetCoded(text, TextEncodeToBuffer(&coded, VN_ACCT_TEXT_CONFIRM, TEXT_PARAM_LITERAL1,
                                              confirm->name, TEXT_PARAM_END));
            const HFrame edit =
                FrameCreate(self, 0x300, VN_ACCT_CONFIRM_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
            // Given the same size as the typed buffer and the stored name, so the three agree.
            CtlMsgSend90(edit, VN_ACCT_NAME_CHARS);
            FrameSetFocus(edit);
            MakeButton(self, 0x44300, VN_ACCT_CONFIRM_CHILD_OK, VN_ACCT_TEXT_SET);
            // OK starts disabled because the edit is still empty; the change notification below is
            // what enables it.
            EnableChild(self, VN_ACCT_CONFIRM_CHILD_OK, false);
            MakeButton(self, 0x42300, VN_ACCT_CONFIRM_CHILD_CANCEL, VN_ACCT_TEXT_CANCEL);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnAcctConfirmObj>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Notifications that carry this frame's own id are left to the default handling, so
            // they are not mistaken for a child's.
            if (!notify || notify->childId == self)
                break;
            if (notify->childCode == VN_ACCT_CONFIRM_CHILD_EDIT &&
                notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                char16_t typed[VN_ACCT_NAME_CHARS] = {};
                CtlEditGetText(notify->childId, typed, VN_ACCT_NAME_CHARS);
                // Exactly the name: letter case counts.
                EnableChild(self, VN_ACCT_CONFIRM_CHILD_OK,
                            StrCmp(typed, GmCtlObjOf<VnAcctConfirmObj>(hdr)->name, VN_ACCT_NAME_CHARS) == 0);
                return 0;
            }
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                if (notify->childCode == VN_ACCT_CONFIRM_CHILD_OK) {
                    const HFrame ok = FrameGetChild(self, VN_ACCT_CONFIRM_CHILD_OK);
                    // The enabled state stands for "the typed name matches", so it is tested again
                    // here; a click notification that arrives while OK is disabled confirms
                    // nothing.
                    if (ok && FrameIsEnabled(ok))
                        FrameNotify(self, VN_ACCT_CONFIRMED, nullptr, nullptr);
                } else if (notify->childCode == VN_ACCT_CONFIRM_CHILD_CANCEL) {
                    FrameNotify(self, VN_ACCT_CANCELLED, nullptr, nullptr);
                }
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Positions count from the bottom edge: the buttons sit at 0 and the text at the top.
            // At the measured 300 by 124 the text covers 84 to 124, the edit 44 to 64, Cancel 56
            // to 176 across and OK 180 to 300.
            const float w = size->width, h = size->height, line = 20, button = 24;
            if (const HFrame text = FrameGetChild(self, VN_ACCT_CONFIRM_CHILD_TEXT))
                FrameSetRect(text, {0, h - 2 * line}, {w, 2 * line});
            if (const HFrame edit = FrameGetChild(self, VN_ACCT_CONFIRM_CHILD_EDIT))
                FrameSetRect(edit, {0, h - 4 * line}, {w, line});
            if (const HFrame ok = FrameGetChild(self, VN_ACCT_CONFIRM_CHILD_OK))
                FrameSetRect(ok, {std::max(0.0f, w - 120), 0}, {120, button});
            if (const HFrame cancel = FrameGetChild(self, VN_ACCT_CONFIRM_CHILD_CANCEL))
                FrameSetRect(cancel, {std::max(0.0f, w - 244), 0}, {120, button});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // Four lines of 20 for text, edit and spacing, one spare line and a 24 button row make
            // 124. VnAcctLayout uses 300 and 124 as literals, so change both places together.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {300, 5 * 20 + 24};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Page ----

constexpr uint32_t VN_ACCT_FLAG_CONFIRMING = 1;
// Set from the sending of the request until its reply. VnAcctReply ignores replies while this flag
// is clear.
constexpr uint32_t VN_ACCT_FLAG_ISSUED = 2;

// State of one page, allocated in VnAcctCreate and freed on FRAME_MSG_DESTROY. The sent name is
// kept until the reply because the success message quotes it.
struct VnAcctObj {
    HFrame frame;
    uint32_t flags;
    char16_t sent[VN_ACCT_NAME_CHARS];
};

HFrame VnAcctList(HFrame page) {
    return ListOf(page, VN_ACCT_CHILD_LIST);
}

// The account's name, or none.
bool VnAcctAccountName(char16_t name[VN_ACCT_NAME_CHARS]) {
    // The output is emptied before any test, so a caller that gets false still holds a terminated
    // string. An empty account name counts as none.
    name[0] = 0;
    const CharAcctName* data = CharCliGetAcctNameData();
    if (!data || !data->name || !data->name[0])
        return false;
    StrCopy(name, data->name, VN_ACCT_NAME_CHARS);
    return true;
}

// Reads the name from the selected entry itself, not from the row data, which is gone once
// VnAcctFill returns. With no list, no selection or no entry frame it returns false and leaves the
// name empty.
bool VnAcctSelected(HFrame page, char16_t name[VN_ACCT_NAME_CHARS]) {
    name[0] = 0;
    uint32_t code = 0;
    const HFrame list = VnAcctList(page);
    if (!list || !CtlFrameListGetSelection(list, &code))
        return false;
    const HFrame entry = CtlFrameListGetItemFrameId(list, code);
    if (!entry)
        return false;
    FrameSendMsg(entry, VN_ACCT_ENTRY_MSG_GET_NAME, nullptr, name);
    return true;
}

// Set is enabled when no dialog or request is open, a name is selected and it differs from the
// account's name. With account name Ann, selecting Ann disables it and selecting Ben enables it.
// Call this after a change to the flags or the selection, since nothing else refreshes the button.
void VnAcctUpdateButton(const VnAcctObj* page) {
    char16_t selected[VN_ACCT_NAME_CHARS], account[VN_ACCT_NAME_CHARS];
    const bool has = VnAcctSelected(page->frame, selected);
    const bool named = VnAcctAccountName(account);
    EnableChild(page->frame, VN_ACCT_CHILD_SET,
                !page->flags && has && (!named || StrCmp(selected, account, VN_ACCT_NAME_CHARS) != 0));
}

void VnAcctFill(VnAcctObj* page) {
    const HFrame list = VnAcctList(page->frame);
    char16_t account[VN_ACCT_NAME_CHARS];
    const bool named = VnAcctAccountName(account);
    char16_t current[VN_ACCT_NAME_CHARS] = {};
    // The suffix is stripped so that the name can equal a login record's name; otherwise the
    // current character could be listed twice.
    if (const char16_t* own = CharCliPlayerGetCharName(MissionCliGetPlayerId()))
        ChatStripNameSuffix(current, VN_ACCT_NAME_CHARS, own);
    // The records below point into this array, so it must stay alive until VnAcctNameBuild has
    // copied the names into the rows.
    GcCharacterInfo infos[VN_ACCT_LOGIN_MAX];
    VnAcctLoginRecord records[VN_ACCT_LOGIN_MAX];
    uint32_t count = 0;
    // Stops at the first index the client has no character for, or at 64 characters, which is all
    // the arrays hold.
    while (count < VN_ACCT_LOGIN_MAX && GcGetCharacterByIndex(count, &infos[count])) {
        // Forces a terminator into the last slot, so the string functions cannot run past the
        // field.
        infos[count].name[VN_ACCT_NAME_CHARS - 1] = 0;
        // The deletion value lands in firstField, and VnAcctNameBuild skips records where that is
        // not zero.
        records[count] = {infos[count].deletion, infos[count].name};
        ++count;
    }
    // One more than the login maximum, leaving room for the current character when no record
    // carries its name.
    VnAcctNameRow rows[VN_ACCT_LOGIN_MAX + 1];
    const uint32_t n =
        VnAcctNameBuild(records, count, current, named ? account : nullptr, rows, VN_ACCT_LOGIN_MAX + 1);
    for (uint32_t i = 0; i < n; ++i) {
        VnAcctEntryParam param = {rows[i].isAccount, rows[i].name};
        CtlFrameListAddItem(list, 0, rows[i].code, VnAcctNameEntryProc, &param);
    }
    CtlMsgSend100(list, reinterpret_cast<uintptr_t>(&VnAcctSortNames));
    uint32_t first = 0;
    // An empty list yields no first item, and then nothing is sent to it.
    if (CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &first))
        CtlMsgSend104(list, first);
}

void VnAcctCreate(const FrameMsgHdr& hdr, void* data) {
    // The parameter must be present but is not read further; the names come from client data.
    if (!CreateParam(data))
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnAcctObj>(hdr, "!*hdr.param");
    page->frame = hdr.frameId;
    page->flags = 0;
    page->sent[0] = 0;
    const HFrame self = hdr.frameId;
    MakeText(self, 0x100, VN_ACCT_CHILD_TEXT, VN_ACCT_TEXT_EXPLAIN);
    MakeListView(self, 0x20000, VN_ACCT_CHILD_LIST, 0x18000, nullptr);
    MakeButton(self, 0x40100, VN_ACCT_CHILD_EXIT, VN_TEXT_EXIT);
    MakeButton(self, 0x40100, VN_ACCT_CHILD_SET, VN_ACCT_TEXT_SET);
    // Needs the list created above and the frame stored in page. The button update comes after it
    // because it depends on the selection in the filled list.
    VnAcctFill(page);
    VnAcctUpdateButton(page);
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
}

void VnAcctNotify(VnAcctObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    switch (notify.childCode) {
        case VN_ACCT_CHILD_LIST:
            if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                const auto* entry = static_cast<const CtlFrameListNotify*>(notify.data);
                // 9 is the entry's notification for a mouse press with flag bit 0 set. It goes
                // through a click on the Set button, and just when that is enabled, so both ways
                // of starting share the same checks.
                if (entry && entry->notifyId == 9) {
                    const HFrame set = FrameGetChild(self, VN_ACCT_CHILD_SET);
                    if (set && FrameIsEnabled(set))
                        CtlBtnClick(set);
                }
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_CLEARED ||
                       notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                VnAcctUpdateButton(page);
            }
            break;
        case VN_ACCT_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_ACCT_CHILD_SET: {
            char16_t name[VN_ACCT_NAME_CHARS];
            // VnAcctSelected comes last because it also fills the name for the dialog. Any flag
            // still set refuses the click, so there is never a second dialog or an overlapping
            // request.
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || page->flags || !VnAcctSelected(self, name))
                break;
            page->flags |= VN_ACCT_FLAG_CONFIRMING;
            const HFrame dialog =
                FrameCreate(self, 0x30, VN_ACCT_CHILD_CONFIRM, VnAcctNameConfirmProc, name, nullptr);
            FrameSubclass(dialog, UiCtlDlgProc, 0);
            VnAcctUpdateButton(page);
            break;
        }
        case VN_ACCT_CHILD_CONFIRM:
            if (notify.notifyId == VN_ACCT_CONFIRMED) {
                // The dialog leaves its destruction to the page, on confirm and cancel alike. The
                // flag is cleared with it; left set, it would keep Set disabled for good.
                FrameDestroy(notify.childId);
                page->flags &= ~VN_ACCT_FLAG_CONFIRMING;
                if (page->flags & VN_ACCT_FLAG_ISSUED)
                    break;
                if (!VnAcctSelected(self, page->sent))
                    break;
                // Set before the request goes out, so that the reply is recognised and the button
                // is already disabled while waiting.
                page->flags |= VN_ACCT_FLAG_ISSUED;
                VnAcctUpdateButton(page);
                CharCliSend78(VN_SERVICE_ACCT_NAME_SET, page->sent);
            } else if (notify.notifyId == VN_ACCT_CANCELLED) {
                FrameDestroy(notify.childId);
                page->flags &= ~VN_ACCT_FLAG_CONFIRMING;
                VnAcctUpdateButton(page);
            }
            break;
        default:
            break;
    }
}

// Both vendor messages arrive here, and words[0] names the service they answer. Replies for other
// services, or with no request of this page outstanding, are dropped. UI_MSG_VENDOR_KIND is the
// success case; the other message carries an error code in words[1].
void VnAcctReply(VnAcctObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != VN_SERVICE_ACCT_NAME_SET || !(page->flags & VN_ACCT_FLAG_ISSUED))
        return;
    page->flags &= ~VN_ACCT_FLAG_ISSUED;
    if (msgId == UI_MSG_VENDOR_KIND) {
        TArray<char16_t> coded;
        CommCliAddMessage(
            VN_ACCT_CHAT_TYPE,
            TextEncodeToBuffer(&coded, VN_ACCT_TEXT_DONE, TEXT_PARAM_LITERAL1, page->sent, TEXT_PARAM_END));
        // Closing is the last step: nothing after this notification touches the page's state.
        FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
        return;
    }
    page->sent[0] = 0;
    VnAcctUpdateButton(page);
    // The error dialog has a fixed child code, so one left from an earlier failure is removed
    // before the next is created.
    if (const HFrame old = FrameGetChild(page->frame, VN_ACCT_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_ACCT_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_ACCT_NAME_SET, words[1])), false,
                        false);
}

// Positions count from the bottom edge. At 360 by 360 the text covers 340 to 360, the buttons 0 to
// 24 and the list 28 to 320, one line below the text. The dialog is centred at 30, 118. Children
// that do not exist, such as the dialog most of the time, are skipped.
void VnAcctLayout(HFrame frame, float width, float height) {
    const float line = 20, button = 24;
    if (const HFrame text = FrameGetChild(frame, VN_ACCT_CHILD_TEXT))
        FrameSetRect(text, {0, height - line}, {width, line});
    if (const HFrame exit = FrameGetChild(frame, VN_ACCT_CHILD_EXIT))
        FrameSetRect(exit, {std::max(0.0f, width - 100), 0}, {100, button});
    if (const HFrame set = FrameGetChild(frame, VN_ACCT_CHILD_SET))
        FrameSetRect(set, {std::max(0.0f, width - 204), 0}, {100, button});
    if (const HFrame list = VnAcctList(frame))
        FrameSetRect(list, {0, button + 4}, {width, std::max(0.0f, height - 2 * line - button - 4)});
    if (const HFrame confirm = FrameGetChild(frame, VN_ACCT_CHILD_CONFIRM))
        FrameSetRect(confirm, {std::max(0.0f, (width - 300) / 2), std::max(0.0f, (height - 124) / 2)},
                     {300, 124});
}

}  // namespace

// Builds the sorted rows and returns their number. A row's code is the record's index before
// sorting, and the current character gets count, so codes stay unique. Take Cid, a record with
// firstField set, and Ben, with Dan as current: the rows are Ben with code 2, Cid with 0 and Dan
// with 3. Records that share a name each get a row.
uint32_t VnAcctNameBuild(const VnAcctLoginRecord* records, uint32_t count, const char16_t* current,
                         const char16_t* account, VnAcctNameRow* rows, uint32_t max) {
    uint32_t n = 0;
    bool found = false;
    auto add = [&](uint32_t code, const char16_t* name) {
        // Rows beyond max are dropped silently, so the caller has to provide count + 1 rows to be
        // sure of keeping the current character.
        if (n >= max)
            return;
        VnAcctNameRow& row = rows[n++];
        row.code = code;
        StrCopy(row.name, name, VN_ACCT_NAME_CHARS);
        row.isAccount = account && StrCmp(account, row.name, VN_ACCT_NAME_CHARS) == 0;
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].firstField || !records[i].name || !records[i].name[0])
            continue;
        add(i, records[i].name);
        found = found || (current && StrCmp(records[i].name, current, VN_ACCT_NAME_CHARS) == 0);
    }
    // Without a current character (none known) the login names are all there is.
    if (!found && current && current[0])
        add(count, current);
    // Sorting comes after the codes are assigned; a code therefore says nothing about a row's
    // position.
    std::stable_sort(rows, rows + n, [](const VnAcctNameRow& a, const VnAcctNameRow& b) {
        return StrCmp(a.name, b.name, VN_ACCT_NAME_CHARS) < 0;
    });
    return n;
}

// Copies up to max names in list order. The marked output gets the position of the entry carrying
// the account mark, or -1 when none of the visited entries has it.
uint32_t VnAcctNameGetNames(HFrame page, char16_t (*names)[VN_ACCT_NAME_CHARS], uint32_t max,
                            int32_t* marked) {
    *marked = -1;
    const HFrame list = VnAcctList(page);
    uint32_t count = 0, code = 0;
    // The code variable is the cursor: each call stores the code of the entry it finds, and the
    // next call continues after that code.
    for (HFrame entry = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code);
         entry && count < max; entry = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code)) {
        FrameSendMsg(entry, VN_ACCT_ENTRY_MSG_GET_NAME, nullptr, names[count]);
        if (FrameGetChild(entry, VN_ACCT_ENTRY_CHILD_MARK))
            *marked = int32_t(count);
        ++count;
    }
    return count;
}

bool VnAcctNameGetSelected(HFrame page, char16_t name[VN_ACCT_NAME_CHARS]) {
    return VnAcctSelected(page, name);
}

uint32_t VnAcctNameSetPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnAcctCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnAcctObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnAcctReply(GmCtlObjOf<VnAcctObj>(hdr), hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            // The page's own notifications, such as the close request, carry its own id and go to
            // the default handling.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnAcctNotify(GmCtlObjOf<VnAcctObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnAcctLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The page asks for at least 360 in width and takes more if offered; the height is
            // fixed.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 360.0f), 360};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
