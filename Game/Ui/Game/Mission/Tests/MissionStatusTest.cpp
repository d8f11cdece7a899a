// The mission status panel and the score boxes on the real frame system, fed by the mission and
// party clients over their message rows: which lines exist, their clocks, buttons and places, the
// score boxes' cells, clocks, icons and highlights, and the score summary's sides.
#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Mission/Tests/MissionHudFixture.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MissionStatusTestLocal {

namespace {

// Checks the rules for cells, icons, sizes and flashing as plain functions, then a live status
// panel and a score summary. Mission() and Party() deliver rows to the two clients, whose messages
// make the panel add, rebuild or drop its lines; other notices are broadcast directly. Lines and
// boxes are found by fixed child codes, and since a line can be rebuilt, the tests fetch it again
// after a message that may replace it. The panel has to exist before the messages it is to answer.
TEST(ScoreBoxRulesTest, CellsIconsAndMeasures) {
    struct Cell {
        uint32_t placement;
        float w, h;
        uint32_t box;
        float x, y;
    };
    const uint32_t V = SCORE_LIST_VERTICAL, R = SCORE_LIST_RIGHT, L = SCORE_LIST_LOWER;
    for (const Cell& c :
         {// 400 x 100 in the upper half: boxes 1, 0, 2 side by side, box 3 a row nearer the middle.
          // Boxes are 150 wide and 100 high with gaps of 8, so neighbours are 158 apart. Box 0 is
          // centred at (400 - 150) / 2 = 125, box 1 at 125 - 158 = -33 and box 2 at 283. Boxes 4
          // and 5 are half a step to either side, 125 - 79 = 46 and 204. Box 3 is one row of 100 +
          // 8 away.
          Cell{0, 400, 100, 1, -33, 0}, Cell{0, 400, 100, 0, 125, 0}, Cell{0, 400, 100, 2, 283, 0},
          Cell{0, 400, 100, 3, 125, -108}, Cell{0, 400, 100, 4, 46, 0}, Cell{0, 400, 100, 5, 204, 0},
          // In the lower half box 3 goes up.
          Cell{L, 400, 100, 0, 125, 0}, Cell{L, 400, 100, 3, 125, 108},
          // Vertical lists run along y, at the edge they stand at.
          Cell{V, 100, 400, 0, 0, 150}, Cell{V, 100, 400, 1, 0, 42}, Cell{V | R, 300, 400, 0, 150, 150},
          Cell{V | R, 300, 400, 3, -8, 150}, Cell{V, 100, 400, 3, 158, 150}}) {
        // For the vertical rows the centring is along y: (400 - 100) / 2 = 150, and box 1 is 108
        // lower at 42. On the right edge x is 300 - 150 = 150. Box 3 moves one column inwards, to
        // 158 from the left edge and to 150 - 158 = -8 from the right.
        const Vec2 at = ScoreBoxCell(c.placement, c.w, c.h, c.box);
        EXPECT_FLOAT_EQ(c.x, at.x) << c.placement << " box " << c.box;
        EXPECT_FLOAT_EQ(c.y, at.y) << c.placement << " box " << c.box;
    }
    // The numbers without an icon include gaps in the middle of the range, 11 to 13 and 15, so a
    // simple upper limit would not pass both loops.
    for (uint32_t icon : {11u, 12u, 13u, 15u, 18u, 255u, 0xFFFFFFFFu})
        EXPECT_FALSE(ScoreBoxHasIcon(icon)) << icon;
    for (uint32_t icon : {0u, 10u, 14u, 16u, 17u})
        EXPECT_TRUE(ScoreBoxHasIcon(icon)) << icon;
    // The list makes room for three boxes along its run and two across. Wide: 3 * 150 + 2 * 8 =
    // 466 by 2 * 100 + 8 = 208. Tall: 2 * 150 + 8 = 308 by 3 * 100 + 2 * 8 = 316. A square panel
    // counts as wide.
    EXPECT_EQ(466.0f, ScoreBoxListMeasure(500, 500).x);
    EXPECT_EQ(208.0f, ScoreBoxListMeasure(500, 100).y);
    EXPECT_EQ(308.0f, ScoreBoxListMeasure(100, 500).x);
    EXPECT_EQ(316.0f, ScoreBoxListMeasure(100, 500).y);
    // Flashing needs three things together: the first button, a clock that counts down, and at
    // most 30 seconds left. Each refused case here breaks one of them.
    EXPECT_FALSE(GmMissionStatusFlashes(MISSION_LINE_BUTTON_0, TIMER_TYPE_COUNTDOWN, 31));
    EXPECT_TRUE(GmMissionStatusFlashes(MISSION_LINE_BUTTON_0, TIMER_TYPE_COUNTDOWN, 30));
    EXPECT_FALSE(GmMissionStatusFlashes(0, TIMER_TYPE_COUNTDOWN, 3));
    EXPECT_FALSE(GmMissionStatusFlashes(MISSION_LINE_BUTTON_0, TIMER_TYPE_COUNTUP, 3));
}

// Null becomes an empty string, because building a std::u16string from a null pointer is
// undefined. The copy can be kept for later comparisons.
std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// A stand-in for the compass's burst: a frame whose presence the tests look for.
uint32_t HighlightStubProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// Answers the open query as an open tournament window does.
uint32_t OpenWindowStubProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The query is answered here and not passed on, so the default procedure cannot change the
    // answer.
    if (hdr.msgId == UI_MSG_TOURNAMENT_WINDOW_QUERY && out) {
        *static_cast<uint32_t*>(out) = 1;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr.frameId, UI_MSG_TOURNAMENT_WINDOW_QUERY);
    return FrameDefProc(hdr, data, out);
}

