// The friends list: the dialog, the list of groups, the own-status row, a group with its boxes,
// a row per person and the rename dialog.
#include "Game/Ui/Game/Friends/Friends.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Friends/GmCharAction.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiReauth.h"
#include "Net/Const/GmText.h"

#include <algorithm>
#include <cstring>

namespace {

// Describes one group of the list: the text id of its header, the FRIENDS_FLAG bits that decide
// which edit boxes it has and which actions its rows offer, and the color of its rows' names when
// the mouse is not over them.
struct FriendsGroupDef {
    uint32_t headerText;
    uint32_t flags;
    uint32_t nameColor;
};
// Indexed by the group number that FriendsGroupOf returns. Groups 0 and 1 both hold friends, split
// by status; the ignored category and categories 3 and 4 use their own number as the row, so
// reordering this table means changing that function and AddByName too.
constexpr FriendsGroupDef s_friendsGroups[FRIENDS_GROUPS] = {
    {486, 0x6D, 0xFFFFEAB8},   {487, 0x2C, 0xFFA0A0A0},   {488, 0xB2, 0xFFF0F0F0},
    {59771, 0x0B, 0xFFF0F0F0}, {59772, 0x0B, 0xFFF0F0F0},
};
// Maps a position in the status drop list to the status it stands for. The next table is its
// inverse and the two must change together: index 1 gives status 3, and status 3 gives index 1
// again.
constexpr uint32_t s_friendsStatusOfIndex[FRIEND_STATUSES] = {1, 3, 2, 0};
constexpr uint32_t s_friendsIndexOfStatus[FRIEND_STATUSES] = {3, 0, 2, 1};
// Ordered by position in the drop list, not by status, so status 3 at index 1 shows text 491.
constexpr uint32_t s_friendsStatusTexts[FRIEND_STATUSES] = {494, 491, 492, 493};
constexpr uint32_t FRIENDS_COLOR_HOVER = 0xFFFFF5DF;
constexpr uint32_t FRIENDS_COLOR_TEXT = 0xFFF0F0F0;
constexpr uint32_t FRIENDS_COLOR_ERROR = 0xFFFC423B;
constexpr uint32_t FRIENDS_COLOR_NAME = 0xFFFFEAB8;

// Counts live CFriends dialogs; OnCreate asserts that it is 0 before adding one.
uint32_t s_friendsInstances;
// Bit g is set while group g is open. It lives outside the frames, so a list that is destroyed and
// built again comes back with the same groups open.
uint32_t s_friendsOpenMask = FRIENDS_OPEN_ALL;

// Frame messages carry one pointer-sized argument, so plain numbers travel disguised as pointers.
// FriendsValue turns them back, keeping the low 32 bits; such a pointer must not be dereferenced.
void* FriendsData(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
uint32_t FriendsValue(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
template <class T>
T* FriendsInstance(HFrame frame, FrameProc proc) {
    // The stored pointer is a CCtlInstance, so it is cast back to that base first and only then
    // down to T. Nothing checks that T is the class which proc creates; the caller has to pair the
    // two correctly.
    void* instance = frame ? FrameGetClassInstance(frame, proc) : nullptr;
    return instance ? static_cast<T*>(static_cast<CCtlInstance*>(instance)) : nullptr;
}
// A null coded text leaves the control without one, as for the rename dialog's error line, which
// gets its text later from ShowError. Message 90 carries the color.
HFrame FriendsText(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded, uint32_t color) {
    const HFrame text = FrameCreate(parent, style, code, CtlTextProc, nullptr, nullptr);
    if (coded)
        CtlTextSetCodedText(text, coded);
    FrameSendMsg(text, 90, FriendsData(color), nullptr);
    return text;
}
HFrame FriendsButton(HFrame parent, uint32_t style, uint32_t code, uint32_t textId) {
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, textId));
    return button;
}
// The wrapped notification of a frame list's item, or null.
const CtlFrameListNotify* FriendsItemNotify(const FrameNotifyData* n) {
    // Only this notification carries a CtlFrameListNotify in its data, so the id has to be tested
    // before the cast.
    return n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM ? static_cast<const CtlFrameListNotify*>(n->data)
                                                    : nullptr;
}

// ---- Rename dialog ----

class CFriendRename : public CCtlInstance {
public:
    // The name and the id are copied out of the record and no pointer to it is kept; Send looks
    // the friend up again by id.
    void OnCreate(void* createParam) override {
        const auto* rec = static_cast<const FriendRec*>(createParam);
        if (rec) {
            StrCopy(m_name, rec->friendName, FRIEND_NAME_CHARS);
            m_friendId = rec->friendId;
        }
        FriendsButton(m_frameId, 0x444000, FRIENDS_RENAME_OK, 445);
        // The new-name box starts empty, so OK waits for Check to accept a text.
        FrameEnable(FrameGetChild(m_frameId, FRIENDS_RENAME_OK), false);
        FriendsButton(m_frameId, 0x442000, FRIENDS_RENAME_CANCEL, 444);
        TArray<char16_t> coded;
        FriendsText(m_frameId, 0, FRIENDS_RENAME_LABEL, TextEncodeIdToBuffer(&coded, 87531),
                    FRIENDS_COLOR_TEXT);
        const HFrame current =
            FrameCreate(m_frameId, 0x200000, FRIENDS_RENAME_CURRENT, UiCtlEditProc, nullptr, nullptr);
        FrameSendMsg(current, 91, FriendsData(1), nullptr);
        CtlEditSetText(current, m_name);
        FriendsText(m_frameId, 0, FRIENDS_RENAME_LABEL_NEW, TextEncodeIdToBuffer(&coded, 87532),
                    FRIENDS_COLOR_TEXT);
        const HFrame box =
            FrameCreate(m_frameId, 0x220000, FRIENDS_RENAME_BOX, UiCtlEditProc, nullptr, nullptr);
        // The same size that Check and Send give their text buffers.
        CtlMsgSend90(box, FRIEND_NAME_CHARS + 1);
        FrameSetFocus(box);
        const HFrame error = FriendsText(m_frameId, 0, FRIENDS_RENAME_ERROR, nullptr, FRIENDS_COLOR_ERROR);
        // Hidden until ShowError. OnSize gives the error line room only while it is shown.
        FrameShow(error, false);
        FrameRegisterMsg(m_frameId, UI_MSG_FRIEND_RENAME_RESULT);
    }
    // Closing goes through the queued delete because this code runs inside a notification to the
    // very frame that is to go.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == FRIENDS_RENAME_BOX && n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Check();
        else if (n->childCode == FRIENDS_RENAME_OK && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Send();
        else if (n->childCode == FRIENDS_RENAME_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameDeleteQueued(m_frameId);
    }
    // Stacks the children from y = height down toward 0, each as tall as it measures at a width of
    // 250. With no error shown, a fixed gap of 15 stands where the error and its two margins of 4
    // would be.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        float y = size->height;
        const auto place = [&](uint32_t code, float gapAfter) {
            const HFrame child = FrameGetChild(m_frameId, code);
            const float h = FrameMeasure(child, {250, size->height}).y;
            y -= h;
            FrameSetRect(child, {0, y}, {250, h});
            y -= gapAfter;
        };
        place(FRIENDS_RENAME_LABEL, 1);
        place(FRIENDS_RENAME_CURRENT, 10);
        place(FRIENDS_RENAME_LABEL_NEW, 1);
        place(FRIENDS_RENAME_BOX, 0);
        if (FrameIsShown(FrameGetChild(m_frameId, FRIENDS_RENAME_ERROR))) {
            y -= 4;
            place(FRIENDS_RENAME_ERROR, 4);
        } else {
            y -= 15;
        }
        // The buttons take what height is left, at most 24 and never negative: with y at 40 they
        // are 24 high and start at 16, with y at 18 they are 18 high and start at 0, and with y at
        // -6 they get no height.
        const float bh = std::max(0.0f, std::min(24.0f, y));
        FrameSetRect(FrameGetChild(m_frameId, FRIENDS_RENAME_OK), {0, y - bh}, {110, bh});
        FrameSetRect(FrameGetChild(m_frameId, FRIENDS_RENAME_CANCEL), {115, y - bh}, {110, bh});
    }
    // A fixed size, the same with or without an error line. The width matches the 250 that OnSize
    // lays out; the buttons need 110 + 5 + 110 = 225 of it.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {250, 125};
    }
    // Ends the wait that Send began: error 0 closes the dialog, anything else unlocks it and shows
    // the reason.
    void OnMessage(uint32_t msgId, void* data) {
        if (msgId != UI_MSG_FRIEND_RENAME_RESULT || !data)
            return;
        const auto* result = static_cast<const FriendUiRename*>(data);
        if (result->error == 0) {
            FrameDeleteQueued(m_frameId);
            return;
        }
        // OK is left disabled on purpose: the refused name is still in the box, and Check decides
        // about OK again once the text changes.
        FrameEnable(FrameGetChild(m_frameId, FRIENDS_RENAME_BOX), true);
        FrameEnable(FrameGetChild(m_frameId, FRIENDS_RENAME_CANCEL), true);
        TArray<char16_t> coded;
        ShowError(TextEncodeToBuffer(&coded, CommCliGetErrorTextId(result->error), TEXT_PARAM_LITERAL1,
                                     result->name ? result->name : u"", TEXT_PARAM_END));
    }

private:
    // Runs at each change of the box. The text has to pass two tests, the name validation and the
    // chat filter at the player's own filter level. The result drives the marked letters, the
    // error line and the OK button together.
    void Check() {
        const HFrame box = FrameGetChild(m_frameId, FRIENDS_RENAME_BOX);
        char16_t text[FRIEND_NAME_CHARS + 1] = {};
        CtlEditGetText(box, text, FRIEND_NAME_CHARS + 1);
        char16_t checked[FRIEND_NAME_CHARS + 1] = {};
        uint32_t failures = 0;
        const int refused = GmChatTextValidate(checked, text, FRIEND_NAME_CHARS + 1, GcGetCurrentTerritory(),
                                               true, &failures);
        char16_t filtered[FRIEND_NAME_CHARS + 1];
        // The filter works in place, so it gets its own copy.
        std::memcpy(filtered, checked, sizeof filtered);
        ChatFilterText(filtered, PrefGetChatFilterLevel());
        TArray<uint32_t> marks;
        // Collects the positions where the filtered text differs from what was typed: if the
        // filter turned "abcd" into "a**d", the marks would be 1 and 2. The loop ends at the typed
        // text's terminator.
        for (uint32_t i = 0; text[i] && i < FRIEND_NAME_CHARS; ++i)
            if (text[i] != filtered[i])
                marks.Add(i);
        // Sent even when there are no marks, as count 0 and null, so that those of an earlier text
        // do not stay.
        CtlEditSetIndexList(box, marks.Count(), marks.Count() ? marks.Ptr() : nullptr);
        const bool allowed = !refused && marks.Count() == 0;
        const HFrame ok = FrameGetChild(m_frameId, FRIENDS_RENAME_OK);
        if (allowed) {
            FrameShow(FrameGetChild(m_frameId, FRIENDS_RENAME_ERROR), false);
            // An empty text can pass both tests, which hides the error but still must not be sent.
            FrameEnable(ok, text[0] != 0);
        } else {
            TArray<char16_t> coded;
            // A refusal by the validation takes precedence: text 715 is shown for it, and 1275
            // only when the filter alone objected.
            ShowError(
                TextEncodeToBuffer(&coded, refused ? 715 : 1275, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END));
            FrameEnable(ok, false);
        }
        // Needed for the path that hides the error, since only ShowError lays the dialog out by
        // itself.
        FrameRelayout(m_frameId);
    }
    // Does nothing if the friend has gone from the table while the dialog was open. Otherwise it
    // locks every control until the result message arrives, and OnMessage either closes the dialog
    // or unlocks it.
    void Send() {
        if (!FriendGetByIndex(m_friendId))
            return;
        const HFrame box = FrameGetChild(m_frameId, FRIENDS_RENAME_BOX);
        char16_t text[FRIEND_NAME_CHARS + 1] = {};
        CtlEditGetText(box, text, FRIEND_NAME_CHARS + 1);
        // The controls are locked before the request goes out, so that whatever OnMessage unlocks
        // in answer is not locked again afterwards.
        FrameEnable(box, false);
        FrameEnable(FrameGetChild(m_frameId, FRIENDS_RENAME_CANCEL), false);
        FrameEnable(FrameGetChild(m_frameId, FRIENDS_RENAME_OK), false);
        FriendRename(m_friendId, text);
    }
    // Showing the line changes the layout of everything below it, hence the relayout.
    void ShowError(const char16_t* coded) {
        const HFrame error = FrameGetChild(m_frameId, FRIENDS_RENAME_ERROR);
        CtlTextSetCodedText(error, coded);
        FrameShow(error, true);
        FrameRelayout(m_frameId);
    }

