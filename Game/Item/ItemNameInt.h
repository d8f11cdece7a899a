// The item name composer's state, shared by the composer (ItemName.cpp) and the per-code recipes
// (ItemMod.cpp). Only this module includes it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Item/ItemName.h"

namespace ItemNameDetail {

// Parameter kinds of the text encoder, as the plain words the varargs lists carry.
constexpr uint32_t N1 = TEXT_PARAM_NUM1;
constexpr uint32_t N2 = TEXT_PARAM_NUM2;
constexpr uint32_t C1 = TEXT_PARAM_CODED1;
constexpr uint32_t C2 = TEXT_PARAM_CODED2;
constexpr uint32_t C3 = TEXT_PARAM_CODED3;

// Composer flags.
constexpr uint32_t CF_OWN_COLOR_USED = 0x1;
constexpr uint32_t CF_DAMAGE_PREFIX = 0x2;
constexpr uint32_t CF_COLOR = 0x4;
constexpr uint32_t CF_COUNTED = 0x8;
constexpr uint32_t CF_INSCRIPTION_USED = 0x10;
constexpr uint32_t CF_PREFIX_USED = 0x20;
constexpr uint32_t CF_SUFFIX_USED = 0x40;
constexpr uint32_t CF_SKIP_GROUPS = 0x80;
constexpr uint32_t CF_PRICE = 0x100;
constexpr uint32_t CF_ALT_RESTRICT = 0x200;
constexpr uint32_t CF_ATTRIB_RESTRICT = 0x400;
constexpr uint32_t CF_CLOSING = 0x800;
constexpr uint32_t CF_SKIP_NAMING = 0x1000;
constexpr uint32_t CF_ALT_NAMES = 0x2000;

// Kinds a naming code hands to the next word.
constexpr uint32_t KIND_NONE = 0;
constexpr uint32_t KIND_INSCRIPTION = 1;
constexpr uint32_t KIND_PREFIX = 2;
constexpr uint32_t KIND_SUFFIX = 4;

constexpr uint32_t COLOR_OWN = 2;  // the item's own colour, resolved at the line's end
constexpr uint32_t NO_DAMAGE = 14;
constexpr uint32_t NO_CONDITION = 9;
constexpr uint32_t NO_KIND = 12;
constexpr uint32_t NO_COLOR = 14;

// Which part of a word a recipe reads as a number.
enum ModArg : uint8_t { ARG_NONE, ARG_B, ARG_P, ARG_V, ARG_100_MINUS_P };

// One word of a group as the main recipes read it: its parts, where it stands among the codes and
// the kind the naming code before it handed on.
struct ModWord {
    ModWord(const ItemCode* codes, uint32_t index, uint32_t first, uint32_t end, uint32_t codesEnd,
            uint32_t kind)
        : codes(codes),
          word(codes[index]),
          id(ItemCodeId(word)),
          p(ItemCodeP(word)),
          b(ItemCodeB(word)),
          v(ItemCodeV(word)),
          sp(ItemCodeSP(word)),
          index(index),
          first(first),
          end(end),
          codesEnd(codesEnd),
          kind(kind) {}

    uint32_t Arg(ModArg arg) const {
        switch (arg) {
            case ARG_B:
                return b;
            case ARG_P:
                return p;
            case ARG_V:
                return v;
            case ARG_100_MINUS_P:
                return uint32_t(100 - int32_t(p));
            default:
                return 0;
        }
    }
    // True when a later word of the group that naming reads has the same code id.
    bool LaterInGroup(uint32_t codeId) const {
        for (uint32_t i = index + 1; i < end; ++i) {
            const ItemCode w = codes[i];
            if (ItemCodeClass(w) != ITEM_CODE_CLASS_SKIP && !ItemCodeIsHidden(w) && ItemCodeId(w) == codeId)
                return true;
        }
        return false;
    }

    const ItemCode* codes;
    ItemCode word;
    uint32_t id, p, b, v;
    int32_t sp;
    uint32_t index, first, end, codesEnd, kind;
};

}  // namespace ItemNameDetail

class CItemNameComposer {
public:
    CItemNameComposer();
    CItemNameComposer(const CItemNameComposer&) = delete;
    CItemNameComposer& operator=(const CItemNameComposer&) = delete;

    void Compose(CodedString baseName, uint32_t quantity, uint32_t type, uint32_t value, uint32_t options,
                 uint32_t itemFlags, uint32_t unitValue, uint32_t price, uint32_t codeCount,
                 const ItemCode* codes, CodedString* outName, CodedString* outSingleName,
                 CodedString* outDescription);

    // The capacities of the kept buffers (for tests of their reuse).
    uint32_t BufferCapacity() const;

