// The message connection object, shared by the files that make it up (creation and the
// handshake, packing, unpacking, the queue).
#pragma once

#include "Net/Msg/MsgInt.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "wire forms are copied as little-endian memory");

// Deciphered incoming bytes pass through a scratch buffer of this size, block by block.
constexpr uint32_t MSG_RECV_BLOCK_BYTES = 1460;

class CMsgConn {
public:
    HIoSocket m_socket;
    uint32_t m_protocol;
    CMsgChannel* m_channel;
    TLink<CMsgConn> m_queueLink;
    MsgQueue* m_queue;

    // Unpacking state, kept between chunks so that a message may end in any later chunk.
    const MsgRecvDef* m_recvRow;
    const MsgField* m_recvField;
    const MsgField* m_structStart;
    uint32_t recvStructCount;    // items still to read after the current one
    uint32_t recvFieldOffset;    // bytes read of the current field, or words left of a vector
    uint32_t recvFieldBytes;     // bytes to read of the current variable array or string
    uint32_t recvFieldMaxBytes;  // slot size of the current variable array or string
    bool m_recvEnabled;
    uint8_t* m_recordCursor;
    uint32_t m_sendBytes;

    // The byte reader over the current deciphered block; a value cut by the block's end waits
    // in the accumulator.
    const uint8_t* m_readCursor;
    const uint8_t* m_readEnd;
    uint32_t m_readAcc;
    uint32_t m_readBits;

    uint32_t m_msgId;
    uint32_t mode;
    MsgConnCallback m_callback;
    MsgWriteProc m_write;
    void* m_writeParam;

    uint8_t m_key[MSG_KEY_SEED_BYTES];  // the seed, then the first bytes of the shared secret
    MsgCipher m_recvCipher;
    MsgCipher m_sendCipher;
    uint8_t m_sendBuffer[MSG_SEND_BUFFER_BYTES];
    uint32_t m_handshakeBytes;  // of a handshake message cut by a chunk's end
    uint8_t m_handshake[MSG_HANDSHAKE_MAX_BYTES];
    uint8_t m_recvBlock[MSG_RECV_BLOCK_BYTES];

    // The receive record follows the object in the same block.
    uint8_t* Record() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(CMsgConn) % alignof(uint64_t) == 0);

struct MsgQueue {
    TList<CMsgConn> list{&CMsgConn::m_queueLink};
    uint32_t lastFlush;
    uint32_t flushMs;
};

// Appends bytes to the send buffer, writing each full 1460-byte piece.
void MsgConnAppend(CMsgConn* mc, const void* data, uint32_t bytes);
// Enciphers and writes the buffered bytes (there must be some).
void MsgConnWrite(CMsgConn* mc);
// Packs one message (its id first) into the send buffer.
void MsgPackValues(CMsgConn* mc, const MsgSendDef* sendMsg, const uintptr_t* values, uint32_t count);
void MsgPackRecord(CMsgConn* mc, const MsgSendDef* sendMsg, uint32_t bytes, const void* data);
// Unpacks the reader's bytes, dispatching every message completed; false fails the connection.
bool MsgDispatchStream(CMsgConn* mc, void* param);
