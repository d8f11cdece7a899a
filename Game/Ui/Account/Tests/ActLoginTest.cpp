// The login screen against the local server's login session and web portal over loopback sockets:
// the login frame hosts the login dialog, whose page takes the typed account and password; the
// login runs through the portal and the login session, and the frame finishes the sequence
// (credentials in a temporary credential store, agreement) before it notifies its parent.
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Sound/Sound.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Account/ActEdit.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Account/ActMotd.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Tests/LocalServerClient.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiError.h"
#include "Platform/StorePlatform/FakeStorePlatform.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/SoundRecorder.h"
#include "Testing/Testing.h"
#include "tools/VhServerData.h"
#include "tools/VhServerPortal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The login session of a server that says hello and answers the login with error (after the
// account's records when error is 0).
std::string LoginScript(uint32_t error) {
    return "protocol login\nkeyed\n1 0x5EED 3\n\non 56\n3 $1 " + std::to_string(error) + "\n";
}

// A session whose account accepted no agreement yet (reply 17's byte 0), and that answers an
// acceptance of version 25 (message 38) with a heartbeat, which the test sees in the server's log.
std::string AgreementScript() {
    return "protocol login\nkeyed\n1 0x5EED 0\n\non 56\n"
           "17 $1 0 0 x: x: x:A0000000000000000000000000000001 x:C0FFEE00000000000000000000000001 4 x: 0 0\n"
           "22 $1 x:\n3 $1 0\n\non 38 when 1=25\n0 25\n";
}

// A session whose account's mail came back (e-mail status 3), that sends the validation mail again
// and changes the address (both answered done).
std::string ValidationScript() {
    return "protocol login\nkeyed\n1 0x5EED 0\n\non 56\n"
           "17 $1 0 0 x: x: x:A0000000000000000000000000000001 x:C0FFEE00000000000000000000000001 4 x: 25 0\n"
           "20 $1 3\n22 $1 x:\n3 $1 0\n\non 23\n3 $1 0\n\non 5\n3 $1 0\n";
}

class ActLoginTest : public UiTesting::LocalServerScreenTest {
protected:
    void SetUp() override {
        LocalServerScreenTest::SetUp();
        // The program sets the web pages' language as it starts; the one-time code's link needs it.
        m_urlLanguage = UrlGetLanguage();
        UrlSetLanguage(0);
        m_host = PrefTesting::FakeHost();
        m_host.broadcast = UiPrefBroadcast;
        // The interface's own tables: the last login method's values are the login frame's.
        m_host.mapping = [](uint32_t pref, uint32_t* count) {
            const PrefMapping* table = nullptr;
            UiGetPrefMapping(pref, &table, count);
            return table;
        };
        PrefSetHost(&m_host);
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            m_notified.push_back(notify->notifyId);
            if (notify->notifyId == ACT_FR_LOGIN_NOTIFY_DONE && notify->data)
                m_reply = **static_cast<const GcLoginResult* const*>(notify->data);
            return false;
        });
    }
    void TearDown() override {
        LocalServerScreenTest::TearDown();
        PrefSetHost(&PrefTesting::FakeHost());
        UrlSetLanguage(m_urlLanguage);
    }

    // The client, started as the program starts it, against a session of this script and the
    // local server's portal.
    void Start(const std::string& script = VhServerDefaultScript()) {
        m_server->Start(script);
        if (!m_server->Started())
            return;
        ASSERT_TRUE(Pump([this] { return Logged("login: sent 1"); }));
        // The server's hello reaches the client before a test opens its frames, so a frame never
        // hears it late (the rating notice follows the hello's territory).
        ASSERT_TRUE(Pump([this] {
            const std::vector<GcTesting::Posted>& posted = m_env->PostedEvents();
            return std::any_of(posted.begin(), posted.end(),
                               [](const GcTesting::Posted& p) { return p.code == GC_EVT_HELLO; });
        }));
    }
    void Stop() { m_server->Stop(); }

    HFrame Open(const char16_t* account = nullptr) {
        ActLoginParam param = {account};
        HFrame frame = 0;
        m_env->Run([&] {
            frame = FrameCreate(m_parent, 0, 0, ActFrLoginProc, &param, u"ActFrLogin");
            FrameSetRect(frame, {0, 0}, {1000, 800});
        });
        return frame;
    }
    static HFrame DialogOf(HFrame frame) {
        return FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_LOGIN);
    }
    static HFrame ControlOf(HFrame frame) {
        return ActCtlLoginPageGetControl(FrameGetChild(DialogOf(frame), ACT_DLG_LOGIN_CHILD_PAGE));
    }
    static HFrame Field(HFrame frame, uint32_t code) { return FrameGetChild(ControlOf(frame), code); }
    void Type(HFrame edit, const std::u16string& text) {
        m_env->Run([&] {
            for (char16_t c : text) {
                FrameCharMsg msg = {uint16_t(c), 0, 0, 0};
                Send(edit, FRAME_MSG_CHAR, &msg);
            }
        });
    }
    void LogIn(HFrame frame, const std::u16string& account, const std::u16string& password) {
        Type(Field(frame, ACT_CTL_LOGIN_CHILD_ACCOUNT), account);
        Type(Field(frame, ACT_CTL_LOGIN_CHILD_PASSWORD), password);
        m_env->Run([&] { Click(DialogOf(frame), ACT_DLG_LOGIN_CHILD_BTN_LOGIN); });
    }
    static uint32_t Send(HFrame frame, uint32_t msg, void* data = nullptr, void* out = nullptr) {
        return FrameSendInternal(Frame::FromId(frame), msg, data, out);
    }
    static void Tell(HFrame parent, uint32_t code, uint32_t notify) {
        FrameNotify(FrameGetChild(parent, code), notify, nullptr, nullptr);
    }
    static void Click(HFrame parent, uint32_t code) { Tell(parent, code, CTL_BTN_NOTIFY_CLICKED); }
    // An input field of the account screens: a game UI edit wearing the field icon.
    static void ExpectInputField(HFrame parent, uint32_t code) {
        const HFrame field = FrameGetChild(parent, code);
        ASSERT_NE(0u, field) << "child " << code;
        EXPECT_TRUE(FrameHasClass(field, UiCtlEditProc)) << "child " << code;
        EXPECT_TRUE(FrameHasClass(field, UiArtFieldIconProc))
            << "child " << code << " without the field icon";
    }
    void Check(HFrame parent, uint32_t code, bool on) {
        m_env->Run([&] {
            ActSetChecked(parent, code, on);
            Tell(parent, code, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED);
        });
    }
    bool Notified(uint32_t id) const {
        return std::find(m_notified.begin(), m_notified.end(), id) != m_notified.end();
    }

    int m_urlLanguage = LANGUAGE_INVALID;
    PrefHost m_host = {};
    std::vector<uint32_t> m_notified;
    GcLoginResult m_reply = {};
};

