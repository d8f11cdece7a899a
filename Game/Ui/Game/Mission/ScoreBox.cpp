// The score boxes: up to six small boxes the server places, changes and removes one by one (a
// headline, an icon with a second text, a clock), arranged around their list's centre by the edge
// of the screen the list sits at.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Keeps a list of score boxes in step with the mission messages and lays them out around the
// list's centre. ScoreBoxListProc turns a set message into a new child or an update of the child
// with that index, and a removal message into its destruction. CScoreBox::Update then creates,
// changes or destroys the box's text, icon and clock children and asks for a new layout, so that
// OnMeasure and OnSize work from whichever children exist. CScoreBoxList derives its placement
// bits from its position on the screen, and ScoreBoxCell turns them and a box's index into a cell.
// The icon list and the highlight procedure are shared by the boxes.
constexpr float BOX_WIDTH = 150.0f;
constexpr float BOX_HEIGHT = 100.0f;
constexpr float ICON_SIZE = 52.0f;
// Half a second, so a clock's text trails a change of the whole second by about one period at
// most.
constexpr float BOX_CLOCK_PERIOD = 0.5f;
constexpr uint32_t BOX_FLAG_SECOND_STYLE = 0x1;
constexpr uint32_t BOX_FLAG_CLOCK = 0x2;
constexpr uint32_t BOX_FLAG_TIP = 0x4;

// Made by the first box that needs an icon and closed when the box class is unregistered.
HFrameImageList s_scoreBoxIcons;
FrameProc s_scoreHighlightProc;

// Null and a zero-length text count alike, so either one removes the text's child in Update and
// SetSecondText.
bool BoxTextEmpty(const char16_t* text) {
    return !text || !*text;
}

HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, int32_t textStyle) {
    const HFrame text = FrameCreate(parent, style, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, textStyle);
    FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    return text;
}

class CScoreBox : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        // A box made without a record stays blank until an update message reaches ScoreBoxProc.
        if (!createParam)
            return;
        const auto* set = static_cast<const MissionScoreTimerSet*>(createParam);
        if (!set->values)
            AssertFailed("create.data", __FILE__, __LINE__);
        m_boxId = set->index;
        // No highlight on creation: a box that has just appeared has no earlier text to differ
        // from.
        Update(*set->values, false);
    }
    void OnDestroy() override { FrameKillTimer(m_frameId, 0); }
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer || timer->timerId != 0)
            return;
        // Whole seconds, rounded down: 61999 ms gives 61. The text is rewritten only when this
        // number changes, so about every second tick leaves the child alone.
        const uint32_t seconds = MissionCliGetScoreTime(m_boxId) / 1000;
        if (seconds != m_seconds) {
            m_seconds = seconds;
            if (const HFrame clock = Child(SCORE_BOX_CHILD_CLOCK))
                CtlTextSetCodedText(clock, ConstTimeFormatClockSecs(seconds));
        }
        // Each handled tick sets the timer again; without this line the clock would rely on the
        // next Update to go on.
        FrameSetTimer(m_frameId, 0, BOX_CLOCK_PERIOD);
    }
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Update(const MissionScoreTimerValues& v, bool highlight);
    void SetSecondText(const MissionScoreTimerValues& v, bool highlight);
    void SetIcon(uint32_t icon, uint32_t colorId);
    // The text that shares a row with the icon: the second text when there is one, otherwise the
    // clock. OnSize and OnMeasure both ask here, so they agree on which one takes up room.
    HFrame RowText() const {
        const HFrame text = Child(SCORE_BOX_CHILD_TEXT_2);
        return text ? text : Child(SCORE_BOX_CHILD_CLOCK);
    }

    // Index of the tip subclass, 0 while there is none. It also selects how OnSize centres the row
    // with an icon.
    uint32_t m_tipIndex;
    uint32_t m_boxId;
    // The seconds the clock text shows now, kept so that OnTimer can tell whether it must change.
    uint32_t m_seconds;
};

