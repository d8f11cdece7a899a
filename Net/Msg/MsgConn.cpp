// The message connection: creation with the client's half of the key exchange, the handshake
// messages, deciphering and enciphering, buffered output and the flush queue.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Net/Msg/MsgConnInt.h"
#include "Net/Msg/RandomPool.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Carries messages between a byte stream and the channel's message tables. A connection starts in
// key-exchange mode, and sends made before the switch to encrypted mode are dropped or asserted
// against. Received bytes pass through the handshake, then in blocks through the receive cipher to
// MsgDispatchStream; packed output gathers in m_sendBuffer until MsgConnWrite enciphers it and
// Emit passes it on. Both ciphers are running states, so each must process its direction's bytes
// exactly once and in wire order. A queue lists connections that have sent since its last flush.
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The socket wins over the write procedure; with neither set, the bytes are dropped without a
// report.
void Emit(CMsgConn* mc, const void* data, uint32_t bytes) {
    if (mc->m_socket)
        IoSocketWrite(mc->m_socket, data, bytes);
    else if (mc->m_write)
        mc->m_write(mc->m_writeParam, data, bytes);
}

CMsgConn* CreateConn(HIoSocket socket, uint32_t protocol, const void* owner, MsgConnCallback callback,
                     MsgWriteProc write, void* writeParam) {
    uint32_t maxRecordBytes;
    CMsgChannel* channel = MsgChannelAcquire(protocol, owner, &maxRecordBytes);
    if (!channel)
        return nullptr;
    if (maxRecordBytes < sizeof(dword))
        maxRecordBytes = sizeof(dword);
    // One block holds the object and, right behind it, the receive record that Record() finds.
    // Nothing below sets m_sendBytes, m_handshakeBytes or m_queue, which start from the zero fill.
    void* block = MemAlloc(sizeof(CMsgConn) + maxRecordBytes, MEM_FLAG_ZERO, __FILE__, __LINE__);
    CMsgConn* mc = new (block) CMsgConn;
    mc->m_socket = socket;
    mc->m_protocol = protocol;
    mc->m_channel = channel;
    mc->m_recvEnabled = true;
    mc->mode = MSGCONN_MODE_KEY_EXCHANGE;
    mc->m_callback = callback;
    mc->m_write = write;
    mc->m_writeParam = writeParam;
    return mc;
}

CMsgConn* CreateClient(HIoSocket socket, uint32_t protocol, MsgConnCallback callback, uint32_t paramBytes,
                       const void* params, uint32_t seedBytes, const void* seed, MsgWriteProc write,
                       void* writeParam) {
    // A block that cannot be used would leave a key anyone can compute: refuse the connection.
    const uint8_t* block = static_cast<const uint8_t*>(params);
    // The size test must stay ahead of Load32, which reads the first four bytes of the block.
    if (paramBytes != MSG_KEY_PARAMS_BYTES || !block || Load32(block) != MSG_KEY_PARAMS_VERSION) {
        LogMsg(LOG_ERROR, "MsgConnCreate - key-exchange parameters refused (%u bytes)", paramBytes);
        return nullptr;
    }
    uint8_t key[MSG_KEY_SEED_BYTES] = {};
    if (seedBytes) {
        ASSERT(seed);
        // A short seed keeps the zero padding and a long one is cut: with a 20-byte key, 8 seed
        // bytes leave 12 zeros, and of 32 only the first 20 count.
        std::memcpy(key, seed, seedBytes < sizeof(key) ? seedBytes : sizeof(key));
    } else {
        RandomPoolFill(sizeof(key), key);
    }
    uint8_t publicValue[2 + 64];
    uint32_t publicBytes;
    uint8_t secret[MSG_SESSION_KEY_BYTES];
    const bool computed =
        MsgKeyExchangeCompute(paramBytes, params, key, publicValue + 2, &publicBytes, secret);
    // Wiped before the result is looked at, so the refusal path leaves no seed on the stack
    // either.
    OsMemZero(key, sizeof(key));
    if (!computed) {
        LogMsg(LOG_ERROR, "MsgConnCreate - key-exchange parameters refused (%u bytes)", paramBytes);
        return nullptr;
    }
    CMsgConn* mc = CreateConn(socket, protocol, nullptr, callback, write, writeParam);
    if (mc) {
        // OnKeyReply needs the secret to unmask the session key, so it stays in m_key after the
        // local copy is wiped.
        std::memcpy(mc->m_key, secret, sizeof(secret));
        publicValue[0] = MSG_HANDSHAKE_PUBLIC;
        // The length byte counts the two header bytes too: a 64-byte public value is announced as
        // 66.
        publicValue[1] = uint8_t(2 + publicBytes);
        Emit(mc, publicValue, 2 + publicBytes);
    }
    OsMemZero(secret, sizeof(secret));
    return mc;
}

