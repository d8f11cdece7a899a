#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameText.h"

namespace FrObjectDetail {

Frame* const DEAD_FRAME = reinterpret_cast<Frame*>(~uintptr_t(0));

class CFrameIdTable {
public:
    bool Validate(HFrame index) const {
        return index < m_refArray.Count() && m_refArray[index] && m_refArray[index] != DEAD_FRAME;
    }
    Frame* Get(HFrame index) const { return m_refArray[index]; }

    HFrame Take(Frame* frame) {
        // Element 0 stays null so that no frame is ever given id 0.
        if (!m_refArray.Count())
            m_refArray.Add(nullptr);
        HFrame index;
        if (m_freeIds.Count()) {
            index = m_freeIds.Pop();
        } else {
            index = m_refArray.Count();
            m_refArray.Add(nullptr);
        }
        ASSERT(index < m_refArray.Count());
        ASSERT(!m_refArray[index]);
        m_refArray[index] = frame;
        ++m_liveCount;
        return index;
    }

    void Kill(HFrame index) {
        ASSERT(index < m_refArray.Count());
        ASSERT(!index || m_refArray[index]);
        m_refArray[index] = DEAD_FRAME;
        m_deadIds.Add(index);
        ASSERT(m_liveCount);
        --m_liveCount;
    }

    void ReleaseDead() {
        for (HFrame index : m_deadIds) {
            ASSERT(m_refArray[index]);
            m_refArray[index] = nullptr;
            m_freeIds.Add(index);
        }
        m_deadIds.Clear();
    }

    uint32_t LiveCount() const { return m_liveCount; }
    void Reset() {
        ASSERT(!m_liveCount);
        m_refArray.Clear();
        m_freeIds.Clear();
        m_deadIds.Clear();
    }

private:
    TArray<Frame*> m_refArray;
    TArray<HFrame> m_freeIds;
    TArray<HFrame> m_deadIds;
    uint32_t m_liveCount = 0;
};

CFrameIdTable s_ids;
FrameStateHook s_stateHooks[FRAME_STATE_PARTS];

// The parts torn down in their fixed order once the frame's subtree is gone. The parts built
// later take their places in it: key, gamepad, mouse and touch detach right after the class chain,
// then text style, touch, tip and timers; the rectangle and non-client parts go after the relation;
// mouse, anchors, key, gamepad, cursor, content and cache after the message part.
void Teardown(Frame* frame) {
    frame->tornDown = true;
    frame->relation.UnregisterPopupOverlay();
    FrameClassChainDestroy(frame);
    FrameKeyTeardown(frame);
    FrameMouseTeardown(frame);
    FrameTouchTeardown(frame);
    FrameGamepadTeardown(frame);
    FrameTextCancelDecodes(frame->msg.m_id);
    FrameNonclientTextDestroy(frame);
    FrameTipDestroy(frame);
    FrameTimerDestroy(frame);
    FrameRectDestroy(frame);
    frame->relation.Destroy();
    FrameLayoutAnchorsFree(frame);
    FrameMsgPartRelease(frame);
    FrameContentDestroy(frame);
    FrameCacheDestroy(frame);
    DEL(frame);
}

Frame* FromIdOrRoot(HFrame id) {
    return id ? Frame::FromId(id) : FrameGetRoot();
}

}  // namespace FrObjectDetail

void CFrameState::Change(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    const uint32_t old = m_word;
    m_word = ((old & ~clear) | set) ^ toggle;
    const uint32_t changed = old ^ m_word;
    for (FrameStateHook hook : FrObjectDetail::s_stateHooks) {
        if (hook)
            hook(frame, m_word, changed);
    }
}

void FrameSetStateHook(FrameStatePart part, FrameStateHook hook) {
    ASSERT(part < FRAME_STATE_PARTS);
    FrObjectDetail::s_stateHooks[part] = hook;
}

bool Validate(HFrame id) {
    return FrObjectDetail::s_ids.Validate(id);
}

Frame* Frame::FromId(HFrame id) {
    ASSERT(Validate(id));
    return FrObjectDetail::s_ids.Get(id);
}

HFrame FrameIdTake(Frame* frame) {
    return FrObjectDetail::s_ids.Take(frame);
}

void FrameIdKill(HFrame id) {
    FrObjectDetail::s_ids.Kill(id);
}

uint32_t FrameLiveCount() {
    return FrObjectDetail::s_ids.LiveCount();
}

namespace FrObjectDetail {
TArray<HFrame> s_queuedDeletes;
}  // namespace FrObjectDetail

void FrameIdTableReset() {
    FrObjectDetail::s_ids.Reset();
    FrObjectDetail::s_queuedDeletes.Clear();
}

void FrameDeleteQueued(HFrame frameId) {
    FrObjectDetail::s_queuedDeletes.Add(frameId);
}

void FrameRunQueuedDeletes() {
    // A destroy may queue more; each round takes what was queued before it.
    TArray<HFrame>& queued = FrObjectDetail::s_queuedDeletes;
    while (queued.Count()) {
        TArray<HFrame> round;
        round.Assign(queued.Ptr(), queued.Count());
        queued.Clear();
        for (uint32_t i = 0; i < round.Count(); ++i) {
            if (FrameIsValid(round[i]) && !FrameIsDestroying(round[i]))
                FrameDestroy(round[i]);
        }
    }
}

HFrame FrameGetOverlayId(HFrame frameId) {
    for (HFrame id = frameId; id && FrameIsValid(id); id = FrameGetParent(id)) {
        if (FrameTestStyles(id, FRAME_STYLE_OVERLAY))
            return id;
    }
    return 0;
}

