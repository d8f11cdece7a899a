// The root frame and the state driver after a real login against the local server's login session
// (a session script on 127.0.0.1 and the local portal): the login's reply gives the account's
// territory and its stored settings, which decide the rating notice and the skill-text offer.
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Tests/LocalServerClient.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FLAG_ACCOUNT_RATING = 18;
constexpr uint32_t FLAG_SKILL_TEXT_OFFER = 37;

// A login session whose account lives in territory 1 and keeps the given settings.
std::string LoginScript(const std::vector<uint8_t>& settings) {
    std::string hex;
    char digits[3];
    for (uint8_t b : settings) {
        snprintf(digits, sizeof(digits), "%02X", b);
        hex += digits;
    }
    return "protocol login\nkeyed\n1 0x5EED 3\n\non 56\n"
           "17 $1 1 0 x: x: x:A0000000000000000000000000000001 x:C0FFEE00000000000000000000000001 4 x: 25 0\n"
           "22 $1 x:" +
           hex + "\n3 $1 0\n";
}

class UiRootLoginTest : public UiTesting::LocalServerScreenTest {
protected:
    void SetUp() override {
        LocalServerScreenTest::SetUp();
        m_env->Run([] { UiContextCreate(); });
    }
    void TearDown() override {
        m_env->Run([&] {
            if (m_rootFrame && FrameIsValid(m_rootFrame))
                FrameDestroy(m_rootFrame);
            FrameRunQueuedDeletes();
            UiContextDestroy();
        });
        LocalServerScreenTest::TearDown();
    }

    // The account settings the game would have stored with the two flags as given.
    static std::vector<uint8_t> Settings(bool rating, bool skillTextOffer) {
        PrefSetFlag(FLAG_ACCOUNT_RATING, rating);
        PrefSetFlag(FLAG_SKILL_TEXT_OFFER, skillTextOffer);
        PrefTesting::State().accountBlobs.clear();
        PrefFlushTimer(PREF_LOCATION_ACCT);
        std::vector<uint8_t> blob = PrefTesting::State().accountBlobs.empty()
                                        ? std::vector<uint8_t>()
                                        : PrefTesting::State().accountBlobs.back();
        PrefResetAccount();
        return blob;
    }

    // Logs in through the portal and the session; the reply as the login screen keeps it.
    bool LogIn(GcLoginResult* reply) {
        m_env->Run([] { GcLoginPortal(u"player@example.com", u"secret", nullptr); });
        if (!Pump([this] { return Posted(GC_EVT_LOGIN); }))
            return false;
        for (const GcTesting::Posted& p : m_env->PostedEvents()) {
            if (p.code != GC_EVT_LOGIN || p.data.size() != GC_LOGIN_RESULT_BYTES)
                continue;
            uint8_t bytes[GC_LOGIN_RESULT_BYTES];
            memcpy(bytes, p.data.data(), sizeof(bytes));
            GcLoginResultRead(bytes, reply);
            return reply->error == 0;
        }
        return false;
    }

    HFrame Child(HFrame parent, uint32_t code) {
        HFrame child = 0;
        m_env->Run([&] { child = FrameGetChild(parent, code); });
        return child;
    }
    // The notice's effective opacity after the frames' timers and fades moved on.
    float Advance(float seconds) {
        float opacity = -1.0f;
        m_env->Run([&] {
            FrameTimersRun(seconds);
            FrameContentTick(seconds);
            FrameContentTick(0.5f);  // a fade started by the timers runs its course
            if (const HFrame notice = FrameGetChild(m_rootFrame, UI_ROOT_CHILD_RATING))
                opacity = FrameGetOpacity(notice);
        });
        return opacity;
    }

    HFrame m_rootFrame = 0;
};

