// The account state of the current login and the operations of the game client API that make
// requests or read that state; the login-server protocol hands its received data here.
#include "Base/Os/Mem.h"
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcPortal.h"
#include "Game/Net/Cli/GcTrans.h"
#include "Net/Msg/Msg.h"

#include <cstring>

using namespace Gc;

namespace {

// Nothing is known before the login server has said it.
GcAccount InitialAccount() {
    GcAccount account = {};
    // NET_PENDING differs from 0, which means the data has arrived. An account with 0 bytes of
    // data is therefore known, while a pending one is not.
    account.authDataError = NET_PENDING;
    account.helloValue = NET_PENDING;
    account.helloStatus = NET_PENDING;
    account.fileStatus = NET_PENDING;
    return account;
}

// Shared by the whole game client: this file's functions work on it directly, and other parts
// reach it through GcApiAccount.
GcAccount s_account = InitialAccount();
uint32_t s_characterSlots = 0;
TArray<GcCharacterInfo> s_characters;
TArray<GcMessageInfo> s_messages;
// A full list logs its first dropped entry only, until it is emptied.
bool s_charactersFull;
bool s_messagesFull;

// Turns a null text into an empty one, so that callers can pass optional names on to StrCopy.
const char16_t* Text(const char16_t* text) {
    return text ? text : u"";
}

// The parameter is not used. Writing NEW inside the call creates the request first, and the body
// then runs the requests at once instead of leaving the new one for a later pass.
void Run(GcTrans*) {
    GcRunRequests();
}

// The request with that sequence id when it waits for its reply and is of that kind.
template <class T>
T* FindWaiting(uint32_t transId, uint32_t kind) {
    // The kind check is what makes the cast valid. It also stops a reply from reaching a request
    // that happens to carry the id but expects something else.
    GcTrans* trans = GcTransFindWaiting(transId);
    return trans && trans->Kind() == kind ? static_cast<T*>(trans) : nullptr;
}

void ForgetMessages() {
    // The flag is cleared with the list, so that the next time it fills up is logged again.
    s_messages = TArray<GcMessageInfo>();
    s_messagesFull = false;
}

}  // namespace

// ---- Account state ----

namespace Gc {

// Hands out the live state, not a copy; a change through the reference is seen by every function
// here.
GcAccount& GcApiAccount() {
    return s_account;
}

// Names are compared without regard to case. With add set, an unknown name gets a new entry that
// is zeroed except for its name; null then means that the list is full.
GcCharacterInfo* GcApiFindCharacter(const char16_t* name, bool add) {
    for (GcCharacterInfo& info : s_characters)
        if (!StrCmpI(info.name, name, GC_NAME_CHARS))
            return &info;
    // Lookups stop here, so they neither add an entry nor touch the full flag.
    if (!add)
        return nullptr;
    if (s_characters.Count() >= GC_MAX_CHARACTERS) {
        if (!s_charactersFull)
            LogMsg(LOG_ERROR, "Character list full (%u entries); '%S' dropped", s_characters.Count(), name);
        s_charactersFull = true;
        return nullptr;
    }
    GcCharacterInfo* info = s_characters.New(1);
    *info = {};
    StrCopy(info->name, name, GC_NAME_CHARS);
    return info;
}

void GcApiForgetCharacters() {
    s_characters = TArray<GcCharacterInfo>();
    s_charactersFull = false;
}

// Null past the end, which is how GcGetCharacterByIndex lets a caller walk the list until it
// returns false.
GcCharacterInfo* GcApiCharacterAt(uint32_t index) {
    return index < s_characters.Count() ? &s_characters[index] : nullptr;
}

void GcApiClearCurrentCharacter() {
    memset(s_account.characterName, 0, sizeof(s_account.characterName));
    memset(s_account.characterId, 0, sizeof(s_account.characterId));
}

// Forgets what the previous login brought, but leaves the provider, login name, password and
// requested character that GcApiBeginLogin stored. The hello and file status stay too, as does the
// slot count.
void GcApiClearForLogin() {
    s_account.loginKind = 0;
    memset(s_account.accountId, 0, sizeof(s_account.accountId));
    memset(s_account.accountName, 0, sizeof(s_account.accountName));
    GcApiClearCurrentCharacter();
    s_account.territory = 0;
    s_account.currentTerritory = 0;
    s_account.accountStatus = 0;
    s_account.renameCount = 0;
    s_account.authDataBytes = 0;
    s_account.authDataError = NET_PENDING;
    GcApiForgetCharacters();
    ForgetMessages();
}

}  // namespace Gc

