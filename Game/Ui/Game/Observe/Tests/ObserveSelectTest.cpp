// The observer game selection window, its game list and card, automatic observing and the observer
// HUD panel, headless over the live mission client fed through its message rows; the character
// client's requests go to a link of their own.
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Char/CharMsg.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/Mission/Tests/MissionHudFixture.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiReconnect.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace observeselecttest {

using Keys = std::vector<uint32_t>;

// Copying into a string makes the expectations compare the characters instead of the pointers, and
// a null text compares as an empty one.
std::u16string Coded(CodedString text) {
    return text ? std::u16string(text) : std::u16string();
}

// One team's part of a match row. GameRow writes it as ten words: flags, color, the seven tabard
// words and the name's pointer.
struct Team {
    uint32_t flags = 0, color = 0;
    uint32_t tabard[7] = {};
    const char16_t* name = u"";
};

// A match row as the server sends it.
std::vector<uintptr_t> GameRow(uint32_t key, uint32_t map, uint32_t age, uint32_t type, uint32_t term,
                               std::vector<Team> teams = {Team{0, 1, {}, u"Red"}, Team{0, 2, {}, u"Blue"}}) {
    // Eight words come before the teams, and the last of them is the team count, so the default
    // two teams make a row of 8 + 2 x 10 = 28 words. Names travel as pointers and must outlive the
    // delivery, which string literals do.
    std::vector<uintptr_t> row = {413, key, map, age, type, term, 0, teams.size()};
    for (const Team& team : teams) {
        row.push_back(team.flags);
        row.push_back(team.color);
        for (uint32_t word : team.tabard)
            row.push_back(word);
        row.push_back(uintptr_t(team.name));
    }
    return row;
}

class ObserveSelectTest : public MissionHudTesting::MissionHudFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, then a separate link that takes the character client's
        // requests, so they do not mix with those read from m_mission. The rotation is shared by
        // the whole process and is emptied here and in TearDown; the fixed seed makes its shuffles
        // repeatable.
        MissionHudFixture::SetUp();
        uint32_t count = 0;
        const MsgSendDef* rows = CharMsgSendRows(&count);
        m_char = std::make_unique<Testing::CCliMsgHarness>(0x72, rows, count, nullptr, 0);
        CharMsgSetConn(m_char->Conn());
        ObserveGetRotation().Clear();
        RandomSeed(5, 6);
    }
    void TearDown() override {
        // Frames go first, while the clients and the rotation they may use still exist. A test may
        // have destroyed a window itself, hence the validity check. The connection is taken from
        // the character client before the harness that owns it is deleted, and the base fixture is
        // torn down last.
        for (HFrame frame : m_frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        ObserveGetRotation().Clear();
        GmCamSetModeRequest(GMCAM_REQUEST_OBSERVER_AUTO, 0);
        CharMsgSetConn(nullptr);
        m_char.reset();
        MissionHudFixture::TearDown();
    }
    HFrame Keep(HFrame frame) {
        m_frames.push_back(frame);
        return frame;
    }
    // Delivers a complete offer: the match rows (413), then 414, which ends the list. Serve({})
    // sends the end alone and so stands for an offer with no matches. A failed delivery returns
    // from this helper only, not from the calling test.
    void Serve(const std::vector<std::vector<uintptr_t>>& rows) {
        for (const auto& row : rows)
            ASSERT_TRUE(m_mission->Deliver(row.data(), uint32_t(row.size())));
        Mission({414});
        Tick(0);
    }
    HFrame Open() {
        const HFrame window = Keep(Control(ObserveSelectProc, 0, {0, 0, 400, 600}));
        Tick(0);
        return window;
    }
    static HFrame Categories(HFrame window) {
        // The categories lie on the page of a scrolling view inside the list, so they are reached
        // through the view's page and not as direct children of the view.
        return CtlViewGetPage(
            FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CATEGORIES));
    }
    // The categories in order, each with its keys in order.
    static std::vector<std::pair<uint32_t, Keys>> Shown(HFrame window) {
        std::vector<std::pair<uint32_t, Keys>> shown;
        const HFrame categories = Categories(window);
        // Relation 1 with no frame gives the first child and relation 5 the next sibling, so the
        // result follows the display order. A category's child code is its category number and a
        // row's child code is its match key, which lets the tests read both lists from the frames
        // alone.
        for (HFrame c = FrameGetRelative(categories, 1, 0); c; c = FrameGetRelative(categories, 5, c)) {
            Keys keys;
            const HFrame rows = FrameGetChild(c, OB_CATEGORY_CHILD_ROWS);
            for (HFrame r = FrameGetRelative(rows, 1, 0); r; r = FrameGetRelative(rows, 5, r))
                keys.push_back(FrameGetChildCode(r));
            shown.push_back({FrameGetChildCode(c), keys});
        }
        return shown;
    }
    std::vector<uint32_t> MissionSent() {
        std::vector<uint32_t> words;
        // Flattens the messages into ids, with the key added after each 142: one observe request
        // for match 7 reads {142, 7}. Reading also empties the record of sent messages, which is
        // why tests call Sent() and drop the result before the step they want to check.
        for (const Testing::MsgPeerMessage& message : m_mission->Sent()) {
            words.push_back(message.id);
            if (message.id == 142) {
                uint32_t key = 0;
                // The key is the second 32-bit word of the record; memcpy reads it from the byte
                // buffer without relying on alignment.
                std::memcpy(&key, message.record.data() + 4, 4);
                words.push_back(key);
            }
        }
        return words;
    }
    static bool ObserveEnabled(HFrame window) {
        return FrameIsEnabled(FrameGetChild(window, OB_SELECT_CHILD_OBSERVE));
    }
    void Seconds(HFrame control, float seconds) {
        // Sends half-second updates straight to one control, so 15 seconds are 30 updates. The
        // other frames get no time from this, and the window's own request timer does not run on.
        // The small tolerance keeps a rounding error from adding an update.
        for (float t = 0; t < seconds - 1e-4f; t += 0.5f) {
            FrameUpdateMsg update = {0.5f, 0.5f};
            Send(control, FRAME_MSG_UPDATE, &update);
        }
        Tick(0);
    }

    std::unique_ptr<Testing::CCliMsgHarness> m_char;
    std::vector<HFrame> m_frames;
};

