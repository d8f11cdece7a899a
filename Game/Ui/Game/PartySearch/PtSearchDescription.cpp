// The description editor of the party search window (the advert's text and its party type) and
// the small pieces the search controls share.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Game/PartySearch/PtSearchInt.h"

#include <algorithm>

namespace PtSearchDescriptionDetail {

// Builds an advert editor from a text edit and a party type drop list, and supplies helpers to the
// other search controls. PtSearchDescription answers the window's queries for text, length and
// type straight from the two child controls, so CDescription keeps no copy of its own. OnCreate
// and Reload fill the children from the player's own search entry, while OnNotify turns their
// notifications into ones for the window. The row helpers at the end give list rows a common way
// to ask for selection and to place tooltips.
constexpr uint32_t EDIT_MSG_LIMIT = 90;
constexpr uint32_t EDIT_MSG_HINT = 92;
constexpr uint32_t DROP_LIST_MSG_SELECT = 97;
constexpr TextId TEXT_HINT = 57316;
constexpr uint32_t DEFAULT_TYPE = 1;

class CDescription : public CCtlInstance {
public:
    HFrame Edit() const { return FrameGetChild(m_frameId, PT_SEARCH_DESC_CHILD_EDIT); }
    HFrame Types() const { return FrameGetChild(m_frameId, PT_SEARCH_DESC_CHILD_TYPE); }

