/*
 * Four small frame controls and the pure functions behind them: a row of up to three badges, a
 * highlight overlay with two state bits, a timed spinning effect that destroys its own frame, and
 * an edit box that can give up focus. The free functions hold the arithmetic for sizes, fades,
 * angles and focus, and the control classes apply their results to frames and models. Messages
 * reach a control through its proc, which handles the control's own message ids first and passes
 * the rest to the instance or the default handler. Running effects share one material, counted by
 * instance.
 */
#include "Game/Ui/Game/Controls/GmCtlSmall.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmClock.h"
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t BadgeCount(uint32_t mask) {
    return uint32_t(__builtin_popcount(mask & 0x7));
}

// Only ever shrinks: the factor starts at 1 and takes the smaller of the width and height ratios.
// Three badges, not compact, are 192 x 64 by nature, so a 96 x 64 area gives 0.5.
float BadgeScale(uint32_t mask, bool compact, Vec2 size) {
    const Vec2 natural = GmBadgeListNaturalSize(mask, compact);
    float s = 1.0f;
    // An empty list (width 0) and a dimension of 0 constrain nothing.
    if (natural.x > 0.0f && size.x > 0.0f)
        s = std::min(s, size.x / natural.x);
    if (size.y > 0.0f)
        s = std::min(s, size.y / natural.y);
    return s;
}

}  // namespace

Vec2 GmBadgeListNaturalSize(uint32_t mask, bool compact) {
    const uint32_t n = BadgeCount(mask);
    // Compact badges overlap, each after the first adding 16, so three take 96 instead of 192. The
    // test of n keeps the unsigned n - 1 from wrapping when no badge is set; the width is then 0.
    const float width = compact && n ? float(n - 1) * 16.0f + 64.0f : float(n) * 64.0f;
    return {width, 64.0f};
}

// Both dimensions use one factor, so the proportions hold. A dimension passed as 0 is
// unconstrained: three badges, not compact, in {96, 0} measure 96 x 32.
Vec2 GmBadgeListMeasure(uint32_t mask, bool compact, Vec2 available) {
    const Vec2 natural = GmBadgeListNaturalSize(mask, compact);
    const float s = BadgeScale(mask, compact, available);
    return {natural.x * s, natural.y * s};
}

// Fills x by order of the set bits, not by bit index: mask 0x5 at full scale, not compact, gives x
// = {0, 48}, side 64 and returns 2. Entries from the returned count on are left unwritten, so
// callers must not read them.
uint32_t GmBadgeListLayout(uint32_t mask, bool compact, Vec2 size, float x[CHAR_BADGES], float* side) {
    const float s = BadgeScale(mask, compact, size);
    *side = std::round(s * 64.0f);
    // Step and side are rounded separately so that offsets and sizes stay whole numbers; compact
    // at scale 0.5 gives a step of 8 and a side of 32.
    const float step = std::round(s * (compact ? 16.0f : 48.0f));
    uint32_t count = 0;
    for (uint32_t i = 0; i < CHAR_BADGES; ++i) {
        if (mask & (1u << i)) {
            x[count] = float(count) * step;
            ++count;
        }
    }
    return count;
}

// Fades in over the first tenth of the run, holds at 1, then fades out over the last tenth:
// progress 0.05 and 0.95 both give about 0.5. The clamp also covers negative times and rounding at
// the ends.
float GmSkCaptureAlpha(float seconds) {
    const float p = std::min(seconds / GM_SK_CAPTURE_SECONDS, 1.0f);
    float alpha = 1.0f;
    if (p <= 0.1f)
        alpha = p / 0.1f;
    else if (p > 0.9f)
        alpha = 1.0f - (p - 0.9f) / 0.1f;
    return std::clamp(alpha, 0.0f, 1.0f);
}

void GmSkCaptureGroups(float seconds, GmSkCaptureGroup out[3]) {
    constexpr float pi = 3.14159265358979323846f;
    const float p = std::min(seconds / GM_SK_CAPTURE_SECONDS, 1.0f);
    out[0] = {1.0f - p / 4.0f, p * pi};
    out[1] = {1.0f - p / 4.0f, -p * pi * 3.0f / 5.0f};
    out[2] = {((1.0f - p) / 2.0f + 0.5f) * 1.5f, p * pi / 2.0f};
}

