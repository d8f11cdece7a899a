// The tournament window's parties page: the tournament's detail, a status line, the instance
// chooser, the sort menu, the party list and the back and close buttons. The party list groups an
// instance's parties into collapsible categories and, when pairing is chosen, puts each party right
// above its opponent with a shaded band behind the pair.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Game/Ui/Game/Tournament/AtnInt.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace atnparties {

constexpr TextId TEXT_BACK = 27;
constexpr TextId TEXT_PARTIES_CLOSE = 40;
constexpr TextId TEXT_INSTANCE = 63059;
constexpr TextId TEXT_OWN_INSTANCE_ITEM = 63060;
constexpr TextId TEXT_QUALIFIER = 63454;
constexpr TextId TEXT_SORT_PAIRED = 64051;
constexpr TextId TEXT_SORT_FLAT = 64053;
constexpr TextId TEXT_TIP_PAIRED = 64052;
constexpr TextId TEXT_TIP_FLAT = 64054;
constexpr TextId TEXT_STATUS_OPEN = 59860;
constexpr TextId TEXT_STATUS_QUALIFYING = 59858;
constexpr TextId TEXT_STATUS_FORMAT = 73505;
constexpr TextId TEXT_EMPTY_QUALIFYING = 61758;
constexpr TextId TEXT_EMPTY = 61759;
constexpr TextId TEXT_CATEGORY_ACTIVE = 73507;
constexpr TextId TEXT_CATEGORY_ALL = 73508;
constexpr TextId TEXT_NAME_TAG = 2654;
constexpr TextId TEXT_NAME = 8;
constexpr TextId TEXT_RATED = 61757;
constexpr TextId TEXT_UNRATED = 64873;
constexpr TextId TEXT_NUMBER = 4;
constexpr TextId TEXT_NO_SEED = 63455;
constexpr TextId TEXT_RECORD = 59857;
constexpr TextId TEXT_SCORE = 59855;
constexpr GrColor ROW_COLOR = 0xFFF0F0F0;
constexpr GrColor ROW_DIM_COLOR = 0xFFA0A0A0;
constexpr float ROW_HEIGHT = 32;
// Two parties that name each other as opponents but both carry this result are not banded
// together; AtnPlanRows lists them as unpaired.
constexpr uint32_t RESULT_BYE = 5;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;

// Indexed by a party's result code. Codes 0 and 11 have no text, and AtnResultTextId gives the
// same answer for codes past the end, so a new result needs both an entry here and a larger bound
// there.
constexpr uint32_t RESULT_TEXTS[14] = {ATN_NO_TEXT, 61760, 61761, 61762, 61763,       63121, 63126,
                                       61764,       61765, 63123, 63122, ATN_NO_TEXT, 63125, 63247};

// The numbers mean something only together with the frame that receives them. 86 clears a view,
// sets the header's type or rebuilds the party list, and 88 is used by the category, the party
// list and the drop list, so a message sent to the wrong child is taken for another command.
enum : uint32_t {
    VIEW_MSG_CLEAR = 86,
    CATEGORY_MSG_ADD = 87,
    CATEGORY_MSG_CLEAR = 88,
    CATEGORY_MSG_SETUP = 89,
    HEADER_MSG_TYPE = 86,
    PARTY_LIST_MSG_REBUILD = 86,
    PARTY_LIST_MSG_SET = 87,
    PARTY_LIST_MSG_SORT = 88,
    DROP_LIST_MSG_CLEAR = 88,
    DROP_LIST_MSG_SELECT = 97,
};
// Raised by the page through FrameNotify. A choice of instance or sort is only reported this way;
// the page's own state changes when ATN_PARTIES_MSG_INSTANCE or ATN_PARTIES_MSG_SORT comes back
// in.
enum : uint32_t {
    WINDOW_NOTIFY_BACK = 7,
    WINDOW_NOTIFY_CLOSE = 8,
    WINDOW_NOTIFY_INSTANCE = 9,
    WINDOW_NOTIFY_SORT = 10,
};

// Travels by address in CATEGORY_MSG_SETUP and lives on the sender's stack, so the category has to
// read it during the send. The list type matters only for naming category 2.
struct CategorySetup {
    uint32_t category;
    uint32_t listType;
};

// Id 0 stands for no tournament and is never looked up. Callers must test the result, because a
// tournament can disappear while the page is open.
const MissionTournament* Tourn(uint32_t id) {
    return id ? MissionCliGetTournament(id) : nullptr;
}

// ---- Row ----

class CRow : public CCtlInstance {
public:
    // Position in a pair, taken from the row plan, or 5 until Fill has run. It decides the row's
    // insets and its share of the band.
    uint32_t m_kind;

    HFrame Column(uint32_t i) const { return FrameGetChild(m_frameId, i); }

