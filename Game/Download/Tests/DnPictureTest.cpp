// Pictures decoded from PNG and JPEG bytes that ImageMagick writes, beside ImageMagick's own
// decoding of the same files.
#include "Game/Download/DnDialog.h"
#include "Game/Download/Tests/DnTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using PaintDialog = DnTestDialog;

// Paints the picture over a grey buffer of its own size; pixels as 0xFFRRGGBB.
std::vector<uint32_t> PaintAtOwnSize(const std::vector<uint8_t>& file, uint32_t w, uint32_t h, uint8_t grey) {
    PaintDialog dlg(w, h);
    DnControl* picture = DnPicture(0, {0, 0, int32_t(w), int32_t(h)}, file.data(), uint32_t(file.size()));
    EXPECT_TRUE(picture);
    // EXPECT_TRUE does not stop the test, so a failed decode returns no pixels here and the
    // caller's size check then ends it.
    if (!picture)
        return {};
    dlg.m_controls.Add(picture);
    std::vector<uint8_t> bits(size_t(w) * h * 3, grey);
    dlg.OnPaint(bits.data(), {w, h});
    std::vector<uint32_t> argb(size_t(w) * h);
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] =
            0xFF000000u | uint32_t(bits[3 * i + 2]) << 16 | uint32_t(bits[3 * i + 1]) << 8 | bits[3 * i];
    return argb;
}

