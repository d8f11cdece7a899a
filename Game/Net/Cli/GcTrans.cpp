// Request objects and the state machine that drives them one at a time, in the order they were
// made: open or await the server link, send, wait for the reply, post the result.
#include "Game/Net/Cli/GcTrans.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Net/Msg/RandomPool.h"

#include <cstring>

namespace Gc {
namespace {

// The entries are positional and must keep the field order of GcTransLinks. The null at the end is
// the send hook; without one, requests go out through the real send functions.
const GcTransLinks s_realLinks = {
    GcAuthCmdQueryServerError, GcGameGetEndCode, GcConnConnectLogin,  GcGameIsConnecting,
    GcGameCmdConnect,          GcGameDisconnect, GcAuthCmdIsLoggedIn, nullptr,
};
// Points at the real functions until GcTransSetLinks swaps the table.
const GcTransLinks* s_transLinks = &s_realLinks;

// Requests in construction order; only the head moves.
TList<GcTrans> s_queue(&GcTrans::m_link);
uint32_t s_sequence;

// Turns null into an empty string, so constructors may be given null texts.
const char16_t* TransText(const char16_t* text) {
    return text ? text : u"";
}

// The link status of a protocol: 0 up (with its link id), NET_PENDING while it is being made,
// else the error that ended it.
uint32_t LinkStatus(uint32_t protocol, uint32_t* linkId) {
    *linkId = 0;
    switch (protocol) {
        case GC_PROTOCOL_LOGIN:
            return s_transLinks->loginStatus(linkId);
        // The game link reports no id, so linkId stays 0 and the id comparison in GcTransDrive
        // holds for as long as the status is 0.
        case GC_PROTOCOL_GAME:
            return s_transLinks->gameStatus();
        default:
            ASSERT_NO_CASE(protocol);
    }
}

// OnPostEvent comes first for two reasons: the request's own event is posted ahead of the
// request-end event, and some kinds set TRANS_REQUEST_END only inside it. The request is deleted
// here, so no caller may touch it afterwards.
void Finish(GcTrans* trans) {
    trans->OnPostEvent();
    if (trans->m_error == GC_ERR_REQUEST_END || (trans->m_type & TRANS_REQUEST_END))
        GcPostRequestEnd();
    DEL(trans);
}

// The digest is made from the lower-cased name and the password, so names that differ only in case
// give the same digest. lower is an output too: callers keep it as the name they send or report.
void DigestLower(const char16_t* name, const char16_t* password, char16_t (&lower)[GC_ACCOUNT_NAME_CHARS],
                 uint8_t (&digest)[20]) {
    StrCopyLower(lower, TransText(name), GC_ACCOUNT_NAME_CHARS);
    PasswordDigest(lower, TransText(password), digest);
}

}  // namespace

// ---- Payloads ----

// ---- The base ----

GcTrans::GcTrans(uint32_t type, uint32_t protocol) : m_type(type), m_protocol(protocol) {
    // Id 0 is skipped when the counter wraps: after 0xFFFFFFFF the increment gives 0 and the
    // request gets 1.
    if (++s_sequence == 0)
        s_sequence = 1;
    m_transId = s_sequence;
    // The request joins the queue while its derived part is not yet constructed, so nothing may
    // drive the queue before the constructor has finished.
    s_queue.LinkTail(this);
}

GcTrans::~GcTrans() = default;  // the link unlinks itself

bool GcTrans::Begin() {
    if (m_protocol != GC_PROTOCOL_LOGIN)
        ASSERT_NO_CASE(protocol);
    // The return value is not needed here: the link state that follows polls the login status and
    // picks up success, failure or a connect still in progress.
    s_transLinks->connectLogin(1, GcAuthCmdGetCachedAddress());
    return true;
}

// The default only logs. Kinds that use the text of a reply, such as the friend requests, override
// it.
void GcTrans::OnRecvText(const char16_t* text) {
    LogMsg(LOG_DEBUG, "GcApi: %#x received '%S'", m_type, TransText(text));
}

void GcTrans::OnRecvAddress(const NetAddr& address, uint32_t) {
    char16_t text[32];
    AddrToString(address, text, arrsize(text), ADDR_FORMAT_HOST_PORT);
}

// Tells a Send method whether to send the real message. With a send hook installed, the hook gets
// the kind and id instead and the answer is false; whatever else Send does, such as clearing the
// current character, still happens.
bool GcTrans::Sending() const {
    if (!s_transLinks->send)
        return true;
    s_transLinks->send(Kind(), m_transId);
    return false;
}

GcTrans* GcTransFind(uint32_t transId) {
    for (GcTrans* trans = s_queue.Head(); trans; trans = s_queue.Next(trans))
        if (trans->m_transId == transId)
            return trans;
    return nullptr;
}

// Replies are matched through this. One whose request is gone, has not been sent yet or is already
// done finds null, and the receiving functions below then drop it.
GcTrans* GcTransFindWaiting(uint32_t transId) {
    GcTrans* trans = GcTransFind(transId);
    return trans && trans->m_state == TRANS_STATE_REPLY ? trans : nullptr;
}

const GcTransLinks& GcTransLinksInUse() {
    return *s_transLinks;
}

// Moves one request as far as it can go now: new, link, reply, done. It returns early while the
// request has to wait, and the same state is looked at again on the next call. An error set from
// outside, as GcCancelRequests does, skips the loop and goes straight to Finish. After Finish the
// pointer is dead, so GcRunRequests compares it with the queue's head but does not follow it.
void GcTransDrive(GcTrans* trans) {
    while (!trans->m_error && trans->m_state != TRANS_STATE_DONE) {
        const uint32_t oldState = trans->m_state;
        uint32_t linkId;
        if (oldState == TRANS_STATE_NEW) {
            // False leaves the request in the new state, so Begin is called again on the next
            // drive.
            if (!trans->Begin())
                return;
            trans->m_state = TRANS_STATE_LINK;
        } else if (oldState == TRANS_STATE_LINK) {
            const uint32_t status = LinkStatus(trans->m_protocol, &linkId);
            if (status == NET_PENDING)
                return;
            if (status) {
                trans->m_error = status;
            } else {
                // Remembers which login link carries the request, so the reply state can notice a
                // replacement.
                trans->m_linkId = linkId;
                trans->Send();
                // Set only after Send, and the loop then runs once more: a link that is still up
                // makes the reply state return and wait.
                trans->m_state = TRANS_STATE_REPLY;
            }
        } else {
            // The reply itself does not arrive here; GcTransComplete and its siblings set the done
            // state. This branch only checks the link. For a request sent on login link 7, status
            // 0 with id 7 keeps waiting, while status 0 with id 8 ends it with GC_ERR_LINK_LOST.
            const uint32_t status = LinkStatus(trans->m_protocol, &linkId);
            // The login link this request went out on is gone: whatever the connection layer
            // says about making a new one, the request lost its link. The game link's end code
            // says why the connect ended.
            if (status)
                trans->m_error = status == NET_PENDING || trans->m_protocol == GC_PROTOCOL_LOGIN
                                     ? GC_ERR_LINK_LOST
                                     : status;
            else if (linkId == trans->m_linkId)
                return;
            else
                trans->m_error = GC_ERR_LINK_LOST;  // the login link was replaced while it waited
        }
        // Each pass must either set an error or change the state; otherwise the loop would spin
        // for ever.
        ASSERT(trans->m_error || (trans->m_state != oldState));
    }
    Finish(trans);
}

// ---- Kind 1: login ----

GcTransLogin::GcTransLogin(const uint8_t (&userId)[16], const uint8_t (&token)[16], bool noCharacter,
                           const char16_t* provider, const char16_t* loginName, const char16_t* characterName)
    : GcTrans(TRANS_ANY | TRANS_LOGIN, GC_PROTOCOL_LOGIN), m_noCharacter(noCharacter) {
    memcpy(m_userId, userId, sizeof(m_userId));
    memcpy(m_token, token, sizeof(m_token));
    // The names go straight into the result record, because it serves both the request to the
    // server and the event posted at the end, which is posted on failure as well.
    StrCopy(m_result.provider, TransText(provider), arrsize(m_result.provider));
    StrCopy(m_result.loginName, TransText(loginName), arrsize(m_result.loginName));
    StrCopy(m_result.characterName, TransText(characterName), arrsize(m_result.characterName));
}

// Unlike the base version this passes 0 to connectLogin, and when that returns non-zero the
// remembered login link is dropped before the link state asks for its status.
bool GcTransLogin::Begin() {
    if (s_transLinks->connectLogin(0, GcAuthCmdGetCachedAddress()))
        GcAuthCmdForgetLoginLink();
    return true;
}

void GcTransLogin::Send() {
    if (Sending())
        GcAuthCmdSendLogin(m_transId, m_userId, m_token, m_result.characterName, m_result.provider);
    // Happens while the reply is still outstanding. OnPostEvent fills the account again, and only
    // when the login succeeds.
    GcApiClearForLogin();
    // From here on the request ends with a request-end event whatever its result; a login that
    // fails before it is sent does not set this flag.
    m_type |= TRANS_REQUEST_END;
}

void GcTransLogin::OnRecvAddress(const NetAddr& address, uint32_t value) {
    memcpy(m_result.serverAddress, &address, sizeof(m_result.serverAddress));
    m_result.territory = value;
}

// Turns the collected result into account state, then posts it. Success copies the ids, names and
// territory into the shared account; an error forgets the characters and clears the current one.
// The login event is posted in both cases.
void GcTransLogin::OnPostEvent() {
    // A cancelled login also gives up its link; other errors do not disconnect it here.
    if (m_error == GC_ERR_CANCELLED)
        GcAuthCmdDisconnectLoginLink();
    GcAccount& account = GcApiAccount();
    if (m_error) {
        GcApiForgetCharacters();
        GcApiClearCurrentCharacter();
    } else {
        // StrCmp gives 0 on a match, so the provider "Portal" yields 1 and all others yield 2.
        account.loginKind = StrCmp(m_result.provider, u"Portal", GC_PROVIDER_CHARS) ? 2 : 1;
        account.territory = m_result.territory;
        account.currentTerritory = m_result.territory;
        memcpy(account.accountId, m_result.accountId, sizeof(account.accountId));
        memcpy(account.characterId, m_result.characterId, sizeof(account.characterId));
        account.accountStatus = m_result.accountStatus;
        account.renameCount = m_result.renameCount;
        StrCopy(account.accountName, m_result.loginName, arrsize(account.accountName));
        // A name in the result wins. Without one the first character of the list becomes current,
        // and with an empty list the name is empty, which makes GcIsCharacterReady answer 0.
        if (m_result.characterName[0]) {
            StrCopy(account.characterName, m_result.characterName, arrsize(account.characterName));
        } else {
            const GcCharacterInfo* first = GcApiCharacterAt(0);
            StrCopy(account.characterName, first ? first->name : u"", arrsize(account.characterName));
        }
        // linkId is only there because the call needs an output; what counts is that the link is
        // still up before a player status is sent.
        uint32_t linkId;
        if (m_noCharacter && s_transLinks->loginStatus(&linkId) == 0)
            GcSetPlayerStatus(1);
    }
    // Set last, so that the posted record carries the final error, including one that came from
    // the link or from a cancel and not from a reply.
    m_result.error = m_error;
    uint8_t payload[GC_LOGIN_RESULT_BYTES];
    GcLoginResultWrite(m_result, payload);
    GcPost(GC_EVT_LOGIN, payload, sizeof(payload));
}

// ---- Kinds 2 to 5: account ----

GcTransAccountChangeName::GcTransAccountChangeName(const char16_t* accountName, const char16_t* newName,
                                                   const char16_t* password, bool statusAllowsRename)
    : GcTrans(TRANS_ANY | TRANS_ACCOUNT_CHANGE_NAME, GC_PROTOCOL_LOGIN),
      m_statusAllowsRename(statusAllowsRename) {
    // The digest depends on the name, so a rename needs a second one from the new name and the
    // same password. The server gets both.
    DigestLower(accountName, password, m_accountName, m_oldDigest);
    DigestLower(newName, password, m_newName, m_newDigest);
}

// DigestLower has lower-cased both names, so a change of case alone counts as no change: "Abc" to
// "ABC" compares "abc" with "abc" and sends an empty name.
void GcTransAccountChangeName::Send() {
    // The server reads an empty new name as "keep the name".
    const bool same = !StrCmp(m_accountName, m_newName, GC_ACCOUNT_NAME_CHARS);
    if (Sending())
        GcAuthCmdSendAccountChangeName(m_transId, m_oldDigest, m_newDigest, same ? u"" : m_newName);
}

// The account's cached name follows only when the rename succeeded and the caller said the status
// allows it. The event carries both names either way.
void GcTransAccountChangeName::OnPostEvent() {
    if (!m_error && m_statusAllowsRename)
        StrCopy(GcApiAccount().accountName, m_newName, GC_ACCOUNT_NAME_CHARS);
    CGcPayload()
        .Dword(m_error)
        .Wide(m_accountName, GC_ACCOUNT_NAME_CHARS)
        .Wide(m_newName, GC_ACCOUNT_NAME_CHARS)
        .Post(GC_EVT_ACCOUNT_CHANGE_NAME);
}

GcTransAccountResendEmail::GcTransAccountResendEmail()
    : GcTrans(TRANS_ANY | TRANS_ACCOUNT_RESEND_EMAIL, GC_PROTOCOL_LOGIN) {}

void GcTransAccountResendEmail::Send() {
    if (Sending())
        GcAuthCmdSendAccountResendEmail(m_transId);
}

void GcTransAccountResendEmail::OnPostEvent() {
    CGcPayload().Dword(m_error).Post(GC_EVT_ACCOUNT_RESEND_EMAIL);
}

GcTransAccountResetPass::GcTransAccountResetPass(const char16_t* accountName)
    : GcTrans(TRANS_ANY | TRANS_ACCOUNT_RESET_PASS, GC_PROTOCOL_LOGIN) {
    StrCopyLower(m_accountName, TransText(accountName), GC_ACCOUNT_NAME_CHARS);
}

void GcTransAccountResetPass::Send() {
    if (Sending())
        GcAuthCmdSendAccountResetPass(m_transId, m_accountName);
}

void GcTransAccountResetPass::OnPostEvent() {
    CGcPayload().Dword(m_error).Wide(m_accountName, GC_ACCOUNT_NAME_CHARS).Post(GC_EVT_ACCOUNT_RESET_PASS);
}

GcTransAccountChangePass::GcTransAccountChangePass(const char16_t* accountName, const char16_t* oldPassword,
                                                   const char16_t* newPassword)
    : GcTrans(TRANS_ANY | TRANS_ACCOUNT_CHANGE_PASS, GC_PROTOCOL_LOGIN) {
    // Both calls write m_accountName, with the same value each time; only the digests differ.
    DigestLower(accountName, oldPassword, m_accountName, m_oldDigest);
    DigestLower(accountName, newPassword, m_accountName, m_newDigest);
}

void GcTransAccountChangePass::Send() {
    if (Sending())
        GcAuthCmdSendAccountChangePass(m_transId, m_oldDigest, m_newDigest);
}

void GcTransAccountChangePass::OnPostEvent() {
    CGcPayload().Dword(m_error).Wide(m_accountName, GC_ACCOUNT_NAME_CHARS).Post(GC_EVT_ACCOUNT_CHANGE_PASS);
}

// ---- Kind 7: account data ----

GcTransAccountData::GcTransAccountData(uint32_t bytes, const void* data)
    : GcTrans(TRANS_ANY | TRANS_ACCOUNT_DATA, GC_PROTOCOL_LOGIN), m_bytes(bytes) {
    // The caller must keep bytes within m_authData, as the copy below does not cut it. With 0
    // bytes data may be null, because it is not read.
    ASSERT(bytes <= sizeof(m_authData));
    if (bytes)
        memcpy(m_authData, data, bytes);
}

void GcTransAccountData::Send() {
    if (Sending())
        GcAuthCmdSendAccountData(m_transId, m_bytes, m_authData);
}

void GcTransAccountData::OnPostEvent() {
    // Stored on success too, where 0 replaces the error of an earlier attempt.
    GcApiAccount().authDataError = m_error;
    CGcPayload().Dword(m_error).Post(GC_EVT_ACCOUNT_DATA);
}

// ---- Kind 12: character delete ----

GcTransCharacterDelete::GcTransCharacterDelete(const char16_t* name)
    : GcTrans(TRANS_ANY | TRANS_CHARACTER_DELETE, GC_PROTOCOL_LOGIN) {
    StrCopy(m_name, TransText(name), GC_NAME_CHARS);
}

void GcTransCharacterDelete::Send() {
    if (Sending())
        GcAuthCmdSendCharacterDelete(m_transId, m_name);
    // Deleting the current character clears the selection at once, before the server answers, and
    // a failed delete does not bring it back here. The comparison ignores case, and an empty name
    // matches nothing. Only this case adds a request-end event, since the character's readiness
    // may have changed.
    if (m_name[0] && !StrCmpI(m_name, GcApiAccount().characterName, GC_NAME_CHARS)) {
        GcApiClearCurrentCharacter();
        m_type |= TRANS_REQUEST_END;
    }
}

void GcTransCharacterDelete::OnPostEvent() {
    // The character stays in the list and is only marked as pending deletion. When it is not found
    // nothing is marked, but the event is still posted.
    if (!m_error) {
        if (GcCharacterInfo* info = GcApiFindCharacter(m_name, true))
            info->deletion = GC_DELETION_PENDING;
    }
    CGcPayload().Dword(m_error).Wide(m_name, GC_NAME_CHARS).Post(GC_EVT_CHARACTER_DELETE);
}

// ---- Kind 14: district counts ----

GcTransDistrictCounts::GcTransDistrictCounts(uint32_t a, uint32_t b, uint32_t c)
    : GcTrans(TRANS_ANY | TRANS_GAME_GROUP | TRANS_DISTRICT_COUNTS, GC_PROTOCOL_LOGIN), m_values{a, b, c} {}

void GcTransDistrictCounts::Send() {
    if (Sending())
        GcAuthCmdSendDistrictCounts(m_transId, m_values[0], m_values[1], m_values[2]);
}

void GcTransDistrictCounts::OnPostEvent() {
    // The receiver must read in this order: the error, the three request values, the total, then
    // one dword for each element of m_counts. After an error the record has the same length.
    CGcPayload payload;
    payload.Dword(m_error).Dword(m_values[0]).Dword(m_values[1]).Dword(m_values[2]).Dword(m_total);
    for (uint32_t count : m_counts)
        payload.Dword(count);
    payload.Post(GC_EVT_DISTRICT_COUNTS);
}

// ---- Kind 15: game server ----

GcTransGameServer::GcTransGameServer(uint32_t a, uint32_t b, uint32_t c, uint32_t territory, uint32_t value,
                                     const uint8_t (&characterId)[16], const uint8_t (&secondId)[16])
    : GcTrans(TRANS_ANY | TRANS_GAME_GROUP | TRANS_GAME_SERVER, GC_PROTOCOL_LOGIN),
      m_a(a),
      m_b(b),
      m_c(c),
      m_territory(territory),
      m_value(value) {
    memcpy(m_characterId, characterId, sizeof(m_characterId));
    memcpy(m_secondId, secondId, sizeof(m_secondId));
}

void GcTransGameServer::Send() {
    if (Sending())
        GcAuthCmdSendGameServer(m_transId, m_a, m_b, m_c, m_territory, m_secondId, m_value);
}

void GcTransGameServer::OnRecvAddress(const NetAddr& address, uint32_t value) {
    m_server = address;
    m_territory = value;
}

void GcTransGameServer::OnPostEvent() {
    // Set here and not in Send, so a request that fails before it was sent still ends with a
    // request-end event. Finish looks at the flag only after this method returns, so this is early
    // enough.
    m_type |= TRANS_REQUEST_END;
    // After an error the account keeps its current territory, although the event still carries the
    // request's m_territory.
    if (!m_error)
        GcApiAccount().currentTerritory = m_territory;
    CGcPayload()
        .Dword(m_error)
        .Dword(m_a)
        .Dword(m_b)
        .Dword(m_c)
        .Dword(m_territory)
        .Dword(m_value)
        .Bytes(m_characterId, 16)
        .Bytes(m_secondId, 16)
        .Bytes(&m_server, sizeof(m_server))
        .Dword(m_serverValue)
        .Post(GC_EVT_GAME_SERVER);
}

// ---- Kind 16: game connect ----

GcTransGameConnect::GcTransGameConnect(uint32_t a, uint32_t b, const NetAddr& server, uint32_t c, uint32_t d,
                                       uint32_t e)
    : GcTrans(TRANS_ANY | TRANS_GAME_GROUP | TRANS_GAME_CONNECT, GC_PROTOCOL_GAME),
      m_a(a),
      m_b(b),
      m_server(server),
      m_c(c),
      m_d(d),
      m_e(e) {}

// While another game connect is running the request stays new and tries again on a later drive.
// Once that is over it builds the header and starts the connect; the link state then waits for its
// outcome.
bool GcTransGameConnect::Begin() {
    if (s_transLinks->gameIsConnecting())
        return false;
    GcGameClearPings();
    // The ids are read now and not when the request was made, so a login or character play ahead
    // of it in the queue has already updated them.
    const GcAccount& account = GcApiAccount();
    uint8_t header[GC_GAME_HEADER_BYTES];
    GcConnMakeGameHeader(header, m_a, m_b, m_c, account.accountId, account.characterId, m_d, m_e);
    s_transLinks->gameConnect(m_transId, m_server, header, sizeof(header));
    return true;
}

void GcTransGameConnect::OnPostEvent() {
    CGcPayload()
        .Dword(m_error)
        .Dword(m_a)
        .Dword(m_b)
        .Bytes(&m_server, sizeof(m_server))
        .Dword(m_c)
        .Dword(m_d)
        .Dword(m_e)
        .Post(GC_EVT_GAME_CONNECT);
}

// ---- Kind 17: character play ----

GcTransCharacterPlay::GcTransCharacterPlay(const char16_t* name)
    : GcTrans(TRANS_ANY | TRANS_CHARACTER_PLAY, GC_PROTOCOL_LOGIN) {
    StrCopy(m_name, TransText(name), GC_NAME_CHARS);
}

void GcTransCharacterPlay::Send() {
    if (Sending())
        GcAuthCmdSendCharacterPlay(m_transId, m_name);
    // The old character is dropped as soon as the request is out, so it is not current while the
    // reply is awaited. The request-end flag then reports the changed readiness, on failure as
    // well.
    GcApiClearCurrentCharacter();
    m_type |= TRANS_REQUEST_END;
}

void GcTransCharacterPlay::OnRecvAddress(const NetAddr& address, uint32_t value) {
    m_server = address;
    m_value = value;
}

void GcTransCharacterPlay::OnPostEvent() {
    // Only a successful play replaces the account's character id. The event is posted either way.
    if (!m_error)
        memcpy(GcApiAccount().characterId, m_characterId, 16);
    CGcPayload()
        .Dword(m_error)
        .Wide(m_name, GC_NAME_CHARS)
        .Bytes(m_characterId, 16)
        .Bytes(&m_server, sizeof(m_server))
        .Dword(m_value)
        .Post(GC_EVT_CHARACTER_PLAY);
}

// ---- Kind 18: character create ----

GcTransCharacterCreate::GcTransCharacterCreate(const char16_t* name, const uint8_t (&characterId)[16],
                                               uint32_t summaryBytes, const void* summary)
    : GcTrans(TRANS_ANY | TRANS_CHARACTER_CREATE, GC_PROTOCOL_LOGIN), m_summaryBytes(summaryBytes) {
    // summaryBytes must not exceed m_summary, as the copy below does not cut it. With 0 bytes
    // summary may be null.
    ASSERT(summaryBytes <= sizeof(m_summary));
    StrCopy(m_name, TransText(name), GC_NAME_CHARS);
    memcpy(m_characterId, characterId, sizeof(m_characterId));
    if (summaryBytes)
        memcpy(m_summary, summary, summaryBytes);
}

void GcTransCharacterCreate::Send() {
    if (Sending())
        GcAuthCmdSendCharacterCreate(m_transId, m_name, m_summaryBytes, m_summary);
}

// On success the list entry takes over the id and summary that were sent, so the list need not be
// fetched again. A deletion mark left on an entry of that name is cleared.
void GcTransCharacterCreate::OnPostEvent() {
    if (!m_error) {
        if (GcCharacterInfo* info = GcApiFindCharacter(m_name, true)) {
            info->deletion = 0;
            info->summaryBytes = m_summaryBytes;
            memcpy(info->id, m_characterId, sizeof(info->id));
            // Copies the whole buffer; summaryBytes says how much of it counts.
            memcpy(info->summary, m_summary, sizeof(info->summary));
        }
    }
    CGcPayload()
        .Dword(m_error)
        .Dword(m_summaryBytes)
        .Wide(m_name, GC_NAME_CHARS)
        .Bytes(m_summary, sizeof(m_summary))
        .Post(GC_EVT_CHARACTER_CREATE);
}

// ---- Kind 19: character renames ----

GcTransCharacterRename::GcTransCharacterRename(const char16_t* oldName, const char16_t* newName, bool paid)
    : GcTrans(TRANS_ANY | TRANS_CHARACTER_RENAME, GC_PROTOCOL_LOGIN), m_paid(paid) {
    StrCopy(m_oldName, TransText(oldName), GC_NAME_CHARS);
    StrCopy(m_newName, TransText(newName), GC_NAME_CHARS);
}

void GcTransCharacterRename::Send() {
    // With a send hook installed neither message goes out; the hook sees the same kind for both
    // forms of rename.
    if (!Sending())
        return;
    if (m_paid)
        GcAuthCmdSendCharacterPaidRename(m_transId, m_oldName, m_newName);
    else
        GcAuthCmdSendCharacterRename(m_transId, m_oldName, m_newName);
}

void GcTransCharacterRename::OnPostEvent() {
    if (!m_error) {
        // Looks the entry up by its old name, which it still has at this point, and then renames
        // it in place.
        if (GcCharacterInfo* info = GcApiFindCharacter(m_oldName, true)) {
            StrCopy(info->name, m_newName, GC_NAME_CHARS);
            info->value = 0;
        }
    }
    // The new name goes before the old one, the reverse of the constructor's order. Paid and
    // ordinary renames share this layout and differ only in the event id.
    CGcPayload()
        .Dword(m_error)
        .Wide(m_newName, GC_NAME_CHARS)
        .Wide(m_oldName, GC_NAME_CHARS)
        .Post(m_paid ? GC_EVT_CHARACTER_PAID_RENAME : GC_EVT_CHARACTER_RENAME);
}

// ---- Kind 22: friend update ----

GcTransFriendUpdate::GcTransFriendUpdate(bool byId, const uint8_t* friendId, const char16_t* ownName,
                                         const char16_t* friendName, uint32_t category)
    : GcTrans(TRANS_ANY | TRANS_FRIEND_UPDATE, GC_PROTOCOL_LOGIN), m_byId(byId), m_category(category) {
    // A null friendId leaves m_friendId as it was initialised, which suits a friend who is added
    // by name.
    if (friendId)
        memcpy(m_friendId, friendId, sizeof(m_friendId));
    StrCopy(m_ownName, TransText(ownName), GC_NAME_CHARS);
    StrCopy(m_friendName, TransText(friendName), GC_NAME_CHARS);
}

void GcTransFriendUpdate::Send() {
    if (!Sending())
        return;
    // An update by id sends the id alone; otherwise the own name and the friend's name identify
    // the pair. The event in OnPostEvent carries all of these fields in either case.
    if (m_byId)
        GcAuthCmdSendFriendUpdate(m_transId, m_category, m_friendId);
    else
        GcAuthCmdSendFriendAdd(m_transId, m_category, m_ownName, m_friendName);
}

// A non-empty text from the server replaces the friend's name as the caller typed it; an empty one
// leaves it alone.
void GcTransFriendUpdate::OnRecvText(const char16_t* text) {
    if (text && text[0])
        StrCopy(m_friendName, text, GC_NAME_CHARS);
}

void GcTransFriendUpdate::OnPostEvent() {
    CGcPayload()
        .Dword(m_error)
        .Dword(m_category)
        .Bytes(m_friendId, 16)
        .Wide(m_ownName, GC_NAME_CHARS)
        .Wide(m_friendName, GC_NAME_CHARS)
        .Post(GC_EVT_FRIEND);
}

// ---- Kind 24: friend name ----

GcTransFriendGetName::GcTransFriendGetName(const uint8_t (&friendId)[16], const char16_t* name)
    : GcTrans(TRANS_ANY | TRANS_FRIEND_GET_NAME, GC_PROTOCOL_LOGIN) {
    memcpy(m_friendId, friendId, sizeof(m_friendId));
    StrCopy(m_name, TransText(name), GC_NAME_CHARS);
}

void GcTransFriendGetName::Send() {
    if (Sending())
        GcAuthCmdSendFriendGetName(m_transId, m_friendId, m_name);
}

// Here even an empty or null text replaces the name, unlike in GcTransFriendUpdate.
void GcTransFriendGetName::OnRecvText(const char16_t* text) {
    StrCopy(m_name, TransText(text), GC_NAME_CHARS);
}

void GcTransFriendGetName::OnPostEvent() {
    CGcPayload().Dword(m_error).Bytes(m_friendId, 16).Wide(m_name, GC_NAME_CHARS).Post(GC_EVT_FRIEND_NAME);
}

}  // namespace Gc

