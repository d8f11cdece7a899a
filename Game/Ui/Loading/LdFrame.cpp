// The loading screen.
#include "Game/Ui/Loading/LdFrame.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlTrack.h"
#include "Game/Download/Download.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/UiArt.h"

#include <cstring>

namespace LdFrameDetail {

// Runs the screen shown while a map is loading: a background picture, the mission name, a progress
// bar with two texts, and the server's address. LdFrameProc receives the frame's messages and
// hands them to OnCreate, OnSize, OnUpdate and OnDestroy, which share the variables below, so one
// loading frame may exist at a time. OnCreate stores the map, builds the children and begins
// download tracking; OnUpdate then polls that tracking and writes the results into the children,
// which it finds by their child codes. LD_FRAME_MSG_DONE stops the polling and starts the fade,
// while the cleanup waits for the destroy message.
uint32_t s_count;
HFrame s_frame;
// Must be set before BuildBackground and BuildDisplay run, as both read it through Row. MISSIONS
// stands for no mission, since Row answers null for it.
uint32_t s_mapId;
uint32_t s_flags;  // bit 0 built, bit 1 done
uint32_t s_savedRate;
// The change counter from the last poll that was shown. It starts at 0, so the texts from
// BuildDisplay stay until a poll reports another value.
uint32_t s_lastChange;
uint32_t s_lastUpdateMs;
bool s_tracking;

constexpr uint32_t FLAG_BUILT = 0x1;
constexpr uint32_t FLAG_DONE = 0x2;
constexpr uint32_t METRIC_FRAME_RATE = 3;
constexpr uint32_t MODE_FULLSCREEN = 0;
constexpr uint32_t MODE_WINDOWED = 2;
constexpr uint32_t BAND_ART = 205453;
constexpr uint32_t TEXT_WAITING = 680;
constexpr uint32_t TEXT_TIME_LEFT = 686;
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_ONE_STRING = 8;
constexpr uint32_t SNAPSHOT_CAPS = 0x100000;
// In radians; 1.308997 is 75 degrees.
constexpr float SNAPSHOT_FOV = 1.308997f;
constexpr float SNAPSHOT_DEPTH = 48000.0f;
constexpr uint32_t SNAPSHOT_MAX = 1024;
constexpr uint32_t SNAPSHOT_TEXTURE_FLAGS = 48;

// The range check keeps a map id from outside the table away from the lookup. Callers must handle
// null: the name becomes the empty text and the picture that of kind 0.
const ConstMission* Row(uint32_t mapId) {
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

bool HaveDevice() {
    return GrDeviceIsCreated();
}

// One layer drawn as it is, as the interface's other pictures are.
HGrMaterial PictureMaterial(HGrTexture texture) {
    const uint32_t op = 7, texFlags = 18;
    return GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0x20003E0, 0);
}

// Call it only with a device present, as BuildBackground does. The width and height tests also
// protect Snapshot, which divides one by the other for its aspect ratio.
bool CanSnapshot(uint32_t snapshot) {
    return snapshot && s_mapId != LD_FRAME_NO_MAP && MapIsCreated() &&
           (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & SNAPSHOT_CAPS) &&
           GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH) && GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
}

// Rounds up to a power of two but stops at the limit: 600 gives 1024, 512 stays 512, and 1920 with
// a limit of 1024 gives 1024. A value of 0 gives 1. The limit must itself be a power of two, or
// the result can pass it: 2000 with a limit of 1000 would give 1024.
uint32_t PowerOfTwoUpTo(uint32_t value, uint32_t limit) {
    uint32_t power = 1;
    while (power < value && power < limit)
        power <<= 1;
    return power;
}

