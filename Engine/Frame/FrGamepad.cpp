// The gamepad part: buttons as keys through per-modifier maps with tap and hold variants, the
// navigation actions, raw button and axis messages to frames in layer order, and the modifier
// keys.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace FrGamepadDetail {

// Turns pad events into key presses, navigation actions and frame messages. OnButton and OnAxis
// check each event, then a press goes first to pad navigation, next out as a navigation action,
// and last as a raw button message plus a key from the current modifier's map. s_buttonKeys
// remembers what a press produced so that its release matches, and s_pending holds presses that
// FrameGamepadTick or the release settles as hold or tap. Setters do nothing while s_enabled is
// false, so FrameGamepadEnable has to run before maps, modifier keys, flags and overrides are
// supplied.
constexpr uint32_t GAMEPAD_BUTTON_COUNT = FRAME_GAMEPAD_BUTTONS;
constexpr uint32_t GAMEPAD_AXIS_COUNT = FRAME_GAMEPAD_AXES;
constexpr uint32_t OS_GAMEPAD_MODIFIER_COUNT = FRAME_GAMEPAD_MODIFIERS;
// A press with a tap or hold key becomes a hold once its ticks add up to this many milliseconds.
constexpr uint32_t HOLD_MS = 250;
constexpr uint32_t MOUSE_QUIET_MS = 2000;
// Stored in s_buttonKeys in place of a key when an action took the press, so no real key may have
// this value.
constexpr uint32_t CONSUMED = uint32_t(-1);
constexpr uint32_t BUTTON_A = 1;
constexpr uint32_t ACTION_BACK = 2;
constexpr uint32_t ACTION_FLICK_FIRST = 3;
constexpr uint32_t BINDING_SLOTS = 3;
// The navigation action of each button: A accept, B back, the D-pad's four directions.
constexpr uint32_t ACTION_MAPPING[GAMEPAD_BUTTON_COUNT] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 6, 3, 5, 4, 0, 0, 0, 0};

// The list is borrowed: only the pointer is kept, so the caller's array must stay alive until the
// set is replaced or dropped.
struct OverrideSet {
    HFrame frame;
    uint32_t count;
    const FrameGamepadOverride* list;
};

// A button that is down and not yet settled as tap or hold. elapsedMs starts at 0 on the press and
// grows in FrameGamepadTick.
struct Pending {
    uint32_t button;
    uint32_t holdKey;
    uint32_t tapKey;
    uint32_t elapsedMs;
};

bool s_enabled;
// When set, a modifier key toggles its modifier on the press and its release is ignored; otherwise
// the modifier lasts as long as the key is down.
bool s_sticky;
TArray<HFrame> s_frames;  // the gamepad frame list, the last focused last
FrameGamepadButtonEntry s_configured[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT];
// The configured map with the pad focus's overrides laid over modifier 0.
FrameGamepadButtonEntry s_effective[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT];
TArray<OverrideSet> s_overrides;
bool s_overridesApplied;
// Gamepad modal frames, the last on top, with the pad focus each one put aside.
TArray<HFrame> s_modalStack;
// Runs parallel to s_modalStack, index for index, so entries must be added and deleted in both
// together.
TArray<HFrame> s_modalSaved;
uint32_t s_axisMap[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_AXIS_COUNT];
uint32_t s_modifierKeys[OS_GAMEPAD_MODIFIER_COUNT];
// Engaged modifiers, the current one on top. Slot 0 holds modifier 0 (none) and stays at the
// bottom, which is why the delete loops stop before index 0.
TArray<uint32_t> s_modifierStack;
// What each held button sent on its press: a key, CONSUMED, or 0 for nothing.
uint32_t s_buttonKeys[GAMEPAD_BUTTON_COUNT];
TArray<Pending> s_pending;

bool Live(HFrame id) {
    return id && Validate(id);
}

// The result indexes the button and axis maps directly; an empty stack counts as modifier 0.
uint32_t Current() {
    return s_modifierStack.Count() ? s_modifierStack.Top() : 0;
}

void BroadcastModifier(uint32_t modifier, uint32_t engaged) {
    uint32_t data[2] = {modifier, engaged};
    FrameBroadcastInternal(FRAME_MSG_GAMEPAD_MODIFIER, data, nullptr);
}

void EnsureStack() {
    if (!s_modifierStack.Count())
        s_modifierStack.Add(0);
}

