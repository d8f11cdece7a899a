// Template codes from chat and from template files: the text as the kind test and both decoders
// see it, and the same bytes as a template file's content. A code that decodes encodes back to a
// code that decodes to the same record.
#include "Game/Account/AccountCli.h"
#include "fuzz/FuzzCheck.h"

#include <cstring>
#include <vector>

namespace FuzzAccountCodeLocal {

namespace {

template <typename T>
bool Same(const T& a, const T& b) {
    return !std::memcmp(&a, &b, sizeof(T));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // The text as chat hands it over: one character per byte, then a terminator.
    std::vector<char16_t> code(data, data + size);
    code.push_back(0);
    AccountCliTemplateCodeGetType(code.data());
    AccountTemplateDataSkill skill;
    uint32_t error;
    if (AccountCliTemplateSkillFromCode(code.data(), &skill, &error)) {
        TArray<char16_t> again;
        AcctTemplateSkillToCode(skill, &again);
        AccountTemplateDataSkill back;
        FuzzCheck(AcctTemplateSkillFromCode(again.Ptr(), &back, &error) && Same(skill, back));
    } else {
        FuzzCheck(error == ACCOUNT_TEMPLATE_ERROR_DATA);
    }
    AccountTemplateDataEquip equip;
    if (AccountCliTemplateEquipFromCode(code.data(), &equip, &error)) {
        TArray<char16_t> again;
        AcctTemplateEquipToCode(equip, &again);
        AccountTemplateDataEquip back;
        FuzzCheck(AcctTemplateEquipFromCode(again.Ptr(), &back, &error) && Same(equip, back));
    }
    // The bytes as a template file holds them.
    TArray<uint8_t> bits;
    AcctTemplateTextToBits(&bits, reinterpret_cast<const char*>(data), uint32_t(size));
    CBitReader skillReader(bits);
    AcctTemplateReadSkill(&skillReader, &skill);
    CBitReader equipReader(bits);
    AcctTemplateReadEquip(&equipReader, &equip);
    // And as bits directly.
    CBitReader raw(data, uint32_t(size));
    AccountTemplateDataSkill anySkill{};
    AccountTemplateDataEquip anyEquip{};
    AcctTemplateDecode(&raw, &anySkill, &anyEquip);
    return 0;
}

}  // namespace FuzzAccountCodeLocal
