// The placement frame: a rectangle laid over one of the game's windows that the player drags,
// resizes by its eight handles or nudges with the arrow keys. The window follows and its
// placement is stored after every change.
#include "Game/Ui/Controls/UiCtlPlace.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>

namespace UiCtlPlaceImpl {

// Half the side of a handle, used both for drawing and for hit testing, so what the player sees is
// what can be grabbed: a square of 8 by 8 around the point.
constexpr float HANDLE_HALF = 4;
// Follows the handle parts 4 to 11; part 0 means that nothing was hit.
constexpr uint32_t PART_BODY = 12;
// A window of this style never stays centred: it keeps to its nearest edges.
constexpr uint32_t WINDOW_STYLE_NO_CENTRE = 0x800;
constexpr uint32_t TITLE_LAYER = 3;
// The title has a layer of its own, so it can be redrawn without the outlines on layer 0, and the
// other way round.
constexpr uint32_t TITLE_LAYER_FLAG = 1u << TITLE_LAYER;
constexpr uint32_t TITLE_TEXT_FLAGS = 0x40;
constexpr GrColor TITLE_COLOR = 0xFFFFFF00;

// Gives the frame the rectangle, anchored to the edges of its parent the window lies nearest, so
// that it keeps its place when the screen changes size.
void SetAnchoredRect(HFrame frame, HFrame window, Vec2 position, Vec2 size) {
    // Only the parent size is used from this call. It is the window's parent, so the frame being
    // placed must have the same parent for the anchor to fit; Window() looks among the frame's
    // siblings, which ensures that.
    Vec2 unused, unusedSize, parentSize = {};
    uint32_t flags = 0;
    FrameGetGeometry(window, &unused, &unusedSize, &parentSize, &flags);
    const float p[2] = {position.x, position.y};
    const float s[2] = {size.x, size.y};
    const float container[2] = {parentSize.x, parentSize.y};
    const uint32_t anchor =
        UiGetNearestAnchor(p, s, container, FrameTestStyles(window, WINDOW_STYLE_NO_CENTRE) != 0);
    FrameSetRectEx(frame, position, size, anchor);
}

// Stores where the window stands now.
void StorePlacement(HFrame window, uint32_t pref) {
    FramePlacement position;
    FrameGetPosition(window, &position);
    PrefPlacement placement = {position.flags,
                               {position.left, position.bottom, position.right, position.top}};
    PrefWindow record;
    PrefWindowFromPlacement(pref, &placement, &record);
    PrefSetWindow(pref, record);
}

// The handle points of parts 4 to 11 for a frame of the size.
struct HandleSet {
    Vec2 points[8];
    const Vec2* begin() const { return points; }
    const Vec2* end() const { return points + 8; }
};
// The order is part of the contract: UiCtlPlaceHitPart numbers the points from 4, and OnMove tests
// those numbers. Corners come first, then edge middles, with y growing upward. For 100 by 40, part
// 4 is the top left corner (0, 40), 6 the bottom right (100, 0) and 9 the middle of the right edge
// (100, 20).
HandleSet HandlePoints(float width, float height) {
    const Rect r = {0, 0, width, height};
    return {{{r.x0, r.y1},
             {r.x1, r.y1},
             {r.x1, r.y0},
             {r.x0, r.y0},
             {(r.x0 + r.x1) / 2, r.y1},
             {r.x1, (r.y0 + r.y1) / 2},
             {(r.x0 + r.x1) / 2, r.y0},
             {r.x0, (r.y0 + r.y1) / 2}}};
}

// Keeps the frame and its window in step in both directions. Synchronise copies the window's
// rectangle to the frame; OnMove copies the frame's to the window during a drag. m_waiting and
// m_pressed decide which direction applies, so that one does not set off the other.
class CUiCtlPlace : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const UiCtlPlaceParam*>(createParam);
        ASSERT(param);
        m_childCode = param->windowChildCode;
        m_pref = param->windowPref;
        // A snapshot of the stored placement at creation. OnNcElements writes it back when the
        // player asks for a reset.
        PrefGetWindow(m_pref, &m_record);
        Synchronise();
        FrameRegisterMsg(m_frameId, UI_MSG_LAYOUT_PLACEMENT_END);
        FrameRegisterMsg(m_frameId, UI_MSG_OPTIONS_LAYOUT_PAGE);
        FrameRegisterMsg(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
    }
    // Looked up on each use and not kept, so the result follows the current child with that code.
    // It can be 0, and callers have to check.
    HFrame Window() const { return FrameGetChild(FrameGetParent(m_frameId), m_childCode); }

