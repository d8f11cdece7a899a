/*
 * Drives the auto-completing edit with typed characters, keys, focus changes and clicks, and
 * checks its text, its selection and the candidate list it opens. The tests begin with AutoEdit,
 * which loads the candidates before it gives the edit the focus. The list hangs under child 0 of
 * the edit, and that child exists just while the list is open, so a missing child is how the tests
 * see a closed list. Shown and Codes read the list back by walking its items.
 */
#include "Engine/Controls/Tests/CtlEditFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using CtlTesting::Sel;

class CtlEditAutoCompleteTest : public CtlTesting::CtlEditTest {
protected:
    HFrame AutoEdit(uint32_t styles = 0, float y = 400) {
        const HFrame edit = Control(CtlEditAutoCompleteProc, styles, {100, y, 300, y + 28});
        SetCandidates(edit, u"Abc\0abd\0xyz\0item 10\0item 9\0");
        FrameSetFocus(edit);
        Tick();
        return edit;
    }
    template <size_t N>
    void SetCandidates(HFrame edit, const char16_t (&strings)[N]) {
        // The literal ends each string with its own \0 and the language adds one more, which N
        // counts too. N - 1 drops that extra one: the five strings of AutoEdit take 27 units of an
        // array of 28.
        CtlEditAutoCompleteSetCandidates(edit, strings, N - 1);
    }
    HFrame ListOf(HFrame edit) {
        const HFrame view = FrameGetChild(edit, 0);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The shown items' texts in list order.
    std::vector<std::u16string> Shown(HFrame edit) {
        std::vector<std::u16string> texts;
        const HFrame list = ListOf(edit);
        for (HFrame item = list ? FrameGetRelative(list, 1, 0) : 0; item;
             item = FrameGetRelative(list, 5, item)) {
            // Hidden items are still children of the list; they are skipped here, while Codes
            // counts them too.
            if (!FrameIsShown(item))
                continue;
            TArray<char16_t> text;
            CtlTextSelectableGetText(item, &text);
            texts.emplace_back(text.Ptr());
        }
        return texts;
    }
    std::vector<uint32_t> Codes(HFrame edit) {
        std::vector<uint32_t> codes;
        const HFrame list = ListOf(edit);
        // The list is used without a check, so it must be open when Codes is called.
        for (HFrame item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item))
            codes.push_back(FrameGetChildCode(item));
        return codes;
    }
};

TEST_F(CtlEditAutoCompleteTest, TypingCompletesWithTheFirstCandidateAndSelectsTheAddedPart) {
    const HFrame edit = AutoEdit();
    EXPECT_FALSE(FrameGetChild(edit, 0)) << "no list while the text is empty";
    Type(edit, u"a");
    EXPECT_EQ((std::vector<std::u16string>{u"Abc", u"abd"}), Shown(edit));
    EXPECT_EQ(u"Abc", Text(edit));
    // The cursor stands at 3 and the other end at 1, so the added "bc" is selected and the next
    // character replaces it.
    EXPECT_EQ((Sel{3, 1}), Selection(edit));
    Type(edit, u"b");
    EXPECT_EQ(u"Abc", Text(edit));
    EXPECT_EQ((Sel{3, 2}), Selection(edit)) << "typing on overwrote the completion";
    // The first Backspace removes just the selected "c"; the two after it take "b" and "A".
    Key(edit, 18);
    EXPECT_EQ(u"Ab", Text(edit)) << "Backspace does not complete again";
    Key(edit, 18);
    Key(edit, 18);
    EXPECT_EQ(u"", Text(edit));
    EXPECT_FALSE(FrameGetChild(edit, 0)) << "an empty text closes the list";

    Type(edit, u"item ");
    EXPECT_EQ((std::vector<std::u16string>{u"item 9", u"item 10"}), Shown(edit)) << "numbers by value";
}

TEST_F(CtlEditAutoCompleteTest, ArrowsWalkTheShownItemsAndPastTheEndRestoreTheTypedText) {
    const HFrame edit = AutoEdit();
    Type(edit, u"a");
    Key(edit, 18);  // drop the completion: "A" typed
    EXPECT_EQ(u"A", Text(edit));
    Key(edit, CTL_KEY_DOWN);
    EXPECT_EQ(u"Abc", Text(edit));
    Key(edit, CTL_KEY_DOWN);
    EXPECT_EQ(u"abd", Text(edit));
    uint32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(ListOf(edit), &code));
    Key(edit, CTL_KEY_DOWN);
    EXPECT_EQ(u"A", Text(edit)) << "past the last: the typed text again";
    EXPECT_FALSE(CtlFrameListGetSelection(ListOf(edit), &code));
    Key(edit, CTL_KEY_UP);
    EXPECT_EQ(u"abd", Text(edit)) << "Up from nothing: the last";
    Tick();
    const HFrame first = CtlFrameListGetItemFrameId(ListOf(edit), 0);
    Mouse(first, FRAME_MSG_MOUSE_DOWN, 1, 1);
    EXPECT_EQ(u"abd", Text(edit)) << "items take a click on its release";
    Mouse(first, FRAME_MSG_MOUSE_UP, 1, 1);
    EXPECT_EQ(u"Abc", Text(edit)) << "a click takes the item";
    EXPECT_EQ((Sel{3, 0}), Selection(edit));
    EXPECT_FALSE(FrameGetChild(edit, 0)) << "and closes the list";
}

TEST_F(CtlEditAutoCompleteTest, TheSameStringsKeepTheirIds) {
    const HFrame edit = AutoEdit(CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES);
    ASSERT_TRUE(FrameGetChild(edit, 0)) << "shown on focus";
    EXPECT_EQ(5u, Shown(edit).size());
    const std::vector<uint32_t> before = Codes(edit);
    SetCandidates(edit, u"ABC\0abd\0xyz\0item 10\0item 9\0");
    EXPECT_EQ(before, Codes(edit)) << "equal without case: same items";
    SetCandidates(edit, u"abd\0xyz\0item 10\0item 9\0new\0");
    std::vector<uint32_t> after = Codes(edit);
    // Codes come in list order, which need not be the order they were given in, so they are sorted
    // to compare the set alone. Code 0 went with Abc and is not given out again.
    std::sort(after.begin(), after.end());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), after) << "only Abc's item went; the new one is 5";
    Key(edit, 65, 2);
    Key(edit, 18);
    EXPECT_TRUE(FrameGetChild(edit, 0)) << "stays open while empty";
    FrameSetFocus(0);
    EXPECT_FALSE(FrameGetChild(edit, 0));
}

TEST_F(CtlEditAutoCompleteTest, TheListHangsBelowUnlessItWouldLeaveTheScreen) {
    const HFrame high = AutoEdit(0, 400);
    Type(high, u"a");
    Tick();
    const Rect below = FrameGetFrameRect(FrameGetChild(high, 0));
    // y grows upwards: the edit covers 400 to 428, so a list below it has its top, y1, at 400.
    EXPECT_FLOAT_EQ(400, below.y1) << "under the edit";
    EXPECT_FLOAT_EQ(100, below.x0);
    EXPECT_FLOAT_EQ(200, below.x1 - below.x0);
    FrameSetFocus(0);
    // At y 10 there is too little room underneath. The edit's top is 10 + 28 = 38, where the
    // list's lower side must then sit.
    const HFrame low = AutoEdit(0, 10);
    Type(low, u"a");
    Tick();
    const Rect above = FrameGetFrameRect(FrameGetChild(low, 0));
    EXPECT_FLOAT_EQ(38, above.y0) << "above the edit";
}

}  // namespace
