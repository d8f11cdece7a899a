// The pet commander: one pet's portrait, health, effects and its three mode buttons. The
// aggressive button also locks the pet onto the player's hostile target, and releases it again.
#include "Game/Ui/Game/Controls/GmCommander.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCommanderInt.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t TEXT_PET_TITLE = 63271;
// Indexed by mode. Entry 0 is 0 because the tip of mode 0 depends on the lock and the target, so
// PetButtonState picks one of the texts below for it.
constexpr uint32_t TEXT_PET_MODE_TIPS[CHAR_AI_MODES] = {0, 58775, 58776};
constexpr uint32_t TEXT_PET_LOCKED = 56286;
constexpr uint32_t TEXT_PET_ATTACK = 56285;
constexpr uint32_t TEXT_PET_NONE = 56287;
// Equals no button's mode, so no button shows as pressed, and the range test in PetButtonClick
// rejects it.
constexpr uint32_t PET_MODE_UNKNOWN = 0xFFFFFFFFu;
// Notifications of a mode button to its window.
enum : uint32_t {
    // The three getters write through the notification's out pointer, so the sender must supply
    // one. The setter carries the new lock in its data and needs no out.
    PET_NOTIFY_GET_PET = 7,
    PET_NOTIFY_GET_MODE = 8,  // data 1: the displayed mode (0 while locked), 0: the stored one
    PET_NOTIFY_GET_LOCK = 9,
    PET_NOTIFY_SET_LOCK = 10,
};

// Both lists are shared by all mode buttons and set up through the class messages. Drawing tests
// each one before using it.
HFrameImageList s_petModeImages;
HFrameImageList s_petHighlight;

void* PetValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// Reads a message record as an array of 32-bit words. A null record gives 0 for any index; a
// non-null one must be long enough for the index.
uint32_t PetWord(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

struct PetWindow {
    HFrame frame;
    AgentId pet;
    // The mode to go back to when a lock ends. Mode messages do not change it while locked is
    // non-zero.
    uint32_t aiMode;
    // The agent the pet is locked onto, 0 for no lock.
    AgentId locked;
};

struct PetModeButton {
    HFrame frame;
    uint32_t mode;
};

void PetButtonsRefresh(HFrame window);

// Called at creation and again on a rename. The name is encoded first because the title text takes
// it as a coded parameter; a pet without a record or with an empty name gets the placeholder text.
void PetTitle(PetWindow* w) {
    CharPetInfo record{};
    TArray<char16_t> name, title;
    if (CharCliCommanderGet(w->pet, &record) && record.name && record.name[0])
        TextEncodeToBuffer(&name, 8, TEXT_PARAM_LITERAL1, record.name, TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&name, GM_COMMANDER_TARGET_NAME_NONE);
    // The number comes from whoever answers the broadcast. If nobody does, it stays 0 and the
    // title is still built.
    uint32_t number = 0;
    const uint32_t query[2] = {w->pet, 0};
    FrameBroadcastMsg(UI_MSG_PET_COMMANDER_NUMBER, const_cast<uint32_t*>(query), &number);
    TextEncodeToBuffer(&title, TEXT_PET_TITLE, TEXT_PARAM_NUM1, number, TEXT_PARAM_CODED1, name.Ptr(),
                       TEXT_PARAM_END);
    FrameSetTitle(w->frame, title.Ptr());
}

void PetWindowCreate(const FrameMsgHdr& hdr, void* data) {
    auto* w = GmCtlObjNew<PetWindow>(hdr, "!*hdr.param");
    // The create data points to a pointer-sized slot whose value is the agent id itself, not an
    // address to follow. Null data gives agent 0.
    const AgentId pet = data ? AgentId(reinterpret_cast<uintptr_t>(*static_cast<void**>(data))) : 0;
    *w = {hdr.frameId, pet, PET_MODE_UNKNOWN, 0};
    const HFrame frame = hdr.frameId;
    // The window's state is filled in before this loop, because the buttons hold only their mode
    // and ask the window for everything else.
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        FrameCreate(frame, 0x100, GM_PET_COMMANDER_CHILD_MODE_FIRST + mode, PetCommanderModeButtonProc,
                    PetValue(mode), nullptr);
    const HFrame doll =
        FrameCreate(frame, 0x2000, GM_PET_COMMANDER_CHILD_DOLL, GmAgentDollProc, nullptr, nullptr);
    GmDollView view{0, 0, 14};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, &view, nullptr);
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, PetValue(pet), nullptr);
    GmDollPreset preset{3, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
    const FrameProc effects = GmCommanderEffectMonitorProc();
    FrameCreate(frame, 0x4100, GM_PET_COMMANDER_CHILD_EFFECTS, effects, nullptr, nullptr);
    FrameCreate(frame, 0xa0100, GM_PET_COMMANDER_CHILD_STATUS, GmAgentStatusProc, nullptr, nullptr);
    FrameCreate(frame, 0x6100, GM_PET_COMMANDER_CHILD_EFFECTS_ABOVE, effects, nullptr, nullptr);
    // These three children take their agent through message 86, while the doll has its own message
    // for it.
    for (uint32_t code : {uint32_t(GM_PET_COMMANDER_CHILD_EFFECTS), uint32_t(GM_PET_COMMANDER_CHILD_STATUS),
                          uint32_t(GM_PET_COMMANDER_CHILD_EFFECTS_ABOVE)})
        FrameSendMsg(FrameGetChild(frame, code), 86, PetValue(pet), nullptr);
    PetTitle(w);
    // Without a record aiMode stays PET_MODE_UNKNOWN: the window still opens, but no mode button
    // is drawn as pressed.
    CharPetInfo record{};
    // The pet can leave between the open request and now: the window then waits for its removal.
    if (CharCliCommanderGet(pet, &record))
        w->aiMode = record.aiMode;
    else
        LogMsg(LOG_ERROR, "Pet commander: agent %u has no pet record", pet);
    for (uint32_t msg : {UI_MSG_PET_REMOVED, UI_MSG_PET_AI_MODE, UI_MSG_PET_COMMAND, UI_MSG_PET_RENAMED,
                         UI_MSG_PET_COMMANDER_QUERY})
        FrameRegisterMsg(frame, msg);
    // Has to follow the reading of the record, since the buttons ask for the stored mode while
    // they refresh.
    PetButtonsRefresh(frame);
    FrameBroadcastMsg(UI_MSG_PET_COMMANDER_OPENED, PetValue(pet), nullptr);
}