    void OnCreate(void*) override {
        const HFrame edit = FrameCreate(m_frameId, 0x20000, PT_SEARCH_DESC_CHILD_EDIT, GmCtlFocusEditProc,
                                        nullptr, u"Description");
        FrameSendMsg(edit, EDIT_MSG_LIMIT, PtSearchValue(PARTY_SEARCH_TEXT_CHARS), nullptr);
        TArray<char16_t> hint;
        FrameSendMsg(edit, EDIT_MSG_HINT, const_cast<char16_t*>(TextEncodeIdToBuffer(&hint, TEXT_HINT)),
                     nullptr);
        const HFrame types =
            FrameCreate(m_frameId, 0x2300, PT_SEARCH_DESC_CHILD_TYPE, UiCtlDropListProc, nullptr, u"Type");
        for (uint32_t i = 0; i < PT_SEARCH_TYPES; ++i) {
            const uint32_t type = PtUtilCategoryAt(i);
            TArray<char16_t> name;
            CtlDropListAddItem(types, TextEncodeIdToBuffer(&name, PtUtilCategoryText(type)), type);
        }
        const uint32_t ownId = PartyCliGetSearchOwnId();
        // Three cases arise: an own entry fills both controls, no own id selects the default type
        // if nothing is selected yet, and an own id whose entry can't be found leaves the controls
        // as created.
        if (const PartySearchEntry* own = PartyCliGetSearchEntry(ownId)) {
            SetText(own->text);
            SelectType(own->category);
        } else if (!ownId && CtlDropListGetSelection(types) == CTL_DROPLIST_INDEX_NULL) {
            SelectType(DEFAULT_TYPE);
        }
    }
    void SetText(const char16_t* text) {
        // One element more than the entry's text field, all zero, so a text that fills the whole
        // field still ends in a terminator.
        char16_t copy[PARTY_SEARCH_TEXT_CHARS + 1] = {};
        if (text)
            std::copy(text, text + PARTY_SEARCH_TEXT_CHARS, copy);
        CtlEditSetText(Edit(), copy);
    }
    void SelectType(uint32_t type) {
        // The list selects by position but its items carry the type as data, so the type is turned
        // into an index first. A type without a position gives a negative index and leaves the
        // selection as it was.
        const int32_t index = PtUtilCategoryIndex(type);
        if (index >= 0)
            FrameSendMsg(Types(), DROP_LIST_MSG_SELECT, PtSearchValue(uint32_t(index)), nullptr);
    }
    void Reload(bool clear) {
        const uint32_t ownId = PartyCliGetSearchOwnId();
        if (const PartySearchEntry* own = PartyCliGetSearchEntry(ownId)) {
            SetText(clear ? u"" : own->text);
            SelectType(own->category);
        } else if (!ownId) {
            CtlEditSetText(Edit(), u"");
            // Without an own entry, a plain reload empties the text but keeps a type the player
            // has already picked. Only a clearing reload, or a list with no selection, goes back
            // to the default type.
            if (clear || CtlDropListGetSelection(Types()) == CTL_DROPLIST_INDEX_NULL)
                SelectType(DEFAULT_TYPE);
        }
    }
    uint32_t Type() const {
        const uint32_t selection = CtlDropListGetSelection(Types());
        return selection == CTL_DROPLIST_INDEX_NULL ? DEFAULT_TYPE
                                                    : CtlDropListGetItemData(Types(), selection);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The window receives the type value from Type(), not the drop list's index.
        if (n->childCode == PT_SEARCH_DESC_CHILD_TYPE && n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
            FrameNotify(m_frameId, PT_SEARCH_DESC_NOTIFY_TYPE, PtSearchValue(Type()), nullptr);
        else if (n->childCode == PT_SEARCH_DESC_CHILD_EDIT && n->notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotify(m_frameId, PT_SEARCH_DESC_NOTIFY_ENTER, nullptr, nullptr);
    }
    // The drop list at its own width on the left, the edit filling the rest; both centred.
    void Place(float w, float h, Vec2* result) {
        const Vec2 list = FrameMeasure(Types(), {0, 0});
        const float listWidth = std::min(list.x, w);
        const float editHeight = FrameMeasure(Edit(), {std::max(0.0f, w - listWidth), 0}).y;
        // Measuring passes h = 0, so the taller control decides. With w 300, a list of 120 x 20
        // and an edit 24 high, the measure gives 300 x 24; placing in a height of 30 then puts the
        // list at y 5 and the edit at y 3, 180 wide.
        const float height = std::max(h, std::max(list.y, editHeight));
        if (result) {
            *result = {w, std::max(list.y, editHeight)};
            return;
        }
        FrameSetRect(Types(), {0, (height - list.y) / 2}, {listWidth, list.y});
        FrameSetRect(Edit(), {listWidth, (height - editHeight) / 2},
                     {std::max(0.0f, w - listWidth), editHeight});
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Place(size->width, size->height, nullptr);
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            Place(m->width, 0, m->result);
    }
};

}  // namespace PtSearchDescriptionDetail

uint32_t PtSearchDescription(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchDescriptionDetail;
    switch (hdr.msgId) {
        case PT_SEARCH_DESC_MSG_TEXT: {
            if (!out)
                AssertFailed("description", __FILE__, __LINE__);
            // The capacity travels in the data pointer itself; zero leaves the caller's buffer
            // untouched.
            const uint32_t capacity = PtSearchWord(data);
            if (capacity)
                CtlEditGetText(UiCtlInstanceGet<CDescription>(hdr)->Edit(), static_cast<char16_t*>(out),
                               capacity);
            return 0;
        }
        case PT_SEARCH_DESC_MSG_LENGTH:
            if (!out)
                AssertFailed("length", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = CtlEditGetTextLength(UiCtlInstanceGet<CDescription>(hdr)->Edit());
            return 0;
        case PT_SEARCH_DESC_MSG_TYPE:
            if (!out)
                AssertFailed("mode", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CDescription>(hdr)->Type();
            return 0;
        case PT_SEARCH_DESC_MSG_RELOAD:
            UiCtlInstanceGet<CDescription>(hdr)->Reload(PtSearchWord(data) != 0);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CDescription>(hdr, data, out);
}

HFrame PtSearchButton(HFrame parent, uint32_t style, uint32_t code, TextId text) {
    using namespace PtSearchDescriptionDetail;
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, text));
    return button;
}

HFrame PtSearchText(HFrame parent, uint32_t style, uint32_t code, const char16_t* name) {
    using namespace PtSearchDescriptionDetail;
    const HFrame text = FrameCreate(parent, style, code, CtlTextProc, nullptr, name);
    FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

void PtSearchSetTextId(HFrame text, TextId id) {
    using namespace PtSearchDescriptionDetail;
    TArray<char16_t> coded;
    CtlTextSetCodedText(text, TextEncodeIdToBuffer(&coded, id));
}

CodedString PtSearchLeaderName() {
    using namespace PtSearchDescriptionDetail;
    // The leader is taken to be the first member of party 0.
    const PartyClient::Player* leader = PartyCliGetMember(0, 0);
    return leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
}

uint32_t PtSearchEmptyPage(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchDescriptionDetail;
    // Reports selection 0, the value the real pages also give when nothing is selected.
    if (hdr.msgId == PT_SEARCH_PAGE_MSG_SELECTION) {
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

bool PtSearchInTerritoryTwo() {
    using namespace PtSearchDescriptionDetail;
    return GcGetTerritory() == 2;
}

void PtSearchRowPressed(HFrame row, const void* mouseData) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(mouseData);
    // Presses of other buttons, releases and null data do nothing.
    if (!mouse || mouse->button != 0 || !mouse->buttonState)
        return;
    // Selection is asked for before activation, so a double click acts on the row it hit. The
    // receiver may destroy the row during the first notification, hence the validity check before
    // the second.
    FrameNotify(row, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
    if (FrameIsValid(row) && (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE))
        FrameNotify(row, 9, nullptr, nullptr);
}

void PtSearchRowTooltipSide(HFrame row) {
    const Rect rect = FrameGetRect(row);
    // The centre is given in the row's own coordinates and then mapped: a row 400 wide whose left
    // edge lies at 100 has its local centre at 200 and maps to 300, which is left of the middle on
    // a screen 1600 wide.
    const Vec2 centre = FrameMapPoint(row, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, 0);
    uint32_t flags = 0, anchor = 0;
    PtSearchTooltipSide(centre.x, FrameGetScreenRect().x / 2, &flags, &anchor);
    FrameSetTooltipPlacement(row, flags, anchor, {0, 0});
}