// A set class flag keeps the focus: each of the three notifications has its own bit that
// suppresses the release, and any other id never releases. Id 11 with flags 0x2 returns false,
// with flags 0x5 true.
bool GmCtlFocusEditReleases(uint32_t notifyId, uint32_t classFlags) {
    switch (notifyId) {
        case 10:
            return !(classFlags & 0x1);
        case 11:
            return !(classFlags & 0x2);
        case 12:
            return !(classFlags & 0x4);
        default:
            return false;
    }
}

namespace {

// ---- Badge list ----

class CBadgeList : public CCtlInstance {
public:
    uint32_t m_mask;
    uint32_t m_value;
    bool m_compact;
    // Private heap copies owned by this object, or null for a badge without its own text. SetTip
    // and OnDestroy test the slots before anything here writes them, so they must start out null.
    char16_t* m_tips[CHAR_BADGES];

    // The mask travels in the pointer value itself, not in memory it points to; only the low three
    // bits are kept.
    void OnCreate(void* param) override { m_mask = uint32_t(reinterpret_cast<uintptr_t>(param)) & 0x7; }
    void OnPostCreate(void*, uint32_t) override { Rebuild(); }
    void OnDestroy() override {
        for (char16_t*& tip : m_tips) {
            if (tip)
                MemFree(tip);
            tip = nullptr;
        }
    }
    // Replaces one badge's text with a copy, so the caller keeps ownership of what it passed. A
    // null text clears the slot, and the badge goes back to the tooltip message carrying m_value.
    void SetTip(const GmCtlBadgeTip& tip) {
        if (tip.badgeIndex >= CHAR_BADGES)
            AssertFailed("badgeIndex < CHAR_BADGES", __FILE__, __LINE__);
        char16_t*& slot = m_tips[tip.badgeIndex];
        if (slot)
            MemFree(slot);
        slot = nullptr;
        if (tip.text) {
            size_t length = 0;
            while (tip.text[length])
                ++length;
            // The extra element holds the terminator, which the copy below includes.
            slot = static_cast<char16_t*>(MemAlloc((length + 1) * sizeof(char16_t), 0, __FILE__, __LINE__));
            std::memcpy(slot, tip.text, (length + 1) * sizeof(char16_t));
        }
        Rebuild();
    }
    // Recreates the children from the mask, tips and value, so a change to any of these has to end
    // here. Each child's id is its bit index, which Layout relies on to find it again.
    void Rebuild() {
        FrameDestroyChildren(m_frameId);
        static const uint32_t s_kinds[CHAR_BADGES] = {0, 1, 3};
        for (uint32_t i = 0; i < CHAR_BADGES; ++i) {
            if (!(m_mask & (1u << i)))
                continue;
            const HFrame badge = FrameCreate(m_frameId, 0, i, UiCtlModeIconProc, nullptr, nullptr);
            FrameSendMsg(badge, UI_CTL_MODE_ICON_MSG_SET, reinterpret_cast<void*>(uintptr_t(s_kinds[i])),
                         nullptr);
            // Later badges get lower layers, which gives the overlap in compact mode a fixed
            // order.
            FrameSetSiblingLayer(badge, -int32_t(i));
            if (m_tips[i])
                FrameSetTooltip(badge, 0, UiTipTextProc, m_tips[i], 0);
            else
                FrameSendMsg(badge, UI_CTL_MODE_ICON_MSG_TOOLTIP, reinterpret_cast<void*>(uintptr_t(m_value)),
                             nullptr);
        }
        Layout();
    }
    // Child ids can have gaps while x is packed, so n advances only for children that exist. With
    // mask 0x5, child 2 takes x[1]. This holds as long as the children match m_mask, which is why
    // a new mask goes through Rebuild.
    void Layout() {
        Vec2 size{0, 0};
        FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
        float x[CHAR_BADGES];
        float side = 0.0f;
        GmBadgeListLayout(m_mask, m_compact, size, x, &side);
        uint32_t n = 0;
        for (uint32_t i = 0; i < CHAR_BADGES; ++i) {
            const HFrame badge = FrameGetChild(m_frameId, i);
            if (!badge)
                continue;
            FrameSetRect(badge, Vec2{x[n++], (size.y - side) / 2.0f}, Vec2{side, side});
        }
    }
    void OnSize(void*) override { Layout(); }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m->result)
            *m->result = GmBadgeListMeasure(m_mask, m_compact, Vec2{m->width, m->height});
    }
};

