// Least form of the mission client's server configuration values: a table of named values, empty
// until a setting arrives.
#include "Game/Mission/MissionCli.h"

#include "Base/Os/Assert.h"

#include <cstring>

namespace missioncli {

constexpr uint32_t MAX_SETTINGS = 64;
constexpr uint32_t MAX_NAME = 64;

struct Setting {
    char name[MAX_NAME];
    uint32_t value;
};

Setting s_settings[MAX_SETTINGS];
uint32_t s_count;

Setting* Find(const char* name) {
    for (uint32_t i = 0; i < s_count; ++i)
        if (!strcmp(s_settings[i].name, name))
            return &s_settings[i];
    return nullptr;
}

}  // namespace missioncli

uint32_t MissionCliGetConfigFlag(const char* name, uint32_t defaultValue) {
    ASSERT(name);
    const missioncli::Setting* setting = missioncli::Find(name);
    if (!setting)
        return defaultValue;
    return setting->value ? 1 : 0;
}

void MissionCliSetConfigValue(const char* name, uint32_t value) {
    using namespace missioncli;
    ASSERT(name);
    ASSERT(strlen(name) < MAX_NAME);
    Setting* setting = Find(name);
    if (!setting) {
        ASSERT(s_count < MAX_SETTINGS);
        setting = &s_settings[s_count++];
        strcpy(setting->name, name);
    }
    setting->value = value;
}

void MissionCliClearConfig() {
    missioncli::s_count = 0;
}
