// The progress bars, the match overview, the quest-complete overlay, the notifications, the colour
// flash and the performance display on the real frame system, fed by the mission client over its
// message rows where the server speaks: positions, fades, card rings, models chosen, texts posted,
// display times.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Mission/Tests/MissionHudFixture.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the mission pieces in two layers: rule functions called with literal inputs, then live
// frames built by the fixture. The frames are fed by rows delivered through Mission() or by frame
// messages sent straight to them, and are read back through child codes, rectangles, opacity and
// coded text. Simulated time moves in the steps Seconds() takes, so the fade and display checks
// are sums of the seconds run so far in a test. Handles passed through Keep() are destroyed in
// TearDown() if they have not ended by themselves.
TEST(MissionHudRulesTest, PositionsSpringRadiiAndTimes) {
    EXPECT_EQ(0u, GmMissionProgressPosition(-0.5f)) << "a negative value shows an empty bar";
    // A full bar is 2048 positions: 0.5 * 2048 = 1024, and 1.25 * 2048 = 2560, past the end of the
    // bar.
    EXPECT_EQ(1024u, GmMissionProgressPosition(0.5f));
    EXPECT_EQ(2560u, GmMissionProgressPosition(1.25f)) << "above 1 is passed on";
    // One step of the spring: omega 4, x = 0.4.
    float shown = 0, velocity = 0;
    GmMissionProgressSpring(0.1f, 1.0f, &shown, &velocity);
    // k is the reciprocal of the series for e^x up to the cubic term, at x = 4 * 0.1: 1 / 1.490667
    // = 0.67084, close to e^-0.4.
    const float k = 1.0f / (1.0f + 0.4f + 0.08f + 0.16666667f * 0.064f);
    // Distance to the target is 0 - 1 = -1 and velocity starts at 0, so h = 0.1 * (4 * -1) = -0.4.
    // That gives shown = 1 + 0.67084 * -1.4 = 0.0608 and velocity = 0.67084 * 1.6 = 1.0733.
    const float h = 0.1f * (0 + 4.0f * -1.0f);
    EXPECT_FLOAT_EQ(1.0f + k * (-1.0f + h), shown);
    EXPECT_FLOAT_EQ(k * (0 - 4.0f * h), velocity);
    // Critically damped: it approaches without passing the target.
    for (int i = 0; i < 100; ++i) {
        // The loop goes on from the values the first step left, so it also starts with a velocity
        // above 0. Its 100 steps of 0.05 s are 5 s, long enough for the rest of the distance to
        // fall under the 1e-3 checked below.
        const float before = shown;
        GmMissionProgressSpring(0.05f, 1.0f, &shown, &velocity);
        EXPECT_GE(shown, before);
        EXPECT_LE(shown, 1.0f);
    }
    EXPECT_NEAR(1.0f, shown, 1e-3f);
    // Both sides of each change of radius are listed, 2 against 3 teams and 4 against 5; 8 shows
    // that the radius stays at 240 beyond that.
    for (const auto& [teams, radius] :
         std::vector<std::pair<uint32_t, float>>{{2, 100}, {3, 200}, {4, 200}, {5, 240}, {8, 240}})
        EXPECT_EQ(radius, GmMatchRadius(teams)) << teams;
    // 20 characters read in 2.5 s and show 4 s; 60 read in 5.5 s and show 6.5 s.
    EXPECT_FLOAT_EQ(4.0f, GmNotifyTextShowSeconds(GmTextGetReadSeconds(std::u16string(20, u'a').c_str())));
    // Both cases fit reading time plus one second with a floor of 4 s: 2.5 + 1 = 3.5 is raised to
    // 4, while 5.5 + 1 = 6.5 stands.
    EXPECT_FLOAT_EQ(6.5f, GmNotifyTextShowSeconds(GmTextGetReadSeconds(std::u16string(60, u'a').c_str())));
    // Taken as a signed 32-bit number this value would be -2147483648, so the check fails if the
    // conversion goes through int.
    EXPECT_FLOAT_EQ(2147483648.0f, GmPerfStatValue(0, 0x80000000u)) << "large statistics stay positive";
    EXPECT_FLOAT_EQ(4294967295.0f, GmPerfStatValue(4, 0xFFFFFFFFu));
    // 3 << 20 is 3145728 bytes, and divided by 2^20 gives 3.
    EXPECT_FLOAT_EQ(3.0f, GmPerfStatValue(3, 3u << 20)) << "memory in megabytes";
}

