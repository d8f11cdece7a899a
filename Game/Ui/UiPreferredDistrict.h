// The district region and language the player most likely wants when travelling to a map: the
// last visited ones, made valid for the account and the map.
#pragma once

#include <cstdint>

// mapId below 883; both outputs are set.
void UiGetPreferredDistrict(uint32_t mapId, int32_t* territory, uint32_t* language);
