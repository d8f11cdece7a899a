// The interface scale (screen size in units and the pixel unit), snapping to pixels, the DPI,
// language and size settings that lay the tree out again, and margin placement.
#include "Base/Os/Assert.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <cmath>

namespace FrScaleDetail {

constexpr float SMALL_SCREEN_W = 792.0f;
constexpr float SMALL_SCREEN_H = 536.0f;
constexpr float REDUCED_DIAGONAL_SQ = 1638400.0f;  // 1280 squared
constexpr uint32_t EDGE_FLAGS = 0x1d;

Vec2 s_screen = {1024, 768};
float s_pixelUnit = 1.0f;
// Zero until the first FRAME_MSG_SCREEN_SIZE goes out, so that a real size then counts as a
// change.
uint32_t s_lastPixelW;
uint32_t s_lastPixelH;
float s_textScale = 1.0f;

// The client size given last and the DPI settings that scale it.
uint32_t s_clientW = 1024;
uint32_t s_clientH = 768;
bool s_dpiEnabled;
uint32_t s_fixedDpi;
int32_t s_uiSize;

// The ratio to 96 DPI: a fixed DPI of 144 gives 1.5 and wins over the system's. If the axes differ
// the smaller one counts, and a zero falls back to 96.
float DpiScale() {
    if (!s_dpiEnabled)
        return 1.0f;
    if (s_fixedDpi)
        return float(s_fixedDpi) / 96.0f;
    uint32_t x = 0, y = 0;
    EvtGetDpi(&x, &y);
    const uint32_t dpi = std::min(x, y);
    return float(dpi ? dpi : 96) / 96.0f;
}

// The scale comes first because the layout reads the units it sets. The relayout is called
// outright, as FrameComputeUiScale sends no message when only the font or the DPI changed.
void ReapplyClientSize() {
    FrameComputeUiScale(s_clientW, s_clientH, DpiScale());
    FrameRelayoutAll();
    FrameCursorScreenChanged();
}

Frame* FromId(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId);
}

}  // namespace FrScaleDetail

Vec2 FrameScreenSize() {
    return FrScaleDetail::s_screen;
}

float FramePixelUnit() {
    return FrScaleDetail::s_pixelUnit;
}

float FrameGetUiScale() {
    return FrScaleDetail::s_pixelUnit;
}

