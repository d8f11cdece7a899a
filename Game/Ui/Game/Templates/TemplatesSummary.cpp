// The template summary: a title, the professions and what a template holds (eight skills with
// the attribute ranks, or PvP items with their upgrades), an error text for a stored template
// that cannot be read, and, with the code-button style, a button that opens the data as a code.
// Against a target agent what the agent cannot use is marked in the warning colour.
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Templates/TemplatesDialogsInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace {

constexpr uint32_t TPL_SUM_NO_TYPE = ACCOUNT_TEMPLATE_TYPES;
constexpr uint32_t TPL_SUM_TITLE_COLOR = 0xFFFFEAB8;
constexpr uint32_t TPL_SUM_MAP_FLAG_TWINS = 0x40000;
constexpr uint32_t TPL_SUM_MAP_TYPE_TWINS = 4;
constexpr uint32_t TPL_SUM_TEXT_NONE = 3;
constexpr uint32_t TPL_SUM_TEXT_JOIN = 9;
constexpr float TPL_SUM_ROW = 36;
constexpr uint32_t TPL_SUM_ROWS = ACCOUNT_EQUIP_ITEMS;

struct TplSummary {
    HFrame frameId = 0;
    AgentId agent = 0;
    uint32_t activeType = TPL_SUM_NO_TYPE;
    AccountTemplateDataEquip equip{};
    AccountTemplateDataSkill skill{};
    uint32_t templateId = 0;
    TArray<char16_t> literalTitle;
    TArray<char16_t> codedTitle;
};

struct TplSkillSummary {
    HFrame frameId = 0;
    AccountTemplateDataSkill data{};
    AgentId agent = 0;
    uint32_t shown[ACCOUNT_SKILL_SLOTS] = {};
};

struct TplEquipSummary {
    HFrame frameId = 0;
    AccountTemplateDataEquip data{};
    AgentId agent = 0;
};

void* TplSumPtr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Children of the summaries take no mouse in the read-only style.
uint32_t TplSumChildStyles(HFrame parent) {
    return FrameTestStyles(parent, TEMPLATES_SUMMARY_STYLE_READ_ONLY) ? 0x1300 : 0x300;
}

// A read-only summary's whole tree ignores the mouse: the sub-summaries' skill and item images
// (and what those images make of their own) as much as the summary's direct children.
bool TplSumReadOnly(HFrame frame) {
    for (HFrame at = frame; at; at = FrameGetParent(at)) {
        if (FrameTestStyles(at, TEMPLATES_SUMMARY_STYLE_READ_ONLY))
            return true;
        if (!FrameHasClass(at, TemplatesSkillSummaryProc) && !FrameHasClass(at, TemplatesEquipSummaryProc))
            return false;
    }
    return false;
}

HFrame TplSumMakeChild(HFrame parent, uint32_t code, FrameProc proc, void* param = nullptr) {
    const HFrame child = FrameCreate(parent, TplSumChildStyles(parent), code, proc, param, nullptr);
    if (child && TplSumReadOnly(parent))
        UiCtlMouseOff(child);
    return child;
}

HFrame TplSumTextChild(HFrame parent, uint32_t code) {
    HFrame child = FrameGetChild(parent, code);
    if (!child)
        child = TplSumMakeChild(parent, code, CtlTextMlProc);
    return child;
}

// What both sub-summaries do alike: their instance, layout, the agent (86) and the data (87),
// each redoing its profession line and, for new data, everything.
template <typename T, typename Data, void (*Create)(const FrameMsgHdr&),
          void (*Size)(HFrame, const FrameSizeMsg*), void (*Measure)(HFrame, const FrameMeasureMsg*),
          void (*Professions)(T*), void (*Fill)(T*)>
struct TplSubSummary {
    static uint32_t Proc(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                Create(hdr);
                break;
            case FRAME_MSG_DESTROY:
                TplObjFree<T>(hdr);
                break;
            case FRAME_MSG_SIZE:
                Size(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
                return 0;
            case FRAME_MSG_MEASURE:
                Measure(hdr.frameId, static_cast<const FrameMeasureMsg*>(data));
                return 0;
            case 86: {
                T* s = TplObj<T>(hdr);
                const AgentId agent = AgentId(reinterpret_cast<uintptr_t>(data));
                if (agent != s->agent) {
                    s->agent = agent;
                    Professions(s);
                }
                return 0;
            }
            case 87: {
                T* s = TplObj<T>(hdr);
                const auto* d = static_cast<const Data*>(data);
                if (d && std::memcmp(d, &s->data, sizeof s->data)) {
                    s->data = *d;
                    Professions(s);
                    Fill(s);
                    FrameRelayout(hdr.frameId);
                }
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Skill summary ----

bool TplSumMapShowsTwins() {
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId >= MISSIONS)
        return false;
    return (MissionCliGetMapFlags() & TPL_SUM_MAP_FLAG_TWINS) ||
           MissionCliGetMapType() == TPL_SUM_MAP_TYPE_TWINS;
}

uint32_t TplSumMapVariant(uint32_t skill, bool twins, bool sealed) {
    if (!twins || !skill || skill >= SKILL_COUNT)
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    if (row->relatedSkill != SKILL_COUNT && !(row->flags & TEMPLATES_SKILL_FLAG_RELATED))
        skill = row->relatedSkill;
    if (sealed && skill == TEMPLATES_SKILL_STORED_SEALED)
        skill = TEMPLATES_SKILL_SEALED;
    return skill;
}

void TplSkillProfessions(TplSkillSummary* s) {
    const HFrame line = FrameGetChild(s->frameId, TEMPLATES_SKILLS_CHILD_PROFESSIONS);
    const AccountTemplateDataSkill& d = s->data;
    uint32_t flags = 0;
    if (s->agent) {
        const bool canApply = TemplatesSkillsCanApply(s->agent, d, &flags);
        if (canApply && flags)
            AssertFailed("!(canApply && canApplyErrorFlags)", __FILE__, __LINE__);
    }
    TArray<char16_t> text, primary, secondary, plain;
    if (!d.profPrimary || d.profPrimary >= CHAR_PROFESSIONS) {
        CtlTextMlSetCodedText(line, TextEncodeIdToBuffer(&text, TPL_SUM_TEXT_NONE));
        return;
    }
    TextEncodeIdToBuffer(&plain, ConstCharGetProfessionName(d.profPrimary));
    if (flags & TEMPLATES_APPLY_PRIMARY)
        TemplatesSummaryWarningText(plain.Ptr(), &primary);
    else
        primary.Assign(plain.Ptr(), plain.Count());
    if (AcctTemplateSkillUsesSecondary(d) && d.profSecondary < CHAR_PROFESSIONS) {
        TextEncodeIdToBuffer(&plain, ConstCharGetProfessionName(d.profSecondary));
        if (flags & (TEMPLATES_APPLY_SECONDARY | TEMPLATES_APPLY_CHAPTER | TEMPLATES_APPLY_CHAPTER_B))
            TemplatesSummaryWarningText(plain.Ptr(), &secondary);
        else
            secondary.Assign(plain.Ptr(), plain.Count());
        TextEncodeToBuffer(&text, TEMPLATES_TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, primary.Ptr(),
                           TEXT_PARAM_CODED2, secondary.Ptr(), TEXT_PARAM_END);
        CtlTextMlSetCodedText(line, text.Ptr());
        return;
    }
    CtlTextMlSetCodedText(line, primary.Ptr());
}

uint32_t TplSkillRank(const AccountTemplateDataSkill& d, uint32_t skill) {
    if (!skill || skill >= SKILL_COUNT)
        return 0;
    const uint32_t attrib = ConstSkillGet(skill)->attribute;
    const uint32_t count = d.attribCount < ACCOUNT_SKILL_ATTRIBS ? d.attribCount : ACCOUNT_SKILL_ATTRIBS;
    for (uint32_t i = 0; i < count; ++i)
        if (d.attrib[i] == attrib)
            return d.attribValue[i];
    return 0;
}

void TplSkillAttribList(TplSkillSummary* s) {
    const AccountTemplateDataSkill& d = s->data;
    const uint32_t count = d.attribCount < ACCOUNT_SKILL_ATTRIBS ? d.attribCount : ACCOUNT_SKILL_ATTRIBS;
    uint32_t order[ACCOUNT_SKILL_ATTRIBS];
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // Highest rank first, equal ranks keeping their order; written last to first below.
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0 && d.attribValue[order[j]] > d.attribValue[order[j - 1]]; --j) {
            const uint32_t t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    TArray<char16_t> list;
    for (uint32_t k = count; k-- > 0;) {
        const uint32_t i = order[k];
        if (d.attrib[i] >= ATTRIB_COUNT)
            continue;
        TArray<char16_t> name;
        TextEncodeIdToBuffer(&name, ConstAttribGetName(d.attrib[i]));
        if (list.Count())
            TextAppendIdToBuffer(&list, TPL_SUM_TEXT_JOIN);
        TextAppendToBuffer(&list, TEMPLATES_TEXT_ATTRIB_LINE, TEXT_PARAM_NUM1, d.attribValue[i],
                           TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
    }
    const HFrame attribs = FrameGetChild(s->frameId, TEMPLATES_SKILLS_CHILD_ATTRIBS);
    if (!list.Count())
        TextEncodeIdToBuffer(&list, 1);
    CtlTextMlSetCodedText(attribs, list.Ptr());
    FrameShow(attribs, count != 0);
}

void TplSkillData(TplSkillSummary* s) {
    const bool twins = TplSumMapShowsTwins();
    const bool sealed = MissionCliGetMapId() < MISSIONS && ConstSealedDeckIsMap(MissionCliGetMapId());
    const HFrame parent = FrameGetParent(s->frameId);
    const bool codeButton = parent && FrameTestStyles(parent, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON);
    for (uint32_t slot = 0; slot < ACCOUNT_SKILL_SLOTS; ++slot) {
        uint32_t skill = s->data.skill[slot] < SKILL_COUNT ? s->data.skill[slot] : 0;
        skill = TplSumMapVariant(skill, twins, sealed);
        s->shown[slot] = skill;
        const HFrame image = FrameGetChild(s->frameId, slot);
        FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, TplSumPtr(skill), nullptr);
        if (!codeButton && skill) {
            const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_FIXED, 0,
                                           TplSkillRank(s->data, skill)};
            FrameSetTooltip(image, 0, GmTipSkillProc, &tip, sizeof tip);
        } else {
            FrameClearTooltip(image);
        }
    }
    TplSkillAttribList(s);
}

void TplSkillCreate(const FrameMsgHdr& hdr) {
    TplSkillSummary* s = TplObj<TplSkillSummary>(hdr);
    s->frameId = hdr.frameId;
    for (uint32_t slot = 0; slot < ACCOUNT_SKILL_SLOTS; ++slot)
        TplSumMakeChild(hdr.frameId, slot, GmCtlSkImageProc);
    TplSumMakeChild(hdr.frameId, TEMPLATES_SKILLS_CHILD_PROFESSIONS, CtlTextMlProc);
    FrameShow(TplSumMakeChild(hdr.frameId, TEMPLATES_SKILLS_CHILD_ATTRIBS, CtlTextMlProc), false);
    TplSkillProfessions(s);
    TplSkillData(s);
    FrameRegisterMsg(hdr.frameId, UI_MSG_PROFESSION_SECONDARY_BITS);
}

void TplSkillSize(HFrame id, const FrameSizeMsg* size) {
    Rect margins = {0, 0, size->width, size->height};
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(id, TEMPLATES_SKILLS_CHILD_PROFESSIONS), 0x114, &margins, &p);
    const HFrame attribs = FrameGetChild(id, TEMPLATES_SKILLS_CHILD_ATTRIBS);
    if (FrameIsShown(attribs))
        FramePlaceInMargins(attribs, 0x114, &margins, &p);
    const float side = size->width / ACCOUNT_SKILL_SLOTS;
    for (uint32_t slot = 0; slot < ACCOUNT_SKILL_SLOTS; ++slot)
        FrameSetRect(FrameGetChild(id, slot), {side * float(slot), margins.y1 - side}, {side, side});
}

void TplSkillMeasure(HFrame id, const FrameMeasureMsg* m) {
    const HFrame parent = FrameGetParent(id);
    const bool codeButton = parent && FrameTestStyles(parent, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON);
    const float side = codeButton ? 32.0f : m->width / ACCOUNT_SKILL_SLOTS;
    const float width = codeButton ? side * ACCOUNT_SKILL_SLOTS : m->width;
    float height = side;
    for (uint32_t code : {TEMPLATES_SKILLS_CHILD_PROFESSIONS, TEMPLATES_SKILLS_CHILD_ATTRIBS}) {
        const HFrame child = FrameGetChild(id, code);
        if (FrameIsShown(child))
            height += FrameMeasure(child, {width, m->height}).y;
    }
    *m->result = {width, height};
}

}  // namespace

uint32_t TemplatesSkillSummaryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using Sub = TplSubSummary<TplSkillSummary, AccountTemplateDataSkill, TplSkillCreate, TplSkillSize,
                              TplSkillMeasure, TplSkillProfessions, TplSkillData>;
    switch (hdr.msgId) {
        case 88: {
            const TplSkillSummary* s = TplObj<TplSkillSummary>(hdr);
            std::memcpy(out, s->shown, sizeof s->shown);
            return 0;
        }
        case UI_MSG_PROFESSION_SECONDARY_BITS: {
            TplSkillSummary* s = TplObj<TplSkillSummary>(hdr);
            if (data && *static_cast<const uint32_t*>(data) == s->agent && s->agent)
                TplSkillProfessions(s);
            return 0;
        }
        default:
            return Sub::Proc(hdr, data, out);
    }
}

