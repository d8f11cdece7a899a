/*
 * Fixed tables that describe each preference by row, together with the clamp procedures the value
 * rows refer to. A row's position is the preference's index in the rest of the module, while its
 * data id is the bit or sort position used in the blobs. The location decides where a preference
 * is kept: the code in PrData.cpp puts account and character rows into binary blobs by data id,
 * and writes local flags, enums, values and strings to a text profile by name. Stored data
 * therefore depends on ids and names, which must keep their meaning once data has been saved with
 * them.
 */
#include "Base/Os/Assert.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/PrefHost.h"

namespace {

constexpr uint32_t A = PREF_LOCATION_ACCT;
constexpr uint32_t C = PREF_LOCATION_CHAR;
constexpr uint32_t L = PREF_LOCATION_LOCAL;
constexpr uint32_t VIS = PREF_WINDOW_VISIBLE_BY_DEFAULT;

// Clamp procedures: a value outside the range becomes the range's lower bound.
template <uint32_t LO, uint32_t HI>
uint32_t ClampRange(uint32_t value) {
    // ClampRange<50, 100> lets 75 through and turns both 49 and 101 into 50. The comparison is
    // unsigned, so a negative number held in value counts as a huge one: -1 under ClampRange<0,
    // 100> is 0xFFFFFFFF and becomes 0. With HI at 0xFFFFFFFF the upper test cannot fail and just
    // the minimum is enforced.
    return (value < LO || value > HI) ? LO : value;
}
uint32_t ClampAny(uint32_t value) {
    return value;
}

// Two stages: a number other than 0 to 10 or 17 is replaced by the host's user language, then the
// result is tested as a text language. For example 12 is replaced by the host's choice, while 17
// goes straight to the second test.
uint32_t ClampLanguage(uint32_t value) {
    int32_t language = int32_t(value);
    if (language != 17 && (language < 0 || language > 10))
        language = PrefGetHost().userLanguage();
    // The test also covers the answer of userLanguage(), so a user language without text support
    // ends as 0 as well.
    if (!PrefGetHost().isTextLanguage(language))
        language = 0;
    return uint32_t(language);
}

// The decision rests wholly with the host. No range is tested here, so audioLanguage() receives
// whatever number was given, including negative ones.
uint32_t ClampAudioLanguage(uint32_t value) {
    return uint32_t(PrefGetHost().audioLanguage(int32_t(value)));
}

// Unlike ClampRange, a bad value goes to the upper end: -2 and 3 both become 2. The signed copy is
// needed for the test because -1 is valid and arrives as 0xFFFFFFFF, which is then returned
// unchanged.
uint32_t ClampMobileUiScale(uint32_t value) {
    const int32_t scale = int32_t(value);
    return (scale < -1 || scale > 2) ? 2 : value;
}

constexpr int32_t s_enumCharSortOrder[] = {0, 1, 2};
constexpr int32_t s_enum0to4[] = {0, 1, 2, 3, 4};
constexpr int32_t s_enum0to3[] = {0, 1, 2, 3};
// Position and value differ in this list, as it starts at -1: position 0 holds -1 and position 3
// holds 2. Code that mixes up an index and a value is off by one here, though it would go
// unnoticed with the lists above.
constexpr int32_t s_enumUiScale[] = {-1, 0, 1, 2, 3, 4};

}  // namespace

