// The automated tournament window: its two pages, the five-second refresh of the shown instance's
// parties, the list page's buttons, and the context that remembers the instance last looked at.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Game/Ui/Game/Tournament/AtnInt.h"
#include "Game/Ui/UiMsg.h"

#include <new>

namespace atnmain {

constexpr TextId TEXT_TITLE = 63120;
constexpr TextId TEXT_CLOSE = 40;
constexpr TextId TEXT_OPEN = 59774;
constexpr TextId TEXT_LIST_TITLE = 59773;
constexpr uint32_t DIALOG_AUTO_TOURN = 9;
// Tournament ids past this are not remembered: the server picks ids, the context's size must not
// follow them.
constexpr uint32_t REMEMBERED_IDS_MAX = 0x10000;

// Notification ids the parties page sends up. The list page's enum below reuses 7 and 8 with other
// meanings, so CMain::OnNotify must look at the child code before the id: 7 from the parties page
// goes back to the list, 7 from the list page closes the window.
enum : uint32_t {
    NOTIFY_BACK = 7,
    NOTIFY_CLOSE = 8,
    NOTIFY_INSTANCE = 9,
    NOTIFY_SORT = 10,
};
enum : uint32_t {
    LIST_PAGE_NOTIFY_CLOSE = 7,
    LIST_PAGE_NOTIFY_OPEN = 8,
};

// Null until AtnContextCreate runs and again after AtnContextDestroy. It lives apart from the
// window, so remembered instances survive closing and reopening it.
AtnContext* s_context;

// The word travels as the address of this parameter, so a receiver must copy it before the
// broadcast returns.
void Broadcast(uint32_t msg, uint32_t word) {
    FrameBroadcastMsg(msg, &word, nullptr);
}

// ---- List page ----

class CListPage : public CCtlInstance {
public:
    // Tournament id last reported by the list, with 0 for no selection. The open button is enabled
    // exactly when a report was nonzero.
    uint32_t m_selected;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnCreate(void*) override {
        const HFrame close =
            FrameCreate(m_frameId, 0x40100, ATN_LIST_PAGE_CHILD_CLOSE, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(close, TextEncodeId(TEXT_CLOSE));
        const HFrame open =
            FrameCreate(m_frameId, 0x40100, ATN_LIST_PAGE_CHILD_OPEN, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(open, TextEncodeId(TEXT_OPEN));
        // Nothing is selected yet; OnNotify enables the button on the first nonzero selection.
        FrameEnable(open, false);
        const HFrame title =
            FrameCreate(m_frameId, 0x100, ATN_LIST_PAGE_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(title, TextEncodeId(TEXT_LIST_TITLE));
        FrameCreate(m_frameId, 0, ATN_LIST_PAGE_CHILD_LIST, AtnTournamentListProc, nullptr, nullptr);
    }
    // Sends the selected id up packed into the pointer value itself, not as an address;
    // CMain::OnNotify unpacks it with the reverse cast. The zero check matters because the list's
    // own open notification gets here without passing through the button's enabled state.
    void Open() {
        if (m_selected)
            FrameNotify(m_frameId, LIST_PAGE_NOTIFY_OPEN, reinterpret_cast<void*>(uintptr_t(m_selected)),
                        nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (!n)
            return;
        if (AtnButtonPressed(*n, ATN_LIST_PAGE_CHILD_CLOSE)) {
            FrameNotify(m_frameId, LIST_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
        } else if (AtnButtonPressed(*n, ATN_LIST_PAGE_CHILD_OPEN)) {
            Open();
        } else if (n->childCode == ATN_LIST_PAGE_CHILD_LIST) {
            // An opened item acts as the open button.
            if (n->notifyId == 7) {
                Open();
            } else if (n->notifyId == 8) {
                m_selected = uint32_t(reinterpret_cast<uintptr_t>(n->data));
                FrameEnable(Child(ATN_LIST_PAGE_CHILD_OPEN), m_selected != 0);
            }
        }
    }
    // Works inward: title, then buttons, then the list in what remains. If the title leaves y from
    // 0 to 300, the font height is 16 and the taller button is 24, y1 drops to 284 and y0 rises to
    // 40, giving the list 244.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float font = FrameGetFontHeight(m_frameId);
        Rect m{0, 0, size->width, size->height};
        FrameMarginsParams title{};
        FramePlaceInMargins(Child(ATN_LIST_PAGE_CHILD_TITLE), 0x130, &m, &title);
        m.y1 = std::max(m.y0, m.y1 - font);
        // The buttons are placed against a copy, so m changes only through the explicit step below
        // that reserves their height.
        Rect buttons = m;
        float height = 0;
        for (const uint32_t code : {ATN_LIST_PAGE_CHILD_CLOSE, ATN_LIST_PAGE_CHILD_OPEN}) {
            FrameMarginsParams params = AtnParams(FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0);
            FramePlaceInMargins(Child(code), code == ATN_LIST_PAGE_CHILD_CLOSE ? 0x89 : 0x109, &buttons,
                                &params);
            height = std::max(height, params.placedHeight);
        }
        // Clamped to y1 so that a very small window gives the list an empty rectangle, not an
        // inverted one.
        m.y0 = std::min(m.y1, m.y0 + height + font);
        FrameMarginsParams list{};
        FramePlaceInMargins(Child(ATN_LIST_PAGE_CHILD_LIST), 0x60, &m, &list);
    }
};

// ---- Window ----

class CMain : public CCtlInstance {
public:
    uint32_t m_instanceId;
    // Keeps its value when the window goes back to the list, as does m_instanceId. Only m_pageMode
    // tells whether the pair is on screen.
    uint32_t m_tournId;
    uint32_t m_pageMode;
    // Set once the opening broadcast is due, so OnDestroy sends the matching 0 only after a 1.
    bool m_announced;

    HFrame Parties() const { return FrameGetChild(m_frameId, ATN_CHILD_PARTIES); }
    HFrame ListPage() const { return FrameGetChild(m_frameId, ATN_CHILD_LIST_PAGE); }
    // A page's notification may close the window under a call: callers keep the id, not this.
    static bool Gone(HFrame id) { return !FrameIsValid(id) || !FrameGetClassInstance(id, AtnMainProc); }

    // createParam may be null or point to an agent id; a valid agent with a nonempty name titles
    // the window, otherwise the fixed title does. Both pages must exist before ShowPage, which
    // finds them by child code.
    void OnCreate(void* createParam) override {
        m_pageMode = ATN_PAGE_NONE;
        FrameCreate(m_frameId, 0, ATN_CHILD_LIST_PAGE, AtnListPageProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0, ATN_CHILD_PARTIES, AtnViewPartiesProc, nullptr, nullptr);
        const auto* agent = static_cast<const uint32_t*>(createParam);
        const char16_t* name = agent && AgentIsValid(*agent) ? CharCliAgentGetName(*agent) : nullptr;
        FrameSetTitle(m_frameId, name && name[0] ? name : TextEncodeId(TEXT_TITLE));
        // The same four messages are routed by AtnMainProc to OnGameMsg. A new one needs an entry
        // here, in that switch and in OnGameMsg.
        for (const uint32_t msg : {UI_MSG_PARTY_BATTLE_LIST_CHANGED, UI_MSG_TOURNAMENTS_CHANGED,
                                   UI_MSG_TOURNAMENT_BRACKET_CHANGED, UI_MSG_TOURNAMENT_WINDOW_QUERY})
            FrameRegisterMsg(m_frameId, msg);
        m_announced = true;
        Broadcast(UI_MSG_TOURNAMENT_WINDOW_CHANGED, 1);
        // Kept last because the refresh inside may close the window, and nothing here touches
        // members afterwards.
        ShowPage(0, 0);
    }
    void OnDestroy() override {
        FrameKillTimer(m_frameId, ATN_TIMER_REFRESH);
        if (m_announced)
            Broadcast(UI_MSG_TOURNAMENT_WINDOW_CHANGED, 0);
        m_announced = false;
    }
    // Killing the old timer first makes the next tick come a full interval after the latest
    // refresh, instead of soon after it.
    void RestartTimer() {
        if (!FrameIsValid(m_frameId))
            return;
        FrameKillTimer(m_frameId, ATN_TIMER_REFRESH);
        FrameSetTimer(m_frameId, ATN_TIMER_REFRESH, ATN_REFRESH_SECONDS);
    }
    // Needs both ids nonzero. ShowPage guarantees that by running ChooseInstance first, and
    // OnTimer tests them itself.
    void Request() {
        if (!m_tournId)
            AssertFailed("m_tournId", __FILE__, __LINE__);
        if (!m_instanceId)
            AssertFailed("m_instanceId", __FILE__, __LINE__);
        MissionCliRefreshBracket(m_tournId, m_instanceId);
    }
    // Picks the first usable of: the wanted instance, the remembered one, the player's own, then
    // 1. With 4 as the instance count, a remembered 3 is kept but a remembered 5 is dropped; if
    // the own instance is 0 too, the result is 1. A nonzero wanted value is taken without a range
    // check. The result is never 0, which Request relies on.
    void ChooseInstance(uint32_t wanted) {
        AtnContext* context = AtnContextGet();
        const bool remembered = m_tournId < REMEMBERED_IDS_MAX;
        // The array is indexed by tournament id and grows on demand. With 10 slots and id 12 it
        // becomes 13 long, and slots 10 to 12 are zeroed so they read as not remembered.
        if (remembered && m_tournId >= context->instances.Count()) {
            const uint32_t from = context->instances.Count();
            context->instances.SetCount(m_tournId + 1);
            for (uint32_t i = from; i <= m_tournId; ++i)
                context->instances[i] = 0;
        }
        uint32_t instance = wanted;
        if (!instance) {
            instance = remembered ? context->instances[m_tournId] : 0;
            const MissionTournament* tourn = MissionCliGetTournament(m_tournId);
            // A tournament the client lacks counts as having no instances, which rejects whatever
            // was remembered for it.
            const uint32_t count = tourn ? MissionTournamentGetInfo(*tourn).instanceCount : 0;
            if (!instance || instance >= count) {
                instance = MissionCliGetTournamentOwnInstance(m_tournId);
                if (!instance)
                    instance = 1;
            }
        }
        // Stores fallbacks as well as explicit choices, replacing a remembered value that went out
        // of range.
        if (remembered)
            context->instances[m_tournId] = instance;
        m_instanceId = instance;
        FrameSendMsg(Parties(), ATN_PARTIES_MSG_INSTANCE, reinterpret_cast<void*>(uintptr_t(instance)),
                     nullptr);
        // The sort order is resent from the preference each time an instance is chosen.
        FrameSendMsg(Parties(), ATN_PARTIES_MSG_SORT,
                     reinterpret_cast<void*>(uintptr_t(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT))),
                     nullptr);
    }
    // Both return false when the window went away meanwhile.
    bool RefreshShown() {
        // Copied before any message is sent, since Gone must be asked with an id that outlives
        // this object.
        const HFrame id = m_frameId;
        if (m_pageMode == ATN_PAGE_PARTIES) {
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_UPDATE, nullptr, nullptr);
        } else if (m_pageMode == ATN_PAGE_LIST) {
            // Rebuild comes before markers, so the markers apply to the new rows. The window is
            // checked in between because ListPage() reads a member.
            FrameSendMsg(ListPage(), ATN_LIST_MSG_REBUILD, nullptr, nullptr);
            if (Gone(id))
                return false;
            FrameSendMsg(ListPage(), ATN_LIST_MSG_MARKERS, nullptr, nullptr);
        }
        return !Gone(id);
    }
    // The parties page refreshes while it is the one shown.
    bool RefreshParties() {
        const HFrame id = m_frameId;
        if (m_pageMode == ATN_PAGE_PARTIES)
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_REFRESH, nullptr, nullptr);
        return !Gone(id);
    }
    // A zero tournId shows the list, anything else the parties page; a zero instance lets
    // ChooseInstance decide. m_tournId must be set before ChooseInstance, which uses it as the
    // index into the remembered instances.
    void ShowPage(uint32_t tournId, uint32_t instance) {
        if (tournId) {
            m_tournId = tournId;
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_TOURNAMENT, reinterpret_cast<void*>(uintptr_t(tournId)),
                         nullptr);
            ChooseInstance(instance);
            m_pageMode = ATN_PAGE_PARTIES;
            FrameShow(Parties(), true);
            FrameShow(ListPage(), false);
        } else {
            m_pageMode = ATN_PAGE_LIST;
            FrameShow(Parties(), false);
            FrameShow(ListPage(), true);
        }
        if (m_pageMode == ATN_PAGE_PARTIES)
            Request();
        RestartTimer();
        // The short circuit keeps RefreshParties and the timer from being reached once a refresh
        // has closed the window.
        if (RefreshShown() && RefreshParties())
            RestartTimer();
    }
    // A tournament the client lacks shows the list; the list's detail then names nothing.
    void ShowTournament(uint32_t tournId) {
        if (!tournId || !MissionCliGetTournament(tournId)) {
            ShowPage(0, 0);
            return;
        }
        // ShowPage may close the window, so the id is saved to test before the last message. The
        // back button message is sent only on this route, not when a tournament is opened from the
        // list page.
        const HFrame id = m_frameId;
        ShowPage(tournId, 0);
        if (!Gone(id))
            FrameSendMsg(Parties(), ATN_PARTIES_MSG_BACK_BUTTON, nullptr, nullptr);
    }
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer || timer->timerId != ATN_TIMER_REFRESH)
            return;
        // On the list page the timer keeps running but requests nothing.
        if (m_pageMode == ATN_PAGE_PARTIES && m_tournId && m_instanceId)
            Request();
        RestartTimer();
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (!n)
            return;
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        if (n->childCode == ATN_CHILD_PARTIES) {
            switch (n->notifyId) {
                case NOTIFY_BACK:
                    ShowPage(0, 0);
                    break;
                case NOTIFY_CLOSE:
                    FrameClose(m_frameId);
                    break;
                case NOTIFY_INSTANCE:
                    // Same tournament, new instance; a value of 0 falls back to the remembered
                    // one.
                    ShowPage(m_tournId, value);
                    break;
                case NOTIFY_SORT:
                    // The payload is passed on still packed. ChooseInstance later resends the
                    // order from the preference, so a new order outlasts an instance change only
                    // if the preference holds it.
                    FrameSendMsg(Parties(), ATN_PARTIES_MSG_SORT, n->data, nullptr);
                    if (RefreshParties())
                        RestartTimer();
                    break;
                default:
                    break;
            }
        } else if (n->childCode == ATN_CHILD_LIST_PAGE) {
            if (n->notifyId == LIST_PAGE_NOTIFY_CLOSE)
                FrameClose(m_frameId);
            else if (n->notifyId == LIST_PAGE_NOTIFY_OPEN && value)
                ShowPage(value, 0);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // The hidden page is laid out too, so ShowPage only has to switch visibility.
        for (const HFrame page : {Parties(), ListPage()}) {
            Rect margins{0, 0, size->width, size->height};
            FrameMarginsParams params{};
            FramePlaceInMargins(page, 0x60, &margins, &params);
        }
    }
    void OnGameMsg(uint32_t msg, void* data, void* out) {
        switch (msg) {
            case UI_MSG_PARTY_BATTLE_LIST_CHANGED:
                // Only the markers depend on this message here, so the rows are not rebuilt.
                if (m_pageMode == ATN_PAGE_LIST)
                    FrameSendMsg(ListPage(), ATN_LIST_MSG_MARKERS, nullptr, nullptr);
                break;
            case UI_MSG_TOURNAMENTS_CHANGED:
                if (RefreshShown() && RefreshParties())
                    RestartTimer();
                break;
            case UI_MSG_TOURNAMENT_BRACKET_CHANGED: {
                const auto* ids = static_cast<const uint32_t*>(data);
                // The payload is a tournament id followed by an instance id. While 12 and 3 are
                // shown, a change to 12 and 4 is ignored.
                if (ids && ids[0] == m_tournId && ids[1] == m_instanceId && RefreshParties())
                    RestartTimer();
                break;
            }
            // Answers 1 whichever page is up. Nothing here writes 0, so the asker should preset
            // its variable.
            case UI_MSG_TOURNAMENT_WINDOW_QUERY:
                if (!out)
                    AssertFailed("isShown", __FILE__, __LINE__);
                *static_cast<uint32_t*>(out) = 1;
                break;
            default:
                break;
        }
    }
};

}  // namespace atnmain

