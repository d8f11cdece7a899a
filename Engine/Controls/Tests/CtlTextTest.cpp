/*
 * Checks the text control, the coded labels of buttons, progress bars and links, and the image
 * controls, by what they draw, measure and notify. Each test creates a control in a fixture, ticks
 * so that layout and content are built, then reads the drawn layer. The decoding tests also run a
 * text system beside the frames: strings are registered first, a control is given a coded
 * reference, and a wait loop runs until the decoded text shows up. Language is shared state
 * outside the fixture, so tests that switch it put English back at the end.
 */
#include "Engine/Controls/Tests/CtlFixture.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/StringFileWriter.h"

#include <string>

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;

class CtlTextTest : public CtlTest {
protected:
    // A null text leaves the control without any text at all, which the measuring test tells apart
    // from a set one.
    HFrame Text(uint32_t styles, const char16_t* plain, Rect rect = {0, 0, 200, 100}) {
        const HFrame frame = Control(CtlTextProc, styles, rect);
        if (plain)
            CtlTextSetDecodedText(frame, plain);
        return frame;
    }
    // Counts the frame's content builds through a spy class above it.
    uint32_t* CountBuilds(HFrame frame) {
        FrameSubclass(frame, Testing::CFrameSpy::Proc(3), 0);
        // The counter belongs to the fixture, so it can follow one frame at a time; a second call
        // starts it again from 0.
        m_builds = 0;
        spy.On(frame, FRAME_MSG_BUILD_CONTENT, [this](const FrameMsgHdr&, void*, void*, uint32_t*) {
            ++m_builds;
            // Returning false lets the message go on to the control, so builds are counted without
            // being replaced.
            return false;
        });
        // Points into the fixture, so the caller sees the count grow with later Ticks without
        // asking again.
        return &m_builds;
    }
    uint32_t m_builds = 0;
};

TEST_F(CtlTextTest, StylesBecomeLayoutOptions) {
    const float font = FrameGetFontHeight(m_parent);
    // A letter is half a font height wide here, so "ab" is one font height wide. Centred in 200 it
    // starts at (200 - font) / 2 = 100 - font / 2, and right-aligned at 200 - font.
    struct {
        uint32_t styles;
        float x0;
    } const cases[] = {{0, 0}, {CTLTEXT_STYLE_CENTER, 100 - font / 2}, {CTLTEXT_STYLE_RIGHT, 200 - font}};
    for (const auto& c : cases) {
        const HFrame text = Text(c.styles, u"ab");
        Tick();
        const std::vector<Drawn> lines = Layer(text, FRAME_LAYER_TEXT);
        ASSERT_EQ(1u, lines.size()) << c.styles;
        EXPECT_EQ(u"ab", lines[0].text);
        EXPECT_FLOAT_EQ(c.x0, lines[0].rect.x0) << c.styles;
        FrameDestroy(text);
    }
    // y grows upward, so the values collected for bottom, centred and top must rise in that order.
    std::vector<float> y;
    for (uint32_t styles : {uint32_t(CTLTEXT_STYLE_BOTTOM), uint32_t(CTLTEXT_STYLE_VCENTER), 0u}) {
        const HFrame text = Text(styles, u"ab");
        Tick();
        y.push_back(Layer(text, FRAME_LAYER_TEXT).at(0).rect.y0);
        FrameDestroy(text);
    }
    EXPECT_LT(y[0], y[1]) << "against y0 below centred";
    EXPECT_LT(y[1], y[2]) << "centred below the top";

    // A width of 40 is too narrow for both words, so the first control breaks at the space while
    // the single-line style keeps one line.
    const HFrame wrapped = Text(0, u"aaaa bbbb", {0, 0, 40, 100});
    const HFrame single = Text(CTLTEXT_STYLE_SINGLE_LINE, u"aaaa bbbb", {0, 0, 40, 100});
    Tick();
    EXPECT_EQ(2u, Layer(wrapped, FRAME_LAYER_TEXT).size());
    EXPECT_EQ(1u, Layer(single, FRAME_LAYER_TEXT).size());
}

