/*
 * Implements a sound device and its buffers on top of a software mixer that a driver object runs.
 * The device is created first, makes or duplicates buffers, and owns the mixer, the listener
 * settings and the count of hardware voices in use; each buffer keeps a plain pointer back to it.
 * Many calls first ask the driver, through Fault, whether that kind of call should fail, and turn
 * its answer into a DsResult. A buffer holds its own sample memory and settings and borrows a
 * mixer channel from Play until Stop or destruction, so its settings are stored as well as sent.
 * Buffers must be released before the device.
 */
#include "Platform/DSound/DSound.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <cmath>
#include <cstring>

namespace DsDetail {

// Bad parameters and bad indexes fold into one result, and any code without a case becomes
// DSERR_GENERIC, so a new mixer error still reads as a failure.
DsResult FromMixer(SmResult result) {
    switch (result) {
        case SM_OK:
            return DS_OK;
        case SM_ERR_NODRIVER:
            return DSERR_NODRIVER;
        case SM_ERR_LOST:
            return DSERR_BUFFERLOST;
        case SM_ERR_EXCEPTION:
            return DSERR_EXCEPTION;
        case SM_ERR_PARAM:
        case SM_ERR_BADINDEX:
            return DSERR_INVALIDPARAM;
        case SM_ERR_NOCHANNEL:
            return DSERR_ALLOCATED;
        default:
            return DSERR_GENERIC;
    }
}

// Modes without a case, plain stereo among them, report DSSPEAKER_STEREO.
uint32_t SpeakerConfigOf(int32_t mode) {
    switch (mode) {
        case SM_SPEAKER_MONO:
            return DSSPEAKER_MONO;
        case SM_SPEAKER_QUAD:
            return DSSPEAKER_QUAD;
        case SM_SPEAKER_SURROUND:
            return DSSPEAKER_SURROUND;
        case SM_SPEAKER_5POINT1:
            return DSSPEAKER_5POINT1;
        case SM_SPEAKER_7POINT1:
            return DSSPEAKER_7POINT1;
        default:
            return DSSPEAKER_STEREO;
    }
}

// The oldest EAX generation a set belongs to, and the property number the set answers.
uint32_t SetVersion(DsPropertySet set, uint32_t* property) {
    *property = 1;
    // The comparisons depend on the numeric order of DsPropertySet, so a new set must be inserted
    // within its own generation. DS_EAX40_FXSLOT2, for example, is 8: it passes the tests against
    // 2 and 4, falls in the first slot range, gets property 0x10001, and is not above
    // DS_EAX40_SOURCE (10), so the answer is 4.
    if (set <= DS_EAX20_BUFFER)
        return 2;
    if (set <= DS_EAX30_BUFFER)
        return 3;
    const bool slot = (set >= DS_EAX40_FXSLOT0 && set <= DS_EAX40_FXSLOT3) ||
                      (set >= DS_EAX50_FXSLOT0 && set <= DS_EAX50_FXSLOT3);
    if (slot)
        *property = 0x10001;
    return set <= DS_EAX40_SOURCE ? 4 : 5;
}

// The highest generation wins when several bits are set. Zero is below every version SetVersion
// returns, so a driver without EAX bits supports no set.
uint32_t EaxOfCaps(uint32_t caps) {
    if (caps & SM_CAPS_EAX5)
        return 5;
    if (caps & SM_CAPS_EAX4)
        return 4;
    if (caps & SM_CAPS_EAX3)
        return 3;
    return (caps & SM_CAPS_EAX2) ? 2 : 0;
}

}  // namespace DsDetail

// ---- The device ----

DsResult CDsDevice::FromDriver(SmCall call) {
    // Asks the driver what it would answer for this kind of call; the caller decides whether to go
    // on.
    return DsDetail::FromMixer(m_driver->Fault(call));
}