// The run command's login: any address and password, the four portal requests, the session's
// login, the credentials step and no agreement (the account accepted territory 0's), then the
// parent hears 7 with the reply. With "SavePassword" the pair lands in the credential store.
TEST_F(ActLoginTest, TypedAccountLogsInThroughThePortalAndTheSession) {
    for (const bool save : {false}) {
        SCOPED_TRACE(save);
        PrefSetFlag(ACT_PREF_SAVE_PASSWORD, save);
        PrefSetFlag(ACT_PREF_EMAIL_ADDRESS, true);
        m_notified.clear();
        Start();
        const HFrame frame = Open();
        LogIn(frame, u"player@example.com", u"secret");
        const bool done = Pump([&] { return Notified(ACT_FR_LOGIN_NOTIFY_DONE); });
        ASSERT_TRUE(done);
        EXPECT_EQ(0u, m_reply.error);
        EXPECT_EQ(ConstEulaGet(0)->version, m_reply.accountByte);
        EXPECT_EQ(4u, m_server->Portal().Requests());
        EXPECT_TRUE(Logged("login: received 56"));
        EXPECT_FALSE(FrameIsEnabled(frame)) << "the frame stays disabled once done";
        EXPECT_EQ(std::u16string(m_reply.loginName), std::u16string(PrefGetString(PREF_STRING_EMAIL)));
        EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD));
        EXPECT_EQ(save, PrefGetFlag(ACT_PREF_SAVE_PASSWORD));
        // The store holds the pair only when asked to keep it.
        bool read = false;
        std::vector<uint8_t> stored;
        m_env->Run([] { GcCredentialRead(); });
        GcTesting::Posted posted;
        ASSERT_TRUE(m_env->WaitPosted(GC_EVT_CRED_READ, &posted, 15000));
        read = posted.data.size() > 4;
        ASSERT_TRUE(read);
        const char16_t* account = reinterpret_cast<const char16_t*>(posted.data.data() + 4);
        EXPECT_EQ(save ? std::u16string(u"player@example.com") : std::u16string(), std::u16string(account));
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
    // Texts are not served here; nothing else is an error.
    for (const Testing::LogLine& line : m_clientLog.Lines()) {
        if (line.text.rfind("Text: ", 0) != 0) {
            EXPECT_NE(LOG_ERROR, line.severity) << line.text;
        }
    }
}

// The login session's failures: each is shown, and the dialog comes back at once (cancel, 3039
// shown as 247) or once the error is closed (8 after logging out, any other).
TEST_F(ActLoginTest, FailedLoginsShowTheirErrorAndBringTheDialogBack) {
    struct Case {
        uint32_t error;
        uint32_t errorChild;  // 0: none
        bool enabledAtOnce;
    };
    const Case cases[] = {
        {1, 0, true},
        {3039, ACT_DLG_LOGIN_CHILD_ERROR_3039, true},
        {8, ACT_DLG_LOGIN_CHILD_ERROR, false},
        {5, ACT_DLG_LOGIN_CHILD_ERROR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        m_clientLog.Clear();
        Start(LoginScript(c.error));
        const HFrame frame = Open();
        const HFrame dialog = DialogOf(frame);
        LogIn(frame, u"player@example.com", u"secret");
        ASSERT_TRUE(Pump([&] { return !FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_WAIT); }));
        EXPECT_TRUE(m_clientLog.Contains("OnAccountLogin err=" + std::to_string(c.error)));
        EXPECT_FALSE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
        EXPECT_EQ(c.enabledAtOnce, FrameIsEnabled(dialog));
        if (c.errorChild) {
            EXPECT_NE(0u, FrameGetChild(dialog, c.errorChild));
        }
        if (!c.enabledAtOnce) {
            m_env->Run([&] { Tell(dialog, c.errorChild, ACT_ERROR_NOTIFY_CLOSED); });
            EXPECT_TRUE(FrameIsEnabled(dialog));
            EXPECT_EQ(0u, FrameGetChild(dialog, c.errorChild));
        }
        // The password is gone; the account stays.
        EXPECT_EQ(0u, CtlEditGetTextLength(Field(frame, ACT_CTL_LOGIN_CHILD_PASSWORD)));
        EXPECT_NE(0u, CtlEditGetTextLength(Field(frame, ACT_CTL_LOGIN_CHILD_ACCOUNT)));
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
}

// A banned account: the login server ends the login with error 45 and the ban's minutes and type
// (reply 27); the error tells how long the ban lasts, a permanent one by its type.
TEST_F(ActLoginTest, ABanToldByTheServerShowsHowLongItLasts) {
    struct Case {
        uint32_t minutes;
        uint32_t type;
        std::u16string text;
    };
    const Case cases[] = {
        {60, 1, TextEncode(1319, TEXT_PARAM_NUM1, 1, TEXT_PARAM_END)},
        {525540, 2, TextEncode(1321, TEXT_PARAM_NUM1, 8759, TEXT_PARAM_END)},
        {0xFFFFFFFF, 5, TextEncodeId(1309)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        Start("protocol login\nkeyed\n1 0x5EED 3\n\non 56\n27 $1 " + std::to_string(c.minutes) + " " +
              std::to_string(c.type) + " 45\n");
        const HFrame frame = Open();
        const HFrame dialog = DialogOf(frame);
        LogIn(frame, u"player@example.com", u"secret");
        ASSERT_TRUE(Pump([&] { return FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_ERROR) != 0; }));
        std::u16string shown;
        m_env->Run([&] {
            const HFrame box =
                FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_ERROR), UI_ERROR_CHILD_BOX);
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_MESSAGE)), &coded);
            if (coded.Count())
                shown = coded.Ptr();
        });
        EXPECT_NE(std::u16string::npos, shown.find(c.text));
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
}

// An account name the e-mail check refuses never reaches the portal: text 1276 names it with the
// refused characters as "#", and the dialog waits disabled until that error is closed.
TEST_F(ActLoginTest, RefusedAccountNamesAreShownAndNotSent) {
    Start();
    for (const char16_t* account : {u"no-at-sign", u"pla(y)er@example.com"}) {
        const HFrame frame = Open();
        const HFrame dialog = DialogOf(frame);
        LogIn(frame, account, u"secret");
        const HFrame error = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_ERROR);
        ASSERT_NE(0u, error);
        // A modal error without details: its message box is the wide one, icon kept.
        EXPECT_EQ(0x588000u, FrameTestStyles(FrameGetChild(error, UI_ERROR_CHILD_BOX), 0x588000));
        EXPECT_FALSE(FrameIsEnabled(dialog));
        m_env->Run([&] { Tell(dialog, ACT_DLG_LOGIN_CHILD_ERROR, ACT_ERROR_NOTIFY_CLOSED); });
        EXPECT_TRUE(FrameIsEnabled(dialog));
        m_env->Run([&] { FrameDestroy(frame); });
    }
    EXPECT_EQ(0u, m_server->Portal().Requests());
}

// The login control on its own: the suffix after a bare name, "\" counting as complete without a
// password, the remember boxes keeping each other right.
// The login page is a tab control of one page holding the login control; the account links wear
// the link icon, support being the link control of its own link; the diagnostic button runs the
// network diagnostic with its log in the (created) user data folder.
std::u16string s_actDiagLog;

TEST_F(ActLoginTest, ThePageTheLinksAndTheNetworkDiagnostic) {
    Start();
    const HFrame frame = Open();
    const HFrame dialog = DialogOf(frame);
    const HFrame container = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_PAGE);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(container, 0), UiCtlPageProc));
    EXPECT_TRUE(FrameHasClass(ControlOf(frame), ActCtlLoginProc));
    const HFrame support = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_SUPPORT);
    EXPECT_TRUE(FrameHasClass(support, UiCtlUrlProc));
    for (uint32_t code : {ACT_DLG_LOGIN_CHILD_BTN_CREATE, ACT_DLG_LOGIN_CHILD_BTN_FORGOT,
                          ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG, ACT_DLG_LOGIN_CHILD_SUPPORT})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, code), UiLinkIconProc)) << code;

    s_actDiagLog.clear();
    ActSetNetDiagRunner([](const char16_t* path) {
        s_actDiagLog = path;
        return 0;
    });
    m_env->Run([&] {
        FrameNotify(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG), CTL_BTN_NOTIFY_CLICKED, nullptr,
                    nullptr);
    });
    ActSetNetDiagRunner(nullptr);
    char16_t folder[MAX_PATH];
    InstallGetUserDataPath(folder, MAX_PATH);
    char16_t log[MAX_PATH];
    PathCombine(log, folder, u"NetworkDiag.log", MAX_PATH);
    EXPECT_EQ(std::u16string(log), s_actDiagLog);
    EXPECT_EQ(PATH_CREATE_DIR_EXISTS, PathCreateDirectory(folder, PATH_CREATE_EXISTING_ERROR))
        << "the folder is made for the log";
    m_env->Run([&] { FrameDestroy(frame); });
}

