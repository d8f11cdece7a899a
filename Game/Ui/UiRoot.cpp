/*
 * Runs the root window that the rest of the interface hangs from, with its window buttons, menu,
 * options, address confirmation and notices as child frames. UiRootProc receives the root's
 * messages and hands them to helpers, while MenuKeysProc, subclassed onto the same frame, deals
 * with the menu and options. State is kept in file-level variables, which is why only one root may
 * exist at a time. A web address travels from UiRootOpenUrl through an optional confirmation box
 * to OpenNow, after which a timer asks whether the page failed to open. Per-frame work is done
 * here only while the render messages are registered.
 */
#include "Game/Ui/UiRoot.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Stress.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Download/Download.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/DnStat.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiScreen.h"
#include "Game/Ui/UiScreenCover.h"
#include "Game/Ui/UiTexts.h"

#include <cmath>
#include <cstring>

namespace UiRootDetail {

constexpr uint32_t EVENT_WINDOW_MOVED = 35;
constexpr uint32_t MSG_KEY_RELEASED = 34;

// Art.
constexpr uint32_t MSG_BOX_ICONS_ART = 144535;
constexpr uint32_t WINDOW_BUTTONS_ART = 143762;
constexpr uint32_t RATING_ART = 106033;
struct CursorArt {
    uint32_t fileId;
    int32_t hotX;
    int32_t hotY;
};
// The position in this table is the system cursor number that OnCreate passes on, so the order of
// the rows matters.
const CursorArt s_cursors[] = {
    {8957, 0, 0}, {134682, 8, 0}, {134688, 16, 16}, {134690, 16, 16}, {134692, 16, 16}, {134694, 16, 16},
};

// Texts.
constexpr uint32_t TEXT_REMINDER = 31476;
constexpr uint32_t TEXT_REMINDER_LONG = 31477;
constexpr uint32_t TEXT_URL_CONFIRM = 68604;
constexpr uint32_t TEXT_URL_WIKI = 69099;
constexpr uint32_t TEXT_URL_DONT_ASK = 68605;
constexpr uint32_t TEXT_YES = 23;
constexpr uint32_t TEXT_NO = 24;
constexpr uint32_t TEXT_LINE_BREAK = 2;
constexpr uint32_t TEXT_CHAT_LINE = 1643;
constexpr uint32_t TEXT_CHAT_LINE_OBSERVED = 1644;
constexpr uint32_t TEXT_NAME_AND_TAG = 2067;
constexpr uint32_t TEXT_OPTIONS_TITLE = 1345;
constexpr uint32_t TEXT_MENU_TITLE = 1145;
constexpr float MENU_BUTTON_WIDTH = 150;
constexpr uint32_t COMM_TYPE_REMINDER = 2;
constexpr uint32_t COMM_TYPE_OBSERVER = 11;

// Preferences.
constexpr uint32_t FLAG_ACCOUNT_RATING = 18;
constexpr uint32_t FLAG_WINDOWED = 46;
constexpr uint32_t FLAG_WARN_URL_GENERIC = 67;
constexpr uint32_t FLAG_WARN_URL_WIKI = 68;
constexpr uint32_t FLAG_PLATFORM_AUTO_LOGIN = 104;
constexpr uint32_t VALUE_SCREEN_SIZE_X = 14;
constexpr uint32_t VALUE_SCREEN_SIZE_Y = 15;
constexpr uint32_t VALUE_WINDOW_POS_X = 29;
constexpr uint32_t VALUE_WINDOW_POS_Y = 30;
constexpr uint32_t VALUE_WINDOW_SIZE_X = 31;
constexpr uint32_t VALUE_WINDOW_SIZE_Y = 32;
constexpr uint32_t VALUE_SCREEN_BORDERLESS = 37;
constexpr uint32_t VALUE_MOBILE_UI_SCALE = 40;
constexpr uint32_t VALUE_LAST_LOGIN_METHOD = 42;
constexpr uint32_t ENUM_UI_SCALE = 6;

// The messages the root hears while no game view draws.
const uint32_t s_renderMessages[] = {UI_MSG_CHAR_CONTROL_RESET, UI_MSG_CAMERA_MARKER, FRAME_MSG_RENDER};
// Registered by OnPlayState once a play state is set, not when the root is created.
const uint32_t s_chatMessages[] = {UI_MSG_COMM_MESSAGE, UI_MSG_COMM_AGENT, UI_MSG_COMM_NAMED,
                                   UI_MSG_COMM_ABOUT_PLAYER};
// Each of these leads to the same action in UiRootProc, a refresh of the names in the chat edit.
const uint32_t s_nameMessages[] = {UI_MSG_GUILD_JOINED,         UI_MSG_GUILD_LEFT,
                                   UI_MSG_GUILD_MEMBER_ADDED,   UI_MSG_GUILD_MEMBER_REMOVED,
                                   UI_MSG_GUILD_MEMBER_UPDATED, UI_MSG_PARTY_ASSIGNED,
                                   UI_MSG_PARTY_PLAYER_ADDED,   UI_MSG_PARTY_PLAYER_REMOVED};

// The number of live roots. OnCreate and OnDestroy assert that it goes from 0 to 1 and back.
uint32_t s_count;
uint32_t s_debugDisplay;
uint32_t s_interfaceHidden;
// Also tells whether the graph tick is running: the timer is started when this is created and
// removed when it is closed.
HGrPerfGraph s_netGraph;
// May stay null while the traffic graph is open, since it is made only for a game master.
HGrPerfGraph s_pingGraph;
HFrameImageList s_buttonImages;
// Counts the class registrations that share s_buttonImages; the last one to go closes the list.
uint32_t s_buttonUsers;
// The address the confirmation box asks about (the box is the root's one child 9).
char* s_pendingUrl;
// Remembers which of the two warning preferences the "don't ask" tick of the open box applies to.
uint32_t s_pendingWiki;
// The interval last handed to GcSetSendInterval, kept so that UiRootMsgQueueFlushMs can report it.
uint32_t s_lastFlushMs;

uint32_t Modifiers(const void* data) {
    return static_cast<const FrameKeyMsg*>(data)->modifiers;
}

bool DeviceWindowed() {
    return GrDeviceGetStatus(nullptr) == GR_MODE_WINDOWED;
}

// Does nothing without a device, and tolerates a device that has no window.
void MinimizeDevice() {
    if (GrDeviceGetStatus(nullptr) == GR_DEVICE_STATUS_NONE)
        return;
    if (const auto window = static_cast<HOsWnd>(GrDeviceGetWindow(nullptr)))
        OsWindowMinimize(window);
}

// The position is stored only in windowed mode, so that full screen never overwrites where the
// player left the window.
void OnWindowMoved(const EvtHeader*, const void*) {
    if (!DeviceWindowed())
        return;
    PrefSetValue(VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

// ---- Network graph ----

void NetGraphTick(const EvtHeader*, const void*) {
    // Holds because NetGraphClose removes the timer together with the graph.
    ASSERT(s_netGraph);
    const uint32_t traffic[2] = {MsgPerfGetRate(0), MsgPerfGetRate(1)};
    GrPerfGraphRender(s_netGraph, traffic);
    if (s_pingGraph) {
        uint32_t ping[2];
        // The return value is the current ping and the pointer receives the average, which matches
        // the order of the names given when the graph was created.
        ping[0] = GcGetPing(&ping[1]);
        GrPerfGraphRender(s_pingGraph, ping);
    }
    // Each tick books the next one a second later, so the chain runs on until NetGraphClose
    // removes the timer.
    EvtTimerAdd(1.0f, NetGraphTick, 0);
}

// Both pointers are cleared so that a second call is harmless, and the timer is removed because a
// tick without a graph would fail its assertion.
void NetGraphClose() {
    if (!s_netGraph)
        return;
    GrPerfGraphClose(s_netGraph);
    if (s_pingGraph)
        GrPerfGraphClose(s_pingGraph);
    s_netGraph = nullptr;
    s_pingGraph = nullptr;
    EvtTimerRemove(NetGraphTick, 0);
}

// The graphs are made the first time the display is switched on and stay open when it is switched
// off. The test for an existing graph keeps a later switch-on from creating a second one and
// starting a second tick chain.
void ToggleDebugDisplay() {
    s_debugDisplay = !s_debugDisplay;
    GrDeviceSetDebugMode(nullptr, s_debugDisplay);
    if (!s_debugDisplay || s_netGraph)
        return;
    const char16_t* trafficNames[] = {u"Bytes in", u"Bytes out"};
    const GrColor trafficColors[] = {0xFFCDCD00, 0xFF00CDCD};
    s_netGraph = GrPerfGraphCreate(u"Network Traffic", 2, trafficNames, trafficColors, {0, 2000}, 0, nullptr);
    // Decided once, when the graphs are made; a change of game master status later does not add or
    // remove the ping graph.
    if (MissionCliIsGameMaster()) {
        const char16_t* pingNames[] = {u"Current", u"Average"};
        const GrColor pingColors[] = {0xFF00CDCD, 0xFFFFFF00};
        s_pingGraph = GrPerfGraphCreate(u"Ping (ms)", 2, pingNames, pingColors, {0, 1000}, 0, nullptr);
    }
    // No delay here, so the first sample is drawn without waiting out the one-second interval.
    EvtTimerAdd(0.0f, NetGraphTick, 0);
}

void ToggleInterface() {
    s_interfaceHidden = !s_interfaceHidden;
    if (s_interfaceHidden) {
        FrameSetRenderOverride(false);
        AvDisable();
    } else {
        FrameSetRenderOverride(true);
        AvEnable();
    }
}

// ---- Window buttons ----

uint32_t ButtonImage(uint32_t code, bool pushed) {
    // The images come in pairs with the pushed one second: exit uses 0 and 1, restore 2 and 3,
    // minimise 4 and 5.
    const uint32_t image = code == UI_ROOT_CHILD_BTN_EXIT ? 1 : code == UI_ROOT_CHILD_BTN_RESTORE ? 3 : 5;
    return pushed ? image : image - 1;
}

// Builds on the standard button and replaces only its look: no border, and an image from the
// shared list in place of the usual content. Everything else falls through to FrameDefProc.
uint32_t RootButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // The first registration loads the images; later ones only raise the count.
            if (!s_buttonUsers++)
                s_buttonImages = FrameImageListCreateFromArt(17, 7, 0, {21, 21}, {128, 32},
                                                             UiCtlArt::CPath(WINDOW_BUTTONS_ART), 6);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!--s_buttonUsers && s_buttonImages) {
                FrameImageListClose(s_buttonImages);
                s_buttonImages = nullptr;
            }
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            return 0;  // no border
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if ((p->layers & 1) && s_buttonImages) {
                uint32_t code = 0;
                // The button does not carry its own code, so it is found by asking the parent
                // which of the three child codes leads to this frame.
                for (uint32_t c = UI_ROOT_CHILD_BTN_EXIT; c <= UI_ROOT_CHILD_BTN_MIN; ++c) {
                    if (FrameGetChild(FrameGetParent(hdr.frameId), c) == hdr.frameId)
                        code = c;
                }
                uint32_t pushed = 0;
                // The button writes its pushed state into the variable, which picks the image of
                // the pair.
                FrameSendMsg(hdr.frameId, 89, nullptr, &pushed);
                FrameSetLayerImage(hdr.frameId, p->clientRect, s_buttonImages, ButtonImage(code, pushed != 0),
                                   0, nullptr);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void OnButton(uint32_t code) {
    switch (code) {
        case UI_ROOT_CHILD_BTN_EXIT:
            EvtQuit();
            break;
        case UI_ROOT_CHILD_BTN_RESTORE:
            // A borderless window becomes a normal one; full screen becomes a window.
            if (DeviceWindowed())
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            break;
        case UI_ROOT_CHILD_BTN_MIN:
            MinimizeDevice();
            break;
        default:
            break;
    }
}

// ---- Web pages ----

bool AddressAllowed(const char* url) {
    // Only the beginning is compared, 7 characters for http and 8 for https, and StrCmpIA returns
    // 0 on a match. Anything with another scheme, or with none, is refused.
    return !StrCmpIA(url, "http://", 7) || !StrCmpIA(url, "https://", 8);
}

// The page handed to the browser last, while the launcher is asked whether it opened it.
char* s_openingUrl;
// How often the timer has asked since the page was handed over; OpenNow sets it back to 0.
uint32_t s_openerAsks;

void FreeOpeningUrl() {
    if (s_openingUrl)
        MemFree(s_openingUrl);
    s_openingUrl = nullptr;
}

// A page that did not open is said to have not opened, with its address to open by hand.
void ShowNoBrowser(HFrame root, const char* url) {
    // An earlier notice is replaced, as only one child can hold this code.
    if (const HFrame old = FrameGetChild(root, UI_ROOT_CHILD_NO_BROWSER))
        FrameDestroy(old);
    TArray<char16_t> wide;
    // The UTF-8 byte count plus the terminator is always enough room: a character of three bytes
    // becomes one UTF-16 unit and one of four bytes becomes two.
    wide.SetCount(StrLenA(url) + 1);
    StrUtf8ToWide(wide.Ptr(), url, wide.Count());
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, UI_TEXT_NO_BROWSER, TEXT_PARAM_LITERAL1, wide.Ptr(), TEXT_PARAM_END);
    UiErrorDialogCreate(root, UI_ROOT_CHILD_NO_BROWSER, coded.Ptr(), false, true);
}

// Hands the page to the launcher and starts the timer that checks on it. Full screen is minimised
// first so that the browser is not hidden behind the game. The old timer is killed before anything
// else, so it cannot report on the previous page while a new one is being opened.
void OpenNow(HFrame root, const char* url) {
    if (GrDeviceGetStatus(nullptr) == GR_MODE_FULLSCREEN)
        MinimizeDevice();
    FrameKillTimer(root, UI_ROOT_TIMER_OPENER);
    if (UrlOpenA(url)) {
        // The launcher answers later whether a browser took the page.
        FreeOpeningUrl();
        // A copy of its own is needed, because the caller's text may be s_pendingUrl, which is
        // freed when the confirmation box is destroyed, long before the timer has finished asking.
        const uint32_t bytes = StrLenA(url) + 1;
        s_openingUrl = static_cast<char*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
        memcpy(s_openingUrl, url, bytes);
        s_openerAsks = 0;
        FrameSetTimer(root, UI_ROOT_TIMER_OPENER, UI_ROOT_OPENER_SECONDS);
    } else {
        ShowNoBrowser(root, url);
    }
    FrameBroadcastMsg(UI_MSG_URL_OPENED, const_cast<char*>(url), nullptr);
}

// Keeps asking while there is no failure, the count is below UI_ROOT_OPENER_ASKS and an address is
// stored. Otherwise the timer ends and the address is freed, after the notice is shown if the
// launcher did report a failure. Running out of asks therefore counts as success.
void OnOpenerTimer(HFrame root) {
    const bool failed = UrlOpenFailed();
    if (!failed && ++s_openerAsks < UI_ROOT_OPENER_ASKS && s_openingUrl)
        return;
    FrameKillTimer(root, UI_ROOT_TIMER_OPENER);
    if (failed && s_openingUrl)
        ShowNoBrowser(root, s_openingUrl);
    FreeOpeningUrl();
}

void FreePendingUrl() {
    if (s_pendingUrl)
        MemFree(s_pendingUrl);
    s_pendingUrl = nullptr;
}

// Handles the confirmation box: button 2 declines, button 5 opens. The address is freed only on
// the destroyed notification, so it stays valid for either button and is also released when the
// box is closed in some other way.
void OnUrlConfirmNotify(HFrame root, const FrameNotifyData& notify) {
    switch (notify.notifyId) {
        case FRAME_NOTIFY_DESTROYED:
            FreePendingUrl();
            break;
        case DLG_MSG_NOTIFY_BTN_2:
            if (s_pendingUrl)
                FrameBroadcastMsg(UI_MSG_URL_DECLINED, s_pendingUrl, nullptr);
            break;
        case DLG_MSG_NOTIFY_BTN_5: {
            uint32_t ticked = 0;
            FrameSendMsg(notify.childId, 87, nullptr, &ticked);
            // A tick switches off the warning for this kind of address only, so wiki pages and
            // other pages are remembered separately.
            if (ticked)
                PrefSetFlag(s_pendingWiki ? FLAG_WARN_URL_WIKI : FLAG_WARN_URL_GENERIC, false);
            if (s_pendingUrl)
                OpenNow(root, s_pendingUrl);
            break;
        }
        default:
            break;
    }
    (void)root;
}

// ---- Menu and options ----

class CRootMenu : public CCtlLayoutInstance {
public:
    // The create data holds the interface state itself in place of a pointer, as OpenMenu passes
    // it; with no data the state counts as 0.
    void OnCreate(void* data) {
        const uint32_t state =
            uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
        const HFrame title = FrameCreate(m_frameId, 0, 0, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(title, TextEncodeId(TEXT_MENU_TITLE));
        struct Item {
            uint32_t code;
            uint32_t style;
            uint32_t textId;
        };
        // The first number is both the child code and, through OnMessage, the basis of the
        // notification sent to the root, so it must agree with the cases in OnMenuNotify.
        const Item items[] = {
            {1, 0x642000, 79596}, {2, 0x640000, 58772}, {3, 0x644000, 79595}, {4, 0x648000, 79594}};
        for (const Item& item : items) {
            // This button leaves the running game and is therefore left out in any other state.
            // BuildLayout copes by testing whether each child exists.
            if (item.code == 2 && state != UI_STATE_GAME)
                continue;
            const HFrame button =
                FrameCreate(m_frameId, item.style, item.code, UiCtlBtnProc, nullptr, nullptr);
            FrameSendMsg(button, 92, const_cast<char16_t*>(TextEncodeId(item.textId)), nullptr);
        }
    }
    // One column: the title with a margin of 10 all round, then each present button 150 wide.
    void BuildLayout(Ui::CLayout* layout) override {
        layout->BeginColumn(3, 3, true);
        layout->AddChild(0, 1, 0, true)->SetMargins(10, 10, 10, 10);
        for (uint32_t code = 1; code <= 4; ++code) {
            if (FrameGetChild(m_frameId, code))
                layout->AddChild(code, 1, 0, true)->SetDims({MENU_BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_EXACT);
        }
        layout->End();
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The range leaves out the title, which is child 0.
            if (notify->notifyId == FRAME_NOTIFY_EX && notify->childCode >= 1 && notify->childCode <= 4) {
                // Turns the button code into the menu's own notification: codes 1 to 4 become 7 to
                // 10. Button 3, for instance, sends 9, which OnMenuNotify treats as leaving and
                // forgetting the login.
                FrameNotify(hdr.frameId, 6 + notify->childCode, nullptr, nullptr);
                return 0;
            }
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t MenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return CtlInstance<CRootMenu>(hdr, data, out);
}

// Does nothing in the listed states or when a menu is already open. The state is passed along so
// that the menu can choose its buttons.
void OpenMenu(HFrame root) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_ACCOUNT_EDIT ||
        state == UI_STATE_GAME_LEAVING)
        return;
    if (FrameGetChild(root, UI_ROOT_CHILD_MENU))
        return;
    const HFrame menu = FrameCreate(root, 0x30, UI_ROOT_CHILD_MENU, MenuProc,
                                    reinterpret_cast<void*>(uintptr_t(state)), nullptr);
    FrameSubclass(menu, UiCtlDlgProc, 0);
    FrameGamepadActivate(menu);
}

// The options window opened over one pre-game screen belongs to it: when the next screen comes
// (the list after the login, the login after a log-out) it closes rather than stand over a screen
// it was not opened for.
void CloseScreenOptions(HFrame root) {
    UiScreenCoverForget();
    if (const HFrame options = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS))
        FrameDestroy(options);
}

// The same request opens and closes the window. A request from the in-game key counts only during
// the game; the general key and the message also work before it, though not while loading or with
// no state set.
void ToggleOptions(HFrame root, bool fromGameKey) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    if (fromGameKey && state != UI_STATE_GAME)
        return;
    if (const HFrame options = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(options);
        return;
    }
    // Before the game the window holds the keys while it is open: the screen beneath keeps its
    // own default button (the login's Return), which must not fire through the window.
    const uint32_t style =
        state == UI_STATE_GAME ? (fromGameKey ? 0x2020 : 0x20) : 0x1020 | FRAME_STYLE_MODAL;
    const HFrame options =
        FrameCreate(root, style, UI_ROOT_CHILD_OPTIONS, DlgOptionsProc, nullptr, u"Options");
    FrameSubclass(options, UiCtlDlgProc, DLG_OPTIONS_DIALOG_STYLE);
    FrameSetTitle(options, TextEncodeId(TEXT_OPTIONS_TITLE));
    // FrameEnumKeys is called just once, so the title shows the first key bound to the options, or
    // no key text if none is bound.
    uint32_t cursor = 0, key = 0;
    if (FrameEnumKeys(UI_ROOT_KEY_OPTIONS, &cursor, &key))
        FrameSetHotkeyText(options, ConstKeyGetName(key));
    FrameApplyForm(root, u"UiOptions");
    FrameGamepadActivate(options);
    // Keys go to the window just opened, not to the screen beneath it (whose Return would log in).
    FrameSetFocus(options);
    // Before the game, the cover is tied to this window and the screen beneath it;
    // CloseScreenOptions has it forgotten when the screen changes.
    if (state != UI_STATE_GAME)
        UiScreenCoverBegin(options, FrameGetChild(root, UI_ROOT_CHILD_GAME));
}

// Carries out the menu's choice: 7 only closes the menu, 8 and 9 leave the game, 10 quits the
// program. The state is tested again because it may have changed since the menu was opened.
void OnMenuNotify(HFrame root, uint32_t notifyId) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    // Either window may be missing, so each is looked up before it is destroyed.
    const auto destroy = [root](uint32_t code) {
        if (const HFrame child = FrameGetChild(root, code))
            FrameDestroy(child);
    };
    switch (notifyId) {
        case 7:
            destroy(UI_ROOT_CHILD_MENU);
            break;
        case 8: {
            destroy(UI_ROOT_CHILD_MENU);
            const uint32_t leave[2] = {1, 1};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, const_cast<uint32_t*>(leave), nullptr);
            destroy(UI_ROOT_CHILD_OPTIONS);
            break;
        }
        case 9: {
            destroy(UI_ROOT_CHILD_MENU);
            // The remembered login is cleared before the leave message goes out, so that whoever
            // hears the message already sees the new preferences. This and the second number of
            // the pair are the difference from case 8.
            PrefSetValue(VALUE_LAST_LOGIN_METHOD, 0);
            PrefSetFlag(FLAG_PLATFORM_AUTO_LOGIN, false);
            const uint32_t leave[2] = {1, 0};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, const_cast<uint32_t*>(leave), nullptr);
            destroy(UI_ROOT_CHILD_OPTIONS);
            break;
        }
        case 10:
            EvtQuit();
            break;
        default:
            break;
    }
}

