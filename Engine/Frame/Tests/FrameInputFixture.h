// The input tests' common start: the frame fixture plus a running event context whose handlers
// are the frame system's, a fake clock, a stand-in for the drawing order and the rectangles, and
// a record of the input messages the frames received.
#pragma once

#include "Engine/Frame/Tests/FrameFixture.h"
#include "Testing/EvtTestLoop.h"

#include <cstring>
#include <map>

namespace FrameInputTesting {

// The screen is 1000 x 500 UI units; a frame's client rectangle is its hit rectangle.
inline std::map<const Frame*, Rect> s_rects;
inline std::vector<HFrame> s_order;  // topmost last
inline std::vector<Frame*> s_drawn;  // the live ones of s_order, as the drawing order hands them out

// A test may answer the element under a point itself (0: the rectangle rule).
inline uint32_t (*s_elementAt)(HFrame frame, const Vec2& p) = nullptr;

inline bool Inside(const Rect& r, const Vec2& p) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

inline const FrameHitParts s_hitParts = {
    [](Frame* const** frames, uint32_t* count) {
        s_drawn.clear();
        for (HFrame id : s_order) {
            if (Validate(id))
                s_drawn.push_back(Frame::FromId(id));
        }
        *frames = s_drawn.data();
        *count = uint32_t(s_drawn.size());
    },
    [](Frame* frame, const Vec2& p) {
        if (!Inside(s_rects[frame], p))
            return 0u;
        const uint32_t element = s_elementAt ? s_elementAt(frame->msg.m_id, p) : 0;
        return element ? element : 1u;
    },
    [](Frame* frame, const Vec2& p, float radiusSq, float* distanceSq) {
        const Rect& r = s_rects[frame];
        const float dx = p.x < r.x0 ? r.x0 - p.x : (p.x > r.x1 ? p.x - r.x1 : 0.0f);
        const float dy = p.y < r.y0 ? r.y0 - p.y : (p.y > r.y1 ? p.y - r.y1 : 0.0f);
        *distanceSq = dx * dx + dy * dy;
        return *distanceSq <= radiusSq ? 1u : 0u;
    },
    [](const Frame* outer, const Frame* inner) {
        const Rect& o = s_rects[outer];
        const Rect& i = s_rects[inner];
        return o.x0 <= i.x0 && o.y0 <= i.y0 && i.x1 <= o.x1 && i.y1 <= o.y1;
    },
    [](const Frame* frame) { return frame->mouseFlags; },
    [](const Frame* frame) { return frame->touchFlags; },
};

inline const FrameInputGeometry s_geometry = {
    [] {
        return Vec2{1000.0f, 500.0f};
    },
    [](const Frame* frame) { return s_rects[frame]; },
};

// One input message as a frame received it.
struct Received {
    HFrame frame = 0;
    uint32_t msg = 0;
    uint32_t w0 = 0;       // key, character, button, the flag value, the new focus
    uint32_t w1 = 0;       // repeat or release flag, event flags, the old focus
    uint32_t primary = 0;  // modifiers of key messages
    uint32_t buttonState = 0;
    float x = 0, y = 0;
    bool operator==(const Received&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Received& r) {
    return os << "{frame " << r.frame << ", msg " << r.msg << ", " << r.w0 << ", " << r.w1 << ", primary "
              << r.primary << ", buttons " << r.buttonState << ", " << r.x << "," << r.y << "}";
}

inline void InputOnCreate(const EvtHeader*, const void*) {
    FrameInputStart();
}

class FrameInputTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_rects.clear();
        s_order.clear();
        s_elementAt = nullptr;
        FrameSetHitParts(&s_hitParts);
        FrameSetInputGeometry(&s_geometry);
        m_context = EvtContextCreateInteractive(InputOnCreate, 0, nullptr, nullptr);
        m_loop.Run();
        for (uint32_t msg :
             {FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP, FRAME_MSG_CHAR, FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_UP,
              FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_DELTA, FRAME_MSG_MOUSE_WHEEL, FRAME_MSG_MOUSE_HWHEEL,
              FRAME_MSG_TOUCH_UP, FRAME_MSG_TOUCH_DOWN, FRAME_MSG_TOUCH_MOVE, FRAME_MSG_TOUCH_CANCEL})
            spy.On(Testing::SPY_ANY_FRAME, msg, [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                Record(hdr, data);
                return false;
            });
        for (uint32_t msg : {FRAME_MSG_FOCUS, FRAME_MSG_MOUSE_FOCUS})
            spy.On(Testing::SPY_ANY_FRAME, msg, [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                got.push_back({hdr.frameId, hdr.msgId, uint32_t(reinterpret_cast<uintptr_t>(data))});
                return false;
            });
    }
    void TearDown() override {
        FrameDestroyRoot();
        FrameInputStop();
        m_loop.EndAll();
        FrameSetHitParts(nullptr);
        FrameSetInputGeometry(nullptr);
        FrameTest::TearDown();
    }

