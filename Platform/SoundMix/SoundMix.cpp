/*
 * Mixes up to 128 channels of PCM into interleaved stereo float, resampling each to the mixer's
 * rate, and supplies a scripted driver that pulls that mix on demand. Play puts a caller-owned
 * sample in a free slot and returns a handle; later calls by handle go through Find, which turns
 * away stale ones. Mix clears the block and has MixChannel add each unpaused channel with the two
 * factors from Gains, worked out once per block, so a changed setting is heard from the next Mix
 * on. The channel table and listener are guarded by m_lock. A sample must stay alive until its
 * channel ends or StopSample returns.
 */
#include "Platform/SoundMix/SoundMix.h"

#include "Base/Os/Assert.h"

#include <cmath>
#include <cstring>

namespace SmMixDetail {

// A handle keeps slot + 1 in its low 8 bits and a 24-bit generation above. Counting slots from 1
// keeps a handle from ever equalling SM_NO_CHANNEL, even when the generation wraps to 0. The first
// Play on slot 0 gives (1 << 8) | 1 = 257, the next use of that slot 513.
constexpr uint32_t SLOT_BITS = 8;
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
constexpr float QUARTER_PI = 0.785398163f;

inline SmVec3 Sub(const SmVec3& a, const SmVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(const SmVec3& a, const SmVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline SmVec3 Cross(const SmVec3& a, const SmVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline bool Finite(const SmVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// One sample of a frame's channel as a float in -1..1.
inline float Read(const SmSample& sample, uint32_t frame, uint32_t channel) {
    const uint32_t index = frame * sample.channels + channel;
    if (sample.bits == 16) {
        int16_t value;
        // Copied rather than cast, because the byte pointer need not be aligned for int16_t.
        memcpy(&value, sample.data + size_t(index) * 2, 2);
        return float(value) * (1.0f / 32768.0f);
    }
    // 8-bit PCM is unsigned with silence at 128: byte 0 gives -1, byte 255 gives 127/128.
    return float(int32_t(sample.data[index]) - 128) * (1.0f / 128.0f);
}

}  // namespace SmMixDetail

// Call with m_lock held, and use the pointer only while it is held: afterwards the channel may end
// or its slot be taken by another sound. A null sample marks a free slot, so a handle goes stale
// as soon as its sound ends, before any reuse.
CSmMixer::Channel* CSmMixer::Find(SmChannel handle) {
    const uint32_t slot = (handle & SmMixDetail::SLOT_MASK);
    if (handle == SM_NO_CHANNEL || slot == 0 || slot > CHANNELS)
        return nullptr;
    Channel& channel = m_channels[slot - 1];
    if (!channel.sample || channel.generation != (handle >> SmMixDetail::SLOT_BITS))
        return nullptr;
    return &channel;
}

SmResult CSmMixer::Play(const SmSample* sample, bool paused, SmChannel* handle) {
    ASSERT(sample && handle);
    *handle = SM_NO_CHANNEL;
    const uint32_t frameBytes = uint32_t(sample->channels) * (sample->bits / 8u);
    // Asking for at least one whole frame matters to MixChannel, which computes total - 1 and
    // takes a remainder by the block length; an empty block would break both.
    if ((sample->channels != 1 && sample->channels != 2) || (sample->bits != 8 && sample->bits != 16) ||
        !sample->rate || !sample->data || sample->bytes < frameBytes)
        return SM_ERR_PARAM;
    CCritSectScope scope(m_lock);
    for (uint32_t i = 0; i < CHANNELS; ++i) {
        Channel& channel = m_channels[i];
        if (channel.sample)
            continue;
        // Read before the reset below, which would set the generation back to 0 and let old
        // handles match the new sound. The mask keeps it to the 24 bits that survive the shift
        // into a handle.
        const uint32_t generation = (channel.generation + 1) & 0xffffff;
        channel = Channel{};
        channel.sample = sample;
        channel.generation = generation;
        channel.frequency = float(sample->rate);
        channel.paused = paused;
        *handle = (generation << SmMixDetail::SLOT_BITS) | (i + 1);
        return SM_OK;
    }
    return SM_ERR_NOCHANNEL;
}

SmResult CSmMixer::Stop(SmChannel handle) {
    CCritSectScope scope(m_lock);
    Channel* channel = Find(handle);
    if (!channel)
        return SM_ERR_HANDLE;
    // The generation stays in the slot so that the next Play can count on from it.
    channel->sample = nullptr;
    return SM_OK;
}

// Mix holds the same lock for the whole block, so once this returns no mixing pass is still
// reading the sample and its memory may go.
void CSmMixer::StopSample(const SmSample* sample) {
    CCritSectScope scope(m_lock);
    for (Channel& channel : m_channels)
        if (channel.sample == sample)
            channel.sample = nullptr;
}

// The setters share one shape: find the channel under the lock, store, or answer a stale handle.
#define SM_CHANNEL_SETTER(Name, Type, Store)                \
    SmResult CSmMixer::Name(SmChannel handle, Type value) { \
        CCritSectScope scope(m_lock);                       \
        Channel* channel = Find(handle);                    \
        if (!channel)                                       \
            return SM_ERR_HANDLE;                           \
        Store;                                              \
        return SM_OK;                                       \
    }
// Values are brought into range here so that the mixing code need not check them. NaN and infinity
// become 0 for volume, frequency and pan, while a non-finite position is dropped and the old one
// kept, still with SM_OK. Volume has no upper limit. Any loop count below -1 becomes -1, the one
// negative value in use.
SM_CHANNEL_SETTER(SetPaused, bool, channel->paused = value)
SM_CHANNEL_SETTER(SetVolume, float, channel->volume = std::isfinite(value) ? std::fmax(0.0f, value) : 0.0f)
SM_CHANNEL_SETTER(SetFrequency, float,
                  channel->frequency = std::isfinite(value) ? std::fmax(0.0f, std::fmin(value, 1.0e6f))
                                                            : 0.0f)
SM_CHANNEL_SETTER(SetPan, float,
                  channel->pan = std::isfinite(value) ? std::fmax(-1.0f, std::fmin(value, 1.0f)) : 0.0f)
SM_CHANNEL_SETTER(SetLoopCount, int32_t, channel->loops = value < -1 ? -1 : value)
SM_CHANNEL_SETTER(Set3dPosition, const SmVec3&, if (SmMixDetail::Finite(value)) channel->position3d = value)
#undef SM_CHANNEL_SETTER

SmResult CSmMixer::Set3dDistances(SmChannel handle, float minDistance, float maxDistance) {
    CCritSectScope scope(m_lock);
    Channel* channel = Find(handle);
    if (!channel)
        return SM_ERR_HANDLE;
    // Written as negated comparisons so that NaN is refused too. A minimum above 0 keeps the
    // divisor in Gains from being 0 when the sound is at or inside that distance.
    if (!(minDistance > 0) || !std::isfinite(minDistance) || !(maxDistance >= minDistance) ||
        !std::isfinite(maxDistance))
        return SM_ERR_PARAM;
    channel->minDistance = minDistance;
    channel->maxDistance = maxDistance;
    return SM_OK;
}

// A paused channel counts as playing. A stale handle is an answer here, not an error: false with
// SM_OK.
SmResult CSmMixer::IsPlaying(SmChannel handle, bool* playing) {
    CCritSectScope scope(m_lock);
    *playing = Find(handle) != nullptr;
    return SM_OK;
}

SmResult CSmMixer::GetPosition(SmChannel handle, uint32_t* bytes) {
    CCritSectScope scope(m_lock);
    Channel* channel = Find(handle);
    if (!channel)
        return SM_ERR_HANDLE;
    const SmSample& sample = *channel->sample;
    *bytes = uint32_t(channel->position) * sample.channels * (sample.bits / 8u);
    return SM_OK;
}

uint32_t CSmMixer::GetPlayingCount() {
    CCritSectScope scope(m_lock);
    uint32_t count = 0;
    for (const Channel& channel : m_channels)
        count += channel.sample && !channel.paused;
    return count;
}

void CSmMixer::SetListener(const SmVec3& position, const SmVec3& forward, const SmVec3& up) {
    // One bad vector rejects all three, so the listener never ends up with a mix of old and new
    // values.
    if (!SmMixDetail::Finite(position) || !SmMixDetail::Finite(forward) || !SmMixDetail::Finite(up))
        return;
    CCritSectScope scope(m_lock);
    m_listener = position;
    m_forward = forward;
    m_up = up;
}

// Volume, then for 3-D channels the clamped inverse distance and the side the sound is on (the
// right hand is up x forward), with an equal-power pan law so a sound keeps its loudness as it
// moves across.
void CSmMixer::Gains(const Channel& channel, float* left, float* right) const {
    float gain = channel.volume;
    float pan = channel.pan;
    if (channel.sample->is3d) {
        const SmVec3 offset = SmMixDetail::Sub(channel.position3d, m_listener);
        const float distance = std::sqrt(SmMixDetail::Dot(offset, offset));
        const float clamped = std::fmin(std::fmax(distance, channel.minDistance), channel.maxDistance);
        // Full volume up to the minimum distance, no further drop past the maximum. With minimum
        // 1, rolloff 1 and distance 4 the factor is 1 / (1 + 3) = 0.25.
        gain *= channel.minDistance / (channel.minDistance + m_rolloff * (clamped - channel.minDistance));
        // With the default up (0, 0, -1) and forward (0, 1, 0) this is (1, 0, 0), so +x is on the
        // right.
        const SmVec3 side = SmMixDetail::Cross(m_up, m_forward);
        const float sideLength = std::sqrt(SmMixDetail::Dot(side, side));
        // The cosine of the angle between the sound and the right hand replaces the channel's own
        // pan. A sound exactly at the listener, or up parallel to forward, has no side and is
        // centred.
        pan =
            distance > 0 && sideLength > 0 ? SmMixDetail::Dot(offset, side) / (distance * sideLength) : 0.0f;
    }
    // Stereo samples get a balance instead: only the far side is turned down. Pan 0.5 gives left
    // 0.5 and right 1.
    if (channel.sample->channels == 2) {
        *left = gain * std::fmin(1.0f, 1.0f - pan);
        *right = gain * std::fmin(1.0f, 1.0f + pan);
        return;
    }
    // Maps pan -1..1 to 0..90 degrees; the centre gives about 0.707 on both sides, and the squares
    // add up to 1.
    const float angle = (pan + 1.0f) * SmMixDetail::QUARTER_PI;
    *left = gain * std::cos(angle);
    *right = gain * std::sin(angle);
}

namespace SmMixDetail {

// Frames whose two interpolation points both lie inside the block: no end or wrap to check, the
// format fixed at compile time.
template <uint32_t CHANNELS_IN, uint32_t BITS>
uint64_t MixRun(const uint8_t* data, uint64_t position, uint64_t step, uint32_t count, float left,
                float right, float* out) {
    constexpr float SCALE = BITS == 16 ? 1.0f / 32768.0f : 1.0f / 128.0f;
    // The sample scale is folded into the gains once, so the loop can work on raw integer values.
    const float gainLeft = left * SCALE;
    const float gainRight = right * SCALE;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = uint32_t(position >> 32);
        // The low 32 bits are the fraction of a frame; 2147483648 is 0.5.
        const float frac = float(uint32_t(position)) * (1.0f / 4294967296.0f);
        float l0, l1, r0, r1;
        if constexpr (BITS == 16) {
            int16_t v[2 * CHANNELS_IN];
            memcpy(v, data + size_t(at) * 2 * CHANNELS_IN, sizeof(v));
            l0 = v[0];
            // For mono these indices fall on the left values, so one loader serves both layouts.
            r0 = v[CHANNELS_IN - 1];
            l1 = v[CHANNELS_IN];
            r1 = v[2 * CHANNELS_IN - 1];
        } else {
            const uint8_t* v = data + size_t(at) * CHANNELS_IN;
            l0 = float(int32_t(v[0]) - 128);
            r0 = float(int32_t(v[CHANNELS_IN - 1]) - 128);
            l1 = float(int32_t(v[CHANNELS_IN]) - 128);
            r1 = float(int32_t(v[2 * CHANNELS_IN - 1]) - 128);
        }
        if constexpr (CHANNELS_IN == 1) {
            const float value = l0 + (l1 - l0) * frac;
            out[2 * i] += value * gainLeft;
            out[2 * i + 1] += value * gainRight;
        } else {
            out[2 * i] += (l0 + (l1 - l0) * frac) * gainLeft;
            out[2 * i + 1] += (r0 + (r1 - r0) * frac) * gainRight;
        }
        position += step;
    }
    return position;
}

}  // namespace SmMixDetail

// Positions are 32.32 fixed point while mixing. Runs of frames away from the block's end go
// through the tight loop of the sample's format; the last frame of a pass, where the next point
// is the start again (looping) or the same frame (ending), takes the careful path.
void CSmMixer::MixChannel(Channel& channel, float* out, uint32_t frames) {
    const SmSample& sample = *channel.sample;
    // Trailing bytes short of a whole frame are ignored.
    const uint32_t total = sample.bytes / (uint32_t(sample.channels) * (sample.bits / 8u));
    float left, right;
    Gains(channel, &left, &right);
    // Source frames per output frame: 22050 Hz into a 44100 Hz mix gives 0.5, stored as
    // 2147483648.
    const uint64_t step = uint64_t(std::llround(double(channel.frequency) / double(m_rate) * 4294967296.0));
    const uint64_t end = uint64_t(total) << 32;
    // Below this position the following frame still exists, which is what MixRun relies on.
    const uint64_t safe = uint64_t(total - 1) << 32;
    const uint32_t last = sample.channels - 1;
    uint64_t position = uint64_t(channel.position * 4294967296.0);
    uint32_t i = 0;
    while (i < frames) {
        if (position < safe && step) {
            // Rounded up to the number of output frames that start before safe. With 4 source
            // frames, step 1.5 and position 0, safe is 3 and the count is 2 (at 0 and 1.5),
            // leaving the position at 3. A step of 0 must not get here, as it would divide by
            // zero; it takes the careful path, which repeats one frame.
            uint64_t count = (safe - position + step - 1) / step;
            if (count > frames - i)
                count = frames - i;
            auto run = sample.channels == 1
                           ? (sample.bits == 16 ? SmMixDetail::MixRun<1, 16> : SmMixDetail::MixRun<1, 8>)
                           : (sample.bits == 16 ? SmMixDetail::MixRun<2, 16> : SmMixDetail::MixRun<2, 8>);
            position = run(sample.data, position, step, uint32_t(count), left, right, out + 2 * size_t(i));
            i += uint32_t(count);
            continue;
        }
        if (position < end) {
            const uint32_t at = uint32_t(position >> 32);
            const float frac = float(uint32_t(position)) * (1.0f / 4294967296.0f);
            const uint32_t next = at + 1 < total ? at + 1 : (channel.loops != 0 ? 0 : at);
            const float l0 = SmMixDetail::Read(sample, at, 0);
            const float l1 = SmMixDetail::Read(sample, next, 0);
            const float r0 = SmMixDetail::Read(sample, at, last);
            const float r1 = SmMixDetail::Read(sample, next, last);
            out[2 * i] += (l0 + (l1 - l0) * frac) * left;
            out[2 * i + 1] += (r0 + (r1 - r0) * frac) * right;
            position += step;
            ++i;
        }
        // Not an else, since a tight run can also jump past the end: 4 frames at step 2.5 go 0,
        // 2.5, 5.
        if (position >= end) {
            if (channel.loops == 0) {
                // Frees the slot at once; what is left of the block gets nothing more from this
                // channel.
                channel.sample = nullptr;
                return;
            }
            if (channel.loops > 0)
                --channel.loops;
            // The remainder keeps the overshoot, so a loop stays in time: 5 in a block of 4 frames
            // goes on at 1. Resetting to 0 would stretch every pass slightly.
            position %= end;
        }
    }
    channel.position = double(position) / 4294967296.0;
}

// Channels are summed without limiting, so the result can go beyond -1..1. Paused channels are
// skipped and keep their position.
void CSmMixer::Mix(float* out, uint32_t frames) {
    memset(out, 0, size_t(frames) * 2 * sizeof(float));
    CCritSectScope scope(m_lock);
    for (Channel& channel : m_channels)
        if (channel.sample && !channel.paused)
            MixChannel(channel, out, frames);
}

// ---- The fake driver ----

void CSmFakeDriver::AddDriver(const char* name, uint32_t caps, int32_t minFrequency, int32_t maxFrequency,
                              int32_t speakerMode) {
    ASSERT(m_count < MAX_DRIVERS);
    SmDriverInfo& info = m_drivers[m_count++];
    // At most 127 characters are copied; the table starts zeroed, so the last byte still ends the
    // string.
    strncpy(info.name, name, sizeof(info.name) - 1);
    info.caps = caps;
    info.minFrequency = minFrequency;
    info.maxFrequency = maxFrequency;
    info.speakerMode = speakerMode;
}

// Replaces whatever was scripted for that call before; a count of 0 clears it.
void CSmFakeDriver::Script(SmCall call, SmResult result, uint32_t count) {
    ASSERT(call < SM_CALL_COUNT);
    m_faults[call] = result;
    m_faultCounts[call] = count;
}

SmResult CSmFakeDriver::Fault(SmCall call) {
    ASSERT(call < SM_CALL_COUNT);
    if (!m_faultCounts[call])
        return SM_OK;
    // A count of ~0u is never used up. With a count of 2, two calls get the result and the third
    // SM_OK.
    if (m_faultCounts[call] != ~0u)
        --m_faultCounts[call];
    return m_faults[call];
}

SmResult CSmFakeDriver::GetDriverInfo(uint32_t index, SmDriverInfo* info) {
    // Checked before the index, so a scripted failure hides a bad index.
    if (infoResult != SM_OK)
        return infoResult;
    if (index >= m_count)
        return SM_ERR_BADINDEX;
    *info = m_drivers[index];
    return SM_OK;
}

SmResult CSmFakeDriver::GetHardwareVoices(uint32_t* voices2d, uint32_t* voices3d) {
    *voices2d = hardware2d;
    *voices3d = hardware3d;
    return SM_OK;
}

SmResult CSmFakeDriver::Start(CSmMixer* mixer, uint32_t frames, uint32_t count) {
    // A refused start leaves the earlier mixer and buffer sizes as they were.
    if (startResult != SM_OK)
        return startResult;
    m_mixer = mixer;
    bufferFrames = frames;
    buffers = count;
    return SM_OK;
}

// The mixer is borrowed from Start and must live until Stop. When not started, out is left
// untouched; otherwise Mix overwrites it.
bool CSmFakeDriver::Render(float* out, uint32_t frames) {
    if (!m_mixer)
        return false;
    m_mixer->Mix(out, frames);
    return true;
}
