/*
 * Turns skill table rows into display text, works out the rank a skill has for an agent, and
 * decides whether a skill may be used in the current map and on which target. Descriptions come
 * together in GmSkBuildDescription, which joins a type label, a text with up to three scaled
 * numbers and an attribute or title line; the range and single-rank functions differ only in the
 * ranks they pass to it. Text is passed around in coded form, as text ids with parameters. The
 * only changeable state here is the hook set, which GmSkUseHotKey consults for the call key and
 * the auto target key. The preferences and the current map are read afresh on each call.
 */
#include "Game/Ui/Game/GmSkHelpers.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/GmChat.h"

#include <algorithm>
#include <cmath>

namespace {

// Doubles as the answer for a skill type without a label: GmSkBuildDescription compares against it
// to choose the layout that has no label.
constexpr TextId SK_TEXT_EMPTY = 1;
// Returned, after a log line, when no label fits the skill.
constexpr TextId SK_TEXT_FALLBACK = 3;
constexpr TextId SK_TEXT_NUMBER = 4;
// Carries raw characters, such as colour tags and fraction signs, into coded text.
constexpr TextId SK_TEXT_LITERAL = 8;
constexpr TextId SK_TEXT_RANGE = 859;
constexpr TextId SK_TEXT_WHOLE = 876;
constexpr TextId SK_TEXT_WHOLE_NO_LABEL = 877;
constexpr TextId SK_TEXT_ATTRIBUTE_LINE = 878;
constexpr TextId SK_TEXT_TITLE_LINE = 97702;

const GmSkHooks s_skDefaultHooks{GmChatIsCallKeyDown, AvSelectIsAutoTargetHeld};
// A copy of the hooks in use, so the struct given to GmSkSetHooks need not outlive that call.
GmSkHooks s_skHooks = s_skDefaultHooks;

// {type, plain, elite, half plain, half elite, touch plain, touch elite}; 0 = no such variant.
struct SkTypeLabel {
    // The lookup key: the skill type in s_skTypeLabels, the weapon compatibility in
    // s_skAttackLabels. It is compared for equality, not as a bit mask, so a combination such as
    // 70 (64 + 4 + 2) needs its own row.
    uint32_t type;
    TextId plain;
    TextId elite;
    TextId halfPlain;
    TextId halfElite;
    TextId touchPlain;
    TextId touchElite;
};
// Types 14, 17, 18 and 22 have no row because GmSkGetTypeTextId deals with them before it searches
// this table. A new type needs a row here or it gets the fallback text.
const SkTypeLabel s_skTypeLabels[] = {
    {1, 34036, 34036, 0, 0, 0, 0},
    {2, 931, 931, 0, 0, 0, 0},
    {3, 956, 957, 0, 0, 0, 0},
    {4, 948, 949, 64890, 71977, 64891, 64889},
    {5, 946, 947, 64887, 71976, 64888, 64886},
    {6, 950, 951, 0, 0, 0, 0},
    {7, 936, 937, 82819, 82818, 64885, 64884},
    {8, 940, 941, 0, 0, 0, 0},
    {9, 32224, 32225, 0, 0, 0, 0},
    {10, 960, 961, 71979, 71978, 64895, 64894},
    {11, 32222, 32223, 0, 0, 0, 0},
    {12, 952, 953, 0, 0, 0, 0},
    {13, 52243, 52243, 0, 0, 0, 0},
    {15, 944, 945, 0, 0, 0, 0},
    {16, 942, 943, 0, 0, 0, 0},
    {19, 923, 924, 0, 0, 0, 0},
    {20, 938, 939, 0, 0, 0, 0},
    {21, 958, 959, 0, 0, 0, 0},
    {23, 32219, 32219, 0, 0, 0, 0},
    {24, 32220, 32221, 0, 0, 0, 0},
    {25, 954, 955, 0, 0, 0, 0},
    {26, 38863, 39729, 0, 0, 0, 0},
    {27, 36382, 36383, 0, 0, 0, 0},
    {28, 18450, 18451, 0, 0, 0, 0},
    {29, 51773, 51773, 0, 0, 0, 0},
};
// Attack skills providing no combo state, by weapon compatibility.
const SkTypeLabel s_skAttackLabels[] = {
    {1, 913, 914, 0, 0, 0, 0},
    {2, 915, 916, 64883, 71973, 0, 0},
    {16, 917, 918, 0, 0, 0, 0},
    {32, 36630, 36631, 0, 0, 0, 0},
    {64, 36632, 36633, 0, 0, 71975, 71974},
    {70, 40705, 40706, 0, 0, 0, 0},
    {128, 921, 922, 0, 0, 0, 0},
    {185, 919, 920, 0, 0, 0, 0},
    {255, 911, 912, 0, 0, 0, 0},
};

// Picks a row's label by flags: half range first, then touch, then the ordinary one, each with an
// elite form. For type 5, elite with half range gives 71976 and touch alone gives 64888. Only the
// plain column is tested for presence, so a row that fills it must fill the elite column beside it
// too.
TextId PickVariant(const SkTypeLabel& row, uint32_t flags) {
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    // A variant the table does not have never occurs with the type; the plain label serves.
    if ((flags & SKILLFLAG_HALF_RANGE) && row.halfPlain)
        return elite ? row.halfElite : row.halfPlain;
    if ((flags & SKILLFLAG_TOUCH) && row.touchPlain)
        return elite ? row.touchElite : row.touchPlain;
    return elite ? row.elite : row.plain;
}

// Finds the row of the current map. For a map id outside the table it returns false and leaves
// *row alone, so callers may use the row only after true.
bool CurrentMapRow(const ConstMission** row) {
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId >= MISSIONS)
        return false;
    *row = ConstMissionGetClientData(mapId);
    return true;
}

