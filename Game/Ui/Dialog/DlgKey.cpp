// The key bindings page: actions in name order, the keys bound to the chosen one, a field that
// captures the next key pressed, and buttons that assign, remove, reset and undo. Every change is
// stored at once; the key preferences hand the table on to the frame system's remapping.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"

#include <algorithm>
#include <cstring>

namespace DlgKeyImpl {

// These codes are used to create the children, to find them again in OnSize and the helpers, and
// to tell in OnNotify which child sent a notification.
enum : uint32_t {
    CHILD_HEADER = 0,
    CHILD_ACTIONS_LABEL = 1,
    CHILD_ACTIONS = 2,
    CHILD_DESCRIPTION = 3,
    CHILD_KEYS_LABEL = 4,
    CHILD_KEYS = 5,
    CHILD_CAPTURE_LABEL = 6,
    CHILD_BINDING = 7,
    CHILD_CAPTURE = 8,
    BTN_ASSIGN = 9,
    BTN_REMOVE = 10,
    BTN_RESET = 11,
    BTN_UNDO = 12,
};
// Sent by the capture field to the dialog, with the key itself in the data pointer, or NO_KEY once
// the field has been cleared.
constexpr uint32_t NOTIFY_CAPTURED = 13;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t ACTION_ITEM_STYLES = 0x4000;
constexpr uint32_t KEY_UNBOUND_LIMIT = 116;  // this key and those above it never take an action
constexpr GrColor LABEL_COLOR = 0xFFFFEAB8;
// Negative because 0 is a valid index into the key table.
constexpr int32_t NO_KEY = -1;

// Indexed by key, holding the action. A key therefore has at most one action, while several keys
// may share the same one.
uint32_t s_keys[KEYS];
// The table as it was when the dialog opened. Store leaves it alone, so undo drops all changes
// since then, not just the last.
uint32_t s_opening[KEYS];
// The key shown in the capture field, waiting to be assigned; it stays when another action is
// selected.
int32_t s_currKey = NO_KEY;
uint32_t s_instance;

bool IsAction(uint32_t value) {
    return value >= CONST_KEY_FIRST && value < CONST_KEY_TERM;
}

// A key's action, or 0 when it has none. Stored tables may carry any 16-bit value for a key; one
// that names no action leaves the key unbound.
uint32_t ActionOf(uint32_t key) {
    return key < KEYS && IsAction(s_keys[key]) ? s_keys[key] : 0;
}

// Compares raw entries, so two different values that both mean "unbound" still count as a
// difference.
bool DiffersFrom(const uint32_t* table) {
    return memcmp(s_keys, table, sizeof s_keys) != 0;
}

void Store() {
    PrefSetKeyMappings(KEYS, s_keys);
}

// Gives the comparison a plain function whose address CreateActions can send to the list.
int32_t SortByText(HFrame a, HFrame b) {
    return CtlTextSelectableCompare(a, b);
}

// Selecting an action refills its key list, and capturing a key decides whether Assign is
// available. Assign, Remove and Replace each edit s_keys, bring the controls up to date through
// UpdateCapture and then call Store.
class CDlgKey : public CCtlInstance {
public:
    void OnCreate(void*) override {
        if (s_instance)
            AssertFailed("!s_instance++", __FILE__, __LINE__);
        ++s_instance;
        const HFrame id = m_frameId;
        FrameSetTextStyle(DlgCreateText(id, CHILD_HEADER, 0x100, 38703), 8);
        s_currKey = NO_KEY;
        // Both tables are filled before any control is, since the key list and the buttons are
        // worked out from them.
        memcpy(s_keys, PrefGetKeyMappings(), sizeof s_keys);
        memcpy(s_opening, s_keys, sizeof s_keys);
        DlgSetTextColor(DlgCreateText(id, CHILD_ACTIONS_LABEL, 0x100, 167), LABEL_COLOR);
        CreateActions();
        DlgCreateCodedText(id, CHILD_DESCRIPTION, 0x40100, u"");
        const HFrame capture = FrameCreate(id, 0x100, CHILD_CAPTURE, DLG_EDIT_PROC, nullptr, nullptr);
        // The subclass sees key presses ahead of the edit box, so it can take them as bindings
        // instead of typing.
        FrameSubclass(capture, DlgKeyCaptureProc, 0);
        DlgSetTextColor(DlgCreateText(id, CHILD_CAPTURE_LABEL, 0x100, 168), LABEL_COLOR);
        DlgSetTextColor(DlgCreateCodedText(id, CHILD_BINDING, 0x40100, u""), LABEL_COLOR);
        DlgSetTextColor(DlgCreateText(id, CHILD_KEYS_LABEL, 0x100, 169), LABEL_COLOR);
        const HFrame keys = FrameCreate(id, 0, CHILD_KEYS, CtlListProc, nullptr, nullptr);
        FrameSubclass(keys, UiCtlListProc, 0);
        FrameSubclass(keys, UiCtlFrameProc, 0);
        DlgCreateButton(id, BTN_ASSIGN, 0x444102, 20);
        DlgCreateButton(id, BTN_REMOVE, 0x440102, 21);
        DlgCreateButton(id, BTN_RESET, 0x440100, 41930);
        // Starts disabled because s_keys has just been copied to s_opening, and the UpdateCapture
        // call below leaves this button alone.
        DlgCreateButton(id, BTN_UNDO, 0x440100 | FRAME_STYLE_DISABLED, 41982);
        // Has to come before FillKeys and UpdateCapture, as both read the selected action and
        // SelectedAction asserts that there is one.
        CtlMsgSend104(Actions(), CONST_KEY_FIRST);
        ShowDescription(CONST_KEY_FIRST);
        FillKeys();
        UpdateCapture(s_currKey, false);
        // The stored table may already differ from the defaults, and UpdateCapture was told not to
        // refresh this button.
        DlgEnableChild(id, BTN_RESET, DiffersFrom(ConstKeyGetDefaultBindings()));
    }
    void OnDestroy() override {
        if (!s_instance)
            AssertFailed("!--s_instance", __FILE__, __LINE__);
        --s_instance;
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // Depending on the notification this is an action, a list index or a key. For
        // CTL_FRAMELIST_NOTIFY_ITEM the data is a real pointer, so that branch casts it itself.
        const auto value = reinterpret_cast<intptr_t>(n->data);
        switch (n->childCode) {
            case CHILD_ACTIONS:
                if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                    ShowDescription(uint32_t(value));
                    FillKeys();
                    // The captured key is kept but checked again, since it may already belong to
                    // the newly selected action.
                    UpdateCapture(s_currKey, false);
                } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                    // The list passes on a notification from one of its items; the inner childCode
                    // is that item's action.
                    const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                    if (item->notifyId == CTL_TEXTSEL_NOTIFY_DECODED)
                        CtlMsgSend97(Actions(), item->childCode);
                }
                break;
            case CHILD_KEYS:
                // Remove asserts that a row is selected, so its button is enabled only while one
                // is.
                if (n->notifyId == CTL_LIST_NOTIFY_SELECTION)
                    DlgEnableChild(m_frameId, BTN_REMOVE, uint32_t(value) != CTL_LIST_INDEX_NULL);
                break;
            case CHILD_CAPTURE:
                if (n->notifyId == NOTIFY_CAPTURED)
                    UpdateCapture(int32_t(value), false);
                break;
            case BTN_ASSIGN:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Assign();
                break;
            case BTN_REMOVE:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Remove();
                break;
            case BTN_RESET:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Replace(ConstKeyGetDefaultBindings());
                break;
            case BTN_UNDO:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Replace(s_opening);
                break;
            default:
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame id = m_frameId;
        const float fh = FrameGetFontHeight(id);
        // Places a child in what is left of the margins and skips one that does not exist. Rows
        // with a CONSUME flag use up their space, so the order of the calls is the layout. The
        // input mask says which of width and height counts.
        const auto place = [id](uint32_t code, uint32_t flags, Rect* margins, uint32_t inputMask = 0,
                                float width = 0, float height = 0) {
            FrameMarginsParams params = {};
            params.inputMask = inputMask;
            params.width = width;
            params.height = height;
            if (const HFrame child = FrameGetChild(id, code))
                FramePlaceInMargins(child, flags, margins, &params);
        };
        constexpr uint32_t TOP_ROW = FRAME_MARGIN_TOP | FRAME_MARGIN_FILL_H | FRAME_MARGIN_CONSUME_V;
        constexpr uint32_t BOTTOM_ROW = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_FILL_H | FRAME_MARGIN_CONSUME_V;
        constexpr uint32_t BOTTOM_BUTTON = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_V;
        constexpr uint32_t FILL = FRAME_MARGIN_FILL_H | FRAME_MARGIN_FILL_V;
        constexpr uint32_t MIN_WIDTH = FrameMarginsParams::INPUT_WIDTH_MIN;
        Rect margins = {0, 0, size->width, size->height};
        place(CHILD_HEADER, TOP_ROW, &margins);
        FrameMarginsInset(fh, FRAME_MARGIN_TOP, &margins);

