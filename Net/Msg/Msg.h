// The message layer: messages described by tables of field words, the channels that hold a
// protocol's tables, and the message connection that runs the key exchange, enciphers both
// directions, packs outgoing messages into 1460-byte pieces and unpacks incoming bytes into
// records for the receive handlers. Also the traffic counters and the per-player connection table.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/Nt/Io.h"

#include <cstdint>

// ---- Field words and definitions ----

// A field word: type in bits 0-3, log2 of the element size in bits 4-7 (types 7 and 11 only),
// a byte, character or element count in bits 8-31.
using MsgField = uint32_t;

constexpr uint32_t MSG_FIELD_DWORD = 0;
constexpr uint32_t MSG_FIELD_VEC1 = 1;
constexpr uint32_t MSG_FIELD_VEC2 = 2;
constexpr uint32_t MSG_FIELD_VEC3 = 3;
constexpr uint32_t MSG_FIELD_INT = 4;      // count: 1..4 bytes on the wire
constexpr uint32_t MSG_FIELD_BLOB = 5;     // count: bytes
constexpr uint32_t MSG_FIELD_VARBLOB = 6;  // directly after a MSG_FIELD_VARCOUNT
constexpr uint32_t MSG_FIELD_STRING = 7;   // count: even maximum characters m, index 1
constexpr uint32_t MSG_FIELD_INT_ALT = 8;
constexpr uint32_t MSG_FIELD_BLOB_ALT = 9;
constexpr uint32_t MSG_FIELD_VARBLOB_ALT = 10;
constexpr uint32_t MSG_FIELD_VARCOUNT = 11;  // count: maximum elements; index: log2 element bytes
constexpr uint32_t MSG_FIELD_STRUCT = 12;    // count: maximum items (1..128); the rest is the item
constexpr uint32_t MSG_FIELD_TYPES = 13;

constexpr uint32_t MSG_FIELD_TYPE_GET(MsgField field) {
    return field & 0xF;
}
constexpr uint32_t MSG_FIELD_INDEX_GET(MsgField field) {
    return (field >> 4) & 0xF;
}
constexpr uint32_t MSG_FIELD_COUNT_GET(MsgField field) {
    return field >> 8;
}
constexpr MsgField MSG_FIELD_MAKE(uint32_t type, uint32_t index, uint32_t count) {
    return type | index << 4 | count << 8;
}

// Field words by what they carry, so that protocol tables read as their messages.
constexpr MsgField MSG_DWORD = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 4);
constexpr MsgField MSG_WORD = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 2);
constexpr MsgField MSG_BYTE = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 1);
constexpr MsgField MSG_VARBLOB = MSG_FIELD_MAKE(MSG_FIELD_VARBLOB, 0, 0);  // after a MsgVarCount
constexpr MsgField MsgBytes(uint32_t bytes) {
    return MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, bytes);
}
constexpr MsgField MsgBytesAlt(uint32_t bytes) {
    return MSG_FIELD_MAKE(MSG_FIELD_BLOB_ALT, 0, bytes);
}
// A wide string of at most chars characters.
constexpr MsgField MsgWstr(uint32_t chars) {
    return MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, chars);
}
// A count of at most items elements of 2^log2Bytes bytes; MSG_VARBLOB follows with the elements.
constexpr MsgField MsgVarCount(uint32_t items, uint32_t log2Bytes = 0) {
    return MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, log2Bytes, items);
}
// An array of at most items items, each made of the fields after it.
constexpr MsgField MsgStruct(uint32_t items) {
    return MSG_FIELD_MAKE(MSG_FIELD_STRUCT, 0, items);
}

// Bound of one definition's unpacked record.
constexpr uint32_t MSG_MAX_BUFFER_SIZE = 8192;
constexpr uint32_t MSG_FIELD_MAX_STRUCT_COUNT = 128;
// Largest field of a definition: sent fields of null-owner channels and received fields of
// owned channels (protocol bit 7 clear) are held to the small limit, all others to the large one.
constexpr uint32_t MSG_FIELD_LIMIT_SMALL = 512;
constexpr uint32_t MSG_FIELD_LIMIT_LARGE = 4096;

