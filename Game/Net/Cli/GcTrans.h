// Request objects of the game client: the base every request derives from, one class per kind of
// request, the account state of the current login that their results change, and the writer of
// the result payloads. Private to the game client; everything runs on the main event loop's thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/GcInt.h"

#include <cstdint>

namespace Gc {

// Request states, in the order a request passes them: new, waiting for the link, waiting for
// the reply, done.
constexpr uint32_t TRANS_STATE_NEW = 0;
constexpr uint32_t TRANS_STATE_DONE = 1;
constexpr uint32_t TRANS_STATE_LINK = 2;
constexpr uint32_t TRANS_STATE_REPLY = 3;

// Bits of a request's type word (the low 16 bits are its kind) and of a cancel mask.
constexpr uint32_t TRANS_KIND_MASK = 0x0000FFFF;
constexpr uint32_t TRANS_ANY = 0x80000000;
constexpr uint32_t TRANS_GAME_GROUP = 0x40000000;
constexpr uint32_t TRANS_CANCEL_GAME_LINK = 0x20000000;  // cancel masks only
constexpr uint32_t TRANS_REQUEST_END = 0x10000000;

constexpr uint32_t TRANS_LOGIN = 1;
constexpr uint32_t TRANS_ACCOUNT_CHANGE_NAME = 2;
constexpr uint32_t TRANS_ACCOUNT_RESEND_EMAIL = 3;
constexpr uint32_t TRANS_ACCOUNT_RESET_PASS = 4;
constexpr uint32_t TRANS_ACCOUNT_CHANGE_PASS = 5;
constexpr uint32_t TRANS_ACCOUNT_DATA = 7;
constexpr uint32_t TRANS_CHARACTER_DELETE = 12;
constexpr uint32_t TRANS_DISTRICT_COUNTS = 14;
constexpr uint32_t TRANS_GAME_SERVER = 15;
constexpr uint32_t TRANS_GAME_CONNECT = 16;
constexpr uint32_t TRANS_CHARACTER_PLAY = 17;
constexpr uint32_t TRANS_CHARACTER_CREATE = 18;
constexpr uint32_t TRANS_CHARACTER_RENAME = 19;
constexpr uint32_t TRANS_FRIEND_UPDATE = 22;
constexpr uint32_t TRANS_FRIEND_GET_NAME = 24;

constexpr uint32_t GC_TERRITORY_COUNTS = 11;
constexpr uint32_t GC_ACCOUNT_DATA_BYTES = 2048;
constexpr uint32_t GC_NAME_CHARS = 20;
constexpr uint32_t GC_ACCOUNT_NAME_CHARS = 64;
constexpr uint32_t GC_PASSWORD_CHARS = 101;
constexpr uint32_t GC_PROVIDER_CHARS = 32;
constexpr uint32_t GC_DELETION_PENDING = 3600;
// Servers fill these lists; past the caps further entries are dropped with a log line.
constexpr uint32_t GC_MAX_CHARACTERS = 256;
constexpr uint32_t GC_MAX_MESSAGES = 4096;

class GcTrans {
public:
    GcTrans(uint32_t type, uint32_t protocol);
    virtual ~GcTrans();
    GcTrans(const GcTrans&) = delete;
    GcTrans& operator=(const GcTrans&) = delete;

    // False keeps the request new; it is tried again at the next queue run.
    virtual bool Begin();
    virtual void Send() {}
    virtual void OnPostEvent() {}
    virtual void OnRecvText(const char16_t* text);
    virtual void OnRecvAddress(const NetAddr& address, uint32_t value);

    uint32_t Kind() const { return m_type & TRANS_KIND_MASK; }
    // False when the links in use take the send in place of the wire (tests).
    bool Sending() const;