// Rows with a name are the local ones, because the name is their key in the profile; account and
// character rows are found by data id and carry nullptr. Here each data id equals the row's
// position, from 0 to 108. A new row needs an id that is not taken, and below 256, since
// WriteFlags holds its sets in 32 bytes. If PREF_FLAGS grows without a new row here, the code
// still compiles and the missing tail is filled with zeros.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    {nullptr, 0, A},
    {nullptr, 1, A},
    {nullptr, 2, A},
    {nullptr, 3, A},
    {nullptr, 4, A},
    {nullptr, 5, A},
    {nullptr, 6, A},
    {nullptr, 7, A},
    {nullptr, 8, A},
    {nullptr, 9, A},
    {nullptr, 10, A},
    {nullptr, 11, C},
    {nullptr, 12, C},
    {nullptr, 13, C},
    {nullptr, 14, C},
    {nullptr, 15, C},
    {nullptr, 16, C},
    {nullptr, 17, A},
    {nullptr, 18, A},
    {u"LanguageAudioMatchText", 19, L},
    {u"AutoHideUi", 20, L},
    {nullptr, 21, A},
    {nullptr, 22, A},
    {nullptr, 23, A},
    {nullptr, 24, A},
    {nullptr, 25, A},
    {nullptr, 26, A},
    {nullptr, 27, A},
    {nullptr, 28, A},
    {nullptr, 29, A},
    {nullptr, 30, A},
    {nullptr, 31, A},
    {nullptr, 32, A},
    {nullptr, 33, A},
    {nullptr, 34, A},
    {nullptr, 35, A},
    {nullptr, 36, A},
    {nullptr, 37, A},
    {nullptr, 38, A},
    {nullptr, 39, A},
    {nullptr, 40, A},
    {nullptr, 41, A},
    {nullptr, 42, A},
    {nullptr, 43, A},
    {u"PostProcess", 44, L},
    {u"EmailAddress", 45, L},
    {u"Windowed", 46, L},
    {nullptr, 47, A},
    {nullptr, 48, C},
    {nullptr, 49, C},
    {nullptr, 50, A},
    {nullptr, 51, A},
    {nullptr, 52, A},
    {nullptr, 53, A},
    {u"SoundEax", 54, L},
    {u"SoundGlobalFocus", 55, L},
    {u"SoundHardware3d", 56, L},
    {nullptr, 57, A},
    {nullptr, 58, A},
    {nullptr, 59, A},
    {nullptr, 60, A},
    {nullptr, 61, A},
    {nullptr, 62, A},
    {nullptr, 63, A},
    {nullptr, 64, A},
    {u"VerticalSync", 65, L},
    {nullptr, 66, A},
    {u"WarnOnUrlLaunchGeneric", 67, L},
    {u"WarnOnUrlLaunchWiki", 68, L},
    {nullptr, 69, A},
    {nullptr, 70, A},
    {u"MarketplaceDelistWarning", 71, L},
    {u"MarketplaceOverdraftWarning", 72, L},
    {u"SealedC0", 73, L},
    {u"SealedC1", 74, L},
    {u"SealedC2", 75, L},
    {u"SealedC3", 76, L},
    {u"SealedC4", 77, L},
    {u"SoundOptimizeStereo", 78, L},
    {nullptr, 79, A},
    {u"PortalAuth", 80, L},
    {u"DisablePortal", 81, L},
    {u"PlayerResolution", 82, L},
    {u"WindowedFullscreen", 83, L},
    {u"NoLod", 84, L},
    {nullptr, 85, A},
    {nullptr, 86, A},
    {nullptr, 87, A},
    {nullptr, 88, A},
    {nullptr, 89, A},
    {nullptr, 90, A},
    {nullptr, 91, A},
    {nullptr, 92, A},
    {u"EnableGamepad", 93, L},
    {u"DpiScaling", 94, L},
    {u"SavePassword", 95, L},
    {u"SuppressUnlinkedAccount", 96, L},
    {u"HdUi", 97, L},
    {u"PostProcBloomHD", 98, L},
    {u"PostProcFXAA", 99, L},
    {u"PostProcSSAO", 100, L},
    {u"GamepadAdvancedTargeting", 101, L},
    {u"GamepadAdvancedTargetingDynamicMode", 102, L},
    {u"DialogPinning", 103, L},
    {u"PlatformAutoLogin", 104, L},
    {u"StartMenuDragging", 105, L},
    {u"SoundSoftware3d", 106, L},
    {u"HideAccountName", 107, L},
    {nullptr, 108, A},
};

// The number after the name must equal the length of the list it stands beside, such as 6 for
// s_enumUiScale, since the pointer alone carries no length. The rows are all local, so enums
// appear in the profile and not in a blob.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, s_enumCharSortOrder, 7, L},
    {u"MultiSample", 5, s_enum0to4, 3, L},
    {u"Reflections", 4, s_enum0to3, 0, L},
    {u"ShaderQuality", 4, s_enum0to3, 6, L},
    {u"ShadowQuality", 5, s_enum0to4, 2, L},
    {u"TerrainQuality", 5, s_enum0to4, 1, L},
    {u"UiScale", 6, s_enumUiScale, 5, L},
    {u"FpsLimit", 4, s_enum0to3, 8, L},
};

