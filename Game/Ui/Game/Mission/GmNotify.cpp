// Three small pieces of the game view: a notification line that its queue shows for as long as it
// takes to read, a flash of one colour over the whole view, and the performance display (a line of
// graphics and network figures refreshed each second, and a graph of the sound statistics).
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Net/Msg/Msg.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- Notification text ----

constexpr float NOTIFY_FADE_SECONDS = 1.0f;
// This is the shortest time a line stays up before it fades out, however little there is to read;
// GmNotifyTextShowSeconds applies it.
constexpr float NOTIFY_MIN_SECONDS = 4.0f;
constexpr uint32_t FADE_FROM_CURRENT = 0;
constexpr uint32_t FADE_DESTROY = 1;

// The text is decoded after creation, so the reading time is not known at first. m_seconds stays 0
// until the child reports its text; from then on Show may run, either at once from OnNotify or
// later when GmNotifyTextProc receives the queue's activation message. Timer 0 ends the showing,
// and the fade-out that follows destroys the frame.
class CNotifyText : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* create = static_cast<const GmNotifyTextCreate*>(createParam);
        if (!create)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        // An empty text is rejected like a missing one: the line must have something to read.
        if (!create->codedText || !create->codedText[0])
            AssertFailed("notifyText.codedText && notifyText.codedText[0]", __FILE__, __LINE__);
        // The child gets code 0, and OnNotify, OnSize and OnMeasure all find it by that code, so
        // the four places must change together.
        const HFrame text = FrameCreate(m_frameId, 0x24300, 0, CtlTextProc,
                                        const_cast<char16_t*>(create->codedText), nullptr);
        FrameSetTextStyle(text, 8);
        // Messages 91 and 90 carry their value in the pointer argument itself; it is not an
        // address to read from.
        FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(0xFFF0F0F0u)), nullptr);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        // The frame starts fully transparent, so a line still waiting in the queue takes its place
        // without being seen until Show fades it in.
        FrameSetOpacity(m_frameId, 0.0f);
    }
    void OnDestroy() override { FrameKillTimer(m_frameId, 0); }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        // The test on m_seconds lets only the first report set the reading time. A later decode of
        // the same text would otherwise replace the time and could start the display again.
        if (!notify || notify->childCode != 0 || notify->notifyId != FRAME_NOTIFY_EX || m_seconds != 0)
            return;
        TArray<char16_t> decoded;
        CtlTextGetDecodedText(notify->childId, &decoded);
        m_seconds = GmTextGetReadSeconds(decoded.Count() ? decoded.Ptr() : u"");
        // The answer starts as 1, so if nothing handles the question and writes to it, the line is
        // shown at once. If the queue answers 0, m_seconds is already set and the later activation
        // message calls Show.
        uint32_t active = 1;
        FrameNotify(m_frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &active);
        if (active)
            Show();
    }
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (!timer || timer->timerId != 0)
            return;
        // The queue hears that the line is done when the fade-out begins, not when it ends, so the
        // two can overlap with whatever the queue does next.
        FadeOut();
        FrameNotify(m_frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, nullptr);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        FrameMarginsParams params = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), FRAME_MARGIN_FILL_H | FRAME_MARGIN_FILL_V, &margins,
                            &params);
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // The top edge lies far outside the frame so that the height offered does not cut the text
        // short; the width still runs from 0 to msg->width. The size the text really took comes
        // back in params and becomes the answer.
        Rect margins = {0, -10000.0f, msg->width, msg->height};
        Vec2 occupied = {0, 0};
        FrameMarginsParams params = {};
        FramePlaceInMarginsEx(FrameGetChild(m_frameId, 0), FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT, &margins,
                              &occupied, &params);
        *msg->result = {params.placedWidth, params.placedHeight};
    }

    // Each call restarts the fade-in from where the opacity stands and adds a second.
    void Show() {
        FrameFadeOpacity(m_frameId, 0.0f, 1.0f, NOTIFY_FADE_SECONDS, FADE_FROM_CURRENT);
        // The field changes meaning here, from reading time to showing time. A reading time of 2
        // gives max(3, 4) = 4 seconds on the first call, and a second call gives max(5, 4) = 5.
        m_seconds = GmNotifyTextShowSeconds(m_seconds);
        // The old timer is stopped first so that a repeated Show is timed from now and the earlier
        // deadline cannot end it.
        FrameKillTimer(m_frameId, 0);
        FrameSetTimer(m_frameId, 0, m_seconds);
    }
    void FadeOut() {
        // A removal by the queue also comes through here. Stopping the timer keeps OnTimer from
        // starting a second fade and reporting the line as done while this fade runs.
        FrameKillTimer(m_frameId, 0);
        FrameFadeOpacity(m_frameId, 1.0f, 0.0f, NOTIFY_FADE_SECONDS, FADE_DESTROY);
    }

    // Zero means that the text has not been decoded yet. No value is assigned here, so the tests
    // against 0 depend on the instance starting out zeroed.
    float m_seconds;
};

// ---- Colour flash ----

