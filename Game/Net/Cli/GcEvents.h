// Payloads of the events the game client posts to the main event context: their codes and sizes,
// and the login result's layout. Payloads are byte records, little-endian, with zero gaps.
#pragma once

#include <cstdint>

enum : uint32_t {
    GC_EVT_HELLO = 10,
    GC_EVT_LOGIN = 14,
    GC_EVT_ACCOUNT_STATUS = 15,
    GC_EVT_ACCOUNT_CHANGE_NAME = 16,
    GC_EVT_ACCOUNT_RESEND_EMAIL = 17,
    GC_EVT_ACCOUNT_RESET_PASS = 18,
    GC_EVT_ACCOUNT_CHANGE_PASS = 19,
    GC_EVT_ACCOUNT_DATA = 21,
    GC_EVT_RIGHTS_CHANGED = 26,
    GC_EVT_DISTRICT_COUNTS = 27,
    GC_EVT_GAME_SERVER = 29,
    GC_EVT_GAME_CONNECT = 30,
    GC_EVT_GAME_LINK_CLOSED = 31,
    GC_EVT_CHARACTER_DELETE = 33,
    GC_EVT_CHARACTER_PLAY = 35,
    GC_EVT_CHARACTER_CREATE = 36,
    GC_EVT_CHARACTER_RENAME = 37,
    GC_EVT_FRIEND = 38,
    GC_EVT_FRIEND_NAME = 39,
    GC_EVT_FRIEND_NOTICE = 40,
    GC_EVT_FRIEND_NOTICE_2 = 41,
    GC_EVT_REQUEST_END = 43,
    GC_EVT_FRIEND_STATUS = 44,
    GC_EVT_FRIEND_MESSAGE = 45,
    GC_EVT_SERVER_MESSAGE = 46,
    GC_EVT_MESSAGE_ADDED = 48,
    GC_EVT_MESSAGE_LIST = 50,
    GC_EVT_DATA_FILE = 51,
    GC_EVT_PING = 162,
    GC_EVT_CHARACTER_PAID_RENAME = 203,
    GC_EVT_PORTAL_SECOND_FACTOR = 205,
    GC_EVT_PLATFORM_LINK = 209,
    GC_EVT_CRED_READ = 210,
    GC_EVT_CRED_STORED = 211,
    GC_EVT_CRED_DELETED = 212,
    GC_EVT_PLATFORM_TICKET = 213,
};

// Errors the client itself sets.
enum : uint32_t {
    GC_ERR_PORTAL_42 = 242,
    GC_ERR_PORTAL_FAILED = 243,
    GC_ERR_NO_GAME_ACCOUNT = 244,
    GC_ERR_SEVERAL_GAME_ACCOUNTS = 245,
    GC_ERR_NO_PORTAL = 248,
    GC_ERR_NO_GAME_ACCOUNT_PORTAL = 249,
    GC_ERR_NO_TICKET = 250,
    GC_ERR_PLATFORM_LINK = 253,
    GC_ERR_CRED_READ = 254,
    GC_ERR_CRED_STORE = 255,
    GC_ERR_CRED_DELETE = 256,
};

// The fixed payload size of a posted code; false for codes the client does not post. Code 45
// (a friend's message) adds the text's bytes to its size.
bool GcEventPayloadBytes(uint32_t code, uint32_t* bytes);

constexpr uint32_t GC_LOGIN_RESULT_BYTES = 352;

struct GcLoginResult {
    uint32_t error;
    char16_t provider[32];
    char16_t loginName[64];  // for errors 244 and 249 the account name
    char16_t characterName[20];
    uint8_t serverAddress[24];
    uint32_t territory;
    uint16_t portalError[4];  // portal failures only: code, server, module, line
    uint32_t accountStatus;
    uint32_t accountValue;
    uint8_t accountId[16];
    uint8_t characterId[16];
    uint8_t accountByte;
    uint32_t renameCount;
    uint32_t values[2];
};

void GcLoginResultWrite(const GcLoginResult& result, uint8_t (&out)[GC_LOGIN_RESULT_BYTES]);
void GcLoginResultRead(const uint8_t (&in)[GC_LOGIN_RESULT_BYTES], GcLoginResult* result);
