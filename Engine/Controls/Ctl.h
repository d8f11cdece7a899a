// The engine's standard controls, written as frame procedures: the default control and dialog
// procedures, buttons, static texts and images, text buttons, scroll bars, sliders, progress bars,
// paged controls and the drag model, with the small input helpers they share.
//
// Each control keeps its instance in its class parameter slot, names CtlDefProc as its base (but
// the image, image-list and drag-model controls), draws its rectangles through FRAME_MSG_ADD to
// its own class chain and its texts through its own messages, so that a skin subclassed above it
// (FrameSubclass) can take over the look.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- Default control and dialog procedures ----
constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;
// The style that keeps a dialog child (and its subtree) out of the dialog's enable and disable.
constexpr uint32_t CTL_STYLE_KEEP_ENABLED = 0x20;
enum : uint32_t {
    CTL_TAB_BACKWARD = 0x1,
    CTL_TAB_SKIP_SUBTREE = 0x2,
};
using CtlTabVisitProc = uint32_t (*)(HFrame frameId, uintptr_t user);

uint32_t CtlDefProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CtlDefDlgProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CtlDefFindTabStop(HFrame start, uint32_t flags, CtlTabVisitProc visit, uintptr_t user);
// Relations of FrameGetRelative: 1 first and 5 next child for the forward walk, 3 last and 6
// previous for the backward one.
uint32_t CtlDefSearchSubtree(HFrame frameId, HFrame stopId, uint32_t firstRelation, uint32_t nextRelation,
                             CtlTabVisitProc visit, uintptr_t user);
uint32_t CtlDefFocusTabStop(HFrame frameId, uintptr_t user);
void CtlDefEnableChildren(HFrame frameId, bool enable);

// ---- Key codes the controls read ----
enum : uint32_t {
    CTL_KEY_ESCAPE = 9,
    CTL_KEY_ENTER = 20,
    CTL_KEY_SPACE = 21,
    CTL_KEY_TAB = 22,
    CTL_KEY_PAGE_DOWN = 26,
    CTL_KEY_PAGE_UP = 27,
    CTL_KEY_DOWN = 28,
    CTL_KEY_LEFT = 29,
    CTL_KEY_RIGHT = 30,
    CTL_KEY_UP = 31,
    CTL_KEY_NUMPAD_ENTER = 105,
};

// ---- Input utilities ----
struct CtlWheel {
    float sum;
    float notch;
    uint32_t flags;  // bit 0: a change of direction clears the sum
};
constexpr uint32_t CTL_WHEEL_RESET_ON_REVERSE = 0x1;
void CtlWheelInit(CtlWheel* wheel, float notch, uint32_t flags);
float CtlWheelAdd(CtlWheel* wheel, float delta);

struct CtlPress {
    uintptr_t owner;
    float startX;
    float startY;
    float lastX;
    float lastY;
    float heldTime;
    uint32_t state;  // 0 idle, 1 pressed, 2 dragging or holding
};
void CtlPressBegin(CtlPress* press, uintptr_t owner, const Vec2& point);
bool CtlPressMove(CtlPress* press, const Vec2& point);
bool CtlPressHold(CtlPress* press, float seconds);
void CtlPressReset(CtlPress* press);

struct CtlPanSettings {
    float startDistance;
    float smallScreenSize;
    float smallScreenSlop;
    float largeScreenSize;
    float largeScreenSlop;
    uint32_t useDensity;
};
struct CtlPan {
    uint32_t state;  // 0 idle, 1 pressed, 2 panning
    float startX;
    float startY;
    float lastX;
    float lastY;
    float deltaX;
    float deltaY;
    float scaledDeltaX;
    float scaledDeltaY;
};
void CtlPanBegin(CtlPan* pan, const Vec2& point);
bool CtlPanMove(CtlPan* pan, const CtlPanSettings& settings, const Vec2& point);
void CtlPanReset(CtlPan* pan);
void CtlUtilsSetPressParams(float holdTime, float dragDistance);
void CtlUtilsSetPanParams(const CtlPanSettings& settings);
// The pan settings and whether they were set; the screen the pan test measures with.
bool CtlUtilsGetPanParams(CtlPanSettings* settings);
// The client size in pixels and the display's DPI (events 40 and 10); 0 while unknown.
void CtlUtilsSetScreen(uint32_t pixelWidth, uint32_t pixelHeight, float dpiX, float dpiY);