    TLink<GcTrans> m_link;
    uint32_t m_type;
    uint32_t m_protocol;
    uint32_t m_state = TRANS_STATE_NEW;
    uint32_t m_error = 0;
    uint32_t m_linkId = 0;
    uint32_t m_transId;
};

// The queued request with that sequence id, whatever its state; null when none.
GcTrans* GcTransFind(uint32_t transId);
// The queued request with that sequence id when it waits for its reply, else null.
GcTrans* GcTransFindWaiting(uint32_t transId);
// One pass of the state machine; the request may be deleted.
void GcTransDrive(GcTrans* trans);
const GcTransLinks& GcTransLinksInUse();

class GcTransLogin : public GcTrans {
public:
    GcTransLogin(const uint8_t (&userId)[16], const uint8_t (&token)[16], bool noCharacter,
                 const char16_t* provider, const char16_t* loginName, const char16_t* characterName);
    bool Begin() override;
    void Send() override;
    void OnPostEvent() override;
    void OnRecvAddress(const NetAddr& address, uint32_t value) override;

    uint8_t m_userId[16];
    uint8_t m_token[16];
    bool m_noCharacter;
    GcLoginResult m_result = {};
};

class GcTransAccountChangeName : public GcTrans {
public:
    GcTransAccountChangeName(const char16_t* accountName, const char16_t* newName, const char16_t* password,
                             bool statusAllowsRename);
    void Send() override;
    void OnPostEvent() override;

    char16_t m_accountName[GC_ACCOUNT_NAME_CHARS] = {};
    char16_t m_newName[GC_ACCOUNT_NAME_CHARS] = {};
    uint8_t m_oldDigest[20];
    uint8_t m_newDigest[20];
    bool m_statusAllowsRename;
};

class GcTransAccountResendEmail : public GcTrans {
public:
    GcTransAccountResendEmail();
    void Send() override;
    void OnPostEvent() override;
};

class GcTransAccountResetPass : public GcTrans {
public:
    explicit GcTransAccountResetPass(const char16_t* accountName);
    void Send() override;
    void OnPostEvent() override;

    char16_t m_accountName[GC_ACCOUNT_NAME_CHARS] = {};
};

class GcTransAccountChangePass : public GcTrans {
public:
    GcTransAccountChangePass(const char16_t* accountName, const char16_t* oldPassword,
                             const char16_t* newPassword);
    void Send() override;
    void OnPostEvent() override;

    char16_t m_accountName[GC_ACCOUNT_NAME_CHARS] = {};
    uint8_t m_oldDigest[20];
    uint8_t m_newDigest[20];
};

class GcTransAccountData : public GcTrans {
public:
    GcTransAccountData(uint32_t bytes, const void* data);
    void Send() override;
    void OnPostEvent() override;

    uint32_t m_bytes;
    uint8_t m_authData[GC_ACCOUNT_DATA_BYTES];
};

class GcTransCharacterDelete : public GcTrans {
public:
    explicit GcTransCharacterDelete(const char16_t* name);
    void Send() override;
    void OnPostEvent() override;

    char16_t m_name[GC_NAME_CHARS] = {};
};

class GcTransDistrictCounts : public GcTrans {
public:
    GcTransDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
    void Send() override;
    void OnPostEvent() override;

    uint32_t m_values[3];
    uint32_t m_total = 0;
    uint32_t m_counts[GC_TERRITORY_COUNTS] = {};
};

class GcTransGameServer : public GcTrans {
public:
    GcTransGameServer(uint32_t a, uint32_t b, uint32_t c, uint32_t territory, uint32_t value,
                      const uint8_t (&characterId)[16], const uint8_t (&secondId)[16]);
    void Send() override;
    void OnPostEvent() override;
    void OnRecvAddress(const NetAddr& address, uint32_t value) override;

    uint32_t m_a, m_b, m_c;
    uint32_t m_territory;
    uint32_t m_value;
    uint8_t m_characterId[16];
    uint8_t m_secondId[16];
    NetAddr m_server = {};
    uint32_t m_serverValue = 0;
};

class GcTransGameConnect : public GcTrans {
public:
    GcTransGameConnect(uint32_t a, uint32_t b, const NetAddr& server, uint32_t c, uint32_t d, uint32_t e);
    bool Begin() override;
    void OnPostEvent() override;

    uint32_t m_a, m_b;
    NetAddr m_server;
    uint32_t m_c, m_d, m_e;
};

class GcTransCharacterPlay : public GcTrans {
public:
    explicit GcTransCharacterPlay(const char16_t* name);
    void Send() override;
    void OnPostEvent() override;
    void OnRecvAddress(const NetAddr& address, uint32_t value) override;

