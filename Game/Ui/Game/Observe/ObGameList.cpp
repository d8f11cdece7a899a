// The observer game list: categories of matches, each a collapsible header over a selectable list
// of match rows, the categories themselves items of one selectable list, and the card that details
// the selected match. One match is selected across all categories; the window hears every change.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Observe/Observe.h"

#include <algorithm>

namespace ObGameListDetail {

// Messages for both levels of list, the page of categories and the rows inside each category.
// Items are addressed by child code: the category number on the outer level, the game key on the
// inner one.
enum : uint32_t {
    LIST_REMOVE = 88,
    LIST_IS_EMPTY = 93,
    LIST_SORT_ITEM = 97,
    LIST_SET_SORT = 100,
    LIST_CLEAR_SELECTION = 102,
    LIST_GET_SELECTION = 103,
    LIST_SELECT = 104,
};
// Handled in ObGameCategoryProc. The numbers overlap those of the lists: 88 adds a match when sent
// to a category but removes an item when sent to a list, so check the target frame before using an
// id.
enum : uint32_t {
    CATEGORY_MSG_CLEAR_SELECTION = 86,
    CATEGORY_MSG_ADD = 88,
    CATEGORY_MSG_KEYS = 89,
    CATEGORY_MSG_IS_EMPTY = 90,
    CATEGORY_MSG_NAME = 91,
    CATEGORY_MSG_SELECTED = 92,
    CATEGORY_MSG_REMOVE = 93,
    CATEGORY_MSG_SELECT_FIRST = 94,
};
// Sent by a category to the list that holds it; they reach CList::OnNotify wrapped in a
// CTL_FRAMELIST_NOTIFY_ITEM, whose childCode tells which category spoke.
enum : uint32_t {
    CATEGORY_NOTIFY_ACTIVATED = 9,
    CATEGORY_NOTIFY_TOGGLED = 10,
    CATEGORY_NOTIFY_RESORT = 11,
    CATEGORY_NOTIFY_SELECTED = 12,
};
enum : uint32_t {
    ROW_MSG_DESELECT = 86,
    ROW_MSG_SELECT = 87,
};
constexpr uint32_t ROW_NOTIFY_PRESSED = 8;  // asks its list for the selection
constexpr uint32_t ROW_NOTIFY_DOUBLE_CLICKED = 9;
constexpr uint32_t TITLE_COLOR = 0xFFF0F0F0;
constexpr uint32_t TITLE_SELECTED_COLOR = 0xFFFFEAB8;
constexpr TextId TEXT_VERSUS = 833;
constexpr TextId TEXT_AGE = 829;
constexpr TextId TEXT_NO_OPPONENT = 834;
// Timer period of the card, half of CARD_MINUTE_MS, so a new minute shows up well within the next
// one.
constexpr float CARD_SECONDS = 30;
// Two team lines over the mission's name, time and picture.
constexpr float CARD_HEIGHT = 96;
constexpr uint32_t CARD_MINUTE_MS = 60000;
constexpr uint32_t NO_TABARD_COLOR = 7;
constexpr uint32_t ICON_SIZE = 24;
constexpr uint32_t IMAGE_LIST_SET = 89;

// Creation parameter of a category. The name points into a buffer local to CList::Add, so OnCreate
// passes it to the header at once and the category keeps only its number.
struct CategoryParam {
    uint32_t category;
    CodedString name;
};
// Carries a key query from CList::Keys through the categories. The array belongs to the caller,
// and each category appends to it.
struct KeysRequest {
    uint32_t kind;
    TArray<uint32_t>* keys;
};

// Icon art shared by the rows of every category: the first row creates it and the last one closes
// it.
HFrameImageList s_obRowImages;
// Number of live rows; it decides when the shared images are made and freed.
uint32_t s_obRowCount;

// A row stores no match data; its child code is the game key, looked up anew on each call. The
// callers use the result at once, so a row must leave its list before its game disappears from the
// mission client, or the next comparison asserts.
const ObservableGame* GameOf(HFrame row, const char* what) {
    const ObservableGame* game = MissionCliFindObservableGame(FrameGetChildCode(row));
    if (!game)
        AssertFailed(what, __FILE__, __LINE__);
    return game;
}

// Youngest match first.
int32_t CompareRows(HFrame a, HFrame b) {
    const uint32_t ageA = GameOf(a, "lhsGame")->value2, ageB = GameOf(b, "rhsGame")->value2;
    // Compared rather than subtracted because the ages are unsigned: 3 against 7 gives -1 and puts
    // the 3 first, with no wrap to worry about.
    return ageA == ageB ? 0 : ageA > ageB ? 1 : -1;
}

// Orders by category number, lowest first, so category 3 stands above category 10 whatever order
// their matches arrived in.
int32_t CompareCategories(HFrame a, HFrame b) {
    const uint32_t codeA = FrameGetChildCode(a), codeB = FrameGetChildCode(b);
    return codeA == codeB ? 0 : codeA > codeB ? 1 : -1;
}

// Creates a named text child that the parent's form can place. A negative textStyle skips the
// style call and keeps what the text was created with.
HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, const char16_t* name, int32_t textStyle) {
    const HFrame text = FrameCreate(parent, style, code, CtlTextProc, nullptr, name);
    if (textStyle >= 0)
        FrameSetTextStyle(text, textStyle);
    // The text gives up its mouse flags, because the row handles presses and hovering itself.
    FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

// ---- Category ----

class CCategory : public CCtlInstance {
public:
    // Holds a value one past OB_CATEGORY_OTHER (13) until OnCreate stores the real number.
    uint32_t m_category = 14;

    HFrame Header() const { return FrameGetChild(m_frameId, OB_CATEGORY_CHILD_HEADER); }
    HFrame Rows() const { return FrameGetChild(m_frameId, OB_CATEGORY_CHILD_ROWS); }
    // The visibility of the rows is the open state itself; no separate flag exists that could
    // disagree with it.
    bool IsOpen() const { return FrameIsShown(Rows()); }

    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const CategoryParam*>(createParam);
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_category = param->category;
        const HFrame header = FrameCreate(m_frameId, 0x300, OB_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
                                          const_cast<char16_t*>(param->name), nullptr);
        const HFrame rows =
            FrameCreate(m_frameId, 0x300, OB_CATEGORY_CHILD_ROWS, CtlFrameListSelectProc, nullptr, nullptr);
        // Set while the list is still empty, so the order applies from the first row on.
        FrameSendMsg(rows, LIST_SET_SORT, reinterpret_cast<void*>(CompareRows), nullptr);
        const uint32_t pref = ObGameCategoryPref(m_category);
        // The preference records the collapsed state, hence the negation. A category without a
        // preference (0) starts open.
        const bool open = !(pref && PrefGetFlag(pref));
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(open)),
                     nullptr);
        FrameShow(rows, open);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == OB_CATEGORY_CHILD_HEADER) {
            // Header notification 7 carries the wanted open state in its data; 8 with null data is
            // passed up so that CList sorts this category into place again.
            if (n->notifyId == 7)
                Toggle(n->data != nullptr);
            else if (n->notifyId == 8 && !n->data)
                FrameNotify(m_frameId, CATEGORY_NOTIFY_RESORT, nullptr, nullptr);
            return;
        }
        if (n->childCode != OB_CATEGORY_CHILD_ROWS)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            // Only double clicks travel on from here; a plain press is a request to the row list,
            // which reports the outcome through the selected notification below.
            if (item && item->notifyId == ROW_NOTIFY_DOUBLE_CLICKED)
                FrameNotify(m_frameId, CATEGORY_NOTIFY_ACTIVATED, nullptr, nullptr);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The outer list selects this category first, and the others drop their rows.
            FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
            // The handlers run by the notification above may destroy this category, so the frame
            // is tested before it is used again. The data passed on is the key of the selected
            // match, which ends up in CList::Select.
            if (FrameIsValid(m_frameId))
                FrameNotify(m_frameId, CATEGORY_NOTIFY_SELECTED, n->data, nullptr);
        }
    }
    // Saves the state inverted, as collapsed, then updates header and rows. The rows must change
    // visibility before the relayout, since OnMeasure and OnSize read IsOpen. Without a preference
    // the choice lasts only as long as this category frame.
    void Toggle(bool open) {
        if (const uint32_t pref = ObGameCategoryPref(m_category))
            PrefSetFlag(pref, !open);
        FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(open)),
                     nullptr);
        FrameShow(Rows(), open);
        FrameRelayout(m_frameId);
        FrameNotify(m_frameId, CATEGORY_NOTIFY_TOGGLED, nullptr, nullptr);
    }
    // The header gets its measured height and the open rows get the rest: 100 high with a header
    // of 20 leaves 80. The clamp keeps the rows from a negative height when even the header does
    // not fit.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float header = FrameMeasure(Header(), {size->width, 0}).y;
        FrameSetRect(Header(), {0, 0}, {size->width, header});
        if (IsOpen())
            FrameSetRect(Rows(), {0, header}, {size->width, std::max(0.0f, size->height - header)});
    }
    // A collapsed category asks for its header alone: header 20 and rows 84 give 104 when open and
    // 20 when closed.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        float height = FrameMeasure(Header(), {m->width, 0}).y;
        if (IsOpen())
            height += FrameMeasure(Rows(), {m->width, 0}).y;
        *m->result = {m->width, height};
    }
    // Appends without clearing, so the results of several categories gather in one array.
    // OB_KEYS_COLLAPSED skips an open category and OB_KEYS_OPEN a closed one; another kind, such
    // as OB_KEYS_ALL, passes both tests.
    void Keys(const KeysRequest& request) const {
        if (!request.keys)
            AssertFailed("gameKeys", __FILE__, __LINE__);
        if ((request.kind == OB_KEYS_COLLAPSED && IsOpen()) || (request.kind == OB_KEYS_OPEN && !IsOpen()))
            return;
        // Relation 1 yields the first row and 5 the one after the given row, until a null frame
        // ends the walk.
        for (HFrame row = FrameGetRelative(Rows(), 1, 0); row; row = FrameGetRelative(Rows(), 5, row))
            request.keys->Add(FrameGetChildCode(row));
    }
    // Returns 0 for a category without rows. IsOpen is not consulted, so a collapsed category can
    // also have its first match selected.
    uint32_t SelectFirst() const {
        const HFrame first = FrameGetRelative(Rows(), 1, 0);
        if (!first)
            return 0;
        const uint32_t key = FrameGetChildCode(first);
        FrameSendMsg(Rows(), LIST_SELECT, reinterpret_cast<void*>(uintptr_t(key)), nullptr);
        return key;
    }
    uint32_t Selected() const {
        // Zeroed first, so that has stays false unless the list fills it in, and the result is
        // then 0 for no selection.
        CtlFrameListSelection selection{};
        FrameSendMsg(Rows(), LIST_GET_SELECTION, nullptr, &selection);
        return selection.has ? selection.code : 0;
    }
};