void GcApiReset() {
    // The password is wiped explicitly before the whole state is replaced, so that clearing it
    // does not depend on the assignment alone.
    OsMemZero(s_account.password, sizeof(s_account.password));
    s_account = InitialAccount();
    s_characterSlots = 0;
    GcApiForgetCharacters();
    ForgetMessages();
}

// ---- Login and account ----

void GcApiBeginLogin(const char16_t* provider, const char16_t* loginName, const char16_t* password,
                     const char16_t* characterName) {
    StrCopy(s_account.provider, Text(provider), GC_PROVIDER_CHARS);
    StrCopy(s_account.loginName, Text(loginName), GC_ACCOUNT_NAME_CHARS);
    // A null password empties the stored one, so a resumed or platform login does not keep the
    // password of an earlier login.
    StrCopy(s_account.password, Text(password), GC_PASSWORD_CHARS);
    // A null character name has two effects: the request is marked as one without a character, and
    // the current character's name is still recorded as the requested one.
    s_account.noCharacter = !characterName;
    StrCopy(s_account.requestedCharacter, characterName ? characterName : s_account.characterName,
            GC_NAME_CHARS);
}

void GcApiMakeLoginRequest(const uint8_t (&userId)[16], const uint8_t (&token)[16]) {
    // The last step of a portal login, reached with the user id and token. The rest of the request
    // comes from the state GcApiBeginLogin stored.
    Run(NEW(GcTransLogin, userId, token, s_account.noCharacter, s_account.provider, s_account.loginName,
            s_account.requestedCharacter));
}

void GcApiPostLoginFailure(uint32_t error, const uint16_t* portalError, const char16_t* accountName) {
    GcLoginResult result = {};
    result.error = error;
    StrCopy(result.provider, s_account.provider, arrsize(result.provider));
    // A name from the caller replaces the stored login name in the event only; the account state
    // does not change.
    StrCopy(result.loginName, accountName ? accountName : s_account.loginName, arrsize(result.loginName));
    StrCopy(result.characterName, s_account.requestedCharacter, arrsize(result.characterName));
    // Copies the full size of the result's field, so the caller must supply that many words. The
    // portal code passes four.
    if (portalError)
        memcpy(result.portalError, portalError, sizeof(result.portalError));
    uint8_t payload[GC_LOGIN_RESULT_BYTES];
    GcLoginResultWrite(result, payload);
    GcPost(GC_EVT_LOGIN, payload, sizeof(payload));
}

void GcLogout() {
    // Unlike a new portal login, a logout cancels the requests with every bit set, so the game
    // link closes too. They are run before the logout message is sent.
    GcCancelRequests(0xFFFFFFFF);
    GcRunRequests();
    GcAuthCmdSendLogout();
    GcApiClearCurrentCharacter();
    ForgetMessages();
    s_account.loginKind = 0;
    s_account.authDataBytes = 0;
    // Back to pending, so GcAccountSetData refuses to store and GcAccountGetData returns nothing
    // until a login brings new data.
    s_account.authDataError = NET_PENDING;
    GcPostRequestEnd();
    GcApiForgetCharacters();
}

void GcCancelRequest(uint32_t kind) {
    if (kind == TRANS_LOGIN)
        GcPortalAbort();  // a login still at the portal stage ends too
    // The mask keeps bits outside the request kinds from reaching GcCancelRequests.
    GcCancelRequests(kind & TRANS_KIND_MASK);
    GcRunRequests();
}

void GcAccountChangeName(const char16_t* newName, const char16_t* password) {
    // The account status decides whether the request may rename: 2 and 3 allow it. The decision is
    // made now, so a later status change does not affect this request.
    const bool allowsRename = s_account.accountStatus == 2 || s_account.accountStatus == 3;
    Run(NEW(GcTransAccountChangeName, s_account.accountName, newName, password, allowsRename));
}

void GcAccountChangePass(const char16_t* oldPassword, const char16_t* newPassword) {
    Run(NEW(GcTransAccountChangePass, s_account.accountName, oldPassword, newPassword));
}

void GcAccountResendEmail() {
    Run(NEW(GcTransAccountResendEmail));
}