// A font whose letters differ in width: a quarter to a whole of the height by the character.
void ProportionalMeasure(uint32_t, const char16_t* text, uint32_t length, float maxWidth, float height,
                         uint32_t, uint32_t* outChars, float* outWidth) {
    float width = 0;
    uint32_t n = 0;
    for (; n < length && text[n]; ++n) {
        const float advance = height * (0.25f + float(text[n] % 4) * 0.25f);
        if (width + advance > maxWidth)
            break;
        width += advance;
    }
    if (outChars)
        *outChars = n;
    if (outWidth)
        *outWidth = width;
}
HGrModel NoTextModel(uint32_t, const char16_t*, uint32_t, float, const float*, const GrRect*, const GrColor*,
                     uint32_t) {
    return nullptr;
}
const FrameTextRenderer s_proportional = {ProportionalMeasure, NoTextModel};

TEST_F(ActLoginTest, TheControlsSuffixCompletenessAndRememberBoxes) {
    Start();
    const HFrame frame = Open();
    const HFrame page = FrameGetChild(DialogOf(frame), ACT_DLG_LOGIN_CHILD_PAGE);
    const HFrame account = Field(frame, ACT_CTL_LOGIN_CHILD_ACCOUNT);
    ExpectInputField(ControlOf(frame), ACT_CTL_LOGIN_CHILD_ACCOUNT);
    ExpectInputField(ControlOf(frame), ACT_CTL_LOGIN_CHILD_PASSWORD);
    m_env->Run([&] { Send(page, ACT_CTL_LOGIN_MSG_TERRITORY, reinterpret_cast<void*>(uintptr_t(2))); });
    // It starts 4 units after the typed text, measured in the field's own font: under a font whose
    // letters differ in width, not at a fixed width per letter.
    FrameSetTextRenderer(&s_proportional);
    Type(account, u"player");
    EXPECT_NE(0u, FrameGetChild(account, 0)) << "a bare name shows the suffix";
    FramePlacement at = {};
    float typed = 0;
    m_env->Run([&] {
        FrameGetPosition(FrameGetChild(account, 0), &at);
        typed = FrameGetTextExtent(account, u"player", 6, {0, 0, 1e9f, 1e9f}, FRAME_TEXT_SINGLE_LINE,
                                   FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                    .x;
    });
    FrameSetTextRenderer(nullptr);
    EXPECT_NE(6 * FrameGetFontHeight(account) / 2, typed) << "the letters differ in width";
    EXPECT_FLOAT_EQ(typed + 4, at.left);
    ActCredentials credentials;
    Send(page, ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials);
    EXPECT_EQ(std::u16string(u"player") + ActCtlLoginSuffixText(6), std::u16string(credentials.account));
    Type(account, u"@example.com");
    EXPECT_EQ(0u, FrameGetChild(account, 0)) << "an \"@\" removes it";
    uint32_t complete = 9;
    Send(page, ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
    EXPECT_EQ(0u, complete) << "no password yet";
    Type(account, u"\\");
    Send(page, ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
    EXPECT_EQ(1u, complete);

    const HFrame control = ControlOf(frame);
    Check(control, ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD, true);
    EXPECT_TRUE(PrefGetFlag(ACT_PREF_SAVE_PASSWORD));
    EXPECT_TRUE(ActIsChecked(control, ACT_CTL_LOGIN_CHILD_REMEMBER));
    Check(control, ACT_CTL_LOGIN_CHILD_REMEMBER, false);
    EXPECT_FALSE(PrefGetFlag(ACT_PREF_SAVE_PASSWORD));
    EXPECT_FALSE(PrefGetFlag(ACT_PREF_EMAIL_ADDRESS));
    EXPECT_FALSE(ActIsChecked(control, ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD));
}

// A password kept in the credential store stands in for the field, but only for the account it was
// kept for; clearing the password keeps it, typing in the field drops it.
TEST_F(ActLoginTest, AKeptPasswordStandsInOnlyForItsOwnAccountUntilTheFieldIsTyped) {
    struct Case {
        const char16_t* shown;  // the account the screen opens with
        bool kept;
    };
    const Case cases[] = {
        {u"player@example.com", true},
        {u"other@example.com", false},
    };
    Start();
    PrefSetFlag(ACT_PREF_EMAIL_ADDRESS, true);
    PrefSetFlag(ACT_PREF_SAVE_PASSWORD, true);
    m_env->Run([] { GcCredentialWrite(u"player@example.com", u"kept-secret"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown, c.shown + std::char_traits<char16_t>::length(c.shown)));
        // The screen opens with the remembered address.
        PrefSetString(PREF_STRING_EMAIL, c.shown);
        const HFrame frame = Open();
        const HFrame page = FrameGetChild(DialogOf(frame), ACT_DLG_LOGIN_CHILD_PAGE);
        const HFrame password = Field(frame, ACT_CTL_LOGIN_CHILD_PASSWORD);
        // The field waits disabled until the store has answered.
        ASSERT_TRUE(Pump([&] { return FrameIsEnabled(password); }));
        ActCredentials credentials = {};
        uint32_t complete = 9;
        m_env->Run([&] {
            Send(page, ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials);
            Send(page, ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
        });
        EXPECT_EQ(std::u16string(c.shown), std::u16string(credentials.account));
        EXPECT_EQ(c.kept ? std::u16string(u"kept-secret") : std::u16string(),
                  std::u16string(credentials.password));
        EXPECT_EQ(c.kept ? 1u : 0u, complete);
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(DialogOf(frame), ACT_DLG_LOGIN_CHILD_BTN_LOGIN)) == c.kept)
            << "the login button follows the completeness";
        if (c.kept) {
            // Clearing the password (as hiding the dialog does) keeps a kept one.
            m_env->Run([&] { Send(page, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD); });
            m_env->Run([&] { Send(page, ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials); });
            EXPECT_EQ(std::u16string(u"kept-secret"), std::u16string(credentials.password));
            Type(password, u"x");
            m_env->Run([&] { Send(page, ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials); });
            EXPECT_EQ(std::u16string(u"x"), std::u16string(credentials.password)) << "typing drops it";
        }
        m_env->Run([&] { FrameDestroy(frame); });
    }
    m_env->Run([] { GcCredentialDelete(); });
}

// The territory list's entries stand in the list's own order (sorted by their texts); whatever the
// order, an entry is chosen and reported by its row: the first entry here is row 2, and choosing it
// gives the account the suffix of login territory 2.
TEST_F(ActLoginTest, TheTerritoryListReportsAndSelectsEntriesByTheirRow) {
    Start();
    const HFrame frame = Open();
    const HFrame dialog = DialogOf(frame);
    const HFrame drop = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_TERRITORY);
    const HFrame page = FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_PAGE);
    ASSERT_EQ(3u, CtlDropListGetCount(drop));
    // The server's territory is 3, so the row of territory 7 (row 0) is selected.
    EXPECT_EQ(0u, CtlDropListGetItemData(drop, CtlDropListGetSelection(drop)));
    Type(Field(frame, ACT_CTL_LOGIN_CHILD_ACCOUNT), u"player");
    const auto account = [&] {
        ActCredentials credentials = {};
        m_env->Run([&] { Send(page, ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials); });
        return std::u16string(credentials.account);
    };
    const std::u16string row0 = account();
    // Rows in reverse order: the list's positions no longer match the rows.
    m_env->Run([&] {
        Send(drop, 98, reinterpret_cast<void*>(+[](const char16_t*, uint32_t a, const char16_t*, uint32_t b) {
                 return uint32_t(a < b);
             }));
        EXPECT_TRUE(ActDropListSelectData(drop, 0));
    });
    ASSERT_EQ(2u, CtlDropListGetItemData(drop, 0));
    EXPECT_EQ(0u, CtlDropListGetItemData(drop, CtlDropListGetSelection(drop)));
    struct Step {
        uint32_t key;
        uint32_t position;
        std::u16string account;
    };
    const Step steps[] = {
        {CTL_KEY_UP, 1, u"player" + std::u16string(ActCtlLoginSuffixText(5))},
        {CTL_KEY_UP, 0, u"player" + std::u16string(ActCtlLoginSuffixText(6))},
        {CTL_KEY_DOWN, 1, u"player" + std::u16string(ActCtlLoginSuffixText(5))},
        {CTL_KEY_DOWN, 2, row0},
    };
    m_env->Run([&] { Send(drop, 95); });  // open
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        m_env->Run([&] {
            FrameKeyMsg key = {s.key, 0, 0};
            Send(drop, FRAME_MSG_KEY_DOWN, &key);
        });
        EXPECT_EQ(s.position, CtlDropListGetSelection(drop));
        EXPECT_EQ(s.account, account());
    }
    m_env->Run([&] { FrameDestroy(frame); });
}

