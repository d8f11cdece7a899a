// Agent texts in the frame system: anchors against a projection computed here by hand, placement and
// the push-apart, clicks, floating texts and numbers on their curves, name plates, bubbles and party
// markers, with a fake agent view and camera.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using AgentText::CAtBase;

struct FakeAgent {
    bool valid = true;
    Vec3 pos = {0, 0, 0};
    float height = 0;
    bool costume = false;
    uint32_t status = 0;
    uint32_t player = 0;
    uint32_t allegiance = 1;
};
std::map<AgentId, FakeAgent>* s_agents;
Vec3 s_camera = {0, 0, 0};

const FakeAgent* FindAgent(AgentId agent) {
    const auto found = s_agents->find(agent);
    return found == s_agents->end() ? nullptr : &found->second;
}

constexpr AtAgentSource FAKE_SOURCE = {
    [](AgentId a) -> uint32_t { return FindAgent(a) && FindAgent(a)->valid; },
    [](AgentId a, Vec3* out) { *out = FindAgent(a)->pos; },
    [](AgentId a) { return FindAgent(a)->height; },
    [](AgentId a) -> uint32_t { return FindAgent(a)->costume; },
    [](AgentId a) -> uint32_t { return FindAgent(a) ? FindAgent(a)->status : 0; },
    [](AgentId a) -> uint32_t { return FindAgent(a) ? FindAgent(a)->player : 0; },
    [](AgentId a) -> uint32_t { return FindAgent(a) ? FindAgent(a)->allegiance : 3; },
    [](Vec3* out) { *out = s_camera; },
    [](float out[2]) {
        out[0] = 1000;
        out[1] = 800;
    },
};

// The view moves points by VIEW_SHIFT; the projection gives x / 200, -z / 200 (z grows downward)
// and the depth y as w.
constexpr Vec3 VIEW_SHIFT = {-10, 0, 5};

struct Projected {
    Vec2 anchor;
    float w;
};
Projected ProjectByHand(Vec3 p) {
    const Vec3 v = {p.x + VIEW_SHIFT.x, p.y + VIEW_SHIFT.y, p.z + VIEW_SHIFT.z};
    const float x = v.x / 200, y = -v.z / 200, w = v.y;
    return {{(x / w + 1) / 2 * 1000, (y / w + 1) / 2 * 800}, w};
}

// A text of a fixed measured size on the avoiding or the edge registry.
struct TestTextRec {
    AgentId agent;
    uint32_t flags;
    Vec2 size;
    bool edge;
};
template <class Base>
class CTestText : public Base {
public:
    explicit CTestText(HFrame frame) : Base(frame) {}
    Vec2 m_size = {0, 0};
};
uint32_t TestTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* rec = static_cast<const TestTextRec*>(AgentText::AtCreateParam(data));
            CAtBase* text;
            if (rec->edge) {
                auto* t = NEW(CTestText<AgentText::CAtBaseEdge>, hdr.frameId);
                t->m_size = rec->size;
                text = t;
            } else {
                auto* t = NEW(CTestText<AgentText::CAtAvoid>, hdr.frameId);
                t->m_size = rec->size;
                text = t;
            }
            text->m_agent = rec->agent;
            text->m_flags |= rec->flags;
            *hdr.param = text;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            AgentText::AtDelete(hdr);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE: {
            auto* text = static_cast<CTestText<AgentText::CAtAvoid>*>(*hdr.param);
            *static_cast<FrameMeasureMsg*>(data)->result = text->m_size;
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, data, out);
}

