// The frame record and the parts that the frame modules share; only Engine/Frame includes it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct Frame;
struct FrameRegNode;

// ---- State word ----
// Changed only through Change, which hands (new, changed bits) to the parts that react to state.
class CFrameState {
public:
    bool Test(uint32_t bits) const { return (m_word & bits) != 0; }
    uint32_t Word() const { return m_word; }
    // The first word of a new record, before any part hears of it.
    void InitWord(uint32_t word) { m_word = word; }
    void Change(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);

private:
    uint32_t m_word = 0;
};

// The parts that hear every state change, in the order they hear it.
enum FrameStatePart : uint32_t {
    FRAME_STATE_PART_RENDER_CACHE,
    FRAME_STATE_PART_CONTENT,
    FRAME_STATE_PART_GAMEPAD,
    FRAME_STATE_PART_KEY,
    FRAME_STATE_PART_MOUSE,
    FRAME_STATE_PART_TEXT_STYLE,
    FRAME_STATE_PART_TOUCH,
    FRAME_STATE_PARTS
};
using FrameStateHook = void (*)(Frame* frame, uint32_t newState, uint32_t changed);
// A part installs its reaction once; null removes it.
void FrameSetStateHook(FrameStatePart part, FrameStateHook hook);

// ---- Hooks of the parts that are told of changes in drawing order and the render override ----
struct FrameRenderHooks {
    void (*rebuildDrawList)();
    void (*updateMouseFrame)();
};
void FrameSetRenderHooks(const FrameRenderHooks* hooks);
void FrameRenderListChanged();

// ---- What the hit tests read of the drawing order, the rectangles and the input flags ----
struct FrameHitParts {
    // The drawn frames, the topmost last.
    void (*renderOrder)(Frame* const** frames, uint32_t* count);
    // Element under the point (0: missed), asking the frame's procedures as the rectangle part does.
    uint32_t (*hitTest)(Frame* frame, const Vec2& point);
    // Element within the squared radius; the squared distance to the frame rectangle goes to *distanceSq.
    uint32_t (*hitTestRadius)(Frame* frame, const Vec2& point, float radiusSq, float* distanceSq);
    // Whether the outer frame's rectangle holds the inner one's.
    bool (*contains)(const Frame* outer, const Frame* inner);
    uint32_t (*mouseFlags)(const Frame* frame);
    uint32_t (*touchFlags)(const Frame* frame);
};
void FrameSetHitParts(const FrameHitParts* parts);
Frame* FrameHitTest(const Vec2& point, uint32_t mouseMask, uint32_t* element);
Frame* FrameHitTestTouch(const Vec2& point, uint32_t touchMask, uint32_t mouseMask, uint32_t* element);
Frame* FrameFindNearest(const Vec2& point, float radius, uint32_t mouseMask, uint32_t* element);

// ---- Message part ----
struct FrameClass {
    FrameProc proc;
    void* param;
    uint32_t flags;
};

class CMsg {
public:
    CMsg();
    uint32_t ClassCount() const { return m_classes.Count(); }
    void AssertReplaceable(uint32_t index) const;
    void AssertTop(uint32_t index) const;

    TArray<FrameClass> m_classes;
    uint32_t m_childCode = 0;
    HFrame m_id = 0;
    TList<FrameRegNode> m_regList;
};

// ---- Relation part ----
struct FrameRelation;
class CRelationList : public TList<FrameRelation> {
public:
    using TList<FrameRelation>::TList;
    bool IsLinked(const FrameRelation* node) const;
};

struct FrameKeyCode {
    FrameRelation* m_parent = nullptr;
    uint32_t m_code = 0;
};

struct FrameRelation {
    FrameRelation();
    ~FrameRelation();
    FrameRelation(const FrameRelation&) = delete;
    FrameRelation& operator=(const FrameRelation&) = delete;

    // A cursor that other walks never see: linked into one of a frame's lists like a child.
    void InitMarker() {}
    void Init(Frame* frame, Frame* parent, uint32_t code, const char16_t* name);
    void RegisterPopupOverlay();
    void UnregisterPopupOverlay();
    void Destroy();

    Frame* GetParent() const;
    FrameRelation* GetRelative(uint32_t relation, FrameRelation* reference) const;
    Frame* GetRelativeFrame(uint32_t relation, Frame* reference) const;
    Frame* GetNextDepth(uint32_t relation, Frame* sibling, bool* layerChanged) const;
    Frame* AdvanceMarker(uint32_t relation, FrameRelation* marker);
    int32_t GetLayer() const { return m_layer; }
    void SetLayer(int32_t layer);
    void SetZOrder(uint32_t where, Frame* sibling);
    bool IsAncestor(const Frame* frame) const;
    Frame* FindChildByCode(uint32_t code) const;
    Frame* FindChildByName(uint32_t nameHash) const;

