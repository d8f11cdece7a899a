#include "Engine/Gr/Gr.h"

// No device is ever made yet: the window and its renderer come with the graphics core.
uint32_t GrDeviceGetStatus(HGrDevice) {
    return GR_DEVICE_STATUS_NONE;
}

bool GrDeviceValidate(HGrDevice) {
    return false;
}

bool GrDeviceQuery(uint32_t, uint32_t, uint32_t, const void*, uint32_t* caps, uint64_t* videoMemory) {
    *caps = 0;
    *videoMemory = 0;
    return false;
}

uint32_t GrDeviceGetMetric(HGrDevice, uint32_t) {
    return 0;
}
