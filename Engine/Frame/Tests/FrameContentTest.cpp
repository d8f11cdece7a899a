#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Testing/LogCapture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace {

// What the graphics core holds of each model the content layers handed it.
struct ModelState {
    uint32_t alpha = 255;
    bool visible = true;
    int32_t refs = 1;
    int32_t cacheRefs = 0;
    Rect placed = {};
};
struct DrawLog {
    std::map<uintptr_t, ModelState> models;
    uintptr_t next = 0x100;
    std::vector<std::vector<uintptr_t>> draws;
    std::vector<GrRect> viewports;
};
DrawLog* s_draw;

uintptr_t Key(HGrModel model) {
    return reinterpret_cast<uintptr_t>(model);
}
ModelState& StateOf(HGrModel model) {
    auto found = s_draw->models.find(Key(model));
    EXPECT_NE(found, s_draw->models.end());
    return found->second;
}
HGrModel NewModel() {
    const uintptr_t key = s_draw->next++;
    s_draw->models[key] = ModelState();
    return reinterpret_cast<HGrModel>(key);
}

const FrameModelOps RECORDING_OPS = {
    [](HGrModel m, uint32_t alpha) { StateOf(m).alpha = alpha; },
    [](HGrModel m, bool visible) { StateOf(m).visible = visible; },
    [](HGrModel m) {
        ++StateOf(m).refs;
        return m;
    },
    [](HGrModel m) { --StateOf(m).refs; },
    [](HGrModel m, const Rect& rect) { StateOf(m).placed = rect; },
    [](const Rect&) {
        const HGrModel m = NewModel();
        StateOf(m).alpha = 0;
        return m;
    },
    [](HGrModel m) { ++StateOf(m).cacheRefs; },
    [](HGrModel m) { --StateOf(m).cacheRefs; },
    [](const HGrModel* models, uint32_t count) {
        std::vector<uintptr_t> keys;
        for (uint32_t i = 0; i < count; ++i)
            keys.push_back(Key(models[i]));
        s_draw->draws.push_back(keys);
    },
    [](const GrRect& viewport) { s_draw->viewports.push_back(viewport); },
};

class FrameContentTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        s_draw = &m_draw;
        FrameSetModelOps(&RECORDING_OPS);
        FrameDrawInstallParts(true);
    }
    void TearDown() override {
        FrameLayoutTest::TearDown();
        for (const auto& [key, state] : m_draw.models) {
            EXPECT_EQ(0, state.refs) << "model " << key << " still open";
            EXPECT_EQ(0, state.cacheRefs) << "model " << key << " still held by the render cache";
        }
        FrameDrawInstallParts(false);
        FrameSetModelOps(nullptr);
    }

    // The frame builds one model in each of the given layers whenever they are rebuilt, and logs
    // the masks it was asked for.
    void Builds(HFrame frame, std::vector<uint32_t> layers) {
        spy.On(frame, FRAME_MSG_BUILD_CONTENT,
               [this, frame, layers](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                   const auto* params = static_cast<const FrameContentParams*>(data);
                   m_builds.push_back({frame, params->layers});
                   for (uint32_t layer : layers) {
                       if (params->layers & (1u << layer)) {
                           const HGrModel model = NewModel();
                           FrameContentAddModels(frame, 1, &model, layer, true);
                       }
                   }
                   return false;
               });
    }
    std::vector<HGrModel> Models(HFrame frame, uint32_t layer) {
        TArray<HGrModel> buffer;
        FrameContentCollect(frame, layer, &buffer);
        return std::vector<HGrModel>(buffer.begin(), buffer.end());
    }
    uint32_t AlphaOf(HFrame frame, uint32_t layer) { return StateOf(Models(frame, layer).at(0)).alpha; }
    // From now on, the viewport of each request for the frame's 3-D content goes into the list.
    std::vector<GrRect>& HearRender3d(HFrame frame) {
        spy.On(frame, FRAME_MSG_RENDER_3D, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_render3d.push_back(static_cast<FrameRender3dMsg*>(data)->viewport);
            return false;
        });
        return m_render3d;
    }
    void Tick(float seconds = 0.016f) {
        FrameLayoutRun();
        FrameContentTick(seconds);
    }

    struct Build {
        HFrame frame;
        uint32_t layers;
        bool operator==(const Build&) const = default;
    };
    DrawLog m_draw;
    std::vector<Build> m_builds;
    std::vector<GrRect> m_render3d;
};

TEST_F(FrameContentTest, InvalidationsCoalesceIntoOneBuildPerTick) {
    const HFrame frame = Child(m_root, 10, 10, 100, 50);
    Builds(frame, {0, 2, 6});
    Tick();
    EXPECT_EQ((std::vector<Build>{{frame, 0xFFFFFFFFu}}), m_builds) << "every layer starts invalid";
    EXPECT_EQ(1u, Models(frame, 2).size());
    Tick();
    EXPECT_EQ(1u, m_builds.size()) << "nothing changed, nothing built";

    m_builds.clear();
    FrameInvalidateLayers(frame, 1u << 2 | 1u << 6);
    FrameInvalidateContent(frame);
    Tick();
    EXPECT_EQ((std::vector<Build>{{frame, 0xFFFFFFFFu}}), m_builds);
    m_builds.clear();
    const HGrModel kept = Models(frame, 0).at(0);
    FrameInvalidateLayers(frame, 1u << 6);
    Tick();
    EXPECT_EQ((std::vector<Build>{{frame, 1u << 6}}), m_builds);
    EXPECT_EQ(kept, Models(frame, 0).at(0)) << "other layers keep their models";
    EXPECT_EQ((Rect{10, 10, 110, 60}), StateOf(kept).placed);

    const HGrModel model = NewModel();
    EXPECT_ASSERT(FrameContentAddModels(frame, 1, &model, 2, true), "s_layerInvalid & 1 << layer");
    --StateOf(model).refs;
    EXPECT_ASSERT(FrameInvalidateLayers(frame, 0), "flags");
}

