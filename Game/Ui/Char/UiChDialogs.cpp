// The select screen's delete and rename dialogs and the typed-name confirmation they share.
#include "Game/Ui/Char/UiChDialogs.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiNameCreator.h"
#include "Net/Const/GmText.h"

#include <cstring>

namespace UiChDialogsDetail {

// Runs three modal-style forms that a parent opens with UiChDialogCreate: one deletes a character,
// two rename one. Each form copies the character's name on creation, gates its OK button on what
// is typed, and reports to its parent by a done or cancel notification before destroying itself.
// Deletion leaves the real work to the parent, while the renames send the request themselves,
// disable their frame and wait for an event that matches the request. The layout code places
// children from the top edge down with y growing upwards, and the measuring code adds up the same
// lines and gaps, so the two have to change together.
constexpr uint32_t CHILD_STYLE = 0x300;
constexpr uint32_t EDIT_STYLE = 0x2C300;
constexpr uint32_t TEXT_STYLE_DIALOG = 8;
constexpr uint32_t TEXT_DELETE_PROMPT = 469;
constexpr uint32_t TEXT_DELETE = 448;
constexpr uint32_t TEXT_CANCEL_DELETE = 24;
constexpr uint32_t TEXT_CANCEL = 444;
constexpr uint32_t TEXT_RENAME = 445;
constexpr uint32_t TEXT_FORCED_PROMPT = 446;
constexpr uint32_t TEXT_OLD_PROMPT = 87531;
constexpr uint32_t TEXT_NEW_PROMPT = 87532;
constexpr uint32_t TEXT_CONFIRM = 87755;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t CONFIRM_STYLE = 0x254000;
constexpr int32_t CONFIRM_LAYER = 1;
// Positions in s_imageList that the paid rename shows beside the typed old name.
constexpr uint32_t IMAGE_MATCH = 1;
constexpr uint32_t IMAGE_NO_MATCH = 3;
// A rename reply with this code ends the wait without an error box, so the player can go on
// editing.
constexpr uint32_t ERROR_CANCELLED = 1;
constexpr float DELETE_MEASURE_WIDTH = 300;
constexpr float DELETE_MIN_WIDTH = 240;
constexpr float DELETE_BUTTON_WIDTH = 120;
constexpr float RENAME_MAX_WIDTH = 450;
constexpr float RENAME_BUTTON_WIDTH = 100;
constexpr float RENAME_EDIT_WIDTH = 250;
constexpr float ICON_SIZE = 32;
constexpr uint32_t CTL_IMAGE_LIST_MSG_SET = 89;
constexpr uint32_t NAME_CHARS = UI_CH_NAME_CHARS;

// One image list is shared by the open dialogs that need it. The count below decides when it is
// created and closed, so go through AcquireImages and ReleaseImages and leave both variables alone
// elsewhere.
HFrameImageList s_imageList;
uint32_t s_imageListUsers;

// The create parameter is the address of a name pointer, not the name itself, hence the double
// indirection. That pointer is a local of UiChDialogCreate, so it can only be read while the frame
// is being created.
const char16_t* CreateName(void* createParam) {
    if (!createParam)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    return *static_cast<const char16_t* const*>(createParam);
}

HFrame Text(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded) {
    return FrameCreate(parent, style, code, CtlTextProc, const_cast<char16_t*>(coded), nullptr);
}

HFrame Button(HFrame parent, uint32_t style, uint32_t code, uint32_t text) {
    TArray<char16_t> coded;
    return FrameCreate(parent, style, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, text)), nullptr);
}