using namespace Gc;

// ---- The queue ----

void GcTransSetLinks(const GcTransLinks* links) {
    // Only the pointer is kept, so a table passed in must stay alive until it is replaced. Null
    // goes back to the real functions.
    s_transLinks = links ? links : &s_realLinks;
}

// The next request gets value + 1, so 0xFFFFFFFF makes the wrap to id 1 happen at once.
void GcTransSetSequence(uint32_t value) {
    s_sequence = value;
}

// Drives the head until one has to wait. A finished request leaves the queue when it is deleted,
// so its successor starts in the same call. SrvOnPosted calls this after each connection event it
// handles, which is how a waiting request gets to look at its link or reply again.
void GcRunRequests() {
    while (GcTrans* head = s_queue.Head()) {
        GcTransDrive(head);
        if (s_queue.Head() == head)
            break;  // it waits
    }
}

// Only marks the matching requests; each one posts its cancelled result when it becomes the head
// and is driven. A request matches when it shares a bit of the mask's upper 16 bits, or when its
// kind equals the mask's kind field, so one call can name groups and one single kind together.
void GcCancelRequests(uint32_t mask) {
    for (GcTrans* trans = s_queue.Head(); trans; trans = s_queue.Next(trans)) {
        if ((mask & 0xFFFF0000 & trans->m_type) || (mask & TRANS_KIND_MASK) == trans->Kind())
            trans->m_error = GC_ERR_CANCELLED;
    }
    // Independent of the loop above: the game link is dropped even when no request matched.
    if (mask & TRANS_CANCEL_GAME_LINK)
        s_transLinks->gameDisconnect(0);
}

