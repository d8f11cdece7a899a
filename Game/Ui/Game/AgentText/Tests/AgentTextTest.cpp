// Agent texts in the frame system: anchors against a projection computed here by hand, placement and
// the push-apart, clicks, floating texts and numbers on their curves, name plates, bubbles and party
// markers, with a fake agent view and camera.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using AgentText::CAtBase;

// An agent known to the map but marked not valid still answers for its position and height, so a
// test can make an agent go without losing its place. Its default allegiance, 1, differs from the
// 3 that the source gives for an id not in the map.
struct FakeAgent {
    bool valid = true;
    Vec3 pos = {0, 0, 0};
    float height = 0;
    bool costume = false;
    uint32_t status = 0;
    uint32_t player = 0;
    uint32_t allegiance = 1;
};
// Points at the running test's own map, from SetUp to the end of TearDown, and is null otherwise.
// The source's entries are plain function pointers without captures, so they can reach the test's
// agents only through a variable at this level.
std::map<AgentId, FakeAgent>* s_agents;
Vec3 s_camera = {0, 0, 0};

// Gives null for an id not in the map. The pointer leads into the map itself, so a later change of
// the entry shows through it.
const FakeAgent* FindAgent(AgentId agent) {
    const auto found = s_agents->find(agent);
    return found == s_agents->end() ? nullptr : &found->second;
}

// The position, height and costume entries use the found agent without a null check, so a test
// must put an agent in the map before a text asks for them. The other agent entries answer for
// unknown ids too.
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
        // The same 1000 by 800 is written into ProjectByHand and, as halves of 500 and 400, into
        // AgentAt. All three must change together.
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
// Repeats the view shift, the projection and the divide by w with plain arithmetic, without the
// transform stack, so that a mistake in the loaded matrices or in their use shows as a difference.
// The result runs from 0 at the left and bottom to 1000 and 800 at the right and top.
Projected ProjectByHand(Vec3 p) {
    const Vec3 v = {p.x + VIEW_SHIFT.x, p.y + VIEW_SHIFT.y, p.z + VIEW_SHIFT.z};
    const float x = v.x / 200, y = -v.z / 200, w = v.y;
    return {{(x / w + 1) / 2 * 1000, (y / w + 1) / 2 * 800}, w};
}

