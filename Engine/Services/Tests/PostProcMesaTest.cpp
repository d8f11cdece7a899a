// The post-processing pass programs drawn by the GL ES back end on llvmpipe: the copy is exact,
// blurs and downsamples match ImageMagick applying the same kernels, composites follow their
// formulas, anti-aliasing keeps flat colour and softens an edge, occlusion darkens only beside a
// depth step. The back end cannot draw into textures yet, so the passes read pictures standing
// for their surfaces and draw into the back buffer; whole frames there take the fallback.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Services/PostProcInt.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace PostProcMesaTestLocal {

namespace {

// Side in pixels of the back buffer, of each loaded picture and of each flat colour. It divides
// evenly by 4, so the quarter and half downsamples give whole sizes: 64 / 4 = 16 and 64 / 2 = 32.
constexpr uint32_t SIZE = 64;
constexpr uint32_t EVERY_SURFACE = 508;

// Picks one 8-bit channel out of an ARGB pixel: 0 is red, 1 green, 2 blue. For 0xFF336699, channel
// 1 shifts right by 8 and gives 0x66. Alpha is out of reach, as c = -1 would be needed.
uint32_t Channel(uint32_t pixel, int c) {
    return (pixel >> (16 - 8 * c)) & 0xFF;
}

// A test loads a picture into a surface slot with Load, runs a pass through Into, which draws to
// the back buffer and reads it back, then compares the pixels with the source, a formula or
// ImageMagick's result. A test that calls a level pass or renders a frame directly must call
// Capture itself.
class PostProcMesaTest : public GlTest::GlDeviceTest {
protected:
    // The base set-up comes first, then the device with a 64 x 64 back buffer, and last the pass
    // resources, which need that device.
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        // The quad, the constants; no surfaces of the library's own.
        PostProcPassInit(0);
    }
    // Undoes SetUp in reverse. The passes shut down before the textures they were pointed at are
    // closed, and the flush comes while the device still exists. The null check covers a set-up
    // that ended without a device.
    void TearDown() override {
        PostProcShutdown();
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        if (m_device)
            GrDeviceFlush(m_device);
        GlDeviceTest::TearDown();
        Testing::GrTransformResetForTest();
    }
    // An ImageMagick picture of the back buffer's size, opaque.
    Testing::TestImage Picture(const char* args) {
        Testing::TestImage image;
        EXPECT_TRUE(Testing::MakeTestImage({"picture", args, false}, SIZE, SIZE, &image))
            << "ImageMagick's convert must be installed";
        // Capture forces alpha to 255 too, so tests can compare whole pixels with EXPECT_EQ.
        for (uint32_t& p : image.argb)
            p |= 0xFF000000;
        return image;
    }
    // ImageMagick's own processing of the same picture, as 8-bit RGBA.
    Testing::TestImage Processed(const char* args, const char* operation, uint32_t width, uint32_t height) {
        Testing::TestImage image;
        // The tool's own messages are discarded, so a failure prints the command line to run by
        // hand.
        const std::string command = "convert -size " + std::to_string(SIZE) + "x" + std::to_string(SIZE) +
                                    " " + args + " " + operation + " -depth 8 rgba:- 2>/dev/null";
        EXPECT_TRUE(Testing::ReadRgbaFromCommand(command, width, height, &image)) << command;
        return image;
    }
    // A picture standing for a surface.
    void Load(const Testing::TestImage& image, uint32_t surface) {
        // The create call takes non-const level pointers, hence the cast. One level is supplied,
        // and the flag asks for no mip levels to go with it.
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(image.argb.data()))};
        HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {image.width, image.height}, 1,
                                             GR_TEXTURE_NO_MIP_LEVELS);
        // Kept until TearDown. Loading a second picture for the same surface points the slot at
        // the new texture and leaves the earlier one open until then.
        m_textures.push_back(texture);
        PostProcPassUseTextureForTest(surface, texture, SIZE, SIZE);
    }
    Testing::TestImage Flat(uint32_t color) {
        Testing::TestImage image;
        image.width = image.height = SIZE;
        image.argb.assign(SIZE * SIZE, color);
        return image;
    }
    // The back buffer's top-left width x height pixels, ARGB, top row first.
    std::vector<uint32_t> Capture(uint32_t width = SIZE, uint32_t height = SIZE) {
        // A pass or a whole frame may have bound other targets, so the back buffer is bound again
        // before reading.
        PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
        GrDeviceFlush(m_device);
        // The fill is a marker: if the capture wrote nothing, the pixels would come out as
        // 0xFFCDCDCD rather than a believable black.
        std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
        std::vector<uint32_t> out;
        // The capture covers the whole back buffer, so rows are SIZE apart in the source but
        // packed at width in the result. MaxDiff indexes by that packed width.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                out.push_back(pixels[y * SIZE + x] | 0xFF000000);
        return out;
    }
    // Draws a pass into the top-left width x height of the back buffer.
    std::vector<uint32_t> Into(uint32_t width, uint32_t height, const std::function<void()>& pass) {
        PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
        // Starting from black keeps the previous draw's pixels from passing as this one's output.
        GrDeviceClear(m_device, 3, 0xFF000000);
        // Fractions run up from the bottom edge.
        GrDeviceSetViewport(m_device, GrRect{0, 1 - float(height) / SIZE, float(width) / SIZE, 1});
        pass();
        // The full viewport is put back so that later draws made without this helper are not
        // confined to the small rectangle.
        GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
        return Capture(width, height);
    }
    // The largest channel difference over the pixels at least `margin` from every edge.
    static uint32_t MaxDiff(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                            uint32_t width, uint32_t height, uint32_t margin) {
        uint32_t worst = 0;
        // Adding the margin to y avoids an unsigned height - margin, which would wrap for a margin
        // above the height. With height 64 and margin 2, rows 2 to 61 are compared. A margin that
        // leaves no pixels yields 0, which passes an upper-bound check.
        for (uint32_t y = margin; y + margin < height; ++y)
            for (uint32_t x = margin; x + margin < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Both channels become signed before subtracting; an unsigned difference would
                    // wrap whenever the wanted value is the larger.
                    const int d = int(Channel(got[y * width + x], c)) - int(Channel(want[y * width + x], c));
                    worst = std::max(worst, uint32_t(std::abs(d)));
                }
        return worst;
    }

    Testing::LogCapture m_log;
    std::vector<HGrTexture> m_textures;
    // Fixture members exist before SetUp runs and outlast TearDown, so these settings hold while
    // Mesa starts up and picks its driver: no window system, and software rendering by llvmpipe.
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