// Makes m the top of the stack, moving it there if it was lower down. With 0, 1, 2 stacked,
// engaging 1 leaves 0, 2, 1 and broadcasts 2 off, then 1 on.
void Engage(uint32_t m) {
    ASSERT(m != 0 && "modifierIndex != FRAME_GAMEPAD_MODIFIER_NONE");
    EnsureStack();
    if (Current() == m)
        return;
    for (uint32_t i = s_modifierStack.Count(); i-- > 1;) {
        if (s_modifierStack[i] == m)
            s_modifierStack.DeleteOrdered(i);
    }
    // Frames are told of one engaged modifier at a time, so the old top is switched off before the
    // new one is announced.
    if (Current())
        BroadcastModifier(Current(), 0);
    s_modifierStack.Add(m);
    BroadcastModifier(m, 1);
}

// Removes m wherever it stands. Only losing the top is broadcast, since a buried modifier was
// already announced as off.
void Release(uint32_t m) {
    EnsureStack();
    const bool wasCurrent = Current() == m;
    for (uint32_t i = s_modifierStack.Count(); i-- > 1;) {
        if (s_modifierStack[i] == m)
            s_modifierStack.DeleteOrdered(i);
    }
    if (!wasCurrent)
        return;
    BroadcastModifier(m, 0);
    // The modifier underneath takes over again: with 0, 1, 2 stacked, releasing 2 broadcasts 2 off
    // and then 1 on.
    if (Current())
        BroadcastModifier(Current(), 1);
}

// One broadcast is enough however deep the stack is, because the modifiers below the top were
// announced as off when they were covered.
void PopAll() {
    EnsureStack();
    if (Current())
        BroadcastModifier(Current(), 0);
    s_modifierStack.SetCount(1);
    s_modifierStack[0] = 0;
}

// Frames with the flag bit, asked from the highest sibling layer down; within a layer only the one
// focused last. True when a receiver set the out word.
bool AskByLayer(uint32_t flag, uint32_t msgId, void* data) {
    // The ids are copied first, as a receiver may change s_frames while it handles the message.
    // Liveness is checked again on each pass for the same reason.
    TArray<HFrame> candidates;
    for (HFrame id : s_frames) {
        if (Live(id) && (Frame::FromId(id)->gamepadFlags & flag) &&
            FrameGamepadInModalScope(Frame::FromId(id)))
            candidates.Add(id);
    }
    // One above INT_MAX, held in 64 bits, so that a frame on layer INT_MAX still passes the strict
    // comparison on the first pass.
    int64_t bound = int64_t(INT_MAX) + 1;
    for (;;) {
        int32_t maxLayer = INT_MIN;
        bool found = false;
        for (HFrame id : candidates) {
            if (!Live(id))
                continue;
            const int32_t layer = Frame::FromId(id)->relation.GetLayer();
            if (int64_t(layer) < bound && (!found || layer > maxLayer)) {
                maxLayer = layer;
                found = true;
            }
        }
        if (!found)
            return false;
        // Candidates keep the order of s_frames, so the last match in the layer is the one focused
        // most recently.
        HFrame asked = 0;
        for (HFrame id : candidates) {
            if (Live(id) && Frame::FromId(id)->relation.GetLayer() == maxLayer)
                asked = id;
        }
        uint32_t out = 0;
        if (asked)
            FrameSendInternal(Frame::FromId(asked), msgId, data, &out);
        if (out)
            return true;
        // Lowering the bound to the layer just asked makes the next pass look strictly below it,
        // which also guarantees that the loop ends.
        bound = maxLayer;
    }
}

// Runs for each button and axis event handled here. The mouse is hidden only after more than two
// seconds of quiet, so someone using both devices keeps the pointer.
void InputModeRule(uint32_t pad) {
    FrameSetGamepadMode(true, int32_t(pad));
    FrameNoteGamepadInput();
    if (FrameGetMouseIdleMs() > MOUSE_QUIET_MS) {
        FrameMouseHideForInputMode();
        FramePadNavWant();
    }
}

