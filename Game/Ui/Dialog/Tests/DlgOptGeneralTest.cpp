// The general page: checks show their flags (three inverted), lists and sliders their values
// within range, the language lists filled once every language's own name is known, and each change
// is stored at once; the controller page's cursor speed and its presets.
#include "Base/Rtl/Url.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/TextFile.h"
#include "Game/Lang/Lang.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"

#include <map>

namespace {

class DlgOptGeneralTest : public DlgTesting::DlgTest {
protected:
    // A non-null createParam locks the chat filter list. The width of 600 is what the column
    // positions in the layout test are worked out from, and the tick lets the layout run before a
    // test reads it.
    HFrame Page(void* createParam = nullptr) {
        const HFrame page = FrameCreate(m_parent, 0, 0, DlgOptGeneralProc, createParam, nullptr);
        FrameSetRect(page, {0, 0}, {600, 1400});
        Tick();
        return page;
    }
};

TEST_F(DlgOptGeneralTest, ChecksShowAndStoreTheirFlagsWithThreeInverted) {
    // With an inverted check the box shows the opposite of its flag: flag 21 starts true, so check
    // 9 starts clear; checking it stores false and clearing it stores true again.
    struct Case {
        uint32_t code, flag;
        bool inverted;
    } cases[] = {{9, 21, true}, {10, 23, true}, {25, 60, true}, {11, 22, false}, {30, 105, false}};
    // The flags are set before the page exists, so the first expectation tests what the page reads
    // when it is made.
    for (const Case& c : cases)
        PrefSetFlag(c.flag, true);
    const HFrame page = Page();
    for (const Case& c : cases) {
        EXPECT_EQ(!c.inverted, DlgIsChecked(page, c.code)) << c.code;
        Check(page, c.code, true);
        EXPECT_EQ(!c.inverted, PrefGetFlag(c.flag)) << c.code;
        Check(page, c.code, false);
        EXPECT_EQ(c.inverted, PrefGetFlag(c.flag)) << c.code;
    }
    // The rating check exists only for one territory; the test account has none.
    EXPECT_FALSE(FrameGetChild(page, 12));
    uint32_t checks = 0;
    // Codes 7 to 30 are 24 children, and without the absent 12 that leaves 23. FrameHasClass is
    // asked only about children that exist.
    for (uint32_t code = 7; code <= 30; ++code)
        checks += FrameGetChild(page, code) && FrameHasClass(FrameGetChild(page, code), UiCtlBtnProc);
    EXPECT_EQ(23u, checks);
}

TEST_F(DlgOptGeneralTest, ListsAndSlidersStoreTheirValues) {
    const HFrame page = Page();
    // Both language lists are still disabled because this test supplies no language names; the
    // filter list does not depend on them.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 35)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 36)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 37)));
    std::vector<uint32_t> filtered;
    const HFrame listener = Make(m_parent);
    // The message's data points to the new level. Recording each arrival in a vector also shows
    // that one choice sends the message exactly once.
    spy.On(listener, UI_MSG_CHAT_FILTER_CHANGED, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        filtered.push_back(*static_cast<const uint32_t*>(data));
        return false;
    });
    FrameRegisterMsg(listener, UI_MSG_CHAT_FILTER_CHANGED);
    Choose(page, 37, 2);
    EXPECT_EQ(2u, PrefGetChatFilterLevel());
    EXPECT_EQ(std::vector<uint32_t>{2}, filtered);
    Choose(page, 4, 1);
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_CLOCK_MODE));
    Choose(page, 6, 3);
    EXPECT_EQ(3u, PrefGetValue(PREF_VALUE_PREGAME_SCENE));
    // Sliders store when released; the camera hears of them through the game view's table.
    static float s_fov;
    // The lambdas below capture nothing, so what they record has to live in static variables.
    static float s_turnRate;
    UiGameViewApi camera{};
    camera.setViewAngle = [](float degrees) { s_fov = degrees; };
    camera.setTurnRate = [](float rate) { s_turnRate = rate; };
    // The table is a local variable, so it is detached again with nullptr before the test ends.
    UiSetGameViewApi(&camera);
    DlgSliderSetValue(FrameGetChild(page, 39), 60);
    // A change notification alone must not store the value. The check that follows needs a
    // starting field of view other than 60 to mean anything.
    Tell(page, 39, CTL_SLIDER_NOTIFY_CHANGED, 60);
    EXPECT_NE(60u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    Tell(page, 39, CTL_SLIDER_NOTIFY_RELEASED, 60);
    EXPECT_EQ(60u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    EXPECT_EQ(60.0f, s_fov) << "the camera takes it at once";
    // The preference holds hundredths of the rate the camera gets: 150 is stored and 1.5 is passed
    // on.
    Tell(page, 40, CTL_SLIDER_NOTIFY_RELEASED, 150);
    EXPECT_EQ(150u, PrefGetValue(36));
    EXPECT_EQ(1.5f, s_turnRate);
    UiSetGameViewApi(nullptr);
    FrameDestroy(page);
    // A create parameter keeps the filter list from changing.
    const HFrame locked = Page(reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(locked, 37)));
}