// ---- Row ----

class CRow : public CCtlInstance {
public:
    HFrame Title() const { return FrameGetChild(m_frameId, OB_ROW_CHILD_TITLE); }

    // The match passed in is read only during creation; title, icon and event text are fixed here,
    // and later code finds the match again by the row's child code.
    void OnCreate(void* createParam) override {
        const auto* game = static_cast<const ObservableGame*>(createParam);
        if (!game)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        // The count rises for each row because the increment is evaluated first. Only the step
        // from 0 to 1 tries to create the images; if that yields null, the following rows go
        // without icons until the count has returned to 0.
        if (!s_obRowCount++ && !s_obRowImages)
            s_obRowImages = FrameImageListCreateFromArt(2, 7, 18, {ICON_SIZE, ICON_SIZE}, {256, 128},
                                                        UiCtlArt::CPath(OB_ROW_ART), OB_ROW_ICONS);
        const bool special = ObGameIsSpecialEvent(*game);
        const HFrame icon = FrameCreate(m_frameId, 0, OB_ROW_CHILD_ICON, CtlImageListProc, nullptr, u"Icon");
        FrameSetMouseFlags(icon, 0, ~0u);
        const HFrame select =
            FrameCreate(m_frameId, 0, OB_ROW_CHILD_SELECT, GmCtlSelectionProc, nullptr, u"Select");
        FrameSetSiblingLayer(select, -1);
        FrameSetMouseFlags(select, 0, ~0u);
        if (special) {
            const HFrame event = MakeText(m_frameId, 0xa0000, OB_ROW_CHILD_EVENT, u"TxtEvent", 7);
            CtlTextSetCodedText(event, TextEncodeId(ConstObserveGetTypeName(game->byte2)));
        }
        const HFrame title =
            MakeText(m_frameId, special ? 0xa0000 : 0x20000, OB_ROW_CHILD_TITLE, u"TxtTitle", -1);
        CtlTextSetCodedText(title, ObGameTitle(*game));
        CtlMsgSend90(title, TITLE_COLOR);
        FrameSendMsg(title, 91, reinterpret_cast<void*>(uintptr_t(64)), nullptr);
        const uint32_t image = ObGameIconOf(*game);
        // A match without an icon, or missing shared images, leaves the icon frame in place but
        // unset, so the form still finds its child.
        if (image != OB_NO_ICON && s_obRowImages) {
            CtlImageListImage set = {s_obRowImages, image};
            FrameSendMsg(icon, IMAGE_LIST_SET, &set, nullptr);
        }
        // Comes after the children are made, and the form name follows the same test as they do:
        // only a special event has the TxtEvent line.
        FrameApplyForm(m_frameId, special ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
    }
    void OnDestroy() override {
        if (!s_obRowCount)
            AssertFailed("s_obRowCount", __FILE__, __LINE__);
        // Nulling the handle matters: the next first row creates the images only if it finds none.
        // With two rows alive, destroying one leaves the count at 1 and the images open.
        if (!--s_obRowCount && s_obRowImages) {
            FrameImageListClose(s_obRowImages);
            s_obRowImages = nullptr;
        }
    }
    // Reacts to button 0 with a nonzero state only. A double click sends its own notification in
    // place of the pressed one, so a single event never asks for both selection and activation.
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0 || !mouse->buttonState)
            return;
        FrameNotify(m_frameId,
                    mouse->flags & FRAME_MOUSE_EVENT_DOUBLE ? ROW_NOTIFY_DOUBLE_CLICKED : ROW_NOTIFY_PRESSED,
                    nullptr, nullptr);
    }
    // The selection child draws both states of the row: message 86 hands it the hover data, and 87
    // in SetSelected the selected flag.
    void OnMouseOver(void* data) override {
        FrameSendMsg(FrameGetChild(m_frameId, OB_ROW_CHILD_SELECT), 86, data, nullptr);
    }
    void SetSelected(bool selected) {
        CtlMsgSend90(Title(), selected ? TITLE_SELECTED_COLOR : TITLE_COLOR);
        FrameSendMsg(FrameGetChild(m_frameId, OB_ROW_CHILD_SELECT), 87,
                     reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
    }
    // Fills in a height only where the result still has none, giving 24 + 4 = 28; a height already
    // set is kept.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result && !m->result->y)
            *m->result = {m->width, float(ICON_SIZE + 4)};
    }
};

