// The mission client on a game link to a loopback server, wired as the program wires it: its
// disconnect closes the link, and the leave-game step when the link closes forgets the item
// client's items with the other clients' state.
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Testing/ItemModel.h"
#include "Testing/ProgramWiring.h"

#include <gtest/gtest.h>

#include <memory>

namespace MissionWiringLinkTestLocal {
namespace {

constexpr uint32_t INVENTORY = 12;
constexpr uint32_t WAIT_MS = 60000;

class MissionWiredLink : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        uint32_t sendCount, recvCount;
        GcTesting::ServeGameProtocol(m_peer);
        const MsgSendDef* send = ItemCliSendRows(&sendCount);
        const MsgRecvDef* recv = ItemCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            m_wiring = std::make_unique<Testing::CProgramWorldWiring>();
            m_baseName = TextEncodeId(1000);
            MissionCliStartGameEvents();
        });
    }
    void CleanUp() override {
        MissionCliStopGameEvents();
        ItemCliReset();
        MissionCliReset();
        m_wiring.reset();
    }

    // The leave-game step saves the mission cache into the archive.
    GcTesting::GcTestArchive m_archive;
    std::unique_ptr<Testing::CProgramWorldWiring> m_wiring;
    std::u16string m_baseName;
};

// The player's own disconnect ends the game link: the server sees it closed once the link's close
// delay has run.
TEST_F(MissionWiredLink, ADisconnectClosesTheGameLink) {
    m_env.Run([] { MissionCliDisconnect(); });
    m_env.Advance(4000);
    EXPECT_TRUE(m_env.PumpUntil(
        [&] {
            MsgQueueFlush(m_queue);
            return m_session->Closed();
        },
        WAIT_MS));
}

// The server ends the link of a player in the game: the leave-game step forgets the items the item
// client held.
TEST_F(MissionWiredLink, LeavingTheGameForgetsTheItems) {
    Testing::ItemModel model(INVENTORY, m_baseName);
    for (const Testing::ItemModelMsg& message : model.Begin(4, 2, {{1, 1, 60, 0}}, 0, 0))
        m_session->SendValues(message.data(), uint32_t(message.size()));
    ASSERT_TRUE(Sync());
    uint32_t item = 0;
    m_env.Run([&] {
        for (uint32_t id = 1; id < 256 && !item; ++id)
            if (ItemCliValidate(id))
                item = id;
        // In the game, as after the connect's success.
        MissionCliGetContext()->playerFlags |= PLAYER_FLAG_CONNECTED;
    });
    ASSERT_NE(0u, item) << "the server's item arrived";
    m_session->Close();
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_GAME_LINK_CLOSED));
    bool forgotten = false;
    ASSERT_TRUE(m_env.PumpUntil(
        [&] {
            MsgQueueFlush(m_queue);
            m_env.Run([&] { forgotten = !ItemCliValidate(item); });
            return forgotten;
        },
        WAIT_MS));
    m_env.Run([] { EXPECT_EQ(0u, MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED); });
}

}  // namespace
}  // namespace MissionWiringLinkTestLocal
