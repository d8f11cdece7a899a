// A portrait of the appearance pickers: a doll of the fixture player showing one choice, which
// rises on hover or selection, chooses its value with a click and fades without jumps.
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/Game/Tests/GmDollFixture.h"

#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace crappearancetiletest {

// The sound hook is given a lambda without captures, so the file ids it receives go to a list
// outside the fixture; SetUp empties it so that one test's sounds are not counted in the next.
std::vector<uint32_t> s_sounds;

// Sends messages straight to a single portrait and reads the result back from its state, the
// context, the sounds and the heard messages. One portrait per test: TearDown destroys only the
// one in m_tile.
class CrAppearanceTileTest : public GmDollTesting::GmDollTest {
protected:
    void SetUp() override {
        GmDollTest::SetUp();
        prefs.Start();
        CrAppearanceSetSoundProc([](uint32_t file) { s_sounds.push_back(file); });
        s_sounds.clear();
        Player(false);
        context = std::make_unique<CrContext>(0);
        // The fixture player has one choice of each and the colours the game data lists first.
        for (uint32_t property : {CHAR_APPEARANCE_FACE, CHAR_APPEARANCE_HAIR_COLOR,
                                  CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_SKIN_COLOR})
            context->SetProperty(property, 0);
        // Created only after the properties above are set, so the changes made by the setup are
        // not among those heard; the click test expects exactly one.
        sink = std::make_unique<Testing::CFrameMsgSink>();
        sink->Listen(CR_MSG_APPEARANCE_CHANGED);
    }
    // The portrait was created with a raw pointer to the context, so it goes before the context
    // does.
    void TearDown() override {
        if (m_tile)
            FrameDestroy(m_tile);
        sink.reset();
        context.reset();
        CrAppearanceSetSoundProc(nullptr);
        prefs.Stop();
        GmDollTest::TearDown();
    }
    HFrame Tile(uint32_t property, uint32_t index) {
        CrTileCreate create{context.get(), property, index};
        m_tile = FrameCreate(m_root, CR_TILE_STYLES, 3 + index, CrAppearanceTileProc, &create, nullptr);
        // As its picker makes it: a portrait does not turn under a held button, so a press chooses.
        GmDollView view{0, 0, 0};
        FrameSendMsg(m_tile, DOLL_MSG_VIEW, &view, nullptr);
        return m_tile;
    }
    // A failed read is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value; the caller then gets a zeroed state.
    CrTileState TileState() {
        CrTileState state{};
        EXPECT_TRUE(CrAppearanceTileGetState(m_tile, &state));
        return state;
    }
    // Messages from FRAME_MSG_EX up go by handle, those below it to the Frame itself. The value is
    // taken by copy, so a test can pass a temporary and its address holds for the whole call.
    template <class T>
    void SendTile(uint32_t msg, T value) {
        if (msg >= FRAME_MSG_EX)
            FrameSendMsg(m_tile, msg, &value, nullptr);
        else
            FrameSendInternal(Frame::FromId(m_tile), msg, &value, nullptr);
    }

    PrefTesting::PrefScope prefs;
    std::unique_ptr<CrContext> context;
    std::unique_ptr<Testing::CFrameMsgSink> sink;
    HFrame m_tile = 0;
};

TEST_F(CrAppearanceTileTest, APortraitShowsItsChoiceAndAClickChoosesIt) {
    // The context holds hair style 0, so a press on the portrait of choice 1 is a real change.
    Tile(CHAR_APPEARANCE_HAIR_STYLE, 1);
    GmDollState doll{};
    ASSERT_TRUE(GmDollGetState(m_tile, &doll));
    EXPECT_EQ(CrAppearancePortraitWord(context->GetAppearance(), CHAR_APPEARANCE_HAIR_STYLE, 1),
              doll.appearance);
    // A height of minus one, cut to the width of its field, reads back as 0xF.
    EXPECT_EQ(0xFu, CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, doll.appearance));

    FrameMouseMsg press{};
    SendTile(FRAME_MSG_MOUSE_DOWN, press);
    EXPECT_EQ(1u, context->GetProperty(CHAR_APPEARANCE_HAIR_STYLE));
    EXPECT_EQ((std::vector<uint32_t>{CR_PICK_SOUND}), s_sounds);
    ASSERT_EQ(1u, sink->Heard().size());
    // The message carries the property that changed, not its new value, which listeners read from
    // the context.
    EXPECT_EQ(uintptr_t(CHAR_APPEARANCE_HAIR_STYLE), sink->Heard()[0].data);
}

