// The art the small procedures draw, read back from the models they build: which art file, over
// which rectangle and on which layer, for each look and state; and where the labelled edit puts its
// two children.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiArt.h"
#include "Testing/FrameProbe.h"

#include <functional>
#include <vector>

namespace {

using UiTesting::Cell;
using UiTesting::Drawn;

class UiCtlArtTest : public UiTesting::UiTest {
public:
    void Hover(HFrame frame) {
        Testing::FrameSetMouseFocusState(frame);
        SendValue(frame, FRAME_MSG_MOUSE_FOCUS, 1);
    }
    void Push(HFrame button) {
        FrameMouseMsg press = {};
        press.primary = 1;
        press.buttonState = 1;
        Send(button, FRAME_MSG_MOUSE_DOWN, &press);
    }
    // Every drawn model of the frame with the layer it lies on.
    std::vector<std::pair<uint32_t, Drawn>> All(HFrame frame) {
        std::vector<std::pair<uint32_t, Drawn>> all;
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            for (const Drawn& d : Layer(frame, layer))
                all.push_back({layer, d});
        }
        return all;
    }
    Rect RectOf(HFrame frame) { return FrameGetFrameRect(frame); }
};

// The frames are 200 x 100 unless the row says otherwise.
class UiCtlArtTable : public UiCtlArtTest {
public:
    HFrame Plain(FrameProc proc, uint32_t classFlags = 0) {
        const HFrame frame = Make(m_parent);
        FrameSetRect(frame, {10, 10}, {200, 100});
        FrameSubclass(frame, proc, classFlags);
        return frame;
    }
    // A button with the small image button's look.
    HFrame SmallButton(void (*state)(UiCtlArtTable&, HFrame)) {
        const HFrame button = Control(CtlBtnProc, 0, {10, 10, 42, 26});
        FrameSubclass(button, UiArtSmallButtonProc, 0);
        if (state)
            state(*this, button);
        return button;
    }
};

// One row per procedure and look: the frame is made, put in its state and drawn; the row names the
// one model that must lie on the layer, its art (by the texel at its middle) and its rectangle in
// the frame's own coordinates.
struct ArtCase {
    const char* name;
    std::function<HFrame(UiCtlArtTable&)> make;
    uint32_t layer;
    GrColor texel;
    GrRect rect;
    size_t models = 1;  // the art's model first, then those of the classes below
};

