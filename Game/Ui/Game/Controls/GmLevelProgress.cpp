// The experience bar and its attribute-points button.
#include "Game/Ui/Game/Controls/GmLevelProgress.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Draws experience progress as a bar and keeps a button beside it while a preference flag is set.
// Stat messages refresh the bar from the character client, and a level message also sets the flag.
// The button is never made or removed at the point where the flag is written: the change comes
// back as a preference message, which creates or destroys it. Moves and sizes store where the bar
// stands, and PlaceButton turns that into a rectangle through the geometry functions at the end,
// which touch no frames.
constexpr uint32_t STAT_EXPERIENCE = 0;
constexpr uint32_t STAT_LEVEL = 9;
constexpr TextId TEXT_LEVEL_LABEL = 821;
constexpr TextId TEXT_POINTS_BUTTON = 822;
constexpr uint32_t LEVEL_BAR_SKIN = 4;

// Sets the waiting flag; the preferences tell every window that shows it of a change, the bar's
// own button included.
void LevelSetPointsWaiting(bool waiting) {
    PrefSetFlag(GM_LEVEL_PROGRESS_PREF_POINTS_WAITING, waiting);
}

// The fields have no initialisers, so OnCreate must set them before anything that can reach
// PlaceButton.
class CLevelProgress : public CCtlInstance {
public:
    void OnCreate(void*) override;
    void OnMove(void* data) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Refresh(bool label);
    void ShowButton(bool shown);
    void OnChildNotify(const FrameNotifyData& notify);
    void PlaceButton();

    // Zero until the first OnSize, which PlaceButton reads as not laid out yet.
    float m_width;
    float m_height;
    // Where the bar stood at the last move; these decide the button's side and alignment.
    bool m_vertical;
    bool m_lowerHalf;
    bool m_rightHalf;
};

void CLevelProgress::OnCreate(void*) {
    m_vertical = m_lowerHalf = m_rightHalf = false;
    m_width = m_height = 0;
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
    const HFrame bar =
        FrameCreate(m_frameId, 0x10080, GM_LEVEL_PROGRESS_CHILD_BAR, UiCtlProgressStatProc, nullptr, nullptr);
    FrameSetMouseFlags(bar, 0x11, 0);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(LEVEL_BAR_SKIN)),
                 nullptr);
    // Messages report changes of the flag, so a flag already set when the bar is created has to be
    // read here.
    if (PrefGetFlag(GM_LEVEL_PROGRESS_PREF_POINTS_WAITING))
        ShowButton(true);
    Refresh(true);
    for (uint32_t msg : {UI_MSG_ATTRIB_POINTS, UI_MSG_STAT_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
        FrameRegisterMsg(m_frameId, msg);
}

// Sends the bar its range with message 90, its value with 88 and, if asked, its label with 92. The
// label holds the level alone, so a plain experience change leaves it out.
void CLevelProgress::Refresh(bool label) {
    const HFrame bar = Child(GM_LEVEL_PROGRESS_CHILD_BAR);
    const uint32_t xp = CharCliStatGet(STAT_EXPERIENCE);
    uint32_t low = 0, high = 0, range = 1, value = 1;
    CharCliExperienceGetSkillBounds(xp, &low, &high);
    GmLevelProgressFigures(xp, low, high, &range, &value);
    FrameSendMsg(bar, 90, reinterpret_cast<void*>(uintptr_t(range)), nullptr);
    FrameSendMsg(bar, 88, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    if (label) {
        TArray<char16_t> text;
        TextEncodeToBuffer(&text, TEXT_LEVEL_LABEL, TEXT_PARAM_NUM1, CharCliStatGet(STAT_LEVEL),
                           TEXT_PARAM_END);
        FrameSendMsg(bar, 92, text.Ptr(), nullptr);
    }
}

// Repeated calls with the same state do nothing, so a flag set twice does not make a second
// button.
void CLevelProgress::ShowButton(bool shown) {
    const HFrame button = Child(GM_LEVEL_PROGRESS_CHILD_BUTTON);
    if (shown && !button) {
        const HFrame made = FrameCreate(m_frameId, 0x40120, GM_LEVEL_PROGRESS_CHILD_BUTTON,
                                        UiCtlFramedBtnProc, nullptr, nullptr);
        TArray<char16_t> label;
        CtlBtnSetCodedText(made, TextEncodeIdToBuffer(&label, TEXT_POINTS_BUTTON));
        // Comes after the label is set, because PlaceButton measures the button. During OnCreate
        // it returns at once, and the first OnSize places the button.
        PlaceButton();
    } else if (!shown && button) {
        FrameDestroy(button);
    }
}

void CLevelProgress::OnChildNotify(const FrameNotifyData& notify) {
    if (notify.childCode == GM_LEVEL_PROGRESS_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        // The parent is told first, then the flag is cleared; the button goes when the preference
        // message arrives.
        FrameNotify(m_frameId, GM_LEVEL_PROGRESS_NOTIFY_ATTRIBUTES, nullptr, nullptr);
        LevelSetPointsWaiting(false);
        return;
    }
    // Pressing button 0 on the bar targets the player's own agent, and with the call key down also
    // performs an action on it. Without a valid controlled agent nothing happens.
    if (notify.childCode == GM_LEVEL_PROGRESS_CHILD_BAR && notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN &&
        notify.data && static_cast<const FrameMouseMsg*>(notify.data)->button == 0) {
        const AgentId self = CharCliAgentGetControlled();
        if (!self || !AgentIsValid(self))
            return;
        AvSetTarget(self);
        if (GmAgentStatusGetSource().callKeyDown())
            CharCliAgentAction(2, self);
    }
}

void CLevelProgress::OnMove(void* data) {
    const auto* move = static_cast<const FrameMoveMsg*>(data);
    // A square bar counts as horizontal, as it does in GmLevelProgressMeasure.
    const bool vertical = move->height > move->width;
    // Compares centres, with y growing upward: in a parent 600 high, a bar at y 20 and 10 high has
    // its centre at 25, below 300, so it is in the lower half.
    const bool lowerHalf = move->parentHeight / 2 > move->y + move->height / 2;
    const bool rightHalf = move->parentWidth / 2 < move->x + move->width / 2;
    // The button's rectangle is relative to this frame, so a move within the same halves needs no
    // new placing.
    if (vertical == m_vertical && lowerHalf == m_lowerHalf && rightHalf == m_rightHalf)
        return;
    m_vertical = vertical;
    m_lowerHalf = lowerHalf;
    m_rightHalf = rightHalf;
    PlaceButton();
}

void CLevelProgress::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    m_width = size->width;
    m_height = size->height;
    // Without a form to place it, the bar covers the frame.
    FrameSetRect(Child(GM_LEVEL_PROGRESS_CHILD_BAR), Vec2{0, 0}, Vec2{size->width, size->height});
    PlaceButton();
}

// The side the button takes follows where the bar stands, which the move learns after the size.
void CLevelProgress::PlaceButton() {
    const HFrame button = Child(GM_LEVEL_PROGRESS_CHILD_BUTTON);
    if (!button || m_width <= 0 || m_height <= 0)
        return;
    const Vec2 natural = FrameMeasureUnbounded(button);
    const GmLevelProgressSide side = {m_vertical, m_lowerHalf, m_rightHalf,
                                      FrameTestStyles(m_frameId, GM_LEVEL_PROGRESS_STYLE_MOBILE) != 0};
    const Rect r = GmLevelProgressButtonRect(side, m_width, m_height, natural.x, natural.y);
    FrameSetRect(button, Vec2{r.x0, r.y0}, Vec2{r.x1 - r.x0, r.y1 - r.y0});
}

void CLevelProgress::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    *msg->result = GmLevelProgressMeasure(msg->width, msg->height);
}

}  // namespace

