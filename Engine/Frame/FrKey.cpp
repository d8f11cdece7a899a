// The key part: keyboard focus, modal frames, key registrations, character hooks, held keys and
// the key remap table.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Ime/Ime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Gr/Gr.h"

namespace FrKeyDetail {

constexpr uint32_t KEY_COUNT = FRAME_KEYS;
// Stands in the key field of each character hook, so that hooks can go through CandidateWins like
// key registrations.
constexpr uint32_t CHAR_HOOK_KEY = uint32_t(-1);
// A change in one of these bits only prompts a new look at whether the focus still shows;
// FrameIsVisible gives the verdict.
constexpr uint32_t HIDDEN_BITS = FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED_OUT | FRAME_STATE_TRANSPARENT;

// One registration, character hook or held key. serial tells a node apart from a later one that
// took its place while a walk delivered messages.
struct FrameKeyNode {
    // In a held key this is the key the receiver was told of, which differs from physical when the
    // remap table chose the receiver.
    uint32_t key;
    uint32_t flags;
    HFrame frame;
    uint32_t serial;
    uint32_t physical;  // held keys only
};

HFrame s_focus;
// The modifiers of the latest key or character event; BestRegistration matches registrations
// against them.
uint32_t s_modifiers;
uint32_t s_imeState;
uint32_t s_remapTable[KEY_COUNT];
bool s_remapReady;
// s_modalStack and s_focusStack run in parallel: entry i of the second is the focus that modal i
// displaced. Entries must be added and deleted in both together.
TArray<HFrame> s_modalStack;
TArray<HFrame> s_focusStack;
// Registrations in registration order; a key's list is its entries in this order.
TArray<FrameKeyNode> s_registrations;
TArray<FrameKeyNode> s_charHooks;
// Physical keys with a key-down record, and the nodes that received them.
TArray<uint32_t> s_keyDowns;
TArray<FrameKeyNode> s_heldKeys;
// Raised before each use and shared by the three node lists, so the first node gets serial 1 and a
// frame that registers again gets a new one.
uint32_t s_serial;

// Fills the table with the identity mapping unless a table is already in force. The functions that
// read the table call this first, so they also work before FrameKeyPartStart.
void EnsureRemap() {
    if (s_remapReady)
        return;
    for (uint32_t i = 0; i < KEY_COUNT; ++i)
        s_remapTable[i] = i;
    s_remapReady = true;
}

bool Live(HFrame id) {
    return id && Validate(id);
}

// Needs a modal frame on the stack, since it reads the top entry; callers ask ModalGates first.
bool InsideModal(HFrame id) {
    return FrameIsAncestorOf(s_modalStack.Top(), id);
}

// A modal frame holds the keys while it shows. One hidden while another view takes its place (a
// dialog giving way to the next step) would otherwise keep every key from the frames that show.
bool ModalGates() {
    return s_modalStack.Count() && FrameIsVisible(s_modalStack.Top());
}

bool Usable(HFrame id) {
    return Live(id) && FrameIsVisible(id) && FrameIsEnabledInTree(id);
}

uint32_t DrawIndex(HFrame id) {
    return FrameDrawOrderIndex(Frame::FromId(id));
}

// Whether the candidate takes the key from the best so far.
bool CandidateWins(uint32_t key, HFrame best, uint32_t bestFlags, HFrame cand, uint32_t candFlags) {
    if (!Usable(cand))
        return false;
    // The focus frame is exempt from the modal gate here, both as candidate and as best;
    // GatedFocus makes no such exception.
    if (ModalGates() && cand != s_focus && !InsideModal(cand))
        return false;
    if (!Usable(best))
        return true;
    if (ModalGates() && best != s_focus && !InsideModal(best))
        return true;
    // Only flags that differ can decide, so d is 0 for two entries with equal flags and the rules
    // based on flags fall through.
    const uint32_t d = bestFlags ^ candFlags;
    // The focus enters FrameKeyDown's contest with flags 0 while a registration carries
    // FRAME_KEY_REGISTERED. F1 to F12 therefore go to a registration even when a focused frame
    // could take them.
    if (key >= FRAME_KEY_F1 && key <= FRAME_KEY_F12 && (d & FRAME_KEY_REGISTERED))
        return (candFlags & FRAME_KEY_REGISTERED) != 0;
    // This stands before the focus tests, so a priority registration takes a key from the focus
    // and an ordinary one does not.
    if (d & FRAME_KEY_PRIORITY)
        return (candFlags & FRAME_KEY_PRIORITY) != 0;
    if (best == s_focus)
        return false;
    if (cand == s_focus)
        return true;
    // The entry that named its modifiers beats the one that accepts any: the candidate wins here
    // just when the best so far is the catch-all.
    if (d & FRAME_KEY_ANY_MODIFIERS)
        return (bestFlags & FRAME_KEY_ANY_MODIFIERS) != 0;
    // The frame drawn later, and so nearer the top, wins. On a tie the earlier entry stays,
    // because the comparison is strict.
    return DrawIndex(cand) > DrawIndex(best);
}

// The exact modifier word a registration needs. A modifier key registered by itself includes its
// own bit, because pressing Shift already reports Shift as held.
uint32_t RequiredModifiers(uint32_t key, uint32_t flags) {
    uint32_t mask = 0;
    if ((flags & FRAME_KEY_ALT) || key == FRAME_KEY_ALT_KEY)
        mask |= EVT_MOD_ALT;
    if ((flags & FRAME_KEY_CTRL) || key == FRAME_KEY_CTRL_KEY)
        mask |= EVT_MOD_CTRL;
    if ((flags & FRAME_KEY_SHIFT) || key == FRAME_KEY_SHIFT_KEY)
        mask |= EVT_MOD_SHIFT;
    return mask;
}

bool StillRegistered(const TArray<FrameKeyNode>& list, uint32_t serial) {
    for (const FrameKeyNode& node : list) {
        if (node.serial == serial)
            return true;
    }
    return false;
}

// The best registration of a logical key; the comparison may run frame procedures, so the walk
// goes over a copy and skips nodes removed meanwhile.
bool BestRegistration(uint32_t logical, uint32_t pressed, HFrame* frame, uint32_t* flags) {
    TArray<FrameKeyNode> list;
    for (const FrameKeyNode& node : s_registrations) {
        if (node.key == logical)
            list.Add(node);
    }
    HFrame best = 0;
    uint32_t bestFlags = 0;
    for (const FrameKeyNode& node : list) {
        ASSERT(node.key == logical);
        if (!StillRegistered(s_registrations, node.serial))
            continue;
        // The match is exact, not a subset: a registration with only FRAME_KEY_CTRL fits a word
        // equal to EVT_MOD_CTRL, but not one that also holds EVT_MOD_SHIFT.
        if (!(node.flags & FRAME_KEY_ANY_MODIFIERS) && s_modifiers != RequiredModifiers(node.key, node.flags))
            continue;
        // The pressed key goes in, not the logical one, so the function-key rule follows the
        // physical key even when a remapped key is looked up.
        if (CandidateWins(pressed, best, bestFlags, node.frame, node.flags)) {
            best = node.frame;
            bestFlags = node.flags;
        }
    }
    *frame = best;
    *flags = bestFlags;
    return best != 0;
}

// Whether the focus may receive characters and input-method messages: it must be usable and, while
// a modal frame gates, inside that frame.
bool GatedFocus() {
    if (!Usable(s_focus))
        return false;
    return !ModalGates() || InsideModal(s_focus);
}

bool HoldsKeys(HFrame id) {
    for (const FrameKeyNode& node : s_heldKeys) {
        if (node.frame == id)
            return true;
    }
    return false;
}

// Index of the key's press record, or -1. A record means the key is physically down, whether or
// not a frame received the press.
int32_t FindKeyDown(uint32_t physical) {
    for (uint32_t i = 0; i < s_keyDowns.Count(); ++i) {
        if (s_keyDowns[i] == physical)
            return int32_t(i);
    }
    return -1;
}

// The flag's meaning depends on the message: for a key-down 1 marks a repeat, for a key-up 1 marks
// a real release and 0 a hold that was cut off. The id must be live, as the frame pointer is used
// without a test.
void SendKey(HFrame id, uint32_t msg, uint32_t key, uint32_t flag, uint32_t modifiers) {
    FrameKeyMsg data = {key, flag, modifiers};
    FrameSendInternal(Frame::FromId(id), msg, &data, nullptr);
}

void SetFocusBit(HFrame id, bool on) {
    Frame* frame = Frame::FromId(id);
    const uint32_t bit = FRAME_STATE_FOCUS;
    // The state word changes before the message goes out, so the frame's procedure already finds
    // its focus bit in the new state.
    frame->state.Change(frame, on ? bit : 0u, on ? 0u : bit, 0);
    FrameSendInternal(frame, FRAME_MSG_FOCUS, reinterpret_cast<void*>(uintptr_t(on ? 1 : 0)), nullptr);
}

// The old focus is cleared from s_focus before it hears of it, so a focus change inside its
// message is seen and stands.
void DropFocus() {
    const HFrame old = s_focus;
    s_focus = 0;
    if (Live(old))
        SetFocusBit(old, false);
}

// Releases every key a frame holds as a cut-off hold; the records stay so the real release sends
// nothing.
void ReleaseHeldKeys(HFrame id) {
    FrameKeyNode node;
    // Each node leaves the list before its message is sent, so a nested release cannot report the
    // same key twice. The loop ends early when the procedure destroys the frame.
    while (FrameTakeFirst(
        &s_heldKeys, [id](const FrameKeyNode& n) { return n.frame == id; }, &node)) {
        SendKey(id, FRAME_MSG_KEY_UP, node.key, 0, 0);
        if (!Live(id))
            return;
    }
}

void RemoveRegistrations(TArray<FrameKeyNode>* list, HFrame id) {
    // Walks backwards so that a deletion moves only entries already visited.
    for (uint32_t i = list->Count(); i-- > 0;) {
        if ((*list)[i].frame == id)
            list->DeleteOrdered(i);
    }
}

// Removes the modal frame and its saved focus from wherever they stand in the stacks, as modal
// frames need not close in the order they opened. The caller must know the frame is on the stack.
void PopModal(HFrame id) {
    ASSERT(s_modalStack.Count());
    uint32_t index = uint32_t(-1);
    for (uint32_t i = s_modalStack.Count(); i-- > 0;) {
        if (s_modalStack[i] == id) {
            index = i;
            break;
        }
    }
    ASSERT(index != uint32_t(-1));
    const HFrame saved = s_focusStack[index];
    // Both entries go before FrameSetFocus, whose messages may run procedures that look at the
    // modal gate or change the stacks.
    s_modalStack.DeleteOrdered(index);
    s_focusStack.DeleteOrdered(index);
    FrameSetFocus(Live(saved) ? saved : 0);
}

void StateHook(Frame* frame, uint32_t newState, uint32_t changed) {
    const HFrame id = frame->msg.m_id;
    // True only at the moment the created bit turns on, so a modal frame is pushed once. The root
    // never becomes a gate.
    if ((changed & newState & FRAME_STATE_CREATED) && (frame->styles & FRAME_STYLE_MODAL) &&
        frame != FrameGetRoot()) {
        s_modalStack.Add(id);
        // The focus is saved before DropFocus sets it to 0, and both stacks are complete before
        // the old focus hears of its loss.
        s_focusStack.Add(s_focus);
        DropFocus();
    }
    // The test looks at the focus and not at the frame that changed, because hiding an ancestor
    // hides the focus too.
    if ((changed & HIDDEN_BITS) && Live(s_focus) && !FrameIsVisible(s_focus))
        DropFocus();
    // Disabling cuts off the frame's held keys but leaves the focus where it is; Usable then keeps
    // new keys from it.
    if (changed & newState & FRAME_STATE_DISABLED)
        ReleaseHeldKeys(id);
}

bool IsModal(HFrame id) {
    for (HFrame modal : s_modalStack) {
        if (modal == id)
            return true;
    }
    return false;
}

// The character payload as the events carry it.
FrameCharMsg ReadChar(const void* payload) {
    EvtChar evt;
    MemCopy(&evt, payload, sizeof(evt));
    return {evt.character, 0, evt.repeat, evt.modifiers};
}

void OnChar(const EvtHeader* header, const void* payload) {
    if (header->bytes < sizeof(EvtChar))
        return;
    FrameCharMsg msg = ReadChar(payload);
    s_modifiers = msg.modifiers;
    FrameDispatchChar(msg.character, msg.repeat, header->id == EVENT_IME_CHAR);
}

void OnKey(const EvtHeader* header, const void* payload) {
    if (header->bytes < sizeof(EvtKey))
        return;
    EvtKey evt;
    MemCopy(&evt, payload, sizeof(evt));
    // Alt, Ctrl and Shift (keys 0 to 2) come and go around the keys they modify: a watcher counts
    // the keys it pressed, not the modifiers its tool added.
    if (evt.key > 2 && !(header->id == EVENT_KEY_DOWN && evt.repeat))
        FrameNoteInputTaken();
    if (header->id == EVENT_KEY_DOWN)
        FrameKeyDown(evt.key, evt.repeat != 0, evt.modifiers);
    else
        FrameKeyUp(evt.key, evt.modifiers);
}

void OnImeFixed(const EvtHeader* header, const void* payload) {
    // These messages concern only the focus, so without a focus that may take input they are
    // dropped.
    if (!GatedFocus())
        return;
    Frame* focus = Frame::FromId(s_focus);
    switch (header->id) {
        case EVENT_IME_CANDIDATES_CLOSED:
            FrameSendInternal(focus, FRAME_MSG_IME_CANDIDATES_CLOSE, nullptr, nullptr);
            break;
        case EVENT_IME_READING_CLOSED:
            FrameSendInternal(focus, FRAME_MSG_IME_READING_CLOSE, nullptr, nullptr);
            break;
        case EVENT_IME_SELECTION: {
            if (header->bytes < 12)
                return;
            uint32_t words[3];
            MemCopy(words, payload, sizeof(words));
            FrameSendInternal(focus, FRAME_MSG_IME_SELECTION, words, nullptr);
            break;
        }
        default:
            break;
    }
}

// The window-system input method of Simplified Chinese draws its own windows: a full-screen device
// must let them show through (dialog-box mode, which takes no multisampling).
void LetImeWindowsShow(const uint32_t words[3]) {
    // The mode is changed only when the metric is not yet set, so later state events do not set
    // the device's mode again.
    constexpr uint32_t FROM_WINDOW_SYSTEM = 0;
    constexpr uint32_t METRIC_DIALOG_BOX = 2;
    if (words[0] != FROM_WINDOW_SYSTEM || words[2] != IME_LANG_CHS || !GrDeviceIsCreated())
        return;
    if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, METRIC_DIALOG_BOX))
        return;
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, METRIC_DIALOG_BOX, 1);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
}

