// A cut scene holds the pointer: the game view in the local server's outpost over real sockets on
// 127.0.0.1, the storyteller talked to, his scene playing. A click on another person's floating
// words (his speech, his name), which the view hears as that person clicked, reaches no one while
// the scene plays; once the scene is skipped the same click talks to him.
#include "Game/Cinematic/Cinematic.h"
#include "Game/Ui/Game/GmCinematicEffects.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"

#include <gtest/gtest.h>

namespace gmcinematicclicklinktest {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;

constexpr AgentId STORYTELLER = 33;
constexpr AgentId CRAFTER = 44;
constexpr uint32_t KEY_INTERACT = 128;

class CinematicClickLinkTest : public COutpostLinkTest {
protected:
    // The talks (57) the server got since the last call: the agents talked to.
    std::vector<uint32_t> Talks() {
        std::vector<uint32_t> agents;
        for (const GcTesting::Words& words : GcTesting::TakeRequests(
                 m_session, [](uint32_t id) { return id == 57; }, 57))
            agents.push_back(words.size() > 1 ? words[1] : 0);
        return agents;
    }
    // The view hears a person clicked as the pointer's click on his floating words tells it.
    void ClickPerson(AgentId agent) {
        m_env.Run([&] {
            UiMsgGameSelect select{FLAG_DUE_TO_CLICK, agent};
            FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &select, nullptr);
        });
    }
};

TEST_F(CinematicClickLinkTest, ClicksOnPeopleDuringACutSceneReachNoOne) {
    ASSERT_TRUE(Until([] {
        return CharCliAgentGetControlled() == HERO && AgentIsValid(STORYTELLER) && AgentIsValid(CRAFTER);
    }));
    ASSERT_TRUE(Until([&] { return m_script.Finished() > 0; }));
    CreateView();
    ASSERT_TRUE(Run(100));
    ASSERT_TRUE(Sync());
    Talks();
    // The storyteller, targeted and talked to with the interact key, plays his scene.
    m_env.Run([&] {
        UiMsgGameSelect select{FLAG_NO_INTERACT, STORYTELLER};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &select, nullptr);
    });
    Key(KEY_INTERACT, true);
    Key(KEY_INTERACT, false);
    GcTesting::Words talk;
    ASSERT_TRUE(Await(57, &talk));
    EXPECT_EQ(STORYTELLER, talk[1]);
    ASSERT_TRUE(Run(0, [] { return CinematicCliIsPlaying(); })) << "the storyteller's scene plays";
    AgentId target = 0;
    m_env.Run([&] { target = AvGetTarget(); });

    // During the scene: the crafter clicked, once and twice, is neither targeted nor talked to.
    ClickPerson(CRAFTER);
    m_env.Run([&] {
        UiMsgGameSelect twice{FLAG_DUE_TO_CLICK | FLAG_DBL_CLICK, CRAFTER};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &twice, nullptr);
    });
    ASSERT_TRUE(Run(100));
    ASSERT_TRUE(Sync());
    EXPECT_EQ(std::vector<uint32_t>{}, Talks()) << "no one is talked to while the scene plays";
    m_env.Run([&] {
        EXPECT_TRUE(CinematicCliIsPlaying());
        EXPECT_EQ(target, AvGetTarget()) << "the target stays";
    });

    // Skipped, the scene ends; then the same click talks to the crafter.
    m_env.Run([&] {
        const HFrame layer = FrameGetChild(m_view, GM_VIEW_CHILD_CINEMATIC);
        const HFrame skip = layer ? FrameGetChild(layer, GMCINE_CHILD_SKIP) : 0;
        ASSERT_TRUE(skip);
        FrameNotify(skip, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    });
    ASSERT_TRUE(Await(99)) << "the skip is asked of the server";
    // The game camera steps a playing scene each frame it draws; here the frames step it.
    ASSERT_TRUE(Run(0, [] {
        float eye[3], at[3], fov = 0;
        uint32_t flags = 0;
        CinematicCliUpdate(float(GmOutpostTesting::FRAME_MS) / 1000.0f, eye, at, &fov, &flags);
        return !CinematicCliIsPlaying();
    })) << "the scene ends";
    ClickPerson(CRAFTER);
    ASSERT_TRUE(Await(57, &talk)) << "after the scene the click talks to the crafter";
    EXPECT_EQ(CRAFTER, talk[1]);
}

}  // namespace gmcinematicclicklinktest
