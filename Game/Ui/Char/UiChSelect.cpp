// The character select screen: builds the card list from the login service's characters, keeps the
// player's card order, runs Play, Create, Delete and the renames, and tells the scene about every
// card and the chosen character.
#include "Game/Ui/Char/UiChSelect.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Char/UiChDialogs.h"
#include "Game/Ui/Char/UiChInfo.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Char/UiChSummary.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

// Each row is a text and the status it stands for. The status travels as the item's data, so rows
// may be reordered freely: the first row, selected at the start, means status 1.
const UiChStatusEntry UI_CH_STATUS[UI_CH_STATUS_ENTRIES] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};
// A text's position is its sort mode, so this order must follow the UI_CH_SORT values.
const uint32_t UI_CH_SORT_TEXTS[UI_CH_SORT_MODES] = {33901, 33903, 34767};

// Play and Create exist twice, one pair for a chosen character and one for none, and exactly one
// of each is shown. With 3 characters in 5 slots and none chosen, Create is enabled while Play,
// Delete and Rename are not.
UiChButtonState UiChSelectButtons(bool enabled, bool selected, uint32_t charCount, uint32_t slotCount) {
    UiChButtonState s = {};
    s.playShown = s.createShown = selected;
    s.playNoCharShown = s.createNoCharShown = !selected;
    s.createEnabled = enabled && charCount < slotCount;
    s.deleteEnabled = s.renameEnabled = enabled && charCount > 0 && selected;
    s.accountEnabled = enabled;
    s.playEnabled = enabled && selected;
    return s;
}