// The event's words: where it came from, the state word and the state (the input method's language).
void OnImeState(const EvtHeader* header, const void* payload) {
    if (header->bytes < 12)
        return;
    uint32_t words[3];
    MemCopy(words, payload, sizeof(words));
    LetImeWindowsShow(words);
    // The new word is stored before any message goes out. The focus hears of each state event,
    // while the broadcast goes out only when the word differs from the previous one and does not
    // depend on there being a focus.
    const uint32_t previous = s_imeState;
    s_imeState = words[1];
    if (GatedFocus()) {
        uint32_t msg[2] = {words[1], words[2]};
        FrameSendInternal(Frame::FromId(s_focus), FRAME_MSG_IME_STATE, msg, nullptr);
    }
    if (s_imeState != previous) {
        uint32_t change[2] = {previous, s_imeState};
        FrameBroadcastInternal(FRAME_MSG_IME_STATE_CHANGED, change, nullptr);
    }
}

constexpr uint32_t IME_ATTRIBUTE_BYTES = 12;

void DropIme(uint32_t id, uint32_t bytes) {
    LOG_THROTTLED(LOG_ERROR, "Frame: input-method event %u of %u bytes is malformed, dropped", id, bytes);
}

// The input-method events with trailing data: their counts are checked against the header's byte
// count before a pointer into the data is handed on.
void OnImeBlock(const EvtHeader* header, const void* payload) {
    const auto* bytes = static_cast<const uint8_t*>(payload);
    switch (header->id) {
        case EVENT_IME_CANDIDATES:
        case EVENT_IME_CANDIDATES_OPENED: {
            FrameImeBlockMsg msg;
            if (header->bytes < sizeof(msg.words))
                return DropIme(header->id, header->bytes);
            MemCopy(msg.words, bytes, sizeof(msg.words));
            msg.data = bytes + sizeof(msg.words);
            // The size comes from the header, so a receiver can bound its reads with it. The data
            // pointer leads into the event's payload and is good no longer than that payload.
            msg.dataBytes = uint32_t(header->bytes - sizeof(msg.words));
            if (GatedFocus())
                FrameSendInternal(Frame::FromId(s_focus),
                                  header->id == EVENT_IME_CANDIDATES ? FRAME_MSG_IME_CANDIDATES
                                                                     : FRAME_MSG_IME_CANDIDATES_CHANGE,
                                  &msg, nullptr);
            return;
        }
        case EVENT_IME_READING: {
            FrameImeReadingMsg msg;
            if (header->bytes < sizeof(msg.words))
                return DropIme(header->id, header->bytes);
            MemCopy(msg.words, bytes, sizeof(msg.words));
            msg.data = bytes + sizeof(msg.words);
            msg.dataBytes = uint32_t(header->bytes - sizeof(msg.words));
            if (!GatedFocus())
                return;
            // A reading event with 0 in its second word is passed on as a close, the same message
            // that EVENT_IME_READING_CLOSED leads to.
            if (msg.words[1])
                FrameSendInternal(Frame::FromId(s_focus), FRAME_MSG_IME_READING, &msg, nullptr);
            else
                FrameSendInternal(Frame::FromId(s_focus), FRAME_MSG_IME_READING_CLOSE, nullptr, nullptr);
            return;
        }
        // Compositions: 36 bytes of words, then the text, then 12 bytes per attribute.
        default: {
            uint32_t words[9];
            if (header->bytes < sizeof(words))
                return DropIme(header->id, header->bytes);
            MemCopy(words, bytes, sizeof(words));
            // Widened to 64 bits so that neither the product nor the sums below can wrap and let a
            // false count through.
            const uint64_t count = words[5], textBytes = words[6], attributeBytes = words[7],
                           trailing = words[8];
            // With 10 text bytes and 2 attributes, attributeBytes must be 24, trailing at least
            // 34, and the event at least 36 + trailing, so 70 bytes or more. An odd text size is
            // refused because characters take two bytes.
            if ((textBytes & 1) || attributeBytes != count * IME_ATTRIBUTE_BYTES ||
                textBytes + attributeBytes > trailing || sizeof(words) + trailing > header->bytes)
                return DropIme(header->id, header->bytes);
            FrameImeCompositionMsg msg;
            MemCopy(msg.words, words, sizeof(msg.words));
            msg.text = bytes + sizeof(words);
            // The length is in 16-bit characters while the attribute offset is in bytes: 10 text
            // bytes give length 5 and attributes 10 bytes after the text.
            msg.length = uint32_t(textBytes / 2);
            msg.attributes = count ? msg.text + textBytes : nullptr;
            msg.attributeCount = uint32_t(count);
            if (GatedFocus())
                FrameSendInternal(Frame::FromId(s_focus), FRAME_MSG_IME_COMPOSITION, &msg, nullptr);
            return;
        }
    }
}

