// The outpost's party tools against a game server on 127.0.0.1 over real sockets: the formation
// panel's invites, invitations and buttons, the mission panel's requests on an outpost with a
// mission selection, and the party dialogs (kick vote, mission select, context menu) with what
// they send and report.
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ptformationtest {

// PLAYER is a player number and ME the agent that stands for him in the world; Character ties the
// two together in the agent record. PLAYER is also the code under which the roster's list finds
// his row. OTHER leads the party 8 that sends the invitations.
constexpr uint32_t PLAYER = 9;
constexpr uint32_t OTHER = 12;
constexpr AgentId ME = 10;
// The inviting party in the tests is 8, so the own party needs another number: the answers 158 and
// 455 name a party by nothing else.
constexpr uint32_t OWN_PARTY = 5;
constexpr uint32_t MISSION_OUTPOST = 80;  // type 0, flag 0x100000
constexpr uint32_t MINIMUM_MAP = 8;       // flag 0x100, at least eight in the party

using Words = std::vector<uint32_t>;

// Each entry is a notification's id and the words copied from its data. It is a global because
// NoteProc is a plain procedure with no test object at hand. SetUp empties it, and a test that
// counts the notes of one step empties it again just before that step.
std::vector<std::pair<uint32_t, Words>> s_ptFormationNotes;

// A parent that keeps its children's notifications (the first two words of their data).
uint32_t NoteProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // Ids below FRAME_NOTIFY_EX go to the default procedure and leave no note, so the counts
        // in the tests cover just the ids from FRAME_NOTIFY_EX upwards.
        if (n->notifyId < FRAME_NOTIFY_EX)
            return FrameDefProc(hdr, data, out);
        Words words;
        // A notification without data gives an empty word list. Data that is present is read as
        // two 32-bit words whatever its real type, so it must be at least eight bytes long, and
        // the words mean something only where the sender's data starts with two such numbers.
        if (n->data) {
            const auto* w = static_cast<const uint32_t*>(n->data);
            words = {w[0], w[1]};
        }
        s_ptFormationNotes.push_back({n->notifyId, words});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The answer the start menu gives for item 14. SetUp puts it back to true, so a test that switches
// it off does not affect the next one; such a test has to do so before it builds the panel.
bool s_ptFormationSearchItem;
bool SearchItemAvailable(uint32_t item) {
    return item == 14 && s_ptFormationSearchItem;
}

// The fixture for the tests that need a server. SetUp starts the link, then a test calls Character
// to fill the client's state through real messages, builds its frames with Make or Formation, and
// works on them inside m_env.Run. What the client sent is read with Got and Count, and what the
// frames told their parent is read from s_ptFormationNotes.
class PtFormationTest : public GcTesting::CGameLinkTest {
protected:
    PtFormationTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        s_ptFormationNotes.clear();
        s_ptFormationSearchItem = true;
        // The preferences start before the link and, in TearDown, stop after it, so they are there
        // for as long as the game code runs.
        m_prefs.Start();
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        // The peer needs the party's message tables as well as the character's: both are handed
        // over before the link starts, so that the party numbers used below can be packed and
        // unpacked.
        const MsgSendDef* send = PartyCliSendRows(&sendCount);
        const MsgRecvDef* recv = PartyCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            GmViewSetStartMenuAvailability(SearchItemAvailable);
            // Just the first content procedure is given, so the party window is built with the
            // formation panel. The tests of the mission panel create PtMissionProc directly with
            // Make instead.
            const PtContentProcs content = {PtFormationProc, nullptr};
            PtFrameSetContentProcs(&content);
        });
    }
    void CleanUp() override {
        // The frames go first, while the hooks and the party and character state they were built
        // on still stand. The list holds top-level frames, and one that is no longer valid is
        // skipped, as destroying it again would act on a dead handle.
        for (HFrame frame : m_frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        // Both hooks are global and would otherwise stay in place for whichever test runs next in
        // the same process.
        GmViewSetStartMenuAvailability(nullptr);
        PtFrameSetContentProcs(nullptr);
        PartyCliReset();
        AgentClear(1);
        CharCliContextReset();
    }
    void TearDown() override {
        CGameLinkTest::TearDown();
        m_prefs.Stop();
    }
    // Counts the messages the session still holds. A message that Got has taken is no longer among
    // them, so after one Got a count of 0 means that exactly one was sent. Call Sync first, or a
    // second message may still be on its way.
    uint32_t Count(uint32_t id) {
        uint32_t count = 0;
        for (const Testing::MsgPeerMessage& message : m_session->Messages())
            count += message.id == id;
        return count;
    }
    // The player's character in an outpost of the map, leading a party of one.
    void Character(uint32_t map, uint32_t kind = MISSION_MAP_OUTPOST) {
        // The messages go in the order the client needs them: the map, the player, his agent, and
        // then his party. A party is given by 466, its member by 459 and the closing 467, all with
        // the same party number; the tests describe the inviting party 8 with the same three.
        Send({409, PLAYER, map, kind, 3, 2, 0});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Leader")});
        // The agent record comes as 32-bit words, while SendValues takes pointer-sized values, so
        // each word is widened on its own; the memory of the one cannot be passed as the other.
        std::vector<uintptr_t> add;
        for (uint32_t word :
             Testing::AgentAddRecord(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({466, OWN_PARTY});
        Send({459, OWN_PARTY, PLAYER, 1});
        Send({467, OWN_PARTY});
        Send({434, OWN_PARTY, 1});
        // A fatal assertion leaves just the function it stands in. Callers therefore wrap
        // Character in ASSERT_NO_FATAL_FAILURE, without which a test would run on with half a
        // character.
        ASSERT_TRUE(Sync());
    }
    // Builds the frame under a fresh 800 by 600 parent that runs NoteProc, so that its
    // notifications are recorded. The handle may be invalid when the procedure refuses to be
    // created, as the mission window does without a mission; the caller checks it.
    HFrame Make(FrameProc proc, void* param, uint32_t style = 0, Vec2 size = {240, 400}) {
        HFrame frame = 0;
        m_env.Run([&] {
            const HFrame parent = FrameCreate(0, 0, 1, NoteProc, nullptr, nullptr);
            FrameSetRect(parent, {0, 0}, {800, 600});
            // The parent is kept and not the frame itself, so a dialog that closes itself during a
            // test still leaves its parent to be destroyed in CleanUp.
            m_frames.push_back(parent);
            frame = FrameCreate(parent, style, 0, proc, param, nullptr);
            // A refused frame has no rectangle to set, so the size is given only to a valid one.
            if (FrameIsValid(frame))
                FrameSetRect(frame, {0, 0}, size);
        });
        return frame;
    }
    // Builds a whole party window and returns the formation panel inside it. The window has no
    // NoteProc parent, so its notifications do not reach s_ptFormationNotes; tests that use it
    // look at the frames and at the messages sent.
    HFrame Formation() {
        HFrame window = 0;
        m_env.Run([&] {
            window = FrameCreate(0, 0x20, 99, PtFrameProc, nullptr, nullptr);
            FrameSetRect(window, {0, 0}, {240, 400});
            m_frames.push_back(window);
        });
        return FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
    }

    PrefTesting::PrefScope m_prefs;
    std::vector<HFrame> m_frames;
};

TEST(PtFormationRules, TooltipsThrottleAndBlock) {
    // An empty selection, all zero, for the case in which nothing is chosen in the roster.
    const PtSelection none = {};
    const struct {
        bool enabled;
        PtSelection selection;
        bool leader;
        TextId text;
    } cases[] = {
        {true, {MEMBER_TYPE_INVITE_OUT, 1, 8}, true, 1211},
        {true, {MEMBER_TYPE_HENCHMAN, 1, 40}, true, 1209},
        {false, {MEMBER_TYPE_HERO, 1, 3}, true, 51805},
        {false, {MEMBER_TYPE_HENCHMAN, 1, 40}, false, 51806},
        {false, {MEMBER_TYPE_PLAYER, 1, 12}, false, 51806},
        {false, {MEMBER_TYPE_PLAYER, 1, 12}, true, 1209},
        {false, none, false, 1209},
    };
    // The cases show the order of the choice. An enabled button explains its action: 1211 for an
    // invitation sent out, 1209 for a henchman. A disabled one explains why: 51806 to a member who
    // does not lead, 51805 to a leader who chose a hero. With nothing selected it stays at 1209,
    // even for a member who does not lead.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, PtActTooltip(c.enabled, c.selection, c.leader)) << c.selection.memberType;
    // The first argument is the tick of the last invite and 0 stands for none, so 500 is free
    // although it is less than 1000 ticks after 0.
    EXPECT_FALSE(PtInviteThrottled(0, 500)) << "no invite yet";
    // The limit is 1000 ticks, and the end is open: 5999 - 5000 = 999 is still held back, while
    // 6000 - 5000 = 1000 passes.
    EXPECT_TRUE(PtInviteThrottled(5000, 5999));
    EXPECT_FALSE(PtInviteThrottled(5000, 6000));
    // The difference is taken unsigned: from 0xFFFFFF00 there are 256 ticks to the wrap and 100
    // after it, 356 in all, which is below 1000. Comparing the two ticks directly would let this
    // invite through.
    EXPECT_TRUE(PtInviteThrottled(0xFFFFFF00u, 100)) << "the tick counter wraps";
    EXPECT_EQ(44 + 4 + 16, PtFormationBlockHeight(8));
    // The mode images: 1 the party's mode, 2 a non-leader or search, else 0; mode 1 adds 3.
    EXPECT_EQ((Words{1, 0, 2, 2, 4, 3, 5}),
              (Words{PtModeButtonImage(0, false, true, false), PtModeButtonImage(0, true, true, false),
                     PtModeButtonImage(0, true, false, false), PtModeButtonImage(0, true, true, true),
                     PtModeButtonImage(1, true, true, false), PtModeButtonImage(1, false, true, false),
                     PtModeButtonImage(1, false, false, false)}));
    EXPECT_EQ(61769u, PtModeText(true));
    EXPECT_EQ(64897u, PtModeText(false));
}

TEST(PtFormationRules, GlowPulsesFromPhaseZero) {
    float phase = PtMissionGlowStep(0, 1, PT_GLOW_SPEED);
    EXPECT_NEAR(0.48f, PtMissionGlowOpacity(phase, PT_GLOW_MIN, PT_GLOW_MAX), 1e-5f);
    // This step starts from phase 0 again and not from the phase above, so each of the two checks
    // stands for one elapsed time alone: 1 and then 2.5.
    phase = PtMissionGlowStep(0, 2.5f, PT_GLOW_SPEED);
    EXPECT_NEAR(0.4f, PtMissionGlowOpacity(phase, PT_GLOW_MIN, PT_GLOW_MAX), 1e-5f);
    // 0.9 + 2 * 0.1 = 1.1, and the whole part is dropped, which leaves 0.1. Without the wrap the
    // phase would grow for as long as the glow runs.
    EXPECT_NEAR(0.1f, PtMissionGlowStep(0.9f, 2, 0.1f), 1e-5f) << "the phase wraps";
}

// The pulse follows the form file's three values; a form file without them gives the defaults,
// and so does a tuning that no form file filled (all zeros).
TEST(PtFormationRules, GlowTakesTheFormFilesValues) {
    // The profile holds the speed and the maximum but no minimum, so the first case also covers a
    // single missing value: the speed 0.5 and the maximum 0.6 are taken as written and the minimum
    // comes out as 0.
    const HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"", u"GameViewMissionStartGlowSpeed", u"0.5", 0);
    ProfileSetString(profile, u"", u"GameViewMissionStartGlowIntensityMax", u"0.6", 0);
    UiTuning read;
    UiSwipeConfig swipe;
    UiTuningRead(profile, &read, &swipe);
    ProfileClose(profile);
    const struct {
        float speed, minimum, maximum;
        PtGlowTuning expected;
    } cases[] = {
        {read.missionStartGlowSpeed, read.missionStartGlowMin, read.missionStartGlowMax, {0.5f, 0.0f, 0.6f}},
        {0, 0, 0, {PT_GLOW_SPEED, PT_GLOW_MIN, PT_GLOW_MAX}},
        {0, 0.2f, 0.2f, {0, 0.2f, 0.2f}},  // a still glow is a choice of the form file
    };
    // The defaults step in only when all three values are zero. A zero speed beside a minimum and
    // maximum of 0.2 is kept as it is, so testing the speed alone for zero would break the third
    // case.
    for (const auto& c : cases) {
        const PtGlowTuning got = PtMissionGlowTuning(c.speed, c.minimum, c.maximum);
        EXPECT_EQ((std::vector<float>{c.expected.speed, c.expected.minimum, c.expected.maximum}),
                  (std::vector<float>{got.speed, got.minimum, got.maximum}));
    }
}

TEST(PtFormationRules, VoteShowsAReasonThatHasAButton) {
    const struct {
        uint32_t stored;
        bool leech;
        uint32_t shown;
    } cases[] = {{0, false, 0}, {3, true, 3}, {3, false, 2},
                 {5, false, 5}, {6, true, 2}, {0xFFFFFFFFu, true, 2}};
    // Reason 3 needs the leech flag and falls back to 2 without it. Reasons past 5 also fall back
    // to 2, from 6 up to 0xFFFFFFFF, so a damaged stored value still leads to a button that
    // exists.
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, GmVoteShownReason(c.stored, c.leech)) << c.stored << " " << c.leech;
    // The child codes are a shuffle of the reasons: reason 3 has its button under code 5 and
    // reason 5 under code 4. A button must therefore be looked up through GmVoteReasonChild and
    // never by the reason itself.
    EXPECT_EQ((Words{3, 1, 0, 5, 2, 4}),
              (Words{GmVoteReasonChild(0), GmVoteReasonChild(1), GmVoteReasonChild(2), GmVoteReasonChild(3),
                     GmVoteReasonChild(4), GmVoteReasonChild(5)}));
}