void TemplatesSkillSummaryShown(HFrame skillSummary, uint32_t skills[ACCOUNT_SKILL_SLOTS]) {
    for (uint32_t slot = 0; slot < ACCOUNT_SKILL_SLOTS; ++slot)
        skills[slot] = 0;
    FrameSendMsg(skillSummary, 88, nullptr, skills);
}

namespace {

// ---- Equipment summary ----

void TplEquipProfession(TplEquipSummary* s) {
    const HFrame line = FrameGetChild(s->frameId, TEMPLATES_EQUIP_CHILD_PROFESSION);
    const AgentId agent = s->agent ? s->agent : CharCliAgentGetControlled();
    uint32_t flags = 0, profession = TEMPLATES_PROFESSION_ANY;
    if (agent) {
        const bool canApply = TemplatesEquipmentCanApply(agent, s->data, &flags, &profession);
        if (canApply && flags)
            AssertFailed("!(canApply && canApplyErrorFlags)", __FILE__, __LINE__);
    }
    if (profession >= CHAR_PROFESSIONS) {
        FrameShow(line, false);
        return;
    }
    TArray<char16_t> name, text;
    TextEncodeIdToBuffer(&name, ConstCharGetProfessionName(profession));
    CtlTextMlSetCodedText(
        line, flags & TEMPLATES_APPLY_PRIMARY ? TemplatesSummaryWarningText(name.Ptr(), &text) : name.Ptr());
    FrameShow(line, true);
}

void TplEquipData(TplEquipSummary* s) {
    const AccountTemplateDataEquip& d = s->data;
    const uint32_t count = d.itemCount < ACCOUNT_EQUIP_ITEMS ? d.itemCount : ACCOUNT_EQUIP_ITEMS;
    for (uint32_t row = 1; row <= TPL_SUM_ROWS; ++row) {
        const uint32_t j = row - 1;
        const AccountTemplateItem* item = j < count ? &d.item[j] : nullptr;
        // The costume slots are no part of what a template shows.
        const bool shown = item && item->slot != 7 && item->slot != 8 && item->pvpItemIndex &&
                           item->pvpItemIndex < ITEM_PVP_ITEM_COUNT;
        const HFrame image = FrameGetChild(s->frameId, row);
        FrameShow(image, shown);
        if (shown)
            GmCtlItemImageSetItem(image, item->pvpItemIndex, GM_CTL_ITEM_TYPE_PVP_ITEM, item->color);
        for (uint32_t b = 0; b < ACCOUNT_EQUIP_UPGRADES; ++b) {
            const HFrame upgrade = FrameGetChild(s->frameId, row + 10 * (b + 1));
            const bool up = shown && b < item->upgradeCount && item->upgrade[b] < ITEM_PVP_UNLOCK_COUNT;
            FrameShow(upgrade, up);
            if (up)
                GmCtlItemImageSetItem(upgrade, item->upgrade[b], GM_CTL_ITEM_TYPE_PVP_UNLOCK, 0);
        }
    }
}

uint32_t TplEquipRowUpgrades(HFrame id, uint32_t row) {
    uint32_t n = 0;
    for (uint32_t b = 0; b < ACCOUNT_EQUIP_UPGRADES; ++b)
        n += FrameIsShown(FrameGetChild(id, row + 10 * (b + 1))) ? 1 : 0;
    return n;
}

void TplEquipSize(HFrame id, const FrameSizeMsg* size) {
    Rect margins = {0, 0, size->width, size->height};
    FrameMarginsParams p = {};
    const HFrame line = FrameGetChild(id, TEMPLATES_EQUIP_CHILD_PROFESSION);
    if (FrameIsShown(line))
        FramePlaceInMargins(line, 0x114, &margins, &p);
    float top = margins.y1;
    for (uint32_t row = 1; row <= TPL_SUM_ROWS; ++row) {
        if (!FrameIsShown(FrameGetChild(id, row)))
            continue;
        top -= TPL_SUM_ROW;
        FrameSetRect(FrameGetChild(id, row), {0, top}, {TPL_SUM_ROW, TPL_SUM_ROW});
        for (uint32_t b = 0; b < ACCOUNT_EQUIP_UPGRADES; ++b)
            FrameSetRect(FrameGetChild(id, row + 10 * (b + 1)), {TPL_SUM_ROW * float(b + 1), top},
                         {TPL_SUM_ROW, TPL_SUM_ROW});
    }
}

void TplEquipMeasure(HFrame id, const FrameMeasureMsg* m) {
    Vec2 result = {0, 2};
    const HFrame line = FrameGetChild(id, TEMPLATES_EQUIP_CHILD_PROFESSION);
    if (FrameIsShown(line)) {
        const Vec2 lineSize = FrameMeasure(line, {m->width, m->height});
        result = {lineSize.x, lineSize.y + 2};
    }
    for (uint32_t row = 1; row <= TPL_SUM_ROWS; ++row) {
        if (!FrameIsShown(FrameGetChild(id, row)))
            continue;
        const float width = float(TplEquipRowUpgrades(id, row) + 1) * TPL_SUM_ROW;
        result.x = result.x > width ? result.x : width;
        result.y += TPL_SUM_ROW;
    }
    *m->result = result;
}

void TplEquipCreate(const FrameMsgHdr& hdr) {
    TplEquipSummary* s = TplObj<TplEquipSummary>(hdr);
    s->frameId = hdr.frameId;
    TplSumMakeChild(hdr.frameId, TEMPLATES_EQUIP_CHILD_PROFESSION, CtlTextMlProc);
    for (uint32_t row = 1; row <= TPL_SUM_ROWS; ++row) {
        FrameShow(TplSumMakeChild(hdr.frameId, row, GmCtlItemImageProc), false);
        for (uint32_t b = 0; b < ACCOUNT_EQUIP_UPGRADES; ++b)
            FrameShow(TplSumMakeChild(hdr.frameId, row + 10 * (b + 1), GmCtlItemImageProc), false);
    }
    TplEquipProfession(s);
}

}  // namespace

