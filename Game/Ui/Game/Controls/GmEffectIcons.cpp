// The effect monitor's icons: skill effects with their countdown, maintained effects, and the
// mission, agent counter and morale icons with their tips; the arrival animation they share.
#include "Game/Ui/Game/Controls/GmEffect.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmEffectFloater.h"
#include "Game/Ui/Game/Controls/GmEffectInt.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <bit>

namespace {

// Preference flag that hides every effect tooltip.
constexpr uint32_t EFFECT_PREF_NO_TIPS = 51;
// Opacity the countdown blink drops to, and the one the image keeps after the countdown has run
// out.
constexpr float EFFECT_DIM = 0.25f;
constexpr uint32_t EFFECT_SKILL_CALL_ACTION = 2854;
constexpr uint32_t EFFECT_MISSION_ART = 293028;
constexpr uint32_t EFFECT_COUNTER_ART = 193167;
// Loaded into the morale list in this order: StatusIconUpdate asks for image 0 when morale is
// above 100 and for image 1 when it is below.
constexpr uint32_t EFFECT_MORALE_ART[2] = {32745, 32746};
constexpr TextId EFFECT_TEXT_NUMBER = 4;
constexpr TextId EFFECT_TEXT_LITERAL = 8;
// On a map with this flag the remaining count is looked at before the completion state, both for
// the icon and for its tip.
constexpr uint32_t EFFECT_MISSION_MAP_FLAG_COUNTED = 0x10000000;

// The three lists are shared by the icons of their kind. They are made and closed in
// StatusIconProc's class messages and can be null, so users test them first.
HFrameImageList s_effectMissionList;
HFrameImageList s_effectCounterList;
HFrameImageList s_effectMoraleList;
bool s_effectMissionKindLogged;

// ---- Shared: direction, tips, the arrival animation ----

constexpr FloaterKey EFFECT_ANIM_OPACITY[] = {{0, 0, 0}, {0.2f, 3, 1.0f}};
// The key times add up to 0, 0.2 and 0.5 s: the picture shoots from a quarter of its size to four
// times its size by 0.2 s, then settles to normal size by 0.5 s. This is the longest track, so it
// sets the length of the animation.
constexpr FloaterKey EFFECT_ANIM_SCALE[] = {{0, 0, 0.25f}, {0.2f, 3, 4.0f}, {0.3f, 2, 1.0f}};
// Same timing as the normal track, but large icons peak at 1.6 times their size instead of 4.
constexpr FloaterKey EFFECT_ANIM_SCALE_LARGE[] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.3f, 2, 1.0f}};
// A single key has no segment to run through, so the centre stays at the middle of the icon for
// the whole animation.
constexpr FloaterPointKey EFFECT_ANIM_PIVOT[] = {{0, 0, 0.5f, 0.5f}};

// The tip builders ask this on each call, so they can be run again after a preference change to
// set or clear the tooltip.
bool EffectTipsHidden() {
    return PrefGetFlag(EFFECT_PREF_NO_TIPS);
}

// The first word of the preference notice is the flag's number. Null data counts as some other
// flag, so no tip is rebuilt.
bool EffectIsTipPref(const void* data) {
    const auto* words = static_cast<const uint32_t*>(data);
    return words && words[0] == EFFECT_PREF_NO_TIPS;
}

void EffectSetDirection(HFrame icon, uint32_t flags) {
    uint32_t placement = 0, anchor = 0;
    GmEffectTipPlacement(flags, &placement, &anchor);
    FrameSetTooltipPlacement(icon, placement, anchor, {0, 0});
}

// The animation shows the picture at {index} of the list; it hides the image child meanwhile.
struct EffectAnim {
    HFrame icon;
    uint32_t imageCode;
    // Child code the floater is created under. EffectAnimStart also looks it up to find a
    // leftover, and EffectAnimEnded matches it against the notice.
    uint32_t animCode;
    // Set as the last step of a successful start and cleared by the end notice. It blocks a second
    // start and makes a stray end notice harmless.
    bool running;
};

// Creates the floater over the icon's image. Each early return comes before the image is hidden
// and before running is set, so a missing list or picture leaves the icon visible and free to try
// again.
void EffectAnimStart(EffectAnim* anim, HFrameImageList list, uint32_t index) {
    if (anim->running)
        return;
    // A finished animation waiting for its removal makes room for the new one.
    if (const HFrame old = FrameGetChild(anim->icon, anim->animCode))
        FrameDestroy(old);
    if (!list)
        return;
    Vec2 dims = {0, 0}, pos = {0, 0};
    // Fills dims and pos with the picture's place in the list's texture and hands out a material
    // reference, which this function closes further down.
    const HGrMaterial material = FrameImageListGetImage(list, index, &dims, &pos);
    if (!material)
        return;
    const bool large = FrameTestStyles(anim->icon, GM_EFFECT_ICON_STYLE_LARGE);
    // The texture rectangle is corner plus size: pos (0.25, 0) with dims (0.25, 0.5) gives 0.25,
    // 0, 0.5, 0.5. The counts 2, 1 and 3 must match the lengths of the key arrays, and both scale
    // arrays need the same length because they share one count.
    const EffectFloaterCreate create = {material,
                                        {pos.x, pos.y, pos.x + dims.x, pos.y + dims.y},
                                        1,
                                        1,
                                        EFFECT_ANIM_OPACITY,
                                        2,
                                        EFFECT_ANIM_PIVOT,
                                        1,
                                        large ? EFFECT_ANIM_SCALE_LARGE : EFFECT_ANIM_SCALE,
                                        3};
    // The style contains GM_EFFECT_FLOATER_STYLE_FRACTIONS (0x1000), so the base size of 1 by 1
    // means the icon's full size and the pivot (0.5, 0.5) its centre. Without that bit the same
    // numbers would not scale with the icon.
    const HFrame child = FrameCreate(anim->icon, 0x1080, anim->animCode, GmEffectFloaterProc,
                                     const_cast<EffectFloaterCreate*>(&create), nullptr);
    // Closed only after creation, because the create record refers to the material.
    HandleClose(reinterpret_cast<HandleRec*>(material));
    FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    FrameSetSiblingLayer(child, 1);
    if (const HFrame image = FrameGetChild(anim->icon, anim->imageCode))
        FrameShow(image, false);
    anim->running = true;
}

