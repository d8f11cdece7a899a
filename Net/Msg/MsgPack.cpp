// Packing messages by their definitions: from the values form (one pointer-wide entry per value)
// or the record form (the unpacked layout) into the wire form.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Net/Msg/MsgConnInt.h"

#include <cstring>

namespace {

// Writes a message in wire form by walking its definition field by field. Pack is one template
// over two sources with the same methods, so the values form and the record form cannot drift
// apart on the wire. Output goes straight into the connection's send buffer, and a full buffer is
// enciphered and written in mid-message; nothing can be taken back, so a mismatch with the
// definition ends in MsgDefErr, which does not return.
[[noreturn]] void MsgDefErr(uint32_t messageId) {
    char text[32];
    StrPrintfA(text, sizeof(text), "MsgDefErr: %u", messageId);
    AssertFailed(text, __FILE__, __LINE__);
}

// Entries of the values form: integers are the entries' low 32 bits, byte arrays and strings are
// pointers.
class CValueSource {
public:
    // Counting starts at 1 because entry 0 is the message id, which Pack writes from the
    // definition.
    CValueSource(const uintptr_t* values, uint32_t count, uint32_t messageId)
        : m_values(values), m_count(count), m_used(1), m_messageId(messageId) {}

    uint32_t Dword() { return uint32_t(Next()); }
    const void* Bytes(uint32_t) { return reinterpret_cast<const void*>(Next()); }
    uint32_t VarCount(const MsgField* cmd) {
        const uintptr_t* msg = Peek();
        // Compares the full pointer-wide entry before it is narrowed; 0x100000002 would otherwise
        // pass as 2.
        ASSERT(*msg <= MSG_FIELD_COUNT_GET(*cmd));
        return uint32_t(Next());
    }
    const void* VarBytes(uint32_t) { return reinterpret_cast<const void*>(Next()); }
    const wchar* String(uint32_t, uint32_t* strLen) {
        const wchar* str = reinterpret_cast<const wchar*>(Next());
        *strLen = StrLen(str);
        return str;
    }
    void Finish() {
        // Catches surplus entries; missing ones are caught by Peek.
        if (m_used != m_count)
            MsgDefErr(m_messageId);
    }

private:
    const uintptr_t* Peek() {
        if (m_used >= m_count)
            MsgDefErr(m_messageId);
        return m_values + m_used;
    }
    uintptr_t Next() {
        const uintptr_t value = *Peek();
        ++m_used;
        return value;
    }

    const uintptr_t* m_values;
    uint32_t m_count;
    uint32_t m_used;
    uint32_t m_messageId;
};

// Slots of the record form. The caller's size was checked against the definition first, so the
// walk cannot run past it.
class CRecordSource {
public:
    // Steps over the id that opens the record.
    explicit CRecordSource(const uint8_t* record) : m_cursor(record + sizeof(dword)) {}