uint32_t TemplatesEquipSummaryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TplSubSummary<TplEquipSummary, AccountTemplateDataEquip, TplEquipCreate, TplEquipSize,
                         TplEquipMeasure, TplEquipProfession, TplEquipData>::Proc(hdr, data, out);
}

namespace {

// ---- The summary ----

void TplSumShowType(TplSummary* s, uint32_t type) {
    if (type > ACCOUNT_TEMPLATE_TYPES)
        AssertFailed("templateType <= ACCOUNT_TEMPLATE_TYPES", __FILE__, __LINE__);
    if (type == s->activeType)
        return;
    const HFrame id = s->frameId;
    for (uint32_t code : {TEMPLATES_SUMMARY_CHILD_SKILLS, TEMPLATES_SUMMARY_CHILD_EQUIP})
        if (const HFrame old = FrameGetChild(id, code))
            FrameDestroy(old);
    s->activeType = type;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        TplSumMakeChild(id, TEMPLATES_SUMMARY_CHILD_SKILLS, TemplatesSkillSummaryProc);
    else if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
        TplSumMakeChild(id, TEMPLATES_SUMMARY_CHILD_EQUIP, TemplatesEquipSummaryProc);
    if (!FrameTestStyles(id, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON))
        return;
    HFrame button = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_CODE);
    if (type != TPL_SUM_NO_TYPE && !button) {
        TplDlgButton(id, TEMPLATES_SUMMARY_CHILD_CODE, TEMPLATES_TEXT_CODE_BUTTON, 0x40300);
    } else if (type == TPL_SUM_NO_TYPE && button) {
        FrameDestroy(button);
    }
}