// A panel above the text with a border of its own: the text layer stands at the client area's
// origin, so every line is laid out within the client area, none past the frame's top or right.
uint32_t BorderedProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_GET_CLIENT_RECT) {
        *static_cast<FrameInsets*>(data) = {12, 8, 12, 8};
        // Answering here without calling FrameDefProc keeps the query from the control below, so
        // these insets alone define the client area.
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(CtlTextTest, ABorderedTextStaysInsideItsClientArea) {
    for (uint32_t styles : {0u, uint32_t(CTLTEXT_STYLE_RIGHT), uint32_t(CTLTEXT_STYLE_BOTTOM)}) {
        const HFrame text = Text(styles, u"aaaa bbbb cccc", {0, 0, 100, 60});
        // The border arrives after the text was set, so the content is invalidated to have it laid
        // out again within the smaller client area.
        FrameSubclass(text, BorderedProc, 0);
        FrameInvalidateContent(text);
        Tick();
        const std::vector<Drawn> lines = Layer(text, FRAME_LAYER_TEXT);
        ASSERT_FALSE(lines.empty());
        for (const Drawn& line : lines) {
            EXPECT_GE(line.rect.x0, 0.0f) << styles;
            // The insets take 12 + 12 of the width and 8 + 8 of the height, leaving 76 by 44. A
            // right-aligned line laid out in the full frame would end at 100 and fail here.
            EXPECT_LE(line.rect.x1, 100.0f - 24) << styles;
            EXPECT_GE(line.rect.y0, 0.0f) << styles;
            EXPECT_LE(line.rect.y1, 60.0f - 16) << styles;
        }
        FrameDestroy(text);
    }
}

TEST_F(CtlTextTest, MeasuresItsTextOrNothingOrOneLine) {
    const float font = FrameGetFontHeight(m_parent);
    EXPECT_EQ((Vec2{0, 0}), Measure(Text(0, nullptr))) << "nothing measures nothing";
    // The single-line style reserves the height of one line even without text, while the width
    // stays 0.
    EXPECT_EQ((Vec2{0, font}), Measure(Text(CTLTEXT_STYLE_SINGLE_LINE, nullptr)));
    // Four letters at half a font height each make 2 * font.
    EXPECT_EQ((Vec2{2 * font, font}), Measure(Text(0, u"abcd")));
}

TEST_F(CtlTextTest, EqualColoursAndFlagsRebuildNothing) {
    const HFrame text = Text(0, u"ab");
    // The spy goes in before the first Tick, so the first build is counted too and the count
    // starts at 1.
    const uint32_t* builds = CountBuilds(text);
    Tick();
    ASSERT_EQ(1u, *builds);
    // Message 90 sets the colour and 91 the flags; a value that differs from the present one
    // causes one rebuild on the next Tick.
    SendValue(text, 90, 0xff112233);
    Tick();
    EXPECT_EQ(2u, *builds);
    EXPECT_EQ(0xff112233u, Layer(text, FRAME_LAYER_TEXT).at(0).color);
    EXPECT_EQ(0xff112233u, CtlMsgGet87(text));
    SendValue(text, 90, 0xff112233);
    // Flags of 0 are what the control starts with, so this send changes nothing either.
    SendValue(text, 91, 0);
    Tick();
    EXPECT_EQ(2u, *builds) << "the same colour and flags again";
    SendValue(text, 91, 0x100);
    Tick();
    EXPECT_EQ(3u, *builds);
    TArray<char16_t> got;
    CtlTextGetDecodedText(text, &got);
    EXPECT_EQ(std::u16string(u"ab"), got.Ptr());
    CtlTextGetCodedText(text, &got);
    // The result is an empty string, not an error, so callers can ask without knowing how the text
    // was set.
    EXPECT_EQ(std::u16string(), got.Ptr()) << "a plain text has no coded text";
    // Message 89 is accepted only by a control created with the model style.
    EXPECT_ASSERT(SendValue(text, 89, 0), "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
    EXPECT_ASSERT(CtlTextSetCodedText(text, nullptr), "codedText");
}

class CtlTextDecodeTest : public CtlTextTest {
protected:
    void SetUp() override {
        // The text system is started before the frames and, in TearDown, stopped after them, so
        // controls that hold coded text have it for their whole life.
        m_text.SetUpForFrame();
        CtlTextTest::SetUp();
    }
    void TearDown() override {
        CtlTextTest::TearDown();
        m_text.TearDownForFrame();
    }
    // A second fixture held as a member, because the test class already derives from the control
    // fixture. The forwarding methods make its protected set-up and tear-down callable from
    // outside.
    struct TextSide : TextTesting::TextTest {
        void SetUpForFrame() { SetUp(); }
        void TearDownForFrame() { TearDown(); }
        // gtest leaves TestBody pure virtual, so the struct couldn't be created as a member
        // without this empty override.
        void TestBody() override {}
        using TextTesting::TextTest::SetFiles;
        using TextTesting::TextTest::SetStrings;
    } m_text;
};

TEST_F(CtlTextDecodeTest, ACodedTextIsDecodedAgainWhenTheLanguageChanges) {
    // The position in the list is the id: TextEncodeId(1) means Bags here and Sacs in the French
    // file below, which must keep the same order.
    m_text.SetStrings({u"zero", u"Bags"});
    m_text.SetFiles(TEXT_LANGUAGE_FRENCH,
                    {Testing::StringRecordPackedAuto(u"zéro"), Testing::StringRecordPackedAuto(u"Sacs")}, 16,
                    true);
    const HFrame text = Control(CtlTextProc, 0, {0, 0, 200, 100}, const_cast<char16_t*>(TextEncodeId(1)));
    const HFrame plain = Text(0, u"stays");
    // Reading the notes here also removes the one for the first decoding, so the wait after the
    // language change can't end on it.
    TextTesting::TickUntil([&] { return !Notes().empty(); });
    TArray<char16_t> got;
    CtlTextGetDecodedText(text, &got);
    EXPECT_EQ(std::u16string(u"Bags"), got.Ptr());
    CtlTextGetCodedText(text, &got);
    EXPECT_EQ(std::u16string(TextEncodeId(1)), got.Ptr());
    Tick();
    EXPECT_EQ(u"Bags", Layer(text, FRAME_LAYER_TEXT).at(0).text);

    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    // The text system is switched first; the frames are told afterwards, so that their new
    // decoding reads the French strings.
    FrameSetLanguage(TEXT_LANGUAGE_FRENCH, 1);
    std::vector<uint32_t> notes;
    TextTesting::TickUntil([&] {
        // Each call to Notes() empties the list, so the codes are gathered inside the wait;
        // otherwise they would be lost before the check.
        for (uint32_t code : Notes())
            notes.push_back(code);
        return !notes.empty();
    });
    EXPECT_EQ((std::vector<uint32_t>{7}), notes) << "the parent hears of the text again";
    CtlTextGetDecodedText(text, &got);
    EXPECT_EQ(std::u16string(u"Sacs"), got.Ptr());
    // Plain text has no coded source to decode from, so a language change leaves it alone.
    CtlTextGetDecodedText(plain, &got);
    EXPECT_EQ(std::u16string(u"stays"), got.Ptr());
    Tick();
    EXPECT_EQ(u"Sacs", Layer(text, FRAME_LAYER_TEXT).at(0).text);
    // The language outlives the fixture's controls and would otherwise carry over into the next
    // test.
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
}

TEST_F(CtlTextDecodeTest, AButtonsCodedLabelAndItsHotKeyFollowTheLanguage) {
    // The underscore precedes the hot key letter: B for _Bags, S for _Sacs. It is still part of
    // the text in the drawn layer.
    m_text.SetStrings({u"zero", u"_Bags"});
    m_text.SetFiles(TEXT_LANGUAGE_FRENCH,
                    {Testing::StringRecordPackedAuto(u"zéro"), Testing::StringRecordPackedAuto(u"_Sacs")}, 16,
                    true);
    const HFrame button = Control(CtlBtnProc, 0, {0, 0, 100, 30}, const_cast<char16_t*>(TextEncodeId(1)));
    std::vector<HFrame> clicked;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        if (static_cast<FrameNotifyData*>(data)->notifyId == CTL_BTN_NOTIFY_CLICKED)
            clicked.push_back(button);
        // The spy only listens; false lets the notification continue to the parent as usual.
        return false;
    });
    auto press = [](uint32_t key) {
        FrameKeyDown(key, false, 0);
        FrameKeyUp(key, 0);
    };
    TextTesting::TickUntil([&] {
        // The condition looks at the drawn layer, which changes only when a Tick rebuilds it, so
        // the Tick has to be inside the loop.
        Tick();
        return !Layer(button, FRAME_LAYER_TEXT).empty();
    });
    EXPECT_EQ(u"_Bags", Layer(button, FRAME_LAYER_TEXT).at(0).text);
    press('B');
    EXPECT_EQ(1u, clicked.size());

    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    FrameSetLanguage(TEXT_LANGUAGE_FRENCH, 1);
    // Waiting for any text isn't enough this time, because the English label may still be drawn;
    // the loop waits for the French one itself.
    TextTesting::TickUntil([&] {
        Tick();
        return !Layer(button, FRAME_LAYER_TEXT).empty() &&
               Layer(button, FRAME_LAYER_TEXT)[0].text == u"_Sacs";
    });
    EXPECT_EQ(u"_Sacs", Layer(button, FRAME_LAYER_TEXT).at(0).text);
    press('B');
    EXPECT_EQ(1u, clicked.size()) << "the old hot key is gone";
    // The hot key comes from the decoded label, so it must change with it: B has stopped working
    // and S raises the count from 1 to 2.
    press('S');
    EXPECT_EQ(2u, clicked.size());
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
}