// Adds a party client on its own message harness to the mission fixture, and keeps the one panel
// under test so that it can be destroyed before either client goes.
class MissionStatusTest : public MissionHudTesting::MissionHudFixture {
protected:
    void SetUp() override {
        MissionHudFixture::SetUp();
        m_party = std::make_unique<Testing::CCliMsgHarness>(0x7B, partyRows.send, partyRows.sendCount,
                                                            partyRows.recv, partyRows.recvCount);
        // From here on the rows given to Party() reach the party client, and through it the panel.
        PartyCliSetConn(m_party->Conn());
        // With the stub a highlight is a bare child frame, so the tests can ask whether it exists
        // and remove it by hand.
        ScoreSetHighlightProc(HighlightStubProc);
        for (uint32_t id : {UI_MSG_MISSION_STATUS_ACCEPT, UI_MSG_MISSION_STATUS_JOIN})
            m_sink->Listen(id, 1);
    }
    void TearDown() override {
        // The panel goes first, while the clients it reads from are still in place.
        if (m_panel && FrameIsValid(m_panel))
            FrameDestroy(m_panel);
        ScoreSetHighlightProc(nullptr);
        // The order matters: the client is reset and let go of the connection before the harness
        // that owns the connection is destroyed.
        PartyCliReset();
        PartyCliSetConn(nullptr);
        m_party.reset();
        MissionHudFixture::TearDown();
    }
    // The zero tick after creation brings the layout up to date without moving time. Line() and
    // Score() read m_panel, so this must be called before them.
    HFrame Panel(float w = 1000, float h = 800) {
        m_panel = Control(GmMissionStatusProc, 0, {0, 0, w, h});
        Tick(0);
        return m_panel;
    }
    // Gives 0 when the panel has no such line, which the tests use to check that it is absent.
    HFrame Line(uint32_t code) const { return FrameGetChild(m_panel, code); }
    HFrame Score() const { return FrameGetChild(m_panel, MISSION_STATUS_CHILD_SCORE); }
    // ASSERT_TRUE needs a void function and returns from this helper alone: a row that is not
    // delivered marks the test as failed, but the test goes on.
    void Party(std::initializer_list<uintptr_t> values) { ASSERT_TRUE(m_party->Deliver(values)); }
    // Moves the millisecond clock and the frame time together, so clock texts and frame updates
    // agree. 0.25 is exact in binary, so the running sum needs no slack against rounding.
    void Seconds(float seconds) {
        for (float t = 0; t < seconds; t += 0.25f) {
            TimeContextAdvance(250);
            Tick(0.25f);
        }
    }
    // Broadcasts the notice itself, past the mission client. Bit 1 of kind asks for the first
    // button and bit 4 for the third; the id is what the buttons send on.
    void Notice(const char16_t* text, uint32_t kind, uint32_t id, uint32_t seconds) {
        const MissionTournamentNotice notice = {text, kind, id, seconds};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
        Tick(0);
    }

