/*
 * Holds a chunked container as a handle-owned table of chunks keyed by id, with a running total of
 * the bytes a save would produce. Opening indexes the chunks in place within one buffer, while
 * writing gives a chunk its own buffer. Reads are counted borrows and a write is a begin/end pair,
 * and asserts keep the two from overlapping on one chunk. Saving relies on the running total, so
 * each change to a chunk's size must adjust it.
 */
#include "Base/Services/Riff.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Base/Services/KeyHash.h"

#include <cstring>

namespace {

constexpr uint32_t CHUNK_FLAG_WRITE_LOCK = 1;

// Copies through memcpy because chunk headers follow a five-byte file header and data of any
// length, so words can lie at any address.
uint32_t ReadWord(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteWord(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, sizeof(value));
}

// The data pointer refers either to the container's buffer, after RiffOpen, or to this chunk's
// writeBuffer, after RiffChunkWriteEnd; it is not freed separately.
struct CRiffChunk {
    uint32_t id = 0;
    uint32_t flags = 0;
    // Number of outstanding RiffChunkRead borrows; RiffChunkWriteBegin asserts that it is zero
    // before the bytes are replaced.
    uint32_t readLock = 0;
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    TArray<uint8_t> writeBuffer{256};
    THashLink<CRiffChunk> link;

    // The bytes the chunk adds to a saved container.
    uint64_t SavedBytes() const { return bytes ? uint64_t(bytes) + RIFF_CHUNK_HEADER_BYTES : 0; }
};

class CRiff : public CHandleObject {
public:
    ~CRiff() override {
        while (CRiffChunk* chunk = m_chunks.Head()) {
            m_chunks.Unlink(chunk);
            DEL(chunk);
        }
        if (!(m_flags & RIFF_OPEN_KEEP_DATA))
            MemFree(m_ownData);
    }

    CRiffChunk* Find(uint32_t id) const {
        return m_chunks.FindIf(KeyHash64(id), [id](const CRiffChunk* chunk) { return chunk->id == id; });
    }
    CRiffChunk* Add(uint32_t id) {
        CRiffChunk* chunk = NEW(CRiffChunk);
        chunk->id = id;
        m_chunks.Add(chunk, KeyHash64(id));
        return chunk;
    }

    uint32_t m_type = RIFF_TYPE_INVALID;
    uint32_t m_flags = 0;
    // Kept wider than the format's sizes so that no sum of chunks can wrap; a save checks that the
    // total fits.
    uint64_t m_bytes = RIFF_HEADER_BYTES;
    // Private copy of the input that chunk data points into, so it must live as long as the
    // chunks. It stays null for created containers and for RIFF_OPEN_KEEP_DATA, where the caller
    // owns the buffer.
    uint8_t* m_ownData = nullptr;
    THashTable<CRiffChunk> m_chunks{&CRiffChunk::link};
};

constexpr THandleKind<HRiff, CRiff> s_riffs{"HRiff", 0};

CRiff* RiffOf(HRiff handle) {
    CRiff* riff = s_riffs.Get(handle);
    ASSERT(riff);
    return riff;
}

}  // namespace

