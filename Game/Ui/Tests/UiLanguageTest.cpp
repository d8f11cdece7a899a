// The interface's languages: who may choose what where, applying a choice, the language key's
// temporary switch, and a switch read back through string files in an archive.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Url.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Lang/Lang.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FakeClock.h"
#include "Testing/Process.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

int32_t s_installTerritory;
int32_t s_territory;
bool s_gameMaster;
const UiLanguageSources s_sources = {[] { return s_installTerritory; }, [] { return s_territory; },
                                     [] { return s_gameMaster; }};

class UiLanguageTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The mission client stamps its language messages with the context's time.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        m_urlLanguage = UrlGetLanguage();
        UiLanguageReset();
        UiLanguageSetSources(&s_sources);
        s_installTerritory = 0;
        s_territory = 0;
        s_gameMaster = false;
        const HFrame driver = Make(m_root, 1);
        FrameRegisterMsg(driver, UI_MSG_GET_UI_STATE);
        spy.On(driver, UI_MSG_GET_UI_STATE, [this](const FrameMsgHdr&, void*, void* out, uint32_t*) {
            if (m_state != UI_STATE_NONE)
                *static_cast<uint32_t*>(out) = m_state;
            return true;
        });
    }
    void TearDown() override {
        UiLanguageSetSources(nullptr);
        UiLanguageReset();
        UrlSetLanguage(m_urlLanguage);
        UiTest::TearDown();
    }
    uint32_t m_state = UI_STATE_PREGAME_CHAR_SELECT;
    int m_urlLanguage = 0;
};

TEST_F(UiLanguageTest, WhoMayChooseWhatWhere) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t installTerritory;
        int32_t territory;
        bool gameMaster;
        int32_t language;
        uint32_t use;
        bool allowed;
        uint32_t reason;
    };
    const uint32_t T = UI_LANGUAGE_USE_TEXT, A = UI_LANGUAGE_USE_AUDIO, IN = UI_STATE_PREGAME_CHAR_SELECT;
    const Case cases[] = {
        {"territory 5 has no text language", IN, 0, 5, false, 2, T, false, 4},
        {"7 is no text language", IN, 0, 5, false, 7, T, false, 2},
        {"territory 6 hears Chinese", IN, 0, 6, false, 7, A, true, 0},
        {"and English", IN, 0, 6, false, 0, A, true, 0},
        {"a game master may use any", IN, 0, 5, true, 2, T, true, 0},
        {"7 only in territories 5 and 6", IN, 0, 3, false, 7, A, false, 1},
        {"German audio elsewhere", IN, 0, 3, false, 3, A, true, 0},
        {"6 has no audio", IN, 0, 3, false, 6, A, false, 2},
        {"no use 2", IN, 0, 3, false, 0, 2, false, 2},
        {"before login the installation decides", UI_STATE_PREGAME_LOGIN, 5, 3, false, 0, A, true, 0},
        {"and refuses without a reason", UI_STATE_PREGAME_LOGIN, 5, 3, false, 2, A, false, 0},
        {"no driver counts as before login", UI_STATE_NONE, 0, 5, false, 2, T, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_state = c.state;
        s_installTerritory = c.installTerritory;
        s_territory = c.territory;
        s_gameMaster = c.gameMaster;
        uint32_t reason = 99;
        EXPECT_EQ(c.allowed, UiLanguageIsAllowed(c.language, c.use, &reason));
        EXPECT_EQ(c.reason, reason);
    }
}