// Keeps every broadcast of the messages it registered for: {message, words}.
std::vector<std::vector<uint32_t>>* s_heard;
uint32_t ListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_AGENT_CLICKED) {
        const auto* w = static_cast<const uint32_t*>(data);
        s_heard->push_back({hdr.msgId, w[0], w[1]});
        return 0;
    }
    if (hdr.msgId == UI_MSG_AGENT_HOVER) {
        s_heard->push_back({hdr.msgId, uint32_t(reinterpret_cast<uintptr_t>(data))});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class AgentTextTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_agents = &m_agents;
        s_heard = &m_heard;
        s_camera = {0, -1000, 0};
        AtSetAgentSource(&FAKE_SOURCE);
        for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPush(t);
        GrMatrix view = {{{1, 0, 0, VIEW_SHIFT.x}, {0, 1, 0, VIEW_SHIFT.y}, {0, 0, 1, VIEW_SHIFT.z}}, 0};
        GrMatrix projection = {{{1.0f / 200, 0, 0, 0}, {0, 0, -1.0f / 200, 0}, {0, 1, 0, 0}}, 0};
        GrTransformLoad(GR_TRANSFORM_VIEW, &view);
        GrTransformLoad(GR_TRANSFORM_PROJECTION, &projection);
        AgentTextInit();
        FrameLayoutRun();
        m_listener = Make(m_root, 0);
        FrameSetProcForTest(m_listener);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        AgentTextDestroy();
        for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPop(t, 1);
        AtSetAgentSource(nullptr);
        UiTest::TearDown();
        s_agents = nullptr;
        s_heard = nullptr;
    }
    void FrameSetProcForTest(HFrame frame) {
        FrameSubclass(frame, ListenerProc, 0);
        FrameRegisterMsg(frame, UI_MSG_AGENT_CLICKED);
        FrameRegisterMsg(frame, UI_MSG_AGENT_HOVER);
    }
    // An agent whose anchor (no anchor flag: 2 below its position) lands at the screen point.
    AgentId AgentAt(AgentId id, float x, float y, float depth = 1) {
        FakeAgent a;
        a.pos = {0, depth, 0};
        a.pos.x = (x / 500 - 1) * 200 * depth - VIEW_SHIFT.x;
        a.pos.z = -(y / 400 - 1) * 200 * depth - VIEW_SHIFT.z - 2;
        m_agents[id] = a;
        return id;
    }
    CAtBase* Text(AgentId agent, Vec2 size, uint32_t flags = 0, bool edge = false) {
        TestTextRec rec = {agent, flags, size, edge};
        const HFrame frame = FrameCreate(m_parent, 0, 0x5000000 + agent, TestTextProc, &rec, nullptr);
        return static_cast<CAtBase*>(FrameGetClassInstance(frame, TestTextProc));
    }
    uint32_t ClientHit(HFrame frame, float x, float y) {
        FrameLayoutRun();
        const Vec2 size = FrameGetGeometrySize(frame);
        uint32_t element = 1;
        FrameHitTestMsg msg = {x, y, size.x, size.y, &element};
        Send(frame, FRAME_MSG_HIT_TEST_CLIENT, &msg);
        return element;
    }
    void Render(float seconds) {
        FrameRenderMsg render = {seconds, seconds, 1};
        FrameBroadcastInternal(FRAME_MSG_RENDER, &render, nullptr);
        Tick(seconds);
    }

    std::map<AgentId, FakeAgent> m_agents;
    std::vector<std::vector<uint32_t>> m_heard;
    HFrame m_listener = 0;
};

TEST_F(AgentTextTest, AnchorsFollowTheProjectionByFlag) {
    struct Row {
        uint32_t flags;
        bool costume;
        float lift;  // how far above the position (z decreases upward)
    };
    const Row rows[] = {
        {0, false, -2},
        {AT_FLAG_ANCHOR_HEAD, false, 100 + 12},
        {AT_FLAG_ANCHOR_HEAD | AT_FLAG_ANCHOR_OVERHEAD, true, 100 + 12},
        {AT_FLAG_ANCHOR_OVERHEAD, false, 100 + 28},
        {AT_FLAG_ANCHOR_OVERHEAD, true, 100 + 50},
        {AT_FLAG_ANCHOR_BODY, false, 75 + 12},
        {AT_FLAG_ANCHOR_BODY | AT_FLAG_ANCHOR_OVERHEAD, false, 100 + 28},
    };
    AgentId id = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        FakeAgent a;
        a.pos = {30, 2, 40};
        a.height = 100;
        a.costume = r.costume;
        m_agents[id] = a;
        CAtBase* text = Text(id, {40, 20}, r.flags);
        AgentTextUpdate();
        const Projected expected = ProjectByHand({30, 2, 40 - r.lift});
        EXPECT_NEAR(expected.anchor.x, text->m_anchor.x, 1e-3f);
        EXPECT_NEAR(expected.anchor.y, text->m_anchor.y, 1e-3f);
        // The measured size plus three, centred on the anchor, placed at its lower-left corner.
        EXPECT_NEAR(expected.anchor.x - 21.5f, text->m_rect.x0, 1e-3f);
        EXPECT_NEAR(expected.anchor.y + 11.5f, text->m_rect.y1, 1e-3f);
        FrameLayoutRun();
        const Rect r2 = FrameGetFrameRect(text->m_frame);
        EXPECT_NEAR(text->m_rect.x0, r2.x0, 1e-3f);
        EXPECT_NEAR(text->m_rect.y0, r2.y0, 1e-3f);
        EXPECT_NEAR(43.0f, r2.x1 - r2.x0, 1e-3f);
        FrameDestroy(text->m_frame);
        ++id;
    }
}

