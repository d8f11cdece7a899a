/*
 * Reads and writes the tagged headers of sub-chunks in a byte buffer, and splits a bounded list of
 * wide names. The readers measure what is left before touching a byte and move the caller's cursor
 * in place, so a false result can still leave the cursor past a header. Writing takes an order:
 * MsChunkBegin appends the header and hands out an offset, the caller appends the payload, then
 * MsChunkEnd uses that offset to fill in the count.
 */
#include "Engine/Map/Services/MsChunk.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace MsChunkDetail {

constexpr uint32_t SIZED_HEAD = 5;

// The bytes from cursor to end, 0 when the cursor already passed it.
inline uint64_t Left(const uint8_t* cursor, const uint8_t* end) {
    return cursor < end ? uint64_t(end - cursor) : 0;
}

// The count follows a one-byte tag and may be unaligned, so it is copied out rather than read
// through a uint32_t pointer.
inline uint32_t LoadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

}  // namespace MsChunkDetail

bool MsChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                 uint32_t* outBytes) {
    using namespace MsChunkDetail;
    ASSERT(tag < 256);
    if (stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOAT) {
        if (Left(*cursor, end) < SIZED_HEAD)
            return false;
        const uint8_t found = (*cursor)[0];
        const uint32_t bytes = LoadU32(*cursor + 1);
        *cursor += SIZED_HEAD;
        // A mismatch returns before outBytes is written, so the caller's value stays as it was.
        if (found != tag)
            return false;
        if (outBytes)
            *outBytes = bytes;
        // The count is already stored when this fails, so outBytes can hold a size larger than
        // what remains.
        return bytes <= Left(*cursor, end);
    }
    ASSERT(outBytes == nullptr);
    if (!Left(*cursor, end))
        return false;
    const uint8_t found = (*cursor)[0];
    *cursor += 1;
    return found == tag;
}

bool MsChunkReadAny(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* outTag,
                    uint32_t* outBytes) {
    using namespace MsChunkDetail;
    if (stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOAT) {
        if (Left(*cursor, end) < SIZED_HEAD)
            return false;
        *outTag = (*cursor)[0];
        const uint32_t bytes = LoadU32(*cursor + 1);
        *cursor += SIZED_HEAD;
        if (outBytes)
            *outBytes = bytes;
        return bytes <= Left(*cursor, end);
    }
    if (!Left(*cursor, end))
        return false;
    *outTag = (*cursor)[0];
    *cursor += 1;
    return true;
}

bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    using namespace MsChunkDetail;
    ASSERT(stage != MAP_STAGE_STRIP);
    if (Left(*cursor, end) < SIZED_HEAD)
        return false;
    const uint32_t bytes = LoadU32(*cursor + 1);
    // The head is known to fit here, so the subtraction cannot go below 0.
    const uint64_t left = Left(*cursor, end) - SIZED_HEAD;
    // Never form a pointer beyond the chunk: a payload that does not fit leaves the cursor at end.
    if (bytes > left) {
        *cursor = end;
        return false;
    }
    *cursor += SIZED_HEAD + bytes;
    return true;
}

void MsChunkBegin(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t* outSizeOffset,
                  TArray<uint8_t>* buffer) {
    ASSERT(tag < 256);
    if (stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOAT) {
        // Taken before New grows the buffer: the count starts one byte after the tag.
        if (outSizeOffset)
            *outSizeOffset = buffer->Count() + 1;
        uint8_t* head = buffer->New(MsChunkDetail::SIZED_HEAD);
        head[0] = uint8_t(tag);
        std::memcpy(head + 1, &bytes, sizeof(bytes));
        return;
    }
    buffer->Add(uint8_t(tag));
}

void MsChunkEnd(uint32_t stage, uint32_t sizeOffset, TArray<uint8_t>* buffer) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(sizeOffset + 4 <= buffer->Count());
    // The four count bytes are not payload: a header at index 6 gives offset 7, and three payload
    // bytes make 14 in total, so 14 - 7 - 4 = 3.
    const uint32_t bytes = buffer->Count() - sizeOffset - 4;
    std::memcpy(buffer->Ptr() + sizeOffset, &bytes, sizeof(bytes));
}

// Names found before a failure stay in out, and the pointers refer into the caller's list, which
// must outlive them.
bool MsSplitNames(const char* layer, const char16_t* names, uint32_t nameChars,
                  TArray<const char16_t*>* out) {
    if (!names)
        return true;
    uint32_t at = 0;
    for (;;) {
        if (at >= nameChars) {
            LogMsg(LOG_ERROR, "%s: the name list has no end", layer);
            return false;
        }
        // A zero where a name would start is the empty name that ends the list.
        if (!names[at])
            return true;
        const uint32_t start = at;
        while (at < nameChars && names[at])
            ++at;
        if (at >= nameChars) {
            LogMsg(LOG_ERROR, "%s: a name of the list is not terminated", layer);
            return false;
        }
        out->Add(names + start);
        ++at;
    }
}