        // The right column is at least 162 wide and grows to fit the widest of its three texts.
        float rightWidth = 162;
        for (uint32_t code : {CHILD_KEYS_LABEL, CHILD_BINDING, CHILD_CAPTURE_LABEL})
            rightWidth = std::max(rightWidth, FrameMeasureUnbounded(FrameGetChild(id, code)).x);
        Rect right = margins;
        // When the dialog is narrower than the column, the column starts at the left margin rather
        // than outside it.
        right.x0 = std::max(margins.x0, margins.x1 - rightWidth);
        place(CHILD_KEYS_LABEL, TOP_ROW, &right);
        // The buttons and the capture stack up from the bottom; the key list fills the middle.
        place(BTN_UNDO, BOTTOM_BUTTON, &right, MIN_WIDTH, 130);
        place(BTN_RESET, BOTTOM_BUTTON, &right, MIN_WIDTH, 130);
        FrameMarginsInset(fh / 2, FRAME_MARGIN_BOTTOM, &right);
        place(BTN_REMOVE, BOTTOM_BUTTON, &right, MIN_WIDTH, 130);
        place(BTN_ASSIGN, BOTTOM_BUTTON, &right, MIN_WIDTH, 130);
        FrameMarginsInset(fh / 2, FRAME_MARGIN_BOTTOM, &right);
        place(CHILD_BINDING, BOTTOM_ROW, &right, FrameMarginsParams::INPUT_HEIGHT_MIN, 0, 2.5f * fh);
        FrameMarginsInset(fh / 2, FRAME_MARGIN_BOTTOM, &right);
        place(CHILD_CAPTURE, BOTTOM_ROW, &right);
        place(CHILD_CAPTURE_LABEL, BOTTOM_ROW, &right);
        FrameMarginsInset(fh / 2, FRAME_MARGIN_BOTTOM, &right);
        // Comes last in the column because it fills whatever the rows above and below have left.
        place(CHILD_KEYS, FILL, &right);