// Called with the unpacked record (the 32-bit id, then the field slots) and the parameter that
// the connection's owner passed with the received bytes; false fails the connection.
using MsgDispatchProc = bool (*)(const void* record, void* param);

// Table rows; a row's place in its channel is its message id (word 0 of cmds).
struct MsgSendDef {
    const MsgField* cmds;
    uint32_t count;  // words in cmds, at least 1
};
struct MsgRecvDef {
    const MsgField* cmds;
    uint32_t count;
    MsgDispatchProc dispatch;
};

// Checks a definition (violations are assertion failures) and returns the bound of its unpacked
// record, a structure counted once more than its maximum item count.
uint32_t MsgDefValidate(const MsgField* cmds, uint32_t count, uint32_t fieldLimit);
// The exact size of the record form of a definition, which MsgConnSendData takes.
uint32_t MsgDefRecordBytes(const MsgField* cmds, uint32_t count);

// Builds a record field by field, little-endian, in a zero-filled buffer of CAPACITY bytes: the
// record form of a message (the 32-bit id, then the slots) and records of the same shape. Self is
// the deriving builder, which the operations return for chaining.
template <uint32_t CAPACITY, typename Self>
class TMsgRecordWriter {
public:
    Self& Dword(uint32_t value) {
        uint8_t* slot = Reserve(4);
        for (uint32_t i = 0; i < 4; ++i)
            slot[i] = uint8_t(value >> (8 * i));
        return static_cast<Self&>(*this);
    }
    // A wide field of chars characters: the text cut to chars - 1, then zeros.
    Self& Wide(const char16_t* text, uint32_t chars) {
        uint8_t* slot = Reserve(2 * chars);
        for (uint32_t i = 0; text && i + 1 < chars && text[i]; ++i) {
            slot[2 * i] = uint8_t(text[i]);
            slot[2 * i + 1] = uint8_t(text[i] >> 8);
        }
        return static_cast<Self&>(*this);
    }
    Self& Bytes(const void* data, uint32_t bytes) {
        const auto* src = static_cast<const uint8_t*>(data);
        uint8_t* slot = Reserve(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            slot[i] = src[i];
        return static_cast<Self&>(*this);
    }
    Self& Skip(uint32_t bytes) {
        Reserve(bytes);
        return static_cast<Self&>(*this);
    }
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_bytes; }

protected:
    uint8_t* Reserve(uint32_t bytes) {
        ASSERT(bytes <= CAPACITY - m_bytes);
        uint8_t* slot = m_data + m_bytes;
        m_bytes += bytes;
        return slot;
    }

    alignas(8) uint8_t m_data[CAPACITY] = {};
    uint32_t m_bytes = 0;
};

// ---- Channels ----

class CMsgChannel;

// Adds the rows to the channel of (protocol, owner), creating it. No connection may hold the
// channel; ids may not repeat.
void MsgChannelRegister(uint32_t protocol, const void* owner, const MsgSendDef* sendRows, uint32_t sendCount,
                        const MsgRecvDef* recvRows, uint32_t recvCount);
// Drops the registry's reference; connections holding the channel keep it alive.
void MsgChannelUnregister(uint32_t protocol, const void* owner);
// Null (and 0 bytes) when no channel is registered for the pair.
CMsgChannel* MsgChannelAcquire(uint32_t protocol, const void* owner, uint32_t* maxRecordBytes);
void MsgChannelRelease(CMsgChannel* channel);
// The id must be registered.
const MsgSendDef* MsgChannelGetSendMsg(CMsgChannel* channel, uint32_t messageId);
// Null for ids beyond the table or not registered.
const MsgRecvDef* MsgChannelGetRecvMsg(CMsgChannel* channel, uint32_t messageId);

// ---- Connections ----

class CMsgConn;
struct MsgQueue;

constexpr uint32_t MSGCONN_MODE_KEY_EXCHANGE = 1;
constexpr uint32_t MSGCONN_MODE_ENCRYPTED = 2;

