/*
 * Checks the edit control from the outside: messages and keys go in, and the stored text, the
 * cursor and selection, the notifications to the parent and the drawn layers are compared. The
 * first part covers single-line behaviour such as the character filter, the length limit, keys,
 * focus, input-method messages and drawing. The second part uses a multi-line edit and checks
 * paging, columns, the wheel and the scroll bar. What is drawn or depends on line layout is
 * compared after a Tick, because changing the text does not lay it out at once. The key tables are
 * sequences in which each row starts from the state the row before it left.
 */
#include "Engine/Controls/Tests/CtlEditFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using CtlTesting::CtlEditTest;
using CtlTesting::Drawn;
using CtlTesting::Sel;

TEST_F(CtlEditTest, ClassCreationAssertsStyleConflictsInOrderAndAddsTheTabStop) {
    // The class procedure is called directly with a creation message, so no frame is needed. It
    // gets a pointer to the styles and may change them; the lambda returns its own copy to show
    // what was added.
    auto classCreate = [](uint32_t styles) {
        FrameClassCreateData create = {};
        create.styles = &styles;
        FrameMsgHdr hdr = {};
        hdr.msgId = FRAME_MSG_CLASS_CREATE;
        CtlEditProc(hdr, &create, nullptr);
        return styles;
    };
    // These styles also break the rule that multi-word needs alpha or numeric. The text of the
    // assertion shows that the rule on input method and password is tested first.
    EXPECT_ASSERT(
        classCreate(CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_MULTIWORD),
        "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
    // This pair breaks both multi-word rules. The missing alpha or numeric is reported first, so
    // the next call adds alpha to reach the last rule.
    EXPECT_ASSERT(classCreate(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_WHITESPACE),
                  "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
                  "CTL_EDIT_STYLE_NUMERIC)) )");
    EXPECT_ASSERT(
        classCreate(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NO_WHITESPACE),
        "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
    EXPECT_EQ(CTL_STYLE_TAB_STOP | CTL_EDIT_STYLE_NUMERIC, classCreate(CTL_EDIT_STYLE_NUMERIC));
    const HFrame edit = Edit();
    EXPECT_TRUE(FrameTestStyles(edit, CTL_STYLE_TAB_STOP));
    EXPECT_TRUE(FrameHasClass(edit, CtlDefProc));
    FrameInsets insets = FrameGetClientRect(edit);
    // The inset of 4 on each side explains later sizes: an edit 28 high has a client 20 high, and
    // widths get 8 added.
    EXPECT_EQ(4, insets.left);
    EXPECT_EQ(4, insets.top);
}

TEST_F(CtlEditTest, TheFilterTakesItsStepsInOrder) {
    struct Row {
        uint32_t styles;
        // before and after are the neighbours at the cursor, with 0 where there is none. A wanted
        // 0 means that the character is refused.
        char16_t ch, before, after, want;
    };
    const uint32_t BOTH = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
    const uint32_t WORDS = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA;
    // The order of the steps decides several rows. Control characters are turned into spaces
    // first, so a tab is refused as white space, and a newline in a single-line edit is already a
    // space when the newline style is looked at. With both case styles, a letter at the start of a
    // word becomes a capital and one after a letter becomes small.
    const Row rows[] = {
        {0, 7, 0, 0, u' '},  // control characters become spaces
        {0, 127, 0, 0, u' '},
        {0, 10, 0, 0, u' '},  // newline only in multi-line
        {CTL_EDIT_STYLE_MULTILINE, 10, u'a', 0, 10},
        {CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, 10, u'a', 0, 0},
        {CTL_EDIT_STYLE_NO_NEWLINE, 10, u'a', 0, u' '},  // already a space: allowed
        {CTL_EDIT_STYLE_LOWERCASE, u'Q', 0, 0, u'q'},
        {CTL_EDIT_STYLE_UPPERCASE, u'q', 0, 0, u'Q'},
        {BOTH, u'h', 0, 0, u'H'},
        {BOTH, u'E', u'H', 0, u'e'},
        {BOTH, u'w', u' ', 0, u'W'},
        {CTL_EDIT_STYLE_NO_WHITESPACE, u'\t', u'a', 0, 0},
        {CTL_EDIT_STYLE_NO_WHITESPACE, u' ', u'a', 0, 0},
        {CTL_EDIT_STYLE_NO_WHITESPACE, 9, u'a', 0, 0},  // a tab becomes a space, refused
        {WORDS, u' ', 0, u'a', 0},                      // no leading space
        {WORDS, u' ', u' ', 0, 0},                      // no double space
        {WORDS, u' ', u'a', u' ', 0},
        {WORDS, u'\t', u'a', u'b', u' '},  // a space all the same
        {WORDS, u'1', u'a', 0, 0},
        {CTL_EDIT_STYLE_NUMERIC, u'7', 0, 0, u'7'},
        {CTL_EDIT_STYLE_NUMERIC, u'x', 0, 0, 0},
        {CTL_EDIT_STYLE_ALPHA, u'\u00e9', 0, 0, u'\u00e9'},
        {CTL_EDIT_STYLE_ALPHA, u'5', 0, 0, 0},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, u'5', 0, 0, u'5'},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, u'-', 0, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.want, CtlEditCharFilter(r.styles, r.ch, r.before, r.after))
            << std::hex << r.styles << " " << uint32_t(r.ch);
}

TEST_F(CtlEditTest, TypedTextObeysTheStyles) {
    struct Row {
        uint32_t styles;
        std::u16string typed;
        std::u16string stored;
        std::u16string read;
    };
    // In the multi-word row the leading blank and the second blank in a row are refused, and the
    // tab becomes a blank. The last blank is stored, since another word may follow, but reading
    // leaves it out.
    const Row rows[] = {
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, u"hELLO wORLD", u"Hello World", u"Hello World"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, u" ab  c\td ", u"ab c d ", u"ab c d"},
        {CTL_EDIT_STYLE_NUMERIC, u"a1b2", u"12", u"12"},
        {0,
         u"a\x01"
         u"b\x1f",
         u"a b ", u"a b "},
    };
    for (const Row& r : rows) {
        const HFrame edit = Edit(r.styles);
        Type(edit, r.typed);
        EXPECT_EQ(r.stored, Stored(edit)) << std::hex << r.styles;
        EXPECT_EQ(r.read, Text(edit));
        // The length matches the text as read and not as stored: "ab c d " is held with 7
        // characters and reported as 6.
        EXPECT_EQ(r.read.size(), CtlEditGetTextLength(edit));
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, TheLimitCountsTheTerminatorAndCutsText) {
    const HFrame edit = Edit();
    CtlMsgSend90(edit, 10);
    Type(edit, u"0123456789abc");
    EXPECT_EQ(u"012345678", Text(edit)) << "10 holds 9 characters; a full edit takes no more";
    // Of the 13 characters typed, 9 are taken and 4 refused, with one notification for each.
    std::vector<uint32_t> notes(9, CTL_EDIT_NOTIFY_CHANGED);
    notes.insert(notes.end(), 4, CTL_EDIT_NOTIFY_REFUSED);
    EXPECT_EQ(notes, Notes()) << "each character it could not take is told";
    // The full edit gives back the 3 selected characters, so "x" fits and 7 remain.
    CtlEditSetSelection(edit, 2, 5);
    Type(edit, u"x");
    EXPECT_EQ(u"01x5678", Text(edit)) << "the selection's room is free";
    // Cursor 7 and selection end 6 both lie past the 4 characters that the next limit leaves.
    CtlEditSetSelection(edit, 7, 6);
    CtlMsgSend90(edit, 5);
    EXPECT_EQ(u"01x5", Text(edit));
    EXPECT_EQ((Sel{4, 4}), Selection(edit)) << "cursor and selection are clamped";
    EXPECT_ASSERT(CtlMsgSend90(edit, 0), "charCount >= 1");
    // A limit of 1 holds the terminator alone, so the edit is emptied and takes nothing more.
    CtlMsgSend90(edit, 1);
    EXPECT_EQ(u"", Text(edit));
    Type(edit, u"a");
    EXPECT_EQ(u"", Text(edit));
    CtlMsgSend90(edit, CTL_EDIT_DEFAULT_MAX_CHARS);
    CtlEditSetText(edit, std::u16string(70000, u'x').c_str());
    // The default limit counts the terminator as well, so the 70000 characters are cut to one less
    // than the limit.
    EXPECT_EQ(65534u, CtlEditGetTextLength(edit));
}

// What the edit does not take is told to its parent with the reason and the character, never
// dropped without a word: a character its styles refuse, and one that finds the edit full.
TEST_F(CtlEditTest, InputTheEditDoesNotTakeIsToldWithItsReason) {
    std::vector<std::pair<uint32_t, char16_t>> told;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == CTL_EDIT_NOTIFY_REFUSED && notify->data) {
            const auto* refusal = static_cast<const CtlEditRefusal*>(notify->data);
            told.push_back({refusal->reason, refusal->character});
        }
        return false;
    });
    struct Row {
        uint32_t styles;
        uint32_t limit;
        std::u16string typed;
        std::u16string kept;
        std::vector<std::pair<uint32_t, char16_t>> told;
    };
    // The two case styles together capitalise each word and make the rest of it small.
    const uint32_t NAME = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD |
                          CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
    // A refused character leaves no trace for the case rule. Without the apostrophe "N" follows
    // "O" directly and becomes "n", and "T" becomes "t" in the same way, while the letter after
    // the blank keeps its capital.
    const Row rows[] = {
        // A name's edit keeps letters of any script and tells of the apostrophe and the hyphen.
        {NAME,
         CTL_EDIT_DEFAULT_MAX_CHARS,
         u"O'Neil-Tour \u00c9lise",
         u"Oneiltour \u00c9lise",
         {{CTL_EDIT_REFUSED_CHARACTER, u'\''}, {CTL_EDIT_REFUSED_CHARACTER, u'-'}}},
        // A second space between words is told as a space.
        {NAME, CTL_EDIT_DEFAULT_MAX_CHARS, u"Ab  Cd", u"Ab Cd", {{CTL_EDIT_REFUSED_CHARACTER, u' '}}},
        // A full edit tells of every character past its room.
        {0, 4, u"abcde", u"abc", {{CTL_EDIT_REFUSED_FULL, u'd'}, {CTL_EDIT_REFUSED_FULL, u'e'}}},
        {0, CTL_EDIT_DEFAULT_MAX_CHARS, u"a'b-c", u"a'b-c", {}},
    };
    for (const Row& r : rows) {
        const HFrame edit = Edit(r.styles);
        CtlMsgSend90(edit, r.limit);
        // The list is shared by the rows, so it is emptied after the limit is set and before the
        // typing that is checked.
        told.clear();
        Type(edit, r.typed);
        EXPECT_EQ(r.kept, Text(edit)) << std::hex << r.styles;
        EXPECT_EQ(r.told, told) << std::hex << r.styles;
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, KeysMoveEditAndNotify) {
    const HFrame edit = Edit();
    CtlEditSetText(edit, u"one two three");
    Notes();
    struct Row {
        uint32_t key;
        uint32_t modifiers;
        Sel want;
        std::u16string text;
        std::vector<uint32_t> notes;
    };
    // The modifiers are bits that can be joined, as Ctrl and Shift are below.
    const uint32_t CTRL = 2, SHIFT = 4, ALT = 1;
    // The order matters, since each row acts on the text and selection left by the one before. The
    // pairs are cursor first, then the other end: {13, 4} means that the cursor moved on to 13
    // while the end at 4 stayed. Key 65 without Ctrl changes nothing because characters reach the
    // edit through a separate message.
    const Row rows[] = {
        {24, 0, {0, 0}, u"one two three", {}},      // Home
        {29, 0, {0, 0}, u"one two three", {}},      // Left at 0 stays
        {30, SHIFT, {1, 0}, u"one two three", {}},  // Shift+Right extends
        {30, SHIFT, {2, 0}, u"one two three", {}},
        {29, 0, {0, 0}, u"one two three", {}},     // Left collapses to the lower end
        {30, CTRL, {4, 4}, u"one two three", {}},  // word end
        {30, CTRL | SHIFT, {8, 4}, u"one two three", {}},
        {30, 0, {8, 8}, u"one two three", {}},       // Right collapses to the higher end
        {29, CTRL, {4, 4}, u"one two three", {}},    // word start
        {23, SHIFT, {13, 4}, u"one two three", {}},  // End keeps the selection end
        {30, 0, {13, 13}, u"one two three", {}},
        {30, 0, {13, 13}, u"one two three", {}},   // Right at the end stays
        {19, 0, {13, 13}, u"one two three", {7}},  // Delete at the end still notifies
        {18, 0, {12, 12}, u"one two thre", {7}},
        {65, CTRL, {12, 0}, u"one two thre", {}},  // Ctrl+A
        {65, 0, {12, 0}, u"one two thre", {}},
        {18, ALT, {12, 0}, u"one two thre", {}},  // nothing with Alt
        {18, 0, {0, 0}, u"", {7}},
        {18, 0, {0, 0}, u"", {7}},  // Backspace at 0 still notifies
        {9, 0, {0, 0}, u"", {11}},
        {20, 0, {0, 0}, u"", {10}},
        {105, 0, {0, 0}, u"", {10}},
        {22, 0, {0, 0}, u"", {12}},
    };
    for (const Row& r : rows) {
        Key(edit, r.key, r.modifiers);
        EXPECT_EQ(r.want, Selection(edit)) << "key " << r.key << " mods " << r.modifiers;
        EXPECT_EQ(r.text, Text(edit)) << "key " << r.key;
        EXPECT_EQ(r.notes, Notes()) << "key " << r.key;
    }
}

