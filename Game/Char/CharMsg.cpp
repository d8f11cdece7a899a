// The character send table and its senders.
#include "Game/Char/CharMsg.h"
#include "Base/Os/Assert.h"
#include "Game/Char/CharMsgFields.h"
#include "Game/Cli/Cli.h"
#include "Game/Net/Cli/Gc.h"

#include <algorithm>
#include <bit>

namespace CharMsgDetail {

// Describes the outgoing character messages as arrays of field words and turns each sender's
// arguments into a record that fits its array. An array opens with the message id and has one word
// per field, or two for a list; kSendRows pairs the arrays with their lengths, and s_table
// registers them together with the receive rows during static initialisation. A sender fills a
// CRecord in row order, directly or through SendWords. CRecord::Send then finds the row by the id
// in the record's first word, asserts that the size fits, and sends on s_conn if set, else on the
// game connection.
constexpr MsgField k14[] = {14, ID, D, D};
constexpr MsgField k15[] = {15, ID, D, D};
// A list is two field words, the bounded count and the blob. In the record that is a 32-bit count
// and room for all 16 values, so this record measures 4 + 4 + 2 * (4 + 64) = 144 bytes however
// many values are in use.
constexpr MsgField k16[] = {16, ID, Words(CHAR_MSG_ATTRIB_LIST), L, Words(CHAR_MSG_ATTRIB_LIST), L};
constexpr MsgField k17[] = {17, D};
constexpr MsgField k18[] = {18, D};
constexpr MsgField k19[] = {19};
constexpr MsgField k20[] = {20, D, B};
constexpr MsgField k21[] = {21, ID, D};
constexpr MsgField k22[] = {22, ID, ID};
constexpr MsgField k23[] = {23, ID};
constexpr MsgField k24[] = {24, D};
constexpr MsgField k25[] = {25, ID, D};
// A point takes two fields, V2 for x and y and D for the plane, which CRecord::Point writes as
// three words. The record is id, agent, x, y, plane: 20 bytes.
constexpr MsgField k26[] = {26, ID, V2, D};
constexpr MsgField k27[] = {27, V2, D};
constexpr MsgField k28[] = {28, ID, D, D, ID};
constexpr MsgField k29[] = {29, ID, D, D};
constexpr MsgField k30[] = {30, W};
constexpr MsgField k31[] = {31, W};
constexpr MsgField k32[] = {32, B};
constexpr MsgField k33[] = {33, ID, D};
constexpr MsgField k34[] = {34, ID, D};
constexpr MsgField k35[] = {35, B, ID};
constexpr MsgField k36[] = {36, ID, D};
constexpr MsgField k37[] = {37, ID, D, D};
constexpr MsgField k38[] = {38, ID, B};
constexpr MsgField k39[] = {39, ID, D, D, B};
constexpr MsgField k40[] = {40};
constexpr MsgField k41[] = {41, D};
constexpr MsgField k42[] = {42, D};
constexpr MsgField k43[] = {43, D, Words(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT), L};
constexpr MsgField k44[] = {44, D, B};
constexpr MsgField k46[] = {46};
constexpr MsgField k47[] = {47, D};
constexpr MsgField k48[] = {48, D};
constexpr MsgField k49[] = {49, ID, D};
constexpr MsgField k50[] = {50, B};
constexpr MsgField k51[] = {51, ID};
constexpr MsgField k52[] = {52, D, B, Words(CHAR_MSG_GUILD_ITEMS), L};
constexpr MsgField k53[] = {53, D, B, D};
constexpr MsgField k54[] = {54, D, MsgWstr(CHAR_MSG_GUILD_NAME_CHARS), MsgWstr(CHAR_MSG_GUILD_TAG_CHARS)};
constexpr MsgField k55[] = {55, D, Words(4), L};
// Seven narrow fields follow the value. Their number must stay equal to CHAR_MSG_CAPE_VALUES,
// which bounds the loop in CharMsgSend56.
constexpr MsgField k56[] = {56, D, B, B, B, B, B, W, B};
constexpr MsgField k57[] = {57, ID, B};
constexpr MsgField k58[] = {58, D, Words(4), L};
constexpr MsgField k59[] = {59, D};
constexpr MsgField k60[] = {60, D};
constexpr MsgField k61[] = {61, V2, D, V2, D};
constexpr MsgField k62[] = {62, V2, D};
constexpr MsgField k63[] = {63, ID, B};
constexpr MsgField k64[] = {64, D, D};
constexpr MsgField k65[] = {65, ID, B};
constexpr MsgField k66[] = {66, ID};
constexpr MsgField k67[] = {67, B};
constexpr MsgField k68[] = {68, D};
constexpr MsgField k69[] = {69, Bytes(CHAR_MSG_PREFS_BYTES), L};
constexpr MsgField k70[] = {70, D, D, ID, B};
constexpr MsgField k71[] = {71, V2, D};
constexpr MsgField k72[] = {72, V2, D};
constexpr MsgField k73[] = {73, ID};
constexpr MsgField k74[] = {
    74, B, D, Words(CHAR_MAX_TRANSACT_ITEM_COUNT), L, D, Words(CHAR_MAX_TRANSACT_ITEM_COUNT), L};
constexpr MsgField k75[] = {75, B};
constexpr MsgField k76[] = {
    76, B, B, D, Words(CHAR_MAX_TRANSACT_ITEM_COUNT), L, D, Words(CHAR_MAX_TRANSACT_ITEM_COUNT), L};
// Row 74 with a byte list after each item list. The record measures 4 + 4 + 2 * (4 + 68 + 20) =
// 192 bytes, against 4 + 4 + 2 * (4 + 68) = 152 for row 74.
constexpr MsgField k77[] = {77,
                            B,
                            D,
                            Words(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            L,
                            Bytes(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            L,
                            D,
                            Words(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            L,
                            Bytes(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            L};
constexpr MsgField k78[] = {78, B, MsgWstr(CHAR_MSG_ACCOUNT_TEXT_CHARS)};
constexpr MsgField k79[] = {79, B, W, B};
constexpr MsgField k80[] = {80, ID, B, W, B};
constexpr MsgField k81[] = {81, ID, B};
constexpr MsgField k82[] = {82, ID, D};
constexpr MsgField k83[] = {83, D};
constexpr MsgField k84[] = {84, D, D, B, B, B, B, B};
constexpr MsgField k85[] = {85, D};
constexpr MsgField k86[] = {86, W, D};
constexpr MsgField k87[] = {87, D, D};
constexpr MsgField k88[] = {88, D};
constexpr MsgField k89[] = {89};
constexpr MsgField k90[] = {90};
constexpr MsgField k91[] = {91, D};
constexpr MsgField k92[] = {92, ID, D, D, D};
constexpr MsgField k93[] = {93, ID, Words(CHAR_SKILL_HOTKEYS), L};
constexpr MsgField k94[] = {94, ID, D, D, D, D};
constexpr MsgField k95[] = {95, ID, D, D, D};
constexpr MsgField k96[] = {96, B, B};
constexpr MsgField k97[] = {97, MsgWstr(32)};
constexpr MsgField k98[] = {98, MsgWstr(32), B};
constexpr MsgField k192[] = {192, MsgWstr(CHAR_MSG_VOTE_NAME_CHARS), B};
constexpr MsgField k193[] = {193, ID, ID};

// The length is taken from the array itself, so a field added to an array above needs no change in
// the table.
#define CHAR_ROW(fields) \
    { fields, arrsize(fields) }
// CRecord::Row searches by id and not by position, so the gap at 45 and the jump from 98 to 192
// need no filler rows.
constexpr MsgSendDef kSendRows[] = {
    CHAR_ROW(k14),  CHAR_ROW(k15),  CHAR_ROW(k16), CHAR_ROW(k17), CHAR_ROW(k18), CHAR_ROW(k19), CHAR_ROW(k20),
    CHAR_ROW(k21),  CHAR_ROW(k22),  CHAR_ROW(k23), CHAR_ROW(k24), CHAR_ROW(k25), CHAR_ROW(k26), CHAR_ROW(k27),
    CHAR_ROW(k28),  CHAR_ROW(k29),  CHAR_ROW(k30), CHAR_ROW(k31), CHAR_ROW(k32), CHAR_ROW(k33), CHAR_ROW(k34),
    CHAR_ROW(k35),  CHAR_ROW(k36),  CHAR_ROW(k37), CHAR_ROW(k38), CHAR_ROW(k39), CHAR_ROW(k40), CHAR_ROW(k41),
    CHAR_ROW(k42),  CHAR_ROW(k43),  CHAR_ROW(k44), CHAR_ROW(k46), CHAR_ROW(k47), CHAR_ROW(k48), CHAR_ROW(k49),
    CHAR_ROW(k50),  CHAR_ROW(k51),  CHAR_ROW(k52), CHAR_ROW(k53), CHAR_ROW(k54), CHAR_ROW(k55), CHAR_ROW(k56),
    CHAR_ROW(k57),  CHAR_ROW(k58),  CHAR_ROW(k59), CHAR_ROW(k60), CHAR_ROW(k61), CHAR_ROW(k62), CHAR_ROW(k63),
    CHAR_ROW(k64),  CHAR_ROW(k65),  CHAR_ROW(k66), CHAR_ROW(k67), CHAR_ROW(k68), CHAR_ROW(k69), CHAR_ROW(k70),
    CHAR_ROW(k71),  CHAR_ROW(k72),  CHAR_ROW(k73), CHAR_ROW(k74), CHAR_ROW(k75), CHAR_ROW(k76), CHAR_ROW(k77),
    CHAR_ROW(k78),  CHAR_ROW(k79),  CHAR_ROW(k80), CHAR_ROW(k81), CHAR_ROW(k82), CHAR_ROW(k83), CHAR_ROW(k84),
    CHAR_ROW(k85),  CHAR_ROW(k86),  CHAR_ROW(k87), CHAR_ROW(k88), CHAR_ROW(k89), CHAR_ROW(k90), CHAR_ROW(k91),
    CHAR_ROW(k92),  CHAR_ROW(k93),  CHAR_ROW(k94), CHAR_ROW(k95), CHAR_ROW(k96), CHAR_ROW(k97), CHAR_ROW(k98),
    CHAR_ROW(k192), CHAR_ROW(k193),
};
#undef CHAR_ROW
// Ids 14 to 98 are 85, without 45 they are 84, and 192 and 193 bring them to 86. The check sees
// only the number of rows, not a wrong id or a wrong order.
static_assert(arrsize(kSendRows) == CHAR_MSG_SEND_ROWS);

// One registration for both directions.
GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, CHAR_MSG_RECV_ROWS, nullptr};
// The comma expression makes the registration an initialiser, so it runs without a call from
// elsewhere. s_table stands before it in the same file and is therefore filled first; it is a
// namespace-scope object because its address is handed over.
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

// Starts out null, as a namespace-scope pointer does without an initialiser. It is read again for
// each message, so a change takes effect with the next Send.
CMsgConn* s_conn;

// A record under construction. The inherited constructor takes the message id, the methods append
// in call order, and nothing leaves before Send. The record holds no field tags, so the calls have
// to follow the row's order exactly.
class CRecord : public CCliRecord {
public:
    using CCliRecord::CCliRecord;
    // Returns the derived type, which keeps List, ByteList, Text and Point reachable in a chain of
    // calls.
    CRecord& Word(uint32_t value) {
        Dword(value);
        return *this;
    }
    // chars is the capacity, not the length of the text, and must be the number in the row's
    // MsgWstr, or the size check in Send fails.
    CRecord& Text(const char16_t* text, uint32_t chars) {
        Wide(text, chars);
        return *this;
    }
    // The coordinates travel as float bits: 1.0f goes out as 0x3F800000, where a plain conversion
    // would send 1 and lose any fraction.
    CRecord& Point(const AgentPosition& point) {
        Dword(std::bit_cast<uint32_t>(point.x));
        Dword(std::bit_cast<uint32_t>(point.y));
        Dword(point.plane);
        return *this;
    }
    // A list of 32-bit values: its count, the values, room for the rest up to max.
    CRecord& List(uint32_t count, const uint32_t* values, uint32_t max) {
        // Has to hold before the subtraction below, which is unsigned: 17 values with a max of 16
        // would wrap to a huge skip.
        ASSERT(count <= max);
        Dword(count);
        for (uint32_t i = 0; i < count; ++i)
            Dword(values[i]);
        // Skip counts bytes. With 3 values and a max of 16 it passes over 4 * 13 = 52, so the list
        // takes 4 + 64 = 68 bytes at any count and the next field lands where the row expects it.
        Skip(4 * (max - count));
        return *this;
    }
    // A list of bytes from 32-bit values (their low bytes), or of 1 each when values is null.
    CRecord& ByteList(uint32_t count, const uint32_t* values, uint32_t max) {
        ASSERT(count <= max);
        Dword(count);
        // Sized for the lists of message 77, so max must not exceed CHAR_MAX_TRANSACT_ITEM_COUNT.
        uint8_t bytes[CHAR_MAX_TRANSACT_ITEM_COUNT];
        // The cast keeps the low byte: a quantity of 300 goes out as 44 and 256 as 0.
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = values ? uint8_t(values[i]) : 1;
        // Inside the class this name finds the record's own method, not the field-word function
        // Bytes of the namespace. Three entries write 3 bytes and skip 13, so the list takes 4 +
        // 16 = 20 bytes.
        Bytes(bytes, count);
        Skip(max - count);
        return *this;
    }
    void Send() const {
        const MsgSendDef& row = Row(*reinterpret_cast<const uint32_t*>(Data()));
        // Catches a sender whose calls do not add up to its row, such as a missing field or a
        // wrong list bound. Two fields of equal size in the wrong order pass unnoticed.
        ASSERT(Size() == MsgDefRecordBytes(row.cmds, row.count));
        // The base version is called by its full name below, since a plain Send would call this
        // method again.
        if (s_conn)
            SendOn(s_conn);
        else
            CCliRecord::Send();
    }

private:
    // A linear search over the ids that open the field arrays. A new message therefore needs its
    // row in kSendRows before its sender can work.
    static const MsgSendDef& Row(uint32_t id) {
        for (const MsgSendDef& row : kSendRows)
            if (row.cmds[0] == id)
                return row;
        ASSERT_NO_CASE(id);
    }
};

// Sends a message made up of single values. The first word is the id and has to be there, as it is
// read without a test for an empty list. Each value takes a full 32-bit word in the record, also
// where the row declares a byte or a 16-bit field.
void SendWords(std::initializer_list<uint32_t> words) {
    auto it = words.begin();
    CRecord record(*it);
    for (++it; it != words.end(); ++it)
        record.Dword(*it);
    record.Send();
}

}  // namespace CharMsgDetail

using CharMsgDetail::CRecord;
using CharMsgDetail::SendWords;

const MsgRecvDef* CharMsgRecvRows(uint32_t* count) {
    *count = CHAR_MSG_RECV_ROWS;
    return CharMsgDetail::kRecvRows;
}

// count must not be null, as it is written without a test. The returned table is static and needs
// no release.
const MsgSendDef* CharMsgSendRows(uint32_t* count) {
    *count = arrsize(CharMsgDetail::kSendRows);
    return CharMsgDetail::kSendRows;
}

// The pointer is kept, not owned, so the connection has to stay alive until another one or null is
// set.
void CharMsgSetConn(CMsgConn* conn) {
    CharMsgDetail::s_conn = conn;
}

void CharMsgSend14(AgentId agent, uint32_t modifier, uint32_t attrib) {
    SendWords({14, agent, modifier, attrib});
}
void CharMsgSend15(AgentId agent, uint32_t modifier, uint32_t attrib) {
    SendWords({15, agent, modifier, attrib});
}
void CharMsgSend16(AgentId agent, uint32_t attribCount, const uint32_t* attribs, uint32_t levelCount,
                   const uint32_t* levels) {
    // Each count is cut on its own, so 20 attributes and 5 levels go out as 16 and 5. After the
    // cut the assert in List cannot fail.
    CRecord record(16);
    record.Word(agent)
        .List(std::min(attribCount, CHAR_MSG_ATTRIB_LIST), attribs, CHAR_MSG_ATTRIB_LIST)
        .List(std::min(levelCount, CHAR_MSG_ATTRIB_LIST), levels, CHAR_MSG_ATTRIB_LIST);
    record.Send();
}
void CharMsgSend17(uint32_t challenge) {
    SendWords({17, challenge});
}
void CharMsgSend18(uint32_t challenge) {
    SendWords({18, challenge});
}
void CharMsgSend19() {
    SendWords({19});
}
void CharMsgSend20(uint32_t challenge, uint32_t noMarker) {
    SendWords({20, challenge, noMarker});
}
void CharMsgSend21(AgentId agent, uint32_t mode) {
    SendWords({21, agent, mode});
}
void CharMsgSend22(AgentId agent, AgentId target) {
    SendWords({22, agent, target});
}
void CharMsgSend23(AgentId agent) {
    SendWords({23, agent});
}
void CharMsgSend25(AgentId agent, uint32_t hotKey) {
    SendWords({25, agent, hotKey});
}
void CharMsgSend26(AgentId agent, const AgentPosition& point) {
    CRecord record(26);
    record.Word(agent).Point(point);
    record.Send();
}
void CharMsgSend27(const AgentPosition& point) {
    CRecord record(27);
    record.Point(point);
    record.Send();
}
void CharMsgSend28(AgentId agent, uint32_t skill, uint32_t copy, AgentId target) {
    SendWords({28, agent, skill, copy, target});
}
void CharMsgSend29(AgentId agent, uint32_t skill, uint32_t copy) {
    SendWords({29, agent, skill, copy});
}
void CharMsgSend30(uint32_t hero) {
    SendWords({30, hero});
}
void CharMsgSend31(uint32_t hero) {
    SendWords({31, hero});
}
void CharMsgSend32(uint32_t value) {
    SendWords({32, value});
}
void CharMsgSend33(AgentId agent, uint32_t value) {
    SendWords({33, agent, value});
}
void CharMsgSend34(AgentId agent, uint32_t value) {
    SendWords({34, agent, value});
}
void CharMsgSend35(uint32_t action, AgentId agent) {
    SendWords({35, action, agent});
}
void CharMsgSend36(AgentId agent, uint32_t value) {
    SendWords({36, agent, value});
}
void CharMsgSend37(AgentId agent, uint32_t a, uint32_t b) {
    SendWords({37, agent, a, b});
}
void CharMsgSend38(AgentId agent, uint32_t flag) {
    SendWords({38, agent, flag});
}
void CharMsgSend39(uint32_t skill, uint32_t copy, uint32_t target, uint32_t extra) {
    SendWords({39, skill, copy, target, extra});
}
void CharMsgSend40() {
    SendWords({CHAR_MSG_EMPTY});
}
void CharMsgSend41(uint32_t value) {
    SendWords({41, value});
}
void CharMsgSend43(uint32_t value, uint32_t knotCount, const CharMsgKnot* knots) {
    // Checked before the loop because packed has room for exactly this many knots; the assert in
    // List would come too late.
    ASSERT(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    uint32_t packed[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // The mask on x is needed for negative values, whose upper bits would otherwise overwrite y: x
    // = -5 and y = 3 give 0x0003FFFB. y needs none, since the shift drops its upper half.
    for (uint32_t i = 0; i < knotCount; ++i)
        packed[i] = uint32_t(knots[i].y) << 16 | (uint32_t(knots[i].x) & 0xFFFF);
    CRecord record(43);
    record.Word(value).List(knotCount, packed, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    record.Send();
}
void CharMsgSend44(uint32_t value, uint32_t b) {
    SendWords({44, value, b});
}
void CharMsgSend46() {
    SendWords({46});
}
void CharMsgSend47(uint32_t value) {
    SendWords({47, value});
}
void CharMsgSend48(uint32_t value) {
    SendWords({48, value});
}
void CharMsgSend49(AgentId agent, uint32_t value) {
    SendWords({49, agent, value});
}
void CharMsgSend50(uint32_t slot) {
    SendWords({50, slot});
}
void CharMsgSend51(AgentId agent) {
    SendWords({51, agent});
}
void CharMsgSend52(uint32_t value, uint32_t b, uint32_t itemCount, const uint32_t* items) {
    // The item count is not cut here, unlike in CharMsgSend16 and CharMsgSend93: a fifth item
    // fails the assert in List.
    CRecord record(52);
    record.Word(value).Word(b).List(itemCount, items, CHAR_MSG_GUILD_ITEMS);
    record.Send();
}
void CharMsgSend53(uint32_t value, uint32_t b, uint32_t c) {
    SendWords({53, value, b, c});
}
void CharMsgSend54(uint32_t value, const char16_t* name, const char16_t* tag) {
    // Both texts fill their whole capacity in the record, 32 and 6 characters of two bytes, which
    // makes 4 + 4 + 64 + 12 = 84 bytes.
    CRecord record(54);
    record.Word(value).Text(name, CHAR_MSG_GUILD_NAME_CHARS).Text(tag, CHAR_MSG_GUILD_TAG_CHARS);
    record.Send();
}
void CharMsgSend56(uint32_t value, const uint32_t* design) {
    CRecord record(56);
    record.Word(value);
    // design must point to at least seven values. Row 56 sends the sixth as 16 bits and the others
    // as bytes, so higher bits are lost.
    for (uint32_t i = 0; i < CHAR_MSG_CAPE_VALUES; ++i)
        record.Word(design[i]);
    record.Send();
}
void CharMsgSend57(AgentId agent, uint32_t flag) {
    SendWords({57, agent, flag});
}
void CharMsgSend59(uint32_t choice) {
    SendWords({59, choice});
}
void CharMsgSend60(uint32_t value) {
    SendWords({60, value});
}
void CharMsgSend61(const AgentPosition& point, const float direction[2], uint32_t mode) {
    // direction is a plain pointer despite its declared length and must reach two floats. They
    // fill the second V2 of row 61 as raw bits, with the mode behind them.
    CRecord record(61);
    record.Point(point)
        .Word(std::bit_cast<uint32_t>(direction[0]))
        .Word(std::bit_cast<uint32_t>(direction[1]))
        .Word(mode);
    record.Send();
}
void CharMsgSend62(const AgentPosition& point) {
    CRecord record(62);
    record.Point(point);
    record.Send();
}
void CharMsgSend63(AgentId agent, uint32_t flag) {
    SendWords({63, agent, flag});
}
void CharMsgSend64(uint32_t a, uint32_t b) {
    SendWords({CHAR_MSG_FACING, a, b});
}
void CharMsgSend65(AgentId agent, uint32_t value) {
    SendWords({65, agent, value});
}
void CharMsgSend66(AgentId agent) {
    SendWords({66, agent});
}
void CharMsgSend67(uint32_t value) {
    SendWords({67, value});
}
void CharMsgSend68(uint32_t value) {
    SendWords({68, value});
}
void CharMsgSend69(uint32_t bytes, const void* data) {
    // Guards the unsigned subtraction for Skip below, which would wrap for more than 256 bytes.
    ASSERT(bytes <= CHAR_MSG_PREFS_BYTES);
    CRecord record(69);
    record.Word(bytes).Bytes(data, bytes);
    // The unused room still belongs to the record: 100 bytes of data are followed by 156 skipped
    // ones.
    record.Skip(CHAR_MSG_PREFS_BYTES - bytes);
    record.Send();
}
void CharMsgSend70(uint32_t skill, uint32_t copy, AgentId target, uint32_t extra) {
    SendWords({70, skill, copy, target, extra});
}
void CharMsgSend71(const AgentPosition& point) {
    CRecord record(71);
    record.Point(point);
    record.Send();
}
void CharMsgSend72(const AgentPosition& point) {
    CRecord record(72);
    record.Point(point);
    record.Send();
}
void CharMsgSend73(AgentId agent) {
    SendWords({73, agent});
}
void CharMsgSend75(uint32_t kind) {
    SendWords({75, kind});
}
void CharMsgSend76(uint32_t kind, uint32_t flag, uint32_t giveValue, uint32_t giveCount,
                   const uint32_t* giveItems, uint32_t recvValue, uint32_t recvCount,
                   const uint32_t* recvItems) {
    CRecord record(76);
    // The flag is reduced to 0 or 1 because its field is a byte: a flag of 0x100 would otherwise
    // arrive as 0.
    record.Word(kind)
        .Word(flag ? 1 : 0)
        .Word(giveValue)
        .List(giveCount, giveItems, CHAR_MAX_TRANSACT_ITEM_COUNT)
        .Word(recvValue)
        .List(recvCount, recvItems, CHAR_MAX_TRANSACT_ITEM_COUNT);
    record.Send();
}
void CharMsgSend78(uint32_t value, const char16_t* text) {
    CRecord record(78);
    record.Word(value).Text(text, CHAR_MSG_ACCOUNT_TEXT_CHARS);
    record.Send();
}
void CharMsgSend79(uint32_t a, uint32_t b, uint32_t c) {
    SendWords({79, a, b, c});
}
void CharMsgSend80(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    SendWords({80, agent, a, b, c});
}
void CharMsgSend81(AgentId agent, uint32_t flag) {
    SendWords({81, agent, flag});
}
void CharMsgSend82(AgentId agent, uint32_t value) {
    SendWords({82, agent, value});
}
void CharMsgSend83(uint32_t value) {
    SendWords({83, value});
}
void CharMsgSend85(uint32_t value) {
    SendWords({85, value});
}
void CharMsgSend86(uint32_t hero, uint32_t value) {
    SendWords({86, hero, value});
}
void CharMsgSend87(uint32_t a, uint32_t b) {
    SendWords({87, a, b});
}
void CharMsgSend88(uint32_t title) {
    SendWords({88, title});
}
void CharMsgSend89() {
    SendWords({89});
}
void CharMsgSend90() {
    SendWords({90});
}
void CharMsgSend91(uint32_t value) {
    SendWords({91, value});
}
void CharMsgSend92(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    SendWords({92, agent, hotKey, skill, copy});
}
void CharMsgSend93(AgentId agent, uint32_t count, const uint32_t* skills) {
    // Entries past the eighth are dropped, and with fewer the count tells how many of the eight
    // places are in use.
    CRecord record(93);
    record.Word(agent).List(std::min(count, CHAR_SKILL_HOTKEYS), skills, CHAR_SKILL_HOTKEYS);
    record.Send();
}
void CharMsgSend94(AgentId agent, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    SendWords({94, agent, a, b, c, d});
}
void CharMsgSend95(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    SendWords({95, agent, a, b, c});
}
void CharMsgSend96(uint32_t a, uint32_t b) {
    SendWords({96, a, b});
}
void CharMsgSend192(const char16_t* name, uint32_t vote) {
    CRecord record(192);
    record.Text(name, CHAR_MSG_VOTE_NAME_CHARS).Word(vote);
    record.Send();
}
void CharMsgSend193(AgentId agent, AgentId target) {
    SendWords({193, agent, target});
}

void CharMsgSendTransact(uint32_t kind, uint32_t giveValue, uint32_t giveCount, const uint32_t* giveItems,
                         const uint32_t* giveQuantities, uint32_t recvValue, uint32_t recvCount,
                         const uint32_t* recvItems, const uint32_t* recvQuantities) {
    // Both counts are tested first, so the limit is the same whichever of the two messages is
    // chosen.
    ASSERT(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(recvCount <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    // The short message is for the case where neither side has quantities. One given list is
    // enough for message 77, in which ByteList turns the null list of the other side into ones.
    if (!giveQuantities && !recvQuantities) {
        CRecord record(74);
        record.Word(kind)
            .Word(giveValue)
            .List(giveCount, giveItems, CHAR_MAX_TRANSACT_ITEM_COUNT)
            .Word(recvValue)
            .List(recvCount, recvItems, CHAR_MAX_TRANSACT_ITEM_COUNT);
        record.Send();
        return;
    }
    // Each side's count is used twice, for the items and for the quantities, so a given quantity
    // list needs as many entries as its item list.
    CRecord record(77);
    record.Word(kind)
        .Word(giveValue)
        .List(giveCount, giveItems, CHAR_MAX_TRANSACT_ITEM_COUNT)
        .ByteList(giveCount, giveQuantities, CHAR_MAX_TRANSACT_ITEM_COUNT)
        .Word(recvValue)
        .List(recvCount, recvItems, CHAR_MAX_TRANSACT_ITEM_COUNT)
        .ByteList(recvCount, recvQuantities, CHAR_MAX_TRANSACT_ITEM_COUNT);
    record.Send();
}

void CharMsgFacing(float angle, float factor) {
    // Passing the floats straight to the integer parameters would convert them and cut the
    // fraction, so 0.5 would be sent as 0.
    CharMsgSend64(std::bit_cast<uint32_t>(angle), std::bit_cast<uint32_t>(factor));
}
