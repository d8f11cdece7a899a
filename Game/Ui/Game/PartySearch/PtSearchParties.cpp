// The party list page of the party search window: one collapsible category per party type, rows
// sorted so that parties with pending join requests come first, one selection across all
// categories, and the language filter of territory 2.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Chat/Chat.h"
#include "Game/Lang/Lang.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Game/PartySearch/PtSearchInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace PtSearchPartiesDetail {

// Lists the advertised parties in three levels, with CList holding categories, CCategory holding
// rows and CRow drawing one party. Game messages reach CList, which sends CATEGORY messages to the
// category concerned, and that sends ROW messages to its rows. Each category counts its rows and
// those passing the filter, and CList hides a category whose second count is zero, so ShowByCount
// has to follow a change of rows or filter. Selection notifications travel upwards, and CList
// keeps the single chosen pair of category and search id. A row also serves as its own tooltip in
// a second form.
enum : uint32_t {
    CATEGORY_ADD = 86,
    CATEGORY_ADD_QUIET = 87,
    CATEGORY_OWN_ID = 88,
    CATEGORY_SIZES = 89,
    CATEGORY_SORT = 90,
    CATEGORY_UNFILTERED = 91,
    CATEGORY_REMOVE = 92,
    CATEGORY_SELECT_FIRST = 93,
    CATEGORY_REQUESTS = 94,
    CATEGORY_SELECT = 95,
    CATEGORY_CHANGED_ALL = 96,
    CATEGORY_REFILTER = 97,
    CATEGORY_CHANGED = 98,
};
// Messages from a category to its rows, plus the selection pair; PtSearchParty handles them.
enum : uint32_t {
    ROW_DESELECT = 86,
    ROW_SELECT = 87,
    ROW_SIZE = 88,
    ROW_REFRESH = 90,
    ROW_REQUESTS = 91,
    ROW_CHANGED = 92,
    ROW_BITS = 93,  // out: the request bits
};
enum : uint32_t {
    LIST_SORT_ITEM = 97,
    LIST_SET_SORT = 100,
    LIST_CLEAR_SELECTION = 102,
    LIST_SELECT = 104,
    LIST_REMOVE = 88,
    IMAGE_LIST_SET = 89,
};
// Marks the absence of a category. It must differ from every real type, because CList::Select
// compares with it before sending to a category.
constexpr uint32_t NO_CATEGORY = 5;
// Request bits of a row, for a link in and a link out. Both may be set, which gives 3.
constexpr uint32_t BIT_IN = 1;
constexpr uint32_t BIT_OUT = 2;
constexpr uint32_t COLOR_OTHER = 0xFFF0F0F0;
constexpr uint32_t COLOR_OWN = 0xFFA0A0A0;
constexpr uint32_t COLOR_OTHER_SELECTED = 0xFFFFEAB8;
constexpr uint32_t COLOR_OWN_SELECTED = 0xFFB4B4B4;
constexpr TextId TEXT_NAME = 1222;
constexpr TextId TEXT_DESCRIPTION = 57736;
// Matched by index with HEADER_STYLES; column i becomes header child i + 1, since child 0 is the
// divider.
constexpr TextId HEADER_TEXTS[4] = {47766, 47767, 47768, 47769};
constexpr uint32_t HEADER_STYLES[4] = {0x82000, 0x84000, 0x84000, 0x82000};
constexpr uint32_t ART_ICONS = 146001;  // 128 x 16: three 32 x 16 request icons
constexpr float ROW_HEIGHT = 24;
constexpr float TIP_WIDTH = 400;
constexpr TextId TEXT_TIP_SIZE = 57778;
constexpr TextId TEXT_TIP_DESCRIPTION = 57775;
constexpr TextId TEXT_TIP_DISTRICT = 57776;
constexpr TextId TEXT_NONE = 100298;
// A new message needs an entry here, a case in PtSearchPartyList and one in CList::OnUiMsg;
// without any of the three it has no effect.
constexpr uint32_t REGISTERED[] = {UI_MSG_PARTY_SEARCH_ADDED,   UI_MSG_PARTY_SEARCH_OWN_ID,
                                   UI_MSG_PARTY_SEARCH_REMOVED, UI_MSG_PARTY_SEARCH_CHANGED,
                                   UI_MSG_PARTY_SEARCH_LINK_IN, UI_MSG_PARTY_SEARCH_LINK_REMOVED,
                                   UI_MSG_PARTY_SEARCH_LINK_OUT};

// One image list shared by the rows: created with the first row and closed with the last, as
// counted by s_ptSearchRowCount.
HFrameImageList s_ptSearchIcons;
uint32_t s_ptSearchRowCount;
// A party type outside the categories is logged once per search id while the list shows: a list
// opened anew, or a party that went and came back under its id, says so again.
TArray<uint32_t> s_ptSearchBadTypes;

// A change to a row's request bits. The clear mask is applied before the set mask, so a bit in
// both ends up set.
struct RequestChange {
    uint32_t searchId;
    uint32_t one;
    uint32_t set;
    uint32_t clear;
};
// Carries a change mask to the row of one entry. A mask of 0 makes the row refresh everything.
struct ChangedBits {
    uint32_t searchId;
    uint32_t bits;
};