// A parent may already have destroyed the dialog while handling its notification, so the handle is
// checked before FrameDestroy. This makes it fine to call straight after FrameNotify, or on a
// child that is not there.
void DestroyLater(HFrame frame) {
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

// The height of 10000 stands for no limit, so that only the width constrains the content. A
// missing frame measures as zero and takes no room in sums.
Vec2 Measure(HFrame frame, float width) {
    return frame ? FrameMeasure(frame, {width, 10000}) : Vec2{0, 0};
}

float Max(float a, float b) {
    return a > b ? a : b;
}

// Lines from the top down with a font height between them, two buttons side by side at the bottom.
struct Lines {
    // The width limits each line, and top is the y of the next line's upper edge, starting at the
    // dialog's height and falling with each Put.
    float width;
    float top;
    float fontHeight;
    // Lowers top by the frame's height, places the frame with its bottom there, then leaves one
    // font height free. With top 200, font height 12 and a frame 20 high, the frame sits at y 180
    // and top becomes 168. A missing frame uses up neither height nor gap.
    void Put(HFrame frame, float minWidth = 0) {
        if (!frame)
            return;
        Vec2 size = Measure(frame, width);
        size.x = Max(size.x, minWidth);
        // The available width wins over the minimum: a minimum of 250 in a dialog 200 wide gives
        // 200.
        if (size.x > width)
            size.x = width;
        top -= size.y;
        FrameSetRect(frame, {0, top}, size);
        top -= fontHeight;
    }
};

// Both buttons stand on the bottom edge with 8 units between them, 4 on either side of the middle.
// In a width of 400 with two buttons 120 wide, the left one covers 76 to 196 and the right one 204
// to 324.
void PlaceButtons(HFrame left, HFrame right, float width, float minWidth) {
    const Vec2 a = Measure(left, width / 2), b = Measure(right, width / 2);
    const Vec2 sa = {Max(a.x, minWidth), a.y}, sb = {Max(b.x, minWidth), b.y};
    FrameSetRect(left, {width / 2 - sa.x - 4, 0}, sa);
    FrameSetRect(right, {width / 2 + 4, 0}, sb);
}

}  // namespace UiChDialogsDetail

// Only the typed text is normalised, on a copy because the input is const, so the name passed in
// has to be in normalised form already. A null typed text counts as empty.
bool UiConfirmNameMatches(const char16_t* typed, const char16_t* name) {
    using UiChDialogsDetail::NAME_CHARS;
    char16_t normalised[64] = {};
    StrCopy(normalised, typed ? typed : u"", 64);
    GmNameNormalize(normalised);
    // Comparing one character past NAME_CHARS brings in the terminator, so text that runs on after
    // a full-length name does not match.
    return StrCmp(normalised, name, NAME_CHARS + 1) == 0;
}

// Works on any dialog whose children use the UI_CH_DELETE_CHILD codes. The edit reports a change
// of text with the same notify id as a button click, so the child code alone tells them apart.
void UiConfirmNameNotify(HFrame dialog, const FrameNotifyData& notify, const char16_t* name) {
    using namespace UiChDialogsDetail;
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (notify.childCode) {
        case UI_CH_DELETE_CHILD_EDIT: {
            const HFrame edit = FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT);
            const uint32_t length = CtlEditGetTextLength(edit);
            TArray<char16_t> typed;
            // The extra element holds the terminator, so an empty edit still gives a valid
            // one-element buffer.
            typed.SetCount(length + 1);
            CtlEditGetText(edit, typed.Ptr(), length + 1);
            // OK follows the text on every change and goes off again as soon as the name stops
            // matching.
            FrameEnable(FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK),
                        UiConfirmNameMatches(typed.Ptr(), name));
            break;
        }
        case UI_CH_DELETE_CHILD_OK:
            // The name handed to the parent may be the dialog's own member, so the notification
            // has to come before the destruction. The parent must not keep the pointer.
            FrameNotify(dialog, UI_CH_DIALOG_NOTIFY_DONE, const_cast<char16_t*>(name), nullptr);
            DestroyLater(dialog);
            break;
        case UI_CH_DELETE_CHILD_CANCEL:
            FrameNotify(dialog, UI_CH_DIALOG_NOTIFY_CANCEL, nullptr, nullptr);
            DestroyLater(dialog);
            break;
        default:
            break;
    }
}