TEST_F(UiCtlArtTable, EachProcedureDrawsItsArtForItsLookAndState) {
    using T = UiCtlArtTable;
    const ArtCase cases[] = {
        // The field icon sits left of the field's top edge, reaching 4 above it.
        {"field icon", [](T& t) { return t.Plain(UiArtFieldIconProc); }, 0, Cell(192402), {-16, 88, 0, 104}},
        // The panel's grid covers the content inside its insets {8, 14, 16, 10}.
        {"panel", [](T& t) { return t.Plain(UiArtPanelProc); }, 0, Cell(164437), {8, 14, 184, 90}},
        // The small button's three images: resting, lit (hovered, checked or pushed), disabled.
        {"small button", [](T& t) { return t.SmallButton(nullptr); }, 0, Cell(151338, 0), {0, 0, 32, 16}},
        {"small button hovered",
         [](T& t) { return t.SmallButton([](T& u, HFrame b) { u.Hover(b); }); },
         0,
         Cell(151338, 1),
         {0, 0, 32, 16}},
        {"small button checked",
         [](T& t) { return t.SmallButton([](T&, HFrame b) { CtlBtnSetChecked(b, true); }); },
         0,
         Cell(151338, 1),
         {0, 0, 32, 16}},
        {"small button pushed",
         [](T& t) { return t.SmallButton([](T& u, HFrame b) { u.Push(b); }); },
         0,
         Cell(151338, 1),
         {0, 0, 32, 16}},
        {"small button disabled",
         [](T& t) {
             return t.SmallButton([](T& u, HFrame b) {
                 u.Hover(b);
                 FrameEnable(b, false);
             });
         },
         0,
         Cell(151338, 2),
         {0, 0, 32, 16}},
        // The hint panel's three bodies over its content (insets {10, 12, 10, 12}).
        {"hint", [](T& t) { return t.Plain(UiCtlHintProc); }, 1, Cell(151817), {10, 12, 190, 88}},
        {"hint warning",
         [](T& t) { return t.Plain(UiCtlHintProc, UI_CTL_HINT_STYLE_WARNING); },
         1,
         Cell(151819),
         {10, 12, 190, 88}},
        {"hint second look",
         [](T& t) { return t.Plain(UiCtlHintProc, UI_CTL_HINT_STYLE_SECOND); },
         1,
         Cell(344369),
         {10, 12, 190, 88}},
        // With the close style the top inset is 26 and the close image sits in the frame's corner,
        // where a click closes the hint (w - 18 <= x < w - 2, h - 26 <= y < h - 10).
        {"hint close image",
         [](T& t) { return t.Plain(UiCtlHintProc, UI_CTL_HINT_STYLE_CLOSE); },
         2,
         Cell(151818, 0),
         {182, 74, 198, 90}},
        {"hint warning close image",
         [](T& t) { return t.Plain(UiCtlHintProc, UI_CTL_HINT_STYLE_CLOSE | UI_CTL_HINT_STYLE_WARNING); },
         2,
         Cell(151820, 0),
         {182, 74, 198, 90}},
        // The candidate window wears the plain panel frame of look 4 over its content, with the
        // engine window's own dark fill beside it.
        {"candidate window",
         [](T& t) {
             return t.Control(UiCtlImeCandProc, 0, {10, 10, 210, 110});
         },
         0,
         Cell(134697),
         {6, 4, 194, 96},
         2},
        // A page's frame, and a tab's art checked and not (insets differ by state).
        {"page frame", [](T& t) { return t.Plain(UiCtlPageFrameProc); }, 0, Cell(134720), {0, 0, 200, 100}},
        {"tab",
         [](T& t) {
             return t.Control(UiCtlTabBtnProc, 0, {10, 10, 110, 40});
         },
         0,
         Cell(134722),
         {0, 0, 100, 30}},
        {"tab checked",
         [](T& t) {
             const HFrame tab = t.Control(UiCtlTabBtnProc, 0, {10, 10, 110, 40});
             CtlBtnSetChecked(tab, true);
             return tab;
         },
         0,
         Cell(134721),
         {0, 0, 100, 30}},
    };
    for (const ArtCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HFrame frame = c.make(*this);
        Tick();
        const std::vector<Drawn> drawn = Layer(frame, c.layer);
        ASSERT_EQ(c.models, drawn.size());
        EXPECT_EQ(c.texel, drawn[0].texel);
        EXPECT_EQ(c.rect, drawn[0].rect);
        FrameDestroy(frame);
    }
}

// The small button measures 32 x 16 and gives its whole face to its content; the panel has no
// non-client parts, so every point keeps the frame system's code.
TEST_F(UiCtlArtTest, TheSmallButtonAndPanelAnswerSizeInsetsAndHitTest) {
    const HFrame button = Control(CtlBtnProc, 0, {0, 0, 50, 30});
    FrameSubclass(button, UiArtSmallButtonProc, 0);
    EXPECT_EQ((FrameInsets{0, 0, 0, 0}), Insets(button));
    const Vec2 size = FrameMeasure(button, {500, 500});
    EXPECT_EQ(32, size.x);
    EXPECT_EQ(16, size.y);
    const HFrame panel = Make(m_parent);
    FrameSetRect(panel, {0, 0}, {200, 100});
    FrameSubclass(panel, UiArtPanelProc, 0);
    EXPECT_EQ((FrameInsets{8, 14, 16, 10}), Insets(panel));
    for (const Vec2 p : {Vec2{2, 2}, Vec2{100, 50}, Vec2{198, 98}})
        EXPECT_EQ(FRAME_NC_CLIENT, HitPart(panel, p.x, p.y)) << p.x << ", " << p.y;
    FrameDestroy(button);
    FrameDestroy(panel);
}

