#include "Game/Lang/Lang.h"

#include "Base/Os/Locale.h"

namespace {
constexpr int32_t LANGUAGE_UNUSED = 7;
constexpr int32_t LANGUAGE_LAST = 10;
}  // namespace

bool LangIsTextLanguage(int32_t language) {
    return language != LANGUAGE_UNUSED;
}

// Until the language tables come, every language the game names (0 to 10) speaks, but 7.
bool LangIsAudioLanguage(int32_t language) {
    return language >= 0 && language <= LANGUAGE_LAST && language != LANGUAGE_UNUSED;
}

int32_t LangGetAudioLanguage(int32_t language) {
    if (LangIsAudioLanguage(language))
        return language;
    const int32_t system = int32_t(OsGetUserLanguage());
    return LangIsAudioLanguage(system) ? system : 0;
}
