// The tabbed twin of the dialog frame: its title band is cut into five tabs showing the window's
// tabs from its current one on, and a click on a tab (a caption drag too short to move the
// window) tells the window which tab was chosen. Everything else is the dialog frame's.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Download/DlFeature.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDlgInt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiMsg.h"

namespace UiCtlDlgTabbedDetail {

// A tabbed dialog frame keeps a growing list of tabs and an index of the current one, and draws
// and labels five slots from that index on, wrapping round the list. UiCtlDlgTabbedProc handles
// the non-client and tab messages first; cases that return end there, while those that break go on
// to the general instance dispatch. The hit test turns a caption point into a tab part, NcElements
// remembers the tracked part, and PlacementEnd turns it into a message to the window. Choosing a
// tab does not move the current index: only AddTab with non-zero flags does.
constexpr uint32_t TAB_GROWTH = 16;
constexpr uint32_t FIRST_TAB_ART = 387436;
constexpr uint32_t OTHER_TAB_ART = 387438;
// SetLabels sends an encoded text id with the first of these and literal text with the second,
// which it uses to blank a slot.
constexpr uint32_t TEXT_MSG_SET_CODED = 92;
constexpr uint32_t TEXT_MSG_SET_PLAIN = 93;

// One button strip shared by all instances: loaded at class registration, closed at unregistration
// and handed to each frame drawing.
HFrameImageList s_imgList;

// Fixed at create: unlike the dialog frame, a title bar that 0x8 or 0x10 brought also brings the
// large layout while "MobileHUD" is on.
uint32_t TabbedStyle(uint32_t style) {
    style &= ~CLASS_FLAG_DISPATCHABLE;
    if (style & (UI_CTL_DLG_STYLE_RESIZE_WIDTH | UI_CTL_DLG_STYLE_RESIZE_HEIGHT))
        style |= UI_CTL_DLG_STYLE_TITLE;
    // This test must follow the one above, so that a title bar implied by a resize style counts
    // here too.
    if ((style & UI_CTL_DLG_STYLE_TITLE) && FeatureIsEnabled(FEATURE_MOBILE_HUD))
        style |= UI_CTL_DLG_STYLE_LARGE;
    return style;
}

// Both ends belong to the range, and PlacementEnd relies on the parts being consecutive: part
// minus FRAME_NC_CLICK_FIRST is the slot from the left, starting at 0.
bool IsTabPart(uint32_t part) {
    return part >= FRAME_NC_CLICK_FIRST && part <= FRAME_NC_CLICK_LAST;
}

class CTabbed : public CCtlInstance {
public:
    void OnPostCreate(void*, uint32_t classFlags) override {
        m_style = TabbedStyle(classFlags);
        m_first = -1;
        // The slot number is also the child id, by which SetLabels and PlaceLabels find the label
        // again.
        for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i) {
            const HFrame label = FrameCreate(m_frameId, 0x42300, i, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(label, Large() ? 8 : 7);
            FrameSendMsg(label, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        }
        UiCtlDlgUpdateCloseKeys(m_frameId, m_style);
        FrameRegisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_MODE);
        if (Large())
            m_backdrop = UiCtlDlgDetail::CreateBackdrop(m_frameId);
    }
    void OnDestroy() override {
        if (m_backdrop) {
            const HFrame backdrop = m_backdrop;
            // The member is cleared before the destroy call, so nothing run by that call finds a
            // handle to a frame already going away.
            m_backdrop = 0;
            FrameDestroy(backdrop);
        }
        MemFree(m_tabs);
        m_tabs = nullptr;
        m_count = m_capacity = 0;
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        // Labels are refilled on every content pass, so code that changes the list or the current
        // tab need only invalidate the content.
        SetLabels();
        UiCtlDlgDrawFrame(m_frameId, m_style, m_tint, p, s_imgList);
        if (m_style & UI_CTL_DLG_STYLE_TITLE)
            DrawTabs(p);
    }
    void OnGetClientRect(void* data) override {
        UiCtlDlgClientInsets(m_style, static_cast<FrameInsets*>(data));
    }
    void OnKey(void* data) override {
        const auto* key = static_cast<const FrameKeyMsg*>(data);
        if (key && (key->key == UI_CTL_DLG_KEY_ESCAPE || key->key == UI_CTL_DLG_KEY_CLOSE_ACTION))
            FrameClose(m_frameId);
    }
    // Forgets the pressed tab, so a placement end that follows without new tracking reports no
    // choice.
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (mouse && mouse->button == 0 && IsTabPart(m_tracked))
            m_tracked = 0;
    }
    void OnMove(void*) override {
        // A dialog without the maximise style must not stay maximised, so the toggled flag is
        // taken out of its placement and the rest is put back as read.
        if (!(m_style & UI_CTL_DLG_STYLE_MAXIMIZE) && UiCtlDlgIsMaximized(m_frameId)) {
            FramePlacement placement = {};
            FrameGetPosition(m_frameId, &placement);
            placement.flags &= ~FRAME_PLACEMENT_TOGGLED;
            FrameSetPosition(m_frameId, &placement);
        }
        UiCtlDlgUpdateCloseKeys(m_frameId, m_style);
    }
    void OnSize(void* data) override {
        if (Large())
            UiCtlDlgPlaceLarge(m_frameId);
        PlaceLabels(*static_cast<const FrameSizeMsg*>(data));
    }