uint32_t RiffGetType(uint32_t bytes, const void* data) {
    ASSERT(data);
    if (bytes < RIFF_HEADER_BYTES)
        return RIFF_TYPE_INVALID;
    const uint8_t* header = static_cast<const uint8_t*>(data);
    if (ReadWord(header) != RIFF_SIGNATURE || header[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    // A type byte of 0 also comes out as RIFF_TYPE_INVALID, since that constant is 0.
    return header[4];
}

HRiff RiffOpen(uint32_t flags, uint32_t bytes, const void* data) {
    ASSERT(data);
    ASSERT(!(flags & ~(RIFF_OPEN_KEEP_DATA | RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)));
    if (RiffGetType(bytes, data) == RIFF_TYPE_INVALID) {
        LogMsg(LOG_ERROR, "Riff: Invalid container header (%u bytes)", bytes);
        return nullptr;
    }
    CRiff* riff = new CRiff;
    riff->m_flags = flags;
    const uint8_t* buffer = static_cast<const uint8_t*>(data);
    if (!(flags & RIFF_OPEN_KEEP_DATA)) {
        riff->m_ownData = static_cast<uint8_t*>(MemDup(data, bytes, 0, __FILE__, __LINE__));
        buffer = riff->m_ownData;
    }
    riff->m_type = buffer[4];

    uint32_t offset = RIFF_HEADER_BYTES;
    // The subtraction cannot wrap: the header check guarantees at least 5 bytes, and offset only
    // advances by sizes checked against what is left. With 16 bytes and one 3-byte chunk, offset
    // goes from 5 to 16 and the loop ends.
    while (bytes - offset >= RIFF_CHUNK_HEADER_BYTES) {
        const uint32_t id = ReadWord(buffer + offset);
        const uint32_t chunkBytes = ReadWord(buffer + offset + 4);
        const uint32_t dataOffset = offset + RIFF_CHUNK_HEADER_BYTES;
        // Compares with the remaining bytes instead of adding chunkBytes to dataOffset, a sum that
        // a huge count could wrap past 32 bits.
        if (chunkBytes > bytes - dataOffset)
            break;
        // Advances before the empty-chunk test, so that its continue moves on to the next header.
        offset = dataOffset + chunkBytes;
        if (!chunkBytes) {
            LogMsg(LOG_PERF, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        CRiffChunk* chunk = riff->Find(id);
        // A repeated id gives up its earlier size before the new one is added below, so the total
        // counts the id once.
        if (chunk)
            riff->m_bytes -= chunk->SavedBytes();
        else
            chunk = riff->Add(id);
        chunk->data = buffer + dataOffset;
        chunk->bytes = chunkBytes;
        riff->m_bytes += chunk->SavedBytes();
    }
    return s_riffs.Create(riff);
}

HRiff RiffCreate(uint32_t type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    CRiff* riff = new CRiff;
    riff->m_type = type;
    riff->m_flags = RIFF_CREATE_WRITE;
    return s_riffs.Create(riff);
}

void RiffClose(HRiff riff) {
    s_riffs.Close(riff);
}

uint32_t RiffGetContainerType(HRiff handle) {
    return RiffOf(handle)->m_type;
}

uint32_t RiffGetSavedBytes(HRiff handle) {
    const CRiff* riff = RiffOf(handle);
    // The total is 64-bit, so it has to fit before it is narrowed.
    ASSERT(riff->m_bytes <= 0xFFFFFFFF);
    return uint32_t(riff->m_bytes);
}

const void* RiffChunkRead(HRiff handle, uint32_t id, uint32_t* bytes) {
    CRiff* riff = RiffOf(handle);
    ASSERT(bytes);
    *bytes = 0;
    CRiffChunk* chunk = riff->Find(id);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->bytes)
        return nullptr;
    // Counted only for a non-null result, so a caller that got null must not call
    // RiffChunkRelease.
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkRelease(HRiff handle, uint32_t id) {
    CRiffChunk* chunk = RiffOf(handle)->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->readLock;
}

// Replaces or adds a chunk in two steps: this call takes the old size out of the total and locks
// the chunk, and RiffChunkWriteEnd adds the new size. An append-only container asserts on an id
// that is already present, and one opened without a write or append flag asserts on any write.
TArray<uint8_t>* RiffChunkWriteBegin(HRiff handle, uint32_t id) {
    CRiff* riff = RiffOf(handle);
    ASSERT(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    CRiffChunk* chunk = riff->Find(id);
    if (chunk) {
        ASSERT(!(riff->m_flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        if (chunk->bytes) {
            // Strictly greater, because the five header bytes remain in the total after every
            // chunk is taken out.
            ASSERT(riff->m_bytes > chunk->SavedBytes());
            riff->m_bytes -= chunk->SavedBytes();
        }
        chunk->data = nullptr;
        // A zero size keeps an unfinished chunk out of RiffSave, in agreement with the reduced
        // total.
        chunk->bytes = 0;
    } else {
        chunk = riff->Add(id);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->writeBuffer.Clear();
    return &chunk->writeBuffer;
}

void RiffChunkWriteEnd(HRiff handle, uint32_t id) {
    CRiff* riff = RiffOf(handle);
    CRiffChunk* chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    ASSERT(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // Pointer and count are captured here, so the caller must not change the buffer afterwards.
    // Writing 12 bytes adds 20 to the total with the chunk header; writing none adds nothing.
    chunk->data = chunk->writeBuffer.Ptr();
    chunk->bytes = chunk->writeBuffer.Count();
    riff->m_bytes += chunk->SavedBytes();
}

void RiffSave(HRiff handle, TArray<uint8_t>* out) {
    const CRiff* riff = RiffOf(handle);
    ASSERT(out);
    // A saved container's sizes are 32-bit, and so is the array that receives it.
    ASSERT(riff->m_bytes <= 0xFFFFFFFFull - out->Count());
    // Bytes already in out are kept: with 4 present and a 16-byte container, writing starts at 4
    // and out ends at 20.
    const uint32_t start = out->Count();
    out->SetCount(start + uint32_t(riff->m_bytes));
    uint8_t* ptr = out->Ptr() + start;
    uint8_t* const term = ptr + riff->m_bytes;
    WriteWord(ptr, RIFF_SIGNATURE);
    ptr[4] = uint8_t(riff->m_type);
    ptr += RIFF_HEADER_BYTES;
    for (const CRiffChunk* chunk = riff->m_chunks.Head(); chunk; chunk = riff->m_chunks.Next(chunk)) {
        if (!chunk->bytes)
            continue;
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        const uint8_t* chunkTerm = ptr + chunk->SavedBytes();
        ASSERT(chunkTerm <= term);
        WriteWord(ptr, chunk->id);
        WriteWord(ptr + 4, chunk->bytes);
        MemCopy(ptr + RIFF_CHUNK_HEADER_BYTES, chunk->data, chunk->bytes);
        ptr += chunk->SavedBytes();
    }
    // Holds only if the running total matches the chunks just written, which checks the
    // bookkeeping of the open and write calls.
    ASSERT(ptr == term);
}

// Returns a pointer into the chunk data itself, so the string is usable only while those bytes
// are. A cursor that has reached end gives null.
const char* RiffParseStringA(const uint8_t** cursor, const uint8_t* end) {
    ASSERT(cursor);
    ASSERT(*cursor);
    const uint8_t* start = *cursor;
    if (start >= end)
        return nullptr;
    const void* terminator = std::memchr(start, 0, size_t(end - start));
    if (!terminator)
        return nullptr;
    *cursor = static_cast<const uint8_t*>(terminator) + 1;
    return reinterpret_cast<const char*>(start);
}

const char16_t* RiffParseString(const uint8_t** cursor, const uint8_t* end, TArray<char16_t>* store) {
    ASSERT(cursor);
    ASSERT(*cursor);
    ASSERT(store);
    const uint8_t* start = *cursor;
    // Steps in whole units from the start, so a terminator counts only at an even distance from
    // it, and an odd last byte is ignored. The bytes 41 00 42 00 00 00 give two characters, a
    // store of three units and a cursor moved by 6.
    for (const uint8_t* p = start; p < end && end - p >= 2; p += 2) {
        char16_t unit;
        std::memcpy(&unit, p, sizeof(unit));
        if (!unit) {
            const uint32_t chars = uint32_t(p - start) / 2;
            store->SetCount(chars + 1);
            MemCopy(store->Ptr(), start, size_t(chars) * 2);
            (*store)[chars] = 0;
            *cursor = p + 2;
            return store->Ptr();
        }
    }
    return nullptr;
}