HGrMaterial* FlashMaterial(const FrameMsgHdr& hdr) {
    // The flash has no instance object: the frame's parameter slot holds the material handle
    // itself. The slot must exist, as the callers read and write through the result without a
    // test.
    return reinterpret_cast<HGrMaterial*>(hdr.param);
}

// ---- Performance display ----

constexpr uint32_t PERF_SERIES = 5;
constexpr uint32_t PERF_TEXT = 1115;
// FrameInvalidateLayers takes a mask, and the 0x40 passed in GmPerfProc is 1 << 6, this layer.
// Changing one means changing the other.
constexpr uint32_t PERF_LAYER = 6;
// The position in this table is the kind passed to SndGetStat and GmPerfStatValue, and it also
// picks the colour below. Reordering the names alone would mislabel the curves.
constexpr const char16_t* PERF_SERIES_NAMES[PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                            u"Cache Misses"};
constexpr GrColor PERF_SERIES_COLORS[PERF_SERIES] = {0xff00ff00, 0xffffff40, 0xff8080ff, 0xffff0000,
                                                     0xffff00ff};

// Each performance frame owns one of these through its parameter slot. The coded text is kept
// beside the decoded one so that a change of language can decode it again without waiting for the
// next refresh.
struct GmPerfItem {
    TArray<char16_t>* coded;
    TArray<char16_t>* decoded;
    HFrame frameId;
    GmPerfItem* next;
};

// An empty list also means that the shared graph and the refresh timer are not running: the first
// item starts them and the last one to go stops them.
GmPerfItem* s_gmPerfItems;
HGrPerfGraph s_gmPerfGraph;

void GmPerfUpdateText(const EvtHeader*, const void*);

void GmPerfRefresh() {
    // The line shows the larger of the two message rates, not their sum.
    const uint32_t rate = std::max(MsgPerfGetRate(MSG_PERF_SEND), MsgPerfGetRate(0));
    TArray<char16_t> text;
    TextEncodeToBuffer(&text, PERF_TEXT, TEXT_PARAM_NUM1, GrPerfGetCounter(12, 2), TEXT_PARAM_NUM1 + 1,
                       GrPerfGetCounter(4, 3), TEXT_PARAM_NUM1 + 2, rate, TEXT_PARAM_END);
    // The text is encoded once and copied to each item. Decoding answers through
    // FRAME_MSG_TEXT_DECODED, where GmPerfProc stores the readable form.
    for (GmPerfItem* item = s_gmPerfItems; item; item = item->next) {
        item->coded->Assign(text.Ptr(), text.Count());
        FrameTextDecode(item->frameId, item->coded->Ptr(), 0);
    }
}

void GmPerfUpdateText(const EvtHeader*, const void*) {
    GmPerfRefresh();
    // The timer is added anew on each run, which keeps the refresh going until GmPerfDestroy
    // removes it with the same function and argument.
    EvtTimerAdd(1.0f, GmPerfUpdateText, 0);
}

GmPerfItem* GmPerfItemOf(const FrameMsgHdr& hdr) {
    auto* item = static_cast<GmPerfItem*>(*hdr.param);
    // This catches a slot that is empty or that holds the item of another frame, before the item
    // is used or freed.
    if (!item || item->frameId != hdr.frameId)
        AssertFailed("frameId == prop->frameId", __FILE__, __LINE__);
    return item;
}

void GmPerfCreate(const FrameMsgHdr& hdr) {
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_PREPARE);
    auto* item = static_cast<GmPerfItem*>(MemAlloc(sizeof(GmPerfItem), 0, __FILE__, __LINE__));
    // MemAlloc gives raw memory, so the arrays are constructed in place and each field of the item
    // is assigned by hand.
    item->coded = new (MemAlloc(sizeof(TArray<char16_t>), 0, __FILE__, __LINE__)) TArray<char16_t>;
    item->decoded = new (MemAlloc(sizeof(TArray<char16_t>), 0, __FILE__, __LINE__)) TArray<char16_t>;
    item->frameId = hdr.frameId;
    // This must be read before the item is linked; afterwards the list is never empty and the
    // graph and timer would not start.
    const bool first = !s_gmPerfItems;
    item->next = s_gmPerfItems;
    s_gmPerfItems = item;
    *hdr.param = item;
    if (first) {
        s_gmPerfGraph = GrPerfGraphCreate(u"Sounds", PERF_SERIES, PERF_SERIES_NAMES, PERF_SERIES_COLORS,
                                          {0, 100.0f}, 0, nullptr);
        // A delay of zero fills in the first text without the one-second wait.
        EvtTimerAdd(0.0f, GmPerfUpdateText, 0);
    }
}

