// The mission status panel: up to three framed lines (the redirect or leader-wait line, the party
// wait line, the mission clock line), each with an optional text, clock and buttons, over the score
// boxes, which show only while neither of the first two lines does. Every line follows its own
// server message, so the panel copes with any mix of them.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr TextId TEXT_BUTTON_0 = 1210;
constexpr TextId TEXT_BUTTON_1 = 24;
constexpr TextId TEXT_BUTTON_2 = 63139;
constexpr TextId TEXT_LEADER_WAIT = 59834;
constexpr TextId TEXT_NO_NAME = 3;
constexpr uint32_t LINE_STYLE = 0x300;
constexpr uint32_t BUTTON_STYLE = 0x40300;
constexpr float CLOCK_PERIOD = 0.25f;
constexpr float FLASH_PERIOD = 0.5f;
constexpr float LINE_GAP = 10.0f;
constexpr float PAIR_GAP = 5.0f;
constexpr uint32_t TIP_TINT = 0x40FF0000u;
constexpr uint32_t MAP_TYPE_NO_LEAVE = 4;
// OnCreate registers the panel for these messages. A new UI_MSG case in GmMissionStatusProc needs
// its id added here too.
constexpr uint32_t UI_MSG_LINE_1_MSGS[] = {UI_MSG_MISSION_STATUS_QUERY, UI_MSG_PARTY_ENTERING,
                                           UI_MSG_PARTY_NOTICE_TEXT,    UI_MSG_PARTY_LOCK_REASON_CHANGED,
                                           UI_MSG_TOURNAMENT_NOTICE,    UI_MSG_CLOCK_STOPPED,
                                           UI_MSG_CLOCK_CHANGED,        UI_MSG_FRAME_QUEUE_SHOWN};

// Null data reads as 0, so an empty payload acts as "not entering", "no lock reason" or "window
// closed" in the callers below. The index counts 32-bit words and is not checked against a length.
uint32_t WordAt(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

bool Empty(const char16_t* text) {
    return !text || !*text;
}

// The plain look: a frame's insets without art.
uint32_t GmMissionStatusLinePlainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_GET_CLIENT_RECT && out) {
        *static_cast<FrameInsets*>(out) = {7, 9, 7, 9};
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// One framed line. It keeps no copy of its text, only the flags, the value and the clock state;
// the text, clock and buttons are child frames looked up by code whenever they are needed.
// SetContent fills it, and the timer then keeps the clock and the flashing button current.
class CMissionStatusLine : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        FrameRegisterMsg(m_frameId, UI_MSG_TOURNAMENT_WINDOW_CHANGED);
    }
    void OnDestroy() override { FrameKillTimer(m_frameId, 0); }
    void OnNotify(void* data) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;
    // The elapsed time comes from the timer message, so a late tick still takes the right amount
    // off a countdown.
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (timer && timer->timerId == 0)
            UpdateClock(false, timer->seconds);
    }

    void SetContent(const MissionStatusLineContent& msg);
    void SetLook(bool tip, bool tint);
    void RebuildButtons();
    void UpdateClock(bool force, float elapsed);
    // A non-zero word means the tournament window is open, which greys the button. Lines without
    // button 2 get the message as well, hence the check on the child.
    void EnableButton2(uint32_t word) {
        if (const HFrame button = FrameGetChild(m_frameId, MISSION_LINE_CHILD_BUTTON_2))
            FrameEnable(button, word == 0);
    }
    // The code becomes the child code, which comes back as childCode in OnNotify and lets Stack
    // find the button.
    HFrame MakeButton(uint32_t code, TextId text) {
        const HFrame button = FrameCreate(m_frameId, BUTTON_STYLE, code, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(button, TextEncodeId(text));
        return button;
    }
    // OnSize and OnMeasure share this walk, so both see the same children in the same order and
    // with the same width rules.
    template <class Place>
    void Stack(Place place);

    // What FrameSubclass returned for the current look, needed to take it off again. 0 means that
    // no look has been put on yet.
    uint32_t m_lookIndex;
    // Sent by address with the accept and join broadcasts. For a tournament notice it is the
    // tournament id; the other lines pass 0.
    uint32_t m_value;
    // Copied from the content, except that UpdateClock flips MISSION_LINE_FLASH as a countdown
    // runs. RebuildButtons works from this alone.
    uint32_t m_flags;
    uint32_t m_lookMode;  // 1: the tip look is on top
    uint32_t m_timerType;
    // The rounded seconds last written to the clock, so ticks within the same second leave the
    // text and the buttons alone.
    uint32_t m_shownSeconds;
    // Seconds left for a countdown or the mission clock, seconds passed for a count-up.
    double m_timeSec;
};