TEST_F(CrAppearanceTileTest, HoverAndSelectionRaiseThePortraitOnSprings) {
    Tile(CHAR_APPEARANCE_FACE, 0);
    // Here the data pointer is itself the value, non-null for entering and null for leaving, so
    // SendTile, which passes an address, would always read as entering.
    FrameSendInternal(Frame::FromId(m_tile), FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(1), nullptr);
    CrTileState s = TileState();
    EXPECT_TRUE(s.hovered);
    EXPECT_EQ(CR_TILE_OFFSET_RAISED, s.offsetTarget);
    EXPECT_EQ(CR_TILE_SIZE_RAISED, s.sizeTarget);
    EXPECT_EQ(CR_TILE_SIZE, s.size) << "the spring has not moved yet";
    // One short step leaves the spring strictly between rest and raised, which shows that the size
    // moves gradually rather than jumping to its target.
    SendTile(FRAME_MSG_UPDATE, FrameUpdateMsg{0.075f, 0.075f});
    EXPECT_GT(TileState().size, CR_TILE_SIZE);
    EXPECT_LT(TileState().size, CR_TILE_SIZE_RAISED);
    FrameSendInternal(Frame::FromId(m_tile), FRAME_MSG_MOUSE_FOCUS, nullptr, nullptr);
    EXPECT_EQ(CR_TILE_SIZE, TileState().sizeTarget);

    SendTile(CR_TILE_MSG_SELECT, 1u);
    FrameSendInternal(Frame::FromId(m_tile), FRAME_MSG_MOUSE_FOCUS, nullptr, nullptr);
    s = TileState();
    EXPECT_TRUE(s.selected);
    EXPECT_EQ(CR_TILE_SIZE_RAISED, s.sizeTarget) << "leaving a selected portrait keeps it raised";
    // With neither hover nor selection left, nothing holds the portrait up and the target falls
    // back to rest.
    SendTile(CR_TILE_MSG_SELECT, 0u);
    EXPECT_EQ(0.0f, TileState().offsetTarget);
}

TEST_F(CrAppearanceTileTest, FadesStepOnTheTimerToTheEnd) {
    Tile(CHAR_APPEARANCE_FACE, 2);
    SendTile(CR_TILE_MSG_FADE, CrTileFade{0, 1, 0.5f});
    EXPECT_EQ(0.0f, TileState().opacity);
    // Half of the half second has passed, so the opacity is 0.25 / 0.5 = 0.5.
    SendTile(FRAME_MSG_TIMER, FrameTimerMsg{0, 0.25f});
    EXPECT_FLOAT_EQ(0.5f, TileState().opacity);
    // The fade asks to start at 1, but the portrait stands at 0.5 and goes on from there, so
    // reversing a fade midway shows no jump.
    SendTile(CR_TILE_MSG_FADE, CrTileFade{1, 0, 0.5f});
    EXPECT_FLOAT_EQ(0.5f, TileState().opacity);
    // A step longer than what is left of the fade stops at the end value instead of running below
    // zero.
    SendTile(FRAME_MSG_TIMER, FrameTimerMsg{0, 1.0f});
    EXPECT_EQ(0.0f, TileState().opacity);
}