    // The five text children get codes 0 to 4, the same index AtnRowTexts uses for its columns.
    // That order is not the order on screen, which OnSize decides.
    void OnCreate(void*) override {
        m_kind = 5;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (uint32_t i = 0; i < 5; ++i) {
            const HFrame text =
                FrameCreate(m_frameId, i ? 0xA4000 : 0xA0000, i, CtlTextProc, nullptr, nullptr);
            FrameSetMouseFlags(text, 0, ~0u);
        }
    }
    // A record without a party leaves the row as it was. The record and its party are read only
    // during this call and no pointer to them is kept, so the caller may pass stack data.
    void Fill(const AtnRowRecord* record) {
        if (!record || !record->party)
            return;
        m_kind = record->kind;
        // Only the full list under an unfinished staged tournament is dimmed: category 2 in list
        // type 2, where the active parties already stand in category 1. In list type 3 category 2
        // is the sole list and keeps the normal colour.
        const GrColor color = record->listType == 2 && record->category == 2 ? ROW_DIM_COLOR : ROW_COLOR;
        const AtnRowTexts texts = AtnPartyRowTexts(*record->party, record->category, record->listType);
        for (uint32_t i = 0; i < 5; ++i) {
            const HFrame column = Column(i);
            FrameSendMsg(column, 90, reinterpret_cast<void*>(uintptr_t(color)), nullptr);
            CtlTextSetCodedText(column, texts.columns[i].c_str());
            // List type 0 shows names alone. Column 0 is never hidden, and OnSize gives it the
            // width that the hidden columns leave free.
            if (i)
                FrameShow(column, record->listType != 0);
        }
        // The band depends on the kind, and the insets and shown columns may have changed too, so
        // the row needs both a redraw and a new layout.
        FrameInvalidateContent(m_frameId);
        FrameRelayout(m_frameId);
    }
    // The two rows of a pair mirror each other: both are inset by 11 on one side, and each has its
    // 4 on the opposite edge from the other. An unpaired row leaves the rectangle it was handed
    // untouched.
    void OnGetClientRect(void* out) override {
        if (!out)
            return;
        if (m_kind == ATN_ROW_A_FIRST || m_kind == ATN_ROW_B_FIRST)
            *static_cast<FrameInsets*>(out) = {11, 0, 0, 4};
        else if (m_kind == ATN_ROW_A_SECOND || m_kind == ATN_ROW_B_SECOND)
            *static_cast<FrameInsets*>(out) = {11, 4, 0, 0};
    }
    // The band starts at the first row of a pair and reaches down over its opponent's row. Each
    // frame's models are drawn inside its own rectangle, so the opponent's row draws the band's
    // lower half itself, reaching up as far: the two halves meet at the rows' shared edge.
    void OnContent(void* data) override {
        const auto* build = static_cast<const FrameContentParams*>(data);
        if (!build || m_kind >= ATN_ROW_UNPAIRED)
            return;
        const bool first = m_kind == ATN_ROW_A_FIRST || m_kind == ATN_ROW_B_FIRST;
        if (build->layers & 0x1) {
            const GrRect& r = build->frameRect;
            const GrColor color = m_kind <= ATN_ROW_A_SECOND ? ATN_BAND_A_COLOR : ATN_BAND_B_COLOR;
            const HGrMaterial material = GrMaterialCreateColorEx(color, MATERIAL_FLAGS, 0);
            // The row's height is mirrored across the edge it shares with its opponent. With a
            // first row from y 100 to 132 the band runs from 68 to 132; the opponent's row, from
            // 68 to 100, works out the same 68 to 132. This holds only while both rows are equally
            // tall and adjacent.
            const GrRect band = first ? GrRect{r.x0 + 4, 2 * r.y0 - r.y1, r.x1 - 4, r.y1}
                                      : GrRect{r.x0 + 4, r.y0, r.x1 - 4, 2 * r.y1 - r.y0};
            UiCtlArt::Solid(m_frameId, band, material, 0);
            // The material created above is owned here, so it is closed once the band has been
            // handed over, and only if creation gave one.
            if (material)
                HandleClose(reinterpret_cast<HandleRec*>(material));
        }
        if (first && (build->layers & 0x4)) {
            const GrRect& r = build->clientRect;
            UiCtlArt::Art(m_frameId, {r.x0, 2 * r.y0 - (r.y1 - 3), r.x0 + 48, r.y1 - 3}, ATN_BAND_ART, 64, 64,
                          7, 0, 2, {16, 0}, {48, 64});
        }
    }
    // Each placed column uses up part of the margins, so the order of calls is the order from the
    // edges inwards. The fixed columns take 40 + 100 + 80 + 80 = 300 units plus a gap of 2 after
    // each, and the name gets what is left. CHeader::OnSize repeats these widths; change both
    // together or titles and columns drift apart.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        AtnInset(&margins, 4, 0x1D);
        const auto place = [&margins](HFrame column, uint32_t flags, float width) {
            FrameMarginsParams params = AtnParams(FrameMarginsParams::INPUT_WIDTH_EXACT, width, 0);
            FramePlaceInMargins(column, flags, &margins, &params);
            AtnInset(&margins, 2, flags & 0x0C);
        };
        if (FrameIsShown(Column(1)))
            place(Column(1), 0xC4, 40);
        // Result, record and score, from the outer edge inwards. A hidden column is skipped and
        // takes neither width nor gap.
        for (const auto& [code, width] : {std::pair<uint32_t, float>{4, 100}, {2, 80}, {3, 80}})
            if (FrameIsShown(Column(code)))
                place(Column(code), 0xC8, width);
        FrameMarginsParams rest{};
        FramePlaceInMargins(Column(0), 0x60, &margins, &rest);
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {m->width, ROW_HEIGHT};
    }
};

// ---- Header ----

class CHeader : public CCtlInstance {
public:
    // Child 0 is the divider, so the titles start at 1 and do not share the row's numbering:
    // titles 1 to 5 stand over row columns 1, 0, 3, 2 and 4.
    HFrame Title(uint32_t i) const { return FrameGetChild(m_frameId, i); }

    void OnCreate(void*) override {
        FrameSetTextStyle(m_frameId, 3);
        FrameCreate(m_frameId, 0, 0, UiCtlDividerProc, nullptr, nullptr);
        // Title text and tooltip text for each child code. Entry 0 is never read; it keeps the
        // index equal to the code, since code 0 is the divider.
        static constexpr TextId TITLES[6][2] = {{0, 0},         {59851, 61752}, {59850, 61750},
                                                {59853, 61751}, {59852, 61753}, {61754, 61755}};
        for (uint32_t i = 1; i <= 5; ++i) {
            const HFrame title =
                FrameCreate(m_frameId, i == 2 ? 0x82000 : 0x84000, i, CtlTextProc, nullptr, nullptr);
            FrameSetMouseFlags(title, FRAME_MOUSE_HOVER, 0);
            SetTitle(i, TITLES[i][0], TITLES[i][1]);
        }
    }
    void SetTitle(uint32_t i, TextId text, TextId tip) {
        const HFrame title = Title(i);
        CtlTextSetCodedText(title, TextEncodeId(text));
        const std::u16string coded = AtnCopy(TextEncodeId(tip));
        // The tooltip data is passed with its size in bytes, terminator included: a coded string
        // of 5 units is sent as 12 bytes.
        FrameSetTooltip(title, 0x1000, UiTipTextProc, coded.c_str(),
                        uint32_t((coded.size() + 1) * sizeof(char16_t)));
        FrameSetTooltipPlacement(title, 10, 3, {0, 0});
    }
    // Only title 2, the one over the names, depends on the tournament's type. Any type other than
    // 1 brings back the texts OnCreate set, so the header can be reused for another tournament.
    void SetType(uint32_t type) { SetTitle(2, type == 1 ? 59849 : 59850, type == 1 ? 61749 : 61750); }
    // Must stay in step with CRow::OnSize: the same 40, 100, 80 and 80 with the same gaps of 2. It
    // need not allow for hidden columns, because the party list hides the whole header for list
    // type 0.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        FrameMarginsParams sep{};
        FramePlaceInMargins(Title(0), 0x21, &margins, &sep);
        AtnInset(&margins, 4, 0x0C);
        FrameMarginsParams first = AtnParams(FrameMarginsParams::INPUT_WIDTH_EXACT, 40, 0);
        FramePlaceInMargins(Title(1), 0x94, &margins, &first);
        AtnInset(&margins, 2, 0x04);
        for (const auto& [code, width] : {std::pair<uint32_t, float>{5, 100}, {4, 80}, {3, 80}}) {
            FrameMarginsParams params = AtnParams(FrameMarginsParams::INPUT_WIDTH_EXACT, width, 0);
            FramePlaceInMargins(Title(code), 0x98, &margins, &params);
            AtnInset(&margins, 2, 0x08);
        }
        FrameMarginsParams rest{};
        FramePlaceInMargins(Title(2), 0x30, &margins, &rest);
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {m->width, FrameGetFontHeight(m_frameId) + 6};
    }
};