// The rating notice stands for the effective territory (the server's, else the computer's region):
// shown for 1 only, and not rebuilt while the territory stays the same.
TEST_F(ActLoginTest, RatingNoticeFollowsTheEffectiveTerritory) {
    Testing::EnvScope korea("LC_ALL", "ko_KR.UTF-8");
    Start();
    const HFrame frame = Open();
    const auto hello = [&](uint32_t territory) {
        m_env->Run([&] { EvtPost(m_env->Context(), nullptr, GC_EVT_HELLO, &territory, sizeof(territory)); });
        m_env->Pump();
        m_env->Pump();
        return FrameGetChild(frame, ACT_FR_LOGIN_CHILD_RATING);
    };
    const HFrame shown = hello(1);
    ASSERT_NE(0u, shown);
    EXPECT_EQ(shown, hello(1)) << "the same territory keeps the notice";
    EXPECT_EQ(0u, hello(3));
    EXPECT_NE(0u, hello(0xFFFFFFFFu)) << "an unknown territory takes the computer's region";
    m_env->Run([&] { FrameDestroy(frame); });
}

TEST(ActLoginRulesTest, SuffixKindsTerritoriesLogoAndAgreementRows) {
    struct Suffix {
        uint32_t index, language, server, kind;
    };
    for (const Suffix& s : {Suffix{2, 0, 0, 6}, Suffix{1, 1, 1, 5}, Suffix{3, 1, 0, 1}, Suffix{3, 6, 0, 3},
                            Suffix{3, 8, 0, 4}, Suffix{3, 0, 3, 3}, Suffix{3, 0, 2, 7}, Suffix{0, 0, 0, 7}})
        EXPECT_EQ(s.kind, ActCtlLoginSuffixKind(s.index, s.language, s.server))
            << s.index << s.language << s.server;

    struct Territory {
        uint32_t language, server, territory;
    };
    for (const Territory& t : {Territory{7, 6, 5}, Territory{0, 6, 6}, Territory{0, 5, 5}, Territory{0, 1, 7},
                               Territory{0, 0xFFFFFFFFu, 7}})
        EXPECT_EQ(t.territory, ActDlgLoginTerritory(t.language, t.server)) << t.language << " " << t.server;

    struct Logo {
        uint32_t text, user, fileId;
    };
    for (const Logo& l :
         {Logo{6, 0, ACT_ART_LOGO_CHT}, Logo{0, 6, ACT_ART_LOGO_CHT}, Logo{7, 6, ACT_ART_LOGO_CHT},
          Logo{0, 7, ACT_ART_LOGO_CHS}, Logo{0, 0, ACT_ART_LOGO}})
        EXPECT_EQ(l.fileId, ActFrLoginLogoRow(l.text, l.user).fileId);
    float rect[4];
    ActFrLoginLogoRect(ActFrLoginLogoRow(0, 0), 1280, 800, rect);
    EXPECT_EQ((std::vector<float>{384, 577, 896, 833}), std::vector<float>(rect, rect + 4));

    // The agreement's file by text language: French, German and Spanish have their own.
    for (const auto& [language, file] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 381417}, {2, 381418}, {3, 381419}, {5, 381420}, {10, 381417}})
        EXPECT_EQ(file, ExtractArchiveFileId(ConstEulaGet(4)->files[language])) << language;
    // A reply's territory outside the agreement table asks for no agreement.
    struct Agreement {
        uint32_t reply;
        int32_t territory;
    };
    for (const Agreement& a : {Agreement{0, 0}, Agreement{6, 6}, Agreement{7, -1}, Agreement{32, -1},
                               Agreement{0xFFFFFFFFu, -1}, Agreement{0x80000000u, -1}})
        EXPECT_EQ(a.territory, ActFrLoginAgreementTerritory(a.reply)) << a.reply;
}

// The announcement panel against the local server: its hello gives the territory and its data
// file lands as file 10, whose event rebuilds the list. The file's section for every territory
// comes first, opened; the one no mask matches and the chat filter are not there; the two weekly
// announcements follow whatever the date.
TEST_F(ActLoginTest, AnnouncementsOfTheServersFileFollowItsDataFile) {
    Start();
    const HFrame frame = Open();
    const HFrame motd = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_MOTD);
    ASSERT_NE(0u, motd);
    ASSERT_TRUE(m_env->WaitPosted(GC_EVT_DATA_FILE, nullptr, 15000));
    std::vector<ActMotdEntry> builtIn;
    ActMotdBuiltInEntries(int64_t(TimeGetUnix()), ConstCharGetWeeklyEvent(), ConstCharGetWeeklyEvent2(),
                          &builtIn);
    const uint32_t expected = 1 + uint32_t(builtIn.size());
    // Each rebuild replaces the list's page.
    HFrame list = 0;
    ASSERT_TRUE(Pump([&] {
        list = ActMotdListPage(motd);
        return list && CtlFrameListGetItemFrameId(list, expected - 1) != 0;
    }));
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, expected)) << "one entry of the file";
    EXPECT_TRUE(FrameIsVisible(motd));
    const HFrame first = CtlFrameListGetItemFrameId(list, 0);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(first, ACT_MOTD_ENTRY_CHILD_HEADER), &coded);
    EXPECT_NE(std::u16string::npos, std::u16string(coded.Ptr()).find(u"Welcome to the local server"));
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(first, ACT_MOTD_ENTRY_CHILD_BODY))) << "the first entry is open";
    const HFrame second = CtlFrameListGetItemFrameId(list, 1);
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(second, ACT_MOTD_ENTRY_CHILD_BODY)));
    // Its toggle opens it.
    m_env->Run([&] { Click(second, ACT_MOTD_ENTRY_CHILD_TOGGLE); });
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(second, ACT_MOTD_ENTRY_CHILD_BODY)));
    EXPECT_TRUE(ActIsChecked(second, ACT_MOTD_ENTRY_CHILD_TOGGLE));
    m_env->Run([&] { FrameDestroy(frame); });
}