// The bottom band is 64 high across the width the screen gives; the loading screen's border band
// lies along the top of the screen, 128 high, in one model of its own art.
TEST_F(UiCtlArtTest, TheBandsLieAlongTheBottomAndTheTopOfTheScreen) {
    for (const float width : {1024.0f, 1600.0f, 600.0f}) {
        SCOPED_TRACE(width);
        const HFrame frame = Control(
            [](const FrameMsgHdr& hdr, void* data, void* out) {
                if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
                    const auto* p = static_cast<const FrameContentParams*>(data);
                    if (p->layers & 0x1)
                        UiArtCreateLayer(hdr.frameId, &p->width, 0);
                    if (p->layers & 0x2) {
                        const Vec2 size = {p->width, p->height};
                        UiArtCreateBorderModel(hdr.frameId, &size, 1);
                    }
                }
                return FrameDefProc(hdr, data, out);
            },
            0, {0, 0, width, 700});
        Tick();
        const std::vector<Drawn> band = Layer(frame, 0);
        ASSERT_EQ(1u, band.size());
        EXPECT_EQ(Cell(164426), band[0].texel);
        EXPECT_EQ((GrRect{0, 0, width, 64}), band[0].rect);
        const std::vector<Drawn> border = Layer(frame, 1);
        ASSERT_EQ(1u, border.size());
        EXPECT_EQ((GrRect{0, 572, width, 700}), border[0].rect);
        // The caps show the art's left part (the middle of the model's texture run lies inside the
        // art's first cell).
        EXPECT_EQ(Cell(205455), border[0].texel);
        FrameDestroy(frame);
    }
}

// The hint's close image lights while the close part is under the pointer or pressed.
TEST_F(UiCtlArtTest, TheHintsCloseImageLightsWhileItsPartIsTrackedOrPressed) {
    const HFrame hint = Make(m_parent);
    FrameSetRect(hint, {0, 0}, {200, 100});
    FrameSubclass(hint, UiCtlHintProc, UI_CTL_HINT_STYLE_CLOSE);
    Tick();
    ASSERT_EQ(1u, Layer(hint, 2).size());
    EXPECT_EQ(Cell(151818, 0), Layer(hint, 2)[0].texel);
    // The pointer over the close part, as the mouse part reports it with the layout's rectangles.
    Testing::LayoutPartsScope parts;
    Testing::FrameNcEnter(hint);
    Testing::FrameNcMove(hint, 0.95f, 0.8f, FRAME_NC_CLOSE);
    Tick();
    ASSERT_EQ(1u, Layer(hint, 2).size());
    EXPECT_EQ(Cell(151818, 1), Layer(hint, 2)[0].texel);
    Testing::FrameNcLeave(hint);
    Tick();
    ASSERT_EQ(1u, Layer(hint, 2).size());
    EXPECT_EQ(Cell(151818, 0), Layer(hint, 2)[0].texel);
    FrameDestroy(hint);
}