// The fixed seed makes each run of convert produce the same fractal. Without it, the picture
// loaded and the one ImageMagick processes separately would differ.
const char* const PLASMA = "-seed 1 plasma:fractal";

TEST_F(PostProcMesaTest, CopyIsExact) {
    const Testing::TestImage image = Picture(PLASMA);
    Load(image, POST_SURFACE_FULL0);
    EXPECT_EQ(image.argb,
              Into(SIZE, SIZE, [] { PostProcPassCopy(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER); }));
}

TEST_F(PostProcMesaTest, BlursMatchImageMagicksFiveTapKernel) {
    Load(Picture(PLASMA), POST_SURFACE_FULL0);
    const std::vector<uint32_t> h =
        Into(SIZE, SIZE, [] { PostProcPassBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, false, 1); });
    const std::vector<uint32_t> v =
        Into(SIZE, SIZE, [] { PostProcPassBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, true, 1); });
    // The weights add up to 1, so the blur keeps overall brightness. 5x1 is a horizontal kernel
    // and 1x5 a vertical one, matching the false and true passed above.
    const Testing::TestImage wantH =
        Processed(PLASMA, "-morphology Convolve '5x1:0.0625,0.25,0.375,0.25,0.0625'", SIZE, SIZE);
    const Testing::TestImage wantV =
        Processed(PLASMA, "-morphology Convolve '1x5:0.0625,0.25,0.375,0.25,0.0625'", SIZE, SIZE);
    // The kernel reaches two pixels to each side, so the outer two rows and columns depend on how
    // samples outside the picture are filled in. The margin leaves them out; the tolerance of 2
    // allows for rounding.
    EXPECT_LE(MaxDiff(h, wantH.argb, SIZE, SIZE, 2), 2u);
    EXPECT_LE(MaxDiff(v, wantV.argb, SIZE, SIZE, 2), 2u);
    // The two axes differ on this picture: each pass blurs its own.
    EXPECT_GT(MaxDiff(h, wantV.argb, SIZE, SIZE, 2), 2u);
    // At strength 0 the centre passes unchanged.
    Load(Picture(PLASMA), POST_SURFACE_FULL0);
    EXPECT_EQ(Picture(PLASMA).argb, Into(SIZE, SIZE, [] {
                  PostProcPassBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, false, 0);
              }));
}