TEST_F(CtlTextDecodeTest, ProgressAndLinkTextsAreDecodedForDisplay) {
    m_text.SetStrings({u"zero", u"Loading", u"Forgot password?"});
    const HFrame bar = Control(CtlProgressProc, 0, {0, 0, 200, 30});
    // The bar receives its coded text by message 92, the link through its creation record.
    Send(bar, 92, const_cast<char16_t*>(TextEncodeId(1)));
    CtlTextBtnCreate create = {TextEncodeId(2)};
    const HFrame link = Control(CtlTextBtnProc, 0, {0, 0, 200, 20}, &create);
    std::vector<uint32_t> notes;
    TextTesting::TickUntil([&] {
        for (uint32_t code : Notes())
            notes.push_back(code);
        Tick();
        return !Layer(bar, FRAME_LAYER_TEXT).empty() && !Layer(link, FRAME_LAYER_TEXT).empty();
    });
    EXPECT_EQ(u"Loading", Layer(bar, FRAME_LAYER_TEXT).at(0).text);
    EXPECT_EQ(u"Forgot password?", Layer(link, FRAME_LAYER_TEXT).at(0).text);
    // Both texts were decoded, yet one code arrives: the bar draws its text without telling the
    // parent.
    EXPECT_EQ((std::vector<uint32_t>{9}), notes) << "the link tells of its decoded text";
    Send(bar, 92, nullptr);
    Tick();
    EXPECT_TRUE(Layer(bar, FRAME_LAYER_TEXT).empty()) << "a null text removes it";
}