// The account of territory 1 whose stored settings carry the rating flag sees the rating notice a
// second after the character list shows, for 3.5 s; before the login (territory 0) the same flag
// shows nothing. The stored settings' skill-text flag opens the driver's offer once logged in.
TEST_F(UiRootLoginTest, TheLoginsTerritoryAndStoredSettingsShowTheRatingNoticeAndTheOffer) {
    std::vector<uint8_t> settings;
    m_env->Run([&] { settings = Settings(true, true); });
    ASSERT_FALSE(settings.empty());
    m_server->Start(LoginScript(settings));
    ASSERT_TRUE(m_server->Started());

    m_env->Run([&] {
        m_rootFrame = FrameCreate(m_parent, 0, 0, UiRootProc, nullptr, u"Root");
        FrameSetRect(m_rootFrame, {0, 0}, {1000, 800});
        PrefSetFlag(FLAG_ACCOUNT_RATING, true);
        FrameSendMsg(m_rootFrame, UI_MSG_CHAR_SELECT_SHOWN, nullptr, nullptr);
    });
    ASSERT_TRUE(m_rootFrame);
    EXPECT_EQ(-1.0f, Advance(1.0f)) << "territory 0 before the login: no notice";

    GcLoginResult reply = {};
    ASSERT_TRUE(LogIn(&reply));
    EXPECT_EQ(1u, reply.territory);
    const HFrame game = Child(m_rootFrame, UI_ROOT_CHILD_GAME);
    ASSERT_TRUE(game);
    m_env->Run([&] {
        EXPECT_EQ(1u, GcGetTerritory());
        const GcLoginResult* handed = &reply;
        FrameNotify(FrameGetChild(game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_LOGGED_IN, &handed,
                    nullptr);
        EXPECT_TRUE(PrefGetFlag(FLAG_ACCOUNT_RATING));
    });
    // The offer comes once the login's dialog has faded out.
    for (int step = 0; step < 100 && !Child(game, UI_GAME_CHILD_SKILL_TEXT_OFFER); ++step)
        m_env->Run([] {
            FrameTimersRun(0.02f);
            FrameContentTick(0.02f);
            FrameRunQueuedDeletes();
        });
    EXPECT_TRUE(Child(game, UI_GAME_CHILD_SKILL_TEXT_OFFER));

    m_env->Run([&] { FrameSendMsg(m_rootFrame, UI_MSG_CHAR_SELECT_SHOWN, nullptr, nullptr); });
    EXPECT_EQ(-1.0f, Advance(0.9f)) << "a second after the list shows";
    EXPECT_FLOAT_EQ(1.0f, Advance(0.1f));
    EXPECT_FLOAT_EQ(1.0f, Advance(3.4f));
    EXPECT_FLOAT_EQ(0.0f, Advance(0.1f)) << "gone 3.5 s after it showed";
}

// The skill texts' question comes once the login's dialog has faded out after the login, never
// over its fading fields.
TEST_F(UiRootLoginTest, TheSkillTextsQuestionComesOnceTheLoginHasFadedOut) {
    std::vector<uint8_t> settings;
    m_env->Run([&] { settings = Settings(false, true); });
    ASSERT_FALSE(settings.empty());
    m_server->Start(LoginScript(settings));
    ASSERT_TRUE(m_server->Started());
    m_env->Run([&] {
        m_rootFrame = FrameCreate(m_parent, 0, 0, UiRootProc, nullptr, u"Root");
        FrameSetRect(m_rootFrame, {0, 0}, {1000, 800});
    });
    GcLoginResult reply = {};
    ASSERT_TRUE(LogIn(&reply));
    const HFrame game = Child(m_rootFrame, UI_ROOT_CHILD_GAME);
    ASSERT_TRUE(game);
    const HFrame scene = Child(game, UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(Child(scene, UI_PREGAME_CHILD_LOGIN)) << "the login's dialog is up at the login";
    m_env->Run([&] {
        const GcLoginResult* handed = &reply;
        FrameNotify(scene, UI_PREGAME_NOTIFY_LOGGED_IN, &handed, nullptr);
    });
    ASSERT_TRUE(Child(scene, UI_PREGAME_CHILD_LOGIN)) << "it fades out";
    bool loginGone = false;
    for (int step = 0; step < 100 && !Child(game, UI_GAME_CHILD_SKILL_TEXT_OFFER); ++step) {
        m_env->Run([&] {
            FrameTimersRun(0.02f);
            FrameContentTick(0.02f);
            FrameRunQueuedDeletes();
        });
        const bool login = Child(scene, UI_PREGAME_CHILD_LOGIN) != 0;
        loginGone |= !login;
        if (login)
            EXPECT_FALSE(Child(game, UI_GAME_CHILD_SKILL_TEXT_OFFER))
                << "over the fading login, step " << step;
    }
    EXPECT_TRUE(loginGone);
    EXPECT_TRUE(Child(game, UI_GAME_CHILD_SKILL_TEXT_OFFER)) << "asked once the login has gone";
}

// Without the rating flag in the account's settings the notice never shows, and without the
// skill-text flag no offer opens.
TEST_F(UiRootLoginTest, WithoutTheFlagsNeitherShows) {
    std::vector<uint8_t> settings;
    m_env->Run([&] { settings = Settings(false, false); });
    ASSERT_FALSE(settings.empty());
    m_server->Start(LoginScript(settings));
    ASSERT_TRUE(m_server->Started());
    m_env->Run([&] {
        m_rootFrame = FrameCreate(m_parent, 0, 0, UiRootProc, nullptr, u"Root");
        FrameSetRect(m_rootFrame, {0, 0}, {1000, 800});
    });
    GcLoginResult reply = {};
    ASSERT_TRUE(LogIn(&reply));
    const HFrame game = Child(m_rootFrame, UI_ROOT_CHILD_GAME);
    ASSERT_TRUE(game);
    m_env->Run([&] {
        const GcLoginResult* handed = &reply;
        FrameNotify(FrameGetChild(game, UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_LOGGED_IN, &handed,
                    nullptr);
        EXPECT_FALSE(PrefGetFlag(FLAG_ACCOUNT_RATING)) << "read from the login's stored settings";
        FrameSendMsg(m_rootFrame, UI_MSG_CHAR_SELECT_SHOWN, nullptr, nullptr);
    });
    EXPECT_FALSE(Child(game, UI_GAME_CHILD_SKILL_TEXT_OFFER));
    EXPECT_EQ(-1.0f, Advance(1.0f));
    EXPECT_EQ(-1.0f, Advance(3600.0f));
}

}  // namespace