TEST_F(CtlEditTest, ReadOnlyEditsRefuseChangesButMove) {
    const HFrame edit = Edit();
    CtlEditSetText(edit, u"fixed");
    SendValue(edit, 91, 1);
    uint32_t readOnly = 0;
    // Message 86 writes the read-only state through its result pointer. The call without that
    // pointer further down has to assert.
    Send(edit, 86, nullptr, &readOnly);
    EXPECT_EQ(1u, readOnly);
    Type(edit, u"x");
    Key(edit, 18);
    // Key 88 with Ctrl is the cut key, which must leave a read-only text alone. The message 88
    // sent at the end of this test is something else.
    Key(edit, 88, 2);
    EXPECT_EQ(u"fixed", Text(edit));
    Key(edit, 24);
    EXPECT_EQ((Sel{0, 0}), Selection(edit));
    EXPECT_EQ(std::vector<uint32_t>{}, Notes());
    EXPECT_ASSERT(Send(edit, 86), "readOnly");
    // The count includes the terminator, so "fixed" has 6 entries. Index 5, behind the last
    // character, is allowed and 6 is the first that asserts.
    EXPECT_ASSERT(CtlEditSetSelection(edit, 6, 0), "selection.cursorIndex < m_text.Count()");
    EXPECT_ASSERT(CtlEditSetSelection(edit, 0, 6), "selection.selectionTermIndex < m_text.Count()");
    EXPECT_ASSERT(CtlEditSetText(edit, nullptr), "text");
    EXPECT_ASSERT(Send(edit, 88), "textLen");
}