struct Handler {
    uint32_t id;
    EvtHandlerProc proc;
};
// OnImeBlock treats each id it does not name as a composition, so another event routed to it needs
// a case of its own there.
const Handler s_handlers[] = {
    {EVENT_CHAR, OnChar},
    {EVENT_IME_CHAR, OnChar},
    {EVENT_KEY_DOWN, OnKey},
    {EVENT_KEY_UP, OnKey},
    {EVENT_IME_CANDIDATES_CLOSED, OnImeFixed},
    {EVENT_IME_READING_CLOSED, OnImeFixed},
    {EVENT_IME_SELECTION, OnImeFixed},
    {EVENT_IME_STATE, OnImeState},
    {EVENT_IME_CANDIDATES, OnImeBlock},
    {EVENT_IME_CANDIDATES_OPENED, OnImeBlock},
    {EVENT_IME_READING, OnImeBlock},
    {EVENT_IME_COMPOSITION, OnImeBlock},
};

}  // namespace FrKeyDetail

void FrameKeyPartStart() {
    FrKeyDetail::EnsureRemap();
    FrameSetStateHook(FRAME_STATE_PART_KEY, FrKeyDetail::StateHook);
    for (const FrKeyDetail::Handler& handler : FrKeyDetail::s_handlers)
        EvtRegister(handler.id, handler.proc, 0);
}

