/*
 * Holds a chosen language and a temporary override for each of the two uses, text and audio, and
 * the override wins while it is set. Choices pass a permission rule that depends on the interface
 * state, the territory and the game-master right. An accepted choice is stored, clears the
 * override and is pushed to the preferences and the modules that use it. The toggle sets only the
 * text override and leaves the choice and the preferences alone, so the restore can go back to the
 * choice.
 */
#include "Game/Ui/UiLanguage.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Locale.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Url.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Download/Download.h"
#include "Game/Lang/Lang.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Ui.h"

// The do/while makes the macro one statement, so it stays correct under an unbraced if. The
// message is passed separately and need not match the tested expression.
#define UI_ASSERT_TEXT(expr, text)                  \
    do {                                            \
        if (!(expr))                                \
            AssertFailed(text, __FILE__, __LINE__); \
    } while (0)

namespace UiLanguageDetail {

constexpr uint32_t PREF_LANGUAGE = 10;
constexpr uint32_t PREF_LANGUAGE_AUDIO = 11;
constexpr int32_t LANGUAGE_NONE = -1;
constexpr int32_t LANGUAGE_ENGLISH = 0;
constexpr int32_t LANGUAGE_SCHINESE = 7;
// The last number tried, inclusive. Language 17 has string files too but lies beyond this scan.
constexpr int32_t LAST_FALLBACK_LANGUAGE = 10;
constexpr uint32_t STRINGS_PER_FILE = 1024;
// A string file is wanted now: a decode waits for it.
constexpr uint32_t TEXT_FILE_DOWNLOAD_FLAGS = 0x10;
// The text languages with string files, in the order their tables are built.
constexpr uint32_t TEXT_FILE_LANGUAGES[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
// Option bits of the interface's language change: no re-layout; passed on to the frames.
constexpr uint32_t SCALE_NO_RELAYOUT = 1;
constexpr uint32_t SCALE_TOGGLED = 2;

int32_t AccountTerritory() {
    return int32_t(GcGetTerritory());
}
// Filled by position, so the order must follow the fields of UiLanguageSources. It stands before
// s_sources, which starts as a copy of it.
const UiLanguageSources DEFAULT_SOURCES = {InstallGetTerritory, AccountTerritory, MissionCliIsGameMaster};
UiLanguageSources s_sources = DEFAULT_SOURCES;

int32_t s_chosen[UI_LANGUAGE_USES] = {LANGUAGE_NONE, LANGUAGE_NONE};
int32_t s_override[UI_LANGUAGE_USES] = {LANGUAGE_NONE, LANGUAGE_NONE};

// A range check only: it does not tell whether the language has texts or speech. LANGUAGE_NONE
// fails it.
bool ValidateLanguage(int32_t language) {
    return language >= 0 && uint32_t(language) < LANGUAGES;
}

bool IsChinaTerritory(int32_t territory) {
    return territory == 5 || territory == 6;
}

// Callers store the new language in s_chosen first. The frames get 0 as option bits, unlike the
// toggle, which also skips the preference.
void ApplyText(int32_t language) {
    PrefSetValue(PREF_LANGUAGE, uint32_t(language));
    TextSetLanguage(uint32_t(language));
    GcSetLanguage(uint32_t(language));
    UrlSetLanguage(language);
    MissionCliSetTextLanguage(uint32_t(language));
    FrameSetLanguage(uint32_t(language), 0);
}

void ApplyAudio(int32_t language) {
    MissionCliSetAudioLanguage(uint32_t(language));
    PrefSetValue(PREF_LANGUAGE_AUDIO, uint32_t(language));
}

void DownloadTextFile(uint32_t fileId) {
    DownloadFiles(1, &fileId, TEXT_FILE_DOWNLOAD_FLAGS);
}

}  // namespace UiLanguageDetail

int32_t UiLanguageGet(uint32_t use) {
    UI_ASSERT_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return UiLanguageDetail::s_chosen[use];
}

int32_t UiLanguageGetEffective(uint32_t use) {
    using namespace UiLanguageDetail;
    UI_ASSERT_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_override[use] != LANGUAGE_NONE ? s_override[use] : s_chosen[use];
}

bool UiLanguageIsChineseSimplified(int32_t language) {
    return language == UiLanguageDetail::LANGUAGE_SCHINESE;
}

bool UiLanguageIsAllowed(int32_t language, uint32_t use, uint32_t* reason) {
    using namespace UiLanguageDetail;
    uint32_t dummy;
    uint32_t& why = reason ? *reason : dummy;
    why = UI_LANGUAGE_REASON_NONE;
    // Any use other than text or audio counts as invalid here, so this function needs no assert on
    // use.
    const bool valid = use == UI_LANGUAGE_USE_TEXT    ? LangIsTextLanguage(language)
                       : use == UI_LANGUAGE_USE_AUDIO ? LangIsAudioLanguage(language)
                                                      : false;
    if (!valid) {
        why = UI_LANGUAGE_REASON_INVALID;
        return false;
    }
    const uint32_t state = UiGetState();
    // In these states the installation's territory decides. Language 7 outside territories 5 and 6
    // can therefore pass here and still be refused with TERRITORY_ONLY once the account's
    // territory counts.
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
        if (!IsChinaTerritory(s_sources.installTerritory()))
            return true;
        return language == LANGUAGE_SCHINESE ||
               (use == UI_LANGUAGE_USE_AUDIO && language == LANGUAGE_ENGLISH);
    }
    // Placed after the validity test and before the territory rules: a game master skips the
    // territories but still cannot pick a language the use does not have.
    if (s_sources.isGameMaster())
        return true;
    if (IsChinaTerritory(s_sources.accountTerritory())) {
        // In territories 5 and 6, text may only be language 7, while audio may be 7 or 0.
        if (language == LANGUAGE_SCHINESE || (use == UI_LANGUAGE_USE_AUDIO && language == LANGUAGE_ENGLISH))
            return true;
        why = UI_LANGUAGE_REASON_TERRITORY;
        return false;
    }
    if (language == LANGUAGE_SCHINESE) {
        why = UI_LANGUAGE_REASON_TERRITORY_ONLY;
        return false;
    }
    return true;
}

