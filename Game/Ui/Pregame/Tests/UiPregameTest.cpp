// The least pre-game scene: its screen state from its children, the automatic login handed to the
// login screen's password field, and its children's notifications passed on as the driver hears
// them.
#include "Game/Ui/Pregame/UiPregame.h"

#include "Base/Os/Install/InInstall.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

class UiPregameTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The login screen the scene opens reads the installation's territory.
        InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_told.push_back({notify->notifyId, reinterpret_cast<uintptr_t>(notify->data)});
            return true;
        });
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        InstallDestroy();
        UiTest::TearDown();
    }
    uint32_t State(HFrame scene) {
        uint32_t state = 99;
        FrameSendMsg(scene, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    Testing::TempDir m_dir;
    Testing::EnvScope m_data{"XDG_DATA_HOME", m_dir.Path().c_str()};
    Testing::EnvScope m_config{"XDG_CONFIG_HOME", m_dir.File("config").c_str()};
    std::vector<std::pair<uint32_t, uintptr_t>> m_told;
};

TEST_F(UiPregameTest, TheScreenStateFollowsTheChildren) {
    const HFrame scene =
        FrameCreate(m_parent, 0x80, 5, UiPregameProc, const_cast<char16_t*>(u"a@b"), nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, State(scene));
    FrameSendMsg(scene, UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN));
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(scene));
    FrameCreate(scene, 0, UI_PREGAME_CHILD_PLAY_STYLE, FrameDefProc, nullptr, nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_CREATE_PREPARE, State(scene));
    FrameSendMsg(scene, UI_PREGAME_MSG_LEAVE_CREATION, nullptr, nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(scene));
    FrameDestroy(FrameGetChild(scene, UI_PREGAME_CHILD_LIST));
    EXPECT_EQ(UI_STATE_PREGAME, State(scene));
    // Without an account name the character list opens at once.
    const HFrame again = FrameCreate(m_parent, 0x80, 6, UiPregameProc, nullptr, nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(again));
}

TEST_F(UiPregameTest, TheAutomaticLoginReachesThePasswordField) {
    const HFrame scene =
        FrameCreate(m_parent, 0x80, 5, UiPregameProc, const_cast<char16_t*>(u"a@b"), nullptr);
    UiPregameAutoLogin login = {u"a@b", u"secret", u"Hero"};
    // A stand-in login screen whose field 11 hears what the scene hands on.
    FrameDestroy(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN));
    const HFrame screen = Make(scene, 0, 0, UI_PREGAME_CHILD_LOGIN);
    const HFrame field = Make(screen, 0, 0, UI_PREGAME_LOGIN_CHILD_PASSWORD);
    std::u16string password;
    spy.On(field, UI_PREGAME_LOGIN_MSG_AUTO, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        password = static_cast<const char16_t*>(data);
        return true;
    });
    FrameSendMsg(scene, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    EXPECT_EQ(u"secret", password);
}

TEST_F(UiPregameTest, ChildrensNotificationsArePassedOnByTheTable) {
    struct Row {
        uint32_t child;
        uint32_t code;
        uint32_t told;  // 0: kept by the scene
    };
    const Row rows[] = {{0, 7, 12},  {0, 8, 7},  {0, 9, 10}, {1, 7, 8}, {1, 13, 11}, {1, 15, 13},
                        {1, 17, 14}, {2, 8, 15}, {0, 10, 0}, {1, 8, 0}, {2, 7, 0},   {3, 7, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.told, UiPregameRelayCode(row.child, row.code)) << row.child << " " << row.code;
    const HFrame scene =
        FrameCreate(m_parent, 0x80, 5, UiPregameProc, const_cast<char16_t*>(u"a@b"), nullptr);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN), 7, reinterpret_cast<void*>(uintptr_t(42)),
                nullptr);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN), 10, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{UI_PREGAME_NOTIFY_LOGGED_IN, 42}}), m_told);
}

}  // namespace