TEST_F(FrameContentTest, TheBackgroundLayerIsAnnouncedBeforeTheBuild) {
    const HFrame frame = Child(m_root, 0, 0, 40, 40);
    Forget();
    Tick();
    std::vector<uint32_t> order;
    for (const Testing::SpyEntry& e : spy.TakeLog()) {
        if (e.frame == frame && (e.msg == FRAME_MSG_ADD || e.msg == FRAME_MSG_BUILD_CONTENT))
            order.push_back(e.msg);
    }
    EXPECT_EQ((std::vector<uint32_t>{FRAME_MSG_ADD, FRAME_MSG_BUILD_CONTENT}), order);
    FrameInvalidateLayers(frame, 1u << 3);
    Tick();
    order.clear();
    for (const Testing::SpyEntry& e : spy.TakeLog()) {
        if (e.frame == frame && (e.msg == FRAME_MSG_ADD || e.msg == FRAME_MSG_BUILD_CONTENT))
            order.push_back(e.msg);
    }
    EXPECT_EQ((std::vector<uint32_t>{FRAME_MSG_BUILD_CONTENT}), order) << "layer 0 was not rebuilt";
}

TEST_F(FrameContentTest, HiddenOrEmptyFramesKeepNoModels) {
    const HFrame frame = Child(m_root, 0, 0, 40, 40);
    const HFrame child = Child(frame, 0, 0, 10, 10);
    const HFrame empty = Child(m_root, 0, 0, 0, 30);
    for (HFrame f : {frame, child, empty})
        Builds(f, {1, 4});
    Tick();
    EXPECT_EQ(1u, Models(child, 4).size());
    EXPECT_TRUE(Models(empty, 1).empty()) << "an empty client rectangle";
    FrameShow(frame, false);
    Tick();
    EXPECT_TRUE(Models(frame, 1).empty());
    EXPECT_TRUE(Models(child, 4).empty()) << "hiding takes the subtree";
    FrameShow(frame, true);
    Tick();
    EXPECT_EQ(1u, Models(child, 4).size());
}

TEST_F(FrameContentTest, OpacityMultipliesUpToTheFirstPopup) {
    const HFrame parent = Child(m_root, 0, 0, 100, 100);
    const HFrame child = Child(parent, 0, 0, 50, 50);
    const HFrame popup = Child(parent, 0, 0, 50, 50, FRAME_STYLE_POPUP);
    for (HFrame f : {parent, child, popup})
        Builds(f, {1});
    Tick();
    FrameSetOpacity(parent, 0.5f);
    FrameSetOpacity(child, 0.5f);
    EXPECT_EQ(64u, AlphaOf(child, 1)) << "0.5 x 0.5";
    EXPECT_EQ(128u, AlphaOf(parent, 1));
    EXPECT_EQ(255u, AlphaOf(popup, 1)) << "a popup keeps its own opacity";
    EXPECT_FLOAT_EQ(0.25f, FrameGetOpacity(child));

    // New models take the alpha in force.
    FrameInvalidateContent(child);
    Tick();
    EXPECT_EQ(64u, AlphaOf(child, 1));

    // Fully transparent frames are not drawn; an exempt frame hears of its opacity instead.
    FrameSetOpacity(parent, 0.0f);
    EXPECT_TRUE(Frame::FromId(child)->state.Test(FRAME_STATE_TRANSPARENT));
    FrameSetOpacity(parent, 1.0f);
    EXPECT_FALSE(Frame::FromId(child)->state.Test(FRAME_STATE_TRANSPARENT));
    Tick();
    Frame* exempt = Frame::FromId(child);
    exempt->state.Change(exempt, FRAME_STATE_OPACITY_EXEMPT, 0, 0);
    float heard = -1;
    spy.On(child, FRAME_MSG_OPACITY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        heard = *static_cast<float*>(data);
        return false;
    });
    const uint32_t before = AlphaOf(child, 1);
    FrameSetOpacity(child, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, heard);
    EXPECT_EQ(before, AlphaOf(child, 1)) << "its models are left alone";

    EXPECT_ASSERT(FrameSetOpacity(child, 1.5f), "opacity <= 1.0f");
    EXPECT_ASSERT(FrameSetOpacity(child, -0.1f), "opacity >= 0.0f");
}

