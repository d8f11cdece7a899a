#include "Engine/Event/EvtGr.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Frame/Tests/FrameMissingArt.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrModel.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The frame system started inside an interactive event context on the recording back end.
class FrameSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::GrCoreResetForTest();
        FrameIdTableReset();
        FrameLoopReset();
        s_self = this;
        m_recorder.caps = FRAME_CURSOR_CAP_HARDWARE;
    }
    void TearDown() override {
        m_loop.EndAll();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        FrameReleaseDeadIds();
        EXPECT_EQ(0u, FrameLiveCount());
    }
    static void OnStart(const EvtHeader*, const void*) {
        s_self->m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(s_self->m_device, GR_MODE_WINDOWED);
        FrameInit(s_self->m_device);
        EvtRegister(
            EVENT_QUIT, [](const EvtHeader*, const void*) { FrameShutdown(); }, 1);
        s_self->m_started = true;
    }

    // Starts the frame system and hands it a client size as the window would.
    bool StartAt(uint32_t width, uint32_t height) {
        m_context = EvtContextCreateInteractive(OnStart, 0, nullptr, nullptr);
        m_loop.Run();
        if (!m_started)
            return false;
        const uint32_t size[2] = {width, height};
        uint32_t stop = 0;
        const EvtHeader sizeHeader = {0, EVENT_CLIENT_SIZE, 8, &stop, nullptr};
        FrameClientSizeHandler(&sizeHeader, size);
        return true;
    }
    // Runs one loop frame; the colour words of the draws the device received, in order.
    std::vector<uint32_t> DrawColoursOfOneFrame() {
        std::vector<uint32_t> colours;
        m_recorder.onRecord = [&](uint32_t, const DdiRecord& record) {
            if (record.type == DDI_CMD_BATCH_DRAW_GEOSET)
                colours.push_back(record.Word(DDI_DRAW_COLOR_OFFSET));
        };
        m_loop.clock.Advance(16);
        m_loop.Run();
        m_recorder.onRecord = nullptr;
        return colours;
    }

    static inline FrameSystemTest* s_self;
    Testing::GrRecorder m_recorder;
    EvtTesting::CEvtTestLoop m_loop;
    CEvtContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
    bool m_started = false;
};

TEST_F(FrameSystemTest, StartUpHandsOverTheDeviceAndTheLoopTicksAndRendersTheFrames) {
    EvtContextCreateInteractive(OnStart, 0, nullptr, nullptr);
    m_loop.Run();
    ASSERT_TRUE(m_started);
    EXPECT_TRUE(FrameIsInitialized());
    EXPECT_NE(nullptr, EvtGrGetDevice());
    EXPECT_ASSERT(FrameInit(m_device), "!s_initialized");

    // A frame that counts its updates and builds; the loop's ticks reach it in order.
    std::vector<uint32_t> seen;
    static std::vector<uint32_t>* s_seen;
    s_seen = &seen;
    const HFrame frame = FrameCreate(
        0, 0, 1,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_UPDATE || hdr.msgId == FRAME_MSG_RENDER_DONE ||
                hdr.msgId == FRAME_MSG_BUILD_CONTENT)
                s_seen->push_back(hdr.msgId);
            return FrameDefProc(hdr, data, out);
        },
        nullptr, nullptr);
    // No window here: the client size arrives as the window would send it.
    const uint32_t size[2] = {1280, 1024};
    uint32_t stop = 0;
    const EvtHeader sizeHeader = {0, EVENT_CLIENT_SIZE, 8, &stop, nullptr};
    FrameClientSizeHandler(&sizeHeader, size);
    FrameSetRect(frame, {10, 10}, {100, 100});
    FrameRegisterMsg(frame, FRAME_MSG_UPDATE);
    FrameRegisterMsg(frame, FRAME_MSG_RENDER_DONE);
    for (int i = 0; i < 3; ++i) {
        m_loop.clock.Advance(16);
        m_loop.Run();
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(uint32_t(FRAME_MSG_UPDATE), seen.front());
    const size_t updates = std::count(seen.begin(), seen.end(), uint32_t(FRAME_MSG_UPDATE));
    const size_t renders = std::count(seen.begin(), seen.end(), uint32_t(FRAME_MSG_RENDER_DONE));
    EXPECT_EQ(3u, updates);
    EXPECT_EQ(updates, renders) << "every loop frame ticks, then renders";
    EXPECT_EQ(1, std::count(seen.begin(), seen.end(), uint32_t(FRAME_MSG_BUILD_CONTENT)))
        << "built once, at the first render";
    m_loop.EndAll();
    EXPECT_FALSE(FrameIsInitialized());
}

// Each frame fills its client rectangle with its colour on layer 1, through the default models.
std::map<HFrame, GrColor> s_colours;
uint32_t ColourFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (params->layers & 2) {
            const GrColor colour = s_colours[hdr.frameId];
            const HGrMaterial material = FrameColorMaterial(colour);
            HGrModel model = FrameModelRect({0, 0, params->width, params->height}, {0, 0}, {1, 1}, material);
            HandleClose(reinterpret_cast<HandleRec*>(material));
            GrModelSetColor(model, colour);  // tells the draws apart
            FrameContentAddModels(hdr.frameId, 1, &model, 1, true);
        }
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(FrameSystemTest, FramesDrawThroughTheGraphicsCoreInOrderWithTheirOpacity) {
    ASSERT_TRUE(StartAt(800, 600));

    // A parent at half opacity with a child at half opacity: the child draws at alpha 64, after it.
    const HFrame parent = FrameCreate(0, 0, 1, ColourFrameProc, nullptr, nullptr);
    s_colours[parent] = 0xFFFF0000u;
    FrameSetRect(parent, {10, 10}, {200, 200});
    const HFrame child = FrameCreate(parent, 0, 1, ColourFrameProc, nullptr, nullptr);
    s_colours[child] = 0xFF00FF00u;
    FrameSetRect(child, {20, 20}, {80, 80});
    FrameSetOpacity(parent, 0.5f);
    FrameSetOpacity(child, 0.5f);

    const std::vector<uint32_t> colours = DrawColoursOfOneFrame();
    ASSERT_EQ(2u, colours.size()) << "one draw per frame model";
    EXPECT_EQ(64u, colours[1] >> 24) << "opacities multiply down the tree";
    EXPECT_LT(colours[1] >> 24, colours[0] >> 24) << "the parent draws first, the child over it";
}

TEST_F(FrameSystemTest, TheDeviceDrawsNormalFramesThenPopupsThenOverlaysByLayer) {
    ASSERT_TRUE(StartAt(800, 600));

    // All overlap; creation order differs from drawing order.
    const HFrame a = FrameCreate(0, 0, 1, ColourFrameProc, nullptr, nullptr);
    const HFrame popup = FrameCreate(a, FRAME_STYLE_POPUP, 1, ColourFrameProc, nullptr, nullptr);
    const HFrame overlayHigh = FrameCreate(0, FRAME_STYLE_OVERLAY, 1, ColourFrameProc, nullptr, nullptr);
    const HFrame overlayLow = FrameCreate(0, FRAME_STYLE_OVERLAY, 1, ColourFrameProc, nullptr, nullptr);
    const HFrame b = FrameCreate(0, 0, 1, ColourFrameProc, nullptr, nullptr);
    const std::pair<HFrame, GrColor> colours[] = {{a, 0xFFFF0000u},
                                                  {popup, 0xFF00FF00u},
                                                  {overlayHigh, 0xFF0000FFu},
                                                  {overlayLow, 0xFFFFFFFFu},
                                                  {b, 0xFFFFFF00u}};
    for (const auto& [frame, colour] : colours) {
        s_colours[frame] = colour;
        FrameSetRect(frame, {10, 10}, {100, 100});
    }
    FrameSetSiblingLayer(overlayHigh, 5);
    FrameSetSiblingLayer(overlayLow, 2);

    const std::vector<uint32_t> drawn = DrawColoursOfOneFrame();
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u, 0xFFFFFFFFu, 0xFF0000FFu}),
              drawn);
}

TEST_F(FrameSystemTest, AFrameWhoseArtFileIsMissingBuildsAndDrawsWithoutStopping) {
    ASSERT_TRUE(StartAt(800, 600));
    const HFrame frame = FrameCreate(0, 0, 1, FrameTesting::MissingArtFrameProc, nullptr, nullptr);
    FrameSetRect(frame, {10, 10}, {100, 100});
    Testing::LogCapture log;
    std::vector<size_t> draws;
    for (int i = 0; i < 3; ++i)
        draws.push_back(DrawColoursOfOneFrame().size());
    EXPECT_EQ(2u, FrameContentModelCount(frame, 1));
    EXPECT_TRUE(log.Contains("file not found"));
    EXPECT_EQ(2u, draws[0]) << "both models draw at once, with the core's transparent placeholder";
    for (size_t count : draws)
        EXPECT_TRUE(count == 0 || count == 2) << "a frame draws both models or, unchanged, nothing";
}

// Builds one white rectangle in layer 1 and keeps a reference to it, as controls that tint or
// scroll their picture after building do.
HGrModel s_kept;
GrColor s_keptColour;
uint32_t s_keptRenderDones;
uint32_t KeptModelFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_RENDER_DONE)
        ++s_keptRenderDones;
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && (static_cast<const FrameContentParams*>(data)->layers & 2)) {
        if (s_kept)
            HandleClose(reinterpret_cast<HandleRec*>(s_kept));
        const HGrMaterial material = FrameColorMaterial(0xFFFFFFFFu);
        float texSize[2] = {1, 1};
        float texStart[2] = {0, 0};
        FrameSetLayerModel(hdr.frameId, {0, 0, 50, 50}, material, texSize, texStart, 1, &s_kept);
        HandleClose(reinterpret_cast<HandleRec*>(material));
        GrModelSetColor(s_kept, s_keptColour);
    }
    return FrameDefProc(hdr, data, out);
}

// A frame at (10, 10) whose builder keeps its model, first in the colour given.
HFrame CreateKeptModelFrame(uint32_t colour) {
    s_kept = nullptr;
    s_keptColour = colour;
    const HFrame frame = FrameCreate(0, 0, 1, KeptModelFrameProc, nullptr, nullptr);
    FrameSetRect(frame, {10, 10}, {100, 100});
    return frame;
}

TEST_F(FrameSystemTest, AModelKeptByItsBuilderDrawsWithWhatTheBuilderChangesLater) {
    ASSERT_TRUE(StartAt(800, 600));
    const HFrame frame = CreateKeptModelFrame(0x80FFFFFFu);

    // Changed while building, after it was added.
    EXPECT_EQ((std::vector<uint32_t>{0x80FFFFFFu}), DrawColoursOfOneFrame());
    ASSERT_NE(nullptr, s_kept);
    // Changed between builds: no rebuild is needed for the layer to show it.
    GrModelSetColor(s_kept, 0xFF00FF00u);
    EXPECT_EQ((std::vector<uint32_t>{0xFF00FF00u}), DrawColoursOfOneFrame());

    // The frame's own writes still land: its opacity over the builder's colour.
    FrameSetOpacity(frame, 0.5f);
    EXPECT_EQ((std::vector<uint32_t>{0x8000FF00u}), DrawColoursOfOneFrame());

    // The layer and the builder each close their own reference.
    FrameDestroy(frame);
    DrawColoursOfOneFrame();
    GrModelSetColor(s_kept, 0xFF0000FFu);
    HandleClose(reinterpret_cast<HandleRec*>(s_kept));
    s_kept = nullptr;
}

TEST_F(FrameSystemTest, AStillScreenIsNotDrawnOrPresentedAgainAndEveryKindOfChangeDrawsIt) {
    ASSERT_TRUE(StartAt(800, 600));
    const HFrame frame = CreateKeptModelFrame(0xFFFFFFFFu);
    FrameRegisterMsg(frame, FRAME_MSG_RENDER_DONE);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), DrawColoursOfOneFrame());
    ASSERT_NE(nullptr, s_kept);
    // What the first render made ready (its material) may take one more frame to show.
    DrawColoursOfOneFrame();

    m_recorder.Clear();
    s_keptRenderDones = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(DrawColoursOfOneFrame().empty()) << "frame " << i;
    EXPECT_TRUE(m_recorder.OfType(DDI_CMD_END_FRAME).empty()) << "the screen keeps its picture";
    EXPECT_EQ(10u, s_keptRenderDones) << "the render events still reach the frames";

    // A model changed in place by its builder.
    GrModelSetColor(s_kept, 0xFF00FF00u);
    EXPECT_EQ((std::vector<uint32_t>{0xFF00FF00u}), DrawColoursOfOneFrame());
    EXPECT_EQ(1u, m_recorder.OfType(DDI_CMD_END_FRAME).size());
    EXPECT_TRUE(DrawColoursOfOneFrame().empty());
    // Moved, same size: the layers are only placed again.
    FrameSetRect(frame, {20, 20}, {110, 110});
    EXPECT_EQ(1u, DrawColoursOfOneFrame().size());
    EXPECT_TRUE(DrawColoursOfOneFrame().empty());
    // Opacity, written into the models.
    FrameSetOpacity(frame, 0.5f);
    EXPECT_EQ((std::vector<uint32_t>{0x80FFFFFFu}), DrawColoursOfOneFrame()) << "rebuilt in white, half";
    EXPECT_TRUE(DrawColoursOfOneFrame().empty());
    // New content, coloured by its builder after it was added.
    s_keptColour = 0xFF0000FFu;
    FrameInvalidateContent(frame);
    EXPECT_EQ((std::vector<uint32_t>{0xFF0000FFu}), DrawColoursOfOneFrame());
    EXPECT_TRUE(DrawColoursOfOneFrame().empty());
    // Hidden: nothing is drawn, but the screen changed and is presented without it.
    m_recorder.Clear();
    FrameShow(frame, false);
    EXPECT_TRUE(DrawColoursOfOneFrame().empty());
    EXPECT_EQ(1u, m_recorder.OfType(DDI_CMD_END_FRAME).size());
    DrawColoursOfOneFrame();
    EXPECT_EQ(1u, m_recorder.OfType(DDI_CMD_END_FRAME).size());

    FrameDestroy(frame);
    DrawColoursOfOneFrame();
    HandleClose(reinterpret_cast<HandleRec*>(s_kept));
    s_kept = nullptr;
}