// Asks for a size from fixed widths, whatever width is offered. The height mirrors the delete
// dialog's OnSize: with text 40, edit 20, buttons 24 and font 12 it gives 108, and laying out from
// 108 puts the text at 68, the edit at 36 and the button tops at 24, exactly used up.
void UiConfirmNameMeasure(HFrame dialog, const FrameMeasureMsg& measure) {
    using namespace UiChDialogsDetail;
    const Vec2 text = Measure(FrameGetChild(dialog, UI_CH_DELETE_CHILD_TEXT), DELETE_MEASURE_WIDTH);
    const Vec2 edit = Measure(FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT), DELETE_MEASURE_WIDTH);
    const Vec2 ok = Measure(FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK), DELETE_BUTTON_WIDTH);
    const Vec2 cancel = Measure(FrameGetChild(dialog, UI_CH_DELETE_CHILD_CANCEL), DELETE_BUTTON_WIDTH);
    const float font = FrameGetFontHeight(dialog);
    if (measure.result)
        *measure.result = {Max(Max(text.x, edit.x), DELETE_MIN_WIDTH),
                           text.y + font + edit.y + font + Max(ok.y, cancel.y)};
}

// Passes the address of a local pointer, so proc has to copy the name during creation. The focus
// message goes last, once the dialog has its children and its subclass.
HFrame UiChDialogCreate(HFrame parent, uint32_t childCode, FrameProc proc, const char16_t* name) {
    const char16_t* param = name;
    const HFrame dialog = FrameCreate(parent, 0x30, childCode, proc, &param, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, UI_CH_DIALOG_MSG_FOCUS_ENTRY, nullptr, nullptr);
    return dialog;
}

// ---- Delete ----

namespace UiChDialogsDetail {

// Asks the player to type the character's name before Delete becomes available. The checks and
// notifications live in the shared UiConfirmName functions, and this class only supplies the
// children, the name and the layout.
class CUiChDelete : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        StrCopy(m_name, CreateName(createParam), NAME_CHARS + 1);
        TArray<char16_t> coded;
        Text(m_frameId, CHILD_STYLE, UI_CH_DELETE_CHILD_TEXT,
             TextEncodeToBuffer(&coded, TEXT_DELETE_PROMPT, TEXT_PARAM_LITERAL1, m_name, TEXT_PARAM_END));
        const HFrame edit =
            FrameCreate(m_frameId, EDIT_STYLE, UI_CH_DELETE_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        const HFrame ok = Button(m_frameId, 0x44300, UI_CH_DELETE_CHILD_OK, TEXT_DELETE);
        // The edit starts empty and no change has been reported yet, so the button has to be
        // turned off by hand here.
        FrameEnable(ok, false);
        Button(m_frameId, 0x42300, UI_CH_DELETE_CHILD_CANCEL, TEXT_CANCEL_DELETE);
        FrameSetTextStyle(m_frameId, TEXT_STYLE_DIALOG);
        FrameSetFocus(edit);
    }
    void FocusEntry() { FrameSetFocus(FrameGetChild(m_frameId, UI_CH_DELETE_CHILD_EDIT)); }
    void OnNotify(void* data) override {
        UiConfirmNameNotify(m_frameId, *static_cast<const FrameNotifyData*>(data), m_name);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // There is nothing sensible to place in an empty frame, and a zero width would give the
        // buttons negative positions.
        if (size->width <= 0 || size->height <= 0)
            return;
        Lines lines = {size->width, size->height, FrameGetFontHeight(m_frameId)};
        lines.Put(FrameGetChild(m_frameId, UI_CH_DELETE_CHILD_TEXT));
        lines.Put(FrameGetChild(m_frameId, UI_CH_DELETE_CHILD_EDIT));
        PlaceButtons(FrameGetChild(m_frameId, UI_CH_DELETE_CHILD_CANCEL),
                     FrameGetChild(m_frameId, UI_CH_DELETE_CHILD_OK), size->width, DELETE_BUTTON_WIDTH);
    }
    void OnMeasure(void* data) override {
        UiConfirmNameMeasure(m_frameId, *static_cast<const FrameMeasureMsg*>(data));
    }

private:
    char16_t m_name[NAME_CHARS + 1] = {};
};

