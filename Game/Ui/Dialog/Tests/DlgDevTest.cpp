// The developer tools: the sound dialog's tuning reaches the sound system and outlives the dialog,
// its form places 83 controls in rows, and the text-style dialog spells out each style record.
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"

namespace {

// Drives the developer sound and text dialogs through their child controls and checks what they
// show and pass on. The sound tuning lives outside the dialog, so SetUp resets it to keep one
// test's sliders from affecting the next. Sound category i owns three child codes: 14 + 3i for its
// name, 15 + 3i for its slider and 16 + 3i for its value text. The text tests compare generated
// descriptions with the style records and then look for them in the dialog's list.
class DlgDevTest : public DlgTesting::DlgTest {
protected:
    void SetUp() override {
        DlgTest::SetUp();
        DlgDevSoundReset();
    }
};

TEST_F(DlgDevTest, SoundDialogOpensWithItsInitialTuningAndToggles) {
    const HFrame dialog = DlgDevSoundToggle(m_parent);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Literal(u"1.50"), ChildText(dialog, 2));
    EXPECT_EQ(Literal(u"30%"), ChildText(dialog, 5));
    EXPECT_EQ(Literal(u"400%"), ChildText(dialog, 8));
    EXPECT_EQ(Literal(u"40'"), ChildText(dialog, 11));
    // The distances are the percentages above applied to 40': 30% gives 12 and 400% gives 160.
    EXPECT_EQ(Literal(u"DefMinDist: 12.00'"), ChildText(dialog, 12));
    EXPECT_EQ(Literal(u"DefMaxDist: 160.00'"), ChildText(dialog, 13));
    EXPECT_EQ(Literal(u"default"), ChildText(dialog, 14));
    // Category 22 is the last one. Its codes run from 80 to 82, which makes 83 controls counted
    // from 0.
    EXPECT_EQ(Literal(u"speech"), ChildText(dialog, 14 + 3 * 22));
    EXPECT_EQ(Literal(u"0"), ChildText(dialog, 16 + 3 * 22));
    // 29 rows 24 apart from 24: the last at 696, the form 48 beyond it.
    Tick();
    Vec2 position, size, parentSize;
    uint32_t flags = 0;
    FrameGetGeometry(dialog, &position, &size, &parentSize, &flags);
    EXPECT_EQ(404, size.x);
    EXPECT_EQ(744, size.y);
    // Text 13 alone on row 5 (y 144) at x 20, the last slider on row 28 (y 696) at x 84.
    const Rect text13 = FrameGetFrameRect(FrameGetChild(dialog, 13));
    const Rect slider = FrameGetFrameRect(FrameGetChild(dialog, 15 + 3 * 22));
    EXPECT_EQ(192, text13.x1 - text13.x0);
    EXPECT_EQ(256, slider.x1 - slider.x0);
    EXPECT_EQ(64, slider.x0 - text13.x0);
    // The form counts rows down from the top while rects grow upward, so the upper row has the
    // larger y1. The difference of 552 is 23 rows of 24.
    EXPECT_EQ(696 - 144, text13.y1 - slider.y1);
    EXPECT_EQ(24, slider.y1 - slider.y0);
    // A second toggle closes the open dialog and returns 0.
    EXPECT_EQ(0u, DlgDevSoundToggle(m_parent));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_FALSE(FrameGetChild(m_parent, DLG_DEV_SOUND_CHILD));
}

TEST_F(DlgDevTest, SoundSlidersSetTheDistanceModelAndCategoriesAndOutliveTheDialog) {
    HFrame dialog = DlgDevSoundToggle(m_parent);
    // 50% of 40' is the 20.00' expected below, and the sound system receives the same setting as
    // the factor 0.5.
    MoveSlider(dialog, 4, 50);  // MinDist
    EXPECT_EQ(Literal(u"50%"), ChildText(dialog, 5));
    EXPECT_EQ(Literal(u"DefMinDist: 20.00'"), ChildText(dialog, 12));
    const float expected[4] = {1.5f, 0.5f, 4.0f, 480.0f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], m_sound->last3dParams[i]) << i;
    // This slider counts in hundredths, so 275 shows as 2.75 and reaches the sound system as 2.75.
    MoveSlider(dialog, 1, 275);  // FallOff
    EXPECT_EQ(Literal(u"2.75"), ChildText(dialog, 2));
    EXPECT_FLOAT_EQ(2.75f, m_sound->last3dParams[0]);
    MoveSlider(dialog, 15 + 3 * 4, -1234);  // "skillb"
    EXPECT_EQ(Literal(u"-1234"), ChildText(dialog, 16 + 3 * 4));
    EXPECT_EQ(-1234, DlgDevSoundGetCategoryVolume(4));

    // Closing and reopening builds new controls, so the values found below must come from the
    // tuning kept outside the dialog.
    DlgDevSoundToggle(m_parent);
    dialog = DlgDevSoundToggle(m_parent);
    EXPECT_EQ(275u, DlgDevSoundGet3d().fallOff);
    EXPECT_EQ(50, DlgSliderGetValue(FrameGetChild(dialog, 4)));
    // 16 + 3 * 4 - 1 is 27, the same slider that was moved above as 15 + 3 * 4.
    EXPECT_EQ(-1234, DlgSliderGetValue(FrameGetChild(dialog, 16 + 3 * 4 - 1)));
    EXPECT_EQ(Literal(u"-1234"), ChildText(dialog, 16 + 3 * 4));
}

