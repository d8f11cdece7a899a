#include "Game/Net/Cli/GcEvents.h"

#include <cstring>

namespace {

struct CodeSize {
    uint32_t code;
    uint32_t bytes;
};

constexpr CodeSize s_sizes[] = {
    {10, 4},  {14, 352}, {15, 4},   {16, 260}, {17, 4},   {18, 132},  {19, 132},  {21, 4},  {26, 0},
    {27, 64}, {29, 84},  {30, 48},  {31, 4},   {33, 44},  {35, 88},   {36, 112},  {37, 84}, {38, 104},
    {39, 60}, {40, 56},  {41, 56},  {43, 4},   {44, 100}, {45, 46},   {46, 2056}, {48, 16}, {50, 4},
    {51, 0},  {162, 0},  {203, 84}, {205, 4},  {209, 28}, {210, 336}, {211, 4},   {212, 4}, {213, 4},
};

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

void Put32(uint8_t* out, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* in) {
    return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// Wide text of at most chars characters; the last one is always the terminator.
void PutWide(uint8_t* out, const char16_t* text, uint32_t chars) {
    for (uint32_t i = 0; i + 1 < chars && text[i]; ++i) {
        out[2 * i] = static_cast<uint8_t>(text[i]);
        out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

void GetWide(const uint8_t* in, char16_t* text, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i)
        text[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    text[chars - 1] = 0;
}

}  // namespace

bool GcEventPayloadBytes(uint32_t code, uint32_t* bytes) {
    for (const CodeSize& entry : s_sizes) {
        if (entry.code == code) {
            *bytes = entry.bytes;
            return true;
        }
    }
    return false;
}

void GcLoginResultWrite(const GcLoginResult& result, uint8_t (&out)[GC_LOGIN_RESULT_BYTES]) {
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