// One match's type, term and map with the category, preference, name and icon expected for it.
// Type 0 is split further by its term: terms 1, 7, 13, 14 and 24 give category 0, term 0 gives 10,
// and terms 30 and 100 give 12.
struct RuleCase {
    uint32_t type, term, map;
    uint32_t category, pref;
    TextId name;  // 0: text 2670 with the term
    uint32_t icon;
    bool special;
};

TEST_F(ObserveSelectTest, MatchesFallIntoCategoriesWithNamesIconsAndPreferences) {
    const RuleCase cases[] = {
        {0, 1, 100, 0, 27, 2663, 22, true},
        {0, 13, 100, 0, 27, 2663, 29, true},
        {0, 14, 100, 0, 27, 2663, 28, true},
        {0, 7, 100, 0, 27, 2663, 7, true},
        {0, 24, 5000, 0, 27, 2663, OB_NO_ICON, true},
        {0, 0, 100, 10, 0, 0, OB_NO_ICON, false},
        {0, 100, 75, 12, 0, ConstObserveGetTypeName(100), 3, false},
        {0, 30, 100, 12, 0, 0, OB_NO_ICON, false},
        {1, 0, 100, 7, 34, ConstObserveGetCategoryName(1), OB_NO_ICON, false},
        {9, 0, 100, 1, 28, ConstObserveGetCategoryName(9), OB_NO_ICON, false},
        {6, 0, 100, 9, 0, ConstObserveGetCategoryName(6), OB_NO_ICON, false},
        // Outside input: a type past the names, a term past every table, a map past the table.
        {12, 255, 5000, 13, 0, TEXT_STRING_COUNT, OB_NO_ICON, false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.term);
        ObservableGame game{};
        game.byte1 = c.type;
        game.byte2 = c.term;
        game.value1 = c.map;
        const uint32_t category = ObGameCategoryOf(c.type, c.term);
        EXPECT_EQ(c.category, category);
        // The preference belongs to the category, not to the match: category 1 gives 28, the flag
        // that the collapse test finds set. Categories 9, 10, 12 and 13 give 0.
        EXPECT_EQ(c.pref, ObGameCategoryPref(category));
        const std::u16string expected =
            c.name ? Coded(TextEncodeId(c.name))
                   : Coded(TextEncode(2670, TEXT_PARAM_NUM1, c.term, TEXT_PARAM_END));
        EXPECT_EQ(expected, Coded(ObGameCategoryName(category, game)));
        // A special event's icon follows its term: on the same map 100, term 1 gives 22 and term
        // 13 gives 29. For other matches the map decides, as map 75 gives 3. Ordinary matches on
        // map 100 skip the comparison, so the icon in those rows is a placeholder.
        if (c.map != 100 || c.special) {
            EXPECT_EQ(c.icon, ObGameIconOf(game));
        }
        EXPECT_EQ(c.special, ObGameIsSpecialEvent(game));
    }
    // Titles: two names, one name and its missing opponent, none.
    ObservableGame game{};
    game.teamCount = 0;
    EXPECT_EQ(Coded(TextEncodeId(3)), Coded(ObGameTitle(game)));
    game.teamCount = 1;
    game.teams[0].name = u"Solo";
    // Both names go into the title as coded parameters, passed as bare pointers. The append calls
    // leave the buffers open, so each needs its closing 0 before TextEncode reads it.
    TArray<char16_t> one;
    TextAppendCodedToBuffer(&one, ObGameTeamName(u"Solo"));
    one.Add(0);
    TArray<char16_t> none;
    TextEncodeIdToBuffer(&none, 834);
    none.Add(0);
    EXPECT_EQ(
        Coded(TextEncode(835, TEXT_PARAM_CODED1, one.Ptr(), TEXT_PARAM_CODED2, none.Ptr(), TEXT_PARAM_END)),
        Coded(ObGameTitle(game)));
    // Color 0 falls back to a fixed light grey, while 200 takes the secondary color from the
    // constant table.
    EXPECT_EQ(0xFFF0F0F0u, ObGameTeamColor(0));
    uint32_t last = 0;
    EXPECT_EQ(*ConstColorGetSecondary(&last, 200), ObGameTeamColor(200));
}

