// Set-up and shut-down of the network side, portal and store-platform logins, the remembered login.
#include "Game/Net/Cli/GcInt.h"

bool GcInit(uint32_t) {
    return true;
}
void GcDestroy() {}
void GcLoginPortal(const char16_t*, const char16_t*, const char16_t*) {}
void GcLoginPlatform(bool, const char16_t*) {}
void GcSelectAccountAlias(const char16_t*) {}
void GcGetAccountAliases(GcAccountAliases*) {}
void GcPortalSendOtp(const char16_t*, bool) {}
void GcCredentialRead() {}
void GcCredentialWrite(const char16_t*, const char16_t*) {}
void GcCredentialDelete() {}