    // Messages the procedure routes here before the dispatch.
    uint32_t HitTest(const FrameHitTestMsg& m) {
        if (!UiCtlDlgHitTest(m_style, m, m.element))
            return 0;
        if (*m.element != FRAME_NC_CAPTION)
            return 0;
        // Narrow dialogs have no tab width, and points right of the fifth tab belong to no tab:
        // both stay the caption.
        const float L = TabWidth(m.width);
        if (L > 0) {
            // The quotient is cut to a whole slot: with L at 100, x = 86 gives 0 and x = 87 gives
            // 1. The sum stays a float so that a point far to the left falls below the range
            // instead of wrapping to a huge unsigned part.
            const float part = float(FRAME_NC_CLICK_FIRST) + float(int32_t((m.x + 13) / L));
            if (part >= float(FRAME_NC_CLICK_FIRST) && part <= float(FRAME_NC_CLICK_LAST))
                *m.element = uint32_t(part);
        }
        return 0;
    }
    // Keeps the tracked part because the end of a move carries no part of its own to PlacementEnd.
    void NcElements(const FrameNcElementsMsg& msg) {
        m_tracked = msg.track;
        if (msg.changed & ((1u << FRAME_NC_CLOSE) | (1u << FRAME_NC_TOGGLE)))
            FrameInvalidateLayers(m_frameId, 0x24);
    }
    void PlacementEnd() {
        if (!(m_style & UI_CTL_DLG_STYLE_NO_PLACEMENT_NOTICE)) {
            HFrame frame = m_frameId;
            FrameBroadcastMsg(UI_MSG_DIALOG_PLACED, &frame, nullptr);
        }
        if (!IsTabPart(m_tracked))
            return;
        // The slot counts from the current tab: with four tabs and m_first at 2, a click on the
        // third slot asks for position 4, which TabAt wraps to tab 0.
        const UiCtlDlgTab* tab = TabAt(m_first + int32_t(m_tracked - FRAME_NC_CLICK_FIRST));
        m_tracked = 0;
        if (tab) {
            // The handler may add tabs and so move the array, or destroy the window, so it gets a
            // copy, and the frame handle is kept in a local for the validity test. If the frame is
            // gone, no member may be touched afterwards.
            UiCtlDlgTab chosen = *tab;
            const HFrame frame = m_frameId;
            FrameSendMsg(frame, UI_CTL_DLG_TABBED_MSG_CHOSEN, &chosen, nullptr);
            if (!FrameIsValid(frame))
                return;
        }
        FrameInvalidateContent(m_frameId);
    }
    void Toggled() {
        HFrame frame = m_frameId;
        FrameBroadcastMsg(UI_MSG_DIALOG_PLACED, &frame, nullptr);
        UiCtlDlgUpdateCloseKeys(m_frameId, m_style);
    }
    void AddTab(const UiCtlDlgTab& tab) {
        // An owner that adds its tabs again (on every page switch) replaces them, so the list
        // holds each tab once however often it is rebuilt.
        for (uint32_t i = 0; i < m_count; ++i) {
            // Text id and both values identify a tab; flags do not. Zero flags leave the current
            // tab as it was.
            UiCtlDlgTab& known = m_tabs[i];
            if (known.textId == tab.textId && known.value0 == tab.value0 && known.value1 == tab.value1) {
                known.flags = tab.flags;
                if (tab.flags)
                    m_first = int32_t(i);
                FrameInvalidateContent(m_frameId);
                return;
            }
        }
        // Capacity goes 0, 16, 32, so the seventeenth tab causes the second allocation. Growth can
        // move the array, which makes pointers from TabAt stale.
        if (m_count == m_capacity) {
            m_capacity += TAB_GROWTH;
            m_tabs = static_cast<UiCtlDlgTab*>(
                MemRealloc(m_tabs, m_capacity * sizeof(UiCtlDlgTab), 0, __FILE__, __LINE__));
        }
        m_tabs[m_count++] = tab;
        if (tab.flags)
            m_first = int32_t(m_count - 1);
        FrameInvalidateContent(m_frameId);
    }
    void SetColor(GrColor tint) {
        // An unchanged tint costs no redraw.
        if (tint == m_tint)
            return;
        m_tint = tint;
        FrameInvalidateContent(m_frameId);
    }
    // Only the preference about Escape matters here, as it affects which keys close the dialog.
    void PrefFlag(const void* data) {
        if (data && *static_cast<const uint32_t*>(data) == UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN)
            UiCtlDlgUpdateCloseKeys(m_frameId, m_style);
    }