uint32_t Word(const void* data, uint32_t index) {
    // Null data reads as 0; the index isn't checked against the message's length.
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

uint32_t RequestBits(uint32_t searchId) {
    // Reads the links from the party client. Rows take this once at creation and then follow the
    // link messages.
    return (PartyCliIsSearchLinkIn(searchId) ? BIT_IN : 0) |
           (PartyCliIsSearchLinkOut(searchId) ? BIT_OUT : 0);
}

bool Hidden(const PartySearchEntry* entry, uint32_t bits) {
    if (!entry)
        AssertFailed("party", __FILE__, __LINE__);
    // The caller passes the request bits, so that an existing row is judged by the bits it shows
    // and a new one by the client's. The preference and the language comparison are read afresh on
    // each call.
    return PtSearchHidden(PtSearchInTerritoryTwo(), bits & BIT_IN, bits & BIT_OUT,
                          PrefGetFlag(PT_SEARCH_PREF_FILTER) != 0,
                          entry->language != MissionCliGetDistrictLanguage());
}

bool KnownType(uint32_t searchId, uint32_t type) {
    // Types index the categories, so one past the end must be stopped before an entry is sent to a
    // category.
    if (type < PT_SEARCH_TYPES)
        return true;
    for (uint32_t logged : s_ptSearchBadTypes)
        if (logged == searchId)
            return false;
    s_ptSearchBadTypes.Add(searchId);
    LogMsg(LOG_ERROR, "Party search: entry %u has party type %u, past the categories; it gets no row.",
           searchId, type);
    return false;
}

uint32_t RowBits(HFrame row) {
    // Starts at 0 so that a row that doesn't answer counts as having no requests.
    uint32_t bits = 0;
    FrameSendMsg(row, ROW_BITS, nullptr, &bits);
    return bits;
}

// Above zero when row a comes after row b.
int32_t CompareRows(HFrame a, HFrame b) {
    const uint32_t idA = FrameGetChildCode(a), idB = FrameGetChildCode(b);
    const PartySearchEntry* entryA = PartyCliGetSearchEntry(idA);
    const PartySearchEntry* entryB = PartyCliGetSearchEntry(idB);
    // The bits come from the rows, not the client, so a row must have taken a request change
    // before the list sorts it again.
    const uint32_t bitsA = RowBits(a), bitsB = RowBits(b);
    const uint32_t rankA = PtSearchRank(bitsA & BIT_IN, bitsA & BIT_OUT);
    const uint32_t rankB = PtSearchRank(bitsB & BIT_IN, bitsB & BIT_OUT);
    // A row whose entry is gone sorts with key 0.
    const uint32_t keyA = entryA ? entryA->value4 : 0, keyB = entryB ? entryB->value4 : 0;
    // PtSearchRowAfter only says whether a comes after b, so equal rows are caught first;
    // otherwise they would compare as -1 in both directions.
    if (rankA == rankB && keyA == keyB)
        return 0;
    return PtSearchRowAfter(rankA, keyA, rankB, keyB) ? 1 : -1;
}

// ---- Row ----

class CRow : public CCtlInstance {
public:
    uint32_t m_selected = 0;
    // The BIT_IN and BIT_OUT state that drives the icon, the request text, the sort rank and the
    // filter.
    uint32_t m_bits = 0;
    uint32_t m_searchId = 0;
    bool m_tip = false;  // the tooltip form

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    const PartySearchEntry* Entry() const {
        // For callers that can't do without the entry: both an id of 0 and an entry that the
        // client no longer has are assertion failures.
        if (!m_searchId)
            AssertFailed("m_searchId", __FILE__, __LINE__);
        const PartySearchEntry* party = PartyCliGetSearchEntry(m_searchId);
        if (!party)
            AssertFailed("party", __FILE__, __LINE__);
        return party;
    }
    // Asked of the client on each call, so a changed own id shows at the next refresh.
    bool Own() const { return m_searchId == PartyCliGetSearchOwnId(); }

    void OnCreate(void* createParam) override {
        // The create parameter points to an entry. Only its id is kept, and later reads look the
        // entry up again.
        const auto* entry = static_cast<const PartySearchEntry*>(createParam);
        if (!entry)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_searchId = entry->searchId;
        m_bits = RequestBits(m_searchId);
        // The tooltip form skips the icon, the highlight and a tooltip of its own; without that
        // last check each tooltip would set up another one.
        m_tip = FrameTestStyles(m_frameId, PT_SEARCH_ROW_STYLE_TIP) != 0;
        // The increment stands first in the condition, so each row is counted, even when the icons
        // already exist. Tooltip rows count as well.
        if (!s_ptSearchRowCount++ && !s_ptSearchIcons)
            s_ptSearchIcons =
                FrameImageListCreateFromArt(1, 3, 3, {32, 16}, {128, 16}, UiCtlArt::CPath(ART_ICONS), 3);
        if (!m_tip) {
            const HFrame icon =
                FrameCreate(m_frameId, 0, PT_SEARCH_ROW_CHILD_ICON, CtlImageListProc, nullptr, u"Icon");
            FrameSetMouseFlags(icon, 0, ~0u);
            const HFrame select = FrameCreate(m_frameId, 0, PT_SEARCH_ROW_CHILD_SELECTION, GmCtlSelectionProc,
                                              nullptr, u"Select");
            FrameSetSiblingLayer(select, -1);
            FrameSetMouseFlags(select, 0, ~0u);
        }
        const HFrame name = PtSearchText(m_frameId, 0x80300, PT_SEARCH_ROW_CHILD_NAME, u"TxtName");
        if (m_tip) {
            // Lays the tooltip's behaviour over the row control. The extra request text created
            // below exists in this form only.
            FrameSubclass(m_frameId, UiCtlTipProc, 0);
            FrameSetTextStyle(name, 8);
            PtSearchText(m_frameId, 0x300, PT_SEARCH_ROW_CHILD_REQUEST, u"TxtRequest");
        }
        PtSearchText(m_frameId, 0x2300, PT_SEARCH_ROW_CHILD_SIZE, u"TxtSize");
        PtSearchText(m_frameId, 0x2300, PT_SEARCH_ROW_CHILD_DISTRICT, u"TxtDistrict");
        const HFrame status =
            PtSearchText(m_frameId, m_tip ? 0x300 : 0x2300, PT_SEARCH_ROW_CHILD_STATUS, u"TxtStatus");
        if (!m_tip)
            FrameSendMsg(status, 95, PtSearchValue(1), nullptr);
        // Status texts pass the chat filter, so the row rebuilds its status line when the filter
        // changes.
        FrameRegisterMsg(m_frameId, UI_MSG_CHAT_FILTER_CHANGED);
        if (!m_tip)
            FrameSetGamepadFlags(m_frameId, 48, 48);
        // Needs the children created above, because it fills all of them.
        Refresh();
        // The row's tooltip is the same control in its tooltip form, made from a copy of the entry.
        if (!m_tip)
            FrameSetTooltip(m_frameId, PT_SEARCH_ROW_STYLE_TIP, PtSearchParty, entry,
                            sizeof(PartySearchEntry));
    }
    void OnDestroy() override {
        if (!s_ptSearchRowCount)
            AssertFailed("s_ptSearchRowCount", __FILE__, __LINE__);
        // The last row to go closes the image list and resets the handle, so the next first row
        // creates it again.
        if (!--s_ptSearchRowCount && s_ptSearchIcons) {
            FrameImageListClose(s_ptSearchIcons);
            s_ptSearchIcons = nullptr;
        }
    }
    void Colors() {
        const bool own = Own();
        // The own party is drawn in greys and others in brighter colours, each with a variant for
        // the selected row.
        const uint32_t color =
            m_selected ? (own ? COLOR_OWN_SELECTED : COLOR_OTHER_SELECTED) : (own ? COLOR_OWN : COLOR_OTHER);
        CtlMsgSend90(Child(PT_SEARCH_ROW_CHILD_NAME), color);
        for (const uint32_t code :
             {PT_SEARCH_ROW_CHILD_SIZE, PT_SEARCH_ROW_CHILD_DISTRICT, PT_SEARCH_ROW_CHILD_STATUS})
            CtlMsgSend90(Child(code), color);
        // The tooltip form has no highlight child.
        if (const HFrame select = Child(PT_SEARCH_ROW_CHILD_SELECTION))
            FrameSendMsg(select, 87, PtSearchValue(m_selected), nullptr);
    }
    void SizeText() {
        const PartySearchEntry* party = Entry();
        // Chooses the text from the own party's state and the advertised counts. The numbers then
        // go in as parameters: members, the maximum party size and the second count.
        const TextId id = PtSearchSizeText(Own(), PtUtilPartySizeNoHenchmen(0), party->memberCount,
                                           PtUtilMaxPartySize(), party->secondCount, false);
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, id, TEXT_PARAM_NUM1, party->memberCount, TEXT_PARAM_NUM2,
                           PtUtilMaxPartySize(), TEXT_PARAM_NUM3, party->secondCount, TEXT_PARAM_END);
        CtlTextSetCodedText(Child(PT_SEARCH_ROW_CHILD_SIZE), Wrapped(TEXT_TIP_SIZE, &coded));
    }
    void StatusText() {
        const PartySearchEntry* party = Entry();
        const HFrame status = Child(PT_SEARCH_ROW_CHILD_STATUS);
        // A zero-ended copy, because the chat filter works on the text in place and the client's
        // entry must stay as it is.
        char16_t text[PARTY_SEARCH_TEXT_CHARS + 1] = {};
        std::copy(party->text, party->text + PARTY_SEARCH_TEXT_CHARS, text);
        // Another player's words pass the player's chat filter, as in the chat.
        if (text[0])
            ChatFilterText(text, PrefGetChatFilterLevel());
        // An entry without text still shows a status line if flag 1 is set; with neither, the line
        // is hidden and its old text doesn't matter.
        const bool shown = text[0] || (party->flags & 1);
        FrameShow(status, shown);
        if (!shown)
            return;
        const TextId id = PtSearchStatusLineText(Own(), party->flags, PartyCliIsReady());
        TArray<char16_t> coded;
        if (text[0]) {
            // The advert's words are encoded as a literal first, and the result becomes the coded
            // parameter of the status text, so the two texts nest.
            TArray<char16_t> description;
            TextEncodeToBuffer(&description, m_tip ? TEXT_TIP_DESCRIPTION : TEXT_DESCRIPTION,
                               TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END);
            TextEncodeToBuffer(&coded, id, TEXT_PARAM_CODED1, description.Ptr(), TEXT_PARAM_END);
        } else {
            TextEncodeIdToBuffer(&coded, id);
        }
        CtlTextSetCodedText(status, coded.Ptr());
    }
    void DistrictText() {
        const PartySearchEntry* party = Entry();
        // Counts as here only if both the district number and the language match, and never for
        // the own party.
        const bool here = !Own() && int64_t(party->district) == MissionCliGetDistrict() &&
                          party->language == MissionCliGetDistrictLanguage();
        TArray<char16_t> language;
        // The list column is narrow and takes the short language name; the tooltip has room for
        // the full one.
        TextEncodeIdToBuffer(
            &language, m_tip ? LangGetNameTextId(party->language) : LangGetShortNameTextId(party->language));
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, PtSearchDistrictText(here, PtSearchInTerritoryTwo()), TEXT_PARAM_CODED1,
                           language.Ptr(), TEXT_PARAM_NUM1, party->district, TEXT_PARAM_END);
        CtlTextSetCodedText(Child(PT_SEARCH_ROW_CHILD_DISTRICT), Wrapped(TEXT_TIP_DISTRICT, &coded));
    }
    // The tooltip form wraps a row text in a line of its own.
    const char16_t* Wrapped(TextId wrapper, TArray<char16_t>* coded) {
        if (!m_tip)
            return coded->Ptr();
        // The text is copied out first, because the encode below writes into the same buffer that
        // holds it.
        TArray<char16_t> inner;
        inner.SetCount(coded->Count());
        for (uint32_t i = 0; i < coded->Count(); ++i)
            inner[i] = (*coded)[i];
        TextEncodeToBuffer(coded, wrapper, TEXT_PARAM_CODED1, inner.Ptr(), TEXT_PARAM_END);
        return coded->Ptr();
    }
    void RequestText() {
        const HFrame request = Child(PT_SEARCH_ROW_CHILD_REQUEST);
        // Only the tooltip form has this child.
        if (!request)
            return;
        const TextId id = PtSearchRequestText(m_bits);
        // TEXT_NONE hides the line, and Stack then gives it no room.
        FrameShow(request, id != TEXT_NONE);
        if (id == TEXT_NONE)
            return;
        const PartySearchEntry* party = Entry();
        char16_t name[PARTY_NAME_CHARS + 1] = {};
        std::copy(party->name, party->name + PARTY_NAME_CHARS, name);
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, id, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
        CtlTextSetCodedText(request, coded.Ptr());
    }
    void Icon() {
        const HFrame icon = Child(PT_SEARCH_ROW_CHILD_ICON);
        if (!icon)
            return;
        // The image follows from the request bits; with no icon to show, the child is hidden and
        // its place in the row stays empty.
        const uint32_t image = PtSearchIconImage(m_bits);
        FrameShow(icon, image != PT_SEARCH_NO_ICON);
        if (image != PT_SEARCH_NO_ICON && s_ptSearchIcons) {
            CtlImageListImage set = {s_ptSearchIcons, image};
            FrameSendMsg(icon, IMAGE_LIST_SET, &set, nullptr);
        }
    }
    void Name() {
        const PartySearchEntry* party = Entry();
        TArray<char16_t> professions;
        // The profession text becomes the first parameter of the name; the party's name is plain
        // text and goes in as a literal.
        GmTipProfessionText(&professions, party->value1, party->value2, int32_t(party->value3));
        char16_t name[PARTY_NAME_CHARS + 1] = {};
        std::copy(party->name, party->name + PARTY_NAME_CHARS, name);
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, TEXT_NAME, TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_LITERAL2, name,
                           TEXT_PARAM_END);
        CtlTextSetCodedText(Child(PT_SEARCH_ROW_CHILD_NAME), coded.Ptr());
    }
    void Refresh() {
        // Icon and request text come from m_bits and the other parts from the client's entry, so
        // m_bits must be up to date before this runs.
        Colors();
        SizeText();
        StatusText();
        DistrictText();
        Icon();
        Name();
        RequestText();
    }
    void Changed(uint32_t bits) {
        // A mask of 0 redraws the whole row. Otherwise bit 1 redraws the size and bit 2 the
        // status: 3 does both, and 4 does neither.
        if (!bits) {
            Refresh();
            return;
        }
        if (bits & 1)
            SizeText();
        if (bits & 2)
            StatusText();
    }
    void Requests(const RequestChange& change) {
        // With m_bits 1, an outgoing link (set 2, clear 0) gives 3, and a removed link (clear all,
        // set 0) gives 0. Unchanged bits skip the redraw.
        const uint32_t bits = (m_bits & ~change.clear) | change.set;
        if (bits != m_bits) {
            m_bits = bits;
            Icon();
            RequestText();
        }
    }
    void OnMouseButton(void* data) override { PtSearchRowPressed(m_frameId, data); }
    void OnMouseOver(void* data) override {
        // The highlight child takes no mouse input, so the row forwards the hover.
        FrameSendMsg(Child(PT_SEARCH_ROW_CHILD_SELECTION), 86, data, nullptr);
    }
    void OnMove(void*) override {
        if (!m_tip)
            PtSearchRowTooltipSide(m_frameId);
    }
    // Icon, 2 units, the name 200 wide, 2, the size in 50, the district in 60, the status in the rest.
    // The tooltip form stacks its texts: name, request, a gap, size, district, status.
    float Stack(float w, float h, bool place) {
        const float font = FrameGetFontHeight(m_frameId);
        // Starts at the top edge and works down, since y grows upwards. Measuring passes h = 0, so
        // y turns negative.
        float y = h;
        for (const uint32_t code :
             {uint32_t(PT_SEARCH_ROW_CHILD_NAME), uint32_t(PT_SEARCH_ROW_CHILD_REQUEST), 0u,
              uint32_t(PT_SEARCH_ROW_CHILD_SIZE), uint32_t(PT_SEARCH_ROW_CHILD_DISTRICT),
              uint32_t(PT_SEARCH_ROW_CHILD_STATUS)}) {
            // Code 0 stands for the gap, one font height.
            if (!code) {
                y -= font;
                continue;
            }
            const HFrame text = Child(code);
            if (!text || !FrameIsShown(text))
                continue;
            const float th = FrameMeasure(text, {w, 0}).y;
            y -= th;
            if (place)
                FrameSetRect(text, {0, y}, {w, th});
        }
        // The height used: four texts of 14 with a gap of 12 bring y from 0 to -68, which returns
        // 68.
        return h - y;
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        if (m_tip) {
            Stack(w, h, true);
            return;
        }
        FrameSetRect(Child(PT_SEARCH_ROW_CHILD_SELECTION), {0, 0}, {w, h});
        // At 500 x 24, inner is 20, the icon stands at y 4 and the columns start at 4, 38, 240,
        // 292 and 354, leaving 142 for the status. PtSearchHeaderLayout must keep the same column
        // starts.
        const float inner = std::max(0.0f, h - 4);
        float x = 4;
        FrameSetRect(Child(PT_SEARCH_ROW_CHILD_ICON), {x, 2 + (inner - 16) / 2}, {32, 16});
        x += 32 + 2;
        FrameSetRect(Child(PT_SEARCH_ROW_CHILD_NAME), {x, 2}, {200, inner});
        x += 200 + 2;
        FrameSetRect(Child(PT_SEARCH_ROW_CHILD_SIZE), {x, 2}, {50, inner});
        x += 52;
        FrameSetRect(Child(PT_SEARCH_ROW_CHILD_DISTRICT), {x, 2}, {60, inner});
        x += 62;
        FrameSetRect(Child(PT_SEARCH_ROW_CHILD_STATUS), {x, 2}, {std::max(0.0f, w - 4 - x), inner});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        if (m_tip) {
            // An offer of 600 becomes 400, 300 stays 300, and 0 or less, meaning no limit, becomes
            // 400. The height is that of the texts wrapped at this width.
            const float w = m->width > 0 ? std::min(m->width, TIP_WIDTH) : TIP_WIDTH;
            *m->result = {w, Stack(w, 0, false)};
            return;
        }
        *m->result = {m->width, ROW_HEIGHT};
    }
};

