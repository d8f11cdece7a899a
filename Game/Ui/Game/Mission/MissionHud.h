// The game view's mission pieces: the mission status panel with its lines and the score boxes under
// them, the score summary, the progress bars, the match overview, the quest-complete overlay, the
// notification texts, the colour flash and the performance display. Each is a frame procedure the
// game view makes as a child (GmApiRegister hands them over); the rules that decide a size, a place
// or a time are plain functions below so that they can be checked without frames.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Mission status panel ----
uint32_t GmMissionStatusProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMissionStatusLineProc(const FrameMsgHdr& hdr, void* data, void* out);

// Panel children.
constexpr uint32_t MISSION_STATUS_CHILD_SCORE = 0;
constexpr uint32_t MISSION_STATUS_CHILD_REDIRECT = 1;
constexpr uint32_t MISSION_STATUS_CHILD_PARTY_WAIT = 2;
constexpr uint32_t MISSION_STATUS_CHILD_CLOCK = 3;
// Line children.
constexpr uint32_t MISSION_LINE_CHILD_BUTTON_0 = 0;
constexpr uint32_t MISSION_LINE_CHILD_BUTTON_1 = 1;
constexpr uint32_t MISSION_LINE_CHILD_BUTTON_2 = 2;
constexpr uint32_t MISSION_LINE_CHILD_CLOCK = 3;
constexpr uint32_t MISSION_LINE_CHILD_TEXT = 4;
// Line flags.
constexpr uint32_t MISSION_LINE_TINT = 0x01;
constexpr uint32_t MISSION_LINE_BUTTON_0 = 0x02;
constexpr uint32_t MISSION_LINE_FLASH = 0x04;
constexpr uint32_t MISSION_LINE_BUTTON_1 = 0x08;
constexpr uint32_t MISSION_LINE_TIP = 0x10;
constexpr uint32_t MISSION_LINE_LEADER = 0x20;
constexpr uint32_t MISSION_LINE_BUTTON_2 = 0x40;
constexpr uint32_t TIMER_TYPE_NONE = 0;
constexpr uint32_t TIMER_TYPE_COUNTDOWN = 1;
constexpr uint32_t TIMER_TYPE_COUNTUP = 2;
constexpr uint32_t TIMER_TYPE_MISSION_CLOCK = 3;
constexpr uint32_t MISSION_LINE_MSG_CONTENT = 86;
// A line's content (MISSION_LINE_MSG_CONTENT).
struct MissionStatusLineContent {
    uint32_t clockSeconds;
    uint32_t reserved;
    uint32_t flags;
    const char16_t* text;  // coded, or null
    uint32_t timerType;
    uint32_t value;
};
// Game messages of the tournament window that the status lines follow: whether the window is open
// (an out word the window sets to 1) and its open state's change (the word itself).
constexpr uint32_t UI_MSG_TOURNAMENT_WINDOW_CHANGED = 0x10000192;
// The panel's instance query.
constexpr uint32_t UI_MSG_MISSION_STATUS_QUERY = 0x100001C1;
// The rounded seconds a clock line shows and whether a countdown's first button flashes then.
bool GmMissionStatusFlashes(uint32_t flags, uint32_t timerType, uint32_t roundedSeconds);
// A line's flags as it keeps them (the flash bit follows its clock); for inspection.
uint32_t GmMissionStatusLineGetFlags(HFrame line);

// ---- Score boxes and the score summary ----
uint32_t ScoreBoxListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t ScoreBoxProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t ScoreSummaryProc(const FrameMsgHdr& hdr, void* data, void* out);
constexpr uint32_t SCORE_BOX_ICONS = 18;
constexpr uint32_t SCORE_BOX_ICON_ART = 124000;  // 18 icons of 52 x 52, nine a row
constexpr uint32_t SCORE_BOXES = 6;
constexpr uint32_t SCORE_BOX_CHILD_HIGHLIGHT = 0;
constexpr uint32_t SCORE_BOX_CHILD_ICON = 1;
constexpr uint32_t SCORE_BOX_CHILD_CLOCK = 2;
constexpr uint32_t SCORE_BOX_CHILD_TEXT_2 = 3;
constexpr uint32_t SCORE_BOX_CHILD_TEXT_1 = 4;
constexpr uint32_t SCORE_LIST_RIGHT = 0x1;
constexpr uint32_t SCORE_LIST_LOWER = 0x2;
constexpr uint32_t SCORE_LIST_VERTICAL = 0x4;
bool ScoreBoxHasIcon(uint32_t icon);
Vec2 ScoreBoxListMeasure(float availableWidth, float availableHeight);
// The lower-left corner of box `box`'s 150 x 100 cell in a list of that size and placement.
Vec2 ScoreBoxCell(uint32_t placement, float width, float height, uint32_t box);
// The pulse highlight the boxes and the summary put on a changed text (the compass's quest
// burst); none until the registration sets it.
void ScoreSetHighlightProc(FrameProc proc);
FrameProc ScoreGetHighlightProc();

// ---- Progress bars and the match overview ----
uint32_t GmMissionProgressProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMissionProgressEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMissionProgressBarProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMatchProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMatchTeamProc(const FrameMsgHdr& hdr, void* data, void* out);
// At the start of a map: the overview of a team map's teams, when there are two or more.
void GmMatchShow(HFrame view);
// The cards' doll procedure (null: the character doll), for tests without a character to dress.
void GmMatchSetDollProc(FrameProc proc);
constexpr uint32_t MISSION_PROGRESS_ORIENTATIONS = 2;
constexpr uint32_t MISSION_PROGRESS_SPRING_MAP = 467;
// One step of the bars' critically damped spring (smooth time 0.5 s).
void GmMissionProgressSpring(float seconds, float target, float* shown, float* velocity);
// The progress control's position for a value: round(max(value, 0) x 2048), unclamped above 1.
uint32_t GmMissionProgressPosition(float value);
// Ring radius of n team cards.
float GmMatchRadius(uint32_t teams);

// ---- Quest and mission complete ----
uint32_t GmQuestCompleteProc(const FrameMsgHdr& hdr, void* data, void* out);
struct GmQuestCompleteModel {
    uint32_t fileId;  // 0: no model
    uint32_t sequence;
};
// The model of a completion message: 0x10000157 reads medal, 0x10000158 flags and gained; kind is
// the map row's second word, ready the party's ready state.
GmQuestCompleteModel GmQuestCompleteChooseModel(uint32_t msgId, uint32_t kind, bool ready, uint32_t medal,
                                                uint32_t flags, uint32_t gained);

// ---- Notification text, colour flash and performance display ----
uint32_t GmNotifyTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmOverlayProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmPerfProc(const FrameMsgHdr& hdr, void* data, void* out);
// The notification's create record.
struct GmNotifyTextCreate {
    const char16_t* codedText;
};
constexpr uint32_t GM_NOTIFY_TEXT_MSG_SHOW = 86;
constexpr uint32_t GM_NOTIFY_TEXT_MSG_CLOSE = 87;
// Seconds shown after a reading time: max(read + 1, 4).
float GmNotifyTextShowSeconds(float readSeconds);
// The statistic as the graph takes it: unsigned, so that 2^31 and more stay positive.
float GmPerfStatValue(uint32_t kind, uint32_t value);
// The performance items alive (for the shared graph's and timer's life).
uint32_t GmPerfItemCount();
