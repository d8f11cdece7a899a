// The fuzz driver of a game-state client's receive rows: whatever a server sends goes through the
// message layer's unpack and dispatch into the client's handlers. The link may fail (the layer's
// own refusals), but nothing asserts, reads past a table or keeps growing: the client's check
// runs after every input. Byte 0 of an input gives the chunk size; the rest is the deciphered
// stream of packed messages. Each client's target instantiates it with its rows.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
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

// Registers a client's receive rows, as its row table gives them, under one of the target's
// protocols.
inline void FuzzCliRegisterRows(uint32_t protocol, const MsgRecvDef* (*rows)(uint32_t* count)) {
    uint32_t count = 0;
    const MsgRecvDef* table = rows(&count);
    MsgChannelRegister(protocol, nullptr, nullptr, 0, table, count);
}

// One server-side link with its own cipher: the input is the deciphered stream, so each chunk is
// enciphered before the connection reads it.
struct FuzzCliLink {
    explicit FuzzCliLink(uint32_t protocol) {
        conn = MsgConnCreateServer(protocol, nullptr, &FuzzCliDetail::Discard, nullptr);
        FuzzCheck(conn != nullptr);
        MsgConnStartCipher(conn, FuzzCliDetail::kKey);
        MsgCipherInit(&cipher, sizeof(FuzzCliDetail::kKey), FuzzCliDetail::kKey);
    }
    ~FuzzCliLink() { MsgConnDestroy(conn, false, 0); }
    FuzzCliLink(const FuzzCliLink&) = delete;
    FuzzCliLink& operator=(const FuzzCliLink&) = delete;

    // False once the connection refused the stream; it then takes nothing more.
    bool Feed(uint8_t* wire, const uint8_t* plain, uint32_t bytes) {
        if (!alive)
            return false;
        MsgCipherProcess(&cipher, wire, plain, bytes);
        alive = MsgConnReceive(conn, wire, bytes, nullptr);
        return alive;
    }

    CMsgConn* conn;
    MsgCipher cipher;
    bool alive = true;
};

// Several clients' links fed from one input: byte 0 gives the chunk size, byte 1 picks the link of
// each chunk (as many of its bits at a time as the link count needs, modulo the count); the rest
// is the deciphered stream. `tick` runs after each chunk a link took.
inline void FuzzCliFeedLinks(FuzzCliLink* const* links, uint32_t count, const uint8_t* data, size_t size,
                             void (*tick)(float), float seconds) {
    FuzzCheck(count >= 1 && count <= 4 && size >= 2);
    const uint32_t bits = count <= 2 ? 1 : 2;
    const uint32_t chunk = data[0] + 1u;
    const uint32_t pick = data[1];
    std::vector<uint8_t> wire(size);
    uint32_t step = 0;
    for (size_t at = 2; at < size; at += chunk, ++step) {
        const uint32_t bytes = uint32_t(size - at < chunk ? size - at : chunk);
        const uint32_t which = ((pick >> (bits * (step % (8 / bits)))) & ((1u << bits) - 1)) % count;
        if (!links[which]->alive)
            continue;
        links[which]->Feed(wire.data() + at, data + at, bytes);
        tick(seconds);
    }
}

inline int FuzzCliRows(const FuzzCliTarget& target, const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    static const FuzzCliDetail::ContextScope s_scope(target);
    target.reset();
    const uint32_t chunk = data[0] + 1u;
    {
        FuzzCliLink link(target.protocol);
        std::vector<uint8_t> wire(size);
        for (size_t at = 1; at < size; at += chunk) {
            const uint32_t bytes = uint32_t(size - at < chunk ? size - at : chunk);
            if (!link.Feed(wire.data() + at, data + at, bytes))
                break;
            target.check();
        }
    }
    target.check();
    // The program releases the coded texts its receivers decode once a frame: an input is a frame.
    TextReleaseBuffers();
    return 0;
}