// The map just left, drawn without its characters from the camera the player last saw it
// through, scaled into a texture of at most 1024 x 1024; null when it could not be made.
HGrTexture Snapshot(const Coord2u& backBuffer) {
    Vec3 eye = {}, target = {};
    MapGetCamera(&eye, &target);
    // Up is negative z, so heights in the map grow as z falls.
    const Vec3 up = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, SNAPSHOT_FOV, SNAPSHOT_DEPTH,
                           float(backBuffer.x) / float(backBuffer.y), GR_PERSPECTIVE_VERTICAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    // AvEnable at the end undoes this. There is no return in between, and a new one would have to
    // call AvEnable first, or the characters would stay off.
    AvDisable();
    MapRenderView(eye, target, up, nullptr);
    // The capture reads back what was drawn, so the queued drawing has to be flushed before it.
    GrDeviceFlush(nullptr);
    HGrTexture texture = nullptr;
    uint8_t** capture = GrImageAlloc(GR_FORMAT_ARGB_8888, backBuffer, 1, nullptr);
    // The sides are rounded separately, so 1920 x 1080 becomes 1024 x 1024 and loses its
    // proportions. BuildBackground passes the back buffer's size along with the texture, which
    // gives the image its old shape.
    const Coord2u dims = {PowerOfTwoUpTo(backBuffer.x, SNAPSHOT_MAX),
                          PowerOfTwoUpTo(backBuffer.y, SNAPSHOT_MAX)};
    uint8_t** scaled = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    // One level is allocated for each image, so index 0 is the whole picture. If either allocation
    // fails the texture stays null, and whichever image was allocated is still freed below.
    if (capture && capture[0] && scaled && scaled[0]) {
        GrDeviceCapture(nullptr, GR_FORMAT_ARGB_8888, {backBuffer.x, backBuffer.y}, capture[0]);
        GrImageScale(scaled[0], nullptr, GR_FORMAT_ARGB_8888, dims, capture[0], nullptr, GR_FORMAT_ARGB_8888,
                     backBuffer, 1.0f);
        texture = GrTextureCreate(scaled, GR_FORMAT_ARGB_8888, dims, 1, SNAPSHOT_TEXTURE_FLAGS);
    }
    if (scaled)
        GrImageFree(scaled);
    if (capture)
        GrImageFree(capture);
    AvEnable();
    return texture;
}

// The background: a snapshot of the map just left when asked for and possible, else the
// destination's loading picture, half a texel inside its 1024 x 512 texture.
void BuildBackground(HFrame frame, uint32_t snapshot) {
    // Replaces a background that is already there, so a second call does not leave two children
    // with the same code.
    if (const HFrame old = FrameGetChild(frame, LD_FRAME_CHILD_BACKGROUND))
        FrameDestroy(old);
    const HFrame image =
        FrameCreate(frame, 0x2080, LD_FRAME_CHILD_BACKGROUND, CtlImgProc, nullptr, u"Background");
    FrameSetSiblingLayer(image, -1);
    FrameSetRenderExcluded(image, false);
    // The child stays without an image when there is no device, and the rest of the screen works
    // as usual.
    if (!HaveDevice())
        return;
    HGrTexture texture = nullptr;
    // These values are for the picture file. Across, the part shown starts at 0.5/1024 and spans 1
    // - 1/1024, so it ends at 1 - 0.5/1024, half a texel short of the far edge. A snapshot fills
    // its texture to the edges and replaces all three.
    Vec2 size = {1024, 768}, scale = {1 - 1.0f / 1024, 1 - 1.0f / 512}, origin = {0.5f / 1024, 0.5f / 512};
    if (CanSnapshot(snapshot)) {
        const Coord2u backBuffer = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                                    GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
        texture = Snapshot(backBuffer);
        if (texture) {
            size = {float(backBuffer.x), float(backBuffer.y)};
            scale = {1, 1};
            origin = {0, 0};
        } else {
            LogMsg(LOG_ERROR, "Loading screen: no snapshot of the map; the picture shows");
        }
    }
    if (!texture) {
        const ConstMission* row = Row(s_mapId);
        const uint32_t file = LdFrameGetPictureFile(row ? row->value2 : 0);
        // A picture that the downloads have not brought yet is drawn once it arrives; the line
        // tells a reader of the log why the screen shows none until then.
        if (!ArchiveFileExists(nullptr, file, 0))
            LogMsg(LOG_DEBUG, "Loading screen: picture %u is not in the archive yet", file);
        texture = GrTextureCreateFromFile(UiCtlArt::CPath(file), 16);
        if (!texture) {
            LogMsg(LOG_ERROR, "Loading screen: picture %u not loaded", file);
            return;
        }
    }
    const HGrMaterial material = PictureMaterial(texture);
    // The texture handle is given up before the material is tested, so it is closed even when no
    // material was made.
    GrTextureClose(texture);
    if (!material)
        return;
    // A picture still loading is drawn once it arrives; only a device's answer on a ready one counts.
    if (GrMaterialIsReady(material) && !GrDeviceValidateMaterial(nullptr, material)) {
        // A device that cannot draw the picture shows the screen without it.
        LogMsg(LOG_ERROR, "Loading screen: the device refuses the background material; no background");
        HandleClose(reinterpret_cast<HandleRec*>(material));
        return;
    }
    CtlImgSetImage(image, material, size, scale, origin);
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

HFrame Text(HFrame frame, uint32_t styles, uint32_t code, const char16_t* name, int32_t layer) {
    const HFrame text = FrameCreate(frame, styles, code, CtlTextProc, nullptr, name);
    FrameSetSiblingLayer(text, layer);
    return text;
}

// The border is built from the frame's size at the time its content is built. Both messages still
// go on to FrameDefProc.
uint32_t BorderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.frameId && hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    if (hdr.frameId && hdr.msgId == FRAME_MSG_BUILD_CONTENT && HaveDevice()) {
        Vec2 size = {};
        FrameGetGeometry(hdr.frameId, nullptr, &size, nullptr, nullptr);
        UiArtCreateBorderModel(hdr.frameId, &size, 1);
    }
    return FrameDefProc(hdr, data, out);
}