    char16_t m_name[FRIEND_NAME_CHARS] = {};
    uint32_t m_friendId = 0;
};

// ---- A row ----

class CFriendRow : public CCtlInstance {
public:
    // The parameter is a local of CFriendsGroup::Add, so everything needed later is copied here. A
    // missing record or a group outside the table leaves the row without children; the check also
    // lets the other methods index s_friendsGroups with m_group unchecked.
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const FriendsRowParam*>(createParam);
        if (!param || !param->record || param->group >= FRIENDS_GROUPS)
            return;
        const FriendRec& rec = *param->record;
        m_group = param->group;
        m_friendId = rec.friendId;
        StrCopy(m_name, rec.friendName, FRIEND_NAME_CHARS);
        // The menu offers only the actions that the group's flags allow.
        const GmCharActionParam action = {s_friendsGroups[m_group].flags & FRIENDS_FLAG_ACTIONS,
                                          rec.friendName};
        const HFrame actions = FrameCreate(m_frameId, 0, FRIENDS_ROW_ACTION, GmCharActionProc,
                                           const_cast<GmCharActionParam*>(&action), nullptr);
        FrameSubclass(actions, UiArtDropButtonProc, 0);
        TArray<char16_t> coded;
        const uint32_t nameStyle =
            (s_friendsGroups[m_group].flags & FRIENDS_FLAG_WHISPER) ? 0xA0000 : 0xA0002;
        const HFrame name =
            FriendsText(m_frameId, nameStyle, FRIENDS_ROW_NAME, FriendsRowName(&coded, rec, m_group),
                        s_friendsGroups[m_group].nameColor);
        FrameSendMsg(name, 91, FriendsData(16), nullptr);
        // Only statuses 2 and 3 get a label. Other rows have no such child, which is why OnSize
        // tests for it.
        if (rec.status == 2 || rec.status == 3)
            FriendsText(m_frameId, 0, FRIENDS_ROW_STATUS,
                        TextEncodeIdToBuffer(&coded, rec.status == 2 ? 496 : 495), FRIENDS_COLOR_TEXT);
    }
    void OnGetClientRect(void* out) override { *static_cast<FrameInsets*>(out) = {0, 1, 0, 1}; }
    // A double click with button 0 sends the same notification as choosing the whisper action from
    // the menu, so the group's Act handles both. Groups without the whisper flag ignore it.
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (mouse && mouse->button == 0 && (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE) &&
            (s_friendsGroups[m_group].flags & FRIENDS_FLAG_WHISPER))
            FrameNotify(m_frameId, FRIENDS_ROW_NOTIFY_ACTION, FriendsData(FRIENDS_ACTION_WHISPER), nullptr);
    }
    // Non-null data means the mouse has come over the row; null puts the group's own color back. A
    // disabled name keeps its color.
    void OnMouseOver(void* data) override {
        const HFrame name = FrameGetChild(m_frameId, FRIENDS_ROW_NAME);
        if (FrameIsEnabled(name))
            FrameSendMsg(name, 90,
                         FriendsData(data ? FRIENDS_COLOR_HOVER : s_friendsGroups[m_group].nameColor),
                         nullptr);
    }
    // Passes on just the chosen action. The friend need not be named, because the rows list wraps
    // the notification with the row's code, and that code is the friend id.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == FRIENDS_ROW_ACTION && n->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
            FrameNotify(m_frameId, FRIENDS_ROW_NOTIFY_ACTION, n->data, nullptr);
    }
    // The action button goes left, the status right, and the name gets the rest. At width 200 with
    // a button of 16 and a status of 50, the name starts at 16 and is 134 wide; at width 40 the
    // status is cut to 24 and the name gets 0.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame action = FrameGetChild(m_frameId, FRIENDS_ROW_ACTION);
        const Vec2 a = FrameMeasureUnbounded(action);
        const float aw = std::min(a.x, size->width);
        FrameSetRect(action, {0, 0}, {aw, std::min(a.y, size->height)});
        float sw = 0;
        if (const HFrame status = FrameGetChild(m_frameId, FRIENDS_ROW_STATUS)) {
            const Vec2 s = FrameMeasureUnbounded(status);
            sw = std::min(s.x, std::max(0.0f, size->width - aw));
            FrameSetRect(status, {size->width - sw, 0}, {sw, size->height});
        }
        FrameSetRect(FrameGetChild(m_frameId, FRIENDS_ROW_NAME), {aw, 0},
                     {std::max(0.0f, size->width - aw - sw), size->height});
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // As tall as the action button, but at least 16; the width is whatever was offered.
        const float h =
            std::max(FrameMeasureUnbounded(FrameGetChild(m_frameId, FRIENDS_ROW_ACTION)).y, 16.0f);
        *msg->result = {msg->width, h};
    }
    const char16_t* Name() const { return m_name; }

