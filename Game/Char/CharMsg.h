// The character messages the client sends to the game server: the send table (86 rows, ids 14
// to 98 without 45, then 192 and 193) and one sender per message that builds the record and
// sends it on the game connection. The senders decide nothing: the character commands check
// when a request may leave. Each takes its fields in table order as 32-bit values; a field
// narrower than 32 bits sends the low bytes, a string is cut to its capacity less one, and the
// lists that the table bounds are cut to their bound.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

constexpr uint32_t CHAR_MSG_SEND_ROWS = 86;
// The receive table: ids 48 to 253 without 79, 85 and 127.
constexpr uint32_t CHAR_MSG_RECV_ROWS = 203;
constexpr uint32_t MONSTER_COMPOSITE_MAX_DWORDS = 8;
constexpr uint32_t CHAR_MSG_FACING = 64;
constexpr uint32_t CHAR_MSG_EMPTY = 40;  // built by its caller: an empty record

constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr uint32_t CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;
constexpr uint32_t CHAR_MSG_ATTRIB_LIST = 16;
constexpr uint32_t CHAR_MSG_GUILD_ITEMS = 4;
constexpr uint32_t CHAR_MSG_PREFS_BYTES = 256;
constexpr uint32_t CHAR_MSG_GUILD_NAME_CHARS = 32;
constexpr uint32_t CHAR_MSG_GUILD_TAG_CHARS = 6;
constexpr uint32_t CHAR_MSG_ACCOUNT_TEXT_CHARS = 122;
constexpr uint32_t CHAR_MSG_VOTE_NAME_CHARS = 32;
constexpr uint32_t CHAR_MSG_CAPE_VALUES = 7;
constexpr uint32_t CHAR_SKILL_HOTKEYS = 8;

// Transaction kinds: the vendor page a transaction or vendor message concerns.
constexpr uint32_t CHAR_TRANSACTION_BUY = 1;
constexpr uint32_t CHAR_TRANSACTION_COLLECT = 2;
constexpr uint32_t CHAR_TRANSACTION_CRAFT = 3;
constexpr uint32_t CHAR_TRANSACTION_CUSTOMIZE = 4;
constexpr uint32_t CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5;
constexpr uint32_t CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6;
constexpr uint32_t CHAR_TRANSACTION_GUILD_REGISTER = 8;
constexpr uint32_t CHAR_TRANSACTION_GUILD_TABARD = 9;
constexpr uint32_t CHAR_TRANSACTION_LEARN_SKILL = 10;
constexpr uint32_t CHAR_TRANSACTION_SELL = 11;
constexpr uint32_t CHAR_TRANSACTION_TRADE_BUY = 12;
constexpr uint32_t CHAR_TRANSACTION_TRADE_SELL = 13;
constexpr uint32_t CHAR_TRANSACTION_HERO_UNLOCK = 14;
constexpr uint32_t CHAR_TRANSACTION_UNLOCK_ITEM = 15;
constexpr uint32_t CHAR_TRANSACTION_UNLOCK_SKILL = 16;

// The receive table, in id order: each row unpacks its message and calls one receiving operation
// of the character client; a row whose operation does not exist yet accepts and ignores.
const MsgRecvDef* CharMsgRecvRows(uint32_t* count);
// The send table, in id order.
const MsgSendDef* CharMsgSendRows(uint32_t* count);
// The connection the character messages leave on; null: the game connection.
void CharMsgSetConn(CMsgConn* conn);

// A point of a knot list (message 43).
struct CharMsgKnot {
    int32_t x;
    int32_t y;
};

void CharMsgSend14(AgentId agent, uint32_t modifier, uint32_t attrib);
void CharMsgSend15(AgentId agent, uint32_t modifier, uint32_t attrib);
// The first 16 of each list.
void CharMsgSend16(AgentId agent, uint32_t attribCount, const uint32_t* attribs, uint32_t levelCount,
                   const uint32_t* levels);
