// The edit control's copy and paste through the real X clipboard, with xclip as the other program.
#include "Base/Os/Clipboard.h"
#include "Engine/Controls/Tests/CtlEditFixture.h"
#include "Testing/Xclip.h"
#include "Testing/Xvfb.h"

#include <cstdlib>
#include <string>

namespace {

using CtlTesting::Sel;

class CtlEditClipboardTest : public CtlTesting::CtlEditTest {
protected:
    static void SetUpTestSuite() {
        s_display = new Testing::XvfbDisplay;
        // Both go back to what they were when the suite ends: a later test of this process (a child
        // it starts) must not meet a display that is gone.
        if (s_display->Running()) {
            s_displayEnv = new Testing::EnvScope("DISPLAY", s_display->Name().c_str());
            s_driverEnv = new Testing::EnvScope("SDL_VIDEODRIVER", "x11");
        }
    }
    static void TearDownTestSuite() {
        // SDL lets go of its X connection while the server still runs; by default Xlib ends the
        // process when its server is gone.
        SDL_Quit();
        delete s_display;
        s_display = nullptr;
        delete s_driverEnv;
        delete s_displayEnv;
        s_driverEnv = s_displayEnv = nullptr;
    }
    void SetUp() override {
        CtlEditTest::SetUp();
        ASSERT_TRUE(s_display->Running()) << "no X display for the clipboard: " << s_display->Error();
    }
    void TearDown() override {
        // The id starts at -1, and kill with -1 would signal every process this one may signal, so
        // it must be positive here. waitpid then reaps the child, which would otherwise stay
        // behind as a zombie.
        if (m_xclip > 0) {
            kill(m_xclip, SIGTERM);
            waitpid(m_xclip, nullptr, 0);
        }
        CtlEditTest::TearDown();
    }
    static std::string Out() {
        const char* args[] = {"xclip", "-selection", "clipboard", "-o", nullptr};
        return Testing::RunXclip(args, "", false, nullptr);
    }
    // Another program owns the clipboard with this text; waits until it is readable.
    void In(const std::string& utf8, const std::u16string& expected) {
        if (m_xclip > 0) {
            kill(m_xclip, SIGTERM);
            waitpid(m_xclip, nullptr, 0);
        }
        // With -quiet xclip stays in the foreground, so the process id stored in m_xclip is the
        // one that owns the clipboard and has to be ended later.
        const char* args[] = {"xclip", "-selection", "clipboard", "-i", "-quiet", nullptr};
        ASSERT_EQ("", Testing::RunXclip(args, utf8, true, &m_xclip));
        std::u16string text;
        // The other process takes the clipboard in its own time, so the text is polled every 50
        // ms, up to 300 times, and the loop ends at the first match.
        for (int waited = 0; waited < 15000 && text != expected; waited += 50) {
            usleep(50000);
            TArray<char16_t> buffer;
            text = OsClipboardGetText(4096, &buffer);
        }
        ASSERT_EQ(expected, text) << "xclip did not take the clipboard";
    }
    void Paste(HFrame edit) { Key(edit, 86, 2); }

