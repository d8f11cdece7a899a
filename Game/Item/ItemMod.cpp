// The modifier step of the name composer: the recipes that turn one group of code words into text
// of the current line, its restriction list, the prefix or suffix, or composer state.
//
// The words come from the server, so every parameter that indexes a table is checked here: a word
// whose parameter lies outside its table adds nothing.
#include "Game/Const/Const.h"
#include "Game/Item/ItemNameInt.h"

#include <algorithm>
#include <iterator>

namespace ItemNameDetail {

// Every TextEncode call in this step passes this value last, after its C1, C2 or N1 pairs, so a
// new call needs it there too.
constexpr uint32_t ITEM_MOD_END = TEXT_PARAM_END;

// Codes 606, 611 and 615 index this list directly, so the position of an entry is part of the code
// format and new texts can only go at the end. The empty entries hold their places: removing entry
// 10 would make index 11 read 84432 instead of 84431.
constexpr TextId s_modListT[] = {ITEM_TEXT_NONE, 2444,  2445,  2446,           2448,  2449, 2450,
                                 2447,           74690, 74699, ITEM_TEXT_NONE, 84431, 84432};
constexpr TextId s_modListU[] = {69416, 69417, 69418, 69419, 69420};

// The attribute texts that groups 45 to 50 expand to. The order within an array is the order in
// which the lines are written, and one text may belong to several groups, as 2078 does in 45 and
// 46.
constexpr TextId s_attribGroup45[] = {2104, 2078, 2092, 2098, 2146};
constexpr TextId s_attribGroup46[] = {2078, 2080, 2082, 2084};
constexpr TextId s_attribGroup47[] = {2092, 2086, 2090, 2088};
constexpr TextId s_attribGroup48[] = {2098, 2094, 2096, 2100, 2102};
constexpr TextId s_attribGroup49[] = {2104, 2106, 2110, 2108};
constexpr TextId s_attribGroup50[] = {2144, 2148, 2150, 2146};
// An unowned view of a text array. DamageLinesPerAttribute also points one at a local variable, so
// a copy must not outlive the array behind it.
struct ItemModTextList {
    const TextId* texts;
    uint32_t count;
};
// Indexed by the attribute id minus 45, so the rows must stay in id order without gaps. The counts
// are written by hand and must match the arrays above, since the loop that reads them has no other
// bound.
constexpr ItemModTextList s_attribGroups[] = {
    {s_attribGroup45, 5}, {s_attribGroup46, 4}, {s_attribGroup47, 4},
    {s_attribGroup48, 5}, {s_attribGroup49, 4}, {s_attribGroup50, 4},
};

// Indexed by a rank from 1 to 3. Entry 0 only keeps the index equal to the rank, as SuffixWithRank
// does not read it.
constexpr TextId s_rankText[] = {ITEM_TEXT_NONE, 2394, 2395, 2396};

// The numbers PerNumber puts into the restriction of each line, one line per entry in this order.
// ListRecipe passes the lengths as plain numbers, so a list that changes size needs its calls
// changed as well.
constexpr uint32_t s_perNumber135[] = {1, 3, 5};
constexpr uint32_t s_perNumber123[] = {1, 2, 3};
constexpr uint32_t s_perNumber1234[] = {1, 2, 3, 4};
constexpr uint32_t s_perNumber80[] = {80, 60, 40, 20};

// An entry of a fixed text list; none past its end.
TextId ItemModListAt(const TextId* list, uint32_t count, uint32_t index) {
    // The index comes straight from a code word, so it is compared before the read. Callers get
    // ITEM_TEXT_NONE both for an index past the end and for an empty entry, and handle the two
    // alike.
    return index < count ? list[index] : ITEM_TEXT_NONE;
}

// The suffix text for code 650, chosen by attribute id. Only ten attributes have one. For any
// other the caller still writes its line and restriction and leaves the suffix alone.
TextId ItemModSuffix650(uint32_t p) {
    switch (p) {
        case 0:
            return 79276;
        case 6:
            return 79277;
        case 12:
            return 79279;
        case 16:
            return 79278;
        case 17:
            return 79280;
        case 23:
            return 79281;
        case 35:
            return 79282;
        case 36:
            return 79283;
        case 40:
            return 79284;
        case 44:
            return 79285;
        default:
            return ITEM_TEXT_NONE;
    }
}

// The main recipes of one restriction and one line, "R r {rc, rn}; L s/c t {lc, ln}", as rows: a
// zero text or ARG_NONE leaves that part out.
struct PlainRow {
    // This is the search key of PlainRowOf, so it must be unique and ascending through the table.
    uint16_t id;
    // Without restrictCoded the restriction is written as bare text and restrictNumber is not
    // looked at, so a restriction with a number needs both texts.
    TextId restrict, restrictCoded;
    ModArg restrictNumber;
    uint8_t section, color;
    // Unlike the restriction, a line may carry a number without a coded text: row 555 has a zero
    // lineCoded and ARG_B, and gives Line(1, OWN, 2466, N1, number).
    TextId line, lineCoded;
    ModArg lineNumber;
};
constexpr uint8_t OWN = uint8_t(COLOR_OWN);
// The rows must stay sorted by id, because PlainRowOf searches them by halves and an entry out of
// order may not be found. MainRecipe tries this table before the recipe groups, so adding an id
// that a group already handles would replace that group's recipe.
constexpr PlainRow s_plainRows[] = {
    {514, 2485, 0, ARG_NONE, 1, OWN, 2430, 2372, ARG_B},
    {515, 0, 0, ARG_NONE, 1, OWN, 2431, 2374, ARG_100_MINUS_P},
    {516, 0, 0, ARG_NONE, 1, OWN, 2431, 2375, ARG_100_MINUS_P},
    {517, 0, 0, ARG_NONE, 1, OWN, 2431, 2379, ARG_B},
    {518, 0, 0, ARG_NONE, 1, OWN, 2431, 2380, ARG_B},
    {519, 2439, 2376, ARG_P, 1, OWN, 2430, 56143, ARG_B},
    {520, 2487, 0, ARG_NONE, 1, OWN, 2430, 56143, ARG_B},
    {521, 2488, 0, ARG_NONE, 1, OWN, 2430, 56143, ARG_B},
    {522, 2490, 0, ARG_NONE, 1, OWN, 2430, 56143, ARG_B},
    {523, 0, 0, ARG_NONE, 1, OWN, 2430, 2383, ARG_B},
    {524, 0, 0, ARG_NONE, 1, OWN, 2430, 2385, ARG_B},
    {525, 0, 0, ARG_NONE, 1, OWN, 2430, 2386, ARG_B},
    {526, 0, 0, ARG_NONE, 1, OWN, 2430, 2387, ARG_B},
    {528, 0, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {530, 2477, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {531, 2477, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {533, 2480, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {534, 2480, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {535, 2484, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {536, 2485, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {537, 2487, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {538, 2492, 2386, ARG_P, 1, OWN, 2436, 2372, ARG_B},
    {539, 2491, 2386, ARG_P, 1, OWN, 2436, 2372, ARG_B},
    {540, 2488, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_B},
    {541, 0, 0, ARG_NONE, 1, OWN, 2437, 2374, ARG_P},
    {544, 2439, 2376, ARG_P, 1, OWN, 2432, 2375, ARG_NONE},
    {547, 0, 0, ARG_NONE, 1, OWN, 2437, 2380, ARG_B},
    {549, 2478, 0, ARG_NONE, 1, OWN, 2437, 2380, ARG_B},
    {550, 2487, 0, ARG_NONE, 1, OWN, 2437, 2380, ARG_B},
    {551, 2492, 2386, ARG_P, 1, OWN, 2437, 2380, ARG_B},
    {552, 2491, 2386, ARG_P, 1, OWN, 2437, 2380, ARG_B},
    {553, 2488, 0, ARG_NONE, 1, OWN, 2437, 2380, ARG_B},
    {554, 2490, 0, ARG_NONE, 1, OWN, 2437, 2380, ARG_B},
    {555, 0, 0, ARG_NONE, 1, OWN, 2466, 0, ARG_B},
    {557, 0, 0, ARG_NONE, 1, OWN, 2436, 2383, ARG_B},
    {559, 2487, 0, ARG_NONE, 1, OWN, 2436, 2383, ARG_B},
    {560, 2492, 2386, ARG_P, 1, OWN, 2436, 2383, ARG_B},
    {561, 2491, 2386, ARG_P, 1, OWN, 2436, 2383, ARG_B},
    {562, 2488, 0, ARG_NONE, 1, OWN, 2436, 2383, ARG_B},
    {564, 0, 0, ARG_NONE, 1, OWN, 2436, 2386, ARG_P},
    {566, 2487, 0, ARG_NONE, 1, OWN, 2436, 2386, ARG_P},
    {567, 2488, 0, ARG_NONE, 1, OWN, 2436, 2386, ARG_P},
    {568, 2490, 0, ARG_NONE, 1, OWN, 2436, 2386, ARG_P},
    {571, 2439, 2376, ARG_B, 1, OWN, 2465, 0, ARG_NONE},
    {574, 0, 0, ARG_NONE, 1, OWN, 2437, 2373, ARG_B},
    {575, 2439, 2376, ARG_P, 1, OWN, 2437, 2373, ARG_B},
    {580, 0, 0, ARG_NONE, 0, 1, 2464, 0, ARG_P},
    {581, 0, 0, ARG_NONE, 1, 0, 2438, 2377, ARG_V},
    {593, 0, 0, ARG_NONE, 1, OWN, 2438, 2384, ARG_B},
    {594, 0, 0, ARG_NONE, 1, OWN, 2438, 2388, ARG_P},
    {596, 0, 0, ARG_NONE, 1, OWN, 2439, 2391, ARG_B},
    {602, 2439, 2376, ARG_B, 1, OWN, 2467, 0, ARG_NONE},
    {607, 0, 0, ARG_NONE, 1, OWN, 2470, 0, ARG_NONE},
    {608, 0, 0, ARG_NONE, 1, OWN, 2469, 0, ARG_NONE},
    {610, 0, 0, ARG_NONE, 1, 1, 2505, 0, ARG_NONE},
    {628, 53730, 0, ARG_NONE, 1, OWN, 2436, 2372, ARG_P},
    {639, 0, 0, ARG_NONE, 1, OWN, 2430, 56143, ARG_P},
};

// The plain row of a code id (the rows are in id order); null when its recipe is not plain.
const PlainRow* PlainRowOf(uint32_t id) {
    // The search stops at the first row whose id is not below the key, which need not be a match:
    // 527 has no row and lands on 528, while 640 runs off the end. Hence the test for the end
    // first, then for equality.
    const PlainRow* at = std::lower_bound(std::begin(s_plainRows), std::end(s_plainRows), id,
                                          [](const PlainRow& row, uint32_t key) { return row.id < key; });
    return at != std::end(s_plainRows) && at->id == id ? at : nullptr;
}

// Shortens the many calls that need a text id as a coded argument.
CodedString Id(TextId id) {
    return TextEncodeId(id);
}

// Coded names from the game data; null when the parameter lies outside the table.
CodedString AttribName(uint32_t attrib) {
    // ATTRIB_COUNT bounds the lookup because the id may come unchecked from a word. Callers test
    // the range themselves before they use the result, so that a null name does not end up inside
    // a line.
    return attrib < ATTRIB_COUNT ? Id(ConstAttribGetName(attrib)) : nullptr;
}
CodedString DamageName(uint32_t damage) {
    // NO_DAMAGE serves both as the bound of the table and as the mark for no damage type, so one
    // comparison covers both. NO_KIND and NO_CONDITION work the same way below.
    return damage < NO_DAMAGE ? Id(ConstCharGetDamageName(damage)) : nullptr;
}
CodedString KindName(uint32_t kind) {
    return kind < NO_KIND ? Id(ConstCharGetKindName(kind)) : nullptr;
}
CodedString ConditionName(uint32_t condition) {
    return condition < NO_CONDITION ? Id(ConstCharGetConditionName(condition)) : nullptr;
}
const ConstSkill* Skill(uint32_t skill) {
    // Null for a skill id outside the table. The recipes then give up on the whole word rather
    // than write a line without its skill name.
    return skill < SKILL_COUNT ? ConstSkillGet(skill) : nullptr;
}

}  // namespace ItemNameDetail

// Adds the restriction for the attribute and rank held in the composer, not for parameters of the
// current word. The recipes call it after writing their line and before LineEnd, and without a
// valid attribute the line simply stays unrestricted.
void CItemNameComposer::AttribRestrict() {
    using namespace ItemNameDetail;
    // The restriction is set from a 10-bit parameter, and codes may write it without one set.
    if (m_attribRestrict >= ATTRIB_COUNT)
        return;
    Restrict(2473, C1, Id(ConstAttribGetName(m_attribRestrict)), N1, m_attribRank);
    m_flags |= CF_ATTRIB_RESTRICT;
}

// Writes an amount that depends on the item type. Types 4, 13 and 16 get x, type 7 gets 3 * x and
// type 19 gets 2 * x, each on a single line. Any other type gets three lines. All paths end their
// lines here, so the caller must not add to them.
void CItemNameComposer::Tiered(CodedString t, uint32_t x, TextId lineText) {
    using namespace ItemNameDetail;
    switch (m_type) {
        case 4:
        case 13:
        case 16:
            Line(1, COLOR_OWN, lineText, C1, t, N1, x);
            LineEnd();
            return;
        case 7:
            Line(1, COLOR_OWN, lineText, C1, t, N1, 3 * x);
            LineEnd();
            return;
        case 19:
            Line(1, COLOR_OWN, lineText, C1, t, N1, 2 * x);
            LineEnd();
            return;
        default:
            break;
    }
    // The texts go from the highest multiple to the lowest, paired with (3 - i) * x. With x = 5
    // the lines show 15 under 51815, 10 under 51816 and 5 under 51817.
    constexpr TextId tiers[] = {51815, 51816, 51817};
    for (uint32_t i = 0; i < 3; ++i) {
        Line(1, COLOR_OWN, lineText, C1, t, N1, (3 - i) * x);
        Restrict(tiers[i]);
        LineEnd();
    }
}

// Writes the same amount p once per list entry, and only the number in the restriction changes.
// For code 627 with p = 10 this gives four lines of 10, restricted to 80, 60, 40 and 20.
void CItemNameComposer::PerNumber(uint32_t p, const uint32_t* list, uint32_t count, TextId restrictText,
                                  CodedString coded) {
    using namespace ItemNameDetail;
    for (uint32_t i = 0; i < count; ++i) {
        Line(1, COLOR_OWN, 2436, C1, Id(2372), N1, p);
        // A null coded text means that the restriction text takes only a number. The text ids
        // differ in the arguments they are given, so the choice must match restrictText.
        if (coded)
            Restrict(restrictText, C1, coded, N1, list[i]);
        else
            Restrict(restrictText, N1, list[i]);
        // Each amount needs its own LineEnd, or the next pass would add its restriction to the
        // same line.
        LineEnd();
    }
}

// Writes the range from b to p, with the damage type an earlier code 587 left in m_damage, or
// without one. When that type also became the prefix, the line takes COLOR_OWN instead of color 1.
// The callers clear CF_DAMAGE_PREFIX afterwards, so this method can run several times with the
// same result.
void CItemNameComposer::DamageLine(uint32_t b, uint32_t p) {
    using namespace ItemNameDetail;
    if (m_damage >= NO_DAMAGE)
        Line(0, 1, 2440, C1, Id(2382), N1, b, N2, p);
    else
        Line(0, (m_flags & CF_DAMAGE_PREFIX) ? COLOR_OWN : 1, 2441, C1, Id(2382), C2, DamageName(m_damage),
             N1, b, N2, p);
}

// Sets the suffix to the name joined with a rank text for ranks 1 to 3, so rank 2 adds text 2395.
// Any other rank, 0 included, gives the name alone, which also keeps the read inside s_rankText.
void CItemNameComposer::SuffixWithRank(TextId name, uint32_t rank) {
    using namespace ItemNameDetail;
    if (rank >= 1 && rank <= 3)
        SetSuffix(TextEncode(2443, C1, Id(name), C2, Id(s_rankText[rank]), ITEM_MOD_END));
    else
        SetSuffix(TextEncode(8, C1, Id(name), ITEM_MOD_END));
}

// Writes the skill's description with its number scaled for the rank, and makes the skill the
// suffix when the naming code asked for it. An unknown skill adds nothing at all, not even the
// suffix. The line is closed here.
void CItemNameComposer::SkillLine(uint32_t skill, uint32_t rank, uint32_t kind) {
    using namespace ItemNameDetail;
    const ConstSkill* row = Skill(skill);
    if (!row)
        return;
    if (kind == KIND_SUFFIX)
        SuffixWithRank(row->name, rank);
    // The two flag bits are tested separately, so a skill with both gets both restrictions on its
    // one line.
    if (row->flags & 0x10000)
        Restrict(8, C1, Id(2481));
    if (row->flags & 0x20000)
        Restrict(8, C1, Id(2482));
    // Turns the skill rank into the attribute rank used for scaling, in whole numbers: rank 1
    // gives 1 / 2 = 0, rank 2 gives 16 / 2 = 8 and rank 3 gives 31 / 2 = 15. Rank 0 is handled
    // apart because the unsigned 15 * 0 - 14 would wrap to a huge value.
    const uint32_t attribRank = rank ? (15 * rank - 14) / 2 : 0;
    const uint32_t scaled = ConstSkillScale(attribRank, row->param1[0], row->param1[1]);
    Line(1, COLOR_OWN, 8, C1, TextEncode(row->descriptions[0], N1, scaled, ITEM_MOD_END));
    LineEnd();
}

// Takes a word apart as a naming code: bits 1 to 16 are the text index, bit 0 separates suffix
// from prefix, and the sign bit overrides bit 0 and means an inscription. If the low 17 bits are
// 0x2B and the sign bit is clear, the index is 21 and the kind is suffix.
void CItemNameComposer::NamingCode(ItemCode word) {
    using namespace ItemNameDetail;
    const uint32_t index = (word >> 1) & 0xFFFF;
    // Leaves before m_pendingKind is set, so after an index outside the table the next word gets
    // KIND_NONE and cannot name the item.
    if (index >= ITEM_ATTRIBUTES)
        return;
    const TextId text = ConstItemGetAttribute(index);
    uint32_t kind, used;
    if (word & ITEM_CODE_BIT_SIGN) {
        kind = KIND_INSCRIPTION;
        used = CF_INSCRIPTION_USED;
    } else if (word & 1) {
        kind = KIND_SUFFIX;
        used = CF_SUFFIX_USED;
    } else {
        kind = KIND_PREFIX;
        used = CF_PREFIX_USED;
    }
    // The kind goes to the next word even when this kind was used already.
    m_pendingKind = kind;
    if (m_flags & used)
        return;
    // The kind counts as used even if the text turns out to be ITEM_TEXT_NONE. The first valid
    // code of each kind therefore wins, and later ones only pass their kind on.
    m_flags |= used;
    if (kind == KIND_INSCRIPTION) {
        m_inscription = text;
        // An item of type 8 keeps the inscription in m_inscription but gets no line for it here.
        if (m_type != 8 && text != ITEM_TEXT_NONE) {
            Line(1, COLOR_OWN, 56261, C1, Id(text));
            LineEnd();
        }
    } else if (text != ITEM_TEXT_NONE) {
        if (kind == KIND_SUFFIX)
            SetSuffix(Id(text));
        else
            SetPrefix(Id(text));
    }
}

// Handles ids 1 to 20 and 513. The result tells whether the id is known, not whether it added
// anything: a word with a parameter outside its table still returns true. Apart from the text, it
// leaves CF_ATTRIB_RESTRICT and m_kind for later steps.
bool CItemNameComposer::RestrictionRecipe(ItemCode word, uint32_t kind) {
    using namespace ItemNameDetail;
    (void)kind;
    const uint32_t p = ItemCodeP(word);
    const uint32_t b = ItemCodeB(word);
    switch (ItemCodeId(word)) {
        case 1:
        case 14:
            if (p >= ATTRIB_COUNT)
                break;
            Restrict(ItemCodeId(word) == 1 ? 2473 : 2483, C1, AttribName(p), N1, b);
            m_flags |= CF_ATTRIB_RESTRICT;
            break;
        // A known code that adds nothing. The case keeps it apart from the unknown ids, which
        // return false.
        case 2:
            break;
        case 3:
            Restrict(2477);
            break;
        case 4:
            Restrict(2480);
            break;
        case 5:
            // A parameter without a damage type still gives a restriction here, with the fixed
            // text 3 in place of the name.
            Restrict(2476, C1, p < NO_DAMAGE ? DamageName(p) : Id(3));
            break;
        case 6:
            // The class of the word decides what the code means: a restriction on the current line
            // for the ALT class, otherwise a line of its own in section 2.
            if (ItemCodeClass(word) == ITEM_CODE_CLASS_ALT) {
                Restrict(2473, C1, Id(2390), N1, p);
                m_flags |= CF_ATTRIB_RESTRICT;
            } else {
                Line(2, 0, 2474, C1, Id(2389), N1, p);
            }
            break;
        case 8:
            if (p >= NO_KIND)
                break;
            Restrict(2479, C1, KindName(p));
            // Remembered for codes 546 and 548, which choose the slaying name of the suffix by it.
            m_kind = p;
            break;
        case 9:
            Restrict(2484);
            break;
        case 10:
            Restrict(2496);
            break;
        case 11:
        case 20: {
            const TextId t = ItemTypeGetRestrictionText(p);
            if (t == ITEM_TEXT_NONE)
                break;
            Restrict(ItemCodeId(word) == 11 ? 52124 : 52125, C1, Id(t));
            m_flags |= CF_ATTRIB_RESTRICT;
            break;
        }
        case 12:
            Restrict(2489);
            break;
        case 13:
            Restrict(2495);
            break;
        case 15:
            Restrict(27726, N1, p);
            break;
        case 16:
            Restrict(31874, N1, p);
            break;
        case 17:
            Restrict(2490);
            break;
        case 18:
            Restrict(52062);
            break;
        case 19:
            Restrict(52064);
            break;
        // The one id outside 1 to 20 handled here. It writes a line as well as a restriction, and
        // leaves that line open for Modify to end.
        case 513:
            Restrict(2484);
            Line(1, COLOR_OWN, 2430, C1, Id(2372), N1, b);
            break;
        default:
            return false;
    }
    return true;
}

// Sends one word to its recipe by id. Ids 21 to 512 and those above 650 match no branch and add
// nothing.
void CItemNameComposer::ModifyWord(uint32_t index, uint32_t first, uint32_t end, uint32_t codesEnd,
                                   uint32_t kind) {
    using namespace ItemNameDetail;
    const ItemCode word = m_codes[index];
    const uint32_t id = ItemCodeId(word);
    if (id == 7 || id == 595) {
        // When naming is off, the word after the naming code is dropped with it. Modify does the
        // dropping, as it owns the loop.
        if (m_flags & CF_SKIP_NAMING) {
            m_skipNext = true;
            return;
        }
        NamingCode(word);
        return;
    }
    // The ranges do not overlap, so a word reaches one recipe method at most. An id added to a
    // recipe outside these ranges would never be reached.
    if ((id >= 1 && id <= 20) || id == 513)
        RestrictionRecipe(word, kind);
    else if (id >= 514 && id <= 650)
        MainRecipe(index, first, end, codesEnd, kind);
}

// Runs the words from first up to, but not including, end as one group that shares a current line.
// codesEnd reaches further and is only handed on, for the recipe that looks beyond its group.
void CItemNameComposer::Modify(uint32_t first, uint32_t end, uint32_t codesEnd) {
    using namespace ItemNameDetail;
    for (uint32_t i = first; i < end; ++i) {
        const ItemCode word = m_codes[i];
        // Each word receives the kind of the naming code right before it, and only that word.
        const uint32_t kind = m_pendingKind;
        // Cleared before the skip tests, so a hidden or dropped word uses up the kind too and it
        // cannot reach a word further on.
        m_pendingKind = KIND_NONE;
        // Tested before the class and hidden checks, so the word dropped is the very next one,
        // even if it would have added nothing anyway.
        if (m_skipNext) {
            m_skipNext = false;
            continue;
        }
        if (ItemCodeClass(word) == ITEM_CODE_CLASS_SKIP || ItemCodeIsHidden(word))
            continue;
        ModifyWord(i, first, end, codesEnd, kind);
    }
    // Most recipes leave their line open so that later words of the group can add to it. This
    // closes the last one, and without it the text would run into the next group.
    LineEnd();
}

// The main recipes of one word, looked up in the table of plain rows first, then in the recipe
// groups: each group answers the ids it knows and reports whether it did.
void CItemNameComposer::MainRecipe(uint32_t index, uint32_t first, uint32_t end, uint32_t codesEnd,
                                   uint32_t kind) {
    // Bundles the decoded parameters with the position and bounds of the group, so that recipes
    // can look at neighbouring words. The groups are tried from left to right until one knows the
    // id. A recipe that rejects a parameter still returns true, which stops the search.
    const ItemNameDetail::ModWord w(m_codes, index, first, end, codesEnd, kind);
    if (PlainRecipe(w) || SignedRecipe(w) || NamingRecipe(w) || SkillRecipe(w) || CheckedRecipe(w) ||
        ListRecipe(w))
        return;
    // The codes that add nothing, and unused ids.
}

bool CItemNameComposer::PlainRecipe(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    const PlainRow* row = PlainRowOf(w.id);
    if (!row)
        return false;
    // Row 519 takes this branch and gives Restrict(2439, C1, 2376, N1, number), while row 520 has
    // no coded text and gives Restrict(2487).
    if (row->restrictCoded)
        Restrict(row->restrict, C1, Id(row->restrictCoded), N1, w.Arg(row->restrictNumber));
    else if (row->restrict)
        Restrict(row->restrict);
    // The four branches cover each mix of coded text and number. Row 544 has a coded text but
    // ARG_NONE, so it takes the second and its line shows no number.
    if (row->lineCoded && row->lineNumber != ARG_NONE)
        Line(row->section, row->color, row->line, C1, Id(row->lineCoded), N1, w.Arg(row->lineNumber));
    else if (row->lineCoded)
        Line(row->section, row->color, row->line, C1, Id(row->lineCoded));
    else if (row->lineNumber != ARG_NONE)
        Line(row->section, row->color, row->line, N1, w.Arg(row->lineNumber));
    else
        Line(row->section, row->color, row->line);
    return true;
}

// The rows whose line carries a signed number: 2436 for a gain, 2430 for a loss (or the pair the
// row names), some with the attribute restriction.
bool CItemNameComposer::SignedRecipe(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    switch (w.id) {
        case 527:
            SignedLine(1, COLOR_OWN, Id(2372), w.sp);
            return true;
        case 556:
            // Only the last code 556 of a group writes its line, so repeated words do not stack
            // up.
            if (!w.LaterInGroup(556))
                SignedLine(0, 1, Id(2071), w.sp);
            return true;
        case 558:
        case 563:
        case 565:
            SignedLine(1, COLOR_OWN, Id(w.id == 558 ? 2072 : w.id == 563 ? 2069 : 2070), w.sp);
            return true;
        case 613:
        case 619:
            SignedLine(1, COLOR_OWN, Id(w.id == 613 ? 2071 : 56143), w.sp);
            return true;
        case 636:
            // Attribute 45 stands for a group here, so the line is repeated for its five members,
            // each restricted at m_attribRank and closed by its own LineEnd. Other values take the
            // single line, where AttribRestrict checks the range.
            if (m_attribRestrict == 45) {
                for (TextId t : s_attribGroup45) {
                    SignedLine(0, 1, Id(2071), w.sp);
                    Restrict(2473, C1, Id(t), N1, m_attribRank);
                    m_flags |= CF_ATTRIB_RESTRICT;
                    LineEnd();
                }
            } else {
                SignedLine(0, 1, Id(2071), w.sp);
                AttribRestrict();
            }
            return true;
        case 637:
            SignedLine(0, 1, Id(2069), w.sp);
            AttribRestrict();
            return true;
        case 641:
            SignedLine(1, COLOR_OWN, Id(2372), w.sp);
            AttribRestrict();
            return true;
        case 649:
            // The number comes from ItemCodeSV of the whole word, not from w.sp as in the other
            // rows.
            SignedLine(1, COLOR_OWN, Id(2069), ItemCodeSV(w.word));
            return true;
        default:
            return false;
    }
}

// The rows that may name the item: a prefix or suffix when the naming code before them handed on
// that kind, and the values they remember for later words.
bool CItemNameComposer::NamingRecipe(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    const uint32_t p = w.p, b = w.b;
    switch (w.id) {
        case 542:
        case 543:
            if (p >= ATTRIB_COUNT)
                return true;
            // b is both the amount on the line and the rank in the suffix: b = 2 gives the
            // attribute name with rank text 2395, and b = 5 gives the name alone.
            if (w.kind == KIND_SUFFIX)
                SuffixWithRank(ConstAttribGetName(p), b);
            Restrict(w.id == 542 ? 2482 : 2481);
            Line(1, COLOR_OWN, 2436, C1, AttribName(p), N1, b);
            return true;
        case 546:
        case 548:
            // The slaying name needs the sequence code 8, naming code, this word. The kind shows
            // that a naming code came right before, and the look two words back finds code 8.
            // Comparing with first + 2 keeps that look inside the group and the unsigned
            // subtraction from wrapping.
            if (w.kind == KIND_SUFFIX && w.index >= w.first + 2 && ItemCodeId(m_codes[w.index - 2]) == 8)
                SetSuffix(Id(ConstCharGetKindSlayingName(m_kind)));
            if (w.id == 546)
                SignedLine(1, COLOR_OWN, Id(2382), w.sp);
            else
                SignedLine(1, COLOR_OWN, Id(2382), w.sp, 2437, 2431);
            return true;
        case 577:
            if (p >= ATTRIB_COUNT)
                return true;
            if (w.kind == KIND_SUFFIX)
                SetSuffix(AttribName(p));
            // Here b goes into the restriction and the line itself shows a fixed 1.
            Restrict(2497, N1, b);
            Line(1, COLOR_OWN, 2436, C1, AttribName(p), N1, 1u);
            return true;
        case 578: {
            const ConstSkill* skill = Skill(w.v);
            // The attribute and number come from an earlier code 579, so that code must precede
            // this one. The range is tested here because 579 stores its parameter as it is.
            if (!skill || m_keptAttrib >= ATTRIB_COUNT)
                return true;
            if (w.kind == KIND_SUFFIX)
                SetSuffix(TextEncode(8, C1, Id(skill->name), ITEM_MOD_END));
            Restrict(2494, C1, Id(skill->name));
            Line(1, COLOR_OWN, 2436, C1, AttribName(m_keptAttrib), N1, m_keptNumber);
            return true;
        }
        case 579:
            m_keptNumber = b;
            m_keptAttrib = p;
            return true;
        case 587:
            if (p >= NO_DAMAGE)
                return true;
            // Kept in the composer for a later DamageLine, which names this damage type, so this
            // code has to come before the damage codes 584 and 634.
            m_damage = p;
            if (w.kind == KIND_PREFIX) {
                SetPrefix(Id(ConstCharGetDamageAltName(p)));
                m_flags |= CF_DAMAGE_PREFIX;
            }
            if (m_type == 8)
                Line(1, COLOR_OWN, 2443, C1, Id(2380), C2, DamageName(p));
            return true;
        case 589: {
            // Color 0 and values outside the table add nothing. Color 1 also gets a line, and the
            // remaining ones only set the suffix and CF_ALT_NAMES. The suffix is set without
            // asking for a suffix kind, unlike in the other rows.
            if (p >= NO_COLOR || p == 0)
                return true;
            const TextId colorName = ConstItemGetColor(p);
            if (p == 1)
                Line(0, 1, 2442, C1, Id(2378), C2, Id(colorName));
            SetSuffix(TextEncode(8, C1, Id(colorName), ITEM_MOD_END));
            m_flags |= CF_ALT_NAMES;
            return true;
        }
        case 650: {
            if (p >= ATTRIB_COUNT)
                return true;
            const TextId suffix = ItemModSuffix650(p);
            if (w.kind == KIND_SUFFIX && suffix != ITEM_TEXT_NONE)
                SetSuffix(Id(suffix));
            Restrict(79272);
            Line(1, COLOR_OWN, 2438, C1, AttribName(p), N1, b);
            return true;
        }
        default:
            return false;
    }
}

// The rows that name a skill: its name on a line, or the skill line with its scaled description.
bool CItemNameComposer::SkillRecipe(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    switch (w.id) {
        case 582:
        case 583: {
            const ConstSkill* skill = Skill(w.v);
            if (!skill)
                return true;
            Restrict(2481);
            Line(1, COLOR_OWN, w.id == 582 ? 2468 : 2471, C1, Id(skill->name));
            return true;
        }
        case 600:
            // The skill is stored even when its line waits. If a code 601 follows in the group,
            // that word writes the line with its own rank. Otherwise the line is written at once
            // at rank 1.
            m_skill = w.v;
            m_hasSkill = true;
            if (!w.LaterInGroup(601))
                SkillLine(w.v, 1, w.kind);
            return true;
        case 601:
            // Without an earlier code 600 there is no skill to show. The stored rank starts at
            // zero: a value of 2 gives rank 3, which SkillLine scales with attribute rank 15.
            if (m_hasSkill)
                SkillLine(m_skill, w.v + 1, w.kind);
            return true;
        case 638:
            // One value holds both parts, the skill in the low 16 bits and the rank less one above
            // them: 0x00020005 is skill 5 at rank 3.
            SkillLine(w.v & 0xFFFF, (w.v >> 16) + 1, w.kind);
            return true;
        default:
            return false;
    }
}

// The rows of one line whose parameters index a table or depend on the composer's state: a
// parameter outside its table adds nothing.
bool CItemNameComposer::CheckedRecipe(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    const uint32_t p = w.p, b = w.b;
    switch (w.id) {
        case 529:
            if (p < NO_DAMAGE) {
                Restrict(2476, C1, DamageName(p));
                Line(1, COLOR_OWN, 2436, C1, Id(2372), N1, b);
            }
            return true;
        case 532:
            if (p < NO_KIND) {
                Restrict(2479, C1, KindName(p));
                Line(1, COLOR_OWN, 2436, C1, Id(2372), N1, b);
            }
            return true;
        case 545:
        case 569:
            // In these two rows b is the attribute and p the number, the reverse of most others,
            // so the range test is on b.
            if (b < ATTRIB_COUNT) {
                Restrict(2439, C1, Id(2376), N1, p);
                Line(1, COLOR_OWN, 2433, C1, Id(w.id == 545 ? 2375 : 2392), C2, AttribName(b));
            }
            return true;
        case 570:
            Restrict(2439, C1, Id(2376), N1, p);
            // Both cases show the same text, but b = 1 moves it to section 0 with color 1.
            if (b == 1)
                Line(0, 1, 2432, C1, Id(2392));
            else
                Line(1, COLOR_OWN, 2432, C1, Id(2392));
            return true;
        case 572:
            if (!w.LaterInGroup(572))
                Line(0, 1, 2438, C1, Id(2372), N1, p);
            return true;
        case 573:
            // With a value set, the line shows one number between b and p, where 0 would be b and
            // 20 would be p. Without one it shows both ends.
            if (m_value) {
                // Worked out in signed 64 bits, since p may be below b. For m_value = 10, b = 10
                // and p = 25 it is 150 / 20 = 7, so the line shows 17. With b = 25 and p = 10 it
                // is -7, and the line shows 18.
                const int64_t x = int64_t(m_value) * (int64_t(p) - int64_t(b)) / 20;
                Line(0, 1, 2438, C1, Id(2372), N1, uint32_t(int64_t(b) + x));
            } else {
                Line(0, 1, 2440, C1, Id(2372), N1, b, N2, p);
            }
            Restrict(51163);
            return true;
        case 584:
            // Only the last code 584 of a group writes the damage. The prefix flag is cleared
            // after that line and not before, because DamageLine takes its color from it.
            if (!w.LaterInGroup(584)) {
                DamageLine(b, p);
                m_flags &= ~CF_DAMAGE_PREFIX;
            }
            return true;
        case 585:
            // Shows only the part above 100, so 120 gives 20. At 100 or below there is no line,
            // and the unsigned subtraction cannot wrap.
            if (p > 100)
                Line(1, 1, 2437, C1, Id(2380), N1, p - 100);
            return true;
        case 631:
            // Both conditions are checked before anything is written, so a word gives two lines or
            // none.
            if (b >= NO_CONDITION || p >= NO_CONDITION)
                return true;
            Restrict(2482);
            Line(1, COLOR_OWN, 2471, C1, ConditionName(b));
            // Ends the first line so that the second condition and its restriction start a new
            // one. Modify or a later word ends the second.
            LineEnd();
            Restrict(2482);
            Line(1, COLOR_OWN, 2471, C1, ConditionName(p));
            return true;
        case 635:
            Line(0, 1, 2438, C1, Id(2372), N1, p);
            AttribRestrict();
            return true;
        case 640:
        case 642: {
            const bool first = w.id == 640;
            const TextId what = first ? 2375 : 2392;
            Restrict(2439, C1, Id(2376), N1, p);
            // Without a valid attribute a different line text is used, one that takes no name, so
            // the effect is still shown.
            if (m_attribRestrict >= ATTRIB_COUNT)
                Line(1, COLOR_OWN, 56260, C1, Id(what));
            else
                Line(1, COLOR_OWN, 2433, C1, Id(what), C2, AttribName(m_attribRestrict));
            return true;
        }
        case 643:
            Restrict(2439, C1, Id(2376), N1, p);
            Line(1, COLOR_OWN, 2436, C1,
                 m_attribRestrict < ATTRIB_COUNT ? AttribName(m_attribRestrict) : Id(56454), N1, 1u);
            return true;
        case 644:
            AttribOfLater542(w);
            return true;
        case 645:
            if (p < NO_CONDITION) {
                Restrict(2481);
                Line(1, COLOR_OWN, 2471, C1, ConditionName(p));
            }
            return true;
        default:
            return false;
    }
}

// Code 644 reads the attribute of a later code 542 anywhere in the codes, not only in its group.
void CItemNameComposer::AttribOfLater542(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    // Three outcomes follow from the scan: no code 542 gives the fixed text 56454, a valid one
    // gives its attribute name, and one with an attribute outside the table adds nothing. The
    // first match ends the scan, even if its attribute is not valid.
    uint32_t attrib = ATTRIB_COUNT;
    bool found = false;
    for (uint32_t i = w.index + 1; i < w.codesEnd && !found; ++i) {
        if (ItemCodeId(m_codes[i]) == 542) {
            attrib = ItemCodeP(m_codes[i]);
            found = true;
        }
    }
    if (found && attrib >= ATTRIB_COUNT)
        return;
    Restrict(2481);
    Line(1, COLOR_OWN, 2436, C1, found ? AttribName(attrib) : Id(56454), N1, w.b);
}

// The rows that read the fixed text lists, the tiers, the per-number lines and the attribute groups:
// several lines from one word, or a text chosen from a list.
bool CItemNameComposer::ListRecipe(const ItemNameDetail::ModWord& w) {
    using namespace ItemNameDetail;
    const uint32_t p = w.p, b = w.b;
    switch (w.id) {
        case 603:
            TypeNameLine(p);
            return true;
        case 606:
        case 611: {
            // Code 606 reads the list three entries on, and only while the closing lines are made.
            const bool closing = w.id == 606;
            if (closing && !(m_flags & CF_CLOSING))
                return true;
            const uint32_t entry = closing ? p + 3 : p;
            const TextId t = ItemModListAt(s_modListT, std::size(s_modListT), entry);
            if (t != ITEM_TEXT_NONE)
                Line(2, 0, t);
            return true;
        }
        case 609: {
            const TextId t = ItemModListAt(s_modListU, std::size(s_modListU), p);
            if (m_type == 5 && t != ITEM_TEXT_NONE)
                Line(2, 0, 69415, C1, Id(t));
            return true;
        }
        case 615:
            // Entries 0 and 10 of the list stand for no text but are inside it.
            if (b + 2 < std::size(s_modListT))
                Line(2, 1, s_modListT[b + 2], N1, p);
            return true;
        case 620:
        case 621:
            // Code 620 takes its amount from b and 621 from p. Tiered then spreads it by item
            // type.
            Tiered(Id(w.id == 620 ? 2383 : 2386), w.id == 620 ? b : p, 2436);
            return true;
        case 622:
        case 626:
            PerNumber(p, s_perNumber135, 3, w.id == 622 ? 27726 : 52063, nullptr);
            return true;
        case 623:
            PerNumber(p, s_perNumber123, 3, 31874, nullptr);
            return true;
        case 624:
            // The members of s_attribGroup48 without its first text, 2098, written out here
            // because the group array cannot be used as it is.
            for (TextId t : {2094u, 2096u, 2100u, 2102u}) {
                Line(1, COLOR_OWN, 2436, C1, Id(2372), N1, p);
                Restrict(2473, C1, Id(t), N1, b);
                LineEnd();
            }
            return true;
        case 625: {
            // b selects the restriction text of an item type. Where there is none, all four lines
            // are left out.
            const TextId x = ItemTypeGetRestrictionText(b);
            if (x != ITEM_TEXT_NONE)
                PerNumber(p, s_perNumber1234, 4, 52126, Id(x));
            return true;
        }
        case 627:
            PerNumber(p, s_perNumber80, 4, 2491, Id(2386));
            return true;
        case 629:
        case 646:
            // b names the damage type and p is the amount that Tiered multiplies.
            if (b < NO_DAMAGE)
                Tiered(DamageName(b), p, 53729);
            return true;
        case 632:
            if (w.v < ITEM_DESCRIPTIONS)
                Line(2, 0, ConstItemGetDescription(w.v));
            return true;
        case 634:
            DamageLinesPerAttribute(b, p);
            return true;
        default:
            return false;
    }
}

// Adds the item type's name in section 2, or nothing for a type without one. For type 8 with the
// flag bit set, the name is first wrapped in text 56363, so it reaches the line as a nested coded
// text.
void CItemNameComposer::TypeNameLine(uint32_t type) {
    using namespace ItemNameDetail;
    const TextId t = ItemTypeGetName(type);
    if (t == ITEM_TEXT_NONE)
        return;
    if (m_type == 8 && (m_itemFlags & 0x4000000))
        Line(2, 0, 37404, C1, TextEncode(56363, C1, Id(t), ITEM_MOD_END));
    else
        Line(2, 0, 37404, C1, Id(t));
}

// Code 634: a damage line for each attribute of the restriction's group (or for the attribute
// itself), each restricted to it.
void CItemNameComposer::DamageLinesPerAttribute(uint32_t b, uint32_t p) {
    using namespace ItemNameDetail;
    // Attributes 45 to 50 are groups with a list of their own. For 47 the index is 2, which gives
    // the four texts of s_attribGroup47 and so four lines.
    const bool grouped = m_attribRestrict >= 45 && m_attribRestrict <= 50;
    // Must stay a named local: for a single attribute the list points at it through the whole
    // loop.
    const TextId own =
        m_attribRestrict < ATTRIB_COUNT ? ConstAttribGetName(m_attribRestrict) : ITEM_TEXT_NONE;
    const ItemModTextList list = grouped ? s_attribGroups[m_attribRestrict - 45] : ItemModTextList{&own, 1};
    for (uint32_t i = 0; i < list.count; ++i) {
        DamageLine(b, p);
        // With no valid attribute the list still has one entry, so the damage line is written
        // once, without a restriction.
        if (m_attribRestrict < ATTRIB_COUNT) {
            Restrict(2473, C1, Id(list.texts[i]), N1, m_attribRank);
            m_flags |= CF_ATTRIB_RESTRICT;
        }
        LineEnd();
    }
    // Cleared only after the loop, so that each line of the group gets the same color.
    m_flags &= ~CF_DAMAGE_PREFIX;
}