// ---- Shared message senders ----
uint32_t CtlMsgGet87(HFrame frameId);
uint32_t CtlMsgGet89(HFrame frameId);
uint32_t CtlMsgGet90(HFrame frameId);
void CtlMsgGetPair86(HFrame frameId, HFrameImageList* list, uint32_t* index);
uint32_t CtlMsgGetArg90(HFrame frameId, uint32_t arg);
uint32_t CtlMsgGetArg91(HFrame frameId, uint32_t arg);
uint32_t CtlMsgGetArg92(HFrame frameId, uint32_t arg);
void CtlMsgSendFloat89(HFrame frameId, float value);
void CtlMsgSendVa92(HFrame frameId, uint32_t value);

// ---- Button ----
enum : uint32_t {
    CTL_BTN_STYLE_CANCEL = 0x2000,
    CTL_BTN_STYLE_DEFAULT = 0x4000,
    CTL_BTN_STYLE_CHECKBOX = 0x10000,
    CTL_BTN_STYLE_CLICK_ON_PRESS = 0x20000,
    CTL_BTN_STYLE_PUSHLIKE = 0x40000,
    CTL_BTN_STYLE_RADIO = 0x80000,
    CTL_BTN_STYLE_GROUP = 0x100000,
    CTL_BTN_STYLE_WIDTH_MASK = 0x600000,
    CTL_BTN_STYLE_KEYS = 0x800000,
};
enum : uint32_t {
    CTL_BTN_NOTIFY_CLICKED = 7,
    CTL_BTN_NOTIFY_CHECKED = 8,
    CTL_BTN_NOTIFY_UNCHECKED = 9,
};
// Message 96's answer: zeros unless a skin fills it.
struct CtlBtnMetrics {
    float boxHeight;
    float boxWidth;
    float gap;
    uint32_t fitMode;  // 0 at x0 and centred across, 1 stretched, 2 cover, 3 contain
    float margins[4];
    uint32_t noMinWidth;
};
uint32_t CtlBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlBtnSetImage(HFrame frameId, HFrameImageList list, uint32_t index);
void CtlBtnSetCodedText(HFrame frameId, const char16_t* codedText);
void CtlBtnSetText(HFrame frameId, const char16_t* text);
uint32_t CtlBtnClick(HFrame frameId);
void CtlBtnSetChecked(HFrame frameId, bool checked);
bool CtlBtnIsChecked(HFrame frameId);
bool CtlBtnIsPushed(HFrame frameId);

// ---- Static text, image list and image ----
enum : uint32_t {
    CTLTEXT_STYLE_CENTER = 0x4000,
    CTLTEXT_STYLE_RIGHT = 0x8000,
    CTLTEXT_STYLE_BOTTOM = 0x10000,
    CTLTEXT_STYLE_VCENTER = 0x20000,
    CTLTEXT_STYLE_SINGLE_LINE = 0x80000,
    CTLTEXT_STYLE_MODEL = 0x100000,
};
uint32_t CtlTextProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlTextGetCodedText(HFrame frameId, TArray<char16_t>* text);
void CtlTextGetDecodedText(HFrame frameId, TArray<char16_t>* text);
void CtlTextSetCodedText(HFrame frameId, const char16_t* codedText);
void CtlTextSetDecodedText(HFrame frameId, const char16_t* text);

struct CtlImageListImage {
    HFrameImageList imageList;
    uint32_t index;
};
uint32_t CtlImageListProc(const FrameMsgHdr& hdr, void* data, void* out);

enum : uint32_t {
    CTLIMG_STYLE_COVER_CENTER = 0x2000,
    CTLIMG_STYLE_COVER_ORIGIN = 0x4000,
    CTLIMG_STYLE_CONTAIN = 0x8000,
};
struct CtlImgSet {
    HGrMaterial material;
    float windowWidth;
    float windowHeight;
    float originX;
    float originY;
    float imageWidth;
    float imageHeight;
};
struct CtlImgTexTransform {
    uint32_t index;
    float rows[3][4];
};
struct CtlImgTexTransforms {
    uint32_t count;
    const CtlImgTexTransform* entries;
};
uint32_t CtlImgProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlImgSetImage(HFrame frameId, HGrMaterial material, const Vec2& imageSize, const Vec2& windowSize,
                    const Vec2& windowOrigin);

