// Text and tooltips drawn by the frame system through the graphics core's fonts onto a GL ES
// device on llvmpipe, read back pixel by pixel.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Gr/Fnt/Fnt.h"
#include "Testing/Testing.h"
#include "tools/FontGlyphs.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using FrameMesaTesting::FrameMesaTest;

// At 1024 x 768 a frame unit is a pixel, and the font's 40-texel cells are drawn 40 units high,
// so every glyph texel is one pixel. Each glyph is a solid block of full coverage: 8 texels wide
// ('i' 3), rows 5 to 34 of the cell; it advances its width plus a spacing of 2.
class FrameMesaTextTest : public FrameMesaTest {
protected:
    void SetUp() override {
        FrameMesaTest::SetUp();
        std::vector<uint8_t> records;
        const std::vector<uint8_t> block(8 * 30, 15);
        for (uint32_t code = 0x21; code < 0x7F; ++code)
            ASSERT_TRUE(FntEncodeGlyph(block.data(), code == 'i' ? 3 : 8, 30, 5, &records));
        const std::string path = m_dir.File("block.fnt");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size()));
        m_fontFile.assign(path.begin(), path.end());
    }
    void TearDown() override {
        FrameMesaTest::TearDown();
        FrameFontsReset();
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(FrameMesaTest::Start(1024, 768));
        const char16_t* names[1] = {m_fontFile.c_str()};
        const FrameCharRange ranges[1] = {{0x21, 0x7F}};
        FrameFontLoad(0, 0, 0, 0, 16, 40, 1, names, ranges, 0);
        float height = 0;
        uint32_t font = 0;
        FrameFontGet(0, &font, &height, nullptr, nullptr);
        FrameFontClose(font);
        ASSERT_FLOAT_EQ(40, height);
    }
    // The glyph box of a block glyph at x on a line whose cell's top edge is at top.
    static Rect Glyph(float x, float top, float width = 8) { return {x, top - 35, x + width, top - 5}; }

    Testing::TempDir m_dir;
    std::u16string m_fontFile;
};

struct TextFrame {
    const char16_t* text;
    uint32_t options;
    GrColor colour;
};
std::map<HFrame, TextFrame> s_texts;

uint32_t TextFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        const TextFrame& t = s_texts[hdr.frameId];
        if (params->layers & (1u << FRAME_LAYER_TEXT))
            FrameSetText(hdr.frameId, t.text, -1, {0, 0, params->width, params->height}, t.options,
                         FRAME_TEXT_STYLE_DEFAULT, 0, t.colour, nullptr, nullptr, FRAME_LAYER_TEXT);
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(FrameMesaTextTest, GlyphTexelsLandOnThePixelsTheLayoutGivesThem) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    // Colours of four bits a channel, which the font pages keep exactly.
    const GrColor yellow = 0xFFFFCC00u, cyan = 0xFF00CCFFu;
    const HFrame left = FrameCreate(0, 0, 1, TextFrameProc, nullptr, nullptr);
    s_texts[left] = {u"AB\niA", 0, yellow};
    FrameSetRect(left, {100, 100}, {300, 100});
    const HFrame right = FrameCreate(0, 0, 1, TextFrameProc, nullptr, nullptr);
    s_texts[right] = {u"AB", FRAME_TEXT_RIGHT, cyan};
    FrameSetRect(right, {500, 100}, {300, 100});
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(2u, FrameContentModelCount(left, FRAME_LAYER_TEXT)) << "one model a line";
    // Lines hang from the top edge, 40 + 2 apart. Right-aligned, the line's width of 20 (two
    // advances, the spacing after B included) ends at the right edge.
    ExpectPicture({{Glyph(100, 200), yellow},
                   {Glyph(110, 200), yellow},
                   {Glyph(100, 158, 3), yellow},
                   {Glyph(105, 158), yellow},
                   {Glyph(780, 200), cyan},
                   {Glyph(790, 200), cyan}},
                  0xFF000000u);
}