private:
    uint32_t m_group = 0;
    uint32_t m_friendId = 0;
    // Kept for FriendsRowSort, which orders rows by it.
    char16_t m_name[FRIEND_NAME_CHARS] = {};
};

// Answers 1 when a belongs after b and 0 otherwise, never a negative number. Case is ignored, and
// equal names or frames without a row instance give 0.
int32_t FriendsRowSort(HFrame a, HFrame b) {
    const auto* ra = FriendsInstance<CFriendRow>(a, FriendRowProc);
    const auto* rb = FriendsInstance<CFriendRow>(b, FriendRowProc);
    if (!ra || !rb)
        return 0;
    return StrCmpI(ra->Name(), rb->Name(), FRIEND_NAME_CHARS) > 0 ? 1 : 0;
}

// ---- A group ----

class CFriendsGroup : public CCtlInstance {
public:
    // Builds one frame list holding the header, the boxes the flags ask for, and a nested list for
    // the people. A group number past the table is clamped to the last group.
    void OnCreate(void* createParam) override {
        m_group = std::min(FriendsValue(createParam), FRIENDS_GROUPS - 1);
        const uint32_t flags = s_friendsGroups[m_group].flags;
        const HFrame list =
            FrameCreate(m_frameId, 0x300, FRIENDS_GROUP_LIST, CtlFrameListProc, nullptr, nullptr);
        TArray<char16_t> coded;
        const HFrame header = CtlFrameListAddItem(
            list, 0, FRIENDS_GROUP_HEADER, UiCtlGroupHeaderProc,
            const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, s_friendsGroups[m_group].headerText)));
        // The open state comes from the mask, which may have been set before this frame existed.
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FriendsData(Open()), nullptr);
        // Adds an edit box under its own code. Item finds it again by that code, and gets 0 in
        // groups that were built without it.
        const auto box = [&](uint32_t code, uint32_t hint) {
            const HFrame edit = CtlFrameListAddItem(list, 0x92E000, code, UiCtlEditProc, nullptr);
            CtlMsgSend90(edit, FRIEND_NAME_CHARS + 1);
            FrameSendMsg(edit, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, hint)), nullptr);
        };
        if (flags & FRIENDS_FLAG_ADD_BOX)
            box(FRIENDS_GROUP_ADD_BOX, 497);
        if (flags & FRIENDS_FLAG_IGNORE_BOX)
            box(FRIENDS_GROUP_IGNORE_BOX, 498);
        const HFrame rows = CtlFrameListAddItem(list, 0, FRIENDS_GROUP_ROWS, CtlFrameListProc, nullptr);
        // Installs the sort by name while the list is still empty, so it is in place before Add
        // brings the first row.
        FrameSendMsg(rows, 100, reinterpret_cast<void*>(&FriendsRowSort), nullptr);
        // Stays false until the friends list's UpdateBoxes has compared the counts with the limits
        // and called Enable.
        m_enabled = false;
        UpdateShown();
    }
    // Notifications arrive wrapped once per list they pass through. When friend 7's row asks for a
    // whisper, n comes from the group's list, item has the code of the rows list, and inner has
    // childCode 7 with the whisper action in its data.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const CtlFrameListNotify* item = n->childCode == FRIENDS_GROUP_LIST ? FriendsItemNotify(n) : nullptr;
        if (!item)
            return;
        if (item->childCode == FRIENDS_GROUP_HEADER && item->notifyId == 7) {
            // Each group owns one bit, so closing group 2 clears bit value 4 and leaves the
            // others: 0x1F becomes 0x1B.
            const uint32_t bit = 1u << m_group;
            s_friendsOpenMask =
                FriendsValue(item->data) ? (s_friendsOpenMask | bit) : (s_friendsOpenMask & ~bit);
            UpdateShown();
        } else if (item->childCode == FRIENDS_GROUP_ROWS) {
            if (item->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && item->data) {
                const auto* inner = static_cast<const CtlFrameListNotify*>(item->data);
                if (inner->notifyId == FRIENDS_ROW_NOTIFY_ACTION)
                    Act(inner->childCode, FriendsValue(inner->data));
            }
        } else if (item->childCode == FRIENDS_GROUP_ADD_BOX || item->childCode == FRIENDS_GROUP_IGNORE_BOX) {
            const HFrame box = item->childId;
            // Enter submits the name, Escape empties the box, and Tab gives up the keyboard focus.
            if (item->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Enter(box);
            else if (item->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                CtlEditSetText(box, u"");
            else if (item->notifyId == CTL_EDIT_NOTIFY_TAB && FrameHasFocus(box))
                FrameSetFocus(0);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(List(), {0, 0}, {size->width, size->height});
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = FrameMeasure(List(), {msg->width, msg->height});
    }
    // Adding a friend who already has a row does nothing. The friend id doubles as the row's code,
    // which is how Row and Remove find it.
    void Add(const FriendRec* rec) {
        if (!rec || Row(rec->friendId))
            return;
        const FriendsRowParam param = {rec, m_group};
        CtlFrameListAddItem(Rows(), 0, rec->friendId, FriendRowProc, const_cast<FriendsRowParam*>(&param));
        UpdateShown();
    }
    // May be called for a friend who has no row here, because the list asks each group in turn. A
    // rename dialog open for that friend goes with the row; as a changed record is removed and
    // added again, that closes the dialog too.
    void Remove(uint32_t friendId) {
        if (Row(friendId))
            FrameSendMsg(Rows(), 88, FriendsData(friendId), nullptr);
        if (const HFrame rename = FrameGetChild(m_frameId, FRIENDS_GROUP_RENAME))
            if (FrameGetUserData(rename) == friendId + 1)
                FrameDestroy(rename);
        UpdateShown();
    }
    // Remembers whether the list has room for another name, so that Reenable can return to this
    // state after a request.
    void Enable(bool enabled) {
        m_enabled = enabled;
        for (uint32_t code : {FRIENDS_GROUP_ADD_BOX, FRIENDS_GROUP_IGNORE_BOX})
            if (const HFrame box = Item(code))
                FrameEnable(box, enabled);
        UpdateShown();
    }
    // Unlocks the boxes after an answer, but only back to m_enabled, so a full list stays locked.
    // With clear false the typed name is kept and can be corrected.
    void Reenable(bool clear) {
        for (uint32_t code : {FRIENDS_GROUP_ADD_BOX, FRIENDS_GROUP_IGNORE_BOX})
            if (const HFrame box = Item(code)) {
                FrameEnable(box, m_enabled);
                if (clear)
                    CtlEditSetText(box, u"");
                if (FrameHasFocus(box))
                    FrameSetFocus(0);
            }
        UpdateShown();
    }
    bool HasBox() const {
        return s_friendsGroups[m_group].flags & (FRIENDS_FLAG_ADD_BOX | FRIENDS_FLAG_IGNORE_BOX);
    }
    HFrame Item(uint32_t code) const { return CtlFrameListGetItemFrameId(List(), code); }
    HFrame Row(uint32_t friendId) const { return CtlFrameListGetItemFrameId(Rows(), friendId); }

private:
    HFrame List() const { return FrameGetChild(m_frameId, FRIENDS_GROUP_LIST); }
    HFrame Rows() const { return Item(FRIENDS_GROUP_ROWS); }
    bool Open() const { return (s_friendsOpenMask >> m_group) & 1; }
    // Decides visibility after each change. A box shows only while it is enabled and the group is
    // open, the rows only while it is open. The whole group disappears when it has neither rows
    // nor an enabled box; a closed group with either keeps its header, so it can be opened again.
    void UpdateShown() {
        const bool open = Open();
        bool anyBox = false;
        for (uint32_t code : {FRIENDS_GROUP_ADD_BOX, FRIENDS_GROUP_IGNORE_BOX}) {
            const HFrame box = Item(code);
            if (!box)
                continue;
            const bool enabled = FrameIsEnabled(box);
            anyBox |= enabled;
            CtlFrameListShowItem(List(), code, enabled && open);
        }
        const bool hasRows = FrameGetRelative(Rows(), 1, 0) != 0;
        CtlFrameListShowItem(List(), FRIENDS_GROUP_ROWS, open);
        FrameShow(m_frameId, hasRows || anyBox);
        FrameRelayout(m_frameId);
    }
    // Sends the typed name up to the list. Emptiness is tested twice because normalizing can leave
    // nothing of a text that was not empty.
    void Enter(HFrame box) {
        char16_t name[FRIEND_NAME_CHARS + 1] = {};
        CtlEditGetText(box, name, FRIEND_NAME_CHARS + 1);
        name[FRIEND_NAME_CHARS] = 0;
        if (!name[0])
            return;
        GmNameNormalize(name);
        if (!name[0])
            return;
        // The box is locked before the notification, not after: AddByName may call Reenable during
        // it, and locking afterwards would undo that. The lock also keeps the same name from being
        // sent twice.
        FrameEnable(box, false);
        FrameNotify(m_frameId, FRIENDS_NOTIFY_ADD_NAME, name, nullptr);
    }
    // The row knows only the friend's id, so the record is looked up afresh; if it has gone, the
    // action is dropped.
    void Act(uint32_t friendId, uint32_t action) {
        const FriendRec* rec = FriendGetByIndex(friendId);
        if (!rec)
            return;
        switch (action) {
            // The character's name is preferred, and the friend's entry name serves when no
            // character is known.
            case FRIENDS_ACTION_WHISPER:
                FrameBroadcastMsg(UI_MSG_PLAYER_NAME_SELECT,
                                  rec->characterName[0] ? rec->characterName : rec->friendName, nullptr);
                break;
            case FRIENDS_ACTION_TO_FRIENDS:
                FriendChangeCategory(friendId, FRIEND_CATEGORY_FRIEND);
                break;
            case FRIENDS_ACTION_REMOVE:
            case FRIENDS_ACTION_REMOVE_IGNORED:
                FriendRemove(friendId);
                break;
            case FRIENDS_ACTION_TO_IGNORED:
                FriendChangeCategory(friendId, FRIEND_CATEGORY_IGNORED);
                break;
            case FRIENDS_ACTION_RENAME: {
                // A group holds one rename dialog at a time; asking for another replaces it.
                if (const HFrame old = FrameGetChild(m_frameId, FRIENDS_GROUP_RENAME))
                    FrameDestroy(old);
                const HFrame dialog = FrameCreate(m_frameId, 0x30, FRIENDS_GROUP_RENAME, FriendRenameProc,
                                                  const_cast<FriendRec*>(rec), nullptr);
                FrameSubclass(dialog, UiCtlDlgProc, 0);
                // Remove compares this value to find the dialog of a removed friend. The offset of
                // 1 keeps friend id 0 apart from a user data value of 0.
                FrameSetUserData(dialog, friendId + 1);
                break;
            }
            default:
                break;
        }
    }

    uint32_t m_group = 0;
    // The last value given to Enable. It is not the boxes' present state, which is also off while
    // a request is pending.
    bool m_enabled = false;
};

CFriendsGroup* FriendsGroupInstance(HFrame group) {
    return FriendsInstance<CFriendsGroup>(group, FriendsGroupProc);
}

// ---- The own-status row ----

class CFriendsStatusRow : public CCtlInstance {
    // Space that OnMeasure reserves for the name on top of what the label and drop list need.
    static constexpr float NAME_LINE_HEIGHT = 24.0f;

public:
    void OnCreate(void*) override {
        TArray<char16_t> coded;
        const char16_t* player = MissionCliGetPlayerName();
        const HFrame name = FrameCreate(m_frameId, 0xA0000, 0, CtlTextProc, nullptr, u"CharName");
        CtlTextSetCodedText(
            name, TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, player ? player : u"", TEXT_PARAM_END));
        FrameSendMsg(name, 90, FriendsData(FRIENDS_COLOR_NAME), nullptr);
        FrameSendMsg(name, 91, FriendsData(16), nullptr);
        FrameSetTextStyle(name, 8);
        const HFrame label = FrameCreate(m_frameId, 0, 1, CtlTextProc, nullptr, u"StatusLabel");
        CtlTextSetCodedText(label, TextEncodeIdToBuffer(&coded, 490));
        FrameSendMsg(label, 90, FriendsData(FRIENDS_COLOR_TEXT), nullptr);
        const HFrame list = FrameCreate(m_frameId, 0, 2, UiCtlDropListProc, nullptr, u"StatusList");
        // The item data is the list index, not the status; FriendsStatusOfIndex converts it when
        // the player picks one.
        for (uint32_t i = 0; i < FRIEND_STATUSES; ++i)
            CtlDropListAddItem(list, TextEncodeIdToBuffer(&coded, s_friendsStatusTexts[i]), i);
        // A status without an entry gives CTL_DROPLIST_INDEX_NULL, and then nothing is selected.
        const uint32_t index = FriendsIndexOfStatus(FriendGetPlayerStatus());
        if (index != CTL_DROPLIST_INDEX_NULL)
            FrameSendMsg(list, 97, FriendsData(index), nullptr);
        // Applied last, once the three named children exist. This class has no OnSize that would
        // place them.
        FrameApplyForm(m_frameId, u"FriendsListStatus");
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == 2 && n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            const uint32_t index = CtlDropListGetSelection(n->childId);
            // Also filters out the null index of an empty selection. Picking index 1 sends status
            // 3.
            if (index < FRIEND_STATUSES)
                FriendSetPlayerStatus(FriendsStatusOfIndex(index));
        }
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // The name's line above the label and the list.
        *msg->result = {
            msg->width,
            NAME_LINE_HEIGHT + std::max(20.0f, FrameMeasureUnbounded(FrameGetChild(m_frameId, 2)).y)};
    }
};