// ---- Card ----

class CCard : public CCtlInstance {
public:
    // Age of the shown match in minutes, counted on locally from the value Show read.
    uint32_t m_age = 0;
    // Time in milliseconds up to which m_age has been counted.
    uint32_t m_countedAt = 0;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Makes all children once and hides them; Show later refills the same frames for each match
    // instead of creating new ones.
    void OnCreate(void*) override {
        for (uint32_t code : {OB_CARD_TEAM1, OB_CARD_TEAM2})
            MakeText(m_frameId, 0xa0000, code, code == OB_CARD_TEAM1 ? u"TxtTeam1" : u"TxtTeam2", 8);
        const HFrame versus = MakeText(m_frameId, 0xa4000, OB_CARD_VERSUS, u"TxtVersus", -1);
        CtlTextSetCodedText(versus, TextEncodeId(TEXT_VERSUS));
        for (uint32_t code : {OB_CARD_TABARD1, OB_CARD_TABARD2}) {
            UiTabardSet none = {NO_TABARD_COLOR, nullptr};
            const HFrame tabard = FrameCreate(m_frameId, 0, code, UiTabardProc, &none,
                                              code == OB_CARD_TABARD1 ? u"TabardTeam1" : u"TabardTeam2");
            FrameSetSiblingLayer(tabard, -1);
        }
        MakeText(m_frameId, 0xa0000, OB_CARD_MISSION, u"TxtMission", 7);
        MakeText(m_frameId, 0xa0000, OB_CARD_TIME, u"TxtTime", -1);
        FrameCreate(m_frameId, 0, OB_CARD_IMAGE, UiMapThumbProc, reinterpret_cast<void*>(uintptr_t(MISSIONS)),
                    u"ImgMission");
        FrameApplyForm(m_frameId, u"ObGameCard");
        ShowChildren(false);
    }
    void ShowChildren(bool shown) {
        // Relies on the card's child codes being contiguous, 0 to 7. A child added outside this
        // range would stay visible on an empty card.
        for (uint32_t code = OB_CARD_TEAM1; code <= OB_CARD_IMAGE; ++code)
            FrameShow(Child(code), shown);
    }
    // Builds the text in two steps: the elapsed time is encoded into a buffer, which then becomes
    // a parameter of the TEXT_AGE string. The formatter is given seconds, so an age of 12 goes in
    // as 720.
    void WriteTime() {
        TArray<char16_t> elapsed;
        TextAppendCodedToBuffer(&elapsed, ConstTimeFormatElapsed(m_age * 60));
        // The parameter is passed as a bare pointer without a length, so the buffer needs its
        // terminator.
        elapsed.Add(0);
        CtlTextSetCodedText(Child(OB_CARD_TIME),
                            TextEncode(TEXT_AGE, TEXT_PARAM_CODED1, elapsed.Ptr(), TEXT_PARAM_END));
    }
    void Team(uint32_t index, const MissionObserveTeam& team) {
        const HFrame text = Child(index ? OB_CARD_TEAM2 : OB_CARD_TEAM1);
        CtlTextSetCodedText(text, ObGameTeamName(team.name));
        CtlMsgSend90(text, ObGameTeamColor(team.byte2));
        const CompositeTabard cape = {team.byte3, team.byte4, team.byte5, team.byte6,
                                      team.byte7, team.value, team.byte9};
        // Both the set and the cape it points to are locals, so they are valid only while the
        // message below is being sent.
        UiTabardSet set = {team.byte2, &cape};
        // Without a cape only a colour is shown, and colour index 0 is replaced: 3 stays 3, while
        // 0 becomes NO_TABARD_COLOR.
        if (!team.flag1)
            set = {team.byte2 ? team.byte2 : NO_TABARD_COLOR, nullptr};
        FrameSendMsg(Child(index ? OB_CARD_TABARD2 : OB_CARD_TABARD1), UI_TABARD_MSG_SET, &set, nullptr);
    }
    // Key 0 empties the card and stops its timer. Any other key must be known to the mission
    // client, or the lookup asserts.
    void Show(uint32_t key) {
        if (!key) {
            ShowChildren(false);
            FrameKillTimer(m_frameId, 0);
            return;
        }
        const ObservableGame* game = MissionCliFindObservableGame(key);
        if (!game)
            AssertFailed("game", __FILE__, __LINE__);
        ShowChildren(true);
        m_age = game->value2;
        // Taken together with the age, so that OnTimer adds only the time that passes from here
        // on.
        m_countedAt = TimeGetMs();
        WriteTime();
        FrameSetTimer(m_frameId, 0, CARD_SECONDS);
        if (game->teamCount >= 1)
            Team(0, game->teams[0]);
        // The card is reused between matches, so without exactly two teams the second side is
        // overwritten with the no-opponent text, colour and plain tabard; otherwise the previous
        // match's opponent would remain.
        if (game->teamCount == 2) {
            Team(1, game->teams[1]);
        } else {
            const HFrame second = Child(OB_CARD_TEAM2);
            CtlTextSetCodedText(second, TextEncodeId(TEXT_NO_OPPONENT));
            CtlMsgSend90(second, TITLE_COLOR);
            UiTabardSet none = {NO_TABARD_COLOR, nullptr};
            FrameSendMsg(Child(OB_CARD_TABARD2), UI_TABARD_MSG_SET, &none, nullptr);
        }
        // A map id past the table (from the server) has neither a name nor a picture.
        const bool known = game->value1 < MISSIONS;
        CtlTextSetCodedText(
            Child(OB_CARD_MISSION),
            TextEncodeId(known ? ConstMissionGetClientData(game->value1)->name : TEXT_STRING_COUNT));
        // MISSIONS, one past the last valid id, stands for no map, as in the thumbnail's creation.
        FrameSendMsg(Child(OB_CARD_IMAGE), UI_MAP_THUMB_MSG_SET_MAP,
                     reinterpret_cast<void*>(uintptr_t(known ? game->value1 : MISSIONS)), nullptr);
    }
    // Asks for at least CARD_HEIGHT; CList::OnSize uses the result to decide whether the card
    // fits.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {m->width, std::max(m->result->y, CARD_HEIGHT)};
    }
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer || timer->timerId != 0)
            return;
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction stays right when the millisecond clock wraps. At a 30 second period
        // most ticks find less than a minute gone and leave the text alone; a late tick after
        // 120000 ms adds 2.
        if (now - m_countedAt >= CARD_MINUTE_MS) {
            m_age += (now - m_countedAt) / CARD_MINUTE_MS;
            m_countedAt = now;
            WriteTime();
        }
        FrameSetTimer(m_frameId, 0, CARD_SECONDS);
    }
};