// ---- Renames ----

struct RenameResult {
    uint32_t error;
    char16_t newName[NAME_CHARS + 1];
    char16_t oldName[NAME_CHARS + 1];
};

// The payload follows the EvtPosted header: a 4-byte error, the new name, then the old name, each
// NAME_CHARS two-byte units without a guaranteed terminator. The event id is set even when false
// is returned, but the result is filled only if the payload is long enough.
bool ReadRenameResult(const void* message, uint32_t* eventId, RenameResult* result) {
    // Copying with memcpy avoids relying on the alignment of the message buffer.
    EvtPosted posted;
    memcpy(&posted, message, sizeof(posted));
    *eventId = posted.postedId;
    const auto* bytes = static_cast<const uint8_t*>(message) + sizeof(EvtPosted);
    if (posted.bytes < 4 + 4 * NAME_CHARS)
        return false;
    *result = {};
    memcpy(&result->error, bytes, 4);
    memcpy(result->newName, bytes + 4, 2 * NAME_CHARS);
    memcpy(result->oldName, bytes + 4 + 2 * NAME_CHARS, 2 * NAME_CHARS);
    return true;
}

// Holds the request and reply cycle common to both renames. A derived OnCreate calls Begin first,
// sets m_entryCode to its new-name child, creates its children and ends with UpdateButtons, which
// reads all of these.
class CUiChRenameBase : public CCtlInstance {
public:
    // Undoes the registration made in Begin. ReleaseImages does nothing for a dialog that never
    // acquired the list.
    void OnDestroy() override {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
        ReleaseImages();
    }
    // Send and OnEvent only switch the frame itself; the buttons and the name entry follow from
    // here.
    void OnEnable(void*) override { UpdateButtons(); }
    // Takes a reply only if the event id, the old name and the new name all fit this dialog's
    // request, so an answer to another rename leaves it untouched. The entered name can be
    // compared because the entry is disabled while the request is pending.
    void OnEvent(void* data) override {
        uint32_t eventId = 0;
        RenameResult result;
        if (!ReadRenameResult(data, &eventId, &result) || eventId != m_eventId)
            return;
        char16_t entered[NAME_CHARS + 1] = {};
        EnteredName(entered);
        if (StrCmp(result.oldName, m_oldName, NAME_CHARS) != 0 ||
            StrCmp(result.newName, entered, NAME_CHARS) != 0)
            return;
        // The wait ends before the error is looked at, so success, failure and cancellation all
        // leave a usable frame behind.
        DestroyLater(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_WAIT));
        FrameEnable(m_frameId, true);
        if (result.error == 0) {
            UiChSelectRename rename = {};
            StrCopy(rename.oldName, m_oldName, NAME_CHARS);
            StrCopy(rename.newName, entered, NAME_CHARS);
            // The parent's handler may destroy this frame and the object with it, so the handle is
            // kept in a local and no member is read after the notification.
            const HFrame self = m_frameId;
            FrameNotify(self, UI_CH_DIALOG_NOTIFY_DONE, &rename, nullptr);
            DestroyLater(self);
        } else if (result.error != ERROR_CANCELLED) {
            // The error box names the new name from the reply, and the dialog stays open for
            // another try.
            UiErrorRecord record = {};
            record.code = result.error;
            StrCopy(record.name, result.newName, UI_ERROR_NAME_CHARS);
            UiErrorShow(m_frameId, UI_CH_RENAME_CHILD_ERROR, eventId, &record);
        }
    }

