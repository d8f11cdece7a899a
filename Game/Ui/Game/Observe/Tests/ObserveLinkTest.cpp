// The observer game selection window against a game server on 127.0.0.1 over real sockets: the
// server's matches reach the window through the real mission client, and automatic observing asks
// the server to watch one of them.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Observe/Observe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace observelinktest {

using Words = std::vector<uint32_t>;

class ObserveLinkTest : public GcTesting::CGameLinkTest {
protected:
    ObserveLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        m_prefs.Start();
        ObserveGetRotation().Clear();
        CharTesting::ServeCharacterGame(m_peer);
        StartLink({});
        // The client answers the server's frame time once its half of the link is up.
        ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    }
    void CleanUp() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        MissionCliReset();
    }
    void TearDown() override {
        CGameLinkTest::TearDown();
        ObserveGetRotation().Clear();
        m_prefs.Stop();
    }
    // The requests of the observer list the server got since the last call.
    std::vector<Words> Requests() {
        EXPECT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
        return GcTesting::TakeRequests(
            m_session, [](uint32_t id) { return id == 142 || id == 143; }, 143);
    }
    void Game(uint32_t key, uint32_t age, uint32_t type, uint32_t term) {
        m_session->Send({413, key, 100, age, type, term, 0, 2,                        //
                         0,   1,   0,   0,   0,    0,    0, 0, 0, uintptr_t(u"Red"),  //
                         0,   2,   0,   0,   0,    0,    0, 0, 0, uintptr_t(u"Blue")});
    }
    uint32_t Categories() {
        uint32_t count = 0;
        m_env.Run([&] {
            const HFrame list = CtlViewGetPage(
                FrameGetChild(FrameGetChild(m_window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CATEGORIES));
            for (HFrame c = FrameGetRelative(list, 1, 0); c; c = FrameGetRelative(list, 5, c))
                ++count;
        });
        return count;
    }

    PrefTesting::PrefScope m_prefs;
    HFrame m_window = 0;
};

TEST_F(ObserveLinkTest, ObserverAutoPicksAMatch) {
    m_env.Run([&] {
        m_window = FrameCreate(0, 0, 26, ObserveSelectProc, nullptr, u"ObserveSelect");
        FrameSetRect(m_window, {0, 0}, {400, 600});
    });
    ASSERT_TRUE(GcTesting::AwaitMessage(m_env, m_queue, m_session, 143));
    // Four matches in three categories: 7 (type 1) twice, 1 (type 9), 10 (type 0, term 0).
    Game(101, 5, 1, 0);
    Game(102, 3, 1, 0);
    Game(103, 9, 9, 0);
    Game(104, 1, 0, 0);
    m_session->Send({414});
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(3u, Categories());
    // Category 7 is collapsed: its matches leave automatic observing.
    m_env.Run([&] {
        const HFrame list = CtlViewGetPage(
            FrameGetChild(FrameGetChild(m_window, OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CATEGORIES));
        const HFrame category = CtlFrameListGetItemFrameId(list, 7);
        ASSERT_TRUE(category);
        FrameNotify(FrameGetChild(category, OB_CATEGORY_CHILD_HEADER), 7, nullptr, nullptr);
        const TArray<uint32_t>& excluded = ObserveGetRotation().excluded;
        EXPECT_EQ((Words{101, 102}), Words(excluded.begin(), excluded.end()));
        CtlBtnClick(FrameGetChild(FrameGetChild(m_window, OB_SELECT_CHILD_AUTO), OB_AUTO_CHILD_CHECK));
    });
    // Fifteen seconds on the countdown (the frame updates' time): the window asks to watch an open
    // match.
    for (int second = 0; second < 15; ++second) {
        m_env.Advance(100);
        m_env.Run([&] {
            FrameUpdateMsg update = {1.0f, 1.0f};
            FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
        });
    }
    Testing::MsgPeerMessage observe;
    ASSERT_TRUE(GcTesting::AwaitMessage(m_env, m_queue, m_session, 142, &observe));
    ASSERT_EQ(8u, observe.record.size());
    uint32_t key = 0;
    std::memcpy(&key, observe.record.data() + 4, 4);
    EXPECT_TRUE(key == 103 || key == 104) << key;
    EXPECT_TRUE(Requests().empty());
    // A list request within 15 s of the last answers from the client's cache.
    m_env.Run([] { MissionCliRequestObserveList(); });
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(3u, Categories());
}

}  // namespace observelinktest