void CMissionStatusLine::SetLook(bool tip, bool tint) {
    const uint32_t mode = tip ? 1 : 0;
    if (!m_lookIndex || m_lookMode != mode) {
        // The old look has to come off before the other goes on, or both procs would stay on the
        // frame. The first call has nothing to remove.
        if (m_lookIndex) {
            FrameUnsubclass(m_frameId, m_lookIndex);
            FrameInvalidate(m_frameId);
        }
        m_lookIndex = FrameSubclass(m_frameId, tip ? UiCtlTipProc : GmMissionStatusLinePlainProc, 0);
        m_lookMode = mode;
    }
    // The colour message belongs to the tip look, so a tint without MISSION_LINE_TIP has no
    // effect.
    if (tip && tint)
        FrameSendMsg(m_frameId, UI_CTL_TIP_MSG_SET_COLOR, reinterpret_cast<void*>(uintptr_t(TIP_TINT)),
                     nullptr);
}

// The panel sends content to a newly made line, but a second call on the same line works too:
// children that are still wanted are reused and the rest destroyed. The flags must be stored
// before UpdateClock and RebuildButtons run, since both read them.
void CMissionStatusLine::SetContent(const MissionStatusLineContent& msg) {
    m_flags = msg.flags;
    m_value = msg.value;
    SetLook((msg.flags & MISSION_LINE_TIP) != 0, (msg.flags & MISSION_LINE_TINT) != 0);
    FrameInvalidate(m_frameId);
    // Stops the ticks of any earlier clock. UpdateClock sets the timer again if the new content
    // has a clock; a line without one stays idle.
    FrameKillTimer(m_frameId, 0);
    m_timerType = msg.timerType;
    if (msg.timerType != TIMER_TYPE_NONE) {
        // Only a countdown takes its start from the message. A count-up begins at 0, and the
        // mission clock's 0 is replaced at once by the UpdateClock call below.
        m_timeSec = msg.timerType == TIMER_TYPE_COUNTDOWN ? double(msg.clockSeconds) : 0.0;
        if (msg.timerType == TIMER_TYPE_COUNTDOWN && !(m_timeSec > 0))
            AssertFailed("m_timeSec > 0", __FILE__, __LINE__);
        if (!FrameGetChild(m_frameId, MISSION_LINE_CHILD_CLOCK)) {
            const HFrame clock =
                FrameCreate(m_frameId, 0x80300, MISSION_LINE_CHILD_CLOCK, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(clock, 8);
            FrameSendMsg(clock, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
        }
        // Forced, because a new clock frame has no text yet and m_shownSeconds could happen to
        // equal the new value. This call also starts the timer.
        UpdateClock(true, 0);
    } else if (const HFrame clock = FrameGetChild(m_frameId, MISSION_LINE_CHILD_CLOCK)) {
        FrameDestroy(clock);
    }
    HFrame text = FrameGetChild(m_frameId, MISSION_LINE_CHILD_TEXT);
    if (!Empty(msg.text)) {
        if (!text) {
            text = FrameCreate(m_frameId, 0x4300, MISSION_LINE_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(text, 8);
            FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
        }
        CtlTextSetCodedText(text, msg.text);
    } else if (text) {
        FrameDestroy(text);
    }
    // Comes last because it ends in a relayout, which then takes in the text and clock changes
    // made above.
    RebuildButtons();
}

// Destroys all three buttons and makes the wanted ones again from m_flags. UpdateClock also calls
// it when the flash state changes, so a button handle must not be kept across a clock update.
void CMissionStatusLine::RebuildButtons() {
    for (uint32_t code :
         {MISSION_LINE_CHILD_BUTTON_0, MISSION_LINE_CHILD_BUTTON_1, MISSION_LINE_CHILD_BUTTON_2})
        if (const HFrame button = FrameGetChild(m_frameId, code))
            FrameDestroy(button);
    if (m_flags & MISSION_LINE_BUTTON_2) {
        MakeButton(MISSION_LINE_CHILD_BUTTON_2, TEXT_BUTTON_2);
        // The tournament window answers while it is open.
        uint32_t open = 0;
        // If nobody answers, open stays 0 and the button is enabled. The query gives the state at
        // this moment; later changes arrive through UI_MSG_TOURNAMENT_WINDOW_CHANGED.
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_WINDOW_QUERY, nullptr, &open);
        EnableButton2(open);
    }
    if (m_flags & MISSION_LINE_BUTTON_0) {
        const HFrame button = MakeButton(MISSION_LINE_CHILD_BUTTON_0, TEXT_BUTTON_0);
        if (m_flags & MISSION_LINE_FLASH) {
            float period = FLASH_PERIOD;
            FrameSendMsg(button, 93, &period, nullptr);
        }
    }
    if (m_flags & MISSION_LINE_BUTTON_1)
        MakeButton(MISSION_LINE_CHILD_BUTTON_1, TEXT_BUTTON_1);
    FrameRelayout(m_frameId);
}

// Advances the time by the clock's type, then redraws only if the rounded seconds changed or force
// is set. At zero a countdown just stays there: the line does not remove itself but waits for the
// panel to do so.
void CMissionStatusLine::UpdateClock(bool force, float elapsed) {
    switch (m_timerType) {
        case TIMER_TYPE_COUNTDOWN:
            m_timeSec = std::max(m_timeSec - double(elapsed), 0.0);
            break;
        case TIMER_TYPE_COUNTUP:
            m_timeSec += double(elapsed);
            break;
        // Read afresh from the mission client on each tick instead of being counted here, so it
        // cannot drift. 61500 ms becomes 61.5 s.
        case TIMER_TYPE_MISSION_CLOCK: {
            uint32_t ms = 0;
            MissionCliGetClockRemaining(&ms);
            m_timeSec = double(ms) / 1000.0;
            break;
        }
        // Returning here skips the timer call at the end, so a line without a clock does not keep
        // ticking.
        default:
            return;
    }
    const uint32_t rounded = MathRoundToUnsigned(float(m_timeSec));
    if (rounded != m_shownSeconds || force) {
        m_shownSeconds = rounded;
        // The flag flips only when it disagrees with the rule, so the buttons are not rebuilt
        // every second. A countdown from 45 leaves them alone down to 31, sets the flag and
        // rebuilds once at 30, then finds both sides equal. One that starts at 20 gets the flag in
        // the forced first pass.
        if ((m_flags & MISSION_LINE_BUTTON_0) && m_timerType == TIMER_TYPE_COUNTDOWN) {
            const bool flash = GmMissionStatusFlashes(m_flags, m_timerType, rounded);
            if (flash != ((m_flags & MISSION_LINE_FLASH) != 0)) {
                m_flags ^= MISSION_LINE_FLASH;
                RebuildButtons();
            }
        }
        if (const HFrame clock = FrameGetChild(m_frameId, MISSION_LINE_CHILD_CLOCK))
            CtlTextSetCodedText(clock, ConstTimeFormatClockSecs(rounded));
    }
    // Set again on every pass, whether or not the shown second changed.
    FrameSetTimer(m_frameId, 0, CLOCK_PERIOD);
}

void CMissionStatusLine::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    if (!notify || notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    // The line itself changes nothing for accept and join; it broadcasts m_value and leaves the
    // reaction to whoever listens.
    switch (notify->childCode) {
        case MISSION_LINE_CHILD_BUTTON_0:
            FrameBroadcastMsg(UI_MSG_MISSION_STATUS_ACCEPT, &m_value, nullptr);
            break;
        case MISSION_LINE_CHILD_BUTTON_1:
            // One press leaves; the button stays until the party answers.
            FrameEnable(notify->childId, false);
            PartyCliLeaveParty();
            break;
        case MISSION_LINE_CHILD_BUTTON_2:
            FrameBroadcastMsg(UI_MSG_MISSION_STATUS_JOIN, &m_value, nullptr);
            break;
        default:
            break;
    }
}

// Children from the top down, centred: text, clock, then buttons 2, 0 and 1. Each comes with its
// width rule and the gap under it (the measure counts only the text's).
template <class Place>
void CMissionStatusLine::Stack(Place place) {
    constexpr uint32_t EXACT = FrameMarginsParams::INPUT_WIDTH_EXACT;
    // Text wider than 300 is held at 300: a natural width of 420 is placed at 300, one of 180
    // stays at 180.
    if (const HFrame text = FrameGetChild(m_frameId, MISSION_LINE_CHILD_TEXT))
        place(text, EXACT, std::min(FrameMeasureUnbounded(text).x, 300.0f), 4.0f, 4.0f);
    if (const HFrame clock = FrameGetChild(m_frameId, MISSION_LINE_CHILD_CLOCK))
        place(clock, EXACT, FrameMeasureUnbounded(clock).x, 4.0f, 0.0f);
    // Hidden buttons are skipped and take up no room. For buttons 100 is an upper limit, not a
    // fixed width as for the text and clock.
    for (uint32_t code :
         {MISSION_LINE_CHILD_BUTTON_2, MISSION_LINE_CHILD_BUTTON_0, MISSION_LINE_CHILD_BUTTON_1})
        if (const HFrame button = FrameGetChild(m_frameId, code); button && FrameIsShown(button))
            place(button, FrameMarginsParams::INPUT_WIDTH_MAX, 100.0f, 0.0f, 0.0f);
}

void CMissionStatusLine::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    Rect margins = {0, 0, size->width, size->height};
    // Each placement consumes its height from the margins, so the next child lands below it. The
    // unnamed last argument is the measure's gap, which is not used here.
    Stack([&](HFrame child, uint32_t mask, float width, float gap, float) {
        FrameMarginsParams params = {mask, width, 0, 0, 0, 0, 0};
        FramePlaceInMargins(child, FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_V, &margins,
                            &params);
        if (gap > 0)
            FrameMarginsInset(gap, FRAME_MARGIN_TOP, &margins);
    });
}

// The width is that of the widest child and the height is the sum. Text of 250 by 40, a clock of
// 60 by 20 and a button of 80 by 24 give 250 by 88: 40 + 4 + 20 + 24.
void CMissionStatusLine::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    Vec2 total = {0, 0};
    Stack([&](HFrame child, uint32_t mask, float width, float, float gap) {
        const bool exact = (mask & FrameMarginsParams::INPUT_WIDTH_EXACT) != 0;
        // Exact children are measured at the width they will get, so the height of text held at
        // 300 is the height for that width.
        Vec2 size = FrameMeasure(child, {exact ? width : msg->width, 0});
        size.x = exact ? width : std::min(size.x, width);
        total.x = std::max(total.x, size.x);
        total.y += size.y + gap;
    });
    *msg->result = total;
}