protected:
    // Has to run before the derived class builds its prompts, since they and the button check use
    // m_oldName. The event registration here is paired with the one removed in OnDestroy.
    void Begin(void* createParam, uint32_t eventId) {
        StrCopy(m_oldName, CreateName(createParam), NAME_CHARS + 1);
        m_eventId = eventId;
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
        Button(m_frameId, 0x442300, UI_CH_RENAME_CHILD_CANCEL, TEXT_CANCEL);
        Button(m_frameId, 0x444300, UI_CH_RENAME_CHILD_OK, TEXT_RENAME);
    }
    HFrame Entry() const { return FrameGetChild(m_frameId, m_entryCode); }
    // The buffer size travels in the message's pointer argument and the text comes back through
    // the output pointer. The buffer must hold NAME_CHARS + 1 characters; callers zero it first,
    // so an unanswered message reads as an empty name.
    void EnteredName(char16_t* name) const {
        FrameSendMsg(Entry(), UI_NAME_CREATOR_MSG_GET_TEXT,
                     reinterpret_cast<void*>(uintptr_t(NAME_CHARS + 1)), name);
    }
    // Extra condition for OK, evaluated on each UpdateButtons. An override may also refresh what
    // it shows, as the paid rename does.
    virtual bool TypedNameMatches() { return true; }

public:
    // The focus goes to the edit inside the name creator, as the creator is only its container.
    virtual void FocusEntry() {
        if (const HFrame entry = Entry())
            FrameSetFocus(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT));
    }

protected:
    // OK needs an enabled dialog, a name the creator accepts, a name different from the old one
    // and a passing TypedNameMatches. Call it after anything that changes one of these.
    void UpdateButtons() {
        const bool enabled = FrameIsEnabled(m_frameId);
        FrameEnable(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL), enabled);
        // Starts at zero so that OK stays off if the entry does not answer.
        uint32_t accepted = 0;
        FrameSendMsg(Entry(), UI_NAME_CREATOR_MSG_VALID, nullptr, &accepted);
        char16_t entered[NAME_CHARS + 1] = {};
        EnteredName(entered);
        // Called outside the condition below on purpose: within the && chain it would be skipped
        // whenever an earlier part fails, and the match icon and text would go stale.
        const bool matches = TypedNameMatches();
        FrameEnable(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_OK),
                    enabled && accepted && StrCmp(entered, m_oldName, NAME_CHARS) != 0 && matches);
        FrameEnable(Entry(), enabled);
    }
    // Reads the name, locks the dialog against a second request, puts up the wait child and only
    // then sends. OnEvent takes down the wait child and unlocks the dialog.
    void Send(bool paid) {
        char16_t entered[NAME_CHARS + 1] = {};
        EnteredName(entered);
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, UI_CH_RENAME_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        if (paid)
            GcCharacterPaidRename(m_oldName, entered);
        else
            GcCharacterRename(m_oldName, entered);
    }
    // True means the dialog has notified its parent and is being destroyed, so the caller has to
    // return at once without touching members.
    bool Cancelled(const FrameNotifyData& notify) {
        if (notify.childCode != UI_CH_RENAME_CHILD_CANCEL || notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        const HFrame self = m_frameId;
        FrameNotify(self, UI_CH_DIALOG_NOTIFY_CANCEL, nullptr, nullptr);
        DestroyLater(self);
        return true;
    }
    void AcquireImages() {
        // The old count is tested, so only the step from 0 to 1 creates the list and later dialogs
        // share it.
        if (!s_imageListUsers++)
            s_imageList =
                FrameImageListCreateFromArt(0, 7, 26, {32, 32}, {64, 64}, UiCtlArt::CPath(157942), 4);
        m_holdsImages = true;
    }
    // The flag lets each dialog give up its share once, however often this is called.
    void ReleaseImages() {
        if (!m_holdsImages)
            return;
        m_holdsImages = false;
        // The last user closes the list. Clearing the handle keeps TypedNameMatches from sending a
        // closed list to an icon.
        if (!--s_imageListUsers && s_imageList) {
            FrameImageListClose(s_imageList);
            s_imageList = nullptr;
        }
    }
    void PlaceButtons(float width) {
        UiChDialogsDetail::PlaceButtons(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL),
                                        FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_OK), width,
                                        RENAME_BUTTON_WIDTH);
    }
    float ButtonHeight() const {
        return Max(Measure(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL), RENAME_BUTTON_WIDTH).y,
                   Measure(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_OK), RENAME_BUTTON_WIDTH).y);
    }

    char16_t m_oldName[NAME_CHARS + 1] = {};
    uint32_t m_eventId = 0;
    // Child code of the name creator holding the new name, which differs between the two renames.
    // Entry looks the child up by it each time.
    uint32_t m_entryCode = UI_CH_RENAME_CHILD_ENTRY;
    bool m_holdsImages = false;
};