// ---- The list ----

constexpr uint32_t s_friendsListMsgs[] = {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_ERROR, UI_MSG_FRIEND_REMOVED,
                                          UI_MSG_FRIEND_CHANGED};

// Keeps the groups in step with the friend table. The rows are filled once from the table when the
// list is created, and from then on four friend messages drive it, each turned into calls on the
// groups. Names typed into a group's box come up here, because only the list can compare them with
// the whole table.
class CFriendsList : public CCtlInstance {
public:
    // The order matters: AddRow looks up group frames, so these must exist before the table is
    // walked, and UpdateBoxes then settles which boxes and groups show.
    void OnCreate(void*) override {
        const HFrame view = FrameCreate(m_frameId, 0x20080, FRIENDS_LIST_VIEW, CtlViewProc, nullptr, nullptr);
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        const HFrame page = Page();
        CtlFrameListAddItem(page, 0, FRIENDS_ITEM_STATUS, FriendsStatusRowProc, nullptr);
        for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g)
            CtlFrameListAddItem(page, 0, FRIENDS_ITEM_GROUP0 + g, FriendsGroupProc, FriendsData(g));
        // FriendEnum starts from 0 and moves the iterator itself until it returns null.
        uint32_t iterator = 0;
        for (const FriendRec* rec = FriendEnum(&iterator); rec; rec = FriendEnum(&iterator))
            AddRow(rec);
        UpdateBoxes();
        for (uint32_t msg : s_friendsListMsgs)
            FrameRegisterMsg(m_frameId, msg);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != FRIENDS_LIST_VIEW)
            return;
        // The view passes its page's notifications on unchanged.
        const CtlFrameListNotify* item = FriendsItemNotify(n);
        // The code is checked against the first group's before the subtraction, which is unsigned
        // and would wrap for a smaller one. The name belongs to CFriendsGroup::Enter and is used
        // only during this call.
        if (item && item->notifyId == FRIENDS_NOTIFY_ADD_NAME && item->childCode >= FRIENDS_ITEM_GROUP0 &&
            item->data)
            AddByName(static_cast<const char16_t*>(item->data), item->childCode - FRIENDS_ITEM_GROUP0);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(FrameGetChild(m_frameId, FRIENDS_LIST_VIEW), {0, 0}, {size->width, size->height});
    }
    // Rows change first, then UpdateBoxes, then Reenable. Reenable restores the m_enabled that
    // UpdateBoxes has just set, so when a new friend fills the last place, the box stays locked
    // instead of opening again.
    void OnMessage(uint32_t msgId, void* data) {
        switch (msgId) {
            case UI_MSG_FRIEND_ADDED:
                AddRow(static_cast<const FriendRec*>(data));
                UpdateBoxes();
                Reenable(true);
                break;
            case UI_MSG_FRIEND_ERROR:
                // Nothing was added or removed, so the limits are not checked again, and the typed
                // name stays in the box.
                Reenable(false);
                break;
            case UI_MSG_FRIEND_REMOVED:
                if (data)
                    RemoveRow(*static_cast<const uint32_t*>(data));
                UpdateBoxes();
                Reenable(true);
                break;
            case UI_MSG_FRIEND_CHANGED:
                if (const auto* changed = static_cast<const FriendUiChanged*>(data);
                    changed && changed->record) {
                    // A change may move the friend to another group, as when status 1 becomes 0
                    // and the row goes from group 0 to group 1. Removing and adding covers that
                    // case and refreshes the row's texts as well.
                    RemoveRow(changed->record->friendId);
                    AddRow(changed->record);
                }
                UpdateBoxes();
                Reenable(true);
                break;
        }
    }
    HFrame Page() const { return CtlViewGetPage(FrameGetChild(m_frameId, FRIENDS_LIST_VIEW)); }
    HFrame Group(uint32_t group) const {
        return group < FRIENDS_GROUPS ? CtlFrameListGetItemFrameId(Page(), FRIENDS_ITEM_GROUP0 + group) : 0;
    }

