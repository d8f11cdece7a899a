// The login side of the game client as the program starts and stops it, without the portal, the
// store platform and the libraries: for tests and benchmarks that serve the login server
// themselves. Both run inside the main event context.
#pragma once

#include "Game/Net/Cli/GcInt.h"
#include "Net/Msg/Msg.h"

namespace GcTesting {

// server: "127.0.0.1:port" of the test's login server.
inline void StartLoginLink(const char16_t* server) {
    GcSetMsgQueue(MsgQueueCreate(16));
    GcAuthCmdRegister();
    GcConnInit(6112);
    GcSrvInit();
    GcConnSetLoginServer(server);
    GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
}

inline void StopLoginLink() {
    GcDeleteRequests();
    MsgQueueFlush(GcGetMsgQueue());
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

}  // namespace GcTesting
