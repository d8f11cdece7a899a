/*
 * Builds, holds and animates the drawable models of frames, grouped by layer in one content part
 * per frame. Invalidating a part sets layer bits and queues it. The tick then empties those layers
 * and messages the frame, whose handlers put new models back through FrameContentAddModels while
 * the layer bits are open. The finished layers are moved to the frame or client rectangle, and the
 * draw cache collects them from there. The tick also runs blinking, fades, delayed destruction and
 * dimming. Handlers may destroy frames, so ids are validated again after messages.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"

#include <algorithm>

// The dark overlay behind a modal frame. The content part owns the record; s_dims links it just
// while its alpha is still rising, so an unlinked record is finished, not dead.
struct FrameDimRecord {
    float time;
    HGrModel model;
    TLink<FrameDimRecord> link;
};

// One frame's content, owned by the frame through its content pointer. The index into layers,
// texts and fits is the layer number, which is also the bit number in the layer masks.
struct FrameContentPart {
    Frame* frame;
    float fadeSeconds = 0.0f;
    float fadeElapsed = 0.0f;
    uint32_t fadeFlags = 0;
    float fadeSource = 0.0f;
    float fadeTarget = 0.0f;
    // Layers waiting to be rebuilt. All bits are set at the start, so the first build covers
    // everything.
    uint32_t layerFlags = 0xFFFFFFFFu;
    FrameDimRecord* dim = nullptr;
    TArray<TArray<HGrModel>> layers{16};
    // The texts laid into each layer, kept only while the dump asks for them.
    TArray<TArray<char16_t>> texts;
    // How those texts fit the frame, per layer; a layer without a measured text has none.
    struct LayerFit {
        // While false, fit holds stale values: clearing a layer resets this flag alone, and the
        // next AddFit overwrites the rest.
        bool measured = false;
        FrameTextFit fit = {};
    };
    TArray<LayerFit> fits;
    // The frame's own opacity, without its ancestors' share; EffectiveOpacity multiplies them
    // together.
    float opacity = 1.0f;
    uint32_t builtInTick = 0;
    uint32_t buildsInTick = 0;
    // Set when the frame's own build left layers invalid again. The tick then puts the part off to
    // the next tick and clears the flag.
    bool selfInvalidated = false;
    TLink<FrameContentPart> rebuildLink;
    TLink<FrameContentPart> fadeLink;
};

namespace FrContentDetail {

constexpr uint32_t DRAWABILITY = FRAME_STATE_CLIPPED_OUT | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT;
constexpr float BLINK_SECONDS = 0.5f;
constexpr float DIM_SECONDS = 0.25f;
// Parts that invalidate each other would otherwise requeue without end within one tick; after the
// fourth build a part waits.
constexpr uint32_t MAX_BUILDS_PER_TICK = 4;

TList<FrameContentPart> s_rebuild(&FrameContentPart::rebuildLink);
TList<FrameContentPart> s_fades(&FrameContentPart::fadeLink);
// Uses the same link as s_fades, so a part is in one of the two lists at most. Starting a new fade
// on a part waiting here takes it out again and so calls off its destruction.
TList<FrameContentPart> s_destroy(&FrameContentPart::fadeLink);
TList<FrameDimRecord> s_dims(&FrameDimRecord::link);
// The layers being built right now, zero outside FrameContentRebuild. FrameContentAddModels
// accepts models for these layers alone.
uint32_t s_layerInvalid;
FrameContentPart* s_blink;
bool s_blinkShown = true;
float s_blinkTimer;
uint32_t s_tick;
bool s_keepTexts;

void BuiltinSetAlpha(HGrModel, uint32_t) {}
void BuiltinSetVisible(HGrModel, bool) {}
// Handing back the same handle works because close does nothing in this table; a table that really
// closes models needs a real copy here.
HGrModel BuiltinDuplicate(HGrModel model) {
    return model;
}
void BuiltinClose(HGrModel) {}
void BuiltinPlace(HGrModel, const Rect&) {}
// The dim rectangle in the root's own coordinates, black; its alpha does the dimming.
HGrModel BuiltinCreateDim(const Rect& root) {
    // The material handle is needed just until the model is made, and is given back below if one
    // was obtained.
    const HGrMaterial material = FrameColorMaterial(0xFF000000u);
    const HGrModel model =
        FrameModelRect({0, 0, root.x1 - root.x0, root.y1 - root.y0}, {0, 0}, {1, 1}, material);
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
    return model;
}
void BuiltinCacheRef(HGrModel) {}
void BuiltinRender(const HGrModel*, uint32_t) {}
void BuiltinSetViewport(const GrRect& fractions) {
    if (GrDeviceIsCreated())
        GrDeviceSetViewport(nullptr, fractions);
}
// A table whose model operations do nothing apart from making the dim model and setting the device
// viewport. BuiltinCacheRef stands in for both taking and dropping a cache reference.
const FrameModelOps BUILTIN_OPS = {BuiltinSetAlpha, BuiltinSetVisible, BuiltinDuplicate, BuiltinClose,
                                   BuiltinPlace,    BuiltinCreateDim,  BuiltinCacheRef,  BuiltinCacheRef,
                                   BuiltinRender,   BuiltinSetViewport};
const FrameModelOps* s_ops = FrameGrModelOps();

// For callers that require content: a zero id or a frame without a part asserts. Functions that
// tolerate missing content read the pointer themselves.
FrameContentPart* PartOf(HFrame frameId) {
    ASSERT(frameId);
    FrameContentPart* part = Frame::FromId(frameId)->content;
    ASSERT(part);
    return part;
}

// Eases out from 0 to 20% black over DIM_SECONDS; the factor 4 is 1 / 0.25 and must change with
// it. At time 0, c is 1 and the alpha 0; at 0.125, c is 0.5 and the alpha 0.15 * 255, rounded to
// 38; from 0.25 on it stays at 51.
uint32_t DimAlpha(float time) {
    const float c = std::max(0.0f, (DIM_SECONDS - time) * 4.0f);
    return MathRoundToUnsigned((0.2f - 0.2f * c * c) * 255.0f);
}

// One hidden, clipped out or transparent ancestor is enough to make the whole subtree undrawable.
bool IsDrawable(const Frame* frame) {
    for (const Frame* f = frame; f; f = f->relation.GetParent()) {
        if (f->state.Test(DRAWABILITY))
            return false;
    }
    return true;
}

// The frame's own coordinates of its client rectangle.
GrRect ClientInFrame(HFrame id, const Rect& frameRect) {
    const Rect client = FrameGetClientScreenRect(id);
    return {client.x0 - frameRect.x0, client.y0 - frameRect.y0, client.x1 - frameRect.x0,
            client.y1 - frameRect.y0};
}

// A text's fit added to what a frame holds already (nothing yet unless `holds`).
void AddFit(FrameTextFit* into, const FrameTextFit& fit, bool holds) {
    if (!holds) {
        *into = fit;
        return;
    }
    // The sum is whole only if all its texts are, its laid rectangle is the union of theirs, and
    // needed is the largest one.
    into->whole = into->whole && fit.whole;
    into->laid = {std::min(into->laid.x0, fit.laid.x0), std::min(into->laid.y0, fit.laid.y0),
                  std::max(into->laid.x1, fit.laid.x1), std::max(into->laid.y1, fit.laid.y1)};
    into->needed = std::max(into->needed, fit.needed);
}

// Closes the models of the masked layers and forgets their texts and fits. The dim model is not in
// a layer and stays.
void ClearLayers(FrameContentPart* part, uint32_t mask) {
    bool had = false;
    for (uint32_t layer = 0; layer < part->layers.Count(); ++layer) {
        if (!(mask & (1u << layer)))
            continue;
        TArray<HGrModel>& models = part->layers[layer];
        for (uint32_t i = models.Count(); i-- > 0;) {
            s_ops->close(models[i]);
            had = true;
        }
        models.Clear();
    }
    for (uint32_t layer = 0; layer < part->texts.Count(); ++layer)
        if (mask & (1u << layer))
            part->texts[layer].Clear();
    for (uint32_t layer = 0; layer < part->fits.Count(); ++layer)
        if (mask & (1u << layer))
            part->fits[layer].measured = false;
    // The cache's command list still names the closed models, so it must be dropped before the
    // next render.
    if (had)
        FrameCacheInvalidateModels();
}

void Place(FrameContentPart* part, uint32_t mask) {
    const HFrame id = part->frame->msg.m_id;
    const Rect frameRect = FrameGetFrameRect(id);
    const Rect clientRect = FrameGetClientScreenRect(id);
    for (uint32_t layer = 0; layer < part->layers.Count(); ++layer) {
        if (!(mask & (1u << layer)))
            continue;
        // Layers outside the client mask, including any in neither mask, are placed by the frame
        // rectangle.
        const Rect& rect = (FRAME_LAYERS_CLIENT_RECT & (1u << layer)) ? clientRect : frameRect;
        for (HGrModel model : part->layers[layer])
            s_ops->place(model, rect);
    }
}

void SetBlinkVisible(FrameContentPart* part, bool visible) {
    if (part->layers.Count() > FRAME_LAYER_BLINK) {
        for (HGrModel model : part->layers[FRAME_LAYER_BLINK])
            s_ops->setVisible(model, visible);
    }
}

// The product of the opacities up the parent chain, ending with the first popup or overlay: its
// own opacity counts, its parents' does not. A child at 0.5 in a parent at 0.5 gives 0.25.
float EffectiveOpacity(const Frame* frame) {
    float e = 1.0f;
    for (const Frame* f = frame; f; f = f->relation.GetParent()) {
        if (f->content)
            e *= f->content->opacity;
        if (f->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::clamp(e, 0.0f, 1.0f);
}

// Pushes an already multiplied opacity down the tree. Popups and overlays are skipped, matching
// where EffectiveOpacity stops.
void ApplyOpacity(Frame* frame, float e) {
    FrameContentPart* part = frame->content;
    const HFrame id = frame->msg.m_id;
    const uint32_t alpha = MathRoundToUnsigned(e * 255.0f);
    // Decided on the rounded alpha, so an opacity of 0.001 (0.255 of 255) already counts as
    // transparent. The state is changed just when it differs, and its hooks may invalidate content
    // or destroy the frame, hence the check that follows.
    if ((alpha == 0) != frame->state.Test(FRAME_STATE_TRANSPARENT))
        frame->state.Change(frame, alpha ? 0u : uint32_t(FRAME_STATE_TRANSPARENT),
                            alpha ? uint32_t(FRAME_STATE_TRANSPARENT) : 0u, 0);
    if (!Validate(id))
        return;
    // An exempt frame gets the opacity by message and applies it itself; its models keep their
    // alpha.
    if (frame->state.Test(FRAME_STATE_OPACITY_EXEMPT)) {
        FrameSendInternal(frame, FRAME_MSG_OPACITY, &e, nullptr);
        if (!Validate(id))
            return;
    } else if (part) {
        for (const TArray<HGrModel>& models : part->layers) {
            for (HGrModel model : models)
                s_ops->setAlpha(model, alpha);
        }
    }
    // Children by id: an exempt child's handler may change the tree.
    TArray<HFrame> children;
    for (Frame* child = frame->relation.GetRelativeFrame(1, nullptr); child;
         child = frame->relation.GetRelativeFrame(5, child))
        children.Add(child->msg.m_id);
    for (HFrame childId : children) {
        // The parent is checked too: a handler run for an earlier child may have destroyed it.
        if (!Validate(childId) || !Validate(id))
            continue;
        Frame* child = Frame::FromId(childId);
        if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        ApplyOpacity(child, (child->content ? child->content->opacity : 1.0f) * e);
    }
}

void Apply(FrameContentPart* part) {
    ApplyOpacity(part->frame, EffectiveOpacity(part->frame));
}

// Keeps a running fade on the line from its source to its target through the current opacity.
void SyncFadeElapsed(FrameContentPart* part) {
    // A fade from 0 to 1 over 2 seconds with the opacity at 0.25 gets 0.5 seconds elapsed. An
    // opacity short of the source gives a negative time, so the fade starts where the frame is and
    // takes longer. With equal ends or no duration the time counts as used up, and the next tick
    // ends the fade.
    if (part->fadeSeconds > 0.0f && part->fadeTarget != part->fadeSource)
        part->fadeElapsed =
            part->fadeSeconds * (part->opacity - part->fadeSource) / (part->fadeTarget - part->fadeSource);
    else
        part->fadeElapsed = part->fadeSeconds;
}

void InvalidateLayers(FrameContentPart* part, uint32_t mask) {
    if (!mask)
        AssertFailed("layerFlags", __FILE__, __LINE__);
    // Bits add up until the build, so several requests before it cost one rebuild. Linking at the
    // tail also requeues a part that is building at the moment.
    part->layerFlags |= mask;
    s_rebuild.LinkTail(part);
}

// Drawability depends on ancestors, so the walk goes down through frames without content as well.
void InvalidateTree(Frame* frame) {
    if (frame->content)
        InvalidateLayers(frame->content, 0xFFFFFFFFu);
    for (Frame* child = frame->relation.GetRelativeFrame(1, nullptr); child;
         child = frame->relation.GetRelativeFrame(5, child))
        InvalidateTree(child);
}

void RebuildDim(FrameContentPart* part) {
    FrameDimRecord* dim = part->dim;
    if (dim->model)
        s_ops->close(dim->model);
    const Rect root = FrameGetFrameRect(FrameGetRoot()->msg.m_id);
    dim->model = s_ops->createDim(root);
    if (dim->model) {
        s_ops->place(dim->model, root);
        // The alpha follows the time already run, so a rebuild during or after the dimming does
        // not start it over.
        s_ops->setAlpha(dim->model, DimAlpha(dim->time));
    }
}

// Expects the part to be out of the rebuild queue already. Handlers add their models between the
// setting and the clearing of s_layerInvalid.
void FrameContentRebuild(FrameContentPart* part) {
    Frame* frame = part->frame;
    const HFrame id = frame->msg.m_id;
    const Rect frameRect = FrameGetFrameRect(id);
    const float width = frameRect.x1 - frameRect.x0;
    const float height = frameRect.y1 - frameRect.y0;
    const GrRect client = ClientInFrame(id, frameRect);
    FrameContentParams params = {part->layerFlags, width, height, {0, 0, width, height},
                                 client,           0,     0,      client};
    // The pressed and hovered non-client elements, so that close and toggle buttons draw their state.
    FrameNonclientGetElements(frame, &params.clickElement, &params.trackElement);
    // Nothing can show, so all models are freed and no message is sent. The request is dropped
    // rather than kept; a later change of drawability or size invalidates all layers again.
    if (!IsDrawable(frame) || !(client.x1 > client.x0) || !(client.y1 > client.y0)) {
        ClearLayers(part, 0xFFFFFFFFu);
        part->layerFlags = 0;
        return;
    }
    ClearLayers(part, part->layerFlags);
    s_layerInvalid = part->layerFlags;
    // Cleared before the messages go out, so that any bit found afterwards was set during this
    // build.
    part->layerFlags = 0;
    // The dim overlay is drawn with layer 0 and is rebuilt with it.
    if (s_layerInvalid & 1) {
        if (part->dim)
            RebuildDim(part);
        FrameAddMsg add = {0, 0, client, 0, nullptr};
        FrameSendInternal(frame, FRAME_MSG_ADD, &add, nullptr);
    }
    if (Validate(id))
        FrameSendInternal(frame, FRAME_MSG_BUILD_CONTENT, &params, nullptr);
    // The handler may have destroyed the frame and the part with it; neither may be touched before
    // this check.
    if (Validate(id)) {
        // New models have no screen position yet; layers that were not rebuilt keep theirs.
        Place(part, s_layerInvalid);
        if (part->layerFlags) {
            LogMsg(1, "Frame: Cyclical model invalidation detected (layers:%u)", part->layerFlags);
            part->selfInvalidated = true;
        }
    }
    s_layerInvalid = 0;
}

void Destroy(Frame* frame) {
    FrameContentPart* part = frame->content;
    ClearLayers(part, 0xFFFFFFFFu);
    if (part->dim) {
        if (part->dim->model)
            s_ops->close(part->dim->model);
        DEL(part->dim);
    }
    // The tick would otherwise go on blinking a deleted part.
    if (s_blink == part)
        s_blink = nullptr;
    DEL(part);
    frame->content = nullptr;
}

}  // namespace FrContentDetail

void FrameSetModelOps(const FrameModelOps* ops) {
    // Null goes back to FrameGrModelOps, not to the builtin table. Models already held are closed
    // through whichever table is set at that time.
    FrContentDetail::s_ops = ops ? ops : FrameGrModelOps();
}

const FrameModelOps* FrameBuiltinModelOps() {
    return &FrContentDetail::BUILTIN_OPS;
}

const FrameModelOps& FrameGetModelOps() {
    return *FrContentDetail::s_ops;
}

void FrameContentInit(Frame* frame) {
    ASSERT(!frame->content);
    FrameContentPart* part = NEW(FrameContentPart);
    part->frame = frame;
    frame->content = part;
    // The first build waits for the next FrameContentTick.
    FrContentDetail::s_rebuild.LinkTail(part);
}

void FrameContentAttachDim(Frame* frame) {
    FrameContentPart* part = frame->content;
    // Asked once the classes have had their say: a class may make its frame modal as it is created.
    if (!part || part->dim || !(frame->styles & FRAME_STYLE_MODAL))
        return;
    part->dim = NEW(FrameDimRecord);
    part->dim->time = 0.0f;
    // The model comes with the next rebuild of layer 0, while the time runs from the next tick;
    // users of the record must allow for a null model.
    part->dim->model = nullptr;
    FrContentDetail::s_dims.LinkTail(part->dim);
}

void FrameContentDestroy(Frame* frame) {
    if (frame->content)
        FrContentDetail::Destroy(frame);
}

void FrameContentOnStateChange(Frame* frame, uint32_t newState, uint32_t changed) {
    using namespace FrContentDetail;
    FrameContentPart* part = frame->content;
    if (!part)
        return;
    if (changed & FRAME_STATE_FOCUS) {
        const bool focused = newState & FRAME_STATE_FOCUS;
        SetBlinkVisible(part, focused);
        // Restarting the blink shows a newly focused frame's layer for a full half second.
        s_blinkShown = true;
        s_blinkTimer = 0.0f;
        if (focused)
            s_blink = part;
        else if (s_blink == part)
            s_blink = nullptr;
    }
    if (changed & DRAWABILITY)
        InvalidateTree(frame);
}

void FrameContentOnRectChange(Frame* frame, bool resized) {
    FrameContentPart* part = frame->content;
    if (!part)
        return;
    // Content is built to a size, so a resize rebuilds it; a mere move keeps the models and places
    // them anew.
    if (resized)
        FrContentDetail::InvalidateLayers(part, 0xFFFFFFFFu);
    else
        FrContentDetail::Place(part, FRAME_LAYERS_FRAME_RECT | FRAME_LAYERS_CLIENT_RECT);
}

void FrameContentAddModels(HFrame frameId, uint32_t count, const HGrModel* models, uint32_t layer,
                           bool takeOwnership) {
    using namespace FrContentDetail;
    if (!count)
        AssertFailed("modelCount", __FILE__, __LINE__);
    if (!models)
        AssertFailed("models", __FILE__, __LINE__);
    // Models can be added just while their layer is being built. The test for 32 comes first
    // because a larger shift would be undefined.
    if (layer >= 32 || !(s_layerInvalid & (1u << layer)))
        AssertFailed("s_layerInvalid & 1 << layer", __FILE__, __LINE__);
    FrameContentPart* part = PartOf(frameId);
    Frame* frame = part->frame;
    while (part->layers.Count() <= layer)
        part->layers.Add(TArray<HGrModel>());
    const uint32_t alpha = MathRoundToUnsigned(EffectiveOpacity(frame) * 255.0f);
    const bool setAlpha = alpha != 255 && !frame->state.Test(FRAME_STATE_OPACITY_EXEMPT);
    // The blinking layer shows just in the focused frame, and there just in the lit half of the
    // blink.
    const bool hide = layer == FRAME_LAYER_BLINK && !(frame->state.Test(FRAME_STATE_FOCUS) && s_blinkShown);
    for (uint32_t i = 0; i < count; ++i) {
        // With takeOwnership the caller's handles belong to the layer, which closes them;
        // otherwise the layer owns duplicates and the caller keeps its own.
        const HGrModel model = takeOwnership ? models[i] : s_ops->duplicate(models[i]);
        part->layers[layer].Add(model);
        if (setAlpha)
            s_ops->setAlpha(model, alpha);
        if (hide)
            s_ops->setVisible(model, false);
    }
    FrameCacheInvalidateModels();
}

void FrameKeepDrawnTexts(bool keep) {
    // Switching neither drops what is kept nor fetches what is missing: texts appear as layers are
    // rebuilt and go as they are cleared.
    FrContentDetail::s_keepTexts = keep;
}

void FrameContentNoteText(HFrame frameId, uint32_t layer, const char16_t* text, int32_t length) {
    using namespace FrContentDetail;
    if (!s_keepTexts || layer >= 32)
        return;
    FrameContentPart* part = Frame::FromId(frameId)->content;
    if (!part)
        return;
    while (part->texts.Count() <= layer)
        part->texts.Add(TArray<char16_t>());
    TArray<char16_t>& kept = part->texts[layer];
    // Several texts of one layer read as lines.
    if (kept.Count())
        kept.Add(u'\n');
    // A negative length means the text ends at its zero; otherwise exactly length characters are
    // taken.
    for (int32_t i = 0; length < 0 ? text[i] != 0 : i < length; ++i)
        kept.Add(text[i]);
}

bool FrameKeepsDrawnTexts() {
    return FrContentDetail::s_keepTexts;
}

void FrameContentNoteTextFit(HFrame frameId, uint32_t layer, const FrameTextFit& fit) {
    using namespace FrContentDetail;
    if (!s_keepTexts || layer >= 32)
        return;
    FrameContentPart* part = Frame::FromId(frameId)->content;
    if (!part)
        return;
    while (part->fits.Count() <= layer)
        part->fits.Add(FrameContentPart::LayerFit());
    FrameContentPart::LayerFit& kept = part->fits[layer];
    AddFit(&kept.fit, fit, kept.measured);
    kept.measured = true;
}

// Without a measured layer it returns false and leaves *fit untouched.
bool FrameGetDrawnTextFit(HFrame frameId, FrameTextFit* fit) {
    const FrameContentPart* part = Frame::FromId(frameId)->content;
    if (!part)
        return false;
    // The client layers' texts are laid from the client rectangle's corner, the others' from the
    // frame's: both told from the frame's.
    const Rect frameRect = FrameGetFrameRect(frameId);
    const GrRect client = FrContentDetail::ClientInFrame(frameId, frameRect);
    bool any = false;
    for (uint32_t index = 0; index < part->fits.Count(); ++index) {
        const FrameContentPart::LayerFit& layer = part->fits[index];
        if (!layer.measured)
            continue;
        // Shifts a copy, so the kept fit stays relative to the client. A text laid at x 2 in a
        // client starting at 8 is told as 10.
        FrameTextFit placed = layer.fit;
        if (FRAME_LAYERS_CLIENT_RECT & (1u << index))
            placed.laid = {placed.laid.x0 + client.x0, placed.laid.y0 + client.y0, placed.laid.x1 + client.x0,
                           placed.laid.y1 + client.y0};
        FrContentDetail::AddFit(fit, placed, any);
        any = true;
    }
    return any;
}

void FrameGetDrawnText(HFrame frameId, TArray<char16_t>* text) {
    using namespace FrContentDetail;
    text->Clear();
    const FrameContentPart* part = Frame::FromId(frameId)->content;
    if (!part)
        return;
    for (const TArray<char16_t>& kept : part->texts) {
        if (!kept.Count())
            continue;
        if (text->Count())
            text->Add(u'\n');
        for (char16_t c : kept)
            text->Add(c);
    }
}

// False means that neither this layer nor a higher one exists, and lets the caller stop early. The
// dim model comes first, under the layer's own models, and may have been added even when the
// result is false.
bool FrameContentCollect(HFrame frameId, uint32_t layer, TArray<HGrModel>* buffer) {
    if (!buffer)
        AssertFailed("buffer", __FILE__, __LINE__);
    const FrameContentPart* part = FrContentDetail::PartOf(frameId);
    if (layer == 0 && part->dim && part->dim->model)
        buffer->Add(part->dim->model);
    if (layer >= part->layers.Count())
        return false;
    buffer->Append(part->layers[layer].Ptr(), part->layers[layer].Count());
    return true;
}

uint32_t FrameContentModelCount(HFrame frameId, uint32_t layer) {
    const FrameContentPart* part = FrContentDetail::PartOf(frameId);
    return layer < part->layers.Count() ? part->layers[layer].Count() : 0;
}

void FrameInvalidateContent(HFrame frameId) {
    FrContentDetail::InvalidateLayers(FrContentDetail::PartOf(frameId), 0xFFFFFFFFu);
}

void FrameInvalidateLayers(HFrame frameId, uint32_t layerMask) {
    if (!layerMask)
        AssertFailed("flags", __FILE__, __LINE__);
    FrContentDetail::InvalidateLayers(FrContentDetail::PartOf(frameId), layerMask);
}

void FrameContentReplace(HFrame frameId) {
    FrContentDetail::Place(FrContentDetail::PartOf(frameId),
                           FRAME_LAYERS_FRAME_RECT | FRAME_LAYERS_CLIENT_RECT);
}

void FrameSetOpacity(HFrame frameId, float opacity) {
    // Written as a negated comparison so that NaN fails as well.
    if (!(opacity >= 0.0f))
        AssertFailed("opacity >= 0.0f", __FILE__, __LINE__);
    if (!(opacity <= 1.0f))
        AssertFailed("opacity <= 1.0f", __FILE__, __LINE__);
    FrameContentPart* part = FrContentDetail::PartOf(frameId);
    if (part->opacity == opacity)
        return;
    part->opacity = opacity;
    // A running fade is not cancelled: it goes on towards its target from the new opacity.
    if (part->fadeLink.IsLinked())
        FrContentDetail::SyncFadeElapsed(part);
    FrContentDetail::Apply(part);
}

void FrameFadeOpacity(HFrame frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags) {
    if (!(seconds >= 0.0f))
        AssertFailed("seconds >= 0.0f", __FILE__, __LINE__);
    if (!(sourceOpacity >= 0.0f))
        AssertFailed("sourceOpacity >= 0.0f", __FILE__, __LINE__);
    if (!(sourceOpacity <= 1.0f))
        AssertFailed("sourceOpacity <= 1.0f", __FILE__, __LINE__);
    if (!(targetOpacity >= 0.0f))
        AssertFailed("targetOpacity >= 0.0f", __FILE__, __LINE__);
    if (!(targetOpacity <= 1.0f))
        AssertFailed("targetOpacity <= 1.0f", __FILE__, __LINE__);
    // Without FRAME_FADE_FROM_SOURCE the frame keeps its present opacity and joins the line from
    // source to target there. Even a fade of 0 seconds reaches its target in the next tick, not in
    // this call.
    FrameContentPart* part = FrContentDetail::PartOf(frameId);
    if (flags & FRAME_FADE_FROM_SOURCE)
        FrameSetOpacity(frameId, sourceOpacity);
    part->fadeSeconds = seconds;
    part->fadeFlags = flags;
    part->fadeSource = sourceOpacity;
    part->fadeTarget = targetOpacity;
    FrContentDetail::SyncFadeElapsed(part);
    FrContentDetail::s_fades.LinkTail(part);
}

float FrameGetOpacity(HFrame frameId) {
    ASSERT(frameId);
    return FrContentDetail::EffectiveOpacity(Frame::FromId(frameId));
}

uint32_t FrameContentBuildingLayers() {
    return FrContentDetail::s_layerInvalid;
}

void FrameContentTick(float seconds) {
    using namespace FrContentDetail;
    // Skips 0 when the counter wraps, as 0 marks parts that were not built yet.
    if (!++s_tick)
        s_tick = 1;
    // 1. Rebuilds; parts queued meanwhile are built in this step too. A part that invalidated
    // itself while building, or that others keep invalidating, waits for the next tick instead of
    // holding this one for ever.
    TList<FrameContentPart> later(&FrameContentPart::rebuildLink);
    while (FrameContentPart* part = s_rebuild.Head()) {
        if (part->builtInTick != s_tick) {
            part->builtInTick = s_tick;
            part->buildsInTick = 0;
        } else if (part->selfInvalidated || part->buildsInTick >= MAX_BUILDS_PER_TICK) {
            part->selfInvalidated = false;
            // The lists share rebuildLink, so this also takes the part out of s_rebuild and lets
            // the loop end.
            later.LinkTail(part);
            continue;
        }
        // Unlinked before building, so that an invalidation made by the build queues the part
        // again instead of being lost.
        s_rebuild.Unlink(part);
        ++part->buildsInTick;
        FrameContentRebuild(part);
    }
    while (FrameContentPart* part = later.Head())
        s_rebuild.LinkTail(part);

    // 2. Frames whose destroying fade ended.
    while (FrameContentPart* part = s_destroy.Head()) {
        // Step 4 fills this list after step 2 has run, so a faded frame is destroyed one tick
        // after its fade ended.
        s_destroy.Unlink(part);
        FrameDestroy(part->frame->msg.m_id);
    }

    // 3. The blinking layer.
    s_blinkTimer += seconds;
    if (s_blinkTimer > BLINK_SECONDS) {
        s_blinkShown = !s_blinkShown;
        if (s_blink)
            SetBlinkVisible(s_blink, s_blinkShown);
        s_blinkTimer = 0.0f;
    }

    // 4. Fades, walked by id: focus and opacity handlers may destroy frames.
    TArray<HFrame> fading;
    for (FrameContentPart* part = s_fades.Head(); part; part = s_fades.Next(part))
        fading.Add(part->frame->msg.m_id);
    for (HFrame id : fading) {
        if (!Validate(id))
            continue;
        FrameContentPart* part = Frame::FromId(id)->content;
        // A handler run for an earlier frame may have ended this fade.
        if (!part || !part->fadeLink.IsLinked())
            continue;
        part->fadeElapsed += seconds;
        part->opacity = part->fadeSeconds > 0.0f
                            ? part->fadeSource + (part->fadeTarget - part->fadeSource) *
                                                     std::min(part->fadeElapsed / part->fadeSeconds, 1.0f)
                            : part->fadeTarget;
        Apply(part);
        // Apply runs handlers, so the id is checked before the part is read again.
        if (!Validate(id) || part->fadeElapsed < part->fadeSeconds)
            continue;
        const uint32_t flags = part->fadeFlags;
        // Unlinked before the focus change, so that a fade started by a focus handler is not
        // removed here; the flags were copied for the same reason.
        s_fades.Unlink(part);
        if (flags & FRAME_FADE_FOCUS)
            FrameSetFocus(id);
        if ((flags & FRAME_FADE_DESTROY) && Validate(id))
            s_destroy.LinkTail(Frame::FromId(id)->content);
    }

    // 5. Dimming overlays.
    for (FrameDimRecord* dim = s_dims.Head(); dim;) {
        // Fetched first, because unlinking dim would lose the way to its successor.
        FrameDimRecord* next = s_dims.Next(dim);
        dim->time += seconds;
        if (dim->model)
            s_ops->setAlpha(dim->model, DimAlpha(dim->time));
        if (dim->time >= DIM_SECONDS)
            s_dims.Unlink(dim);
        dim = next;
    }
}