// Adds a picker to the portrait fixture. m_picker holds either one picker or the whole group;
// PickState, Active, Key and Timer are meant for the first case. m_tile stays 0 here.
class CrAppearancePickTest : public CrAppearanceTileTest {
protected:
    // The picker points at the context too, so it must be destroyed before the base class resets
    // it.
    void TearDown() override {
        if (m_picker)
            FrameDestroy(m_picker);
        CrAppearanceTileTest::TearDown();
    }
    HFrame Picker(uint32_t property, uint32_t preset) {
        CrPickCreate create{context.get(), property, preset};
        m_picker = FrameCreate(m_root, CR_PICK_STYLES, 1, CrAppearancePickProc, &create, u"HairColor");
        return m_picker;
    }
    CrPickState PickState() {
        CrPickState state{};
        EXPECT_TRUE(CrAppearancePickGetState(m_picker, &state));
        return state;
    }
    void Active(uint32_t on) { FrameSendMsg(m_picker, CR_PICK_MSG_ACTIVE, &on, nullptr); }
    void Key(uint32_t key) {
        FrameKeyMsg msg{key, 0, 0};
        FrameSendInternal(Frame::FromId(m_picker), FRAME_MSG_KEY_DOWN, &msg, nullptr);
    }
    // Passes exactly one portrait step of time, so each call refills one portrait at most.
    void Timer() {
        FrameTimerMsg msg{0, CR_PORTRAIT_STEP_SECONDS};
        FrameSendInternal(Frame::FromId(m_picker), FRAME_MSG_TIMER, &msg, nullptr);
    }
    HFrame m_picker = 0;
};

TEST_F(CrAppearancePickTest, APickerShowsItsChoicesMovesWithKeysAndRepopulatesStepByStep) {
    Picker(CHAR_APPEARANCE_HAIR_COLOR, 5);
    const uint32_t n = PickState().count;
    // Six choices give column 1 a second row, so the Up key below really moves. With six, the keys
    // go Right 0 to 1, Up 1 to 5, Left 5 to 4, Down 4 to 0.
    ASSERT_GE(n, 6u) << "the game data's hair colours";
    ASSERT_LE(n, CR_PICK_PORTRAITS);
    // A child exists for every place from the start, whatever the number of choices; expanding
    // only decides which are shown.
    for (uint32_t i = 0; i < CR_PICK_PORTRAITS; ++i)
        EXPECT_NE(0u, FrameGetChild(m_picker, CR_PICK_FIRST_TILE + i)) << i;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_picker, CR_PICK_FIRST_TILE)));

    Active(1);
    for (uint32_t i = 0; i < CR_PICK_PORTRAITS; ++i)
        EXPECT_EQ(i < n, FrameIsShown(FrameGetChild(m_picker, CR_PICK_FIRST_TILE + i))) << i;

    // Keys move the choice through the grid and set it in the context.
    EXPECT_EQ(0u, PickState().selected);
    Key(CR_KEY_RIGHT);
    EXPECT_EQ(1u, PickState().selected);
    Key(CR_KEY_UP);
    EXPECT_EQ(CrAppearancePickKey(CR_KEY_UP, 1, n), PickState().selected);
    Key(CR_KEY_LEFT);
    Key(CR_KEY_DOWN);
    // The same keys applied from the inside out: Up, then Left, then Down.
    EXPECT_EQ(CrAppearancePickKey(
                  CR_KEY_DOWN, CrAppearancePickKey(CR_KEY_LEFT, CrAppearancePickKey(CR_KEY_UP, 1, n), n), n),
              PickState().selected);

    // Another property makes the words stale: the expanded picker refills one portrait a step.
    context->SetProperty(CHAR_APPEARANCE_SKIN_COLOR, 1);
    // The first portrait is refilled with the change itself, the others on the timer.
    EXPECT_EQ(1u, PickState().populated);
    Timer();
    EXPECT_EQ(2u, PickState().populated);
    // More steps than portraits remain, so this also checks that the count stops at n.
    for (uint32_t i = 0; i < n; ++i)
        Timer();
    EXPECT_EQ(n, PickState().populated);
    // A height change marks nothing; a collapsed picker waits until it is expanded again.
    Active(0);
    // Portraits replace the height with their own, so their words do not depend on it.
    context->SetProperty(CHAR_APPEARANCE_HEIGHT, 3);
    EXPECT_FALSE(PickState().wordsStale);
    context->SetProperty(CHAR_APPEARANCE_SKIN_COLOR, 0);
    EXPECT_TRUE(PickState().wordsStale);
    const uint32_t selected = PickState().selected;
    Key(CR_KEY_RIGHT);
    EXPECT_EQ(selected, PickState().selected) << "a collapsed picker takes no keys";
    // Expanding takes up the waiting refill and clears the mark.
    Active(1);
    EXPECT_FALSE(PickState().wordsStale);
}