    // Declared before the harness, which is built from its tables, so it also outlives the harness
    // when members are destroyed in reverse order.
    Testing::CliRows<PartyCliSendRows, PartyCliRecvRows> partyRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_party;
    Testing::LogCapture log;
    HFrame m_panel = 0;
};

TEST_F(MissionStatusTest, CountdownLineFlashesItsFirstButtonInTheLastThirtySeconds) {
    Panel();
    const std::u16string text = Coded(TextEncodeId(5001));
    // 1 | 4 asks for the first and third button and leaves out the second. 31 seconds is one above
    // the limit for flashing.
    Notice(text.c_str(), 1 | 4, 77, 31);
    const HFrame line = Line(MISSION_STATUS_CHILD_PARTY_WAIT);
    ASSERT_TRUE(line);
    EXPECT_FALSE(FrameIsShown(Score())) << "a wait line hides the score boxes";
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(31)), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)));
    EXPECT_EQ(text, TextOf(FrameGetChild(line, MISSION_LINE_CHILD_TEXT)));
    EXPECT_TRUE(FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_0));
    EXPECT_TRUE(FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_2));
    EXPECT_FALSE(FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_1));
    EXPECT_EQ(MISSION_LINE_TINT | MISSION_LINE_BUTTON_0 | MISSION_LINE_BUTTON_2 | MISSION_LINE_TIP,
              GmMissionStatusLineGetFlags(line));
    Seconds(0.5f);
    EXPECT_FALSE(GmMissionStatusLineGetFlags(line) & MISSION_LINE_FLASH)
        << "31 s (30.5 rounds up) stay steady";
    // 1.25 s have passed in all, so 29.75 s remain. Rounded up that is 30, the first value that
    // flashes and also the one the clock shows.
    Seconds(0.75f);
    EXPECT_TRUE(GmMissionStatusLineGetFlags(line) & MISSION_LINE_FLASH);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(30)), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)));
    // The buttons hand the line's value on.
    FrameNotifyData click = {FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_0),
                             MISSION_LINE_CHILD_BUTTON_0,
                             CTL_BTN_NOTIFY_CLICKED,
                             nullptr,
                             nullptr,
                             0};
    // The click is a notification built by hand and sent to the line, so no mouse input or hit
    // test is involved.
    Send(line, FRAME_MSG_NOTIFY, &click);
    click = {FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_2),
             MISSION_LINE_CHILD_BUTTON_2,
             CTL_BTN_NOTIFY_CLICKED,
             nullptr,
             nullptr,
             0};
    Send(line, FRAME_MSG_NOTIFY, &click);
    ASSERT_EQ(2u, m_sink->Heard().size());
    EXPECT_EQ(UI_MSG_MISSION_STATUS_ACCEPT, m_sink->Heard()[0].id);
    // 77 is the id given in the notice: the line keeps it and sends it with the button's message.
    EXPECT_EQ(std::vector<uint32_t>{77}, m_sink->Heard()[0].words);
    EXPECT_EQ(UI_MSG_MISSION_STATUS_JOIN, m_sink->Heard()[1].id);
    // Counting down stops at 0:00.
    Seconds(40);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(0)), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)));
    // An empty notice removes the line and the score boxes come back.
    Notice(u"", 0, 0, 0);
    EXPECT_FALSE(Line(MISSION_STATUS_CHILD_PARTY_WAIT));
    EXPECT_TRUE(FrameIsShown(Score()));
}

