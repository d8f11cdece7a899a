// The reconnect record reader under whatever the file holds: a record is valid or reads as zeros.
#include "Game/Mission/MissionCliInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstring>

namespace FuzzMissionReconnectLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t BUILD = 7;
    constexpr uint32_t NOW = 1005;
    MissionReconnectRecord record;
    const bool valid = MissionCliDecodeReconnectRecord(data, uint32_t(size), BUILD, NOW, &record);
    if (!valid) {
        const MissionReconnectRecord zero = {};
        FuzzCheck(!std::memcmp(&zero, &record, sizeof(record)));
        return 0;
    }
    // A valid record encodes back to the same bytes.
    FuzzCheck(size == MISSION_RECONNECT_BYTES);
    uint32_t minutes;
    std::memcpy(&minutes, data + 65, 4);
    uint8_t again[MISSION_RECONNECT_BYTES];
    MissionCliEncodeReconnectRecord(record, BUILD, minutes, again);
    FuzzCheck(!std::memcmp(again, data, sizeof(again)));
    return 0;
}

}  // namespace FuzzMissionReconnectLocal
