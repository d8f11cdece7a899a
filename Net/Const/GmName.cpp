/*
 * Checks names and tags against the rules of one of five name modes, tidies up names, and answers
 * which rules, limits and modes apply. A public validator picks the rules and limits of its kind,
 * ValidateKind jumps through a table to the entry point of the mode, and that one checks the rule
 * word and hands over to ValidateMode, where the work is done. There each character gets a class,
 * and a mask of the classes it may follow decides between copying it and writing "#". Failures are
 * gathered as bits, so one call can report several. The only state kept between calls is constant
 * tables.
 */
#include "Base/Os/Assert.h"
#include "Base/Services/Char.h"
#include "Net/Const/GmText.h"

namespace {

// Character classes of the name validators; a class is one bit so that "may follow" sets are masks.
enum : uint32_t {
    // Doubles as the class of a replaced character, so a mask with this bit lets a character stand
    // directly after a "#".
    CLS_REFUSED = 0x001,
    CLS_SPACE = 0x002,
    CLS_LOWER = 0x004,
    CLS_UPPER = 0x008,
    CLS_DIGIT = 0x010,
    CLS_HANGUL = 0x020,
    CLS_CJK = 0x040,
    CLS_KANA = 0x080,
    CLS_DOT = 0x100,
    CLS_PROLONG = 0x200,
    // All ten bits above, CLS_REFUSED included. A new class needs its bit here too, or the classes
    // that accept CLS_ANY could not follow it.
    CLS_ANY = 0x3FF,
    // Classes that can take two places in the Chinese and Japanese modes. Hangul is not among
    // them, so a Korean syllable counts once.
    CLS_WIDE = CLS_CJK | CLS_KANA | CLS_DOT | CLS_PROLONG,
};

// Both ends of each range are allowed values. They are compared with the weighted length, in which
// a wide character may count as two.
struct ModeInfo {
    uint32_t rules;
    uint32_t kind0Min, kind0Max;
    uint32_t kind1Min, kind1Max;
};

// Rows stand in the order of the NAME_MODE values, which index the table. English (0x3B) leaves
// out the native and no-spaces bits, and Korean (0x17) leaves out no-digits and no-spaces, so both
// take names of several words.
constexpr ModeInfo s_modes[NAME_MODES] = {
    {0x77, 4, 16, 4, 16}, {0x77, 3, 16, 3, 16}, {0x3B, 3, 19, 3, 31},
    {0x77, 4, 16, 4, 16}, {0x17, 3, 19, 3, 31},
};

// Forbids digits and spaces and contains every bit of the FORCE masks, so this one word passes the
// rule assertions in each mode. The native-required bit is missing, which is why a Korean tag may
// consist of Latin letters alone.
constexpr uint32_t TAG_RULES = 0x73;
constexpr uint32_t TAG_CALLER_FLAGS = NAME_CALLER_CAPS_ANYWHERE | NAME_CALLER_WIDE_ONCE;
constexpr uint32_t TAG_MIN = 2;
constexpr uint32_t TAG_MAX = 4;

bool IsCjkMode(uint32_t mode) {
    return mode == NAME_MODE_CHS || mode == NAME_MODE_CHT || mode == NAME_MODE_JPN;
}

// Only sorts a character; whether the class is welcome is up to AllowedAfter. A digit is therefore
// CLS_DIGIT even in English, which lets ValidateMode report it as a digit instead of a refused
// character.
uint32_t Classify(char16_t ch, uint32_t mode) {
    if (ch == u' ')
        return CLS_SPACE;
    if (ch >= u'a' && ch <= u'z')
        return CLS_LOWER;
    if (ch >= u'A' && ch <= u'Z')
        return CLS_UPPER;
    if (ch >= u'0' && ch <= u'9')
        return CLS_DIGIT;
    switch (mode) {
        case NAME_MODE_KOR:
            // The range holds complete syllables only, so single Korean letters (jamo) are
            // refused.
            return (ch >= 0xAC00 && ch <= 0xD7A3) ? CLS_HANGUL : CLS_REFUSED;
        case NAME_MODE_CHS:
            return (CharGetCjkWeight(ch) & CJK_SIMPLIFIED) ? CLS_CJK : CLS_REFUSED;
        case NAME_MODE_CHT:
            return (CharGetCjkWeight(ch) & CJK_TRADITIONAL) ? CLS_CJK : CLS_REFUSED;
        case NAME_MODE_JPN:
            if (CharGetCjkWeight(ch) & CJK_JAPANESE_1)
                return CLS_CJK;
            // U+30FB and U+30FC lie inside the katakana range tested below and have to be picked
            // out first. As plain kana they could open a name.
            if (ch == 0x30FB)
                return CLS_DOT;
            if (ch == 0x30FC)
                return CLS_PROLONG;
            if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FC))
                return CLS_KANA;
            return CLS_REFUSED;
        default:
            return CLS_REFUSED;
    }
}