// Runs the model choice over a table in which neighbouring rows differ in few inputs, so a failing
// row, printed by name, points at the input that was misread. File 0 stands for no model at all.
TEST(MissionHudRulesTest, CompletionModelsByMessageMedalKindAndFlags) {
    struct Row {
        const char* name;
        uint32_t msg, kind;
        bool ready;
        // In the F rows flags and gained are bit masks, 1 for primary and 2 for secondary. With
        // ready set the two masks are combined: flags 1 and gained 2 give the sequence for both.
        // Without it, gained 1 and flags 1 lead to different sequences.
        uint32_t medal, flags, gained;
        uint32_t file, sequence;
    };
    const uint32_t A = UI_MSG_QUEST_NOTICE_A, B = UI_MSG_QUEST_NOTICE_B, M = UI_MSG_QUEST_COMPLETE,
                   F = UI_MSG_QUEST_NOTICE_FLAGS, S = UI_MSG_LOCATION_TAG;
    // In the M rows medal picks the sequence. With ready set the file is 293044 even for kind 9;
    // without it kind picks the file, 175190 for 2 and 229493 for 4 and 5, and kind 7 finds none.
    const Row rows[] = {
        {"quest", A, 0, false, 0, 0, 0, 301094, 0x35E6AE29},
        {"quest b", B, 0, false, 0, 0, 0, 301107, 0x35E6AE29},
        {"simple", S, 0, false, 0, 0, 0, 293044, 0xD08981E2},
        {"ready medal 1", M, 2, true, 1, 0, 0, 293044, 0xEED59343},
        {"ready medal 2", M, 9, true, 2, 0, 0, 293044, 0x36375250},
        {"kind 2 medal 1", M, 2, false, 1, 0, 0, 175190, 0x31E4DA33},
        {"kind 4 medal 2", M, 4, false, 2, 0, 0, 229493, 0x36375250},
        {"kind 5 medal 3", M, 5, false, 3, 0, 0, 229493, 0x3000A470},
        {"medal 0 takes medal 3's", M, 5, false, 0, 0, 0, 229493, 0x3000A470},
        {"medal 9 takes medal 3's", M, 2, false, 9, 0, 0, 175190, 0x3000A470},
        {"unknown kind: no model", M, 7, false, 1, 0, 0, 0, 0},
        {"ready both", F, 0, true, 0, 1, 2, 293044, 0x36375250},
        {"ready primary", F, 1, true, 0, 0, 1, 293044, 0xEED59343},
        {"ready secondary", F, 1, true, 0, 2, 0, 293044, 0xEFFC3528},
        {"ready none", F, 1, true, 0, 0, 0, 293044, 0},
        {"gained primary with secondary", F, 0, false, 0, 2, 1, 9179, 0xCB8A2E7F},
        {"gained primary", F, 1, false, 0, 0, 1, 9179, 0xEED59343},
        {"kept primary", F, 1, false, 0, 1, 2, 9179, 0xB23844D1},
        {"neither gained", F, 0, false, 0, 0, 0, 9179, 0xEFFC3528},
        {"flags on a medal map: no model", F, 4, false, 0, 1, 1, 0, 0},
    };
    for (const Row& r : rows) {
        const GmQuestCompleteModel m =
            GmQuestCompleteChooseModel(r.msg, r.kind, r.ready, r.medal, r.flags, r.gained);
        EXPECT_EQ(r.file, m.fileId) << r.name;
        // The sequence needs its own check: "ready none" has the same file as the other ready rows
        // and differs from them by sequence 0.
        EXPECT_EQ(r.sequence, m.sequence) << r.name;
    }
}