TEST_F(FrameSystemTest, AFocusedCaretDrawsTheScreenWhenItBlinksAndNotBetween) {
    ASSERT_TRUE(StartAt(800, 600));
    static HFrame s_edit;
    s_edit = FrameCreate(
        0, 0, 1,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_BUILD_CONTENT &&
                (static_cast<const FrameContentParams*>(data)->layers & (1u << FRAME_LAYER_BLINK))) {
                const HGrMaterial material = FrameColorMaterial(0xFFFFFFFFu);
                float texSize[2] = {1, 1};
                float texStart[2] = {0, 0};
                FrameSetLayerModel(hdr.frameId, {0, 0, 2, 20}, material, texSize, texStart, FRAME_LAYER_BLINK,
                                   nullptr);
                HandleClose(reinterpret_cast<HandleRec*>(material));
            }
            return FrameDefProc(hdr, data, out);
        },
        nullptr, nullptr);
    FrameSetRect(s_edit, {10, 10}, {200, 40});
    FrameSetFocus(s_edit);
    DrawColoursOfOneFrame();
    DrawColoursOfOneFrame();
    // 2.4 seconds of 16 ms frames: the caret turns every half second, four times, and each turn
    // is one present; the frames between are not drawn.
    m_recorder.Clear();
    std::vector<size_t> caretDraws;
    for (int i = 0; i < 150; ++i) {
        const size_t before = m_recorder.OfType(DDI_CMD_END_FRAME).size();
        const size_t draws = DrawColoursOfOneFrame().size();
        if (m_recorder.OfType(DDI_CMD_END_FRAME).size() != before)
            caretDraws.push_back(draws);
    }
    EXPECT_EQ(4u, caretDraws.size());
    for (size_t i = 0; i < caretDraws.size(); ++i)
        EXPECT_EQ(i % 2 ? 1u : 0u, caretDraws[i]) << "hidden, then shown again, turn " << i;
    FrameDestroy(s_edit);
    DrawColoursOfOneFrame();
}

TEST_F(FrameSystemTest, AFrameWithThreeDimensionalContentIsDrawnEveryFrame) {
    ASSERT_TRUE(StartAt(800, 600));
    static uint32_t s_renders3d;
    s_renders3d = 0;
    const HFrame view = FrameCreate(
        0, FRAME_STYLE_CLIENT_CLIP, 1,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_RENDER_3D)
                ++s_renders3d;
            return ColourFrameProc(hdr, data, out);
        },
        nullptr, nullptr);
    s_colours[view] = 0xFFFF0000u;
    FrameSetRect(view, {10, 10}, {100, 100});
    DrawColoursOfOneFrame();
    m_recorder.Clear();
    s_renders3d = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u}), DrawColoursOfOneFrame());
    EXPECT_EQ(5u, s_renders3d);
    EXPECT_EQ(5u, m_recorder.OfType(DDI_CMD_END_FRAME).size());
    FrameDestroy(view);
}