using namespace atnmain;

void AtnContextCreate() {
    if (s_context)
        AssertFailed("!s_context", __FILE__, __LINE__);
    // Built in place on MemAlloc memory, which is why AtnContextDestroy calls the destructor by
    // hand and then MemFree.
    s_context = new (MemAlloc(sizeof(AtnContext), 0, __FILE__, __LINE__)) AtnContext{TArray<uint32_t>(64)};
}

// Accepts a missing context, because both the registered ops and AtnUnregister can call it.
void AtnContextDestroy() {
    if (!s_context)
        return;
    s_context->~AtnContext();
    MemFree(s_context);
    s_context = nullptr;
}

void AtnContextReset() {
    if (!s_context)
        AssertFailed("s_context", __FILE__, __LINE__);
    // Keeps the object and forgets every choice; ChooseInstance zeroes slots again as the array
    // regrows.
    s_context->instances.SetCount(0);
}

AtnContext* AtnContextGet() {
    if (!s_context)
        AssertFailed("s_context", __FILE__, __LINE__);
    return s_context;
}

bool AtnContextExists() {
    return s_context != nullptr;
}

// Rebuild and marker messages are handed unchanged to the inner list, and dropped if that child
// does not exist. Everything else goes to the CListPage instance.
uint32_t AtnListPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == ATN_LIST_MSG_REBUILD || hdr.msgId == ATN_LIST_MSG_MARKERS) {
        if (const HFrame list = FrameGetChild(hdr.frameId, ATN_LIST_PAGE_CHILD_LIST))
            FrameSendMsg(list, hdr.msgId, data, out);
        return 0;
    }
    return UiCtlInstance<CListPage>(hdr, data, out);
}