// A text of a fixed measured size on the avoiding or the edge registry.
struct TestTextRec {
    // Goes to TestTextProc as the create parameter and is read only during creation, so it may
    // live on the caller's stack.
    AgentId agent;
    uint32_t flags;
    Vec2 size;
    bool edge;
};
// Adds nothing to its base but the size that the measure message hands out, which makes each
// expected rectangle a matter of arithmetic rather than of font metrics.
template <class Base>
class CTestText : public Base {
public:
    explicit CTestText(HFrame frame) : Base(frame) {}
    Vec2 m_size = {0, 0};
};
// Handles creation, destruction and measuring itself and leaves the rest to AtBaseProc, so
// placement, hits and mouse messages in the tests run through the shared code.
uint32_t TestTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* rec = static_cast<const TestTextRec*>(AgentText::AtCreateParam(data));
            CAtBase* text;
            // The base class decides the behaviour under test: the edge base is held on the
            // screen, while the avoiding base may be hidden and takes part in the push-apart.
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
            // Added with an or, so flags that the constructor has already set stay.
            text->m_flags |= rec->flags;
            *hdr.param = text;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The object is given up first, and the message then goes to FrameDefProc directly
            // rather than through AtBaseProc.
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
// Records the two messages in the order they arrive, in one list, so a test can compare the whole
// sequence at once and also catch a broadcast that should not have come.
uint32_t ListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_AGENT_CLICKED) {
        const auto* w = static_cast<const uint32_t*>(data);
        s_heard->push_back({hdr.msgId, w[0], w[1]});
        return 0;
    }
    if (hdr.msgId == UI_MSG_AGENT_HOVER) {
        // The hover message carries the agent id in the data pointer itself, with 0 for no agent.
        // It must not be dereferenced, unlike the click's data, which points at two words.
        s_heard->push_back({hdr.msgId, uint32_t(reinterpret_cast<uintptr_t>(data))});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Runs each test with its own agents, a known camera and known matrices. The texts live under
// m_parent, while the listener hangs under m_root and so is not among the frames that TearDown
// destroys first.
class AgentTextTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The chat filter reads the clock.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        // Set before the source is installed, because the source's entries read through this
        // pointer without checking it.
        s_agents = &m_agents;
        s_heard = &m_heard;
        s_camera = {0, -1000, 0};
        AtSetAgentSource(&FAKE_SOURCE);
        // Both transforms are pushed before they are loaded, so TearDown can pop back to whatever
        // was there before the test.
        for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPush(t);
        GrMatrix view = {{{1, 0, 0, VIEW_SHIFT.x}, {0, 1, 0, VIEW_SHIFT.y}, {0, 0, 1, VIEW_SHIFT.z}}, 0};
        // The third row copies y into w, which makes y the depth: a point at y 2 has its offsets
        // from the screen's centre halved, and one with a negative y lies behind the camera.
        GrMatrix projection = {{{1.0f / 200, 0, 0, 0}, {0, 0, -1.0f / 200, 0}, {0, 1, 0, 0}}, 0};
        GrTransformLoad(GR_TRANSFORM_VIEW, &view);
        GrTransformLoad(GR_TRANSFORM_PROJECTION, &projection);
        AgentTextInit();
        // Gives the parent its size before a test makes texts. Without a layout the first update
        // would leave them hidden, as the test of a view not laid out yet shows.
        FrameLayoutRun();
        m_listener = Make(m_root, 0);
        FrameSetProcForTest(m_listener);
    }
    void TearDown() override {
        // The texts go first, while the agent source and the map behind it are still in place for
        // anything their destruction asks. The two pointers are cleared last, after the base
        // fixture has taken down its own part.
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
        // Starts from a fresh agent and replaces the whole entry, so a height, status or validity
        // set earlier is lost. Tests that need one set it after this call.
        FakeAgent a;
        a.pos = {0, depth, 0};
        // The projection solved backwards. For x 1100 at depth 1 this gives 1.2 * 200 + 10 = 250;
        // the view takes the 10 off again, 240 / 200 is 1.2, and (1.2 + 1) / 2 * 1000 is 1100.
        a.pos.x = (x / 500 - 1) * 200 * depth - VIEW_SHIFT.x;
        // The last 2 makes up for the anchor lying 2 below the position. For y 400 at depth 1 z is
        // -7, the anchor is at -5, and the view's shift of 5 brings it to 0, the middle of the
        // screen.
        a.pos.z = -(y / 400 - 1) * 200 * depth - VIEW_SHIFT.z - 2;
        m_agents[id] = a;
        return id;
    }
    // The returned object belongs to its frame, so it must not be used once that frame is
    // destroyed. The agent id is part of the child code, which keeps texts of different agents
    // apart.
    CAtBase* Text(AgentId agent, Vec2 size, uint32_t flags = 0, bool edge = false) {
        TestTextRec rec = {agent, flags, size, edge};
        const HFrame frame = FrameCreate(m_parent, 0, 0x5000000 + agent, TestTextProc, &rec, nullptr);
        return static_cast<CAtBase*>(FrameGetClassInstance(frame, TestTextProc));
    }
    uint32_t ClientHit(HFrame frame, float x, float y) {
        // The hit message carries the frame's size, so a pending layout has to run before that
        // size is read.
        FrameLayoutRun();
        const Vec2 size = FrameGetGeometrySize(frame);
        // Starts as a hit, so a 0 in the result proves that the text's own code refused the point.
        uint32_t element = 1;
        FrameHitTestMsg msg = {x, y, size.x, size.y, &element};
        Send(frame, FRAME_MSG_HIT_TEST_CLIENT, &msg);
        return element;
    }
    // One step of a floating text: the render message first, then a tick of the same length. Both
    // carry the time, so the seconds given here add up along a test.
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
    // The rows also fix which flag wins. Head beats overhead and ignores the costume, overhead
    // beats body, and body takes three quarters of the height: 75 of 100, plus 12. With no flag
    // the height does not count at all.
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
        // For the first row the lift is -2, so the point is {30, 2, 42}. The view makes it {20, 2,
        // 47}, the projection 0.1 and -0.235 at w 2, and the anchor is 525 across and 353 up.
        const Projected expected = ProjectByHand({30, 2, 40 - r.lift});
        EXPECT_NEAR(expected.anchor.x, text->m_anchor.x, 1e-3f);
        EXPECT_NEAR(expected.anchor.y, text->m_anchor.y, 1e-3f);
        // The measured size plus three, centred on the anchor, placed at its lower-left corner.
        EXPECT_NEAR(expected.anchor.x - 21.5f, text->m_rect.x0, 1e-3f);
        // The size of 40 by 20 grows to 43 by 23, and half of that gives the 21.5 and 11.5.
        EXPECT_NEAR(expected.anchor.y + 11.5f, text->m_rect.y1, 1e-3f);
        FrameLayoutRun();
        const Rect r2 = FrameGetFrameRect(text->m_frame);
        EXPECT_NEAR(text->m_rect.x0, r2.x0, 1e-3f);
        EXPECT_NEAR(text->m_rect.y0, r2.y0, 1e-3f);
        // The extra three belong only to the rectangle used for placing; the frame keeps its
        // measured width.
        EXPECT_NEAR(40.0f, r2.x1 - r2.x0, 1e-3f);
        // All rows put their agent at the same position, so a text left over from one row could
        // push the next one up.
        FrameDestroy(text->m_frame);
        ++id;
    }
}

