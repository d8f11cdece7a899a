// What the character receive rows share: the sizes of their fields, the reader of an unpacked
// record, and the handlers of the rows whose operations keep the client's lists, texts and small
// values (CharMsgRecvState.cpp).
#pragma once

#include "Base/Os/Assert.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace CharMsgDetail {

// The text and name sizes count char16_t units and the word sizes count 32-bit values, so none of
// them is a byte count. Handlers use them both to size local buffers and to tell CIn how far a
// field reaches. A size that differs from the record's layout therefore shifts the fields read
// after it. A text of CHAR_MSG_NAME8 takes 2 * 8 = 16 bytes.
constexpr uint32_t CHAR_MSG_NAME8 = 8;
constexpr uint32_t CHAR_MSG_NAME32 = 32;
constexpr uint32_t CHAR_MSG_ATTRIB_VALUES = 48;
constexpr uint32_t CHAR_MSG_KNOWN_SKILL_WORDS = 128;
constexpr uint32_t CHAR_MSG_TEXT64 = 64;
constexpr uint32_t CHAR_MSG_TEXT128 = 128;
// 64 words are 256 bytes, or 2048 bits, the most that Recv75 can hand on.
constexpr uint32_t CHAR_MSG_DONE_WORDS = 64;
constexpr uint32_t CHAR_MSG_MAP_WORDS = 64;
constexpr uint32_t CHAR_MSG_LOCATION_WORDS = 32;
constexpr uint32_t CHAR_MSG_ACCUM_WORDS = 16;
constexpr uint32_t CHAR_MSG_SCORE_WORDS = 64;
// Counts groups of five words, so the buffer in Recv120 holds 32 * 5 = 160 words.
constexpr uint32_t CHAR_MSG_UNLOCK_GROUPS = 32;