void GcAccountResetPass(const char16_t* accountName) {
    // The account name comes from the caller, not from the current login, unlike in the name and
    // password changes.
    Run(NEW(GcTransAccountResetPass, accountName));
}

uint32_t GcAccountSetData(uint32_t bytes, const void* data) {
    // Unchanged data counts as stored and makes no request, even when the login link is down. With
    // 0 bytes the comparison is skipped, so data may then be null.
    if (s_account.authDataError == 0 && bytes == s_account.authDataBytes &&
        (!bytes || !memcmp(data, s_account.authData, bytes)))
        return 1;
    // Before the login server's data has arrived, storing would overwrite preferences the client
    // has not seen yet.
    if (s_account.authDataError == NET_PENDING || !GcTransLinksInUse().isLoggedIn())
        return 0;
    GcTransAccountData* trans = nullptr;
    // The null pointer is never followed: sizeof needs only the member's type.
    ASSERT(bytes <= sizeof(trans->m_authData));
    trans = NEW(GcTransAccountData, bytes, data);
    // The local copy is updated without waiting for the server's reply. GcAccountGetData returns
    // the new data at once, and a repeated call with the same data takes the early return above.
    s_account.authDataBytes = bytes;
    if (bytes)
        memcpy(s_account.authData, data, bytes);
    Run(trans);
    return 1;
}

void GcAccountGetData(void* data, uint32_t* bytes) {
    ASSERT(data);
    // A login server that sent no account data is no fault of the caller's: it reads none.
    if (s_account.authDataError == NET_PENDING) {
        LogMsg(LOG_ERROR, "Account data: the login server sent none; the account's settings start empty");
        *bytes = 0;
        return;
    }
    // Copies no more than the caller has room for, yet reports the full size. With room for 100
    // bytes and 300 stored, 100 are copied and 300 is returned.
    const uint32_t copy = *bytes < s_account.authDataBytes ? *bytes : s_account.authDataBytes;
    memcpy(data, s_account.authData, copy);
    *bytes = s_account.authDataBytes;
}

// ---- Characters ----

void GcCharacterCreate(const char16_t* name, const uint8_t (&characterId)[16], uint32_t summaryBytes,
                       const void* summary) {
    GcTransCharacterCreate* trans = nullptr;
    // Checked before the request is built, as its summary buffer has a fixed size.
    ASSERT(summaryBytes <= sizeof(trans->m_summary));
    Run(NEW(GcTransCharacterCreate, name, characterId, summaryBytes, summary));
}

void GcCharacterDelete(const char16_t* name) {
    Run(NEW(GcTransCharacterDelete, name));
}

void GcCharacterPlay(const char16_t* name) {
    Run(NEW(GcTransCharacterPlay, name));
}

void GcCharacterRename(const char16_t* oldName, const char16_t* newName) {
    Run(NEW(GcTransCharacterRename, oldName, newName));
}

void GcCharacterPaidRename(const char16_t* oldName, const char16_t* newName) {
    Run(NEW(GcTransCharacterPaidRename, oldName, newName));
}

bool GcGetCharacterByIndex(uint32_t index, GcCharacterInfo* info) {
    ASSERT(info);
    // A null result becomes a zeroed record, so the caller's structure never keeps data from an
    // earlier call.
    const GcCharacterInfo* found = GcApiCharacterAt(index);
    *info = found ? *found : GcCharacterInfo{};
    return found != nullptr;
}

bool GcGetCharacterInfo(const char16_t* name, GcCharacterInfo* info) {
    ASSERT(info);
    // Null stands for the current character. When there is none its name is empty, and the lookup
    // below is skipped.
    if (!name)
        name = s_account.characterName;
    const GcCharacterInfo* found = name[0] ? GcApiFindCharacter(name, false) : nullptr;
    *info = found ? *found : GcCharacterInfo{};
    return found != nullptr;
}

// ---- Friends and messages ----

void GcFriendAdd(const char16_t* ownCharacterName, const char16_t* friendName, uint32_t category) {
    // Adding and updating share one request type. The flag tells them apart: an add has no friend
    // id and passes the own character's name, an update has the id and no own name.
    Run(NEW(GcTransFriendUpdate, false, nullptr, ownCharacterName, friendName, category));
}