namespace UiChSelectDetail {

// A record with this value opens the rename dialog instead of an error when Play is pressed.
constexpr uint32_t PLAY_STATUS_RENAME = 107;
// The code of a request the player called off, which is passed over without an error message.
constexpr uint32_t ERROR_CANCELLED = 1;
constexpr uint32_t REQUEST_DELETE = 12;
constexpr uint32_t REQUEST_PLAY = 17;
constexpr uint32_t TEXT_SLOT_COUNT = 41843;
constexpr uint32_t TEXT_SORT_LABEL = 36213;
constexpr uint32_t SORT_BOX_STYLE = 0x300;
constexpr uint32_t SORT_LABEL_STYLE = 0x8300;
constexpr uint32_t SLOT_COUNT_STYLE = 0x4000;
constexpr uint32_t DIALOG_STYLE = 0x30;
constexpr uint32_t TEXT_STYLE_TITLE = 8;
constexpr float FADE_SECONDS = 0.25f;
constexpr float HOVER_FADE_SECONDS = 0.5f;
constexpr uint32_t HOVER_NOTIFY_COUNT = 8;
constexpr uint32_t HOVER_NOTIFY_PICK = 7;
constexpr uint32_t HOVER_PICK_NOTIFY_DONE = 9;
// Roomier than a character name, which has at most UI_CH_NAME_CHARS units.
constexpr uint32_t SELECTED_CHARS = 64;
constexpr uint32_t CLICK_SOUND = 175328;  // an archive file

struct Button {
    uint32_t code;
    const char16_t* name;
    uint32_t style;
    uint32_t text;
};
// In the order they are made.
constexpr Button BUTTONS[] = {
    {UI_CH_SELECT_CHILD_PLAY, u"Play", 0xC40000, 451},
    {UI_CH_SELECT_CHILD_CREATE, u"CharCreate", 0x440000, 447},
    {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, u"PlayNoChar", 0x440000, 451},
    {UI_CH_SELECT_CHILD_CREATE_NO_CHAR, u"CharCreateNoChar", 0xC40000, 447},
    {UI_CH_SELECT_CHILD_DELETE, u"CharDelete", 0x440002, 448},
    {UI_CH_SELECT_CHILD_LOGOUT, u"Logout", 0x442000, 450},
    {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, u"EditAcct", 0x440000, 449},
    {UI_CH_SELECT_CHILD_RENAME, u"CharRename", 0x440002, 87533},
};

// Points into the message it was read from and must not be kept after the handler returns.
struct EventView {
    uint32_t id;
    uint32_t bytes;
    const uint8_t* data;
};

// The header is copied out, so the message needs no particular alignment; the payload starts right
// behind it.
EventView ReadEvent(const void* message) {
    EvtPosted posted;
    memcpy(&posted, message, sizeof(posted));
    return {posted.postedId, posted.bytes, static_cast<const uint8_t*>(message) + sizeof(EvtPosted)};
}

uint32_t Word(const EventView& event, uint32_t offset) {
    uint32_t word = 0;
    // A payload too short for the word gives 0 and nothing past its end is read.
    if (event.bytes >= offset + 4)
        memcpy(&word, event.data + offset, 4);
    return word;
}

// The sort box: its drop list passes on every choice, its label sits beside it.
uint32_t SortBoxProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY: {
            auto* notify = static_cast<FrameNotifyData*>(data);
            // Only notifications of the drop list with an id above 6 go on. They are sent from the
            // box, so the screen receives them under the box's child code.
            if (notify->childCode == 0 && notify->notifyId > 6)
                FrameNotify(hdr.frameId, notify->notifyId, notify->data, notify->out);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const HFrame label = FrameGetChild(hdr.frameId, 1);
            const HFrame list = FrameGetChild(hdr.frameId, 0);
            // Half a line of text separates label and list. The measure case below adds the same
            // gap; the two must agree or the list would not fit the box.
            const float inset = FrameGetFontHeight(hdr.frameId) * 0.5f;
            const Vec2 labelSize = label ? FrameMeasure(label, {1000, 1000}) : Vec2{0, 0};
            if (label)
                FrameSetRect(label, {0, 0}, labelSize);
            if (list)
                FrameSetRect(list, {labelSize.x + inset, 0}, FrameMeasure(list, {1000, 1000}));
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<const FrameMeasureMsg*>(data);
            const HFrame label = FrameGetChild(hdr.frameId, 1);
            const HFrame list = FrameGetChild(hdr.frameId, 0);
            const Vec2 a = label ? FrameMeasure(label, {1000, 1000}) : Vec2{0, 0};
            const Vec2 b = list ? FrameMeasure(list, {1000, 1000}) : Vec2{0, 0};
            // The widths add up while the taller of the two gives the height.
            if (measure->result)
                *measure->result = {a.x + b.x + FrameGetFontHeight(hdr.frameId) * 0.5f,
                                    a.y > b.y ? a.y : b.y};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The screen's state and its handlers. m_selectedChar decides what the buttons, the panel and Play
// work on. Rebuild makes the cards anew from the login service's records, and requests that take
// time run between a wait child and the event that answers them.
class CUiChSelect : public CCtlInstance {
public:
    void OnContent(void* data) override;
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnEnable(void* data) override;
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;
    void OnShow(void* data) override;
    void OnSize(void* data) override;

    // Remembered from the last pick or rebuild, not asked from the selector.
    uint32_t SelectedCard() const { return m_selectedCard; }
    void Select(const char16_t* name);
    void Play();

private:
    void CreateChildren();
    void Rebuild(uint32_t mode);
    void TakeSelection(const char16_t* name);
    void UpdateButtons();
    void ShowInfo(const char16_t* name);
    void PlaceInfo(float width, float height);
    void PressCreate();
    void PlayNow();
    void OnDeleted(const char16_t* name);
    void OnDeleteEvent(const EventView& event);
    void OnPlayEvent(const EventView& event);
    void OnRenamed(const UiChSelectRename& rename);
    void OnSelectorPick(const UiChSelectorPick& pick);
    void OnHoverNotify(const FrameNotifyData& notify);
    // Does nothing when the child does not exist, so callers need not test for it.
    void Fade(uint32_t code, bool in, uint32_t flags = 0) {
        if (const HFrame child = Child(code))
            FrameFadeOpacity(child, in ? 0.0f : 1.0f, in ? 1.0f : 0.0f, HOVER_FADE_SECONDS, flags);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void DestroyChild(uint32_t code) {
        if (const HFrame child = Child(code))
            FrameDestroy(child);
    }
    // An empty name is the one sign that no character is chosen.
    bool Selected() const { return m_selectedChar[0] != 0; }

    // Characters listed by the last Rebuild, without empty slots; OnDeleted counts it down.
    uint32_t m_charCount = 0;
    // Starts at -1, which counts as non-zero, so the hover child is treated as wanted until a
    // count arrives.
    int32_t m_hoverCounter = -1;
    char16_t m_selectedChar[SELECTED_CHARS] = {};
    // Never negative: a selector without a chosen card is recorded as 0.
    uint32_t m_selectedCard = 0;
    // Already cut to UI_CH_LIST_MAX_SLOTS by Rebuild, so that OnDeleted builds a list of the same
    // length.
    uint32_t m_slotCount = GC_CHARACTER_SLOTS_MIN;
    // The mode as it was asked for, even an unknown one, which UiChListSort treats as the saved
    // order.
    uint32_t m_sortMode = 0;
    // Set once the event message is registered, so OnDestroy undoes only what OnCreate got as far
    // as doing.
    bool m_registered = false;
};

void CUiChSelect::CreateChildren() {
    // One buffer serves all texts in turn, so each encoded text must be used before the next one
    // is encoded.
    TArray<char16_t> coded;
    for (const Button& button : BUTTONS)
        FrameCreate(m_frameId, button.style, button.code, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, button.text)), button.name);
    const HFrame status =
        FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_STATUS, UiCtlDropListProc, nullptr, u"StatusOverride");
    for (const UiChStatusEntry& entry : UI_CH_STATUS)
        CtlDropListAddItem(status, TextEncodeIdToBuffer(&coded, entry.text), entry.status);
    // The first entry stands selected from the start, so PlayNow finds item data even if the
    // player never opens the box.
    CtlMsgSend97(status, 0);
    const HFrame selector =
        FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_SELECTOR, UiChSelectorProc, nullptr, u"Selector");
    // Layers among siblings: the carousel at -1, the information panel at 1 and the sort box at 2,
    // so that its open list lies over both.
    FrameSetSiblingLayer(selector, -1);
    const HFrame sort =
        FrameCreate(m_frameId, SORT_BOX_STYLE, UI_CH_SELECT_CHILD_SORT, SortBoxProc, nullptr, u"Sort");
    FrameSetSiblingLayer(sort, 2);
    // Child 0 of the box is the list and child 1 the label; SortBoxProc looks them up by these
    // numbers.
    const HFrame list = FrameCreate(sort, SORT_BOX_STYLE, 0, UiCtlDropListProc, nullptr, nullptr);
    for (uint32_t text : UI_CH_SORT_TEXTS)
        CtlDropListAddItem(list, TextEncodeIdToBuffer(&coded, text), 0);
    const HFrame label =
        FrameCreate(sort, SORT_LABEL_STYLE, 1, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_SORT_LABEL)), nullptr);
    FrameSetTextStyle(label, TEXT_STYLE_TITLE);
    const HFrame slots = FrameCreate(m_frameId, SLOT_COUNT_STYLE, UI_CH_SELECT_CHILD_SLOT_COUNT, CtlTextProc,
                                     nullptr, u"SlotCount");
    FrameSendMsg(slots, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
}