// The gamepad's button picture over an agent: a marker under the code the view gives it, on the
// markers' layer, sized by its record, drawn from its list, and kept on the screen's edge while its
// agent is out of sight, 28 above the agent's height.
TEST_F(AgentTextTest, AnImageMarkerStaysOnTheEdgeWhileItsAgentIsOutOfSight) {
    const HFrameImageList list = FrameImageListCreate(17, 7, 0, {16, 16}, 1);
    ASSERT_TRUE(list);
    const uint32_t index = FrameImageListAllocIndex(list);
    const HGrTexture picture = GrTextureCreateColor(0xFF20C040);
    FrameImageListSetImage(list, index, picture, {0, 0}, 0, 0);
    // The test closes its texture here and its list handle once the marker is made, both before
    // the first drawing. The marker can only draw if the picture and the list are held elsewhere
    // by then.
    GrTextureClose(picture);
    FakeAgent a;
    a.pos = {30, 2, 40};
    a.height = 100;
    m_agents[1] = a;
    const HFrame marker =
        AgentTextCreateImage(m_parent, 80, AtImageCreate{1, list, index, {16, 16}, {16, 16}});
    FrameImageListClose(list);
    ASSERT_TRUE(marker);
    EXPECT_EQ(80u, FrameGetChildCode(marker));
    EXPECT_EQ(6, Frame::FromId(marker)->relation.GetLayer());
    EXPECT_FALSE(FrameIsEnabled(marker));
    AgentTextUpdate();
    const auto* image = static_cast<CAtBase*>(FrameGetClassInstance(marker, AtImageProc));
    ASSERT_TRUE(image);
    // The lift is that of an overhead anchor without a costume, so the anchor is 525 across and
    // 483 up, well inside the screen.
    const Projected expected = ProjectByHand({30, 2, 40 - (100 + 28)});
    EXPECT_NEAR(expected.anchor.x, image->m_anchor.x, 1e-3f);
    EXPECT_NEAR(expected.anchor.y, image->m_anchor.y, 1e-3f);
    // The image and its offset measured, plus three.
    EXPECT_NEAR(35.0f, image->m_rect.x1 - image->m_rect.x0, 1e-3f);
    Tick(0);
    EXPECT_TRUE(FrameIsShown(marker));
    ASSERT_EQ(1u, Layer(marker, 0).size());
    // Far off to the side: on the edge, still shown.
    AgentAt(1, 3000, 2000);
    AgentTextUpdate();
    EXPECT_TRUE(FrameIsShown(marker));
    // The rectangle stops one unit inside the screen's right edge at 1000.
    EXPECT_NEAR(999.0f, image->m_rect.x1, 1e-3f);
    // An agent id past its range makes none.
    EXPECT_FALSE(AgentTextCreateImage(m_parent, 81, AtImageCreate{0x1000000, list, 0, {0, 0}, {16, 16}}));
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
        // A depth of 0 would multiply the position away in AgentAt, so the agent is placed at
        // depth 1 and its y is set to 0 afterwards, which makes w exactly 0.
        AgentAt(1, s.x, 400, s.depth == 0 ? 1 : s.depth);
        if (s.depth == 0)
            m_agents[1].pos.y = 0;
        // Has to follow AgentAt, which puts a new, valid agent into the map.
        m_agents[1].valid = s.valid;
        AgentTextUpdate();
        EXPECT_EQ(s.shown, FrameIsShown(text->m_frame)) << s.x << " " << s.depth << " " << s.valid;
        // The flag and the frame's visibility must agree after each update, since other code may
        // ask either one.
        EXPECT_EQ(!s.shown, bool(text->m_flags & AT_FLAG_HIDDEN));
    }
}