// Writes one description number into the caller's buffer. The returned string points into that
// buffer, which must stay alive and unchanged until the string has been encoded into another.
CodedString ScaledNumber(const int32_t pair[2], uint32_t rankFrom, uint32_t rankTo,
                         TArray<char16_t>* buffer) {
    const uint32_t a = ConstSkillScale(rankFrom, pair[0], pair[1]);
    const uint32_t b = ConstSkillScale(rankTo, pair[0], pair[1]);
    // The colour follows the table pair, not the results: a number that grows with rank stays
    // coloured even when a single rank is shown.
    const bool scales = pair[0] != pair[1];
    buffer->Clear();
    if (scales)
        TextAppendToBuffer(buffer, SK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"<c=#8fff8f>", TEXT_PARAM_END);
    // Equal results, as when both ranks are the same, give one number instead of a range.
    if (a == b)
        TextAppendToBuffer(buffer, SK_TEXT_NUMBER, TEXT_PARAM_NUM1, b, TEXT_PARAM_END);
    else
        TextAppendToBuffer(buffer, SK_TEXT_RANGE, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM2, b, TEXT_PARAM_END);
    if (scales)
        TextAppendToBuffer(buffer, SK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"</c>", TEXT_PARAM_END);
    return buffer->Ptr();
}

// An observer never calls a skill, whatever key is held. A null hook counts as the key being up.
bool SkCallKeyDown() {
    return s_skHooks.IsCallKeyDown && !MissionCliIsObserver() && s_skHooks.IsCallKeyDown();
}

// The character client queues the request and answers nothing: 0, request sent.
uint32_t SkUse(AgentId agent, uint32_t hotKey, AgentId target, uint32_t call) {
    CharCliSkillUse(agent, hotKey, target, call);
    return 0;
}

// Reduces an agent id that no longer validates to 0, so the targeting code has one value for no
// target.
AgentId ValidOrZero(AgentId agent) {
    return agent && AvValidate(agent) ? agent : 0;
}

}  // namespace

// Null restores the defaults. Single members may be null, since each is tested before it is
// called.
void GmSkSetHooks(const GmSkHooks* hooks) {
    s_skHooks = hooks ? *hooks : s_skDefaultHooks;
}