// True when the notification was the animation's end.
bool EffectAnimEnded(EffectAnim* anim, const FrameNotifyData& notify) {
    // All three must hold: the notice comes from the animation child, it is the end notice, and an
    // animation is under way. Other notices from children pass through here too and must change
    // nothing.
    if (notify.childCode != anim->animCode || notify.notifyId != GM_EFFECT_FLOATER_NOTIFY_ENDED ||
        !anim->running)
        return false;
    anim->running = false;
    if (const HFrame image = FrameGetChild(anim->icon, anim->imageCode))
        FrameShow(image, true);
    // Hidden at once and queued rather than destroyed, because this runs while the floater's own
    // notice is being handled. Until the queue is served the child can still be found under
    // animCode, which is the leftover EffectAnimStart destroys.
    FrameShow(notify.childId, false);
    FrameDeleteQueued(notify.childId);
    return true;
}

// Accepts button 0 only, and null data is no click. The click handlers rely on this test having
// run, since they read the message without checking it.
bool EffectIsClick(const void* data) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(data);
    return mouse && mouse->button == 0;
}

// Bit 0 of the mouse message's flags. The data must not be null; callers get here only after
// EffectIsClick.
bool EffectModifier(const void* data) {
    return static_cast<const FrameMouseMsg*>(data)->flags & 1;
}

// Reads the key through the agent status source, so effect icons and agent status agree on when
// the call key is down.
bool EffectCallKey() {
    return GmAgentStatusGetSource().callKeyDown();
}

void EffectNotify(HFrame icon, uint32_t id) {
    FrameNotify(icon, id, nullptr, nullptr);
}

// The create data points at a slot whose pointer value is itself the agent id, not an address to
// follow. Null data gives 0, which StatusIconCreate asserts against.
AgentId EffectCreateAgent(void* data) {
    return AgentId(uintptr_t(data ? *static_cast<void**>(data) : nullptr));
}

// ---- Skill effect icon ----

struct EffectEntry {
    uint32_t buffId;
    AgentId caster;
    // The buff's value as received; SkillIconShownLevel turns it into the number for the tip.
    uint32_t level;
};

// One icon stands for one skill on one agent and may gather several buffs of that skill. They
// share a single countdown, and the parent is asked to remove the icon only when the last of them
// is gone.
struct GmEffectSkillIcon {
    HFrame frame;
    // SkillIconAdd inserts by ascending level. The last entry supplies the shown level and is the
    // first one a click tries.
    TArray<EffectEntry> entries;
    AgentId agentId;
    uint32_t skillId;
    uint32_t shownLevel;
    // Longest countdown started on this icon so far, in seconds; it is the full length of the bar
    // and does not shrink.
    float total;
    // Seconds since the countdown was last started. The time left is end minus elapsed.
    float elapsed;
    float end;
    // The elapsed value after which the next blink toggle is due.
    float blinkAt;
    float opacity;
    // True exactly while the frame is registered for FRAME_MSG_UPDATE, so registering and
    // unregistering stay paired.
    bool timing;
    EffectAnim anim;
    // The icon's own one-picture list, made at the first animation and closed when the frame is
    // destroyed.
    HFrameImageList picture;
    uint32_t pictureIndex;
};

HFrame SkillIconImage(const GmEffectSkillIcon* icon) {
    return FrameGetChild(icon->frame, GM_EFFECT_SKILL_CHILD_IMAGE);
}

// The record carries the rank by value, so the tooltip has to be set again when the shown level or
// the tip preference changes.
void SkillIconTip(const GmEffectSkillIcon* icon) {
    if (EffectTipsHidden()) {
        FrameClearTooltip(icon->frame);
        return;
    }
    TipSkillMsgCreate tip = {};
    tip.skillId = icon->skillId;
    tip.powerType = TipSkillMsgCreate::POWER_FIXED;
    tip.agentId = icon->agentId;
    tip.rank = icon->shownLevel;
    FrameSetTooltip(icon->frame, 0, GmTipSkillProc, &tip, sizeof(tip));
}

// Takes the level of the last entry, or 0 when there is none, and rebuilds the tip only if the
// number differs from the one shown. It must run after each change to the entries.
void SkillIconShownLevel(GmEffectSkillIcon* icon) {
    uint32_t level = 0;
    if (const uint32_t count = icon->entries.Count()) {
        level = icon->entries[count - 1].level;
        // Values from 100 up are shown with 100 taken off, once: 112 shows as 12, while 12 stays
        // 12.
        if (level >= 100)
            level -= 100;
    }
    if (level != icon->shownLevel) {
        icon->shownLevel = level;
        SkillIconTip(icon);
    }
}

void SkillIconSetOpacity(GmEffectSkillIcon* icon, float opacity) {
    // Remembered even when there is no image child, because the blink decides its next state from
    // this field.
    icon->opacity = opacity;
    if (const HFrame image = SkillIconImage(icon))
        FrameSetOpacity(image, opacity);
}

// Starts the shared countdown or restarts it with a longer time. With 8 s left a call with 5
// changes nothing, while a call with 12 starts again at elapsed 0 and end 12.
void SkillIconStartTimer(GmEffectSkillIcon* icon, float seconds) {
    // A running countdown with at least as much time left wins.
    if (icon->end - icon->elapsed >= seconds)
        return;
    // Keeps the bar's scale steady. After a 10 s countdown that has 2 s left, a restart with 6 s
    // keeps the total at 10, so the bar is sent 6 out of 10.
    icon->total = std::max(icon->total, seconds);
    icon->elapsed = 0;
    icon->end = seconds;
    // A restart may come in the middle of a blink or after the countdown ran out, when the image
    // is dimmed, so full opacity is restored first.
    SkillIconSetOpacity(icon, 1.0f);
    // Blinking begins a lead time before the end: a lead of 3 s on a 10 s countdown would give 7.
    // A lead longer than the countdown is clamped to 0, so blinking starts right away.
    icon->blinkAt = std::max(seconds - GmEffectBlinkLead(seconds), 0.0f);
    const float bar[2] = {seconds, icon->total};
    if (const HFrame image = SkillIconImage(icon))
        FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_BAR, const_cast<float*>(bar), nullptr);
    // A restart finds the frame already registered. Registering only on the first start matches
    // the single unregister in SkillIconStep.
    if (!icon->timing)
        FrameRegisterMsg(icon->frame, FRAME_MSG_UPDATE);
    icon->timing = true;
}

// Runs on each frame update while a countdown is active. It either ends the countdown or toggles
// the blink, at most once per call.
void SkillIconStep(GmEffectSkillIcon* icon, float seconds) {
    if (!icon->timing)
        return;
    icon->elapsed += seconds;
    // The comparison is strict, so a countdown that stands exactly at its end runs on until the
    // next step that adds time.
    if (icon->end < icon->elapsed) {
        // Dimmed until the server takes the effect away.
        SkillIconSetOpacity(icon, EFFECT_DIM);
        // Stops the updates but keeps the entries: running out of time does not remove the icon,
        // only a removal notice leads to that.
        FrameUnregisterMsg(icon->frame, FRAME_MSG_UPDATE);
        icon->timing = false;
    } else if (icon->elapsed > icon->blinkAt) {
        // Flips between the two states using the stored opacity: 1.0 goes to 0.25, and 0.25 goes
        // back to 1.0.
        SkillIconSetOpacity(icon, icon->opacity > EFFECT_DIM ? EFFECT_DIM : 1.0f);
        // Advances from the scheduled time, not from elapsed, so a slow frame does not push the
        // later toggles back.
        icon->blinkAt += GmEffectBlinkStep(icon->end, icon->blinkAt);
    }
}