// Registration and removal both walk this table and the next one, so an added entry is covered on
// both sides. A new key or message also needs a case in MenuKeysProc.
const uint32_t s_menuKeys[] = {UI_ROOT_KEY_OPTIONS_IN_GAME, UI_ROOT_KEY_OPTIONS, UI_ROOT_KEY_MENU};
const uint32_t s_menuMessages[] = {UI_MSG_GAME_CONNECTING, UI_MSG_OPEN_MENU, UI_MSG_OPEN_OPTIONS};

// Sits on the root frame as a subclass and handles the keys, messages and notifications of the
// menu and options. What it does not consume goes on through FrameDefProc.
uint32_t MenuKeysProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t key : s_menuKeys)
                FrameRegisterKey(hdr.frameId, key, 4);
            for (uint32_t msg : s_menuMessages)
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        case FRAME_MSG_DESTROY:
            for (uint32_t key : s_menuKeys)
                FrameUnregisterKey(hdr.frameId, key, 4);
            for (uint32_t msg : s_menuMessages)
                FrameUnregisterMsg(hdr.frameId, msg);
            break;
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
            // Returning 1 here ends the handling, so the key does not go on to FrameDefProc. The
            // same holds for the options keys below.
            if (key == UI_ROOT_KEY_MENU)
                return OpenMenu(hdr.frameId), 1;
            if (key == UI_ROOT_KEY_OPTIONS || key == UI_ROOT_KEY_OPTIONS_IN_GAME)
                return ToggleOptions(hdr.frameId, key == UI_ROOT_KEY_OPTIONS_IN_GAME), 1;
            break;
        }
        case UI_MSG_OPEN_MENU:
            OpenMenu(hdr.frameId);
            return 0;
        case UI_MSG_OPEN_OPTIONS:
            ToggleOptions(hdr.frameId, false);
            return 0;
        // A connection attempt closes both windows, and then the message carries on to the default
        // handling.
        case UI_MSG_GAME_CONNECTING:
            for (uint32_t code : {UI_ROOT_CHILD_MENU, UI_ROOT_CHILD_OPTIONS}) {
                if (const HFrame child = FrameGetChild(hdr.frameId, code))
                    FrameDestroy(child);
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->childCode == UI_ROOT_CHILD_MENU && notify->notifyId >= FRAME_NOTIFY_EX) {
                OnMenuNotify(hdr.frameId, notify->notifyId);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Rating notice ----

uint32_t RatingNoticeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The notice stands for 3.5 seconds; the timer case then fades it out over a quarter
            // of a second.
            FrameSetTimer(hdr.frameId, 0, 3.5f);
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 1)
                UiCtlArt::Art(hdr.frameId, p->frameRect, RATING_ART, 256, 128, 4, 0, 0);
            break;
        }
        case FRAME_MSG_TIMER:
            FrameFadeOpacity(hdr.frameId, 1.0f, 0.0f, 0.25f, 1);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void OnRatingTimer(HFrame root) {
    // The first call comes one second after the character selection appears, and this moves the
    // timer to an hourly rhythm. It is set before the tests so that the check goes on even when no
    // notice is due.
    FrameSetTimer(root, UI_ROOT_TIMER_RATING, 3600.0f);
    if (GcGetTerritory() != 1 || !PrefGetFlag(FLAG_ACCOUNT_RATING))
        return;
    HFrame notice = FrameGetChild(root, UI_ROOT_CHILD_RATING);
    // A notice that still exists is faded in again instead of being created twice.
    if (!notice)
        notice = FrameCreate(root, 0x20, UI_ROOT_CHILD_RATING, RatingNoticeProc, nullptr, u"RatingKorea");
    FrameSetSiblingLayer(notice, 1);
    FrameFadeOpacity(notice, 0.0f, 1.0f, 0.25f, 4);
    FrameApplyForm(root, u"UiRoot");
}