TEST_F(PostProcMesaTest, DownsamplesMatchImageMagicksBoxFilter) {
    Load(Picture(PLASMA), POST_SURFACE_FULL0);
    // Each output pixel should be the mean of a 4 x 4 block, which is what a box filter at 25%
    // computes. No block reaches outside the picture, so the margin can be 0.
    const std::vector<uint32_t> quarter =
        Into(SIZE / 4, SIZE / 4, [] { PostProcPassQuarter(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER); });
    EXPECT_LE(MaxDiff(quarter, Processed(PLASMA, "-filter box -resize 25%", SIZE / 4, SIZE / 4).argb,
                      SIZE / 4, SIZE / 4, 0),
              2u);
    // The first level halves the whole picture: the viewport of the level pass itself.
    PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
    GrDeviceClear(m_device, 3, 0xFF000000);
    // Called without Into, whose small viewport is not wanted here. The 32 x 32 result lands in
    // the top-left corner, where Capture reads it.
    PostProcPassLevel(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, SIZE, SIZE, PASS_LEVEL_FIRST);
    EXPECT_LE(
        MaxDiff(Capture(SIZE / 2, SIZE / 2),
                Processed(PLASMA, "-filter box -resize 50%", SIZE / 2, SIZE / 2).argb, SIZE / 2, SIZE / 2, 0),
        2u);
    // A later level reads only the region: the top-left quarter of the picture, halved.
    PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
    GrDeviceClear(m_device, 3, 0xFF000000);
    PostProcPassLevel(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, SIZE / 2, SIZE / 2, PASS_LEVEL_DOWN);
    // The region is 32 x 32, so the result is 16 x 16. On ImageMagick's side, +repage drops the
    // crop's remembered canvas before the resize.
    EXPECT_LE(
        MaxDiff(Capture(SIZE / 4, SIZE / 4),
                Processed(PLASMA, "-crop 32x32+0+0 +repage -filter box -resize 50%", SIZE / 4, SIZE / 4).argb,
                SIZE / 4, SIZE / 4, 0),
        2u);
    // An upsample doubles the region with bilinear taps: a flat picture stays flat.
    Load(Flat(0xFF336699), POST_SURFACE_FULL0);
    PostProcPassBind(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH);
    // The 32 x 32 region grows to fill the whole buffer. There is no clear before it, so pixels
    // the pass failed to cover would still show the earlier draws.
    PostProcPassLevel(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, SIZE / 2, SIZE / 2, PASS_LEVEL_UP);
    EXPECT_EQ(Flat(0xFF336699).argb, Capture());
}

// The composites by formula: scene + bloom x k, then saturation from the luminance, then the tint.
uint32_t Composite(uint32_t scene, uint32_t bloom, float amount, float saturation, const float tint[4],
                   int kind) {
    float c[3];
    const float k = amount * 0.98f + 0.008f;
    for (int i = 0; i < 3; ++i) {
        const float s = float(Channel(scene, i)) / 255, b = float(Channel(bloom, i)) / 255;
        c[i] = std::min(1.0f, s + (kind == 1 ? b * (1 - s) : b) * k);
    }
    if (kind >= 2) {
        // Luminance is taken after the bloom has been added and clamped, and both later steps use
        // this same value. A saturation of 1 gives a factor of 0.988, so even that pulls colours
        // slightly towards grey.
        const float lum = c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
        const float sat = saturation * 0.98f + 0.008f;
        for (float& v : c)
            v = std::clamp(lum + (v - lum) * sat, 0.0f, 1.0f);
        // tint[3] is the weight: 0 leaves the colour alone, 1 replaces it with luminance times
        // tint. With luminance 0.5, tint 1.0, weight 0.6 and a channel at 0.4, the result is 0.4 +
        // 0.1 x 0.6 = 0.46.
        if (kind >= 3)
            for (int i = 0; i < 3; ++i)
                c[i] = c[i] + (lum * tint[i] - c[i]) * tint[3];
    }
    uint32_t out = 0xFF000000;
    for (int i = 0; i < 3; ++i)
        out |= uint32_t(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255)) << (16 - 8 * i);
    return out;
}