void GcFriendUpdate(const uint8_t (&friendId)[16], const char16_t* friendName, uint32_t category) {
    Run(NEW(GcTransFriendUpdate, true, friendId, nullptr, friendName, category));
}

void GcFriendGetName(const uint8_t (&friendId)[16], const char16_t* name) {
    Run(NEW(GcTransFriendGetName, friendId, name));
}

bool GcGetMessageInfo(const uint8_t (&key)[16], GcMessageInfo* info) {
    ASSERT(info);
    // Searches from the oldest entry, so if a key was added twice the earlier message is returned.
    for (const GcMessageInfo& message : s_messages) {
        if (!memcmp(message.key, key, sizeof(key))) {
            *info = message;
            return true;
        }
    }
    *info = {};
    return false;
}

// ---- Game servers ----

void GcDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
    Run(NEW(GcTransDistrictCounts, a, b, c));
}

void GcGameRequestServer(uint32_t a, uint32_t b, uint32_t c, uint32_t territory,
                         const char16_t* characterName, const uint8_t (&characterId)[16],
                         const uint8_t (&secondId)[16], uint32_t value) {
    // Cancels pending game requests only; an existing game link is left alone until GcGameConnect.
    GcCancelRequests(TRANS_GAME_GROUP);
    // This character becomes the current one as soon as the server is requested, before any reply.
    // GcGetCharacterInfo with a null name answers for it from now on.
    StrCopy(s_account.characterName, Text(characterName), GC_NAME_CHARS);
    memcpy(s_account.characterId, characterId, sizeof(s_account.characterId));
    if (territory == GC_TERRITORY_CURRENT)
        territory = s_account.currentTerritory;
    Run(NEW(GcTransGameServer, a, b, c, territory, value, characterId, secondId));
}

void GcGameRequestDefaultServer() {
    static const uint8_t s_zeroId[16] = {};
    // Uses the current territory and zero ids. The current character's name and id are left as
    // they are.
    GcCancelRequests(TRANS_GAME_GROUP);
    Run(NEW(GcTransGameServer, 11, 0, 0, s_account.currentTerritory, 0, s_zeroId, s_zeroId));
}

void GcGameConnect(uint32_t a, uint32_t b, const NetAddr& server, uint32_t c, uint32_t d, uint32_t e) {
    // A new connection replaces the old one, so the cancel here includes the game link itself.
    GcCancelRequests(TRANS_GAME_GROUP | TRANS_CANCEL_GAME_LINK);
    Run(NEW(GcTransGameConnect, a, b, server, c, d, e));
}

// ---- Queries ----

uint32_t GcGetLoginKind() {
    return s_account.loginKind;
}

uint32_t GcGetTerritory() {
    return s_account.territory;
}

uint32_t GcGetCurrentTerritory() {
    return s_account.currentTerritory;
}

void GcSetCurrentTerritory(uint32_t territory) {
    // GC_TERRITORY_CURRENT means "use the stored territory". Stored itself, it would be handed on
    // by GcGameRequestServer instead of a real territory.
    if (territory != GC_TERRITORY_CURRENT)
        s_account.currentTerritory = territory;
}

void GcGetAccountName(char16_t* buffer, uint32_t chars) {
    ASSERT(buffer);
    StrCopy(buffer, s_account.accountName, chars);
}

uint32_t GcGetHelloValue(uint32_t* value) {
    uint32_t linkId;
    // A link error takes precedence over the hello status. The value is filled in either way and
    // is NET_PENDING until the server's hello arrives.
    const uint32_t error = GcTransLinksInUse().loginStatus(&linkId);
    if (value)
        *value = s_account.helloValue;
    return error ? error : s_account.helloStatus;
}

uint32_t GcGetFileStatus() {
    return s_account.fileStatus;
}

void GcGetNetStats(float* value, uint32_t* count) {
    *value = s_account.netStatsValue;
    *count = s_account.netStatsCount;
}

void GcSetNetStats(float value, uint32_t count) {
    s_account.netStatsValue = value;
    s_account.netStatsCount = count;
}

uint32_t GcGetRenameCount() {
    return s_account.renameCount;
}

void GcAddRenameCount() {
    // Counted locally between logins; the next login clears the count.
    ++s_account.renameCount;
}

uint32_t GcCheckLoginLink() {
    uint32_t linkId;
    return GcTransLinksInUse().loginStatus(&linkId);
}

