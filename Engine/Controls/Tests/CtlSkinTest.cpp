/*
 * Checks what a class placed above a control can change: it can take over the drawing of the
 * elements the control asks for, and it can supply the metrics that place a button's image. In
 * both tests a spy plays the skin, answers the message itself and returns true so that it goes no
 * further. The spy is attached after the control is made, so the content is invalidated and ticked
 * again before the layers are read. At the end the image is measured and drawn without a skin.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

#include <functional>
#include <memory>

namespace {

using CtlTesting::CtlTest;
using CtlSkinTest = CtlTest;

// A skin class above each control draws every element the control asks for, so none of the
// control's own quads reach the layers.
TEST_F(CtlSkinTest, ASkinAboveAControlTakesOverEveryElement) {
    using Adds = std::vector<std::pair<uint32_t, uint32_t>>;  // kind, layer
    struct {
        const char* control;
        std::function<HFrame(CtlSkinTest*)> make;
        Adds adds;
    } const cases[] = {
        {"check box",
         [](CtlSkinTest* t) {
             return t->Control(CtlBtnProc, CTL_BTN_STYLE_CHECKBOX, {0, 0, 100, 30});
         },
         {{1, 4}}},
        {"scroll bar",
         [](CtlSkinTest* t) {
             const HFrame bar = t->Control(CtlScrollProc, 0, {0, 0, 12, 200});
             CtlScrollRange range = {0, 99};
             t->Send(bar, 95, &range);
             t->SendValue(bar, 93, 10);
             return bar;
         },
         {{4, 5}, {3, 4}, {2, 4}, {1, 4}}},
        {"slider",
         [](CtlSkinTest* t) {
             CtlSliderRange range = {0, 10};
             return t->Control(CtlSliderProc, 0, {0, 0, 108, 16}, &range);
         },
         {{2, 5}, {1, 4}}},
        {"progress bar",
         [](CtlSkinTest* t) {
             const HFrame bar = t->Control(CtlProgressProc, 0, {0, 0, 200, 30});
             t->SendValue(bar, 88, 50);
             return bar;
         },
         {{1, 4}}},
    };
    for (const auto& c : cases) {
        const HFrame control = c.make(this);
        FrameSubclass(control, Testing::CFrameSpy::Proc(2), 0);
        auto adds = std::make_shared<Adds>();
        spy.On(control, FRAME_MSG_ADD, [adds](const FrameMsgHdr&, void* data, void*, uint32_t* result) {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // Kind 0 is the background, which is passed on to the control. The other kinds are
            // recorded and answered here, so the control does not add its own quads for them.
            if (!add->kind)
                return false;
            adds->push_back({add->kind, add->layer});
            *result = 0;
            return true;
        });
        FrameInvalidateContent(control);
        Tick();
        // The order counts as well: the scroll bar asks for its thumb, kind 4, before the track
        // and the arrows, and puts it on layer 5 while they go on layer 4.
        EXPECT_EQ(c.adds, *adds) << c.control;
        EXPECT_TRUE(Layer(control, 4).empty()) << c.control;
        EXPECT_TRUE(Layer(control, 5).empty()) << c.control;
        FrameDestroy(control);
    }
}

// A button's image from an image list, placed by the fit mode of the skin's metrics.
TEST_F(CtlSkinTest, ButtonImagesFollowTheFitModes) {
    const HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB_8888, 7, 0, {16, 8}, 1);
    const uint32_t index = FrameImageListAllocIndex(list);
    std::vector<uint8_t> pixels(16 * 8 * 4, 0xff);
    uint8_t* levels[1] = {pixels.data()};
    const HGrTexture source = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {16, 8}, 1, 0);
    FrameImageListSetImage(list, index, source, {0, 0}, 0, 0);
    // The list goes on serving the image after the source texture is closed.
    GrTextureClose(source);
    struct {
        uint32_t fitMode;
        float margins[4];
        GrRect rect;
    } const cases[] = {
        // In the 92 x 22 client of the 100 x 30 button, at whose corner the image's layer stands.
        {0, {0, 0, 0, 0}, {0, 7, 16, 15}},    // at x0, centred across
        {1, {1, 2, 3, 4}, {1, 2, 89, 18}},    // stretched inside the margins
        {2, {0, 0, 0, 0}, {0, -12, 92, 34}},  // cover: enlarged by the larger scale
        {3, {0, 0, 0, 0}, {38, 7, 54, 15}},   // contain: never enlarged
    };
    // Worked for the 16 x 8 image: mode 0 centres it from (22 - 8) / 2 = 7. Mode 1 takes the
    // margins as x0, y0, x1, y1, so it ends at 92 - 3 = 89 and 22 - 4 = 18. Mode 2 scales by 92 /
    // 16 = 5.75 to 92 x 46, from (22 - 46) / 2 = -12. Mode 3 could scale by 22 / 8 = 2.75 but
    // stays at 1, from (92 - 16) / 2 = 38.
    for (const auto& c : cases) {
        const HFrame button = Control(CtlBtnProc, 0, {0, 0, 100, 30});
        CtlBtnSetImage(button, list, index);
        FrameSubclass(button, Testing::CFrameSpy::Proc(2), 0);
        const auto fit = c.fitMode;
        const float m0 = c.margins[0], m1 = c.margins[1], m2 = c.margins[2], m3 = c.margins[3];
        spy.On(button, 96, [=](const FrameMsgHdr&, void*, void* out, uint32_t* result) {
            auto* metrics = static_cast<CtlBtnMetrics*>(out);
            metrics->fitMode = fit;
            metrics->margins[0] = m0;
            metrics->margins[1] = m1;
            metrics->margins[2] = m2;
            metrics->margins[3] = m3;
            *result = 0;
            return true;
        });
        FrameInvalidateContent(button);
        Tick();
        const std::vector<CtlTesting::Drawn> image = Layer(button, 4);
        ASSERT_EQ(1u, image.size()) << "fit mode " << c.fitMode;
        EXPECT_EQ(c.rect, image[0].rect) << "fit mode " << c.fitMode;
        FrameDestroy(button);
    }
    const HFrame button = Control(CtlBtnProc, 0, {0, 0, 100, 30});
    CtlBtnSetImage(button, list, index);
    // The button adds 4 on each side, the same 8 that leave a 92 x 22 client in the 100 x 30
    // button.
    EXPECT_EQ((Vec2{16 + 8, 8 + 8}), Measure(button)) << "an image without a label measures the image";
    const HFrame shown = Control(CtlImageListProc, 0, {0, 0, 40, 20});
    CtlImageListImage image = {list, index};
    // This control stretches the image over its whole 40 x 20, but measures as the image's own 16
    // x 8.
    Send(shown, 89, &image);
    Tick();
    ASSERT_EQ(1u, Layer(shown, 5).size());
    EXPECT_EQ((GrRect{0, 0, 40, 20}), Layer(shown, 5)[0].rect);
    EXPECT_EQ((Vec2{16, 8}), Measure(shown));
    FrameImageListClose(list);
}

}  // namespace