// ---- Play-time reminder ----

void OnReminderTimer(HFrame root) {
    // Set again before the early return, so the checks continue whether or not a line is due.
    FrameSetTimer(root, UI_ROOT_TIMER_REMINDER, float(UI_ROOT_REMINDER_SECONDS));
    UiContext* context = UiContextGet();
    const uint32_t now = TimeGetMinutes2001();
    // The clock is in minutes, so at least an hour passes between two lines, however often the
    // timer fires.
    if (now - context->lastReminder < 60)
        return;
    context->lastReminder = now;
    const uint32_t elapsed = now - context->playStart;
    // The elapsed time's text lives in a shared scratch buffer: keep a copy while the line is built.
    TArray<char16_t> time;
    TextAppendCodedToBuffer(&time, ConstTimeFormatElapsed(elapsed * 60));
    // Exactly 120 minutes still gets the short text. With playStart at 1000, a reminder at 1120
    // uses it and one at 1125 uses the long text. The formatter above takes seconds, hence the
    // factor of 60.
    const uint32_t textId = elapsed > 120 ? TEXT_REMINDER_LONG : TEXT_REMINDER;
    TArray<char16_t> line;
    TextEncodeToBuffer(&line, textId, TEXT_PARAM_CODED1, time.Ptr(), TEXT_PARAM_END);
    CommCliAddMessage(COMM_TYPE_REMINDER, line.Ptr());
}

