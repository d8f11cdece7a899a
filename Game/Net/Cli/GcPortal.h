// Login at the publisher's web portal: one operation at a time (open a session and log in,
// answer a second factor, list the game accounts, fetch the one-time token for one of them),
// each ending in one call of the portal callback with the operation and its result record.
// The callback runs on the web layer's thread; its receiver posts to its own event context.
#pragma once

#include <cstdint>

enum : uint32_t {
    PORTAL_LOGIN = 0,
    PORTAL_OTP = 1,
    PORTAL_TOKEN = 2,
    PORTAL_GAME_ACCOUNTS = 4,
    PORTAL_NOTIFIES = 17,  // idle
};

// Portal error codes.
enum : uint16_t {
    PORTAL_ERR_ABORTED = 1,  // also: no session
    PORTAL_ERR_SERVER = 48,
    PORTAL_ERR_NOT_FOUND = 52,
    PORTAL_ERR_CONNECT = 58,
    PORTAL_ERR_BAD_REPLY = 243,
};

// Plain-HTTP port of a custom portal host when none is configured.
constexpr uint32_t PORTAL_CUSTOM_PORT = 6601;

struct GcPortalError {
    uint16_t code;
    uint16_t server;
    uint16_t module;
    uint16_t line;
};
struct GcPortalOtpResult {
    GcPortalError error;
    uint32_t type;  // "None" 0, "SMS" 1, "Smartphone" 2, "Vasco" 3, "Email" 4, "Totp" 5
};
struct GcPortalTokenResult {
    GcPortalError error;
    uint8_t token[16];
};
struct GcPortalAliases {
    uint16_t error;
    uint16_t spare;
    char16_t** aliases;
    uint32_t count;
};

// result begins with a GcPortalError; bytes is the size of the operation's record.
using GcPortalProc = void (*)(uint32_t operation, uint32_t bytes, const void* result, void* param);

// Steps of the domain-account login (the security package "NTLM" by default; tests put a fake in
// its place). Tokens are MemAlloc'd blocks that pass to the caller.
class IGcPortalNtlm {
public:
    virtual ~IGcPortalNtlm() = default;
    // The first token for these credentials; null when no context could be made.
    virtual void* Start(const char* domain, const char* user, const char* password, uint8_t** token,
                        uint32_t* bytes) = 0;
    // 0 with the next token (possibly none); otherwise the step's error code.
    virtual uint32_t Step(void* context, const uint8_t* in, uint32_t inBytes, uint8_t** token,
                          uint32_t* bytes) = 0;
    virtual void Free(void* context) = 0;
};
// null: the default, over the system's security contexts.
void GcPortalSetNtlm(IGcPortalNtlm* ntlm);
IGcPortalNtlm* GcPortalGetSspiNtlm();

// The publisher's portal (configuration): HTTPS to host at port (0: the default port).
void GcPortalSetDefaultHost(const char* host, uint32_t port);
// host empty or null: the default portal over HTTPS. Otherwise that host over plain HTTP at
// customPort (0: PORTAL_CUSTOM_PORT) with every path under "/Spawned/WebGate".
bool GcPortalInit(const char16_t* host, uint32_t customPort);
void GcPortalDestroy();
void GcPortalSetCallback(GcPortalProc proc, void* param);

void GcPortalLogin(const char16_t* loginName, const char16_t* password);
// loginName null: the account text names the account; flag 0 asks the portal not to create one.
void GcPortalLoginProvider(const char16_t* provider, const char16_t* account, const char* ticket, bool flag,
                           const char16_t* loginName);
void GcPortalSendOtp(const char16_t* code, bool allowlist);
void GcPortalGetGameAccounts(const char16_t* gameCode);
void GcPortalGetToken(const char16_t* gameCode, const char16_t* alias);
void GcPortalAbort();

// An abort moves the operation id on: a result whose operation id is no longer the current one
// is stale. Inside the callback, GcPortalGetResultOperationId names the operation of the result
// being received, so a receiver that acts later (on another thread) can drop it then.
uint32_t GcPortalGetOperationId();
uint32_t GcPortalGetResultOperationId();

void GcPortalGetUserId(uint8_t (&userId)[16]);
void GcPortalGetAliases(GcPortalAliases* aliases);
void GcPortalFreeAliases();
