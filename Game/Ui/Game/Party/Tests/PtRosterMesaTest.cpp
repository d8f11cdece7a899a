// A compact party roster drawn on a GL ES device on llvmpipe: the player and his heroes each show
// their profession icon beside their plate, stacked from the top, and the team agents of the
// mission stand below them in the minion roster.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharMsg.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/CliHarness.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace PtRosterMesaTestLocal {

namespace {

constexpr uint32_t OWN = 5;
constexpr uint32_t PLAYER = 100;

class PtRosterMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // The clients ask for their contexts; every loop frame leaves the test's thread without one,
    // so Props() sets it again after drawing.
    void Props() { PropContextSet(m_scope->Context()); }
    // A square device of side pixels, the clients' context and a fixed clock.
    void Begin(uint32_t side) {
        Start(side, side);
        m_scope = std::make_unique<Testing::PropScope>();
        TimeContextSet(132223104000000000ull, 1000);
    }
    // The harnesses of the party and character clients, of the mission client, or of all three.
    void MakeHarnesses(bool withPartyAndChars, bool withMission) {
        if (withPartyAndChars) {
            party = std::make_unique<Testing::CCliMsgHarness>(0x71, partyRows.send, partyRows.sendCount,
                                                              partyRows.recv, partyRows.recvCount);
            chars = std::make_unique<Testing::CCliMsgHarness>(0x72, charRows.send, charRows.sendCount,
                                                              charRows.recv, charRows.recvCount);
        }
        if (withMission)
            mission = std::make_unique<Testing::CCliMsgHarness>(0x73, missionRows.send, missionRows.sendCount,
                                                                missionRows.recv, missionRows.recvCount);
    }
    // The mission outpost (map 80), the player leading a party of one.
    void LeadAPartyOfOne() {
        ASSERT_TRUE(mission->Deliver({409, 9, 80, MISSION_MAP_OUTPOST, 3, 2, 0}));
        for (const std::vector<uintptr_t>& message : std::vector<std::vector<uintptr_t>>{
                 {466, OWN}, {459, OWN, PLAYER, 1}, {467, OWN}, {434, OWN, 1}})
            ASSERT_TRUE(party->Deliver(message.data(), uint32_t(message.size())));
    }
    void TearDown() override {
        if (m_scope) {
            Props();
            party.reset();
            chars.reset();
            mission.reset();
            PartyCliReset();
            m_scope.reset();
        }
        UiArtMesaTest::TearDown();
    }
    std::unique_ptr<Testing::PropScope> m_scope;
    Testing::CliRows<PartyCliSendRows, PartyCliRecvRows> partyRows;
    Testing::CliRows<CharMsgSendRows, CharMsgRecvRows> charRows;
    Testing::CliRows<MissionCliSendRows, MissionCliRecvRows> missionRows;
    std::unique_ptr<Testing::CCliMsgHarness> party, chars, mission;
    Testing::TempDir m_dir;
};

