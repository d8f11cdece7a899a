// The mute device's own view for its tests.
#pragma once

#include <cstdint>

class ISoundDevice;
ISoundDevice* SndMuteDeviceBuiltIn();
// Bytes of the one scratch area every Lock hands out.
uint32_t SndMuteScratchBytes();
