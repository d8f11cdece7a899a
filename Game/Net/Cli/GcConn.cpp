// The connection layer's worker side: login-server lookup, connects with retries, and socket
// notifications turned into posted events of the main event context.
#include "Game/Net/Cli/GcInt.h"

#include "Base/Rtl/Log.h"

void GcConnSetLoginServer(const char16_t* server) {
    NetAddr addr;
    if (AddrFromString(&addr, server, 6112))
        LogMsg(LOG_DEBUG, "AuthSrv (%S)", server);
}
void GcConnInit(uint32_t) {}
bool GcConnConnectLogin(uint32_t, const NetAddr&) {
    return {};
}
void GcConnConnectGame(uint32_t, const NetAddr&, const void*, uint32_t) {}
void GcConnDisconnect(uint32_t) {}
uint32_t GcConnLoginStatus() {
    return {};
}
void GcConnRelease(GcConn*) {}
void GcConnShutdown() {}
void GcConnWait() {}
void GcConnMakeGameHeader(uint8_t (&)[GC_GAME_HEADER_BYTES], uint32_t, uint32_t, uint32_t,
                          const uint8_t (&)[16], const uint8_t (&)[16], uint32_t, uint32_t) {}