TEST_F(FrameSystemTest, TheViewportDecidesWhichScreenRectangleTheModelsMapOnto) {
    ASSERT_TRUE(StartAt(800, 600));
    const HGrMaterial material = FrameColorMaterial(0xFFFFFFFFu);
    HGrModel left = FrameModelRect({0, 0, 100, 100}, {0, 0}, {1, 1}, material);
    HGrModel right = FrameModelRect({0, 0, 100, 100}, {0, 0}, {1, 1}, material);
    HandleClose(reinterpret_cast<HandleRec*>(material));
    GrModelSetColor(left, 0xFF000001u);
    GrModelSetColor(right, 0xFF000002u);
    const FrameModelOps& ops = *FrameGrModelOps();
    ops.place(left, {10, 10, 110, 110});
    ops.place(right, {500, 10, 600, 110});
    const HGrModel both[2] = {left, right};
    std::vector<uint32_t> colours;
    m_recorder.onRecord = [&](uint32_t, const DdiRecord& record) {
        if (record.type == DDI_CMD_BATCH_DRAW_GEOSET)
            colours.push_back(record.Word(DDI_DRAW_COLOR_OFFSET));
    };
    ops.setViewport({0.5f, 0, 1, 1});  // the right half of the screen
    ops.render(both, 2);
    GrDeviceEndFrame(nullptr);  // a model takes a new frustum only once its sub-frame ended
    ops.setViewport({0, 0, 1, 1});
    ops.render(both, 2);
    GrDeviceEndFrame(nullptr);
    m_recorder.onRecord = nullptr;
    EXPECT_EQ((std::vector<uint32_t>{0xFF000002u, 0xFF000001u, 0xFF000002u}), colours)
        << "outside the viewport's rectangle a model is culled";
    HandleClose(reinterpret_cast<HandleRec*>(left));
    HandleClose(reinterpret_cast<HandleRec*>(right));
}

// Where the model's corner (0, 0) and its unit point (1, 1) land through its world transform.
std::pair<Vec3, Vec3> Corners(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelGetTransform(model, 0);
    const GrMatrix m = *GrTransformGet(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    Vec3 a, b;
    GrMatrixTransformPoint(m, &a, {0, 0, 0});
    GrMatrixTransformPoint(m, &b, {1, 1, 0});
    return {a, b};
}

void SetOwnTransform(HGrModel model, float scale, float dx) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const Vec3 offset = {dx, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

TEST_F(FrameSystemTest, APlacedModelKeepsTheTransformItsBuilderGaveIt) {
    ASSERT_TRUE(StartAt(800, 600));
    const HGrMaterial material = FrameColorMaterial(0xFFFFFFFFu);
    HGrModel model = FrameModelRect({0, 0, 1, 1}, {0, 0}, {1, 1}, material);
    HandleClose(reinterpret_cast<HandleRec*>(material));
    const FrameModelOps& ops = *FrameGrModelOps();
    struct Step {
        const char* what;
        float scale, dx;  // a new own transform before the step (scale 0: none)
        Rect place;       // where the frame places it (x0 < 0: not placed again)
        bool render;
        float x0, y0, x1, y1;
    };
    const Step steps[] = {
        {"the builder's scale, then the frame's corner", 4, 2, {10, 20, 50, 60}, false, 12, 20, 16, 24},
        {"placed again elsewhere: the corner is not added twice",
         0,
         0,
         {100, 200, 140, 240},
         false,
         102,
         200,
         106,
         204},
        {"the builder zooms between layouts: drawing places it",
         8,
         0,
         {-1, 0, 0, 0},
         true,
         100,
         200,
         108,
         208},
        {"and the next layout keeps the zoom", 0, 0, {5, 5, 9, 9}, false, 5, 5, 13, 13},
    };
    for (const Step& step : steps) {
        if (step.scale)
            SetOwnTransform(model, step.scale, step.dx);
        if (step.place.x0 >= 0)
            ops.place(model, step.place);
        if (step.render) {
            ops.render(&model, 1);
            GrDeviceEndFrame(nullptr);
        }
        const auto [a, b] = Corners(model);
        EXPECT_FLOAT_EQ(step.x0, a.x) << step.what;
        EXPECT_FLOAT_EQ(step.y0, a.y) << step.what;
        EXPECT_FLOAT_EQ(step.x1, b.x) << step.what;
        EXPECT_FLOAT_EQ(step.y1, b.y) << step.what;
    }
    ops.close(model);
}

TEST_F(FrameSystemTest, TheCursorIsUploadedToTheDeviceOrDrawnOverTheFramesAsAModel) {
    ASSERT_TRUE(StartAt(800, 600));
    const HFrame frame = FrameCreate(0, 0, 1, ColourFrameProc, nullptr, nullptr);
    s_colours[frame] = 0xFFFF0000u;
    FrameSetRect(frame, {10, 10}, {100, 100});

    // The device has a cursor: the built-in arrow is uploaded once, nothing more is drawn.
    m_recorder.Clear();
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u}), DrawColoursOfOneFrame());
    EXPECT_EQ(1u, m_recorder.OfType(DDI_CMD_SET_CURSOR).size());
    DrawColoursOfOneFrame();
    EXPECT_EQ(1u, m_recorder.OfType(DDI_CMD_SET_CURSOR).size()) << "uploaded only when it changed";

    // Without one, the cursor model is drawn after every frame, and not while hidden.
    FrameCursorSetDeviceCaps(0);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u, 0xFFFFFFFFu}), DrawColoursOfOneFrame());
    FrameShowCursor(false);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u}), DrawColoursOfOneFrame());
    FrameShowCursor(true);
    EXPECT_EQ(1u, m_recorder.OfType(DDI_CMD_SET_CURSOR).size());
}