TEST_F(FrameContentTest, FadesKeepTheSpeedOfTheirWholeLine) {
    const HFrame frame = Child(m_root, 0, 0, 40, 40);
    Builds(frame, {1});
    Tick();
    FrameSetOpacity(frame, 0.5f);
    FrameFadeOpacity(frame, 0.0f, 1.0f, 2.0f, 0);
    FrameContentTick(0.5f);
    EXPECT_FLOAT_EQ(0.75f, FrameGetOpacity(frame));
    FrameContentTick(0.5f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(frame)) << "from 0.5 the fade ends after 1 s";
    FrameSetOpacity(frame, 0.2f);
    FrameContentTick(0.5f);
    EXPECT_FLOAT_EQ(0.2f, FrameGetOpacity(frame)) << "the fade has ended";

    FrameFadeOpacity(frame, 0.0f, 0.6f, 0.0f, 0);
    EXPECT_FLOAT_EQ(0.2f, FrameGetOpacity(frame));
    FrameContentTick(0.016f);
    EXPECT_FLOAT_EQ(0.6f, FrameGetOpacity(frame)) << "a fade of 0 s lands at the next tick";

    FrameFadeOpacity(frame, 1.0f, 0.0f, 0.1f, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(frame));
    FrameContentTick(0.2f);
    EXPECT_TRUE(FrameIsValid(frame));
    FrameContentTick(0.016f);
    EXPECT_FALSE(FrameIsValid(frame)) << "destroyed at the tick after the fade";
    EXPECT_ASSERT(FrameFadeOpacity(m_root, 0, 1, -1, 0), "seconds >= 0.0f");
}

TEST_F(FrameContentTest, TheBlinkLayerShowsOnlyOnTheFocusFrame) {
    const HFrame frame = Child(m_root, 0, 0, 40, 40);
    Builds(frame, {FRAME_LAYER_BLINK});
    Tick();
    const HGrModel caret = Models(frame, FRAME_LAYER_BLINK).at(0);
    EXPECT_FALSE(StateOf(caret).visible);
    Frame* f = Frame::FromId(frame);
    f->state.Change(f, FRAME_STATE_FOCUS, 0, 0);
    EXPECT_TRUE(StateOf(caret).visible) << "shown at once";
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        FrameContentTick(0.3f);
        seen.push_back(StateOf(caret).visible);
    }
    EXPECT_EQ((std::vector<bool>{true, false, false, true}), seen) << "flips once past each 0.5 s";
    f->state.Change(f, 0, FRAME_STATE_FOCUS, 0);
    EXPECT_FALSE(StateOf(caret).visible);
}

TEST_F(FrameContentTest, ADimOverlayFadesInOverAQuarterSecond) {
    const HFrame modal = Child(m_root, 100, 100, 200, 200, FRAME_STYLE_MODAL);
    Builds(modal, {1});
    FrameContentTick(0.0f);
    Tick(0.0f);
    const std::vector<HGrModel> background = Models(modal, 0);
    ASSERT_EQ(1u, background.size()) << "the dim model comes first in layer 0";
    const HGrModel dim = background[0];
    EXPECT_EQ((Rect{0, 0, 1280, 1024}), StateOf(dim).placed) << "it covers the root";
    std::vector<uint32_t> alphas;
    for (float t : {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.1f}) {
        FrameContentTick(t);
        alphas.push_back(StateOf(dim).alpha);
    }
    // round((0.2 - 0.2 c^2) x 255) with c = (0.25 - t) x 4
    EXPECT_EQ((std::vector<uint32_t>{22, 38, 48, 51, 51}), alphas);
}

// A class that makes its frames modal as they are created, as a message box's class does.
uint32_t ModalClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_MODAL;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(FrameContentTest, AFrameItsClassMakesModalDimsWhatLiesBelowItAsAModalStyleDoes) {
    const HFrame dialog = FrameCreate(m_root, 0, 0, ModalClassProc, nullptr, nullptr);
    FrameSetRect(dialog, {100, 100}, {200, 200});
    ASSERT_TRUE(FrameTestStyles(dialog, FRAME_STYLE_MODAL));
    const HFrame plain = Child(m_root, 0, 0, 40, 40);
    FrameContentTick(0.0f);
    Tick(0.0f);
    const std::vector<HGrModel> background = Models(dialog, 0);
    ASSERT_EQ(1u, background.size()) << "the dim model is the background's first";
    EXPECT_EQ((Rect{0, 0, 1280, 1024}), StateOf(background[0]).placed) << "it covers the root";
    FrameContentTick(0.25f);
    EXPECT_EQ(51u, StateOf(background[0]).alpha) << "a fifth of black after a quarter second";
    EXPECT_TRUE(Models(plain, 0).empty()) << "a frame that is not modal dims nothing";
}

TEST_F(FrameContentTest, AFrameInvalidatingItselfWhileBuildingWaitsForTheNextTick) {
    const HFrame other = Child(m_root, 50, 0, 40, 40);
    const HFrame selfish = Child(m_root, 0, 0, 40, 40);
    Builds(other, {1});
    spy.On(selfish, FRAME_MSG_BUILD_CONTENT, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        m_builds.push_back({selfish, 0});
        FrameInvalidateLayers(selfish, 1u << 5);
        FrameInvalidateLayers(other, 1u << 1);  // others still build within the tick
        return false;
    });
    Testing::LogCapture log;
    Tick();
    EXPECT_TRUE(log.Contains("Frame: Cyclical model invalidation detected (layers:32)"));
    size_t selfishBuilds = 0;
    for (const Build& b : m_builds)
        selfishBuilds += b.frame == selfish;
    EXPECT_EQ(1u, selfishBuilds);
    EXPECT_EQ(2u, m_builds.size() - selfishBuilds) << "the other frame is built again within the tick";
    Tick();
    selfishBuilds = 0;
    for (const Build& b : m_builds)
        selfishBuilds += b.frame == selfish;
    EXPECT_EQ(2u, selfishBuilds) << "one build per tick";
}