// ---- Chat lines ----

// The server texts' record: {comm type, text, name, tag, agent or player, 0}.
struct ChatLine {
    uint32_t commType;
    CodedString text;
    const char16_t* name;
    const char16_t* tag;
    // Read in this code only for UI_MSG_COMM_ABOUT_PLAYER, where it is a player number.
    uint32_t agentOrPlayer;
    uint32_t zero;
};

void AddLine(uint32_t commType, const TArray<char16_t>& text) {
    ChatLogAdd(text.Ptr(), commType);
}

// Turns a server record into one coded chat line. A plain message is added as it is; the other
// kinds wrap the text together with a name. Raw names go in as literal parameters, while names
// that are already coded go in as coded ones, and mixing up the two would garble the line.
void OnChatLine(uint32_t msg, const void* data) {
    const auto* line = static_cast<const ChatLine*>(data);
    TArray<char16_t> text;
    switch (msg) {
        case UI_MSG_COMM_MESSAGE:
            ChatLogAdd(line->text, line->commType);
            return;
        case UI_MSG_COMM_AGENT:
            TextEncodeToBuffer(&text, TEXT_CHAT_LINE, TEXT_PARAM_LITERAL1, line->name ? line->name : u"",
                               TEXT_PARAM_CODED2, line->text, TEXT_PARAM_END);
            break;
        case UI_MSG_COMM_NAMED:
            // The tag is optional. With one, name and tag are first combined into a coded text,
            // which then takes the place of the plain name.
            if (line->tag && line->tag[0]) {
                TArray<char16_t> name;
                TextEncodeToBuffer(&name, TEXT_NAME_AND_TAG, TEXT_PARAM_LITERAL1,
                                   line->name ? line->name : u"", TEXT_PARAM_LITERAL2, line->tag,
                                   TEXT_PARAM_END);
                TextEncodeToBuffer(&text, TEXT_CHAT_LINE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2,
                                   line->text, TEXT_PARAM_END);
            } else {
                TextEncodeToBuffer(&text, TEXT_CHAT_LINE, TEXT_PARAM_LITERAL1, line->name ? line->name : u"",
                                   TEXT_PARAM_CODED2, line->text, TEXT_PARAM_END);
            }
            break;
        case UI_MSG_COMM_ABOUT_PLAYER: {
            // The separate wording needs both conditions: the line is of the observer type and
            // this client is observing.
            const uint32_t textId = line->commType == COMM_TYPE_OBSERVER && MissionCliIsObserver()
                                        ? TEXT_CHAT_LINE_OBSERVED
                                        : TEXT_CHAT_LINE;
            TArray<char16_t> name;
            TextAppendCodedToBuffer(&name, CharCliPlayerGetName(line->agentOrPlayer));
            TextEncodeToBuffer(&text, textId, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2, line->text,
                               TEXT_PARAM_END);
            break;
        }
        default:
            return;
    }
    AddLine(line->commType, text);
}

