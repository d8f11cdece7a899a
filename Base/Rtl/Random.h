// Random numbers: the per-context generator (two multiply-with-carry generators) and CRandom, a
// seeded generator object for sequences that must repeat.
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_DEFAULT_SEED1 = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED2 = 0x159A55E5;

// Generator state of one property context (slot PROP_SLOT_RANDOM).
struct RandomContext {
    uint32_t seed1;
    uint32_t seed2;
    uint32_t z1;  // the 18000 generator
    uint32_t z2;  // the 36969 generator
};

// All on the current (or default) property context's generator.
void RandomSeed(uint32_t seed1, uint32_t seed2);
uint32_t RandomUnsigned();
float RandomFloat();  // in [0, 1]; rounding can give exactly 1
// In [min, max); min itself when max == min.
uint32_t RandomRange(uint32_t min, uint32_t max);
float RandomFloatRange(float min, float max);

constexpr uint32_t CRANDOM_RAND_MAX = 32767;

class CRandom {
public:
    static constexpr uint32_t DEFAULT_SEED = 123459876;

    explicit CRandom(uint32_t seed = 0) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t Unsigned();
    float Float();  // the next value times 2^-31, in [0, 1]
    // In [min, max], max included; the whole 32-bit range gives the next value itself.
    uint32_t Range(uint32_t min, uint32_t max);
    // The next value's top 15 bits: 0..CRANDOM_RAND_MAX, the range that effects draw from.
    uint32_t Rand();

private:
    uint32_t m_state;
};