// The panel has no fields for its lines: a line is up exactly when its child frame exists. Each
// change therefore makes or destroys a frame and then runs ScoreBoxRule, which shows or hides the
// score boxes and lays the panel out again.
class CMissionStatus : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        FrameCreate(m_frameId, LINE_STYLE, MISSION_STATUS_CHILD_SCORE, ScoreBoxListProc, nullptr, nullptr);
        for (uint32_t msg : UI_MSG_LINE_1_MSGS)
            FrameRegisterMsg(m_frameId, msg);
    }
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer || timer->timerId != 0)
            return;
        // Killing the timer first makes the fade-in run once.
        FrameKillTimer(m_frameId, 0);
        for (uint32_t code : {MISSION_STATUS_CHILD_SCORE, MISSION_STATUS_CHILD_CLOCK})
            if (const HFrame child = FrameGetChild(m_frameId, code))
                FrameFadeOpacity(child, 0.0f, 1.0f, 0.25f, 0);
    }

    HFrame Line(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Does nothing, not even a relayout, when the line is not up, so repeated removal messages
    // cost little.
    void RemoveLine(uint32_t code) {
        if (const HFrame line = Line(code)) {
            FrameDestroy(line);
            ScoreBoxRule();
        }
    }
    // Must run after a line has been made or destroyed, since it looks at which frames exist now.
    // The clock line does not count: it can stand together with the score boxes.
    void ScoreBoxRule() {
        const bool shown = !Line(MISSION_STATUS_CHILD_REDIRECT) && !Line(MISSION_STATUS_CHILD_PARTY_WAIT);
        if (const HFrame score = Line(MISSION_STATUS_CHILD_SCORE))
            FrameShow(score, shown);
        FrameRelayout(m_frameId);
    }
    // An old line is replaced rather than refilled, so its tint, buttons and timer cannot leak
    // into the new one.
    HFrame MakeLine(uint32_t code) {
        if (const HFrame old = Line(code))
            FrameDestroy(old);
        return FrameCreate(m_frameId, LINE_STYLE, code, GmMissionStatusLineProc, nullptr, nullptr);
    }
    // The line always gets the tip look. Non-zero seconds need a timer type other than
    // TIMER_TYPE_NONE, which GmMissionStatusLineProc asserts.
    void ShowLine(uint32_t code, const char16_t* text, uint32_t seconds, uint32_t timerType, uint32_t flags,
                  uint32_t value) {
        const HFrame line = MakeLine(code);
        MissionStatusLineContent content = {seconds, 0, flags | MISSION_LINE_TIP, text, timerType, value};
        FrameSendMsg(line, MISSION_LINE_MSG_CONTENT, &content, nullptr);
        ScoreBoxRule();
    }
    void ShowLeaderWait(bool show);
    void RebuildClockLine(const MissionClockChanged& msg);
    // OnSize and OnMeasure both ask this, so they settle on the same arrangement for the same
    // size. Lines go side by side when the score boxes measure wider than tall, even while those
    // are hidden; without score boxes the lines stack.
    bool SideBySide(float width, float height) const {
        const HFrame score = Line(MISSION_STATUS_CHILD_SCORE);
        if (!score)
            return false;
        const Vec2 size = FrameMeasure(score, {width, height});
        // Three lines never fit around the centre; they stack.
        const bool all = Line(1) && Line(2) && Line(3);
        return size.x > size.y && !all;
    }
};