TEST_F(MissionStatusTest, ThirdButtonWaitsWhileTheTournamentWindowIsOpen) {
    Panel();
    // The window stands before the notice arrives, so the line finds it open when it sets up its
    // third button.
    const HFrame window = Make(m_root, 0);
    FrameSubclass(window, OpenWindowStubProc, 0);
    FrameRegisterMsg(window, UI_MSG_TOURNAMENT_WINDOW_QUERY);
    Notice(TextEncodeId(5002), 4, 9, 0);
    const HFrame line = Line(MISSION_STATUS_CHILD_PARTY_WAIT);
    ASSERT_TRUE(line);
    EXPECT_FALSE(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)) << "no seconds, no clock";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_2)));
    uint32_t closed = 0;
    // The stub is still there and would still answer that it is open, so the button becomes
    // enabled through the value in this message.
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_CHANGED, &closed, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_2)));
    // TearDown() destroys the panel only, so this window is removed by the test.
    FrameDestroy(window);
}

TEST_F(MissionStatusTest, ClockLineFollowsTheMissionClock) {
    Panel();
    Mission({409, 7, 100, MISSION_MAP_GAME, 3, 0, 0});
    const std::u16string text = Coded(TextEncodeId(5003));
    // The clock stands at 5000 of 90000 ms, so 85 seconds remain; ten seconds later it is 75.
    Mission({384, uintptr_t(text.c_str()), 0, 5000, 90000});
    HFrame line = Line(MISSION_STATUS_CHILD_CLOCK);
    ASSERT_TRUE(line);
    EXPECT_TRUE(FrameIsShown(Score())) << "the clock line leaves the score boxes";
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(85)), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)));
    EXPECT_EQ(text, TextOf(FrameGetChild(line, MISSION_LINE_CHILD_TEXT)));
    EXPECT_EQ(0u, GmMissionStatusLineGetFlags(line)) << "no tip flag, no leave button on a game map";
    Seconds(10);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(75)), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)));
    // A new text rebuilds the line with the tip look.
    Mission({386, uintptr_t(text.c_str()), 1});
    // The line is fetched again because the rebuild may have replaced the frame behind the old
    // handle.
    line = Line(MISSION_STATUS_CHILD_CLOCK);
    EXPECT_EQ(MISSION_LINE_TIP, GmMissionStatusLineGetFlags(line));
    Mission({382});
    EXPECT_FALSE(Line(MISSION_STATUS_CHILD_CLOCK));
}