private:
    // A record whose group has no frame gets no row and raises no error.
    void AddRow(const FriendRec* rec) {
        if (!rec)
            return;
        if (CFriendsGroup* group = FriendsGroupInstance(Group(FriendsGroupOf(*rec))))
            group->Add(rec);
    }
    // Asks each group, because by now the record may belong to a different group than the one
    // holding its row.
    void RemoveRow(uint32_t friendId) {
        for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g)
            if (CFriendsGroup* group = FriendsGroupInstance(Group(g)))
                group->Remove(friendId);
    }
    // A box is enabled while its category is below the limit: one under still accepts a name, at
    // the limit it does not. Groups without a box get false, which leaves their visibility to
    // their rows alone.
    void UpdateBoxes() {
        for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g) {
            CFriendsGroup* group = FriendsGroupInstance(Group(g));
            if (!group)
                continue;
            const uint32_t flags = s_friendsGroups[g].flags;
            bool enable = false;
            if (flags & FRIENDS_FLAG_ADD_BOX)
                enable = FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIENDS_MAX_FRIENDS;
            else if (flags & FRIENDS_FLAG_IGNORE_BOX)
                enable = FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < FRIENDS_MAX_IGNORED;
            group->Enable(enable);
        }
    }
    // Unlocks the boxes of each group that has one, since the messages handled here do not say
    // which box the request came from.
    void Reenable(bool clear) {
        for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g)
            if (CFriendsGroup* group = FriendsGroupInstance(Group(g)); group && group->HasBox())
                group->Reenable(clear);
    }
    // A name typed into a box: an entry of that name moves to the box's kind, else one is added.
    void AddByName(const char16_t* name, uint32_t group) {
        // Groups 0 and 1 are both friends, split only by status; from 2 on, the group number is
        // used as the category.
        const uint32_t kind = group <= 1 ? FRIEND_CATEGORY_FRIEND : group;
        if (const FriendRec* rec = FriendFindByName(name)) {
            if (rec->category == kind) {
                // Nothing is requested in this case, so no message would follow to unlock the box
                // that Enter locked.
                Reenable(false);
                return;
            }
            FriendChangeCategory(rec->friendId, kind);
        } else {
            FriendAdd(name, name, kind);
        }
    }
};

