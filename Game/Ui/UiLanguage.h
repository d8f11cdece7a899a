// The interface's two languages, the text language and the spoken one: which a player may choose
// where, applying a choice to every part of the client that depends on it, the per-language string
// files, and the language key's temporary switch to English (or from English to the system's
// language) while it is held.
#pragma once

#include <cstdint>

constexpr uint32_t UI_LANGUAGE_USE_TEXT = 0;
constexpr uint32_t UI_LANGUAGE_USE_AUDIO = 1;
constexpr uint32_t UI_LANGUAGE_USES = 2;

// Why a language was refused.
constexpr uint32_t UI_LANGUAGE_REASON_NONE = 0;
constexpr uint32_t UI_LANGUAGE_REASON_TERRITORY_ONLY = 1;  // language 7 outside territories 5 and 6
constexpr uint32_t UI_LANGUAGE_REASON_INVALID = 2;         // not a language of this use
constexpr uint32_t UI_LANGUAGE_REASON_TERRITORY = 4;       // not allowed in territories 5 and 6

int32_t UiLanguageGet(uint32_t use);
int32_t UiLanguageGetEffective(uint32_t use);
bool UiLanguageIsChineseSimplified(int32_t language);
bool UiLanguageIsAllowed(int32_t language, uint32_t use, uint32_t* reason);
bool UiLanguageSet(int32_t language, uint32_t use, uint32_t* reason);
void UiLanguageApply(int32_t language, uint32_t use);
int32_t UiLanguageGetSystemDefault();
void UiLanguageSetDefault();
void UiLanguageToggle();
void UiLanguageRestore();
void UiLanguageRegisterTextFiles();

// When no language of a use passes at start (an installation in territory 5 or 6 allows only a
// language without texts), the start takes the system default as the state driver does after
// login, and logs it.
void UiLanguageStartupFallback(uint32_t use);
// Forgets both languages and overrides (the interface's end).
void UiLanguageReset();

// Where the permission rule reads the installation's and the account's territories and the
// game-master right: the installation records, the login client and the mission client unless a caller (a
// test standing in for a login) gives its own.
struct UiLanguageSources {
    int32_t (*installTerritory)();
    int32_t (*accountTerritory)();
    bool (*isGameMaster)();
};
void UiLanguageSetSources(const UiLanguageSources* sources);
