/*
 * Checks and masks chat text in two independent passes. GmChatTextValidate copies a message
 * character by character, replacing those the territory's table row refuses with '#' and
 * collecting failure flags. ConstFilterChatText masks listed words in place: it makes a normalised
 * copy of equal length, and FilterWalk runs that copy through a character tree built once from the
 * word list, writing '-' into the original at the same positions. The level picks one of the three
 * rules stored for a word.
 */
#include <initializer_list>

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Services/Char.h"
#include "Net/Const/GmText.h"

// ---------------------------------------------------------------------------------------------
// Chat text per territory
// ---------------------------------------------------------------------------------------------

namespace {

// One territory's rule: scripts covers the classes other than CJK, whose characters are judged by
// cjkWeights alone.
struct ChatTerritory {
    uint32_t scripts;  // bit n: script class n allowed
    uint8_t cjkWeights;
};

// Classes must lie in 0 to 31 to fit the mask; {1, 2, 3, 4} gives 0x1E.
constexpr uint32_t Scripts(std::initializer_list<int> classes) {
    uint32_t mask = 0;
    for (int c : classes)
        mask |= 1u << c;
    return mask;
}

constexpr uint32_t CHAT_TERRITORIES = 8;
constexpr ChatTerritory s_chatTerritories[CHAT_TERRITORIES] = {
    {Scripts({1, 2, 3, 4}), 0},
    {Scripts({1, 2, 4, 5, 6, 10, 12, 13, 14, 16}), 0x03},
    {Scripts({1, 2, 3, 4}), 0},
    {Scripts({1, 2, 4, 5, 6, 9, 13, 14, 16}), 0x10},
    {Scripts({1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16}), 0x0C},
    {Scripts({1, 2, 4, 6, 13, 14, 16}), 0xC0},
    {Scripts({1, 2, 4, 6, 13, 14, 16}), 0xC0},
    {0xFFFFFFFF, 0xFF},
};

}  // namespace

int GmChatTextValidate(char16_t* dst, const char16_t* src, uint32_t maxDstChars, uint32_t territory,
                       bool unrestricted, uint32_t* failureFlags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(maxDstChars >= 2);
    ASSERT(failureFlags);
    // A territory past the table uses row 0.
    const ChatTerritory& rules = s_chatTerritories[territory < CHAT_TERRITORIES ? territory : 0];
    uint32_t fail = 0;
    uint32_t i = 0;
    for (;; ++i) {
        // Tested before src[i] is read, so at most maxDstChars characters are looked at. With
        // maxDstChars 4, "abc" fits with its terminator, while "abcd" reaches i = 4 and is cut to
        // "abc" with the too-long flag.
        if (i == maxDstChars) {
            dst[maxDstChars - 1] = 0;
            fail |= CHAT_FAIL_TOO_LONG;
            break;
        }
        const char16_t ch = src[i];
        if (!ch) {
            dst[i] = 0;
            break;
        }
        const int script = CharGetScript(ch);
        bool allowed;
        // Refused even when unrestricted is set, and reported as a control failure rather than a
        // script failure.
        if (script <= 0) {
            allowed = false;
            fail |= CHAT_FAIL_CONTROL;
        } else if (unrestricted) {
            allowed = true;
        } else if (script == CHAR_SCRIPT_CJK) {
            allowed = (CharGetCjkWeight(ch) & rules.cjkWeights) != 0;
        } else {
            allowed = (rules.scripts >> script) & 1;
        }
        if (!allowed && script > 0)
            fail |= CHAT_FAIL_SCRIPT;
        dst[i] = allowed ? ch : u'#';
    }
    *failureFlags = fail;
    return fail ? GM_ERROR_CHAT_TEXT : 0;
}

// ---------------------------------------------------------------------------------------------
// Chat filter
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t FILTER_LEVELS = 3;

