// The cursor part: the built-in arrow decoded by libsquish, the show counter, the software
// cursor's hot-spot placement and the drag frame.
#include "Engine/Frame/Tests/FrameInputFixture.h"

#include <squish.h>

namespace {

using FrameInputTesting::Received;

// The arrow as drawn, from the top; everything outside is transparent.
const char* const EXPECTED_ARROW[] = {
    "B",         "BB",        "BWB",        "BWWB",        "BWWWB",        "BWWWWB",      "BWWWWWB",
    "BWWWWWWB",  "BWWWWWWWB", "BWWWWWWWWB", "BWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB",    "BWWBBWWB",
    "BWB..BWWB", "BB...BWWB", "B.....BWWB", "......BWWB",  ".......BWWB",  ".......BWWB", "........BB",
};

// Rows are stored only up to their last drawn pixel, so a column past the end of its string counts
// as transparent: (20, 0) gives '.'. The row test comes first because EXPECTED_ARROW has 21 rows
// and may not be indexed for a y of 21 or more.
char Expected(uint32_t x, uint32_t y) {
    if (y >= std::size(EXPECTED_ARROW) || x >= strlen(EXPECTED_ARROW[y]))
        return '.';
    return EXPECTED_ARROW[y][x];
}

TEST(FrameCursorImage, TheBuiltInArrowDecodesToTheDrawnPixels) {
    uint8_t blocks[FRAME_CURSOR_IMAGE_BYTES];
    FrameCursorDefaultImage(blocks);
    std::vector<uint8_t> rgba(32 * 32 * 4);
    squish::DecompressImage(rgba.data(), 32, 32, blocks, squish::kDxt1);
    std::string mismatches;
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const uint8_t* p = &rgba[(y * 32 + x) * 4];
            // A pixel that is neither fully transparent nor opaque pure black or white keeps '?',
            // which matches no character of the drawing and so is reported as a mismatch.
            char got = '?';
            if (p[3] == 0)
                got = '.';
            else if (p[3] == 255 && p[0] == 0 && p[1] == 0 && p[2] == 0)
                got = 'B';
            else if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255)
                got = 'W';
            if (got != Expected(x, y))
                mismatches += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ("", mismatches);
    // Each 8-byte DXT1 block starts with its two 16-bit endpoint colours, low byte first. Black
    // before white, the smaller value first, selects the three-colour mode whose fourth index is
    // transparent; swapped endpoints would leave no transparent pixels. The 64 blocks are 8 x 8
    // tiles of 4 x 4 pixels, and even the empty ones must keep this order.
    for (uint32_t b = 0; b < 64; ++b) {
        EXPECT_EQ(0u, blocks[b * 8] | blocks[b * 8 + 1] << 8) << b;
        EXPECT_EQ(0xFFFFu, blocks[b * 8 + 2] | blocks[b * 8 + 3] << 8) << b;
    }
}

TEST(FrameCursorImage, TheSoftwareSquarePutsTheHotSpotPixelCentreOnThePointer) {
    struct Row {
        int32_t hotX, hotY;
        float size;
        Vec2 offset;
    };
    for (const Row& row : {Row{0, 0, 32, {-0.5f, -31.5f}}, Row{16, 16, 32, {-16.5f, -15.5f}},
                           Row{0, 0, 64, {-1.0f, -63.0f}}, Row{31, 31, 32, {-31.5f, -0.5f}}}) {
        // The hot spot counts rows from the top while the offset runs from the lower-left corner,
        // so y is flipped. Hot spot (16, 16) at size 32 gives x = -(16 + 0.5) and y = -(32 - 16 -
        // 0.5), which is (-16.5, -15.5); at size 64 a cursor pixel is 2 units wide, so (0, 0)
        // gives (-1, -63).
        const Vec2 offset = FrameCursorModelOffset(row.hotX, row.hotY, row.size);
        EXPECT_FLOAT_EQ(row.offset.x, offset.x) << row.hotX << "," << row.hotY;
        EXPECT_FLOAT_EQ(row.offset.y, offset.y) << row.hotX << "," << row.hotY;
        // The hot pixel's centre, measured from the square's lower-left corner, cancels the offset.
        const float pixel = row.size / 32.0f;
        EXPECT_FLOAT_EQ(0.0f, offset.x + (float(row.hotX) + 0.5f) * pixel);
        EXPECT_FLOAT_EQ(0.0f, offset.y + (32.0f - float(row.hotY) - 0.5f) * pixel);
    }
}