// The pool's heroes arrive after the outpost's party window has taken its size: the own row grows
// by the add-hero list, and the window grows with it, so the list shows whole inside every frame
// around it (a view cut short would hide it and keep its clicks from it).
TEST_F(PtFormationTest, AnAddHeroListThatComesLateGrowsTheWindowToHoldIt) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    HFrame window = 0;
    // The window takes its default height and is laid out before the pool holds a hero. The order
    // matters: with the hero there first, the default size could already include the list and the
    // growth would go untested.
    m_env.Run([&] {
        window = FrameCreate(0, 0x20, 99, PtFrameProc, nullptr, nullptr);
        m_frames.push_back(window);
        Vec2 size = {};
        FrameSendMsg(window, PT_FRAME_MSG_DEFAULT_SIZE, nullptr, &size);
        FrameSetRect(window, {0, 0}, {200, size.y});
        FrameLayoutRun();
    });
    Send({116, 1, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"")});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        // One layout run, as one rendered frame has: the window holds the list when it is drawn.
        FrameLayoutRun();
        // The way down to the list: the window's formation panel, its roster bar, the page inside
        // the bar's view, the list of players, the row whose code is the player's number, and the
        // add-hero list in that row.
        const HFrame bar =
            FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORMATION_CHILD_BAR);
        const HFrame roster = CtlViewGetPage(FrameGetChild(bar, PT_BAR_CHILD_VIEW));
        const HFrame row = CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PLAYER);
        const HFrame add = FrameGetChild(row, PT_PLAYER_CHILD_ADD_HERO);
        ASSERT_TRUE(add) << "the own row offers the pool's hero";
        const Rect list = FrameGetFrameRect(add);
        // A list without height would lie inside any frame around it, so the loop below would
        // prove nothing without this check.
        EXPECT_GT(list.y1 - list.y0, 0.0f);
        // Climbs from the list's parent to the window and compares the vertical edges at each
        // step. Checking the window alone would miss a view in between that cuts the list off.
        for (HFrame around = FrameGetParent(add); around; around = FrameGetParent(around)) {
            const Rect r = FrameGetFrameRect(around);
            EXPECT_TRUE(list.y0 >= r.y0 && list.y1 <= r.y1)
                << "the list " << list.y0 << ".." << list.y1 << " outside frame " << around << " " << r.y0
                << ".." << r.y1;
            if (around == window)
                break;
        }
    });
}

