// The game's edit box: its background by focus and editability, the input-method indicator's
// images, the marks kept out of typed and input-method text, and the procedures it hands the engine
// edit.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Tests/UiFixture.h"

#include <cstring>

namespace {

using UiTesting::Cell;
using UiTesting::Drawn;

// Checks the edit box through what it draws, the text it ends up holding and the answers it gives
// to queries. Drawing tests change focus or state, run Tick and then search the content layers for
// a texel. Text tests send character and composition messages and read the result back with Text.
// The indicator's image choice is a plain function, so its table test needs no fixture.
class UiCtlEditTest : public UiTesting::UiTest {
protected:
    HFrame Edit(uint32_t styles = 0) { return Control(UiCtlEditProc, styles | 0x1000, {10, 10, 310, 40}); }
    std::u16string Text(HFrame edit) {
        char16_t buffer[128] = {};
        CtlEditGetText(edit, buffer, 128);
        return buffer;
    }
    // Whether any layer of the frame shows the art's first cell.
    bool Shows(HFrame frame, uint32_t art) {
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            for (const Drawn& d : Layer(frame, layer)) {
                // One matching texel on one layer is enough, so a false result means that the art
                // appears nowhere in the frame.
                if (UiTesting::Near(d.texel, Cell(art)))
                    return true;
            }
        }
        return false;
    }
    void Type(HFrame edit, char16_t ch) {
        FrameCharMsg msg = {ch, 0, 0, 0};
        Send(edit, FRAME_MSG_CHAR, &msg);
    }
};

TEST(UiCtlEditImeTest, TheIndicatorFollowsLanguageAndStateAndNeverPassesItsList) {
    struct Case {
        uint32_t language, mode, image;
    };
    // The images of languages 2 and 3 fit a base plus the high half of mode: 4 + 1 = 5 and 4 + 3 =
    // 7 for language 2, 15 + 1 = 16 and 15 + 8 = 23 for language 3. One step further, 15 + 9 = 24,
    // is out of range. Language 1 goes by the low half instead: 0 gives image 0 and 7 gives image
    // 1.
    const Case cases[] = {
        {0, 1, UI_CTL_EDIT_IME_NONE},
        {5, 0x30000, UI_CTL_EDIT_IME_NONE},
        {1, 0, 0},
        {1, 7, 1},
        {2, 0x10000, 5},
        {2, 0x30000, 7},
        {3, 0x10000, 16},
        {3, 0x80000, 23},
        {3, 0x90000, UI_CTL_EDIT_IME_NONE},  // past the 24 images
        {2, 0xFFFF0000, UI_CTL_EDIT_IME_NONE},
        {4, 0x20000, UI_CTL_EDIT_IME_NONE},  // no images of its own
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.image, UiCtlEditImeIndicator(c.language, c.mode))
            << c.language << " " << std::hex << c.mode;
}

TEST_F(UiCtlEditTest, TheLitBackgroundNeedsFocusAndAnEditableText) {
    const HFrame edit = Edit();
    Tick();
    EXPECT_TRUE(Shows(edit, 134716));
    EXPECT_FALSE(Shows(edit, 134717));
    FrameSetFocus(edit);
    Tick();
    EXPECT_TRUE(Shows(edit, 134717));
    // Focus stays on the edit, so the return to the unlit art comes from read only alone.
    SendValue(edit, 91, 1);  // read only
    // Forces a redraw, so the checks see the new state whether or not message 91 asks for one
    // itself.
    FrameInvalidateContent(edit);
    Tick();
    EXPECT_TRUE(Shows(edit, 134716));
    EXPECT_FALSE(Shows(edit, 134717));
    EXPECT_EQ((FrameInsets{6, 3, 6, 3}), Insets(edit));
}

TEST_F(UiCtlEditTest, TheSelectionIsDrawnInTheGamesColour) {
    const HFrame edit = Edit();
    CtlEditSetText(edit, u"abcd");
    FrameSetFocus(edit);
    CtlEditSetSelection(edit, 1, 3);
    Tick();
    bool selection = false;
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        // The colour must match exactly, unlike the art lookup in Shows, which goes through Near.
        for (const Drawn& d : Layer(edit, layer))
            selection |= d.texel == 0x60A096DCu;
    }
    EXPECT_TRUE(selection);
}

