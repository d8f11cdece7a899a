/*
 * Looks up a feature number in a fixed table and reads the mission flag with that row's name,
 * passing the row's default along.
 */
#include "Game/Download/DlFeature.h"

#include "Base/Os/Assert.h"
#include "Game/Mission/MissionCli.h"

namespace dlfeature {

struct Switch {
    const char* name;
    const char* unused;
    uint32_t defaultValue;
};

// The feature number indexes this table, so rows must keep the enum's order; the assert below
// checks only their count.
constexpr Switch s_switches[] = {
    {"CameraFollowsPlayer", "", 0},
    {"Gamepad Auto-Target Switching", "", 0},
    {"MobileHUD", "", 0},
};
static_assert(sizeof(s_switches) / sizeof(s_switches[0]) == FEATURES);

}  // namespace dlfeature

uint32_t FeatureIsEnabled(uint32_t feature) {
    ASSERT(feature < FEATURES);
    const dlfeature::Switch& row = dlfeature::s_switches[feature];
    return MissionCliGetConfigFlag(row.name, row.defaultValue != 0) ? 1 : 0;
}