// The doll is a square as high as the window, the mode buttons form a row beside it, and the
// status shares the buttons' columns in the height they leave. The two effect monitors lie outside
// the window's own area, at negative y.
void PetWindowLayout(HFrame frame, float w, float h) {
    auto child = [frame](uint32_t code) { return FrameGetChild(frame, code); };
    Rect margins = {0, 0, w, h};
    FrameMarginsInset(3, FRAME_MARGIN_LEFT, &margins);
    FrameMarginsParams doll = {};
    doll.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    doll.width = doll.height = h;
    FramePlaceInMargins(child(GM_PET_COMMANDER_CHILD_DOLL), 0x94, &margins, &doll);
    FrameMarginsInset(2, FRAME_MARGIN_TOP | FRAME_MARGIN_BOTTOM, &margins);
    // The buttons are 20 units smaller than the window, so a height of 60 gives cells of 40. The
    // clamp keeps a window under 20 units from asking for a negative size.
    const float cell = std::max(0.0f, h - 20);
    float rowHeight = 0;
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
        p.width = p.height = cell;
        FramePlaceInMargins(child(GM_PET_COMMANDER_CHILD_MODE_FIRST + mode), 0x94, &margins, &p);
        rowHeight = std::max(rowHeight, p.placedHeight);
    }
    // Placing the buttons used up their width, so x0 steps back by the whole row to span the same
    // columns again. The height loses the row and a gap of 2: at 60 units, 56 remain after the
    // insets, and 56 - 40 - 2 leaves 14 for the status.
    margins = {margins.x0 - CHAR_AI_MODES * cell, margins.y0, margins.x1, margins.y1 - rowHeight - 2};
    FrameMarginsParams status = {};
    FramePlaceInMargins(child(GM_PET_COMMANDER_CHILD_STATUS), 0x30, &margins, &status);
    const HFrame above = child(GM_PET_COMMANDER_CHILD_EFFECTS_ABOVE);
    const HFrame below = child(GM_PET_COMMANDER_CHILD_EFFECTS);
    // The icon size must be sent before the monitors are measured below. The float travels as its
    // bit pattern inside the pointer, so the receiver has to read it back the same way.
    for (HFrame effects : {above, below})
        FrameSendMsg(effects, GM_COMMANDER_EFFECTS_MSG_ICON, PetValue(std::bit_cast<uint32_t>(26.0f)),
                     nullptr);
    // Each monitor is placed by its measured height. If both measure 26, the first starts at -9 -
    // 26 = -35 and the second at -35 - 3 - 26 = -64, which ends at -38 and leaves the gap of 3
    // between them.
    const Vec2 aboveSize = FrameMeasure(above, {w, 0});
    FrameSetRect(above, {0, -9 - aboveSize.y}, aboveSize);
    const Vec2 belowSize = FrameMeasure(below, {w, 0});
    FrameSetRect(below, {0, -9 - aboveSize.y - 3 - belowSize.y}, belowSize);
}

