// Message definitions and the channel registry.
#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Net/Msg/MsgInt.h"

#include <new>

namespace {

// Measures message definitions and keeps a reference-counted registry of channels, one per
// protocol and owner pair. Registration validates rows and files them by message id in the
// channel's send and receive tables, which the row getters later index. The registry holds one
// reference and each acquire adds another, so a channel dies when the last of them is released.
// Registry changes and reference counts go through one scope object that takes the lock while it
// exists, whereas the row getters take no lock and rely on the caller's reference.
struct DefSize {
    uint32_t bound;      // the structure's item counted s + 1 times
    uint32_t itemBytes;  // 0 without a structure
};

// Walks the field words once, adding up record bytes. For the words id, DWORD, STRUCT of 3, WORD,
// DWORD, the running total is 12 at the item start and 20 at the end, so itemBytes is 8 and bound
// is 20 + 3 * 8 = 44.
DefSize MeasureDef(const MsgField* cmds, uint32_t count, uint32_t maxFieldBytes) {
    ASSERT(count);
    ASSERT(cmds);
    // Starts at 4 for the message id, which is why the loop begins at word 1. It also means an
    // item start is never 0, so 0 can stand for "no structure yet".
    uint32_t bytes = sizeof(dword);
    uint64_t lastFieldMaxVarBytes = 0;
    uint32_t structCmdStartBytes = 0;
    uint32_t structMaxCount = 0;
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
        // A non-zero lastFieldMaxVarBytes means a VARCOUNT is waiting for its blob, so no other
        // field may come between them.
        if (type != MSG_FIELD_VARBLOB && type != MSG_FIELD_VARBLOB_ALT)
            ASSERT(!lastFieldMaxVarBytes);
        switch (type) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_VEC1:
                bytes += sizeof(dword);
                break;
            case MSG_FIELD_VEC2:
                bytes += 2 * sizeof(dword);
                break;
            case MSG_FIELD_VEC3:
                bytes += 3 * sizeof(dword);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT: {
                const uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
                ASSERT(cmdBytes <= sizeof(dword));
                // A 1, 2 or 4 byte integer takes a full dword slot in the record, whatever its
                // size on the wire.
                bytes += sizeof(dword);
                break;
            }
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_ALT: {
                const uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
                bytes += cmdBytes;
                break;
            }
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_ALT:
                ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
                // The blob's own word carries no size; the record reserves the maximum announced
                // by the count before it.
                bytes += uint32_t(lastFieldMaxVarBytes);
                lastFieldMaxVarBytes = 0;
                break;
            case MSG_FIELD_STRING: {
                const uint32_t strChars = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(strChars && (strChars <= maxFieldBytes / sizeof(wchar)));
                // An odd character count would leave the slot at a size that is not a multiple of
                // 4: 5 characters make 10 bytes, 6 make 12.
                if (strChars & (sizeof(dword) / sizeof(wchar) - 1))
                    AssertFailed("! (strChars & (sizeof(dword) / sizeof(wchar) - 1))", __FILE__, __LINE__);
                if ((1u << MSG_FIELD_INDEX_GET(cmds[i])) != sizeof(wchar))
                    AssertFailed("1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)", __FILE__, __LINE__);
                bytes += strChars * uint32_t(sizeof(wchar));
                break;
            }
            case MSG_FIELD_VARCOUNT: {
                // Computed in 64 bits because a 24-bit count shifted by up to 15 can exceed 32
                // bits and would otherwise wrap to a small value that passes the limit. A count of
                // 16 with index 2 gives 64 bytes.
                const uint64_t currFieldMaxVarBytes = uint64_t(MSG_FIELD_COUNT_GET(cmds[i]))
                                                      << MSG_FIELD_INDEX_GET(cmds[i]);
                ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
                bytes += sizeof(dword);
                lastFieldMaxVarBytes = currFieldMaxVarBytes;
                break;
            }
            case MSG_FIELD_STRUCT:
                // One structure per definition, without nesting, since all the words after it
                // belong to its item.
                ASSERT(!structCmdStartBytes);
                structMaxCount = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
                bytes += sizeof(dword);
                structCmdStartBytes = bytes;
                break;
            default:
                ASSERT_NO_CASE(cmds[i]);
        }
    }
    // A definition may not end on a VARCOUNT whose blob never came.
    ASSERT(!lastFieldMaxVarBytes);
    DefSize size = {bytes, 0};
    if (structCmdStartBytes) {
        const uint32_t structItemBytes = bytes - structCmdStartBytes;
        ASSERT(structItemBytes);
        size.itemBytes = structItemBytes;
        // bytes already contains one item, so adding structMaxCount more gives the extra one in
        // the bound.
        size.bound = bytes + structItemBytes * structMaxCount;
    }
    return size;
}

