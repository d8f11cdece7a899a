/*
 * Gives fixed answers to the summary calls, except for the profession, which is read from the
 * summary itself.
 */
#include "Game/Ui/Char/UiChSummary.h"

uint32_t UiChSummaryDecode(UiChSummary*, uint32_t, const void*, uint32_t* upgraded) {
    if (upgraded)
        *upgraded = 0;
    return 0;
}
void UiChSummaryEncode(const UiChSummary&, TArray<uint8_t>*) {}
uint32_t UiChSummarySet(UiChSummary*, const UiChSummaryValues&) {
    return 0;
}
uint32_t UiChSummaryGetPart(const UiChSummary&, uint32_t, uint32_t*, uint32_t*, uint32_t*) {
    return 0;
}
// The profession is bits 20 to 23 of the appearance word, so 0x00A00000 gives 10.
uint32_t UiChSummaryGetProfession(const UiChSummary& summary) {
    return (summary.appearance >> 20) & 0xF;
}
bool UiChSummaryHasGuildHall(const UiChSummary&) {
    return false;
}
bool UiChSummaryUsable(UiChSummary*, uint32_t, const void*) {
    return false;
}
