// The interface layout page and its placement frames: which windows get a check and a frame,
// nudges and drags stored as they happen, reset and undo with buttons that follow the preference
// messages, and a window that appears after the page opened.
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Ui/Controls/UiCtlPlace.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/UiMsg.h"

namespace {

// Runs the layout page against a 1000 by 800 root with three windows and a fourth entry whose
// window does not exist yet. SetUp makes a frame that answers the page's query with the parallel
// arrays below, so it has to be ready before Page creates the page. Tests then send presses, keys
// and moves to the placement frames, tick, and compare window positions, stored preferences and
// button states. Coordinates grow upward, and a position is a frame's lower left corner.
constexpr uint32_t FIRST_PLACE = 50;
// One index describes the same window in CODES, FLAGS and PREFS. Code 13 has no window after
// SetUp; tests that need it make it themselves.
const uint32_t CODES[] = {10, 11, 12, 13};
// Entry 1 gets no check and entry 2 no placement frame. The placement frames are therefore
// numbered 0, 1 and 2 for entries 0, 1 and 3.
const uint32_t FLAGS[] = {0, DLG_LAYOUT_NO_CHECK, DLG_LAYOUT_NO_PLACEMENT, 0};
// These ids also serve as the child codes of the checks in the page's list.
const uint32_t PREFS[] = {20, 21, 22, 23};

class DlgCustomizeTest : public DlgTesting::DlgTest {
protected:
    void SetUp() override {
        DlgTest::SetUp();
        m_root = Make(m_parent);
        FrameSetRect(m_root, {0, 0}, {1000, 800});
        // The windows stand side by side at x 100, 350 and 600, each 200 by 100, which the later
        // tests use as starting positions.
        for (uint32_t i = 0; i < 3; ++i) {
            m_windows[i] = Make(m_root, 0, 0, CODES[i]);
            FrameSetRect(m_windows[i], {100.0f + 250 * i, 300}, {200, 100});
        }
        m_answerer = Make(m_parent);
        spy.On(m_answerer, UI_MSG_LAYOUT_QUERY_WINDOWS,
               [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                   *static_cast<DlgLayoutQuery*>(data) = {m_root, 4, CODES, FLAGS, PREFS, FIRST_PLACE};
                   return false;
               });
        FrameRegisterMsg(m_answerer, UI_MSG_LAYOUT_QUERY_WINDOWS);
        // Each test starts from default preferences; the expectation that reset is disabled on a
        // fresh page depends on it.
        for (uint32_t pref : PREFS)
            PrefResetWindow(pref);
        Tick();
    }
    // Ticks before returning, so callers can look up checks and placement frames at once.
    HFrame Page() {
        const HFrame page = FrameCreate(m_parent, 0, 4, DlgCustomizeProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {600, 500});
        Tick();
        return page;
    }
    // The index counts placement frames, not windows: Place(2) belongs to code 13. The frames are
    // children of the root, not of the page, although they end with the page.
    HFrame Place(uint32_t i) { return FrameGetChild(m_root, FIRST_PLACE + i); }
    static bool Enabled(HFrame page, uint32_t code) { return FrameIsEnabled(FrameGetChild(page, code)); }
    // The part uses the numbering of UiCtlPlaceHitPart, for example 11 for the left middle handle
    // and 12 for the body.
    void Press(HFrame place, uint32_t part, uint32_t flags = 0) {
        FrameNcElementsMsg msg = {flags, 0, part, part};
        Send(place, FRAME_MSG_NC_ELEMENTS, &msg);
    }
    // Key 30 nudges to the right and key 31 upward, each by one unit of the UI scale.
    void Key(HFrame place, uint32_t key) {
        FrameKeyMsg msg = {key, 0, 0};
        Send(place, FRAME_MSG_KEY_DOWN, &msg);
        Tick();
    }
    Vec2 Position(HFrame frame) {
        Vec2 position, size, parentSize;
        uint32_t flags = 0;
        FrameGetGeometry(frame, &position, &size, &parentSize, &flags);
        return position;
    }

