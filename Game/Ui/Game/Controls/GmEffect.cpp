// The effect monitor: which icons it holds, their order and their places.
#include "Game/Ui/Game/Controls/GmEffect.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmEffectInt.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr float EFFECT_DEFAULT_ICON_SIZE = 52.0f;
// The skill types with a group of their own, in group order from group 4.
constexpr uint32_t EFFECT_TYPE_GROUPS[] = {8, 4, 22, 5, 10, 3, 19, 12, 6};
// Groups 0 to 3 are taken by the mission, morale, counter and upkeep icons in EffectSortGroup.
constexpr uint32_t EFFECT_FIRST_TYPE_GROUP = 4;
// Follows the nine table entries, which fill groups 4 to 12; a longer table must move this number
// up.
constexpr uint32_t EFFECT_OTHER_TYPES_GROUP = 13;
// Exclusive upper bound: types 1 to 29 are known.
constexpr uint32_t EFFECT_SKILL_TYPES = 30;
// Skills of this type are part of the character's own make-up and stay out of the help guide.
constexpr uint32_t EFFECT_TYPE_NOT_RECENT = 8;

struct GmEffectObj {
    HFrame frame;
    // 0 while no agent is shown; the monitor is then empty and ignores effect messages.
    AgentId agentId;
    float iconSize;
    // Only grows, so the icon created or moved last gets the highest sibling layer.
    int32_t layerCounter;
    // Last flags sent to the icons. EffectOnMove compares against them, and EffectCreateIcon
    // passes them to each new icon.
    uint32_t directionFlags;
    // 1 clears and 2 sets the direction flag of the main axis; other values leave the direction to
    // the screen position.
    uint32_t directionOverride;
};

// An icon's user data holds its sort group, or one of two marks: unsorted, or leaving. Leaving
// icons are still children until their queued deletion, so order, layout and count must all skip
// them through this test.
bool EffectIsIcon(HFrame child) {
    const uint32_t code = FrameGetChildCode(child);
    return code && code < CTL_EFFECT_UPKEEP_TERM && FrameGetUserData(child) != GM_EFFECT_ICON_LEAVING;
}

HFrame EffectFirstChild(HFrame frame) {
    return FrameGetRelative(frame, 1, 0);
}
HFrame EffectNextChild(HFrame frame, HFrame child) {
    return FrameGetRelative(frame, 5, child);
}

// Derives the group from the child code alone, with skill icons going by their skill's type. A
// type without a group is logged and stays unsorted, so the next activation tries again.
uint32_t EffectSortGroup(uint32_t code) {
    if (code == CTL_EFFECT_MISSION)
        return 0;
    if (code == CTL_EFFECT_MORALE)
        return 1;
    if (code == CTL_EFFECT_COUNTER)
        return 2;
    if (code >= CTL_EFFECT_UPKEEP_FIRST && code < CTL_EFFECT_UPKEEP_TERM)
        return 3;
    if (code < CTL_EFFECT_SKILL_FIRST || code >= CTL_EFFECT_SKILL_TERM)
        AssertFailed("effectCode", __FILE__, __LINE__);
    // Reverses the code built in EffectAdd; the range check above keeps the subtraction from
    // wrapping.
    const uint32_t skillId = code - CTL_EFFECT_SKILL_FIRST;
    const uint32_t type = ConstSkillGet(skillId)->type;
    const uint32_t group = GmEffectSkillTypeGroup(type);
    if (group == GM_EFFECT_GROUP_UNSORTED)
        LogMsg(LOG_ERROR,
               "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. "
               "(Skill: %u) \n PLEASE REPORT THIS ERROR IN THE FORUMS!",
               type, skillId);
    return group;
}

