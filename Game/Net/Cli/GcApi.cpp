// The account state of the current login and the operations of the game client API.
#include "Game/Net/Cli/GcInt.h"

void GcLogout() {}
void GcCancelRequest(uint32_t) {}
void GcAccountChangeName(const char16_t*, const char16_t*) {}
void GcAccountChangePass(const char16_t*, const char16_t*) {}
void GcAccountResendEmail() {}
void GcAccountResetPass(const char16_t*) {}
uint32_t GcAccountSetData(uint32_t, const void*) {
    return {};
}
void GcAccountGetData(void*, uint32_t*) {}
void GcCharacterCreate(const char16_t*, const uint8_t (&)[16], uint32_t, const void*) {}
void GcCharacterDelete(const char16_t*) {}
void GcCharacterPlay(const char16_t*) {}
void GcCharacterRename(const char16_t*, const char16_t*) {}
void GcCharacterPaidRename(const char16_t*, const char16_t*) {}
bool GcGetCharacterByIndex(uint32_t, GcCharacterInfo*) {
    return {};
}
bool GcGetCharacterInfo(const char16_t*, GcCharacterInfo*) {
    return {};
}
void GcFriendAdd(const char16_t*, const char16_t*, uint32_t) {}
void GcFriendUpdate(const uint8_t (&)[16], const char16_t*, uint32_t) {}
void GcFriendGetName(const uint8_t (&)[16], const char16_t*) {}
bool GcGetMessageInfo(const uint8_t (&)[16], GcMessageInfo*) {
    return {};
}
void GcDistrictCounts(uint32_t, uint32_t, uint32_t) {}
void GcGameRequestServer(uint32_t, uint32_t, uint32_t, uint32_t, const char16_t*, const uint8_t (&)[16],
                         const uint8_t (&)[16], uint32_t) {}
void GcGameRequestDefaultServer() {}
void GcGameConnect(uint32_t, uint32_t, const NetAddr&, uint32_t, uint32_t, uint32_t) {}
uint32_t GcGetLoginKind() {
    return {};
}
uint32_t GcGetTerritory() {
    return {};
}
uint32_t GcGetCurrentTerritory() {
    return {};
}
void GcSetCurrentTerritory(uint32_t) {}
void GcGetAccountName(char16_t*, uint32_t) {}
uint32_t GcGetHelloValue(uint32_t*) {
    return {};
}
uint32_t GcGetFileStatus() {
    return {};
}
void GcGetNetStats(float*, uint32_t*) {}
void GcSetNetStats(float, uint32_t) {}
uint32_t GcGetRenameCount() {
    return {};
}
void GcAddRenameCount() {}
uint32_t GcCheckLoginLink() {
    return {};
}
void GcSetSendInterval(uint32_t) {}
void GcApiRecvAccount(uint32_t, uint32_t, uint32_t, const uint8_t (&)[16], const uint8_t (&)[16], uint8_t,
                      uint32_t) {}
void GcApiRecvAccountStatus(uint32_t, uint32_t) {}
void GcApiRecvAccountData(uint32_t, uint32_t, const void*) {}
void GcApiRecvCharacter(uint32_t, const uint8_t (&)[16], uint32_t, const char16_t*, uint32_t, const void*) {}
void GcApiRecvDistrictCounts(uint32_t, uint32_t, const uint8_t*) {}
void GcApiRecvGameServer(uint32_t, uint32_t, uint32_t, const NetAddr&, uint32_t) {}
void GcApiRecvFriendInfo(uint32_t, uint32_t, const uint8_t (&)[16], const char16_t*) {}
void GcApiAddMessage(uint32_t, uint32_t, const uint8_t (&)[16], const char16_t*, const char16_t*,
                     const char16_t*, bool) {}
void GcApiMessageListEnd(uint32_t) {}
void GcApiSetHello(uint32_t) {}
void GcApiSetFileStatus(uint32_t) {}
void GcApiBeginLogin(const char16_t*, const char16_t*, const char16_t*, const char16_t*) {}
void GcApiMakeLoginRequest(const uint8_t (&)[16], const uint8_t (&)[16]) {}
void GcApiPostLoginFailure(uint32_t, const uint16_t*, const char16_t*) {}
void GcApiReset() {}