class FrameCursorTest : public FrameInputTesting::FrameInputTest {};

TEST_F(FrameCursorTest, TwoHidesAndOneShowLeaveItHiddenAndOnlyADeviceCursorIsAnnounced) {
    const HFrame watcher = Make(m_root);
    FrameRegisterMsg(watcher, FRAME_MSG_CURSOR_SHOWN);
    std::vector<uintptr_t> announced;
    spy.On(watcher, FRAME_MSG_CURSOR_SHOWN, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        announced.push_back(reinterpret_cast<uintptr_t>(data));
        return false;
    });
    // Each round hides twice and shows twice, so the counter is balanced again before the next
    // one. Only the first hide (0) and the last show (1) change the visible state, and those are
    // the two announcements the device cursor makes; the nested calls send nothing.
    for (const bool software : {false, true}) {
        announced.clear();
        FrameCursorSetSoftware(software);
        FrameShowCursor(false);
        FrameShowCursor(false);
        FrameShowCursor(true);
        EXPECT_FALSE(FrameIsCursorShown());
        FrameShowCursor(true);
        EXPECT_TRUE(FrameIsCursorShown());
        EXPECT_EQ(software ? std::vector<uintptr_t>{} : (std::vector<uintptr_t>{0, 1}), announced)
            << software;
    }
}

// The placer's lambda captures nothing, so it records into this file-level vector, which a test
// has to clear before it starts counting.
std::vector<Rect> s_placed;
const FrameCursorPlacer PLACER = {[](Frame*, const Rect& rect) { s_placed.push_back(rect); }};

TEST_F(FrameCursorTest, TheDragFrameFollowsTheCursorMinusTheGrabOffsetAndNeverCatchesTheMouse) {
    s_placed.clear();
    FrameSetCursorPlacer(&PLACER);
    const HFrame under = Place(m_root, {0, 0, 1000, 500}, FRAME_MOUSE_HOVER);
    Mouse(EVENT_MOUSE_MOVE, 100, 200);
    const HFrame drag = FrameBeginDragFrame(0x4, Testing::CFrameSpy::Proc(0), nullptr, 40, 20, 10, 5);
    ASSERT_NE(0u, drag);
    EXPECT_EQ(drag, FrameGetDragFrame());
    EXPECT_EQ(m_root, FrameGetParent(drag));
    EXPECT_EQ(uint32_t(-2), FrameGetChildCode(drag));
    // The caller passed style 0x4; the bit 0x20 is added by the call itself.
    EXPECT_EQ(0x24u, FrameTestStyles(drag, 0xFFFF));
    EXPECT_EQ(0u, FrameGetMouseFlags(drag));
    Mouse(EVENT_MOUSE_MOVE, 300, 100);
    // One placement comes from the start of the drag and one from the move. With the pointer at
    // (100, 200), a grab offset of (10, 5) and a size of 40 x 20, the first rectangle runs from
    // (90, 195) to (130, 215).
    ASSERT_EQ(2u, s_placed.size());
    EXPECT_FLOAT_EQ(90.0f, s_placed[0].x0);
    EXPECT_FLOAT_EQ(195.0f, s_placed[0].y0);
    EXPECT_FLOAT_EQ(130.0f, s_placed[0].x1);
    EXPECT_FLOAT_EQ(215.0f, s_placed[0].y1);
    EXPECT_FLOAT_EQ(290.0f, s_placed[1].x0);
    EXPECT_FLOAT_EQ(95.0f, s_placed[1].y0);
    EXPECT_EQ(under, FrameGetMouseFocus());
    // The frame procedure is given here, so it is the drag frame still open that trips the assert.
    EXPECT_ASSERT(FrameBeginDragFrame(0, Testing::CFrameSpy::Proc(0), nullptr, 1, 1, 0, 0),
                  "frameProc && !s_dragFrame");
    FrameEndDragFrame();
    EXPECT_FALSE(FrameIsValid(drag));
    EXPECT_EQ(0u, FrameGetDragFrame());
    FrameSetCursorPlacer(nullptr);
}

}  // namespace