// The drop list: resting, open and disabled art as a grid over the record's rectangle (the content
// inside the insets {14, 9, 36, 11}) on layer 0, the hover art 3 inside it; its pop-up list wears
// the list art.
TEST_F(UiCtlArtTest, TheDropListsArtFollowsOpenEnabledAndHover) {
    const HFrame drop = Control(UiCtlDropListProc, 0, {10, 10, 210, 40});
    Tick();
    ASSERT_EQ(1u, Layer(drop, 0).size());
    EXPECT_EQ(Cell(134713), Layer(drop, 0)[0].texel);
    EXPECT_EQ((GrRect{14, 9, 164, 19}), Layer(drop, 0)[0].rect);

    Hover(drop);
    Tick();
    const std::vector<Drawn> hovered = Layer(drop, 0);
    ASSERT_EQ(2u, hovered.size());
    EXPECT_EQ(Cell(134713), hovered[0].texel);
    EXPECT_EQ(Cell(134700), hovered[1].texel);
    EXPECT_EQ((GrRect{17, 12, 161, 16}), hovered[1].rect);

    Send(drop, 95);  // open
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    Tick();
    ASSERT_FALSE(Layer(drop, 0).empty());
    EXPECT_EQ(Cell(134715), Layer(drop, 0)[0].texel);
    const HFrame list = FrameGetChild(drop, CTL_LIST);
    ASSERT_TRUE(list);
    bool listArt = false;
    for (const auto& [layer, d] : All(list))
        listArt |= d.texel == Cell(134714);
    EXPECT_TRUE(listArt) << "the pop-up list wears the list art";
    Send(drop, FRAME_MSG_FOCUS);  // losing the focus closes it
    ASSERT_FALSE(CtlDropListIsOpen(drop));

    FrameEnable(drop, false);
    Tick();
    ASSERT_FALSE(Layer(drop, 0).empty());
    EXPECT_EQ(Cell(300838), Layer(drop, 0)[0].texel);
    FrameDestroy(drop);
}

// The bullet is a 10 x 10 image from its two-image list (its frame 2 wider for the right inset):
// image 0 while set, 1 while clear.
TEST_F(UiCtlArtTest, TheBulletShowsItsSetAndClearImages) {
    const HFrame bullet = Control(UiCtlBulletProc, 0, {0, 0, 20, 20});
    const Vec2 size = FrameMeasure(bullet, {500, 500});
    EXPECT_EQ(12, size.x);
    EXPECT_EQ(10, size.y);
    EXPECT_EQ((FrameInsets{0, 0, 2, 0}), Insets(bullet));
    for (const auto& [set, image] : {std::pair{true, 0u}, std::pair{false, 1u}, std::pair{true, 0u}}) {
        SendValue(bullet, UI_CTL_BULLET_MSG_SET, set);
        Tick();
        std::vector<GrColor> texels;
        for (const auto& [layer, d] : All(bullet))
            texels.push_back(d.texel);
        EXPECT_EQ(std::vector<GrColor>{Cell(108147, image)}, texels) << set;
    }
    FrameDestroy(bullet);
}

// Selectable text: plain, selected and disabled colours; the highlight behind a selected entry.
TEST_F(UiCtlArtTest, SelectableTextTakesTheColourOfItsState) {
    struct Case {
        bool selected, enabled;
        GrColor color;
    };
    const Case cases[] = {
        {false, true, 0xFFF0F0F0},
        {true, true, 0xFFFFEAB8},
        {true, false, 0xFFA0A0A0},
        {false, false, 0xFFA0A0A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << c.enabled);
        const HFrame text = Control(UiCtlSelectTextProc, 0, {0, 0, 200, 24});
        Send(text, 95, const_cast<char16_t*>(u"Ascalon"));
        if (c.selected)
            Send(text, 87);
        if (!c.enabled)
            FrameEnable(text, false);
        Tick();
        const std::vector<Drawn> lines = Layer(text, FRAME_LAYER_TEXT);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(u"Ascalon", lines[0].text);
        EXPECT_EQ(c.color, lines[0].texel);
        // A selected entry has the selected highlight behind it, the frame grown by 2.
        const std::vector<Drawn> highlight = Layer(text, 5);
        if (c.selected) {
            ASSERT_EQ(1u, highlight.size());
            EXPECT_EQ(Cell(122681), highlight[0].texel);
            EXPECT_EQ((GrRect{-2, -2, 202, 26}), highlight[0].rect);
        } else {
            EXPECT_TRUE(highlight.empty());
        }
        FrameDestroy(text);
    }
}

