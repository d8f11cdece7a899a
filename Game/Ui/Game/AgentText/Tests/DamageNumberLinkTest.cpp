// A damage number from the local server over real sockets on 127.0.0.1: Hero's party enters the
// outpost's mission map, where attacks go out; Hero attacks the sparring partner beside him and the
// server's answer (the swing, its hit and three quarters of the partner's 480 health taken as
// Hero's damage) reaches the character view, whose notice the game view turns into a floating number
// over the partner. The number rises and is gone after its 1.25 s.
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/AvView.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace damagenumberlinktest {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::FRAME_MS;
using GmOutpostTesting::HERO;
using GmOutpostTesting::HERO_X;
using GmOutpostTesting::HERO_Y;

constexpr AgentId PARTNER = 51;
constexpr float PARTNER_X = 520, PARTNER_Y = 440;

class DamageNumberLinkTest : public COutpostLinkTest {
protected:
    void SetUp() override {
        COutpostLinkTest::SetUp();
        if (HasFatalFailure())
            return;
        m_env.Run([&] {
            static const GmViewAgentTextOps kAgentTexts = {
                AgentTextInit,
                AgentTextUpdate,
                AgentTextDestroy,
                AgentTextOnViewMsg,
                [](HFrame view, uint32_t agent, uint32_t player, uint32_t kind, uint32_t colour) {
                    return AgentTextCreateParty(view, agent, AgentPartyRec{player, kind, colour});
                },
                nullptr,
                nullptr};
            GmViewSetAgentTextOps(&kAgentTexts);
            // The views' triggers and plays, as the program installs them: the swing's hit comes
            // on the view's clock.
            AvHooks hooks = AvGetHooks();
            AvTriggerSetHooks(&hooks);
            AvCharPlaySetViewHooks(&hooks);
            AvSetHooks(&hooks);
            IAgentView::AvCharHooks charHooks = IAgentView::AvCharGetHooks();
            AvCharPlaySetHooks(&charHooks);
            IAgentView::AvCharSetHooks(&charHooks);
            m_sink->Listen(UI_MSG_AGENT_FLOAT_VALUE, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* r = static_cast<const AvFloatValueRecord*>(data);
                heard->words = {r->agent, r->value, r->word8, r->word9};
            });
        });
    }
    void CleanUp() override {
        // The agents go while the character client still removes their views, so that no view is
        // left holding a swing when the view layer shuts down.
        AgentClear(1);
        COutpostLinkTest::CleanUp();
        GmViewSetAgentTextOps(nullptr);
    }
    // Frames until cond holds: each is updated, checked, then rendered as the frame loop renders,
    // to every frame registered for it (the floats step and place themselves).
    bool Frames(const std::function<bool()>& cond) {
        return Run(0, [&] {
            const bool done = cond();
            LookAtThePartner();
            FrameRenderMsg render = {FRAME_MS / 1000.0f, FRAME_MS / 1000.0f, 0};
            FrameBroadcastInternal(FRAME_MSG_RENDER, &render, nullptr);
            return done;
        });
    }
    // The camera 400 behind Hero and 300 above him looks over him at the partner (this link has
    // no camera controller to place it).
    static void LookAtThePartner() {
        const float dx = PARTNER_X - HERO_X, dy = PARTNER_Y - HERO_Y, d = std::hypot(dx, dy);
        const Vec3 eye{HERO_X - 400 * dx / d, HERO_Y - 400 * dy / d, -300};
        const Vec3 target{PARTNER_X, PARTNER_Y, 0};
        const Vec3 up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10000.0f, 1.25f, GR_PERSPECTIVE_VERTICAL);
    }
    AgentText::CAtBase* Number() const {
        const HFrame frame = FrameGetChild(m_view, AT_CHILD_FLOAT + PARTNER);
        return frame ? static_cast<AgentText::CAtBase*>(FrameGetClassInstance(frame, AtModelNumberProc))
                     : nullptr;
    }
};

TEST_F(DamageNumberLinkTest, HerosHitFloatsItsNumberOverThePartnerAndItGoes) {
    ASSERT_TRUE(Until([] {
        return CharCliAgentGetControlled() == HERO && AgentIsValid(PARTNER) &&
               CharCliAgentGetCharInfo(PARTNER) && PartyCliIsLeaderFlag();
    }));
    // Attacks go out on game maps only: the party enters the outpost's own mission map, in the same
    // session, where Hero and the partner stand as before.
    m_env.Run([] { PartyCliRequestMap(PARTY_MAP_NONE, 0, 0); });
    // The attack goes out only once Hero is controlled again on the new map: until then the client
    // drops it, and a loaded machine brings that message a while after the map's.
    ASSERT_TRUE(Until([] {
        return MissionCliGetMap() == MISSION_MAP_GAME && AgentIsValid(PARTNER) &&
               CharCliAgentGetControlled() == HERO;
    }));
    CreateView();
    // The view draws and the partner's view is seen before the attack.
    ASSERT_TRUE(Frames([] {
        const IAgentView::CAgent* partner = AvManagerFindChar(PARTNER);
        return partner && partner->Opacity() > 0;
    }));

    m_env.Run([] { CharCliAttackAgent(PARTNER, 0); });
    ASSERT_TRUE(Until([&] { return Logged("game: received 38"); }));
    AgentText::CAtBase* number = nullptr;
    ASSERT_TRUE(Frames([&] { return (number = Number()) != nullptr; })) << "the number over the partner";
    m_env.Run([&] {
        // The character view's notice is the number's record: the partner, Hero as the source and
        // the damage as the value.
        std::vector<uint32_t> notice;
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            if (h.id == UI_MSG_AGENT_FLOAT_VALUE)
                notice = h.words;
        ASSERT_EQ(4u, notice.size());
        EXPECT_EQ(PARTNER, notice[0]);
        EXPECT_EQ(HERO, notice[2]);
        EXPECT_EQ(-(5 + 20), int32_t(notice[3])) << "a swing deals 5 and its striker's level (Hero's 20)";
        EXPECT_EQ(PARTNER, number->m_agent);
        EXPECT_EQ(int32_t(notice[3]), number->m_value);
    });

    // It rises over the partner's anchor and is gone once its time has run.
    uint32_t startMs = 0;
    float startY = 0, topY = 0;
    m_env.Run([&] {
        startMs = AgentGetAsyncTime();
        startY = topY = Number()->m_offset.y;
    });
    bool shown = false;
    ASSERT_TRUE(Frames([&] {
        AgentText::CAtBase* now = Number();
        if (!now)
            return true;
        topY = std::max(topY, now->m_offset.y);
        shown = shown || !(now->m_flags & AT_FLAG_HIDDEN);
        return false;
    })) << "the number goes";
    uint32_t goneMs = 0;
    m_env.Run([&] { goneMs = AgentGetAsyncTime(); });
    EXPECT_TRUE(shown) << "the number was on the screen";
    EXPECT_GT(topY, startY) << "the number rose";
    EXPECT_GE(goneMs - startMs + 2 * FRAME_MS, 1250u);
}

}  // namespace damagenumberlinktest