void GmPerfDestroy(const FrameMsgHdr& hdr) {
    GmPerfItem* item = GmPerfItemOf(hdr);
    // Walking the links rather than the items lets the head and a later item be unlinked by the
    // same assignment.
    for (GmPerfItem** link = &s_gmPerfItems; *link; link = &(*link)->next)
        if (*link == item) {
            *link = item->next;
            break;
        }
    // The arrays were built in place, so their destructors must run before MemFree releases the
    // memory that holds them.
    item->coded->~TArray<char16_t>();
    item->decoded->~TArray<char16_t>();
    MemFree(item->coded);
    MemFree(item->decoded);
    MemFree(item);
    *hdr.param = nullptr;
    if (!s_gmPerfItems) {
        EvtTimerRemove(GmPerfUpdateText, 0);
        if (s_gmPerfGraph)
            GrPerfGraphClose(s_gmPerfGraph);
        // Clearing the handle makes the FRAME_MSG_PREPARE case skip drawing until a new first
        // display creates another graph.
        s_gmPerfGraph = nullptr;
    }
}

}  // namespace

float GmNotifyTextShowSeconds(float readSeconds) {
    // The extra second covers the fade-in. A reading time of 6 gives 7 seconds, while anything up
    // to 3 gives the minimum of 4.
    return std::max(readSeconds + 1.0f, NOTIFY_MIN_SECONDS);
}

float GmPerfStatValue(uint32_t kind, uint32_t value) {
    const float v = float(value);
    // Only kind 3, the memory figure, is scaled, by 1/1048576: 52428800 becomes 50, which fits the
    // graph's range of 0 to 100.
    return kind == 3 ? v * (1.0f / 1048576.0f) : v;
}

uint32_t GmPerfItemCount() {
    uint32_t n = 0;
    for (const GmPerfItem* item = s_gmPerfItems; item; item = item->next)
        ++n;
    return n;
}

uint32_t GmNotifyTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The two queue messages need the instance, so they are handled only once the slot is filled;
    // everything else goes to the usual instance handling.
    if (hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CNotifyText>(hdr);
        switch (hdr.msgId) {
            case UI_FRAME_QUEUE_CHILD_ACTIVATED:
                // Before its text is measured the notification has no time to show for yet.
                if (self->m_seconds != 0)
                    self->Show();
                return 0;
            case UI_FRAME_QUEUE_CHILD_REMOVING:
                if (out)
                    *static_cast<uint32_t*>(out) = 0;
                // The frame answers 0 and sees to its own removal, since this fade ends by
                // destroying it.
                self->FadeOut();
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CNotifyText>(hdr, data, out);
}

uint32_t GmOverlayProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            // The data points to a slot holding the creation parameter, and that parameter in turn
            // points to the colour.
            const void* param = data ? *static_cast<void**>(data) : nullptr;
            if (!param)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            const HGrTexture texture = GrTextureCreateColor(*static_cast<const GrColor*>(param));
            const uint32_t op = 7, flags = 18;
            *FlashMaterial(hdr) = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x20003E0, 0);
            // Only the material is kept in the slot, so this function gives up its own texture
            // handle once the material has been made.
            if (texture)
                GrTextureClose(texture);
            break;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params && *FlashMaterial(hdr)) {
                float size[2] = {1, 1}, start[2] = {0, 0};
                // One model is stretched over the whole content area, so the flash follows the
                // frame's size each time the content is built.
                FrameSetLayerModel(hdr.frameId, {0, 0, params->width, params->height}, *FlashMaterial(hdr),
                                   size, start, 8, nullptr);
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            if (*FlashMaterial(hdr))
                HandleClose(reinterpret_cast<HandleRec*>(*FlashMaterial(hdr)));
            *FlashMaterial(hdr) = nullptr;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmPerfProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            GmPerfCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmPerfDestroy(hdr);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            GmPerfItem* item = GmPerfItemOf(hdr);
            const auto* decoded = static_cast<const FrameTextDecoded*>(data);
            const uint32_t n =
                decoded && decoded->text ? uint32_t(std::char_traits<char16_t>::length(decoded->text)) : 0;
            // The terminator is stored too, so an empty text has a count of 1 and a text of 5
            // characters a count of 6. This is why the drawing below asks for a count above 1.
            item->decoded->Assign(n ? decoded->text : u"", n + 1);
            FrameInvalidateLayers(hdr.frameId, 0x40);
            FrameRelayout(hdr.frameId);
            break;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            GmPerfItem* item = GmPerfItemOf(hdr);
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params && item->decoded->Count() > 1)
                FrameSetText(hdr.frameId, item->decoded->Ptr(), -1, {0, 0, params->width, params->height}, 0,
                             0, 16, 0xFFFFFFFF, nullptr, nullptr, PERF_LAYER);
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameRelayout(hdr.frameId);
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_LANGUAGE: {
            GmPerfItem* item = GmPerfItemOf(hdr);
            // Before the first refresh there is no coded text to decode, and the next refresh will
            // supply it.
            if (item->coded->Count())
                FrameTextDecode(hdr.frameId, item->coded->Ptr(), 0);
            break;
        }
        case FRAME_MSG_PREPARE:
            if (s_gmPerfGraph) {
                uint32_t values[PERF_SERIES];
                // The graph takes whole numbers, so the scaled memory figure loses its fraction:
                // 1572864 becomes 1.5 and is drawn as 1.
                for (uint32_t kind = 0; kind < PERF_SERIES; ++kind)
                    values[kind] = uint32_t(GmPerfStatValue(kind, SndGetStat(kind)));
                GrPerfGraphRender(s_gmPerfGraph, values);
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