// ---- Category ----

class CCategory : public CCtlInstance {
public:
    // All rows of the category, hidden ones included.
    uint32_t m_countTotal = 0;
    // Rows that pass the filter. It must match the number of shown items, because CList shows or
    // hides the whole category by it.
    uint32_t m_countUnfiltered = 0;
    uint32_t m_type = NO_CATEGORY;

    HFrame Header() const { return FrameGetChild(m_frameId, PT_SEARCH_CATEGORY_CHILD_HEADER); }
    HFrame Rows() const { return FrameGetChild(m_frameId, PT_SEARCH_CATEGORY_CHILD_ROWS); }

    void OnCreate(void* createParam) override {
        m_type = PtSearchWord(createParam);
        // 0 means that the type has no collapse preference, and thus isn't a valid category.
        const uint32_t pref = PtSearchCollapsePref(m_type);
        if (!pref)
            AssertFailed("prefFlag != PREF_FLAGS", __FILE__, __LINE__);
        TArray<char16_t> name;
        TextEncodeIdToBuffer(&name, PtUtilCategoryText(m_type));
        const HFrame header = FrameCreate(m_frameId, 0x300, PT_SEARCH_CATEGORY_CHILD_HEADER,
                                          UiCtlGroupHeaderProc, const_cast<char16_t*>(name.Ptr()), nullptr);
        const HFrame rows = FrameCreate(m_frameId, 0x4200, PT_SEARCH_CATEGORY_CHILD_ROWS,
                                        CtlFrameListSelectProc, nullptr, nullptr);
        // Gives the list its row order; CompareRows receives two row frames.
        FrameSendMsg(rows, LIST_SET_SORT, reinterpret_cast<void*>(CompareRows), nullptr);
        // The preference stores collapsed, so a category whose flag isn't set starts open. The
        // header and the rows must both be told.
        const bool open = !PrefGetFlag(pref);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, PtSearchValue(open), nullptr);
        FrameShow(rows, open);
    }
    void Title() {
        TArray<char16_t> name;
        TextEncodeIdToBuffer(&name, PtUtilCategoryText(m_type));
        // The title gives both counts only when they differ: 3 and 8 if five of eight rows are
        // filtered out, or just 8 if none are.
        const bool filtered = m_countUnfiltered != m_countTotal;
        TArray<char16_t> coded;
        if (filtered)
            TextEncodeToBuffer(&coded, PtSearchCategoryTitle(true), TEXT_PARAM_CODED1, name.Ptr(),
                               TEXT_PARAM_NUM1, m_countUnfiltered, TEXT_PARAM_NUM2, m_countTotal,
                               TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&coded, PtSearchCategoryTitle(false), TEXT_PARAM_CODED1, name.Ptr(),
                               TEXT_PARAM_NUM1, m_countTotal, TEXT_PARAM_END);
        FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<char16_t*>(coded.Ptr()), nullptr);
    }
    void Add(const PartySearchEntry* entry, bool title) {
        if (!entry)
            return;
        const HFrame rows = Rows();
        // The search id becomes the item's code, by which the row is found later, and the entry
        // itself is the row's create parameter.
        CtlFrameListAddItem(rows, 0, entry->searchId, PtSearchParty, const_cast<PartySearchEntry*>(entry));
        ++m_countTotal;
        // A filtered row is still added, only hidden, so that Refilter can show it later without
        // building it anew.
        if (Hidden(entry, RequestBits(entry->searchId)))
            CtlFrameListShowItem(rows, entry->searchId, false);
        else
            ++m_countUnfiltered;
        // The quiet form leaves the title to CATEGORY_SORT, so filling the list doesn't rewrite it
        // for each entry.
        if (title)
            Title();
    }
    bool Remove(uint32_t searchId) {
        const HFrame rows = Rows();
        // False tells RemoveAnywhere to go on to the next category.
        if (!CtlFrameListGetItemFrameId(rows, searchId))
            return false;
        // Must be read before the removal, since afterwards nothing tells whether the row counted
        // as unfiltered.
        const bool shown = CtlFrameListIsItemShown(rows, searchId);
        FrameSendMsg(rows, LIST_REMOVE, PtSearchValue(searchId), nullptr);
        if (!m_countTotal)
            AssertFailed("m_countTotal", __FILE__, __LINE__);
        --m_countTotal;
        if (shown) {
            if (!m_countUnfiltered)
                AssertFailed("m_countUnfiltered", __FILE__, __LINE__);
            --m_countUnfiltered;
        }
        Title();
        return true;
    }
    template <class F>
    void EachRow(F f) const {
        // The frames are collected before f runs, so a call that shows, hides or moves rows can't
        // upset the walk.
        TArray<HFrame> rows;
        for (HFrame row = FrameGetRelative(Rows(), 1, 0); row; row = FrameGetRelative(Rows(), 5, row))
            rows.Add(row);
        for (HFrame row : rows)
            f(row);
    }
    void Refilter() {
        // Counts from zero while going through the rows, so any earlier count is replaced rather
        // than adjusted.
        m_countUnfiltered = 0;
        EachRow([this](HFrame row) {
            const uint32_t id = FrameGetChildCode(row);
            // Uses the bits that the row holds, so the filter agrees with the icon shown.
            const bool hidden = Hidden(PartyCliGetSearchEntry(id), RowBits(row));
            CtlFrameListShowItem(Rows(), id, !hidden);
            m_countUnfiltered += !hidden;
        });
        Title();
    }
    void Requests(const RequestChange& change) {
        const HFrame row = CtlFrameListGetItemFrameId(Rows(), change.searchId);
        if (!row)
            AssertFailed("partyFrame", __FILE__, __LINE__);
        // The order matters: the row takes its new bits first, then the list places it by those
        // bits, and the filter is judged last.
        FrameSendMsg(row, ROW_REQUESTS, const_cast<RequestChange*>(&change), nullptr);
        FrameSendMsg(Rows(), LIST_SORT_ITEM, PtSearchValue(change.searchId), nullptr);
        const bool hidden = Hidden(PartyCliGetSearchEntry(change.searchId), RowBits(row));
        // Already in the right state, so count and title stand. Otherwise a row that becomes
        // visible takes the count from 3 to 4, and one that becomes hidden takes it from 3 to 2.
        if (hidden == !CtlFrameListIsItemShown(Rows(), change.searchId))
            return;
        CtlFrameListShowItem(Rows(), change.searchId, !hidden);
        m_countUnfiltered = hidden ? m_countUnfiltered - 1 : m_countUnfiltered + 1;
        Title();
    }
    uint32_t SelectFirst() const {
        uint32_t code = 0;
        // Skips filtered rows and returns 0 when none is shown.
        if (!CtlFrameListGetRelativeShownItem(Rows(), CTL_FRAMELIST_FIRST, 0, &code))
            return 0;
        FrameSendMsg(Rows(), LIST_SELECT, PtSearchValue(code), nullptr);
        return code;
    }
    void Select(uint32_t searchId) {
        // A search id of 0, one from another category and one that is filtered out all clear the
        // selection.
        if (searchId && CtlFrameListGetItemFrameId(Rows(), searchId) &&
            CtlFrameListIsItemShown(Rows(), searchId))
            FrameSendMsg(Rows(), LIST_SELECT, PtSearchValue(searchId), nullptr);
        else
            FrameSendMsg(Rows(), LIST_CLEAR_SELECTION, nullptr, nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == PT_SEARCH_CATEGORY_CHILD_HEADER) {
            // The header asks for a new state and doesn't change by itself: the preference is
            // saved, the header is told, and the rows are shown or hidden before the new height is
            // laid out.
            if (n->notifyId == 7) {
                const bool open = n->data != nullptr;
                PrefSetFlag(PtSearchCollapsePref(m_type), !open);
                FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, PtSearchValue(open), nullptr);
                FrameShow(Rows(), open);
                FrameRelayout(m_frameId);
            }
            return;
        }
        if (n->childCode != PT_SEARCH_CATEGORY_CHILD_ROWS)
            return;
        // The row's search id is passed up as data, and a cleared selection as null.
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, n->data, nullptr);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED)
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, nullptr, nullptr);
        else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            if (item && item->notifyId == 9)
                FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_ACTIVATED, nullptr, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // The header takes its natural height at the top and the rows get what is below it.
        const float header = FrameMeasure(Header(), {size->width, 0}).y;
        FrameSetRect(Header(), {0, std::max(0.0f, size->height - header)}, {size->width, header});
        if (FrameIsShown(Rows()))
            FrameSetRect(Rows(), {0, 0}, {size->width, std::max(0.0f, size->height - header)});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        float height = FrameMeasure(Header(), {m->width, 0}).y;
        // A collapsed category measures as its header alone.
        if (FrameIsShown(Rows()))
            height += FrameMeasure(Rows(), {m->width, 0}).y;
        *m->result = {m->width, height};
    }
};

// ---- List page ----

class CList : public CCtlInstance {
public:
    // Together with m_category this is the one selection of the page: both are set or cleared by
    // Select, with 0 and NO_CATEGORY for none.
    uint32_t m_selected = 0;
    uint32_t m_category = NO_CATEGORY;
    // True while OnCreate lets a category select its first row, so that this isn't reported to the
    // window as a choice.
    bool m_quiet = false;

    HFrame Categories() const {
        const HFrame view = FrameGetChild(m_frameId, PT_SEARCH_PARTIES_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    HFrame Category(uint32_t type) const {
        // A type out of range gives 0 rather than an item lookup.
        return type < PT_SEARCH_TYPES ? CtlFrameListGetItemFrameId(Categories(), type) : 0;
    }
    void ShowByCount(uint32_t type) {
        const HFrame category = Category(type);
        if (!category)
            AssertFailed("categoryFrame", __FILE__, __LINE__);
        // Asks the category for its unfiltered count; one with nothing to show disappears along
        // with its header.
        uint32_t count = 0;
        FrameSendMsg(category, CATEGORY_UNFILTERED, nullptr, &count);
        CtlFrameListShowItem(Categories(), type, count != 0);
    }

    void OnCreate(void*) override {
        // A new list starts with a clean log, so bad types are reported again.
        s_ptSearchBadTypes.Clear();
        const HFrame header =
            FrameCreate(m_frameId, 0, PT_SEARCH_PARTIES_CHILD_HEADER, FrameDefProc, nullptr, u"Header");
        FrameSetTextStyle(header, 3);
        FrameCreate(header, 0, 0, UiCtlDividerProc, nullptr, nullptr);
        for (uint32_t i = 0; i < 4; ++i)
            PtSearchSetTextId(PtSearchText(header, HEADER_STYLES[i], i + 1, nullptr), HEADER_TEXTS[i]);
        const HFrame view =
            FrameCreate(m_frameId, 0, PT_SEARCH_PARTIES_CHILD_VIEW, CtlViewProc, nullptr, u"View");
        CtlViewSetPage(view, 0x4000, CtlFrameListProc, nullptr);
        for (uint32_t i = 0; i < PT_SEARCH_TYPES; ++i) {
            // Categories are added in display order but stored under their type, which is why
            // later loops can run over plain type numbers.
            const uint32_t type = PtUtilCategoryAt(i);
            CtlFrameListAddItem(Categories(), 0, type, PtSearchPartyCategory, PtSearchValue(type));
            // Hidden until ShowByCount finds a row to show.
            CtlFrameListShowItem(Categories(), type, false);
        }
        uint32_t iterator = 0;
        while (const PartySearchEntry* entry = PartyCliNextSearchEntry(&iterator)) {
            if (!KnownType(entry->searchId, entry->category))
                continue;
            // Uses the quiet add, because the title and the order are settled once for each
            // category in the next loop.
            FrameSendMsg(Category(entry->category), CATEGORY_ADD_QUIET, const_cast<PartySearchEntry*>(entry),
                         nullptr);
            ShowByCount(entry->category);
        }
        for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type)
            FrameSendMsg(Category(type), CATEGORY_SORT, nullptr, nullptr);
        // Looks for a first selection in order of type number, which need not be the display
        // order, and stops at the first category that yields one.
        for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type) {
            if (!CtlFrameListIsItemShown(Categories(), type))
                continue;
            uint32_t first = 0;
            m_quiet = true;
            FrameSendMsg(Category(type), CATEGORY_SELECT_FIRST, nullptr, &first);
            m_quiet = false;
            if (first) {
                // Stores the pair without a notification. The window can ask for it through
                // PT_SEARCH_PAGE_MSG_SELECTION.
                Select(type, first, false);
                break;
            }
        }
        // Registered last, when the categories that the handlers send to exist.
        for (const uint32_t msg : REGISTERED)
            FrameRegisterMsg(m_frameId, msg);
    }