// Base for the frame tests here: it adds the list of frames to destroy, stepping of time, and
// shorthands for the mission rows the bars need.
class MissionHudTest : public MissionHudTesting::MissionHudFixture {
protected:
    // The base runs first because m_sink belongs to it. Listening for the chat message is what
    // lets Posted() count the lines a frame sends to chat.
    void SetUp() override {
        MissionHudFixture::SetUp();
        m_sink->Listen(UI_MSG_COMM_MESSAGE, 1);
    }
    void TearDown() override {
        // Several tests let a frame fade away or destroy it themselves, so a kept handle may be
        // dead by now and is tested first. The frames go before the base fixture is torn down
        // beneath them.
        for (HFrame frame : m_frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        MissionHudFixture::TearDown();
    }
    void Enter(uint32_t mapId, uint32_t kind = MISSION_MAP_GAME) { Mission({409, 7, mapId, kind, 3, 0, 0}); }
    // Returns the handle it stores, so a creation call can be wrapped in place.
    HFrame Keep(HFrame frame) {
        m_frames.push_back(frame);
        return frame;
    }
    // Runs whole steps until the given time is covered. The slack of 1e-4 absorbs rounding in the
    // running sum, which could otherwise add one step too many: 2.5 s at 0.1 is 25 steps, not 26.
    void Seconds(float seconds, float step = 0.1f) {
        for (float t = 0; t < seconds - 1e-4f; t += step) {
            FrameUpdateMsg update = {step, step};
            FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
            Tick(step);
        }
    }
    // The progress control sits two levels down, as child 0 of the entry's child 0. 0xDEAD is a
    // marker for a message that got no answer; it lies outside the positions the tests expect, so
    // silence fails the comparison instead of reading as an empty bar.
    static uint32_t Position(HFrame entry) {
        const HFrame progress = FrameGetChild(FrameGetChild(entry, 0), 0);
        uint32_t value = 0xDEAD;
        FrameSendMsg(progress, 86, nullptr, &value);
        return value;
    }
    // Row values are integers, so the floats travel as their bit patterns. A plain conversion
    // would turn 0.5 into 0 and lose the fraction of -0.25. The label travels as a pointer and
    // must stay alive during the call.
    void AddBar(uint32_t id, const char16_t* label, float rate, float fraction) {
        Mission({416, id, uintptr_t(label), uintptr_t(u""), 0, std::bit_cast<uint32_t>(rate),
                 std::bit_cast<uint32_t>(fraction), 0xFF00FF00u, 0xFFFFFFFFu});
    }
    // Uses the same bit patterns as AddBar() and addresses a bar by the id that was added before.
    void UpdateBar(uint32_t id, float rate, float fraction) {
        Mission({418, id, 0, std::bit_cast<uint32_t>(rate), std::bit_cast<uint32_t>(fraction), 0xFF00FF00u,
                 0xFFFFFFFFu});
    }

    // A map of no team type, not the bars' spring map.
    static uint32_t FindPlain() {
        // Returns the first match; MISSIONS, one past the last map id, means none was found.
        for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId) {
            const uint32_t type = ConstMissionGetClientData(mapId)->type;
            if (mapId != MISSION_PROGRESS_SPRING_MAP && type != 3 && type != 12 && type != 16)
                return mapId;
        }
        return MISSIONS;
    }
    // A running total that nothing here resets, so a test with several messages expects sums.
    size_t Posted() const { return m_sink->Heard().size(); }

    std::vector<HFrame> m_frames;
    Testing::LogCapture log;
};