// ---- The render cache ----

std::vector<HFrame> Order() {
    TArray<HFrame> frames;
    FrameCacheGetFrames(&frames);
    return std::vector<HFrame>(frames.begin(), frames.end());
}

TEST_F(FrameContentTest, TheDrawingOrderPutsPopupsThenOverlaysOnTop) {
    const HFrame a = Child(m_root, 0, 0, 10, 10);
    const HFrame a1 = Child(a, 0, 0, 5, 5);
    const HFrame b = Child(m_root, 0, 0, 10, 10);
    const HFrame overlayHigh = Child(m_root, 0, 0, 10, 10, FRAME_STYLE_OVERLAY);
    const HFrame overlayLow = Child(m_root, 0, 0, 10, 10, FRAME_STYLE_OVERLAY);
    const HFrame popup = Child(a1, 0, 0, 10, 10, FRAME_STYLE_POPUP);
    FrameSetSiblingLayer(overlayHigh, 5);
    FrameSetSiblingLayer(overlayLow, 2);
    FrameLayoutRun();
    EXPECT_EQ((std::vector<HFrame>{m_root, a, b, a1, popup, overlayLow, overlayHigh}), Order())
        << "siblings of one depth keep their tree order";
    EXPECT_EQ(2u, FrameCacheGetDepth(a1));

    // A child in a higher relation layer comes after every descendant of its earlier siblings.
    FrameSetSiblingLayer(b, 1);
    EXPECT_EQ((std::vector<HFrame>{m_root, a, a1, b, popup, overlayLow, overlayHigh}), Order());
    EXPECT_EQ(3u, FrameCacheGetDepth(b));

    // A hidden frame takes its subtree with it, popups included.
    FrameShow(a, false);
    EXPECT_EQ((std::vector<HFrame>{m_root, b, overlayLow, overlayHigh}), Order());
    FrameShow(a, true);

    // With the override below zero, marked frames drop out but their children stay.
    Frame* marked = Frame::FromId(a);
    marked->state.Change(marked, FRAME_STATE_RENDER_EXCLUDED, 0, 0);
    Frame* kept = Frame::FromId(a1);
    kept->state.Change(kept, 0, FRAME_STATE_RENDER_EXCLUDED, 0);
    FrameSetRenderOverride(false);
    const std::vector<HFrame> order = Order();
    EXPECT_EQ(order.end(), std::find(order.begin(), order.end(), a));
    EXPECT_NE(order.end(), std::find(order.begin(), order.end(), a1));
    FrameSetRenderOverride(true);
    EXPECT_EQ(m_root, Order().at(0));
}

// Every child of a higher relation layer lies over the lower layers' descendants, not only the
// layer's first child: a panel opened over a map's place names (a close button in a layer between
// them) covers them, and a place name made after the panel still goes under it.
TEST_F(FrameContentTest, EveryChildOfAHigherLayerIsDrawnOverTheLowerLayersDescendants) {
    const HFrame map = Child(m_root, 0, 0, 100, 100);
    const HFrame place = Child(map, 0, 0, 10, 10);
    const HFrame placeName = Child(place, 0, 0, 10, 10);
    FrameSetSiblingLayer(Child(placeName, 0, 0, 5, 5), 1);
    const HFrame close = Child(map, 0, 0, 10, 10);
    FrameSetSiblingLayer(close, 2);
    const HFrame panel = Child(map, 0, 0, 50, 50);
    FrameSetSiblingLayer(panel, 2);
    const HFrame button = Child(panel, 0, 0, 10, 10);
    const HFrame later = Child(map, 0, 0, 10, 10);
    const HFrame laterName = Child(later, 0, 0, 10, 10);
    FrameLayoutRun();
    EXPECT_EQ(FrameCacheGetDepth(close), FrameCacheGetDepth(panel)) << "one layer, one depth";
    for (HFrame under : {place, placeName, later, laterName}) {
        EXPECT_LT(FrameCacheGetDepth(under), FrameCacheGetDepth(panel)) << under;
        EXPECT_LT(FrameCacheGetDepth(under), FrameCacheGetDepth(button)) << under;
    }
    const std::vector<HFrame> order = Order();
    const auto at = [&](HFrame f) { return std::find(order.begin(), order.end(), f) - order.begin(); };
    EXPECT_LT(at(laterName), at(button));
    EXPECT_LT(at(placeName), at(panel));
}