void TplSumRebuild(TplSummary* s) {
    const HFrame id = s->frameId;
    TArray<char16_t> title, error;
    if (s->templateId) {
        const char16_t* name = AccountCliTemplateGetName(s->templateId);
        title.Assign(name, StrLen(name) + 1);
        uint32_t readError = ACCOUNT_TEMPLATE_ERROR_OK;
        bool read = false;
        const uint32_t type = AccountCliTemplateGetType(s->templateId);
        if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
            read = AccountCliTemplateGetEquip(s->templateId, &s->equip, &readError);
        else if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            read = AccountCliTemplateGetSkill(s->templateId, &s->skill, &readError);
        else
            AssertFailed("No valid case for switch variable 'templateType'", __FILE__, __LINE__);
        if (read) {
            TplSumShowType(s, type);
        } else {
            TextEncodeIdToBuffer(&error,
                                 readError == ACCOUNT_TEMPLATE_ERROR_DATA   ? TEMPLATES_TEXT_READ_BAD_DATA
                                 : readError == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_READ_FILE
                                                                            : TEMPLATES_TEXT_READ_FAILED);
            TplSumShowType(s, TPL_SUM_NO_TYPE);
        }
    }
    bool literal = title.Count() > 0;
    if (s->literalTitle.Count() > 1) {
        title.Assign(s->literalTitle.Ptr(), s->literalTitle.Count());
        literal = true;
    }
    if (s->activeType == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        const HFrame sub = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_SKILLS);
        FrameSendMsg(sub, 86, TplSumPtr(s->agent), nullptr);
        FrameSendMsg(sub, 87, &s->skill, nullptr);
    } else if (s->activeType == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
        const HFrame sub = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_EQUIP);
        FrameSendMsg(sub, 86, TplSumPtr(s->agent), nullptr);
        FrameSendMsg(sub, 87, &s->equip, nullptr);
    }
    TArray<char16_t> codedTitle;
    if (s->codedTitle.Count() > 1) {
        codedTitle.Assign(s->codedTitle.Ptr(), s->codedTitle.Count());
    } else if (literal) {
        // A literal title is a coded text of one literal segment.
        TextEncodeToBuffer(&codedTitle, 8, TEXT_PARAM_LITERAL1, title.Ptr(), TEXT_PARAM_END);
    }
    if (error.Count()) {
        CtlTextMlSetCodedText(TplSumTextChild(id, TEMPLATES_SUMMARY_CHILD_ERROR), error.Ptr());
    } else if (const HFrame old = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_ERROR)) {
        FrameDestroy(old);
    }
    if (codedTitle.Count()) {
        HFrame text = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_TITLE);
        if (!text) {
            text = TplSumMakeChild(id, TEMPLATES_SUMMARY_CHILD_TITLE, CtlTextProc);
            FrameSetTextStyle(text, 7);
            FrameSendMsg(text, 94, TplSumPtr(TPL_SUM_TITLE_COLOR), nullptr);
        }
        CtlTextSetCodedText(text, codedTitle.Ptr());
    } else if (const HFrame old = FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_TITLE)) {
        FrameDestroy(old);
    }
    // What the images made of their own while they took the template stays out of the mouse's
    // way as well.
    if (FrameTestStyles(id, TEMPLATES_SUMMARY_STYLE_READ_ONLY))
        UiCtlMouseOff(id);
    FrameRelayout(id);
}