TEST_F(UiCtlEditTest, MarksNeverReachTheTextFromTypingOrTheInputMethod) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    // The literal is split because \x01c would be read as the single character 0x1C. The loop also
    // visits the closing null, which the test on ch skips.
    for (char16_t ch :
         u"a\tb\x01"
         u"c")
        if (ch)
            Type(edit, ch);
    EXPECT_EQ(u"abc", Text(edit));

    uint32_t state[2] = {1, 1};
    Send(edit, FRAME_MSG_IME_STATE, state);
    const char16_t typed[] = u"x\x05y\x09z";
    uint8_t attributes[12] = {};
    // Start 2 and end 5 count the marks as well, so they are positions in the unfiltered text; in
    // the resulting "xyz" the same letters lie at 1 to 3.
    const uint32_t clause[3] = {2, 5, 1};  // "y\x09z" in the typed text
    memcpy(attributes, clause, 12);
    FrameImeCompositionMsg msg = {};
    msg.words[0] = 5;
    msg.words[1] = 5;
    msg.text = reinterpret_cast<const uint8_t*>(typed);
    // Counts 16-bit characters without the closing null, not bytes, although the text is passed as
    // a byte pointer. The attribute count of 1 likewise stands for one clause of three words, 12
    // bytes.
    msg.length = 5;
    msg.attributes = attributes;
    msg.attributeCount = 1;
    Send(edit, FRAME_MSG_IME_COMPOSITION, &msg);
    // The composed text stands alone here: the "abc" typed before is no longer in the edit.
    EXPECT_EQ(u"xyz", Text(edit));
    char16_t plain[] = u"1\x02\x09 2\x0A";
    // Works in place and returns the new length: of six characters \x02 and the tab go, while the
    // space and the line feed stay, leaving four. The comparison below covers those four, 8 bytes.
    EXPECT_EQ(4u, UiCtlEditDropMarks(plain, 6));
    EXPECT_EQ(0, memcmp(u"1 2\x0A", plain, 8));
}

TEST_F(UiCtlEditTest, TheBoxHandsTheEditTheGamesWindowsAndWarning) {
    const HFrame edit = Edit();
    // Starts zeroed, as do the other two structures, so a query that goes unanswered fails the
    // comparisons.
    CtlEditChildProcs procs = {};
    FrameSendMsg(edit, 97, nullptr, &procs);
    EXPECT_EQ(UiCtlImeCandProc, procs.candidates);
    EXPECT_EQ(UiCtlImeReadingProc, procs.reading);
    EXPECT_EQ(UiCtlScrollProc, procs.scroll);
    CtlEditCapsWarning warning = {};
    FrameSendMsg(edit, 96, nullptr, &warning);
    EXPECT_EQ(UiCtlTipProc, warning.proc);
    // Compares the coded text by content, since the two pointers need not be equal.
    EXPECT_EQ(std::u16string(TextEncodeId(42)),
              std::u16string(static_cast<const char16_t*>(warning.createParam)));
    const HFrame autoEdit = Control(UiCtlEditAutoProc, 0x1000, {10, 50, 310, 80});
    CtlEditAutoCompleteSettings settings = {};
    FrameSendMsg(autoEdit, 99, nullptr, &settings);
    EXPECT_EQ(UiCtlSelectTextProc, settings.itemProc);
    EXPECT_EQ(UiCtlEditAutoPopupProc, settings.listProc);
}

// The suggestion list below its edit keeps its thin edge at the top; above, at the bottom.
TEST_F(UiCtlEditTest, ThePopupSwapsItsVerticalInsetsAboveItsEdit) {
    const HFrame owner = Make(m_parent, 3);
    FrameSetRect(owner, {100, 100}, {300, 300});
    const HFrame below = Control(UiCtlEditAutoPopupProc, 0, {0, 20, 300, 100}, nullptr, owner);
    const HFrame above = Control(UiCtlEditAutoPopupProc, 0, {0, 200, 300, 280}, nullptr, owner, 1);
    // The insets depend on where each list lies against its owner, so layout has to run first. The
    // 2 then moves from the fourth value to the second.
    FrameLayoutRun();
    EXPECT_EQ((FrameInsets{4, 4, 4, 2}), Insets(below));
    EXPECT_EQ((FrameInsets{4, 2, 4, 4}), Insets(above));
}

}  // namespace
