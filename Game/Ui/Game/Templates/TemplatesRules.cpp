// The template rules: capture, the applicability tests, application and the refusal texts.
#include "Game/Ui/Game/Templates/TemplatesRules.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmItemHelpers.h"

namespace {

// Row words past the id and the name: a PvP item's profession is its word 4, an upgrade's its
// word 6.
constexpr uint32_t TPL_PVP_ITEM_PROFESSION = 2;
constexpr uint32_t TPL_PVP_UNLOCK_PROFESSION = 4;
// Tested on the item already worn in a slot. An item without this flag is never replaced by
// TemplatesEquipmentApply.
constexpr uint32_t TPL_ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t TPL_EQUIP_VALUE = 255;

// An index past the table gives TEMPLATES_PROFESSION_ANY, which the caller treats as no
// restriction, so the table is never read out of range.
uint32_t TplItemProfession(uint32_t pvpItemIndex) {
    return pvpItemIndex < ITEM_PVP_ITEM_COUNT
               ? ConstItemPvpGetItem(pvpItemIndex)->word[TPL_PVP_ITEM_PROFESSION]
               : TEMPLATES_PROFESSION_ANY;
}

// Does the same for an upgrade, whose profession lies in a different word of its row.
uint32_t TplUnlockProfession(uint32_t unlock) {
    return unlock < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlock)->word[TPL_PVP_UNLOCK_PROFESSION]
                                          : TEMPLATES_PROFESSION_ANY;
}

const char16_t* TplProfessionName(uint32_t profession, TArray<char16_t>* text) {
    return TextEncodeIdToBuffer(text, ConstCharGetProfessionName(profession));
}

}  // namespace

// Turns a skill id into the one a template keeps. Zero and ids outside the table come back
// unchanged.
uint32_t TemplatesSkillStoredId(uint32_t skill) {
    if (!skill || skill >= SKILL_COUNT)
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    // A related skill equal to SKILL_COUNT means there is none. The sealed test comes after this
    // step, so it also catches a skill whose related skill is the sealed one.
    if ((row->flags & TEMPLATES_SKILL_FLAG_RELATED) && row->relatedSkill != SKILL_COUNT)
        skill = row->relatedSkill;
    return skill == TEMPLATES_SKILL_SEALED ? TEMPLATES_SKILL_STORED_SEALED : skill;
}

// Overwrites the whole record with the agent's professions, attributes and skill bar. Nothing from
// an earlier capture survives.
void TemplatesGetAgentSkillData(AgentId agent, AccountTemplateDataSkill* data) {
    if (!data)
        AssertFailed("skillData", __FILE__, __LINE__);
    *data = {};
    data->profPrimary = CharCliAgentGetProfessionPrimary(agent);
    data->profSecondary = CharCliAgentGetProfessionSecondary(agent);
    // A template code carries fewer attributes than the record has room for: what the code cannot
    // carry is left out, so that every captured build can be shown and shared as a code.
    constexpr uint32_t kept = ACCOUNT_SKILL_ATTRIBS - 1;
    // Limits the log to one line per capture, however many attributes are left out.
    bool logged = false;
    uint32_t index = 0;
    // An agent without attribute state yields no entries, and the capture goes on with the skill
    // bar.
    while (const CharAttribEntry* entry =
               CharCliAttribHasState(agent) ? CharCliAttribEnumListed(agent, &index) : nullptr) {
        // Unspent attributes are skipped silently. This also makes the later cast of the rank to
        // unsigned harmless, since it is at least 1 by then.
        if (entry->baseValue < 1)
            continue;
        // A rank of exactly ACCOUNT_SKILL_RANK_MAX still fits. The loop continues after a misfit,
        // as a later entry may be fine.
        if (data->attribCount >= kept || entry->baseValue > int32_t(ACCOUNT_SKILL_RANK_MAX) ||
            entry->attrib >= ATTRIB_COUNT) {
            if (!logged)
                LogMsg(LOG_ERROR,
                       "Template of agent %u: attribute %u (rank %d) does not fit a template; left out",
                       agent, entry->attrib, entry->baseValue);
            logged = true;
            continue;
        }
        data->attrib[data->attribCount] = entry->attrib;
        data->attribValue[data->attribCount] = uint32_t(entry->baseValue);
        ++data->attribCount;
    }
    // The test comes before the decrement, so with 8 slots this visits 7 down to 0 and stops
    // without wrapping.
    for (uint32_t slot = ACCOUNT_SKILL_SLOTS; slot-- > 0;) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetHotKey(agent, slot, &skill, &copy);
        data->skill[slot] = skill < SKILL_COUNT ? TemplatesSkillStoredId(skill) : 0;
    }
    // Out-of-range professions become 0 before normalizing, so AcctTemplateSkillNormalize sees
    // values below CHAR_PROFESSIONS.
    if (data->profPrimary >= CHAR_PROFESSIONS)
        data->profPrimary = 0;
    if (data->profSecondary >= CHAR_PROFESSIONS)
        data->profSecondary = 0;
    AcctTemplateSkillNormalize(data);
}