// Each loop frame's render finds the frame under a mouse that did not move once the drawn
// frames changed, and times the gamepad's held buttons.
// A class that makes each of its frames a modal pop-up as it is created, as a list that opens
// over a window does, and notes the buttons pressed on it.
std::vector<HFrame> s_pressed;
uint32_t ModalPopupClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            *create->styles |= FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
            create->baseProc = ColourFrameProc;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            s_pressed.push_back(hdr.frameId);
            return 1;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// The dimming overlay of a frame its class makes modal lies under that frame: what lies below is
// dimmed, the frame itself draws over the overlay and still takes the click.
TEST_F(FrameSystemTest, APopupItsClassMakesModalDimsWhatLiesBelowAndStillTakesAClick) {
    ASSERT_TRUE(StartAt(1000, 500));
    s_pressed.clear();
    const HFrame window = FrameCreate(0, 0, 1, ColourFrameProc, nullptr, nullptr);
    s_colours[window] = 0xFFFF0000u;
    FrameSetRect(window, {0, 0}, {400, 400});
    const HFrame popup = FrameCreate(window, 0, 2, ModalPopupClassProc, nullptr, nullptr);
    ASSERT_TRUE(FrameTestStyles(popup, FRAME_STYLE_MODAL));
    s_colours[popup] = 0xFF00FF00u;
    FrameSetRect(popup, {100, 100}, {100, 100});
    FrameSetMouseFlags(popup, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);

    DrawColoursOfOneFrame();
    for (int i = 0; i < 20; ++i)  // past the overlay's quarter second
        DrawColoursOfOneFrame();
    FrameInvalidateContent(window);
    const std::vector<uint32_t> colours = DrawColoursOfOneFrame();
    ASSERT_EQ(3u, colours.size()) << "the window, the overlay, the pop-up";
    EXPECT_EQ(0xFFFF0000u, colours[0]) << "the window first";
    EXPECT_EQ(51u, colours[1] >> 24) << "then the overlay, a fifth of black";
    EXPECT_EQ(0xFF00FF00u, colours[2]) << "the pop-up over its overlay, undimmed";

    EvtMouse mouse = {};
    mouse.button = EVT_BUTTON_NONE;
    // A modal pop-up stands in the middle of the screen.
    mouse.x = 0.5f;
    mouse.y = 0.5f;
    EvtDeliver(m_context, EVENT_MOUSE_MOVE, sizeof(mouse), &mouse, false, false, nullptr);
    EXPECT_EQ(popup, FrameGetMouseFocus());
    mouse.button = 0;
    mouse.held = 1;
    EvtDeliver(m_context, EVENT_BUTTON_DOWN, sizeof(mouse), &mouse, false, false, nullptr);
    EXPECT_EQ((std::vector<HFrame>{popup}), s_pressed) << "the pop-up takes the click";
}

