/*
 * Records what a sound layer asks of its device. It binds itself as the back end of one type, logs
 * calls by name and keeps each device buffer as a heap record that tests can inspect. CreateSound
 * and Duplicate add records to m_buffers, Release removes one with its last reference, and calls
 * that take a buffer go through Cast, which asserts that the record is still listed. Tests arm
 * failures beforehand with the Fail setters. m_guard protects the records, log and counters; Log,
 * Take and Cast do not lock, so their callers must hold it.
 */
#include "Testing/SoundRecorder.h"

#include "Base/Os/Assert.h"

#include <algorithm>
#include <cstring>

namespace Testing {

SoundRecorder::SoundRecorder(int32_t type) : m_type(type) {
    SndBindBackEnd(type, this);
}

// Unbinds before freeing, so the back end is no longer registered while its records go away.
// Records still listed are deleted whatever their reference count.
SoundRecorder::~SoundRecorder() {
    SndBindBackEnd(m_type, nullptr);
    for (Buffer* buffer : m_buffers)
        delete buffer;
}

// Stays in force until set again, unlike the counted failures below.
void SoundRecorder::FailInit(bool fail) {
    CCritSectScope scope(m_guard);
    m_failInit = fail;
}

// Makes the next n calls return null. A new value replaces what is left of the old one.
void SoundRecorder::FailCreateSound(uint32_t n) {
    CCritSectScope scope(m_guard);
    m_failCreate = n;
}

void SoundRecorder::FailDuplicate(uint32_t n) {
    CCritSectScope scope(m_guard);
    m_failDuplicate = n;
}

void SoundRecorder::FailLock(uint32_t n) {
    CCritSectScope scope(m_guard);
    m_failLock = n;
}

void SoundRecorder::SetFailed(bool failed) {
    CCritSectScope scope(m_guard);
    m_failed = failed;
}

std::vector<std::string> SoundRecorder::Calls() {
    CCritSectScope scope(m_guard);
    return m_calls;
}

// Compares whole names, so "Lock" does not count "Unlock".
size_t SoundRecorder::CountCalls(const std::string& name) {
    CCritSectScope scope(m_guard);
    return size_t(std::count(m_calls.begin(), m_calls.end(), name));
}

void SoundRecorder::ClearCalls() {
    CCritSectScope scope(m_guard);
    m_calls.clear();
}

// Copies the list but not the records: a pointer in it dangles once Release drops that buffer's
// last reference.
std::vector<SoundRecorder::Buffer*> SoundRecorder::Buffers() {
    CCritSectScope scope(m_guard);
    return m_buffers;
}

// Copies the state under the lock, but data is a shared pointer, so later writes to the samples
// show through the snapshot. Data() gives an independent copy.
SoundRecorder::Buffer SoundRecorder::Snapshot(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Buffer copy;
    const Buffer* source = Cast(buffer);
    copy.id = source->id;
    copy.refs = source->refs;
    copy.flags = source->flags;
    copy.format = source->format;
    copy.data = source->data;
    copy.unlocked = source->unlocked;
    copy.playing = source->playing;
    copy.looping = source->looping;
    copy.stoppedLooping = source->stoppedLooping;
    copy.position = source->position;
    copy.volume = source->volume;
    copy.pan = source->pan;
    copy.frequency = source->frequency;
    copy.playCount = source->playCount;
    copy.lastPlay.flags = source->lastPlay.flags;
    copy.lastPlay.attenuation = source->lastPlay.attenuation;
    copy.lastPlay.position = source->lastPlay.position;
    return copy;
}

std::vector<uint8_t> SoundRecorder::Data(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    return *Cast(buffer)->data;
}

void SoundRecorder::SetPlayPosition(SndDeviceBuffer* buffer, uint32_t position) {
    CCritSectScope scope(m_guard);
    Cast(buffer)->position = position;
}

// No method here advances playback, so a sound counts as playing from Play until this call.
void SoundRecorder::StopPlaying(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Cast(buffer)->playing = false;
}

uint32_t SoundRecorder::LiveBufferCount() {
    CCritSectScope scope(m_guard);
    return uint32_t(m_buffers.size());
}

SoundRecorder::Buffer* SoundRecorder::Cast(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    auto* recorded = static_cast<Buffer*>(buffer);
    // The downcast is unchecked; this search compares pointers alone, so it can catch a released
    // buffer before its record is read.
    ASSERT(std::find(m_buffers.begin(), m_buffers.end(), recorded) != m_buffers.end());
    return recorded;
}

void SoundRecorder::Log(const char* name) {
    m_calls.emplace_back(name);
}

// Spends one armed failure per call: from 2 it returns true, true, then false, and the counter
// rests at zero instead of wrapping.
bool SoundRecorder::Take(uint32_t* counter) {
    if (!*counter)
        return false;
    --*counter;
    return true;
}

void SoundRecorder::AddRef(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Log("AddRef");
    ++Cast(buffer)->refs;
}

SndDeviceBuffer* SoundRecorder::CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                            const void* data) {
    CCritSectScope scope(m_guard);
    Log("CreateSound");
    // Tested after the log entry, so a failed attempt still shows in Calls, but it uses up no id.
    if (Take(&m_failCreate))
        return nullptr;
    auto* buffer = new Buffer;
    buffer->id = m_nextId++;
    buffer->flags = flags;
    buffer->format = *format;
    // The vector starts as zeros, which is what a sound created without data holds.
    buffer->data = std::make_shared<std::vector<uint8_t>>(bytes);
    if (data && bytes)
        memcpy(buffer->data->data(), data, bytes);
    // Any one of the three flags is enough to mark the buffer as looping.
    buffer->looping = (flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION | SND_FLAG_STREAMING)) != 0;
    m_buffers.push_back(buffer);
    return buffer;
}

