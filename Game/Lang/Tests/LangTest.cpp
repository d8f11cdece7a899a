/*
 * Checks the listing order, the name texts and the audio fallback by setting different user
 * languages and reading the results back. The user's language is state of the whole process, so
 * the fixture restores it after each test.
 */
#include "Base/Os/Locale.h"
#include "Game/Lang/Lang.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

class LangTest : public ::testing::Test {
protected:
    // Without this, the language a test set last would still be in force for whatever runs next in
    // the process.
    void TearDown() override { LangSetUserLanguage(OsGetUserLanguage()); }
};

TEST_F(LangTest, UserLanguageIsListedFirstAndTheRestKeepTheirOrder) {
    struct Case {
        uint32_t user;
        uint32_t expected[LANG_COUNT];
    } const cases[] = {
        {2, {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {17, {17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},  // not listed: English first
    };
    // A fatal check, because the expected arrays and the loop below are sized by LANG_COUNT.
    ASSERT_EQ(LANG_COUNT, LangGetCount());
    for (const Case& c : cases) {
        LangSetUserLanguage(c.user);
        for (uint32_t i = 0; i < LANG_COUNT; ++i)
            EXPECT_EQ(c.expected[i], LangGetFromIndex(i)) << "user " << c.user << " index " << i;
    }
    EXPECT_ASSERT(LangGetFromIndex(12), "index < arrsize(s_langEnumLUT)");
}

// 11 and 16 lie in the gap between ids 10 and 17, so they catch a lookup that treats ids as
// continuous.
TEST_F(LangTest, NameTextsAndUnknownLanguages) {
    struct Case {
        uint32_t language, name, shortName;
    } const cases[] = {
        {0, 2563, 57796},     {7, 2570, 57803},     {8, 57795, 57804},
        {9, 44179, 57805},    {10, 58781, 58782},   {17, 2572, 57806},
        {11, 100298, 100298}, {16, 100298, 100298}, {0xFFFFFFFF, 100298, 100298},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, LangGetNameTextId(c.language)) << c.language;
        EXPECT_EQ(c.shortName, LangGetShortNameTextId(c.language)) << c.language;
    }
}

TEST_F(LangTest, AudioLanguagesFallBackToTheUsersThenEnglish) {
    // Runs one past each end of the listed ids, 0 to 17.
    for (int32_t language = -1; language <= 18; ++language) {
        const bool audio = (language >= 0 && language <= 5) || language == 7;
        EXPECT_EQ(audio, LangIsAudioLanguage(language)) << language;
        EXPECT_EQ(language != 7, LangIsTextLanguage(language)) << language;
    }
    LangSetUserLanguage(3);
    EXPECT_EQ(3, LangGetAudioLanguage(9));
    EXPECT_EQ(7, LangGetAudioLanguage(7));
    // Language 9 has no audio, so asking for it as the user's own language falls through to 0.
    LangSetUserLanguage(9);
    EXPECT_EQ(0, LangGetAudioLanguage(9));
    EXPECT_EQ(4, LangGetAudioLanguage(4));
}

}  // namespace
