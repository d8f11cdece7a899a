// The message stream from a server: whatever the bytes, the connection unpacks them or fails,
// never asserting, and once failed it takes nothing more. Byte 0 of an input chooses the case:
// bit 0 clear, the rest is the deciphered stream of a keyed connection; set, the rest is raw
// server bytes from the first handshake message on. The other bits give the chunk size.
#include "Net/Msg/MsgInt.h"
#include "Testing/MsgSample.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzMsgStreamLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x45;
constexpr uint8_t KEY[MSG_SESSION_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Reads the whole record, as a handler would; refuses a record whose first field is 0xDEADBEEF.
bool Dispatch(const void* record, void*) {
    uint32_t id, first = 0;
    std::memcpy(&id, record, 4);
    uint32_t count = 0;
    const MsgField* cmds = Testing::MsgSampleDef(id, &count);
    FuzzCheck(cmds);
    const uint32_t bytes = MsgDefRecordBytes(cmds, count);
    volatile uint8_t sum = 0;
    for (uint32_t k = 0; k < bytes; ++k)
        sum = uint8_t(sum + static_cast<const uint8_t*>(record)[k]);
    if (bytes >= 8)
        std::memcpy(&first, static_cast<const uint8_t*>(record) + 4, 4);
    return first != 0xDEADBEEF;
}

bool Discard(void*, const void*, uint32_t) {
    return true;
}

bool Callback(void*, uint32_t) {
    return true;
}

void Register() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    static const Testing::MsgSampleRecvRows rows(&Dispatch);
    MsgChannelRegister(PROTOCOL, nullptr, Testing::MSG_SAMPLE_CLIENT_SEND,
                       arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), rows.rows, arrsize(rows.rows));
}

void Feed(CMsgConn* mc, const uint8_t* data, size_t size, uint32_t chunk) {
    bool failed = false;
    for (size_t at = 0; at < size; at += chunk) {
        const uint32_t bytes = uint32_t(size - at < chunk ? size - at : chunk);
        const bool ok = MsgConnReceive(mc, data + at, bytes, nullptr);
        FuzzCheck(!(failed && ok));
        failed = failed || !ok;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    Register();
    const uint32_t chunk = (data[0] >> 1) + 1;
    if (!(data[0] & 1)) {
        CMsgConn* mc = MsgConnCreateServer(PROTOCOL, nullptr, &Discard, nullptr);
        MsgConnStartCipher(mc, KEY);
        MsgCipher cipher;
        MsgCipherInit(&cipher, sizeof(KEY), KEY);
        std::vector<uint8_t> wire(size - 1 + 1);
        MsgCipherProcess(&cipher, wire.data(), data + 1, uint32_t(size - 1));
        Feed(mc, wire.data(), size - 1, chunk);
        MsgConnDestroy(mc, false, 0);
    } else {
        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        const uint8_t seed[MSG_KEY_SEED_BYTES] = {1};
        CMsgConn* mc = MsgConnCreateWithWriter(PROTOCOL, &Callback, paramBytes, params, sizeof(seed), seed,
                                               &Discard, nullptr);
        Feed(mc, data + 1, size - 1, chunk);
        MsgConnDestroy(mc, false, 0);
    }
    return 0;
}

}  // namespace FuzzMsgStreamLocal