TEST_F(MissionStatusTest, LeaderWaitFollowsThePartyAndNeverShowsForTheLeader) {
    Panel();
    // No party yet: nobody to wait for, and nothing breaks.
    const uint32_t on = 1;
    // Sent before a party exists, this checks that the panel copes with having no leader to look
    // up.
    FrameBroadcastMsg(UI_MSG_PARTY_ENTERING, &on, nullptr);
    EXPECT_FALSE(Line(MISSION_STATUS_CHILD_REDIRECT));
    // These rows build party 5 with the entries 40 and 41, without making this player the leader.
    // Row 441 then brings the wait line up and row 442 takes it away.
    Party({466, 5});
    Party({459, 5, 40, 0});
    Party({459, 5, 41, 0});
    Party({467, 5});
    Party({434, 5, 0});
    Party({441});
    HFrame line = Line(MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_TRUE(line);
    EXPECT_FALSE(FrameIsShown(Score()));
    TArray<char16_t> expected;
    // The wait text is 59834 with another coded text, id 3, as its parameter.
    TextEncodeToBuffer(&expected, 59834, TEXT_PARAM_CODED1, TextEncodeId(3), TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(expected.Ptr()), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_TEXT)));
    EXPECT_FALSE(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK));
    Party({442});
    EXPECT_FALSE(Line(MISSION_STATUS_CHILD_REDIRECT));
    EXPECT_TRUE(FrameIsShown(Score()));
    // The lock's release with a membership still locked turns a notice line into the wait line.
    Party({441});
    // This notice uses the same child code as the wait line, so it takes that line's place. The 1
    // gives the second button and the 12 gives a clock of 12 seconds.
    const PartyUiNoticeText notice = {TextEncodeId(5004), 1, 12};
    FrameBroadcastMsg(UI_MSG_PARTY_NOTICE_TEXT, &notice, nullptr);
    line = Line(MISSION_STATUS_CHILD_REDIRECT);
    EXPECT_TRUE(FrameGetChild(line, MISSION_LINE_CHILD_BUTTON_1)) << "the leave flag";
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(12)), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK)));
    const uint32_t cleared = 0;
    // Row 441 is still in force here, so clearing the notice brings back the wait text instead of
    // removing the line.
    FrameBroadcastMsg(UI_MSG_PARTY_LOCK_REASON_CHANGED, &cleared, nullptr);
    line = Line(MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::u16string(expected.Ptr()), TextOf(FrameGetChild(line, MISSION_LINE_CHILD_TEXT)));
    Party({442});
    // The leader waits for no one.
    Party({458, 1});
    // The same row that raised the line before has no effect after row 458, which makes the
    // difference between member and leader.
    Party({441});
    EXPECT_FALSE(Line(MISSION_STATUS_CHILD_REDIRECT));
    Party({442});
}

TEST_F(MissionStatusTest, LinesStandSideBySideOverWideScoreBoxesElseStack) {
    Panel(1000, 800);
    const PartyUiNoticeText notice = {TextEncodeId(5005), 0, 0};
    FrameBroadcastMsg(UI_MSG_PARTY_NOTICE_TEXT, &notice, nullptr);
    const MissionClockChanged clock = {1, 1, TextEncodeId(5006)};
    FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, &clock, nullptr);
    Tick(0);
    // Code 1 is the line made by the party notice, 3 the mission clock and 2 the tournament
    // notice.
    Rect one = RectOf(Line(1)), three = RectOf(Line(3));
    EXPECT_FLOAT_EQ(495.0f, one.x1) << "line 1 ends 5 left of the centre";
    EXPECT_FLOAT_EQ(505.0f, three.x0) << "line 3 starts 5 right of it";
    // Y grows upwards, so an upper edge at 800 means the line touches the top of the panel.
    EXPECT_FLOAT_EQ(800.0f, one.y1);
    EXPECT_FLOAT_EQ(800.0f, three.y1);
    // All three lines at once stack, 10 apart, in the order 1, 3, 2.
    Notice(TextEncodeId(5007), 0, 0, 0);
    // The third line changes the layout of the other two, so their rectangles are read again after
    // a tick.
    Tick(0);
    one = RectOf(Line(1));
    three = RectOf(Line(3));
    const Rect two = RectOf(Line(2));
    EXPECT_FLOAT_EQ(800.0f, one.y1);
    // Each line hangs 10 below the one before: its upper edge is measured from the lower edge of
    // that one.
    EXPECT_FLOAT_EQ(one.y0 - 10, three.y1);
    EXPECT_FLOAT_EQ(three.y0 - 10, two.y1);
    EXPECT_FLOAT_EQ(500.0f, (two.x0 + two.x1) / 2);
}

// At 200 x 800 the score boxes take their tall form, 2 * 150 + 8 = 308 wide, which is wider than
// the panel itself. Even a single line then stands above them instead of beside them, and pushes
// them down by its height plus 10.
TEST_F(MissionStatusTest, NarrowPanelStacksTheLinesOverItsScoreBoxes) {
    Panel(200, 800);
    const MissionClockChanged clock = {1, 1, TextEncodeId(5006)};
    FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, &clock, nullptr);
    Tick(0);
    const Rect three = RectOf(Line(3));
    const Rect score = RectOf(Score());
    EXPECT_FLOAT_EQ(800.0f, three.y1);
    EXPECT_FLOAT_EQ(308.0f, score.x1 - score.x0);
    EXPECT_FLOAT_EQ(three.y0 - 10, score.y1) << "the boxes sit under the band";
}