// The classes a character of class cls may follow in a mode; 0 when the class is refused.
uint32_t AllowedAfter(uint32_t mode, uint32_t cls, uint32_t rules, uint32_t callerFlags) {
    // The hexadecimal masks are sums of class bits. 0x03 is refused or space, so a capital must
    // open a word; 0x0D is refused, lower or upper, so a small letter cannot follow a space. With
    // the caps flag, 0x0F lets a capital follow letters as well.
    const bool caps = (callerFlags & NAME_CALLER_CAPS_ANYWHERE) != 0;
    switch (mode) {
        case NAME_MODE_ENGLISH:
            switch (cls) {
                case CLS_UPPER:
                    return caps ? 0x0F : 0x03;
                case CLS_LOWER:
                    return 0x0D;
                case CLS_SPACE:
                    return (rules & NAME_RULE_FLAG_NO_SPACES) ? 0u : uint32_t(CLS_ANY & ~CLS_SPACE);
                default:
                    return 0;
            }
        case NAME_MODE_CHS:
        case NAME_MODE_CHT:
            switch (cls) {
                case CLS_CJK:
                    return CLS_ANY;
                case CLS_UPPER:
                    return caps ? 0x4F : 0x03;
                case CLS_LOWER:
                    return 0x4D;
                default:
                    return 0;
            }
        case NAME_MODE_JPN:
            switch (cls) {
                case CLS_CJK:
                case CLS_KANA:
                    return CLS_ANY;
                case CLS_DOT:
                    // Space, refused and the two marks are left out, so a dot can neither open a
                    // name nor follow another dot or a "#".
                    return CLS_LOWER | CLS_UPPER | CLS_DIGIT | CLS_CJK | CLS_KANA;
                case CLS_PROLONG:
                    return CLS_CJK | CLS_KANA;
                case CLS_UPPER:
                    return caps ? 0xCF : 0x03;
                case CLS_LOWER:
                    return 0xCD;
                default:
                    return 0;
            }
        case NAME_MODE_KOR:
            switch (cls) {
                case CLS_HANGUL:
                    return CLS_ANY;
                case CLS_DIGIT:
                    return (rules & NAME_RULE_FLAG_NO_DIGITS) ? 0u : uint32_t(CLS_ANY);
                case CLS_UPPER:
                    return caps ? 0x2F : 0x03;
                case CLS_LOWER:
                    return 0x3D;
                case CLS_SPACE:
                    return (rules & NAME_RULE_FLAG_NO_SPACES) ? 0u : uint32_t(CLS_ANY & ~CLS_SPACE);
                default:
                    return 0;
            }
        default:
            ASSERT_NO_CASE(mode);
    }
}