// A view made since the last layout has no size yet: its texts wait for it rather than show at its
// lower-left corner, and take their agents' places on the first update after it is laid out.
TEST_F(AgentTextTest, ATextOfAViewNotLaidOutYetStaysHiddenUntilItHasItsPlace) {
    // Even the edge kind, which otherwise stays visible, has to wait for the layout.
    for (const bool edge : {false, true}) {
        SCOPED_TRACE(edge);
        const HFrame view = Make(m_root, 0);
        FrameSetRect(view, {0, 0}, {1000, 800});
        TestTextRec rec = {AgentAt(1, 500, 400), 0, {40, 20}, edge};
        const HFrame frame = FrameCreate(view, 0, 0x5000001, TestTextProc, &rec, nullptr);
        auto* text = static_cast<CAtBase*>(FrameGetClassInstance(frame, TestTextProc));
        AgentTextUpdate();
        EXPECT_FALSE(FrameIsShown(frame));
        EXPECT_TRUE(text->m_flags & AT_FLAG_HIDDEN);
        FrameLayoutRun();
        AgentTextUpdate();
        EXPECT_TRUE(FrameIsShown(frame));
        EXPECT_NEAR(500.0f, text->m_anchor.x, 1e-3f);
        EXPECT_NEAR(400.0f, text->m_anchor.y, 1e-3f);
        EXPECT_NEAR(478.5f, text->m_pos.x, 1e-3f);
        // Takes the text with it, so the second round starts without one already at the same spot.
        FrameDestroy(view);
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
    // The anchor itself is held to the screen, 1000 by 800, while the rectangle is held one unit
    // further in.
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
    // With the extra three each text is 43 by 23. At x 990 it would reach 1011.5, so it moves left
    // to end at 999; at x 10 it moves right to start at 1. At y 795 the plain kind keeps its top
    // at 806.5, while the edge kind is pulled down to 799.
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
        // Three of the rows share x 500, two of them at the same height, so each text must be gone
        // before the next is placed.
        FrameDestroy(text->m_frame);
        ++id;
    }
}

TEST_F(AgentTextTest, OverlappingTextsArePushedUpInOrder) {
    // Two at one spot: the one updated first stays, the second sits on its top edge.
    CAtBase* first = Text(AgentAt(1, 500, 400), {40, 20});
    CAtBase* second = Text(AgentAt(2, 500, 400), {40, 20});
    AgentTextUpdate();
    // y grows upward here: the first takes 388.5 to 411.5, and the second, which wanted the same
    // place, goes to 411.5 to 434.5.
    EXPECT_EQ(388.5f, first->m_rect.y0);
    EXPECT_EQ(first->m_rect.y1, second->m_rect.y0);
    EXPECT_EQ(second->m_rect.y0, second->m_pos.y);
    FrameDestroy(first->m_frame);
    FrameDestroy(second->m_frame);

    // A column of three: the short top one clears the lowest, then the middle one pushed above it.
    CAtBase* low = Text(AgentAt(3, 500, 400), {40, 20});
    CAtBase* middle = Text(AgentAt(4, 500, 405), {40, 20});
    CAtBase* top = Text(AgentAt(5, 500, 406), {40, 2});
    // The low one takes 388.5 to 411.5 and pushes the middle one to 411.5 to 434.5. The top one is
    // only 5 high and wants 403.5 to 408.5; clearing the low one puts it inside the middle one, so
    // it must be checked again and ends at 434.5 to 439.5.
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
    // 405 - 11.5: with the low text hidden the middle one is back at its own place. Each update
    // starts from the anchor and not from where the last push left the text.
    EXPECT_FLOAT_EQ(393.5f, middle->m_rect.y0);
}

TEST_F(AgentTextTest, ClicksAndHoverOfClickableTextsNameTheAgent) {
    CAtBase* text = Text(AgentAt(7, 500, 400), {40, 20}, AT_FLAG_CLICKABLE);
    CAtBase* plain = Text(AgentAt(8, 200, 400), {40, 20});
    AgentTextUpdate();
    // Sends the mouse message straight to the text's frame, without a hit test, so what is checked
    // is only how the text judges the button, the flags and the held state.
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
    // A non-null data means that the text gains the mouse focus, and null that it loses it. The
    // broadcasts name the agent in the first case and 0 in the second.
    Send(text->m_frame, FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(uintptr_t(1)));
    Send(text->m_frame, FRAME_MSG_MOUSE_FOCUS, nullptr);
    // Nothing is updated after this, so the text still stands there; the press must be dropped
    // because the source no longer knows the agent as valid.
    m_agents[7].valid = false;
    press(text, 0, 0, 1);
    // Eight messages went in and four come out. A press with flags 0 is heard as 2 and one with
    // flags 1 as 3, each followed by the agent's id.
    const std::vector<std::vector<uint32_t>> expected = {{UI_MSG_AGENT_CLICKED, 2, 7},
                                                         {UI_MSG_AGENT_CLICKED, 3, 7},
                                                         {UI_MSG_AGENT_HOVER, 7},
                                                         {UI_MSG_AGENT_HOVER, 0}};
    EXPECT_EQ(expected, m_heard);
    // Hits: a plain text takes none; a clickable one everywhere.
    EXPECT_EQ(0u, ClientHit(plain->m_frame, 5, 5));
    // The hit is taken although agent 7 is no longer valid; it is the press itself that asks about
    // the agent.
    EXPECT_EQ(1u, ClientHit(text->m_frame, 5, 5));
}