// The registry. Start-up initialisers of other modules may register before this file's own
// initialiser has made the lock; they run on the single start-up thread, so they go unlocked.
alignas(CCritSect) uint8_t s_lockStorage[sizeof(CCritSect)];
bool s_lockInUse;
// A pointer rather than an object, so it is null before any initialiser runs and the first
// registration can create the list whatever the start-up order.
TList<CMsgChannel>* s_channels;

CCritSect& RegistryLock() {
    return *reinterpret_cast<CCritSect*>(s_lockStorage);
}

class CRegistryScope {
public:
    // The flag is remembered so that the destructor leaves the lock exactly when this scope
    // entered it, even if s_lockInUse changes in between.
    CRegistryScope() : m_taken(s_lockInUse) {
        if (m_taken)
            RegistryLock().Enter();
    }
    ~CRegistryScope() {
        if (m_taken)
            RegistryLock().Leave();
    }
    CRegistryScope(const CRegistryScope&) = delete;
    CRegistryScope& operator=(const CRegistryScope&) = delete;

private:
    bool m_taken;
};

CMsgChannel* FindChannel(uint32_t protocol, const void* owner) {
    if (!s_channels)
        return nullptr;
    for (CMsgChannel* channel = s_channels->Head(); channel; channel = s_channels->Next(channel))
        if (channel->m_protocol == protocol && channel->m_owner == owner)
            return channel;
    return nullptr;
}

// The caller must hold a CRegistryScope, and must have unlinked the channel first when giving up
// the registry's own reference.
void ReleaseLocked(CMsgChannel* channel) {
    if (--channel->m_refCount == 0)
        DEL(channel);
}

class CRegistryLife {
public:
    CRegistryLife() {
        new (s_lockStorage) CCritSect;
        s_lockInUse = true;
    }
    ~CRegistryLife() {
        {
            // The inner block ends this scope, and so leaves the lock, before the lock is retired
            // and destroyed below.
            CRegistryScope scope;
            if (s_channels) {
                while (CMsgChannel* channel = s_channels->Head()) {
                    // Unlinking is what advances the loop. A channel still held by a connection
                    // survives here and is deleted by its last MsgChannelRelease.
                    s_channels->Unlink(channel);
                    ReleaseLocked(channel);
                }
                DEL(s_channels);
                s_channels = nullptr;
            }
        }
        s_lockInUse = false;
        RegistryLock().~CCritSect();
    }
    CRegistryLife(const CRegistryLife&) = delete;
    CRegistryLife& operator=(const CRegistryLife&) = delete;
};
CRegistryLife s_registryLife;

// Grows a table to hold every id of the rows, new slots empty.
template <class Row>
void GrowRows(TArray<Row>* table, const Row* msgs, uint32_t count) {
    uint32_t rows = table->Count();
    for (uint32_t i = 0; i < count; ++i) {
        // At least one word is needed because the id is read from cmds[0]; a count of 0 is also
        // the mark of an empty slot.
        ASSERT(msgs[i].count);
        const uint32_t messageId = msgs[i].cmds[0];
        ASSERT(messageId <= 0xFFFF);
        if (messageId >= rows)
            rows = messageId + 1;
    }
    const uint32_t old = table->Count();
    table->SetCount(rows);
    // Ids may have gaps. A table of 3 rows given ids 1 and 7 grows to 8, and slots 3 to 7 are
    // cleared so that unused ones read as unregistered.
    for (uint32_t i = old; i < rows; ++i)
        table->Ptr()[i] = Row{};
}

}  // namespace

uint32_t MsgDefValidate(const MsgField* cmds, uint32_t count, uint32_t fieldLimit) {
    return MeasureDef(cmds, count, fieldLimit).bound;
}

uint32_t MsgDefRecordBytes(const MsgField* cmds, uint32_t count) {
    const DefSize size = MeasureDef(cmds, count, MSG_FIELD_LIMIT_LARGE);
    // Takes off the extra item of the bound, leaving room for exactly the maximum item count: 44 -
    // 8 = 36 in the example above. Without a structure itemBytes is 0 and the bound is already
    // exact.
    return size.bound - size.itemBytes;
}

CMsgChannel::CMsgChannel(uint32_t protocol, const void* owner) : m_protocol(protocol), m_owner(owner) {}