void TplSumCodeButton(TplSummary* s) {
    if (s->activeType == TPL_SUM_NO_TYPE)
        AssertFailed("ACCOUNT_TEMPLATE_TYPES != m_activeSummaryType", __FILE__, __LINE__);
    TArray<char16_t> title;
    if (const HFrame text = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_TITLE))
        CtlTextGetDecodedText(text, &title);
    if (!title.Count())
        title.Add(0);
    TArray<char16_t> code;
    if (s->activeType == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountCliTemplateSkillToCode(s->skill, &code);
    else
        AccountCliTemplateEquipToCode(s->equip, &code);
    const GmChatTemplateShow show = {0, s->activeType, &code, title.Ptr()};
    FrameBroadcastMsg(UI_MSG_TEMPLATE_SHOW_CODE, &show, nullptr);
}

void TplSumSize(HFrame id, const FrameSizeMsg* size) {
    Rect margins = {0, 0, size->width, size->height};
    const float gap = FrameGetFontHeight(id) / 2;
    FrameMarginsParams p = {};
    bool first = true;
    for (uint32_t code :
         {TEMPLATES_SUMMARY_CHILD_TITLE, TEMPLATES_SUMMARY_CHILD_SKILLS, TEMPLATES_SUMMARY_CHILD_EQUIP,
          TEMPLATES_SUMMARY_CHILD_ERROR, TEMPLATES_SUMMARY_CHILD_CODE}) {
        const HFrame child = FrameGetChild(id, code);
        if (!child)
            continue;
        if (!first)
            FrameMarginsInset(gap, 0x10, &margins);
        first = false;
        FramePlaceInMargins(child, code == TEMPLATES_SUMMARY_CHILD_CODE ? 0x114 & ~0x20u : 0x114, &margins,
                            &p);
    }
}