// The children must exist before Rebuild, which writes the slot count and fills the selector. The
// form is applied when they all stand.
void CUiChSelect::OnCreate(void*) {
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    CreateChildren();
    m_selectedChar[0] = 0;
    const int32_t mode = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
    // The box reads the order the cards are in: the stored mode's entry (an unknown one sorts as
    // the saved order, entry 0).
    const uint32_t shown = mode >= 0 && uint32_t(mode) < UI_CH_SORT_MODES ? uint32_t(mode) : 0;
    if (const HFrame sort = Child(UI_CH_SELECT_CHILD_SORT))
        CtlMsgSend97(FrameGetChild(sort, 0), shown);
    // An unset, negative preference means the saved order. Larger unknown numbers go through, as
    // UiChListSort handles them.
    Rebuild(mode < 0 ? 0 : uint32_t(mode));
    FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    if (!m_charCount) {
        // A new account goes straight to character creation.
        if (const HFrame create = Child(UI_CH_SELECT_CHILD_CREATE))
            CtlMsgSignal86(create);
    }
    // The signal above runs the creation path, whose handlers may close this screen. A frame on
    // its way out gets no form and no registration.
    if (!FrameIsValid(m_frameId) || FrameIsDestroying(m_frameId))
        return;
    FrameApplyForm(m_frameId, u"UiCharSelect");
    FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = true;
    // The cards and buttons are reachable with a pad from the moment the list shows.
    FrameSetGamepadFlags(m_frameId, FRAME_GAMEPAD_FOCUSABLE, 0);
    FrameGamepadFocus(m_frameId);
}

void CUiChSelect::OnContent(void* data) {
    const auto* p = static_cast<const FrameContentParams*>(data);
    // Only the lowest layer bit asks for the art drawn here.
    if (p->layers & 0x1)
        UiArtCreateLayer(m_frameId, &p->width, 0);
}

void CUiChSelect::OnDestroy() {
    if (m_registered)
        FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = false;
}

// Reads the records again, sorts them, then hands each card first to this frame's listeners and
// then to the selector, and finally restores the choice. It is the one way cards are made, used at
// the start, after a creation or deletion and on a new sort mode.
void CUiChSelect::Rebuild(uint32_t mode) {
    m_sortMode = mode;
    TArray<GcCharacterInfo> records;
    GcCharacterInfo info;
    // The index is asked upwards until the service has no more, so the number of records need not
    // be known.
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i)
        records.Add(info);
    m_slotCount = GcGetCharacterSlotCount();
    // A slot number plus one is saved in a signed byte, so larger counts cannot be kept.
    if (m_slotCount > UI_CH_LIST_MAX_SLOTS) {
        LogMsg(LOG_ERROR, "Character slot count %u shown as %u", m_slotCount, UI_CH_LIST_MAX_SLOTS);
        m_slotCount = UI_CH_LIST_MAX_SLOTS;
    }
    TArray<UiChListEntry> list;
    // The count leaves out records marked for deletion, so the slot text, the Create button and
    // the empty cards all agree.
    m_charCount = UiChListBuild(&list, records.Ptr(), records.Count(), m_slotCount);
    TArray<char16_t> coded;
    CtlTextSetCodedText(Child(UI_CH_SELECT_CHILD_SLOT_COUNT),
                        TextEncodeToBuffer(&coded, TEXT_SLOT_COUNT, TEXT_PARAM_NUM1, m_slotCount,
                                           TEXT_PARAM_NUM2, m_charCount, TEXT_PARAM_END));
    TArray<uint8_t> order;
    UiChOrderFromString(PrefGetString(PREF_STRING_SLOT_ORDER), &order);
    bool resave = false;
    UiChListSort(&list, mode, &order, &resave);
    // A refused byte was repaired in order; storing it now spares the next start the same repair.
    if (resave) {
        UiChOrderToString(order, &coded);
        PrefSetString(PREF_STRING_SLOT_ORDER, coded.Ptr());
    }
    const HFrame self = m_frameId;
    // Sent ahead of the first card, so listeners can let go of the old cards before new ones come.
    FrameNotify(self, UI_CH_SELECT_NOTIFY_REBUILD, nullptr, nullptr);
    const HFrame selector = Child(UI_CH_SELECT_CHILD_SELECTOR);
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        // Both pointers stay null for a free slot, which still gets its card.
        UiChSelectCard card = {nullptr, nullptr};
        UiChModel* model = nullptr;
        if (!UiChListIsEmpty(list[i])) {
            model = UiChModelCreate();
            // The model starts with no owner. This reference keeps it alive while the two calls
            // below offer it, and the release afterwards leaves it to whoever took one, or
            // destroys it.
            UiChModelAddRef(model);
            // The record pointer leads into the local list, so receivers must copy what they need
            // before they return.
            card = {&list[i].info, model};
        }
        FrameNotify(self, UI_CH_SELECT_NOTIFY_CARD, &card, nullptr);
        FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, &card, nullptr);
        if (model)
            UiChModelRelease(model);
    }
    // A choice made earlier survives the rebuild. Without one, the login service's current
    // character is taken unless it is marked for deletion.
    if (Selected()) {
        Select(m_selectedChar);
        FrameNotify(self, UI_CH_SELECT_NOTIFY_SELECTED, m_selectedChar, nullptr);
    } else {
        GcCharacterInfo current;
        const char16_t* name = nullptr;
        if (GcGetCharacterInfo(nullptr, &current) && !current.deletion)
            name = current.name;
        // The name points into this local record, so the terminator must be in place before it is
        // used as text.
        current.name[UI_CH_NAME_CHARS - 1] = 0;
        Select(name);
        FrameNotify(self, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(name), nullptr);
    }
    int32_t card = -1;
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_GET, nullptr, &card);
    // The selector is asked only after the selection was passed on, so the stored card matches the
    // chosen name.
    m_selectedCard = card < 0 ? 0 : uint32_t(card);
}

