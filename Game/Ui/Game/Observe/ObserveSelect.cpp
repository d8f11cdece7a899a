// The observer game selection window: the matches on offer in the game list, the observe button,
// and automatic observing that picks the next match of the rotation every 15 seconds. Also the
// observer HUD panel and the observer UI context.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiReconnect.h"

#include <algorithm>

namespace ObserveSelectDetail {

constexpr TextId TEXT_HEADING = 831;
constexpr TextId TEXT_EMPTY = 832;
constexpr TextId TEXT_CLOSE = 40;
constexpr TextId TEXT_OBSERVE = 827;
constexpr TextId TEXT_AUTO = 50512;
constexpr TextId TEXT_COUNTDOWN = 50511;
constexpr TextId TEXT_HUD_CAMERA = 828;
constexpr float FONT_HEIGHT = 16;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float HUD_MIN_WIDTH = 130;
constexpr float HUD_OPACITY = 0.7f;

// A bare flag: the context has no data, just the fact that it was created.
bool s_observeContext;

HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, TextId text, const char16_t* name) {
    const HFrame frame = FrameCreate(parent, style, code, CtlTextProc, nullptr, name);
    CtlTextSetCodedText(frame, TextEncodeId(text));
    return frame;
}

HFrame MakeButton(HFrame parent, uint32_t style, uint32_t code, TextId text, const char16_t* name) {
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCodedText(button, TextEncodeId(text));
    return button;
}

// ---- Automatic observing control ----

class CAuto : public CCtlInstance {
public:
    // Runs from minus OB_AUTO_SECONDS up towards 0, so a negative value is time still left.
    float m_countdown = 0;
    // True exactly while the control is registered for FRAME_MSG_UPDATE, which keeps registering
    // and unregistering in pairs.
    bool m_running = false;

    HFrame Check() const { return FrameGetChild(m_frameId, OB_AUTO_CHILD_CHECK); }
    // The countdown text exists while automatic observing is on and is null otherwise; Restart,
    // WriteText and both layout methods rely on that.
    HFrame Text() const { return FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN); }

    void OnCreate(void*) override {
        MakeButton(m_frameId, 0x10300, OB_AUTO_CHILD_CHECK, TEXT_AUTO, u"ChkAuto");
        if (PrefGetFlag(OB_PREF_AUTO_OBSERVE)) {
            CtlBtnSetChecked(Check(), true);
            Start();
        }
    }
    void OnDestroy() override { Stop(); }
    // Turns the countdown on. The text is created when it is missing, so a second call just starts
    // the time again.
    void Start() {
        if (!Text()) {
            const HFrame text = FrameCreate(m_frameId, 0x24300, OB_AUTO_CHILD_COUNTDOWN, CtlTextProc, nullptr,
                                            u"TxtCountdown");
            FrameSetTextStyle(text, 7);
            // The new text makes this control taller, so the parent has to lay out its children
            // again.
            FrameRelayout(FrameGetParent(m_frameId));
        }
        Restart();
    }
    // Sets the full time again whether or not the countdown is running. Without the text,
    // automatic observing is off and no updates are registered, so the window may send
    // OB_AUTO_MSG_RESTART without checking the state first.
    void Restart() {
        // The cast comes before the minus sign so that the negation is done on a signed number: 15
        // seconds become -15.
        UiTimerSet(&m_countdown, -int32_t(OB_AUTO_SECONDS));
        WriteText();
        if (Text() && !m_running) {
            m_running = true;
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        }
    }
    void Stop() {
        if (m_running) {
            m_running = false;
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
        }
    }
    // Builds label, space and remaining time in one coded string. The closing 0 must be added
    // before the pointer is passed on.
    void WriteText() {
        const HFrame text = Text();
        if (!text)
            return;
        TArray<char16_t> coded;
        TextEncodeIdToBuffer(&coded, TEXT_COUNTDOWN);
        TextAppendToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, u" ", TEXT_PARAM_END);
        TextAppendCodedToBuffer(&coded, UiFormatMinutesSeconds(&m_countdown));
        coded.Add(0);
        CtlTextSetCodedText(text, coded.Ptr());
    }
    // Advances the timer by the smoothed frame time. Text and expiry are looked at when the timer
    // reports a change, which spares rebuilding the string on every frame.
    void OnUpdate(void* data) override {
        const auto* update = static_cast<const FrameUpdateMsg*>(data);
        if (!m_running || !update)
            return;
        uint32_t changed = 0;
        UiTimerAdvance(&m_countdown, update->smoothed, &changed);
        if (!changed)
            return;
        WriteText();
        if (UiTimerWholeSeconds(&m_countdown) >= 0) {
            // Stopping comes before the notice because the window may answer it with
            // OB_AUTO_MSG_RESTART. In the other order, Stop would cancel the countdown that had
            // just been started again.
            Stop();
            FrameNotify(m_frameId, OB_AUTO_NOTIFY_EXPIRED, nullptr, nullptr);
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != OB_AUTO_CHILD_CHECK)
            return;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED) {
            PrefSetFlag(OB_PREF_AUTO_OBSERVE, true);
            Start();
        } else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            // Updates stop first, then the text goes. With the text gone, a later restart message
            // cannot bring the countdown back, and the relayout below measures the control without
            // it.
            Stop();
            if (const HFrame text = Text())
                FrameDestroy(text);
            PrefSetFlag(OB_PREF_AUTO_OBSERVE, false);
            FrameRelayout(FrameGetParent(m_frameId));
        }
    }
    // Puts the check box at the top and the text one FONT_HEIGHT below it. The heights must agree
    // with OnMeasure: a check box of 20 and a text of 16 put the text at 36 and give a total of
    // 52.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float check = FrameMeasure(Check(), {size->width, 0}).y;
        FrameSetRect(Check(), {0, 0}, {size->width, check});
        if (const HFrame text = Text())
            FrameSetRect(text, {0, check + FONT_HEIGHT},
                         {size->width, FrameMeasure(text, {size->width, 0}).y});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        float height = FrameMeasure(Check(), {m->width, 0}).y;
        if (const HFrame text = Text())
            height += FONT_HEIGHT + FrameMeasure(text, {m->width, 0}).y;
        *m->result = {m->width, height};
    }
};

