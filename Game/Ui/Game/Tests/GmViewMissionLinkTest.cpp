// The game view's mission pieces against the local server's game protocol on 127.0.0.1: a scene of
// server lines enters a team map, then sets the mission clock, progress bars, score boxes, the
// summary, a notification, a completion and the spring map's bar; the real mission and character
// clients turn them into the game messages that the panels follow. Each step of the scene waits for
// the client's go (an observer-view request) so that the test looks at one state at a time.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameProbe.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeerScript.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace gmviewmissionlinktest {

// The scene. $map is a team map (type 3); $spring the bars' spring map. Each step ends with the
// frame-time question (12), whose answer tells the test that the client has handled the step.
constexpr const char* kMissionLinkScene = R"(protocol game
keyed
420 9 $map 1 1 0 0 0x1234 0 0 0 0 0 "Hero" 132223104000000000
409 9 $map 1 1 0 0
429 11 0x100 1 11 1 "Reds"
428 11 0 0 "Red"
429 12 0x200 1 12 1 "Blues"
428 12 7 1500 "Blue"
12
expect 32
384 coded:"Hold the gate" 0 5000 90000
416 1 coded:"Gate" coded:"" 0 0.0 0.5 0xFF00FF00 0xFFFFFFFF
422 0 2 90000 coded:"Red" 0xFFFF0000 coded:"3" 0xFF00FF00 14 2
422 1 0 0 coded:"Blue" 0xFF0000FF coded:"5" 0xFF00FF00 11 0
12
expect 32
383 2000
418 1 0 0.0 0.75 0xFF00FF00 0xFFFFFFFF
419 1 coded:"Gate held" coded:"The gate stands"
422 1 0 0 coded:"Blue" 0xFF0000FF coded:"6" 0xFF00FF00 11 0
192 1 2 0 coded:"Red 3" coded:"Blue 6"
431 coded:"The gate falls"
379
12
expect 32
417 1
423 0
382
78 25 0 0
150 1 1 0 0 0
152 1 10 20 30
151 1 coded:"Well fought"
12
expect 32
409 9 $spring 1 1 0 0
416 2 coded:"Tide" coded:"" 0 0.0 1.0 0xFF00FF00 0xFFFFFFFF
12
)";

// The game view's part in the mission pieces, without the rest of the view: the status panel's
// container, the notification queue and the progress bars, with the view's own routing.
uint32_t MissionLinkHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        FrameCreate(hdr.frameId, FRAME_STYLE_FILL_PARENT, 91, UiPlacementContainerProc, nullptr, nullptr);
        UiFrameQueueCreate queue = {0, 0};
        FrameCreate(hdr.frameId, FRAME_STYLE_FILL_PARENT, 108, UiFrameQueueProc, &queue, nullptr);
        FrameCreate(hdr.frameId, FRAME_STYLE_FILL_PARENT, 90, GmMissionProgressProc, nullptr, nullptr);
        GmViewDetail::RegisterMissionMsgs(hdr.frameId);
        GmViewDetail::CreateMissionHud(hdr.frameId);
        GmViewDetail::CreateOneTimePanel(hdr.frameId);
    } else if (GmViewDetail::OnMissionMsg(hdr.frameId, hdr.msgId, data)) {
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The match cards' doll: the game's doll dresses the controlled character, which this link lacks.
uint32_t MissionLinkDollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

std::u16string MissionLinkLiteral(const char16_t* text) {
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, Testing::MSG_PEER_LITERAL_TEXT_ID, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END);
    return std::u16string(coded.Ptr());
}