// For a choice that comes from outside the carousel: it updates this screen and then moves the
// selector. A null name clears both.
void CUiChSelect::Select(const char16_t* name) {
    TakeSelection(name);
    FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_SELECT,
                 name ? m_selectedChar : nullptr, nullptr);
}

// Updates the panel and the buttons without telling the selector. The copy comes first, since both
// read the new choice.
void CUiChSelect::TakeSelection(const char16_t* name) {
    StrCopy(m_selectedChar, name ? name : u"", SELECTED_CHARS);
    ShowInfo(m_selectedChar);
    UpdateButtons();
}

void CUiChSelect::ShowInfo(const char16_t* name) {
    HFrame info = Child(UI_CH_SELECT_CHILD_INFO);
    // Without a character the panel fades out but stays, so that the next choice can reuse it.
    if (!name[0]) {
        if (info)
            FrameFadeOpacity(info, 1, 0, FADE_SECONDS, 0);
        return;
    }
    if (!info) {
        info = FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_INFO, UiChInfoProc, const_cast<char16_t*>(name),
                           u"Info");
        FrameSubclass(info, UiChInfoBackgroundProc, 0);
        // Applied a second time, because the panel did not exist when OnCreate applied the form.
        FrameApplyForm(m_frameId, u"UiCharSelect");
        FrameSetSiblingLayer(info, 1);
        // A panel made after the screen took its size (the first character shown once the list
        // arrives, or on the way back from a game) gets no size message of its own.
        const Rect screen = FrameGetFrameRect(m_frameId);
        PlaceInfo(screen.x1 - screen.x0, screen.y1 - screen.y0);
        FrameFadeOpacity(info, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        return;
    }
    // An existing panel is only given the new name and faded in again.
    FrameSendMsg(info, UI_CH_INFO_MSG_SHOW, const_cast<char16_t*>(name), nullptr);
    FrameFadeOpacity(info, 0, 1, FADE_SECONDS, 0);
}

// The one place that shows and enables the buttons. Whatever changes the selection, the counts or
// the frame's enabled state must lead here.
void CUiChSelect::UpdateButtons() {
    const UiChButtonState s =
        UiChSelectButtons(FrameIsEnabled(m_frameId), Selected(), m_charCount, m_slotCount);
    const struct {
        uint32_t code;
        bool shown;
        bool enabled;
    } rows[] = {
        {UI_CH_SELECT_CHILD_PLAY, s.playShown, s.playEnabled},
        {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, s.playNoCharShown, s.playEnabled},
        {UI_CH_SELECT_CHILD_CREATE, s.createShown, s.createEnabled},
        {UI_CH_SELECT_CHILD_CREATE_NO_CHAR, s.createNoCharShown, s.createEnabled},
        {UI_CH_SELECT_CHILD_DELETE, true, s.deleteEnabled},
        {UI_CH_SELECT_CHILD_RENAME, true, s.renameEnabled},
        {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, true, s.accountEnabled},
        {UI_CH_SELECT_CHILD_LOGOUT, true, s.accountEnabled},
        {UI_CH_SELECT_CHILD_STATUS, true, s.playEnabled},
    };
    for (const auto& row : rows) {
        // A child that is missing is skipped, so the table may name more than was made.
        if (const HFrame child = Child(row.code)) {
            FrameShow(child, row.shown);
            FrameEnable(child, row.enabled);
        }
    }
}

void CUiChSelect::OnEnable(void*) {
    // While a request runs the frame is disabled, and this turns all the buttons off until the
    // answer enables it again.
    UpdateButtons();
}

void CUiChSelect::OnShow(void* data) {
    // The message carries its flag in the pointer itself: null means hidden.
    const bool shown = data != nullptr;
    if (const HFrame selector = Child(UI_CH_SELECT_CHILD_SELECTOR))
        FrameShow(selector, shown);
}

void CUiChSelect::PressCreate() {
    int32_t card = -1;
    FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_GET, nullptr, &card);
    // The selector's answer is preferred; the remembered card fills in when it has none chosen.
    const uint32_t slot = card < 0 ? m_selectedCard : uint32_t(card);
    // The slot travels as the pointer's value, not as an address.
    FrameNotify(m_frameId, UI_CH_SELECT_NOTIFY_CREATE, reinterpret_cast<void*>(uintptr_t(slot)), nullptr);
    if (FrameIsValid(m_frameId))
        m_selectedChar[0] = 0;
}