// Creates the children that OnSize places and OnUpdate fills. Both progress and time start with
// the waiting text, which stays until the first poll that counts.
void BuildDisplay(HFrame frame) {
    const HFrame name = Text(frame, 0x24000, LD_FRAME_CHILD_NAME, u"Mission", 1);
    const ConstMission* row = Row(s_mapId);
    CtlTextSetCodedText(name, TextEncodeId(row ? row->name : TEXT_EMPTY));
    const HFrame bar =
        FrameCreate(frame, 0x2100, LD_FRAME_CHILD_BAR, UiCtlProgressActionProc, nullptr, nullptr);
    FrameSetSiblingLayer(bar, 1);
    FrameSendMsg(bar, 98, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    const HFrame progress = Text(frame, 0x80100, LD_FRAME_CHILD_PROGRESS, nullptr, 1);
    CtlTextSetCodedText(progress, TextEncodeId(TEXT_WAITING));
    // Message 91 depends on the control that gets it: the texts are sent a fixed 8 here, while the
    // bar is sent the percentage in OnUpdate.
    FrameSendMsg(progress, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    const HFrame time = Text(frame, 0x8100, LD_FRAME_CHILD_TIME, nullptr, 1);
    CtlTextSetCodedText(time, TextEncodeId(TEXT_WAITING));
    FrameSendMsg(time, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    FrameCreate(frame, 0x80, LD_FRAME_CHILD_BORDER, BorderProc, nullptr, nullptr);
    const HFrame band = FrameCreate(frame, 0x100, LD_FRAME_CHILD_BAND, CtlImgProc, nullptr, nullptr);
    // The band child exists even without its art, so OnSize can always place it.
    if (HaveDevice()) {
        if (const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(BAND_ART), 48)) {
            const uint32_t op = 7, arg = 274;
            const HGrMaterial material =
                GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0);
            GrTextureClose(texture);
            if (material) {
                CtlImgSetImage(band, material, {8, 32}, {1, 1}, {0, 0});
                HandleClose(reinterpret_cast<HandleRec*>(material));
            }
        }
    }
    FrameApplyForm(frame, u"Loading");
}

// A null param is allowed and means no mission, no snapshot and a tracking value of 0.
void OnCreate(HFrame frame, const LdFrameCreateParam* param) {
    if (s_count)
        AssertFailed("!count++", __FILE__, __LINE__);
    ++s_count;
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
    if (HaveDevice()) {
        s_savedRate = GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, METRIC_FRAME_RATE);
        GrDeviceSetModeMetric(nullptr, MODE_FULLSCREEN, METRIC_FRAME_RATE, LD_FRAME_RATE);
        GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, METRIC_FRAME_RATE, LD_FRAME_RATE);
    }
    const HFrame server = Text(frame, 0, LD_FRAME_CHILD_SERVER, u"ServerIp", 2);
    FrameShow(server, false);
    s_frame = frame;
    s_flags = FLAG_BUILT;
    s_mapId = param ? param->mapId : MISSIONS;
    BuildBackground(frame, param ? param->snapshot : 0);
    FrameRegisterMsg(frame, FRAME_MSG_UPDATE);
    // Cancelling comes first; after the next line it would also stop the manifests just started.
    DownloadCancelAll();
    DownloadStartBackgroundManifests();
    s_lastChange = 0;
    // Set one interval back, so the first update passes the time test in OnUpdate at once.
    s_lastUpdateMs = TimeGetMs() - LD_FRAME_UPDATE_MS;
    DownloadTrackBegin(param ? param->tracking : 0, 1);
    s_tracking = true;
    BuildDisplay(frame);
}