void CharMsgSend17(uint32_t challenge);
void CharMsgSend18(uint32_t challenge);
void CharMsgSend19();
void CharMsgSend20(uint32_t challenge, uint32_t noMarker);
void CharMsgSend21(AgentId agent, uint32_t mode);
void CharMsgSend22(AgentId agent, AgentId target);
void CharMsgSend23(AgentId agent);
void CharMsgSend25(AgentId agent, uint32_t hotKey);
void CharMsgSend26(AgentId agent, const AgentPosition& point);
void CharMsgSend27(const AgentPosition& point);
void CharMsgSend28(AgentId agent, uint32_t skill, uint32_t copy, AgentId target);
void CharMsgSend29(AgentId agent, uint32_t skill, uint32_t copy);
void CharMsgSend30(uint32_t hero);
void CharMsgSend31(uint32_t hero);
void CharMsgSend32(uint32_t value);
void CharMsgSend33(AgentId agent, uint32_t value);
void CharMsgSend34(AgentId agent, uint32_t value);
void CharMsgSend35(uint32_t action, AgentId agent);
void CharMsgSend36(AgentId agent, uint32_t value);
void CharMsgSend37(AgentId agent, uint32_t a, uint32_t b);
void CharMsgSend38(AgentId agent, uint32_t flag);
void CharMsgSend39(uint32_t skill, uint32_t copy, uint32_t target, uint32_t extra);
void CharMsgSend40();
void CharMsgSend41(uint32_t value);
// At most 16 knots (more is the caller's error); knot i is (y << 16) | (x & 0xFFFF).
void CharMsgSend43(uint32_t value, uint32_t knotCount, const CharMsgKnot* knots);
void CharMsgSend44(uint32_t value, uint32_t b);
void CharMsgSend46();
void CharMsgSend47(uint32_t value);
void CharMsgSend48(uint32_t value);
void CharMsgSend49(AgentId agent, uint32_t value);
void CharMsgSend50(uint32_t slot);
void CharMsgSend51(AgentId agent);
// At most 4 items.
void CharMsgSend52(uint32_t value, uint32_t b, uint32_t itemCount, const uint32_t* items);
void CharMsgSend53(uint32_t value, uint32_t b, uint32_t c);
void CharMsgSend54(uint32_t value, const char16_t* name, const char16_t* tag);
// The seven values of a cape design in order.
void CharMsgSend56(uint32_t value, const uint32_t* design);
void CharMsgSend57(AgentId agent, uint32_t flag);
void CharMsgSend59(uint32_t choice);
void CharMsgSend60(uint32_t value);
void CharMsgSend61(const AgentPosition& point, const float direction[2], uint32_t mode);
void CharMsgSend62(const AgentPosition& point);
void CharMsgSend63(AgentId agent, uint32_t flag);
// Both values are float bits (CharMsgFacing).
void CharMsgSend64(uint32_t a, uint32_t b);
void CharMsgSend65(AgentId agent, uint32_t value);
void CharMsgSend66(AgentId agent);
void CharMsgSend67(uint32_t value);
void CharMsgSend68(uint32_t value);
// At most 256 bytes.
void CharMsgSend69(uint32_t bytes, const void* data);
void CharMsgSend70(uint32_t skill, uint32_t copy, AgentId target, uint32_t extra);
void CharMsgSend71(const AgentPosition& point);
void CharMsgSend72(const AgentPosition& point);
void CharMsgSend73(AgentId agent);
void CharMsgSend75(uint32_t kind);
// The flag goes out as 1 when non-zero; at most 16 items a side.
void CharMsgSend76(uint32_t kind, uint32_t flag, uint32_t giveValue, uint32_t giveCount,
                   const uint32_t* giveItems, uint32_t recvValue, uint32_t recvCount,
                   const uint32_t* recvItems);
void CharMsgSend78(uint32_t value, const char16_t* text);
void CharMsgSend79(uint32_t a, uint32_t b, uint32_t c);
void CharMsgSend80(AgentId agent, uint32_t a, uint32_t b, uint32_t c);
void CharMsgSend81(AgentId agent, uint32_t flag);
void CharMsgSend82(AgentId agent, uint32_t value);
void CharMsgSend83(uint32_t value);
void CharMsgSend85(uint32_t value);
void CharMsgSend86(uint32_t hero, uint32_t value);
void CharMsgSend87(uint32_t a, uint32_t b);
void CharMsgSend88(uint32_t title);
void CharMsgSend89();
void CharMsgSend90();
void CharMsgSend91(uint32_t value);
void CharMsgSend92(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
// The first 8 skills.
void CharMsgSend93(AgentId agent, uint32_t count, const uint32_t* skills);
void CharMsgSend94(AgentId agent, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void CharMsgSend95(AgentId agent, uint32_t a, uint32_t b, uint32_t c);
void CharMsgSend96(uint32_t a, uint32_t b);
void CharMsgSend192(const char16_t* name, uint32_t vote);
void CharMsgSend193(AgentId agent, AgentId target);

// A transaction: message 77 when either quantity list is given (a missing one goes out as 1 per
// item), else 74. At most 16 items a side.
void CharMsgSendTransact(uint32_t kind, uint32_t giveValue, uint32_t giveCount, const uint32_t* giveItems,
                         const uint32_t* giveQuantities, uint32_t recvValue, uint32_t recvCount,
                         const uint32_t* recvItems, const uint32_t* recvQuantities);

// The facing report {angle, speed factor}, both as float bits (message 64).
void CharMsgFacing(float angle, float factor);