TEST_F(FrameSystemTest, TheRenderStepHitTestsUnderAStillMouseAndTimesHeldPadButtons) {
    ASSERT_TRUE(StartAt(1024, 768));
    const HFrame under = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(under, {100, 100}, {200, 200});
    FrameSetMouseFlags(under, FRAME_MOUSE_HOVER, 0);
    DrawColoursOfOneFrame();
    EvtMouse mouse = {};
    mouse.button = EVT_BUTTON_NONE;
    mouse.x = 150.0f / 1024;
    mouse.y = 150.0f / 768;
    EvtDeliver(m_context, EVENT_MOUSE_MOVE, sizeof(mouse), &mouse, false, false, nullptr);
    EXPECT_EQ(under, FrameGetMouseFocus());

    // Shown over it, a frame drawn later takes the hover at the next render.
    const HFrame over = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameShow(over, false);
    FrameSetRect(over, {120, 120}, {100, 100});
    FrameSetMouseFlags(over, FRAME_MOUSE_HOVER, 0);
    DrawColoursOfOneFrame();
    FrameShow(over, true);
    EXPECT_EQ(under, FrameGetMouseFocus());
    DrawColoursOfOneFrame();
    EXPECT_EQ(over, FrameGetMouseFocus());

    // A pad button held through renders of 16 ms becomes its hold key once 250 ms have passed.
    static std::vector<uint32_t> s_keys;
    s_keys.clear();
    const HFrame focus = FrameCreate(
        0, 0, 1,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_KEY_DOWN)
                s_keys.push_back(static_cast<const FrameKeyMsg*>(data)->key);
            return FrameDefProc(hdr, data, out);
        },
        nullptr, nullptr);
    FrameSetRect(focus, {500, 500}, {10, 10});
    FrameSetFocus(focus);
    FrameGamepadEnable();
    constexpr uint32_t Y = 4, HOLD_KEY = 71;
    FrameGamepadButtonEntry map[FRAME_GAMEPAD_BUTTONS] = {};
    map[Y] = {0, 70, HOLD_KEY};
    const uint32_t axes[FRAME_GAMEPAD_AXES] = {};
    FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, map, FRAME_GAMEPAD_AXES, axes);
    const EvtPadButton press = {0, Y};
    EvtDeliver(m_context, EVENT_PAD_BUTTON_DOWN, sizeof(press), &press, false, false, nullptr);
    for (int i = 0; i < 15; ++i)
        DrawColoursOfOneFrame();
    EXPECT_TRUE(s_keys.empty()) << "240 ms";
    DrawColoursOfOneFrame();
    EXPECT_EQ((std::vector<uint32_t>{HOLD_KEY}), s_keys) << "256 ms";
}

// An input-method state event {source, state word, state}: the focus hears the state word and the
// state, registered frames hear a changed state word, and the window system's Simplified Chinese
// input method (state 3 from source 0) puts a full-screen device into dialog-box mode.
TEST_F(FrameSystemTest, AnInputMethodStateReachesTheFocusAndItsChangesAreBroadcast) {
    ASSERT_TRUE(StartAt(1024, 768));
    static std::vector<std::vector<uint32_t>> s_heard;
    s_heard.clear();
    const FrameProc proc = [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
        const auto* words = static_cast<const uint32_t*>(data);
        if (hdr.msgId == FRAME_MSG_IME_STATE)
            s_heard.push_back({hdr.msgId, words[0], words[1]});
        if (hdr.msgId == FRAME_MSG_IME_STATE_CHANGED)
            s_heard.push_back({hdr.msgId, words[0], words[1]});
        return FrameDefProc(hdr, data, out);
    };
    const HFrame edit = FrameCreate(0, 0, 1, proc, nullptr, nullptr);
    FrameSetRect(edit, {10, 10}, {100, 20});
    FrameSetFocus(edit);
    const HFrame watcher = FrameCreate(0, 0, 2, proc, nullptr, nullptr);
    FrameRegisterMsg(watcher, FRAME_MSG_IME_STATE_CHANGED);
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, 2, 0);
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 2);
    const auto state = [&](uint32_t source, uint32_t word, uint32_t language) {
        const uint32_t payload[3] = {source, word, language};
        EvtDeliver(m_context, EVENT_IME_STATE, sizeof(payload), payload, false, false, nullptr);
    };

    state(1, 0x20001, 2);  // from the other input-method layer: no device change
    EXPECT_EQ(0u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, 2));
    state(1, 0x20001, 3);  // the same state word again: not broadcast
    state(0, 1, 3);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{FRAME_MSG_IME_STATE, 0x20001, 2},
                                                  {FRAME_MSG_IME_STATE_CHANGED, 0, 0x20001},
                                                  {FRAME_MSG_IME_STATE, 0x20001, 3},
                                                  {FRAME_MSG_IME_STATE, 1, 3},
                                                  {FRAME_MSG_IME_STATE_CHANGED, 0x20001, 1}}),
              s_heard);
    EXPECT_EQ(1u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, 2));
    EXPECT_EQ(0u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE));
    // Already in dialog-box mode: a multisampling chosen since stays.
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 2);
    state(0, 1, 3);
    EXPECT_EQ(2u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE));
}