TEST_F(PtRosterMesaTest, RowsShowTheirProfessionsBesideTheirPlatesFromTheTop) {
    Begin(256);
    Background(0xFF000000);
    MakeHarnesses(true, true);
    ASSERT_TRUE(mission->Deliver({409, 9, 100, MISSION_MAP_GAME, 3, 2, 0}));
    for (const std::vector<uintptr_t>& message :
         std::vector<std::vector<uintptr_t>>{{466, OWN},
                                             {459, OWN, PLAYER, 1},
                                             {450, OWN, PLAYER, 30, 1, 0},
                                             {450, OWN, PLAYER, 31, 2, 0},
                                             {467, OWN},
                                             {434, OWN, 1}})
        ASSERT_TRUE(party->Deliver(message.data(), uint32_t(message.size())));
    TArray<char16_t> name;
    TextEncodeIdToBuffer(&name, 1);
    ASSERT_TRUE(chars->Deliver({86, 1, 0, 0, 0, 0, 0x100, 1, 5, uintptr_t(name.Ptr())}));
    ASSERT_TRUE(chars->Deliver({170, 50, 0, 0x20000001}));

    const Vec2 screen = FrameGetScreenRect();
    uint32_t own = 0;
    const HFrame roster = FrameCreate(0, PT_STYLE_COMPACT | 0x300, 0x5A01, PtRosterProc, &own, nullptr);
    ASSERT_TRUE(roster);
    FrameSendMsg(roster, PT_ROSTER_MSG_MINIONS, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    PartyCliAddMinion(0, 50);
    FrameSetRect(roster, {0, 0}, screen);
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }

    const HFrame row = CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PLAYER);
    ASSERT_TRUE(row);
    float previousTop = screen.y + 1;
    for (const HFrame member : {row, FrameGetChild(row, PT_PLAYER_CHILD_HERO_FIRST + 30),
                                FrameGetChild(row, PT_PLAYER_CHILD_HERO_FIRST + 31)}) {
        ASSERT_TRUE(member);
        const HFrame icon = FrameGetChild(member, PT_ROW_CHILD_PROFESSION);
        ASSERT_TRUE(icon);
        const Rect rect = FrameGetFrameRect(icon);
        EXPECT_LT(rect.y1, previousTop) << "rows stack downwards";
        previousTop = rect.y1;
        // Without professions of its own an agent shows the first profession's image, whole.
        const uint32_t cell = PtProfessionImage(member == row ? 1 : 0);
        EXPECT_EQ(UiArt::CellColor(PT_ART_PROFESSIONS, cell) & 0xFFFFFF,
                  AtPoint((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2) & 0xFFFFFF);
    }
    const HFrame minions = FrameGetChild(roster, PT_ROSTER_CHILD_MINIONS);
    ASSERT_TRUE(minions);
    const HFrame minion = CtlFrameListGetItemFrameId(FrameGetChild(minions, PT_MINIONS_CHILD_GROUP1), 50);
    ASSERT_TRUE(minion);
    EXPECT_LT(FrameGetFrameRect(minion).y1, previousTop) << "the minions stand below the party";
    Props();
    FrameDestroy(roster);
}

// The party minions window: its group's header stands inside the window's scrolled view, under its
// top edge, so its words are not cut off at the top; the rows follow below it.
TEST_F(PtRosterMesaTest, TheMinionsWindowsHeaderStandsWholeInsideItsView) {
    Begin(256);
    Background(0xFF000000);
    MakeHarnesses(true, true);
    ASSERT_TRUE(mission->Deliver({409, 9, 100, MISSION_MAP_GAME, 3, 2, 0}));
    TArray<char16_t> name;
    TextEncodeIdToBuffer(&name, 1);
    ASSERT_TRUE(chars->Deliver({86, 1, 0, 0, 0, 0, 0x100, 1, 5, uintptr_t(name.Ptr())}));
    ASSERT_TRUE(chars->Deliver({170, 50, 0, 0x20000001}));
    const HFrame window = FrameCreate(0, 0x20, 98, PtMinionsProc, nullptr, nullptr);
    ASSERT_TRUE(window);
    PartyCliAddMinion(0, 50);
    FrameSetRect(window, {0, 0}, {240, 120});
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }
    const HFrame view = FrameGetChild(window, 0);
    ASSERT_TRUE(view);
    const HFrame page = CtlViewGetPage(view);
    ASSERT_TRUE(page);
    const HFrame header = FrameGetChild(page, PT_MINIONS_CHILD_HEADER1);
    const HFrame rows = FrameGetChild(page, PT_MINIONS_CHILD_GROUP1);
    ASSERT_TRUE(header && rows);
    ASSERT_TRUE(FrameIsShown(header));
    const Rect shown = FrameGetFrameRect(view), top = FrameGetFrameRect(header),
               below = FrameGetFrameRect(rows);
    EXPECT_LE(top.y1, shown.y1) << "the header's top " << top.y1 << ", the view's " << shown.y1;
    EXPECT_LE(top.y1, FrameGetFrameRect(page).y1);
    EXPECT_LE(below.y1, top.y0) << "the rows below the header";
    Props();
    FrameDestroy(window);
}

