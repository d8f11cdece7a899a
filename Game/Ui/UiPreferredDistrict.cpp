/*
 * Starts from the stored territory and language preferences, replaces whichever is out of range or
 * not offered, and finally overrides both for an international mission. The territory is settled
 * first, because the language is then checked against that territory's own list.
 */
#include "Game/Ui/UiPreferredDistrict.h"

#include "Base/Os/Assert.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Net/Const/GmText.h"

namespace {

constexpr uint32_t PREF_LAST_LANGUAGE = 3;
constexpr uint32_t PREF_LAST_TERRITORY = 4;
constexpr uint32_t LAST_TERRITORY = 6;
constexpr uint32_t LAST_DISTRICT_LANGUAGE = 10;
constexpr uint32_t TYPE_INTERNATIONAL = 19;
constexpr int32_t TERRITORY_INTERNATIONAL = -2;

bool LanguageOffered(uint32_t territory, uint32_t language) {
    uint32_t count = 0;
    const uint32_t* languages = GmDistrictLanguages(territory, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (languages[i] == language)
            return true;
    return false;
}

}  // namespace

void UiGetPreferredDistrict(uint32_t mapId, int32_t* territory, uint32_t* language) {
    if (mapId == MISSIONS)
        AssertFailed("MISSIONS != mission", __FILE__, __LINE__);
    if (!territory)
        AssertFailed("preferredTerritory", __FILE__, __LINE__);
    if (!language)
        AssertFailed("preferredLanguage", __FILE__, __LINE__);
    uint32_t t = PrefGetValue(PREF_LAST_TERRITORY);
    uint32_t l = PrefGetValue(PREF_LAST_LANGUAGE);
    // The limit is inclusive: 6 is kept, while 7 falls back to the current territory and, if that
    // is above 6 too, to GcGetTerritory.
    if (t > LAST_TERRITORY)
        t = GcGetCurrentTerritory();
    if (t > LAST_TERRITORY)
        t = GcGetTerritory();
    // A language within range can still be absent from this territory's list, so both tests are
    // needed.
    if (l > LAST_DISTRICT_LANGUAGE || !LanguageOffered(t, l))
        l = GmDistrictLanguage(t, MissionCliGetDistrictLanguage());
    *territory = int32_t(t);
    *language = l;
    const ConstMission* row = ConstMissionGetClientData(mapId);
    if (row && row->type == TYPE_INTERNATIONAL &&
        GmDistrictRegionsMatch(int32_t(GcGetTerritory()), TERRITORY_INTERNATIONAL)) {
        *territory = TERRITORY_INTERNATIONAL;
        *language = GmDistrictLanguage(uint32_t(TERRITORY_INTERNATIONAL), l);
    }
}