// String records in a blob carry no data ids: WriteStrings and ReadStrings match strings purely by
// the order of the rows of one location. SlotOrder is the single account row at present; placing
// another account row before it would make existing blobs load into the wrong string.
const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, L},
    {u"SlotOrder", PREF_STRING_CASE_SENSITIVE, nullptr, 1, A},
    {u"SecurityCharacterName", PREF_STRING_CASE_SENSITIVE, nullptr, 2, L},
};

constexpr uint32_t S = PREF_VALUE_STRICT;
// The rows are not in data id order, so nothing may take a row's position for its id; WriteValues
// sorts by id and ReadValues looks rows up through PrefValueIndex(). Two names occur twice, with
// ids 29 and 30, and 31 and 32. That works because these are account rows, told apart by id; local
// rows need distinct names, as the name is their profile key. A row may have nullptr as its clamp
// procedure, so code that calls it has to test for that.
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, A, ClampAny, true},
    {u"ChatState", 0, 16, L, ClampAny, false},
    {u"ChatTab", 0, 14, L, ClampAny, false},
    {u"DistrictLastVisitedLanguage", 0, 29, A, nullptr, false},
    {u"DistrictLastVisitedLanguage", 0, 30, A, nullptr, false},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, A, nullptr, false},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, A, nullptr, false},
    {u"FloaterScale", S, 21, L, ClampRange<0, 100>, false},
    {u"FullscreenGamma", 0, 15, L, ClampRange<0, 0x38000>, false},
    {u"InventoryBag", S, 12, L, ClampRange<0, 5>, false},
    {u"Language", S, 0, L, ClampLanguage, false},
    {u"LanguageAudio", S, 20, L, ClampAudioLanguage, false},
    {u"LastDevice", 0, 13, L, nullptr, false},
    {u"Refresh", 0, 1, L, ClampAny, false},
    {u"ScreenSizeX", 0, 2, L, ClampRange<640, 0xFFFFFFFF>, false},
    {u"ScreenSizeY", 0, 3, L, ClampRange<480, 0xFFFFFFFF>, false},
    {u"SkillListFilterRarity", 0, 24, A, ClampAny, true},
    {u"SkillListSortMethod", 0, 25, A, ClampAny, true},
    {u"SkillListViewMode", 0, 26, A, ClampAny, true},
    {u"SoundQuality", S, 17, L, ClampRange<0, 4>, false},
    {u"StorageBagPage", 0, 23, L, ClampRange<0, 14>, false},
    {u"TextureLod", 0, 4, L, ClampRange<0, 2>, false},
    {u"TexFilterMode", 0, 28, L, ClampAny, false},
    {u"VolBackground", S, 9, L, ClampRange<0, 100>, false},
    {u"VolDialog", S, 18, L, ClampRange<0, 100>, false},
    {u"VolEffect", S, 10, L, ClampRange<0, 100>, false},
    {u"VolMusic", S, 11, L, ClampRange<0, 100>, false},
    {u"VolUi", S, 19, L, ClampRange<0, 100>, false},
    {u"Vote", 0, 33, A, ClampAny, false},
    {u"WindowPosX", 0, 5, L, ClampRange<0, 0x7FFFFFFF>, false},
    {u"WindowPosY", 0, 6, L, ClampRange<0, 0x7FFFFFFF>, false},
    {u"WindowSizeX", 0, 7, L, ClampRange<20, 0xFFFFFFFF>, false},
    {u"WindowSizeY", 0, 8, L, ClampRange<20, 0xFFFFFFFF>, false},
    {u"SealedSeed", 0, 34, L, ClampAny, false},
    {u"SealedCount", 0, 35, L, ClampAny, false},
    {u"CameraFov", 0, 36, L, ClampRange<50, 100>, false},
    {u"CameraRotationSpeed", 0, 37, L, ClampRange<25, 175>, false},
    {u"ScreenBorderless", 0, 38, L, ClampAny, false},
    {u"VolMaster", S, 39, L, ClampAny, false},
    {u"ClockMode", S, 40, A, ClampRange<0, 2>, false},
    {u"MobileUiScale", S, 41, L, ClampMobileUiScale, false},
    {u"GamepadCursorSpeed", S, 42, L, ClampAny, false},
    {u"LastLoginMethod", 0, 43, L, ClampAny, true},
    {u"PregameScene", 0, 44, L, ClampAny, true},
};

