// The damage monitor and its lines.
#include "Game/Ui/Game/Controls/GmDmgMonitor.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmEffectFloater.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr GrColor DMG_TEXT_COLOUR = 0xFFFF8080;
constexpr TextId TEXT_HIT_COUNT = 55319;
// Used both for the fade out and for the return to full opacity when a line is set again.
constexpr float DMG_FADE_SECONDS = 0.25f;
constexpr uint32_t DMG_STAT_DEAD = 0x10;

// The icon grows from 8 units to 48 and settles at 32, centred in its 32-unit cell.
constexpr FloaterKey DMG_OPACITY[] = {{0, 0, 1.0f}};
constexpr FloaterKey DMG_SCALE[] = {{0, 0, 8}, {0.05f, 2, 48}, {0.1f, 2, 32}};
constexpr FloaterPointKey DMG_OFFSET[] = {
    {0, 2, 16, 16},     {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16},
    {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16}, {0.05f, 2, 16, 16}};

// ---- Line ----

struct GmDmgMonitorLine {
    HFrame frame;
    // Seconds since the last DmgLineSet. It also decides which line is given up when the monitor
    // is full.
    float age;
    // Starts at 1 for the hit that made the line; the count child is shown from the second hit on.
    uint32_t hitCount;
    // Owned by the line and closed on destroy. One index is allocated once and redrawn for every
    // skill the line shows.
    HFrameImageList icons;
    uint32_t iconIndex;
    GmDmgMonitorRecord record;
};

void DmgLineHitText(GmDmgMonitorLine* line) {
    TArray<char16_t> text;
    CtlTextSetCodedText(
        FrameGetChild(line->frame, GM_DMG_LINE_CHILD_COUNT),
        TextEncodeToBuffer(&text, TEXT_HIT_COUNT, TEXT_PARAM_NUM1, line->hitCount, TEXT_PARAM_END));
}

// Tells whether the line should be mirrored, with its icon on the right. The test adds the line's
// width to its parent's mapped origin: on a 1600-unit screen the limit is 1200, so a 250-unit line
// in a list at x 1000 ends at 1250 and counts as right.
bool DmgLineOnRight(HFrame frame, float width) {
    const HFrame parent = FrameGetParent(frame);
    const Vec2 origin = FrameMapPoint(parent ? parent : frame, {0, 0}, 0);
    return origin.x + width > 0.75f * FrameGetScreenRect().x;
}

// Restarts the line for a record, whether it is a new skill or another hit of the same one: full
// opacity, age 0, new name and a fresh icon. hitCount isn't touched here, so the sender must reset
// or raise it with a message of its own.
void DmgLineSet(GmDmgMonitorLine* line, const GmDmgMonitorRecord& record) {
    const HFrame frame = line->frame;
    FrameFadeOpacity(frame, 1.0f, 1.0f, DMG_FADE_SECONDS, 4);
    line->age = 0;
    line->record = record;
    TArray<char16_t> name;
    // An id without skill data falls back to text 1 for the name.
    const ConstSkill* skill = ConstSkillGet(record.skillId);
    CtlTextSetCodedText(FrameGetChild(frame, GM_DMG_LINE_CHILD_NAME),
                        TextEncodeIdToBuffer(&name, skill ? skill->name : 1));
    // The icon is made anew instead of updated, which frees its child code and starts its
    // grow-and-settle animation again on each hit.
    if (const HFrame old = FrameGetChild(frame, GM_DMG_LINE_CHILD_ICON))
        FrameDestroy(old);
    if (line->icons) {
        UiIconSetSkillImage(line->icons, line->iconIndex, record.skillId, 0);
        Vec2 dims = {0, 0}, pos = {0, 0};
        const HGrMaterial material = FrameImageListGetImage(line->icons, line->iconIndex, &dims, &pos);
        if (material) {
            // The key counts 1, 10 and 3 belong to DMG_OPACITY, DMG_OFFSET and DMG_SCALE and must
            // change with those arrays.
            const EffectFloaterCreate create = {material,    {pos.x, pos.y, pos.x + dims.x, pos.y + dims.y},
                                                1,           1,
                                                DMG_OPACITY, 1,
                                                DMG_OFFSET,  10,
                                                DMG_SCALE,   3};
            const HFrame icon = FrameCreate(frame, 0x100, GM_DMG_LINE_CHILD_ICON, GmEffectFloaterProc,
                                            const_cast<EffectFloaterCreate*>(&create), nullptr);
            // The image handle is released once the icon frame has been created; it isn't kept in
            // the line.
            HandleClose(reinterpret_cast<HandleRec*>(material));
            TipSkillMsgCreate tip = {};
            tip.skillId = record.skillId;
            tip.powerType = 1;
            FrameSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
            Vec2 size = {0, 0};
            FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
            // The tooltip's two placement values swap when the line is mirrored, in step with the
            // side test of DmgLineLayout.
            const bool right = DmgLineOnRight(frame, size.x);
            FrameSetTooltipPlacement(icon, right ? 12 : 10, right ? 10 : 12, {0, 0});
            FrameSetMouseFlags(icon, 0x10, 0);
        }
    }
    DmgLineHitText(line);
    FrameRelayout(frame);
}