TEST_F(PostProcMesaTest, CompositesFollowTheirFormulas) {
    const Testing::TestImage scene = Picture(PLASMA);
    const Testing::TestImage bloom = Picture("-seed 2 plasma:fractal");
    Load(scene, POST_SURFACE_FULL0);
    Load(bloom, POST_SURFACE_FULL1);
    // kind selects the program under test, formula the branch of Composite that predicts it. They
    // are separate because two programs share formula 3.
    struct Case {
        uint32_t kind;
        int formula;
        float amount, saturation;
        float tint[4];
    };
    const Case cases[] = {
        {PASS_COMPOSITE_BLOOM, 0, 0.6f, 1, {1, 1, 1, 0}},
        {PASS_COMPOSITE_SMOOTH, 1, 0.9f, 1, {1, 1, 1, 0}},
        {PASS_COMPOSITE_SATURATION, 2, 0.3f, 0.25f, {1, 1, 1, 0}},
        {PASS_COMPOSITE_TINT, 3, 0.3f, 0.7f, {1.0f, 0.5f, 0.2f, 0.6f}},
        // The grid without amplitude draws the tint composite.
        {PASS_COMPOSITE_GRID, 3, 0.3f, 0.7f, {1.0f, 0.5f, 0.2f, 0.6f}},
    };
    for (const Case& c : cases) {
        // The first number of the last group is the grid's amplitude, zero for each case here.
        PostProcComposite params = {
            c.amount, c.saturation, {c.tint[0], c.tint[1], c.tint[2], c.tint[3]}, {0, 2, 0, 0}};
        const std::vector<uint32_t> got = Into(SIZE, SIZE, [&] {
            PostProcPassComposite(c.kind, POST_SURFACE_FULL0, POST_SURFACE_FULL1, POST_SURFACE_BACK_BUFFER,
                                  params);
        });
        std::vector<uint32_t> want(SIZE * SIZE);
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = Composite(scene.argb[i], bloom.argb[i], c.amount, c.saturation, c.tint, c.formula);
        EXPECT_LE(MaxDiff(got, want, SIZE, SIZE, 0), 2u) << "composite " << c.kind;
    }
    // With amplitude the grid bends the picture.
    PostProcComposite bent = {0.3f, 0.7f, {1.0f, 0.5f, 0.2f, 0.6f}, {0.05f, 2 * 3.1415927f, 0.5f, 0}};
    const std::vector<uint32_t> wave = Into(SIZE, SIZE, [&] {
        PostProcPassComposite(PASS_COMPOSITE_GRID, POST_SURFACE_FULL0, POST_SURFACE_FULL1,
                              POST_SURFACE_BACK_BUFFER, bent);
    });
    std::vector<uint32_t> straight(SIZE * SIZE);
    for (size_t i = 0; i < straight.size(); ++i)
        straight[i] = Composite(scene.argb[i], bloom.argb[i], 0.3f, 0.7f, bent.tint, 3);
    // The limit is well above the 2 allowed for rounding, so only a real displacement of the
    // picture passes.
    EXPECT_GT(MaxDiff(wave, straight, SIZE, SIZE, 0), 8u);
}

TEST_F(PostProcMesaTest, TransferScalesAndMotionBlurWithoutAmountCopies) {
    const Testing::TestImage image = Picture(PLASMA);
    Load(image, POST_SURFACE_FULL0);
    EXPECT_EQ(image.argb, Into(SIZE, SIZE, [] {
                  PostProcPassTransfer(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, 1);
              }));
    // The expected result at 0.5 is an even blend with white: 0 becomes 128, 100 becomes 178 and
    // 255 stays 255. Many values fall exactly on a half, so the comparison allows 1 for rounding
    // either way.
    std::vector<uint32_t> half(SIZE * SIZE);
    for (size_t i = 0; i < half.size(); ++i) {
        half[i] = 0xFF000000;
        for (int c = 0; c < 3; ++c)
            half[i] |= uint32_t(std::lround(127.5f + 0.5f * float(Channel(image.argb[i], c))))
                       << (16 - 8 * c);
    }
    EXPECT_LE(MaxDiff(Into(SIZE, SIZE,
                           [] { PostProcPassTransfer(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, 0.5f); }),
                      half, SIZE, SIZE, 0),
              1u);
    // The second value is not zero, which shows that a zero amount alone is enough to give an
    // exact copy.
    const float none[2] = {0, 3};
    EXPECT_EQ(image.argb, Into(SIZE, SIZE, [&] {
                  PostProcPassMotionBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, none);
              }));
    const float smear[2] = {1, 1.5f};
    EXPECT_GT(
        MaxDiff(Into(SIZE, SIZE,
                     [&] { PostProcPassMotionBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, smear); }),
                image.argb, SIZE, SIZE, 0),
        4u);
    // Samples of a flat picture are all equal, so averaging them along any smear must return the
    // same colour, edges included.
    Load(Flat(0xFF40A020), POST_SURFACE_FULL0);
    EXPECT_EQ(Flat(0xFF40A020).argb, Into(SIZE, SIZE, [&] {
                  PostProcPassMotionBlur(POST_SURFACE_FULL0, POST_SURFACE_BACK_BUFFER, smear);
              }));
}