void CMissionStatus::ShowLeaderWait(bool show) {
    // Tested before show is looked at, so for the leader this neither puts up the wait line nor
    // removes what is in the redirect slot.
    if (PartyCliIsLeaderFlag())
        return;
    if (!show) {
        RemoveLine(MISSION_STATUS_CHILD_REDIRECT);
        return;
    }
    const PartyClient::Player* leader = PartyCliGetMember(0, 0);
    if (!leader) {
        // A party without members has no leader to wait for.
        LogMsg(LOG_DEBUG, "Mission status: no party leader to wait for");
        return;
    }
    CodedString name = CharCliPlayerGetName(leader->playerId);
    TArray<char16_t> nameCopy;
    TextAppendCodedToBuffer(&nameCopy, Empty(name) ? TextEncodeId(TEXT_NO_NAME) : name);
    TArray<char16_t> text;
    TextEncodeToBuffer(&text, TEXT_LEADER_WAIT, TEXT_PARAM_CODED1, nameCopy.Ptr(), TEXT_PARAM_END);
    // The line code above does not act on MISSION_LINE_LEADER; it stays in m_flags, where
    // GmMissionStatusLineGetFlags can report it.
    ShowLine(MISSION_STATUS_CHILD_REDIRECT, text.Ptr(), 0, TIMER_TYPE_NONE, MISSION_LINE_LEADER, 0);
}