// ---- Category ----

class CCategory : public CCtlInstance {
public:
    // Holds 3 until Setup runs. That value has no saved collapse state, so a header click before
    // Setup would write no preference.
    uint32_t m_category;
    // Code given to the next row, and so also the number of rows added. It has to return to 0
    // whenever the row list is cleared.
    uint32_t m_rows;

    HFrame Header() const { return FrameGetChild(m_frameId, ATN_CATEGORY_CHILD_HEADER); }
    HFrame Rows() const { return FrameGetChild(m_frameId, ATN_CATEGORY_CHILD_ROWS); }

    void OnCreate(void*) override {
        m_category = 3;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameCreate(m_frameId, 0x300, ATN_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
        const HFrame rows =
            FrameCreate(m_frameId, 0x4200, ATN_CATEGORY_CHILD_ROWS, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(rows, 0, ~0u);
    }
    // Categories 1 and 2 remember their collapsed state; any other has none.
    static uint32_t PrefFlag(uint32_t category) { return category == 1 ? 0 : category == 2 ? 1 : PREF_FLAGS; }

    // Rows are numbered in the order they arrive, and that order is what puts an opponent directly
    // below its partner. The row is filled at once, while the caller's record is still alive.
    void Add(const AtnRowRecord* record) {
        const HFrame row = CtlFrameListAddItem(Rows(), 0, m_rows, AtnPartyRowProc, nullptr);
        FrameSendMsg(row, ATN_ROW_MSG_FILL, const_cast<AtnRowRecord*>(record), nullptr);
        ++m_rows;
    }
    // Category 0 has no header and so could never be reopened, which is why its rows are shown
    // regardless of any preference. The other categories get a name and their remembered open
    // state.
    void Setup(const CategorySetup* setup) {
        m_category = setup->category;
        const HFrame header = Header();
        if (m_category == 0) {
            FrameShow(header, false);
            FrameShow(Rows(), true);
        } else {
            FrameShow(header, true);
            // Category 2 has two names: in list type 2, beside the active parties, it uses text
            // 73508 + 1 = 73509, and in list type 3, where it stands alone, text 73508.
            const TextId name = m_category == 1   ? TEXT_CATEGORY_ACTIVE
                                : m_category == 2 ? TEXT_CATEGORY_ALL + (setup->listType == 2 ? 1 : 0)
                                                  : ATN_NO_TEXT;
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<char16_t*>(TextEncodeId(name)),
                         nullptr);
            const uint32_t pref = PrefFlag(m_category);
            // The flag stores collapsed, not open, so an unset flag means an open category. A
            // category without a flag opens each time it is set up.
            const bool expanded = pref == PREF_FLAGS || !PrefGetFlag(pref);
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                         reinterpret_cast<void*>(uintptr_t(expanded)), nullptr);
            FrameShow(Rows(), expanded);
        }
        FrameRelayout(m_frameId);
    }
    // The header reports its new state in the data pointer, null meaning closed. The rows are
    // hidden rather than destroyed, so reopening needs no refill, and since Setup reads the same
    // flag, the choice outlasts the frame when the list is rebuilt.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (!n || n->childCode != ATN_CATEGORY_CHILD_HEADER || n->notifyId != 7)
            return;
        const bool expanded = n->data != nullptr;
        if (const uint32_t pref = PrefFlag(m_category); pref != PREF_FLAGS)
            PrefSetFlag(pref, !expanded);
        FrameShow(Rows(), expanded);
        // OnMeasure counts shown children only, so the category's height has just changed.
        FrameRelayout(m_frameId);
    }
    // The header goes first and takes its strip from the margins; the rows fill the remainder.
    // When the header is hidden the rows get everything.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        if (FrameIsShown(Header())) {
            FrameMarginsParams params{};
            FramePlaceInMargins(Header(), 0x130, &margins, &params);
        }
        if (FrameIsShown(Rows())) {
            FrameMarginsParams params{};
            FramePlaceInMargins(Rows(), 0x60, &margins, &params);
        }
    }
    // Height is the sum of the shown children. A header of 20 over rows measuring 96 gives 116
    // when open and 20 when collapsed.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        float height = 0;
        for (const HFrame child : {Header(), Rows()})
            if (FrameIsShown(child))
                height += FrameMeasure(child, {m->width, 0}).y;
        *m->result = {m->width, height};
    }
};

// ---- Party list ----

class CPartyList : public CCtlInstance {
public:
    uint32_t m_instanceId;
    // Set by Rebuild before any row is added, because AddRow copies it into each setup and record.
    // The starting 4 is outside the 0 to 3 that AtnPartyListType returns.
    uint32_t m_listType;
    // 0 pairs opponents and 1 lists parties in entry order. The starting 2 also behaves as
    // unpaired, since Fill tests for 0 alone.
    uint32_t m_sort;
    uint32_t m_tournId;

    HFrame View() const { return FrameGetChild(m_frameId, ATN_PARTY_LIST_CHILD_VIEW); }
    HFrame Empty() const { return FrameGetChild(m_frameId, ATN_PARTY_LIST_CHILD_EMPTY); }

