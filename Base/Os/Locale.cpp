/*
 * Turns a POSIX locale name into a language id, a code page or a country code, and those into the
 * program's own class numbers. The user queries at the end take a name from UserLocale and pass it
 * through the conversions, which split it with SplitLocale and search constant tables. Nothing is
 * cached: each query reads the environment again, so no other thread may change the environment
 * meanwhile.
 */
#include "Base/Os/Locale.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint16_t LANG_CATALAN = 3;
constexpr uint16_t LANG_CHINESE = 4;
constexpr uint16_t LANG_GERMAN = 7;
constexpr uint16_t LANG_ENGLISH = 9;
constexpr uint16_t LANG_SPANISH = 10;
constexpr uint16_t LANG_FRENCH = 12;
constexpr uint16_t LANG_ITALIAN = 16;
constexpr uint16_t LANG_JAPANESE = 17;
constexpr uint16_t LANG_KOREAN = 18;
constexpr uint16_t LANG_POLISH = 21;
constexpr uint16_t LANG_RUSSIAN = 25;
constexpr uint16_t LANG_BASQUE = 45;
constexpr uint16_t LANG_GALICIAN = 86;

struct LanguageCode {
    const char* code;
    uint16_t primary;
};

// A language missing here gets language id 0, which OsLanguageFromLangId maps to 0, the same class
// as English.
const LanguageCode LANGUAGES[] = {
    {"ca", LANG_CATALAN},  {"zh", LANG_CHINESE}, {"de", LANG_GERMAN},  {"en", LANG_ENGLISH},
    {"es", LANG_SPANISH},  {"fr", LANG_FRENCH},  {"it", LANG_ITALIAN}, {"ja", LANG_JAPANESE},
    {"ko", LANG_KOREAN},   {"pl", LANG_POLISH},  {"ru", LANG_RUSSIAN}, {"eu", LANG_BASQUE},
    {"gl", LANG_GALICIAN},
};

// Chinese sublanguages by territory.
struct Territory {
    const char* code;
    uint16_t sublanguage;
};
const Territory CHINESE[] = {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}};

// Each language's ANSI code page where it is not 1252.
struct CodePage {
    const char* code;
    uint32_t codePage;
};
// Chinese is absent because its page depends on the territory; OsCodePageFromLocale settles it
// before it searches here.
const CodePage CODE_PAGES[] = {
    {"ja", 932},  {"ko", 949},  {"cs", 1250}, {"hu", 1250}, {"pl", 1250}, {"ro", 1250}, {"sk", 1250},
    {"sl", 1250}, {"hr", 1250}, {"sq", 1250}, {"bs", 1250}, {"ru", 1251}, {"uk", 1251}, {"be", 1251},
    {"bg", 1251}, {"sr", 1251}, {"mk", 1251}, {"kk", 1251}, {"ky", 1251}, {"mn", 1251}, {"tt", 1251},
    {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"ur", 1256},
    {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874},
};

// The default country codes that the program tells apart (Canada's is 2, not its dialling code).
struct Country {
    const char* code;
    uint32_t country;
};
const Country COUNTRIES[] = {{"US", 1}, {"CA", 2}, {"KR", 82}};

// "ll_TT.codeset@modifier": the language and the territory.
void SplitLocale(const char* locale, char (&language)[8], char (&territory)[8]) {
    // Both outputs become valid empty strings even for a null locale, so callers compare them
    // without a check.
    language[0] = territory[0] = 0;
    if (!locale)
        return;
    uint32_t n = 0;
    const char* p = locale;
    // Lowercases ASCII by hand, independent of the C locale. The bound leaves room for the
    // terminator, so at most 7 characters are kept: "zh_TW.UTF-8" gives "zh" and "TW".
    for (; *p && *p != '_' && *p != '.' && *p != '@' && n + 1 < sizeof(language); ++p)
        language[n++] = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    language[n] = 0;
    // Skips what is left of a language name too long for the buffer, so that a territory after it
    // is still found.
    while (*p && *p != '_' && *p != '.' && *p != '@')
        ++p;
    n = 0;
    // Without an underscore the territory stays empty, as in "de.UTF-8".
    if (*p == '_') {
        for (++p; *p && *p != '.' && *p != '@' && n + 1 < sizeof(territory); ++p)
            territory[n++] = char(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    }
    territory[n] = 0;
}

// The locale that rules a category: LC_ALL, the category's variable, then LANG; "C" and "POSIX"
// stand for United States English, as an unset system locale does.
const char* UserLocale(const char* category) {
    // The result may point into the environment, so it must be used before that variable is
    // changed.
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset and the search goes on. The "C." prefix catches names
        // such as "C.UTF-8".
        if (value && *value)
            return !std::strcmp(value, "C") || !std::strcmp(value, "POSIX") || !std::strncmp(value, "C.", 2)
                       ? "en_US"
                       : value;
    }
    return "en_US";
}

}  // namespace