TEST_F(ObserveSelectTest, ListFollowsTheTableAndKeepsOneSelection) {
    const HFrame window = Open();
    EXPECT_EQ(std::vector<uint32_t>{143}, MissionSent());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_EMPTY)));
    EXPECT_FALSE(ObserveEnabled(window));
    // Category 7 (type 1), category 0 (type 0, term 2) and category 10 (type 0, term 0); rows by age.
    Serve({GameRow(40, 100, 9, 1, 0), GameRow(30, 100, 3, 1, 0), GameRow(20, 100, 5, 0, 2),
           GameRow(10, 100, 1, 0, 0)});
    // Categories are ordered by number and rows by rising age, whatever order the server used: 30
    // (age 3) comes before 40 (age 9). With nothing selected yet, the first row shown is selected,
    // here 20.
    EXPECT_EQ((std::vector<std::pair<uint32_t, Keys>>{{0, {20}}, {7, {30, 40}}, {10, {10}}}), Shown(window));
    EXPECT_EQ(20u, ObserveSelectGetKey(window));
    EXPECT_TRUE(ObserveEnabled(window));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_EMPTY)));
    // The selected match goes: the card clears, and the first match left is selected.
    m_sink->Listen(UI_MSG_OBSERVE_LIST_CHANGED);
    Serve({GameRow(40, 100, 9, 1, 0), GameRow(30, 100, 3, 1, 0), GameRow(10, 100, 1, 0, 0)});
    EXPECT_EQ((std::vector<std::pair<uint32_t, Keys>>{{7, {30, 40}}, {10, {10}}}), Shown(window));
    EXPECT_EQ(30u, ObserveSelectGetKey(window));
    // Nothing offered: the empty text, no selection, observe disabled.
    Serve({});
    EXPECT_TRUE(Shown(window).empty());
    EXPECT_EQ(0u, ObserveSelectGetKey(window));
    EXPECT_FALSE(ObserveEnabled(window));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_EMPTY)));
    // Timer 0 asks again every 15 s; within 15 s of the last request the client answers itself.
    m_mission->Sent();
    // The clock and the frame time move separately, and this check needs both: the frame time
    // fires the window's timer, and the clock carries the client past its own 15 s limit so that
    // the request really goes out.
    TimeContextAdvance(15000);
    Tick(15);
    EXPECT_EQ(std::vector<uint32_t>{143}, MissionSent());
}