// Keeps the children sorted by group by putting the icon in front of the first icon of a later
// group, and so behind the others of its own. Among groups 1, 4, 4, 6 an icon of group 4 lands
// just before the 6. An icon activated again therefore moves to the end of its group.
void EffectActivate(GmEffectObj* obj, HFrame icon, uint32_t code) {
    uint32_t group = FrameGetUserData(icon);
    bool changed = false;
    if (group == GM_EFFECT_GROUP_UNSORTED) {
        group = EffectSortGroup(code);
        FrameSetUserData(icon, group);
        changed = true;
    }
    HFrame stop = 0;
    for (HFrame child = EffectFirstChild(obj->frame); child; child = EffectNextChild(obj->frame, child)) {
        if (child != icon && EffectIsIcon(child) && FrameGetUserData(child) > group) {
            stop = child;
            break;
        }
    }
    bool moved = false;
    // An icon that already stands directly before the stop is left alone, which spares a new
    // layout and animation.
    if (stop && EffectNextChild(obj->frame, icon) != stop) {
        FrameSetZOrder(icon, 1, stop);
        moved = true;
    } else if (!stop && EffectNextChild(obj->frame, icon)) {
        // No later group: the icon goes behind everything, after the others of its own group.
        FrameSetZOrder(icon, 1, 0);
        moved = true;
    }
    if (moved)
        FrameInvalidate(obj->frame);
    // An icon that was just sorted for the first time animates even if it is already in place.
    if (moved || changed) {
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ANIMATE, nullptr, nullptr);
        FrameSetSiblingLayer(icon, obj->layerCounter++);
    }
}

// Creates the icon at the end of the order and lets EffectActivate sort it in. The child code
// identifies the icon, so a live icon under the same code is an error; callers check for one first
// or rely on unique ids.
void EffectCreateIcon(GmEffectObj* obj, uint32_t code, FrameProc proc, void* createParam) {
    if (const HFrame old = FrameGetChild(obj->frame, code)) {
        // An icon that asked to go and is still waiting for its removal makes room now.
        if (FrameGetUserData(old) != GM_EFFECT_ICON_LEAVING)
            AssertFailed("!FrameGetChild(ThisFrame(), effectCode)", __FILE__, __LINE__);
        FrameDestroy(old);
    }
    const uint32_t styles = FrameTestStyles(obj->frame, GM_EFFECT_STYLE_LARGE) ? 0x1300 : 0x300;
    const HFrame icon = FrameCreate(obj->frame, styles, code, proc, createParam, nullptr);
    FrameSetSiblingLayer(icon, obj->layerCounter++);
    // Sent at once because EffectOnMove tells the icons only when the flags change, which may not
    // happen again.
    FrameSendMsg(icon, GM_EFFECT_ICON_MSG_DIRECTION, reinterpret_cast<void*>(uintptr_t(obj->directionFlags)),
                 nullptr);
    // The unsorted mark makes EffectActivate work out the group and play the animation, so it must
    // be set before that call.
    FrameSetUserData(icon, GM_EFFECT_GROUP_UNSORTED);
    FrameSetZOrder(icon, 1, 0);
    EffectActivate(obj, icon, code);
}

void EffectEnsureCounter(GmEffectObj* obj) {
    if (!obj->agentId)
        AssertFailed("m_agentId", __FILE__, __LINE__);
    // A counter of 0 gets no icon.
    if (CharCliGetAgentCounter(obj->agentId) && !FrameGetChild(obj->frame, CTL_EFFECT_COUNTER))
        EffectCreateIcon(obj, CTL_EFFECT_COUNTER, GmEffectCounterIconProc,
                         reinterpret_cast<void*>(uintptr_t(obj->agentId)));
}

void EffectEnsureMorale(GmEffectObj* obj) {
    if (!obj->agentId)
        AssertFailed("m_agentId", __FILE__, __LINE__);
    const HFrame icon = FrameGetChild(obj->frame, CTL_EFFECT_MORALE);
    // 100 is the neutral morale and needs no icon. An icon on its way out doesn't count as
    // present; EffectCreateIcon destroys it and makes a new one.
    if (GmEffectMorale(obj->agentId) != 100 && (!icon || FrameGetUserData(icon) == GM_EFFECT_ICON_LEAVING))
        EffectCreateIcon(obj, CTL_EFFECT_MORALE, GmEffectMoraleIconProc,
                         reinterpret_cast<void*>(uintptr_t(obj->agentId)));
}

