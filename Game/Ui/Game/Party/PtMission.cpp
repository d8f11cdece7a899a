// The mission panel beside the party window: the mission button through which the leader enters
// the outpost's mission (or the battle or queue of a special outpost, or leaves), the battle entry
// answers of the game view's dialogs and the battle guide; and the redirect panel.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace ptmission {

// Turns button clicks and battle answers into party client requests and keeps the button disabled
// while one is open. PtMissionProc holds a Panel and, in an outpost with a mission entry, creates
// the button child; PtMissionButtonProc holds a Button whose flags record the open request.
// PtMissionStart sets a flag and calls the client, later messages clear it, and Update derives
// label, enabled state and glow from the result. A battle key that cannot be used at once waits in
// the panel for the entering message. PtRedirectProc works apart from these and keeps no object.
constexpr uint32_t MAP_FLAG_SELECT_LIST = 0x100000;
constexpr uint32_t MAP_FLAG_ENTER_LABEL = 0x40000;
// Masking with 0x80100 and comparing with 0x100 asks for two things at once: bit 0x100 set and bit
// 0x80000 clear. Flags of 0x100 pass, 0x80100 and 0 do not.
constexpr uint32_t MAP_MASK_MINIMUM = 0x80100;
constexpr uint32_t MAP_MINIMUM = 0x100;
constexpr TextId TEXT_SEARCH_CANCEL = 24;
constexpr TextId TEXT_SELECT = 1214;
constexpr TextId TEXT_TYPE_9 = 36701;
constexpr TextId TEXT_ENTER = 31436;
constexpr TextId TEXT_ENTER_OTHER = 31437;
constexpr TextId TEXT_SPECIAL_15 = 61768;
constexpr TextId TEXT_SPECIAL_4 = 61767;
constexpr TextId TEXT_BELOW_MINIMUM = 1223;
constexpr TextId TEXT_REDIRECT_LEADER = 1224;
constexpr TextId TEXT_REDIRECT_MEMBER = 1225;
constexpr TextId TEXT_REDIRECT_BUTTON = 1226;
constexpr uint32_t FACE_CLICKED = 7;
constexpr uint32_t NOTICE_DECLINED = 10;
constexpr uint32_t KIND_NO_NOTICE = 8;

// Null when the map id lies outside the mission table, so callers have to test the row.
const ConstMission* MapRow() {
    const uint32_t map = MissionCliGetMapId();
    return map < MISSIONS ? ConstMissionGetClientData(map) : nullptr;
}

// A null payload reads as 0, so a message without data counts as off or as no key.
uint32_t Word(const void* data) {
    return data ? *static_cast<const uint32_t*>(data) : 0;
}

// ---- Mission button ----

struct Button {
    HFrame frame = 0;
    // PT_MISSION_FLAG_SENT marks a request awaiting its answer, PT_MISSION_FLAG_BUSY a selection
    // in progress. Either one disables the face in Update.
    uint32_t flags = 0;
    // The text id last given to the face. It starts at 0, which none of the labels uses, so the
    // first Update sets the text.
    TextId label = 0;
    float phase = 0;
    // Mirrors both the glow's shown state and the render registration, so it must change only
    // together with them, in ShowGlow.
    bool glowing = false;
};

// Reads the alternative bits while the party client reports ready. A map id outside the table
// counts as not done, and the range test keeps it from being used as a bit index.
bool MissionDone() {
    const uint32_t map = MissionCliGetMapId();
    const TBitArray& bits =
        PartyCliIsReady() ? CharCliGetMissionCompleteBitsAlt() : CharCliGetMissionCompleteBits();
    return map < MISSIONS && bits.Test(map);
}