// The party buttons in their image style (0x2000000) are image buttons over the party buttons'
// images: the search button shows image 9 and the third type image 2; in the plain style the
// same button is a game button whose art covers its whole rectangle.
TEST_F(PtRosterMesaTest, ImagePartyButtonsShowTheirImagesAndPlainOnesTheButtonArt) {
    Begin(256);
    Background(0xFF000000);
    MakeHarnesses(true, false);
    const HFrame search =
        FrameCreate(0, 0x2000300, 3, PtPartyButtonProc, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    FrameSetRect(search, {20, 20}, {64, 64});
    const HFrame second =
        FrameCreate(0, 0x2000300, 2, PtPartyButtonProc, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    FrameSetRect(second, {100, 20}, {64, 64});
    const HFrame plain =
        FrameCreate(0, 0x300, 4, PtPartyButtonProc, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    FrameSetRect(plain, {20, 120}, {150, 22});
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }
    const auto centre = [&](HFrame f) {
        const Rect r = FrameGetFrameRect(f);
        return AtPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2) & 0xFFFFFF;
    };
    EXPECT_EQ(UiArt::CellColor(PT_ART_PARTY_BUTTONS, 9) & 0xFFFFFF, centre(search));
    EXPECT_EQ(UiArt::CellColor(PT_ART_PARTY_BUTTONS, 2) & 0xFFFFFF, centre(second));
    const Rect r = FrameGetFrameRect(plain);
    EXPECT_EQ(UiArt::CellColor(134705, 0) & 0xFFFFFF, AtPoint(r.x0 + 2, (r.y0 + r.y1) / 2) & 0xFFFFFF)
        << "the plain button's art at its left edge";
    for (const HFrame f : {search, second, plain})
        FrameDestroy(f);
    Props();
}

// The icon buttons draw their own images: the invite button 8 while it has nothing to invite and 6
// once it has a target, the mode buttons of a leader in the normal mode image 1 for the current
// mode and 3 for the other (mode 1's images lie 3 further on), and the host's toggle its first
// picture until the party turns to the alternate mode.
TEST_F(PtRosterMesaTest, IconButtonsShowTheImagesOfTheirState) {
    Begin(256);
    Background(0xFF000000);
    MakeHarnesses(true, true);
    ASSERT_NO_FATAL_FAILURE(LeadAPartyOfOne());

    const HFrame invite = FrameCreate(0, 0x300, 1, PtInviteProc, nullptr, nullptr);
    FrameSetRect(invite, {10, 10}, {200, 22});
    const HFrame modes = FrameCreate(0, 0x300, 2, PtModeButtonsProc, nullptr, nullptr);
    FrameSetRect(modes, {10, 60}, {200, 24});
    const HFrame toggle =
        FrameCreate(0, PT_STYLE_HOST_MOBILE | 0x300, 3, PtModeButtonsProc, nullptr, nullptr);
    FrameSetRect(toggle, {10, 120}, {128, 64});
    const auto draw = [&] {
        for (int i = 0; i < 4; ++i) {
            DrawFrame();
            Props();
        }
    };
    const auto centre = [&](HFrame f) {
        const Rect r = FrameGetFrameRect(f);
        return AtPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2) & 0xFFFFFF;
    };
    const auto cell = [](uint32_t art, uint32_t index) { return UiArt::CellColor(art, index) & 0xFFFFFF; };
    draw();
    const HFrame inviteButton = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    ASSERT_TRUE(inviteButton);
    // The buttons' art comes from its files in their own time.
    EXPECT_TRUE(DrawUntil([&] {
        Props();
        return centre(inviteButton) != 0 && centre(FrameGetChild(modes, PT_MODE_CHILD_NORMAL)) != 0;
    }));
    EXPECT_EQ(cell(PT_ART_INVITE_BUTTON, 8), centre(inviteButton)) << "nothing to invite";
    const uint32_t target[2] = {1, 60};
    FrameSendMsg(invite, PT_INVITE_MSG_TARGET, const_cast<uint32_t*>(target), nullptr);
    draw();
    EXPECT_EQ(cell(PT_ART_INVITE_BUTTON, 6), centre(inviteButton)) << "a target to invite";

    const HFrame alt = FrameGetChild(modes, PT_MODE_CHILD_ALT),
                 normal = FrameGetChild(modes, PT_MODE_CHILD_NORMAL);
    ASSERT_TRUE(alt && normal);
    EXPECT_EQ(cell(PT_ART_MODE_BUTTONS, 3), centre(alt));
    EXPECT_EQ(cell(PT_ART_MODE_BUTTONS, 1), centre(normal));

    const HFrame toggleButton = FrameGetChild(FrameGetChild(toggle, PT_MODE_CHILD_NORMAL), 0);
    ASSERT_TRUE(toggleButton);
    EXPECT_EQ(cell(PT_ART_MODE_TOGGLE, 0), centre(toggleButton));
    for (const HFrame f : {invite, modes, toggle})
        FrameDestroy(f);
    Props();
}