TEST_F(PtFormationTest, FormationInvitesAnswersInvitationsAndDisbands) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    const HFrame panel = Formation();
    HFrame invite = 0;
    m_env.Run([&] {
        ASSERT_TRUE(panel);
        for (const uint32_t code : {3u, 7u, 0u, 1u, 8u, 5u})
            EXPECT_TRUE(FrameGetChild(panel, code)) << code;
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, PT_FORMATION_CHILD_JOIN)));
        // The panel answers with the placement it wants through the out value: 2 as long as there
        // is no invitation, 4 once one is shown further down.
        uint32_t placement = 0;
        FrameSendMsg(panel, PT_FORMATION_MSG_PLACEMENT, nullptr, &placement);
        EXPECT_EQ(2u, placement);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, PT_FORMATION_CHILD_DISBAND))) << "a party of one";
        invite = FrameGetChild(FrameGetChild(panel, PT_FORMATION_CHILD_BAR), PT_BAR_CHILD_INVITE);
        ASSERT_TRUE(FrameIsShown(invite)) << "a leader below the map's maxima";
        const HFrame button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
        EXPECT_FALSE(FrameIsEnabled(button)) << "no name, no target";
        // The first word is the kind of target and decides the message: kind 2 goes out as 160
        // with the player's number, while kind 1, used further down, belongs to 159.
        const uint32_t target[2] = {2, OTHER};
        FrameSendMsg(invite, PT_INVITE_MSG_TARGET, const_cast<uint32_t*>(target), nullptr);
        EXPECT_TRUE(FrameIsEnabled(button));
        // Both clicks happen within one Run, well inside the 1000 ticks of the throttle, so the
        // second is dropped. Should the throttle go, a second 160 would be left for the count
        // below.
        FrameSendMsg(button, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
        FrameSendMsg(button, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    });
    EXPECT_EQ((Words{160, OTHER}), Got(160));
    ASSERT_TRUE(Sync());
    EXPECT_EQ(0u, Count(160)) << "two invites within a second send one";
    m_env.Run([&] {
        // A new target starts the throttle again; a typed name wins over it.
        const uint32_t target[2] = {1, 40};
        FrameSendMsg(invite, PT_INVITE_MSG_TARGET, const_cast<uint32_t*>(target), nullptr);
        CtlEditSetText(FrameGetChild(invite, PT_INVITE_CHILD_NAME), u"Someone Else");
        FrameSendMsg(FrameGetChild(invite, PT_INVITE_CHILD_BUTTON), PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    });
    // The name travels in 161, and here it is enough that something follows the message number.
    // The absence of 159 afterwards shows that the click did not use the target {1, 40}.
    const Words named = Got(161);
    ASSERT_GE(named.size(), 2u);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(0u, Count(159)) << "the typed name wins over the target";

    SCOPED_TRACE("a second party invites us: the invitations show; declining it sends 158");
    // The party must be known before 453 turns it into an invitation, so its description comes
    // first. 455 with the same number takes the invitation back in the later tests.
    Send({466, 8});
    Send({459, 8, OTHER, 0});
    Send({467, 8});
    Send({453, 8});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame join = FrameGetChild(panel, PT_FORMATION_CHILD_JOIN);
        ASSERT_TRUE(FrameIsShown(join));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, PT_FORMATION_CHILD_DIVIDER)));
        uint32_t placement = 0;
        FrameSendMsg(panel, PT_FORMATION_MSG_PLACEMENT, nullptr, &placement);
        EXPECT_EQ(4u, placement);
        // The invitations take a band across the panel's foot: the roster bar and the buttons
        // above them keep the panel's width.
        FrameLayoutRun();
        const Rect whole = FrameGetFrameRect(panel);
        for (const uint32_t code :
             {PT_FORMATION_CHILD_BAR, PT_FORMATION_CHILD_JOIN, PT_FORMATION_CHILD_SEARCH}) {
            // The third is a loose lower bound that holds for any sensible margins. It fails when
            // the invitations stand beside the roster bar and squeeze it instead of lying below
            // it.
            const Rect r = FrameGetFrameRect(FrameGetChild(panel, code));
            EXPECT_GE(r.x0, whole.x0) << code;
            EXPECT_LE(r.x1, whole.x1) << code;
            EXPECT_GT(r.x1 - r.x0, (whole.x1 - whole.x0) / 3) << code;
        }
        // The y axis points upwards: y0 is a frame's lower edge and y1 its upper one. A roster
        // above the invitations thus has its y0 at or over their y1.
        EXPECT_GE(FrameGetFrameRect(FrameGetChild(panel, PT_FORMATION_CHILD_BAR)).y0,
                  FrameGetFrameRect(FrameGetChild(panel, PT_FORMATION_CHILD_JOIN)).y1)
            << "the roster stands above the invitations";
        const HFrame decline = FrameGetChild(join, PT_JOIN_CHILD_DECLINE);
        ASSERT_TRUE(FrameIsEnabled(decline)) << "the only invitation is selected";
        // Both buttons go dead in the same Run as the click, before the server has answered, so
        // the same invitation cannot be answered twice.
        CtlBtnClick(decline);
        EXPECT_FALSE(FrameIsEnabled(decline));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(join, PT_JOIN_CHILD_ACCEPT)));
    });
    EXPECT_EQ((Words{158, 8}), Got(158));

    SCOPED_TRACE("a henchman joins: disband shows and dismisses everyone");
    // The henchman makes it a party of two, which is what brings out the disband button that was
    // hidden for the party of one.
    Send({447, OWN_PARTY, 40, uintptr_t(u"Henchman"), 0, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame disband = FrameGetChild(panel, PT_FORMATION_CHILD_DISBAND);
        ASSERT_TRUE(FrameIsShown(disband));
        FrameSendMsg(disband, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
    });
    // One press sends two messages: 162, which carries nothing beyond its number, and 31, whose
    // first field is 38 in the place of a single hero.
    EXPECT_EQ((Words{162}), Got(162));
    EXPECT_EQ(38u, Got(31).at(1)) << "every hero of the player";
}