// The state hook goes first, so no state change reaches the lists while they are freed. Clearing
// s_remapReady makes the next start begin with the identity mapping again.
void FrameKeyPartStop() {
    FrameSetStateHook(FRAME_STATE_PART_KEY, nullptr);
    FrKeyDetail::s_keyDowns.Destroy();
    FrKeyDetail::s_heldKeys.Destroy();
    FrKeyDetail::s_registrations.Destroy();
    FrKeyDetail::s_charHooks.Destroy();
    FrKeyDetail::s_modalStack.Destroy();
    FrKeyDetail::s_focusStack.Destroy();
    FrKeyDetail::s_focus = 0;
    FrKeyDetail::s_modifiers = 0;
    FrKeyDetail::s_imeState = 0;
    FrKeyDetail::s_remapReady = false;
}

// Takes the frame out of each list that could still name it. A modal frame hands the focus back
// through PopModal; another frame only drops it.
void FrameKeyTeardown(Frame* frame) {
    using namespace FrKeyDetail;
    const HFrame id = frame->msg.m_id;
    if (IsModal(id))
        PopModal(id);
    else if (s_focus == id)
        DropFocus();
    // A modal frame still open may have displaced this one; a 0 here means that closing it
    // restores no focus.
    for (HFrame& saved : s_focusStack) {
        if (saved == id)
            saved = 0;
    }
    RemoveRegistrations(&s_registrations, id);
    RemoveRegistrations(&s_charHooks, id);
    // The frame is going: its held keys are cut off without messages it could no longer take.
    RemoveRegistrations(&s_heldKeys, id);
    ASSERT(id != s_focus);
}

