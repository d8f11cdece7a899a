// The bundle button and the notice blurb.
#include "Game/Ui/Game/Controls/GmBundle.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr TextId TEXT_BUNDLE_DROP = 762;
constexpr float BUNDLE_FADE_SECONDS = 0.15f;
constexpr float BLURB_FADE_SECONDS = 1.0f;
constexpr uint32_t BLURB_TIMER_SHOWN = 0;
constexpr uint32_t BLURB_TIMER_FADED = 1;
// Set when the notices are cleared. The old lines stay in the list so they can be seen fading, and
// the next line to arrive empties it.
constexpr uint32_t BLURB_EMPTY_FIRST = 0x1;
// A sound is owed: BlurbShow plays it and clears the bit, so lines that join a blurb already on
// screen stay silent.
constexpr uint32_t BLURB_SOUND = 0x2;
// Sent to a line, with data as a yes or no. BlurbAddLine also sends 86 to the list, a different
// receiver with its own meaning for the number.
constexpr uint32_t LINE_MSG_BULLET = 86;

void BundlePlayInterfaceSound(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    UiPlaySound(path, false);
}
// Never null, since GmBundleSetSoundPlayer puts the default back for null; BlurbShow calls it
// without a check.
void (*s_bundleSoundPlayer)(uint32_t) = BundlePlayInterfaceSound;

// ---- Bundle button ----

struct GmBundleObj {
    HFrame frame;
    // 0 while no bundle is carried. It also records whether the button is showing, so change it
    // together with BundleShow.
    uint32_t bundleItem;
};

// The fade starts from a fixed opacity, not the current one, so call this only when the state
// really changes: showing a button that is already shown would make it blink out and fade in
// again. When hiding, the button is disabled at once and the fade follows.
void BundleShow(HFrame frame, bool shown) {
    const HFrame button = FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON);
    FrameEnable(button, shown);
    FrameFadeOpacity(button, shown ? 0.0f : 1.0f, shown ? 1.0f : 0.0f, BUNDLE_FADE_SECONDS, 0);
}

void BundleCreate(const FrameMsgHdr& hdr) {
    auto* obj = GmCtlObjNew<GmBundleObj>(hdr, "!*hdr.param");
    obj->frame = hdr.frameId;
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    const HFrame button =
        FrameCreate(hdr.frameId, 0x40380, GM_BUNDLE_CHILD_BUTTON, UiCtlFramedBtnProc, nullptr, nullptr);
    TArray<char16_t> label;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&label, TEXT_BUNDLE_DROP));
    // Starts disabled and transparent, which matches a bundleItem of 0 and the opacity BundleShow
    // fades in from.
    FrameEnable(button, false);
    FrameSetOpacity(button, 0.0f);
    // The messages report only later changes, so a bundle already carried has to be looked up
    // here. With no controlled character the button stays hidden.
    const AgentId self = CharCliAgentGetControlled();
    obj->bundleItem = self ? CharCliAgentGetBundle(self) : 0;
    if (obj->bundleItem)
        BundleShow(hdr.frameId, true);
    FrameRegisterMsg(hdr.frameId, UI_MSG_BUNDLE_TAKEN);
    FrameRegisterMsg(hdr.frameId, UI_MSG_BUNDLE_DROPPED);
}

// Fades only when the item goes between zero and nonzero: 0 to 5 fades in, 5 to 7 just stores the
// new item, and 5 to 0 fades out.
void BundleTaken(GmBundleObj* obj, uint32_t item) {
    if (!obj->bundleItem && item)
        BundleShow(obj->frame, true);
    else if (obj->bundleItem && !item)
        BundleShow(obj->frame, false);
    obj->bundleItem = item;
}

// Clearing the item makes a second drop message, or one after a taken message with item 0, do
// nothing.
void BundleDropped(GmBundleObj* obj) {
    if (obj->bundleItem)
        BundleShow(obj->frame, false);
    obj->bundleItem = 0;
}

// ---- Notice blurb ----

struct GmBundleBlurbObj {
    HFrame frame;
    uint32_t flags;
};

HFrame BlurbList(HFrame frame) {
    return FrameGetChild(frame, GM_BUNDLE_BLURB_CHILD_LIST);
}