std::u16string MissionLinkText(HFrame text) {
    if (!text)
        return u"<none>";
    TArray<char16_t> coded;
    CtlTextGetCodedText(text, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

uint32_t MissionLinkMap(uint32_t type) {
    for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId)
        if (ConstMissionGetClientData(mapId)->type == type && mapId != MISSION_PROGRESS_SPRING_MAP)
            return mapId;
    return MISSIONS;
}

class GmViewMissionLinkTest : public GcTesting::CGameLinkTest {
protected:
    GmViewMissionLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        m_map = MissionLinkMap(3);
        ASSERT_LT(m_map, MISSIONS);
        VhServerAddProtocols(&m_peer, &m_script);
        m_script.SetValue("map", m_map);
        m_script.SetValue("spring", MISSION_PROGRESS_SPRING_MAP);
        std::string error;
        ASSERT_TRUE(m_script.Load(kMissionLinkScene, &error)) << error;
        m_script.Attach(&m_peer);
        StartLink([&] {
            MissionCliSetLinkOps(&MissionTest::GameLinkOps());
            MissionCliStartGameEvents();
            m_sink->Listen(UI_MSG_MAP_LOAD, [](const void* load, Testing::FrameMsgHeard* heard) {
                heard->words = MissionTest::AnswerMapLoad(load);
            });
            GmViewSetMissionOps(&m_ops);
            GmMatchSetDollProc(MissionLinkDollProc);
        });
    }
    void CleanUp() override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        GmMatchSetDollProc(nullptr);
        GmViewSetMissionOps(nullptr);
        MissionCliSetLinkOps(nullptr);
        CharCliContextReset();
        MissionCliReset();
    }
    bool Until(const std::function<bool()>& cond) {
        return m_env.PumpUntil([&] {
            MsgQueueFlush(m_queue);
            bool held = false;
            m_env.Run([&] { held = cond(); });
            return held;
        });
    }
    // The go for the scene's next step; true once the client has handled it.
    bool Next() {
        m_env.Run([] { CharCliSendObserverView(3); });
        ++m_steps;
        return Handled();
    }
    bool Handled() { return GcTesting::AwaitMessage(m_env, m_queue, m_session, 9); }
    void Frames(float seconds, float step = 0.1f) {
        m_env.Run([&] {
            for (float t = 0; t < seconds - 1e-4f; t += step) {
                FrameUpdateMsg update = {step, step};
                FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
                FrameLayoutRun();
                FrameTimersRun(step);
                FrameLayoutRun();
                FrameContentTick(step);
            }
        });
    }
    HFrame Status() const { return UiPlacementContainerGetItem(FrameGetChild(m_host, 91), 0); }
    HFrame Bars() const { return FrameGetChild(m_host, 90); }

    const GmViewMissionOps m_ops = {GmMissionStatusProc, GmNotifyTextProc, GmOverlayProc,
                                    GmQuestCompleteProc, ScoreSummaryProc, GmMatchShow};
    Testing::LogCapture m_log;
    Testing::MsgPeerScript m_script;
    uint32_t m_map = MISSIONS;
    uint32_t m_steps = 0;
    HFrame m_host = 0;
};

