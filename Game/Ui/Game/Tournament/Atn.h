// The automated tournament window: a list page (every tournament the mission client mirrors, with
// the selected one's detail) and a parties page (one tournament instance's parties, paired with
// their opponents or listed flat), and the small context that remembers, for each tournament, the
// instance the player last looked at. The game view opens the window as a floating dialog; the
// game interface's context makes, empties and drops the context. The rules that decide an order,
// a pairing or a text are plain functions below so that they can be checked without frames.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCli.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Context ----
struct AtnContext {
    TArray<uint32_t> instances;  // by tournament id; 0: nothing remembered
};
void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
AtnContext* AtnContextGet();
bool AtnContextExists();

// ---- Window ----
uint32_t AtnMainProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnListPageProc(const FrameMsgHdr& hdr, void* data, void* out);
// Hands the window and the context to the game view (GmApiRegister calls it).
void AtnRegister();
void AtnUnregister();

constexpr uint32_t ATN_CHILD_PARTIES = 0;
constexpr uint32_t ATN_CHILD_LIST_PAGE = 1;
// Message 86: a pointer to a tournament id; the window shows that tournament's parties.
constexpr uint32_t ATN_MSG_SHOW_TOURNAMENT = 86;
constexpr uint32_t ATN_TIMER_REFRESH = 0;
constexpr float ATN_REFRESH_SECONDS = 5.0f;
enum AtnPageMode : uint32_t {
    ATN_PAGE_PARTIES = 0,
    ATN_PAGE_LIST = 1,
    ATN_PAGE_NONE = 2,
};
// The window's state, for inspection.
struct AtnMainState {
    uint32_t pageMode;
    uint32_t tournId;
    uint32_t instanceId;
};
AtnMainState AtnMainGetState(HFrame window);

// List page children.
constexpr uint32_t ATN_LIST_PAGE_CHILD_CLOSE = 0;
constexpr uint32_t ATN_LIST_PAGE_CHILD_OPEN = 1;
constexpr uint32_t ATN_LIST_PAGE_CHILD_TITLE = 2;
constexpr uint32_t ATN_LIST_PAGE_CHILD_LIST = 3;

// ---- Tournament list and detail ----
uint32_t AtnTournamentListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnTournamentListItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnTournamentDetailProc(const FrameMsgHdr& hdr, void* data, void* out);
constexpr uint32_t ATN_LIST_CHILD_VIEW = 0;
constexpr uint32_t ATN_LIST_CHILD_DETAIL = 1;
constexpr uint32_t ATN_ITEM_CHILD_HIGHLIGHT = 0;
constexpr uint32_t ATN_ITEM_CHILD_TEXT = 1;
constexpr uint32_t ATN_ITEM_CHILD_MARKER = 2;
enum : uint32_t {
    ATN_DETAIL_CHILD_DESCRIPTION = 0,
    ATN_DETAIL_CHILD_FIGURE_C = 1,
    ATN_DETAIL_CHILD_TICKETS = 2,
    ATN_DETAIL_CHILD_NAME = 3,
    ATN_DETAIL_CHILD_TYPE = 4,
    ATN_DETAIL_CHILD_PERIOD = 5,
};
constexpr uint32_t ATN_LIST_MSG_REBUILD = 86;
constexpr uint32_t ATN_LIST_MSG_MARKERS = 87;
constexpr uint32_t ATN_DETAIL_MSG_REFRESH = 86;
constexpr uint32_t ATN_DETAIL_MSG_SET = 87;
// The list's selected tournament (0: none) and its detail's, for inspection.
uint32_t AtnTournamentListGetSelection(HFrame list);
uint32_t AtnTournamentDetailGetId(HFrame detail);
// Whether tournament a belongs after tournament b: later start (unsigned), then the larger id.
bool AtnTournamentAfter(const MissionTournamentInfo& a, const MissionTournamentInfo& b);
// The detail's coded texts of a tournament: by child code, empty for a hidden line.
struct AtnDetailTexts {
    std::u16string lines[6];
};
AtnDetailTexts AtnTournamentDetailTexts(const MissionTournamentInfo& info, uint32_t formatKind);
// The month row of the type-1 description: {R, P, Q, Bt, Ct}; any month outside 1..12 the last.
const uint32_t (&AtnMonthRow(uint32_t month))[5];

