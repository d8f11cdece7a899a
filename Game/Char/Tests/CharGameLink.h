// The game server's side of a loopback game link for tests of the character client and of what
// stands on it: the protocol, and the rows of the agents', the mission's and the character
// client's messages, so that the peer reads and writes what the client sends and receives.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Game/Char/CharMsg.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"

namespace CharTesting {

inline void ServeCharacterGame(Testing::MsgPeer& peer) {
    GcTesting::ServeGameProtocol(peer);
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    GcTesting::ServeGameRows(peer, send, sendCount, recv, recvCount);
    send = MissionCliSendRows(&sendCount);
    recv = MissionCliRecvRows(&recvCount);
    GcTesting::ServeGameRows(peer, send, sendCount, recv, recvCount);
    send = CharMsgSendRows(&sendCount);
    recv = CharMsgRecvRows(&recvCount);
    GcTesting::ServeGameRows(peer, send, sendCount, recv, recvCount);
}

}  // namespace CharTesting