DsResult CDsDevice::Create(ISmDriver* driver, CDsDevice** device) {
    *device = nullptr;
    if (!driver)
        return DSERR_INVALIDPARAM;
    const DsResult fault = DsDetail::FromMixer(driver->Fault(SM_CALL_OPEN));
    if (fault != DS_OK)
        return fault;
    SmDriverInfo info;
    // A driver that lists no output and one that cannot describe its first output look the same to
    // the caller.
    if (driver->GetDriverCount() == 0 || driver->GetDriverInfo(0, &info) != SM_OK)
        return DSERR_NODRIVER;
    CDsDevice* made = new CDsDevice;
    made->m_driver = driver;
    memcpy(made->m_description, info.name, sizeof(made->m_description));
    // Terminates the text even when the driver's name fills the whole array.
    made->m_description[sizeof(made->m_description) - 1] = 0;
    made->m_speakerConfig = DsDetail::SpeakerConfigOf(info.speakerMode);
    // On failure m_started is still false and the object is deleted directly, so Stop is not
    // called for a driver that never started.
    if (driver->Start(&made->m_mixer, 1024, 4) != SM_OK) {
        delete made;
        return DSERR_NODRIVER;
    }
    made->m_started = true;
    *device = made;
    return DS_OK;
}

// The device has no reference count: one call ends it. The driver is stopped first because Start
// gave it a pointer to the mixer inside this object. Buffers use the device in their destructor,
// so they must be gone by now.
uint32_t CDsDevice::Release() {
    if (m_started)
        m_driver->Stop();
    delete this;
    return 0;
}

const char* CDsDevice::GetDescription() {
    return m_description;
}

uint32_t CDsDevice::GetDriverCaps() {
    SmDriverInfo info;
    // Asked afresh on each call; a failed query gives 0, which turns all property sets off.
    return m_driver->GetDriverInfo(0, &info) == SM_OK ? info.caps : 0;
}

DsResult CDsDevice::GetSpeakerConfig(uint32_t* config) {
    *config = m_speakerConfig;
    return DS_OK;
}

DsResult CDsDevice::SetSpeakerConfig(uint32_t config) {
    // Only remembered for GetSpeakerConfig; the mixer is not told.
    m_speakerConfig = config;
    return DS_OK;
}

DsResult CDsDevice::SetCooperativeLevel(void* window, bool priority) {
    if (!window)
        return DSERR_INVALIDPARAM;
    return priority ? FromDriver(SM_CALL_PRIORITY) : DS_OK;
}

DsResult CDsDevice::SetPrimaryFormat(const DsWaveFormat* format) {
    return format && format->channels && format->samplesPerSec ? DS_OK : DSERR_INVALIDPARAM;
}