TEST_F(CtlEditTest, AKeyWhoseNotificationDestroysTheEditStopsThere) {
    const HFrame edit = Edit();
    // The parent destroys the edit in the middle of its own key handling. Nothing after that
    // notification may use the edit any more.
    spy.On(m_parent, FRAME_MSG_NOTIFY, [edit](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        if (static_cast<const FrameNotifyData*>(data)->notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameDestroy(edit);
        return false;
    });
    Key(edit, CTL_KEY_ENTER);
    EXPECT_FALSE(FrameIsValid(edit));
}

TEST_F(CtlEditTest, FocusSelectsAllAndLosingItCollapses) {
    const HFrame edit = Edit();
    CtlEditSetText(edit, u"hello");
    CtlEditSetSelection(edit, 1, 1);
    Notes();
    FrameSetFocus(edit);
    EXPECT_EQ((Sel{5, 0}), Selection(edit));
    EXPECT_EQ(std::vector<uint32_t>{8}, Notes());
    FrameSetFocus(0);
    // The selection collapses to the cursor at 5, not to the lower end.
    EXPECT_EQ((Sel{5, 5}), Selection(edit));
    EXPECT_EQ(std::vector<uint32_t>{9}, Notes());

    const HFrame keep = Edit(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(keep, u"hello");
    CtlEditSetSelection(keep, 1, 3);
    FrameSetFocus(keep);
    // With this style neither gaining nor losing the focus touches the selection, so the same pair
    // is expected twice.
    EXPECT_EQ((Sel{1, 3}), Selection(keep));
    FrameSetFocus(0);
    EXPECT_EQ((Sel{1, 3}), Selection(keep));

    const HFrame fixed = Edit();
    CtlEditSetText(fixed, u"hello");
    CtlEditSetSelection(fixed, 2, 2);
    SendValue(fixed, 91, 1);
    FrameSetFocus(fixed);
    EXPECT_EQ((Sel{2, 2}), Selection(fixed)) << "read-only keeps its cursor";
}

TEST_F(CtlEditTest, TheInputMethodsIndexesAreKeptWithinTheText) {
    const HFrame edit = Edit();
    CtlEditSetText(edit, u"abc");
    uint32_t state[2] = {1, 1};  // mode, indicator
    Send(edit, FRAME_MSG_IME_STATE, state);
    Notes();
    // The "c" is written as \x63 because a plain "c" after \x01 would be read as part of that
    // escape.
    const char16_t text[] = u"ab\x01\x63";  // a control character from the input method
    // There are three words to a clause. The 99 in the second one lies far beyond the 4 characters
    // of the text.
    const uint32_t clauses[] = {0, 2, 1, 1, 99, 3};
    // Both 9 and 40 lie past the 4 characters and are cut to 4. The last number counts clauses,
    // not words.
    FrameImeCompositionMsg msg = {{9, 40, 0, 1, 0},
                                  reinterpret_cast<const uint8_t*>(text),
                                  4,
                                  reinterpret_cast<const uint8_t*>(clauses),
                                  2};
    Send(edit, FRAME_MSG_IME_COMPOSITION, &msg);
    EXPECT_EQ(u"ab c", Stored(edit));
    EXPECT_EQ((Sel{4, 4}), Selection(edit));
    EXPECT_EQ(std::vector<uint32_t>{7}, Notes());
    Tick();  // the clauses reach past the text: clipped, drawn without reading past it
    // The words are the caret, the start and the end. The caret is one end of the selection, and
    // the other is whichever of the two it does not equal, here 1.
    uint32_t sel[3] = {2, 1, 2};
    Send(edit, FRAME_MSG_IME_SELECTION, sel);
    EXPECT_EQ((Sel{2, 1}), Selection(edit)) << "the end equals the caret: the start is the other end";
    // The caret and end are compared as sent: 50 and 60 differ, so the end is the other side and
    // both are cut to 4. If they were cut first they would be equal, and the start 0 would be
    // taken.
    uint32_t far[3] = {50, 0, 60};
    Send(edit, FRAME_MSG_IME_SELECTION, far);
    EXPECT_EQ((Sel{4, 4}), Selection(edit));

    // With the indicator at 0 the same composition message is ignored, so no change is told.
    uint32_t off[2] = {0, 0};
    Send(edit, FRAME_MSG_IME_STATE, off);
    Send(edit, FRAME_MSG_IME_COMPOSITION, &msg);
    EXPECT_EQ(std::vector<uint32_t>{}, Notes()) << "no composition without an indicator";
}

TEST_F(CtlEditTest, TheHintShowsInAnEmptyEditAndClicksLeaveTheCursorAtZero) {
    const HFrame edit = Edit();
    Hint(edit, u"Name");
    FrameSetFocus(edit);
    Tick();
    EXPECT_EQ(u"Name", Shown(edit));
    const std::vector<Drawn> caret = Layer(edit, 7);
    ASSERT_EQ(1u, caret.size());
    EXPECT_EQ(0xfff0f0f0u, caret[0].color);
    // The caret is drawn after the hint although the cursor is at 0, as the hint is not part of
    // the text.
    EXPECT_FLOAT_EQ(TextWidth(u"Name") + 1, caret[0].rect.x1) << "the caret after the hint";
    // x 30 lies inside the edit where the hint is drawn. The stored text is empty, so 0 is the
    // only position the click can give.
    Mouse(edit, FRAME_MSG_MOUSE_DOWN, 30, 5);
    EXPECT_EQ((Sel{0, 0}), Selection(edit));
    Type(edit, u"x");
    Tick();
    EXPECT_EQ(u"x", Shown(edit));
}

TEST_F(CtlEditTest, PasswordsShowStars) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_PASSWORD);
    Type(edit, u"secret");
    Tick();
    EXPECT_EQ(u"******", Shown(edit));
    EXPECT_EQ(u"secret", Text(edit));
}