// Reads a received record's fields in definition order.
class CIn {
public:
    // Skips the record's first 4 bytes, which are no field for the handlers. The reader keeps just
    // a pointer and knows no record size, so a handler must ask for the fields in their order and
    // with their right sizes. The record has to outlive the reader and the pointers that Text and
    // Bytes return.
    explicit CIn(const void* record) : m_at(static_cast<const uint8_t*>(record) + 4) {}
    // Narrow fields also fill a whole word in the unpacked record: Position takes its uint16 plane
    // with this method.
    uint32_t Word() {
        uint32_t value;
        // memcpy makes no demand on the alignment of m_at, which a cast to uint32_t* and a read
        // would.
        std::memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    // Keeps the bits and converts nothing: the word 0x3F800000 gives 1.0f.
    float Float() { return std::bit_cast<float>(Word()); }
    // The string stays inside the record, terminated by the message layer.
    const char16_t* Text(uint32_t chars) {
        // Hands out a pointer into the record, not a copy. The cursor moves by the field's full
        // capacity however short the string is: for 8 characters it moves 16 bytes, even if the
        // text is empty.
        const auto* text = reinterpret_cast<const char16_t*>(m_at);
        m_at += 2 * chars;
        return text;
    }
    // A name field (at most 32 characters), copied out of the record with its control characters
    // dropped, so that it can be stored, shown and passed as a literal text parameter. Two names
    // of one record stay valid together.
    const char16_t* Name(uint32_t chars) {
        // Each buffer in m_names has room for 32 units and a terminator, so a larger field would
        // be written past its end.
        ASSERT(chars <= CHAR_MSG_NAME32);
        const char16_t* text = Text(chars);
        // The two buffers take turns, so a third call overwrites the name from the first. They are
        // members of the reader, and a returned name ends with it.
        char16_t* name = m_names[m_nextName++ % 2];
        uint32_t i = 0;
        // Stops at the terminator or at the field's capacity. A name that fills all 32 units
        // leaves i at 32, and the 0 then goes into the last of the 33 slots.
        for (; i < chars && text[i]; ++i)
            name[i] = text[i];
        name[i] = 0;
        // Works on the copy, so the record stays as it came. It gets no length, which is why the
        // terminator is written first.
        TextFilterName(name);
        return name;
    }
    // vec2 + uint16: {x, y, plane, 0}.
    AgentPosition Position() {
        // Takes 12 bytes of the record. The reads are separate statements because each one moves
        // the cursor.
        AgentPosition position{};
        position.x = Float();
        position.y = Float();
        position.plane = Word();
        return position;
    }
    // A list of 32-bit values: its count, and the values copied out (the record's slots need
    // not be aligned for the receivers).
    uint32_t List(uint32_t max, uint32_t* values) {
        // The received count is cut to max before anything is copied: with a max of 64, a count of
        // 70 becomes 64. values needs room for max entries, and callers must go by the returned
        // count, since the entries after it are not written.
        const uint32_t count = std::min(Word(), max);
        Values(max, count, values);
        return count;
    }
    // The first count values of a list of at most max whose own count was read.
    void Values(uint32_t max, uint32_t count, uint32_t* values) {
        // Trusts count, so it must already be at most max, as List makes sure. A count of 0 copies
        // nothing.
        std::memcpy(values, m_at, 4 * count);
        // The list fills max slots in the record whatever its count. With max 16 and count 3, 12
        // bytes are copied but the cursor moves 64, which puts it on the next field.
        m_at += 4 * max;
    }
    const uint8_t* Bytes(uint32_t max, uint32_t* count) {
        *count = std::min(Word(), max);
        // Points into the record, and does so for a count of 0 too; Recv181 turns that case into
        // null itself. The cursor moves max bytes with no rounding up to a whole word.
        const uint8_t* bytes = m_at;
        m_at += max;
        return bytes;
    }

private:
    // The next unread byte. It moves forward only, so a field can be read once per reader.
    const uint8_t* m_at;
    char16_t m_names[2][CHAR_MSG_NAME32 + 1];
    // Only its parity matters, so wrapping around does no harm.
    uint32_t m_nextName = 0;
};

// The handlers share one signature. Those in CharMsgRecvState.cpp make no use of param and return
// true on every path, also where a value leads to no action.
bool Recv48(const void* record, void* param);
bool Recv49(const void* record, void* param);
bool Recv50(const void* record, void* param);
bool Recv51(const void* record, void* param);
bool Recv52(const void* record, void* param);
bool Recv61(const void* record, void* param);
bool Recv69(const void* record, void* param);
bool Recv70(const void* record, void* param);
bool Recv71(const void* record, void* param);
bool Recv73(const void* record, void* param);
bool Recv74(const void* record, void* param);
bool Recv75(const void* record, void* param);
bool Recv76(const void* record, void* param);
bool Recv77(const void* record, void* param);
bool Recv78(const void* record, void* param);
bool Recv80(const void* record, void* param);
bool Recv81(const void* record, void* param);
bool Recv82(const void* record, void* param);
bool Recv83(const void* record, void* param);
bool Recv84(const void* record, void* param);
bool Recv93(const void* record, void* param);
bool Recv94(const void* record, void* param);
bool Recv95(const void* record, void* param);
bool Recv96(const void* record, void* param);
bool Recv97(const void* record, void* param);
bool Recv103(const void* record, void* param);
bool Recv106(const void* record, void* param);
bool Recv107(const void* record, void* param);
bool Recv108(const void* record, void* param);
bool Recv112(const void* record, void* param);
bool Recv120(const void* record, void* param);
bool Recv122(const void* record, void* param);
bool Recv123(const void* record, void* param);
bool Recv124(const void* record, void* param);
bool Recv126(const void* record, void* param);
bool Recv128(const void* record, void* param);
bool Recv129(const void* record, void* param);
bool Recv131(const void* record, void* param);
bool Recv133(const void* record, void* param);
bool Recv134(const void* record, void* param);
bool Recv138(const void* record, void* param);
bool Recv139(const void* record, void* param);
bool Recv140(const void* record, void* param);
bool Recv141(const void* record, void* param);
bool Recv142(const void* record, void* param);
bool Recv143(const void* record, void* param);
bool Recv144(const void* record, void* param);
bool Recv145(const void* record, void* param);
bool Recv146(const void* record, void* param);
bool Recv147(const void* record, void* param);
bool Recv148(const void* record, void* param);
bool Recv149(const void* record, void* param);
bool Recv150(const void* record, void* param);
bool Recv151(const void* record, void* param);
bool Recv152(const void* record, void* param);
bool Recv153(const void* record, void* param);
bool Recv158(const void* record, void* param);
bool Recv171(const void* record, void* param);
bool Recv181(const void* record, void* param);
bool Recv184(const void* record, void* param);
bool Recv185(const void* record, void* param);
bool Recv186(const void* record, void* param);
bool Recv187(const void* record, void* param);
bool Recv188(const void* record, void* param);
bool Recv189(const void* record, void* param);
bool Recv191(const void* record, void* param);
bool Recv192(const void* record, void* param);
bool Recv193(const void* record, void* param);
bool Recv194(const void* record, void* param);
bool Recv195(const void* record, void* param);
bool Recv196(const void* record, void* param);
bool Recv197(const void* record, void* param);
bool Recv198(const void* record, void* param);
bool Recv199(const void* record, void* param);
bool Recv200(const void* record, void* param);
bool Recv201(const void* record, void* param);
bool Recv202(const void* record, void* param);
bool Recv203(const void* record, void* param);
bool Recv204(const void* record, void* param);
bool Recv205(const void* record, void* param);
bool Recv206(const void* record, void* param);
bool Recv212(const void* record, void* param);
bool Recv213(const void* record, void* param);
bool Recv223(const void* record, void* param);
bool Recv224(const void* record, void* param);
bool Recv225(const void* record, void* param);
bool Recv233(const void* record, void* param);
bool Recv234(const void* record, void* param);
bool Recv235(const void* record, void* param);
bool Recv236(const void* record, void* param);
bool Recv237(const void* record, void* param);
bool Recv238(const void* record, void* param);
bool Recv239(const void* record, void* param);
bool Recv243(const void* record, void* param);
bool Recv245(const void* record, void* param);
bool Recv246(const void* record, void* param);
bool Recv247(const void* record, void* param);
bool Recv250(const void* record, void* param);
bool Recv251(const void* record, void* param);
bool Recv252(const void* record, void* param);
bool Recv253(const void* record, void* param);
bool RecvAccum(const void* record, void* param);
// The list number is fixed by the function and does not come from the record.
bool RecvAccum0(const void* record, void* param);
bool RecvAccum1(const void* record, void* param);
bool RecvFaction(const void* record, void* param);
bool RecvMarkerValue(const void* record, void* param);
bool RecvChallengePlace(const void* record, void* param);

}  // namespace CharMsgDetail