TEST_F(MissionHudTest, BarsFadeInStackAndKeepTheirLastValuesWhileFadingOut) {
    Enter(FindPlain());
    const HFrame panel = Keep(Control(GmMissionProgressProc, 0, {0, 0, 400, 100}));
    const std::u16string label(TextEncodeId(8001));
    AddBar(1, label.c_str(), 0.0f, -0.25f);
    AddBar(2, u"", 0.5f, 1.25f);  // an empty caption arrives as none
    Tick(0);
    const HFrame one = FrameGetChild(panel, 1), two = FrameGetChild(panel, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(0u, Position(one)) << "a negative value shows an empty bar";
    EXPECT_EQ(2560u, Position(two)) << "values above 1 pass unclamped";
    EXPECT_EQ(label, TextOf(FrameGetChild(one, 1)));
    EXPECT_EQ(std::u16string(TextEncodeId(0)), TextOf(FrameGetChild(two, 1)));
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(one));
    // Wide: both horizontal, stacked 3 apart, each at least 150 x 16 for its bar.
    const Rect r1 = RectOf(one), r2 = RectOf(two);
    EXPECT_FLOAT_EQ(400.0f, r1.x1 - r1.x0);
    // The test does not assume which bar is on top. The gap is measured both ways and the smaller
    // distance is the real one: bars at 0..16 and 19..35 give 3 and -35, so 3 is compared.
    EXPECT_FLOAT_EQ(3.0f,
                    std::fabs(r2.y0 - r1.y1) < std::fabs(r1.y0 - r2.y1) ? r2.y0 - r1.y1 : r1.y0 - r2.y1);
    // Removed: fades 0.4 s, an update during the fade finds the bar gone and changes nothing.
    UpdateBar(1, 0, 0.75f);
    // 0.75 * 2048 = 1536, the value that has to survive the removal.
    EXPECT_EQ(1536u, Position(one));
    Mission({417, 1});
    // Half of the 0.4 s fade, so the entry still exists while its bar is already gone from the
    // mission client.
    Seconds(0.2f);
    ASSERT_TRUE(FrameIsValid(one));
    const uint32_t gone = 1;
    // The change message is broadcast by hand, because the removed bar is to be looked up once
    // more by an entry that is still fading.
    FrameBroadcastMsg(UI_MSG_PROGRESS_BAR_CHANGED, const_cast<uint32_t*>(&gone), nullptr);
    EXPECT_EQ(1536u, Position(one));
    Seconds(0.4f);
    EXPECT_FALSE(FrameIsValid(one)) << "gone at the end of its fade";
    // A second add of a live bar only fades it in again.
    AddBar(2, u"", 0, 0);  // refused: the id is in use
    EXPECT_TRUE(FrameIsValid(two));
}

// The panel's shape picks the layout. 100 x 400 is taller than wide, so the bars stand 16 wide
// over the full height, with a gap of 2 where the wide layout has 3. The labels remain as hidden
// children.
TEST_F(MissionHudTest, TallPanelLinesBarsUpSideBySide) {
    Enter(FindPlain());
    const HFrame panel = Keep(Control(GmMissionProgressProc, 0, {0, 0, 100, 400}));
    AddBar(3, TextEncodeId(8002), 0, 0.5f);
    AddBar(4, TextEncodeId(8003), 0, 0.5f);
    Tick(0);
    const Rect a = RectOf(FrameGetChild(panel, 3)), b = RectOf(FrameGetChild(panel, 4));
    EXPECT_FLOAT_EQ(16.0f, a.x1 - a.x0);
    EXPECT_FLOAT_EQ(400.0f, a.y1 - a.y0);
    EXPECT_FLOAT_EQ(2.0f, std::fabs(b.x0 - a.x1) < std::fabs(a.x0 - b.x1) ? b.x0 - a.x1 : a.x0 - b.x1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(panel, 3), 1))) << "no label standing up";
}

// On this map an update moves the target and the shown position follows with time, so the reading
// right after UpdateBar() is still 0.
TEST_F(MissionHudTest, OnTheSpringMapBarsGlideInsteadOfJumping) {
    Enter(MISSION_PROGRESS_SPRING_MAP);
    const HFrame panel = Keep(Control(GmMissionProgressProc, 0, {0, 0, 400, 100}));
    AddBar(5, TextEncodeId(8004), 0.5f, 0.0f);
    Tick(0);
    const HFrame entry = FrameGetChild(panel, 5);
    EXPECT_EQ(0u, Position(entry));
    UpdateBar(5, 0.5f, 1.0f);
    EXPECT_EQ(0u, Position(entry)) << "no jump";
    Seconds(0.1f);
    // From rest, one spring step of 0.1 s covers about 0.061 of the way, near 125 of 2048, well
    // inside the limits below.
    const uint32_t early = Position(entry);
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, 2048u);
    Seconds(3.0f);
    // The spring approaches its target without landing on it, hence the tolerance of 4 positions,
    // about 0.2 percent of the bar.
    EXPECT_NEAR(2048.0, double(Position(entry)), 4.0);
}

// A frame procedure is a plain function with no access to the fixture, so the log is reached
// through this pointer. While it is null the spy just forwards.
std::vector<std::pair<uint32_t, float>>* s_matchDollLog;

// Records what the cards tell their dolls: the opacity each update, the team colour id.
uint32_t MatchDollSpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (s_matchDollLog && data && hdr.msgId == DOLL_MSG_OPACITY)
        s_matchDollLog->push_back({hdr.frameId, *static_cast<const float*>(data)});
    return FrameDefProc(hdr, data, out);
}

