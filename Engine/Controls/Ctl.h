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
// Message 93 with an out value: on a frame list, 1 when it has no item.
uint32_t CtlMsgGet93(HFrame frameId);
// Messages without data: 86 clears a frame list (a button: clicks it), 96 sorts a frame list with
// its sort handler, 102 clears a selectable frame list's selection.
void CtlMsgSignal86(HFrame frameId);
void CtlMsgSignal96(HFrame frameId);
void CtlMsgSignal102(HFrame frameId);
// One value, no output. 88 removes a frame list's item by code; 90 sets an edit's character limit
// (at least 1, the terminator counted); 93 sets a scroll bar's page size and whether a selectable
// text can be selected; 97 moves one frame-list item to its sorted place (by code);
// 98, 99 and 100 take a handler's address: a frame list's layout, measure and sort handlers (a sort
// handler re-sorts the list); 104 selects a selectable frame list's item by code.
void CtlMsgSend88(HFrame frameId, uint32_t value);
void CtlMsgSend90(HFrame frameId, uint32_t value);
void CtlMsgSend93(HFrame frameId, uint32_t value);
void CtlMsgSend97(HFrame frameId, uint32_t value);
void CtlMsgSend98(HFrame frameId, uintptr_t value);
void CtlMsgSend99(HFrame frameId, uintptr_t value);
void CtlMsgSend100(HFrame frameId, uintptr_t value);
void CtlMsgSend104(HFrame frameId, uint32_t value);
// 87 switches a toggle button on or disables a page control's page (by code); 92 gives an edit its
// hint (a coded text, or 0 for none).
void CtlMsgSend87(HFrame frameId, uint32_t value);
void CtlMsgSend92(HFrame frameId, uintptr_t value);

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

