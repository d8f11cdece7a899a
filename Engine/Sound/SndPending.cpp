// The least form of reverb: its entry points do nothing, so the rest of the sound system runs as it
// does without it.
#include "Engine/Sound/SndLocal.h"

void SndReverbReset(bool) {}
void SndReverbUpdate() {}
void SndReverbFree() {}
void SndReverbBeginFrame() {}
void SndLoadEaxFile(const char16_t*) {}

void SndSoundReverbInit(SndSoundReverb* reverb) {
    *reverb = {};
}

void SndSoundOcclusionUpdate(const SndVec3&, SndSoundReverb*, int32_t, float*, float*) {}

void SndReverbAddRequester(CSoundImp*) {}
void SndReverbFaderMove(float, uint32_t) {}