// Finds the label for a skill's type. Types with no label and special cases come first, then the
// general table. omitVariants strips elite, touch and half range, so the bare type name results.
// The skill id must be valid, as the row is used unchecked.
TextId GmSkGetTypeTextId(uint32_t skillId, bool omitVariants) {
    const ConstSkill* skill = ConstSkillGet(skillId);
    if (skill->type == 17 || skill->type == 18)
        return SK_TEXT_EMPTY;
    const ConstMission* map = nullptr;
    // The map is looked up only for type 29; if it has no row, the skill keeps its ordinary label.
    if (skill->type == 29 && CurrentMapRow(&map) && map->value0 == 5)
        return SK_TEXT_EMPTY;
    uint32_t flags = skill->flags;
    if (omitVariants)
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    // The full description states the range itself.
    if (!PrefGetFlag(GM_SK_PREF_CONCISE))
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    // Taken from the filtered flags, so it is false whenever omitVariants is set.
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    const uint32_t attackCompat = skill->flagWords[3];
    const uint32_t comboState = skill->selector[0];
    // Attack skills are labelled by weapon compatibility and by the combo state they provide.
    // Every path in this block returns, so type 14 never reaches the general table.
    if (skill->type == 14) {
        if (comboState == 0) {
            for (const SkTypeLabel& row : s_skAttackLabels) {
                if (row.type == attackCompat)
                    return PickVariant(row, flags);
            }
            LogMsg(2,
                   "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill "
                   "%u)",
                   attackCompat, skillId);
            return SK_TEXT_FALLBACK;
        }
        // State 0 has returned above, so states 1 to 3 index the array as 0 to 2. The elite label
        // is the id after the plain one: state 2 gives 929, or 930 when elite.
        if (comboState <= 3 && attackCompat == 8) {
            static const TextId s_comboPlain[3] = {927, 929, 925};
            return s_comboPlain[comboState - 1] + (elite ? 1 : 0);
        }
        if (comboState <= 3 && attackCompat == 185)
            return elite ? 920 : 919;
        LogMsg(2,
               "There is no string to describe an attack skill that provides combo state %u and has "
               "attackCompat "
               "flags of 0x%04x. (skill %u)",
               comboState, attackCompat, skillId);
        return SK_TEXT_FALLBACK;
    }
    // Type 22 has no label of its own: title 40 decides first, whatever the profession, and then
    // professions 2 and 8 have theirs.
    if (skill->type == 22) {
        if (skill->title == 40)
            return elite ? 73527 : 73526;
        if (skill->profession == 2)
            return elite ? 933 : 932;
        if (skill->profession == 8)
            return elite ? 935 : 934;
        LogMsg(2,
               "There is no string to describe a global skill that is associated with profession %u and "
               "title %u. (skill %u)",
               uint32_t(skill->profession), uint32_t(skill->title), skillId);
        return SK_TEXT_FALLBACK;
    }
    // Has to come before the table search, because type 6 also has an ordinary row there that
    // would match.
    if (skill->type == 6 && (skill->flags & 0x800000))
        return elite ? 92312 : 92313;
    for (const SkTypeLabel& row : s_skTypeLabels) {
        if (row.type == skill->type)
            return PickVariant(row, flags);
    }
    LogMsg(2, "There is no string to describe skill %u's type.", skillId);
    return SK_TEXT_FALLBACK;
}

CodedString GmSkGetTypeText(uint32_t skillId) {
    return TextEncodeId(GmSkGetTypeTextId(skillId, true));
}

// A skill without an attribute holds a value at or past ATTRIB_COUNT; it gets the empty text, and
// the name lookup is never given such an index.
CodedString GmSkGetAttributeName(uint32_t skillId) {
    const ConstSkill* skill = ConstSkillGet(skillId);
    if (skill->attribute >= ATTRIB_COUNT)
        return TextEncodeId(SK_TEXT_EMPTY);
    return TextEncodeId(ConstAttribGetName(skill->attribute));
}

float GmSkGetTimeSeconds(uint32_t skillId) {
    return ConstSkillGet(skillId)->activation;
}