// ---- Edit ----
enum : uint32_t {
    CTL_EDIT_STYLE_ALPHA = 0x2000,
    CTL_EDIT_STYLE_LOWERCASE = 0x4000,
    CTL_EDIT_STYLE_UPPERCASE = 0x8000,
    CTL_EDIT_STYLE_NO_PASTE = 0x10000,
    CTL_EDIT_STYLE_ENABLE_IME = 0x20000,
    CTL_EDIT_STYLE_HIDE_SCROLL = 0x40000,
    CTL_EDIT_STYLE_MULTILINE = 0x80000,
    CTL_EDIT_STYLE_MULTIWORD = 0x100000,
    CTL_EDIT_STYLE_NO_NEWLINE = 0x200000,
    CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000,
    CTL_EDIT_STYLE_NUMERIC = 0x800000,
    CTL_EDIT_STYLE_PASSWORD = 0x1000000,
    CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000,
    CTL_EDIT_STYLE_OSK_ALTERNATE = 0x4000000,
};
enum : uint32_t {
    CTL_EDIT_NOTIFY_CHANGED = 7,
    CTL_EDIT_NOTIFY_FOCUS = 8,
    CTL_EDIT_NOTIFY_BLUR = 9,
    CTL_EDIT_NOTIFY_ENTER = 10,
    CTL_EDIT_NOTIFY_ESCAPE = 11,
    CTL_EDIT_NOTIFY_TAB = 12,
    // Typed or pasted input the edit did not take (data: a CtlEditRefusal), so that the screen
    // can tell the person why instead of the input vanishing.
    CTL_EDIT_NOTIFY_REFUSED = 20,
};
enum : uint32_t {
    CTL_EDIT_REFUSED_CHARACTER = 1,  // the styles do not admit the character
    CTL_EDIT_REFUSED_FULL = 2,       // the text is at its limit
};
struct CtlEditRefusal {
    uint32_t reason;
    char16_t character;  // the first character not taken
};
constexpr uint32_t CTL_EDIT_DEFAULT_MAX_CHARS = 65535;
struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};
struct CtlEditIndexList {
    uint32_t count;
    const uint32_t* values;
};
// Message 96's answer: the caps-lock warning's create parameter (none: no warning) and skin.
struct CtlEditCapsWarning {
    void* createParam;
    FrameProc proc;
};
// Message 97's answer: the procedures of the edit's children.
struct CtlEditChildProcs {
    FrameProc candidates;
    FrameProc reading;
    FrameProc scroll;
};
uint32_t CtlEditProc(const FrameMsgHdr& hdr, void* data, void* out);
// The character as the styles store it, or 0 when they refuse it; before and after are the
// characters around the cursor (0 at the ends).
char16_t CtlEditCharFilter(uint32_t styles, char16_t ch, char16_t before, char16_t after);
uint32_t CtlEditWordStart(const char16_t* text, int32_t index);
uint32_t CtlEditWordEnd(const char16_t* text, uint32_t length, uint32_t index);
void CtlEditGetText(HFrame frameId, char16_t* buffer, uint32_t bufferChars);
uint32_t CtlEditGetTextLength(HFrame frameId);
void CtlEditSetIndexList(HFrame frameId, uint32_t count, const uint32_t* values);
void CtlEditSetSelection(HFrame frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
void CtlEditSetText(HFrame frameId, const char16_t* text);
void CtlEditEnableOsk(bool enable);

// ---- Input-method candidate and reading windows ----
// Message 87's answer of the candidate window: its children's procedures and its measures.
struct CtlImeCandSettings {
    FrameProc nextProc;
    FrameProc previousProc;
    FrameProc itemProc;
    FrameProc scrollProc;
    FrameProc textProc;
    float gapScroll;
    float gapButtons;
    float gapPageText;
    float numberWidth;
    float minWidthVertical;
    float numberWidthVertical;
};
uint32_t CtlImeCandProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CtlImeReadingProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Selectable text ----
enum : uint32_t {
    CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE = 0x2000,
    CTL_TEXTSEL_STYLE_ONE_LINE = 0x4000,
    CTL_TEXTSEL_STYLE_HOVER_SELECTS = 0x8000,
};
enum : uint32_t {
    CTL_TEXTSEL_NOTIFY_DROP_SELECTION = 7,
    CTL_TEXTSEL_NOTIFY_WANTS_SELECTION = 8,
    CTL_TEXTSEL_NOTIFY_ACTIVATED = 9,
    CTL_TEXTSEL_NOTIFY_DECODED = 10,
};
struct CtlTextSelectableNumber {
    int32_t number;  // -1: no number column
    float width;
};
uint32_t CtlTextSelectableProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlTextSelectableGetText(HFrame frameId, TArray<char16_t>* text);
void CtlTextSelectableSetNumber(HFrame frameId, int32_t number, float width);
int32_t CtlTextSelectableCompare(HFrame a, HFrame b);
// Orders texts with their numbers by value: "item 9" before "item 10", "a10b" before "a9c".
int32_t CtlTextCompareNumeric(const char16_t* str1, const char16_t* str2);

// ---- Scrolled view ----
enum : uint32_t {
    CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000,
    CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000,
    CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000,
    CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000,
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000,
    CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000,
    CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000,
};
// The view's own messages count down from the top, leaving the custom ids to its page.
enum : uint32_t {
    CTL_VIEW_MSG_GET_HEADER = 0x7fffffff,
    CTL_VIEW_MSG_GET_HORZ = 0x7ffffffe,
    CTL_VIEW_MSG_BAR_PROC = 0x7ffffffd,
    CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,
    CTL_VIEW_MSG_GET_VERT = 0x7ffffffb,
    CTL_VIEW_MSG_SHOW_BARS = 0x7ffffffa,
    CTL_VIEW_MSG_SCROLL_TO_RECT = 0x7ffffff9,
    CTL_VIEW_MSG_SET_HEADER = 0x7ffffff8,
    CTL_VIEW_MSG_SET_HORZ_POS = 0x7ffffff7,
    CTL_VIEW_MSG_SET_LINE_STEP = 0x7ffffff6,
    CTL_VIEW_MSG_SET_PAGE = 0x7ffffff5,
    CTL_VIEW_MSG_SET_VERT_POS = 0x7ffffff4,
    CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,
    CTL_VIEW_MSG_SET_WHOLE_ROWS = 0x7ffffff2,
    CTL_VIEW_MSG_LAST = 0x7ffffff2,
};
constexpr uint32_t CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7fffffff;
struct CtlViewChild {
    uint32_t style;
    FrameProc proc;
    void* createParam;
};
struct CtlViewScrollData {
    uint32_t pageSize;
    int32_t rangeMin;
    int32_t rangeMax;
    int32_t position;
};
struct CtlViewPageSizeChange {
    Vec2 previousSize;
    CtlViewScrollData previousHorz;
    CtlViewScrollData previousVert;
    Vec2 size;
    CtlViewScrollData horz;
    CtlViewScrollData vert;
};
uint32_t CtlViewProc(const FrameMsgHdr& hdr, void* data, void* out);
// Touch tuning of the scrolled views: how long a touch holds before it counts as a hold (seconds),
// how far it may move and stay a tap, and the swipe configuration {value 4, values 0 to 3} with its
// present flag. Kept for the views' touch input.
void CtlViewSetTapTuning(float holdTime, float dragDistance);
void CtlViewGetTapTuning(float* holdTime, float* dragDistance);
void CtlViewSetSwipeConfig(const float values[5], uint32_t present);
uint32_t CtlViewGetSwipeConfig(float values[5]);
HFrame CtlViewGetHeader(HFrame frameId);
HFrame CtlViewGetPage(HFrame frameId);
void CtlViewGetHorzScrollData(HFrame frameId, CtlViewScrollData* data);
void CtlViewGetVertScrollData(HFrame frameId, CtlViewScrollData* data);
void CtlViewShowScrollBars(HFrame frameId, bool shown);
void CtlViewScrollToRect(HFrame frameId, const GrRect& rect);
void CtlViewSetHeader(HFrame frameId, uint32_t style, FrameProc proc, void* createParam);
void CtlViewSetPage(HFrame frameId, uint32_t style, FrameProc proc, void* createParam);
void CtlViewSetHorzScrollPos(HFrame frameId, int32_t position);
void CtlViewSetVertScrollPos(HFrame frameId, int32_t position);
void CtlViewSetLineStep(HFrame frameId, uint32_t lineStep);
void CtlViewShowHeader(HFrame frameId, bool shown);
// A page of rows shown from its top: the view's first view ends at the last row it holds whole,
// so that no row is cut at its bottom edge (what is left below stays empty).
void CtlViewSetWholeRows(HFrame frameId, bool wholeRows);

// ---- List of child frames ----
enum : uint32_t {
    CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN = 0x2000,
    CTL_FRAMELIST_STYLE_MEASURE_WIDEST = 0x4000,
    CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR = 0x8000,
    CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000,
};
// Relations of an item to a sibling.
enum : uint32_t {
    CTL_FRAMELIST_AFTER = 0,
    CTL_FRAMELIST_BEFORE = 1,
    CTL_FRAMELIST_FIRST = 2,
    CTL_FRAMELIST_LAST = 3,
};
// The list's own notifications: an item's (record below), a selection cleared or made (code).
enum : uint32_t {
    CTL_FRAMELIST_NOTIFY_ITEM = 7,
    CTL_FRAMELIST_NOTIFY_CLEARED = 8,
    CTL_FRAMELIST_NOTIFY_SELECTED = 9,
};
struct CtlFrameListNotify {
    HFrame childId;
    uint32_t childCode;
    uint32_t notifyId;
    void* data;
    void* out;
};
struct CtlFrameListAdd {
    uint32_t style;
    uint32_t code;
    FrameProc proc;
    void* createParam;
};
struct CtlFrameListRelative {
    uint32_t relation;
    uint32_t siblingCode;
    HFrame* outFrame;
    uint32_t* outCode;
};
struct CtlFrameListMove {
    uint32_t code;
    uint32_t relation;
    uint32_t siblingCode;
};
struct CtlFrameListShow {
    uint32_t code;
    bool shown;
};
struct CtlFrameListSelection {
    bool has;
    uint32_t code;
};
struct FrameSizeMsg;
struct FrameMeasureMsg;
using CtlFrameListLayoutProc = void (*)(TArray<HFrame>* items, const FrameSizeMsg* size);
using CtlFrameListMeasureProc = void (*)(TArray<HFrame>* items, FrameMeasureMsg* measure);
// Above zero when item a must come after item b.
using CtlFrameListSortProc = int32_t (*)(HFrame a, HFrame b);
uint32_t CtlFrameListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CtlFrameListSelectProc(const FrameMsgHdr& hdr, void* data, void* out);
HFrame CtlFrameListAddItem(HFrame frameId, uint32_t style, uint32_t code, FrameProc proc, void* createParam);
HFrame CtlFrameListGetRelativeItem(HFrame frameId, uint32_t relation, uint32_t siblingCode,
                                   uint32_t* outCode);
HFrame CtlFrameListGetRelativeShownItem(HFrame frameId, uint32_t relation, uint32_t siblingCode,
                                        uint32_t* outCode);
HFrame CtlFrameListGetItemFrameId(HFrame frameId, uint32_t code);
void CtlFrameListGetItemRect(HFrame frameId, uint32_t code, Rect* rect);
bool CtlFrameListIsItemShown(HFrame frameId, uint32_t code);
void CtlFrameListMoveItem(HFrame frameId, uint32_t code, uint32_t relation, uint32_t siblingCode);
void CtlFrameListShowItem(HFrame frameId, uint32_t code, bool shown);
bool CtlFrameListGetSelection(HFrame frameId, uint32_t* code);

// ---- Auto-complete edit ----
constexpr uint32_t CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES = 0x8000000;
// Message 99's answer: the list's procedures and placement.
struct CtlEditAutoCompleteSettings {
    FrameProc itemProc;
    FrameProc listProc;
    float xOffset;
    float extraWidth;
    float aboveOffset;
    float belowOffset;
    float maxHeight;
};
// Message 98's data: zero-terminated strings one after another, length characters in all.
struct CtlEditCandidates {
    const char16_t* strings;
    uint32_t reserved;
    uint32_t length;
};
uint32_t CtlEditAutoCompleteProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlEditAutoCompleteSetCandidates(HFrame frameId, const char16_t* strings, uint32_t length);

// ---- Multi-column list ----
enum : uint32_t {
    CTL_LIST_STYLE_HEADER = 0x2000,
    CTL_LIST_STYLE_SCROLL_LEFT = 0x4000,
    CTL_LIST_STYLE_NO_SELECTION = 0x8000,
    CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000,
    CTL_LIST_STYLE_OWNER_DRAW = 0x20000,
    CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000,
};
constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_INDEX_NULL = 0xFFFFFFFFu;
constexpr uint32_t CTL_LIST = 0;  // the drop list's open list, the list's scroll bar
enum : uint32_t {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 7,
    CTL_LIST_NOTIFY_DELETING = 8,
    CTL_LIST_NOTIFY_CLICK = 9,
    CTL_LIST_NOTIFY_DRAW = 10,
    CTL_LIST_NOTIFY_ACTIVATE = 11,
    CTL_LIST_NOTIFY_MEASURE = 12,
    // Drag messages over the list (FRAME_MSG_DRAG_END, _DRAG_MOVE, _DROP, _DRAG_OVER), record below.
    CTL_LIST_NOTIFY_DRAG_END = 13,
    CTL_LIST_NOTIFY_DRAG_MOVE = 14,
    CTL_LIST_NOTIFY_DROP = 15,
    CTL_LIST_NOTIFY_DRAG_OVER = 16,
    CTL_LIST_NOTIFY_CONTEXT = 17,
    CTL_LIST_NOTIFY_SELECTION = 18,
};
enum : uint32_t {
    CTL_LIST_ITEM_STYLE_UNSELECTABLE = 0x1,
    CTL_LIST_ITEM_STYLE_SINGLE_LINE = 0x2,
};
struct CtlListItem {
    static constexpr uint32_t FIELD_DATA = 0x01;
    static constexpr uint32_t FIELD_STYLE = 0x02;
    static constexpr uint32_t FIELD_IMAGES = 0x04;
    static constexpr uint32_t FIELD_INDEX = 0x08;
    static constexpr uint32_t FIELD_PARAM = 0x10;
    static constexpr uint32_t FIELD_TEXT = 0x20;
    static constexpr uint32_t FIELD_FORMAT = 0x40;

    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data;
    uint32_t style;
    uint32_t imageCount;
    uint32_t* images;
    uint32_t index;
    uint32_t column;
    uint32_t param;
    uint32_t textChars;
    char16_t* text;
    GrColor color;
    uint32_t textFlags;
};
struct CtlListCreate {
    uint32_t columns;
    const float* widths;
    const CtlListItem* headerItems;
};
struct CtlListCell {
    uint32_t row;
    uint32_t column;
};
struct CtlListMove {
    uint32_t srcIndex;
    uint32_t dstIndex;
};
struct CtlListActivate {
    uint32_t row;
    Vec2 point;
};
// Notification 11 and 17's record.
struct CtlListRowNotify {
    uint32_t row;
    Vec2 point;
};
// Notifications 13 to 16: the row under the pointer (CTL_LIST_INDEX_NULL for none), the param of its
// first item, the pointer, the pointer relative to that item, and the drag message's own record (a
// target's FrameDragTargetMsg, whose accept word the parent may set).
struct CtlListDragNotify {
    uint32_t row;
    uint32_t param;
    Vec2 point;
    Vec2 itemPoint;
    void* msg;
};
// Message 94's answer: zeros unless a skin fills it.
struct CtlListMetrics {
    FrameProc scrollProc;
    float leftBorder;
    float bottomBorder;
    float rightBorder;
    float topBorder;
    float rowSpacing;
    float columnSpacing;
};
uint32_t CtlListProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlListInsertRow(HFrame frameId, CtlListItem* items);
void CtlListDeleteRow(HFrame frameId, uint32_t index);
void CtlListClear(HFrame frameId);
uint32_t CtlListFindRow(HFrame frameId, CtlListItem* key);
void CtlListGetItem(HFrame frameId, CtlListItem* item);
void CtlListSetItem(HFrame frameId, CtlListItem* item);
uint32_t CtlListGetRowCount(HFrame frameId);
uint32_t CtlListGetScrollPos(HFrame frameId);
uint32_t CtlListGetSelection(HFrame frameId);
void CtlListMoveRow(HFrame frameId, uint32_t srcIndex, uint32_t dstIndex);
void CtlListScrollToRow(HFrame frameId, uint32_t row);
void CtlListSetSelection(HFrame frameId, uint32_t row);

// ---- Drop-down list ----
constexpr uint32_t CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000;
constexpr uint32_t CTL_DROPLIST_INDEX_NULL = 0xFFFFFFFFu;
enum : uint32_t {
    CTL_DROPLIST_NOTIFY_CHANGED = 7,
    CTL_DROPLIST_NOTIFY_CLOSED = 8,
    CTL_DROPLIST_NOTIFY_OPENED = 9,
};
struct CtlDropListAdd {
    const char16_t* text;
    uint32_t data;
};
struct CtlDropListText {
    uint32_t index;
    uint32_t chars;
    char16_t* buffer;
};
struct CtlDropListData {
    uint32_t index;
    uint32_t data;
};
// Message 91's answer: zeros unless a skin fills it.
struct CtlDropListPlacement {
    FrameProc popupProc;
    float xOffset;
    float extraWidth;
    float belowOffset;
    float aboveOffset;
};
// Non-zero when item a comes after item b.
using CtlDropListSortProc = uint32_t (*)(const char16_t* textA, uint32_t dataA, const char16_t* textB,
                                         uint32_t dataB);
uint32_t CtlDropListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CtlDropListPopupProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CtlDropListHoverProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlDropListAddItem(HFrame frameId, const char16_t* text, uint32_t data);
void CtlDropListAddUnselectableItem(HFrame frameId, const char16_t* text, uint32_t data);
uint32_t CtlDropListGetCount(HFrame frameId);
uint32_t CtlDropListGetSelection(HFrame frameId);
uint32_t CtlDropListGetItemData(HFrame frameId, uint32_t index);
bool CtlDropListIsOpen(HFrame frameId);
void CtlDropListSetListHeight(HFrame frameId, float height);
// The open list's width (message 101); 0 or less: as wide as the field, as at creation.
void CtlDropListSetListWidth(HFrame frameId, float width);
// 95 opens a drop list; 97 selects its item (-1: the last); 99 sets an item's data (-1: the last).
void CtlMsgSignal95(HFrame frameId);
void CtlMsgSendPair99(HFrame frameId, uint32_t index, uint32_t value);

// ---- Mark-up text ----
enum : uint32_t {
    CTL_TEXTML_STYLE_SINGLE_LINE = 0x2000,
    // Anchors are neither drawn nor turned into buttons; the parent hears them after each decode.
    CTL_TEXTML_STYLE_ANCHOR_DATA = 0x4000,
    CTL_TEXTML_STYLE_ANCHOR_CLICK_ON_PRESS = 0x8000,
};
enum : uint32_t {
    CTL_TEXTML_NOTIFY_ANCHORS = 7,
    CTL_TEXTML_NOTIFY_ANCHOR = 8,
    CTL_TEXTML_NOTIFY_EDIT_DECODED = 9,
    CTL_TEXTML_NOTIFY_DECODED = 10,
};
// Child codes of the frames the control makes.
enum : uint32_t {
    CTL_TEXTML_CHILD_IMAGE = 0,
    CTL_TEXTML_CHILD_ANCHOR_IMAGE = 1,
    CTL_TEXTML_CHILD_ANCHOR = 2,
};
// Notification 7's record: the anchor runs of the decoded text, in text order.
struct CtlTextMlAnchorText {
    uint32_t anchorId;
    char16_t* text;
};
struct CtlTextMlAnchors {
    const CtlTextMlAnchorText* texts;
    uint32_t count;
};
// Message 99's record.
struct CtlTextMlImages {
    const char16_t* codedText;
    uint32_t imageCount;
    const char16_t* const* imageFilenames;
};
// Messages 87 and 88's data; the out pointer is a buffer of capacity characters.
struct CtlTextMlAnchorArg {
    uint32_t anchorId;
    uint32_t capacity;
};
uint32_t CtlTextMlProc(const FrameMsgHdr& hdr, void* data, void* out);
void CtlTextMlSetCodedText(HFrame frameId, const char16_t* codedText);
void CtlTextMlSetCodedTextImages(HFrame frameId, const char16_t* codedText, uint32_t imageCount,
                                 const char16_t* const* imageFilenames);
void CtlTextMlGetDecodedText(HFrame frameId, TArray<char16_t>* decodedText);
void CtlTextMlGetCodedText(HFrame frameId, TArray<char16_t>* codedText);
// The bullet of list items in every mark-up text; a null file name clears it.
void CtlTextMlSetBullet(const char16_t* filename, const Vec2& artSize, const Vec2& viewPos, const Vec2& size,
                        const Vec2& offset);
// 87: the displayed text of an anchor (all its buttons' parts joined); 88: its text parameter.
void CtlMsgGetArg87Pair(HFrame frameId, uint32_t arg, uint32_t capacity, char16_t* buffer);
void CtlMsgGetArg88Pair(HFrame frameId, uint32_t arg, uint32_t capacity, char16_t* buffer);
// One value, no output: 94 a text colour, 95 a flag, 96 text flags (93, above: a colour too).
void CtlMsgSend94(HFrame frameId, uint32_t value);
void CtlMsgSend95(HFrame frameId, uint32_t value);
void CtlMsgSend96(HFrame frameId, uint32_t value);
