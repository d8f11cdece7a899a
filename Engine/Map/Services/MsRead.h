// Bounded little-endian reads of map chunk fields.
#pragma once

#include <cstdint>

// Little-endian field reads within [cursor, end); false, cursor kept, when the field is not there.
namespace MapRead {
bool Bytes(const uint8_t** cursor, const uint8_t* end, void* out, uint32_t bytes);
template <class T>
bool Field(const uint8_t** cursor, const uint8_t* end, T* out) {
    return Bytes(cursor, end, out, sizeof(T));
}
// The head most map chunks open with: a 32-bit signature and a version byte, both as expected.
bool Head(const uint8_t** cursor, const uint8_t* end, uint32_t signature, uint8_t version);
}  // namespace MapRead