// ---- Parties page ----
uint32_t AtnViewPartiesProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnPartyListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnPartyCategoryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnPartyRowProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnPartyListHeaderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnSortMenuItemProc(const FrameMsgHdr& hdr, void* data, void* out);
enum : uint32_t {
    ATN_PARTIES_CHILD_DETAIL = 0,
    ATN_PARTIES_CHILD_BACK = 1,
    ATN_PARTIES_CHILD_CLOSE = 2,
    ATN_PARTIES_CHILD_STATUS = 3,
    ATN_PARTIES_CHILD_INSTANCES = 4,
    ATN_PARTIES_CHILD_SORT = 5,
    ATN_PARTIES_CHILD_LIST = 6,
};
enum : uint32_t {
    ATN_PARTIES_MSG_BACK_BUTTON = 86,
    ATN_PARTIES_MSG_REFRESH = 87,
    ATN_PARTIES_MSG_INSTANCE = 88,
    ATN_PARTIES_MSG_SORT = 89,
    ATN_PARTIES_MSG_UPDATE = 90,
    ATN_PARTIES_MSG_TOURNAMENT = 91,
};
enum : uint32_t {
    ATN_PARTY_LIST_CHILD_VIEW = 0,
    ATN_PARTY_LIST_CHILD_EMPTY = 1,
};
enum : uint32_t {
    ATN_CATEGORY_CHILD_HEADER = 0,
    ATN_CATEGORY_CHILD_ROWS = 1,
};
// Row kinds: the first party of a pair and its opponent in band A, the same in band B, unpaired.
enum AtnRowKind : uint32_t {
    ATN_ROW_A_FIRST = 0,
    ATN_ROW_A_SECOND = 1,
    ATN_ROW_B_FIRST = 2,
    ATN_ROW_B_SECOND = 3,
    ATN_ROW_UNPAIRED = 4,
};
constexpr GrColor ATN_BAND_A_COLOR = 0x40FFFFFF;
constexpr GrColor ATN_BAND_B_COLOR = 0x20FFFFFF;
constexpr uint32_t ATN_BAND_ART = 294240;
constexpr uint32_t ATN_SORT_ICON_ART = 293024;
constexpr uint32_t ATN_SORT_BACKGROUND_ART = 293022;
constexpr uint32_t ATN_SORT_HIGHLIGHT_ART = 152636;

// A row's record (row message ATN_ROW_MSG_FILL): its category, the list type, its kind, the party.
struct AtnRowRecord {
    uint32_t category;
    uint32_t listType;
    uint32_t kind;
    const MissionTournamentParty* party;
};
constexpr uint32_t ATN_ROW_MSG_FILL = 86;

// The list type of a tournament: 0 qualifying (period 1), 1 before the first stage, 2 under way,
// 3 done.
uint32_t AtnPartyListType(const MissionTournamentInfo& info);
// One row of a category: a party index and its kind.
struct AtnRowPlan {
    uint32_t party;
    uint32_t kind;
};
// A category's rows over an instance's parties: paired (sort value 0) or flat, active parties only
// when asked. An opponent index past the list leaves the party unpaired.
std::vector<AtnRowPlan> AtnPlanRows(const std::vector<MissionTournamentParty>& parties, bool paired,
                                    bool activeOnly);
// The coded texts of a row's columns 0 to 4 for a party (category and list type decide the name's
// wrap and the statistics block).
struct AtnRowTexts {
    std::u16string columns[5];
};
AtnRowTexts AtnPartyRowTexts(const MissionTournamentParty& party, uint32_t category, uint32_t listType);
// The result code's text id (100298 for none).
uint32_t AtnResultTextId(uint32_t result);
// The status line's coded text of a tournament.
std::u16string AtnStatusText(const MissionTournamentInfo& info, uint32_t formatKind);
// The sort menu button's tooltip text id for a sort value.
uint32_t AtnSortTooltipTextId(uint32_t sort);
// A row's kind, for inspection (5 until filled).
uint32_t AtnPartyRowGetKind(HFrame row);
