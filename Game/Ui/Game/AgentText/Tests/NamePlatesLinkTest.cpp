// Name plates over agents that a game server on 127.0.0.1 walks through each other: after every
// update the plates never overlap and only ever move up from their own anchors, the lowest staying
// on its own; a number over one of them rises and is gone after 1.25 s.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Game/Char/CharCli.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/Game/Tests/GmWalkLink.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using GmWalkTesting::HERO_X;
using GmWalkTesting::HERO_Y;

// Walks two named agents through each other and checks their plates, then the life of one floating
// number. SetUp gives the agent text its own view frame and view size, and the test sends the
// server's records, adds a probe view and a plate per walker, and lets 260 frames pass. After
// every AgentTextUpdate it compares each visible plate's rectangle with the place its anchor alone
// would give it. The number is then stepped by render messages sent straight to its frame until
// that frame is no longer valid.
constexpr AgentId WALKER_A = 20, WALKER_B = 21;
constexpr float VIEW_W = 800, VIEW_H = 600;

class NamePlatesLinkTest : public GmWalkTesting::CWalkLinkTest {
protected:
    void SetUp() override {
        CWalkLinkTest::SetUp();
        if (HasFatalFailure())
            return;
        m_env.Run([&] {
            m_prefs.Start();
            AtAgentSource source = AtGetAgentSource();
            // Only the view size is replaced; the rest of the source stays as it was. It has to
            // match the rectangle given to m_view below.
            source.viewSize = [](float out[2]) {
                out[0] = VIEW_W;
                out[1] = VIEW_H;
            };
            AtSetAgentSource(&source);
            m_view = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
            FrameSetRect(m_view, {0, 0}, {VIEW_W, VIEW_H});
            FrameLayoutRun();
            AgentTextInit();
        });
    }
    void CleanUp() override {
        // m_view is still 0 when SetUp returned early on a failure, and then there is nothing here
        // to undo. Otherwise the view frame goes first, while the agent text that its children
        // belong to is still set up.
        if (m_view) {
            FrameDestroy(m_view);
            AgentTextDestroy();
            AtSetAgentSource(nullptr);
            m_prefs.Stop();
        }
        CWalkLinkTest::CleanUp();
    }
    // Records hold 32-bit words while SendValues takes pointer-sized ones, so each record is
    // widened into its own array before it is sent.
    void SendRecords(const std::vector<std::vector<uint32_t>>& records) {
        for (const auto& r : records) {
            std::vector<uintptr_t> words(r.begin(), r.end());
            m_session->SendValues(words.data(), uint32_t(words.size()));
        }
    }

    HFrame m_view = 0;
    PrefTesting::PrefScope m_prefs;
};

