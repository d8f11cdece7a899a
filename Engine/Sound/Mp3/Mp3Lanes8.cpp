// The filter bank's lane kernels eight lanes wide. Built for AVX2 alone; called only where the
// processor has it.
#include <cstdint>

namespace Mp3Lanes8 {
typedef float Mp3Vec __attribute__((vector_size(32)));
typedef int32_t Mp3VecI __attribute__((vector_size(32)));
constexpr int MP3_LANES = 8;
#include "Engine/Sound/Mp3/Mp3LanesInt.h"
}  // namespace Mp3Lanes8