// A narrow observer switch wraps its buttons into a second row 25 units lower. Each team button
// shows its team's colour inside its frame picture (the chosen team's checked frame, the others'
// plain one): teams of one number share a colour, other numbers differ. The last button shows the
// button list's own picture; the highlight lies over a team button under the mouse.
TEST_F(PtRosterMesaTest, AWrappedObserverSwitchShowsEachTeamsColourInItsFrame) {
    Begin(512);
    Background(0xFF000000);
    MakeHarnesses(false, true);
    ASSERT_TRUE(mission->Deliver({409, 9, 100, MISSION_MAP_GAME, 3, 2, 0}));
    // Parties 2 to 5 with team numbers 1, 2, 1, 3.
    const uint32_t numbers[4] = {1, 2, 1, 3};
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(mission->Deliver({429, 2 + i, 0x100 * (i + 1), 0, numbers[i], 0, uintptr_t(u"Team")}));
    const Vec2 screen = FrameGetScreenRect();
    const float unit = screen.x / 512.0f;  // units per pixel
    // Three team buttons fit a row of 80 units; the fourth and the last button wrap.
    const HFrame sw = FrameCreate(0, 0x300, 1, PtObserveSwitchProc, nullptr, nullptr);
    FrameSetRect(sw, {40, 40}, {80, 49});
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }
    HFrame team[4];
    for (uint32_t i = 0; i < 4; ++i) {
        team[i] = FrameGetChild(sw, 2 + i + 1);
        ASSERT_TRUE(team[i]) << i;
    }
    const HFrame last = FrameGetChild(sw, 0);
    ASSERT_TRUE(last);
    const auto centre = [&](HFrame f) {
        const Rect r = FrameGetFrameRect(f);
        return AtPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2) & 0xFFFFFF;
    };
    const auto edge = [&](HFrame f) {
        const Rect r = FrameGetFrameRect(f);
        return AtPoint(r.x0 + unit, (r.y0 + r.y1) / 2) & 0xFFFFFF;
    };
    const auto cell = [](uint32_t index) { return UiArt::CellColor(PT_ART_TEAM_BUTTONS, index) & 0xFFFFFF; };
    // The wrap: the fourth team starts the second row, 25 lower.
    const Rect first = FrameGetFrameRect(team[0]), fourth = FrameGetFrameRect(team[3]);
    EXPECT_FLOAT_EQ(first.x0, fourth.x0);
    EXPECT_FLOAT_EQ(25, first.y0 - fourth.y0);
    // Colours: one per number, none the background or the plain red.
    EXPECT_EQ(centre(team[0]), centre(team[2]));
    EXPECT_NE(centre(team[0]), centre(team[1]));
    EXPECT_NE(centre(team[1]), centre(team[3]));
    EXPECT_NE(centre(team[0]), centre(team[3]));
    for (const HFrame f : team) {
        EXPECT_NE(0u, centre(f));
        EXPECT_NE(0xFF0000u, centre(f));
    }
    // Frames: the chosen (first) team's checked frame grows 4 units past its rectangle, so its
    // colour reaches its edge; the others show the plain frame, the last button the list's picture.
    EXPECT_EQ(centre(team[0]), edge(team[0]));
    EXPECT_EQ(cell(0), edge(team[1]));
    EXPECT_EQ(cell(4), edge(last));
    // A team button's content lies 2 units in, one unit lower while chosen (left, bottom, right, top).
    const auto insets = [](HFrame f) {
        const FrameInsets i = FrameGetClientRect(f);
        return std::vector<float>{i.left, i.bottom, i.right, i.top};
    };
    EXPECT_EQ((std::vector<float>{2, 2, 2, 2}), insets(team[1]));
    EXPECT_EQ((std::vector<float>{2, 1, 2, 3}), insets(team[0]));
    // Under the mouse a team button shows the highlight over its picture.
    const Rect second = FrameGetFrameRect(team[1]);
    MouseTo((second.x0 + second.x1) / 2, (second.y0 + second.y1) / 2);
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }
    EXPECT_EQ(UiArt::CellColor(PT_ART_TEAM_HIGHLIGHT, 0) & 0xFFFFFF, centre(team[1]));
    FrameDestroy(sw);
    Props();
}