void SoundRecorder::Shutdown() {
    CCritSectScope scope(m_guard);
    Log("Shutdown");
}

SndDeviceBuffer* SoundRecorder::Duplicate(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Log("Duplicate");
    Buffer* source = Cast(buffer);
    if (Take(&m_failDuplicate))
        return nullptr;
    // The duplicate has its own id and playback state but shares the sample vector, so bytes
    // written through either buffer appear in both. Volume, pan and frequency are not carried
    // over.
    auto* copy = new Buffer;
    copy->id = m_nextId++;
    copy->flags = source->flags;
    copy->format = source->format;
    copy->data = source->data;
    copy->looping = source->looping;
    m_buffers.push_back(copy);
    return copy;
}

bool SoundRecorder::HasFailed() {
    CCritSectScope scope(m_guard);
    return m_failed;
}

// Counts the existing buffers, playing or not.
uint32_t SoundRecorder::GetVoiceCount() {
    CCritSectScope scope(m_guard);
    return uint32_t(m_buffers.size());
}

const char* SoundRecorder::GetDeviceName() {
    return deviceName.c_str();
}

uint32_t SoundRecorder::GetReverbVersion() {
    return reverbVersion;
}

uint32_t SoundRecorder::Get2dChannels() {
    return channels2d;
}

uint32_t SoundRecorder::Get3dChannels() {
    return channels3d;
}

// Gives the value last set by SetPlayPosition or reset by Play, and adds nothing to the log.
bool SoundRecorder::GetPosition(SndDeviceBuffer* buffer, uint32_t* position) {
    CCritSectScope scope(m_guard);
    *position = Cast(buffer)->position;
    return true;
}

uint32_t SoundRecorder::GetSpeakerMode() {
    return 0;
}

const char* SoundRecorder::GetVendorName() {
    return vendorName.c_str();
}

bool SoundRecorder::Init() {
    CCritSectScope scope(m_guard);
    Log("Init");
    return !m_failInit;
}

bool SoundRecorder::Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1,
                         uint32_t* bytes1, void** ptr2, uint32_t* bytes2) {
    CCritSectScope scope(m_guard);
    Log("Lock");
    Buffer* recorded = Cast(buffer);
    std::vector<uint8_t>& data = *recorded->data;
    // Take comes first, so an armed failure is spent even on a range that would be refused anyway.
    // A refusal leaves the output arguments untouched.
    if (Take(&m_failLock) || offset >= data.size() || bytes > data.size())
        return false;
    // Treats the data as a ring: in a 100-byte buffer, 50 bytes at offset 80 give 20 bytes there
    // and 30 from the start. Without a wrap the second pointer is null.
    const uint32_t first = std::min<uint32_t>(bytes, uint32_t(data.size()) - offset);
    *ptr1 = data.data() + offset;
    *bytes1 = first;
    *ptr2 = first < bytes ? data.data() : nullptr;
    *bytes2 = bytes - first;
    return true;
}

void SoundRecorder::Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                           uint32_t bytesWritten) {
    CCritSectScope scope(m_guard);
    Log("Unlock");
    Buffer* recorded = Cast(buffer);
    const auto* first = static_cast<const uint8_t*>(ptr1);
    // bytesWritten fills the first part before the second: parts of 20 and 30 with 35 written
    // record 20 and 15. The minimum also keeps the later subtraction from going below zero.
    // Unlocked bytes accumulate in call order.
    const uint32_t take1 = std::min(bytes1, bytesWritten);
    recorded->unlocked.insert(recorded->unlocked.end(), first, first + take1);
    if (ptr2) {
        const auto* second = static_cast<const uint8_t*>(ptr2);
        const uint32_t take2 = std::min(bytes2, bytesWritten - take1);
        recorded->unlocked.insert(recorded->unlocked.end(), second, second + take2);
    }
}

