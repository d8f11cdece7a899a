// The mission message table's receive rows, registered on a protocol of the tests' own so that
// the tests and the fuzz target reach the handlers through the message layer; and the fixture
// pieces the mission tests share.
#pragma once

#include "Base/Os/Assert.h"
#include "Game/Mission/MissionCliInt.h"
#include "Net/Msg/Msg.h"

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

}  // namespace MissionTest