    // Two views share the same area, one for rows and one for the empty text. The empty one starts
    // hidden, and Rebuild switches between them.
    void OnCreate(void*) override {
        m_listType = 4;
        m_sort = 2;
        const HFrame view =
            FrameCreate(m_frameId, 0x20000, ATN_PARTY_LIST_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
        FrameSubclass(view, UiCtlFrameProc, 0);
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        CtlViewSetHeader(view, 0, AtnPartyListHeaderProc, nullptr);
        const HFrame empty =
            FrameCreate(m_frameId, 0x20000, ATN_PARTY_LIST_CHILD_EMPTY, CtlViewProc, nullptr, nullptr);
        FrameSubclass(empty, UiCtlFrameProc, 0);
        CtlViewSetPage(empty, 0, CtlTextProc, nullptr);
        FrameShow(empty, false);
    }
    // Takes the tournament id first and the instance id second. It drops the old rows and retitles
    // the header but adds nothing; the rows appear with the next PARTY_LIST_MSG_REBUILD.
    void Set(const uint32_t* ids) {
        m_tournId = ids[0];
        m_instanceId = ids[1];
        FrameSendMsg(View(), VIEW_MSG_CLEAR, nullptr, nullptr);
        if (const MissionTournament* tourn = Tourn(m_tournId))
            FrameSendMsg(CtlViewGetHeader(View()), HEADER_MSG_TYPE,
                         reinterpret_cast<void*>(uintptr_t(MissionTournamentGetInfo(*tourn).type)), nullptr);
    }
    // A category is created by its first row, with its own number as the item code. One that
    // receives no row never exists, so list type 2 with nobody active shows no active header.
    void AddRow(uint32_t category, uint32_t kind, const MissionTournamentParty& party) {
        const HFrame page = CtlViewGetPage(View());
        HFrame item = CtlFrameListGetItemFrameId(page, category);
        if (!item) {
            item = CtlFrameListAddItem(page, 0, category, AtnPartyCategoryProc, nullptr);
            CategorySetup setup = {category, m_listType};
            // Sent before the first row is added, so the category has its name and open state from
            // the start.
            FrameSendMsg(item, CATEGORY_MSG_SETUP, &setup, nullptr);
        }
        // Both the record and the party it points to belong to the caller's stack or vector and
        // are valid only until the send returns.
        AtnRowRecord record = {category, m_listType, kind, &party};
        FrameSendMsg(item, CATEGORY_MSG_ADD, &record, nullptr);
    }
    // Pairing needs both a category that allows it and sort 0. Each planned row holds an index
    // into the parties passed here, so the vector must not change between planning and adding.
    void Fill(const std::vector<MissionTournamentParty>& parties, uint32_t category, bool pairable,
              bool activeOnly) {
        for (const AtnRowPlan& row : AtnPlanRows(parties, pairable && m_sort == 0, activeOnly))
            AddRow(category, row.kind, parties[row.party]);
    }
    // Empties the view, copies the instance's parties, works out the list type and then adds rows
    // by category. If the tournament is gone it stops with an empty view and leaves the shown
    // state of both views alone.
    void Rebuild() {
        FrameSendMsg(View(), VIEW_MSG_CLEAR, nullptr, nullptr);
        const MissionTournament* tourn = Tourn(m_tournId);
        if (!tourn)
            return;
        // AtnPlanRows reads a party's opponent as an index into this vector, so the parties must
        // stay in entry order; sorting them here would pair the wrong rows.
        std::vector<MissionTournamentParty> parties;
        const uint32_t n = MissionCliGetBracketEntryCount(m_tournId, m_instanceId);
        for (uint32_t i = 0; i < n; ++i)
            if (const MissionBracketEntry* entry = MissionCliGetBracketEntry(m_tournId, m_instanceId, i))
                parties.push_back(MissionBracketEntryGetParty(*entry));
        const uint32_t type = AtnPartyListType(MissionTournamentGetInfo(*tourn));
        m_listType = type;
        // The column titles are of no use without rows, nor in list type 0, where rows show only
        // names.
        CtlViewShowHeader(View(), n && type);
        if (n) {
            // Type 0 is a plain list without category headers. Type 1 lists the active parties,
            // type 3 all of them, both pairable. Type 2 does both: active parties in category 1,
            // then everyone in category 2 and never paired, so an active party appears twice.
            switch (type) {
                case 0:
                    Fill(parties, 0, false, false);
                    break;
                case 1:
                    Fill(parties, 1, true, true);
                    break;
                case 2:
                    Fill(parties, 1, true, true);
                    Fill(parties, 2, false, false);
                    break;
                default:
                    Fill(parties, 2, true, false);
                    break;
            }
        }
        // Exactly one of the two views is shown. The choice goes by the number of bracket entries,
        // not by the rows the plan produced.
        FrameShow(View(), n != 0);
        FrameShow(Empty(), n == 0);
        CtlTextSetCodedText(CtlViewGetPage(Empty()),
                            TextEncodeId(type == 0 ? TEXT_EMPTY_QUALIFYING : TEXT_EMPTY));
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // Each view gets fresh margins and so the full area. They would split it if they shared
        // one rectangle, though only one is visible at a time.
        for (const HFrame child : {View(), Empty()}) {
            Rect margins{0, 0, size->width, size->height};
            FrameMarginsParams params{};
            FramePlaceInMargins(child, 0x60, &margins, &params);
        }
    }
};

// ---- Parties page ----

class CParties : public CCtlInstance {
public:
    uint32_t m_instanceCount;
    // Instances count from 1 and 0 means none chosen yet. The drop list counts from 0, so values
    // are shifted by one wherever they cross.
    uint32_t m_instanceId;
    uint32_t m_listType;
    uint32_t m_tournId;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnCreate(void*) override {
        // No real list type is 4, so the first Update sees a change and sets up the sort menu and
        // instance labels for the actual type.
        m_listType = 4;
        const HFrame status =
            FrameCreate(m_frameId, 0x80100, ATN_PARTIES_CHILD_STATUS, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(status, 8);
        FrameCreate(m_frameId, 0x100, ATN_PARTIES_CHILD_INSTANCES, UiCtlDropListProc, nullptr, nullptr);
        UiCtlDropMenuCreateParam menu = {AtnSortMenuItemProc, nullptr};
        FrameCreate(m_frameId, 0x100, ATN_PARTIES_CHILD_SORT, UiCtlDropMenuProc, &menu, nullptr);
        for (const auto& [code, text] : {std::pair<uint32_t, TextId>{ATN_PARTIES_CHILD_BACK, TEXT_BACK},
                                         {ATN_PARTIES_CHILD_CLOSE, TEXT_PARTIES_CLOSE}}) {
            const HFrame button = FrameCreate(m_frameId, 0x40100, code, UiCtlBtnProc, nullptr, nullptr);
            CtlBtnSetCodedText(button, TextEncodeId(text));
        }
        FrameCreate(m_frameId, 0, ATN_PARTIES_CHILD_LIST, AtnPartyListProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x100, ATN_PARTIES_CHILD_DETAIL, AtnTournamentDetailProc, nullptr, nullptr);
    }
    bool BackShown() const { return FrameIsShown(Child(ATN_PARTIES_CHILD_BACK)); }
    // The tournament went away under the page: back to the list when the page came from it, else
    // the window closes.
    void Vanished() {
        FrameNotify(m_frameId, BackShown() ? WINDOW_NOTIFY_BACK : WINDOW_NOTIFY_CLOSE, nullptr, nullptr);
    }
    // List type 0 is never paired, so a sort choice would do nothing there; without instances
    // there is nothing to sort either.
    void ShowMenu() { FrameShow(Child(ATN_PARTIES_CHILD_SORT), m_listType != 0 && m_instanceCount != 0); }
    // Rebuilds the chooser from the stored count and list type, so both must be current before the
    // call. Clearing the list makes it necessary to select the present instance again at the end.
    void RefillInstances() {
        const HFrame drop = Child(ATN_PARTIES_CHILD_INSTANCES);
        const uint32_t own = MissionCliGetTournamentOwnInstance(m_tournId);
        FrameSendMsg(drop, DROP_LIST_MSG_CLEAR, nullptr, nullptr);
        FrameShow(drop, m_instanceCount != 0);
        for (uint32_t i = 1; i <= m_instanceCount; ++i) {
            // In list type 0 every instance has the qualifier label, even the player's own.
            // Otherwise the own instance stands out; an own value of 0 matches nothing, because
            // the loop starts at 1.
            const TextId text = m_listType == 0 ? TEXT_QUALIFIER
                                : i == own      ? TEXT_OWN_INSTANCE_ITEM
                                                : TEXT_INSTANCE;
            const std::u16string coded = AtnCopy(TextEncode(text, TEXT_PARAM_NUM1, i, TEXT_PARAM_END));
            CtlDropListAddItem(drop, coded.c_str(), 0);
        }
        // With 3 instances, instance 3 selects item 2. If only 2 remain, 2 < 2 fails and nothing
        // is selected. The first test stops 0 from wrapping round.
        if (m_instanceId && m_instanceId - 1 < m_instanceCount)
            FrameSendMsg(drop, DROP_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(m_instanceId - 1)),
                         nullptr);
    }
    // Reloads the rows, the detail and the status line. It does nothing until both a tournament
    // and an instance are set, and it leaves the chooser and sort menu to Update.
    void Refresh() {
        if (!m_tournId || !m_instanceId)
            return;
        const MissionTournament* tourn = Tourn(m_tournId);
        if (!tourn) {
            Vanished();
            return;
        }
        FrameSendMsg(Child(ATN_PARTIES_CHILD_LIST), PARTY_LIST_MSG_REBUILD, nullptr, nullptr);
        FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        CtlTextSetCodedText(Child(ATN_PARTIES_CHILD_STATUS),
                            AtnStatusText(MissionTournamentGetInfo(*tourn), tourn->kind).c_str());
    }
    // Selects the instance in the chooser and tells the list, which clears its rows; a Refresh
    // must follow to fill them. The tournament has to be set earlier, since its id is sent along.
    void SetInstance(uint32_t instance) {
        if (!instance)
            AssertFailed("instanceId", __FILE__, __LINE__);
        m_instanceId = instance;
        const HFrame drop = Child(ATN_PARTIES_CHILD_INSTANCES);
        // Before the chooser holds that many items the selection is skipped. RefillInstances makes
        // it up later from m_instanceId.
        if (instance - 1 < CtlDropListGetCount(drop))
            FrameSendMsg(drop, DROP_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(instance - 1)),
                         nullptr);
        const uint32_t ids[2] = {m_tournId, m_instanceId};
        FrameSendMsg(Child(ATN_PARTIES_CHILD_LIST), PARTY_LIST_MSG_SET, const_cast<uint32_t*>(ids), nullptr);
    }
    // Saves the choice, shows it on the menu button and passes it to the list. The list only
    // stores it, so the rows keep their old order until the next rebuild.
    void SetSort(uint32_t sort) {
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, sort);
        const HFrame menu = Child(ATN_PARTIES_CHILD_SORT);
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_BUTTON_VALUE, reinterpret_cast<void*>(uintptr_t(sort)),
                     nullptr);
        // The menu writes its button frame through the out pointer. Starting from 0 lets the
        // tooltip be skipped when no button is returned.
        HFrame button = 0;
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        if (button) {
            const std::u16string tip = AtnCopy(TextEncodeId(AtnSortTooltipTextId(sort)));
            FrameSetTooltip(button, 0, UiTipTextProc, tip.c_str(),
                            uint32_t((tip.size() + 1) * sizeof(char16_t)));
        }
        FrameSendMsg(Child(ATN_PARTIES_CHILD_LIST), PARTY_LIST_MSG_SORT,
                     reinterpret_cast<void*>(uintptr_t(sort)), nullptr);
    }
    // Follows changes in the tournament's state without touching the rows, which only Refresh
    // reloads. The detail is refreshed on each call, the chooser only when its labels or length
    // would differ.
    void Update() {
        if (!m_tournId)
            return;
        const MissionTournament* tourn = Tourn(m_tournId);
        if (!tourn) {
            Vanished();
            return;
        }
        FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        const MissionTournamentInfo info = MissionTournamentGetInfo(*tourn);
        const uint32_t type = AtnPartyListType(info);
        // Compared before the stored count is overwritten on the next line; the other way round a
        // change would never be seen.
        const bool countChanged = info.instanceCount != m_instanceCount;
        m_instanceCount = info.instanceCount;
        // A new list type can change the instance labels and whether the sort menu is offered. The
        // menu's visibility is settled before the relayout, because OnSize reserves room only for
        // a shown menu.
        if (type != m_listType) {
            m_listType = type;
            ShowMenu();
            FrameRelayout(m_frameId);
            RefillInstances();
        } else if (countChanged) {
            RefillInstances();
        }
    }
    // An unknown tournament counts as having no instances, which empties and hides the chooser.
    // The list type and chosen instance are left as they were, so the sender still has to follow
    // with an instance and an update.
    void SetTournament(uint32_t id) {
        m_tournId = id;
        FrameSendMsg(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_SET,
                     reinterpret_cast<void*>(uintptr_t(id)), nullptr);
        const MissionTournament* tourn = Tourn(id);
        m_instanceCount = tourn ? MissionTournamentGetInfo(*tourn).instanceCount : 0;
        RefillInstances();
        ShowMenu();
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (!n)
            return;
        if (AtnButtonPressed(*n, ATN_PARTIES_CHILD_BACK) || AtnButtonPressed(*n, ATN_PARTIES_CHILD_CLOSE)) {
            FrameNotify(m_frameId,
                        n->childCode == ATN_PARTIES_CHILD_BACK ? WINDOW_NOTIFY_BACK : WINDOW_NOTIFY_CLOSE,
                        nullptr, nullptr);
            return;
        }
        switch (n->childCode) {
            case ATN_PARTIES_CHILD_INSTANCES:
                // The drop list reports a 0-based item, while the window expects an instance
                // number: picking the third item sends 2 + 1 = 3.
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                    FrameNotify(m_frameId, WINDOW_NOTIFY_INSTANCE,
                                reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(n->data) + 1), nullptr);
                break;
            case ATN_PARTIES_CHILD_SORT:
                // The entries are added each time the menu opens. Their strings are locals because
                // the entries hold bare pointers that must stay valid through both sends. Values 1
                // for flat and 0 for paired are the sort numbers that come back when one is
                // chosen.
                if (n->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED && !n->data) {
                    const std::u16string flat = AtnCopy(TextEncodeId(TEXT_SORT_FLAT));
                    const std::u16string paired = AtnCopy(TextEncodeId(TEXT_SORT_PAIRED));
                    const UiCtlDropMenuEntry entries[2] = {{nullptr, 1, nullptr, nullptr, flat.c_str()},
                                                           {nullptr, 0, nullptr, nullptr, paired.c_str()}};
                    for (const UiCtlDropMenuEntry& entry : entries)
                        FrameSendMsg(n->childId, UI_CTL_DROP_MENU_MSG_ADD,
                                     const_cast<UiCtlDropMenuEntry*>(&entry), nullptr);
                } else if (n->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
                    FrameNotify(m_frameId, WINDOW_NOTIFY_SORT, n->data, nullptr);
                }
                break;
            default:
                break;
        }
    }
    // Works inwards with y growing upwards: detail at the top, then the row with menu, chooser and
    // status line, the buttons at the bottom, and the party list in what is left between them.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float font = FrameGetFontHeight(m_frameId);
        Rect m{0, 0, size->width, size->height};
        FrameMarginsParams detail{};
        FramePlaceInMargins(Child(ATN_PARTIES_CHILD_DETAIL), 0x130, &m, &detail);
        AtnInset(&m, font, 0x10);
        // One row of sort menu, instance list and status line under the detail.
        const HFrame menu = Child(ATN_PARTIES_CHILD_SORT);
        const HFrame drop = Child(ATN_PARTIES_CHILD_INSTANCES);
        const HFrame status = Child(ATN_PARTIES_CHILD_STATUS);
        const bool menuShown = FrameIsShown(menu);
        // Measuring a hidden menu would still claim height for the row, so it counts as zero.
        const Vec2 menuSize = menuShown ? FrameMeasure(menu, {m.x1 - m.x0, m.y1 - m.y0}) : Vec2{0, 0};
        const Vec2 dropSize = FrameMeasure(drop, {m.x1 - m.x0, m.y1 - m.y0});
        const Vec2 statusSize = FrameMeasure(status, {m.x1 - m.x0, m.y1 - m.y0});
        const float rowHeight = std::max({menuSize.y, dropSize.y, statusSize.y});
        Rect row = m;
        // The row is cut from the top and is as tall as its tallest member: with the area from 0
        // to 300 and a height of 24 it spans 276 to 300. The maximum keeps it from reaching below
        // the area in a small window.
        row.y0 = std::max(row.y0, row.y1 - rowHeight);
        // Wanted sizes are cut to what the row still has, so frames placed later are squeezed
        // first; the status line comes last and takes the leftover width.
        const auto place = [&row](HFrame frame, uint32_t flags, Vec2 want) {
            FrameMarginsParams params =
                AtnParams(FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                          std::min(want.x, row.x1 - row.x0), std::min(want.y, row.y1 - row.y0));
            FramePlaceInMargins(frame, flags, &row, &params);
        };
        if (menuShown)
            place(menu, 0x8A, menuSize);
        if (FrameIsShown(drop))
            place(drop, 0x8A, dropSize);
        place(status, 0x06, statusSize);
        m.y1 = row.y0;
        AtnInset(&m, font / 2, 0x10);
        // The buttons are placed in a copy, so the width they use up is not taken from the list
        // above them.
        Rect d = m;
        float lastHeight = 0;
        // Close is placed first and Back takes its place from what remains. When Back is hidden,
        // Close is unaffected.
        for (const uint32_t code : {ATN_PARTIES_CHILD_CLOSE, ATN_PARTIES_CHILD_BACK}) {
            const HFrame button = Child(code);
            if (!FrameIsShown(button))
                continue;
            FrameMarginsParams params = AtnParams(FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0);
            FramePlaceInMargins(button, code == ATN_PARTIES_CHILD_CLOSE ? 0x89 : 0x09, &d, &params);
            // Filled in by the placement. With no button shown it stays 0, and the list then keeps
            // only the font-high gap below it.
            lastHeight = params.placedHeight;
        }
        // Lifts the list's lower edge above the buttons: with font height 16 and a button of 28 it
        // rises by 44. If less room than that is left, it stops at the upper edge and the list
        // gets zero height instead of a negative one.
        m.y0 = std::min(m.y1, m.y0 + font + lastHeight);
        FrameMarginsParams list{};
        FramePlaceInMargins(Child(ATN_PARTIES_CHILD_LIST), 0x60, &m, &list);
    }
};

}  // namespace atnparties