// Works in three steps: classify and copy, turn the totals into failure bits, then mask what lies
// past the maximum. Each kept character stays at its index, so a "#" in dst marks the offender in
// src. The source is read again after dst has been written, so the two buffers must not overlap.
void ValidateMode(uint32_t mode, char16_t* dst, const char16_t* src, uint32_t cchMaxDst,
                  const GmNameLimits& limits, uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst >= 2);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT(limits.cchMax >= 2);

    const bool cjkMode = IsCjkMode(mode);
    const bool wideOnce = (limits.callerFlags & NAME_CALLER_WIDE_ONCE) != 0;
    // Room left, counted in narrow characters. It stops at 0 instead of wrapping, and a wide
    // character takes two places here even under NAME_CALLER_WIDE_ONCE, unlike in length.
    uint32_t vacant = limits.cchMax;
    uint32_t fail = 0;
    uint32_t seen = 0;
    bool refusedPosition = false;
    uint32_t spaces = 0;
    // The start of the text is treated as following a space, so a name needs a capital first and
    // cannot begin with a space. With capitals anywhere it is treated as following a refused
    // character, which lets "aBcD" begin with a small letter.
    uint32_t prev = (limits.callerFlags & NAME_CALLER_CAPS_ANYWHERE) ? CLS_REFUSED : CLS_SPACE;
    uint32_t length = 0;
    uint32_t count = 0;
    bool terminated = false;
    // At most cchMaxDst characters of src are read, however long the text is.
    for (; count < cchMaxDst; ++count) {
        const char16_t ch = src[count];
        if (!ch) {
            terminated = true;
            break;
        }
        const uint32_t cls = Classify(ch, mode);
        const bool wide = cjkMode && (cls & CLS_WIDE);
        vacant = vacant > (wide ? 2u : 1u) ? vacant - (wide ? 2u : 1u) : 0;
        length += (wide && !wideOnce) ? 2 : 1;
        seen |= cls;
        if (cls == CLS_SPACE)
            ++spaces;

        const uint32_t after = AllowedAfter(mode, cls, limits.rules, limits.callerFlags);
        const uint32_t follows = (mode == NAME_MODE_ENGLISH && prev == CLS_DIGIT) ? CLS_REFUSED : prev;
        // An empty set means that the class itself is refused, which is reported below through
        // seen or spaces. Only a permitted class in the wrong place counts as a refused position.
        if (after && !(after & follows))
            refusedPosition = true;
        const bool accepted = (after & follows) != 0;
        dst[count] = accepted ? ch : u'#';
        // What follows a replaced character is judged as if it followed a refused one.
        prev = accepted ? cls : uint32_t(CLS_REFUSED);
    }
    // No end was found within the buffer size, so the last slot is given up for the terminator:
    // with room for 33, 32 characters remain. The text counts as too long even if its length is
    // within limits.cchMax.
    if (!terminated) {
        fail |= NAME_FAIL_TOO_LONG;
        count = cchMaxDst - 1;
    }
    dst[count] = 0;

    if (length < limits.cchMin)
        fail |= NAME_FAIL_TOO_SHORT;
    // An empty text gets this bit whatever the rule word says, in addition to being too short.
    if (!count)
        fail |= (mode == NAME_MODE_ENGLISH) ? NAME_FAIL_ONE_WORD : NAME_FAIL_NO_NATIVE;
    if (length > limits.cchMax)
        fail |= NAME_FAIL_TOO_LONG;
    if ((seen & CLS_REFUSED) || refusedPosition)
        fail |= NAME_FAIL_REFUSED;
    // Korean is the one mode where digits depend on the rule word; the others refuse them
    // regardless.
    if ((seen & CLS_DIGIT) && (mode != NAME_MODE_KOR || (limits.rules & NAME_RULE_FLAG_NO_DIGITS)))
        fail |= NAME_FAIL_DIGIT;

    // Stays 0 for an empty text, so maskLast is never reached with count 0 and cannot write in
    // front of dst.
    const char16_t last = count ? src[count - 1] : 0;
    auto maskLast = [&] {
        dst[count - 1] = u'#';
        fail |= NAME_FAIL_REFUSED;
    };
    switch (mode) {
        case NAME_MODE_ENGLISH:
            // Where spaces are forbidden a second word is impossible, so the one-word test is
            // skipped too. Tags rely on this.
            if (limits.rules & NAME_RULE_FLAG_NO_SPACES) {
                if (spaces)
                    fail |= NAME_FAIL_SPACE;
                break;
            }
            // The loop accepts a space without knowing that nothing follows, so the end is checked
            // here. "John " becomes "John#", and taking its space off the count leaves 0, which
            // adds the one-word failure to the refused one.
            if (last == u' ') {
                maskLast();
                --spaces;
            }
            if (count && !spaces && !(limits.callerFlags & NAME_CALLER_ONE_WORD))
                fail |= NAME_FAIL_ONE_WORD;
            break;
        case NAME_MODE_CHS:
        case NAME_MODE_CHT:
            if (spaces)
                fail |= NAME_FAIL_SPACE;
            if ((limits.rules & NAME_RULE_FLAG_NATIVE_REQUIRED) && !(seen & CLS_CJK))
                fail |= NAME_FAIL_NO_NATIVE;
            break;
        case NAME_MODE_JPN:
            if (last == u' ' || last == 0x30FB)
                maskLast();
            if ((limits.rules & NAME_RULE_FLAG_NATIVE_REQUIRED) && !(seen & (CLS_CJK | CLS_KANA)))
                fail |= NAME_FAIL_NO_NATIVE;
            if (spaces)
                fail |= NAME_FAIL_SPACE;
            break;
        case NAME_MODE_KOR:
            // If spaces are forbidden the loop has already replaced them; otherwise only a
            // trailing one is an error.
            if ((limits.rules & NAME_RULE_FLAG_NO_SPACES) && spaces)
                fail |= NAME_FAIL_SPACE;
            else if (last == u' ')
                maskLast();
            if ((limits.rules & NAME_RULE_FLAG_NATIVE_REQUIRED) && !(seen & CLS_HANGUL))
                fail |= NAME_FAIL_NO_NATIVE;
            break;
        default:
            ASSERT_NO_CASE(mode);
    }

    // Repeats the weighting used for length and masks each character whose running total passes
    // the maximum. Nine ideographs with a maximum of 16 reach 18 at the ninth, so only that one is
    // masked. It reads src because dst may already hold "#" in place of a wide character.
    if (fail & NAME_FAIL_TOO_LONG) {
        uint32_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const bool wide = cjkMode && (Classify(src[i], mode) & CLS_WIDE);
            total += (wide && !wideOnce) ? 2 : 1;
            if (total > limits.cchMax)
                dst[i] = u'#';
        }
    }
    *failedRuleFlags = fail;
    *vacantEnglishCount = vacant;
}

