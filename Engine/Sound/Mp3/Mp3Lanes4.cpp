// The filter bank's lane kernels four lanes wide: SSE2, which every x86-64 processor has.
#include <cstdint>

namespace Mp3Lanes4 {
typedef float Mp3Vec __attribute__((vector_size(16)));
typedef int32_t Mp3VecI __attribute__((vector_size(16)));
constexpr int MP3_LANES = 4;
// Lane l of row k becomes lane k of row l.
inline void Transpose(Mp3Vec* r) {
    const Mp3Vec t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const Mp3Vec t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const Mp3Vec t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const Mp3Vec t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
inline Mp3Vec Reverse(Mp3Vec v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}
#include "Engine/Sound/Mp3/Mp3LanesInt.h"
}  // namespace Mp3Lanes4
