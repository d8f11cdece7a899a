/*
 * Keeps the user's language and a listing with that language in front, and answers questions about
 * names and audio by language id. The listing and the user's language are shared state that Build
 * writes together. Reading either one goes through Ready, which builds from the locale if nothing
 * has been set yet. The name lookups search the constant table and need no such step.
 */
#include "Game/Lang/Lang.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Locale.h"

namespace LangDetail {

// The ids have a gap (10, then 17), so an id is no index into the table and rows are found by
// search.
struct LangRow {
    uint32_t language;
    uint32_t nameText;
    uint32_t shortNameText;
};

// In listing order before the user's language moves to the front.
constexpr LangRow kLanguages[LANG_COUNT] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

constexpr int32_t TEXT_UNUSED = 7;
constexpr int32_t AUDIO_LAST_RUN = 5;
constexpr int32_t AUDIO_EXTRA = 7;

// Built on first use: the locale is read when the program asks, not before its entry.
uint32_t s_langEnumLUT[LANG_COUNT];
uint32_t s_userLanguage;
bool s_ready;

// The first pass places the user's language, the second the others in table order. An id without a
// row, such as 13, adds nothing in the first pass, so the second fills all twelve places.
void Build(uint32_t user) {
    s_userLanguage = user;
    uint32_t count = 0;
    for (const LangRow& row : kLanguages)
        if (row.language == user)
            s_langEnumLUT[count++] = user;
    for (const LangRow& row : kLanguages)
        if (row.language != user)
            s_langEnumLUT[count++] = row.language;
    s_ready = true;
}

void Ready() {
    if (!s_ready)
        Build(OsGetUserLanguage());
}

const LangRow* Find(uint32_t language) {
    for (const LangRow& row : kLanguages)
        if (row.language == language)
            return &row;
    return nullptr;
}

}  // namespace LangDetail

uint32_t LangGetCount() {
    return LANG_COUNT;
}

uint32_t LangGetFromIndex(uint32_t index) {
    LangDetail::Ready();
    // The local name keeps the namespace out of the assertion's text, which a test compares word
    // for word.
    const auto& s_langEnumLUT = LangDetail::s_langEnumLUT;
    ASSERT(index < arrsize(s_langEnumLUT));
    return s_langEnumLUT[index];
}

uint32_t LangGetNameTextId(uint32_t language) {
    const LangDetail::LangRow* row = LangDetail::Find(language);
    return row ? row->nameText : LANG_UNKNOWN_NAME_TEXT;
}

uint32_t LangGetShortNameTextId(uint32_t language) {
    const LangDetail::LangRow* row = LangDetail::Find(language);
    return row ? row->shortNameText : LANG_UNKNOWN_NAME_TEXT;
}

bool LangIsTextLanguage(int32_t language) {
    return language != LangDetail::TEXT_UNUSED;
}

bool LangIsAudioLanguage(int32_t language) {
    return (language >= 0 && language <= LangDetail::AUDIO_LAST_RUN) || language == LangDetail::AUDIO_EXTRA;
}

int32_t LangGetAudioLanguage(int32_t language) {
    if (LangIsAudioLanguage(language))
        return language;
    const int32_t user = int32_t(LangGetUserLanguage());
    return LangIsAudioLanguage(user) ? user : 0;
}

uint32_t LangGetUserLanguage() {
    LangDetail::Ready();
    return LangDetail::s_userLanguage;
}

// Marks the state as built, so a call before the first read keeps the locale from replacing this
// choice.
void LangSetUserLanguage(uint32_t language) {
    LangDetail::Build(language);
}
