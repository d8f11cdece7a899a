// The game view in the local server's outpost over real sockets on 127.0.0.1, fed by the server:
// a seeded soak of what the server says while monsters come and go (speech, agent texts, dialogue
// lines, notices, chat notices, hints) with the player's selection moving among them, after which
// the view stands and no removed agent keeps an overlay; and the mobile layout's stick and action
// cluster, whose walking, targeting and clicking reach the server.
#include "Base/Rtl/Time.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace gmviewsoaklinktest {
namespace {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;
using GmOutpostTesting::HERO_X;
using GmOutpostTesting::HERO_Y;
using GmOutpostTesting::WAIT_MS;

constexpr AgentId FIRST_MONSTER = 300;
constexpr uint32_t MONSTERS = 12;
constexpr uint32_t MONSTER_CLASS = 1;

class GmViewSoakLinkTest : public COutpostLinkTest {
protected:
    // The server's configuration values outlive the mission client's reset, as they do a session,
    // and the view keeps the mobile layout's flag for what is asked between maps: the mobile layout
    // one case turns on is off again for the next.
    void CleanUp() override {
        MissionCliSetConfigValue("MobileHUD", 0);
        GmViewSetFeatureFlag(0);
        COutpostLinkTest::CleanUp();
    }
    // Hero arrived and the server's session program has run to its end; the monsters' class line
    // is known.
    void Arrive() {
        ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO; }));
        ASSERT_TRUE(Until([&] { return m_script.Finished() > 0; }));
        m_session->Send({86, MONSTER_CLASS, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"\x0108")});
        ASSERT_TRUE(Sync());
    }
    void AddMonster(AgentId id, float dx, float dy) {
        std::vector<uintptr_t> add;
        for (uint32_t word : Testing::AgentAddRecord(id, CHAR_CLASS_MONSTER_BASE | MONSTER_CLASS,
                                                     VH_AGENTDEF_CHAR, HERO_X + dx, HERO_Y + dy, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
    }
    // The view's overlays of an agent: floating texts, speech and name tag.
    size_t Overlays(AgentId agent) {
        size_t n = 0;
        m_env.Run([&] {
            for (HFrame child = FrameGetRelative(m_view, 1, 0); child;
                 child = FrameGetRelative(m_view, 5, child)) {
                const uint32_t code = FrameGetChildCode(child);
                n += code == 0x1000000 + agent || code == 0x2000000 + agent || code == 0x3000000 + agent;
            }
        });
        return n;
    }
    bool ViewStands() {
        bool valid = false;
        m_env.Run([&] { valid = FrameIsValid(m_view); });
        return valid;
    }
};

// What the server says, as the view hears it through the clients.
constexpr uint32_t kHeardKinds[] = {UI_MSG_AGENT_TEXT,          UI_MSG_COMM_AGENT,  UI_MSG_AGENT_NOTICE,
                                    UI_MSG_SERVER_NOTICE,       UI_MSG_CHAT_NOTICE, UI_MSG_HINT,
                                    UI_MSG_AGENT_VIEW_DESTROYED};

TEST_F(GmViewSoakLinkTest, ASeededSoakFromTheServerLeavesTheViewStandingAndNoOverlayForARemovedAgent) {
    ASSERT_NO_FATAL_FAILURE(Arrive());
    // The interface's wiring as the program sets it: the view makes its overlays through the agent
    // texts.
    struct InterfaceWiring {
        explicit InterfaceWiring(GcTesting::GcTestEnv& env) : env(env) {
            env.Run([] { MainWireInterface(); });
        }
        ~InterfaceWiring() {
            env.Run([] { MainUnwireInterface(); });
        }
        GcTesting::GcTestEnv& env;
    } wiring(m_env);
    // The frames update the view and the agents; drawing a selected agent's bar needs a device.
    CreateView();
    m_env.Run([&] {
        for (uint32_t kind : kHeardKinds)
            m_sink->Listen(kind);
    });
    // The server's texts: a coded line and a coded name, or a plain name as some servers send.
    std::u16string text, name;
    m_env.Run([&] {
        text = TextEncodeId(731);
        name = TextEncodeId(732);
    });
    const uintptr_t coded = uintptr_t(text.c_str());

    uint32_t seed = 167;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::set<AgentId> present;
    uint32_t removedWithOverlays = 0;
    for (uint32_t step = 0; step < 600; ++step) {
        const AgentId agent = FIRST_MONSTER + next() % MONSTERS;
        const uint32_t kind = next() % 4;
        const uintptr_t sender = kind & 2 ? uintptr_t(name.c_str()) : uintptr_t(u"Monster");
        switch (next() % 11) {
            case 0:
            case 1:
                if (present.insert(agent).second)
                    AddMonster(agent, 60.0f + float(next() % 200), float(next() % 200) - 100.0f);
                break;
            case 2: {
                if (!present.erase(agent))
                    break;
                ASSERT_TRUE(Sync()) << "step " << step;
                removedWithOverlays += Overlays(agent) != 0;
                m_session->Send({33, agent});
                ASSERT_TRUE(Sync()) << "step " << step;
                ASSERT_EQ(0u, Overlays(agent)) << "step " << step;
                break;
            }
            case 3:
                m_session->Send({165, agent, coded});
                break;
            case 4:
                m_session->Send({95, agent, kind == 0 ? 1u : kind == 1 ? 11u : kind, sender});
                break;
            case 5:
                m_session->Send({158, agent, sender, kind & 1, coded});
                break;
            case 6:
                m_session->Send({51, coded});
                break;
            case 7:
                m_session->Send({61, sender, coded, kind, 0xFFFFFFFFu});
                break;
            case 8:
                m_session->Send(
                    {122, 100 + kind, coded, uintptr_t(u""), uintptr_t(u""), 1 + kind, 0, 0, 0, 0});
                break;
            case 9:
                // The player's selection moves: the name tag of the selected agent shows. A player
                // picks only an agent his view shows: one the server has just added may still be
                // on its way over the socket (the soak pumps the client only now and then).
                m_env.Run(
                    [&] { AvSelectSetManualTarget(present.count(agent) && AvValidate(agent) ? agent : 0); });
                break;
            case 10:
                ASSERT_TRUE(Run(32)) << "step " << step;
                break;
        }
        ASSERT_TRUE(ViewStands()) << "step " << step;
    }
    ASSERT_TRUE(Sync());
    ASSERT_TRUE(Run(100));
    EXPECT_TRUE(ViewStands());
    EXPECT_GT(removedWithOverlays, 0u) << "some agent left while it had an overlay";
    for (uint32_t kind : kHeardKinds)
        EXPECT_GT(Heard(kind), 0u) << std::hex << kind;
    // Every agent still there goes too, and takes its overlays along.
    for (AgentId agent : present)
        m_session->Send({33, agent});
    ASSERT_TRUE(Sync());
    for (AgentId agent : present)
        EXPECT_EQ(0u, Overlays(agent)) << agent;
}

// The mobile layout's stick walks Hero (the walk reaches the server) until it is let go, which
// stops him where he stands; the action cluster's key button targets the nearest monster and its
// weapon button acts on the target.
TEST_F(GmViewSoakLinkTest, TheStickAndTheActionClusterReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(Arrive());
    constexpr AgentId FOE = FIRST_MONSTER;
    AddMonster(FOE, 80, 0);
    ASSERT_TRUE(Until([] { return AvValidate(FOE); }));
    m_env.Run([] { MissionCliSetConfigValue("MobileHUD", 1); });
    CreateView();
    m_renderFrames = true;
    HFrame stick = 0, cluster = 0;
    m_env.Run([&] {
        stick = FrameGetChild(m_view, 84);
        cluster = FrameGetChild(m_view, 93);
    });
    ASSERT_TRUE(stick && cluster);
    ASSERT_TRUE(Run(100));
    // The ids of the requests the server got since the last look, and the words of each.
    const auto take = [&] {
        EXPECT_TRUE(Sync());
        return GcTesting::TakeRequests(
            m_session, [](uint32_t id) { return id != 9 && id != 12; }, 512);
    };
    const auto ids = [](const std::vector<GcTesting::Words>& requests) {
        std::vector<uint32_t> out;
        for (const GcTesting::Words& w : requests)
            out.push_back(w.empty() ? 0 : w[0]);
        return out;
    };
    take();
    // The stick pushed: Hero walks in its direction (61) with the view's frames.
    m_env.Run([&] {
        const GmJoystickOutput forward = {0, 1, 0, 1};
        FrameNotify(stick, GM_JOYSTICK_NOTIFY_MOVE, const_cast<GmJoystickOutput*>(&forward), nullptr);
    });
    ASSERT_TRUE(Run(300));
    const std::vector<uint32_t> walked = ids(take());
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(61u, walked.front());
    // The stick gone: Hero stops where he stands, which the server hears (71), and walks no more.
    m_env.Run([&] { FrameNotify(stick, GM_JOYSTICK_NOTIFY_ACTIVE, nullptr, nullptr); });
    ASSERT_TRUE(Run(300));
    EXPECT_EQ((std::vector<uint32_t>{71}), ids(take()));
    ASSERT_TRUE(Run(300));
    EXPECT_EQ(std::vector<uint32_t>{}, ids(take()));

    // The selected agent's bar is drawn only on a device: the frames from here on only update.
    m_renderFrames = false;
    // The cluster's key button runs its key action: the nearest agent becomes the target, which
    // the server hears; its weapon button acts on that target.
    m_env.Run([&] { FrameNotify(cluster, 8, reinterpret_cast<void*>(uintptr_t(147)), nullptr); });
    ASSERT_TRUE(Run(100));
    AgentId target = 0;
    m_env.Run([&] { target = AvGetTarget(); });
    ASSERT_NE(0u, target);
    EXPECT_EQ((std::vector<GcTesting::Words>{{193, target, 0}}), take());
    m_env.Run([&] { FrameNotify(cluster, 7, nullptr, nullptr); });
    ASSERT_TRUE(Run(100));
    size_t acted = 0;
    for (const GcTesting::Words& w : take())
        acted += w.size() >= 2 && w[0] == 51 && w[1] == target;
    EXPECT_EQ(1u, acted) << "one action on the target";
}

}  // namespace
}  // namespace gmviewsoaklinktest
