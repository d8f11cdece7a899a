// The agent texts' objects, shared by the module's sources only.
#pragma once

#include "Base/Os/Mem.h"
#include "Engine/Gr/GrMaterial.h"
#include "Game/Ui/Game/AgentText/AgentText.h"

#include <cstdint>

namespace AgentText {

// What every kind's object begins with: projection, placement, background, hits and clicks.
class CAtBase {
public:
    CAtBase(HFrame frame) : m_frame(frame) {}
    virtual ~CAtBase() = default;
    // Projects and lays out.
    virtual void Update();

    bool Project();
    void LayoutAtSize(float width, float height);
    void SetPos();
    void Hide();
    void Show();

    AgentId m_agent = 0;
    Vec2 m_pos = {0, 0};
    GrRect m_rect = {0, 0, 0, 0};
    Vec2 m_anchor = {0, 0};
    uint32_t m_flags = 0;
    HFrame m_frame;
    Vec2 m_offset = {0, 0};
    float m_scale = 1.0f;
    int32_t m_kind = 2;
    int32_t m_value = 0;
    // The frame's own size: the rectangle's, or the whole frame's when further lines hang below
    // the main one.
    Vec2 m_frameSize = {0, 0};
};

// One of the registries of texts that are pushed apart: the avoiding kinds' and the edge kinds'.
struct AtRegistry {
    AtRegistry(const char* count, const char* noCount) : countText(count), noCountText(noCount) {}
    TArray<CAtBase*> all{8};  // creation order
    TArray<CAtBase*> sorted{8};
    uint32_t count = 0;
    const char* countText;
    const char* noCountText;
};
AtRegistry& AtAvoidRegistry();
AtRegistry& AtEdgeRegistry();

class CAtAvoid : public CAtBase {
public:
    explicit CAtAvoid(HFrame frame, AtRegistry& registry = AtAvoidRegistry());
    ~CAtAvoid() override;

private:
    AtRegistry& m_registry;
};

class CAtBaseEdge : public CAtAvoid {
public:
    explicit CAtBaseEdge(HFrame frame) : CAtAvoid(frame, AtEdgeRegistry()) {
        m_flags |= AT_FLAG_KEEP_ON_SCREEN;
    }
};

// The update of one registry: project and place every text, then push overlapping ones up.
void AtRegistryUpdate(AtRegistry& registry);

// Overlap strictly on both axes: texts that only touch do not overlap.
inline bool AtRectsOverlap(const GrRect& a, const GrRect& b) {
    return (a.x1 < b.x1 ? a.x1 : b.x1) > (a.x0 > b.x0 ? a.x0 : b.x0) &&
           (a.y1 < b.y1 ? a.y1 : b.y1) > (a.y0 > b.y0 ? a.y0 : b.y0);
}

template <class T>
T* AtObject(const FrameMsgHdr& hdr) {
    return hdr.param ? static_cast<T*>(*hdr.param) : nullptr;
}
inline void* AtCreateParam(void* data) {
    return data ? *static_cast<void**>(data) : nullptr;
}
inline void AtDelete(const FrameMsgHdr& hdr) {
    if (auto* object = AtObject<CAtBase>(hdr)) {
        DEL(object);
        *hdr.param = nullptr;
    }
}

// The one-colour material behind texts with a background (null outside the module's life).
HGrMaterial AtBackgroundMaterial();

// Module pieces of the floating texts, plates and markers that AgentTextInit and AgentTextDestroy
// call.
void AtFloatListStartup();
void AtModelNumberStartup();
void AtModelTextStartup();
void AtModelNumberShutdown();
void AtPartyStartup();
void AtPartyShutdown();

}  // namespace AgentText