DsResult CDsDevice::CreateSoundBuffer(const DsBufferDesc* desc, CDsBuffer** buffer) {
    *buffer = nullptr;
    if (!desc || (desc->size != DSBUFFERDESC_SIZE && desc->size != DSBUFFERDESC1_SIZE))
        return DSERR_INVALIDPARAM;
    // The longer description is put to the driver separately. Whatever its reason for refusing,
    // the caller sees DSERR_INVALIDPARAM, the same answer as for an unknown size.
    if (desc->size == DSBUFFERDESC_SIZE && FromDriver(SM_CALL_LONG_DESC) != DS_OK)
        return DSERR_INVALIDPARAM;
    DsResult result = FromDriver(SM_CALL_BUFFER);
    if (result != DS_OK)
        return result;
    // The new buffer starts with one reference, which belongs to the caller.
    CDsBuffer* made = new CDsBuffer;
    made->m_device = this;
    made->m_flags = desc->flags;
    // A primary buffer gets no format, memory or voice. That is why Lock and GetFormat refuse it
    // and Play succeeds without doing anything.
    if (desc->flags & DSBCAPS_PRIMARYBUFFER) {
        if ((desc->flags & DSBCAPS_CTRL3D) && (result = FromDriver(SM_CALL_PRIMARY_3D)) != DS_OK) {
            delete made;
            return result;
        }
        *buffer = made;
        return DS_OK;
    }
    const DsWaveFormat* format = desc->format;
    // The memory must hold at least one whole frame, which is 2 * (16 / 8) = 4 bytes for 16-bit
    // stereo. 3-D buffers must be mono.
    if (!format || (format->channels != 1 && format->channels != 2) ||
        (format->bitsPerSample != 8 && format->bitsPerSample != 16) || !format->samplesPerSec ||
        desc->bytes < format->channels * (format->bitsPerSample / 8u) ||
        ((desc->flags & DSBCAPS_CTRL3D) && format->channels != 1)) {
        delete made;
        return DSERR_INVALIDPARAM;
    }
    if (desc->flags & DSBCAPS_LOCHARDWARE) {
        uint32_t voices2d = 0, voices3d = 0;
        m_driver->GetHardwareVoices(&voices2d, &voices3d);
        // One counter covers both kinds of voice and is compared with the limit for the kind
        // requested. With 10 in use and limits of 32 for 2-D and 8 for 3-D, a 2-D buffer is
        // accepted and a 3-D one refused.
        if (hardwareInUse >= ((desc->flags & DSBCAPS_CTRL3D) ? voices3d : voices2d)) {
            delete made;
            return DSERR_ALLOCATED;
        }
        ++hardwareInUse;
        // Set together with the count, so that the destructor gives back exactly the voices that
        // were taken.
        made->m_hardware = true;
    }
    made->m_format = *format;
    made->m_frequency = format->samplesPerSec;
    made->m_memory = static_cast<uint8_t*>(ALLOCZERO(desc->bytes));
    // 8-bit PCM is unsigned with its midpoint at 0x80, so zeroed memory would not be silence; for
    // 16-bit samples zero is right.
    if (format->bitsPerSample == 8)
        memset(made->m_memory, 0x80, desc->bytes);
    made->m_sample = SmSample{made->m_memory,   desc->bytes,           format->samplesPerSec,
                              format->channels, format->bitsPerSample, (desc->flags & DSBCAPS_CTRL3D) != 0};
    *buffer = made;
    return DS_OK;
}

DsResult CDsDevice::DuplicateSoundBuffer(CDsBuffer* original, CDsBuffer** buffer) {
    *buffer = nullptr;
    // A primary buffer has no sample memory to copy.
    if (!original || (original->m_flags & DSBCAPS_PRIMARYBUFFER))
        return DSERR_INVALIDPARAM;
    const DsResult fault = FromDriver(SM_CALL_DUPLICATE);
    if (fault != DS_OK)
        return fault;
    const DsBufferDesc desc{DSBUFFERDESC1_SIZE, original->m_flags, original->m_sample.bytes,
                            &original->m_format, 0};
    // The copy is made without asking the driver again: duplicating never fails for lack of a
    // description size or a buffer.
    CDsBuffer* made = new CDsBuffer;
    made->m_device = this;
    made->m_flags = desc.flags;
    made->m_format = original->m_format;
    // The copy starts at the format's own rate, with default volume, pan and 3-D settings, not
    // with whatever the original is set to now.
    made->m_frequency = original->m_format.samplesPerSec;
    made->m_memory = static_cast<uint8_t*>(ALLOC(desc.bytes));
    // The samples are copied, not shared, so later writes through Lock to one buffer do not reach
    // the other.
    memcpy(made->m_memory, original->m_memory, desc.bytes);
    made->m_sample = original->m_sample;
    // The copied description still points at the original's memory, which goes away with the
    // original, so it is redirected to the copy's own.
    made->m_sample.data = made->m_memory;
    if (made->m_flags & DSBCAPS_LOCHARDWARE) {
        ++hardwareInUse;
        made->m_hardware = true;
    }
    *buffer = made;
    return DS_OK;
}