void TplSumMeasure(HFrame id, const FrameMeasureMsg* m) {
    const float gap = FrameGetFontHeight(id) / 2;
    Vec2 result = {0, 0};
    bool first = true;
    for (uint32_t code :
         {TEMPLATES_SUMMARY_CHILD_TITLE, TEMPLATES_SUMMARY_CHILD_SKILLS, TEMPLATES_SUMMARY_CHILD_EQUIP,
          TEMPLATES_SUMMARY_CHILD_ERROR, TEMPLATES_SUMMARY_CHILD_CODE}) {
        const HFrame child = FrameGetChild(id, code);
        if (!child)
            continue;
        const Vec2 size = FrameMeasure(child, {m->width, m->height});
        result.y += size.y + (first ? 0 : gap);
        first = false;
        const bool sub = code == TEMPLATES_SUMMARY_CHILD_SKILLS || code == TEMPLATES_SUMMARY_CHILD_EQUIP;
        if (!FrameTestStyles(id, TEMPLATES_SUMMARY_STYLE_READ_ONLY) || sub)
            result.x = result.x > size.x ? result.x : size.x;
    }
    if (FrameTestStyles(id, TEMPLATES_SUMMARY_STYLE_READ_ONLY)) {
        if (FrameGetChild(id, TEMPLATES_SUMMARY_CHILD_EQUIP) && result.x < 400)
            result.x = 400;
        result.x = result.x < m->width ? result.x : m->width;
    }
    *m->result = result;
}

