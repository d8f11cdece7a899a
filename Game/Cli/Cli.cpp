/*
 * Passes unpacked records to the game connection and picks fields out of received ones by byte
 * offset. Both send functions end in CliSendMsgOn, which drops the record when the connection is
 * null. The readers never see the record's length, so offset and capacity must fit the message's
 * definition.
 */
#include "Game/Cli/Cli.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Net/Msg/Msg.h"

#include <cmath>
#include <cstring>

void CliSendMsgOn(CMsgConn* conn, uint32_t bytes, const void* record) {
    ASSERT(record);
    ASSERT(bytes >= 4);
    if (!conn)
        return;
    MsgConnSendData(conn, bytes, record);
}

void CliSendMsg(uint32_t bytes, const void* record) {
    CliSendMsgOn(GcGetGameConn(), bytes, record);
}

bool CliMsgIgnore(const void*, void*) {
    return true;
}

uint32_t CliMsgId(const void* record) {
    return CliMsgDword(record, 0);
}

uint32_t CliMsgDword(const void* record, uint32_t offset) {
    uint32_t value;
    // Copying bytes keeps the read valid at an unaligned offset.
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, 4);
    return value;
}

uint32_t CliMsgWide(const void* record, uint32_t offset, uint32_t capacity, char16_t* dst,
                    uint32_t dstChars) {
    ASSERT(dst && dstChars);
    const uint8_t* src = static_cast<const uint8_t*>(record) + offset;
    uint32_t chars = 0;
    // One element stays free for the terminator: with dstChars 4 and capacity 10, at most three
    // characters are copied and dst[3] becomes 0.
    while (chars < capacity && chars + 1 < dstChars) {
        char16_t c;
        std::memcpy(&c, src + chars * sizeof(char16_t), sizeof(c));
        if (!c)
            break;
        dst[chars++] = c;
    }
    dst[chars] = 0;
    return chars;
}

uint32_t CliMsgName(const void* record, uint32_t offset, uint32_t capacity, char16_t* dst,
                    uint32_t dstChars) {
    CliMsgWide(record, offset, capacity, dst, dstChars);
    // The caller gets the filter's result, not the copied count.
    return TextFilterName(dst);
}

bool CliMsgBad(const void* record, const char* reason) {
    LogMsg(LOG_ERROR, "Game message %u rejected: %s", CliMsgId(record), reason);
    return true;
}

bool CliMsgFloatOk(float value) {
    return std::isfinite(value);
}

bool CliMsgPointOk(float x, float y, bool noPointAllowed) {
    if (std::isfinite(x) && std::isfinite(y))
        return true;
    // (+inf, 5), -inf and NaN still fail here.
    return noPointAllowed && x == INFINITY && y == INFINITY;
}