// ---- The window ----

class CSelect : public CCtlInstance {
public:
    // Set from the moment a match is requested until UI_MSG_OBSERVE_REQUEST_ENDED arrives; it
    // blocks a second request in between.
    bool m_pending = false;
    // Key of the selected match; 0 means nothing is selected.
    uint32_t m_key = 0;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Builds the children, registers for the two observe messages and asks for the list. The
    // window starts with the notice showing and the observe button disabled; Rebuild fills the
    // list when UI_MSG_OBSERVE_LIST_CHANGED arrives.
    void OnCreate(void*) override {
        MakeText(m_frameId, 0x100, OB_SELECT_CHILD_HEADING, TEXT_HEADING, u"TxtHeading");
        // The notice sits in the list's framed view, where the list would be.
        const HFrame empty =
            FrameCreate(m_frameId, 0x20000, OB_SELECT_CHILD_EMPTY, UiCtlViewProc, nullptr, u"TxtEmpty");
        FrameSubclass(empty, UiCtlFrameProc, 0);
        CtlViewSetPage(empty, 0, CtlTextProc, nullptr);
        CtlTextSetCodedText(CtlViewGetPage(empty), TextEncodeId(TEXT_EMPTY));
        FrameCreate(m_frameId, 0x100, OB_SELECT_CHILD_AUTO, ObserveAutoCtlProc, nullptr, u"Auto");
        const HFrame list =
            FrameCreate(m_frameId, 0, OB_SELECT_CHILD_LIST, ObGameListProc, nullptr, u"GameList");
        // Hidden until Rebuild knows that there is a match to show.
        FrameShow(list, false);
        MakeButton(m_frameId, 0x40100, OB_SELECT_CHILD_CLOSE, TEXT_CLOSE, u"BtnClose");
        MakeButton(m_frameId, 0x40100, OB_SELECT_CHILD_OBSERVE, TEXT_OBSERVE, u"BtnObserve");
        // Both registrations come before the first request, so a message that follows from it
        // finds the window listening.
        FrameRegisterMsg(m_frameId, UI_MSG_OBSERVE_REQUEST_ENDED);
        FrameRegisterMsg(m_frameId, UI_MSG_OBSERVE_LIST_CHANGED);
        m_key = 0;
        FrameEnable(Child(OB_SELECT_CHILD_OBSERVE), false);
        FrameSetTimer(m_frameId, 0, OB_SELECT_REQUEST_SECONDS);
        MissionCliRequestObserveList();
    }
    // Asks for the list again and sets timer 0 anew, which keeps the requests coming every
    // OB_SELECT_REQUEST_SECONDS while the window is open.
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer || timer->timerId != 0)
            return;
        MissionCliRequestObserveList();
        FrameSetTimer(m_frameId, 0, OB_SELECT_REQUEST_SECONDS);
    }
    // The one rule for the observe button: a match is selected and no request is under way. Each
    // change of m_key or m_pending after creation must be followed by this call.
    void UpdateButton() { FrameEnable(Child(OB_SELECT_CHILD_OBSERVE), !m_pending && m_key != 0); }
    void Select(uint32_t key) {
        m_key = key;
        UpdateButton();
    }
    // Reached from the button and from AutoPick, so it checks the conditions itself instead of
    // relying on the button being disabled.
    void Observe() {
        if (!m_key || m_pending)
            return;
        // Marked before the call, so that a request which ends during the call leaves m_pending
        // false instead of being marked afterwards.
        m_pending = true;
        UpdateButton();
        MissionCliObserveGame(m_key);
    }
    void RequestEnded() {
        m_pending = false;
        UpdateButton();
        // A request the server did not take leaves automatic observing counting again.
        if (PrefGetFlag(OB_PREF_AUTO_OBSERVE))
            FrameSendMsg(Child(OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, nullptr, nullptr);
    }
    // Asks the list for its keys through a message: the kind travels in the data pointer and the
    // list fills the array passed as the out pointer.
    TArray<uint32_t> Keys(uint32_t kind) const {
        TArray<uint32_t> keys;
        FrameSendMsg(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_KEYS, reinterpret_cast<void*>(uintptr_t(kind)),
                     &keys);
        return keys;
    }
    // Matches in collapsed categories are left out of automatic picks. Has to run after a category
    // is toggled and after rows change, since the rotation keeps its own copy of the keys.
    void RefreshExcluded() {
        const TArray<uint32_t> collapsed = Keys(OB_KEYS_COLLAPSED);
        ObserveGetRotation().SetExcluded(collapsed.Ptr(), collapsed.Count());
    }
    // Compares the rows with the current matches and sends just the differences, so rows of
    // matches still on offer are left alone. Rows {3, 5, 5, 9} against matches {5, 7} remove 3 and
    // 9 and add 7. Both sides are sorted by key first because the lookups are binary searches.
    void Rebuild() {
        const HFrame list = Child(OB_SELECT_CHILD_LIST);
        TArray<uint32_t> listed = Keys(OB_KEYS_ALL);
        std::sort(listed.begin(), listed.end());
        TArray<const ObservableGame*> table;
        const uint32_t count = MissionCliGetObservableGameCount();
        for (uint32_t i = 0; i < count; ++i) {
            const ObservableGame* game = MissionCliGetObservableGame(i);
            if (!game)
                AssertFailed("game", __FILE__, __LINE__);
            table.Add(game);
        }
        std::sort(table.begin(), table.end(),
                  [](const ObservableGame* a, const ObservableGame* b) { return a->gameKey < b->gameKey; });
        const auto inTable = [&](uint32_t key) {
            const auto at =
                std::lower_bound(table.begin(), table.end(), key,
                                 [](const ObservableGame* a, uint32_t k) { return a->gameKey < k; });
            return at != table.end() && (*at)->gameKey == key;
        };
        for (uint32_t i = 0; i < listed.Count(); ++i) {
            // The list may report a key more than once; sorting puts equal keys side by side, so
            // each key is removed with a single message.
            if (i && listed[i] == listed[i - 1])
                continue;
            if (!inTable(listed[i]))
                FrameSendMsg(list, OB_LIST_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(listed[i])),
                             nullptr);
        }
        for (const ObservableGame* game : table)
            if (!std::binary_search(listed.begin(), listed.end(), game->gameKey))
                FrameSendMsg(list, OB_LIST_MSG_ADD, const_cast<ObservableGame*>(game), nullptr);
        // Runs after the removals and additions, because both key queries must see the new rows.
        // The rotation then gets the collapsed keys as exclusions and the open keys as its offer.
        RefreshExcluded();
        const TArray<uint32_t> open = Keys(OB_KEYS_OPEN);
        ObserveGetRotation().Update(open.Ptr(), open.Count());
        // An existing selection is kept. Otherwise the list picks its first match; if it has none,
        // first stays 0 and Select disables the button.
        if (!m_key) {
            uint32_t first = 0;
            FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &first);
            Select(first);
        }
        // List and notice share one place in the layout, so exactly one of them is shown.
        FrameShow(list, count != 0);
        FrameShow(Child(OB_SELECT_CHILD_EMPTY), count == 0);
        FrameRelayout(m_frameId);
    }
    // Takes the next match of the rotation when the countdown expires. A successful pick leaves
    // the countdown stopped until RequestEnded starts it again; with no key, a match that is gone
    // or a request under way, it restarts at once to try again later.
    void AutoPick() {
        const uint32_t key = ObserveGetRotation().Pick();
        // The rotation was last updated by Rebuild, so the key is looked up among the current
        // matches before it is used.
        if (key && MissionCliFindObservableGame(key) && !m_pending) {
            Select(key);
            Observe();
            return;
        }
        FrameSendMsg(Child(OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, nullptr, nullptr);
    }
    // Routes the children's notices. Activating a row clicks the observe button, so it takes the
    // same path as the player's own click and ends in Observe.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        switch (n->childCode) {
            case OB_SELECT_CHILD_LIST:
                if (n->notifyId == OB_LIST_NOTIFY_TOGGLED)
                    RefreshExcluded();
                else if (n->notifyId == OB_LIST_NOTIFY_ACTIVATED)
                    CtlBtnClick(Child(OB_SELECT_CHILD_OBSERVE));
                else if (n->notifyId == OB_LIST_NOTIFY_SELECTED)
                    Select(uint32_t(reinterpret_cast<uintptr_t>(n->data)));
                break;
            case OB_SELECT_CHILD_CLOSE:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameClose(m_frameId);
                break;
            case OB_SELECT_CHILD_OBSERVE:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Observe();
                break;
            case OB_SELECT_CHILD_AUTO:
                if (n->notifyId == OB_AUTO_NOTIFY_EXPIRED)
                    AutoPick();
                break;
            default:
                break;
        }
    }
    // Heading and automatic control are stacked from the top, the buttons stand on the bottom
    // edge, and the list gets the height between them.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        float y = 0;
        const float heading = FrameMeasure(Child(OB_SELECT_CHILD_HEADING), {w, 0}).y;
        FrameSetRect(Child(OB_SELECT_CHILD_HEADING), {0, y}, {w, heading});
        y += heading + FONT_HEIGHT;
        const float automatic = FrameMeasure(Child(OB_SELECT_CHILD_AUTO), {w, 0}).y;
        FrameSetRect(Child(OB_SELECT_CHILD_AUTO), {0, y}, {w, automatic});
        y += automatic + FONT_HEIGHT;
        float x = w;
        float buttons = 0;
        // Places the buttons from right to left. At width 400 with two buttons of the minimum
        // width 120, close starts at 280 and observe at 160. The taller button decides the height
        // reserved for the row.
        for (uint32_t code : {OB_SELECT_CHILD_CLOSE, OB_SELECT_CHILD_OBSERVE}) {
            const Vec2 measured = FrameMeasure(Child(code), {0, 0});
            const float bw = std::max(BUTTON_MIN_WIDTH, measured.x);
            buttons = std::max(buttons, measured.y);
            x -= bw;
            FrameSetRect(Child(code), {x, h - measured.y}, {bw, measured.y});
        }
        // In a window too low for its parts the list height becomes 0 instead of negative. With
        // height 300, buttons of 24 and y at 76, the rest is 200.
        const float rest = std::max(0.0f, h - buttons - y);
        FrameSetRect(Child(OB_SELECT_CHILD_LIST), {0, y}, {w, rest});
        FrameSetRect(Child(OB_SELECT_CHILD_EMPTY), {0, y}, {w, rest});
    }
};