// ---- List ----

class CList : public CCtlInstance {
public:
    // Key of the one match selected across all categories, 0 for none. Only Select changes it.
    uint32_t m_key = 0;

    HFrame View() const { return FrameGetChild(m_frameId, OB_LIST_CHILD_CATEGORIES); }
    HFrame Categories() const { return CtlViewGetPage(View()); }
    HFrame Card() const { return FrameGetChild(m_frameId, OB_LIST_CHILD_CARD); }

    void OnCreate(void*) override {
        const HFrame view =
            FrameCreate(m_frameId, 0x20000, OB_LIST_CHILD_CATEGORIES, UiCtlViewProc, nullptr, u"Categories");
        FrameSubclass(view, UiCtlFrameProc, 0);
        CtlViewSetPage(view, 0x380, CtlFrameListSelectProc, nullptr);
        // The page exists only after CtlViewSetPage, so it is fetched here and not earlier.
        const HFrame categories = CtlViewGetPage(view);
        FrameSendMsg(categories, LIST_SET_SORT, reinterpret_cast<void*>(CompareCategories), nullptr);
        FrameCreate(m_frameId, 0x300, OB_LIST_CHILD_CARD, ObGameCardProc, nullptr, u"Card");
    }
    // Translates what the categories report into the notifications the window knows. Re-sorting is
    // settled here and not passed on.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != OB_LIST_CHILD_CATEGORIES || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (!item)
            return;
        switch (item->notifyId) {
            case CATEGORY_NOTIFY_ACTIVATED:
                FrameNotify(m_frameId, OB_LIST_NOTIFY_ACTIVATED, nullptr, nullptr);
                break;
            case CATEGORY_NOTIFY_TOGGLED:
                FrameNotify(m_frameId, OB_LIST_NOTIFY_TOGGLED, nullptr, nullptr);
                break;
            case CATEGORY_NOTIFY_RESORT:
                FrameSendMsg(Categories(), LIST_SORT_ITEM,
                             reinterpret_cast<void*>(uintptr_t(item->childCode)), nullptr);
                break;
            case CATEGORY_NOTIFY_SELECTED:
                Select(uint32_t(reinterpret_cast<uintptr_t>(item->data)), item->childCode, true);
                break;
            default:
                break;
        }
    }
    // Single point where the selection changes. The key is stored first and the window is told
    // last, so its handler finds the key, the category and the card already in agreement. With key
    // 0 the category argument is ignored.
    void Select(uint32_t key, uint32_t category, bool notify) {
        m_key = key;
        if (key)
            FrameSendMsg(Categories(), LIST_SELECT, reinterpret_cast<void*>(uintptr_t(category)), nullptr);
        else
            FrameSendMsg(Categories(), LIST_CLEAR_SELECTION, nullptr, nullptr);
        FrameSendMsg(Card(), OB_CARD_MSG_SHOW, reinterpret_cast<void*>(uintptr_t(key)), nullptr);
        if (notify)
            FrameNotify(m_frameId, OB_LIST_NOTIFY_SELECTED, reinterpret_cast<void*>(uintptr_t(key)), nullptr);
    }
    // Categories exist only while they hold matches: the first match of a category creates it and
    // supplies its name, and later ones just add a row.
    void Add(const ObservableGame& game) {
        const uint32_t category = ObGameCategoryOf(game.byte1, game.byte2);
        HFrame item = CtlFrameListGetItemFrameId(Categories(), category);
        if (!item) {
            TArray<char16_t> name;
            TextAppendCodedToBuffer(&name, ObGameCategoryName(category, game));
            name.Add(0);
            CategoryParam param = {category, name.Ptr()};
            item = CtlFrameListAddItem(Categories(), 0, category, ObGameCategoryProc, &param);
        }
        FrameSendMsg(item, CATEGORY_MSG_ADD, const_cast<ObservableGame*>(&game), nullptr);
        FrameRelayout(m_frameId);
    }
    // The key goes to every category, since the list keeps no record of which one holds it; a
    // category without that row ignores the message.
    void Remove(uint32_t key) {
        // The frames are collected first because removing an empty category during the walk would
        // destroy the frame from which the next one is found.
        TArray<HFrame> categories;
        for (HFrame c = FrameGetRelative(Categories(), 1, 0); c; c = FrameGetRelative(Categories(), 5, c))
            categories.Add(c);
        for (HFrame category : categories) {
            FrameSendMsg(category, CATEGORY_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(key)), nullptr);
            uint32_t empty = 0;
            FrameSendMsg(category, CATEGORY_MSG_IS_EMPTY, nullptr, &empty);
            if (empty)
                FrameSendMsg(Categories(), LIST_REMOVE,
                             reinterpret_cast<void*>(uintptr_t(FrameGetChildCode(category))), nullptr);
        }
        // The test for a nonzero key keeps a removal with key 0 from matching an empty selection
        // and announcing a change that did not happen.
        if (key && key == m_key)
            Select(0, 0, true);
        FrameRelayout(m_frameId);
    }
    // Adds the keys category by category to the caller's array, which is not cleared first.
    void Keys(uint32_t kind, TArray<uint32_t>* keys) const {
        if (!keys)
            AssertFailed("gameKeys", __FILE__, __LINE__);
        KeysRequest request = {kind, keys};
        for (HFrame c = FrameGetRelative(Categories(), 1, 0); c; c = FrameGetRelative(Categories(), 5, c))
            FrameSendMsg(c, CATEGORY_MSG_KEYS, &request, nullptr);
    }
    // Asking only the first category is enough, because Remove drops categories that have run
    // empty. With no categories the result is 0.
    uint32_t SelectFirst() {
        const HFrame first = FrameGetRelative(Categories(), 1, 0);
        uint32_t key = 0;
        if (first)
            FrameSendMsg(first, CATEGORY_MSG_SELECT_FIRST, nullptr, &key);
        return key;
    }
    void Clear() {
        FrameSendMsg(Categories(), 86, nullptr, nullptr);
        // The window hears of a cleared selection only if there was one.
        if (m_key)
            Select(0, 0, true);
    }
    // The card is shown only if it takes at most half the height. With a card of 96, a height of
    // 200 shows it and leaves 104 for the list, while 180 hides it and gives the list everything.
    // Hiding does not touch the selection.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float card = FrameMeasure(Card(), {size->width, 0}).y;
        const bool showCard = !(size->height / 2 < card);
        FrameShow(Card(), showCard);
        const float rest = showCard ? size->height - card : size->height;
        if (showCard)
            FrameSetRect(Card(), {0, rest}, {size->width, card});
        FrameSetRect(View(), {0, 0}, {size->width, std::max(0.0f, rest)});
    }
    // Accepts whatever space is offered; OnSize then divides it between list and card.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {m->width, m->height};
    }
};

}  // namespace ObGameListDetail