TEST_F(CtlEditTest, OneLineScrollsInWholeStepsOf80) {
    // A client one unit narrower than 20 characters.
    const float w = TextWidth(u"a");
    ASSERT_LT(w, 40);
    // 19 characters fit and the twentieth is one unit too wide, so the scrolling starts exactly
    // there.
    const float client = 20 * w - 1;
    // The 8 added are the insets of 4 on both sides.
    const HFrame edit = Edit(0, {0, 0, client + 8, 28});
    FrameSetFocus(edit);
    Type(edit, std::u16string(19, u'a'));
    Tick();
    EXPECT_EQ(0, TextX(edit)) << "19 characters fit";
    Type(edit, u"b");
    Tick();
    EXPECT_EQ(-80, TextX(edit)) << "one character too wide scrolls by a whole step";
    // This is the smallest number of characters that no longer fits after one step, less the 20
    // already there. For a width of 10 the client is 199, 279 units are reached after one step,
    // and floor(27.9) + 1 - 20 = 8 more characters make 280.
    const auto more = uint32_t(std::floor((client + 80) / w)) + 1 - 20;
    Type(edit, std::u16string(more, u'c'));
    Tick();
    EXPECT_EQ(-160, TextX(edit));
    Key(edit, 24);
    Tick();
    EXPECT_EQ(0, TextX(edit));
    Key(edit, 23);
    Tick();
    EXPECT_EQ(-160, TextX(edit));
    Key(edit, 65, 2);
    Key(edit, 18);
    Tick();
    EXPECT_EQ(0, TextX(edit)) << "an empty text sits at the indent";
    const std::vector<Drawn> caret = Layer(edit, 7);
    ASSERT_EQ(1u, caret.size());
    EXPECT_EQ(2 * FrameGetUiScale(), caret[0].rect.x1 - caret[0].rect.x0);
    EXPECT_LE(0, caret[0].rect.x0) << "moved right to stay inside";
}