// The copy has to be made before either state processes a byte; afterwards each advances only with
// its own direction's traffic.
void StartCipher(CMsgConn* mc, const uint8_t* sessionKey) {
    mc->mode = MSGCONN_MODE_ENCRYPTED;
    MsgCipherInit(&mc->m_recvCipher, MSG_SESSION_KEY_BYTES, sessionKey);
    mc->m_sendCipher = mc->m_recvCipher;
}

// The reply carries the session key XORed with the shared secret: a payload byte 0x5A over a
// secret byte 0x0F gives 0x55. A second reply, or one of another length, fails the connection.
bool OnKeyReply(CMsgConn* mc, const uint8_t* msg, uint32_t length, void* param) {
    if (mc->mode != MSGCONN_MODE_KEY_EXCHANGE || length != MSG_KEY_REPLY_BYTES)
        return false;
    uint8_t sessionKey[MSG_SESSION_KEY_BYTES];
    for (uint32_t k = 0; k < MSG_SESSION_KEY_BYTES; ++k)
        sessionKey[k] = msg[2 + k] ^ mc->m_key[k];
    StartCipher(mc, sessionKey);
    OsMemZero(sessionKey, sizeof(sessionKey));
    // The ciphers are already running here, so the callback may send at once. Code 0 reports
    // success, and a false result from the callback ends receiving.
    return !mc->m_callback || mc->m_callback(param, 0);
}

// Returns false in every case, so a refusal stops reception whatever the callback answers; the
// callback only learns the code, taken from the four bytes after the header.
bool OnRefusal(CMsgConn* mc, const uint8_t* msg, uint32_t length, void* param) {
    if (mc->mode == MSGCONN_MODE_KEY_EXCHANGE && length >= MSG_REFUSAL_MIN_BYTES && mc->m_callback)
        mc->m_callback(param, Load32(msg + 2));
    return false;
}

// The length includes the header, so anything below 2 is malformed. Letting it through would make
// the subtraction of held bytes in ReceiveHandshake wrap around.
bool HandshakeHeaderValid(const uint8_t* msg) {
    return msg[0] <= MSG_HANDSHAKE_REFUSAL && msg[1] >= 2;
}