// Formats seconds as a whole number and a quarter sign, rounded to the nearest quarter. 2.25 gives
// 2 and one quarter; 0.75 gives three quarters alone.
CodedString GmSkFormatQuarterSeconds(float seconds) {
    static const char16_t* const s_fractions[4] = {u"", u"\u00BC", u"\u00BD", u"\u00BE"};
    // No time (an instant skill) reads as nothing; a time below zero or not a number is no time.
    if (!(seconds > 0.0f))
        return TextEncodeId(SK_TEXT_EMPTY);
    uint32_t whole = uint32_t(seconds);
    uint32_t quarter = uint32_t(std::lround((seconds - float(whole)) * 4.0f));
    // Rounding can reach a full second, which has no entry in s_fractions and must be carried: 1.9
    // leaves 0.9, times 4 is 3.6, rounded to 4, so the result is 2.
    if (quarter == 4) {
        ++whole;
        quarter = 0;
    }
    // Less than a whole second shows the fraction alone; a time that rounds to nothing still
    // shows its smallest quarter rather than a bare 0.
    if (!whole && !quarter)
        quarter = 1;
    if (!whole && quarter)
        return TextEncode(SK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, s_fractions[quarter], TEXT_PARAM_END);
    const CodedString number = TextEncode(SK_TEXT_NUMBER, TEXT_PARAM_NUM1, whole, TEXT_PARAM_END);
    if (!quarter)
        return number;
    return TextConcat(number, SK_TEXT_LITERAL, TEXT_PARAM_LITERAL1, s_fractions[quarter], TEXT_PARAM_END);
}

// Builds the whole description for a span of ranks; equal ranks give single numbers. The three
// number buffers are locals that live until the text has been encoded from them.
CodedString GmSkBuildDescription(uint32_t skillId, uint32_t rankFrom, uint32_t rankTo, bool concise) {
    const ConstSkill* skill = ConstSkillGet(skillId);
    TArray<char16_t> numbers[3] = {TArray<char16_t>(128), TArray<char16_t>(128), TArray<char16_t>(128)};
    for (TArray<char16_t>& buffer : numbers)
        buffer.SetAlloc(64, 0);
    const CodedString n1 = ScaledNumber(skill->param1, rankFrom, rankTo, &numbers[0]);
    const CodedString n2 = ScaledNumber(skill->param2, rankFrom, rankTo, &numbers[1]);
    const CodedString n3 = ScaledNumber(skill->param3, rankFrom, rankTo, &numbers[2]);
    CodedString attributeLine;
    // A title takes precedence over an attribute, so the attribute is looked at only when the
    // title is out of range. Type 8 shows no attribute line even if it has one.
    if (skill->title < TITLE_COUNT)
        attributeLine = TextEncode(SK_TEXT_TITLE_LINE, TEXT_PARAM_CODED1,
                                   TextEncodeId(ConstTitleGetClientData(skill->title)->name), TEXT_PARAM_END);
    else if (skill->attribute >= ATTRIB_COUNT || skill->type == 8)
        attributeLine = TextEncodeId(SK_TEXT_EMPTY);
    else
        attributeLine = TextEncode(SK_TEXT_ATTRIBUTE_LINE, TEXT_PARAM_CODED1,
                                   TextEncodeId(ConstAttribGetName(skill->attribute)), TEXT_PARAM_END);
    const CodedString description =
        TextEncode(concise ? skill->descriptions[0] : skill->descriptions[1], TEXT_PARAM_CODED1, n1,
                   TEXT_PARAM_CODED2, n2, TEXT_PARAM_CODED3, n3, TEXT_PARAM_END);
    // Asks for the label with its variants, unlike GmSkGetTypeText, so an elite skill is labelled
    // as elite.
    const TextId label = GmSkGetTypeTextId(skillId, false);
    if (label == SK_TEXT_EMPTY)
        return TextEncode(SK_TEXT_WHOLE_NO_LABEL, TEXT_PARAM_CODED1, description, TEXT_PARAM_CODED2,
                          attributeLine, TEXT_PARAM_END);
    return TextEncode(SK_TEXT_WHOLE, TEXT_PARAM_CODED1, TextEncodeId(label), TEXT_PARAM_CODED2, description,
                      TEXT_PARAM_CODED3, attributeLine, TEXT_PARAM_END);
}

