#include "Game/Net/Cli/Gc.h"

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Rtl/Log.h"
#include "Net/FileCli/FileCli.h"

namespace {
uint32_t s_port;
NetAddr s_loginServer;
bool s_fixedAddress;
}  // namespace

// No connection is made before a login, and no login can be asked for yet.
bool GcInit(uint32_t port) {
    s_port = port;
    return true;
}

void GcDestroy() {
    s_port = 0;
}

uint32_t GcAccountSetData(uint32_t, const void*) {
    return 0;
}

void GcConnSetLoginServer(const char16_t* server) {
    s_fixedAddress = AddrFromString(&s_loginServer, server, FC_DEFAULT_SERVER_PORT);
    if (s_fixedAddress)
        LogMsg(LOG_DEBUG, "AuthSrv (%S)", server);
}
