/*
 * Builds the 256-byte RC4 permutation from a key, then XORs data with the keystream drawn from it;
 * Rc4Init must come before Rc4Process, and each Rc4Process call continues where the last one
 * stopped.
 */
#include "Base/Crypt/Rc4.h"

#include "Base/Os/Assert.h"

void Rc4Init(Rc4State* state, uint32_t bytes, const void* data) {
    ASSERT(bytes);
    ASSERT(data);
    const uint8_t* key = static_cast<const uint8_t*>(data);
    uint8_t* s = state->s;
    for (uint32_t k = 0; k < 256; ++k)
        s[k] = uint8_t(k);
    uint32_t index1 = 0;
    uint8_t index2 = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        ASSERT(index1 < bytes);
        const uint8_t t = s[k];
        index2 = uint8_t(index2 + key[index1] + t);
        s[k] = s[index2];
        s[index2] = t;
        // Wraps the key position: a 5-byte key supplies key[0] again at k = 5.
        if (++index1 == bytes)
            index1 = 0;
    }
    state->i = 0;
    state->j = 0;
}

void Rc4Process(Rc4State* state, void* dst, const void* src, uint32_t bytes) {
    ASSERT(dst || !bytes);
    ASSERT(src || !bytes);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    uint8_t* s = state->s;
    uint8_t i = uint8_t(state->i);
    uint8_t j = uint8_t(state->j);
    for (uint32_t k = 0; k < bytes; ++k) {
        i = uint8_t(i + 1);
        const uint8_t si = s[i];
        j = uint8_t(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        // in[k] is read before out[k] is written, which lets dst equal src.
        out[k] = in[k] ^ s[uint8_t(si + sj)];
    }
    state->i = i;
    state->j = j;
}