CMsgChannel::~CMsgChannel() {
    ASSERT(!m_refCount);
}

void MsgChannelRegister(uint32_t protocol, const void* owner, const MsgSendDef* sendRows, uint32_t sendCount,
                        const MsgRecvDef* recvRows, uint32_t recvCount) {
    CRegistryScope scope;
    if (!s_channels)
        s_channels = NEW(TList<CMsgChannel>, &CMsgChannel::m_link);
    CMsgChannel* channel = FindChannel(protocol, owner);
    if (!channel) {
        channel = NEW(CMsgChannel, protocol, owner);
        s_channels->LinkTail(channel);
        ++channel->m_refCount;
    }
    // Only the registry may hold the channel while its tables change: holders use rows without the
    // lock, and took m_maxRecordBytes as a copy that a larger new row would outgrow.
    ASSERT(channel->GetRefCount() == 1);

    const bool wide = protocol & 0x80;
    if (sendCount) {
        ASSERT(sendRows);
        GrowRows(&channel->m_sendMsgs, sendRows, sendCount);
        // With protocol 0x01 and no owner, sent fields are held to 512 bytes and received ones to
        // 4096; with an owner it is the reverse. Protocol 0x81 gets 4096 both ways.
        const uint32_t maxFieldBytes = (!owner && !wide) ? MSG_FIELD_LIMIT_SMALL : MSG_FIELD_LIMIT_LARGE;
        for (uint32_t i = 0; i < sendCount; ++i) {
            // The row is copied but its cmds pointer is shared, so the caller's field words must
            // outlive the channel.
            const MsgSendDef* src = &sendRows[i];
            MsgSendDef* dst = &channel->m_sendMsgs[src->cmds[0]];
            ASSERT(!dst->count);
            *dst = *src;
            const uint32_t bytes = MsgDefValidate(src->cmds, src->count, maxFieldBytes);
            ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
        }
    }
    if (recvCount) {
        ASSERT(recvRows);
        GrowRows(&channel->m_recvMsgs, recvRows, recvCount);
        const uint32_t maxFieldBytes = (owner && !wide) ? MSG_FIELD_LIMIT_SMALL : MSG_FIELD_LIMIT_LARGE;
        for (uint32_t i = 0; i < recvCount; ++i) {
            const MsgRecvDef* src = &recvRows[i];
            MsgRecvDef* dst = &channel->m_recvMsgs[src->cmds[0]];
            // A filled slot means the id was registered before, either in this call or in an
            // earlier one.
            ASSERT(!dst->count);
            ASSERT(src->dispatch);
            *dst = *src;
            const uint32_t bytes = MsgDefValidate(src->cmds, src->count, maxFieldBytes);
            ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
            // Tracks the largest receive bound, which MsgChannelAcquire reports; send rows do not
            // count towards it.
            if (bytes > channel->m_maxRecordBytes)
                channel->m_maxRecordBytes = bytes;
        }
    }
}

void MsgChannelUnregister(uint32_t protocol, const void* owner) {
    CRegistryScope scope;
    CMsgChannel* channel = FindChannel(protocol, owner);
    if (!channel)
        return;
    // Once unlinked, the channel can no longer be found. Registering the same pair again makes a
    // new channel, even while connections still hold this one.
    s_channels->Unlink(channel);
    ReleaseLocked(channel);
}

CMsgChannel* MsgChannelAcquire(uint32_t protocol, const void* owner, uint32_t* maxRecordBytes) {
    CRegistryScope scope;
    CMsgChannel* channel = FindChannel(protocol, owner);
    if (!channel) {
        *maxRecordBytes = 0;
        return nullptr;
    }
    // Counted under the same lock as the lookup, so an unregister on another thread cannot delete
    // the channel in between.
    ++channel->m_refCount;
    *maxRecordBytes = channel->m_maxRecordBytes;
    return channel;
}

void MsgChannelRelease(CMsgChannel* channel) {
    ASSERT(channel);
    CRegistryScope scope;
    ReleaseLocked(channel);
}

const MsgSendDef* MsgChannelGetSendMsg(CMsgChannel* channel, uint32_t messageId) {
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendDef* sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgRecvDef* MsgChannelGetRecvMsg(CMsgChannel* channel, uint32_t messageId) {
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvDef* recvMsg = &channel->m_recvMsgs[messageId];
    // Slots in id gaps exist but have count 0, and are reported like ids beyond the table.
    return recvMsg->count ? recvMsg : nullptr;
}
