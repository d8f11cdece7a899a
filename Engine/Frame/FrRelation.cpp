/*
 * Keeps the frame tree and the ways to search it. Init puts a relation into its parent's child
 * list, into the depth list ordered by layer, and into tables shared by all frames that find a
 * child by code or name. Popups and overlays also get a node in a stacking table, where activating
 * a popup reorders the stack and sends activation messages. RegisterPopupOverlay needs Init to
 * have run, and UnregisterPopupOverlay has to come before Destroy. Walks of the lists pass over
 * markers, which are relations without a parent.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"

#include <cstring>

namespace FrRelationDetail {

// The key of the code and name tables: (parent relation part, code or name hash). Every child
// lookup hashes one, so it is mixed in a few multiplications rather than byte by byte; the
// tables only need its low bits spread (they pick the slot) and equal keys to hash alike.
uint32_t KeyHash(const FrameRelation* parent, uint32_t value) {
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(parent)) + uint64_t(value) * 0x9E3779B97F4A7C15ull;
    // Multiplication carries only upwards and the result keeps just the low 32 bits, so the shifts
    // bring the high bits down to where they count.
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return uint32_t(key);
}

// Owned by the table that made it; the relation it points to is not.
struct CPopupNode {
    FrameRelation* relation;
    THashLink<CPopupNode> hashLink;
};

// Popups or overlays; the order of all nodes is the stacking order, lowest first.
class CPopupTable {
public:
    CPopupTable() : m_table(&CPopupNode::hashLink) {}
    ~CPopupTable() {
        while (CPopupNode* node = m_table.Head())
            Remove(node);
    }

    CPopupNode* Find(const FrameRelation* relation) const {
        return m_table.FindIf(KeyHash(relation, 0),
                              [relation](const CPopupNode* node) { return node->relation == relation; });
    }
    // Doesn't look for an existing node: a relation added twice would have two, and Remove frees
    // only the one it is given.
    CPopupNode* Add(FrameRelation* relation) {
        CPopupNode* node = NEW(CPopupNode);
        node->relation = relation;
        m_table.Add(node, KeyHash(relation, 0));
        return node;
    }
    void Remove(CPopupNode* node) {
        m_table.Unlink(node);
        DEL(node);
    }
    void MoveAbove(CPopupNode* node, CPopupNode* below) { m_table.Reorder(node, LIST_LINK_AFTER, below); }
    // Linking before nothing puts the node at the tail, the end that Top reads.
    void MoveToTop(CPopupNode* node) { m_table.Reorder(node, LIST_LINK_BEFORE, nullptr); }
    CPopupNode* Top() const { return m_table.Tail(); }
    CPopupNode* Lowest() const { return m_table.Head(); }
    CPopupNode* Below(const CPopupNode* node) const { return m_table.Prev(node); }
    CPopupNode* Above(const CPopupNode* node) const { return m_table.Next(node); }

private:
    THashTable<CPopupNode> m_table;
};

// The root is added first, which is why FrameGetRoot can take the head.
THashTable<FrameRelation> s_codeTable(&FrameRelation::m_codeLink);
THashTable<FrameRelation> s_nameTable(&FrameRelation::m_nameLink);
CPopupTable s_popupTable;
CPopupTable s_overlayTable;
// These two are only compared with other frames, never followed, and they own nothing.
Frame* s_tooltipFrame;
Frame* s_dragFrame;

// Passes over markers, which AdvanceMarker leaves between real children. The root has no parent
// either, but it sits in no list.
FrameRelation* SkipForward(const CRelationList& list, FrameRelation* node) {
    while (node && !node->m_keyCode.m_parent)
        node = list.Next(node);
    return node;
}

FrameRelation* SkipBack(const CRelationList& list, FrameRelation* node) {
    while (node && !node->m_keyCode.m_parent)
        node = list.Prev(node);
    return node;
}

// 0, 2, 4 and 7 are first, next, previous and last by depth; 1, 5, 6 and 3 are the same steps
// through the child list.
bool IsDepthRelation(uint32_t relation) {
    return relation == 0 || relation == 2 || relation == 4 || relation == 7;
}

void SendActivate(Frame* frame, uint32_t active) {
    // The value itself travels in the pointer argument, so handlers must not follow it.
    FrameSendInternal(frame, FRAME_MSG_ACTIVATE, reinterpret_cast<void*>(uintptr_t(active)), nullptr);
}

// Places an activated popup and tells it; the deactivation of the previous top is the caller's.
void PlaceAndActivate(CPopupNode* node) {
    Frame* frame = node->relation->m_frame;
    CPopupNode* const oldBelow = s_popupTable.Below(node);
    CPopupNode* const oldTop = s_popupTable.Top();
    bool changed = false;
    if (frame == s_tooltipFrame) {
        changed = node != oldTop;
        s_popupTable.MoveToTop(node);
    } else if (frame == s_dragFrame) {
        // A drag frame registered a moment before sits on top: it goes one below the former top.
        CPopupNode* below = oldTop ? s_popupTable.Below(oldTop) : nullptr;
        // When the node is already second from the top, it is where it belongs and nothing moves.
        if (below && below != node) {
            s_popupTable.MoveToTop(below);
            changed = true;
        }
    } else {
        // An ordinary popup goes above all others but stays below the tooltip and drag frames.
        // With A, N, B and the tooltip from the bottom up, activating N finds B and gives A, B, N,
        // tooltip.
        CPopupNode* under = s_popupTable.Top();
        while (under && (under == node || under->relation->m_frame == s_tooltipFrame ||
                         under->relation->m_frame == s_dragFrame))
            under = s_popupTable.Below(under);
        // Nothing found means that only the tooltip or drag frame shares the stack; the order is
        // then left alone.
        if (under && under != oldBelow) {
            s_popupTable.MoveAbove(node, under);
            changed = true;
        }
    }
    // Sent after the move, so the handler sees the new order. It may destroy the popup, so node
    // isn't used from here on.
    SendActivate(frame, 1);
    if (changed)
        FrameRenderListChanged();
}

void Activate(CPopupNode* node) {
    // Read before any message goes out: the deactivation handler may destroy the popup and free
    // its node, and then only the handle can tell. A null node deactivates the top and activates
    // nothing.
    const HFrame id = node ? node->relation->m_frame->msg.m_id : 0;
    if (CPopupNode* top = s_popupTable.Top())
        SendActivate(top->relation->m_frame, 0);
    if (!node || !Validate(id))
        return;
    PlaceAndActivate(node);
}

}  // namespace FrRelationDetail

// A link knows only that it is linked somewhere; finding out whether it is in this list takes a
// walk through it.
bool CRelationList::IsLinked(const FrameRelation* node) const {
    for (FrameRelation* it = Head(); it; it = Next(it)) {
        if (it == node)
            return true;
    }
    return false;
}

FrameRelation::FrameRelation()
    : m_childList(&FrameRelation::m_childLink), m_depthList(&FrameRelation::m_depthLink) {}

FrameRelation::~FrameRelation() {
    // Children are detached, not destroyed, so that no link is left pointing into a list that is
    // gone.
    m_childList.UnlinkAll();
    m_depthList.UnlinkAll();
}

void FrameRelation::Init(Frame* frame, Frame* parent, uint32_t code, const char16_t* name) {
    using FrRelationDetail::s_codeTable;
    using FrRelationDetail::s_nameTable;
    m_frame = frame;
    m_keyCode.m_parent = parent ? &parent->relation : nullptr;
    // Only the very first frame may come without a parent; it becomes the root.
    ASSERT(m_keyCode.m_parent || !s_codeTable.Head());
    m_keyCode.m_code = code;
    m_nameParent = m_keyCode.m_parent;
    m_nameHash = name ? StrHashI(name, UINT32_MAX) : 0;
    if (m_keyCode.m_parent) {
        m_keyCode.m_parent->m_childList.LinkTail(this);
        InsertByDepth();
    }
    s_codeTable.Add(this, FrRelationDetail::KeyHash(m_keyCode.m_parent, code));
    // The first child with a name keeps it. A later sibling with the same name stays out of the
    // table and can be found by its code only, even after the first one is gone.
    if (name && m_keyCode.m_parent && !m_keyCode.m_parent->FindChildByName(m_nameHash))
        s_nameTable.Add(this, FrRelationDetail::KeyHash(m_nameParent, m_nameHash));
}

void FrameRelation::InsertByDepth() {
    CRelationList& list = m_keyCode.m_parent->m_depthList;
    // The list stays ordered by layer, so a frame no lower than the last goes to the end: most
    // children share one layer, and a parent of thousands would otherwise walk them all for each.
    const FrameRelation* last = FrRelationDetail::SkipBack(list, list.Tail());
    if (!last || last->m_layer <= m_layer) {
        list.LinkTail(this);
        return;
    }
    // Stops at the first child of a higher layer, so equal layers keep their order of arrival:
    // adding a 0 to layers 0, 0, 5 puts it third.
    FrameRelation* above = FrRelationDetail::SkipForward(list, list.Head());
    while (above && above->m_layer <= m_layer)
        above = FrRelationDetail::SkipForward(list, list.Next(above));
    if (above)
        list.Link(this, LIST_LINK_BEFORE, above);
    else
        list.LinkTail(this);
}

void FrameRelation::RegisterPopupOverlay() {
    const uint32_t styles = m_frame->styles;
    if ((styles & FRAME_STYLE_POPUP) && (styles & FRAME_STYLE_OVERLAY))
        AssertFailed("A frame cannot be both a popup and an overlay.", __FILE__, __LINE__);
    // A popup is activated as soon as it is registered, so messages go out from here; an overlay
    // is only added.
    if (styles & FRAME_STYLE_POPUP)
        FrRelationDetail::Activate(FrRelationDetail::s_popupTable.Add(this));
    else if (styles & FRAME_STYLE_OVERLAY)
        FrRelationDetail::s_overlayTable.Add(this);
}

void FrameRelation::UnregisterPopupOverlay() {
    using FrRelationDetail::s_popupTable;
    // The styles choose the table, so they must not have changed since registration.
    if (m_frame->styles & FRAME_STYLE_POPUP) {
        FrRelationDetail::CPopupNode* thisNode = s_popupTable.Find(this);
        ASSERT(thisNode);
        if (thisNode == s_popupTable.Top()) {
            FrRelationDetail::CPopupNode* below = s_popupTable.Below(thisNode);
            // Deactivating this popup can destroy the one below, so its handle is kept to check
            // before its node is used.
            const HFrame belowId = below ? below->relation->m_frame->msg.m_id : 0;
            FrRelationDetail::SendActivate(m_frame, 0);
            if (below && Validate(belowId))
                FrRelationDetail::PlaceAndActivate(below);
        }
        // Removed after the messages, so this popup is still in the stack while their handlers
        // run.
        s_popupTable.Remove(thisNode);
    } else if (m_frame->styles & FRAME_STYLE_OVERLAY) {
        FrRelationDetail::CPopupNode* thisNode = FrRelationDetail::s_overlayTable.Find(this);
        ASSERT(thisNode);
        FrRelationDetail::s_overlayTable.Remove(thisNode);
    }
}

void FrameRelation::Destroy() {
    using FrRelationDetail::s_overlayTable;
    using FrRelationDetail::s_popupTable;
    ASSERT(!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this));
    ASSERT(!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this));
    // The stacking tables hold pointers to this relation, so it must have been unregistered by
    // now.
    ASSERT(!s_overlayTable.Find(this));
    ASSERT(!s_popupTable.Find(this));
    // Relations without a name, or with one a sibling already had, were never put into this table.
    if (m_nameLink.IsLinked())
        FrRelationDetail::s_nameTable.Unlink(this);
    if (m_codeLink.IsLinked())
        FrRelationDetail::s_codeTable.Unlink(this);
    m_depthLink.Unlink();
    m_childLink.Unlink();
    // Children still here are only detached. m_keyCode is kept, so GetParent still answers
    // afterwards.
    m_childList.UnlinkAll();
    m_depthList.UnlinkAll();
}

Frame* FrameRelation::GetParent() const {
    return m_keyCode.m_parent ? m_keyCode.m_parent->m_frame : nullptr;
}

// Relations 2, 4, 5 and 6 step from the marker, which may be a child of this frame or a parentless
// marker linked into the right list; the others start from an end and ignore it. Null means there
// is no further child.
FrameRelation* FrameRelation::GetRelative(uint32_t relation, FrameRelation* marker) const {
    using FrRelationDetail::SkipBack;
    using FrRelationDetail::SkipForward;
    if (relation == 2 || relation == 4 || relation == 5 || relation == 6) {
        ASSERT(marker);
        // A frame given as the reference must be one of this frame's children.
        ASSERT(!marker->m_keyCode.m_parent || marker->m_keyCode.m_parent == this);
    }
    switch (relation) {
        case 0:
            return SkipForward(m_depthList, m_depthList.Head());
        case 1:
            return SkipForward(m_childList, m_childList.Head());
        case 2:
            return SkipForward(m_depthList, m_depthList.Next(marker));
        case 3:
            return SkipBack(m_childList, m_childList.Tail());
        case 4:
            return SkipBack(m_depthList, m_depthList.Prev(marker));
        case 5:
            return SkipForward(m_childList, m_childList.Next(marker));
        case 6:
            return SkipBack(m_childList, m_childList.Prev(marker));
        case 7:
            return SkipBack(m_depthList, m_depthList.Tail());
        default:
            ASSERT_NO_CASE(relation);
    }
}

Frame* FrameRelation::GetRelativeFrame(uint32_t relation, Frame* reference) const {
    FrameRelation* found = GetRelative(relation, reference ? &reference->relation : nullptr);
    return found ? found->m_frame : nullptr;
}

// layerChanged is always written, and is false when the walk has ended.
Frame* FrameRelation::GetNextDepth(uint32_t relation, Frame* sibling, bool* layerChanged) const {
    ASSERT(sibling);
    ASSERT(layerChanged);
    FrameRelation* found = GetRelative(relation, &sibling->relation);
    *layerChanged = found && found->m_layer != sibling->relation.m_layer;
    return found ? found->m_frame : nullptr;
}

// Finds the next child and parks the marker beside it. The walk can then go on from the marker
// even if the returned frame is destroyed or moved in the meantime. At the end the marker stays
// where it was.
Frame* FrameRelation::AdvanceMarker(uint32_t relation, FrameRelation* marker) {
    ASSERT(marker);
    const bool fromEnd = relation == 0 || relation == 1 || relation == 3 || relation == 7;
    FrameRelation* found = GetRelative(relation, fromEnd ? nullptr : marker);
    if (!found)
        return nullptr;
    CRelationList& list = FrRelationDetail::IsDepthRelation(relation) ? m_depthList : m_childList;
    // Forward walks park the marker behind the found child and backward walks in front of it;
    // otherwise the next step would return the same child again.
    const bool after = relation == 0 || relation == 1 || relation == 2 || relation == 5;
    list.Link(marker, after ? LIST_LINK_AFTER : LIST_LINK_BEFORE, found);
    return found->m_frame;
}

void FrameRelation::SetLayer(int32_t layer) {
    if (layer == m_layer)
        return;
    m_layer = layer;
    if (m_keyCode.m_parent) {
        // Unlinked first, so the search for the new place can't stop at this relation itself. It
        // ends up after the siblings already on that layer.
        m_depthLink.Unlink();
        InsertByDepth();
    }
    FrameRenderListChanged();
}

// Changes the child list only; the depth list follows SetLayer. Without a sibling, 0 moves the
// frame to the front of the list and 1 to its end.
void FrameRelation::SetZOrder(uint32_t where, Frame* sibling) {
    Frame* parent = GetParent();
    ASSERT(parent);
    ASSERT(!sibling || sibling->relation.GetParent() == parent);
    // A relation can't be linked next to itself.
    if (sibling == m_frame)
        return;
    CRelationList& list = parent->relation.m_childList;
    FrameRelation* existing = sibling ? &sibling->relation : nullptr;
    if (where == 0)
        list.Link(this, LIST_LINK_AFTER, existing);
    else if (where == 1)
        list.Link(this, LIST_LINK_BEFORE, existing);
}

// A frame counts as its own ancestor here, and a null frame gives false.
bool FrameRelation::IsAncestor(const Frame* frame) const {
    for (const Frame* it = frame; it; it = it->relation.GetParent()) {
        if (it == m_frame)
            return true;
    }
    return false;
}

Frame* FrameRelation::FindChildByCode(uint32_t code) const {
    FrameRelation* found = FrRelationDetail::s_codeTable.FindIf(
        FrRelationDetail::KeyHash(this, code), [this, code](const FrameRelation* node) {
            // Different keys can share a hash, so both parts of the key are compared.
            return node->m_keyCode.m_parent == this && node->m_keyCode.m_code == code;
        });
    return found ? found->m_frame : nullptr;
}

Frame* FrameRelation::FindChildByName(uint32_t nameHash) const {
    FrameRelation* found = FrRelationDetail::s_nameTable.FindIf(
        FrRelationDetail::KeyHash(this, nameHash), [this, nameHash](const FrameRelation* node) {
            return node->m_nameParent == this && node->m_nameHash == nameHash;
        });
    return found ? found->m_frame : nullptr;
}

Frame* FrameGetRoot() {
    using FrRelationDetail::s_codeTable;
    ASSERT(s_codeTable.Head());
    return s_codeTable.Head()->m_frame;
}

bool FrameHasRoot() {
    return FrRelationDetail::s_codeTable.Head() != nullptr;
}

// Takes effect at the next activation; the stack isn't reordered here.
void FrameSetTooltipFrame(Frame* frame) {
    FrRelationDetail::s_tooltipFrame = frame;
}

void FrameSetDragFrame(Frame* frame) {
    FrRelationDetail::s_dragFrame = frame;
}

// Null takes activation away from the top popup without giving it to another. Any other frame must
// be a registered popup.
void FramePopupActivateFrame(Frame* popup) {
    FrRelationDetail::CPopupNode* thisNode =
        popup ? FrRelationDetail::s_popupTable.Find(&popup->relation) : nullptr;
    ASSERT(!popup || thisNode);
    FrRelationDetail::Activate(thisNode);
}

// Appends from the lowest to the top and doesn't clear the array first. Handles are given out, so
// a caller can check each one before using it.
void FrameGetPopupFrames(TArray<HFrame>* array) {
    ASSERT(array);
    using FrRelationDetail::s_popupTable;
    for (auto* node = s_popupTable.Lowest(); node; node = s_popupTable.Above(node))
        array->Add(node->relation->m_frame->msg.m_id);
}

void FrameGetOverlayFrames(TArray<HFrame>* array) {
    ASSERT(array);
    using FrRelationDetail::s_overlayTable;
    for (auto* node = s_overlayTable.Lowest(); node; node = s_overlayTable.Above(node))
        array->Add(node->relation->m_frame->msg.m_id);
}
