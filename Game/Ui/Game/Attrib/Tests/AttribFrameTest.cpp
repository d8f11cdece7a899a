// The attributes window over the live character client: its children and tabs with the game
// view's feature switch off and on, the tab it remembers between openings, both layouts, the
// professions line and the account panel.
#include "Game/Ui/Game/Attrib/AttribFrame.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Attrib/AttribStats.h"
#include "Game/Ui/Game/Attrib/Tests/AttribTestDoll.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/GmView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace attribframetest {

constexpr AgentId ME = 20;
constexpr uint32_t PLAYER = 9;

using Words = std::vector<uint32_t>;

using AttribTesting::DollStub;

// Holds one window at a time over a controlled character. The feature switch, the doll procedure
// and the remembered tab live outside the window and outlast it, so SetUp and TearDown both put
// them back; otherwise one test's last tab would decide what the next test opens on.
class AttribFrameTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        Controlled(ME, PLAYER, 100, 100);
        GmAgentDollSetDollProc(DollStub);
        AttribResetRememberedTab();
    }
    void TearDown() override {
        // A test may end with the window open or closed, and Close leaves 0 here. The window goes
        // first, while the doll procedure and the character client it was built on are still in
        // place.
        if (FrameIsValid(window))
            FrameDestroy(window);
        FrameReleaseDeadIds();
        GmViewSetFeatureFlag(0);
        GmAgentDollSetDollProc(nullptr);
        AttribResetRememberedTab();
        CharCliContextReset();
        CharWorld::TearDown();
    }
    // The switch is set before the window is created because the set of children and tabs depends
    // on it. The layout run at the end lets a test read geometry straight away. The handle is
    // overwritten without a check, so an earlier window must be closed first.
    HFrame Open(uint32_t feature, Vec2 size = {600, 400}) {
        GmViewSetFeatureFlag(feature);
        window = FrameCreate(0, 0, 27, AttribFrameProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, size);
        FrameLayoutRun();
        return window;
    }
    void Close() {
        FrameDestroy(window);
        window = 0;
    }
    static Words Children(HFrame frame) {
        Words out;
        // Relation 1 starts at the first child and relation 5 steps on from the given one until 0
        // comes back. The codes keep the frame's own child order, which the tests compare along
        // with the set.
        for (HFrame child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child))
            out.push_back(FrameGetChildCode(child));
        return out;
    }
    HFrame Tabs() { return FrameGetChild(window, ATTRIB_CHILD_TABS); }
    uint32_t CurrentTab() {
        // The start value 99 is no tab the tests expect, so a message nobody answers fails the
        // comparison instead of passing as a real tab.
        uint32_t tab = 99;
        FrameSendMsg(Tabs(), ATTRIB_TABS_MSG_CURRENT, nullptr, &tab);
        return tab;
    }
    // The tab ids in the order the tabs were added, read off their content frames' procedures.
    Words TabKinds() {
        Words out;
        // Contents are numbered from 200 without gaps, and the first missing code ends the walk.
        // With the switch off 200, 201 and 202 are factions, titles and account; with it on the
        // deck takes 200 and the others move up by one.
        for (uint32_t code = 200; FrameGetChild(Tabs(), code); ++code) {
            const HFrame content = FrameGetChild(Tabs(), code);
            uint32_t kind = 99;
            if (FrameHasClass(content, AttribDeckPanelProc))
                kind = ATTRIB_TAB_DECK;
            else if (FrameHasClass(content, AttribFactionsProc))
                kind = ATTRIB_TAB_FACTIONS;
            else if (FrameHasClass(content, AttribTitlesProc))
                kind = ATTRIB_TAB_TITLES;
            else if (FrameHasClass(content, AttribAccountTabProc))
                kind = ATTRIB_TAB_ACCOUNT;
            out.push_back(kind);
        }
        return out;
    }
    // Turns position and size into edges. y grows upwards here, so y1 is the upper edge and y0 the
    // lower one.
    static Rect Geometry(HFrame frame) {
        Vec2 pos{0, 0}, size{0, 0};
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        return Rect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }

    HFrame window = 0;
};