CodedString GmSkGetDescriptionRangeEx(uint32_t skillId, bool concise) {
    // Skills ranked by title span 0 to 15, the cap GmSkTitleRank applies; the others span 0 to 12.
    const uint32_t top = ConstSkillGet(skillId)->title < TITLE_COUNT ? 15 : 12;
    return GmSkBuildDescription(skillId, 0, top, concise);
}

CodedString GmSkGetDescriptionRange(uint32_t skillId) {
    return GmSkGetDescriptionRangeEx(skillId, PrefGetFlag(GM_SK_PREF_CONCISE));
}

CodedString GmSkGetDescriptionAtRank(uint32_t skillId, uint32_t rank) {
    return GmSkBuildDescription(skillId, rank, rank, PrefGetFlag(GM_SK_PREF_CONCISE));
}

// Gives the rank a skill scales with: the attribute's value for ordinary skills, or a rank derived
// from the title's current tier. Whatever is missing gives 0, and so does a negative attribute
// value.
uint32_t GmSkGetAttributeRank(uint32_t skillId, AgentId agent) {
    const ConstSkill* skill = ConstSkillGet(skillId);
    if (skill->title >= TITLE_COUNT) {
        // The server sends an agent's attributes when it pleases: until then every rank is 0.
        if (skill->attribute >= ATTRIB_COUNT || !CharCliAttribHasState(agent))
            return 0;
        const CharAttribEntry* entry = CharCliAttribGet(agent, skill->attribute);
        return entry && entry->value > 0 ? uint32_t(entry->value) : 0;
    }
    // Only the controlled character carries titles: a hero, or any other agent a window watches,
    // has rank 0.
    if (agent != CharCliAgentGetControlled())
        return 0;
    // Walks the titles the character has, until the end mark 0xFFFFFFFF, so CharCliTitleGet is
    // called only for one that was found.
    uint32_t index = 0;
    for (;;) {
        const uint32_t titleId = CharCliTitleEnum(&index);
        if (titleId == 0xFFFFFFFFu)
            return 0;
        if (titleId == skill->title)
            break;
    }
    const CharTitle title = CharCliTitleGet(skill->title);
    const uint32_t tierCount = CharCliTitleTierCount();
    // Stays zeroed when the current tier lies past the table. GmSkTitleRank gets the same index
    // and count and returns 0 in that case.
    CharTitleTier tier{0, 0, nullptr};
    if (title.currentTier < tierCount)
        tier = CharCliTitleTierGet(title.currentTier);
    return GmSkTitleRank(title.scale, title.currentTier, tierCount, tier.flags, tier.value);
}

uint32_t GmSkTitleRank(uint32_t scale, uint32_t tierIndex, uint32_t tierCount, uint32_t tierFlags,
                       uint32_t tierValue) {
    // The record comes from the server: a zero scale, a tier past the table or a tier marked as
    // decimal cannot be ranked, and the product is taken in 64 bits so that it cannot wrap.
    if (!scale || tierIndex >= tierCount || (tierFlags & 1)) {
        LOG_THROTTLED(2, "A title cannot be ranked (scale %u, tier %u of %u, tier flags 0x%x).", scale,
                      tierIndex, tierCount, tierFlags);
        return 0;
    }
    // Half the scale already reaches the cap of 15. With scale 12, a tier value of 4 gives 120 /
    // 12 = 10, while 8 gives 20 and is cut to 15. The division rounds down.
    const uint64_t rank = uint64_t(tierValue) * 30u / scale;
    return uint32_t(std::min<uint64_t>(rank, 15));
}