// Offers an action in a fixed order: the mouse for back, the keyboard focus, the pad focus and its
// subtree, then directional navigation. False lets the press go on as an ordinary button.
bool OfferAction(uint32_t pad, uint32_t action) {
    if (action == ACTION_BACK && FrameMouseEscape())
        return true;
    const HFrame focus = FrameGetFocus();
    if (Live(focus) && (Frame::FromId(focus)->gamepadFlags & FRAME_GAMEPAD_ACTIONS)) {
        uint32_t data[3] = {pad, action, 0};
        uint32_t out = 0;
        FrameSendInternal(Frame::FromId(focus), FRAME_MSG_GAMEPAD_ACTION, data, &out);
        // The focus takes the action only by saying so: an edit field that opened no keyboard lets
        // the D-pad go on to move between frames.
        if (out)
            return true;
    }
    if (FrameGamepadOfferFromFocus(pad, action))
        return true;
    // The D-pad moves between the activated frames; accept and back go on as buttons.
    if (action >= ACTION_FLICK_FIRST && FramePadNavDirection(action - ACTION_FLICK_FIRST))
        return true;
    return false;
}

void CollectSubtree(Frame* frame, TArray<HFrame>* ids) {
    ids->Add(frame->msg.m_id);
    for (FrameRelation* node = frame->relation.m_childList.Head(); node;
         node = frame->relation.m_childList.Next(node)) {
        if (node->m_frame)
            CollectSubtree(node->m_frame, ids);
    }
}

// The pointer reaches into s_overrides, so it is good only until that array next changes.
const OverrideSet* OverridesOf(HFrame id) {
    for (const OverrideSet& set : s_overrides) {
        if (set.frame == id)
            return &set;
    }
    return nullptr;
}

void StateHook(Frame* frame, uint32_t newState, uint32_t changed) {
    // The bit must be both changed and now set, so this fires on creation and not on removal. The
    // pad focus is saved before it is cleared, for ModalGone to restore.
    if (s_enabled && (changed & newState & FRAME_STATE_CREATED) && (frame->styles & FRAME_STYLE_MODAL)) {
        s_modalStack.Add(frame->msg.m_id);
        s_modalSaved.Add(FrameGamepadGetFocus());
        FramePadNavSetFocus(0);
    }
    FramePadNavStateChange(frame, newState, changed);
}

void ModalGone(HFrame id) {
    // A frame that goes away while a modal is up must not be restored later, so its saved id is
    // blanked.
    for (HFrame& saved : s_modalSaved) {
        if (saved == id)
            saved = 0;
    }
    uint32_t index = uint32_t(-1);
    for (uint32_t i = s_modalStack.Count(); i-- > 0;) {
        if (s_modalStack[i] == id) {
            index = i;
            break;
        }
    }
    if (index == uint32_t(-1))
        return;
    const HFrame saved = s_modalSaved[index];
    s_modalStack.DeleteOrdered(index);
    s_modalSaved.DeleteOrdered(index);
    // The saved frame may have died in the meantime; 0 leaves the pad without a focus.
    FramePadNavSetFocus(Live(saved) ? saved : 0);
}

void SendKeyDown(uint32_t key) {
    FrameKeyDown(key, false, FrameGetModifiers());
}

void SendKeyUp(uint32_t key) {
    FrameKeyUp(key, FrameGetModifiers());
}

void OnConnect(const EvtHeader* header, const void* payload) {
    if (!s_enabled || header->bytes < 4)
        return;
    uint32_t pad;
    MemCopy(&pad, payload, sizeof(pad));
    // The pad number travels in the data pointer itself, so receivers must read it as an integer
    // and not dereference it.
    FrameBroadcastInternal(
        header->id == EVENT_PAD_CONNECTED ? FRAME_MSG_GAMEPAD_CONNECT : FRAME_MSG_GAMEPAD_DISCONNECT,
        reinterpret_cast<void*>(uintptr_t(pad)), nullptr);
    // Gamepad mode ends only if the pad that left is the one in use; another pad going away
    // changes nothing.
    if (header->id == EVENT_PAD_DISCONNECTED && FrameIsGamepadMode() &&
        FrameGetGamepadIndex() == int32_t(pad))
        FrameSetGamepadMode(false, -1);
}