// Goes through the obstacles in turn: no choice, no record, a rename that must come first, another
// refusal code. Only then does it play, at once for the current character and otherwise after the
// service has agreed.
void CUiChSelect::Play() {
    if (!Selected())
        return;
    GcCharacterInfo record;
    if (!GcGetCharacterInfo(m_selectedChar, &record)) {
        LogMsg(LOG_ERROR, "%s", "The selected character is not in the list");
        return;
    }
    if (record.value == PLAY_STATUS_RENAME) {
        // The dialog is made once; further presses of Play leave the open one alone.
        if (!Child(UI_CH_SELECT_CHILD_FORCED_RENAME))
            UiChDialogCreate(m_frameId, UI_CH_SELECT_CHILD_FORCED_RENAME, UiChRenameProc, m_selectedChar);
        return;
    }
    if (record.value) {
        UiErrorShowCode(m_frameId, UI_CH_SELECT_CHILD_ERROR, record.value);
        return;
    }
    GcCharacterInfo current;
    // The service already holds this character as current, so no request and no wait are needed.
    if (GcGetCharacterInfo(nullptr, &current) && UiChNameCompare(current.name, m_selectedChar) == 0) {
        PlayNow();
        return;
    }
    FrameEnable(m_frameId, false);
    // Must exist before the request goes out, because OnPlayEvent ignores an answer when no one is
    // waiting.
    FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_WAIT_PLAY, DlgNetCancelProc, nullptr, nullptr);
    const uint32_t playState[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
    GcCharacterPlay(m_selectedChar);
}

// Reached directly from Play or later from the service's answer. It therefore looks the record up
// afresh and compares the name before passing it on.
void CUiChSelect::PlayNow() {
    GcCharacterInfo record;
    if (!GcGetCharacterInfo(m_selectedChar, &record) || UiChNameCompare(record.name, m_selectedChar) != 0) {
        LogMsg(LOG_ERROR, "%s", "The character to play left the list");
        return;
    }
    const HFrame status = Child(UI_CH_SELECT_CHILD_STATUS);
    // The item's data is read, not its position: the second row means status 3.
    const uint32_t statusOverride =
        status ? CtlDropListGetItemData(status, CtlDropListGetSelection(status)) : 0;
    UiChPlayRecord play = {};
    memcpy(play.id, record.id, sizeof(play.id));
    StrCopy(play.name, record.name, UI_CH_NAME_CHARS);
    // The stored length is cut to the array, and the copy below uses the cut length.
    play.summaryBytes =
        record.summaryBytes < GC_CHARACTER_SUMMARY_BYTES ? record.summaryBytes : GC_CHARACTER_SUMMARY_BYTES;
    memcpy(play.summary, record.summary, play.summaryBytes);
    // Item data outside 0 to 3 becomes 0.
    play.statusOverride = statusOverride < UI_CH_STATUS_ENTRIES ? statusOverride : 0;
    // The record lives on this stack, so listeners must copy it during the call.
    FrameNotify(m_frameId, UI_CH_SELECT_NOTIFY_PLAY, &play, nullptr);
}

void CUiChSelect::OnEvent(void* data) {
    const EventView event = ReadEvent(data);
    switch (event.id) {
        case GC_EVT_CHARACTER_DELETE:
            OnDeleteEvent(event);
            break;
        case GC_EVT_CHARACTER_PLAY:
            OnPlayEvent(event);
            break;
        case GC_EVT_CHARACTER_CREATE:
            // The new character appears by way of a full rebuild in the mode already shown.
            Rebuild(m_sortMode);
            break;
        default:
            break;
    }
}

// Reads the common form of an answer: a four-byte code followed by a name that may lack its
// terminator.
UiErrorRecord ErrorRecord(const EventView& event) {
    UiErrorRecord record = {};
    record.code = Word(event, 0);
    const uint32_t nameBytes = event.bytes > 4 ? event.bytes - 4 : 0;
    // A payload of 14 bytes leaves 10 for the name, which are 5 units, and the terminator goes to
    // position 5. Longer names are cut to UI_CH_NAME_CHARS, and an odd last byte is dropped.
    const uint32_t chars = nameBytes / 2 < UI_CH_NAME_CHARS ? nameBytes / 2 : UI_CH_NAME_CHARS;
    memcpy(record.name, event.data + 4, chars * 2);
    record.name[chars < UI_ERROR_NAME_CHARS ? chars : UI_ERROR_NAME_CHARS - 1] = 0;
    return record;
}

void CUiChSelect::OnDeleteEvent(const EventView& event) {
    // The wait child marks a request of this screen. Without it the event belongs to something
    // else or comes too late.
    if (!Child(UI_CH_SELECT_CHILD_WAIT_DELETE))
        return;
    DestroyChild(UI_CH_SELECT_CHILD_WAIT_DELETE);
    // Enabled before the outcome is handled, so the buttons are worked out for a usable screen.
    FrameEnable(m_frameId, true);
    const UiErrorRecord record = ErrorRecord(event);
    if (record.code == 0) {
        char16_t name[UI_CH_NAME_CHARS + 1] = {};
        StrCopy(name, record.name, UI_CH_NAME_CHARS);
        OnDeleted(name);
    } else if (record.code != ERROR_CANCELLED) {
        UiErrorShow(m_frameId, UI_CH_SELECT_CHILD_ERROR, event.id, &record);
    }
}