using namespace ObGameListDetail;

// The list's own messages are answered here, and the rest go to the instance helper that drives
// the CList overrides. Keys and kinds travel as integers inside the data pointer, so they must not
// be dereferenced.
uint32_t ObGameListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case OB_LIST_MSG_ADD:
            if (data)
                UiCtlInstanceGet<CList>(hdr)->Add(*static_cast<const ObservableGame*>(data));
            return 0;
        case OB_LIST_MSG_CLEAR:
            UiCtlInstanceGet<CList>(hdr)->Clear();
            return 0;
        case OB_LIST_MSG_KEYS:
            UiCtlInstanceGet<CList>(hdr)->Keys(uint32_t(reinterpret_cast<uintptr_t>(data)),
                                               static_cast<TArray<uint32_t>*>(out));
            return 0;
        case OB_LIST_MSG_REMOVE:
            UiCtlInstanceGet<CList>(hdr)->Remove(uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case OB_LIST_MSG_SELECT_FIRST: {
            const uint32_t key = UiCtlInstanceGet<CList>(hdr)->SelectFirst();
            if (out)
                *static_cast<uint32_t*>(out) = key;
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance<CList>(hdr, data, out);
}

uint32_t ObGameCategoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The data pointer read as an integer, meaningful only for messages that carry a key, such as
    // CATEGORY_MSG_REMOVE.
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (hdr.msgId) {
        // Shares its value, 86, with ROW_MSG_DESELECT, so a category treated as a deselected list
        // item drops the selection among its rows.
        case CATEGORY_MSG_CLEAR_SELECTION:
            FrameSendMsg(UiCtlInstanceGet<CCategory>(hdr)->Rows(), LIST_CLEAR_SELECTION, nullptr, nullptr);
            return 0;
        case CATEGORY_MSG_ADD: {
            CCategory* category = UiCtlInstanceGet<CCategory>(hdr);
            const auto* game = static_cast<const ObservableGame*>(data);
            if (game) {
                // The game key becomes the row's child code, by which sorting, key queries,
                // selection and removal later find the match.
                CtlFrameListAddItem(category->Rows(), 0, game->gameKey, ObGameEntryProc,
                                    const_cast<ObservableGame*>(game));
                FrameRelayout(hdr.frameId);
            }
            return 0;
        }
        case CATEGORY_MSG_KEYS:
            if (!data)
                AssertFailed("gameKeys", __FILE__, __LINE__);
            UiCtlInstanceGet<CCategory>(hdr)->Keys(*static_cast<const KeysRequest*>(data));
            return 0;
        case CATEGORY_MSG_IS_EMPTY: {
            if (!out)
                AssertFailed("isEmpty", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) =
                FrameGetRelative(UiCtlInstanceGet<CCategory>(hdr)->Rows(), 1, 0) == 0;
            return 0;
        }
        case CATEGORY_MSG_NAME:
            if (!out)
                AssertFailed("name", __FILE__, __LINE__);
            FrameSendMsg(UiCtlInstanceGet<CCategory>(hdr)->Header(), UI_CTL_GROUP_HEADER_MSG_GET_NAME,
                         nullptr, out);
            return 0;
        case CATEGORY_MSG_SELECTED:
            if (!out)
                AssertFailed("selectedGameKey", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CCategory>(hdr)->Selected();
            return 0;
        case CATEGORY_MSG_REMOVE: {
            const HFrame rows = UiCtlInstanceGet<CCategory>(hdr)->Rows();
            // CList::Remove sends each key to all categories, so a key that is not here is normal
            // and must cause neither a removal nor a relayout.
            if (CtlFrameListGetItemFrameId(rows, word)) {
                FrameSendMsg(rows, LIST_REMOVE, data, nullptr);
                // Removing a row can set off handlers that destroy this category, so the frame is
                // tested before the relayout.
                if (FrameIsValid(hdr.frameId))
                    FrameRelayout(hdr.frameId);
            }
            return 0;
        }
        case CATEGORY_MSG_SELECT_FIRST: {
            const uint32_t key = UiCtlInstanceGet<CCategory>(hdr)->SelectFirst();
            if (out)
                *static_cast<uint32_t*>(out) = key;
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance<CCategory>(hdr, data, out);
}

uint32_t ObGameEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case ROW_MSG_DESELECT:
        case ROW_MSG_SELECT:
            // Both ids share one path: 87 selects, and 86 restores the plain look.
            UiCtlInstanceGet<CRow>(hdr)->SetSelected(hdr.msgId == ROW_MSG_SELECT);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CRow>(hdr, data, out);
}

uint32_t ObGameCardProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == OB_CARD_MSG_SHOW) {
        UiCtlInstanceGet<CCard>(hdr)->Show(uint32_t(reinterpret_cast<uintptr_t>(data)));
        return 0;
    }
    return UiCtlInstance<CCard>(hdr, data, out);
}