        Rect left = margins;
        // Ends where the right column starts; the inset after it opens a gap of one font height
        // between the two. It works from margins, which laying out the right column did not
        // change.
        left.x1 = std::max(margins.x0, margins.x1 - rightWidth);
        FrameMarginsInset(fh, FRAME_MARGIN_RIGHT, &left);
        place(CHILD_ACTIONS_LABEL, TOP_ROW, &left);
        place(CHILD_DESCRIPTION, BOTTOM_ROW, &left, FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, 4.5f * fh);
        FrameMarginsInset(fh, FRAME_MARGIN_BOTTOM, &left);
        place(CHILD_ACTIONS, FILL, &left);
    }

private:
    // The list is the page inside the scrolling view, not the child that carries the code.
    HFrame Actions() const { return CtlViewGetPage(FrameGetChild(m_frameId, CHILD_ACTIONS)); }
    uint32_t SelectedAction() const {
        uint32_t action = 0;
        if (!CtlFrameListGetSelection(Actions(), &action))
            AssertFailed("actionSelected", __FILE__, __LINE__);
        return action;
    }
    void CreateActions() {
        const HFrame view =
            FrameCreate(m_frameId, 0x20000, CHILD_ACTIONS, UiCtlDlgMsgViewProc, nullptr, nullptr);
        CtlViewSetPage(view, 0, CtlFrameListSelectProc, nullptr);
        FrameSubclass(view, UiCtlFrameProc, 0);
        const HFrame list = CtlViewGetPage(view);
        // Each item's code is the action itself, so selections and item notifications give the
        // action without a lookup.
        for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
            CtlFrameListAddItem(list, ACTION_ITEM_STYLES, action, CtlTextSelectableProc,
                                const_cast<char16_t*>(ConstKeyGetName(action)));
        CtlMsgSend100(list, reinterpret_cast<uintptr_t>(&SortByText));
    }
    void ShowDescription(uint32_t action) {
        CtlTextSetCodedText(FrameGetChild(m_frameId, CHILD_DESCRIPTION), ConstKeyGetInfo(action));
    }
    void AppendKeyRow(uint32_t key) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_PARAM | CtlListItem::FIELD_TEXT;
        // Remove reads the key back from this parameter, so a row's position need not match the
        // key.
        item.param = key;
        item.text = const_cast<char16_t*>(ConstKeyGetName(key));
        CtlListInsertRow(FrameGetChild(m_frameId, CHILD_KEYS), &item);
    }
    void FillKeys() {
        const uint32_t action = SelectedAction();
        // Clearing the list leaves no row to remove, so the button goes off until a row is
        // selected again.
        DlgEnableChild(m_frameId, BTN_REMOVE, false);
        CtlListClear(FrameGetChild(m_frameId, CHILD_KEYS));
        for (uint32_t key = 0; key < KEYS; ++key) {
            if (s_keys[key] == action)
                AppendKeyRow(key);
        }
    }
    // Makes key the captured one and brings Assign and the binding text into line with it. Pass
    // true for buttons after s_keys has changed, so that Reset and Undo are compared afresh.
    void UpdateCapture(int32_t key, bool buttons) {
        const HFrame id = m_frameId;
        s_currKey = key;
        if (buttons) {
            DlgEnableChild(id, BTN_RESET, DiffersFrom(ConstKeyGetDefaultBindings()));
            DlgEnableChild(id, BTN_UNDO, DiffersFrom(s_opening));
        }
        // The tests run left to right, so the table is read only for a key below the limit. A key
        // already bound to the selected action is refused, which keeps Assign from listing it
        // twice.
        const bool assignable =
            key != NO_KEY && uint32_t(key) < KEY_UNBOUND_LIMIT && s_keys[uint32_t(key)] != SelectedAction();
        DlgEnableChild(id, BTN_ASSIGN, assignable);
        const HFrame binding = FrameGetChild(id, CHILD_BINDING);
        if (key == NO_KEY) {
            DlgSetText(binding, 1);
            return;
        }
        const uint32_t action = ActionOf(uint32_t(key));
        TArray<char16_t> inner;
        // The terminator is copied too, because inner is passed on below as a finished string.
        if (action)
            inner.Append(ConstKeyGetName(action), StrLen(ConstKeyGetName(action)) + 1);
        else
            TextEncodeIdToBuffer(&inner, 165);
        TArray<char16_t> coded;
        CtlTextSetCodedText(binding,
                            TextEncodeToBuffer(&coded, 164, TEXT_PARAM_CODED1, inner.Ptr(), TEXT_PARAM_END));
    }
    void Assign() {
        if (!(s_currKey >= 0 && uint32_t(s_currKey) < KEYS))
            AssertFailed("s_currKey < arrsize(s_keys)", __FILE__, __LINE__);
        // Overwriting the entry also takes the key away from the action it had before.
        s_keys[s_currKey] = SelectedAction();
        AppendKeyRow(uint32_t(s_currKey));
        CtlEditSetText(FrameGetChild(m_frameId, CHILD_CAPTURE), u"");
        // Runs after the table has changed, so Reset and Undo see the new state. Dropping the key
        // disables Assign until another is captured.
        UpdateCapture(NO_KEY, true);
        Store();
    }
    void Remove() {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_PARAM;
        const HFrame keys = FrameGetChild(m_frameId, CHILD_KEYS);
        item.index = CtlListGetSelection(keys);
        // Only the parameter is asked for, which is the key that AppendKeyRow stored in the row.
        if (item.index != CTL_LIST_INDEX_NULL)
            CtlListGetItem(keys, &item);
        if (item.index == CTL_LIST_INDEX_NULL)
            AssertFailed("item.index != CTL_LIST_INDEX_NULL", __FILE__, __LINE__);
        if (item.param >= KEYS)
            AssertFailed("(unsigned)item.param < arrsize(s_keys)", __FILE__, __LINE__);
        // A removed key gets its own number as its entry, not 0.
        s_keys[item.param] = item.param;
        CtlListDeleteRow(keys, item.index);
        // If the removed key is also the captured one, it no longer has the selected action and
        // can be assigned again.
        UpdateCapture(s_currKey, true);
        Store();
    }
    void Replace(const uint32_t* table) {
        memcpy(s_keys, table, sizeof s_keys);
        // Any number of keys may have changed, so the list is rebuilt rather than edited row by
        // row.
        FillKeys();
        UpdateCapture(s_currKey, true);
        Store();
    }
};