// Shows at most one icon per skill, since the code is built from the skill id. The mission skill
// has a code and procedure of its own. The help guide is told even when the icon already exists.
void EffectAdd(GmEffectObj* obj, const CharBuffTarget& buff) {
    if (!GmEffectBuffUsable(buff.skill, buff.buffId, false))
        return;
    if (buff.skill == GM_EFFECT_MISSION_SKILL) {
        if (!FrameGetChild(obj->frame, CTL_EFFECT_MISSION))
            EffectCreateIcon(obj, CTL_EFFECT_MISSION, GmEffectMissionIconProc, nullptr);
    } else {
        const uint32_t code = CTL_EFFECT_SKILL_FIRST + buff.skill;
        const HFrame icon = FrameGetChild(obj->frame, code);
        if (!icon || FrameGetUserData(icon) == GM_EFFECT_ICON_LEAVING) {
            // Lives on the stack, so the icon's procedure must take what it needs while it is
            // being created.
            const GmEffectSkillIconCreate create = {obj->agentId, buff.skill};
            EffectCreateIcon(obj, code, GmEffectSkillIconProc, const_cast<GmEffectSkillIconCreate*>(&create));
            if (const HFrame made = FrameGetChild(obj->frame, code))
                FrameSendMsg(made, GM_EFFECT_ICON_MSG_ADD_BUFF, const_cast<CharBuffTarget*>(&buff), nullptr);
        }
    }
    if (ConstSkillGet(buff.skill)->type != EFFECT_TYPE_NOT_RECENT)
        HelpGuideAddRecentSkill(buff.skill);
}

// Keyed by buff id instead of skill, so one skill kept up by two buffs gets two icons.
void EffectAddUpkeep(GmEffectObj* obj, const CharBuffSource& upkeep) {
    if (!GmEffectBuffUsable(upkeep.skill, upkeep.buffId, true))
        return;
    const GmEffectUpkeepIconCreate create = {obj->agentId, &upkeep};
    EffectCreateIcon(obj, CTL_EFFECT_UPKEEP_FIRST + upkeep.buffId, GmEffectUpkeepIconProc,
                     const_cast<GmEffectUpkeepIconCreate*>(&create));
}

// Fills an empty monitor from the agent's current state; later changes come in by message. With
// the upkeep style it lists only the buffs the agent is the source of, otherwise the counter, the
// morale and the buffs on the agent. The enumerators advance index themselves.
void EffectFill(GmEffectObj* obj) {
    uint32_t index = 0;
    if (FrameTestStyles(obj->frame, GM_EFFECT_STYLE_UPKEEP)) {
        while (const CharBuffSource* upkeep = CharCliBuffEnumSource(obj->agentId, &index))
            EffectAddUpkeep(obj, *upkeep);
        return;
    }
    EffectEnsureCounter(obj);
    EffectEnsureMorale(obj);
    while (const CharBuffTarget* buff = CharCliBuffEnumTarget(obj->agentId, &index))
        EffectAdd(obj, *buff);
}

void EffectSetAgent(GmEffectObj* obj, AgentId agent) {
    if (agent == obj->agentId)
        return;
    // Must be stored before EffectFill, whose helpers read it and assert that it isn't 0. With
    // agent 0 the old icons go and nothing replaces them.
    obj->agentId = agent;
    FrameDestroyChildren(obj->frame);
    if (agent)
        EffectFill(obj);
}

// Works out the growth direction from the monitor's centre on the screen. Most moves leave the
// flags as they are and end here without a new layout.
void EffectOnMove(GmEffectObj* obj) {
    Vec2 size = {0, 0};
    FrameGetGeometry(obj->frame, nullptr, &size, nullptr, nullptr);
    const Vec2 centre = FrameMapPoint(obj->frame, {size.x / 2, size.y / 2}, 0);
    const uint32_t flags = GmEffectDirectionFlags(centre, FrameGetScreenRect(), size, obj->directionOverride);
    if (flags == obj->directionFlags)
        return;
    obj->directionFlags = flags;
    for (HFrame child = EffectFirstChild(obj->frame); child; child = EffectNextChild(obj->frame, child))
        if (EffectIsIcon(child))
            FrameSendMsg(child, GM_EFFECT_ICON_MSG_DIRECTION, reinterpret_cast<void*>(uintptr_t(flags)),
                         nullptr);
    FrameInvalidate(obj->frame);
}

// The icon size shrunk to the shorter side: 52 in an area of 300 by 40 gives 40. The floor of 1
// keeps the divisions by the cell finite.
float EffectCell(float iconSize, float w, float h) {
    return std::max(1.0f, std::min(iconSize, std::min(w, h)));
}

