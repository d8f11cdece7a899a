// The tabbed dialog frame: labels read the tabs from the first shown one with wrap, the five tab
// rectangles follow from their index alone, the hit test names tabs only where one is, and a short
// caption press on a tab tells the window which tab was chosen.
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"

#include <string>

namespace {

using UiTesting::Cell;

class UiCtlDlgTabbedTest : public UiTesting::UiTest {
protected:
    // A window (spy 1 below the tabbed frame, so it hears what the frame sends itself).
    HFrame Tabbed(uint32_t style, Rect rect) {
        const HFrame frame = Make(m_parent, 1);
        FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameSubclass(frame, UiCtlDlgTabbedProc, style);
        return frame;
    }
    void AddTab(HFrame frame, uint32_t textId, bool first = false) {
        UiCtlDlgTab tab = {textId, textId * 10, 0, first ? 1u : 0u};
        Send(frame, UI_CTL_DLG_TABBED_MSG_ADD_TAB, &tab);
    }
    std::u16string Label(HFrame frame, uint32_t i) {
        TArray<char16_t> text;
        CtlTextGetCodedText(FrameGetChild(frame, i), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string Coded(uint32_t textId) {
        TArray<char16_t> buffer;
        return TextEncodeIdToBuffer(&buffer, textId);
    }
    uint32_t Part(HFrame frame, float w, float h, float x, float y) {
        uint32_t part = FRAME_NC_CLIENT;
        FrameHitTestMsg msg = {x, y, w, h, &part};
        Send(frame, FRAME_MSG_HIT_TEST, &msg);
        return part;
    }
};

TEST_F(UiCtlDlgTabbedTest, LabelsReadTheTabsFromTheFirstShownWithWrapAndClearWithoutTabs) {
    const HFrame empty = Tabbed(0x40, {0, 0, 300, 200});
    const HFrame three = Tabbed(0x40, {0, 300, 300, 500});
    AddTab(three, 101);
    AddTab(three, 102);
    AddTab(three, 103, true);
    Tick();
    const uint32_t expected[] = {103, 101, 102, 103, 101};
    for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i) {
        EXPECT_EQ(Coded(expected[i]), Label(three, i)) << "label " << i;
        TArray<char16_t> shown;
        CtlTextGetDecodedText(FrameGetChild(empty, i), &shown);
        EXPECT_TRUE(!shown.Count() || !shown[0]) << "label " << i;
    }
    // Without tabs the tab art still shows.
    for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i)
        EXPECT_EQ(1u, Layer(empty, 6 - i).size()) << "tab " << i;
    FrameDestroy(empty);
    FrameDestroy(three);
}

// L = (300 - 16 + 20) / 5 = 60.8; R = {-3, -5, 303, 212} (the frame's own rectangle grown): tab i
// spans R.x0 + 4 + i L - 20 (but the first) to R.x0 + 4 + (i + 1) L, from R.y1 - 32 to R.y1 - 12
// (the caption, the frame's top 20 units), on layer 6 - i; the tabs on the layers placed over the
// client (4 to 6) take its coordinates, 14 and 16 in from the frame's corner.
TEST_F(UiCtlDlgTabbedTest, EachTabLiesByItsIndexOnItsOwnLayer) {
    const HFrame frame = Tabbed(0x40, {0, 0, 300, 200});
    Tick();
    const float L = 60.8f;
    for (uint32_t i = 0; i < UI_CTL_DLG_TABS_SHOWN; ++i) {
        const uint32_t layer = 6 - i;
        const std::vector<UiTesting::Drawn> tab = Layer(frame, layer);
        ASSERT_EQ(1u, tab.size()) << "tab " << i;
        const float dx = layer >= 4 ? 14 : 0, dy = layer >= 4 ? 16 : 0;
        EXPECT_NEAR(1 + float(i) * L - (i ? 20 : 0), tab[0].rect.x0 + dx, 1.0f) << "tab " << i;
        EXPECT_NEAR(1 + float(i + 1) * L, tab[0].rect.x1 + dx, 1.0f) << "tab " << i;
        EXPECT_EQ(180, tab[0].rect.y0 + dy);
        EXPECT_EQ(200, tab[0].rect.y1 + dy);
        EXPECT_EQ(Cell(i ? 387438 : 387436), tab[0].texel) << "tab " << i;
        // Its label stands over it, L wide, in the caption.
        const Rect label = FrameGetFrameRect(FrameGetChild(frame, i));
        EXPECT_NEAR(1 + float(i + 1) * L, label.x1, 1.0f) << "label " << i;
        EXPECT_NEAR(L, label.x1 - label.x0, 0.5f) << "label " << i;
        EXPECT_EQ(180, label.y0) << "label " << i;
        EXPECT_EQ(200, label.y1) << "label " << i;
    }
    // Rebuilding one tab's layer alone puts it in the same place.
    const GrRect before = Layer(frame, 4)[0].rect;
    FrameInvalidateLayers(frame, 1u << 4);
    Tick();
    EXPECT_EQ(before, Layer(frame, 4)[0].rect);
    FrameDestroy(frame);
}

// A caption point is tab 14 + trunc((x + 13) / L) only where a tab is: not right of the fifth
// tab, and not at all when the dialog is too narrow for tabs (L <= 0).
TEST_F(UiCtlDlgTabbedTest, TheCaptionIsATabPartOnlyWhereATabIs) {
    struct Case {
        bool mobileHud;
        float w, x;
        uint32_t part;
    };
    const Case cases[] = {
        {false, 300, 0, 14},   {false, 300, 47, 14},     {false, 300, 48, 15},
        {false, 300, 290, 18}, {false, 300, 291.2f, 12}, {false, 300, 299, 12},
        {true, 20, 5, 12},     {true, 10, 5, 12},        {true, 400, 100, 15},
    };
    for (const Case& c : cases) {
        MissionCliSetConfigValue("MobileHUD", c.mobileHud ? 1 : 0);
        const HFrame frame = Tabbed(0x40, {0, 0, c.w, 200});
        EXPECT_EQ(c.part, Part(frame, c.w, 200, c.x, 195)) << c.w << " " << c.x;
        FrameDestroy(frame);
    }
}

TEST_F(UiCtlDlgTabbedTest, AShortPressOnATabChoosesItOnceAndAClickInTheClientForgetsIt) {
    const HFrame frame = Tabbed(0x40, {0, 0, 300, 200});
    AddTab(frame, 101);
    AddTab(frame, 102, true);
    AddTab(frame, 103);
    std::vector<uint32_t> chosen;
    spy.On(frame, UI_CTL_DLG_TABBED_MSG_CHOSEN, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        chosen.push_back(static_cast<const UiCtlDlgTab*>(data)->textId);
        return false;
    });
    const auto press = [&](uint32_t part) {
        FrameNcElementsMsg elements = {0, 1u << part, part, part};
        Send(frame, FRAME_MSG_NC_ELEMENTS, &elements);
    };
    press(FRAME_NC_CLICK_FIRST + 2);
    Send(frame, FRAME_MSG_NC_MOVE_END);
    EXPECT_EQ(std::vector<uint32_t>{101}, chosen);  // first 1 (102) + 2 wraps to 101
    Send(frame, FRAME_MSG_NC_MOVE_END);
    EXPECT_EQ(std::vector<uint32_t>{101}, chosen) << "the part is forgotten";

    press(FRAME_NC_CLICK_FIRST);
    FrameMouseMsg click = {};
    Send(frame, FRAME_MSG_MOUSE_UP, &click);
    Send(frame, FRAME_MSG_NC_MOVE_END);
    EXPECT_EQ(std::vector<uint32_t>{101}, chosen);

    press(FRAME_NC_CAPTION);
    Send(frame, FRAME_MSG_NC_MOVE_END);
    EXPECT_EQ(std::vector<uint32_t>{101}, chosen) << "a caption drag chooses nothing";
    FrameDestroy(frame);
}

}  // namespace
