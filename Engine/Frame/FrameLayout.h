// The frame system's geometry: placement of frames in their parents, the layout pass, margins,
// the interface scale, forms, layout anchors, fonts and text styles.
//
// Coordinates are interface units with y upward and the origin at the screen's lower-left corner;
// rectangles are {x0, y0, x1, y1} with y0 the lower edge.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Placement flags of a frame's rectangle ----
enum : uint32_t {
    FRAME_PLACE_FORM = 0x1,
    FRAME_PLACE_LEFT = 0x2,
    FRAME_PLACE_BOTTOM = 0x4,
    FRAME_PLACE_RIGHT = 0x8,
    FRAME_PLACE_TOP = 0x10,
    FRAME_PLACE_OWNER = 0x20,
};

// The placement record: flags and the four edge values, whose meaning the flags give.
struct FramePlacement {
    uint32_t flags;
    float left;
    float bottom;
    float right;
    float top;
};

// FRAME_MSG_GET_CLIENT_RECT: the border insets, all zero when the message is sent.
struct FrameInsets {
    float left;
    float bottom;
    float right;
    float top;
};
// FRAME_MSG_MEASURE: the available size; the procedures write the wanted size to *result.
struct FrameMeasureMsg {
    float width;
    float height;
    Vec2* result;
};
// FRAME_MSG_SIZE: the client size and the frame rectangle relative to the client's lower-left corner.
struct FrameSizeMsg {
    float width;
    float height;
    Rect rect;
};
// FRAME_MSG_MOVE: the position in the parent's client area, the frame's size and the parent's
// client size.
struct FrameMoveMsg {
    float x;
    float y;
    float width;
    float height;
    float parentWidth;
    float parentHeight;
};

// FRAME_MSG_HIT_TEST (point from the frame's lower-left corner, frame size) and
// FRAME_MSG_HIT_TEST_CLIENT (from the client's, client size): the procedures may change *element.
struct FrameHitTestMsg {
    float x;
    float y;
    float width;
    float height;
    uint32_t* element;
};

// FRAME_MSG_LANGUAGE: the new interface language and bit 1 of FrameSetLanguage's use flags.
struct FrameLanguageMsg {
    uint32_t language;
    uint32_t flag;
};

// ---- Rectangles, layout and mapping ----
Rect FrameGetRect(HFrame frameId);  // the clip rectangle
FrameInsets FrameGetClientRect(HFrame frameId);
// The client rectangle in screen space, as the last layout left it.
Rect FrameGetClientScreenRect(HFrame frameId);
// The frame rectangle in screen space.
Rect FrameGetFrameRect(HFrame frameId);
Vec2 FrameGetDefSize(HFrame frameId);
Vec2 FrameMeasure(HFrame frameId, const Vec2& available);
Vec2 FrameMeasureUnbounded(HFrame frameId);
void FrameGetGeometry(HFrame frameId, Vec2* position, Vec2* size, Vec2* parentSize, uint32_t* placementFlags);
void FrameGetPosition(HFrame frameId, FramePlacement* position);
Vec2 FrameGetScreenRect();
void FrameSetRect(HFrame frameId, const Vec2& position, const Vec2& size);
void FrameSetRectEx(HFrame frameId, const Vec2& position, const Vec2& size, uint32_t placementFlags);
void FrameSetPos(HFrame frameId, const Vec2& position);
void FrameSetPosition(HFrame frameId, const FramePlacement* position);
void FrameSetSize(HFrame frameId, const Vec2& size);
void FrameSetWidth(HFrame frameId, float width);
void FrameSetHeight(HFrame frameId, float height);
void FrameSetDefSize(HFrame frameId, uint16_t width, uint16_t height);
void FrameSetSizeHint(HFrame frameId, uint16_t width, uint16_t height);
void FrameSetChildOffset(HFrame frameId, const Vec2& offset);
void FrameRelayout(HFrame frameId);
void FrameInvalidate(HFrame frameId);
Vec2 FrameMapPoint(HFrame srcFrameId, const Vec2& point, HFrame dstFrameId);
Vec2 FrameMapNormalizedPoint(HFrame frameId, const Vec2& point);
Vec2 FrameMapToNormalized(HFrame frameId, const Vec2& point);
Vec2 FrameSnapToUnit(const Vec2& point);
float FrameRoundToUnit(float value);
Vec2 FramePixelsToUnits(const Vec2& point);
Rect FrameSnapRectToPixels(const Rect& rect);

// The graphics core's projection for the frame's 3-D content (perspective type 0 diagonal,
// 1 horizontal, 2 vertical field of view), and the 2-D view that maps a rectangle onto the device.
void FrameSet3dView(HFrame frameId, float fov, float zFar, uint32_t perspectiveType);
void FrameSet2dView(const Rect& rect);