// ---- Image ----

class CtlImgTest : public CtlTest {
protected:
    // The fixture owns the material, which is created at most once per test by Image() and closed
    // here; a test that made no image has none to close.
    void TearDown() override {
        if (m_material)
            HandleClose(reinterpret_cast<HandleRec*>(m_material));
        CtlTest::TearDown();
    }
    HFrame Image(uint32_t styles, Vec2 imageSize, Rect rect = {0, 0, 200, 100}) {
        // One material serves all images of a test, so calling Image() repeatedly doesn't leave
        // earlier ones unclosed.
        if (!m_material)
            m_material = FrameColorMaterial(0xff00ff00);
        const HFrame frame = Control(CtlImgProc, styles, rect);
        CtlImgSetImage(frame, m_material, imageSize, {1, 1}, {0, 0});
        return frame;
    }
    // Message 86 maps a point of the image's unit square to the frame, and 87 below maps back.
    // Both results start at zero, so a control that writes nothing reads as {0, 0}.
    Vec2 ToFrame(HFrame frame, Vec2 unit) {
        Vec2 out = {};
        Send(frame, 86, &unit, &out);
        return out;
    }
    Vec2 ToUnit(HFrame frame, Vec2 point) {
        Vec2 out = {};
        Send(frame, 87, &point, &out);
        return out;
    }
    HGrMaterial m_material = nullptr;
};