    void Select(uint32_t category, uint32_t searchId, bool notify) {
        // The pair is stored first: the categories' own notifications of these changes then
        // match it and are not taken for the player's choice.
        const uint32_t oldCategory = m_category, oldSelected = m_selected;
        // Moving from category 2, id 40 to category 3, id 77: category 3 reports 77, which equals
        // the stored pair, and category 2 then reports 0, which OnNotify drops because 2 is no
        // longer the current category.
        m_category = category;
        m_selected = searchId;
        if (category != NO_CATEGORY)
            FrameSendMsg(Category(category), CATEGORY_SELECT, PtSearchValue(searchId), nullptr);
        // Only another category that had a selection needs clearing; within one category the list
        // moves the selection itself.
        if (oldCategory != NO_CATEGORY && oldCategory != category && oldSelected)
            FrameSendMsg(Category(oldCategory), CATEGORY_SELECT, nullptr, nullptr);
        if (notify)
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, PtSearchValue(searchId), nullptr);
    }

    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // Categories are items of the view's list, so their notifications arrive wrapped as item
        // notifications.
        if (n->childCode != PT_SEARCH_PARTIES_CHILD_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (!item)
            return;
        if (item->notifyId == PT_SEARCH_PAGE_NOTIFY_SELECTION) {
            const uint32_t id = PtSearchWord(item->data);
            // A category that only lost its selection to another leaves the choice alone.
            if (!id && item->childCode != m_category)
                return;
            // Acts only on a real difference, which ends the echo of Select's own messages. An id
            // of 0 from the current category means that the player's choice is gone.
            if (id != m_selected || item->childCode != m_category)
                Select(id ? item->childCode : NO_CATEGORY, id, !m_quiet);
        } else if (item->notifyId == PT_SEARCH_PAGE_NOTIFY_ACTIVATED) {
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_ACTIVATED, nullptr, nullptr);
        }
    }

    void RemoveAnywhere(uint32_t searchId) {
        // The entry's present type can't be relied on to find the row, as it may have changed
        // since the row was added. An id has one row at most, so the search stops at the first
        // hit.
        for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type) {
            uint32_t removed = 0;
            FrameSendMsg(Category(type), CATEGORY_REMOVE, PtSearchValue(searchId), &removed);
            if (removed) {
                ShowByCount(type);
                break;
            }
        }
        // Runs even if no row was found, so the window doesn't keep a choice that has gone.
        if (searchId == m_selected)
            Select(NO_CATEGORY, 0, true);
    }

    void OnUiMsg(uint32_t msgId, void* data) {
        switch (msgId) {
            case UI_MSG_PARTY_SEARCH_ADDED: {
                const auto* added = static_cast<const PartyUiSearchEntry*>(data);
                if (!added || !added->entry || !KnownType(added->entry->searchId, added->entry->category))
                    return;
                FrameSendMsg(Category(added->entry->category), CATEGORY_ADD,
                             const_cast<PartySearchEntry*>(added->entry), nullptr);
                ShowByCount(added->entry->category);
                return;
            }
            case UI_MSG_PARTY_SEARCH_OWN_ID:
                // Rows drop their request bits and redraw first; only then is the filter applied,
                // because it depends on those bits.
                for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type)
                    FrameSendMsg(Category(type), CATEGORY_OWN_ID, PtSearchValue(Word(data, 0)), nullptr);
                for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type) {
                    FrameSendMsg(Category(type), CATEGORY_REFILTER, nullptr, nullptr);
                    ShowByCount(type);
                }
                return;
            case UI_MSG_PARTY_SEARCH_REMOVED:
                // Forgets the id, so that a party that returns under it with a bad type is logged
                // again.
                for (uint32_t i = 0; i < s_ptSearchBadTypes.Count(); ++i)
                    if (s_ptSearchBadTypes[i] == Word(data, 0)) {
                        s_ptSearchBadTypes.DeleteUnordered(i);
                        break;
                    }
                RemoveAnywhere(Word(data, 0));
                return;
            case UI_MSG_PARTY_SEARCH_CHANGED:
                Changed(static_cast<const PartyUiSearchEntry*>(data));
                return;
            case UI_MSG_PARTY_SEARCH_LINK_IN:
                // An incoming link sets its own bit and leaves the outgoing one alone.
                Requests({Word(data, 0), 1, BIT_IN, 0});
                return;
            case UI_MSG_PARTY_SEARCH_LINK_OUT:
                Requests({Word(data, 0), 1, BIT_OUT, 0});
                return;
            case UI_MSG_PARTY_SEARCH_LINK_REMOVED:
                // A removed link clears both bits, whichever direction it had.
                Requests({Word(data, 0), 1, 0, ~0u});
                return;
            default:
                return;
        }
    }
    void Changed(const PartyUiSearchEntry* changed) {
        if (!changed || !changed->entry)
            return;
        const PartySearchEntry* entry = changed->entry;
        const bool own = entry->searchId == PartyCliGetSearchOwnId();
        const bool typeChanged = own && (changed->mask & PARTY_SEARCH_CHANGED_CATEGORY);
        const bool flagsChanged = own && (changed->mask & PARTY_SEARCH_CHANGED_FLAGS);
        // Stays 0 when the entry's current category has no row for it, which is how a move to
        // another type is noticed.
        uint32_t present = 0;
        if (entry->category < PT_SEARCH_TYPES) {
            const ChangedBits bits = {entry->searchId, changed->mask};
            FrameSendMsg(Category(entry->category), CATEGORY_CHANGED, const_cast<ChangedBits*>(&bits),
                         &present);
        }
        // An own entry that goes from type 1 to 3 has no row in 3, so the old row is removed from
        // 1 and a new one added to 3. If that row was selected, RemoveAnywhere clears the
        // selection and tells the window.
        if (typeChanged || !present) {
            RemoveAnywhere(entry->searchId);
            // A type past the categories leaves the entry without a row.
            if (KnownType(entry->searchId, entry->category)) {
                FrameSendMsg(Category(entry->category), CATEGORY_ADD, const_cast<PartySearchEntry*>(entry),
                             nullptr);
                ShowByCount(entry->category);
            }
        }
        // The own flags change the status line of other rows too, so every category gets mask 2,
        // the status bit of CRow::Changed.
        if (flagsChanged)
            for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type)
                FrameSendMsg(Category(type), CATEGORY_CHANGED_ALL, PtSearchValue(2), nullptr);
    }
    void Requests(const RequestChange& change) {
        // The entry must still be known to the client when a link message arrives.
        const PartySearchEntry* entry = PartyCliGetSearchEntry(change.searchId);
        if (!entry)
            AssertFailed("party", __FILE__, __LINE__);
        if (entry->category >= PT_SEARCH_TYPES)
            return;
        const HFrame category = Category(entry->category);
        // A link to an entry whose row went away with a bad type changes nothing shown.
        if (!CtlFrameListGetItemFrameId(FrameGetChild(category, PT_SEARCH_CATEGORY_CHILD_ROWS),
                                        change.searchId))
            return;
        FrameSendMsg(category, CATEGORY_REQUESTS, const_cast<RequestChange*>(&change), nullptr);
        // The change can hide the last visible row or reveal the first, so the category's own
        // visibility is checked again.
        ShowByCount(entry->category);
    }
    void Refilter() {
        for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type) {
            // The category must recount before ShowByCount reads its result.
            FrameSendMsg(Category(type), CATEGORY_REFILTER, nullptr, nullptr);
            ShowByCount(type);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame header = FrameGetChild(m_frameId, PT_SEARCH_PARTIES_CHILD_HEADER);
        // With a font height of 14 the header is 20 high, and a page of 300 leaves 280 for the
        // view.
        const float h = FrameGetFontHeight(m_frameId) + 6;
        FrameSetRect(header, {0, std::max(0.0f, size->height - h)}, {size->width, h});
        PtSearchHeaderLayout(header, size->width, h);
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_PARTIES_CHILD_VIEW), {0, 0},
                     {size->width, std::max(0.0f, size->height - h)});
    }
    // 38 units of icon column, then 200, 50 and 60 with 2 between, the last filling the rest.
    static void PtSearchHeaderLayout(HFrame header, float w, float h) {
        FrameSetRect(FrameGetChild(header, 0), {0, 0}, {w, 2});
        // Starts at 38, where the row's name starts after its icon. The columns then begin at 38,
        // 240, 292 and 354, in line with CRow::OnSize.
        float x = 38;
        const float widths[3] = {200, 50, 60};
        for (uint32_t i = 0; i < 3; ++i) {
            FrameSetRect(FrameGetChild(header, i + 1), {x, 0}, {widths[i], h});
            x += widths[i] + 2;
        }
        FrameSetRect(FrameGetChild(header, 4), {x, 0}, {std::max(0.0f, w - x), h});
    }
};

}  // namespace PtSearchPartiesDetail

