// A reconnect record as an earlier run of the client leaves it in the data archive: the game
// server connect that arrived at a map and the player it belongs to, written for the running
// build at the clock's current minute, so that the mission client reads it as valid.
#pragma once

#include "Base/Rtl/App.h"
#include "Base/Rtl/Time.h"
#include "Game/Mission/MissionCliInt.h"
#include "Testing/TempArchive.h"

#include <cstring>
#include <string>

namespace Testing {

struct ReconnectRecordFixture {
    uint8_t playerKey[MISSION_PLAYER_KEY_BYTES] = {};
    uint32_t mapId = 0;
    uint32_t gameTypeWord = 1;
    uint8_t server[MISSION_SERVER_BLOCK_BYTES] = {};  // family, port and address as the record keeps them
};

inline std::string ReconnectRecordBytes(const ReconnectRecordFixture& fixture) {
    MissionReconnectRecord record = {};
    record.connect.gameTypeWord = fixture.gameTypeWord;
    record.connect.mapId = fixture.mapId;
    record.connect.arrivalFlag = 1;
    std::memcpy(record.connect.serverBlock, fixture.server, sizeof(fixture.server));
    std::memcpy(record.playerKey, fixture.playerKey, sizeof(fixture.playerKey));
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    MissionCliEncodeReconnectRecord(record, AppGetBuildId(), TimeGetMinutes2001(), bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

inline void PutReconnectRecord(TempArchive& archive, const ReconnectRecordFixture& fixture) {
    archive.Put(MISSION_RECONNECT_FILE_ID, ReconnectRecordBytes(fixture));
}

}  // namespace Testing
