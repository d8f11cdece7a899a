// A loopback game server on 127.0.0.1 streams a script, binds a character, starts the cinematic and
// plays its first track; the game view's per-frame calls move the camera and hear the interface
// messages; the player's skip vote reaches the server, whose stop ends the cinematic.
#include "Game/Cinematic/Cinematic.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CinematicWriter.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace cinematiclinktest {

// The call table holds plain function pointers, so its lambdas can't capture the fixture; they
// reach the running test's list through this pointer, which SetUp aims at the fixture's member.
std::vector<std::string>* s_calls;

// Entries not assigned here stay null. The ones assigned cover what this one scene makes the
// client call.
CinematicCliOps MakeOps() {
    CinematicCliOps ops = {};
    // Agent 7 is the one the bind message below ties to token 4; another id counts as invalid.
    ops.avValidate = [](AgentId agent) { return agent == 7; };
    ops.avGetPosition = [](AgentId, float position[3]) {
        position[0] = 10, position[1] = 20, position[2] = 30;
        return true;
    };
    // With z at 30 and height 100, the eye sits at 30 - 0.75 * 100 = -45, since up is towards
    // negative z.
    ops.avGetHeight = [](AgentId) { return 100.0f; };
    ops.mapActivate = [] { s_calls->push_back("map on"); };
    ops.mapDeactivate = [] { s_calls->push_back("map off"); };
    ops.downloadSetSuspended = [](bool on) { s_calls->push_back(on ? "downloads off" : "downloads on"); };
    ops.sndGetTypeVolume = [](uint32_t) { return 1.0f; };
    return ops;
}
const CinematicCliOps s_ops = MakeOps();

class CinematicLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        // Set before the link starts, because the ops write through it as soon as the client calls
        // them.
        s_calls = &calls;
        GcTesting::ServeGameProtocol(m_peer);
        uint32_t sendCount = 0, recvCount = 0;
        const MsgSendDef* send = CinematicCliSendRows(&sendCount);
        const MsgRecvDef* recv = CinematicCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            CinematicCliSetOps(&s_ops);
            // The client asks for the view by message, and the listener answers by writing through
            // the pointers it carries. Position and look-at are kept 50 apart so that the captured
            // camera has a distance.
            m_sink->Listen(UI_MSG_CINEMATIC_GET_CAMERA, [](const void* data, Testing::FrameMsgHeard*) {
                const auto* camera = static_cast<const CinematicUiCamera*>(data);
                const float position[3] = {0, 0, 0}, lookAt[3] = {0, 0, 0};
                std::memcpy(camera->position, position, sizeof(position));
                camera->position[0] = 50;
                std::memcpy(camera->lookAt, lookAt, sizeof(lookAt));
                *camera->fov = 1.0f;
            });
            for (uint32_t id : {UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_FADE_IN})
                m_sink->Listen(id);
        });
    }
    void CleanUp() override {
        // Reset comes while the table is still installed, so a call it makes still finds the
        // recording ops.
        CinematicCliReset();
        CinematicCliSetOps(nullptr);
    }
    // Empties the sink after copying, so each check sees just what arrived since the previous one.
    // Camera queries are dropped because they are questions to the view, not results under test.
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
                if (heard.id != UI_MSG_CINEMATIC_GET_CAMERA)
                    ids.push_back(heard.id);
            m_sink->Clear();
        });
        return ids;
    }

    std::vector<std::string> calls;
};

TEST_F(CinematicLinkTest, StreamedScriptPlaysMovesTheCameraAndEndsOnTheServersStop) {
    Testing::CCinematicWriter writer(false);
    ASSERT_TRUE(writer.Statement(23, 0, 1, 0, {100, 0, 0, 0}));
    // The last argument, 0x20, asks for a linear move, from distance 100 at 0 s to 200 at 1 s.
    ASSERT_TRUE(writer.Statement(23, 0, 1, 1000, {200, 0, 0, 0x20}));
    ASSERT_TRUE(writer.Statement(29, 0, 1, 0, {4, 0}));
    // At 400 ms this fade falls inside the first update of 0.5 s, which is why it is heard there
    // and not earlier.
    ASSERT_TRUE(writer.Statement(10, 0, 1, 400, {250}));
    // Padding statements make the script span chunks.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(writer.Statement(28, 0, 1, 100, {}));
    const std::vector<std::string> chunks = writer.Chunks();
    ASSERT_GT(chunks.size(), 2u);
    for (const std::string& chunk : chunks)
        m_session->Send({260, chunk.size(), uintptr_t(chunk.data())});
    // The empty chunk closes the stream; before it the client only gathers bytes.
    m_session->Send({260, 0, uintptr_t("")});
    // Token 4 is the one the look-at statement names, so it needs its agent before the track
    // plays.
    m_session->Send({258, 4, 7, uintptr_t(u"\x0105")});
    ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    EXPECT_TRUE(HeardIds().empty());
    // Start comes first, then track 1 is played; a loaded script alone has announced nothing, as
    // the check above shows.
    m_session->Send({259});
    m_session->Send({256, 1});
    ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CINEMATIC_BEGIN}), HeardIds());
    EXPECT_EQ((std::vector<std::string>{"map off", "downloads off"}), calls);

    float position[3] = {}, lookAt[3] = {}, fov = 0;
    uint32_t flags = 0;
    m_env.Run([&] { CinematicCliUpdate(0.5f, position, lookAt, &fov, &flags); });
    // Halfway from 100 to 200 behind the character's eye (0.75 of its height).
    EXPECT_EQ((std::vector<float>{10, 20, -45}), std::vector<float>(lookAt, lookAt + 3));
    // The look-at's x of 10 plus the halfway distance of 150 along yaw 0.
    EXPECT_NEAR(160, position[0], 1e-3);
    EXPECT_NEAR(20, position[1], 1e-3);
    EXPECT_NEAR(-45, position[2], 1e-3);
    EXPECT_NEAR(CINE_DEFAULT_FOV, fov, 1e-6);
    EXPECT_EQ(0u, flags & 1);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CINEMATIC_FADE_IN}), HeardIds());

    m_env.Run([] { CinematicCliRequestSkip(); });
    // The skip is only a vote: the scene goes on until the server answers with its stop.
    ASSERT_TRUE(GcTesting::AwaitMessage(m_env, m_queue, m_session, 99));

    m_session->Send({254});
    ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    m_env.Run([&] { CinematicCliUpdate(0.1f, position, lookAt, &fov, &flags); });
    // Bit 0 of the flags tells the game view that the scene has ended, and it was clear in the
    // update before.
    EXPECT_EQ(1u, flags & 1);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CINEMATIC_END}), HeardIds());
    bool playing = true;
    m_env.Run([&] { playing = CinematicCliIsPlaying(); });
    EXPECT_FALSE(playing);
    EXPECT_EQ("downloads on", calls.back());
    EXPECT_FALSE(m_session->Failed());
}

}  // namespace cinematiclinktest