// Adds teams and the doll spy to the HUD fixture; the cards create their dolls with the spy
// instead of the real procedure.
class MatchTest : public MissionHudTest {
protected:
    void SetUp() override {
        MissionHudTest::SetUp();
        s_matchDollLog = &dollLog;
        GmMatchSetDollProc(MatchDollSpyProc);
    }
    // The base goes first: destroying the cards can still send messages to their dolls, and the
    // spy and its log must be there for them. The pointer is cleared last, before dollLog ends
    // with the fixture.
    void TearDown() override {
        MissionHudTest::TearDown();
        GmMatchSetDollProc(nullptr);
        s_matchDollLog = nullptr;
    }
    std::vector<std::pair<uint32_t, float>> dollLog;
    static uint32_t TeamMap() {
        for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId)
            if (ConstMissionGetClientData(mapId)->type == 3)
                return mapId;
        return MISSIONS;
    }
    // One number serves as party id and account id, which ties the two rows together: the first
    // names the party and its token, the second gives rank and rating for that same number.
    void Team(uint32_t party, uint32_t token, uint32_t rank, uint32_t rating) {
        Mission({429, party, token, TEAM_PARTY_FLAG_ACCOUNT, party, 1, uintptr_t(u"Party")});
        Mission({428, party, rank, rating, uintptr_t(u"Account")});
    }
};

TEST_F(MatchTest, TwoTeamsStandOppositeAndTheOverviewEndsWithItsLastCard) {
    const uint32_t map = TeamMap();
    ASSERT_LT(map, MISSIONS);
    Enter(map);
    Team(11, 0x100, 0, 0);  // unranked: sorts last
    Team(12, 0x200, 7, 1500);
    const HFrame view = Keep(Make(m_parent, 0));
    FrameSetRect(view, {0, 0}, {1000, 800});
    GmMatchShow(view);
    const HFrame match = FrameGetChild(view, 0);
    ASSERT_TRUE(match);
    Tick(0);
    HFrame first = FrameGetRelative(match, 1, 0);
    ASSERT_TRUE(first);
    // A card's child code is its team's token, so the order can be read from the codes. Token
    // 0x200 has rank 7 and comes first although it was delivered second.
    EXPECT_EQ(0x200u, FrameGetChildCode(first)) << "the ranked team first";
    const HFrame second = FrameGetRelative(match, 5, first);
    ASSERT_TRUE(second);
    // Ring of radius 100 around the centre, the first card below... above: +cos(0).
    const Rect a = RectOf(first), b = RectOf(second);
    const Vec2 centre = FrameGetGeometrySize(match);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, a.x1 - a.x0);
    // Two teams use radius 100 and stand half a turn apart, so the vertical offsets are +100 and
    // -100. Y grows upwards, which puts the first card above the centre.
    EXPECT_NEAR(centre.y / 2 + 100, (a.y0 + a.y1) / 2, 1e-3);
    EXPECT_NEAR(centre.y / 2 - 100, (b.y0 + b.y1) / 2, 1e-3);
    EXPECT_NEAR(centre.x / 2, (b.x0 + b.x1) / 2, 1e-3);
    // Texts: the rank line of a ranked team and of one without rank.
    TArray<char16_t> rank, line;
    // The line is built in two stages: the rank becomes a coded text of its own, which is then a
    // parameter of text 531 beside the rating.
    TextEncodeToBuffer(&rank, 4, TEXT_PARAM_NUM1, 7u, TEXT_PARAM_END);
    TextEncodeToBuffer(&line, 531, TEXT_PARAM_CODED1, rank.Ptr(), TEXT_PARAM_NUM1, 1500u, TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(line.Ptr()), TextOf(FrameGetChild(first, 2)));
    TArray<char16_t> none, rated;
    TextEncodeIdToBuffer(&none, 537);
    TextEncodeToBuffer(&rated, 531, TEXT_PARAM_CODED1, none.Ptr(), TEXT_PARAM_NUM1, 1000u, TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(rated.Ptr()), TextOf(FrameGetChild(second, 2))) << "rating 0 reads 1000";
    EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(first));
    Seconds(2.5f);
    EXPECT_GT(FrameGetOpacity(first), 0.0f) << "both come in after 2 s";
    EXPECT_GT(FrameGetOpacity(second), 0.0f);
    // The doll follows its card's fade.
    ASSERT_FALSE(dollLog.empty());
    // The last logged value may come from either card's doll; both cards fade in together, so it
    // is compared with the first. The tolerance leaves room for about one step of the fade.
    EXPECT_NEAR(FrameGetOpacity(first), dollLog.back().second, 0.11);
    // 2.5 + 9.3 = 11.8 s, just short of the 2 s wait plus 10 s on show; the further second below
    // passes that end.
    Seconds(9.3f);
    EXPECT_TRUE(FrameIsValid(match)) << "ten seconds after the fade-in began";
    Seconds(1.0f);
    EXPECT_FALSE(FrameIsValid(match)) << "the last card's end takes the overview";
}