using ValidateProc = void (*)(char16_t*, const char16_t*, uint32_t, const GmNameLimits&, uint32_t*,
                              uint32_t*);
// Indexed by mode, so the order must match the NAME_MODE values. A new mode needs an entry here
// and a row in s_modes.
constexpr ValidateProc s_validators[NAME_MODES] = {
    GmNameValidateChs, GmNameValidateCht, GmNameValidateEnglish, GmNameValidateJpn, GmNameValidateKor,
};

void ValidateKind(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                  const GmNameLimits& limits, uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT(mode < NAME_MODES);
    s_validators[mode](dst, src, cchMaxDst, limits, failedRuleFlags, vacantEnglishCount);
}

// Tab, line feed, vertical tab, form feed, carriage return and the plain space. Other Unicode
// spaces, such as U+3000, count as letters in GmNameNormalize.
bool IsWhite(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

}  // namespace

void GmNameValidateChs(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    // ValidateMode enforces these rules whether or not their bits are set, so the assertion keeps
    // a caller from passing a word that promises less than is enforced.
    ASSERT((limits.rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
    ValidateMode(NAME_MODE_CHS, dst, src, cchMaxDst, limits, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateCht(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ASSERT((limits.rules & NAME_RULE_FLAGS_CHT_FORCE) == NAME_RULE_FLAGS_CHT_FORCE);
    ValidateMode(NAME_MODE_CHT, dst, src, cchMaxDst, limits, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateEnglish(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                           uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ASSERT((limits.rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
    ValidateMode(NAME_MODE_ENGLISH, dst, src, cchMaxDst, limits, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateJpn(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ASSERT((limits.rules & NAME_RULE_FLAGS_JPN_FORCE) == NAME_RULE_FLAGS_JPN_FORCE);
    ValidateMode(NAME_MODE_JPN, dst, src, cchMaxDst, limits, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateKor(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    // Digits and spaces depend on the rule word in Korean, so neither of those flags is asked for
    // here.
    ASSERT(limits.rules &
           (NAME_RULE_FLAG_MAXIMUM_CHARS | NAME_RULE_FLAG_MINIMUM_CHARS | NAME_RULE_FLAG_NO_FOREIGN_CHARS));
    ValidateMode(NAME_MODE_KOR, dst, src, cchMaxDst, limits, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidate(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                    uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    // ValidateKind makes the same check, but s_modes is indexed before that call.
    ASSERT(mode < NAME_MODES);
    const ModeInfo& info = s_modes[mode];
    ValidateKind(dst, src, cchMaxDst, mode, {info.rules, 0, info.kind0Min, info.kind0Max}, failedRuleFlags,
                 vacantEnglishCount);
}

void GmNameValidateKind1(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                         uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ASSERT(mode < NAME_MODES);
    const ModeInfo& info = s_modes[mode];
    ValidateKind(dst, src, cchMaxDst, mode, {info.rules, 0, info.kind1Min, info.kind1Max}, failedRuleFlags,
                 vacantEnglishCount);
}

// The limits of 2 to 4 are the same in every mode; the mode only selects the script. Wide
// characters count once, so four ideographs make a full tag.
void GmTagValidate(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                   uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount) {
    ValidateKind(dst, src, cchMaxDst, mode, {TAG_RULES, TAG_CALLER_FLAGS, TAG_MIN, TAG_MAX}, failedRuleFlags,
                 vacantEnglishCount);
}

// The lookups answer 0 for an unknown mode, whereas the validators assert.
uint32_t GmNameGetRules(uint32_t mode) {
    return mode < NAME_MODES ? s_modes[mode].rules : 0;
}

uint32_t GmTagGetRules(uint32_t) {
    return TAG_RULES;
}

void GmNameGetLimits(uint32_t mode, uint32_t* cchMin, uint32_t* cchMax) {
    *cchMin = mode < NAME_MODES ? s_modes[mode].kind0Min : 0;
    *cchMax = mode < NAME_MODES ? s_modes[mode].kind0Max : 0;
}

void GmNameGetLimitsKind1(uint32_t mode, uint32_t* cchMin, uint32_t* cchMax) {
    *cchMin = mode < NAME_MODES ? s_modes[mode].kind1Min : 0;
    *cchMax = mode < NAME_MODES ? s_modes[mode].kind1Max : 0;
}

void GmTagGetLimits(uint32_t mode, uint32_t* cchMin, uint32_t* cchMax) {
    *cchMin = mode < NAME_MODES ? TAG_MIN : 0;
    *cchMax = mode < NAME_MODES ? TAG_MAX : 0;
}

// Rewrites the text in place. A separating space is written only after at least one white
// character has been skipped, so out never overtakes in and no unread character is lost.
int GmNameNormalize(char16_t* name) {
    ASSERT(name);
    uint32_t out = 0;
    uint32_t letters = 0;
    bool wordStart = true;
    for (uint32_t in = 0; name[in]; ++in) {
        const char16_t ch = name[in];
        if (IsWhite(ch)) {
            wordStart = true;
            continue;
        }
        // Written when the next word begins, not when white space is met, so neither leading nor
        // trailing space survives.
        if (wordStart && out)
            name[out++] = u' ';
        name[out++] = wordStart ? CharToUpperAscii(ch) : CharToLowerAscii(ch);
        wordStart = false;
        ++letters;
    }
    name[out] = 0;
    // Separators are not counted, so "a b" passes with 2. The text has been rewritten even when
    // the call fails.
    return letters < 2 ? GM_ERROR_INCOMPLETE : 0;
}

// Territory tables of the name modes.
namespace {
constexpr uint32_t TERRITORIES = 7;
// The first entry of a row is the territory's own mode. A row with one entry is filled up with 0,
// which equals NAME_MODE_CHS, so the lengths have to come from s_modesOfferedCount.
constexpr uint32_t s_modesOffered[TERRITORIES][2] = {
    {NAME_MODE_ENGLISH},
    {NAME_MODE_KOR, NAME_MODE_ENGLISH},
    {NAME_MODE_ENGLISH},
    {NAME_MODE_CHT, NAME_MODE_ENGLISH},
    {NAME_MODE_JPN, NAME_MODE_ENGLISH},
    {NAME_MODE_CHS, NAME_MODE_ENGLISH},
    {NAME_MODE_CHS, NAME_MODE_ENGLISH},
};
constexpr uint32_t s_modesOfferedCount[TERRITORIES] = {1, 2, 1, 2, 2, 2, 2};
}  // namespace

const uint32_t* GmNameGetModes(uint32_t territory, uint32_t* count) {
    ASSERT(count);
    // An unknown territory is treated as territory 0, which offers English only. The list returned
    // is a constant table that the caller must not free.
    if (territory >= TERRITORIES)
        territory = 0;
    *count = s_modesOfferedCount[territory];
    return s_modesOffered[territory];
}

const uint32_t* GmNameGetDefaultModes(uint32_t territory, uint32_t* count) {
    ASSERT(count);
    if (territory >= TERRITORIES)
        territory = 0;
    *count = 1;
    // The same row as in GmNameGetModes; a count of 1 limits it to its first entry.
    return s_modesOffered[territory];
}