// Takes handshake messages from the front of a chunk until the key reply has keyed the
// connection; *used tells how many bytes went. A message cut by the chunk's end waits for the
// next chunk (TCP keeps no message boundaries).
bool ReceiveHandshake(CMsgConn* mc, const uint8_t* data, uint32_t bytes, void* param, uint32_t* used) {
    uint32_t pos = 0;
    // The mode is tested for each message because bytes behind the key reply are already
    // enciphered. If the reply ends at byte 22 of a 30-byte chunk, *used is 22 and the other 8
    // belong to the cipher.
    while (pos < bytes && mc->mode == MSGCONN_MODE_KEY_EXCHANGE) {
        const uint8_t* msg;
        const uint32_t left = bytes - pos;
        // A message lying whole in the chunk is read in place, but only when nothing is held;
        // otherwise these bytes continue the held message.
        if (!mc->m_handshakeBytes && left >= 2 && data[pos + 1] <= left) {
            msg = data + pos;
            if (!HandshakeHeaderValid(msg))
                return false;
            pos += msg[1];
        } else {
            uint8_t* held = mc->m_handshake;
            // The cut may fall inside the header itself, and the length is unknown until both of
            // its bytes are here.
            while (mc->m_handshakeBytes < 2 && pos < bytes)
                held[mc->m_handshakeBytes++] = data[pos++];
            if (mc->m_handshakeBytes < 2)
                break;
            if (!HandshakeHeaderValid(held))
                return false;
            // With 5 bytes of a 22-byte message held and 30 new ones, this takes 17 and leaves 13
            // for the next round.
            uint32_t take = held[1] - mc->m_handshakeBytes;
            if (take > bytes - pos)
                take = bytes - pos;
            std::memcpy(held + mc->m_handshakeBytes, data + pos, take);
            mc->m_handshakeBytes += take;
            pos += take;
            if (mc->m_handshakeBytes < held[1])
                break;
            // Only the count is reset; msg still points at the held bytes, which stay intact until
            // the handler below has read them.
            mc->m_handshakeBytes = 0;
            msg = held;
        }
        bool ok;
        switch (msg[0]) {
            case MSG_HANDSHAKE_KEY_REPLY:
                ok = OnKeyReply(mc, msg, msg[1], param);
                break;
            case MSG_HANDSHAKE_REFUSAL:
                ok = OnRefusal(mc, msg, msg[1], param);
                break;
            default:
                ok = false;  // a server never sends a public value
                break;
        }
        if (!ok)
            return false;
    }
    *used = pos;
    return true;
}

// A connection already listed moves to the tail, so the list runs from the least to the most
// recent sender. Without a queue, output waits for a full buffer or MsgConnFlush.
void JoinQueue(CMsgConn* mc) {
    if (!mc->m_queue)
        return;
    if (mc->m_queueLink.IsLinked())
        mc->m_queueLink.Unlink();
    mc->m_queue->list.LinkTail(mc);
}

}  // namespace

CMsgConn* MsgConnCreate(HIoSocket socket, uint32_t protocol, MsgConnCallback callback, uint32_t paramBytes,
                        const void* params, uint32_t seedBytes, const void* seed) {
    return CreateClient(socket, protocol, callback, paramBytes, params, seedBytes, seed, nullptr, nullptr);
}

CMsgConn* MsgConnCreateWithWriter(uint32_t protocol, MsgConnCallback callback, uint32_t paramBytes,
                                  const void* params, uint32_t seedBytes, const void* seed,
                                  MsgWriteProc write, void* writeParam) {
    return CreateClient(nullptr, protocol, callback, paramBytes, params, seedBytes, seed, write, writeParam);
}

// The connection stays in key-exchange mode, with MsgConnSend and MsgConnSendData doing nothing,
// until MsgConnStartCipher is called.
CMsgConn* MsgConnCreateServer(uint32_t protocol, const void* owner, MsgWriteProc write, void* writeParam) {
    return CreateConn(nullptr, protocol, owner, nullptr, write, writeParam);
}

void MsgConnStartCipher(CMsgConn* mc, const uint8_t sessionKey[MSG_SESSION_KEY_BYTES]) {
    ASSERT(mc);
    ASSERT(mc->mode == MSGCONN_MODE_KEY_EXCHANGE);
    StartCipher(mc, sessionKey);
}

