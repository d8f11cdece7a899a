// Watching other players' matches and following a match's scores: the observer game selection
// window with its automatic observing and its game list (categories, match rows and the details
// card), the observer HUD panel, and the score chart with its score history graph.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/Mission/MissionCli.h"

#include <cstdint>

using ObservableGame = MissionObservableGame;

// ---- Rotation of automatic observing (one per process; it outlives the window) ----
// Keys never watched are offered first, in shuffled order; then the cycle of watched keys is walked
// downwards, reshuffled at most once per pick, never repeating the last pick or an excluded key.
struct ObserveRotation {
    TArray<uint32_t> newKeys;
    uint32_t lastPicked = 0;
    TArray<uint32_t> excluded;  // ascending
    TArray<uint32_t> cycle;     // in the order picked
    uint32_t position = 0;      // the walk's cursor; at most the cycle's count

    void SetExcluded(const uint32_t* keys, uint32_t count);
    // The keys of the open categories, as the list shows them.
    void Update(const uint32_t* offered, uint32_t count);
    // 0 when nothing qualifies.
    uint32_t Pick();
    void Clear();
};
ObserveRotation& ObserveGetRotation();
// Draws with RandomUnsigned: entry (draw mod count) swaps with entry count - 1 - i.
void ObserveShuffle(TArray<uint32_t>* keys);

// ---- Categories, names and icons of matches ----
constexpr uint32_t OB_CATEGORY_MAPPED_TERM = 10;
constexpr uint32_t OB_CATEGORY_OTHER = 13;
constexpr uint32_t OB_NO_ICON = 0xFFFFFFFF;
uint32_t ObGameCategoryOf(uint32_t type, uint32_t term);
// The category's coded name, from a match in it.
CodedString ObGameCategoryName(uint32_t category, const ObservableGame& game);
// The flag preference that keeps the category collapsed; 0 for none (it stays open).
uint32_t ObGameCategoryPref(uint32_t category);
bool ObGameIsSpecialEvent(const ObservableGame& game);
// The row's icon in the row art, OB_NO_ICON for none.
uint32_t ObGameIconOf(const ObservableGame& game);
// A server's team name as a coded text: a coded text when it is one, else the name as written.
CodedString ObGameTeamName(const char16_t* name);
// The row's coded title: the teams' names.
CodedString ObGameTitle(const ObservableGame& game);
// A team's name colour: the colour index's second colour, near-white without one.
uint32_t ObGameTeamColor(uint32_t colorIndex);
constexpr uint32_t OB_ROW_ART = 147000;
constexpr uint32_t OB_ROW_ICONS = 31;

// ---- The game list (child 1 of the selection window) ----
enum : uint32_t {
    OB_LIST_MSG_ADD = 86,           // data: const ObservableGame*
    OB_LIST_MSG_CLEAR = 87,         //
    OB_LIST_MSG_KEYS = 88,          // data: kind (OB_KEYS_*), out: TArray<uint32_t>*
    OB_LIST_MSG_REMOVE = 89,        // data: key
    OB_LIST_MSG_SELECT_FIRST = 90,  // out: uint32_t* key
};
enum : uint32_t {
    OB_KEYS_COLLAPSED = 1,
    OB_KEYS_OPEN = 2,
    OB_KEYS_ALL = 3,
};
enum : uint32_t {
    OB_LIST_NOTIFY_TOGGLED = 7,
    OB_LIST_NOTIFY_ACTIVATED = 8,
    OB_LIST_NOTIFY_SELECTED = 9,  // data: key (0: cleared)
};
uint32_t ObGameListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t ObGameCategoryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t ObGameEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t ObGameCardProc(const FrameMsgHdr& hdr, void* data, void* out);
enum : uint32_t {
    OB_LIST_CHILD_CATEGORIES = 0,
    OB_LIST_CHILD_CARD = 1,
};
enum : uint32_t {
    OB_CATEGORY_CHILD_HEADER = 0,
    OB_CATEGORY_CHILD_ROWS = 1,
};
enum : uint32_t {
    OB_CARD_TEAM1 = 0,
    OB_CARD_TEAM2 = 1,
    OB_CARD_VERSUS = 2,
    OB_CARD_MISSION = 3,
    OB_CARD_TIME = 4,
    OB_CARD_TABARD1 = 5,
    OB_CARD_TABARD2 = 6,
    OB_CARD_IMAGE = 7,
};
constexpr uint32_t OB_CARD_MSG_SHOW = 87;  // data: key, 0 clears
enum : uint32_t {
    OB_ROW_CHILD_ICON = 0,
    OB_ROW_CHILD_SELECT = 1,
    OB_ROW_CHILD_EVENT = 2,
    OB_ROW_CHILD_TITLE = 3,
};