DsResult CDsDevice::ListenerSetPosition(const SmVec3& position, bool deferred) {
    m_listener = position;
    m_dirty = true;
    // Settings gather in the members until a commit. A call that is not deferred commits
    // everything pending, including what earlier deferred calls left behind.
    return deferred ? DS_OK : CommitDeferredSettings();
}

DsResult CDsDevice::ListenerSetOrientation(const SmVec3& forward, const SmVec3& up, bool deferred) {
    m_forward = forward;
    m_up = up;
    m_dirty = true;
    return deferred ? DS_OK : CommitDeferredSettings();
}

DsResult CDsDevice::ListenerSetDistanceFactor(float factor, bool) {
    return std::isfinite(factor) && factor > 0 ? DS_OK : DSERR_INVALIDPARAM;
}

DsResult CDsDevice::ListenerSetRolloffFactor(float factor, bool deferred) {
    // NaN fails no ordinary comparison with zero, hence the isfinite test. Zero is allowed.
    if (!std::isfinite(factor) || factor < 0)
        return DSERR_INVALIDPARAM;
    m_rolloff = factor;
    m_dirty = true;
    return deferred ? DS_OK : CommitDeferredSettings();
}

DsResult CDsDevice::CommitDeferredSettings() {
    // A refusal returns before anything is sent and leaves m_dirty set, so the next successful
    // commit still delivers the settings.
    const DsResult fault = FromDriver(SM_CALL_COMMIT);
    if (fault != DS_OK)
        return fault;
    if (m_dirty) {
        m_mixer.SetListener(m_listener, m_forward, m_up);
        m_mixer.SetRolloff(m_rolloff);
        m_dirty = false;
    }
    return DS_OK;
}

// ---- Buffers ----

CDsBuffer::~CDsBuffer() {
    // The channel plays from m_sample, whose data is m_memory, so it must stop before the memory
    // is freed.
    if (m_channel != SM_NO_CHANNEL)
        m_device->m_mixer.Stop(m_channel);
    if (m_hardware)
        --m_device->hardwareInUse;
    if (m_memory)
        MemFree(m_memory);
}

uint32_t CDsBuffer::AddRef() {
    return ++m_refs;
}

uint32_t CDsBuffer::Release() {
    ASSERT(m_refs > 0);
    // The count is kept in a local because the member no longer exists after the delete.
    const uint32_t left = --m_refs;
    if (!left)
        delete this;
    return left;
}

DsResult CDsBuffer::GetCaps(DsCaps* caps) {
    caps->flags = m_flags;
    caps->bytes = m_sample.bytes;
    return DS_OK;
}

DsResult CDsBuffer::GetFormat(DsWaveFormat* format) {
    if (m_flags & DSBCAPS_PRIMARYBUFFER)
        return DSERR_INVALIDPARAM;
    *format = m_format;
    return DS_OK;
}

DsResult CDsBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                         uint32_t* bytes2) {
    // Only one lock may be open at a time. A request may wrap past the end but may not exceed the
    // buffer, so the two parts never overlap.
    if (!m_memory || m_locked || offset >= m_sample.bytes || !bytes || bytes > m_sample.bytes)
        return DSERR_INVALIDPARAM;
    const DsResult fault = m_device->FromDriver(SM_CALL_LOCK);
    // A loss reported by the driver sticks: every later Lock fails until Restore, even if the
    // driver no longer complains.
    if (fault == DSERR_BUFFERLOST)
        m_lost = true;
    else if (fault != DS_OK)
        return fault;
    if (m_lost)
        return DSERR_BUFFERLOST;
    // The first part runs at most to the end of the buffer and the rest continues at its start.
    // With 1000 bytes, offset 800 and a request for 300, the first part is 200 bytes at 800 and
    // the second 100 bytes at 0. A caller that passes no ptr2 sees the shortening only in bytes1.
    const uint32_t first = m_sample.bytes - offset < bytes ? m_sample.bytes - offset : bytes;
    *ptr1 = m_memory + offset;
    *bytes1 = first;
    if (ptr2) {
        *ptr2 = first < bytes ? m_memory : nullptr;
        *bytes2 = bytes - first;
    }
    m_locked = true;
    return DS_OK;
}

