#include "Base/Os/Clipboard.h"
#include "Base/Rtl/Array.h"
#include "Testing/Testing.h"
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

// One virtual display for the suite; SDL's video system is shut before the display goes, since
// losing the X server would end the process.
class Clipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_display = new Testing::XvfbDisplay;
        if (s_display->Running()) {
            setenv("DISPLAY", s_display->Name().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
        }
    }
    static void TearDownTestSuite() {
        SDL_Quit();
        delete s_display;
        s_display = nullptr;
        unsetenv("SDL_VIDEODRIVER");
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
};
Testing::XvfbDisplay* Clipboard::s_display;

// Runs xclip with args; feeds input to it or collects its output, serving SDL's events while it
// runs so that our own selection can answer it. Gives up after 20 s.
std::string RunXclip(const char* const* args, const std::string& input, bool keepRunning, pid_t* running) {
    int in[2], out[2];
    if (pipe(in) || pipe(out))
        return "pipe failed";
    const pid_t pid = fork();
    if (!pid) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(in[1]);
        close(out[0]);
        execvp("xclip", const_cast<char* const*>(args));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size()))
        return "write failed";
    close(in[1]);
    if (keepRunning) {
        *running = pid;
        close(out[0]);
        return "";
    }
    std::string output;
    // A generous deadline: a loaded machine may take seconds to start xclip.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            output.append(buffer, size_t(n));
        }
    }
    close(out[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return output;
}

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