// Brings the children in line with the values: each part is made when first needed, reused while
// it stays, and destroyed when its flag, text or icon is gone. m_boxId must be set before the
// call, because the clock's time is looked up by it.
void CScoreBox::Update(const MissionScoreTimerValues& v, bool highlight) {
    const bool tip = (v.flags & BOX_FLAG_TIP) != 0;
    // The tip is added or removed only when the flag differs from the present state, so repeated
    // updates do not stack subclasses.
    if (tip && !m_tipIndex) {
        m_tipIndex = FrameSubclass(m_frameId, UiCtlTipProc, 0);
        FrameRelayout(m_frameId);
    } else if (!tip && m_tipIndex) {
        FrameUnsubclass(m_frameId, m_tipIndex);
        m_tipIndex = 0;
        FrameRelayout(m_frameId);
    }
    // Stopped before the flag is looked at: a box that loses its clock stops ticking, and one that
    // keeps it starts a fresh period below.
    FrameKillTimer(m_frameId, 0);
    if (v.flags & BOX_FLAG_CLOCK) {
        HFrame clock = Child(SCORE_BOX_CHILD_CLOCK);
        if (!clock)
            clock = MakeText(m_frameId, 0x80300, SCORE_BOX_CHILD_CLOCK, 8);
        m_seconds = MissionCliGetScoreTime(m_boxId) / 1000;
        CtlTextSetCodedText(clock, ConstTimeFormatClockSecs(m_seconds));
        FrameSetTimer(m_frameId, 0, BOX_CLOCK_PERIOD);
    } else if (const HFrame clock = Child(SCORE_BOX_CHILD_CLOCK)) {
        FrameDestroy(clock);
    }
    SetSecondText(v, highlight);
    SetIcon(v.value3, v.value4);
    HFrame first = Child(SCORE_BOX_CHILD_TEXT_1);
    if (BoxTextEmpty(v.text1)) {
        if (first)
            FrameDestroy(first);
    } else {
        if (!first)
            first = MakeText(m_frameId, 0x4300, SCORE_BOX_CHILD_TEXT_1, 8);
        CtlTextSetCodedText(first, v.text1);
        FrameSendMsg(first, 90, reinterpret_cast<void*>(uintptr_t(v.value1)), nullptr);
    }
    FrameRelayout(m_frameId);
}

// Sets or removes the second text and, when highlight is set, puts a pulse on it if it differs
// from what the child held. A text that was absent before counts as changed.
void CScoreBox::SetSecondText(const MissionScoreTimerValues& v, bool highlight) {
    HFrame text = Child(SCORE_BOX_CHILD_TEXT_2);
    if (BoxTextEmpty(v.text2)) {
        if (text)
            FrameDestroy(text);
        return;
    }
    bool changed = true;
    if (text) {
        // The comparison has to come before the new text is set, since the child itself is the
        // only record of the earlier one.
        TArray<char16_t> current;
        CtlTextGetCodedText(text, &current);
        changed = !current.Count() || std::u16string_view(current.Ptr()) != std::u16string_view(v.text2);
    } else {
        text = MakeText(m_frameId, 0x20300, SCORE_BOX_CHILD_TEXT_2, 0);
    }
    CtlTextSetCodedText(text, v.text2);
    FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(v.value2)), nullptr);
    FrameSetTextStyle(text, (v.flags & BOX_FLAG_SECOND_STYLE) ? 10 : 0);
    if (!highlight || !changed || !s_scoreHighlightProc)
        return;
    // One pulse at a time: a quick second change replaces the running pulse instead of adding
    // another.
    if (const HFrame old = Child(SCORE_BOX_CHILD_HIGHLIGHT))
        FrameDestroy(old);
    // The pulse scales with the text: a font height of 14 gives 28. Its rectangle is set later, by
    // placeRow in OnSize.
    float size = 2 * FrameGetFontHeight(text);
    const HFrame pulse =
        FrameCreate(m_frameId, 0x100, SCORE_BOX_CHILD_HIGHLIGHT, s_scoreHighlightProc, &size, nullptr);
    FrameSetSiblingLayer(pulse, 1);
}

void CScoreBox::SetIcon(uint32_t icon, uint32_t colorId) {
    HFrame image = Child(SCORE_BOX_CHILD_ICON);
    // An icon number that is not drawable is how a box says it has no icon, so an earlier image is
    // removed.
    if (!ScoreBoxHasIcon(icon)) {
        if (image)
            FrameDestroy(image);
        return;
    }
    if (!s_scoreBoxIcons)
        s_scoreBoxIcons = FrameImageListCreateFromArt(2, 7, 18, {52, 52}, {512, 128},
                                                      UiCtlArt::CPath(SCORE_BOX_ICON_ART), SCORE_BOX_ICONS);
    Vec2 dims, pos;
    const HGrTexture texture =
        s_scoreBoxIcons ? FrameImageListGetImageTexture(s_scoreBoxIcons, icon, &dims, &pos) : nullptr;
    if (!texture) {
        LogMsg(LOG_ERROR, "Score box: icon %u has no picture", icon);
        return;
    }
    // Colour 0 names no team: the icon keeps its own colours.
    if (colorId) {
        const ConstColor* c = ConstColorGetInfo(colorId);
        GrTextureAdjustColor(texture, c->f0, c->f1, c->f2, c->f3, c->f4);
    }
    const uint32_t op = 7, flags = 18;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    if (!image)
        image = FrameCreate(m_frameId, 0x300, SCORE_BOX_CHILD_ICON, CtlImgProc, nullptr, nullptr);
    // The dims and pos from the image list go to the control unchanged; the size asked for is the
    // fixed 52 x 52 that the layout reserves.
    CtlImgSet set = {material, dims.x, dims.y, pos.x, pos.y, ICON_SIZE, ICON_SIZE};
    FrameSendMsg(image, 88, &set, nullptr);
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
    GrTextureClose(texture);
}

// Places the headline at the top, then the row text and the icon side by side below it. The
// margins shrink as parts are placed, so the order matters, and the heights must match what
// OnMeasure adds up.
void CScoreBox::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float width = size->width;
    Rect margins = {0, 0, width, size->height};
    if (const HFrame first = Child(SCORE_BOX_CHILD_TEXT_1)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(first, FRAME_MARGIN_TOP | FRAME_MARGIN_FILL_H | FRAME_MARGIN_CONSUME_V, &margins,
                            &params);
        // The same gap of 4 that OnMeasure adds under the headline.
        FrameMarginsInset(4, FRAME_MARGIN_TOP, &margins);
    }
    const HFrame row = RowText();
    const HFrame icon = Child(SCORE_BOX_CHILD_ICON);
    const HFrame pulse = Child(SCORE_BOX_CHILD_HIGHLIGHT);
    constexpr uint32_t EXACT = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    auto placeRow = [&](uint32_t flags, Vec2 s) {
        FrameMarginsParams params = {EXACT, s.x, s.y, 0, 0, 0, 0};
        // Works on a copy, so that placing the row leaves the margins whole for the icon's own
        // placement.
        Rect m = margins;
        FramePlaceInMargins(row, flags, &m, &params);
        // The pulse covers the second text only; when the row is the clock it is not moved.
        if (pulse && row == Child(SCORE_BOX_CHILD_TEXT_2))
            FrameSetRect(pulse, {params.x, params.y}, {params.placedWidth, params.placedHeight});
        return params;
    };
    if (!row) {
        if (icon) {
            FrameMarginsParams params = {EXACT, ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
            FramePlaceInMargins(icon, FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_V,
                                &margins, &params);
        }
        return;
    }
    if (!icon) {
        placeRow(FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER, FrameMeasure(row, {margins.x1 - margins.x0, 0}));
        return;
    }
    const Vec2 s = m_tipIndex ? FrameMeasure(row, {width - ICON_SIZE, 0}) : FrameMeasureUnbounded(row);
    // With a tip, text and icon are centred together: in a width of 150 a text 60 wide starts at
    // 45 - 26 = 19, the icon follows at 79 and ends at 131, leaving 19 on each side. Without a tip
    // the text alone is centred, at 45, and the icon follows it at 105.
    margins.x0 += (width - s.x) / 2 - (m_tipIndex ? 26.0f : 0.0f);
    const FrameMarginsParams placed = placeRow(FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT, s);
    FrameMarginsParams params = {EXACT, ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
    Rect after = margins;
    after.x0 = placed.x + placed.placedWidth;
    FramePlaceInMargins(icon, FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT, &after, &params);
    FrameMarginsInset(std::max(s.y, ICON_SIZE), FRAME_MARGIN_TOP, &margins);
}

// The height follows the children that exist; the width is taken as offered. A headline 20 high
// over a row of icon and 16 high text gives 20 + 4 + max(16, 52) = 76.
void CScoreBox::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    float height = 0;
    if (const HFrame first = Child(SCORE_BOX_CHILD_TEXT_1))
        height += FrameMeasure(first, {msg->width, 0}).y + 4;
    const HFrame row = RowText();
    const HFrame icon = Child(SCORE_BOX_CHILD_ICON);
    if (row && icon)
        height += std::max(FrameMeasure(row, {msg->width - ICON_SIZE, 0}).y, ICON_SIZE);
    else if (icon)
        height += ICON_SIZE;
    else if (row)
        height += FrameMeasure(row, {msg->width, 0}).y;
    *msg->result = {msg->width, height};
}