    void Record(const FrameMsgHdr& hdr, void* data) {
        Received r = {hdr.frameId, hdr.msgId};
        if (hdr.msgId == FRAME_MSG_CHAR) {
            const auto* c = static_cast<const FrameCharMsg*>(data);
            r.w0 = c->character;
            r.w1 = c->repeat;
        } else if (hdr.msgId == FRAME_MSG_KEY_DOWN || hdr.msgId == FRAME_MSG_KEY_UP) {
            const auto* k = static_cast<const FrameKeyMsg*>(data);
            r.w0 = k->key;
            r.w1 = k->flag;
            r.primary = k->modifiers;
        } else if (hdr.msgId >= FRAME_MSG_TOUCH_UP && hdr.msgId <= FRAME_MSG_TOUCH_CANCEL) {
            const auto* t = static_cast<const FrameTouchMsg*>(data);
            r.w0 = t->index;
            r.w1 = t->value;
            r.primary = t->bubbled;
            r.buttonState = t->touchState;
            r.x = t->x;
            r.y = t->y;
        } else {
            const auto* m = static_cast<const FrameMouseMsg*>(data);
            r.w0 = m->button;
            r.w1 = m->flags;
            r.primary = m->primary;
            r.buttonState = m->buttonState;
            r.x = m->x;
            r.y = m->y;
        }
        got.push_back(r);
    }
    std::vector<Received> Take() {
        std::vector<Received> out;
        out.swap(got);
        return out;
    }

    // A frame drawn above all earlier ones, with its rectangle in UI units and exactly the mouse flags
    // given.
    HFrame Place(HFrame parent, Rect rect, uint32_t mouseFlags = 0, uint32_t styles = 0) {
        const HFrame id = Make(parent, 0, styles);
        s_rects[Frame::FromId(id)] = rect;
        s_order.push_back(id);
        FrameSetMouseFlags(id, mouseFlags, 0xFFFFFFFFu);
        return id;
    }
    void Unplace(HFrame id) { std::erase(s_order, id); }

    template <class T>
    void Deliver(uint32_t id, const T& payload) {
        EvtDeliver(m_context, id, sizeof(T), &payload, false, false, nullptr);
    }
    void Key(uint32_t id, uint32_t key, uint32_t repeat = 0, uint32_t modifiers = 0) {
        Deliver(id, EvtKey{key, repeat, modifiers});
    }
    void Down(uint32_t key, uint32_t modifiers = 0) { Key(EVENT_KEY_DOWN, key, 0, modifiers); }
    void Up(uint32_t key, uint32_t modifiers = 0) { Key(EVENT_KEY_UP, key, 0, modifiers); }
    void Touch(uint32_t id, uint32_t slot, float x, float y) {
        Deliver(id, EvtTouch{slot, x / 1000.0f, y / 500.0f, 0, 0});
    }
    void Pad(uint32_t id, uint32_t button, uint32_t pad = 0) { Deliver(id, EvtPadButton{pad, button}); }
    void Char(char16_t c, uint32_t repeat = 0) { Deliver(EVENT_CHAR, EvtChar{uint16_t(c), 0, repeat, 0}); }
    // Mouse events at a point in UI units (y up).
    void Mouse(uint32_t id, float x, float y, uint32_t button = EVT_BUTTON_NONE, uint32_t held = 0,
               uint32_t extra = 0) {
        EvtMouse evt = {};
        evt.button = button;
        evt.extra = extra;
        evt.x = x / 1000.0f;
        evt.y = y / 500.0f;
        evt.held = held;
        Deliver(id, evt);
    }

    EvtTesting::CEvtTestLoop m_loop;
    CEvtContext* m_context = nullptr;
    std::vector<Received> got;
};

}  // namespace FrameInputTesting
