// The number of districts a map has in each language of a territory, as the login server last
// reported them, per (map, territory): whether they are missing, fresh or stale, a request when
// asked, and UI_MSG_DISTRICT_COUNTS {map id, territory} when an answer arrives.
#pragma once

#include <cstdint>

constexpr uint32_t DISTRICT_COUNT_LANGUAGES = 11;
// Counts are fresh below this age.
constexpr uint32_t DISTRICT_COUNTS_FRESH_MS = 31000;
// Records at least this old are dropped when the game link closes.
constexpr uint32_t DISTRICT_COUNTS_EXPIRE_MS = 301000;

constexpr uint32_t DISTRICT_STATUS_NONE = 0;
constexpr uint32_t DISTRICT_STATUS_FRESH = 1;  // asked for, or counts younger than 31 s
constexpr uint32_t DISTRICT_STATUS_STALE = 2;

// The broadcast's record.
struct DistrictCountsMsg {
    uint32_t mapId;
    int32_t territory;
};

void DistrictCountsCreate();
void DistrictCountsDestroy();
void DistrictCountsReset();
void DistrictCountsExpire();
uint32_t DistrictCountsGetStatus(uint32_t mapId, int32_t territory);
uint32_t DistrictCountsGet(uint32_t mapId, int32_t territory, uint32_t language);
void DistrictCountsRequest(uint32_t mapId, int32_t territory);