TEST_F(FrameContentTest, SiblingsSharingARectangleAreBatchedByLayer) {
    const HFrame left = Child(m_root, 10, 10, 100, 100);
    const HFrame right = Child(m_root, 10, 10, 100, 100);
    Builds(left, {1, 2});
    Builds(right, {1, 2});
    Tick();
    const TArray<FrameCacheCommand>& commands = FrameCacheGetCommands();
    std::vector<uint32_t> types;
    std::vector<uint32_t> counts;
    for (const FrameCacheCommand& c : commands) {
        types.push_back(c.type);
        counts.push_back(c.count);
    }
    // The root's own viewport (it has no layers), then one for both siblings and two draws of two
    // models each.
    EXPECT_EQ((std::vector<uint32_t>{3, 3, 0, 0}), types);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 2, 2}), counts);
    const std::vector<HGrModel> firstDraw = {FrameCacheGetModels()[0], FrameCacheGetModels()[1]};
    EXPECT_EQ(Models(left, 1).at(0), firstDraw[0]);
    EXPECT_EQ(Models(right, 1).at(0), firstDraw[1]);

    FrameCacheRender(0.016f);
    ASSERT_EQ(2u, m_draw.draws.size());
    EXPECT_EQ(1, StateOf(firstDraw[0]).cacheRefs);
    ASSERT_FALSE(m_draw.viewports.empty());
    const GrRect last = m_draw.viewports.back();
    EXPECT_EQ((Rect{0, 0, 1, 1}), (Rect{last.x0, last.y0, last.x1, last.y1})) << "ends on the full screen";
    const GrRect sibling = m_draw.viewports.at(m_draw.viewports.size() - 2);
    EXPECT_FLOAT_EQ(10.0f / 1280, sibling.x0);
    EXPECT_FLOAT_EQ(110.0f / 1024, sibling.y1);

    // A steady frame rebuilds nothing.
    const FrameCacheCommand* before = FrameCacheGetCommands().Ptr();
    FrameCacheRender(0.016f);
    EXPECT_EQ(before, FrameCacheGetCommands().Ptr());
    EXPECT_EQ(4u, m_draw.draws.size());
}

TEST_F(FrameContentTest, ThreeDContentIsRequestedWithItsViewport) {
    const HFrame view = Child(m_root, 0, 0, 640, 512, FRAME_STYLE_CLIENT_CLIP);
    const std::vector<GrRect>& heard = HearRender3d(view);
    Tick();
    FrameCacheRender(0.016f);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ((Rect{0, 0, 0.5f, 0.5f}), (Rect{heard[0].x0, heard[0].y0, heard[0].x1, heard[0].y1}));
    Frame* f = Frame::FromId(view);
    f->state.Change(f, FRAME_STATE_NO_RENDER_3D, 0, 0);
    FrameCacheRender(0.016f);
    EXPECT_EQ(1u, heard.size()) << "state 0x1000 skips it";

    // A screen that shrank under a list made for the larger one (792 units wide now): the viewport
    // is skipped.
    f->state.Change(f, 0, FRAME_STATE_NO_RENDER_3D, 0);
    FrameSetRect(view, {1000, 0}, {100, 100});
    Tick();
    FrameCacheRender(0.016f);
    FrameComputeUiScale(640, 512, 1.0f);
    Testing::LogCapture log;
    const size_t viewports = m_draw.viewports.size();
    FrameCacheRender(0.016f);
    EXPECT_TRUE(log.Contains("FrCache: ignored invalid frame viewport rect (1.26"));
    EXPECT_EQ(viewports + 2, m_draw.viewports.size()) << "the root's viewport and the closing full screen";
}

// A frame that clips to its client draws its background layers in the same place as its 3-D
// content: they lie beneath it, and the client's layers over it.
TEST_F(FrameContentTest, ThreeDContentLiesOverTheBackgroundAndUnderTheClientLayers) {
    const HFrame view = Child(m_root, 0, 0, 640, 512, FRAME_STYLE_CLIENT_CLIP);
    Builds(view, {0, 1, 4});
    Tick();
    std::vector<uint32_t> types;
    for (const FrameCacheCommand& c : FrameCacheGetCommands())
        types.push_back(c.type);
    // The root's viewport, the frame's, its two background layers, its 3-D content, its client
    // layer.
    EXPECT_EQ((std::vector<uint32_t>{3, 3, 0, 0, 1, 0}), types);
    std::vector<std::string> drawn;
    spy.On(view, FRAME_MSG_RENDER_3D, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        drawn.push_back("3-D after " + std::to_string(m_draw.draws.size()) + " draws");
        return false;
    });
    FrameCacheRender(0.016f);
    EXPECT_EQ((std::vector<std::string>{"3-D after 2 draws"}), drawn);
    EXPECT_EQ(3u, m_draw.draws.size());
}

// A frame that clips its children to its client still draws its own border and title whole: its
// frame passes take the frame's rectangle, its client pass and 3-D content the client's.
TEST_F(FrameContentTest, AFrameClippingToItsClientDrawsItsBorderWhole) {
    const HFrame view = Child(m_root, 0, 0, 640, 512, FRAME_STYLE_CLIENT_CLIP);
    spy.On(view, FRAME_MSG_GET_CLIENT_RECT, [](const FrameMsgHdr&, void* data, void*, uint32_t* result) {
        *static_cast<FrameInsets*>(data) = {64, 128, 64, 128};
        *result = 0;
        return true;
    });
    FrameSetRect(view, {0, 0}, {640, 512});
    Builds(view, {0, 4, 9});
    const std::vector<GrRect>& heard = HearRender3d(view);
    Tick();
    FrameCacheRender(0.016f);
    const auto rect = [](const GrRect& r) { return Rect{r.x0, r.y0, r.x1, r.y1}; };
    const Rect frame = {0, 0, 0.5f, 0.5f}, client = {0.05f, 0.125f, 0.45f, 0.375f};
    // The root's, then the frame's for its background, the client's for its 3-D content and its
    // client layer, the frame's again for its last layer, and the full screen at the end.
    ASSERT_EQ(5u, m_draw.viewports.size());
    EXPECT_EQ(frame, rect(m_draw.viewports[1]));
    EXPECT_EQ(client, rect(m_draw.viewports[2]));
    EXPECT_EQ(frame, rect(m_draw.viewports[3]));
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(client, rect(heard[0]));
}