using namespace atnparties;

// The order of tests matters: period 1 gives type 0 whatever the stage, and stage 0 gives type 1
// even if the stage count is also 0. With 4 stages, stage 2 gives type 2 and stage 4 gives type 3.
uint32_t AtnPartyListType(const MissionTournamentInfo& info) {
    if (info.period == 1)
        return 0;
    if (info.stage == 0)
        return 1;
    return info.stage >= info.stageCount ? 3 : 2;
}

// Returns indices into the given parties, not copies. Paired output lists all pairs first, then
// the rest, each in entry order: four parties with opponents 2, -1, 0 and -1 come out as 0, 2, 1,
// 3, the first two banded.
std::vector<AtnRowPlan> AtnPlanRows(const std::vector<MissionTournamentParty>& parties, bool paired,
                                    bool activeOnly) {
    std::vector<AtnRowPlan> rows;
    const uint32_t n = uint32_t(parties.size());
    if (!paired) {
        for (uint32_t i = 0; i < n; ++i)
            if (!activeOnly || parties[i].active)
                rows.push_back({i, ATN_ROW_UNPAIRED});
        return rows;
    }
    std::vector<bool> done(n), unpaired(n);
    uint32_t band = ATN_ROW_A_FIRST;
    for (uint32_t i = 0; i < n; ++i) {
        // The active test applies to the party that starts a pair, not to its opponent. An active
        // party therefore brings its inactive opponent along, while an inactive one never gets a
        // row of its own.
        if ((activeOnly && !parties[i].active) || done[i])
            continue;
        const int32_t j = parties[i].opponent;
        // An opponent outside the instance's parties, or the party itself, pairs with nobody.
        if (j >= 0 && uint32_t(j) < n && uint32_t(j) != i) {
            const MissionTournamentParty& opponent = parties[uint32_t(j)];
            const bool bothBye = parties[i].result == RESULT_BYE && opponent.result == RESULT_BYE;
            // The opponent must point back. If 0 names 1 but 1 names 2, party 0 stays unpaired;
            // otherwise party 1 could end up in two pairs and be listed twice.
            if (opponent.opponent == int32_t(i) && !bothBye) {
                rows.push_back({i, band});
                rows.push_back({uint32_t(j), band + 1});
                done[i] = done[uint32_t(j)] = true;
                // Bands alternate A, B, A, so two pairs standing next to each other never share a
                // colour.
                band = band == ATN_ROW_A_FIRST ? ATN_ROW_B_FIRST : ATN_ROW_A_FIRST;
                continue;
            }
        }
        // Held back for the second loop, so that lone rows follow all pairs instead of breaking up
        // the bands.
        unpaired[i] = true;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (unpaired[i])
            rows.push_back({i, ATN_ROW_UNPAIRED});
    return rows;
}

// Codes from 14 up have no entry and give ATN_NO_TEXT, so an unexpected result reads no memory
// past the table.
uint32_t AtnResultTextId(uint32_t result) {
    return result < 14 ? RESULT_TEXTS[result] : ATN_NO_TEXT;
}

AtnRowTexts AtnPartyRowTexts(const MissionTournamentParty& party, uint32_t category, uint32_t listType) {
    AtnRowTexts texts;
    const char16_t* name = party.name ? party.name : u"";
    std::u16string plain;
    // A null tag and an empty one are treated alike: the name is shown alone. Name and tag go in
    // as literals, so their characters are not read as coded text.
    if (party.tag && party.tag[0])
        plain = AtnCopy(TextEncode(TEXT_NAME_TAG, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_LITERAL2, party.tag,
                                   TEXT_PARAM_END));
    else
        plain = AtnCopy(TextEncode(TEXT_NAME, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END));
    // A rating of 0 counts as unrated, which is spelled out except in list type 0, where the bare
    // name is used. The name is already coded by now, so it is nested as a coded parameter, not a
    // literal.
    if (party.rating)
        texts.columns[0] = AtnCopy(TextEncode(TEXT_RATED, TEXT_PARAM_CODED1, plain.c_str(), TEXT_PARAM_NUM1,
                                              party.rating, TEXT_PARAM_END));
    else if (listType != 0)
        texts.columns[0] =
            AtnCopy(TextEncode(TEXT_UNRATED, TEXT_PARAM_CODED1, plain.c_str(), TEXT_PARAM_END));
    else
        texts.columns[0] = plain;
    // Category 1 reads the second set of figures and every other category the first, so the same
    // party can show different records in the two categories of list type 2.
    const uint32_t(&s)[6] = party.stats[category == 1 ? 1 : 0];
    texts.columns[1] = party.seed
                           ? AtnCopy(TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, party.seed, TEXT_PARAM_END))
                           : AtnCopy(TextEncodeId(TEXT_NO_SEED));
    texts.columns[2] = AtnCopy(TextEncode(TEXT_RECORD, TEXT_PARAM_NUM1, s[0] + s[3], TEXT_PARAM_NUM2, s[1],
                                          TEXT_PARAM_NUM3, s[2], TEXT_PARAM_END));
    // Three digits at least, any 32-bit figure in full.
    char16_t digits[16];
    // A figure of 7 becomes 007 and 1234 stays 1234. The largest 32-bit value has ten digits,
    // which fits the buffer with its terminator.
    StrPrintf(digits, arrsize(digits), u"%03u", s[4]);
    texts.columns[3] =
        AtnCopy(TextEncode(TEXT_SCORE, TEXT_PARAM_NUM1, s[5], TEXT_PARAM_LITERAL1, digits, TEXT_PARAM_END));
    texts.columns[4] = AtnCopy(TextEncodeId(AtnResultTextId(party.result)));
    return texts;
}