// A guild party's team button shows its emblem over the team's colour: where a team of the same
// number without a guild shows one flat colour across its content, the guild's button shows the
// emblem's picture, its lighter band on one diagonal and its plain colour off it.
TEST_F(PtRosterMesaTest, AGuildTeamsButtonShowsItsEmblemOverTheTeamsColour) {
    Begin(512);
    Background(0xFF000000);
    constexpr uint32_t EMBLEM = 3;
    const uint32_t emblemFile = *ConstGuildGetEmblemFileId(EMBLEM);
    m_archive.Put(emblemFile, UiArt::IconFile(emblemFile, 64));
    MakeHarnesses(false, true);
    ASSERT_TRUE(mission->Deliver({409, 9, 100, MISSION_MAP_GAME, 3, 2, 0}));
    // Parties 2 and 3 share team number 1; party 3 is a guild's, its cape showing the emblem.
    ASSERT_TRUE(mission->Deliver({429, 2, 0x100, 0, 1, 0, uintptr_t(u"Team")}));
    ASSERT_TRUE(mission->Deliver(
        {429, 3, 0x200, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 1, 0, uintptr_t(u"Guild")}));
    ASSERT_TRUE(
        mission->Deliver({430, 3, 1, 2, 3, 4, 5, EMBLEM, 7, 21, 22, uintptr_t(u"Guild"), uintptr_t(u"GLD")}));
    ASSERT_NE(nullptr, MissionCliGetPartyGuildCape(3));
    const HFrame sw = FrameCreate(0, 0x300, 1, PtObserveSwitchProc, nullptr, nullptr);
    FrameSetRect(sw, {40, 40}, {200, 49});
    for (int i = 0; i < 4; ++i) {
        DrawFrame();
        Props();
    }
    const HFrame plain = FrameGetChild(sw, 3), guild = FrameGetChild(sw, 4);
    ASSERT_TRUE(plain && guild);
    // The content's four corners, inside the frame picture's open middle.
    const auto corners = [&](HFrame f) {
        const Rect r = FrameGetFrameRect(f);
        const float in = 7;
        return std::vector<uint32_t>{
            AtPoint(r.x0 + in, r.y0 + in) & 0xFFFFFF, AtPoint(r.x1 - in, r.y0 + in) & 0xFFFFFF,
            AtPoint(r.x1 - in, r.y1 - in) & 0xFFFFFF, AtPoint(r.x0 + in, r.y1 - in) & 0xFFFFFF};
    };
    const std::vector<uint32_t> flat = corners(plain), emblem = corners(guild);
    for (const uint32_t c : flat)
        EXPECT_EQ(flat[0], c) << "a team without a guild shows one colour";
    EXPECT_NE(flat[0], emblem[0]) << "the emblem covers the team's colour";
    // One diagonal lies on the emblem's band, the other off it, whichever way the quarter turn goes.
    EXPECT_EQ(emblem[0], emblem[2]);
    EXPECT_EQ(emblem[1], emblem[3]);
    EXPECT_NE(emblem[0], emblem[1]);
    FrameDestroy(sw);
    Props();
}

