// The rectangle, form and anchor parts of the frame record and what the layout modules share;
// only Engine/Frame includes it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrameLayout.h"

#include <cstdint>

struct Frame;
class CFrameLayoutAnchor;

// The rectangle part: the placement, the three rectangles layout produces, the size limits and
// the offset of the children.
struct FrameRectPart {
    TLink<FrameRectPart> m_queueLink;
    Frame* m_frame = nullptr;
    FramePlacement m_place = {FRAME_PLACE_FORM, 0, 0, 0, 0};
    Rect m_client = {0, 0, 0, 0};
    Rect m_clip = {0, 0, 0, 0};
    Rect m_rect = {0, 0, 0, 0};
    uint16_t m_maxW = 0;
    uint16_t m_maxH = 0;
    uint16_t m_minW = 0;
    uint16_t m_minH = 0;
    int16_t m_offsetX = 0;
    int16_t m_offsetY = 0;
};

// The form part: the frame's control entry and the form applied to the frame itself.
struct FrameFormPart {
    int32_t m_ctlSpec = -1;
    uint32_t m_formHash = 0xFFFFFFFFu;
};

// ---- Rectangle part ----
void FrameRectInit(Frame* frame);
void FrameRectOnCreate(Frame* frame);
void FrameRectDestroy(Frame* frame);
void FrameRectQueue(Frame* frame);
void FrameRectSetRect(Frame* frame, const Vec2& pos, const Vec2& size, uint32_t flags);
void FrameRectSetPos(Frame* frame, const Vec2& pos);
void FrameRectSetSize(Frame* frame, const Vec2& size, bool width, bool height);
Rect FrameRectComputePlacedRect(const Frame* frame);
Vec2 FrameRectMeasure(Frame* frame, float limitW, float limitH);
FrameInsets FrameRectGetInsets(Frame* frame);
Vec2 FrameRectGetMinSize(const Frame* frame);
void FrameRectRelayout(Frame* frame);
void FrameRectInvalidate(Frame* frame, bool mark);
Rect FrameRectGetParentClip(const Frame* frame);
// Element under the screen point: 0 miss, 1 client area, else a non-client element.
uint32_t FrameRectHitTest(Frame* frame, const Vec2& point);
uint32_t FrameRectHitTestRadius(Frame* frame, const Vec2& point, float radiusSq, float* distanceSq);
// The client rectangle moved so that its lower-left corner is on a whole pixel; the clip
// rectangle snapped outward to whole pixels (what the render cache draws in).
Rect FrameRectGetSnappedClientRect(const Frame* frame);
Rect FrameRectGetSnappedClipRect(const Frame* frame);
Vec2 FrameScreenSize();
float FramePixelUnit();
void FrameLayoutQueueClear();

// The rectangle part's answers to the non-client, mouse and cursor parts; installing them is the
// start of the frame system's (and each test's that needs them).
struct FrameRectParts;
const FrameRectParts* FrameLayoutRectParts();
void FrameLayoutInstallParts(bool install);

// ---- Form part ----
// Loads the forms of a form file's bytes (FrameLoadFormFile after reading the file).
void FrameFormLoadBytes(const void* data, uint32_t bytes);
// Design size of the form applied to the frame itself, (0, 0) when none.
void FrameFormGetDefSize(const FrameFormPart& form, uint32_t* w, uint32_t* h);
void FrameFormGetMinSize(const FrameFormPart& form, uint32_t* w, uint32_t* h);
void FrameFormGetSize(const FrameFormPart& form, const Vec2& parentSize, int32_t* w, int32_t* h);
void FrameFormGetPosition(const FrameFormPart& form, const Vec2& parentOrigin, const Vec2& parentSize,
                          int32_t ownW, int32_t ownH, int32_t* x, int32_t* y);

// ---- Anchor part ----
void FrameLayoutAnchorsApply(Frame* frame, const Vec2& clientSize);
Vec2 FrameLayoutAnchorsMeasure(Frame* frame, const Vec2& available);
void FrameLayoutAnchorsFree(Frame* frame);

// ---- Font part ----
void FrameFontSetLanguage(int32_t language);
void FrameFontSetUiSize(int32_t uiSize);
void FrameFontSetTextScale(int32_t textSize);
// Line height of text style 0 in interface units (the anchors' gap).
float FrameFontStyleZeroHeight();