// Here data points to the create parameter, which in turn points to a record. Without a record the
// line stays free, with skillId 0, until a SET message arrives.
void DmgLineCreate(const FrameMsgHdr& hdr, void* data) {
    auto* line = GmCtlObjNew<GmDmgMonitorLine>(hdr, "!*hdr.param");
    line->frame = hdr.frameId;
    line->age = 0;
    line->hitCount = 1;
    line->record = {};
    line->icons = UiIconCreateImageList(10, 0);
    line->iconIndex = line->icons ? FrameImageListAllocIndex(line->icons) : 0;
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    const uint32_t styles[2] = {0x100, 0x8101};
    for (uint32_t code : {GM_DMG_LINE_CHILD_NAME, GM_DMG_LINE_CHILD_COUNT}) {
        // Child codes 1 and 2 index the styles array as code - 1, so the two codes must stay
        // consecutive from 1.
        const HFrame text = FrameCreate(hdr.frameId, styles[code - 1], code, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(DMG_TEXT_COLOUR)), nullptr);
        FrameSetTextStyle(text, 7);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
    }
    // A single hit shows no number; GM_DMG_LINE_MSG_HIT reveals this child.
    FrameShow(FrameGetChild(hdr.frameId, GM_DMG_LINE_CHILD_COUNT), false);
    // The prepare message carries the elapsed seconds that drive DmgLineAge; without it lines
    // would neither age nor fade.
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_PREPARE);
    if (const auto* record =
            static_cast<const GmDmgMonitorRecord*>(data ? *static_cast<void**>(data) : nullptr))
        DmgLineSet(line, *record);
}

// Fades a line in two steps over several calls: past the age limit it starts the fade, and once
// nearly transparent it clears skillId so that DmgMonitorDamage can reuse the line. The frame
// itself stays in the list. Age keeps growing while the mouse or the player's death holds the
// line, so an overdue line starts to fade as soon as the hold ends.
void DmgLineAge(GmDmgMonitorLine* line, float seconds) {
    line->age += seconds;
    const AgentId self = CharCliAgentGetControlled();
    // For an observer the dead state doesn't hold the lines, as the condition below lets them fade
    // regardless.
    const bool dead = self && (GmAgentStatusGetSource().statusFlags(self) & DMG_STAT_DEAD);
    const HFrame icon = FrameGetChild(line->frame, GM_DMG_LINE_CHILD_ICON);
    const bool hovered = icon && FrameHasMouseFocus(icon);
    // The lines stay while the player lies dead to read what killed the character.
    if ((MissionCliIsObserver() || !dead) && !hovered && line->age > GM_DMG_LINE_FADE_AFTER &&
        line->record.skillId) {
        // Only a fully opaque line starts the fade, so later calls don't restart it while it runs.
        if (FrameGetOpacity(line->frame) >= 1.0f)
            FrameFadeOpacity(line->frame, 1.0f, 0.0f, DMG_FADE_SECONDS, 0);
        if (FrameGetOpacity(line->frame) < 0.05f)
            line->record.skillId = 0;
    }
    FrameInvalidateContent(line->frame);
}

