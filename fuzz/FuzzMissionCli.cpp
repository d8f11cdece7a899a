// The mission client's handlers under whatever a game server sends.
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzMissionLink.h"

#include <cstring>

namespace FuzzMissionCliLocal {

namespace {

// Reads the mission client's state through its context and its getters, and checks each limit that
// a message could break. The entry point below puts it in a static target with the receive rows
// and MissionCliReset, and FuzzCliRows gets that target with the input bytes.
void CheckMissionState() {
    MissionCliContext* context = MissionCliGetContext();
    FuzzCheck(context->textBuffer.Count() < MISSION_TEXT_MAX_CHARS);
    // The bound itself passes here, so the map getters further down need the stricter test, mapId
    // < MISSIONS.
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
    // What the interface reads of the clocks, bars, lists and parties.
    uint32_t ms;
    MissionCliGetClockRemaining(&ms);
    // Indices run to 255 whatever the client holds, so lookups without an entry are tried too.
    for (uint32_t index = 0; index < 256; ++index)
        MissionCliGetScoreTime(index);
    MissionCliAdvanceProgress(0.5f);
    for (uint32_t id = 0; id < MISSION_PROGRESS_BARS; ++id) {
        MissionProgressInfo info;
        // Written as two comparisons that must hold, so a NaN fraction fails as well.
        if (MissionCliGetProgress(id, &info))
            FuzzCheck(info.fraction >= 0.0f && info.fraction <= 1.0f);
    }
    FuzzCheck(MissionCliGetObservableGameCount() <= MISSION_OBSERVE_ENTRIES_MAX);
    // The result is dereferenced without a null test: each index below the count must have an
    // entry.
    for (uint32_t index = 0; index < MissionCliGetObservableGameCount(); ++index)
        FuzzCheck(MissionCliGetObservableGame(index)->teamCount <= MISSION_OBSERVE_TEAMS);
    if (const MissionFeatRecord* record = MissionCliGetFeatRecord(7, 2, 0))
        FuzzCheck(record->nameCount <= MISSION_FEAT_NAMES);
    FuzzCheck(MissionCliGetTournamentCount() <= MISSION_TOURNAMENTS_MAX);
    uint32_t iterator = 0;
    while (const MissionTournament* tourn = MissionCliNextTournament(&iterator)) {
        for (uint32_t slot = 0; slot < 4; ++slot)
            FuzzCheck(MissionCliGetBracketEntryCount(tourn->id, slot) <= MISSION_BRACKET_ENTRIES_MAX);
    }
    if (context->map == MISSION_MAP_GAME) {
        FuzzCheck(MissionCliGetParties() <= MISSION_TEAM_PARTIES_MAX);
        TArray<char16_t> name;
        // Parties 0 to 3 are asked for regardless of the value checked above, so absent ones are
        // covered.
        for (uint32_t party = 0; party < 4; ++party) {
            MissionCliGetPartyDisplayName(party, &name);
            MissionCliGetPartyInfoFirst(party);
            MissionCliGetPartyGuildCape(party);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set before any row runs, so travel requests reach the stubs.
    MissionCliSetLinkOps(&FuzzMissionNoLink());
    // Static because target, built once, keeps the rows.recv pointer across inputs.
    static const MissionTest::Rows rows = MissionTest::TableRows();
    static const FuzzCliTarget target = {MissionTest::PROTOCOL, rows.recv, rows.recvCount, MissionCliReset,
                                         CheckMissionState};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzMissionCliLocal
