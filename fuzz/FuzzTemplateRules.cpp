// Template codes as players paste them, through the rules the template windows apply to them:
// the first bytes choose the place (map kind, observing) and the agent's professions, the rest is
// the code text. A code that decodes is tested for both kinds of application, explained when
// refused, and put into a chat text that decodes back. Nothing asserts.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Templates/TemplatesRules.h"
#include "fuzz/FuzzCheck.h"

#include <vector>

bool MissionCliRecvMapInfo(const void* record, void* param);

namespace FuzzTemplateRulesLocal {

namespace {

constexpr AgentId TPL_FUZZ_AGENT = 40;

struct Scope {
    Scope() {
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeContextSet(132223104000000000ull, 1000);
    }
    ~Scope() {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
};

// The code of a chat text "[name;code]".
std::vector<char16_t> CodeOf(const TArray<char16_t>& text) {
    std::vector<char16_t> code;
    const char16_t* p = text.Ptr();
    while (*p && *p != u';')
        ++p;
    for (++p; *p && *p != u']'; ++p)
        code.push_back(*p);
    code.push_back(0);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 4096)
        return 0;
    Scope scope;
    const uint32_t record[] = {409, 7, 100, uint32_t(data[0] % 3), 3, 2, uint32_t(data[0] >> 7)};
    MissionCliRecvMapInfo(record, nullptr);
    CharCliProfessionSet(TPL_FUZZ_AGENT, data[1] % 12, data[2] % 12, 0);
    CharCliProfessionSetSecondaryBits(TPL_FUZZ_AGENT, data[3]);
    MissionCliSetAccessMasks(~0u << (data[3] & 7), ~0u << (data[2] & 7));
    std::vector<char16_t> code(data + 4, data + size);
    code.push_back(0);

    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_OK;
    if (AccountCliTemplateSkillFromCode(code.data(), &skill, &error)) {
        uint32_t flags = 0;
        const bool can = TemplatesSkillsCanApply(TPL_FUZZ_AGENT, skill, &flags);
        FuzzCheck(can == (flags == 0));
        TArray<char16_t> text;
        if (flags & TEMPLATES_APPLY_EXPLAINED)
            FuzzCheck(TemplatesGetApplyErrorText(TPL_FUZZ_AGENT, flags, skill.profPrimary, skill.profSecondary, &text));
        TArray<char16_t> chat;
        TemplatesChatText(u"name", ACCOUNT_TEMPLATE_TYPE_SKILL, skill, equip, &chat);
        AccountTemplateDataSkill back;
        FuzzCheck(AccountCliTemplateSkillFromCode(CodeOf(chat).data(), &back, &error));
        FuzzCheck(back.profPrimary == skill.profPrimary);
    }
    if (AccountCliTemplateEquipFromCode(code.data(), &equip, &error)) {
        uint32_t flags = 0, profession = 0;
        const bool can = TemplatesEquipmentCanApply(TPL_FUZZ_AGENT, equip, &flags, &profession);
        FuzzCheck(can == (flags == 0));
        FuzzCheck(profession <= TEMPLATES_PROFESSION_ANY);
        TArray<char16_t> text;
        if (flags & TEMPLATES_APPLY_EXPLAINED)
            FuzzCheck(TemplatesGetApplyErrorText(TPL_FUZZ_AGENT, flags, profession % 11, 0, &text));
        TArray<char16_t> chat;
        TemplatesChatText(u"name", ACCOUNT_TEMPLATE_TYPE_EQUIP, skill, equip, &chat);
        AccountTemplateDataEquip back;
        FuzzCheck(AccountCliTemplateEquipFromCode(CodeOf(chat).data(), &back, &error));
        FuzzCheck(back.itemCount == equip.itemCount);
    }
    return 0;
}

}  // namespace FuzzTemplateRulesLocal
