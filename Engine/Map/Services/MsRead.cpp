/*
 * Copies fields out of a byte range, moving the cursor only past what was read.
 */
#include "Engine/Map/Services/MsRead.h"

#include <cstring>

namespace MapRead {

bool Bytes(const uint8_t** cursor, const uint8_t* end, void* out, uint32_t bytes) {
    if (*cursor > end || uint64_t(end - *cursor) < bytes)
        return false;
    std::memcpy(out, *cursor, bytes);
    *cursor += bytes;
    return true;
}

// The fields are consumed in order, so a wrong signature or version still leaves the cursor five
// bytes further on.
bool Head(const uint8_t** cursor, const uint8_t* end, uint32_t signature, uint8_t version) {
    uint32_t foundSignature = 0;
    uint8_t foundVersion = 0;
    return Field(cursor, end, &foundSignature) && Field(cursor, end, &foundVersion) &&
           foundSignature == signature && foundVersion == version;
}

}  // namespace MapRead