// Buffered output is not written here, so call MsgConnFlush first if it matters. The socket stays
// with the caller unless deleteSocket is set, and playerId 0 skips the player table.
void MsgConnDestroy(CMsgConn* mc, bool deleteSocket, uint32_t playerId) {
    ASSERT(mc);
    MsgChannelRelease(mc->m_channel);
    if (deleteSocket && mc->m_socket)
        IoSocketDelete(mc->m_socket);
    if (playerId)
        MsgPropRemoveConn(mc, playerId);
    OsMemZero(mc->m_key, sizeof(mc->m_key));
    OsMemZero(&mc->m_recvCipher, sizeof(mc->m_recvCipher));
    OsMemZero(&mc->m_sendCipher, sizeof(mc->m_sendCipher));
    // The object was built by placement new in a MemAlloc block, hence the explicit destructor
    // call and MemFree.
    mc->~CMsgConn();
    MemFree(mc);
}

uint32_t MsgConnGetMode(const CMsgConn* mc) {
    ASSERT(mc);
    return mc->mode;
}

// Failure is permanent: it clears m_recvEnabled, and every later call returns false without
// reading its data.
bool MsgConnReceive(CMsgConn* mc, const void* data, uint32_t bytes, void* param) {
    ASSERT(mc);
    ASSERT(data || !bytes);
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECV, bytes + MSG_PERF_HEADER_BYTES);
    if (!mc->m_recvEnabled)
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (mc->mode == MSGCONN_MODE_KEY_EXCHANGE) {
        uint32_t used = 0;
        if (!ReceiveHandshake(mc, src, bytes, param, &used)) {
            mc->m_recvEnabled = false;
            return false;
        }
        // An unfinished handshake has used up the whole chunk, so bytes becomes 0 and the loop
        // below never runs on a cipher that has no key.
        src += used;
        bytes -= used;
    }
    while (bytes) {
        // A chunk of 3000 bytes goes through as 1460, 1460 and 80; a message may straddle these
        // blocks, as the unpacking state is kept in the connection.
        const uint32_t block = bytes < MSG_RECV_BLOCK_BYTES ? bytes : MSG_RECV_BLOCK_BYTES;
        MsgCipherProcess(&mc->m_recvCipher, mc->m_recvBlock, src, block);
        mc->m_readCursor = mc->m_recvBlock;
        mc->m_readEnd = mc->m_recvBlock + block;
        if (!MsgDispatchStream(mc, param)) {
            mc->m_recvEnabled = false;
            mc->m_readCursor = mc->m_readEnd = nullptr;
            return false;
        }
        src += block;
        bytes -= block;
    }
    mc->m_readCursor = mc->m_readEnd = nullptr;
    return true;
}

// values[0] is the message id and is included in count.
void MsgConnSend(CMsgConn* mc, const uintptr_t* values, uint32_t count) {
    const uintptr_t* msg = values;
    ASSERT(mc);
    ASSERT(msg);
    ASSERT(count);
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    const MsgSendDef* sendMsg = MsgChannelGetSendMsg(mc->m_channel, uint32_t(values[0]));
    MsgPackValues(mc, sendMsg, values, count);
    JoinQueue(mc);
}

void MsgConnSendData(CMsgConn* mc, uint32_t bytes, const void* data) {
    ASSERT(mc);
    ASSERT(data);
    ASSERT(bytes >= sizeof(dword));
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    const MsgSendDef* sendMsg =
        MsgChannelGetSendMsg(mc->m_channel, Load32(static_cast<const uint8_t*>(data)));
    MsgPackRecord(mc, sendMsg, bytes, data);
    JoinQueue(mc);
}

void MsgConnSendRaw(CMsgConn* mc, const void* data, uint32_t bytes) {
    ASSERT(mc);
    ASSERT(mc->mode == MSGCONN_MODE_ENCRYPTED);
    MsgConnAppend(mc, data, bytes);
    JoinQueue(mc);
}