// Returns 1 if the skill may be used in the current map, otherwise 0. An empty slot and a map
// without a row both count as usable.
uint32_t GmSkCanUseInMap(uint32_t skillId) {
    if (!skillId)
        return 1;
    const ConstSkill* skill = ConstSkillGet(skillId);
    const ConstMission* map = nullptr;
    if (!CurrentMapRow(&map))
        return 1;
    if ((skill->flags & (0x80000 | 0x2000000)) && (map->flags & 0x40000))
        return 0;
    const bool elite = (skill->flags & SKILLFLAG_ELITE) != 0;
    // Maps of type 1 refuse elite skills, except where infoNumber2 is 20.
    if (elite && map->type == 1 && map->infoNumber2 != 20)
        return 0;
    // The deck rules apply only on a sealed deck map and with a nonzero deck preference; otherwise
    // the skill is allowed.
    const uint32_t deck = PrefGetValue(GM_SK_PREF_SEALED_DECK);
    if (ConstSealedDeckIsMap(MissionCliGetMapId()) && deck) {
        // With flag 0x400000 the related skill is looked up in the deck instead of this one.
        // SKILL_COUNT in relatedSkill means there is none.
        const uint32_t id =
            skill->relatedSkill != SKILL_COUNT && (skill->flags & 0x400000) ? skill->relatedSkill : skillId;
        // An elite skill must belong to the controlled character's primary profession, whatever
        // the deck holds.
        if (elite && skill->profession != CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled()))
            return 0;
        // The deck is searched under the skill's own profession and then under profession 0;
        // either match is enough.
        return ConstSealedDeckCheck(id, deck, skill->profession, elite) ||
                       ConstSealedDeckCheck(id, deck, 0, elite)
                   ? 1
                   : 0;
    }
    return 1;
}

// Uses the skill in a slot of the controlled character's bar and chooses its target. Candidates
// are tried in order: the preferred target, the character itself, then the other target. An empty
// slot does nothing.
uint32_t GmSkUseHotKey(AgentId agent, uint32_t hotKey) {
    if (agent != CharCliAgentGetControlled())
        AssertFailed("agentId == CharCliAgentGetControlled()", __FILE__, __LINE__);
    if (hotKey >= SKILL_HOTKEYS)
        AssertFailed("hotKey < CHAR_SKILL_HOTKEYS", __FILE__, __LINE__);
    uint32_t skillId = 0;
    uint32_t copy = 0;
    CharCliSkillBarGetHotKey(agent, hotKey, &skillId, &copy);
    if (!skillId)
        return 0;
    const uint32_t call = SkCallKeyDown() ? 1 : 0;
    // A target kind of 0 needs no target, so the request goes out at once with target 0.
    const uint32_t targetKind = ConstSkillGet(skillId)->selector[1];
    if (!targetKind)
        return SkUse(agent, hotKey, 0, call);
    const AgentId manual = ValidOrZero(AvGetManualTarget());
    const AgentId autoTarget = ValidOrZero(AvGetAutoTarget());
    // The held key puts the auto target ahead of the manual one, but only if there is a valid auto
    // target; otherwise the manual target stays first.
    const bool autoFirst = autoTarget && s_skHooks.IsAutoTargetHeld && s_skHooks.IsAutoTargetHeld();
    const AgentId first = autoFirst ? autoTarget : manual;
    if (first && CharCliSkillTargetTest(targetKind, first))
        return SkUse(agent, hotKey, first, call);
    // The character comes before the second target, so a skill that accepts its user is not sent
    // to an agent that was not the preferred choice.
    if (CharCliSkillTargetTest(targetKind, agent))
        return SkUse(agent, hotKey, agent, call);
    const AgentId other = autoFirst ? manual : autoTarget;
    if (other && CharCliSkillTargetTest(targetKind, other)) {
        const uint32_t result = SkUse(agent, hotKey, other, call);
        // Only this branch changes the selection, so that it shows the agent the skill was sent
        // to.
        AvSetTarget(other);
        return result;
    }
    // No candidate passed the test, but the request is still sent, with the manual target or 0 if
    // there is none, even when the auto target was preferred.
    return SkUse(agent, hotKey, manual, call);
}