// Periods 0 and 5 share one text and 1 has its own; every other period shows the tournament's
// format. The format is itself coded text and is therefore nested as a coded parameter.
std::u16string AtnStatusText(const MissionTournamentInfo& info, uint32_t formatKind) {
    if (info.period == 0 || info.period == 5)
        return AtnCopy(TextEncodeId(TEXT_STATUS_OPEN));
    if (info.period == 1)
        return AtnCopy(TextEncodeId(TEXT_STATUS_QUALIFYING));
    const std::u16string format = AtnFormatText(info, formatKind);
    return AtnCopy(TextEncode(TEXT_STATUS_FORMAT, TEXT_PARAM_CODED1, format.c_str(), TEXT_PARAM_END));
}

// Only the two real sort values have a tooltip. Any other, including the list's starting 2, gives
// ATN_NO_TEXT.
uint32_t AtnSortTooltipTextId(uint32_t sort) {
    return sort == 0 ? TEXT_TIP_PAIRED : sort == 1 ? TEXT_TIP_FLAT : ATN_NO_TEXT;
}

// Gives 5 for a frame without a row instance, the same value as for a row that has not been
// filled, so callers cannot tell the two apart.
uint32_t AtnPartyRowGetKind(HFrame row) {
    const auto* instance =
        static_cast<CRow*>(static_cast<CCtlInstance*>(FrameGetClassInstance(row, AtnPartyRowProc)));
    return instance ? instance->m_kind : 5;
}