// ---- Capture field ----

bool FieldHasText(HFrame field) {
    return CtlEditGetTextLength(field) != 0;
}

// The name arrives later as FRAME_MSG_TEXT_DECODED, where DlgKeyCaptureProc puts it in the field.
// The dialog is told the key at once and does not wait for the text.
void Capture(HFrame field, uint32_t key) {
    FrameTextDecode(field, ConstKeyGetName(key), key);
    FrameNotify(field, NOTIFY_CAPTURED, reinterpret_cast<void*>(intptr_t(key)), nullptr);
}

// True when the key goes on to the edit box.
bool OnCaptureKey(HFrame field, uint32_t key) {
    if (key >= KEY_UNBOUND_LIMIT)
        return true;
    const bool hasText = FieldHasText(field);
    switch (key) {
        case CTL_KEY_ESCAPE:
        case CTL_KEY_ENTER:
        case CTL_KEY_TAB:
            // In an empty field these keys are captured like others. Once a key is shown they go
            // on to the edit box, so they can be bound and still keep their usual use.
            if (hasText)
                return true;
            break;
        case KEY_BACKSPACE:
            // The first press in an empty field captures Backspace itself; with text present it
            // clears the field and tells the dialog that no key is held.
            if (hasText) {
                CtlEditSetText(field, u"");
                FrameNotify(field, NOTIFY_CAPTURED, reinterpret_cast<void*>(intptr_t(NO_KEY)), nullptr);
                return false;
            }
            break;
        default:
            break;
    }
    Capture(field, key);
    return false;
}