// The mission button's glow is a 3 x 3 grid of its art over its rectangle: the art's 32 x 32
// corner cells at the corners, unstretched, and its middle stretched over the rest.
TEST_F(PtRosterMesaTest, TheGlowStretchesItsGridOverTheButton) {
    Start(256, 256);
    Background(0xFF000000);
    const HFrame glow = FrameCreate(0, 0, 1, PtMissionGlowProc, nullptr, nullptr);
    FrameSetRect(glow, {20, 20}, {200, 150});
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    const Rect r = FrameGetFrameRect(glow);
    // The art is four cells of 32 a row; y grows upwards on the screen.
    const auto cell = [](uint32_t index) { return UiArt::CellColor(PT_ART_MISSION_GLOW, index) & 0xFFFFFF; };
    for (const float in : {4.0f, 28.0f}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(cell(0), AtPoint(r.x0 + in, r.y1 - in) & 0xFFFFFF);
        EXPECT_EQ(cell(3), AtPoint(r.x1 - in, r.y1 - in) & 0xFFFFFF);
        EXPECT_EQ(cell(12), AtPoint(r.x0 + in, r.y0 + in) & 0xFFFFFF);
        EXPECT_EQ(cell(15), AtPoint(r.x1 - in, r.y0 + in) & 0xFFFFFF);
    }
    // The middle quarter of the art over the middle: its top-left cell beside the top-left corner.
    EXPECT_EQ(cell(5), AtPoint(r.x0 + 36, r.y1 - 36) & 0xFFFFFF);
    EXPECT_EQ(cell(10), AtPoint(r.x1 - 36, r.y0 + 36) & 0xFFFFFF);
    FrameDestroy(glow);
}

// The formation panel in an outpost in its three layouts, the player leading a party of one: the
// column (0x8000) shows the search button's image at the top of its left column; the block
// (0x10000) shows the game buttons' art at the rectangles they are laid out at, the act button in
// its disabled art; the stack puts the search button lowest and the act button above it.
TEST_F(PtRosterMesaTest, FormationPanelsLayoutsShowTheirButtons) {
    Begin(512);
    Background(0xFF000000);
    MakeHarnesses(true, true);
    ASSERT_NO_FATAL_FAILURE(LeadAPartyOfOne());
    GmViewSetStartMenuAvailability([](uint32_t item) { return item == 14; });
    const Vec2 screen = FrameGetScreenRect();
    const float width = screen.x / 3 - 10;
    const uint32_t styles[3] = {0x8000, 0x10000, 0};
    HFrame panels[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        panels[i] = FrameCreate(0, styles[i] | 0x300, 1 + i, PtFormationProc, nullptr, nullptr);
        FrameSetRect(panels[i], {float(i) * screen.x / 3, 0}, {width, screen.y});
    }
    for (int i = 0; i < 6; ++i) {
        DrawFrame();
        Props();
    }
    const auto edge = [&](HFrame button) {
        const Rect r = FrameGetFrameRect(button);
        return AtPoint(r.x0 + 2, (r.y0 + r.y1) / 2) & 0xFFFFFF;
    };
    const uint32_t plain = UiArt::CellColor(134705, 0) & 0xFFFFFF;
    const uint32_t disabled = UiArt::CellColor(134703, 0) & 0xFFFFFF;

    // The column: the search button's image fills a square at the top of the column.
    const HFrame columnSearch = FrameGetChild(panels[0], 3), columnAct = FrameGetChild(panels[0], 0);
    ASSERT_TRUE(columnSearch && columnAct);
    const Rect square = FrameGetFrameRect(columnSearch);
    EXPECT_FLOAT_EQ(square.x1 - square.x0, square.y1 - square.y0) << "a square";
    EXPECT_FLOAT_EQ(std::min(width / 2, 32.0f), square.x1 - square.x0) << "as wide as the column";
    EXPECT_EQ(UiArt::CellColor(PT_ART_PARTY_BUTTONS, 9) & 0xFFFFFF,
              AtPoint((square.x0 + square.x1) / 2, (square.y0 + square.y1) / 2) & 0xFFFFFF);
    const Rect act = FrameGetFrameRect(columnAct);
    EXPECT_LT(act.y1, square.y1) << "the act button below the search button";

    // The block and the stack: both buttons shown, no disband for a party of one.
    for (uint32_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(styles[i]);
        const HFrame search = FrameGetChild(panels[i], 3), actButton = FrameGetChild(panels[i], 0);
        ASSERT_TRUE(search && actButton);
        EXPECT_TRUE(FrameIsShown(search) && FrameIsShown(actButton));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panels[i], 1)));
    }
    // The block: the search button in the upper row, the act button below it, each 22 high, the
    // game buttons' art where they are laid out, the act button's disabled.
    const HFrame blockSearch = FrameGetChild(panels[1], 3), blockAct = FrameGetChild(panels[1], 0);
    const Rect bs = FrameGetFrameRect(blockSearch), ba = FrameGetFrameRect(blockAct);
    EXPECT_GT(bs.y0, ba.y1);
    EXPECT_FLOAT_EQ(22, bs.y1 - bs.y0);
    EXPECT_FLOAT_EQ(22, ba.y1 - ba.y0);
    EXPECT_EQ(plain, edge(blockSearch));
    EXPECT_EQ(disabled, edge(blockAct));
    // The stack, from the bottom: the search button lowest, the act button above it, both centred.
    // (Without font files a label measures nothing, so a stacked button is its border alone and
    // its empty label area draws no content: its pixels are not checked here.)
    const Rect ss = FrameGetFrameRect(FrameGetChild(panels[2], 3));
    const Rect sa = FrameGetFrameRect(FrameGetChild(panels[2], 0));
    const Rect p2 = FrameGetFrameRect(panels[2]);
    EXPECT_FLOAT_EQ(p2.y0, ss.y0);
    EXPECT_FLOAT_EQ(ss.y1, sa.y0);
    EXPECT_NEAR((p2.x0 + p2.x1) / 2, (ss.x0 + ss.x1) / 2, 1);
    EXPECT_NEAR((p2.x0 + p2.x1) / 2, (sa.x0 + sa.x1) / 2, 1);
    for (const HFrame panel : panels)
        FrameDestroy(panel);
    GmViewSetStartMenuAvailability(nullptr);
    Props();
}

