/*
 * Runs two frame procedures: an entry of the hint queue and a popup that closes on a click. An
 * entry is built invisible, with a picture or skill icon and a text as children, and waits until
 * the queue activates it. Its display time may stay 0 until the text child reports its decoded
 * words, so whichever comes last, activation or decoding, starts the showing. Showing fades the
 * entry in and sets a timer; the timer starts a fade that destroys the frame, and then tells the
 * queue that the entry is done. The popup keeps no state of its own beyond its two text children.
 */
#include "Game/Ui/Game/GmHint.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- The hint entry ----

namespace {

// Showing and fading out both kill this timer first, so a repeated activation restarts the
// countdown.
constexpr uint32_t HINT_TIMER = 0;
// Kinds 6..13 stand for skill bar positions 0..7: the first kind is subtracted, so kind 9 reads
// position 3.
constexpr uint32_t HINT_KIND_SKILL_FIRST = 6;
constexpr uint32_t HINT_KIND_SKILL_LAST = 13;
constexpr uint32_t HINT_SKILL_MSG_SET = 103;

// Read when an entry is created, so a procedure registered later does not give an icon to entries
// that already exist.
FrameProc s_hintSkillIconProc;

// The state of one entry, held in its frame's parameter slot from FRAME_MSG_CREATE until
// FRAME_MSG_DESTROY frees it.
struct HintEntry {
    HFrame frame;
    // 0 means that the time is still unknown and waits for the text to decode; HintShow must not
    // run before it is set.
    float durationSeconds;
    uint32_t kind;
    // Kept from the last move, so that HintMoved can tell a change of half from a move within one
    // half.
    bool onLeftHalf;
};

HintEntry* HintOf(const FrameMsgHdr& hdr) {
    return static_cast<HintEntry*>(*hdr.param);
}

// Null and empty both count as not given, so an empty variant text does not displace the default
// one.
bool HintGiven(const char16_t* text) {
    return text && text[0];
}

// A picture that does not load leaves the hint without one.
void HintPicture(HFrame frame, uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, 16);
    if (!texture) {
        LogMsg(LOG_ERROR, "Hint: picture %u not loaded; the hint shows without it", fileId);
        return;
    }
    const uint32_t op = 7, flags = 18;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x20003E0, 0);
    // Closed before the material is checked, so that the failure path below lets go of the texture
    // too.
    GrTextureClose(texture);
    if (!material) {
        LogMsg(LOG_ERROR, "Hint: no material for picture %u; the hint shows without it", fileId);
        return;
    }
    const HFrame picture = FrameCreate(frame, 0x8000, GM_HINT_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
    CtlImgSetImage(picture, material, {GM_HINT_PICTURE_SIDE, GM_HINT_PICTURE_SIDE}, {1, 1}, {0, 0});
    // Gives up this function's own handle, once the control has been given the material.
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

// Stores the entry before any child is made, since the messages those children send back look it
// up. The children and the display time follow from the record.
void HintCreate(const FrameMsgHdr& hdr, void* data) {
    // The message data points at the create parameter, itself a pointer, hence the double step;
    // either may be null.
    const auto* notice = data ? static_cast<const CharHintNotice*>(*static_cast<void**>(data)) : nullptr;
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    auto* entry =
        new (MemAlloc(sizeof(HintEntry), 0, __FILE__, __LINE__)) HintEntry{hdr.frameId, 0, 0, false};
    *hdr.param = entry;
    // The entry may wait behind others in the queue, so it stays invisible until HintShow fades it
    // in.
    FrameSetOpacity(hdr.frameId, 0.0f);
    if (!notice) {
        LogMsg(LOG_ERROR, "Hint: an entry without its record shows nothing");
        // A nonzero time lets activation start the timer, so even an entry with nothing to show
        // ends and frees its place in the queue.
        entry->durationSeconds = 1.0f;
        return;
    }
    entry->kind = notice->a9;
    // A record with 4500 ms shows for 4.5 seconds; one with 0 ms leaves 0, which asks for the
    // text's reading time.
    entry->durationSeconds = float(notice->ms) / 1000.0f;
    FrameSetTextStyle(hdr.frameId, 7);
    const char16_t* text = notice->a2;
    uint32_t image = notice->a6;
    // Replaces picture and text independently: a variant that brings just a text keeps the picture
    // chosen so far.
    auto choose = [&](const char16_t* otherText, uint32_t otherImage) {
        if (otherImage)
            image = otherImage;
        if (HintGiven(otherText))
            text = otherText;
    };
    // When both conditions hold, the gamepad variant is applied second and wins wherever it has
    // something to offer.
    if (GcPlatformIsSteamDeck())
        choose(notice->a3, notice->a7);
    if (FrameIsGamepadMode())
        choose(notice->a4, notice->a8);
    // A skill kind ignores the record's picture, even when its slot turns out to be empty.
    if (entry->kind >= HINT_KIND_SKILL_FIRST && entry->kind <= HINT_KIND_SKILL_LAST) {
        // Skill stays 0 without a controlled agent, and then no icon is made.
        uint32_t skill = 0, copy = 0;
        if (const AgentId self = CharCliAgentGetControlled())
            CharCliSkillBarGetHotKey(self, entry->kind - HINT_KIND_SKILL_FIRST, &skill, &copy);
        if (skill && s_hintSkillIconProc) {
            const HFrame icon =
                FrameCreate(hdr.frameId, 0, GM_HINT_CHILD_SKILL, s_hintSkillIconProc, nullptr, nullptr);
            FrameSetMouseFlags(icon, 0, ~0u);
            // The skill id travels in the pointer value itself, not behind it.
            FrameSendMsg(icon, HINT_SKILL_MSG_SET, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        }
    } else if (image) {
        HintPicture(hdr.frameId, image);
    }
    if (HintGiven(text)) {
        const HFrame child =
            FrameCreate(hdr.frameId, 0x300, GM_HINT_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        // As on the icon, the mouse flags are cleared so that the child does not take the mouse
        // from the hint.
        FrameSetMouseFlags(child, 0, ~0u);
        CtlTextMlSetCodedText(child, text);
    } else if (entry->durationSeconds == 0.0f) {
        // Without a text no reading time ever arrives: the hint gets an empty text's time, so
        // that it shows, ends and lets the hints queued behind it follow.
        entry->durationSeconds = GmTextGetReadSeconds(u"");
    }
}

// Needs a known display time. It is reached from activation when the time is already set, else
// from HintTextReady.
void HintShow(HintEntry* entry) {
    FrameKillTimer(entry->frame, HINT_TIMER);
    FrameFadeOpacity(entry->frame, 0.0f, 1.0f, GM_HINT_FADE_SECONDS, 0);
    // The time counts from full opacity: a 4 second hint fires after 5, one of them spent fading
    // in.
    FrameSetTimer(entry->frame, HINT_TIMER, entry->durationSeconds + GM_HINT_FADE_SECONDS);
    FrameBroadcastMsg(UI_MSG_HINT_VALUE, reinterpret_cast<void*>(uintptr_t(entry->kind)), nullptr);
}

// Serves both the entry's own timer and a removal by the queue. The end of the fade destroys the
// frame, and that message frees the entry.
void HintFadeOut(HFrame frame) {
    FrameKillTimer(frame, HINT_TIMER);
    FrameFadeOpacity(frame, 1.0f, 0.0f, GM_HINT_FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Sets the reading time of a hint whose record gave none; a time already set is kept, so a later
// decode changes nothing.
void HintTextReady(HintEntry* entry) {
    if (entry->durationSeconds != 0.0f)
        return;
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(FrameGetChild(entry->frame, GM_HINT_CHILD_TEXT), &decoded);
    entry->durationSeconds = GmTextGetReadSeconds(decoded.Count() ? decoded.Ptr() : u"");
    // Starts at 0 so that an unanswered question counts as not current. If the queue did activate
    // the entry earlier, that activation was passed over for want of a time, and the showing
    // starts here.
    uint32_t current = 0;
    FrameNotify(entry->frame, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &current);
    if (current)
        HintShow(entry);
}

// Finds the picture or else the skill icon. Without either, *side is left as it was, so callers
// set it to 0 first.
HFrame HintPictureChild(HFrame frame, float* side) {
    if (const HFrame picture = FrameGetChild(frame, GM_HINT_CHILD_PICTURE)) {
        *side = GM_HINT_PICTURE_SIDE;
        return picture;
    }
    if (const HFrame skill = FrameGetChild(frame, GM_HINT_CHILD_SKILL)) {
        *side = GM_HINT_SKILL_SIDE;
        return skill;
    }
    return 0;
}

// Puts the picture on one side, chosen by the half of the screen the hint is on, and gives the
// text what remains.
void HintLayout(const HintEntry& entry, float w, float h) {
    Rect margins = {0, 0, w, h};
    float side = 0;
    if (const HFrame picture = HintPictureChild(entry.frame, &side)) {
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
        p.width = p.height = side;
        FramePlaceInMargins(picture, entry.onLeftHalf ? 0x94 : 0x98, &margins, &p);
        // This gap of 4 is the one HintMeasure adds to the picture's side; change both together,
        // or the text is measured for a width it does not get.
        FrameMarginsInset(4, entry.onLeftHalf ? 0x84 : 0x88, &margins);
    }
    if (const HFrame text = FrameGetChild(entry.frame, GM_HINT_CHILD_TEXT)) {
        FrameMarginsParams p = {};
        FramePlaceInMargins(text, 0x30, &margins, &p);
    }
}

// With a 96 picture and a width of 300 the text is measured at 200; if it needs 180 by 40, the
// entry asks for 280 by 96.
Vec2 HintMeasure(const HintEntry& entry, float width) {
    float side = 0;
    const bool picture = HintPictureChild(entry.frame, &side) != 0;
    const float pictureWidth = picture ? side + 4 : 0;
    Vec2 text = {0, 0};
    if (const HFrame child = FrameGetChild(entry.frame, GM_HINT_CHILD_TEXT))
        text = FrameMeasure(child, {std::max(0.0f, width - pictureWidth), 0});
    return {pictureWidth + text.x, std::max(picture ? side : 0.0f, text.y)};
}

// Compares the entry's centre with the middle of the screen: on a 1920 wide screen a centre at 700
// is left, one at exactly 960 is right. The layout is redone just when the half changes.
void HintMoved(HintEntry* entry, const FrameMoveMsg& move) {
    const Vec2 centre = FrameMapPoint(entry->frame, {move.width / 2, move.height / 2}, 0);
    const bool left = centre.x < FrameGetScreenRect().x / 2;
    if (left != entry->onLeftHalf) {
        entry->onLeftHalf = left;
        FrameRelayout(entry->frame);
    }
}

}  // namespace

void GmHintSetSkillIconProc(FrameProc proc) {
    s_hintSkillIconProc = proc;
}

// Messages that break out of the switch still reach FrameDefProc; those that return 0 end here.
uint32_t GmHintBuilder(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            *create->styles |= 0x20;
            create->baseProc = UiCtlHintProc;
            return 0;
        }
        case FRAME_MSG_CREATE:
            HintCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            if (HintEntry* entry = HintOf(hdr)) {
                // The entry was built by placement new in MemAlloc memory, so it is destructed and
                // freed in two steps.
                entry->~HintEntry();
                MemFree(entry);
                *hdr.param = nullptr;
            }
            break;
        case UI_FRAME_QUEUE_CHILD_ACTIVATED:
            // With the time still 0 nothing starts here; HintTextReady asks the queue again once
            // the text is decoded.
            if (HintEntry* entry = HintOf(hdr); entry->durationSeconds != 0.0f)
                HintShow(entry);
            return 0;
        case UI_FRAME_QUEUE_CHILD_REMOVING:
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            // The frame is still needed for its fade, whose end destroys it.
            HintFadeOut(hdr.frameId);
            return 0;
        case GM_HINT_MSG_SECONDS:
            *static_cast<float*>(out) = HintOf(hdr)->durationSeconds;
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The other children may send notices as well, so both the child and the notice are
            // checked.
            if (notify && notify->childCode == GM_HINT_CHILD_TEXT &&
                notify->notifyId == CTL_TEXTML_NOTIFY_DECODED) {
                HintTextReady(HintOf(hdr));
                return 0;
            }
            break;
        }
        case FRAME_MSG_TIMER:
            if (data && static_cast<const FrameTimerMsg*>(data)->timerId == HINT_TIMER) {
                // The fade-out begins before the queue is told, so the entry's timer is already
                // dead when the queue reacts.
                HintFadeOut(hdr.frameId);
                FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, nullptr);
                return 0;
            }
            break;
        case FRAME_MSG_MOVE:
            HintMoved(HintOf(hdr), *static_cast<const FrameMoveMsg*>(data));
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            HintLayout(*HintOf(hdr), size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = HintMeasure(*HintOf(hdr), m->width);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The account hint popup ----

namespace {

enum : TextId {
    TEXT_HINT_POPUP_TITLE_FIRST = 60002,  // one title a kind: 60002..60004
    TEXT_HINT_POPUP_BODY = 60005,
};
// Tied to the run of title ids: kind 3 would give 60005, which is the body's text.
constexpr uint32_t HINT_POPUP_KINDS = 3;
constexpr uint32_t HINT_POPUP_RECORD_WORDS = 3;
constexpr float HINT_POPUP_LINE_GAP = 4.0f;
constexpr int32_t HINT_POPUP_TITLE_STYLE = 8;  // the interface's heading text

HFrame HintPopupLine(HFrame popup, uint32_t code, const char16_t* coded, int32_t style) {
    const HFrame line = FrameCreate(popup, 0, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(line, style);
    // The popup takes the clicks on its words.
    FrameSetMouseFlags(line, 0, ~0u);
    CtlTextSetCodedText(line, coded);
    return line;
}

// Turns the create parameter into two lines of text at once and keeps no pointer to it or its
// record.
void HintPopupCreate(const FrameMsgHdr& hdr, const void* data) {
    const auto* create =
        data ? static_cast<const GmHintPopupCreate*>(*static_cast<void* const*>(data)) : nullptr;
    uint32_t kind = 0;
    // Without a record the body shows three zeros.
    uint32_t words[HINT_POPUP_RECORD_WORDS] = {};
    if (create) {
        kind = create->kind;
        if (create->record)
            std::memcpy(words, create->record, sizeof(words));
    }
    if (kind >= HINT_POPUP_KINDS) {
        LogMsg(LOG_ERROR, "Hint popup: kind %u is none of the %u; it shows as kind 0", kind,
               HINT_POPUP_KINDS);
        kind = 0;
    }
    HintPopupLine(hdr.frameId, GM_HINT_POPUP_CHILD_TITLE, TextEncodeId(TEXT_HINT_POPUP_TITLE_FIRST + kind),
                  HINT_POPUP_TITLE_STYLE);
    HintPopupLine(hdr.frameId, GM_HINT_POPUP_CHILD_BODY,
                  TextEncode(TEXT_HINT_POPUP_BODY, TEXT_PARAM_NUM1, words[0], TEXT_PARAM_NUM2, words[1],
                             TEXT_PARAM_NUM3, words[2], TEXT_PARAM_END),
                  FRAME_TEXT_STYLE_DEFAULT);
}

// The title across the top, the words below it.
void HintPopupLayout(HFrame popup, float w, float h) {
    // Y grows upwards, so the title hangs from h. At a height of 128 with a 20 high title, the
    // title covers 108..128 and the body 0..104.
    float top = h;
    if (const HFrame title = FrameGetChild(popup, GM_HINT_POPUP_CHILD_TITLE)) {
        const float height = std::min(h, FrameMeasure(title, {w, 0}).y);
        top -= height;
        FrameSetRect(title, {0, top}, {w, height});
        top -= HINT_POPUP_LINE_GAP;
    }
    // A title that takes the full height leaves top at -4, which is raised to an empty body.
    if (const HFrame body = FrameGetChild(popup, GM_HINT_POPUP_CHILD_BODY))
        FrameSetRect(body, {0, 0}, {w, std::max(0.0f, top)});
}

}  // namespace

uint32_t GmHintPopupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            HintPopupCreate(hdr, data);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            HintPopupLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // The left button (0) let go over the popup.
            if (mouse && mouse->button == 0 && mouse->primary) {
                // Returns at once, without handing the click on to FrameDefProc for a frame that
                // is closing.
                FrameClose(hdr.frameId);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