    // The window's rectangle becomes the frame's; without one the frame waits for it.
    void Synchronise() {
        const HFrame window = Window();
        Vec2 position = {}, size = {}, parentSize = {};
        uint32_t flags = 0;
        if (window)
            FrameGetGeometry(window, &position, &size, &parentSize, &flags);
        // One positive dimension is enough; a window with neither is treated as not laid out yet.
        if (window && (size.x > 0 || size.y > 0)) {
            SetAnchoredRect(m_frameId, window, position, size);
            // The window's title may have changed with it.
            FrameInvalidateLayers(m_frameId, TITLE_LAYER_FLAG);
            // The registration and the flag change together, so the update message is registered
            // once however often this is called, and dropped as soon as a usable rectangle is
            // found.
            if (m_waiting)
                FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
            m_waiting = false;
        } else if (!m_waiting) {
            m_waiting = true;
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        }
    }
    void OnUpdate(void*) override {
        if (!m_waiting)
            AssertFailed("m_waitingForClientPosition", __FILE__, __LINE__);
        Synchronise();
    }
    void OnKey(void* data) override {
        const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
        const HFrame window = Window();
        // The default case of the switch below stands for the up key, so this range must let
        // through nothing but the four arrows.
        if (!window || key < CTL_KEY_DOWN || key > CTL_KEY_UP)
            return;
        Vec2 position, size, parentSize;
        uint32_t flags = 0;
        FrameGetGeometry(window, &position, &size, &parentSize, &flags);
        // One key press moves the window by one scaled unit, for example 1.5 at scale 1.5. Down
        // subtracts, since y grows upward.
        const float s = FrameGetUiScale();
        switch (key) {
            case CTL_KEY_DOWN:
                position.y -= s;
                break;
            case CTL_KEY_LEFT:
                position.x -= s;
                break;
            case CTL_KEY_RIGHT:
                position.x += s;
                break;
            default:
                position.y += s;
                break;
        }
        // The window is moved before StorePlacement, which reads the position back from the
        // window. The frame gets the same rectangle so that the two stay together.
        SetAnchoredRect(window, window, position, size);
        SetAnchoredRect(m_frameId, window, position, size);
        StorePlacement(window, m_pref);
    }
    void OnNcElements(const FrameNcElementsMsg& msg) {
        if (msg.click)
            FrameSetFocus(m_frameId);
        // Puts back the placement from creation. The visibility is read before the record is
        // written and set again after it, so a reset does not change whether the window is shown.
        if ((msg.flags & 1) && msg.click == PART_BODY) {
            const bool visible = PrefIsWindowVisible(m_pref);
            PrefSetWindow(m_pref, m_record);
            PrefSetWindowVisible(m_pref, visible);
        }
        // Holds the part being dragged, or 0 when the message reports none; OnMove ignores moves
        // while it is 0.
        m_pressed = msg.click;
        FrameInvalidateLayers(m_frameId, 0x1);
    }
    void OnMove(void* data) override {
        // Only the player's drag of a body or handle moves the window: the frame also moves when it
        // follows its window (on creation, on a preference change, when the screen is laid out),
        // and resizing the window to its measure then would shrink it for good.
        if (m_waiting || !m_pressed)
            return;
        const auto* move = static_cast<const FrameMoveMsg*>(data);
        const HFrame window = Window();
        if (!window)
            return;
        // The window may measure to a size other than the one dragged. A zero in either direction
        // is replaced by the frame's own size there.
        Vec2 measured = FrameMeasure(window, {move->width, move->height});
        if (measured.x == 0)
            measured.x = move->width;
        if (measured.y == 0)
            measured.y = move->height;
        // When the measured size differs from the dragged one, the edge opposite the handle must
        // stay put. For a left handle with x 10, width 100 and measured width 120, x becomes 10 +
        // 100 - 120 = -10, so the right edge stays at 110. The top handles keep y, which is the
        // bottom edge; the other parts, the body included, keep the top edge.
        const bool leftEdge = m_pressed == 4 || m_pressed == 7 || m_pressed == 11;
        const bool keepY = m_pressed == 4 || m_pressed == 5 || m_pressed == 8;
        const float x = leftEdge ? move->x + move->width - measured.x : move->x;
        const float y = keepY ? move->y : move->y + move->height - measured.y;
        SetAnchoredRect(window, window, {x, y}, measured);
        FrameInvalidateLayers(m_frameId, 0x1);
    }
    // The window's outline, the frame's own when the two sizes part, and the handles with the focus;
    // the window's title above them.
    void Draw(const FrameContentParams& p) {
        if (p.layers & 0x1)
            DrawOutlines(p);
        if (p.layers & TITLE_LAYER_FLAG)
            DrawTitle(p);
    }
    void DrawTitle(const FrameContentParams& p) {
        const HFrame window = Window();
        const char16_t* title = window ? FrameGetTitle(window) : nullptr;
        if (!title || !title[0])
            return;
        const GrRect rect = {p.clientRect.x0 + 1, p.clientRect.y0 + 1, p.clientRect.x1 + 1,
                             p.clientRect.y1 + 1};
        TArray<HGrModel> models;
        FrameTextLayout(m_frameId, title, -1, rect, 0, FRAME_TEXT_STYLE_DEFAULT, TITLE_TEXT_FLAGS,
                        TITLE_COLOR, nullptr, &models);
        if (models.Count())
            FrameContentAddModels(m_frameId, models.Count(), models.Ptr(), TITLE_LAYER, true);
    }
    void DrawOutlines(const FrameContentParams& p) {
        const HFrame id = m_frameId;
        // Focus comes before mouse tracking: yellow with the focus, white when an element is
        // tracked, grey otherwise.
        const GrColor c = FrameHasFocus(id) ? 0xFFFFFF00 : p.trackElement ? 0xFFFFFFFF : 0xFFC8C8C8;
        TArray<HGrModel> models;
        const HFrame window = Window();
        if (window) {
            const Rect mine = FrameGetFrameRect(id);
            const Rect theirs = FrameGetFrameRect(window);
            // Content is drawn relative to the frame, so the frame's corner is subtracted: a
            // window at x 90 under a frame at x 100 starts at -10.
            const GrRect r = {theirs.x0 - mine.x0, theirs.y0 - mine.y0, theirs.x1 - mine.x0,
                              theirs.y1 - mine.y0};
            models.Add(FrameModelOutline(FrameSnapRect(r), c, 0xFFFFFFFF));
            const float dw = (theirs.x1 - theirs.x0) - p.width;
            const float dh = (theirs.y1 - theirs.y0) - p.height;
            // Compares squared lengths, so the second outline appears once the size difference
            // exceeds 8 units. Differences of 6 and 6 give 72 and draw it; 8 and 0 give 64 and do
            // not.
            if (dw * dw + dh * dh > 64)
                models.Add(FrameModelOutline(FrameSnapRect(p.clientRect), c, 0x0F0F0F0F));
        }
        if (FrameHasFocus(id)) {
            for (const Vec2& point : HandlePoints(p.width, p.height)) {
                const GrRect square = {point.x - HANDLE_HALF, point.y - HANDLE_HALF, point.x + HANDLE_HALF,
                                       point.y + HANDLE_HALF};
                models.Add(FrameModelOutline(FrameSnapRect(square), c, 0xFFFFFFFF));
            }
        }
        // Closes the gaps left by outlines that gave no model. Writing into the array being read
        // works because count never passes the read position.
        uint32_t count = 0;
        for (HGrModel model : models) {
            if (model)
                models[count++] = model;
        }
        if (count)
            FrameContentAddModels(id, count, models.Ptr(), 0, true);
    }
    // The window may have ended at another size than the frame, so the frame first takes the
    // window's rectangle, and then the window's placement is stored.
    void OnDragEnd() {
        Synchronise();
        if (const HFrame window = Window())
            StorePlacement(window, m_pref);
    }
    // Does not read the window at once but leaves that to the next update. Setting m_waiting also
    // makes OnMove ignore moves until then. Changes to other windows' preferences are skipped.
    void OnWindowChanged(uint32_t pref) {
        if (pref == m_pref && !m_waiting) {
            m_waiting = true;
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        }
    }