HFrame PtSearchPartyCategories(HFrame partyList) {
    using namespace PtSearchPartiesDetail;
    const HFrame view = FrameGetChild(partyList, PT_SEARCH_PARTIES_CHILD_VIEW);
    // The page of the view is the list of categories; without a view the result is 0.
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t PtSearchPartyList(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchPartiesDetail;
    switch (hdr.msgId) {
        case PT_SEARCH_PAGE_MSG_SELECTION:
            if (out)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CList>(hdr)->m_selected;
            return 0;
        case PT_SEARCH_PAGE_MSG_OWN_SIZE: {
            CList* list = UiCtlInstanceGet<CList>(hdr);
            // Sent when the own party's size changes nothing else, so only the size texts are
            // rebuilt.
            for (uint32_t type = 0; type < PT_SEARCH_TYPES; ++type)
                FrameSendMsg(list->Category(type), CATEGORY_SIZES, nullptr, nullptr);
            return 0;
        }
        case PT_SEARCH_PAGE_MSG_REFILTER:
            UiCtlInstanceGet<CList>(hdr)->Refilter();
            return 0;
        // These cases must match REGISTERED; the data is handed on unread.
        case UI_MSG_PARTY_SEARCH_ADDED:
        case UI_MSG_PARTY_SEARCH_OWN_ID:
        case UI_MSG_PARTY_SEARCH_REMOVED:
        case UI_MSG_PARTY_SEARCH_CHANGED:
        case UI_MSG_PARTY_SEARCH_LINK_IN:
        case UI_MSG_PARTY_SEARCH_LINK_REMOVED:
        case UI_MSG_PARTY_SEARCH_LINK_OUT:
            UiCtlInstanceGet<CList>(hdr)->OnUiMsg(hdr.msgId, data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CList>(hdr, data, out);
}

uint32_t PtSearchPartyCategory(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchPartiesDetail;
    switch (hdr.msgId) {
        case CATEGORY_ADD:
        case CATEGORY_ADD_QUIET:
            UiCtlInstanceGet<CCategory>(hdr)->Add(static_cast<const PartySearchEntry*>(data),
                                                  hdr.msgId == CATEGORY_ADD);
            return 0;
        case CATEGORY_OWN_ID: {
            CCategory* category = UiCtlInstanceGet<CCategory>(hdr);
            // Clears both request bits. The search id of 0 is harmless, because CRow::Requests
            // doesn't compare it.
            const RequestChange none = {0, 1, 0, ~0u};
            category->EachRow([&](HFrame row) {
                FrameSendMsg(row, ROW_REQUESTS, const_cast<RequestChange*>(&none), nullptr);
                FrameSendMsg(row, ROW_REFRESH, nullptr, nullptr);
            });
            return 0;
        }
        case CATEGORY_SIZES:
            UiCtlInstanceGet<CCategory>(hdr)->EachRow(
                [](HFrame row) { FrameSendMsg(row, ROW_SIZE, nullptr, nullptr); });
            return 0;
        case CATEGORY_SORT: {
            CCategory* category = UiCtlInstanceGet<CCategory>(hdr);
            // Sets the comparison again after the quiet adds, now that the rows are there to be
            // ordered, and then writes the title once.
            FrameSendMsg(category->Rows(), LIST_SET_SORT, reinterpret_cast<void*>(CompareRows), nullptr);
            category->Title();
            return 0;
        }
        case CATEGORY_UNFILTERED:
            if (!out)
                AssertFailed("countUnfiltered", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CCategory>(hdr)->m_countUnfiltered;
            return 0;
        case CATEGORY_REMOVE: {
            const bool removed = UiCtlInstanceGet<CCategory>(hdr)->Remove(PtSearchWord(data));
            // Tells RemoveAnywhere whether the row was here.
            if (out)
                *static_cast<uint32_t*>(out) = removed;
            return 0;
        }
        case CATEGORY_SELECT_FIRST: {
            const uint32_t id = UiCtlInstanceGet<CCategory>(hdr)->SelectFirst();
            if (out)
                *static_cast<uint32_t*>(out) = id;
            return 0;
        }
        case CATEGORY_REQUESTS:
            if (data)
                UiCtlInstanceGet<CCategory>(hdr)->Requests(*static_cast<const RequestChange*>(data));
            return 0;
        case CATEGORY_SELECT:
            UiCtlInstanceGet<CCategory>(hdr)->Select(PtSearchWord(data));
            return 0;
        case CATEGORY_CHANGED_ALL:
            UiCtlInstanceGet<CCategory>(hdr)->EachRow(
                [data](HFrame row) { FrameSendMsg(row, ROW_CHANGED, data, nullptr); });
            return 0;
        case CATEGORY_REFILTER:
            UiCtlInstanceGet<CCategory>(hdr)->Refilter();
            return 0;
        case CATEGORY_CHANGED: {
            const auto* bits = static_cast<const ChangedBits*>(data);
            const HFrame row =
                bits ? CtlFrameListGetItemFrameId(UiCtlInstanceGet<CCategory>(hdr)->Rows(), bits->searchId)
                     : 0;
            if (row)
                FrameSendMsg(row, ROW_CHANGED, PtSearchValue(bits->bits), nullptr);
            // Reports whether the entry has a row in this category; CList::Changed adds the entry
            // anew when it doesn't.
            if (out)
                *static_cast<uint32_t*>(out) = row != 0;
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance<CCategory>(hdr, data, out);
}

uint32_t PtSearchParty(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchPartiesDetail;
    switch (hdr.msgId) {
        case ROW_DESELECT:
        case ROW_SELECT: {
            CRow* row = UiCtlInstanceGet<CRow>(hdr);
            // Only the colours depend on the selection, so nothing else is redrawn.
            row->m_selected = hdr.msgId == ROW_SELECT;
            row->Colors();
            return 0;
        }
        case ROW_SIZE:
            UiCtlInstanceGet<CRow>(hdr)->SizeText();
            return 0;
        case ROW_REFRESH:
            UiCtlInstanceGet<CRow>(hdr)->Refresh();
            return 0;
        case ROW_REQUESTS:
            if (data)
                UiCtlInstanceGet<CRow>(hdr)->Requests(*static_cast<const RequestChange*>(data));
            return 0;
        case ROW_CHANGED:
            UiCtlInstanceGet<CRow>(hdr)->Changed(PtSearchWord(data));
            return 0;
        case ROW_BITS:
            if (out)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CRow>(hdr)->m_bits;
            // The category and CompareRows read the bits through this message, since they hold
            // frames and not row objects.
            return 0;
        case UI_MSG_CHAT_FILTER_CHANGED:
            // Encodes the status from the client's unfiltered text again, so a looser filter
            // brings words back.
            UiCtlInstanceGet<CRow>(hdr)->StatusText();
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CRow>(hdr, data, out);
}