bool BlurbListEmpty(HFrame list) {
    return CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr) == 0;
}

// Called before either timer is set, so at most one is pending. Otherwise a fade timer left from
// an earlier fade could hide a blurb that has just been shown again.
void BlurbStopTimers(HFrame frame) {
    FrameKillTimer(frame, BLURB_TIMER_SHOWN);
    FrameKillTimer(frame, BLURB_TIMER_FADED);
}

// The timer runs as long as the fade, so the queue is told to hide the frame only once it is fully
// transparent.
void BlurbFadeOut(HFrame frame) {
    BlurbStopTimers(frame);
    FrameFadeOpacity(frame, 1.0f, 0.0f, BLURB_FADE_SECONDS, 0);
    FrameSetTimer(frame, BLURB_TIMER_FADED, BLURB_FADE_SECONDS);
}

// Adds one line and leaves showing the blurb to the caller, so BlurbCreate can fill the list
// before the queue gives it a turn.
void BlurbAddLine(GmBundleBlurbObj* obj, const CharAnimInfo& line) {
    const HFrame list = BlurbList(obj->frame);
    // Either a pending clear or a line marked as the start of a new notice drops the lines of the
    // previous one.
    if ((obj->flags & BLURB_EMPTY_FIRST) || (line.value & GM_BUNDLE_NOTICE_NEW)) {
        obj->flags &= ~BLURB_EMPTY_FIRST;
        FrameSendMsg(list, 86, nullptr, nullptr);
    }
    // Must be read after the list is emptied and before the item is added. It decides the bullet:
    // for lines A and B, A finds the list empty and gets none, and B gets one.
    const bool hadLines = !BlurbListEmpty(list);
    if (!hadLines)
        obj->flags |= BLURB_SOUND;
    CtlFrameListAddItem(list, 0, 0, GmBundleNoticeLineProc, const_cast<CharAnimInfo*>(&line));
    // The last item is the line just added. A heading has no bullet child, so it ignores the
    // message.
    if (const HFrame last = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_LAST, 0, nullptr))
        FrameSendMsg(last, LINE_MSG_BULLET, reinterpret_cast<void*>(uintptr_t(hadLines ? 1 : 0)), nullptr);
}

// Restarts the whole cycle, even for a blurb already on screen: the fade in starts from 0 and the
// 21 seconds begin again. They include the one second of fading in, so the fade out starts at 21
// and ends at about 22 seconds.
void BlurbShow(GmBundleBlurbObj* obj) {
    BlurbStopTimers(obj->frame);
    FrameFadeOpacity(obj->frame, 0.0f, 1.0f, BLURB_FADE_SECONDS, 0);
    FrameSetTimer(obj->frame, BLURB_TIMER_SHOWN, GM_BUNDLE_BLURB_SECONDS);
    if (obj->flags & BLURB_SOUND) {
        obj->flags &= ~BLURB_SOUND;
        s_bundleSoundPlayer(GM_BUNDLE_NOTICE_SOUND);
    }
}

void BlurbCreate(const FrameMsgHdr& hdr) {
    auto* obj = GmCtlObjNew<GmBundleBlurbObj>(hdr, "!*hdr.param");
    obj->frame = hdr.frameId;
    obj->flags = 0;
    const HFrame list =
        FrameCreate(hdr.frameId, 0x4280, GM_BUNDLE_BLURB_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameSetMouseFlags(list, 0, 0xFFFFFFFFu);
    FrameSubclass(hdr.frameId, UiCtlTipProc, 0);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ANIM_ADDED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ANIMS_CLEARED);
    // Picks up the lines the character client already holds, since the messages registered above
    // bring only later ones.
    uint32_t index = 0;
    CharAnimInfo line = {};
    while (CharCliAnimEnum(&index, &line))
        BlurbAddLine(obj, line);
    // With nothing to list, the blurb gives up its turn in the queue at once.
    if (BlurbListEmpty(list))
        FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE, nullptr, nullptr);
    // Stays invisible until the queue activates it, when BlurbShow fades it in.
    FrameSetOpacity(hdr.frameId, 0.0f);
}