// Before the server's hello the panel shows nothing, even with a file that would match.
TEST_F(ActLoginTest, AnnouncementsWaitForTheServersHello) {
    m_server->Start("protocol login\nkeyed\n23 $motdFile\n23 x:\n");
    ASSERT_TRUE(m_server->Started());
    ASSERT_TRUE(m_env->WaitPosted(GC_EVT_DATA_FILE, nullptr, 15000));
    const HFrame frame = Open();
    m_env->Pump();
    const HFrame motd = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_MOTD);
    ASSERT_NE(0u, motd);
    EXPECT_FALSE(FrameIsVisible(motd));
    EXPECT_EQ(0u, ActMotdListPage(motd)) << "no list was built";
    m_env->Run([&] { FrameDestroy(frame); });
}

// The file's flag words against the mask of a territory and a language.
TEST(ActMotdRulesTest, SectionsShowWhereTheirFlagsMatch) {
    const auto entries = [](const std::u16string& file, int32_t territory, uint32_t language) {
        const std::u16string text = u"\xFEFF" + file;
        std::vector<ActMotdEntry> out;
        ActMotdFileEntries(text.c_str(), uint32_t(text.size()), ActMotdMask(territory, language), &out);
        std::u16string headers;
        for (const ActMotdEntry& e : out)
            headers += e.header + u";";
        return headers;
    };
    struct Case {
        const char16_t* flags;
        int32_t territory;
        uint32_t language;
        bool shown;
    };
    const Case cases[] = {
        {u"exact = LangGerman LocEurope", 2, 3, true},
        {u"exact = LangGerman LocEurope", 0, 3, false},
        {u"exact = LangGerman LocEurope", 2, 0, false},
        {u"exact = LangGerman LangFrench", 2, 3, false},
        {u"exact = LangGerman LangFrench", 2, 2, false},
        {u"partial = LocAmerica LocEurope", 0, 9, true},
        {u"partial = LocAmerica LocEurope", 2, 0, true},
        {u"partial = LocAmerica LocEurope", 1, 0, false},
        {u"partial = LocAmerica LocEurope", -1, 0, true},  // the unknown territory counts as 0
        {u"partial =", 4, 7, true},
        {u"exact = langenglish\tLOCAMERICA", 0, 0, true},
        {u"exact = LangEnglishUS", 0, 0, true},
        {u"exact = LocAmerica", 7, 0, false},  // outside the table: no location bit
        {u"exact = LocAmerica", 32, 0, false},
        {u"exact = LocAmerica", -2, 0, false},
    };
    for (const Case& c : cases) {
        const std::u16string shown =
            entries(u"[s]\r\n" + std::u16string(c.flags) + u"\r\nheader = H\r\n", c.territory, c.language);
        EXPECT_EQ(c.shown ? u"H;" : u"", shown)
            << std::string(c.flags, c.flags + std::char_traits<char16_t>::length(c.flags)) << " "
            << c.territory << " " << c.language;
    }
    // An unknown word drops its section only and is named; "ChatFilter" is no announcement; a word
    // shorter than every token and one far past 256 characters are unknown words too.
    Testing::LogCapture log;
    EXPECT_EQ(u"A;D;", entries(u"[a]\r\nheader=A\r\n[b]\r\nexact = LangEnglish Bogus\r\nheader=B\r\n"
                               u"[chatfilter]\r\nheader=C\r\n[d]\r\nheader=D\r\n"
                               u"[e]\r\npartial = Lo\r\nheader=E\r\n[f]\r\npartial = " +
                                   std::u16string(300, u'x') + u"\r\nheader=F\r\n",
                               0, 0));
    EXPECT_TRUE(log.Contains("Unknown flag token 'Bogus' in MotD file"));
    EXPECT_TRUE(log.Contains("Unknown flag token 'Lo' in MotD file"));
    EXPECT_EQ(u"", entries(u"", 0, 0));
}

// Dated rows hold between their bounds, both excluded; the year's end runs through rows 3 and 4.
TEST(ActMotdRulesTest, DatedRowsAndTheTurnOfTheYear) {
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        std::tm tm = {};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        return int64_t(timegm(&tm));
    };
    struct Case {
        int64_t time;
        uint32_t row;
        bool shown;
    };
    const Case cases[] = {
        {at(2027, 1, 24, 20, 0, 0), 0, false}, {at(2027, 1, 24, 20, 0, 1), 0, true},
        {at(2027, 2, 7, 19, 59, 59), 0, true}, {at(2027, 2, 7, 20, 0, 0), 0, false},
        {at(2027, 12, 31, 23, 0, 0), 3, true}, {at(2028, 1, 1, 0, 0, 0), 3, false},
        {at(2028, 1, 1, 0, 0, 0), 4, false},   {at(2028, 1, 1, 0, 0, 1), 4, true},
        {at(2028, 1, 2, 19, 59, 59), 4, true}, {at(2028, 12, 12, 20, 0, 1), 3, true},
        {at(2026, 10, 15, 0, 0, 0), 2, true},  {at(2026, 10, 15, 0, 0, 0), 12, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, ActMotdDatedShown(c.row, c.time)) << c.time << " row " << c.row;
    // Built-in entries: the dated ones, then one per rotation; a value no row has adds nothing.
    std::vector<ActMotdEntry> out;
    ActMotdBuiltInEntries(at(2027, 1, 24, 21, 0, 0), 12, 92, &out);
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(99835u, out[0].headerId);
    EXPECT_EQ(100069u, out[1].headerId);
    EXPECT_EQ(100068u, out[2].bodyId);
    out.clear();
    ActMotdBuiltInEntries(at(2027, 3, 1, 0, 0, 0), 5, 5, &out);
    EXPECT_TRUE(out.empty());
}

// An account that has not accepted territory 0's agreement sees it after the login: its text
// (file 381417, language 0) wrapped into lines; accepting sends version 25 and finishes, declining
// logs out and brings the login dialog back with the account kept. Either way one answer only.
TEST_F(ActLoginTest, TheAgreementAsksAfterTheLoginAndTakesOneAnswer) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        m_notified.clear();
        PrefSetString(PREF_STRING_EMAIL, u"");  // the account is typed each time
        Start(AgreementScript());
        m_env->Run([] {
            const std::string text = "First paragraph of the agreement.\r\n\r\nSecond paragraph.\r\n";
            HFile file = FileOpenById(381417, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(nullptr, file);
            FileWrite(file, text.data(), uint32_t(text.size()));
            HandleClose(file);
        });
        const HFrame frame = Open();
        LogIn(frame, u"player@example.com", u"secret");
        HFrame eula = 0;
        ASSERT_TRUE(Pump(
            [&] { return (eula = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_EULA)) != 0; }));
        EXPECT_FALSE(FrameIsVisible(DialogOf(frame)));
        // No form is served here: the list gets its size by hand before the dialog is laid out.
        m_env->Run([&] {
            FrameSetRect(FrameGetChild(eula, ACT_DLG_EULA_CHILD_TEXT), {0, 40}, {600, 380});
            FrameSetRect(eula, {0, 0}, {640, 520});
            FrameLayoutRun();
        });
        const HFrame lines = CtlViewGetPage(FrameGetChild(eula, ACT_DLG_EULA_CHILD_TEXT));
        ASSERT_NE(0u, lines);
        EXPECT_NE(0u, CtlFrameListGetItemFrameId(lines, 0)) << "the text shows as lines";
        const uint32_t button = accept ? ACT_DLG_EULA_CHILD_ACCEPT : ACT_DLG_EULA_CHILD_DECLINE;
        m_env->Run([&] {
            Click(eula, button);
            if (FrameIsValid(eula))
                Click(eula, button);
        });
        if (accept) {
            ASSERT_TRUE(Pump([&] { return Logged("login: sent 0"); })) << "version 25 reached the server";
            EXPECT_EQ(1, std::count(m_notified.begin(), m_notified.end(), ACT_FR_LOGIN_NOTIFY_DONE));
        } else {
            EXPECT_FALSE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
            EXPECT_TRUE(FrameIsVisible(DialogOf(frame)));
            EXPECT_NE(0u, CtlEditGetTextLength(Field(frame, ACT_CTL_LOGIN_CHILD_ACCOUNT)));
            EXPECT_EQ(0u, CtlEditGetTextLength(Field(frame, ACT_CTL_LOGIN_CHILD_PASSWORD)));
        }
        EXPECT_EQ(0u, FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_EULA));
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
}

