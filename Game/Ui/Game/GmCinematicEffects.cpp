/*
 * Dresses a cinematic by creating, changing and destroying child frames in answer to game
 * messages. The children are the state: handlers look them up by code each time, and a missing
 * child means that part is not showing. Only the resumed value is kept apart, written at the start
 * and read at the end. Handlers that add or resize a child ask for a relayout, and the size
 * message then gives the bars, skip button, votes and subtitle their rectangles. The skip button
 * has its own procedure, and its notification comes back to the layer, which sends the skip
 * request.
 */
#include "Game/Ui/Game/GmCinematicEffects.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"

namespace {

constexpr uint32_t TEXT_SKIP = 755;
constexpr uint32_t TEXT_VOTES = 756;
constexpr uint32_t TEXT_TITLE = 47340;
constexpr uint32_t TEXT_SUBTITLE = 47341;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t TIMER_SUBTITLE = 0;
constexpr float END_FADE_SECONDS = 0.5f;

const uint32_t kMessages[] = {
    UI_MSG_CINEMATIC_SKIP_COUNT, UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_TEXT,    UI_MSG_CINEMATIC_TITLE,
    UI_MSG_CINEMATIC_BARS,       UI_MSG_CINEMATIC_END,   UI_MSG_CINEMATIC_NO_SKIP, UI_MSG_CINEMATIC_FADE_IN,
    UI_MSG_CINEMATIC_FADE,       UI_MSG_PLAYER_RIGHTS,
};

// Allocated when the layer is created, kept in the frame's param and freed when the layer is
// destroyed.
struct Effects {
    HFrame frameId;
    // Nonzero when the cinematic began as a resumed one, without the black fade and title label;
    // OnEnd then leaves any label alone.
    uintptr_t resumed;
};

HFrame Child(HFrame frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// A black or coloured 1 x 1 image stretched over the frame.
void SetColorImage(HFrame image, uint32_t color) {
    const HGrMaterial material = GrMaterialCreateColorEx(color, MATERIAL_FLAGS, 0);
    CtlImgSetImage(image, material, {1, 1}, {1, 1}, {0, 0});
    // The handle made here is closed here, after the image has been given the material; a null
    // handle is skipped.
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
}

// The two bars exist together or not at all, so the bottom one stands for the pair and a second
// call does nothing.
void BarsOn(HFrame frame) {
    if (Child(frame, GMCINE_CHILD_BAR_BOTTOM))
        return;
    ASSERT(!Child(frame, GMCINE_CHILD_BAR_TOP));
    for (uint32_t code : {GMCINE_CHILD_BAR_BOTTOM, GMCINE_CHILD_BAR_TOP}) {
        const HFrame bar =
            FrameCreate(frame, FRAME_STYLE_PARENT_LAYOUT_PENDING, code, CtlImgProc, nullptr, nullptr);
        FrameSetSiblingLayer(bar, 1);
        FrameSetMouseFlags(bar, 0, ~0u);
        SetColorImage(bar, BLACK);
    }
    // The new bars have no rectangle yet; OnSize gives them one.
    FrameRelayout(frame);
}

// Does nothing without bars. No relayout follows, because OnSize places the other children by the
// bar height, whether or not bars are there.
void BarsOff(HFrame frame) {
    const HFrame bottom = Child(frame, GMCINE_CHILD_BAR_BOTTOM);
    if (!bottom)
        return;
    const HFrame top = Child(frame, GMCINE_CHILD_BAR_TOP);
    ASSERT(top && "barTopFrameId");
    FrameDestroy(bottom);
    FrameDestroy(top);
}

// Covers the layer with a colour. An existing fade child is reused and recoloured, so a second
// fade does not stack another image on the first.
void FadeTo(HFrame frame, uint32_t color, float seconds) {
    HFrame fade = Child(frame, GMCINE_CHILD_FADE);
    if (!fade) {
        fade = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, GMCINE_CHILD_FADE, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(fade, 0, ~0u);
        FrameSetOpacity(fade, 0.0f);
        // Layer -1 sets the fade apart from the label on 0, the bars on 1 and the controls and
        // subtitle on 2.
        FrameSetSiblingLayer(fade, -1);
    }
    SetColorImage(fade, color);
    // A positive time ramps the opacity from 0 to 1, even if the fade was already opaque; zero or
    // less makes it opaque at once.
    if (seconds > 0) {
        FrameFadeOpacity(fade, 0.0f, 1.0f, seconds, 0);
    } else {
        FrameSetOpacity(fade, 1.0f);
        FrameFadeOpacity(fade, 1.0f, 1.0f, seconds, 4);
    }
}

void ShowLabel(HFrame frame, const char16_t* title, const char16_t* subtitle, uint32_t seconds) {
    const GmLabelRequest request = {title, subtitle, 0, float(seconds), 0xFFFFFFFF};
    const HFrame label = GmLabelShow(frame, GMCINE_CHILD_LABEL, request);
    FrameSetSiblingLayer(label, 0);
}

// A cinematic may be re-created mid-way (the game view rebuilds its layers); the steps whose
// children are gone are skipped with one line rather than stopping the program.
bool Present(HFrame child, const char* what) {
    if (child)
        return true;
    LogMsg(LOG_PERF, "Cinematic layer: %s is missing; the step is skipped", what);
    return false;
}

// Also handles a start while another cinematic plays: the old button and votes go first, so each
// code names one child, and the new button replaces one that was disabled.
void OnBegin(HFrame frame, Effects* effects, uintptr_t resumed) {
    for (uint32_t code : {GMCINE_CHILD_SKIP, GMCINE_CHILD_VOTES}) {
        if (const HFrame old = Child(frame, code)) {
            LogMsg(LOG_PERF, "Cinematic layer: a start while one plays replaces its controls");
            FrameDestroy(old);
        }
    }
    const HFrame skip = FrameCreate(frame, FRAME_STYLE_PARENT_LAYOUT_PENDING, GMCINE_CHILD_SKIP,
                                    GmCinematicSkipBtnProc, nullptr, nullptr);
    FrameSetSiblingLayer(skip, 2);
    TArray<char16_t> label;
    CtlBtnSetCodedText(skip, TextEncodeIdToBuffer(&label, TEXT_SKIP));
    // Created hidden, since there is nothing to show until OnVotes gets a count above zero.
    const HFrame votes = FrameCreate(frame, FRAME_STYLE_PARENT_LAYOUT_PENDING | FRAME_STYLE_HIDDEN,
                                     GMCINE_CHILD_VOTES, CtlTextProc, nullptr, nullptr);
    FrameSetSiblingLayer(votes, 2);
    FrameSetMouseFlags(votes, 0, ~0u);
    BarsOn(frame);
    if (!resumed) {
        FadeTo(frame, BLACK, 0.0f);
        TArray<char16_t> title, subtitle;
        ShowLabel(frame, TextEncodeIdToBuffer(&title, TEXT_TITLE),
                  TextEncodeIdToBuffer(&subtitle, TEXT_SUBTITLE), 5000);
    }
    effects->resumed = resumed;
    // Needed even after BarsOn, which returns before its own relayout when the bars already exist;
    // the button and votes still have to be placed.
    FrameRelayout(frame);
}

// Takes down what OnBegin and the later messages put up. The skip button and votes are expected
// and logged when missing; the other parts are optional and passed over silently.
void OnEnd(HFrame frame, const Effects& effects) {
    if (Present(Child(frame, GMCINE_CHILD_SKIP), "skipFrameId"))
        FrameDestroy(Child(frame, GMCINE_CHILD_SKIP));
    if (Present(Child(frame, GMCINE_CHILD_VOTES), "skipCountFrameId"))
        FrameDestroy(Child(frame, GMCINE_CHILD_VOTES));
    BarsOff(frame);
    if (const HFrame subtitle = Child(frame, GMCINE_CHILD_SUBTITLE))
        FrameDestroy(subtitle);
    // A timer left running would later remove a subtitle of the next cinematic.
    FrameKillTimer(frame, TIMER_SUBTITLE);
    if (const HFrame fade = Child(frame, GMCINE_CHILD_FADE))
        FrameFadeOpacity(fade, 1.0f, 0.0f, END_FADE_SECONDS, 1);
    if (!effects.resumed) {
        if (const HFrame label = Child(frame, GMCINE_CHILD_LABEL))
            FrameDestroy(label);
    }
}

void OnVotes(HFrame frame, const CinematicUiSkipCount& count) {
    const HFrame votes = Child(frame, GMCINE_CHILD_VOTES);
    if (!Present(votes, "skipCountFrameId"))
        return;
    // No votes hides the text but keeps the frame, so the next count only has to fill it and show
    // it again.
    if (!count.votes) {
        FrameShow(votes, false);
        return;
    }
    TArray<char16_t> text;
    CtlTextSetCodedText(votes, TextEncodeToBuffer(&text, TEXT_VOTES, TEXT_PARAM_NUM1, count.votes,
                                                  TEXT_PARAM_NUM2, count.total, 0));
    FrameShow(votes, true);
    // The new text may have another width, and OnSize centres it by its measured size.
    FrameRelayout(frame);
}

// One subtitle shows at a time: a new one replaces the old at once, even if the old one's time is
// not up.
void OnSubtitle(HFrame frame, const CinematicUiText& text) {
    if (const HFrame old = Child(frame, GMCINE_CHILD_SUBTITLE))
        FrameDestroy(old);
    // Stops the old subtitle's timer before the new one is set, or it could cut the new text
    // short.
    FrameKillTimer(frame, TIMER_SUBTITLE);
    const HFrame subtitle = FrameCreate(frame, FRAME_STYLE_PARENT_LAYOUT_PENDING, GMCINE_CHILD_SUBTITLE,
                                        CtlTextMlProc, nullptr, nullptr);
    FrameSetSiblingLayer(subtitle, 2);
    FrameSetMouseFlags(subtitle, 0, ~0u);
    FrameSetTextStyle(subtitle, 11);
    CtlMsgSend96(subtitle, 0x10);
    // Null or invalid coded text is not passed on; the subtitle then stays empty but still gets
    // its timer.
    if (text.text && TextValidateCoded(text.text))
        CtlTextMlSetCodedText(subtitle, text.text);
    // Milliseconds become seconds: 2500 gives 2.5.
    FrameSetTimer(frame, TIMER_SUBTITLE, float(text.ms) / 1000.0f);
    FrameRelayout(frame);
}

// Ignores a null child, so OnSize can run at any stage of the cinematic.
void Place(HFrame child, float x, float y, const Vec2& size) {
    if (child)
        FrameSetRect(child, {x, y}, size);
}

// Heights count upwards from the bottom edge. The bar height comes from the screen root, while
// positions use this frame's own size.
void OnSize(HFrame frame, const FrameSizeMsg& size) {
    const Vec2 root = FrameGetScreenRect();
    const float w = size.width;
    const float h = size.height;
    const float b = GmCinematicBarHeight(root.x, root.y);
    Place(Child(frame, GMCINE_CHILD_BAR_BOTTOM), 0, 0, {w, b});
    Place(Child(frame, GMCINE_CHILD_BAR_TOP), 0, h - b, {w, b});
    if (const HFrame skip = Child(frame, GMCINE_CHILD_SKIP)) {
        const Vec2 s = FrameMeasure(skip, {w, b});
        // Right-aligned on the bottom edge: in a frame 1000 wide, a button 120 wide starts at x
        // 880.
        Place(skip, w - s.x, 0, s);
    }
    if (const HFrame votes = Child(frame, GMCINE_CHILD_VOTES)) {
        const Vec2 s = FrameMeasure(votes, {w, b});
        // Centred in the top bar: with h 800, b 100 and text 20 high, y is 800 - 50 - 10 = 740.
        Place(votes, (w - s.x) / 2, h - b / 2 - s.y / 2, s);
    }
    if (const HFrame subtitle = Child(frame, GMCINE_CHILD_SUBTITLE)) {
        const Vec2 s = FrameMeasure(subtitle, {0.8f * w, b});
        // Centred in the bottom bar: with b 100 and text 20 high, y is 50 - 10 = 40. The text is
        // measured against 80% of the frame's width.
        Place(subtitle, (w - s.x) / 2, b / 2 - s.y / 2, s);
    }
}

void RegisterDevKey(HFrame frame) {
    if (MissionCliIsDeveloper())
        FrameRegisterKey(frame, GMCINE_KEY_DEV_BARS, 0x29);
}

void OnCreate(const FrameMsgHdr& hdr) {
    auto* effects = static_cast<Effects*>(ALLOCZERO(sizeof(Effects)));
    *effects = {hdr.frameId, 0};
    *hdr.param = effects;
    FrameSetMouseFlags(hdr.frameId, 0, ~0u);
    RegisterDevKey(hdr.frameId);
    // With this style the layer is black from its creation, before any begin message arrives.
    if (FrameTestStyles(hdr.frameId, GMCINE_STYLE_START_BLACK))
        FadeTo(hdr.frameId, BLACK, 0.0f);
    for (uint32_t msg : kMessages)
        FrameRegisterMsg(hdr.frameId, msg);
}

// Returns 1 for a message it handled and 0 for others, which the caller passes on to the default
// procedure.
uint32_t OnGameMessage(const FrameMsgHdr& hdr, Effects* effects, void* data) {
    const HFrame frame = hdr.frameId;
    // The begin and bars messages carry a plain number in the data pointer, so it must not be
    // dereferenced for them.
    const uintptr_t value = reinterpret_cast<uintptr_t>(data);
    switch (hdr.msgId) {
        case UI_MSG_CINEMATIC_SKIP_COUNT:
            OnVotes(frame, *static_cast<const CinematicUiSkipCount*>(data));
            break;
        case UI_MSG_CINEMATIC_BEGIN:
            OnBegin(frame, effects, value);
            break;
        case UI_MSG_CINEMATIC_TEXT:
            OnSubtitle(frame, *static_cast<const CinematicUiText*>(data));
            break;
        case UI_MSG_CINEMATIC_TITLE: {
            const auto& title = *static_cast<const CinematicUiTitle*>(data);
            // Whole seconds only: 3900 ms becomes 3.
            ShowLabel(frame, title.title, title.subtitle, title.ms / 1000);
            break;
        }
        case UI_MSG_CINEMATIC_BARS:
            value ? BarsOn(frame) : BarsOff(frame);
            break;
        case UI_MSG_CINEMATIC_END:
            OnEnd(frame, *effects);
            break;
        case UI_MSG_CINEMATIC_NO_SKIP:
            // The button is disabled rather than destroyed, so OnEnd still finds it.
            if (Present(Child(frame, GMCINE_CHILD_SKIP), "skipFrameId"))
                FrameEnable(Child(frame, GMCINE_CHILD_SKIP), false);
            break;
        case UI_MSG_CINEMATIC_FADE_IN:
            if (const HFrame fade = Child(frame, GMCINE_CHILD_FADE))
                FrameFadeOpacity(fade, 1.0f, 0.0f, static_cast<const CinematicUiFadeIn*>(data)->seconds, 1);
            break;
        case UI_MSG_CINEMATIC_FADE: {
            const auto& fade = *static_cast<const CinematicUiFade*>(data);
            FadeTo(frame, fade.color, fade.seconds);
            break;
        }
        case UI_MSG_PLAYER_RIGHTS:
            // Drops the old registration first, so a player who lost developer rights loses the
            // key and one who kept them does not register it twice.
            FrameDestroyKeys(frame);
            RegisterDevKey(frame);
            break;
        default:
            return 0;
    }
    return 1;
}

}  // namespace

float GmCinematicBarHeight(float width, float height) {
    return GmCinematicBarTotal(width, height) / 2.0f;
}

// Gives the margins whether or not the bars are showing; the sides are 0.
GmInsets* GmCinematicEffectsGetBarInsets(GmInsets* out) {
    const Vec2 root = FrameGetScreenRect();
    const float b = GmCinematicBarHeight(root.x, root.y);
    *out = {0.0f, b, 0.0f, b};
    return out;
}

uint32_t GmCinematicEffectsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* effects = hdr.param ? static_cast<Effects*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            MemFree(effects);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotifyData*>(data);
            if (notify.childCode == GMCINE_CHILD_SKIP && notify.notifyId == FRAME_NOTIFY_EX) {
                // One request per button: a new start makes a new one.
                FrameEnable(notify.childId, false);
                CinematicCliRequestSkip();
                return 0;
            }
            break;
        }
        case FRAME_MSG_KEY_DOWN: {
            const auto& key = *static_cast<const FrameKeyMsg*>(data);
            // The rights are checked again at the press, not only when the key was registered.
            if (key.key == GMCINE_KEY_DEV_BARS && MissionCliIsDeveloper()) {
                Child(hdr.frameId, GMCINE_CHILD_BAR_BOTTOM) ? BarsOff(hdr.frameId) : BarsOn(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE:
            OnSize(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        // The layer takes all the space it is offered.
        case FRAME_MSG_MEASURE: {
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = {measure->width, measure->height};
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == TIMER_SUBTITLE) {
                if (const HFrame subtitle = Child(hdr.frameId, GMCINE_CHILD_SUBTITLE))
                    FrameDestroy(subtitle);
            }
            return 0;
        default:
            // OnGameMessage dereferences the record, so these messages reach it only while one
            // exists.
            if (hdr.msgId >= 0x10000000 && effects && OnGameMessage(hdr, effects, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// In gamepad mode the pad's picture for the skip action stands left of the button, 1.25 of its
// height square. The button's own content is built first, so the picture joins its layer.
uint32_t SkipBtnBuildContent(const FrameMsgHdr& hdr, void* data, void* out) {
    const uint32_t result = FrameDefProc(hdr, data, out);
    const auto* params = static_cast<const FrameContentParams*>(data);
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    // Without gamepad mode, or without a picture for the action, the button keeps its plain
    // content.
    if ((params->layers & 0x10) && FrameIsGamepadMode() &&
        UiInputGetActionButtonArt(GMCINE_KEY_SKIP, &list, &index, nullptr, nullptr, nullptr) && list) {
        const float h = params->height;
        // For a height of 40 the picture spans x -100 to -50 and y -5 to 45: 50 square, ending 50
        // left of the button.
        FrameSetLayerImage(hdr.frameId, {-2.5f * h, -0.125f * h, -1.25f * h, 1.125f * h}, list, index, 4,
                           nullptr);
    }
    return result;
}

}  // namespace

// Builds on the standard button and adds the skip key and the gamepad picture. Apart from the skip
// key, messages still run through the default procedure.
uint32_t GmCinematicSkipBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlBtnProc;
            *create->styles |= 0x442000;
            break;
        }
        case FRAME_MSG_CREATE:
            FrameRegisterKey(hdr.frameId, GMCINE_KEY_SKIP, 0);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_GAMEPAD_MODE);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            return SkipBtnBuildContent(hdr, data, out);
        case FRAME_MSG_GAMEPAD_MODE:
            // Rebuilds the content so that the picture appears or goes with the mode.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_KEY_DOWN:
            if (static_cast<const FrameKeyMsg*>(data)->key == GMCINE_KEY_SKIP) {
                // The skip key makes the button signal by itself, and the key goes no further.
                CtlMsgSignal86(hdr.frameId);
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