class CScoreBoxList : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        FrameRegisterMsg(m_frameId, UI_MSG_SCORE_TIMER_SET);
        FrameRegisterMsg(m_frameId, UI_MSG_SCORE_TIMER_REMOVED);
    }
    // Works out the placement from the list's centre and shape. Heights grow upwards here, so a
    // centre below half the screen's height is the lower edge. A centre exactly in the middle sets
    // neither bit, and a square list counts as horizontal. Only a changed placement costs a new
    // layout.
    void OnMove(void*) override {
        const Rect r = FrameGetFrameRect(m_frameId);
        const Vec2 screen = FrameGetScreenRect();
        const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        const uint32_t placement = (cx > screen.x / 2 ? SCORE_LIST_RIGHT : 0) |
                                   (cy < screen.y / 2 ? SCORE_LIST_LOWER : 0) |
                                   ((r.x1 - r.x0) < (r.y1 - r.y0) ? SCORE_LIST_VERTICAL : 0);
        if (placement != m_placement) {
            m_placement = placement;
            FrameRelayout(m_frameId);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        for (HFrame child = FrameGetRelative(m_frameId, 1, 0); child;
             child = FrameGetRelative(m_frameId, 5, child)) {
            const uint32_t box = FrameGetChildCode(child);
            if (box >= SCORE_BOXES) {
                // Only six places exist; a further box waits unseen.
                FrameSetRect(child, {0, 0}, {0, 0});
                continue;
            }
            const Vec2 cell = ScoreBoxCell(m_placement, size->width, size->height, box);
            const float h = FrameMeasure(child, {BOX_WIDTH, BOX_HEIGHT}).y;
            // Boxes hang from the top of their cell: one measured 76 high starts 24 above the
            // cell's lower edge, so boxes of different heights in a row line up at the top.
            FrameSetRect(child, {cell.x, cell.y + BOX_HEIGHT - h}, {BOX_WIDTH, h});
        }
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = ScoreBoxListMeasure(msg->width, msg->height);
    }

    uint32_t m_placement;
};

}  // namespace

// Accepts 14 of the 18 icons; 14 itself is valid although its neighbours 13 and 15 are not.
bool ScoreBoxHasIcon(uint32_t icon) {
    return icon < SCORE_BOX_ICONS && icon != 11 && icon != 12 && icon != 13 && icon != 15;
}

// Room for three cells by two with gaps of 8: 3 x 150 + 16 by 2 x 100 + 8 when lying, 2 x 150 + 8
// by 3 x 100 + 16 when standing. The shape chosen here is what OnMove later reads back as the
// vertical bit.
Vec2 ScoreBoxListMeasure(float availableWidth, float availableHeight) {
    return availableWidth >= availableHeight ? Vec2{466, 208} : Vec2{308, 316};
}

