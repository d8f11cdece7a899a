/*
 * Draws pseudo-random numbers from two sources: generator state kept in a slot of the current
 * property context, and CRandom objects that carry their own state. A static initialiser registers
 * the slot's creator and destroyer and sets its first value, which must happen before a free
 * function is called. The float and range functions draw through RandomUnsigned, so a draw by one
 * caller shifts what later callers in the same context get.
 */
#include "Base/Rtl/Random.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"

namespace {

// The default context's generator lives in static storage, so it works before any allocation.
RandomContext s_defaultRandom = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1,
                                 RANDOM_DEFAULT_SEED2};

void* CreateRandomContext() {
    auto* context = static_cast<RandomContext*>(ALLOC(sizeof(RandomContext)));
    *context = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2};
    return context;
}

void DestroyRandomContext(void* value) {
    // The static state never came from ALLOC, so it must not reach FREE.
    if (value != &s_defaultRandom)
        FREE(value);
}

[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_RANDOM, CreateRandomContext),
                                                PropRegisterDestroy(PROP_SLOT_RANDOM, DestroyRandomContext),
                                                PropSet(PROP_SLOT_RANDOM, &s_defaultRandom));

RandomContext* GetRandomContext() {
    auto* context = static_cast<RandomContext*>(PropGet(PROP_SLOT_RANDOM));
    ASSERT(context);
    return context;
}

constexpr float TWO_POW_MINUS_32 = 1.0f / 4294967296.0f;
constexpr float TWO_POW_MINUS_31 = 1.0f / 2147483648.0f;

}  // namespace

void RandomSeed(uint32_t seed1, uint32_t seed2) {
    RandomContext* context = GetRandomContext();
    // Zero is replaced because the multiply-with-carry step maps zero to zero and would stay
    // there.
    context->seed1 = context->z1 = seed1 ? seed1 : RANDOM_DEFAULT_SEED1;
    context->seed2 = context->z2 = seed2 ? seed2 : RANDOM_DEFAULT_SEED2;
}

uint32_t RandomUnsigned() {
    RandomContext* context = GetRandomContext();
    // The low 16 bits are the value and the high 16 the carry: 0x00010002 gives 36969 * 2 + 1 =
    // 73939. The largest result still fits 32 bits.
    uint32_t z2 = 36969 * (context->z2 & 0xFFFF) + (context->z2 >> 16);
    context->z2 = z2 ? z2 : RANDOM_DEFAULT_SEED2;
    uint32_t z1 = 18000 * (context->z1 & 0xFFFF) + (context->z1 >> 16);
    context->z1 = z1 ? z1 : RANDOM_DEFAULT_SEED1;
    return (context->z2 << 16) + context->z1;
}

float RandomFloat() {
    return float(RandomUnsigned()) * TWO_POW_MINUS_32;
}

uint32_t RandomRange(uint32_t min, uint32_t max) {
    ASSERT(min <= max);
    if (max == min)
        return min;
    // With min 5 and max 8, a draw of 10 gives 5 + 10 % 3 = 6.
    return min + RandomUnsigned() % (max - min);
}

float RandomFloatRange(float min, float max) {
    return min + RandomFloat() * (max - min);
}

void CRandom::Seed(uint32_t seed) {
    m_state = seed ? seed : DEFAULT_SEED;
}

uint32_t CRandom::Unsigned() {
    // 48271 modulo 2^31 - 1 by Schrage-style steps in 32-bit arithmetic; the correction adds
    // 2^31 (not 2^31 - 1), and placement data generated from this sequence depends on that.
    uint32_t q = m_state / 44488;
    // State 44488 gives q = 1 and a difference of -3399, which wraps above 0x7FFFFFFF and is
    // corrected to 2147480249.
    uint32_t v = m_state * 48271u - q * 0x7FFFFFFFu;
    if (v > 0x7FFFFFFFu)
        v += 0x80000000u;
    if (!v)
        v = DEFAULT_SEED;
    m_state = v;
    return v;
}

float CRandom::Float() {
    return float(Unsigned()) * TWO_POW_MINUS_31;
}

uint32_t CRandom::Range(uint32_t min, uint32_t max) {
    ASSERT(min <= max);
    // The span wraps to 0 for the whole 32-bit range, which the test below keeps out of the
    // modulo.
    uint32_t span = max - min + 1;
    uint32_t value = Unsigned();
    return span ? min + value % span : value;
}

uint32_t CRandom::Rand() {
    // The state stays below 2^31, so 15 bits remain.
    return Unsigned() >> 16;
}