// The rename without payment: a prompt, one name creator and no retyping of the old name. OK sends
// the request directly.
class CUiChRename : public CUiChRenameBase {
public:
    void OnCreate(void* createParam) override {
        Begin(createParam, GC_EVT_CHARACTER_RENAME);
        m_entryCode = UI_CH_RENAME_CHILD_ENTRY;
        const HFrame entry = FrameCreate(m_frameId, CHILD_STYLE, UI_CH_RENAME_CHILD_ENTRY, UiNameCreatorProc,
                                         reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_CHAR_NAME)), nullptr);
        TArray<char16_t> coded;
        Text(m_frameId, CHILD_STYLE, 5,
             TextEncodeToBuffer(&coded, TEXT_FORCED_PROMPT, TEXT_PARAM_LITERAL1, m_oldName, TEXT_PARAM_END));
        FrameSetFocus(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT));
        // Sets the first state of OK, since no change has been reported by the entry yet.
        UpdateButtons();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (Cancelled(notify))
            return;
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The entry's click notification means its text changed, so OK is checked again.
        if (notify.childCode == UI_CH_RENAME_CHILD_OK)
            Send(false);
        else if (notify.childCode == UI_CH_RENAME_CHILD_ENTRY)
            UpdateButtons();
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (size->width <= 0 || size->height <= 0)
            return;
        Lines lines = {size->width, size->height, FrameGetFontHeight(m_frameId)};
        lines.Put(FrameGetChild(m_frameId, 5));
        lines.Put(Entry());
        PlaceButtons(size->width);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMeasureMsg*>(data);
        // Takes the offered width up to 450: an offer of 600 gives 450, an offer of 300 stays 300.
        const float width = measure->width < RENAME_MAX_WIDTH ? measure->width : RENAME_MAX_WIDTH;
        const float font = FrameGetFontHeight(m_frameId);
        // Counts a font height after each of the two lines, the last one too, because Lines.Put
        // leaves that gap above the buttons.
        const float height = Measure(FrameGetChild(m_frameId, 5), width).y + font +
                             Measure(Entry(), width).y + font + ButtonHeight();
        if (measure->result)
            *measure->result = {width, height};
    }
};

// The confirmation takes its shade along whichever way it closes.
uint32_t ConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The shade is a sibling of the box under the rename dialog, so destroying the box would
    // otherwise leave it covering the dialog. If the dialog itself is being destroyed, its
    // children are left to that destruction.
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        const HFrame parent = FrameGetParent(hdr.frameId);
        if (const HFrame shade = parent && !FrameIsDestroying(parent)
                                     ? FrameGetChild(parent, UI_CH_RENAME_CHILD_CONFIRM_SHADE)
                                     : 0)
            FrameDestroy(shade);
    }
    return FrameDefProc(hdr, data, out);
}