    uint32_t Dword() {
        uint32_t value;
        std::memcpy(&value, m_cursor, sizeof(value));
        m_cursor += sizeof(value);
        return value;
    }
    const void* Bytes(uint32_t bytes) {
        const uint8_t* slot = m_cursor;
        m_cursor += bytes;
        return slot;
    }
    uint32_t VarCount(const MsgField* cmd) {
        const uint32_t count = Dword();
        // Widened before the shift: in 32 bits, a count of 0x40000000 shifted by 2 would become 0
        // and pass the check.
        const uint64_t varBytes = uint64_t(count) << MSG_FIELD_INDEX_GET(*cmd);
        const uint64_t maxVarBytes = uint64_t(MSG_FIELD_COUNT_GET(*cmd)) << MSG_FIELD_INDEX_GET(*cmd);
        ASSERT(varBytes <= maxVarBytes);
        return count;
    }
    // Steps over the whole slot, however little of it is used, since later fields sit at fixed
    // offsets.
    const void* VarBytes(uint32_t maxVarBytes) { return Bytes(maxVarBytes); }
    const wchar* String(uint32_t maxChars, uint32_t* strLen) {
        const uint8_t* slot = m_cursor;
        m_cursor += maxChars * sizeof(wchar);
        // The slot's characters are read by copy: the record need not be aligned.
        uint32_t len = 0;
        // Without a terminator the length comes out as maxChars, which Pack's assertion rejects.
        for (; len < maxChars; ++len) {
            wchar ch;
            std::memcpy(&ch, slot + len * sizeof(wchar), sizeof(ch));
            if (!ch)
                break;
        }
        *strLen = len;
        return reinterpret_cast<const wchar*>(slot);
    }
    // Unread slots are normal here: 3 structs out of a maximum of 8 leave five untouched.
    void Finish() {}

private:
    const uint8_t* m_cursor;
};

// Sends the low bytes first, relying on little-endian memory: 0x1234 in 2 bytes goes out as 34 12.
// bytes must not exceed 4.
void Put(CMsgConn* mc, uint32_t value, uint32_t bytes) {
    MsgConnAppend(mc, &value, bytes);
}

template <class Source>
void Pack(CMsgConn* mc, const MsgSendDef* sendMsg, Source& src) {
    const MsgField* cmds = sendMsg->cmds;
    const MsgField* const end = cmds + sendMsg->count;
    Put(mc, cmds[0], 2);
    const MsgField* structStart = nullptr;
    uint32_t structLeft = 0;
    uint32_t varBytes = 0;
    for (const MsgField* cmd = cmds + 1;;) {
        // A struct's fields run to the end of the definition, so reaching the end either finishes
        // the message or starts the next item. A count of 3 sets structLeft to 2, giving two jumps
        // back after the first pass.
        if (cmd == end) {
            if (!structLeft)
                break;
            --structLeft;
            cmd = structStart;
        }
        const uint32_t n = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_VEC1:
                Put(mc, src.Dword(), 4);
                break;
            case MSG_FIELD_VEC2:
            case MSG_FIELD_VEC3:
                // The type code itself serves as the number of components, so renumbering these
                // constants would change the wire form.
                for (uint32_t k = MSG_FIELD_TYPE_GET(*cmd); k; --k)
                    Put(mc, src.Dword(), 4);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                Put(mc, src.Dword(), n);
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_ALT:
                MsgConnAppend(mc, src.Bytes(n), n);
                break;
            case MSG_FIELD_VARCOUNT: {
                const uint32_t count = src.VarCount(cmd);
                Put(mc, count, 2);
                // Kept for the array field that follows: 5 elements with a shift of 2 make 20
                // bytes.
                varBytes = count << MSG_FIELD_INDEX_GET(*cmd);
                break;
            }
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_ALT: {
                // The array must come directly after its count field, whose maximum gives the slot
                // size: 16 elements with a shift of 2 occupy 64 bytes in a record, even if only 20
                // are sent.
                const MsgField countCmd = cmd[-1];
                const void* data =
                    src.VarBytes(MSG_FIELD_COUNT_GET(countCmd) << MSG_FIELD_INDEX_GET(countCmd));
                // The source has already moved past the array, so an empty one still needs its
                // entry or slot.
                if (varBytes)
                    MsgConnAppend(mc, data, varBytes);
                break;
            }
            case MSG_FIELD_STRING: {
                uint32_t strLen;
                const wchar* str = src.String(n, &strLen);
                // Strictly less, which keeps room for the terminator: a maximum of 20 allows 19
                // characters.
                ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
                // The prefix counts characters, not bytes, and the terminator is not sent: 3
                // characters take 2 + 6 bytes.
                Put(mc, strLen, 2);
                MsgConnAppend(mc, str, strLen * uint32_t(sizeof(wchar)));
                break;
            }
            case MSG_FIELD_STRUCT: {
                const uint32_t structCount = src.Dword();
                ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
                Put(mc, structCount, 1);
                // With no items, the rest of the definition is skipped. This return bypasses the
                // end of the loop, so the source is checked here.
                if (!structCount) {
                    src.Finish();
                    return;
                }
                structStart = cmd + 1;
                structLeft = structCount - 1;
                break;
            }
            default:
                AssertFailed("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        ++cmd;
    }
    src.Finish();
}

}  // namespace

void MsgPackValues(CMsgConn* mc, const MsgSendDef* sendMsg, const uintptr_t* values, uint32_t count) {
    CValueSource src(values, count, sendMsg->cmds[0]);
    Pack(mc, sendMsg, src);
}

void MsgPackRecord(CMsgConn* mc, const MsgSendDef* sendMsg, uint32_t bytes, const void* data) {
    // A record has one exact size, every slot at its maximum, and this must be checked before
    // CRecordSource reads without bounds of its own.
    if (bytes != MsgDefRecordBytes(sendMsg->cmds, sendMsg->count))
        MsgDefErr(sendMsg->cmds[0]);
    CRecordSource src(static_cast<const uint8_t*>(data));
    Pack(mc, sendMsg, src);
}