bool UiLanguageSet(int32_t language, uint32_t use, uint32_t* reason) {
    if (!UiLanguageIsAllowed(language, use, reason))
        return false;
    UiLanguageApply(language, use);
    return true;
}

// Does not ask for permission; UiLanguageSet is the checked way in.
void UiLanguageApply(int32_t language, uint32_t use) {
    using namespace UiLanguageDetail;
    UI_ASSERT_TEXT(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    UI_ASSERT_TEXT(ValidateLanguage(language), "ValidateLanguage(language)");
    // Compares with the choice, not the effective language, so applying the current choice again
    // leaves a toggle's override in place.
    if (language == s_chosen[use])
        return;
    s_chosen[use] = language;
    // Without this, UiLanguageGetEffective would go on returning the old temporary language.
    s_override[use] = LANGUAGE_NONE;
    if (use == UI_LANGUAGE_USE_TEXT)
        ApplyText(language);
    else
        ApplyAudio(language);
}

// Takes the system's language if it is allowed as text, otherwise the lowest allowed number from 0
// to 10.
int32_t UiLanguageGetSystemDefault() {
    using namespace UiLanguageDetail;
    const int32_t candidate = int32_t(OsGetUserLanguage());
    if (UiLanguageIsAllowed(candidate, UI_LANGUAGE_USE_TEXT, nullptr))
        return candidate;
    for (int32_t language = 0; language <= LAST_FALLBACK_LANGUAGE; ++language) {
        if (UiLanguageIsAllowed(language, UI_LANGUAGE_USE_TEXT, nullptr))
            return language;
    }
    // Nothing passed, so the refused system language is returned; callers range-check it before
    // storing it.
    return candidate;
}

void UiLanguageSetDefault() {
    using namespace UiLanguageDetail;
    const int32_t language = UiLanguageGetSystemDefault();
    UI_ASSERT_TEXT(ValidateLanguage(language), "ValidateLanguage(language)");
    if (language != s_chosen[UI_LANGUAGE_USE_TEXT]) {
        s_chosen[UI_LANGUAGE_USE_TEXT] = language;
        s_override[UI_LANGUAGE_USE_TEXT] = LANGUAGE_NONE;
        ApplyText(language);
    }
    const int32_t text = s_chosen[UI_LANGUAGE_USE_TEXT];
    // Speech follows the text language when that one is voiced, otherwise the substitute Lang
    // names for it. This runs even when the text did not change.
    const int32_t audio = LangIsAudioLanguage(text) ? text : LangGetAudioLanguage(text);
    if (audio != s_chosen[UI_LANGUAGE_USE_AUDIO]) {
        s_chosen[UI_LANGUAGE_USE_AUDIO] = audio;
        s_override[UI_LANGUAGE_USE_AUDIO] = LANGUAGE_NONE;
        ApplyAudio(audio);
    }
}

// Handles one use at a time and, unlike UiLanguageSetDefault, skips an out-of-range language
// instead of asserting.
void UiLanguageStartupFallback(uint32_t use) {
    using namespace UiLanguageDetail;
    if (use == UI_LANGUAGE_USE_TEXT) {
        const int32_t language = UiLanguageGetSystemDefault();
        LogMsg(LOG_ERROR, "Ui: no text language is allowed here; using %d", language);
        if (ValidateLanguage(language) && language != s_chosen[use]) {
            s_chosen[use] = language;
            s_override[use] = LANGUAGE_NONE;
            ApplyText(language);
        }
        return;
    }
    // Audio is derived from the chosen text language, so the text must be settled before this is
    // called for audio.
    const int32_t text = s_chosen[UI_LANGUAGE_USE_TEXT];
    const int32_t audio = LangIsAudioLanguage(text) ? text : LangGetAudioLanguage(text);
    LogMsg(LOG_ERROR, "Ui: no audio language is allowed here; using %d", audio);
    if (ValidateLanguage(audio) && audio != s_chosen[use]) {
        s_chosen[use] = audio;
        s_override[use] = LANGUAGE_NONE;
        ApplyAudio(audio);
    }
}

void UiLanguageToggle() {
    using namespace UiLanguageDetail;
    const int32_t alternateLanguage = UiLanguageGetSystemDefault();
    UI_ASSERT_TEXT(ValidateLanguage(alternateLanguage), "ValidateLanguage(alternateLanguage)");
    int32_t target = LANGUAGE_ENGLISH;
    // Testing the effective language makes a second call switch back. With system default 2 and
    // text 2, the first call goes to 0 and the next to 2.
    if (UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT) == LANGUAGE_ENGLISH) {
        if (alternateLanguage == LANGUAGE_ENGLISH)
            return;
        target = alternateLanguage;
    }
    if (!UiLanguageIsAllowed(target, UI_LANGUAGE_USE_TEXT, nullptr))
        return;
    s_override[UI_LANGUAGE_USE_TEXT] = target;
    TextSetLanguage(uint32_t(target));
    // Going to English passes 1 | 2 = 3, which skips the re-layout; going to another language
    // passes 2.
    FrameSetLanguage(uint32_t(target),
                     target == LANGUAGE_ENGLISH ? SCALE_NO_RELAYOUT | SCALE_TOGGLED : SCALE_TOGGLED);
}