// While the interface dump runs, each text tells how it fits its frame, measured with the font it
// is drawn in: a text laid whole covers the box its glyphs take; one cut short at a single line's
// end, or wrapped onto more lines than its frame holds, is written as not whole, with the width
// its longest line would take unbroken.
TEST_F(FrameMesaTextTest, TheDumpTellsATextLaidWholeFromOneCutShort) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Testing::TempDir dumpDir;
    FrameDumpStart(Testing::Wide(dumpDir.File("ui.txt")).c_str(), nullptr);
    struct Case {
        const char16_t* text;
        uint32_t options;
        Vec2 size;
        const char* fit;  // whole, x, y, w, h, needed, the frame's top-left at 100, 468
    };
    // A block glyph advances 10 ('i' 5); lines 40 high hang from the top edge, 42 apart.
    const Case cases[] = {
        {u"AB", 0, {300, 100}, "1\t100\t468\t20\t40\t20"},
        {u"ABCDEFGHIJ", FRAME_TEXT_SINGLE_LINE, {50, 40}, "0\t100\t468\t50\t40\t100"},
        {u"AB\nCD\nEF", 0, {60, 40}, "0\t100\t468\t20\t40\t20"},
        {u"AB\nCD\nEF", 0, {60, 130}, "1\t100\t468\t20\t124\t20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fit));
        const HFrame frame = FrameCreate(0, 0, 1, TextFrameProc, nullptr, nullptr);
        s_texts[frame] = {c.text, c.options, 0xFFFFFFFFu};
        FrameSetRect(frame, {100, 300 - c.size.y}, c.size);
        DrawFrame();
        TArray<char> dump;
        FrameDumpFormat(&dump);
        const std::string lines(dump.Ptr(), dump.Count());
        const std::string line = "fit\t" + std::to_string(frame) + "\t";
        const size_t at = lines.find(line);
        ASSERT_NE(std::string::npos, at) << lines;
        EXPECT_EQ(line + c.fit, lines.substr(at, lines.find('\n', at) - at));
        FrameDestroy(frame);
        DrawFrame();
    }
    FrameDumpStop();
}

// The built-in font is DejaVu Sans through FreeType at 17 pixels in a 21-texel cell. Shown at
// its own height, each glyph's first column is the frame's left edge and its rows hang from the
// top edge: pixels without coverage stay black, those of full coverage are white.
TEST_F(FrameMesaTextTest, TheBuiltInFontsGlyphsShowFreeTypesCoverageAtTheirPlace) {
    ASSERT_NO_FATAL_FAILURE(FrameMesaTest::Start(1024, 768));
    FrameFontLoad(0, 0, 0, 0, 18, 21, 0, nullptr, nullptr, 0);
    Background(0xFF000000u);
    FontGlyphs::Renderer freeType;
    ASSERT_TRUE(freeType.Open(FontGlyphs::DefaultFontPath(), FontGlyphs::DEFAULT_PIXEL_SIZE,
                              FontGlyphs::DEFAULT_CELL_HEIGHT));
    static const char16_t* const TEXTS[] = {u"H", u"g", u"@"};
    std::vector<HFrame> frames;
    for (uint32_t i = 0; i < std::size(TEXTS); ++i) {
        frames.push_back(FrameCreate(0, 0, 1, TextFrameProc, nullptr, nullptr));
        s_texts[frames.back()] = {TEXTS[i], 0, 0xFFFFFFFFu};
        FrameSetRect(frames.back(), {100.0f + 100 * float(i), 500}, {60, 40});
    }
    DrawFrame();
    DrawFrame();
    uint32_t full = 0;
    for (uint32_t i = 0; i < std::size(TEXTS); ++i) {
        SCOPED_TRACE(char(TEXTS[i][0]));
        FontGlyphs::Glyph glyph;
        ASSERT_TRUE(freeType.Render(TEXTS[i][0], &glyph));
        // Pixel rows from the top of the screen: the frame's top edge is at 540 units.
        const uint32_t left = 100 + 100 * i, top = 768 - 540;
        for (uint32_t y = 0; y < 40; ++y) {
            for (uint32_t x = 0; x < 60; ++x) {
                const bool inGlyph = x < glyph.width && y >= glyph.top && y < glyph.top + glyph.height;
                const uint8_t level =
                    inGlyph ? FNT_LEVELS[FntQuantize(glyph.coverage[(y - glyph.top) * glyph.width + x])] : 0;
                const uint32_t pixel = At(left + x, top + y);
                if (!level) {
                    EXPECT_EQ(0xFF000000u, pixel) << "no coverage at " << x << ", " << y;
                } else if (level == 255 && ++full) {
                    EXPECT_EQ(0xFFFFFFFFu, pixel) << "full coverage at " << x << ", " << y;
                }
            }
        }
    }
    EXPECT_GT(full, 30u);
}

