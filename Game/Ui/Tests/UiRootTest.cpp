// The root frame's web pages: which addresses open at once, which ask first, and which are never
// handed to the system's browser.
#include "Base/Rtl/Url.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiRoot.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t FLAG_WARN_URL_GENERIC = 67;
constexpr uint32_t FLAG_WARN_URL_WIKI = 68;

std::vector<std::string> s_opened;

class UiRootUrlTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_opened.clear();
        m_previousHook = UrlSetOpenHook([](const char* url) {
            s_opened.push_back(url);
            return true;
        });
        m_listener = Make(m_root, 1);
        for (uint32_t msg : {UI_MSG_URL_OPENED, UI_MSG_URL_DECLINED}) {
            FrameRegisterMsg(m_listener, msg);
            spy.On(m_listener, msg, [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                (hdr.msgId == UI_MSG_URL_OPENED ? m_openedMsgs : m_declinedMsgs)
                    .push_back(static_cast<const char*>(data));
                return true;
            });
        }
    }
    void TearDown() override {
        UrlSetOpenHook(m_previousHook);
        UiTest::TearDown();
    }
    UrlOpenProc m_previousHook = nullptr;
    HFrame m_listener = 0;
    std::vector<std::string> m_openedMsgs;
    std::vector<std::string> m_declinedMsgs;
};

TEST_F(UiRootUrlTest, TheWarningOfEachKindDecidesWhetherToAsk) {
    PrefSetFlag(FLAG_WARN_URL_WIKI, true);
    PrefSetFlag(FLAG_WARN_URL_GENERIC, false);
    UiRootOpenUrl(m_parent, "https://www.example.org/news");
    EXPECT_EQ((std::vector<std::string>{"https://www.example.org/news"}), s_opened);
    EXPECT_EQ((std::vector<std::string>{"https://www.example.org/news"}), m_openedMsgs);
    EXPECT_FALSE(FrameGetChild(m_parent, UI_ROOT_CHILD_URL_CONFIRM));

    // A wiki address asks first: nothing is opened until the player agrees.
    UiRootOpenUrl(m_parent, "https://wiki.example.org/Main_Page");
    EXPECT_EQ(1u, s_opened.size());
    EXPECT_TRUE(FrameGetChild(m_parent, UI_ROOT_CHILD_URL_CONFIRM));
    EXPECT_TRUE(m_declinedMsgs.empty());
}

// Addresses may come from server texts: only web pages reach the browser.
TEST_F(UiRootUrlTest, AddressesThatAreNoWebPagesAreDeclinedAndLogged) {
    PrefSetFlag(FLAG_WARN_URL_WIKI, false);
    PrefSetFlag(FLAG_WARN_URL_GENERIC, false);
    Testing::LogCapture log;
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "wiki.example.org", "HTTP://Example.org/"}) {
        SCOPED_TRACE(url);
        UiRootOpenUrl(m_parent, url);
    }
    EXPECT_EQ((std::vector<std::string>{"HTTP://Example.org/"}), s_opened) << "the scheme reads in any case";
    EXPECT_EQ((std::vector<std::string>{"file:///etc/passwd", "javascript:alert(1)", "wiki.example.org"}),
              m_declinedMsgs);
    EXPECT_TRUE(log.Contains("only http and https addresses are opened"));
    EXPECT_ASSERT(UiRootOpenUrl(m_parent, ""), "url[0]");
}

}  // namespace

namespace {

// A page the browser launcher could not even be started for is said not to have opened, with its
// address to open by hand, instead of nothing happening after the player agreed to open it.
TEST_F(UiRootUrlTest, APageNoBrowserOpensIsSaidToHaveNotOpened) {
    PrefSetFlag(FLAG_WARN_URL_GENERIC, false);
    const UrlOpenProc opening = UrlSetOpenHook([](const char* url) {
        s_opened.push_back(url);
        return false;
    });
    UiRootOpenUrl(m_parent, "https://www.example.org/support");
    UrlSetOpenHook(opening);
    EXPECT_EQ((std::vector<std::string>{"https://www.example.org/support"}), s_opened);
    EXPECT_TRUE(FrameGetChild(m_parent, UI_ROOT_CHILD_NO_BROWSER)) << "the notice shows";
}

}  // namespace