    HFrame m_root = 0;
    HFrame m_answerer = 0;
    HFrame m_windows[3] = {};
};

// For a 200 by 100 frame, 4 to 7 are the corners, 8 to 11 the edge middles, 12 the body and 0 a
// miss. A handle reaches 4 units from its point on both sides but not 5: (-4, 104) still hits the
// top left corner, while (5, 50) is body and (-5, 50) is outside.
TEST(UiCtlPlaceHit, HandlesAreSquaresAroundTheirPointsAndTheRestIsTheBody) {
    struct Case {
        float x, y;
        uint32_t part;
    } cases[] = {
        {0, 100, 4}, {200, 100, 5}, {200, 0, 6},  {0, 0, 7},   {100, 100, 8}, {200, 50, 9}, {100, 0, 10},
        {0, 50, 11}, {3, 96, 4},    {-4, 104, 4}, {5, 50, 12}, {100, 50, 12}, {-5, 50, 0},  {100, 105, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.part, UiCtlPlaceHitPart(c.x, c.y, 200, 100)) << c.x << "," << c.y;
}

TEST_F(DlgCustomizeTest, FlagsDecideTheChecksAndThePlacementFrames) {
    const HFrame page = Page();
    // The checks sit on the inner page of the view with code 5, not directly on the layout page.
    const HFrame list = CtlViewGetPage(FrameGetChild(page, 5));
    EXPECT_TRUE(FrameGetChild(list, PREFS[0]));
    EXPECT_FALSE(FrameGetChild(list, PREFS[1]));
    EXPECT_TRUE(FrameGetChild(list, PREFS[2]));
    EXPECT_FALSE(FrameGetChild(list, PREFS[3]));  // its window does not exist
    EXPECT_TRUE(Place(0));
    EXPECT_TRUE(Place(1));
    EXPECT_TRUE(Place(2));  // the fourth window's frame, waiting for its window
    EXPECT_FALSE(Place(3));
    // Code 0 is reset and code 1 is undo. With all preferences at their defaults there is nothing
    // for either to do.
    EXPECT_FALSE(Enabled(page, 0));
    EXPECT_FALSE(Enabled(page, 1));
    // Placement frames show only while the layout page does, and end with the page.
    EXPECT_FALSE(FrameIsShown(Place(0)));
    FrameBroadcastMsg(UI_MSG_OPTIONS_LAYOUT_PAGE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(FrameIsShown(Place(0)));
    Check(list, PREFS[2], false);
    EXPECT_FALSE(PrefIsWindowVisible(PREFS[2]));
    // A window outside the page's entries changes neither button.
    EXPECT_FALSE(Enabled(page, 0));
    FrameDestroy(page);
    EXPECT_FALSE(Place(0));
}

TEST_F(DlgCustomizeTest, NudgesAreStoredAtEveryStepAndUndoRestoresTheOpeningPlacement) {
    const HFrame page = Page();
    PrefWindow opening;
    PrefGetWindow(PREFS[0], &opening);
    const HFrame place = Place(0);
    // Expected distances are multiples of the scale, so the test does not depend on its value.
    const float s = FrameGetUiScale();
    const Vec2 start = Position(m_windows[0]);
    const size_t before = PrefTesting::CountMessages(PREF_MSG_WINDOW);
    Key(place, 30);
    Key(place, 30);
    Key(place, 31);
    // Three keys give three messages, which shows that each nudge is stored at once and not
    // gathered up until the end.
    EXPECT_EQ(before + 3, PrefTesting::CountMessages(PREF_MSG_WINDOW));
    EXPECT_FLOAT_EQ(start.x + 2 * s, Position(m_windows[0]).x);
    EXPECT_FLOAT_EQ(start.y + s, Position(m_windows[0]).y);
    EXPECT_FLOAT_EQ(start.x + 2 * s, Position(place).x);
    PrefWindow moved;
    PrefGetWindow(PREFS[0], &moved);
    EXPECT_FALSE(PrefWindowEqual(moved, opening));
    EXPECT_TRUE(Enabled(page, 0));
    EXPECT_TRUE(Enabled(page, 1));
    // Undo returns to the placement the page found when it opened, whereas reset, clicked further
    // down, returns to the default. They are checked separately because a page can open on a
    // placement that is not the default.
    Click(page, 1);
    PrefWindow undone;
    PrefGetWindow(PREFS[0], &undone);
    EXPECT_TRUE(PrefWindowEqual(undone, opening));
    EXPECT_FALSE(Enabled(page, 1));
    Click(page, 0);
    EXPECT_TRUE(PrefIsWindowDefault(PREFS[0]));
    EXPECT_FALSE(Enabled(page, 0));
}

TEST_F(DlgCustomizeTest, DraggingTheLeftMiddleHandleKeepsTheRightEdge) {
    Page();
    // The window can only be 150 wide, narrower than the dragged frame, so the test can tell which
    // edge it is held to.
    Wants(m_windows[0], {150, 100});
    const HFrame place = Place(0);
    // The press picks the handle and has to come before the move, which carries only the new
    // rectangle.
    Press(place, 11);
    // The left edge moves from 100 to 50 and the width grows from 200 to 250, so the right edge
    // stays at 300. A window 150 wide must then start at 300 - 150 = 150.
    FrameMoveMsg move = {50, 300, 250, 100, 1000, 800};
    Send(place, FRAME_MSG_MOVE, &move);
    Tick();
    const Vec2 position = Position(m_windows[0]);
    EXPECT_FLOAT_EQ(50 + 250 - 150, position.x);
    EXPECT_FLOAT_EQ(300, position.y);
    // Ends the drag; the stored placement must now hold the same left coordinate as the window.
    Send(place, FRAME_MSG_NC_SIZE_END);
    PrefWindow stored;
    PrefGetWindow(PREFS[0], &stored);
    PrefPlacement placement;
    PrefWindowToPlacement(&stored, &placement);
    FramePlacement now;
    FrameGetPosition(m_windows[0], &now);
    EXPECT_EQ(now.left, placement.coord[0]);
}

// Only the player's drag moves a window: the placement frames following their windows as the page
// opens, shows and closes leave every window where it stood and as large as it was, even one that
// would measure smaller.
TEST_F(DlgCustomizeTest, OpeningAndClosingThePageLeavesEveryWindowAsItWas) {
    // Window 0 stands at 200 by 100 but would measure 150 by 60, so a resize during following
    // would fail the size checks below.
    Wants(m_windows[0], {150, 60});
    const HFrame page = Page();
    FrameBroadcastMsg(UI_MSG_OPTIONS_LAYOUT_PAGE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Tick();
    FrameDestroy(page);
    Tick();
    EXPECT_FALSE(Place(0));
    for (uint32_t i = 0; i < 3; ++i) {
        Vec2 position, size, parentSize;
        uint32_t flags = 0;
        FrameGetGeometry(m_windows[i], &position, &size, &parentSize, &flags);
        EXPECT_FLOAT_EQ(100.0f + 250 * i, position.x) << i;
        EXPECT_FLOAT_EQ(300, position.y) << i;
        EXPECT_FLOAT_EQ(200, size.x) << i;
        EXPECT_FLOAT_EQ(100, size.y) << i;
    }
}

// Escape closes the dialog the page stands in even while a clicked placement frame holds the
// keyboard focus.
TEST_F(DlgCustomizeTest, EscapeClosesTheDialogWhileAPlacementFrameHasTheFocus) {
    const HFrame dialog = Make(m_parent);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    bool closed = false;
    spy.On(dialog, FRAME_MSG_CLOSE, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        closed = true;
        return true;
    });
    const HFrame page = FrameCreate(dialog, 0, 4, DlgCustomizeProc, nullptr, nullptr);
    FrameSetRect(page, {0, 0}, {600, 500});
    FrameBroadcastMsg(UI_MSG_OPTIONS_LAYOUT_PAGE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Tick();
    Press(Place(0), 12);
    // Without the focus on the placement frame, the Escape below would prove nothing.
    ASSERT_TRUE(FrameHasFocus(Place(0)));
    // The key enters through the keyboard path instead of being sent to a frame. The focused
    // placement frame is under the root and not under the dialog, so the dialog is not among its
    // parents.
    FrameKeyDown(CTL_KEY_ESCAPE, false, 0);
    FrameKeyUp(CTL_KEY_ESCAPE, 0);
    EXPECT_TRUE(closed);
    FrameDestroy(dialog);
}

TEST_F(DlgCustomizeTest, AWindowMadeAfterThePageGetsItsFrameOnTheNextUpdate) {
    Page();
    // The placement frame exists before its window does and must pick the window up later.
    const HFrame place = Place(2);
    ASSERT_TRUE(place);
    // Code 13 makes this the window of the fourth entry, which Place(2) has been waiting for.
    const HFrame late = Make(m_root, 0, 0, CODES[3]);
    FrameSetRect(late, {400, 500}, {120, 80});
    Tick();
    // One tick of the frame system's loop sends the update.
    const uint32_t ms = 16;
    const EvtHeader header = {0, 0, sizeof ms, nullptr, nullptr};
    FrameTickHandler(&header, &ms);
    FrameLoopReset();
    Tick();
    EXPECT_FLOAT_EQ(400, Position(place).x);
    EXPECT_FLOAT_EQ(500, Position(place).y);
}

}  // namespace

namespace {

TEST_F(DlgCustomizeTest, APlacementFrameOutlinesItsWindowAndShowsHandlesWithTheFocus) {
    Page();
    FrameBroadcastMsg(UI_MSG_OPTIONS_LAYOUT_PAGE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    const HFrame place = Place(0);
    Tick();
    std::vector<UiTesting::Drawn> drawn = Layer(place, 0);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(0xFFC8C8C8u, drawn[0].texel);
    FrameSetFocus(place);
    Tick();
    drawn = Layer(place, 0);
    // One outline plus the eight handles, parts 4 to 11.
    ASSERT_EQ(9u, drawn.size());
    for (const UiTesting::Drawn& d : drawn)
        EXPECT_EQ(0xFFFFFF00u, d.texel);
}

}  // namespace

namespace {

// Window 0 is 50 from the right and top edges. Window 1 has 350 free on the left against 450 on
// the right, and 300 below against 400 above, so left and bottom are nearest. The last window is
// exactly centred in 1000 by 800 and gets no edge flags.
TEST_F(DlgCustomizeTest, AMovedWindowKeepsToItsNearestEdgesWhenTheScreenChangesSize) {
    // Near the top right corner; in the middle; in the middle but of a kind that is never centred.
    FrameSetRect(m_windows[0], {750, 650}, {200, 100});
    FrameDestroy(m_windows[1]);
    // The window is made anew because its style is given at creation.
    m_windows[1] = Make(m_root, 0, 0x800, CODES[1]);
    FrameSetRect(m_windows[1], {350, 300}, {200, 100});
    const HFrame middle = Make(m_root, 0, 0, CODES[3]);
    FrameSetRect(middle, {400, 350}, {200, 100});
    Tick();
    Page();
    struct Case {
        uint32_t place;
        HFrame window;
        uint32_t anchor;
    } cases[] = {
        {0, m_windows[0], FRAME_PLACE_RIGHT | FRAME_PLACE_TOP},
        {1, m_windows[1], FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM},
        {2, middle, 0},  // the third placement frame: the window before it has none
    };
    const float s = FrameGetUiScale();
    for (const Case& c : cases) {
        ASSERT_TRUE(Place(c.place));
        // A single nudge makes the page place the window, which sets its anchor and shifts it
        // right by s.
        Key(Place(c.place), 30);
        FramePlacement placement;
        FrameGetPosition(c.window, &placement);
        EXPECT_EQ(c.anchor, placement.flags & 0x1E) << c.place;
        // The placement frame needs the same anchor as its window, or the two would part when the
        // root is resized.
        FrameGetPosition(Place(c.place), &placement);
        EXPECT_EQ(c.anchor, placement.flags & 0x1E) << c.place;
    }
    // The root grows by 200 and 100. Window 0 moves the full amount, from 750 + s to 950 + s and
    // from 650 to 750. Window 1 keeps its x, and the centred window moves by half, from 400 + s to
    // 500 + s.
    FrameSetRect(m_root, {0, 0}, {1200, 900});
    Tick();
    EXPECT_FLOAT_EQ(950 + s, Position(m_windows[0]).x) << "the gap to the right edge stays";
    EXPECT_FLOAT_EQ(750, Position(m_windows[0]).y);
    EXPECT_FLOAT_EQ(950 + s, Position(Place(0)).x);
    EXPECT_FLOAT_EQ(350 + s, Position(m_windows[1]).x);
    EXPECT_FLOAT_EQ(500 + s, Position(middle).x) << "a centred window stays centred";
}

TEST_F(DlgCustomizeTest, APlacementFrameShowsItsWindowsTitle) {
    std::vector<uint32_t> files;
    // Maps the literal text id to its first string parameter, so that encoded literals resolve to
    // their own words.
    DlgTesting::SetStrings({{0, {{DLG_TEXT_LITERAL, u"%str1%"}}}}, &files);
    FrameSetTitle(m_windows[0], Literal(u"Inventory").c_str());
    // The title is not readable right after it is set, so the test ticks until it is there before
    // opening the page.
    TextTesting::TickUntil([this] { return FrameGetTitle(m_windows[0])[0] != 0; });
    Page();
    FrameBroadcastMsg(UI_MSG_OPTIONS_LAYOUT_PAGE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    Tick();
    const std::vector<UiTesting::Drawn> title = Layer(Place(0), 3);
    ASSERT_EQ(1u, title.size());
    EXPECT_EQ(u"Inventory", title[0].text);
    EXPECT_EQ(0xFFFFFF00u, title[0].texel);
    EXPECT_TRUE(Layer(Place(1), 3).empty()) << "a window without a title shows none";
    DlgTesting::RemoveStrings(files);
}

TEST_F(DlgCustomizeTest, TheWindowListFillsTheLeftAndTheButtonsStandInTheRightColumn) {
    const HFrame page = Page();
    const auto rect = [page](uint32_t code) { return FrameGetFrameRect(FrameGetChild(page, code)); };
    // The page is 600 wide at x 0, so 390 leaves 210 for the button column.
    EXPECT_LE(rect(5).x1, 390.0f);
    for (uint32_t code : {0u, 1u, 2u, 3u})
        EXPECT_GE(rect(code).x0, 390.0f) << code;
    // With y growing upward, a top edge at or under another frame's bottom edge means below it.
    // The 0.01 allows for float rounding.
    EXPECT_LE(rect(1).y1, rect(0).y0 + 0.01f) << "undo below reset";
    EXPECT_LE(rect(0).y1, rect(3).y0 + 0.01f);
    EXPECT_GE(rect(0).x1 - rect(0).x0, 140.0f);
    EXPECT_LE(rect(5).y1, rect(4).y0 + 0.01f) << "under the header";
}

}  // namespace