TEST_F(AgentTextTest, OffScreenBehindOrGoneHidesAndComesBack) {
    CAtBase* text = Text(AgentAt(1, 500, 400), {40, 20});
    AgentTextUpdate();
    EXPECT_FALSE(text->m_flags & AT_FLAG_HIDDEN);
    EXPECT_TRUE(FrameIsShown(text->m_frame));
    struct Step {
        float x, depth;
        bool valid, shown;
    };
    // Off the right edge, behind the camera, at w = 0, gone, back.
    for (const Step& s : {Step{1100, 1, true, false}, Step{500, -1, true, false}, Step{500, 0, true, false},
                          Step{500, 1, false, false}, Step{900, 1, true, true}}) {
        AgentAt(1, s.x, 400, s.depth == 0 ? 1 : s.depth);
        if (s.depth == 0)
            m_agents[1].pos.y = 0;
        m_agents[1].valid = s.valid;
        AgentTextUpdate();
        EXPECT_EQ(s.shown, FrameIsShown(text->m_frame)) << s.x << " " << s.depth << " " << s.valid;
        EXPECT_EQ(!s.shown, bool(text->m_flags & AT_FLAG_HIDDEN));
    }
}

TEST_F(AgentTextTest, EdgeKindsStayOnScreenMirroredBehind) {
    CAtBase* edge = Text(AgentAt(1, 800, 500, -1), {40, 20}, 0, true);
    AgentTextUpdate();
    EXPECT_TRUE(FrameIsShown(edge->m_frame));
    // Behind the camera: the bottom edge, x mirrored to where it would be in front.
    EXPECT_NEAR(200.0f, edge->m_anchor.x, 1e-3f);
    EXPECT_NEAR(0.0f, edge->m_anchor.y, 1e-3f);
    EXPECT_NEAR(1.0f, edge->m_rect.y0, 1e-3f);
    // Far off to the side in front: clamped to the edge.
    AgentAt(1, 3000, 2000);
    AgentTextUpdate();
    EXPECT_NEAR(1000.0f, edge->m_anchor.x, 1e-3f);
    EXPECT_NEAR(800.0f, edge->m_anchor.y, 1e-3f);
    EXPECT_NEAR(999.0f, edge->m_rect.x1, 1e-3f);
    EXPECT_NEAR(799.0f, edge->m_rect.y1, 1e-3f);
}

TEST_F(AgentTextTest, ClampsAtTheSidesAndOnlyEdgeKindsVertically) {
    struct Row {
        float x, y;
        bool edge;
        GrRect rect;
    };
    const Row rows[] = {
        {990, 400, false, {956, 388.5f, 999, 411.5f}},
        {10, 400, false, {1, 388.5f, 44, 411.5f}},
        {500, 795, false, {478.5f, 783.5f, 521.5f, 806.5f}},
        {500, 795, true, {478.5f, 776, 521.5f, 799}},
        {500, 5, true, {478.5f, 1, 521.5f, 24}},
    };
    AgentId id = 1;
    for (const Row& r : rows) {
        CAtBase* text = Text(AgentAt(id, r.x, r.y), {40, 20}, 0, r.edge);
        AgentTextUpdate();
        EXPECT_EQ(r.rect, text->m_rect) << r.x << " " << r.y << " " << r.edge;
        EXPECT_EQ(r.rect.x0, text->m_pos.x);
        EXPECT_EQ(r.rect.y0, text->m_pos.y);
        FrameDestroy(text->m_frame);
        ++id;
    }
}

