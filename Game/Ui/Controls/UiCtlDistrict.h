// The district selector: a compact drop list of the districts of the current map that the player
// may pick (the current region and language, its numbered districts, the player's other usual
// choices and a more-districts entry), and the selection dialog with region, language and
// district lists that the more-districts entry opens. A pick is reported to the owner or, with
// UI_CTL_DISTRICT_STYLE_TRAVEL, confirmed and requested as a travel.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct UiDistrict {
    uint32_t mapId;     // 883: none
    int32_t territory;  // 0..6; 7: none; -2: the international region
    uint32_t language;  // 0..17; 18: none
    int32_t number;     // 1 and up; 0: any; -1: none
    bool operator==(const UiDistrict&) const = default;
};
constexpr int32_t UI_DISTRICT_TERRITORY_INTERNATIONAL = -2;
constexpr int32_t UI_DISTRICT_TERRITORIES = 7;
constexpr uint32_t UI_DISTRICT_LANGUAGES = 18;
constexpr uint32_t UI_DISTRICT_MAP_NONE = 883;
constexpr UiDistrict UI_DISTRICT_NONE = {UI_DISTRICT_MAP_NONE, UI_DISTRICT_TERRITORIES, UI_DISTRICT_LANGUAGES,
                                         -1};
// The highest district number an entry can carry.
constexpr uint32_t UI_DISTRICT_NUMBER_MAX = 0xFFF;
constexpr int32_t UI_DISTRICT_REGIONS = 6;

// Item words of the compact list: territory in bits 24-31 (signed), language 16-23, kind 12-15,
// number 0-11.
enum : uint32_t {
    UI_DISTRICT_KIND_ANY = 0,
    UI_DISTRICT_KIND_MORE = 2,
    UI_DISTRICT_KIND_NUMBER = 3,
};
constexpr uint32_t UI_DISTRICT_ITEM_MORE = 0x07122000;
uint32_t UiDistrictItemWord(int32_t territory, uint32_t language, uint32_t kind, uint32_t number);
int32_t UiDistrictItemTerritory(uint32_t word);
uint32_t UiDistrictItemLanguage(uint32_t word);
uint32_t UiDistrictItemKind(uint32_t word);
uint32_t UiDistrictItemNumber(uint32_t word);
// The entry that shows a district: its number, or its region and language alone when the number
// is 0 or outside what an entry carries.
uint32_t UiDistrictSelectionWord(const UiDistrict& district);

// The display region of a territory (UI_DISTRICT_REGIONS for none) and the text ids of names.
int32_t UiDistrictRegion(int32_t territory);
uint32_t UiDistrictRegionTextId(int32_t region);
// The coded text of an item, built in buffer.
const char16_t* UiDistrictItemText(uint32_t word, TArray<char16_t>* buffer);

// What the compact list is built from besides the two districts.
struct UiDistrictItemSource {
    uint32_t countsStatus;  // the counts cache's status of (current map, current territory)
    uint32_t (*count)(void* context, uint32_t language);  // read only while the status is not 0
    void* context;
    uint32_t accountTerritory;
    uint32_t uiLanguage;
    bool internationalMap;   // the current map is one whose districts are all international
    uint32_t lastLanguage;   // value preference 5
    uint32_t lastTerritory;  // value preference 6
};
// The number of numbered districts of a language: the count when known, at least 1 and at most
// UI_DISTRICT_NUMBER_MAX.
uint32_t UiDistrictNumberCount(const UiDistrictItemSource& source, uint32_t language);
// The compact list's item words for the district the player is in and the one shown.
void UiDistrictBuildItems(const UiDistrict& current, const UiDistrict& shown,
                          const UiDistrictItemSource& source, TArray<uint32_t>* words);
// The live source: the counts cache, the account, the interface language and the preferences.
UiDistrictItemSource UiDistrictLiveSource(uint32_t mapId, int32_t territory);

// ---- Compact selector ----
enum : uint32_t {
    UI_CTL_DISTRICT_STYLE_FILL = 0x1000,
    UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000,
    UI_CTL_DISTRICT_STYLE_AVAILABLE_WIDTH = 0x4000,
};
constexpr uint32_t UI_CTL_DISTRICT_MSG_SET = 86;       // data: const UiDistrict*
constexpr uint32_t UI_CTL_DISTRICT_NOTIFY_PICKED = 7;  // data: const UiDistrict*
enum : uint32_t {
    UI_CTL_DISTRICT_WAIT_COUNTS = 0x1,
    UI_CTL_DISTRICT_WAIT_TRAVEL = 0x2,
    UI_CTL_DISTRICT_WAIT_DIALOG = 0x4,
    UI_CTL_DISTRICT_WAIT_CONFIRM = 0x8,
};
enum : uint32_t {
    UI_CTL_DISTRICT_CHILD_LIST = 0,
    UI_CTL_DISTRICT_CHILD_DIALOG = 1,
    UI_CTL_DISTRICT_CHILD_CONFIRM = 2,
};
uint32_t UiCtlDistrictProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlDistrictGetWait(HFrame frameId);

// ---- Selection dialog ----
constexpr uint32_t UI_CTL_DISTRICT_DIALOG_MSG_SET = 86;  // data: const UiDistrict*
enum : uint32_t {
    UI_CTL_DISTRICT_DIALOG_NOTIFY_OK = 86,  // data: const UiDistrict*
    UI_CTL_DISTRICT_DIALOG_NOTIFY_CANCEL = 87,
    UI_CTL_DISTRICT_DIALOG_NOTIFY_CHANGED = 88,  // data: const UiDistrict*
};
enum : uint32_t {
    UI_CTL_DISTRICT_DIALOG_CHILD_OK = 0,
    UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL = 1,
    UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT = 2,
    UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE = 3,
    UI_CTL_DISTRICT_DIALOG_CHILD_REGION = 4,
};
uint32_t UiCtlDistrictDialogProc(const FrameMsgHdr& hdr, void* data, void* out);
// The territory a region and language stand for (7 when either is missing).
int32_t UiDistrictTerritoryOfRegion(int32_t region, uint32_t language);
