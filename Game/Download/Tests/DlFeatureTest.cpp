/*
 * Checks that a feature switch follows the mission setting of its name: off while nothing has
 * arrived, on for a nonzero value and off again for zero. The fixture's property scope gives each
 * test fresh settings.
 */
#include "Game/Download/DlFeature.h"

#include "Game/Mission/MissionCli.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

namespace dlfeaturetest {

// The values live in the mission context of the current property context.
class FeatureSwitches : public ::testing::Test {
protected:
    Testing::PropScope props;
};

TEST_F(FeatureSwitches, ReadTheServersSettingAsABooleanAndAreOffUntilOneArrives) {
    struct Case {
        uint32_t feature;
        const char* name;
    };
    const Case cases[] = {
        {FEATURE_CAMERA_FOLLOWS_PLAYER, "CameraFollowsPlayer"},
        {FEATURE_GAMEPAD_AUTO_TARGET_SWITCHING, "Gamepad Auto-Target Switching"},
        {FEATURE_MOBILE_HUD, "MobileHUD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0u, FeatureIsEnabled(c.feature));
        MissionCliSetConfigValue(c.name, 7);
        EXPECT_EQ(1u, FeatureIsEnabled(c.feature));
        MissionCliSetConfigValue(c.name, 0);
        EXPECT_EQ(0u, FeatureIsEnabled(c.feature));
        // Only the top bit is set, so a signed "greater than zero" test would wrongly read this as
        // off.
        MissionCliSetConfigValue(c.name, 0x80000000u);
        EXPECT_EQ(1u, FeatureIsEnabled(c.feature));
    }
    // A setting of another name switches nothing on.
    Testing::PropScope fresh;
    // Differs from "MobileHUD" in case alone, so names must match exactly.
    MissionCliSetConfigValue("MobileHud", 1);
    EXPECT_EQ(0u, FeatureIsEnabled(FEATURE_MOBILE_HUD));
}

TEST_F(FeatureSwitches, AnIndexPastTheTableAsserts) {
    // The first index past the three features.
    EXPECT_ASSERT(FeatureIsEnabled(3), "feature < FEATURES");
    EXPECT_ASSERT(FeatureIsEnabled(0xFFFFFFFFu), "feature < FEATURES");
}

}  // namespace dlfeaturetest