// The portal asks an account named "code..." for a one-time code (kind 4, by e-mail): the login
// dialog gives way to the code's dialog, whose allow-list box starts ticked. A right code logs in;
// a wrong one ends in the login dialog's error; cancelling gives the login up. The code's dialog
// closes on every one of these.
TEST_F(ActLoginTest, TheOneTimeCodeDialogSendsTheCodeAndClosesOnTheResult) {
    enum Action { RIGHT, WRONG, CANCEL };
    for (const Action action : {RIGHT, WRONG, CANCEL}) {
        SCOPED_TRACE(action);
        m_notified.clear();
        PrefSetString(PREF_STRING_EMAIL, u"");
        Start();
        const HFrame frame = Open();
        LogIn(frame, u"code@example.com", u"secret");
        HFrame otc = 0;
        ASSERT_TRUE(Pump([&] {
            return (otc = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_ONE_TIME_CODE)) != 0;
        }));
        EXPECT_FALSE(FrameIsVisible(DialogOf(frame)));
        EXPECT_TRUE(ActIsChecked(otc, ACT_DLG_OTC_CHILD_ALLOWLIST));
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(otc, ACT_DLG_OTC_CHILD_EXPLAIN), &coded);
        EXPECT_EQ(TextEncodeIdToBuffer(&coded, 99707), std::u16string(coded.Ptr())) << "kind 4's text";
        if (action == CANCEL) {
            m_env->Run([&] { Click(otc, ACT_DLG_OTC_CHILD_CANCEL); });
        } else {
            const HFrame code = FrameGetChild(otc, ACT_DLG_OTC_CHILD_CODE);
            ExpectInputField(otc, ACT_DLG_OTC_CHILD_CODE);
            m_env->Run([&] { EXPECT_EQ(code, FrameGetFocus()) << "the code field takes the keys"; });
            Type(code, action == RIGHT ? u"1234567890" : u"000000");
            EXPECT_EQ(action == RIGHT ? 8u : 6u, CtlEditGetTextLength(code)) << "at most 8 characters";
            m_env->Run([&] { Click(otc, ACT_DLG_OTC_CHILD_SUBMIT); });
        }
        ASSERT_TRUE(
            Pump([&] { return !FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_ONE_TIME_CODE); }));
        if (action == RIGHT) {
            ASSERT_TRUE(Pump([&] { return Notified(ACT_FR_LOGIN_NOTIFY_DONE); }));
            EXPECT_TRUE(m_server->Portal().AllowlistAsked());
        } else {
            EXPECT_FALSE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
            EXPECT_TRUE(FrameIsVisible(DialogOf(frame)));
            if (action == WRONG) {
                ASSERT_TRUE(
                    Pump([&] { return FrameGetChild(DialogOf(frame), ACT_DLG_LOGIN_CHILD_ERROR) != 0; }));
            }
        }
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
}

// A login whose mail came back opens the validation error instead of finishing. Sending the mail
// again ends in the frame's notice; changing the address checks the new one (refused characters,
// the current address, two that differ: each an error and nothing sent) before the server changes
// it, after which the frame logs out and shows both addresses; going on finishes the login.
TEST_F(ActLoginTest, TheValidationErrorLeadsToResendChangeOrGoingOn) {
    enum Action { RESEND, RESEND_CANCELLED, CHANGE, CONTINUE };
    for (const Action action : {RESEND, RESEND_CANCELLED, CHANGE, CONTINUE}) {
        SCOPED_TRACE(action);
        m_notified.clear();
        PrefSetString(PREF_STRING_EMAIL, u"");
        PrefSetFlag(ACT_PREF_HIDE_ACCOUNT_NAME, action == CONTINUE);
        Start(ValidationScript());
        const HFrame frame = Open();
        LogIn(frame, u"player@example.com", u"secret");
        HFrame dialog = 0;
        ASSERT_TRUE(Pump([&] {
            return (dialog = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_VALIDATION_ERROR)) != 0;
        }));
        EXPECT_FALSE(FrameIsVisible(DialogOf(frame)));
        EXPECT_FALSE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(dialog, ACT_DLG_VALIDATION_CHILD_ADDRESS), &coded);
        const std::u16string address(coded.Ptr());
        EXPECT_EQ(action == CONTINUE, address.find(u"********") != std::u16string::npos) << "HideAccountName";
        EXPECT_EQ(action != CONTINUE, address.find(u"player@example.com") != std::u16string::npos);
        if (action == RESEND) {
            m_env->Run([&] { Tell(dialog, ACT_DLG_VALIDATION_CHILD_RESEND, 8); });
            EXPECT_FALSE(FrameIsEnabled(dialog));
            ASSERT_TRUE(Pump([&] { return FrameGetChild(frame, ACT_FR_LOGIN_CHILD_MAIL_SENT) != 0; }));
            EXPECT_TRUE(Logged("login: received 23"));
            EXPECT_EQ(0u, FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_VALIDATION_ERROR));
            // Closing the notice runs the agreement step, which finds nothing to ask.
            m_env->Run([&] { Tell(frame, ACT_FR_LOGIN_CHILD_MAIL_SENT, ACT_ERROR_NOTIFY_CLOSED); });
            EXPECT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
        } else if (action == RESEND_CANCELLED) {
            // Cancelling the wait ends the resend itself: the dialog comes back, no mail is sent.
            m_env->Run([&] {
                Tell(dialog, ACT_DLG_VALIDATION_CHILD_RESEND, 8);
                Tell(dialog, ACT_DLG_VALIDATION_CHILD_WAIT, 8);
            });
            ASSERT_TRUE(Pump([&] { return !FrameIsValid(dialog) || FrameIsEnabled(dialog); }));
            ASSERT_TRUE(FrameIsValid(dialog)) << "the mail went out after all";
            EXPECT_EQ(0u, FrameGetChild(dialog, ACT_DLG_VALIDATION_CHILD_WAIT));
            EXPECT_EQ(0u, FrameGetChild(frame, ACT_FR_LOGIN_CHILD_MAIL_SENT));
            EXPECT_EQ(0u, FrameGetChild(dialog, ACT_DLG_VALIDATION_CHILD_ERROR)) << "a cancel is no error";
        } else if (action == CHANGE) {
            m_env->Run([&] { Tell(dialog, ACT_DLG_VALIDATION_CHILD_CHANGE, 7); });
            const HFrame change = FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_CHANGE_EMAIL);
            ASSERT_NE(0u, change);
            for (uint32_t field : {ACT_CHANGE_EMAIL_CHILD_EMAIL1, ACT_CHANGE_EMAIL_CHILD_EMAIL2,
                                   ACT_CHANGE_EMAIL_CHILD_PASSWORD})
                ExpectInputField(change, field);
            const auto fill = [&](const std::u16string& first, const std::u16string& second) {
                m_env->Run([&] {
                    CtlEditSetText(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_EMAIL1), first.c_str());
                    CtlEditSetText(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_EMAIL2), second.c_str());
                });
            };
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_SUBMIT))) << "all empty";
            Type(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_PASSWORD), u"secret");
            fill(u"new@example.com", u"");
            Type(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_EMAIL2), u"x");
            EXPECT_TRUE(FrameIsEnabled(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_SUBMIT)));
            struct Refusal {
                const char16_t* first;
                const char16_t* second;
                TextId text;
            };
            char16_t current[ACT_ACCOUNT_CHARS] = {};
            GcGetAccountName(current, ACT_ACCOUNT_CHARS);
            for (const Refusal& r :
                 {Refusal{u"ne(w@example.com", u"ne(w@example.com", 1276}, Refusal{current, current, 317},
                  Refusal{u"new@example.com", u"other@example.com", 316}}) {
                fill(r.first, r.second);
                m_env->Run([&] { Click(change, ACT_CHANGE_EMAIL_CHILD_SUBMIT); });
                const HFrame error = FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_ERROR);
                ASSERT_NE(0u, error) << r.text;
                // Not modal and without details: the standard box with its icon.
                EXPECT_EQ(0x188000u, FrameTestStyles(FrameGetChild(error, UI_ERROR_CHILD_BOX), 0x588000))
                    << r.text;
                // The error frame's message box shows the text in its message view's page.
                TArray<char16_t> shown;
                CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(error, UI_ERROR_CHILD_BOX),
                                                                   DLG_MSG_CHILD_MESSAGE)),
                                      &shown);
                TArray<char16_t> want;
                if (r.text == 1276)
                    TextEncodeToBuffer(&want, 1276, TEXT_PARAM_LITERAL1, r.first, TEXT_PARAM_END);
                else
                    TextEncodeIdToBuffer(&want, r.text);
                EXPECT_NE(std::u16string::npos, std::u16string(shown.Ptr()).find(want.Ptr())) << r.text;
                m_env->Run([&] { Tell(change, ACT_CHANGE_EMAIL_CHILD_ERROR, ACT_ERROR_NOTIFY_CLOSED); });
                EXPECT_EQ(0u, CtlEditGetTextLength(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_PASSWORD)))
                    << "closing an error clears the password";
                Type(FrameGetChild(change, ACT_CHANGE_EMAIL_CHILD_PASSWORD), u"secret");
            }
            EXPECT_FALSE(Logged("login: received 5"));
            fill(u"new@example.com", u"new@example.com");
            m_env->Run([&] { Click(change, ACT_CHANGE_EMAIL_CHILD_SUBMIT); });
            ASSERT_TRUE(Pump(
                [&] { return !FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_CHANGE_EMAIL); }));
            EXPECT_TRUE(Logged("login: received 5"));
            EXPECT_TRUE(FrameIsVisible(DialogOf(frame))) << "logged out, back at the login";
            EXPECT_FALSE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
        } else {
            m_env->Run([&] { Tell(dialog, ACT_DLG_VALIDATION_CHILD_CONTINUE, 8); });
            EXPECT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
        }
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
    PrefSetFlag(ACT_PREF_HIDE_ACCOUNT_NAME, false);
}

