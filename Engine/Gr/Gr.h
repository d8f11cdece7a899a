// The graphics core's public interface: the device, its metrics and frames, the performance
// counters and graphs. A null device handle means the current device.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDdi.h"

#include <cstdint>

HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrPerfGraph);
HANDLE_DECLARE(HGrTexture);

using GrColor = uint32_t;  // 0xAARRGGBB

struct GrRect {
    float x0;
    float y0;
    float x1;
    float y1;
};
struct GrPoint {
    int32_t x;
    int32_t y;
};
struct GrRange {
    float min;
    float max;
};

// Device modes; GR_MODE_NONE until one is chosen.
constexpr uint32_t GR_MODE_FULLSCREEN = 0;
constexpr uint32_t GR_MODE_HIDDEN = 1;
constexpr uint32_t GR_MODE_WINDOWED = 2;
constexpr uint32_t GR_MODES = 3;
constexpr uint32_t GR_MODE_NONE = 3;

// The device status that the activation handler and the game view read: the current mode, so
// 0 is full screen and GR_DEVICE_STATUS_NONE means no device.
constexpr uint32_t GR_DEVICE_STATUS_OK = GR_MODE_FULLSCREEN;
constexpr uint32_t GR_DEVICE_STATUS_NONE = GR_MODE_NONE;

// Metrics, one set per mode.
constexpr uint32_t GR_METRIC_COLOR_BITS = 0;
constexpr uint32_t GR_METRIC_FRAME_RATE = 3;
constexpr uint32_t GR_METRIC_GAMMA = 4;
constexpr uint32_t GR_METRIC_MULTISAMPLE = 5;
constexpr uint32_t GR_METRIC_WINDOW_X = 6;
constexpr uint32_t GR_METRIC_WINDOW_Y = 7;
constexpr uint32_t GR_METRIC_REFRESH_RATE = 8;
constexpr uint32_t GR_METRIC_SHADER_QUALITY = 9;
constexpr uint32_t GR_METRIC_WIDTH = 10;
constexpr uint32_t GR_METRIC_HEIGHT = 11;
constexpr uint32_t GR_METRIC_TEXTURE_FILTER = 12;
constexpr uint32_t GR_METRIC_DETAIL = 13;
constexpr uint32_t GR_METRIC_VSYNC = 15;
constexpr uint32_t GR_METRIC_BORDERLESS = 16;
constexpr uint32_t GR_METRIC_CAPS = 19;
constexpr uint32_t GR_METRIC_TEXTURE_MAX_CX = 23;
constexpr uint32_t GR_METRIC_TEXTURE_MAX_CY = 24;
constexpr uint32_t GR_METRIC_VIDEO_MEMORY = 25;
constexpr uint32_t GR_METRICS = 26;

// Dirty bits that are not a metric's.
constexpr uint32_t GR_DIRTY_CLIP_PLANES = 0x2;
constexpr uint32_t GR_DIRTY_FOG = 0x40;
constexpr uint32_t GR_DIRTY_TITLE = 0x10000;
constexpr uint32_t GR_DIRTY_VIEWPORT = 0x40000;
constexpr uint32_t GR_DIRTY_ALL = 0xFFF7FFFF;

constexpr uint32_t GR_DEBUGS = 6;

// ---- Device ----

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t creationParam, HGrDevice templateDevice);
bool GrDeviceIsCreated();
void GrDeviceSetCurrent(HGrDevice device);
uint32_t GrDeviceGetCurrentId();
uint32_t GrDeviceGetInterface(HGrDevice device);
// The current mode of the device (null: the current one), GR_DEVICE_STATUS_NONE without a device.
uint32_t GrDeviceGetStatus(HGrDevice device);

// Adapter queries without a device. The second word is the adapter's video memory in bytes.
bool GrDeviceQuery(uint32_t interfaceId, uint32_t adapter, uint32_t textChars, char16_t* text, uint32_t* caps,
                   uint64_t* videoMemory);
bool GrDeviceEnumModes(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex, uint32_t* width,
                       uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);
uint32_t GrDeviceChooseInterface();
// The program's own choice for devices created with the automatic choice, where its platform
// serves one interface only; 0 forgets it, and the next choice asks the back ends again.
void GrDeviceSetInterfaceChoice(uint32_t interfaceId);

bool GrDeviceSetMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetMode(HGrDevice device);
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetDebugMode(HGrDevice device);
// A debug value of the graphics module as a whole (a game master's key flips it); it starts at 0
// and outlives devices.
void GrSetDebugValue(uint32_t value);
uint32_t GrGetDebugValue();
// The pass-mode word of the device (null: the current one); 0 in an ordinary pass, the only kind
// of pass this device draws, so callers that add extras only to ordinary passes always add them.
uint32_t GrDeviceGetPassMode(HGrDevice device);

