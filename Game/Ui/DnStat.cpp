/*
 * Shows connection quality as a small icon with a spinner child and a tooltip. DnStatProc takes
 * the frame's messages: a one-second timer reads the ping and rebuilds the tooltip, while update
 * messages run the download step, which starts and ends tracking and shows or hides the spinner.
 * Values of one frame live in an Instance in the frame's slot, from create to destroy. The picture
 * list, the enable switch and the tracking flag are shared by all frames, and tracking starts only
 * while DnStatEnable has the switch on.
 */
#include "Game/Ui/DnStat.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Download/DlTrack.h"
#include "Game/Download/Download.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiTip.h"

#include <cmath>
#include <cstring>

namespace DnStatDetail {

constexpr uint32_t STATUS_ART_ID = 277147;
constexpr uint32_t SPINNER_TEXTURE_ID = 8976;
constexpr uint32_t TEXT_FRAME_RATE = 47357;
constexpr uint32_t TEXT_PING = 47339;
constexpr uint32_t TEXT_SERVER = 47338;
constexpr uint32_t TEXT_KILOBYTES = 47336;
constexpr uint32_t TEXT_MEGABYTES = 47337;
constexpr uint32_t TEXT_LINE_BREAK = 2;
constexpr uint32_t TEXT_AMOUNT = 8;
constexpr uint32_t CHILD_SPINNER = 0;
constexpr uint32_t TIMER_PING = 0;
constexpr float ICON_SIZE = 16.0f;

// seconds counts from the last progress change or the start of tracking; statusImage remembers the
// chosen picture so that content is rebuilt only when it changes.
struct Instance {
    uint32_t averagePing;
    uint32_t lastProgress;
    uint32_t currentPing;
    uint32_t spinnerShown;
    uint32_t statusImage;
    float seconds;
};

HFrameImageList s_images;
uint32_t s_enabled;
uint32_t s_tracking;

// The flag pairs each begin with one end: when DnStatEnable(false) has ended tracking, the call
// made as the spinner hides does nothing.
void EndTracking() {
    if (!s_tracking)
        return;
    s_tracking = 0;
    DownloadTrackEnd();
}

// Two breaks leave an empty line between sections; empty text gets none, so the tooltip never
// starts with a gap.
void AppendBreak(TArray<char16_t>* text) {
    if (text->Count()) {
        TextAppendIdToBuffer(text, TEXT_LINE_BREAK);
        TextAppendIdToBuffer(text, TEXT_LINE_BREAK);
    }
}

// Rebuilds the whole text, leaving out the ping, server and amount sections when their values are
// zero. It also settles the icon's picture, since that rests on the same ping values.
void UpdateTooltip(HFrame frame, Instance* inst) {
    TArray<char16_t> text;
    TextAppendToBuffer(&text, TEXT_FRAME_RATE, TEXT_PARAM_NUM1,
                       GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), TEXT_PARAM_END);
    const uint32_t image = DnStatImageForPing(inst->currentPing, inst->averagePing);
    if (image != DNSTAT_IMAGE_NONE) {
        AppendBreak(&text);
        TextAppendToBuffer(&text, TEXT_PING, TEXT_PARAM_NUM1, inst->currentPing, TEXT_PARAM_NUM2,
                           inst->averagePing, TEXT_PARAM_END);
    }
    if (image != inst->statusImage) {
        inst->statusImage = image;
        FrameInvalidateContent(frame);
    }
    NetAddr server;
    uint8_t connect[24];
    MissionCliGetConnectInfo(connect);
    // Only the NetAddr at the start of the connect info is used; a zero address means there is no
    // server to name.
    memcpy(&server, connect, sizeof(server));
    if (server.address) {
        server.port = 0;
        char16_t address[33];
        AddrToString(server, address, 33, 0);
        AppendBreak(&text);
        TextAppendToBuffer(&text, TEXT_SERVER, TEXT_PARAM_LITERAL1, address, TEXT_PARAM_END);
    }
    if (inst->lastProgress) {
        const DnStatAmount amount = DnStatAmountFor(inst->lastProgress);
        TArray<char16_t> amountText;
        if (amount.textId == TEXT_KILOBYTES)
            TextEncodeToBuffer(&amountText, amount.textId, TEXT_PARAM_NUM1, amount.value1, TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&amountText, amount.textId, TEXT_PARAM_NUM1, amount.value1, TEXT_PARAM_NUM2,
                               amount.value2, TEXT_PARAM_END);
        AppendBreak(&text);
        TextAppendToBuffer(&text, TEXT_AMOUNT, TEXT_PARAM_CODED1, amountText.Ptr(), TEXT_PARAM_END);
    }
    // The terminator must be added before Bytes() is read, so that the size passed on includes it.
    text.Add(0);
    FrameSetTooltip(frame, 0, UiTipTextProc, text.Ptr(), text.Bytes());
    FrameSetTooltipPlacement(frame, 3, 12, {0, 0});
}