void ShowGlow(Button* button, bool show) {
    const HFrame glow = FrameGetChild(button->frame, PT_MISSION_BUTTON_CHILD_GLOW);
    // Update calls this after many messages. Without the early return each call would restart the
    // cycle at phase 0 and register for rendering again.
    if (show == button->glowing)
        return;
    button->glowing = show;
    FrameShow(glow, show);
    if (show) {
        button->phase = 0;
        FrameSetOpacity(glow, 0);
        FrameRegisterMsg(button->frame, FRAME_MSG_RENDER);
    } else {
        FrameUnregisterMsg(button->frame, FRAME_MSG_RENDER);
    }
}

void Update(Button* button) {
    const HFrame face = FrameGetChild(button->frame, PT_MISSION_BUTTON_CHILD_FACE);
    // A new label lays the button out again, which reaches the button as a notification.
    if (const TextId text = PtMissionButtonLabel(); text != button->label) {
        // Stored before the text is set, so that an Update reached from within the new layout
        // finds the label unchanged and does not set it again.
        button->label = text;
        TArray<char16_t> label;
        CtlBtnSetCodedText(face, TextEncodeIdToBuffer(&label, text));
    }
    const bool enabled = !(button->flags & (PT_MISSION_FLAG_SENT | PT_MISSION_FLAG_BUSY));
    FrameEnable(face, enabled);
    ShowGlow(button, enabled && !MissionDone());
}

void Clicked(Button* button) {
    const ConstMission* row = MapRow();
    const uint32_t size = PtUtilPartySize(0);
    // The minimum holds the start back only if the map row asks for it. With flags 0x100, a value6
    // of 8 and a party of 5, the notice appears and nothing is sent; with 8 members, or with flags
    // 0x80100, the start goes ahead. Confirming the notice starts anyway, from the button's notify
    // case.
    if (row && (row->flags & MAP_MASK_MINIMUM) == MAP_MINIMUM && size < row->value6) {
        TArray<char16_t> name, text;
        TextEncodeIdToBuffer(&name, row->name);
        TextEncodeToBuffer(&text, TEXT_BELOW_MINIMUM, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NUM1,
                           PtUtilMaxPartySize(), TEXT_PARAM_NUM2, size, TEXT_PARAM_END);
        PtUtilShowNotice(button->frame, PT_MISSION_BUTTON_CHILD_NOTICE, text.Ptr());
        return;
    }
    PtMissionStart(1, &button->flags);
    // The notify case returns straight after Clicked, so the new flags have to be shown here.
    Update(button);
}

void Selected(Button* button, const uint32_t* choice) {
    if (!choice)
        return;
    // A choice ends the busy state and counts as sent. For a mission outside the table the sent
    // flag is taken off again below, so neither flag remains and the Update that follows enables
    // the button.
    button->flags = (button->flags | PT_MISSION_FLAG_SENT) & ~PT_MISSION_FLAG_BUSY;
    if (choice[0] >= MISSIONS) {
        // The window keeps to the mission table; a choice past it is nobody's to send.
        LogMsg(LOG_ERROR, "Mission button: mission %u chosen, which names no mission; not sent", choice[0]);
        button->flags &= ~PT_MISSION_FLAG_SENT;
        return;
    }
    PartyCliRequestMap(choice[0], choice[1], 0);
}

void OnButtonCreate(const FrameMsgHdr& hdr) {
    Button* button = PtObj<Button>(hdr);
    const HFrame id = hdr.frameId;
    button->frame = id;
    if (PtUtilMapHasMissionEntry())
        for (const uint32_t msg : {UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_LOCK_CHANGED, UI_MSG_PARTY_SELECT_LIST,
                                   UI_MSG_PARTY_REQUEST_RESULT})
            FrameRegisterMsg(id, msg);
    for (const uint32_t msg : {UI_MSG_MISSION_SELECT, UI_MSG_MISSION_BUTTON_BUSY, UI_MSG_PARTY_LEADER_CHANGED,
                               UI_MSG_PARTY_READY_CHANGED})
        FrameRegisterMsg(id, msg);
    FrameCreate(id, 0x40200, PT_MISSION_BUTTON_CHILD_FACE, UiCtlBtnProc, nullptr, nullptr);
    const HFrame glow = FrameCreate(id, 0, PT_MISSION_BUTTON_CHILD_GLOW, PtMissionGlowProc, nullptr, nullptr);
    // The glow is given the same rectangle as the face, so it must not take the mouse from it.
    FrameSetMouseFlags(glow, 0, 0xFFFFFFFFu);
    // Matches glowing, which starts false. ShowGlow acts only on a difference, so a glow left
    // visible here would not be hidden by a first call with false.
    FrameShow(glow, false);
    Update(button);
}