void CUiChSelect::OnPlayEvent(const EventView& event) {
    if (!Child(UI_CH_SELECT_CHILD_WAIT_PLAY))
        return;
    DestroyChild(UI_CH_SELECT_CHILD_WAIT_PLAY);
    FrameEnable(m_frameId, true);
    const UiErrorRecord record = ErrorRecord(event);
    if (record.code == 0) {
        // The choice may have been cleared while the answer was on its way; then there is nothing
        // left to play.
        if (Selected())
            PlayNow();
    } else if (record.code != ERROR_CANCELLED) {
        UiErrorShow(m_frameId, UI_CH_SELECT_CHILD_ERROR, event.id, &record);
    }
}

// Removes the card, then rewrites the saved order so that the remaining characters keep their
// slots, and rebuilds. The saved bytes follow name order, so losing one name would shift every
// byte behind it; a placeholder with the deleted name prevents that.
void CUiChSelect::OnDeleted(const char16_t* name) {
    // Kept locally, because the notifications below may destroy the frame, and the members must
    // not be touched after that.
    const HFrame self = m_frameId;
    // Also keeps the count below from wrapping under zero.
    if (!m_charCount) {
        LogMsg(LOG_ERROR, "%s", "A character was deleted from an empty list");
        return;
    }
    FrameNotify(self, UI_CH_SELECT_NOTIFY_DELETED, const_cast<char16_t*>(name), nullptr);
    if (!FrameIsValid(self) || FrameIsDestroying(self))
        return;
    FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(name),
                 nullptr);
    if (!FrameIsValid(self) || FrameIsDestroying(self))
        return;
    m_selectedChar[0] = 0;
    UpdateButtons();
    ShowInfo(m_selectedChar);
    // The others keep their slots: the deleted one holds its place while the saved order is read.
    TArray<UiChListEntry> list;
    UiChListEntry placeholder;
    // Apart from its name the placeholder is all zero; only the name matters, as it decides the
    // place in the sort.
    memset(&placeholder, 0, sizeof(placeholder));
    placeholder.index = -1;
    StrCopy(placeholder.info.name, name, UI_CH_NAME_CHARS);
    list.Add(placeholder);
    TArray<GcCharacterInfo> records;
    GcCharacterInfo info;
    for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i)
        records.Add(info);
    // The placeholder is already in the list, so it is sorted among the others and uses up one of
    // the m_slotCount entries.
    UiChListBuild(&list, records.Ptr(), records.Count(), m_slotCount);
    TArray<uint8_t> order;
    UiChOrderFromString(PrefGetString(PREF_STRING_SLOT_ORDER), &order);
    // With names A, B, C and bytes 3, 1, 2 the slots are 2, 0 and 1. Deleting B leaves A in 2 and
    // C in 1, saved as 3, 2, and the rebuild gives the empty card slot 0.
    UiChListApplyOrder(&list, order.Ptr(), order.Count());
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (UiChNameCompare(list[i].info.name, name) == 0) {
            // Removed only after the slots were given out, and in order, since the bytes saved
            // next must follow the names.
            list.DeleteOrdered(i);
            break;
        }
    }
    UiChListSaveOrder(list, &order);
    TArray<char16_t> text;
    UiChOrderToString(order, &text);
    PrefSetString(PREF_STRING_SLOT_ORDER, text.Ptr());
    // The last character is gone: the selector is cleared and creation is asked for. If the
    // listener leaves this screen standing, the rebuild below still shows the empty cards.
    if (--m_charCount == 0) {
        m_selectedChar[0] = 0;
        UpdateButtons();
        FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_SELECT, nullptr, nullptr);
        FrameNotify(self, UI_CH_SELECT_NOTIFY_CREATE, nullptr, nullptr);
        if (!FrameIsValid(self) || FrameIsDestroying(self))
            return;
    }
    Rebuild(m_sortMode);
}