// ---- The root's messages ----

void OnCreate(const FrameMsgHdr& hdr, void* data) {
    const HFrame root = hdr.frameId;
    // The assertion fails on a second root, because the two would share all the state above.
    if (s_count++)
        AssertFailed("!s_count++", __FILE__, __LINE__);
    EvtRegister(EVENT_WINDOW_MOVED, OnWindowMoved, 0);
    OsSetAppCaption("Varnholt Ostrel");
    const HFrameImageList icons =
        FrameImageListCreateFromArt(17, 7, 0, {64, 64}, {256, 64}, UiCtlArt::CPath(MSG_BOX_ICONS_ART), 3);
    DlgMsgSetImageList(icons);
    FrameImageListClose(icons);
    for (uint32_t i = 0; i < arrsize(s_cursors); ++i)
        FrameSetSystemCursorArt(i, UiCtlArt::CPath(s_cursors[i].fileId), s_cursors[i].hotX,
                                s_cursors[i].hotY);
    FrameRegisterKey(root, UI_ROOT_KEY_SCREENSHOT, 5);
    FrameRegisterKey(root, UI_ROOT_KEY_LANGUAGE, 5);
    FrameRegisterKey(root, UI_ROOT_KEY_INTERFACE, 41);
    FrameRegisterKey(root, UI_ROOT_KEY_DEBUG, 33);
    for (uint32_t msg : s_renderMessages)
        FrameRegisterMsg(root, msg);
    for (uint32_t msg :
         {UI_MSG_PLAY_STATE, UI_MSG_GAME_LEAVE, UI_MSG_CHAR_SELECT_SHOWN, UI_MSG_LOGIN_SCREEN_SHOWN})
        FrameRegisterMsg(root, msg);
    DnStatEnable(true);
    FrameCreate(root, 0x40000, UI_ROOT_CHILD_BTN_EXIT, RootButtonProc, nullptr, u"BtnExit");
    FrameCreate(root, 0x2040000, UI_ROOT_CHILD_BTN_RESTORE, RootButtonProc, nullptr, u"BtnRestore");
    FrameCreate(root, 0x1040000, UI_ROOT_CHILD_BTN_MIN, RootButtonProc, nullptr, u"BtnMin");
    const void* mock = data ? *static_cast<void* const*>(data) : nullptr;
    // A parameter is optional; when it is set, an extra frame for the mock device is added beneath
    // the root.
    if (mock) {
        const HFrame frame =
            FrameCreate(root, 0x400, UI_ROOT_CHILD_MOCK_DEVICE, FrameDefProc, nullptr, u"MockDevice");
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
    }
    const HFrame game = FrameCreate(root, 0, UI_ROOT_CHILD_GAME, UiGameProc, nullptr, u"Game");
    // Placed a layer below its siblings, so that the window buttons and dialogs lie above the
    // game.
    FrameSetSiblingLayer(game, -1);
    FrameSubclass(root, MenuKeysProc, 0);
    FrameApplyForm(root, u"UiRoot");
    for (uint32_t msg : s_nameMessages)
        FrameRegisterMsg(root, msg);
    FrameRegisterMsg(root, UI_MSG_OPEN_URL);
    FrameRegisterMsg(root, FRAME_MSG_SCREEN_SIZE);
}