// ---- Observer HUD panel ----

class CHud : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSubclass(m_frameId, UiCtlFrameProc, UI_CTL_FRAME_STYLE_LOOK_4);
        FrameSetOpacity(m_frameId, HUD_OPACITY);
        const HFrame camera =
            MakeButton(m_frameId, 0x10300, OB_HUD_CHILD_CAMERA, TEXT_HUD_CAMERA, u"ChkCamera");
        // The box starts checked when the camera mode is requested and the stored preference is
        // on; either one alone leaves it unchecked.
        CtlBtnSetChecked(camera,
                         GmCamModeRequested(GMCAM_REQUEST_OBSERVER_AUTO) && PrefGetFlag(OB_PREF_AUTO_CAMERA));
        const HFrame hide =
            FrameCreate(m_frameId, 0x300, OB_HUD_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, u"HideUi");
        CtlBtnSetChecked(hide, PrefGetFlag(OB_PREF_HIDE_UI));
    }
    // Any notice other than checked or unchecked is dropped first, so on is false for a real
    // uncheck alone.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId != CTL_BTN_NOTIFY_CHECKED && n->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return;
        const bool on = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
        if (n->childCode == OB_HUD_CHILD_CAMERA) {
            // The observer view message, the camera mode and the preference must change together,
            // since OnCreate reads the last two to set the box.
            CharCliSendObserverView(on);
            GmCamSetModeRequest(GMCAM_REQUEST_OBSERVER_AUTO, on);
            PrefSetFlag(OB_PREF_AUTO_CAMERA, on);
        } else if (n->childCode == OB_HUD_CHILD_HIDE_UI) {
            PrefSetFlag(OB_PREF_HIDE_UI, on);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        float y = 0;
        for (uint32_t code : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE_UI}) {
            const HFrame child = FrameGetChild(m_frameId, code);
            const Vec2 measured = FrameMeasure(child, {size->width, 0});
            // A box gets its measured width, at least 1, but never more than the panel: 150
            // measured in a panel of 130 gives 130.
            FrameSetRect(child, {0, y}, {std::min(size->width, std::max(measured.x, 1.0f)), measured.y});
            y += measured.y;
        }
    }
    // Wide enough for the wider box but at least HUD_MIN_WIDTH, and as high as both together:
    // boxes of 110 by 20 and 150 by 20 give 150 by 40.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        Vec2 total = {HUD_MIN_WIDTH, 0};
        for (uint32_t code : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE_UI}) {
            const Vec2 measured = FrameMeasure(FrameGetChild(m_frameId, code), {0, 0});
            total = {std::max(total.x, measured.x), total.y + measured.y};
        }
        *m->result = total;
    }
};

}  // namespace ObserveSelectDetail