// The paid rename takes three steps: the old name typed out, a valid new name, and a Yes in a
// separate confirmation. Only that last answer sends the request.
class CUiChNameChange : public CUiChRenameBase {
public:
    void OnCreate(void* createParam) override {
        Begin(createParam, GC_EVT_CHARACTER_PAID_RENAME);
        m_entryCode = UI_CH_RENAME_CHILD_NEW_NAME;
        // The list has to exist before UpdateButtons below, which shows the first match image from
        // it.
        AcquireImages();
        const HFrame edit =
            FrameCreate(m_frameId, EDIT_STYLE, UI_CH_RENAME_CHILD_OLD_NAME, UiCtlEditProc, nullptr, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, UI_CH_RENAME_CHILD_NEW_NAME, UiNameCreatorProc,
                    reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_CHAR_NAME)), nullptr);
        TArray<char16_t> coded;
        Text(m_frameId, CHILD_STYLE, 7, TextEncodeIdToBuffer(&coded, TEXT_OLD_PROMPT));
        Text(m_frameId, CHILD_STYLE, 8, TextEncodeIdToBuffer(&coded, TEXT_NEW_PROMPT));
        FrameCreate(m_frameId, CHILD_STYLE, UI_CH_RENAME_CHILD_CHECK_ICON, CtlImageListProc, nullptr,
                    nullptr);
        // Created without text; UpdateButtons fills it at the end through TypedNameMatches.
        Text(m_frameId, 0x20300, UI_CH_RENAME_CHILD_CHECK_TEXT, nullptr);
        FrameSetFocus(edit);
        UpdateButtons();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (Cancelled(notify))
            return;
        switch (notify.childCode) {
            case UI_CH_RENAME_CHILD_OK:
                // A second click while the box is open is ignored, so there is at most one
                // confirmation and one shade.
                if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED &&
                    !FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CONFIRM))
                    OpenConfirm();
                break;
            case UI_CH_RENAME_CHILD_CONFIRM:
                if (notify.notifyId == UI_CH_RENAME_NOTIFY_CONFIRMED)
                    Send(true);
                break;
            // Either name can change whether OK is allowed, so both lead to the same check.
            case UI_CH_RENAME_CHILD_OLD_NAME:
            case UI_CH_RENAME_CHILD_NEW_NAME:
                if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    UpdateButtons();
                break;
            default:
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (size->width <= 0 || size->height <= 0)
            return;
        Lines lines = {size->width, size->height, FrameGetFontHeight(m_frameId)};
        lines.Put(FrameGetChild(m_frameId, 7));
        lines.Put(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_OLD_NAME), RENAME_EDIT_WIDTH);
        const HFrame text = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CHECK_TEXT);
        // This row holds two frames side by side, which Lines.Put cannot place, so top is moved by
        // hand. With top 100, font 12 and text 16 high, the row is 32 high: the icon sits at 68,
        // the text at 76 to 92, centred on it, and the next line starts from 56.
        const Vec2 textSize = Measure(text, size->width - ICON_SIZE);
        const float row = Max(ICON_SIZE, textSize.y);
        lines.top -= row;
        FrameSetRect(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CHECK_ICON), {0, lines.top},
                     {ICON_SIZE, ICON_SIZE});
        FrameSetRect(text, {ICON_SIZE, lines.top + 8}, textSize);
        lines.top -= lines.fontHeight;
        lines.Put(FrameGetChild(m_frameId, 8));
        lines.Put(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_NEW_NAME));
        PlaceButtons(size->width);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMeasureMsg*>(data);
        const float width = measure->width < RENAME_MAX_WIDTH ? measure->width : RENAME_MAX_WIDTH;
        const float font = FrameGetFontHeight(m_frameId);
        float height = 0;
        // The four plain lines each count their height and a font height; the icon row is added
        // separately because it is never lower than the icon.
        for (uint32_t code :
             {7u, uint32_t(UI_CH_RENAME_CHILD_OLD_NAME), 8u, uint32_t(UI_CH_RENAME_CHILD_NEW_NAME)})
            height += Measure(FrameGetChild(m_frameId, code), width).y + font;
        height +=
            Max(ICON_SIZE, Measure(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CHECK_TEXT), width).y) + font;
        if (measure->result)
            *measure->result = {width, height + ButtonHeight()};
    }

    // Entry starts with the old name, the first field from the top, rather than the name creator.
    void FocusEntry() override { FrameSetFocus(FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_OLD_NAME)); }