// ---- Mission panel ----

struct Panel {
    HFrame frame = 0;
    // The battle to join once entering is reported, 0 for none. BattleEntry sets it, Entering uses
    // it up and UI_MSG_PARTY_NOTICE drops it.
    uint32_t pendingKey = 0;
};

HFrame MissionButton(HFrame panel) {
    return FrameGetChild(panel, PT_MISSION_CHILD_BUTTON);
}

// Presses the button by message and not through Clicked, so the minimum party size is not tested
// and PtMissionStart gets 0 instead of 1. Without a button nothing happens.
void ClickButton(HFrame panel) {
    if (const HFrame button = MissionButton(panel))
        FrameSendMsg(button, PT_MISSION_MSG_CLICK, nullptr, nullptr);
}

void CheckModes(HFrame id) {
    if (!FrameTestStyles(id, PT_STYLE_MOBILE))
        return;
    HFrame modes = FrameGetChild(id, PT_MISSION_CHILD_MODES);
    // The mode buttons exist only while both conditions hold. Repeated calls reuse the child and
    // just refresh it, and the first call after a condition fails destroys it.
    if (CharCliGetPartyReadyValue() && MissionCliGetMap() == MISSION_MAP_OUTPOST) {
        if (!modes)
            modes = FrameCreate(id, 0x2300, PT_MISSION_CHILD_MODES, PtModeButtonsProc, nullptr, nullptr);
        FrameEnable(modes, PartyCliIsLeaderFlag() && !PartyCliHasSearch());
        FrameSendMsg(modes, PT_MODE_MSG_REFRESH, nullptr, nullptr);
    } else if (modes) {
        FrameDestroy(modes);
    }
}

// Shows or hides the mission button, which is visible only to a leader without a search. A real
// change needs a relayout, because a hidden button takes no room in PanelMeasure and OnPanelSize.
void CheckRedirect(HFrame id) {
    const HFrame button = MissionButton(id);
    if (!button)
        return;
    const bool show = PartyCliIsLeaderFlag() && !PartyCliHasSearch();
    if (FrameIsShown(button) != show) {
        FrameShow(button, show);
        FrameRelayout(id);
    }
}

void OnPanelCreate(const FrameMsgHdr& hdr) {
    Panel* panel = PtObj<Panel>(hdr);
    const HFrame id = hdr.frameId;
    panel->frame = id;
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && PtUtilMapHasMissionEntry()) {
        FrameCreate(id, 0x300, PT_MISSION_CHILD_BUTTON, PtMissionButtonProc, nullptr, nullptr);
        for (const uint32_t msg : {UI_MSG_PARTY_ENTERING, UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_SELECT_LIST,
                                   UI_MSG_PARTY_REQUEST_RESULT, UI_MSG_MISSION_STATUS_ACCEPT})
            FrameRegisterMsg(id, msg);
    }
    if (PtUtilMapAllowsParty()) {
        FrameRegisterMsg(id, UI_MSG_PARTY_LEADER_CHANGED);
        FrameRegisterMsg(id, UI_MSG_PARTY_LOCK_CHANGED);
        // The ready messages serve CheckModes alone, which does nothing without the mobile style.
        if (hdr.styles & PT_STYLE_MOBILE) {
            FrameRegisterMsg(id, UI_MSG_PARTY_READY);
            FrameRegisterMsg(id, UI_MSG_PARTY_READY_CHANGED);
        }
    }
    // Both run last, so that they bring the children created above to the present state.
    // CheckRedirect does nothing if no button was made.
    CheckModes(id);
    CheckRedirect(id);
}

