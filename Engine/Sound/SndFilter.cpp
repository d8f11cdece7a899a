// The level meter: one loudness value per millisecond block of decoded PCM, kept in a ring from
// which the playing sound reads how loud it is now.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Sound/SndInt.h"

#include <atomic>

namespace SndFilterDetail {

constexpr uint32_t FIRST_READ_INDEX = 200;
// A full-scale peak gives a target of 0.9, above LEVEL_MAX, so loud input drives the level into
// its ceiling.
constexpr float LEVEL_SCALE = 0.9f;
constexpr float LEVEL_MAX = 0.4f;
// Both limits bound the change of velocity per block, not the change of level.
constexpr float VELOCITY_FALL = -0.00004f;
constexpr float VELOCITY_RISE = 0.00009f;

}  // namespace SndFilterDetail

// SndFilterProcess writes one smoothed level per finished block at writeIndex, and
// SndFilterGetLevel follows with readIndex. Equal indices mean nothing is left to read.
struct SndFilter {
    // The creator holds the first reference.
    std::atomic<int32_t> refs{1};
    WAVEFORMATEX format{};
    uint32_t ringSize = 0;
    uint32_t advance = 0;
    float* ring = nullptr;
    uint32_t readIndex = SndFilterDetail::FIRST_READ_INDEX;
    uint32_t writeIndex = 0;
    uint32_t blockCount = 0;
    uint32_t blockSamples = 0;
    float peak = 0;
    float level = 0;
    float velocity = 0;
    bool hasData = false;
};

SndFilter* SndFilterCreate(uint32_t kind) {
    ASSERT(kind == 0);
    return new SndFilter;
}

void SndFilterAddRef(SndFilter* filter) {
    ASSERT(filter);
    ++filter->refs;
}

void SndFilterRelease(SndFilter* filter) {
    ASSERT(filter);
    // Testing the decrement's own result lets just one caller see 0 and free the filter.
    const int32_t left = --filter->refs;
    ASSERT(left >= 0);
    if (left == 0) {
        MemFree(filter->ring);
        delete filter;
    }
}

void SndFilterInit(SndFilter* filter, const WAVEFORMATEX* wfx, uint32_t ringSize) {
    ASSERT(filter);
    ASSERT(wfx);
    filter->format = *wfx;
    filter->ringSize = ringSize;
    filter->advance = SndGetTime();
    SndFilterReset(filter);
    MemFree(filter->ring);
    // Zeroed, so entries the reader reaches before they are written count as silence.
    filter->ring = ringSize ? static_cast<float*>(ALLOCZERO(size_t(ringSize) * sizeof(float))) : nullptr;
    filter->writeIndex = 0;
    filter->blockSamples = wfx->nSamplesPerSec / 1000;
}

void SndFilterReset(SndFilter* filter) {
    ASSERT(filter);
    filter->readIndex = SndFilterDetail::FIRST_READ_INDEX;
}

void SndFilterSetAdvance(SndFilter* filter, uint32_t count) {
    ASSERT(filter);
    filter->advance = count;
}

void SndFilterProcess(SndFilter* filter, const void* samples, uint32_t bytes) {
    using namespace SndFilterDetail;
    ASSERT(filter);
    const uint8_t* in = static_cast<const uint8_t*>(samples);
    // An odd last byte is dropped.
    for (uint32_t i = 0; i + 2 <= bytes; i += 2) {
        // Tested before the sample is counted, so a block closes when the next one's first sample
        // arrives. An unfinished block carries over to the next call. At 44100 Hz a block is 44
        // samples.
        if (filter->blockCount == filter->blockSamples) {
            const float target = filter->peak / 32768.0f * LEVEL_SCALE;
            // The change of velocity that would land on the target in this block. From rest, a
            // peak of 16384 asks for 0.45 but is held to 0.00009: the level becomes 0.00009, then
            // 0.00027 a block later.
            float delta = (target - filter->level) - filter->velocity;
            if (delta < VELOCITY_FALL)
                delta = VELOCITY_FALL;
            if (delta > VELOCITY_RISE)
                delta = VELOCITY_RISE;
            filter->velocity += delta;
            filter->level += filter->velocity;
            if (filter->level < 0) {
                filter->level = 0;
                // Without this, the stored speed would keep pushing against the bound after the
                // target turns.
                filter->velocity = 0;
            } else if (filter->level > LEVEL_MAX) {
                filter->level = LEVEL_MAX;
                filter->velocity = 0;
            }
            if (filter->ringSize) {
                filter->ring[filter->writeIndex] = filter->level;
                filter->writeIndex = (filter->writeIndex + 1) % filter->ringSize;
            }
            filter->blockCount = 0;
            filter->peak = 0;
        }
        const int16_t sample = int16_t(uint16_t(in[i] | (in[i + 1] << 8)));
        ++filter->blockCount;
        const float magnitude = sample < 0 ? -float(sample) : float(sample);
        if (magnitude > filter->peak)
            filter->peak = magnitude;
    }
    filter->hasData = true;
}

void SndFilterGetLevel(SndFilter* filter, float* level) {
    ASSERT(filter && level);
    // Without a ring to step through, the newest level is the answer.
    if (!filter->advance || !filter->hasData || !filter->ringSize) {
        *level = filter->level;
        return;
    }
    // A ring of 200 entries or fewer would start reading outside it.
    filter->readIndex %= filter->ringSize;
    if (filter->readIndex == filter->writeIndex) {
        *level = 0;
        return;
    }
    *level = filter->ring[filter->readIndex];
    // Stops at the writer: with advance 16, readIndex 200 and writeIndex 210, this call returns
    // entry 200 and the next returns 0 unless more was written.
    for (uint32_t moved = 0; moved < filter->advance && filter->readIndex != filter->writeIndex; ++moved)
        filter->readIndex = (filter->readIndex + 1) % filter->ringSize;
}