TEST_F(NamePlatesLinkTest, NamePlatesFollowAgents) {
    // Two walkers cross in front of the camera, on legs that pass through each other.
    Testing::AgentScript script;
    script.Add(0, WALKER_A, HERO_X - 300, HERO_Y + 700, 200, CHAR_CLASS_MONSTER_BASE + 1);
    script.Add(0, WALKER_B, HERO_X + 300, HERO_Y + 700, 200, CHAR_CLASS_MONSTER_BASE + 1);
    script.Move(10, WALKER_A, HERO_X + 300, HERO_Y + 700);
    script.Move(10, WALKER_B, HERO_X - 300, HERO_Y + 700);
    // The walkers and their names go out before the moves, which are sent after the Sync, because
    // the plates below need both names to be present.
    SendRecords(script.Due(0, 0));
    Send({155, WALKER_A, uintptr_t(u"Walker A")});
    Send({155, WALKER_B, uintptr_t(u"Walker B")});
    ASSERT_TRUE(Sync());
    SendRecords(script.Due(0, 10));
    std::vector<AgentText::CAtBase*> plates;
    m_env.Run([&] {
        for (AgentId agent : {WALKER_A, WALKER_B}) {
            AvManagerAdd(new Testing::CProbeView(agent, AV_VIEW_CHAR));
            AgentNameRec rec = {};
            rec.agent = agent;
            rec.background = 1;
            rec.name = CharCliAgentGetName(agent);
            ASSERT_TRUE(rec.name && *rec.name);
            const HFrame plate = AgentTextCreateName(m_view, rec);
            plates.push_back(static_cast<AgentText::CAtBase*>(FrameGetClassInstance(plate, AtNameProc)));
        }
        ViewAlong(0, 1);
    });
    uint32_t shown = 0, pushed = 0;
    for (uint32_t frame = 0; frame < 260; ++frame) {
        Frames(1);
        m_env.Run([&] {
            ViewAlong(0, 1);
            AgentTextUpdate();
            std::vector<AgentText::CAtBase*> visible;
            for (AgentText::CAtBase* p : plates) {
                if (p->m_flags & AT_FLAG_HIDDEN)
                    continue;
                // Y grows upwards here, so y0 is the lower edge. With an anchor at 300, no offset
                // and a plate 20 high, the own place starts at 290; a plate found at 305 was
                // pushed up by 15 and is counted, while one at 280 fails the check.
                visible.push_back(p);
                // Where the plate would sit on its own: centred on its anchor.
                const float ownY0 = p->m_offset.y + p->m_anchor.y - (p->m_rect.y1 - p->m_rect.y0) / 2;
                EXPECT_GE(p->m_rect.y0, ownY0 - 1e-3f) << "frame " << frame;
                if (p->m_rect.y0 > ownY0 + 1e-3f)
                    ++pushed;
            }
            // A hidden plate's rectangle is not compared, so a frame counts towards shown only
            // when both plates are visible.
            if (visible.size() == 2) {
                ++shown;
                EXPECT_FALSE(AgentText::AtRectsOverlap(visible[0]->m_rect, visible[1]->m_rect))
                    << "frame " << frame;
                // The lower one stays on its own anchor.
                AgentText::CAtBase* low =
                    visible[0]->m_rect.y0 < visible[1]->m_rect.y0 ? visible[0] : visible[1];
                const float ownY0 = low->m_anchor.y - (low->m_rect.y1 - low->m_rect.y0) / 2;
                EXPECT_NEAR(ownY0, low->m_rect.y0, 1e-3f) << "frame " << frame;
            }
        });
    }
    // These two counts keep the loop from passing with nothing tested: both plates must have been
    // visible in at least 201 of the 260 frames, and at least one push must have happened.
    EXPECT_GT(shown, 200u);
    EXPECT_GT(pushed, 0u);  // they met on the way

    // A damage number over a walker rises and is gone after 1.25 s.
    HFrame number = 0;
    float startY = 0;
    m_env.Run([&] {
        AgentFloatRec rec = {};
        rec.agent = WALKER_A;
        rec.value = -25;
        number = AgentTextCreateFloat(m_view, AtModelNumberProc, rec);
        startY =
            static_cast<AgentText::CAtBase*>(FrameGetClassInstance(number, AtModelNumberProc))->m_offset.y;
    });
    float lastY = startY;
    bool gone = false;
    // ms is the time already rendered before the pass, 50 ms for each step. The 25th step, at ms
    // 1200, completes 1.25 s, so the number may still be found at 1250 but not at 1300, the last
    // pass.
    for (uint32_t ms = 0; ms <= 1300 && !gone; ms += 50) {
        m_env.Run([&] {
            // Validity is tested before the instance is read, since the number's frame destroys
            // itself during an earlier render step.
            if (!FrameIsValid(number)) {
                gone = true;
                return;
            }
            const float y = static_cast<AgentText::CAtBase*>(FrameGetClassInstance(number, AtModelNumberProc))
                                ->m_offset.y;
            // Standing still between two steps is allowed, sinking is not; the strict rise is
            // checked once, after the loop.
            EXPECT_GE(y, lastY);
            lastY = y;
            FrameRenderMsg render = {0.05f, 0.05f, 1};
            FrameSendInternal(Frame::FromId(number), FRAME_MSG_RENDER, &render, nullptr);
        });
        if (!gone) {
            EXPECT_LE(ms, 1250u);
        }
    }
    EXPECT_TRUE(gone);
    EXPECT_GT(lastY, startY);
}

}  // namespace