// The third party button (type 2) in its plain style: a press tells its parent (10) and is
// broadcast once, without a payload, for the game view; nothing is sent to the server.
TEST_F(PtFormationTest, TheThirdPartyButtonBroadcastsItsPressForTheGameView) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    const size_t sent = m_session->Messages().size();
    // The button's type is passed as the creation parameter itself, packed by PtValue, and not as
    // a pointer to it.
    const HFrame button = Make(PtPartyButtonProc, PtValue(2), 0x300, {150, 22});
    m_env.Run([&] {
        Testing::CFrameMsgSink sink;
        sink.Listen(UI_MSG_PARTY_BUTTON_2);
        ASSERT_TRUE(FrameIsValid(button));
        EXPECT_TRUE(FrameIsShown(button));
        // Making the frame may already have notified the parent, so the notes are emptied to leave
        // just those of the press.
        s_ptFormationNotes.clear();
        FrameSendMsg(button, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
        ASSERT_EQ(1u, sink.Heard().size());
        EXPECT_EQ(UI_MSG_PARTY_BUTTON_2, sink.Heard()[0].id);
        EXPECT_EQ(0u, sink.Heard()[0].data) << "no payload";
        ASSERT_EQ(1u, s_ptFormationNotes.size());
        EXPECT_EQ(10u, s_ptFormationNotes[0].first);
    });
    EXPECT_EQ(sent, m_session->Messages().size()) << "the press asks nothing of the server";
}