    // The tab at a position: past the end wraps to the start, negative counts from the end.
    uint32_t TabCount() const { return m_count; }
    const UiCtlDlgTab* TabAt(int32_t position) const {
        if (!m_count)
            return nullptr;
        const int32_t n = int32_t(m_count);
        // The remainder of a negative number is negative in C++, hence the added n: with three
        // tabs, -1 becomes 2 and 4 becomes 1.
        const int32_t index = ((position % n) + n) % n;
        if (!(index < n))
            AssertFailed("numTabs > 0 && index < numTabs", __FILE__, __LINE__);
        return &m_tabs[index];
    }
    uint32_t Style() const { return m_style; }

private:
    bool Large() const { return m_style & UI_CTL_DLG_STYLE_LARGE; }
    // Leaves room for the close button and its hit margins, then splits the rest in five. If S
    // were 16 and E 2, a width of 500 would give (500 - 16 - 4 + 20) / 5 = 100. Very narrow
    // windows give zero or less, which callers must test before using it.
    float TabWidth(float width) const {
        const UiCtlDlgSizes s = UiCtlDlgSizesOf(m_style);
        return (width - s.S - 2 * s.E + 20) / 5;
    }
    void SetLabels() {
        TArray<char16_t> coded;
        for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i) {
            const HFrame label = FrameGetChild(m_frameId, i);
            if (!label)
                continue;
            // With fewer than five tabs the wrapping repeats them: two tabs from index 0 show as
            // 0, 1, 0, 1, 0. Without a current tab all slots are blank.
            const UiCtlDlgTab* tab = m_first >= 0 ? TabAt(m_first + int32_t(i)) : nullptr;
            if (tab)
                FrameSendMsg(label, TEXT_MSG_SET_CODED,
                             const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, tab->textId)), nullptr);
            else
                FrameSendMsg(label, TEXT_MSG_SET_PLAIN, const_cast<char16_t*>(u""), nullptr);
        }
    }
    void DrawTabs(const FrameContentParams& p) {
        const float L = TabWidth(p.width);
        if (!(L > 0))
            return;
        for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i) {
            // Slots 0 to 4 go to layers 6 down to 2, and a layer not asked for in this pass is
            // skipped.
            const uint32_t layer = 6 - i;
            if (!(p.layers & (1u << layer)))
                continue;
            GrRect r = TabRect(UiCtlDlgContentRect(p), L, i);
            // The first tabs lie on layers placed over the client.
            if (FRAME_LAYERS_CLIENT_RECT & (1u << layer))
                r = UiCtlDlgInClient(p, r);
            UiCtlArt::GridEx(m_frameId, r, {8, 16, 8, 16}, i ? OTHER_TAB_ART : FIRST_TAB_ART, 32, 32, 1,
                             layer);
        }
    }
    // Tab i in the frame's own coordinates: each later tab overlaps the one before by 20.
    GrRect TabRect(const GrRect& content, float L, uint32_t i) const {
        const UiCtlDlgSizes s = UiCtlDlgSizesOf(m_style);
        const GrRect R = UiCtlDlgArtRect(content);
        // With L at 100, slot 0 spans 4 to 104 from the art's left edge and slot 1 spans 84 to
        // 204, so later tabs are 20 wider than L.
        return {R.x0 + 4 + float(i) * L - (i ? 20.0f : 0.0f), R.y1 - s.T, R.x0 + 4 + float(i + 1) * L,
                R.y1 - 12};
    }
    // Each label over its tab, L wide, in the client's coordinates where children are placed.
    void PlaceLabels(const FrameSizeMsg&) {
        Vec2 size = {0, 0};
        // The tabs are laid out over the whole frame, so its full size is asked for here and the
        // size message is not used.
        FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
        const float L = TabWidth(size.x);
        if (!(L > 0))
            return;
        FrameInsets insets = {};
        UiCtlDlgClientInsets(m_style, &insets);
        for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i) {
            const GrRect tab = TabRect({0, 0, size.x, size.y}, L, i);
            // Measuring back from the right edge leaves out the 20 units of overlap, so labels sit
            // side by side. The left and bottom insets then shift them into client coordinates,
            // where y runs upwards.
            const float x0 = tab.x1 - L - insets.left;
            if (const HFrame label = FrameGetChild(m_frameId, i))
                FrameSetRect(label, {x0, tab.y0 - insets.bottom}, {L, tab.y1 - tab.y0});
        }
    }

    uint32_t m_style = 0;
    GrColor m_tint = 0;
    UiCtlDlgTab* m_tabs = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    // Index into m_tabs of the tab shown in the first slot, or -1 until a tab arrives with
    // non-zero flags.
    int32_t m_first = -1;
    // The non-client part last reported as tracked; 0 once a click or a placement end has used it
    // up.
    uint32_t m_tracked = 0;
    HFrame m_backdrop = 0;
};

}  // namespace UiCtlDlgTabbedDetail