// The tooltip of the frame under the mouse: a popup on the owner's upper-right corner that draws
// its own background and text.
TEST_F(FrameMesaTextTest, TheTooltipOfTheFrameUnderTheMouseShowsItsTextOnTheOwnersCorner) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Background(0xFF000000u);
    const GrColor ownerColour = 0xFF0000FFu, tipColour = 0xFF808080u, textColour = 0xFFFFFFFFu;
    const HFrame owner = Coloured(0, 0, ownerColour, {200, 300}, {100, 50});
    FrameSetMouseFlags(owner, FRAME_MOUSE_HOVER, 0);
    FrameSetTooltip(
        owner, 0,
        [](const FrameMsgHdr& hdr, void* data, void* out) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_MEASURE) {
                *static_cast<FrameMeasureMsg*>(data)->result = FrameGetTextExtent(
                    hdr.frameId, u"AB", -1, {0, 0, 1000, 1000}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
            } else if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
                const auto* params = static_cast<const FrameContentParams*>(data);
                const GrRect all = {0, 0, params->width, params->height};
                if (params->layers & 2) {
                    const HGrMaterial material = FrameColorMaterial(0xFF808080u);
                    HGrModel model = FrameModelRect(all, {0, 0}, {1, 1}, material);
                    HandleClose(reinterpret_cast<HandleRec*>(material));
                    FrameContentAddModels(hdr.frameId, 1, &model, 1, true);
                }
                if (params->layers & (1u << FRAME_LAYER_TEXT))
                    FrameSetText(hdr.frameId, u"AB", -1, all, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFFu,
                                 nullptr, nullptr, FRAME_LAYER_TEXT);
            }
            return FrameDefProc(hdr, data, out);
        },
        nullptr, 0);
    DrawFrame();
    EXPECT_EQ(0u, FrameGetTooltipFrame());
    ExpectPicture({{{200, 300, 300, 350}, ownerColour}}, 0xFF000000u);

    // The hit test runs over the drawn frames: the background under the owner takes no hover.
    MouseTo(250, 325);
    DrawFrame();
    const HFrame tip = FrameGetTooltipFrame();
    ASSERT_NE(0u, tip);
    EXPECT_EQ(owner, FrameGetMouseFocus());
    // The text's extent, its lower-left corner on the owner's upper-right one.
    const Rect placed = FrameGetFrameRect(tip);
    EXPECT_EQ((std::vector<float>{300, 350, 320, 390}),
              (std::vector<float>{placed.x0, placed.y0, placed.x1, placed.y1}));
    ExpectPicture({{{200, 300, 300, 350}, ownerColour},
                   {{300, 350, 320, 390}, tipColour},
                   {Glyph(300, 390), textColour},
                   {Glyph(310, 390), textColour}},
                  0xFF000000u);

    // Off the owner the tooltip goes.
    MouseTo(50, 50);
    DrawFrame();
    EXPECT_EQ(0u, FrameGetTooltipFrame());
    ExpectPicture({{{200, 300, 300, 350}, ownerColour}}, 0xFF000000u);
}

}  // namespace