void GcSetSendInterval(uint32_t ms) {
    MsgQueue* queue = GcGetMsgQueue();
    if (!queue)
        return;
    MsgQueueSetFlushMs(queue, ms);
    // The shorter interval may already have run out for messages that are waiting, so they are
    // sent now.
    if (MsgQueueGetFlushDelay(queue) <= 0)
        MsgQueueFlush(queue);
}

// ---- Received from the login server ----

void GcApiRecvAccount(uint32_t transId, uint32_t territory, uint32_t value, const uint8_t (&accountId)[16],
                      const uint8_t (&characterId)[16], uint8_t accountByte, uint32_t renameCount) {
    // The same message answers two kinds of request. A login takes all of it into its result, a
    // character play takes only the character id, and a reply that matches neither is dropped.
    if (GcTransLogin* login = FindWaiting<GcTransLogin>(transId, TRANS_LOGIN)) {
        GcLoginResult& result = login->m_result;
        result.territory = territory;
        result.accountValue = value;
        memcpy(result.accountId, accountId, sizeof(result.accountId));
        memcpy(result.characterId, characterId, sizeof(result.characterId));
        result.accountByte = accountByte;
        result.renameCount = renameCount;
    } else if (GcTransCharacterPlay* play =
                   FindWaiting<GcTransCharacterPlay>(transId, TRANS_CHARACTER_PLAY)) {
        memcpy(play->m_characterId, characterId, sizeof(play->m_characterId));
    }
}

void GcApiRecvCharacterSlots(uint32_t transId, uint32_t slots) {
    // A reply to a login that was cancelled or has ended finds no waiting request and leaves the
    // count alone.
    if (FindWaiting<GcTransLogin>(transId, TRANS_LOGIN))
        s_characterSlots = slots;
}

uint32_t GcGetCharacterSlotCount() {
    // Every account has room for two characters, whatever an older server sends.
    return s_characterSlots < GC_CHARACTER_SLOTS_MIN ? GC_CHARACTER_SLOTS_MIN : s_characterSlots;
}

void GcApiRecvAccountStatus(uint32_t transId, uint32_t status) {
    if (GcTransLogin* login = FindWaiting<GcTransLogin>(transId, TRANS_LOGIN)) {
        // The status goes into the login's result and is also posted at once, ahead of the login's
        // own outcome.
        login->m_result.accountStatus = status;
        GcPost(GC_EVT_ACCOUNT_STATUS, &status, sizeof(status));
    }
}

void GcApiRecvAccountData(uint32_t transId, uint32_t bytes, const void* data) {
    if (!FindWaiting<GcTransLogin>(transId, TRANS_LOGIN))
        return;
    // Data too large for the buffer is dropped whole and the error field is not touched. If it was
    // still pending, the account data goes on counting as unknown.
    if (bytes > sizeof(s_account.authData)) {
        LOG_THROTTLED(LOG_ERROR, "Account data of %u bytes dropped", bytes);
        return;
    }
    s_account.authDataBytes = bytes;
    if (bytes)
        memcpy(s_account.authData, data, bytes);
    // Set after the copy: from here on the data counts as known, even if it is 0 bytes long.
    s_account.authDataError = 0;
}

void GcApiRecvCharacter(uint32_t transId, const uint8_t (&characterId)[16], uint32_t value,
                        const char16_t* name, uint32_t summaryBytes, const void* summary) {
    if (!FindWaiting<GcTransLogin>(transId, TRANS_LOGIN))
        return;
    // A summary that does not fit drops the whole character, not just the summary.
    if (summaryBytes > GC_CHARACTER_SUMMARY_BYTES) {
        LOG_THROTTLED(LOG_ERROR, "Character '%S' with a summary of %u bytes dropped", Text(name),
                      summaryBytes);
        return;
    }
    // A character sent again under the same name, in whatever case, overwrites its earlier entry
    // instead of adding a second one.
    GcCharacterInfo* info = GcApiFindCharacter(Text(name), true);
    if (!info)
        return;
    info->deletion = 0;
    info->summaryBytes = summaryBytes;
    memcpy(info->id, characterId, sizeof(info->id));
    // Needed for an entry that already existed: the lookup ignores case, so this takes over the
    // spelling the server sent last.
    StrCopy(info->name, Text(name), GC_NAME_CHARS);
    // Clears the whole field first; otherwise a shorter summary would leave the end of the
    // previous one behind it.
    memset(info->summary, 0, sizeof(info->summary));
    if (summaryBytes)
        memcpy(info->summary, summary, summaryBytes);
    info->value = value;
}

