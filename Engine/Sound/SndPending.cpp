// Music, sound scripts and reverb are not part of this module yet: their entry points do
// nothing, so the rest of the sound system runs as it does without them.
#include "Engine/Sound/SndInt.h"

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

void SndScriptProcessDue() {}

uint32_t SndScriptQueueCount() {
    return 0;
}