// Places the children inward from the icon's side, which is right or left by DmgLineOnRight. Each
// inset narrows the margins for the next child, so the order of the steps fixes the columns.
void DmgLineLayout(HFrame frame, float w, float h) {
    if (w <= 0 || h <= 0)
        return;
    const bool right = DmgLineOnRight(frame, w);
    FrameSetTooltipPlacement(frame, right ? 12 : 10, right ? 12 : 10, {right ? -32.0f : 32.0f, 0});
    const float font = FrameGetFontHeight(frame);
    Rect margins = {0, 0, w, h};
    // Takes off the same half font height that GmDmgMonitorLineHeight adds. With font height 16
    // the line is 40 high and 32 remain for the icon.
    FrameMarginsInset(font / 2, FRAME_MARGIN_TOP, &margins);
    const uint32_t side = right ? FRAME_MARGIN_RIGHT : FRAME_MARGIN_LEFT;
    if (const HFrame icon = FrameGetChild(frame, GM_DMG_LINE_CHILD_ICON)) {
        FrameMarginsParams params = {
            FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
            32,
            32,
            0,
            0,
            0,
            0};
        // Placement works on a copy, so the insets that follow start from the untouched margins.
        Rect copy = margins;
        FramePlaceInMargins(icon, right ? 24u : 20u, &copy, &params);
    }
    FrameMarginsInset(font / 2 + 32, side, &margins);
    if (const HFrame count = FrameGetChild(frame, GM_DMG_LINE_CHILD_COUNT)) {
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_EXACT, 25, 0, 0, 0, 0, 0};
        Rect copy = margins;
        FramePlaceInMargins(count, right ? 138u : 134u, &copy, &params);
    }
    FrameMarginsInset(font, side, &margins);
    const HFrame name = FrameGetChild(frame, GM_DMG_LINE_CHILD_NAME);
    // With font height 16 the insets take 8 + 32 + 16 = 56 from the width, so a line narrower than
    // 156 units hides its name.
    if (margins.x1 - margins.x0 < 100) {
        FrameShow(name, false);
    } else {
        FrameShow(name, true);
        FrameMarginsParams params = {};
        FramePlaceInMargins(name, right ? 10u : 6u, &margins, &params);
    }
}

// ---- Monitor ----

struct GmDmgMonitorObj {
    HFrame frame;
    // Both 0 until the first size message, so no new line fits before then.
    float width, height;
    // Running number given to each added list item. It isn't lowered when items go, so a number
    // isn't handed out twice.
    uint32_t lines;
};

float DmgMonitorLineHeight(HFrame frame) {
    return GmDmgMonitorLineHeight(FrameGetFontHeight(frame));
}

// Asks the line by message; the record starts zeroed, so a frame that doesn't answer reads as a
// free line.
GmDmgMonitorRecord DmgLineRecord(HFrame line) {
    GmDmgMonitorRecord record = {};
    FrameSendMsg(line, GM_DMG_LINE_MSG_RECORD, nullptr, &record);
    return record;
}

// Finds a line for the hit in this order: the line that already shows the skill, the first free
// line, a new line if the height allows, then the line with the greatest age. Skill 0 is ignored
// because that id marks a free line.
void DmgMonitorDamage(GmDmgMonitorObj* obj, int32_t amount, uint32_t skillId) {
    if (!skillId)
        return;
    HelpGuideAddRecentSkill(skillId);
    const HFrame list = FrameGetChild(obj->frame, GM_DMG_MONITOR_CHILD_LIST);
    const GmDmgMonitorRecord hit = {amount, skillId};
    HFrame free = 0;
    uint32_t items = 0;
    HFrame oldest = 0;
    float oldestAge = -1;
    uint32_t code = 0;
    for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code)) {
        ++items;
        const GmDmgMonitorRecord record = DmgLineRecord(item);
        if (record.skillId == skillId) {
            // Amounts add up: 12 followed by 30 is stored as 42. SET goes first and rewrites the
            // old count, then HIT raises it and shows the number. A line already fading is brought
            // back by the same SET.
            GmDmgMonitorRecord sum = {record.amount + amount, skillId};
            FrameSendMsg(item, GM_DMG_LINE_MSG_SET, &sum, nullptr);
            FrameSendMsg(item, GM_DMG_LINE_MSG_HIT, nullptr, nullptr);
            return;
        }
        if (!record.skillId && !free)
            free = item;
        float age = 0;
        FrameSendMsg(item, GM_DMG_LINE_MSG_AGE, nullptr, &age);
        // Starting from -1 lets a line of age 0 qualify; among equal ages the first in the list
        // wins.
        if (age > oldestAge) {
            oldestAge = age;
            oldest = item;
        }
    }
    HFrame target = free;
    // Counts the line to be added: at 40 units each, a height of 200 takes a fifth line (5 x 40 =
    // 200) but not a sixth.
    if (!target && float(items + 1) * DmgMonitorLineHeight(obj->frame) <= obj->height) {
        // The record travels as the create parameter and the line sets itself from it, so no SET
        // message is needed.
        CtlFrameListAddItem(list, 0, obj->lines++, GmDmgMonitorLineProc,
                            const_cast<GmDmgMonitorRecord*>(&hit));
        return;
    }
    if (!target)
        target = oldest;
    if (!target) {
        // Before the first size, or in a monitor lower than one line, there is no line to show it in.
        LogMsg(LOG_DEBUG, "GmDmgMonitor: no line for skill %u in a monitor %.1f high", skillId, obj->height);
        return;
    }
    // RESET must come before SET, since SET writes the count text from hitCount and the old
    // skill's count would show otherwise.
    FrameSendMsg(target, GM_DMG_LINE_MSG_RESET, nullptr, nullptr);
    FrameSendMsg(target, GM_DMG_LINE_MSG_SET, const_cast<GmDmgMonitorRecord*>(&hit), nullptr);
}