TEST_F(CtlEditTest, TheSelectionAndBackgroundDrawInTheirColours) {
    const HFrame edit = Edit(0, {0, 0, 200, 28});
    CtlEditSetText(edit, u"abcdef");
    Tick();
    std::vector<Drawn> background = Layer(edit, 0);
    ASSERT_FALSE(background.empty());
    EXPECT_EQ(0xff464646u, background.back().color);
    FrameSetFocus(edit);
    // The cursor is in front of or behind the other end; the rectangle runs from the lower to the
    // higher, so 4 and 1 cover the characters 1 to 3.
    CtlEditSetSelection(edit, 4, 1);
    Tick();
    background = Layer(edit, 0);
    EXPECT_EQ(0xff555555u, background.back().color);
    const std::vector<Drawn> selection = Layer(edit, 8);
    ASSERT_EQ(1u, selection.size());
    EXPECT_EQ(0x60a096dcu, selection[0].color);
    const float w = TextWidth(u"a");
    // The height is that of the client, 28 less the two insets of 4.
    EXPECT_EQ((GrRect{w, 0, 4 * w, 20}), selection[0].rect);
    EXPECT_TRUE(Layer(edit, 7).empty()) << "no caret with a selection";
    // There is one value for each of the six characters. The two neighbours with the value 1 are
    // joined into one rectangle from w to 3w, which reaches one unit past the client above and
    // below; 0 draws nothing.
    const uint32_t classes[] = {0, 1, 1, 2, 0, 0};
    CtlEditSetIndexList(edit, 6, classes);
    Tick();
    const std::vector<Drawn> runs = Layer(edit, 4);
    ASSERT_EQ(1u, runs.size()) << "value 2 has no colour";
    EXPECT_EQ(0x80fa3232u, runs[0].color);
    EXPECT_EQ((GrRect{w, -1, 3 * w, 21}), runs[0].rect);
}

}  // namespace