using namespace ObserveSelectDetail;

// The two observe messages go straight to the window object; the rest, creation and destruction
// included, goes through UiCtlInstance.
uint32_t ObserveSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_OBSERVE_REQUEST_ENDED:
            UiCtlInstanceGet<CSelect>(hdr)->RequestEnded();
            return 0;
        case UI_MSG_OBSERVE_LIST_CHANGED:
            UiCtlInstanceGet<CSelect>(hdr)->Rebuild();
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CSelect>(hdr, data, out);
}

uint32_t ObserveSelectGetKey(HFrame window) {
    // The instance comes back without a type, so it is read as the base class first and then cast
    // down to CSelect. A frame without an instance gives 0, the same as no selection.
    const CCtlInstance* instance =
        static_cast<const CCtlInstance*>(FrameGetClassInstance(window, ObserveSelectProc));
    return instance ? static_cast<const CSelect*>(instance)->m_key : 0;
}

// The restart message is handled here because CAuto has no handler of its own for it; everything
// else goes through UiCtlInstance.
uint32_t ObserveAutoCtlProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == OB_AUTO_MSG_RESTART) {
        UiCtlInstanceGet<CAuto>(hdr)->Restart();
        return 0;
    }
    return UiCtlInstance<CAuto>(hdr, data, out);
}

// Returns the raw timer value, so the result is negative while time is left; 0 also stands for a
// control without an instance.
float ObserveAutoGetCountdown(HFrame control) {
    const CCtlInstance* instance =
        static_cast<const CCtlInstance*>(FrameGetClassInstance(control, ObserveAutoCtlProc));
    return instance ? static_cast<const CAuto*>(instance)->m_countdown : 0;
}

uint32_t ObserveHudProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CHud>(hdr, data, out);
}

// Creating a context that already exists is an error, so each create needs a destroy before the
// next one.
void ObserveContextCreate() {
    if (s_observeContext)
        AssertFailed("!s_context", __FILE__, __LINE__);
    s_observeContext = true;
}

// Unlike creation, this may be called when no context exists.
void ObserveContextDestroy() {
    s_observeContext = false;
}

void ObserveContextReset() {
    // A character change resets the window contexts; the observe context holds nothing to clear,
    // but a reset without one means the game view's contexts were never made.
    if (!s_observeContext)
        AssertFailed("s_context", __FILE__, __LINE__);
}

bool ObserveContextExists() {
    return s_observeContext;
}
