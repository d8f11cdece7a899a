/*
 * Shows a large title with a subtitle that fades in, stays and fades out, driven by a chain of
 * frame timers. Creation builds both lines invisible and starts the title timer, which in turn
 * starts the subtitle and fade-out timers. A list of live label frames is shared by all labels:
 * showing a new one first hides those in it, and the new label enters it on creation. The map name
 * label is a caller of the same path that first composes its texts from the registered map
 * information.
 */
#include "Game/Ui/Game/GmLabel.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Game/GmChatText.h"

#include <algorithm>

namespace {

constexpr uint32_t TITLE_STYLE = 0x24100;
// The fade for labels pushed out by a new one, in place of the label's own fade time.
constexpr float HIDE_SECONDS = 1.0f;
constexpr float LINE_GAP = 12.0f;

// The part of the create parameter that later timers need, copied because GmLabelShowWith passes a
// record that lives just for the call.
struct Label {
    HFrame frameId;
    float display;
    float fade;
    // Computed once at creation and handed out on FRAME_MSG_EX.
    uint32_t controlWord;
};

// Kept in ascending order of handle, which the binary search in LiveRemove relies on.
TArray<HFrame> s_live;
GmLabelMapInfoProc s_mapInfo;

void LiveAdd(HFrame frame) {
    s_live.Add(frame);
    std::sort(s_live.begin(), s_live.end());
}

// Finding nothing is normal: GmLabelHideAll empties the list before the frames it fades are
// destroyed.
void LiveRemove(HFrame frame) {
    const auto found = std::lower_bound(s_live.begin(), s_live.end(), frame);
    if (found != s_live.end() && *found == frame)
        s_live.DeleteOrdered(uint32_t(found - s_live.begin()));
}

HFrame MakeLine(HFrame parent, uint32_t code, const char16_t* text, int32_t style, uint32_t color) {
    const HFrame line = FrameCreate(parent, TITLE_STYLE, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(line, style);
    FrameSetMouseFlags(line, 0, ~0u);
    // A missing title (a notice without a name) is an empty line, not a missing one.
    if (text && *text)
        CtlTextSetCodedText(line, text);
    // Both lines start invisible, and OnTimer fades each in at its own time.
    FrameSetOpacity(line, 0.0f);
    CtlMsgSend90(line, color);
    return line;
}

void OnCreate(const FrameMsgHdr& hdr, const GmLabelCreate* create) {
    ASSERT(create && "data.createParam");
    auto* label = static_cast<Label*>(ALLOCZERO(sizeof(Label)));
    *hdr.param = label;
    label->frameId = hdr.frameId;
    label->display = create->display;
    label->fade = create->fade;
    label->controlWord = GmLabelControlWord(create->display, create->fade);
    FrameSetMouseFlags(hdr.frameId, 0, ~0u);
    LiveAdd(hdr.frameId);
    MakeLine(hdr.frameId, GMLABEL_CHILD_TITLE, create->title, GMLABEL_STYLE_TITLE, create->color);
    MakeLine(hdr.frameId, GMLABEL_CHILD_SUBTITLE, create->subtitle, create->subtitleStyle, create->color);
    FrameSetTimer(hdr.frameId, GMLABEL_TIMER_TITLE, create->delay);
}

// With delay 0, display 4 and fade 2, the title starts at 0, the subtitle at 1 and the fade-out at
// 4, which ends at 6. The display time thus includes the fade-in.
void OnTimer(const FrameMsgHdr& hdr, const Label& label, uint32_t timer) {
    switch (timer) {
        case GMLABEL_TIMER_TITLE:
            FrameFadeOpacity(FrameGetChild(hdr.frameId, GMLABEL_CHILD_TITLE), 0.0f, 1.0f, label.fade, 0);
            FrameSetTimer(hdr.frameId, GMLABEL_TIMER_SUBTITLE, 1.0f);
            FrameSetTimer(hdr.frameId, GMLABEL_TIMER_FADE_OUT, label.display);
            break;
        case GMLABEL_TIMER_SUBTITLE:
            FrameFadeOpacity(FrameGetChild(hdr.frameId, GMLABEL_CHILD_SUBTITLE), 0.0f, 1.0f, label.fade, 0);
            break;
        case GMLABEL_TIMER_FADE_OUT:
            // Still live while it fades: a label shown meanwhile pushes it out over the short fade.
            FrameFadeOpacity(hdr.frameId, 1.0f, 0.0f, label.fade, 1);
            break;
        default:
            break;
    }
}

// Centres the two lines as one block, with y growing upwards. At height 100 with a 30 high title
// and an 18 high subtitle, the block is 60 high: the subtitle starts at 20 and the title at 50,
// leaving 20 above and below.
void OnSize(const FrameMsgHdr& hdr, const FrameSizeMsg& size) {
    const HFrame title = FrameGetChild(hdr.frameId, GMLABEL_CHILD_TITLE);
    const HFrame subtitle = FrameGetChild(hdr.frameId, GMLABEL_CHILD_SUBTITLE);
    ASSERT(title && "textId");
    ASSERT(subtitle && "subTextId");
    const Vec2 t = FrameMeasure(title, {size.width, size.height});
    const Vec2 s = FrameMeasure(subtitle, {size.width, size.height});
    const float subBottom = size.height / 2 - (t.y + s.y + LINE_GAP) / 2;
    FrameSetRect(subtitle, {(size.width - s.x) / 2, subBottom}, s);
    FrameSetRect(title, {(size.width - t.x) / 2, subBottom + s.y + LINE_GAP}, t);
}

}  // namespace

uint32_t GmLabelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Null until OnCreate has stored the label, which is why the timer and FRAME_MSG_EX cases test
    // it.
    auto* label = hdr.param ? static_cast<Label*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_FILL_PARENT;
            break;
        case FRAME_MSG_CREATE:
            OnCreate(hdr, data ? static_cast<const GmLabelCreate*>(*static_cast<void**>(data)) : nullptr);
            break;
        case FRAME_MSG_DESTROY:
            LiveRemove(hdr.frameId);
            MemFree(label);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_SIZE:
            OnSize(hdr, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_TIMER:
            if (label)
                OnTimer(hdr, *label, static_cast<const FrameTimerMsg*>(data)->timerId);
            return 0;
        case FRAME_MSG_EX:
            if (label && out)
                *static_cast<uint32_t*>(out) = label->controlWord;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

HFrame GmLabelShowWith(HFrame parent, uint32_t childCode, const GmLabelCreate& create) {
    // Must come before the creation, or the new label would be in the list and be hidden with the
    // rest.
    GmLabelHideAll();
    // FrameCreate takes the parameter as a non-const pointer, so it gets a local copy.
    GmLabelCreate copy = create;
    return FrameCreate(parent, 0, childCode, GmLabelProc, &copy, nullptr);
}

HFrame GmLabelShow(HFrame parent, uint32_t childCode, const GmLabelRequest& request) {
    // Emphasis without a subtitle to carry it falls back to the normal style.
    const bool emphasis = request.emphasis && request.subtitle && *request.subtitle;
    // The title starts without delay, and a time of 0 or less becomes 4 seconds.
    const GmLabelCreate create = {request.title,
                                  request.subtitle,
                                  emphasis ? GMLABEL_STYLE_EMPHASIS : GMLABEL_STYLE_SUBTITLE,
                                  request.color,
                                  0.0f,
                                  request.seconds > 0 ? request.seconds : 4.0f,
                                  2.0f};
    return GmLabelShowWith(parent, childCode, create);
}

void GmLabelHideAll() {
    // The list is moved out first, so a label that is created or destroyed during the loop cannot
    // change what is being walked.
    TArray<HFrame> live = std::move(s_live);
    s_live.Clear();
    for (HFrame frame : live) {
        if (!FrameIsValid(frame))
            continue;
        // A pending timer would otherwise fade a line in or restart the slower fade-out while the
        // label is being pushed out.
        FrameKillTimer(frame, GMLABEL_TIMER_TITLE);
        FrameKillTimer(frame, GMLABEL_TIMER_SUBTITLE);
        FrameKillTimer(frame, GMLABEL_TIMER_FADE_OUT);
        FrameFadeOpacity(frame, 1.0f, 0.0f, HIDE_SECONDS, 1);
    }
}

// Gives 0 when the frame does not answer.
uint32_t GmLabelGetControlWord(HFrame label) {
    uint32_t word = 0;
    FrameSendMsg(label, FRAME_MSG_EX, nullptr, &word);
    return word;
}

// Labels hidden by GmLabelHideAll no longer count, while one fading out on its own timer still
// does.
uint32_t GmLabelLiveCount() {
    return s_live.Count();
}

void GmLabelSetMapInfoProc(GmLabelMapInfoProc proc) {
    s_mapInfo = proc;
}

namespace {

// 0 means that the map kind has no subtitle.
uint32_t SubtitleTextId(uint32_t mapKind) {
    switch (mapKind) {
        case 0:
            return 819;
        case 1:
        case 12:
        case 15:
            return 23682;
        case 2:
        case 14:
            return 23681;
        case 4:
            return 510;
        case 5:
        case 6:
            return 31435;
        case 7:
            return 818;
        case 8:
            return 1213;
        case 9:
            return 820;
        case 10:
            return 32240;
        case 11:
            return 31434;
        case 13:
            return 32241;
        case 18:
            return 71287;
        case 19:
            return 77605;
        default:
            return 0;
    }
}

}  // namespace

HFrame GmLabelShowMapName(HFrame parent) {
    GmLabelMapInfo info = {};
    if (!s_mapInfo || !s_mapInfo(&info))
        return 0;
    // Kinds 2, 14 and 18 show their name anywhere; the others need the outpost flag.
    const bool kindShows = info.mapKind == 2 || info.mapKind == 14 || info.mapKind == 18;
    if ((!kindShows && !info.outpost) || info.mapId == GMLABEL_MAP_NONE)
        return 0;
    TArray<char16_t> title, subtitle;
    TextEncodeIdToBuffer(&title, info.nameTextId);
    int32_t style = GMLABEL_STYLE_SUBTITLE;
    const uint32_t subtitleId = SubtitleTextId(info.mapKind);
    // Kind 4 is composed here because its text 510 takes the guild's name and tag as parameters; a
    // plain id would leave them unfilled.
    if (info.mapKind == 4) {
        // A hall whose guild record has not arrived yet shows its name alone.
        if (info.hallGuildId) {
            TextEncodeToBuffer(&subtitle, 510, TEXT_PARAM_LITERAL1, info.guildName ? info.guildName : u"",
                               TEXT_PARAM_LITERAL2, info.guildTag ? info.guildTag : u"", 0);
            style = GMLABEL_STYLE_EMPHASIS;
        } else {
            LogMsg(LOG_PERF, "Map name label: the hall's guild is not known yet");
        }
    } else if (subtitleId) {
        TextEncodeIdToBuffer(&subtitle, subtitleId);
    }
    // Adds the holder to whatever subtitle exists: name and tag are encoded first, then nested
    // with the kind's text inside text 33061.
    if (info.holderFlag && info.holderName) {
        TArray<char16_t> holder, kind;
        TextEncodeToBuffer(&holder, 510, TEXT_PARAM_LITERAL1, info.holderName, TEXT_PARAM_LITERAL2,
                           info.holderTag ? info.holderTag : u"", 0);
        // Copied because the subtitle is both an input and the output of the encoding below.
        kind = subtitle;
        // The nested parameter needs an encoded text to point at, even when the map kind has none.
        if (!kind.Count())
            TextEncodeToBuffer(&kind, 0, 0);
        TextEncodeToBuffer(&subtitle, 33061, TEXT_PARAM_CODED1, kind.Ptr(), TEXT_PARAM_CODED2, holder.Ptr(),
                           0);
        style = GMLABEL_STYLE_EMPHASIS;
    }
    // Points into the local buffers, which outlive the call below. The title starts after 3
    // seconds, the fade-out 6 seconds later, and it ends at 11.
    const GmLabelCreate create = {
        title.Ptr(), subtitle.Count() ? subtitle.Ptr() : nullptr, style, 0, 3.0f, 6.0f, 2.0f};
    return GmLabelShowWith(parent, 0, create);
}