    // ---- Used by the recipes ----
    // Appends text id with parameters (kind, value pairs) to the current line and sets the line's
    // section and colour.
    template <typename... Args>
    void Line(uint32_t section, uint32_t color, TextId id, Args... args) {
        m_lineSection = section;
        m_colorCurr = color;
        TextAppendToBuffer(&m_line, id, args..., uint32_t(TEXT_PARAM_END));
    }
    // Appends to the restriction list, after the separator when the list is not empty.
    template <typename... Args>
    void Restrict(TextId id, Args... args) {
        if (m_restrict.Count())
            TextAppendIdToBuffer(&m_restrict, 2475);
        TextAppendToBuffer(&m_restrict, id, args..., uint32_t(TEXT_PARAM_END));
    }
    // L s/c 2436 {T, X} for X >= 0, else 2430 {T, -X}; the two texts may be replaced.
    void SignedLine(uint32_t section, uint32_t color, CodedString t, int32_t x, TextId positive = 2436,
                    TextId negative = 2430);
    void LineEnd();
    void SetPrefix(CodedString text);
    void SetSuffix(CodedString text);
    // R 2473 {attribute name, rank} with flag 0x400, while the restriction names an attribute.
    void AttribRestrict();
    void Modify(uint32_t first, uint32_t end, uint32_t codesEnd);

private:
    void Reset(CodedString baseName, uint32_t type, uint32_t value, uint32_t options, uint32_t itemFlags,
               const ItemCode* codes);
    void OpeningLines(uint32_t options, uint32_t itemFlags, uint32_t type, uint32_t price);
    void ClosingLines(uint32_t options, uint32_t itemFlags, uint32_t type, uint32_t quantity,
                      uint32_t unitValue, uint32_t price);
    void ModifyWord(uint32_t index, uint32_t first, uint32_t end, uint32_t codesEnd, uint32_t kind);
    bool RestrictionRecipe(ItemCode word, uint32_t kind);
    void MainRecipe(uint32_t index, uint32_t first, uint32_t end, uint32_t codesEnd, uint32_t kind);
    bool PlainRecipe(const ItemNameDetail::ModWord& w);
    bool SignedRecipe(const ItemNameDetail::ModWord& w);
    bool NamingRecipe(const ItemNameDetail::ModWord& w);
    bool SkillRecipe(const ItemNameDetail::ModWord& w);
    bool CheckedRecipe(const ItemNameDetail::ModWord& w);
    bool ListRecipe(const ItemNameDetail::ModWord& w);
    void AttribOfLater542(const ItemNameDetail::ModWord& w);
    void TypeNameLine(uint32_t type);
    void DamageLinesPerAttribute(uint32_t b, uint32_t p);
    void NamingCode(ItemCode word);
    void Tiered(CodedString t, uint32_t x, TextId lineText);
    void PerNumber(uint32_t p, const uint32_t* list, uint32_t count, TextId restrictText, CodedString coded);
    void DamageLine(uint32_t b, uint32_t p);
    void SkillLine(uint32_t skill, uint32_t rank, uint32_t kind);
    void SuffixWithRank(TextId name, uint32_t rank);
    void NameText(TArray<char16_t>* out, uint32_t count);
    void OpeningLine(uint32_t section, uint32_t color, TextId id);

public:
    // State of one composition (reset by Compose).
    CodedString m_baseName = nullptr;
    uint32_t m_itemFlags = 0;
    uint32_t m_type = 0;
    uint32_t m_value = 0;
    uint32_t m_attribRestrict = 51;
    uint32_t m_attribRank = 0;
    uint32_t m_damage = ItemNameDetail::NO_DAMAGE;
    TextId m_inscription = ITEM_TEXT_NONE;
    uint32_t m_kind = 0;
    uint32_t m_keptAttrib = 51;
    uint32_t m_keptNumber = 0;
    uint32_t m_skill = 0;  // remembered by code 600 for code 601
    bool m_hasSkill = false;
    uint32_t m_flags = 0;
    uint32_t m_lineSection = 2;
    uint32_t m_colorCurr = 1;
    uint32_t m_pendingKind = ItemNameDetail::KIND_NONE;
    bool m_skipNext = false;
    const ItemCode* m_codes = nullptr;

    TArray<char16_t> m_line;
    TArray<char16_t> m_restrict;
    TArray<char16_t> m_section[3];
    TArray<char16_t> m_prefix;
    TArray<char16_t> m_suffix;
    TArray<char16_t> m_scratch;
    TArray<char16_t> m_name;
    TArray<char16_t> m_nameSingle;
    TArray<char16_t> m_description;
};

// The composer of the current property context's item client.
CItemNameComposer* ItemNameGetComposer();

// The type restriction text of a value (ITEM_TEXT_NONE when the value has none).
TextId ItemTypeGetRestrictionText(uint32_t value);