// ---- Floating texts and numbers ----

HFrame Float(HFrame parent, FrameProc proc, AgentFloatRec rec) {
    // Makes the frame directly with the wanted procedure. Floats of one agent share a child code,
    // and several can still exist side by side.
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
    // Child 2 is the float's line of text. The float stays hidden until a step follows this.
    FrameTextDecoded decoded = {0, u"Hit"};
    Send(line, FRAME_MSG_TEXT_DECODED, &decoded);
    // Compares in steps of 1/255, so rounding of the opacity to a byte does not matter.
    auto alpha = [&] { return uint32_t(std::lround(FrameGetOpacity(f) * 255)); };
    // A fast float travels 40 units a second. At 0.04 units it is 0.0008 along its way, 0.016 of
    // the fade in over the first 5 %, and the alpha is 4.
    Render(0.001f);  // 0.04 of 50 units
    EXPECT_TRUE(FrameIsShown(f));
    EXPECT_EQ(uint32_t(std::lround(0.04f / 50 / 0.05f * 255)), alpha());
    Render(0.07f);  // past 5 % of the path
    EXPECT_EQ(255u, alpha());
    Render(0.868f);  // 37.56 of 50
    // After 0.939 s 0.7512 of the way is done. The fade out takes the second half, so 0.2488 / 0.5
    // of 255 is left, an alpha of 127.
    EXPECT_EQ(uint32_t(std::lround((1 - 37.56f / 50) * 255 / 0.5f)), alpha());
    EXPECT_NEAR(-15.0f + 40.0f * 0.939f, text->m_offset.y, 1e-3f);
    Render(0.3f);
    // 1.239 s make 49.56 units, just short of the end; the next 0.02 s bring it to 50.36.
    EXPECT_TRUE(FrameIsValid(f));
    Render(0.02f);  // 1.258 s: past the 50 units
    EXPECT_FALSE(FrameIsValid(f));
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
    // One model of five quads a half apart (the cells themselves are read back on Mesa).
    const auto cells = Layer(f, 8);
    ASSERT_EQ(1u, cells.size());
    // Five 32 x 32 quads from x0, 16 apart: 96 across, 32 high, at the current scale.
    EXPECT_NEAR(3.0f, (cells[0].rect.x1 - cells[0].rect.x0) / (cells[0].rect.y1 - cells[0].rect.y0), 1e-3f);
    // It swells past its size early, holds its opacity and is gone once 1.25 s have passed.
    Render(0.03f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(f));
    // Ten steps bring the time to 1.08 s. Of the two after them the first ends at 1.18 s and the
    // second at 1.28 s, past the 1.25 s.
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
    // The first number finds no other of its agent and stays centred. No time passes between the
    // three, so the later ones meet those before them.
    const HFrame a = Float(m_parent, AtModelNumberProc, rec);
    EXPECT_EQ(0.0f, offset(a));
    const HFrame b = Float(m_parent, AtModelNumberProc, rec);
    const HFrame c = Float(m_parent, AtModelNumberProc, rec);
    EXPECT_NE(0.0f, offset(b));
    EXPECT_NE(0.0f, offset(c));
    // A negative product means that one went left and the other right; how far each goes is left
    // open.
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
    // A model text takes the decoded words on its own frame, not on a child line as the plain
    // float does.
    Send(f, FRAME_MSG_TEXT_DECODED, &decoded);
    Render(0.01f);
    EXPECT_FALSE(FrameIsValid(f));
    const HFrame g = Float(m_parent, AtModelTextProc, rec);
    decoded.text = u"+12 Health";
    Send(g, FRAME_MSG_TEXT_DECODED, &decoded);
    // Only the second text counts: the one with nothing to show has left the count as well as the
    // frame tree.
    EXPECT_EQ(1u, AtFloatCount());
    Render(0.1f);
    EXPECT_TRUE(FrameIsShown(g));
    // With the step before, this makes 1.4 s in all.
    for (int i = 0; i < 13; ++i)
        Render(0.1f);
    EXPECT_FALSE(FrameIsValid(g));
}

// ---- Name plates, bubbles and party markers ----