TEST_F(ObserveSelectTest, ObservingSendsOneRequestUntilTheServerAnswers) {
    const HFrame window = Open();
    Serve({GameRow(7, 100, 1, 1, 0), GameRow(8, 100, 2, 1, 0)});
    m_mission->Sent();
    const HFrame observe = FrameGetChild(window, OB_SELECT_CHILD_OBSERVE);
    CtlBtnClick(observe);
    // The second click arrives while the first request is pending and must add nothing. Match 7 is
    // asked for because it is the younger of the two and so was selected first.
    CtlBtnClick(observe);
    EXPECT_EQ((std::vector<uint32_t>{142, 7}), MissionSent());
    EXPECT_FALSE(ObserveEnabled(window));
    // A double click on a row clicks observe: nothing while the request pends.
    const HFrame rows = FrameGetChild(FrameGetRelative(Categories(window), 1, 0), OB_CATEGORY_CHILD_ROWS);
    FrameMouseMsg mouse{};
    mouse.buttonState = 1;
    mouse.flags = FRAME_MOUSE_EVENT_DOUBLE;
    // Rows are found by match key, not by position, so 8 names the match here.
    Send(CtlFrameListGetItemFrameId(rows, 8), FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_TRUE(MissionSent().empty());
    // The list's end answers the request; a press selects the row, and observe asks for it.
    Serve({GameRow(7, 100, 1, 1, 0), GameRow(8, 100, 2, 1, 0)});
    EXPECT_TRUE(ObserveEnabled(window));
    mouse.flags = 0;
    Send(CtlFrameListGetItemFrameId(rows, 8), FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_EQ(8u, ObserveSelectGetKey(window));
    mouse.flags = FRAME_MOUSE_EVENT_DOUBLE;
    Send(CtlFrameListGetItemFrameId(rows, 8), FRAME_MSG_MOUSE_DOWN, &mouse);
    // Nothing has been read since the pending double click, so this also shows that the single
    // press selected the row without sending a request.
    EXPECT_EQ((std::vector<uint32_t>{142, 8}), MissionSent());
}

TEST_F(ObserveSelectTest, CollapsingACategoryStoresItAndTakesItsMatchesOutOfTheRotation) {
    const HFrame window = Open();
    Serve({GameRow(1, 100, 1, 1, 0), GameRow(2, 100, 1, 9, 0)});
    // Match 2 has type 9 and falls into category 1, so it stands above match 1 in category 7
    // although it was served second.
    const HFrame first = FrameGetRelative(Categories(window), 1, 0);  // category 1 (type 9)
    ASSERT_EQ(1u, FrameGetChildCode(first));
    // Notification 7 from the header toggles the category. The collapse has three effects, checked
    // in turn: the stored flag, the hidden rows and the key handed to the rotation as excluded.
    FrameNotify(FrameGetChild(first, OB_CATEGORY_CHILD_HEADER), 7, nullptr, nullptr);
    EXPECT_TRUE(PrefGetFlag(28));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(first, OB_CATEGORY_CHILD_ROWS)));
    EXPECT_EQ(Keys{2}, Keys(ObserveGetRotation().excluded.begin(), ObserveGetRotation().excluded.end()));
    // Reopened windows start with the category collapsed.
    FrameDestroy(window);
    // The new window has only the stored flag to go by, and the matches are served again to fill
    // its list.
    const HFrame again = Open();
    Serve({GameRow(1, 100, 1, 1, 0), GameRow(2, 100, 1, 9, 0)});
    EXPECT_FALSE(
        FrameIsShown(FrameGetChild(FrameGetRelative(Categories(again), 1, 0), OB_CATEGORY_CHILD_ROWS)));
    // With every category collapsed nothing is picked and the countdown starts again.
    FrameNotify(
        FrameGetChild(FrameGetRelative(Categories(again), 5, FrameGetRelative(Categories(again), 1, 0)),
                      OB_CATEGORY_CHILD_HEADER),
        7, nullptr, nullptr);
    // Drops the list request made on opening, so that the empty result below speaks for the
    // automatic pick alone.
    m_mission->Sent();
    const HFrame automatic = FrameGetChild(again, OB_SELECT_CHILD_AUTO);
    CtlBtnClick(FrameGetChild(automatic, OB_AUTO_CHILD_CHECK));
    Seconds(automatic, 15);
    EXPECT_TRUE(MissionSent().empty());
    // The countdown runs from -15 up to 0. At 0 a pick is tried; both matches are excluded, so it
    // yields nothing and the value returns to -15 instead of staying at 0 and trying on each
    // update.
    EXPECT_FLOAT_EQ(-15, ObserveAutoGetCountdown(automatic));
}