    Frame* m_frame = nullptr;  // null for a marker
    FrameKeyCode m_keyCode;
    FrameRelation* m_nameParent = nullptr;
    uint32_t m_nameHash = 0;
    CRelationList m_childList;
    CRelationList m_depthList;
    int32_t m_layer = 0;
    TLink<FrameRelation> m_childLink;
    TLink<FrameRelation> m_depthLink;
    THashLink<FrameRelation> m_codeLink;
    THashLink<FrameRelation> m_nameLink;

private:
    void InsertByDepth();
};

Frame* FrameGetRoot();
bool FrameHasRoot();
// The frames that popup activation treats apart; their own parts set them.
void FrameSetTooltipFrame(Frame* frame);
// Timer and tooltip parts at frame destruction; whether the frame is the tooltip frame.
void FrameTimerDestroy(Frame* frame);
void FrameTipDestroy(Frame* frame);
bool FrameTipIsTipFrame(const Frame* frame);
// Content and render-cache parts of a frame's life.
void FrameContentInit(Frame* frame);
// Gives a modal frame its dimming overlay once its class chain is set.
void FrameContentAttachDim(Frame* frame);
void FrameContentDestroy(Frame* frame);
void FrameContentOnStateChange(Frame* frame, uint32_t newState, uint32_t changed);
// The rectangle part's news: a new size rebuilds every layer, a move only re-places them.
void FrameContentOnRectChange(Frame* frame, bool resized);
void FrameCacheInit(Frame* frame);
void FrameCacheDestroy(Frame* frame);
void FrameCacheOnStateChange(Frame* frame, uint32_t newState, uint32_t changed);
void FrameCacheInvalidate();
const struct FrameModelOps& FrameGetModelOps();
void FrameCacheInvalidateModels();
// The last executed command list would draw the same again: nothing it shows was invalidated, no
// frame of it moved and no frame of it draws 3-D content. Models changed in place are the graphics
// core's to tell (GrSceneGeneration).
bool FrameCacheIsStill();
// The drawing order as frame pointers; valid until the tree changes.
void FrameCacheGetOrder(Frame* const** frames, uint32_t* count);
void FrameSetDragFrame(Frame* frame);
void FramePopupActivateFrame(Frame* popup);

// ---- The frame record ----
struct Frame {
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    static Frame* FromId(HFrame id);

    CMsg msg;
    FrameRelation relation;
    CFrameState state;
    uint32_t styles = 0;
    int32_t textStyle = FRAME_TEXT_STYLE_DEFAULT;
    uint32_t userData = 0;
    uint32_t mouseFlags = 0;
    uint32_t buttonState = 0;  // buttons this frame has captured
    uint32_t touchState = 0;   // bit per touch index the frame owns
    uint32_t touchFlags = 0;
    uint32_t gamepadFlags = 0;
    struct FrameTimerPart* timerPart = nullptr;
    struct FrameContentPart* content = nullptr;
    uint32_t drawDepth = 0;
    struct FrameTipRecord* tip = nullptr;
    FrameRectPart rect;
    FrameFormPart form;
    TArray<CFrameLayoutAnchor*>* anchors = nullptr;
    bool tornDown = false;
};

bool Validate(HFrame id);
// The id table: an id is taken when a message part is built and dies when it is destroyed.
HFrame FrameIdTake(Frame* frame);
void FrameIdKill(HFrame id);
// The root is made with all parts and no messages; it goes with everything else.
Frame* FrameCreateRoot();
void FrameDestroyRoot();
Frame* FrameCreateUnder(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc, void* createParam,
                        const char16_t* name);
void FrameDestroyFrame(Frame* frame);
bool FrameCanClose(Frame* frame);
uint32_t FrameLiveCount();
// With no frame alive: forgets every id, so the next frame made is id 1 again.
void FrameIdTableReset();

// ---- Messages inside the frame system ----
// Any message id but FRAME_MSG_CREATE and FRAME_MSG_DESTROY, which each class receives itself.
uint32_t FrameSendInternal(Frame* frame, uint32_t msgId, void* data, void* out);
void FrameBroadcastInternal(uint32_t msgId, void* data, void* out);
void FrameNotifyInternal(Frame* frame, uint32_t notifyId, void* data, void* out);
void FrameClassChainCreate(Frame* frame, FrameProc proc, void* createParam);
void FrameClassChainDestroy(Frame* frame);
void FrameMsgPartRelease(Frame* frame);
// Frees the broadcast table; every registration must be gone ("!m_list.Head()").
void FrameBroadcastTableFree();
uint32_t FrameClassRegistryCount();