TEST(DnPicturePeer, PngAndJpegMatchImageMagick) {
    Testing::TempDir dir;
    const uint32_t w = 64, h = 48;
    const uint8_t grey = 0x50;
    struct Case {
        const char* name;
        size_t picture;
        const char* options;
        const char* target;
        bool exact;
    };
    // PNG is lossless and must match to the last bit. The JPEG is held to likeness only, because
    // decoders may round its transform differently.
    const Case cases[] = {
        {"opaque png", 0, "", "png:", true},
        {"png with alpha", 6, "", "png:", true},
        {"4:4:4 jpeg", 1, "-sampling-factor 1x1 -quality 95", "jpg:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Testing::TestImageSpec& drawn = Testing::StandardTestImageSpecs()[c.picture];
        const std::string file = dir.File(std::string("picture.") + (c.exact ? "png" : "jpg"));
        ASSERT_TRUE(Testing::WriteTestImageFile(drawn, w, h, c.options, std::string(c.target) + file));
        Testing::TestImage theirs;
        ASSERT_TRUE(Testing::ReadImageFile(file, &theirs));
        ASSERT_EQ(w, theirs.width);
        // Their pixels blended over the same grey the way the picture is painted.
        Testing::TestImage expected = theirs;
        for (uint32_t& p : expected.argb) {
            // Each channel is (c x a + grey x (255 - a)) / 255, cut off and not rounded: 200 at
            // alpha 128 over 80 gives 35760 / 255 = 140. At alpha 255 the colour passes unchanged.
            const uint32_t a = p >> 24;
            uint32_t out = 0xFF000000u;
            for (uint32_t shift = 0; shift < 24; shift += 8)
                out |= ((((p >> shift) & 0xFF) * a + grey * (255 - a)) / 255) << shift;
            p = out;
        }
        // Copied to take over the dimensions; only the pixels are replaced.
        Testing::TestImage mine = theirs;
        mine.argb = PaintAtOwnSize(Testing::ReadFileBytes(file), w, h, grey);
        ASSERT_EQ(expected.argb.size(), mine.argb.size());
        if (c.exact)
            EXPECT_EQ(expected.argb, mine.argb);
        else
            EXPECT_GE(Testing::CompareImages(expected, mine, false).ColorPsnr(), 40.0);
    }
}

TEST(DnPicture, CoversTheControlAndBarFillsByPercent) {
    Testing::TempDir dir;
    // A 2 x 1 picture: red and blue.
    const std::string file = dir.File("two.png");
    // +append sets the two pixels side by side, red on the left. The test needs ImageMagick's
    // convert command and stops here when that fails.
    ASSERT_EQ(
        0, std::system(("convert -size 1x1 xc:red xc:blue +append png:'" + file + "' 2>/dev/null").c_str()));
    const std::vector<uint8_t> bytes = Testing::ReadFileBytes(file);
    // Covering a 4 x 4 control scales by 4 (the larger ratio) and centres: the middle columns
    // mix red into blue, the outer ones fade to the background where a neighbour lies outside.
    {
        // The ratios are 4 / 2 = 2 across and 4 / 1 = 4 down; the larger gives an 8 x 4 picture
        // whose left edge lies at (4 - 8) / 2 = -2.
        PaintDialog dlg(4, 4);
        dlg.m_controls.Add(DnPicture(0, {0, 0, 4, 4}, bytes.data(), uint32_t(bytes.size())));
        std::vector<uint8_t> bits(4 * 4 * 3, 0);
        dlg.OnPaint(bits.data(), {4, 4});
        // Column 2 samples u = (2 - (-2)) / 4 = 1: blue exactly.
        EXPECT_EQ(0xFF, bits[(4 * 0 + 2) * 3 + 0]);
        EXPECT_EQ(0x00, bits[(4 * 0 + 2) * 3 + 2]);
        // Column 0 samples u = 0.5: half red, half blue.
        EXPECT_EQ(127, bits[0]);
        EXPECT_EQ(127, bits[2]);
    }
    // The bar: (pixel width x value + 50) / 100 columns of picture, the rest blended with the
    // remainder colour, truncated.
    struct Case {
        uint32_t value;
        uint32_t filled;
    };
    // At 10 pixels wide, 44 gives (440 + 50) / 100 = 4 and 45 gives 500 / 100 = 5, the two sides
    // of a rounding step. 250 counts as 100.
    for (const Case& c : {Case{0, 0}, Case{50, 5}, Case{44, 4}, Case{45, 5}, Case{100, 10}, Case{250, 10}}) {
        PaintDialog dlg(10, 2);
        DnControl* bar = DnPictureBar(9, {0, 0, 10, 2}, 0x80FFFFFF, bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(bar);
        dlg.m_controls.Add(bar);
        DnDialogSetValue(&dlg, 9, c.value);
        std::vector<uint8_t> bits(10 * 2 * 3, 0);
        dlg.OnPaint(bits.data(), {10, 2});
        for (uint32_t x = 0; x < 10; ++x) {
            // The picture holds no green, so green shows the remainder colour: white at alpha 128
            // over black gives 128. Filled columns are checked by red and blue together, which
            // come to 127 + 127 where the two mix evenly.
            const uint8_t* px = &bits[x * 3];
            if (x < c.filled)
                EXPECT_GE(int(px[0]) + int(px[2]), 254)
                    << "value " << c.value << " x " << x;  // truncated mix
            else
                EXPECT_EQ(128, px[1]) << "value " << c.value << " x " << x;  // 255 x 128 / 255
        }
    }
}

TEST(DnPicture, FastPaintEqualsThePlainMix) {
    Testing::TempDir dir;
    const std::string file = dir.File("plasma.png");
    ASSERT_TRUE(Testing::WriteTestImageFile(Testing::StandardTestImageSpecs()[7], 37, 23, "", "png:" + file));
    const std::vector<uint8_t> bytes = Testing::ReadFileBytes(file);
    // Covering scales up, down and unevenly, so the edges fall between texels.
    struct Case {
        uint32_t w, h;
    };
    // The larger of the two ratios rules: 100 x 40 scales the 37 x 23 picture by 100 / 37 = 2.70,
    // 40 x 100 by 100 / 23 = 4.35, and 13 x 7 shrinks it to 0.35.
    for (const Case& c : {Case{100, 40}, Case{40, 100}, Case{37, 23}, Case{13, 7}, Case{128, 80}}) {
        std::vector<uint8_t> result[2];
        for (uint32_t plain = 0; plain < 2; ++plain) {
            // Index 1 of result holds the plain mix and index 0 the fast one. The switch belongs
            // to no dialog and outlasts each pass, so both passes set it.
            DnPictureSetPlainPaint(plain != 0);
            PaintDialog dlg(c.w, c.h);
            dlg.m_controls.Add(
                DnPicture(0, {0, 0, int32_t(c.w), int32_t(c.h)}, bytes.data(), uint32_t(bytes.size())));
            result[plain].assign(size_t(c.w) * c.h * 3, 0x33);
            dlg.OnPaint(result[plain].data(), {c.w, c.h});
        }
        // Back to the fast paint for whatever test runs next.
        DnPictureSetPlainPaint(false);
        EXPECT_EQ(result[1], result[0]) << c.w << "x" << c.h;
    }
}

// A repaint after a bar moved, over another background, at another size or with other pictures
// gives what a dialog painting everything afresh gives.
TEST(DnPicture, RepaintsEqualAFreshPaint) {
    Testing::TempDir dir;
    const std::string file = dir.File("plasma.png");
    ASSERT_TRUE(Testing::WriteTestImageFile(Testing::StandardTestImageSpecs()[6], 37, 23, "", "png:" + file));
    const std::vector<uint8_t> bytes = Testing::ReadFileBytes(file);
    const std::string other = dir.File("other.png");
    ASSERT_TRUE(
        Testing::WriteTestImageFile(Testing::StandardTestImageSpecs()[7], 19, 31, "", "png:" + other));
    const std::vector<uint8_t> otherBytes = Testing::ReadFileBytes(other);
    const uint32_t w = 80, h = 50;
    // The bar is partly transparent and lies over both pictures, so repainting it right needs the
    // picture pixels beneath it, not those of the last paint, in which the old bar is already
    // mixed.
    auto fill = [&](DnDialog* dlg, const std::vector<uint8_t>& picture, uint32_t bar) {
        DnDialogAdd(dlg,
                    {DnPicture(0, {0, 0, int32_t(w), int32_t(h)}, picture.data(), uint32_t(picture.size())),
                     DnPicture(1, {10, 5, 40, 30}, bytes.data(), uint32_t(bytes.size())),
                     DnBar(2, {5, 40, 75, 45}, 0xC0FFFF00)});
        DnDialogSetValue(dlg, 2, bar);
    };
    // Each paint gets a new buffer filled with the background, so nothing can carry over in the
    // buffer itself, only in the dialog.
    auto paint = [](DnDialog* dlg, uint32_t pw, uint32_t ph, uint8_t grey) {
        std::vector<uint8_t> bits(size_t(pw) * ph * 3, grey);
        dlg->OnPaint(bits.data(), {pw, ph});
        return bits;
    };
    auto fresh = [&](const std::vector<uint8_t>& picture, uint32_t bar, uint32_t pw, uint32_t ph,
                     uint8_t grey) {
        DnTestDialog dlg(w, h);
        fill(&dlg, picture, bar);
        return paint(&dlg, pw, ph, grey);
    };
    DnTestDialog kept(w, h);
    fill(&kept, bytes, 10);
    EXPECT_EQ(fresh(bytes, 10, w, h, 0x40), paint(&kept, w, h, 0x40));
    // From here on each step changes one thing: the bar value, the background, the pixel size and
    // last the pictures. An outdated result held by the dialog would differ from the fresh paint.
    DnDialogSetValue(&kept, 2, 60);
    EXPECT_EQ(fresh(bytes, 60, w, h, 0x40), paint(&kept, w, h, 0x40));
    EXPECT_EQ(fresh(bytes, 60, w, h, 0x90), paint(&kept, w, h, 0x90));
    EXPECT_EQ(fresh(bytes, 60, 2 * w, 2 * h, 0x90), paint(&kept, 2 * w, 2 * h, 0x90));
    // Cleared first, as fill adds the same ids 0, 1 and 2 again.
    DnDialogClear(&kept);
    fill(&kept, otherBytes, 60);
    EXPECT_EQ(fresh(otherBytes, 60, 2 * w, 2 * h, 0x90), paint(&kept, 2 * w, 2 * h, 0x90));
}

TEST(DnPicture, UndecodableBytesGiveNoControlAndALogLine) {
    Testing::LogCapture log;
    // The first four bytes match the PNG signature and the rest does not. The second call below
    // passes a length of 0.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_EQ(nullptr, DnPicture(0, {0, 0, 4, 4}, junk, sizeof(junk)));
    EXPECT_EQ(nullptr, DnPictureBar(0, {0, 0, 4, 4}, 0, junk, 0));
    EXPECT_TRUE(log.Contains("cannot decode picture"));
}

}  // namespace
