/*
 * Drives the frame system from the event queue. FrameInit registers the handlers, installs the
 * part tables and creates the root. Each tick turns the measured time into a smoothed one in
 * s_tick and broadcasts the update. The render event that follows reads s_tick, runs timers,
 * layout and input, and then draws the frame or skips it when the screen would not change. Size
 * events decide whether a render gets as far as layout and drawing, and FrameShutdown takes the
 * set-up down, starting with the root.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsAnsi.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/EvtGr.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Window/GrWindow.h"

#include <algorithm>
#include <cstring>

namespace FrLoopDetail {

// A tick of this length or more bypasses the average, so one long stall does not distort the ticks
// after it.
constexpr float LONG_FRAME_SECONDS = 0.25f;
constexpr float SMOOTHING = 0.125f;
constexpr uint32_t CAPTURE_WIDTH = 640;
constexpr uint32_t CAPTURE_HEIGHT = 480;
constexpr uint32_t CAPTURE_MODE = 1;
constexpr uint32_t METRIC_WIDTH = 10;
constexpr uint32_t METRIC_HEIGHT = 11;
constexpr uint32_t CLEAR_DEPTH = 2;
constexpr uint32_t DEFAULT_WIDTH = 1024;
constexpr uint32_t DEFAULT_HEIGHT = 768;
constexpr uint32_t CAPTURE_PATH_CHARS = 260;

bool s_initialized;
FrameTickState s_tick;
// Smoothed time of the renders that stopped early because no size was known. The first render with
// a size uses it up.
float s_pendingSeconds;
bool s_sizeKnown;
bool s_sizeChanged;
uint32_t s_width;
uint32_t s_height;
// Doubles as the switch for capturing: it is set only by StartCapture and stays set until
// FrameShutdown frees it.
uint8_t** s_captureBits;
uint8_t** s_bufferBits;
// Neither FrameLoopReset nor FrameShutdown clears it, so a second start in the same process
// continues the file numbers.
uint32_t s_captureCount;

// What the screen shows since the last present: the graphics core's change count after its render
// calls, the window's exposures and the software cursor's art. A frame that finds all of them and
// the render cache unchanged would draw the same picture again and is not drawn.
struct Presented {
    bool valid;
    uint32_t generation;
    uint32_t exposures;
    const void* cursor;
};
Presented s_presented;

// Must be asked before the render clears s_sizeChanged. While capturing it is false, so each
// captured picture is freshly drawn.
bool ScreenIsStill() {
    const Presented& p = s_presented;
    // A debug overlay draws changing figures over every frame.
    return p.valid && !s_sizeChanged && !s_captureBits && !GrDeviceGetDebugMode(nullptr) &&
           p.generation == GrSceneGeneration() && p.exposures == Win32WindowExposureCount() &&
           p.cursor == FrameCursorModelDrawn() && FrameCacheIsStill();
}

void CheckBytes(const EvtHeader* header, uint32_t bytes) {
    if (header->bytes != bytes)
        AssertFailed("hdr.bytes == sizeof(*data)", __FILE__, __LINE__);
}

template <class T>
T Read(const void* payload) {
    T value;
    // Copied rather than cast, so the payload needs no particular alignment.
    memcpy(&value, payload, sizeof(T));
    return value;
}

void ApplySize(uint32_t width, uint32_t height) {
    s_width = width;
    s_height = height;
    FrameSetClientSize(width, height);
    // Stays set until the next drawing render, which then clears the device and may not be
    // skipped.
    s_sizeChanged = true;
}

void OnCapture(const EvtHeader* header, const void* payload) {
    CheckBytes(header, 4);
    FrameShowCursor(Read<uint32_t>(payload) == 1);
}

void OnDpi(const EvtHeader* header, const void*) {
    CheckBytes(header, 8);
    // The payload is not read. Applying the stored size again makes FrameSetClientSize run under
    // the new setting; without a known size there is nothing to apply.
    if (s_sizeKnown)
        ApplySize(s_width, s_height);
}

}  // namespace FrLoopDetail

void FrameClientSizeHandler(const EvtHeader* header, const void* payload) {
    using namespace FrLoopDetail;
    CheckBytes(header, 8);
    const uint32_t width = Read<uint32_t>(payload);
    const uint32_t height = Read<uint32_t>(static_cast<const uint8_t*>(payload) + 4);
    const bool usable = width && height;
    // Taken for any usable size, and also for a zero size while none is known. That second case
    // changes nothing and leaves s_pendingSeconds counting; only the change from known to unknown
    // resets it.
    if (!s_sizeKnown || usable) {
        s_sizeKnown = usable;
        if (usable)
            ApplySize(width, height);
    } else {
        // A minimised window: drawing pauses until a usable size comes back.
        s_pendingSeconds = 0.0f;
        s_sizeKnown = false;
    }
}

// Posted events reach the frames as FRAME_MSG_EVENT36 with the posted record and its data.
void FramePostedHandler(const EvtHeader* header, const void* payload) {
    if (header->bytes < sizeof(EvtPosted))
        return;
    FrameBroadcastInternal(FRAME_MSG_EVENT36, const_cast<void*>(payload), nullptr);
}

// The keyboard's result: {request handle, a word not used, the text with its terminator}. A text
// that does not end inside the event (a damaged recording) is not handed on.
void FrameOskTextHandler(const EvtHeader* header, const void* payload) {
    using FrLoopDetail::Read;
    constexpr uint32_t HEAD = 8;
    // At least the terminator must be there. With 8 bytes the offset below would be 6, inside the
    // head.
    if (header->bytes < HEAD + sizeof(char16_t))
        return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    // Offset of the last whole character; an odd byte at the end is ignored. For 15 bytes: 8 + 7 /
    // 2 * 2 - 2 = 12, the third character.
    const uint32_t last = HEAD + (header->bytes - HEAD) / 2 * 2 - 2;
    if (Read<uint16_t>(bytes + last) != 0) {
        LOG_THROTTLED(LOG_ERROR, "Frame: on-screen keyboard text without its end, dropped");
        return;
    }
    // The text pointer leads into the event's payload, so a receiver that wants the text after the
    // broadcast must copy it.
    FrameOskResultMsg msg = {Read<uint32_t>(payload), reinterpret_cast<const char16_t*>(bytes + HEAD)};
    FrameBroadcastInternal(FRAME_MSG_OSK_RESULT, &msg, nullptr);
}

void FrameOskClosedHandler(const EvtHeader* header, const void* payload) {
    if (header->bytes < 4)
        return;
    FrameOskClosedMsg msg = {FrLoopDetail::Read<uint32_t>(payload), 0};
    FrameBroadcastInternal(FRAME_MSG_OSK_CLOSED, &msg, nullptr);
}

namespace FrLoopDetail {

void TooltipSink(Frame* frame) {
    // No frame under the mouse is passed on as id 0.
    FrameTipActivate(frame ? frame->msg.m_id : 0);
}
const FrameMouseSinks MOUSE_SINKS = {TooltipSink};

void StartCapture(HGrDevice device) {
    FrameShowCursor(false);
    // The capture goes into a folder the user made; a file of that name is not one.
    const uint32_t attributes = OsGetFileAttributes(FRAME_CAPTURE_FOLDER);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so a missing folder has to
    // be tested for first.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    // The mode gets its width and height before the device is switched to it.
    GrDeviceSetModeMetric(device, CAPTURE_MODE, METRIC_WIDTH, CAPTURE_WIDTH);
    GrDeviceSetModeMetric(device, CAPTURE_MODE, METRIC_HEIGHT, CAPTURE_HEIGHT);
    GrDeviceSetMode(device, CAPTURE_MODE);
    if (s_captureBits)
        AssertFailed("!s_captureBits", __FILE__, __LINE__);
    s_captureBits = GrImageAlloc(GR_FORMAT_ARGB_8888, {CAPTURE_WIDTH, CAPTURE_HEIGHT}, 1, nullptr);
    if (s_bufferBits)
        AssertFailed("!s_bufferBits", __FILE__, __LINE__);
    // Two buffers are needed because the device is read as ARGB and the file is written as RGB;
    // Capture converts between them.
    s_bufferBits = GrImageAlloc(GR_FORMAT_RGB_888, {CAPTURE_WIDTH, CAPTURE_HEIGHT}, 1, nullptr);
}

void Capture() {
    char16_t name[16];
    // Numbers start at 00000000. Even a ten-digit count fits: 10 digits, 4 for the extension and
    // the terminator make 15.
    StrPrintf(name, 16, u"%08u.bmp", s_captureCount++);
    char16_t path[CAPTURE_PATH_CHARS];
    StrPrintf(path, CAPTURE_PATH_CHARS, u"%s/%s", FRAME_CAPTURE_FOLDER, name);
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB_8888, {CAPTURE_WIDTH, CAPTURE_HEIGHT}, s_captureBits[0]);
    if (!s_bufferBits)
        AssertFailed("s_bufferBits", __FILE__, __LINE__);
    ImgConvert(s_bufferBits, nullptr, GR_FORMAT_RGB_888, nullptr, s_captureBits, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, {CAPTURE_WIDTH, CAPTURE_HEIGHT}, 1, 0, nullptr);
    GrImageSaveFile(path, s_bufferBits, nullptr, GR_FORMAT_RGB_888, {CAPTURE_WIDTH, CAPTURE_HEIGHT}, 1);
}

}  // namespace FrLoopDetail

void FrameTickHandler(const EvtHeader* header, const void* payload) {
    using namespace FrLoopDetail;
    CheckBytes(header, 4);
    const float raw = float(Read<uint32_t>(payload)) / 1000.0f;
    // The carry holds the real time not yet handed out: the smoothed times so far plus the carry
    // equal the sum of the raw times. With average 0.016, carry 0 and raw 0.032, the average
    // becomes 0.018, smoothed is 0.018 and the carry 0.014. Later ticks pay back an eighth of the
    // carry each.
    s_tick.raw = raw;
    float smoothed;
    if (raw < LONG_FRAME_SECONDS) {
        s_tick.average = s_tick.average + (raw - s_tick.average) * SMOOTHING;
        smoothed = s_tick.average + s_tick.carry * SMOOTHING;
        s_tick.carry = s_tick.carry + (raw - smoothed);
    } else {
        // A long tick pays the carry out at once and leaves the average as it was: raw 0.5 with
        // carry 0.01 gives 0.51.
        smoothed = raw + s_tick.carry;
        s_tick.carry = 0.0f;
    }
    s_tick.smoothed = smoothed;
    // The value is already stored, so the render handler sees it too and does nothing either.
    if (smoothed <= 0.0f)
        return;
    // Queued deletes and dead ids are dealt with before the update is broadcast, and not at all on
    // a tick that gave no time.
    FrameRunQueuedDeletes();
    FrameReleaseDeadIds();
    FrameUpdateMsg msg = {smoothed, raw};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &msg, nullptr);
}

void FrameRenderHandler(const EvtHeader* header, const void* payload) {
    using namespace FrLoopDetail;
    // Before the first tick, and after FrameLoopReset, smoothed is zero, so a tick must come
    // before anything is rendered.
    if (s_tick.smoothed <= 0.0f)
        return;
    CheckBytes(header, 4);
    // Two pumps within one millisecond (an unpaced or 400-frame loop) give a render of no time:
    // nothing has moved, and the next pump draws.
    const uint32_t param = Read<uint32_t>(payload);
    if (!param)
        return;
    FrameRenderMsg render = {s_tick.smoothed, s_tick.raw, param};
    FrameBroadcastInternal(FRAME_MSG_RENDER, &render, nullptr);
    // Timers run on raw time, and they and FRAME_MSG_RENDER go on while the window has no usable
    // size. Everything from layout onward waits.
    FrameTimersRun(s_tick.raw);
    if (!s_sizeKnown) {
        s_pendingSeconds += s_tick.smoothed;
        return;
    }
    float seconds = s_tick.smoothed;
    if (s_pendingSeconds != 0.0f) {
        seconds = s_pendingSeconds;
        s_pendingSeconds = 0.0f;
    }
    // Written as a negated comparison so that a NaN fails it as well.
    if (!(seconds >= 0.0f))
        AssertFailed("renderElapsed >= 0", __FILE__, __LINE__);
    // After a minute without a size, the content is advanced by one second at most, not sixty.
    seconds = std::min(seconds, 1.0f);

    // Layout comes before the mouse update, which then works with this frame's rectangles instead
    // of the last ones.
    FrameLayoutRun();
    FrameMouseUpdate();
    FrameGamepadTick(param);
    // Without a created device, layout, input and all the broadcasts still run; the direct device
    // calls are left out.
    const bool device = GrDeviceIsCreated();
    if (device)
        GrDeviceValidate(nullptr);
    FrameBroadcastInternal(FRAME_MSG_PREPARE, &seconds, nullptr);
    FrameContentTick(seconds);
    if (device)
        FrameCursorRender(nullptr);
    // Asked after the prepare message and the content tick, as both can still change what would be
    // drawn. Without a device it is false, and the cache is rendered every time.
    const bool still = device && ScreenIsStill();
    if (s_sizeChanged) {
        if (device)
            GrDeviceClear(nullptr, CLEAR_DEPTH, 0);
        s_sizeChanged = false;
    }
    if (!still) {
        FrameCacheRender(seconds);
        FrameCursorRenderModel();
        // Taken after the render calls: what they changed themselves is in the picture.
        s_presented = {device, GrSceneGeneration(), Win32WindowExposureCount(), FrameCursorModelDrawn()};
    }
    // The picture is read back before GrDeviceEndFrame finishes the frame.
    if (s_captureBits && device)
        Capture();
    FrameDumpRenderDone(seconds);
    FrameBroadcastInternal(FRAME_MSG_RENDER_DONE, nullptr, nullptr);
    if (device) {
        if (still)
            GrDeviceSkipFrame(nullptr);
        else
            GrDeviceEndFrame(nullptr);
    }
}

void FrameInit(HGrDevice device) {
    using namespace FrLoopDetail;
    if (s_initialized)
        AssertFailed("!s_initialized", __FILE__, __LINE__);
    if (!device)
        AssertFailed("device", __FILE__, __LINE__);
    // Capturing is tied to the playback of recorded events; a normal run leaves both buffers null.
    if (EvtIsPlayback())
        StartCapture(device);
    EvtGrSetDevice(device);
    FrameSetFontProvider(FrameGrFontProvider());
    FrameCursorSetModel(FrameGrCursorModel());

    EvtRegister(EVENT_TICK, FrameTickHandler, 0);
    EvtRegister(EVENT_RENDER, FrameRenderHandler, 0);
    EvtRegister(EVENT_CAPTURE, OnCapture, 0);
    EvtRegister(EVENT_DPI, OnDpi, 0);
    EvtRegister(EVENT_POSTED, FramePostedHandler, 0);
    EvtRegister(EVENT_OSK_TEXT, FrameOskTextHandler, 0);
    EvtRegister(EVENT_OSK_VALUE, FrameOskClosedHandler, 0);
    EvtRegister(EVENT_CLIENT_SIZE, FrameClientSizeHandler, 0);
    // The key, mouse, gamepad and touch parts register their own input handlers.
    FrameInputStart();
    FrameSetMouseSinks(&MOUSE_SINKS);
    // The part tables go in before the root is created, so they are there when the first frame is
    // set up and laid out.
    FrameLayoutInstallParts(true);
    FrameDrawInstallParts(true);

    // The root comes first here: applying a size lays it out.
    FrameCreateRoot();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dpiX = 0;
    uint32_t dpiY = 0;
    EvtGetClientSize(&width, &height);
    EvtGetDpi(&dpiX, &dpiY);
    // One zero among the four values leaves the size unknown, and drawing then waits for a size
    // event. The default scale below covers the time until then.
    s_sizeKnown = width && height && dpiX && dpiY;
    if (s_sizeKnown)
        ApplySize(width, height);
    else
        FrameComputeUiScale(DEFAULT_WIDTH, DEFAULT_HEIGHT, 1.0f);
    // Without a hardware cursor (capability bit 0x40) the cursor is drawn as a model.
    uint32_t caps = 0;
    uint64_t videoMemory = 0;
    GrDeviceQuery(GrDeviceGetInterface(device), 0, 0, nullptr, &caps, &videoMemory);
    FrameCursorSetDeviceCaps(caps);
    s_initialized = true;
}

void FrameShutdown() {
    using namespace FrLoopDetail;
    if (!s_initialized)
        return;
    // The root goes first, while the fonts, cursor model, sinks and part tables its frames may use
    // are still in place.
    FrameDestroyRoot();
    if (s_captureBits) {
        GrImageFree(s_captureBits);
        s_captureBits = nullptr;
        if (!s_bufferBits)
            AssertFailed("s_bufferBits", __FILE__, __LINE__);
        GrImageFree(s_bufferBits);
        s_bufferBits = nullptr;
    }
    FrameTextDecodesReset();
    FrameNonclientTextReset();
    FrameModelFreeArtCache();
    FrameFontsReset();
    FrameSetFontProvider(nullptr);
    FrameInputStop();
    FrameCursorSetModel(nullptr);
    FrameGrCursorModelFree();
    FrameSetMouseSinks(nullptr);
    FrameDrawInstallParts(false);
    FrameLayoutInstallParts(false);
    FrameLoopReset();
    s_initialized = false;
}

// Leaves the stored width and height, the capture buffers and the capture count alone. Afterwards
// a tick and a usable size are both needed before anything is drawn.
void FrameLoopReset() {
    using namespace FrLoopDetail;
    s_tick = {};
    s_pendingSeconds = 0.0f;
    s_sizeKnown = s_sizeChanged = false;
    s_presented = {};
}

bool FrameIsInitialized() {
    return FrLoopDetail::s_initialized;
}

FrameTickState FrameGetTickState() {
    return FrLoopDetail::s_tick;
}

uint32_t FrameGetCaptureCount() {
    return FrLoopDetail::s_captureCount;
}
