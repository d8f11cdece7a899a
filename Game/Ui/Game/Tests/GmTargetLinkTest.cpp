// The selection's target reports over real sockets: the character client sends message 193 to a
// game server on 127.0.0.1 whenever the effective or the secondary target changes.
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Ui/Game/Tests/GmWalkLink.h"

namespace {

using GmWalkTesting::Words;

class CTargetLinkTest : public GmWalkTesting::CWalkLinkTest {
protected:
    void SetUp() override {
        m_saved = AvGetHooks();
        AvHooks h = m_saved;
        AvSelectSetViewHooks(&h);
        AvPickSetViewHooks(&h);
        AvSetHooks(&h);
        CWalkLinkTest::SetUp();
    }
    void TearDown() override {
        CWalkLinkTest::TearDown();
        AvSetHooks(&m_saved);
    }
    // An agent the server adds beside the hero, with a view of it.
    void AddCharacter(AgentId id, float x, float y) {
        std::vector<uintptr_t> add;
        for (uint32_t word : Testing::AgentAddRecord(id, 0x20000000u | 7, VH_AGENTDEF_CHAR, x, y, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        ASSERT_TRUE(Sync());
        m_env.Run([&] { AvManagerAdd(new Testing::CProbeView(id, AV_VIEW_CHAR)); });
    }
    std::vector<Words> Reports() {
        EXPECT_TRUE(Sync());
        return GcTesting::TakeRequests(
            m_session, [](uint32_t id) { return id == 193; }, 255);
    }

private:
    AvHooks m_saved = {};
};

TEST_F(CTargetLinkTest, ManualOverAutoIsReportedWithTheSecondaryAndClearingTheManualReportsTheAuto) {
    AddCharacter(20, GmWalkTesting::HERO_X + 100, GmWalkTesting::HERO_Y);
    AddCharacter(21, GmWalkTesting::HERO_X + 200, GmWalkTesting::HERO_Y);
    Reports();
    m_env.Run([] { AvSelectSetTargets(20, 21); });
    EXPECT_EQ((std::vector<Words>{{193, 20, 21}}), Reports());
    m_env.Run([] { AvSelectSetTargets(20, 21); });  // unchanged: nothing goes out
    EXPECT_EQ(std::vector<Words>{}, Reports());
    m_env.Run([] { AvSelectSetManualTarget(0); });
    EXPECT_EQ((std::vector<Words>{{193, 21, 0}}), Reports());
    // The auto target changing under no manual target: the effective target changed.
    m_env.Run([] { AvSelectSetTargets(0, 20); });
    EXPECT_EQ((std::vector<Words>{{193, 20, 0}}), Reports());
}

}  // namespace