    PrefWindow m_record = {};
    uint32_t m_childCode = 0;
    uint32_t m_pref = 0;
    // 0 for none, 4 to 11 for a handle or PART_BODY.
    uint32_t m_pressed = 0;
    // True exactly while the frame is registered for FRAME_MSG_UPDATE.
    bool m_waiting = false;
};

}  // namespace UiCtlPlaceImpl

// Handles are tested before the body, so they win where they overlap it, and they reach 4 units
// outside the frame. For 100 by 40, (-3, 42) gives part 4, (50, 20) gives the body and (-3, 10)
// gives 0. In a small frame whose handles overlap, the lower number wins.
uint32_t UiCtlPlaceHitPart(float x, float y, float width, float height) {
    uint32_t part = 4;
    for (const Vec2& point : UiCtlPlaceImpl::HandlePoints(width, height)) {
        if (std::fabs(x - point.x) <= UiCtlPlaceImpl::HANDLE_HALF &&
            std::fabs(y - point.y) <= UiCtlPlaceImpl::HANDLE_HALF)
            return part;
        ++part;
    }
    if (x >= 0 && x <= width && y >= 0 && y <= height)
        return UiCtlPlaceImpl::PART_BODY;
    return 0;
}

uint32_t UiCtlPlaceProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlPlaceImpl;
    // UiCtlInstanceGet asserts on an empty slot, so messages that can come while no instance
    // exists are checked with this first.
    const bool live = hdr.param && *hdr.param;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_OVERLAY;
            return 0;
        case FRAME_MSG_HIT_TEST: {
            const auto* hit = static_cast<const FrameHitTestMsg*>(data);
            // The element is written only on a hit; otherwise it keeps the value it came with.
            if (const uint32_t part = UiCtlPlaceHitPart(hit->x, hit->y, hit->width, hit->height))
                *hit->element = part;
            return 0;
        }
        case FRAME_MSG_NC_ELEMENTS:
            if (live)
                UiCtlInstanceGet<CUiCtlPlace>(hdr)->OnNcElements(
                    *static_cast<const FrameNcElementsMsg*>(data));
            break;
        // Both the outline colour and the presence of the handles depend on the focus.
        case FRAME_MSG_FOCUS:
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            if (live)
                UiCtlInstanceGet<CUiCtlPlace>(hdr)->Draw(*static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_NC_MOVE_END:
        case FRAME_MSG_NC_SIZE_END:
            if (live)
                UiCtlInstanceGet<CUiCtlPlace>(hdr)->OnDragEnd();
            break;
        case UI_MSG_LAYOUT_PLACEMENT_END:
            // Returns straight after, since the instance must not be used once its frame is
            // destroyed.
            FrameDestroy(hdr.frameId);
            return 0;
        case UI_MSG_OPTIONS_LAYOUT_PAGE:
            // The pointer itself is the flag and is not read through: any non-null value shows the
            // frame.
            FrameShow(hdr.frameId, data != nullptr);
            return 0;
        case UI_MSG_PREF_WINDOW_CHANGED:
            if (live && data)
                UiCtlInstanceGet<CUiCtlPlace>(hdr)->OnWindowChanged(*static_cast<const uint32_t*>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CUiCtlPlace>(hdr, data, out);
}
