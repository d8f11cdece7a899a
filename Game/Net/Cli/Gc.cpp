// Set-up and shut-down of the network side, portal and store-platform logins, the remembered login.
#include "Game/Net/Cli/GcInt.h"

#include <cstring>

#include "Base/Os/Assert.h"
#include "Base/Os/Cred.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Net/Cli/GcPortal.h"
#include "Game/Param/Param.h"
#include "Net/Msg/Msg.h"

namespace {

// The flush interval, in milliseconds, that the shared message queue starts with;
// GcSetSendInterval can replace it while the client runs.
constexpr uint32_t FLUSH_MS = 16;
constexpr uint32_t PARAM_FLAG_GLES = 11;
// Every request but those that would also close the game link.
constexpr uint32_t CANCEL_ALL_BUT_GAME_LINK = 0xDFFFFFFF;
constexpr uint32_t ALIAS_CHARS = 64;
constexpr uint32_t LOGIN_NAME_CHARS = 64;
constexpr uint32_t PROVIDER_CHARS = 32;
constexpr uint32_t ACCOUNT_TEXT_CHARS = 65;
constexpr uint32_t CRED_USER_CHARS = 64;
constexpr uint32_t CRED_PASSWORD_CHARS = 101;
// 4 bytes of error, 64 name characters and 101 password characters of 2 bytes each: 4 + 128 + 202
// = 334, so the last 2 bytes stay zero.
constexpr uint32_t CRED_PAYLOAD_BYTES = 336;
constexpr uint16_t PORTAL_ERR_42 = 42;
constexpr uint32_t PORTAL_NOTIFY_IGNORED = 6;

// A portal result on its way from the thread that produced it to the main context.
struct PortalPost {
    // The portal operation the result belongs to; OnPosted drops the post when this is no longer
    // the current one.
    uint32_t operationId;
    uint32_t operation;
    uint32_t bytes;
    uint32_t reserved;
    // Sized for the larger of the two records; GcPortalPostResult cuts a longer result to this
    // size.
    uint8_t record[sizeof(GcPortalAliases) > sizeof(GcPortalTokenResult) ? sizeof(GcPortalAliases)
                                                                         : sizeof(GcPortalTokenResult)];
};

bool s_started;
// True once GcInit has brought up the commands, connections and event handler. GcDestroy takes
// that group down only when this is set, which lets it also clean up after a start that failed
// earlier.
bool s_linksUp;
// Set before the portal is opened, whatever the outcome, so GcDestroy calls GcPortalDestroy even
// when s_portal is false.
bool s_portalStarted;
bool s_portal;
bool s_platform;
// A portal login flow is underway: an operation runs, its result waits in the queue, or the
// portal waits for the player's one-time code.
bool s_portalBusy;
// The game account last chosen, by OnGameAccounts or GcSelectAccountAlias. A resumed login asks
// for a token with it.
char16_t s_alias[ALIAS_CHARS];
char16_t s_loginName[LOGIN_NAME_CHARS];
char16_t s_provider[PROVIDER_CHARS];

const char* NotifyName(uint32_t operation) {
    static const char* const s_names[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",
        "PORTAL_NOTIFY_UNKNOWN_CODE",
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",
        "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",
        "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",
        "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",
        "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    // The table starts at operation 5: operation 7 gives entry 2, and 16 gives the last entry, 11.
    // Operation 17 would need entry 12 and gets the unknown name.
    if (operation < 5 || operation - 5 >= arrsize(s_names))
        return "PORTAL_NOTIFY_UNKNOWN_CODE";
    return s_names[operation - 5];
}

// The login ends before any request: code 14 with the portal's error.
void PortalFailure(uint32_t error, const GcPortalError* portalError, const char16_t* accountName) {
    // The flow is over, so the next BeginPortalFlow has nothing to abort.
    s_portalBusy = false;
    uint16_t words[4] = {};
    if (portalError) {
        words[0] = portalError->code;
        words[1] = portalError->server;
        words[2] = portalError->module;
        words[3] = portalError->line;
    }
    // Without a portal error the null pointer leaves the four detail words of the posted result at
    // zero. A null account name makes the result carry the login name given to GcApiBeginLogin.
    GcApiPostLoginFailure(error, portalError ? words : nullptr, accountName);
}

// Portal code 42 has a client error of its own; other codes pass through unchanged.
uint32_t ClientError(uint16_t portalCode) {
    return portalCode == PORTAL_ERR_42 ? uint32_t(GC_ERR_PORTAL_42) : portalCode;
}

void OnGameAccounts(const PortalPost& post, const GcPortalError& error) {
    GcPortalAliases aliases{};
    // A record of another size is not read as a list. The count then stays 0 and the login ends
    // below with the no-account error.
    if (post.bytes == sizeof(aliases))
        memcpy(&aliases, post.record, sizeof(aliases));
    if (aliases.count == 0) {
        LogMsg(LOG_ERROR, "No Vh1 account associated with this portal account");
        // The error tells two cases apart: the portal reported a failure, whose details go along,
        // or it answered properly with an empty list.
        PortalFailure(error.code ? GC_ERR_NO_GAME_ACCOUNT_PORTAL : GC_ERR_NO_GAME_ACCOUNT,
                      error.code ? &error : nullptr, s_loginName);
        return;
    }
    // The client does not pick among several accounts. The login ends here, and
    // GcSelectAccountAlias can start a new flow with the alias chosen from GcGetAccountAliases.
    if (aliases.count > 1) {
        LogMsg(LOG_ERROR, "Too many Vh1 accounts associated with this portal account (n=%u)", aliases.count);
        PortalFailure(GC_ERR_SEVERAL_GAME_ACCOUNTS, nullptr, nullptr);
        return;
    }
    // Kept beyond this flow, because a later GcLoginPortal without name and password goes straight
    // to the token request with it.
    StrCopy(s_alias, aliases.aliases[0], ALIAS_CHARS);
    GcPortalGetToken(AppGetGameCode(), s_alias);
}

// Acts on a portal result, on the main context.
void OnPortalNotify(const PortalPost& post) {
    GcPortalError error{};
    // A record shorter than the error structure fills only its first fields; the rest stay zero.
    memcpy(&error, post.record, post.bytes < sizeof(error) ? post.bytes : sizeof(error));
    if (post.operation == PORTAL_GAME_ACCOUNTS) {
        // Only the code of an account list's record is an error; the rest is the list.
        error = {error.code, 0, 0, 0};
        OnGameAccounts(post, error);
        return;
    }
    switch (post.operation) {
        case PORTAL_LOGIN:
            // A full login takes three operations: login, account list, token. Each success starts
            // the next one and leaves s_portalBusy set, so a new login in between aborts the
            // chain.
            if (error.code)
                PortalFailure(ClientError(error.code), &error, nullptr);
            else
                GcPortalGetGameAccounts(AppGetGameCode());
            break;
        case PORTAL_OTP:
            if (error.code) {
                PortalFailure(ClientError(error.code), &error, nullptr);
            } else {
                // The flow waits for the player's code (GcPortalSendOtp).
                uint32_t type = 0;
                // A result too short to carry the type still raises the event, with type 0.
                if (post.bytes >= sizeof(GcPortalOtpResult))
                    memcpy(&type, post.record + sizeof(GcPortalError), sizeof(type));
                GcPost(GC_EVT_PORTAL_SECOND_FACTOR, &type, sizeof(type));
            }
            break;
        case PORTAL_TOKEN:
            // A record too short to hold a token fails the login even when its code is 0;
            // GC_ERR_PORTAL_FAILED then stands in for the missing code.
            if (error.code || post.bytes < sizeof(GcPortalTokenResult)) {
                LogMsg(LOG_ERROR, "Portal login failure");
                PortalFailure(ClientError(error.code ? error.code : uint16_t(GC_ERR_PORTAL_FAILED)), &error,
                              nullptr);
            } else {
                // The portal's part ends here. The user id and token go on to the login server in
                // a GcTransLogin request, which is cancelled as a request, not through the portal
                // flow.
                s_portalBusy = false;
                uint8_t userId[16];
                uint8_t token[16];
                GcPortalGetUserId(userId);
                memcpy(token, post.record + sizeof(GcPortalError), sizeof(token));
                GcApiMakeLoginRequest(userId, token);
            }
            break;
        // Dropped without ending the flow, unlike an unknown operation, which fails the login.
        case PORTAL_NOTIFY_IGNORED:
            break;
        default:
            LogMsg(LOG_ERROR, "Unknown PortalNotify code = %s", NotifyName(post.operation));
            PortalFailure(GC_ERR_PORTAL_FAILED, nullptr, nullptr);
            break;
    }
}

void OnPosted(const EvtHeader*, const void* payload) {
    const EvtPosted* posted = static_cast<const EvtPosted*>(payload);
    // Other code can post events to the same context, so both the id and the exact size must match
    // before the payload is read as a PortalPost.
    if (posted->postedId != GC_POSTED_PORTAL || posted->bytes != sizeof(PortalPost))
        return;
    PortalPost post;
    memcpy(&post, posted + 1, sizeof(post));
    // An abort after the result was posted makes it stale.
    if (post.operationId != GcPortalGetOperationId())
        return;
    OnPortalNotify(post);
}

// The portal's callback: on the web layer's thread for replies, on the caller's for results
// given at once. It only hands the result over; everything else happens on the main context.
void OnPortalResult(uint32_t operation, uint32_t bytes, const void* result, void* param) {
    // The operation id travels with the result, so that OnPosted can compare it with the current
    // one when the event is finally handled.
    GcPortalPostResult(static_cast<CEvtContext*>(param), GcPortalGetResultOperationId(), operation, bytes,
                       result);
}

// Starts a new portal flow. One still underway is dropped without notice: its abort answers
// nobody, and its results still in flight or queued are stale from here on.
void BeginPortalFlow() {
    if (s_portalBusy) {
        // The callback goes first: with it still set, the abort could report to OnPortalResult and
        // post a failure for a login the player has already replaced.
        GcPortalSetCallback(nullptr, nullptr);
        GcPortalAbort();
    }
    GcPortalSetCallback(OnPortalResult, GcGetContext());
    s_portalBusy = true;
}

void OnPlatformTicket(const GcPlatformTicketResult& result, void*) {
    // The platform's own error comes first. With no error but no ticket either, GC_ERR_NO_TICKET
    // is reported; 0 means a ticket is there.
    uint32_t error = result.error ? result.error : result.ticket ? 0 : uint32_t(GC_ERR_NO_TICKET);
    GcPost(GC_EVT_PLATFORM_TICKET, &error, sizeof(error));
}

// Copies at most chars - 1 characters and writes no terminator, so the caller must pass a zeroed
// buffer. With chars 64, a 70-character text is cut to its first 63.
void PutWide(uint8_t* out, const char16_t* text, uint32_t chars) {
    for (uint32_t i = 0; i < chars && text[i]; ++i) {
        if (i + 1 == chars)
            break;  // the last character stays the terminator
        memcpy(out + 2 * i, &text[i], 2);
    }
}

void OnCredentialRead(const OsCredential* credential, void* param) {
    uint8_t* payload = static_cast<uint8_t*>(param);
    uint32_t error = credential ? 0 : uint32_t(GC_ERR_CRED_READ);
    // The payload starts with the error. When no credential was found, the name and password
    // fields stay as zeroed by GcCredentialRead.
    memcpy(payload, &error, sizeof(error));
    if (credential) {
        PutWide(payload + 4, credential->userName, CRED_USER_CHARS);
        PutWide(payload + 4 + 2 * CRED_USER_CHARS, credential->secret, CRED_PASSWORD_CHARS);
    }
}

void PostResult(uint32_t code, bool succeeded, uint32_t failure) {
    uint32_t error = succeeded ? 0 : failure;
    GcPost(code, &error, sizeof(error));
}

}  // namespace

void GcPortalPostResult(CEvtContext* context, uint32_t operationId, uint32_t operation, uint32_t bytes,
                        const void* result) {
    // Zeroed so that the unused end of the record holds no stray bytes; the structure is posted at
    // its full size, which OnPosted checks for.
    PortalPost post{};
    post.operationId = operationId;
    post.operation = operation;
    post.bytes = bytes < sizeof(post.record) ? bytes : uint32_t(sizeof(post.record));
    memcpy(post.record, result, post.bytes);
    EvtPost(context, nullptr, GC_POSTED_PORTAL, &post, sizeof(post));
}

bool GcInit(uint32_t port) {
    ASSERT(!s_started);
    s_started = true;
    GcSetContext(EvtContextGet());
    GcSetMsgQueue(MsgQueueCreate(FLUSH_MS));
    GcWriteLicenceFile();

    s_portalStarted = true;
    // A portal that does not open does not stop the program. Later logins are answered with
    // GC_ERR_NO_PORTAL instead.
    s_portal = GcPortalInit(ParamGetString(PARAM_STRING_PORTAL), ParamGetValue(PARAM_VALUE_PORTAL_PORT));
    if (!s_portal)
        LogMsg(LOG_ERROR, "Portal: the web session could not be opened");
    bool failure = false;
    // Two separate outcomes: the return value says whether the platform can be used, while failure
    // ends the start. With both false the client runs on without the platform.
    s_platform = GcPlatformInit(&failure, OnPlatformTicket, nullptr);
    if (!failure && ParamGetFlag(PARAM_FLAG_GLES))
        GcLoadGles(&failure);
    if (!failure && !ParamGetFlag(PARAM_FLAG_FMOD))
        GcLoadOpenAl(&failure);
    // GcDestroy undoes what has been set up so far. s_linksUp is still false here, so it skips the
    // connections that were never started.
    if (failure) {
        GcDestroy();
        return false;
    }
    // The flag is on by default; PARAM_FLAG_NOFQDN overrides it.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);

    // The steps from here on have no failure path, so a single flag, s_linksUp, stands for the
    // whole group when GcDestroy takes it down.
    GcAuthCmdRegister();
    GcGameCmdRegister();
    GcConnInit(port);
    GcSrvInit();
    EvtRegister(EVENT_POSTED, OnPosted, 0);
    s_linksUp = true;
    GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
    return true;
}

void GcDestroy() {
    // A second call, or one without a GcInit before it, does nothing.
    if (!s_started)
        return;
    if (s_linksUp) {
        GcDeleteRequests();
        // Sends what is still queued while the connections exist; the disconnects follow.
        MsgQueueFlush(GcGetMsgQueue());
        GcSrvDisconnectAll();
        GcConnShutdown();
        GcSrvShutdown();
        // The wait comes before the message handlers are unregistered, so that they remain in
        // place while connections are still ending.
        GcConnWait();
        GcAuthCmdUnregister();
        GcGameCmdUnregister();
        EvtUnregister(EVENT_POSTED, OnPosted);
        s_linksUp = false;
    }
    if (s_portalStarted) {
        // Nothing may answer into the ending context; the abort of a running operation included.
        GcPortalSetCallback(nullptr, nullptr);
        GcPortalDestroy();
        s_portalStarted = s_portal = false;
    }
    if (s_platform) {
        GcPlatformShutdown();
        s_platform = false;
    }
    GcUnloadGles();
    GcUnloadOpenAl();
    GcApiReset();
    s_portalBusy = false;
    s_alias[0] = 0;
    s_loginName[0] = 0;
    s_provider[0] = 0;
    // The queue goes after the parts that use it. Clearing the pointer makes a later
    // GcSetSendInterval return early.
    MsgQueueDestroy(GcGetMsgQueue());
    GcSetMsgQueue(nullptr);
    s_started = false;
}

void GcLoginPortal(const char16_t* loginName, const char16_t* password, const char16_t* characterName) {
    // Earlier requests are cancelled and run before the new login overwrites the account state
    // they may read.
    GcCancelRequests(CANCEL_ALL_BUT_GAME_LINK);
    GcRunRequests();
    if (!s_portal) {
        GcApiPostLoginFailure(GC_ERR_NO_PORTAL, nullptr, nullptr);
        return;
    }
    // Both must be given; if either one is null the call resumes the earlier session.
    if (loginName && password) {
        StrCopy(s_loginName, loginName, LOGIN_NAME_CHARS);
        StrCopy(s_provider, u"Portal", PROVIDER_CHARS);
        // Stored before the portal is asked, because a failure event takes its provider, login
        // name and character from this state.
        GcApiBeginLogin(s_provider, loginName, password, characterName);
        BeginPortalFlow();
        GcPortalLogin(loginName, password);
        return;
    }
    // Resumes the portal session with the account chosen before, as whom it logged in.
    GcApiBeginLogin(s_provider[0] ? s_provider : u"Portal", s_loginName, nullptr, characterName);
    // Skips the login and account list steps: the flow starts at the token request for the stored
    // alias.
    BeginPortalFlow();
    GcPortalGetToken(AppGetGameCode(), s_alias);
}

uint32_t GcGetLoginMethod() {
    // Answers 0 before the first login has set a provider, and again after GcDestroy has cleared
    // it.
    if (!s_provider[0])
        return 0;
    return StrCmp(s_provider, u"Portal", PROVIDER_CHARS) == 0 ? 1 : 2;
}

void GcLoginPlatform(bool flag, const char16_t* loginName) {
    const char16_t* provider = GcPlatformGetProviderName();
    char16_t account[ACCOUNT_TEXT_CHARS] = {};
    if (s_platform)
        StrUtf8ToWide(account, GcPlatformGetUserName(), ACCOUNT_TEXT_CHARS);
    // A login name from the caller wins over the platform's user name; the latter is empty when
    // the platform is not available.
    StrCopy(s_loginName, loginName ? loginName : account, LOGIN_NAME_CHARS);
    StrCopy(s_provider, provider, PROVIDER_CHARS);
    GcApiBeginLogin(provider, s_loginName, nullptr, nullptr);
    const char* ticket = s_platform ? GcPlatformGetTicket() : nullptr;
    // Checked before the portal, so when both are missing the caller is told GC_ERR_NO_TICKET.
    // Both failures come after GcApiBeginLogin and thus name this login's provider.
    if (!ticket || !ticket[0]) {
        LogMsg(LOG_ERROR, "Platform login without a session ticket");
        GcApiPostLoginFailure(GC_ERR_NO_TICKET, nullptr, nullptr);
        return;
    }
    if (!s_portal) {
        GcApiPostLoginFailure(GC_ERR_NO_PORTAL, nullptr, nullptr);
        return;
    }
    BeginPortalFlow();
    GcPortalLoginProvider(provider, account, ticket, flag, loginName);
}

void GcSelectAccountAlias(const char16_t* alias) {
    ASSERT(alias);
    // Stored even if the portal turns out to be missing. GcApiBeginLogin is not called here, so
    // the login continues with the provider, name and character of the attempt before.
    StrCopy(s_alias, alias, ALIAS_CHARS);
    if (!s_portal) {
        GcApiPostLoginFailure(GC_ERR_NO_PORTAL, nullptr, nullptr);
        return;
    }
    BeginPortalFlow();
    GcPortalGetToken(AppGetGameCode(), s_alias);
}

void GcGetAccountAliases(GcAccountAliases* aliases) {
    ASSERT(aliases);
    GcPortalAliases portal;
    GcPortalGetAliases(&portal);
    aliases->aliases = portal.aliases;
    aliases->count = portal.count;
}

void GcCredentialRead() {
    uint8_t payload[CRED_PAYLOAD_BYTES] = {};
    // OnCredentialRead fills the payload, either with the stored login or with an error, before it
    // is posted.
    OsCredRead(OnCredentialRead, payload);
    GcPost(GC_EVT_CRED_READ, payload, sizeof(payload));
    // The buffer held the password in plain text, so it is wiped before the stack is reused.
    OsMemZero(payload, sizeof(payload));
}

void GcCredentialWrite(const char16_t* userName, const char16_t* password) {
    // A missing name or password skips the write and is posted as a failed store.
    bool stored = userName && password && OsCredWrite(userName, password, nullptr, nullptr);
    PostResult(GC_EVT_CRED_STORED, stored, GC_ERR_CRED_STORE);
}

void GcCredentialDelete() {
    PostResult(GC_EVT_CRED_DELETED, OsCredDelete(nullptr, nullptr) != 0, GC_ERR_CRED_DELETE);
}