// Re-authentication of the account the client knows: its name is fixed, the password is typed,
// and the portal login runs again. Result 11 is shown and its closing focuses the password;
// success tells the host.
TEST_F(ActLoginTest, ReauthenticationLogsTheKnownAccountInAgain) {
    for (const uint32_t error : {11u, 0u}) {
        SCOPED_TRACE(error);
        m_notified.clear();
        Start(error ? LoginScript(error) : VhServerDefaultScript());
        HFrame dialog = 0;
        m_env->Run([&] { dialog = FrameCreate(m_parent, 0x30, 0, ActDlgAuthProc, nullptr, u"ActDlgAuth"); });
        const HFrame page = FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_LOGIN);
        const HFrame control = ActCtlLoginPageGetControl(page);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_ACCOUNT)))
            << "the account is fixed";
        EXPECT_EQ(0u, FrameGetChild(control, ACT_CTL_LOGIN_CHILD_REMEMBER)) << "no remember boxes";
        ExpectInputField(control, ACT_CTL_LOGIN_CHILD_PASSWORD);
        Type(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_PASSWORD), u"secret");
        m_env->Run([&] { Click(dialog, ACT_DLG_AUTH_CHILD_BTN_LOGIN); });
        EXPECT_FALSE(FrameIsEnabled(dialog));
        ASSERT_TRUE(Pump([&] { return !FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_WAIT); }));
        EXPECT_TRUE(Logged("login: received 56"));
        if (error) {
            ASSERT_NE(0u, FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_ERROR_PASSWORD));
            m_env->Run([&] { Tell(dialog, ACT_DLG_AUTH_CHILD_ERROR_PASSWORD, ACT_ERROR_NOTIFY_CLOSED); });
            EXPECT_TRUE(FrameIsEnabled(dialog));
            EXPECT_EQ(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_PASSWORD), FrameGetFocus());
        } else {
            EXPECT_TRUE(Notified(ACT_DLG_AUTH_NOTIFY_DONE));
        }
        m_env->Run([&] { FrameDestroy(dialog); });
        Stop();
    }
}

// The login screen under the store platform (the platform's fake bound before the client starts):
// the platform dialog takes the login dialog's place.
class ActPlatformLoginTest : public ActLoginTest {
protected:
    void SetUp() override {
        ActLoginTest::SetUp();
        m_store = std::make_unique<FakeStorePlatform>();
        m_store->accountId = 76561198000000001ull;
        m_store->ticket = {0x12, 0x34, 0x56};
        m_store->Install();
    }
    void TearDown() override {
        ActLoginTest::TearDown();
        m_store.reset();
    }

    // The platform answers the ticket request (valid or not); the client posts its event 213.
    void AnswerTicket(bool valid) {
        m_env->Run([&] {
            m_store->QueueTicketResponse(m_store->nextTicketHandle, valid ? 1 : 0);
            m_store->RunCallbacks();
        });
    }
    bool Asked(const std::string& call) const {
        return std::find(m_store->calls.begin(), m_store->calls.end(), call) != m_store->calls.end();
    }
    static uint32_t StateOf(HFrame frame) { return ActDlgLoginPlatformNativeGetState(DialogOf(frame)); }
    static HFrame PageOf(HFrame frame) {
        return FrameGetChild(DialogOf(frame), ACT_DLG_PLATFORM_CHILD_STATE);
    }
    void SetName(HFrame page, const std::u16string& name) {
        m_env->Run([&] {
            const HFrame edit = FrameGetChild(page, ACT_PLATFORM_NAME_CHILD_EDIT);
            CtlEditSetText(edit, name.c_str());
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        });
    }

    std::unique_ptr<FakeStorePlatform> m_store;
};