CFriendsList* FriendsListInstance(HFrame list) {
    return FriendsInstance<CFriendsList>(list, FriendsListProc);
}

// ---- The dialog ----

class CFriends : public CCtlInstance {
public:
    // The dialog shows the friends list when the login link check returns 0, and the page for
    // logging in again otherwise. It then registers for the posted events that let OnEvent switch
    // between the two.
    void OnCreate(void*) override {
        if (s_friendsInstances)
            AssertFailed("s_instanceCount == 0", __FILE__, __LINE__);
        ++s_friendsInstances;
        Build(GcCheckLoginLink() == 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    }
    void OnDestroy() override {
        // The test keeps the unsigned counter from wrapping below 0.
        if (s_friendsInstances)
            --s_friendsInstances;
    }
    // Rebuilds the dialog when a request ends. The event is a header followed by its payload,
    // whose first 4 bytes decide: nonzero shows the list, 0 the login page.
    void OnEvent(void* data) override {
        if (!data)
            return;
        EvtPosted posted;
        std::memcpy(&posted, data, sizeof posted);
        if (posted.postedId != GC_EVT_REQUEST_END)
            return;
        uint32_t flag = 0;
        // A payload too short to hold the flag leaves it 0, which leads to the login page.
        if (posted.bytes >= 4)
            std::memcpy(&flag, static_cast<const uint8_t*>(data) + sizeof posted, 4);
        // The old page has to go first, or both pages would exist and cover each other.
        FrameDestroyChildren(m_frameId);
        Build(flag != 0);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // Build creates just one of the two pages, so the other lookup finds nothing.
        for (uint32_t code : {FRIENDS_CHILD_LIST, FRIENDS_CHILD_REAUTH})
            if (const HFrame child = FrameGetChild(m_frameId, code))
                FrameSetRect(child, {0, 0}, {size->width, size->height});
    }

private:
    void Build(bool list) {
        if (list)
            FrameCreate(m_frameId, 0x80, FRIENDS_CHILD_LIST, FriendsListProc, nullptr, nullptr);
        else
            FrameCreate(m_frameId, 0x80, FRIENDS_CHILD_REAUTH, UiReauthProc, nullptr, nullptr);
        // The new page has no rectangle until OnSize runs, hence the relayout.
        FrameRelayout(m_frameId);
    }
};

}  // namespace