// Places the icons in child order, which is the group order kept by EffectActivate. At 300 by 110
// with cells of 52 there are 5 icons per line and 2 lines, so the sixth icon starts the second
// line. Growing left or down starts at the far edge and steps by a negative cell.
void EffectOnSize(GmEffectObj* obj, float w, float h) {
    if (w <= 0 || h <= 0)
        return;
    const float cell = EffectCell(obj->iconSize, w, h);
    const bool horizontal = w >= h;
    const uint32_t flags = obj->directionFlags;
    const float startX = (flags & GM_EFFECT_DIR_LEFTWARDS) ? w - cell : 0;
    const float stepX = (flags & GM_EFFECT_DIR_LEFTWARDS) ? -cell : cell;
    // y runs upward here: growing downward starts at the top.
    const float startY = (flags & GM_EFFECT_DIR_DOWNWARDS) ? h - cell : 0;
    const float stepY = (flags & GM_EFFECT_DIR_DOWNWARDS) ? -cell : cell;
    const auto perLine = uint32_t(std::floor((horizontal ? w : h) / cell));
    const auto lines = uint32_t(std::floor((horizontal ? h : w) / cell));
    float x = startX, y = startY;
    uint32_t onLine = 0;
    for (HFrame child = EffectFirstChild(obj->frame); child; child = EffectNextChild(obj->frame, child)) {
        if (!EffectIsIcon(child))
            continue;
        FrameSetRect(child, {x, y}, {cell, cell});
        ++onLine;
        // Wraps only where a second line fits; in a single line further icons run on past the
        // edge.
        if (lines > 1 && onLine >= perLine) {
            onLine = 0;
            if (horizontal) {
                x = startX;
                y += stepY;
            } else {
                y = startY;
                x += stepX;
            }
        } else if (horizontal) {
            x += stepX;
        } else {
            y += stepY;
        }
    }
}

uint32_t EffectIconCount(HFrame frame) {
    uint32_t count = 0;
    for (HFrame child = EffectFirstChild(frame); child; child = EffectNextChild(frame, child))
        count += EffectIsIcon(child) ? 1 : 0;
    return count;
}

void EffectOnNotify(GmEffectObj* obj, const FrameNotifyData& notify) {
    if (!notify.childCode || notify.childCode >= CTL_EFFECT_UPKEEP_TERM)
        return;
    // A leaving icon is not activated, as that would move and animate it again while its deletion
    // is pending.
    if (notify.notifyId == GM_EFFECT_NOTIFY_ACTIVATE) {
        if (FrameGetUserData(notify.childId) != GM_EFFECT_ICON_LEAVING)
            EffectActivate(obj, notify.childId, notify.childCode);
    } else if (notify.notifyId == GM_EFFECT_NOTIFY_REMOVE) {
        // The icon asks from inside its own procedure: it leaves the order now and the tree at the
        // next safe point.
        FrameSetUserData(notify.childId, GM_EFFECT_ICON_LEAVING);
        // Hidden right away, since the frame exists until the queued deletion runs.
        FrameShow(notify.childId, false);
        FrameDeleteQueued(notify.childId);
        FrameInvalidate(obj->frame);
    }
}

void EffectOnCreate(const FrameMsgHdr& hdr) {
    auto* obj = GmCtlObjNew<GmEffectObj>(hdr, "!*hdr.param");
    obj->frame = hdr.frameId;
    obj->agentId = 0;
    obj->iconSize = EFFECT_DEFAULT_ICON_SIZE;
    obj->layerCounter = 0;
    obj->directionFlags = 0;
    obj->directionOverride = 0;
    // All four messages are registered whatever the style; EffectOwnAgent later drops those that
    // don't belong to this form of the monitor.
    for (uint32_t msg : {UI_MSG_EFFECT_VALUE, UI_MSG_MORALE, UI_MSG_BUFF_ADDED, UI_MSG_BUFF_SOURCE_ADDED})
        FrameRegisterMsg(hdr.frameId, msg);
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
}

// The message data must begin with the agent id. A match also needs the right form: upkeep
// messages pass only with the upkeep style, the others only without it.
bool EffectOwnAgent(const GmEffectObj* obj, const void* data, bool upkeepForm) {
    const auto* agent = static_cast<const uint32_t*>(data);
    return agent && obj->agentId && *agent == obj->agentId &&
           bool(FrameTestStyles(obj->frame, GM_EFFECT_STYLE_UPKEEP)) == upkeepForm;
}

}  // namespace

