// The controls' default looks on a GL ES device on llvmpipe: the back buffer, written as a BMP, is
// read by ImageMagick one pixel inside and one outside the edges of the button's quad, the scroll
// bar's parts and the slider's track and thumb.
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/Tests/CtlDecodeFixture.h"
#include "Engine/Controls/Tests/CtlMesaProbe.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using CtlMesaTest = FrameMesaTesting::FrameMesaTest;

struct Probe {
    float x, y;  // frame units, y upwards; 1024 x 768 puts one unit on one pixel
    GrColor colour;
};

TEST_F(CtlMesaTest, DefaultLooksOfButtonsScrollBarsAndSlidersLandOnTheirPixels) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    ASSERT_EQ(1024.0f, FrameGetScreenRect().x);
    const GrColor back = 0xFF000000u;
    Background(back);

    const HFrame normal = FrameCreate(0, 0, 2, CtlBtnProc, nullptr, nullptr);
    FrameSetRect(normal, {100, 100}, {100, 30});
    const HFrame pushed = FrameCreate(0, 0, 3, CtlBtnProc, nullptr, nullptr);
    FrameSetRect(pushed, {100, 200}, {100, 30});
    FrameMouseMsg press = {};
    press.primary = 1;
    press.buttonState = 1;
    FrameSendInternal(Frame::FromId(pushed), FRAME_MSG_MOUSE_DOWN, &press, nullptr);

    const HFrame bar = FrameCreate(0, 0, 4, CtlScrollProc, nullptr, nullptr);
    FrameSetRect(bar, {300, 100}, {12, 200});
    CtlScrollRange range = {0, 99};
    FrameSendMsg(bar, 95, &range, nullptr);
    CtlMsgSend93(bar, 10);

    CtlSliderRange steps = {0, 10};
    const HFrame slider = FrameCreate(0, 0, 5, CtlSliderProc, &steps, nullptr);
    FrameSetRect(slider, {400, 100}, {108, 16});
    FrameSendMsg(slider, 87, reinterpret_cast<void*>(uintptr_t(3)), nullptr);

    FrameLayoutRun();
    DrawFrame();
    DrawFrame();

    const GrColor dark = 0xFF404040u, blue = 0xFF8080FFu, arrow = 0xFF606060u, track = 0xFFC8C8C8u,
                  thumb = 0xFF808080u;
    std::vector<Probe> probes = {
        // The button's quad: its client rectangle (4 in from each side) inset by 1 more.
        {105.5f, 115.5f, dark},
        {104.5f, 115.5f, back},
        {194.5f, 115.5f, dark},
        {195.5f, 115.5f, back},
        {150.5f, 105.5f, dark},
        {150.5f, 104.5f, back},
        {150.5f, 124.5f, dark},
        {150.5f, 125.5f, back},
        {105.5f, 215.5f, blue},
        {104.5f, 215.5f, back},
        {194.5f, 224.5f, blue},
        {195.5f, 224.5f, back},
        // The scroll bar from the bottom: end arrow 12, track, thumb 32 at the top, start arrow 12.
        {306.5f, 99.5f, back},
        {306.5f, 100.5f, arrow},
        {306.5f, 111.5f, arrow},
        {306.5f, 112.5f, track},
        {306.5f, 255.5f, track},
        {306.5f, 256.5f, thumb},
        {306.5f, 287.5f, thumb},
        {306.5f, 288.5f, arrow},
        {306.5f, 299.5f, arrow},
        {306.5f, 300.5f, back},
        {299.5f, 200.5f, back},
        {300.5f, 200.5f, track},
        {311.5f, 270.5f, thumb},
        {312.5f, 270.5f, back},
        // The slider at step 3 of 10: a track 4 thick across its middle, the 8 x 16 thumb 30 in.
        {399.5f, 108.5f, back},
        {400.5f, 108.5f, track},
        {507.5f, 108.5f, track},
        {508.5f, 108.5f, back},
        {420.5f, 105.5f, back},
        {420.5f, 106.5f, track},
        {420.5f, 109.5f, track},
        {420.5f, 110.5f, back},
        {429.5f, 108.5f, track},
        {430.5f, 108.5f, thumb},
        {437.5f, 108.5f, thumb},
        {438.5f, 108.5f, track},
        {434.5f, 100.5f, thumb},
        {434.5f, 99.5f, back},
        {434.5f, 115.5f, thumb},
        {434.5f, 116.5f, back},
    };

    Testing::TempDir dir;
    std::vector<Vec2> points;
    for (const Probe& probe : probes)
        points.push_back({probe.x, probe.y});
    std::string error;
    const std::vector<GrColor> read = CtlTesting::ReadWithImageMagick(m_pixels, m_width, m_height, points,
                                                                      dir.File("controls.bmp"), &error);
    ASSERT_EQ(probes.size(), read.size()) << error;
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& probe = probes[i];
        EXPECT_EQ(probe.colour, read[i]) << std::hex << "at " << probe.x << ", " << probe.y;
        EXPECT_EQ(probe.colour, AtPoint(probe.x, probe.y)) << "the captured buffer";
    }
    for (HFrame frame : {normal, pushed, bar, slider})
        FrameDestroy(frame);
}

}  // namespace