// Friends go to group 1 when their status is 0 or not known and to group 0 otherwise, so a status
// of 3 gives group 0. The other listed categories ignore the status and return their own number.
uint32_t FriendsGroupOf(const FriendRec& rec) {
    switch (rec.category) {
        case FRIEND_CATEGORY_FRIEND:
            return rec.status == 0 || rec.status >= FRIEND_STATUS_UNKNOWN ? 1 : 0;
        case FRIEND_CATEGORY_IGNORED:
        case 3:
        case 4:
            return rec.category;
        default:
            return FRIENDS_GROUP_NONE;
    }
}

uint32_t FriendsGroupFlags(uint32_t group) {
    return group < FRIENDS_GROUPS ? s_friendsGroups[group].flags : 0;
}

uint32_t FriendsGroupHeaderText(uint32_t group) {
    return group < FRIENDS_GROUPS ? s_friendsGroups[group].headerText : 0;
}

uint32_t FriendsStatusOfIndex(uint32_t index) {
    // An index past the table gives status 0, the same as the last entry, index 3.
    return index < FRIEND_STATUSES ? s_friendsStatusOfIndex[index] : 0;
}

uint32_t FriendsIndexOfStatus(uint32_t status) {
    // The table's status 4 (nothing heard since a clear) has no entry in the list.
    return status < FRIEND_STATUSES ? s_friendsIndexOfStatus[status] : CTL_DROPLIST_INDEX_NULL;
}