// Plain effects may have buff id 0; for upkeep it is refused.
bool GmEffectBuffUsable(uint32_t skillId, uint32_t buffId, bool upkeep) {
    // Ids come from the server unchecked: a bad one costs its icon, not the program. An icon needs
    // a skill, and an upkeep icon is known by its buff id.
    if (!skillId || skillId >= SKILL_COUNT || skillId >= GM_EFFECT_ID_LIMIT || buffId >= GM_EFFECT_ID_LIMIT ||
        (upkeep && !buffId)) {
        LogMsg(LOG_ERROR, "GmEffect: %s with skill %u, buff %u out of range: not shown",
               upkeep ? "upkeep" : "effect", skillId, buffId);
        return false;
    }
    return true;
}

// A stored 0 stands for no morale change and reads as the neutral 100.
int32_t GmEffectMorale(uint32_t agentId) {
    const int32_t morale = CharCliMoraleGet(agentId);
    return morale ? morale : 100;
}

// The table position gives the group: type 22 is at index 2 and gets 4 + 2 = 6. Type 7 isn't
// listed and gets 13, while types 0 and 30 are outside the known range and stay unsorted.
uint32_t GmEffectSkillTypeGroup(uint32_t skillType) {
    for (uint32_t i = 0; i < std::size(EFFECT_TYPE_GROUPS); ++i)
        if (EFFECT_TYPE_GROUPS[i] == skillType)
            return EFFECT_FIRST_TYPE_GROUP + i;
    if (skillType >= 1 && skillType < EFFECT_SKILL_TYPES)
        return EFFECT_OTHER_TYPES_GROUP;
    return GM_EFFECT_GROUP_UNSORTED;
}

// A fifth of the duration, held between 2 and 4 seconds: 5 seconds give 2, 15 give 3 and 60 give
// 4.
float GmEffectBlinkLead(float seconds) {
    return std::clamp(0.2f * seconds, 2.0f, 4.0f);
}

// An eighth of the span from blinkAt to end, within limits: a span of 2 seconds gives 0.25, one of
// 4 would give 0.5 and is cut to 0.333.
float GmEffectBlinkStep(float end, float blinkAt) {
    return std::clamp((end - blinkAt) * 0.125f, 0.0625f, 0.333f);
}

// Icons grow away from the nearer screen edge. With a root of 1600 by 900, a centre at (1400, 100)
// and a size of 300 by 50, the result is leftwards, upwards and horizontal. A square area counts
// as horizontal, as it does in EffectOnSize.
uint32_t GmEffectDirectionFlags(Vec2 centre, Vec2 root, Vec2 size, uint32_t directionOverride) {
    const bool vertical = size.y > size.x;
    uint32_t flags = (centre.x >= root.x / 2 ? GM_EFFECT_DIR_LEFTWARDS : 0u) |
                     (centre.y > root.y / 2 ? GM_EFFECT_DIR_DOWNWARDS : 0u) |
                     (vertical ? GM_EFFECT_DIR_VERTICAL : 0u);
    // The override touches only the axis the line runs along; the side on which further lines are
    // added still follows the screen position.
    const uint32_t mainAxis = vertical ? GM_EFFECT_DIR_DOWNWARDS : GM_EFFECT_DIR_LEFTWARDS;
    if (directionOverride == 1)
        flags &= ~mainAxis;
    else if (directionOverride == 2)
        flags |= mainAxis;
    return flags;
}

// Bits 2 and 4 are a horizontal pair, 1 and 8 a vertical pair. The anchor takes the opposite bit
// of placement in the pair across the line. With no flags set, placement is 5 and anchor 12; with
// only the vertical flag, placement is 5 and anchor 3.
void GmEffectTipPlacement(uint32_t directionFlags, uint32_t* placement, uint32_t* anchor) {
    const bool left = directionFlags & GM_EFFECT_DIR_LEFTWARDS;
    const bool down = directionFlags & GM_EFFECT_DIR_DOWNWARDS;
    *placement = (left ? 2u : 4u) | (down ? 8u : 1u);
    if (directionFlags & GM_EFFECT_DIR_VERTICAL)
        *anchor = (left ? 4u : 2u) | (down ? 8u : 1u);
    else
        *anchor = (left ? 2u : 4u) | (down ? 1u : 8u);
}