DsResult CDsBuffer::Unlock(void* ptr1, uint32_t, void*, uint32_t) {
    // The caller wrote straight into the buffer's memory, so there is nothing to copy back and the
    // sizes are not used.
    if (!m_locked || ptr1 < m_memory || ptr1 >= m_memory + m_sample.bytes)
        return DSERR_INVALIDPARAM;
    m_locked = false;
    return DS_OK;
}

DsResult CDsBuffer::Restore() {
    // A loss never touches m_memory, so clearing the flag is enough and the samples are still
    // there.
    m_lost = false;
    return DS_OK;
}

DsResult CDsBuffer::Play(uint32_t flags) {
    if (m_flags & DSBCAPS_PRIMARYBUFFER)
        return DS_OK;
    const DsResult fault = m_device->FromDriver(SM_CALL_PLAY);
    if (fault != DS_OK)
        return fault;
    CSmMixer& mixer = m_device->m_mixer;
    bool playing = false;
    // m_channel keeps its number after a sound has run out, so the mixer has to be asked whether
    // it still plays.
    mixer.IsPlaying(m_channel, &playing);
    if (!playing) {
        if (mixer.Play(&m_sample, true, &m_channel) != SM_OK) {
            m_channel = SM_NO_CHANNEL;
            return DSERR_ALLOCATED;
        }
        // Hundredths of a decibel become a linear gain: 0 gives 1, -2000 gives 0.1 and -10000
        // gives 0.00001.
        mixer.SetVolume(m_channel, std::pow(10.0f, float(m_volume) / 2000.0f));
        mixer.SetPan(m_channel, float(m_pan) / 10000.0f);
        mixer.SetFrequency(m_channel, float(m_frequency));
        // Everything set while the buffer had no channel exists only in the members and reaches
        // the mixer here.
        Apply3d();
    }
    // A buffer that is already playing is not restarted; only its loop count changes.
    mixer.SetLoopCount(m_channel, (flags & DSBPLAY_LOOPING) ? -1 : 0);
    // Unpausing comes last, after all settings are in place on a new channel.
    mixer.SetPaused(m_channel, false);
    return DS_OK;
}

DsResult CDsBuffer::Stop() {
    if (m_channel != SM_NO_CHANNEL)
        m_device->m_mixer.Stop(m_channel);
    // Forgetting the channel makes GetCurrentPosition answer 0 and the next Play take a new one.
    m_channel = SM_NO_CHANNEL;
    return DS_OK;
}

DsResult CDsBuffer::GetStatus(uint32_t* status) {
    const DsResult fault = m_device->FromDriver(SM_CALL_STATUS);
    if (fault != DS_OK)
        return fault;
    bool playing = false;
    m_device->m_mixer.IsPlaying(m_channel, &playing);
    *status = playing ? DSBSTATUS_PLAYING : 0;
    return DS_OK;
}

DsResult CDsBuffer::GetCurrentPosition(uint32_t* play) {
    *play = 0;
    if (m_channel != SM_NO_CHANNEL)
        m_device->m_mixer.GetPosition(m_channel, play);
    return DS_OK;
}

DsResult CDsBuffer::SetVolume(int32_t millibels) {
    // Each of the three controls works only if the buffer was created with its capability flag;
    // otherwise the call fails like a value out of range.
    if (!(m_flags & DSBCAPS_CTRLVOLUME) || millibels > 0 || millibels < -10000)
        return DSERR_INVALIDPARAM;
    // Stored even when nothing is playing, because Play sends it again to every new channel.
    m_volume = millibels;
    m_device->m_mixer.SetVolume(m_channel, std::pow(10.0f, float(millibels) / 2000.0f));
    return DS_OK;
}

