// The least form of the map core's sub-chunk reader: only what the map's feature chunks need to
// read their sub-chunk heads, until the map core provides it.
#pragma once

#include <cstdint>
#include <cstring>

// Map chunk stages: 0 and 2 carry a byte count after each tag, 1 (stripped) the tag alone.
constexpr uint32_t MS_STAGE_STRIPPED = 1;

// Whether a sub-chunk head with this tag is next. The cursor moves past the head, also when the
// tag differs; in stages 0 and 2 the declared bytes must fit before end.
inline bool MsChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                        uint32_t* bytes) {
    const uint32_t head = stage == MS_STAGE_STRIPPED ? 1u : 5u;
    if (end - *cursor < int64_t(head)) {
        *cursor = end;
        return false;
    }
    const uint8_t found = (*cursor)[0];
    uint32_t size = 0;
    if (head == 5)
        std::memcpy(&size, *cursor + 1, sizeof(size));
    *cursor += head;
    if (bytes)
        *bytes = size;
    if (found != tag)
        return false;
    return head == 1 || size <= uint64_t(end - *cursor);
}