TEST_F(AttribFrameTest, ChildrenAndTabsWithTheSwitchOffAndOn) {
    Open(0);
    EXPECT_EQ((Words{ATTRIB_CHILD_STATS, ATTRIB_CHILD_DOLL, ATTRIB_CHILD_TABS, ATTRIB_CHILD_PROFESSIONS,
                     ATTRIB_CHILD_NAME, ATTRIB_CHILD_BADGES}),
              Children(window));
    EXPECT_EQ((Words{ATTRIB_TAB_FACTIONS, ATTRIB_TAB_TITLES, ATTRIB_TAB_ACCOUNT}), TabKinds());
    EXPECT_EQ(ATTRIB_TAB_FACTIONS, CurrentTab());
    // The mask asks for all style bits, so an additional style fails here just as a missing one
    // does.
    EXPECT_EQ(0x2100u, FrameTestStyles(FrameGetChild(window, ATTRIB_CHILD_DOLL), ~0u));
    Close();
    EXPECT_EQ(ATTRIB_TAB_FACTIONS, AttribGetRememberedTab());

    // The first window left the factions tab remembered, and that tab also exists with the switch
    // on, so it would be reopened in place of the deck tab expected below.
    AttribResetRememberedTab();  // the first opening ever, now with the switch
    Open(1);
    // With the switch on there is no doll child; three deck frames come first, in the order 0, 2,
    // 1.
    EXPECT_EQ((Words{ATTRIB_CHILD_DECK_0, ATTRIB_CHILD_DECK_2, ATTRIB_CHILD_DECK_1, ATTRIB_CHILD_STATS,
                     ATTRIB_CHILD_TABS, ATTRIB_CHILD_PROFESSIONS, ATTRIB_CHILD_NAME, ATTRIB_CHILD_BADGES}),
              Children(window));
    EXPECT_EQ((Words{ATTRIB_TAB_DECK, ATTRIB_TAB_FACTIONS, ATTRIB_TAB_TITLES, ATTRIB_TAB_ACCOUNT}),
              TabKinds());
    EXPECT_EQ(ATTRIB_TAB_DECK, AttribGetRememberedTab());
    EXPECT_EQ(ATTRIB_TAB_DECK, CurrentTab());
    // The deck builder's tab holds the character's attribute list.
    const HFrame deck = FrameGetChild(Tabs(), 200);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(deck, 0), AttribListProc));
}

TEST_F(AttribFrameTest, TheTabIsRememberedForTheNextOpening) {
    Open(0);
    // The tab's id travels in the pointer argument itself, not behind an address, and names the
    // tab by kind rather than by position.
    FrameSendMsg(Tabs(), ATTRIB_TABS_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(ATTRIB_TAB_TITLES)),
                 nullptr);
    Close();
    Open(0);
    EXPECT_EQ(ATTRIB_TAB_TITLES, CurrentTab());
    // A tab button's click selects it too.
    CtlBtnClick(FrameGetChild(Tabs(), 102));
    // Button 102 belongs to content 202, the third tab while the switch is off.
    EXPECT_EQ(ATTRIB_TAB_ACCOUNT, CurrentTab());
    Close();
    EXPECT_EQ(ATTRIB_TAB_ACCOUNT, AttribGetRememberedTab());

    // The deck builder's tab exists only with the switch: without it a remembered one falls back.
    Open(1);
    // The window has just opened on the remembered account tab, so the deck tab has to be selected
    // for it to become the remembered one.
    FrameSendMsg(Tabs(), ATTRIB_TABS_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(ATTRIB_TAB_DECK)),
                 nullptr);
    Close();
    Open(0);
    // The fallback is the factions tab, not the account tab that was remembered before the deck.
    EXPECT_EQ(ATTRIB_TAB_FACTIONS, CurrentTab());
}

TEST_F(AttribFrameTest, TwoLayouts) {
    Open(0, {600, 400});
    const Rect doll = Geometry(FrameGetChild(window, ATTRIB_CHILD_DOLL));
    EXPECT_FLOAT_EQ(0, doll.x0);
    EXPECT_FLOAT_EQ(52, doll.x1 - doll.x0);
    EXPECT_FLOAT_EQ(400, doll.y1) << "at the upper edge";
    const Rect name = Geometry(FrameGetChild(window, ATTRIB_CHILD_NAME));
    // The doll is 52 wide from x = 0, and 52 + 10 = 62.
    EXPECT_FLOAT_EQ(62, name.x0) << "right of the doll, inset 10";
    const Rect tabs = Geometry(FrameGetChild(window, ATTRIB_CHILD_TABS));
    const Rect stats = Geometry(FrameGetChild(window, ATTRIB_CHILD_STATS));
    EXPECT_FLOAT_EQ(600, stats.x1 - stats.x0) << "the full width under the header";
    EXPECT_LE(stats.y1, doll.y0);
    EXPECT_FLOAT_EQ(0, tabs.y0);
    // From the bottom up the order is tabs, statistics, then the header with the doll. The
    // comparisons allow gaps between them but no overlap.
    EXPECT_LE(tabs.y1, stats.y0);
    Close();

    Open(1, {600, 400});
    const Rect deck0 = Geometry(FrameGetChild(window, ATTRIB_CHILD_DECK_0));
    EXPECT_FLOAT_EQ(0, deck0.x0);
    EXPECT_FLOAT_EQ(400, deck0.y1 - deck0.y0) << "the full height";
    const Rect column = Geometry(FrameGetChild(window, ATTRIB_CHILD_STATS));
    // 600 / 3 = 200, well over the minimum of 50, so the third decides here.
    EXPECT_FLOAT_EQ(200, column.x1 - column.x0) << "c = max(w / 3, 50)";
    const Rect tabs1 = Geometry(FrameGetChild(window, ATTRIB_CHILD_TABS));
    EXPECT_FLOAT_EQ(0, tabs1.y0);
    EXPECT_FLOAT_EQ(400, tabs1.y1) << "the whole height right of the column";
    EXPECT_GE(tabs1.x0, column.x1);
}

