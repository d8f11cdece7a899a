// The least form of music streams and reverb: their entry points do nothing, so the rest of the
// sound system runs as it does without them. A music handle holds no track, as when sound is off.
#include "Engine/Sound/SndLocal.h"

void SndMusicNoteValue(const int32_t*, const int32_t*, const int32_t*) {}
void SndMusicTypeVolumeChanged(uint32_t) {}
void SndMusicFreeAll() {}
void SndMusicUpdate() {}
void SndMusicStopAllKeepFade(uint32_t) {}
void SndMusicSetMode(int32_t) {}
void SndMusicSetParam(int32_t) {}
void SndReverbReset(bool) {}
void SndReverbUpdate() {}
void SndReverbFree() {}
void SndReverbBeginFrame() {}
void SndLoadEaxFile(const char16_t*) {}

void SndSoundReverbInit(SndSoundReverb* reverb) {
    *reverb = {};
}

void SndSoundOcclusionUpdate(const SndVec3&, SndSoundReverb*, int32_t, float*, float*) {}

namespace SndPendingDetail {

class CMusicHandle : public CHandleObject {};
const THandleKind<HMusic, CMusicHandle> s_musicHandles{"HMusic", HandleKey("amus")};

}  // namespace SndPendingDetail

HMusic SndMusicCreate(const char16_t*, const SndPlayInfo*) {
    return SndPendingDetail::s_musicHandles.Create(new SndPendingDetail::CMusicHandle);
}

void SndMusicClose(HMusic music) {
    SndPendingDetail::s_musicHandles.CloseSafe(music);
}

bool SndMusicIsActive(HMusic) {
    return false;
}

void SndMusicSetVolume(HMusic, float) {}
void SndMusicSetStartValues(int32_t, int32_t, int32_t) {}
void SndMusicStopAll(uint32_t) {}

int32_t SndGetMusicKey() {
    return SndGetValue(SND_KEY_MUSIC_KEY);
}

void SndReverbAddRequester(CSoundImp*) {}
void SndReverbFaderMove(float, uint32_t) {}
