// The district selector's compact list from server counts and stored choices: whatever the
// current and shown districts, counts, statuses, account territory and last-visited preferences,
// the list is built without an assertion, holds at most 4095 numbered entries of the current
// region and language (and a handful of others: the shown district and the usual choices) and
// always offers the entry of the district the player is in.
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzUiDistrictLocal {

namespace {

struct Input {
    uint32_t words[12];
    uint32_t counts[20];
};

uint32_t Count(void* context, uint32_t language) {
    const auto* input = static_cast<const Input*>(context);
    return input->counts[language % 20];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input = {};
    std::memcpy(&input, data, size < sizeof(input) ? size : sizeof(input));
    const uint32_t* w = input.words;
    const UiDistrict current = {w[0] % 900, int32_t(w[1]), w[2], int32_t(w[3])};
    const UiDistrict shown = {w[4] % 900, int32_t(w[5]), w[6], int32_t(w[7])};
    UiDistrictItemSource source = {};
    source.countsStatus = w[8] & 3;
    source.count = Count;
    source.context = &input;
    source.accountTerritory = w[9] & 0xFF;
    source.uiLanguage = w[10] & 0xFF;
    source.internationalMap = w[10] & 0x100;
    source.lastLanguage = w[11] & 0xFFFF;
    source.lastTerritory = w[11] >> 16;
    TArray<uint32_t> words;
    UiDistrictBuildItems(current, shown, source, &words);
    uint32_t numbered = 0;
    bool currentFound = false;
    const uint32_t wanted = UiDistrictSelectionWord(current);
    TArray<char16_t> text;
    for (uint32_t word : words) {
        numbered += UiDistrictItemKind(word) == UI_DISTRICT_KIND_NUMBER &&
                    UiDistrictItemTerritory(word) == UiDistrictItemTerritory(wanted) &&
                    UiDistrictItemLanguage(word) == UiDistrictItemLanguage(wanted);
        currentFound |= word == wanted;
        UiDistrictItemText(word, &text);
    }
    FuzzCheck(numbered <= UI_DISTRICT_NUMBER_MAX);
    FuzzCheck(words.Count() <= UI_DISTRICT_NUMBER_MAX + 8);
    FuzzCheck(currentFound);
    return 0;
}

}  // namespace FuzzUiDistrictLocal