void BlurbLineArrived(GmBundleBlurbObj* obj, const CharAnimInfo& line) {
    BlurbAddLine(obj, line);
    // Stays 0 if nobody answers the notification, and the blurb then asks for a new turn.
    uint32_t current = 0;
    FrameNotify(obj->frame, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &current);
    if (current) {
        BlurbShow(obj);
    } else {
        // BlurbAddLine sets this only for an empty list. Setting it here makes the sound play on
        // the next turn even when older lines are still listed.
        obj->flags |= BLURB_SOUND;
        FrameNotify(obj->frame, UI_FRAME_QUEUE_NOTIFY_REQUEUE, nullptr, nullptr);
    }
}

// Closes without a fade. The timers go first so that neither fires for a turn that has already
// ended.
void BlurbClose(HFrame frame) {
    BlurbStopTimers(frame);
    FrameSetOpacity(frame, 0.0f);
    FrameNotify(frame, UI_FRAME_QUEUE_NOTIFY_DONE, nullptr, nullptr);
}

// ---- Notice line ----

struct GmBundleLineObj {
    HFrame frame;
};

// Without a line the text stays empty and the frame is treated as an ordinary line with a bullet.
void BundleLineCreate(const FrameMsgHdr& hdr, void* data) {
    auto* obj = GmCtlObjNew<GmBundleLineObj>(hdr, "!*hdr.param");
    obj->frame = hdr.frameId;
    const auto* line = static_cast<const CharAnimInfo*>(data ? *static_cast<void**>(data) : nullptr);
    const HFrame text =
        FrameCreate(hdr.frameId, 0x200, GM_BUNDLE_LINE_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
    if (line && line->name)
        CtlTextMlSetCodedText(text, line->name);
    // A heading gets its own style and no bullet child at all, so layout, measure and
    // LINE_MSG_BULLET each allow for a missing bullet.
    if (line && (line->value & GM_BUNDLE_NOTICE_HEADING)) {
        FrameSetTextStyle(text, 8);
        FrameSendMsg(text, 94, reinterpret_cast<void*>(uintptr_t(0xFFFFEAB8u)), nullptr);
    } else {
        FrameSetTextStyle(text, 7);
        const HFrame bullet =
            FrameCreate(hdr.frameId, 0x300, GM_BUNDLE_LINE_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
        FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET, nullptr, nullptr);
    }
}

void BundleLineLayout(HFrame frame, float w, float h) {
    // One margins rectangle serves both placements, bullet first and then text, in step with
    // BundleLineMeasure, which offers the text the width beside the bullet.
    Rect margins = {0, 0, w, h};
    FrameMarginsParams params = {};
    const HFrame bullet = FrameGetChild(frame, GM_BUNDLE_LINE_CHILD_BULLET);
    if (bullet && FrameIsShown(bullet))
        FramePlaceInMargins(bullet, 0x94, &margins, &params);
    params = {};
    FramePlaceInMargins(FrameGetChild(frame, GM_BUNDLE_LINE_CHILD_TEXT), 0x60, &margins, &params);
}

// Bullet and text stand side by side: for w = 200 and a 12 by 10 bullet, the text is measured at
// 188, and if it comes back as 150 by 28 the line is 162 by 28. A hidden bullet takes no width.
Vec2 BundleLineMeasure(HFrame frame, float w, float h) {
    Vec2 size = {0, 0};
    float left = w;
    const HFrame bullet = FrameGetChild(frame, GM_BUNDLE_LINE_CHILD_BULLET);
    if (bullet && FrameIsShown(bullet)) {
        const Vec2 b = FrameMeasure(bullet, {w, h});
        size = b;
        // Keeps the width offered to the text from going negative when the bullet is wider than
        // the line.
        left = std::max(0.0f, w - b.x);
    }
    const Vec2 t = FrameMeasure(FrameGetChild(frame, GM_BUNDLE_LINE_CHILD_TEXT), {left, h});
    return {size.x + t.x, std::max(size.y, t.y)};
}

}  // namespace

void GmBundleSetSoundPlayer(void (*play)(uint32_t fileId)) {
    s_bundleSoundPlayer = play ? play : BundlePlayInterfaceSound;
}