// The keys are claimed only while the field has focus. Both directions use the same keys and
// flags, so what was registered is released again.
void RegisterCaptureKeys(HFrame field, bool focused) {
    auto apply = focused ? FrameRegisterKey : FrameUnregisterKey;
    apply(field, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
    for (uint32_t key = FRAME_KEY_F1; key <= FRAME_KEY_F12; ++key)
        apply(field, key, FRAME_KEY_ANY_MODIFIERS);
}

}  // namespace DlgKeyImpl

uint32_t DlgKeyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgKeyImpl;
    return UiCtlInstance<CDlgKey>(hdr, data, out);
}

uint32_t DlgKeyCaptureProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgKeyImpl;
    switch (hdr.msgId) {
        // Characters are swallowed, otherwise a typed letter would be added to the key name in the
        // field.
        case FRAME_MSG_CHAR:
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (!OnCaptureKey(hdr.frameId, static_cast<const FrameKeyMsg*>(data)->key))
                return 0;
            break;
        case FRAME_MSG_FOCUS:
            RegisterCaptureKeys(hdr.frameId, data != nullptr);
            break;
        case FRAME_MSG_TEXT_DECODED:
            CtlEditSetText(hdr.frameId, static_cast<const FrameTextDecoded*>(data)->text);
            return 0;
        default:
            break;
    }
    return FrameIsValid(hdr.frameId) ? FrameDefProc(hdr, data, out) : 0;
}

// The caller's array must have room for KEYS entries. Until a dialog has first been created the
// copied table is all zeros.
void DlgKeyGetTable(uint32_t* table) {
    memcpy(table, DlgKeyImpl::s_keys, sizeof DlgKeyImpl::s_keys);
}
