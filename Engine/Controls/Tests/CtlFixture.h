// The control tests' start: the layout fixture with content layers whose models are recorded
// (solid quads with their rectangle and colour, text lines with their text and colour), a parent
// spy frame that logs the notifications it hears, and senders of input messages.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Gr/GrTexture.h"
#include "Testing/GrProbe.h"

#include <map>
#include <string>
#include <vector>

// Exact float comparison without a tolerance, so tests should expect coordinates that floats hold
// exactly.
inline bool operator==(const GrRect& a, const GrRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& os, const GrRect& r) {
    return os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}

namespace CtlTesting {

// One model a content layer holds.
struct Drawn {
    GrRect rect = {};
    GrColor color = 0;
    std::u16string text;  // text lines only
    uint32_t flags = 0;   // text flags of text lines
    // Starts at 1 for whoever created the model. The recording ops move it up and down, and
    // TearDown expects 0.
    int32_t refs = 1;
};

// Points at the running test's m_models. The ops and creators are plain functions without a
// context argument, so they reach the map through this pointer, which SetUp sets before installing
// them.
inline std::map<uintptr_t, Drawn>* s_models;
// Starts above zero so that no handle is null, and is not reset between tests, so a handle left
// over from an earlier test does not match a new model.
inline uintptr_t s_next = 0x100;

inline HGrModel NewModel(const Drawn& drawn) {
    const uintptr_t key = s_next++;
    (*s_models)[key] = drawn;
    return reinterpret_cast<HGrModel>(key);
}
// Returns the stored record itself, so changes to refs stick. References into a std::map remain
// valid while further models are added.
inline Drawn& Of(HGrModel model) {
    auto found = s_models->find(reinterpret_cast<uintptr_t>(model));
    EXPECT_NE(found, s_models->end());
    return found->second;
}

// Filled by position, so the entries must follow the member order of FrameModelOps. Entries that
// hand out or take back a reference adjust refs, one creates an empty record, and the rest do
// nothing. A record stays in the map even at 0 references, which lets TearDown check them all.
inline const FrameModelOps RECORDING_OPS = {
    [](HGrModel, uint32_t) {},
    [](HGrModel, bool) {},
    [](HGrModel m) {
        ++Of(m).refs;
        return m;
    },
    [](HGrModel m) { --Of(m).refs; },
    [](HGrModel, const Rect&) {},
    [](const Rect&) { return NewModel({}); },
    [](HGrModel m) { ++Of(m).refs; },
    [](HGrModel m) { --Of(m).refs; },
    [](const HGrModel*, uint32_t) {},
    [](const GrRect&) {},
};

// Reduces the geometry to its bounding box and the material to its colour. Individual vertices are
// not kept, so two shapes with the same bounds and colour look alike to a test.
inline HGrModel CreateQuad(const FrameModelGeometry& g, HGrMaterial material) {
    Drawn drawn;
    // An inside-out box: the first vertex replaces all four sides. Vertices (2, 3) and (12, 8) end
    // as {2, 3, 12, 8}.
    drawn.rect = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const FrameVertex& v : g.vertices) {
        drawn.rect.x0 = std::min(drawn.rect.x0, v.x);
        drawn.rect.y0 = std::min(drawn.rect.y0, v.y);
        drawn.rect.x1 = std::max(drawn.rect.x1, v.x);
        drawn.rect.y1 = std::max(drawn.rect.y1, v.y);
    }
    drawn.color = Testing::MaterialColor(material);
    return NewModel(drawn);
}

// Text measured by the built-in rule (half the height a character), one recorded model a line.
inline const FrameTextRenderer TEXT_RECORDER = {
    [](uint32_t font, const char16_t* text, uint32_t length, float maxWidth, float height, uint32_t flags,
       uint32_t* outChars, float* outWidth) {
        // Measuring is left to the built-in renderer, so line breaks and widths follow its rule
        // and only drawing is recorded.
        FrameBuiltinTextRenderer()->measure(font, text, length, maxWidth, height, flags, outChars, outWidth);
    },
    [](uint32_t, const char16_t* text, uint32_t length, float height, const float pos[3], const GrRect*,
       const GrColor* color, uint32_t flags) {
        Drawn drawn;
        drawn.text.assign(text, length);
        drawn.flags = flags;
        // A missing colour is recorded as 0, which a test cannot tell from an explicit colour of
        // 0.
        drawn.color = color ? *color : 0;
        // Uses the same half-height rule as the measuring: four characters at height 10 give a box
        // 20 wide and 10 high, starting at pos. The third coordinate is ignored.
        drawn.rect = {pos[0], pos[1], pos[0] + float(length) * height / 2, pos[1] + height};
        return NewModel(drawn);
    },
};