void TplSumCreate(const FrameMsgHdr& hdr) {
    if (FrameTestStyles(hdr.frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) &&
        FrameTestStyles(hdr.frameId, TEMPLATES_SUMMARY_STYLE_READ_ONLY))
        AssertFailed("!FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)", __FILE__, __LINE__);
    TplSummary* s = TplObj<TplSummary>(hdr);
    s->frameId = hdr.frameId;
    if (FrameTestStyles(hdr.frameId, TEMPLATES_SUMMARY_STYLE_READ_ONLY))
        FrameSetMouseFlags(hdr.frameId, 0, ~0u);
    FrameRegisterMsg(hdr.frameId, UI_MSG_TEMPLATE_CHANGED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_TEMPLATE_REMOVED);
}

void TplSumSetText(TArray<char16_t>* field, const char16_t* text) {
    field->Clear();
    if (text)
        field->Assign(text, StrLen(text) + 1);
}

}  // namespace

uint32_t TemplatesSummaryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            TplSumCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            TplObjFree<TplSummary>(hdr);
            break;
        case FRAME_MSG_SIZE:
            TplSumSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            TplSumMeasure(hdr.frameId, static_cast<const FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == TEMPLATES_SUMMARY_CHILD_CODE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                TplSumCodeButton(TplObj<TplSummary>(hdr));
                return 0;
            }
            break;
        }
        case TEMPLATES_SUMMARY_MSG_CODED_TITLE: {
            TplSummary* s = TplObj<TplSummary>(hdr);
            const auto* text = static_cast<const char16_t*>(data);
            const bool same = text ? s->codedTitle.Count() && !StrCmp(text, s->codedTitle.Ptr(), 0xFFFFFFFF)
                                   : !s->codedTitle.Count();
            if (!same) {
                TplSumSetText(&s->codedTitle, text);
                TplSumRebuild(s);
            }
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_LITERAL_TITLE:
            TplSumSetText(&TplObj<TplSummary>(hdr)->literalTitle, static_cast<const char16_t*>(data));
            return 0;
        case TEMPLATES_SUMMARY_MSG_AGENT: {
            TplSummary* s = TplObj<TplSummary>(hdr);
            const AgentId agent = AgentId(reinterpret_cast<uintptr_t>(data));
            if (agent != s->agent) {
                s->agent = agent;
                TplSumRebuild(s);
            }
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_EQUIP: {
            TplSummary* s = TplObj<TplSummary>(hdr);
            s->templateId = 0;
            s->equip = *static_cast<const AccountTemplateDataEquip*>(data);
            TplSumShowType(s, ACCOUNT_TEMPLATE_TYPE_EQUIP);
            TplSumRebuild(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SKILL: {
            TplSummary* s = TplObj<TplSummary>(hdr);
            s->templateId = 0;
            s->skill = *static_cast<const AccountTemplateDataSkill*>(data);
            TplSumShowType(s, ACCOUNT_TEMPLATE_TYPE_SKILL);
            TplSumRebuild(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_TEMPLATE: {
            TplSummary* s = TplObj<TplSummary>(hdr);
            const uint32_t templateId = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (templateId != s->templateId) {
                s->templateId = templateId;
                if (!templateId)
                    TplSumShowType(s, TPL_SUM_NO_TYPE);
                TplSumRebuild(s);
            }
            return 0;
        }
        case UI_MSG_TEMPLATE_REMOVED: {
            // A template deleted or unloaded while shown is forgotten; its id names nothing now.
            TplSummary* s = TplObj<TplSummary>(hdr);
            if (s->templateId && uint32_t(reinterpret_cast<uintptr_t>(data)) == s->templateId) {
                s->templateId = 0;
                TplSumShowType(s, TPL_SUM_NO_TYPE);
                TplSumRebuild(s);
            }
            return 0;
        }
        case UI_MSG_TEMPLATE_CHANGED: {
            TplSummary* s = TplObj<TplSummary>(hdr);
            if (s->templateId && uint32_t(reinterpret_cast<uintptr_t>(data)) == s->templateId)
                TplSumRebuild(s);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

const char16_t* TemplatesSummaryWarningText(const char16_t* codedText, TArray<char16_t>* out) {
    if (!codedText)
        AssertFailed("codedText", __FILE__, __LINE__);
    TextEncodeToBuffer(out, 8, TEXT_PARAM_LITERAL1, u"<c=@Warning>", TEXT_PARAM_END);
    TextAppendCodedToBuffer(out, codedText);
    TextAppendToBuffer(out, 8, TEXT_PARAM_LITERAL1, u"</c>", TEXT_PARAM_END);
    return out->Ptr();
}
