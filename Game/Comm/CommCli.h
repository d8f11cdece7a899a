// The communication client: the one road by which lines reach the chat (CommCliAddMessage
// broadcasts UI_MSG_COMM_MESSAGE) and by which the player's typed lines and slash commands reach
// the game server (message 100). The last 16 sent lines stay in a ring so that the game server can
// ask for one of them to be forwarded to the login server (message 262).
//
// The ring lives for the whole process; it has no context in a property-context slot.
#pragma once

#include "Engine/Text/Text.h"

#include <cstdint>

class CMsgConn;
struct MsgSendDef;
struct MsgRecvDef;

// Chat channels of a line (CommType).
constexpr uint32_t COMM_TYPES = 15;
constexpr uint32_t COMM_TYPE_NOTICE = 10;  // notices composed from game client notifications
constexpr uint32_t COMM_TYPE_NOTICE_13 = 13;
constexpr uint32_t COMM_TYPE_WHISPER = 14;  // received whispers
constexpr uint32_t COMM_TYPE_UNLOGGED = 7;

constexpr uint32_t COMM_HISTORY_LINES = 16;
// A sent line's field: 137 characters and the terminator.
constexpr uint32_t COMM_SEND_CHARS = 138;
constexpr uint32_t COMM_MSG_SEND_COMMAND = 100;
constexpr uint32_t COMM_MSG_RESEND_COMMAND = 262;
constexpr uint32_t COMM_SEND_RECORD_BYTES = 8 + 2 * COMM_SEND_CHARS;
static_assert(COMM_SEND_RECORD_BYTES == 284);

// Payload of UI_MSG_COMM_MESSAGE; the text is valid only during the broadcast.
struct CommUiMessage {
    uint32_t commType;
    CodedString codedText;
};

// Player references (parameter kinds 13 to 15) become player names, then the line is broadcast.
// The text must validate: callers pass only texts built by the text system.
void CommCliAddMessage(uint32_t commType, CodedString codedText);
// Keeps a copy in the ring and sends message 100 {value, the text cut to 137 characters}; nothing
// is sent without a game connection.
void CommCliSendCommand(const char16_t* text, uint32_t value);
// Empties the ring; the next send goes to the slot after the last one used.
void CommCliClearHistory();
// Empties the ring and starts it again at slot 0 (leaving the game, closing the game link).
void CommCliResetHistory();
// Forwards the line of a ring slot to the login server (message 17); an empty slot, an index past
// the ring or a login link that reports an error leave it alone.
void CommCliResendCommand(uint32_t index);
// The text id of a communication result code (1272 for codes without their own text).
TextId CommCliGetErrorTextId(uint32_t code);

// The ring as it stands: a slot's line (null when empty) and the next slot to fill.
const char16_t* CommCliGetHistoryLine(uint32_t index);
uint32_t CommCliGetHistoryIndex();

// Lines go out on this connection instead of the game connection (null: the game connection).
void CommCliSetConn(CMsgConn* conn);

// ---- Protocol rows (registered with the game link at start-up) ----
const MsgSendDef* CommCliSendRows(uint32_t* count);
const MsgRecvDef* CommCliRecvRows(uint32_t* count);
