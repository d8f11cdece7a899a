/*
 * Checks the keyboard focus walk, dialog focus, enabling and default drawing of CtlDefProc and
 * CtlDefDlgProc. SetUp() builds one small tree of frames, and Stop() gives its tab stops
 * one-letter names, so that Walk() can return a run of Tab presses as a string to compare. Tests
 * that need another shape build their own dialog beside it.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

#include <string>

namespace {

using CtlTesting::CtlTest;

// A dialog of tab stops: a, a box holding b and c, a disabled d, e, and a child f kept out of
// the dialog's enable with style 0x20 holding g.
class CtlDefTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Creation order is the tab order, so moving these lines changes the expected walks. The
        // box takes no focus itself and only holds b and c.
        dlg = FrameCreate(m_parent, 0, 0, CtlDefDlgProc, nullptr, nullptr);
        a = Stop(dlg, u'a');
        box = FrameCreate(dlg, 0, 0, CtlDefProc, nullptr, nullptr);
        b = Stop(box, u'b');
        c = Stop(box, u'c');
        d = Stop(dlg, u'd');
        FrameEnable(d, false);
        e = Stop(dlg, u'e');
        f = FrameCreate(dlg, CTL_STYLE_KEEP_ENABLED, 0, CtlDefProc, nullptr, nullptr);
        g = Stop(f, u'g');
        // Hiding f takes g out of the walk, so Tab goes from e round to a.
        FrameShow(f, false);
    }
    HFrame Stop(HFrame parent, char16_t name) {
        const HFrame frame = FrameCreate(parent, CTL_STYLE_TAB_STOP, 0, CtlDefProc, nullptr, nullptr);
        m_names[frame] = name;
        return frame;
    }
    // A focused frame without a name, such as the box, reads as '?', and no focus at all as '-'.
    char16_t Focus() {
        const HFrame focus = FrameGetFocus();
        return m_names.count(focus) ? m_names[focus] : (focus ? u'?' : u'-');
    }
    // The focus after each Tab (with the modifiers) from the frame focused first.
    std::u16string Walk(HFrame from, uint32_t modifiers, int steps) {
        // The starting frame is not part of the result: five steps from a give b, c, e, a, b.
        FrameSetFocus(from);
        std::u16string seen;
        for (int i = 0; i < steps; ++i) {
            // The key goes to whichever frame has the focus now, so each step carries on from the
            // last.
            Key(FrameGetFocus(), CTL_KEY_TAB, modifiers);
            seen += Focus();
        }
        return seen;
    }

    HFrame dlg = 0, a = 0, box = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
    std::map<HFrame, char16_t> m_names;
};

TEST_F(CtlDefTest, TabWalksTabStopsInOrderSkippingDisabledAndHiddenAndWraps) {
    struct {
        uint32_t modifiers;
        std::u16string walk;
    } const cases[] = {
        {0, u"bceab"},  // the box's children, past the disabled d, around the dialog
        {4, u"ecbae"},  // Shift+Tab backwards
        {1, u"aaaaa"},  // Alt+Tab does nothing here
        {2, u"aaaaa"},  // nor Ctrl+Tab
        {6, u"aaaaa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.walk, Walk(a, c.modifiers, 5)) << "modifiers " << c.modifiers;
}

TEST_F(CtlDefTest, AContainerIsOfferedAfterEverythingInsideIt) {
    const HFrame dialog = FrameCreate(m_parent, 0, 0, CtlDefDlgProc, nullptr, nullptr);
    const HFrame first = Stop(dialog, u'1');
    const HFrame container = Stop(dialog, u'x');
    const HFrame inner = Stop(container, u'i');
    Stop(dialog, u'2');
    // From 1 the focus enters x and lands on i. Leaving i it goes on to 2, so x itself is never
    // seen while its child can take the focus.
    EXPECT_EQ(u"i21i2", Walk(first, 0, 5)) << "the container's child before it";
    FrameShow(inner, false);
    EXPECT_EQ(u"x21x2", Walk(first, 0, 5)) << "with nothing inside to take it, the container itself";
    // Backwards from 1 the walk wraps to 2, then takes x and returns to 1.
    EXPECT_EQ(u"2x12x", Walk(first, 4, 5));
}

TEST_F(CtlDefTest, TheWalkStopsBackAtItsStartWhenNothingElseTakesTheFocus) {
    const HFrame lone = FrameCreate(m_parent, 0, 0, CtlDefDlgProc, nullptr, nullptr);
    const HFrame only = Stop(lone, u'o');
    Stop(lone, u'p');
    FrameShow(FrameGetRelative(lone, 3, 0), false);
    uint32_t visits = 0;
    // Returning 0 refuses the frame, so the walk keeps looking; the counter travels through the
    // integer argument as a pointer.
    auto count = [](HFrame, uintptr_t user) -> uint32_t {
        ++*reinterpret_cast<uint32_t*>(user);
        return 0;
    };
    // The result is 1 although the callback accepts nothing: coming back round to the start counts
    // as a find. A null frame, or a walk with no dialog round it, gives 0.
    EXPECT_EQ(1u, CtlDefFindTabStop(only, CTL_TAB_SKIP_SUBTREE, count, uintptr_t(&visits)));
    EXPECT_EQ(0u, visits) << "the start is not offered again";
    EXPECT_EQ(0u, CtlDefFindTabStop(0, 0, count, uintptr_t(&visits)));
    // Outside any dialog the walk climbs to the root and ends without a hit.
    const HFrame loose = Stop(m_parent, u'l');
    EXPECT_EQ(0u, CtlDefFindTabStop(loose, CTL_TAB_SKIP_SUBTREE, count, uintptr_t(&visits)));
    FrameSetFocus(loose);
    Key(loose, CTL_KEY_TAB);
    EXPECT_EQ(loose, FrameGetFocus()) << "Tab outside a dialog does nothing";
}

TEST_F(CtlDefTest, ALeftPressOnATabStopTakesTheFocusAndARightPressDoesNot) {
    FrameSetFocus(a);
    Mouse(e, FRAME_MSG_MOUSE_DOWN, 1, 1, 2);
    EXPECT_EQ(u'a', Focus()) << "right button";
    // The focus is still on a here, so reaching e can only be this press.
    Mouse(e, FRAME_MSG_MOUSE_DOWN, 1, 1, 0);
    EXPECT_EQ(u'e', Focus());
    Mouse(box, FRAME_MSG_MOUSE_DOWN, 1, 1, 0);
    EXPECT_EQ(u'e', Focus()) << "not a tab stop";
}

TEST_F(CtlDefTest, TheDialogHandsItsFocusToItsFirstTabStopOrDropsIt) {
    FrameSetFocus(dlg);
    EXPECT_EQ(u'a', Focus());
    // With a disabled, the first stop able to take the focus is b, one level down in the box.
    FrameEnable(a, false);
    FrameSetFocus(0);
    SendValue(dlg, FRAME_MSG_ACTIVATE, 1);
    EXPECT_EQ(u'b', Focus()) << "activation acts as a press";
    // Deactivation, value 0, is tried with the focus on c, where a wrong move to b would show.
    FrameSetFocus(c);
    SendValue(dlg, FRAME_MSG_ACTIVATE, 0);
    EXPECT_EQ(u'c', Focus());
    // A focus inside the dialog would be left where it is, so it is cleared before activating
    // again.
    FrameSetFocus(0);
    SendValue(dlg, FRAME_MSG_ACTIVATE, 1);
    EXPECT_EQ(u'b', Focus());

    FrameSetFocus(m_parent);
    Mouse(dlg, FRAME_MSG_MOUSE_DOWN, 1, 1, 2);
    EXPECT_EQ(u'b', Focus()) << "any button, while the focus lies outside";
    FrameSetFocus(e);
    Mouse(dlg, FRAME_MSG_MOUSE_DOWN, 1, 1, 0);
    EXPECT_EQ(u'e', Focus()) << "a focus inside the dialog stays";

    const HFrame empty = FrameCreate(m_parent, 0, 0, CtlDefDlgProc, nullptr, nullptr);
    FrameCreate(empty, 0, 0, CtlDefProc, nullptr, nullptr);
    FrameSetFocus(empty);
    EXPECT_EQ(0u, FrameGetFocus()) << "no tab stop: no focus at all";
}

TEST_F(CtlDefTest, EnablingTheDialogReachesEveryDescendantButKeptChildren) {
    // d starts out disabled; enabling it first makes the check on it below mean something.
    FrameEnable(d, true);
    FrameEnable(dlg, false);
    for (HFrame frame : {a, box, b, c, d, e})
        EXPECT_FALSE(FrameIsEnabled(frame)) << char(m_names[frame]);
    EXPECT_TRUE(FrameIsEnabled(f));
    EXPECT_TRUE(FrameIsEnabled(g)) << "below a kept child";
    // g is switched off by hand because it was still enabled: only a disabled g can show that
    // enabling the dialog passes it by.
    FrameEnable(g, false);
    FrameEnable(dlg, true);
    for (HFrame frame : {a, box, b, c, d, e})
        EXPECT_TRUE(FrameIsEnabled(frame)) << char(m_names[frame]);
    EXPECT_FALSE(FrameIsEnabled(g)) << "the kept subtree is left alone both ways";
}

TEST_F(CtlDefTest, AddsOfKindZeroEndAtTheDefaultProcedureAndOthersGetTheLayerColour) {
    const HFrame frame = Control(CtlDefProc, 0, {0, 0, 40, 20});
    Tick();
    EXPECT_TRUE(Layer(frame, 0).empty()) << "the background's kind-0 add is dropped";
    // Kind 1 is added on layer 4, and returning false lets the frame build its own content too.
    spy.On(frame, FRAME_MSG_BUILD_CONTENT, [](const FrameMsgHdr& hdr, void*, void*, uint32_t*) {
        FrameSendAddMsg(hdr.frameId, 1, 0, {0, 0, 10, 10}, 4, nullptr);
        return false;
    });
    FrameSubclass(frame, Testing::CFrameSpy::Proc(1), 0);
    // The first Tick() already built the content, so without this the new handler would not be
    // asked.
    FrameInvalidateContent(frame);
    Tick();
    ASSERT_EQ(1u, Layer(frame, 4).size());
    EXPECT_EQ(0xff808080u, Layer(frame, 4)[0].color);
}

}  // namespace
