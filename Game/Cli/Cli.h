// What every game-state client stands on: its property-context slot, the one way to send a
// message to the game server, the shared receive row that does nothing, and the reading of
// received records under one rule for hostile servers.
//
// A client keeps its mirrored state in a context in its slot (made by its creator with each
// property context, destroyed with it, creators in slot order and destroyers in reverse), or in
// module globals. Its game-protocol rows go to GcGameAddMsgTable (Game/Net/Cli/Gc.h) from a
// start-up initialiser, so they are in force whenever a game link can connect.
//
// Records: a message travels between the clients and the message layer in its unpacked form: the
// 32-bit id, then every field in definition order: a scalar (8, 16 or 32 bits on the wire) as one
// 32-bit word, a wide string inline at its full capacity with a terminator, an element count as
// one word followed by the elements at their own width, a repeated group as its repeat count
// followed by the repetitions. A message without fields is the 4-byte id.
//
// Received messages: the server's ids, indices, counts, enumerated values and floats are checked
// before anything uses them. A message that fails logs one error line with its id and is
// answered as handled with nothing changed (CliMsgBad); only the message layer's own failures
// end the link. Coded strings pass TextValidateCoded before anything keeps or decodes them.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// Property-context slots of the clients that keep a context.
constexpr unsigned PROP_SLOT_ACCOUNT = 10;
constexpr unsigned PROP_SLOT_CHAR = 11;
constexpr unsigned PROP_SLOT_CINEMATIC = 12;
constexpr unsigned PROP_SLOT_GADGET = 14;
constexpr unsigned PROP_SLOT_GUILD = 15;
constexpr unsigned PROP_SLOT_ITEM = 16;
constexpr unsigned PROP_SLOT_MISSION = 17;
constexpr unsigned PROP_SLOT_PARTY = 19;
constexpr unsigned PROP_SLOT_TRADE = 22;

// ---- Sending ----

// Sends one message in its unpacked form (bytes: the exact size of the definition's record) on
// the game connection. Nothing leaves while the link is not keyed (the message layer drops it)
// or when there is no game connection at all; a send has no reply path either way.
void CliSendMsg(uint32_t bytes, const void* record);
// The same on a given connection (null: dropped).
void CliSendMsgOn(CMsgConn* conn, uint32_t bytes, const void* record);

// Builds the unpacked form of one outgoing message.
class CCliRecord : public TMsgRecordWriter<MSG_MAX_BUFFER_SIZE, CCliRecord> {
public:
    explicit CCliRecord(uint32_t messageId) { Dword(messageId); }
    void Send() const { CliSendMsg(m_bytes, m_data); }
    void SendOn(CMsgConn* conn) const { CliSendMsgOn(conn, m_bytes, m_data); }
};

// ---- Receiving ----

// The receive row of a message that needs no work.
bool CliMsgIgnore(const void* record, void* param);

// The message id of a received record.
uint32_t CliMsgId(const void* record);
// The 32-bit word at a byte offset of a received record.
uint32_t CliMsgDword(const void* record, uint32_t offset);
// Copies the wide string field at a byte offset (capacity characters in the record) into dst of
// dstChars characters, cut and terminated; returns the characters copied.
uint32_t CliMsgWide(const void* record, uint32_t offset, uint32_t capacity, char16_t* dst, uint32_t dstChars);
// CliMsgWide for a name (a player, party, guild, tag, gadget ...): control characters are dropped
// on arrival, so that a stored name can always be shown and passed as a literal text parameter.
uint32_t CliMsgName(const void* record, uint32_t offset, uint32_t capacity, char16_t* dst, uint32_t dstChars);
// The answer to a message that fails its checks: one error line with its id and the reason, and
// true, so that the link goes on; the handler changes nothing.
bool CliMsgBad(const void* record, const char* reason);
// A received float that is not finite (NaN or infinite) fails.
bool CliMsgFloatOk(float value);
// A received point: both coordinates finite, or exactly (+inf, +inf) where a message gives that
// the meaning "no point".
bool CliMsgPointOk(float x, float y, bool noPointAllowed);