// Sends a question from a button to its window and returns the answer. A notification that nobody
// answers reads as 0, which callers take as no pet or no lock.
uint32_t PetAsk(HFrame button, uint32_t notify, uintptr_t data) {
    uint32_t answer = 0;
    FrameNotify(button, notify, reinterpret_cast<void*>(data), &answer);
    return answer;
}

// Returns 1 when the notification was answered and 0 when it should go on to the default handling.
uint32_t PetOnNotify(PetWindow* w, const FrameNotifyData& n) {
    // Child codes from CHAR_AI_MODES upwards are not mode buttons, so their notifications are left
    // alone even if an id happens to match.
    if (n.childCode >= CHAR_AI_MODES)
        return 0;
    auto* answer = static_cast<uint32_t*>(n.out);
    switch (n.notifyId) {
        case PET_NOTIFY_GET_PET:
            *answer = w->pet;
            return 1;
        // With data 1 a locked pet reports mode 0, so the mode 0 button looks pressed while aiMode
        // still holds the mode to restore. With stored mode 2 and a lock, data 1 answers 0 and
        // data 0 answers 2.
        case PET_NOTIFY_GET_MODE:
            *answer = n.data && w->locked ? 0 : w->aiMode;
            return 1;
        case PET_NOTIFY_GET_LOCK:
            *answer = w->locked;
            return 1;
        case PET_NOTIFY_SET_LOCK:
            // Only stores the lock. The buttons are redrawn by the command, mode or target
            // messages that follow.
            w->locked = AgentId(reinterpret_cast<uintptr_t>(n.data));
            return 1;
        default:
            return 0;
    }
}

// Reuses the target message as a plain refresh request. It is sent directly to each button, so it
// also reaches those that did not register for it.
void PetButtonsRefresh(HFrame window) {
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        FrameSendMsg(FrameGetChild(window, GM_PET_COMMANDER_CHILD_MODE_FIRST + mode), UI_MSG_TARGET_CHANGED,
                     nullptr, nullptr);
}

// ---- Mode buttons ----

GmCommanderButtonState PetButtonState(const PetModeButton& b, TArray<char16_t>* tip) {
    const AgentId pet = PetAsk(b.frame, PET_NOTIFY_GET_PET, 0);
    const uint32_t shown = PetAsk(b.frame, PET_NOTIFY_GET_MODE, 1);
    // Each mode has two images, normal and then pressed. Mode 1 uses image 2, or 3 while it is the
    // displayed mode.
    GmCommanderButtonState state = {2 * b.mode + (shown == b.mode ? 1 : 0), 1, TEXT_PET_MODE_TIPS[b.mode]};
    if (tip)
        tip->Clear();
    if (!pet) {
        state.tipTextId = 0;
        return state;
    }
    // The other modes do not depend on the target: they stay enabled and have a fixed tip.
    if (b.mode != 0) {
        if (tip)
            TextEncodeIdToBuffer(tip, state.tipTextId);
        return state;
    }
    CharPetInfo record{};
    const bool hasRecord = CharCliCommanderGet(pet, &record);
    const AgentId locked = PetAsk(b.frame, PET_NOTIFY_GET_LOCK, 0);
    const AgentId target = AvGetTarget();
    // A lock keeps the button enabled even without a hostile target, because the same button has
    // to be able to release it.
    state.enabled = hasRecord && (locked || GmCommanderIsHostile(target));
    TArray<char16_t> petName, other;
    GmCommanderTargetName(pet, &petName);
    // The lock is tested before the target, so a locked pet's tip names the locked agent even when
    // another hostile is targeted.
    if (hasRecord && locked) {
        state.tipTextId = TEXT_PET_LOCKED;
        GmCommanderTargetName(locked, &other);
    } else if (hasRecord && GmCommanderIsHostile(target)) {
        state.tipTextId = TEXT_PET_ATTACK;
        GmCommanderTargetName(target, &other);
    } else {
        state.tipTextId = TEXT_PET_NONE;
    }
    if (tip)
        GmCommanderEncodeTip(tip, state.tipTextId, petName, other);
    return state;
}