TEST_F(CrAppearancePickTest, TheGroupExpandsThePickerUnderTheMouseAndLaysThemOut) {
    // The group takes the context itself as its creation data, and its pickers are its children by
    // index. Kept in m_picker so that TearDown destroys it.
    m_picker = FrameCreate(m_root, 0, 0, CrAppearanceProc, context.get(), nullptr);
    FrameSetRect(m_picker, {0, 0}, {1280, 1024});
    FrameLayoutRun();
    auto active = [&](uint32_t child) {
        CrPickState state{};
        EXPECT_TRUE(CrAppearancePickGetState(FrameGetChild(m_picker, child), &state));
        return state.active;
    };
    EXPECT_TRUE(active(0));
    EXPECT_FALSE(active(2));
    // The focus lands on a portrait, a grandchild of the group, so the group has to work out which
    // picker holds it.
    FrameMouseFocusChange change{FrameGetChild(FrameGetChild(m_picker, 2), CR_PICK_FIRST_TILE), 0};
    FrameSendInternal(Frame::FromId(m_picker), FRAME_MSG_MOUSE_FOCUS_CHANGED, &change, nullptr);
    EXPECT_FALSE(active(0));
    EXPECT_TRUE(active(2));
    Vec2 at[2], size[2], parent;
    uint32_t flags;
    // Entry 0 is picker 0 in the left corner, entry 1 is picker 2 in the right one.
    FrameGetGeometry(FrameGetChild(m_picker, 0), &at[0], &size[0], &parent, &flags);
    FrameGetGeometry(FrameGetChild(m_picker, 2), &at[1], &size[1], &parent, &flags);
    EXPECT_EQ(20.0f, at[0].x);
    EXPECT_EQ(CrAppearancePickMeasure(1).y, size[0].y) << "the fixture has one hair style";
    EXPECT_EQ(1280.0f - 20, at[1].x + size[1].x);

    // A portrait stands in its picker's grid by the picker's own height, not by the clip
    // rectangle around it: otherwise the rows land outside the picker and cannot be clicked.
    const HFrame hairColour = FrameGetChild(m_picker, 1);
    const HFrame second = FrameGetChild(hairColour, CR_PICK_FIRST_TILE + 1);
    FrameUpdateMsg update{0, 0};
    // The portrait takes its place on an update; zero time keeps its springs still, and the layout
    // run after it brings the geometry up to date.
    FrameSendInternal(Frame::FromId(second), FRAME_MSG_UPDATE, &update, nullptr);
    FrameLayoutRun();
    Vec2 pickerAt, pickerSize, tileAt, tileSize;
    FrameGetGeometry(hairColour, &pickerAt, &pickerSize, &parent, &flags);
    FrameGetGeometry(second, &tileAt, &tileSize, &parent, &flags);
    // Places count from the picker's bottom edge, so a wrong height shifts every row. For a height
    // of 173, portrait 1 belongs at x = 73 + 8 = 81 and y = 173 - 73 - 23 = 77.
    const Vec2 expected = CrAppearanceTilePosition(1, pickerSize.y);
    EXPECT_EQ(expected.x, tileAt.x);
    EXPECT_EQ(expected.y, tileAt.y);
    EXPECT_LT(tileAt.y + tileSize.y, pickerSize.y);
}

}  // namespace crappearancetiletest