void CMissionStatus::RebuildClockLine(const MissionClockChanged& msg) {
    if (const HFrame old = Line(MISSION_STATUS_CHILD_CLOCK)) {
        FrameDestroy(old);
        FrameRelayout(m_frameId);
    }
    const HFrame line = MakeLine(MISSION_STATUS_CHILD_CLOCK);
    FrameRelayout(m_frameId);
    // Unlike ShowLine, the tip look is optional here; without flag1 the line gets the plain look.
    uint32_t flags = msg.flag1 ? MISSION_LINE_TIP : 0;
    // The leave button is offered only to a leader whose party is entering, on an outpost map
    // whose type allows leaving. This is judged once, when the line is built, so a later change
    // shows only with the next UI_MSG_CLOCK_CHANGED.
    if (MissionCliGetMapId() < MISSIONS && MissionCliGetMap() == MISSION_MAP_OUTPOST &&
        MissionCliGetMapType() != MAP_TYPE_NO_LEAVE && PartyCliIsEntering() && PartyCliIsLeaderFlag())
        flags |= MISSION_LINE_BUTTON_1;
    MissionStatusLineContent content = {
        0, 0, flags, msg.text, msg.flag2 ? TIMER_TYPE_NONE : TIMER_TYPE_MISSION_CLOCK, 0};
    FrameSendMsg(line, MISSION_LINE_MSG_CONTENT, &content, nullptr);
    ScoreBoxRule();
}