namespace {

// The label's three greys with a font of solid block glyphs 40 units high.
class CtlMesaLabelTest : public FrameMesaTesting::FrameMesaTest {
protected:
    void TearDown() override {
        FrameMesaTest::TearDown();
        FrameFontsReset();
    }
    void StartWithBlockFont() {
        ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
        ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 30, 5, 40));
    }
    // Pixels of the frame's rectangle in the colour as the font page keeps it, four bits a channel
    // (within 2 in every channel).
    uint32_t Count(const Rect& r, GrColor wanted) const {
        GrColor colour = 0;
        for (uint32_t shift : {0u, 8u, 16u, 24u})
            colour |= ((wanted >> shift & 0xFF) >> 4) * 0x11u << shift;
        uint32_t n = 0;
        for (float y = r.y0 + 0.5f; y < r.y1; ++y) {
            for (float x = r.x0 + 0.5f; x < r.x1; ++x) {
                const GrColor p = AtPoint(x, y);
                bool near = true;
                for (uint32_t shift : {0u, 8u, 16u})
                    near = near &&
                           std::abs(int32_t((p >> shift) & 0xFF) - int32_t((colour >> shift) & 0xFF)) <= 2;
                n += near;
            }
        }
        return n;
    }
    Testing::TempDir m_dir;
};

TEST_F(CtlMesaLabelTest, TheLabelIsLightGreyWhiteUnderThePointerAndGreyWhenDisabled) {
    ASSERT_NO_FATAL_FAILURE(StartWithBlockFont());
    Background(0xFF000000u);
    const GrColor plain = 0xFFDCDCDCu, hovered = 0xFFFFFFFFu, disabled = 0xFF808080u;
    HFrame buttons[3];
    for (uint32_t i = 0; i < 3; ++i) {
        buttons[i] = FrameCreate(0, 0, 2 + i, CtlBtnProc, nullptr, nullptr);
        FrameSetRect(buttons[i], {100 + 150.0f * float(i), 100}, {100, 60});
        CtlBtnSetText(buttons[i], u"X");
    }
    Frame* over = Frame::FromId(buttons[1]);
    over->state.Change(over, FRAME_STATE_MOUSE_FOCUS, 0, 0);
    FrameSendInternal(over, FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameEnable(buttons[2], false);
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();
    const GrColor labels[3] = {plain, hovered, disabled};
    for (uint32_t i = 0; i < 3; ++i) {
        const Rect r = FrameGetFrameRect(buttons[i]);
        EXPECT_EQ(240u, Count(r, labels[i])) << "button " << i << ": one 8 x 30 glyph in its grey";
        for (uint32_t j = 0; j < 3; ++j) {
            if (j != i) {
                EXPECT_EQ(0u, Count(r, labels[j])) << "button " << i << " in the grey of " << j;
            }
        }
    }
    for (HFrame button : buttons)
        FrameDestroy(button);
}

}  // namespace

namespace {

bool Near(GrColor a, GrColor b) {
    for (uint32_t shift : {0u, 8u, 16u}) {
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 2)
            return false;
    }
    return true;
}

// 0x60a096dc over a background, as the blend gives it.
GrColor OverSelection(GrColor background) {
    GrColor out = 0xFF000000u;
    const GrColor top = 0xa096dc;
    for (uint32_t shift : {0u, 8u, 16u}) {
        const float b = float((background >> shift) & 0xFF);
        const float t = float((top >> shift) & 0xFF);
        out |= uint32_t(b + (t - b) * (float(0x60) / 255.0f) + 0.5f) << shift;
    }
    return out;
}

TEST_F(CtlMesaTest, AMultiLineEditShowsItsBarSelectionAndAFocusedEditItsCaret) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    // Twenty lines of blanks: more than the field holds, so the bar shows; blanks draw no glyphs.
    const HFrame notes = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 2, CtlEditProc, nullptr, nullptr);
    FrameSetRect(notes, {100, 100}, {300, 100});
    std::u16string text;
    for (int i = 0; i < 20; ++i)
        text += u"    \n";
    CtlEditSetText(notes, text.c_str());
    CtlEditSetSelection(notes, 4, 0);
    const HFrame line = FrameCreate(0, 0, 3, CtlEditProc, nullptr, nullptr);
    FrameSetRect(line, {100, 300}, {200, 28});
    FrameSetFocus(line);
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();

    const GrColor idle = 0xFF464646u, focused = 0xFF555555u, caret = 0xFFF0F0F0u, arrow = 0xFF606060u;
    const Rect bar = FrameGetFrameRect(FrameGetChild(notes, 0));
    ASSERT_LT(bar.x0, bar.x1);
    EXPECT_FLOAT_EQ(400 - 4, bar.x1) << "the bar at the client's right edge";
    EXPECT_EQ(arrow, AtPoint((bar.x0 + bar.x1) / 2, bar.y0 + 5.5f)) << "the bar's end arrow";
    EXPECT_EQ(idle, AtPoint(105.5f, 105.5f)) << "the background: the client inset by one";
    EXPECT_EQ(0xFF000000u, AtPoint(104.5f, 150.5f));
    const GrColor selected = AtPoint(105.5f, 194.5f);
    EXPECT_TRUE(Near(OverSelection(idle), selected)) << std::hex << selected << " at the first line's start";
    EXPECT_EQ(idle, AtPoint(105.5f, 120.5f)) << "no selection on the lower lines";

    EXPECT_EQ(focused, AtPoint(150.5f, 314.5f)) << "a focused field is lighter";
    EXPECT_EQ(caret, AtPoint(104.5f, 314.5f)) << "the caret, two units wide, kept inside";
    EXPECT_EQ(focused, AtPoint(107.5f, 314.5f));
    FrameDestroy(notes);
    FrameDestroy(line);
}

}  // namespace