// Gathers every reason against applying the template as flag bits and returns true when there are
// none. While observing, the place is the one reason given and the rest is not examined.
bool TemplatesSkillsCanApply(AgentId agent, const AccountTemplateDataSkill& data, uint32_t* flagsOut) {
    if (!agent)
        AssertFailed("targetAgentId", __FILE__, __LINE__);
    uint32_t flags = 0;
    if (MissionCliIsObserver()) {
        flags = TEMPLATES_APPLY_NOT_HERE;
    } else {
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
            flags |= TEMPLATES_APPLY_NOT_HERE;
        if (CharCliAgentGetProfessionPrimary(agent) != data.profPrimary)
            flags |= TEMPLATES_APPLY_PRIMARY;
        // Chapter access and the unlocked professions are tested for the controlled agent alone.
        // For another agent a secondary profession raises no flag here.
        if (AcctTemplateSkillUsesSecondary(data) && agent == CharCliAgentGetControlled()) {
            const uint32_t chapter = ConstCharGetProfessionChapter(data.profSecondary);
            // A chapter of 32 or more would make the shift undefined, so it gets no bit and counts
            // as closed under both masks.
            const uint32_t bit = chapter < 32 ? 1u << chapter : 0;
            const uint32_t mask = MissionCliGetAccessMask();
            const uint32_t maskB = MissionCliGetAccessMaskB();
            // One mask decides whether the chapter is open, but both are reported when it is not.
            // With chapter 2 the bit is 4; if maskB is 1 and decides, the chapter is closed, and a
            // mask of 5 contains the bit, so just TEMPLATES_APPLY_CHAPTER_B is set.
            const bool open = (CharCliControlledSummaryBit() ? maskB : mask) & bit;
            if (!open) {
                if (!(maskB & bit))
                    flags |= TEMPLATES_APPLY_CHAPTER_B;
                if (!(mask & bit))
                    flags |= TEMPLATES_APPLY_CHAPTER;
            }
            if (!(CharCliAgentGetProfessionMask(agent) & (1u << data.profSecondary)))
                flags |= TEMPLATES_APPLY_SECONDARY;
        }
    }
    if (flagsOut)
        *flagsOut = flags;
    return flags == 0;
}

// Checks the place and that no item or upgrade belongs to a profession other than the agent's
// primary. The result can be false with no flag set, so callers must use the return value and not
// the flags alone.
bool TemplatesEquipmentCanApply(AgentId agent, const AccountTemplateDataEquip& data, uint32_t* flagsOut,
                                uint32_t* professionOut) {
    if (!agent)
        AssertFailed("targetAgentId", __FILE__, __LINE__);
    uint32_t flags = 0;
    uint32_t profession = TEMPLATES_PROFESSION_ANY;
    bool refused = false;
    if (MissionCliIsObserver()) {
        flags = TEMPLATES_APPLY_NOT_HERE;
    } else if (agent == CharCliAgentGetControlled() && !CharCliControlledSummaryBit()) {
        // This refusal carries no flag and leaves the profession at TEMPLATES_PROFESSION_ANY.
        // TemplatesGetApplyErrorText has no text for it.
        refused = true;
    } else {
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
            flags |= TEMPLATES_APPLY_NOT_HERE;
        const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
        // Clamped so that a bad count cannot lead past the item array. The upgrade count below is
        // treated the same way.
        const uint32_t count = data.itemCount < ACCOUNT_EQUIP_ITEMS ? data.itemCount : ACCOUNT_EQUIP_ITEMS;
        for (uint32_t i = 0; i < count; ++i) {
            const AccountTemplateItem& item = data.item[i];
            // The range test comes first, which keeps the shift within bounds.
            if (item.slot >= ITEM_EQUIP_SLOTS || !GmItemEquipMaskTest(1u << item.slot))
                continue;
            uint32_t found[ACCOUNT_EQUIP_UPGRADES + 1];
            uint32_t n = 0;
            // An item with an index is judged by its own profession. Upgrades are looked at just
            // when there is no index.
            if (item.pvpItemIndex) {
                found[n++] = TplItemProfession(item.pvpItemIndex);
            } else {
                const uint32_t upgrades =
                    item.upgradeCount < ACCOUNT_EQUIP_UPGRADES ? item.upgradeCount : ACCOUNT_EQUIP_UPGRADES;
                for (uint32_t u = upgrades; u-- > 0;)
                    found[n++] = TplUnlockProfession(item.upgrade[u]);
            }
            for (uint32_t k = 0; k < n; ++k) {
                if (found[k] == TEMPLATES_PROFESSION_ANY || found[k] >= CHAR_PROFESSIONS)
                    continue;
                // The last restricted profession met is the one handed back, even if it matches.
                // Upgrades are gathered from the highest down, so upgrade 0 wins: with primary 1
                // and upgrades for professions 3 and 1, the result is 3 with
                // TEMPLATES_APPLY_PRIMARY set.
                profession = found[k];
                if (profession != primary)
                    flags |= TEMPLATES_APPLY_PRIMARY;
            }
        }
    }
    if (flagsOut)
        *flagsOut = flags;
    if (professionOut)
        *professionOut = profession;
    return !refused && flags == 0;
}