TEST_F(CtlImgTest, FitStylesPlaceTheImageAndItsUnitSquare) {
    // A 400 x 100 image (aspect 4) in a 200 x 100 frame (aspect 2): the image is wider.
    struct {
        uint32_t styles;
        // The rectangle drawn, which stays within the frame even where the unit square reaches
        // past it.
        GrRect quad;
        GrRect kept;  // where the unit square lands
    } const cases[] = {
        {0, {0, 0, 200, 100}, {0, 0, 200, 100}},
        {CTLIMG_STYLE_CONTAIN, {0, 25, 200, 75}, {0, 25, 200, 75}},
        {CTLIMG_STYLE_COVER_ORIGIN, {0, 0, 200, 100}, {0, 0, 400, 100}},
        {CTLIMG_STYLE_COVER_CENTER, {0, 0, 200, 100}, {-100, 0, 300, 100}},
        {CTLIMG_STYLE_CONTAIN | CTLIMG_STYLE_COVER_CENTER, {0, 0, 200, 100}, {-100, 0, 300, 100}},
    };
    // Contain scales by the smaller ratio, 200 / 400 = 0.5, giving 200 x 50 with 25 free above and
    // below. Cover takes the larger, 100 / 100 = 1, so 400 x 100 overhangs: from the origin it
    // spans x 0 to 400, centred it spans -100 to 300. Style 0 stretches to the frame, and centred
    // cover wins over contain when both are set.
    for (const auto& c : cases) {
        const HFrame image = Image(c.styles, {400, 100});
        Tick();
        const std::vector<Drawn> drawn = Layer(image, 5);
        ASSERT_EQ(1u, drawn.size()) << c.styles;
        EXPECT_EQ(c.quad, drawn[0].rect) << c.styles;
        EXPECT_EQ(0xff00ff00u, drawn[0].color);
        EXPECT_EQ((Vec2{c.kept.x0, c.kept.y1}), ToFrame(image, {0, 0})) << c.styles << ": v = 0 at y1";
        EXPECT_EQ((Vec2{c.kept.x1, c.kept.y0}), ToFrame(image, {1, 1})) << c.styles;
        for (Vec2 p : {Vec2{10, 20}, Vec2{150, 90}}) {
            const Vec2 back = ToFrame(image, ToUnit(image, p));
            EXPECT_NEAR(p.x, back.x, 1e-4) << c.styles << ": a round trip";
            EXPECT_NEAR(p.y, back.y, 1e-4) << c.styles << ": a round trip";
        }
        FrameDestroy(image);
    }
}

TEST_F(CtlImgTest, MeasureFitsWithoutEnlargingAndNoImageDrawsNothing) {
    const HFrame image = Image(0, {400, 100});
    // The scale is the smallest of 1, width ratio and height ratio. Ample room keeps 400 x 100; a
    // width of 200 gives 0.5 and so 200 x 50; a height of 20 gives 0.2 and so 80 x 20.
    EXPECT_EQ((Vec2{400, 100}), Measure(image, {1000, 1000}));
    EXPECT_EQ((Vec2{200, 50}), Measure(image, {200, 1000}));
    EXPECT_EQ((Vec2{80, 20}), Measure(image, {200, 20}));
    // Created directly and not through Image(), so no material or size is ever set.
    const HFrame empty = Control(CtlImgProc, 0, {0, 0, 50, 50});
    Tick();
    EXPECT_TRUE(Layer(empty, 5).empty());
    EXPECT_EQ((Vec2{0, 0}), Measure(empty, {100, 100}));
    EXPECT_EQ((Vec2{0, 0}), ToUnit(empty, {3, 3}));
    EXPECT_EQ(0u, FrameGetMouseFlags(image));
}

TEST_F(CtlImgTest, ImageListControlsShowNothingWithoutAListAndNotifyPointerEvents) {
    const HFrame list = Control(CtlImageListProc, 0, {0, 0, 50, 50});
    Tick();
    EXPECT_TRUE(Layer(list, 5).empty());
    EXPECT_EQ((Vec2{0, 0}), Measure(list, {100, 100}));
    EXPECT_EQ(0xFFFFFFFFu, CtlMsgGet87(list));
    // Starts as a non-null value, so the null found below proves that the control wrote its
    // answer.
    HFrameImageList got = reinterpret_cast<HFrameImageList>(1);
    uint32_t index = 0;
    CtlMsgGetPair86(list, &got, &index);
    EXPECT_EQ(nullptr, got);
    // Choosing an index needs a list to choose from, so it asserts until one is set.
    EXPECT_ASSERT(SendValue(list, 88, 2), "m_imageList");
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 1, 1);
    SendValue(list, FRAME_MSG_MOUSE_FOCUS, 1);
    // The mouse press gives code 8 and the change of mouse focus code 7, even though nothing is
    // drawn.
    EXPECT_EQ((std::vector<uint32_t>{8, 7}), Notes());
}

}  // namespace