// The action bar's frame is a grid around the bar on layer 8; a pulse lies on layer 9 in the art
// of its kind over the same rectangle, and is gone once it has faded.
TEST_F(UiCtlArtTest, TheActionBarsFrameAndPulseLieAroundTheBar) {
    const HFrame bar = Control(UiCtlProgressActionProc, 0, {0, 0, 200, 24});
    SendValue(bar, 90, 100);
    SendValue(bar, 88, 40);
    SendValue(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1);
    Tick();
    // The bar's rectangle {0, 0, 200, 24} grown by 3 at the left and bottom, 4 at the right and 2
    // at the top.
    const GrRect around = {-3, -3, 204, 26};
    const std::vector<Drawn> frame = Layer(bar, 8);
    ASSERT_EQ(1u, frame.size());
    EXPECT_EQ(0u, frame[0].texel) << "the frame's art is a rim, open over the bar's words";
    EXPECT_EQ(around, frame[0].rect);
    EXPECT_TRUE(Layer(bar, 9).empty()) << "no pulse yet";
    const auto update = [&](float seconds) {
        FrameUpdateMsg msg = {seconds, seconds};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &msg, nullptr);
        Tick(0);
    };
    for (const auto& [msg, art] : {std::pair{uint32_t(UI_CTL_PROGRESS_ACTION_MSG_PULSE_0), 205423u},
                                   std::pair{uint32_t(UI_CTL_PROGRESS_ACTION_MSG_PULSE_1), 205425u}}) {
        SCOPED_TRACE(art);
        SendValue(bar, msg, 0);
        Tick();
        const std::vector<Drawn> pulse = Layer(bar, 9);
        ASSERT_EQ(1u, pulse.size());
        EXPECT_EQ(Cell(art), pulse[0].texel);
        EXPECT_EQ(around, pulse[0].rect);
        update(0.6f);
        update(0.7f);
        EXPECT_TRUE(Layer(bar, 9).empty()) << "faded out";
        EXPECT_EQ(1u, Layer(bar, 8).size()) << "the frame stays";
    }
    FrameDestroy(bar);
}

// The labelled edit: the label at the left, centred against the edit; the edit half a font height
// after it, to the frame's right; the measured height the taller child's.
TEST_F(UiCtlArtTest, TheLabelledEditPutsItsEditAfterItsCentredLabel) {
    UiCtlLabelEditCreateParam param = {0, nullptr};
    const HFrame frame = Control(UiCtlLabelEditProc, 0, {10, 10, 410, 70}, &param);
    Tick();
    const HFrame edit = FrameGetChild(frame, 0);
    const HFrame label = FrameGetChild(frame, 1);
    ASSERT_TRUE(edit && label);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditProc));
    Vec2 labelSize = {-1, -1};
    Send(frame, UI_CTL_LABEL_EDIT_MSG_LABEL_SIZE, nullptr, &labelSize);
    ASSERT_GE(labelSize.x, 0);
    const Rect outer = RectOf(frame);
    const Rect l = RectOf(label);
    const Rect e = RectOf(edit);
    const float gap = FrameGetFontHeight(frame) / 2;
    EXPECT_FLOAT_EQ(outer.x0, l.x0);
    EXPECT_FLOAT_EQ((outer.y0 + outer.y1) / 2, (l.y0 + l.y1) / 2);
    EXPECT_FLOAT_EQ(l.x0 + labelSize.x + gap, e.x0);
    EXPECT_FLOAT_EQ(outer.x1, e.x1);
    EXPECT_FLOAT_EQ((outer.y0 + outer.y1) / 2, (e.y0 + e.y1) / 2);
    const Vec2 measured = FrameMeasure(frame, {300, 500});
    EXPECT_EQ(300, measured.x);
    EXPECT_FLOAT_EQ(std::max(labelSize.y, e.y1 - e.y0), measured.y);
    // Enabling reaches the edit.
    FrameEnable(frame, false);
    EXPECT_FALSE(FrameIsEnabled(edit));
    FrameDestroy(frame);
}

}  // namespace
