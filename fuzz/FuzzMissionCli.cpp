// The mission client's map-state handlers under whatever a game server sends.
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "fuzz/FuzzCliRows.h"

namespace {

void CheckMissionState() {
    MissionCliContext* context = MissionCliGetContext();
    FuzzCheck(context->textBuffer.Count() < MISSION_TEXT_MAX_CHARS);
    FuzzCheck(context->mapId <= MISSIONS && context->ownMapId <= MISSIONS);
    FuzzCheck(context->map <= MISSION_MAPS && context->ownMap <= MISSION_MAPS);
    FuzzCheck(context->districtLanguage <= LANGUAGES);
    FuzzCheck(context->playerId <= MISSION_PLAYER_ID_MAX);
    FuzzCheck(context->playerName[MISSION_PLAYER_NAME_CHARS - 1] == 0);
    // What the interface reads once a map is known.
    if (context->mapId < MISSIONS) {
        MissionCliGetMapType();
        MissionCliGetMapRegion();
        MissionCliIsEffectsMap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MissionTest::Rows rows = MissionTest::TableRows();
    static const FuzzCliTarget target = {MissionTest::PROTOCOL, rows.recv, rows.recvCount, MissionCliReset,
                                         CheckMissionState};
    return FuzzCliRows(target, data, size);
}