// A software cursor is a square of 32 screen pixels whose hot spot's pixel centre lies on the
// pointer: when the screen's pixel size in interface units changes, the square is made again.
TEST_F(FrameSystemTest, ASoftwareCursorKeepsItsScreenPixelsWhenTheScreenChanges) {
    m_recorder.caps = 0;
    ASSERT_TRUE(StartAt(800, 600));  // under 1280 pixels across: a pixel is 1 / 0.9 units
    static std::vector<Vec2> s_offsets;
    s_offsets.clear();
    static const FrameCursorModel s_fake = {
        [] { return 32.0f * FrameGetUiScale(); },
        [](HGrTexture, const Vec2& offset) { s_offsets.push_back(offset); },
        [](const Vec2&) {},
        [] {},
    };
    FrameCursorSetModel(&s_fake);
    const uint32_t size[2] = {1280, 1024};  // a pixel is 1 unit
    uint32_t stop = 0;
    const EvtHeader sizeHeader = {0, EVENT_CLIENT_SIZE, 8, &stop, nullptr};
    FrameClientSizeHandler(&sizeHeader, size);
    ASSERT_FALSE(s_offsets.empty());
    // The default art's hot spot (0, 0): (-(0 / 32 + 1 / 64), -(1 - 0 / 32 - 1 / 64)) x 32.
    EXPECT_FLOAT_EQ(-0.5f, s_offsets.back().x);
    EXPECT_FLOAT_EQ(-31.5f, s_offsets.back().y);
    FrameCursorSetModel(FrameGrCursorModel());
}

// The on-screen keyboard's events reach the registered frames as the handle with a pointer to the
// result text, and as the handle with 0 when the keyboard closed; a text that does not end inside
// its event is not handed on.
TEST_F(FrameSystemTest, OnScreenKeyboardEventsAreBroadcastAsTheHandleAndTheText) {
    ASSERT_TRUE(StartAt(1024, 768));
    static std::vector<std::u16string> s_heard;
    s_heard.clear();
    const HFrame field = FrameCreate(
        0, 0, 1,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_OSK_RESULT) {
                const auto* result = static_cast<const FrameOskResultMsg*>(data);
                s_heard.push_back(std::u16string(1, char16_t(result->handle)) + result->text);
            } else if (hdr.msgId == FRAME_MSG_OSK_CLOSED) {
                const auto* closed = static_cast<const FrameOskClosedMsg*>(data);
                s_heard.push_back({char16_t(closed->handle), char16_t(u'0' + closed->zero)});
            }
            return FrameDefProc(hdr, data, out);
        },
        nullptr, nullptr);
    FrameRegisterMsg(field, FRAME_MSG_OSK_RESULT);
    FrameRegisterMsg(field, FRAME_MSG_OSK_CLOSED);
    const auto text = [&](uint32_t handle, const std::u16string& chars) {
        std::vector<uint8_t> bytes(8 + 2 * chars.size());
        memcpy(bytes.data(), &handle, 4);
        memcpy(bytes.data() + 8, chars.data(), 2 * chars.size());
        EvtDeliver(m_context, EVENT_OSK_TEXT, uint32_t(bytes.size()), bytes.data(), false, false, nullptr);
    };
    text(u'A', std::u16string(u"typed", 6));
    text(u'B', u"cut");  // no terminator
    const uint32_t closed[2] = {u'A', 9};
    EvtDeliver(m_context, EVENT_OSK_VALUE, sizeof(closed), closed, false, false, nullptr);
    EXPECT_EQ((std::vector<std::u16string>{u"Atyped", u"A0"}), s_heard);
}

TEST_F(FrameSystemTest, ADeviceWithoutACursorGetsTheModelFromTheStart) {
    m_recorder.caps = 0;
    ASSERT_TRUE(StartAt(800, 600));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu}), DrawColoursOfOneFrame());
    EXPECT_EQ(0u, m_recorder.OfType(DDI_CMD_SET_CURSOR).size());
}

}  // namespace
