/*
 * Maps locale names to language numbers, code pages and their classes, first through the pure
 * conversion functions and then through queries that read the environment. The queries depend on
 * process-wide variables, so each test value is held by a scope object and ends with its block.
 */
#include "Base/Os/Locale.h"
#include "Testing/Testing.h"

TEST(Locale, LanguageFromTheLocaleName) {
    struct Case {
        const char* locale;
        uint32_t language;
    };
    // Zero serves both English and anything unlisted, such as pt_BR or zh without a region.
    // Catalan, Basque and Galician share 5 with Spanish.
    const Case cases[] = {
        {"en_US.UTF-8", 0},  {"ko_KR.UTF-8", 1},   {"fr_CA", 2}, {"de_AT.UTF-8@euro", 3},
        {"it_IT", 4},        {"es_MX", 5},         {"ca_ES", 5}, {"eu_ES", 5},
        {"gl_ES", 5},        {"zh_TW.Big5", 6},    {"zh_HK", 6}, {"zh_MO", 6},
        {"zh_CN.GB2312", 7}, {"zh_SG", 7},         {"zh", 0},    {"ja_JP.eucJP", 8},
        {"pl_PL", 9},        {"ru_RU.KOI8-R", 10}, {"pt_BR", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.language, OsLanguageFromLangId(OsLangIdFromLocale(c.locale))) << c.locale;
    // Chinese with a sublanguage of no known region.
    EXPECT_EQ(0u, OsLanguageFromLangId(4 | 6 << 10));
    // The language sits in the low 10 bits and the sublanguage above them, so this is Chinese with
    // sublanguage 4, the same result as zh_SG.
    EXPECT_EQ(7u, OsLanguageFromLangId(4 | 4 << 10));
}

TEST(Locale, CodePageClassFromTheLocalesAnsiCodePage) {
    struct Case {
        const char* locale;
        uint32_t codePage;
        uint32_t cls;
    };
    // Greek and Thai have a code page but no class of their own, which gives 0.
    const Case cases[] = {
        {"ja_JP", 932, 5},  {"zh_CN", 936, 4},  {"ko_KR", 949, 2},  {"zh_TW", 950, 3},  {"cs_CZ", 1250, 6},
        {"ru_RU", 1251, 7}, {"de_DE", 1252, 1}, {"en_US", 1252, 1}, {"el_GR", 1253, 0}, {"th_TH", 874, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.codePage, OsCodePageFromLocale(c.locale)) << c.locale;
        EXPECT_EQ(c.cls, OsCodePageClass(c.codePage)) << c.locale;
    }
}

TEST(Locale, QueriesReadLcAllBeforeTheCategoryAndLang) {
    // Cleared first, so that settings of the machine running the test cannot win over LANG.
    Testing::EnvScope all("LC_ALL", nullptr);
    Testing::EnvScope messages("LC_MESSAGES", nullptr);
    Testing::EnvScope ctype("LC_CTYPE", nullptr);
    Testing::EnvScope lang("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(1u, OsGetUserLanguage());
    EXPECT_EQ(2u, OsGetCodePageClass());
    EXPECT_EQ(1, OsGetUserCountryClass());
    {
        Testing::EnvScope category("LC_MESSAGES", "fr_CA.UTF-8");
        EXPECT_EQ(2u, OsGetUserLanguage());
        EXPECT_EQ(0, OsGetUserCountryClass());
        EXPECT_EQ(2u, OsGetCodePageClass());  // the code page follows LC_CTYPE
    }
    {
        // Overrides both categories at once: German language, the class of page 1252, and a
        // country class of -1.
        Testing::EnvScope everything("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(3u, OsGetUserLanguage());
        EXPECT_EQ(1u, OsGetCodePageClass());
        EXPECT_EQ(-1, OsGetUserCountryClass());
    }
    {
        Testing::EnvScope plain("LANG", "C.UTF-8");
        EXPECT_EQ(0u, OsGetUserLanguage());
        EXPECT_EQ(0, OsGetUserCountryClass());
    }
}