void BattleEntry(Panel* panel, uint32_t key) {
    // With membership locked, a press in a special outpost would cancel the entry in
    // PtMissionStart. The battle is therefore joined directly, and the guide is sent 0.
    if (PartyCliIsMembershipLocked()) {
        PartyCliJoinBattle(key, u"");
        const uint32_t closed = 0;
        FrameBroadcastMsg(UI_MSG_BATTLE_GUIDE_SHOW, &closed, nullptr);
        return;
    }
    // The key is stored before the click, so that an entering message arriving during the click
    // already finds it.
    panel->pendingKey = key;
    ClickButton(panel->frame);
}

void Entering(Panel* panel, uint32_t on) {
    // Taken and cleared first, so one key joins one battle. A waiting key is used whatever the
    // value of on; without a key, only the value 1 opens the guide.
    const uint32_t key = panel->pendingKey;
    panel->pendingKey = 0;
    if (key) {
        PartyCliJoinBattle(key, u"");
    } else if (on == 1) {
        const uint32_t open = 1;
        FrameBroadcastMsg(UI_MSG_BATTLE_GUIDE_SHOW, &open, nullptr);
    }
}

void RequestResult(Panel* panel, const PartyUiRequestResult* result) {
    // Only the leader sees request results, and kind 8 gets no notice even then.
    if (!result || !PartyCliIsLeaderFlag() || result->kind == KIND_NO_NOTICE)
        return;
    if (!result->text || !result->text[0]) {
        LogMsg(LOG_ERROR, "Mission panel: request result %u came without a text; no notice", result->code);
        return;
    }
    PtUtilShowNotice(panel->frame, PT_MISSION_CHILD_NOTICE, result->text);
}

void OnPanelNotify(Panel* panel, const FrameNotifyData* n) {
    if (n->childCode != PT_MISSION_CHILD_NOTICE)
        return;
    // Confirming presses the button before the notice goes, while declining only removes it. Other
    // notifications leave the notice open.
    if (n->notifyId == PT_NOTICE_NOTIFY_CONFIRMED)
        ClickButton(panel->frame);
    if (n->notifyId == PT_NOTICE_NOTIFY_CONFIRMED || n->notifyId == NOTICE_DECLINED)
        FrameDestroy(n->childId);
}

void OnPanelSize(HFrame id, const FrameSizeMsg* size) {
    Rect m = {0, 0, size->width, size->height};
    FrameMarginsParams p = {};
    // The rectangle m is handed from step to step, so the order counts: first the button, then a
    // gap of 4 at the top, then the mode buttons. A hidden button takes neither room nor gap.
    if (const HFrame button = MissionButton(id); button && FrameIsShown(button)) {
        FramePlaceInMargins(button, 0x112, &m, &p);
        FrameMarginsInset(4, FRAME_MARGIN_TOP, &m);
    }
    if (const HFrame modes = FrameGetChild(id, PT_MISSION_CHILD_MODES))
        FramePlaceInMargins(modes, 0x114, &m, &p);
}

// Has to count the same children as OnPanelSize. A button 30 high and modes 24 high give 30 + 4 +
// 24 = 58; with neither, the height is the floor of 4.
Vec2 PanelMeasure(HFrame id, float width) {
    float height = 0;
    if (const HFrame button = MissionButton(id); button && FrameIsShown(button))
        height += FrameMeasure(button, {width, 0}).y + 4;
    if (const HFrame modes = FrameGetChild(id, PT_MISSION_CHILD_MODES))
        height += FrameMeasure(modes, {width, 0}).y;
    return {width, std::max(4.0f, height)};
}

// ---- Redirect panel ----