void DmgMonitorSize(GmDmgMonitorObj* obj, float w, float h) {
    if (w <= 0 || h <= 0)
        return;
    obj->width = w;
    obj->height = h;
    const HFrame list = FrameGetChild(obj->frame, GM_DMG_MONITOR_CHILD_LIST);
    FrameSetRect(list, Vec2{0, 0}, Vec2{w, h});
    // Rounds down to whole lines: a height of 130 with 40-unit lines gives 3, so items from the
    // fourth on are dropped by their code.
    const auto fit = uint32_t(h / DmgMonitorLineHeight(obj->frame));
    uint32_t kept = 0, code = 0;
    HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code);
    while (item) {
        uint32_t nextCode = 0;
        // The following item is fetched before the current one may be dropped, because the lookup
        // needs the current code to still be in the list.
        const HFrame next = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &nextCode);
        if (++kept > fit)
            FrameSendMsg(list, 88, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
        item = next;
        code = nextCode;
    }
}

}  // namespace

float GmDmgMonitorLineHeight(float fontHeight) {
    return fontHeight / 2 + 32;
}

uint32_t GmDmgMonitorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* obj = GmCtlObjNew<GmDmgMonitorObj>(hdr, "!*hdr.param");
            obj->frame = hdr.frameId;
            obj->width = obj->height = 0;
            obj->lines = 0;
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            const HFrame list =
                FrameCreate(hdr.frameId, 0, GM_DMG_MONITOR_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
            FrameSetMouseFlags(list, 0, 0xFFFFFFFFu);
            FrameRegisterMsg(hdr.frameId, UI_MSG_AGENT_DAMAGE_TAKEN);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmDmgMonitorObj>(hdr);
            break;
        case UI_MSG_AGENT_DAMAGE_TAKEN:
            // The first word is the signed amount, the second the skill id; a message without data
            // is ignored.
            if (const auto* words = static_cast<const uint32_t*>(data))
                DmgMonitorDamage(GmCtlObjOf<GmDmgMonitorObj>(hdr), int32_t(words[0]), words[1]);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            DmgMonitorSize(GmCtlObjOf<GmDmgMonitorObj>(hdr), size->width, size->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmDmgMonitorLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            DmgLineCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY: {
            auto* line = static_cast<GmDmgMonitorLine*>(*hdr.param);
            // The image list must be closed before the line object that holds its handle is freed.
            if (line && line->icons)
                FrameImageListClose(line->icons);
            GmCtlObjFree<GmDmgMonitorLine>(hdr);
            break;
        }
        case GM_DMG_LINE_MSG_RESET: {
            GmDmgMonitorLine* line = GmCtlObjOf<GmDmgMonitorLine>(hdr);
            // Only the count goes back to its start; skill, age and icon are replaced by the SET
            // that follows.
            line->hitCount = 1;
            FrameShow(FrameGetChild(hdr.frameId, GM_DMG_LINE_CHILD_COUNT), false);
            return 0;
        }
        case GM_DMG_LINE_MSG_AGE:
            *static_cast<float*>(out) = GmCtlObjOf<GmDmgMonitorLine>(hdr)->age;
            return 0;
        case GM_DMG_LINE_MSG_RECORD:
            *static_cast<GmDmgMonitorRecord*>(out) = GmCtlObjOf<GmDmgMonitorLine>(hdr)->record;
            return 0;
        case GM_DMG_LINE_MSG_HIT: {
            GmDmgMonitorLine* line = GmCtlObjOf<GmDmgMonitorLine>(hdr);
            ++line->hitCount;
            DmgLineHitText(line);
            FrameShow(FrameGetChild(hdr.frameId, GM_DMG_LINE_CHILD_COUNT), true);
            return 0;
        }
        case GM_DMG_LINE_MSG_SET:
            if (data)
                DmgLineSet(GmCtlObjOf<GmDmgMonitorLine>(hdr), *static_cast<const GmDmgMonitorRecord*>(data));
            return 0;
        case FRAME_MSG_PREPARE:
            // Without data the call counts as zero seconds: the line doesn't age, but the fade
            // checks still run.
            DmgLineAge(GmCtlObjOf<GmDmgMonitorLine>(hdr), data ? *static_cast<const float*>(data) : 0.0f);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            DmgLineLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        // Takes the offered width and a height from the font alone, the same one the monitor uses
        // to count how many lines fit.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, GmDmgMonitorLineHeight(FrameGetFontHeight(hdr.frameId))};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
