#include "Base/Rtl/Handle.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Str.h"

#include <new>

// Element count of an array member, without an object to take it from.
#ifndef marrsize
#define marrsize(type, member) \
    (sizeof(static_cast<type*>(nullptr)->member) / sizeof(static_cast<type*>(nullptr)->member[0]))
#endif

namespace {

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink<HandleChunk> link;
};

constexpr uint32_t KEY_FREE = 0xFFFFFFFF;

// Table state, all under the table lock. Freed records go onto the list that the selector names
// and new ones come from the other, so a closed handle's value is not handed out again at once.
HandleRec* s_freeList[2];
unsigned s_selector;
uint32_t s_allocCount;
uint32_t s_chunkCount;

// The lock and the chunk list are built on first use and never destroyed, so handles closed by
// static destructors at exit still find them, and the chunks stay reachable until the end.
struct HandleTable {
    CCritSect lock;
    TList<HandleChunk> chunks{&HandleChunk::link};
};

HandleTable& Table() {
    alignas(HandleTable) static unsigned char s_storage[sizeof(HandleTable)];
    static HandleTable* s_table = new (s_storage) HandleTable;
    return *s_table;
}

CCritSect& TableLock() {
    return Table().lock;
}

HandleRec* PopFree(unsigned list) {
    HandleRec* rec = s_freeList[list];
    if (rec)
        s_freeList[list] = rec->nextFree;
    return rec;
}

void PushFree(unsigned list, HandleRec* rec) {
    rec->nextFree = s_freeList[list];
    s_freeList[list] = rec;
}

// Called with the lock held.
HandleRec* TakeRecord() {
    HandleRec* rec = PopFree(!s_selector);
    if (!rec) {
        s_selector = !s_selector;
        rec = PopFree(!s_selector);
    }
    if (!rec) {
        ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
        ++s_chunkCount;
        auto* chunk = new (ALLOC(sizeof(HandleChunk))) HandleChunk;
        Table().chunks.LinkTail(chunk);
        // Pushed from the top down, so records come out in address order.
        for (uint32_t i = HANDLE_CHUNK_RECORDS; --i;) {
            chunk->rec[i].object = nullptr;
            chunk->rec[i].accessKey = KEY_FREE;
            PushFree(!s_selector, &chunk->rec[i]);
        }
        rec = &chunk->rec[0];
    }
    ++s_allocCount;
    ASSERT(s_allocCount);
    return rec;
}

[[noreturn]] void KeyMismatch(uint32_t accessKey, const HandleRec* rec, const char* file, int line) {
    // Wider than the 80 characters of a 32-bit build: the object is printed at full width.
    char text[96];
    StrPrintfA(text, arrsize(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%p)", accessKey,
               rec->accessKey, static_cast<const void*>(rec->object));
    AssertFailed(text, file, line);
}

}  // namespace

CHandleObject::~CHandleObject() {
    ASSERT(!m_refCount);
}

HandleRec* HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                        HandleCloseProc closeCallback, HandleDuplicateProc duplicateCallback) {
    ASSERT(object);
    object->m_refCount.fetch_add(1);
    HandleRec* rec;
    {
        CCritSectScope scope(TableLock());
        rec = TakeRecord();
    }
    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeCallback = closeCallback;
    rec->duplicateCallback = duplicateCallback;
    return rec;
}

CHandleObject* HandleGetObject(const HandleRec* handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    const HandleRec* rec = handle;
    ASSERT(rec->object);
    if (rec->accessKey && rec->accessKey != accessKey)
        KeyMismatch(accessKey, rec, __FILE__, __LINE__);
    return rec->object;
}

void HandleClose(HandleRec* handle) {
    ASSERT(handle);
    HandleRec* rec = handle;
    ASSERT(rec->object);

    int32_t prevCount = rec->object->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete rec->object;

    HandleCloseProc closeCallback = rec->closeCallback;
    rec->object = nullptr;
    rec->accessKey = KEY_FREE;
    if (closeCallback)
        closeCallback(rec);

    // Chunks are kept even when the last handle closes: a stale handle must still point at a
    // record that asserts, not at freed memory.
    CCritSectScope scope(TableLock());
    PushFree(s_selector, rec);
    ASSERT(s_allocCount);
    --s_allocCount;
}

void HandleCloseSafe(HandleRec* handle) {
    if (handle)
        HandleClose(handle);
}

HandleRec* HandleDuplicate(HandleRec* handle) {
    ASSERT(handle);
    HandleRec* rec = handle;
    ASSERT(rec->object);
    HandleRec* copy =
        HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeCallback, rec->duplicateCallback);
    if (rec->duplicateCallback)
        rec->duplicateCallback(rec, copy);
    return copy;
}

uint32_t HandleGetAllocCount() {
    CCritSectScope scope(TableLock());
    return s_allocCount;
}

uint32_t HandleGetChunkCount() {
    CCritSectScope scope(TableLock());
    return s_chunkCount;
}

#undef marrsize
