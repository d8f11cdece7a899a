/*
 * Routes messages to the classes stacked on a frame and to the frames registered for a broadcast
 * id. FrameClassChainCreate asks each procedure for its base, stores the chain with the base at
 * index 0 and sends FRAME_MSG_CREATE upwards; FrameClassChainDestroy works downwards. In between,
 * Dispatch hands a message to the topmost dispatchable class, which passes it further down by
 * calling FrameDefProc. Broadcasts go through s_regTable, whose nodes also hang on a list in their
 * frame. A handler can destroy the frame or alter its class list, so several functions keep the
 * frame's id and check it with Validate after a call.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/FrInt.h"

// One registration sits on two lists at once: the entry's, which a broadcast walks, and the
// frame's, through which FrameMsgPartRelease finds what to drop.
struct FrameRegNode {
    Frame* frame;
    uint32_t id;
    TLink<FrameRegNode> entryLink;
    TLink<FrameRegNode> frameLink;
};

namespace FrMsgDetail {

// The registrations of one broadcast id, in registration order. Entries live until exit.
struct CRegEntry {
    CRegEntry() : m_list(&FrameRegNode::entryLink) {}
    uint32_t GetValue() const { return m_id; }
    void AssertEmpty() const { ASSERT(!m_list.Head()); }

    uint32_t m_id = 0;
    TList<FrameRegNode> m_list;
    THashLink<CRegEntry> m_hashLink;
};

uint32_t IdHash(uint32_t id) {
    // Any spread of the id serves: the table only picks a slot with it.
    id ^= id >> 16;
    id *= 0x7FEB352Du;
    id ^= id >> 15;
    return id;
}

class CRegTable {
public:
    CRegTable() : m_table(&CRegEntry::m_hashLink) {}
    ~CRegTable() { Free(); }

    CRegEntry* Find(uint32_t id) const {
        return m_table.FindIf(IdHash(id), [id](const CRegEntry* entry) { return entry->m_id == id; });
    }
    CRegEntry* FindOrAdd(uint32_t id) {
        if (CRegEntry* entry = Find(id))
            return entry;
        CRegEntry* entry = NEW(CRegEntry);
        entry->m_id = id;
        m_table.Add(entry, IdHash(id));
        return entry;
    }
    // The nodes must be unregistered before this runs, since they would stay linked to a freed
    // list. The table can be filled again afterwards.
    void Free() {
        while (CRegEntry* entry = m_table.Head()) {
            entry->AssertEmpty();
            m_table.Unlink(entry);
            DEL(entry);
        }
    }

private:
    THashTable<CRegEntry> m_table;
};

CRegTable s_regTable;

// Every procedure ever used as a class, sorted by address.
TArray<FrameProc> s_registry;

// Addresses are compared as integers because < on unrelated pointers has no guaranteed order in
// C++.
uintptr_t ProcKey(FrameProc proc) {
    return reinterpret_cast<uintptr_t>(proc);
}

// Class-wide messages belong to no frame: the header is zeroed, so frameId is 0, which never
// validates, and FrameDefProc returns 0 for it.
uint32_t CallClassMsg(FrameProc proc, uint32_t msgId, void* data) {
    FrameMsgHdr hdr = {};
    hdr.msgId = msgId;
    return proc(hdr, data, nullptr);
}

void Register(FrameProc proc) {
    uint32_t lo = 0;
    uint32_t hi = s_registry.Count();
    // Finds the first slot whose key is not below the procedure's. With keys 10, 20, 30 and a new
    // key 25, mid 1 moves lo to 2, mid 2 moves hi to 2, and the insertion at 2 keeps the order.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (ProcKey(s_registry[mid]) < ProcKey(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_registry.Count() && s_registry[lo] == proc)
        return;
    // Inserted before the message goes out, so a handler that leads back here with the same
    // procedure finds it already present.
    s_registry.Insert(lo, proc);
    CallClassMsg(proc, FRAME_MSG_CLASS_REGISTER, nullptr);
}

uint32_t CallClass(Frame* frame, uint32_t index, uint32_t msgId, void* data, void* out, uint32_t reserved,
                   uint32_t flags) {
    FrameClass& entry = frame->msg.m_classes[index];
    FrameMsgHdr hdr;
    hdr.frameId = frame->msg.m_id;
    hdr.msgId = msgId;
    // The procedure gets the address of its slot in the class list; what it stores there is what
    // FrameGetClassInstance returns.
    hdr.param = &entry.param;
    hdr.styles = frame->styles;
    hdr.flags = flags;
    hdr.reserved = reserved;
    return entry.proc(hdr, data, out);
}

// One class receives the message and its result is returned; lower classes hear of it if that
// class calls FrameDefProc. The index travels in the reserved field so that FrameDefProc knows
// where to continue. Without a dispatchable class the result is 0.
uint32_t Dispatch(Frame* frame, uint32_t msgId, void* data, void* out) {
    const TArray<FrameClass>& classes = frame->msg.m_classes;
    for (uint32_t i = classes.Count(); i-- > 0;) {
        if (classes[i].proc && (classes[i].flags & CLASS_FLAG_DISPATCHABLE))
            return CallClass(frame, i, msgId, data, out, i, classes[i].flags);
    }
    return 0;
}

// The class at index hears FRAME_MSG_DESTROY and stops taking messages.
void DestroyClass(Frame* frame, uint32_t index, uint32_t reserved) {
    FrameClass& entry = frame->msg.m_classes[index];
    if (!entry.proc)
        return;
    // The id is copied first because the handler may destroy the frame. The entry is then looked
    // up by index again, as the handler may also have grown the list.
    const HFrame id = frame->msg.m_id;
    CallClass(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr, reserved, entry.flags);
    if (Validate(id))
        frame->msg.m_classes[index].flags &= ~CLASS_FLAG_DISPATCHABLE;
}

void CreateClass(Frame* frame, uint32_t index, void* createParam, uint32_t reserved) {
    FrameClass& entry = frame->msg.m_classes[index];
    // The header carries the flags from before the dispatchable bit was added, while the entry
    // already has it, so messages sent from within FRAME_MSG_CREATE reach this class.
    const uint32_t flags = entry.flags;
    entry.flags |= CLASS_FLAG_DISPATCHABLE;
    CallClass(frame, index, FRAME_MSG_CREATE, &createParam, nullptr, reserved, flags);
}

void UnregisterAll() {
    while (s_registry.Count()) {
        const FrameProc proc = s_registry.Pop();
        CallClassMsg(proc, FRAME_MSG_CLASS_UNREGISTER, nullptr);
    }
}

void Unregister(FrameRegNode* node) {
    node->entryLink.Unlink();
    node->frameLink.Unlink();
    DEL(node);
}

}  // namespace FrMsgDetail

CMsg::CMsg() : m_classes(21) {
    m_regList.SetLinkOffset(LinkOffsetOf(&FrameRegNode::frameLink));
}

// The slot may not hold an instance pointer, or putting another class there would hand it a
// stranger's instance.
void CMsg::AssertReplaceable(uint32_t index) const {
    ASSERT(index < m_classes.Count());
    ASSERT(!m_classes[index].param);
}

void CMsg::AssertTop(uint32_t index) const {
    ASSERT(index == m_classes.Count() - 1);
}

void FrameClassChainCreate(Frame* frame, FrameProc proc, void* createParam) {
    // Chains are a few classes deep: their create parameters stay on the stack, and the frame's
    // class list is made once with room for a usual chain instead of growing class by class (a
    // list window makes thousands of frames at once).
    constexpr uint32_t USUAL_DEPTH = 8;
    void* nearParams[USUAL_DEPTH];
    TArray<void*> farParams;
    // Gives one index over both stores: with 10 classes, 0 to 7 are in nearParams, and 8 and 9 are
    // farParams[0] and [1].
    auto param = [&](uint32_t i) -> void*& {
        return i < USUAL_DEPTH ? nearParams[i] : farParams[i - USUAL_DEPTH];
    };
    if (!frame->msg.m_classes.Count())
        frame->msg.m_classes.AdjustSize(4, 0);
    const Frame* parent = frame->relation.GetParent();
    uint32_t baseFlags = 0;
    uint32_t depth = 0;
    while (proc) {
        FrMsgDetail::Register(proc);
        frame->msg.m_classes.Add({proc, nullptr, baseFlags});
        if (depth < USUAL_DEPTH)
            nearParams[depth] = createParam;
        else
            farParams.Add(createParam);
        ++depth;
        // Zeroed for each class, so a procedure that names no base ends the walk. The base
        // receives the same create parameter unless the procedure writes another one.
        FrameClassCreateData create = {};
        create.parentId = parent ? parent->msg.m_id : 0;
        // Passed by address so that a class can adjust the styles; the hidden and disabled states
        // below are derived after the last class has had its turn.
        create.styles = &frame->styles;
        create.createParam = createParam;
        create.baseCreateParam = createParam;
        FrMsgDetail::CallClassMsg(proc, FRAME_MSG_CLASS_CREATE, &create);
        const FrameProc baseProc = create.baseProc;
        baseFlags = create.baseFlags;
        // The dispatchable bit is set by CreateClass when the class's turn comes. Setting it here
        // would let Dispatch call a class before its FRAME_MSG_CREATE.
        ASSERT(!(baseFlags & CLASS_FLAG_DISPATCHABLE));
        ASSERT(baseProc != proc);
        proc = baseProc;
        createParam = create.baseCreateParam;
    }

    TArray<FrameClass>& classes = frame->msg.m_classes;
    const uint32_t count = classes.Count();
    // The walk collected the most derived class first; swapping the ends puts the base at 0,
    // together with its parameter. For A, B, C one swap gives C, B, A and the middle stays.
    for (uint32_t i = 0; i < count / 2; ++i) {
        const FrameClass entry = classes[i];
        classes[i] = classes[count - 1 - i];
        classes[count - 1 - i] = entry;
        void* const swapped = param(i);
        param(i) = param(count - 1 - i);
        param(count - 1 - i) = swapped;
    }

    frame->relation.RegisterPopupOverlay();
    uint32_t set = 0;
    if (frame->styles & FRAME_STYLE_HIDDEN)
        set |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        set |= FRAME_STATE_DISABLED;
    frame->state.Change(frame, set, 0, 0);

    const HFrame id = frame->msg.m_id;
    // Uses the count from before the first message: a class added by a handler through
    // FrameSubclass has already had its own FRAME_MSG_CREATE.
    for (uint32_t i = 0; i < count && Validate(id); ++i)
        FrMsgDetail::CreateClass(frame, i, param(i), 0);
}

void FrameClassChainDestroy(Frame* frame) {
    const HFrame id = frame->msg.m_id;
    // Derived classes go before the bases they rest on. The index is checked again on each round
    // because a handler may have shortened the list.
    for (uint32_t i = frame->msg.m_classes.Count(); i-- > 0 && Validate(id);) {
        if (i < frame->msg.m_classes.Count())
            FrMsgDetail::DestroyClass(frame, i, 0);
    }
    frame->msg.m_classes.Destroy();
}

void FrameMsgPartRelease(Frame* frame) {
    // Killing the id first lowers the live count, so the test below sees 0 when this was the last
    // frame, and then the classes are unregistered too.
    FrameIdKill(frame->msg.m_id);
    while (FrameRegNode* node = frame->msg.m_regList.Head())
        FrMsgDetail::Unregister(node);
    if (!FrameLiveCount())
        FrMsgDetail::UnregisterAll();
}

uint32_t FrameClassRegistryCount() {
    return FrMsgDetail::s_registry.Count();
}

void FrameBroadcastTableFree() {
    FrMsgDetail::s_regTable.Free();
}

uint32_t FrameSendInternal(Frame* frame, uint32_t msgId, void* data, void* out) {
    ASSERT(frame);
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    return FrMsgDetail::Dispatch(frame, msgId, data, out);
}

uint32_t FrameSendMsg(HFrame frameId, uint32_t msgId, void* data, void* out) {
    ASSERT(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    return FrMsgDetail::Dispatch(Frame::FromId(frameId), msgId, data, out);
}

void FrameBroadcastInternal(uint32_t msgId, void* data, void* out) {
    FrMsgDetail::CRegEntry* entry = FrMsgDetail::s_regTable.Find(msgId);
    if (!entry)
        return;
    // Each node goes back to the entry before its delivery, so a node unregistered meanwhile leaves
    // this list too and one registered meanwhile waits for the next broadcast.
    TList<FrameRegNode> pending(&FrameRegNode::entryLink);
    pending.Splice(&entry->m_list, nullptr, nullptr);
    while (FrameRegNode* node = pending.Head()) {
        ASSERT(node->id == entry->GetValue());
        entry->m_list.LinkTail(node);
        ASSERT(msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY);
        // Results are dropped, but all receivers share the same out pointer, so each sees what
        // earlier ones wrote there.
        FrMsgDetail::Dispatch(node->frame, msgId, data, out);
    }
}

void FrameBroadcastMsg(uint32_t msgId, const void* data, void* out) {
    ASSERT(msgId >= FRAME_MSG_EX);
    FrameBroadcastInternal(msgId, const_cast<void*>(data), out);
}

void FrameRegisterMsg(HFrame frameId, uint32_t msgId) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    // A second registration of the same id is ignored, so a frame hears each broadcast once and
    // one FrameUnregisterMsg is enough to end it.
    for (FrameRegNode* node = frame->msg.m_regList.Head(); node; node = frame->msg.m_regList.Next(node)) {
        if (node->id == msgId)
            return;
    }
    FrMsgDetail::CRegEntry* entry = FrMsgDetail::s_regTable.FindOrAdd(msgId);
    FrameRegNode* node = NEW(FrameRegNode);
    node->frame = frame;
    node->id = msgId;
    entry->m_list.LinkTail(node);
    frame->msg.m_regList.LinkTail(node);
}

void FrameUnregisterMsg(HFrame frameId, uint32_t msgId) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    for (FrameRegNode* node = frame->msg.m_regList.Head(); node; node = frame->msg.m_regList.Next(node)) {
        if (node->id == msgId) {
            // The node is freed here, so the loop must not step on from it.
            FrMsgDetail::Unregister(node);
            return;
        }
    }
}

// The frame itself hears the notification first and can keep it from the parent by setting
// handled. The parent is also skipped if either frame has gone meanwhile. A frame without a parent
// sends nothing, not even to itself.
void FrameNotifyInternal(Frame* frame, uint32_t notifyId, void* data, void* out) {
    Frame* parent = frame->relation.GetParent();
    if (!parent)
        return;
    const HFrame parentId = parent->msg.m_id;
    FrameNotifyData notify = {frame->msg.m_id, frame->msg.m_childCode, notifyId, data, out, 0};
    FrMsgDetail::Dispatch(frame, FRAME_MSG_NOTIFY_SELF, &notify, &notify.handled);
    if (Validate(notify.childId) && !notify.handled && Validate(parentId))
        FrMsgDetail::Dispatch(parent, FRAME_MSG_NOTIFY, &notify, nullptr);
}

void FrameNotify(HFrame childId, uint32_t notifyId, void* data, void* out) {
    ASSERT(childId);
    ASSERT(notifyId >= FRAME_NOTIFY_EX);
    FrameNotifyInternal(Frame::FromId(childId), notifyId, data, out);
}

uint32_t FrameDefProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (!Validate(hdr.frameId) || hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == FRAME_MSG_DESTROY)
        return 0;
    Frame* frame = Frame::FromId(hdr.frameId);
    ASSERT(hdr.reserved < frame->msg.m_classes.Count());
    // Continues below the calling class. With three classes, Dispatch calls index 2, whose call
    // here reaches 1, and from there 0; from 0 the loop does not run and the result is 0. The
    // dispatchable bit is not consulted on this way down.
    for (uint32_t i = hdr.reserved; i-- > 0;) {
        const FrameClass& entry = frame->msg.m_classes[i];
        if (entry.proc)
            return FrMsgDetail::CallClass(frame, i, hdr.msgId, data, out, i, entry.flags);
    }
    return 0;
}

void FrameSetClass(HFrame frameId, uint32_t index, FrameProc proc, uint32_t flags) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    frame->msg.AssertReplaceable(index);
    FrMsgDetail::DestroyClass(frame, index, index);
    if (!Validate(frameId))
        return;
    FrameClass& entry = frame->msg.m_classes[index];
    entry.proc = proc;
    // Dispatchable before FRAME_MSG_CREATE, as in CreateClass, while the message header below
    // carries the plain flags.
    entry.flags = flags | CLASS_FLAG_DISPATCHABLE;
    if (!proc)
        return;
    FrMsgDetail::Register(proc);
    // Handlers expect the address of a create parameter, so a null one is passed by address
    // instead of passing null data.
    void* createParam = nullptr;
    FrMsgDetail::CallClass(frame, index, FRAME_MSG_CREATE, &createParam, nullptr, index, flags);
    if (Validate(frameId) && index < frame->msg.m_classes.Count())
        frame->msg.m_classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
}

uint32_t FrameSubclass(HFrame frameId, FrameProc proc, uint32_t flags) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    // An empty slot is added on top and then filled; having no procedure, it receives no
    // FRAME_MSG_DESTROY in FrameSetClass. FrameUnsubclass takes the returned index, and only while
    // that slot is the top one.
    const uint32_t index = frame->msg.m_classes.Add({nullptr, nullptr, 0});
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FrameUnsubclass(HFrame frameId, uint32_t index) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    frame->msg.AssertTop(index);
    // The class frees its instance on FRAME_MSG_DESTROY, as it does when the frame goes.
    FrMsgDetail::DestroyClass(frame, index, index);
    // If the handler stacked another class above, the slot stays, so that the indices of the
    // others do not shift.
    if (Validate(frameId) && index == frame->msg.m_classes.Count() - 1)
        frame->msg.m_classes.Pop();
}

void FrameSetClassFlags(HFrame frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear) {
    ASSERT(frameId);
    ASSERT(subclassFrameProc);
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    // Changes each entry using the procedure, not just the first. Clearing comes before setting,
    // so a bit given in both ends up set.
    for (FrameClass& entry : Frame::FromId(frameId)->msg.m_classes) {
        if (entry.proc == subclassFrameProc)
            entry.flags = (entry.flags & ~clear) | set;
    }
}

void* FrameGetClassInstance(HFrame frameId, FrameProc proc) {
    ASSERT(frameId);
    for (const FrameClass& entry : Frame::FromId(frameId)->msg.m_classes) {
        if (entry.proc == proc)
            return entry.param;
    }
    return nullptr;
}

// The dispatchable bit is internal and is masked out. A result of 0 can also mean the class is
// absent; FrameHasClass tells the two apart.
uint32_t FrameGetClassFlags(HFrame frameId, FrameProc proc) {
    ASSERT(frameId);
    for (const FrameClass& entry : Frame::FromId(frameId)->msg.m_classes) {
        if (entry.proc == proc)
            return entry.flags & ~CLASS_FLAG_DISPATCHABLE;
    }
    return 0;
}

bool FrameHasClass(HFrame frameId, FrameProc proc) {
    ASSERT(frameId);
    for (const FrameClass& entry : Frame::FromId(frameId)->msg.m_classes) {
        if (entry.proc == proc)
            return true;
    }
    return false;
}