// Requires that TemplatesSkillsCanApply agrees. The secondary profession is changed first, because
// the attributes and skills that follow may belong to it.
void TemplatesSkillsApply(AgentId agent, const AccountTemplateDataSkill& data) {
    if (!TemplatesSkillsCanApply(agent, data, nullptr))
        AssertFailed("TemplatesSkillsCanApply(targetAgentId, templateData, NULL)", __FILE__, __LINE__);
    if (AcctTemplateSkillUsesSecondary(data))
        CharCliChangeSecondaryProfession(agent, data.profSecondary);
    const uint32_t count =
        data.attribCount < ACCOUNT_SKILL_ATTRIBS ? data.attribCount : ACCOUNT_SKILL_ATTRIBS;
    // The server may not have sent the agent's attributes yet: then there are none to set.
    if (CharCliAttribHasState(agent))
        CharCliAttribRequestSet(agent, count, data.attrib, data.attribValue);
    else
        LogMsg(LOG_ERROR, "Skill template: agent %u has no attributes yet; only the bar is set", agent);
    CharCliSkillBarLoad(agent, ACCOUNT_SKILL_SLOTS, data.skill);
}

// Requires that TemplatesEquipmentCanApply agrees, then requests one item per usable record. A
// record that cannot be used is skipped and the others still go through.
void TemplatesEquipmentApply(AgentId agent, const AccountTemplateDataEquip& data) {
    if (!TemplatesEquipmentCanApply(agent, data, nullptr, nullptr))
        AssertFailed("TemplatesEquipmentCanApply(targetAgentId, templateData, NULL, NULL)", __FILE__,
                     __LINE__);
    // Whatever the function's name, its result is used as an inventory id. Zero or an unknown id
    // ends the call before anything is requested.
    const uint32_t inventory = GmItemGetAgentGold(agent);
    if (!inventory || !ItemCliHasInventoryId(inventory)) {
        LogMsg(LOG_ERROR, "Equipment template: agent %u has no inventory; nothing applied", agent);
        return;
    }
    const bool controlled = agent == CharCliAgentGetControlled();
    const uint32_t count = data.itemCount < ACCOUNT_EQUIP_ITEMS ? data.itemCount : ACCOUNT_EQUIP_ITEMS;
    for (uint32_t i = 0; i < count; ++i) {
        const AccountTemplateItem& item = data.item[i];
        // A record that no code could hold (read from elsewhere) is skipped, never sent.
        if (item.slot >= ITEM_EQUIP_SLOTS || item.pvpItemIndex >= ITEM_PVP_ITEM_COUNT ||
            item.upgradeCount > ACCOUNT_EQUIP_UPGRADES)
            continue;
        bool active = false;
        const uint32_t equipped = ItemCliGetEquippedItem(inventory, item.slot, &active);
        const bool pvp =
            equipped && ItemCliValidate(equipped) && (ItemCliGetData(equipped)->flags & TPL_ITEM_FLAG_PVP);
        // An empty slot may be filled, but a worn item without the PvP flag stays where it is.
        if (equipped && !pvp)
            continue;
        // For the controlled agent, an index of 0 is filled in from the item already worn, so the
        // template can change that item's upgrades and color. If the slot is empty there is
        // nothing to take it from, and the record is skipped. For other agents 0 is passed on as
        // it is.
        uint32_t index = item.pvpItemIndex;
        if (controlled) {
            // An item whose details have not come yet names no index: its slot waits for another try.
            if (!index && equipped && ItemCliIsDetailLoaded(equipped))
                index = ItemCliGetPvpItemIndex(equipped);
            if (!index || index >= ITEM_PVP_ITEM_COUNT)
                continue;
        }
        // One upgrade outside the table drops the whole item, so no item is requested with part of
        // its upgrades. The count was checked above, which keeps this loop inside the array.
        bool upgradesValid = true;
        for (uint32_t u = 0; u < item.upgradeCount; ++u)
            upgradesValid = upgradesValid && item.upgrade[u] < ITEM_PVP_UNLOCK_COUNT;
        if (!upgradesValid)
            continue;
        ItemCliPvpItemCreate(inventory, index, item.upgradeCount, item.upgrade, item.color, item.slot,
                             TPL_EQUIP_VALUE);
    }
}