void OnAxis(const EvtHeader* header, const void* payload) {
    if (!s_enabled || header->bytes < sizeof(EvtPadAxis))
        return;
    EvtPadAxis evt;
    MemCopy(&evt, payload, sizeof(evt));
    InputModeRule(evt.pad);
    // Axis values come from the platform or a recording: ones that are not numbers would leave the
    // cursor nowhere, so they are dropped; the rest are held to the stick's range.
    if (!std::isfinite(evt.x) || !std::isfinite(evt.y)) {
        LogMsg(LOG_ERROR, "Frame: gamepad axis %u value not finite, event dropped", evt.axis);
        return;
    }
    evt.x = std::clamp(evt.x, -1.0f, 1.0f);
    evt.y = std::clamp(evt.y, -1.0f, 1.0f);
    // The range test comes first, so an unknown axis reaches neither navigation nor the map.
    // Navigation has first claim on the stick.
    if (evt.axis >= GAMEPAD_AXIS_COUNT || FramePadNavAxis(evt.axis, evt.x, evt.y))
        return;
    const uint32_t word = s_axisMap[Current()][evt.axis];
    if (!word)
        return;
    FrameGamepadAxisMsg msg = {evt.pad, word, evt.x, evt.y};
    AskByLayer(FRAME_GAMEPAD_AXES_FLAG, FRAME_MSG_GAMEPAD_AXIS, &msg);
}

void OnButton(const EvtHeader* header, const void* payload) {
    if (!s_enabled || header->bytes < sizeof(EvtPadButton))
        return;
    EvtPadButton evt;
    MemCopy(&evt, payload, sizeof(evt));
    // Buttons come from the platform: one outside the table is dropped, not asserted.
    if (evt.button >= GAMEPAD_BUTTON_COUNT)
        return;
    if (header->id == EVENT_PAD_BUTTON_DOWN)
        FrameGamepadButtonDown(evt.pad, evt.button);
    else
        FrameGamepadButtonUp(evt.pad, evt.button);
}

// Walks backwards so that deleting an entry does not shift those still to be visited.
void DropOverrides(HFrame id) {
    for (uint32_t i = s_overrides.Count(); i-- > 0;) {
        if (s_overrides[i].frame == id)
            s_overrides.DeleteOrdered(i);
    }
}

void Teardown(HFrame id) {
    for (uint32_t i = s_frames.Count(); i-- > 0;) {
        if (s_frames[i] == id)
            s_frames.DeleteOrdered(i);
    }
}

}  // namespace FrGamepadDetail

// Registers the event handlers, but they return at once until FrameGamepadEnable is called.
void FrameGamepadPartStart() {
    using namespace FrGamepadDetail;
    EnsureStack();
    EvtRegister(EVENT_PAD_CONNECTED, OnConnect, 0);
    EvtRegister(EVENT_PAD_DISCONNECTED, OnConnect, 0);
    EvtRegister(EVENT_PAD_AXIS, OnAxis, 0);
    EvtRegister(EVENT_PAD_BUTTON_DOWN, OnButton, 0);
    EvtRegister(EVENT_PAD_BUTTON_UP, OnButton, 0);
    FrameSetStateHook(FRAME_STATE_PART_GAMEPAD, StateHook);
}

void FrameGamepadPartStop() {
    using namespace FrGamepadDetail;
    s_enabled = false;
    s_sticky = false;
    s_frames.Destroy();
    s_pending.Destroy();
    s_modifierStack.Destroy();
    s_overrides.Destroy();
    s_overridesApplied = false;
    s_modalStack.Destroy();
    s_modalSaved.Destroy();
    FrameSetStateHook(FRAME_STATE_PART_GAMEPAD, nullptr);
    MemZero(s_configured, sizeof(s_configured));
    MemZero(s_effective, sizeof(s_effective));
    MemZero(s_axisMap, sizeof(s_axisMap));
    MemZero(s_modifierKeys, sizeof(s_modifierKeys));
    MemZero(s_buttonKeys, sizeof(s_buttonKeys));
}

// Clears the frame's id out of the focus list, the overrides and the modal stack. After this the
// override array the frame supplied is no longer referenced.
void FrameGamepadTeardown(Frame* frame) {
    FrGamepadDetail::Teardown(frame->msg.m_id);
    FrGamepadDetail::DropOverrides(frame->msg.m_id);
    FrGamepadDetail::ModalGone(frame->msg.m_id);
    FramePadNavTeardown(frame);
}

void FrameGamepadEnable() {
    FrGamepadDetail::s_enabled = true;
}

bool FrameGamepadIsEnabled() {
    return FrGamepadDetail::s_enabled;
}

