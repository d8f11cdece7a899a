// The layout engine: arranges the children of one frame in nested columns and rows, built once as
// a flat list of size nodes and run on every size and measure message.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <limits>

namespace Ui {

class CLayout {
public:
    enum NodeType : uint32_t { CODE_COLUMN = 0, CODE_CHILD = 1, CODE_SPACE = 2, CODE_ROW = 3 };
    // The placement flags of FramePlaceInMargins.
    enum : uint32_t {
        BOTTOM = 0x1,
        CENTER = 0x2,
        LEFT = 0x4,
        RIGHT = 0x8,
        TOP = 0x10,
        FILL_H = 0x20,
        FILL_V = 0x40,
        CONSUME_H = 0x80,
        CONSUME_V = 0x100,
        HORIZONTAL_MASK = 0x2e,
        VERTICAL_MASK = 0x53,
    };
    // dimsType of SetDims.
    enum : uint32_t { DIMS_MAX = 0, DIMS_MIN = 1, DIMS_EXACT = 2, DIMS_RELATIVE = 3 };
    enum : uint8_t {
        DIMS_FLAG_MAX = 0x1,
        DIMS_FLAG_MIN = 0x2,
        DIMS_FLAG_EXACT = 0x4,
        DIMS_FLAG_RELATIVE = 0xc,
        DIMS_FLAG_KEEP_SPACE = 0x10,
    };

    class SizeNode {
    public:
        SizeNode(NodeType type, uint32_t marginFlags) : m_marginFlags(marginFlags), m_nodeType(type) {}
        virtual ~SizeNode() = default;
        virtual SizeNode* SetDims(const Vec2& dims, uint32_t dimsType);
        virtual SizeNode* SetMargins(float left, float bottom, float right, float top);
        virtual SizeNode* SetKeepSpace(bool keep);

        union {
            uint32_t code;
            float extent;
        } value = {0};
        // A size request; unbounded until SetDims.
        Vec2 dims = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
        uint8_t dimsFlags = 0;
        float margins[4] = {0, 0, 0, 0};  // left, bottom, right, top
        uint32_t m_marginFlags;
        NodeType m_nodeType;
    };

    CLayout() : m_nodes(64) {}
    virtual ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void SetFrame(HFrame frameId) { m_frameId = frameId; }
    HFrame Frame() const { return m_frameId; }
    void Clear();
    SizeNode* BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume);
    SizeNode* BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume);
    void End();
    SizeNode* AddChild(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume);
    void AddSpace(float extent, uint32_t hPlace, uint32_t vPlace, bool consume = true);

    // The size the arrangement needs within the limits (0: unbounded); (0, 0) for an empty layout.
    void Measure(Vec2* size, const Vec2& limits);
    // Places the children in the rectangle (relative to the frame's client origin), which is left
    // as the remaining margins.
    void Arrange(Rect* rect);

    static uint32_t MarginFlags(uint32_t hPlace, uint32_t vPlace, bool consume);

protected:
    // Of a space's flags, keeps the axes it consumes on.
    virtual uint32_t FilterConsume(uint32_t flags) const;

private:
    SizeNode* Append(SizeNode* node);
    bool IsActive(const SizeNode* node) const;
    Vec2 MeasureNode(uint32_t* index, Vec2 available, uint32_t consumeMask);
    void ArrangeNode(uint32_t* index, Rect* margins, Vec2 available, uint32_t consumeMask);

    HFrame m_frameId = 0;
    TArray<SizeNode*> m_nodes;
};

}  // namespace Ui