// Setting the focus it already has, or a frame that is not visible, changes nothing; 0 clears the
// focus.
void FrameSetFocus(HFrame frameId) {
    using namespace FrKeyDetail;
    if (frameId == s_focus || (frameId && !FrameIsVisible(frameId)))
        return;
    DropFocus();
    // The old focus heard of its loss just now and may have set another focus or destroyed the new
    // frame. Its choice stands, and a dead frame never gets the focus.
    if (!frameId || s_focus || !Live(frameId))
        return;
    s_focus = frameId;
    SetFocusBit(frameId, true);
}

HFrame FrameGetFocus() {
    return FrKeyDetail::Live(FrKeyDetail::s_focus) ? FrKeyDetail::s_focus : 0;
}

uint32_t FrameGetModifiers() {
    return FrKeyDetail::s_modifiers;
}

// Keeps a frame's entries for one key free of overlap: an equal entry or an existing catch-all
// makes the call a no-op, and a new catch-all replaces the frame's narrower entries for that key.
void FrameRegisterKey(HFrame frameId, uint32_t key, uint32_t flags) {
    using namespace FrKeyDetail;
    ASSERT(Live(frameId));
    TArray<FrameKeyNode>& list = s_registrations;
    for (uint32_t i = list.Count(); i-- > 0;) {
        const FrameKeyNode& node = list[i];
        if (node.frame != frameId || node.key != key)
            continue;
        if (node.flags == (flags | FRAME_KEY_REGISTERED) || (node.flags & FRAME_KEY_ANY_MODIFIERS))
            return;
    }
    if (flags & FRAME_KEY_ANY_MODIFIERS) {
        for (uint32_t i = list.Count(); i-- > 0;) {
            if (list[i].frame == frameId && list[i].key == key)
                list.DeleteOrdered(i);
        }
    }
    list.Add({key, flags | FRAME_KEY_REGISTERED, frameId, ++s_serial, 0});
}