uint32_t FrameSetGamepadFlags(HFrame frameId, uint32_t set, uint32_t clear) {
    if (!FrGamepadDetail::s_enabled)
        return 0;
    Frame* frame = Frame::FromId(frameId);
    // Clear is applied last and wins over set: set 3 with clear 1 turns bit 2 on and bit 1 off.
    frame->gamepadFlags = (frame->gamepadFlags | set) & ~clear;
    return frame->gamepadFlags;
}

void FrameGamepadFocus(HFrame frameId) {
    using namespace FrGamepadDetail;
    if (!s_enabled || !Live(frameId))
        return;
    // Removing the id before adding it moves the frame to the end without a duplicate, which is
    // what AskByLayer relies on.
    Teardown(frameId);
    s_frames.Add(frameId);
}

void FrameGamepadSetButtonMap(uint32_t modifierIndex, uint32_t buttonsCount,
                              const FrameGamepadButtonEntry* map, uint32_t axisCount,
                              const uint32_t* axisMap) {
    using namespace FrGamepadDetail;
    if (!s_enabled)
        return;
    ASSERT(modifierIndex < OS_GAMEPAD_MODIFIER_COUNT &&
           "modifierIndex >= 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
    ASSERT(buttonsCount == GAMEPAD_BUTTON_COUNT);
    ASSERT(axisCount == GAMEPAD_AXIS_COUNT);
    // The copy sizes come from the tables, so map and axisMap must hold a full row whatever counts
    // are passed.
    MemCopy(s_configured[modifierIndex], map, sizeof(s_configured[modifierIndex]));
    MemCopy(s_effective[modifierIndex], map, sizeof(s_effective[modifierIndex]));
    MemCopy(s_axisMap[modifierIndex], axisMap, sizeof(s_axisMap[modifierIndex]));
}

void FrameGamepadSetModifierKeys(uint32_t modifierKeyCount, const uint32_t* keys) {
    using namespace FrGamepadDetail;
    if (!s_enabled)
        return;
    ASSERT(modifierKeyCount == OS_GAMEPAD_MODIFIER_COUNT);
    MemCopy(s_modifierKeys, keys, sizeof(s_modifierKeys));
}

bool FrameGamepadIsModifierHeld(uint32_t modifier) {
    if (!FrGamepadDetail::s_enabled)
        return false;
    ASSERT(modifier < FrGamepadDetail::OS_GAMEPAD_MODIFIER_COUNT);
    // Modifier 0 counts as held at any time. For the others only the top of the stack counts, so a
    // covered modifier reports false.
    return modifier == 0 || FrGamepadDetail::Current() == modifier;
}

void FrameGamepadSetOption(bool sticky) {
    if (!FrGamepadDetail::s_enabled)
        return;
    FrGamepadDetail::s_sticky = sticky;
    // Modifiers latched in sticky mode have no release coming to end them, so they are dropped
    // when the mode is turned off.
    if (!sticky)
        FrGamepadDetail::PopAll();
}

// Returns true when the key belongs to a modifier, for the press and the release alike, even if
// the release changes nothing.
bool FrameGamepadTakesKey(uint32_t key, bool down) {
    using namespace FrGamepadDetail;
    if (!s_enabled)
        return false;
    uint32_t m = 0;
    // Starts at 1 because modifier 0 has no key of its own. Key 0 means unassigned and must not
    // match an empty slot.
    for (uint32_t i = 1; i < OS_GAMEPAD_MODIFIER_COUNT; ++i) {
        if (s_modifierKeys[i] == key && key)
            m = i;
    }
    if (!m)
        return false;
    if (down) {
        if (s_sticky) {
            // The state is read before PopAll wipes it. Pressing the current modifier's key again
            // only switches it off; pressing another replaces it.
            const bool wasCurrent = Current() == m;
            PopAll();
            if (wasCurrent)
                return true;
        }
        Engage(m);
    } else if (!s_sticky) {
        Release(m);
    }
    return true;
}

void FrameGamepadButtonDown(uint32_t pad, uint32_t button) {
    using namespace FrGamepadDetail;
    InputModeRule(pad);
    if (button == BUTTON_A && FramePadNavRunning()) {
        FramePadNavPress();
        return;
    }
    ASSERT(button < GAMEPAD_BUTTON_COUNT && "button < arrsize(ACTION_MAPPING)");
    // Actions are offered only with no modifier engaged, so a modified D-pad or face button
    // reaches its mapped key.
    if (ACTION_MAPPING[button] && Current() == 0 && OfferAction(pad, ACTION_MAPPING[button])) {
        s_buttonKeys[button] = CONSUMED;
        return;
    }
    uint32_t data[2] = {pad, button};
    // The result is ignored: the mapped key is still sent when a frame takes the raw button.
    AskByLayer(FRAME_GAMEPAD_BUTTONS_FLAG, FRAME_MSG_GAMEPAD_BUTTON_DOWN, data);
    const FrameGamepadButtonEntry& base = s_effective[0][button];
    uint32_t key = 0;
    // A button that is a modifier key in the base map stays one under every modifier, whatever the
    // current map gives it.
    if (base.key && (base.key == s_modifierKeys[1] || base.key == s_modifierKeys[2])) {
        key = base.key;
    } else {
        const FrameGamepadButtonEntry& entry = s_effective[Current()][button];
        if (entry.tapKey || entry.holdKey) {
            // Nothing is sent yet; the release or FrameGamepadTick decides which key it becomes.
            s_pending.Add({button, entry.holdKey, entry.tapKey, 0});
            return;
        }
        key = entry.key;
    }
    if (key) {
        // Kept so that the release sends this same key even if the modifier, and with it the map,
        // changes in between.
        s_buttonKeys[button] = key;
        SendKeyDown(key);
    }
}

void FrameGamepadButtonUp(uint32_t pad, uint32_t button) {
    using namespace FrGamepadDetail;
    ASSERT(button < GAMEPAD_BUTTON_COUNT);
    InputModeRule(pad);
    if (button == BUTTON_A && FramePadNavClickHeld()) {
        FramePadNavRelease();
        return;
    }
    // The press went to an action, so the release sends neither a raw message nor a key.
    if (s_buttonKeys[button] == CONSUMED) {
        s_buttonKeys[button] = 0;
        return;
    }
    uint32_t data[2] = {pad, button};
    AskByLayer(FRAME_GAMEPAD_BUTTONS_FLAG, FRAME_MSG_GAMEPAD_BUTTON_UP, data);
    for (uint32_t i = 0; i < s_pending.Count(); ++i) {
        if (s_pending[i].button != button)
            continue;
        // Copied because the record is deleted before the keys go out.
        const Pending record = s_pending[i];
        s_pending.DeleteOrdered(i);
        // Released before the hold fired, so the tap key goes down and up at once: a press of 200
        // ms is a tap.
        if (record.elapsedMs <= HOLD_MS && record.tapKey) {
            SendKeyDown(record.tapKey);
            SendKeyUp(record.tapKey);
        }
        return;
    }
    if (const uint32_t key = s_buttonKeys[button]) {
        s_buttonKeys[button] = 0;
        SendKeyUp(key);
    }
}

void FrameGamepadTick(uint32_t elapsedMs) {
    using namespace FrGamepadDetail;
    for (uint32_t i = 0; i < s_pending.Count();) {
        Pending& record = s_pending[i];
        record.elapsedMs += elapsedMs;
        // With ticks of 100 ms the sum runs 100, 200, 300, so the hold fires on the third tick.
        if (record.elapsedMs < HOLD_MS) {
            ++i;
            continue;
        }
        // Both values are read before the delete, since record refers into the array. The index is
        // not advanced because the next entry moves into this place.
        const uint32_t button = record.button;
        const uint32_t hold = record.holdKey;
        s_pending.DeleteOrdered(i);
        // Hands the hold key over to FrameGamepadButtonUp, which sends its release. Without a hold
        // key the press ends here and no tap follows.
        s_buttonKeys[button] = hold;
        if (hold)
            SendKeyDown(hold);
    }
    FramePadNavUpdate(elapsedMs);
}

bool FrameGamepadInModalScope(const Frame* frame) {
    using namespace FrGamepadDetail;
    if (!s_modalStack.Count())
        return true;
    const HFrame top = s_modalStack.Top();
    // With a modal up, frames are in scope by their relation to the topmost one alone; if that one
    // is no longer live, nothing is.
    return Live(top) && Frame::FromId(top)->relation.IsAncestor(frame);
}

void FrameGamepadApplyOverrides(HFrame focus) {
    using namespace FrGamepadDetail;
    const bool before = s_overridesApplied;
    // Rebuilt from the configured map each time, so overrides of the previous focus leave no
    // trace.
    MemCopy(s_effective, s_configured, sizeof(s_effective));
    const OverrideSet* set = focus ? OverridesOf(focus) : nullptr;
    s_overridesApplied = set && set->count;
    for (uint32_t i = 0; set && i < set->count; ++i) {
        // An override replaces the whole entry of modifier 0, so the button's tap and hold keys
        // are gone while it applies.
        if (set->list[i].button < GAMEPAD_BUTTON_COUNT)
            s_effective[0][set->list[i].button] = {set->list[i].key, 0, 0};
    }
    // Sent when overrides begin or cease to apply, not on each call.
    if (before != s_overridesApplied)
        FrameBroadcastInternal(FRAME_MSG_GAMEPAD_MAP_CHANGED, nullptr, nullptr);
}

bool FrameGamepadOfferFromFocus(uint32_t pad, uint32_t action) {
    using namespace FrGamepadDetail;
    const HFrame focus = FrameGamepadGetFocus();
    if (!Live(focus))
        return false;
    // Asked depth first from the pad focus down; the ids are taken first since a receiver may
    // change the tree.
    TArray<HFrame> ids;
    CollectSubtree(Frame::FromId(focus), &ids);
    for (HFrame id : ids) {
        if (!Live(id) || !(Frame::FromId(id)->gamepadFlags & FRAME_GAMEPAD_ACTIONS))
            continue;
        uint32_t data[3] = {pad, action, 0};
        uint32_t out = 0;
        FrameSendInternal(Frame::FromId(id), FRAME_MSG_GAMEPAD_ACTION, data, &out);
        if (out)
            return true;
    }
    return false;
}

void FrameGamepadSetAction(HFrame frameId, uint32_t count, const FrameGamepadOverride* overrides) {
    using namespace FrGamepadDetail;
    if (!s_enabled)
        return;
    ASSERT(Live(frameId) && (overrides || !count));
    for (uint32_t i = 0; i < count; ++i)
        ASSERT(overrides[i].button < GAMEPAD_BUTTON_COUNT && "button < GAMEPAD_BUTTON_COUNT");
    // Dropping the old set first keeps at most one per frame; a count of 0 therefore just removes
    // it.
    DropOverrides(frameId);
    if (count)
        s_overrides.Add({frameId, count, overrides});
    // Other frames' sets wait in s_overrides until the pad focus reaches them.
    if (frameId == FrameGamepadGetFocus())
        FrameGamepadApplyOverrides(frameId);
}

uint32_t FrameGamepadGetModifierKey(uint32_t modifierIndex) {
    using FrGamepadDetail::OS_GAMEPAD_MODIFIER_COUNT;
    if (!FrGamepadDetail::s_enabled)
        return 0;
    ASSERT(modifierIndex > 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT);
    return FrGamepadDetail::s_modifierKeys[modifierIndex];
}

// Finds the next place where binding->key is mapped, starting at the given modifier, button and
// slot inclusive. To continue, the caller raises slot by one: from button 5, slot 3, no slot is
// left there and the search goes on at button 6, slot 0.
bool FrameGamepadBindAction(FrameGamepadBinding* binding) {
    using namespace FrGamepadDetail;
    if (!s_enabled)
        return false;
    const FrameGamepadBinding* bindingDesc = binding;
    ASSERT(bindingDesc);
    if (binding->key) {
        for (uint32_t m = binding->modifier; m < OS_GAMEPAD_MODIFIER_COUNT; ++m) {
            // The starting button and slot apply only to the first row and entry; later ones are
            // searched from 0.
            const uint32_t firstButton = m == binding->modifier ? binding->button : 0;
            for (uint32_t b = firstButton; b < GAMEPAD_BUTTON_COUNT; ++b) {
                const uint32_t firstSlot = m == binding->modifier && b == binding->button ? binding->slot : 0;
                const FrameGamepadButtonEntry& entry = s_effective[m][b];
                const uint32_t keys[BINDING_SLOTS] = {entry.key, entry.tapKey, entry.holdKey};
                for (uint32_t slot = firstSlot; slot < BINDING_SLOTS; ++slot) {
                    if (keys[slot] == binding->key) {
                        *binding = {binding->key, m, b, slot};
                        return true;
                    }
                }
            }
        }
    }
    // A zero key marks the end of the search; the position fields keep their values.
    binding->key = 0;
    return false;
}