// ---- Score boxes ----

class ScoreBoxTest : public MissionStatusTest {
protected:
    // A box's child code is the index given in its row.
    HFrame Box(uint32_t id) const { return FrameGetChild(Score(), id); }
    // Fills one score row, with a fixed first text and fixed text colours so that a test varies
    // just what it is about. The texts travel as pointers, and both strings live until the call is
    // over.
    void Set(uint32_t index, uint32_t flags, uint32_t limit, const std::u16string& text2, uint32_t icon,
             uint32_t colour) {
        const std::u16string text1 = Coded(TextEncodeId(6001));
        Mission({422, index, flags, limit, uintptr_t(text1.c_str()), 0xFFFF0000u, uintptr_t(text2.c_str()),
                 0xFF00FF00u, icon, colour});
        Tick(0);
    }
};

TEST_F(ScoreBoxTest, ClockCountsDownToZeroAndUpWithoutALimit) {
    Panel();
    Mission({409, 7, 100, MISSION_MAP_GAME, 3, 0, 0});
    // Flag 2 asks for a clock, and the limit of 90000 ms makes it start at 90 seconds.
    Set(0, 2, 90000, u"", 11, 0);
    const HFrame box = Box(0);
    ASSERT_TRUE(box);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(90)), TextOf(FrameGetChild(box, SCORE_BOX_CHILD_CLOCK)));
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_ICON)) << "icon 11 means none";
    EXPECT_EQ(Coded(TextEncodeId(6001)), TextOf(FrameGetChild(box, SCORE_BOX_CHILD_TEXT_1)));
    Seconds(30);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(60)), TextOf(FrameGetChild(box, SCORE_BOX_CHILD_CLOCK)));
    // 30 + 70 = 100 s is past the limit of 90, and the clock rests at zero.
    Seconds(70);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(0)), TextOf(FrameGetChild(box, SCORE_BOX_CHILD_CLOCK)));
    // With the clock flag but a limit of 0 there is nothing to count down to, so the clock runs
    // upwards from 0. Icon 18 is one of the numbers without a picture.
    Set(1, 2, 0, u"", 18, 0);
    Seconds(3);
    EXPECT_EQ(Coded(ConstTimeFormatClockSecs(3)), TextOf(FrameGetChild(Box(1), SCORE_BOX_CHILD_CLOCK)));
    Mission({423, 1});
    EXPECT_FALSE(Box(1));
    Mission({423, 4});  // no such box: nothing happens
    EXPECT_TRUE(Box(0));
}

TEST_F(ScoreBoxTest, OnlyAChangedSecondTextHighlights) {
    Panel();
    Mission({409, 7, 100, MISSION_MAP_GAME, 3, 0, 0});
    const std::u16string first = Coded(TextEncodeId(6002)), second = Coded(TextEncodeId(6003));
    Set(2, 0, 0, first, 14, 2);
    const HFrame box = Box(2);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_HIGHLIGHT)) << "the first record never highlights";
    EXPECT_TRUE(FrameGetChild(box, SCORE_BOX_CHILD_ICON));
    EXPECT_EQ(first, TextOf(FrameGetChild(box, SCORE_BOX_CHILD_TEXT_2)));
    // Same text with another team colour: the record differs from the one before, yet nothing
    // lights up.
    Set(2, 0, 0, first, 14, 0);
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_HIGHLIGHT));
    Set(2, 0, 0, second, 14, 0);
    EXPECT_TRUE(FrameGetChild(box, SCORE_BOX_CHILD_HIGHLIGHT));
    // The handle is unchanged, so the record was written into the existing box, not into a new
    // one.
    EXPECT_EQ(Box(2), box) << "the same box takes the record";
    // Boxes take their cells in the list.
    Set(0, 0, 0, first, 11, 0);
    Set(1, 0, 0, first, 11, 0);
    // Across the list the order is 1, 0, 2 with gaps of 8, the same cells the rules test computes.
    const Rect r0 = RectOf(Box(0)), r1 = RectOf(Box(1)), r2 = RectOf(Box(2));
    EXPECT_FLOAT_EQ(150.0f, r0.x1 - r0.x0);
    EXPECT_FLOAT_EQ(r1.x1 + 8, r0.x0);
    EXPECT_FLOAT_EQ(r0.x1 + 8, r2.x0);
}