// The flags must equal those given at registration; removing a catch-all therefore takes
// FRAME_KEY_ANY_MODIFIERS again.
void FrameUnregisterKey(HFrame frameId, uint32_t key, uint32_t flags) {
    TArray<FrKeyDetail::FrameKeyNode>& list = FrKeyDetail::s_registrations;
    for (uint32_t i = list.Count(); i-- > 0;) {
        if (list[i].frame == frameId && list[i].key == key &&
            (list[i].flags & ~FRAME_KEY_REGISTERED) == flags)
            list.DeleteOrdered(i);
    }
}

// Drops key registrations only. The frame's character hook and the keys it holds stay.
void FrameDestroyKeys(HFrame frameId) {
    FrKeyDetail::RemoveRegistrations(&FrKeyDetail::s_registrations, frameId);
}

void FrameRegisterCharHook(HFrame frameId, uint32_t flags) {
    using namespace FrKeyDetail;
    ASSERT(Live(frameId));
    // A frame has at most one hook. Registering again replaces it and moves it to the end of the
    // order.
    RemoveRegistrations(&s_charHooks, frameId);
    s_charHooks.Add({CHAR_HOOK_KEY, flags, frameId, ++s_serial, 0});
}

void FrameUnregisterCharHook(HFrame frameId) {
    FrKeyDetail::RemoveRegistrations(&FrKeyDetail::s_charHooks, frameId);
}