    char16_t m_name[GC_NAME_CHARS] = {};
    uint8_t m_characterId[16] = {};
    NetAddr m_server = {};
    uint32_t m_value = 0;
};

class GcTransCharacterCreate : public GcTrans {
public:
    GcTransCharacterCreate(const char16_t* name, const uint8_t (&characterId)[16], uint32_t summaryBytes,
                           const void* summary);
    void Send() override;
    void OnPostEvent() override;

    char16_t m_name[GC_NAME_CHARS] = {};
    uint8_t m_characterId[16];
    uint32_t m_summaryBytes;
    uint8_t m_summary[GC_CHARACTER_SUMMARY_BYTES] = {};
};

class GcTransCharacterRename : public GcTrans {
public:
    GcTransCharacterRename(const char16_t* oldName, const char16_t* newName)
        : GcTransCharacterRename(oldName, newName, false) {}
    void Send() override;
    void OnPostEvent() override;

    bool m_paid;
    char16_t m_oldName[GC_NAME_CHARS] = {};
    char16_t m_newName[GC_NAME_CHARS] = {};

protected:
    GcTransCharacterRename(const char16_t* oldName, const char16_t* newName, bool paid);
};

// Shares kind 19 with the plain rename; goes out as its own message and posts its own code.
class GcTransCharacterPaidRename : public GcTransCharacterRename {
public:
    GcTransCharacterPaidRename(const char16_t* oldName, const char16_t* newName)
        : GcTransCharacterRename(oldName, newName, true) {}
};

class GcTransFriendUpdate : public GcTrans {
public:
    // byId: friendId names the friend; otherwise ownName and friendName do.
    GcTransFriendUpdate(bool byId, const uint8_t* friendId, const char16_t* ownName,
                        const char16_t* friendName, uint32_t category);
    void Send() override;
    void OnPostEvent() override;
    void OnRecvText(const char16_t* text) override;

    bool m_byId;
    uint32_t m_category;
    uint8_t m_friendId[16] = {};
    char16_t m_ownName[GC_NAME_CHARS] = {};
    char16_t m_friendName[GC_NAME_CHARS] = {};
};

class GcTransFriendGetName : public GcTrans {
public:
    GcTransFriendGetName(const uint8_t (&friendId)[16], const char16_t* name);
    void Send() override;
    void OnPostEvent() override;
    void OnRecvText(const char16_t* text) override;

    uint8_t m_friendId[16];
    char16_t m_name[GC_NAME_CHARS] = {};
};

// The account state of the current login (GcApi).
struct GcAccount {
    uint32_t loginKind;
    uint8_t accountId[16];
    char16_t accountName[GC_ACCOUNT_NAME_CHARS];
    char16_t loginName[GC_ACCOUNT_NAME_CHARS];
    char16_t password[GC_PASSWORD_CHARS];
    char16_t provider[GC_PROVIDER_CHARS];
    char16_t requestedCharacter[GC_NAME_CHARS];
    bool noCharacter;
    char16_t characterName[GC_NAME_CHARS];
    uint8_t characterId[16];
    uint32_t territory;
    uint32_t currentTerritory;
    uint32_t accountStatus;
    uint32_t renameCount;
    uint32_t authDataBytes;
    uint32_t authDataError;
    uint8_t authData[GC_ACCOUNT_DATA_BYTES];
    uint32_t helloValue;
    uint32_t helloStatus;
    uint32_t fileStatus;
    float netStatsValue;
    uint32_t netStatsCount;
};
GcAccount& GcApiAccount();
// The character record of that name; when absent and add is set, a zeroed one appended (null
// when the list is full).
GcCharacterInfo* GcApiFindCharacter(const char16_t* name, bool add);
void GcApiForgetCharacters();
GcCharacterInfo* GcApiCharacterAt(uint32_t index);
void GcApiClearCurrentCharacter();
// What a new login forgets before its reply arrives.
void GcApiClearForLogin();

}  // namespace Gc