// Computes along a main axis, the list's longer way, and a cross axis, then swaps them for a
// vertical list. The first row lies against the screen edge and the second is one cell and a gap
// of 8 further in. For 466 x 208 and placement 0, c is 108 and m is 233: boxes 1, 0 and 2 start at
// 0, 158 and 316 in the first row, and box 3 at 158 with cross 108 - 100 - 8 = 0.
Vec2 ScoreBoxCell(uint32_t placement, float width, float height, uint32_t box) {
    const bool vertical = (placement & SCORE_LIST_VERTICAL) != 0;
    const float L = vertical ? height : width;
    const float e = vertical ? BOX_HEIGHT : BOX_WIDTH;
    float c, d1, d2;
    if (vertical) {
        const bool right = placement & SCORE_LIST_RIGHT;
        c = right ? width - BOX_WIDTH : 0;
        d1 = right ? -BOX_WIDTH : BOX_WIDTH;
        d2 = right ? -8.0f : 8.0f;
    } else {
        const bool lower = placement & SCORE_LIST_LOWER;
        c = lower ? 0 : height - BOX_HEIGHT;
        d1 = lower ? BOX_HEIGHT : -BOX_HEIGHT;
        d2 = lower ? 8.0f : -8.0f;
    }
    const float m = L / 2;
    float main = 0, cross = c;
    switch (box) {
        case 0:
            main = m - 0.5f * e;
            break;
        case 1:
            main = m - (1.5f * e + 8);
            break;
        case 2:
            main = m + 0.5f * e + 8;
            break;
        case 3:
            main = m - e / 2;
            cross = c + d1 + d2;
            break;
        // Boxes 4 and 5 form a pair about the centre of the first row, 8 apart: at 79 and 237 in a
        // list 466 wide.
        case 4:
            main = m - (e + 4);
            break;
        case 5:
            main = m + 4;
            break;
        default:
            break;
    }
    return vertical ? Vec2{cross, main} : Vec2{main, cross};
}

// The procedure is read at each change, so a new one applies from the next pulse on and null turns
// pulses off.
void ScoreSetHighlightProc(FrameProc proc) {
    s_scoreHighlightProc = proc;
}

FrameProc ScoreGetHighlightProc() {
    return s_scoreHighlightProc;
}

uint32_t ScoreBoxProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_scoreBoxIcons)
                FrameImageListClose(s_scoreBoxIcons);
            // Cleared so that SetIcon builds the list anew if the class is used again.
            s_scoreBoxIcons = nullptr;
            return 0;
        case FRAME_MSG_EX:
            // An update needs a living instance and a record; otherwise the message is swallowed
            // without effect.
            if (hdr.param && *hdr.param && data) {
                const auto* set = static_cast<const MissionScoreTimerSet*>(data);
                if (set->values) {
                    auto* self = UiCtlInstanceGet<CScoreBox>(hdr);
                    self->m_boxId = set->index;
                    self->Update(*set->values, true);
                }
            }
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CScoreBox>(hdr, data, out);
}

// Handles the two score messages itself, once the instance exists, and leaves the rest to
// CScoreBoxList. The box index doubles as the child code, which is what makes a repeated set an
// update and not a second box.
uint32_t ScoreBoxListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        switch (hdr.msgId) {
            case UI_MSG_SCORE_TIMER_SET: {
                const auto* set = static_cast<const MissionScoreTimerSet*>(data);
                if (!set || !set->values)
                    return 0;
                if (const HFrame box = FrameGetChild(hdr.frameId, set->index))
                    FrameSendMsg(box, FRAME_MSG_EX, data, nullptr);
                else
                    FrameCreate(hdr.frameId, 0x100, set->index, ScoreBoxProc, data, nullptr);
                // Needed for updates too, since a box's height, and with it its place in the cell,
                // may have changed.
                FrameRelayout(hdr.frameId);
                return 0;
            }
            // An index without a box is ignored. The other boxes keep their cells, because a cell
            // depends only on the box's own index.
            case UI_MSG_SCORE_TIMER_REMOVED:
                if (data)
                    if (const HFrame box = FrameGetChild(hdr.frameId, *static_cast<const uint32_t*>(data)))
                        FrameDestroy(box);
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CScoreBoxList>(hdr, data, out);
}