// The result is a copy, made before the local array is destroyed.
std::u16string Described(uint32_t style) {
    TArray<char16_t> text;
    DlgDevTextDescribeStyle(style, &text);
    return text.Ptr();
}

TEST_F(DlgDevTest, StyleDescriptionSpellsOutTheRecord) {
    for (uint32_t style = 0; style < 15; ++style) {
        const ConstTextStyle* record = ConstTxtStyleGet(style);
        const std::u16string text = Described(style);
        // Styles past the named ones, and font types past the named ones, read "?".
        if (style >= 12) {
            EXPECT_EQ(0u, text.find(u"    * Style: ? (")) << style;
        }
        char16_t color[96];
        // The expected line is built from the record itself, so changing a style's color does not
        // break the test.
        StrPrintf(color, 96, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", record->red, record->green,
                  record->blue, record->red, record->green, record->blue);
        EXPECT_NE(std::u16string::npos, text.find(color)) << style;
        // The closing blank line separates one description from whatever follows it.
        EXPECT_EQ(u"\n\n", text.substr(text.size() - 2)) << style;
        if (!record->flags) {
            EXPECT_NE(std::u16string::npos, text.find(u"    * Effects: 0\n")) << style;
        }
    }
    const std::u16string body = Described(0);
    EXPECT_EQ(0u, body.find(u"    * Style: BODY (0)\n    * Font: ")) << std::string(body.begin(), body.end());
}

// Names are listed from the lowest bit up, and a bit without a name gives a question mark in its
// place: 0x201 is 0x1, Bold, followed by the unnamed 0x200.
TEST_F(DlgDevTest, EffectNamesFollowTheBitsWithAQuestionMarkForUnnamedOnes) {
    struct Case {
        uint32_t flags;
        const char16_t* expected;
    } cases[] = {
        {0x0, u"    * Effects: 0\n"},
        {0x11, u"    * Effects: 0x11 (Bold, Shadow)\n"},
        {0x200, u"    * Effects: 0x200 (?)\n"},
        {0x180, u"    * Effects: 0x180 (Strikeout, Underline)\n"},
        {0x201, u"    * Effects: 0x201 (Bold, ?)\n"},
    };
    for (const Case& c : cases) {
        TArray<char16_t> text;
        DlgDevTextDescribeEffects(c.flags, &text);
        EXPECT_EQ(std::u16string(c.expected), std::u16string(text.Ptr())) << c.flags;
    }
}

TEST_F(DlgDevTest, TextDialogListsStylesAndColours) {
    const HFrame dialog = DlgDevTextOpen(m_parent);
    ASSERT_TRUE(dialog);
    // Opening again returns the dialog that is already there, unlike the sound dialog's toggle.
    EXPECT_EQ(dialog, DlgDevTextOpen(m_parent));
    const HFrame list = CtlViewGetPage(FrameGetChild(dialog, 0));
    ASSERT_TRUE(list);
    EXPECT_EQ(Coded(41), TextOf(CtlFrameListGetItemFrameId(list, 0)));
    // Each style takes two items with its description second, so style 3 is at 2 * 3 + 1 = 7.
    EXPECT_EQ(Literal(Described(3).c_str()), TextOf(CtlFrameListGetItemFrameId(list, 7)));
    TArray<char16_t> markup;
    // The 15 styles fill items 0 to 29 and the colors follow from 30, so 30 + 14 is the last color
    // and item 45 must not exist.
    CtlTextMlGetCodedText(CtlFrameListGetItemFrameId(list, 30 + 14), &markup);
    EXPECT_EQ(Literal(u"<c=@Warning>@Warning</c>"), std::u16string(markup.Ptr()));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 45));
}

}  // namespace