    static inline Testing::XvfbDisplay* s_display;
    static inline Testing::EnvScope* s_displayEnv;
    static inline Testing::EnvScope* s_driverEnv;
    pid_t m_xclip = -1;
};

TEST_F(CtlEditClipboardTest, CopyAndCutGiveAnotherProgramTheSelection) {
    const HFrame edit = Edit();
    CtlEditSetText(edit, u"hello w\u00f6rld \U0001F600");
    // Indexes count UTF-16 units: "w" is at 6 and the emoji fills 12 and 13 as a pair, so 14 is
    // the end of the text.
    CtlEditSetSelection(edit, 6, 14);
    Key(edit, 67, 2);
    EXPECT_EQ("w\xc3\xb6rld \xf0\x9f\x98\x80", Out());
    CtlEditSetSelection(edit, 0, 5);
    Notes();
    Key(edit, 88, 2);
    EXPECT_EQ("hello", Out());
    EXPECT_EQ(u" w\u00f6rld \U0001F600", Text(edit));
    EXPECT_EQ(std::vector<uint32_t>{7}, Notes());

    const HFrame password = Edit(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetText(password, u"secret");
    CtlEditSetSelection(password, 0, 6);
    Key(password, 67, 2);
    Key(password, 88, 2);
    // The clipboard still holds the text of the cut above, so neither key has replaced it.
    EXPECT_EQ("hello", Out()) << "a password is neither copied nor cut";
    EXPECT_EQ(u"secret", Text(password));

    const HFrame empty = Edit();
    Hint(empty, u"Search");
    Key(empty, 67, 2);
    EXPECT_EQ("Search", Out()) << "an empty edit showing its hint copies the hint";
}

TEST_F(CtlEditClipboardTest, PasteFillsTheEditAsTypingDoesAndNeverSplitsACharacter) {
    In("pasted \xf0\x9f\x98\x80 more", u"pasted \U0001F600 more");
    const HFrame edit = Edit();
    // The limit counts the terminator, so 10 leaves 9 units: 7 for "pasted " and 2 for the emoji's
    // pair.
    CtlMsgSend90(edit, 10);
    Paste(edit);
    EXPECT_EQ(u"pasted \U0001F600", Text(edit)) << "the free room of 9 is filled";
    EXPECT_EQ((Sel{9, 9}), Selection(edit));
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_REFUSED}), Notes())
        << "what did not fit is told";
    Paste(edit);
    EXPECT_EQ(u"pasted \U0001F600", Text(edit)) << "a full edit takes nothing";
    EXPECT_EQ(std::vector<uint32_t>{CTL_EDIT_NOTIFY_REFUSED}, Notes()) << "and says so";

    const HFrame cut = Edit();
    // One unit less leaves 8, which would cut the pair in the middle, so the whole emoji is left
    // out.
    CtlMsgSend90(cut, 9);
    Paste(cut);
    EXPECT_EQ(u"pasted ", Text(cut)) << "half a pair is not pasted";

    const HFrame over = Edit();
    CtlEditSetText(over, u"0123456789");
    // 11 units fit. The selection gives back 6 of the 10 in use, so 4 remain and 7 are free, just
    // enough for "pasted ".
    CtlMsgSend90(over, 12);
    CtlEditSetSelection(over, 2, 8);
    Paste(over);
    EXPECT_EQ(u"01pasted 89", Text(over)) << "the selection's room counts";
}

TEST_F(CtlEditClipboardTest, PastedTextIsFilteredWhole) {
    // The literals are split after \x01 because a hex escape takes in all hex digits that follow,
    // and "d" is one.
    In("a\tb\nc\x01"
       "d 12",
       u"a\tb\nc\x01"
       u"d 12");
    const HFrame edit = Edit();
    Paste(edit);
    EXPECT_EQ(u"a b c d 12", Text(edit)) << "control characters become spaces";
    const HFrame multi = Edit(CTL_EDIT_STYLE_MULTILINE);
    Paste(multi);
    EXPECT_EQ(u"a b\nc d 12", Text(multi));
    const HFrame numbers = Edit(CTL_EDIT_STYLE_NUMERIC);
    CtlEditSetText(numbers, u"9");
    Paste(numbers);
    EXPECT_EQ(u"912", Text(numbers));
    const HFrame words = Edit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    Paste(words);
    // The digits are refused here. The blank before them is stored but dropped again when the text
    // is read.
    EXPECT_EQ(u"a b c d", Text(words));

    const HFrame refuses = Edit(CTL_EDIT_STYLE_NO_PASTE);
    Paste(refuses);
    const HFrame fixed = Edit();
    // Message 91 with the value 1 makes the edit read-only.
    SendValue(fixed, 91, 1);
    Paste(fixed);
    EXPECT_EQ(u"", Text(refuses));
    EXPECT_EQ(u"", Text(fixed));
}

}  // namespace
