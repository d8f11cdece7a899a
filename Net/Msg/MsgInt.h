// Inside the message layer: the channel object, and the calls that the serving end of a stream
// (test servers and the local server program) and the module's own tests use.
#pragma once

#include "Base/Crypt/Rc4.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Prop.h"
#include "Net/Msg/Msg.h"

#include <atomic>

using dword = uint32_t;
using wchar = char16_t;

class CMsgChannel {
public:
    CMsgChannel(uint32_t protocol, const void* owner);
    virtual ~CMsgChannel();

    int32_t GetRefCount() const { return m_refCount.load(); }

    std::atomic<int32_t> m_refCount{0};
    TLink<CMsgChannel> m_link;
    uint32_t m_protocol;
    const void* m_owner;
    uint32_t m_maxRecordBytes = 0;
    TArray<MsgSendDef> m_sendMsgs{32};
    TArray<MsgRecvDef> m_recvMsgs{21};
};

// ---- The serving end ----

// Where the output of a connection goes in place of a socket; the result is not looked at (a
// broken link shows up on the reading side).
using MsgWriteProc = bool (*)(void* param, const void* data, uint32_t bytes);

// A client connection whose output (the public value, then the enciphered pieces) goes to write.
CMsgConn* MsgConnCreateWithWriter(uint32_t protocol, MsgConnCallback callback, uint32_t paramBytes,
                                  const void* params, uint32_t seedBytes, const void* seed,
                                  MsgWriteProc write, void* writeParam);
// The serving end of a stream over the channel of (protocol, owner), whose tables mirror the
// client's. It makes no key exchange of its own: its owner answers the client's public value and
// then starts the ciphers with the session key. Null when no channel is registered. (Tests also
// open one over a client channel, owner null, to drive it with a known key.)
CMsgConn* MsgConnCreateServer(uint32_t protocol, const void* owner, MsgWriteProc write, void* writeParam);
void MsgConnStartCipher(CMsgConn* mc, const uint8_t sessionKey[MSG_SESSION_KEY_BYTES]);
// Bytes into the send buffer as they are, as if packed (malformed streams for tests).
void MsgConnSendRaw(CMsgConn* mc, const void* data, uint32_t bytes);

// ---- Key exchange and cipher ----

// The client's half of the exchange over a parameter block: from the 20 seed bytes, the public
// value A (*publicBytes, a multiple of 4, at most 64) and the first 20 bytes of the shared secret
// (zero-padded). False for a block other than 136 bytes of version 1.
bool MsgKeyExchangeCompute(uint32_t paramBytes, const void* params, const uint8_t seed[MSG_KEY_SEED_BYTES],
                           uint8_t publicValue[64], uint32_t* publicBytes,
                           uint8_t secret[MSG_SESSION_KEY_BYTES]);

using MsgCipher = Rc4State;
// At most 20 key bytes, zero-padded, whitened, then the RC4 schedule.
void MsgCipherInit(MsgCipher* cipher, uint32_t bytes, const void* key);
void MsgCipherProcess(MsgCipher* cipher, void* dst, const void* src, uint32_t bytes);

// ---- Per-player table ----

// What slot PROP_SLOT_MSG_CONNS holds in every property context: connections by player id.
struct MsgProp {
    TArray<CMsgConn*> msgConns{64};
};
