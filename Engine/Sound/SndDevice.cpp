/*
 * Stands between the sound engine and its back ends. The getters for the bindable types return the
 * device bound to their slot, or the built-in one when the slot is empty, and the funnel passes
 * its calls on to whatever SndGetDevice returns at that moment, keeping no device of its own. On
 * the way it asserts its callers' promises, replaces missing names, limits the volume and clears
 * outputs that a failing call might leave unset. Its one piece of state is a table of open locks
 * under a critical section: Lock enters a buffer, and Unlock must bring back exactly what Lock
 * gave and removes it.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"

namespace SndDeviceDetail {

SndNullDevice s_nullDevice;

// Indexed by device type, with SND_DEVICE_OPENAL as the highest index. A null entry means nothing
// is bound, and Bound then falls back to the built-in device.
ISoundDevice* s_bound[SND_DEVICE_OPENAL + 1];

// The open locks: the buffer, and what Lock returned for it.
struct OpenLock {
    SndDeviceBuffer* buffer;
    void* ptr1;
    uint32_t bytes1;
    void* ptr2;
    uint32_t bytes2;
};
constexpr uint32_t MAX_OPEN_LOCKS = 64;
CCritSect s_lockGuard;
OpenLock s_openLocks[MAX_OPEN_LOCKS];
// Entries 0 to s_openLockCount - 1 are live, in no particular order: a removed entry is
// overwritten by the last one.
uint32_t s_openLockCount;

// Callers hold s_lockGuard, and use the result only while they still hold it, because a removal on
// another thread can move the entry.
OpenLock* FindLock(SndDeviceBuffer* buffer) {
    for (uint32_t i = 0; i < s_openLockCount; ++i) {
        if (s_openLocks[i].buffer == buffer)
            return &s_openLocks[i];
    }
    return nullptr;
}

CSndDeviceFunnel s_funnel;

ISoundDevice* Bound(int32_t type, ISoundDevice* fallback) {
    return s_bound[type] ? s_bound[type] : fallback;
}

}  // namespace SndDeviceDetail

ISoundDevice* SndGetNullDevice() {
    return &SndDeviceDetail::s_nullDevice;
}

ISoundDevice* SndKitDeviceBuiltIn();

ISoundDevice* SndGetKitDevice() {
    return SndDeviceDetail::Bound(SND_DEVICE_KIT, SndKitDeviceBuiltIn());
}

ISoundDevice* SndDsDeviceBuiltIn();

ISoundDevice* SndGetDsDevice() {
    return SndDeviceDetail::Bound(SND_DEVICE_DSOUND, SndDsDeviceBuiltIn());
}

ISoundDevice* SndOpenAlDeviceBuiltIn();

ISoundDevice* SndGetOpenALDevice() {
    return SndDeviceDetail::Bound(SND_DEVICE_OPENAL, SndOpenAlDeviceBuiltIn());
}

// Only the pointer is kept, so the device has to outlive its binding. Binding nullptr brings the
// built-in device back.
void SndBindBackEnd(int32_t type, ISoundDevice* device) {
    ASSERT(type == SND_DEVICE_KIT || type == SND_DEVICE_DSOUND || type == SND_DEVICE_MUTE ||
           type == SND_DEVICE_OPENAL);
    SndDeviceDetail::s_bound[type] = device;
}

ISoundDevice* SndMuteDeviceBuiltIn();

ISoundDevice* SndGetMuteDevice() {
    return SndDeviceDetail::Bound(SND_DEVICE_MUTE, SndMuteDeviceBuiltIn());
}

CSndDeviceFunnel& SndDev() {
    return SndDeviceDetail::s_funnel;
}

bool SndIsOff() {
    return SndGetDevice() == SndGetNullDevice();
}

// ---- The funnel ----

void CSndDeviceFunnel::AddRef(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    SndGetDevice()->AddRef(buffer);
}

SndDeviceBuffer* CSndDeviceFunnel::CreateSound(uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes,
                                               const void* data) {
    ASSERT(format);
    return SndGetDevice()->CreateSound(flags, format, bytes, data);
}

void CSndDeviceFunnel::Shutdown() {
    SndGetDevice()->Shutdown();
}

SndDeviceBuffer* CSndDeviceFunnel::Duplicate(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    return SndGetDevice()->Duplicate(buffer);
}

bool CSndDeviceFunnel::HasFailed() {
    return SndGetDevice()->HasFailed();
}

uint32_t CSndDeviceFunnel::GetVoiceCount() {
    return SndGetDevice()->GetVoiceCount();
}

const char* CSndDeviceFunnel::GetDeviceName() {
    const char* name = SndGetDevice()->GetDeviceName();
    return name ? name : "Unknown Device";
}

uint32_t CSndDeviceFunnel::GetReverbVersion() {
    return SndGetDevice()->GetReverbVersion();
}

uint32_t CSndDeviceFunnel::Get2dChannels() {
    return SndGetDevice()->Get2dChannels();
}

uint32_t CSndDeviceFunnel::Get3dChannels() {
    return SndGetDevice()->Get3dChannels();
}

bool CSndDeviceFunnel::GetPosition(SndDeviceBuffer* buffer, uint32_t* position) {
    ASSERT(buffer);
    ASSERT(position);
    *position = 0;
    // The position was set to 0 first, so a device that fails without writing leaves 0 and not an
    // old value.
    return SndGetDevice()->GetPosition(buffer, position);
}

uint32_t CSndDeviceFunnel::GetSpeakerMode() {
    return SndGetDevice()->GetSpeakerMode();
}

const char* CSndDeviceFunnel::GetVendorName() {
    const char* name = SndGetDevice()->GetVendorName();
    return name ? name : "Unknown Vendor";
}

bool CSndDeviceFunnel::Init() {
    return SndGetDevice()->Init();
}

bool CSndDeviceFunnel::Lock(SndDeviceBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1,
                            uint32_t* bytes1, void** ptr2, uint32_t* bytes2) {
    using namespace SndDeviceDetail;
    ASSERT(buffer);
    ASSERT(ptr1 && bytes1 && ptr2 && bytes2);
    {
        CCritSectScope scope(s_lockGuard);
        SND_ASSERT_TEXT(!FindLock(buffer), "one Lock per buffer");
        ASSERT(s_openLockCount < MAX_OPEN_LOCKS);
        // The entry is made before the device call, so that a second Lock of the same buffer is
        // caught even while the first is still inside the device.
        s_openLocks[s_openLockCount++] = {buffer, nullptr, 0, nullptr, 0};
    }
    *ptr1 = *ptr2 = nullptr;
    *bytes1 = *bytes2 = 0;
    // The guard is free during the device call, so a slow lock on one buffer does not hold up the
    // bookkeeping for the others.
    const bool locked = SndGetDevice()->Lock(buffer, offset, bytes, ptr1, bytes1, ptr2, bytes2);
    CCritSectScope scope(s_lockGuard);
    // Looked up again because the entry may have moved meanwhile: with A at 0 and B at 1, removing
    // A copies B into 0.
    OpenLock* open = FindLock(buffer);
    // A failed lock takes its entry back by copying the last one over it, and the outputs are
    // cleared again in case the device wrote some of them. The caller must not call Unlock then.
    if (!locked) {
        *open = s_openLocks[--s_openLockCount];
        *ptr1 = *ptr2 = nullptr;
        *bytes1 = *bytes2 = 0;
        return false;
    }
    *open = {buffer, *ptr1, *bytes1, *ptr2, *bytes2};
    return true;
}

void CSndDeviceFunnel::Unlock(SndDeviceBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2,
                              uint32_t bytes2, uint32_t bytesWritten) {
    using namespace SndDeviceDetail;
    ASSERT(buffer);
    {
        CCritSectScope scope(s_lockGuard);
        OpenLock* open = FindLock(buffer);
        SND_ASSERT_TEXT(open, "Unlock without Lock");
        SND_ASSERT_TEXT(
            open->ptr1 == ptr1 && open->bytes1 == bytes1 && open->ptr2 == ptr2 && open->bytes2 == bytes2,
            "Unlock with what Lock returned");
        // bytesWritten counts across both parts: for a lock that returned 300 and 100 bytes it may
        // be up to 400.
        ASSERT(bytesWritten <= bytes1 + bytes2);
        *open = s_openLocks[--s_openLockCount];
    }
    SndGetDevice()->Unlock(buffer, ptr1, bytes1, ptr2, bytes2, bytesWritten);
}

void CSndDeviceFunnel::Play(const SndPlayInfo* info, const WAVEFORMATEX* format, SndDeviceBuffer* buffer) {
    ASSERT(info && format && buffer);
    ASSERT(info->attenuation <= 0);
    SndGetDevice()->Play(info, format, buffer);
}

bool CSndDeviceFunnel::IsPlaying(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    return SndGetDevice()->IsPlaying(buffer);
}

uint32_t CSndDeviceFunnel::Release(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    return SndGetDevice()->Release(buffer);
}

void CSndDeviceFunnel::SetMaxReverbVersion(uint32_t version) {
    SndGetDevice()->SetMaxReverbVersion(version);
}

void CSndDeviceFunnel::SetMaxHardwareVoices(uint32_t count) {
    SndGetDevice()->SetMaxHardwareVoices(count);
}

void CSndDeviceFunnel::SetForceStereo(bool on) {
    SndGetDevice()->SetForceStereo(on);
}

void CSndDeviceFunnel::Set3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) {
    SndGetDevice()->Set3dParams(rolloff, minScale, maxScale, defaultDistance);
}

void CSndDeviceFunnel::ClearFailed() {
    SndGetDevice()->ClearFailed();
}

void CSndDeviceFunnel::StopLooping(SndDeviceBuffer* buffer) {
    ASSERT(buffer);
    SndGetDevice()->StopLooping(buffer);
}

void CSndDeviceFunnel::Update() {
    SndGetDevice()->Update();
}

void CSndDeviceFunnel::SetFrequency(SndDeviceBuffer* buffer, uint32_t samplesPerSec) {
    ASSERT(buffer);
    SndGetDevice()->SetFrequency(buffer, samplesPerSec);
}

void CSndDeviceFunnel::UpdateListener(const SndVec3& position, const SndVec3& forward) {
    SndGetDevice()->UpdateListener(position, forward);
}

void CSndDeviceFunnel::SetReverb(const SndReverbEnv* env) {
    ASSERT(env);
    SndGetDevice()->SetReverb(env);
}

void CSndDeviceFunnel::SetPan(SndDeviceBuffer* buffer, float pan) {
    ASSERT(buffer);
    SndGetDevice()->SetPan(buffer, pan);
}

void CSndDeviceFunnel::SetPosition(SndDeviceBuffer* buffer, const SndVec3& position) {
    ASSERT(buffer);
    SndGetDevice()->SetPosition(buffer, position);
}

void CSndDeviceFunnel::SetSoundReverb(SndDeviceBuffer* buffer, const SndSoundReverb* reverb) {
    ASSERT(buffer && reverb);
    SndGetDevice()->SetSoundReverb(buffer, reverb);
}

void CSndDeviceFunnel::SetVolume(SndDeviceBuffer* buffer, int32_t volume) {
    ASSERT(buffer);
    // Volumes are attenuations, so 0 is full level and anything lower is quieter. Values under
    // SND_DB_SILENT are raised to it before the device sees them.
    ASSERT(volume <= 0);
    if (volume < SND_DB_SILENT)
        volume = SND_DB_SILENT;
    SndGetDevice()->SetVolume(buffer, volume);
}

// The devices text is put in front as it stands, so it has to end with its own line break; nullptr
// leaves it out. The eax value picks its text by index: 3 gives EAX 3, while anything above 5
// gives None.
void SndWriteDeviceInfo(const char* devices, uint32_t voices3d, uint32_t voices2d, uint32_t eax,
                        int32_t count) {
    static const char* const EAX_TEXT[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    char text[768];
    StrPrintfA(text, sizeof(text),
               "%s3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
               devices ? devices : "", int32_t(voices3d), int32_t(voices2d), EAX_TEXT[eax <= 5 ? eax : 0],
               count);
    ErrLogSection("DirectSound Device Info", text);
}