void FrameReleaseDeadIds() {
    // A frame queued for deletion that went another way first: its id is about to serve a new
    // frame, which the queued delete must not reach.
    TArray<HFrame>& queued = FrObjectDetail::s_queuedDeletes;
    for (uint32_t i = queued.Count(); i--;)
        if (!FrameIsValid(queued[i]))
            queued.DeleteOrdered(i);
    FrObjectDetail::s_ids.ReleaseDead();
}

Frame* FrameCreateRoot() {
    Frame* frame = NEW(Frame);
    frame->msg.m_id = FrameIdTake(frame);
    frame->relation.Init(frame, nullptr, 0, nullptr);
    frame->state.InitWord(0x4100 | FRAME_STATE_CREATED);
    frame->textStyle = 0;
    FrameRectInit(frame);
    FrameCacheInit(frame);
    FrameContentInit(frame);
    return frame;
}

void FrameDestroyRoot() {
    if (FrameHasRoot())
        FrameDestroyFrame(FrameGetRoot());
}

namespace FrObjectDetail {

HFrame Create(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc, void* createParam,
              const char16_t* name) {
    ASSERT(parent);
    // Caught before anything is built, so that no half-made frame is left behind.
    if ((styles & FRAME_STYLE_POPUP) && (styles & FRAME_STYLE_OVERLAY))
        AssertFailed("A frame cannot be both a popup and an overlay.", __FILE__, __LINE__);
    Frame* frame = NEW(Frame);
    frame->msg.m_childCode = childCode;
    frame->msg.m_id = FrameIdTake(frame);
    frame->relation.Init(frame, parent, childCode, name);
    frame->state.InitWord(0x4100);
    frame->styles = styles;
    frame->textStyle = parent->textStyle;
    // A new frame takes the left button and the hover, so that buttons, fields and lists take clicks
    // as they are; frames meant to let clicks through to what lies below clear these at creation.
    frame->mouseFlags = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
    FrameRectInit(frame);
    FrameCacheInit(frame);
    FrameContentInit(frame);
    const HFrame id = frame->msg.m_id;

    FrameClassChainCreate(frame, proc, createParam);
    if (Validate(id))
        FrameContentAttachDim(frame);
    frame->state.Change(frame, FRAME_STATE_CREATED, 0, 0);
    FrameRectOnCreate(frame);
    FrameNotifyInternal(frame, FRAME_NOTIFY_CREATED, nullptr, nullptr);
    if (Validate(id))
        FrameSendInternal(frame, FRAME_MSG_CREATED, nullptr, nullptr);
    return id;
}

}  // namespace FrObjectDetail

Frame* FrameCreateUnder(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc, void* createParam,
                        const char16_t* name) {
    const HFrame id = FrObjectDetail::Create(parent, styles, childCode, proc, createParam, name);
    return Validate(id) ? Frame::FromId(id) : nullptr;
}

HFrame FrameCreate(HFrame parentId, uint32_t styles, uint32_t childCode, FrameProc proc, void* createParam,
                   const char16_t* name) {
    return FrObjectDetail::Create(FrObjectDetail::FromIdOrRoot(parentId), styles, childCode, proc,
                                  createParam, name);
}

void FrameDestroyFrame(Frame* frame) {
    ASSERT(frame->state.Test(FRAME_STATE_CREATED));
    // A class may not destroy a frame whose parts are already going.
    ASSERT(!frame->tornDown);
    const HFrame id = frame->msg.m_id;
    const bool wasDestroying = frame->state.Test(FRAME_STATE_DESTROYING);
    frame->state.Change(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying)
        FrameNotifyInternal(frame, FRAME_NOTIFY_DESTROYED, nullptr, nullptr);
    if (!Validate(id))
        return;
    while (FrameRelation* child = frame->relation.GetRelative(3, nullptr)) {
        FrameDestroyFrame(child->m_frame);
        if (!Validate(id))
            return;
    }
    FrObjectDetail::Teardown(frame);
}

void FrameDestroy(HFrame frameId) {
    ASSERT(frameId);
    if (Validate(frameId))
        FrameDestroyFrame(Frame::FromId(frameId));
}

void FrameDestroyChildren(HFrame frameId) {
    ASSERT(frameId);
    if (!Validate(frameId))
        return;
    Frame* frame = Frame::FromId(frameId);
    while (FrameRelation* child = frame->relation.GetRelative(3, nullptr)) {
        FrameDestroyFrame(child->m_frame);
        // The frame's own handlers must leave it alive meanwhile.
        ASSERT(Validate(frameId));
    }
}

bool FrameCanClose(Frame* frame) {
    const HFrame id = frame->msg.m_id;
    uint32_t veto = 0;
    FrameSendInternal(frame, FRAME_MSG_CLOSE, nullptr, &veto);
    if (!Validate(id))
        return true;
    if (veto)
        return false;
    FrameNotifyInternal(frame, FRAME_NOTIFY_CLOSE, nullptr, &veto);
    if (!Validate(id))
        return true;
    if (veto)
        return false;
    FrameDestroyFrame(frame);
    return true;
}

void FrameClose(HFrame frameId) {
    ASSERT(frameId);
    FrameCanClose(Frame::FromId(frameId));
}

bool FrameIsValid(HFrame frameId) {
    return Validate(frameId);
}

uint32_t FrameIsDestroying(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId)->state.Word() & FRAME_STATE_DESTROYING;
}

uint32_t FrameGetChildCode(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId)->msg.m_childCode;
}

void FrameSetUserData(HFrame frameId, uint32_t value) {
    ASSERT(frameId);
    Frame::FromId(frameId)->userData = value;
}

uint32_t FrameGetUserData(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId)->userData;
}