void OnDestroy() {
    // The zero test comes first so that an unmatched call is caught before the unsigned count can
    // wrap round.
    if (!s_count || --s_count)
        AssertFailed("!--s_count", __FILE__, __LINE__);
    EvtUnregister(EVENT_WINDOW_MOVED, OnWindowMoved);
    ChatShutdown();
    NetGraphClose();
    FreePendingUrl();
    // Both stored addresses are freed here, as the box or the opener timer may not have finished
    // with them when the root goes.
    FreeOpeningUrl();
    s_debugDisplay = 0;
    s_interfaceHidden = 0;
}

// The debug and interface keys need exactly their modifiers: the value is compared as a whole, so
// an additional modifier makes the key do nothing.
void OnKey(HFrame root, const void* data) {
    switch (static_cast<const FrameKeyMsg*>(data)->key) {
        case UI_ROOT_KEY_DEBUG:
            if (Modifiers(data) == 4)
                ToggleDebugDisplay();
            break;
        case UI_ROOT_KEY_INTERFACE:
            if (Modifiers(data) == 6)
                ToggleInterface();
            break;
        case UI_ROOT_KEY_SCREENSHOT:
            // Nothing is captured yet. The request is prepared and the render-done message
            // registered, and UiRootProc takes the picture once a frame has been drawn. Modifier
            // bit 4 turns the argument to false.
            UiScreenPrepare(!(Modifiers(data) & 4));
            FrameRegisterMsg(root, FRAME_MSG_RENDER_DONE);
            break;
        case UI_ROOT_KEY_LANGUAGE:
            UiLanguageToggle();
            break;
        default:
            break;
    }
}

