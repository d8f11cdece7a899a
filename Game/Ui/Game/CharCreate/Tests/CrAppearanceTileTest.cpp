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

std::vector<uint32_t> s_sounds;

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
        sink = std::make_unique<Testing::CFrameMsgSink>();
        sink->Listen(CR_MSG_APPEARANCE_CHANGED);
    }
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
        return m_tile;
    }
    CrTileState TileState() {
        CrTileState state{};
        EXPECT_TRUE(CrAppearanceTileGetState(m_tile, &state));
        return state;
    }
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
    Tile(CHAR_APPEARANCE_HAIR_STYLE, 1);
    GmDollState doll{};
    ASSERT_TRUE(GmDollGetState(m_tile, &doll));
    EXPECT_EQ(CrAppearancePortraitWord(context->GetAppearance(), CHAR_APPEARANCE_HAIR_STYLE, 1),
              doll.appearance);
    EXPECT_EQ(0xFu, CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, doll.appearance));

    FrameMouseMsg press{};
    SendTile(FRAME_MSG_MOUSE_DOWN, press);
    EXPECT_EQ(1u, context->GetProperty(CHAR_APPEARANCE_HAIR_STYLE));
    EXPECT_EQ((std::vector<uint32_t>{CR_PICK_SOUND}), s_sounds);
    ASSERT_EQ(1u, sink->Heard().size());
    EXPECT_EQ(uintptr_t(CHAR_APPEARANCE_HAIR_STYLE), sink->Heard()[0].data);
}

TEST_F(CrAppearanceTileTest, HoverAndSelectionRaiseThePortraitOnSprings) {
    Tile(CHAR_APPEARANCE_FACE, 0);
    FrameSendInternal(Frame::FromId(m_tile), FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(1), nullptr);
    CrTileState s = TileState();
    EXPECT_TRUE(s.hovered);
    EXPECT_EQ(CR_TILE_OFFSET_RAISED, s.offsetTarget);
    EXPECT_EQ(CR_TILE_SIZE_RAISED, s.sizeTarget);
    EXPECT_EQ(CR_TILE_SIZE, s.size) << "the spring has not moved yet";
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
    SendTile(CR_TILE_MSG_SELECT, 0u);
    EXPECT_EQ(0.0f, TileState().offsetTarget);
}

TEST_F(CrAppearanceTileTest, FadesStepOnTheTimerToTheEnd) {
    Tile(CHAR_APPEARANCE_FACE, 2);
    SendTile(CR_TILE_MSG_FADE, CrTileFade{0, 1, 0.5f});
    EXPECT_EQ(0.0f, TileState().opacity);
    SendTile(FRAME_MSG_TIMER, FrameTimerMsg{0, 0.25f});
    EXPECT_FLOAT_EQ(0.5f, TileState().opacity);
    SendTile(CR_TILE_MSG_FADE, CrTileFade{1, 0, 0.5f});
    EXPECT_FLOAT_EQ(0.5f, TileState().opacity);
    SendTile(FRAME_MSG_TIMER, FrameTimerMsg{0, 1.0f});
    EXPECT_EQ(0.0f, TileState().opacity);
}

}  // namespace crappearancetiletest