DsResult CDsBuffer::SetPan(int32_t pan) {
    if (!(m_flags & DSBCAPS_CTRLPAN) || pan < -10000 || pan > 10000)
        return DSERR_INVALIDPARAM;
    m_pan = pan;
    // Scales to the range -1 to 1, so -5000 becomes -0.5.
    m_device->m_mixer.SetPan(m_channel, float(pan) / 10000.0f);
    return DS_OK;
}

DsResult CDsBuffer::SetFrequency(uint32_t hz) {
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY) || hz < 100 || hz > 200000)
        return DSERR_INVALIDPARAM;
    m_frequency = hz;
    m_device->m_mixer.SetFrequency(m_channel, float(hz));
    return DS_OK;
}

// Does nothing without a channel, so the 3-D setters can call it at any time; Play calls it once a
// channel exists.
void CDsBuffer::Apply3d() {
    if (!Has3d() || m_channel == SM_NO_CHANNEL)
        return;
    m_device->m_mixer.Set3dDistances(m_channel, m_minDistance, m_maxDistance);
    m_device->m_mixer.Set3dPosition(m_channel, m_position);
}

DsResult CDsBuffer::Set3dPosition(const SmVec3& position, bool) {
    if (!Has3d())
        return DSERR_UNSUPPORTED;
    m_position = position;
    // Takes effect at once, whichever value the deferral argument has.
    Apply3d();
    return DS_OK;
}

DsResult CDsBuffer::Set3dMinDistance(float distance, bool) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!Has3d() || !(distance > 0) || !std::isfinite(distance))
        return DSERR_INVALIDPARAM;
    m_minDistance = distance;
    // Keeps the maximum from falling below the minimum: raising the minimum to 50 while the
    // maximum is 20 moves the maximum to 50.
    if (m_maxDistance < distance)
        m_maxDistance = distance;
    Apply3d();
    return DS_OK;
}

DsResult CDsBuffer::Set3dMaxDistance(float distance, bool) {
    if (!Has3d() || !(distance > 0) || !std::isfinite(distance))
        return DSERR_INVALIDPARAM;
    // The same rule from the other side: with a minimum of 10, asking for 4 stores 10.
    m_maxDistance = distance < m_minDistance ? m_minDistance : distance;
    Apply3d();
    return DS_OK;
}

DsResult CDsBuffer::QuerySupport(DsPropertySet set, uint32_t property, uint32_t* support) {
    *support = 0;
    if (!HasPropertySet())
        return DSERR_UNSUPPORTED;
    const DsResult fault = m_device->FromDriver(SM_CALL_PROPERTY);
    if (fault != DS_OK)
        return fault;
    uint32_t answers;
    const uint32_t version = DsDetail::SetVersion(set, &answers);
    // Both the generation and the property number must fit. With SM_CAPS_EAX4 as the highest bit,
    // DS_EAX30_BUFFER passes as 3 against 4 with property 1, while any EAX 5 set is refused.
    if (version > DsDetail::EaxOfCaps(m_device->GetDriverCaps()) || property != answers)
        return DSERR_UNSUPPORTED;
    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return DS_OK;
}

DsResult CDsBuffer::SetProperty(DsPropertySet set, uint32_t property, const void* data, uint32_t bytes) {
    uint32_t support;
    // Going through the query applies the same checks and driver faults to writing as to asking.
    const DsResult result = QuerySupport(set, property, &support);
    if (result != DS_OK)
        return result;
    if (!data || bytes > sizeof(m_device->lastProperty.data))
        return DSERR_INVALIDPARAM;
    // The data is only recorded on the device, over the previous call's record, and does not reach
    // the mixer. Bytes past record.bytes may be left from an earlier call.
    DsPropertyRecord& record = m_device->lastProperty;
    record.set = set;
    record.property = property;
    record.bytes = bytes;
    memcpy(record.data, data, bytes);
    return DS_OK;
}
