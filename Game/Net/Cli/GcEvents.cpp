/*
 * Holds the registered payload size of each event code and converts the login result between its
 * struct and a fixed 352-byte record. GcEventPayloadBytes answers from a table, which
 * CGcPayload::Post uses to check records before they go out. The write and read functions share
 * one set of offsets and build values byte by byte, so the layout depends on neither struct
 * padding nor the machine's byte order. A field added or moved must change in the offsets and in
 * both functions.
 */
#include "Game/Net/Cli/GcEvents.h"

#include <cstring>

namespace {

struct CodeSize {
    uint32_t code;
    uint32_t bytes;
};

// Sizes are in bytes and must match what the senders build. For GC_EVT_FRIEND_MESSAGE the 46 is
// only the fixed part before the text.
constexpr CodeSize s_sizes[] = {
    {GC_EVT_HELLO, 4},
    {GC_EVT_LOGIN, 352},
    {GC_EVT_ACCOUNT_STATUS, 4},
    {GC_EVT_ACCOUNT_CHANGE_NAME, 260},
    {GC_EVT_ACCOUNT_RESEND_EMAIL, 4},
    {GC_EVT_ACCOUNT_RESET_PASS, 132},
    {GC_EVT_ACCOUNT_CHANGE_PASS, 132},
    {GC_EVT_ACCOUNT_DATA, 4},
    {GC_EVT_RIGHTS_CHANGED, 0},
    {GC_EVT_DISTRICT_COUNTS, 64},
    {GC_EVT_GAME_SERVER, 84},
    {GC_EVT_GAME_CONNECT, 48},
    {GC_EVT_GAME_LINK_CLOSED, 4},
    {GC_EVT_CHARACTER_DELETE, 44},
    {GC_EVT_CHARACTER_PLAY, 88},
    {GC_EVT_CHARACTER_CREATE, 112},
    {GC_EVT_CHARACTER_RENAME, 84},
    {GC_EVT_FRIEND, 104},
    {GC_EVT_FRIEND_NAME, 60},
    {GC_EVT_FRIEND_NOTICE, 56},
    {GC_EVT_FRIEND_NOTICE_2, 56},
    {GC_EVT_REQUEST_END, 4},
    {GC_EVT_FRIEND_STATUS, 100},
    {GC_EVT_FRIEND_MESSAGE, 46},
    {GC_EVT_SERVER_MESSAGE, 2056},
    {GC_EVT_MESSAGE_ADDED, 16},
    {GC_EVT_MESSAGE_LIST, 4},
    {GC_EVT_DATA_FILE, 0},
    {GC_EVT_PING, 0},
    {GC_EVT_CHARACTER_PAID_RENAME, 84},
    {GC_EVT_PORTAL_SECOND_FACTOR, 4},
    {GC_EVT_PLATFORM_LINK, 28},
    {GC_EVT_CRED_READ, 336},
    {GC_EVT_CRED_STORED, 4},
    {GC_EVT_CRED_DELETED, 4},
    {GC_EVT_PLATFORM_TICKET, 4},
};

// Byte offsets, each text taking two bytes per character: the provider's 32 characters fill 4 to
// 67, so the login name starts at 68. Bytes 280 to 283, 316 to 335 and 337 to 339 belong to no
// field. The values end at 344 + 8 = 352.
enum : uint32_t {
    OFS_ERROR = 0,
    OFS_PROVIDER = 4,
    OFS_LOGIN_NAME = 68,
    OFS_CHARACTER_NAME = 196,
    OFS_SERVER_ADDRESS = 236,
    OFS_TERRITORY = 260,
    OFS_PORTAL_ERROR = 264,
    OFS_ACCOUNT_STATUS = 272,
    OFS_ACCOUNT_VALUE = 276,
    OFS_ACCOUNT_ID = 284,
    OFS_CHARACTER_ID = 300,
    OFS_ACCOUNT_BYTE = 336,
    OFS_RENAME_COUNT = 340,
    OFS_VALUES = 344,
};

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* out, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* in) {
    // The top byte is cast before the shift because it would otherwise be promoted to a signed
    // int, which 0x80 or more would overflow.
    return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// Wide text of at most chars characters; the last one is always the terminator.
void PutWide(uint8_t* out, const char16_t* text, uint32_t chars) {
    // At most chars - 1 characters are written and nothing after them, so the terminator comes
    // from the caller's zeroed buffer.
    for (uint32_t i = 0; i + 1 < chars && text[i]; ++i) {
        out[2 * i] = static_cast<uint8_t>(text[i]);
        out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

void GetWide(const uint8_t* in, char16_t* text, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i)
        text[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    // Forces a terminator even when the record's text fills its whole slot.
    text[chars - 1] = 0;
}

}  // namespace

bool GcEventPayloadBytes(uint32_t code, uint32_t* bytes) {
    // An unknown code leaves *bytes as it was.
    for (const CodeSize& entry : s_sizes) {
        if (entry.code == code) {
            *bytes = entry.bytes;
            return true;
        }
    }
    return false;
}

void GcLoginResultWrite(const GcLoginResult& result, uint8_t (&out)[GC_LOGIN_RESULT_BYTES]) {
    // The gaps, the unused text tails and the terminators all rely on this clearing, so it must
    // come first.
    memset(out, 0, sizeof(out));
    Put32(out + OFS_ERROR, result.error);
    PutWide(out + OFS_PROVIDER, result.provider, 32);
    PutWide(out + OFS_LOGIN_NAME, result.loginName, 64);
    PutWide(out + OFS_CHARACTER_NAME, result.characterName, 20);
    memcpy(out + OFS_SERVER_ADDRESS, result.serverAddress, 24);
    Put32(out + OFS_TERRITORY, result.territory);
    for (uint32_t i = 0; i < 4; ++i) {
        out[OFS_PORTAL_ERROR + 2 * i] = static_cast<uint8_t>(result.portalError[i]);
        out[OFS_PORTAL_ERROR + 2 * i + 1] = static_cast<uint8_t>(result.portalError[i] >> 8);
    }
    Put32(out + OFS_ACCOUNT_STATUS, result.accountStatus);
    Put32(out + OFS_ACCOUNT_VALUE, result.accountValue);
    memcpy(out + OFS_ACCOUNT_ID, result.accountId, 16);
    memcpy(out + OFS_CHARACTER_ID, result.characterId, 16);
    out[OFS_ACCOUNT_BYTE] = result.accountByte;
    Put32(out + OFS_RENAME_COUNT, result.renameCount);
    Put32(out + OFS_VALUES, result.values[0]);
    Put32(out + OFS_VALUES + 4, result.values[1]);
}

// Mirrors GcLoginResultWrite and ignores the gap bytes; any content is accepted without
// validation.
void GcLoginResultRead(const uint8_t (&in)[GC_LOGIN_RESULT_BYTES], GcLoginResult* result) {
    *result = {};
    result->error = Get32(in + OFS_ERROR);
    GetWide(in + OFS_PROVIDER, result->provider, 32);
    GetWide(in + OFS_LOGIN_NAME, result->loginName, 64);
    GetWide(in + OFS_CHARACTER_NAME, result->characterName, 20);
    memcpy(result->serverAddress, in + OFS_SERVER_ADDRESS, 24);
    result->territory = Get32(in + OFS_TERRITORY);
    for (uint32_t i = 0; i < 4; ++i)
        result->portalError[i] =
            static_cast<uint16_t>(in[OFS_PORTAL_ERROR + 2 * i] | (in[OFS_PORTAL_ERROR + 2 * i + 1] << 8));
    result->accountStatus = Get32(in + OFS_ACCOUNT_STATUS);
    result->accountValue = Get32(in + OFS_ACCOUNT_VALUE);
    memcpy(result->accountId, in + OFS_ACCOUNT_ID, 16);
    memcpy(result->characterId, in + OFS_CHARACTER_ID, 16);
    result->accountByte = in[OFS_ACCOUNT_BYTE];
    result->renameCount = Get32(in + OFS_RENAME_COUNT);
    result->values[0] = Get32(in + OFS_VALUES);
    result->values[1] = Get32(in + OFS_VALUES + 4);
}