TEST_F(AgentTextTest, OverlappingTextsArePushedUpInOrder) {
    // Two at one spot: the one updated first stays, the second sits on its top edge.
    CAtBase* first = Text(AgentAt(1, 500, 400), {40, 20});
    CAtBase* second = Text(AgentAt(2, 500, 400), {40, 20});
    AgentTextUpdate();
    EXPECT_EQ(388.5f, first->m_rect.y0);
    EXPECT_EQ(first->m_rect.y1, second->m_rect.y0);
    EXPECT_EQ(second->m_rect.y0, second->m_pos.y);
    FrameDestroy(first->m_frame);
    FrameDestroy(second->m_frame);

    // A column of three: the short top one clears the lowest, then the middle one pushed above it.
    CAtBase* low = Text(AgentAt(3, 500, 400), {40, 20});
    CAtBase* middle = Text(AgentAt(4, 500, 405), {40, 20});
    CAtBase* top = Text(AgentAt(5, 500, 406), {40, 2});
    AgentTextUpdate();
    EXPECT_EQ(388.5f, low->m_rect.y0);
    EXPECT_EQ(low->m_rect.y1, middle->m_rect.y0);
    EXPECT_EQ(middle->m_rect.y1, top->m_rect.y0);
    EXPECT_EQ(5.0f, top->m_rect.y1 - top->m_rect.y0);
    // Only the height moves, and a text apart from the column stays where it is.
    EXPECT_EQ(low->m_rect.x0, top->m_rect.x0);
    CAtBase* apart = Text(AgentAt(6, 100, 405), {40, 20});
    AgentTextUpdate();
    EXPECT_FLOAT_EQ(393.5f, apart->m_rect.y0);
    // Hidden texts take no part.
    m_agents[3].valid = false;
    AgentTextUpdate();
    EXPECT_FLOAT_EQ(393.5f, middle->m_rect.y0);
}

TEST_F(AgentTextTest, ClicksAndHoverOfClickableTextsNameTheAgent) {
    CAtBase* text = Text(AgentAt(7, 500, 400), {40, 20}, AT_FLAG_CLICKABLE);
    CAtBase* plain = Text(AgentAt(8, 200, 400), {40, 20});
    AgentTextUpdate();
    auto press = [&](CAtBase* t, uint32_t button, uint32_t flags, uint32_t state) {
        FrameMouseMsg msg = {};
        msg.button = button;
        msg.flags = flags;
        msg.buttonState = state;
        Send(t->m_frame, FRAME_MSG_MOUSE_DOWN, &msg);
    };
    press(text, 0, 0, 1);
    press(text, 0, 1, 1);
    press(text, 1, 0, 2);  // another button
    press(text, 0, 0, 0);  // no button held
    press(plain, 0, 0, 1);
    Send(text->m_frame, FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(uintptr_t(1)));
    Send(text->m_frame, FRAME_MSG_MOUSE_FOCUS, nullptr);
    m_agents[7].valid = false;
    press(text, 0, 0, 1);
    const std::vector<std::vector<uint32_t>> expected = {{UI_MSG_AGENT_CLICKED, 2, 7},
                                                         {UI_MSG_AGENT_CLICKED, 3, 7},
                                                         {UI_MSG_AGENT_HOVER, 7},
                                                         {UI_MSG_AGENT_HOVER, 0}};
    EXPECT_EQ(expected, m_heard);
    // Hits: a plain text takes none; a clickable one everywhere.
    EXPECT_EQ(0u, ClientHit(plain->m_frame, 5, 5));
    EXPECT_EQ(1u, ClientHit(text->m_frame, 5, 5));
}

// ---- Floating texts and numbers ----

HFrame Float(HFrame parent, FrameProc proc, AgentFloatRec rec) {
    return FrameCreate(parent, 0, AT_CHILD_FLOAT + rec.agent, proc, &rec, nullptr);
}