TEST_F(PostProcMesaTest, AntiAliasingKeepsFlatColourAndSoftensAnEdge) {
    Load(Flat(0xFF7F3F1F), POST_SURFACE_FULL1);
    EXPECT_EQ(Flat(0xFF7F3F1F).argb,
              Into(SIZE, SIZE, [] { PostProcPassAntiAlias(POST_SURFACE_FULL1, POST_SURFACE_BACK_BUFFER); }));
    // Columns 0 to 31 are black and 32 to 63 white, a hard vertical edge between two pixels.
    Testing::TestImage edge = Flat(0xFF000000);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = SIZE / 2; x < SIZE; ++x)
            edge.argb[y * SIZE + x] = 0xFFFFFFFF;
    Load(edge, POST_SURFACE_FULL1);
    const std::vector<uint32_t> got =
        Into(SIZE, SIZE, [] { PostProcPassAntiAlias(POST_SURFACE_FULL1, POST_SURFACE_BACK_BUFFER); });
    // Index of the first pixel of row 32, halfway down and far from the top and bottom borders.
    // Columns 31 and 32 touch the edge; columns 4 and 59 lie well away from it.
    const uint32_t row = SIZE / 2 * SIZE;
    // Either side of the edge moves towards the other; away from it nothing changes.
    EXPECT_GT(Channel(got[row + SIZE / 2 - 1], 0), 0u);
    EXPECT_LT(Channel(got[row + SIZE / 2], 0), 255u);
    EXPECT_EQ(0xFF000000u, got[row + 4]);
    EXPECT_EQ(0xFFFFFFFFu, got[row + SIZE - 5]);
}

TEST_F(PostProcMesaTest, OcclusionDarkensOnlyBesideADepthStep) {
    // Depth in the red channel: far on the left, near on the right.
    Testing::TestImage depth = Flat(0xFFCC0000);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = SIZE / 2; x < SIZE; ++x)
            depth.argb[y * SIZE + x] = 0xFF330000;
    Load(depth, POST_SURFACE_FULL1);
    const std::vector<uint32_t> got =
        Into(SIZE, SIZE, [] { PostProcPassOcclusion(POST_SURFACE_FULL1, POST_SURFACE_BACK_BUFFER); });
    uint32_t darkFar = 0, darkNear = 0;
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            // Unoccluded pixels are white, so a green value under 250 counts as dark while a few
            // steps of rounding do not. The bool adds 0 or 1 to the counter of the half that x
            // falls in.
            const bool dark = Channel(got[y * SIZE + x], 1) < 250;
            (x < SIZE / 2 ? darkFar : darkNear) += dark;
        }
    // The near surface shades the far one behind it, so dark pixels must appear on the left and
    // none on the right.
    EXPECT_GT(darkFar, 0u);
    EXPECT_EQ(0u, darkNear);
    // With no depth step the whole output must be pure white, border pixels included.
    Load(Flat(0xFF800000), POST_SURFACE_FULL1);
    EXPECT_EQ(Flat(0xFFFFFFFF).argb,
              Into(SIZE, SIZE, [] { PostProcPassOcclusion(POST_SURFACE_FULL1, POST_SURFACE_BACK_BUFFER); }));
}

TEST_F(PostProcMesaTest, WholeFramesRunThroughTextureTargets) {
    // SetUp has already started the passes with no surfaces, so that state is shut down before the
    // full initialisation. TearDown's shutdown then pairs with this PostProcInit.
    PostProcShutdown();
    PostProcInit(0x1D);
    EXPECT_NE(0u, PostProcGetFeatureMask());
    PostProcSetDefault(1, 0);
    PostProcFadeIn(0);
    PostProcUpdate(0);
    // With no models in the list, the frame is the clear colour plus whatever post-processing
    // adds, so the expected picture is flat.
    TArray<HGrModel> list;
    PostProcRender(&list, nullptr, 1, 0xFF202020);
    // The log has been captured since the fixture was built, so this covers initialisation as well
    // as the first frame.
    EXPECT_FALSE(m_log.Contains("cannot be used; falling back"));
    const std::vector<uint32_t> bright = Capture();
    // Switching the default to 0 and updating must take the effect away completely: the next frame
    // is exactly the clear colour, which also shows that nothing of the bright frame lingers.
    PostProcSetDefault(0, 0);
    PostProcUpdate(0);
    PostProcRender(&list, nullptr, 1, 0xFF202020);
    EXPECT_EQ(Flat(0xFF202020).argb, Capture());
    // The quad brightens every pixel alike.
    EXPECT_GT(Channel(bright[0], 0), 0x20u);
    EXPECT_EQ(std::vector<uint32_t>(SIZE * SIZE, bright[0]), bright);
}

}  // namespace

}  // namespace PostProcMesaTestLocal