void RedirectRefresh(HFrame id) {
    const bool leader = PartyCliIsLeaderFlag();
    PtSetText(FrameGetChild(id, 1), leader ? TEXT_REDIRECT_LEADER : TEXT_REDIRECT_MEMBER, false);
    const HFrame button = FrameGetChild(id, 0);
    if (!button)
        AssertFailed("redirBtn", __FILE__, __LINE__);
    FrameShow(button, leader);
    FrameShow(id, true);
}

}  // namespace ptmission

TextId PtMissionButtonLabel() {
    using namespace ptmission;
    // The first match wins: a search, then the select-list flag, then the kind of outpost. Type 9
    // matters only in ordinary outposts and type 15 only in special ones; the 0x40000 flag is
    // looked at only in ordinary outposts of a type other than 9.
    if (PartyCliHasSearch())
        return TEXT_SEARCH_CANCEL;
    const uint32_t flags = MissionCliGetMapFlags();
    if (flags & MAP_FLAG_SELECT_LIST)
        return TEXT_SELECT;
    const uint32_t type = MissionCliGetMapType();
    if (!PtUtilIsSpecialOutpost()) {
        if (type == 9)
            return TEXT_TYPE_9;
        return (flags & MAP_FLAG_ENTER_LABEL) ? TEXT_ENTER : TEXT_ENTER_OTHER;
    }
    return type == 15 ? TEXT_SPECIAL_15 : TEXT_SPECIAL_4;
}

// Sets the flag before each client call, so an answer arriving within the call can still clear it.
// The flags belong to the caller, which must run Update afterwards to show them. Only the plain
// map request passes value on.
void PtMissionStart(uint32_t value, uint32_t* flags) {
    if (PtUtilIsSpecialOutpost()) {
        *flags |= PT_MISSION_FLAG_SENT;
        // In a special outpost the same press works both ways: it cancels when membership is
        // locked and enters when it is not.
        if (PartyCliIsMembershipLocked())
            PartyCliCancelEnterMission();
        else
            PartyCliEnterMission();
    } else if (MissionCliGetMapFlags() & ptmission::MAP_FLAG_SELECT_LIST) {
        // Asking for the list marks the button busy, not sent. A party already entering leaves
        // instead, as in the ordinary case below.
        if (!PartyCliIsEntering()) {
            *flags |= PT_MISSION_FLAG_BUSY;
            PartyCliRequestSelectList();
        } else {
            *flags |= PT_MISSION_FLAG_SENT;
            PartyCliLeaveParty();
        }
    } else {
        *flags |= PT_MISSION_FLAG_SENT;
        // MISSIONS lies just past the valid map ids, so this request names no entry of the mission
        // table.
        if (!PartyCliIsEntering())
            PartyCliRequestMap(MISSIONS, 0, value);
        else
            PartyCliLeaveParty();
    }
}

PtGlowTuning PtMissionGlowTuning(float speed, float minimum, float maximum) {
    // Three zeros count as no tuning and give the built-in values. One nonzero value is enough to
    // use all three as given: 0, 0.3 and 0.9 mean speed 0, so a glow starting at phase 0 stays at
    // 0.3.
    if (speed == 0 && minimum == 0 && maximum == 0)
        return {PT_GLOW_SPEED, PT_GLOW_MIN, PT_GLOW_MAX};
    return {speed, minimum, maximum};
}

uint32_t PtMissionGlowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const uint32_t result = FrameDefProc(hdr, data, out);
        const auto* build = static_cast<const FrameContentParams*>(data);
        if (build && (build->layers & 0x1) && FrameIsValid(hdr.frameId))
            UiCtlArt::GridEx(hdr.frameId, {0, 0, build->width, build->height}, {32, 32, 32, 32},
                             PT_ART_MISSION_GLOW, 128, 128, UiCtlArt::GRID_OP, 0);
        return result;
    }
    return FrameDefProc(hdr, data, out);
}

float PtMissionGlowStep(float phase, float seconds, float speed) {
    const float next = phase + speed * seconds;
    return next - std::floor(next);
}