void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table) {
    using namespace FrKeyDetail;
    ASSERT(count == KEY_COUNT);
    ASSERT(table);
    // Marks the table as filled so that EnsureRemap does not put the identity mapping over it.
    // Keys already held keep the key they were delivered as, so their release matches their press.
    s_remapReady = true;
    for (uint32_t i = 0; i < count; ++i)
        s_remapTable[i] = table[i];
    FrameBroadcastInternal(FRAME_MSG_KEYS_REMAPPED, nullptr, nullptr);
}

void FrameGetKeyRemapTable(uint32_t count, uint32_t* table) {
    using namespace FrKeyDetail;
    ASSERT(count == KEY_COUNT && table);
    EnsureRemap();
    for (uint32_t i = 0; i < count; ++i)
        table[i] = s_remapTable[i];
}

// Start with *cursor at 0 and call until it answers false. If physical keys 5 and 9 both map to
// logical 5, the calls give 5 (cursor 6), 9 (cursor 10), then false, which leaves *physicalKey
// untouched.
bool FrameEnumKeys(uint32_t logicalKey, uint32_t* cursor, uint32_t* physicalKey) {
    using namespace FrKeyDetail;
    ASSERT(cursor && physicalKey);
    EnsureRemap();
    for (uint32_t i = *cursor; i < KEY_COUNT; ++i) {
        if (s_remapTable[i] == logicalKey) {
            *physicalKey = i;
            *cursor = i + 1;
            return true;
        }
    }
    *cursor = KEY_COUNT;
    return false;
}

