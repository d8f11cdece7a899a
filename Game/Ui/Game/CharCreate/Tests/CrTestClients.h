// The clients the creation screens send through, each keyed to an in-process peer: the character
// client (preview requests) and the item client (dyes, and the items the server places).
#pragma once

#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"

#include <cstring>
#include <vector>

namespace CrTesting {

struct ClientRows {
    ClientRows() {
        charSend = CharMsgSendRows(&charCount);
        const MsgSendDef* agentSend;
        uint32_t agentSendCount;
        AgentGetTables(&agentSend, &agentSendCount, &agentRecv, &agentRecvCount);
        itemSend = ItemCliSendRows(&itemCount);
        itemRecv = ItemCliRecvRows(&itemRecvCount);
    }
    const MsgSendDef* charSend;
    const MsgSendDef* itemSend;
    const MsgRecvDef* itemRecv;
    const MsgRecvDef* agentRecv;
    uint32_t charCount, itemCount, itemRecvCount, agentRecvCount;
};

// The messages a harness's client sent since the last call, as their record words.
inline std::vector<std::vector<uint32_t>> SentWords(Testing::CCliMsgHarness& harness) {
    std::vector<std::vector<uint32_t>> out;
    for (const Testing::MsgPeerMessage& message : harness.Sent()) {
        std::vector<uint32_t> words(message.record.size() / 4);
        std::memcpy(words.data(), message.record.data(), words.size() * 4);
        out.push_back(words);
    }
    return out;
}

// Members of a fixture: the property context and the context's clock at the default time, then
// the harnesses, all before SetUp; Connect puts the harnesses in the clients.
struct Clients {
    Testing::PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    void Connect() {
        CharMsgSetConn(chars.Conn());
        ItemCliSetConn(items.Conn());
    }
    void Disconnect() {
        ItemCliSetConn(nullptr);
        CharMsgSetConn(nullptr);
    }
    ClientRows rows;
    Testing::CCliMsgHarness chars{0x72, rows.charSend, rows.charCount, rows.agentRecv, rows.agentRecvCount};
    Testing::CCliMsgHarness items{0x76, rows.itemSend, rows.itemCount, rows.itemRecv, rows.itemRecvCount};
};

}  // namespace CrTesting