void CMissionStatus::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float W = size->width, H = size->height;
    // The height the lines take at the top, gaps included; the score boxes go under it.
    float band = 0;
    if (SideBySide(W, H)) {
        const float cx = W * 0.5f;
        const HFrame one = Line(1), two = Line(2), three = Line(3);
        const uint32_t n = (one ? 1 : 0) + (two ? 1 : 0) + (three ? 1 : 0);
        for (uint32_t code : {1u, 3u, 2u}) {
            const HFrame line = Line(code);
            if (!line)
                continue;
            const Vec2 s = FrameMeasureUnbounded(line);
            float x;
            if (n == 1)
                x = cx - s.x * 0.5f;
            else if (code == 1 || (code == 2 && !one))
                x = cx - s.x - PAIR_GAP;
            else
                x = cx + PAIR_GAP;
            // y counts upwards, so H - s.y sets the line against the top edge, as the top margin
            // does in the stacked branch.
            FrameSetRect(line, {x, H - s.y}, s);
            band = std::max(band, s.y + LINE_GAP);
        }
    } else {
        Rect margins = {0, 0, W, H};
        for (uint32_t code : {1u, 3u, 2u}) {
            const HFrame line = Line(code);
            if (!line)
                continue;
            const Vec2 s = FrameMeasureUnbounded(line);
            FrameMarginsParams params = {
                FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                s.x,
                s.y,
                0,
                0,
                0,
                0};
            FramePlaceInMargins(line, FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_V,
                                &margins, &params);
            FrameMarginsInset(LINE_GAP, FRAME_MARGIN_TOP, &margins);
            band += s.y + LINE_GAP;
        }
    }
    const HFrame score = Line(MISSION_STATUS_CHILD_SCORE);
    if (score && FrameIsShown(score)) {
        const Vec2 s = FrameMeasure(score, {W, H});
        // Centred below the band. With H = 200, a band of 50 and boxes 60 high, y is 90 and the
        // boxes reach up to 150, where the band begins.
        FrameSetRect(score, {(W - s.x) * 0.5f, H - band - s.y}, s);
    }
}

void CMissionStatus::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    const bool side = SideBySide(msg->width, msg->height);
    Vec2 total = {0, 0};
    uint32_t n = 0;
    for (uint32_t code : {1u, 3u, 2u}) {
        const HFrame line = Line(code);
        if (!line)
            continue;
        const Vec2 s = FrameMeasureUnbounded(line);
        // The gap comes before each line but the first. It equals two PAIR_GAPs, so the
        // side-by-side width matches what OnSize leaves between the pair.
        const float gap = n++ ? LINE_GAP : 0.0f;
        if (side) {
            total.x += s.x + gap;
            total.y = std::max(total.y, s.y);
        } else {
            total.x = std::max(total.x, s.x);
            total.y += s.y + gap;
        }
    }
    const HFrame score = Line(MISSION_STATUS_CHILD_SCORE);
    // Stacked lines of 40 and 30 with boxes of 60 give 40 + 10 + 30 + 60 + 10 = 150, the same as
    // OnSize's band of 90 plus the boxes. The result is then raised to at least the offered size.
    if (score && FrameIsShown(score)) {
        const Vec2 s = FrameMeasure(score, {msg->width, msg->height});
        total.x = std::max(total.x, s.x);
        total.y += s.y + LINE_GAP;
    }
    *msg->result = {std::max(total.x, msg->width), std::max(total.y, msg->height)};
}

}  // namespace

// The limit is inclusive, and a countdown resting at 0 still counts as flashing.
bool GmMissionStatusFlashes(uint32_t flags, uint32_t timerType, uint32_t roundedSeconds) {
    return (flags & MISSION_LINE_BUTTON_0) && timerType == TIMER_TYPE_COUNTDOWN && roundedSeconds <= 30;
}

// Returns 0 if the frame has no line instance. The slot holds a CCtlInstance pointer, so the cast
// goes through that base before going down to the line class.
uint32_t GmMissionStatusLineGetFlags(HFrame line) {
    void* slot = FrameGetClassInstance(line, GmMissionStatusLineProc);
    return slot ? static_cast<CMissionStatusLine*>(static_cast<CCtlInstance*>(slot))->m_flags : 0;
}

