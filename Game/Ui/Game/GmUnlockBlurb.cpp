// The unlock blurb.
#include "Game/Ui/Game/GmUnlockBlurb.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmSkHelpers.h"

#include <algorithm>
#include <new>

namespace {

// Announces one unlocked hero, item, map or skill with a title, name, description and picture, as
// an entry in a frame queue. Creation builds the children invisibly; the reading time is usually
// known only once the description has been decoded. The blurb appears when that time is known and
// the queue has made it active, whichever comes last, and it then also writes a chat line. A timer
// starts the fade out, which ends by destroying the frame. UnlockBlurb carries the type and the
// display time between these steps, with 0 seconds meaning that the time is still unknown.
constexpr uint32_t UNLOCK_BLURB_TIMER = 0;
constexpr float UNLOCK_BLURB_FADE_SECONDS = 1.0f;
// Indexed by unlock type, as are the chat lines below and the child table in UnlockBlurbPicture. A
// new type needs an entry in all three, because missing array entries silently become 0.
constexpr uint32_t UNLOCK_BLURB_TITLES[GM_UNLOCK_TYPES] = {55785, 1154, 1155, 1156};
constexpr uint32_t UNLOCK_BLURB_CHAT_LINES[GM_UNLOCK_TYPES] = {55786, 1157, 1158, 1159};
constexpr uint32_t UNLOCK_BLURB_NAME_COLOUR = 0xFFFFEAB8;

void UnlockBlurbChatToClient(uint32_t channel, const char16_t* coded) {
    CommCliAddMessage(channel, coded);
}
// Never null: GmUnlockBlurbSetChatHook puts the default back when given null, so UnlockBlurbShow
// calls it unchecked.
void (*s_unlockBlurbChat)(uint32_t, const char16_t*) = UnlockBlurbChatToClient;
// Null means that hero blurbs use GmDollProc.
FrameProc s_unlockBlurbDollProc;

struct UnlockBlurb {
    HFrame frame;
    // GM_UNLOCK_TYPES marks a blurb without a usable record; it has no picture and is reported
    // done as soon as it is activated.
    uint32_t type;
    // Time at full opacity, without the fades. It is 0 until UnlockBlurbReady works it out, unless
    // creation has already set it.
    float displaySeconds;
};

// Valid from the create message until the destroy message, which clears the slot.
UnlockBlurb* UnlockBlurbOf(const FrameMsgHdr& hdr) {
    return static_cast<UnlockBlurb*>(*hdr.param);
}

void* UnlockBlurbValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

HFrame UnlockBlurbText(HFrame frame, uint32_t code, uint32_t style, int32_t textStyle) {
    const HFrame text = FrameCreate(frame, style, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(text, textStyle);
    FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

void UnlockBlurbSetCoded(HFrame frame, uint32_t code, const char16_t* coded) {
    CtlTextMlSetCodedText(FrameGetChild(frame, code), coded);
}

void UnlockBlurbSetId(HFrame frame, uint32_t code, TextId id) {
    TArray<char16_t> coded;
    UnlockBlurbSetCoded(frame, code, TextEncodeIdToBuffer(&coded, id));
}

// Missing hero data costs only the texts and is logged; the doll is still built, because its model
// files come from the record itself.
void UnlockBlurbBuildHero(UnlockBlurb* b, const uint32_t* words) {
    if (const ConstHero* hero = ConstHeroGetClientData(words[0])) {
        UnlockBlurbSetId(b->frame, GM_UNLOCK_CHILD_NAME, hero->text[0]);
        UnlockBlurbSetId(b->frame, GM_UNLOCK_CHILD_DESCRIPTION, hero->text[1]);
    } else {
        LogMsg(LOG_ERROR, "Unlock blurb: hero %u has no data", words[0]);
    }
    const HFrame doll =
        FrameCreate(b->frame, 0xD000, GM_UNLOCK_CHILD_HERO,
                    s_unlockBlurbDollProc ? s_unlockBlurbDollProc : GmDollProc, nullptr, nullptr);
    // The framed border lies over the doll's picture.
    FrameSubclass(doll, UiCtlFrameProc, UI_CTL_FRAME_STYLE_OVERLAY);
    // The hero's model files are the record's third and fourth words; a record without a model
    // file leaves the doll empty.
    if (words[2]) {
        HComposite composite =
            CompositeCreateMonsterFromFiles(words[2], words[3], Vec3{0, 0, 0}, nullptr, nullptr);
        FrameSendMsg(doll, DOLL_MSG_SHOW_COMPOSITE, &composite, nullptr);
        // The local handle is closed as soon as the message returns, so the doll has to take what
        // it needs while handling it.
        if (composite)
            CompositeClose(composite);
    }
    // Matches the frame, which also starts invisible. The doll has an opacity of its own, so the
    // update message registered below is used to copy the frame's fading opacity to it; the other
    // types have no doll and do not register.
    const float opacity = 0;
    FrameSendMsg(doll, DOLL_MSG_OPACITY, const_cast<float*>(&opacity), nullptr);
    GmDollBackground background = {0xFFFFFFFF, 1};
    FrameSendMsg(doll, DOLL_MSG_BACKGROUND, &background, nullptr);
    GmDollView view = {0, 0, 14};
    FrameSendMsg(doll, DOLL_MSG_VIEW, &view, nullptr);
    GmDollPreset preset = {3, 1};
    FrameSendMsg(doll, DOLL_MSG_PRESET, &preset, nullptr);
    FrameRegisterMsg(b->frame, FRAME_MSG_UPDATE);
}

void UnlockBlurbBuildItem(UnlockBlurb* b, const AccountPvpUnlockNotice& item) {
    if (item.name)
        UnlockBlurbSetCoded(b->frame, GM_UNLOCK_CHILD_NAME, item.name);
    if (item.description && item.description[0])
        UnlockBlurbSetCoded(b->frame, GM_UNLOCK_CHILD_DESCRIPTION, item.description);
    else
        b->displaySeconds = GM_UNLOCK_MIN_SECONDS;
    const HFrame picture = FrameCreate(b->frame, 0x2000, GM_UNLOCK_CHILD_ITEM, CtlImgProc, nullptr, nullptr);
    const HGrTexture texture = item.value ? CompositeLoadUiTexture(item.value) : nullptr;
    // Without a texture the picture frame stays empty but still exists, so the layout keeps its
    // room.
    if (!texture)
        return;
    const uint32_t op = 7, flags = 0x12;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x20003E0, 0);
    // Closed before the material is checked, so the texture handle is released whether or not the
    // material could be made.
    GrTextureClose(texture);
    if (!material)
        return;
    // The same 52 by 64 that UnlockBlurbPicture reports for items; change both together.
    CtlImgSetImage(picture, material, {52, 64}, {1, 1}, {0, 0});
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

void UnlockBlurbBuildMap(UnlockBlurb* b, uint32_t mapId) {
    if (const ConstMission* row = ConstMissionGetClientData(mapId)) {
        UnlockBlurbSetId(b->frame, GM_UNLOCK_CHILD_NAME, row->name);
        UnlockBlurbSetId(b->frame, GM_UNLOCK_CHILD_DESCRIPTION, row->description);
    }
    FrameCreate(b->frame, 0x2000, GM_UNLOCK_CHILD_MAP, UiMapThumbProc, UnlockBlurbValue(mapId), nullptr);
}

void UnlockBlurbBuildSkill(UnlockBlurb* b, uint32_t skillId) {
    if (const ConstSkill* skill = ConstSkillGet(skillId)) {
        UnlockBlurbSetId(b->frame, GM_UNLOCK_CHILD_NAME, skill->name);
        // The returned string lives in the text module's scratch buffers, so it is handed on at
        // once, after the name has been encoded.
        if (const CodedString description = GmSkGetDescriptionRange(skillId))
            UnlockBlurbSetCoded(b->frame, GM_UNLOCK_CHILD_DESCRIPTION, description);
    }
    const HFrame icon = FrameCreate(b->frame, 0, GM_UNLOCK_CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
    FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_SET_SKILL, UnlockBlurbValue(skillId), nullptr);
}

void UnlockBlurbCreate(const FrameMsgHdr& hdr, void* data) {
    // A filled slot would mean a second create message, and its earlier record would be lost.
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    const auto* create = data ? static_cast<const GmUnlockBlurbCreate*>(*static_cast<void**>(data)) : nullptr;
    // Placed in MemAlloc memory, so the destroy handler returns it with MemFree. The struct holds
    // only plain values and needs no destructor call. Without a creation record the type starts as
    // GM_UNLOCK_TYPES.
    auto* b = new (MemAlloc(sizeof(UnlockBlurb), 0, __FILE__, __LINE__))
        UnlockBlurb{hdr.frameId, create ? create->type : GM_UNLOCK_TYPES, 0};
    *hdr.param = b;
    const HFrame frame = hdr.frameId;
    // The three text children are made before the record is checked, because measuring and layout
    // ask for them even in a blurb that shows nothing.
    UnlockBlurbText(frame, GM_UNLOCK_CHILD_TITLE, 0x80300, 9);
    const HFrame name = UnlockBlurbText(frame, GM_UNLOCK_CHILD_NAME, 0x80300, 8);
    FrameSendMsg(name, 94, UnlockBlurbValue(UNLOCK_BLURB_NAME_COLOUR), nullptr);
    UnlockBlurbText(frame, GM_UNLOCK_CHILD_DESCRIPTION, 0x300, 0);
    // Stays invisible while it waits in the queue; UnlockBlurbShow fades it in.
    FrameSetOpacity(frame, 0.0f);
    // What the clients hand over comes from the server: a record that names nothing shows nothing
    // and ends at once, so that the blurbs behind it follow.
    if (!create || !create->data || create->type >= GM_UNLOCK_TYPES) {
        LogMsg(LOG_ERROR, "Unlock blurb: an unlock without its record is not shown");
        b->type = GM_UNLOCK_TYPES;
        b->displaySeconds = 0;
        return;
    }
    // UnlockBlurbShow reads the type back from the name frame to choose the chat line.
    FrameSetUserData(name, create->type);
    UnlockBlurbSetId(frame, GM_UNLOCK_CHILD_TITLE, UNLOCK_BLURB_TITLES[create->type]);
    // Hero, map and skill records are read as plain words that begin with the id; the item record
    // is a struct and is cast separately.
    const auto* words = static_cast<const uint32_t*>(create->data);
    switch (create->type) {
        case GM_UNLOCK_HERO:
            UnlockBlurbBuildHero(b, words);
            break;
        case GM_UNLOCK_ITEM:
            UnlockBlurbBuildItem(b, *static_cast<const AccountPvpUnlockNotice*>(create->data));
            break;
        case GM_UNLOCK_MAP:
            UnlockBlurbBuildMap(b, words[0]);
            break;
        // Only the skill type is left here, since types out of range returned above.
        default:
            UnlockBlurbBuildSkill(b, words[0]);
            break;
    }
}

// Starts the visible phase. The fade in counts towards the timer, so with 5 display seconds the
// timer fires after 6: one second of fading in and five at full opacity.
void UnlockBlurbShow(UnlockBlurb* b) {
    FrameKillTimer(b->frame, UNLOCK_BLURB_TIMER);
    FrameFadeOpacity(b->frame, 0.0f, 1.0f, UNLOCK_BLURB_FADE_SECONDS, 0);
    FrameSetTimer(b->frame, UNLOCK_BLURB_TIMER, b->displaySeconds + UNLOCK_BLURB_FADE_SECONDS);
    const HFrame name = FrameGetChild(b->frame, GM_UNLOCK_CHILD_NAME);
    const uint32_t type = FrameGetUserData(name);
    if (type >= GM_UNLOCK_TYPES)
        return;
    TArray<char16_t> coded, line;
    // The name is taken back in coded form and embedded in the chat line as a parameter, so the
    // line names just what the blurb shows.
    CtlTextMlGetCodedText(name, &coded);
    TextEncodeToBuffer(&line, UNLOCK_BLURB_CHAT_LINES[type], TEXT_PARAM_CODED1,
                       coded.Count() ? coded.Ptr() : u"", TEXT_PARAM_END);
    s_unlockBlurbChat(GM_UNLOCK_CHAT_CHANNEL, line.Ptr());
}

// Stops the display timer first, so that a removal asked for by the queue is not followed by a
// second fade when the timer would have run out. The frame destroys itself at the end of the fade.
void UnlockBlurbFadeOut(HFrame frame) {
    FrameKillTimer(frame, UNLOCK_BLURB_TIMER);
    FrameFadeOpacity(frame, 1.0f, 0.0f, UNLOCK_BLURB_FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Runs when the description has been decoded. A time that is already set is kept, so a later
// decode neither changes it nor shows the blurb again.
void UnlockBlurbReady(UnlockBlurb* b) {
    if (b->displaySeconds != 0.0f)
        return;
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(FrameGetChild(b->frame, GM_UNLOCK_CHILD_DESCRIPTION), &decoded);
    // Short texts are held for the minimum time; longer ones get their estimated reading time.
    b->displaySeconds =
        std::max(GmTextGetReadSeconds(decoded.Count() ? decoded.Ptr() : u""), GM_UNLOCK_MIN_SECONDS);
    // The queue answers through this variable. It starts at 0, so an unanswered question counts as
    // not active, and the blurb then waits for the activation message.
    uint32_t current = 0;
    FrameNotify(b->frame, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &current);
    if (current)
        UnlockBlurbShow(b);
}

// Finds the picture child and the room it takes. The size is written even when the type has no
// picture, so UnlockBlurbMeasure reserves 64 by 64 then too.
HFrame UnlockBlurbPicture(const UnlockBlurb& b, Vec2* size) {
    static const uint32_t CHILD_BY_TYPE[GM_UNLOCK_TYPES] = {GM_UNLOCK_CHILD_HERO, GM_UNLOCK_CHILD_ITEM,
                                                            GM_UNLOCK_CHILD_MAP, GM_UNLOCK_CHILD_SKILL};
    *size = b.type == GM_UNLOCK_ITEM ? Vec2{52, 64} : Vec2{64, 64};
    return b.type < GM_UNLOCK_TYPES ? FrameGetChild(b.frame, CHILD_BY_TYPE[b.type]) : 0;
}

// Places the children one after another in a shared margins rectangle, so the order of the calls
// is the layout: picture, gap of 8, title, name, one line of the frame's font, and the description
// in what remains.
void UnlockBlurbLayout(const UnlockBlurb& b, float w, float h) {
    Rect margins = {0, 0, w, h};
    Vec2 size{};
    if (const HFrame picture = UnlockBlurbPicture(b, &size)) {
        // The exact flags keep the picture at its own size instead of the size of the margins.
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
        p.width = size.x;
        p.height = size.y;
        FramePlaceInMargins(picture, 0x94, &margins, &p);
    }
    FrameMarginsInset(8, FRAME_MARGIN_LEFT, &margins);
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(b.frame, GM_UNLOCK_CHILD_TITLE), 0x130, &margins, &p);
    FrameMarginsInset(2, FRAME_MARGIN_TOP, &margins);
    p = {};
    FramePlaceInMargins(FrameGetChild(b.frame, GM_UNLOCK_CHILD_NAME), 0x130, &margins, &p);
    // UnlockBlurbMeasure adds the same font height, so a change to this gap has to be made there
    // as well.
    FrameMarginsInset(FrameGetFontHeight(b.frame), FRAME_MARGIN_TOP, &margins);
    p = {};
    FramePlaceInMargins(FrameGetChild(b.frame, GM_UNLOCK_CHILD_DESCRIPTION), 0x60, &margins, &p);
}

// The description wraps at 200 units unless the title or the name is wider.
Vec2 UnlockBlurbMeasure(const UnlockBlurb& b, float width) {
    // Suppose the title is 120 wide and the name 150: the description wraps at 200. If it then
    // measures 190, the text width is 190, and with a 64 wide picture and the gap of 8 the blurb
    // is 262 wide. Heights of 20 and 18 plus 4, a font height of 12 and a description of 30 give
    // 84, which is more than the picture's 64.
    const Vec2 title = FrameMeasure(FrameGetChild(b.frame, GM_UNLOCK_CHILD_TITLE), {width, 0});
    const Vec2 name = FrameMeasure(FrameGetChild(b.frame, GM_UNLOCK_CHILD_NAME), {width, 0});
    float w = std::max(title.x, name.x);
    float h = title.y + name.y + 4;
    const Vec2 description = FrameMeasure(FrameGetChild(b.frame, GM_UNLOCK_CHILD_DESCRIPTION),
                                          {std::max(w, GM_UNLOCK_WRAP_WIDTH), 0});
    w = std::max(w, description.x);
    h += FrameGetFontHeight(b.frame) + description.y;
    Vec2 picture{};
    UnlockBlurbPicture(b, &picture);
    return {w + picture.x + 8, std::max(h, picture.y)};
}

}  // namespace

void GmUnlockBlurbSetChatHook(void (*add)(uint32_t channel, const char16_t* codedText)) {
    s_unlockBlurbChat = add ? add : UnlockBlurbChatToClient;
}

// Takes effect for hero blurbs created afterwards; null brings back GmDollProc.
void GmUnlockBlurbSetDollProc(FrameProc proc) {
    s_unlockBlurbDollProc = proc;
}

uint32_t GmUnlockBlurbProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            *create->styles |= 0x20;
            // Builds the class on the tip control, in addition to the style bit set above.
            create->baseProc = UiCtlTipProc;
            return 0;
        }
        case FRAME_MSG_CREATE:
            UnlockBlurbCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            if (UnlockBlurb* b = UnlockBlurbOf(hdr)) {
                MemFree(b);
                *hdr.param = nullptr;
            }
            return 0;
        case UI_FRAME_QUEUE_CHILD_ACTIVATED:
            // An activated blurb without a record reports itself done at once, which lets the
            // queue move on. One whose time is still unknown does nothing here; UnlockBlurbReady
            // shows it later, after asking the queue whether it is active.
            if (UnlockBlurb* b = UnlockBlurbOf(hdr); b->type >= GM_UNLOCK_TYPES)
                FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE, nullptr, nullptr);
            else if (b->displaySeconds != 0.0f)
                UnlockBlurbShow(b);
            return 0;
        case UI_FRAME_QUEUE_CHILD_REMOVING:
            // The caller may pass no place for the answer. The fade started below takes care of
            // destroying the frame.
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            UnlockBlurbFadeOut(hdr.frameId);
            return 0;
        // Gives 0 as long as the description has not been decoded.
        case GM_UNLOCK_MSG_SECONDS:
            *static_cast<float*>(out) = UnlockBlurbOf(hdr)->displaySeconds;
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Only the decoding of the description sets the time; notices from the title and the
            // name go on to FrameDefProc.
            if (notify && notify->childCode == GM_UNLOCK_CHILD_DESCRIPTION &&
                notify->notifyId == CTL_TEXTML_NOTIFY_DECODED) {
                UnlockBlurbReady(UnlockBlurbOf(hdr));
                return 0;
            }
            break;
        }
        case FRAME_MSG_TIMER:
            if (data && static_cast<const FrameTimerMsg*>(data)->timerId == UNLOCK_BLURB_TIMER) {
                UnlockBlurbFadeOut(hdr.frameId);
                // Sent right after the fade out has begun, so the queue hears of it while the
                // blurb is still on screen for about a second.
                FrameNotify(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, nullptr);
                return 0;
            }
            break;
        case FRAME_MSG_UPDATE:
            // Only hero blurbs have this child. The opacity is copied on every update, so the doll
            // follows both fades.
            if (const HFrame doll = FrameGetChild(hdr.frameId, GM_UNLOCK_CHILD_HERO)) {
                // The doll takes its opacity by pointer, as every doll message's value.
                float opacity = FrameGetOpacity(hdr.frameId);
                FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
            }
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // A press of button 0 with flag bit 1 set removes the blurb at once, without the fade
            // out. The return value 1 differs from the 0 of the other handled messages.
            if (mouse && mouse->button == 0 && (mouse->flags & 1)) {
                FrameDestroy(hdr.frameId);
                return 1;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            UnlockBlurbLayout(*UnlockBlurbOf(hdr), size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = UnlockBlurbMeasure(*UnlockBlurbOf(hdr), m->width);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
