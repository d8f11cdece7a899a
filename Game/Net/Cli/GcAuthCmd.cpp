// The login-server protocol: the login link, its messages, and the client records it keeps.
#include "Game/Net/Cli/GcInt.h"

void GcSetLanguage(uint32_t) {}
void GcSetPlayerStatus(uint32_t) {}
uint32_t GcSendClientOption(uint8_t) {
    return {};
}
uint32_t GcSendReport(const char16_t*) {
    return {};
}
void GcGetMachineId(uint8_t*) {}
bool GcAuthCmdProtocolProc(uint32_t, HIoSocket, uint32_t, const void*, void**) {
    return {};
}
void GcAuthCmdRegister() {}
void GcAuthCmdUnregister() {}
uint32_t GcAuthCmdQueryServerError(uint32_t*) {
    return {};
}
bool GcAuthCmdIsLoggedIn() {
    return {};
}
void GcAuthCmdForgetLoginLink() {}
void GcAuthCmdDisconnectLoginLink() {}
const NetAddr& GcAuthCmdGetCachedAddress() {
    static NetAddr s_none;
    return s_none;
}
void GcAuthCmdSendLogin(uint32_t, const uint8_t (&)[16], const uint8_t (&)[16], const char16_t*,
                        const char16_t*) {}
void GcAuthCmdSendAccountChangeName(uint32_t, const uint8_t (&)[20], const uint8_t (&)[20], const char16_t*) {
}
void GcAuthCmdSendAccountChangePass(uint32_t, const uint8_t (&)[20], const uint8_t (&)[20]) {}
void GcAuthCmdSendAccountResendEmail(uint32_t) {}
void GcAuthCmdSendAccountResetPass(uint32_t, const char16_t*) {}
void GcAuthCmdSendAccountData(uint32_t, uint32_t, const void*) {}
void GcAuthCmdSendCharacterDelete(uint32_t, const char16_t*) {}
void GcAuthCmdSendCharacterCreate(uint32_t, const char16_t*, uint32_t, const void*) {}
void GcAuthCmdSendCharacterPlay(uint32_t, const char16_t*) {}
void GcAuthCmdSendCharacterRename(uint32_t, const char16_t*, const char16_t*) {}
void GcAuthCmdSendCharacterPaidRename(uint32_t, const char16_t*, const char16_t*) {}
void GcAuthCmdSendDistrictCounts(uint32_t, uint32_t, uint32_t, uint32_t) {}
void GcAuthCmdSendGameServer(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t (&)[16],
                             uint32_t) {}
void GcAuthCmdSendFriendUpdate(uint32_t, uint32_t, const uint8_t (&)[16]) {}
void GcAuthCmdSendFriendAdd(uint32_t, uint32_t, const char16_t*, const char16_t*) {}
void GcAuthCmdSendFriendGetName(uint32_t, const uint8_t (&)[16], const char16_t*) {}
void GcAuthCmdSendLogout() {}