// ---- Summary ----

TEST_F(MissionStatusTest, SummaryShowsOneWhiteLineThenTwoSidesThatFlashOnChange) {
    const std::u16string a = Coded(TextEncodeId(7001)), b = Coded(TextEncodeId(7002)),
                         c = Coded(TextEncodeId(7003));
    // A first field of 0 means one line, shown as child 4. A first field of 1 means two sides,
    // children 0 and 1, whose highlights are children 2 and 3.
    CharTextsNotice single = {0, a.c_str(), 0, nullptr, 0};
    const HFrame summary = Control(ScoreSummaryProc, 0x100, {0, 0, 600, 100}, &single);
    ScoreSetHighlightProc(HighlightStubProc);
    Tick(0);
    EXPECT_EQ(a, TextOf(FrameGetChild(summary, 4)));
    EXPECT_FALSE(FrameGetChild(summary, 0));
    CharTextsNotice sides = {1, b.c_str(), 2, c.c_str(), 0};
    // Later texts reach the frame through this message, in the same structure that was given at
    // creation.
    Send(summary, FRAME_MSG_EX, &sides);
    Tick(0);
    EXPECT_EQ(a, TextOf(FrameGetChild(summary, 4))) << "the single line keeps its text";
    EXPECT_EQ(b, TextOf(FrameGetChild(summary, 0)));
    EXPECT_EQ(c, TextOf(FrameGetChild(summary, 1)));
    // The left text is compared with the single line shown before it: b differs from a, so the
    // left side lights up. The right side has nothing to compare with and stays dark.
    EXPECT_TRUE(FrameGetChild(summary, 2)) << "the left side differs from the earlier line";
    EXPECT_FALSE(FrameGetChild(summary, 3)) << "no earlier right text";
    const Rect left = RectOf(FrameGetChild(summary, 0)), right = RectOf(FrameGetChild(summary, 1));
    // Each side takes half of the 600 width, so the right one begins at 300.
    EXPECT_FLOAT_EQ(300.0f, right.x0);
    EXPECT_FLOAT_EQ(left.y0, right.y0);
    // The stub does not go away by itself; it is removed here so that its absence after the next
    // message proves that no new highlight was made.
    FrameDestroy(FrameGetChild(summary, 2));
    // A null text leaves that side alone; the other side flashes only on change.
    CharTextsNotice again = {1, nullptr, 2, b.c_str(), 0};
    Send(summary, FRAME_MSG_EX, &again);
    EXPECT_EQ(b, TextOf(FrameGetChild(summary, 0)));
    EXPECT_FALSE(FrameGetChild(summary, 2));
    // The right text went from c to b, so this time the right side has an earlier text to differ
    // from.
    EXPECT_TRUE(FrameGetChild(summary, 3));
    CharTextsNotice back = {0, c.c_str(), 0, nullptr, 0};
    Send(summary, FRAME_MSG_EX, &back);
    // Going back to one line removes the sides, and the line, which kept a all along, now takes
    // the new text.
    EXPECT_FALSE(FrameGetChild(summary, 0));
    EXPECT_EQ(c, TextOf(FrameGetChild(summary, 4)));
    FrameDestroy(summary);
}

}  // namespace

}  // namespace MissionStatusTestLocal