// Brings the enabled state, the tooltip and the picture up to date together.
void PetButtonRefresh(PetModeButton* b) {
    TArray<char16_t> tip;
    const GmCommanderButtonState state = PetButtonState(*b, &tip);
    // Only mode 0 can become disabled, so the other buttons are never touched here.
    if (b->mode == 0)
        FrameEnable(b->frame, state.enabled != 0);
    if (tip.Count())
        FrameSetTooltip(b->frame, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
    else
        FrameClearTooltip(b->frame);
    // The image index is worked out again when the content is built, so a changed mode shows only
    // after this call.
    FrameInvalidateContent(b->frame);
}

// Sends the pet a target and a mode. Suppose the stored mode is 1: clicking mode 0 with target 40
// sets the lock to 40 and sends mode 0. Clicking again with the same target clears the lock and
// sends mode 1. A click on another mode clears the lock and sends that mode.
void PetButtonClick(PetModeButton* b) {
    const AgentId pet = PetAsk(b->frame, PET_NOTIFY_GET_PET, 0);
    if (!pet)
        return;
    AgentId target = 0;
    uint32_t mode = b->mode;
    if (b->mode == 0) {
        target = AvGetTarget();
        const AgentId locked = PetAsk(b->frame, PET_NOTIFY_GET_LOCK, 0);
        if (!target || target == locked) {
            target = 0;
            // Asks with data 0 for the stored mode, as the displayed one would be 0 during a lock.
            mode = PetAsk(b->frame, PET_NOTIFY_GET_MODE, 0);
            // The stored mode is unknown until the pet's record is read: nothing to go back to.
            if (mode >= CHAR_AI_MODES)
                return;
        }
    }
    // The lock has to change before the mode is sent. The window ignores mode messages while
    // locked, so a new lock protects the stored mode from the 0 sent below, and a cleared lock
    // lets the restored mode be stored.
    FrameNotify(b->frame, PET_NOTIFY_SET_LOCK, PetValue(target), nullptr);
    CharCliHeroSetTarget(pet, target);
    CharCliAgentSetAiMode(pet, mode);
}

}  // namespace