// Follows a rename without a rebuild: the selector is told to rename its card, and the panel shows
// the new name.
void CUiChSelect::OnRenamed(const UiChSelectRename& rename) {
    if (const HFrame info = Child(UI_CH_SELECT_CHILD_INFO))
        FrameFadeOpacity(info, 1, 0, FADE_SECONDS, 0);
    // The choice must carry the new name before the panel and later Play look the character up by
    // it.
    StrCopy(m_selectedChar, rename.newName, UI_CH_NAME_CHARS);
    ShowInfo(m_selectedChar);
    FrameNotify(m_frameId, UI_CH_SELECT_NOTIFY_RENAMED, const_cast<UiChSelectRename*>(&rename), nullptr);
    if (const HFrame selector = Child(UI_CH_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, UI_CH_SELECTOR_MSG_RENAME, const_cast<UiChSelectRename*>(&rename), nullptr);
}

// The counterpart of Select for a choice made in the carousel itself.
void CUiChSelect::OnSelectorPick(const UiChSelectorPick& pick) {
    // The carousel already shows the picked card as chosen. Handing the name back to the selector
    // would, for an empty slot's card (no name), choose no card at all, and the next arrow key
    // would start again from the first card.
    TakeSelection(pick.name);
    FrameNotify(m_frameId, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(pick.name), nullptr);
    // An index that is negative as a signed number means no card and is stored as 0.
    m_selectedCard = int32_t(pick.index) < 0 ? 0 : pick.index;
    // Activating a card acts through the matching button, Play for a character and Create for an
    // empty slot, so both ways lead to the same handling.
    if (pick.activate) {
        const HFrame button =
            Child(pick.name && pick.name[0] ? UI_CH_SELECT_CHILD_PLAY : UI_CH_SELECT_CHILD_CREATE);
        if (button)
            CtlMsgSignal86(button);
    }
}

void CUiChSelect::OnNotify(void* data) {
    const auto& notify = *static_cast<const FrameNotifyData*>(data);
    // The click sound is played here for every button with a child code other than 0, so the cases
    // below need not do it.
    if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && notify.childCode != 0) {
        char16_t path[3];
        MakeArchiveFilePath(CLICK_SOUND, path);
        UiPlaySound(path, false);
    }
    switch (notify.childCode) {
        case UI_CH_SELECT_CHILD_LOGOUT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, UI_CH_SELECT_NOTIFY_LOGOUT, nullptr, nullptr);
            break;
        // Both copies of the button end in Play, which itself does nothing without a choice.
        case UI_CH_SELECT_CHILD_PLAY:
        case UI_CH_SELECT_CHILD_PLAY_NO_CHAR:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Play();
            break;
        case UI_CH_SELECT_CHILD_CREATE:
        case UI_CH_SELECT_CHILD_CREATE_NO_CHAR:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                PressCreate();
            break;
        case UI_CH_SELECT_CHILD_DELETE:
            // Needs a chosen character and no dialog already open, so a second click cannot stack
            // another one.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && Selected() &&
                !Child(UI_CH_SELECT_CHILD_DELETE_DIALOG))
                UiChDialogCreate(m_frameId, UI_CH_SELECT_CHILD_DELETE_DIALOG, UiChDeleteProc, m_selectedChar);
            break;
        case UI_CH_SELECT_CHILD_EDIT_ACCOUNT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT, nullptr, nullptr);
            break;
        case UI_CH_SELECT_CHILD_RENAME:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && Selected() &&
                !Child(UI_CH_SELECT_CHILD_RENAME_DIALOG))
                UiChDialogCreate(m_frameId, UI_CH_SELECT_CHILD_RENAME_DIALOG, UiChNameChangeProc,
                                 m_selectedChar);
            break;
        case UI_CH_SELECT_CHILD_DELETE_DIALOG:
            if (notify.notifyId == 2 || notify.notifyId == 3) {
                // Notification 3 enables the screen and 2 disables it; OnEnable then updates the
                // buttons.
                FrameEnable(m_frameId, notify.notifyId == 3);
            } else if (notify.notifyId == UI_CH_DIALOG_NOTIFY_DONE && notify.data) {
                // The name is copied out of the dialog's data before other frames are changed.
                char16_t name[UI_CH_NAME_CHARS + 1] = {};
                StrCopy(name, static_cast<const char16_t*>(notify.data), UI_CH_NAME_CHARS);
                FrameEnable(m_frameId, false);
                // Made before the request, since OnDeleteEvent passes over an answer that finds no
                // wait child.
                FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
                GcCharacterDelete(name);
            }
            break;
        case UI_CH_SELECT_CHILD_RENAME_DIALOG:
        case UI_CH_SELECT_CHILD_FORCED_RENAME:
            if (notify.notifyId == 2 || notify.notifyId == 3)
                FrameEnable(m_frameId, notify.notifyId == 3);
            else if (notify.notifyId == UI_CH_DIALOG_NOTIFY_DONE && notify.data)
                OnRenamed(*static_cast<const UiChSelectRename*>(notify.data));
            break;
        case UI_CH_SELECT_CHILD_SELECTOR:
            if (notify.notifyId == UI_CH_SELECTOR_NOTIFY_PICK && notify.data)
                OnSelectorPick(*static_cast<const UiChSelectorPick*>(notify.data));
            break;
        case UI_CH_SELECT_CHILD_SORT:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                const uint32_t mode = uint32_t(uintptr_t(notify.data));
                // Only a known mode is stored. Rebuild gets the raw number, which UiChListSort
                // also treats as the saved order if unknown.
                PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, int32_t(mode < UI_CH_SORT_MODES ? mode : 0));
                Rebuild(mode);
            }
            break;
        case UI_CH_SELECT_CHILD_HOVER:
        case UI_CH_SELECT_CHILD_HOVER_PICK:
            OnHoverNotify(notify);
            break;
        case UI_CH_SELECT_CHILD_WAIT_DELETE:
            if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL)
                GcCancelRequest(REQUEST_DELETE);
            break;
        case UI_CH_SELECT_CHILD_WAIT_PLAY:
            if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL)
                GcCancelRequest(REQUEST_PLAY);
            break;
        default:
            break;
    }
}