// Runs the layout queue: once per rendered frame, before drawing.
void FrameLayoutRun();
// Lays the whole tree out afresh (screen size, interface scale, UI size or text scale changed).
void FrameRelayoutAll();
// Whether the frame waits in the layout queue.
bool FrameLayoutIsQueued(HFrame frameId);
// Sends the frame its size message once more within this layout run, when the queue has run dry:
// a frame whose layout reads what its descendants were given (their rectangles), or measures them,
// asks for it while it places them. Asked twice before that, it comes once.
void FrameRelayoutAfterQueue(HFrame frameId);
// Whether the size message the frame is handling is that later one.
bool FrameLayoutIsLate(HFrame frameId);

// ---- Margins ----
// Placement flags of FramePlaceInMargins.
enum : uint32_t {
    FRAME_MARGIN_BOTTOM = 0x1,
    FRAME_MARGIN_CENTER = 0x2,
    FRAME_MARGIN_LEFT = 0x4,
    FRAME_MARGIN_RIGHT = 0x8,
    FRAME_MARGIN_TOP = 0x10,
    FRAME_MARGIN_FILL_H = 0x20,
    FRAME_MARGIN_FILL_V = 0x40,
    FRAME_MARGIN_CONSUME_H = 0x80,
    FRAME_MARGIN_CONSUME_V = 0x100,
};
struct FrameMarginsParams {
    enum : uint32_t {
        INPUT_WIDTH_EXACT = 0x1,
        INPUT_WIDTH_MAX = 0x2,
        INPUT_WIDTH_MIN = 0x4,
        INPUT_HEIGHT_EXACT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float width;
    float height;
    // Written by the placement.
    float x;
    float y;
    float placedWidth;
    float placedHeight;
};
void FramePlaceInMargins(HFrame frameId, uint32_t flags, Rect* margins, FrameMarginsParams* params);
void FramePlaceInMarginsEx(HFrame frameId, uint32_t flags, Rect* margins, Vec2* occupiedDims,
                           FrameMarginsParams* params);
void FrameMarginsInset(float amount, uint32_t marginsFlags, Rect* margins);
void FrameMarginsConsume(float amount, uint32_t marginsFlags, Rect* margins, Vec2* occupiedDims);

// ---- Interface scale ----
void FrameComputeUiScale(uint32_t pixelWidth, uint32_t pixelHeight, float textScale);
float FrameGetUiScale();  // the pixel unit
// DPI scale of the display and its switch; the client size last given to FrameSetClientSize.
void FrameSetClientSize(uint32_t pixelWidth, uint32_t pixelHeight);
void FrameGetClientSize(uint32_t* pixelWidth, uint32_t* pixelHeight);
void FrameSetDpiScaling(bool enabled, uint32_t fixedDpi);
void FrameSetLanguage(uint32_t language, uint32_t useFlags);
void FrameSetUiSize(int32_t uiSize);
int32_t FrameReapplyUiSize();
bool FrameIsUiSizeAuto();
void FrameSetTextScale(int32_t textSize);
// Forgets the interface scale, the layout queue and the DPI settings (start and end of the system).
void FrameLayoutReset();

// ---- Forms ----
enum : uint32_t {
    FRAME_FORM_SCALE_NONE = 0,
    FRAME_FORM_SCALE_CONTAIN = 1,
};
// Letter flags of a form control.
enum : uint32_t {
    FRAME_FORM_B = 0x1,
    FRAME_FORM_L = 0x2,
    FRAME_FORM_R = 0x4,
    FRAME_FORM_T = 0x8,
    FRAME_FORM_S = 0x10,
    FRAME_FORM_H = 0x20,
    FRAME_FORM_V = 0x40,
    FRAME_FORM_FROM_CODE = 0x80000000u,
};
// A control of FrameDefineForm: each number is kept in a 16-bit field.
struct FrameFormControl {
    uint32_t childCode;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t flags;
    uint32_t minWidth;
    uint32_t minHeight;
};
void FrameLoadFormFile(const char16_t* filename);
void FrameDefineForm(HFrame frameId, const char16_t* formName, uint32_t defSizeX, uint32_t defSizeY,
                     uint32_t formControlCount, const FrameFormControl* formControls);
void FrameApplyForm(HFrame frameId, const char16_t* formName);
// Whether an applied form places the frame (a control of its parent's form names it and no rectangle
// set since has taken the place over); a window that lays out in code leaves such frames alone.
bool FrameIsPlacedByForm(HFrame frameId);
// Forgets every form (the end of the frame system).
void FrameFormsReset();

// ---- Layout anchors ----
enum : uint32_t {
    FRAME_ANCHOR_ABOVE = 0x1,
    FRAME_ANCHOR_RIGHT_OF = 0x2,
    FRAME_ANCHOR_LEFT_OF = 0x4,
    FRAME_ANCHOR_BELOW = 0x8,
    FRAME_ANCHOR_CELL_SPAN = 0x10,
    FRAME_ANCHOR_GAP = 0x20,
    FRAME_ANCHOR_ALIGN_BOTTOM = 0x40,
    FRAME_ANCHOR_CENTER = 0x80,
    FRAME_ANCHOR_ALIGN_LEFT = 0x100,
    FRAME_ANCHOR_ALIGN_RIGHT = 0x200,
    FRAME_ANCHOR_ALIGN_TOP = 0x400,
    FRAME_ANCHOR_CLIENT = 0x800,
    FRAME_ANCHOR_FILL_W = 0x10000,
    FRAME_ANCHOR_FILL_H = 0x20000,
    FRAME_ANCHOR_MEASURE_NO_H = 0x40000,
    FRAME_ANCHOR_MEASURE_NO_W = 0x80000,
    FRAME_ANCHOR_SAME = 0x100000,
    FRAME_ANCHOR_AT_MOST = 0x200000,
    FRAME_ANCHOR_AT_LEAST = 0x400000,
    FRAME_ANCHOR_LIMIT = 0x800000,
    FRAME_ANCHOR_MIN_PAIR = 0x1000000,
    FRAME_ANCHOR_OFFSET = 0x2000000,
    FRAME_ANCHOR_SKIP_HIDDEN = 0x4000000,
};
constexpr uint32_t FRAME_ANCHOR_PREVIOUS = 0xFFFFFFFFu;
void FrameAddLayoutAnchor(HFrame frameId, uint32_t childCode, uint32_t flags, uint32_t referenceKey);

// ---- Fonts and text styles ----
struct FrameCharRange {
    uint32_t first;
    uint32_t last;
};
struct FrameTextStyle {
    uint32_t font;
    uint32_t flags;
    uint32_t color;  // 0xAARRGGBB, alpha non-zero
    const char16_t* name;
};
void FrameFontLoad(uint32_t language, uint32_t level, uint32_t fontIndex, uint32_t flags, int32_t extentX,
                   int32_t extentY, uint32_t fileCount, const char16_t* const* filenames,
                   const FrameCharRange* charRange, int32_t baseline);
float FrameFontGetScale();
void FrameFontPickScaleLevel(float uiScale);
void FrameFontResetCache();
// The font's height in interface units (the cache entry's pixels times the pixel unit), its
// flags and its baseline snapped to the pixel unit; each out may be null. The font itself is the
// graphics core's and is reached through its provider.
void FrameFontGet(uint32_t fontIndex, uint32_t* font, float* height, uint32_t* flags, float* baseline);
// Gives back a font handle that FrameFontGet handed out.
void FrameFontClose(uint32_t font);
void FrameTextStyleDefine(uint32_t style, uint32_t fontIndex, uint32_t flags, const uint32_t* color,
                          const char16_t* name);
const FrameTextStyle* FrameTextStyleGet(uint32_t style);
int32_t FrameTextMlFontTag(const char16_t* textMlFontTag);
float FrameGetFontHeight(HFrame frameId);
float FrameTextStyleGetFontHeight(int32_t style);
float FrameGetDefaultFontHeight();
void FrameSetTextStyle(HFrame frameId, int32_t style);
// Forgets the font table, the cache, the settings and the styles.
void FrameFontsReset();

// What the frame system needs of the graphics core's fonts; fonts are numbered handles, 0 none.
struct FrameFontProvider {
    uint32_t (*createDefault)();
    uint32_t (*create)(int32_t extentX, int32_t extentY);
    void (*addFile)(uint32_t font, uint32_t first, uint32_t last, const char16_t* filename);
    float (*lineHeight)(uint32_t font);
    uint32_t (*duplicate)(uint32_t font);
    void (*close)(uint32_t font);
};
// Null restores the built-in provider, whose fonts only count references and whose line height is
// the height the font was made with.
void FrameSetFontProvider(const FrameFontProvider* provider);
// The provider over the graphics core's fonts (GrFontCreate, GrFontAddFile, GrFontGetMetrics,
// GrFontCreateDefault), and the graphics font behind one of its numbers (null for none).
const FrameFontProvider* FrameGrFontProvider();
struct HGrFont__* FrameGrFontGet(uint32_t font);