// Turns refusal flags into one message, with the primary profession first, then the chapters, then
// the secondary. Both professions passed in are the template's. With TEMPLATES_APPLY_NOT_HERE
// alone it returns false and leaves the text empty.
bool TemplatesGetApplyErrorText(AgentId agent, uint32_t flags, uint32_t primary, uint32_t secondary,
                                TArray<char16_t>* text) {
    if (!text)
        AssertFailed("codedError", __FILE__, __LINE__);
    text->Clear();
    if (!(primary < CHAR_PROFESSIONS && secondary < CHAR_PROFESSIONS))
        AssertFailed("profession < CHAR_PROFESSIONS", __FILE__, __LINE__);
    // Each name needs its own buffer, since all of them must stay intact until the single encode
    // call has read them.
    TArray<char16_t> first, second, third;
    if (flags & TEMPLATES_APPLY_PRIMARY) {
        TArray<char16_t> agentName;
        TextAppendCodedToBuffer(&agentName, CharCliAgentGetName(agent));
        // The remainder in this call keeps the agent's own profession inside the name table, which
        // the check above does not cover.
        TextEncodeToBuffer(
            text, TEMPLATES_TEXT_PRIMARY, TEXT_PARAM_CODED1, TplProfessionName(primary, &first),
            TEXT_PARAM_CODED2,
            TplProfessionName(CharCliAgentGetProfessionPrimary(agent) % CHAR_PROFESSIONS, &second),
            TEXT_PARAM_CODED3, agentName.Ptr(), TEXT_PARAM_END);
        return true;
    }
    TextId id = 0;
    const uint32_t chapters = flags & (TEMPLATES_APPLY_CHAPTER | TEMPLATES_APPLY_CHAPTER_B);
    // Both chapter bits together have their own text, so this test stands before the single ones.
    // The missing secondary is reported when neither chapter bit is set.
    if (chapters == (TEMPLATES_APPLY_CHAPTER | TEMPLATES_APPLY_CHAPTER_B))
        id = TEMPLATES_TEXT_CHAPTER_BOTH;
    else if (chapters == TEMPLATES_APPLY_CHAPTER)
        id = TEMPLATES_TEXT_CHAPTER;
    else if (chapters == TEMPLATES_APPLY_CHAPTER_B)
        id = TEMPLATES_TEXT_CHAPTER_B;
    else if (flags & TEMPLATES_APPLY_SECONDARY)
        id = TEMPLATES_TEXT_SECONDARY;
    if (!id)
        return false;
    // TemplatesSkillsCanApply raises these flags for the controlled agent alone, so another agent
    // here means that flags and agent do not belong together.
    if (agent != CharCliAgentGetControlled())
        AssertFailed("targetAgentId == CharCliAgentGetControlled()", __FILE__, __LINE__);
    if (!secondary)
        AssertFailed("profSecondary != CHAR_PROFESSION_NONE", __FILE__, __LINE__);
    if (id == TEMPLATES_TEXT_SECONDARY) {
        TextEncodeToBuffer(text, id, TEXT_PARAM_CODED1, TplProfessionName(secondary, &first), TEXT_PARAM_END);
    } else {
        // The chapter is worked out again from the secondary profession, so the caller must pass
        // the same one that was tested.
        TextEncodeToBuffer(
            text, id, TEXT_PARAM_CODED1, TplProfessionName(secondary, &first), TEXT_PARAM_CODED2,
            TextEncodeIdToBuffer(&second, ConstChapterGetName(ConstCharGetProfessionChapter(secondary))),
            TEXT_PARAM_END);
    }
    return true;
}

// Accepts the local store and the known types. After that check, whatever is not the skill type is
// named as equipment.
const char16_t* TemplatesGetTypeName(uint32_t store, uint32_t type, TArray<char16_t>* text) {
    if (store != ACCOUNT_TEMPLATE_STORE_LOCAL || type >= ACCOUNT_TEMPLATE_TYPES)
        AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
    return TextEncodeIdToBuffer(text, type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_TYPE_SKILLS
                                                                          : TEMPLATES_TEXT_TYPE_EQUIPMENT);
}
