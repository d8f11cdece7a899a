// The cursor part: the built-in default cursor image, the show counter, the software cursor
// model's placement and the drag frame that follows the cursor.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"

namespace FrCursorDetail {

constexpr uint32_t CURSOR_SIDE = 32;
constexpr uint32_t BLOCKS_PER_ROW = CURSOR_SIDE / 4;
constexpr uint32_t BLOCK_BYTES = 8;
constexpr uint32_t DRAWN_ROWS = 21;
constexpr uint32_t DRAWN_COLUMNS = 12;
constexpr uint32_t PIXEL_BLACK = 0;
constexpr uint32_t PIXEL_WHITE = 1;
constexpr uint32_t PIXEL_CLEAR = 3;
constexpr HFrame DRAG_FRAME_CODE = uint32_t(-2);

// The arrow's drawn corner; every other pixel of the 32 x 32 image is transparent.
const char* const ARROW[DRAWN_ROWS] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
    "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWWWWWB.", "BWWWWWWBBBBB",
    "BWWWBWWB....", "BWWBBWWB....", "BWB..BWWB...", "BB...BWWB...", "B.....BWWB..", "......BWWB..",
    ".......BWWB.", ".......BWWB.", "........BB..",
};

uint32_t ArrowPixel(uint32_t x, uint32_t y) {
    if (y >= DRAWN_ROWS || x >= DRAWN_COLUMNS)
        return PIXEL_CLEAR;
    switch (ARROW[y][x]) {
        case 'B':
            return PIXEL_BLACK;
        case 'W':
            return PIXEL_WHITE;
        default:
            return PIXEL_CLEAR;
    }
}

int32_t s_showCount;
uint32_t s_sysCursor;
bool s_software;
HFrame s_dragFrame;
Vec2 s_dragGrab;
Vec2 s_dragSize;
Vec2 s_cursorPos;
const FrameCursorPlacer* s_placer;

void PlaceDragFrame() {
    if (!s_dragFrame || !Validate(s_dragFrame) || !s_placer)
        return;
    const Vec2 screen = FrameScreenUnits();
    const float x = s_cursorPos.x * screen.x - s_dragGrab.x;
    const float y = s_cursorPos.y * screen.y - s_dragGrab.y;
    s_placer->place(Frame::FromId(s_dragFrame), {x, y, x + s_dragSize.x, y + s_dragSize.y});
}

}  // namespace FrCursorDetail

void FrameCursorDefaultImage(uint8_t* blocks) {
    using namespace FrCursorDetail;
    ASSERT(blocks);
    for (uint32_t by = 0; by < BLOCKS_PER_ROW; ++by) {
        for (uint32_t bx = 0; bx < BLOCKS_PER_ROW; ++bx) {
            uint8_t* block = blocks + (by * BLOCKS_PER_ROW + bx) * BLOCK_BYTES;
            // Colour 0 black at or below colour 1 white selects the three-colour mode, in which
            // index 3 is transparent.
            block[0] = 0x00;
            block[1] = 0x00;
            block[2] = 0xFF;
            block[3] = 0xFF;
            for (uint32_t row = 0; row < 4; ++row) {
                uint8_t bits = 0;
                for (uint32_t column = 0; column < 4; ++column)
                    bits |= uint8_t(ArrowPixel(bx * 4 + column, by * 4 + row) << (2 * column));
                block[4 + row] = bits;
            }
        }
    }
}

Vec2 FrameCursorModelOffset(int32_t hotX, int32_t hotY, float size) {
    const float side = float(FrCursorDetail::CURSOR_SIDE);
    return {-(float(hotX) / side + 1.0f / 64.0f) * size, -(1.0f - float(hotY) / side - 1.0f / 64.0f) * size};
}

void FrameCursorSetSoftware(bool software) {
    FrCursorDetail::s_software = software;
}

void FrameSetCursorPlacer(const FrameCursorPlacer* placer) {
    FrCursorDetail::s_placer = placer;
}

void FrameCursorPlace(Frame* frame, const Rect& rect) {
    if (FrCursorDetail::s_placer)
        FrCursorDetail::s_placer->place(frame, rect);
}

void FrameCursorMoved(float x, float y) {
    FrCursorDetail::s_cursorPos = {x, y};
    FrCursorDetail::PlaceDragFrame();
}

void FrameCursorChooseStandard(uint32_t cursor) {
    ASSERT(cursor < FRAME_CURSORS);
    FrCursorDetail::s_sysCursor = cursor;
}

uint32_t FrameCursorGetStandard() {
    return FrCursorDetail::s_sysCursor;
}

void FrameCursorReset() {
    using namespace FrCursorDetail;
    s_sysCursor = 0;
    s_showCount = 0;
    s_software = false;
    s_dragFrame = 0;
    s_cursorPos = {0, 0};
}

void FrameShowCursor(bool show) {
    using namespace FrCursorDetail;
    const bool wasShown = s_showCount >= 0;
    s_showCount += show ? 1 : -1;
    const bool shown = s_showCount >= 0;
    // A software cursor is simply not drawn while hidden; a device cursor is told and so are the
    // frames that follow it.
    if (shown == wasShown || s_software)
        return;
    FrameBroadcastInternal(FRAME_MSG_CURSOR_SHOWN, reinterpret_cast<void*>(uintptr_t(shown ? 1 : 0)),
                           nullptr);
}

bool FrameIsCursorShown() {
    return FrCursorDetail::s_showCount >= 0;
}

HFrame FrameBeginDragFrame(uint32_t styles, FrameProc frameProc, void* createParam, float width, float height,
                           float grabX, float grabY) {
    using namespace FrCursorDetail;
    ASSERT(frameProc && !s_dragFrame);
    const HFrame id =
        FrameCreate(0, styles | FRAME_STYLE_POPUP, DRAG_FRAME_CODE, frameProc, createParam, nullptr);
    if (!Validate(id))
        return 0;
    Frame* frame = Frame::FromId(id);
    frame->mouseFlags = 0;
    FrameSetDragFrame(frame);
    s_dragFrame = id;
    s_dragGrab = {grabX, grabY};
    s_dragSize = {width, height};
    PlaceDragFrame();
    return id;
}

HFrame FrameGetDragFrame() {
    return FrCursorDetail::s_dragFrame && Validate(FrCursorDetail::s_dragFrame) ? FrCursorDetail::s_dragFrame
                                                                                : 0;
}

void FrameEndDragFrame() {
    using namespace FrCursorDetail;
    const HFrame id = s_dragFrame;
    s_dragFrame = 0;
    FrameSetDragFrame(nullptr);
    if (id && Validate(id))
        FrameClose(id);
}