void Decode(HFrame line, const char16_t* text) {
    // Gives the line its words directly, so the tests do not depend on the coded text being
    // decoded.
    FrameTextDecoded decoded = {0, text};
    FrameSendInternal(Frame::FromId(line), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
}

class AgentPlateTest : public AgentTextTest {
protected:
    // Child 0 is the name's line and child 1 the description's. With a null description only the
    // name is filled in, and the plate is expected to keep its second line hidden.
    HFrame Plate(AgentId agent, const char16_t* description, int32_t background = 1) {
        AgentNameRec rec = {};
        rec.agent = agent;
        rec.background = background;
        rec.clickable = 1;
        rec.name = TextEncodeId(1);
        rec.description = description ? TextEncodeId(1) : nullptr;
        const HFrame plate = AgentTextCreateName(m_parent, rec);
        Decode(FrameGetChild(plate, 0), u"Hero");
        if (description)
            Decode(FrameGetChild(plate, 1), description);
        return plate;
    }
    CAtBase* Object(HFrame plate) { return static_cast<CAtBase*>(FrameGetClassInstance(plate, AtNameProc)); }
    // Placement comes first; the tick of zero seconds then brings layout and drawing up to date
    // without moving any fade on.
    void Update() {
        AgentTextUpdate();
        Tick(0);
    }
};

TEST_F(AgentPlateTest, APlateMeasuresItsLinesAndDrawsItsBackground) {
    AgentAt(1, 500, 400);
    const HFrame plain = Plate(1, nullptr);
    EXPECT_EQ(AT_CHILD_NAME + 1, FrameGetChildCode(plain));
    Update();
    const Vec2 n = FrameMeasure(FrameGetChild(plain, 0), {0, 0});
    const Rect r = FrameGetFrameRect(plain);
    // One unit on each side of the name across, but only one in all for the height.
    EXPECT_FLOAT_EQ(n.x + 2, r.x1 - r.x0);
    EXPECT_FLOAT_EQ(n.y + 1, r.y1 - r.y0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(plain, 1)));
    EXPECT_TRUE(Object(plain)->m_flags & AT_FLAG_NO_DESCRIPTION);
    // Without a description: the plain quad over the whole plate.
    auto back = Layer(plain, 0);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ((GrRect{0, 0, r.x1 - r.x0, r.y1 - r.y0}), back[0].rect);
    FrameDestroy(plain);

    AgentAt(2, 500, 400);
    const HFrame framed = Plate(2, u"Outpost Guard");
    Update();
    const Rect f = FrameGetFrameRect(framed);
    const Vec2 d = FrameMeasure(FrameGetChild(framed, 1), {0, 0});
    // The wider of the two lines sets the width. The height is both lines, 5 for the second line
    // and the 1 that a plate without a description has too.
    EXPECT_FLOAT_EQ(std::max(n.x, d.x) + 2, f.x1 - f.x0);
    EXPECT_FLOAT_EQ(n.y + d.y + 5 + 1, f.y1 - f.y0);
    // The name's line stays on the anchor; the description hangs below.
    const Rect name = FrameGetFrameRect(FrameGetChild(framed, 0));
    const Rect desc = FrameGetFrameRect(FrameGetChild(framed, 1));
    EXPECT_FLOAT_EQ(f.y1 - 1, name.y1);
    EXPECT_FLOAT_EQ(f.y0 + 1, desc.y0);
    EXPECT_LT(desc.y1, name.y0);
    // With one: the framed grid, 7 wider and 9 higher on each side.
    back = Layer(framed, 0);
    ASSERT_EQ(1u, back.size());
    // The grid reaches outside the plate's frame, so the frame's own size, and with it the
    // placing, does not grow with the border.
    EXPECT_EQ((GrRect{-7, -9, f.x1 - f.x0 + 7, f.y1 - f.y0 + 9}), back[0].rect);
    // Hits: only over the first line and a 10-unit margin.
    const float w0 = FrameMeasure(FrameGetChild(framed, 0), {0, 0}).x;
    const float h = f.y1 - f.y0, h0 = n.y;
    // Frame coordinates grow upward and the name is the upper line, so h - 1 lies on it. The two
    // misses below are each one unit beyond the margin of 10.
    EXPECT_EQ(1u, ClientHit(framed, 2, h - 1));
    EXPECT_EQ(0u, ClientHit(framed, 2, h - h0 - 11));
    EXPECT_EQ(0u, ClientHit(framed, w0 + 11, h - 1));
}