// Builds the line for a row and returns a pointer into buffer, valid only as long as buffer is
// left unchanged. Groups 1 and 2 show the friend's name alone. Elsewhere a differing character
// name is added: friend "Ann" playing "Bob" uses text 489 with both names, while equal names use
// text 8 with one. The map's name follows if it is known.
const char16_t* FriendsRowName(TArray<char16_t>* buffer, const FriendRec& rec, uint32_t group) {
    char16_t name[FRIEND_NAME_CHARS + 1] = {}, character[FRIEND_NAME_CHARS + 1] = {};
    StrCopy(name, rec.friendName, FRIEND_NAME_CHARS);
    StrCopy(character, rec.characterName, FRIEND_NAME_CHARS);
    const bool other = group != 1 && group != 2;
    TArray<char16_t> line;
    if (other && character[0] && StrCmp(character, name, FRIEND_NAME_CHARS) != 0)
        TextEncodeToBuffer(&line, 489, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_LITERAL2, character,
                           TEXT_PARAM_END);
    else
        TextEncodeToBuffer(&line, 8, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
    // The appending calls add to what the buffer holds, and callers may pass one they have used
    // before.
    buffer->Clear();
    // The map id comes from the login server: only a map the game knows adds its name.
    const ConstMission* map =
        other && rec.value && rec.value < MISSIONS ? ConstMissionGetClientData(rec.value) : nullptr;
    if (!map) {
        TextAppendCodedToBuffer(buffer, line.Ptr());
        return buffer->Ptr();
    }
    TArray<char16_t> mapName, where;
    TextEncodeIdToBuffer(&mapName, map->name);
    TextEncodeToBuffer(&where, 2067, TEXT_PARAM_LITERAL1, u"", TEXT_PARAM_CODED2, mapName.Ptr(),
                       TEXT_PARAM_END);
    TextAppendCodedToBuffer(buffer, line.Ptr());
    return TextAppendCodedToBuffer(buffer, where.Ptr());
}

uint32_t FriendsGetOpenMask() {
    return s_friendsOpenMask;
}

// Bits beyond the known groups are dropped. No frame is told: an existing group reads the mask at
// its next UpdateShown, and its header was set at creation, so this is best called before the list
// is built.
void FriendsSetOpenMask(uint32_t mask) {
    s_friendsOpenMask = mask & FRIENDS_OPEN_ALL;
}

// Gives 0 for a frame that holds no friends list as well as for a group out of range.
HFrame FriendsListGetGroup(HFrame list, uint32_t group) {
    const CFriendsList* instance = FriendsListInstance(list);
    return instance ? instance->Group(group) : 0;
}

HFrame FriendsGroupGetItem(HFrame group, uint32_t item) {
    const CFriendsGroup* instance = FriendsGroupInstance(group);
    return instance ? instance->Item(item) : 0;
}

HFrame FriendsGroupGetRow(HFrame group, uint32_t friendId) {
    const CFriendsGroup* instance = FriendsGroupInstance(group);
    return instance ? instance->Row(friendId) : 0;
}

uint32_t FriendsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CFriends>(hdr, data, out);
}

uint32_t FriendsListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The array used for registering also does the routing here, so a message added to it needs
    // its own case in OnMessage.
    for (uint32_t msg : s_friendsListMsgs)
        if (hdr.msgId == msg) {
            UiCtlInstanceGet<CFriendsList>(hdr)->OnMessage(msg, data);
            return 0;
        }
    return UiCtlInstance<CFriendsList>(hdr, data, out);
}

uint32_t FriendsStatusRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CFriendsStatusRow>(hdr, data, out);
}

uint32_t FriendsGroupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The group's own messages are handled only once the instance exists; before that they go the
    // general way below.
    if (hdr.param && *hdr.param) {
        CFriendsGroup* group = UiCtlInstanceGet<CFriendsGroup>(hdr);
        switch (hdr.msgId) {
            case FRIENDS_GROUP_MSG_ADD:
                group->Add(static_cast<const FriendRec*>(data));
                return 0;
            // For this message and for reenabling, data is just a flag: null means false. Removing
            // passes the friend id itself in data.
            case FRIENDS_GROUP_MSG_ENABLE:
                group->Enable(data != nullptr);
                return 0;
            case FRIENDS_GROUP_MSG_REMOVE:
                group->Remove(FriendsValue(data));
                return 0;
            case FRIENDS_GROUP_MSG_REENABLE:
                if (group->HasBox())
                    group->Reenable(data != nullptr);
                return 0;
        }
    }
    return UiCtlInstance<CFriendsGroup>(hdr, data, out);
}

uint32_t FriendRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CFriendRow>(hdr, data, out);
}

uint32_t FriendRenameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The result is a broadcast, so it is dropped here while the dialog has no instance to receive
    // it.
    if (hdr.msgId == UI_MSG_FRIEND_RENAME_RESULT) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CFriendRename>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CFriendRename>(hdr, data, out);
}

void FriendsUiRegister() {
    // The view needs only this procedure; the list, its groups and their rows are all created from
    // within it.
    GmViewSetDialogProc(GM_DLG_FRIENDS, FriendsProc);
}
