// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The graphics core's device: the queries that set-up and the event loop make of it.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrDevice);

constexpr uint32_t GR_DEVICE_STATUS_OK = 0;
constexpr uint32_t GR_DEVICE_STATUS_NONE = 3;

// The status word of a device, or of the default device for null; GR_DEVICE_STATUS_OK when usable.
uint32_t GrDeviceGetStatus(HGrDevice device);
// True when the device is usable.
bool GrDeviceValidate(HGrDevice device);
// Queries an adapter without a device (interface 0: automatic): capability flags and video
// memory in bytes; true on success.
bool GrDeviceQuery(uint32_t interfaceId, uint32_t adapter, uint32_t mode, const void* reserved,
                   uint32_t* caps, uint64_t* videoMemory);
// A metric of a device or of the default device: 19 capability flags, 20 and 21 capability
// levels, 25 video memory.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);

// Performance counters, read over one of the periods that the kept frames cover.
constexpr uint32_t GR_COUNTERS = 18;
constexpr uint32_t GR_PERIODS = 5;
// A counter's value over a period; 0 when no frame was counted.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