void GcApiRecvDistrictCounts(uint32_t transId, uint32_t count, const uint8_t* pairs) {
    GcTransDistrictCounts* trans = FindWaiting<GcTransDistrictCounts>(transId, TRANS_DISTRICT_COUNTS);
    if (!trans)
        return;
    // Each pair is a territory index and its district count, so pairs must hold 2 * count bytes.
    // The bytes 0, 4, 1, 6 with count 2 add up to a total of 10.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t index = pairs[2 * i];
        const uint8_t districts = pairs[2 * i + 1];
        trans->m_total += districts;
        // An index beyond the table is not stored, but its districts are already part of the
        // total.
        if (index < GC_TERRITORY_COUNTS)
            trans->m_counts[index] = districts;
    }
    // Marks the request as answered; until then it counts as waiting for its reply.
    trans->m_state = TRANS_STATE_DONE;
}

void GcApiRecvGameServer(uint32_t transId, uint32_t a, uint32_t b, const NetAddr& address, uint32_t value) {
    GcTransGameServer* trans = FindWaiting<GcTransGameServer>(transId, TRANS_GAME_SERVER);
    if (!trans)
        return;
    // The fields are filled in before the state changes, so a request marked done has its server
    // address.
    trans->m_a = a;
    trans->m_b = b;
    trans->m_server = address;
    trans->m_serverValue = value;
    trans->m_state = TRANS_STATE_DONE;
}

void GcApiRecvFriendInfo(uint32_t transId, uint32_t value, const uint8_t (&friendId)[16],
                         const char16_t* name) {
    // The kind is not checked here: an add, an update or a name query can all be answered by this
    // message.
    if (!GcTransFindWaiting(transId))
        return;
    // The order of the calls is the layout of the event's payload: error 0, value, friend id, an
    // empty name, then the friend's name. A change here must be matched by whoever reads
    // GC_EVT_FRIEND.
    CGcPayload()
        .Dword(0)
        .Dword(value)
        .Bytes(friendId, 16)
        .Wide(u"", GC_NAME_CHARS)
        .Wide(name, GC_NAME_CHARS)
        .Post(GC_EVT_FRIEND);
}

void GcApiAddMessage(uint32_t value, uint32_t packedDate, const uint8_t (&key)[16], const char16_t* firstName,
                     const char16_t* secondName, const char16_t* text, bool notify) {
    // A full list keeps its old messages and drops the new one, without an event even if notify is
    // set.
    if (s_messages.Count() >= GC_MAX_MESSAGES) {
        if (!s_messagesFull)
            LogMsg(LOG_ERROR, "Message list full (%u entries); message dropped", s_messages.Count());
        s_messagesFull = true;
        return;
    }
    GcMessageInfo* info = s_messages.New(1);
    *info = {};
    memcpy(info->key, key, sizeof(info->key));
    info->value = value;
    StrCopy(info->firstName, Text(firstName), arrsize(info->firstName));
    StrCopy(info->secondName, Text(secondName), arrsize(info->secondName));
    // The server sends a packed date; the list holds it as a 64-bit time.
    info->time = OsTimeFromPacked(packedDate);
    StrCopy(info->text, Text(text), arrsize(info->text));
    // The event carries only the key, and the receiver fetches the message with GcGetMessageInfo.
    // With notify false the entry is added quietly, and GcApiMessageListEnd can announce the whole
    // list.
    if (notify)
        GcPost(GC_EVT_MESSAGE_ADDED, key, sizeof(key));
}

void GcApiMessageListEnd(uint32_t value) {
    // A value other than 0 is passed on as a server message instead of a list. An empty list posts
    // nothing at all.
    if (value) {
        GcPostServerMessage(value, 0, u"", u"");
    } else if (const uint32_t count = s_messages.Count()) {
        GcPost(GC_EVT_MESSAGE_LIST, &count, sizeof(count));
    }
}

void GcApiSetHello(uint32_t value) {
    s_account.helloValue = value;
    // The hello has arrived, so GcGetHelloValue now reports 0 as long as the link itself has no
    // error.
    s_account.helloStatus = 0;
}

void GcApiSetFileStatus(uint32_t status) {
    s_account.fileStatus = status;
}