// Rises evenly to the maximum at phase 0.5 and falls back towards 1, so the wrap makes no jump.
// Between 0.2 and 0.8, phase 0.25 gives 0.5, phase 0.5 gives 0.8 and phase 0.75 gives 0.5 again.
float PtMissionGlowOpacity(float phase, float minimum, float maximum) {
    return minimum + (maximum - minimum) * (phase <= 0.5f ? 2 * phase : 2 - 2 * phase);
}

// Cases that break run Update at the end, and cases that return skip it. A case that changes the
// flags must therefore break or see to Update itself, as Clicked does.
uint32_t PtMissionButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptmission;
    const HFrame id = hdr.frameId;
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const uint32_t result = FrameDefProc(hdr, data, out);
        OnButtonCreate(hdr);
        return result;
    }
    Button* button = hdr.param && *hdr.param ? PtObj<Button>(hdr) : nullptr;
    if (!button)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            PtObjFree<Button>(hdr);
            return FrameDefProc(hdr, data, out);
        case PT_MISSION_MSG_CLICK:
            PtMissionStart(0, &button->flags);
            break;
        case PT_MISSION_BUTTON_MSG_FLAGS:
            if (out)
                *static_cast<uint32_t*>(out) = button->flags;
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == PT_MISSION_BUTTON_CHILD_FACE && n->notifyId == FACE_CLICKED) {
                Clicked(button);
                return 0;
            }
            if (n->childCode == PT_MISSION_BUTTON_CHILD_NOTICE &&
                (n->notifyId == PT_NOTICE_NOTIFY_CONFIRMED || n->notifyId == NOTICE_DECLINED)) {
                // Starts with 1 like a direct click, but past the size test that raised the
                // notice.
                if (n->notifyId == PT_NOTICE_NOTIFY_CONFIRMED)
                    PtMissionStart(1, &button->flags);
                FrameDestroy(n->childId);
                break;
            }
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_RENDER: {
            // A render message without data counts as no elapsed time and leaves the phase where
            // it is.
            const float seconds = data ? static_cast<const FrameRenderMsg*>(data)->smoothed : 0.0f;
            const UiTuning* tuning = UiGetTuning();
            const PtGlowTuning glow =
                tuning ? PtMissionGlowTuning(tuning->missionStartGlowSpeed, tuning->missionStartGlowMin,
                                             tuning->missionStartGlowMax)
                       : PtGlowTuning{PT_GLOW_SPEED, PT_GLOW_MIN, PT_GLOW_MAX};
            button->phase = PtMissionGlowStep(button->phase, seconds, glow.speed);
            FrameSetOpacity(FrameGetChild(id, PT_MISSION_BUTTON_CHILD_GLOW),
                            PtMissionGlowOpacity(button->phase, glow.minimum, glow.maximum));
            return 0;
        }
        case UI_MSG_PARTY_NOTICE:
        case UI_MSG_PARTY_LOCK_CHANGED:
        case UI_MSG_PARTY_REQUEST_RESULT:
            // Ends only the sent state. A busy button stays disabled until a choice or a busy
            // message of 0 arrives.
            button->flags &= ~PT_MISSION_FLAG_SENT;
            break;
        case UI_MSG_PARTY_SELECT_LIST:
            // The arriving list swaps sent for busy, so the button stays disabled while the choice
            // is open.
            button->flags = (button->flags & ~PT_MISSION_FLAG_SENT) | PT_MISSION_FLAG_BUSY;
            break;
        case UI_MSG_MISSION_SELECT:
            Selected(button, static_cast<const uint32_t*>(data));
            break;
        case UI_MSG_MISSION_BUTTON_BUSY:
            if (Word(data))
                button->flags |= PT_MISSION_FLAG_BUSY;
            else
                button->flags &= ~PT_MISSION_FLAG_BUSY;
            break;
        // Nothing is stored here, but the label and the glow are worked out from client state, so
        // Update has to run.
        case UI_MSG_PARTY_LEADER_CHANGED:
        case UI_MSG_PARTY_READY_CHANGED:
            break;
        case FRAME_MSG_SHOW:
            // The shown state comes in place of the pointer.
            if (!data)
                return FrameDefProc(hdr, data, out);
            // When shown, the default handling runs first and Update then refreshes the button;
            // when hidden, no update is needed.
            FrameDefProc(hdr, data, out);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            for (const uint32_t code :
                 {uint32_t(PT_MISSION_BUTTON_CHILD_FACE), uint32_t(PT_MISSION_BUTTON_CHILD_GLOW)})
                FrameSetRect(FrameGetChild(id, code), {0, 0}, {size->width, size->height});
            return FrameDefProc(hdr, data, out);
        }
        // The face alone decides the button's size; the glow is fitted to it in the size case.
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = FrameMeasure(FrameGetChild(id, PT_MISSION_BUTTON_CHILD_FACE), {m->width, m->height});
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
    // A handler may have led to the end of this frame, so it is checked before Update uses it.
    if (FrameIsValid(id))
        Update(button);
    return 0;
}

