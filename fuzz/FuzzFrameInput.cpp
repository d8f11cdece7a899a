// Random input events, with random ids and payloads, handed to the frame system's input handlers
// over a small tree of frames: a modal frame, an ephemeral one, a client-clip one, touch owners,
// key registrations and a character hook. Whatever the bytes, no assertion fires and every frame
// and record goes away at the end.
#include "Base/Os/Clock.h"
#include "Engine/Event/EvtInt.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLoop.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzFrameInputLocal {

namespace {

// Delivers decoded event records to the frame input handlers through a real event context, with
// host, hit testing and geometry replaced by small callbacks. FuzzPlace builds a fixed tree and
// stores each frame's rectangle in s_fuzzRects; hit testing and geometry both read that table, so
// neither drawing nor layout has to run. Messages that reach the frames go through FuzzProc, which
// may change the tree or the focus while input is still being handled. The callbacks must be
// installed before the context and the tree exist, and the table must be emptied before the next
// input.
const EvtHost FUZZ_HOST = {
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [] {},
    [](uint32_t) {},
    nullptr,
};

struct FuzzRect {
    HFrame id;
    Rect rect;
};
// Entries stay here after their frame is destroyed, so a user of the table that needs a live frame
// has to validate the id first.
std::vector<FuzzRect> s_fuzzRects;
// Backing storage for the frame list handed out by pointer; it is refilled on each request, so an
// earlier list is good only until the next one.
std::vector<Frame*> s_fuzzDrawn;

// Linear search, first match wins. An unlisted frame, such as the root, gets an empty rectangle,
// which the half-open point test can never hit.
Rect FuzzRectOf(const Frame* frame) {
    for (const FuzzRect& r : s_fuzzRects) {
        if (r.id == frame->msg.m_id)
            return r.rect;
    }
    return {0, 0, 0, 0};
}

const FrameHitParts FUZZ_HIT_PARTS = {
    [](Frame* const** frames, uint32_t* count) {
        s_fuzzDrawn.clear();
        for (const FuzzRect& r : s_fuzzRects) {
            // The ephemeral frame can be destroyed partway through an input while its rectangle
            // remains listed.
            if (Validate(r.id))
                s_fuzzDrawn.push_back(Frame::FromId(r.id));
        }
        *frames = s_fuzzDrawn.data();
        *count = uint32_t(s_fuzzDrawn.size());
    },
    [](Frame* frame, const Vec2& p) {
        const Rect r = FuzzRectOf(frame);
        // Right and bottom edges are exclusive, so neighbours sharing an edge do not both claim
        // it: at x 200, y 50 the list is hit and the edit frame, which ends at 200, is not.
        return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1 ? 1u : 0u;
    },
    [](Frame* frame, const Vec2& p, float radiusSq, float* distanceSq) {
        const Rect r = FuzzRectOf(frame);
        // Squared distance from the point to the nearest part of the rectangle, zero inside it.
        // For x 10 to 200 and y 10 to 100, the point (203, 104) gives 3 and 4, so 25, and hits
        // when radiusSq is at least 25.
        const float dx = p.x < r.x0 ? r.x0 - p.x : (p.x > r.x1 ? p.x - r.x1 : 0.0f);
        const float dy = p.y < r.y0 ? r.y0 - p.y : (p.y > r.y1 ? p.y - r.y1 : 0.0f);
        *distanceSq = dx * dx + dy * dy;
        return *distanceSq <= radiusSq ? 1u : 0u;
    },
    [](const Frame*, const Frame*) { return false; },
    [](const Frame* frame) { return frame->mouseFlags; },
    [](const Frame* frame) { return frame->touchFlags; },
};

const FrameInputGeometry FUZZ_GEOMETRY = {
    [] {
        return Vec2{1000.0f, 500.0f};
    },
    FuzzRectOf,
};

// Frames may start drags, accept drops, destroy the ephemeral frame or move the focus from inside a message.
HFrame s_fuzzVictim;
HFrame s_fuzzFocus;
// Static, so the pointer given to FrameDragStart stays valid however long the drag lasts.
uint32_t s_fuzzPayload = 0x5A5A5A5A;
uint32_t FuzzProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Presses on some frames start drags, held or dropped at the next press.
    if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && !FrameDragRunning() && (hdr.frameId & 1))
        FrameDragStart(hdr.frameId, 0, hdr.frameId & 2 ? 1 : 0, 1, &s_fuzzPayload, hdr.frameId & 4 ? 4 : 0);
    // Only ids with this bit accept, so drops meet both willing and unwilling targets.
    if (hdr.msgId == FRAME_MSG_DRAG_OVER && (hdr.frameId & 2))
        *static_cast<FrameDragTargetMsg*>(data)->accept = 1;
    // The id is not cleared after the destroy, so the validity check is what stops a later button
    // release from destroying the frame twice.
    if (hdr.msgId == FRAME_MSG_MOUSE_UP && s_fuzzVictim && FrameIsValid(s_fuzzVictim))
        FrameDestroy(s_fuzzVictim);
    if (hdr.msgId == FRAME_MSG_KEY_UP && s_fuzzFocus && FrameIsValid(s_fuzzFocus))
        FrameSetFocus(s_fuzzFocus);
    return FrameDefProc(hdr, data, out);
}