// The name field: Enter invites the typed name and hands the focus back, a blur empties the field
// (and forgets its user data), Escape and Tab hand the focus back too.
TEST_F(PtFormationTest, NameFieldInvitesOnEnterEmptiesOnBlurAndLetsGoOfTheFocus) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    const HFrame panel = Formation();
    HFrame invite = 0, name = 0, button = 0;
    m_env.Run([&] {
        invite = FrameGetChild(FrameGetChild(panel, PT_FORMATION_CHILD_BAR), PT_BAR_CHILD_INVITE);
        name = FrameGetChild(invite, PT_INVITE_CHILD_NAME);
        button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
        ASSERT_TRUE(name && button);
        CtlEditSetText(name, u"Someone Else");
        FrameNotify(name, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        EXPECT_TRUE(FrameIsEnabled(button));
        // The field gets the focus first; otherwise the check after Enter would pass on a field
        // that never had it.
        FrameSetFocus(name);
        FrameNotify(name, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
        EXPECT_FALSE(FrameHasFocus(name));
    });
    EXPECT_GE(Got(161).size(), 2u) << "Enter invites the typed name";
    m_env.Run([&] {
        // 7 is an arbitrary mark. The blur has to clear it along with the text, or a later invite
        // could still carry data that belonged to a name no longer in the field.
        FrameSetUserData(name, 7);
        FrameNotify(name, CTL_EDIT_NOTIFY_BLUR, nullptr, nullptr);
        EXPECT_EQ(0u, CtlEditGetTextLength(name));
        EXPECT_EQ(0u, FrameGetUserData(name));
        EXPECT_FALSE(FrameIsEnabled(button)) << "no name, no target";
        for (const uint32_t notify : {uint32_t(CTL_EDIT_NOTIFY_ESCAPE), uint32_t(CTL_EDIT_NOTIFY_TAB)}) {
            FrameSetFocus(name);
            ASSERT_TRUE(FrameHasFocus(name));
            FrameNotify(name, notify, nullptr, nullptr);
            EXPECT_FALSE(FrameHasFocus(name)) << notify;
        }
        // Another frame's focus stays where it is.
        FrameSetFocus(panel);
        // The field does not have the focus here, so its Escape must not clear it. Handing back
        // the focus without asking who holds it would take it from the panel.
        FrameNotify(name, CTL_EDIT_NOTIFY_ESCAPE, nullptr, nullptr);
        EXPECT_EQ(panel, FrameGetFocus());
        FrameSetFocus(0);
    });
}

TEST_F(PtFormationTest, MobileHostShowsInvitationsBesideTheWindowTowardsTheMiddle) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // The 0x2000 in the style is what sets this host apart from the one with 0x20 in the next
    // test, whose side panel lacks the mobile style. Both the window and the side panel inherit it
    // from the host.
    const HFrame host = Make(PtFrameHostProc, nullptr, 0x2020, {200, 150});
    const auto side = [&] { return FrameGetChild(host, PT_HOST_CHILD_SIDE); };
    // Returns the side panel's left edge, its top edge and its width, after a layout run so that
    // the numbers are current. The position is relative to the host, and the top is y plus height
    // because y points upwards.
    const auto sideRect = [&] {
        FrameLayoutRun();
        Vec2 position, size, parent;
        uint32_t flags = 0;
        FrameGetGeometry(side(), &position, &size, &parent, &flags);
        return std::vector<float>{position.x, position.y + size.y, size.x};
    };
    m_env.Run([&] {
        ASSERT_TRUE(FrameIsValid(host));
        FrameLayoutRun();
        const HFrame window = FrameGetChild(host, PT_HOST_CHILD_WINDOW);
        ASSERT_TRUE(window);
        EXPECT_TRUE(FrameHasClass(window, PtFrameProc));
        EXPECT_TRUE(FrameTestStyles(window, PT_STYLE_MOBILE));
        EXPECT_TRUE(FrameGetChild(window, PT_FRAME_CHILD_FORMATION));
        ASSERT_TRUE(side());
        EXPECT_TRUE(FrameTestStyles(side(), PT_STYLE_MOBILE));
        EXPECT_FALSE(FrameIsShown(side())) << "no invitation, and no mode buttons on the compact panel";
        EXPECT_FALSE(FrameGetChild(side(), PT_SIDE_CHILD_MODES));
        Vec2 def = {};
        FrameSendMsg(window, PT_FRAME_MSG_DEFAULT_SIZE, nullptr, &def);
        // The host asks for the window's default width plus 32 and for its default height; the 77
        // offered is ignored until the message below switches that.
        EXPECT_EQ((std::vector<float>{def.x + 32, def.y}),
                  (std::vector<float>{FrameMeasure(host, {500, 77}).x, FrameMeasure(host, {500, 77}).y}));
        FrameSendMsg(host, PT_HOST_MSG_GIVEN_HEIGHT, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        EXPECT_EQ(77, FrameMeasure(host, {500, 77}).y) << "the given height once 92 says so";
        // When just the window's width is offered, the extra 32 is given up and the host does not
        // measure wider than its space.
        EXPECT_EQ(def.x, FrameMeasure(host, {def.x, 77}).x);
        // Starts at 9, a value the answer must replace, so a message that stops at the host shows
        // up as a failure.
        uint32_t placement = 9;
        FrameSendMsg(host, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
        EXPECT_EQ(2u, placement) << "the window answers through the host";
    });

    SCOPED_TRACE("an invitation: the side panel shows it, on the side towards the middle");
    Send({466, 8});
    Send({459, 8, OTHER, 0});
    Send({467, 8});
    Send({453, 8});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_TRUE(FrameIsShown(side()));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(side(), PT_SIDE_CHILD_JOIN)));
        const std::vector<float> right = sideRect();
        EXPECT_EQ(200, right[0]) << "a host in the left half: the panel to its right";
        EXPECT_EQ(150, right[1]) << "tops aligned";
        EXPECT_GT(right[2], 0);
        // The host now covers 600 to 800 of the 800 wide parent, so its middle at 700 lies right
        // of 400. The panel moves to the other side, with its left edge one panel width before the
        // host's, as the check below reads it.
        FrameSetRect(host, {600, 0}, {200, 150});
        const std::vector<float> left = sideRect();
        EXPECT_EQ(-left[2], left[0]) << "in the right half: to its left";
    });
    Send({455, 8});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_FALSE(FrameIsShown(side())) << "the invitation withdrawn: nothing to show"; });

    SCOPED_TRACE("the window's question reaches the host's parent");
    m_env.Run([&] {
        s_ptFormationNotes.clear();
        // The request is raised on the inner window and has to pass through the host to NoteProc.
        // Its words are not compared, since the structure does not start with two plain numbers.
        PtConfirmRequest request = {u"?", u"yes", u"no", PT_CONFIRM_ACT, MEMBER_TYPE_HENCHMAN, 40};
        FrameNotify(FrameGetChild(host, PT_HOST_CHILD_WINDOW), PT_FRAME_NOTIFY_CONFIRM, &request, nullptr);
        ASSERT_EQ(1u, s_ptFormationNotes.size());
        EXPECT_EQ(uint32_t(PT_FRAME_NOTIFY_CONFIRM), s_ptFormationNotes[0].first);
    });
}