class CtlTest : public FrameLayoutTest {
public:
    // The recorders go in before m_parent is created, so whatever the frames draw from then on
    // lands in m_models.
    void SetUp() override {
        FrameLayoutTest::SetUp();
        s_models = &m_models;
        FrameSetModelOps(&RECORDING_OPS);
        FrameSetModelCreator(CreateQuad);
        FrameSetTextRenderer(&TEXT_RECORDER);
        FrameDrawInstallParts(true);
        m_parent = Make(m_root, 0);
        FrameSetRect(m_parent, {0, 0}, {1000, 800});
        spy.Filter({FRAME_MSG_NOTIFY});
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Only ids from FRAME_NOTIFY_EX upwards are kept. The data pointer is stored as a
            // number, so tests can compare small integers passed through it directly.
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_heard.push_back({notify->notifyId, intptr_t(notify->data)});
            return false;
        });
    }
    // The order matters: text decodes and the base fixture let go of their models while the
    // recording ops are still installed, then the counts are checked, and only then are the hooks
    // removed.
    void TearDown() override {
        FrameTextDecodesReset();
        FrameLayoutTest::TearDown();
        for (const auto& [key, drawn] : m_models)
            EXPECT_EQ(0, drawn.refs) << "model " << key << " still open";
        FrameDrawInstallParts(false);
        FrameSetTextRenderer(nullptr);
        FrameSetModelCreator(nullptr);
        FrameSetModelOps(nullptr);
    }

    // Takes corners but sets position and size: {10, 20, 110, 50} becomes position {10, 20} and
    // size {100, 30}. A parent of 0 means m_parent.
    HFrame Control(FrameProc proc, uint32_t styles, Rect rect, void* createParam = nullptr, HFrame parent = 0,
                   uint32_t code = 0) {
        const HFrame frame =
            FrameCreate(parent ? parent : m_parent, styles, code, proc, createParam, nullptr);
        FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return frame;
    }
    // Layout runs again after the timers, so that changes made by a timer are laid out before the
    // content is ticked.
    void Tick(float seconds = 0.016f) {
        FrameLayoutRun();
        FrameTimersRun(seconds);
        FrameLayoutRun();
        FrameContentTick(seconds);
    }
    // Returns copies of the records, so a result still shows the old state after the layer is
    // redrawn.
    std::vector<Drawn> Layer(HFrame frame, uint32_t layer) {
        TArray<HGrModel> buffer;
        FrameContentCollect(frame, layer, &buffer);
        std::vector<Drawn> out;
        for (HGrModel m : buffer)
            out.push_back(Of(m));
        return out;
    }
    // The control notify codes the spy frames heard since the last call.
    std::vector<uint32_t> Notes() {
        // Covers every frame the spy logs, while Heard covers the parent alone. Each of the two
        // also empties the other's store, so a notification is reported by one of them, once.
        std::vector<uint32_t> codes;
        for (const Testing::SpyEntry& e : spy.TakeLog()) {
            if (e.msg == FRAME_MSG_NOTIFY && e.data >= FRAME_NOTIFY_EX)
                codes.push_back(uint32_t(e.data));
        }
        m_heard.clear();
        return codes;
    }
    // The control notifications the parent heard since the last call, with their data values.
    std::vector<std::pair<uint32_t, intptr_t>> Heard() {
        std::vector<std::pair<uint32_t, intptr_t>> out;
        out.swap(m_heard);
        spy.TakeLog();
        return out;
    }
    uint32_t Send(HFrame frame, uint32_t msg, void* data = nullptr, void* out = nullptr) {
        return FrameSendInternal(Frame::FromId(frame), msg, data, out);
    }
    // The value itself travels in the pointer argument; it is not an address and the receiver must
    // not dereference it.
    uint32_t SendValue(HFrame frame, uint32_t msg, uintptr_t value, void* out = nullptr) {
        return Send(frame, msg, reinterpret_cast<void*>(value), out);
    }
    void Mouse(HFrame frame, uint32_t msg, float x, float y, uint32_t button = 0, uint32_t primary = 1,
               uint32_t held = 1) {
        FrameMouseMsg m = {};
        m.button = button;
        m.x = x;
        m.y = y;
        m.primary = primary;
        m.buttonState = held;
        Send(frame, msg, &m);
    }
    void Key(HFrame frame, uint32_t key, uint32_t modifiers = 0, uint32_t msg = FRAME_MSG_KEY_DOWN) {
        FrameKeyMsg k = {key, 0, modifiers};
        Send(frame, msg, &k);
    }
    // The pointer enters or leaves the frame, as the mouse part tells it.
    void Hover(HFrame frame, bool on) {
        Frame* f = Frame::FromId(frame);
        // The state bit changes before the message goes out, so a handler that reads the frame's
        // state sees the new value.
        f->state.Change(f, on ? FRAME_STATE_MOUSE_FOCUS : 0u, on ? 0u : FRAME_STATE_MOUSE_FOCUS, 0);
        SendValue(frame, FRAME_MSG_MOUSE_FOCUS, on ? 1 : 0);
    }
    Vec2 Measure(HFrame frame, Vec2 available = {1000, 1000}) { return FrameMeasure(frame, available); }

    std::map<uintptr_t, Drawn> m_models;
    std::vector<std::pair<uint32_t, intptr_t>> m_heard;
    HFrame m_parent = 0;
};

}  // namespace CtlTesting