// Both bounds are inclusive. With xp 2500 in a step from 2000 to 4000 the range is 2000 and the
// value 500; at xp 4000 the bar is full.
void GmLevelProgressFigures(uint32_t xp, uint32_t low, uint32_t high, uint32_t* range, uint32_t* value) {
    if (low <= xp && xp <= high) {
        *range = high - low;
        *value = xp - low;
    } else {
        *range = *value = 1;
    }
}

// Takes the whole longer side and limits the shorter one to 8% of it, but never under 4, even if
// less is available. 500 by 100 gives 500 by 40; 30 by 10 gives 30 by 4, as 8% is just 2.4.
Vec2 GmLevelProgressMeasure(float width, float height) {
    if (height <= width)
        return {width, std::max(4.0f, std::min(height, 0.08f * width))};
    return {std::max(4.0f, std::min(width, 0.08f * height)), height};
}

Rect GmLevelProgressButtonRect(const GmLevelProgressSide& side, float w, float h, float bw, float bh) {
    float x, y, width;
    if (!side.vertical) {
        // At least as wide as the bar, and wider if the label needs it.
        width = std::max(w, bw);
        if (side.mobile) {
            x = (w - width) / 2;
            y = (h - bh) / 2;
        } else {
            // In the right half the right edges line up, so extra width grows leftward: a bar of
            // 100 and a button of 140 give x = -40. In the left half both start at 0.
            x = side.rightHalf ? w - width : 0;
            // Keeps a gap of 1 on the side facing the parent's middle. With h 10 and bh 20 the
            // button spans 11 to 31 for a bar in the lower half and -21 to -1 otherwise.
            y = side.lowerHalf ? h + 1 : -1 - bh;
        }
    } else {
        width = bw;
        x = (w - bw) / 2;
        // A vertical bar keeps the button's natural width, centred, so rightHalf plays no part
        // here.
        y = side.mobile ? (h - bh) / 2 : side.lowerHalf ? h + 1 : -1 - bh;
    }
    return {x, y, x + width, y + bh};
}

uint32_t GmLevelProgressProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Until the instance exists there is nothing to refresh, so creation and such early messages
    // go straight to the instance template.
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CLevelProgress>(hdr);
        // Valid for messages whose data points at words. The stat message carries the stat number
        // in the data word itself, so words must not be read there.
        const auto* words = static_cast<const uint32_t*>(data);
        switch (hdr.msgId) {
            case UI_MSG_STAT_CHANGED: {
                const auto stat = uint32_t(uintptr_t(data));
                if (stat == STAT_EXPERIENCE) {
                    self->Refresh(false);
                } else if (stat == STAT_LEVEL) {
                    self->Refresh(true);
                    // Sets the flag and leaves making the button to the preference message below.
                    LevelSetPointsWaiting(true);
                }
                return 0;
            }
            case UI_MSG_PREF_FLAG_CHANGED:
                if (words && words[0] == GM_LEVEL_PROGRESS_PREF_POINTS_WAITING)
                    self->ShowButton(words[1] != 0);
                return 0;
            case UI_MSG_ATTRIB_POINTS:
                // With no points left the flag is cleared; other counts leave it as it is.
                if (words && words[1] == 0)
                    LevelSetPointsWaiting(false);
                return 0;
            case FRAME_MSG_NOTIFY:
                if (data)
                    self->OnChildNotify(*static_cast<const FrameNotifyData*>(data));
                // Goes on to the instance template after the local handling, unlike the cases that
                // return 0.
                break;
            default:
                break;
        }
    }
    return UiCtlInstance<CLevelProgress>(hdr, data, out);
}
