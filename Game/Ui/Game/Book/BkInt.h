// What the book reader's files share: the art manager, the small controls every book type uses,
// the page controls and the page turner of the two-sided book.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Game/Ui/Game/Book/Book.h"

#include <cstdint>

inline void* BkWord(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
inline uint32_t BkWordOf(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
void BkPlaySound(uint32_t fileId);

// ---- Art ----
constexpr uint32_t BK_ART_FILES = 11;
struct BkArtEntry {
    uint32_t width;
    uint32_t height;
    uint32_t typeMask;
    uint32_t file;
};
const BkArtEntry& BkArtGetEntry(uint32_t entry);
void BkArtLoad(uint32_t bookType);
void BkArtRelease();
bool BkArtIsLoaded(uint32_t entry);
HGrMaterial BkArtGetMaterial(uint32_t entry);  // a duplicate handle: the caller closes it
Vec2 BkArtGetDims(uint32_t entry);
// Draws the art entry as the model of a content layer over the rectangle, stretched by the scale.
void BkArtDraw(HFrame frame, uint32_t entry, const GrRect& rect, uint32_t layer, bool mirrored = false);
void BkArtDrawCorner(HFrame frame, bool mirrored, const GrRect& rect);
constexpr uint32_t BK_ART_PAPER_MODEL = 0;
constexpr uint32_t BK_ART_SIDE_MODEL = 1;
constexpr uint32_t BK_ART_CIPHER_SLOT = 2;
constexpr uint32_t BK_ART_PAPER_LEFT_0 = 3;
constexpr uint32_t BK_ART_PAPER_LEFT_1 = 4;
constexpr uint32_t BK_ART_MISSING = 5;
constexpr uint32_t BK_ART_PAPER_RIGHT = 6;
constexpr uint32_t BK_ART_LETTER = 7;
constexpr uint32_t BK_ART_SHADOW_1 = 8;
constexpr uint32_t BK_ART_SHADOW_2 = 9;
constexpr uint32_t BK_ART_CORNER = 10;

// ---- Small controls ----
constexpr uint32_t BK_BUTTON_STYLE_CLOSE = 0x1000000;
constexpr uint32_t BK_BUTTON_STYLE_TOC = 0x2000000;
uint32_t BkButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkButtonImage(bool disabled, bool pushed, bool hovered);
uint32_t BkHeadingTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkCaptionTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkBodyTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkSmallTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkScrollViewProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkScrollBarProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkShadowLeftProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkShadowRightProc(const FrameMsgHdr& hdr, void* data, void* out);
// Places a shown child in the margins (a hidden one takes no room); the input mask and sizes as
// FramePlaceInMargins takes them.
inline FrameMarginsParams BkPlace(HFrame frame, uint32_t flags, Rect* margins, uint32_t inputMask = 0,
                                  float width = 0, float height = 0) {
    FrameMarginsParams params{inputMask, width, height, 0, 0, 0, 0};
    if (frame && FrameIsShown(frame))
        FramePlaceInMargins(frame, flags, margins, &params);
    return params;
}
// The cursor of a drag at its source: accepted or refused by the target under it.
void BkDragCursor(HFrame frame, bool accepted);
// A press becomes a drag once the pointer moved three units from where it went down.
inline bool BkPressBecameDrag(const Vec2& press, const FrameMouseMsg& move) {
    const float dx = move.x - press.x, dy = move.y - press.y;
    return dx * dx + dy * dy >= 9;
}
// A one-layer material of the texture as the interface's pictures are drawn (null for none).
HGrMaterial BkMaterial(HGrTexture texture, uint32_t texFlags);
// Sets a coded text on a text control and shows it, or hides it for null.
void BkSetText(HFrame text, const char16_t* coded);
// A scrolled view (style 0x20100) holding a page of the class; returns the view.
HFrame BkCreateScrollView(HFrame parent, uint32_t code, FrameProc pageProc);

// ---- Pages ----
enum : uint32_t {
    BK_PAGE_MSG_VARIANT = 86,
    BK_PAGE_MSG_SIDE = 87,
    BK_PAGE_MSG_SHOW = 88,  // left/right page: {page index}; contents: BkTocRange
};
struct BkTocRange {
    uint32_t min;
    uint32_t max;
    uint32_t side;
};
struct BkPicture {
    uint32_t kind;  // 1 an archive image, 0 a composite model's interface texture
    uint32_t fileId;
    uint32_t sizeMode;  // 0: 64 x 64; 1: 240 x 330
    uint32_t dim;
};
constexpr uint32_t BK_PICTURE_MSG_SET = 86;
uint32_t BkPageBaseProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkLeftPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkRightPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkTocPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkTocEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkTocIconProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkPageImageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkPageHostProc(const FrameMsgHdr& hdr, void* data, void* out);
// The paper's art entry and the text insets of a page.
uint32_t BkPaperEntry(uint32_t bookType, uint32_t side, uint32_t variant);
Rect BkPageInsets(uint32_t bookType, uint32_t side);
// The entry icon's image: state + 3 x kind (state 3 follows the button); none above 14.
uint32_t BkTocIconImage(uint32_t state, uint32_t kind, bool disabled, bool pushed, bool hovered);
// The page picture's image size, scale; false for a size mode without one.
bool BkPictureSize(uint32_t sizeMode, Vec2* size, Vec2* scale);
constexpr uint32_t BK_PAGE_HOST_MSG_SET = 0x7FFFFFFF;
struct BkPageHostSet {
    uint32_t style;
    FrameProc proc;
    void* createParam;
};
// Entry icon messages and kinds.
constexpr uint32_t BK_ICON_MSG_STATE = 97;
constexpr uint32_t BK_ICON_MSG_KIND = 98;
constexpr uint32_t BK_ICON_KIND_NONE = 5;
constexpr uint32_t BK_ICON_STATE_BUTTON = 3;

// ---- Two-sided book: the page turner ----
constexpr float BK_BOOK_WIDTH = 512;
constexpr float BK_BOOK_HEIGHT = 450;
constexpr uint32_t BK_PAGE_ELEMENTS = 6;
constexpr uint32_t BK_TURN_STATE_IDLE = 6;
constexpr uint32_t BK_DIR_BACKWARD = 0;
constexpr uint32_t BK_DIR_FORWARD = 1;
constexpr uint32_t BK_DIR_JUMP = 2;
constexpr uint32_t BK_SOUND_FLIP = 332789;
constexpr uint32_t BK_SOUND_FLIP_MANY = 332791;
constexpr uint32_t BK_SOUND_FLIP_SLOW = 332785;
struct BkPageTurner {
    float timeConstant = 0.15f;
    float position = 0;
    float target = 0;
    float velocity = 0;
    uint32_t flags = 0;
    uint32_t direction = BK_DIR_JUMP;
    uint32_t state = BK_TURN_STATE_IDLE;
    float grabX = 0, grabY = 0;
    uint32_t grabTime = 0;
    int32_t nextPage = -1;
    uint32_t pageCount = 0;
    int32_t pageFront = -1;
    int32_t pageTarget = -1;
};
// The spring's damping factor for a step of x seconds: the cubic Taylor form of e^-e.
float BkSpringFactor(float x, float timeConstant);
// One spring step; snap the position to the target when it comes within 1 unit.
void BkSpringStep(float* position, float* velocity, float target, float x, float timeConstant, bool snap);
void BkTurnerStep(BkPageTurner* t, float seconds);
void BkTurnerJump(BkPageTurner* t, int32_t page);
void BkTurnerAnimate(BkPageTurner* t, int32_t page);
void BkTurnerTurnTo(BkPageTurner* t, int32_t page);
uint32_t BkPageElementAt(float x, float y);
// A grab and a release of button 0 at a point (timeMs of the event).
void BkTurnerGrab(BkPageTurner* t, float x, float y, uint32_t timeMs);
void BkTurnerRelease(BkPageTurner* t, float x, float y, uint32_t timeMs);

// The fold of the sheet in front: where its two pages and shadows go.
struct BkFold {
    bool pagesShown;
    float leftX, rightX, width;
    float rightOffset;
    bool shadowsShown;
    uint32_t mirror;
    float opacity;
    float shadow1X0, shadow1X1, shadow2X0, shadow2X1;
};
BkFold BkFoldLayout(float position, bool behind, uint32_t direction);
// The two halves of the contents spread for a page count: {min, max} left, then right.
void BkTocHalves(uint32_t pageCount, BkTocRange* left, BkTocRange* right);

// ---- Page grid ----
// Where the grid's k-th slot of a page count goes, given the cell size and the list's height.
Vec2 BkGridSlotPos(uint32_t k, Vec2 cell, float listHeight);
Vec2 BkGridMeasure(uint32_t pageCount, Vec2 cell);

// ---- Model book ----
constexpr uint32_t BK_MODEL_FILE = 329762;
constexpr uint32_t BK_MODEL_SEQUENCE = 0x30502BC2;
constexpr uint32_t BK_MODEL_SEQUENCE_FLAGS = 4;
struct BkPanel {
    uint32_t open = 1;
    float timeConstant = 1.0f;
    float position = 1;
    float target = 1;
    float velocity = 0;
};
// The panel's spring step; true when a closed panel reopens: once it is nearly shut and the page
// mask the server reports agrees with what the panel is to show.
bool BkPanelStep(BkPanel* panel, float seconds, bool currentPage, bool mask);

// ---- Shared ids ----
constexpr uint32_t BK_TEXT_CONTENTS_ID = 71972;
constexpr uint32_t BK_TEXT_TAKE_OUT_ID = 69950;
constexpr uint32_t BK_DRAG_ITEM_CODE = 5;
constexpr uint32_t BK_DROP_ACCEPT = 3;
constexpr uint32_t BK_CURSOR_ACCEPT_FILE = 9075;
constexpr uint32_t BK_CURSOR_REFUSE_FILE = 8957;
constexpr uint32_t BK_CURSOR_REFUSE_TEXTURE_FILE = 89820;

// A control instance whose own handler also hears the size and measure messages (the engine's
// template arranges an embedded layout there, which these controls do not use).
template <class T>
uint32_t BkInstance(const FrameMsgHdr& hdr, void* data, void* out) {
    if ((hdr.msgId == FRAME_MSG_SIZE || hdr.msgId == FRAME_MSG_MEASURE) && hdr.param && *hdr.param)
        return static_cast<T*>(*hdr.param)->OnMessage(hdr, data, out);
    return CtlInstance<T>(hdr, data, out);
}

// ---- Credits ----
// One section of the credits (the create parameter is its row of the credits table).
uint32_t CreditsSectionProc(const FrameMsgHdr& hdr, void* data, void* out);