// ---- Text button ----
enum : uint32_t {
    CTL_TEXTBTN_STYLE_CLICK_ON_PRESS = 0x2000,
    CTL_TEXTBTN_STYLE_MODELS = 0x4000,
};
constexpr GrColor CTL_TEXTBTN_NORMAL_COLOR = 0xff64beeb;
constexpr GrColor CTL_TEXTBTN_HOVER_COLOR = 0xff78d2ff;
struct CtlTextBtnCreate {
    const char16_t* codedText;
};
struct CtlTextBtnPlain {
    const char16_t* text;
    uint32_t maxLength;
};
struct CtlTextBtnBuffer {
    char16_t* buffer;
    uint32_t chars;
};
uint32_t CtlTextBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlTextBtnGetText(HFrame frameId, char16_t* buffer, uint32_t chars);
void CtlTextBtnSetCodedText(HFrame frameId, const char16_t* codedText);
void CtlTextBtnSetText(HFrame frameId, const char16_t* text, uint32_t maxLength);

// ---- Scroll bar ----
enum : uint32_t {
    CTL_SCROLL_STYLE_HORIZONTAL = 0x2000,
    CTL_SCROLL_STYLE_REVERSED = 0x4000,
    CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000,
};
enum : uint32_t {
    CTL_SCROLL_NOTIFY_STEP_FORWARD = 7,
    CTL_SCROLL_NOTIFY_STEP_BACK = 8,
    CTL_SCROLL_NOTIFY_PAGE_FORWARD = 9,
    CTL_SCROLL_NOTIFY_PAGE_BACK = 10,
    CTL_SCROLL_NOTIFY_POSITION = 11,
};
struct CtlScrollRange {
    int32_t min;
    int32_t max;
};
struct CtlScrollMetrics {
    float thickness;
    float arrowLength;
};
uint32_t CtlScrollProc(const FrameMsgHdr& hdr, void* data, void* out);
bool CtlScrollIsNeeded(HFrame frameId);
void CtlScrollGetRange(CtlScrollRange* range, HFrame frameId);

// ---- Slider ----
constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;
enum : uint32_t {
    CTL_SLIDER_NOTIFY_PRESSED = 7,
    CTL_SLIDER_NOTIFY_CHANGED = 8,
    CTL_SLIDER_NOTIFY_RELEASED = 9,
};
struct CtlSliderRange {
    int32_t min;
    int32_t max;
};
struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};
uint32_t CtlSliderProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Progress bar ----
constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;
enum : uint32_t {
    CTL_PROGRESS_STYLE_PERCENT = 0x2000,
    CTL_PROGRESS_STYLE_FRACTION = 0x4000,
};
struct CtlProgressDraw {
    uint32_t layers;
    float rect[8];  // the rebuild record's words from the frame rectangle on
    uint32_t curr;
    uint32_t max;
    const char16_t* text;
};
uint32_t CtlProgressProc(const FrameMsgHdr& hdr, void* data, void* out);
bool CtlProgressRectIsVertical(const GrRect& rect);
void CtlProgressRotateRect(GrRect* rect);

// ---- Paged control ----
enum : uint32_t {
    CTL_PAGE_STYLE_ONE_TAB = 0x2000,
    CTL_PAGE_STYLE_PAGE_HEIGHT = 0x8000,
    CTL_PAGE_STYLE_PAGE_WIDTH = 0x10000,
    CTL_PAGE_STYLE_WRAP = 0x20000,
};
enum : uint32_t {
    CTL_PAGE_NOTIFY_CHOSEN = 7,
    CTL_PAGE_NOTIFY_PAGE = 8,
};
struct CtlPageMetrics {
    FrameProc pageProc;
    FrameProc tabProc;
    float leftMargin;
    float spacing;
    float gap;
    float rowHeight;
    float minTabWidth;
};
struct CtlPageAdd {
    const char16_t* label;
    uint32_t style;
    uint32_t code;
    FrameProc proc;
    void* createParam;
};
struct CtlPageNotify {
    uint32_t pageCode;
    uint32_t notifyCode;
    void* data;
};
uint32_t CtlPageProc(const FrameMsgHdr& hdr, void* data, void* out);
HFrame CtlPageAddPage(HFrame frameId, const char16_t* label, uint32_t style, uint32_t pageCode,
                      FrameProc proc, void* createParam);

// ---- Drag model ----
uint32_t CtlDragModelProc(const FrameMsgHdr& hdr, void* data, void* out);