TEST_F(GmViewMissionLinkTest, MatchHudFollowsServer) {
    // The team map with its two teams: the view made at its start shows the match overview.
    ASSERT_TRUE(Handled());
    std::vector<uint32_t> teams;
    ASSERT_TRUE(Until([&] {
        TArray<uint32_t> ids;
        MissionCliGetTeamIds(&ids);
        teams.assign(ids.Ptr(), ids.Ptr() + ids.Count());
        return MissionCliGetMapId() == m_map && teams.size() == 2;
    }));
    m_env.Run([&] {
        m_host = FrameCreate(0, 0, 6, MissionLinkHostProc, nullptr, u"GameView");
        FrameSetRect(m_host, {0, 0}, {1000, 800});
        FrameLayoutRun();
        const HFrame match = FrameGetChild(m_host, 0);
        ASSERT_TRUE(match);
        const HFrame first = FrameGetRelative(match, 1, 0);
        ASSERT_TRUE(first);
        EXPECT_EQ(0x200u, FrameGetChildCode(first)) << "the ranked team comes first";
        EXPECT_TRUE(FrameGetRelative(match, 5, first));
        EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(first));
        ASSERT_TRUE(Status());
        EXPECT_FALSE(FrameGetChild(Status(), MISSION_STATUS_CHILD_CLOCK)) << "no clock yet";
    });
    Frames(2.5f);
    m_env.Run([&] {
        const HFrame match = FrameGetChild(m_host, 0);
        ASSERT_TRUE(match);
        EXPECT_GT(FrameGetOpacity(FrameGetRelative(match, 1, 0)), 0.0f) << "in after 2 s";
    });
    Frames(11.5f);
    m_env.Run([&] { EXPECT_FALSE(FrameGetChild(m_host, 0)) << "the last card's end takes the overview"; });

    // The clock, a bar and two score boxes.
    ASSERT_TRUE(Next());
    Frames(0.3f);
    m_env.Run([&] {
        const HFrame line = FrameGetChild(Status(), MISSION_STATUS_CHILD_CLOCK);
        ASSERT_TRUE(line);
        EXPECT_EQ(MissionLinkLiteral(u"Hold the gate"),
                  MissionLinkText(FrameGetChild(line, MISSION_LINE_CHILD_TEXT)));
        const HFrame score = FrameGetChild(Status(), MISSION_STATUS_CHILD_SCORE);
        ASSERT_TRUE(score);
        EXPECT_TRUE(FrameIsShown(score)) << "the clock line leaves the boxes shown";
        const HFrame red = FrameGetChild(score, 0), blue = FrameGetChild(score, 1);
        ASSERT_TRUE(red && blue);
        EXPECT_EQ(std::u16string(ConstTimeFormatClockSecs(90)),
                  MissionLinkText(FrameGetChild(red, SCORE_BOX_CHILD_CLOCK)));
        EXPECT_TRUE(FrameGetChild(red, SCORE_BOX_CHILD_ICON));
        EXPECT_FALSE(FrameGetChild(blue, SCORE_BOX_CHILD_ICON)) << "icon 11 is none";
        EXPECT_EQ(MissionLinkLiteral(u"5"), MissionLinkText(FrameGetChild(blue, SCORE_BOX_CHILD_TEXT_2)));
        EXPECT_FALSE(FrameGetChild(blue, SCORE_BOX_CHILD_HIGHLIGHT));
        const HFrame bar = FrameGetChild(Bars(), 1);
        ASSERT_TRUE(bar) << "the bar's entry";
        EXPECT_GT(FrameGetOpacity(bar), 0.0f) << "fading in";
    });

    // The clock moves, the bar fills, a box changes, the summary and a notification arrive.
    ASSERT_TRUE(Next());
    Frames(0.3f);
    m_env.Run([&] {
        const HFrame line = FrameGetChild(Status(), MISSION_STATUS_CHILD_CLOCK);
        ASSERT_TRUE(line);
        // The correction gave back 3 s; the line reads the clock on its own timer, so it may be
        // a second either side of what the clock says now.
        uint32_t ms = 0;
        ASSERT_TRUE(MissionCliGetClockRemaining(&ms));
        EXPECT_GT(ms, 86000u);
        const std::u16string shown = MissionLinkText(FrameGetChild(line, MISSION_LINE_CHILD_CLOCK));
        bool near = false;
        for (uint32_t s = ms / 1000; s <= ms / 1000 + 1; ++s)
            near = near || shown == ConstTimeFormatClockSecs(s);
        EXPECT_TRUE(near);
        const HFrame blue = FrameGetChild(FrameGetChild(Status(), MISSION_STATUS_CHILD_SCORE), 1);
        EXPECT_EQ(MissionLinkLiteral(u"6"), MissionLinkText(FrameGetChild(blue, SCORE_BOX_CHILD_TEXT_2)));
        const HFrame summary = FrameGetChild(m_host, GM_VIEW_CHILD_SCORE);
        ASSERT_TRUE(summary);
        EXPECT_EQ(MissionLinkLiteral(u"Red 3"), MissionLinkText(FrameGetChild(summary, 0)));
        EXPECT_EQ(MissionLinkLiteral(u"Blue 6"), MissionLinkText(FrameGetChild(summary, 1)));
        EXPECT_TRUE(FrameGetRelative(FrameGetChild(m_host, 108), 1, 0)) << "the notification is queued";
    });

    // The bar and a box go, the clock stops, the mission's rewards arrive.
    ASSERT_TRUE(Next());
    m_env.Run([&] {
        EXPECT_FALSE(FrameGetChild(Status(), MISSION_STATUS_CHILD_CLOCK));
        EXPECT_FALSE(FrameGetChild(FrameGetChild(Status(), MISSION_STATUS_CHILD_SCORE), 0));
        const HFrame overlay = FrameGetChild(m_host, 8);
        ASSERT_TRUE(overlay) << "the completion overlay";
        EXPECT_TRUE(FrameGetChild(overlay, 0)) << "the mission's notes";
        EXPECT_TRUE(FrameGetChild(overlay, 1)) << "the quest's rewards";
    });
    Frames(0.5f);
    m_env.Run([&] { EXPECT_FALSE(FrameGetChild(Bars(), 1)) << "faded out in 0.4 s"; });
    Frames(9.0f, 0.25f);
    m_env.Run([&] { EXPECT_FALSE(FrameGetChild(m_host, 8)) << "the overlay ends after its boxes"; });

    // On the spring map the new bar glides towards its value.
    ASSERT_TRUE(Next());
    Frames(0.2f);
    m_env.Run([&] {
        EXPECT_EQ(MISSION_PROGRESS_SPRING_MAP, MissionCliGetMapId());
        const HFrame entry = FrameGetChild(Bars(), 2);
        ASSERT_TRUE(entry);
        uint32_t position = 0;
        FrameSendMsg(FrameGetChild(FrameGetChild(entry, 0), 0), 86, nullptr, &position);
        EXPECT_GT(position, 0u);
        EXPECT_LT(position, 2048u);
    });
    EXPECT_EQ(4u, m_steps);
    // Every line of the scene was one the clients took.
    for (const Testing::LogLine& line : m_log.Lines())
        EXPECT_EQ(std::string::npos, line.text.find("rejected")) << line.text;
}

}  // namespace gmviewmissionlinktest
