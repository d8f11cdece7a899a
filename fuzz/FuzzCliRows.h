// The fuzz driver of a game-state client's receive rows: whatever a server sends goes through the
// message layer's unpack and dispatch into the client's handlers. The link may fail (the layer's
// own refusals), but nothing asserts, reads past a table or keeps growing: the client's check
// runs after every input. Byte 0 of an input gives the chunk size; the rest is the deciphered
// stream of packed messages. Each client's target instantiates it with its rows.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Net/Msg/MsgInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzCliTarget {
    uint32_t protocol;  // one of the fuzz target's own
    const MsgRecvDef* rows;
    uint32_t rowCount;
    void (*reset)();  // empties the client's state before each input
    void (*check)();  // aborts through FuzzCheck when the state broke a bound
};

namespace FuzzCliDetail {

constexpr uint8_t kKey[MSG_SESSION_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

inline bool Discard(void*, const void*, uint32_t) {
    return true;
}

// The property context that the client's state lives in, current for the run and destroyed at
// exit, with the clock of the context at a known time.
struct ContextScope {
    explicit ContextScope(const FuzzCliTarget& target) {
        MsgChannelRegister(target.protocol, nullptr, nullptr, 0, target.rows, target.rowCount);
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeContextSet(132223104000000000ull, 1000);
    }
    ~ContextScope() {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
};

}  // namespace FuzzCliDetail

inline int FuzzCliRows(const FuzzCliTarget& target, const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    static const FuzzCliDetail::ContextScope s_scope(target);
    target.reset();
    const uint32_t chunk = data[0] + 1u;
    CMsgConn* mc = MsgConnCreateServer(target.protocol, nullptr, &FuzzCliDetail::Discard, nullptr);
    FuzzCheck(mc != nullptr);
    MsgConnStartCipher(mc, FuzzCliDetail::kKey);
    MsgCipher cipher;
    MsgCipherInit(&cipher, sizeof(FuzzCliDetail::kKey), FuzzCliDetail::kKey);
    std::vector<uint8_t> wire(size);
    MsgCipherProcess(&cipher, wire.data(), data + 1, uint32_t(size - 1));
    for (size_t at = 0; at + 1 < size; at += chunk) {
        const uint32_t bytes = uint32_t(size - 1 - at < chunk ? size - 1 - at : chunk);
        if (!MsgConnReceive(mc, wire.data() + at, bytes, nullptr))
            break;
        target.check();
    }
    MsgConnDestroy(mc, false, 0);
    target.check();
    return 0;
}