uint32_t PtMissionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptmission;
    const HFrame id = hdr.frameId;
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const uint32_t result = FrameDefProc(hdr, data, out);
        OnPanelCreate(hdr);
        return result;
    }
    Panel* panel = hdr.param && *hdr.param ? PtObj<Panel>(hdr) : nullptr;
    if (!panel)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            // The panel must not be used after this; only the default handling follows.
            PtObjFree<Panel>(hdr);
            break;
        case UI_MSG_PARTY_LEADER_CHANGED:
        case UI_MSG_PARTY_LOCK_CHANGED:
            // Leader and lock changes touch both parts: whether the button is visible and whether
            // the mode buttons are enabled.
            CheckRedirect(id);
            CheckModes(id);
            return 0;
        case UI_MSG_PARTY_READY:
        case UI_MSG_PARTY_READY_CHANGED:
            CheckModes(id);
            return 0;
        case UI_MSG_MISSION_STATUS_ACCEPT:
            BattleEntry(panel, Word(data));
            return 0;
        case UI_MSG_PARTY_ENTERING:
            Entering(panel, Word(data));
            return 0;
        case UI_MSG_PARTY_NOTICE:
            // Drops the waiting key, so that a later entering message does not join a battle from
            // an abandoned attempt.
            panel->pendingKey = 0;
            return 0;
        case UI_MSG_PARTY_SELECT_LIST:
            // The panel only passes the list on under another message; the button is registered
            // for the same message itself and turns busy.
            FrameBroadcastMsg(UI_MSG_PARTY_TRAVEL_FORWARD, data, nullptr);
            return 0;
        case UI_MSG_PARTY_REQUEST_RESULT:
            RequestResult(panel, static_cast<const PartyUiRequestResult*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            OnPanelNotify(panel, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            OnPanelSize(id, static_cast<const FrameSizeMsg*>(data));
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = PanelMeasure(id, m->width);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t PtRedirectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptmission;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            PtTextButton(id, 0x440000, 0, TEXT_REDIRECT_BUTTON, u"BtnRedirect");
            FrameCreate(id, 0x24000, 1, CtlTextProc, nullptr, u"TxtRedirect");
            FrameRegisterMsg(id, UI_MSG_PARTY_LEADER_CHANGED);
            // The form is applied once both named children exist, and the refresh comes after
            // their creation because it asserts that the button is there.
            FrameApplyForm(id, u"PtRedirect");
            RedirectRefresh(id);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // RedirectRefresh hides this button from members, so a click normally comes from the
            // leader.
            if (n->childCode == 0 && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                PartyCliRedirect();
            return 0;
        }
        case UI_MSG_PARTY_LEADER_CHANGED:
            RedirectRefresh(id);
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}