namespace {

using CtlTesting::Sel;

// In a multi-line edit child 0 is the scroll bar. The tests compare the first drawn line with the
// bar's own position, as both have to follow each scroll.
class CtlEditMultiTest : public CtlTesting::CtlEditTest {
protected:
    // Ten lines "L0" .. "L9" of three characters each (newline included), three lines shown.
    HFrame Lines() {
        const float font = FrameGetFontHeight(m_parent);
        // The height is three lines, 8 for the insets and 1 to spare, so that rounding cannot cost
        // a line and a fourth does not fit.
        const HFrame edit = Edit(CTL_EDIT_STYLE_MULTILINE, {0, 0, 200, 3 * font + 8 + 1});
        CtlEditSetText(edit, u"L0\nL1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9");
        Tick();
        return edit;
    }
    std::u16string First(HFrame edit) {
        const std::vector<Drawn> lines = Layer(edit, FRAME_LAYER_TEXT);
        return lines.empty() ? u"" : lines[0].text;
    }
    int32_t BarPos(HFrame edit) {
        int32_t pos = -1;
        Send(FrameGetChild(edit, 0), 89, nullptr, &pos);
        return pos;
    }
};

TEST_F(CtlEditMultiTest, PagesMoveTheCursorAndTheShownLines) {
    const HFrame edit = Lines();
    ASSERT_TRUE(FrameGetChild(edit, 0)) << "the scroll bar is child 0";
    EXPECT_EQ(u"L0", First(edit));
    EXPECT_EQ(3u, Layer(edit, FRAME_LAYER_TEXT).size());
    CtlScrollRange range = {};
    CtlScrollGetRange(&range, FrameGetChild(edit, 0));
    // Ten lines with three shown leave 10 - 3 = 7 as the last line that can be on top.
    EXPECT_EQ(7, range.max) << "the last page starts at line 7";
    struct Row {
        uint32_t key;
        uint32_t cursor;
        const char16_t* first;
    };
    const Row rows[] = {
        {26, 9, u"L3"},  {26, 18, u"L6"}, {26, 27, u"L7"},  // the page after L6 is cut to the last page
        {26, 21, u"L7"},                                    // on the last page: the first shown character
        {27, 12, u"L4"}, {27, 3, u"L1"},  {27, 0, u"L0"},  {27, 0, u"L0"},  // Page Up at 0 changes nothing
    };
    for (const Row& r : rows) {
        Key(edit, r.key);
        Tick();
        EXPECT_EQ(r.cursor, Selection(edit).cursor) << "key " << r.key;
        EXPECT_EQ(r.first, First(edit));
    }
    Key(edit, 23, 2);  // Ctrl+End: the end of the text, shown
    Tick();
    // Ten lines of 3 make 30, less the newline that the last line does not have.
    EXPECT_EQ(29u, Selection(edit).cursor);
    EXPECT_EQ(u"L7", First(edit));
    EXPECT_EQ(7, BarPos(edit));
}

TEST_F(CtlEditMultiTest, WhenAllFitsEveryRangeIsTheWholeText) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_MULTILINE, {0, 0, 200, 200});
    CtlEditSetText(edit, u"one\ntwo\nthree");
    Tick();
    CtlEditSetSelection(edit, 9, 9);
    Key(edit, 27);
    EXPECT_EQ(0u, Selection(edit).cursor);
    CtlEditSetSelection(edit, 9, 9);
    Key(edit, 26);
    // The whole text is already the last page, so Page Down goes to the first shown character,
    // which here is the start of the text.
    EXPECT_EQ(0u, Selection(edit).cursor);
    uint32_t page = 0;
    Send(FrameGetChild(edit, 0), 88, nullptr, &page);
    EXPECT_EQ(3u, page);
}

