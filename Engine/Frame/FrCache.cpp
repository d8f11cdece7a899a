#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>

namespace FrCacheDetail {

constexpr uint32_t DRAWABILITY = FRAME_STATE_CLIPPED_OUT | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT;
constexpr uint32_t SLOT_NONE = 0xFFFFFFFFu;

struct Pass {
    uint32_t firstLayer;
    uint32_t lastLayer;
    bool client;
};
constexpr Pass PASSES[3] = {{0, 3, false}, {4, 8, true}, {9, 9, false}};

uint32_t s_cacheCount;
TArray<Frame*> s_order;
bool s_orderValid;
TArray<FrameCacheCommand> s_commands;
TArray<Frame*> s_refs;
TArray<HGrModel> s_models;
TArray<TArray<HGrModel>> s_slots;
// What the last executed command list showed is still what it would show: no frame, content model
// or draw order changed since. With it the frame and clip rectangles that list set its viewports by,
// two per viewport command, in command order.
bool s_drawnCurrent;
TArray<Rect> s_drawnRects;

void DropModels() {
    s_drawnCurrent = false;
    const FrameModelOps& ops = FrameGetModelOps();
    for (HGrModel model : s_models)
        ops.cacheUnref(model);
    s_models.Clear();
    s_refs.Clear();
    s_commands.Clear();
}

bool DrawableUp(const Frame* frame) {
    for (const Frame* f = frame; f; f = f->relation.GetParent()) {
        if (f->state.Test(DRAWABILITY))
            return false;
    }
    return true;
}

// Appends the frame and its subtree; the greatest depth given in it.
uint32_t Collect(Frame* frame, uint32_t depth, bool excludeMarked) {
    if (frame->state.Test(DRAWABILITY))
        return depth;
    frame->drawDepth = depth;
    if (!(excludeMarked && frame->state.Test(FRAME_STATE_RENDER_EXCLUDED)))
        s_order.Add(frame);
    uint32_t greatest = depth;
    bool layerChanged = false;
    // Every child of a relation layer lies over everything drawn for the lower layers: the layer's
    // first child starts a depth above all of them, and its later children share that depth (at
    // the parent's depth + 1 they would fall under the lower layers' descendants, as a window's
    // place names under the panel that opened over them).
    uint32_t layerDepth = depth + 1;
    for (Frame* child = frame->relation.GetRelativeFrame(0, nullptr); child;
         child = frame->relation.GetNextDepth(2, child, &layerChanged)) {
        if (layerChanged)
            layerDepth = greatest + 1;
        if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        greatest = std::max(greatest, Collect(child, layerDepth, excludeMarked));
    }
    return greatest;
}

void RebuildOrder() {
    s_order.Clear();
    if (!FrameHasRoot()) {
        s_orderValid = true;
        return;
    }
    const bool excludeMarked = !FrameIsRenderOverride();
    uint32_t greatest = Collect(FrameGetRoot(), 0, excludeMarked);
    TArray<HFrame> ids;
    FrameGetPopupFrames(&ids);
    for (HFrame id : ids) {
        Frame* popup = Frame::FromId(id);
        if (DrawableUp(popup))
            greatest = Collect(popup, greatest + 1, excludeMarked);
    }
    ids.Clear();
    FrameGetOverlayFrames(&ids);
    TArray<Frame*> overlays;
    for (HFrame id : ids)
        overlays.Add(Frame::FromId(id));
    std::stable_sort(overlays.begin(), overlays.end(), [](const Frame* a, const Frame* b) {
        return a->relation.GetLayer() < b->relation.GetLayer();
    });
    for (Frame* overlay : overlays) {
        if (DrawableUp(overlay))
            greatest = Collect(overlay, greatest + 1, excludeMarked);
    }
    // Stable: frames of one depth keep the tree's order, so hit tests and drawing agree on
    // which of them lies on top.
    std::stable_sort(s_order.begin(), s_order.end(),
                     [](const Frame* a, const Frame* b) { return a->drawDepth < b->drawDepth; });
    s_orderValid = true;
}

void Flush() {
    const FrameModelOps& ops = FrameGetModelOps();
    for (TArray<HGrModel>& slot : s_slots) {
        if (!slot.Count())
            continue;
        s_commands.Add({0, s_models.Count(), slot.Count()});
        for (HGrModel model : slot) {
            s_models.Add(model);
            ops.cacheRef(model);
        }
        slot.Clear();
    }
}

bool IsOnScreen(const Rect& rect, const Vec2& screen) {
    const float x0 = std::clamp(rect.x0, 0.0f, screen.x);
    const float x1 = std::clamp(rect.x1, 0.0f, screen.x);
    const float y0 = std::clamp(rect.y0, 0.0f, screen.y);
    const float y1 = std::clamp(rect.y1, 0.0f, screen.y);
    return x1 > x0 && y1 > y0;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

uint32_t RefOf(Frame* frame) {
    return s_refs.Add(frame);
}

// A pass draws in the frame's (or its client) rectangle cut down to the frame's clip rectangle,
// so that content reaching past an ancestor that clips its children (a scrolled page, a page
// turning past a fold) is not drawn there. A frame that clips its children to its client does
// not clip its own frame passes (its border, its title): those are cut down only by what its
// parent lets show. The 2-D view follows the viewport, so the models keep their screen placement.
// An empty result stays inverted or zero-sized.
Rect PassRect(const Frame* frame, bool client) {
    const HFrame id = frame->msg.m_id;
    const Rect rect = client ? FrameGetClientScreenRect(id) : FrameGetFrameRect(id);
    const Rect clip = client ? FrameRectGetSnappedClipRect(frame) : FrameRectGetParentClip(frame);
    return {std::max(rect.x0, clip.x0), std::max(rect.y0, clip.y0), std::min(rect.x1, clip.x1),
            std::min(rect.y1, clip.y1)};
}

// A screen rectangle as the device's viewport: in units of the screen, cut to it.
GrRect ToViewport(const Rect& r, const Vec2& screen) {
    return {std::max(r.x0 / screen.x, 0.0f), std::max(r.y0 / screen.y, 0.0f), std::min(r.x1 / screen.x, 1.0f),
            std::min(r.y1 / screen.y, 1.0f)};
}

void RebuildCommands() {
    s_commands.Clear();
    const Vec2 screen = FrameHasRoot() ? FrameGetScreenRect() : Vec2{0, 0};
    Rect viewport = {-1, -1, -1, -1};
    bool first = true;
    uint32_t lastDepth = 0;
    TArray<HGrModel> buffer;
    for (Frame* frame : s_order) {
        const HFrame id = frame->msg.m_id;
        if (!first && frame->drawDepth != lastDepth)
            Flush();
        first = false;
        lastDepth = frame->drawDepth;
        const bool wants3d = frame->styles & FRAME_STYLE_CLIENT_CLIP;
        bool done = false;
        for (uint32_t passIndex = 0; passIndex < 3 && !done; ++passIndex) {
            const Pass& pass = PASSES[passIndex];
            const Rect rect = PassRect(frame, pass.client);
            if (!IsOnScreen(rect, screen))
                continue;
            if (!SameRect(rect, viewport)) {
                viewport = rect;
                Flush();
                s_commands.Add({pass.client ? 2u : 3u, RefOf(frame), 0});
            }
            if (pass.client && wants3d) {
                // The layers of the first pass are the frame's background: with a client rectangle
                // as large as the frame no viewport change flushed them, and they would cover the
                // 3-D content drawn in the same place.
                Flush();
                s_commands.Add({1, RefOf(frame), 0});
            }
            uint32_t slot = 0;
            for (uint32_t layer = pass.firstLayer; layer <= pass.lastLayer; ++layer) {
                while (s_slots.Count() <= slot)
                    s_slots.Add(TArray<HGrModel>());
                const uint32_t before = s_slots[slot].Count();
                if (!FrameContentCollect(id, layer, &s_slots[slot])) {
                    // The frame has no more layers; only its 3-D content may still come.
                    done = !(wants3d && passIndex == 0);
                    break;
                }
                if (s_slots[slot].Count() != before)
                    ++slot;
            }
        }
    }
    Flush();
}

}  // namespace FrCacheDetail

void FrameCacheInit(Frame* frame) {
    ++FrCacheDetail::s_cacheCount;
    frame->drawDepth = 0;
    FrCacheDetail::s_orderValid = false;
    FrCacheDetail::s_drawnCurrent = false;
}

void FrameCacheDestroy(Frame*) {
    using namespace FrCacheDetail;
    if (!s_cacheCount)
        AssertFailed("s_cacheCount", __FILE__, __LINE__);
    s_orderValid = false;
    s_order.Clear();
    DropModels();
    if (!--s_cacheCount) {
        s_order = TArray<Frame*>();
        s_commands = TArray<FrameCacheCommand>();
        s_refs = TArray<Frame*>();
        s_models = TArray<HGrModel>();
        s_slots = TArray<TArray<HGrModel>>();
        s_drawnRects = TArray<Rect>();
    }
}

void FrameCacheInvalidate() {
    FrCacheDetail::s_orderValid = false;
    FrCacheDetail::s_drawnCurrent = false;
}

void FrameRedrawScreen() {
    FrCacheDetail::s_drawnCurrent = false;
}

void FrameCacheOnStateChange(Frame*, uint32_t, uint32_t changed) {
    if (changed & FrCacheDetail::DRAWABILITY)
        FrameCacheInvalidate();
}

void FrameCacheInvalidateModels() {
    FrCacheDetail::DropModels();
}

void FrameCacheGetOrder(Frame* const** frames, uint32_t* count) {
    if (!count)
        AssertFailed("count", __FILE__, __LINE__);
    if (!FrCacheDetail::s_orderValid)
        FrCacheDetail::RebuildOrder();
    *frames = FrCacheDetail::s_order.Ptr();
    *count = FrCacheDetail::s_order.Count();
}

void FrameCacheGetFrames(TArray<HFrame>* frames) {
    Frame* const* order = nullptr;
    uint32_t count = 0;
    FrameCacheGetOrder(&order, &count);
    for (uint32_t i = 0; i < count; ++i)
        frames->Add(order[i]->msg.m_id);
}

uint32_t FrameCacheGetDepth(HFrame frameId) {
    ASSERT(frameId);
    if (!FrCacheDetail::s_orderValid)
        FrCacheDetail::RebuildOrder();
    return Frame::FromId(frameId)->drawDepth;
}

const TArray<FrameCacheCommand>& FrameCacheGetCommands() {
    using namespace FrCacheDetail;
    if (!s_orderValid) {
        RebuildOrder();
        DropModels();
        RebuildCommands();
    } else if (!s_commands.Count()) {
        RebuildCommands();
    }
    return s_commands;
}

const TArray<HGrModel>& FrameCacheGetModels() {
    FrameCacheGetCommands();
    return FrCacheDetail::s_models;
}

void FrameCacheRender(float seconds) {
    using namespace FrCacheDetail;
    const TArray<FrameCacheCommand>& commands = FrameCacheGetCommands();
    const uint32_t commandCount = commands.Count();
    const FrameModelOps& ops = FrameGetModelOps();
    const Vec2 screen = FrameHasRoot() ? FrameGetScreenRect() : Vec2{1, 1};
    GrRect viewport = {0, 0, 0, 0};
    s_drawnCurrent = true;
    s_drawnRects.Clear();
    // Set while the current frame lies wholly outside its clip rectangle (moved there since the
    // list was built): its models and 3-D content are not drawn.
    bool clippedOut = false;
    for (uint32_t i = 0; i < commands.Count(); ++i) {
        const FrameCacheCommand command = commands[i];
        switch (command.type) {
            case 0:
                if (!clippedOut)
                    ops.render(s_models.Ptr() + command.argument, command.count);
                break;
            case 1: {
                Frame* frame = s_refs[command.argument];
                if (!frame)
                    AssertFailed("frame", __FILE__, __LINE__);
                if (frame->state.Test(FRAME_STATE_NO_RENDER_3D) || clippedOut)
                    break;
                FrameRender3dMsg msg = {seconds, viewport};
                FrameSendInternal(frame, FRAME_MSG_RENDER_3D, &msg, nullptr);
                // A handler that changed the tree left the lists to be rebuilt.
                if (commands.Count() != commandCount || !s_orderValid)
                    i = commands.Count();
                break;
            }
            default: {
                Frame* frame = s_refs[command.argument];
                if (!frame)
                    AssertFailed("frame", __FILE__, __LINE__);
                const bool client = command.type == 2;
                const Rect r =
                    client ? FrameGetClientScreenRect(frame->msg.m_id) : FrameGetFrameRect(frame->msg.m_id);
                const Rect pass = PassRect(frame, client);
                s_drawnRects.Add(r);
                s_drawnRects.Add(pass);
                const GrRect f = ToViewport(r, screen);
                if (f.x1 >= f.x0 && f.y1 >= f.y0) {
                    // An empty clipped rectangle stays empty in screen units.
                    const GrRect clipped = ToViewport(pass, screen);
                    clippedOut = clipped.x1 <= clipped.x0 || clipped.y1 <= clipped.y0;
                    if (!clippedOut) {
                        viewport = clipped;
                        ops.setViewport(viewport);
                    }
                } else {
                    LogMsg(1,
                           client ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                                  : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                           double(f.x0), double(f.y0), double(f.x1), double(f.y1));
                }
                break;
            }
        }
    }
    ops.setViewport({0, 0, 1, 1});
}

bool FrameCacheIsStill() {
    using namespace FrCacheDetail;
    if (!s_drawnCurrent || !s_orderValid || !s_commands.Count())
        return false;
    uint32_t next = 0;
    for (const FrameCacheCommand& command : s_commands) {
        if (command.type == 0)
            continue;
        const Frame* frame = s_refs[command.argument];
        if (!frame)
            AssertFailed("frame", __FILE__, __LINE__);
        // 3-D content (a world, a model view) is drawn afresh by its frame each time.
        if (command.type == 1) {
            if (!frame->state.Test(FRAME_STATE_NO_RENDER_3D))
                return false;
            continue;
        }
        // A frame that moved without new content draws its models at another place.
        const bool client = command.type == 2;
        const Rect r =
            client ? FrameGetClientScreenRect(frame->msg.m_id) : FrameGetFrameRect(frame->msg.m_id);
        if (next + 2 > s_drawnRects.Count() || !SameRect(r, s_drawnRects[next]) ||
            !SameRect(PassRect(frame, client), s_drawnRects[next + 1]))
            return false;
        next += 2;
    }
    return next == s_drawnRects.Count();
}

namespace FrCacheDetail {

// A change of the drawing order or of the render override may put another frame under the
// mouse: the next render hit-tests again at the last position.
const FrameRenderHooks RENDER_HOOKS = {FrameCacheInvalidate, FrameRequestMouseHitTest};

// Hit tests walk this drawing order and ask the rectangle part, so that what is drawn on top
// takes the mouse.
const FrameHitParts HIT_PARTS = {
    FrameCacheGetOrder,
    FrameRectHitTest,
    FrameRectHitTestRadius,
    [](const Frame* outer, const Frame* inner) {
        const Rect& o = outer->rect.m_rect;
        const Rect& i = inner->rect.m_rect;
        return o.x0 <= i.x0 && o.y0 <= i.y0 && i.x1 <= o.x1 && i.y1 <= o.y1;
    },
    [](const Frame* frame) { return frame->mouseFlags; },
    [](const Frame* frame) { return frame->touchFlags; },
};

}  // namespace FrCacheDetail

void FrameDrawInstallParts(bool install) {
    FrameSetStateHook(FRAME_STATE_PART_RENDER_CACHE, install ? FrameCacheOnStateChange : nullptr);
    FrameSetStateHook(FRAME_STATE_PART_CONTENT, install ? FrameContentOnStateChange : nullptr);
    FrameSetRenderHooks(install ? &FrCacheDetail::RENDER_HOOKS : nullptr);
    FrameSetHitParts(install ? &FrCacheDetail::HIT_PARTS : nullptr);
}
