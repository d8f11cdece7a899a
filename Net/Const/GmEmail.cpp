/*
 * Checks typed account data and answers district questions from small tables. GmEmailValidate
 * copies an address in lower case while it looks for the required marks '@' and '.' in order,
 * replacing bad characters with '#' and returning an error code. The password check looks only at
 * length, and the district functions compare region groups and pick a language the territory
 * offers. Nothing here keeps state between calls.
 */
#include "Base/Os/Assert.h"
#include "Base/Services/Char.h"
#include "Net/Const/GmText.h"

namespace {

// Capitals are refused: GmEmailValidate lowers its input first, but GmEmailCharIsValid passes the
// character as it is.
bool ValidateEmailChar(char16_t ch, uint32_t flags) {
    if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
        return true;
    switch (ch) {
        case u'+':
        case u'-':
        case u'.':
        case u'@':
        case u'_':
            return true;
        case u';':
        case u'\\':
            return (flags & EMAIL_FLAG_BACKSLASH) != 0;
        default:
            return false;
    }
}

bool IsDigitOrLetter(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || CharIsLetter(ch);
}

}  // namespace

bool GmEmailCharIsValid(char16_t ch, uint32_t flags) {
    return ValidateEmailChar(ch, flags);
}

int GmEmailValidate(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst >= 2);

    const char16_t literals[] = {u'@', u'.'};
    const uint32_t literalCount = (flags & EMAIL_FLAG_NO_DOT) ? 1 : 2;
    uint32_t literal = 0;
    uint32_t runLength = 0;
    bool afterAt = false;
    char16_t prev = 0;
    int result = 0;
    for (uint32_t i = 0;; ++i) {
        // Ends dst in its last slot; a source that goes on past it returns at once with the cut
        // copy.
        if (i == cchMaxDst - 1) {
            dst[i] = 0;
            if (src[i])
                return GM_ERROR_TOO_LONG;
        }
        const char16_t ch = CharToLowerAscii(src[i]);
        if (!ch) {
            dst[i] = 0;
            // A missing mark outranks a bad character: with no flags, "a!b" leaves "a#b" in dst
            // and returns GM_ERROR_INCOMPLETE.
            return literal < literalCount ? GM_ERROR_INCOMPLETE : result;
        }
        // With the flag a backslash plays the part of '@' in the tests below, though dst keeps the
        // backslash.
        const char16_t as = ((flags & EMAIL_FLAG_BACKSLASH) && ch == u'\\') ? u'@' : ch;
        const bool isLiteral = literal < literalCount && as == literals[literal];
        if (isLiteral) {
            if (!runLength)
                result = GM_ERROR_INCOMPLETE;
            ++literal;
            runLength = 0;
        } else {
            ++runLength;
        }

        const bool last = src[i + 1] == 0;
        bool refused = !ValidateEmailChar(ch, flags);
        refused = refused || (last && !IsDigitOrLetter(ch));
        refused = refused || (ch == u'+' && afterAt);
        refused = refused || (as == u'@' && !isLiteral);
        refused = refused || ((as == u'.' || as == u'@') && (prev == u'.' || prev == u'@'));
        if (as == u'@')
            afterAt = true;
        if (refused) {
            dst[i] = u'#';
            result = GM_ERROR_INVALID_CHAR;
        } else {
            dst[i] = ch;
        }
        prev = as;
    }
}

bool GmPasswordIsValid(const char16_t* password) {
    ASSERT(password);
    uint32_t length = 0;
    // Counting stops at 7, which is enough to pass: six characters fail, seven pass.
    while (password[length] && length <= 6)
        ++length;
    return length > 6;
}

namespace {
constexpr uint32_t DISTRICT_TERRITORY = 2;
constexpr uint32_t s_districtLanguages[] = {0, 2, 3, 4, 5, 9, 10};
constexpr uint32_t s_englishOnly[] = {0};
constexpr int32_t s_regionGroup[] = {0, 0, 0, 0, 0, 1, 2};
constexpr int32_t REGION_ANY = -2;
}  // namespace

bool GmDistrictRegionsMatch(int32_t region, int32_t other) {
    if (region < 0 || region >= int32_t(arrsize(s_regionGroup)))
        return false;
    // REGION_ANY is accepted only as other and stands for regions 0 to 4, those of group 0; 5 and
    // 6 match only themselves.
    if (other == REGION_ANY)
        return s_regionGroup[region] == 0;
    if (other < 0 || other >= int32_t(arrsize(s_regionGroup)))
        return false;
    return s_regionGroup[region] == s_regionGroup[other];
}

uint32_t GmDistrictLanguage(uint32_t territory, uint32_t language) {
    if (territory != DISTRICT_TERRITORY)
        return 0;
    for (uint32_t offered : s_districtLanguages) {
        if (offered == language)
            return language;
    }
    return 0;
}

const uint32_t* GmDistrictLanguages(uint32_t territory, uint32_t* count) {
    ASSERT(count);
    if (territory == DISTRICT_TERRITORY) {
        *count = arrsize(s_districtLanguages);
        // Both results point at static tables, so the caller must not free them.
        return s_districtLanguages;
    }
    *count = 1;
    return s_englishOnly;
}