TEST_F(DlgOptGeneralTest, TheMobileLayoutPutsTheChecksBesideTheListsAndAGrownLabelRelaysTheRows) {
    const HFrame single = Page();
    const Rect language = FrameGetFrameRect(FrameGetChild(single, 35));
    const Rect check = FrameGetFrameRect(FrameGetChild(single, 7));
    EXPECT_EQ(language.x0 >= 0, true);
    // y runs upwards, so the check's top edge being under the list's bottom edge means it is lower
    // on the page.
    EXPECT_LT(check.y1, language.y0) << "one column: the checks below the rows";
    // A label whose size changes has the page lay its rows out again, once.
    const Rect slider = FrameGetFrameRect(FrameGetChild(single, 38));
    // Moves one slider out of place as a probe: only a new layout by the page can bring it back to
    // its row.
    const auto displace = [&] { FrameSetRect(FrameGetChild(single, 38), {500, 0}, {10, 10}); };
    displace();
    // Asking the label for a layout has to reach the page, which then lays out its rows; the two
    // ticks give that time to happen.
    FrameRelayout(FrameGetChild(single, 31));
    Tick();
    Tick();
    EXPECT_FLOAT_EQ(slider.x0, FrameGetFrameRect(FrameGetChild(single, 38)).x0);
    // The same probe with no label touched: the slider must stay at 500, or the page would be
    // laying itself out on every tick.
    displace();
    Tick();
    Tick();
    EXPECT_FLOAT_EQ(500.0f, FrameGetFrameRect(FrameGetChild(single, 38)).x0) << "a settled page stays put";
    FrameDestroy(single);

    // Set before the page is made. At a width of 600 the second column starts at 300, the first
    // ends by 300 - 20 = 280, and a check is 600 * 0.475 = 285 wide, ending at 585.
    MissionCliSetConfigValue("MobileHUD", 1);
    const HFrame twoColumns = Page();
    const Rect list = FrameGetFrameRect(FrameGetChild(twoColumns, 35));
    const Rect first = FrameGetFrameRect(FrameGetChild(twoColumns, 7));
    EXPECT_LE(list.x1, 280.0f) << "the first column takes half the width less its margin";
    EXPECT_FLOAT_EQ(300.0f, first.x0);
    EXPECT_FLOAT_EQ(300.0f + 600 * 0.475f, first.x1);
    EXPECT_GT(first.y1, list.y0) << "the checks start at the top";
}

// ---- Languages ----

int32_t s_accountTerritory;
uint32_t s_uiState = UI_STATE_NONE;
// Only the account territory can vary; it is read on each call, so a test can change it while a
// page is open.
const UiLanguageSources LANGUAGE_SOURCES = {[] { return 0; }, [] { return s_accountTerritory; },
                                            [] { return false; }};
struct Refusal {
    HFrame parent;
    uint32_t code;
    std::u16string text;
};
std::vector<Refusal> s_refusals;
// Takes the place of the error dialog: it copies the text, so the record does not depend on the
// caller's buffer, and returns 0 because it creates no frame.
HFrame RecordRefusal(HFrame parent, uint32_t code, const char16_t* text, bool, bool) {
    s_refusals.push_back({parent, code, text});
    return 0;
}