// ---- Input parts ----
// Takes the first entry that matches out of a list whose walk delivers messages in between, so
// every step looks afresh at what the procedures left.
template <class T, class Match>
bool FrameTakeFirst(TArray<T>* list, Match match, T* taken) {
    for (uint32_t i = 0; i < list->Count(); ++i) {
        if (match((*list)[i])) {
            *taken = (*list)[i];
            list->DeleteOrdered(i);
            return true;
        }
    }
    return false;
}

// 1 + the frame's place in the drawing order (0: not drawn).
uint32_t FrameDrawOrderIndex(const Frame* frame);

// What the mouse part needs of the rectangles: the screen in UI units and a frame's client rectangle.
struct FrameInputGeometry {
    Vec2 (*screenUnits)();
    Rect (*clientRect)(const Frame* frame);
};
void FrameSetInputGeometry(const FrameInputGeometry* geometry);
// A frame's client rectangle in UI units, and the part of the screen its clipping ancestors leave.
Rect FrameInputRect(const Frame* frame);
Rect FrameInputClipRect(const Frame* frame);

// The parts the mouse part feeds that live elsewhere; a null member is a part not present.
struct FrameMouseSinks {
    void (*tooltip)(Frame* frame);
};

// ---- Non-client part ----
// What it reads of a mouse event: the position in screen fractions (y up), the event flags and the
// buttons held.
struct FrameNcEvent {
    float x;
    float y;
    uint32_t flags;
    uint32_t buttons;
};
// What it needs of the rectangle part: positions from the parent's top-left (y down), sizes, the
// minimum and maximum sizes (0: none), and the placement record's flags and degenerate spans.
struct FrameRectParts {
    Vec2 (*getPosFromParentTop)(const Frame* frame);
    void (*setPosFromParentTop)(Frame* frame, const Vec2& pos);
    Vec2 (*getSize)(const Frame* frame);
    void (*setSize)(Frame* frame, const Vec2& size);
    Vec2 (*minSize)(const Frame* frame);
    Vec2 (*maxSize)(const Frame* frame);
    uint32_t (*getPlacementFlags)(const Frame* frame);
    void (*setPlacementFlags)(Frame* frame, uint32_t flags);
    bool (*leftEqualsRight)(const Frame* frame);
    bool (*bottomEqualsTop)(const Frame* frame);
};
void FrameSetRectParts(const FrameRectParts* parts);
void FrameNonclientEnter(Frame* frame);
void FrameNonclientLeave(Frame* frame);
void FrameNonclientPress(Frame* frame, const FrameNcEvent& evt, uint32_t element);
void FrameNonclientMove(Frame* frame, const FrameNcEvent& evt, uint32_t element);
void FrameNonclientRelease(Frame* frame, const FrameNcEvent& evt, uint32_t element);
void FrameNonclientGetElements(const Frame* frame, uint32_t* click, uint32_t* track);
void FrameNonclientReset();
void FrameNonclientTextDestroy(Frame* frame);
void FrameNonclientTextReset();
// ---- Drag part, as the mouse part drives it ----
void FrameDragMove(const FrameNcEvent& evt);
// A press or release while a drag runs; true when it ended the drag.
bool FrameDragButton(const FrameNcEvent& evt);
void FrameDragFrameGone(HFrame frameId);
void FrameDragReset();
// What the drag part asks of the mouse part.
Frame* FrameMouseHitTest(float x, float y, uint32_t mask, uint32_t* element);
void FrameMouseTellTooltip(Frame* frame);
void FrameMouseSetHover(HFrame frameId);
FrameNcEvent FrameMouseLastEvent();

// The standard cursor for areas without a frame cursor, chosen by the non-client part.
void FrameCursorChooseStandard(uint32_t cursor);
uint32_t FrameCursorGetStandard();
void FrameSetMouseSinks(const FrameMouseSinks* sinks);

void FrameKeyPartStart();
void FrameKeyPartStop();
void FrameKeyTeardown(Frame* frame);
void FrameKeyDown(uint32_t key, bool repeat, uint32_t modifiers);
void FrameKeyUp(uint32_t key, uint32_t modifiers);
// Counts a key or button event the frame system took from the event queue (see FrameDump.h).
void FrameNoteInputTaken();
void FrameDispatchChar(uint16_t character, uint32_t repeat, bool fromIme);

