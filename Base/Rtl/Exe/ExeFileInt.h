// Objects of the file layer, shared by its sources only.
#pragma once

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/ExeFile.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t OP_READY = 0;
constexpr uint32_t OP_READING = 1;
constexpr uint32_t OP_WRITING = 2;

// The head of a data buffer; the data follows at BUFFER_HEAD_BYTES, then two zero bytes so that
// text data is always terminated.
struct ExeFileBuffer {
    std::atomic<int32_t> refCount;
    uint32_t corrupt;
    uint32_t crc;  // the CRC-32 a read must produce; 0 = no check
    uint32_t extraBytes;
    HIoFile file;
    uint32_t ioId;
    uint32_t lockCount;  // readers holding the data
    uint32_t totalBytes;
    uint32_t op;
    uint32_t opBytes;
    uint32_t refused;  // its last write the disk did not take
    uint32_t staged;   // written where no table points yet: a refusal concerns only its own save
};
constexpr size_t BUFFER_HEAD_BYTES = 64;
static_assert(sizeof(ExeFileBuffer) <= BUFFER_HEAD_BYTES);

struct ExeFileObject {
    virtual ~ExeFileObject();
    virtual void OnNotify(uint32_t code);
    // A write or flush of the file the disk refused; comes before the notification it belongs to.
    virtual void OnWriteRefused();

    std::atomic<int32_t> refCount{1};
    char16_t* path = nullptr;
    HIoFile conn = nullptr;
    uint32_t openStatus = 0;
    uint32_t kind = 0;  // 1 archive file, 0 standalone
    uint64_t writeTime = 0;
    uint32_t ioCount = 0;   // operations in flight; the object is not destroyed before they end
    uint32_t lastIoId = 0;  // of the last operation issued, notifying or not
};

struct ExeArchiveMember {
    int32_t refCount;
    uint32_t key;  // the stream's table index
    ExeArchiveFile* owner;
    uint32_t fileId;
    uint8_t stream;
    ExeFileBuffer* buffer;
};

struct ExeArchiveFile : ExeFileObject {
    ~ExeArchiveFile() override;
    void OnNotify(uint32_t code) override;
    void OnWriteRefused() override;

    ArchiveMgr* archiveMgr = nullptr;
    ExeArchiveMember* activeFile = nullptr;
    bool writable = false;
    bool modified = false;
    uint32_t lastWriteId = 0;  // reads wait for it: operations of a file may run in any order
    bool opening = false;      // being read or made, and not yet shared with other openers
    TArray<ExeArchiveMember*> members;
};

CCritSect& ExeFileLock();
void ExeArchiveAddRef(ExeArchiveFile* archive);