TEST_F(PtFormationTest, SidePanelOffersTheModesToTheLeaderUntilAnInvitationComes) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // 112 with 1 offers the alternate mode and with 0 takes it away. It arrives before the host is
    // built, so the side panel has something to show from the start.
    Send({112, 1});
    ASSERT_TRUE(Sync());
    const HFrame host = Make(PtFrameHostProc, nullptr, 0x20, {200, 150});
    m_env.Run([&] {
        const HFrame side = FrameGetChild(host, PT_HOST_CHILD_SIDE);
        ASSERT_TRUE(side);
        EXPECT_FALSE(FrameTestStyles(side, PT_STYLE_MOBILE));
        EXPECT_TRUE(FrameIsShown(side));
        const HFrame modes = FrameGetChild(side, PT_SIDE_CHILD_MODES);
        ASSERT_TRUE(modes) << "the alternate mode is offered";
        EXPECT_TRUE(FrameIsEnabled(modes)) << "the leader without a search record";
        EXPECT_TRUE(FrameGetChild(modes, PT_MODE_CHILD_NORMAL)) << "one toggle";
        EXPECT_FALSE(FrameGetChild(modes, PT_MODE_CHILD_ALT));
    });
    Send({466, 8});
    Send({459, 8, OTHER, 0});
    Send({467, 8});
    Send({453, 8});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame side = FrameGetChild(host, PT_HOST_CHILD_SIDE);
        EXPECT_TRUE(FrameIsShown(side));
        EXPECT_FALSE(FrameGetChild(side, PT_SIDE_CHILD_MODES)) << "the invitations take the place";
        EXPECT_TRUE(FrameIsShown(FrameGetChild(side, PT_SIDE_CHILD_JOIN)));
    });
    // Both reasons for showing the panel go together. With the invitation alone withdrawn, the
    // mode button would have a reason to return.
    Send({455, 8});
    Send({112, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame side = FrameGetChild(host, PT_HOST_CHILD_SIDE);
        EXPECT_FALSE(FrameGetChild(side, PT_SIDE_CHILD_MODES)) << "no alternate mode any more";
        EXPECT_FALSE(FrameIsShown(side));
    });
}

TEST_F(PtFormationTest, SearchButtonNeedsTheStartMenuItem) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // This comes before Formation, because the panel asks for the item while it is being built.
    // The act button checked below proves that the panel exists and that just the search button is
    // left out.
    s_ptFormationSearchItem = false;
    const HFrame panel = Formation();
    m_env.Run([&] {
        EXPECT_FALSE(FrameGetChild(panel, PT_FORMATION_CHILD_SEARCH));
        EXPECT_TRUE(FrameGetChild(panel, PT_FORMATION_CHILD_ACT));
    });
}

TEST_F(PtFormationTest, MissionButtonAsksForTheListAndSendsTheChoice) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // The payload merely points to the lists, so the ids are copied into the heard record while
    // the broadcast is running instead of being read later through that pointer.
    m_sink->Listen(UI_MSG_PARTY_TRAVEL_FORWARD, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* lists = static_cast<const PartyUiSelectLists*>(data);
        for (uint32_t i = 0; i < lists->ids->Count(); ++i)
            heard->words.push_back((*lists->ids)[i]);
    });
    const HFrame panel = Make(PtMissionProc, nullptr);
    HFrame button = 0;
    m_env.Run([&] {
        button = FrameGetChild(panel, PT_MISSION_CHILD_BUTTON);
        ASSERT_TRUE(button);
        EXPECT_TRUE(FrameIsShown(button)) << "the leader";
        EXPECT_EQ(1214u, PtMissionButtonLabel());
        CtlBtnClick(FrameGetChild(button, PT_MISSION_BUTTON_CHILD_FACE));
        uint32_t flags = 0;
        // The click marks the button as busy and disables its face at once, so a second click
        // cannot ask for the list again while the answer is under way.
        FrameSendMsg(button, PT_MISSION_BUTTON_MSG_FLAGS, nullptr, &flags);
        EXPECT_EQ(PT_MISSION_FLAG_BUSY, flags);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(button, PT_MISSION_BUTTON_CHILD_FACE)));
    });
    EXPECT_EQ((Words{154}), Got(154));
    // The ids travel as 16-bit values behind a count of 2. After them comes a count of 1 for the
    // records, and one record of three words: 5, 100 and 101.
    const uint16_t ids[] = {38, 12};
    Send({471, 2, uintptr_t(ids), 1, 5, 100, 101});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_EQ(1u, m_sink->Heard().size());
        EXPECT_EQ((Words{38, 12}), m_sink->Heard()[0].words);
        const uint32_t choice[2] = {38, 5};
        FrameBroadcastMsg(UI_MSG_MISSION_SELECT, choice, nullptr);
        // MISSIONS is the first number past the table. Both choices are broadcast before the peer
        // is read, so Got takes the valid 166 and the count of 0 shows that the other was never
        // sent.
        const uint32_t past[2] = {MISSIONS, 5};
        FrameBroadcastMsg(UI_MSG_MISSION_SELECT, past, nullptr);
    });
    const Words request = Got(166);
    ASSERT_GE(request.size(), 3u);
    // The mission number is in the lower 16 bits of this word; the mask keeps whatever the upper
    // half holds out of the comparison.
    EXPECT_EQ(38u, request[1] & 0xFFFF);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(0u, Count(166)) << "a choice past the mission table is not sent";
}

TEST_F(PtFormationTest, BelowTheMinimumTheButtonAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(Character(MINIMUM_MAP));
    const HFrame panel = Make(PtMissionProc, nullptr);
    m_env.Run([&] {
        const HFrame button = FrameGetChild(panel, PT_MISSION_CHILD_BUTTON);
        ASSERT_TRUE(button);
        // One member is fewer than the map's eight, so the click opens a notice under the button
        // and does not send the request. That follows when the notice reports its confirmation,
        // which also removes it.
        CtlBtnClick(FrameGetChild(button, PT_MISSION_BUTTON_CHILD_FACE));
        const HFrame notice = FrameGetChild(button, PT_MISSION_BUTTON_CHILD_NOTICE);
        ASSERT_TRUE(notice) << "a party of one on a map for eight";
        FrameNotify(notice, PT_NOTICE_NOTIFY_CONFIRMED, nullptr, nullptr);
        EXPECT_FALSE(FrameGetChild(button, PT_MISSION_BUTTON_CHILD_NOTICE));
    });
    EXPECT_EQ((Words{165, 1}), Got(165)) << "the map's own mission, confirmed";
}

TEST_F(PtFormationTest, BattleEntryWaitsForTheLockAndTheGuideFollows) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    m_sink->Listen(UI_MSG_BATTLE_GUIDE_SHOW, 1);
    const HFrame panel = Make(PtMissionProc, nullptr);
    Send({441});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_TRUE(panel);
        ASSERT_EQ(1u, m_sink->Heard().size());
        EXPECT_EQ((Words{1}), m_sink->Heard()[0].words) << "locked without a kept key: the guide opens";
    });
}