protected:
    // Besides giving the answer, it sets the icon and the text beside it, so both change together
    // with the state of OK.
    bool TypedNameMatches() override {
        const HFrame edit = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_OLD_NAME);
        const uint32_t length = CtlEditGetTextLength(edit);
        TArray<char16_t> typed;
        typed.SetCount(length + 1);
        CtlEditGetText(edit, typed.Ptr(), length + 1);
        const bool matches = UiConfirmNameMatches(typed.Ptr(), m_oldName);
        CtlImageListImage image = {s_imageList, matches ? IMAGE_MATCH : IMAGE_NO_MATCH};
        const HFrame icon = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CHECK_ICON);
        if (icon && s_imageList)
            FrameSendMsg(icon, CTL_IMAGE_LIST_MSG_SET, &image, nullptr);
        TArray<char16_t> coded;
        CtlTextSetCodedText(
            FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CHECK_TEXT),
            TextEncodeIdToBuffer(&coded, matches ? UI_CH_RENAME_TEXT_MATCH : UI_CH_RENAME_TEXT_NO_MATCH));
        return matches;
    }

private:
    // The confirmation stands apart as a dialog of its own: the rename dialog behind it is shaded
    // while it is open (in the dialog's own colour the two read as one panel). Both lie in the
    // layer above the dialog's other children: in theirs the shade would lie under the parts of
    // the name entry (its rule rows, its count), which are drawn a level deeper than the shade.
    void OpenConfirm() {
        // One buffer serves three texts in turn, so each encoded pointer has to be used before the
        // next encoding overwrites it.
        TArray<char16_t> coded;
        const HFrame shade = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, UI_CH_RENAME_CHILD_CONFIRM_SHADE,
                                         UiCtlDlgBackdropProc, nullptr, nullptr);
        FrameSetSiblingLayer(shade, CONFIRM_LAYER);
        const HFrame box =
            FrameCreate(m_frameId, CONFIRM_STYLE, UI_CH_RENAME_CHILD_CONFIRM, UiCtlDlgMsgProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CONFIRM)), nullptr);
        FrameSetSiblingLayer(box, CONFIRM_LAYER);
        FrameSubclass(box, UiCtlDlgProc, 0);
        // Added to the box so that its shade is removed on Yes, No or any other way of closing,
        // without the dialog having to track it.
        FrameSubclass(box, ConfirmProc, 0);
        FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_YES)), nullptr);
        FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_NO)), nullptr);
    }
};

}  // namespace UiChDialogsDetail

uint32_t UiChDeleteProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefDlgProc;
        return 0;
    }
    // The focus message is handled only once an instance is stored in the frame; before that it
    // falls through to the general dispatch, since there is no object to call.
    if (hdr.msgId == UI_CH_DIALOG_MSG_FOCUS_ENTRY && hdr.param && *hdr.param) {
        UiCtlInstanceGet<UiChDialogsDetail::CUiChDelete>(hdr)->FocusEntry();
        return 0;
    }
    return UiCtlInstance<UiChDialogsDetail::CUiChDelete>(hdr, data, out);
}

uint32_t UiChRenameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefDlgProc;
        return 0;
    }
    // The same guard as in the delete dialog. The base class's FocusEntry then finds the edit
    // through m_entryCode.
    if (hdr.msgId == UI_CH_DIALOG_MSG_FOCUS_ENTRY && hdr.param && *hdr.param) {
        UiCtlInstanceGet<UiChDialogsDetail::CUiChRename>(hdr)->FocusEntry();
        return 0;
    }
    return UiCtlInstance<UiChDialogsDetail::CUiChRename>(hdr, data, out);
}

uint32_t UiChNameChangeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefDlgProc;
        return 0;
    }
    // Here the override of FocusEntry runs, so opening this dialog puts the cursor in the old-name
    // edit.
    if (hdr.msgId == UI_CH_DIALOG_MSG_FOCUS_ENTRY && hdr.param && *hdr.param) {
        UiCtlInstanceGet<UiChDialogsDetail::CUiChNameChange>(hdr)->FocusEntry();
        return 0;
    }
    return UiCtlInstance<UiChDialogsDetail::CUiChNameChange>(hdr, data, out);
}