uint32_t AtnPartyRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == ATN_ROW_MSG_FILL) {
        UiCtlInstanceGet<CRow>(hdr)->Fill(static_cast<const AtnRowRecord*>(data));
        return 0;
    }
    return UiCtlInstance<CRow>(hdr, data, out);
}

uint32_t AtnPartyListHeaderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == HEADER_MSG_TYPE) {
        UiCtlInstanceGet<CHeader>(hdr)->SetType(uint32_t(reinterpret_cast<uintptr_t>(data)));
        return 0;
    }
    return UiCtlInstance<CHeader>(hdr, data, out);
}

uint32_t AtnPartyCategoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // 86 is accepted as a second number for adding a row. Here it does not clear, as it does
        // when sent to a view.
        case 86:
        case CATEGORY_MSG_ADD:
            if (data)
                UiCtlInstanceGet<CCategory>(hdr)->Add(static_cast<const AtnRowRecord*>(data));
            return 0;
        // The list and the counter are reset together. With the counter left alone, new rows would
        // continue from the old numbers instead of from 0.
        case CATEGORY_MSG_CLEAR: {
            CCategory* category = UiCtlInstanceGet<CCategory>(hdr);
            FrameSendMsg(category->Rows(), VIEW_MSG_CLEAR, nullptr, nullptr);
            category->m_rows = 0;
            return 0;
        }
        case CATEGORY_MSG_SETUP:
            if (data)
                UiCtlInstanceGet<CCategory>(hdr)->Setup(static_cast<const CategorySetup*>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CCategory>(hdr, data, out);
}