TEST_F(ObserveSelectTest, CountdownShowsTheSecondsLeftAndPicksAtZero) {
    const HFrame window = Open();
    Serve({GameRow(5, 100, 1, 1, 0)});
    m_mission->Sent();
    const HFrame automatic = FrameGetChild(window, OB_SELECT_CHILD_AUTO);
    // The countdown text exists only while the box is checked; it is made and destroyed, not shown
    // and hidden.
    EXPECT_FALSE(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN));
    CtlBtnClick(FrameGetChild(automatic, OB_AUTO_CHILD_CHECK));
    EXPECT_TRUE(PrefGetFlag(OB_PREF_AUTO_OBSERVE));
    Seconds(automatic, 1);
    TArray<char16_t> text;
    CtlTextGetCodedText(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN), &text);
    // One second after -15 the value is -14, and the formatter gets it with its negative sign. The
    // expected text is built from the same pieces in the same order because the comparison is on
    // coded characters, not on the displayed words.
    const float left = -14;
    TArray<char16_t> expected;
    TextEncodeIdToBuffer(&expected, 50511);
    TextAppendToBuffer(&expected, 8, TEXT_PARAM_LITERAL1, u" ", TEXT_PARAM_END);
    TextAppendCodedToBuffer(&expected, UiFormatMinutesSeconds(&left));
    expected.Add(0);
    EXPECT_EQ(Coded(expected.Ptr()), Coded(text.Ptr()));
    // The 1 second already spent and these 14 reach 0, which picks the one match on offer.
    Seconds(automatic, 14);
    EXPECT_EQ((std::vector<uint32_t>{142, 5}), MissionSent());
    // Unchecked: the countdown goes and the preference is cleared.
    CtlBtnClick(FrameGetChild(automatic, OB_AUTO_CHILD_CHECK));
    EXPECT_FALSE(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN));
    EXPECT_FALSE(PrefGetFlag(OB_PREF_AUTO_OBSERVE));
}