// Ends what OnCreate began. Clearing s_frame makes LdFrameGet answer 0 once the screen is gone.
void OnDestroy(HFrame frame) {
    if (!s_count || --s_count)
        AssertFailed("!--count", __FILE__, __LINE__);
    if (HaveDevice()) {
        GrDeviceSetModeMetric(nullptr, MODE_FULLSCREEN, METRIC_FRAME_RATE, s_savedRate);
        GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, METRIC_FRAME_RATE, s_savedRate);
    }
    if (s_tracking)
        DownloadTrackEnd();
    s_tracking = false;
    FrameUnregisterMsg(frame, FRAME_MSG_UPDATE);
    s_frame = 0;
}

// Places the children from the bar outwards: the bar is centred, the progress text starts at its
// left edge and the time ends at its right edge, both 4 below it. In a frame 768 high the bar's
// top is at 16 and the band is 100 high.
void OnSize(HFrame frame, float w, float h) {
    const HFrame bar = FrameGetChild(frame, LD_FRAME_CHILD_BAR);
    Vec2 barSize = {0, 0};
    float barX = 0, barY = h * 0.020833334f;
    if (bar) {
        barSize = FrameMeasure(bar, {w * 0.8f, h});
        barX = (w - barSize.x) / 2;
        FrameSetRect(bar, {barX, barY}, barSize);
    }
    const float textY = barY + barSize.y + 4;
    Vec2 progressSize = {0, 0};
    if (const HFrame progress = FrameGetChild(frame, LD_FRAME_CHILD_PROGRESS)) {
        progressSize = FrameMeasureUnbounded(progress);
        FrameSetRect(progress, {barX, textY}, progressSize);
    }
    if (const HFrame time = FrameGetChild(frame, LD_FRAME_CHILD_TIME)) {
        const Vec2 size = FrameMeasureUnbounded(time);
        const float x = barX + barSize.x - size.x;
        FrameSetRect(time, {x, textY}, size);
        // Hides the time when it would run into the progress text. With the bar at 100 and 800
        // wide, a time 150 wide starts at 750, so it shows while the progress text is at most 650
        // wide.
        FrameShow(time, x >= barX + progressSize.x);
    }
    if (const HFrame band = FrameGetChild(frame, LD_FRAME_CHILD_BAND))
        FrameSetRect(band, {0, 0}, {w, h * 0.13020833f});
}

