// The login side of the game client without the portal, the store platform and the libraries,
// for tests and benchmarks that serve the login server themselves: the server's protocol, and the
// client's start and stop (both inside the main event context).
#pragma once

#include "Game/Net/Cli/GcInt.h"
#include "Net/Msg/Msg.h"
#include "Testing/MsgPeer.h"

namespace GcTesting {

// The login server's protocol on a loopback message server: the client's tables mirrored.
inline void ServeLoginProtocol(Testing::MsgPeer& peer) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    peer.AddProtocol({GC_PROTOCOL_LOGIN, 4, GC_LOGIN_HEADER_BYTES, send, sendCount, recv, recvCount});
}

// server: "127.0.0.1:port" of the test's login server.
inline void StartLoginLink(const char16_t* server) {
    GcSetMsgQueue(MsgQueueCreate(16));
    GcAuthCmdRegister();
    GcConnInit(6112);
    GcSrvInit();
    GcConnSetLoginServer(server);
    GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
}

// Requests still queued end with the link, as the client's own shut-down ends them: none waits on
// for a later link's answer of its id.
inline void StopLoginLink() {
    GcDeleteRequests();
    GcSrvDisconnectAll();
    GcConnShutdown();
    GcSrvShutdown();
    GcConnWait();
    GcAuthCmdUnregister();
    MsgQueueDestroy(GcGetMsgQueue());
    GcSetMsgQueue(nullptr);
    // Later starts look the login server up again.
    GcConnSetLoginServer(u"");
}

// The game side of the client for tests that serve the game server themselves (inside the main
// event context): its rows, a fixed system record, the message queue and the request machine.
inline MsgQueue* StartGameLink(uint32_t port, GcSystemInfoProc systemInfo) {
    GcGameCmdReset();
    GcGameCmdSetSystemInfoProc(systemInfo);
    GcGameCmdRegister();
    MsgQueue* queue = MsgQueueCreate(16);
    GcSetMsgQueue(queue);
    GcConnInit(port);
    GcSrvInit();
    return queue;
}

// Both halves: the first inside the context, then GcConnWait outside it, then the second inside.
inline void StopGameLinkRequests() {
    GcDeleteRequests();
    GcSrvDisconnectAll();
    GcConnShutdown();
    GcSrvShutdown();
}
inline void StopGameLinkTables(MsgQueue* queue) {
    GcGameCmdUnregister();
    GcGameCmdSetSystemInfoProc(nullptr);
    GcSetMsgQueue(nullptr);
    MsgQueueDestroy(queue);
}

}  // namespace GcTesting
