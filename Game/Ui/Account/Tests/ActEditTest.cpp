// The account screens that the state driver opens once an account logged in to the local server's
// session over loopback: the account menu and its password-reset notice, and the offer of concise
// skill texts.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActEdit.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Tests/LocalServerClient.h"
#include "Game/Ui/UiInterfaceState.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/Testing.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ActEditTest : public UiTesting::LocalServerScreenTest {
protected:
    void SetUp() override {
        LocalServerScreenTest::SetUp();
        m_urlLanguage = UrlGetLanguage();
        UrlSetLanguage(0);
        FrameRegisterMsg(m_parent, UI_MSG_OPEN_URL);
        spy.On(m_parent, UI_MSG_OPEN_URL, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_urls.push_back(static_cast<const char*>(data));
            return false;
        });
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_notified.push_back(static_cast<const FrameNotifyData*>(data)->notifyId);
            return false;
        });
    }
    void TearDown() override {
        LocalServerScreenTest::TearDown();
        UrlSetLanguage(m_urlLanguage);
    }

    // Logs in to the default session through the portal, as the login screen does.
    void LogIn() {
        m_server->Start(VhServerDefaultScript());
        if (!m_server->Started())
            return;
        m_env->Run([] { GcLoginPortal(u"player@example.com", u"secret", nullptr); });
        ASSERT_TRUE(Pump([this] { return Posted(GC_EVT_LOGIN); }));
    }
    HFrame Open(FrameProc proc, uint32_t style) {
        HFrame frame = 0;
        m_env->Run([&] {
            frame = FrameCreate(m_parent, style, 3, proc, nullptr, u"Screen");
            FrameSetRect(frame, {0, 0}, {1000, 800});
        });
        return frame;
    }
    void Click(HFrame parent, uint32_t code) {
        m_env->Run(
            [&] { FrameNotify(FrameGetChild(parent, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); });
    }
    static bool Shown(HFrame frame, uint32_t code) {
        const HFrame child = FrameGetChild(frame, code);
        return child && FrameIsShown(child);
    }
    static bool Enabled(HFrame frame, uint32_t code) {
        const HFrame child = FrameGetChild(frame, code);
        return child && FrameIsEnabled(child);
    }
    static std::u16string TextOf(HFrame text) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    int m_urlLanguage = LANGUAGE_INVALID;
    std::vector<std::string> m_urls;
    std::vector<uint32_t> m_notified;
};