// The children are the nodes firstChild to firstChild + childCount - 1. level holds one rule per
// filter level and stays all zero on a node where no word ends.
struct FilterRec {
    char16_t ch;
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t level[FILTER_LEVELS];
};

// What reaching a node means at one level. FILTER_MATCH alone accepts spaces between the letters;
// the word-start and whole-word rules refuse them as FILTER_MATCH_NO_SPACE does.
enum : uint8_t {
    FILTER_GO_ON = 0,
    FILTER_MATCH_NO_SPACE = 1,
    FILTER_MATCH = 2,
    FILTER_MATCH_WORD_START = 3,
    FILTER_MATCH_WHOLE_WORD = 4,
};

struct FilterWord {
    const char16_t* word;  // in the filter's normalised form: lower case, hiragana
    uint8_t level[FILTER_LEVELS];
};

// Level 1 masks only the worst words, level 3 the most. Short words that occur inside harmless
// ones are masked only as whole words.
constexpr FilterWord s_filterWords[] = {
    {u"fuck", {2, 2, 2}},       {u"fucker", {2, 2, 2}},  {u"shit", {1, 1, 1}},  {u"cunt", {3, 2, 2}},
    {u"bitch", {3, 3, 1}},      {u"bastard", {3, 3, 1}}, {u"ass", {0, 4, 4}},   {u"asshole", {3, 1, 1}},
    {u"damn", {0, 0, 4}},       {u"crap", {0, 0, 3}},    {u"idiot", {0, 0, 4}}, {u"wank", {0, 3, 3}},
    {u"блядь", {1, 1, 1}},      {u"сука", {3, 3, 3}},    {u"дурак", {0, 4, 4}}, {u"ばか", {0, 1, 1}},
    {u"ちくしょう", {1, 1, 1}}, {u"くそ", {0, 0, 1}},    {u"笨蛋", {0, 1, 1}},  {u"他妈的", {1, 1, 1}},
    {u"王八蛋", {1, 1, 1}},     {u"바보", {0, 1, 1}},    {u"씨발", {1, 1, 1}},  {u"개새끼", {1, 1, 1}},
};
constexpr uint32_t FILTER_WORDS = arrsize(s_filterWords);
constexpr uint32_t FILTER_MAX_NODES = 256;

// The tree of the filtered words: every node's children contiguous and sorted by character, the
// root's children first. Built once from the word list.
class CFilterTree {
public:
    CFilterTree() {
        uint32_t order[FILTER_WORDS];
        for (uint32_t i = 0; i < FILTER_WORDS; ++i)
            order[i] = i;
        // Sorted words put every prefix group in one run; the list is short.
        for (uint32_t i = 1; i < FILTER_WORDS; ++i) {
            for (uint32_t j = i; j > 0 && Less(order[j], order[j - 1]); --j) {
                const uint32_t t = order[j];
                order[j] = order[j - 1];
                order[j - 1] = t;
            }
        }
        m_rootCount = Build(order, FILTER_WORDS, 0);
    }

    const FilterRec* Nodes() const { return m_nodes; }
    uint16_t RootCount() const { return m_rootCount; }

private:
    static bool Less(uint32_t a, uint32_t b) {
        const char16_t* x = s_filterWords[a].word;
        const char16_t* y = s_filterWords[b].word;
        while (*x && *x == *y)
            ++x, ++y;
        // Where one word is a prefix of the other, its terminator sorts it first.
        return *x < *y;
    }