TEST_F(CtlEditMultiTest, UpAndDownKeepTheirColumn) {
    const HFrame edit = Edit(CTL_EDIT_STYLE_MULTILINE, {0, 0, 200, 200});
    CtlEditSetText(edit, u"abcdef\nab\nabcdef");
    Tick();
    // The lines start at 0, 7 and 10. The cursor goes to the start of the text and five to the
    // right, which makes column 5 the one to keep.
    Key(edit, 24, 2);
    for (int i = 0; i < 5; ++i)
        Key(edit, 30);
    Tick();
    EXPECT_EQ((Sel{5, 5}), Selection(edit));
    Key(edit, 28);
    Tick();
    EXPECT_EQ(9u, Selection(edit).cursor) << "the short line's end";
    Key(edit, 28, 4);
    Tick();
    // The short line stopped the cursor at 9, but column 5 is remembered, so the third line gives
    // 10 + 5 = 15.
    EXPECT_EQ((Sel{15, 9}), Selection(edit)) << "column 5 again; Shift keeps the selection end";
    Key(edit, 31);
    Key(edit, 31);
    EXPECT_EQ((Sel{5, 5}), Selection(edit));
    Key(edit, 23);
    Tick();
    Key(edit, 28);
    EXPECT_EQ(9u, Selection(edit).cursor) << "End: the far right column";
    Key(edit, 24);
    EXPECT_EQ(7u, Selection(edit).cursor) << "Home: the line's start";
    Key(edit, CTL_KEY_ENTER);
    EXPECT_EQ(u"abcdef\n\nab\nabcdef", Text(edit));
    // In a multi-line edit Enter first changes the text (7) and is then told as well (10).
    EXPECT_EQ((std::vector<uint32_t>{7, 10}), Notes());
}

