/*
 * Keeps a control's layout as a flat list of nodes in depth-first order, in which a null entry
 * closes each row or column, and uses it to measure the control and to place its child frames. The
 * Begin, Add and End calls build the list once; Measure and Arrange then walk it recursively,
 * passing along one shared index. Placing works on a rectangle of free space: each node that
 * consumes takes its strip off an edge and leaves the rest to the next. The frame must be set
 * before either walk, and the list must hold exactly one outer group, closed by End.
 */
#include "Engine/Controls/CtlLayout.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>
#include <new>

namespace CtlLayoutDetail {

// Stands for no limit. Being finite, it can go through the subtractions and minimums below like a
// real extent.
constexpr float UNBOUNDED = 100000.0f;

// Every layout's nodes come from one pool: controls build their layouts once, many at a time.
CFixedAlloc s_nodePool;

// The node is constructed in pool memory, so it must go back through FreeNode, which runs the
// destructor by hand, and not through delete.
Ui::CLayout::SizeNode* NewNode(Ui::CLayout::NodeType type, uint32_t marginFlags) {
    void* item = s_nodePool.Alloc(uint32_t(sizeof(Ui::CLayout::SizeNode)), "Ui::CLayout::SizeNode");
    return new (item) Ui::CLayout::SizeNode(type, marginFlags);
}

void FreeNode(Ui::CLayout::SizeNode* node) {
    node->~SizeNode();
    s_nodePool.Free(node);
}
constexpr uint32_t CONSUME_BITS = Ui::CLayout::CONSUME_H | Ui::CLayout::CONSUME_V;

void Check(bool holds, const char* text) {
    if (!holds)
        AssertFailed(text, __FILE__, __LINE__);
}

// Each axis needs a placement, and the placements on one axis exclude each other. CENTER is a
// single bit that belongs to both axes, so LEFT with CENTER passes: left horizontally, centred
// vertically.
void CheckFlags(uint32_t marginFlags) {
    using L = Ui::CLayout;
    Check(marginFlags & L::HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
    Check(marginFlags & L::VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
    Check(!((marginFlags & L::LEFT) && (marginFlags & L::RIGHT)),
          "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    Check(!((marginFlags & L::BOTTOM) && (marginFlags & L::TOP)),
          "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    Check(!((marginFlags & L::FILL_H) && (marginFlags & (L::LEFT | L::RIGHT))),
          "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    Check(!((marginFlags & L::FILL_V) && (marginFlags & (L::BOTTOM | L::TOP))),
          "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

bool IsGroup(const Ui::CLayout::SizeNode* node) {
    return node->m_nodeType == Ui::CLayout::CODE_COLUMN || node->m_nodeType == Ui::CLayout::CODE_ROW;
}

bool IsRelative(const Ui::CLayout::SizeNode* node) {
    return (node->dimsFlags & Ui::CLayout::DIMS_FLAG_RELATIVE) == Ui::CLayout::DIMS_FLAG_RELATIVE;
}

Vec2 Size(const Rect& r) {
    return {r.x1 - r.x0, r.y1 - r.y0};
}

// An empty rectangle is valid; only crossed edges are not. Free space may therefore shrink to
// nothing during placing.
bool RectIsValid(const Rect& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

void Inset(float amount, uint32_t edges, Rect* margins) {
    if (edges)
        FrameMarginsInset(amount, edges, margins);
}

// The node's size request with relative dims resolved against the available size.
Vec2 ResolveDims(const Ui::CLayout::SizeNode* node, const Vec2& available) {
    Vec2 d = node->dims;
    if (IsRelative(node)) {
        Check(d.x >= 0.0f && d.y >= 0.0f, "dims.x >= 0.0f && dims.y >= 0.0f");
        d = {available.x * d.x, available.y * d.y};
    }
    return d;
}

// One axis of a child's placement bounds from its dims: exact, at least or at most. exactBit is the
// axis's exact mask bit; its at-most and at-least bits follow it.
void ChildBound(float d, float margins, uint8_t dimsFlags, bool fill, uint32_t exactBit, uint32_t* mask,
                float* value) {
    // Zero means no request on this axis, so its mask bits stay clear and the placing is not bound
    // by it.
    if (d == 0)
        return;
    // An exact size is passed on as it is, while an at-most size includes the margins: 100 with
    // margins of 10 leaves 90 for the child. A filled axis does not take the exact path.
    if ((dimsFlags & Ui::CLayout::DIMS_FLAG_EXACT) && !fill) {
        *mask |= exactBit;
        *value = d;
    } else if (dimsFlags & Ui::CLayout::DIMS_FLAG_MIN) {
        *mask |= exactBit << 2;
        *value = d;
    } else {
        *mask |= exactBit << 1;
        *value = std::max(d - margins, 0.0f);
    }
}

}  // namespace CtlLayoutDetail

namespace Ui {

CLayout::SizeNode* CLayout::SizeNode::SetDims(const Vec2& dims, uint32_t dimsType) {
    uint8_t flag;
    Vec2 stored = dims;
    switch (dimsType) {
        case DIMS_MAX:
            flag = DIMS_FLAG_MAX;
            // A cap of zero would hide the node, so zero is stored as no cap. Groups and children
            // start out this way, with {0, 0}.
            if (stored.x == 0)
                stored.x = CtlLayoutDetail::UNBOUNDED;
            if (stored.y == 0)
                stored.y = CtlLayoutDetail::UNBOUNDED;
            break;
        case DIMS_MIN:
            flag = DIMS_FLAG_MIN;
            break;
        case DIMS_EXACT:
            flag = DIMS_FLAG_EXACT;
            break;
        case DIMS_RELATIVE:
            CtlLayoutDetail::Check(dims.x >= 0.0f && dims.y >= 0.0f, "dims.x >= 0.0f && dims.y >= 0.0f");
            flag = DIMS_FLAG_RELATIVE;
            break;
        default:
            AssertFailed("No valid case for switch variable 'dimsType'", __FILE__, __LINE__);
    }
    this->dims = stored;
    // Replaces the earlier kind of size but keeps the keep-space bit, so the two setters can be
    // called in either order.
    dimsFlags = uint8_t((dimsFlags & DIMS_FLAG_KEEP_SPACE) | flag);
    return this;
}

// The order left, bottom, right, top is fixed by the indexes that measuring and placing use.
CLayout::SizeNode* CLayout::SizeNode::SetMargins(float left, float bottom, float right, float top) {
    margins[0] = left;
    margins[1] = bottom;
    margins[2] = right;
    margins[3] = top;
    return this;
}

// Makes a hidden child hold its place, so its neighbours do not move when it is shown or hidden.
CLayout::SizeNode* CLayout::SizeNode::SetKeepSpace(bool keep) {
    dimsFlags = uint8_t(keep ? dimsFlags | DIMS_FLAG_KEEP_SPACE : dimsFlags & ~DIMS_FLAG_KEEP_SPACE);
    return this;
}

CLayout::~CLayout() {
    Clear();
}

void CLayout::Clear() {
    for (SizeNode* node : m_nodes) {
        // Null entries are group ends and own nothing. Node pointers returned while building are
        // invalid after this.
        if (node)
            CtlLayoutDetail::FreeNode(node);
    }
    m_nodes.Clear();
}

// Places run 0 to 3 on both axes: left or top, centre, right or bottom, fill. For example 0, 1
// with consume gives LEFT, CENTER and CONSUME_H.
uint32_t CLayout::MarginFlags(uint32_t hPlace, uint32_t vPlace, bool consume) {
    uint32_t flags = 0;
    switch (hPlace) {
        case 0:
            flags = LEFT;
            break;
        case 1:
            flags = CENTER;
            break;
        case 2:
            flags = RIGHT;
            break;
        case 3:
            flags = FILL_H;
            break;
        default:
            AssertFailed("No valid case for switch variable 'hPlace'", __FILE__, __LINE__);
    }
    switch (vPlace) {
        case 0:
            flags |= TOP;
            break;
        case 1:
            flags |= CENTER;
            break;
        case 2:
            flags |= BOTTOM;
            break;
        case 3:
            flags |= FILL_V;
            break;
        default:
            AssertFailed("No valid case for switch variable 'vPlace'", __FILE__, __LINE__);
    }
    if (consume) {
        // A centred axis does not consume, since a strip can only be taken from an edge.
        if (hPlace != 1)
            flags |= CONSUME_H;
        if (vPlace != 1)
            flags |= CONSUME_V;
    }
    return flags;
}

// Drops the placement of an axis that is not consumed, so a spacer acts only where it takes space:
// LEFT and TOP with CONSUME_V alone leaves TOP.
uint32_t CLayout::FilterConsume(uint32_t flags) const {
    if (!(flags & CONSUME_H))
        flags &= ~uint32_t(HORIZONTAL_MASK);
    if (!(flags & CONSUME_V))
        flags &= ~uint32_t(VERTICAL_MASK);
    return flags;
}

CLayout::SizeNode* CLayout::Append(SizeNode* node) {
    m_nodes.Add(node);
    return node;
}

// Every node added from here to the matching End is a member, including whole groups. The layout
// keeps ownership of the returned node, which serves to set size, margins or keep-space.
CLayout::SizeNode* CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume) {
    const uint32_t flags = MarginFlags(hPlace, vPlace, consume);
    if (m_nodes.Count() || flags)
        CtlLayoutDetail::CheckFlags(flags);
    return Append(CtlLayoutDetail::NewNode(CODE_COLUMN, flags))->SetDims({0, 0}, DIMS_MAX);
}

CLayout::SizeNode* CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume) {
    const uint32_t flags = MarginFlags(hPlace, vPlace, consume);
    if (m_nodes.Count() || flags)
        CtlLayoutDetail::CheckFlags(flags);
    return Append(CtlLayoutDetail::NewNode(CODE_ROW, flags))->SetDims({0, 0}, DIMS_MAX);
}

// A column with two children is stored as column, child, child, null. Each Begin needs its own
// End, or the walks run past the list and assert.
void CLayout::End() {
    ASSERT(m_nodes.Count());
    m_nodes.Add(nullptr);
}

// Only the code is stored, and the frame is looked up at each walk. The child may thus be created,
// replaced or destroyed after the layout is built. It must be inside a group.
CLayout::SizeNode* CLayout::AddChild(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume) {
    ASSERT(m_nodes.Count() != 0);
    const uint32_t flags = MarginFlags(hPlace, vPlace, consume);
    CtlLayoutDetail::CheckFlags(flags);
    SizeNode* node = Append(CtlLayoutDetail::NewNode(CODE_CHILD, flags));
    node->value.code = childCode;
    return node->SetDims({0, 0}, DIMS_MAX);
}

// A spacer cannot fill, because its extent is a fixed amount taken from an edge.
void CLayout::AddSpace(float extent, uint32_t hPlace, uint32_t vPlace, bool consume) {
    const uint32_t marginFlags = MarginFlags(hPlace, vPlace, consume);
    ASSERT(marginFlags);
    CtlLayoutDetail::Check(!(marginFlags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode* node = Append(CtlLayoutDetail::NewNode(CODE_SPACE, marginFlags));
    node->value.extent = extent;
}

// Groups and spacers count even when everything in them is hidden. An inactive child takes no room
// and loses its margins too.
bool CLayout::IsActive(const SizeNode* node) const {
    if (node->m_nodeType != CODE_CHILD)
        return true;
    const HFrame child = FrameGetChild(m_frameId, node->value.code);
    return child && (FrameIsShown(child) || (node->dimsFlags & DIMS_FLAG_KEEP_SPACE));
}

// Expects index at the node and leaves it at the node's last entry: the closing null for a group,
// the node itself otherwise. The result includes the node's margins. consumeMask names the
// parent's axis, the one on which members take up space.
Vec2 CLayout::MeasureNode(uint32_t* index, Vec2 available, uint32_t consumeMask) {
    using namespace CtlLayoutDetail;
    SizeNode* node = m_nodes[*index];
    const Vec2 d = ResolveDims(node, available);
    const float mx = node->margins[0] + node->margins[2];
    const float my = node->margins[1] + node->margins[3];
    Vec2 limits = available;
    if (node->dimsFlags & DIMS_FLAG_MAX)
        limits = {std::min(limits.x, d.x), std::min(limits.y, d.y)};
    // With both sizes exact the content cannot change the result. A group's members are still
    // walked, as the index has to reach the closing null.
    bool skipQuery = false;
    if (node->dimsFlags & DIMS_FLAG_EXACT) {
        if (d.x == 0) {
            if (d.y != 0)
                limits.y = d.y;
        } else if (d.y == 0) {
            limits.x = d.x;
        } else {
            skipQuery = true;
        }
    }
    // An at-most size covers the margins, whereas an exact one excludes them: 100 with margins 5
    // and 5 leaves 90 for content when it is a cap, but becomes 110 in all when exact.
    Vec2 local = {std::max(limits.x - mx, 0.0f), std::max(limits.y - my, 0.0f)};
    Vec2 result = {0, 0};
    const bool active = IsActive(node);

    if (IsGroup(node)) {
        const bool row = node->m_nodeType == CODE_ROW;
        const uint32_t mask = row ? CONSUME_H : CONSUME_V;
        for (++*index;; ++*index) {
            if (*index >= m_nodes.Count())
                AssertFailed("node == NULL", __FILE__, __LINE__);
            SizeNode* member = m_nodes[*index];
            if (!member)
                break;
            Vec2 size = MeasureNode(index, local, mask);
            // A member may report more than there is. Cutting it here keeps the remaining space
            // from going negative.
            size = {std::min(size.x, local.x), std::min(size.y, local.y)};
            if (skipQuery)
                continue;
            // Along the group's axis members add up when they consume; across it the largest counts.
            float& along = row ? result.x : result.y;
            float& across = row ? result.y : result.x;
            float& localAlong = row ? local.x : local.y;
            if (row)
                Check(member->m_marginFlags & HORIZONTAL_MASK,
                      "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
            else
                Check(member->m_marginFlags & VERTICAL_MASK, "node->m_marginFlags.TestBits(VERTICAL_MASK)");
            // In a row 200 wide, members of 50 and 60 add up to 110 and leave 90 for the next. A
            // relative member adds its size but does not reduce what is left, so a second member
            // asking for half is again given half of 200. One that does not consume counts only
            // across the axis.
            if (member->m_marginFlags & CONSUME_BITS) {
                along += row ? size.x : size.y;
                if (!IsRelative(member)) {
                    localAlong -= row ? size.x : size.y;
                    Check(localAlong >= 0.0f, row ? "localMaxDims.x >= 0.0f" : "localMaxDims.y >= 0.0f");
                }
            }
            across = std::max(across, row ? size.y : size.x);
        }
    } else if (node->m_nodeType == CODE_CHILD) {
        if (!skipQuery && active)
            result = FrameMeasure(FrameGetChild(m_frameId, node->value.code), local);
    } else {
        Check(!skipQuery, "!skipQuery");
        // Consumption on the other axis is removed first, so a spacer has extent along the
        // parent's axis only: placed left and top in a column, 8 adds to the height and not to the
        // width.
        const uint32_t flags = FilterConsume(node->m_marginFlags & ~(CONSUME_BITS & ~consumeMask));
        if (flags & (LEFT | RIGHT))
            result.x = node->value.extent;
        else if (flags & (BOTTOM | TOP))
            result.y = node->value.extent;
    }

    if (active) {
        if (node->dimsFlags & DIMS_FLAG_EXACT) {
            if (d.x != 0)
                result.x = d.x;
            if (d.y != 0)
                result.y = d.y;
        } else if (node->dimsFlags & DIMS_FLAG_MIN) {
            if (d.x != 0)
                result.x = std::max(result.x, d.x);
            if (d.y != 0)
                result.y = std::max(result.y, d.y);
        }
        result.x += mx;
        result.y += my;
    }
    // Where caps and margins leave no room for content, the node reports the full available extent
    // on that axis.
    if (local.x == 0)
        result.x = available.x;
    if (local.y == 0)
        result.y = available.y;
    return result;
}

void CLayout::Measure(Vec2* size, const Vec2& limits) {
    ASSERT(m_frameId);
    // The zero size makes the instance template keep the size that default processing measured.
    if (!m_nodes.Count()) {
        *size = {0, 0};
        return;
    }
    // A limit of zero means none was given, not that there is no room.
    const Vec2 available = {limits.x ? limits.x : CtlLayoutDetail::UNBOUNDED,
                            limits.y ? limits.y : CtlLayoutDetail::UNBOUNDED};
    uint32_t index = 0;
    *size = MeasureNode(&index, available, CONSUME_V);
    // After the one outer group, index stands on its closing null, the last entry: 2 for column,
    // child, null. A missing End or a second outer group fails here.
    CtlLayoutDetail::Check(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
    CtlLayoutDetail::Check(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

// margins is the free space on entry and what is left of it on return. available is passed
// separately because relative sizes refer to a size that may differ from the current free space.
// The index moves as in MeasureNode.
void CLayout::ArrangeNode(uint32_t* index, Rect* margins, Vec2 available, uint32_t consumeMask) {
    using namespace CtlLayoutDetail;
    ASSERT(index);
    ASSERT(margins);
    SizeNode* node = m_nodes[*index];
    const Vec2 d = ResolveDims(node, available);
    const float left = node->margins[0], bottom = node->margins[1], right = node->margins[2],
                top = node->margins[3];
    const float mx = left + right;
    const float my = bottom + top;
    if (node->dimsFlags & DIMS_FLAG_MAX)
        available = {std::min(available.x, d.x), std::min(available.y, d.y)};

    uint32_t flags = node->m_marginFlags;
    // A node centred on both axes has no edge to take space from, so its consume bits go.
    // Otherwise only consumption along the parent's axis is kept.
    if ((flags & ~CONSUME_BITS) == CENTER)
        flags = CENTER;
    else
        flags &= ~(CONSUME_BITS & ~consumeMask);
    const bool centreH = (flags & CENTER) && !(flags & (LEFT | RIGHT | FILL_H));
    const bool centreV = (flags & CENTER) && !(flags & (BOTTOM | TOP | FILL_V));

    const bool active = IsActive(node);
    Rect local = *margins;
    // Only the margins at edges the node is placed against are taken off now; a left-placed node
    // gets its left margin here and its right one after placing.
    if (active) {
        if (flags & (LEFT | FILL_H) || centreH)
            FrameMarginsInset(left, LEFT, &local);
        if (flags & (RIGHT | FILL_H) || centreH)
            FrameMarginsInset(right, RIGHT, &local);
        if (flags & (BOTTOM | FILL_V) || centreV)
            FrameMarginsInset(bottom, BOTTOM, &local);
        if (flags & (TOP | FILL_V) || centreV)
            FrameMarginsInset(top, TOP, &local);
    }

    if (IsGroup(node)) {
        const bool row = node->m_nodeType == CODE_ROW;
        const uint32_t mask = row ? CONSUME_H : CONSUME_V;
        // The group is measured on a copy of the index, because the members must be walked again
        // to be placed. Nested groups are measured anew at each level.
        uint32_t measureIndex = *index;
        const Vec2 measured = MeasureNode(&measureIndex, available, mask);
        const float w = std::max(measured.x - mx, 0.0f);
        const float h = std::max(measured.y - my, 0.0f);
        Rect group = local;
        // The bottom edge is y0 and the top is y1, so a bottom group grows up from y0 and a top
        // one hangs from y1. A filled group keeps the whole height.
        if (flags & BOTTOM) {
            group.y1 = group.y0 + h;
        } else if (flags & TOP) {
            group.y0 = group.y1 - h;
        } else if ((flags & VERTICAL_MASK) == CENTER) {
            // A height of 40 in free space from 0 to 100 ends up at 30 to 70.
            group.y0 = (local.y0 + local.y1 - h) / 2;
            group.y1 = group.y0 + h;
        }
        if (flags & LEFT) {
            group.x1 = group.x0 + w;
        } else if (flags & RIGHT) {
            group.x0 = group.x1 - w;
        } else if ((flags & CENTER) && !(flags & 0x2c)) {
            group.x0 = (local.x0 + local.x1 - w) / 2;
            group.x1 = group.x0 + w;
        }
        Check(RectIsValid(group), "MathRectIsValid(fixedRect)");
        Vec2 memberAvailable = Size(group);
        for (++*index;; ++*index) {
            if (*index >= m_nodes.Count())
                AssertFailed("node == NULL", __FILE__, __LINE__);
            SizeNode* member = m_nodes[*index];
            if (!member)
                break;
            Check(!row || (member->m_marginFlags & HORIZONTAL_MASK),
                  "thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
            Check(row || (member->m_marginFlags & VERTICAL_MASK),
                  "thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
            ArrangeNode(index, &group, memberAvailable, mask);
            // Relative members leave the reference size unchanged. In a row 300 wide, a consuming
            // member of 100 leaves 200, and two halves after it each refer to 200, though the
            // first has already shrunk the group's free space.
            if (!IsRelative(member))
                memberAvailable = Size(group);
        }
        // The members used up a copy, so the group's own strip is taken off here, from the edge it
        // is placed against.
        if (flags & CONSUME_V)
            Inset(h, flags & (BOTTOM | TOP), &local);
        else if (flags & CONSUME_H)
            Inset(w, flags & (LEFT | RIGHT), &local);
    } else if (node->m_nodeType == CODE_CHILD) {
        if (active) {
            FrameMarginsParams params = {0, 0, 0, 0, 0, 0, 0};
            ChildBound(d.x, mx, node->dimsFlags, flags & FILL_H, FrameMarginsParams::INPUT_WIDTH_EXACT,
                       &params.inputMask, &params.width);
            ChildBound(d.y, my, node->dimsFlags, flags & FILL_V, FrameMarginsParams::INPUT_HEIGHT_EXACT,
                       &params.inputMask, &params.height);
            // The free space goes in by address: no other step here takes a consuming child's own
            // strip out of it.
            FramePlaceInMargins(FrameGetChild(m_frameId, node->value.code), flags, &local, &params);
        }
    } else {
        // A spacer places nothing; it only moves the free edge, so one of 8 at the top lowers y1
        // by 8.
        const uint32_t spaceFlags = FilterConsume(flags);
        Inset(node->value.extent, spaceFlags & (BOTTOM | LEFT | RIGHT | TOP), &local);
    }

    // The caller's space stays untouched, so the neighbours close up over a hidden child.
    if (!active)
        return;
    // A consuming node also takes the margin on its far side: placed left with margins 5 and 3 and
    // a width of 40, it leaves the next node starting at 48. Without consumption the earlier inset
    // served this node alone, and the full width is restored.
    if (flags & CONSUME_H) {
        if (flags & LEFT)
            FrameMarginsInset(right, LEFT, &local);
        else if (flags & RIGHT)
            FrameMarginsInset(left, RIGHT, &local);
    } else if (mx != 0) {
        local.x0 = margins->x0;
        local.x1 = margins->x1;
    }
    if (flags & CONSUME_V) {
        if (flags & BOTTOM)
            FrameMarginsInset(top, BOTTOM, &local);
        else if (flags & TOP)
            FrameMarginsInset(bottom, TOP, &local);
    } else if (my != 0) {
        local.y0 = margins->y0;
        local.y1 = margins->y1;
    }
    Check(RectIsValid(local), "MathRectIsValid(localMargins)");
    *margins = local;
}

// The rectangle is used as working space and comes back as what was left over, so callers that
// still need the original must pass a copy.
void CLayout::Arrange(Rect* rect) {
    ASSERT(m_frameId);
    CtlLayoutDetail::Check(CtlLayoutDetail::RectIsValid(*rect), "MathRectIsValid(rect)");
    if (!m_nodes.Count())
        return;
    uint32_t index = 0;
    ArrangeNode(&index, rect, CtlLayoutDetail::Size(*rect), CONSUME_V);
    CtlLayoutDetail::Check(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
    CtlLayoutDetail::Check(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

}  // namespace Ui

// Asserts on a message that comes before the instance is created or after it is destroyed, instead
// of handing out null.
void* CtlInstanceGet(const FrameMsgHdr& hdr) {
    ASSERT(hdr.param);
    ASSERT(*hdr.param);
    return *hdr.param;
}