// Unlike a cancel this posts nothing. The destructor unlinks each request, which is what moves the
// head on and ends the loop.
void GcDeleteRequests() {
    while (GcTrans* trans = s_queue.Head())
        DEL(trans);
}

// Records the reply but does not finish the request; the next GcRunRequests posts the result. True
// means that a waiting request was found and the reply was a success, so false covers both an
// unknown id and an error.
bool GcTransComplete(uint32_t transId, uint32_t error) {
    GcTrans* trans = GcTransFindWaiting(transId);
    if (!trans)
        return false;
    trans->m_state = TRANS_STATE_DONE;
    trans->m_error = error;
    return error == 0;
}

void GcTransRecvText(uint32_t transId, const char16_t* text) {
    if (GcTrans* trans = GcTransFindWaiting(transId))
        trans->OnRecvText(text);
}

// The address is passed on even when error is set; each kind's OnPostEvent decides by m_error what
// it takes into the account.
void GcTransRecvAddress(uint32_t transId, uint32_t value, const NetAddr& address, uint32_t error) {
    if (GcTrans* trans = GcTransFindWaiting(transId)) {
        trans->OnRecvAddress(address, value);
        trans->m_state = TRANS_STATE_DONE;
        trans->m_error = error;
    }
}

void GcTransCompleteValues(uint32_t transId, uint32_t value1, uint32_t value2, uint32_t error) {
    GcTrans* trans = GcTransFindWaiting(transId);
    if (!trans)
        return;
    // Only a login has room for the two values, and checking the kind is what makes the cast
    // valid. Other kinds are completed without them.
    if (trans->Kind() == TRANS_LOGIN) {
        GcTransLogin* login = static_cast<GcTransLogin*>(trans);
        login->m_result.values[0] = value1;
        login->m_result.values[1] = value2;
    }
    trans->m_state = TRANS_STATE_DONE;
    trans->m_error = error;
}

// Readiness is taken when the event is posted, so it may be out of date by the time a receiver
// handles it.
void GcPostRequestEnd() {
    const uint32_t ready = GcIsCharacterReady();
    GcPost(GC_EVT_REQUEST_END, &ready, sizeof(ready));
}

// Ready needs both a current character name and a logged-in link; a name left over after the link
// is lost gives 0.
uint32_t GcIsCharacterReady() {
    return GcApiAccount().characterName[0] && s_transLinks->isLoggedIn() ? 1 : 0;
}
