// The district a travel prefers: the last visited one while it is valid, else the account's
// current and home territories and the language the territory offers.
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/UiPreferredDistrict.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

TEST(UiPreferredDistrict, LastVisitWhileValidElseTheAccountsTerritoryAndAnOfferedLanguage) {
    Testing::PropScope props;  // the mission client's context
    PrefTesting::PrefScope prefs;
    prefs.Start();
    struct Case {
        const char* what;
        uint32_t lastTerritory, lastLanguage, currentTerritory;
        int32_t territory;
        uint32_t language;
    } cases[] = {
        {"the last visit", 2, 3, 0, 2, 3},
        {"a language the territory does not offer", 2, 7, 0, 2, 0},
        {"a language past the district languages", 2, 11, 0, 2, 0},
        {"no last territory: the current one", 9, 0, 4, 4, 0},
        {"a territory with English alone", 5, 3, 0, 5, 0},
    };
    for (const Case& c : cases) {
        PrefSetValue(4, c.lastTerritory);
        PrefSetValue(3, c.lastLanguage);
        GcSetCurrentTerritory(c.currentTerritory);
        int32_t territory = -1;
        uint32_t language = 99;
        UiGetPreferredDistrict(1, &territory, &language);
        EXPECT_EQ(territory, c.territory) << c.what;
        EXPECT_EQ(language, c.language) << c.what;
    }
    GcSetCurrentTerritory(0);
    EXPECT_ASSERT(UiGetPreferredDistrict(883, nullptr, nullptr), "MISSIONS != mission");
    prefs.Stop();
}

}  // namespace
