// The game-server link: connect, ready, the link-level messages and the orderly close.
#include "Game/Net/Cli/GcInt.h"

CMsgConn* GcGetGameConn() {
    return {};
}
uint32_t GcGetPing(uint32_t*) {
    return {};
}
bool GcGameCmdProtocolProc(uint32_t, HIoSocket, uint32_t, const void*, void**) {
    return {};
}
void GcGameCmdRegister() {}
void GcGameCmdUnregister() {}
void GcGameCmdConnect(uint32_t, const NetAddr&, const void*, uint32_t) {}
bool GcGameIsConnecting() {
    return {};
}
uint32_t GcGameGetEndCode() {
    return {};
}
void GcGameDisconnect(uint32_t) {}
void GcGameClearPings() {}
