// The skill tooltip: name, stat items and description, laid out in one header row over the text.
#include "Game/Ui/Game/Controls/GmTipSkill.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Builds a skill tooltip from child frames: one per stat item, one for the name and one for the
// description. Creation copies the caller's record into this object, makes the children and fills
// in the texts. Measuring and layout later find the children again by code and repeat the same
// header arithmetic, so the two must change together. While the tip is open, attribute, title and
// preference notices recompose only the description, always from the copied record.
struct TipSkill {
    HFrame frameId = 0;
    TipSkillMsgCreate create{};
};

// The stat items from the right: recharge first, so that they read the other way from the left.
constexpr uint32_t TIP_STAT_PLACE_ORDER[] = {6, 5, 1, 3, 9, 4, 7};

// Rebuilds the whole description text from the stored record, so it can run again after any
// notice. The power type picks the source of the rank: looked up for the agent, shown as a range,
// or taken from the record.
void TipRefreshDescription(TipSkill* tip) {
    const TipSkillMsgCreate& c = tip->create;
    CodedString description = nullptr;
    switch (c.powerType) {
        case TipSkillMsgCreate::POWER_AGENT:
            description = GmSkGetDescriptionAtRank(c.skillId, GmSkGetAttributeRank(c.skillId, c.agentId));
            break;
        case TipSkillMsgCreate::POWER_RANGE:
            description = GmSkGetDescriptionRange(c.skillId);
            break;
        case TipSkillMsgCreate::POWER_FIXED:
            description = GmSkGetDescriptionAtRank(c.skillId, c.rank);
            break;
        default:
            AssertFailed("No valid case for switch variable 'm_powerType'", __FILE__, __LINE__);
    }
    TArray<char16_t> text;
    TextAppendCodedToBuffer(&text, description);
    if (c.tipSkillFlags &
        (TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT | TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)) {
        // The two hints exclude each other: a record with both flags set stops at the assertion.
        if ((c.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) &&
            (c.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT))
            AssertFailed("!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)", __FILE__,
                         __LINE__);
        const TextId hint = (c.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT)
                                ? GM_TIP_SKILL_TEXT_DISABLE_AI
                                : GM_TIP_SKILL_TEXT_ENABLE_AI;
        // Starting the cursor at 0 asks for the first key bound to the hint's action, and that
        // key's name is filled into the hint text.
        uint32_t cursor = 0, key = 0;
        const CodedString keyName = FrameEnumKeys(GM_TIP_SKILL_HINT_KEY_ACTION, &cursor, &key)
                                        ? ConstKeyGetName(key)
                                        : ConstKeyGetName(GM_TIP_SKILL_HINT_KEY_ACTION);
        TextAppendIdToBuffer(&text, 7);
        TextAppendToBuffer(&text, hint, TEXT_PARAM_CODED1, keyName, TEXT_PARAM_END);
    }
    if (const HFrame child = FrameGetChild(tip->frameId, GM_TIP_SKILL_CHILD_DESCRIPTION))
        CtlTextMlSetCodedText(child, text.Ptr());
}