TEST_F(UiLanguageTest, ApplyingReachesEveryReaderAndTheKeySwitchesForAWhile) {
    EXPECT_TRUE(UiLanguageSet(2, UI_LANGUAGE_USE_TEXT, nullptr));
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(2u, PrefGetValue(10));
    EXPECT_EQ(2u, TextGetLanguage());
    EXPECT_EQ(2, UrlGetLanguage());
    EXPECT_TRUE(UiLanguageSet(3, UI_LANGUAGE_USE_AUDIO, nullptr));
    EXPECT_EQ(3u, PrefGetValue(11));

    // French shown: the key shows English while held, French again when released.
    UiLanguageToggle();
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(0u, TextGetLanguage());
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_TEXT)) << "the choice stays";
    EXPECT_EQ(2u, PrefGetValue(10));
    // Choosing the chosen language again keeps the override.
    UiLanguageApply(2, UI_LANGUAGE_USE_TEXT);
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    UiLanguageRestore();
    EXPECT_EQ(2, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(2u, TextGetLanguage());

    // English texts and an English user: the key does nothing.
    Testing::EnvScope locale("LC_ALL", "en_US.UTF-8");
    UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
    UiLanguageToggle();
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    EXPECT_ASSERT(UiLanguageApply(18, UI_LANGUAGE_USE_TEXT), "ValidateLanguage(language)");
    EXPECT_ASSERT(UiLanguageGet(2), "(unsigned)use < LANGUAGE_USES");
}

TEST_F(UiLanguageTest, TheDefaultFollowsTheUsersLanguageAndTheAudioFollowsTheText) {
    Testing::EnvScope locale("LC_ALL", "ru_RU.UTF-8");
    UiLanguageSetDefault();
    EXPECT_EQ(10, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(LangGetAudioLanguage(10), UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    EXPECT_EQ(uint32_t(LangGetAudioLanguage(10)), PrefGetValue(11));
}

// An installation in territory 5 allows no text language before login: the start takes the
// system's default instead of leaving none.
TEST_F(UiLanguageTest, AStartThatAllowsNoTextLanguageTakesTheDefault) {
    m_state = UI_STATE_NONE;
    s_installTerritory = 5;
    Testing::EnvScope locale("LC_ALL", "de_DE.UTF-8");
    for (int32_t language = 0; language <= 10; ++language)
        EXPECT_FALSE(UiLanguageSet(language, UI_LANGUAGE_USE_TEXT, nullptr)) << language;
    UiLanguageStartupFallback(UI_LANGUAGE_USE_TEXT);
    EXPECT_EQ(3, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(3u, TextGetLanguage());
}

}  // namespace

namespace {

std::vector<std::u16string> s_decoded;

// The text of an id as the text layer decodes it from the archive's string files: ticked a frame
// at a time until the result arrives, the archive's reads finishing in the background.
std::u16string DecodeFromArchive(TextId id) {
    const size_t before = s_decoded.size();
    TextDecode(
        TextEncodeId(id), [](uintptr_t, const char16_t* text) { s_decoded.push_back(text); }, 0);
    Testing::WaitUntil(
        [&] {
            TextTick(16);
            TextReleaseBuffers();
            return s_decoded.size() > before;
        },
        30000);
    return s_decoded.size() > before ? s_decoded.back() : u"<none>";
}

// A switch read back through string files in the archive: the chosen language's file decodes, and
// the language key's English while it is held.
TEST_F(UiLanguageTest, ASwitchDecodesTheChosenLanguagesStringFiles) {
    const std::pair<uint32_t, std::u16string> languages[] = {{0, u"English"}, {2, u"French"}};
    for (const auto& [language, name] : languages) {
        std::vector<std::string> records;
        for (uint32_t id = 0; id < 1024; ++id) {
            const std::string number = std::to_string(id);
            records.push_back(
                Testing::StringRecordPackedAuto(name + u" " + std::u16string(number.begin(), number.end())));
        }
        s_archive->Put(ExtractArchiveFileId(ConstTextGetFileId(language)[0]),
                       Testing::StringFilesSplit(records, 1024)[0]);
    }
    s_decoded.clear();
    UiLanguageRegisterTextFiles();
    ASSERT_TRUE(UiLanguageSet(2, UI_LANGUAGE_USE_TEXT, nullptr));
    EXPECT_EQ(u"French 5", DecodeFromArchive(5));
    UiLanguageToggle();
    EXPECT_EQ(u"English 5", DecodeFromArchive(5));
    UiLanguageRestore();
    EXPECT_EQ(u"French 700", DecodeFromArchive(700));
}

}  // namespace