// Runs the general page against a controlled set of language names, account territory and
// interface state. Text starts in language 0 and audio in language 1, so a test can tell which of
// the two a change has reached.
class DlgOptLanguageTest : public DlgOptGeneralTest {
protected:
    void SetUp() override {
        DlgOptGeneralTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        // Kept so that TearDown can put it back, since the tests switch languages and later ones
        // should not inherit the result.
        m_urlLanguage = UrlGetLanguage();
        UiLanguageReset();
        UiLanguageSetSources(&LANGUAGE_SOURCES);
        s_accountTerritory = 0;
        s_uiState = UI_STATE_NONE;
        s_refusals.clear();
        DlgSetErrorDialogProc(RecordRefusal);
        // Every spoken language is kept as chosen.
        m_host.audioLanguage = [](int32_t requested) { return LangGetAudioLanguage(requested); };
        PrefSetHost(&m_host);
        const HFrame driver = Make(m_root, 1);
        FrameRegisterMsg(driver, UI_MSG_GET_UI_STATE);
        // Answers with the state at the time of the call. While that is UI_STATE_NONE the output
        // is left untouched, so the asker keeps whatever value it began with.
        spy.On(driver, UI_MSG_GET_UI_STATE, [](const FrameMsgHdr&, void*, void* out, uint32_t*) {
            if (s_uiState != UI_STATE_NONE)
                *static_cast<uint32_t*>(out) = s_uiState;
            return true;
        });
        // Applied only after the sources, the host and the state driver are in place, so they are
        // there for whatever the language code asks of them.
        UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
        UiLanguageApply(1, UI_LANGUAGE_USE_AUDIO);
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, false);
    }
    void TearDown() override {
        DlgTesting::RemoveStrings(m_files);
        DlgSetErrorDialogProc(nullptr);
        UiLanguageSetSources(nullptr);
        UiLanguageReset();
        UrlSetLanguage(m_urlLanguage);
        DlgOptGeneralTest::TearDown();
    }
    // Each of the first eleven languages' own name in its files, and a few English texts.
    void SetNativeNames(const std::map<uint32_t, std::u16string>& names) {
        // Keyed by the language whose file holds the text, then by text id: each language's own
        // name goes into that language's file.
        std::map<uint32_t, std::map<uint32_t, std::u16string>> languages;
        for (const auto& [language, name] : names)
            languages[language][LangGetNameTextId(language)] = name;
        // Language 3 as named in language 0, and the pattern that joins the two names: str1 is the
        // name in the current language and str2 the language's own, giving "German (Deutsch)".
        languages[0][LangGetNameTextId(3)] = u"German";
        languages[0][71289] = u"%str1% (%str2%)";
        DlgTesting::SetStrings(languages, &m_files);
    }
    static std::map<uint32_t, std::u16string> AllNames() {
        return {{0, u"English"},  {1, u"Korean"},  {2, u"Francais"}, {3, u"Deutsch"},
                {4, u"Italiano"}, {5, u"Espanol"}, {6, u"Chinese"},  {7, u"Simplified"},
                {8, u"Japanese"}, {9, u"Polski"},  {10, u"Russian"}};
    }
    static bool Enabled(HFrame page, uint32_t code) { return FrameIsEnabled(FrameGetChild(page, code)); }
    // Reports no result if the names never arrive, so callers check that the list is enabled
    // before they use it.
    static void WaitForNames(HFrame page) {
        TextTesting::TickUntil([page] { return Enabled(page, 35); });
    }
    static std::vector<uint32_t> ItemData(HFrame page, uint32_t code) {
        std::vector<uint32_t> data;
        const HFrame list = FrameGetChild(page, code);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            data.push_back(CtlDropListGetItemData(list, i));
        return data;
    }
    static uint32_t SelectedData(HFrame page, uint32_t code) {
        return DlgDropListSelectedData(FrameGetChild(page, code), 0xDEAD);
    }
    // Turns a language into its row, which is what Choose takes. The two differ: language 3 is row
    // 3 of the text list but row 4 of the audio list, where the 0xFFFF row comes first. A language
    // not listed gives the row count, one past the last row.
    static uint32_t IndexOf(HFrame page, uint32_t code, uint32_t data) {
        const std::vector<uint32_t> all = ItemData(page, code);
        return uint32_t(std::find(all.begin(), all.end(), data) - all.begin());
    }
    // The item's text as the list shows it, once decoded.
    static std::u16string ItemText(HFrame page, uint32_t code, uint32_t data) {
        char16_t buffer[64] = {};
        // The row, the buffer's capacity in characters, and the buffer. The message is sent again
        // each round until a first character appears; if none does, the result is an empty string.
        CtlDropListText text = {IndexOf(page, code, data), 64, buffer};
        TextTesting::TickUntil([&] {
            FrameSendMsg(FrameGetChild(page, code), 93, &text, nullptr);
            return buffer[0] != 0;
        });
        return buffer;
    }

    std::vector<uint32_t> m_files;
    int m_urlLanguage = 0;
};