// The hover pair: 3 stays in while its counter is non-zero, a pick swaps it for 4, and 4's end
// gives one hover back.
void CUiChSelect::OnHoverNotify(const FrameNotifyData& notify) {
    if (notify.childCode == UI_CH_SELECT_CHILD_HOVER) {
        if (notify.notifyId == HOVER_NOTIFY_COUNT) {
            m_hoverCounter = int32_t(uintptr_t(notify.data));
            // A count of zero starts no fade here; the fade out comes from a pick or from the end
            // of one.
            if (m_hoverCounter)
                Fade(UI_CH_SELECT_CHILD_HOVER, true);
        } else if (notify.notifyId == HOVER_NOTIFY_PICK) {
            Fade(UI_CH_SELECT_CHILD_HOVER_PICK, true, FRAME_FADE_FOCUS);
            Fade(UI_CH_SELECT_CHILD_HOVER, false);
        }
        return;
    }
    if (notify.notifyId != HOVER_PICK_NOTIFY_DONE)
        return;
    // Non-null data means that a hover was used up. A counter of 2 falls to 1 and the hover child
    // fades in again; the next one brings it to 0 and fades it out.
    if (notify.data)
        --m_hoverCounter;
    Fade(UI_CH_SELECT_CHILD_HOVER, m_hoverCounter != 0);
    Fade(UI_CH_SELECT_CHILD_HOVER_PICK, false);
}

// The information panel stands at the top right, clear of the buttons along the bottom. Its frame
// takes in the length its backdrop reaches below it: a frame's art is drawn only inside the frame,
// and that length is the room under the panel's last line.
void CUiChSelect::PlaceInfo(float width, float height) {
    // Called both on a size message and right after the panel is made, so it copes with a missing
    // panel and with a screen that has no size yet.
    const HFrame info = Child(UI_CH_SELECT_CHILD_INFO);
    if (!info || width <= 0 || height <= 0)
        return;
    Vec2 size = FrameMeasure(info, {320, height / 2});
    size.y += UI_CH_INFO_BACKGROUND_DROP;
    // The y axis points upwards. On a 1280 by 800 screen a panel measured 300 by 200 becomes 236
    // high and stands at 964, 548, which leaves 16 units to the right and above.
    FrameSetRect(info, {width - size.x - 16, height - size.y - 16}, size);
}

// Until a form places them, the buttons stand in a row along the bottom and the lists at the top.
void CUiChSelect::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float width = size->width, height = size->height;
    // A frame without an area lays nothing out and waits for a real size.
    if (width <= 0 || height <= 0)
        return;
    // The order matters: each button for a chosen character comes right before its twin for none.
    const uint32_t row[] = {UI_CH_SELECT_CHILD_LOGOUT, UI_CH_SELECT_CHILD_EDIT_ACCOUNT,
                            UI_CH_SELECT_CHILD_DELETE, UI_CH_SELECT_CHILD_RENAME,
                            UI_CH_SELECT_CHILD_CREATE, UI_CH_SELECT_CHILD_CREATE_NO_CHAR,
                            UI_CH_SELECT_CHILD_PLAY,   UI_CH_SELECT_CHILD_PLAY_NO_CHAR};
    float x = 16;
    for (uint32_t code : row) {
        const HFrame child = Child(code);
        if (!child)
            continue;
        const Vec2 size = FrameMeasure(child, {200, 60});
        FrameSetRect(child, {x, 16}, size);
        // The position does not move on after the first of a pair, so both stand in one place and
        // only the shown one is seen. If Play is 100 wide at x 300, its twin is at 300 too and the
        // next place would be 408.
        if (code != UI_CH_SELECT_CHILD_CREATE && code != UI_CH_SELECT_CHILD_PLAY)
            x += size.x + 8;
    }
    float y = height - 16;
    for (uint32_t code :
         {UI_CH_SELECT_CHILD_STATUS, UI_CH_SELECT_CHILD_SORT, UI_CH_SELECT_CHILD_SLOT_COUNT}) {
        if (const HFrame child = Child(code)) {
            const Vec2 size = FrameMeasure(child, {300, 60});
            // The lists stack downwards from the top edge. At height 800 a first box 30 high goes
            // to y 754, and the next one ends 8 below that, at 746.
            y -= size.y;
            FrameSetRect(child, {16, y}, size);
            y -= 8;
        }
    }
    PlaceInfo(width, height);
    // The carousel starts above the row of buttons, spans the full width and takes 35 percent of
    // the height.
    if (const HFrame selector = Child(UI_CH_SELECT_CHILD_SELECTOR))
        FrameSetRect(selector, {0, 80}, {width, height * 0.35f});
}

}  // namespace UiChSelectDetail

// Answers the three messages of this screen from its instance and leaves the rest, creation
// included, to the instance helper, which leads to the CUiChSelect handlers.
uint32_t UiChSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiChSelectDetail;
    switch (hdr.msgId) {
        case UI_CH_SELECT_MSG_GET_CARD:
            if (out)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CUiChSelect>(hdr)->SelectedCard();
            return 0;
        case UI_CH_SELECT_MSG_PLAY:
            // Selecting must come first, because Play works on the stored choice and takes no
            // name.
            UiCtlInstanceGet<CUiChSelect>(hdr)->Select(static_cast<const char16_t*>(data));
            UiCtlInstanceGet<CUiChSelect>(hdr)->Play();
            return 0;
        case UI_CH_SELECT_MSG_SELECT:
            // Null data is allowed and clears the choice.
            UiCtlInstanceGet<CUiChSelect>(hdr)->Select(static_cast<const char16_t*>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CUiChSelect>(hdr, data, out);
}