TEST_F(AgentTextTest, AFastFloatFadesInRisesFadesOutAndGoes) {
    AgentAt(1, 500, 400);
    m_agents[1].height = 0;
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.text = TextEncodeId(1);
    rec.colour = 0xFF336699;
    rec.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    rec.fast = 1;
    const HFrame f = Float(m_parent, AtFloatProc, rec);
    auto* text = static_cast<CAtBase*>(FrameGetClassInstance(f, AtFloatProc));
    EXPECT_EQ(-15.0f, text->m_offset.y);
    EXPECT_FALSE(FrameIsShown(f));
    const HFrame line = FrameGetChild(f, 2);
    FrameTextDecoded decoded = {0, u"Hit"};
    Send(line, FRAME_MSG_TEXT_DECODED, &decoded);
    auto alpha = [&] { return uint32_t(std::lround(FrameGetOpacity(f) * 255)); };
    Render(0.001f);  // 0.04 of 50 units
    EXPECT_TRUE(FrameIsShown(f));
    EXPECT_EQ(uint32_t(std::lround(0.04f / 50 / 0.05f * 255)), alpha());
    Render(0.07f);  // past 5 % of the path
    EXPECT_EQ(255u, alpha());
    Render(0.868f);  // 37.56 of 50
    EXPECT_EQ(uint32_t(std::lround((1 - 37.56f / 50) * 255 / 0.5f)), alpha());
    EXPECT_NEAR(-15.0f + 40.0f * 0.939f, text->m_offset.y, 1e-3f);
    Render(0.3f);
    EXPECT_TRUE(FrameIsValid(f));
    Render(0.02f);  // 1.258 s: past the 50 units
    EXPECT_FALSE(FrameIsValid(f));
}

std::vector<GrColor> Cells(const std::vector<UiTesting::Drawn>& drawn) {
    std::vector<UiTesting::Drawn> sorted = drawn;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.rect.x0 < b.rect.x0; });
    std::vector<GrColor> out;
    for (const auto& d : sorted)
        out.push_back(d.texel);
    return out;
}

TEST_F(AgentTextTest, ANegativeNumberShowsItsCellsOnSplineOneAndGoesAfterItsTime) {
    AgentAt(1, 500, 400);
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.value = -1234;
    const HFrame f = Float(m_parent, AtModelNumberProc, rec);
    // Hidden until its first step; the digits then drawn left to right in the material of a
    // sourceless non-positive number.
    EXPECT_FALSE(FrameIsShown(f));
    Render(0.05f);
    EXPECT_TRUE(FrameIsShown(f));
    Tick(0);
    std::vector<GrColor> expected;
    for (uint32_t cell : {10u, 1u, 2u, 3u, 4u})
        expected.push_back(UiTesting::Cell(265567, cell));
    EXPECT_EQ(expected, Cells(Layer(f, 8)));
    // It swells past its size early, holds its opacity and is gone once 1.25 s have passed.
    Render(0.03f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(f));
    for (int i = 0; i < 10; ++i)
        Render(0.1f);
    EXPECT_TRUE(FrameIsValid(f));
    Render(0.1f);
    Render(0.1f);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(AgentTextTest, NumbersSpreadAndTheDirectionAlternates) {
    AgentAt(1, 500, 400);
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.value = 55;
    rec.kind = 2;
    auto offset = [&](HFrame f) {
        return static_cast<CAtBase*>(FrameGetClassInstance(f, AtModelNumberProc))->m_offset.x;
    };
    const HFrame a = Float(m_parent, AtModelNumberProc, rec);
    EXPECT_EQ(0.0f, offset(a));
    const HFrame b = Float(m_parent, AtModelNumberProc, rec);
    const HFrame c = Float(m_parent, AtModelNumberProc, rec);
    EXPECT_NE(0.0f, offset(b));
    EXPECT_NE(0.0f, offset(c));
    EXPECT_LT(offset(b) * offset(c), 0.0f) << offset(b) << " " << offset(c);
    EXPECT_EQ(3u, AtFloatCount());
}

TEST_F(AgentTextTest, AModelTextThatDecodesToNothingGoesQuietly) {
    AgentAt(1, 500, 400);
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.text = TextEncodeId(1);
    rec.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    const HFrame f = Float(m_parent, AtModelTextProc, rec);
    FrameTextDecoded decoded = {0, u""};
    Send(f, FRAME_MSG_TEXT_DECODED, &decoded);
    Render(0.01f);
    EXPECT_FALSE(FrameIsValid(f));
    const HFrame g = Float(m_parent, AtModelTextProc, rec);
    decoded.text = u"+12 Health";
    Send(g, FRAME_MSG_TEXT_DECODED, &decoded);
    EXPECT_EQ(1u, AtFloatCount());
    Render(0.1f);
    EXPECT_TRUE(FrameIsShown(g));
    for (int i = 0; i < 13; ++i)
        Render(0.1f);
    EXPECT_FALSE(FrameIsValid(g));
}

}  // namespace
