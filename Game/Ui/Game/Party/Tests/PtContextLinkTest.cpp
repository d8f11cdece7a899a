// The party's question about the current target, in the local server's outpost over real sockets:
// the target key action reaches the party window through the game view, the window asks its
// question in the party context menu the game view opens (the henchman or player named), Accept
// sends the party request the question names and
// Cancel closes the menu without one.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ptcontextlinktest {
namespace {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;

// The outpost's henchman Devan and the player Ally, whom the script places near Hero.
constexpr AgentId HENCHMAN = 80;
constexpr AgentId ALLY = 60;
constexpr uint32_t ALLY_PLAYER = 11;
constexpr uint32_t KEY_PARTY_TARGET_ACTION = 309;
constexpr uint32_t CONTEXT_MENU = GM_VIEW_CHILD_DIALOG_FIRST + GM_PARTY_CONTEXT_DIALOG;

class PtContextLinkTest : public COutpostLinkTest {
protected:
    void CleanUp() override {
        COutpostLinkTest::CleanUp();
        PtApiUnregister();
    }
    // Hero in the outpost, leading his party of one, with the party window in the game view.
    void Arrive() {
        m_env.Run([] { PtApiRegister(); });
        ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && PartyCliIsLeaderFlag(); }));
        CreateView();
        ASSERT_TRUE(Run(0, [&] { return FrameGetChild(m_view, GmViewDetail::CHILD_PARTY) != 0; }));
    }
    // The target key action with `target` targeted: the menu's question as a person reads it once
    // its words have come (empty when no menu opened).
    std::u16string Ask(AgentId target) {
        m_env.Run([&] { AvSetTarget(target); });
        Key(KEY_PARTY_TARGET_ACTION, true);
        Key(KEY_PARTY_TARGET_ACTION, false);
        std::u16string question;
        Run(0, [&] {
            const HFrame menu = FrameGetChild(m_view, CONTEXT_MENU);
            if (!menu)
                return false;
            TArray<char16_t> header;
            CtlTextMlGetDecodedText(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_HEADER), &header);
            question = Text(header);
            return !question.empty();
        });
        return question;
    }
    static std::u16string Text(const TArray<char16_t>& text) {
        return text.Count() && text.Ptr()[0] ? std::u16string(text.Ptr()) : std::u16string();
    }
    // Clicks the menu's button of the code; true once the menu is gone.
    bool Answer(uint32_t button) {
        m_env.Run([&] { Click(FrameGetChild(FrameGetChild(m_view, CONTEXT_MENU), button)); });
        return Run(0, [&] { return !FrameGetChild(m_view, CONTEXT_MENU); });
    }
};

TEST_F(PtContextLinkTest, TheTargetActionAsksAboutTheTargetAndEachAnswerDoesWhatItSays) {
    ASSERT_NO_FATAL_FAILURE(Arrive());
    const std::u16string devan = u"Devan";

    SCOPED_TRACE("a henchman not in the party: asked to add him, Cancel sends nothing");
    EXPECT_EQ(u"Add " + devan + u" to the party?", Ask(HENCHMAN));
    ASSERT_TRUE(Answer(GM_PARTY_CONTEXT_CHILD_CANCEL)) << "Cancel closes the menu";
    ASSERT_TRUE(Sync());
    EXPECT_FALSE(Logged("game: received 159")) << "nothing asked of the server";

    SCOPED_TRACE("the same question accepted: the henchman is invited and joins");
    ASSERT_EQ(u"Add " + devan + u" to the party?", Ask(HENCHMAN));
    ASSERT_TRUE(Answer(GM_PARTY_CONTEXT_CHILD_ACCEPT)) << "the answer closes the menu";
    GcTesting::Words request;
    ASSERT_TRUE(Await(159, &request));
    EXPECT_EQ((GcTesting::Words{159, HENCHMAN}), request);
    ASSERT_TRUE(Until([&] {
        uint32_t index = 0;
        return PartyCliFindHenchman(0, HENCHMAN, &index);
    }));

    SCOPED_TRACE("a henchman of the party: asked to dismiss him, Accept removes him");
    EXPECT_EQ(u"Dismiss " + devan + u"?", Ask(HENCHMAN));
    ASSERT_TRUE(Answer(GM_PARTY_CONTEXT_CHILD_ACCEPT));
    ASSERT_TRUE(Await(168, &request));
    EXPECT_EQ((GcTesting::Words{168, HENCHMAN}), request);

    SCOPED_TRACE("a player not in the party: asked to invite him by his name, Accept invites his player");
    EXPECT_EQ(u"Invite Ally to the party?", Ask(ALLY));
    ASSERT_TRUE(Answer(GM_PARTY_CONTEXT_CHILD_ACCEPT));
    ASSERT_TRUE(Await(160, &request));
    EXPECT_EQ((GcTesting::Words{160, ALLY_PLAYER}), request);
}

}  // namespace
}  // namespace ptcontextlinktest