HFrame FuzzPlace(HFrame parent, Rect rect, uint32_t styles, uint32_t mouse, uint32_t touch) {
    const HFrame id = FrameCreate(parent, styles, 0, FuzzProc, nullptr, nullptr);
    s_fuzzRects.push_back({id, rect});
    FrameSetMouseFlags(id, mouse, 0);
    FrameSetTouchFlags(id, touch, 0);
    return id;
}

void FuzzOnCreate(const EvtHeader*, const void*) {
    FrameInputStart();
    EvtRegister(EVENT_OSK_TEXT, FrameOskTextHandler, 0);
    EvtRegister(EVENT_OSK_VALUE, FrameOskClosedHandler, 0);
}

// The selector byte is taken modulo the table's length: with 28 entries, byte 30 picks index 2,
// EVENT_IME_CANDIDATES_CLOSED. Reordering or adding entries changes what saved inputs mean.
const uint32_t FUZZ_EVENTS[] = {EVENT_CHAR,
                                EVENT_IME_CANDIDATES,
                                EVENT_IME_CANDIDATES_CLOSED,
                                EVENT_IME_CANDIDATES_OPENED,
                                EVENT_IME_CHAR,
                                EVENT_IME_STATE,
                                EVENT_IME_READING,
                                EVENT_IME_READING_CLOSED,
                                EVENT_IME_SELECTION,
                                EVENT_IME_COMPOSITION,
                                EVENT_KEY_DOWN,
                                EVENT_KEY_UP,
                                EVENT_MOUSE_RELATIVE,
                                EVENT_BUTTON_DOWN,
                                EVENT_MOUSE_LEFT,
                                EVENT_MOUSE_MOVE,
                                EVENT_BUTTON_UP,
                                EVENT_WHEEL,
                                EVENT_TOUCH_DOWN,
                                EVENT_TOUCH_MOVE,
                                EVENT_TOUCH_UP,
                                EVENT_PAD_CONNECTED,
                                EVENT_PAD_DISCONNECTED,
                                EVENT_PAD_AXIS,
                                EVENT_PAD_BUTTON_DOWN,
                                EVENT_PAD_BUTTON_UP,
                                EVENT_OSK_TEXT,
                                EVENT_OSK_VALUE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EvtSetHost(&FUZZ_HOST);
    EvtSetGamepadSource([](uint32_t, OsGamepadState*) { return false; });
    EvtResetInputState();
    FrameSetHitParts(&FUZZ_HIT_PARTS);
    FrameSetInputGeometry(&FUZZ_GEOMETRY);
    FrameIdTableReset();
    Frame* root = FrameCreateRoot();
    CEvtContext* context = EvtContextCreateInteractive(FuzzOnCreate, 0, nullptr, nullptr);
    EvtScheduler(OsGetTickMs(), 1);

    const HFrame rootId = root->msg.m_id;
    const HFrame panel = FuzzPlace(rootId, {0, 0, 500, 500}, 0, 0x3F, FRAME_TOUCH_ACCEPT);
    const HFrame edit = FuzzPlace(panel, {10, 10, 200, 100}, FRAME_STYLE_CLIENT_CLIP, 0x17, 0);
    // A leaf of the tree, so destroying it from FuzzProc takes no other frame along.
    const HFrame list = FuzzPlace(edit, {200, 10, 400, 300}, FRAME_STYLE_EPHEMERAL, 0x13, 0x3);
    const HFrame dialog = FuzzPlace(rootId, {600, 0, 900, 400}, FRAME_STYLE_MODAL, 0x11, 0x1);
    const HFrame field = FuzzPlace(dialog, {650, 50, 850, 100}, 0, 0x31, 0);
    FrameSetFocus(field);
    FrameGamepadEnable();
    FrameSetGamepadFlags(panel, 0x7, 0);
    FrameSetGamepadFlags(field, 0x5, 0);
    FrameGamepadFocus(panel);
    FrameGamepadFocus(field);
    FrameGamepadButtonEntry padMap[FRAME_GAMEPAD_BUTTONS] = {};
    // These numbers recur in the registrations below: 66 on the field, 40 on the panel, and 20,
    // which is remapped to the edit frame's 150.
    padMap[3] = {66, 0, 0};
    padMap[4] = {0, 40, 20};
    const uint32_t padAxes[FRAME_GAMEPAD_AXES] = {1, 2, 3, 4, 0, 0};
    FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, padMap, FRAME_GAMEPAD_AXES, padAxes);
    const uint32_t padModifiers[FRAME_GAMEPAD_MODIFIERS] = {0, 1, 2};
    FrameGamepadSetModifierKeys(FRAME_GAMEPAD_MODIFIERS, padModifiers);
    FrameRegisterKey(panel, 40, 0);
    FrameRegisterKey(field, 66, FRAME_KEY_ANY_MODIFIERS | FRAME_KEY_REPEAT);
    FrameRegisterKey(edit, 150, FRAME_KEY_PRIORITY);
    FrameRegisterCharHook(list, FRAME_KEY_REPEAT);
    uint32_t remap[FRAME_KEYS];
    // The whole table is read first, so changing one entry keeps the other mappings and no
    // uninitialised element is written back.
    FrameGetKeyRemapTable(FRAME_KEYS, remap);
    remap[20] = 150;
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    // The gamepad cursor runs over the panel, with flick targets, a snap frame and a scope.
    FrameGamepadConfigure(u"padcursor.tga", 32, 32, 4, 2, 16);
    FrameSetGamepadFlags(panel, FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_SCOPE, 0);
    FrameSetGamepadFlags(edit, FRAME_GAMEPAD_FLICK_TARGET | FRAME_GAMEPAD_SNAP | FRAME_GAMEPAD_FLICK_QUERY,
                         0);
    FrameSetGamepadFlags(list, FRAME_GAMEPAD_FLICK_TARGET | FRAME_GAMEPAD_FOCUSABLE, 0);
    FrameSetGamepadFlags(field, FRAME_GAMEPAD_FLICK_TARGET, 0);
    const FrameGamepadOverride padOverrides[] = {{3, 67}};
    FrameGamepadSetAction(list, 1, padOverrides);
    // No layout pass runs here, so the laid-out state is set by hand.
    for (HFrame laid : {panel, edit, list, dialog, field}) {
        Frame* frame = Frame::FromId(laid);
        frame->state.Change(frame, FRAME_STATE_LAID_OUT, 0, 0);
    }
    FrameGamepadActivate(panel);
    FrameGamepadActivate(dialog);
    s_fuzzVictim = list;
    s_fuzzFocus = edit;

    // Records: an event selector byte, a length byte, then that many payload bytes.
    std::vector<uint64_t> payload(64);
    // Each turn consumes at least the two header bytes, so the loop ends; a single leftover byte
    // is ignored.
    while (size >= 2) {
        const uint32_t id = FUZZ_EVENTS[data[0] % (sizeof(FUZZ_EVENTS) / sizeof(FUZZ_EVENTS[0]))];
        size_t bytes = data[1];
        data += 2;
        size -= 2;
        // A length beyond the input is cut to what remains: 200 with 50 bytes left delivers 50.
        bytes = bytes < size ? bytes : size;
        // A payload is at most 255 bytes and the buffer holds 512, so the copy fits. Clearing it
        // all means a handler reading past a short payload finds zeros, not the previous event;
        // the 64-bit elements keep it aligned for event structures.
        std::memset(payload.data(), 0, payload.size() * sizeof(uint64_t));
        std::memcpy(payload.data(), data, bytes);
        data += bytes;
        size -= bytes;
        EvtDeliver(context, id, uint32_t(bytes), payload.data(), false, false, nullptr);
        // The value comes from the record, 0 to 1020, and not from the clock, so the input itself
        // controls it.
        FrameGamepadTick(bytes * 4);
    }

    FrameDestroyRoot();
    FrameInputStop();
    FrameReleaseDeadIds();
    FuzzCheck(FrameLiveCount() == 0);
    EvtQuit();
    // Contexts get up to 100 passes to close, each with the time pushed 20 further ahead. The
    // bound turns a context that never closes into a failed check instead of a hang.
    for (int i = 0; i < 100 && EvtContextCount(); ++i)
        EvtScheduler(OsGetTickMs() + uint32_t(i) * 20, 1);
    FuzzCheck(EvtContextCount() == 0);
    EvtResetForTests();
    EvtSetHost(nullptr);
    // Ids start afresh with the next input, and a stale entry with the same id would be found
    // before the new one.
    s_fuzzRects.clear();
    FrameSetHitParts(nullptr);
    FrameSetInputGeometry(nullptr);
    return 0;
}

}  // namespace FuzzFrameInputLocal