void GrDeviceClear(HGrDevice device, uint32_t flags, const GrColor& color);
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]);
void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float value[4]);
void GrDeviceSetFog(HGrDevice device, const GrColor& color, float start, float end);
void GrDeviceSetHazeRange(HGrDevice device, float start, float end);
void GrDevicePushFog(HGrDevice device);
void GrDevicePopFog(HGrDevice device);
void GrDeviceSetViewport(HGrDevice device, const GrRect& viewport);
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer,
                             HGrTexture depthTexture);
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPoint& hotSpot);
bool GrDeviceWindowCommand(HGrDevice device, uint32_t command, uint32_t value, uint32_t value2);
void* GrDeviceGetWindow(HGrDevice device);
void GrDeviceDisableCaps(HGrDevice device, uint32_t caps);
bool GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture);
void GrDeviceCapture(HGrDevice device, uint32_t format, const GrDims& dims, void* bits);
void GrDeviceLoadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
bool GrDeviceValidate(HGrDevice device);
bool GrDeviceFlush(HGrDevice device);
void GrDeviceEndFrame(HGrDevice device);
// Ends a frame that would draw the last presented picture again: the modules' per-frame work runs
// as at the end of any frame, but nothing reaches the back end and nothing is presented, so the
// screen keeps the picture it has.
void GrDeviceSkipFrame(HGrDevice device);
// Grows with every change that can make the same render calls draw a different picture: a model's
// settings, a texture's pixels, a texture or material that became ready, the device's settings
// and a device reset. Equal since a frame's render calls means the same calls would draw the same
// picture.
uint32_t GrSceneGeneration();
void GrDeviceReset(HGrDevice device);
uint32_t GrDeviceGetResetCount(HGrDevice device);
// Ends the frame and presents it, counted; GrDeviceGetPresentCount grows with these presents and
// with device resets, never with plain frames.
void GrDevicePresent(HGrDevice device);
uint32_t GrDeviceGetPresentCount(HGrDevice device);

// A new record of bytes at the end of a queue, its byte count already written. The address dies
// at the next allocation on the same queue.
uint8_t* GrDeviceAllocCommand(HGrDevice device, uint32_t queue, uint32_t bytes);
// Stores a pointer in an address field of a record that GrDeviceAllocCommand made (and that no
// later allocation on its queue has moved): the field receives the pointer's slot number in the
// table of the queue the record landed in.
void GrDeviceSetCommandPointer(HGrDevice device, uint8_t* record, uint32_t offset, const void* pointer);
bool GrDeviceFlushQueues(HGrDevice device);

// ---- Performance counters ----

constexpr uint32_t GR_COUNTER_RENDER_CALLS = 0;
constexpr uint32_t GR_COUNTER_MODEL_TRANSFORMS = 1;
constexpr uint32_t GR_COUNTER_DRAW_CALLS = 2;
constexpr uint32_t GR_COUNTER_TEXT = 3;
constexpr uint32_t GR_COUNTER_FRAMES = 4;
constexpr uint32_t GR_COUNTER_LIGHTS = 5;
constexpr uint32_t GR_COUNTER_MATERIALS = 6;
constexpr uint32_t GR_COUNTER_MATERIAL_PASSES = 7;
constexpr uint32_t GR_COUNTER_MODELS = 8;
constexpr uint32_t GR_COUNTER_CLOUDS = 9;
constexpr uint32_t GR_COUNTER_SUBMODELS = 10;
constexpr uint32_t GR_COUNTER_SUBMODELS_QUEUED = 11;
constexpr uint32_t GR_COUNTER_TRIANGLES = 12;
constexpr uint32_t GR_COUNTER_VERTICES = 13;
constexpr uint32_t GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14;
constexpr uint32_t GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15;
constexpr uint32_t GR_COUNTER_VIDMEM_RESOURCES = 16;
constexpr uint32_t GR_COUNTER_VIDMEM_TOTAL = 17;
constexpr uint32_t GR_COUNTERS = 18;

// Periods: per-frame average, current frame, last frame, about the last second, whole run.
constexpr uint32_t GR_PERIOD_AVERAGE = 0;
constexpr uint32_t GR_PERIOD_CURRENT = 1;
constexpr uint32_t GR_PERIOD_LAST_FRAME = 2;
constexpr uint32_t GR_PERIOD_SECOND = 3;
constexpr uint32_t GR_PERIOD_TOTAL = 4;
constexpr uint32_t GR_PERIODS = 5;

uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
void GrPerfEndFrame();

constexpr uint32_t GR_PERF_MAX_TOGGLES = 32;

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount, const char16_t* const* seriesName,
                               const GrColor* seriesColor, const GrRange& range, uint32_t toggleCount,
                               const char16_t* const* toggleName);
void GrPerfGraphClose(HGrPerfGraph graph);
void GrPerfGraphRender(HGrPerfGraph graph, const uint32_t* values);