uint32_t AtnMainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case ATN_MSG_SHOW_TOURNAMENT:
            // Null data counts as tournament 0, which shows the list page.
            UiCtlInstanceGet<CMain>(hdr)->ShowTournament(data ? *static_cast<const uint32_t*>(data) : 0);
            return 0;
        case UI_MSG_PARTY_BATTLE_LIST_CHANGED:
        case UI_MSG_TOURNAMENTS_CHANGED:
        case UI_MSG_TOURNAMENT_BRACKET_CHANGED:
        case UI_MSG_TOURNAMENT_WINDOW_QUERY:
            UiCtlInstanceGet<CMain>(hdr)->OnGameMsg(hdr.msgId, data, out);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CMain>(hdr, data, out);
}

// A window without an AtnMainProc instance yields the empty state. On the list page the ids may
// still name the last tournament viewed, so callers should check the page mode first.
AtnMainState AtnMainGetState(HFrame window) {
    const auto* main =
        static_cast<const CMain*>(static_cast<CCtlInstance*>(FrameGetClassInstance(window, AtnMainProc)));
    return main ? AtnMainState{main->m_pageMode, main->m_tournId, main->m_instanceId}
                : AtnMainState{ATN_PAGE_NONE, 0, 0};
}

namespace {
// Registered by address, so it needs static storage.
const GmWindowContextOps s_atnContextOps = {AtnContextCreate, AtnContextDestroy, AtnContextReset};
}  // namespace

void AtnRegister() {
    GmViewSetDialogProc(DIALOG_AUTO_TOURN, AtnMainProc);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_ATN, &s_atnContextOps);
}

// The game interface's context no longer reaches the window's once the ops are gone: it goes now.
void AtnUnregister() {
    GmViewSetDialogProc(DIALOG_AUTO_TOURN, nullptr);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_ATN, nullptr);
    AtnContextDestroy();
}