uint32_t GmMissionStatusLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The instance does not exist before creation has run, so the line's own messages are handled
    // only once the slot is filled. Everything else goes on to UiCtlInstance.
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CMissionStatusLine>(hdr);
        switch (hdr.msgId) {
            case MISSION_LINE_MSG_CONTENT: {
                const auto* msg = static_cast<const MissionStatusLineContent*>(data);
                if (!msg)
                    AssertFailed("msg", __FILE__, __LINE__);
                if (msg->clockSeconds != 0 && msg->timerType == TIMER_TYPE_NONE)
                    AssertFailed("msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE", __FILE__,
                                 __LINE__);
                self->SetContent(*msg);
                FrameRelayout(hdr.frameId);
                return 0;
            }
            case UI_MSG_TOURNAMENT_WINDOW_CHANGED:
                self->EnableButton2(WordAt(data, 0));
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CMissionStatusLine>(hdr, data, out);
}

uint32_t GmMissionStatusProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CMissionStatus>(hdr);
        switch (hdr.msgId) {
            case FRAME_MSG_EX:
                // Here data is itself the yes or no, not a pointer to one as in
                // UI_MSG_PARTY_ENTERING below.
                self->ShowLeaderWait(uintptr_t(data) != 0);
                return 0;
            case UI_MSG_PARTY_ENTERING:
                self->ShowLeaderWait(WordAt(data, 0) != 0);
                return 0;
            case UI_MSG_PARTY_NOTICE_TEXT: {
                const auto* msg = static_cast<const PartyUiNoticeText*>(data);
                // The notice shares its slot with the leader wait, so the later of the two
                // replaces the other. The value serves as both the seconds and the choice of
                // clock: 0 means no clock, which also keeps the countdown's assert satisfied.
                if (msg && !Empty(msg->text))
                    self->ShowLine(MISSION_STATUS_CHILD_REDIRECT, msg->text, msg->value,
                                   msg->value ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE,
                                   msg->flag ? MISSION_LINE_BUTTON_1 : 0, 0);
                else
                    self->RemoveLine(MISSION_STATUS_CHILD_REDIRECT);
                return 0;
            }
            case UI_MSG_PARTY_LOCK_REASON_CHANGED:
                // Only a cleared reason matters here. The redirect line goes first, then the
                // leader wait comes back if membership is still locked; for the leader just the
                // removal takes effect.
                if (WordAt(data, 0) == 0) {
                    self->RemoveLine(MISSION_STATUS_CHILD_REDIRECT);
                    if (PartyCliIsMembershipLocked())
                        self->ShowLeaderWait(true);
                }
                return 0;
            case UI_MSG_TOURNAMENT_NOTICE: {
                const auto* msg = static_cast<const MissionTournamentNotice*>(data);
                if (msg && !Empty(msg->text)) {
                    // The kind is a set of bits that can be combined: 5 gives button 0 with the
                    // tint, and button 2.
                    const uint32_t flags = ((msg->kind & 2) ? MISSION_LINE_BUTTON_1 : 0) |
                                           ((msg->kind & 4) ? MISSION_LINE_BUTTON_2 : 0) |
                                           ((msg->kind & 1) ? MISSION_LINE_TINT | MISSION_LINE_BUTTON_0 : 0);
                    self->ShowLine(MISSION_STATUS_CHILD_PARTY_WAIT, msg->text, msg->seconds,
                                   msg->seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, flags,
                                   msg->tournamentId);
                } else {
                    self->RemoveLine(MISSION_STATUS_CHILD_PARTY_WAIT);
                }
                return 0;
            }
            case UI_MSG_CLOCK_STOPPED:
                self->RemoveLine(MISSION_STATUS_CHILD_CLOCK);
                return 0;
            case UI_MSG_CLOCK_CHANGED:
                // A message without data leaves the present clock line as it is; taking it down is
                // the job of UI_MSG_CLOCK_STOPPED.
                if (data)
                    self->RebuildClockLine(*static_cast<const MissionClockChanged*>(data));
                return 0;
            case UI_MSG_MISSION_STATUS_QUERY:
                // Hands out a bare pointer to the panel's own instance, so the asker must not keep
                // it beyond the life of the frame.
                if (out)
                    *static_cast<void**>(out) = self;
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CMissionStatus>(hdr, data, out);
}