uint32_t PetCommanderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            PetWindowCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<PetWindow>(hdr);
            return 0;
        case FRAME_MSG_CLOSE:
            // Announces the pet while the window object still exists, then lets the default
            // handling carry on with the close.
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_CLOSED, PetValue(GmCtlObjOf<PetWindow>(hdr)->pet),
                              nullptr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            PetWindowLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            if (data && PetOnNotify(GmCtlObjOf<PetWindow>(hdr), *static_cast<const FrameNotifyData*>(data)))
                return 0;
            break;
        case 86:
        case GM_COMMANDER_MSG_GET_AGENT:
            *static_cast<AgentId*>(out) = GmCtlObjOf<PetWindow>(hdr)->pet;
            return 0;
        case UI_MSG_PET_REMOVED:
            // The message reaches every open pet window, so only the one showing this pet goes.
            // Nothing may use the window object after the destroy.
            if (AgentId(reinterpret_cast<uintptr_t>(data)) == GmCtlObjOf<PetWindow>(hdr)->pet)
                FrameDestroy(hdr.frameId);
            return 0;
        case UI_MSG_PET_AI_MODE:
            if (PetWindow* w = GmCtlObjOf<PetWindow>(hdr); PetWord(data, 0) == w->pet) {
                // During a lock the reported mode belongs to the lock. Storing it would lose the
                // mode to return to.
                if (!w->locked)
                    w->aiMode = PetWord(data, 1);
                PetButtonsRefresh(hdr.frameId);
            }
            return 0;
        case UI_MSG_PET_COMMAND:
            if (PetWindow* w = GmCtlObjOf<PetWindow>(hdr); PetWord(data, 0) == w->pet) {
                // The record's second word is the new target, and 0 ends the lock. This also
                // covers locks that did not come from these buttons.
                w->locked = PetWord(data, 1);
                PetButtonsRefresh(hdr.frameId);
            }
            return 0;
        case UI_MSG_PET_RENAMED:
            if (PetWindow* w = GmCtlObjOf<PetWindow>(hdr);
                AgentId(reinterpret_cast<uintptr_t>(data)) == w->pet)
                PetTitle(w);
            return 0;
        case UI_MSG_PET_COMMANDER_QUERY:
            // Writes only on a match and leaves out untouched otherwise, so the sender must start
            // it at 0 to tell the two apart.
            if (out && AgentId(reinterpret_cast<uintptr_t>(data)) == GmCtlObjOf<PetWindow>(hdr)->pet)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t PetCommanderModeButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The first list decides whether this is a class message; if so, the same message is passed to
    // the highlight list and nothing else runs. The 6 mode images are the normal and pressed pairs
    // of the modes.
    if (GmCtlClassImageList(hdr.msgId, &s_petModeImages,
                            {2, 7, 18, {32, 32}, {128, 64}, GM_PET_COMMANDER_ART_MODES, 6})) {
        GmCtlClassImageList(hdr.msgId, &s_petHighlight,
                            {21, 14, 0x100000, {32, 32}, {32, 32}, GM_PET_COMMANDER_ART_HIGHLIGHT, 1});
        return 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* b = GmCtlObjNew<PetModeButton>(hdr, "!*hdr.param");
            // Reads the mode from the create slot in the same way as the window reads its pet. A
            // value out of range becomes 0, because the mode indexes the tip table.
            const uint32_t mode =
                data ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void**>(data))) : 0;
            *b = {hdr.frameId, mode < CHAR_AI_MODES ? mode : 0};
            // Only this button's state depends on the target; the others are refreshed by their
            // window.
            if (b->mode == 0)
                FrameRegisterMsg(hdr.frameId, UI_MSG_TARGET_CHANGED);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<PetModeButton>(hdr);
            return 0;
        case UI_MSG_TARGET_CHANGED:
            PetButtonRefresh(GmCtlObjOf<PetModeButton>(hdr));
            return 0;
        case GM_COMMANDER_BTN_MSG_STATE:
            *static_cast<GmCommanderButtonState*>(out) =
                PetButtonState(*GmCtlObjOf<PetModeButton>(hdr), nullptr);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            // The layers mask says which layers are wanted. The highlight is drawn on its own
            // layer over the mode image, and only under the mouse.
            const auto* params = static_cast<const FrameContentParams*>(data);
            const GrRect square = {0, 0, params->width, params->height};
            if ((params->layers & 1) && s_petModeImages)
                FrameSetLayerImage(hdr.frameId, square, s_petModeImages,
                                   PetButtonState(*GmCtlObjOf<PetModeButton>(hdr), nullptr).image, 0,
                                   nullptr);
            if ((params->layers & 0x20) && s_petHighlight && FrameHasMouseFocus(hdr.frameId))
                FrameSetLayerImage(hdr.frameId, square, s_petHighlight, 0, 5, nullptr);
            return 0;
        }
        case 86:
            PetButtonClick(GmCtlObjOf<PetModeButton>(hdr));
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            if (const auto* mouse = static_cast<const FrameMouseMsg*>(data); mouse && mouse->button == 0) {
                // A disabled button ignores the press but still returns 1, so the left press goes
                // no further.
                if (FrameIsEnabled(hdr.frameId))
                    PetButtonClick(GmCtlObjOf<PetModeButton>(hdr));
                return 1;
            }
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            // Gaining or losing the focus changes the highlight, so the content must be rebuilt.
            // The tip and enabled state are renewed along with it.
            PetButtonRefresh(GmCtlObjOf<PetModeButton>(hdr));
            break;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {32, 32};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