TEST_F(CtlEditMultiTest, TheWheelAndTheBarScrollByLines) {
    const HFrame edit = Lines();
    FrameMouseMsg wheel = {};
    // One notch is 120. The first -60 is kept and scrolls nothing; the second completes the notch
    // and moves one line.
    wheel.wheel = -60;
    Send(edit, FRAME_MSG_MOUSE_WHEEL, &wheel);
    Tick();
    EXPECT_EQ(u"L0", First(edit)) << "half a notch";
    Send(edit, FRAME_MSG_MOUSE_WHEEL, &wheel);
    Tick();
    EXPECT_EQ(u"L1", First(edit));
    wheel.wheel = 120;
    Send(edit, FRAME_MSG_MOUSE_WHEEL, &wheel);
    Tick();
    EXPECT_EQ(u"L0", First(edit));
    // The position travels as a number in the pointer itself, so no memory is read through it.
    FrameNotify(FrameGetChild(edit, 0), CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>(5), nullptr);
    Tick();
    EXPECT_EQ(u"L5", First(edit));
    EXPECT_EQ(5, BarPos(edit));
    FrameNotify(FrameGetChild(edit, 0), CTL_SCROLL_NOTIFY_STEP_FORWARD, nullptr, nullptr);
    Tick();
    EXPECT_EQ(u"L6", First(edit));
    EXPECT_ASSERT(
        FrameNotify(FrameGetChild(edit, 0), CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>(-1), nullptr),
        "0<=(int)msg.notifyData");
    // A click on the second shown line puts the cursor there.
    const float font = FrameGetFontHeight(m_parent);
    FrameSetFocus(edit);
    // y grows upwards from the edit's lower side: 4 is the inset, three lines up is the top of the
    // text, and one and a half lines down from there is the middle of the second line. x 100 lies
    // to the right of "L7", so the cursor goes to that line's end, 21 + 2 = 23.
    Mouse(edit, FRAME_MSG_MOUSE_DOWN, 100, 4 + 3 * font - font * 1.5f);
    Tick();
    EXPECT_EQ(u"L6", First(edit));
    EXPECT_EQ(23u, Selection(edit).cursor);
}

}  // namespace