TEST_F(PtFormationTest, VoteKickSends192) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // The stored reason is 3 while the first field of create, the leech flag, is 0. The dialog
    // must therefore show reason 2 and vote with it, without changing what is stored.
    PrefSetValue(GM_VOTE_PREF_REASON, 3);
    GmVoteCreate create = {0, u"Other"};
    const HFrame vote = Make(VoteProc, &create);
    m_env.Run([&] {
        const HFrame leech = FrameGetChild(vote, GmVoteReasonChild(GM_VOTE_REASON_LEECH));
        EXPECT_FALSE(FrameIsEnabled(leech));
        EXPECT_TRUE(FrameHasTooltip(leech));
        EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(vote, GmVoteReasonChild(2))));
        CtlBtnClick(FrameGetChild(vote, GM_VOTE_CHILD_VOTE));
        EXPECT_FALSE(FrameIsValid(vote));
    });
    Testing::MsgPeerMessage message;
    ASSERT_TRUE(GcTesting::AwaitMessage(m_env, m_queue, m_session, 192, &message));
    // The raw record is checked here: the name starts at byte 4 and the reason takes the last four
    // of the 72 bytes, from 68. memcpy reads it without asking for an aligned address.
    ASSERT_EQ(72u, message.record.size());
    uint32_t reason = 0;
    std::memcpy(&reason, message.record.data() + 68, 4);
    EXPECT_EQ(2u, reason) << "the reason shown checked, not the stored leech";
    EXPECT_EQ(u'O', message.record[4]);

    SCOPED_TRACE("a chosen reason is kept for the next vote");
    // With the flag set the stored 3 is shown again, so neither the fallback to 2 nor the vote
    // made with it has overwritten the preference. Clicking another reason does write it, straight
    // away and without a vote.
    create.leechAllowed = 1;
    const HFrame next = Make(VoteProc, &create);
    m_env.Run([&] {
        EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(next, GmVoteReasonChild(3))));
        CtlBtnClick(FrameGetChild(next, GmVoteReasonChild(5)));
    });
    EXPECT_EQ(5u, PrefGetValue(GM_VOTE_PREF_REASON));
}

TEST_F(PtFormationTest, MissionSelectKeepsListedMissionsAndReportsOnce) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // Row 0 leaves the mission to chance, and so is the record chosen. The seed makes the run
    // repeatable, but the checks below accept either mission and either record, so they do not
    // depend on the sequence.
    RandomSeed(1, 2);
    TArray<uint32_t> ids;
    // The list mixes what must be dropped with what must stay: 7 twice, 0, and 900, which is above
    // 882. What remains is 7 and 12, and the window adds row 0 of its own.
    for (const uint32_t id : {7u, 0u, 7u, 900u, 12u})
        ids.Add(id);
    TArray<PartyClient::SelectRecord> records;
    records.Add({{5, 100, 101}});
    records.Add({{6, 102, 103}});
    PartyUiSelectLists lists = {&ids, &records};
    const HFrame window = Make(SelectMissionProc, &lists);
    m_env.Run([&] {
        ASSERT_TRUE(FrameIsValid(window));
        const HFrame page = GmSelectMissionList(window);
        EXPECT_TRUE(FrameHasClass(page, CtlFrameListSelectProc));
        EXPECT_TRUE(FrameHasClass(page, UiCtlSelectionLookProc))
            << "the list wears the game's selection look";
        Words items;
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, code, &code)) {
            items.push_back(code);
            // A click anywhere on a row chooses it: nothing inside it, down to the description's
            // page in its view, takes the mouse for itself.
            std::vector<HFrame> inside = {item};
            // Walks by index because the loop appends to the same vector: growing it may move its
            // storage, which would break an iterator. Each frame found is visited in turn, so the
            // whole tree below the row is covered.
            for (size_t at = 0; at < inside.size(); ++at) {
                for (HFrame child = FrameGetRelative(inside[at], 1, 0); child;
                     child = FrameGetRelative(inside[at], 5, child)) {
                    EXPECT_EQ(0u, FrameGetMouseFlags(child)) << "row " << code << ", frame " << child;
                    inside.push_back(child);
                }
            }
            // A row without children would pass the mouse check without testing anything, so the
            // walk must have found more than five frames.
            EXPECT_GT(inside.size(), 5u) << "the row's look, view, page, name and thumbnail";
        }
        EXPECT_EQ((Words{0, 7, 12}), items) << "ids 1-882 once each";
        FrameSendMsg(page, 102, nullptr, nullptr);  // the list's selection cleared
        CtlBtnClick(FrameGetChild(window, GM_SELECT_MISSION_CHILD_CONFIRM));
        ASSERT_TRUE(FrameIsValid(window)) << "nothing selected: the confirm waits";
        EXPECT_TRUE(s_ptFormationNotes.empty());
        // Selects row 0 through the notification its item sends when chosen. The confirm must turn
        // that row into a listed mission, since 0 itself is not one to report.
        FrameNotify(CtlFrameListGetItemFrameId(page, 0), 8, nullptr, nullptr);
        CtlBtnClick(FrameGetChild(window, GM_SELECT_MISSION_CHILD_CONFIRM));
        EXPECT_FALSE(FrameIsValid(window));
        ASSERT_EQ(1u, s_ptFormationNotes.size());
        // The choice is a pair: the mission, and the first word of one of the records, 5 or 6.
        const Words choice = s_ptFormationNotes[0].second;
        EXPECT_EQ(7u, s_ptFormationNotes[0].first);
        EXPECT_TRUE(choice[0] == 7 || choice[0] == 12) << choice[0];
        EXPECT_TRUE(choice[1] == 5 || choice[1] == 6) << choice[1];
    });

    SCOPED_TRACE("no mission left: no window");
    TArray<uint32_t> bad;
    bad.Add(0);
    // 0 and 883 are the nearest numbers on either side of the valid range from 1 to 882, so this
    // also catches a limit that is off by one.
    bad.Add(883);
    lists.ids = &bad;
    EXPECT_FALSE(FrameIsValid(Make(SelectMissionProc, &lists)));
}