// ---- Selection ----

class CSelection : public CCtlInstance {
public:
    uint32_t m_state;
    void OnPostCreate(void*, uint32_t) override { FrameSetMouseFlags(m_frameId, 0, ~0u); }
    // Invalidates the content only when the state really changes, so repeating a message costs no
    // redraw.
    void Set(uint32_t bit, bool on) {
        const uint32_t state = on ? m_state | bit : m_state & ~bit;
        if (state != m_state) {
            m_state = state;
            FrameInvalidateContent(m_frameId);
        }
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (p.layers & 0x2)
            UiArtSetHighlight(m_frameId, p.clientRect, 0, m_state & 0x2, m_state & 0x1, nullptr);
    }
};

// ---- Skill capture ----

HGrMaterial s_captureMaterial;
// Number of live CSkCapture instances. The first one creates the shared material and the last one
// closes it, so every OnCreate needs its matching OnDestroy.
uint32_t s_captureCount;

class CSkCapture : public CCtlInstance {
public:
    HGrDynaset m_dynaset;
    HGrModel m_model;
    float m_elapsed;

    // The order matters: the model is built from the dynaset and the material, and Place writes to
    // both the dynaset's vertices and the model's colour, so it comes last.
    void OnCreate(void*) override {
        if (!s_captureCount++) {
            const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(GmSkArt::HIGHLIGHT), 0x10);
            const uint32_t op = 0;
            s_captureMaterial = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0x20003E0, 0);
            GrTextureClose(texture);
        }
        m_dynaset = GrDynasetCreate(GM_CLOCK_FVF, 0);
        uint16_t indices[18];
        for (uint16_t q = 0; q < 3; ++q) {
            const uint16_t b = uint16_t(q * 4);
            // Two triangles per quad sharing the edge between corners 1 and 2; the second quad
            // gets 4, 6, 5 and 5, 6, 7. The corner numbering must match the bits used in Place.
            const uint16_t quad[6] = {
                b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
            std::memcpy(indices + q * 6, quad, sizeof(quad));
        }
        GrDynasetSetIndices(m_dynaset, 18, indices);
        const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(m_dynaset);
        m_model = GrModelCreate(1, &geometry, &s_captureMaterial, nullptr, nullptr);
        GrModelSetRenderGroup(m_model, 6);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        Place();
    }
    void OnPostCreate(void*, uint32_t) override { FrameSetMouseFlags(m_frameId, 0, ~0u); }
    void OnDestroy() override {
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        HandleClose(reinterpret_cast<HandleRec*>(m_dynaset));
        if (!--s_captureCount) {
            HandleClose(reinterpret_cast<HandleRec*>(s_captureMaterial));
            s_captureMaterial = nullptr;
        }
    }
    // The three quads about the frame's centre, each spun and scaled by its group.
    void Place() {
        Vec2 size{0, 0};
        FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
        const float mean = (size.x + size.y) * 0.5f;
        GmSkCaptureGroup groups[3];
        GmSkCaptureGroups(m_elapsed, groups);
        auto* v = static_cast<GmClockVertex*>(GrDynasetLockVertices(m_dynaset, 12));
        for (uint32_t g = 0; g < 3; ++g) {
            // This is half the side of the quad: in a 100 x 100 frame a factor of 1 gives 80, so
            // the quad is 160 wide and reaches past the frame's edges.
            const float scale = 0.8f * mean * groups[g].factor;
            // Rotation about (0, 0, -1): clockwise as seen with y up.
            const float c = std::cos(groups[g].angle);
            const float s = std::sin(-groups[g].angle);
            for (uint32_t i = 0; i < 4; ++i) {
                // Bit 0 of the corner number picks the side in x, bit 1 the side in y.
                const float x = (i & 1) ? 1.0f : -1.0f;
                const float y = (i & 2) ? 1.0f : -1.0f;
                // The texture is split into three equal vertical strips, one for each group; the
                // second group spans u from 1/3 to 2/3.
                const float u = (float(g) + ((i & 1) ? 1.0f : 0.0f)) / 3.0f;
                v[g * 4 + i] = {size.x * 0.5f + scale * (x * c - y * s),
                                size.y * 0.5f + scale * (x * s + y * c),
                                0.0f,
                                0xffffffffu,
                                u,
                                (i & 2) ? 0.0f : 1.0f};
            }
        }
        GrDynasetUnlockVertices(m_dynaset, Vec3{0, 0, 0}, Vec3{size.x, size.y, 0});
        // The same value goes into all four channels, so colour fades together with alpha: 0.5
        // becomes 127, or 0x7F7F7F7F.
        const uint32_t a = uint32_t(GmSkCaptureAlpha(m_elapsed) * 255.0f);
        GrModelSetColor(m_model, (a << 24) | (a << 16) | (a << 8) | a);
    }
    // Adds the seconds passed in, with null counting as no time. Once the run is over the effect
    // destroys its own frame and returns at once, so Place does not run after that.
    void OnPrepare(void* data) override {
        m_elapsed += data ? *static_cast<const float*>(data) : 0.0f;
        if (m_elapsed > GM_SK_CAPTURE_SECONDS) {
            FrameDestroy(m_frameId);
            return;
        }
        Place();
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (p.layers & 0x2)
            FrameContentAddModels(m_frameId, 1, &m_model, 1, false);
    }
};

}  // namespace