// The stacked formation panel with the English string files and a font of block glyphs: each
// button is as wide as its label, so its art shows at its left edge (the act button's disabled art)
// and its label's glyphs over the art inside it.
TEST_F(PtRosterMesaTest, StackedButtonsShowTheirArtAroundTheirLabels) {
    Begin(512);
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
        m_archive.Put(id, bytes);
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    Background(0xFF000000);
    MakeHarnesses(true, true);
    ASSERT_NO_FATAL_FAILURE(LeadAPartyOfOne());
    GmViewSetStartMenuAvailability([](uint32_t item) { return item == 14; });
    const Vec2 screen = FrameGetScreenRect();
    const HFrame panel = FrameCreate(0, 0x300, 1, PtFormationProc, nullptr, nullptr);
    FrameSetRect(panel, {0, 0}, {screen.x, screen.y / 2});
    for (int i = 0; i < 6; ++i) {
        DrawFrame();
        Props();
    }
    const HFrame search = FrameGetChild(panel, 3), act = FrameGetChild(panel, 0);
    ASSERT_TRUE(search && act);
    const uint32_t arts[2] = {134705, 134703};
    const HFrame buttons[2] = {search, act};
    const Rect p = FrameGetFrameRect(panel);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Rect r = FrameGetFrameRect(buttons[i]);
        // Measured labels: wider than a bare border, centred in the panel.
        EXPECT_GT(r.x1 - r.x0, 2 * (r.y1 - r.y0));
        EXPECT_NEAR((p.x0 + p.x1) / 2, (r.x0 + r.x1) / 2, 1);
        const uint32_t art = UiArt::CellColor(arts[i], 0) & 0xFFFFFF;
        EXPECT_EQ(art, AtPoint(r.x0 + 2, (r.y0 + r.y1) / 2) & 0xFFFFFF);
        EXPECT_EQ(art, AtPoint(r.x1 - 2, (r.y0 + r.y1) / 2) & 0xFFFFFF);
        uint32_t other = 0;
        for (float y = r.y0 + 0.5f; y < r.y1; ++y)
            for (float x = r.x0 + 0.5f; x < r.x1; ++x)
                other += (AtPoint(x, y) & 0xFFFFFF) != art;
        EXPECT_LT(0u, other) << "the label's glyphs over the art";
    }
    // From the bottom: the search button lowest, the act button above it.
    EXPECT_FLOAT_EQ(p.y0, FrameGetFrameRect(search).y0);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(search).y1, FrameGetFrameRect(act).y0);
    FrameDestroy(panel);
    GmViewSetStartMenuAvailability(nullptr);
    FrameFontsReset();
    Props();
}