    // Places the children of the node reached by `depth` characters of words[0..count), which all
    // share that prefix; returns their number (they start at the first free node).
    uint16_t Build(const uint32_t* words, uint32_t count, uint32_t depth) {
        uint32_t children = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const char16_t ch = s_filterWords[words[i]].word[depth];
            if (ch && (i == 0 || ch != s_filterWords[words[i - 1]].word[depth] || !children))
                ++children;
        }
        // The whole sibling run is reserved before any recursion, so deeper nodes land behind it
        // and the run stays contiguous, as FindChild needs. The first call therefore puts the
        // root's children at index 0, where FilterWalk starts its cursors.
        const uint32_t first = m_used;
        ASSERT(m_used + children <= FILTER_MAX_NODES);
        m_used += children;
        uint32_t node = first;
        for (uint32_t i = 0; i < count;) {
            const char16_t ch = s_filterWords[words[i]].word[depth];
            if (!ch) {
                ++i;
                continue;
            }
            uint32_t end = i + 1;
            while (end < count && s_filterWords[words[end]].word[depth] == ch)
                ++end;
            FilterRec& rec = m_nodes[node];
            rec = {ch, 0, 0, {0, 0, 0}};
            for (uint32_t w = i; w < end; ++w) {
                // A word may end here while a longer one goes on, so inner nodes can carry rules
                // too: the one for "ass" sits on the way to "asshole".
                if (!s_filterWords[words[w]].word[depth + 1]) {
                    for (uint32_t l = 0; l < FILTER_LEVELS; ++l)
                        rec.level[l] = s_filterWords[words[w]].level[l];
                }
            }
            // Must be read before the recursive Build moves m_used.
            rec.firstChild = uint16_t(m_used);
            rec.childCount = Build(words + i, end - i, depth + 1);
            ++node;
            i = end;
        }
        return uint16_t(children);
    }

    FilterRec m_nodes[FILTER_MAX_NODES] = {};
    uint32_t m_used = 0;
    uint16_t m_rootCount = 0;
};

const CFilterTree& FilterTree() {
    static const CFilterTree s_tree;
    return s_tree;
}

// Maps one character to exactly one, so offsets in the copy hold in the text. Punctuation becomes
// a space and so ends a word, while digits stay.
char16_t NormalizeFilterChar(char16_t ch) {
    // Half-width katakana U+FF66-U+FF9F as hiragana (the voicing marks as their spacing forms).
    static constexpr char16_t s_halfWidthKana[58] = {
        0x3092, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087, 0x3063, 0x30FC, 0x3042,
        0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059,
        0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A, 0x306B, 0x306C, 0x306D, 0x306E,
        0x306F, 0x3072, 0x3075, 0x3078, 0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086,
        0x3088, 0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093, 0x309B, 0x309C,
    };
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = char16_t(ch - 0xFEE0);
    if (ch >= u'A' && ch <= u'Z')
        return char16_t(ch + 32);
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
        (ch >= 0x7B && ch <= 0xBF) || (ch >= 0x2010 && ch <= 0x2670) || (ch >= 0x3000 && ch <= 0x301F) ||
        (ch >= 0xFF61 && ch <= 0xFF65))
        return u' ';
    // Katakana lies 0x60 above hiragana: U+30AB becomes U+304B.
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return char16_t(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return s_halfWidthKana[ch - 0xFF66];
    return ch;
}

// Listed words have at most 7 characters, so a cursor closes by its eighth non-space character,
// well before the ring of 17 comes round to its slot. Words beyond 16 characters would need a
// larger ring.
constexpr uint32_t FILTER_CURSORS = 17;
constexpr uint32_t NO_MATCH = 0xFFFFFFFF;
// Text up to this many characters is normalised on the stack; longer text on the heap, so that
// no message length can exhaust the stack.
constexpr uint32_t FILTER_STACK_CHARS = 512;

// One attempt at a word beginning at start. first and count give the nodes that may come next;
// matchEnd is one past the longest match so far, or NO_MATCH.
struct FilterCursor {
    uint32_t start;
    uint32_t matchEnd;
    uint16_t first;
    uint16_t count;
    bool wordStart;
    bool spaceInside;
    bool running;
};

