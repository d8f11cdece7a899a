// The statistic control: numbers as signed texts (the lowest 32-bit value included), the value
// box's least width and the measure of an empty name; the section header and the add button.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Controls/UiCtlStat.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/Testing.h"

#include <climits>

namespace {

using UiTesting::Drawn;

class UiCtlStatTest : public UiTesting::UiTest {
protected:
    // Reads the coded text held by the value child, before it is turned into visible words, so the
    // result can be compared with TextEncode directly. An empty array gives an empty string
    // without its pointer being read.
    std::u16string ValueText(HFrame stat) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(stat, UI_CTL_STAT_VALUE), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

TEST_F(UiCtlStatTest, NumbersShowAsPositiveOrNegativeTextsWithoutOverflow) {
    const HFrame stat = Control(UiCtlStatProc, 0, {0, 0, 200, 30});
    struct Case {
        int32_t v;
        TextId text;
        uint32_t shown;
    };
    // Text 5 is the negative form and text 4 the positive one, which zero uses too. The number
    // shown is the magnitude as unsigned: for INT32_MIN it is 2147483648, one more than an int32_t
    // can hold, so negating the signed value would overflow.
    for (const Case& c : {Case{-12, 5, 12}, Case{0, 4, 0}, Case{7, 4, 7}, Case{INT32_MAX, 4, 2147483647u},
                          Case{INT32_MIN, 5, 2147483648u}}) {
        SendValue(stat, UI_CTL_STAT_MSG_SET_NUMBER, uint32_t(c.v));
        EXPECT_EQ(std::u16string(TextEncode(c.text, TEXT_PARAM_NUM1, c.shown, TEXT_PARAM_END)),
                  ValueText(stat))
            << c.v;
    }
    FrameInsets insets = {};
    Send(stat, FRAME_MSG_GET_CLIENT_RECT, &insets);
    EXPECT_EQ((FrameInsets{0, 2, 0, 2}), insets);
    EXPECT_ASSERT(Send(stat, UI_CTL_STAT_MSG_SET_NAME), "codedName");
    EXPECT_ASSERT(Send(stat, UI_CTL_STAT_MSG_SET_VALUE), "codedText");
}

TEST_F(UiCtlStatTest, AOneDigitValueBoxIsStillTwentyThreeWideAndAnEmptyNameAddsTheGapOnly) {
    const HFrame stat = Control(UiCtlStatProc, 0, {0, 0, 400, 30});
    SendValue(stat, UI_CTL_STAT_MSG_SET_NUMBER, 1);
    Tick();
    const Vec2 box = FrameMeasure(FrameGetChild(stat, UI_CTL_STAT_VALUE), {400, 30});
    EXPECT_GE(box.x, UI_CTL_STAT_VALUE_MIN_WIDTH);
    const Vec2 whole = FrameMeasure(stat, {400, 30});
    // No name was set, so the whole width is the value box plus the gap, with nothing added for
    // the name.
    EXPECT_FLOAT_EQ(box.x + UI_CTL_STAT_GAP, whole.x);
}

TEST_F(UiCtlStatTest, TheSectionBandAndTheAddButtonKeepTheirPlaces) {
    const HFrame panel = Make(m_parent, 2);
    FrameSetRect(panel, {0, 0}, {300, 200});
    FrameSubclass(panel, UiCtlSectionHeaderProc, 0);
    Tick();
    const std::vector<Drawn> band = Layer(panel, 0);
    ASSERT_FALSE(band.empty());
    // On a panel 300 by 200 the band is inset by 5 at each side and spans 180 to 212: 20 inside
    // the panel, which is the inset it reserves below, and 12 above its top edge.
    EXPECT_EQ((GrRect{5, 180, 295, 212}), band.back().rect);
    EXPECT_EQ((FrameInsets{0, 0, 0, 20}), Insets(panel));
    const HFrame add = Control(UiCtlAddBtnProc, 0, {0, 300, 100, 330});
    const HFrame plain = Control(UiCtlBtnProc, 0x40000, {0, 400, 100, 430});
    // The plain button gets the text with a literal plus, so the comparison below isolates the 16
    // that the add button has in extra width.
    CtlBtnSetCodedText(plain, TextEncode(8, TEXT_PARAM_LITERAL1, u"+", TEXT_PARAM_END));
    FrameSetClassFlags(plain, UiCtlBtnProc, 1, 0);
    Tick();
    EXPECT_FLOAT_EQ(FrameMeasure(plain, {500, 30}).x + 16, FrameMeasure(add, {500, 30}).x);
}

}  // namespace