uint32_t GmBundleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            BundleCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmBundleObj>(hdr);
            break;
        case UI_MSG_BUNDLE_TAKEN:
            // The words are the agent and the item. The test for a nonzero agent matters because
            // with no controlled character the comparison would be 0 == 0.
            if (words && words[0] && words[0] == CharCliAgentGetControlled())
                BundleTaken(GmCtlObjOf<GmBundleObj>(hdr), words[1]);
            return 0;
        case UI_MSG_BUNDLE_DROPPED:
            if (words && words[0] && words[0] == CharCliAgentGetControlled())
                BundleDropped(GmCtlObjOf<GmBundleObj>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode == GM_BUNDLE_CHILD_BUTTON &&
                notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // Only asks for the drop. The button stays until a bundle message confirms that
                // the character no longer carries anything.
                CharCliDropBundle();
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, GM_BUNDLE_CHILD_BUTTON), Vec2{0, 0},
                         Vec2{size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Fills the width offered but never goes below the label's own: a natural width of 80
            // in 120 gives 120, and 150 in 120 stays 150.
            const Vec2 natural = FrameMeasureUnbounded(FrameGetChild(hdr.frameId, GM_BUNDLE_CHILD_BUTTON));
            *msg->result = {std::max(natural.x, msg->width), natural.y};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A turn runs through the queue: activation shows the blurb, the shown timer starts the fade and
// reports the turn done while still visible, and the faded timer asks for the frame to be hidden.
// Clearing the notices or removal by the queue enters the same path at the fade.
uint32_t GmBundleBlurbBuilder(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            BlurbCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmBundleBlurbObj>(hdr);
            break;
        case UI_MSG_ANIM_ADDED:
            if (data)
                BlurbLineArrived(GmCtlObjOf<GmBundleBlurbObj>(hdr), *static_cast<const CharAnimInfo*>(data));
            return 0;
        case UI_MSG_ANIMS_CLEARED:
            // The list is not emptied here, because the lines must stay visible during the fade.
            GmCtlObjOf<GmBundleBlurbObj>(hdr)->flags |= BLURB_EMPTY_FIRST;
            BlurbFadeOut(hdr.frameId);
            FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, nullptr);
            return 0;
        case UI_FRAME_QUEUE_CHILD_ACTIVATED:
            BlurbShow(GmCtlObjOf<GmBundleBlurbObj>(hdr));
            return 0;
        case UI_FRAME_QUEUE_CHILD_REMOVING:
            // Answering 0 keeps it shown while it fades.
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            BlurbFadeOut(hdr.frameId);
            return 0;
        case FRAME_MSG_TIMER: {
            const uint32_t timer = data ? *static_cast<const uint32_t*>(data) : 0;
            if (timer == BLURB_TIMER_SHOWN) {
                BlurbFadeOut(hdr.frameId);
                FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, nullptr);
            } else if (timer == BLURB_TIMER_FADED) {
                FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_HIDE, nullptr, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_CLOSE:
            BlurbClose(hdr.frameId);
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // A press that closes the blurb is answered with 1 and not passed on; other presses go
            // to the default handling.
            if (mouse && mouse->button == 0 && (mouse->flags & 1)) {
                BlurbClose(hdr.frameId);
                return 1;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(BlurbList(hdr.frameId), Vec2{0, 0}, Vec2{size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // An offer of 800 is measured at 500. The result is capped as well, in case the list
            // reports more than it was given.
            const float width = std::min(msg->width, GM_BUNDLE_BLURB_MAX_WIDTH);
            *msg->result = FrameMeasure(BlurbList(hdr.frameId), {width, msg->height});
            msg->result->x = std::min(msg->result->x, width);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmBundleNoticeLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            BundleLineCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmBundleLineObj>(hdr);
            break;
        case LINE_MSG_BULLET:
            if (const HFrame bullet = FrameGetChild(hdr.frameId, GM_BUNDLE_LINE_CHILD_BULLET)) {
                FrameShow(bullet, data != nullptr);
                // The text gets its width from what the bullet leaves, so showing or hiding the
                // bullet changes the line's layout.
                FrameRelayout(hdr.frameId);
            }
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 2, 0, 2};
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (size->width > 0 && size->height > 0)
                BundleLineLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = BundleLineMeasure(hdr.frameId, msg->width, msg->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
