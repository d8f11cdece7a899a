// The filter bank's lane kernels four lanes wide: SSE2, which every x86-64 processor has.
#include <cstdint>

namespace Mp3Lanes4 {
typedef float Mp3Vec __attribute__((vector_size(16)));
typedef int32_t Mp3VecI __attribute__((vector_size(16)));
constexpr int MP3_LANES = 4;
#include "Engine/Sound/Mp3/Mp3LanesInt.h"
}  // namespace Mp3Lanes4