void FrameKeyDown(uint32_t key, bool repeat, uint32_t modifiers) {
    using namespace FrKeyDetail;
    EnsureRemap();
    s_modifiers = modifiers;
    // An Escape used up here, or a key the gamepad part takes, leaves no press record, so no frame
    // hears of it.
    if (key == FRAME_KEY_ESCAPE && FrameMouseEscape())
        return;
    if (FrameGamepadTakesKey(key, true))
        return;
    FrameGamepadKeyboardActivity();
    bool created = false;
    if (!repeat) {
        // A second press without a release between is ignored, so a key has at most one record and
        // one receiver.
        if (FindKeyDown(key) >= 0)
            return;
        s_keyDowns.Add(key);
        created = true;
    }
    // The focus is the first holder of the key, with no flags; registrations must then beat it
    // under CandidateWins. This order lets typing reach the focus before ordinary hot keys.
    HFrame receiver = s_focus;
    uint32_t receiverFlags = 0;
    uint32_t delivered = key;
    HFrame frame = 0;
    uint32_t flags = 0;
    if (BestRegistration(key, key, &frame, &flags) &&
        CandidateWins(key, receiver, receiverFlags, frame, flags)) {
        receiver = frame;
        receiverFlags = flags;
    }
    // The remapped meaning competes as well. If physical 30 maps to 40, a registration of 40 that
    // beats the best so far is told of key 40; otherwise the receiver stays and hears 30.
    if (key < KEY_COUNT && s_remapTable[key] != key) {
        const uint32_t logical = s_remapTable[key];
        if (BestRegistration(logical, key, &frame, &flags) &&
            CandidateWins(key, receiver, receiverFlags, frame, flags)) {
            receiver = frame;
            receiverFlags = flags;
            delivered = logical;
        }
    }
    if (!Live(receiver))
        return;
    // The focus always gets repeats, while a registered receiver must have asked for them with
    // FRAME_KEY_REPEAT.
    if (repeat && receiver != s_focus && !(receiverFlags & FRAME_KEY_REPEAT))
        return;
    // Recorded before the message, so that a procedure that disables or destroys the frame finds
    // the hold and can end it. The release later goes to this receiver even if the focus has
    // moved.
    if (created)
        s_heldKeys.Add({delivered, receiverFlags, receiver, ++s_serial, key});
    SendKey(receiver, FRAME_MSG_KEY_DOWN, delivered, repeat ? 1 : 0, modifiers);
}

void FrameKeyUp(uint32_t key, uint32_t modifiers) {
    using namespace FrKeyDetail;
    s_modifiers = modifiers;
    if (FrameGamepadTakesKey(key, false))
        return;
    FrameGamepadKeyboardActivity();
    const int32_t record = FindKeyDown(key);
    // No record means the press was never accepted, so there is nothing to release.
    if (record < 0)
        return;
    s_keyDowns.DeleteUnordered(uint32_t(record));
    FrameKeyNode node;
    // Goes by the physical key, then reports the key the receiver was told of at the press. The
    // list is searched afresh each time because the message may change it.
    while (FrameTakeFirst(
        &s_heldKeys, [key](const FrameKeyNode& n) { return n.physical == key; }, &node)) {
        if (Live(node.frame))
            SendKey(node.frame, FRAME_MSG_KEY_UP, node.key, 1, modifiers);
    }
}

void FrameDispatchChar(uint16_t character, uint32_t repeat, bool fromIme) {
    using namespace FrKeyDetail;
    FrameCharMsg msg = {character, 0, repeat, s_modifiers};
    if (!fromIme) {
        // Works on a copy and rechecks serials, for the same reason as BestRegistration.
        TArray<FrameKeyNode> hooks(s_charHooks);
        HFrame best = 0;
        uint32_t bestFlags = 0;
        for (const FrameKeyNode& node : hooks) {
            ASSERT(node.key == CHAR_HOOK_KEY);
            if (StillRegistered(s_charHooks, node.serial) &&
                CandidateWins(CHAR_HOOK_KEY, best, bestFlags, node.frame, node.flags)) {
                best = node.frame;
                bestFlags = node.flags;
            }
        }
        // A winning hook consumes the character even when it is a repeat the hook did not ask for,
        // so the focus never sees it.
        if (best) {
            if (Live(best) && (!repeat || (bestFlags & FRAME_KEY_REPEAT)))
                FrameSendInternal(Frame::FromId(best), FRAME_MSG_CHAR, &msg, nullptr);
            return;
        }
    }
    // A typed character reaches the focus only while the focus holds a key. When a hot key
    // elsewhere took the press, its character is thus not typed into the focus as well.
    // Input-method text has no such key and skips the test.
    if (!GatedFocus() || (!fromIme && !HoldsKeys(s_focus)))
        return;
    FrameSendInternal(Frame::FromId(s_focus), FRAME_MSG_CHAR, &msg, nullptr);
}