TEST_F(DlgOptLanguageTest, ListsStayDisabledUntilEveryLanguagesOwnNameIsKnown) {
    std::map<uint32_t, std::u16string> names = AllNames();
    names[10] = u"";
    SetNativeNames(names);
    const HFrame page = Page();
    // The condition is never true, so this uses up all the ticks allowed. Without the wait, the
    // lists could be disabled merely because the decoding had not finished.
    TextTesting::TickUntil([] { return false; });
    EXPECT_FALSE(Enabled(page, 35));
    EXPECT_FALSE(Enabled(page, 36));
    EXPECT_TRUE(ItemData(page, 35).empty());
}

TEST_F(DlgOptLanguageTest, ListsOfferTheAllowedLanguagesAndTheAudioCanFollowTheText) {
    SetNativeNames(AllNames());
    const HFrame page = Page();
    WaitForNames(page);
    ASSERT_TRUE(Enabled(page, 35));
    EXPECT_TRUE(Enabled(page, 36));
    // Having a name is not what puts a language on the list: 7 has one and is left out, while 17
    // is offered without one from AllNames.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}), ItemData(page, 35));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF, 0, 1, 2, 3, 4, 5}), ItemData(page, 36));
    EXPECT_EQ(0u, SelectedData(page, 35));
    EXPECT_EQ(1u, SelectedData(page, 36)) << "the audio follows its own choice";
    // Other languages show their own name beside the name in the current one.
    EXPECT_EQ(u"German (Deutsch)", ItemText(page, 35, 3));

    // Row 0 carries 0xFFFF, the choice to follow the text. It takes effect at once: the audio goes
    // from 1 to the text's 0.
    Choose(page, 36, 0);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    EXPECT_EQ(0, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    Choose(page, 35, IndexOf(page, 35, 3));
    EXPECT_EQ(3, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(3, UiLanguageGet(UI_LANGUAGE_USE_AUDIO)) << "the audio follows the text";
    EXPECT_EQ(3u, SelectedData(page, 35));
    EXPECT_EQ(0xFFFFu, SelectedData(page, 36));
    // Naming an audio language ends the following: the flag is cleared and the audio goes to 2.
    Choose(page, 36, IndexOf(page, 36, 2));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    EXPECT_TRUE(s_refusals.empty());
}

TEST_F(DlgOptLanguageTest, NamesKnownAlreadyFillTheListsInTheCurrentLanguage) {
    std::map<uint32_t, std::map<uint32_t, std::u16string>> languages;
    for (const auto& [language, name] : AllNames())
        languages[language][LangGetNameTextId(language)] = name;
    // With language 3 current, the page must use that language's names and pattern; the square
    // brackets tell its pattern from the round ones language 0 has elsewhere.
    languages[3][LangGetNameTextId(0)] = u"Englisch";
    languages[3][71289] = u"%str1% [%str2%]";
    DlgTesting::SetStrings(languages, &m_files);
    UiLanguageApply(3, UI_LANGUAGE_USE_TEXT);
    // This page exists only to have the names requested; the ticks after it let them all arrive.
    FrameDestroy(Page());
    TextTesting::TickUntil([] { return false; });
    // Every name is in the cache now: they arrive while the page starts its decodes.
    const HFrame page = Page();
    // There is deliberately no WaitForNames here: the list must be ready after the single tick in
    // Page.
    EXPECT_TRUE(Enabled(page, 35));
    EXPECT_EQ(3u, TextGetLanguage());
    EXPECT_EQ(u"Englisch [English]", ItemText(page, 35, 0));
}

TEST_F(DlgOptLanguageTest, ARefusedLanguageLeavesTheListOnThePreviousChoiceAndIsShown) {
    SetNativeNames(AllNames());
    const HFrame page = Page();
    WaitForNames(page);
    ASSERT_TRUE(Enabled(page, 35));
    // After a login in a territory with its own language rule.
    s_uiState = UI_STATE_PREGAME_CHAR_SELECT;
    // The territory changes only once the lists are filled, so language 3 still has a row to
    // choose and the refusal comes when it is applied.
    s_accountTerritory = 5;
    Choose(page, 35, IndexOf(page, 35, 3));
    EXPECT_EQ(0, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(0u, SelectedData(page, 35));
    ASSERT_EQ(1u, s_refusals.size());
    EXPECT_EQ(page, s_refusals[0].parent);
    TArray<char16_t> name, coded;
    // The expected message is text 40930 with the name of language 3 as its parameter. Comparing
    // the coded strings avoids waiting for a decode.
    TextEncodeIdToBuffer(&name, LangGetNameTextId(3));
    EXPECT_EQ(
        std::u16string(TextEncodeToBuffer(&coded, 40930, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END)),
        s_refusals[0].text);

    // These two lines set up the following state without applying a language, so the audio is
    // still 1 from SetUp. The refused choice of language 4 must leave it there and keep the flag
    // set.
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, true);
    DlgDropListSelect(FrameGetChild(page, 36), 0);
    Choose(page, 36, IndexOf(page, 36, 4));
    EXPECT_EQ(1, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)) << "back to following the text";
    EXPECT_EQ(0xFFFFu, SelectedData(page, 36));
    EXPECT_EQ(2u, s_refusals.size());
}

// ---- Controller page ----

class DlgOptControllerTest : public DlgTesting::DlgTest {
protected:
    void TearDown() override {
        // A missing profile leaves the tuning as a start without one has it.
        UiLoadTuning(Testing::Wide(m_dir.File("none.ini")).c_str());
        DlgTest::TearDown();
    }
    // Cursor speeds as the tuning profile gives them (UTF-16 with its mark).
    void LoadSpeeds(const std::u16string& speeds) {
        // The byte order mark for little-endian UTF-16, which is why the loop writes the low byte
        // first: the character 1 becomes 0x31, 0x00.
        std::string bytes = "\xFF\xFE";
        // The sum is a std::u16string, so the loop meets no terminating zero, as it would over a
        // bare literal.
        for (char16_t c : u"GamepadCursorSpeeds = " + speeds + u"\r\n") {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        m_dir.Write("tuning.ini", bytes);
        UiLoadTuning(Testing::Wide(m_dir.File("tuning.ini")).c_str());
    }
    HFrame Page() {
        const HFrame page = FrameCreate(m_parent, 0, 0, DlgOptControllerProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {600, 400});
        Tick();
        return page;
    }
    std::u16string SpeedText(HFrame page) { return ChildText(page, 6); }
    // Rows 0 to 2 are the three speeds from the profile in the order the first test gives them,
    // and row 3 is custom.
    uint32_t Preset(HFrame page) { return DlgDropListSelection(FrameGetChild(page, 4)); }
    // The stored number is the speed in hundredths plus one, which leaves 0 free to mean unset:
    // 3.00 is stored as 301 and 250 reads as 2.49.
    uint32_t Speed() { return PrefGetValue(41); }

    Testing::TempDir m_dir;
};

TEST_F(DlgOptControllerTest, PresetsAndTheSliderShowAndStoreTheCursorSpeed) {
    LoadSpeeds(u"1, 3, 5");
    // The default is only filled in for an unset speed, so the test first makes sure that none is
    // stored.
    ASSERT_EQ(0u, Speed());
    const HFrame page = Page();
    EXPECT_EQ(301u, Speed()) << "an unset speed becomes the default and is stored";
    EXPECT_EQ(Literal(u"3.00"), SpeedText(page));
    EXPECT_EQ(1u, Preset(page));
    Choose(page, 4, 2);
    EXPECT_EQ(501u, Speed());
    EXPECT_EQ(501, DlgSliderGetValue(FrameGetChild(page, 5)));
    EXPECT_EQ(Literal(u"5.00"), SpeedText(page));
    // Dragging shows the speed; only the release stores it.
    MoveSlider(page, 5, 250);
    EXPECT_EQ(3u, Preset(page)) << "no preset has that speed";
    EXPECT_EQ(Literal(u"2.49"), SpeedText(page));
    EXPECT_EQ(501u, Speed());
    Tell(page, 5, CTL_SLIDER_NOTIFY_RELEASED, 250);
    EXPECT_EQ(250u, Speed());
    // 101 is 1.00, the first preset, so the list leaves custom for row 0.
    Tell(page, 5, CTL_SLIDER_NOTIFY_RELEASED, 101);
    EXPECT_EQ(0u, Preset(page));
    Choose(page, 4, 3);
    EXPECT_EQ(101u, Speed()) << "custom changes nothing";
    FrameDestroy(page);
    // A stored speed above the fastest preset shows at the slider's end and stays stored.
    PrefSetValue(41, 900);
    const HFrame again = Page();
    EXPECT_EQ(501, DlgSliderGetValue(FrameGetChild(again, 5)));
    // The preset is matched to the speed as shown, 501, and not to the stored 900.
    EXPECT_EQ(2u, Preset(again));
    EXPECT_EQ(900u, Speed());
    FrameDestroy(again);
}

TEST_F(DlgOptControllerTest, SpeedsFromFilesOutsideTheRangeShowAtItsEnds) {
    // Too low shows as 101 and too high as 501. 0xFFFFFFF0 belongs to the low end, as it is -16
    // when read as signed, while 0x7FFFFFFF stays positive and goes to the high end. With the
    // speeds listed as 5, 3, 1, the ends must be the smallest and largest, not the first and last.
    struct Case {
        const char16_t* speeds;
        uint32_t stored;
        int32_t shown;
    } cases[] = {
        {u"1, 3, 5", 5, 101},
        {u"1, 3, 5", 0xFFFFFFF0u, 101},
        {u"5, 3, 1", 900, 501},  // fastest first
        {u"1, 3, 5", 0x7FFFFFFF, 501},
    };
    for (const Case& c : cases) {
        // The profile is loaded before the page is made, so each case's page is built from its own
        // speeds.
        LoadSpeeds(c.speeds);
        PrefSetValue(41, c.stored);
        const HFrame page = Page();
        EXPECT_EQ(c.shown, DlgSliderGetValue(FrameGetChild(page, 5))) << c.stored;
        EXPECT_EQ(c.stored, Speed()) << "kept until the player moves the slider";
        FrameDestroy(page);
    }
}

TEST_F(DlgOptControllerTest, GamepadSwitchAndTargetingFollowTheirFlagsBothWays) {
    PrefSetFlag(93, true);
    const HFrame page = Page();
    EXPECT_EQ(1u, DlgDropListSelection(FrameGetChild(page, 2)));
    EXPECT_FALSE(DlgIsChecked(page, 7));
    Choose(page, 2, 0);
    EXPECT_FALSE(PrefGetFlag(93));
    Check(page, 7, true);
    EXPECT_TRUE(PrefGetFlag(102));
    // A change made elsewhere shows at once.
    PrefSetFlag(102, false);
    // There is no tick between setting the flags and the checks, so the page has to update during
    // the PrefSetFlag calls themselves.
    PrefSetFlag(93, true);
    EXPECT_FALSE(DlgIsChecked(page, 7));
    EXPECT_EQ(1u, DlgDropListSelection(FrameGetChild(page, 2)));
}

TEST_F(DlgOptControllerTest, RowsShareALabelColumnAndTheCheckMovesBesideThemOnTheMobileInterface) {
    const HFrame page = Page();
    const auto rect = [&page](uint32_t code) { return FrameGetFrameRect(FrameGetChild(page, code)); };
    // At a width of 600 the controls start at 180, and the speed text takes the next 60, which
    // puts the slider at 180 + 60 = 240.
    EXPECT_FLOAT_EQ(180, rect(2).x0);
    EXPECT_FLOAT_EQ(180, rect(4).x0);
    EXPECT_FLOAT_EQ(180, rect(6).x0) << "the speed text after a gap as wide as the labels";
    EXPECT_FLOAT_EQ(60, rect(6).x1 - rect(6).x0);
    EXPECT_FLOAT_EQ(240, rect(5).x0);
    EXPECT_LE(rect(7).y1, rect(5).y0);
    FrameDestroy(page);
    MissionCliSetConfigValue("MobileHUD", 1);
    const HFrame mobile = Page();
    const Rect check = FrameGetFrameRect(FrameGetChild(mobile, 7));
    // Half of the page's width of 600; the 400 below is its full height, which is the top since y
    // runs upwards.
    EXPECT_FLOAT_EQ(300, check.x0);
    EXPECT_FLOAT_EQ(400, check.y1) << "at the top of the second column";
}

}  // namespace