// Searches the current buff list of the icon's own agent, with index as the enumeration's cursor.
// The result is null when that agent does not hold the buff, which is how a notice meant for
// another agent is told apart.
const CharBuffTarget* SkillIconRecord(const GmEffectSkillIcon* icon, uint32_t buffId) {
    uint32_t index = 0;
    while (const CharBuffTarget* buff = CharCliBuffEnumTarget(icon->agentId, &index))
        if (buff->buffId == buffId)
            return buff;
    return nullptr;
}

// The duration is in seconds and the start in TimeGetMs milliseconds: 20 s started 5000 ms ago
// leaves 15. The result is negative once the time has passed, so callers must cope with that.
float SkillIconRemaining(const CharBuffTarget& buff) {
    return buff.duration - float(TimeGetMs() - buff.start) / 1000.0f;
}

// Adds one buff, joins it to the countdown and asks the parent to activate the icon. A buff id
// already present returns before anything changes, so the parent is not notified twice.
void SkillIconAdd(GmEffectSkillIcon* icon, const CharBuffTarget& buff) {
    for (uint32_t i = 0; i < icon->entries.Count(); ++i)
        if (icon->entries[i].buffId == buff.buffId)
            return;  // the same notice, seen by the monitor and by the icon
    uint32_t at = 0;
    // Equal levels are stepped over, so a newcomer lands behind its equals. With levels 3, 8 and
    // 12, a new 8 goes to index 2, between the old 8 and the 12.
    while (at < icon->entries.Count() && icon->entries[at].level <= buff.value)
        ++at;
    icon->entries.Insert(at, EffectEntry{buff.buffId, buff.sourceAgent, buff.value});
    // A duration of 0 or less means there is nothing to count down. A buff whose time has already
    // passed is still added, but starts no timer.
    if (buff.duration > 0) {
        const float remaining = SkillIconRemaining(buff);
        if (remaining > 0)
            SkillIconStartTimer(icon, remaining);
    }
    SkillIconShownLevel(icon);
    EffectNotify(icon->frame, GM_EFFECT_NOTIFY_ACTIVATE);
}

// Returns the entry's index, or -1, which callers must rule out before converting to an unsigned
// index.
int32_t SkillIconFind(const GmEffectSkillIcon* icon, uint32_t buffId) {
    for (uint32_t i = icon->entries.Count(); i-- > 0;)
        if (icon->entries[i].buffId == buffId)
            return int32_t(i);
    return -1;
}

// The changed and removed notices name no agent and buff ids repeat across agents: the icon acts
// only when its own agent's list agrees.
void SkillIconExtended(GmEffectSkillIcon* icon, const uint32_t* words) {
    const int32_t at = SkillIconFind(icon, words[0]);
    if (at < 0)
        return;
    const CharBuffTarget* record = SkillIconRecord(icon, words[0]);
    // The words are buff id, value and the duration's float bits. Comparing bits demands an exact
    // match with the record, so the agent's list must already hold the new numbers when this
    // notice arrives.
    if (!record || record->value != words[1] || std::bit_cast<uint32_t>(record->duration) != words[2])
        return;
    icon->entries[uint32_t(at)].level = words[1];
    // Uses the time left according to the record, not the full duration from the notice, so a late
    // notice does not lengthen the countdown.
    SkillIconStartTimer(icon, SkillIconRemaining(*record));
    SkillIconShownLevel(icon);
    EffectNotify(icon->frame, GM_EFFECT_NOTIFY_ACTIVATE);
}

// Here the agreement is the other way round: a record that still exists means some other agent
// lost a buff with the same id. The agent's list must therefore have dropped the buff before the
// notice is handled.
void SkillIconRemoved(GmEffectSkillIcon* icon, uint32_t buffId) {
    const int32_t at = SkillIconFind(icon, buffId);
    if (at < 0 || SkillIconRecord(icon, buffId))
        return;
    // Ordered deletion keeps the remaining entries in sequence, which the shown level depends on.
    icon->entries.DeleteOrdered(uint32_t(at));
    SkillIconShownLevel(icon);
    // The icon does not destroy itself; it tells its parent once no entry is left.
    if (!icon->entries.Count())
        EffectNotify(icon->frame, GM_EFFECT_NOTIFY_REMOVE);
}

// Works from the last entry backwards and reports a click on the first caster that is still a
// valid agent, so a caster that is gone falls back to the next one. The call-out below is
// independent and happens even if no caster was found.
void SkillIconClick(GmEffectSkillIcon* icon, const void* data) {
    for (uint32_t i = icon->entries.Count(); i-- > 0;) {
        const AgentId caster = icon->entries[i].caster;
        if (caster && AgentIsValid(caster)) {
            // First word 7 with the modifier held and 6 without it, second word the caster.
            const uint32_t words[2] = {EffectModifier(data) ? 7u : 6u, caster};
            FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, words, nullptr);
            break;
        }
    }
    if (!EffectCallKey())
        return;
    // This one skill is called out through a general agent action instead of by its skill id.
    if (icon->skillId == EFFECT_SKILL_CALL_ACTION)
        CharCliAgentAction(8, icon->agentId);
    else
        CharCliCallOutEffect(icon->agentId, icon->skillId);
}

// Builds an icon without entries: buffs arrive afterwards through GM_EFFECT_ICON_MSG_ADD_BUFF or
// the buff-added notice. The create data is a slot holding a pointer to the record.
void SkillIconCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* create =
        static_cast<const GmEffectSkillIconCreate*>(data ? *static_cast<void**>(data) : nullptr);
    auto* icon = GmCtlObjNew<GmEffectSkillIcon>(hdr, "!*hdr.param");
    icon->frame = hdr.frameId;
    icon->agentId = create ? create->agentId : 0;
    icon->skillId = create ? create->skillId : 0;
    if (!icon->agentId)
        AssertFailed("m_agentId", __FILE__, __LINE__);
    if (!icon->skillId)
        AssertFailed("m_skillId", __FILE__, __LINE__);
    icon->shownLevel = 0;
    icon->total = icon->elapsed = icon->end = icon->blinkAt = 0;
    icon->opacity = 1.0f;
    icon->timing = false;
    icon->anim = {hdr.frameId, GM_EFFECT_SKILL_CHILD_IMAGE, GM_EFFECT_SKILL_CHILD_ANIMATION, false};
    icon->picture = nullptr;
    icon->pictureIndex = 0;
    const HFrame image =
        FrameCreate(hdr.frameId, 0x1080, GM_EFFECT_SKILL_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    // The skill id itself is passed in the pointer argument, not the address of one.
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(icon->skillId)),
                 nullptr);
    FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
    SkillIconTip(icon);
    // FRAME_MSG_UPDATE is left out on purpose of this list: SkillIconStartTimer registers it when
    // there is a countdown to run.
    for (uint32_t msg :
         {UI_MSG_BUFF_ADDED, UI_MSG_BUFF_EXTENDED, UI_MSG_BUFF_REMOVED, UI_MSG_PREF_FLAG_CHANGED})
        FrameRegisterMsg(hdr.frameId, msg);
}