uint32_t UiCtlDlgTabbedGetTabCount(HFrame frame) {
    // A null instance stays null through both casts, so such a frame counts as having no tabs.
    const auto* tabbed = dynamic_cast<const UiCtlDlgTabbedDetail::CTabbed*>(
        static_cast<CCtlInstance*>(FrameGetClassInstance(frame, UiCtlDlgTabbedProc)));
    return tabbed ? tabbed->TabCount() : 0;
}

uint32_t UiCtlDlgTabbedProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDlgTabbedDetail;
    // Class registration and unregistration concern the shared image list alone and return before
    // any instance is looked up.
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_imgList)
                AssertFailed("!s_imgList", __FILE__, __LINE__);
            s_imgList = UiCtlDlgDetail::ButtonImageList();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            HandleCloseSafe(reinterpret_cast<HandleRec*>(s_imgList));
            s_imgList = nullptr;
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            UiCtlInstanceGet<CTabbed>(hdr)->OnGetClientRect(data);
            return 0;
        case FRAME_MSG_HIT_TEST:
            return UiCtlInstanceGet<CTabbed>(hdr)->HitTest(*static_cast<FrameHitTestMsg*>(data));
        case FRAME_MSG_NC_ELEMENTS:
            UiCtlInstanceGet<CTabbed>(hdr)->NcElements(*static_cast<const FrameNcElementsMsg*>(data));
            break;
        case FRAME_MSG_NC_MOVE_END:
        case FRAME_MSG_NC_SIZE_END:
            UiCtlInstanceGet<CTabbed>(hdr)->PlacementEnd();
            return 0;
        case FRAME_MSG_NC_TOGGLE:
            UiCtlInstanceGet<CTabbed>(hdr)->Toggled();
            break;
        case FRAME_MSG_GAMEPAD_MODE:
            FrameInvalidateContent(hdr.frameId);
            break;
        case UI_MSG_PREF_FLAG_CHANGED:
            UiCtlInstanceGet<CTabbed>(hdr)->PrefFlag(data);
            break;
        case UI_CTL_DLG_TABBED_MSG_ADD_TAB:
            UiCtlInstanceGet<CTabbed>(hdr)->AddTab(*static_cast<const UiCtlDlgTab*>(data));
            return 0;
        case UI_CTL_DLG_MSG_SET_COLOR:
            UiCtlInstanceGet<CTabbed>(hdr)->SetColor(GrColor(uintptr_t(data)));
            break;
        default:
            break;
    }
    return UiCtlInstance<CTabbed>(hdr, data, out);
}