// With a font scale of 1, 800x600 has a squared diagonal of 1000000, so s drops to 0.9 and the
// screen becomes about 889x667 units. 1024x768 has a diagonal of exactly 1280 and keeps the full
// scale.
void FrameComputeUiScale(uint32_t pixelWidth, uint32_t pixelHeight, float textScale) {
    using namespace FrScaleDetail;
    const float t = std::max(textScale, 1.0f);
    FrameFontPickScaleLevel(t);
    float s = FrameFontGetScale();
    const float w = float(pixelWidth);
    const float h = float(pixelHeight);
    Vec2 screen = {w, h};
    if (w < SMALL_SCREEN_W || h < SMALL_SCREEN_H) {
        const float k = std::min(h / SMALL_SCREEN_H, w / SMALL_SCREEN_W);
        // The smaller ratio brings both sides up to their limits: 640x480 gives k = 0.808 and
        // 792x594 before the pixel unit is applied. A zero side gives k = 0 and must not be
        // divided by.
        if (k > 0) {
            screen.x /= k;
            screen.y /= k;
        }
    } else if (w * w + h * h < REDUCED_DIAGONAL_SQ) {
        s *= 0.9f;
    }
    s_pixelUnit = 1.0f / s;
    s_screen = {screen.x * s_pixelUnit, screen.y * s_pixelUnit};
    // The pixel unit and screen size are already stored, so a new font level takes effect even
    // without the message.
    if (pixelWidth == s_lastPixelW && pixelHeight == s_lastPixelH)
        return;
    s_textScale = t;
    s_lastPixelW = pixelWidth;
    s_lastPixelH = pixelHeight;
    FrameBroadcastInternal(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
}

// Grows outwards to whole pixels. The slack of 0.01 pixel absorbs float error: at u = 1 a low edge
// of 2.995 snaps to 3, not 2, and a high edge of 3.005 to 3, not 4.
Rect FrameSnapRectToPixels(const Rect& rect) {
    const float u = FrScaleDetail::s_pixelUnit;
    return {std::floor(rect.x0 / u + 0.01f) * u, std::floor(rect.y0 / u + 0.01f) * u,
            std::ceil(rect.x1 / u - 0.01f) * u, std::ceil(rect.y1 / u - 0.01f) * u};
}

Vec2 FrameSnapToUnit(const Vec2& point) {
    const float u = FrScaleDetail::s_pixelUnit;
    return {MathRound(point.x / u) * u, MathRound(point.y / u) * u};
}

// Rounds up: at u = 0.5 a value of 3.2 is 6.4 pixels, which become 7 and return 3.5.
float FrameRoundToUnit(float value) {
    const float u = FrScaleDetail::s_pixelUnit;
    return std::ceil(value / u - 0.01f) * u;
}

// Divides by the screen size in units, so the result is a fraction of it: (512, 384) on 1024x768
// gives (0.5, 0.5).
Vec2 FramePixelsToUnits(const Vec2& point) {
    return {point.x / FrScaleDetail::s_screen.x, point.y / FrScaleDetail::s_screen.y};
}

void FrameGetClientSize(uint32_t* pixelWidth, uint32_t* pixelHeight) {
    *pixelWidth = FrScaleDetail::s_clientW;
    *pixelHeight = FrScaleDetail::s_clientH;
}

// The size is kept so that DPI, language and interface size changes can recompute the scale later.
void FrameSetClientSize(uint32_t pixelWidth, uint32_t pixelHeight) {
    FrScaleDetail::s_clientW = pixelWidth;
    FrScaleDetail::s_clientH = pixelHeight;
    FrScaleDetail::ReapplyClientSize();
}

void FrameSetDpiScaling(bool enabled, uint32_t fixedDpi) {
    using namespace FrScaleDetail;
    if (enabled == s_dpiEnabled && fixedDpi == s_fixedDpi)
        return;
    s_dpiEnabled = enabled;
    s_fixedDpi = fixedDpi;
    ReapplyClientSize();
}

// Bit 0 of useFlags skips the font change and the relayout; the titles and the message follow
// either way. Bit 1 travels in the message as 0 or 1.
void FrameSetLanguage(uint32_t language, uint32_t useFlags) {
    if (language >= LANGUAGES)
        AssertFailed("language < LANGUAGES", __FILE__, __LINE__);
    if (!(useFlags & 1)) {
        FrameFontSetLanguage(int32_t(language));
        FrScaleDetail::ReapplyClientSize();
    }
    FrameNonclientRedecodeTitles();
    FrameLanguageMsg msg = {language, (useFlags >> 1) & 1};
    FrameBroadcastInternal(FRAME_MSG_LANGUAGE, &msg, nullptr);
}

void FrameSetUiSize(int32_t uiSize) {
    // The fonts take the new size before the relayout, because the scale is read back from them.
    FrScaleDetail::s_uiSize = uiSize;
    FrameFontSetUiSize(uiSize);
    FrScaleDetail::ReapplyClientSize();
    // Titles are decoded at the font size of the interface; a new size needs them decoded again.
    FrameNonclientRedecodeTitles();
}

// Only reads back what FrameSetUiSize stored; nothing is laid out.
int32_t FrameReapplyUiSize() {
    return FrScaleDetail::s_uiSize;
}

bool FrameIsUiSizeAuto() {
    return false;
}

void FrameSetTextScale(int32_t textSize) {
    FrameFontSetTextScale(textSize);
    FrameRelayoutAll();
}

// Restores the initial values without a relayout or a message. Zeroing the last pixel size makes
// the next FrameComputeUiScale broadcast even for the size used before.
void FrameLayoutReset() {
    using namespace FrScaleDetail;
    FrameLayoutQueueClear();
    s_screen = {1024, 768};
    s_pixelUnit = 1.0f;
    s_lastPixelW = s_lastPixelH = 0;
    s_textScale = 1.0f;
    s_clientW = 1024;
    s_clientH = 768;
    s_dpiEnabled = false;
    s_fixedDpi = 0;
    s_uiSize = 0;
}

// ---- Margins ----

void FrameMarginsInset(float amount, uint32_t marginsFlags, Rect* margins) {
    ASSERT(margins);
    if (!(marginsFlags & FrScaleDetail::EDGE_FLAGS))
        AssertFailed("marginsFlags & EDGE_FLAGS", __FILE__, __LINE__);
    // Each edge stops at the opposite one, so a valid rectangle stays valid. From 0 to 10 with an
    // amount of 8 on both sides, x0 moves to 8 and x1 then stops at 8, not 2.
    if (marginsFlags & FRAME_MARGIN_LEFT)
        margins->x0 = std::min(margins->x0 + amount, margins->x1);
    if (marginsFlags & FRAME_MARGIN_RIGHT)
        margins->x1 = std::max(margins->x1 - amount, margins->x0);
    if (marginsFlags & FRAME_MARGIN_BOTTOM)
        margins->y0 = std::min(margins->y0 + amount, margins->y1);
    if (marginsFlags & FRAME_MARGIN_TOP)
        margins->y1 = std::max(margins->y1 - amount, margins->y0);
}

void FrameMarginsConsume(float amount, uint32_t marginsFlags, Rect* margins, Vec2* occupiedDims) {
    ASSERT(occupiedDims);
    // Comparing with this copy counts what was really taken: asking for 15 of a width of 10 adds
    // 10.
    const Rect before = *margins;
    FrameMarginsInset(amount, marginsFlags, margins);
    occupiedDims->x += (margins->x0 - before.x0) + (before.x1 - margins->x1);
    occupiedDims->y += (margins->y0 - before.y0) + (before.y1 - margins->y1);
}

namespace FrScaleDetail {

bool RectIsValid(const Rect& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

// Computes the placement in the margins and consumes them; the placed rectangle goes to *placed.
void PlaceInMargins(HFrame frameId, uint32_t flags, Rect* margins, FrameMarginsParams* params, Rect* placed) {
    ASSERT(frameId);
    ASSERT(margins);
    if (!RectIsValid(*margins))
        AssertFailed("MathRectIsValid(*margins)", __FILE__, __LINE__);
    if (params && params->inputMask >= FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST)
        AssertFailed("params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST", __FILE__, __LINE__);
    const uint32_t mask = params ? params->inputMask : 0;
    const Rect m = *margins;
    const float mw = m.x1 - m.x0;
    const float mh = m.y1 - m.y0;
    // Only an exact size changes the limit the frame is measured against; a maximum is applied to
    // the result afterwards.
    const float limitW = (mask & FrameMarginsParams::INPUT_WIDTH_EXACT) ? params->width : mw;
    const float limitH = (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT) ? params->height : mh;
    const bool fixedW = (flags & FRAME_MARGIN_FILL_H) || (mask & FrameMarginsParams::INPUT_WIDTH_EXACT);
    const bool fixedH = (flags & FRAME_MARGIN_FILL_V) || (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT);
    Vec2 measured = {0, 0};
    if (!fixedW || !fixedH)
        measured = FrameRectMeasure(FromId(frameId), limitW, limitH);

    // Fill beats exact, exact beats maximum, maximum beats minimum. With params->width 100 and a
    // measured 130, a maximum gives 100 and a minimum 130.
    float w, h;
    if (flags & FRAME_MARGIN_FILL_H)
        w = mw;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_EXACT)
        w = params->width;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MAX)
        w = std::min(params->width, measured.x);
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MIN)
        w = std::max(params->width, measured.x);
    else
        w = measured.x;
    if (flags & FRAME_MARGIN_FILL_V)
        h = mh;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT)
        h = params->height;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MAX)
        h = std::min(params->height, measured.y);
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MIN)
        h = std::max(params->height, measured.y);
    else
        h = measured.y;

    // Left wins over right, and right over centre. Margins from 0 to 200 with w = 50 give x = 75
    // when centred.
    float x, y;
    if (flags & (FRAME_MARGIN_FILL_H | FRAME_MARGIN_LEFT))
        x = m.x0;
    else if (flags & FRAME_MARGIN_RIGHT)
        x = m.x1 - w;
    else if (flags & FRAME_MARGIN_CENTER)
        x = m.x0 + (mw - w) / 2;
    else
        AssertFailed("No horizontal placement flags were specified.", __FILE__, __LINE__);
    if (flags & (FRAME_MARGIN_FILL_V | FRAME_MARGIN_BOTTOM))
        y = m.y0;
    else if (flags & FRAME_MARGIN_TOP)
        y = m.y1 - h;
    else if (flags & FRAME_MARGIN_CENTER)
        y = m.y0 + (mh - h) / 2;
    else
        AssertFailed("No vertical placement flags were specified.", __FILE__, __LINE__);
    *placed = {x, y, x + w, y + h};

    // A filled axis has nothing left over, so its edges collapse to the middle. Otherwise the edge
    // named in 0xc moves in by w; without such a bit, as when only centred, the flag check in
    // FrameMarginsInset fails.
    if (flags & FRAME_MARGIN_CONSUME_H) {
        if (flags & FRAME_MARGIN_FILL_H)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else
            FrameMarginsInset(w, flags & 0xc, margins);
    }
    if (flags & FRAME_MARGIN_CONSUME_V) {
        if (flags & FRAME_MARGIN_FILL_V)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else
            FrameMarginsInset(h, flags & 0x11, margins);
    }
    if (params) {
        params->x = x;
        params->y = y;
        params->placedWidth = w;
        params->placedHeight = h;
    }
}

}  // namespace FrScaleDetail