// Builds the picture list on first use, so icons that are not animated do without one. If that
// fails the field stays null, EffectAnimStart does nothing, and the next request tries again.
void SkillIconAnimate(GmEffectSkillIcon* icon) {
    if (!icon->picture) {
        icon->picture = UiIconCreateImageList(1, 0);
        if (icon->picture) {
            icon->pictureIndex = FrameImageListAllocIndex(icon->picture);
            UiIconSetSkillImage(icon->picture, icon->pictureIndex, icon->skillId, 0);
        }
    }
    EffectAnimStart(&icon->anim, icon->picture, icon->pictureIndex);
}

}  // namespace

// The output is cleared before the message is sent, so a frame that does not answer leaves zeros
// and the result is false.
bool GmEffectSkillIconGetState(HFrame icon, GmEffectSkillIconState* out) {
    *out = {};
    return FrameSendMsg(icon, GM_EFFECT_ICON_MSG_STATE, nullptr, out) != 0;
}

// Creation and destruction go on to FrameDefProc after their own work; the other handled messages
// return directly.
uint32_t GmEffectSkillIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SkillIconCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY: {
            // Read straight from the parameter slot and tested, so destroying a frame that holds
            // no object skips the list.
            auto* icon = static_cast<GmEffectSkillIcon*>(*hdr.param);
            // The list is closed while the object holding its handle still exists; freeing the
            // object first would lose the handle.
            if (icon && icon->picture)
                FrameImageListClose(icon->picture);
            GmCtlObjFree<GmEffectSkillIcon>(hdr);
            break;
        }
        case GM_EFFECT_ICON_MSG_ANIMATE:
            SkillIconAnimate(GmCtlObjOf<GmEffectSkillIcon>(hdr));
            return 0;
        case GM_EFFECT_ICON_MSG_DIRECTION:
            EffectSetDirection(hdr.frameId, uint32_t(uintptr_t(data)));
            return 0;
        // The monitor hands the buff over directly. The same buff may also reach the icon as a
        // buff-added notice, and SkillIconAdd keeps whichever comes first.
        case GM_EFFECT_ICON_MSG_ADD_BUFF: {
            GmEffectSkillIcon* icon = GmCtlObjOf<GmEffectSkillIcon>(hdr);
            const auto* buff = static_cast<const CharBuffTarget*>(data);
            // An icon takes buffs of its own skill only, because the tip, the picture and the
            // call-out all use the one stored skill id.
            if (!buff || buff->skill != icon->skillId)
                AssertFailed("targetBuff.skill == m_skillId", __FILE__, __LINE__);
            SkillIconAdd(icon, *buff);
            return 0;
        }
        case GM_EFFECT_ICON_MSG_STATE: {
            const GmEffectSkillIcon* icon = GmCtlObjOf<GmEffectSkillIcon>(hdr);
            *static_cast<GmEffectSkillIconState*>(out) = {
                icon->entries.Count(), icon->shownLevel, icon->total, icon->elapsed, icon->end,
                icon->blinkAt,         icon->timing};
            return 1;
        }
        case UI_MSG_BUFF_ADDED: {
            GmEffectSkillIcon* icon = GmCtlObjOf<GmEffectSkillIcon>(hdr);
            const auto* notice = static_cast<const CharAgentBuffNotice*>(data);
            // The notice can concern another agent or another skill, so both must match before the
            // buff is added.
            if (notice && notice->agent == icon->agentId) {
                const auto* buff = static_cast<const CharBuffTarget*>(notice->buff);
                if (buff->skill == icon->skillId)
                    SkillIconAdd(icon, *buff);
            }
            return 0;
        }
        case UI_MSG_BUFF_EXTENDED:
            if (data)
                SkillIconExtended(GmCtlObjOf<GmEffectSkillIcon>(hdr), static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_BUFF_REMOVED:
            // The data is the buff id itself, not a pointer, so it is not tested for null here.
            SkillIconRemoved(GmCtlObjOf<GmEffectSkillIcon>(hdr), uint32_t(uintptr_t(data)));
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (EffectIsTipPref(data))
                SkillIconTip(GmCtlObjOf<GmEffectSkillIcon>(hdr));
            return 0;
        case FRAME_MSG_UPDATE:
            // An update without data counts as zero seconds, which adds nothing to the countdown.
            SkillIconStep(GmCtlObjOf<GmEffectSkillIcon>(hdr),
                          data ? static_cast<const FrameUpdateMsg*>(data)->smoothed : 0.0f);
            return 0;
        case FRAME_MSG_NOTIFY:
            EffectAnimEnded(&GmCtlObjOf<GmEffectSkillIcon>(hdr)->anim,
                            *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            if (EffectIsClick(data))
                SkillIconClick(GmCtlObjOf<GmEffectSkillIcon>(hdr), data);
            return 0;
        // The image and a running animation both fill the icon. A child that does not exist at the
        // moment is skipped, as the animation usually is.
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            for (uint32_t code : {GM_EFFECT_SKILL_CHILD_IMAGE, GM_EFFECT_SKILL_CHILD_ANIMATION})
                if (const HFrame child = FrameGetChild(hdr.frameId, code))
                    FrameSetRect(child, {0, 0}, {size->width, size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Upkeep icon ----

namespace {

// One icon stands for one maintained effect, identified by the agent that maintains it together
// with the buff id, since buff ids alone repeat across agents.
struct GmEffectUpkeepIcon {
    HFrame frame;
    AgentId sourceAgentId;
    uint32_t skillId;
    uint32_t value;
    uint32_t buffId;
    // The agent the effect lies on. It may be 0 or no longer valid, so a click checks it before
    // targeting.
    AgentId targetAgentId;
    EffectAnim anim;
    HFrameImageList picture;
    uint32_t pictureIndex;
};

void UpkeepIconTip(const GmEffectUpkeepIcon* icon) {
    if (EffectTipsHidden()) {
        FrameClearTooltip(icon->frame);
        return;
    }
    const UpkeepInfoCreate tip = {icon->buffId, icon->skillId, icon->targetAgentId};
    // The tip is given ids only, and none of them changes during the icon's life, so it is set
    // again only when the tip preference changes.
    FrameSetTooltip(icon->frame, 0, GmUpkeepInfoProc, &tip, sizeof(tip));
}

void UpkeepIconCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* create =
        static_cast<const GmEffectUpkeepIconCreate*>(data ? *static_cast<void**>(data) : nullptr);
    auto* icon = GmCtlObjNew<GmEffectUpkeepIcon>(hdr, "!*hdr.param");
    icon->frame = hdr.frameId;
    icon->sourceAgentId = create ? create->agentId : 0;
    if (!icon->sourceAgentId)
        AssertFailed("m_sourceAgentId", __FILE__, __LINE__);
    // A nonzero buff id is required because dropping, calling out and matching the removal notice
    // all use it.
    if (!create->upkeep || !create->upkeep->buffId)
        AssertFailed("m_sourceBuff.buffId", __FILE__, __LINE__);
    // The fields are copied, so the icon does not refer to the create record's upkeep entry
    // afterwards.
    icon->skillId = create->upkeep->skill;
    icon->value = create->upkeep->value;
    icon->buffId = create->upkeep->buffId;
    icon->targetAgentId = create->upkeep->target;
    icon->anim = {hdr.frameId, GM_EFFECT_ICON_CHILD_IMAGE, GM_EFFECT_ICON_CHILD_ANIMATION, false};
    icon->picture = nullptr;
    icon->pictureIndex = 0;
    const HFrame image =
        FrameCreate(hdr.frameId, 0x80, GM_EFFECT_ICON_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(icon->skillId)),
                 nullptr);
    FrameSetSiblingLayer(image, 0);
    FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
    UpkeepIconTip(icon);
    FrameRegisterMsg(hdr.frameId, UI_MSG_BUFF_SOURCE_REMOVED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
}

// With the modifier held the click ends the effect and does nothing else. Otherwise it targets the
// effect's agent if that is still valid and, with the call key down, also calls the effect out.
void UpkeepIconClick(GmEffectUpkeepIcon* icon, const void* data) {
    if (EffectModifier(data)) {
        CharCliDropUpkeep(icon->buffId);
        return;
    }
    if (icon->targetAgentId && AgentIsValid(icon->targetAgentId))
        AvSetTarget(icon->targetAgentId);
    if (EffectCallKey())
        CharCliCallOutUpkeep(icon->sourceAgentId, icon->buffId);
}

}  // namespace

uint32_t GmEffectUpkeepIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UpkeepIconCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY: {
            auto* icon = static_cast<GmEffectUpkeepIcon*>(*hdr.param);
            if (icon && icon->picture)
                FrameImageListClose(icon->picture);
            GmCtlObjFree<GmEffectUpkeepIcon>(hdr);
            break;
        }
        case GM_EFFECT_ICON_MSG_ANIMATE: {
            GmEffectUpkeepIcon* icon = GmCtlObjOf<GmEffectUpkeepIcon>(hdr);
            // The picture list is made on first use, as in SkillIconAnimate; after a failure it
            // stays null and no animation starts.
            if (!icon->picture) {
                icon->picture = UiIconCreateImageList(1, 0);
                if (icon->picture) {
                    icon->pictureIndex = FrameImageListAllocIndex(icon->picture);
                    UiIconSetSkillImage(icon->picture, icon->pictureIndex, icon->skillId, 0);
                }
            }
            EffectAnimStart(&icon->anim, icon->picture, icon->pictureIndex);
            return 0;
        }
        case GM_EFFECT_ICON_MSG_DIRECTION:
            EffectSetDirection(hdr.frameId, uint32_t(uintptr_t(data)));
            return 0;
        // The icon only reports to its parent here and stays in place until the parent takes it
        // away.
        case UI_MSG_BUFF_SOURCE_REMOVED: {
            const GmEffectUpkeepIcon* icon = GmCtlObjOf<GmEffectUpkeepIcon>(hdr);
            const auto* words = static_cast<const uint32_t*>(data);
            // Buff ids repeat across agents: the notice's agent must be this icon's.
            if (words && words[0] == icon->sourceAgentId && words[1] == icon->buffId)
                EffectNotify(hdr.frameId, GM_EFFECT_NOTIFY_REMOVE);
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED:
            if (EffectIsTipPref(data))
                UpkeepIconTip(GmCtlObjOf<GmEffectUpkeepIcon>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY:
            EffectAnimEnded(&GmCtlObjOf<GmEffectUpkeepIcon>(hdr)->anim,
                            *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            if (EffectIsClick(data))
                UpkeepIconClick(GmCtlObjOf<GmEffectUpkeepIcon>(hdr), data);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            for (uint32_t code : {GM_EFFECT_ICON_CHILD_IMAGE, GM_EFFECT_ICON_CHILD_ANIMATION})
                if (const HFrame child = FrameGetChild(hdr.frameId, code))
                    FrameSetRect(child, {0, 0}, {size->width, size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Mission state ----

GmEffectMissionState GmEffectGetMissionState() {
    // Starts with every flag false, which callers read as a map that cannot be completed. The
    // early returns below rely on it.
    GmEffectMissionState state = {};
    const uint32_t mapId = MissionCliGetMapId();
    // This bounds check has to come before the table lookup, since the map id is used as the row's
    // index.
    if (mapId >= MISSIONS)
        return state;
    const ConstMission* row = ConstMissionGetClientData(mapId);
    // Maps of other types keep the empty state whatever their group is.
    if (row->type != 5 && row->type != 6)
        return state;
    // The map's kind is the column the medal model and the map tags read (2, 4 and 5 win medals).
    switch (row->group) {
        case 0:
            state.canBeCompleted = true;
            // Both the mission bit and the bonus bit must be set for this map; one alone is not
            // enough.
            state.isComplete =
                CharCliGetMissionCompleteBitsAlt().Test(mapId) && CharCliGetMissionBonusBitsAlt().Test(mapId);
            break;
        case 2:
        case 4:
        case 5:
        case 6:
            state.canBeCompleted = true;
            state.usesMedals = true;
            // Exactly 3 is required, so a map with only one of the two lowest bits set (1 or 2) is
            // not complete.
            state.isComplete = CharCliLocationGetFlags(mapId) == 3;
            break;
        default:
            // The server picks the map; a kind the table does not know cannot be completed here.
            if (!s_effectMissionKindLogged)
                LogMsg(LOG_ERROR, "GmEffect: map %u of kind %u cannot be completed", mapId, row->group);
            // Without this flag the line would be logged at each query, and both the icon update
            // and its tip query the state.
            s_effectMissionKindLogged = true;
            break;
    }
    return state;
}

// On a counted map anything remaining means not done, whatever the completion state says. When
// nothing remains, or on other maps, the state decides, and a map that cannot be completed counts
// as done.
bool GmEffectMissionDone() {
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId < MISSIONS && (ConstMissionGetClientData(mapId)->flags & EFFECT_MISSION_MAP_FLAG_COUNTED) &&
        CharCliGetMissionRemaining())
        return false;
    const GmEffectMissionState state = GmEffectGetMissionState();
    return !state.canBeCompleted || state.isComplete;
}

// A counted map is decided by its remaining count alone. On other maps the order matters: not
// completable is tested first, then complete, and the medal flag only chooses between the two
// texts for an unfinished map.
TextId GmEffectMissionTipTextId() {
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId < MISSIONS && (ConstMissionGetClientData(mapId)->flags & EFFECT_MISSION_MAP_FLAG_COUNTED))
        return CharCliGetMissionRemaining() ? 64880 : 64879;
    const GmEffectMissionState state = GmEffectGetMissionState();
    if (!state.canBeCompleted)
        return 64878;
    if (state.isComplete)
        return 64875;
    return state.usesMedals ? 64877 : 64876;
}

// ---- Status icons ----

namespace {

// The values serve as indexes into FACTORIES in StatusIconTip and ACTIONS in StatusIconClick, so
// the order of all three must stay the same.
enum EffectStatusKind : uint32_t { STATUS_MISSION, STATUS_COUNTER, STATUS_MORALE };

struct GmEffectStatusIcon {
    HFrame frame;
    // 0 for the mission icon, which belongs to no agent.
    AgentId agentId;
    uint32_t kind;
    // The mission count at the last update, kept so that an increase can be told and the bar
    // flashed. The other kinds leave it at 0.
    uint32_t progress;
    EffectAnim anim;
};

// The message that tells an agent's counter or morale icon its number changed.
uint32_t StatusIconAgentMsg(uint32_t kind) {
    // The mission kind would also get the morale message here, so callers rule it out before
    // asking.
    return kind == STATUS_COUNTER ? UI_MSG_EFFECT_VALUE : UI_MSG_MORALE;
}

// The status icons' tip: its text follows the icon's numbers.
class CEffectStatusTip final : public CUiTip {
public:
    CEffectStatusTip(uint32_t kind, AgentId agent) : m_kind(kind), m_agent(agent) {}
    // Encodes the text anew from the current numbers on each call. The returned pointer leads into
    // m_text, so it is good only until the next call or the end of the tip.
    const char16_t* GetText() override {
        m_text.Clear();
        switch (m_kind) {
            case STATUS_MISSION: {
                const TextId id = GmEffectMissionTipTextId();
                // Of the mission texts this is the one encoded with a number, the count already
                // done; the others are encoded by id alone.
                if (id == 64879)
                    TextEncodeToBuffer(&m_text, id, TEXT_PARAM_NUM1, CharCliGetMissionDone(), TEXT_PARAM_END);
                else
                    TextEncodeIdToBuffer(&m_text, id);
                break;
            }
            case STATUS_COUNTER: {
                const uint32_t counter = CharCliGetAgentCounter(m_agent);
                // The player's controlled agent gets a text without a name; for another agent the
                // name is passed along.
                if (m_agent == CharCliAgentGetControlled())
                    TextEncodeToBuffer(&m_text, 50499, TEXT_PARAM_NUM1, counter, TEXT_PARAM_END);
                else
                    TextEncodeToBuffer(&m_text, 50498, TEXT_PARAM_NUM1, counter, TEXT_PARAM_CODED1,
                                       AgentName(), TEXT_PARAM_END);
                break;
            }
            default: {
                // A morale of 90 takes the low text and 110 the high one. Exactly 100 falls on the
                // low side, but StatusIconUpdate already reports such an icon for removal.
                const bool low = GmEffectMorale(m_agent) <= 100;
                if (m_agent == CharCliAgentGetControlled())
                    TextEncodeIdToBuffer(&m_text, low ? 50503 : 50501);
                else
                    TextEncodeToBuffer(&m_text, low ? 50502 : 50500, TEXT_PARAM_CODED1, AgentName(),
                                       TEXT_PARAM_END);
                break;
            }
        }
        return m_text.Ptr();
    }
    // Nonzero marks a message that concerns this tip. For an agent's tip the first word must also
    // name that agent, and null data gives 0.
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void*) override {
        if (m_kind == STATUS_MISSION)
            return hdr.msgId == UI_MSG_LOCATION_TAG || hdr.msgId == UI_MSG_EFFECT_PAIR;
        const auto* words = static_cast<const uint32_t*>(data);
        return hdr.msgId == StatusIconAgentMsg(m_kind) && words && words[0] == m_agent;
    }
    // Must list the same messages that OnMessage recognises, or the tip would keep an old text.
    void GetMessages(TArray<uint32_t>* messages) override {
        if (m_kind == STATUS_MISSION) {
            messages->Add(UI_MSG_LOCATION_TAG);
            messages->Add(UI_MSG_EFFECT_PAIR);
        } else {
            messages->Add(StatusIconAgentMsg(m_kind));
        }
    }

private:
    const char16_t* AgentName() {
        // An agent without a name yields an empty text, so the encoder is not handed a null
        // pointer.
        const CodedString name = CharCliAgentGetName(m_agent);
        return name && name[0] ? name : u"";
    }
    uint32_t m_kind;
    AgentId m_agent;
    TArray<char16_t> m_text;
};

// The create parameter has room for a factory and one argument, which is the agent id. The kind is
// therefore built into the function, one instance for each status kind.
template <uint32_t KIND>
CUiTip* EffectStatusTipFactory(const UiTipCreateParam* param) {
    if (!param)
        AssertFailed("createParam", __FILE__, __LINE__);
    return new CEffectStatusTip(KIND, param->argument);
}

// Set at creation and after a preference change only. Unlike the skill tip it need not be set
// again when a number changes, because CEffectStatusTip reads the numbers itself.
void StatusIconTip(const GmEffectStatusIcon* icon) {
    if (EffectTipsHidden()) {
        FrameClearTooltip(icon->frame);
        return;
    }
    static constexpr UiTipFactory FACTORIES[] = {EffectStatusTipFactory<STATUS_MISSION>,
                                                 EffectStatusTipFactory<STATUS_COUNTER>,
                                                 EffectStatusTipFactory<STATUS_MORALE>};
    const UiTipCreateParam tip = {FACTORIES[icon->kind], icon->agentId};
    FrameSetTooltip(icon->frame, UI_TIP_STYLE_NARROW, UiTipFactoryProc, &tip, sizeof(tip));
}

HFrameImageList StatusIconList(uint32_t kind) {
    return kind == STATUS_MISSION ? s_effectMissionList
                                  : (kind == STATUS_COUNTER ? s_effectCounterList : s_effectMoraleList);
}

void StatusIconSetImage(const GmEffectStatusIcon* icon, uint32_t index) {
    // Without a list the image child was created without one as well, so it has no picture to
    // select.
    if (StatusIconList(icon->kind))
        CtlMsgSend88(FrameGetChild(icon->frame, GM_EFFECT_ICON_CHILD_IMAGE), index);
}

// Asks the image child which picture it shows, so that the animation uses the same one. The answer
// is 0 when there is no list.
uint32_t StatusIconImageIndex(const GmEffectStatusIcon* icon) {
    uint32_t index = 0;
    if (StatusIconList(icon->kind))
        FrameSendMsg(FrameGetChild(icon->frame, GM_EFFECT_ICON_CHILD_IMAGE), 87, nullptr, &index);
    return index;
}

void StatusIconText(const GmEffectStatusIcon* icon, const char16_t* coded) {
    CtlTextSetCodedText(FrameGetChild(icon->frame, GM_EFFECT_ICON_CHILD_TEXT), coded);
}

// Brings picture, number and bar in line with the mission's current counts. It can be called at
// any time, since it reads everything anew and remembers only the last count.
void MissionIconUpdate(GmEffectStatusIcon* icon) {
    const bool done = GmEffectMissionDone();
    StatusIconSetImage(icon, done ? 1 : 0);
    const uint32_t remaining = CharCliGetMissionRemaining(), count = CharCliGetMissionDone();
    const HFrame text = FrameGetChild(icon->frame, GM_EFFECT_MISSION_CHILD_TEXT);
    // The number shown is the count done, but it is visible only while something remains.
    FrameShow(text, remaining != 0);
    if (remaining) {
        TArray<char16_t> coded;
        CtlTextSetCodedText(
            text, TextEncodeToBuffer(&coded, EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, count, TEXT_PARAM_END));
    }
    const HFrame progress = FrameGetChild(icon->frame, GM_EFFECT_MISSION_CHILD_PROGRESS);
    // 3 done with 7 remaining gives a bar of 3 out of 10. With both at 0 the bar is hidden and the
    // remembered count stays as it was.
    const uint32_t total = count + remaining;
    FrameShow(progress, total != 0);
    if (!total)
        return;
    // The total goes in before the count, so that the count is placed within the new range.
    CtlMsgSend90(progress, total);
    CtlMsgSend88(progress, count);
    // Compared before the remembered count is overwritten. It starts at 0, so a new icon with a
    // count above 0 flashes once, while a falling count is stored without a flash.
    if (count > icon->progress)
        FrameSendMsg(progress, UI_CTL_PROGRESS_THIN_MSG_FLASH, nullptr, nullptr);
    icon->progress = count;
    FrameSendMsg(progress, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR,
                 reinterpret_cast<void*>(uintptr_t(done ? 0xffccaa00u : 0xffcc0000u)), nullptr);
}

// Counter and morale: false when the icon should go.
bool StatusIconUpdate(GmEffectStatusIcon* icon) {
    TArray<char16_t> coded;
    if (icon->kind == STATUS_COUNTER) {
        // A counter of 0 has nothing to show, just as a morale of exactly 100 below; in both cases
        // the old text is left untouched.
        const uint32_t counter = CharCliGetAgentCounter(icon->agentId);
        if (!counter)
            return false;
        StatusIconText(
            icon, TextEncodeToBuffer(&coded, EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, counter, TEXT_PARAM_END));
        return true;
    }
    const int32_t morale = GmEffectMorale(icon->agentId);
    if (morale == 100)
        return false;
    StatusIconSetImage(icon, morale < 100 ? 1 : 0);
    // The server's value is any word: the text keeps to its six characters.
    const auto change = int32_t(std::clamp<int64_t>(int64_t(morale) - 100, -9999, 9999));
    // Room for a sign, four digits, the percent sign and the terminator: "-9999%" fills it
    // exactly. Widening the clamp means widening this buffer.
    char16_t percent[7] = {};
    // The sign is always printed: a morale of 110 gives "+10%" and 85 gives "-15%".
    StrPrintf(percent, 7, u"%+i%%", change);
    StatusIconText(
        icon, TextEncodeToBuffer(&coded, EFFECT_TEXT_LITERAL, TEXT_PARAM_LITERAL1, percent, TEXT_PARAM_END));
    return true;
}

// Shared by the three kinds. The mission icon gets a thin bar and a number and listens for mission
// messages; the other two get a text and listen for the one message of their agent.
void StatusIconCreate(const FrameMsgHdr& hdr, void* data, uint32_t kind) {
    auto* icon = GmCtlObjNew<GmEffectStatusIcon>(hdr, "!*hdr.param");
    icon->frame = hdr.frameId;
    icon->agentId = kind == STATUS_MISSION ? 0 : EffectCreateAgent(data);
    if (kind != STATUS_MISSION && !icon->agentId)
        AssertFailed("m_agentId", __FILE__, __LINE__);
    icon->kind = kind;
    icon->progress = 0;
    icon->anim = {hdr.frameId, GM_EFFECT_ICON_CHILD_IMAGE, GM_EFFECT_ICON_CHILD_ANIMATION, false};
    const CtlImageListImage image = {StatusIconList(kind), 0};
    // When the list could not be made the image child is created without data, so the icon still
    // works but shows no picture.
    const HFrame picture =
        FrameCreate(hdr.frameId, 0x100, GM_EFFECT_ICON_CHILD_IMAGE, CtlImageListProc,
                    image.imageList ? const_cast<CtlImageListImage*>(&image) : nullptr, nullptr);
    FrameSetSiblingLayer(picture, 0);
    if (kind == STATUS_MISSION) {
        const HFrame progress = FrameCreate(hdr.frameId, 0x100, GM_EFFECT_MISSION_CHILD_PROGRESS,
                                            UiCtlProgressThinProc, nullptr, nullptr);
        FrameSetSiblingLayer(progress, 2);
        FrameSetMouseFlags(progress, 0, 0xFFFFFFFFu);
        const HFrame text =
            FrameCreate(hdr.frameId, 0x100, GM_EFFECT_MISSION_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, 0);
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(0xFFFFFFFFu)), nullptr);
        FrameSetSiblingLayer(text, 1);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
        MissionIconUpdate(icon);
        FrameRegisterMsg(hdr.frameId, UI_MSG_LOCATION_TAG);
        FrameRegisterMsg(hdr.frameId, UI_MSG_EFFECT_PAIR);
    } else {
        const HFrame text =
            FrameCreate(hdr.frameId, 0x94080, GM_EFFECT_ICON_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        if (!(hdr.styles & GM_EFFECT_ICON_STYLE_LARGE))
            FrameSetTextStyle(text, 8);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
        // The result is ignored: an icon created with nothing to show stays until its agent's next
        // message makes the parent remove it.
        StatusIconUpdate(icon);
        FrameRegisterMsg(hdr.frameId, StatusIconAgentMsg(kind));
    }
    FrameRegisterMsg(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
    StatusIconTip(icon);
}

// The click does nothing unless the call key is down. The action number depends on the kind, and
// the mission icon passes agent 0.
void StatusIconClick(const GmEffectStatusIcon* icon) {
    if (!EffectCallKey())
        return;
    static constexpr uint32_t ACTIONS[] = {4, 6, 7};
    CharCliAgentAction(ACTIONS[icon->kind], icon->agentId);
}

uint32_t StatusIconProc(const FrameMsgHdr& hdr, void* data, void* out, uint32_t kind) {
    switch (hdr.msgId) {
        // These messages concern the class, not one icon, so they touch only the static list of
        // this kind and no icon object.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER: {
            HFrameImageList* list = kind == STATUS_MISSION ? &s_effectMissionList
                                                           : (kind == STATUS_COUNTER ? &s_effectCounterList
                                                                                     : &s_effectMoraleList);
            // Registering over an existing list would lose its handle.
            if (hdr.msgId == FRAME_MSG_CLASS_REGISTER && *list)
                AssertFailed("!sm_imageList", __FILE__, __LINE__);
            if (kind == STATUS_MISSION) {
                GmCtlClassImageList(hdr.msgId, list, {0, 7, 26, {56, 56}, {128, 64}, EFFECT_MISSION_ART, 2});
            } else if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
                // One picture for the counter, two for morale. If the list cannot be made the loop
                // does not run, and the kind works on without pictures.
                const uint32_t count = kind == STATUS_COUNTER ? 1 : 2;
                *list = UiIconCreateImageList(count, 1);
                for (uint32_t i = 0; *list && i < count; ++i) {
                    const uint32_t index = FrameImageListAllocIndex(*list);
                    UiIconSetLayerFromFile(
                        *list, index,
                        UiCtlArt::CPath(kind == STATUS_COUNTER ? EFFECT_COUNTER_ART : EFFECT_MORALE_ART[i]));
                }
            } else {
                if (*list)
                    FrameImageListClose(*list);
                *list = nullptr;
            }
            // Lets the unknown-kind line be logged once more after the class is registered again.
            if (kind == STATUS_MISSION)
                s_effectMissionKindLogged = false;
            return 0;
        }
        case FRAME_MSG_CREATE:
            StatusIconCreate(hdr, data, kind);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmEffectStatusIcon>(hdr);
            break;
        case GM_EFFECT_ICON_MSG_ANIMATE: {
            GmEffectStatusIcon* icon = GmCtlObjOf<GmEffectStatusIcon>(hdr);
            // Starts from the picture shown at this moment, so a finished mission animates its
            // finished picture.
            EffectAnimStart(&icon->anim, StatusIconList(kind), StatusIconImageIndex(icon));
            return 0;
        }
        case GM_EFFECT_ICON_MSG_DIRECTION:
            EffectSetDirection(hdr.frameId, uint32_t(uintptr_t(data)));
            return 0;
        case UI_MSG_LOCATION_TAG:
            if (kind == STATUS_MISSION)
                MissionIconUpdate(GmCtlObjOf<GmEffectStatusIcon>(hdr));
            return 0;
        case UI_MSG_EFFECT_PAIR:
            if (kind == STATUS_MISSION) {
                MissionIconUpdate(GmCtlObjOf<GmEffectStatusIcon>(hdr));
                // The mission's count reached its end: the icon plays its activation where it
                // stands (it sorts first, so the monitor would see no move to animate).
                if (CharCliGetMissionDone() && !CharCliGetMissionRemaining())
                    FrameSendMsg(hdr.frameId, GM_EFFECT_ICON_MSG_ANIMATE, nullptr, nullptr);
            }
            return 0;
        case UI_MSG_EFFECT_VALUE:
        case UI_MSG_MORALE: {
            GmEffectStatusIcon* icon = GmCtlObjOf<GmEffectStatusIcon>(hdr);
            const auto* words = static_cast<const uint32_t*>(data);
            // Both messages share this branch, so the kind must accept the one that came, and its
            // first word must name this icon's agent. The outcome of the update then chooses the
            // notice: activate while there is something to show, remove otherwise.
            if (kind != STATUS_MISSION && hdr.msgId == StatusIconAgentMsg(kind) && words &&
                words[0] == icon->agentId)
                EffectNotify(hdr.frameId,
                             StatusIconUpdate(icon) ? GM_EFFECT_NOTIFY_ACTIVATE : GM_EFFECT_NOTIFY_REMOVE);
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED:
            if (EffectIsTipPref(data))
                StatusIconTip(GmCtlObjOf<GmEffectStatusIcon>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY: {
            GmEffectStatusIcon* icon = GmCtlObjOf<GmEffectStatusIcon>(hdr);
            // After its animation the mission icon is brought up to date again, now that its image
            // child is visible.
            if (EffectAnimEnded(&icon->anim, *static_cast<const FrameNotifyData*>(data)) &&
                kind == STATUS_MISSION)
                MissionIconUpdate(icon);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (EffectIsClick(data))
                StatusIconClick(GmCtlObjOf<GmEffectStatusIcon>(hdr));
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Tries the child codes from 0 to the mission text's and skips those this kind lacks.
            // The bar is 4 units high along the top edge; the kind is tested as well, so that the
            // bar's code on another kind gets the full height.
            for (uint32_t code = 0; code <= GM_EFFECT_MISSION_CHILD_TEXT; ++code)
                if (const HFrame child = FrameGetChild(hdr.frameId, code))
                    FrameSetRect(
                        child, {0, 0},
                        {size->width, code == GM_EFFECT_MISSION_CHILD_PROGRESS && kind == STATUS_MISSION
                                          ? 4.0f
                                          : size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace

// This and the two procedures below fix the kind for StatusIconProc, which is what keeps each
// class on its own image list.
uint32_t GmEffectMissionIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return StatusIconProc(hdr, data, out, STATUS_MISSION);
}

uint32_t GmEffectCounterIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return StatusIconProc(hdr, data, out, STATUS_COUNTER);
}

uint32_t GmEffectMoraleIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return StatusIconProc(hdr, data, out, STATUS_MORALE);
}