TEST_F(AgentPlateTest, PlatesFadeWithDistanceUnlessThePreferenceSaysNo) {
    AgentAt(1, 500, 400);
    s_camera = m_agents[1].pos;
    // Only x differs between camera and agent, so the distance is exactly 2000.
    s_camera.x -= 2000;
    const HFrame plate = Plate(1, nullptr);
    // No update has run yet: the plate already takes its opacity when it is made.
    EXPECT_FLOAT_EQ(0.83125f, FrameGetOpacity(plate));
    uint32_t set[2] = {60, 1};
    Send(plate, UI_MSG_PREF_FLAG_CHANGED, set);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(plate));
    // The camera moves while fading is off. The 0.55 below can therefore only come from the
    // distance of 3000, measured anew when the preference is cleared.
    s_camera.x -= 1000;
    uint32_t clear[2] = {60, 0};
    Send(plate, UI_MSG_PREF_FLAG_CHANGED, clear);
    EXPECT_FLOAT_EQ(0.55f, FrameGetOpacity(plate));
}

TEST_F(AgentPlateTest, SideIconBadgesAndNameChanges) {
    AgentAt(1, 500, 400);
    // Set before the plate exists, because the plate picks up its agent's status and player on
    // creation.
    m_agents[1].status = 0x80000000u;
    m_agents[1].player = 9;
    const HFrame plate = Plate(1, nullptr, 0);
    Update();
    const Rect f = FrameGetFrameRect(plate);
    const float w = f.x1 - f.x0, h = f.y1 - f.y0;
    auto icon = Layer(plate, 5);
    ASSERT_EQ(1u, icon.size());
    // A square of h + 10 on each side, centred on the plate's height and overlapping its right
    // edge by 2.
    EXPECT_EQ((GrRect{w - 2, -3, w + 8 + h, h + 7}), icon[0].rect);
    EXPECT_EQ(UiTesting::Cell(379423), icon[0].texel);
    // The fake agent still has the bit set, so the icon can only go if the plate follows the
    // message and does not ask the source again.
    uint32_t status[3] = {1, 0, 0x80000000u};
    Send(plate, UI_MSG_AGENT_STATUS, status);
    Tick(0);
    EXPECT_TRUE(Layer(plate, 5).empty());
    // Badges of another player are stale: logged and left; the plate's own player's show.
    Testing::LogCapture log;
    // The first word is a player and not an agent. The plate's agent belongs to player 9, so this
    // message for player 8 must not even create the badges' child.
    uint32_t other[3] = {8, 0, 1};
    Send(plate, UI_MSG_PLAYER_FLAGS, other);
    EXPECT_FALSE(FrameGetChild(plate, 7));
    EXPECT_TRUE(log.Contains("badges of player 8 ignored"));
    uint32_t own[3] = {9, 0, 1};
    Send(plate, UI_MSG_PLAYER_FLAGS, own);
    EXPECT_TRUE(FrameGetChild(plate, 7) && FrameIsShown(FrameGetChild(plate, 7)));
    // The same bit, now in the second word instead of the third, hides the badges again.
    uint32_t none[3] = {9, 1, 0};
    Send(plate, UI_MSG_PLAYER_FLAGS, none);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(plate, 7)));
    // A name change with a description shows the second line.
    AgentNameRec rec = {};
    rec.agent = 1;
    rec.name = TextEncodeId(1);
    rec.description = TextEncodeId(1);
    rec.background = 1;
    // The plate was made clickable and without a background, and the record says the opposite of
    // both. A name change replaces these settings along with the text.
    Send(plate, UI_MSG_AGENT_NAME_TAG_CHANGE, &rec);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(plate, 1)));
    EXPECT_FALSE(Object(plate)->m_flags & AT_FLAG_NO_DESCRIPTION);
    EXPECT_TRUE(Object(plate)->m_flags & AT_FLAG_BACKGROUND);
    EXPECT_FALSE(Object(plate)->m_flags & AT_FLAG_CLICKABLE);
}

TEST_F(AgentPlateTest, ABubbleShowsForItsReadingTimeThenFadesAndGoes) {
    AgentAt(1, 500, 400);
    AgentSpeechRec rec = {1, TextEncodeId(1), 0, 0};
    const HFrame bubble = AgentTextCreateSpeech(m_parent, rec);
    EXPECT_EQ(AT_CHILD_SPEECH + 1, FrameGetChildCode(bubble));
    Update();
    // The agent is in view, but without decoded words there is nothing to show yet.
    EXPECT_FALSE(FrameIsShown(bubble));
    Decode(FrameGetChild(bubble, 3), u"Twenty characters!!!");
    Update();
    EXPECT_TRUE(FrameIsShown(bubble));
    EXPECT_EQ((FrameInsets{4, 10, 4, 4}), Insets(bubble));
    const Rect r = FrameGetFrameRect(bubble);
    const auto drawn = Layer(bubble, 0);
    ASSERT_EQ(1u, drawn.size());
    // The insets of left 4, bottom 10, right 4 and top 4 are taken off the frame, which leaves a
    // deeper strip free below the body.
    EXPECT_EQ((GrRect{4, 10, r.x1 - r.x0 - 4, r.y1 - r.y0 - 4}), drawn[0].rect);
    EXPECT_EQ(0xFFu, drawn[0].tint >> 24);
    // 1 + 0.075 s a character: 2.5 s, then a fade of 1 s.
    Tick(2.45f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(bubble));
    Tick(0.1f);
    Tick(0.5f);
    // 3.05 s have passed, 0.55 into the fade, which leaves 0.45. The tolerance also allows a fade
    // that starts only on the tick that ends the reading time, which leaves 0.5.
    EXPECT_NEAR(0.5f, FrameGetOpacity(bubble), 0.11f);
    Tick(0.6f);
    Tick(0.01f);
    EXPECT_FALSE(FrameIsValid(bubble));
}