// The own row's open add-hero list with the English string files and a font of block glyphs: the
// list is at least its 150 units wide and wider where a row needs it, so every hero's entry (its
// professions and its name, a long one the server gave included) lies whole inside it.
TEST_F(PtRosterMesaTest, TheOpenAddHeroListShowsEveryEntryWhole) {
    Begin(512);
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
        m_archive.Put(id, bytes);
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    FrameKeepDrawnTexts(true);
    Background(0xFF000000);
    MakeHarnesses(true, true);
    ASSERT_TRUE(mission->Deliver({409, PLAYER, 80, MISSION_MAP_OUTPOST, 3, 2, 0}));
    for (const std::vector<uintptr_t>& message :
         std::vector<std::vector<uintptr_t>>{{466, OWN}, {459, OWN, PLAYER, 1}, {467, OWN}, {434, OWN, 1}})
        ASSERT_TRUE(party->Deliver(message.data(), uint32_t(message.size())));
    // Hero 1 goes by its name in the hero table; hero 2 wears borrowed looks under a long name.
    ASSERT_TRUE(
        chars->Deliver({116, 1, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"")}));
    ASSERT_TRUE(chars->Deliver(
        {116, 2, 20, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Evangeline Thornby")}));

    uint32_t own = 0;
    const HFrame roster = FrameCreate(0, 0x300, 0x5A01, PtRosterProc, &own, nullptr);
    ASSERT_TRUE(roster);
    FrameSetRect(roster, {20, 20}, {200, 300});
    for (int i = 0; i < 6; ++i) {
        DrawFrame();
        Props();
    }
    const HFrame row = CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PLAYER);
    ASSERT_TRUE(row);
    const HFrame add = FrameGetChild(row, PT_PLAYER_CHILD_ADD_HERO);
    ASSERT_TRUE(add) << "the own row in an outpost offers the pool's heroes";
    const HFrame drop = FrameGetChild(add, 0);
    ASSERT_EQ(3u, CtlDropListGetCount(drop));
    FrameSendMsg(drop, 95, nullptr, nullptr);
    for (int i = 0; i < 6; ++i) {
        DrawFrame();
        Props();
    }
    const HFrame list = FrameGetChild(drop, 0);
    ASSERT_TRUE(list) << "the list opened";
    TArray<char16_t> drawn;
    FrameGetDrawnText(list, &drawn);
    const std::u16string text(drawn.Ptr(), drawn.Count());
    for (const char16_t* entry : {u"Add hero", u"Aldwin (Kn20)", u"Evangeline Thornby (Ar20)"})
        EXPECT_NE(std::u16string::npos, text.find(entry))
            << "the list shows " << std::string(entry, entry + std::char_traits<char16_t>::length(entry));
    FrameTextFit fit = {};
    ASSERT_TRUE(FrameGetDrawnTextFit(list, &fit));
    EXPECT_TRUE(fit.whole) << "needing " << fit.needed;
    const Rect r = FrameGetFrameRect(list);
    EXPECT_GE(r.x1 - r.x0, 150 - 8) << "at least the list's width";
    EXPECT_LE(fit.laid.x1, r.x1 - r.x0) << "the text inside the list";
    FrameSendMsg(drop, 89, nullptr, nullptr);
    FrameDestroy(roster);
    FrameKeepDrawnTexts(false);
    FrameFontsReset();
    Props();
}

}  // namespace

}  // namespace PtRosterMesaTestLocal