// Once begun, tracking lasts until a step finds no progress change, no request and more than 3
// seconds on the count. With s_enabled off, busy stays false, so the next step hides the spinner.
void DownloadStep(HFrame frame, Instance* inst, float elapsed) {
    inst->seconds += elapsed;
    bool changed = false;
    bool busy = false;
    if (s_enabled) {
        const bool requested = DownloadHasRequested() != 0;
        if (!s_tracking && requested) {
            // A count of zero makes busy true in this same step, so the spinner appears at once;
            // hiding it later is what ends the tracking.
            inst->seconds = 0;
            s_tracking = 1;
            DownloadTrackBegin(0, 0);
        }
        if (s_tracking) {
            uint32_t progress = 0;
            DownloadPollProgress(&progress);
            changed = progress != inst->lastProgress;
            busy = changed || inst->seconds <= DNSTAT_SPINNER_SECONDS || requested;
            if (changed)
                inst->lastProgress = progress;
        }
    }
    if (busy != (inst->spinnerShown != 0)) {
        inst->spinnerShown = busy;
        FrameShow(FrameGetChild(frame, CHILD_SPINNER), busy);
        if (!busy)
            EndTracking();
    }
    if (changed) {
        inst->seconds = 0;
        UpdateTooltip(frame, inst);
    }
}

// The spinner's picture; without its texture the spinner shows nothing, which only loses the cue.
void SetSpinnerImage(HFrame spinner) {
    char16_t path[3];
    MakeArchiveFilePath(SPINNER_TEXTURE_ID, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 16);
    if (!texture)
        return;
    const uint32_t op = 7, arg = 0x180;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0);
    GrTextureClose(texture);
    if (!material)
        return;
    CtlImgSetImage(spinner, material, {ICON_SIZE, ICON_SIZE}, {ICON_SIZE, ICON_SIZE}, {0, 0});
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

void OnCreate(const FrameMsgHdr& hdr) {
    auto* inst = NEW(Instance);
    memset(inst, 0, sizeof(*inst));
    *hdr.param = inst;
    FrameSetMouseFlags(hdr.frameId, 16, 40);
    inst->statusImage = DNSTAT_IMAGE_NONE;
    // Infinity plus any elapsed time is still infinity, so a new icon shows no spinner until
    // progress changes or a request is found.
    inst->seconds = INFINITY;
    // What was downloaded before this frame existed is the baseline, so it does not count as a
    // change on the first step.
    DownloadPollProgress(&inst->lastProgress);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE);
    const HFrame spinner =
        FrameCreate(hdr.frameId, FRAME_STYLE_HIDDEN | 0x100, CHILD_SPINNER, CtlImgProc, nullptr, nullptr);
    SetSpinnerImage(spinner);
    FrameSetTimer(hdr.frameId, TIMER_PING, 1.0f);
    UpdateTooltip(hdr.frameId, inst);
}

}  // namespace DnStatDetail

uint32_t DnStatImageForPing(uint32_t current, uint32_t average) {
    if (!current && !average)
        return DNSTAT_IMAGE_NONE;
    // The current time alone picks the picture: 0 with an average of 800 gives 0, while 250 gives
    // 1 and 750 gives 2.
    return current < 250 ? 0 : current < 750 ? 1 : 2;
}

DnStatAmount DnStatAmountFor(uint32_t bytes) {
    // The limit is 1000 times 1024, so kilobytes end at 999. Tenths are cut, not rounded:
    // 2,047,999 bytes give 1 and 19 % 10 = 9.
    if (bytes < 1024000)
        return {DnStatDetail::TEXT_KILOBYTES, bytes / 1024, 0};
    return {DnStatDetail::TEXT_MEGABYTES, bytes / 1024000, (bytes / 102400) % 10};
}

void DnStatEnable(bool on) {
    DnStatDetail::s_enabled = on;
    if (!on)
        DnStatDetail::EndTracking();
}

uint32_t DnStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DnStatDetail;
    // The class messages come without an instance slot.
    auto* inst = hdr.param ? static_cast<Instance*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            char16_t art[3];
            MakeArchiveFilePath(STATUS_ART_ID, art);
            s_images = FrameImageListCreateFromArt(17, 7, 0, {16, 16}, {64, 16}, art, 3);
            break;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_images)
                FrameImageListClose(s_images);
            s_images = nullptr;
            break;
        case FRAME_MSG_CREATE:
            OnCreate(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            // DNSTAT_IMAGE_NONE is not drawn, so the icon stays empty until a ping is known.
            if (inst && inst->statusImage < DNSTAT_IMAGE_NONE && s_images && (p->layers & 1))
                FrameSetLayerImage(hdr.frameId, p->clientRect, s_images, inst->statusImage, 0, nullptr);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Rect margins = {0, 0, size->width, size->height};
            FramePlaceInMargins(FrameGetChild(hdr.frameId, CHILD_SPINNER), 2, &margins, nullptr);
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The default handling runs first so that the fixed size replaces its result;
            // returning here keeps the shared call below from running it again.
            FrameDefProc(hdr, data, out);
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = {ICON_SIZE, ICON_SIZE};
            return 0;
        }
        case FRAME_MSG_TIMER:
            FrameSetTimer(hdr.frameId, TIMER_PING, 1.0f);
            if (inst) {
                inst->currentPing = GcGetPing(&inst->averagePing);
                UpdateTooltip(hdr.frameId, inst);
            }
            break;
        case FRAME_MSG_UPDATE:
            if (inst)
                DownloadStep(hdr.frameId, inst, *static_cast<const float*>(data));
            break;
        // Clearing the slot makes later messages find no instance, which the null tests in the
        // other cases allow for.
        case FRAME_MSG_DESTROY:
            if (inst)
                DEL(inst);
            *hdr.param = nullptr;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
