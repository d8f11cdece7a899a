// The filter bank's lane kernels eight lanes wide. Built for AVX2 alone; called only where the
// processor has it.
#include <cstdint>

namespace Mp3Lanes8 {
typedef float Mp3Vec __attribute__((vector_size(32)));
typedef int32_t Mp3VecI __attribute__((vector_size(32)));
constexpr int MP3_LANES = 8;
// Lane l of row k becomes lane k of row l: pairs, then quadruples within each 128-bit half, then
// the halves.
inline void Transpose(Mp3Vec* r) {
    Mp3Vec t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
inline Mp3Vec Reverse(Mp3Vec v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}
#include "Engine/Sound/Mp3/Mp3LanesInt.h"
}  // namespace Mp3Lanes8