void FrameMousePartStart();
void FrameMousePartStop();
void FrameMouseTeardown(Frame* frame);
// Escape: true when it cancelled a drag or closed the ephemeral frame.
bool FrameMouseEscape();
// A point given as screen fractions, in the frame's client coordinates (-1..1 for client-clip frames).
Vec2 FrameClientPoint(const Frame* frame, float x, float y);
Vec2 FrameScreenUnits();
// The primary touch as an emulated mouse: mode 2, hover suspended, cursor hidden.
void FrameMouseTouchDown(float x, float y, bool doubleTap);
void FrameMouseTouchMove(float x, float y);
void FrameMouseTouchMotion(float dx, float dy);
void FrameMouseTouchUp(float x, float y, bool cancel);

// The built-in arrow cursor as 64 DXT1 blocks (512 bytes) in rows of 8 blocks.
constexpr uint32_t FRAME_CURSOR_IMAGE_BYTES = 512;
void FrameCursorDefaultImage(uint8_t* blocks);
// Where the 32-pixel software cursor square of side size sits relative to the pointer, so that the
// hot spot's pixel centre lies on it (image rows run down, interface y up).
Vec2 FrameCursorModelOffset(int32_t hotX, int32_t hotY, float size);
// Whether the cursor is drawn as a model (no device cursor).
void FrameCursorSetSoftware(bool software);
// The software cursor model as the drawing part builds it: a square of 32 screen pixels whose
// side (UI units) it tells, which takes an art's texture with the offset of its corner from the
// pointer, moves to the pointer (UI units) and draws itself.
struct FrameCursorModel {
    float (*side)();
    void (*apply)(HGrTexture texture, const Vec2& offset);
    void (*place)(const Vec2& pointer);
    void (*draw)();
};
void FrameCursorSetModel(const FrameCursorModel* model);
// The graphics core's software cursor model, and the release of the model it holds.
const FrameCursorModel* FrameGrCursorModel();
void FrameGrCursorModelFree();
// The hover frame changed (0: none); a frame goes with its art.
void FrameCursorHoverChanged(HFrame hover);
void FrameCursorTeardown(Frame* frame);
// The art being shown (null before the first cursor use) and the cursor file cache's size.
HGrTexture FrameCursorActiveTexture(GrPoint* hot);
uint32_t FrameCursorFileCount();
void FrameCursorMoved(float x, float y);
// The screen's size or pixel unit changed: a software cursor is made again at 32 screen pixels.
void FrameCursorScreenChanged();
// The art the software cursor draws now; null when none is drawn (a hardware or hidden cursor).
const void* FrameCursorModelDrawn();
void FrameCursorReset();
// What places the drag frame; the rectangle part supplies it.
struct FrameCursorPlacer {
    void (*place)(Frame* frame, const Rect& rect);
};
void FrameSetCursorPlacer(const FrameCursorPlacer* placer);

void FrameTouchPartStart();
void FrameTouchPartStop();
void FrameTouchTeardown(Frame* frame);
// The touch that drives the emulated mouse (the primary touch), -1 while none does.
int32_t FrameTouchMouseId();

void FrameGamepadPartStart();
// Whether FrameGamepadEnable switched gamepad support on; until then the gamepad operations of the
// frame API do nothing and answer 0.
bool FrameGamepadIsEnabled();
void FrameGamepadPartStop();
void FrameGamepadTeardown(Frame* frame);
void FrameGamepadButtonDown(uint32_t pad, uint32_t button);
void FrameGamepadButtonUp(uint32_t pad, uint32_t button);
// The gamepad cursor as the mouse, in mode 1: positions in screen fractions.
void FrameMouseGamepadMove(float x, float y);
void FrameMouseGamepadPress(float x, float y, bool doubleClick);
void FrameMouseGamepadRelease(float x, float y);
void FrameMouseGamepadScroll(float horizontal, float vertical);
// Hides the mouse cursor while the gamepad or touch drives the interface.
void FrameMouseHideForInputMode();