uint32_t AtnPartyListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case PARTY_LIST_MSG_REBUILD:
            UiCtlInstanceGet<CPartyList>(hdr)->Rebuild();
            return 0;
        case PARTY_LIST_MSG_SET:
            if (data)
                UiCtlInstanceGet<CPartyList>(hdr)->Set(static_cast<const uint32_t*>(data));
            return 0;
        case PARTY_LIST_MSG_SORT:
            // Stores the mode only. The sender has to follow with PARTY_LIST_MSG_REBUILD before
            // the order on screen changes.
            UiCtlInstanceGet<CPartyList>(hdr)->m_sort = uint32_t(reinterpret_cast<uintptr_t>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CPartyList>(hdr, data, out);
}

// Most messages carry a plain number in the data pointer. The tournament must be set before the
// instance, and both the instance and the sort before a refresh, because the refresh is what
// builds rows from all three.
uint32_t AtnViewPartiesProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (hdr.msgId) {
        case ATN_PARTIES_MSG_BACK_BUTTON: {
            CParties* page = UiCtlInstanceGet<CParties>(hdr);
            // Besides showing the button, this decides how the page leaves when its tournament
            // disappears, since Vanished goes by whether Back is shown.
            FrameShow(page->Child(ATN_PARTIES_CHILD_BACK), value != 0);
            FrameRelayout(hdr.frameId);
            return 0;
        }
        case ATN_PARTIES_MSG_REFRESH:
            UiCtlInstanceGet<CParties>(hdr)->Refresh();
            return 0;
        case ATN_PARTIES_MSG_INSTANCE:
            UiCtlInstanceGet<CParties>(hdr)->SetInstance(value);
            return 0;
        case ATN_PARTIES_MSG_SORT:
            UiCtlInstanceGet<CParties>(hdr)->SetSort(value);
            return 0;
        case ATN_PARTIES_MSG_UPDATE:
            UiCtlInstanceGet<CParties>(hdr)->Update();
            return 0;
        case ATN_PARTIES_MSG_TOURNAMENT:
            if (!value)
                AssertFailed("m_tournId", __FILE__, __LINE__);
            UiCtlInstanceGet<CParties>(hdr)->SetTournament(value);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CParties>(hdr, data, out);
}

// The sort menu's button draws its background, highlight and the chosen way's icon itself.
uint32_t AtnSortMenuItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // Names the drop menu's own button procedure as the base, so this one needs to replace
        // only the drawing and the size.
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDropMenuBtnProc;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (!add)
                return 0;
            // Turns an image number into a place in the sheet, counted along each row. The icon
            // sheet is 128 wide with cells of 24, so 5 fit in a row and image 3 starts at 72, 0.
            // In the 64-wide background sheet 2 fit, so image 2 starts at 0, 24.
            const auto cell = [&](uint32_t file, float w, float h, float size, uint32_t image) {
                const uint32_t perRow = uint32_t(w / size);
                UiCtlArt::Art(hdr.frameId, add->rect, file, w, h, 0, 0, add->layer,
                              {float(image % perRow) * size, float(image / perRow) * size}, {size, size});
            };
            switch (add->kind) {
                case 1:
                case 2:
                    cell(ATN_SORT_BACKGROUND_ART, 64, 64, 24, add->kind == 1 ? 2 : 1);
                    break;
                case 3:
                    cell(ATN_SORT_HIGHLIGHT_ART, 32, 32, 32, 0);
                    break;
                case 4:
                case 5:
                    // Each sort value has two icons, one for each kind. Paired, value 0, uses
                    // images 3 and 2; flat, value 1, uses 1 and 0. Larger values draw no icon, so
                    // a button without a valid sort shows just its background.
                    if (add->value <= 1)
                        cell(ATN_SORT_ICON_ART, 128, 32, 24,
                             (add->value == 0 ? 2 : 0) + (add->kind == 4 ? 1 : 0));
                    break;
                default:
                    break;
            }
            return 0;
        }
        // The button is as large as one 24-unit cell of the background and icon sheets, whatever
        // space is offered.
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (m && m->result)
                *m->result = {24, 24};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}
