// Unpacking the deciphered stream into records, resumable at any byte: a chunk may end inside an
// id, a value, a byte array or a string, and the next chunk carries on from there.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Net/Msg/MsgConnInt.h"

#include <cstring>

namespace {

// UNPACK_MORE means the block ran out and the connection holds the position; UNPACK_FAIL means a
// count or length was over its limit; UNPACK_DONE means the record is complete.
enum UnpackResult { UNPACK_MORE, UNPACK_FAIL, UNPACK_DONE };

// A little-endian value of 1 to 4 bytes; false when the block ends first (the bytes read so far
// wait in the accumulator).
bool ReadValue(CMsgConn* mc, uint32_t bytes, uint32_t* value) {
    // Bytes 44 33 from one chunk leave 0x3344 and 16 bits in the connection; 22 11 from the next
    // complete 0x11223344.
    while (mc->m_readBits < 8 * bytes) {
        if (mc->m_readCursor == mc->m_readEnd)
            return false;
        mc->m_readAcc |= uint32_t(*mc->m_readCursor++) << mc->m_readBits;
        mc->m_readBits += 8;
    }
    *value = mc->m_readAcc;
    mc->m_readAcc = 0;
    mc->m_readBits = 0;
    return true;
}

// Copies the rest of the current byte array (recvFieldOffset of bytes read) to dst + offset;
// true when it is complete.
bool ReadField(CMsgConn* mc, uint8_t* dst, uint32_t bytes) {
    uint32_t take = bytes - mc->recvFieldOffset;
    const uint32_t left = uint32_t(mc->m_readEnd - mc->m_readCursor);
    if (take > left)
        take = left;
    // The offset is added here, so callers must leave m_recordCursor at the start of the array
    // until it is complete.
    std::memcpy(dst + mc->recvFieldOffset, mc->m_readCursor, take);
    mc->m_readCursor += take;
    mc->recvFieldOffset += take;
    return mc->recvFieldOffset == bytes;
}

// A value takes four bytes in the record whatever its width on the wire. It is copied with memcpy
// because a preceding byte array can leave the cursor unaligned.
void Store(CMsgConn* mc, uint32_t value) {
    std::memcpy(mc->m_recordCursor, &value, sizeof(value));
    mc->m_recordCursor += sizeof(value);
}

void Refuse(CMsgConn* mc, const char16_t* what, uint32_t value) {
    LogMsgW(LOG_ERROR, u"%S - msgId = {%u} %s %u", "DispatchStream", mc->m_msgId, what, value);
}

// Resumes at m_recvField, which moves on only when a field is complete. After UNPACK_MORE the same
// case is entered again, so whatever it needs from before must be in the connection, not in
// locals.
UnpackResult UnpackFields(CMsgConn* mc) {
    const MsgField* const end = mc->m_recvRow->cmds + mc->m_recvRow->count;
    for (;;) {
        if (mc->m_recvField == end) {
            if (!mc->recvStructCount)
                return UNPACK_DONE;
            // recvStructCount holds the items still to come after the current one. Three items set
            // it to 2, and the fields from m_structStart are walked again at 2 and at 1; at 0 the
            // record is done.
            --mc->recvStructCount;
            mc->m_recvField = mc->m_structStart;
        }
        const MsgField field = *mc->m_recvField;
        const uint32_t n = MSG_FIELD_COUNT_GET(field);
        uint32_t value;
        switch (MSG_FIELD_TYPE_GET(field)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_VEC1:
            case MSG_FIELD_VEC2:
            case MSG_FIELD_VEC3:
                // Here recvFieldOffset counts the 32-bit values left, not bytes. The type number
                // itself is the count, with type 0 read as one value, and a nonzero count marks a
                // resumed field.
                if (!mc->recvFieldOffset)
                    mc->recvFieldOffset = MSG_FIELD_TYPE_GET(field) ? MSG_FIELD_TYPE_GET(field) : 1;
                while (mc->recvFieldOffset) {
                    if (!ReadValue(mc, sizeof(dword), &value))
                        return UNPACK_MORE;
                    Store(mc, value);
                    --mc->recvFieldOffset;
                }
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                // Only n bytes are on the wire; the accumulator starts at zero, so the stored
                // value is zero-extended.
                if (!ReadValue(mc, n, &value))
                    return UNPACK_MORE;
                Store(mc, value);
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_ALT:
                if (!ReadField(mc, mc->m_recordCursor, n))
                    return UNPACK_MORE;
                mc->m_recordCursor += n;
                mc->recvFieldOffset = 0;
                break;
            case MSG_FIELD_VARCOUNT:
                if (!ReadValue(mc, 2, &value))
                    return UNPACK_MORE;
                // The record has room for n elements, so a larger count is refused before any
                // element is copied; exactly n is allowed.
                if (value > n) {
                    Refuse(mc, u"count", value);
                    return UNPACK_FAIL;
                }
                Store(mc, value);
                // The index is the shift for the element size. With index 1, a count of 3 and a
                // limit of 8 give 6 bytes to read and 16 bytes of room, kept for the array field
                // that uses them.
                mc->recvFieldBytes = value << MSG_FIELD_INDEX_GET(field);
                mc->recvFieldMaxBytes = n << MSG_FIELD_INDEX_GET(field);
                break;
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_ALT:
                if (!ReadField(mc, mc->m_recordCursor, mc->recvFieldBytes))
                    return UNPACK_MORE;
                // Moves past the full room, not the bytes received, so later fields keep fixed
                // offsets in the record.
                mc->m_recordCursor += mc->recvFieldMaxBytes;
                mc->recvFieldOffset = mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
                break;
            case MSG_FIELD_STRING:
                // A nonzero maximum shows that the length was already read, so a resumed string
                // goes straight to its characters.
                if (!mc->recvFieldMaxBytes) {
                    if (!ReadValue(mc, 2, &value))
                        return UNPACK_MORE;
                    // Equality is refused too, because the terminator needs a place: a limit of 8
                    // takes at most 7 characters.
                    if (value >= n) {
                        Refuse(mc, u"string length", value);
                        return UNPACK_FAIL;
                    }
                    mc->recvFieldBytes = value * uint32_t(sizeof(wchar));
                    mc->recvFieldMaxBytes = n * uint32_t(sizeof(wchar));
                }
                if (!ReadField(mc, mc->m_recordCursor, mc->recvFieldBytes))
                    return UNPACK_MORE;
                ASSERT(mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes);
                // The terminator is not part of the stream's length; it is written here behind the
                // last character.
                std::memset(mc->m_recordCursor + mc->recvFieldOffset, 0, sizeof(wchar));
                mc->m_recordCursor += mc->recvFieldMaxBytes;
                mc->recvFieldOffset = mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
                break;
            case MSG_FIELD_STRUCT:
                if (!ReadValue(mc, 1, &value))
                    return UNPACK_MORE;
                if (value > n) {
                    Refuse(mc, u"item count", value);
                    return UNPACK_FAIL;
                }
                Store(mc, value);
                // The item's fields run to the end of the row, so without items nothing is left to
                // read.
                if (!value)
                    return UNPACK_DONE;
                mc->recvStructCount = value - 1;
                mc->m_structStart = mc->m_recvField + 1;
                break;
            default:
                AssertFailed("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        ++mc->m_recvField;
    }
}

}  // namespace

// True means the block was used up, perhaps in the middle of a message; false means an unknown id,
// a refused field or a handler that declined.
bool MsgDispatchStream(CMsgConn* mc, void* param) {
    while (mc->m_readCursor != mc->m_readEnd || mc->m_readBits) {
        // No row means the stream stands between messages, so an id comes next.
        if (!mc->m_recvRow) {
            uint32_t messageId;
            if (!ReadValue(mc, 2, &messageId))
                return true;
            mc->m_msgId = messageId;
            const MsgRecvDef* row = MsgChannelGetRecvMsg(mc->m_channel, messageId);
            if (!row) {
                LogMsgW(LOG_ERROR, u"%S - unknown msgId = {%u}", "DispatchStream", messageId);
                return false;
            }
            // Every field must leave these at zero when it ends; a leftover would be taken for a
            // half-read field of this message.
            ASSERT(!mc->recvFieldOffset);
            ASSERT(!mc->recvFieldBytes);
            ASSERT(!mc->recvFieldMaxBytes);
            ASSERT(!mc->recvStructCount);
            mc->m_recvRow = row;
            // The row's first entry is skipped because the id is stored directly below.
            mc->m_recvField = row->cmds + 1;
            mc->m_recordCursor = mc->Record();
            Store(mc, messageId);
        }
        // Runs even if the id took the last byte of the block, so a message without further fields
        // is dispatched in this call.
        switch (UnpackFields(mc)) {
            case UNPACK_MORE:
                return true;
            case UNPACK_FAIL:
                return false;
            case UNPACK_DONE:
                break;
        }
        // The next message is written from Record() again, so a handler must copy what it wants to
        // keep.
        if (!mc->m_recvRow->dispatch(mc->Record(), param)) {
            LogMsgW(LOG_ERROR, u"%S - msgId = {%u}", "DispatchStream", mc->m_msgId);
            return false;
        }
        mc->m_recvRow = nullptr;
    }
    return true;
}