namespace {

// A list with a header whose texts decode to nothing: each row is one line high, and the selected
// row's bar (layer 4's grey) covers it across the list; the header takes no selection.
TEST_F(CtlMesaTest, AHeaderListShowsTheSelectionBarOnItsSelectedRow) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    const GrColor back = 0xFF000000u;
    Background(back);
    const float widths[] = {1.0f};
    CtlListItem header = {};
    header.fieldMask = CtlListItem::FIELD_TEXT;
    header.text = const_cast<char16_t*>(u"\x0101");
    const CtlListCreate create = {1, widths, &header};
    const HFrame list =
        FrameCreate(0, CTL_LIST_STYLE_HEADER, 2, CtlListProc, const_cast<CtlListCreate*>(&create), nullptr);
    FrameSetRect(list, {100, 100}, {300, 100});
    for (int i = 0; i < 4; ++i) {
        CtlListItem row = header;
        CtlListInsertRow(list, &row);
    }
    CtlListSetSelection(list, 2);
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();
    // The header at the top edge, then rows 1 and 2 below it, three units each.
    const GrColor bar = 0xFF808080u;
    const float line = FrameGetFontHeight(list);
    ExpectPicture({{{100, 200 - 3 * line, 400, 200 - 2 * line}, bar}}, back);
    CtlListSetSelection(list, 0);
    DrawFrame();
    ExpectPicture({}, back);
    FrameDestroy(list);
}

}  // namespace

namespace {

// A skinned drop list as the game's skin makes one: a framed box whose client sits inside insets
// (the arrow button's width on the right), its chosen entry drawn in white, centred up and down.
uint32_t InsetDropListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlDropListProc;
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {14, 9, 36, 11};
            return 0;
        case 100: {  // the chosen entry's text
            const auto& msg = *static_cast<const FrameTextMsg*>(data);
            FrameSetText(hdr.frameId, msg.text, msg.length, msg.rect, msg.options | 4,
                         FRAME_TEXT_STYLE_DEFAULT, msg.flags, 0xFFFFFFFFu, msg.params, msg.models,
                         FRAME_LAYER_TEXT);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

class CtlMesaDropListTest : public CtlMesaLabelTest {
protected:
    // The texts decode in the device's event context, which the start makes.
    void StartWithTexts() {
        ASSERT_NO_FATAL_FAILURE(StartWithBlockFont());
        m_text.SetUpForFrame();
        m_textUp = true;
        m_text.SetStrings({u"-", u"X"});
    }
    void TearDown() override {
        if (m_textUp)
            m_text.TearDownForFrame();
        CtlMesaLabelTest::TearDown();
    }
    CtlTesting::CtlTextSide m_text;
    bool m_textUp = false;
};

// The chosen entry stands whole inside the box's client, however wide the skin's insets: its
// glyph is neither pushed up out of the box nor cut.
TEST_F(CtlMesaDropListTest, TheChosenEntryStandsInsideTheClientOfASkinWithInsets) {
    ASSERT_NO_FATAL_FAILURE(StartWithTexts());
    Background(0xFF000000u);
    const HFrame drop = FrameCreate(0, 0, 2, InsetDropListProc, nullptr, nullptr);
    const std::u16string coded = TextEncodeId(1);
    CtlDropListAddItem(drop, coded.c_str(), 0);
    FrameSendMsg(drop, 97, nullptr, nullptr);  // the entry chosen
    FrameSetRect(drop, {100, 100}, {300, FrameMeasure(drop, {300, 0}).y});
    ASSERT_TRUE(TextTesting::TickUntil([&] {
        FrameLayoutRun();
        DrawFrame();
        return Count(FrameGetFrameRect(drop), 0xFFFFFFFFu) > 0;
    })) << "the entry is drawn";
    DrawFrame();
    const Rect frame = FrameGetFrameRect(drop);
    const Rect client = {frame.x0 + 14, frame.y0 + 9, frame.x1 - 36, frame.y1 - 11};
    const Rect screen = {0, 0, 1024, 768};
    EXPECT_EQ(240u, Count(client, 0xFFFFFFFFu))
        << "one 8 x 30 glyph inside the client of a box " << frame.y1 - frame.y0 << " high";
    EXPECT_EQ(240u, Count(screen, 0xFFFFFFFFu)) << "and nowhere else";
    FrameDestroy(drop);
}

}  // namespace