// ---- Layer operations of the frame API ----

// Half-height advances as the built-in font, with a recorded model per line.
const FrameTextRenderer TEXT_MODELS = {
    [](uint32_t, const char16_t* text, uint32_t length, float maxWidth, float height, uint32_t,
       uint32_t* outChars, float* outWidth) {
        uint32_t n = 0;
        while (n < length && text[n] && float(n + 1) * height / 2 <= maxWidth)
            ++n;
        if (outChars)
            *outChars = n;
        if (outWidth)
            *outWidth = float(n) * height / 2;
    },
    [](uint32_t, const char16_t*, uint32_t, float, const float*, const GrRect*, const GrColor*, uint32_t) {
        return NewModel();
    },
};

class FrameLayerApiTest : public FrameContentTest {
protected:
    void SetUp() override {
        FrameContentTest::SetUp();
        FrameSetModelCreator([](const FrameModelGeometry& g, HGrMaterial) {
            const HGrModel model = NewModel();
            s_geometry.push_back(std::vector<FrameVertex>(g.vertices.begin(), g.vertices.end()));
            return model;
        });
        s_geometry.clear();
        FrameSetTextRenderer(&TEXT_MODELS);
    }
    void TearDown() override {
        FrameSetTextRenderer(nullptr);
        FrameSetModelCreator(nullptr);
        FrameModelFreeArtCache();
        FrameContentTest::TearDown();
    }
    // Runs body while the frame builds its layers.
    void Build(HFrame frame, std::function<void()> body) {
        spy.On(frame, FRAME_MSG_BUILD_CONTENT, [body](const FrameMsgHdr&, void*, void*, uint32_t*) {
            body();
            return false;
        });
        FrameInvalidateContent(frame);
        Tick();
    }
    static inline std::vector<std::vector<FrameVertex>> s_geometry;
};

TEST_F(FrameLayerApiTest, RectanglesSnapUpToWholePixelsWithATolerance) {
    struct {
        float in;
        float out;
    } const cases[] = {{10.004f, 10}, {20.5f, 21}, {10.0f, 10}, {10.02f, 11}, {-3.5f, -3}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.out, FrameSnapRect({c.in, 0, 0, 0}).x0) << c.in;
}

TEST_F(FrameLayerApiTest, LayerOperationsBuildSnappedModelsIntoTheirLayers) {
    const HFrame frame = Child(m_root, 0, 0, 100, 100);
    const float dims[2] = {64, 32};
    HGrModel out = reinterpret_cast<HGrModel>(1);
    HGrModel empty = reinterpret_cast<HGrModel>(1);
    Build(frame, [&] {
        FrameSetLayerArt(frame, {0.2f, 0, 10, 10}, u"ui/button.tga", dims, 7, 0, 2, &out);
        FrameSetLayerArt(frame, {5, 5, 5, 20}, u"ui/button.tga", dims, 7, 0, 2, &empty);
        FrameSetLayerArtGrid(frame, {0, 0, 50, 50}, u"ui/frame.tga", dims, 7, 0, 3, nullptr);
        FrameSetTextEx(frame, {u"ok", -1, {0, 0, 100, 20}, 0, 0, 0, nullptr, nullptr});
    });
    EXPECT_EQ(nullptr, empty) << "an empty rectangle adds nothing";
    ASSERT_NE(nullptr, out);
    EXPECT_EQ((std::vector<HGrModel>{out}), Models(frame, 2));
    EXPECT_EQ(2, StateOf(out).refs) << "the caller and the layer each hold one";
    --StateOf(out).refs;
    EXPECT_EQ(1u, Models(frame, 3).size());
    EXPECT_EQ(1u, Models(frame, FRAME_LAYER_TEXT).size()) << "one line of text";
    ASSERT_EQ(2u, s_geometry.size());
    EXPECT_EQ(1.0f, s_geometry[0][0].x) << "0.2 snapped up";
    EXPECT_EQ(16u, s_geometry[1].size());
    EXPECT_FLOAT_EQ(64.0f / 3, s_geometry[1][1].x) << "the default grid is a third of the art";

    const HFrame other = Child(m_root, 0, 0, 10, 10);
    Build(other, [&] {
        EXPECT_ASSERT(FrameSetLayerArt(other, {0, 0, 1, 1}, u"a.tga", dims, 7, 0, 10, nullptr),
                      "layer < FRAME_CONTENT_LAYERS");
        const float odd[2] = {48, 32};
        EXPECT_ASSERT(FrameSetLayerArt(other, {0, 0, 1, 1}, u"a.tga", odd, 7, 0, 1, nullptr),
                      "MathIsPow2(artDims.x)");
        const float tall[2] = {32, 64};
        EXPECT_ASSERT(FrameSetLayerArt(other, {0, 0, 1, 1}, u"a.tga", tall, 7, 0, 1, nullptr),
                      "artDims.x >= artDims.y");
        EXPECT_ASSERT(FrameSetLayerModels(other, 2, nullptr, 1), "!modelCount || models");
    });
}