TEST_F(AttribFrameTest, ProfessionsAndTheAccountLine) {
    // The attribute record and the professions are set before the window opens, so the line must
    // be right from its creation, without a later notice.
    ASSERT_TRUE(CharCliAttribCreate(ME, 0, 0));
    ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
    Open(0);
    TArray<char16_t> coded, a, b, expected;
    CtlTextGetCodedText(FrameGetChild(window, ATTRIB_CHILD_PROFESSIONS), &coded);
    TextEncodeIdToBuffer(&a, ConstCharGetProfessionName(1));
    TextEncodeIdToBuffer(&b, ConstCharGetProfessionName(2));
    // The comparison is between coded strings, with both profession names nested as coded
    // parameters, so it does not depend on how the text is finally resolved.
    TextEncodeToBuffer(&expected, 767, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED2, b.Ptr(),
                       TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(expected.Ptr()), std::u16string(coded.Ptr()));

    FrameSendMsg(Tabs(), ATTRIB_TABS_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(ATTRIB_TAB_ACCOUNT)),
                 nullptr);
    // Code 202 is the account tab only while the switch is off; the deck tab would push it to 203.
    // The content's child 0 is a scrolling view, and the panel is that view's page.
    const HFrame view = FrameGetChild(FrameGetChild(Tabs(), 202), 0);
    const HFrame panel = CtlViewGetPage(view);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, 1))) << "no account name yet";
    const uint32_t values[6] = {1, 2, 3, 4, 5, 6};
    // The name arrives while the window is open, so the panel has to follow the client's notice.
    // An empty name hides the line again.
    ASSERT_TRUE(CharCliRecvAcctName(u"Acct", values));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, 1)));
    ASSERT_TRUE(CharCliRecvAcctRename(u""));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, 1)));
}

// The account tab's panel: the account name line and the introduction from the upper edge, each
// followed by a gap of one text line, then the points panel at the left edge, at least 120 wide,
// with its title directly over its row.
TEST_F(AttribFrameTest, TheAccountPanelStacksItsLinesOneTextLineApart) {
    const uint32_t values[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(CharCliRecvAcctName(u"Acct", values));
    Open(0, {600, 400});
    FrameSendMsg(Tabs(), ATTRIB_TABS_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(ATTRIB_TAB_ACCOUNT)),
                 nullptr);
    // Open ran the layout before this tab was selected, so it runs again before anything is
    // measured.
    FrameLayoutRun();
    const HFrame panel = CtlViewGetPage(FrameGetChild(FrameGetChild(Tabs(), 202), 0));
    ASSERT_TRUE(panel);
    const HFrame name = FrameGetChild(panel, 1), intro = FrameGetChild(panel, 2),
                 points = FrameGetChild(panel, 4);
    ASSERT_TRUE(FrameIsShown(name));
    ASSERT_TRUE(FrameIsShown(intro));
    const float line = FrameGetFontHeight(panel);
    // With a line height of 0 the gap checks below would also accept lines that touch.
    ASSERT_GT(line, 0);
    Vec2 size{0, 0};
    FrameGetGeometry(panel, nullptr, &size, nullptr, nullptr);
    const Rect n = Geometry(name), i = Geometry(intro), p = Geometry(points);
    EXPECT_FLOAT_EQ(size.y, n.y1) << "the name line against the upper edge";
    // The gap is the upper line's lower edge minus the lower line's upper edge.
    EXPECT_FLOAT_EQ(line, n.y0 - i.y1) << "one text line under the name line";
    EXPECT_FLOAT_EQ(line, i.y0 - p.y1) << "one text line under the introduction";
    EXPECT_FLOAT_EQ(0, p.x0) << "the points panel at the left edge";
    EXPECT_GE(p.x1 - p.x0, 120);

    // Without an account name the introduction moves up to the upper edge.
    ASSERT_TRUE(CharCliRecvAcctRename(u""));
    // Hiding the name line only shows in the geometry after another layout run.
    FrameLayoutRun();
    EXPECT_FALSE(FrameIsShown(name));
    // The panel's size is read anew, since its height may differ once the name line is gone.
    FrameGetGeometry(panel, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.y, Geometry(intro).y1);
    EXPECT_FLOAT_EQ(line, Geometry(intro).y0 - Geometry(points).y1);

    // The points panel's title sits directly on its row.
    const Rect title = Geometry(FrameGetChild(points, 0)), row = Geometry(FrameGetChild(points, 1));
    // Equal edges mean no gap at all, unlike the one-line gaps between the panel's other parts.
    EXPECT_FLOAT_EQ(title.y0, row.y1);
}

}  // namespace attribframetest