void SoundRecorder::Play(const SndPlayInfo* info, const WAVEFORMATEX*, SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Log("Play");
    Buffer* recorded = Cast(buffer);
    recorded->playing = true;
    // Each Play restarts from zero and replaces the volume an earlier SetVolume left; looping is
    // not changed.
    recorded->position = 0;
    recorded->volume = info->attenuation;
    recorded->playCount++;
    recorded->lastPlay.flags = info->flags;
    recorded->lastPlay.attenuation = info->attenuation;
    recorded->lastPlay.position = info->position;
}

bool SoundRecorder::IsPlaying(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    return Cast(buffer)->playing;
}

uint32_t SoundRecorder::Release(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Log("Release");
    Buffer* recorded = Cast(buffer);
    const int32_t left = --recorded->refs;
    ASSERT(left >= 0);
    if (!left) {
        // Unlisted before deletion, so Cast no longer finds it. A result of 0 tells the caller
        // that the pointer is dead.
        m_buffers.erase(std::find(m_buffers.begin(), m_buffers.end(), recorded));
        delete recorded;
    }
    return uint32_t(left);
}

// The argument is dropped and the call alone is recorded; GetReverbVersion keeps answering from
// reverbVersion.
void SoundRecorder::SetMaxReverbVersion(uint32_t) {
    CCritSectScope scope(m_guard);
    Log("SetMaxReverbVersion");
}

void SoundRecorder::SetMaxHardwareVoices(uint32_t) {
    CCritSectScope scope(m_guard);
    Log("SetMaxHardwareVoices");
}

void SoundRecorder::SetForceStereo(bool) {
    CCritSectScope scope(m_guard);
    Log("SetForceStereo");
}

void SoundRecorder::Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) {
    CCritSectScope scope(m_guard);
    last3dParams[0] = rolloff;
    last3dParams[1] = minScale;
    last3dParams[2] = maxScale;
    last3dParams[3] = defaultDistance;
    Log("Set3dParams");
}

void SoundRecorder::ClearFailed() {
    CCritSectScope scope(m_guard);
    Log("ClearFailed");
    m_failed = false;
}

void SoundRecorder::StopLooping(SndDeviceBuffer* buffer) {
    CCritSectScope scope(m_guard);
    Log("StopLooping");
    Buffer* recorded = Cast(buffer);
    recorded->looping = false;
    // Tells a buffer whose loop was ended from one that never looped; playing stays as it was.
    recorded->stoppedLooping = true;
}

void SoundRecorder::Update() {
    CCritSectScope scope(m_guard);
    Log("Update");
}

void SoundRecorder::SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) {
    CCritSectScope scope(m_guard);
    Log("SetFrequency");
    Cast(buffer)->frequency = samplesPerSec;
}

void SoundRecorder::UpdateListener(const SndVec3&, const SndVec3&) {
    CCritSectScope scope(m_guard);
    Log("UpdateListener");
}

void SoundRecorder::SetReverb(const SndReverbEnv* env) {
    CCritSectScope scope(m_guard);
    Log("SetReverb");
    m_lastReverb = *env;
}

SndReverbEnv SoundRecorder::LastReverb() {
    CCritSectScope scope(m_guard);
    return m_lastReverb;
}

SndSoundReverb SoundRecorder::LastSoundReverb() {
    CCritSectScope scope(m_guard);
    return m_lastSoundReverb;
}

void SoundRecorder::SetPan(SndDeviceBuffer* buffer, float pan) {
    CCritSectScope scope(m_guard);
    Log("SetPan");
    Cast(buffer)->pan = pan;
}

void SoundRecorder::SetPosition(SndDeviceBuffer* buffer, const SndVec3&) {
    CCritSectScope scope(m_guard);
    Log("SetPosition");
    // Called for its check alone; the coordinates are not kept.
    Cast(buffer);
}

// One value serves all buffers, so LastSoundReverb gives the latest whichever buffer it was for.
// No name is logged, so CountCalls does not see this call.
void SoundRecorder::SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb) {
    CCritSectScope scope(m_guard);
    Cast(buffer);
    m_lastSoundReverb = *reverb;
}

void SoundRecorder::SetVolume(SndDeviceBuffer* buffer, int32_t volume) {
    CCritSectScope scope(m_guard);
    Log("SetVolume");
    // The same field that Play fills from the attenuation, so Snapshot shows whichever came last.
    Cast(buffer)->volume = volume;
}

}  // namespace Testing
