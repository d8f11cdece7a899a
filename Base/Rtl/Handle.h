// Handles: every object handed to other subsystems by handle sits behind one record of a single
// process-wide table. The record carries the object, a type name for diagnostics, a four-letter
// access key that every lookup must match, and optional close and duplicate callbacks. Objects
// count references; each handle holds one.
#pragma once

#include "Base/Os/Mem.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The base of every object behind a handle. Allocate with new (or NEW); the last handle's close
// deletes it through the virtual destructor.
class CHandleObject {
public:
    CHandleObject() = default;
    virtual ~CHandleObject();
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;

    // Handle objects live in MemAlloc'd storage however they were made.
    static void* operator new(size_t bytes) { return MemAlloc(bytes, 0, __FILE__, __LINE__); }
    static void* operator new(size_t bytes, const char* file, int line) {
        return MemAlloc(bytes, 0, file, line);
    }
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void* block) { MemFree(block); }
    static void operator delete(void* block, const char*, int) { MemFree(block); }
    static void operator delete(void*, void*) {}

    std::atomic<int32_t> m_refCount{0};
};

struct HandleRec;
using HandleCloseProc = void (*)(HandleRec* rec);
using HandleDuplicateProc = void (*)(HandleRec* oldRec, HandleRec* newRec);

struct HandleRec {
    CHandleObject* object;  // null while the record is free
    union {
        const char* typeName;  // while in use
        HandleRec* nextFree;   // while free
    };
    uint32_t accessKey;  // 0 matches any key; all ones while free
    HandleCloseProc closeCallback;
    HandleDuplicateProc duplicateCallback;
};

constexpr uint32_t HANDLE_CHUNK_RECORDS = 256;

// Access keys are four-character codes read as a big-endian number: HandleKey("file") is
// 0x66696C65.
constexpr uint32_t HandleKey(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The value of a handle is the address of its record.
HandleRec* HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                        HandleCloseProc closeCallback, HandleDuplicateProc duplicateCallback);
// Null for a null handle; asserts on a free record or a key mismatch.
CHandleObject* HandleGetObject(const HandleRec* handle, uint32_t accessKey);
void HandleClose(HandleRec* handle);
void HandleCloseSafe(HandleRec* handle);  // ignores a null handle
HandleRec* HandleDuplicate(HandleRec* handle);

// Table diagnostics: records in use and 256-record chunks allocated. Chunks stay until exit, so a
// stale handle always finds a record to assert on.
uint32_t HandleGetAllocCount();
uint32_t HandleGetChunkCount();

// Declares a handle type that is its own opaque pointer type, distinct from every other handle.
#define HANDLE_DECLARE(name) typedef struct name##__* name

// One kind of handle: its opaque type H, its object class T, its type name and key, and its
// callbacks. A subsystem keeps one constant of this kind and goes through it for every handle of
// that type, so the key check can never be skipped:
//     HANDLE_DECLARE(HFile);
//     constexpr THandleKind<HFile, CFile> s_fileHandles{"HFile", HandleKey("file")};
//     HFile file = s_fileHandles.Create(object);  CFile* object = s_fileHandles.Get(file);
template <class H, class T>
struct THandleKind {
    const char* typeName;
    uint32_t accessKey;
    HandleCloseProc closeCallback = nullptr;
    HandleDuplicateProc duplicateCallback = nullptr;

    static HandleRec* Rec(H handle) { return reinterpret_cast<HandleRec*>(handle); }
    static H FromRec(HandleRec* rec) { return reinterpret_cast<H>(rec); }

    H Create(T* object) const {
        return FromRec(HandleCreate(object, typeName, accessKey, closeCallback, duplicateCallback));
    }
    T* Get(H handle) const { return static_cast<T*>(HandleGetObject(Rec(handle), accessKey)); }
    // The close and duplicate operations check the key first, so a handle of another kind asserts.
    void Close(H handle) const {
        Get(handle);
        HandleClose(Rec(handle));
    }
    void CloseSafe(H handle) const {
        if (handle)
            Close(handle);
    }
    H Duplicate(H handle) const {
        Get(handle);
        return FromRec(HandleDuplicate(Rec(handle)));
    }
};