// Uses as many lines as fit and spreads the icons over them, rounding up. Seven icons in 300 by
// 110 with cells of 52 take 2 lines of 4, so 208 by 104. Without icons the size across the lines
// is 0.
Vec2 GmEffectMeasure(float iconSize, uint32_t icons, float w, float h) {
    const float cell = EffectCell(iconSize, w, h);
    const bool horizontal = w >= h;
    const auto perLine = uint32_t(std::floor((horizontal ? w : h) / cell));
    // A side shorter than one cell still holds one line.
    const uint32_t lines = std::max(1u, uint32_t(std::floor((horizontal ? h : w) / cell)));
    const float across = cell * float(std::min(icons, lines));
    const float along = perLine > 1 ? cell * float((icons + lines - 1) / lines) : cell;
    return horizontal ? Vec2{along, across} : Vec2{across, along};
}

float GmEffectGetDefaultIconSize() {
    return EFFECT_DEFAULT_ICON_SIZE;
}

uint32_t GmEffectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            EffectOnCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmEffectObj>(hdr);
            break;
        case GM_EFFECT_MSG_AGENT:
            EffectSetAgent(GmCtlObjOf<GmEffectObj>(hdr), AgentId(uintptr_t(data)));
            return 0;
        case GM_EFFECT_MSG_ICON_SIZE: {
            GmEffectObj* obj = GmCtlObjOf<GmEffectObj>(hdr);
            // The size arrives as the bit pattern of a float inside the pointer value, so senders
            // must pack it the same way.
            const float size = std::bit_cast<float>(uint32_t(uintptr_t(data)));
            if (size != obj->iconSize) {
                obj->iconSize = size;
                FrameInvalidate(hdr.frameId);
                FrameRelayout(hdr.frameId);
            }
            return 0;
        }
        case GM_EFFECT_MSG_OVERRIDE: {
            GmEffectObj* obj = GmCtlObjOf<GmEffectObj>(hdr);
            const auto value = uint32_t(uintptr_t(data));
            if (value != obj->directionOverride) {
                obj->directionOverride = value;
                // Refreshes the flags and informs the icons at once, without waiting for a move.
                EffectOnMove(obj);
                FrameInvalidate(hdr.frameId);
            }
            return 0;
        }
        case UI_MSG_EFFECT_VALUE:
            if (GmEffectObj* obj = GmCtlObjOf<GmEffectObj>(hdr); EffectOwnAgent(obj, data, false))
                EffectEnsureCounter(obj);
            return 0;
        case UI_MSG_MORALE:
            if (GmEffectObj* obj = GmCtlObjOf<GmEffectObj>(hdr); EffectOwnAgent(obj, data, false))
                EffectEnsureMorale(obj);
            return 0;
        case UI_MSG_BUFF_ADDED: {
            GmEffectObj* obj = GmCtlObjOf<GmEffectObj>(hdr);
            const auto* notice = static_cast<const CharAgentBuffNotice*>(data);
            // The notice's buff pointer has no type of its own; the message id decides that it is
            // a CharBuffTarget here and a CharBuffSource in the next case.
            if (notice && EffectOwnAgent(obj, &notice->agent, false))
                EffectAdd(obj, *static_cast<const CharBuffTarget*>(notice->buff));
            return 0;
        }
        case UI_MSG_BUFF_SOURCE_ADDED: {
            GmEffectObj* obj = GmCtlObjOf<GmEffectObj>(hdr);
            const auto* notice = static_cast<const CharAgentBuffNotice*>(data);
            if (notice && EffectOwnAgent(obj, &notice->agent, true))
                EffectAddUpkeep(obj, *static_cast<const CharBuffSource*>(notice->buff));
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            EffectOnNotify(GmCtlObjOf<GmEffectObj>(hdr), *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_MOVE:
            EffectOnMove(GmCtlObjOf<GmEffectObj>(hdr));
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            EffectOnSize(GmCtlObjOf<GmEffectObj>(hdr), size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // With the fill style the monitor takes the whole offered area; otherwise its size
            // follows the number of icons that aren't leaving.
            if (hdr.styles & GM_EFFECT_STYLE_FILL)
                *msg->result = {msg->width, msg->height};
            else
                *msg->result = GmEffectMeasure(GmCtlObjOf<GmEffectObj>(hdr)->iconSize,
                                               EffectIconCount(hdr.frameId), msg->width, msg->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