// The mission window is first sized before the layout gives it its place: shorter than its button
// row (or narrower than its margins), it is laid out at its least size instead of asserting.
TEST_F(PtFormationTest, AMissionWindowSmallerThanItsButtonsIsLaidOutAtItsLeastSize) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    TArray<uint32_t> ids;
    ids.Add(7);
    TArray<PartyClient::SelectRecord> records;
    records.Add({{5, 100, 101}});
    PartyUiSelectLists lists = {&ids, &records};
    // The first size is too low, the second too narrow, and the third is empty in both directions,
    // so each limit is met alone and then together.
    for (const Vec2 size : {Vec2{240, 8}, Vec2{4, 400}, Vec2{0, 0}}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        const HFrame window = Make(SelectMissionProc, &lists, 0, size);
        m_env.Run([&] {
            ASSERT_TRUE(FrameIsValid(window));
            FrameLayoutRun();
            const Rect list = FrameGetFrameRect(FrameGetChild(window, GM_SELECT_MISSION_CHILD_LIST));
            // Subtracting the margins and the button row from a small size could put the right
            // edge before the left one, or the top below the bottom; the edges must stay in order.
            EXPECT_LE(list.x0, list.x1);
            EXPECT_LE(list.y0, list.y1);
            FrameDestroy(window);
        });
    }
}

TEST_F(PtFormationTest, ContextMenuHandsBackItsValuesAndStaysOpen) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_OUTPOST));
    // The three numbers are what the opener gives the menu to hand back. NoteProc keeps two words,
    // so 2 and 9 are compared and the 12 is not. Closing is left to the parent, and NoteProc does
    // nothing of the kind.
    GmPartyContextOptions options = {u"Header", u"Yes", u"No", {2, 9, 12}};
    const HFrame menu = Make(PartyContextMenuProc, &options);
    m_env.Run([&] {
        CtlBtnClick(FrameGetChild(menu, GM_PARTY_CONTEXT_CHILD_ACCEPT));
        EXPECT_TRUE(FrameIsValid(menu));
        ASSERT_EQ(1u, s_ptFormationNotes.size());
        EXPECT_EQ((Words{2, 9}), s_ptFormationNotes[0].second);
    });
}

TEST(PtFormationRules, ObserverSwitchWrapsIntoRows) {
    const bool last[] = {false, false, false, false, true};
    // 24 each, 1 apart, 8 before the last: one row at 200 wide.
    const Vec2 wide = PtObserveSwitchMeasure(last, 5, 200);
    EXPECT_EQ((std::vector<float>{24 * 5 + 4 + 8 + 24, 24}), (std::vector<float>{wide.x, wide.y}));
    const Vec2 narrow = PtObserveSwitchMeasure(last, 5, 80);
    EXPECT_EQ(24 + 25, narrow.y) << "one further row";
    Vec2 at[5];
    // The height is 24 + 25 = 49, and with y pointing upwards the top row stands at 25 and the
    // second at 0. The fourth switch would start at 75, past 56. The fifth then stands at 24 + 8 =
    // 32: the gap of 8 replaces the usual 1 and is not added to it.
    PtObserveSwitchLayout(last, 5, {80, narrow.y}, at);
    // Three in the top row; the fourth would pass 80 - 24 and starts the next row 25 lower.
    const std::vector<float> expected = {0, 25, 25, 25, 50, 25, 0, 0, 32, 0};
    std::vector<float> got;
    for (const Vec2& p : at) {
        got.push_back(p.x);
        got.push_back(p.y);
    }
    EXPECT_EQ(expected, got);
}

TEST_F(PtFormationTest, ObservedPartiesFollowTheRankingButNotUnderTheMouse) {
    ASSERT_NO_FATAL_FAILURE(Character(38, MISSION_MAP_GAME));
    Send({429, 2, 0x100, 1, 2, 0, uintptr_t(u"Ours")});
    Send({429, 3, 0x200, 2, 1, 0, uintptr_t(u"Theirs")});
    Send({429, 4, 0x300, 3, 1, 0, uintptr_t(u"Third")});
    ASSERT_TRUE(Sync());
    const HFrame list = Make(PtObservedPartyListProc, nullptr, 0x300, {230, 200});
    // The notice points into the vector, which is taken by value and so lives through the
    // broadcast. The layout run afterwards brings the columns up to date before they are read.
    auto rank = [&](std::vector<uint32_t> tokens) {
        m_env.Run([&] {
            const CharRankingNotice notice = {uint32_t(tokens.size()), tokens.data()};
            FrameBroadcastMsg(UI_MSG_OBSERVER_RANKING, &notice, nullptr);
            FrameLayoutRun();
        });
    };
    auto shown = [&] {
        // Room for eight parties; the list reports how many it filled, and the vector is cut to
        // that number so it can be compared as a whole.
        Words parties(8);
        m_env.Run([&] { parties.resize(PtObservedPartyListShown(list, parties.data(), 8)); });
        return parties;
    };
    uint32_t ours = 0, theirs = 0, third = 0;
    m_env.Run([&] {
        ours = MissionCliFindPartyByKey(0x100, 0);
        theirs = MissionCliFindPartyByKey(0x200, 0);
        third = MissionCliFindPartyByKey(0x300, 0);
        EXPECT_FALSE(FrameIsShown(list)) << "hidden until a team has a party";
    });
    // Checked outside the lambda, where a failure ends the test itself. If the parties were
    // missing, their numbers would be equal zeros and the comparisons below would mean little.
    ASSERT_TRUE(ours && theirs && third);
    // 0 and 0x999 belong to no party and use up no column. 0x200 and 0x100 take the two there are,
    // so 0x300 at the end finds no room.
    rank({0x200, 0, 0x999, 0x100, 0x300});
    EXPECT_EQ((Words{theirs, ours}), shown()) << "tokens without a party skipped; two 220-unit columns";
    m_env.Run([&] {
        EXPECT_TRUE(FrameIsShown(list));
        const FrameMouseFocusChange inside = {list, 0};
        Testing::SendFrameSystemMsg(list, FRAME_MSG_MOUSE_FOCUS_CHANGED,
                                    const_cast<FrameMouseFocusChange*>(&inside));
    });
    rank({0x300});
    EXPECT_EQ((Words{theirs, ours}), shown()) << "dropped while the mouse is inside";
    m_env.Run([&] {
        // The two fields are the frame that gains the mouse and the one that loses it, the reverse
        // of the notice sent above. The ranking is broadcast again afterwards, because the one
        // that came while the mouse was inside was not kept for later.
        const FrameMouseFocusChange outside = {0, list};
        Testing::SendFrameSystemMsg(list, FRAME_MSG_MOUSE_FOCUS_CHANGED,
                                    const_cast<FrameMouseFocusChange*>(&outside));
    });
    rank({0x300});
    EXPECT_EQ((Words{third}), shown());
    // A party the ranking names twice takes one column, where it first stands.
    rank({0x200, 0x200, 0x300});
    EXPECT_EQ((Words{theirs, third}), shown());
}

}  // namespace ptformationtest