// The buffer is never left full, so each round has room for at least one byte. With 1400 of 1460
// bytes buffered, adding 100 copies 60, writes the piece and leaves 40 buffered.
void MsgConnAppend(CMsgConn* mc, const void* data, uint32_t bytes) {
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (bytes) {
        uint32_t take = MSG_SEND_BUFFER_BYTES - mc->m_sendBytes;
        if (take > bytes)
            take = bytes;
        std::memcpy(mc->m_sendBuffer + mc->m_sendBytes, src, take);
        mc->m_sendBytes += take;
        src += take;
        bytes -= take;
        if (mc->m_sendBytes == MSG_SEND_BUFFER_BYTES)
            MsgConnWrite(mc);
    }
}

void MsgConnWrite(CMsgConn* mc) {
    const uint32_t bytes = mc->m_sendBytes;
    ASSERT(bytes);
    // Enciphered in place: the buffer is emptied by the write anyway.
    MsgCipherProcess(&mc->m_sendCipher, mc->m_sendBuffer, mc->m_sendBuffer, bytes);
    Emit(mc, mc->m_sendBuffer, bytes);
    mc->m_sendBytes = 0;
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SEND, bytes + MSG_PERF_HEADER_BYTES);
}

// The connection stays in its queue; the next queue flush finds nothing buffered and just unlinks
// it.
void MsgConnFlush(CMsgConn* mc) {
    ASSERT(mc);
    if (mc->m_sendBytes)
        MsgConnWrite(mc);
}

void MsgConnSetNagle(CMsgConn* mc, bool enable) {
    ASSERT(mc);
    if (mc->m_socket)
        IoSocketSetNagle(mc->m_socket, enable);
}

// Bytes buffered under the old queue are kept, but the new queue does not list the connection
// until its next send.
void MsgConnSetQueue(CMsgConn* mc, MsgQueue* queue) {
    ASSERT(mc);
    if (mc->m_queue != queue && mc->m_queueLink.IsLinked())
        mc->m_queueLink.Unlink();
    mc->m_queue = queue;
}

MsgQueue* MsgQueueCreate(uint32_t flushMs) {
    MsgQueue* msgQ = NEW(MsgQueue);
    msgQ->flushMs = flushMs;
    // Makes the first flush due at once: with flushMs 10 at time 1000, lastFlush is 989 and the
    // delay comes out as -1 ms.
    msgQ->lastFlush = TimeGetMs() - flushMs - 1;
    return msgQ;
}

void MsgQueueDestroy(MsgQueue* msgQ) {
    ASSERT(msgQ);
    while (CMsgConn* mc = msgQ->list.Head()) {
        msgQ->list.Unlink(mc);
        mc->m_queue = nullptr;
    }
    DEL(msgQ);
}

void MsgQueueFlush(MsgQueue* msgQ) {
    ASSERT(msgQ);
    // lastFlush is left alone on an empty queue, so after a long idle spell the first message is
    // already due.
    if (msgQ->list.Empty())
        return;
    msgQ->lastFlush = TimeGetMs();
    while (CMsgConn* mc = msgQ->list.Head()) {
        // May be zero, since a message that exactly filled the buffer was written by
        // MsgConnAppend.
        if (mc->m_sendBytes)
            MsgConnWrite(mc);
        msgQ->list.Unlink(mc);
    }
}

// Also applies to a wait in progress, because the delay is worked out afresh from lastFlush.
void MsgQueueSetFlushMs(MsgQueue* msgQ, uint32_t ms) {
    ASSERT(msgQ);
    msgQ->flushMs = ms;
}

// In seconds: infinity when nothing is queued, zero or negative when the flush is due.
float MsgQueueGetFlushDelay(const MsgQueue* msgQ) {
    ASSERT(msgQ);
    if (msgQ->list.Empty())
        return std::numeric_limits<float>::infinity();
    // Unsigned wrap followed by the signed cast survives the clock's overflow: lastFlush
    // 0xFFFFFFFA, flushMs 10 and time 2 give 2 ms left.
    const int32_t ms = int32_t(msgQ->flushMs + msgQ->lastFlush - TimeGetMs());
    return float(ms) * 0.001f;
}
