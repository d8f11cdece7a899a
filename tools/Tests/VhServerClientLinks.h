// The client's side of a local server's session in one process: its login and game links pointed at
// the server's port, on the test environment's thread.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <memory>
#include <string>

// Starts the links on env's thread: *queue is the game link's queue, *sink hears the interface's
// messages, and answers a map load as loading the map would (its rectangle, which agents stand in,
// is set; the map itself is not loaded here). VhServerStopClientLinks undoes what it hooks.
inline void VhServerStartClientLinks(GcTesting::GcTestEnv& env, uint16_t port, MsgQueue** queue,
                                     std::unique_ptr<Testing::CFrameMsgSink>* sink) {
    const std::string text = "127.0.0.1:" + std::to_string(port);
    const std::u16string server(text.begin(), text.end());
    env.Run([&] {
        *queue = GcTesting::StartGameLink(port, GcTesting::OneProcessorSystem);
        GcAuthCmdRegister();
        GcApiReset();
        GcConnSetLoginServer(server.c_str());
        MissionCliSetLinkOps(&MissionTest::GameLinkOps());
        // Leaving a game forgets its items, as the program's leave does: the next game's server
        // sends the inventory again.
        MissionCliSetLeaveGameProc(MISSION_LEAVE_ITEM, ItemCliReset);
        MissionCliStartGameEvents();
        *sink = std::make_unique<Testing::CFrameMsgSink>();
        (*sink)->Listen(UI_MSG_MAP_LOAD, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->words = MissionTest::AnswerMapLoad(data);
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
        });
    });
}

// What VhServerStartClientLinks hooked, on env's thread while the links stop.
inline void VhServerStopClientLinks() {
    MissionCliSetLinkOps(nullptr);
    MissionCliSetLeaveGameProc(MISSION_LEAVE_ITEM, nullptr);
}