TEST_F(MatchTest, NoOverviewForOneTeamOrAnotherMapType) {
    const uint32_t map = TeamMap();
    Enter(map);
    Team(11, 0x100, 1, 0);
    const HFrame view = Keep(Make(m_parent, 0));
    // Child 0 of the view is where an overview would stand, so its absence shows that nothing was
    // opened.
    GmMatchShow(view);
    EXPECT_FALSE(FrameGetChild(view, 0));
    Enter(FindPlain());
    GmMatchShow(view);
    EXPECT_FALSE(FrameGetChild(view, 0));
}

// ---- Notifications, the flash and the performance display ----

TEST_F(MissionHudTest, NotificationShowsForItsReadingTimeAndWaitsForItsTurn) {
    UiFrameQueueCreate create = {0, 1};
    const HFrame queue = Keep(Control(UiFrameQueueProc, 0, {0, 0, 600, 100}, &create));
    const std::u16string first(TextEncodeId(9001)), second(TextEncodeId(9002));
    GmNotifyTextCreate a = {first.c_str()}, b = {second.c_str()};
    UiPlacementItemCreate item = {0, 1, GmNotifyTextProc, &a};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, nullptr);
    item = {0, 2, GmNotifyTextProc, &b};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, nullptr);
    // Both items exist from the moment they are queued and wait at opacity 0; the queue decides
    // when one is shown.
    const HFrame one = FrameGetChild(queue, 1), two = FrameGetChild(queue, 2);
    ASSERT_TRUE(one && two);
    EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(one));
    // The texts decode ("9001" reads in 1.3 s: shown the 4 s minimum), the first shows at once.
    Seconds(1.0f);
    EXPECT_NEAR(1.0, FrameGetOpacity(one), 0.11);
    EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(two)) << "the second waits its turn";
    // 1.0 + 3.2 = 4.2 s, just past the first one's 4 s. The second is already coming in while the
    // first still fades, so the handover happens at the start of the fade, not at its end.
    Seconds(3.2f);
    EXPECT_LT(FrameGetOpacity(one), 1.0f) << "fading after its 4 s";
    EXPECT_GT(FrameGetOpacity(two), 0.0f) << "the finished one hands over";
    Seconds(1.2f);
    EXPECT_FALSE(FrameIsValid(one));
    // Closing early fades out without finishing in the queue's order.
    uint32_t stays = 1;
    FrameSendMsg(two, UI_FRAME_QUEUE_CHILD_REMOVING, nullptr, &stays);
    EXPECT_EQ(0u, stays);
    // The clock stands at 6.6 s after this. The second came in at about 4 s and would have been on
    // show until about 8 s, so its end here is due to the closing message.
    Seconds(1.2f);
    EXPECT_FALSE(FrameIsValid(two));
}