// ---- Gamepad cursor rules ----
struct FramePadTuning {
    float maxSpeed = 1.0f;  // UI units per millisecond at full deflection
    float accel = 0.0f;     // speed gained per second; 0: at once
    Vec2 deadZone = {0.05f, 0.05f};
    float flickThreshold = 0.8f;
    float flickMaxTime = 0.3f;  // seconds
    float snapArea = 10000.0f;
};
const FramePadTuning& FramePadGetTuning();
void FramePadResetTuning();
// The left stick's target speed (the deflection cubed times the maximum) and its direction.
float FramePadStickSpeed(const Vec2& stick, Vec2* direction);
float FramePadNextSpeed(float current, float target, uint32_t dtMs);
// The right stick's scroll per unit of deflection over dt milliseconds.
float FramePadScrollFactor(uint32_t dtMs);
// The gamepad cursor's overlay frame lies above every other.
constexpr int32_t FRAME_PAD_CURSOR_LAYER = 0x7fffffff;
constexpr float FRAME_PAD_FOCUS_RADIUS = 20.0f;

enum : uint32_t { FRAME_FLICK_LEFT, FRAME_FLICK_RIGHT, FRAME_FLICK_UP, FRAME_FLICK_DOWN, FRAME_FLICK_DIRS };
// A quick push of the stick past the threshold and back to rest within the longest flick time.
class CFramePadFlick {
public:
    // dt in seconds; true when a flick completed.
    bool Update(float dt, const Vec2& stick, HFrame hover);
    uint32_t Direction() const;
    bool SnapPending() const { return m_snapPending; }
    void ClearSnap() { m_snapPending = false; }
    float Smoothed() const { return m_smooth; }

private:
    enum : uint32_t { REST = 1, MOVING = 2, BEYOND = 3 };
    float m_smooth = 0;
    uint32_t m_state = REST;
    float m_time = 0;
    HFrame m_frame = 0;
    Vec2 m_vector = {0, 0};
    bool m_snapPending = false;
};
struct FramePadCandidate {
    Rect rect;
    float margin;
    bool answersFlick;
};
// The candidate a flick in dir lands on: the smallest gap, a larger overlap worth a tenth of its
// size; -1 for none.
int32_t FramePadChooseFlickTarget(uint32_t dir, const Rect& reference, const Rect& cursor,
                                  const FramePadCandidate* candidates, uint32_t count);
// The A button's clicks: true for a double click (within 400 ms of a pending click).
class CFramePadClick {
public:
    bool Press(uint32_t nowMs);

private:
    bool m_pending = true;
    uint32_t m_lastMs = 0;
};

// ---- Gamepad navigation, as the gamepad, mouse and cursor parts drive it ----
bool FramePadNavRunning();
// Gamepad mode changed (the mode part calls it).
void FramePadNavModeChanged(bool on);
// Gamepad input after a quiet mouse wants the cursor again; mouse activity in gamepad mode ends it.
void FramePadNavWant();
void FramePadNavMouseActivity();
// Axes 0 and 1 while navigation runs: only stored for the cursor (true when taken).
bool FramePadNavAxis(uint32_t axis, float x, float y);
// The A button while navigation runs.
void FramePadNavPress();
bool FramePadNavClickHeld();
void FramePadNavRelease();
// A D-pad flick while frames are activated: true when taken.
bool FramePadNavDirection(uint32_t flickDir);
// The render step's share, after the pending tap-or-hold buttons.
void FramePadNavUpdate(uint32_t dtMs);
// The hit radius of the mouse part in gamepad mode.
float FramePadNavRadius();
// The mouse cursor art that frames chose, which the gamepad cursor carries (null: the default).
void FramePadNavCursorArt(HGrTexture texture);
HGrTexture FramePadNavGetCursorArt();
void FramePadNavSetFocus(HFrame frameId);
void FramePadNavStateChange(Frame* frame, uint32_t newState, uint32_t changed);
void FramePadNavTeardown(Frame* frame);
void FramePadNavReset();
// Whether the frame is the top gamepad modal frame or inside it (always, with none).
bool FrameGamepadInModalScope(const Frame* frame);
// The pad focus changed: the effective map is the configured one with the new focus's overrides.
void FrameGamepadApplyOverrides(HFrame focus);
// The gamepad navigation action offered from the pad focus down: true when a frame took it.
bool FrameGamepadOfferFromFocus(uint32_t pad, uint32_t action);
// Places a frame as the rectangle part would (the cursor placer).
void FrameCursorPlace(Frame* frame, const Rect& rect);
// The mouse part's hover while the gamepad cursor takes over.
void FrameMouseSuspendHover(bool suspend);

// The gamepad part's word on keyboard keys: true when it takes the key (a modifier key of its own).
bool FrameGamepadTakesKey(uint32_t key, bool down);
// A keyboard key 2000 ms or more after the last gamepad input ends gamepad mode.
void FrameGamepadKeyboardActivity();
// Milliseconds since the last gamepad input (large when there was none).
uint32_t FrameGamepadIdleMs();