void FramePlaceInMargins(HFrame frameId, uint32_t flags, Rect* margins, FrameMarginsParams* params) {
    Rect placed;
    FrScaleDetail::PlaceInMargins(frameId, flags, margins, params, &placed);
    // The margins and params are already updated at this point; an id that does not validate only
    // skips setting the rectangle.
    if (Validate(frameId))
        FrameRectSetRect(Frame::FromId(frameId), {placed.x0, placed.y0},
                         {placed.x1 - placed.x0, placed.y1 - placed.y0},
                         FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

// Adds up sizes without moving the frame. A consumed axis is summed and the other keeps its
// largest: starting from zero, 80x20 and 120x30 consumed vertically leave 120x50.
void FramePlaceInMarginsEx(HFrame frameId, uint32_t flags, Rect* margins, Vec2* occupiedDims,
                           FrameMarginsParams* params) {
    ASSERT(occupiedDims);
    Rect placed;
    FrScaleDetail::PlaceInMargins(frameId, flags, margins, params, &placed);
    const float w = placed.x1 - placed.x0;
    const float h = placed.y1 - placed.y0;
    occupiedDims->x = (flags & FRAME_MARGIN_CONSUME_H) ? occupiedDims->x + w : std::max(occupiedDims->x, w);
    occupiedDims->y = (flags & FRAME_MARGIN_CONSUME_V) ? occupiedDims->y + h : std::max(occupiedDims->y, h);
}