// The message data points to the create parameter, which is itself a pointer to the record, hence
// the double indirection. A missing record or a skill id of 0 asserts.
void TipCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* create =
        data ? static_cast<const TipSkillMsgCreate*>(*static_cast<void* const*>(data)) : nullptr;
    if (!create)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (!create->skillId)
        AssertFailed("m_skillId", __FILE__, __LINE__);
    auto* tip = GmCtlObjNew<TipSkill>(hdr, "!obj");
    tip->frameId = hdr.frameId;
    // The full record is kept because later notices need its skill, agent, power type and flags.
    tip->create = *create;
    uint32_t types[7];
    const uint32_t count = GmTipSkillStatTypes(create->skillId, types);
    // A stat's type doubles as its child code, which is how layout and measuring find the item
    // again.
    for (uint32_t i = 0; i < count; ++i) {
        if (types[i] >= GM_CTL_SKILL_STAT_TYPES)
            AssertFailed("childCode < CHILD_STAT_TERM", __FILE__, __LINE__);
        GmCtlSkStatCreate stat = {create->skillId, types[i]};
        const HFrame item = FrameCreate(hdr.frameId, 0x300, types[i], GmCtlSkStatProc, &stat, nullptr);
        FrameSetMouseFlags(item, 0, ~0u);
    }
    TArray<char16_t> name;
    const HFrame nameFrame =
        FrameCreate(hdr.frameId, 0x300, GM_TIP_SKILL_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(nameFrame, 0, ~0u);
    CtlMsgSend94(nameFrame, 0xFFFFEAB8);
    CtlTextMlSetCodedText(nameFrame, TextEncodeIdToBuffer(&name, ConstSkillGet(create->skillId)->name));
    const HFrame desc =
        FrameCreate(hdr.frameId, 0x300, GM_TIP_SKILL_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(desc, 0, ~0u);
    CtlMsgSend94(desc, 0xFFF0F0F0);
    // The description child must exist by now: the refresh looks it up by code and sets no text
    // when it is missing.
    TipRefreshDescription(tip);
    // Only the agent mode takes its rank from attributes or titles, so only it listens for their
    // changes. The preference can change the wording in each mode and is registered below for all
    // of them.
    if (create->powerType == TipSkillMsgCreate::POWER_AGENT) {
        FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
        FrameRegisterMsg(hdr.frameId, UI_MSG_TITLE_CHANGED);
    }
    FrameRegisterMsg(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
}

// Places the name, then the stat items in the space its placement leaves, then the description
// below the taller of the two.
void TipLayout(TipSkill* tip, float w, float h) {
    Rect margins = {0, 0, w, h};
    float header = 0;
    if (const HFrame name = FrameGetChild(tip->frameId, GM_TIP_SKILL_CHILD_NAME)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(name, 0x94, &margins, &params);
        header = std::max(0.0f, params.placedHeight);
    }
    Rect stats = margins;
    // The negative inset raises the stat row by 4 units, which is why 4 is taken off its height
    // below. With a name 20 high and stats 30 high the header is max(20, 26) = 26, and the
    // description starts at 31.
    FrameMarginsInset(-4, FRAME_MARGIN_TOP, &stats);
    float statExtent = 0;
    for (const uint32_t type : TIP_STAT_PLACE_ORDER) {
        const HFrame item = FrameGetChild(tip->frameId, type);
        if (!item)
            continue;
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = GM_TIP_SKILL_STAT_WIDTH;
        FramePlaceInMargins(item, 0x98, &stats, &params);
        statExtent = std::max(statExtent, params.placedHeight);
    }
    header = std::max({header, statExtent - 4, 0.0f});
    // The description starts again from the full width, not from what the name and the stats left
    // over.
    Rect rest = {0, 0, w, h};
    FrameMarginsInset(header + 5, FRAME_MARGIN_TOP, &rest);
    if (const HFrame desc = FrameGetChild(tip->frameId, GM_TIP_SKILL_CHILD_DESCRIPTION)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(desc, 0x14 | FRAME_MARGIN_FILL_H | FRAME_MARGIN_FILL_V, &rest, &params);
    }
}

// Returns the size TipLayout needs: the name plus 2 and at least 35 for each stat item across,
// then the header, a gap of 5 and the description down.
Vec2 TipMeasure(TipSkill* tip) {
    Vec2 name = {0, 0};
    if (const HFrame frame = FrameGetChild(tip->frameId, GM_TIP_SKILL_CHILD_NAME))
        name = FrameMeasureUnbounded(frame);
    float width = name.x + 2;
    float statHeight = 0;
    for (uint32_t type = 0; type < GM_CTL_SKILL_STAT_TYPES; ++type)
        if (const HFrame item = FrameGetChild(tip->frameId, type)) {
            const Vec2 size = FrameMeasureUnbounded(item);
            width += std::max(size.x, float(GM_TIP_SKILL_STAT_WIDTH));
            statHeight = std::max(statHeight, size.y);
        }
    const HFrame desc = FrameGetChild(tip->frameId, GM_TIP_SKILL_CHILD_DESCRIPTION);
    // A narrow header may widen up to what the description takes at 200. A name of 80 with three
    // stats of 35 gives 80 + 2 + 105 = 187; a description that measures 195 wide then makes the
    // tip 195.
    if (width < 200 && desc)
        width = std::max(width, FrameMeasure(desc, {200, 0}).x);
    // Height is measured last, because the line breaks depend on the final width.
    const float descHeight = desc ? FrameMeasure(desc, {width, 0}).y : 0;
    return {width, std::max({name.y, statHeight - 4, 0.0f}) + 5 + descHeight};
}

}  // namespace

// Each test adds at most one entry and there are seven tests, so the array of seven cannot
// overflow. A cost or time of zero gives no item.
uint32_t GmTipSkillStatTypes(uint32_t skillId, uint32_t out[7]) {
    const ConstSkill* s = ConstSkillGet(skillId);
    uint32_t n = 0;
    if (s->adrenaline)
        out[n++] = GM_SK_STAT_ADRENALINE;
    if (*ConstSkillGetEnergy(s->energyIndex))
        out[n++] = GM_SK_STAT_ENERGY;
    if (s->healthSacrifice)
        out[n++] = GM_SK_STAT_SACRIFICE;
    if (s->statByte && s->statByte != 99 && (s->flags & SKILL_FLAG_STAT))
        out[n++] = GM_SK_STAT_COST_MARK;
    // Both 0 and 0x7FFFFFFF mean that no recharge item is shown.
    if (s->recharge != 0 && s->recharge != 0x7FFFFFFF)
        out[n++] = GM_SK_STAT_RECHARGE;
    if (s->activation != 0)
        out[n++] = GM_SK_STAT_ACTIVATION;
    if (s->param3[0] == 0x20000)
        out[n++] = GM_SK_STAT_UPKEEP;
    return n;
}

// Most cases fall through to FrameDefProc after their own work; measuring returns 1 instead, so
// that its result stands.
uint32_t GmTipSkillProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE:
            TipCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<TipSkill>(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            TipLayout(GmCtlObjOf<TipSkill>(hdr), size->width, size->height);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = TipMeasure(GmCtlObjOf<TipSkill>(hdr));
            return 1;
        }
        // Recomposes only when the notice concerns both the tip's agent and the attribute of its
        // skill.
        case UI_MSG_ATTRIB_CHANGED: {
            TipSkill* tip = GmCtlObjOf<TipSkill>(hdr);
            const auto* notice = static_cast<const CharAttribNotice*>(data);
            if (notice && notice->entry && notice->agent == tip->create.agentId &&
                notice->entry->attrib == ConstSkillGet(tip->create.skillId)->attribute)
                TipRefreshDescription(tip);
            break;
        }
        // Here the data pointer is the title id itself, not the address of a record.
        case UI_MSG_TITLE_CHANGED: {
            TipSkill* tip = GmCtlObjOf<TipSkill>(hdr);
            if (uint32_t(reinterpret_cast<uintptr_t>(data)) == ConstSkillGet(tip->create.skillId)->title)
                TipRefreshDescription(tip);
            break;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const auto* w = static_cast<const uint32_t*>(data);
            if (w && w[0] == GM_SK_PREF_CONCISE)
                TipRefreshDescription(GmCtlObjOf<TipSkill>(hdr));
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