TEST_F(AgentPlateTest, AnEmptyOrFilteredBubbleStaysHiddenAndStillGoes) {
    AgentAt(1, 500, 400);
    AgentSpeechRec rec = {1, TextEncodeId(1), 0, 0};
    const HFrame bubble = AgentTextCreateSpeech(m_parent, rec);
    Decode(FrameGetChild(bubble, 3), u"");
    Update();
    EXPECT_FALSE(FrameIsShown(bubble));
    // No characters leave the base of 1 s and the fade of 1 s, 2 s in all. The hidden bubble runs
    // through both like a visible one.
    Tick(1.05f);
    Tick(1.05f);
    Tick(0.01f);
    EXPECT_FALSE(FrameIsValid(bubble));
    // A new bubble of the agent replaces the old one; a given duration overrides the reading time.
    const HFrame first = AgentTextCreateSpeech(m_parent, rec);
    // In milliseconds. The 34 characters below would otherwise keep the bubble at full opacity for
    // 1 + 34 * 0.075 = 3.55 s, so fading after half a second proves that the given duration was
    // used.
    rec.duration = 500;
    const HFrame second = AgentTextCreateSpeech(m_parent, rec);
    EXPECT_FALSE(FrameIsValid(first));
    Decode(FrameGetChild(second, 3), u"A long enough text to stay a while");
    Update();
    Tick(0.45f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(second));
    Tick(0.1f);
    Tick(0.5f);
    EXPECT_LT(FrameGetOpacity(second), 0.6f);
}

TEST_F(AgentPlateTest, PartyMarkersShowACountOrThePlayersName) {
    CharInfo info = {};
    // Registers player 4 with agent 12, so the marker can find the player's name.
    ASSERT_TRUE(CharCliRecvPlayer(4, 12, info, u"Vexa"));
    AgentAt(12, 500, 400);
    const HFrame count = AgentTextCreateParty(m_parent, 12, {4, 3, 0xFFFFFFFF});
    EXPECT_EQ(AT_CHILD_PARTY + 12, FrameGetChildCode(count));
    Decode(FrameGetChild(count, 4), u"3");
    Update();
    const Vec2 t = FrameMeasure(FrameGetChild(count, 4), {0, 0});
    const Rect r = FrameGetFrameRect(count);
    // The text, then 1 of space and the icon's 16, with 2 of margin on each side.
    EXPECT_FLOAT_EQ(t.x + 17 + 4, r.x1 - r.x0);
    EXPECT_FLOAT_EQ(std::max(t.y, 16.0f) + 4, r.y1 - r.y0);
    const Rect icon = FrameGetFrameRect(FrameGetChild(count, 6));
    EXPECT_FLOAT_EQ(r.x0 + 2 + t.x + 1, icon.x0);
    EXPECT_FLOAT_EQ(16.0f, icon.x1 - icon.x0);
    EXPECT_TRUE(static_cast<CAtBase*>(FrameGetClassInstance(count, AtPartyProc))->m_flags &
                AT_FLAG_CLICKABLE);

    // A count of 1 shows the player's name in child 5 instead of a number, and this marker takes
    // the place of the agent's earlier one.
    const HFrame single = AgentTextCreateParty(m_parent, 12, {4, 1, 0xFF00FFFF});
    EXPECT_FALSE(FrameIsValid(count));
    const HFrame label = FrameGetChild(single, 5);
    ASSERT_TRUE(label);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(label, 0), &coded);
    EXPECT_EQ(std::u16string(CharCliPlayerGetName(4)), std::u16string(coded.Ptr()));
    // The marker goes before the character data that its name came from is reset, and the reset
    // keeps player 4 out of later tests.
    FrameDestroy(single);
    CharCliContextReset();
}

}  // namespace