uint16_t OsLangIdFromLocale(const char* locale) {
    char language[8];
    char territory[8];
    SplitLocale(locale, language, territory);
    for (const LanguageCode& l : LANGUAGES) {
        if (std::strcmp(l.code, language))
            continue;
        // Languages other than Chinese get sublanguage 1 whatever their territory, so "de_AT" and
        // "de_DE" have the same id.
        uint16_t sublanguage = 1;
        if (l.primary == LANG_CHINESE) {
            // Stays 0 when the territory is empty or not in the table, which OsLanguageFromLangId
            // takes as an undecided script.
            sublanguage = 0;
            for (const Territory& t : CHINESE) {
                if (!std::strcmp(t.code, territory))
                    sublanguage = t.sublanguage;
            }
        }
        // The shift binds tighter than the or: "zh_TW" gives 4 | 1 << 10 = 1028, and "de_DE" gives
        // 7 | 1 << 10 = 1031.
        return uint16_t(l.primary | sublanguage << 10);
    }
    return 0;
}

uint32_t OsLanguageFromLangId(uint16_t langId) {
    // Undoes the packing of OsLangIdFromLocale: 2052 splits into primary 4 and sublanguage 2,
    // which is class 7.
    const uint16_t primary = langId & 0x3FF;
    const uint16_t sublanguage = langId >> 10;
    switch (primary) {
        case LANG_CATALAN:
        case LANG_SPANISH:
        case LANG_BASQUE:
        case LANG_GALICIAN:
            return 5;
        case LANG_CHINESE:
            if (sublanguage == 2 || sublanguage == 4)
                return 7;
            if (sublanguage == 1 || sublanguage == 3 || sublanguage == 5)
                return 6;
            // Plain "zh" (id 4) ends here and gets the same class as an unlisted language.
            return 0;
        case LANG_GERMAN:
            return 3;
        case LANG_FRENCH:
            return 2;
        case LANG_ITALIAN:
            return 4;
        case LANG_JAPANESE:
            return 8;
        case LANG_KOREAN:
            return 1;
        case LANG_POLISH:
            return 9;
        case LANG_RUSSIAN:
            return 10;
        default:
            return 0;
    }
}

uint32_t OsCodePageFromLocale(const char* locale) {
    char language[8];
    char territory[8];
    SplitLocale(locale, language, territory);
    // Any other or empty territory means 936, so plain "zh" has a code page although its language
    // class is 0.
    if (!std::strcmp(language, "zh"))
        return !std::strcmp(territory, "TW") || !std::strcmp(territory, "HK") || !std::strcmp(territory, "MO")
                   ? 950
                   : 936;
    for (const CodePage& c : CODE_PAGES) {
        if (!std::strcmp(c.code, language))
            return c.codePage;
    }
    return 1252;
}

uint32_t OsCodePageClass(uint32_t codePage) {
    switch (codePage) {
        case 932:
            return 5;
        case 936:
            return 4;
        case 949:
            return 2;
        case 950:
            return 3;
        case 1250:
            return 6;
        case 1251:
            return 7;
        case 1252:
            return 1;
        // The table's pages 874 and 1253 to 1258 end here, so Thai, Greek or Turkish locales give
        // class 0.
        default:
            return 0;
    }
}

uint32_t OsCountryCodeFromLocale(const char* locale) {
    char language[8];
    char territory[8];
    SplitLocale(locale, language, territory);
    // Only the territory counts: "fr_CA" gives 2, while "ko" without a territory gives 0.
    for (const Country& c : COUNTRIES) {
        if (!std::strcmp(c.code, territory))
            return c.country;
    }
    return 0;
}

uint16_t OsGetUserLangId() {
    return OsLangIdFromLocale(UserLocale("LC_CTYPE"));
}

uint32_t OsGetUserLanguage() {
    // This follows LC_MESSAGES, whereas the language id and code page follow LC_CTYPE, so the
    // answers can differ when the user sets the two apart.
    return OsLanguageFromLangId(OsLangIdFromLocale(UserLocale("LC_MESSAGES")));
}

uint32_t OsGetCodePageClass() {
    return OsCodePageClass(OsCodePageFromLocale(UserLocale("LC_CTYPE")));
}

int32_t OsGetUserCountryClass() {
    // With no locale set, UserLocale answers "en_US", so the class is then 0 and not -1.
    const uint32_t country = OsCountryCodeFromLocale(UserLocale("LC_MESSAGES"));
    if (country == 1 || country == 2)
        return 0;
    return country == 82 ? 1 : -1;
}