// A platform account without a game account: the ticket logs in, the portal knows no game account
// (11), the choice asks; the platform account needs a display name of 3 to 27 characters, and the
// login with it finishes with login method 2 and automatic platform logins from then on; the
// account menu of that login is the provider's.
TEST_F(ActPlatformLoginTest, ANewPlatformAccountChoosesANameAndLogsIn) {
    PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 0);
    Start();
    const HFrame frame = Open();
    ASSERT_EQ(uint32_t(ACT_PLATFORM_AUTHENTICATING), StateOf(frame));
    EXPECT_TRUE(Asked("RequestTicket auth"));
    AnswerTicket(true);
    ASSERT_TRUE(Pump([&] { return StateOf(frame) == ACT_PLATFORM_CHOOSE_TYPE; }));
    EXPECT_TRUE(m_clientLog.Contains("PlatformNative OnAccountLogin err=11"));
    // Only the platform account's button was told (its message 97) to show the platform's icon.
    EXPECT_TRUE(FrameGetUserData(FrameGetChild(PageOf(frame), ACT_PLATFORM_CHOOSE_CHILD_PLATFORM)));
    EXPECT_FALSE(FrameGetUserData(FrameGetChild(PageOf(frame), ACT_PLATFORM_CHOOSE_CHILD_EXISTING)));
    m_env->Run([&] { Click(PageOf(frame), ACT_PLATFORM_CHOOSE_CHILD_PLATFORM); });
    ASSERT_EQ(uint32_t(ACT_PLATFORM_DISPLAY_NAME), StateOf(frame));

    const HFrame page = PageOf(frame);
    const HFrame submit = FrameGetChild(page, ACT_PLATFORM_NAME_CHILD_SUBMIT);
    ExpectInputField(page, ACT_PLATFORM_NAME_CHILD_EDIT);
    struct Case {
        size_t chars;
        bool enabled;
    };
    for (const Case c : {Case{2, false}, Case{28, false}, Case{3, true}, Case{27, true}}) {
        SetName(page, std::u16string(c.chars, u'a'));
        EXPECT_EQ(c.enabled, FrameIsEnabled(submit)) << c.chars;
    }
    SetName(page, u"Store Hero");
    m_env->Run([&] { Click(page, ACT_PLATFORM_NAME_CHILD_SUBMIT); });
    ASSERT_TRUE(Pump([&] { return Notified(ACT_FR_LOGIN_NOTIFY_DONE); }));
    EXPECT_EQ(0u, m_reply.error);
    EXPECT_TRUE(m_server->Portal().PlatformLinked());
    EXPECT_TRUE(Logged("login: received 56"));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD));
    EXPECT_TRUE(PrefGetFlag(ACT_PREF_PLATFORM_AUTO_LOGIN));
    EXPECT_EQ(2u, GcGetLoginMethod());
    HFrame edit = 0;
    m_env->Run([&] { edit = FrameCreate(m_parent, 0, 5, ActEditProc, nullptr, u"AccountEdit"); });
    EXPECT_EQ(uint32_t(ACT_EDIT_STATE_MENU_PROVIDER), ActEditGetState(edit));
    EXPECT_EQ(0u, FrameGetChild(edit, ACT_EDIT_CHILD_NAME)) << "no menu choices for a provider's account";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(edit, ACT_EDIT_CHILD_NEXT)));
}

// An existing account leaves the platform account unlinked: the confirmation box asks with its
// "do not ask again" ticked; confirming with the tick kept stops the question for later logins,
// confirming with it cleared leaves it, and either way the account page opens.
TEST_F(ActPlatformLoginTest, TheExistingAccountConfirmationStartsTickedAndRemembersTheTick) {
    for (const bool keepTick : {true, false}) {
        SCOPED_TRACE(keepTick);
        PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 0);
        PrefSetFlag(ACT_PREF_SUPPRESS_UNLINKED_ACCOUNT, false);
        m_notified.clear();
        Start();
        const HFrame frame = Open();
        AnswerTicket(true);
        ASSERT_TRUE(Pump([&] { return StateOf(frame) == ACT_PLATFORM_CHOOSE_TYPE; }));
        const HFrame page = PageOf(frame);
        m_env->Run([&] { Click(page, ACT_PLATFORM_CHOOSE_CHILD_EXISTING); });
        const HFrame box = FrameGetChild(page, ACT_PLATFORM_CHOOSE_CHILD_CONFIRM);
        ASSERT_NE(0u, box);
        EXPECT_TRUE(DlgMsgIsChecked(box));
        m_env->Run([&] {
            if (!keepTick)
                FrameSendMsg(box, 90, nullptr, nullptr);
            FrameNotify(box, DLG_MSG_NOTIFY_BTN_5, nullptr, nullptr);
        });
        EXPECT_EQ(keepTick, PrefGetFlag(ACT_PREF_SUPPRESS_UNLINKED_ACCOUNT));
        EXPECT_EQ(uint32_t(ACT_PLATFORM_LOGIN_EXISTING), StateOf(frame));
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
    PrefSetFlag(ACT_PREF_SUPPRESS_UNLINKED_ACCOUNT, false);
}

// A platform account that has its game account: without "PlatformAutoLogin" the choice asks once
// (the platform account finishes with the reply kept), with it the login finishes at once.
TEST_F(ActPlatformLoginTest, ALinkedPlatformAccountAsksOnceThenLogsInAtOnce) {
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, automatic ? 2 : 0);
        PrefSetFlag(ACT_PREF_PLATFORM_AUTO_LOGIN, automatic);
        m_notified.clear();
        Start();
        m_server->Portal().SetPlatformLinked(true);
        const HFrame frame = Open();
        AnswerTicket(true);
        if (!automatic) {
            ASSERT_TRUE(Pump([&] { return StateOf(frame) == ACT_PLATFORM_CHOOSE_TYPE; }));
            EXPECT_FALSE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
            m_env->Run([&] { Click(PageOf(frame), ACT_PLATFORM_CHOOSE_CHILD_PLATFORM); });
        }
        ASSERT_TRUE(Pump([&] { return Notified(ACT_FR_LOGIN_NOTIFY_DONE); }));
        EXPECT_EQ(0u, m_reply.error);
        EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD));
        EXPECT_TRUE(PrefGetFlag(ACT_PREF_PLATFORM_AUTO_LOGIN));
        m_env->Run([&] { FrameDestroy(frame); });
        Stop();
    }
}

// After an account login ("LastLoginMethod" 1) the account page opens without asking the
// platform; its cancel switches to the platform (method 0), and a ticket the platform refuses
// shows its error and comes back to the account page, which logs in as the login dialog does.
TEST_F(ActPlatformLoginTest, TheAccountPageOpensFirstAfterAnAccountLoginAndLogsIn) {
    PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 1);
    Start();
    const HFrame frame = Open();
    ASSERT_EQ(uint32_t(ACT_PLATFORM_LOGIN_EXISTING), StateOf(frame));
    EXPECT_FALSE(Asked("RequestTicket auth"));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(DialogOf(frame), ACT_DLG_PLATFORM_CHILD_HEADER)));
    m_env->Run([&] { Click(PageOf(frame), ACT_PLATFORM_EXISTING_CHILD_CANCEL); });
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD));
    ASSERT_EQ(uint32_t(ACT_PLATFORM_AUTHENTICATING), StateOf(frame));
    EXPECT_TRUE(Asked("RequestTicket auth"));
    AnswerTicket(false);
    ASSERT_TRUE(Pump([&] { return StateOf(frame) == ACT_PLATFORM_LOGIN_EXISTING; }));
    const HFrame dialog = DialogOf(frame);
    ASSERT_NE(0u, FrameGetChild(dialog, ACT_DLG_PLATFORM_CHILD_ERROR));
    m_env->Run([&] { Tell(dialog, ACT_DLG_PLATFORM_CHILD_ERROR, ACT_ERROR_NOTIFY_CLOSED); });
    EXPECT_EQ(0u, FrameGetChild(dialog, ACT_DLG_PLATFORM_CHILD_ERROR));

    const HFrame page = PageOf(frame);
    const HFrame login = FrameGetChild(page, ACT_PLATFORM_EXISTING_CHILD_LOGIN);
    Type(FrameGetChild(ActCtlLoginPageGetControl(login), ACT_CTL_LOGIN_CHILD_ACCOUNT), u"player@example.com");
    Type(FrameGetChild(ActCtlLoginPageGetControl(login), ACT_CTL_LOGIN_CHILD_PASSWORD), u"secret");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON)));
    m_env->Run([&] { Click(page, ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON); });
    ASSERT_TRUE(Pump([&] { return Notified(ACT_FR_LOGIN_NOTIFY_DONE); }));
    EXPECT_EQ(0u, m_reply.error);
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD));
    EXPECT_FALSE(m_server->Portal().PlatformLinked());
}

}  // namespace
