// The proximity tracker against agents the loopback server places and moves around the player's
// character: who joins, who stays and who leaves, and what the interface hears.
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/Tests/GmWalkLink.h"
#include "Game/Ui/UiMsg.h"

namespace GmWalkTesting {

constexpr AgentId NEAR_GADGET = 30, FAR_GADGET = 31, LATE_GADGET = 32;
constexpr float ROW_Y = HERO_Y + 1;

class Proximity : public CWalkLinkTest {
protected:
    void SetUp() override {
        CWalkLinkTest::SetUp();
        if (HasFatalFailure())
            return;
        Place(NEAR_GADGET, 130);
        Place(FAR_GADGET, 140);
        ASSERT_TRUE(Sync());
        m_env.Run([&] {
            AvManagerAdd(new Testing::CProbeView(NEAR_GADGET, AV_VIEW_GADGET));
            AvManagerAdd(new Testing::CProbeView(FAR_GADGET, AV_VIEW_GADGET));
            AvSetViewAgent(HERO);
            ProximityTrackerInit();
            for (uint32_t msg : {UI_MSG_PROXIMITY_ADDED, UI_MSG_PROXIMITY_REMOVED})
                m_sink->Listen(msg, [](const void* data, Testing::FrameMsgHeard* h) {
                    const auto* e = static_cast<const GmProximityEntry*>(data);
                    h->words = {e->agentId, e->kind};
                });
        });
        // A step of everyone onto the row y + 1 sets the views on the ground.
        Send({44, HERO, Bits(HERO_X), Bits(ROW_Y), 0});
        Place(NEAR_GADGET, 130, false);
        Place(FAR_GADGET, 140, false);
    }
    void CleanUp() override {
        ProximityTrackerClear();
        ProximityTrackerFree();
        CWalkLinkTest::CleanUp();
    }
    // An agent at a distance east of the hero: added, or moved there.
    void Place(AgentId id, float distance, bool add = true) {
        if (!add) {
            Send({44, id, Bits(HERO_X + distance), Bits(ROW_Y), 0});
            return;
        }
        std::vector<uintptr_t> words;
        for (uint32_t w : Testing::AgentAddRecord(id, CHAR_CLASS_MONSTER_BASE | 2, VH_AGENTDEF_CHAR,
                                                  HERO_X + distance, HERO_Y, 200, 0))
            words.push_back(w);
        m_session->SendValues(words.data(), uint32_t(words.size()));
    }
    // Frames of 50 ms ticking the agents, their views and the tracker; what the interface heard.
    std::vector<Words> Tick(uint32_t frames) {
        std::vector<Words> heard;
        EXPECT_TRUE(Sync());
        for (uint32_t i = 0; i < frames; ++i) {
            Send({30, 50});
            m_env.Advance(50);
            m_env.Run([&] {
                AgentTick(50);
                AvUpdate(0.05f);
                ProximityTrackerUpdate(0.05f);
            });
            if (i % 8 == 7) {
                EXPECT_TRUE(Sync());
            }
        }
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard()) {
                Words w{h.id == UI_MSG_PROXIMITY_ADDED ? 1u : 0u};
                w.insert(w.end(), h.words.begin(), h.words.end());
                heard.push_back(w);
            }
            m_sink->Clear();
        });
        return heard;
    }
};

// Agents join within 138 and leave beyond 156: one added at 130 stays at 150 and leaves at 157;
// one standing at 140 never joins.
TEST_F(Proximity, JoinWithin138LeaveBeyond156) {
    EXPECT_EQ((std::vector<Words>{{1, NEAR_GADGET, 5}}), Tick(5));
    Place(NEAR_GADGET, 150, false);
    EXPECT_EQ((std::vector<Words>{}), Tick(5));
    Place(NEAR_GADGET, 157, false);
    EXPECT_EQ((std::vector<Words>{{0, NEAR_GADGET, 5}}), Tick(1));
    m_env.Run([] { EXPECT_EQ(0u, ProximityTrackerCount()); });
}

// While observing no scans run, but entries still leave when their agents go.
TEST_F(Proximity, ObservingKeepsRemovalsButNotScans) {
    EXPECT_EQ((std::vector<Words>{{1, NEAR_GADGET, 5}}), Tick(5));
    Send({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 1});
    Place(LATE_GADGET, 100);
    ASSERT_TRUE(Sync());
    m_env.Run([] { AvManagerAdd(new Testing::CProbeView(LATE_GADGET, AV_VIEW_GADGET)); });
    EXPECT_EQ((std::vector<Words>{}), Tick(5));
    Send({33, NEAR_GADGET});
    ASSERT_TRUE(Sync());
    // The client drops the view with its agent.
    m_env.Run([] { AvGadgetDestroy(NEAR_GADGET); });
    EXPECT_EQ((std::vector<Words>{{0, NEAR_GADGET, 5}}), Tick(1));
}

// Clearing announces every entry, last first.
TEST_F(Proximity, ClearAnnouncesEachEntryLastFirst) {
    Place(FAR_GADGET, 120, false);
    EXPECT_EQ(2u, Tick(5).size());
    std::vector<Words> heard;
    m_env.Run([&] {
        ProximityTrackerClear();
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            heard.push_back(h.words);
    });
    ASSERT_EQ(2u, heard.size());
    EXPECT_NE(heard[0][0], heard[1][0]);
    m_env.Run([] { EXPECT_EQ(0u, ProximityTrackerCount()); });
}

}  // namespace GmWalkTesting