void UiLanguageRestore() {
    using namespace UiLanguageDetail;
    const int32_t text = s_chosen[UI_LANGUAGE_USE_TEXT];
    // Permission is asked again because the state or territory may have changed since the choice;
    // if it is refused, the override stays.
    if (s_override[UI_LANGUAGE_USE_TEXT] != LANGUAGE_NONE && ValidateLanguage(text) &&
        UiLanguageIsAllowed(text, UI_LANGUAGE_USE_TEXT, nullptr)) {
        s_override[UI_LANGUAGE_USE_TEXT] = LANGUAGE_NONE;
        TextSetLanguage(uint32_t(text));
        FrameSetLanguage(uint32_t(text), SCALE_TOGGLED);
    }
    const int32_t audio = s_chosen[UI_LANGUAGE_USE_AUDIO];
    if (s_override[UI_LANGUAGE_USE_AUDIO] != LANGUAGE_NONE && ValidateLanguage(audio) &&
        UiLanguageIsAllowed(audio, UI_LANGUAGE_USE_AUDIO, nullptr))
        s_override[UI_LANGUAGE_USE_AUDIO] = LANGUAGE_NONE;
}

void UiLanguageRegisterTextFiles() {
    using namespace UiLanguageDetail;
    TextUpdate(DownloadTextFile, STRINGS_PER_FILE);
    for (uint32_t language : TEXT_FILE_LANGUAGES)
        TextSetLanguageFiles(language, CONST_STRING_FILES, ConstTextGetFileId(language));
}

// With both slots at -1, the next valid language differs from the choice and is applied in full.
// Preferences and sources are left as they are.
void UiLanguageReset() {
    using namespace UiLanguageDetail;
    for (uint32_t use = 0; use < UI_LANGUAGE_USES; ++use) {
        s_chosen[use] = LANGUAGE_NONE;
        s_override[use] = LANGUAGE_NONE;
    }
}

// Copies the record, so the caller's need not outlive the call; null brings back the defaults. The
// permission rule calls the pointers untested, so each must be set.
void UiLanguageSetSources(const UiLanguageSources* sources) {
    UiLanguageDetail::s_sources = sources ? *sources : UiLanguageDetail::DEFAULT_SOURCES;
}