const FilterRec* FindChild(const FilterRec* nodes, uint32_t first, uint32_t count, char16_t ch) {
    // Binary search over [lo, hi), which relies on the sorted siblings; a leaf has count 0 and
    // finds nothing, which ends its cursor.
    uint32_t lo = first, hi = first + count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (nodes[mid].ch < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < first + count && nodes[lo].ch == ch) ? &nodes[lo] : nullptr;
}

void FilterWalk(char16_t* text, const char16_t* copy, uint32_t level) {
    const CFilterTree& tree = FilterTree();
    const FilterRec* nodes = tree.Nodes();
    FilterCursor cursors[FILTER_CURSORS] = {};
    uint32_t slot = FILTER_CURSORS - 1;
    bool wordStart = true;
    for (uint32_t pos = 0;; ++pos) {
        const char16_t ch = copy[pos];
        // Spaces are skipped without advancing a cursor, so a word spread over spaces is still
        // followed; spaceInside lets the rules tell the difference.
        if (ch == u' ') {
            wordStart = true;
            for (FilterCursor& cursor : cursors)
                cursor.spaceInside = true;
            continue;
        }
        slot = (slot + 1) % FILTER_CURSORS;
        cursors[slot] = {pos, NO_MATCH, 0, tree.RootCount(), wordStart, false, true};
        wordStart = false;
        for (uint32_t k = 1; k <= FILTER_CURSORS; ++k) {
            FilterCursor& cursor = cursors[(slot + k) % FILTER_CURSORS];
            if (!cursor.running)
                continue;
            // The terminator matches no child, so it closes the running cursors and a word at the
            // end of the text is masked as well.
            const FilterRec* node = ch ? FindChild(nodes, cursor.first, cursor.count, ch) : nullptr;
            if (!node) {
                // Masking waits until the cursor can go no further, so the longest match counts.
                // At level 3 the cursor at 5 in "holy crap" gets matchEnd 9, giving "holy ----";
                // in "scrap" the cursor at 1 has no word start and nothing is masked.
                if (cursor.matchEnd != NO_MATCH) {
                    for (uint32_t i = cursor.start; i < cursor.matchEnd; ++i) {
                        if (text[i] != u' ')
                            text[i] = u'-';
                    }
                }
                cursor.running = false;
                continue;
            }
            cursor.first = node->firstChild;
            cursor.count = node->childCount;
            bool match = false;
            switch (node->level[level - 1]) {
                case FILTER_GO_ON:
                    break;
                case FILTER_MATCH_NO_SPACE:
                    match = !cursor.spaceInside;
                    break;
                case FILTER_MATCH:
                    match = true;
                    break;
                case FILTER_MATCH_WORD_START:
                    match = !cursor.spaceInside && cursor.wordStart;
                    break;
                case FILTER_MATCH_WHOLE_WORD:
                    match =
                        !cursor.spaceInside && cursor.wordStart && (copy[pos + 1] == u' ' || !copy[pos + 1]);
                    break;
                default:
                    break;
            }
            if (match)
                cursor.matchEnd = pos + 1;
        }
        if (!ch)
            break;
    }
}

}  // namespace

void ConstFilterChatText(char16_t* text, uint32_t level) {
    ASSERT(text);
    // Level 0 and levels above 3 leave the text as it is; the others index the rules as level - 1.
    if (level == 0 || level > FILTER_LEVELS)
        return;
    uint32_t length = 0;
    while (text[length])
        ++length;
    char16_t stackCopy[FILTER_STACK_CHARS];
    char16_t* copy = stackCopy;
    // The copy needs a terminator, so 511 characters are the most that fit in the stack buffer.
    if (length >= FILTER_STACK_CHARS)
        copy = static_cast<char16_t*>(ALLOC((size_t(length) + 1) * sizeof(char16_t)));
    for (uint32_t i = 0; i < length; ++i)
        copy[i] = NormalizeFilterChar(text[i]);
    copy[length] = 0;
    FilterWalk(text, copy, level);
    if (copy != stackCopy)
        FREE(copy);
}
