// The mute device: nothing is heard, but every buffer's play position moves in real time, so
// sounds end, streams refill and music changes tracks as on a real device.
#include "Engine/Sound/SndMute.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Engine/Sound/SndInt.h"

#include <atomic>

namespace SndMuteDetail {

constexpr uint32_t SCRATCH_BYTES = 4410000;  // 25 s of 44.1 kHz 16-bit stereo
constexpr uint32_t SCRATCH_GROW_EXTRA = 4096;

// A buffer without samples: only its size, format and clock are kept, which is enough to tell
// where playback would be. The reference count is atomic, while the play state and position are
// guarded by the device's m_listGuard.
struct MuteBuffer : SndDeviceBuffer {
    std::atomic<int32_t> refs{1};
    TLink<MuteBuffer> link;
    WAVEFORMATEX format{};
    uint32_t flags = 0;
    bool playing = false;
    bool looping = false;
    uint32_t size = 0;
    uint32_t position = 0;
    uint32_t lastAdvance = 0;  // sound clock of the last position advance
};

MuteBuffer* Cast(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    return static_cast<MuteBuffer*>(buffer);
}

class MuteDev : public SndNullDevice {
public:
    void AddRef(SndDeviceBuffer* buffer) override { ++Cast(buffer)->refs; }

    SndDeviceBuffer* CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                 const void*) override {
        auto* buffer = new MuteBuffer;
        buffer->format = *format;
        buffer->flags = flags;
        // Looping, timed and streamed sounds wrap at the end of the buffer; any other sound stops
        // there.
        buffer->looping = (flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION | SND_FLAG_STREAMING)) != 0;
        buffer->size = bytes;
        CCritSectScope scope(m_listGuard);
        m_buffers.Link(buffer, LIST_LINK_BEFORE, nullptr);
        return buffer;
    }

    void Shutdown() override {
        ASSERT(!m_locked);
        m_scratch.Destroy();
    }

    // Returns the same buffer with one more reference, so a duplicate shares position and play
    // state with its origin and needs its own Release.
    SndDeviceBuffer* Duplicate(SndDeviceBuffer* buffer) override {
        AddRef(buffer);
        return buffer;
    }

    bool GetPosition(SndDeviceBuffer* buffer, uint32_t* position) override {
        CCritSectScope scope(m_listGuard);
        *position = Cast(buffer)->position;
        return true;
    }

    bool Init() override {
        m_scratch.SetCount(SCRATCH_BYTES);
        return true;
    }

    // Every buffer gets the same scratch memory, so a lock has to be undone before the next one.
    // The request always comes back as one piece, never split at a wrap. A request of 4410000
    // bytes or more makes the area grow to that size plus 4096.
    bool Lock(SndDeviceBuffer*, uint32_t, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
              uint32_t* bytes2) override {
        SND_ASSERT_TEXT(!m_locked.exchange(true), "!s_bufferLocked");
        if (bytes >= m_scratch.Count())
            m_scratch.SetCount(bytes + SCRATCH_GROW_EXTRA);
        *ptr1 = m_scratch.Ptr();
        *bytes1 = bytes;
        *ptr2 = nullptr;
        *bytes2 = 0;
        return true;
    }

    void Unlock(SndDeviceBuffer*, void*, uint32_t, void*, uint32_t, uint32_t) override {
        SND_ASSERT_TEXT(m_locked.exchange(false), "s_bufferLocked");
    }

    void Play(const SndPlayInfo*, const WAVEFORMATEX*, SndDeviceBuffer* buffer) override {
        CCritSectScope scope(m_listGuard);
        MuteBuffer* mute = Cast(buffer);
        mute->position = 0;
        mute->playing = true;
        mute->lastAdvance = SndGetTime();
    }

    bool IsPlaying(SndDeviceBuffer* buffer) override {
        CCritSectScope scope(m_listGuard);
        return Cast(buffer)->playing;
    }

    // Returns the references left. The last one takes the buffer out of the list under the guard,
    // so that Advance cannot be walking over it while it is deleted.
    uint32_t Release(SndDeviceBuffer* buffer) override {
        MuteBuffer* mute = Cast(buffer);
        const int32_t left = --mute->refs;
        ASSERT(left >= 0);
        if (left == 0) {
            CCritSectScope scope(m_listGuard);
            mute->link.Unlink();
            delete mute;
        }
        return uint32_t(left);
    }

    // The buffer is not cut off: it plays on to its end, where Advance now stops it instead of
    // wrapping.
    void StopLooping(SndDeviceBuffer* buffer) override {
        CCritSectScope scope(m_listGuard);
        Cast(buffer)->looping = false;
    }

    // Both update calls advance the clock. Calling both in one frame does no harm, as the second
    // finds almost no time elapsed.
    void Update() override { Advance(); }
    void UpdateListener(const SndVec3&, const SndVec3&) override { Advance(); }

    uint32_t ScratchBytes() const { return m_scratch.Count(); }

private:
    // Each playing buffer moves by the sound-clock time since its own last advance, so the
    // positions follow real time however often this runs.
    void Advance() {
        const uint32_t now = SndGetTime();
        CCritSectScope scope(m_listGuard);
        for (MuteBuffer* buffer = m_buffers.Head(); buffer; buffer = m_buffers.Next(buffer)) {
            if (!buffer->playing)
                continue;
            const uint32_t elapsed = now - buffer->lastAdvance;
            buffer->lastAdvance = now;
            // An empty buffer ends at once, which also keeps the modulo below from dividing by
            // zero.
            if (!buffer->size) {
                buffer->playing = false;
                continue;
            }
            // At 176400 bytes per second, 10 ms move the position by 1764 bytes. The product is
            // taken in 64 bits because at that rate 32 bits would overflow after about 24 seconds.
            const uint64_t moved = uint64_t(elapsed) * buffer->format.nAvgBytesPerSec / 1000;
            // A looping buffer of 1000 bytes at 900 that moves 250 reaches 1150 and wraps to 150.
            const uint64_t position = buffer->position + moved;
            if (position < buffer->size)
                buffer->position = uint32_t(position);
            else if (buffer->looping)
                buffer->position = uint32_t(position % buffer->size);
            else {
                // The position rests on the last byte, so it stays a valid offset inside the
                // buffer.
                buffer->position = buffer->size - 1;
                buffer->playing = false;
            }
        }
    }

    CCritSect m_listGuard;
    TList<MuteBuffer> m_buffers{&MuteBuffer::link};
    TArray<uint8_t> m_scratch;
    std::atomic<bool> m_locked{false};
};

MuteDev s_muteDevice;

}  // namespace SndMuteDetail

ISoundDevice* SndMuteDeviceBuiltIn() {
    return &SndMuteDetail::s_muteDevice;
}

uint32_t SndMuteScratchBytes() {
    return SndMuteDetail::s_muteDevice.ScratchBytes();
}