TEST_F(FrameLayerApiTest, TheDefaultAddHandlerFillsTheLayerInItsColour) {
    const HFrame frame = FrameCreate(m_root, 0, 0, FrameAddProc, nullptr, nullptr);
    FrameSetRect(frame, {0, 0}, {30, 20});
    Tick();
    ASSERT_EQ(1u, Models(frame, 0).size()) << "layer 0's background";
    ASSERT_EQ(1u, s_geometry.size());
    EXPECT_EQ(30.0f, s_geometry[0][3].x);
    EXPECT_EQ(20.0f, s_geometry[0][3].y);
}

// One record names the frame, the rectangle, the colour and the layer: the rectangle is snapped to
// whole pixels and lands in that layer; with an out model the caller and the layer each hold it,
// without one the layer holds the only reference.
TEST_F(FrameLayerApiTest, ARectangleRecordFillsItsLayerWithASnappedRectangle) {
    const HFrame frame = Child(m_root, 0, 0, 100, 100);
    HGrModel kept = nullptr;
    Build(frame, [&] {
        FrameSetLayerRectModel({frame, {0.5f, 2, 30.2f, 20}, 0xFF336699u, 4, &kept});
        FrameSetLayerRectModel({frame, {0, 0, 10, 10}, 0x80FFFFFFu, 8, nullptr});
    });
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ((std::vector<HGrModel>{kept}), Models(frame, 4));
    EXPECT_EQ(2, StateOf(kept).refs) << "the caller and the layer each hold one";
    --StateOf(kept).refs;
    ASSERT_EQ(1u, Models(frame, 8).size());
    EXPECT_EQ(1, StateOf(Models(frame, 8)[0]).refs) << "the layer holds the only reference";
    ASSERT_EQ(2u, s_geometry.size());
    float x0 = 1e9f, x1 = -1e9f;
    for (const FrameVertex& v : s_geometry[0]) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
    }
    EXPECT_EQ(1.0f, x0) << "0.5 snapped up";
    EXPECT_EQ(31.0f, x1) << "30.2 snapped up";
    EXPECT_ASSERT(FrameSetLayerRectModel({frame, {0, 0, 1, 1}, 0xFF000000u, 10, nullptr}),
                  "layer < FRAME_CONTENT_LAYERS");
    EXPECT_ASSERT(FrameSetLayerRectModel({0, {0, 0, 1, 1}, 0xFF000000u, 1, nullptr}), "frame");
}