// Stores the mode, the borderless setting and the size. Windowed and full-screen sizes have
// separate preferences, so switching between modes keeps both.
void OnSize() {
    const uint32_t status = GrDeviceGetStatus(nullptr);
    if (status == GR_DEVICE_STATUS_NONE)
        return;
    const uint32_t borderless = GrDeviceGetModeMetric(nullptr, status, GR_METRIC_BORDERLESS);
    PrefSetFlag(FLAG_WINDOWED, status == GR_MODE_WINDOWED);
    PrefSetValue(VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetModeMetric(nullptr, status, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, status, GR_METRIC_HEIGHT);
    if (status == GR_MODE_WINDOWED) {
        PrefSetValue(VALUE_WINDOW_SIZE_X, width);
        PrefSetValue(VALUE_WINDOW_SIZE_Y, height);
    } else {
        PrefSetValue(VALUE_SCREEN_SIZE_X, width);
        PrefSetValue(VALUE_SCREEN_SIZE_Y, height);
    }
}

// The root draws its own buttons when the window has no frame to supply them, in full screen or
// borderless mode. On a Steam Deck, or without a device, they are hidden.
void ShowWindowButtons(HFrame root) {
    const uint32_t status = GrDeviceGetStatus(nullptr);
    const bool shown = status != GR_DEVICE_STATUS_NONE && !GcPlatformIsSteamDeck() &&
                       (status == GR_MODE_FULLSCREEN ||
                        GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS) != 0);
    for (uint32_t code = UI_ROOT_CHILD_BTN_EXIT; code <= UI_ROOT_CHILD_BTN_MIN; ++code) {
        if (const HFrame button = FrameGetChild(root, code))
            FrameShow(button, shown);
    }
}

// Chooses the interface size for the present resolution. With a mock device named in the
// parameters the size is left alone.
void OnScreenSize() {
    if (ParamGetString(PARAM_STRING_MOCK) && ParamGetString(PARAM_STRING_MOCK)[0])
        return;
    const uint32_t status = GrDeviceGetStatus(nullptr);
    if (status == GR_DEVICE_STATUS_NONE)
        return;
    const uint32_t width = GrDeviceGetModeMetric(nullptr, status, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, status, GR_METRIC_HEIGHT);
    int32_t size;
    // One small dimension is enough: 1280 by 600 gets -1, while 1280 by 720 uses the preference.
    if (width <= 800 || height <= 600)
        size = -1;
    else if (GcPlatformIsSteamDeck())
        size = int32_t(PrefGetValue(VALUE_MOBILE_UI_SCALE));
    else
        size = PrefGetEnum(ENUM_UI_SCALE);
    // FrameReapplyUiSize runs in any case; a new size is set only when it differs from the value
    // that call returns.
    if (size != FrameReapplyUiSize())
        FrameSetUiSize(size);
}

// The root's share of per-frame work: downloads, text upkeep, the network send interval and sound
// errors. It runs only while s_renderMessages are registered, so it stops when the game view takes
// over and resumes on UI_MSG_GAME_LEAVE.
void OnRender(const void* data) {
    const float elapsed = static_cast<const FrameRenderMsg*>(data)->smoothed;
    DownloadFlush();
    // Seconds become whole milliseconds by rounding: a frame of 0.0167 seconds counts as 17.
    TextTick(uint32_t(std::lround(elapsed * 1000.0f)));
    TextReleaseBuffers();
    // Read again for each frame, so a changed setting takes effect at once; 16 is used when none
    // is given.
    s_lastFlushMs = MissionCliGetConfigValue("MsgQueueFlushMs", 16);
    GcSetSendInterval(s_lastFlushMs);
    SndDisableOnError();
    if (const uint32_t stress = ParamGetValue(PARAM_VALUE_STRESS)) {
        if (!OsStressTest(stress)) {
            // After a failed stress test the device goes to windowed mode first, so that the
            // message is not shown behind a full-screen picture.
            GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            GrDeviceValidate(nullptr);
            OsShowMalfunction();
        }
    }
}

// Clears the chat history and stops the reminder on each change. Missing data, or a pair of zeros,
// means no play state and ends there; anything else starts the chat, its messages and the reminder
// timer.
void OnPlayState(HFrame root, const void* data) {
    uint32_t state[2] = {};
    if (data)
        memcpy(state, data, sizeof(state));
    CommCliClearHistory();
    FrameKillTimer(root, UI_ROOT_TIMER_REMINDER);
    if (!state[0] && !state[1])
        return;
    ChatStartup();
    for (uint32_t msg : s_chatMessages)
        FrameRegisterMsg(root, msg);
    FrameSetTimer(root, UI_ROOT_TIMER_REMINDER, float(UI_ROOT_REMINDER_SECONDS));
}

void OnNotify(HFrame root, const FrameNotifyData& notify) {
    // The frame is compared as well as the code, so a notification from a box that has since been
    // replaced cannot act on the new address.
    if (notify.childCode == UI_ROOT_CHILD_URL_CONFIRM &&
        FrameGetChild(root, UI_ROOT_CHILD_URL_CONFIRM) == notify.childId)
        return OnUrlConfirmNotify(root, notify);
    if (notify.notifyId == FRAME_NOTIFY_EX && notify.childCode >= UI_ROOT_CHILD_BTN_EXIT &&
        notify.childCode <= UI_ROOT_CHILD_BTN_MIN)
        OnButton(notify.childCode);
}

}  // namespace UiRootDetail

// The graph can be open while the debug display is off, as switching the display off does not
// close it.
bool UiRootNetGraphShown() {
    return UiRootDetail::s_netGraph != nullptr;
}

bool UiRootPingGraphShown() {
    return UiRootDetail::s_pingGraph != nullptr;
}

// Returns 0 until the first frame has been handled by OnRender.
uint32_t UiRootMsgQueueFlushMs() {
    return UiRootDetail::s_lastFlushMs;
}