TEST_F(ObserveSelectTest, CardShowsTheSelectedMatchAndCountsWholeMinutes) {
    // A single team leaves the second side empty, so the card has to show text 834 there, as the
    // title does for a missing opponent.
    Team red{0x02, 5, {1, 2, 3, 4, 5, 6, 7}, u"Red"};
    const HFrame window = Open();
    Serve({GameRow(3, 100, 4, 1, 0, {red})});
    const HFrame card = FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CARD);
    const auto textOf = [&](uint32_t code) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(card, code), &coded);
        // A control without text returns an empty buffer, which is compared as an empty string
        // instead of reading its pointer.
        return Coded(coded.Count() ? coded.Ptr() : u"");
    };
    // The row gives the age in minutes while the formatter takes seconds, so an age of 4 is
    // formatted from 240.
    const auto age = [&](uint32_t minutes) {
        TArray<char16_t> elapsed;
        TextAppendCodedToBuffer(&elapsed, ConstTimeFormatElapsed(minutes * 60));
        elapsed.Add(0);
        return Coded(TextEncode(829, TEXT_PARAM_CODED1, elapsed.Ptr(), TEXT_PARAM_END));
    };
    EXPECT_TRUE(FrameIsShown(FrameGetChild(card, OB_CARD_TIME)));
    EXPECT_EQ(age(4), textOf(OB_CARD_TIME));
    EXPECT_EQ(Coded(TextEncodeId(834)), textOf(OB_CARD_TEAM2));
    EXPECT_EQ(Coded(TextEncodeId(ConstMissionGetClientData(100)->name)), textOf(OB_CARD_MISSION));
    // Checks every 30 s; a minute counts once 60,000 ms passed since the last count.
    TimeContextAdvance(30000);
    Tick(30);
    EXPECT_EQ(age(4), textOf(OB_CARD_TIME));
    // The clock is now 75 s past the start, so this check counts one minute and 4 becomes 5. The
    // next check comes at 105 s, less than a minute after that count, and changes nothing.
    TimeContextAdvance(45000);
    Tick(30);
    EXPECT_EQ(age(5), textOf(OB_CARD_TIME));
    TimeContextAdvance(30000);
    Tick(30);
    EXPECT_EQ(age(5), textOf(OB_CARD_TIME));
    // The card is hidden when half the list's height is less than its own.
    FrameSetRect(window, {0, 0}, {400, 120});
    Tick(0);
    EXPECT_FALSE(FrameIsShown(card));
    // The match goes: the card clears.
    FrameSetRect(window, {0, 0}, {400, 600});
    Serve({});
    EXPECT_FALSE(FrameIsShown(FrameGetChild(card, OB_CARD_TIME)));
}

TEST_F(ObserveSelectTest, HudPanelSwitchesTheObserverCameraAndStoresItsChoices) {
    // The preference and the camera request are both set before the panel is made, as its check
    // box takes its first state on creation.
    PrefSetFlag(OB_PREF_AUTO_CAMERA, true);
    GmCamSetModeRequest(GMCAM_REQUEST_OBSERVER_AUTO, 1);
    const HFrame hud = Keep(Control(ObserveHudProc, 0, {0, 0, 200, 80}));
    Tick(0);
    const HFrame camera = FrameGetChild(hud, OB_HUD_CHILD_CAMERA);
    EXPECT_TRUE(CtlBtnIsChecked(camera));
    EXPECT_GE(FrameMeasure(hud, {0, 0}).x, 130.0f);
    // Clears whatever creating the panel sent, so that the count of one below belongs to the
    // click.
    m_char->Sent();
    // Unchecking does three things: it sends message 32 on the character link, sets the camera
    // request to 0 and clears the stored preference.
    CtlBtnClick(camera);
    const std::vector<Testing::MsgPeerMessage> sent = m_char->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(32u, sent[0].id);
    EXPECT_EQ(0u, GmCamModeRequested(GMCAM_REQUEST_OBSERVER_AUTO));
    EXPECT_FALSE(PrefGetFlag(OB_PREF_AUTO_CAMERA));
    FrameNotify(FrameGetChild(hud, OB_HUD_CHILD_HIDE_UI), CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    EXPECT_TRUE(PrefGetFlag(OB_PREF_HIDE_UI));
    // The context is made once; a reset asserts that it exists and leaves it in place.
    ObserveContextCreate();
    EXPECT_ASSERT(ObserveContextCreate(), "!s_context");
    ObserveContextReset();
    EXPECT_TRUE(ObserveContextExists());
    ObserveContextDestroy();
    EXPECT_FALSE(ObserveContextExists());
    EXPECT_ASSERT(ObserveContextReset(), "s_context");
}

}  // namespace observeselecttest