uint32_t GmCtlBadgeListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case 86:
            UiCtlInstanceGet<CBadgeList>(hdr)->m_mask = uint32_t(reinterpret_cast<uintptr_t>(data)) & 0x7;
            UiCtlInstanceGet<CBadgeList>(hdr)->Rebuild();
            return 0;
        case 87:
            UiCtlInstanceGet<CBadgeList>(hdr)->m_value = uint32_t(reinterpret_cast<uintptr_t>(data));
            UiCtlInstanceGet<CBadgeList>(hdr)->Rebuild();
            return 0;
        case 88:
            UiCtlInstanceGet<CBadgeList>(hdr)->SetTip(*static_cast<const GmCtlBadgeTip*>(data));
            return 0;
        case 89:
            // Any non-null pointer turns compact on. The same children stay and only move, so
            // Layout is enough here.
            UiCtlInstanceGet<CBadgeList>(hdr)->m_compact = data != nullptr;
            UiCtlInstanceGet<CBadgeList>(hdr)->Layout();
            return 0;
    }
    return UiCtlInstance<CBadgeList>(hdr, data, out);
}

uint32_t GmCtlSelectionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case 86:
            UiCtlInstanceGet<CSelection>(hdr)->Set(0x1, data != nullptr);
            return 0;
        case 87:
            UiCtlInstanceGet<CSelection>(hdr)->Set(0x2, data != nullptr);
            return 0;
    }
    return UiCtlInstance<CSelection>(hdr, data, out);
}

uint32_t GmCtlSkCaptureProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CSkCapture>(hdr, data, out);
}

// Builds on the edit control by naming it as the base proc at class creation. A notification that
// releases the focus still goes on to the default handler, so normal processing is kept.
uint32_t GmCtlFocusEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlEditProc;
            return 0;
        case FRAME_MSG_NOTIFY_SELF: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The dispatchable flag is stripped so that only the class's own bits decide.
            if (GmCtlFocusEditReleases(notify->notifyId, hdr.flags & ~CLASS_FLAG_DISPATCHABLE))
                FrameSetFocus(0);
            break;
        }
    }
    return FrameDefProc(hdr, data, out);
}