void OnUpdate(HFrame frame) {
    if (s_flags & FLAG_DONE)
        return;
    const HFrame server = FrameGetChild(frame, LD_FRAME_CHILD_SERVER);
    // Being shown doubles as the mark that the address is set. Until then each update asks again,
    // since the address may still be zero, and this happens ahead of the time limit below.
    if (server && !FrameIsShown(server)) {
        uint8_t bytes[24];
        MissionCliGetConnectInfo(bytes);
        NetAddr address;
        memcpy(&address, bytes, sizeof(address));
        if (address.address) {
            char16_t text[32];
            AddrToString(address, text, 32, ADDR_FORMAT_HOST);
            CtlTextSetCodedText(server,
                                TextEncode(TEXT_ONE_STRING, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END));
            FrameShow(server, true);
        }
    }
    uint32_t change = 0, percent = 0, stage = 0, bytes = 0, rate = 0, secondsLeft = 0;
    DownloadPollProgressDetail(&change, &percent, &stage, &bytes, &rate, &secondsLeft);
    const uint32_t now = TimeGetMs();
    // A change that comes too early is not lost: s_lastChange keeps its old value, so a later
    // update still sees the difference. The unsigned subtraction stays right when the millisecond
    // clock wraps.
    if (now - s_lastUpdateMs < LD_FRAME_UPDATE_MS || change == s_lastChange)
        return;
    s_lastUpdateMs = now;
    s_lastChange = change;
    if (const HFrame bar = FrameGetChild(frame, LD_FRAME_CHILD_BAR))
        FrameSendMsg(bar, 91, reinterpret_cast<void*>(uintptr_t(percent)), nullptr);
    const char16_t* text = LdFrameGetProgressText(stage, bytes, rate);
    if (!text) {
        // A stage the download does not report; the text keeps what it showed.
        LogMsg(LOG_ERROR, "Loading screen: no text for download stage %u", stage);
    } else if (const HFrame progress = FrameGetChild(frame, LD_FRAME_CHILD_PROGRESS)) {
        CtlTextSetCodedText(progress, text);
    }
    // 0xFFFFFFFF means that no estimate is known, and it clears the text instead of showing a
    // number.
    if (const HFrame time = FrameGetChild(frame, LD_FRAME_CHILD_TIME))
        CtlTextSetCodedText(time, secondsLeft != 0xFFFFFFFFu ? TextEncode(TEXT_TIME_LEFT, TEXT_PARAM_NUM1,
                                                                          secondsLeft, TEXT_PARAM_END)
                                                             : TextEncodeId(TEXT_EMPTY));
}

}  // namespace LdFrameDetail

// A kind outside the table falls back to entry 0, so a caller without a mission row can pass 0 and
// still get a picture.
uint32_t LdFrameGetPictureFile(uint32_t kind) {
    return LD_FRAME_PICTURES[kind < LD_FRAME_PICTURE_KINDS ? kind : 0];
}

// Gives the coded text for a download stage, or null for a stage without one, such as 1; OnUpdate
// then logs it and leaves the old text in place.
const char16_t* LdFrameGetProgressText(uint32_t stage, uint32_t bytes, uint32_t rate) {
    switch (stage) {
        case 0:
            return TextEncodeId(680);
        case 2: {
            const uint32_t k = bytes / 1024;
            // Rounds to the nearest unit of 1024, so 1536 gives 2. The sum is done in 64 bits
            // because adding 512 to a rate near the top of 32 bits would wrap.
            const uint32_t r = uint32_t((uint64_t(rate) + 512) / 1024);
            if (k < 1000)
                return TextEncode(681, TEXT_PARAM_NUM1, k, TEXT_PARAM_NUM2, r, TEXT_PARAM_END);
            // From 1000 up, the amount is split into a whole part and one digit, cut off and not
            // rounded: k = 1999 gives 1 and 9.
            return TextEncode(682, TEXT_PARAM_NUM1, k / 1000, TEXT_PARAM_NUM2, (k / 100) % 10,
                              TEXT_PARAM_NUM3, r, TEXT_PARAM_END);
        }
        case 3:
        case 4:
        case 5:
            // Stages 3 to 5 map to texts 683 to 685, so those ids must stay in the order of the
            // stages.
            return TextEncodeId(680 + stage);
        default:
            return nullptr;
    }
}

HFrame LdFrameGet() {
    return LdFrameDetail::s_frame;
}

uint32_t LdFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace LdFrameDetail;
    const HFrame frame = hdr.frameId;
    if (!frame)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The create message's data points to a pointer to the parameter, hence the double
            // indirection. Either pointer may be null.
            OnCreate(frame, data ? *static_cast<const LdFrameCreateParam* const*>(data) : nullptr);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(frame);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            OnSize(frame, size->width, size->height);
            break;
        }
        case FRAME_MSG_UPDATE:
            OnUpdate(frame);
            break;
        case LD_FRAME_MSG_DONE:
            // The flag makes OnUpdate return at once, so the texts and bar stand still during the
            // fade. Tracking goes on until the frame is destroyed.
            s_flags |= FLAG_DONE;
            FrameFadeOpacity(frame, 1.0f, 0.0f, LD_FRAME_FADE_SECONDS, 1);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
