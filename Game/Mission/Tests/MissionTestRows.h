// The mission message table's receive rows, registered on a protocol of the tests' own so that
// the tests and the fuzz target reach the handlers through the message layer; and the fixture
// pieces the mission tests share.
#pragma once

#include "Base/Os/Assert.h"
#include "Engine/Event/Event.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Net/Msg/Msg.h"

#include <cstring>
#include <vector>

namespace MissionTest {

// A protocol of the tests' own, far from the servers' protocols.
constexpr uint32_t PROTOCOL = 0x71;

struct Rows {
    const MsgSendDef* send;
    uint32_t sendCount;
    const MsgRecvDef* recv;
    uint32_t recvCount;
};

inline Rows TableRows() {
    Rows rows;
    rows.send = MissionCliSendRows(&rows.sendCount);
    rows.recv = MissionCliRecvRows(&rows.recvCount);
    return rows;
}

// A map load a link test answers as loaded at once: its map id and map, as a sink hears them.
inline std::vector<uint32_t> AnswerMapLoad(const void* data) {
    MissionMapLoad load;
    std::memcpy(&load, data, sizeof(load));
    *load.result = 1;
    return {load.mapId, load.map};
}

// The game client's own operations for a link test, with the languages of the test's choosing
// and no timers.
inline const MissionLinkOps& GameLinkOps() {
    static const MissionLinkOps ops = {
        GcGameRequestDefaultServer,
        [](uint32_t gameTypeWord, uint32_t mapId, uint32_t district, uint32_t territory, const char16_t* name,
           const uint8_t(&key)[16], const uint8_t(&target)[16], uint32_t language) {
            GcGameRequestServer(gameTypeWord, mapId, district, territory, name, key, target, language);
        },
        GcGameConnect,
        GcCancelRequest,
        nullptr,
        GcSetCurrentTerritory,
        GcGetGameClientGuid,
        EvtSetMapId,
        [](float, void (*)()) {},
        [](void (*)()) {},
        [](uint32_t* text, uint32_t* audio) {
            *text = 3;
            *audio = 2;
        },
    };
    return ops;
}

}  // namespace MissionTest