TEST_F(MissionHudTest, FlashAndPerformanceFramesShareAndReleaseTheirArt) {
    uint32_t colour = 0xFFFF0000u;
    const HFrame flash = Keep(Control(GmOverlayProc, 0, {0, 0, 200, 100}, &colour));
    Tick(0);
    const std::vector<UiTesting::Drawn> drawn = Layer(flash, 8);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(0xFFFF0000u, drawn[0].texel);
    EXPECT_FLOAT_EQ(200.0f, drawn[0].rect.x1 - drawn[0].rect.x0);
    // Fades from 0.5 to 0 within 0.25 s; the frame itself is gone once the fade is over.
    FrameFadeOpacity(flash, 0.5f, 0.0f, 0.25f, 5);
    Seconds(0.5f);
    EXPECT_FALSE(FrameIsValid(flash)) << "gone after its quarter second";
    // Two performance frames share one list; the last one's end empties it.
    const HFrame p1 = Keep(Control(GmPerfProc, 0, {0, 0, 300, 20}));
    const HFrame p2 = Keep(Control(GmPerfProc, 0, {0, 20, 300, 40}));
    EXPECT_EQ(2u, GmPerfItemCount());
    // Both handles stay in the kept list after this, and TearDown() passes over them because they
    // are no longer valid.
    FrameDestroy(p1);
    EXPECT_EQ(1u, GmPerfItemCount());
    FrameDestroy(p2);
    EXPECT_EQ(0u, GmPerfItemCount());
}

// ---- Quest complete ----

TEST_F(MissionHudTest, CompletionPostsNotesAndRewardsAndLeavesAfterTheLastBox) {
    Enter(FindPlain());
    const HFrame overlay = Keep(Control(GmQuestCompleteProc, 0x80, {0, 0, 1000, 800}));
    const CharQuestEntry entry = {4, {25, 0, 0}};
    const CharQuestNotice quest = {0, 1, &entry, {0, 0}};
    Send(overlay, UI_MSG_QUEST_NOTICE_A, const_cast<CharQuestNotice*>(&quest));
    Tick(0);
    const HFrame rewards = FrameGetChild(overlay, 1);
    ASSERT_TRUE(rewards);
    EXPECT_FALSE(FrameGetChild(overlay, 0)) << "no notes";
    TArray<char16_t> expected;
    // The expected text holds one line, for the 25; the two amounts of 0 add nothing to it.
    TextEncodeToBuffer(&expected, 1237, TEXT_PARAM_NUM1, 25u, TEXT_PARAM_END);
    TArray<char16_t> shown;
    CtlTextMlGetCodedText(rewards, &shown);
    EXPECT_EQ(std::u16string(expected.Ptr()), std::u16string(shown.Ptr()));
    EXPECT_EQ(0u, Posted()) << "the first notice is not posted";
    // A mission with two medal records: a heading and a line each, and each posted.
    const std::u16string notes(TextEncodeId(9100));
    CharReward records[2] = {{{1, 10, 20, 30}}, {{9, 1, 2, 3}}};
    const CharRewardNotice mission = {notes.c_str(), 2, records, 1};
    Send(overlay, UI_MSG_QUEST_COMPLETE, const_cast<CharRewardNotice*>(&mission));
    Tick(0);
    EXPECT_TRUE(FrameGetChild(overlay, 0));
    // One post for the notes and two for the records make 3; the heading in the box is not posted.
    EXPECT_EQ(3u, Posted()) << "the notes and one line per record";
    // Rewards 60 above the lower bar, notes 70 below the upper one.
    Vec2 pos, size;
    FrameGetGeometry(FrameGetChild(overlay, 1), &pos, &size, nullptr, nullptr);
    // The total covers the upper and the lower bar, so half of it is the height of one.
    const float bar = GmCinematicBarTotal(FrameGetScreenRect().x, FrameGetScreenRect().y) / 2;
    EXPECT_FLOAT_EQ(bar + 60, pos.y);
    FrameGetGeometry(FrameGetChild(overlay, 0), &pos, &size, nullptr, nullptr);
    // Y grows upwards and the overlay is 800 high, so the top edge of the notes is measured down
    // from 800.
    EXPECT_FLOAT_EQ(800 - bar - 70, pos.y + size.y);
    // 30 steps of 0.25 s. The boxes begin to fade at 7 s, and the overlay outlives them until it
    // finds itself empty, which has happened by 7.5 + 2.25 = 9.75 s.
    Seconds(7.5f, 0.25f);
    ASSERT_TRUE(FrameIsValid(overlay));
    EXPECT_LT(FrameGetOpacity(FrameGetChild(overlay, 0)), 1.0f) << "fading after 7 s";
    Seconds(2.25f, 0.25f);
    EXPECT_FALSE(FrameIsValid(overlay)) << "the heartbeat ends the empty overlay";
}

}  // namespace