// The entry point for opening a page. An address must be given and not be empty. Depending on the
// warning preference for its kind, the page opens straight away or waits in s_pendingUrl until the
// confirmation box is answered.
void UiRootOpenUrl(HFrame root, const char* url) {
    using namespace UiRootDetail;
    if (!url)
        AssertFailed("url", __FILE__, __LINE__);
    if (!url[0])
        AssertFailed("url[0]", __FILE__, __LINE__);
    // Addresses may come from server texts: only web pages are handed to the system's opener.
    if (!AddressAllowed(url)) {
        LogMsg(LOG_ERROR, "Ui: not opening \"%s\": only http and https addresses are opened", url);
        FrameBroadcastMsg(UI_MSG_URL_DECLINED, const_cast<char*>(url), nullptr);
        return;
    }
    const bool wiki = UiIsWikiUrl(url);
    if (!PrefGetFlag(wiki ? FLAG_WARN_URL_WIKI : FLAG_WARN_URL_GENERIC))
        return OpenNow(root, url);
    // The old box has to go before the new address is stored, because its destroyed notification
    // frees s_pendingUrl; the other way round, the new address would be lost.
    if (const HFrame old = FrameGetChild(root, UI_ROOT_CHILD_URL_CONFIRM))
        FrameDestroy(old);
    const uint32_t bytes = uint32_t(strlen(url)) + 1;
    // Copied because the box is answered later, when the caller's text may no longer exist.
    s_pendingUrl = static_cast<char*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    memcpy(s_pendingUrl, url, bytes);
    s_pendingWiki = wiki;
    const HFrame box =
        FrameCreate(root, 0x2b000, UI_ROOT_CHILD_URL_CONFIRM, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    TArray<char16_t> message;
    TextAppendIdToBuffer(&message, TEXT_URL_CONFIRM);
    if (wiki) {
        TextAppendIdToBuffer(&message, TEXT_LINE_BREAK);
        TextAppendIdToBuffer(&message, TEXT_URL_WIKI);
    }
    FrameSendMsg(box, 88, message.Ptr(), nullptr);
    FrameSendMsg(box, 90, nullptr, nullptr);
    FrameSendMsg(box, 91, const_cast<char16_t*>(TextEncodeId(TEXT_URL_DONT_ASK)), nullptr);
    FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeId(TEXT_YES)), nullptr);
    FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
}

// Dispatches the root's messages. Each case leaves the switch with break, so FrameDefProc sees
// every message as well and supplies the return value.
uint32_t UiRootProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiRootDetail;
    const HFrame root = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy();
            break;
        case FRAME_MSG_KEY_DOWN:
            OnKey(root, data);
            break;
        case MSG_KEY_RELEASED:
            if (static_cast<const FrameKeyMsg*>(data)->key == UI_ROOT_KEY_LANGUAGE)
                UiLanguageRestore();
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(root, *static_cast<const FrameNotifyData*>(data));
            break;
        case FRAME_MSG_SIZE:
            ShowWindowButtons(root);
            OnSize();
            break;
        case FRAME_MSG_TIMER: {
            const uint32_t timer = static_cast<const FrameTimerMsg*>(data)->timerId;
            if (timer == UI_ROOT_TIMER_RATING)
                OnRatingTimer(root);
            else if (timer == UI_ROOT_TIMER_OPENER)
                OnOpenerTimer(root);
            else if (timer == UI_ROOT_TIMER_REMINDER)
                OnReminderTimer(root);
            break;
        }
        case FRAME_MSG_RENDER:
            OnRender(data);
            break;
        case FRAME_MSG_RENDER_DONE:
            // One frame is enough for a screenshot, so the message is dropped until the next key
            // press registers it again.
            FrameUnregisterMsg(root, FRAME_MSG_RENDER_DONE);
            if (UiScreenIsWaiting())
                UiScreenCapture();
            break;
        case FRAME_MSG_SCREEN_SIZE:
            OnScreenSize();
            break;
        case UI_MSG_CHAR_CONTROL_RESET:
        case UI_MSG_CAMERA_MARKER:
            // The game view draws from here on and takes the per-frame duties.
            for (uint32_t msg : s_renderMessages)
                FrameUnregisterMsg(root, msg);
            ChatLogResumeWhispers();
            break;
        case UI_MSG_PLAY_STATE:
            OnPlayState(root, data);
            break;
        case UI_MSG_COMM_MESSAGE:
        case UI_MSG_COMM_AGENT:
        case UI_MSG_COMM_NAMED:
        case UI_MSG_COMM_ABOUT_PLAYER:
            OnChatLine(hdr.msgId, data);
            break;
        case UI_MSG_GAME_LEAVE:
            ChatLogHoldWhispers();
            MissionCliDisconnect();
            // The counterpart of the removal above: with the game view gone, the root takes back
            // the per-frame duties.
            for (uint32_t msg : s_renderMessages)
                FrameRegisterMsg(root, msg);
            break;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_MEMBER_ADDED:
        case UI_MSG_GUILD_MEMBER_REMOVED:
        case UI_MSG_GUILD_MEMBER_UPDATED:
        case UI_MSG_PARTY_ASSIGNED:
        case UI_MSG_PARTY_PLAYER_ADDED:
        case UI_MSG_PARTY_PLAYER_REMOVED:
            ChatEditRefreshNames();
            break;
        case UI_MSG_CHAR_SELECT_SHOWN:
            // Restarts the wait, so the rating notice is considered one second after this screen
            // appears, whatever was left of the hourly interval.
            FrameKillTimer(root, UI_ROOT_TIMER_RATING);
            FrameSetTimer(root, UI_ROOT_TIMER_RATING, 1.0f);
            CloseScreenOptions(root);
            break;
        case UI_MSG_LOGIN_SCREEN_SHOWN:
            // No rating notice comes up over the login screen; the timer starts again with the
            // character selection.
            FrameKillTimer(root, UI_ROOT_TIMER_RATING);
            CloseScreenOptions(root);
            break;
        case UI_MSG_OPEN_URL:
            UiRootOpenUrl(root, static_cast<const char*>(data));
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