// Output leaves in pieces of this size until the rest is flushed.
constexpr uint32_t MSG_SEND_BUFFER_BYTES = 1460;
constexpr uint32_t MSG_KEY_PARAMS_BYTES = 136;
constexpr uint32_t MSG_KEY_PARAMS_VERSION = 1;
constexpr uint32_t MSG_KEY_SEED_BYTES = 20;
constexpr uint32_t MSG_SESSION_KEY_BYTES = 20;
constexpr uint32_t MSG_HANDSHAKE_MAX_BYTES = 255;

// Handshake message types (byte 0; byte 1 is the total length).
constexpr uint8_t MSG_HANDSHAKE_PUBLIC = 0;     // client: its public value
constexpr uint8_t MSG_HANDSHAKE_KEY_REPLY = 1;  // server: 20 bytes of key mask
constexpr uint8_t MSG_HANDSHAKE_REFUSAL = 2;    // server: a 32-bit refusal code
constexpr uint32_t MSG_KEY_REPLY_BYTES = 22;
constexpr uint32_t MSG_REFUSAL_MIN_BYTES = 6;

// Called with code 0 when the key reply has keyed the connection (false fails the receive), or
// with the server's refusal code (the result is ignored).
using MsgConnCallback = bool (*)(void* param, uint32_t code);

// Null when no channel is registered for (protocol, no owner) or params is not the 136-byte
// block of version 1. seedBytes 0 draws the 20 seed bytes from the random pool. With a socket,
// the public value is written to it at once.
CMsgConn* MsgConnCreate(HIoSocket socket, uint32_t protocol, MsgConnCallback callback, uint32_t paramBytes,
                        const void* params, uint32_t seedBytes, const void* seed);
// Buffered output is dropped. A non-zero playerId clears the connection's per-player slot.
void MsgConnDestroy(CMsgConn* mc, bool deleteSocket, uint32_t playerId);
// True when every byte was taken (possibly mid-message); false when the connection failed, after
// which every receive fails. param goes to the callback and to every handler.
bool MsgConnReceive(CMsgConn* mc, const void* data, uint32_t bytes, void* param);
// One message from the values form: values[0] is the id, then one entry per value, with pointers
// for byte arrays and strings. Messages sent before the key reply are dropped.
void MsgConnSend(CMsgConn* mc, const uintptr_t* values, uint32_t count);
// One message from the record form (the 32-bit id, then the slots); bytes is the exact size.
void MsgConnSendData(CMsgConn* mc, uint32_t bytes, const void* data);
void MsgConnFlush(CMsgConn* mc);
void MsgConnSetNagle(CMsgConn* mc, bool enable);
void MsgConnSetQueue(CMsgConn* mc, MsgQueue* queue);
uint32_t MsgConnGetMode(const CMsgConn* mc);

// The built-in key-exchange parameter block; *bytes = 136.
const uint8_t* MsgGetKeyExchangeParams(uint32_t* bytes);

// A queue of connections with buffered output, flushed together at most every flushMs.
MsgQueue* MsgQueueCreate(uint32_t flushMs);
void MsgQueueDestroy(MsgQueue* msgQ);
void MsgQueueFlush(MsgQueue* msgQ);
void MsgQueueSetFlushMs(MsgQueue* msgQ, uint32_t ms);
// Seconds until the next flush is due (negative: overdue); infinity with nothing queued.
float MsgQueueGetFlushDelay(const MsgQueue* msgQ);

// ---- Traffic counters and the per-player table ----

constexpr uint32_t MSG_PERF_RECV = 0;
constexpr uint32_t MSG_PERF_SEND = 1;
// Per packet of traffic, for the IP and TCP headers.
constexpr uint32_t MSG_PERF_HEADER_BYTES = 52;

void MsgPerfAdd(uint32_t counter, uint32_t bytes);
// Bytes per second over the last four seconds or so.
uint32_t MsgPerfGetRate(uint32_t counter);

void MsgPropRemoveConn(CMsgConn* msgConn, uint32_t playerId);
