#include "Base/Os/Clipboard.h"
#include "Base/Rtl/Array.h"
#include "Testing/Testing.h"
#include "Testing/Xclip.h"
#include "Testing/Xvfb.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using Testing::RunXclip;

// One virtual display for the suite; SDL's video system is shut before the display goes, since
// losing the X server would end the process.
class Clipboard : public ::testing::Test {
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
        SDL_Quit();
        delete s_display;
        s_display = nullptr;
        delete s_driverEnv;
        delete s_displayEnv;
        s_driverEnv = s_displayEnv = nullptr;
    }
    void SetUp() override {
        // Xvfb comes with the set-up: a display that does not start is a broken set-up.
        ASSERT_TRUE(s_display->Running()) << "no X display for the clipboard: " << s_display->Error();
    }

    static std::u16string Get(uint32_t maxChars) {
        TArray<char16_t> text;
        const char16_t* result = OsClipboardGetText(maxChars, &text);
        EXPECT_EQ(text.Ptr(), result);
        EXPECT_GE(text.Count(), 1u);
        return std::u16string(result, text.Count() - 1);
    }

    static Testing::XvfbDisplay* s_display;
    static inline Testing::EnvScope* s_displayEnv;
    static inline Testing::EnvScope* s_driverEnv;
};
Testing::XvfbDisplay* Clipboard::s_display;

}  // namespace

TEST_F(Clipboard, TextRoundTrips) {
    OsClipboardSetText(u"Hello, w\u00f6rld \U0001F600");
    EXPECT_EQ(u"Hello, w\u00f6rld \U0001F600", Get(64));
}

TEST_F(Clipboard, TextIsCutToOneLessThanTheMaximum) {
    OsClipboardSetText(u"0123456789");
    EXPECT_EQ(u"0123", Get(5));
    EXPECT_EQ(u"", Get(1));
    EXPECT_EQ(u"0123456789", Get(11));
    OsClipboardSetText(u"");
    TArray<char16_t> text;
    OsClipboardGetText(8, &text);
    EXPECT_EQ(1u, text.Count());  // the terminator alone
    EXPECT_EQ(0, text[0]);
}

TEST_F(Clipboard, AnotherProgramReadsWhatWeCopy) {
    OsClipboardSetText(u"copied by us \u00e9");
    const char* args[] = {"xclip", "-selection", "clipboard", "-o", nullptr};
    EXPECT_EQ("copied by us \xc3\xa9", RunXclip(args, "", false, nullptr));
}

TEST_F(Clipboard, WePasteWhatAnotherProgramCopied) {
    const char* args[] = {"xclip", "-selection", "clipboard", "-i", "-quiet", nullptr};
    pid_t xclip = -1;
    ASSERT_EQ("", RunXclip(args, "pasted \xe2\x82\xac", true, &xclip));
    std::u16string text;
    for (int waited = 0; waited < 15000 && text != u"pasted \u20ac"; waited += 50) {
        usleep(50000);
        text = Get(64);
    }
    EXPECT_EQ(u"pasted \u20ac", text);
    kill(xclip, SIGTERM);
    waitpid(xclip, nullptr, 0);
}

TEST(ClipboardArguments, MisuseAsserts) {
    TArray<char16_t> text;
    EXPECT_ASSERT(OsClipboardGetText(8, nullptr), "text");
    EXPECT_ASSERT(OsClipboardGetText(0, &text), "maxChars");
    text.Add(u'x');
    EXPECT_ASSERT(OsClipboardGetText(8, &text), "!text->Count()");
    EXPECT_ASSERT(OsClipboardSetText(nullptr), "text");
}