// A portal account's menu: the explanations and the three choices; Next waits for a choice, then
// opens the account web page on every press and the frame stays where it is. A later choice only
// replaces the change that page is asked for.
TEST_F(ActEditTest, ThePortalAccountsMenuOpensTheWebPageForTheChosenChange) {
    LogIn();
    ASSERT_EQ(1u, GcGetLoginMethod());
    const HFrame frame = Open(ActEditProc, 0);
    EXPECT_EQ(uint32_t(ACT_EDIT_STATE_MENU), ActEditGetState(frame));
    for (const uint32_t code : {ACT_EDIT_CHILD_BOTTOM_BAR, ACT_EDIT_CHILD_TITLE, ACT_EDIT_CHILD_EXPLAIN,
                                ACT_EDIT_CHILD_NAME, ACT_EDIT_CHILD_PASSWORD, ACT_EDIT_CHILD_ADDRESS,
                                ACT_EDIT_CHILD_PORTAL_EXPLAIN, ACT_EDIT_CHILD_NEXT})
        EXPECT_TRUE(Shown(frame, code)) << code;
    EXPECT_EQ(0u, FrameGetChild(frame, ACT_EDIT_CHILD_RESET_NOTICE));
    EXPECT_EQ(0u, FrameGetChild(frame, ACT_EDIT_CHILD_RESET));
    EXPECT_EQ(std::u16string(TextEncodeId(149)), TextOf(FrameGetChild(frame, ACT_EDIT_CHILD_TITLE)));
    EXPECT_FALSE(Enabled(frame, ACT_EDIT_CHILD_NEXT));
    Click(frame, ACT_EDIT_CHILD_NEXT);
    EXPECT_TRUE(m_urls.empty()) << "nothing chosen, nothing opened";

    struct Choice {
        uint32_t button;
        uint32_t next;
    };
    for (const Choice c : {Choice{ACT_EDIT_CHILD_PASSWORD, ACT_EDIT_STATE_CHANGE_PASSWORD},
                           Choice{ACT_EDIT_CHILD_NAME, ACT_EDIT_STATE_CHANGE_NAME},
                           Choice{ACT_EDIT_CHILD_ADDRESS, ACT_EDIT_STATE_CHANGE_ADDRESS}}) {
        SCOPED_TRACE(c.button);
        m_urls.clear();
        Click(frame, c.button);
        EXPECT_EQ(c.next, ActEditGetNextState(frame));
        EXPECT_TRUE(Enabled(frame, ACT_EDIT_CHILD_NEXT));
        Click(frame, ACT_EDIT_CHILD_NEXT);
        Click(frame, ACT_EDIT_CHILD_NEXT);
        ASSERT_EQ(2u, m_urls.size());
        char page[512];
        UrlBuildPage(ACT_EDIT_URL_ACCOUNT, sizeof(page), page);
        EXPECT_EQ(std::string(page), m_urls[0]);
        EXPECT_EQ(uint32_t(ACT_EDIT_STATE_MENU), ActEditGetState(frame));
    }
    // The portal explanation's link opens its own page.
    m_urls.clear();
    m_env->Run([&] {
        FrameNotify(FrameGetChild(frame, ACT_EDIT_CHILD_PORTAL_EXPLAIN), 8,
                    reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    });
    ASSERT_EQ(1u, m_urls.size());
    char page[512];
    UrlBuildPage(ACT_EDIT_URL_PORTAL, sizeof(page), page);
    EXPECT_EQ(std::string(page), m_urls[0]);
}

// The password-reset notice: its title and text, the reset button disabled for good (no next state
// is ever set), no menu; the notice page's questions change nothing.
TEST_F(ActEditTest, TheResetNoticeShowsItsTextAndADisabledButton) {
    LogIn();
    const HFrame frame = Open(ActEditProc, ACT_EDIT_STYLE_RESET_NOTICE);
    EXPECT_EQ(uint32_t(ACT_EDIT_STATE_RESET_NOTICE), ActEditGetState(frame));
    EXPECT_EQ(std::u16string(TextEncodeId(339)), TextOf(FrameGetChild(frame, ACT_EDIT_CHILD_TITLE)));
    const HFrame notice = FrameGetChild(frame, ACT_EDIT_CHILD_RESET_NOTICE);
    ASSERT_NE(0u, notice);
    EXPECT_EQ(std::u16string(TextEncodeId(97913)), TextOf(FrameGetChild(notice, 1)));
    EXPECT_TRUE(FrameHasClass(notice, ActEditBackgroundProc));
    EXPECT_TRUE(Shown(frame, ACT_EDIT_CHILD_RESET));
    EXPECT_FALSE(Enabled(frame, ACT_EDIT_CHILD_RESET));
    for (const uint32_t code :
         {ACT_EDIT_CHILD_NEXT, ACT_EDIT_CHILD_NAME, ACT_EDIT_CHILD_EXPLAIN, ACT_EDIT_CHILD_PORTAL_EXPLAIN})
        EXPECT_EQ(0u, FrameGetChild(frame, code)) << code;
    m_env->Run([&] { FrameNotify(FrameGetChild(notice, 1), 7, nullptr, nullptr); });
    Click(frame, ACT_EDIT_CHILD_RESET);
    EXPECT_EQ(uint32_t(ACT_EDIT_STATE_RESET_NOTICE), ActEditGetState(frame));
    EXPECT_EQ(CInterfaceState::NONE, ActEditGetNextState(frame));
    EXPECT_TRUE(m_urls.empty());
}

// The background's art and colour by option word: bit 0 the second art, bit 2 before bit 3.
TEST(ActEditBackground, ArtAndColourFollowTheOptionBits) {
    struct Case {
        uint32_t option;
        uint32_t fileId;
        float hue;
        float saturation;
    };
    const Case cases[] = {
        {0, 191398, 0, 1},   {8, 191398, -1.6f, 0.46f}, {9, 191400, -2.5f, 1}, {4, 191398, -3, 1},
        {12, 191398, -3, 1}, {5, 191400, -3, 1},        {1, 191400, 0, 1},
    };
    for (const Case& c : cases) {
        const ActEditBackgroundLook look = ActEditBackgroundLookOf(c.option);
        EXPECT_EQ(c.fileId, look.fileId) << c.option;
        EXPECT_FLOAT_EQ(c.hue, look.hue) << c.option;
        EXPECT_FLOAT_EQ(c.saturation, look.saturation) << c.option;
    }
}

// The skill text offer: either answer sets the concise flag its way, ends the pending offer so that
// it never returns, tells the parent and closes the dialog.
TEST_F(ActEditTest, EitherSkillTextAnswerEndsTheOfferForGood) {
    LogIn();
    struct Case {
        uint32_t button;
        bool concise;
        uint32_t notify;
    };
    for (const Case c : {Case{ACT_SKILL_OFFER_CHILD_CONCISE, true, ACT_SKILL_OFFER_NOTIFY_CONCISE},
                         Case{ACT_SKILL_OFFER_CHILD_FULL, false, ACT_SKILL_OFFER_NOTIFY_FULL}}) {
        SCOPED_TRACE(c.concise);
        PrefSetFlag(ACT_PREF_FLAG_SKILL_TEXT_OFFER, true);
        PrefSetFlag(ACT_PREF_FLAG_CONCISE_SKILL_TEXT, !c.concise);
        m_notified.clear();
        const HFrame dialog = Open(ActDlgConciseSkillTextOfferProc, 0);
        ASSERT_NE(0u, FrameGetChild(dialog, ACT_SKILL_OFFER_CHILD_CONCISE_SAMPLE));
        Click(dialog, c.button);
        EXPECT_EQ(c.concise, PrefGetFlag(ACT_PREF_FLAG_CONCISE_SKILL_TEXT));
        EXPECT_FALSE(PrefGetFlag(ACT_PREF_FLAG_SKILL_TEXT_OFFER));
        // The dialog's own frame notifies more (layout, focus); the answers come once, one of them.
        EXPECT_EQ(1, std::count(m_notified.begin(), m_notified.end(), c.notify));
        EXPECT_EQ(0, std::count(m_notified.begin(), m_notified.end(),
                                c.concise ? ACT_SKILL_OFFER_NOTIFY_FULL : ACT_SKILL_OFFER_NOTIFY_CONCISE));
        EXPECT_TRUE(!FrameIsValid(dialog) || FrameIsDestroying(dialog));
    }
}

// The offer is at least 400 wide however short its texts, and tall enough for its five children
// and the six font heights of gaps.
TEST_F(ActEditTest, TheSkillTextOfferIsAtLeast400Wide) {
    const HFrame dialog = Open(ActDlgConciseSkillTextOfferProc, 0);
    Vec2 size = {};
    m_env->Run([&] { size = FrameMeasure(dialog, {2000, 2000}); });
    EXPECT_GE(size.x, 400.0f);
    EXPECT_GE(size.y, 6 * FrameGetFontHeight(dialog));
}

// Both account screens have a way back: their back button notifies the state driver (7), which
// closes them; the creation screen offers the portal's account page as its link.
TEST_F(ActEditTest, TheAccountScreensStepBackAndCreationLinksToThePortal) {
    for (FrameProc proc : {ActEditProc, ActCreateProc}) {
        const HFrame frame = Open(proc, 0);
        const uint32_t back =
            proc == ActEditProc ? uint32_t(ACT_EDIT_CHILD_BACK) : uint32_t(ACT_CREATE_CHILD_BACK);
        ASSERT_TRUE(Shown(frame, back));
        EXPECT_TRUE(FrameHasClass(FrameGetChild(frame, back), UiBtnBackProc));
        m_notified.clear();
        Click(frame, back);
        EXPECT_EQ(1, std::count(m_notified.begin(), m_notified.end(), ACT_EDIT_NOTIFY_BACK));
        m_env->Run([&] { FrameDestroy(frame); });
    }
    const HFrame create = Open(ActCreateProc, 0);
    const HFrame link = FrameGetChild(create, ACT_CREATE_CHILD_PORTAL);
    ASSERT_TRUE(link);
    EXPECT_TRUE(FrameHasClass(link, UiCtlUrlProc));
    m_urls.clear();
    m_env->Run([&] { FrameNotify(link, 7, nullptr, nullptr); });
    char page[257];
    UrlBuildPage(UiCtlUrlGetInfo(0).urlId, sizeof(page), page);
    EXPECT_EQ(std::vector<std::string>{page}, m_urls);
    m_env->Run([&] { FrameDestroy(create); });
}

// Under the served forms every account screen stands its back button at the left of the bottom
// band, whole inside the screen and clear of the button at the right (it stood in the screen's
// corner, half off the band).
TEST_F(ActEditTest, TheServedFormsPutBackAtTheLeftOfTheBottomBand) {
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    for (const auto& [style, right] :
         {std::pair{0u, uint32_t(ACT_EDIT_CHILD_NEXT)}, std::pair{0x2000u, uint32_t(ACT_EDIT_CHILD_RESET)}}) {
        Rect back{}, other{}, bar{}, screen{};
        bool placed = false;
        m_env->Run([&, style = style, right = right] {
            char16_t path[3];
            MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
            FrameLoadFormFile(path);
            const HFrame frame = FrameCreate(m_parent, style, 3, ActEditProc, nullptr, u"Screen");
            FrameSetRect(frame, {0, 0}, {1024, 768});
            FrameLayoutRun();
            placed = FrameIsPlacedByForm(FrameGetChild(frame, ACT_EDIT_CHILD_BACK));
            back = FrameGetFrameRect(FrameGetChild(frame, ACT_EDIT_CHILD_BACK));
            other = FrameGetFrameRect(FrameGetChild(frame, right));
            bar = FrameGetFrameRect(FrameGetChild(frame, ACT_EDIT_CHILD_BOTTOM_BAR));
            screen = FrameGetFrameRect(frame);
            FrameDestroy(frame);
            FrameFormsReset();
        });
        EXPECT_TRUE(placed) << style;
        EXPECT_TRUE(back.x0 > screen.x0 && back.x1 < screen.x1 && back.y0 > screen.y0 && back.y1 < screen.y1)
            << style;
        EXPECT_TRUE(back.y0 >= bar.y0 && back.y1 <= bar.y1) << "inside the band, style " << style;
        EXPECT_LT(back.x1, other.x0) << style;
        EXPECT_LT(back.x0 - screen.x0, screen.x1 - back.x1) << "at the left, style " << style;
    }
}

// The creation link's words come with a string file that may arrive after the screen was laid out:
// the link then grows to the size its words need and stays in the middle of the screen.
TEST_F(ActEditTest, TheCreationLinkIsPlacedAgainWhenItsWordsArrive) {
    const HFrame create = Open(ActCreateProc, 0);
    const HFrame link = FrameGetChild(create, ACT_CREATE_CHILD_PORTAL);
    ASSERT_TRUE(link);
    for (const char16_t* words : {u"Create", u"Create an account on the web, then log in with it here"}) {
        SCOPED_TRACE(std::string(words, words + std::char_traits<char16_t>::length(words)));
        Rect rect = {};
        Vec2 want = {};
        m_env->Run([&] {
            FrameLayoutRun();
            FrameTextDecoded decoded = {0, words};
            FrameSendInternal(Frame::FromId(link), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
            FrameLayoutRun();
            rect = FrameGetFrameRect(link);
            want = FrameMeasure(link, {1000, 800});
        });
        EXPECT_GT(want.x, 0);
        EXPECT_FLOAT_EQ(want.x, rect.x1 - rect.x0);
        EXPECT_FLOAT_EQ(want.y, rect.y1 - rect.y0);
        EXPECT_NEAR(500, (rect.x0 + rect.x1) / 2, 1);
    }
    m_env->Run([&] { FrameDestroy(create); });
}

}  // namespace