// ---- The observer game selection window (floating dialog 26) ----
constexpr uint32_t GM_DLG_OBSERVE_SELECT = 26;
enum : uint32_t {
    OB_SELECT_CHILD_HEADING = 0,
    OB_SELECT_CHILD_LIST = 1,
    OB_SELECT_CHILD_EMPTY = 2,
    OB_SELECT_CHILD_CLOSE = 3,
    OB_SELECT_CHILD_OBSERVE = 4,
    OB_SELECT_CHILD_AUTO = 5,
};
constexpr float OB_SELECT_REQUEST_SECONDS = 15;
uint32_t ObserveSelectProc(const FrameMsgHdr& hdr, void* data, void* out);
// The selected key, 0 for none.
uint32_t ObserveSelectGetKey(HFrame window);

// The automatic observing control (child 5): a check box and, while on, the countdown.
enum : uint32_t {
    OB_AUTO_CHILD_CHECK = 0,
    OB_AUTO_CHILD_COUNTDOWN = 1,
};
constexpr uint32_t OB_AUTO_MSG_RESTART = 86;
constexpr uint32_t OB_AUTO_NOTIFY_EXPIRED = 7;
constexpr float OB_AUTO_SECONDS = 15;
uint32_t ObserveAutoCtlProc(const FrameMsgHdr& hdr, void* data, void* out);
// The countdown's seconds (negative while counting).
float ObserveAutoGetCountdown(HFrame control);

// Flag preferences.
enum : uint32_t {
    OB_PREF_AUTO_CAMERA = 24,
    OB_PREF_HIDE_UI = 25,
    OB_PREF_AUTO_OBSERVE = 26,
    OB_PREF_COLLAPSED_FIRST = 27,  // category 0; categories 1-8 follow
};

// ---- The observer HUD panel "ObserveAuto" (game-view child 96 while observing) ----
constexpr uint32_t OB_HUD_CHILD = 96;
enum : uint32_t {
    OB_HUD_CHILD_CAMERA = 0,
    OB_HUD_CHILD_HIDE_UI = 1,
};
uint32_t ObserveHudProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Observer UI context: made and freed with the game view's ----
// A second creation asserts; freeing what does not exist does nothing; a reset asserts that it
// exists and changes nothing.
void ObserveContextCreate();
void ObserveContextDestroy();
void ObserveContextReset();
bool ObserveContextExists();

// ---- Score chart (floating dialog 42) ----
constexpr uint32_t GM_DLG_SCORE_CHART = 42;
enum : uint32_t {
    SCORE_CHART_CHILD_HISTORY = 0,
    SCORE_CHART_CHILD_DROPLIST = 1,
    SCORE_CHART_CHILD_SCROLLBAR = 2,
};
uint32_t ScoreChartTopProc(const FrameMsgHdr& hdr, void* data, void* out);
// The kind last chosen (0-2); it outlives the window.
uint32_t ScoreChartGetLastKind();
void ScoreChartSetLastKind(uint32_t kind);

// The graph.
enum : uint32_t {
    SCORE_HISTORY_MSG_ENABLE = 86,  // data: const ScoreHistoryEnable*
    SCORE_HISTORY_MSG_KIND = 87,    // data: kind
    SCORE_HISTORY_MSG_SCROLL = 88,  // data: scroll
};
struct ScoreHistoryEnable {
    uint32_t series;
    uint32_t enabled;
};
constexpr uint32_t SCORE_HISTORY_NOTIFY_AUTO_SCROLL = 7;  // data: the scroll that shows the newest
uint32_t ScoreHistoryProc(const FrameMsgHdr& hdr, void* data, void* out);

// The graph's parts, open for tests.
struct ScoreHistoryState {
    float width, height;
    uint32_t scroll;
    uint32_t kind;
    uint32_t teams;         // plotted teams
    uint32_t enabledMask;   // bit per plotted team
    uint32_t labels;        // placed labels
    uint32_t cachedLabels;  // labels made so far
    uint32_t firstLabelX;
    uint32_t builds;       // series fills so far
    uint32_t vertices[4];  // of the first teams' ribbons
    uint32_t indices[4];
    bool dirty;
    uint32_t fontDesc[2];  // the label font's {widest glyph, cell height}
};
bool ScoreHistoryGetState(HFrame graph, ScoreHistoryState* out);
// "%02u:%02u" up to 3599 seconds, "%u:%02u:%02u" from 3600 on.
void ScoreHistoryFormatLabel(uint32_t seconds, char16_t out[16]);
// The auto-scroll request for a slice count and a width.
uint32_t ScoreHistoryAutoScroll(uint32_t sliceCount, float width);

// The ribbon of one team: vertices (x, y) and 16-bit indices for the samples from scroll / 2 on.
struct ScoreRibbonVertex {
    float x, y, z;
    float s, t;
};
struct ScoreRibbonBudget {
    uint32_t vertices;
    uint32_t indices;
};
ScoreRibbonBudget ScoreRibbonGetBudget(uint32_t sampleCount, uint32_t scroll, float width);
// Fills exactly the budget's vertices and indices; false when the index cursor would not end at
// the budget (the caller's assertion).
bool ScoreRibbonBuild(const uint32_t* samples, uint32_t count, uint32_t scroll, float width, float height,
                      ScoreRibbonVertex* vertices, uint16_t* indices);