TEST_F(FrameLayerApiTest, TextExtentsMeasureWithoutModels) {
    const HFrame frame = Child(m_root, 0, 0, 100, 100);
    const Vec2 size =
        FrameGetTextExtent(frame, u"abcd\nef", -1, {0, 0, 200, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ((Vec2{28, 30}), size) << "built-in font: 7 units a character at 14 high, two lines";
    EXPECT_EQ((Vec2{0, 0}), FrameGetTextExtent(frame, u"", -1, {0, 0, 200, 100}, 0, 0, 0, nullptr));
    EXPECT_TRUE(s_geometry.empty());
}

// A caller's params that ask for no bounds are read with the bounds asked for in a record of the
// call's own; afterwards they are as they came, so laying text out with them again writes nothing
// through a record that is gone. A caller's own bounds record receives the bounds.
TEST_F(FrameLayerApiTest, TextExtentsLeaveTheCallersParamsAsTheyCame) {
    const HFrame frame = Child(m_root, 0, 0, 100, 100);
    uint32_t chars = 0;
    TextParams params = {TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
    const Vec2 size =
        FrameGetTextExtent(frame, u"abcd\nef", -1, {0, 0, 200, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    EXPECT_EQ((Vec2{28, 30}), size);
    EXPECT_EQ(7u, chars) << "the caller's other requests are answered";
    EXPECT_EQ(uint32_t(TEXT_PARAM_CHARS), params.flags);
    EXPECT_EQ(nullptr, params.bounds);

    GrRect own = {};
    TextParams withBounds = {TEXT_PARAM_BOUNDS, &own, nullptr, nullptr, nullptr};
    const Vec2 line =
        FrameGetTextExtent(frame, u"ef", -1, {0, 0, 200, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &withBounds);
    EXPECT_EQ(14.0f, line.x);
    EXPECT_EQ(&own, withBounds.bounds);
    EXPECT_EQ(line.x, own.x1 - own.x0);
    EXPECT_EQ(line.y, own.y1 - own.y0);
}

}  // namespace

namespace {

// The interface dump as a watching program reads it: one line per drawn frame with its rectangle in
// window pixels from the top-left, its class, enabled state and the texts its layers hold (escaped
// so a line stays a line), hidden frames left out, the game's lines last; the file is the same.
TEST_F(FrameContentTest, DumpListsDrawnFramesInWindowPixelsWithTheirTexts) {
    FrameSetClientSize(1280, 1024);
    const HFrame button = Child(m_root, 10, 20, 100, 50, 0, 7);
    const HFrame hidden = Child(m_root, 0, 0, 40, 40, FRAME_STYLE_HIDDEN);
    const HFrame off = Child(m_root, 200, 0, 30, 10, FRAME_STYLE_DISABLED);
    std::u16string text = u"Play\tnow\\";
    for (HFrame frame : {button, hidden, off})
        spy.On(frame, FRAME_MSG_BUILD_CONTENT,
               [&text, frame](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                   const auto* params = static_cast<const FrameContentParams*>(data);
                   if (params->layers & (1u << FRAME_LAYER_TEXT)) {
                       FrameContentNoteText(frame, FRAME_LAYER_TEXT, text.c_str(), -1);
                       FrameContentNoteText(frame, FRAME_LAYER_TEXT, u"second line here", 6);
                   }
                   return false;
               });
    static HFrame s_button;
    s_button = button;
    const FrameDumpOps ops = {
        [](HFrame frame) { return frame == s_button ? "Button" : nullptr; },
        nullptr,
        [](TArray<char>* out) {
            const char line[] = "agent\t5\n";
            for (const char* c = line; *c; ++c)
                out->Add(*c);
        },
    };
    Testing::TempDir dir;
    FrameDumpStart(Testing::Wide(dir.File("ui.txt")).c_str(), &ops);
    Tick();
    TArray<char> dump;
    FrameDumpFormat(&dump);
    const std::string lines(dump.Ptr(), dump.Count());
    const auto id = [](HFrame frame) { return std::to_string(frame); };
    EXPECT_EQ(0u, lines.find("screen\t1280\t1024\n")) << lines;
    EXPECT_NE(std::string::npos,
              lines.find("frame\t" + id(button) + "\t" + id(m_root) + "\t7\tButton\t10\t954\t100\t50\t1\t" +
                         "Play\\tnow\\\\\\nsecond\n"))
        << lines;
    EXPECT_NE(std::string::npos,
              lines.find("frame\t" + id(off) + "\t" + id(m_root) + "\t0\tFrame\t200\t1014\t30\t10\t0\t"))
        << lines;
    EXPECT_EQ(std::string::npos, lines.find("frame\t" + id(hidden) + "\t")) << lines;
    EXPECT_EQ(lines.size() - 8, lines.find("agent\t5\n")) << "the game's lines come last";

    // The file is written, whole, at the first render step, then once the steps add up to a quarter
    // of a second.
    FrameDumpRenderDone(0.01f);
    EXPECT_EQ(lines, dir.Read("ui.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("ui.txt.new")));
    std::filesystem::remove(dir.File("ui.txt"));
    FrameDumpRenderDone(0.125f);
    EXPECT_FALSE(std::filesystem::exists(dir.File("ui.txt")));
    // Each dump carries its number: the first was 1, this one is 2.
    const size_t numbered = lines.find('\n', lines.find("\ninput\t") + 1);
    ASSERT_NE(std::string::npos, numbered);
    EXPECT_EQ("\t1\n", lines.substr(numbered - 2, 3)) << lines;
    std::string second = lines;
    second[numbered - 1] = '2';
    FrameDumpRenderDone(0.125f);
    EXPECT_EQ(second, dir.Read("ui.txt"));

    // A layer rebuilt without text draws none.
    text.clear();
    FrameInvalidateLayers(button, 1u << FRAME_LAYER_TEXT);
    Tick();
    TArray<char16_t> drawn;
    FrameGetDrawnText(button, &drawn);
    EXPECT_EQ(u"second", std::u16string(drawn.Ptr(), drawn.Count()));
    FrameDumpStop();
    // Stopped, the frames keep no texts.
    FrameInvalidateLayers(button, 1u << FRAME_LAYER_TEXT);
    Tick();
    FrameGetDrawnText(button, &drawn);
    EXPECT_EQ(0u, drawn.Count());
}

// A frame that a clipping ancestor cuts (a scrolled page's row half out of view) is followed by the
// part of it that shows; one drawn whole has no such line.
TEST_F(FrameContentTest, DumpNamesThePartOfAFrameItsAncestorsClipShows) {
    FrameSetClientSize(1280, 1024);
    const HFrame view = Child(m_root, 100, 100, 200, 100, FRAME_STYLE_CLIENT_CLIP);
    const HFrame inside = Child(view, 10, 10, 50, 20);
    const HFrame cut = Child(view, 10, 90, 50, 20);
    Testing::TempDir dir;
    FrameDumpStart(Testing::Wide(dir.File("ui.txt")).c_str(), nullptr);
    Tick();
    TArray<char> dump;
    FrameDumpFormat(&dump);
    FrameDumpStop();
    const std::string lines(dump.Ptr(), dump.Count());
    EXPECT_EQ(std::string::npos, lines.find("clip\t" + std::to_string(inside) + "\t")) << lines;
    EXPECT_EQ(std::string::npos, lines.find("clip\t" + std::to_string(view) + "\t")) << lines;
    // The row reaches from 190 to 210 units up, the view's top is at 200: its lower 10 units show,
    // 824 pixels from the top of a 1024-pixel window.
    EXPECT_NE(std::string::npos, lines.find("clip\t" + std::to_string(cut) + "\t110\t824\t50\t10\n"))
        << lines;
}

}  // namespace