// Windows 0 to 54 are visible by default and 55 to 105 are not. Nearly all belong to the account.
// Window 97 is the character's, so it alone sets the size of the character blob's window set: 98
// bits, or 13 bytes. Window 74 is local and is left out of both blobs by their location test.
const PrefWindowInfo s_windowInfo[PREF_WINDOWS] = {
    {nullptr, 0, A, VIS},  {nullptr, 1, A, VIS},  {nullptr, 2, A, VIS},  {nullptr, 3, A, VIS},
    {nullptr, 4, A, VIS},  {nullptr, 5, A, VIS},  {nullptr, 6, A, VIS},  {nullptr, 7, A, VIS},
    {nullptr, 8, A, VIS},  {nullptr, 9, A, VIS},  {nullptr, 10, A, VIS}, {nullptr, 11, A, VIS},
    {nullptr, 12, A, VIS}, {nullptr, 13, A, VIS}, {nullptr, 14, A, VIS}, {nullptr, 15, A, VIS},
    {nullptr, 16, A, VIS}, {nullptr, 17, A, VIS}, {nullptr, 18, A, VIS}, {nullptr, 19, A, VIS},
    {nullptr, 20, A, VIS}, {nullptr, 21, A, VIS}, {nullptr, 22, A, VIS}, {nullptr, 23, A, VIS},
    {nullptr, 24, A, VIS}, {nullptr, 25, A, VIS}, {nullptr, 26, A, VIS}, {nullptr, 27, A, VIS},
    {nullptr, 28, A, VIS}, {nullptr, 29, A, VIS}, {nullptr, 30, A, VIS}, {nullptr, 31, A, VIS},
    {nullptr, 32, A, VIS}, {nullptr, 33, A, VIS}, {nullptr, 34, A, VIS}, {nullptr, 35, A, VIS},
    {nullptr, 36, A, VIS}, {nullptr, 37, A, VIS}, {nullptr, 38, A, VIS}, {nullptr, 39, A, VIS},
    {nullptr, 40, A, VIS}, {nullptr, 41, A, VIS}, {nullptr, 42, A, VIS}, {nullptr, 43, A, VIS},
    {nullptr, 44, A, VIS}, {nullptr, 45, A, VIS}, {nullptr, 46, A, VIS}, {nullptr, 47, A, VIS},
    {nullptr, 48, A, VIS}, {nullptr, 49, A, VIS}, {nullptr, 50, A, VIS}, {nullptr, 51, A, VIS},
    {nullptr, 52, A, VIS}, {nullptr, 53, A, VIS}, {nullptr, 54, A, VIS}, {nullptr, 55, A, 0},
    {nullptr, 56, A, 0},   {nullptr, 57, A, 0},   {nullptr, 58, A, 0},   {nullptr, 59, A, 0},
    {nullptr, 60, A, 0},   {nullptr, 61, A, 0},   {nullptr, 62, A, 0},   {nullptr, 63, A, 0},
    {nullptr, 64, A, 0},   {nullptr, 65, A, 0},   {nullptr, 66, A, 0},   {nullptr, 67, A, 0},
    {nullptr, 68, A, 0},   {nullptr, 69, A, 0},   {nullptr, 70, A, 0},   {nullptr, 71, A, 0},
    {nullptr, 72, A, 0},   {nullptr, 73, A, 0},   {nullptr, 74, L, 0},   {nullptr, 75, A, 0},
    {nullptr, 76, A, 0},   {nullptr, 77, A, 0},   {nullptr, 78, A, 0},   {nullptr, 79, A, 0},
    {nullptr, 80, A, 0},   {nullptr, 81, A, 0},   {nullptr, 82, A, 0},   {nullptr, 83, A, 0},
    {nullptr, 84, A, 0},   {nullptr, 85, A, 0},   {nullptr, 86, A, 0},   {nullptr, 87, A, 0},
    {nullptr, 88, A, 0},   {nullptr, 89, A, 0},   {nullptr, 90, A, 0},   {nullptr, 91, A, 0},
    {nullptr, 92, A, 0},   {nullptr, 93, A, 0},   {nullptr, 94, A, 0},   {nullptr, 95, A, 0},
    {nullptr, 96, A, 0},   {nullptr, 97, C, 0},   {nullptr, 98, A, 0},   {nullptr, 99, A, 0},
    {nullptr, 100, A, 0},  {nullptr, 101, A, 0},  {nullptr, 102, A, 0},  {nullptr, 103, A, 0},
    {nullptr, 104, A, 0},  {nullptr, 105, A, 0},
};
